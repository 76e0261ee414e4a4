/*
 * Builds the two-pane database window and carries out its commands. OnCmdMsg filters commands
 * before the message map is searched, and the handlers then look up the document and panes afresh
 * by dynamic_cast, giving up when one they need is absent. Commands that save, import, design or
 * compact first ask the record view to end its cell edit and stop if it cannot. Update handlers
 * decide what is enabled, and commands that change data test write protection again when they run.
 * Where the record list has to be rebuilt, the current record is set as pending just before the
 * reload.
 */
#include "database/window/dbframe.h"

#include "database/document/dbdocument.h"
#include "database/document/dbsettings.h"
#include "database/document/dbundo.h"
#include "database/window/dbcompositedlg.h"
#include "database/window/dbfinddlg.h"
#include "database/window/dbimportdlg.h"
#include "database/window/dbimporttables.h"
#include "database/window/dboptions.h"
#include "database/window/dbproperty.h"
#include "database/window/dbrecordview.h"
#include "database/window/dbtabledesign.h"
#include "database/window/dbtreeview.h"
#include "platform/core/paths.h"
#include "platform/core/services.h"
#include "platform/framework/commondlg.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/textconv.h"
#include "platform/framework/view.h"

#include <QLineEdit>

IMPLEMENT_DYNCREATE(CDBFrame, CMDIChildWnd)

namespace {

// The right pane until the record view joins.
class CDBEmptyRecordView : public CView {
    DECLARE_DYNCREATE(CDBEmptyRecordView)
public:
    void OnDraw(CDC*) override {}
};
IMPLEMENT_DYNCREATE(CDBEmptyRecordView, CView)

// What the program installs when it registers the database template.
struct RecordViewClassSlot {
    using Value = CRuntimeClass*;
};
// Like the slot above, a type used only as a key: Set and Service take it as template argument,
// and Value names what is stored under it.
struct ToolbarImageHookSlot {
    using Value = void (*)(UINT);
};

} // namespace

// Affects windows opened afterwards, because OnCreateClient reads the class once, when it makes
// the right pane.
void DBSetRecordViewClass(CRuntimeClass* viewClass) {
    zv::CurrentServices().Set<RecordViewClassSlot>(viewClass);
}

CRuntimeClass* DBGetRecordViewClass() {
    CRuntimeClass* viewClass = zv::Service<RecordViewClassSlot>();
    // With nothing registered the empty view still gives the splitter a class to create, so the
    // window can open.
    return viewClass ? viewClass : RUNTIME_CLASS(CDBEmptyRecordView);
}

// OnMDIActivate tests the stored pointer before calling it, so a null hook switches the image
// change off.
void DBSetToolbarImageHook(void (*hook)(UINT)) {
    zv::CurrentServices().Set<ToolbarImageHookSlot>(hook);
}

// ID_FILE_SAVE has no entry because OnCmdMsg takes the command before this map is searched.
// Replace and sort share one update handler, which tells them apart by command id.
BEGIN_MESSAGE_MAP(CDBFrame, CMDIChildWnd)
ON_WM_SIZE()
ON_WM_SETFOCUS()
ON_COMMAND(ID_NEXT_PANE, &CDBFrame::OnNextPane)
ON_COMMAND(ID_WINDOW_NEW, &CDBFrame::OnWindowNew)
ON_COMMAND(ID_DB_IMPORT, &CDBFrame::OnDbImport)
ON_UPDATE_COMMAND_UI(ID_DB_IMPORT, &CDBFrame::OnUpdateDbImport)
ON_COMMAND(ID_DB_OPTIONS, &CDBFrame::OnDbOptions)
ON_COMMAND(ID_DB_NEW_TABLE, &CDBFrame::OnNewTable)
ON_UPDATE_COMMAND_UI(ID_DB_NEW_TABLE, &CDBFrame::OnUpdateNewTable)
ON_COMMAND(ID_DB_WRITEPROTECT, &CDBFrame::OnWriteProtect)
ON_UPDATE_COMMAND_UI(ID_DB_WRITEPROTECT, &CDBFrame::OnUpdateWriteProtect)
ON_COMMAND(ID_DB_COMPOSITE_FIELDS, &CDBFrame::OnCompositeFields)
ON_UPDATE_COMMAND_UI(ID_DB_COMPOSITE_FIELDS, &CDBFrame::OnUpdateCompositeFields)
ON_COMMAND(ID_EDIT_UNDO, &CDBFrame::OnEditUndo)
ON_COMMAND(ID_DB_FIND, &CDBFrame::OnDbFind)
ON_COMMAND(ID_DB_REPLACE, &CDBFrame::OnDbReplace)
ON_COMMAND(ID_DB_SORT, &CDBFrame::OnDbSort)
ON_UPDATE_COMMAND_UI(ID_DB_FIND, &CDBFrame::OnUpdateDbFind)
ON_UPDATE_COMMAND_UI(ID_DB_REPLACE, &CDBFrame::OnUpdateDbChange)
ON_UPDATE_COMMAND_UI(ID_DB_SORT, &CDBFrame::OnUpdateDbChange)
ON_UPDATE_COMMAND_UI(ID_EDIT_UNDO, &CDBFrame::OnUpdateEditUndo)
ON_COMMAND(ID_DB_PROPERTIES, &CDBFrame::OnDbProperties)
ON_COMMAND(ID_DB_NEW_RECORD, &CDBFrame::OnNewRecord)
ON_UPDATE_COMMAND_UI(ID_DB_NEW_RECORD, &CDBFrame::OnUpdateNewRecord)
ON_COMMAND(ID_DB_COMPACT, &CDBFrame::OnDbCompact)
ON_UPDATE_COMMAND_UI(ID_DB_COMPACT, &CDBFrame::OnUpdateDbCompact)
END_MESSAGE_MAP()

CDBFrame::CDBFrame() = default;
CDBFrame::~CDBFrame() = default;

// The left pane's class comes with the creation context, the right pane's from the registered
// slot. Any step that fails returns FALSE, and the window is not created.
BOOL CDBFrame::OnCreateClient(LPCREATESTRUCT, CCreateContext* context) {
    if (!m_splitter.CreateStatic(this, 1, 2, WS_CHILD | WS_VISIBLE))
        return FALSE;
    if (!m_splitter.CreateView(0, 0, context ? context->m_pNewViewClass : nullptr, CSize(0, 0),
                               context))
        return FALSE;
    if (!m_splitter.CreateView(0, 1, DBGetRecordViewClass(), CSize(200, 50), context))
        return FALSE;
    // Must follow both CreateView calls, since GetRecordPane looks the view up in the splitter.
    // m_pPaneView stays null here; until ActivatePane sets it, OnSetFocus falls back to the active
    // view.
    SetActiveView(GetRecordPane());
    return TRUE;
}

CView* CDBFrame::GetTreePane() const {
    return dynamic_cast<CView*>(m_splitter.GetPane(0, 0));
}

CView* CDBFrame::GetRecordPane() const {
    return dynamic_cast<CView*>(m_splitter.GetPane(0, 1));
}

// Both filters ignore the code, so a refused command gets neither its handler nor its update
// handler from this frame.
BOOL CDBFrame::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) {
    // 1 is SIZE_MINIMIZED, as recorded by OnSize. The initial -1 matches no size type, so commands
    // pass before the first size message.
    if (m_nLastSizeType == 1 && !DBIsCommandAllowedMinimized(id))
        return FALSE;
    if (m_bLabelEdit && !DBIsCommandAllowedRenaming(id))
        return FALSE;
    // Save ends the cell edit first, which the document cannot reach.
    if (id == ID_FILE_SAVE && code == CN_COMMAND) {
        // A non-null info only asks who would handle the command. The frame names itself and
        // returns, because saving here would turn a mere query into an action.
        if (info) {
            info->pTarget = this;
            return TRUE;
        }
        OnDbSave();
        return TRUE;
    }
    // The update query for Save also arrives here, since the branch above takes CN_COMMAND alone.
    return CMDIChildWnd::OnCmdMsg(id, code, extra, info);
}

void CDBFrame::OnMDIActivate(BOOL, CWnd*, CWnd*) {
    // On activation and deactivation alike: a label window that activates
    // afterwards puts its own image back.
    if (auto hook = zv::Service<ToolbarImageHookSlot>())
        hook(IDR_DBTYPE);
}

void CDBFrame::OnUpdateFrameTitle(BOOL addToTitle) {
    // The base class writes the plain title first. Calling this again after protection is lifted
    // therefore removes the mark, as the marked title below is then skipped.
    CMDIChildWnd::OnUpdateFrameTitle(addToTitle);
    auto* doc = dynamic_cast<CDBDocument*>(GetActiveDocument());
    if (!addToTitle || !doc || !doc->IsWriteProtected() || !GetWidget())
        return;
    // The mark says why cells take no typing, next to the command that lifts it.
    CString marked;
    AfxFormatString1(marked, IDS_DB_WRITE_PROTECTED, doc->GetTitle());
    GetWidget()->setWindowTitle(zvfw::ToQString(marked));
}

// The view is remembered even when this frame is not the active child; OnSetFocus then hands it
// the focus once the frame gets it. A null view keeps the pane remembered earlier.
void CDBFrame::ActivatePane(CView* view) {
    if (view)
        m_pPaneView = view;
    if (!m_pPaneView || !IsActiveChild())
        return;
    // The active view need not hold the focus, for instance after a dialog, so it is focused
    // directly instead of being activated again.
    if (GetActiveView() == m_pPaneView)
        m_pPaneView->SetFocus();
    else
        SetActiveView(m_pPaneView);
}

BOOL CDBFrame::IsActiveChild() const {
    CMDIFrameWnd* main = GetMDIFrame();
    return main && main->MDIGetActive() == this;
}

void CDBFrame::OnSize(UINT type, int, int) {
    m_nLastSizeType = int(type);
}

void CDBFrame::OnSetFocus(CWnd*) {
    if (m_pPaneView)
        SetActiveView(m_pPaneView);
    else if (CView* v = GetActiveView())
        v->SetFocus();
}

void CDBFrame::OnNextPane() {
    CView* record = GetRecordPane();
    if (!record || !record->IsWindowEnabled())
        return;
    // From the record pane the switch goes to the tree; from anywhere else, including no active
    // view, it goes to the record pane.
    CView* next = GetActiveView() == record ? GetTreePane() : record;
    if (next)
        SetActiveView(next);
}

void CDBFrame::OnUpdateDbImport(CCmdUI* cmdUI) {
    auto* doc = dynamic_cast<CDBDocument*>(GetActiveDocument());
    auto* tree = dynamic_cast<CDBTreeView*>(GetTreePane());
    // The pending test applies only when the left pane really is a CDBTreeView; another kind of
    // pane does not block the import.
    cmdUI->Enable(doc && doc->GetDatabase() && doc->GetDatabase()->IsOpen() &&
                  !doc->IsWriteProtected() && !(tree && tree->IsOpenPending()));
}

void CDBFrame::OnDbImport() {
    auto* doc = dynamic_cast<CDBDocument*>(GetActiveDocument());
    if (!doc || doc->IsWriteProtected())
        return;
    if (auto* view = dynamic_cast<IDBRecordView*>(GetRecordPane()))
        if (!view->EndEdit(TRUE, TRUE, TRUE, nullptr))
            return;
    CString filter;
    // Keeps the dialog usable when the string resource cannot be loaded. Descriptions and patterns
    // alternate between bars, and the double bar ends the list.
    if (!filter.LoadString(IDS_DB_IMPORT_FILTER))
        filter = "Text Files (*.csv;*.txt)|*.csv;*.txt|All Files (*.*)|*.*||";
    CFileDialog dialog(TRUE, "csv", nullptr, OFN_HIDEREADONLY, filter, this);
    if (dialog.DoModal() != IDOK)
        return;
    const CString path = dialog.GetPathName();
    const CString name = PathNamePart(path);
    // Only the part after the last dot counts: for "stock.2.mdb" dot is 7, Mid(8) gives "mdb" and
    // MakeUpper turns it into "MDB". A name without a dot ends the command, while one ending in a
    // dot has an empty extension and goes to the text import.
    const int dot = name.ReverseFind('.');
    if (dot < 0)
        return;
    CString ext = name.Mid(dot + 1);
    ext.MakeUpper();
    if (ext == "MDB" || ext == "ZVDB") {
        // Tables of another database come through the import-tables dialog.
        CDBImportTablesDlg tables(this);
        tables.SetPath(path);
        tables.SetDocument(doc);
        tables.DoModal();
        return;
    }
    CDBImportDlg import(this);
    import.SetPath(path);
    import.SetDocument(doc);
    import.DoModal();
}

void CDBFrame::OnDbProperties() {
    DBRunPropertySheet(dynamic_cast<CDBDocument*>(GetActiveDocument()), nullptr);
}

void CDBFrame::OnDbOptions() {
    DBRunOptionSheet(this);
}

void CDBFrame::OnCompositeFields() {
    auto* doc = dynamic_cast<CDBDocument*>(GetActiveDocument());
    if (doc && !doc->IsWriteProtected())
        DBEditCompositeFields(doc, this);
}

void CDBFrame::OnUpdateCompositeFields(CCmdUI* cmdUI) {
    auto* doc = dynamic_cast<CDBDocument*>(GetActiveDocument());
    // Without composite fields in the document there is nothing to edit, so the command stays
    // disabled.
    cmdUI->Enable(doc && !doc->IsWriteProtected() && doc->GetCompositeFields());
}

void CDBFrame::OnWriteProtect() {
    auto* doc = dynamic_cast<CDBDocument*>(GetActiveDocument());
    // The toggle happens inside the condition, so the order of the operands matters: a read-only
    // document is never toggled, and the list reloads only after SetWriteProtect has succeeded and
    // while rows are loaded.
    if (doc && !doc->IsReadOnly() && doc->SetWriteProtect(!doc->IsWriteProtected()) &&
        doc->AreRowsLoaded())
        // The append row comes and goes with the protection; the record stays.
        if (auto* view = dynamic_cast<IDBRecordView*>(GetRecordPane())) {
            // Has to come before ReloadRecords, so that the reload can return to this record.
            doc->SetPendingRecord(doc->GetCurrentRecord());
            view->ReloadRecords();
        }
    // Outside the condition because the toggle can succeed with no rows loaded, and the title mark
    // has to follow it then too.
    OnUpdateFrameTitle(TRUE);
}

// Called from OnCmdMsg. When EndEdit fails, nothing is saved, rather than saving without the typed
// cell.
void CDBFrame::OnDbSave() {
    auto* doc = dynamic_cast<CDBDocument*>(GetActiveDocument());
    if (!doc)
        return;
    if (auto* view = dynamic_cast<IDBRecordView*>(GetRecordPane()))
        if (!view->EndEdit(TRUE, TRUE, TRUE, nullptr))
            return;
    doc->OnDbFileSave();
}

void CDBFrame::OnUpdateNewRecord(CCmdUI* cmdUI) {
    auto* doc = dynamic_cast<CDBDocument*>(GetActiveDocument());
    auto* tree = dynamic_cast<CDBTreeView*>(GetTreePane());
    auto* view = dynamic_cast<IDBRecordView*>(GetRecordPane());
    cmdUI->Enable(doc && doc->AreRowsLoaded() && view && !view->IsReadOnly() &&
                  !(tree && tree->IsOpenPending()));
}

void CDBFrame::OnNewRecord() {
    auto* doc = dynamic_cast<CDBDocument*>(GetActiveDocument());
    auto* view = dynamic_cast<IDBRecordView*>(GetRecordPane());
    if (!doc || !view || !doc->AreRowsLoaded() || view->IsReadOnly())
        return;
    if (!view->EndEdit(TRUE, TRUE, TRUE, nullptr))
        return;
    // Runs before the grid is examined, so the append row and the entry count read below are those
    // the command left behind.
    doc->OnRecordCommand(ID_DB_NEWROW);
    IDBRecordGrid* grid = view->GetGrid();
    if (!grid || !grid->HasAppendRow() || grid->GetEntryCount() < 1)
        return;
    // The append row is the last entry: with 5 entries, it is row 4. The check above for at least
    // one entry keeps the index from becoming -1.
    const long row = grid->GetEntryCount() - 1;
    // Scrolled into view first, because scrolling after GetCellRect would leave the stored
    // rectangle out of date.
    grid->EnsureRowVisible(row);
    auto* request = new EditRequest;
    request->row = row;
    request->column = 0;
    grid->GetCellRect(row, 0, request->cell);
    // No mouse click took place, so the cell's top left corner serves as the click position for
    // DBEDIT_CLICK.
    request->hit = request->cell.TopLeft();
    // Comes before EditCell, since activating the pane afterwards could take the focus away from
    // the opened editor.
    ActivatePane(GetRecordPane());
    view->EditCell(request, DBEDIT_CLICK);
}

void CDBFrame::OnUpdateDbCompact(CCmdUI* cmdUI) {
    auto* doc = dynamic_cast<CDBDocument*>(GetActiveDocument());
    auto* tree = dynamic_cast<CDBTreeView*>(GetTreePane());
    cmdUI->Enable(doc && doc->GetDatabase() && !doc->IsWriteProtected() &&
                  !(tree && tree->IsOpenPending()));
}

void CDBFrame::OnDbCompact() {
    auto* doc = dynamic_cast<CDBDocument*>(GetActiveDocument());
    if (!doc || doc->IsWriteProtected())
        return;
    auto* view = dynamic_cast<IDBRecordView*>(GetRecordPane());
    // The edit ends before the question is asked, so a cell that cannot be stored stops the
    // command without troubling the user further. Answering No later does not reopen the editor.
    if (view && !view->EndEdit(TRUE, TRUE, TRUE, nullptr))
        return;
    CString ask;
    AfxFormatString1(ask, IDP_DB_COMPACT_ASK, doc->GetTitle());
    if (AfxMessageBox(ask, MB_YESNO) != IDYES)
        return;
    // Read before compaction, which can change the answer. The list reloads only if rows were
    // loaded both before and after.
    const BOOL hadRows = doc->AreRowsLoaded();
    {
        // The inner block limits the wait cursor to the compaction; its destructor restores the
        // cursor before the list reloads.
        CWaitCursor wait;
        doc->CompactDatabase();
    }
    if (view && hadRows && doc->AreRowsLoaded()) {
        doc->SetPendingRecord(doc->GetCurrentRecord());
        view->ReloadRecords();
    }
}

void CDBFrame::OnUpdateWriteProtect(CCmdUI* cmdUI) {
    auto* doc = dynamic_cast<CDBDocument*>(GetActiveDocument());
    cmdUI->Enable(doc && !doc->IsReadOnly());
    // Independent of the enabling above: a read-only document has the item disabled but still
    // checked if it counts as write-protected.
    cmdUI->SetCheck(doc && doc->IsWriteProtected() ? 1 : 0);
}

void CDBFrame::OnUpdateNewTable(CCmdUI* cmdUI) {
    cmdUI->Enable(CanDesignTable());
}

BOOL CDBFrame::CanDesignTable() {
    auto* doc = dynamic_cast<CDBDocument*>(GetActiveDocument());
    auto* tree = dynamic_cast<CDBTreeView*>(GetTreePane());
    BOOL enable = FALSE;
    if (doc && tree && !tree->IsOpenPending() && !doc->IsWriteProtected()) {
        // An empty tree offers its first table, and only with the tables folder selected.
        // Otherwise the open table is meant, which takes loaded rows and source kind 1. OnNewTable
        // branches on the same HasObjects test, so the two have to change together.
        if (!tree->HasObjects())
            enable = tree->IsTablesFolderSelected();
        else
            enable = doc->AreRowsLoaded() && doc->GetSourceKind() == 1;
    }
    return enable;
}

void CDBFrame::OnNewTable() {
    auto* doc = dynamic_cast<CDBDocument*>(GetActiveDocument());
    auto* tree = dynamic_cast<CDBTreeView*>(GetTreePane());
    if (!doc || !tree || doc->IsWriteProtected())
        return;
    // The design functions start only after the cell edit has ended; a failed EndEdit leaves the
    // table as it is.
    if (auto* view = dynamic_cast<IDBRecordView*>(GetRecordPane()))
        if (!view->EndEdit(TRUE, TRUE, TRUE, nullptr))
            return;
    if (!tree->HasObjects())
        DBDesignNewTable(doc, this);
    else
        DBDesignOpenTable(doc, this);
}

void CDBFrame::OnUpdateEditUndo(CCmdUI* cmdUI) {
    auto* doc = dynamic_cast<CDBDocument*>(GetActiveDocument());
    auto* tree = dynamic_cast<CDBTreeView*>(GetTreePane());
    // A label edit enables undo whatever the document's state, because only the text in the edit
    // control is taken back.
    if (tree && tree->GetTreeCtrl().GetEditControl()) {
        cmdUI->Enable(TRUE);
        return;
    }
    cmdUI->Enable(doc && doc->CanEditUndo() && !doc->IsWriteProtected() &&
                  !(tree && tree->IsOpenPending()));
}

void CDBFrame::OnEditUndo() {
    auto* doc = dynamic_cast<CDBDocument*>(GetActiveDocument());
    auto* tree = dynamic_cast<CDBTreeView*>(GetTreePane());
    if (tree) {
        if (CEdit* edit = tree->GetTreeCtrl().GetEditControl()) {
            if (auto* line = qobject_cast<QLineEdit*>(edit->GetWidget()))
                line->undo();
            // Outside the cast test on purpose of order: while a label is being edited, undo never
            // falls through to the document, even if the widget is not a QLineEdit.
            return;
        }
    }
    if (!doc || !doc->CanEditUndo() || doc->IsWriteProtected())
        return;
    // The cell editor's typing is taken back before any pending row is stored.
    doc->OnEditUndo();
}

void CDBFrame::OnUpdateDbFind(CCmdUI* cmdUI) {
    auto* doc = dynamic_cast<CDBDocument*>(GetActiveDocument());
    cmdUI->Enable(doc && doc->AreRowsLoaded());
}

void CDBFrame::OnUpdateDbChange(CCmdUI* cmdUI) {
    auto* doc = dynamic_cast<CDBDocument*>(GetActiveDocument());
    // The source kind matters for sort alone. With rows loaded, no protection and a kind other
    // than 1, replace is enabled and sort is not.
    cmdUI->Enable(doc && doc->AreRowsLoaded() && !doc->IsWriteProtected() &&
                  (cmdUI->m_nID != ID_DB_SORT || doc->GetSourceKind() == 1));
}

namespace {

// A search reads the table as it is stored: fields taken out of the record
// list are dropped first (a cut that no paste took is asked about). FALSE
// when they stay, and the search does not start.
BOOL DropRemovedFieldsBeforeSearch(CDBDocument* doc, CWnd* recordPane) {
    // With nothing to drop, the search may start without a reload; a null document takes this path
    // too.
    if (!doc || doc->GetRemovedFields().empty())
        return TRUE;
    if (!doc->DropRemovedFieldsKeepingSource())
        return FALSE;
    // Dropping fields changes the columns, so the list is rebuilt before the search dialog works
    // over it, again with the current record kept as pending.
    if (auto* view = dynamic_cast<IDBRecordView*>(recordPane)) {
        doc->SetPendingRecord(doc->GetCurrentRecord());
        view->ReloadRecords();
    }
    return TRUE;
}

} // namespace

void CDBFrame::OnDbFind() {
    auto* doc = dynamic_cast<CDBDocument*>(GetActiveDocument());
    if (DropRemovedFieldsBeforeSearch(doc, GetRecordPane()))
        DBRunFind(doc, this);
}

void CDBFrame::OnDbReplace() {
    auto* doc = dynamic_cast<CDBDocument*>(GetActiveDocument());
    if (DropRemovedFieldsBeforeSearch(doc, GetRecordPane()))
        DBRunReplace(doc, this);
}

// Unlike find and replace, this does not drop removed fields before the dialog runs.
void CDBFrame::OnDbSort() {
    auto* doc = dynamic_cast<CDBDocument*>(GetActiveDocument());
    if (doc && !doc->IsWriteProtected())
        DBRunSort(doc, this);
}
