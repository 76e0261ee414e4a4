/*
 * Divides one window into a grid of panes, shares scroll bars between them and lets the user
 * resize, add and remove rows and columns by dragging. The sizes in m_pRowInfo and m_pColInfo
 * drive the layout: a drag or split sets ideal sizes, RecalcLayout turns them into current sizes,
 * and panes and bars are placed from those. Panes and shared bars are not held in members but
 * found among the widget's direct children by control id, so ids have to follow the row and column
 * numbers. Scrolling passes both ways between panes and shared bars, with m_syncing stopping the
 * echo. The window is created first, then its panes through CreateView, then RecalcLayout places
 * them.
 */
#include "platform/framework/splitter.h"

#include "platform/framework/doctemplate.h"
#include "platform/framework/document.h"
#include "platform/framework/frame.h"
#include "platform/framework/view.h"
#include "platform/framework/wndbridge.h"
#include "platform/gdi/syscolors.h"

#include <QAbstractScrollArea>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <climits>

IMPLEMENT_DYNAMIC(CSplitterWnd, CWnd)

namespace {

// The splitter's own widget: paints the bars, split boxes and the tracker;
// everything else arrives as messages through the bridge.
class SplitterWidget : public zvfw::Bridge<QWidget> {
public:
    SplitterWidget(CSplitterWnd* owner, QWidget* parent) : Bridge(owner, parent) {
        // Without mouse tracking Qt reports moves only while a button is held, and OnMouseMove
        // could not change the cursor when the pointer merely hovers over a bar.
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The cast gives null when there is no owner, and then nothing is painted.
        if (auto* s = dynamic_cast<CSplitterWnd*>(m_owner))
            s->PaintSplitter(p);
    }
};

// Sizes the rows (or columns): each takes its ideal size while there is room,
// the last one takes the rest; one that cannot get its minimum is not shown
// and its room goes to the one before it. A gap separates neighbours.
void LayoutRowCol(std::vector<CSplitterWnd::CRowColInfo>& info, int count, int size, int gap) {
    // Example with two rows of ideal 40 and minimum 10 and a gap of 5: a size of 100 gives 40 and
    // 55, while a size of 50 leaves 5 for the second, which is hidden, and the first grows to 40 +
    // 5 + 5 = 50.
    int remaining = std::max(0, size);
    int lastShown = -1;
    for (int i = 0; i < count; ++i) {
        CSplitterWnd::CRowColInfo& r = info[size_t(i)];
        if (remaining <= 0) {
            r.nCurSize = 0;
            continue;
        }
        // The first entry is exempt from this test: it has no neighbour before it that could take
        // its room, so it is shown even below its minimum.
        if (i > 0 && remaining < r.nMinSize) {
            // No room for this one: the one before takes the rest, gap included.
            r.nCurSize = 0;
            if (lastShown >= 0)
                info[size_t(lastShown)].nCurSize += remaining + gap;
            remaining = 0;
            continue;
        }
        // An ideal size below the minimum means collapsed and yields 0. The last entry ignores its
        // ideal size, which is why a drag only needs to set the entry before the bar.
        int want = i == count - 1 ? remaining : (r.nIdealSize < r.nMinSize ? 0 : r.nIdealSize);
        r.nCurSize = std::min(want, remaining);
        remaining -= r.nCurSize;
        if (r.nCurSize > 0)
            lastShown = i;
        if (i < count - 1) {
            // The gap is taken even after an entry of size 0, so a collapsed row keeps its bar and
            // can be dragged open again. When no more than the gap is left, this entry absorbs it
            // and the later ones get 0.
            if (remaining > gap) {
                remaining -= gap;
            } else {
                r.nCurSize += remaining;
                remaining = 0;
            }
        }
    }
}

// Start of an entry: the current sizes before it plus one gap for each. With sizes 40 and 55 and a
// gap of 5, entry 1 starts at 45. Hidden entries count their gap as well.
int Offset(const std::vector<CSplitterWnd::CRowColInfo>& info, int index, int gap) {
    int pos = 0;
    for (int i = 0; i < index; ++i)
        pos += info[size_t(i)].nCurSize + gap;
    return pos;
}

// The size a split leaves for the new part; -1 when either part would be
// below its minimum.
int CanSplit(const CSplitterWnd::CRowColInfo& before, const CSplitterWnd::CRowColInfo& after,
             int sizeBefore, int gap) {
    // Example: splitting a row of 200 at 80 with a gap of 7 leaves 200 - 80 - 7 = 113 for the new
    // one.
    int sizeNew = before.nCurSize - sizeBefore - gap;
    if (sizeBefore < before.nMinSize || sizeNew < after.nMinSize)
        return -1;
    return sizeNew;
}

} // namespace

// The three button and move handlers together form one drag: down picks the bar or box, move
// places the tracker, up applies the result.
BEGIN_MESSAGE_MAP(CSplitterWnd, CWnd)
ON_WM_SIZE()
ON_WM_MOUSEWHEEL()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CSplitterWnd::CSplitterWnd() = default;
CSplitterWnd::~CSplitterWnd() = default;

// Creates the grid with a fixed number of rows and columns but no panes; the caller fills the
// cells through CreateView. The limit of 16 comes from the pane ids, which give a column 16 values
// per row.
BOOL CSplitterWnd::CreateStatic(CWnd* parent, int rows, int cols, DWORD style, UINT nID) {
    if (m_pWidget || rows < 1 || cols < 1 || rows > 16 || cols > 16)
        return FALSE;
    m_nRows = m_nMaxRows = rows;
    m_nCols = m_nMaxCols = cols;
    // The dynamic flag is removed here so that a fixed grid can never split or lose rows by
    // dragging; Create puts the full style back afterwards.
    m_dwStyle = style & ~SPLS_DYNAMIC_SPLIT;
    m_pRowInfo.assign(size_t(rows), CRowColInfo{});
    m_pColInfo.assign(size_t(cols), CRowColInfo{});
    auto* w = new SplitterWidget(this, nullptr);
    // The widget has to be attached before the id is set and the bars are made, since
    // CreateScrollBarCtrl uses m_pWidget as the parent of each bar.
    AttachOwnedWidget(w);
    SetDlgCtrlID(int(nID));
    // A frame takes the splitter as its client widget; under any other parent it becomes an
    // ordinary child. With no parent it stays a top-level widget.
    if (auto* frame = dynamic_cast<CFrameWnd*>(parent))
        frame->SetClientWidget(w);
    else if (parent && parent->GetWidget())
        w->setParent(parent->GetWidget());
    // GetSharedBar, GetInsideRect and HookPaneScrolling all consult these flags, so they must be
    // set before panes are created or the layout is computed.
    m_bHasHScroll = (style & WS_HSCROLL) != 0;
    m_bHasVScroll = (style & WS_VSCROLL) != 0;
    for (int c = 0; m_bHasHScroll && c < cols; ++c)
        if (!CreateScrollBarCtrl(TRUE, AFX_IDW_HSCROLL_FIRST + UINT(c)))
            return FALSE;
    for (int r = 0; m_bHasVScroll && r < rows; ++r)
        if (!CreateScrollBarCtrl(FALSE, AFX_IDW_VSCROLL_FIRST + UINT(r)))
            return FALSE;
    if (style & WS_VISIBLE)
        w->show();
    return TRUE;
}

// Creates a dynamic splitter: it starts as a single pane and can grow to at most two rows and two
// columns. The view class in the context is required because later splits create their panes from
// it.
BOOL CSplitterWnd::Create(CWnd* parent, int maxRows, int maxCols, SIZE sizeMin, CCreateContext* ctx,
                          DWORD style, UINT nID) {
    if (maxRows < 1 || maxCols < 1 || maxRows > 2 || maxCols > 2 || !ctx || !ctx->m_pNewViewClass)
        return FALSE;
    if (!CreateStatic(parent, 1, 1, style & ~SPLS_DYNAMIC_SPLIT, nID))
        return FALSE;
    m_dwStyle = style;
    m_nMaxRows = maxRows;
    m_nMaxCols = maxCols;
    // The arrays get the maximum size at once, not the current one, because SplitRow and
    // SplitColumn read the minimum of the new entry before the count is raised.
    m_pRowInfo.assign(size_t(maxRows), CRowColInfo{sizeMin.cy, 0, 0});
    m_pColInfo.assign(size_t(maxCols), CRowColInfo{sizeMin.cx, 0, 0});
    m_pDynamicViewClass = ctx->m_pNewViewClass;
    // The caller's context is passed on, so CreateView does not send the initial update for this
    // first pane.
    if (!CreateView(0, 0, m_pDynamicViewClass, CSize(0, 0), ctx)) {
        DestroyWindow();
        return FALSE;
    }
    RecalcLayout();
    return TRUE;
}

// Fills one empty cell with a new view. It fails for a cell outside the current counts, for an
// occupied cell and for a class that is not a CView. A null context makes it build one from the
// active pane and also send the initial update.
BOOL CSplitterWnd::CreateView(int row, int col, CRuntimeClass* viewClass, SIZE sizeInit,
                              CCreateContext* ctx) {
    if (!m_pWidget || row < 0 || col < 0 || row >= m_nRows || col >= m_nCols || GetPane(row, col))
        return FALSE;
    // A zero size leaves the stored ideal size as it was.
    if (row < int(m_pRowInfo.size()) && sizeInit.cy > 0)
        m_pRowInfo[size_t(row)].nIdealSize = sizeInit.cy;
    if (col < int(m_pColInfo.size()) && sizeInit.cx > 0)
        m_pColInfo[size_t(col)].nIdealSize = sizeInit.cx;
    CCreateContext local;
    if (!ctx) {
        // A new pane of a dynamic split shows the document of the active pane.
        CWnd* from = GetActivePane();
        if (!from)
            from = GetPane(0, 0);
        if (auto* v = dynamic_cast<CView*>(from))
            local.m_pCurrentDoc = v->GetDocument();
        local.m_pCurrentFrame = GetParentFrame();
        ctx = &local;
    }
    CWnd* pane = zvfw::CreateObjectOf<CWnd>(viewClass);
    if (!pane)
        return FALSE;
    BOOL ok = FALSE;
    if (auto* view = dynamic_cast<CView*>(pane)) {
        ok = view->Create(this, UINT(IdFromRowCol(row, col)), ctx);
    }
    // Covers both a failed Create and an object that is no view; the pane is still owned here, so
    // it is deleted.
    if (!ok) {
        delete pane;
        return FALSE;
    }
    // Hooking comes before the pane is shown and updated, so that range changes made during the
    // initial update already reach the shared bars.
    HookPaneScrolling(pane);
    pane->ShowWindow(SW_SHOW);
    // A pane made by a split is a new window on a document that is already
    // set up: it gets its initial update here.
    if (ctx == &local)
        if (auto* view = dynamic_cast<CView*>(pane))
            view->OnInitialUpdate();
    return TRUE;
}

// Makes one shared bar, disabled and with an empty range until PaneScrolled copies the values of a
// pane into it.
BOOL CSplitterWnd::CreateScrollBarCtrl(BOOL horz, UINT nID) {
    auto* bar = new QScrollBar(horz ? Qt::Horizontal : Qt::Vertical, m_pWidget);
    // GetSharedBar finds the bar again by this id, and SharedBarMoved works out its row or column
    // from it.
    bar->setProperty("ctrlId", int(nID));
    bar->setRange(0, 0);
    bar->setEnabled(false);
    // The lambda keeps a guarded pointer to the widget and looks the splitter up at each signal,
    // so a signal arriving after the widget is gone does nothing.
    QPointer<QWidget> self = m_pWidget;
    QObject::connect(bar, &QScrollBar::valueChanged, bar, [self, bar] {
        if (auto* s = dynamic_cast<CSplitterWnd*>(CWnd::FromWidget(self)))
            s->SharedBarMoved(bar);
    });
    bar->show();
    return TRUE;
}

// --- panes -------------------------------------------------------------------------------------

CWnd* CSplitterWnd::GetChildById(int nID) const {
    if (!m_pWidget)
        return nullptr;
    // Only direct children are searched: a splitter nested in a pane can use the same pane ids,
    // and a recursive search could return one of its panes.
    for (QWidget* k : m_pWidget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (zvfw::WidgetCtrlId(k) == nID)
            return CWnd::FromWidgetWrap(k);
    return nullptr;
}

CWnd* CSplitterWnd::GetPane(int row, int col) const {
    if (row < 0 || col < 0 || row >= m_nRows || col >= m_nCols)
        return nullptr;
    return GetChildById(IdFromRowCol(row, col));
}

// Tells whether the window is a direct pane of this splitter and decodes its cell from the id. The
// outputs are written only on success, so callers may pass null or preset them.
BOOL CSplitterWnd::IsChildPane(const CWnd* wnd, int* pRow, int* pCol) const {
    if (!wnd || !wnd->GetWidget() || !m_pWidget || wnd->GetWidget()->parentWidget() != m_pWidget)
        return FALSE;
    int id = wnd->GetDlgCtrlID() - int(AFX_IDW_PANE_FIRST);
    // Example: an id 18 above AFX_IDW_PANE_FIRST is row 1, column 2. The factor stays 16 however
    // many columns there are.
    int row = id / 16, col = id % 16;
    if (id < 0 || row >= m_nRows || col >= m_nCols)
        return FALSE;
    if (pRow)
        *pRow = row;
    if (pCol)
        *pCol = col;
    return TRUE;
}

// Asks the frame for its active view first. If that is not a pane of this splitter, it climbs from
// the focused window through its parents until it meets one, so focus on a control inside a pane
// counts as that pane.
CWnd* CSplitterWnd::GetActivePane(int* pRow, int* pCol) {
    CWnd* pane = nullptr;
    if (CFrameWnd* frame = GetParentFrame())
        pane = frame->GetActiveView();
    if (!pane || !IsChildPane(pane, nullptr, nullptr)) {
        // The pane that holds the focus, if any.
        pane = nullptr;
        for (CWnd* f = CWnd::GetFocus(); f && !pane; f = f->GetParent())
            if (IsChildPane(f, nullptr, nullptr))
                pane = f;
    }
    // This second call fills in the row and column; the searches above pass null for them. When
    // null is returned, the outputs are untouched.
    if (pane && !IsChildPane(pane, pRow, pCol))
        pane = nullptr;
    return pane;
}

// A given window takes precedence over the row and column. Views are activated through the frame
// so that its active view stays in step; other panes just receive the focus.
void CSplitterWnd::SetActivePane(int row, int col, CWnd* wnd) {
    CWnd* pane = wnd ? wnd : GetPane(row, col);
    if (!pane)
        return;
    auto* view = dynamic_cast<CView*>(pane);
    CFrameWnd* frame = GetParentFrame();
    if (view && frame)
        frame->SetActiveView(view);
    else
        pane->SetFocus();
}

// Picks the first pane in row order that is not the leaving one. When there is none, the frame's
// active view is cleared if it is the leaving one, so the frame does not keep a pointer to a view
// about to be destroyed.
void CSplitterWnd::ActivateNext(CWnd* leaving) {
    for (int r = 0; r < m_nRows; ++r)
        for (int c = 0; c < m_nCols; ++c)
            if (CWnd* p = GetPane(r, c); p && p != leaving) {
                SetActivePane(r, c, p);
                return;
            }
    if (CFrameWnd* frame = GetParentFrame(); frame && frame->GetActiveView() == leaving)
        frame->SetActiveView(nullptr, FALSE);
}

// A horizontal bar belongs to a column and a vertical bar to a row, hence the different index for
// each. Null when the window is no pane or the splitter has no such bar.
CScrollBar* CSplitterWnd::GetPaneScrollBar(const CWnd* pane, int nBar) const {
    int row = 0, col = 0;
    if (!IsChildPane(pane, &row, &col))
        return nullptr;
    QScrollBar* bar = nBar == SB_HORZ   ? GetSharedBar(TRUE, col)
                      : nBar == SB_VERT ? GetSharedBar(FALSE, row)
                                        : nullptr;
    return bar ? dynamic_cast<CScrollBar*>(CWnd::FromWidgetWrap(bar)) : nullptr;
}

// The index is not checked against the current counts; SplitRow and SplitColumn rely on that to
// find a bar whose row or column has been counted but not filled.
QScrollBar* CSplitterWnd::GetSharedBar(BOOL horz, int index) const {
    if ((horz && !m_bHasHScroll) || (!horz && !m_bHasVScroll) || !m_pWidget)
        return nullptr;
    int id = int(horz ? AFX_IDW_HSCROLL_FIRST : AFX_IDW_VSCROLL_FIRST) + index;
    for (QWidget* k : m_pWidget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (zvfw::WidgetCtrlId(k) == id)
            return qobject_cast<QScrollBar*>(k);
    return nullptr;
}

// The at() calls throw for an index beyond the array, which in a dynamic splitter has the maximum
// length, not the current count.
void CSplitterWnd::GetRowInfo(int row, int& cur, int& min) const {
    cur = m_pRowInfo.at(size_t(row)).nCurSize;
    min = m_pRowInfo.at(size_t(row)).nMinSize;
}
// Only stores the values; they show after the next RecalcLayout. An ideal size below the minimum
// collapses the row unless it is the last.
void CSplitterWnd::SetRowInfo(int row, int ideal, int min) {
    m_pRowInfo.at(size_t(row)).nIdealSize = ideal;
    m_pRowInfo.at(size_t(row)).nMinSize = min;
}
void CSplitterWnd::GetColumnInfo(int col, int& cur, int& min) const {
    cur = m_pColInfo.at(size_t(col)).nCurSize;
    min = m_pColInfo.at(size_t(col)).nMinSize;
}
void CSplitterWnd::SetColumnInfo(int col, int ideal, int min) {
    m_pColInfo.at(size_t(col)).nIdealSize = ideal;
    m_pColInfo.at(size_t(col)).nMinSize = min;
}

// --- scrolling -----------------------------------------------------------------------------------

void CSplitterWnd::HookPaneScrolling(CWnd* pane) {
    auto* area = qobject_cast<QAbstractScrollArea*>(pane ? pane->GetWidget() : nullptr);
    if (!area)
        return;
    QPointer<QWidget> self = m_pWidget;
    QPointer<QWidget> paneWidget = area;
    if (m_bHasHScroll) {
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QScrollBar* h = area->horizontalScrollBar();
        auto sync = [self, paneWidget] {
            if (auto* s = dynamic_cast<CSplitterWnd*>(CWnd::FromWidget(self)); s && paneWidget)
                s->PaneScrolled(paneWidget, TRUE);
        };
        // Range changes matter as much as moves: a pane that is resized or gets a new document
        // length changes its range without necessarily changing its position. The pane is the
        // context object, so the connections end with it.
        QObject::connect(h, &QScrollBar::valueChanged, area, sync);
        QObject::connect(h, &QScrollBar::rangeChanged, area, sync);
    }
    if (m_bHasVScroll) {
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QScrollBar* v = area->verticalScrollBar();
        auto sync = [self, paneWidget] {
            if (auto* s = dynamic_cast<CSplitterWnd*>(CWnd::FromWidget(self)); s && paneWidget)
                s->PaneScrolled(paneWidget, FALSE);
        };
        QObject::connect(v, &QScrollBar::valueChanged, area, sync);
        QObject::connect(v, &QScrollBar::rangeChanged, area, sync);
    }
}

// Carries a pane's scroll state to the shared bar and to the panes that share that direction: the
// rest of its column for a horizontal move, the rest of its row for a vertical one.
void CSplitterWnd::PaneScrolled(QWidget* paneWidget, BOOL horz) {
    if (m_syncing)
        return;
    CWnd* pane = CWnd::FromWidget(paneWidget);
    int row = 0, col = 0;
    auto* area = qobject_cast<QAbstractScrollArea*>(paneWidget);
    if (!area || !IsChildPane(pane, &row, &col))
        return;
    QScrollBar* inner = horz ? area->horizontalScrollBar() : area->verticalScrollBar();
    // Each setValue below emits signals that lead back here or to SharedBarMoved; the flag makes
    // those nested calls return at once.
    m_syncing = true;
    if (QScrollBar* shared = GetSharedBar(horz, horz ? col : row)) {
        // The range has to be set before the value, because a scroll bar clamps a value to the
        // range it has at that moment.
        shared->setRange(inner->minimum(), inner->maximum());
        shared->setPageStep(inner->pageStep());
        shared->setSingleStep(inner->singleStep());
        shared->setValue(inner->value());
        shared->setEnabled(inner->maximum() > inner->minimum());
    }
    // The other panes of the column (row) follow.
    int count = horz ? m_nRows : m_nCols;
    for (int i = 0; i < count; ++i) {
        CWnd* other = horz ? GetPane(i, col) : GetPane(row, i);
        auto* oa = qobject_cast<QAbstractScrollArea*>(other ? other->GetWidget() : nullptr);
        if (!oa || oa == area)
            continue;
        QScrollBar* ob = horz ? oa->horizontalScrollBar() : oa->verticalScrollBar();
        // The other pane clamps the value to its own range, so a pane with shorter content stops
        // at its end.
        ob->setValue(inner->value());
    }
    m_syncing = false;
}

// The reverse path: the user moves a shared bar and each scrollable pane in its column or row
// takes the value. The flag keeps the panes' own signals from writing back to the bar.
void CSplitterWnd::SharedBarMoved(QScrollBar* bar) {
    if (m_syncing || !bar)
        return;
    int id = zvfw::WidgetCtrlId(bar);
    bool horz = bar->orientation() == Qt::Horizontal;
    int index = id - int(horz ? AFX_IDW_HSCROLL_FIRST : AFX_IDW_VSCROLL_FIRST);
    m_syncing = true;
    int count = horz ? m_nRows : m_nCols;
    for (int i = 0; i < count; ++i) {
        CWnd* pane = horz ? GetPane(i, index) : GetPane(index, i);
        if (auto* a = qobject_cast<QAbstractScrollArea*>(pane ? pane->GetWidget() : nullptr))
            (horz ? a->horizontalScrollBar() : a->verticalScrollBar())->setValue(bar->value());
    }
    m_syncing = false;
}

// Scrolls one pane and takes along its row for the vertical part and its column for the horizontal
// part. Returns TRUE if at least one pane reports success.
BOOL CSplitterWnd::DoScrollBy(CView* from, CSize size, BOOL doScroll) {
    int row = 0, col = 0;
    auto* scrollFrom = dynamic_cast<CScrollView*>(from);
    if (!scrollFrom || !IsChildPane(from, &row, &col))
        return FALSE;
    // Each pane scrolls itself (so views that follow their scrolling, such as
    // rulers, hear of it); the bars are brought in step afterwards.
    bool wasSyncing = m_syncing;
    // The previous state is saved and restored rather than cleared, so a call made during another
    // synchronisation does not end it early.
    m_syncing = true;
    BOOL result = scrollFrom->OnScrollBy(size, doScroll);
    // In both loops the call stands before the || so that it runs even when an earlier pane
    // already succeeded; the other way round the remaining panes would be left behind.
    if (size.cy != 0)
        for (int c = 0; c < m_nCols; ++c)
            if (auto* v = dynamic_cast<CScrollView*>(GetPane(row, c)); v && c != col)
                result = v->OnScrollBy(CSize(0, size.cy), doScroll) || result;
    if (size.cx != 0)
        for (int r = 0; r < m_nRows; ++r)
            if (auto* v = dynamic_cast<CScrollView*>(GetPane(r, col)); v && r != row)
                result = v->OnScrollBy(CSize(size.cx, 0), doScroll) || result;
    m_syncing = wasSyncing;
    // A call without doScroll moves nothing, so there is no new position for the bars to take
    // over.
    if (doScroll) {
        PaneScrolled(from->GetWidget(), TRUE);
        PaneScrolled(from->GetWidget(), FALSE);
    }
    return result;
}

BOOL CSplitterWnd::OnMouseWheel(UINT, short delta, CPoint) {
    auto* view = dynamic_cast<CScrollView*>(GetActivePane());
    if (!view) {
        // Without an active pane the wheel scrolls the first one.
        view = dynamic_cast<CScrollView*>(GetPane(0, 0));
    }
    if (!view || delta == 0)
        return FALSE;
    CSize page, line;
    view->GetScrollBarSizes(page, line);
    // One wheel notch is 120 and scrolls one line; turning away from the user is positive and
    // scrolls up. With a line of 20, a delta of 240 gives -40, which a page of 30 then limits to
    // -30. The lower bound of 1 keeps the limits in order when a size is zero.
    int dy = MulDiv(-delta, std::max(1, int(line.cy)), 120);
    int limit = std::max(1, int(page.cy));
    dy = std::clamp(dy, -limit, limit);
    return DoScrollBy(view, CSize(0, dy), TRUE);
}

// --- layout -------------------------------------------------------------------------------------

CRect CSplitterWnd::GetInsideRect() const {
    CRect r(0, 0, 0, 0);
    if (!m_pWidget)
        return r;
    r.right = m_pWidget->width();
    r.bottom = m_pWidget->height();
    if (m_bHasVScroll)
        r.right -= GetSystemMetrics(SM_CXVSCROLL);
    if (m_bHasHScroll)
        r.bottom -= GetSystemMetrics(SM_CYHSCROLL);
    r.right = std::max(r.left, r.right);
    r.bottom = std::max(r.top, r.bottom);
    return r;
}

// Computed from the current sizes, so it is up to date only after RecalcLayout has run. With a
// first column of 100 and a gap of 7, column 1 starts at x = 107.
CRect CSplitterWnd::GetCellRect(int row, int col) const {
    if (row < 0 || col < 0 || row >= m_nRows || col >= m_nCols)
        return CRect(0, 0, 0, 0);
    int x = Offset(m_pColInfo, col, m_cxSplitterGap);
    int y = Offset(m_pRowInfo, row, m_cySplitterGap);
    return CRect(x, y, x + m_pColInfo[size_t(col)].nCurSize, y + m_pRowInfo[size_t(row)].nCurSize);
}

// Must run after each change of a count, an ideal size or the window size. Current sizes are
// computed first because GetCellRect, used for both panes and bars, reads them.
void CSplitterWnd::RecalcLayout() {
    if (!m_pWidget || m_nRows < 1 || m_nCols < 1)
        return;
    CRect inside = GetInsideRect();
    LayoutRowCol(m_pRowInfo, m_nRows, inside.Height(), m_cySplitterGap);
    LayoutRowCol(m_pColInfo, m_nCols, inside.Width(), m_cxSplitterGap);
    for (int r = 0; r < m_nRows; ++r)
        for (int c = 0; c < m_nCols; ++c)
            if (CWnd* pane = GetPane(r, c))
                pane->MoveWindow(GetCellRect(r, c), FALSE);
    // Shared bars under their columns and beside their rows; the split boxes
    // of a dynamic splitter that can still split sit at their inner ends.
    const bool dynamic = (m_dwStyle & SPLS_DYNAMIC_SPLIT) != 0;
    // While another split is possible, the first bar starts below or beside its split box. Once
    // the maximum is reached, the box vanishes and the bar takes the full length.
    const int boxV = dynamic && m_nRows < m_nMaxRows ? m_cySplitBox : 0;
    const int boxH = dynamic && m_nCols < m_nMaxCols ? m_cxSplitBox : 0;
    for (int c = 0; c < m_nCols; ++c)
        if (QScrollBar* h = GetSharedBar(TRUE, c)) {
            CRect cell = GetCellRect(0, c);
            int left = cell.left + (c == 0 ? boxH : 0);
            h->setGeometry(left, inside.bottom, std::max(0, int(cell.right) - left),
                           GetSystemMetrics(SM_CYHSCROLL));
        }
    for (int r = 0; r < m_nRows; ++r)
        if (QScrollBar* v = GetSharedBar(FALSE, r)) {
            CRect cell = GetCellRect(r, 0);
            int top = cell.top + (r == 0 ? boxV : 0);
            v->setGeometry(inside.right, top, GetSystemMetrics(SM_CXVSCROLL),
                           std::max(0, int(cell.bottom) - top));
        }
    m_pWidget->update();
}

void CSplitterWnd::OnSize(UINT, int, int) {
    RecalcLayout();
}

// Splits the last row at cyBefore, creating one new pane per column. Either the whole row appears
// or the splitter is returned to its former state.
BOOL CSplitterWnd::SplitRow(int cyBefore) {
    if (!(m_dwStyle & SPLS_DYNAMIC_SPLIT) || !m_pDynamicViewClass || m_nRows >= m_nMaxRows)
        return FALSE;
    const int rowNew = m_nRows;
    int cyNew = CanSplit(m_pRowInfo[size_t(rowNew - 1)], m_pRowInfo[size_t(rowNew)], cyBefore,
                         m_cySplitterGap);
    if (cyNew < 0)
        return FALSE;
    // The bar is made before the panes, so it is there when their first range changes arrive.
    if (m_bHasVScroll && !CreateScrollBarCtrl(FALSE, AFX_IDW_VSCROLL_FIRST + UINT(rowNew)))
        return FALSE;
    // The count goes up before the panes exist, because CreateView and GetPane reject a row
    // outside it.
    ++m_nRows;
    for (int c = 0; c < m_nCols; ++c) {
        CSize size(m_pColInfo[size_t(c)].nCurSize, cyNew);
        // The new pane starts where the one above it is scrolled to.
        CPoint pos(0, 0);
        // The position is read before the new pane is created: its first range changes may pull
        // the pane above along through PaneScrolled.
        if (auto* above = dynamic_cast<CScrollView*>(GetPane(rowNew - 1, c)))
            pos = above->GetScrollPosition();
        if (!CreateView(rowNew, c, m_pDynamicViewClass, size, nullptr)) {
            // Undo removes the panes already made while the new row still counts, since DeleteView
            // finds them through GetPane. Only then is the count lowered.
            while (c > 0)
                DeleteView(rowNew, --c);
            if (QScrollBar* bar = GetSharedBar(FALSE, rowNew))
                delete bar;
            --m_nRows;
            RecalcLayout();
            return FALSE;
        }
        if (auto* v = dynamic_cast<CScrollView*>(GetPane(rowNew, c)))
            v->ScrollToPosition(pos);
    }
    // For a row of 200 split at 80 with a gap of 7, the ideal sizes become 80 and 113.
    m_pRowInfo[size_t(rowNew - 1)].nIdealSize = cyBefore;
    m_pRowInfo[size_t(rowNew)].nIdealSize = cyNew;
    RecalcLayout();
    return TRUE;
}

// The counterpart of SplitRow for columns: the last column is split at cxBefore and each row gets
// a new pane on the right, scrolled to where its left neighbour was.
BOOL CSplitterWnd::SplitColumn(int cxBefore) {
    if (!(m_dwStyle & SPLS_DYNAMIC_SPLIT) || !m_pDynamicViewClass || m_nCols >= m_nMaxCols)
        return FALSE;
    const int colNew = m_nCols;
    int cxNew = CanSplit(m_pColInfo[size_t(colNew - 1)], m_pColInfo[size_t(colNew)], cxBefore,
                         m_cxSplitterGap);
    if (cxNew < 0)
        return FALSE;
    if (m_bHasHScroll && !CreateScrollBarCtrl(TRUE, AFX_IDW_HSCROLL_FIRST + UINT(colNew)))
        return FALSE;
    ++m_nCols;
    for (int r = 0; r < m_nRows; ++r) {
        CSize size(cxNew, m_pRowInfo[size_t(r)].nCurSize);
        CPoint pos(0, 0);
        if (auto* left = dynamic_cast<CScrollView*>(GetPane(r, colNew - 1)))
            pos = left->GetScrollPosition();
        if (!CreateView(r, colNew, m_pDynamicViewClass, size, nullptr)) {
            // As in SplitRow, the panes are removed before the count drops, or they could no
            // longer be found.
            while (r > 0)
                DeleteView(--r, colNew);
            if (QScrollBar* bar = GetSharedBar(TRUE, colNew))
                delete bar;
            --m_nCols;
            RecalcLayout();
            return FALSE;
        }
        if (auto* v = dynamic_cast<CScrollView*>(GetPane(r, colNew)))
            v->ScrollToPosition(pos);
    }
    m_pColInfo[size_t(colNew - 1)].nIdealSize = cxBefore;
    m_pColInfo[size_t(colNew)].nIdealSize = cxNew;
    RecalcLayout();
    return TRUE;
}

// Another pane is made active before this one is destroyed, so the frame does not go on pointing
// at a destroyed view. The cell stays empty; ids and counts are left to the caller.
void CSplitterWnd::DeleteView(int row, int col) {
    CWnd* pane = GetPane(row, col);
    if (!pane)
        return;
    if (GetActivePane() == pane)
        ActivateNext(pane);
    pane->DestroyWindow();
}

// Removes a row, moves the ones below up by one and keeps at least one row. If the active pane is
// in that row, the pane below takes over, or the one in row 0 when the last row goes.
void CSplitterWnd::DeleteRow(int rowDelete) {
    if (m_nRows <= 1 || rowDelete < 0 || rowDelete >= m_nRows)
        return;
    int rowActive = 0, colActive = 0;
    if (GetActivePane(&rowActive, &colActive) && rowActive == rowDelete)
        SetActivePane(rowActive + 1 < m_nRows ? rowActive + 1 : 0, colActive);
    // Fetched before the renumbering, after which the same id belongs to the bar of the next row.
    QScrollBar* barDelete = GetSharedBar(FALSE, rowDelete);
    for (int c = 0; c < m_nCols; ++c) {
        DeleteView(rowDelete, c);
        // Going upwards in row number, each pane takes an id that has just been freed, so no two
        // panes share one. Deleting row 0 of three turns rows 1 and 2 into 0 and 1.
        for (int r = rowDelete + 1; r < m_nRows; ++r)
            if (CWnd* pane = GetPane(r, c))
                pane->SetDlgCtrlID(IdFromRowCol(r - 1, c));
    }
    for (int r = rowDelete + 1; r < m_nRows; ++r)
        if (QScrollBar* bar = GetSharedBar(FALSE, r))
            bar->setProperty("ctrlId", int(AFX_IDW_VSCROLL_FIRST) + r - 1);
    if (barDelete)
        delete barDelete;
    // The sizes of the rows below move up with them.
    m_pRowInfo.erase(m_pRowInfo.begin() + rowDelete);
    // The appended entry keeps the array at its length, which a later SplitRow needs, and carries
    // over the minimum size. At least two rows on entry ensure that back() has an element to read.
    m_pRowInfo.push_back(CRowColInfo{m_pRowInfo.back().nMinSize, 0, 0});
    // Lowered only after the renumbering, because GetPane would not find the last row otherwise.
    --m_nRows;
    RecalcLayout();
}

// The counterpart of DeleteRow for columns, with the same order: move activation, fetch the bar,
// delete and renumber panes, renumber bars, then shorten the sizes and the count.
void CSplitterWnd::DeleteColumn(int colDelete) {
    if (m_nCols <= 1 || colDelete < 0 || colDelete >= m_nCols)
        return;
    int rowActive = 0, colActive = 0;
    if (GetActivePane(&rowActive, &colActive) && colActive == colDelete)
        SetActivePane(rowActive, colActive + 1 < m_nCols ? colActive + 1 : 0);
    QScrollBar* barDelete = GetSharedBar(TRUE, colDelete);
    for (int r = 0; r < m_nRows; ++r) {
        DeleteView(r, colDelete);
        for (int c = colDelete + 1; c < m_nCols; ++c)
            if (CWnd* pane = GetPane(r, c))
                pane->SetDlgCtrlID(IdFromRowCol(r, c - 1));
    }
    for (int c = colDelete + 1; c < m_nCols; ++c)
        if (QScrollBar* bar = GetSharedBar(TRUE, c))
            bar->setProperty("ctrlId", int(AFX_IDW_HSCROLL_FIRST) + c - 1);
    if (barDelete)
        delete barDelete;
    m_pColInfo.erase(m_pColInfo.begin() + colDelete);
    m_pColInfo.push_back(CRowColInfo{m_pColInfo.back().nMinSize, 0, 0});
    --m_nCols;
    RecalcLayout();
}

// Applies a finished drag of the bar below a row, with y as the new top of the bar. The caller
// runs RecalcLayout afterwards, since a plain resize only sets the ideal size.
void CSplitterWnd::TrackRowSize(int y, int row) {
    if (row < 0 || row + 1 >= m_nRows)
        return;
    CWnd* pane = GetPane(row, 0);
    int top =
        pane && pane->GetWidget() ? pane->GetWidget()->geometry().top() : GetCellRect(row, 0).top;
    int size = y - top;
    // This reference points into the array that DeleteRow shifts, so it must not be used after
    // that call.
    CRowColInfo& info = m_pRowInfo[size_t(row)];
    info.nIdealSize = size;
    const bool dynamic = (m_dwStyle & SPLS_DYNAMIC_SPLIT) != 0;
    // In a fixed grid the row stays and is merely collapsed by the ideal size of 0; a dynamic
    // splitter deletes it. The other branch tests the row below: with rows of 100 and 60 and a
    // minimum of 20, dragging to 150 gives 160 < 170, so the lower row goes.
    if (size < info.nMinSize) {
        info.nIdealSize = 0; // too small: the row goes away
        if (dynamic)
            DeleteRow(row);
    } else if (info.nCurSize + m_pRowInfo[size_t(row + 1)].nCurSize <
               size + m_pRowInfo[size_t(row + 1)].nMinSize) {
        // No room left for the row below.
        if (dynamic)
            DeleteRow(row + 1);
    }
}

// Works like TrackRowSize, with x as the new left edge of the bar to the right of the column.
void CSplitterWnd::TrackColumnSize(int x, int col) {
    if (col < 0 || col + 1 >= m_nCols)
        return;
    CWnd* pane = GetPane(0, col);
    int left =
        pane && pane->GetWidget() ? pane->GetWidget()->geometry().left() : GetCellRect(0, col).left;
    int size = x - left;
    CRowColInfo& info = m_pColInfo[size_t(col)];
    info.nIdealSize = size;
    const bool dynamic = (m_dwStyle & SPLS_DYNAMIC_SPLIT) != 0;
    if (size < info.nMinSize) {
        info.nIdealSize = 0;
        if (dynamic)
            DeleteColumn(col);
    } else if (info.nCurSize + m_pColInfo[size_t(col + 1)].nCurSize <
               size + m_pColInfo[size_t(col + 1)].nMinSize) {
        if (dynamic)
            DeleteColumn(col + 1);
    }
}

// --- the user's dragging
// --------------------------------------------------------------------------

CSplitterWnd::HitKind CSplitterWnd::HitTest(CPoint pt, int* index) const {
    CRect inside = GetInsideRect();
    const bool dynamic = (m_dwStyle & SPLS_DYNAMIC_SPLIT) != 0;
    // The split boxes lie in the scroll bar strips, so they exist only together with the shared
    // bars. These conditions have to agree with those in PaintSplitter.
    if (dynamic && m_nRows < m_nMaxRows && m_bHasVScroll && pt.x >= inside.right && pt.y >= 0 &&
        pt.y < m_cySplitBox)
        return vSplitBox;
    if (dynamic && m_nCols < m_nMaxCols && m_bHasHScroll && pt.y >= inside.bottom && pt.x >= 0 &&
        pt.x < m_cxSplitBox)
        return hSplitBox;
    // With a row ending at 80 and a gap of 7, y from 80 to 86 hits the bar. Rows are tested first,
    // so the crossing of two bars counts as a row bar.
    for (int r = 0; r + 1 < m_nRows; ++r) {
        CRect cell = GetCellRect(r, 0);
        if (pt.y >= cell.bottom && pt.y < cell.bottom + m_cySplitterGap && pt.x < inside.right) {
            *index = r;
            return rowBar;
        }
    }
    for (int c = 0; c + 1 < m_nCols; ++c) {
        CRect cell = GetCellRect(0, c);
        if (pt.x >= cell.right && pt.x < cell.right + m_cxSplitterGap && pt.y < inside.bottom) {
            *index = c;
            return colBar;
        }
    }
    return noHit;
}

// Starts a drag if the point hits something. Calling OnMouseMove at once gives the tracker a
// rectangle, so a release without any movement still has a position to apply.
void CSplitterWnd::OnLButtonDown(UINT, CPoint pt) {
    int index = 0;
    m_tracking = HitTest(pt, &index);
    m_trackIndex = index;
    m_trackRect.SetRectEmpty();
    if (m_tracking != noHit)
        OnMouseMove(MK_LBUTTON, pt);
}

// Without a drag it only chooses the cursor. During one it moves the tracker rectangle and nothing
// else; panes keep their sizes until the button is released.
void CSplitterWnd::OnMouseMove(UINT, CPoint pt) {
    if (!m_pWidget)
        return;
    if (m_tracking == noHit) {
        int index = 0;
        HitKind k = HitTest(pt, &index);
        m_pWidget->setCursor(k == rowBar || k == vSplitBox   ? Qt::SplitVCursor
                             : k == colBar || k == hSplitBox ? Qt::SplitHCursor
                                                             : Qt::ArrowCursor);
        return;
    }
    CRect inside = GetInsideRect();
    if (m_tracking == rowBar || m_tracking == vSplitBox) {
        // Keeps the whole tracker inside the pane area: with a height of 200 and a gap of 7, y
        // runs from 0 to 193. The inner max keeps the limits in order when the window is smaller
        // than the gap.
        int y = std::clamp(int(pt.y), 0, std::max(0, int(inside.bottom) - m_cySplitterGap));
        m_trackRect.SetRect(0, y, inside.right, y + m_cySplitterGap);
    } else {
        int x = std::clamp(int(pt.x), 0, std::max(0, int(inside.right) - m_cxSplitterGap));
        m_trackRect.SetRect(x, 0, x + m_cxSplitterGap, inside.bottom);
    }
    m_pWidget->update();
}

// Ends the drag and applies it. The state is copied and cleared first, so repaints caused by the
// new layout no longer show the tracker.
void CSplitterWnd::OnLButtonUp(UINT, CPoint) {
    HitKind kind = m_tracking;
    m_tracking = noHit;
    if (kind == noHit || m_trackRect.IsRectEmpty())
        return;
    CRect r = m_trackRect;
    m_trackRect.SetRectEmpty();
    switch (kind) {
    // The splits and deletions lay out by themselves; only the bar cases need RecalcLayout here,
    // for a drag that merely changed sizes.
    case vSplitBox:
        SplitRow(r.top);
        break;
    case hSplitBox:
        SplitColumn(r.left);
        break;
    case rowBar:
        TrackRowSize(r.top, m_trackIndex);
        RecalcLayout();
        break;
    case colBar:
        TrackColumnSize(r.left, m_trackIndex);
        RecalcLayout();
        break;
    default:
        break;
    }
    if (m_pWidget)
        m_pWidget->update();
}

// Called from the widget's paint event. The whole area is filled with the face colour, which shows
// as the bars in the gaps between panes; split boxes and tracker follow on top.
void CSplitterWnd::PaintSplitter(QPainter& p) {
    if (!m_pWidget)
        return;
    auto colour = [](int index) {
        COLORREF c = GetSysColor(index);
        return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
    };
    p.fillRect(m_pWidget->rect(), colour(COLOR_BTNFACE));
    CRect inside = GetInsideRect();
    const bool dynamic = (m_dwStyle & SPLS_DYNAMIC_SPLIT) != 0;
    // The sizes passed to drawRect are one less than the box, because Qt's one-pixel outline adds
    // a pixel to the width and height.
    p.setPen(colour(COLOR_BTNSHADOW));
    if (dynamic && m_nRows < m_nMaxRows && m_bHasVScroll)
        p.drawRect(inside.right, 0, GetSystemMetrics(SM_CXVSCROLL) - 1, m_cySplitBox - 1);
    if (dynamic && m_nCols < m_nMaxCols && m_bHasHScroll)
        p.drawRect(0, inside.bottom, m_cxSplitBox - 1, GetSystemMetrics(SM_CYHSCROLL) - 1);
    if (!m_trackRect.IsRectEmpty())
        p.fillRect(
            QRect(m_trackRect.left, m_trackRect.top, m_trackRect.Width(), m_trackRect.Height()),
            QBrush(colour(COLOR_BTNSHADOW), Qt::Dense4Pattern));
}
