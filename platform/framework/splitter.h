// Splitter windows: a grid of panes (usually views of one document) in rows
// and columns with draggable bars between them. A dynamic splitter starts with
// one pane and lets the user split it (split boxes beside the scroll bars, or
// SplitRow/SplitColumn) up to its maximum of rows and columns; dragging a bar
// until a pane is smaller than its minimum joins the panes again. A static
// splitter has a fixed grid.
//
// With WS_HSCROLL / WS_VSCROLL the splitter shows one shared horizontal scroll
// bar per column and one shared vertical bar per row: the panes of a column
// always show the same horizontal position, those of a row the same vertical
// one. The panes' own scroll bars are then hidden but keep their positions,
// so CScrollView code reads and sets its position as usual.
//
// Panes are found by control id: pane (row, col) has AFX_IDW_PANE_FIRST +
// 16 x row + col, the shared bars AFX_IDW_HSCROLL_FIRST + col and
// AFX_IDW_VSCROLL_FIRST + row. Derived splitters may keep windows of their own
// in the cells (rulers, headers): they override RecalcLayout, call the base
// first and then move their windows and the panes inside GetCellRect.
#pragma once

#include "platform/framework/wnd.h"

#include <vector>

class CView;
class QScrollBar;
struct CCreateContext;

constexpr DWORD SPLS_DYNAMIC_SPLIT = 0x0001;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr UINT AFX_IDW_HSCROLL_FIRST = 0xEA00;
constexpr UINT AFX_IDW_VSCROLL_FIRST = 0xEA10;

class CSplitterWnd : public CWnd {
    DECLARE_DYNAMIC(CSplitterWnd)
public:
    struct CRowColInfo {
        int nMinSize = 0;   // below this the row or column is not shown
        int nIdealSize = 0; // the size the user chose
        int nCurSize = 0;   // the size after the last layout
    };

    CSplitterWnd();
    ~CSplitterWnd() override;

    // A dynamic splitter of at most nMaxRows x nMaxCols (1 or 2 each) with one
    // pane, a view of the context's view class on the context's document;
    // later panes get the same class and the document of the active pane.
    // When the parent is a frame the splitter becomes its client.
    BOOL Create(CWnd* pParentWnd, int nMaxRows, int nMaxCols, SIZE sizeMin,
                CCreateContext* pContext,
                DWORD dwStyle = 0x50000000 | WS_HSCROLL | WS_VSCROLL | SPLS_DYNAMIC_SPLIT,
                UINT nID = AFX_IDW_PANE_FIRST);
    // A static splitter of nRows x nCols (up to 16 each); the caller creates
    // every pane with CreateView before the splitter is shown.
    BOOL CreateStatic(CWnd* pParentWnd, int nRows, int nCols, DWORD dwStyle = 0x50000000,
                      UINT nID = AFX_IDW_PANE_FIRST);
    // Creates the pane (row, col) from a creatable CWnd class; with no context,
    // a view shows the document of the active pane (or of pane 0, 0).
    virtual BOOL CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit,
                            CCreateContext* pContext);

    DWORD GetStyle() const { return m_dwStyle; }
    int GetRowCount() const { return m_nRows; }
    int GetColumnCount() const { return m_nCols; }
    int GetMaxRowCount() const { return m_nMaxRows; }
    int GetMaxColumnCount() const { return m_nMaxCols; }
    void GetRowInfo(int row, int& cyCur, int& cyMin) const;
    void SetRowInfo(int row, int cyIdeal, int cyMin);
    void GetColumnInfo(int col, int& cxCur, int& cxMin) const;
    void SetColumnInfo(int col, int cxIdeal, int cxMin);

    CWnd* GetPane(int row, int col) const;
    int IdFromRowCol(int row, int col) const { return int(AFX_IDW_PANE_FIRST) + row * 16 + col; }
    // TRUE when the window is one of the panes; its row and column are returned.
    BOOL IsChildPane(const CWnd* pWnd, int* pRow, int* pCol) const;
    // The frame's active view when it is a pane, else the pane with the focus.
    virtual CWnd* GetActivePane(int* pRow = nullptr, int* pCol = nullptr);
    virtual void SetActivePane(int row, int col, CWnd* pWnd = nullptr);
    // The shared scroll bar of a pane (SB_HORZ: its column's, SB_VERT: its
    // row's), or nullptr when the splitter has none.
    CScrollBar* GetPaneScrollBar(const CWnd* pPane, int nBar) const;

    // Lays out rows, columns, panes, shared scroll bars and split boxes.
    virtual void RecalcLayout();
    // Split the last row (column) at cyBefore (cxBefore) pixels from its top
    // (left); FALSE when the maximum is reached or either part would be below
    // its minimum size.
    virtual BOOL SplitRow(int cyBefore);
    virtual BOOL SplitColumn(int cxBefore);
    // Destroys the pane's window; the active pane moves to another pane first.
    virtual void DeleteView(int row, int col);
    // Remove a row (column) with its panes and scroll bar; later rows move up
    // and their panes and bars take the ids of their new places.
    virtual void DeleteRow(int rowDelete);
    virtual void DeleteColumn(int colDelete);
    // Where the user let go of the bar below row (right of column) at y (x),
    // in splitter coordinates: sets the row's size, or removes a row that got
    // smaller than its minimum (dynamic splitters). The caller lays out again.
    virtual void TrackRowSize(int y, int row);
    virtual void TrackColumnSize(int x, int col);

    // Scrolls pViewFrom by the amount and, so the grid stays aligned, the other
    // panes of its row vertically and of its column horizontally. TRUE when
    // anything scrolled (or could, with bDoScroll FALSE).
    virtual BOOL DoScrollBy(CView* pViewFrom, CSize sizeScroll, BOOL bDoScroll = TRUE);

    // Message handlers (through the message map).
    int OnCreate(LPCREATESTRUCT) { return 0; }
    void OnSize(UINT nType, int cx, int cy);
    // Default wheel handling of the panes: the active pane scrolls vertically,
    // by the wheel's notches times its line size, at most one page.
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);

    // Drawn by the widget: the bars, the split boxes and the drag tracker.
    void PaintSplitter(class QPainter& painter);

protected:
    DECLARE_MESSAGE_MAP()

    // The cell of a pane after the last layout, in splitter coordinates; the
    // panes fill their cells unless a derived RecalcLayout moves them.
    CRect GetCellRect(int row, int col) const;
    // The area the rows and columns share (the client less the shared bars).
    CRect GetInsideRect() const;
    BOOL CreateScrollBarCtrl(BOOL bHorz, UINT nID);
    void ActivateNext(CWnd* pLeaving);
    // The direct child with the control id (not searched deeper, so that
    // nested splitters keep their own panes).
    CWnd* GetChildById(int nID) const;
    QScrollBar* GetSharedBar(BOOL bHorz, int index) const;
    // Keeps the shared bars and the panes' own bars in step.
    void HookPaneScrolling(CWnd* pPane);
    void PaneScrolled(QWidget* paneWidget, BOOL bHorz);
    void SharedBarMoved(QScrollBar* bar);

    int m_nMaxRows = 1, m_nMaxCols = 1;
    int m_nRows = 0, m_nCols = 0;
    DWORD m_dwStyle = 0;
    BOOL m_bHasHScroll = FALSE, m_bHasVScroll = FALSE;
    CRuntimeClass* m_pDynamicViewClass = nullptr;
    std::vector<CRowColInfo> m_pRowInfo;
    std::vector<CRowColInfo> m_pColInfo;
    // Gap between rows and columns (the bar) and the split box's thickness.
    int m_cxSplitterGap = 6, m_cySplitterGap = 6;
    int m_cxSplitBox = 7, m_cySplitBox = 7;

private:
    enum HitKind { noHit, vSplitBox, hSplitBox, rowBar, colBar };
    HitKind HitTest(CPoint pt, int* index) const;
    HitKind m_tracking = noHit;
    int m_trackIndex = 0;
    CRect m_trackRect;
    bool m_syncing = false;
};
