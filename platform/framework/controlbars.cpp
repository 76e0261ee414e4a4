/*
 * Places control bars on a frame's QMainWindow and ties them to command routing in both
 * directions. Creating a bar makes a Qt widget bound to the CWnd object, records the frame as
 * owner and enters the bar in the frame's list. Commands from buttons and controls travel towards
 * the owner, while OnUpdateCmdUI makes a command object per item and lets DoUpdate fetch its state
 * from the target. Toolbars and status bars keep vectors in step with their Qt items, so one index
 * names the same button or pane throughout. Buttons and panes can be set only after Create has
 * succeeded.
 */
#include "platform/framework/controlbars.h"

#include "platform/framework/frame.h"
#include "platform/framework/resources.h"
#include "platform/framework/textconv.h"
#include "platform/framework/wndbridge.h"

#include <QAction>
#include <QBitmap>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QStatusBar>
#include <QToolBar>

IMPLEMENT_DYNAMIC(CControlBar, CWnd)
IMPLEMENT_DYNAMIC(CToolBar, CControlBar)
IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)
IMPLEMENT_DYNAMIC(CDialogBar, CControlBar)

using zvfw::FromQString;
using zvfw::ToQString;

namespace {
// Returns line n of a string, counted from 0, or an empty string when there are fewer lines. "Open
// a file\nOpen" gives "Open a file" for 0, "Open" for 1 and nothing for 2.
CString Field(const CString& s, int n) {
    int start = 0;
    for (int i = 0; i < n; ++i) {
        int nl = s.Find('\n', start);
        if (nl < 0)
            return CString();
        start = nl + 1;
    }
    int end = s.Find('\n', start);
    return end < 0 ? s.Mid(start) : s.Mid(start, end - start);
}
} // namespace

// --- CControlBar
// -------------------------------------------------------------------------------------------

QToolBar* CControlBar::GetToolBarWidget() const {
    return qobject_cast<QToolBar*>(m_pWidget);
}

CFrameWnd* CControlBar::GetDockingFrame() const {
    return dynamic_cast<CFrameWnd*>(GetOwner());
}

QDockWidget* CControlBar::GetDockWidget() const {
    return qobject_cast<QDockWidget*>(m_pWidget);
}

// A bar with neither a dock widget nor a toolbar behind it, such as a status bar, counts as not
// docked.
BOOL CControlBar::IsDocked() const {
    if (QDockWidget* d = GetDockWidget())
        return !d->isFloating();
    if (QToolBar* t = GetToolBarWidget())
        return !t->isFloating();
    return FALSE;
}

void CControlBar::SetFloating(BOOL floating) {
    if (QDockWidget* d = GetDockWidget())
        d->setFloating(floating != FALSE);
}

// isHidden tells whether the bar itself was hidden, so a bar in a frame that is minimised or not
// yet shown still counts as visible. isVisible would depend on the frame too.
BOOL CControlBar::IsVisible() const {
    return m_pWidget && !m_pWidget->isHidden();
}

namespace {

// The values index the kAreas tables in CreateBar and CreateDockBar, so the order here and in both
// tables must stay the same.
enum class BarSide { Top, Bottom, Left, Right };

// The side a bar's alignment style asks for; top wins over the others.
BarSide SideOf(DWORD style) {
    // With left and bottom both set the result is Bottom, as the tests run in order; with no
    // alignment bit it is Top.
    const DWORD align = style & CBRS_ALIGN_ANY;
    if (align & CBRS_ALIGN_TOP)
        return BarSide::Top;
    if (align & CBRS_ALIGN_BOTTOM)
        return BarSide::Bottom;
    if (align & CBRS_ALIGN_LEFT)
        return BarSide::Left;
    if (align & CBRS_ALIGN_RIGHT)
        return BarSide::Right;
    return BarSide::Top;
}

} // namespace

void CControlBar::JoinFrame(CFrameWnd* frame, QWidget* widget, DWORD style, UINT nID) {
    // QMainWindow saves and restores its layout by object name, so ids must be unique within a
    // frame and stay the same between runs. Id 7 gives "Bar7".
    widget->setObjectName(QString("Bar%1").arg(nID));
    AttachOwnedWidget(widget);
    SetDlgCtrlID(int(nID));
    SetOwner(frame);
    m_dwStyle = style;
    frame->AddControlBar(this);
    // The bar's widget may be destroyed while the frame is going down. The QPointer turns null
    // once the frame's widget is gone, where a plain pointer would dangle; self is only handed on
    // by the lambda, not dereferenced there.
    QPointer<QWidget> fw = frame->GetWidget();
    CControlBar* self = this;
    QObject::connect(widget, &QObject::destroyed, [fw, self] {
        if (auto* f = dynamic_cast<CFrameWnd*>(CWnd::FromWidget(fw)))
            f->RemoveControlBar(self);
    });
}

// Fails before anything is created unless the parent is a frame that has a main window widget. The
// new toolbar is a Qt child of that main window.
BOOL CControlBar::CreateBar(CWnd* parent, DWORD style, UINT nID) {
    auto* frame = dynamic_cast<CFrameWnd*>(parent);
    QMainWindow* mw = frame ? frame->GetMainWindowWidget() : nullptr;
    if (!mw)
        return FALSE;
    auto* tb = new zvfw::Bridge<QToolBar>(this, mw);
    JoinFrame(frame, tb, style, nID);
    static constexpr Qt::ToolBarArea kAreas[] = {Qt::TopToolBarArea, Qt::BottomToolBarArea,
                                                 Qt::LeftToolBarArea, Qt::RightToolBarArea};
    // CBRS_ALIGN_LEFT alone gives BarSide::Left, index 2, and so LeftToolBarArea.
    mw->addToolBar(kAreas[int(SideOf(style))], tb);
    return TRUE;
}

// Works like CreateBar but with a QDockWidget, which can hold any content widget.
BOOL CControlBar::CreateDockBar(CWnd* parent, DWORD style, UINT nID) {
    auto* frame = dynamic_cast<CFrameWnd*>(parent);
    QMainWindow* mw = frame ? frame->GetMainWindowWidget() : nullptr;
    if (!mw)
        return FALSE;
    auto* dw = new zvfw::Bridge<QDockWidget>(this, mw);
    JoinFrame(frame, dw, style, nID);
    static constexpr Qt::DockWidgetArea kAreas[] = {Qt::TopDockWidgetArea, Qt::BottomDockWidgetArea,
                                                    Qt::LeftDockWidgetArea,
                                                    Qt::RightDockWidgetArea};
    mw->addDockWidget(kAreas[int(SideOf(style))], dw);
    return TRUE;
}

// Changes only the stored style. The side was taken from the style at creation, so the widget
// stays where it is.
void CControlBar::SetBarStyle(DWORD style) {
    m_dwStyle = style;
}

// Turns the alignment bits into the areas the user may drag the bar to. Left and right together
// allow those two sides only; 0 allows none and pins the bar in its place.
void CControlBar::EnableDocking(DWORD dock) {
    m_dwDockStyle = dock;
    if (QDockWidget* dw = GetDockWidget()) {
        Qt::DockWidgetAreas areas;
        if (dock & CBRS_ALIGN_TOP)
            areas |= Qt::TopDockWidgetArea;
        if (dock & CBRS_ALIGN_BOTTOM)
            areas |= Qt::BottomDockWidgetArea;
        if (dock & CBRS_ALIGN_LEFT)
            areas |= Qt::LeftDockWidgetArea;
        if (dock & CBRS_ALIGN_RIGHT)
            areas |= Qt::RightDockWidgetArea;
        dw->setAllowedAreas(areas);
        // setFeatures replaces the whole set, so closable is included each time, and a pinned dock
        // bar can still be closed.
        QDockWidget::DockWidgetFeatures f = QDockWidget::DockWidgetClosable;
        if (areas != Qt::NoDockWidgetArea)
            f |= QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable;
        dw->setFeatures(f);
        return;
    }
    QToolBar* tb = GetToolBarWidget();
    if (!tb)
        return;
    Qt::ToolBarAreas areas;
    if (dock & CBRS_ALIGN_TOP)
        areas |= Qt::TopToolBarArea;
    if (dock & CBRS_ALIGN_BOTTOM)
        areas |= Qt::BottomToolBarArea;
    if (dock & CBRS_ALIGN_LEFT)
        areas |= Qt::LeftToolBarArea;
    if (dock & CBRS_ALIGN_RIGHT)
        areas |= Qt::RightToolBarArea;
    tb->setAllowedAreas(areas);
    tb->setMovable(areas != Qt::NoToolBarArea);
    tb->setFloatable(areas != Qt::NoToolBarArea);
}

// --- CToolBar
// -------------------------------------------------------------------------------------------------

BOOL CToolBar::Create(CWnd* parent, DWORD style, UINT nID) {
    return CreateBar(parent, style, nID);
}

// Replaces all buttons. Each id that is not a separator takes its texts from the string resource
// with the same id.
BOOL CToolBar::SetButtons(const UINT* ids, int count) {
    QToolBar* tb = GetToolBarWidget();
    if (!tb)
        return FALSE;
    tb->clear();
    m_actions.clear();
    // The click handler finds the bar through its widget at the time of the click instead of
    // holding a pointer to the bar object.
    QPointer<QWidget> self = m_pWidget;
    for (int i = 0; i < count; ++i) {
        UINT id = ids[i];
        QAction* a;
        if (id == ID_SEPARATOR) {
            a = tb->addSeparator();
        } else {
            CString prompt;
            prompt.LoadString(id);
            CString tip = Field(prompt, 1);
            // The second line of the string is the button's name and the first its status text.
            // Without a second line the first serves for both.
            a = tb->addAction(ToQString(tip.IsEmpty() ? Field(prompt, 0) : tip));
            a->setData(id);
            a->setStatusTip(ToQString(Field(prompt, 0)));
            QObject::connect(a, &QAction::triggered, tb, [self, id] {
                auto* bar = dynamic_cast<CControlBar*>(CWnd::FromWidget(self));
                if (CWnd* owner = bar ? bar->GetOwner() : nullptr)
                    owner->SendMessage(WM_COMMAND, MAKEWPARAM(WORD(id), 0), 0);
            });
        }
        // Separators are stored too, so m_actions[i] belongs to ids[i]; LoadToolBar relies on this
        // when it sets the icons.
        m_actions.push_back(a);
    }
    return TRUE;
}

// Fails without touching the bar when the library has no such toolbar. The buttons are made before
// the images are cut, because the icons are set on the new actions.
BOOL CToolBar::LoadToolBar(UINT nIDResource) {
    CResourceLibrary* lib = AfxGetResourceHandle();
    if (!lib || !lib->HasEntry(QString("toolbar/%1.json").arg(nIDResource)))
        return FALSE;
    QJsonObject desc = lib->ToolbarDescription(nIDResource);
    std::vector<UINT> ids;
    for (const auto& v : desc.value("buttons").toArray())
        ids.push_back(UINT(v.toInteger()));
    if (!SetButtons(ids.data(), int(ids.size())))
        return FALSE;
    // The button images are the bitmap of the same id, side by side.
    QImage strip = lib->LoadBitmap(nIDResource);
    int w = desc.value("width").toInt(16), h = desc.value("height").toInt(15);
    if (!strip.isNull() && w > 0) {
        GetToolBarWidget()->setIconSize(QSize(w, h));
        int image = 0;
        // i counts entries and image counts pictures, since separators have none in the strip.
        // With ids A, separator, B and a width of 16, A takes columns 0 to 15 and B 16 to 31.
        for (size_t i = 0; i < ids.size(); ++i) {
            if (ids[i] == ID_SEPARATOR)
                continue;
            // Only whole pictures are cut: a strip 40 wide holds two of width 16, and the third
            // would need 48, so later buttons get no icon.
            if ((image + 1) * w > strip.width())
                break;
            QPixmap pm = QPixmap::fromImage(strip.copy(image * w, 0, w, h));
            // Light grey is the transparent colour of the button images.
            pm.setMask(pm.createMaskFromColor(QColor(0xC0, 0xC0, 0xC0)));
            m_actions[i]->setIcon(QIcon(pm));
            ++image;
        }
        GetToolBarWidget()->setToolButtonStyle(Qt::ToolButtonIconOnly);
    } else {
        // Without pictures the buttons show their names: a bar reloaded
        // after one with pictures would otherwise show blank buttons.
        GetToolBarWidget()->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    return TRUE;
}

UINT CToolBar::GetItemID(int i) const {
    if (i < 0 || i >= GetCount())
        return 0;
    // Separators carry no id in their data, so they are recognised by isSeparator first. An index
    // out of range gives 0.
    return m_actions[size_t(i)]->isSeparator() ? ID_SEPARATOR
                                               : m_actions[size_t(i)]->data().toUInt();
}

// A search for ID_SEPARATOR gives -1, because it does not identify one particular entry.
int CToolBar::CommandToIndex(UINT id) const {
    for (int i = 0; i < GetCount(); ++i)
        if (GetItemID(i) == id && id != ID_SEPARATOR)
            return i;
    return -1;
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disable) {
    for (int i = 0; i < GetCount(); ++i) {
        UINT id = GetItemID(i);
        if (id == ID_SEPARATOR)
            continue;
        CCmdUI ui;
        ui.m_nID = id;
        // The index counts separators, so it can be used with GetItemID and GetAction.
        ui.m_nIndex = UINT(i);
        ui.m_pAction = m_actions[size_t(i)];
        ui.m_pOther = this;
        ui.DoUpdate(target, disable);
    }
}

// --- CStatusBar
// -----------------------------------------------------------------------------------------------

BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT nID) {
    auto* frame = dynamic_cast<CFrameWnd*>(parent);
    QMainWindow* mw = frame ? frame->GetMainWindowWidget() : nullptr;
    if (!mw)
        return FALSE;
    auto* sb = new zvfw::Bridge<QStatusBar>(this, mw);
    sb->setObjectName(QString("Bar%1").arg(nID));
    AttachOwnedWidget(sb);
    SetDlgCtrlID(int(nID));
    SetOwner(frame);
    m_dwStyle = style;
    mw->setStatusBar(sb);
    frame->AddControlBar(this);
    return TRUE;
}

// Rebuilds all panes. m_panes, m_ids and m_texts get the same length, which lets the other methods
// check an index against GetCount alone. The ids are copied, so the caller's array may go away
// afterwards.
BOOL CStatusBar::SetIndicators(const UINT* ids, int count) {
    auto* sb = qobject_cast<QStatusBar*>(m_pWidget);
    if (!sb)
        return FALSE;
    for (QLabel* l : m_panes)
        delete l;
    m_panes.clear();
    m_ids.assign(ids, ids + count);
    m_texts.assign(size_t(count), CString());
    for (int i = 0; i < count; ++i) {
        auto* label = new QLabel(sb);
        if (ids[i] == ID_SEPARATOR && i == 0) {
            // The stretch of 1 gives the message pane the spare width. The indicators are
            // permanent widgets, which Qt keeps to the right and does not cover with temporary
            // messages.
            sb->addWidget(label, 1);
            CString idle;
            idle.LoadString(AFX_IDS_IDLEMESSAGE);
            m_texts[0] = idle;
            label->setText(ToQString(idle));
        } else {
            CString text;
            text.LoadString(ids[i]);
            m_texts[size_t(i)] = text;
            label->setText(ToQString(text));
            // The width is fixed from the full text plus 8 pixels, so the pane does not shrink
            // when its text is blanked.
            label->setMinimumWidth(label->fontMetrics().horizontalAdvance(label->text()) + 8);
            label->setAlignment(Qt::AlignCenter);
            label->setFrameShape(QFrame::Panel);
            label->setFrameShadow(QFrame::Sunken);
            sb->addPermanentWidget(label);
        }
        m_panes.push_back(label);
    }
    return TRUE;
}

int CStatusBar::CommandToIndex(UINT id) const {
    for (size_t i = 0; i < m_ids.size(); ++i)
        if (m_ids[i] == id)
            return int(i);
    return -1;
}

BOOL CStatusBar::SetPaneText(int i, LPCTSTR text, BOOL) {
    if (i < 0 || i >= GetCount())
        return FALSE;
    // The text is stored as well as shown, as GetPaneText reads the stored copy. A null text
    // clears the pane.
    m_texts[size_t(i)] = text ? text : "";
    m_panes[size_t(i)]->setText(ToQString(m_texts[size_t(i)]));
    return TRUE;
}

CString CStatusBar::GetPaneText(int i) const {
    return i < 0 || i >= GetCount() ? CString() : m_texts[size_t(i)];
}

namespace {
// Indicator panes show their text while enabled and are blank while disabled.
class StatusCmdUI : public CCmdUI {
public:
    // Must be set before DoUpdate runs, as both overrides use it without a check.
    CStatusBar* bar = nullptr;
    void Enable(BOOL on) override {
        CCmdUI::Enable(on);
        CString text;
        // Enabling loads the pane's own string again, so it replaces a text set earlier; when an
        // update handler calls both Enable and SetText, the later call decides what is shown.
        if (on)
            text.LoadString(m_nID);
        bar->SetPaneText(int(m_nIndex), text);
    }
    void SetText(LPCTSTR text) override {
        CCmdUI::SetText(text);
        bar->SetPaneText(int(m_nIndex), text);
    }
};
} // namespace

void CStatusBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disable) {
    // Starts at 1 to leave the message pane in slot 0 out of the routing.
    for (int i = 1; i < GetCount(); ++i) {
        StatusCmdUI ui;
        ui.bar = this;
        ui.m_nID = m_ids[size_t(i)];
        ui.m_nIndex = UINT(i);
        ui.m_pOther = this;
        ui.DoUpdate(target, disable);
    }
}

// --- CDialogBar
// -------------------------------------------------------------------------------------------------

BOOL CDialogBar::Create(CWnd* parent, UINT nIDTemplate, DWORD style, UINT nID) {
    CResourceLibrary* lib = AfxGetResourceHandle();
    if (!CreateDockBar(parent, style, nID))
        return FALSE;
    m_nIDTemplate = nIDTemplate;
    auto* holder = new QWidget;
    if (lib && nIDTemplate && lib->HasDialog(nIDTemplate)) {
        QWidget* form = lib->LoadDialog(nIDTemplate, holder);
        if (!form) {
            // The holder has no parent yet and must be deleted by hand, together with the form's
            // remains. The dock bar has already joined the frame, so it is taken down as well.
            delete holder;
            DestroyWindow();
            return FALSE;
        }
        auto* lay = new QHBoxLayout(holder);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(form);
        if (!form->windowTitle().isEmpty())
            GetDockWidget()->setWindowTitle(form->windowTitle());
    }
    m_pContent = holder;
    // From here the dock widget owns the holder and everything in it.
    GetDockWidget()->setWidget(holder);
    zvfw::ConnectControlNotifications(this, holder);
    return TRUE;
}

BOOL CDialogBar::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The bar's own handlers first, then the frame's routing.
    if (CWnd::OnCommand(wParam, lParam))
        return TRUE;
    // The owner is asked only when the bar did not handle the command; without an owner the
    // command counts as unhandled.
    CWnd* owner = GetOwner();
    return owner ? owner->OnCommand(wParam, lParam) : FALSE;
}

void CDialogBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disable) {
    // Controls with a command id take their enabled state from the routing.
    if (!m_pWidget)
        return;
    for (QWidget* w : m_pWidget->findChildren<QWidget*>()) {
        int id = zvfw::WidgetCtrlId(w);
        if (id <= 0 || id == IDC_STATIC)
            continue;
        CCmdUI ui;
        ui.m_nID = UINT(id);
        ui.m_pOther = CWnd::FromWidgetWrap(w);
        // DoUpdate gets FALSE instead of the caller's disable flag, and the widget changes only if
        // a handler set the enabled state. Controls that nobody updates, such as an edit field
        // with an id, thus keep their state.
        if (ui.DoUpdate(target, FALSE) && ui.m_bEnableChanged)
            w->setEnabled(ui.m_bEnabled);
        (void)disable;
    }
}
