/*
 * Shows a document's records as a grid beside a strip of row headers, and turns mouse, keyboard
 * and menu input into moves, marks, cell edits and clipboard work. Rows are counted from 0 over
 * all entries; where the table takes records, the last entry is the append row, which holds no
 * record. The current row is therefore kept in two places: m_bOnAppendRow for the append row, the
 * document's record index for the rest. Before a handler moves to another record it calls EndEdit
 * and stops if that fails; MoveTo then updates grid, strip, open form and linked labels. Grid and
 * strip are separate windows and are repainted separately.
 */
#include "database/window/dbrecordview.h"

#include "database/document/dbclipblock.h"
#include "database/document/dbconnect.h"
#include "database/document/dbdocument.h"
#include "database/document/dbfindreplace.h"
#include "database/window/dbcolumnclip.h"
#include "database/window/dbfindshow.h"
#include "database/window/dbframe.h"
#include "database/window/dbmergedrag.h"
#include "database/window/dbrecordform.h"
#include "database/window/dbrecordgrid.h"
#include "platform/core/editor_services.h"
#include "platform/dao/daorecordset.h"
#include "platform/framework/afxres.h"
#include "platform/framework/menu.h"
#include "platform/framework/msgbox.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdiobj.h"
#include "platform/gdi/pen.h"
#include "platform/gdi/syscolors.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>

#include <algorithm>

IMPLEMENT_DYNCREATE(CDBRecordView, CView)

namespace {
constexpr UINT kVkF2 = 0x71;
constexpr UINT kVkF3 = 0x72;
constexpr UINT kVkF5 = 0x74;

// A static inside the function exists from the first call on, so another source file may set the
// factory during its own static initialization. It is null until then, and a view created with a
// null factory has no cell editing.
DBRecordEditFactory& EditFactory() {
    static DBRecordEditFactory factory = nullptr;
    return factory;
}
} // namespace

// Create reads the factory once, so it has to be set before a view is created; views that already
// exist keep what they have.
void DBSetRecordEditFactory(DBRecordEditFactory factory) {
    EditFactory() = factory;
}
DBRecordEditFactory DBGetRecordEditFactory() {
    return EditFactory();
}

// WM_DBV_EDITCELL carries a pointer its handler deletes, so each request may be delivered just
// once. WM_DBV_KEYSELECT is sent by the scroll timer, while OnKeyDown calls the same handler
// directly; WM_DBV_RELAYOUT is posted by OnSize.
BEGIN_MESSAGE_MAP(CDBRecordView, CView)
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONUP()
ON_WM_KEYDOWN()
ON_WM_TIMER()
ON_MESSAGE(WM_DBV_KEYSELECT, &CDBRecordView::OnKeySelect)
ON_MESSAGE(WM_DBV_EDITCELL, &CDBRecordView::OnEditCellMessage)
ON_MESSAGE(WM_DBGRID_VSCROLL, &CDBRecordView::OnGridVScroll)
ON_MESSAGE(WM_DBV_CONTEXTMENU, &CDBRecordView::OnContextMenuMessage)
ON_MESSAGE(WM_DBV_GOTOTOP, &CDBRecordView::OnGotoTop)
ON_MESSAGE(WM_DBV_ENDEDIT, &CDBRecordView::OnEndEditMessage)
ON_MESSAGE(WM_DBV_RELAYOUT, &CDBRecordView::OnRelayout)
ON_MESSAGE(WM_DBV_BEGINDRAG, &CDBRecordView::OnBeginMergeDrag)
ON_COMMAND(ID_DB_RECORD_FORM, &CDBRecordView::OnRecordForm)
ON_UPDATE_COMMAND_UI(ID_DB_RECORD_FORM, &CDBRecordView::OnUpdateRecordForm)
ON_COMMAND(ID_EDIT_SELECT_ALL, &CDBRecordView::OnSelectAll)
ON_UPDATE_COMMAND_UI(ID_EDIT_SELECT_ALL, &CDBRecordView::OnUpdateSelectAll)
ON_COMMAND(ID_DB_CANCEL_EDIT, &CDBRecordView::OnCancelEdit)
ON_COMMAND(ID_EDIT_COPY, &CDBRecordView::OnEditCopy)
ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, &CDBRecordView::OnUpdateEditCopy)
ON_COMMAND(ID_EDIT_CUT, &CDBRecordView::OnEditCut)
ON_UPDATE_COMMAND_UI(ID_EDIT_CUT, &CDBRecordView::OnUpdateEditCut)
ON_COMMAND(ID_EDIT_PASTE, &CDBRecordView::OnEditPaste)
ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, &CDBRecordView::OnUpdateEditPaste)
ON_COMMAND(ID_EDIT_CLEAR, &CDBRecordView::OnEditClear)
ON_UPDATE_COMMAND_UI(ID_EDIT_CLEAR, &CDBRecordView::OnUpdateEditClear)
ON_COMMAND(ID_EDIT_UNDO, &CDBRecordView::OnEditUndo)
ON_UPDATE_COMMAND_UI(ID_EDIT_UNDO, &CDBRecordView::OnUpdateEditUndo)
END_MESSAGE_MAP()

CDBRecordView::CDBRecordView() {
    m_crBackground = GetSysColor(COLOR_WINDOW);
}

CDBRecordView::~CDBRecordView() = default;

void CDBRecordView::Register() {
    DBSetRecordViewClass(RUNTIME_CLASS(CDBRecordView));
}

// Null when no document is attached or when it is of another class, which is why the callers test
// the result.
CDBDocument* CDBRecordView::GetDocument() const {
    return dynamic_cast<CDBDocument*>(m_pDocument);
}

// Builds the window in order: the view itself, the grid as its child to the right of the row
// header strip, then the edit object. If the grid cannot be created the pointer is reset to null,
// since the other methods take a non-null m_pGrid as a usable grid.
BOOL CDBRecordView::Create(CWnd* parent, UINT id, CCreateContext* context) {
    if (!CView::Create(parent, id, context))
        return FALSE;
    CRect client;
    GetClientRect(&client);
    m_pGrid = new CDBListCtrl(this);
    // The right edge is never less than the left one, so a view narrower than the strip gives the
    // grid an empty rectangle and not an inverted one.
    CRect gridRect(kDBRowHeaderWidth, 0, std::max(LONG(client.right), LONG(kDBRowHeaderWidth)),
                   client.bottom);
    if (!m_pGrid->CreateGrid(this, gridRect, kDBGridControlId)) {
        delete m_pGrid;
        m_pGrid = nullptr;
        return FALSE;
    }
    m_pGrid->SetStyle(DBGRID_ALL);
    // The edit object is optional. Without a document or a factory m_pEdit stays null, and EndEdit
    // then reports success so that moves and commands still work.
    if (CDBDocument* doc = GetDocument())
        if (DBRecordEditFactory factory = DBGetRecordEditFactory())
            m_pEdit = factory(*doc, *this);
    return TRUE;
}

BOOL CDBRecordView::DestroyWindow() {
    // A window whose pending edits cannot be stored stays.
    if (!EndEdit(TRUE, TRUE, TRUE, nullptr))
        return FALSE;
    // The edit object goes before the grid and the window, because it was built on this view and
    // may still use both while it closes its cell editor.
    m_pEdit.reset();
    if (m_pGrid) {
        m_pGrid->DestroyWindow();
        m_pGrid = nullptr;
    }
    return CView::DestroyWindow();
}

// OnKeyDown is not given the modifier keys, so their state is noted here, before the base class
// handles the key press. OnKeyDown reads m_bShift to choose between moving and extending the
// marks.
bool CDBRecordView::PreQtEvent(QWidget* widget, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        m_bShift = (ke->modifiers() & Qt::ShiftModifier) != 0;
        m_bControl = (ke->modifiers() & Qt::ControlModifier) != 0;
    }
    return CView::PreQtEvent(widget, event);
}

// ---- IDBRecordView ----

BOOL CDBRecordView::EndEdit(BOOL store, BOOL writeRow, BOOL report, CString* error) {
    // The caller's error text is emptied first, so after a success it holds no message from an
    // earlier call.
    if (error)
        error->Empty();
    if (!m_pEdit)
        return TRUE;
    return m_pEdit->EndEdit(store, writeRow, report, error);
}

// Refills the grid and then returns to the record the document remembered, if there was one. A
// remembered number past the end goes to the append row: with 10 records, 7 leads to record 7 and
// 10 leads to the append row.
BOOL CDBRecordView::ReloadRecords() {
    if (!RefillRecords())
        return FALSE;
    CDBDocument* doc = GetDocument();
    long remembered = doc->GetPendingRecord();
    if (remembered >= 0) {
        MoveTo(remembered < doc->GetRecordCount() ? DBNAV_GOTO : DBNAV_NEWROW, remembered);
        // Reset even if the move was refused, so that a later reload does not jump to an outdated
        // record.
        doc->SetPendingRecord(-1);
    }
    return TRUE;
}

// Empties the view before it looks whether rows are loaded. On FALSE the grid is thus left empty
// and does not keep showing the previous source.
BOOL CDBRecordView::RefillRecords() {
    CDBDocument* doc = GetDocument();
    if (!doc || !m_pGrid)
        return FALSE;
    ClearList(TRUE);
    if (!doc->AreRowsLoaded())
        return FALSE;
    m_bOnAppendRow = FALSE;
    m_extensionRow = -1;
    // Only a table that can take records has the append row.
    m_pGrid->Load(doc, !IsReadOnly());
    // With no records the append row is the only entry, so it has to be the current one; the
    // record index has no record to name.
    if (doc->GetRecordCount() == 0 && m_pGrid->HasAppendRow())
        m_bOnAppendRow = TRUE;
    Invalidate(FALSE);
    return TRUE;
}

// Drops the open cell editor without storing its text, empties the grid and forgets the row state.
// With noUpdate the caller repaints, as RefillRecords does after it has loaded the new rows.
void CDBRecordView::ClearList(BOOL noUpdate) {
    DestroyCellEditor();
    if (m_pGrid)
        m_pGrid->Clear();
    m_bOnAppendRow = FALSE;
    m_extensionRow = -1;
    if (!noUpdate)
        Invalidate(FALSE);
}

// Unlike ClearList, this leaves the cell editor, m_bOnAppendRow and m_extensionRow as they are.
void CDBRecordView::ClearGridArea() {
    if (m_pGrid)
        m_pGrid->Clear();
    Invalidate(FALSE);
}

void CDBRecordView::DestroyCellEditor() {
    if (m_pEdit)
        m_pEdit->DestroyCellEditor();
    // The grid keeps its own note of the edited column; -1 tells it that no cell is being edited.
    if (m_pGrid)
        m_pGrid->SetEditColumn(-1);
}

void CDBRecordView::SelectEditText() {
    // The pane is activated first, so that the selected text belongs to the active pane.
    if (CDBFrame* frame = dynamic_cast<CDBFrame*>(GetParentFrame()))
        frame->ActivatePane(this);
    if (m_pEdit)
        m_pEdit->SelectEditText();
}

namespace {
BOOL IsEditableField(CDaoRecordset* rs, int field) {
    if (!rs)
        return FALSE;
    CDaoFieldInfo info;
    rs->GetFieldInfo(field, info, AFX_DAO_ALL_INFO);
    // Yes/No fields count as editable before their attributes are looked at. Of the other types,
    // counter fields, long binary fields and GUIDs are left out.
    if (info.m_nType == dbBoolean)
        return TRUE;
    return !(info.m_lAttributes & dbAutoIncrField) && info.m_nType != dbLongBinary &&
           info.m_nType != dbGUID;
}
} // namespace

// Collects the fields an action applies to: the selected columns, or every column when none is
// selected. editableOnly then drops the fields that cannot be edited. With columns 0 (a counter)
// and 1 (text) selected, it gives {1}; with only column 0 selected, nothing is left, the user gets
// a message and the result is FALSE. Without a selection the result is TRUE even if the list is
// empty, so a caller that needs a field must check that itself.
BOOL CDBRecordView::GetSelectedFields(BOOL editableOnly, std::vector<int>& fields) {
    m_selectedFields.clear();
    CDBDocument* doc = GetDocument();
    if (!doc || !m_pGrid)
        return FALSE;
    CDaoRecordset* rs = doc->GetRecordset();
    int count = m_pGrid->GetColumnCount();
    BOOL anySelected = m_pGrid->GetSelectedColumnCount() > 0;
    for (int f = 0; f < count; ++f) {
        if (anySelected && !m_pGrid->IsColumnSelected(f))
            continue;
        if (editableOnly && !IsEditableField(rs, f))
            continue;
        m_selectedFields.push_back(f);
    }
    fields = m_selectedFields;
    if (!anySelected)
        return TRUE;
    if (m_selectedFields.empty()) {
        AfxMessageBox(IDP_DB_NO_SELECTED_FIELDS, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    return TRUE;
}

// Answers the same question as GetSelectedFields(TRUE) but without a message and without changing
// m_selectedFields. It also detects the case that method lets pass: nothing selected and no
// editable field in the table.
BOOL CDBRecordView::HasEditableFields() const {
    CDBDocument* doc = GetDocument();
    if (!doc || !m_pGrid)
        return FALSE;
    CDaoRecordset* rs = doc->GetRecordset();
    BOOL anySelected = m_pGrid->GetSelectedColumnCount() > 0;
    for (int f = 0; f < m_pGrid->GetColumnCount(); ++f)
        if ((!anySelected || m_pGrid->IsColumnSelected(f)) && IsEditableField(rs, f))
            return TRUE;
    return FALSE;
}

// The view counts as read-only unless the document may be written, its source kind is 1 and it has
// a table definition that can be updated. This also decides whether the grid gets an append row,
// so a read-only source shows records only.
BOOL CDBRecordView::IsReadOnly() const {
    CDBDocument* doc = GetDocument();
    return !doc || doc->IsWriteProtected() || doc->GetSourceKind() != 1 || !doc->GetTableDef() ||
           !doc->CanUpdateTableDef();
}

void CDBRecordView::ResetColumnPositions() {
    if (m_pGrid)
        m_pGrid->SetHorizontalOffset(0);
}

void CDBRecordView::SetSelectionAnchor(int column) {
    // The anchor arrives as a grid column (field + 1).
    if (m_pGrid)
        m_pGrid->SetSelectionAnchor(column - 1);
}

BOOL CDBRecordView::GetCellEditorRect(CRect& rect) const {
    return m_pEdit ? m_pEdit->GetCellEditorRect(rect) : FALSE;
}

IDBRecordGrid* CDBRecordView::GetGrid() {
    return m_pGrid;
}

// Repaints the strip beside the given rows, or the whole strip when first is negative or there is
// no grid. With row 10 at the top, first = last = 12 gives y0 = 20 + 2 * 18 = 56; y1 is also 56,
// so the max stretches the strip to 74, one row high. Rows above the top are treated as the top
// row.
void CDBRecordView::RedrawRowHeaders(long first, long last) {
    if (!m_pGrid || first < 0) {
        CRect strip(0, 0, kDBRowHeaderWidth, m_clientSize.cy);
        InvalidateRect(&strip, FALSE);
        return;
    }
    long top = m_pGrid->GetTopRow();
    int y0 = kDBGridHeaderHeight + int(std::max(0L, first - top)) * kDBGridRowHeight;
    int y1 = kDBGridHeaderHeight + int(std::max(0L, last - top)) * kDBGridRowHeight;
    CRect strip(0, y0, kDBRowHeaderWidth, std::max(y1, y0 + kDBGridRowHeight));
    InvalidateRect(&strip, FALSE);
}

// ---- records ----

long CDBRecordView::GetEntryCount() const {
    return m_pGrid ? m_pGrid->GetEntryCount() : 0;
}

// With 10 records and an append row there are 11 entries, and row 10 is the append row. In an
// empty table that takes records it is row 0. Without an append row the answer is FALSE for every
// row.
BOOL CDBRecordView::IsAppendRow(long row) const {
    return m_pGrid && m_pGrid->HasAppendRow() && row == m_pGrid->GetEntryCount() - 1;
}

// Gives -1 while nothing is loaded. The append row's number is worked out from the entry count at
// each call, so it follows the count as records come and go, but it is right only after the grid
// has been given the new count.
long CDBRecordView::GetCurrentRow() const {
    CDBDocument* doc = GetDocument();
    if (!doc || !m_pGrid || !m_pGrid->IsLoaded())
        return -1;
    if (m_bOnAppendRow)
        return m_pGrid->GetEntryCount() - 1;
    return doc->GetRecordIndex().GetCurrentRow();
}

DWORD CDBRecordView::GetRowFlags(long row) const {
    // The edit object answers when there is one. The fallback below works from the record index
    // alone and never sets DBROW_CHANGED.
    if (m_pEdit)
        return m_pEdit->GetRowFlags(row);
    CDBDocument* doc = GetDocument();
    if (!doc)
        return 0;
    DWORD flags = 0;
    if (IsAppendRow(row))
        flags |= DBROW_APPEND;
    else if (doc->GetRecordIndex().IsMarked(row))
        flags |= DBROW_MARKED;
    if (row == GetCurrentRow())
        flags |= DBROW_CURRENT;
    return flags;
}

// Moves the current row and brings everything that shows it up to date. The code selects a target,
// and a target outside 0 to last is refused, not clamped, so callers can tell that nothing moved.
// With 100 records and an append row, last is 100: DBNAV_LAST goes to 99, DBNAV_NEWROW to 100, and
// DBNAV_NEXT from 100 returns FALSE. Pending edits are not stored here; callers run EndEdit first.
BOOL CDBRecordView::MoveTo(UINT code, long row) {
    CDBDocument* doc = GetDocument();
    if (!doc || !m_pGrid || !m_pGrid->IsLoaded())
        return FALSE;
    // The edit object can veto the move; this is asked before any state changes.
    if (m_pEdit && !m_pEdit->CanMove())
        return FALSE;
    long current = GetCurrentRow();
    long records = doc->GetRecordCount();
    long last = m_pGrid->GetEntryCount() - 1;
    long page = m_pGrid->GetRowsPerPage();
    long target;
    // The two placement flags may be combined with a move code and are masked off to find the move
    // itself.
    switch (code & ~(DBNAV_TOTOP | DBNAV_TOBOTTOM)) {
    case DBNAV_NEXT:
        target = current + 1;
        break;
    case DBNAV_PREV:
        target = current - 1;
        break;
    case DBNAV_FIRST:
        target = 0;
        break;
    case DBNAV_LAST:
        // In an empty table this is -1, which the range check below refuses.
        target = records - 1;
        break;
    case DBNAV_NEWROW:
        // Without an append row the target is -1, so the request fails in the range check.
        target = m_pGrid->HasAppendRow() ? last : -1;
        break;
    case DBNAV_PAGEUP:
        target = std::max(0L, current - page);
        break;
    case DBNAV_PAGEDOWN:
        // Limited to the last entry, so paging can end on the append row: from row 90 with 20 rows
        // a page, min(100, 110) gives 100.
        target = std::min(last, current + page);
        break;
    default:
        target = row;
        break;
    }
    if (code == DBNAV_TRACK)
        target = row;
    if (target < 0 || target > last)
        return FALSE;
    if (IsAppendRow(target)) {
        // The document is not told about the append row; its record index stays on the last record
        // visited.
        m_bOnAppendRow = TRUE;
    } else {
        // If the document cannot go to the record, the view returns with its old row and
        // m_bOnAppendRow unchanged.
        if (doc->Navigate(DBNAV_GOTO, target) < 0)
            return FALSE;
        m_bOnAppendRow = FALSE;
    }
    // The row that was left and the row that was reached both look different now. The strip is a
    // separate area, so it is redrawn as well.
    m_pGrid->InvalidateRow(current);
    m_pGrid->InvalidateRow(target);
    m_pGrid->EnsureRowVisible(target);
    RedrawRowHeaders(-1, -1);
    if (m_pForm)
        m_pForm->ReloadRecord();
    // Labels linked to the source follow the current record (the append
    // row is no record: they keep the last one).
    if (!m_bOnAppendRow)
        doc->SendChangeNotice(DBN_RECORDS_CHANGED, doc->GetSourceName(), TRUE, WM_DB_DATACHANGED2);
    // Called last, when grid, strip, form and labels already stand on the new row.
    if (m_pEdit)
        m_pEdit->AfterMove();
    return TRUE;
}

// Stores the texts as a new record. It takes the place of the append row, and the append row moves
// down by one: from 10 records to 11, the entry count goes from 11 to 12.
BOOL CDBRecordView::AppendRecord(const std::vector<CString>& texts) {
    CDBDocument* doc = GetDocument();
    if (!doc || !m_pGrid || !m_pGrid->HasAppendRow() || !doc->AppendRecord(texts))
        return FALSE;
    // Cleared before GetCurrentRow is asked, so that the row scrolled into view comes from the
    // record index and is not the append row again.
    m_bOnAppendRow = FALSE;
    m_pGrid->SetEntryCount(doc->GetRecordCount() + 1);
    m_pGrid->EnsureRowVisible(GetCurrentRow());
    RedrawRowHeaders(-1, -1);
    return TRUE;
}

void CDBRecordView::ClearMarks() {
    CDBDocument* doc = GetDocument();
    if (!doc)
        return;
    if (doc->GetRecordIndex().GetMarkCount() > 0) {
        doc->GetRecordIndex().ClearMarks();
        if (m_pGrid)
            m_pGrid->InvalidateGrid();
        RedrawRowHeaders(-1, -1);
    }
    // The next Shift and arrow key then starts from the current row and not from the end of a
    // range that is gone.
    m_extensionRow = -1;
}

// Extends the marked range to row and remembers it in m_extensionRow, the point from which
// OnKeySelect takes its next step.
void CDBRecordView::SelectRowsTo(long row) {
    CDBDocument* doc = GetDocument();
    if (!doc || !m_pGrid)
        return;
    CDBRecordIndex& index = doc->GetRecordIndex();
    long records = index.GetCount();
    if (records == 0)
        return;
    // The append row is never marked.
    row = std::clamp(row, 0L, records - 1);
    // The range needs an anchor that is a record. A missing or outdated one is replaced by the
    // current row, limited to the last record: on the append row 10 of a table with 10 records the
    // anchor becomes 9.
    if (index.GetAnchor() < 0 || index.GetAnchor() >= records)
        index.SetAnchor(std::min(GetCurrentRow(), records - 1));
    index.SelectRange(row);
    m_extensionRow = row;
    // Marked records and selected columns exclude each other. Copy, cut and clear look at the
    // columns first, so a column left selected here would make them act on fields in place of the
    // marked records.
    if (m_pGrid->GetSelectedColumnCount() > 0)
        m_pGrid->DeselectColumn(-1);
    m_pGrid->EnsureRowVisible(row);
    m_pGrid->InvalidateGrid();
    RedrawRowHeaders(-1, -1);
}

// Stores the pending edit first and gives up if that fails. The loop runs over the record index,
// so the append row is left unmarked.
void CDBRecordView::SelectAllRecords() {
    CDBDocument* doc = GetDocument();
    if (!doc || !m_pGrid || !EndEdit(TRUE, TRUE, TRUE, nullptr))
        return;
    m_pGrid->DeselectColumn(-1);
    CDBRecordIndex& index = doc->GetRecordIndex();
    index.ClearMarks();
    for (long r = 0; r < index.GetCount(); ++r)
        index.Mark(r, TRUE);
    m_pGrid->InvalidateGrid();
    RedrawRowHeaders(-1, -1);
    // Labels that print the marked records follow.
    doc->SendChangeNotice(DBN_RECORDS_CHANGED, doc->GetSourceName(), TRUE, WM_DB_DATACHANGED2);
}

// Returns the row's place on the page, not its number in the table: callers add GetTopRow. -1
// means the header above the rows, -2 below the last row. With row 100 at the top, y = 65 gives
// (65 - 20) / 18 = 2, that is row 102. Places past the last entry also give -2.
long CDBRecordView::HitTestRowHeader(CPoint point) const {
    if (!m_pGrid)
        return -2;
    if (point.y < kDBGridHeaderHeight)
        return -1;
    long page = m_pGrid->GetRowsPerPage();
    if (point.y > kDBGridRowHeight * page + kDBGridHeaderHeight)
        return -2;
    long r = (point.y - kDBGridHeaderHeight) / kDBGridRowHeight;
    return m_pGrid->GetTopRow() + r < m_pGrid->GetEntryCount() ? r : -2;
}

BOOL CDBRecordView::CanStartMergeDrag() {
    CDBDocument* doc = GetDocument();
    std::vector<int> fields;
    // With FALSE no field is filtered out, so this test never brings up the message about missing
    // fields.
    if (!doc || !GetSelectedFields(FALSE, fields))
        return FALSE;
    return std::any_of(fields.begin(), fields.end(),
                       [doc](int f) { return DBIsMergeableColumn(*doc, f); });
}

LRESULT CDBRecordView::OnBeginMergeDrag(WPARAM, LPARAM) {
    CDBDocument* doc = GetDocument();
    std::vector<int> fields;
    if (!doc || !m_pGrid || !GetSelectedFields(FALSE, fields))
        return 0;
    // The drag owns the data and frees it when it ends, whatever its outcome.
    if (QMimeData* data = DBMakeMergeDragData(*doc, fields))
        DBRunDrag(m_pGrid->GetWidget(), data);
    return 0;
}

// The counterpart of dropping the columns when records are marked: a click on a column header
// removes all record marks.
void CDBRecordView::OnGridColumnClick() {
    if (CDBDocument* doc = GetDocument())
        doc->GetRecordIndex().ClearMarks();
    m_extensionRow = -1;
    if (m_pGrid)
        m_pGrid->InvalidateGrid();
    RedrawRowHeaders(-1, -1);
    SetFocus();
}

void CDBRecordView::OnGridScrolled() {
    RedrawRowHeaders(-1, -1);
    if (m_pForm)
        return;
}

// Carries out a scroll bar action. Only the top row changes; the current record stays where it is.
// Line steps and thumb moves use the position passed in, page steps are counted from the present
// top row, and SetTopRow limits the result to the last page.
LRESULT CDBRecordView::OnGridVScroll(WPARAM code, LPARAM position) {
    if (!m_pGrid || code > 8)
        return 0;
    long top = m_pGrid->GetTopRow();
    long page = m_pGrid->GetRowsPerPage();
    switch (code) {
    case SB_LINEUP:
        m_pGrid->SetTopRow(long(position));
        break;
    case SB_LINEDOWN:
        // Nothing once the append row (the last entry) is on the page.
        if (top + page < m_pGrid->GetEntryCount())
            m_pGrid->SetTopRow(long(position));
        break;
    case SB_PAGEUP:
        m_pGrid->SetTopRow(top - page);
        break;
    case SB_PAGEDOWN:
        m_pGrid->SetTopRow(top + page);
        break;
    case SB_THUMBTRACK:
        m_pGrid->SetTopRow(long(position));
        break;
    case SB_TOP:
        m_pGrid->SetTopRow(0);
        break;
    case SB_BOTTOM:
        m_pGrid->SetTopRow(m_pGrid->GetLastTopRow());
        break;
    default:
        break;
    }
    return 0;
}

// ---- drawing ----

void CDBRecordView::OnDraw(CDC* dc) {
    CRect client(0, 0, m_clientSize.cx, m_clientSize.cy);
    // The stored size is empty until the first OnSize, so the window is asked directly.
    if (client.IsRectEmpty())
        GetClientRect(&client);
    CDBDocument* doc = GetDocument();
    // With no rows loaded only the background is painted, so no row headers appear beside an empty
    // grid.
    if (!doc || !doc->AreRowsLoaded() || !m_pGrid || !m_pGrid->IsLoaded()) {
        dc->FillSolidRect(&client, GetSysColor(COLOR_WINDOW));
        return;
    }
    DrawRowHeaders(dc);
}

// Paints the strip from the same top row and row height as the grid, so each header cell lines up
// with its row.
void CDBRecordView::DrawRowHeaders(CDC* dc) {
    CRect strip(0, 0, kDBRowHeaderWidth, m_clientSize.cy);
    dc->FillSolidRect(&strip, GetSysColor(COLOR_WINDOW));
    // The corner cell beside the field names.
    DrawHeaderCell(dc, CRect(0, 0, kDBRowHeaderWidth, kDBGridHeaderHeight), 0, FALSE);
    long top = m_pGrid->GetTopRow();
    long entries = m_pGrid->GetEntryCount();
    int gridBottom = m_pGrid->GetClientHeight();
    // One row more than a full page, for the row that is partly visible at the bottom. Near the
    // end the entries set the limit: with 101 entries and row 95 at the top, 6 rows are drawn.
    long rows = std::min(entries - top, long(m_pGrid->GetRowsPerPage()) + 1);
    for (long i = 0; i < rows; ++i) {
        long row = top + i;
        DWORD flags = GetRowFlags(row);
        BOOL marked = (flags & DBROW_MARKED) != 0;
        UINT marker = 0;
        // The current row's marker wins over the append marker. The changed marker below replaces
        // either, but only on a row that is not marked.
        if (flags & DBROW_CURRENT)
            marker = IDB_DB_ROW_CURRENT;
        else if (flags & DBROW_APPEND)
            marker = IDB_DB_ROW_APPEND;
        if (!marked && (flags & DBROW_CHANGED))
            marker = IDB_DB_ROW_CHANGED;
        int y = kDBGridHeaderHeight + int(i) * kDBGridRowHeight;
        CRect cell(0, y, kDBRowHeaderWidth, y + kDBGridRowHeight);
        if (cell.top >= gridBottom)
            break;
        // The last cell is cut at the grid's lower edge so that it does not run into the strip
        // beside the horizontal scroll bar.
        if (cell.bottom > gridBottom)
            cell.bottom = gridBottom;
        DrawHeaderCell(dc, cell, marker, marked);
    }
    // The strip beside the grid's horizontal scroll bar.
    if (gridBottom < m_clientSize.cy)
        DrawHeaderCell(dc, CRect(0, gridBottom, kDBRowHeaderWidth, m_clientSize.cy), 0, FALSE);
}

// Draws one cell as a button, pressed in for a marked row, and the marker on top. A marker of 0
// leaves the cell blank, as in the corner.
void CDBRecordView::DrawHeaderCell(CDC* dc, CRect cell, UINT marker, BOOL pushed) {
    if (pushed) {
        CRect frame = cell;
        frame.right -= 1;
        dc->DrawFrameControl(&frame, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_PUSHED);
        CRect inside = frame;
        inside.DeflateRect(1, 1);
        dc->FillSolidRect(&inside, GetSysColor(COLOR_BTNSHADOW));
    } else if (!cell.IsRectEmpty()) {
        dc->DrawFrameControl(&cell, DFC_BUTTON, DFCS_BUTTONPUSH);
    }
    if (!marker)
        return;
    // A pressed cell is filled with the shadow colour, so its marker is white and moves one pixel
    // right and down along with the button face.
    COLORREF ink = pushed ? RGB(255, 255, 255) : RGB(0, 0, 0);
    int cx = (cell.left + cell.right) / 2 + (pushed ? 1 : 0);
    int cy = (cell.top + cell.bottom) / 2 + (pushed ? 1 : 0);
    CBrush brush(ink);
    CPen pen(PS_SOLID, 0, ink);
    CBrush* oldBrush = dc->SelectObject(&brush);
    CPen* oldPen = dc->SelectObject(&pen);
    switch (marker) {
    case IDB_DB_ROW_CURRENT: {
        // A triangle pointing at the row.
        POINT pts[3] = {{cx - 2, cy - 4}, {cx + 2, cy}, {cx - 2, cy + 4}};
        dc->Polygon(pts, 3);
        break;
    }
    case IDB_DB_ROW_APPEND:
        // An asterisk: the row that takes a new record.
        dc->MoveTo(cx, cy - 4);
        // LineTo leaves out the end point. Drawing from cy - 4 to cy + 5 therefore covers cy - 4
        // to cy + 4, which is symmetric about the centre; the slanted strokes end one pixel
        // further for the same reason.
        dc->LineTo(cx, cy + 5);
        dc->MoveTo(cx - 4, cy - 2);
        dc->LineTo(cx + 5, cy + 3);
        dc->MoveTo(cx - 4, cy + 2);
        dc->LineTo(cx + 5, cy - 3);
        break;
    case IDB_DB_ROW_CHANGED: {
        // A pencil: the row has changes not written yet.
        POINT pts[4] = {{cx + 2, cy - 5}, {cx + 4, cy - 3}, {cx - 2, cy + 3}, {cx - 4, cy + 1}};
        dc->Polygon(pts, 4);
        dc->MoveTo(cx - 4, cy + 2);
        dc->LineTo(cx - 5, cy + 5);
        break;
    }
    default:
        break;
    }
    // The pen and the brush are local objects, so the old ones must be selected again before these
    // are destroyed at the end of the method.
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
}

// ---- layout ----

void CDBRecordView::OnSize(UINT, int cx, int cy) {
    // The grid takes all the width beside the strip, and zero width if the view is narrower than
    // the strip.
    if (m_pGrid)
        m_pGrid->MoveWindow(kDBRowHeaderWidth, 0, std::max(0, cx - kDBRowHeaderWidth), cy, TRUE);
    // Posted, not sent, so OnRelayout runs after this handler has finished and m_clientSize holds
    // the new size.
    PostMessage(WM_DBV_RELAYOUT, 0, 0);
    m_clientSize = CSize(cx, cy);
}

LRESULT CDBRecordView::OnRelayout(WPARAM, LPARAM) {
    if (m_pEdit && m_pEdit->HasCellEditor() && m_pGrid) {
        // The row is scrolled into view before the editor is told to lay itself out again, since
        // the place of its cell depends on the top row.
        m_pGrid->EnsureRowVisible(GetCurrentRow());
        m_pEdit->OnCellMessage(WM_DBV_RELAYOUT, 0, 0);
    }
    return 0;
}

// ---- mouse on the strip ----

void CDBRecordView::OnLButtonDown(UINT flags, CPoint point) {
    // With the capture the view goes on receiving mouse moves when the pointer leaves the strip,
    // which the automatic scrolling needs. OnLButtonUp and OnRButtonDown release it.
    SetCapture();
    CDBDocument* doc = GetDocument();
    if (!doc || !m_pGrid || m_pGrid->GetEntryCount() == 0)
        return;
    if (!EndEdit(TRUE, TRUE, TRUE, nullptr))
        return;
    long hit = HitTestRowHeader(point);
    if (hit < 0)
        return;
    long row = m_pGrid->GetTopRow() + hit;
    BOOL shift = (flags & MK_SHIFT) != 0;
    BOOL control = (flags & MK_CONTROL) != 0;
    // Only a plain press starts a drag over the rows; a click with Shift or Ctrl is complete with
    // this one event.
    m_bDragging = !shift && !control;
    m_dragAnchor = m_dragLast = row;
    m_dragPoint = point;
    m_autoScroll = 0;
    m_extensionRow = -1;
    CDBRecordIndex& index = doc->GetRecordIndex();
    if (IsAppendRow(row)) {
        // The append row holds no record to mark.
        index.ClearMarks();
    } else {
        // A Shift click marks from the anchor, so there has to be a valid one first. The append
        // row is replaced by the last record, as in SelectRowsTo.
        if (shift && (index.GetAnchor() < 0 || index.GetAnchor() >= index.GetCount()))
            index.SetAnchor(std::min(GetCurrentRow(), index.GetCount() - 1));
        doc->SelectListRow(row, flags & (MK_SHIFT | MK_CONTROL));
    }
    if (index.GetMarkCount() > 0 && m_pGrid->GetSelectedColumnCount() > 0)
        m_pGrid->DeselectColumn(-1);
    // A Shift click extends the marks but leaves the current record alone; plain and Ctrl clicks
    // move to the clicked row.
    if (!shift)
        MoveTo(DBNAV_GOTO, row);
    m_pGrid->InvalidateGrid();
    RedrawRowHeaders(-1, -1);
    if (CDBFrame* frame = dynamic_cast<CDBFrame*>(GetParentFrame()))
        frame->ActivatePane(this);
}

void CDBRecordView::OnMouseMove(UINT, CPoint point) {
    if (!m_bDragging || !m_pGrid)
        return;
    BOOL outside = point.y < 1 || point.y >= m_pGrid->GetClientHeight();
    // While the timer runs and the pointer is still outside, the timer does the marking and mouse
    // moves add nothing. Once the pointer is back inside, the timer stops and the drag follows the
    // pointer again.
    if (m_autoScroll & 1) {
        if (outside)
            return;
        StopAutoScroll();
    }
    long hit = HitTestRowHeader(point);
    long row = hit >= 0 ? m_pGrid->GetTopRow() + hit : hit;
    // Moves within the same row are skipped, so the marks are not set again and the grid is not
    // repainted for every pixel.
    if (row != m_dragLast) {
        long reached = DragSelectTo(point);
        if (reached >= 0)
            m_dragLast = reached;
    }
    m_dragPoint = point;
}

// Marks from the drag's first row to the row under the pointer and returns the row reached. Above
// or below the rows it marks nothing itself but starts the timer and returns the row just off the
// page: top - 1 or top + page.
long CDBRecordView::DragSelectTo(CPoint point) {
    long hit = HitTestRowHeader(point);
    long top = m_pGrid->GetTopRow();
    if (hit == -2) {
        if (!(m_autoScroll & 1)) {
            // Bit 1 of m_autoScroll says that the timer is running, bit 2 that it goes up. So 1
            // means scrolling down, 3 scrolling up and 0 no scrolling.
            m_autoScroll = 1;
            SetTimer(kDBAutoScrollTimer, kDBAutoScrollDelay);
        }
        return top + m_pGrid->GetRowsPerPage();
    }
    if (hit == -1) {
        if (!(m_autoScroll & 1)) {
            m_autoScroll = 3;
            SetTimer(kDBAutoScrollTimer, kDBAutoScrollDelay);
        }
        return top - 1;
    }
    StopAutoScroll();
    long row = top + hit;
    CDBDocument* doc = GetDocument();
    CDBRecordIndex& index = doc->GetRecordIndex();
    if (index.GetCount() == 0)
        return row;
    // The anchor is set again from m_dragAnchor, limited to a real record: a drag that began on
    // the append row 10 of 10 records is anchored at 9.
    index.SetAnchor(std::min(m_dragAnchor, index.GetCount() - 1));
    index.SelectRange(std::min(row, index.GetCount() - 1));
    m_pGrid->InvalidateGrid();
    RedrawRowHeaders(-1, -1);
    return row;
}

// Can be called at any time; the timer is killed only if it was started.
void CDBRecordView::StopAutoScroll() {
    if (m_autoScroll & 1)
        KillTimer(kDBAutoScrollTimer);
    m_autoScroll = 0;
}

// Each tick acts like one Shift and arrow key: OnKeySelect moves the end of the range by one row
// and scrolls it into view.
void CDBRecordView::OnTimer(UINT_PTR id) {
    if (id != kDBAutoScrollTimer)
        return;
    // Sent, not posted: a step queued behind the button's release would mark
    // one row after the user let go.
    SendMessage(WM_DBV_KEYSELECT, (m_autoScroll & 2) ? VK_UP : VK_DOWN, 0);
}

void CDBRecordView::OnLButtonUp(UINT, CPoint) {
    if (GetCapture() == this)
        ReleaseCapture();
    StopAutoScroll();
    m_bDragging = FALSE;
}

void CDBRecordView::OnRButtonDown(UINT, CPoint point) {
    if (GetCapture() == this)
        ReleaseCapture();
    StopAutoScroll();
    m_bDragging = FALSE;
    CDBDocument* doc = GetDocument();
    if (!doc || !m_pGrid)
        return;
    long hit = HitTestRowHeader(point);
    if (hit < 0)
        return;
    long row = m_pGrid->GetTopRow() + hit;
    // The point is in view coordinates, while the grid starts to the right of the strip, so the
    // strip's width is taken off. The y value needs no change because both start at the top.
    int field = m_pGrid->ColumnFromPoint(point.x - kDBRowHeaderWidth);
    // A right click on a marked row or a selected column keeps the selection.
    if (doc->GetRecordIndex().IsMarked(row) || m_pGrid->IsColumnSelected(field))
        return;
    if (!EndEdit(TRUE, TRUE, TRUE, nullptr))
        return;
    if (!IsAppendRow(row))
        doc->SelectListRow(row, 0);
    if (m_pGrid->GetSelectedColumnCount() > 0)
        m_pGrid->DeselectColumn(-1);
    MoveTo(DBNAV_GOTO, row);
    m_pGrid->InvalidateGrid();
}

void CDBRecordView::OnRButtonUp(UINT, CPoint) {
    // The menu opens on release, after OnRButtonDown has settled which rows or columns it applies
    // to.
    SendMessage(WM_DBV_CONTEXTMENU, 0, 0);
}

LRESULT CDBRecordView::OnContextMenuMessage(WPARAM, LPARAM) {
    if (!m_pGrid || m_pGrid->GetEntryCount() == 0)
        return 0;
    CMenu menu;
    if (!menu.LoadMenu(IDR_DB_RECORD_MENU))
        return 0;
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup)
        return 0;
    // Grays the commands that cannot run, using the same Can... tests as the update handlers, so
    // the menu agrees with the rest of the interface.
    auto gray = [popup](UINT id, BOOL off) {
        if (off)
            popup->EnableMenuItem(id, MF_BYCOMMAND | MF_GRAYED);
    };
    gray(ID_EDIT_PASTE, !CanPaste());
    gray(ID_DB_RECORD_FORM, IsReadOnly());
    gray(ID_EDIT_CUT, !CanCut());
    gray(ID_EDIT_COPY, !CanCopy());
    gray(ID_EDIT_CLEAR, !CanClear());
    gray(ID_DB_CONNECT_LAYOUT, !GetDocument() || GetDocument()->CountLabelDocuments() == 0);
    QPoint at = QCursor::pos();
    // The chosen command is sent to this view and so reaches the handlers in the message map.
    popup->TrackPopupMenu(TPM_RIGHTBUTTON, at.x(), at.y(), this);
    return 0;
}

// ---- keyboard ----

void CDBRecordView::OnKeyDown(UINT key, UINT, UINT) {
    // Keys are ignored during a mouse drag over the strip, since both change the same marked
    // range. With Shift, the movement keys go to OnKeySelect and extend the marks; without it, the
    // arrows, Home and End store the edit and move.
    CDBDocument* doc = GetDocument();
    if (m_bDragging || !doc || !m_pGrid || !m_pGrid->IsLoaded())
        return;
    BOOL shift = m_bShift;
    switch (key) {
    case VK_UP:
        if (shift) {
            // The row is tested before EndEdit in the branch below, so on the first row the key
            // leaves an open editor and the marks untouched.
            OnKeySelect(VK_UP, 0);
        } else if (GetCurrentRow() > 0 && EndEdit(TRUE, TRUE, TRUE, nullptr)) {
            ClearMarks();
            MoveTo(DBNAV_PREV);
        }
        break;
    case VK_DOWN:
        if (shift) {
            OnKeySelect(VK_DOWN, 0);
        } else if (EndEdit(TRUE, TRUE, TRUE, nullptr)) {
            // The marks go only if the move succeeded; pressing Down on the last entry keeps them.
            if (MoveTo(DBNAV_NEXT))
                ClearMarks();
        }
        break;
    case VK_PRIOR:
    case VK_NEXT:
        // Without Shift these keys use the scroll bar's path and make no call to MoveTo, so the
        // page turns while the current record stays.
        if (shift)
            OnKeySelect(key, 0);
        else
            m_pGrid->OnVScroll(key == VK_PRIOR ? SB_PAGEUP : SB_PAGEDOWN, 0);
        break;
    case VK_HOME:
    case VK_END:
        if (shift) {
            OnKeySelect(key, 0);
        } else if (EndEdit(TRUE, TRUE, TRUE, nullptr)) {
            ClearMarks();
            // End goes to the last record, not to the append row: with 10 records that is row 9.
            MoveTo(key == VK_HOME ? DBNAV_FIRST : DBNAV_LAST);
        }
        break;
    case VK_ESCAPE:
        OnCancelEdit();
        break;
    case kVkF2:
        if (m_pEdit)
            m_pEdit->SelectEditText();
        break;
    case kVkF3:
        OnFindNext();
        break;
    case kVkF5:
        // Refreshes the linked labels only while a cell is being edited.
        if (m_pEdit && m_pEdit->HasCellEditor() && EndEdit(TRUE, TRUE, TRUE, nullptr))
            doc->SendChangeNotice(DBN_RECORDS_CHANGED, doc->GetSourceName(), TRUE,
                                  WM_DB_DATACHANGED2);
        break;
    default:
        break;
    }
}

// Moves the free end of the marked range by one key step. It starts at the end of the last
// extension, or at the current row if there is none, with the append row counted as the last
// record. With 10 records and the append row current, Shift and Up starts at 9 and marks to 8.
LRESULT CDBRecordView::OnKeySelect(WPARAM key, LPARAM) {
    CDBDocument* doc = GetDocument();
    if (!doc || !m_pGrid)
        return 0;
    long records = doc->GetRecordCount();
    if (records <= 0)
        return 0;
    long from = m_extensionRow >= 0 ? m_extensionRow : std::min(GetCurrentRow(), records - 1);
    long top = m_pGrid->GetTopRow();
    long page = m_pGrid->GetRowsPerPage();
    long target = from;
    switch (key) {
    case VK_UP:
        target = from - 1;
        break;
    case VK_DOWN:
        target = from + 1;
        break;
    case VK_PRIOR:
        // With row 40 at the top and 20 rows a page, Page Up aims at row 21 and the page scrolls
        // to 20; Page Down aims at row 60 and scrolls to 60.
        target = top - page + 1;
        break;
    case VK_NEXT:
        target = top + page;
        break;
    case VK_HOME:
        target = 0;
        break;
    case VK_END:
        target = records - 1;
        break;
    default:
        return 0;
    }
    // Steps beyond either end stop at the first or last record, so the append row is never part of
    // the range.
    target = std::clamp(target, 0L, records - 1);
    if (key == VK_PRIOR || key == VK_NEXT)
        m_pGrid->SetTopRow(key == VK_PRIOR ? top - page : top + page);
    SelectRowsTo(target);
    return 0;
}

// ---- cell edits ----

LRESULT CDBRecordView::EditCell(EditRequest* request, LPARAM code) {
    // Hands the request over: the handler deletes it, so it must come from new and must not be
    // used after this call.
    return SendMessage(WM_DBV_EDITCELL, WPARAM(request), code);
}

// Opens the cell editor for a request. On a click the handler itself ends the old edit and moves
// to the row; for the other codes it does neither and only derives rowChanged from the code.
LRESULT CDBRecordView::OnEditCellMessage(WPARAM wParam, LPARAM code) {
    // Takes ownership at once, so the request is freed on every return path.
    std::unique_ptr<EditRequest> request(reinterpret_cast<EditRequest*>(wParam));
    CDBDocument* doc = GetDocument();
    if (!request || !doc || !m_pGrid)
        return FALSE;
    if (m_pGrid->GetSelectedColumnCount() > 0 && code != DBEDIT_SAMEROW)
        m_pGrid->DeselectColumn(-1);
    BOOL rowChanged = code == DBEDIT_NEXTROW || code == DBEDIT_PREVROW;
    if (code == DBEDIT_CLICK) {
        rowChanged = request->row != GetCurrentRow();
        // The cell's text is stored in any case, but the row is written only if the click leaves
        // it. Clicking from one field to another in the same record keeps the row pending.
        if (!EndEdit(TRUE, !rowChanged ? FALSE : TRUE, TRUE, nullptr))
            return FALSE;
        DestroyCellEditor();
        ClearMarks();
        if (rowChanged && !MoveTo(DBNAV_GOTO, request->row))
            return FALSE;
        // The rectangle is read after MoveTo, which may have scrolled the grid and so shifted the
        // cell.
        m_pGrid->GetCellRect(request->row, request->column, request->cell);
    }
    m_pGrid->InvalidateGrid();
    RedrawRowHeaders(-1, -1);
    if (!m_pEdit)
        return TRUE;
    m_pGrid->SetEditColumn(request->column);
    return m_pEdit->CreateCellEditor(*request, code != DBEDIT_CLICK, rowChanged);
}

LRESULT CDBRecordView::OnCellMove(WPARAM row, LPARAM column) {
    (void)row;
    (void)column;
    return 0;
}

LRESULT CDBRecordView::OnGotoTop(WPARAM, LPARAM) {
    if (!EndEdit(TRUE, TRUE, TRUE, nullptr))
        return 0;
    ClearMarks();
    MoveTo(DBNAV_FIRST);
    return 0;
}

LRESULT CDBRecordView::OnEndEditMessage(WPARAM, LPARAM) {
    return EndEdit(TRUE, TRUE, TRUE, nullptr);
}

// ---- commands ----

void CDBRecordView::OnSelectAll() {
    SelectAllRecords();
}

void CDBRecordView::OnUpdateSelectAll(CCmdUI* cmdUI) {
    // The append row counts as an entry, so an empty table that takes records has one entry and
    // the command stays disabled.
    cmdUI->Enable(m_pGrid && m_pGrid->GetEntryCount() > 1);
}

void CDBRecordView::OnCancelEdit() {
    if (m_pEdit && m_pEdit->HasCellEditor())
        PostMessage(WM_DBCELL_CANCEL, WPARAM(GetCurrentRow()), LPARAM(m_pGrid->GetEditColumn()));
}

void CDBRecordView::OnFindNext() {
    // The find engine of the last find or replace dialog goes on.
    CDBDocument* doc = GetDocument();
    CDBFindReplace* engine = doc ? doc->GetFindEngine() : nullptr;
    // The edit is stored before the row is tested, and the search does not go on from the append
    // row, which is no record.
    if (!engine || !EndEdit(TRUE, TRUE, TRUE, nullptr) || IsAppendRow(GetCurrentRow()))
        return;
    engine->PrepareFindNext();
    // F3 searches every field of every record: marks and selected columns go.
    if (doc->GetRecordIndex().GetMarkCount() > 0 ||
        (m_pGrid && m_pGrid->GetSelectedColumnCount() > 0)) {
        doc->GetRecordIndex().ClearMarks();
        if (m_pGrid)
            m_pGrid->DeselectColumn(-1);
    }
    engine->FindNext();
    if (m_pGrid) {
        // The search may have changed the current record without MoveTo, so the scrolling and
        // repainting are done here.
        m_pGrid->EnsureRowVisible(GetCurrentRow());
        m_pGrid->InvalidateGrid();
    }
    RedrawRowHeaders(-1, -1);
    DBShowFoundText(doc, this);
}

void CDBRecordView::OnUpdateRecordForm(CCmdUI* cmdUI) {
    CDBDocument* doc = GetDocument();
    cmdUI->Enable(!IsReadOnly() && doc && doc->AreRowsLoaded());
}

void CDBRecordView::OnRecordForm() {
    CDBDocument* doc = GetDocument();
    if (!doc || !EndEdit(TRUE, TRUE, TRUE, nullptr))
        return;
    // Asked first because GetSelectedFields accepts an empty list when no column is selected, and
    // the form would then open without any field.
    if (!HasEditableFields()) {
        AfxMessageBox(IDP_DB_NO_EDITABLE_FIELDS, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    std::vector<int> fields;
    if (!GetSelectedFields(TRUE, fields))
        return;
    m_pGrid->EnsureRowVisible(GetCurrentRow());
    ClearMarks();
    CDBRecordFormDlg form(this);
    // The form lives on the stack. MoveTo reloads it through this pointer while the dialog runs,
    // so the pointer must be null again before the form goes out of scope.
    m_pForm = &form;
    form.DoModal();
    m_pForm = nullptr;
    m_pGrid->InvalidateGrid();
    RedrawRowHeaders(-1, -1);
}

// ---- clipboard and undo ----

BOOL CDBRecordView::CanCopy() const {
    CDBDocument* doc = GetDocument();
    if (!doc || !doc->AreRowsLoaded() || !m_pGrid)
        return FALSE;
    // Either kind of selection will do, selected columns or marked records.
    return m_pGrid->GetSelectedColumnCount() > 0 || doc->GetRecordIndex().GetMarkCount() > 0;
}

BOOL CDBRecordView::CanCut() const {
    // Fields are cut and cleared only while some stay: never all columns.
    if (IsReadOnly() || !CanCopy())
        return FALSE;
    const int columns = m_pGrid->GetSelectedColumnCount();
    // Zero columns means that marked records are to be cut. With 5 columns, 4 selected ones may be
    // cut but not all 5.
    return columns == 0 || columns < m_pGrid->GetColumnCount();
}

BOOL CDBRecordView::CanPaste() const {
    CDBDocument* doc = GetDocument();
    return !IsReadOnly() && doc && DBCanPasteRecords(*doc);
}

BOOL CDBRecordView::CanClear() const {
    return CanCut();
}

// The widths come in the same order as GetSelectedColumns, so each can be matched to its field.
std::vector<int> CDBRecordView::GetSelectedColumnWidths() const {
    std::vector<int> widths;
    if (m_pGrid)
        for (int f : m_pGrid->GetSelectedColumns())
            widths.push_back(m_pGrid->GetColumnWidth(f));
    return widths;
}

void CDBRecordView::OnUpdateEditCopy(CCmdUI* cmdUI) {
    cmdUI->Enable(CanCopy());
}
void CDBRecordView::OnUpdateEditCut(CCmdUI* cmdUI) {
    cmdUI->Enable(CanCut());
}
void CDBRecordView::OnUpdateEditPaste(CCmdUI* cmdUI) {
    cmdUI->Enable(CanPaste());
}
void CDBRecordView::OnUpdateEditClear(CCmdUI* cmdUI) {
    cmdUI->Enable(CanClear());
}
void CDBRecordView::OnUpdateEditUndo(CCmdUI* cmdUI) {
    CDBDocument* doc = GetDocument();
    // An open cell editor is enough to enable the command, even without an undo step, because undo
    // takes back its typing first.
    cmdUI->Enable(doc && (doc->CanUndo() || (m_pEdit && m_pEdit->HasCellEditor())) &&
                  !IsReadOnly());
}

void CDBRecordView::OnEditCopy() {
    CDBDocument* doc = GetDocument();
    if (!doc || !CanCopy() || !EndEdit(TRUE, TRUE, TRUE, nullptr))
        return;
    // Columns come before records here and in the cut below, which is why marking records drops
    // the column selection.
    if (m_pGrid->GetSelectedColumnCount() > 0)
        DBCopyColumnsToClipboard(*doc, m_pGrid->GetSelectedColumns(), GetSelectedColumnWidths());
    else
        DBCopyRecordsToClipboard(*doc, FALSE);
}

void CDBRecordView::OnEditCut() {
    CDBDocument* doc = GetDocument();
    if (!doc || !CanCut() || !EndEdit(TRUE, TRUE, TRUE, nullptr))
        return;
    if (m_pGrid->GetSelectedColumnCount() > 0) {
        // TRUE marks this as a cut; OnEditClear makes the same call with FALSE.
        DBRemoveColumns(*doc, m_pGrid->GetSelectedColumns(), GetSelectedColumnWidths(), TRUE);
        return;
    }
    DBCopyRecordsToClipboard(*doc, TRUE);
    OnRecordsChanged();
}

void CDBRecordView::OnEditPaste() {
    CDBDocument* doc = GetDocument();
    if (!doc || IsReadOnly() || !EndEdit(TRUE, TRUE, TRUE, nullptr))
        return;
    // The kind of block on the clipboard decides between columns and records, not the selection in
    // the view.
    const DWORD kind = DBClipboardBlockKind(*doc);
    if (kind == DBCLIP_COLUMNS_COPIED || kind == DBCLIP_COLUMNS_CUT) {
        DBPasteColumnsFromClipboard(*doc);
        return;
    }
    // Pasted records are marked; no column stays selected beside them (the
    // undo of the paste brings the selection back).
    if (DBPasteRecordsFromClipboard(*doc))
        m_pGrid->DeselectColumn(-1);
    OnRecordsChanged();
}

void CDBRecordView::OnEditClear() {
    CDBDocument* doc = GetDocument();
    if (!doc || !CanClear() || !EndEdit(TRUE, TRUE, TRUE, nullptr))
        return;
    // The subject: the records, the one selected field by name, or the fields.
    const std::vector<int> columns = m_pGrid->GetSelectedColumns();
    CString subject, text;
    if (columns.empty())
        subject.LoadString(IDS_DB_SELECTED_RECORDS);
    else if (columns.size() == 1)
        subject = m_pGrid->GetColumnName(columns.front());
    else
        subject.LoadString(IDS_DB_SELECTED_FIELDS);
    AfxFormatString1(text, IDP_DB_CONFIRM_CLEAR, subject);
    // Any answer other than Yes leaves the data alone.
    if (AfxMessageBox(text, MB_YESNO | MB_ICONQUESTION, IDP_DB_CONFIRM_CLEAR) != IDYES)
        return;
    if (!columns.empty()) {
        DBRemoveColumns(*doc, columns, GetSelectedColumnWidths(), FALSE);
        return;
    }
    doc->DeleteRecords();
    OnRecordsChanged();
}

void CDBRecordView::OnEditUndo() {
    CDBDocument* doc = GetDocument();
    if (!doc || IsReadOnly())
        return;
    // The document takes back the open cell's typing first, else its undo
    // step (which stores the pending row before it runs).
    doc->OnEditUndo();
    OnRecordsChanged();
}

// Brings the view in line after records were added, removed or restored: the entry count first,
// then the current row, which depends on it, then scrolling and repainting.
void CDBRecordView::OnRecordsChanged() {
    CDBDocument* doc = GetDocument();
    if (!doc || !m_pGrid || !m_pGrid->IsLoaded())
        return;
    long records = doc->AreRowsLoaded() ? doc->GetRecordCount() : 0;
    m_pGrid->SetEntryCount(records + (m_pGrid->HasAppendRow() ? 1 : 0));
    // After the last record is deleted only the append row is left, as row 0, so it becomes the
    // current row.
    if (records == 0 && m_pGrid->HasAppendRow())
        m_bOnAppendRow = TRUE;
    else if (m_bOnAppendRow && records > 0 && !m_pGrid->HasAppendRow())
        m_bOnAppendRow = FALSE;
    m_extensionRow = -1;
    m_pGrid->EnsureRowVisible(GetCurrentRow());
    m_pGrid->InvalidateGrid();
    RedrawRowHeaders(-1, -1);
}
