// Documents: the data of one file, shown by any number of views.
#pragma once

#include "platform/framework/cmdtarget.h"

#include <vector>

class CObject;
class CException;
class CView;
class CFrameWnd;
class CDocTemplate;

class CDocument : public CCmdTarget {
    DECLARE_DYNAMIC(CDocument)
public:
    CDocument();
    ~CDocument() override;

    const CString& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(LPCTSTR title);
    const CString& GetPathName() const { return m_strPathName; }
    // Sets the path, makes the title its file name and, when asked, adds it
    // to the recent-file list.
    virtual void SetPathName(LPCTSTR pathName, BOOL bAddToMRU = TRUE);
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
    virtual BOOL IsModified() { return m_bModified; }
    virtual void SetModifiedFlag(BOOL bModified = TRUE) { m_bModified = bModified; }

    // --- views ---
    void AddView(CView* pView);
    void RemoveView(CView* pView);
    const std::vector<CView*>& GetViews() const { return m_viewList; }
    // Calls OnUpdate of every view except the sender, in the order the views were added.
    void UpdateAllViews(CView* pSender, LPARAM lHint = 0, CObject* pHint = nullptr);
    virtual void OnChangedViewList();

    // --- life cycle ---
    virtual BOOL OnNewDocument();
    // Read and write the file through a CArchive over a CFile with Serialize.
    // Opening empties the document first and reports a failure with a message
    // (AFX_IDP_FAILED_TO_OPEN_DOC), leaving it empty. Saving writes a new file
    // beside the target and renames it over the target when complete, so a
    // failure (reported with AFX_IDP_FAILED_TO_SAVE_DOC) leaves the old file.
    virtual BOOL OnOpenDocument(LPCTSTR pathName);
    virtual BOOL OnSaveDocument(LPCTSTR pathName);
    // Tells the user that opening or saving failed; nothing for a CUserException.
    virtual void ReportSaveLoadException(LPCTSTR pathName, CException* e, BOOL bSaving,
                                         UINT nIDPDefault);
    // Closes every frame that shows the document, then deletes it when auto-delete is set.
    virtual void OnCloseDocument();
    virtual void DeleteContents() {}
    // Asks to save a modified document: TRUE to go on (saved or not wanted),
    // FALSE when the user cancelled or saving failed.
    virtual BOOL SaveModified();
    virtual BOOL CanCloseFrame(CFrameWnd* pFrame);
    virtual BOOL DoSave(LPCTSTR pathName, BOOL bReplace = TRUE);
    virtual BOOL DoFileSave();
    virtual void PreCloseFrame(CFrameWnd*) {}

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    void OnFileClose();
    void OnFileSave();
    void OnFileSaveAs();

    BOOL m_bAutoDelete = TRUE;
    BOOL m_bEmbedded = FALSE;

protected:
    DECLARE_MESSAGE_MAP()

    CString m_strTitle;
    CString m_strPathName;
    CDocTemplate* m_pDocTemplate = nullptr;
    std::vector<CView*> m_viewList;
    BOOL m_bModified = FALSE;

    friend class CDocTemplate;
};
