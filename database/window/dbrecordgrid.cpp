/*
 * Shows the records of a document as a grid with a column header, and turns mouse and scroll bar
 * input into calls and messages to the record view that owns it. Loading builds the columns first,
 * since reading and measuring rows depend on them, and then sets the entry count. A cell's text
 * comes from a per-cell override, else from a cached window of rows, filled by moving the
 * document's own recordset through bookmarks. Drawing, hit testing and scroll bars share the top
 * row, the horizontal offset and the column widths. With DBGRID_RECORDS and an owner, vertical
 * scroll requests go to the owner, otherwise the grid scrolls itself.
 */
#include "database/window/dbrecordgrid.h"

#include "database/document/dbdocument.h"
#include "database/engine/dbfieldtypes.h"
#include "database/window/dblistfont.h"
#include "database/window/dbrecordview.h"
#include "platform/core/dbcs.h"
#include "platform/dao/daorecordset.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdiobj.h"
#include "platform/gdi/pen.h"
#include "platform/gdi/syscolors.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

IMPLEMENT_DYNAMIC(CDBListCtrl, CView)

BEGIN_MESSAGE_MAP(CDBListCtrl, CView)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_MOUSEMOVE()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONUP()
ON_WM_MOUSEWHEEL()
ON_WM_SIZE()
END_MESSAGE_MAP()

namespace {
// One thumb drag at a time in the process: its state is shared.
struct ThumbTracking {
    BOOL tracking = FALSE;
    int position = 0;
};
ThumbTracking& Tracking() {
    static ThumbTracking t;
    return t;
}
// Pixels on both sides of a divider that still hit it: a divider at x = 100 answers from 97 to
// 103.
constexpr int kDividerSlop = 3;
// A press becomes a drag when the mouse has moved more than this many pixels in x or y: 4 is still
// a click, 5 is a drag.
constexpr int kDragDistance = 4;

// Null for a null widget or one of another class, which is why the size methods give 0 and
// UpdateScrollBars returns early without a window.
QAbstractScrollArea* Area(QWidget* w) {
    return qobject_cast<QAbstractScrollArea*>(w);
}
} // namespace

// The selection object exists from here on and is replaced, not dropped, so the methods use it
// without a null check. The owner may be null and is tested before use.
CDBListCtrl::CDBListCtrl(CDBRecordView* owner)
    : m_owner(owner), m_pSelection(std::make_unique<CDBSelection>()) {
    m_crBackground = GetSysColor(COLOR_WINDOW);
}

CDBListCtrl::~CDBListCtrl() = default;

// The scroll bars exist once the window does, so they are connected after Create; FALSE means that
// no window was made and nothing else was set up.
BOOL CDBListCtrl::CreateGrid(CWnd* parent, const CRect& rect, UINT id) {
    if (!CView::Create(parent, id, nullptr))
        return FALSE;
    SetListFont(DBGetListFont());
    auto* area = Area(m_pWidget);
    // The owner view keeps the focus and gets the keys.
    area->setFocusPolicy(Qt::NoFocus);
    // The horizontal bar comes and goes with the total column width; where it takes room, it
    // lowers the client height and so the rows per page.
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ConnectScrollBars();
    MoveWindow(&rect, FALSE);
    area->show();
    UpdateScrollBars();
    return TRUE;
}

// The vertical bar only reports what the user asked for, as SB_* codes for OnVScroll, while the
// horizontal bar sets the offset directly. UpdateScrollBars raises m_settingScroll while it
// changes the bars, so its own changes are not taken for user input.
void CDBListCtrl::ConnectScrollBars() {
    auto* area = Area(m_pWidget);
    QScrollBar* v = area->verticalScrollBar();
    QObject::connect(v, &QAbstractSlider::actionTriggered, v, [this, v](int action) {
        if (m_settingScroll)
            return;
        UINT code;
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            code = SB_LINEDOWN;
            break;
        case QAbstractSlider::SliderSingleStepSub:
            code = SB_LINEUP;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            code = SB_PAGEDOWN;
            break;
        case QAbstractSlider::SliderPageStepSub:
            code = SB_PAGEUP;
            break;
        case QAbstractSlider::SliderToMinimum:
            code = SB_TOP;
            break;
        case QAbstractSlider::SliderToMaximum:
            code = SB_BOTTOM;
            break;
        case QAbstractSlider::SliderMove:
            code = SB_THUMBTRACK;
            break;
        default:
            return;
        }
        // Qt emits actionTriggered after it has moved the slider position but before the value
        // follows. The position is therefore the wanted row, and setting it back to m_top below
        // still decides the value the bar takes.
        OnVScroll(code, v->sliderPosition());
        // The grid decides where it stands, not the bar's own step.
        v->setSliderPosition(int(m_top));
    });
    // Releasing the slider ends the scroll; the position passed is the row the grid really stands
    // at.
    QObject::connect(v, &QAbstractSlider::sliderReleased, v,
                     [this] { OnVScroll(SB_ENDSCROLL, int(m_top)); });
    QScrollBar* h = area->horizontalScrollBar();
    QObject::connect(h, &QAbstractSlider::valueChanged, h, [this](int value) {
        if (m_settingScroll)
            return;
        m_xOffset = value;
        Invalidate(FALSE);
    });
}

// ---- contents ----

void CDBListCtrl::Load(CDBDocument* document, BOOL appendRow) {
    // Everything tied to the former document goes first: texts, overrides, scroll position and
    // selection all refer to its rows and columns by number.
    m_document = document;
    m_columns.clear();
    m_overrides.clear();
    m_cache.clear();
    m_cacheFirst = 0;
    m_top = 0;
    m_xOffset = 0;
    m_editColumn = -1;
    ResetColumnSelection();
    int fields = document ? document->GetFieldCount() : 0;
    CDaoRecordset* rs = document ? document->GetRecordset() : nullptr;
    CDC measure;
    measure.CreateCompatibleDC(nullptr);
    // Widths are measured with the grid's own font, so it must be set before loading for them to
    // match the drawing.
    CFont* oldFont = m_font.GetSafeHandle() ? measure.SelectObject(&m_font) : nullptr;
    for (int f = 0; f < fields; ++f) {
        Column c;
        c.name = document->GetFieldName(f);
        CSize extent = measure.GetTextExtent(c.name.c_str(), c.name.GetLength());
        // The header text plus 15 pixels, of which the header drawing uses 4 on each side: a name
        // 80 pixels wide gives 95, or kDBGridMinColumnWidth if that is larger.
        c.width = std::max(kDBGridMinColumnWidth, int(extent.cx) + 15);
        c.align = DT_LEFT;
        if (rs) {
            CDaoFieldInfo info;
            rs->GetFieldInfo(f, info);
            // A field without a text form is shown as "-" by ReadRows, which does not fetch its
            // value. Yes/No fields count as text here.
            c.shownAsText = DBFieldHasTextForm(info) || info.m_nType == dbBoolean;
            switch (info.m_nType) {
            case dbByte:
            case dbInteger:
            case dbLong:
            case dbCurrency:
            case dbSingle:
            case dbDouble:
                c.align = DT_RIGHT;
                break;
            default:
                break;
            }
        }
        m_columns.push_back(c);
    }
    // Needs the finished column list, because ReadRows goes by the number of columns and their
    // shownAsText, and the font still selected in the measuring DC.
    if (document && document->AreRowsLoaded())
        MeasureSampleRows(measure);
    if (oldFont)
        measure.SelectObject(oldFont);
    m_appendRow = appendRow;
    // The append row counts as an entry after the last record: 10 records give 11 entries, and row
    // 10 is the blank one. Until the document's rows are loaded the grid has columns but no
    // entries.
    m_entries = document && document->AreRowsLoaded()
                    ? document->GetRecordCount() + (appendRow ? 1 : 0)
                    : 0;
    UpdateScrollBars();
    Invalidate(FALSE);
}

// Widens each column to the average width of its sampled texts, never below the width it has.
// Texts of 40, 60 and 110 pixels count as 55, 75 and 125, average 85; a column already 95 wide
// stays at 95.
void CDBListCtrl::MeasureSampleRows(CDC& measure) {
    const long rows = std::min(kDBWidthSampleRows, long(m_document->GetRecordCount()));
    if (rows <= 0)
        return;
    std::vector<std::vector<CString>> texts;
    // The sample goes to a local list and leaves the row cache alone. The list is empty when
    // nothing could be read, and the return below then avoids a division by zero.
    ReadRows(0, rows, texts);
    if (texts.empty())
        return;
    // Stands in for a text that reaches the byte limit, and for a missing field: it is measured as
    // that many digits instead of by its content.
    const CString longest(std::string(size_t(kDBCellTextBytes), '1').c_str());
    for (size_t f = 0; f < m_columns.size(); ++f) {
        long sum = 0;
        for (const auto& row : texts) {
            const CString& text =
                f < row.size() && row[f].GetLength() < kDBCellTextBytes ? row[f] : longest;
            sum += long(measure.GetTextExtent(text.c_str(), text.GetLength()).cx) + 15;
        }
        const int average = int(sum / long(texts.size()));
        m_columns[f].width = std::max(m_columns[f].width, average);
    }
}

// Without columns OnDraw paints just the background, and without a document no row is read.
void CDBListCtrl::Clear() {
    m_document = nullptr;
    m_columns.clear();
    m_cache.clear();
    m_overrides.clear();
    ResetColumnSelection();
    m_entries = 0;
    m_top = 0;
    m_xOffset = 0;
    m_editColumn = -1;
    UpdateScrollBars();
    Invalidate(FALSE);
}

// Drops the texts but keeps the scroll position, widths and selection; the rows are read again
// when they are next drawn or asked for.
void CDBListCtrl::ForgetRows() {
    m_cache.clear();
    m_overrides.clear();
    Invalidate(FALSE);
}

// The count includes the append row if there is one; a negative count becomes 0. Setting the top
// row again pulls it back into range: with 20 rows per page and top row 80, shrinking from 100 to
// 50 entries moves the top to 30.
void CDBListCtrl::SetEntryCount(long entries) {
    m_entries = std::max(0L, entries);
    ForgetRows();
    SetTopRow(m_top);
}

int CDBListCtrl::GetColumnWidth(int field) const {
    return field >= 0 && field < GetColumnCount() ? m_columns[size_t(field)].width : 0;
}

// Width 0 hides a column: it is neither drawn nor hit, though its divider can still be dragged. A
// negative width becomes 0.
void CDBListCtrl::SetColumnWidth(int field, int width) {
    if (field < 0 || field >= GetColumnCount())
        return;
    m_columns[size_t(field)].width = std::max(0, width);
    UpdateScrollBars();
    Invalidate(FALSE);
}

CString CDBListCtrl::GetColumnName(int field) const {
    return field >= 0 && field < GetColumnCount() ? m_columns[size_t(field)].name : CString();
}

// Columns beyond the end of the list are aligned right: two values for three columns leave the
// third at DT_RIGHT.
void CDBListCtrl::SetColumnAlignment(const std::vector<UINT>& alignment) {
    for (size_t i = 0; i < m_columns.size(); ++i)
        m_columns[i].align = i < alignment.size() ? alignment[i] : DT_RIGHT;
    Invalidate(FALSE);
}

UINT CDBListCtrl::GetColumnAlignment(int field) const {
    return field >= 0 && field < GetColumnCount() ? m_columns[size_t(field)].align : DT_RIGHT;
}

// Looks for the text in a fixed order: an override, then blank for the append row, then the cache.
// An override can therefore put text into the append row, which has no record behind it. A cell
// outside the grid gives an empty string.
CString CDBListCtrl::GetCellText(long row, int field) {
    if (row < 0 || row >= m_entries || field < 0 || field >= GetColumnCount())
        return CString();
    auto it = m_overrides.find({row, field});
    if (it != m_overrides.end())
        return it->second;
    if (m_appendRow && row == m_entries - 1)
        return CString();
    // This may replace the cached window and its first row, so the index into the cache is worked
    // out afterwards. After a read that failed or stopped early the row may still be absent, and
    // the cell is blank.
    EnsureRowsRead(row, row);
    long i = row - m_cacheFirst;
    if (i < 0 || i >= long(m_cache.size()) || size_t(field) >= m_cache[size_t(i)].size())
        return CString();
    return m_cache[size_t(i)][size_t(field)];
}

// Changes what the grid shows, not the record. The text hides the cached one until ReadRow reads
// that row again or the overrides are dropped as a whole.
void CDBListCtrl::SetCellText(long row, int field, const CString& text) {
    if (row < 0 || field < 0)
        return;
    m_overrides[{row, field}] = text;
    InvalidateRow(row);
}

// Makes one row show its stored values again. A row outside the cache is left for the next
// EnsureRowsRead; if the read yields nothing, the cached texts stay.
void CDBListCtrl::ReadRow(long row) {
    // Erasing gives the next iterator, so the loop advances in just one of the two branches and
    // does not step from an erased entry.
    for (auto it = m_overrides.begin(); it != m_overrides.end();)
        it = it->first.first == row ? m_overrides.erase(it) : std::next(it);
    long i = row - m_cacheFirst;
    if (i >= 0 && i < long(m_cache.size())) {
        std::vector<std::vector<CString>> fresh;
        ReadRows(row, 1, fresh);
        if (!fresh.empty())
            m_cache[size_t(i)] = std::move(fresh[0]);
    }
    InvalidateRow(row);
}

void CDBListCtrl::EnsureRowsRead(long first, long last) {
    long records = m_entries - (m_appendRow ? 1 : 0);
    // The append row is left out because there is no record to read for it.
    last = std::min(last, records - 1);
    if (!m_document || first > last)
        return;
    long cachedLast = m_cacheFirst + long(m_cache.size()) - 1;
    if (!m_cache.empty() && first >= m_cacheFirst && last <= cachedLast)
        return;
    // A new window around the page: the rows asked for and what is left of
    // the window's 151 rows spread above and below them.
    long want = last - first + 1;
    // With a limit of 151 and rows 200 to 219 wanted out of 1000, 131 rows are spare, so the
    // window starts at 200 - 65 = 135 and ends at 285. Scrolling a little in either direction then
    // needs no new read.
    long spare = std::max(0L, kDBGridMaxLoadedRows - want);
    long start = std::max(0L, first - spare / 2);
    long count = std::min(kDBGridMaxLoadedRows, records - start);
    // ReadRows appends to its list, so the old window must go first.
    m_cache.clear();
    ReadRows(start, count, m_cache);
    m_cacheFirst = start;
}

// Appends the texts of up to count rows to out, fewer when the record index ends sooner. It moves
// the recordset the document itself works with, not a copy. A DAO error is reported through the
// document, and the rows completed before it stay in out.
void CDBListCtrl::ReadRows(long first, long count, std::vector<std::vector<CString>>& out) {
    CDaoRecordset* rs = m_document ? m_document->GetRecordset() : nullptr;
    if (!rs || count <= 0)
        return;
    CDBRecordIndex& index = m_document->GetRecordIndex();
    int fields = GetColumnCount();
    try {
        for (long r = first; r < first + count && r < index.GetCount(); ++r) {
            rs->SetBookmark(index.BookmarkOfRow(r));
            std::vector<CString> texts;
            texts.reserve(size_t(fields));
            for (int f = 0; f < fields; ++f) {
                if (!m_columns[size_t(f)].shownAsText) {
                    texts.emplace_back("-");
                    continue;
                }
                CString text = m_document->VariantToText(rs->GetFieldValue(f));
                // The cut does not split a double-byte character, so the result can be one byte
                // shorter than the limit.
                if (text.GetLength() > kDBCellTextBytes)
                    text =
                        text.Left(DbcsSafeLength(text.c_str(), text.GetLength(), kDBCellTextBytes));
                texts.push_back(text);
            }
            // A row is added once all its fields are read, so a failure halfway leaves no partly
            // filled row in out.
            out.push_back(std::move(texts));
        }
        // The loop has left the recordset on the last row read; it goes back to the current row,
        // if there is one, because others rely on that position.
        if (index.GetCurrentRow() >= 0)
            rs->SetBookmark(index.BookmarkOfRow(index.GetCurrentRow()));
    } catch (CDaoException& e) {
        m_document->ReportDaoException(e);
    }
}

// ---- geometry ----

int CDBListCtrl::GetClientWidth() const {
    auto* area = Area(m_pWidget);
    return area ? area->viewport()->width() : 0;
}

int CDBListCtrl::GetClientHeight() const {
    auto* area = Area(m_pWidget);
    return area ? area->viewport()->height() : 0;
}

// Counts whole rows only, and at least 1 even if the window is lower than the header. With a
// header of 20 and rows of 18 pixels, a height of 210 gives 190 / 18 = 10 rows.
int CDBListCtrl::GetRowsPerPage() const {
    return std::max(1, (GetClientHeight() - kDBGridHeaderHeight) / kDBGridRowHeight);
}

// The last page is full when this row is on top: 100 entries at 20 per page give 80, and fewer
// entries than a page give 0.
long CDBListCtrl::GetLastTopRow() const {
    return std::max(0L, m_entries - GetRowsPerPage());
}

// In client pixels, so negative for a column scrolled out to the left. A field equal to the column
// count gives the right edge of the last column.
int CDBListCtrl::ColumnLeft(int field) const {
    int x = -m_xOffset;
    for (int f = 0; f < field && f < GetColumnCount(); ++f)
        x += m_columns[size_t(f)].width;
    return x;
}

int CDBListCtrl::TotalWidth() const {
    int w = 0;
    for (const Column& c : m_columns)
        w += c.width;
    return w;
}

// The column's part of the first row below the header, whatever row is shown there.
CRect CDBListCtrl::GetColumnRect(int field) const {
    int left = ColumnLeft(field);
    return CRect(left, kDBGridHeaderHeight, left + GetColumnWidth(field),
                 kDBGridHeaderHeight + kDBGridRowHeight);
}

// Gives -1 left of the first column and the column count right of the last, so callers must check
// both ends. A column of width 0 never matches.
int CDBListCtrl::ColumnFromPoint(int x) const {
    if (x < -m_xOffset)
        return -1;
    int left = -m_xOffset;
    for (int f = 0; f < GetColumnCount(); ++f) {
        int right = left + m_columns[size_t(f)].width;
        if (x >= left && x < right)
            return f;
        left = right;
    }
    return GetColumnCount();
}

int CDBListCtrl::DividerFromPoint(int x) const {
    int right = -m_xOffset;
    for (int f = 0; f < GetColumnCount(); ++f) {
        right += m_columns[size_t(f)].width;
        if (x >= right - kDividerSlop && x <= right + kDividerSlop) {
            // The rightmost of several dividers at the same place (zero widths).
            int g = f;
            // With widths 50, 0, 0 and 40, a press at x = 50 finds column 0 and goes on to column
            // 2, so dragging there opens a hidden column instead of resizing the visible one.
            while (g + 1 < GetColumnCount() && m_columns[size_t(g + 1)].width == 0)
                ++g;
            return g;
        }
    }
    return -1;
}

// Gives -1 for the header and -2 below the last entry; both are negative, so a test for row < 0
// catches them together.
long CDBListCtrl::RowFromPoint(CPoint point) const {
    if (point.y < kDBGridHeaderHeight)
        return -1;
    long r = (point.y - kDBGridHeaderHeight) / kDBGridRowHeight;
    long row = m_top + r;
    return row < m_entries ? row : -2;
}

// Accepts one row more than a page, for the row cut off at the bottom: with top row 10 and 5 rows
// per page, rows 10 to 15. On FALSE the rectangle is left as it was.
BOOL CDBListCtrl::GetCellRect(long row, int field, CRect& rect) const {
    if (row < m_top || row >= m_top + GetRowsPerPage() + 1 || row >= m_entries || field < 0 ||
        field >= GetColumnCount())
        return FALSE;
    int left = ColumnLeft(field);
    int top = kDBGridHeaderHeight + int(row - m_top) * kDBGridRowHeight;
    rect = CRect(left, top, left + m_columns[size_t(field)].width, top + kDBGridRowHeight);
    return TRUE;
}

// Measures the header and the whole rows now on screen, not every record, so the result depends on
// the scroll position. Cell texts get 6 pixels, as DrawRow insets them by 2 on the left and 3 on
// the right.
int CDBListCtrl::FitColumnWidth(int field) {
    if (field < 0 || field >= GetColumnCount())
        return 0;
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    if (m_font.GetSafeHandle())
        dc.SelectObject(&m_font);
    const CString& name = m_columns[size_t(field)].name;
    int width = int(dc.GetTextExtent(name.c_str(), name.GetLength()).cx) + 15;
    long last = std::min(m_entries, m_top + GetRowsPerPage());
    for (long row = m_top; row < last; ++row) {
        CString text = GetCellText(row, field);
        width = std::max(width, int(dc.GetTextExtent(text.c_str(), text.GetLength()).cx) + 6);
    }
    return width;
}

// ---- scrolling ----

void CDBListCtrl::UpdateScrollBars() {
    auto* area = Area(m_pWidget);
    if (!area)
        return;
    // Setting range and value makes the bars emit valueChanged; the flag keeps the handlers from
    // treating that as scrolling by the user.
    m_settingScroll = TRUE;
    QScrollBar* v = area->verticalScrollBar();
    int page = GetRowsPerPage();
    v->setRange(0, int(GetLastTopRow()));
    v->setPageStep(page);
    v->setSingleStep(1);
    v->setValue(int(m_top));
    QScrollBar* h = area->horizontalScrollBar();
    int hmax = std::max(0, TotalWidth() - GetClientWidth());
    // Done before the bar is set, since the columns may have become narrower or the window wider:
    // 900 pixels of columns in 400 of client width allow 500 at most, so an offset of 600 becomes
    // 500.
    m_xOffset = std::clamp(m_xOffset, 0, hmax);
    h->setRange(0, hmax);
    h->setPageStep(std::max(1, GetClientWidth()));
    h->setSingleStep(20);
    h->setValue(m_xOffset);
    m_settingScroll = FALSE;
}

// Brings the row into the allowed range and tells the owner only if the top really changes. The
// scroll bars are updated in either case, because SetEntryCount and OnSize pass the present top
// after the range has changed.
void CDBListCtrl::SetTopRow(long row) {
    long top = std::clamp(row, 0L, GetLastTopRow());
    if (top != m_top) {
        m_top = top;
        Invalidate(FALSE);
        if (m_owner)
            m_owner->OnGridScrolled();
    }
    UpdateScrollBars();
}

// Only the lower limit is set here; UpdateScrollBars applies the upper one, so it runs before the
// repaint.
void CDBListCtrl::SetHorizontalOffset(int x) {
    m_xOffset = std::max(0, x);
    UpdateScrollBars();
    Invalidate(FALSE);
}

void CDBListCtrl::OnVScroll(UINT code, int position) {
    if (!(m_style & DBGRID_RECORDS) || !m_owner) {
        // A plain list scrolls by itself.
        long page = GetRowsPerPage();
        switch (code) {
        case SB_LINEUP:
            SetTopRow(m_top - 1);
            break;
        case SB_LINEDOWN:
            SetTopRow(m_top + 1);
            break;
        case SB_PAGEUP:
            SetTopRow(m_top - page);
            break;
        case SB_PAGEDOWN:
            SetTopRow(m_top + page);
            break;
        case SB_TOP:
            SetTopRow(0);
            break;
        case SB_BOTTOM:
            SetTopRow(GetLastTopRow());
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            SetTopRow(position);
            break;
        default:
            break;
        }
        return;
    }
    // If the cell edit cannot be ended, the grid does not scroll at all.
    if (!EndOwnerEdit())
        return;
    ThumbTracking& t = Tracking();
    // The first parameter tells the owner the kind of scroll; line and thumb moves add the wanted
    // top row, not yet limited to the range: a line up from row 0 passes -1. Line and thumb moves
    // are sent and so handled before this returns, page moves are posted and handled later.
    switch (code) {
    case SB_LINEUP:
        m_owner->SendMessage(WM_DBGRID_VSCROLL, 0, LPARAM(m_top - 1));
        break;
    case SB_LINEDOWN:
        m_owner->SendMessage(WM_DBGRID_VSCROLL, 1, LPARAM(m_top + 1));
        break;
    case SB_PAGEUP:
        m_owner->PostMessage(WM_DBGRID_VSCROLL, 2, 0);
        break;
    case SB_PAGEDOWN:
        m_owner->PostMessage(WM_DBGRID_VSCROLL, 3, 0);
        break;
    case SB_THUMBTRACK:
        if (!t.tracking)
            m_trackStart = int(m_top);
        t.tracking = TRUE;
        t.position = position;
        m_owner->SendMessage(WM_DBGRID_VSCROLL, 5, LPARAM(position));
        break;
    case SB_TOP:
        t.tracking = TRUE;
        t.position = 0;
        m_owner->SendMessage(WM_DBGRID_VSCROLL, 6, 0);
        break;
    case SB_BOTTOM:
        t.tracking = TRUE;
        t.position = int(GetLastTopRow());
        m_owner->PostMessage(WM_DBGRID_VSCROLL, 7, 0);
        break;
    // Posted, so the owner handles it after the thumb moves, which were sent directly.
    case SB_ENDSCROLL:
        m_owner->PostMessage(WM_DBGRID_VSCROLL, 8, 0);
        break;
    default:
        break;
    }
}

// Moves as little as needed: with top row 10 and 20 rows per page, row 35 gives top row 16 and
// becomes the last whole row, while a row above the top becomes the first.
void CDBListCtrl::EnsureRowVisible(long row) {
    if (row < 0 || row >= m_entries)
        return;
    int page = GetRowsPerPage();
    if (row < m_top)
        SetTopRow(row);
    else if (row >= m_top + page)
        SetTopRow(row - page + 1);
}

void CDBListCtrl::EnsureColumnVisible(int field) {
    if (field < 0 || field >= GetColumnCount())
        return;
    // Counted from the start of the first column, independent of the scrolling, so both edges stay
    // valid after the first call below.
    int left = ColumnLeft(field) + m_xOffset;
    int right = left + m_columns[size_t(field)].width;
    int width = GetClientWidth();
    // The right edge goes first and the left edge has the last word. For a column from 500 to 900
    // in a client width of 300, the offset becomes 600 and then 500, so a column too wide to fit
    // shows its start.
    if (right - m_xOffset > width)
        SetHorizontalOffset(right - width);
    if (left < m_xOffset)
        SetHorizontalOffset(left);
}

// Covers the partly visible row below the page as well; rows outside the view need no repaint.
void CDBListCtrl::InvalidateRow(long row) {
    if (row < m_top || row > m_top + GetRowsPerPage())
        return;
    int top = kDBGridHeaderHeight + int(row - m_top) * kDBGridRowHeight;
    CRect r(0, top, GetClientWidth(), top + kDBGridRowHeight);
    InvalidateRect(&r, FALSE);
}

// The distance is ignored: the drawing works from m_top and m_xOffset, so the whole client area is
// painted again.
void CDBListCtrl::OnScrolledByWidget(int, int) {
    Invalidate(FALSE);
}

// ---- column selection ----

int CDBListCtrl::GetSelectedColumnCount() const {
    return m_pSelection->GetCount();
}

BOOL CDBListCtrl::IsColumnSelected(int field) const {
    return field >= 0 && m_pSelection->IsSelected(field);
}

std::vector<int> CDBListCtrl::GetSelectedColumns() const {
    // Only columns the grid has: a selection may outlive a removed column
    // until the grid reloads.
    std::vector<int> fields;
    for (int f : m_pSelection->GetSelected())
        if (f < GetColumnCount())
            fields.push_back(f);
    return fields;
}

// The search includes the given field, so a walk over the selection passes the last result plus 1.
// A negative field starts at column 0.
int CDBListCtrl::GetNextSelectedColumn(int field) const {
    for (int f = std::max(0, field); f < GetColumnCount(); ++f)
        if (m_pSelection->IsSelected(f))
            return f;
    return -1;
}

// Searches downward including the given field; -2 or a field past the end starts at the last
// column, and -1 finds nothing.
int CDBListCtrl::GetPrevSelectedColumn(int field) const {
    if (field == -2 || field >= GetColumnCount())
        field = GetColumnCount() - 1;
    for (int f = field; f >= 0; --f)
        if (m_pSelection->IsSelected(f))
            return f;
    return -1;
}

// Unlike SelectColumns, this asks for no repaint itself.
void CDBListCtrl::ToggleColumns(int first, int last) {
    m_pSelection->ToggleRange(first, std::min(last, GetColumnCount() - 1));
}

void CDBListCtrl::SelectColumns(int first, int last, BOOL add) {
    if (!add)
        m_pSelection->Deselect(-1);
    if (first > last)
        std::swap(first, last);
    // Columns already selected are skipped, as toggling would unselect them: adding 1 to 3 while 2
    // is selected toggles 1 and 3.
    for (int f = std::max(0, first); f <= last && f < GetColumnCount(); ++f)
        if (!m_pSelection->IsSelected(f))
            m_pSelection->ToggleRange(f, f);
    InvertChangedColumns();
}

// The value -1 is let through on purpose: it stands for the whole selection, as in SelectColumns.
void CDBListCtrl::DeselectColumn(int field) {
    if (field < -1)
        return;
    m_pSelection->Deselect(field);
    InvertChangedColumns();
}

void CDBListCtrl::RestoreColumnSelection() {
    m_pSelection->PopHistory();
    InvertChangedColumns();
}

void CDBListCtrl::ResetColumnSelection() {
    // Columns drawn selected are repainted unselected.
    std::vector<int> changed;
    // A column may be unselected by now but still drawn inverted, so the changes since the last
    // snapshot count as well as the present selection.
    const BOOL repaint = m_pSelection->GetCount() > 0 || m_pSelection->GetChangedColumns(changed);
    m_pSelection = std::make_unique<CDBSelection>();
    if (m_pWidget && repaint)
        Invalidate(FALSE);
}

// A plain click selects one column and makes it the anchor, Control toggles the column and moves
// the anchor to it, and Shift selects from the anchor to the column in either direction: with
// anchor 3, a click on 6 gives 3 to 6 and a click on 1 gives 1 to 3. Control wins if both keys are
// down.
void CDBListCtrl::OnColumnClick(int field, BOOL control, BOOL shift) {
    if (!(m_style & DBGRID_RECORDS) || field < 0 || field >= GetColumnCount())
        return;
    m_lastClicked = field;
    const int anchor = m_pSelection->GetAnchor();
    if (control) {
        m_pSelection->ToggleRange(field, field);
        m_pSelection->SetAnchor(field);
    } else {
        // The selection is emptied first because the range is then toggled; columns still selected
        // would drop out of it.
        m_pSelection->Deselect(-1);
        if (!shift || anchor < 0) {
            m_pSelection->ToggleRange(field, field);
            // Shift with no anchor selects the column and leaves the anchor unset.
            if (!shift)
                m_pSelection->SetAnchor(field);
        } else {
            m_pSelection->ToggleRange(std::min(anchor, field), std::max(anchor, field));
        }
    }
    if (m_owner)
        m_owner->OnGridColumnClick();
    InvertChangedColumns();
}

void CDBListCtrl::InvertChangedColumns() {
    // Only the columns whose selection changed since the last snapshot are
    // repainted; the drawing inverts the selected ones.
    std::vector<int> changed;
    if (m_pSelection->GetChangedColumns(changed) && m_pWidget) {
        for (int f : changed) {
            if (f >= GetColumnCount())
                continue;
            int left = ColumnLeft(f);
            // Starts below the header, which is drawn the same for selected columns.
            CRect r(left, kDBGridHeaderHeight, left + m_columns[size_t(f)].width,
                    GetClientHeight());
            InvalidateRect(&r, FALSE);
        }
    }
    // The present selection becomes the base for the next comparison; otherwise the same columns
    // would be reported as changed again.
    m_pSelection->Snapshot();
}

// ---- drawing ----

void CDBListCtrl::OnDraw(CDC* dc) {
    int width = GetClientWidth();
    int height = GetClientHeight();
    dc->FillSolidRect(0, 0, width, height, m_crBackground);
    if (m_columns.empty())
        return;
    CFont* oldFont = m_font.GetSafeHandle() ? dc->SelectObject(&m_font) : nullptr;
    DrawHeader(dc, width);
    int page = GetRowsPerPage();
    // One row more than a page, for the row cut off at the bottom: top row 10 with 20 per page
    // draws rows 10 to 30.
    long last = std::min(m_entries, m_top + page + 1);
    if (m_entries > 0)
        EnsureRowsRead(m_top, std::min(last, m_entries) - 1);
    for (long row = m_top; row < last; ++row)
        DrawRow(dc, row, kDBGridHeaderHeight + int(row - m_top) * kDBGridRowHeight, width);
    if (oldFont)
        dc->SelectObject(oldFont);
}

// The column widths are not measured again, so a new font takes effect on them with the next Load.
void CDBListCtrl::SetListFont(const LOGFONT& font) {
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&font);
    Invalidate(FALSE);
}

void CDBListCtrl::DrawHeader(CDC* dc, int width) {
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(GetSysColor(COLOR_BTNTEXT));
    int left = -m_xOffset;
    for (int f = 0; f < GetColumnCount() && left < width; ++f) {
        int w = m_columns[size_t(f)].width;
        if (w > 0 && left + w > 0) {
            CRect cell(left, 0, left + w, kDBGridHeaderHeight);
            dc->DrawFrameControl(&cell, DFC_BUTTON, DFCS_BUTTONPUSH);
            CRect text = cell;
            text.DeflateRect(4, 0);
            const CString& name = m_columns[size_t(f)].name;
            dc->DrawText(name.c_str(), name.GetLength(), &text,
                         DT_LEFT | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
        }
        left += w;
    }
    // Fills the header to the right of the last column with an empty button face.
    if (left < width) {
        CRect rest(left, 0, width, kDBGridHeaderHeight);
        dc->DrawFrameControl(&rest, DFC_BUTTON, DFCS_BUTTONPUSH);
    }
}

// Draws the row in its normal colors and then inverts either the selected columns or, for a marked
// row, the whole row.
void CDBListCtrl::DrawRow(CDC* dc, long row, int y, int width) {
    DWORD flags = m_owner ? m_owner->GetRowFlags(row) : 0;
    BOOL highlighted = (m_style & DBGRID_HIGHLIGHT) && (flags & DBROW_MARKED);
    // Ends at the last column, so that the inversion of a marked row does not reach into the empty
    // background beside it.
    CRect bounds(0, y, std::min(width, TotalWidth() - m_xOffset), y + kDBGridRowHeight);
    dc->FillSolidRect(&bounds, GetSysColor(COLOR_WINDOW));
    CPen gridPen(PS_SOLID, 0, GetSysColor(COLOR_GRAYTEXT));
    CPen* oldPen = dc->SelectObject(&gridPen);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    int left = -m_xOffset;
    for (int f = 0; f < GetColumnCount(); ++f) {
        int w = m_columns[size_t(f)].width;
        // Drawing stops at the first column beyond the client width.
        if (left > width)
            break;
        if (w > 0 && left + w > 0) {
            CRect cell(left, y, left + w, y + kDBGridRowHeight);
            if (m_style & DBGRID_LINES) {
                dc->MoveTo(cell.left, cell.bottom - 1);
                dc->LineTo(cell.right - 1, cell.bottom - 1);
                // LineTo leaves out its end point, so going to cell.top - 1 still paints the pixel
                // at cell.top.
                dc->LineTo(cell.right - 1, cell.top - 1);
            }
            CString text = GetCellText(row, f);
            // A cell draws the first 260 bytes of its text.
            if (text.GetLength() >= kDBGridCellTextBytes)
                text = text.Left(
                    DbcsSafeLength(text.c_str(), text.GetLength(), kDBGridCellTextBytes - 1));
            CRect inner(cell.left + 2, cell.top, cell.right - 3, cell.bottom - 1);
            dc->DrawText(text.c_str(), text.GetLength(), &inner,
                         m_columns[size_t(f)].align | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
            // Left out on a marked row: the inversion of the row below would turn these cells back
            // to normal colors.
            if (!highlighted && (m_style & DBGRID_RECORDS) && IsColumnSelected(f))
                dc->InvertRect(&cell);
        }
        left += w;
    }
    // The grid pen is destroyed at the end of this method and must not be selected in the DC by
    // then.
    dc->SelectObject(oldPen);
    // Marked rows show the inverse of the normal drawing.
    if (highlighted)
        dc->InvertRect(&bounds);
}

// ---- mouse ----

BOOL CDBListCtrl::EndOwnerEdit() {
    return m_owner ? m_owner->EndEdit(TRUE, TRUE, TRUE, nullptr) : TRUE;
}

bool CDBListCtrl::PreQtEvent(QWidget* widget, QEvent* event) {
    // A view that gets the focus becomes the active view; the grid never
    // takes it, so it leaves the view's focus handling out.
    return CWnd::PreQtEvent(widget, event);
}

void CDBListCtrl::OnLButtonDown(UINT flags, CPoint point) {
    if (point.y < kDBGridHeaderHeight) {
        if (!(m_style & DBGRID_RECORDS))
            return;
        m_pressPoint = point;
        // Tested before the column, because the zone around a divider lies over the columns next
        // to it.
        int divider = DividerFromPoint(point.x);
        if (divider >= 0) {
            // Begin track: the edit ends first; a failure keeps the width.
            if (!EndOwnerEdit())
                return;
            m_headerMode = HeaderMode::Track;
            m_headerField = divider;
            // The width at the press and the press point are kept, and each move is computed from
            // them rather than from the previous move.
            m_trackWidth = m_columns[size_t(divider)].width;
            // With the capture the moves and the release still arrive when the mouse leaves the
            // grid.
            SetCapture();
            return;
        }
        int field = ColumnFromPoint(point.x);
        if (field >= 0 && field < GetColumnCount()) {
            m_headerMode = HeaderMode::Press;
            m_headerField = field;
            SetCapture();
        }
        return;
    }
    if (!(m_style & DBGRID_CLICKEDIT) || !m_owner)
        return;
    long row = RowFromPoint(point);
    int field = ColumnFromPoint(point.x);
    // Clicks beside the columns or below the last entry do nothing. The append row passes as an
    // ordinary row, which lets a click there start an edit.
    if (row < 0 || field < 0 || field >= GetColumnCount())
        return;
    (void)flags;
    auto* request = new EditRequest;
    request->hit = point;
    GetCellRect(row, field, request->cell);
    request->row = row;
    request->column = field;
    // The request is handed over with this call and not used here afterwards.
    m_owner->EditCell(request, DBEDIT_CLICK);
}

void CDBListCtrl::OnMouseMove(UINT flags, CPoint point) {
    switch (m_headerMode) {
    case HeaderMode::Track:
        if (flags & MK_LBUTTON)
            SetColumnWidth(m_headerField, m_trackWidth + point.x - m_pressPoint.x);
        break;
    case HeaderMode::Press:
        if ((flags & MK_LBUTTON) && (std::abs(point.x - m_pressPoint.x) > kDragDistance ||
                                     std::abs(point.y - m_pressPoint.y) > kDragDistance)) {
            // Set before the drag starts, so further moves do not start another one and the
            // release no longer counts as a click.
            m_headerMode = HeaderMode::Drag;
            BeginHeaderDrag(m_headerField);
        }
        break;
    default:
        break;
    }
}

void CDBListCtrl::BeginHeaderDrag(int field) {
    // Columns are never reordered: a drag only starts the "Merge" drag of
    // the selected fields, once, and only from a selected column.
    if (m_headerDragging || !m_owner || !IsColumnSelected(field) || !m_owner->CanStartMergeDrag() ||
        !EndOwnerEdit())
        return;
    m_headerDragging = TRUE;
    // Sent, not posted: the flag stays set until the owner has handled the message, and a nested
    // call returns at once.
    m_owner->SendMessage(WM_DBV_BEGINDRAG, 0, 0);
    m_headerDragging = FALSE;
}

void CDBListCtrl::OnLButtonUp(UINT flags, CPoint point) {
    // The mode is taken and reset first, so whatever the release of the capture or the end of the
    // edit sets off finds no press pending. A tracked width needs nothing more, as the moves have
    // already set it.
    HeaderMode mode = m_headerMode;
    m_headerMode = HeaderMode::None;
    if (GetCapture() == this)
        ReleaseCapture();
    // A click counts if the button is released over the header column it was pressed on.
    if (mode == HeaderMode::Press && point.y < kDBGridHeaderHeight &&
        ColumnFromPoint(point.x) == m_headerField) {
        // Item click: the edit ends first; a failure selects nothing.
        if (EndOwnerEdit())
            OnColumnClick(m_headerField, (flags & MK_CONTROL) != 0, (flags & MK_SHIFT) != 0);
    }
}

void CDBListCtrl::OnLButtonDblClk(UINT flags, CPoint point) {
    if (point.y >= kDBGridHeaderHeight) {
        // The second press of a fast double click on a cell acts like a first one.
        OnLButtonDown(flags, point);
        return;
    }
    int divider = DividerFromPoint(point.x);
    if (divider < 0 || !(m_style & DBGRID_RECORDS))
        return;
    m_headerMode = HeaderMode::None;
    if (!EndOwnerEdit())
        return;
    // Fits the column to its header and the rows on screen, which can make it narrower as well as
    // wider.
    SetColumnWidth(divider, FitColumnWidth(divider));
}

// Right clicks go on to the parent, with the point moved by the distance between the two window
// corners: for a grid at (110, 220) in a parent at (100, 200), the point (5, 5) becomes (15, 25).
void CDBListCtrl::OnRButtonDown(UINT flags, CPoint point) {
    if (CWnd* parent = GetParent()) {
        CRect mine, theirs;
        GetWindowRect(&mine);
        parent->GetWindowRect(&theirs);
        CPoint p(point.x + mine.left - theirs.left, point.y + mine.top - theirs.top);
        parent->PostMessage(WM_RBUTTONDOWN, flags, MAKELPARAM(WORD(p.x), WORD(p.y)));
    }
}

// The release takes the same way with the same shift, so the parent gets press and release in one
// coordinate system.
void CDBListCtrl::OnRButtonUp(UINT flags, CPoint point) {
    if (CWnd* parent = GetParent()) {
        CRect mine, theirs;
        GetWindowRect(&mine);
        parent->GetWindowRect(&theirs);
        CPoint p(point.x + mine.left - theirs.left, point.y + mine.top - theirs.top);
        parent->PostMessage(WM_RBUTTONUP, flags, MAKELPARAM(WORD(p.x), WORD(p.y)));
    }
}

BOOL CDBListCtrl::OnMouseWheel(UINT, short delta, CPoint) {
    // One notch of 120 gives three lines, upward for a positive delta. A smaller step such as 30
    // divides to 0 and still moves one line.
    int lines = -delta / 40;
    if (lines == 0)
        lines = delta > 0 ? -1 : 1;
    // Each line is a scroll request of its own, so in a record grid every step ends the edit and
    // reaches the owner separately.
    for (int i = 0; i < std::abs(lines); ++i)
        OnVScroll(lines < 0 ? SB_LINEUP : SB_LINEDOWN, 0);
    return TRUE;
}

// A new height changes the rows per page and so the last allowed top row: with 100 entries and top
// row 80, growing from 20 to 30 rows per page moves the top to 70.
void CDBListCtrl::OnSize(UINT, int, int) {
    SetTopRow(m_top);
}

LRESULT CDBListCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The cell editor's moves go on to the record view unchanged; Enter
    // moves like Right.
    switch (message) {
    case WM_DBCELL_DOWN:
    case WM_DBCELL_UP:
    case WM_DBCELL_LEFT:
    case WM_DBCELL_RIGHT:
    case WM_DBCELL_MODIFIED:
    case WM_DBCELL_PAGEUP:
    case WM_DBCELL_PAGEDOWN:
    case WM_DBCELL_CANCEL:
        // Posted, so the sender's handler has returned before the view acts on the move. Without
        // an owner the message is dropped, but still counts as handled.
        if (m_owner)
            m_owner->PostMessage(message, wParam, lParam);
        return 0;
    case WM_DBCELL_ENTER:
        if (m_owner)
            m_owner->PostMessage(WM_DBCELL_RIGHT, wParam, lParam);
        return 0;
    default:
        return CView::WindowProc(message, wParam, lParam);
    }
}
