// CDBFrame: the window of a database document. A static splitter holds the
// table tree on the left and the record view on the right; the frame keeps
// the pane that should have the focus and refuses groups of commands while
// it is minimized or while a table or query name is being edited.
#pragma once

#include "platform/framework/frame.h"
#include "platform/framework/splitter.h"
#include "resources/zvuitext/zvuitext_ids.h"

class CView;

class CDBFrame : public CMDIChildWnd {
    DECLARE_DYNCREATE(CDBFrame)
public:
    CDBFrame();
    ~CDBFrame() override;

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;
    void OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated) override;
    // The document's title, marked while the database is write-protected.
    void OnUpdateFrameTitle(BOOL addToTitle) override;

    // Remembers view (when given) as the working pane and gives it the focus
    // when this frame is the active child.
    void ActivatePane(CView* view);
    BOOL IsActiveChild() const;
    void SetLabelEditing(BOOL editing) { m_bLabelEdit = editing; }
    BOOL IsLabelEditing() const { return m_bLabelEdit; }
    int GetLastSizeType() const { return m_nLastSizeType; }
    CSplitterWnd& GetSplitter() { return m_splitter; }
    CView* GetTreePane() const;
    CView* GetRecordPane() const;

    void OnSize(UINT nType, int cx, int cy);
    void OnSetFocus(CWnd* old);
    void OnNextPane();
    void OnWindowNew() {}
    // Import (44001): a delimited text file becomes a new table.
    void OnDbImport();
    void OnUpdateDbImport(CCmdUI* cmdUI);
    void OnDbOptions();
    // Properties (44002): the database file and the open table.
    void OnDbProperties();
    // Table design (44019): the first table of an empty database, else the open table.
    void OnNewTable();
    void OnUpdateNewTable(CCmdUI* cmdUI);
    BOOL CanDesignTable();
    // Write protection (44010): on and off; a read-only file stays protected.
    void OnWriteProtect();
    void OnUpdateWriteProtect(CCmdUI* cmdUI);
    // Save: the typed cell and row are stored (every other change is in the
    // database already).
    void OnDbSave();
    // New record: the append row, its first field open for typing.
    void OnNewRecord();
    void OnUpdateNewRecord(CCmdUI* cmdUI);
    // Compaction, once the user agreed; the open table opens again.
    void OnDbCompact();
    void OnUpdateDbCompact(CCmdUI* cmdUI);
    // The composite fields of the open table (command 44018).
    void OnCompositeFields();
    void OnUpdateCompositeFields(CCmdUI* cmdUI);
    // Find (44009), replace (57641) and sort (44021) over the open table.
    void OnDbFind();
    void OnDbReplace();
    void OnDbSort();
    void OnUpdateDbFind(CCmdUI* cmdUI);
    void OnUpdateDbChange(CCmdUI* cmdUI);
    // Undo: a tree label edit takes back its typing, else the document's one undo step runs.
    void OnEditUndo();
    void OnUpdateEditUndo(CCmdUI* cmdUI);

protected:
    DECLARE_MESSAGE_MAP()

private:
    CSplitterWnd m_splitter;
    CView* m_pPaneView = nullptr;
    int m_nLastSizeType = -1;
    BOOL m_bLabelEdit = FALSE;
};

// The class of the right pane. The record view registers itself; until it
// does, an empty pane stands in.
void DBSetRecordViewClass(CRuntimeClass* viewClass);
CRuntimeClass* DBGetRecordViewClass();
// Shows the database toolbar image when a database window is activated (set
// by the main window).
void DBSetToolbarImageHook(void (*hook)(UINT imageId));
