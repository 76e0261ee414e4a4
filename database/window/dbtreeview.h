// CDBTreeView: the left pane of a database window. A tree of the database,
// a tables folder and a queries folder with one item per visible table and
// query; selecting an item opens it in the record view once the selection
// has rested 700 ms; labels are renamed in place.
#pragma once

#include "database/document/dbobjectdesc.h"
#include "database/document/dbsourcetree.h"
#include "database/window/dbwindefs.h"
#include "platform/framework/treectrl.h"
#include "platform/framework/view.h"
#include "resources/zvuitext/zvuitext_ids.h"

class CDBDocument;
class CDBFrame;
class CMenu;
class QMimeData;
class QObject;

// Kinds of the tree's undo steps.
constexpr UINT DBUNDO_TREE_CUT = 512;
constexpr UINT DBUNDO_TREE_PASTE = 1024;
constexpr UINT DBUNDO_TREE_RENAME = 2048;
constexpr UINT DBUNDO_TREE_CLEAR = 4096;
constexpr UINT DBUNDO_TREE_DROP = 6144;
constexpr UINT_PTR kDBTreeOpenTimer = 1001;
constexpr UINT kDBTreeOpenDelay = 700;
constexpr int kDBNameBytes = 64;
constexpr UINT kDBTreeControlId = 100;

class CDBTreeView : public CView, public IDBSourceTree {
    DECLARE_DYNCREATE(CDBTreeView)
public:
    // Results of OpenSelectedItem.
    enum OpenResult { kUnchanged = 1, kNothingOpen = 2, kOpened = 4 };
    enum PaneToActivate { kNoPane, kTreePane, kRecordPane };

    CDBTreeView();
    ~CDBTreeView() override;

    BOOL Create(CWnd* parent, UINT id, CCreateContext* context) override;
    void OnInitialUpdate() override;
    void OnDraw(CDC*) override {}
    CDBDocument* GetDocument() const;
    CDBFrame* GetDBFrame() const;
    CTreeCtrl& GetTreeCtrl() { return m_tree; }
    IDBRecordView* GetRecordView() const;

    void Fill();
    HTREEITEM InsertObjectItem(int kind, const CString& name, BOOL select);
    int SelectByName(const CString& name);
    BOOL OpenObject(int kind, const CString& name);
    void SetOpenItemImage(int kind, BOOL open);
    void HideRecordView();
    void Activate();
    BOOL IsTablesFolderSelected() const;
    // Whether the tree shows any table or query.
    BOOL HasObjects() const;
    BOOL RenameItem(HTREEITEM item, CString name);
    BOOL RenameCurrentItem(const CString& name);
    BOOL IsNameTaken(const CString& oldName, const CString& newName) const;
    // Starts a label edit of the item (F2, the rename command).
    BOOL BeginRename(HTREEITEM item);

    HTREEITEM GetOpenItem() const { return m_openItem; }
    HTREEITEM GetTablesFolder() const { return m_tables; }
    HTREEITEM GetQueriesFolder() const { return m_queries; }
    HTREEITEM FindItem(const CString& name) const;
    BOOL IsOpenPending() const override { return m_bOpenPending; }
    BOOL IsReady() const { return m_bReady; }
    int GetItemKind(HTREEITEM item) const;

    // ---- tables and queries through the clipboard and drag and drop ----
    // The "DataBase" object on the clipboard (format -1), or an empty name and 0.
    static CString GetClipboardObjectName(int format = -1);
    static DWORD GetClipboardObjectState(int format = -1);
    static BOOL ReadClipboardObject(CDBObjectDesc& out);
    static void WriteClipboardObject(const CDBObjectDesc& desc);
    // Renames the clipboard's object of that exact name (and sets its state unless negative).
    static void RenameClipboardObject(const CString& oldName, const CString& newName, int state);
    // Empties the clipboard's object when this tree's document made it.
    void ReleaseClipboardObject();
    BOOL CutItem(HTREEITEM item);
    BOOL CopyItem(HTREEITEM item);
    BOOL TryRename(HTREEITEM item);
    BOOL HideAsCut(HTREEITEM item);
    BOOL HideAsCleared(HTREEITEM item);
    BOOL RenameTableOrQuery(int kind, const CString& from, const CString& to);
    // Drops the object stored under the hidden name, if any.
    BOOL DeleteTableOrQuery(const CString& hiddenName);
    // Whether a table takes part in a relation (it is then neither cut nor cleared).
    BOOL IsRelatedTable(const CString& name) const;
    // Copies the described object in, shows it and records the undo step.
    BOOL PasteObject(CDBObjectDesc& desc, UINT undoKind);
    // The drag data of a table item; null for anything else.
    QMimeData* MakeDragData(HTREEITEM item);
    BOOL CanDropData(const QMimeData* data) const;
    BOOL DropData(const QMimeData* data);
    void InstallDropTarget();
    // Removes an item from the tree (the open item too).
    void RemoveItem(HTREEITEM item);
    // The context menu of the clicked item (a table or query), greyed as the
    // document and the clipboard allow; shown at a screen point.
    void PrepareContextMenu(CMenu& popup);
    void ShowContextMenu(CPoint screen);
    void SetClickedItem(HTREEITEM item) { m_clickedItem = item; }
    HTREEITEM GetClickedItem() const { return m_clickedItem; }

    void OnEditCut();
    void OnEditCopy();
    void OnEditPaste();
    void OnEditClear();
    void OnTreeCut();
    void OnTreeCopy();
    void OnUpdateEditCut(CCmdUI* cmdUI);
    void OnUpdateEditCopy(CCmdUI* cmdUI);
    void OnUpdateEditPaste(CCmdUI* cmdUI);
    void OnUpdateEditClear(CCmdUI* cmdUI);

    // Message handlers.
    LRESULT OnNotify(WPARAM, LPARAM);
    LRESULT OnOpenSelected(WPARAM, LPARAM);
    void OnTimer(UINT_PTR id);
    void OnSize(UINT type, int cx, int cy);
    void OnTreeOpen();
    void OnTreeRename();
    void OnTreeNewTable();
    void OnNextPane();

protected:
    DECLARE_MESSAGE_MAP()

private:
    BOOL EndEdit();
    int OpenSelectedItem();
    BOOL OpenTable(const CString& name);
    BOOL OpenQuery(const CString& name);
    void ShowRecordView();
    void OnSelChanged(HTREEITEM item);
    LRESULT OnBeginLabelEdit(NMTVDISPINFO& info);
    void OnEndLabelEdit(NMTVDISPINFO& info);
    void MakeWorkingPane(PaneToActivate pane);
    void BeginDrag(const NMTREEVIEW& info);
    BOOL CutCommand(HTREEITEM item, BOOL fromMenu);
    BOOL ForwardToLabelEdit(UINT id);
    int EditEnableState(UINT id);

    CTreeCtrl m_tree;
    CImageList m_images;
    HTREEITEM m_root = nullptr;
    HTREEITEM m_tables = nullptr;
    HTREEITEM m_queries = nullptr;
    HTREEITEM m_openItem = nullptr;
    HTREEITEM m_settledItem = nullptr;
    HTREEITEM m_clickedItem = nullptr;
    HTREEITEM m_lastInserted = nullptr;
    HTREEITEM m_lastRenamed = nullptr;
    BOOL m_bFilling = FALSE;
    BOOL m_bReady = FALSE;
    BOOL m_bOpenPending = FALSE;
    PaneToActivate m_paneAfterOpen = kNoPane;
    QObject* m_pDropFilter = nullptr;
};
