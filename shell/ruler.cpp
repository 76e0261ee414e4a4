/*
 * Draws the rulers along the panes of a split label view and keeps them in step with zoom,
 * scrolling and the mouse. The splitter creates a horizontal and a vertical bar with each pane and
 * finds them again by a control id made from row, column and kind, so ids must follow when rows or
 * columns go. RecalcLayout is where pane, bars and scroll positions are brought together, and
 * changes of zoom or visibility end there. Cursor and tracking messages carry label coordinates,
 * which become marker lines on the bars of the active pane. The unit is one value shared by all
 * bars.
 */
#include "shell/ruler.h"

#include "document/label/zvdoc.h"
#include "document/label/zvdoctempl.h"
#include "platform/core/services.h"
#include "platform/framework/frame.h"
#include "platform/framework/textconv.h"
#include "platform/framework/winapp.h"
#include "platform/framework/wndbridge.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/syscolors.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/childfrm.h"
#include "shell/zoom.h"
#include "shell/zvview.h"

#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace {

// The third number is ticks per inch times 1000: 25400 means 25.4 ticks, one per millimetre, and
// 16000 means sixteenths of an inch. The fourth row is no unit of its own; ComputeRulerScale
// changes to its tenths when the sixteenths get too dense.
const RulerUnit kUnits[4] = {
    {"mm", 8, 25400, 1, 10, 5},
    {"in", 9, 16000, 16, 16, 4},
    {"pt", 8, 72000, 1, 10, 5},
    {"in", 9, 10000, 10, 10, 5},
};

// The unit every ruler shows.
struct RulerState {
    int unit = 0;
};

int& RulerUnitIndex() {
    return zv::CurrentServices().Own<RulerState>().unit;
}

// A step above this would overflow the tick arithmetic; nothing is that small.
constexpr int kMaxStep = 100000000;

QColor Qc(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

int ScreenPixelsPerInch(bool horizontal) {
    DeviceInfo i = ScreenDeviceInfo();
    int p = horizontal ? i.dpiX : i.dpiY;
    return p > 0 ? p : 96;
}

} // namespace

const RulerUnit& GetRulerUnit(int entry) {
    // The second modulo brings negative entries into range: -1 gives -1 + 4 = 3.
    return kUnits[((entry % 4) + 4) % 4];
}

// Looks for the smallest step whose ticks are at least 4 pixels apart, rounded by MulDiv. Zoom is
// in thousandths. At 96 pixels per inch and zoom 1000 a millimetre is 96000 / 25400 = 3.78,
// rounded to 4, so step 1 stands; at zoom 500 it is 2, and step 10 gives 19. A step of 0 in the
// result means that no scale can be drawn.
RulerScale ComputeRulerScale(int unit, int zoom, int pixelsPerInch) {
    RulerScale s{&GetRulerUnit(((unit % 3) + 3) % 3), 1};
    if (zoom <= 0 || pixelsPerInch <= 0)
        return {s.unit, 0};
    const bool inch = (((unit % 3) + 3) % 3) == 1;
    while (MulDiv(pixelsPerInch, int(std::min<int64_t>(int64_t(zoom) * s.step, INT32_MAX)),
                  s.unit->ticksPerInchX1000) < 4) {
        if (s.step >= kMaxStep)
            return {s.unit, 0};
        // The inch scale thins to tenths first, then by tens.
        if (inch && s.unit == &kUnits[1]) {
            // The change of table row happens once, together with step 10, so the next ticks are
            // whole inches. At 96 pixels per inch and zoom 500 the sixteenths are 3 pixels apart,
            // the new ticks 48.
            s.unit = &kUnits[3];
            s.step = 10;
            continue;
        }
        s.step *= 10;
    }
    return s;
}

int64_t RulerTickOffset(const RulerScale& s, int64_t i, int zoom, int ppi) {
    // 64-bit arithmetic is needed, as the product of index, step, zoom and resolution soon leaves
    // the int range.
    const int64_t num = i * s.step * int64_t(zoom) * ppi;
    const int64_t den = int64_t(s.unit->ticksPerInchX1000);
    // Ceiling division for either sign.
    int64_t q = num / den;
    // Division truncates towards zero, which already is the ceiling for negative values; positive
    // ones with a remainder need one more. Tick 10 in millimetres at zoom 1000 and 96 pixels per
    // inch is 960000 / 25400 = 37.8, so 38.
    if (num % den != 0 && num > 0)
        ++q;
    return q;
}

// --- CRulerBar ----------------------------------------------------------------------------------

void CRulerBar::SetRulerUnit(int unit) {
    // Just stores the value for all bars and draws nothing; bars show the new unit at their next
    // paint.
    RulerUnitIndex() = unit;
}

int CRulerBar::GetRulerUnitIndex() {
    return RulerUnitIndex();
}

BOOL CRulerBar::Create(CWnd* splitter, UINT nID, const CRect& rect) {
    if (!splitter || !splitter->GetWidget())
        return FALSE;
    auto* w = new zvfw::Bridge<QWidget>(this, splitter->GetWidget());
    // Render fills the whole image before drawing, so Qt need not clear the background first,
    // which would flicker.
    w->setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves would arrive just while a button is held, and OnCornerMouse could
    // not show its prompt or clear the markers.
    w->setMouseTracking(true);
    w->setObjectName(m_nKind == kHorizontal ? "HorizontalRuler" : "VerticalRuler");
    AttachOwnedWidget(w);
    SetDlgCtrlID(int(nID));
    MoveWindow(&rect, FALSE);
    w->show();
    return TRUE;
}

void CRulerBar::SetScrollPos(int pixels) {
    m_nScrollPos = pixels;
    // Paints at once and even for an unchanged position, so the size and visibility that
    // RecalcLayout set just before show up too.
    if (m_pWidget)
        m_pWidget->repaint();
}

void CRulerBar::SetMarker(int position, int index) {
    // There are two slots. Slot 1 holds the cursor or the far edge of a tracked rectangle, slot 0
    // the near edge, and -1 means no marker.
    index &= 1;
    if (m_markers[index] == position)
        return;
    m_markers[index] = position;
    if (m_pWidget)
        m_pWidget->update();
}

void CRulerBar::Render(QImage& image) const {
    const bool horz = m_nKind == kHorizontal;
    const int W = image.width(), H = image.height();
    QPainter p(&image);
    const QColor face = Qc(GetSysColor(COLOR_BTNFACE));
    const QColor light = Qc(GetSysColor(COLOR_BTNHIGHLIGHT));
    const QColor shadow = Qc(GetSysColor(COLOR_BTNSHADOW));
    const QColor text = Qc(GetSysColor(COLOR_BTNTEXT));
    p.fillRect(0, 0, W, H, face);
    const int T = horz ? m_cxCorner : m_cyCorner;
    const int start = horz ? m_cxCorner : 0;
    // Raised edges.
    p.setPen(light);
    if (horz) {
        p.drawLine(start, 0, W - 1, 0);
        p.drawLine(start, 0, start, H - 1);
        p.setPen(shadow);
        p.drawLine(start, H - 1, W - 1, H - 1);
    } else {
        p.drawLine(0, 0, 0, H - 1);
        p.drawLine(0, 0, W - 1, 0);
        p.setPen(shadow);
        p.drawLine(W - 1, 0, W - 1, H - 1);
    }
    const RulerUnit& unitRecord = GetRulerUnit(RulerUnitIndex() % 3);
    QFont font("Small Fonts");
    font.setPixelSize(unitRecord.fontHeight);
    p.setFont(font);
    if (horz) {
        // The corner box with the unit's abbreviation, engraved.
        QRect box(0, 0, m_cxCorner, m_cyCorner);
        p.fillRect(box, face);
        p.setPen(light);
        p.drawLine(0, 0, m_cxCorner - 1, 0);
        p.drawLine(0, 0, 0, m_cyCorner - 1);
        p.setPen(shadow);
        p.drawLine(m_cxCorner - 1, 0, m_cxCorner - 1, m_cyCorner - 1);
        p.drawLine(0, m_cyCorner - 1, m_cxCorner - 1, m_cyCorner - 1);
        p.save();
        p.setClipRect(box.adjusted(1, 1, -1, -1));
        const QString abbr = QString::fromLatin1(unitRecord.abbreviation);
        const int tw = p.fontMetrics().horizontalAdvance(abbr);
        const int x = m_cxCorner / 2 - tw / 2,
                  y = m_cyCorner / 2 + 2 + p.fontMetrics().ascent() / 2 - 1;
        // The light copy lies one pixel to the right of the dark one drawn next, which gives the
        // engraved look. The order matters, as the dark text must end on top.
        p.setPen(light);
        p.drawText(x, y, abbr);
        p.setPen(text);
        p.drawText(x - 1, y, abbr);
        p.restore();
    }
    const int ppi = ScreenPixelsPerInch(horz);
    const RulerScale scale = ComputeRulerScale(RulerUnitIndex(), m_nZoom, ppi);
    // Step 0 comes from ComputeRulerScale when zoom or resolution is unusable or the ticks cannot
    // be thinned enough. Skipping the scale also avoids a division by zero in perTick.
    if (scale.step > 0) {
        const RulerUnit& u = *scale.unit;
        const int length = horz ? W : H;
        const int lead = horz ? m_cxCorner : 0;
        p.save();
        // Keeps ticks and numbers out of the corner box on the horizontal bar and off the edge
        // line on the vertical one.
        if (horz)
            p.setClipRect(m_cxCorner, 0, W - m_cxCorner, H);
        else
            p.setClipRect(0, 0, std::max(0, T - 2), H);
        // The first pass draws the light copy one pixel further along, the second the dark ticks
        // over it.
        for (int pass = 0; pass < 2; ++pass) {
            const int offset = pass == 0 ? 1 : 0;
            const int base = pass == 0 ? T - 3 : T - 2;
            p.setPen(pass == 0 ? light : text);
            const int64_t perTick = int64_t(scale.step) * m_nZoom * ppi;
            // Reverses RulerTickOffset to find the tick at the scroll position, then steps back
            // one to make up for rounding. Scrolled by 380 pixels in millimetres at zoom 1000 and
            // 96 pixels per inch, 380 * 25400 / 96000 gives 100, so the loop starts at 99. The
            // scale does not go below 0.
            int64_t i = std::max<int64_t>(
                0, int64_t(std::max(0, m_nScrollPos)) * u.ticksPerInchX1000 / perTick - 1);
            // Ticks before the first visible one are skipped; the loop ends
            // because every tick lies at least 4 pixels after the previous one.
            for (int guard = 0; guard < 100000; ++guard, ++i) {
                const int64_t pos =
                    RulerTickOffset(scale, i, m_nZoom, ppi) - m_nScrollPos + lead - 1 + offset;
                if (pos >= length)
                    break;
                // The tick taken as a reserve may lie before the visible part; it is passed over,
                // while a tick past the end stops the loop.
                if (pos < lead)
                    continue;
                int end;
                bool label = false;
                // The index counts drawn ticks, not units. In millimetres tick 7 is short, 5 is
                // medium and 10 is long. Testing the medium interval first works because the long
                // interval is a multiple of it. Medium ticks get a number just when the step is
                // above 1, where there is room for it.
                if (i % u.mediumInterval != 0) {
                    end = T / 2 + 1;
                } else if (i % u.majorInterval != 0) {
                    end = 5;
                    label = scale.step > 1;
                } else {
                    end = 0;
                    label = true;
                }
                const int q = int(pos);
                if (horz)
                    p.drawLine(q, base, q, end);
                else
                    p.drawLine(base, q, end, q);
                if (label) {
                    // Turns the tick index back into units: tick 32 of the sixteenths gives 32 * 1
                    // / 16 = 2 inches, and tick 5 of the tenths at step 10 gives 50 / 10 = 5.
                    const QString n = QString::number(MulDiv(int(i), scale.step, u.labelDivisor));
                    const int ascent = p.fontMetrics().ascent();
                    if (horz)
                        p.drawText(q + 1, ascent, n);
                    else
                        p.drawText(0, q + 1 + ascent, n);
                }
            }
        }
        p.restore();
    }
    // Markers: inverted lines over the scale.
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    for (int m : m_markers) {
        if (m < 0)
            continue;
        if (horz)
            p.drawLine(m_cxCorner + m, 0, m_cxCorner + m, m_cyCorner - 1);
        else
            p.drawLine(0, m, m_cxCorner - 1, m);
    }
}

bool CRulerBar::PreQtEvent(QWidget* widget, QEvent* e) {
    if (widget != m_pWidget)
        return CWnd::PreQtEvent(widget, e);
    switch (e->type()) {
    case QEvent::Paint: {
        // Returning true ends the event here, so a hidden bar draws nothing and the base class
        // does not paint either.
        if (!m_bShown)
            return true;
        // Drawing into an image first and copying it in one go avoids flicker, since the scale is
        // built from many overlapping lines. A widget of size zero gives a null image, which
        // cannot be painted on.
        QImage image(widget->size(), QImage::Format_RGB32);
        if (image.isNull())
            return true;
        Render(image);
        QPainter(widget).drawImage(0, 0, image);
        return true;
    }
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(e);
        OnCornerMouse(CPoint(int(me->position().x()), int(me->position().y())),
                      e->type() == QEvent::MouseButtonDblClick);
        return true;
    }
    default:
        return CWnd::PreQtEvent(widget, e);
    }
}

void CRulerBar::OnCornerMouse(CPoint pt, bool doubleClick) {
    // The corner box belongs to the horizontal bar alone.
    if (m_nKind != kHorizontal)
        return;
    const bool inCorner = pt.x >= 0 && pt.y >= 0 && pt.x < m_cxCorner && pt.y < m_cyCorner;
    auto* main = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
    if (doubleClick) {
        // The command is posted, not sent, so the unit changes after this mouse event has been
        // dealt with.
        if (inCorner && main)
            main->PostMessage(WM_COMMAND, ID_CYCLE_UNIT, LPARAM(this));
        return;
    }
    // With the mouse on the ruler there is no cursor position on the label to mark.
    SetMarker(-1, 0);
    SetMarker(-1, 1);
    // The flag remembers that the prompt is shown, so the status text is set on entering and
    // leaving the corner and not at each move. No mouse capture is taken.
    if (inCorner && !m_bCornerCapture) {
        m_bCornerCapture = true;
        if (main)
            main->SetMessageText(ID_CYCLE_UNIT);
    } else if (!inCorner && m_bCornerCapture) {
        m_bCornerCapture = false;
        if (main)
            main->SetMessageText(AFX_IDS_IDLEMESSAGE);
    }
}

// --- CRulerSplitWnd
// -------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CRulerSplitWnd, CSplitterWnd)

BEGIN_MESSAGE_MAP(CRulerSplitWnd, CSplitterWnd)
ON_WM_MOUSEWHEEL()
ON_WM_DESTROY()
ON_MESSAGE(WM_RULER_CURSOR, &CRulerSplitWnd::OnRulerCursor)
ON_MESSAGE(WM_RULER_TRACKRECT, &CRulerSplitWnd::OnRulerTrackRect)
END_MESSAGE_MAP()

CRulerSplitWnd::CRulerSplitWnd() = default;

BOOL CRulerSplitWnd::RulersShown() const {
    auto* frame = dynamic_cast<CChildFrame*>(GetParentFrame());
    return frame ? frame->AreRulersShown() : TRUE;
}

void CRulerSplitWnd::GetFrameZoom(int& zx, int& zy) const {
    // These values, 1:1, hold when the parent is not a CChildFrame.
    zx = zy = 1000;
    if (auto* frame = dynamic_cast<CChildFrame*>(GetParentFrame()))
        frame->GetZoom(zx, zy);
}

BOOL CRulerSplitWnd::CreateView(int row, int col, CRuntimeClass* cls, SIZE sizeInit,
                                CCreateContext* ctx) {
    if (!CSplitterWnd::CreateView(row, col, cls, sizeInit, ctx))
        return FALSE;
    int zx, zy;
    GetFrameZoom(zx, zy);
    if (auto* view = dynamic_cast<CZvView*>(GetPane(row, col)))
        view->SetZoom(zx, zy);
    // The unit setting is read with the first pane; panes added by a later split keep the unit in
    // use.
    if (row == 0 && col == 0)
        CRulerBar::SetRulerUnit(CZvDocTemplate::GetDisplayUnit(FALSE));
    // The size is provisional and at least 1 by 1; RecalcLayout gives the bars their real place.
    CRect init(0, 0, std::max<LONG>(sizeInit.cx, 1), std::max<LONG>(sizeInit.cy, 1));
    if (!CreateRuler(row, col, CRulerBar::kHorizontal, init) ||
        !CreateRuler(row, col, CRulerBar::kVertical, init)) {
        // One bar may exist already when the second fails, so both ids are tried. The pane is then
        // removed through the base class, because the override would destroy the bars a second
        // time.
        DestroyRulers(row, col);
        CSplitterWnd::DeleteView(row, col);
        return FALSE;
    }
    return TRUE;
}

BOOL CRulerSplitWnd::CreateRuler(int row, int col, int kind, const CRect& rect) {
    auto* ruler = new CRulerBar(kind);
    ruler->SetSize(m_cxRuler, m_cyRuler);
    int zx, zy;
    GetFrameZoom(zx, zy);
    ruler->SetZoom(zx);
    ruler->SetShown(RulersShown());
    if (!ruler->Create(this, RulerId(row, col, kind), rect)) {
        // Create failed before a widget was attached, so the object is freed here. After success
        // no pointer is stored, and the bar is reached through its id.
        delete ruler;
        return FALSE;
    }
    return TRUE;
}

CRulerBar* CRulerSplitWnd::GetRuler(int row, int col, int kind) const {
    // Gives null when no child has the id or when the child is not a ruler, so callers have to
    // test the result.
    return dynamic_cast<CRulerBar*>(GetChildById(int(RulerId(row, col, kind))));
}

CRulerBar* CRulerSplitWnd::GetRulerOfView(const CWnd* view, int kind) const {
    int row, col;
    if (!IsChildPane(view, &row, &col))
        return nullptr;
    return GetRuler(row, col, kind);
}

void CRulerSplitWnd::DestroyRulers(int row, int col) {
    for (int kind : {CRulerBar::kHorizontal, CRulerBar::kVertical})
        if (CRulerBar* r = GetRuler(row, col, kind)) {
            // The widget goes later: its id must not be found meanwhile.
            r->SetDlgCtrlID(0);
            r->DestroyWindow();
        }
}

void CRulerSplitWnd::RecalcLayout() {
    // The thickness and the minimum sizes must be set before the base class arranges the panes, or
    // it would use the old ones. The minimum keeps a row or column at least as large as its ruler.
    m_cxRuler = std::max(kRulerMinThickness, GetSystemMetrics(SM_CXVSCROLL));
    m_cyRuler = std::max(kRulerMinThickness, GetSystemMetrics(SM_CYHSCROLL));
    for (auto& c : m_pColInfo)
        c.nMinSize = m_cxRuler;
    for (auto& r : m_pRowInfo)
        r.nMinSize = m_cyRuler;
    CSplitterWnd::RecalcLayout();
    const BOOL shown = RulersShown();
    for (int r = 0; r < m_nRows; ++r)
        for (int c = 0; c < m_nCols; ++c) {
            CRect cell = GetCellRect(r, c);
            CWnd* pane = GetPane(r, c);
            CRect viewRect = cell;
            if (shown) {
                // The minimum with the cell's edge keeps the view from turning inside out in a
                // cell smaller than the ruler. With thickness 17, a cell of 400 by 300 at the
                // origin leaves the view 17,17 to 400,300.
                viewRect.left = std::min(cell.right, cell.left + m_cxRuler);
                viewRect.top = std::min(cell.bottom, cell.top + m_cyRuler);
            }
            if (pane) {
                CRect old;
                pane->GetWindowRect(&old);
                pane->MoveWindow(&viewRect, TRUE);
            }
            auto* view = dynamic_cast<CScrollView*>(pane);
            // Read after the pane was moved, because a new size may shift the scroll position. A
            // pane that does not scroll counts as being at 0,0.
            CPoint pos = view ? view->GetScrollPosition() : CPoint(0, 0);
            const int hh = shown ? std::min<int>(m_cyRuler, cell.Height()) : 0;
            const int vw = shown ? std::min<int>(m_cxRuler, cell.Width()) : 0;
            if (CRulerBar* h = GetRuler(r, c, CRulerBar::kHorizontal)) {
                h->SetSize(m_cxRuler, m_cyRuler);
                h->SetShown(shown);
                // The horizontal bar takes the full cell width, corner included, and the vertical
                // one starts below it. In a 400 by 300 cell with thickness 17 they measure 400 by
                // 17 and 17 by 283; hidden bars get thickness 0.
                h->MoveWindow(cell.left, cell.top, cell.Width(), hh, TRUE);
                h->SetScrollPos(pos.x);
            }
            if (CRulerBar* v = GetRuler(r, c, CRulerBar::kVertical)) {
                v->SetSize(m_cxRuler, m_cyRuler);
                v->SetShown(shown);
                v->MoveWindow(cell.left, cell.top + hh, vw, std::max<int>(0, cell.Height() - hh),
                              TRUE);
                v->SetScrollPos(pos.y);
            }
        }
}

void CRulerSplitWnd::DeleteView(int row, int col) {
    CSplitterWnd::DeleteView(row, col);
    DestroyRulers(row, col);
}

void CRulerSplitWnd::RenumberRulers(int fromRow, int fromCol, int toRow, int toCol) {
    // The id is the sole link between a bar and its pane, so it has to change whenever the pane's
    // row or column number does.
    for (int kind : {CRulerBar::kHorizontal, CRulerBar::kVertical})
        if (CRulerBar* r = GetRuler(fromRow, fromCol, kind))
            r->SetDlgCtrlID(int(RulerId(toRow, toCol, kind)));
}

void CRulerSplitWnd::DeleteRow(int rowDelete) {
    const int rows = m_nRows;
    CSplitterWnd::DeleteRow(rowDelete);
    // An unchanged count means that the base class did not delete the row, and the ids must stay
    // as they are.
    if (m_nRows == rows)
        return;
    // Runs upwards so that the id a bar moves to has been given up before. After deleting row 0 of
    // 3, row 1 becomes 0 first and then row 2 becomes 1. The old count is used because m_nRows is
    // already smaller.
    for (int r = rowDelete + 1; r < rows; ++r)
        for (int c = 0; c < m_nCols; ++c)
            RenumberRulers(r, c, r - 1, c);
}

void CRulerSplitWnd::DeleteColumn(int colDelete) {
    const int cols = m_nCols;
    CSplitterWnd::DeleteColumn(colDelete);
    if (m_nCols == cols)
        return;
    // Same rule as for rows: from the lowest column up, so that no two bars share an id.
    for (int c = colDelete + 1; c < cols; ++c)
        for (int r = 0; r < m_nRows; ++r)
            RenumberRulers(r, c, r, c - 1);
}

void CRulerSplitWnd::TrackRowSize(int y, int row) {
    CSplitterWnd::TrackRowSize(RulersShown() ? y - m_cyRuler : y, row);
}

void CRulerSplitWnd::TrackColumnSize(int x, int col) {
    CSplitterWnd::TrackColumnSize(RulersShown() ? x - m_cxRuler : x, col);
}

void CRulerSplitWnd::ShowRulers(BOOL show) {
    for (int r = 0; r < m_nRows; ++r)
        for (int c = 0; c < m_nCols; ++c)
            for (int kind : {CRulerBar::kHorizontal, CRulerBar::kVertical})
                if (CRulerBar* bar = GetRuler(r, c, kind))
                    bar->SetShown(show);
    // The layout asks the frame for the visibility again, so a CChildFrame must hold the new state
    // before this method is called; otherwise the flags set above are overwritten.
    RecalcLayout();
}

void CRulerSplitWnd::SetZoom(int zx, int zy) {
    if (!IsUsableZoom(zx, zy))
        return;
    for (int r = 0; r < m_nRows; ++r)
        for (int c = 0; c < m_nCols; ++c) {
            if (auto* view = dynamic_cast<CZvView*>(GetPane(r, c))) {
                // The scroll sizes depend on the zoom, so it is set first. RecalcLayout at the end
                // then passes the resulting scroll positions to the bars.
                view->SetZoom(zx, zy);
                view->UpdateScrollSizes();
            }
            for (int kind : {CRulerBar::kHorizontal, CRulerBar::kVertical})
                if (CRulerBar* bar = GetRuler(r, c, kind))
                    bar->SetZoom(zx);
        }
    RecalcLayout();
}

BOOL CRulerSplitWnd::OnMouseWheel(UINT flags, short delta, CPoint) {
    if (flags & MK_CONTROL) {
        // One wheel notch is 120; smaller steps with Ctrl held are left unhandled, so fine wheel
        // movements do not zoom.
        if (delta < 120 && delta > -120)
            return FALSE;
        if (CWnd* main = AfxGetMainWnd())
            main->PostMessage(WM_COMMAND,
                              MAKEWPARAM(delta > 0 ? ID_VIEW_ZOOM_IN : ID_VIEW_ZOOM_OUT, 1), 0);
        return TRUE;
    }
    // Without an active scrolling pane, the first one takes the wheel.
    auto* view = dynamic_cast<CScrollView*>(GetActivePane());
    if (!view)
        view = dynamic_cast<CScrollView*>(GetPane(0, 0));
    if (!view || delta == 0)
        return FALSE;
    CSize page, line;
    view->GetScrollBarSizes(page, line);
    // A horizontal scroll bar that is visible and enabled takes the wheel; otherwise it scrolls
    // vertically.
    const bool canH = view->GetTotalSize().cx > 0 && GetPaneScrollBar(view, SB_HORZ) != nullptr &&
                      GetPaneScrollBar(view, SB_HORZ)->IsWindowEnabled() &&
                      GetPaneScrollBar(view, SB_HORZ)->IsWindowVisible();
    if (canH) {
        int dx = std::clamp(MulDiv(-delta, std::max(1, int(line.cx)), 120),
                            -std::max(1, int(page.cx)), std::max(1, int(page.cx)));
        return DoScrollBy(view, CSize(dx, 0), TRUE);
    }
    int dy = std::clamp(MulDiv(-delta, std::max(1, int(line.cy)), 120), -std::max(1, int(page.cy)),
                        std::max(1, int(page.cy)));
    return DoScrollBy(view, CSize(0, dy), TRUE);
}

LRESULT CRulerSplitWnd::OnRulerCursor(WPARAM, LPARAM lParam) {
    auto* view = dynamic_cast<CZvView*>(GetActivePane());
    CRulerBar* h = view ? GetRulerOfView(view, CRulerBar::kHorizontal) : nullptr;
    CRulerBar* v = view ? GetRulerOfView(view, CRulerBar::kVertical) : nullptr;
    if (!h || !v)
        return 0;
    if (auto* pt = reinterpret_cast<POINT*>(lParam)) {
        // Converted in a copy, so the sender's point in label units stays as it was. A null
        // pointer means that the cursor has left the label and clears the marker.
        POINT c = *pt;
        view->LabelToClient(c);
        h->SetMarker(c.x, 1);
        v->SetMarker(c.y, 1);
    } else {
        h->SetMarker(-1, 1);
        v->SetMarker(-1, 1);
    }
    // A tracked rectangle leaves its near edge in slot 0; the first cursor report after it removes
    // that edge. Slot 1 has just been overwritten above.
    if (m_bExtentShown) {
        h->SetMarker(-1, 0);
        v->SetMarker(-1, 0);
        m_bExtentShown = FALSE;
    }
    return 1;
}

LRESULT CRulerSplitWnd::OnRulerTrackRect(WPARAM, LPARAM lParam) {
    auto* view = dynamic_cast<CZvView*>(GetActivePane());
    CRulerBar* h = view ? GetRulerOfView(view, CRulerBar::kHorizontal) : nullptr;
    CRulerBar* v = view ? GetRulerOfView(view, CRulerBar::kVertical) : nullptr;
    auto* rect = reinterpret_cast<RECT*>(lParam);
    if (!h || !v || !rect)
        return 0;
    m_bExtentShown = TRUE;
    RECT c = *rect;
    view->LabelRectToClient(c);
    // The edges are ordered after the conversion, since the rectangle may be dragged in either
    // direction. Left 80 and right 30 put 80 in slot 1 and 30 in slot 0.
    h->SetMarker(std::max(c.left, c.right), 1);
    h->SetMarker(std::min(c.left, c.right), 0);
    v->SetMarker(std::max(c.top, c.bottom), 1);
    v->SetMarker(std::min(c.top, c.bottom), 0);
    return 1;
}

void CRulerSplitWnd::OnDestroy() {
    for (int r = 0; r < m_nRows; ++r)
        for (int c = 0; c < m_nCols; ++c)
            DestroyRulers(r, c);
}
