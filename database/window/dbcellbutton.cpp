/*
 * Turns key presses, mouse presses and focus changes of a Qt button into cell messages for an
 * owner window. Attach subclasses the widget and installs an event filter that hands these events
 * to PreQtEvent: a true result ends the event there, false lets the button handle it too. For a
 * key, both versions of PreQtEvent ask WantsKey before they pass it to OnNavigationKey, which they
 * share. Send brings back the owner's answer, while Post only queues the message. The flags, row
 * and column are read anew at each event, so a change takes effect at once.
 */
#include "database/window/dbcellbutton.h"

#include "database/window/dbwindefs.h"
#include "platform/framework/resources.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>

namespace {

// The control's events reach it before the button handles them.
class CellControlFilter : public QObject {
public:
    // The button is the parent, so Qt deletes the filter along with it. The owner is a plain
    // pointer and must stay valid for as long as the button can receive events.
    CellControlFilter(CDBCellControl* owner, QObject* parent) : QObject(parent), m_owner(owner) {}
    bool eventFilter(QObject* object, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::FocusIn:
        case QEvent::MouseButtonPress:
            break;
        default:
            return false;
        }
        auto* widget = qobject_cast<QWidget*>(object);
        return widget && m_owner->PreQtEvent(widget, event);
    }

private:
    CDBCellControl* m_owner;
};

// Qt gives a letter key the same code with or without Shift, so one range covers both cases;
// digits and accented letters fall outside it.
bool IsLetter(int key) {
    return key >= Qt::Key_A && key <= Qt::Key_Z;
}

} // namespace

// ---- CDBCellControl ----

UINT CDBCellControl::GetDlgCode() const {
    if (m_flags & DBBUTTON_ALLKEYS)
        return 4; // all keys
    if (m_flags & DBBUTTON_WANTTAB)
        return 2; // Tab
    return 0;
}

BOOL CDBCellControl::Attach(QAbstractButton* button, CWnd* owner) {
    // The widget is taken over before anything is stored, so a refusal leaves the owner as it was
    // and installs no filter.
    if (!button || !SubclassWidget(button))
        return FALSE;
    m_pOwner = owner;
    button->installEventFilter(new CellControlFilter(this, button));
    OnAttached();
    return TRUE;
}

// FALSE makes PreQtEvent leave the key to Qt's normal handling. DBBUTTON_FORM_NAVIGATION is 4 + 32
// = 36, which gives dialog code 2: Tab is wanted, Enter and Esc are not.
BOOL CDBCellControl::WantsKey(int key) const {
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return GetDlgCode() != 0;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        return GetDlgCode() == 4;
    default:
        return TRUE;
    }
}

LRESULT CDBCellControl::Send(UINT message, WPARAM wParam, LPARAM lParam) {
    return m_pOwner ? m_pOwner->SendMessage(message, wParam, lParam) : 0;
}

void CDBCellControl::Post(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_pOwner)
        m_pOwner->PostMessage(message, wParam, lParam);
}

CDBCellControl::NavigationKey CDBCellControl::OnNavigationKey(const QKeyEvent& key) {
    const int k = key.key();
    const BOOL notify = (m_flags & DBBUTTON_NOTIFY) != 0;
    const BOOL backward = (key.modifiers() & Qt::ShiftModifier) || k == Qt::Key_Backtab;
    const WPARAM row = WPARAM(m_row);
    const LPARAM column = LPARAM(m_column);
    switch (k) {
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        // Without DBBUTTON_OWNARROWS an arrow is consumed even when no message goes out, because a
        // Qt button would otherwise move the focus to a neighbour by itself.
        if (m_flags & DBBUTTON_OWNARROWS)
            return NavigationKey::Default;
        if (notify)
            Send(k == Qt::Key_Left    ? WM_DBCELL_LEFT
                 : k == Qt::Key_Up    ? WM_DBCELL_UP
                 : k == Qt::Key_Right ? WM_DBCELL_RIGHT
                                      : WM_DBCELL_DOWN,
                 row, column);
        return NavigationKey::Consumed;
    case Qt::Key_PageDown:
    case Qt::Key_PageUp:
        if (notify)
            Post(k == Qt::Key_PageDown ? WM_DBCELL_PAGEDOWN : WM_DBCELL_PAGEUP, row, column);
        return NavigationKey::Consumed;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // This flag works without DBBUTTON_NOTIFY and wins over it. The message carries the
        // control and the direction in place of row and column.
        if (m_flags & DBBUTTON_TABMESSAGE)
            Send(WM_DBCELL_TAB, WPARAM(this), LPARAM(backward));
        else if (notify)
            Send(backward ? WM_DBCELL_LEFT : WM_DBCELL_RIGHT, row, column);
        return NavigationKey::Consumed;
    case Qt::Key_Escape:
        if (notify)
            Send(WM_DBCELL_CANCEL, row, column);
        return NavigationKey::Consumed;
    default:
        return NavigationKey::Other;
    }
}

// ---- CDBCellButton ----

void CDBCellButton::OnAttached() {
    // A bitmap chosen before Attach was only remembered, since there was no button to show it on;
    // it is shown now.
    if (m_bitmap)
        SetBitmap(m_bitmap);
}

void CDBCellButton::SetBitmap(UINT id) {
    m_bitmap = id;
    auto* button = qobject_cast<QAbstractButton*>(m_pWidget);
    if (!button)
        return;
    QImage image;
    if (id)
        if (CResourceLibrary* library = AfxGetResourceHandle())
            image = library->LoadBitmap(id);
    // Id 0, a missing resource library and a failed load all end here. The icon goes, but the
    // button's text stays.
    if (image.isNull()) {
        button->setIcon(QIcon());
        return;
    }
    // Light grey in the bitmap is the button's own face.
    image = image.convertToFormat(QImage::Format_ARGB32);
    // The mask ignores alpha in the comparison, and writing 0 makes the pixel fully transparent.
    // The conversion to ARGB32 has to come first, because in a palette image setPixel would take a
    // colour index.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == 0xC0C0C0)
                image.setPixel(x, y, 0);
    button->setIcon(QIcon(QPixmap::fromImage(image)));
    button->setIconSize(image.size());
    button->setText(QString());
}

void CDBCellButton::MakeDefault() {
    // While the button has the focus, Enter presses the default id's button.
    if (!m_defaultId || !m_pOwner)
        return;
    // A disabled or missing target is passed over, and the present default button stays.
    if (auto* button = qobject_cast<QPushButton*>(m_pOwner->GetDlgItemWidget(int(m_defaultId))))
        if (button->isEnabled())
            button->setDefault(true);
}

bool CDBCellButton::PreQtEvent(QWidget* widget, QEvent* event) {
    if (widget != m_pWidget)
        return CButton::PreQtEvent(widget, event);
    const BOOL notify = (m_flags & DBBUTTON_NOTIFY) != 0;
    const WPARAM row = WPARAM(m_row);
    const LPARAM column = LPARAM(m_column);
    if (event->type() == QEvent::FocusIn) {
        MakeDefault();
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        // Both messages are queued at the press, not the release, and the button still receives
        // the press so that it goes down.
        if (notify && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            Post(WM_DBCELL_CLICKED, row, column);
            Post(WM_DBCELL_MODIFIED, row, column);
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const int k = key->key();
    if (!WantsKey(k))
        return false;
    // Alt with a letter is reported, yet false is returned so that Qt can still match it to a
    // shortcut. It leaves before the modified notice below.
    if ((key->modifiers() & Qt::AltModifier) && IsLetter(k)) {
        Post(WM_DBCELL_CHAR, row, LPARAM(k));
        return false;
    }
    switch (OnNavigationKey(*key)) {
    case NavigationKey::Consumed:
        return true;
    case NavigationKey::Default:
        break;
    case NavigationKey::Other:
        switch (k) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter is sent whether or not DBBUTTON_NOTIFY is set; WantsKey has already let it
            // through only with DBBUTTON_ALLKEYS.
            Send(WM_DBCELL_ENTER, row, column);
            return true;
        default:
            if (IsLetter(k)) {
                Post(WM_DBCELL_CHAR, row, LPARAM(k));
                return false;
            }
            break;
        }
        break;
    }
    // What arrives here is any key not dealt with above, such as Space or a digit, and the arrows
    // under DBBUTTON_OWNARROWS. Row -1 is the initial value: no cell has been set, so there is
    // nothing to report as modified.
    if (notify && m_row != -1)
        Post(WM_DBCELL_MODIFIED, row, column);
    return false;
}

// ---- CDBFieldCheckBox ----

void CDBFieldCheckBox::OnAttached() {
    auto* button = qobject_cast<QAbstractButton*>(m_pWidget);
    // Qt emits clicked for the mouse and the keyboard but not for setChecked, so setting the box
    // from code reports no change. With the button as context, the connection ends when the button
    // is destroyed.
    QObject::connect(button, &QAbstractButton::clicked, button, [this] { OnClicked(); });
}

void CDBFieldCheckBox::OnClicked() {
    if (m_flags & DBBUTTON_CLICKNOTICE) {
        // The owner answers non-zero when the click changed its field.
        if (Send(WM_DBCELL_CLICKED, WPARAM(m_row), LPARAM(m_column)))
            Post(WM_DBCELL_MODIFIED, WPARAM(m_row), LPARAM(m_column));
    }
    // This goes out whatever the flags, and after the owner has answered the click notice.
    Send(WM_DBCELL_BUTTONCLICK, 0, 0);
}

bool CDBFieldCheckBox::PreQtEvent(QWidget* widget, QEvent* event) {
    if (widget != m_pWidget)
        return CButton::PreQtEvent(widget, event);
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const int k = key->key();
    const BOOL shift = (key->modifiers() & Qt::ShiftModifier) != 0;
    const BOOL notify = (m_flags & DBBUTTON_NOTIFY) != 0;
    const WPARAM row = WPARAM(m_row);
    const LPARAM column = LPARAM(m_column);
    // Enter goes on whatever the flags: Shift+Enter back.
    if (k == Qt::Key_Return || k == Qt::Key_Enter) {
        if (!WantsKey(k))
            return false;
        // Enter is settled before OnNavigationKey, which would only answer Other for it.
        Send(shift ? WM_DBCELL_LEFT : WM_DBCELL_ENTER, row, column);
        return true;
    }
    if (!WantsKey(k))
        return false;
    if ((key->modifiers() & Qt::AltModifier) && IsLetter(k)) {
        Post(WM_DBCELL_CHAR, row, LPARAM(k));
        return false;
    }
    switch (OnNavigationKey(*key)) {
    case NavigationKey::Consumed:
        return true;
    // An arrow the box keeps for itself ends here with no modified notice, unlike in
    // CDBCellButton.
    case NavigationKey::Default:
        return false;
    case NavigationKey::Other:
        break;
    }
    // Space toggles the box: its field changes.
    if (k == Qt::Key_Space && notify && m_row != -1)
        Post(WM_DBCELL_MODIFIED, row, column);
    // The box still gets the key, so Space toggles it and the clicked signal then runs OnClicked.
    return false;
}
