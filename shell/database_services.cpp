#include "shell/database_services.h"

#include "database/document/dbdocument.h"
#include "database/document/dbmergelink.h"
#include "document/label/label_view.h"
#include "document/objects/dbmerge.h"
#include "shell/mergedlg.h"

#include <memory>

namespace {
std::unique_ptr<CDBMergeService> g_mergeService;
}

void InstallDatabaseServices() {
    if (!g_mergeService)
        g_mergeService = std::make_unique<CDBMergeService>();
    SetLabelDatabaseService(g_mergeService.get());
    SetMergeFieldListBuilder(&DBBuildFieldList);
}

void RemoveDatabaseServices() {
    if (GetLabelDatabaseService() == g_mergeService.get())
        SetLabelDatabaseService(nullptr);
    g_mergeService.reset();
    SetMergeFieldListBuilder(nullptr);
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
    // The table: the link's own, the only one, or the one the window shows.
    CString table;
    if (!merge.IsEmpty() && doc->FindTableOrQuery(merge.GetTableName())) {
        table = merge.GetTableName();
    } else {
        const std::vector<CString> tables = doc->GetTableNames();
        if (tables.size() == 1)
            table = tables.front();
        else if (!tables.empty())
            table = doc->GetSourceName();
    }
    if (table.IsEmpty())
        return false;
    source.SetTableName(table);
    return true;
}
