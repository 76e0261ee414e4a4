#include "database/window/dbwindow.h"

#include "database/document/dbdocument.h"
#include "database/window/dbframe.h"
#include "database/window/dboptions.h"
#include "database/window/dbrecordedit.h"
#include "database/window/dbrecordview.h"
#include "database/window/dbtreeview.h"
#include "platform/core/paths.h"
#include "platform/framework/commondlg.h"
#include "platform/framework/doctemplate.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/winapp.h"

CDocTemplate* DBCreateDocTemplate(void (*imageHook)(unsigned)) {
    DBSetToolbarImageHook(imageHook);
    DBInstallPasswordPrompt();
    CDBRecordView::Register();
    CDBRecordEdit::Register();
    return new CMultiDocTemplate(IDR_DBTYPE, RUNTIME_CLASS(CDBDocument), RUNTIME_CLASS(CDBFrame),
                                 RUNTIME_CLASS(CDBTreeView));
}

namespace {

// The first "Database<n>.zvdb" that does not exist in folder.
CString ProposeNewDatabaseName(const CString& folder) {
    CString base;
    if (!base.LoadString(IDS_DB_NEW_NAME) || base.IsEmpty())
        base = "Database";
    for (int n = 1;; ++n) {
        CString name;
        name.Format("%s%d.zvdb", base.c_str(), n);
        CString path = folder;
        if (!path.IsEmpty() && path[path.GetLength() - 1] != '/')
            path += "/";
        path += name;
        if (!PathExists(path.c_str()) || n > 9999)
            return path;
    }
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
        delete doc;
        return nullptr;
    }
    tmpl->SetDefaultTitle(doc);
    doc->SetPathName(path, FALSE);
    if (!doc->OnNewDocument()) {
        frame->DestroyWindow();
        return nullptr;
    }
    ++tmpl->m_nUntitledCount;
    tmpl->InitialUpdateFrame(frame, doc, makeVisible ? TRUE : FALSE);
    if (importAfter)
        if (auto* dbFrame = dynamic_cast<CDBFrame*>(frame))
            dbFrame->OnDbImport();
    return doc;
}
