/*
 * Fills a tree with the database's tables and queries and turns selecting, opening and renaming
 * items into calls on the document and the record pane. Tree notifications arrive in OnNotify; a
 * selection change starts a timer, OnTimer posts WM_DBTREE_OPENSELECTED, and OpenSelectedItem ends
 * the running edit and commits the old source before it opens the new one. OnOpenSelected then
 * shows or empties the record pane and picks the active pane. Item handles such as m_openItem and
 * m_clickedItem carry state between these steps, and m_bFilling suppresses the timer where a
 * selection must not lead to an open.
 */
#include "database/window/dbtreeview.h"

#include "database/document/dbdocument.h"
#include "database/document/dbsettings.h"
#include "database/engine/dbstring.h"
#include "database/window/dbframe.h"
#include "database/window/dbtreeundo.h"
#include "platform/core/editor_services.h"
#include "platform/dao/dao.h"
#include "platform/framework/frame.h"

#include <QApplication>
#include <QCursor>
#include <QPalette>
#include <QTreeWidget>
#include <QVBoxLayout>

IMPLEMENT_DYNCREATE(CDBTreeView, CView)

namespace {

// The widest the tree column grows when fills widen it.
constexpr int kMaxTreeColumn = 300;
constexpr int kTreeColumnStep = 100;

// The fallback is used when the string resource is missing or empty, so the folders still get a
// label.
CString LoadText(UINT id, const char* fallback) {
    std::string s = EditorServices().LoadString(id);
    return CString(s.empty() ? fallback : s.c_str());
}

// A cut or cleared object stays in the database under one of these names so that it can be brought
// back; Fill must not show it.
bool IsHiddenName(const CString& name) {
    return name == kDBHiddenCutName || name == kDBHiddenClearName;
}

COLORREF WindowColour() {
    QColor c = QApplication::palette().color(QPalette::Base);
    return RGB(c.red(), c.green(), c.blue());
}

} // namespace

// WM_DBTREE_OPENSELECTED arrives in two ways: posted by OnTimer after the delay, and sent by
// SelectByName, which needs the result at once.
BEGIN_MESSAGE_MAP(CDBTreeView, CView)
ON_MESSAGE(WM_NOTIFY, &CDBTreeView::OnNotify)
ON_MESSAGE(WM_DBTREE_OPENSELECTED, &CDBTreeView::OnOpenSelected)
ON_WM_TIMER()
ON_WM_SIZE()
ON_COMMAND(ID_DB_TREE_OPEN, &CDBTreeView::OnTreeOpen)
ON_COMMAND(ID_DB_TREE_RENAME, &CDBTreeView::OnTreeRename)
ON_COMMAND(ID_DB_NEW_TABLE, &CDBTreeView::OnTreeNewTable)
ON_COMMAND(ID_NEXT_PANE, &CDBTreeView::OnNextPane)
ON_COMMAND(ID_EDIT_CUT, &CDBTreeView::OnEditCut)
ON_COMMAND(ID_EDIT_COPY, &CDBTreeView::OnEditCopy)
ON_COMMAND(ID_EDIT_PASTE, &CDBTreeView::OnEditPaste)
ON_COMMAND(ID_EDIT_CLEAR, &CDBTreeView::OnEditClear)
ON_COMMAND(ID_DB_TREE_CUT, &CDBTreeView::OnTreeCut)
ON_COMMAND(ID_DB_TREE_COPY, &CDBTreeView::OnTreeCopy)
ON_UPDATE_COMMAND_UI(ID_EDIT_CUT, &CDBTreeView::OnUpdateEditCut)
ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, &CDBTreeView::OnUpdateEditCopy)
ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, &CDBTreeView::OnUpdateEditPaste)
ON_UPDATE_COMMAND_UI(ID_EDIT_CLEAR, &CDBTreeView::OnUpdateEditClear)
END_MESSAGE_MAP()

CDBTreeView::CDBTreeView() = default;
CDBTreeView::~CDBTreeView() = default;

// Builds the tree control inside the view. A failed image list is tolerated: the tree then works
// without pictures and the method still returns TRUE.
BOOL CDBTreeView::Create(CWnd* parent, UINT id, CCreateContext* context) {
    if (!CView::Create(parent, id, context))
        return FALSE;
    // A scroll area shows its content in the viewport, so the layout must go there and not on the
    // outer widget.
    auto* area = qobject_cast<QAbstractScrollArea*>(GetWidget());
    QWidget* host = area ? area->viewport() : GetWidget();
    if (!m_tree.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), this, kDBTreeControlId))
        return FALSE;
    // The layout stretches the tree over the whole host, so the 10 by 10 rectangle above is
    // provisional and OnSize has nothing to do.
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree.GetWidget());
    m_tree.SetLabelLimit(kDBNameBytes);
    InstallDropTarget();
    if (m_images.Create(IDB_DB_TREE_IMAGES, 16, 1, RGB(255, 0, 255))) {
        m_images.SetBkColor(WindowColour());
        m_tree.SetImageList(&m_images);
    }
    return TRUE;
}

// Null when no document is attached or it is of another class; callers test for this.
CDBDocument* CDBTreeView::GetDocument() const {
    return dynamic_cast<CDBDocument*>(CView::GetDocument());
}

CDBFrame* CDBTreeView::GetDBFrame() const {
    return dynamic_cast<CDBFrame*>(GetParentFrame());
}

// The cast goes sideways from the pane's view class to the IDBRecordView interface. Null when
// there is no frame, no record pane or a pane without that interface.
IDBRecordView* CDBTreeView::GetRecordView() const {
    CDBFrame* frame = GetDBFrame();
    return frame ? dynamic_cast<IDBRecordView*>(frame->GetRecordPane()) : nullptr;
}

void CDBTreeView::OnInitialUpdate() {
    CView::OnInitialUpdate();
    Fill();
}

void CDBTreeView::OnSize(UINT, int, int) {}

// The image index doubles as the item's kind. An open table or query has a different image from a
// closed one, so callers ask DBIsTableKind or DBIsQueryKind and do not compare with a single
// constant. A null item gives -1.
int CDBTreeView::GetItemKind(HTREEITEM item) const {
    int image = -1, selected = -1;
    if (!item || !m_tree.GetItemImage(item, image, selected))
        return -1;
    return image;
}

// Ends the edit running in the record view. FALSE means it could not be ended, and the caller must
// then give up its own step; without a record view there is nothing to end, hence TRUE.
BOOL CDBTreeView::EndEdit() {
    IDBRecordView* view = GetRecordView();
    return view ? view->EndEdit(TRUE, TRUE, TRUE, nullptr) : TRUE;
}

// ---- filling ----

void CDBTreeView::Fill() {
    CDBDocument* doc = GetDocument();
    CDaoDatabase* db = doc ? doc->GetDatabase() : nullptr;
    // The deletions and insertions below can change the selection; the flag keeps OnSelChanged
    // from starting the open timer for them.
    m_bFilling = TRUE;
    m_tree.DeleteAllItems();
    // These handles belong to the items just deleted and must not outlive them.
    m_openItem = m_settledItem = m_clickedItem = m_lastInserted = m_lastRenamed = nullptr;
    m_root = m_tree.InsertItem(db ? db->GetName().c_str() : "", DBKIND_ROOT, DBKIND_ROOT);
    m_tables = m_tree.InsertItem(LoadText(IDS_DB_TABLES_FOLDER, "Tables"), DBKIND_TABLES_FOLDER,
                                 DBKIND_TABLES_FOLDER, m_root, TVI_LAST);
    m_queries = m_tree.InsertItem(LoadText(IDS_DB_QUERIES_FOLDER, "Queries"), DBKIND_QUERIES_FOLDER,
                                  DBKIND_QUERIES_FOLDER, m_root, TVI_LAST);
    int visible = 0;
    // Without an open database the root and the two empty folders remain, which is treated below
    // like a database with no objects.
    if (db && db->IsOpen()) {
        try {
            short n = db->GetTableDefCount();
            for (short i = 0; i < n; ++i) {
                CDaoTableDefInfo info;
                db->GetTableDefInfo(i, info);
                if ((info.m_lAttributes & 0x80000002) || (info.m_lAttributes & 1) ||
                    IsHiddenName(info.m_strName))
                    continue;
                m_tree.InsertItem(info.m_strName, DBKIND_TABLE, DBKIND_TABLE, m_tables, TVI_SORT);
                ++visible;
            }
            short q = db->GetQueryDefCount();
            for (short i = 0; i < q; ++i) {
                CDaoQueryDefInfo info;
                db->GetQueryDefInfo(i, info);
                if (info.m_nType == 5 || IsHiddenName(info.m_strName) ||
                    info.m_strName.Left(4) == "~sq_")
                    continue;
                m_tree.InsertItem(info.m_strName, DBKIND_QUERY, DBKIND_QUERY, m_queries, TVI_SORT);
                ++visible;
            }
        } catch (CDaoException& e) {
            // Items inserted before the exception stay in the tree and are counted in visible, so
            // the pane choice below fits what is shown.
            DBReportDaoException(e);
        }
    }
    m_tree.Expand(m_root, TVE_EXPAND);
    m_tree.Expand(m_tables, TVE_EXPAND);
    m_tree.Expand(m_queries, TVE_EXPAND);
    m_bFilling = FALSE;

    HTREEITEM first = m_tree.GetChildItem(m_tables);
    if (!first)
        first = m_tree.GetChildItem(m_queries);
    // With nothing to open the record pane is emptied and the tables folder becomes the selection,
    // so the tree still has a current item.
    if (visible == 0) {
        HideRecordView();
        MakeWorkingPane(kTreePane);
        first = m_tables;
    }
    // A single object is opened straight into the record pane; m_paneAfterOpen holds that wish
    // until OnOpenSelected acts on it after the delay.
    if (visible == 1) {
        m_paneAfterOpen = kRecordPane;
    } else {
        // The tree column widens by a step on each such fill, up to a bound.
        if (CDBFrame* frame = GetDBFrame()) {
            CSplitterWnd& split = frame->GetSplitter();
            int cur = 0, min = 0, cur1 = 0, min1 = 0;
            split.GetColumnInfo(0, cur, min);
            split.GetColumnInfo(1, cur1, min1);
            // Adds 100 but stops at 300, and never narrows a column that is already wider: 150
            // becomes 250, 250 becomes 300, and 340 stays 340.
            int wider = std::min(cur + kTreeColumnStep, std::max(cur, kMaxTreeColumn));
            split.SetColumnInfo(0, wider, min);
            // The second column gives up what the first one gained, but does not fall below 0.
            split.SetColumnInfo(1, std::max(0, cur1 - (wider - cur)), min1);
            split.RecalcLayout();
        }
        m_paneAfterOpen = visible ? kTreePane : kNoPane;
    }
    // Selected after the filling flag was cleared, so the delayed open follows.
    if (first)
        m_tree.SelectItem(first);
}

// Adds an item for a new object to the folder of its kind, in sorted order. Any other kind gives
// null. With select set, the selection change starts the usual delayed open.
HTREEITEM CDBTreeView::InsertObjectItem(int kind, const CString& name, BOOL select) {
    HTREEITEM folder = DBIsTableKind(kind) ? m_tables : DBIsQueryKind(kind) ? m_queries : nullptr;
    if (!folder)
        return nullptr;
    // A new item starts with the closed image even if kind names an open one; SetOpenItemImage
    // changes it later.
    const int image = DBIsTableKind(kind) ? DBKIND_TABLE : DBKIND_QUERY;
    HTREEITEM item = m_tree.InsertItem(name, image, image, folder, TVI_SORT);
    m_tree.Expand(folder, TVE_EXPAND);
    m_lastInserted = item;
    if (select)
        m_tree.SelectItem(item);
    return item;
}

// Compares names exactly, letter case included, and searches the tables first. IsNameTaken uses
// DBNamesDiffer for its clash test instead.
HTREEITEM CDBTreeView::FindItem(const CString& name) const {
    for (HTREEITEM folder : {m_tables, m_queries})
        for (HTREEITEM i = m_tree.GetChildItem(folder); i; i = m_tree.GetNextSiblingItem(i))
            if (m_tree.GetItemText(i) == name)
                return i;
    return nullptr;
}

// Selects the item and opens it without the delay. Returns 1 when it was opened now, and 0 when it
// is not found, fails to open or is already the loaded source.
int CDBTreeView::SelectByName(const CString& name) {
    HTREEITEM item = FindItem(name);
    if (!item)
        return 0;
    // The named item opens now; a delayed open of an earlier selection is void.
    KillTimer(kDBTreeOpenTimer);
    // Without the flag this selection would start the timer again and lead to a second open.
    m_bFilling = TRUE;
    m_tree.SelectItem(item);
    m_bFilling = FALSE;
    return int(SendMessage(WM_DBTREE_OPENSELECTED));
}

// Handles to the item are cleared before it is deleted, since later commands would otherwise use a
// dead one. With m_clickedItem null, for example, OnTreeRename falls back to the selected item.
void CDBTreeView::RemoveItem(HTREEITEM item) {
    if (!item)
        return;
    if (item == m_openItem)
        m_openItem = nullptr;
    if (item == m_clickedItem)
        m_clickedItem = nullptr;
    if (item == m_lastRenamed)
        m_lastRenamed = nullptr;
    if (item == m_lastInserted)
        m_lastInserted = nullptr;
    m_tree.DeleteItem(item);
}

BOOL CDBTreeView::HasObjects() const {
    return (m_tables && m_tree.GetChildItem(m_tables)) ||
           (m_queries && m_tree.GetChildItem(m_queries));
}

// The null test matters before the first Fill, when a missing folder would equal a missing
// selection.
BOOL CDBTreeView::IsTablesFolderSelected() const {
    return m_tables && m_tree.GetSelectedItem() == m_tables;
}

// Selecting the root is an ordinary selection change, so after the delay an open table or query is
// committed and the record pane emptied.
void CDBTreeView::Activate() {
    if (m_root)
        m_tree.SelectItem(m_root);
    MakeWorkingPane(kTreePane);
}

// ---- opening ----

void CDBTreeView::OnSelChanged(HTREEITEM item) {
    if (m_bFilling)
        return;
    KillTimer(kDBTreeOpenTimer);
    m_bOpenPending = TRUE;
    SetTimer(kDBTreeOpenTimer, kDBTreeOpenDelay);
    m_settledItem = item;
}

void CDBTreeView::OnTimer(UINT_PTR id) {
    if (id != kDBTreeOpenTimer)
        return;
    // If the selection has moved without a notice that restarted the delay, the timer keeps
    // running and checks again at its next tick.
    if (m_settledItem == m_tree.GetSelectedItem()) {
        KillTimer(kDBTreeOpenTimer);
        // Posted rather than called, so the open runs from the message queue after this handler
        // has returned.
        PostMessage(WM_DBTREE_OPENSELECTED);
    }
}

// Carries out the delayed or direct open and adjusts the panes to its result. Returns 1 just for
// kOpened, which SelectByName passes on.
LRESULT CDBTreeView::OnOpenSelected(WPARAM, LPARAM) {
    m_bOpenPending = FALSE;
    int result = kUnchanged;
    try {
        result = OpenSelectedItem();
    } catch (CException&) {
        // A failed open leaves nothing open; the commands stay usable.
        HideRecordView();
        m_openItem = nullptr;
        m_bReady = TRUE;
        return 0;
    }
    // Leaves the panes alone, and m_paneAfterOpen keeps its value for the next open.
    if (result == kUnchanged) {
        m_bReady = TRUE;
        return 0;
    }
    if (result == kNothingOpen) {
        HideRecordView();
        m_openItem = nullptr;
    } else {
        ShowRecordView();
        if (CDBDocument* doc = GetDocument())
            SetOpenItemImage(doc->GetSourceKind(), TRUE);
    }
    // The pane wish set by Fill serves one open; after that the tree stays the working pane.
    MakeWorkingPane(m_paneAfterOpen != kNoPane ? m_paneAfterOpen : kTreePane);
    m_paneAfterOpen = kNoPane;
    m_bReady = TRUE;
    return result == kOpened ? 1 : 0;
}

// Brings the document in line with the selected item: a folder or the root closes the current
// source, a table or query replaces it. kUnchanged covers both nothing to do and a refused step.
int CDBTreeView::OpenSelectedItem() {
    CDBDocument* doc = GetDocument();
    HTREEITEM item = m_tree.GetSelectedItem();
    if (!doc || !item)
        return kUnchanged;
    const int kind = GetItemKind(item);
    const CString label = m_tree.GetItemText(item);
    if (!DBIsTableKind(kind) && !DBIsQueryKind(kind)) {
        if (!EndEdit()) {
            // The edit could not be ended, so the selection goes back to the open item; the flag
            // prevents a delayed open for that move.
            m_bFilling = TRUE;
            m_tree.SelectItem(m_openItem);
            m_bFilling = FALSE;
            return kUnchanged;
        }
        if (!m_openItem || !doc->AreRowsLoaded())
            return kNothingOpen;
        return doc->CommitSource() ? kNothingOpen : kUnchanged;
    }
    const int sourceKind = DBIsTableKind(kind) ? 1 : 2;
    // The source is loaded already, perhaps opened by another route, so just the item handle is
    // brought up to date.
    if (doc->AreRowsLoaded() && doc->GetSourceKind() == sourceKind &&
        doc->GetSourceName() == label) {
        m_openItem = item;
        return kUnchanged;
    }
    if (doc->AreRowsLoaded()) {
        if (!EndEdit()) {
            m_bFilling = TRUE;
            m_tree.SelectItem(m_openItem);
            m_bFilling = FALSE;
            return kUnchanged;
        }
        // Must come before m_openItem is replaced, because SetOpenItemImage works on that handle
        // and the old item would keep its open picture.
        SetOpenItemImage(doc->GetSourceKind(), FALSE);
        if (!doc->CommitSource())
            return kUnchanged;
    }
    BOOL ok = sourceKind == 1 ? OpenTable(label) : OpenQuery(label);
    if (!ok)
        return kNothingOpen;
    m_openItem = item;
    return kOpened;
}

// Loads the table into the document and then the record view. If it is loaded already, TRUE comes
// back at once and column positions and records are left as they are.
BOOL CDBTreeView::OpenTable(const CString& name) {
    CDBDocument* doc = GetDocument();
    if (!doc)
        return FALSE;
    if (doc->AreRowsLoaded() && doc->GetSourceKind() == 1 && doc->GetSourceName() == name)
        return TRUE;
    IDBRecordView* view = GetRecordView();
    if (view)
        view->ResetColumnPositions();
    // The document announces the opened table.
    if (!doc->OpenTable(name))
        return FALSE;
    if (view) {
        view->ReloadRecords();
        view->SetSelectionAnchor(1);
    }
    return TRUE;
}

// Same order as OpenTable, with source kind 2: reset the columns, open in the document, then
// reload the view, which needs the new source in place.
BOOL CDBTreeView::OpenQuery(const CString& name) {
    CDBDocument* doc = GetDocument();
    if (!doc)
        return FALSE;
    if (doc->AreRowsLoaded() && doc->GetSourceKind() == 2 && doc->GetSourceName() == name)
        return TRUE;
    IDBRecordView* view = GetRecordView();
    if (view)
        view->ResetColumnPositions();
    if (!doc->OpenQuery(name))
        return FALSE;
    if (view) {
        view->ReloadRecords();
        view->SetSelectionAnchor(1);
    }
    return TRUE;
}

// Opens by name without moving the tree's selection; kind is 1 for a table and 2 for a query, and
// anything else fails. On success m_openItem is looked up before its image is set.
BOOL CDBTreeView::OpenObject(int kind, const CString& name) {
    BOOL ok = kind == 1 ? OpenTable(name) : kind == 2 ? OpenQuery(name) : FALSE;
    if (ok) {
        m_openItem = FindItem(name);
        ShowRecordView();
    } else {
        HideRecordView();
    }
    if (CDBDocument* doc = GetDocument())
        SetOpenItemImage(doc->GetSourceKind(), ok);
    m_tree.SetFocus();
    return ok;
}

void CDBTreeView::SetOpenItemImage(int kind, BOOL open) {
    if (!m_openItem)
        return;
    int image = kind == 1   ? (open ? DBKIND_TABLE_OPEN : DBKIND_TABLE)
                : kind == 2 ? (open ? DBKIND_QUERY_OPEN : DBKIND_QUERY)
                            : int(open);
    m_tree.SetItemImage(m_openItem, image, image);
}

// The disabled state left by HideRecordView is the sign that the pane must be brought back; an
// enabled pane is not touched.
void CDBTreeView::ShowRecordView() {
    CDBFrame* frame = GetDBFrame();
    CView* pane = frame ? frame->GetRecordPane() : nullptr;
    if (pane && !pane->IsWindowEnabled()) {
        pane->EnableWindow(TRUE);
        pane->ShowWindow(SW_SHOW);
    }
}

// The pane is emptied and disabled but stays where it is in the splitter.
void CDBTreeView::HideRecordView() {
    CDBFrame* frame = GetDBFrame();
    if (IDBRecordView* view = GetRecordView())
        view->ClearList(FALSE);
    if (CView* pane = frame ? frame->GetRecordPane() : nullptr)
        pane->EnableWindow(FALSE);
}

// Any value other than kRecordPane, kNoPane included, activates the tree.
void CDBTreeView::MakeWorkingPane(PaneToActivate pane) {
    CDBFrame* frame = GetDBFrame();
    if (!frame)
        return;
    if (pane == kRecordPane)
        frame->ActivatePane(frame->GetRecordPane());
    else
        frame->ActivatePane(this);
}

// ---- notifications ----

LRESULT CDBTreeView::OnNotify(WPARAM, LPARAM lParam) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header)
        return 0;
    switch (header->code) {
    case TVN_SELCHANGED:
        OnSelChanged(reinterpret_cast<NMTREEVIEW*>(header)->itemNew);
        return 0;
    case TVN_KEYDOWN:
        if (reinterpret_cast<NMTVKEYDOWN*>(header)->wVKey == VK_F2) {
            // The record edit ends first, and if that is refused no rename starts. The key counts
            // as handled either way.
            if (EndEdit())
                BeginRename(m_tree.GetSelectedItem());
            return 1;
        }
        return 0;
    case TVN_BEGINDRAG:
        BeginDrag(*reinterpret_cast<NMTREEVIEW*>(header));
        return 0;
    case TVN_BEGINLABELEDIT:
        return OnBeginLabelEdit(*reinterpret_cast<NMTVDISPINFO*>(header));
    case TVN_ENDLABELEDIT:
        OnEndLabelEdit(*reinterpret_cast<NMTVDISPINFO*>(header));
        return 0; // the label was set by the rename itself
    case NM_SETFOCUS:
        if (CDBFrame* frame = GetDBFrame())
            frame->ActivatePane(this);
        return 0;
    case NM_RCLICK: {
        QTreeWidget* widget = m_tree.GetTreeWidget();
        const QPoint at = widget->viewport()->mapFromGlobal(QCursor::pos());
        HTREEITEM item = m_tree.HitTest(CPoint(at.x(), at.y()));
        if (!item)
            return 0;
        // The menu commands act on this item, which need not be the selected one.
        m_clickedItem = item;
        const QPoint screen = QCursor::pos();
        ShowContextMenu(CPoint(screen.x(), screen.y()));
        return 1;
    }
    case NM_CLICK:
    default:
        return 0;
    }
}

// ---- rename in place ----

BOOL CDBTreeView::BeginRename(HTREEITEM item) {
    CDBDocument* doc = GetDocument();
    if (!item || !doc || doc->IsWriteProtected())
        return FALSE;
    return m_tree.EditLabel(item) != nullptr;
}

void CDBTreeView::OnTreeRename() {
    HTREEITEM item = m_clickedItem ? m_clickedItem : m_tree.GetSelectedItem();
    if (item == m_openItem && !EndEdit())
        return;
    BeginRename(item);
}

// Opening from the menu is just a selection, so it takes the same delayed path as a click.
void CDBTreeView::OnTreeOpen() {
    if (m_clickedItem && EndEdit())
        m_tree.SelectItem(m_clickedItem);
}

void CDBTreeView::OnTreeNewTable() {
    // The context menu's commands come to the tree; the design is the frame's.
    if (CDBFrame* frame = GetDBFrame(); frame && frame->CanDesignTable())
        frame->OnNewTable();
}

void CDBTreeView::OnNextPane() {
    if (CDBFrame* frame = GetDBFrame())
        frame->OnNextPane();
}

// TRUE refuses the edit, FALSE allows it. The frame is told of the label edit after all tests have
// passed, and OnEndLabelEdit takes that state back.
LRESULT CDBTreeView::OnBeginLabelEdit(NMTVDISPINFO& info) {
    CDBDocument* doc = GetDocument();
    const int kind = GetItemKind(info.item);
    if (!doc || doc->IsWriteProtected() || !EndEdit() ||
        (!DBIsTableKind(kind) && !DBIsQueryKind(kind)))
        return TRUE; // refused
    if (CDBFrame* frame = GetDBFrame())
        frame->SetLabelEditing(TRUE);
    return FALSE;
}

void CDBTreeView::OnEndLabelEdit(NMTVDISPINFO& info) {
    // Reset before the tests below, since an edit that brings no text must also clear the state.
    if (CDBFrame* frame = GetDBFrame())
        frame->SetLabelEditing(FALSE);
    if (!info.hasText || !info.item)
        return;
    if (RenameItem(info.item, info.text))
        m_lastRenamed = info.item;
}

// TRUE when another object has the new name. Without a document nothing can be checked, so the
// name counts as taken and the rename is refused.
BOOL CDBTreeView::IsNameTaken(const CString& oldName, const CString& newName) const {
    CDBDocument* doc = GetDocument();
    // A change of letter case or character width alone is no clash.
    int consumed = 0, position = -1, end = 0;
    // The loop below also meets the item being renamed, so a change such as orders to Orders has
    // to be let through here.
    if (CompareNames(oldName.c_str(), newName.c_str(), 0, &consumed, &position, &end) &&
        position == 0 && end)
        return FALSE;
    if (!doc)
        return TRUE;
    for (HTREEITEM folder : {m_tables, m_queries})
        for (HTREEITEM i = m_tree.GetChildItem(folder); i; i = m_tree.GetNextSiblingItem(i))
            if (!DBNamesDiffer(m_tree.GetItemText(i), newName))
                return TRUE;
    // The document is asked as well because Fill leaves some objects out of the tree.
    return doc->FindTableOrQuery(newName);
}

// Renames in the database first and in the tree after that, so a failure leaves the label
// unchanged. The name is taken by value because it is trimmed here.
BOOL CDBTreeView::RenameItem(HTREEITEM item, CString name) {
    CDBDocument* doc = GetDocument();
    if (!doc || !item)
        return FALSE;
    const CString oldName = m_tree.GetItemText(item);
    if (name.IsEmpty() || name == oldName)
        return FALSE;
    name.TrimLeft();
    name.TrimRight();
    const int kind = GetItemKind(item);
    if (!DBIsTableKind(kind) && !DBIsQueryKind(kind))
        return FALSE;
    // Tested again after trimming: blanks alone become empty, and Orders with a trailing blank
    // becomes the old name; both are refused.
    if (name.IsEmpty() || name == oldName || IsNameTaken(oldName, name))
        return FALSE;
    // Must be read before the rename, which can close the source and so change what AreRowsLoaded
    // returns.
    const BOOL wasOpen = item == m_openItem && doc->AreRowsLoaded();
    BOOL ok = FALSE;
    if (DBIsTableKind(kind)) {
        // The document checks the name with the engine's rules and reports a
        // refused one; it announces the rename and reopens an open table.
        ok = doc->RenameTable(oldName, name);
    } else {
        doc->SendChangeNotice(DBN_OBJECT_RENAMING, oldName);
        doc->SendChangeNotice(DBN_OBJECT_REMOVED, oldName);
        // An open query is closed for the rename and opened under its new name.
        if (wasOpen && !doc->CommitSource())
            return FALSE;
        try {
            CDaoQueryDef query(doc->GetDatabase());
            query.Open(oldName);
            query.SetName(name);
            query.Close();
            ok = TRUE;
        } catch (CDaoException& e) {
            DBReportDaoException(e);
        }
        if (ok)
            doc->SendChangeNotice(DBN_OBJECT_STORED, name);
        // Calls the document directly; the record view is reloaded further down, once the label
        // has its new name. After a failed rename the query is opened under its old name.
        if (wasOpen)
            doc->OpenQuery(ok ? name : oldName);
    }
    if (!ok) {
        // If the failed attempt left the source closed, it is opened again under the old name.
        if (wasOpen && !doc->AreRowsLoaded())
            OpenObject(DBIsTableKind(kind) ? 1 : 2, oldName);
        return FALSE;
    }
    m_tree.SetItemText(item, name);
    // The new name goes first and the old one second, as the undo step expects; the document takes
    // ownership of the step.
    doc->SetUndoAction(
        std::make_unique<CDBUndoTreeOp>(doc, DBUNDO_TREE_RENAME, name, oldName, kind));
    if (wasOpen) {
        m_openItem = item;
        if (IDBRecordView* view = GetRecordView())
            view->ReloadRecords();
        SetOpenItemImage(doc->GetSourceKind(), doc->AreRowsLoaded());
    }
    return TRUE;
}

// Acts on the item last renamed by a label edit, not on the selected one. FALSE when there has
// been none since the last Fill or when that item was removed.
BOOL CDBTreeView::RenameCurrentItem(const CString& name) {
    if (!EndEdit() || !m_lastRenamed)
        return FALSE;
    return RenameItem(m_lastRenamed, name);
}
