// Document templates (which document, frame and view classes make up one
// kind of window, with its menu and file filter) and the document manager.
#pragma once

#include "platform/framework/cmdtarget.h"

#include <memory>
#include <vector>

class CDocument;
class CFrameWnd;
class CView;
class CMenu;
class CWnd;

// What a frame needs to create its view.
struct CCreateContext {
    CRuntimeClass* m_pNewViewClass = nullptr; // creatable, derived from CView
    CDocument* m_pCurrentDoc = nullptr;
    class CDocTemplate* m_pNewDocTemplate = nullptr;
    CView* m_pLastView = nullptr;
    CFrameWnd* m_pCurrentFrame = nullptr;
};

class CDocTemplate : public CCmdTarget {
    DECLARE_DYNAMIC(CDocTemplate)
public:
    // The fields of the template's document string (resource nIDResource),
    // separated by newlines.
    enum DocStringIndex {
        windowTitle,
        docName,
        fileNewName,
        filterName,
        filterExt,
        regFileTypeId,
        regFileTypeName
    };
    enum Confidence {
        noAttempt,
        maybeAttemptForeign,
        maybeAttemptNative,
        yesAttemptForeign,
        yesAttemptNative,
        yesAlreadyOpen
    };

    // The classes are run-time classes with dynamic creation (RUNTIME_CLASS of
    // classes declared DECLARE_DYNCREATE), derived from CDocument, CFrameWnd and CView.
    CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                 CRuntimeClass* pViewClass);
    ~CDocTemplate() override;

    UINT GetResourceId() const { return m_nIDResource; }
    virtual BOOL GetDocString(CString& out, DocStringIndex index) const;
    // The entry of the File > Open dialog's filter: its name and its patterns
    // ("*.ext", several separated by ';'). By default the document strings'
    // filter name and "*" + extension; a template that also opens other
    // files lists them here.
    virtual BOOL GetOpenFilter(CString& name, CString& patterns) const;
    CMenu* GetSharedMenu() const { return m_pSharedMenu.get(); }

    virtual void AddDocument(CDocument* pDoc);
    virtual void RemoveDocument(CDocument* pDoc);
    const std::vector<CDocument*>& GetDocuments() const { return m_docList; }

    virtual CDocument* CreateNewDocument();
    virtual CFrameWnd* CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther);
    virtual void InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible = TRUE);
    virtual CDocument* OpenDocumentFile(LPCTSTR pathName, BOOL bMakeVisible = TRUE) = 0;
    virtual void SetDefaultTitle(CDocument* pDoc);
    virtual Confidence MatchDocType(LPCTSTR pathName, CDocument*& rpDocMatch);
    virtual BOOL SaveAllModified();
    virtual void CloseAllDocuments(BOOL bEndSession);

    UINT m_nUntitledCount = 0;

protected:
    UINT m_nIDResource;
    CString m_strDocStrings;
    CRuntimeClass* m_pDocClass;
    CRuntimeClass* m_pFrameClass;
    CRuntimeClass* m_pViewClass;
    std::unique_ptr<CMenu> m_pSharedMenu;
    std::vector<CDocument*> m_docList;
};

class CMultiDocTemplate : public CDocTemplate {
    DECLARE_DYNAMIC(CMultiDocTemplate)
public:
    using CDocTemplate::CDocTemplate;
    CDocument* OpenDocumentFile(LPCTSTR pathName, BOOL bMakeVisible = TRUE) override;
};

class CDocManager {
public:
    CDocManager();
    virtual ~CDocManager(); // deletes the templates

    virtual void AddDocTemplate(CDocTemplate* pTemplate);
    const std::vector<CDocTemplate*>& GetTemplates() const { return m_templateList; }
    int GetDocumentCount() const;
    virtual CDocument* OpenDocumentFile(LPCTSTR fileName);
    virtual BOOL SaveAllModified();
    virtual void CloseAllDocuments(BOOL bEndSession);
    // Asks for a file name with the templates' filters; TRUE when one was chosen.
    virtual BOOL DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags,
                                  BOOL bOpenFileDialog, CDocTemplate* pTemplate);
    virtual void OnFileNew();
    virtual void OnFileOpen();

protected:
    // The folder a file dialog starts in (empty: the system's choice).
    virtual CString GetInitialFolder(const CString& /*proposedName*/) { return CString(); }
    std::vector<CDocTemplate*> m_templateList;
};
