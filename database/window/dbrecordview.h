// CDBRecordView: the right pane of a database window. It shows the records
// of the open table in the record grid (CDBListCtrl), draws a 16-pixel strip
// of row headers at its left edge (current, append and changed markers,
// marked rows pushed), and turns clicks, drags and keys on the strip and the
// grid into row marks and record moves. Records, bookmarks and marks live in
// the document's record index; the view holds none of them.
#pragma once

#include "database/window/dbwindefs.h"
#include "platform/framework/view.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <memory>
#include <vector>

class CDBDocument;
class CDBListCtrl;
class CDBRecordFormDlg;

constexpr int kDBRowHeaderWidth = 16;
constexpr UINT_PTR kDBAutoScrollTimer = 1000;
constexpr UINT kDBAutoScrollDelay = 100;
// Row-header markers.
constexpr UINT IDB_DB_ROW_CURRENT = 17106;
constexpr UINT IDB_DB_ROW_APPEND = 17107;
constexpr UINT IDB_DB_ROW_CHANGED = 17108;
// Commands of the record view.
constexpr UINT ID_DB_CANCEL_EDIT = 32768;

class CDBRecordView : public CView, public IDBRecordView {
    DECLARE_DYNCREATE(CDBRecordView)
public:
    CDBRecordView();
    ~CDBRecordView() override;

    // Registers the view as the right pane of database windows.
    static void Register();

    CDBDocument* GetDocument() const;
    CDBListCtrl* GetListCtrl() const { return m_pGrid; }

    // ---- IDBRecordView ----
    BOOL EndEdit(BOOL store, BOOL writeRow, BOOL report, CString* error) override;
    BOOL ReloadRecords() override;
    BOOL RefillRecords() override;
    void ClearList(BOOL noUpdate) override;
    void ClearGridArea() override;
    void DestroyCellEditor() override;
    void SelectEditText() override;
    BOOL GetSelectedFields(BOOL editableOnly, std::vector<int>& fields) override;
    BOOL HasEditableFields() const override;
    BOOL IsReadOnly() const override;
    void UnlinkClipboardRecords() override {}
    void ResetColumnPositions() override;
    void SetSelectionAnchor(int column) override;
    BOOL GetCellEditorRect(CRect& rect) const override;
    IDBRecordGrid* GetGrid() override;
    LRESULT EditCell(EditRequest* request, LPARAM code) override;
    void RedrawRowHeaders(long first, long last) override;
    IDBRecordEdit* GetRecordEdit() override { return m_pEdit.get(); }

    // ---- records ----
    // Records plus the append row (when the table can take records).
    long GetEntryCount() const;
    // The current list row: the index's current row, or the append row.
    long GetCurrentRow() const;
    // The DBROW_* flags of a list row.
    DWORD GetRowFlags(long row) const;
    // Moves the current record (DBNAV_* with row for DBNAV_GOTO/TRACK) and
    // keeps it on the page; FALSE when it did not move.
    BOOL MoveTo(UINT code, long row = -1);
    // Adds a record from field texts (missing: Null); it becomes current.
    BOOL AppendRecord(const std::vector<CString>& texts);
    // Clears every mark (and redraws).
    void ClearMarks();
    // Marks the rows from the anchor to row (the extension row follows).
    void SelectRowsTo(long row);
    // Marks every record and tells the linked labels.
    void SelectAllRecords();
    // The rows after the strip's hit test: -1 above, -2 below, else the row
    // on the page (0 = the top row).
    long HitTestRowHeader(CPoint point) const;
    // The selected-field list that GetSelectedFields filled.
    const std::vector<int>& GetSelectedFieldList() const { return m_selectedFields; }
    // Whether a drag of the selected columns would carry a field a label can
    // take (the grid asks before it starts the "Merge" drag).
    BOOL CanStartMergeDrag();
    // The "Merge" drag of the selected fields (WM_DBV_BEGINDRAG); it runs to
    // its end inside this call.
    LRESULT OnBeginMergeDrag(WPARAM, LPARAM);
    // The grid's header was clicked: row marks go.
    void OnGridColumnClick();
    // The grid scrolled: the strip follows.
    void OnGridScrolled();
    // The grid's vertical scroll (WM_DBGRID_VSCROLL).
    LRESULT OnGridVScroll(WPARAM code, LPARAM position);
    CDBRecordFormDlg* GetRecordForm() const { return m_pForm; }
    // Runs the record form on the current record (44028).
    void OnRecordForm();
    void OnUpdateRecordForm(CCmdUI* cmdUI);
    void OnSelectAll();
    void OnUpdateSelectAll(CCmdUI* cmdUI);
    void OnCancelEdit();
    void OnFindNext();
    // Record clipboard commands on the marked records, and undo.
    BOOL CanCopy() const;
    BOOL CanCut() const;
    BOOL CanPaste() const;
    BOOL CanClear() const;
    void OnEditCopy();
    void OnEditCut();
    void OnEditPaste();
    void OnEditClear();
    void OnEditUndo();
    void OnUpdateEditCopy(CCmdUI* cmdUI);
    void OnUpdateEditCut(CCmdUI* cmdUI);
    void OnUpdateEditPaste(CCmdUI* cmdUI);
    void OnUpdateEditClear(CCmdUI* cmdUI);
    void OnUpdateEditUndo(CCmdUI* cmdUI);
    // The widths of the selected columns, in column order.
    std::vector<int> GetSelectedColumnWidths() const;
    // The records changed under the grid (added, removed, restored): the
    // grid counts and reads them again.
    void OnRecordsChanged();

    // ---- CView ----
    void OnDraw(CDC* dc) override;
    BOOL Create(CWnd* parent, UINT id, CCreateContext* context) override;
    BOOL DestroyWindow() override;
    bool PreQtEvent(QWidget* widget, QEvent* event) override;

    // Message handlers.
    void OnSize(UINT type, int cx, int cy);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnRButtonDown(UINT flags, CPoint point);
    void OnRButtonUp(UINT flags, CPoint point);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnTimer(UINT_PTR id);
    LRESULT OnKeySelect(WPARAM key, LPARAM);
    LRESULT OnEditCellMessage(WPARAM request, LPARAM code);
    LRESULT OnCellMove(WPARAM row, LPARAM column);
    LRESULT OnContextMenuMessage(WPARAM, LPARAM);
    LRESULT OnGotoTop(WPARAM, LPARAM);
    LRESULT OnEndEditMessage(WPARAM, LPARAM);
    LRESULT OnRelayout(WPARAM, LPARAM);

protected:
    DECLARE_MESSAGE_MAP()

private:
    void DrawRowHeaders(CDC* dc);
    void DrawHeaderCell(CDC* dc, CRect cell, UINT marker, BOOL pushed);
    // The last row of a drag or key extension, or -1.
    long DragSelectTo(CPoint point);
    void StopAutoScroll();
    // The row the list's page shows at row offset r.
    long RowAtOffset(long r) const { return r; }
    BOOL IsAppendRow(long row) const;

    CDBListCtrl* m_pGrid = nullptr;
    std::unique_ptr<IDBRecordEdit> m_pEdit;
    CDBRecordFormDlg* m_pForm = nullptr;
    std::vector<int> m_selectedFields;
    CSize m_clientSize;
    // The current row is the append row (the index keeps the last record).
    BOOL m_bOnAppendRow = FALSE;
    // The row a Shift+key extension reached, -1 none.
    long m_extensionRow = -1;
    // Row-header drag.
    BOOL m_bDragging = FALSE;
    long m_dragAnchor = -1;
    long m_dragLast = -1;
    CPoint m_dragPoint;
    // Bit 0: the autoscroll timer runs; bit 1: it scrolls upward.
    UINT m_autoScroll = 0;
    // Keyboard modifiers of the key being handled.
    BOOL m_bShift = FALSE;
    BOOL m_bControl = FALSE;
};
