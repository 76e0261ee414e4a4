/*
 * Supplies the document template that opens database files, the command that creates a new
 * database, and the finder that shows a label's database. The template replaces a Jet path with
 * the path of its converted copy before the base class opens it. The finder looks the template up
 * again by its resource id in the document manager, so it can open a file only after the
 * application has added the template there. The Jet path, the finder and the new-file command ask
 * CDBDocument::FindByPath first, so a database already open is reused or left alone.
 */
#include "database/window/dbwindow.h"

#include "database/document/dbdocument.h"
#include "database/document/dbmergelink.h"
#include "database/window/dbframe.h"
#include "database/window/dbjetconvert.h"
#include "database/window/dboptions.h"
#include "database/window/dbrecordedit.h"
#include "database/window/dbrecordview.h"
#include "database/window/dbtreeview.h"
#include "platform/core/paths.h"
#include "platform/framework/commondlg.h"
#include "platform/framework/doctemplate.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/winapp.h"

namespace {

// Database windows open this program's databases and, converted once into one
// beside them, Jet databases: File > Open, the command line, a dropped file
// and a label looking for its database all come through here.
class CDBMultiDocTemplate : public CMultiDocTemplate {
public:
    using CMultiDocTemplate::CMultiDocTemplate;

    // The filter string is cut at its first bar: "Databases|*.zvdb" gives the name "Databases" and
    // the pattern "*.zvdb". A missing string, or one with no bar or nothing before it, falls back
    // to the base class.
    BOOL GetOpenFilter(CString& name, CString& patterns) const override {
        CString filter;
        if (!filter.LoadString(IDS_DB_OPEN_FILTER) || filter.Find('|') <= 0)
            return CMultiDocTemplate::GetOpenFilter(name, patterns);
        const int bar = filter.Find('|');
        name = filter.Left(bar);
        patterns = filter.Mid(bar + 1);
        return TRUE;
    }
    // Only a yesAttemptForeign answer is raised, and only for a Jet path. Any other answer of the
    // base class passes through, along with the match it may have set.
    Confidence MatchDocType(LPCTSTR path, CDocument*& match) override {
        const Confidence own = CMultiDocTemplate::MatchDocType(path, match);
        if (own == yesAttemptForeign && path && DBIsJetDatabasePath(path))
            return yesAttemptNative;
        return own;
    }
    // Null and empty paths go to the base class before the Jet test. For a Jet path an empty
    // conversion result ends the open with null, and no message is shown here.
    CDocument* OpenDocumentFile(LPCTSTR path, BOOL visible) override {
        if (!path || !*path || !DBIsJetDatabasePath(path))
            return CMultiDocTemplate::OpenDocumentFile(path, visible);
        const CString converted = DBConvertJetForOpen(path, AfxGetMainWnd());
        if (converted.IsEmpty())
            return nullptr;
        // The copy converted before may be open already.
        if (CDBDocument* open = CDBDocument::FindByPath(converted)) {
            if (!open->GetViews().empty())
                if (CFrameWnd* frame = open->GetViews().front()->GetParentFrame())
                    frame->ActivateFrame();
            return open;
        }
        return CMultiDocTemplate::OpenDocumentFile(converted, visible);
    }
};

} // namespace

CDocTemplate* DBCreateDocTemplate(void (*imageHook)(unsigned)) {
    DBSetToolbarImageHook(imageHook);
    DBInstallPasswordPrompt();
    DBInstallWindowFinder();
    // These registrations and the hooks above run before the template exists, so they are in place
    // before it can open its first window.
    CDBRecordView::Register();
    CDBRecordEdit::Register();
    return new CDBMultiDocTemplate(IDR_DBTYPE, RUNTIME_CLASS(CDBDocument), RUNTIME_CLASS(CDBFrame),
                                   RUNTIME_CLASS(CDBTreeView));
}

namespace {

// The first "Database<n>.zvdb" that does not exist in folder.
CString ProposeNewDatabaseName(const CString& folder) {
    CString base;
    if (!base.LoadString(IDS_DB_NEW_NAME) || base.IsEmpty())
        base = "Database";
    // With Database1.zvdb and Database2.zvdb present, n stops at 3. The search gives up at n =
    // 10000 and returns that name even if it is taken, which leaves the question to the dialog's
    // overwrite prompt.
    for (int n = 1;; ++n) {
        CString name;
        name.Format("%s%d.zvdb", base.c_str(), n);
        CString path = folder;
        // An empty folder gets no slash, which would otherwise turn the bare name into a path at
        // the root.
        if (!path.IsEmpty() && path[path.GetLength() - 1] != '/')
            path += "/";
        path += name;
        if (!PathExists(path.c_str()) || n > 9999)
            return path;
    }
}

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
    // The window counts as opened on the source only when the rows are loaded and the source name
    // matches. Otherwise the window stays open, and the pending record is reset so that a source
    // loaded later does not jump to the label's record.
    if (document->AreRowsLoaded() && document->GetSourceName() == source)
        return DBWindowFound::kOpened;
    document->SetPendingRecord(-1);
    return DBWindowFound::kOpenedWithoutSource;
}

} // namespace

CDocument* DBCreateNewDatabase(CDocTemplate* tmpl, const CString& folder, bool makeVisible,
                               bool importAfter) {
    if (!tmpl)
        return nullptr;
    CString filter, title;
    if (!filter.LoadString(IDS_DB_NEW_FILE_FILTER))
        filter = "Databases (*.zvdb)|*.zvdb||";
    title.LoadString(IDS_DB_NEW_FILE_TITLE);
    const CString proposed = ProposeNewDatabaseName(folder);
    CFileDialog dialog(FALSE, "zvdb", proposed, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter,
                       AfxGetMainWnd());
    dialog.m_strTitle = title;
    if (!folder.IsEmpty())
        dialog.m_strInitialDir = folder;
    if (dialog.DoModal() != IDOK || dialog.GetPathName().IsEmpty())
        return nullptr;
    CString path = dialog.GetPathName();
    // The extension is added only to a name without a dot: "stock" becomes "stock.zvdb", while
    // "stock.v2" stays as typed. It must precede the check below, which needs the final path.
    if (PathNamePart(path).Find('.') < 0)
        path += ".zvdb";
    // A database open in a window is never replaced under it.
    if (CDBDocument::FindByPath(path)) {
        CString text;
        AfxFormatString1(text, IDP_DB_NEW_FILE_OPEN, PathNamePart(path));
        AfxMessageBox(text, MB_OK);
        return nullptr;
    }

    auto* doc = dynamic_cast<CDBDocument*>(tmpl->CreateNewDocument());
    if (!doc) {
        AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
        return nullptr;
    }
    const BOOL autoDelete = doc->m_bAutoDelete;
    doc->m_bAutoDelete = FALSE; // a failing frame must not delete it
    CFrameWnd* frame = tmpl->CreateNewFrame(doc, nullptr);
    doc->m_bAutoDelete = autoDelete;
    if (!frame) {
        AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
        // The frame never came to be, so no window can take the document down; it is deleted here
        // by hand.
        delete doc;
        return nullptr;
    }
    tmpl->SetDefaultTitle(doc);
    // The path is set before OnNewDocument, which takes no path and can learn it only from the
    // document. FALSE keeps a file that does not exist yet out of the recent file list.
    doc->SetPathName(path, FALSE);
    if (!doc->OnNewDocument()) {
        frame->DestroyWindow();
        return nullptr;
    }
    ++tmpl->m_nUntitledCount;
    // The import runs after the initial update, when the views of the new window have been set up.
    tmpl->InitialUpdateFrame(frame, doc, makeVisible ? TRUE : FALSE);
    if (importAfter)
        if (auto* dbFrame = dynamic_cast<CDBFrame*>(frame))
            dbFrame->OnDbImport();
    return doc;
}

void DBInstallWindowFinder() {
    SetDBWindowFinder(&FindOrOpenDatabaseWindow);
}
