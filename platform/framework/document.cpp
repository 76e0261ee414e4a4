/*
 * Holds what the views of one file share: title, path, modified flag and the list of attached
 * views. Commands lead to DoSave or OnCloseDocument, and SaveModified asks first when closing
 * would lose changes, since OnCloseDocument itself asks nothing. Loading and saving run Serialize
 * through an archive over a file and turn exceptions into a message and a FALSE result. A document
 * with m_bAutoDelete set deletes itself when closed, which also happens when its last view leaves,
 * so callers must not touch it after either.
 */
#include "platform/framework/document.h"

#include "platform/framework/doctemplate.h"
#include "platform/framework/frame.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/view.h"
#include "platform/framework/winapp.h"

#include "platform/core/archive.h"
#include "platform/core/codepage.h"
#include "platform/core/file.h"
#include "platform/core/paths.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
ON_COMMAND(ID_FILE_CLOSE, &CDocument::OnFileClose)
ON_COMMAND(ID_FILE_SAVE, &CDocument::OnFileSave)
ON_COMMAND(ID_FILE_SAVE_AS, &CDocument::OnFileSaveAs)
END_MESSAGE_MAP()

CDocument::CDocument() = default;

CDocument::~CDocument() {
    // Views still attached lose their document.
    for (CView* v : m_viewList)
        v->m_pDocument = nullptr;
    if (m_pDocTemplate)
        m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(LPCTSTR title) {
    m_strTitle = title ? title : "";
    for (CView* v : m_viewList)
        if (CFrameWnd* f = v->GetParentFrame())
            f->OnUpdateFrameTitle(TRUE);
}

void CDocument::SetPathName(LPCTSTR path, BOOL addToMRU) {
    m_strPathName = path ? path : "";
    CString name = m_strPathName;
    // The later of the two separators wins, so "/work/plan.txt" gives the title "plan.txt". With
    // neither present the result is -1 and the whole path becomes the title.
    int slash = std::max(name.ReverseFind('/'), name.ReverseFind('\\'));
    if (slash >= 0)
        name = name.Mid(slash + 1);
    SetTitle(name);
    if (addToMRU && AfxGetApp())
        AfxGetApp()->AddToRecentFileList(m_strPathName);
}

void CDocument::AddView(CView* v) {
    // A null view or one already in the list is ignored, so the list holds no duplicates and
    // UpdateAllViews tells each view once.
    if (!v || std::find(m_viewList.begin(), m_viewList.end(), v) != m_viewList.end())
        return;
    m_viewList.push_back(v);
    v->m_pDocument = this;
    OnChangedViewList();
}

void CDocument::RemoveView(CView* v) {
    auto it = std::find(m_viewList.begin(), m_viewList.end(), v);
    if (it == m_viewList.end())
        return;
    m_viewList.erase(it);
    v->m_pDocument = nullptr;
    // This comes last because it may close and delete the document; no member may be used after
    // it.
    OnChangedViewList();
}

void CDocument::OnChangedViewList() {
    // The last view gone closes an auto-delete document.
    if (m_viewList.empty() && m_bAutoDelete)
        OnCloseDocument();
}

void CDocument::UpdateAllViews(CView* sender, LPARAM hint, CObject* pHint) {
    std::vector<CView*> views = m_viewList; // a view may leave while being told
    for (CView* v : views)
        if (v != sender && std::find(m_viewList.begin(), m_viewList.end(), v) != m_viewList.end())
            v->OnUpdate(sender, hint, pHint);
}

BOOL CDocument::OnNewDocument() {
    DeleteContents();
    m_strPathName.Empty();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnOpenDocument(LPCTSTR pathName) {
    CFile file;
    CFileException fe;
    // The file is opened before the contents are dropped, so a path that cannot be opened leaves
    // the current document as it was.
    if (!file.Open(pathName, CFile::modeRead | CFile::shareDenyWrite, &fe)) {
        ReportSaveLoadException(pathName, &fe, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        return FALSE;
    }
    DeleteContents();
    SetModifiedFlag(); // dirty while loading, in case it fails half way
    try {
        CArchive ar(&file, CArchive::load | CArchive::bNoFlushOnDelete);
        ar.m_pDocument = this;
        Serialize(ar);
        ar.Close();
        file.Close();
    } catch (CException& e) {
        file.Abort();
        DeleteContents();
        ReportSaveLoadException(pathName, &e, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        return FALSE;
    }
    // The path name is not set here; OfferRecoveryFiles relies on a loaded document staying
    // without one.
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCTSTR pathName) {
    // The document is written to a new file of an unpredictable name beside the
    // target and renamed over it only when every byte is on disk, so a failed
    // save leaves the old file as it was.
    const CString target = pathName ? pathName : "";
    CFile file;
    try {
        CSafeSaveFile save(target);
        CFileException fe;
        if (!file.Open(save.TempPath(), CFile::modeReadWrite | CFile::shareExclusive, &fe))
            throw fe;
        {
            // The inner block ends the archive before the file is closed. Close writes out what is
            // still buffered and may throw, so a full disk is noticed before Commit replaces the
            // target.
            CArchive ar(&file, CArchive::store | CArchive::bNoFlushOnDelete);
            ar.m_pDocument = this;
            Serialize(ar);
            ar.Close();
        }
        file.Close();
        if (!save.Commit())
            CFileException::ThrowErrno(errno, target);
    } catch (CException& e) {
        file.Abort();
        ReportSaveLoadException(pathName, &e, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        return FALSE;
    }
    // Only the flag changes, not the path, which DoSave sets afterwards when asked.
    // WriteRecoveryFiles can thus save elsewhere without renaming the document.
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CDocument::ReportSaveLoadException(LPCTSTR, CException* e, BOOL, UINT nIDPDefault) {
    // The user was already told why (a reader that showed its own message).
    if (e && e->IsKindOf(RUNTIME_CLASS(CUserException)))
        return;
    AfxMessageBox(nIDPDefault, MB_OK | MB_ICONEXCLAMATION);
}

void CDocument::OnCloseDocument() {
    // Guard against re-entry from the view list emptying while frames close.
    BOOL autoDelete = m_bAutoDelete;
    m_bAutoDelete = FALSE;
    // Frames are gathered first, each once, because destroying one may take its views out of the
    // list being walked.
    std::vector<CFrameWnd*> frames;
    for (CView* v : m_viewList)
        if (CFrameWnd* f = v->GetParentFrame();
            f && std::find(frames.begin(), frames.end(), f) == frames.end())
            frames.push_back(f);
    for (CFrameWnd* f : frames) {
        PreCloseFrame(f);
        f->DestroyWindow();
    }
    DeleteContents();
    m_bAutoDelete = autoDelete;
    // The deletion is the last step, and callers such as OnFileClose return without using the
    // document again.
    if (m_bAutoDelete)
        delete this;
}

BOOL CDocument::SaveModified() {
    if (!IsModified())
        return TRUE;
    CString name = m_strTitle;
    if (name.IsEmpty())
        name.LoadString(AFX_IDS_UNTITLED);
    CString prompt;
    AfxFormatString1(prompt, AFX_IDP_ASK_TO_SAVE, name);
    switch (AfxMessageBox(prompt, MB_YESNOCANCEL, AFX_IDP_ASK_TO_SAVE)) {
    case IDCANCEL:
        return FALSE;
    case IDYES:
        return DoFileSave();
    default:
        return TRUE;
    }
}

BOOL CDocument::CanCloseFrame(CFrameWnd* frame) {
    // Another frame still showing the document lets this one close freely.
    for (CView* v : m_viewList)
        if (v->GetParentFrame() != frame)
            return TRUE;
    return SaveModified();
}

BOOL CDocument::DoSave(LPCTSTR path, BOOL replace) {
    CString name = path ? path : "";
    // Without a path the user is asked, starting from the current path or, for a document never
    // saved, from the title plus the template's extension: "Plan" with ".txt" suggests "Plan.txt",
    // while a title that has a dot is taken as it is.
    if (name.IsEmpty()) {
        name = m_strPathName;
        if (name.IsEmpty()) {
            name = m_strTitle;
            CString ext;
            if (m_pDocTemplate && m_pDocTemplate->GetDocString(ext, CDocTemplate::filterExt) &&
                !ext.IsEmpty() && name.Find('.') < 0)
                name += ext;
        }
        if (!AfxGetApp() || !AfxGetApp()->DoPromptFileName(name, AFX_IDS_SAVEFILE, 0x00000006,
                                                           FALSE, m_pDocTemplate))
            return FALSE;
    }
    if (!OnSaveDocument(name))
        return FALSE;
    // With replace FALSE the document keeps its old path, as when saving a copy.
    if (replace)
        SetPathName(name);
    return TRUE;
}

BOOL CDocument::DoFileSave() {
    // A null path makes DoSave prompt, so the first save of a new document behaves like Save As.
    return DoSave(m_strPathName.IsEmpty() ? nullptr : m_strPathName.c_str());
}

void CDocument::OnFileClose() {
    if (!SaveModified())
        return;
    OnCloseDocument();
}

void CDocument::OnFileSave() {
    DoFileSave();
}
void CDocument::OnFileSaveAs() {
    DoSave(nullptr);
}

BOOL CDocument::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return m_pDocTemplate && m_pDocTemplate->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}
