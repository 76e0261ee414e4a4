// The record form's button and check box turn keys and clicks into the
// database window's cell messages to their owner, by their flags.
#include "database/window/dbcellbutton.h"

#include "database/window/dbwindefs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>

#include <memory>
#include <vector>

namespace {

// Qt needs an application object before the first widget is made. It is created once and never
// deleted, and argc and argv are static because QApplication keeps using them for as long as it
// lives.
void EnsureApplication() {
    static int argc = 1;
    static char name[] = "t";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

// Records every message sent or posted to it.
class Owner : public CWnd {
public:
    // The widget is a plain QWidget that knows nothing of CWnd, so the event filter is what hands
    // its events to PreQtEvent. Both members are already constructed when this body runs.
    Owner() {
        SubclassWidget(&m_widget);
        m_widget.installEventFilter(&m_route);
    }
    // The body runs before the members are destroyed, so the widget still exists when it is
    // released.
    ~Owner() override { UnsubclassWindow(); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        messages.push_back(message);
        last = {wParam, lParam};
        // Each message gets the same answer, which lets a test play an owner that accepts a click
        // or one that does not.
        return answer;
    }
    std::vector<UINT> messages;
    std::pair<WPARAM, LPARAM> last;
    LRESULT answer = 0;

private:
    // Qt takes only a QObject as an event filter, so this small object stands between the widget
    // and its owner.
    struct Route : QObject {
        explicit Route(Owner* o) : owner(o) {}
        bool eventFilter(QObject* w, QEvent* e) override {
            // The cast holds because the filter is installed on m_widget alone.
            return owner->PreQtEvent(static_cast<QWidget*>(w), e);
        }
        Owner* owner;
    };
    QWidget m_widget;
    Route m_route{this};
};

} // namespace

TEST(DBCellButton, KeysBecomeCellMessagesByTheFlags) {
    EnsureApplication();
    enum Kind { Button, Check };
    struct Case {
        Kind kind;
        DWORD flags;
        int key;
        Qt::KeyboardModifiers mods;
        std::vector<UINT> messages;
        // The expected result of PreQtEvent: true stops the key there, false lets it go on to the
        // widget or the dialog. The two results are independent. With notify, the letter A is
        // reported to the owner and still goes on, while Left on a navigation button is stopped
        // without any message.
        bool consumed;
    };
    const DWORD notify = DBBUTTON_ALLKEYS | DBBUTTON_NOTIFY;
    // Tab shows how far the flags change one key: WM_DBCELL_TAB for a navigation button,
    // WM_DBCELL_RIGHT with notify, WM_DBCELL_LEFT when Shift is added, and nothing without flags.
    const Case cases[] = {
        // The form's navigation buttons: Tab is a message, Enter stays with the dialog.
        {Button, DBBUTTON_FORM_NAVIGATION, Qt::Key_Tab, {}, {WM_DBCELL_TAB}, true},
        {Button, DBBUTTON_FORM_NAVIGATION, Qt::Key_Backtab, {}, {WM_DBCELL_TAB}, true},
        {Button, DBBUTTON_FORM_NAVIGATION, Qt::Key_Left, {}, {}, true},
        {Button, DBBUTTON_FORM_NAVIGATION, Qt::Key_Return, {}, {}, false},
        // Without Tab in the flags the dialog moves the focus.
        {Button, 0, Qt::Key_Tab, {}, {}, false},
        {Button, notify, Qt::Key_Left, {}, {WM_DBCELL_LEFT}, true},
        {Button, notify, Qt::Key_Tab, {}, {WM_DBCELL_RIGHT}, true},
        {Button, notify, Qt::Key_Tab, Qt::ShiftModifier, {WM_DBCELL_LEFT}, true},
        {Button, notify, Qt::Key_Escape, {}, {WM_DBCELL_CANCEL}, true},
        {Button, notify, Qt::Key_Return, {}, {WM_DBCELL_ENTER}, true},
        {Button, notify, Qt::Key_PageDown, {}, {WM_DBCELL_PAGEDOWN}, true},
        {Button, notify, Qt::Key_A, {}, {WM_DBCELL_CHAR}, false},
        {Button, notify, Qt::Key_1, {}, {WM_DBCELL_MODIFIED}, false},
        {Button, notify | DBBUTTON_OWNARROWS, Qt::Key_Up, {}, {WM_DBCELL_MODIFIED}, false},
        // The form's check boxes.
        {Check, DBBUTTON_FORM_CHECK, Qt::Key_Return, {}, {WM_DBCELL_ENTER}, true},
        {Check, DBBUTTON_FORM_CHECK, Qt::Key_Return, Qt::ShiftModifier, {WM_DBCELL_LEFT}, true},
        {Check, DBBUTTON_FORM_CHECK, Qt::Key_Right, {}, {}, false},
        {Check, DBBUTTON_FORM_CHECK, Qt::Key_Tab, {}, {WM_DBCELL_RIGHT}, true},
        {Check, DBBUTTON_FORM_CHECK, Qt::Key_Space, {}, {WM_DBCELL_MODIFIED}, false},
        {Check, DBBUTTON_FORM_CHECK, Qt::Key_Escape, {}, {WM_DBCELL_CANCEL}, true},
        // Without notify the navigation keys go nowhere; Enter still goes on.
        {Check, DBBUTTON_ALLKEYS, Qt::Key_Left, {}, {}, true},
        {Check, DBBUTTON_ALLKEYS, Qt::Key_PageUp, {}, {}, true},
        {Check, DBBUTTON_ALLKEYS, Qt::Key_Return, {}, {WM_DBCELL_ENTER}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " flags " << c.flags << " key " << c.key);
        // Owner, widget and control are new for each case, so messages from one case cannot count
        // in the next.
        Owner owner;
        std::unique_ptr<QAbstractButton> widget;
        std::unique_ptr<CDBCellControl> control;
        if (c.kind == Button) {
            widget = std::make_unique<QPushButton>();
            control = std::make_unique<CDBCellButton>();
        } else {
            widget = std::make_unique<QCheckBox>();
            control = std::make_unique<CDBFieldCheckBox>();
        }
        control->SetFlags(c.flags);
        control->SetRowColumn(3, 2);
        ASSERT_TRUE(control->Attach(widget.get(), &owner));
        QKeyEvent key(QEvent::KeyPress, c.key, c.mods);
        // The event goes straight to the control instead of through Qt's delivery, so the return
        // value can be checked.
        const bool consumed = control->PreQtEvent(widget.get(), &key);
        // Messages may be posted rather than sent, so the queue has to run before the list is
        // compared.
        QCoreApplication::processEvents();
        EXPECT_EQ(owner.messages, c.messages);
        EXPECT_EQ(consumed, c.consumed);
        // The control lets go of the widget while both still exist.
        control->UnsubclassWindow();
    }
}

TEST(DBCellButton, ACheckBoxClickIsReportedAndAnsweredByItsOwner) {
    EnsureApplication();
    // The two rounds differ only in what the owner returns, so the extra message in the second one
    // comes from that answer.
    for (LRESULT answer : {0, 1}) {
        Owner owner;
        owner.answer = answer;
        QCheckBox box;
        CDBFieldCheckBox control;
        control.SetFlags(DBBUTTON_FORM_CHECK);
        control.SetRowColumn(7, 4);
        ASSERT_TRUE(control.Attach(&box, &owner));
        // Raises the clicked signal without mouse events, so the box need not be shown.
        box.click();
        QCoreApplication::processEvents();
        // A click the owner takes as a change marks the field modified.
        std::vector<UINT> expected{WM_DBCELL_CLICKED, WM_DBCELL_BUTTONCLICK};
        if (answer)
            expected.push_back(WM_DBCELL_MODIFIED);
        EXPECT_EQ(owner.messages, expected) << answer;
        control.UnsubclassWindow();
    }
    // The dialog code follows the flags.
    CDBCellButton button;
    // The codes are not added up: when all keys and Tab are both wanted the answer is 4, not 6.
    const std::pair<DWORD, UINT> codes[] = {{0, 0},
                                            {DBBUTTON_WANTTAB, 2},
                                            {DBBUTTON_ALLKEYS | DBBUTTON_WANTTAB, 4},
                                            {DBBUTTON_FORM_CHECK, 4}};
    for (const auto& [flags, code] : codes) {
        button.SetFlags(flags);
        EXPECT_EQ(button.GetDlgCode(), code) << flags;
    }
}
