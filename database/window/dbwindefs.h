// What the panes of a database window share: the window's private messages,
// the cell edit request, and the calls that the table tree, the dialogs and
// the document make on the record view and its edit controller. The row
// flags (DBROW_*) and the record navigation codes (DBNAV_*) are those of the
// database document (dbdocdefs.h), so the record index, the edit controller
// and the recordset speak the same numbers.
#pragma once

#include "database/document/dbdocdefs.h"
#include "platform/core/cstring.h"
#include "platform/core/geometry.h"
#include "platform/core/wintypes.h"

#include <memory>
#include <vector>

class CDBDocument;
class CWnd;
class IDBRecordEdit;
class IDBRecordGrid;

// Private messages inside a database window (WM_USER + 2049 .. 2079). Row is
// a list row, column a field index; posted unless the comment says sent.
enum DBWinMessage : UINT {
    WM_DBV_GOTOTOP = 0x0C01,         // view: end the edit, go to record 0
    WM_DBGRID_ITEMSELECTED = 0x0C02, // grid -> view (sent): wParam row
    WM_DBGRID_VSCROLL = 0x0C03,      // grid -> view: wParam scroll code, lParam position
    WM_DBV_EDITCELL = 0x0C04,        // -> view (sent): wParam EditRequest*, lParam how
    WM_DBCELL_DOWN = 0x0C05,
    WM_DBCELL_UP = 0x0C06,
    WM_DBCELL_LEFT = 0x0C07,
    WM_DBCELL_RIGHT = 0x0C08,
    WM_DBCELL_MODIFIED = 0x0C09,
    WM_DBV_CONTEXTMENU = 0x0C0A, // view to itself (sent)
    WM_DBCELL_PAGEUP = 0x0C0B,
    WM_DBCELL_PAGEDOWN = 0x0C0C,
    WM_DBPROGRESS_START = 0x0C0D,    // progress dialog to itself; answered with 1
    WM_DBCELL_DLGKEY = 0x0C0E,       // editor in dialog mode -> form: wParam 9 or 13
    WM_DBTREE_OPENSELECTED = 0x0C0F, // table tree to itself: open the selection now
    WM_DBCELL_CANCEL = 0x0C10,
    WM_DBGRID_CLICKCELL = 0x0C11, // called directly by the grid's click code
    WM_DBCELL_CLICKED = 0x0C12,
    WM_DBCELL_CHAR = 0x0C13,
    WM_DBCELL_CHANGED = 0x0C14, // editor -> composite-field edit dialog
    WM_DBV_KEYSELECT = 0x0C15,  // wParam virtual key
    WM_DBCELL_ENTER = 0x0C16,
    WM_DBV_BEGINDRAG = 0x0C17, // grid -> view (sent): "Merge" drag of the selected fields
    // 0x0C18 and 0x0C19 are not used.
    WM_DBV_ENDEDIT = 0x0C1A,
    WM_DBFORM_SCROLLCLICK = 0x0C1B, // scroll bar -> form (sent); 0 swallows the click
    // 0x0C1C is not used.
    WM_DBCELL_TAB = 0x0C1D,
    WM_DBV_RELAYOUT = 0x0C1E, // view to itself after WM_SIZE
    WM_DBCELL_BUTTONCLICK = 0x0C1F,
};
constexpr UINT WM_DBWIN_FIRST = 0x0C01;
constexpr UINT WM_DBWIN_LAST = 0x0C1F;

// How a cell edit begins (lParam of WM_DBV_EDITCELL).
constexpr LPARAM DBEDIT_CLICK = 0;
constexpr LPARAM DBEDIT_NEXTROW = 1;
constexpr LPARAM DBEDIT_PREVROW = 0x8002;
constexpr LPARAM DBEDIT_MOVEDLEFT = 32;
constexpr LPARAM DBEDIT_MOVEDRIGHT = 64;
constexpr LPARAM DBEDIT_SAMEROW = 12;
constexpr LPARAM DBEDIT_SAMEROW_GOTO = 0x8080;

// A cell to edit, on the heap; whoever receives it frees it.
struct EditRequest {
    CPoint hit;      // grid client coordinates
    CRect cell;      // the cell rectangle
    long row = -1;   // list row
    int column = -1; // field index (the grid's column minus 1)
};

// Object kinds of tables and queries, which are also the table tree's image
// indexes and the kinds of the "DataBase" payload.
constexpr int DBKIND_ROOT = 0;
constexpr int DBKIND_TABLE = 2;
constexpr int DBKIND_TABLES_FOLDER = 3;
constexpr int DBKIND_QUERY = 10;
constexpr int DBKIND_QUERIES_FOLDER = 11;
constexpr int DBKIND_TABLE_OPEN = 12;
constexpr int DBKIND_QUERY_OPEN = 13;
inline bool DBIsTableKind(int kind) {
    return kind == DBKIND_TABLE || kind == DBKIND_TABLE_OPEN;
}
inline bool DBIsQueryKind(int kind) {
    return kind == DBKIND_QUERY || kind == DBKIND_QUERY_OPEN;
}

// The record view (the right pane) as the tree, the frame, the dialogs and
// the document call it. Every command that moves, changes or leaves records
// calls EndEdit(TRUE, TRUE, TRUE, nullptr) first and stops on FALSE.
class IDBRecordView {
public:
    virtual ~IDBRecordView() = default;
    // Ends the in-place edit. store: keep the editor's text as the field's
    // pending text; writeRow: also write a changed or new row; report: the
    // validation shows its own messages; error (may be null) receives the
    // message when report is FALSE. TRUE when there was no editor or
    // everything succeeded; FALSE leaves the editor open with the focus.
    virtual BOOL EndEdit(BOOL store, BOOL writeRow, BOOL report, CString* error) = 0;
    // Rebuilds the grid for the open table or query and goes to the record
    // the document remembers (Reload) or stays at the top (Refill).
    virtual BOOL ReloadRecords() = 0;
    virtual BOOL RefillRecords() = 0;
    // Deletes all grid rows and columns.
    virtual void ClearList(BOOL noUpdate) = 0;
    virtual void ClearGridArea() = 0;
    virtual void DestroyCellEditor() = 0;
    virtual void SelectEditText() = 0;
    // The field indexes of the selected columns (editable ones only when asked).
    virtual BOOL GetSelectedFields(BOOL editableOnly, std::vector<int>& fields) = 0;
    virtual BOOL HasEditableFields() const = 0;
    virtual BOOL IsReadOnly() const = 0;
    virtual void UnlinkClipboardRecords() = 0;
    // The grid's remembered column positions are forgotten (a new source opens).
    virtual void ResetColumnPositions() = 0;
    // The grid's selection anchor column.
    virtual void SetSelectionAnchor(int column) = 0;
    // The screen rectangle of the open cell editor; FALSE when there is none.
    virtual BOOL GetCellEditorRect(CRect& rect) const = 0;
    // The grid of the view (never null while the view exists).
    virtual IDBRecordGrid* GetGrid() = 0;
    // Opens the cell editor for the request (the view frees it); code: DBEDIT_*.
    virtual LRESULT EditCell(EditRequest* request, LPARAM code) = 0;
    // Redraws the row-header cells of list rows first .. last - 1 (all
    // visible ones with first -1).
    virtual void RedrawRowHeaders(long first, long last) = 0;
    // The record edit controller that the view works with, or null.
    virtual IDBRecordEdit* GetRecordEdit() = 0;
};

// The record edit controller's calls that the window's other parts make.
class IDBRecordEdit {
public:
    virtual ~IDBRecordEdit() = default;
    // The DBROW_* flags of a list row.
    virtual DWORD GetRowFlags(long row) const = 0;
    // Whether the current record may be left (the edit ends and the row is stored).
    virtual BOOL CanMove() = 0;
    // Moves the current record (DBNAV_* code, with the row for DBNAV_GOTO and
    // DBNAV_TRACK); FALSE when it did not move.
    virtual BOOL MoveTo(UINT code, long row) = 0;
    // Opens the cell editor on a column of the current row (how: DBEDIT_*).
    virtual LRESULT BeginEditAt(int column, LPARAM how) = 0;
    // Reads one row of the grid again from the recordset.
    virtual void ReadRow(long row) = 0;

    // The cell editor as the record view drives it. The defaults are those
    // of a controller without an editor.
    // Ends the edit (see IDBRecordView::EndEdit).
    virtual BOOL EndEdit(BOOL, BOOL, BOOL, CString*) { return TRUE; }
    virtual BOOL HasCellEditor() const { return FALSE; }
    virtual void DestroyCellEditor() {}
    virtual void SelectEditText() {}
    virtual BOOL GetCellEditorRect(CRect&) const { return FALSE; }
    // Opens the editor over the request's cell of the current row (the view
    // has moved to the row); selectAll: the whole text is selected.
    virtual BOOL CreateCellEditor(const EditRequest&, BOOL /*selectAll*/, BOOL /*rowChanged*/) {
        return FALSE;
    }
    // The editor's moves and notices (WM_DBCELL_* with row and column),
    // posted to the view; answered 0 when not handled.
    virtual LRESULT OnCellMessage(UINT, WPARAM, LPARAM) { return 0; }
    // The current record moved.
    virtual void AfterMove() {}
};

// The record grid as the record edit controller, the cell editor and the
// form see it. Rows are list rows of the record index (0 .. entries - 1, the
// last entry being the append row of a writable table); columns are field
// indexes. Rectangles are in grid client coordinates.
class IDBRecordGrid {
public:
    virtual ~IDBRecordGrid() = default;
    // The window the cell editor is a child of.
    virtual CWnd* GetGridWnd() = 0;
    // Records plus the append row, when there is one.
    virtual long GetEntryCount() const = 0;
    virtual BOOL HasAppendRow() const = 0;
    virtual long GetTopRow() const = 0;
    virtual int GetRowsPerPage() const = 0;
    virtual int GetColumnCount() const = 0;
    // The cell of a row and field; FALSE when the row is not on the page.
    virtual BOOL GetCellRect(long row, int field, CRect& rect) const = 0;
    // Scrolls so that the row (the column) is on the page.
    virtual void EnsureRowVisible(long row) = 0;
    virtual void EnsureColumnVisible(int field) = 0;
    virtual void InvalidateRow(long row) = 0;
    virtual void InvalidateGrid() = 0;
    // The text the grid shows in a cell; SetCellText overrides it until the
    // row is read again (ReadRow) or the grid reloads.
    virtual CString GetCellText(long row, int field) = 0;
    virtual void SetCellText(long row, int field, const CString& text) = 0;
    virtual void ReadRow(long row) = 0;
    // The field whose cell the editor covers, -1 none.
    virtual void SetEditColumn(int field) = 0;
    virtual int GetEditColumn() const = 0;
    // The column selection (header clicks).
    virtual int GetSelectedColumnCount() const = 0;
    virtual BOOL IsColumnSelected(int field) const = 0;
    virtual std::vector<int> GetSelectedColumns() const = 0;
    // Selects first .. last (field indexes, either order), adding to the
    // selection or replacing it.
    virtual void SelectColumns(int first, int last, BOOL add) = 0;
    // -1: every column.
    virtual void DeselectColumn(int field) = 0;
    virtual int GetSelectionAnchor() const = 0;
};

// Makes the record edit controller of a record view. Installed by the code
// that provides the controller; without one the view moves, marks and
// shows records but opens no cell editor.
using DBRecordEditFactory = std::unique_ptr<IDBRecordEdit> (*)(CDBDocument& document,
                                                               IDBRecordView& view);
void DBSetRecordEditFactory(DBRecordEditFactory factory);
DBRecordEditFactory DBGetRecordEditFactory();
