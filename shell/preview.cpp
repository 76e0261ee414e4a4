/*
 * Shows a label's printed pages over its window, with a bar for paging, zoom, print and close.
 * Start creates one CZvPreviewView per label view and registers it in OpenPreviews; PostNcDestroy
 * removes it and deletes the object. RenderPage turns the current page into m_shown, Relayout
 * sizes the page widget for the zoom state, and PaintPage draws the image at the same scale. A
 * page change must run in that order, followed by UpdateBar. After OnPreviewClose the object is
 * gone and no member may be used.
 */
#include "shell/preview.h"

#include "document/label/layout_sheet.h"
#include "document/label/zvdoc.h"
#include "platform/framework/frame.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/textconv.h"
#include "platform/framework/winapp.h"
#include "platform/framework/wndbridge.h"
#include "platform/gdi/dc.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/panelmsg.h"
#include "shell/printsetup.h"
#include "shell/zvview.h"

#include <QApplication>
#include <QEvent>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace {

// Room around the page in the zoomed-out state, in screen pixels.
constexpr int kPageMargin = 8;
constexpr int kShadow = 4;

// Keyed by label view, so a view has at most one preview. Create adds the entry and PostNcDestroy
// removes it.
std::map<const CZvView*, CZvPreviewView*>& OpenPreviews() {
    static std::map<const CZvView*, CZvPreviewView*> open;
    return open;
}

QColor ToQColor(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// The page widget: paints through the preview and turns clicks into zoom steps.
class PreviewPageWidget : public QWidget {
public:
    PreviewPageWidget(CZvPreviewView* preview, QWidget* parent)
        : QWidget(parent), m_preview(preview) {
        setObjectName("previewPage");
    }
    // Called when the preview goes first: the widget may still get paint or mouse events, which
    // then do nothing.
    void Detach() { m_preview = nullptr; }

protected:
    void paintEvent(QPaintEvent*) override {
        if (m_preview)
            m_preview->PaintPage(this);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (m_preview && e->button() == Qt::LeftButton)
            m_preview->ClickZoom(e->position().toPoint());
    }

private:
    CZvPreviewView* m_preview;
};

// Calls back when a widget is moved or resized; lives as long as `owner`.
class GeometryWatch : public QObject {
public:
    GeometryWatch(QWidget* watched, QObject* owner, std::function<void()> changed)
        : QObject(owner), m_watched(watched), m_changed(std::move(changed)) {
        watched->installEventFilter(this);
    }
    // The watched widget may be destroyed before the owner; the QPointer is null then and there is
    // nothing to remove.
    ~GeometryWatch() override {
        if (m_watched)
            m_watched->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == m_watched && (e->type() == QEvent::Resize || e->type() == QEvent::Move))
            m_changed();
        // The event is only observed, so the watched widget still handles it.
        return false;
    }

private:
    QPointer<QWidget> m_watched;
    std::function<void()> m_changed;
};

} // namespace

// The preview bar: its buttons' commands go to the preview.
class CPreviewBar : public CDialog {
public:
    explicit CPreviewBar(CZvPreviewView* preview) : CDialog(IDD_PREVIEW_BAR), m_preview(preview) {}
    BOOL CreateIn(QWidget* parent) {
        if (!CreateDialogWidget(parent, true))
            return FALSE;
        InitDialogNow();
        return TRUE;
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        // Button clicks go to the preview; other notifications stay with the dialog.
        if (HIWORD(wParam) == BN_CLICKED && m_preview)
            return m_preview->OnCommand(wParam, lParam);
        return CDialog::OnCommand(wParam, lParam);
    }
    // Empty so that Enter and Escape cannot end the bar's dialog and leave the preview without it.
    void OnOK() override {}
    void OnCancel() override {}

private:
    CZvPreviewView* m_preview;
};

CZvPreviewView::CZvPreviewView(CZvView* view) : m_pPrintView(view) {}

CZvPreviewView* CZvPreviewView::Of(const CZvView* view) {
    auto& open = OpenPreviews();
    auto it = open.find(view);
    return it == open.end() ? nullptr : it->second;
}

// Asking again for a view that already has a preview returns the existing one. Any failure, from a
// missing printer to a first page that cannot be rendered, deletes the new object and shows one
// message.
CZvPreviewView* CZvPreviewView::Start(CZvView* view) {
    if (!view)
        return nullptr;
    if (CZvPreviewView* open = Of(view))
        return open;
    CZvDoc* doc = view->GetDocument();
    CFrameWnd* frame = view->GetParentFrame();
    QWidget* host = frame ? frame->GetWidget() : nullptr;
    auto* preview = new CZvPreviewView(view);
    if (!doc || !doc->GetLayout().m_pPrinter || !host || !preview->Create(host)) {
        delete preview;
        AfxMessageBox(IDS_PREVIEW_FAILED);
        return nullptr;
    }
    return preview;
}

BOOL CZvPreviewView::Create(QWidget* host) {
    CZvDoc* doc = m_pPrintView->GetDocument();
    m_pages = std::make_unique<CPreviewPages>(*doc);
    // The first page is rendered before any widget is made, so a failure here leaves nothing on
    // screen.
    m_page = m_pages->Render(0);
    if (m_page.image.isNull())
        return FALSE;
    // Over the label window's content: the rulers and panes stay underneath.
    QWidget* content = host;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(host); sub && sub->widget())
        content = sub->widget();
    auto* widget = new zvfw::Bridge<QWidget>(this, host);
    widget->setObjectName("Preview");
    widget->setAutoFillBackground(true);
    AttachOwnedWidget(widget);
    m_pHost = content;
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pBar = std::make_unique<CPreviewBar>(this);
    if (!m_pBar->CreateIn(widget))
        return FALSE; // the caller deletes the preview and its widget
    layout->addWidget(m_pBar->GetWidget());
    m_pScroll = new QScrollArea(widget);
    m_pScroll->setObjectName("previewScroll");
    m_pScroll->setAlignment(Qt::AlignCenter);
    m_pScroll->setBackgroundRole(QPalette::Dark);
    m_pPage = new PreviewPageWidget(this, nullptr);
    m_pScroll->setWidget(m_pPage);
    layout->addWidget(m_pScroll, 1);
    // The preview keeps to the label window's content; the page follows the room it has.
    if (content != host) {
        auto fit = [widget, content] { widget->setGeometry(content->geometry()); };
        new GeometryWatch(content, widget, fit);
        fit();
    } else {
        widget->setGeometry(host->rect());
    }
    // A resized viewport changes the fitted scale, so the page has to be laid out again.
    new GeometryWatch(m_pScroll->viewport(), widget, [this] { Relayout(); });
    // Registered only after the last step that can fail, so a preview deleted by Start never stays
    // in the map.
    OpenPreviews()[m_pPrintView] = this;
    // Fills m_shown, without which Relayout returns at once.
    RenderPage();
    widget->show();
    widget->raise();
    Relayout();
    UpdateBar();
    return TRUE;
}

// Last call in the window's life: the map entry and the page widget's pointer are dropped first,
// since both would otherwise refer to a deleted object.
void CZvPreviewView::PostNcDestroy() {
    auto& open = OpenPreviews();
    for (auto it = open.begin(); it != open.end(); ++it)
        if (it->second == this) {
            open.erase(it);
            break;
        }
    if (auto* page = dynamic_cast<PreviewPageWidget*>(m_pPage))
        page->Detach();
    delete this;
}

// The page as it is shown: a monochrome label in the layout's paper and ink colours.
void CZvPreviewView::RenderPage() {
    CZvDoc* doc = m_pPrintView->GetDocument();
    if (!doc)
        return;
    m_page = m_pages->Render(m_nPage);
    if (m_page.image.format() == QImage::Format_Mono) {
        const CLayoutSheet& layout = doc->GetLayout();
        QImage shown = m_page.image;
        // In the one-bit image, index 0 is shown as ink and index 1 as paper.
        shown.setColorTable({ToQColor(layout.m_monoInk).rgb(), ToQColor(layout.m_monoPaper).rgb()});
        m_shown = shown.convertToFormat(QImage::Format_RGB32);
    } else {
        m_shown = m_page.image;
    }
}

// The margins and shadow take 20 pixels each way. A viewport of 620 by 820 leaves 600 by 800, and
// a page of 1200 by 1000 gets the smaller of 0.5 and 0.8, so 0.5. With no room left, a small
// positive scale is returned to keep later sizes and divisions valid.
double CZvPreviewView::FitScale() const {
    if (m_shown.isNull() || !m_pScroll)
        return 1.0;
    const QSize room =
        m_pScroll->viewport()->size() - QSize(2 * kPageMargin + kShadow, 2 * kPageMargin + kShadow);
    if (room.width() <= 0 || room.height() <= 0)
        return 1.0 / 16;
    return std::min(double(room.width()) / m_shown.width(),
                    double(room.height()) / m_shown.height());
}

// Out: the whole page in the window. In: one printer dot to a screen pixel,
// or twice the fitted size when the whole page already shows larger than
// that. Middle: half way between.
double CZvPreviewView::Scale() const {
    // A fit of 0.5 gives 1.0 for in and 0.75 for middle; a fit of 1.5 gives 3.0 and 2.25.
    const double fit = FitScale();
    const double in = fit >= 1.0 ? 2 * fit : 1.0;
    switch (m_zoom) {
    case kZoomIn:
        return in;
    case kZoomMiddle:
        return (fit + in) / 2;
    default:
        return fit;
    }
}

void CZvPreviewView::Relayout() {
    if (!m_pScroll || !m_pPage || m_shown.isNull())
        return;
    const double scale = Scale();
    // PaintPage uses the same rounding and lower limit of one pixel; the two must stay alike, or
    // the drawn page would not match the widget's size.
    const QSize page(std::max(1, int(std::lround(m_shown.width() * scale))),
                     std::max(1, int(std::lround(m_shown.height() * scale))));
    const QSize total = page + QSize(2 * kPageMargin + kShadow, 2 * kPageMargin + kShadow);
    const bool out = m_zoom == kZoomOut;
    // The zoomed-out page fits: no scroll bars.
    m_pScroll->setHorizontalScrollBarPolicy(out ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    m_pScroll->setVerticalScrollBarPolicy(out ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    // Zoomed out, the widget also fills the viewport so that PaintPage can centre the page in it.
    // The scroll bar policies are set first because visible bars make the viewport smaller.
    m_pPage->setFixedSize(out ? total.expandedTo(m_pScroll->viewport()->size()) : total);
    m_pPage->update();
}

void CZvPreviewView::PaintPage(QWidget* widget) {
    QPainter p(widget);
    p.fillRect(widget->rect(), widget->palette().color(QPalette::Dark));
    if (m_shown.isNull())
        return;
    const double scale = Scale();
    const QSize size(std::max(1, int(std::lround(m_shown.width() * scale))),
                     std::max(1, int(std::lround(m_shown.height() * scale))));
    // For a page of 600 by 500 in a widget of 620 by 520 the origin is 8,8, which leaves 12 pixels
    // right and below for shadow and margin.
    const QPoint origin((widget->width() - size.width() - kShadow) / 2,
                        (widget->height() - size.height() - kShadow) / 2);
    const QRect page(origin.x(), origin.y(), size.width(), size.height());
    // The shadow along the right and bottom edges, then the page and its frame.
    const QColor shadow(64, 64, 64);
    // QRect::right() is the last column inside the page, so the shadow starts one further on. It
    // is shifted by its own width to look cast from the top left.
    p.fillRect(QRect(page.right() + 1, page.top() + kShadow, kShadow, page.height()), shadow);
    p.fillRect(QRect(page.left() + kShadow, page.bottom() + 1, page.width(), kShadow), shadow);
    p.drawImage(page, m_shown);
    p.setPen(QColor(0, 0, 0));
    // The outline lies one pixel outside the image and covers none of it.
    p.drawRect(page.adjusted(-1, -1, 0, 0));
}

// On the first of 3 pages Next is enabled, Previous is not, and the text counts from 1 while
// m_nPage counts from 0.
void CZvPreviewView::UpdateBar() {
    if (!m_pBar)
        return;
    const int count = GetPageCount();
    if (CWnd* next = m_pBar->GetDlgItem(AFX_ID_PREVIEW_NEXT))
        next->EnableWindow(m_nPage + 1 < count);
    if (CWnd* prev = m_pBar->GetDlgItem(AFX_ID_PREVIEW_PREV))
        prev->EnableWindow(m_nPage > 0);
    if (CWnd* in = m_pBar->GetDlgItem(AFX_ID_PREVIEW_ZOOMIN))
        in->EnableWindow(m_zoom != kZoomIn);
    if (CWnd* out = m_pBar->GetDlgItem(AFX_ID_PREVIEW_ZOOMOUT))
        out->EnableWindow(m_zoom != kZoomOut);
    CString format, text;
    if (!format.LoadString(IDS_PREVIEW_PAGE))
        format = "Page %d of %d";
    text.Format(format, m_nPage + 1, count);
    m_pBar->SetDlgItemText(IDC_PREVIEW_PAGE_TEXT, text);
}

// Requests past either end are clamped, and a count of 0 gives page 0. A request for the current
// page does no work.
void CZvPreviewView::SetPage(int page) {
    page = std::clamp(page, 0, std::max(0, GetPageCount() - 1));
    if (page == m_nPage)
        return;
    m_nPage = page;
    RenderPage();
    Relayout();
    UpdateBar();
}

void CZvPreviewView::SetZoom(ZoomState state) {
    m_zoom = state;
    Relayout();
    UpdateBar();
}

void CZvPreviewView::ClickZoom(QPoint at) {
    if (!m_pPage || !m_pScroll)
        return;
    // Read before SetZoom, which changes the scale. Going from 0.5 to 0.75 gives a ratio of 1.5.
    const double before = Scale();
    // Clicks go round the three states and return to the whole page after the closest view, while
    // the bar's buttons stop at either end.
    SetZoom(ZoomState((int(m_zoom) + 1) % 3));
    if (m_zoom == kZoomOut)
        return;
    // The point clicked stays under the pointer's place in the window.
    const double ratio = before > 0 ? Scale() / before : 1.0;
    const QPoint inView = m_pPage->mapTo(m_pScroll->viewport(), at);
    m_pScroll->horizontalScrollBar()->setValue(int(at.x() * ratio) - inView.x());
    m_pScroll->verticalScrollBar()->setValue(int(at.y() * ratio) - inView.y());
}

void CZvPreviewView::OnPreviewClose() {
    // Copied because DestroyWindow leads to PostNcDestroy, which deletes this object; the code
    // after it uses only locals and globals.
    CZvView* view = m_pPrintView;
    DestroyWindow();
    if (view) {
        view->SetFocus();
        view->Invalidate();
    }
    if (CWnd* main = AfxGetMainWnd())
        if (auto* frame = dynamic_cast<CFrameWnd*>(main))
            frame->SetMessageText(AFX_IDS_IDLEMESSAGE);
}

void CZvPreviewView::OnPrintFromPreview() {
    // The preview closes before the print command is sent, so the rest of this method touches no
    // members.
    OnPreviewClose();
    if (CWnd* main = AfxGetMainWnd())
        main->SendMessage(WM_COMMAND, ID_FILE_PRINT);
}

void CZvPreviewView::OnPrintSetup() {
    CZvDoc* doc = m_pPrintView->GetDocument();
    if (!doc || !RunLabelPrintSetup(*doc, this))
        return;
    // The printer or the page changed: the pages are counted and drawn again.
    m_pages = std::make_unique<CPreviewPages>(*doc);
    // With the fifth page showing (index 4) and only 2 pages left, index 1 is shown.
    m_nPage = std::min(m_nPage, std::max(0, m_pages->Count() - 1));
    RenderPage();
    if (m_page.image.isNull()) {
        // This deletes the object, so the method must return straight away.
        OnPreviewClose();
        return;
    }
    Relayout();
    UpdateBar();
}

LRESULT CZvPreviewView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Layout changes from the print setup go on to the label view, which owns the layout.
    if (message == WM_PANEL_PAGE)
        return m_pPrintView ? m_pPrintView->SendMessage(message, wParam, lParam) : 0;
    return CWnd::WindowProc(message, wParam, lParam);
}

BOOL CZvPreviewView::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case AFX_ID_PREVIEW_CLOSE:
    case AFX_ID_PREVIEW_PRINT: {
        // The bar whose button was pressed goes with the preview: it closes
        // once the button's command has returned.
        const bool print = LOWORD(wParam) == AFX_ID_PREVIEW_PRINT;
        // The preview is looked up again then: it may be gone with its label.
        const CZvView* view = m_pPrintView;
        // The view pointer serves only as a key for Of and is not dereferenced, so it may be stale
        // by then. Capturing the preview itself would risk a call on a deleted object.
        QTimer::singleShot(0, qApp, [view, print] {
            CZvPreviewView* preview = Of(view);
            if (!preview)
                return;
            if (print)
                preview->OnPrintFromPreview();
            else
                preview->OnPreviewClose();
        });
        return TRUE;
    }
    case ID_FILE_PRINT_SETUP:
        OnPrintSetup();
        return TRUE;
    case AFX_ID_PREVIEW_NEXT:
        SetPage(m_nPage + 1);
        return TRUE;
    case AFX_ID_PREVIEW_PREV:
        SetPage(m_nPage - 1);
        return TRUE;
    case AFX_ID_PREVIEW_ZOOMIN:
        // The state is computed as an int and limited, so a command beyond the last zoom step
        // stays at that step.
        SetZoom(ZoomState(std::min<int>(m_zoom + 1, kZoomIn)));
        return TRUE;
    case AFX_ID_PREVIEW_ZOOMOUT:
        SetZoom(ZoomState(std::max<int>(m_zoom - 1, kZoomOut)));
        return TRUE;
    default:
        return CWnd::OnCommand(wParam, lParam);
    }
}

void StartLabelPreview(CZvView* view) {
    // The result can be ignored, as Start reports a failed preview itself.
    CZvPreviewView::Start(view);
}
