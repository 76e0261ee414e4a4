// The monitor and its partner together: the virtual label printer prints a job through
// the print layer on a worker thread while the monitor (the program's own code, inside
// this process, or the real zvwatch program) shows it and controls it.
#include "monitor/zvwatch/monitor_app.h"
#include "platform/core/paths.h"
#include "platform/print/printer_dc.h"
#include "platform/print/printer_store.h"
#include "platform/print/spooler.h"
#include "platform/print/status_monitor_link.h"
#include "platform/print/virtual_label_printer.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/ipc/local_socket.h"
#include "platform/print/status_protocol.h"
#include "resources/zvpcu/zvpcu_ids.h"

using namespace zv::monitor;

namespace {

// Checks both ends of a job: the texts and state the monitor holds, and the number of PNG pages
// that reach the output folder. Print runs on a worker thread while the test thread pumps Qt
// events, because an in-process monitor can react only when events are handled there. PumpUntil
// ties the two together by polling m_done, a Gate or the monitor's own texts. The monitor, hooks
// and injected failures have to be in place before Print, and FinishPrinting comes before the
// final page count. Some tests leave the printer out and drive the monitor through a link, a raw
// socket or Start alone.
constexpr const char* kPrinter = "Zelvo Watched";

// QApplication keeps references to argc and argv for its whole life, so they are static here and
// not locals. The static pointer also gives the tests one shared instance, as Qt allows a single
// application object in a process.
QApplication& App() {
    static int argc = 1;
    static char name[] = "test_monitor_end_to_end";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's devices and fonts outlive any exit-time order.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// A gate a worker thread waits at until the test thread opens it.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool reached = false, open = false;
    // The wait tests the open flag, not just the notification, so an Open that comes before Arrive
    // is not lost and the worker passes straight through. The gate does not close again after
    // Open.
    void Arrive() {
        std::unique_lock lock(mutex);
        reached = true;
        cv.notify_all();
        cv.wait(lock, [&] { return open; });
    }
    void Open() {
        std::lock_guard lock(mutex);
        open = true;
        cv.notify_all();
    }
    // Asks without blocking. The test thread has to keep handling the monitor's events while the
    // worker is on its way, so it polls this through PumpUntil and does not wait on cv.
    bool Reached() {
        std::lock_guard lock(mutex);
        return reached;
    }
};

class MonitorEndToEnd : public ::testing::Test {
protected:
    // The runtime folder and the program folder are set here because both must be in place before
    // a monitor starts. XDG_RUNTIME_DIR points at a fresh folder for each test, so sockets of
    // different tests cannot meet.
    void SetUp() override {
        App();
        ASSERT_TRUE(m_runtime.isValid() && m_output.isValid());
        chmod(m_runtime.path().toLocal8Bit().constData(), 0700);
        setenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit().constData(), 1);
        SetProgramFolder(ZV_BIN_DIR);
        ASSERT_TRUE(RegisterVirtualLabelPrinter(kPrinter, "Zelvo Watched Driver",
                                                "FOLDER:" + m_output.path().toStdString(),
                                                "zvpcf.so", "Vantrel", false));
        GetPrinterSettingsStore()->WriteDword(StoreRoot::Machine,
                                              std::string(kPrintersKey) + "\\" + kPrinter,
                                              VirtualLabelPrinter::kStatusMonitorValue, 1);
        // Messages are collected as text so that a test can count them. The handler is static and
        // holds this fixture's pointer, which is why TearDown must clear it.
        MonitorApp::SetMessageHandler(
            [this](const std::string&, const std::string& text) { m_messages.push_back(text); });
    }
    void TearDown() override {
        // A test that stopped at a failed assertion may leave the worker running, and destroying a
        // joinable std::thread terminates the process. The worker is joined before the launcher
        // and hooks are reset, since it may still be using them.
        if (m_worker.joinable()) {
            PumpUntil([&] { return m_done.load(); }, 20000);
            m_worker.join();
        }
        MonitorApp::SetMessageHandler(nullptr);
        MonitorApp::SetConfirmHandler(nullptr);
        StatusMonitorLink::SetLauncher(nullptr);
        VirtualLabelPrinter::SetInjectedFailureForTesting(std::nullopt);
        VirtualLabelPrinter::SetPageHookForTesting(nullptr);
        unsetenv("XDG_RUNTIME_DIR");
        SetProgramFolder("");
    }

    // The monitor runs inside this process, started as the printer would start it.
    void StartMonitorHere() {
        // An empty result from Start means the monitor is running; a value is the exit status of a
        // refusal.
        ASSERT_FALSE(m_monitor.Start(ZV_BIN_DIR "/zvpc").has_value());
        // The launcher starts nothing and reports this process's own id. Endpoint names are made
        // from a process id, so this leads the printer to the monitor that already runs here.
        StatusMonitorLink::SetLauncher(
            [](const std::string&, const std::string&) { return std::optional<long>(getpid()); });
    }

    // Prints `pages` pages to the watched printer on a worker thread.
    void Print(int pages) {
        // pages is captured by value because the thread outlives this call.
        m_worker = std::thread([this, pages] {
            HDC dc = CreateDC(nullptr, kPrinter, nullptr, nullptr);
            DOCINFO info{};
            info.lpszDocName = "Five labels";
            // The first failing call clears ok, which skips the remaining pages and EndDoc, so
            // m_printed is true only when the whole chain succeeded. The DC is deleted in either
            // case.
            bool ok = dc && StartDoc(dc, &info) > 0;
            for (int i = 0; ok && i < pages; ++i)
                ok = StartPage(dc) > 0 && EndPage(dc) > 0;
            m_printed = ok && EndDoc(dc) > 0;
            if (dc)
                DeleteDC(dc);
            // Stored last, so a test that sees m_done can rely on m_printed being final and the DC
            // being gone.
            m_done = true;
        });
    }

    // Prints five pages; the printer waits at the gate before the third page.
    void PrintFiveStoppingAtThirdPage(Gate& gate) {
        // The hook's page number counts from zero, so 2 is the third page and two files exist when
        // the worker stops. The gate is held by reference and must outlive the worker's wait.
        VirtualLabelPrinter::SetPageHookForTesting([&gate](std::size_t page) {
            if (page == 2)
                gate.Arrive();
        });
        Print(5);
        ASSERT_TRUE(PumpUntil([&] { return gate.Reached(); }));
    }

    // Handles events between checks, so the monitor keeps working while the test waits. The
    // condition is tested before the clock, so one that already holds succeeds even with a zero
    // timeout. A timeout gives false and no test failure by itself; the caller has to assert on
    // the result.
    template <typename Pred> bool PumpUntil(Pred done, int timeoutMs = 10000) {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > timeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // The condition is never true, so this runs for the full time. It is for showing that
    // something does not happen, where there is no event to wait for.
    void PumpFor(int ms) {
        PumpUntil([] { return false; }, ms);
    }

    int PagesWritten() const {
        return int(QDir(m_output.path()).entryList({"*.png"}, QDir::Files).size());
    }
    // Finds the button by its ctrlId property. A disabled button ignores click(), so that case is
    // reported here and does not surface later as a puzzling state. A fatal failure leaves this
    // helper but not the test that called it.
    void Click(int id) {
        const auto button = m_monitor.FullWindow()->findChildren<QAbstractButton*>();
        for (QAbstractButton* b : button)
            if (b->property("ctrlId").toInt() == id) {
                ASSERT_TRUE(b->isEnabled()) << id;
                b->click();
                return;
            }
        FAIL() << "no button " << id;
    }
    // Pumps before joining: a worker held by the monitor can go on only after this thread has
    // handled the monitor's events, so a bare join could wait forever.
    void FinishPrinting() {
        ASSERT_TRUE(PumpUntil([&] { return m_done.load(); }, 20000));
        m_worker.join();
    }

    // Members are destroyed in reverse order, so the monitor goes before the folder that holds its
    // socket.
    QTemporaryDir m_runtime, m_output;
    MonitorApp m_monitor;
    std::thread m_worker;
    std::atomic<bool> m_done{false}, m_printed{false};
    std::vector<std::string> m_messages;
};

TEST_F(MonitorEndToEnd, ShowsTheJobAndAPauseHoldsItUntilResumed) {
    StartMonitorHere();
    Gate gate;
    PrintFiveStoppingAtThirdPage(gate);
    // Two pages are out; the monitor shows the job, its tape and its progress.
    ASSERT_TRUE(PumpUntil([&] { return m_monitor.ControlText(IDC_PAGE_COUNT) == "2"; }));
    EXPECT_EQ(m_monitor.ControlText(IDC_DOCUMENT_NAME), "Five labels");
    // Two of five pages: 2 * 100 / 5 = 40.
    EXPECT_EQ(m_monitor.ControlText(IDC_PERCENT), "40");
    EXPECT_EQ(m_monitor.ControlText(IDC_STATUS_TEXT), "Printing...");
    EXPECT_EQ(m_monitor.ControlText(IDC_NUMBER), "5");
    EXPECT_TRUE(m_monitor.ControlText(IDC_TAPE_TEXT1).endsWith("Laminated "));
    EXPECT_TRUE(m_monitor.FullWindow()->isVisible());

    // The worker is still at the gate, so the pause is in force before the third page can go out.
    // Opening the gate first would let that page race the click.
    Click(IDC_PAUSE); // pause
    gate.Open();
    // Leaves time for a page that ignored the pause to appear. The count below would then be 3.
    PumpFor(400);
    EXPECT_EQ(PagesWritten(), 2) << "a paused job writes nothing";
    EXPECT_FALSE(m_done.load());
    EXPECT_EQ(m_monitor.Core().State().buttonState, kButtonPaused);

    Click(IDC_RESUME); // resume
    FinishPrinting();
    EXPECT_TRUE(m_printed.load());
    EXPECT_EQ(PagesWritten(), 5);
    EXPECT_TRUE(m_monitor.Ended()) << "a finished job ends the monitor";
    EXPECT_EQ(m_monitor.ControlText(IDC_PAGE_COUNT), "5");
    EXPECT_EQ(m_monitor.ControlText(IDC_PERCENT), "100");
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(MonitorEndToEnd, DeleteFromTheMonitorCancelsTheJob) {
    StartMonitorHere();
    int questions = 0;
    MonitorApp::SetConfirmHandler([&] {
        ++questions;
        return ConfirmAnswer::Ok;
    });
    Gate gate;
    PrintFiveStoppingAtThirdPage(gate);
    // The monitor must know of the job before the click, because ending it before a job asks no
    // question and the count below would stay 0.
    ASSERT_TRUE(PumpUntil([&] { return m_monitor.Core().State().jobPresent; }));
    Click(IDC_DELETE);
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(m_monitor.Ended());
    // The worker learns of the cancellation after the gate opens. The third page was already
    // begun, yet the count stays at 2.
    gate.Open();
    FinishPrinting();
    EXPECT_EQ(PagesWritten(), 2) << "a cancelled job writes no further pages";
}

TEST_F(MonitorEndToEnd, AWarningHoldsTheJobUntilResumed) {
    StartMonitorHere();
    // The job stops with one page out. No gate is needed, as the printer itself holds the job
    // until the monitor answers.
    VirtualLabelPrinter::SetInjectedFailureForTesting(
        VirtualLabelPrinter::InjectedFailure{1, false, 5});
    Print(3);
    ASSERT_TRUE(
        PumpUntil([&] { return m_monitor.ControlText(IDC_STATUS_TEXT) == "End of tape."; }));
    EXPECT_EQ(m_monitor.Core().State().statePicture, kStateError);
    EXPECT_TRUE(m_monitor.Core().State().alertShown);
    PumpFor(300);
    EXPECT_EQ(PagesWritten(), 1);
    Click(IDC_RESUME);
    FinishPrinting();
    EXPECT_EQ(PagesWritten(), 3);
    EXPECT_TRUE(m_monitor.Ended());
}

TEST_F(MonitorEndToEnd, AnInjectedFatalErrorShowsTheFatalMessageAndEndsTheMonitor) {
    StartMonitorHere();
    // Two pages are written before the failure. The number 7 is joined with the flag, and the
    // monitor shows it without the flag as "Printer error 7."
    VirtualLabelPrinter::SetInjectedFailureForTesting(
        VirtualLabelPrinter::InjectedFailure{2, true, std::uint16_t(kFatalErrorNumberFlag | 7)});
    Print(5);
    FinishPrinting();
    EXPECT_FALSE(m_printed.load() && PagesWritten() == 5);
    EXPECT_EQ(PagesWritten(), 2);
    // The job can be over on the worker's side while its last messages still wait for this thread,
    // so the end of the monitor is polled for.
    ASSERT_TRUE(PumpUntil([&] { return m_monitor.Ended(); }));
    EXPECT_EQ(m_monitor.ControlText(IDC_STATUS_TEXT), "Printer error 7.");
    EXPECT_EQ(m_monitor.Core().State().statePicture, kStateFatal);
    EXPECT_TRUE(m_monitor.Core().State().fatal);
}

TEST_F(MonitorEndToEnd, AnotherUsersMessageIsRefused) {
    if (geteuid() != 0)
        GTEST_SKIP()
            << "needs root to send as another user (the check itself: test_ipc_local_socket)";
    StartMonitorHere();
    const std::string path = m_monitor.SocketPath();
    ASSERT_FALSE(path.empty());
    // Let the other user reach the socket for this test only.
    chmod(m_runtime.path().toLocal8Bit().constData(), 0755);
    chmod((m_runtime.path() + "/zelvo").toLocal8Bit().constData(), 0755);
    chmod(path.c_str(), 0666);
    const pid_t child = fork();
    if (child == 0) {
        // The exit code names the step that failed: 2 for the user change, 3 for connect, 4 for
        // send. _exit skips the exit handlers and static destructors the child inherited from the
        // test process.
        if (setuid(65534) != 0)
            _exit(2);
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // At most one byte less than the array is copied, and addr starts zeroed, so the path
        // stays terminated.
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            _exit(3);
        std::uint8_t packet[kWireMessageSize];
        EncodeWireMessage(WireMessage{WM_MONITOR_STATUS, MakeWParam(kClassStatus, 0x8000 | 20), 0},
                          packet);
        _exit(send(fd, packet, sizeof packet, 0) == sizeof packet ? 0 : 4);
    }
    int status = 0;
    // No events are handled during this wait. The child can still finish, because its connection
    // and packet queue on the listening socket until the pumping below.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(PumpUntil([&] { return m_monitor.RefusedConnections() == 1; }, 3000));
    PumpFor(100);
    // The text and picture are still those of an idle monitor, so the packet had no effect as well
    // as being counted as refused.
    EXPECT_EQ(m_monitor.ControlText(IDC_STATUS_TEXT), "No errors.");
    EXPECT_EQ(m_monitor.Core().State().statePicture, kStateNormal);
    chmod(m_runtime.path().toLocal8Bit().constData(), 0700);
    chmod((m_runtime.path() + "/zelvo").toLocal8Bit().constData(), 0700);
}

TEST_F(MonitorEndToEnd, LibrariesComeOnlyFromTheProgramFolder) {
    // A prefix naming another folder: its libraries are never loaded, whatever they hold.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::copy(ZV_BIN_DIR "/zvpcn.so", elsewhere.filePath("othern.so")));
    ASSERT_TRUE(QFile::copy(ZV_BIN_DIR "/zvpcu.rcc", elsewhere.filePath("otheru.rcc")));
    MonitorApp refused;
    // Refused with a message, and a failure's exit status.
    EXPECT_EQ(refused.Start(elsewhere.filePath("other").toStdString()), 1);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "Failed to load model information file.");
    // The same base name from any folder means the program folder's own libraries.
    MonitorApp accepted;
    // The other folder holds othern.so but no zvpcn.so, so this start can succeed only with the
    // program folder's copy.
    EXPECT_FALSE(accepted.Start(elsewhere.filePath("zvpc").toStdString()).has_value());
    EXPECT_EQ(m_messages.size(), 1u);
}

// The monitor's own drawing (state, tape and file pictures, progress and cooling bars)
// for a known job, compared with a golden image (ZV_UPDATE_GOLDEN=1 rewrites it).
TEST_F(MonitorEndToEnd, PicturesOfAJobMatchTheGoldenImage) {
    StartMonitorHere();
    // The test plays the printer's part itself, which keeps the values fixed: the 12, 24 and 37
    // announced below come back as the two tape widths and the percentage.
    StatusMonitorLink link;
    ASSERT_TRUE(link.Start(ZV_BIN_DIR, 2000));
    link.Announce(JobRecord{3, kPrinter, "golden.lbl", link.EndpointId()});
    link.Announce(MediaRecord{"", 0, 0, 0, 12, 1, 0, 0, 4});
    link.Announce(Media2Record{0, 0, 24, 10, 0});
    link.Announce(ProgressRecord{0, 2, 37});
    link.Send(kClassWindow, 4, 50);
    link.Send(kClassWarning, 20);
    // The warning is sent last, so once its text shows, the earlier records have been handled too
    // and the pictures are ready to be taken.
    ASSERT_TRUE(PumpUntil([&] { return m_monitor.ControlText(IDC_STATUS_TEXT) == "Cover open."; }));
    EXPECT_EQ(m_monitor.ControlText(IDC_TAPE_TEXT1), "12 mm Laminated ");
    EXPECT_EQ(m_monitor.ControlText(IDC_TAPE_TEXT2), "24 mm  ");
    EXPECT_EQ(m_monitor.ControlText(IDC_PERCENT), "37");

    const int ids[] = {IDC_STATE_PICTURE, IDC_PROGRESS, IDC_TAPE_PICTURE1, IDC_TAPE_PICTURE2,
                       IDC_FILE_PICTURE};
    int width = 0, height = 0;
    std::vector<QImage> parts;
    for (int id : ids) {
        for (QLabel* l : m_monitor.FullWindow()->findChildren<QLabel*>()) {
            // One pixel format for the parts, the sheet and the golden image, so that the
            // comparison at the end is about pixels alone.
            if (l->property("ctrlId").toInt() == id)
                parts.push_back(l->pixmap().toImage().convertToFormat(QImage::Format_RGB32));
        }
        ASSERT_FALSE(parts.back().isNull()) << id;
        // One black column follows each picture. Widths of 30 and 50 would give a sheet 82 wide,
        // with the second picture at x = 31.
        width += parts.back().width() + 1;
        height = std::max(height, parts.back().height());
    }
    QImage sheet(width, height, QImage::Format_RGB32);
    sheet.fill(Qt::black);
    QPainter painter(&sheet);
    int x = 0;
    for (const QImage& part : parts) {
        painter.drawImage(x, 0, part);
        x += part.width() + 1;
    }
    // Painting must be finished before the sheet is saved or compared.
    painter.end();
    const QString golden = ZV_TEST_SOURCE_DIR "/golden/monitor_pictures.png";
    // After a rewrite the file is read back and compared as usual, so an update run also checks
    // that it was stored intact.
    if (qEnvironmentVariableIsSet("ZV_UPDATE_GOLDEN")) {
        ASSERT_TRUE(sheet.save(golden));
    }
    const QImage expected = QImage(golden).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(expected.isNull()) << "missing golden image";
    EXPECT_EQ(sheet, expected);
}

TEST_F(MonitorEndToEnd, ThePrinterStartsTheMonitorProgram) {
    std::atomic<long> started{0};
    // Wraps the real launch to learn the process id. A failed launch stores -1 and a launcher that
    // was not called leaves 0; the check for a positive id catches both.
    StatusMonitorLink::SetLauncher([&](const std::string& program, const std::string& prefix) {
        auto pid = StatusMonitorLink::LaunchMonitorProgram(program, prefix);
        started = pid.value_or(-1);
        return pid;
    });
    Print(5);
    FinishPrinting();
    EXPECT_TRUE(m_printed.load());
    EXPECT_EQ(PagesWritten(), 5);
    ASSERT_GT(started.load(), 0);
    // The monitor ended with the job: its endpoint is gone.
    const std::string socket = zv::ipc::LocalSocketPath(MonitorEndpointName(started.load()));
    // The other process ends in its own time, so its socket file is polled for and not checked
    // once.
    ASSERT_TRUE(PumpUntil([&] { return access(socket.c_str(), F_OK) != 0; }, 5000));
}

} // namespace
