/*
 * Builds the application's main window with its toolbars, status bar and two docks, and keeps
 * their layout between runs. OnCreate makes the bars and then the docks; RestoreWindowPlacement
 * reads back what SaveWindowPlacement and OnClose have stored in the profile. The docks are
 * optional: a dock that could not be created leaves a null pointer, which the commands and the
 * refresh test for. The frame also passes database notices to the open labels and opens files
 * dropped on it.
 */
#include "shell/mainfrm.h"

#include "document/label/zvdoc.h"
#include "document/label/zvdoctempl.h"
#include "platform/framework/textconv.h"
#include "platform/framework/winapp.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/controls/colorpicker.h"
#include "shell/docks/objdock.h"
#include "shell/docks/propdock.h"
#include "shell/profile.h"
#include "shell/propsheet/shell_host.h"
#include "shell/zvapp.h"
#include "shell/zvview.h"

#include <QDesktopServices>
#include <QDockWidget>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMimeData>
#include <QScreen>
#include <QToolBar>
#include <QUrl>

#include <cstdio>

// The view commands come in pairs, one handler to toggle a bar and one to set its check mark. Both
// database messages go to the same handler.
IMPLEMENT_DYNCREATE(CMainFrame, CMDIFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWnd)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_COMMAND(ID_HELP_OPENLINK, &CMainFrame::OnOpenLink)
ON_COMMAND(ID_VIEW_TOOLBAR, &CMainFrame::OnViewToolbar)
ON_UPDATE_COMMAND_UI(ID_VIEW_TOOLBAR, &CMainFrame::OnUpdateViewToolbar)
ON_COMMAND(ID_VIEW_STATUS_BAR, &CMainFrame::OnViewStatusBar)
ON_UPDATE_COMMAND_UI(ID_VIEW_STATUS_BAR, &CMainFrame::OnUpdateViewStatusBar)
ON_COMMAND(ID_VIEW_TOOLBAR2, &CMainFrame::OnViewToolbar2)
ON_UPDATE_COMMAND_UI(ID_VIEW_TOOLBAR2, &CMainFrame::OnUpdateViewToolbar2)
ON_COMMAND(ID_VIEW_PROPERTYDOCK, &CMainFrame::OnViewPropertyDock)
ON_UPDATE_COMMAND_UI(ID_VIEW_PROPERTYDOCK, &CMainFrame::OnUpdateViewPropertyDock)
ON_COMMAND(ID_VIEW_OBJECTDOCK, &CMainFrame::OnViewObjectDock)
ON_UPDATE_COMMAND_UI(ID_VIEW_OBJECTDOCK, &CMainFrame::OnUpdateViewObjectDock)
ON_MESSAGE(WM_DB_DATACHANGED, &CMainFrame::OnDbDataChanged)
ON_MESSAGE(WM_DB_DATACHANGED2, &CMainFrame::OnDbDataChanged)
END_MESSAGE_MAP()

namespace {
// OnCreate passes the number of entries as a literal 5, which has to change together with this
// list.
const UINT kIndicators[] = {ID_SEPARATOR, ID_INDICATOR_KANA, ID_INDICATOR_CAPS, ID_INDICATOR_NUM,
                            ID_INDICATOR_SCRL};
constexpr const char* kBarStateSection = "Toolbars\\State";
constexpr UINT kDockTop = 0xE81B, kDockLeft = 0xE81D;

void SetFloatingCaption(CToolBar& bar, UINT id) {
    CString caption;
    // Does nothing if the string is not found or the toolbar has no widget yet, so it must be
    // called after the bar was created.
    if (caption.LoadString(id) && bar.GetToolBarWidget())
        bar.GetToolBarWidget()->setWindowTitle(zvfw::ToQString(caption));
}
} // namespace

// Writes ten numbers in the order in which ParseWindowPlacement reads them: flags, show state,
// minimised point, maximised point, normal rectangle. A window from 100,50 to 900,650 with flags
// 0, show state 1 and both points at -1,-1 gives "0,1,-1,-1,-1,-1,100,50,900,650".
CString FormatWindowPlacement(const WINDOWPLACEMENT& wp) {
    CString s;
    s.Format("%u,%u,%d,%d,%d,%d,%d,%d,%d,%d", wp.flags, wp.showCmd, int(wp.ptMinPosition.x),
             int(wp.ptMinPosition.y), int(wp.ptMaxPosition.x), int(wp.ptMaxPosition.y),
             int(wp.rcNormalPosition.left), int(wp.rcNormalPosition.top),
             int(wp.rcNormalPosition.right), int(wp.rcNormalPosition.bottom));
    return s;
}

BOOL ParseWindowPlacement(const CString& text, WINDOWPLACEMENT& wp) {
    unsigned flags = 0, show = 0;
    int v[8] = {};
    char tail = 0;
    // The extra %c at the end detects surplus text: a tenth number followed by anything makes the
    // count 11. Short or empty text gives fewer than 10, and in both cases wp is left untouched.
    int n = std::sscanf(text.c_str(), "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d%c", &flags, &show, &v[0],
                        &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &tail);
    if (n != 10)
        return FALSE;
    wp = {};
    wp.length = sizeof(WINDOWPLACEMENT);
    wp.flags = flags;
    wp.showCmd = show;
    wp.ptMinPosition = {v[0], v[1]};
    wp.ptMaxPosition = {v[2], v[3]};
    wp.rcNormalPosition = {v[4], v[5], v[6], v[7]};
    return TRUE;
}

// Returns the rectangle unchanged if some screen shows at least 32 by 16 pixels of it. Otherwise
// it moves to the top left of the primary screen's available area and is cut to its size. With a
// single screen of 1920 by 1080, all of it available, 800 by 600 at 2500,100 comes back at 0,0
// with its size kept.
CRect FitToScreens(const CRect& rect) {
    QRect r(rect.left, rect.top, rect.Width(), rect.Height());
    const auto screens = QGuiApplication::screens();
    for (QScreen* s : screens) {
        QRect shown = s->availableGeometry().intersected(r);
        // Enough of the window to grab its caption.
        if (shown.width() >= 32 && shown.height() >= 16)
            return rect;
    }
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return rect;
    QRect avail = primary->availableGeometry();
    // A width or height below 1 is raised to 1 before the upper limit is applied.
    int w = std::min(std::max(r.width(), 1), avail.width());
    int h = std::min(std::max(r.height(), 1), avail.height());
    return CRect(avail.left(), avail.top(), avail.left() + w, avail.top() + h);
}

CMainFrame::CMainFrame() = default;

CMainFrame::~CMainFrame() {
    // The sinks are global and forward to the dock this frame owns, so they are removed before the
    // frame's members go.
    SetPropertyDockSink(nullptr);
    SetLayoutNoticeSink(nullptr);
}

int CMainFrame::OnCreate(LPCREATESTRUCT lpcs) {
    if (CMDIFrameWnd::OnCreate(lpcs) == -1)
        return -1;
    // A bar that cannot be created or loaded makes OnCreate answer -1, which ends the creation of
    // the window.
    if (!m_wndZoomBar.Create(this, CBRS_TOP, AFX_IDW_TOOLBAR) ||
        !m_wndZoomBar.LoadToolBar(IDR_MAINFRAME))
        return -1;
    if (!m_wndToolBar2.Create(this, CBRS_TOP | CBRS_HIDE_INPLACE, IDW_TOOLBAR2) ||
        !m_wndToolBar2.LoadToolBar(IDR_TOOLS_TOOLBAR))
        return -1;
    if (!m_wndStatusBar.Create(this, CBRS_BOTTOM, AFX_IDW_STATUS_BAR) ||
        !m_wndStatusBar.SetIndicators(kIndicators, 5))
        return -1;
    const DWORD toolStyles = CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_FLOAT_MULTI | CBRS_SIZE_DYNAMIC;
    m_wndZoomBar.SetBarStyle(m_wndZoomBar.GetBarStyle() | toolStyles);
    m_wndZoomBar.EnableDocking(CBRS_ALIGN_ANY);
    SetFloatingCaption(m_wndZoomBar, IDS_ZOOM_BAR_CAPTION);
    m_wndToolBar2.SetBarStyle(m_wndToolBar2.GetBarStyle() | toolStyles | CBRS_ALIGN_LEFT);
    m_wndToolBar2.EnableDocking(CBRS_ALIGN_ANY);
    SetFloatingCaption(m_wndToolBar2, IDS_TOOLS_BAR_CAPTION);
    // The bars and the frame must both allow docking before the bars are docked.
    EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(&m_wndZoomBar, kDockTop);
    DockControlBar(&m_wndToolBar2, kDockLeft);
    // Without this Qt delivers no drag and drop events to the window, and the drop handling in
    // PreQtEvent would not be reached.
    if (QMainWindow* mw = GetMainWindowWidget())
        mw->setAcceptDrops(true);
    CreateDocks();
    return 0;
}

void CMainFrame::CreateDocks() {
    // The colour pickers offer the label template's custom colours.
    if (CZvApp* app = CZvApp::Get())
        if (CZvDocTemplate* t = app->GetLabelTemplate())
            SetColorPickerCustomColors(t->m_customColors);
    RegisterStandardTextPanel();
    m_pPropertyDock = std::make_unique<CPropertyDock>();
    // A dock that fails is dropped and the window opens without it, unlike the toolbars above.
    if (!m_pPropertyDock->CreateDock(this))
        m_pPropertyDock.reset();
    m_pObjectDock = std::make_unique<CObjectDock>();
    if (!m_pObjectDock->CreateDock(this))
        m_pObjectDock.reset();
    if (QMainWindow* mw = GetMainWindowWidget()) {
        if (m_pPropertyDock)
            mw->addDockWidget(Qt::TopDockWidgetArea, m_pPropertyDock->GetDockWidget());
        if (m_pObjectDock)
            mw->addDockWidget(Qt::BottomDockWidgetArea, m_pObjectDock->GetDockWidget());
    }
    // The sinks capture nothing and look the dock up at each call, so they do nothing while there
    // is no dock. The second one turns layout notices into WM_PANEL_PAGE.
    SetPropertyDockSink([](UINT message, WPARAM wParam, LPARAM lParam) {
        if (CPropertyDock* dock = ::GetPropertyDock())
            dock->SendMessage(message, wParam, lParam);
    });
    SetLayoutNoticeSink([](WPARAM wParam, LPARAM lParam) {
        if (CPropertyDock* dock = ::GetPropertyDock())
            dock->SendMessage(WM_PANEL_PAGE, wParam, lParam);
    });
}

int CMainFrame::RestoreWindowPlacement(int cmdShow) {
    int show = cmdShow;
    WINDOWPLACEMENT wp;
    CWinApp* app = AfxGetApp();
    // wp is filled only if parsing succeeds, so it must not be used outside this block. Without a
    // stored placement the caller's show state is returned.
    if (app && ParseWindowPlacement(app->GetProfileString("Settings", "WindowPos"), wp)) {
        // The stored state counts only if a normal start was asked for and the window was last
        // maximised. A start asked to be minimised stays so, and a window stored as minimised
        // opens normally.
        if (!(cmdShow == SW_SHOWNORMAL && wp.showCmd == SW_SHOWMAXIMIZED))
            wp.showCmd = UINT(cmdShow);
        show = int(wp.showCmd);
        CRect r(wp.rcNormalPosition);
        if (r.Width() > 0 && r.Height() > 0 && GetWidget()) {
            // A placement stored on a monitor that is gone is brought back on screen.
            r = FitToScreens(r);
            // The normal rectangle is applied even if the state returned is maximised. An empty
            // stored rectangle is ignored.
            GetWidget()->setGeometry(r.left, r.top, r.Width(), r.Height());
        }
    }
    // Runs even without a stored placement, since the bar state has a profile section of its own.
    LoadBarState(kBarStateSection);
    // The bar state may have docked the first toolbar vertically.
    if (QToolBar* tb = m_wndZoomBar.GetToolBarWidget())
        m_wndZoomBar.SetVertical(tb->orientation() == Qt::Vertical);
    return show;
}

void CMainFrame::SaveWindowPlacement() {
    WINDOWPLACEMENT wp;
    if (!GetWindowPlacement(&wp))
        return;
    // The flags are set from the current state and replace whatever GetWindowPlacement returned.
    wp.flags = IsZoomed() ? 2u : 0u;
    if (CWinApp* app = AfxGetApp())
        app->WriteProfileString("Settings", "WindowPos", FormatWindowPlacement(wp));
}

void CMainFrame::OnClose() {
    CFrameWnd* active = GetActiveFrame();
    CView* view = active && active != this ? active->GetActiveView() : nullptr;
    if (view && view->GetDocument()) {
        if (!dynamic_cast<CZvDoc*>(view->GetDocument())) {
            SaveBarState(kBarStateSection);
        } else {
            // The first toolbar may hold another button set while a label is active. The standard
            // set is loaded again first, so that the bar state is saved with it.
            SetToolbarImage(IDR_MAINFRAME);
            SaveBarState(kBarStateSection);
        }
    }
    // Saved before the base class runs, because that call may destroy the window. If the close is
    // then cancelled, the profile simply holds the current values.
    SaveWindowPlacement();
    // The marker stays until the window is destroyed: saving the documents
    // may still cancel the close.
    CMDIFrameWnd::OnClose();
}

void CMainFrame::OnDestroy() {
    RemoveMainWindowMarker();
    CMDIFrameWnd::OnDestroy();
}

void CMainFrame::SetToolbarImage(UINT id) {
    // Nothing is reloaded if the requested set is already shown, so repeated calls are cheap.
    if (m_wndZoomBar.GetResourceId() == id)
        return;
    QToolBar* tb = m_wndZoomBar.GetToolBarWidget();
    // Read before the buttons are loaded and put back afterwards, so that a change of buttons does
    // not bring back a toolbar the user has hidden.
    const bool visible = tb && tb->isVisible();
    m_wndZoomBar.LoadToolBar(id);
    if (tb)
        tb->setVisible(visible);
}

// Hidden docks are skipped, so they get no refresh from here until they are shown and this is
// called again.
void CMainFrame::RefreshDocks() {
    if (m_pPropertyDock && m_pPropertyDock->IsVisible())
        m_pPropertyDock->SendMessage(WM_PANEL_REFRESH, 0, 1);
    if (m_pObjectDock && m_pObjectDock->IsVisible())
        m_pObjectDock->SendMessage(WM_OBJDOCK_REFRESH, 0, 1);
}

void CMainFrame::OnViewPropertyDock() {
    if (m_pPropertyDock)
        ShowControlBar(m_pPropertyDock.get(), !m_pPropertyDock->IsVisible(), FALSE);
}

void CMainFrame::OnUpdateViewPropertyDock(CCmdUI* ui) {
    // The command is offered only while the dock exists and has at least one panel to show; the
    // check mark depends on visibility alone.
    ui->Enable(m_pPropertyDock && m_pPropertyDock->CountOfferedPanels() > 0);
    ui->SetCheck(m_pPropertyDock && m_pPropertyDock->IsVisible() ? 1 : 0);
}

void CMainFrame::OnViewObjectDock() {
    if (m_pObjectDock)
        ShowControlBar(m_pObjectDock.get(), !m_pObjectDock->IsVisible(), FALSE);
}

void CMainFrame::OnUpdateViewObjectDock(CCmdUI* ui) {
    ui->Enable(m_pObjectDock != nullptr);
    ui->SetCheck(m_pObjectDock && m_pObjectDock->IsVisible() ? 1 : 0);
}

void CMainFrame::PostToActiveView(UINT message, WPARAM wParam, LPARAM lParam) {
    // The message is queued and handled after this call has returned, so anything the parameters
    // point to must still exist by then. Without an active label view the message is dropped.
    if (CZvView* view = CZvApp::GetActiveLabelView())
        view->PostMessage(message, wParam, lParam);
}

void CMainFrame::OnOpenLink() {
    CString address;
    if (address.LoadString(IDS_WEB_ADDRESS) && !address.IsEmpty())
        QDesktopServices::openUrl(QUrl(zvfw::ToQString(address)));
}

void CMainFrame::OnViewToolbar() {
    ShowControlBar(&m_wndZoomBar, !m_wndZoomBar.IsVisible(), FALSE);
}

void CMainFrame::OnUpdateViewToolbar(CCmdUI* ui) {
    ui->SetCheck(m_wndZoomBar.IsVisible() ? 1 : 0);
}

void CMainFrame::OnViewStatusBar() {
    ShowControlBar(&m_wndStatusBar, !m_wndStatusBar.IsVisible(), FALSE);
}

void CMainFrame::OnUpdateViewStatusBar(CCmdUI* ui) {
    ui->SetCheck(m_wndStatusBar.IsVisible() ? 1 : 0);
}

void CMainFrame::OnViewToolbar2() {
    ShowControlBar(&m_wndToolBar2, !m_wndToolBar2.IsVisible(), FALSE);
}

void CMainFrame::OnUpdateViewToolbar2(CCmdUI* ui) {
    ui->SetCheck(m_wndToolBar2.IsVisible() ? 1 : 0);
}

LRESULT CMainFrame::OnDbDataChanged(WPARAM wParam, LPARAM lParam) {
    CZvApp* app = CZvApp::Get();
    CZvDocTemplate* tmpl = app ? app->GetLabelTemplate() : nullptr;
    if (!tmpl)
        return 0;
    LRESULT count = 0;
    // The loop runs over its own copy of the list, so a change to the template's list during a
    // notice does not disturb it.
    const std::vector<CDocument*> docs = tmpl->GetDocuments();
    for (CDocument* d : docs)
        if (auto* doc = dynamic_cast<CZvDoc*>(d))
            if (doc->OnDatabaseChanged(reinterpret_cast<void*>(lParam),
                                       reinterpret_cast<const void*>(wParam)))
                ++count;
    return count;
}

bool CMainFrame::PreQtEvent(QWidget* widget, QEvent* e) {
    // Only events of the frame's own widget are handled here. Answering true marks an event as
    // dealt with; a drag that carries no URLs goes on to the base class.
    if (widget == m_pWidget) {
        if (e->type() == QEvent::DragEnter) {
            auto* de = static_cast<QDragEnterEvent*>(e);
            if (de->mimeData()->hasUrls()) {
                de->acceptProposedAction();
                return true;
            }
        } else if (e->type() == QEvent::Drop) {
            auto* de = static_cast<QDropEvent*>(e);
            // Dropped files open as documents.
            if (CWinApp* app = AfxGetApp())
                for (const QUrl& url : de->mimeData()->urls())
                    if (url.isLocalFile())
                        app->OpenDocumentFile(zvfw::FromLocalPath(url.toLocalFile().toStdString()));
            de->acceptProposedAction();
            return true;
        }
    }
    return CMDIFrameWnd::PreQtEvent(widget, e);
}
