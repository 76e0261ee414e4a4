/*
 * Gives a document view its window, its painting and its scrolling on top of a Qt scroll area. A
 * paint event on the viewport goes through PaintClient to RenderToImage, which fills an image,
 * lets OnPrepareDC and then OnDraw work on it, and hands it back to be copied to the screen.
 * Mouse, wheel and drag events are offered to the view's PreQtEvent before Qt handles them. The
 * scrolling view holds no position of its own: the Qt scroll bars hold it, and OnPrepareDC turns
 * it into the drawing origin.
 */
#include "platform/framework/view.h"

#include "platform/framework/doctemplate.h"
#include "platform/framework/document.h"
#include "platform/framework/frame.h"
#include "platform/framework/splitter.h"
#include "platform/framework/wndbridge.h"
#include "platform/gdi/dc.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

IMPLEMENT_DYNAMIC(CView, CWnd)
IMPLEMENT_DYNAMIC(CScrollView, CView)

namespace {

// The view's widget: a scroll area whose viewport is the client area.
class ViewWidget : public zvfw::Bridge<QAbstractScrollArea> {
public:
    // PaintClient covers the whole exposed area, so Qt need not erase it first. Mouse tracking
    // delivers moves while no button is down.
    explicit ViewWidget(CView* owner, QWidget* parent) : Bridge(owner, parent), m_view(owner) {
        viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
        viewport()->setMouseTracking(true);
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    // Paint is answered here completely, so the base class does not see it while an owner is set.
    // The listed input events are passed on with this widget, not the viewport, as their source,
    // which is what the comparisons with m_pWidget in CView::PreQtEvent rely on.
    bool viewportEvent(QEvent* e) override {
        if (m_owner) {
            if (e->type() == QEvent::Paint) {
                // QRect::right() is the last pixel inside, while CRect ends one past it: left 10
                // and width 5 give a right edge of 15, not 14.
                QRect r = static_cast<QPaintEvent*>(e)->rect();
                m_view->PaintClient(
                    CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height()));
                return true;
            }
            switch (e->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::ContextMenu:
            case QEvent::Wheel:
            case QEvent::DragEnter:
            case QEvent::DragMove:
            case QEvent::DragLeave:
            case QEvent::Drop:
                // Client coordinates are the viewport's, which is what these carry.
                if (m_owner->PreQtEvent(this, e))
                    return true;
                break;
            default:
                break;
            }
        }
        return QAbstractScrollArea::viewportEvent(e);
    }
    // The viewport is repainted as a whole; no pixels are shifted.
    void scrollContentsBy(int dx, int dy) override {
        viewport()->update();
        if (m_owner)
            m_view->OnScrolledByWidget(dx, dy);
    }

private:
    CView* m_view;
};

} // namespace

CView::CView() : m_crBackground(RGB(255, 255, 255)) {}

CView::~CView() {
    if (m_pDocument)
        m_pDocument->RemoveView(this);
}

// The bars are switched off here because a plain view does not scroll; CScrollView::Create turns
// them on again afterwards. A frame takes the widget as its client area, any other parent with a
// widget simply becomes its Qt parent.
BOOL CView::Create(CWnd* parent, UINT nID, CCreateContext* ctx) {
    auto* w = new ViewWidget(this, nullptr);
    w->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    w->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AttachOwnedWidget(w);
    SetDlgCtrlID(int(nID));
    if (ctx && ctx->m_pCurrentDoc)
        ctx->m_pCurrentDoc->AddView(this);
    if (parent) {
        if (auto* frame = dynamic_cast<CFrameWnd*>(parent))
            frame->SetClientWidget(w);
        else if (parent->GetWidget())
            w->setParent(parent->GetWidget());
    }
    return TRUE;
}

void CView::OnInitialUpdate() {
    OnUpdate(nullptr, 0, nullptr);
}

// The view that made a change passes itself as sender and is not redrawn; a null sender, as in
// OnInitialUpdate, redraws it.
void CView::OnUpdate(CView* sender, LPARAM, CObject*) {
    if (sender != this)
        Invalidate(FALSE);
}

void CView::OnActivateView(BOOL activate, CView* activated, CView*) {
    if (activate && activated == this && m_pWidget && !m_pWidget->hasFocus())
        m_pWidget->setFocus();
}

void CView::OnPrepareDC(CDC*, CPrintInfo*) {}

// The view's own handlers win; the document gets only the commands they leave.
BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return m_pDocument && m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// The view must have been allocated with new and must not be touched after this call. The frame's
// active view pointer is cleared first, as it would otherwise dangle; the destructor then leaves
// the document.
void CView::PostNcDestroy() {
    if (CFrameWnd* f = GetParentFrame(); f && f->m_pViewActive == this)
        f->m_pViewActive = nullptr;
    delete this;
}

CSplitterWnd* CView::GetParentSplitter(const CWnd* wnd) {
    // Having a splitter as parent is not enough: the window must also be one of its panes.
    auto* splitter = dynamic_cast<CSplitterWnd*>(wnd ? wnd->GetParent() : nullptr);
    return splitter && splitter->IsChildPane(wnd, nullptr, nullptr) ? splitter : nullptr;
}

CScrollBar* CView::GetScrollBarCtrl(int nBar) const {
    CSplitterWnd* splitter = GetParentSplitter(this);
    return splitter ? splitter->GetPaneScrollBar(this, nBar) : nullptr;
}

bool CView::PreQtEvent(QWidget* widget, QEvent* e) {
    // The frame learns of the new active view before the view's own focus handling runs.
    if (widget == m_pWidget && e->type() == QEvent::FocusIn)
        if (CFrameWnd* frame = GetParentFrame(); frame && frame->GetActiveView() != this)
            frame->SetActiveView(this);
    if (CWnd::PreQtEvent(widget, e))
        return true;
    if (widget == m_pWidget && e->type() == QEvent::Wheel)
        if (CSplitterWnd* splitter = GetParentSplitter(this)) {
            auto* we = static_cast<QWheelEvent*>(e);
            UINT keys = 0;
            if (we->modifiers() & Qt::ShiftModifier)
                keys |= MK_SHIFT;
            if (we->modifiers() & Qt::ControlModifier)
                keys |= MK_CONTROL;
            QPoint g = we->globalPosition().toPoint();
            // Both words are signed values packed as unsigned: a wheel delta of -120 travels as
            // 0xFF88, so the receiver has to read it back as a short. The position is in screen
            // coordinates, which can also be negative.
            WPARAM w = MAKEWPARAM(WORD(keys), WORD(short(we->angleDelta().y())));
            LPARAM l = MAKELPARAM(WORD(short(g.x())), WORD(short(g.y())));
            // Handled or not, a pane of a splitter never scrolls on its own:
            // its panes' positions are kept in step by the splitter.
            splitter->SendMessage(WM_MOUSEWHEEL, w, l);
            return true;
        }
    return false;
}

// The background is filled before the device context is made, so the image has defined pixels even
// if that fails.
void CView::RenderToImage(QImage& image, const CRect& area) {
    image.fill(
        QColor(GetRValue(m_crBackground), GetGValue(m_crBackground), GetBValue(m_crBackground)));
    CDC dc;
    if (!dc.CreateImageDC(&image))
        return;
    OnPrepareDC(&dc, nullptr);
    // The image holds the area only: shift the device origin onto it.
    dc.OffsetViewportOrg(-area.left, -area.top);
    dc.SetBrushOrg(((area.left % 8) + 8) % 8, ((area.top % 8) + 8) % 8);
    OnDraw(&dc);
}

// Must run during the viewport's paint event, since Qt lets a painter open on a widget only then.
void CView::PaintClient(const CRect& area) {
    auto* w = qobject_cast<QAbstractScrollArea*>(m_pWidget);
    if (!w || area.Width() <= 0 || area.Height() <= 0)
        return;
    QImage buffer(area.Width(), area.Height(), QImage::Format_ARGB32_Premultiplied);
    QPainter screen(w->viewport());
    if (buffer.isNull()) {
        // No memory for the buffer: paint the background directly.
        screen.fillRect(QRect(area.left, area.top, area.Width(), area.Height()),
                        QColor(GetRValue(m_crBackground), GetGValue(m_crBackground),
                               GetBValue(m_crBackground)));
        return;
    }
    RenderToImage(buffer, area);
    screen.drawImage(QPoint(area.left, area.top), buffer);
}

// --- CScrollView
// ----------------------------------------------------------------------------------

const SIZE CScrollView::sizeDefault = {0, 0};

BOOL CScrollView::Create(CWnd* parent, UINT nID, CCreateContext* ctx) {
    if (!CView::Create(parent, nID, ctx))
        return FALSE;
    auto* w = static_cast<QAbstractScrollArea*>(m_pWidget);
    w->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    w->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return TRUE;
}

// A zero page or line size means a tenth of the next larger one: a total of 2000 gives a page of
// 200 and a line of 20. Pages are settled first because the line default is taken from them.
void CScrollView::SetScrollSizes(int mapMode, SIZE total, const SIZE& page, const SIZE& line) {
    m_nMapMode = mapMode;
    m_totalDev = CSize(total.cx, total.cy);
    m_pageDev = CSize(page.cx, page.cy);
    m_lineDev = CSize(line.cx, line.cy);
    if (m_pageDev.cx == 0)
        m_pageDev.cx = m_totalDev.cx / 10;
    if (m_pageDev.cy == 0)
        m_pageDev.cy = m_totalDev.cy / 10;
    if (m_lineDev.cx == 0)
        m_lineDev.cx = m_pageDev.cx / 10;
    if (m_lineDev.cy == 0)
        m_lineDev.cy = m_pageDev.cy / 10;
    UpdateBars();
}

void CScrollView::UpdateBars() {
    auto* w = qobject_cast<QAbstractScrollArea*>(m_pWidget);
    if (!w)
        return;
    QSize client = w->viewport()->size();
    QScrollBar* h = w->horizontalScrollBar();
    QScrollBar* v = w->verticalScrollBar();
    // The last position shows the end of the document: 2000 pixels in a client 600 wide scroll
    // from 0 to 1400. A document that fits gets the range 0 to 0, which hides the bar.
    h->setRange(0, std::max(0, int(m_totalDev.cx) - client.width()));
    v->setRange(0, std::max(0, int(m_totalDev.cy) - client.height()));
    // Small documents can round the default steps down to 0, so at least one pixel is enforced.
    h->setPageStep(std::max(1, int(m_pageDev.cx)));
    v->setPageStep(std::max(1, int(m_pageDev.cy)));
    h->setSingleStep(std::max(1, int(m_lineDev.cx)));
    v->setSingleStep(std::max(1, int(m_lineDev.cy)));
}

void CScrollView::PostQtEvent(QWidget* widget, QEvent* e) {
    // The ranges depend on the client size and are worked out again when it changes.
    if (e->type() == QEvent::Resize)
        UpdateBars();
    CView::PostQtEvent(widget, e);
}

void CScrollView::OnPrepareDC(CDC* pDC, CPrintInfo* pInfo) {
    // The scroll position moves the drawing; printing never scrolls.
    if (pDC && !pInfo) {
        CPoint pos = GetScrollPosition();
        pDC->SetViewportOrg(-pos.x, -pos.y);
    }
    CView::OnPrepareDC(pDC, pInfo);
}

CPoint CScrollView::GetScrollPosition() const {
    auto* w = qobject_cast<QAbstractScrollArea*>(m_pWidget);
    if (!w)
        return CPoint(0, 0);
    return CPoint(w->horizontalScrollBar()->value(), w->verticalScrollBar()->value());
}

void CScrollView::ScrollToPosition(POINT pt) {
    auto* w = qobject_cast<QAbstractScrollArea*>(m_pWidget);
    if (!w)
        return;
    // Qt limits the value to the bar's range, so the scroll sizes have to be set before a position
    // can take effect.
    w->horizontalScrollBar()->setValue(pt.x);
    w->verticalScrollBar()->setValue(pt.y);
}

// Answers TRUE if at least one direction can still move. At 1390 of 1400, a request for 50 moves
// to 1400 and succeeds; the next one finds nothing left and answers FALSE.
BOOL CScrollView::OnScrollBy(CSize size, BOOL doScroll) {
    auto* w = qobject_cast<QAbstractScrollArea*>(m_pWidget);
    if (!w)
        return FALSE;
    QScrollBar* h = w->horizontalScrollBar();
    QScrollBar* v = w->verticalScrollBar();
    int x = std::clamp(h->value() + int(size.cx), h->minimum(), h->maximum());
    int y = std::clamp(v->value() + int(size.cy), v->minimum(), v->maximum());
    if (x == h->value() && y == v->value())
        return FALSE;
    if (doScroll) {
        h->setValue(x);
        v->setValue(y);
    }
    return TRUE;
}
