// CDBListCtrl: the record grid of a database window. An owner-drawn grid of
// cells under a header of field names, drawn with the drawing layer's CDC.
// Its vertical scroll bar ranges over every entry of the record index (the
// records and the append row) while the grid reads only the rows it shows,
// a window of at most 151 rows, so tables of any size scroll without being
// loaded. The header reports clicks (column selection), divider drags and
// double-clicks (column widths) and the start of a drag of a selected column.
// Key presses, right clicks and scroll moves go to the owner record view.
#pragma once

#include "database/window/dbselection.h"
#include "database/window/dbwindefs.h"
#include "platform/framework/view.h"
#include "platform/gdi/font.h"

#include <map>
#include <memory>
#include <vector>

class CDBDocument;
class CDBRecordView;

constexpr UINT kDBGridControlId = 17500;
// Style flags.
constexpr DWORD DBGRID_RECORDS = 1;       // column selection, record navigation
constexpr DWORD DBGRID_HIGHLIGHT = 2;     // marked rows drawn highlighted
constexpr DWORD DBGRID_CLICKEDIT = 4;     // a click opens the cell editor
constexpr DWORD DBGRID_LINES = 0x40;      // grid lines
constexpr DWORD DBGRID_RECORDVIEW = 0x80; // drawn for a record view
constexpr DWORD DBGRID_ALL = 0xFF;

constexpr int kDBGridHeaderHeight = 20;
constexpr int kDBGridRowHeight = 18;
constexpr long kDBGridMaxLoadedRows = 151;
constexpr int kDBGridMinColumnWidth = 80;
constexpr int kDBGridCellTextBytes = 260;
// A cell keeps at most this much of its value's text (the editor reads the
// whole value); longer texts are measured as this many digits.
constexpr int kDBCellTextBytes = 2000;
// The records whose texts the column widths are measured on.
constexpr long kDBWidthSampleRows = 3;

class CDBListCtrl : public CView, public IDBRecordGrid {
    DECLARE_DYNAMIC(CDBListCtrl)
public:
    explicit CDBListCtrl(CDBRecordView* owner = nullptr);
    ~CDBListCtrl() override;

    // Creates the grid as a child of parent over rect (parent client coordinates).
    BOOL CreateGrid(CWnd* parent, const CRect& rect, UINT id);
    void SetStyle(DWORD flags) { m_style = flags; }
    DWORD GetStyle() const { return m_style; }

    // ---- contents ----
    // Reads the open source's columns and entry count from the document and
    // goes to the top; appendRow: the last entry is the append row.
    void Load(CDBDocument* document, BOOL appendRow);
    // No rows and no columns.
    void Clear();
    BOOL IsLoaded() const { return m_document != nullptr; }
    // Forgets the read rows (the records changed under the grid).
    void ForgetRows();
    // The number of entries changed (a record was added or removed).
    void SetEntryCount(long entries);
    int GetColumnWidth(int field) const;
    void SetColumnWidth(int field, int width);
    CString GetColumnName(int field) const;
    void SetColumnAlignment(const std::vector<UINT>& alignment);
    UINT GetColumnAlignment(int field) const;
    // The rows read from the table so far (the loaded window).
    long GetLoadedFirst() const { return m_cacheFirst; }
    long GetLoadedCount() const { return long(m_cache.size()); }

    // ---- scrolling ----
    // Shows row at the top (clamped to the last page).
    void SetTopRow(long row);
    long GetLastTopRow() const;
    int GetHorizontalOffset() const { return m_xOffset; }
    void SetHorizontalOffset(int x);
    // The scroll bar's action (SB_* code) as the user's scroll bar gives it.
    void OnVScroll(UINT code, int position);
    // The start position of the running thumb drag.
    int GetTrackStart() const { return m_trackStart; }

    // ---- geometry ----
    // -1 above the rows (the header), -2 below the last row; else the row.
    long RowFromPoint(CPoint point) const;
    // The field under x (grid client coordinates); -1 left of the first, the
    // field count right of the last.
    int ColumnFromPoint(int x) const;
    CRect GetColumnRect(int field) const;
    int GetClientWidth() const;
    int GetClientHeight() const;
    // Width that shows the header and the visible texts of a column.
    int FitColumnWidth(int field);
    // The font of the header and the cells (the database list font when
    // the grid is made).
    void SetListFont(const LOGFONT& font);
    CFont& GetListFont() { return m_font; }

    // ---- column selection ----
    // The selection holds field indexes. Every change goes through it and
    // InvertChangedColumns repaints only the columns whose state differs
    // from the last drawn one.
    // The header click of a column with the Ctrl and Shift states.
    void OnColumnClick(int field, BOOL control, BOOL shift);
    void SetSelectionAnchor(int field) { m_pSelection->SetAnchor(field); }
    // Changes the state of every column from first to last.
    void ToggleColumns(int first, int last);
    // The first selected column at or after field, -1 when none.
    int GetNextSelectedColumn(int field) const;
    // The last selected column at or before field (-2: from the last
    // column), -1 when none.
    int GetPrevSelectedColumn(int field) const;
    // The selection's history: saved before an edit that an undo may take
    // back, restored by that undo, dropped when the edit did not happen.
    void SaveColumnSelection() { m_pSelection->PushHistory(); }
    void RestoreColumnSelection();
    BOOL DropColumnSelectionHistory() { return m_pSelection->DropHistory(); }
    // A new, empty selection (a new source was loaded).
    void ResetColumnSelection();
    // Repaints the columns whose selection changed since the last drawing.
    void InvertChangedColumns();
    const CDBSelection& GetColumnSelection() const { return *m_pSelection; }

    // ---- IDBRecordGrid ----
    CWnd* GetGridWnd() override { return this; }
    long GetEntryCount() const override { return m_entries; }
    BOOL HasAppendRow() const override { return m_appendRow; }
    long GetTopRow() const override { return m_top; }
    int GetRowsPerPage() const override;
    int GetColumnCount() const override { return int(m_columns.size()); }
    BOOL GetCellRect(long row, int field, CRect& rect) const override;
    void EnsureRowVisible(long row) override;
    void EnsureColumnVisible(int field) override;
    void InvalidateRow(long row) override;
    void InvalidateGrid() override { Invalidate(FALSE); }
    CString GetCellText(long row, int field) override;
    void SetCellText(long row, int field, const CString& text) override;
    void ReadRow(long row) override;
    void SetEditColumn(int field) override { m_editColumn = field; }
    int GetEditColumn() const override { return m_editColumn; }
    int GetSelectedColumnCount() const override;
    BOOL IsColumnSelected(int field) const override;
    std::vector<int> GetSelectedColumns() const override;
    void SelectColumns(int first, int last, BOOL add) override;
    void DeselectColumn(int field) override;
    int GetSelectionAnchor() const override { return m_pSelection->GetAnchor(); }

    // ---- CView ----
    void OnDraw(CDC* dc) override;
    bool PreQtEvent(QWidget* widget, QEvent* event) override;
    void OnScrolledByWidget(int dx, int dy) override;

    // Message handlers.
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnRButtonDown(UINT flags, CPoint point);
    void OnRButtonUp(UINT flags, CPoint point);
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    void OnSize(UINT type, int cx, int cy);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    DECLARE_MESSAGE_MAP()

private:
    struct Column {
        CString name;
        int width = kDBGridMinColumnWidth;
        UINT align = 0;
        // The value has a text form (or is Yes/No); other cells show "-".
        BOOL shownAsText = TRUE;
    };
    // Widens the columns to the average width of the first records' texts.
    void MeasureSampleRows(CDC& measure);
    // The header divider at x (the field whose right edge it is), or -1.
    int DividerFromPoint(int x) const;
    int ColumnLeft(int field) const;
    int TotalWidth() const;
    void UpdateScrollBars();
    void EnsureRowsRead(long first, long last);
    void ReadRows(long first, long count, std::vector<std::vector<CString>>& out);
    void DrawHeader(CDC* dc, int width);
    void DrawRow(CDC* dc, long row, int y, int width);
    BOOL EndOwnerEdit();
    void BeginHeaderDrag(int field);
    void ConnectScrollBars();

    CDBRecordView* m_owner;
    CDBDocument* m_document = nullptr;
    CFont m_font;
    DWORD m_style = DBGRID_LINES;
    std::vector<Column> m_columns;
    long m_entries = 0;
    BOOL m_appendRow = FALSE;
    long m_top = 0;
    int m_xOffset = 0;
    int m_editColumn = -1;
    // The loaded window of rows: texts of rows m_cacheFirst ...
    long m_cacheFirst = 0;
    std::vector<std::vector<CString>> m_cache;
    std::map<std::pair<long, int>, CString> m_overrides;
    // The column selection (field indexes), never null.
    std::unique_ptr<CDBSelection> m_pSelection;
    int m_lastClicked = -1;
    // Header mouse state.
    enum class HeaderMode { None, Press, Track, Drag };
    HeaderMode m_headerMode = HeaderMode::None;
    int m_headerField = -1;
    CPoint m_pressPoint;
    int m_trackWidth = 0;
    BOOL m_headerDragging = FALSE;
    int m_trackStart = 0;
    BOOL m_settingScroll = FALSE;
};
