/*
 * Ties document, frame and view classes together and opens files through them. The multi-document
 * template creates a document, then a frame that learns its view class from a context, and only
 * then loads the file or starts an empty document; the frame's initial update comes last. The
 * manager owns the templates, asks them in turn how well they fit a path and hands the file to the
 * best one. Templates list their documents without owning them, and adding or removing one changes
 * the list and the document's back pointer together.
 */
#include "platform/framework/doctemplate.h"

#include "platform/framework/commondlg.h"
#include "platform/framework/document.h"
#include "platform/framework/frame.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/view.h"
#include "platform/framework/winapp.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate)

CDocTemplate::CDocTemplate(UINT id, CRuntimeClass* doc, CRuntimeClass* frame, CRuntimeClass* view)
    : m_nIDResource(id), m_pDocClass(doc), m_pFrameClass(frame), m_pViewClass(view) {
    // One id names both the document strings and the menu; when the menu cannot be loaded, the
    // shared menu stays null.
    m_strDocStrings.LoadString(id);
    auto menu = std::make_unique<CMenu>();
    if (menu->LoadMenu(id))
        m_pSharedMenu = std::move(menu);
}

CDocTemplate::~CDocTemplate() {
    // The documents are not deleted here and may live on, so their back pointers are cleared.
    for (CDocument* d : m_docList)
        d->m_pDocTemplate = nullptr;
}

BOOL CDocTemplate::GetDocString(CString& out, DocStringIndex index) const {
    out.Empty();
    int field = 0, start = 0;
    const CString& s = m_strDocStrings;
    // Runs one step past the last character, so the final field needs no newline. In "A\nB\n\nC"
    // field 1 is "B", field 2 is found but empty, and field 4 gives FALSE.
    for (int i = 0; i <= s.GetLength(); ++i) {
        if (i == s.GetLength() || s[i] == '\n') {
            if (field == int(index)) {
                out = s.Mid(start, i - start);
                return TRUE;
            }
            ++field;
            start = i + 1;
        }
    }
    return FALSE;
}

void CDocTemplate::AddDocument(CDocument* d) {
    if (!d)
        return;
    m_docList.push_back(d);
    d->m_pDocTemplate = this;
}

void CDocTemplate::RemoveDocument(CDocument* d) {
    m_docList.erase(std::remove(m_docList.begin(), m_docList.end(), d), m_docList.end());
    // A document that has since joined another template keeps its pointer to that one.
    if (d && d->m_pDocTemplate == this)
        d->m_pDocTemplate = nullptr;
}

CDocument* CDocTemplate::CreateNewDocument() {
    CDocument* d = zvfw::CreateObjectOf<CDocument>(m_pDocClass);
    if (d)
        AddDocument(d);
    return d;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* doc, CFrameWnd* other) {
    // Lives only until this function returns, so code that receives it must copy what it needs
    // later.
    CCreateContext ctx;
    ctx.m_pCurrentFrame = other;
    ctx.m_pCurrentDoc = doc;
    ctx.m_pNewViewClass = m_pViewClass;
    ctx.m_pNewDocTemplate = this;
    CFrameWnd* frame = zvfw::CreateObjectOf<CFrameWnd>(m_pFrameClass);
    if (!frame)
        return nullptr;
    if (auto* child = dynamic_cast<CMDIChildWnd*>(frame))
        child->SetHandles(m_pSharedMenu.get());
    if (!frame->LoadFrame(m_nIDResource, WS_CHILD | WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr,
                          &ctx)) {
        // A frame that failed to load has destroyed (and deleted) itself.
        return nullptr;
    }
    return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL visible) {
    frame->InitialUpdateFrame(doc, visible);
}

void CDocTemplate::SetDefaultTitle(CDocument* doc) {
    CString name;
    if (!GetDocString(name, docName) || name.IsEmpty())
        name.LoadString(AFX_IDS_UNTITLED);
    CString title;
    // With a count of 0 and the name "Note" the title is "Note1". The count rises only after
    // OnNewDocument succeeds, so a failed attempt leaves its number to the next one.
    title.Format("%s%u", name.c_str(), m_nUntitledCount + 1);
    doc->SetTitle(title);
}

BOOL CDocTemplate::GetOpenFilter(CString& name, CString& patterns) const {
    CString ext;
    if (!GetDocString(ext, filterExt) || ext.IsEmpty() || !GetDocString(name, filterName) ||
        name.IsEmpty())
        return FALSE;
    patterns = "*" + ext;
    return TRUE;
}

CDocTemplate::Confidence CDocTemplate::MatchDocType(LPCTSTR path, CDocument*& match) {
    match = nullptr;
    CString p(path ? path : "");
    for (CDocument* d : m_docList)
        if (d->GetPathName() == p) {
            match = d;
            return yesAlreadyOpen;
        }
    CString ext;
    if (GetDocString(ext, filterExt) && !ext.IsEmpty()) {
        // The extension field may list several, separated by ';'.
        int start = 0;
        while (start <= ext.GetLength()) {
            int end = ext.Find(';', start);
            if (end < 0)
                end = ext.GetLength();
            CString one = ext.Mid(start, end - start);
            // For ".a;.b" and the path "X.B", the first pass tests ".a" and the second, from
            // position 3, tests ".b" and matches, because case is ignored.
            if (!one.IsEmpty() && p.GetLength() >= one.GetLength() &&
                p.Right(one.GetLength()).CompareNoCase(one) == 0)
                return yesAttemptNative;
            start = end + 1;
        }
    }
    // Still rated above noAttempt, so the manager can offer a file with an unknown extension to a
    // template.
    return yesAttemptForeign;
}

BOOL CDocTemplate::SaveAllModified() {
    std::vector<CDocument*> docs = m_docList;
    for (CDocument* d : docs)
        if (!d->SaveModified())
            return FALSE;
    return TRUE;
}

void CDocTemplate::CloseAllDocuments(BOOL) {
    // Works on a copy because closing a document can change m_docList. The test against the live
    // list skips documents that have gone, comparing pointers without following them.
    std::vector<CDocument*> docs = m_docList;
    for (CDocument* d : docs)
        if (std::find(m_docList.begin(), m_docList.end(), d) != m_docList.end())
            d->OnCloseDocument();
}

CDocument* CMultiDocTemplate::OpenDocumentFile(LPCTSTR path, BOOL visible) {
    CDocument* doc = CreateNewDocument();
    if (!doc) {
        AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
        return nullptr;
    }
    BOOL autoDelete = doc->m_bAutoDelete;
    doc->m_bAutoDelete = FALSE; // a failing frame must not delete it
    CFrameWnd* frame = CreateNewFrame(doc, nullptr);
    // Restored before anything is loaded, so the failure paths below run with the document's own
    // setting.
    doc->m_bAutoDelete = autoDelete;
    if (!frame) {
        AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
        delete doc;
        return nullptr;
    }
    if (!path || !*path) {
        SetDefaultTitle(doc);
        if (!doc->OnNewDocument()) {
            frame->DestroyWindow();
            return nullptr;
        }
        ++m_nUntitledCount;
    } else {
        CWaitCursor wait;
        if (!doc->OnOpenDocument(path)) {
            frame->DestroyWindow();
            return nullptr;
        }
        doc->SetPathName(path);
    }
    InitialUpdateFrame(frame, doc, visible);
    return doc;
}

// --- document manager ---------------------------------------------------------------------------

CDocManager::CDocManager() = default;

CDocManager::~CDocManager() {
    for (CDocTemplate* t : m_templateList)
        delete t;
}

void CDocManager::AddDocTemplate(CDocTemplate* t) {
    // The destructor deletes each entry, so a template listed twice would be deleted twice.
    if (t && std::find(m_templateList.begin(), m_templateList.end(), t) == m_templateList.end())
        m_templateList.push_back(t);
}

int CDocManager::GetDocumentCount() const {
    int n = 0;
    for (CDocTemplate* t : m_templateList)
        n += int(t->GetDocuments().size());
    return n;
}

CDocument* CDocManager::OpenDocumentFile(LPCTSTR fileName) {
    if (!fileName || !*fileName)
        return nullptr;
    CDocTemplate* best = nullptr;
    CDocTemplate::Confidence bestMatch = CDocTemplate::noAttempt;
    CDocument* open = nullptr;
    for (CDocTemplate* t : m_templateList) {
        CDocument* match = nullptr;
        CDocTemplate::Confidence c = t->MatchDocType(fileName, match);
        // The strict comparison keeps the template added first when two rate the same.
        if (c > bestMatch) {
            bestMatch = c;
            best = t;
            open = match;
        }
        if (c == CDocTemplate::yesAlreadyOpen)
            break;
    }
    if (open) {
        // Already open: bring its first frame forward.
        if (!open->GetViews().empty())
            if (CFrameWnd* f = open->GetViews().front()->GetParentFrame())
                f->ActivateFrame();
        return open;
    }
    return best ? best->OpenDocumentFile(fileName) : nullptr;
}

BOOL CDocManager::SaveAllModified() {
    for (CDocTemplate* t : m_templateList)
        if (!t->SaveAllModified())
            return FALSE;
    return TRUE;
}

void CDocManager::CloseAllDocuments(BOOL end) {
    for (CDocTemplate* t : m_templateList)
        t->CloseAllDocuments(end);
}

BOOL CDocManager::DoPromptFileName(CString& fileName, UINT title, DWORD flags, BOOL open,
                                   CDocTemplate* tmpl) {
    CFileDialog dlg(open, nullptr, fileName, flags | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
    dlg.m_strTitle.LoadString(title);
    CString filter;
    bool first = true;
    auto append = [&](CDocTemplate* t) {
        CString ext, name, patterns;
        if (!t->GetDocString(ext, CDocTemplate::filterExt) || ext.IsEmpty())
            return;
        // Opening offers the patterns the template chooses to list, saving only its own extension.
        if (open ? !t->GetOpenFilter(name, patterns)
                 : !t->GetDocString(name, CDocTemplate::filterName) || name.IsEmpty())
            return;
        // Each entry is a name and a pattern: "Notes" with ".nt" adds "Notes|*.nt|". The double
        // bar after the entry for all files ends the list.
        filter += name + "|" + (open ? patterns : "*" + ext) + "|";
        if (first) {
            // The first template accepted supplies the default extension, without its dot: ".nt"
            // becomes "nt".
            dlg.m_strDefExt = ext[0] == '.' ? ext.Mid(1) : ext;
            first = false;
        }
    };
    if (tmpl)
        append(tmpl);
    else
        for (CDocTemplate* t : m_templateList)
            append(t);
    CString all;
    all.LoadString(AFX_IDS_ALLFILTER);
    filter += all + "|*||";
    dlg.m_strFilter = filter;
    dlg.m_strInitialDir = GetInitialFolder(fileName);
    // Cancel returns before fileName is written, so the caller's name stays as it was.
    if (dlg.DoModal() != IDOK)
        return FALSE;
    fileName = dlg.GetPathName();
    return TRUE;
}

void CDocManager::OnFileNew() {
    if (m_templateList.empty())
        return;
    // The first template makes new documents; applications with several
    // kinds give each its own command.
    m_templateList.front()->OpenDocumentFile(nullptr);
}

void CDocManager::OnFileOpen() {
    CString name;
    if (!DoPromptFileName(name, AFX_IDS_OPENFILE, OFN_FILEMUSTEXIST, TRUE, nullptr))
        return;
    // Goes through the application object when there is one, so that its own OpenDocumentFile
    // takes part; otherwise the manager opens the file itself.
    if (CWinApp* app = AfxGetApp())
        app->OpenDocumentFile(name);
    else
        OpenDocumentFile(name);
}
