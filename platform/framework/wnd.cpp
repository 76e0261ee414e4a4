/*
 * Runs the window class and its message model on top of Qt widgets. Each side knows the other:
 * CWnd keeps the widget in m_pWidget, and the widget carries the object's address in a property
 * that FromWidget reads. Qt events enter through PreQtEvent and PostQtEvent, become window
 * messages and go to the message maps, while calls such as SetWindowText or MoveWindow act on the
 * widget directly. Controls without an object of their own get a wrapper on demand. Their signals
 * become WM_COMMAND once ConnectControlNotifications has run, so that call must come after the
 * controls and their IDs exist.
 */
#include "platform/framework/wnd.h"

#include "platform/framework/failure.h"
#include "platform/framework/frame.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/textconv.h"
#include "platform/framework/winapp.h"
#include "platform/framework/wndbridge.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/syscolors.h"
#include "platform/registry/settingsstore.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextEdit>
#include <QTimerEvent>
#include <QWheelEvent>

#include <algorithm>
#include <optional>
#include <vector>

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)

using zvfw::FromQString;
using zvfw::ToQString;

namespace zvfw {

// The number is registered on the first call and kept, so posting and the comparison in PreQtEvent
// use the same type.
QEvent::Type MessageEvent::Type() {
    static const QEvent::Type t = QEvent::Type(QEvent::registerEventType());
    return t;
}

// The ID is a dynamic property of the widget. 0 stands for "no ID", and both GetDlgItemWidget and
// ConnectControlNotifications pass over such widgets.
int WidgetCtrlId(const QWidget* w) {
    if (!w)
        return 0;
    QVariant v = w->property("ctrlId");
    return v.isValid() ? v.toInt() : 0;
}

// Letters and digits pass unchanged because Qt and the virtual key codes both use their ASCII
// values; function keys are shifted as a block, so Key_F5 gives VK_F1 + 4. 0 means no mapping:
// PreQtEvent then sends no key message, though typed text still arrives as WM_CHAR.
UINT VirtualKey(int key) {
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return UINT(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return VK_F1 + UINT(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    default:
        return 0;
    }
}

namespace {

// FromWidget reads this property under the same name written out as a literal, so the two must be
// changed together.
const char* const kOwnerProperty = "zvCWnd";

// The target object is looked up at every notification rather than captured once, because a CWnd
// can be detached while its widget and the signal connections live on. The QPointer covers the
// case of the widget itself being gone.
void SendCommand(QPointer<QWidget> root, int id, UINT code, QWidget* control) {
    if (!root)
        return;
    CWnd* target = CWnd::FromWidget(root);
    if (!target)
        return;
    CWnd* ctl = CWnd::FromWidgetWrap(control);
    // The non-null control pointer in lParam is what tells OnCommand this is a control's
    // notification. The code alone can't, since BN_CLICKED is 0, just like the code of a menu
    // command.
    target->SendMessage(WM_COMMAND, MAKEWPARAM(WORD(id), WORD(code)), LPARAM(ctl));
}

// Paints an owner-drawn button through its window: the window draws into a
// back buffer with WM_DRAWITEM, which is then copied onto the button.
class OwnerDrawFilter : public QObject {
public:
    // The button is the parent, so Qt deletes the filter with it and the plain m_button pointer
    // can't outlast its object. The target is a separate widget and needs a QPointer.
    OwnerDrawFilter(QWidget* target, QAbstractButton* button)
        : QObject(button), m_target(target), m_button(button) {}

protected:
    // Returning false leaves the painting to the button itself, which happens when the target has
    // no CWnd or no buffer can be made. Returning true replaces the button's own painting
    // entirely.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o != m_button || e->type() != QEvent::Paint)
            return false;
        CWnd* target = CWnd::FromWidget(m_target);
        if (!target)
            return false;
        QImage buffer(m_button->size(), QImage::Format_RGB32);
        COLORREF face = GetSysColor(COLOR_BTNFACE);
        buffer.fill(QColor(GetRValue(face), GetGValue(face), GetBValue(face)));
        CDC dc;
        // A button of zero size gives a null image, which can't be drawn on.
        if (buffer.isNull() || !dc.CreateImageDC(&buffer))
            return false;
        UINT state = 0;
        if (m_button->isDown() || (m_button->isCheckable() && m_button->isChecked()))
            state |= ODS_SELECTED;
        if (!m_button->isEnabled())
            state |= ODS_DISABLED;
        if (m_button->hasFocus())
            state |= ODS_FOCUS;
        // The structure and the drawing context live on the stack. That works because SendMessage
        // returns only after the handler has run; a handler must not keep these pointers.
        DRAWITEMSTRUCT dis{ODT_BUTTON, UINT(WidgetCtrlId(m_button)),
                           0,          ODA_DRAWENTIRE,
                           state,      CWnd::FromWidgetWrap(m_button),
                           &dc,        {0, 0, m_button->width(), m_button->height()},
                           0};
        target->SendMessage(WM_DRAWITEM, WPARAM(dis.CtlID), LPARAM(&dis));
        dc.DeleteDC();
        QPainter p(m_button);
        p.drawImage(0, 0, buffer);
        return true;
    }

private:
    QPointer<QWidget> m_target;
    QAbstractButton* m_button;
};

} // namespace

// Connects the controls that exist below root at this moment; ones added later stay silent. A
// second call for the same root would connect everything again and send each command twice. The
// target's widget is the context of the connections, so Qt drops them when it is destroyed.
void ConnectControlNotifications(CWnd* target, QWidget* root) {
    if (!target || !root || !target->GetWidget())
        return;
    QPointer<QWidget> tw = target->GetWidget();
    for (QWidget* w : root->findChildren<QWidget*>()) {
        int id = WidgetCtrlId(w);
        if (id == 0 || id == IDC_STATIC)
            continue;
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            if (b->property("ownerDraw").toBool())
                b->installEventFilter(new OwnerDrawFilter(tw, b));
            // The raw control pointer in these lambdas is valid whenever they run, because the
            // control is the sender of the signal.
            QObject::connect(b, &QAbstractButton::clicked, tw,
                             [tw, id, b] { SendCommand(tw, id, BN_CLICKED, b); });
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            // textChanged also fires for changes made by code, so SetWindowText on a line edit
            // sends EN_CHANGE when the text differs. A handler that sets the text again has to
            // allow for being re-entered.
            QObject::connect(e, &QLineEdit::textChanged, tw,
                             [tw, id, e] { SendCommand(tw, id, EN_CHANGE, e); });
            // editingFinished comes on Return as well as on losing the focus, so a handler of
            // EN_KILLFOCUS may run while the edit still has the focus.
            QObject::connect(e, &QLineEdit::editingFinished, tw,
                             [tw, id, e] { SendCommand(tw, id, EN_KILLFOCUS, e); });
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            // activated fires only for a choice made by the user, even if it is the same entry
            // again. Setting the index from code sends no CBN_SELCHANGE.
            QObject::connect(c, &QComboBox::activated, tw,
                             [tw, id, c] { SendCommand(tw, id, CBN_SELCHANGE, c); });
            if (c->isEditable())
                QObject::connect(c, &QComboBox::editTextChanged, tw,
                                 [tw, id, c] { SendCommand(tw, id, CBN_EDITCHANGE, c); });
        } else if (auto* l = qobject_cast<QListWidget*>(w)) {
            // Unlike the combo box signal above, this one also fires when code changes the
            // selection.
            QObject::connect(l, &QListWidget::itemSelectionChanged, tw,
                             [tw, id, l] { SendCommand(tw, id, LBN_SELCHANGE, l); });
            QObject::connect(l, &QListWidget::itemDoubleClicked, tw,
                             [tw, id, l] { SendCommand(tw, id, LBN_DBLCLK, l); });
        }
    }
}

} // namespace zvfw

using zvfw::WidgetCtrlId;

// --- association -----------------------------------------------------------------

CWnd::CWnd() = default;

// Only breaks the link; no WM_DESTROY is sent, as the derived part of the object is already gone.
// An owned widget is deleted, a subclassed one stays alive with its property cleared.
CWnd::~CWnd() {
    if (m_pWidget)
        DetachWidget(m_bOwnsWidget);
}

// Finds only objects attached by AttachOwnedWidget or SubclassWidget. Wrappers never set the
// property, so for a merely wrapped widget this returns null.
CWnd* CWnd::FromWidget(const QWidget* w) {
    if (!w)
        return nullptr;
    QVariant v = w->property("zvCWnd");
    return v.isValid() ? reinterpret_cast<CWnd*>(v.value<quintptr>()) : nullptr;
}

namespace {

// A wrapper of the right control class for the widget, so that callers may
// treat the result of GetDlgItem as the control's class.
std::unique_ptr<CWnd> MakeWrapper(QWidget* w) {
    if (qobject_cast<QAbstractButton*>(w))
        return std::make_unique<CButton>();
    // Spin boxes are treated as edits too; SetWindowText and GetWindowText have a branch for their
    // text.
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) ||
        qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w))
        return std::make_unique<CEdit>();
    if (qobject_cast<QComboBox*>(w))
        return std::make_unique<CComboBox>();
    if (qobject_cast<QListWidget*>(w))
        return std::make_unique<CListBox>();
    if (qobject_cast<QScrollBar*>(w))
        return std::make_unique<CScrollBar>();
    if (qobject_cast<QLabel*>(w))
        return std::make_unique<CStatic>();
    return std::make_unique<CWnd>();
}

} // namespace

class CWndBridgeAccess {
public:
    // Sets the pointer on the object's side only. The widget is not marked, so it can still be
    // subclassed later, and it is not owned, so deleting the wrapper leaves it alone.
    static void SetWrapped(CWnd* wnd, QWidget* w) {
        wnd->m_pWidget = w;
        wnd->m_bOwnsWidget = false;
    }
    static std::shared_ptr<CWnd::WrapperTable> Wrappers(CWnd* wnd) { return wnd->m_wrappers; }
};

// Returns the widget's own CWnd if it has one, else a cached wrapper, else a new one. Repeated
// calls give the same pointer, which belongs to the table: callers must not delete it, and it
// becomes invalid when the widget is destroyed or the keeping window is detached.
CWnd* CWnd::FromWidgetWrap(QWidget* w) {
    if (!w)
        return nullptr;
    if (CWnd* owner = FromWidget(w))
        return owner;
    // Keep the wrapper with the nearest framework window above the widget.
    CWnd* keeper = nullptr;
    for (QWidget* p = w->parentWidget(); p && !keeper; p = p->parentWidget())
        keeper = FromWidget(p);
    // Takes the wrappers of widgets that have no framework window above them.
    static auto orphans = std::make_shared<CWnd::WrapperTable>();
    std::shared_ptr<CWnd::WrapperTable> table =
        keeper ? CWndBridgeAccess::Wrappers(keeper) : orphans;
    auto it = table->find(w);
    if (it != table->end())
        return it->second.get();
    auto wrapper = MakeWrapper(w);
    CWndBridgeAccess::SetWrapped(wrapper.get(), w);
    CWnd* result = wrapper.get();
    (*table)[w] = std::move(wrapper);
    // A weak pointer, because a strong one captured in the connection would keep the table alive
    // after its window.
    std::weak_ptr<CWnd::WrapperTable> weak = table;
    // The entry has to go with the widget: Qt may later place a new widget at the same address,
    // which would then find the old wrapper. The entry can already be missing when DetachWidget
    // has cleared the table.
    QObject::connect(w, &QObject::destroyed, [weak, w] {
        auto t = weak.lock();
        if (!t)
            return; // the keeping window is gone, and its wrappers with it
        auto found = t->find(w);
        if (found != t->end()) {
            // Cleared before the erase, so that the wrapper's destructor doesn't call DetachWidget
            // on a widget that is being destroyed.
            CWndBridgeAccess::SetWrapped(found->second.get(), nullptr);
            t->erase(found);
        }
    });
    return result;
}

// Links this object to an existing widget that stays owned by Qt. Fails if either side is already
// linked; an existing wrapper doesn't count, and from now on FromWidgetWrap returns this object in
// its place.
BOOL CWnd::SubclassWidget(QWidget* w) {
    if (!w || m_pWidget || FromWidget(w))
        return FALSE;
    m_pWidget = w;
    m_bOwnsWidget = false;
    w->setProperty(zvfw::kOwnerProperty, QVariant::fromValue(quintptr(this)));
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    return parent ? SubclassWidget(parent->GetDlgItemWidget(int(id))) : FALSE;
}

// Unlinks only a subclassed widget. An owned one is returned too but stays attached, so a non-null
// result doesn't by itself mean that the link was undone.
QWidget* CWnd::UnsubclassWindow() {
    QWidget* w = m_pWidget;
    if (w && !m_bOwnsWidget) {
        w->setProperty(zvfw::kOwnerProperty, QVariant());
        m_pWidget = nullptr;
    }
    return w;
}

// The object must hold no widget at this point, as an earlier link isn't undone here. From now on
// DestroyWindow and the destructor delete the widget.
void CWnd::AttachOwnedWidget(QWidget* w) {
    m_pWidget = w;
    m_bOwnsWidget = true;
    if (w)
        w->setProperty(zvfw::kOwnerProperty, QVariant::fromValue(quintptr(this)));
}

// Undoes the link from both sides without sending any message; callers that owe the window a
// WM_DESTROY send it first. With deleteWidget false the widget lives on.
void CWnd::DetachWidget(bool deleteWidget) {
    QWidget* w = m_pWidget;
    if (!w)
        return;
    // Timers belong to the widget, so they have to be killed while the pointer is still known. The
    // map goes from Qt's timer ID to the ID given to SetTimer.
    for (auto& [qt, id] : m_timers)
        w->killTimer(qt);
    m_timers.clear();
    // From here on, pointers obtained earlier through GetDlgItem for unsubclassed controls are
    // invalid.
    m_wrappers->clear();
    if (auto* b = dynamic_cast<zvfw::BridgeBase*>(w); b && b->Owner() == this)
        b->DetachOwner();
    w->setProperty(zvfw::kOwnerProperty, QVariant());
    m_pWidget = nullptr;
    if (deleteWidget) {
        w->hide();
        // Deletion is deferred because this often runs inside one of the widget's own events, for
        // example a close event that led to WM_CLOSE and DestroyWindow.
        w->deleteLater();
    }
}

BOOL CWnd::DestroyWindow() {
    if (!m_pWidget)
        return FALSE;
    // The main window and its bars save their state as they go: one write of
    // each settings file instead of one per value.
    std::optional<zv::settings::WriteBatch> settingsBatch;
    // The batch stays open until the function returns, so it spans the WM_DESTROY handlers of the
    // children as well as the window's own.
    if (AfxGetApp() && AfxGetApp()->m_pMainWnd == this)
        settingsBatch.emplace();
    // Children first, deepest first, so documents and views are unhooked
    // before their frame goes.
    QList<QWidget*> kids = m_pWidget->findChildren<QWidget*>();
    // Guarded pointers, because a WM_DESTROY handler may delete widgets that are still waiting in
    // this list.
    std::vector<QPointer<QWidget>> owned;
    for (QWidget* k : kids)
        if (FromWidget(k) && FromWidget(k)->m_bOwnsWidget)
            owned.emplace_back(k);
    // findChildren lists a parent before its descendants. For a frame holding a view that holds an
    // edit, the list is view, edit; reversed, the edit goes first.
    std::reverse(owned.begin(), owned.end());
    for (auto& k : owned)
        if (k) {
            // Looked up again, as an earlier handler may have detached the object since the list
            // was made.
            if (CWnd* c = FromWidget(k)) {
                c->SendMessage(WM_DESTROY);
                c->DetachWidget(false); // freed with this window's widget
                // Comes last because a class may delete itself in PostNcDestroy; the object must
                // not be touched afterwards. The same holds for the window itself below.
                c->PostNcDestroy();
            }
        }
    // Sent while the widget is still attached, so handlers can read the placement and the texts of
    // the controls.
    SendMessage(WM_DESTROY);
    DetachWidget(m_bOwnsWidget);
    PostNcDestroy();
    return TRUE;
}

// The counterpart of DestroyWindow for a widget that is going away by itself: the timers and the
// pointer are forgotten without touching the widget. After DetachWidget the pointer is null, so
// WM_DESTROY isn't sent a second time.
void CWnd::OnWidgetDestroyed() {
    QWidget* w = m_pWidget;
    if (!w)
        return;
    SendMessage(WM_DESTROY);
    m_timers.clear();
    m_wrappers->clear();
    m_pWidget = nullptr;
    PostNcDestroy();
}

// --- messages --------------------------------------------------------------------------

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // Default processing runs only for messages that no handler took.
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message == WM_COMMAND) {
        // A failing command is reported here and the program goes on.
        BOOL r = FALSE;
        zvfw::RunGuarded([&] {
            zvfw::RunCommandFault(LOWORD(wParam));
            // If this is cut short by a failure, r stays FALSE and the command counts as not
            // handled.
            r = OnCommand(wParam, lParam);
        });
        if (pResult)
            *pResult = r;
        return r;
    }
    return DispatchWindowMessage(message, wParam, lParam, pResult);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // A close request destroys the window unless a class handles WM_CLOSE, which is where closing
    // can be refused.
    case WM_CLOSE:
        DestroyWindow();
        return 0;
    case WM_HELP:
    case WM_CONTEXTMENU:
        // Unhandled help requests travel up to the parent, as they do on the
        // platform the system was designed for.
        if (CWnd* p = GetParent())
            return p->SendMessage(message, wParam, lParam);
        return 0;
    default:
        return 0;
    }
}

void CWnd::OnContextMenu(CWnd*, CPoint) {}

// Separates menu and accelerator commands (lParam 0, code 0 or 1) from notifications of controls.
// The former become CN_COMMAND after a check of their state; the latter keep their code and skip
// the check.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT id = LOWORD(wParam);
    int code = HIWORD(wParam);
    if (lParam == 0 && (code == 0 || code == 1)) {
        CCmdUI state;
        state.m_nID = id;
        OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &state, nullptr);
        // A disabled command is reported as handled without being run, so an accelerator can't
        // trigger what the menu shows as disabled.
        if (!state.m_bEnabled)
            return TRUE;
        code = CN_COMMAND;
    }
    return OnCmdMsg(id, code, nullptr, nullptr);
}

// The message waits in Qt's queue until PreQtEvent unpacks it. Anything wParam or lParam points to
// must live until then, and Qt drops the event if the widget is destroyed first.
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_pWidget)
        return FALSE;
    QCoreApplication::postEvent(m_pWidget, new zvfw::MessageEvent(message, wParam, lParam));
    return TRUE;
}

// Runs the handler before returning, and unlike PostMessage works without a widget, which handlers
// must allow for.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return WindowProc(message, wParam, lParam);
}

// Reaches descendants at every depth, but only those with a CWnd of their own; wrapped controls
// are left out and the handlers' results are dropped.
LRESULT CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_pWidget)
        return 0;
    for (QWidget* k : m_pWidget->findChildren<QWidget*>())
        if (CWnd* c = FromWidget(k))
            c->SendMessage(message, wParam, lParam);
    return 0;
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, void*) {
    if (!m_pWidget)
        return 0;
    // Setting an ID again replaces the running timer, so an ID has one Qt timer at most.
    KillTimer(nIDEvent);
    // An interval of 0 is raised to 1 ms, since Qt would fire a zero timer on every pass of the
    // event loop.
    int qt = m_pWidget->startTimer(int(std::max<UINT>(nElapse, 1)));
    if (qt == 0)
        return 0;
    m_timers[qt] = nIDEvent;
    return nIDEvent;
}

// The map is keyed by Qt's timer ID, so the caller's ID has to be searched for among the values.
BOOL CWnd::KillTimer(UINT_PTR nIDEvent) {
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
        if (it->second == nIDEvent) {
            if (m_pWidget)
                m_pWidget->killTimer(it->first);
            m_timers.erase(it);
            return TRUE;
        }
    return FALSE;
}

namespace {

UINT KeyFlags(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons) {
    UINT f = 0;
    if (buttons & Qt::LeftButton)
        f |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        f |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        f |= MK_MBUTTON;
    if (mods & Qt::ShiftModifier)
        f |= MK_SHIFT;
    if (mods & Qt::ControlModifier)
        f |= MK_CONTROL;
    return f;
}

// Going through short keeps negative coordinates: x = -5 is stored as 0xFFFB, and the receiver
// must read each half as a signed 16-bit value.
LPARAM PointParam(QPoint p) {
    return MAKELPARAM(WORD(short(p.x())), WORD(short(p.y())));
}

} // namespace

// Turns a Qt event into a message before the widget sees it. True means the event is used up and
// false lets Qt go on with it.
bool CWnd::PreQtEvent(QWidget* widget, QEvent* e) {
    if (widget != m_pWidget)
        return false;
    LRESULT r = 0;
    switch (e->type()) {
    default:
        // Tested here and not in a case label because the type is registered at run time and isn't
        // a constant.
        if (e->type() == zvfw::MessageEvent::Type()) {
            if (CWinApp* app = AfxGetApp())
                app->NoteMessage();
            auto* m = static_cast<zvfw::MessageEvent*>(e);
            WindowProc(m->msg, m->wParam, m->lParam);
            return true;
        }
        return false;
    case QEvent::Timer: {
        auto it = m_timers.find(static_cast<QTimerEvent*>(e)->timerId());
        // A timer not in the map wasn't started by SetTimer and is left to the widget.
        if (it == m_timers.end())
            return false;
        if (CWinApp* app = AfxGetApp())
            app->NoteMessage();
        WindowProc(WM_TIMER, it->second, 0);
        return true;
    }
    case QEvent::Close:
        // Keeps Qt from closing the widget on its own; whether the window goes is decided by
        // WM_CLOSE alone.
        e->ignore();
        WindowProc(WM_CLOSE, 0, 0);
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(e);
        UINT msg = WM_MOUSEMOVE;
        bool left = me->button() == Qt::LeftButton;
        if (e->type() == QEvent::MouseButtonPress)
            msg = left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
        else if (e->type() == QEvent::MouseButtonRelease)
            msg = left ? WM_LBUTTONUP : WM_RBUTTONUP;
        else if (e->type() == QEvent::MouseButtonDblClick)
            msg = left ? WM_LBUTTONDBLCLK : WM_RBUTTONDOWN;
        // Calls OnWndMsg and not WindowProc to learn whether a handler took the message. If none
        // did, the widget keeps its normal mouse behaviour.
        return OnWndMsg(msg, KeyFlags(me->modifiers(), me->buttons()),
                        PointParam(me->position().toPoint()), &r);
    }
    case QEvent::Wheel: {
        auto* we = static_cast<QWheelEvent*>(e);
        // The signed wheel delta goes in the high word: one usual notch backwards is -120, stored
        // as 0xFF88. The position is in screen coordinates, whereas the mouse messages above use
        // the widget's own.
        WPARAM w = MAKEWPARAM(WORD(KeyFlags(we->modifiers(), we->buttons())),
                              WORD(short(we->angleDelta().y())));
        return OnWndMsg(WM_MOUSEWHEEL, w, PointParam(we->globalPosition().toPoint()), &r) && r;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* ke = static_cast<QKeyEvent*>(e);
        UINT vk = zvfw::VirtualKey(ke->key());
        if (e->type() == QEvent::KeyPress && vk == VK_F1) {
            // Help on the control that has the focus.
            QWidget* focus = QApplication::focusWidget();
            // Falls back to the window itself when the focus is nowhere or outside it.
            if (!focus || !m_pWidget->isAncestorOf(focus))
                focus = m_pWidget;
            CWnd* ctl = FromWidgetWrap(focus);
            HELPINFO hi{sizeof(HELPINFO),
                        HELPINFO_WINDOW,
                        WidgetCtrlId(focus),
                        ctl,
                        ctl ? ctl->GetWindowContextHelpId() : 0,
                        {}};
            QPoint gp = QCursor::pos();
            hi.MousePos = {gp.x(), gp.y()};
            // Sent through WindowProc, so an unanswered request climbs to the parents in
            // DefWindowProc. F1 never arrives as WM_KEYDOWN.
            WindowProc(WM_HELP, 0, LPARAM(&hi));
            return true;
        }
        bool handled = false;
        UINT msg = e->type() == QEvent::KeyPress ? WM_KEYDOWN : WM_KEYUP;
        // Bit 14 of the key flags marks an automatic repeat of a held key.
        LPARAM lp = MAKELPARAM(WORD(std::max(1, ke->count())), ke->isAutoRepeat() ? 0x4000 : 0);
        if (vk)
            handled = OnWndMsg(msg, vk, lp, &r);
        // Text is sent separately from the key, so keys without a virtual code, such as a comma,
        // still produce WM_CHAR.
        if (e->type() == QEvent::KeyPress && !ke->text().isEmpty()) {
            CString ch = FromQString(ke->text());
            // One message goes out per byte of the converted text. The call stands before "||
            // handled" so that it runs for every byte even after one has been taken.
            for (int i = 0; i < ch.GetLength(); ++i)
                handled = OnWndMsg(WM_CHAR, BYTE(ch[i]), lp, &r) || handled;
        }
        return handled;
    }
    case QEvent::ContextMenu: {
        auto* ce = static_cast<QContextMenuEvent*>(e);
        // childAt gives null when the click hits the window's own area; the window is then the
        // target itself.
        QWidget* hit = m_pWidget->childAt(ce->pos());
        CWnd* target = FromWidgetWrap(hit ? hit : m_pWidget);
        return OnWndMsg(WM_CONTEXTMENU, WPARAM(target), PointParam(ce->globalPos()), &r);
    }
    case QEvent::FocusIn:
        // False is returned even if a handler ran, because the widget still needs its own focus
        // handling, such as showing the text cursor.
        OnWndMsg(WM_SETFOCUS, 0, 0, &r);
        return false;
    case QEvent::FocusOut:
        OnWndMsg(WM_KILLFOCUS, 0, 0, &r);
        return false;
    }
}

// Reports size changes only, and takes the size from the widget rather than from the event.
void CWnd::PostQtEvent(QWidget* widget, QEvent* e) {
    if (widget != m_pWidget || e->type() != QEvent::Resize)
        return;
    QSize s = m_pWidget->size();
    UINT kind = m_pWidget->isMaximized()   ? SIZE_MAXIMIZED
                : m_pWidget->isMinimized() ? SIZE_MINIMIZED
                                           : SIZE_RESTORED;
    WindowProc(WM_SIZE, kind, MAKELPARAM(WORD(s.width()), WORD(s.height())));
}

// --- state and geometry -----------------------------------------------------------------

BOOL CWnd::ShowWindow(int cmd) {
    if (!m_pWidget)
        return FALSE;
    // The result tells whether the window was visible before, not whether the call worked.
    BOOL was = m_pWidget->isVisible();
    switch (cmd) {
    case SW_HIDE:
        m_pWidget->hide();
        break;
    case SW_SHOWMAXIMIZED:
        m_pWidget->showMaximized();
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        m_pWidget->showMinimized();
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        m_pWidget->showNormal();
        break;
    // Plain show keeps a maximized or minimized state, whereas showNormal above ends it.
    default:
        m_pWidget->show();
        break;
    }
    return was;
}

BOOL CWnd::IsWindowVisible() const {
    return m_pWidget && m_pWidget->isVisible();
}
BOOL CWnd::IsWindowEnabled() const {
    return m_pWidget && m_pWidget->isEnabled();
}
BOOL CWnd::EnableWindow(BOOL enable) {
    if (!m_pWidget)
        return FALSE;
    // The result is the earlier state: TRUE if the window was disabled before the call.
    BOOL wasDisabled = !m_pWidget->isEnabled();
    m_pWidget->setEnabled(enable);
    return wasDisabled;
}
BOOL CWnd::IsIconic() const {
    return m_pWidget && m_pWidget->isMinimized();
}
BOOL CWnd::IsZoomed() const {
    return m_pWidget && m_pWidget->isMaximized();
}

// Sets whatever the widget shows as its text, with the window title as the last resort; null
// clears it. GetWindowText follows the same chain, so a new widget kind needs a branch in both.
void CWnd::SetWindowText(LPCTSTR text) {
    QWidget* w = m_pWidget;
    if (!w)
        return;
    QString q = ToQString(text ? text : "");
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(q);
    else if (auto* t = qobject_cast<QTextEdit*>(w))
        t->setPlainText(q);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        p->setPlainText(q);
    else if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(q);
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(q);
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        g->setTitle(q);
    else if (auto* c = qobject_cast<QComboBox*>(w)) {
        // A combo box that can't be edited ignores the call, as its text comes from its entries.
        if (c->isEditable())
            c->setEditText(q);
    } else if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) {
        if (auto* le = s->findChild<QLineEdit*>())
            le->setText(q);
        // Makes the spin box parse the new text, so its value matches what was written into the
        // inner edit.
        s->interpretText();
    } else
        w->setWindowTitle(q);
}

CString CWnd::GetWindowText() const {
    QWidget* w = m_pWidget;
    if (!w)
        return CString();
    QString q;
    if (auto* e = qobject_cast<QLineEdit*>(w))
        q = e->text();
    else if (auto* t = qobject_cast<QTextEdit*>(w))
        q = t->toPlainText();
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        q = p->toPlainText();
    else if (auto* l = qobject_cast<QLabel*>(w))
        q = l->text();
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        q = b->text();
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        q = g->title();
    else if (auto* c = qobject_cast<QComboBox*>(w))
        q = c->currentText();
    else if (auto* s = qobject_cast<QAbstractSpinBox*>(w))
        q = s->text();
    else
        q = w->windowTitle();
    return FromQString(q);
}

void CWnd::GetClientRect(LPRECT rect) const {
    if (!rect)
        return;
    QSize s = m_pWidget ? m_pWidget->size() : QSize();
    // The viewport leaves out the scroll bars, and it is also what Invalidate and UpdateWindow
    // repaint.
    if (auto* a = qobject_cast<QAbstractScrollArea*>(m_pWidget))
        s = a->viewport()->size();
    *rect = {0, 0, s.width(), s.height()};
}

void CWnd::GetWindowRect(LPRECT rect) const {
    if (!rect)
        return;
    if (!m_pWidget) {
        *rect = {};
        return;
    }
    QPoint tl = m_pWidget->mapToGlobal(QPoint(0, 0));
    // A top-level window counts with its frame, a child without. The right edge below is left plus
    // width because QRect::right is one less: left 10 and width 100 give 110, not 109.
    QRect f = m_pWidget->isWindow() ? m_pWidget->frameGeometry() : QRect(tl, m_pWidget->size());
    *rect = {f.left(), f.top(), f.left() + f.width(), f.top() + f.height()};
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL) {
    // Negative sizes become 0. The position is relative to the parent widget, or to the screen for
    // a top-level window, whose frame lies outside this rectangle.
    if (m_pWidget)
        m_pWidget->setGeometry(x, y, std::max(0, width), std::max(0, height));
}
void CWnd::MoveWindow(LPCRECT r, BOOL repaint) {
    if (r)
        MoveWindow(r->left, r->top, r->right - r->left, r->bottom - r->top, repaint);
}

void CWnd::ClientToScreen(LPPOINT p) const {
    if (!m_pWidget || !p)
        return;
    QPoint g = m_pWidget->mapToGlobal(QPoint(p->x, p->y));
    *p = {g.x(), g.y()};
}
void CWnd::ScreenToClient(LPPOINT p) const {
    if (!m_pWidget || !p)
        return;
    QPoint c = m_pWidget->mapFromGlobal(QPoint(p->x, p->y));
    *p = {c.x(), c.y()};
}
// Converts the two corners separately; unlike with the point versions, r must not be null.
void CWnd::ClientToScreen(LPRECT r) const {
    POINT a{r->left, r->top}, b{r->right, r->bottom};
    ClientToScreen(&a);
    ClientToScreen(&b);
    *r = {a.x, a.y, b.x, b.y};
}
void CWnd::ScreenToClient(LPRECT r) const {
    POINT a{r->left, r->top}, b{r->right, r->bottom};
    ScreenToClient(&a);
    ScreenToClient(&b);
    *r = {a.x, a.y, b.x, b.y};
}

void CWnd::CenterWindow(CWnd* alt) {
    if (!m_pWidget)
        return;
    // The reference is the given window, else the parent widget, else the free area of the screen.
    QWidget* ref = alt && alt->GetWidget() ? alt->GetWidget() : m_pWidget->parentWidget();
    QRect area = ref ? QRect(ref->mapToGlobal(QPoint(0, 0)), ref->size())
                     : (m_pWidget->screen() ? m_pWidget->screen()->availableGeometry() : QRect());
    // The frame is included because move places the frame's corner. In an area of 800 by 600 at
    // 0,0, a window of 200 by 100 lands at 300,250.
    QRect g = m_pWidget->frameGeometry();
    g.moveCenter(area.center());
    m_pWidget->move(g.topLeft());
}

// Only schedules a repaint, which Qt merges with others; UpdateWindow paints at once.
void CWnd::Invalidate(BOOL) {
    if (!m_pWidget)
        return;
    if (auto* a = qobject_cast<QAbstractScrollArea*>(m_pWidget))
        a->viewport()->update();
    else
        m_pWidget->update();
}

void CWnd::InvalidateRect(LPCRECT r, BOOL erase) {
    if (!r)
        return Invalidate(erase);
    if (!m_pWidget)
        return;
    // The rectangle is normalized before use, so swapped corners still name the same area.
    QRect q(r->left, r->top, r->right - r->left, r->bottom - r->top);
    if (auto* a = qobject_cast<QAbstractScrollArea*>(m_pWidget))
        a->viewport()->update(q.normalized());
    else
        m_pWidget->update(q.normalized());
}

void CWnd::UpdateWindow() {
    if (!m_pWidget)
        return;
    if (auto* a = qobject_cast<QAbstractScrollArea*>(m_pWidget))
        a->viewport()->repaint();
    else
        m_pWidget->repaint();
}

BOOL CWnd::GetWindowPlacement(WINDOWPLACEMENT* wp) const {
    if (!m_pWidget || !wp)
        return FALSE;
    *wp = {};
    wp->length = sizeof(WINDOWPLACEMENT);
    // Minimized is tested first because a window can be minimized and maximized at once.
    wp->showCmd = m_pWidget->isMinimized()   ? SW_SHOWMINIMIZED
                  : m_pWidget->isMaximized() ? SW_SHOWMAXIMIZED
                  : m_pWidget->isVisible()   ? SW_SHOWNORMAL
                                             : SW_HIDE;
    QRect n = m_pWidget->normalGeometry();
    // Qt has no normal geometry for child widgets, so those fall back to the current one.
    if (!n.isValid())
        n = m_pWidget->geometry();
    wp->ptMinPosition = {-1, -1};
    wp->ptMaxPosition = {-1, -1};
    wp->rcNormalPosition = {n.left(), n.top(), n.left() + n.width(), n.top() + n.height()};
    return TRUE;
}

BOOL CWnd::SetWindowPlacement(const WINDOWPLACEMENT* wp) {
    if (!m_pWidget || !wp)
        return FALSE;
    const RECT& r = wp->rcNormalPosition;
    // The size is set before the window is shown, so a maximized window knows what to return to.
    // An empty rectangle keeps the present size, but showCmd still applies, and 0 there is
    // SW_HIDE.
    if (r.right > r.left && r.bottom > r.top)
        m_pWidget->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
    ShowWindow(int(wp->showCmd));
    return TRUE;
}

// --- relations ---------------------------------------------------------------------------

CWnd* CWnd::GetParent() const {
    if (!m_pWidget)
        return nullptr;
    // Plain Qt widgets in between, such as layout containers, are skipped, so this can be further
    // up than the direct parent widget.
    for (QWidget* p = m_pWidget->parentWidget(); p; p = p->parentWidget())
        if (CWnd* w = FromWidget(p))
            return w;
    return nullptr;
}

CFrameWnd* CWnd::GetParentFrame() const {
    for (CWnd* p = GetParent(); p; p = p->GetParent())
        if (auto* f = dynamic_cast<CFrameWnd*>(p))
            return f;
    return nullptr;
}

// Starts with the window itself, so a frame without a frame above it returns itself, and climbs
// through nested frames to the outermost.
CFrameWnd* CWnd::GetTopLevelFrame() const {
    CFrameWnd* top = dynamic_cast<CFrameWnd*>(const_cast<CWnd*>(this));
    for (CFrameWnd* f = GetParentFrame(); f; f = f->GetParentFrame())
        top = f;
    return top;
}

// Searches all depths. If several controls share an ID, the first one found wins.
QWidget* CWnd::GetDlgItemWidget(int nID) const {
    if (!m_pWidget || nID == 0)
        return nullptr;
    for (QWidget* w : m_pWidget->findChildren<QWidget*>())
        if (WidgetCtrlId(w) == nID)
            return w;
    return nullptr;
}

CWnd* CWnd::GetDlgItem(int nID) const {
    return FromWidgetWrap(GetDlgItemWidget(nID));
}

int CWnd::GetDlgCtrlID() const {
    return WidgetCtrlId(m_pWidget);
}
void CWnd::SetDlgCtrlID(int nID) {
    if (m_pWidget)
        m_pWidget->setProperty("ctrlId", nID);
}

void CWnd::SetDlgItemText(int nID, LPCTSTR text) {
    if (CWnd* w = GetDlgItem(nID))
        w->SetWindowText(text);
}
CString CWnd::GetDlgItemText(int nID) const {
    CWnd* w = GetDlgItem(nID);
    return w ? w->GetWindowText() : CString();
}

UINT CWnd::GetDlgItemInt(int nID, BOOL* ok, BOOL bSigned) const {
    CString t = GetDlgItemText(nID);
    t.Trim();
    char* end = nullptr;
    long long v =
        bSigned ? std::strtoll(t.c_str(), &end, 10) : (long long)std::strtoull(t.c_str(), &end, 10);
    // The whole trimmed text must be a number: " 12 " is accepted, while "12x" stops at the x and
    // gives 0 with ok set to FALSE.
    bool good = !t.IsEmpty() && end && *end == '\0';
    if (ok)
        *ok = good;
    // A signed value comes back in unsigned form, so -5 is 4294967291 until the caller casts it to
    // int.
    return good ? UINT(v) : 0;
}

void CWnd::SetDlgItemInt(int nID, UINT value, BOOL bSigned) {
    CString s;
    if (bSigned)
        s.Format("%d", int(value));
    else
        s.Format("%u", value);
    SetDlgItemText(nID, s);
}

void CWnd::CheckDlgButton(int nID, UINT check) {
    if (auto* b = qobject_cast<QAbstractButton*>(GetDlgItemWidget(nID))) {
        // Only a check box can show the third state; on any other button BST_INDETERMINATE is
        // nonzero and so means checked. Neither way emits clicked, so no BN_CLICKED follows.
        if (auto* cb = qobject_cast<QCheckBox*>(b); cb && check == BST_INDETERMINATE) {
            cb->setTristate(true);
            cb->setCheckState(Qt::PartiallyChecked);
        } else
            b->setChecked(check != 0);
    }
}

UINT CWnd::IsDlgButtonChecked(int nID) const {
    auto* b = qobject_cast<QAbstractButton*>(GetDlgItemWidget(nID));
    if (!b)
        return 0;
    // Must come first, as isChecked is also true for a partially checked box.
    if (auto* cb = qobject_cast<QCheckBox*>(b); cb && cb->checkState() == Qt::PartiallyChecked)
        return BST_INDETERMINATE;
    return b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

DWORD CWnd::GetWindowContextHelpId() const {
    return m_pWidget ? DWORD(m_pWidget->property("helpId").toULongLong()) : 0;
}
BOOL CWnd::SetWindowContextHelpId(DWORD id) {
    if (!m_pWidget)
        return FALSE;
    m_pWidget->setProperty("helpId", qulonglong(id));
    return TRUE;
}

// --- scroll bars ------------------------------------------------------------------------------

namespace {
// SB_CTL means the widget is itself the scroll bar; otherwise the bar of a scroll area is meant.
// Null for other widgets, which the callers turn into 0 or no action.
QAbstractSlider* ScrollBarOf(QWidget* w, int bar) {
    if (!w)
        return nullptr;
    if (bar == SB_CTL)
        return qobject_cast<QAbstractSlider*>(w);
    if (auto* a = qobject_cast<QAbstractScrollArea*>(w))
        return bar == SB_HORZ ? a->horizontalScrollBar() : a->verticalScrollBar();
    return nullptr;
}
} // namespace

int CWnd::GetScrollPos(int bar) const {
    auto* s = ScrollBarOf(m_pWidget, bar);
    return s ? s->value() : 0;
}
int CWnd::SetScrollPos(int bar, int pos, BOOL) {
    auto* s = ScrollBarOf(m_pWidget, bar);
    if (!s)
        return 0;
    int old = s->value();
    // Qt limits the value to the current range, so set the range first when both change.
    s->setValue(pos);
    return old;
}
void CWnd::GetScrollRange(int bar, LPINT a, LPINT b) const {
    auto* s = ScrollBarOf(m_pWidget, bar);
    if (a)
        *a = s ? s->minimum() : 0;
    if (b)
        *b = s ? s->maximum() : 0;
}
void CWnd::SetScrollRange(int bar, int a, int b, BOOL) {
    if (auto* s = ScrollBarOf(m_pWidget, bar))
        s->setRange(a, b);
}

// --- focus, capture ---------------------------------------------------------------------------

CWnd* CWnd::SetFocus() {
    // Read before the change, as the old focus is the return value; it is null if no widget of the
    // program had it.
    CWnd* old = GetFocus();
    if (m_pWidget)
        m_pWidget->setFocus(Qt::OtherFocusReason);
    return old;
}
CWnd* CWnd::GetFocus() {
    return FromWidgetWrap(QApplication::focusWidget());
}

namespace {
// One slot for the whole program, because only one window can hold the mouse. It becomes null by
// itself when that widget is destroyed.
QPointer<QWidget>& CaptureWidget() {
    static QPointer<QWidget> w;
    return w;
}
} // namespace

CWnd* CWnd::SetCapture() {
    CWnd* old = GetCapture();
    if (m_pWidget) {
        if (CaptureWidget() && CaptureWidget() != m_pWidget)
            CaptureWidget()->releaseMouse();
        CaptureWidget() = m_pWidget;
        // A hidden widget is recorded as the holder but doesn't grab the mouse, since Qt lets only
        // visible widgets do so.
        if (m_pWidget->isVisible())
            m_pWidget->grabMouse();
    }
    return old;
}
CWnd* CWnd::GetCapture() {
    return CWnd::FromWidgetWrap(CaptureWidget().data());
}
BOOL CWnd::ReleaseCapture() {
    // Releases whichever window holds the capture, not just this one, and succeeds when there is
    // none.
    QWidget* w = CaptureWidget();
    CaptureWidget() = nullptr;
    if (w)
        w->releaseMouse();
    return TRUE;
}

int CWnd::MessageBox(LPCTSTR text, LPCTSTR caption, UINT type) {
    return AfxShowMessageBox(this, text, caption, type, 0);
}
