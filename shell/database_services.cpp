#include "shell/database_services.h"

#include "database/document/dbconnect.h"
#include "database/document/dbdocument.h"
#include "database/document/dbmergelink.h"
#include "database/document/dbnoticesink.h"
#include "database/window/dbimporttables.h"
#include "document/label/label_view.h"
#include "document/objects/dbmerge.h"
#include "platform/core/services.h"
#include "platform/framework/winapp.h"
#include "shell/mergedlg.h"

#include <QCoreApplication>
#include <QTimer>

#include <memory>

namespace {

// The label side of a database window's "Link to a label".
class CLayoutConnector : public IDBLayoutConnector {
public:
    int CountLabelDocuments() override { return ::CountLabelDocuments(); }
    void ConnectDatabaseToLayout(CDBMergeList& source) override {
        ::ConnectDatabaseToLayout(source);
    }
};

// The main window's side of the database documents' change notices: the
// main window hands each to every label document (CMainFrame::OnDbDataChanged).
// A posted notice is a copy that waits for the event loop; the database
// argument is not passed, so a notice never reaches a document that closed.
class CMainWindowNoticeSink : public IDBNoticeSink {
public:
    int SendNotice(UINT message, const DBCHANGENOTICE& notice) override {
        CWnd* main = AfxGetMainWnd();
        if (!main)
            return 0;
        DBCHANGENOTICE copy = notice;
        return int(main->SendMessage(message, WPARAM(&copy), 0));
    }
    void PostNotice(UINT message, const DBCHANGENOTICE& notice) override {
        QTimer::singleShot(0, QCoreApplication::instance(),
                           [this, message, notice] { SendNotice(message, notice); });
    }
    // The labels whose merge link reads the document's file: the database
    // window stays open for them, and its file is neither compacted nor
    // copied away under them.
    int CountLinks(DWORD documentId) override {
        const CDBDocument* database = CDBDocument::FromId(documentId);
        const auto* links = dynamic_cast<const CDBMergeService*>(GetLabelDatabaseService());
        if (!database || !links)
            return 0;
        const CString& path = database->GetDatabasePath();
        return ::CountLabelDocuments(
            [&](const CDBMerge& merge) { return links->IsConnectedTo(merge, path) != FALSE; });
    }
};

// The label side of the database services while they are installed.
struct DatabaseServices {
    std::unique_ptr<CDBMergeService> merge;
    CLayoutConnector connector;
    CMainWindowNoticeSink noticeSink;
};

DatabaseServices& Installed() {
    return zv::CurrentServices().Own<DatabaseServices>();
}

} // namespace

void InstallDatabaseServices() {
    DatabaseServices& installed = Installed();
    if (!installed.merge)
        installed.merge = std::make_unique<CDBMergeService>();
    SetLabelDatabaseService(installed.merge.get());
    SetMergeFieldListBuilder(&DBBuildFieldList);
    SetDBLayoutConnector(&installed.connector);
    SetDBNoticeSink(&installed.noticeSink);
}

void RemoveDatabaseServices() {
    DatabaseServices& installed = Installed();
    if (GetLabelDatabaseService() == installed.merge.get())
        SetLabelDatabaseService(nullptr);
    installed.merge.reset();
    if (GetDBNoticeSink() == &installed.noticeSink)
        SetDBNoticeSink(nullptr);
    SetMergeFieldListBuilder(nullptr);
    if (GetDBLayoutConnector() == &installed.connector)
        SetDBLayoutConnector(nullptr);
}

bool CanInsertMergeFields(const CDBMerge& merge) {
    return !merge.IsEmpty() || CountDocuments(RUNTIME_CLASS(CDBDocument)) > 0;
}

bool PrepareMergeSource(const CDBMerge& merge, CDBMergeList& source, CWnd* parent) {
    CDBDocument* doc = merge.IsEmpty() ? nullptr : CDBDocument::FindByPath(merge.GetDatabasePath());
    if (!doc) {
        CDocument* first = nullptr;
        const int count = CountDocuments(RUNTIME_CLASS(CDBDocument), &first);
        if (count > 1) {
            CSelectDocDlg dlg(RUNTIME_CLASS(CDBDocument), parent);
            if (dlg.DoModal() != IDOK)
                return false;
            first = dlg.m_pDocument;
        } else if (count == 0) {
            return false;
        }
        doc = dynamic_cast<CDBDocument*>(first);
    }
    if (!doc)
        return false;
    source.SetDatabasePath(doc->GetDatabasePath());
    // The table: the link's own, else the database's only table or query,
    // else the one the user picks.
    CString table;
    if (!merge.IsEmpty() && doc->FindTableOrQuery(merge.GetTableName())) {
        table = merge.GetTableName();
    } else {
        const std::vector<CString> names = doc->GetUserObjectNames();
        if (names.size() == 1) {
            table = names.front();
        } else if (names.size() > 1) {
            CDBTablePickDlg picker(parent);
            picker.SetDocument(doc);
            picker.SetNeedFields(TRUE);
            if (picker.DoModal() != IDOK)
                return false;
            table = picker.GetName();
        }
    }
    if (table.IsEmpty())
        return false;
    source.SetTableName(table);
    return true;
}
