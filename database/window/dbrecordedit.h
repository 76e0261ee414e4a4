// CDBRecordEdit: the record edit controller of one database document. It
// stands between the record list (rows are record rows of the record index,
// then an empty append row), the document and the data-access layer: it
// keeps the state of every row, the cell being edited with the text it was
// opened with, the texts typed into the current row and not yet stored (as
// the layer's pending texts), stores a changed row and inserts a new one
// when the user leaves it, and records the undo steps of record edits.
//
// Typed text is converted by the field's written rules (dbfieldtypes.h) and
// then offered to the database engine in a one-field work table of the
// scratch database, so that a text the engine would refuse (size, required,
// the field's validation rule) is refused while the user is still in the
// cell, with the engine's reason.
//
// The record view and the record form drive it; it needs no window and is
// driven headless by the tests.
#pragma once

#include "database/document/dbdocument.h"
#include "database/window/dbcelledit.h"
#include "database/window/dbwindefs.h"

#include <functional>
#include <map>
#include <memory>

// "The value typed does not fit the field's type..."
constexpr UINT IDP_DB_CONVERT_FAILED = 17628;
// "Record %1 could not be stored: %2 ..."
constexpr UINT IDP_DB_ROW_REFUSED = 17762;

// MoveTo results.
constexpr LRESULT DBMOVE_OK = 0;
constexpr LRESULT DBMOVE_STORE_FAILED = LRESULT(0x80000001);
constexpr LRESULT DBMOVE_OUTSIDE = LRESULT(0x80000002);

// The cell being edited, as the controller sees the editor over it.
struct DBCellEditor {
    long row = -1;
    int column = -1;
    CString initialText;
    CString text;
    BOOL modifiable = TRUE;
    // Bit 1: the last validation or store of the edit failed.
    DWORD state = 0;
    BOOL IsModified() const { return text != initialText; }
};

class CDBRecordEdit : public IDBRecordEdit, public IDBRowStore {
public:
    // view: the record view whose grid the editor opens over (null: headless).
    explicit CDBRecordEdit(CDBDocument* document, IDBRecordView* view = nullptr);
    // Installs the controller as the record views' (DBSetRecordEditFactory).
    static void Register();
    ~CDBRecordEdit() override;
    CDBRecordEdit(const CDBRecordEdit&) = delete;
    CDBRecordEdit& operator=(const CDBRecordEdit&) = delete;

    CDBDocument* GetDocument() const { return m_pDocument; }

    // ---- rows ----
    // Record rows, then the new row being typed (if any), then the append row.
    long GetRowCount() const;
    long GetAppendRow() const;
    // The row typed into the append row and not yet inserted, or -1.
    long GetNewRow() const { return m_bNewRow ? RecordCount() : -1; }
    DWORD GetRowFlags(long row) const override;
    // The text a cell shows: the pending text of the current row's changed
    // columns, else the stored value's display text.
    CString GetCellText(long row, int column);

    // ---- navigation (DBNAV_* codes) ----
    // Whether the current row may be left: the edit ends and the row is stored.
    BOOL CanMove() override;
    BOOL CanMoveTo(UINT code, long row);
    // Stores the current row when it changed (or inserts it when new) and
    // moves; DBMOVE_STORE_FAILED keeps the row and its typing.
    LRESULT Move(UINT code, long row);
    BOOL MoveTo(UINT code, long row) override { return Move(code, row) == DBMOVE_OK; }
    // Enter (or Right) in the last field column: the next record's first
    // column. On the last record there is no next record, and the append row
    // is never entered this way: the row is stored and the edit stays where
    // it is. FALSE when the row could not be stored.
    BOOL MoveForEnter(int column, long& row, int& nextColumn);

    // ---- cell editing ----
    // Opens the editor on a column of the current row; FALSE when the open
    // edit does not validate or the column is outside the table.
    LRESULT BeginEditAt(int column, LPARAM how) override;
    void ReadRow(long) override {}
    DBCellEditor* GetEditor() const { return m_pEditor.get(); }
    // The user typed into the open editor.
    void SetEditorText(const CString& text);
    // Validates the open editor's text (see the header comment). FALSE, with
    // the message shown when asked and in error when given, keeps the editor.
    BOOL ValidateEdit(BOOL showError, CString* error = nullptr);
    // Ends the edit: with store validates the editor's text (FALSE keeps the
    // editor), with writeRow also stores the row (FALSE: refused, kept).
    BOOL EndEdit(BOOL store, BOOL writeRow, BOOL report, CString* error) override;
    // Esc: the cell gets its opening text back; a second Esc (the cell
    // unchanged) drops the whole row's typing, and a new row that holds
    // nothing more goes away.
    void CancelEdit();
    void DestroyEditor() { DestroyCellEditor(); }

    // ---- the record view's hooks ----
    BOOL HasCellEditor() const override { return m_pEditor != nullptr; }
    void DestroyCellEditor() override;
    void SelectEditText() override;
    BOOL GetCellEditorRect(CRect& rect) const override;
    BOOL CreateCellEditor(const EditRequest& request, BOOL selectAll, BOOL rowChanged) override;
    LRESULT OnCellMessage(UINT message, WPARAM row, LPARAM column) override;
    CDBCellEdit* GetCellEditWindow() const { return m_pWidget.get(); }

    // The written rules: converts a typed text for a field of the open
    // table and lets the engine check it. valueText receives the text handed
    // to the data layer, displayText what the cell shows.
    BOOL ConvertValue(int column, CString& text, BOOL showError, CString& valueText,
                      CString* error = nullptr, COleVariant* value = nullptr);
    BOOL IsShowingConvertError() const { return m_bConvertError; }

    // ---- the changed columns of the current row ----
    void ResetChangedColumns();
    void SetColumnChanged(int column, BOOL changed);
    BOOL IsColumnChanged(int column) const;
    BOOL HasChangedColumns() const;

    // ---- storing ----
    // Writes the changed or new row. FALSE at a row the database refuses:
    // the user is told which row and why, and the typing is kept.
    BOOL CommitRows(int mode) override;
    BOOL UndoTyping() override;
    BOOL HasTyping() const override { return HasCellEditor(); }
    void AfterUndo(DWORD kind) override;
    void SaveColumnSelection() override;
    void RestoreColumnSelection(BOOL restore) override;

    // Find and replace: rows stored meanwhile keep no undo copy.
    void BeginSearchMode() { m_bSearchMode = TRUE; }
    void EndSearchMode() { m_bSearchMode = FALSE; }
    BOOL IsSearchMode() const { return m_bSearchMode; }

private:
    // The engine's own rules (size, required, the field's validation rule)
    // on a record of a one-field work table of the field's structure in the
    // scratch database: refused receives the engine's text when it refuses
    // the value. FALSE when no work table could be made (nothing checked).
    BOOL CheckWithEngine(const CDaoFieldInfo& info, const COleVariant& value, const CString& typed,
                         CString& refused);
    long RecordCount() const;
    long CurrentRow() const;
    int FieldCount() const;
    BOOL StoreRow(BOOL keepUndo);
    void ReportRefusedRow(long row, const CString& reason);
    void RecordCellEdit(int column, const CString& before, BOOL hadPending);
    void DropRowTyping();
    void SyncFromWidget();
    void AfterStore(long row, BOOL wasNew);
    void OpenCell(long row, int column, LPARAM code);
    void CellMoveVertical(int delta, int column);
    void EnterOnCell(int column);

    CDBDocument* m_pDocument;
    IDBRecordView* m_pView = nullptr;
    std::unique_ptr<CDBCellEdit> m_pWidget;
    // Cancels the deferred cell messages of a controller that has gone.
    std::unique_ptr<class QObject> m_guard;
    BOOL m_bStoring = FALSE;
    std::unique_ptr<DBCellEditor> m_pEditor;
    std::map<int, BOOL> m_changed;
    // The converted values of the changed columns of the current row.
    std::map<int, COleVariant> m_values;
    std::map<int, CString> m_display;
    BOOL m_bNewRow = FALSE;
    // The append row is the current row (no record is current).
    BOOL m_bOnAppendRow = FALSE;
    BOOL m_bConvertError = FALSE;
    BOOL m_bSearchMode = FALSE;
};
