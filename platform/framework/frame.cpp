/*
 * Builds frame windows on Qt: a plain or MDI main frame is a QMainWindow, a child frame a
 * QMdiSubWindow. LoadFrame creates the widget, sets title, icon, menu and shortcuts, then sends
 * WM_CREATE, from which the client area and view are made. Menus and shortcuts become WM_COMMAND
 * messages, and OnCmdMsg offers a command to the active child and view before the frame and the
 * application. The main frame tracks its children in m_children and m_pActiveChild, which drive
 * its menu, title and window list. Frames delete themselves in PostNcDestroy, so they must be made
 * with new.
 */
#include "platform/framework/frame.h"

#include "platform/framework/document.h"
#include "platform/framework/keystate.h"
#include "platform/framework/resources.h"
#include "platform/framework/textconv.h"
#include "platform/framework/view.h"
#include "platform/framework/winapp.h"
#include "platform/framework/wndbridge.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeySequence>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QToolBar>

#include <algorithm>

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)
IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)
IMPLEMENT_DYNCREATE(CMDIChildWnd, CFrameWnd)

using zvfw::FromQString;
using zvfw::ToQString;

namespace {

CString FirstField(const CString& s) {
    int nl = s.Find('\n');
    return nl < 0 ? s : s.Left(nl);
}

// The status-bar prompt of a command: the first line of its string.
CString CommandPrompt(UINT id) {
    CString s;
    if (!s.LoadString(id))
        return CString();
    return FirstField(s);
}

bool IsRunning(CWinApp*);

} // namespace

// --- CFrameWnd
// ---------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_UPDATE_COMMAND_UI_RANGE(ID_INDICATOR_CAPS, ID_INDICATOR_SCRL, &CFrameWnd::OnUpdateKeyIndicator)
END_MESSAGE_MAP()

void CFrameWnd::OnUpdateKeyIndicator(CCmdUI* ui) {
    // An indicator pane shows its text while the key is on, blank otherwise.
    const UINT vk = ui->m_nID == ID_INDICATOR_CAPS  ? VK_CAPITAL
                    : ui->m_nID == ID_INDICATOR_NUM ? VK_NUMLOCK
                                                    : VK_SCROLL;
    ui->Enable(zvfw::IsKeyLockOn(vk));
}

CFrameWnd::CFrameWnd() = default;
CFrameWnd::~CFrameWnd() = default;

// Gives null for a child frame, whose widget is a QMdiSubWindow; callers use that to skip work
// that needs a menu bar, toolbars or a central widget.
QMainWindow* CFrameWnd::GetMainWindowWidget() const {
    return qobject_cast<QMainWindow*>(m_pWidget);
}

QWidget* CFrameWnd::CreateFrameWidget(CWnd*) {
    auto* mw = new zvfw::Bridge<QMainWindow>(this);
    mw->setAttribute(Qt::WA_DeleteOnClose, false);
    return mw;
}

QWidget* CFrameWnd::GetClientParent() {
    return m_pWidget;
}

void CFrameWnd::SetClientWidget(QWidget* w) {
    if (QMainWindow* mw = GetMainWindowWidget())
        mw->setCentralWidget(w);
}

// One id selects the title string, icon, menu and accelerators. The order matters: the widget must
// be attached before anything is sent to the frame, and WM_CREATE comes after the menu and
// shortcuts so that its handlers build the client area inside a finished frame. The title is the
// first line of the string, or the application name when there is none.
BOOL CFrameWnd::LoadFrame(UINT id, DWORD, CWnd* parent, CCreateContext* ctx) {
    m_nIDHelp = id;
    QWidget* w = CreateFrameWidget(parent);
    if (!w)
        return FALSE;
    AttachOwnedWidget(w);
    CString title;
    if (title.LoadString(id))
        m_strTitle = FirstField(title);
    if (m_strTitle.IsEmpty() && AfxGetApp())
        m_strTitle = AfxGetApp()->m_pszAppName;
    w->setWindowTitle(ToQString(m_strTitle));
    if (CResourceLibrary* lib = AfxGetResourceHandle()) {
        QIcon icon = lib->LoadIcon(id);
        if (!icon.isNull())
            w->setWindowIcon(icon);
    }
    if (QMainWindow* mw = GetMainWindowWidget()) {
        auto menu = std::make_unique<CMenu>();
        if (menu->LoadMenu(id))
            m_pDefaultMenu = std::move(menu);
        QMenuBar* bar = mw->menuBar();
        // QPointer turns null when the widget is deleted, so the handlers look the frame up afresh
        // at each signal instead of holding a frame pointer that could dangle.
        QPointer<QWidget> self = w;
        QObject::connect(bar, &QMenuBar::triggered, w, [self](QAction* a) {
            CWnd* f = CWnd::FromWidget(self);
            if (UINT cmd = CMenu::ActionId(a); f && cmd)
                f->SendMessage(WM_COMMAND, MAKEWPARAM(WORD(cmd), 0), 0);
        });
        QObject::connect(bar, &QMenuBar::hovered, w, [self](QAction* a) {
            auto* f = dynamic_cast<CFrameWnd*>(CWnd::FromWidget(self));
            if (f && !a->menu())
                f->SetMessageText(CommandPrompt(CMenu::ActionId(a)));
        });
        SetMenu(nullptr);
    }
    LoadAccelTable(id);
    CREATESTRUCT cs{ctx, parent, 0, 0, 0, 0, 0, m_strTitle.c_str()};
    if (SendMessage(WM_CREATE, 0, LPARAM(&cs)) == -1) {
        // DestroyWindow can end in PostNcDestroy, which deletes this frame, so no member is used
        // after it.
        DestroyWindow();
        return FALSE;
    }
    OnUpdateFrameTitle(TRUE);
    return TRUE;
}

int CFrameWnd::OnCreate(LPCREATESTRUCT lpcs) {
    auto* ctx = lpcs ? static_cast<CCreateContext*>(lpcs->lpCreateParams) : nullptr;
    return OnCreateClient(lpcs, ctx) ? 0 : -1;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* ctx) {
    if (ctx && ctx->m_pNewViewClass)
        return CreateView(ctx, AFX_IDW_PANE_FIRST) != nullptr;
    return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* ctx, UINT nID) {
    if (!ctx || !ctx->m_pNewViewClass)
        return nullptr;
    CView* view = zvfw::CreateObjectOf<CView>(ctx->m_pNewViewClass);
    if (!view)
        return nullptr;
    if (!view->Create(this, nID, ctx)) {
        delete view;
        return nullptr;
    }
    return view;
}

void CFrameWnd::SetActiveView(CView* view, BOOL notify) {
    CView* old = m_pViewActive;
    if (view == old)
        return;
    // The new view is stored before the calls, so a handler asking for the active view gets the
    // new one. The old view is told that it loses activation before the new one is told that it
    // gains it. Either may be null.
    m_pViewActive = view;
    if (notify) {
        if (old)
            old->OnActivateView(FALSE, view, old);
        if (view)
            view->OnActivateView(TRUE, view, old);
    }
}

CDocument* CFrameWnd::GetActiveDocument() {
    CView* v = GetActiveView();
    return v ? v->GetDocument() : nullptr;
}

void CFrameWnd::ActivateFrame(int cmd) {
    // -1 means the caller has no preference: a visible window is shown as it is, a hidden one in
    // its normal state.
    if (cmd == -1)
        cmd = IsWindowVisible() ? SW_SHOW : SW_SHOWNORMAL;
    ShowWindow(cmd);
    if (m_pWidget) {
        m_pWidget->raise();
        m_pWidget->activateWindow();
    }
}

void CFrameWnd::InitialUpdateFrame(CDocument*, BOOL visible) {
    CView* view = GetActiveView();
    // When creation made no view active, the first one found among the child widgets is taken. It
    // is set without notice because OnActivateView follows below for a visible frame, after
    // OnInitialUpdate.
    if (!view && m_pWidget)
        for (QWidget* k : m_pWidget->findChildren<QWidget*>())
            if (auto* v = dynamic_cast<CView*>(CWnd::FromWidget(k))) {
                view = v;
                SetActiveView(v, FALSE);
                break;
            }
    if (visible) {
        if (m_pWidget)
            for (QWidget* k : m_pWidget->findChildren<QWidget*>())
                if (auto* v = dynamic_cast<CView*>(CWnd::FromWidget(k)))
                    v->OnInitialUpdate();
        ActivateFrame(-1);
        if (view)
            view->OnActivateView(TRUE, view, view);
    }
    OnUpdateFrameTitle(TRUE);
}

void CFrameWnd::OnUpdateFrameTitle(BOOL addToTitle) {
    if (!m_pWidget)
        return;
    // Document "Plan" in a frame titled "Editor" reads "Plan - Editor"; CMDIFrameWnd puts the two
    // the other way round.
    CString t = m_strTitle;
    if (addToTitle)
        if (CDocument* d = GetActiveDocument(); d && !d->GetTitle().IsEmpty())
            t = d->GetTitle() + " - " + t;
    m_pWidget->setWindowTitle(ToQString(t));
}

// The search goes from the most specific target outwards, active view, this frame, application,
// and stops at the first that takes the command, so a view can override what the application
// handles.
BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (CView* v = GetActiveView(); v && v->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CFrameWnd::OnClose() {
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this) {
        // For the main window the question about unsaved work comes before anything is closed, so
        // a refusal leaves the documents open.
        if (!app->SaveAllModified())
            return;
        app->CloseAllDocuments(FALSE);
        DestroyWindow();
        return;
    }
    if (CDocument* doc = GetActiveDocument()) {
        if (!doc->CanCloseFrame(this))
            return;
        // If this frame holds all the document's views, closing it closes the document.
        // OnCloseDocument destroys the frames that show it, this one included, so the function
        // returns without calling DestroyWindow again. With a view elsewhere only this window
        // goes.
        bool onlyHere = true;
        for (CView* v : doc->GetViews())
            if (v->GetParentFrame() != this)
                onlyHere = false;
        if (onlyHere) {
            doc->OnCloseDocument();
            return;
        }
    }
    DestroyWindow();
}

void CFrameWnd::OnDestroy() {}

namespace {
bool& RunningFlag() {
    static bool running = false;
    return running;
}
bool IsRunning(CWinApp*) {
    return RunningFlag();
}
} // namespace

void zvfwSetRunning(bool running) {
    RunningFlag() = running;
}

// The main window pointer is cleared before the object goes, and a quit message is posted only
// while the flag set by zvfwSetRunning is on, so a main window destroyed outside a run leaves no
// stray quit behind. Deleting the object must stay the last step.
void CFrameWnd::PostNcDestroy() {
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this) {
        app->m_pMainWnd = nullptr;
        if (IsRunning(app))
            AfxPostQuitMessage(0);
    }
    delete this;
}

// --- menus and accelerators
// ------------------------------------------------------------------------------

namespace {
// The property marks a menu already connected. SetMenu runs again whenever the active child
// changes, often with a menu shown before, and without the mark each pass would add another
// connection and repeat the update. Submenus are hooked too, as each emits its own aboutToShow.
void HookMenuUpdates(QMenu* menu, QWidget* frameWidget) {
    if (!menu || menu->property("zvHooked").toBool())
        return;
    menu->setProperty("zvHooked", true);
    QPointer<QWidget> fw = frameWidget;
    QObject::connect(menu, &QMenu::aboutToShow, menu, [fw, menu] {
        if (auto* f = dynamic_cast<CFrameWnd*>(CWnd::FromWidget(fw)))
            f->UpdateMenuCmdUI(menu);
    });
    // A closed menu leaves no prompt behind: the status bar shows its idle text.
    QObject::connect(menu, &QMenu::aboutToHide, menu, [fw] {
        if (auto* mw = qobject_cast<QMainWindow*>(fw.data()))
            if (QStatusBar* bar = mw->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly))
                bar->clearMessage();
    });
    for (QAction* a : menu->actions())
        if (a->menu())
            HookMenuUpdates(a->menu(), frameWidget);
}
} // namespace

// Null falls back to the frame's default menu. The bar shows the QAction objects of the CMenu
// itself, so changes to their state appear in it at once. m_pMenuShown is a plain pointer, so the
// menu has to outlive its time on the bar.
void CFrameWnd::SetMenu(CMenu* menu) {
    QMainWindow* mw = GetMainWindowWidget();
    if (!mw)
        return;
    m_pMenuShown = menu ? menu : m_pDefaultMenu.get();
    QMenuBar* bar = mw->menuBar();
    bar->clear();
    if (!m_pMenuShown || !m_pMenuShown->GetQMenu())
        return;
    for (QAction* a : m_pMenuShown->GetQMenu()->actions()) {
        bar->addAction(a);
        if (a->menu())
            HookMenuUpdates(a->menu(), m_pWidget);
    }
}

// Runs just before a menu opens, so its entries reflect the current state. Each entry with a
// command id is updated through the top-level frame, whose routing reaches the active child and
// view.
void CFrameWnd::UpdateMenuCmdUI(QMenu* menu) {
    CFrameWnd* target = GetTopLevelFrame();
    if (!target)
        target = this;
    int index = 0;
    for (QAction* a : menu->actions()) {
        ++index;
        if (a->isSeparator() || a->menu())
            continue;
        UINT id = CMenu::ActionId(a);
        if (id == 0)
            continue;
        CCmdUI ui;
        ui.m_nID = id;
        ui.m_nIndex = UINT(index - 1);
        ui.m_pAction = a;
        ui.DoUpdate(target, m_bAutoMenuEnable && id < 0xF000);
    }
}

void CFrameWnd::LoadAccelTable(UINT id) {
    CResourceLibrary* lib = AfxGetResourceHandle();
    if (!lib || !m_pWidget)
        return;
    for (QShortcut* s : m_accels)
        delete s;
    m_accels.clear();
    const QJsonArray table = lib->AcceleratorDescription(id);
    bool child = dynamic_cast<CMDIChildWnd*>(this) != nullptr;
    QPointer<QWidget> self = m_pWidget;
    for (const auto& v : table) {
        QJsonObject o = v.toObject();
        UINT cmd = UINT(o.value("id").toInteger());
        QKeySequence key(o.value("key").toString());
        if (key.isEmpty() || cmd == 0)
            continue;
        auto* sc = new QShortcut(key, m_pWidget);
        // Qt does not emit activated when two enabled shortcuts within reach have the same key.
        // Child frames share one window and may load the same table, so each limits its keys to
        // its own widgets.
        sc->setContext(child ? Qt::WidgetWithChildrenShortcut : Qt::WindowShortcut);
        QObject::connect(sc, &QShortcut::activated, m_pWidget, [self, cmd] {
            CWnd* f = CWnd::FromWidget(self);
            if (!f)
                return;
            CFrameWnd* top = f->GetTopLevelFrame();
            // The command goes to the top-level frame even from a child's shortcut, so keys and
            // menus take the same route. The 1 in the high word marks an accelerator; menus send
            // 0.
            CWnd* target = top ? top : f;
            target->SendMessage(WM_COMMAND, MAKEWPARAM(WORD(cmd), 1), 0);
        });
        m_accels.push_back(sc);
    }
}

void CFrameWnd::OnIdleUpdateCmdUI() {
    for (CControlBar* bar : m_listControlBars)
        if (bar->IsWindow())
            bar->OnUpdateCmdUI(this, TRUE);
}

// --- status messages and bars
// -------------------------------------------------------------------------------

CWnd* CFrameWnd::GetMessageBar() {
    return GetControlBar(AFX_IDW_STATUS_BAR);
}

void CFrameWnd::SetMessageText(LPCTSTR text) {
    // The text goes to the outermost frame, whose status bar the user sees; the test against this
    // ends the recursion. Without a status bar the text is dropped.
    CFrameWnd* top = GetTopLevelFrame();
    if (top && top != this)
        return top->SetMessageText(text);
    if (auto* sb = dynamic_cast<CStatusBar*>(GetMessageBar()))
        sb->SetPaneText(0, text);
}

void CFrameWnd::SetMessageText(UINT id) {
    CString s = CommandPrompt(id);
    SetMessageText(s);
}

void CFrameWnd::EnableDocking(DWORD style) {
    m_dwDockStyle = style;
}

void CFrameWnd::AddControlBar(CControlBar* bar) {
    // A bar is listed once, or the idle update would run twice for it. The list holds plain
    // pointers, so a bar must leave through RemoveControlBar before it is deleted.
    if (bar && std::find(m_listControlBars.begin(), m_listControlBars.end(), bar) ==
                   m_listControlBars.end())
        m_listControlBars.push_back(bar);
}

void CFrameWnd::RemoveControlBar(CControlBar* bar) {
    m_listControlBars.erase(std::remove(m_listControlBars.begin(), m_listControlBars.end(), bar),
                            m_listControlBars.end());
}

CControlBar* CFrameWnd::GetControlBar(UINT id) {
    for (CControlBar* b : m_listControlBars)
        if (UINT(b->GetDlgCtrlID()) == id)
            return b;
    return nullptr;
}

void CFrameWnd::DockControlBar(CControlBar* bar, UINT dockBarId) {
    QMainWindow* mw = GetMainWindowWidget();
    QToolBar* tb = bar ? bar->GetToolBarWidget() : nullptr;
    if (!mw || !tb)
        return;
    Qt::ToolBarArea area = Qt::TopToolBarArea;
    switch (dockBarId) {
    case 0xE81C:
        area = Qt::BottomToolBarArea;
        break;
    case 0xE81D:
        area = Qt::LeftToolBarArea;
        break;
    case 0xE81E:
        area = Qt::RightToolBarArea;
        break;
    case 0xE81B:
        area = Qt::TopToolBarArea;
        break;
    default: {
        // The top wins over the other sides, and a style without an alignment keeps the default
        // set above: bottom and top together give the top, bottom alone gives the bottom.
        DWORD s = bar->GetBarStyle();
        if (s & CBRS_ALIGN_BOTTOM && !(s & CBRS_ALIGN_TOP))
            area = Qt::BottomToolBarArea;
        else if (s & CBRS_ALIGN_LEFT && !(s & CBRS_ALIGN_TOP))
            area = Qt::LeftToolBarArea;
        else if (s & CBRS_ALIGN_RIGHT && !(s & CBRS_ALIGN_TOP))
            area = Qt::RightToolBarArea;
        break;
    }
    }
    mw->addToolBar(area, tb);
}

void CFrameWnd::ShowControlBar(CControlBar* bar, BOOL show, BOOL) {
    if (bar && bar->GetWidget())
        bar->GetWidget()->setVisible(show);
}

void CFrameWnd::SaveBarState(LPCTSTR profileName) const {
    QMainWindow* mw = GetMainWindowWidget();
    CWinApp* app = AfxGetApp();
    if (!mw || !app)
        return;
    QByteArray state = mw->saveState();
    app->WriteProfileBinary(profileName, "Layout", reinterpret_cast<const BYTE*>(state.constData()),
                            UINT(state.size()));
}

// restoreState finds toolbars by their object names, so the bars have to exist before this is
// called. A missing or empty value leaves the layout as built.
void CFrameWnd::LoadBarState(LPCTSTR profileName) {
    QMainWindow* mw = GetMainWindowWidget();
    CWinApp* app = AfxGetApp();
    if (!mw || !app)
        return;
    std::vector<BYTE> data;
    if (!app->GetProfileBinary(profileName, "Layout", data) || data.empty())
        return;
    // A damaged value is refused by restoreState and leaves the bars as they are.
    mw->restoreState(
        QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size())));
}

// --- CMDIFrameWnd
// ----------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CMDIFrameWnd, CFrameWnd)
ON_COMMAND(ID_WINDOW_CASCADE, &CMDIFrameWnd::OnWindowCascade)
ON_COMMAND(ID_WINDOW_TILE_HORZ, &CMDIFrameWnd::OnWindowTile)
ON_COMMAND(ID_WINDOW_TILE_VERT, &CMDIFrameWnd::OnWindowTile)
END_MESSAGE_MAP()

CMDIFrameWnd::CMDIFrameWnd() = default;

// An MDI area takes the place of the base class's single view, so the context is ignored here and
// views arrive with the child frames.
BOOL CMDIFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext*) {
    QMainWindow* mw = GetMainWindowWidget();
    if (!mw)
        return FALSE;
    m_pMdiArea = new QMdiArea(mw);
    m_pMdiArea->setObjectName("MdiClient");
    mw->setCentralWidget(m_pMdiArea);
    QPointer<QWidget> self = m_pWidget;
    // Qt also emits this with a null window when no subwindow is active. Only a signal that leads
    // to a child frame counts here; ChildDestroyed clears the active child itself.
    QObject::connect(m_pMdiArea, &QMdiArea::subWindowActivated, m_pMdiArea,
                     [self](QMdiSubWindow* sub) {
                         auto* frame = dynamic_cast<CMDIFrameWnd*>(CWnd::FromWidget(self));
                         auto* child = dynamic_cast<CMDIChildWnd*>(CWnd::FromWidget(sub));
                         if (frame && child)
                             frame->ChildActivated(child);
                     });
    // The system's keys for the next and previous document window.
    auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F6), mw);
    next->setContext(Qt::WindowShortcut);
    QObject::connect(next, &QShortcut::activated, mw, [self] {
        if (auto* frame = dynamic_cast<CMDIFrameWnd*>(CWnd::FromWidget(self)))
            frame->MDINext();
    });
    auto* prev = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F6), mw);
    prev->setContext(Qt::WindowShortcut);
    QObject::connect(prev, &QShortcut::activated, mw, [self] {
        if (auto* frame = dynamic_cast<CMDIFrameWnd*>(CWnd::FromWidget(self)))
            frame->MDIPrev();
    });
    return TRUE;
}

QSize CMDIFrameWnd::DefaultChildSize() const {
    QSize area = m_pMdiArea ? m_pMdiArea->viewport()->size() : QSize();
    // An area not laid out yet, or a very small one, is replaced by 800 by 560, which gives
    // children of 600 by 420. A real area of 1000 by 800 gives 750 by 600.
    if (area.width() < 200 || area.height() < 150)
        area = QSize(800, 560);
    return QSize(area.width() * 3 / 4, area.height() * 3 / 4);
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* maximized) const {
    if (maximized)
        *maximized = m_pActiveChild && m_pActiveChild->IsZoomed();
    return m_pActiveChild;
}

void CMDIFrameWnd::MDIActivate(CWnd* wnd) {
    auto* child = dynamic_cast<CMDIChildWnd*>(wnd);
    if (!child || !child->GetWidget())
        return;
    if (m_pMdiArea)
        m_pMdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(child->GetWidget()));
    // setActiveSubWindow reports back through the signal, but not when the window is active
    // already. The direct call covers that case, and after a signal it returns at once because the
    // child is already recorded.
    ChildActivated(child);
}

void CMDIFrameWnd::ChildActivated(CMDIChildWnd* child) {
    if (child == m_pActiveChild)
        return;
    CMDIChildWnd* old = m_pActiveChild;
    CView* oldView = old ? old->GetActiveView() : nullptr;
    CView* newView = child ? child->GetActiveView() : nullptr;
    // Recorded before any handler runs, so that calls coming back in see the new child and the
    // test above stops a second round. The losing side is told before the gaining one, first for
    // views and then for frames. Menu and title come last since both are built from
    // m_pActiveChild.
    m_pActiveChild = child;
    if (oldView)
        oldView->OnActivateView(FALSE, newView, oldView);
    if (newView)
        newView->OnActivateView(TRUE, newView, oldView);
    if (old)
        old->OnMDIActivate(FALSE, child, old);
    if (child)
        child->OnMDIActivate(TRUE, child, old);
    OnUpdateFrameMenu();
    OnUpdateFrameTitle(TRUE);
}

void CMDIFrameWnd::ChildDestroyed(CMDIChildWnd* child) {
    m_children.erase(std::remove(m_children.begin(), m_children.end(), child), m_children.end());
    if (m_pActiveChild != child)
        return;
    // Cleared first, so that activating the next child does not call into the one being destroyed.
    m_pActiveChild = nullptr;
    // The next child in the MDI area's order becomes active.
    CMDIChildWnd* next = nullptr;
    // The loop has no break on purpose: the history order ends with the most recently activated
    // window, so the last match is the one the user was in before.
    if (m_pMdiArea)
        for (QMdiSubWindow* s : m_pMdiArea->subWindowList(QMdiArea::ActivationHistoryOrder)) {
            auto* c = dynamic_cast<CMDIChildWnd*>(CWnd::FromWidget(s));
            if (c && c != child)
                next = c;
        }
    if (next)
        MDIActivate(next);
    else {
        OnUpdateFrameMenu();
        OnUpdateFrameTitle(TRUE);
    }
}

void CMDIFrameWnd::MDICascade() {
    if (!m_pMdiArea)
        return;
    // The MDI area's own cascade sizes each window by what its contents ask
    // for, which for a view is next to nothing: the windows are laid out here,
    // one title bar apart, each as large as the room below and right of it.
    std::vector<QMdiSubWindow*> windows;
    for (QMdiSubWindow* sub : m_pMdiArea->subWindowList(QMdiArea::StackingOrder))
        if (sub->isVisible() && !sub->isMinimized())
            windows.push_back(sub);
    if (windows.empty())
        return;
    const QSize area = m_pMdiArea->viewport()->size();
    QStyleOptionTitleBar option;
    option.initFrom(windows.front());
    const int step =
        windows.front()->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, windows.front()) +
        4;
    const int n = int(windows.size());
    // With an area of 1000 by 700, a step of 30 and 3 windows, each is 940 by 640, at offsets 0,
    // 30 and 60. With 20 windows the floor of half the area applies and gives 500 by 350; offsets
    // then wrap at 700 - 350 + 30 = 380, so the window after the one at 360 starts at 10.
    const int w = std::max(area.width() - (n - 1) * step, area.width() / 2);
    const int h = std::max(area.height() - (n - 1) * step, area.height() / 2);
    int i = 0;
    for (QMdiSubWindow* sub : windows) {
        if (sub->isMaximized())
            sub->showNormal();
        // Past the bottom the cascade starts again at the top.
        const int offset = (i * step) % std::max(step, area.height() - h + step);
        sub->setGeometry(offset, offset, w, h);
        ++i;
    }
    if (QMdiSubWindow* active = m_pMdiArea->activeSubWindow())
        active->raise();
}
void CMDIFrameWnd::MDITile() {
    if (!m_pMdiArea)
        return;
    // Maximised windows are restored first, so that tiling shows every one.
    for (QMdiSubWindow* sub : m_pMdiArea->subWindowList())
        if (sub->isMaximized())
            sub->showNormal();
    m_pMdiArea->tileSubWindows();
}
void CMDIFrameWnd::MDINext() {
    if (m_pMdiArea)
        m_pMdiArea->activateNextSubWindow();
}
void CMDIFrameWnd::MDIPrev() {
    if (m_pMdiArea)
        m_pMdiArea->activatePreviousSubWindow();
}

// The window menu is recognised by its commands, not by its title: a submenu holding cascade or
// tile gets the list of open windows. This has to run after SetMenu because it searches the menu
// on display.
void CMDIFrameWnd::HookWindowMenu() {
    if (!m_pMenuShown || !m_pMenuShown->GetQMenu())
        return;
    QMenu* windowMenu = nullptr;
    for (QAction* a : m_pMenuShown->GetQMenu()->actions())
        if (QMenu* sub = a->menu())
            for (QAction* item : sub->actions())
                if (UINT id = CMenu::ActionId(item);
                    id == ID_WINDOW_CASCADE || id == ID_WINDOW_TILE_HORZ) {
                    windowMenu = sub;
                    break;
                }
    if (!windowMenu || windowMenu->property("zvWindowList").toBool())
        return;
    windowMenu->setProperty("zvWindowList", true);
    QPointer<QWidget> self = m_pWidget;
    QObject::connect(windowMenu, &QMenu::aboutToShow, windowMenu, [self, windowMenu] {
        for (QAction* a : windowMenu->actions())
            if (a->property("zvWindowItem").toBool()) {
                windowMenu->removeAction(a);
                a->deleteLater();
            }
        auto* frame = dynamic_cast<CMDIFrameWnd*>(CWnd::FromWidget(self));
        if (!frame || frame->m_children.empty())
            return;
        QAction* separator = windowMenu->addSeparator();
        separator->setProperty("zvWindowItem", true);
        int number = 0;
        for (CMDIChildWnd* child : frame->m_children) {
            if (!child->GetWidget())
                continue;
            ++number;
            QString text = child->GetWidget()->windowTitle();
            text.replace('&', "&&");
            // The first nine windows get their number as a mnemonic, such as "&2 Plan"; later ones
            // show only the title.
            QAction* item =
                windowMenu->addAction(number < 10 ? QString("&%1 %2").arg(number).arg(text) : text);
            item->setProperty("zvWindowItem", true);
            item->setCheckable(true);
            item->setChecked(child == frame->m_pActiveChild);
            QPointer<QWidget> childWidget = child->GetWidget();
            QObject::connect(item, &QAction::triggered, item, [self, childWidget] {
                auto* f = dynamic_cast<CMDIFrameWnd*>(CWnd::FromWidget(self));
                auto* c = dynamic_cast<CMDIChildWnd*>(CWnd::FromWidget(childWidget));
                if (f && c)
                    f->MDIActivate(c);
            });
        }
    });
}

CFrameWnd* CMDIFrameWnd::GetActiveFrame() {
    return m_pActiveChild ? static_cast<CFrameWnd*>(m_pActiveChild) : this;
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    // The active child comes first, then the base class tries the main frame and the application.
    // CMDIChildWnd's own version stops short of the application, which would otherwise be asked
    // twice.
    if (m_pActiveChild && m_pActiveChild->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CMDIFrameWnd::OnIdleUpdateCmdUI() {
    CFrameWnd::OnIdleUpdateCmdUI();
}

void CMDIFrameWnd::OnUpdateFrameMenu() {
    CMenu* shared = m_pActiveChild ? m_pActiveChild->GetSharedMenu() : nullptr;
    SetMenu(shared);
    HookWindowMenu();
}

void CMDIFrameWnd::OnUpdateFrameTitle(BOOL addToTitle) {
    if (!m_pWidget)
        return;
    CString t = m_strTitle;
    // A maximised child's title is added by the MDI area itself ("- [name]").
    if (addToTitle && m_pActiveChild && !m_pActiveChild->IsZoomed())
        if (CDocument* d = m_pActiveChild->GetActiveDocument(); d && !d->GetTitle().IsEmpty())
            t += " - " + d->GetTitle();
    m_pWidget->setWindowTitle(ToQString(t));
}

// --- CMDIChildWnd
// ------------------------------------------------------------------------------------------------

CMDIChildWnd::CMDIChildWnd() = default;
CMDIChildWnd::~CMDIChildWnd() = default;

QWidget* CMDIChildWnd::CreateFrameWidget(CWnd* parent) {
    m_pMDIFrame = dynamic_cast<CMDIFrameWnd*>(parent ? parent : AfxGetMainWnd());
    if (!m_pMDIFrame || !m_pMDIFrame->GetMdiArea())
        return nullptr;
    auto* sub = new zvfw::Bridge<QMdiSubWindow>(this);
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    QPointer<QWidget> frameWidget = m_pMDIFrame->GetWidget();
    // Whether the child's title belongs in the main frame's title depends on the maximised state,
    // so a change of state rebuilds it.
    QObject::connect(sub, &QMdiSubWindow::windowStateChanged, sub, [frameWidget, sub] {
        auto* frame = dynamic_cast<CMDIFrameWnd*>(CWnd::FromWidget(frameWidget));
        if (frame && frame->MDIGetActive() == CWnd::FromWidget(sub))
            frame->OnUpdateFrameTitle(TRUE);
    });
    m_pMDIFrame->GetMdiArea()->addSubWindow(sub);
    // m_children keeps the order of creation, which gives the numbers in the window menu.
    // DestroyWindow takes the entry out through ChildDestroyed.
    m_pMDIFrame->m_children.push_back(this);
    return sub;
}

BOOL CMDIChildWnd::LoadFrame(UINT id, DWORD style, CWnd* parent, CCreateContext* ctx) {
    // Set before the base class creates the window, since an activation during creation makes the
    // main frame ask for this menu. A menu already given is kept.
    if (!m_pMenuShared && ctx && ctx->m_pNewDocTemplate)
        m_pMenuShared = ctx->m_pNewDocTemplate->GetSharedMenu();
    return CFrameWnd::LoadFrame(id, style, parent, ctx);
}

QWidget* CMDIChildWnd::GetClientParent() {
    return m_pWidget;
}

void CMDIChildWnd::SetClientWidget(QWidget* w) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(m_pWidget))
        sub->setWidget(w);
}

void CMDIChildWnd::MDIActivate() {
    if (m_pMDIFrame)
        m_pMDIFrame->MDIActivate(this);
}

void CMDIChildWnd::MDIMaximize() {
    if (m_pWidget)
        m_pWidget->showMaximized();
}
void CMDIChildWnd::MDIRestore() {
    if (m_pWidget)
        m_pWidget->showNormal();
}

void CMDIChildWnd::ActivateFrame(int cmd) {
    if (!m_pWidget)
        return;
    // Asked before this window is shown: a new child follows the active one, maximised if that one
    // is, normal otherwise.
    BOOL maximized = FALSE;
    if (m_pMDIFrame)
        m_pMDIFrame->MDIGetActive(&maximized);
    if (cmd == -1)
        cmd = maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    // A window shown normal for the first time gets a size of its own: its
    // contents ask for next to nothing, and restoring it from the maximised
    // state the MDI area gives new windows beside a maximised one brings back
    // that first, bare size.
    const bool firstNormal = cmd != SW_SHOWMAXIMIZED && cmd != SW_HIDE && cmd != SW_SHOWMINIMIZED &&
                             cmd != SW_MINIMIZE && !m_bSized && m_pMDIFrame;
    m_bSized = true;
    ShowWindow(cmd);
    if (firstNormal && !m_pWidget->isMaximized()) {
        const QSize size = m_pMDIFrame->DefaultChildSize();
        // With a default of 750 by 600, a window of 300 by 200 is enlarged, as 300 is below 375,
        // while one of 400 by 320 keeps the size it has.
        if (m_pWidget->width() < size.width() / 2 || m_pWidget->height() < size.height() / 2)
            m_pWidget->resize(size);
    }
    MDIActivate();
}

void CMDIChildWnd::OnUpdateFrameTitle(BOOL addToTitle) {
    if (!m_pWidget)
        return;
    CString t = m_strTitle;
    if (addToTitle)
        if (CDocument* d = GetActiveDocument()) {
            t = d->GetTitle();
            // Several windows on one document are told apart by a number.
            std::vector<CFrameWnd*> frames;
            for (CView* v : d->GetViews())
                if (CFrameWnd* f = v->GetParentFrame();
                    f && std::find(frames.begin(), frames.end(), f) == frames.end())
                    frames.push_back(f);
            if (frames.size() > 1) {
                // A document "Plan" in two windows gives "Plan:1" and "Plan:2", numbered by the
                // order in which their views joined the document; with a single window no number
                // is added.
                auto it = std::find(frames.begin(), frames.end(), this);
                CString n;
                n.Format(":%d", int(it - frames.begin()) + 1);
                t += n;
            }
        }
    m_pWidget->setWindowTitle(ToQString(t));
    if (m_pMDIFrame && m_pMDIFrame->MDIGetActive() == this)
        m_pMDIFrame->OnUpdateFrameTitle(TRUE);
}

BOOL CMDIChildWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    // View (and through it the document), then the child frame itself; the
    // main frame and the application follow in the main frame's routing.
    if (CView* v = GetActiveView(); v && v->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CMDIChildWnd::DestroyWindow() {
    CMDIFrameWnd* mdi = m_pMDIFrame;
    QWidget* sub = m_pWidget;
    // The subwindow leaves the area first, so that ChildDestroyed looks for the next child among
    // those that remain. The base call comes last because it can delete this object.
    if (mdi && mdi->GetMdiArea() && sub)
        mdi->GetMdiArea()->removeSubWindow(sub);
    if (mdi)
        mdi->ChildDestroyed(this);
    return CFrameWnd::DestroyWindow();
}
