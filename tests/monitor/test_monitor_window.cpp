// zvwatch's full window under the offscreen platform: placement, the display preference
// without a mini window, the keyboard and closing.
#include "monitor/zvwatch/monitor_app.h"
#include "platform/core/paths.h"
#include "platform/print/printer_store.h"
#include "resources/zvpcu/zvpcu_ids.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <sys/stat.h>

using namespace zv::monitor;

namespace {

// Starts the monitor without a printer and checks its window through Qt alone: where it opens,
// which controls are usable, and how it takes keys and closing. Settings are read when a monitor
// starts, so a test writes them to the store first and then calls StartMonitor. The fixture
// records messages and questions, which lets a test show that none appeared. Control finds a
// widget by the ctrlId property it carries.
constexpr const char* kMonitorKey =
    "SOFTWARE\\Vantrel Industries, Ltd.\\Zelvo\\Driver\\3.0\\Vantrel ZELVO PC";

// The arguments are static because QApplication refers to them for as long as it lives, and here
// that is until the process ends.
QApplication& App() {
    static int argc = 1;
    static char name[] = "test_monitor_window";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's devices and fonts outlive any exit-time order.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class MonitorWindow : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        ASSERT_TRUE(m_runtime.isValid());
        chmod(m_runtime.path().toLocal8Bit().constData(), 0700);
        setenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit().constData(), 1);
        SetProgramFolder(ZV_BIN_DIR);
        MonitorApp::SetMessageHandler(
            [this](const std::string&, const std::string& text) { m_messages.push_back(text); });
        // A question is counted and answered with Cancel, so one that should not be asked shows up
        // in m_questions.
        MonitorApp::SetConfirmHandler([this] {
            ++m_questions;
            return ConfirmAnswer::Cancel;
        });
    }
    void TearDown() override {
        MonitorApp::SetMessageHandler(nullptr);
        MonitorApp::SetConfirmHandler(nullptr);
        unsetenv("XDG_RUNTIME_DIR");
        SetProgramFolder("");
    }
    // The caller owns the monitor and can destroy it and start another within one test, as the
    // position test does. The check is EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    std::unique_ptr<MonitorApp> StartMonitor() {
        auto app = std::make_unique<MonitorApp>();
        EXPECT_FALSE(app->Start(ZV_BIN_DIR "/zvpc").has_value());
        return app;
    }
    QTemporaryDir m_runtime;
    std::vector<std::string> m_messages;
    int m_questions = 0;
};

// Gives the first match, or null when no widget has the id. The window keeps ownership, so the
// pointer is good only while the monitor lives.
QWidget* Control(MonitorApp& app, int id) {
    for (QWidget* w : app.FullWindow()->findChildren<QWidget*>())
        if (w->property("ctrlId").toInt() == id)
            return w;
    return nullptr;
}

TEST_F(MonitorWindow, WithoutAMiniWindowTheFullWindowShowsWhateverThePreference) {
    auto store = GetPrinterSettingsStore();
    // Stored before the start and different from the outcome: the monitor must still settle on
    // kDisplayFull.
    store->WriteDword(StoreRoot::Machine, kMonitorKey, "MonitorDisplay", 2);
    auto app = StartMonitor();
    ASSERT_TRUE(app->FullWindow());
    EXPECT_TRUE(app->FullWindow()->isVisible());
    EXPECT_EQ(app->FullWindow()->windowTitle(), "Vantrel ZELVO PC");
    EXPECT_EQ(app->Core().State().display, kDisplayFull);
    // The help button is usable from the start; the job buttons wait for a job.
    EXPECT_TRUE(Control(*app, IDC_ADVANCED)->isEnabled());
    EXPECT_FALSE(Control(*app, IDC_PAUSE)->isEnabled());
    // Resume is the pressed one of the pair at the start, matching a job that runs until someone
    // pauses it.
    EXPECT_TRUE(qobject_cast<QAbstractButton*>(Control(*app, IDC_RESUME))->isChecked());
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(MonitorWindow, SavedPositionsAreClampedAndNeverWrittenWithoutAMiniWindow) {
    auto store = GetPrinterSettingsStore();
    // No saved position: the bottom-right corner of the work area.
    {
        auto app = StartMonitor();
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        // QRect::right() is the last column inside the area, hence the + 1. In a work area 800
        // wide starting at 0, right() is 799 and a window 300 wide opens at x = 500.
        EXPECT_EQ(app->FullWindow()->x(), work.right() + 1 - app->FullWindow()->width());
        EXPECT_EQ(app->FullWindow()->y(), work.bottom() + 1 - app->FullWindow()->height());
        app->FullWindow()->close(); // closing is deleting: before a job it ends at once
        EXPECT_TRUE(app->Ended());
        EXPECT_EQ(m_questions, 0);
    }
    // The first monitor has been closed and destroyed by now, so neither step saved a position.
    EXPECT_FALSE(store->ReadDword(StoreRoot::User, kMonitorKey, "MonPosLX"));
    EXPECT_FALSE(store->ReadDword(StoreRoot::User, kMonitorKey, "MonPosLY"));
    // Positions are the user's: the machine-wide ones are not looked at.
    store->WriteDword(StoreRoot::Machine, kMonitorKey, "MonPosLX", 10);
    store->WriteDword(StoreRoot::Machine, kMonitorKey, "MonPosLY", 10);
    // The two axes are handled apart: 50000 is past the right edge and is pulled back to it, while
    // 20 fits and is kept. Reading the machine's values instead would give 10 for both.
    store->WriteDword(StoreRoot::User, kMonitorKey, "MonPosLX", 50000);
    store->WriteDword(StoreRoot::User, kMonitorKey, "MonPosLY", 20);
    auto app = StartMonitor();
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(app->FullWindow()->x(), work.right() + 1 - app->FullWindow()->width());
    EXPECT_EQ(app->FullWindow()->y(), 20);
}

TEST_F(MonitorWindow, TabMovesTheFocusAndAltAOpensHelp) {
    auto app = StartMonitor();
    // Disabled buttons are skipped by Tab, so without this the job buttons would be missing from
    // the order below.
    app->EnableJobButtons(); // as a job's record does
    QWidget* window = app->FullWindow();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // The fifth press comes back to the first button, which shows that the order is a closed ring.
    const int expected[] = {IDC_DELETE, IDC_ADVANCED, IDC_PAUSE, IDC_RESUME, IDC_DELETE};
    for (int id : expected) {
        // Keys go to the widget that has the focus, or to the window while none has it yet.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window,
                        Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), Control(*app, id)) << id;
    }
    // Passing over the pause button with Tab must not press it.
    EXPECT_EQ(app->Core().State().buttonState, kButtonResumed);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);
    QTest::qWait(250); // a mnemonic presses its button with a short animation
    EXPECT_EQ(QApplication::focusWidget(), Control(*app, IDC_ADVANCED));
    EXPECT_EQ(app->Core().State().focusFull, 0);
}

} // namespace
