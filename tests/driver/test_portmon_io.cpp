// The port monitor's data path over socat pseudo-terminal pairs: in process
// through the entry points, and as CUPS runs it through the zvcom backend.
#include "driver/portmon_monitor.h"
#include "driver/portmon_rules.h"
#include "platform/registry/iniprofile.h"
#include "portmon_fixture.h"
#include "tests/platform/print/cups_server.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

// POSIX leaves it to the program to declare this variable; RunBackend copies it for the child
// process.
extern char** environ;

using namespace zvportmon;
using portmon_test::SocatPair;
using portmon_test::W;

namespace {

// ZVCOM7: on the near end of a socat pair; the test reads the far end.
class PortIo : public ::testing::Test {
protected:
    // The port reaches the monitor through the section, so the device is mapped and the key
    // written before InitializePrintMonitor reads it. A skip here still leads to TearDown, which
    // is why that one checks far and pair.ok() before it uses them.
    void SetUp() override {
        if (!pair.ok())
            GTEST_SKIP() << "socat could not make a pseudo-terminal pair";
        portmon_test::MapSerialDevice(pair.near(), "COM7");
        portmon_test::UseTestPrinters({{"Label", "ZVCOM7:"}});
        WriteProfileString(kPortsSection, "ZVCOM7:", kDefaultSettings);
        InitializePrintMonitor(nullptr);
        far = pair.OpenFar();
        ASSERT_GE(far, 0);
    }
    void TearDown() override {
        if (far >= 0)
            ::close(far);
        for (auto& name : PortNames())
            DeletePort(nullptr, nullptr, W(name));
        WriteProfileString(kPortsSection, nullptr, nullptr);
        // A null value removes the key. Otherwise the one-second time-out of one test would apply
        // to the slower jobs of the next.
        WriteProfileString("windows", "TransmissionRetryTimeout", nullptr);
        if (pair.ok())
            portmon_test::UnmapSerialDevice(pair.near());
    }
    // One document: start, write in chunks, end.
    static void SendDocument(HANDLE port, const std::string& data, DWORD jobId) {
        ASSERT_TRUE(StartDocPort(port, W(u"Label"), jobId, 1, nullptr)) << LastError();
        for (std::size_t at = 0; at < data.size(); at += 1000) {
            const DWORD n = DWORD(std::min<std::size_t>(1000, data.size() - at));
            DWORD written = 0;
            ASSERT_TRUE(WritePort(
                port, reinterpret_cast<LPBYTE>(const_cast<char*>(data.data() + at)), n, &written))
                << LastError();
            ASSERT_EQ(written, n);
        }
        ASSERT_TRUE(EndDocPort(port));
    }
    static std::string Stty(const std::string& device) {
        std::string out;
        // Asks a separate program, so the settings are read from the device and not from what the
        // monitor believes. Error text is merged in and shows up in the failure message.
        if (FILE* f = ::popen(("stty -a -F " + device + " 2>&1").c_str(), "r")) {
            char buf[4096];
            std::size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
                out.append(buf, n);
            ::pclose(f);
        }
        return out;
    }
    // Whole words are needed because stty marks a flag that is off with a hyphen: a plain search
    // for "clocal" would also succeed on "-clocal".
    static std::set<std::string> Words(const std::string& s) {
        std::set<std::string> out;
        std::string w;
        // The added space ends the last word, which would otherwise not be stored.
        for (char c : s + " ") {
            if (c == ' ' || c == '\n' || c == ';') {
                if (!w.empty())
                    out.insert(w);
                w.clear();
            } else {
                w += c;
            }
        }
        return out;
    }
    // Built before SetUp and destroyed after TearDown, so the line exists for as long as a port
    // may be open on it.
    SocatPair pair;
    int far = -1;
};

// Reads the far end while a job runs, so the line never fills up.
class FarReader {
public:
    FarReader(int fd, std::size_t size)
        : m_thread([this, fd, size] { m_data = SocatPair::ReadFor(fd, size, 5000); }) {}
    // Call it once, before the object is destroyed: a std::thread that was not joined ends the
    // process. Joining first also makes reading m_data correct, since the thread has finished
    // writing it.
    std::string Take() {
        m_thread.join();
        return m_data;
    }

private:
    // Must stay declared before m_thread. Members are built in this order, and the thread may
    // store its result as soon as it starts.
    std::string m_data;
    std::thread m_thread;
};

TEST_F(PortIo, TwoDocumentsArriveByteForByte) {
    HANDLE port = nullptr;
    ASSERT_TRUE(OpenPort(W(u"zvcom7:"), &port));
    const std::string first = portmon_test::Pattern(20000, 1);
    const std::string second = portmon_test::Pattern(3000, 2);
    // The reader starts before the first write and stops at exactly the size of its document, so
    // nothing of the second one can end up in the first result. One port handle serves both
    // documents.
    FarReader one(far, first.size());
    SendDocument(port, first, 1);
    EXPECT_TRUE(one.Take() == first);
    FarReader two(far, second.size());
    SendDocument(port, second, 2);
    EXPECT_TRUE(two.Take() == second);
    EXPECT_TRUE(ClosePort(port));
}

TEST_F(PortIo, SecondStartDocIsANoOp) {
    HANDLE port = nullptr;
    ASSERT_TRUE(OpenPort(W(u"ZVCOM7:"), &port));
    ASSERT_TRUE(StartDocPort(port, W(u"Label"), 1, 1, nullptr));
    // A printer the spooler does not know would fail a real start.
    EXPECT_TRUE(StartDocPort(port, W(u"Nobody"), 2, 1, nullptr));
    DWORD written = 0;
    BYTE data[3] = {'a', 'b', 'c'};
    EXPECT_TRUE(WritePort(port, data, 3, &written));
    EXPECT_TRUE(EndDocPort(port));
    // Three bytes fit in the line's buffer, so they can be read after the document has ended,
    // without a FarReader.
    EXPECT_EQ(SocatPair::ReadFor(far, 3), "abc");
    EXPECT_TRUE(ClosePort(port));
}

TEST_F(PortIo, LineSettingsReadBackWithStty) {
    portmon_test::SetPortsValue("COM7:", "19200,n,8,1");
    HANDLE port = nullptr;
    ASSERT_TRUE(OpenPort(W(u"ZVCOM7:"), &port));
    ASSERT_TRUE(StartDocPort(port, W(u"Label"), 1, 1, nullptr));
    std::string s = Stty(pair.near());
    EXPECT_NE(s.find("speed 19200 baud"), std::string::npos) << s;
    const auto flags = Words(s);
    for (const char* flag : {"cs8", "-parenb", "-cstopb", "-crtscts", "clocal", "-icanon"})
        EXPECT_TRUE(flags.count(flag)) << flag << " in " << s;
    // The driver's channel changes the speed of the open line.
    EXPECT_TRUE(portmon_test::SetBaud(port, 38400));
    EXPECT_FALSE(portmon_test::SetBaud(port, 12345)) << "no termios speed";
    DWORD returned = 0;
    // Reapplying keeps the rate set through the channel: the line must still show 38400 below,
    // neither the 19200 of the Ports value nor the refused 12345.
    EXPECT_TRUE(GetPrinterDataFromPort(port, IOCTL_ZVCOM_REAPPLY_STATE, nullptr, nullptr, 0,
                                       nullptr, 0, &returned));
    EXPECT_EQ(returned, 1u);
    s = Stty(pair.near());
    EXPECT_NE(s.find("speed 38400 baud"), std::string::npos) << s;
    // A pseudo-terminal has no modem lines to ask.
    EXPECT_FALSE(GetPrinterDataFromPort(port, IOCTL_ZVCOM_GET_CARRIER, nullptr, nullptr, 0, nullptr,
                                        0, &returned));
    EXPECT_TRUE(EndDocPort(port));
    EXPECT_TRUE(ClosePort(port));
    portmon_test::SetPortsValue("COM7:", "0,n,8,1");
    ASSERT_TRUE(OpenPort(W(u"ZVCOM7:"), &port));
    ASSERT_TRUE(StartDocPort(port, W(u"Label"), 2, 1, nullptr));
    s = Stty(pair.near());
    EXPECT_NE(s.find("speed 9600 baud"), std::string::npos) << s;
    // The line's answers are read back once the settings are in place.
    ASSERT_EQ(::write(far, "ok", 2), 2);
    // The third field is the total read time-out in milliseconds. The read asks for 8 bytes but
    // only 2 are waiting, and it must succeed with those 2.
    COMMTIMEOUTS t{0, 0, 2000, 0, 0};
    ASSERT_TRUE(SetPortTimeOuts(port, &t, 0));
    BYTE answer[8] = {};
    DWORD got = 0;
    EXPECT_TRUE(ReadPort(port, answer, sizeof answer, &got));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(answer), got), "ok");
    EXPECT_TRUE(EndDocPort(port));
    EXPECT_TRUE(ClosePort(port));
}

TEST_F(PortIo, AFarEndThatStopsReadingTimesOut) {
    WriteProfileString("windows", "TransmissionRetryTimeout", "1");
    HANDLE port = nullptr;
    ASSERT_TRUE(OpenPort(W(u"ZVCOM7:"), &port));
    ASSERT_TRUE(StartDocPort(port, W(u"Label"), 1, 1, nullptr));
    // 4 << 20 is 4,194,304 bytes, far more than the pseudo-terminals and socat hold between them,
    // so the write must stall once their buffers are full. That is why some bytes, but not the
    // whole document, count as written.
    std::string data = portmon_test::Pattern(4 << 20);
    DWORD written = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(
        WritePort(port, reinterpret_cast<LPBYTE>(data.data()), DWORD(data.size()), &written));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(LastError(), DWORD(ERROR_TIMEOUT));
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, data.size());
    // The time-out is set to 1 second; 100 ms are left for timer inaccuracy, and the upper limit
    // only catches a hang.
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_TRUE(EndDocPort(port)) << "ending a stuck document does not hang";
    EXPECT_TRUE(ClosePort(port));
}

// Runs the backend as CUPS would: DEVICE_URI and PRINTER in the environment,
// the job's arguments, the data on standard input or in a file.
struct BackendRun {
    // Stays -1 when the program could not be started or was ended by a signal, so it cannot be
    // taken for an exit code.
    int status = -1;
    std::string out, err;
};

BackendRun RunBackend(const std::vector<std::string>& args, const std::string& uri,
                      const std::string& stdinFile) {
    BackendRun run;
    const std::string dir = portmon_test::ProcessTempDir();
    const std::string outFile = dir + "zvcom-out.txt", errFile = dir + "zvcom-err.txt";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, stdinFile.empty() ? "/dev/null" : stdinFile.c_str(),
                                     O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.push_back("DEVICE_URI=" + uri);
    env.push_back("PRINTER=Label Queue");
    // The pointers are collected only when env is complete. A further push_back could move the
    // strings and leave earlier pointers dangling. The same holds for a, a copy of the arguments
    // made because argv needs writable characters.
    std::vector<char*> envp, argv;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = ZV_BIN_DIR "/zvcom";
    argv.push_back(program.data());
    std::vector<std::string> a = args;
    for (auto& s : a)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data()) == 0) {
        int st = 0;
        ::waitpid(pid, &st, 0);
        run.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    posix_spawn_file_actions_destroy(&fa);
    // Read after waitpid, so the output is complete. Using files and not pipes means that a child
    // with much output cannot block while this process waits for it.
    std::ifstream o(outFile), e(errFile);
    run.out.assign(std::istreambuf_iterator<char>(o), {});
    run.err.assign(std::istreambuf_iterator<char>(e), {});
    return run;
}

class Backend : public PortIo {
protected:
    void SetUp() override {
        PortIo::SetUp();
        // GTEST_SKIP returns only from the function it stands in, so the base class may have
        // skipped the test and this function would still go on.
        if (IsSkipped())
            return;
        // The backend's spooler knows the CUPS queue as an installed printer.
        ASSERT_TRUE(RegisterVirtualLabelPrinter("Label Queue", "Zelvo Test", "QUEUE:Label Queue",
                                                "zvpcf.so", "Vantrel", false));
    }
};

// CUPS runs a backend without arguments to ask for its devices and expects one line each: class,
// URI, make and model, and a description, the last two in quotes.
TEST_F(Backend, ListsTheMonitorsPortsAsDevices) {
    const BackendRun run = RunBackend({}, "", "");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(
        run.out.find("serial zvcom:" + pair.near() + " \"Unknown\" \"ZVCOM7: COM7:for Zelvo\"\n"),
        std::string::npos)
        << run.out;
}

TEST_F(Backend, JobsFromStandardInputAndFromAFileArrive) {
    const std::string file = portmon_test::ProcessTempDir() + "zvcom-job.bin";
    const std::string data = portmon_test::Pattern(100000, 3);
    std::ofstream(file, std::ios::binary) << data;
    FarReader reader(far, data.size());
    // Five arguments are job number, user, title, copies and options, and the data comes on
    // standard input. A sixth argument, used below, names a file to read. RunBackend waits for the
    // backend to exit, so the 100000 bytes need a reader in a thread of its own.
    BackendRun run = RunBackend({"17", "user", "label", "1", ""}, "zvcom:" + pair.near(), file);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string got = reader.Take();
    EXPECT_EQ(got.size(), data.size());
    EXPECT_TRUE(got == data) << "the bytes differ";
    EXPECT_NE(run.err.find("INFO: sent 100000 bytes to ZVCOM7:"), std::string::npos)
        << "[" << run.err << "]";
    const std::string small = "\x1b@label\r\n";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << small;
    run = RunBackend({"18", "user", "label", "1", "", file}, "zvcom:" + pair.near(), "");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(SocatPair::ReadFor(far, small.size()), small);
}

TEST_F(Backend, ExitStatusTellsWhetherTheJobWasSent) {
    // A device that is no port of the monitor: the queue is stopped.
    BackendRun run = RunBackend({"1", "user", "t", "1", ""}, "zvcom:/dev/ttyS99", "");
    // CUPS reads 4 as an order to stop the queue, for a fault that a retry will not cure, and 1 as
    // a failure of this job.
    EXPECT_EQ(run.status, 4);
    EXPECT_NE(run.err.find("ERROR:"), std::string::npos);
    // A missing job file.
    run = RunBackend({"1", "user", "t", "1", "", "/nonexistent/job"}, "zvcom:" + pair.near(), "");
    EXPECT_EQ(run.status, 1);
    // A far end that stops reading: the job fails after the time-out.
    WriteProfileString("windows", "TransmissionRetryTimeout", "1");
    const std::string file = portmon_test::ProcessTempDir() + "zvcom-big.bin";
    std::ofstream(file, std::ios::binary) << portmon_test::Pattern(4 << 20);
    // The backend is a process of its own, so the short time-out reaches it through the stored
    // setting. 1460 is the number of ERROR_TIMEOUT.
    run = RunBackend({"2", "user", "t", "1", "", file}, "zvcom:" + pair.near(), "");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("error 1460"), std::string::npos) << run.err;
    // Wrong arguments.
    run = RunBackend({"1", "2"}, "zvcom:" + pair.near(), "");
    EXPECT_EQ(run.status, 1);
}

// The backend installed as `make cups-backend` installs it, run by a print server of the
// test's own from that server's own backend folder: a raw job on a queue with the
// device URI zvcom:<device> arrives whole at the far end. The server runs the backend as
// its own user, which reads the machine-wide settings it is given and the device.
TEST_F(Backend, AnInstalledBackendPrintsThroughAPrivatePrintServer) {
    CupsServer server;
    // The private folder and the environment are set before Start, because the server and the
    // backend it runs have to find them from the beginning.
    server.UsePrivateBackends();
    server.SetEnv("ZV_MACHINE_SETTINGS_DIR", qEnvironmentVariable("ZV_MACHINE_SETTINGS_DIR"));
    server.SetEnv("ZV_USER_SETTINGS_DIR", qEnvironmentVariable("ZV_USER_SETTINGS_DIR"));
    const QString why = server.Start();
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const std::string lib = server.Folder().toStdString() + "/zelvo";
    const std::string install =
        "CUPS_BACKEND_DIR='" + server.BackendFolder().toStdString() + "' ZV_CUPS_LIB_DIR='" + lib +
        "' bash '" ZV_SOURCE_DIR "/scripts/install-cups-backend.sh' '" ZV_BUILD_DIR "' 2>&1";
    ASSERT_EQ(std::system(install.c_str()), 0);
    // The server's user reaches the device and the settings it is given.
    const std::string device = std::filesystem::canonical(pair.near()).string();
    ASSERT_EQ(::chmod(device.c_str(), 0666), 0);
    ::chmod(std::filesystem::path(pair.near()).parent_path().c_str(), 0755);
    ASSERT_TRUE(RegisterVirtualLabelPrinter("zvlabel", "Zelvo Test", "QUEUE:zvlabel", "zvpcf.so",
                                            "Vantrel", false));
    ASSERT_EQ(
        server.Admin({"-p", "zvlabel", "-E", "-v", QString::fromStdString("zvcom:" + pair.near())}),
        "");

    const std::string file = portmon_test::ProcessTempDir() + "zvcom-cups-job.bin";
    const std::string data = portmon_test::Pattern(50000, 5);
    std::ofstream(file, std::ios::binary) << data;
    ::chmod(portmon_test::ProcessTempDir().c_str(), 0755);
    ::chmod(file.c_str(), 0644);
    // The reader gives up after 5 seconds without a byte, so it starts only when the queue and the
    // job file are ready. The raw option then keeps CUPS from filtering the data, so the bytes can
    // be compared one to one.
    FarReader reader(far, data.size());
    ASSERT_EQ(server.Admin({"-d", "zvlabel", "-o", "raw", QString::fromStdString(file)}, "lp"), "");
    EXPECT_TRUE(server.WaitIdle("zvlabel", 60000)) << server.Log("error_log").toStdString();
    const std::string got = reader.Take();
    EXPECT_EQ(got.size(), data.size()) << server.Log("error_log").toStdString();
    EXPECT_TRUE(got == data) << "the bytes differ";
}

} // namespace
