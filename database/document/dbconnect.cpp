// The database document's "Link to a label" command and its update handler.
#include "database/document/dbconnect.h"

#include "database/document/dbdocument.h"
#include "database/document/dbmergelink.h"
#include "document/objects/dbmerge.h"
#include "platform/core/services.h"

namespace {

// Offers the open table or query to a label document as its data source. The label side is reached
// through a connector kept as a bare pointer in the current services, so whoever installs it keeps
// ownership. The command stores the row being typed, fills a merge list with the database path,
// source name and field list, and passes that to the connector; without a connector the count of
// label documents is zero and the command stays disabled.
struct LayoutConnectorSlot {
    using Value = IDBLayoutConnector*;
};

// The field types a label object can show: every type but GUID.
constexpr DWORD kLabelFieldTypes = 0x40EFF;

} // namespace

void SetDBLayoutConnector(IDBLayoutConnector* connector) {
    zv::CurrentServices().Set<LayoutConnectorSlot>(connector);
}

IDBLayoutConnector* GetDBLayoutConnector() {
    return zv::Service<LayoutConnectorSlot>();
}

// The record commands share one handler through an id range, so their ids must stay together, with
// first and previous at the two ends.
BEGIN_MESSAGE_MAP(CDBDocument, CDocument)
ON_COMMAND(ID_FILE_SAVE, &CDBDocument::OnDbFileSave)
ON_COMMAND(ID_DB_CONNECT_LAYOUT, &CDBDocument::OnConnectLayout)
ON_UPDATE_COMMAND_UI(ID_DB_CONNECT_LAYOUT, &CDBDocument::OnUpdateConnectLayout)
ON_COMMAND_RANGE(ID_DB_FIRST_RECORD, ID_DB_PREV_RECORD, &CDBDocument::OnRecordCommand)
ON_UPDATE_COMMAND_UI_RANGE(ID_DB_FIRST_RECORD, ID_DB_PREV_RECORD,
                           &CDBDocument::OnUpdateRecordCommand)
ON_COMMAND(ID_FILE_CLOSE, &CDBDocument::OnFileCloseDatabase)
ON_COMMAND(ID_FILE_SAVE_AS, &CDBDocument::OnFileSaveAsDatabase)
ON_UPDATE_COMMAND_UI(ID_FILE_CLOSE, &CDBDocument::OnUpdateFileCloseOrSaveAs)
ON_UPDATE_COMMAND_UI(ID_FILE_SAVE_AS, &CDBDocument::OnUpdateFileCloseOrSaveAs)
END_MESSAGE_MAP()

int CDBDocument::CountLabelDocuments() const {
    IDBLayoutConnector* connector = GetDBLayoutConnector();
    return connector ? connector->CountLabelDocuments() : 0;
}

void CDBDocument::OnConnectLayout() {
    // The row being typed is stored first; a refused row ends the command.
    if (!m_bRowsLoaded || !CommitPending())
        return;
    IDBLayoutConnector* connector = GetDBLayoutConnector();
    const CString source = GetSourceName();
    if (!connector || source.IsEmpty() || connector->CountLabelDocuments() == 0)
        return;
    // The list lives only for this call, so a connector that needs it later has to copy it.
    CDBMergeList list;
    list.SetDatabasePath(m_strPath);
    list.SetTableName(source);
    if (!DBBuildFieldList(list, kLabelFieldTypes))
        return;
    connector->ConnectDatabaseToLayout(list);
}

void CDBDocument::OnUpdateConnectLayout(CCmdUI* cmdUI) {
    cmdUI->Enable(m_bRowsLoaded && !GetSourceName().IsEmpty() && CountLabelDocuments() > 0);
}
