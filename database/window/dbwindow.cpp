#include "database/window/dbwindow.h"

#include "database/document/dbdocument.h"
#include "database/document/dbmergelink.h"
#include "database/window/dbframe.h"
#include "database/window/dboptions.h"
#include "database/window/dbrecordedit.h"
#include "database/window/dbrecordview.h"
#include "database/window/dbtreeview.h"
#include "platform/framework/doctemplate.h"
#include "platform/framework/winapp.h"

CDocTemplate* DBCreateDocTemplate(void (*imageHook)(unsigned)) {
    DBSetToolbarImageHook(imageHook);
    DBInstallPasswordPrompt();
    DBInstallWindowFinder();
    CDBRecordView::Register();
    CDBRecordEdit::Register();
    return new CMultiDocTemplate(IDR_DBTYPE, RUNTIME_CLASS(CDBDocument), RUNTIME_CLASS(CDBFrame),
                                 RUNTIME_CLASS(CDBTreeView));
}

namespace {

CDocTemplate* DatabaseTemplate() {
    CWinApp* app = AfxGetApp();
    if (!app || !app->m_pDocManager)
        return nullptr;
    for (CDocTemplate* t : app->m_pDocManager->GetTemplates())
        if (t->GetResourceId() == IDR_DBTYPE)
            return t;
    return nullptr;
}

// A label opened in the editor shows its database: the window that has the
// file open, else a new one on its table or query at the label's record.
DBWindowFound FindOrOpenDatabaseWindow(const CString& path, const CString& source, long record,
                                       CDBDocument*& document) {
    document = CDBDocument::FindByPath(path);
    if (document)
        return DBWindowFound::kFound;
    CDocTemplate* tmpl = DatabaseTemplate();
    if (path.IsEmpty() || !tmpl)
        return DBWindowFound::kFailed;
    document = dynamic_cast<CDBDocument*>(tmpl->OpenDocumentFile(path, TRUE));
    if (!document)
        return DBWindowFound::kFailed;
    CDBTreeView* tree = nullptr;
    for (CView* view : document->GetViews())
        if ((tree = dynamic_cast<CDBTreeView*>(view)) != nullptr)
            break;
    if (!tree)
        return DBWindowFound::kOpenedWithoutSource;
    if (CDBFrame* frame = tree->GetDBFrame())
        frame->ActivatePane(tree);
    // The record list selects the record once it has loaded the source.
    document->SetPendingRecord(int(record));
    tree->SelectByName(source);
    if (document->AreRowsLoaded() && document->GetSourceName() == source)
        return DBWindowFound::kOpened;
    document->SetPendingRecord(-1);
    return DBWindowFound::kOpenedWithoutSource;
}

} // namespace

void DBInstallWindowFinder() {
    SetDBWindowFinder(&FindOrOpenDatabaseWindow);
}
