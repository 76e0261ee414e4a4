/*
 * Builds the surroundings the port monitor tests run in: registry values for serial devices and
 * ports, a spooler that lists just the printers a test names, a temporary folder, and a pair of
 * linked pseudo-terminals run by socat in place of a serial cable. Registry values and spooler
 * sources stay in force after the call that set them. A SocatPair must exist before its far end is
 * opened, and ReadFor then collects what arrives there. Destroying the pair stops socat and
 * removes its links.
 */
#include "portmon_fixture.h"

#include "driver/portmon_monitor.h"
#include "platform/registry/winreg.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

extern char** environ;

namespace portmon_test {

namespace {

// Creates the key if it is not there yet. If that fails it returns silently, and the test simply
// finds no value.
void SetValue(const char* keyPath, const std::string& name, const std::string& value) {
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                       nullptr) != ERROR_SUCCESS)
        return;
    // The size of a REG_SZ value includes the terminating null, hence the + 1.
    RegSetValueEx(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                  DWORD(value.size() + 1));
    RegCloseKey(key);
}

// Fills the driver slot of a printer record without doing any work: merging and delivery report
// success and leave their arguments alone, and the prompt acts as if cancelled.
class TestDriver : public PrinterDriver {
public:
    DevModeBlob DefaultDevMode(const PrinterRecord&) override { return {}; }
    bool Merge(const PrinterRecord&, DevModeBlob&, const DevModeBlob&) override { return true; }
    bool Prompt(QWidget*, const PrinterRecord&, DevModeBlob&) override { return false; }
    LONG Capabilities(const PrinterRecord&, WORD, void*, std::size_t, const DevModeBlob&) override {
        // -1 is how DeviceCapabilities reports a query that is not supported.
        return -1;
    }
    PageGeometry Geometry(const PrinterRecord&, const DevModeBlob&) override { return {}; }
    bool Deliver(const PrinterRecord&, const PrintedJob&) override { return true; }
};

class TestPrinters : public PrinterSource {
public:
    explicit TestPrinters(std::vector<std::pair<std::string, std::string>> p) : m_p(std::move(p)) {}
    std::vector<PrinterRecord> Enumerate() override {
        std::vector<PrinterRecord> out;
        for (auto& [name, port] : m_p) {
            PrinterRecord r;
            r.name = name;
            r.port = port;
            // Each enumeration makes new driver objects, so no driver state carries over from one
            // to the next.
            r.driver = std::make_shared<TestDriver>();
            out.push_back(r);
        }
        return out;
    }

private:
    std::vector<std::pair<std::string, std::string>> m_p;
};

} // namespace

void MapSerialDevice(const std::string& devicePath, const std::string& comName) {
    SetValue("HARDWARE\\DEVICEMAP\\SERIALCOMM", devicePath, comName);
}

// Opens the key without creating it and deletes one value, so other mapped devices stay.
void UnmapSerialDevice(const std::string& devicePath) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_ALL_ACCESS,
                     &key) == ERROR_SUCCESS) {
        RegDeleteValue(key, devicePath.c_str());
        RegCloseKey(key);
    }
}

void SetPortsValue(const std::string& name, const std::string& value) {
    SetValue("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Ports", name, value);
}

void UseTestPrinters(const std::vector<std::pair<std::string, std::string>>& printers) {
    Spooler::Instance().ClearSources();
    Spooler::Instance().AddSource(std::make_shared<TestPrinters>(printers));
}

// The folder is made on the first call, shared by later ones and removed at process exit. The path
// ends in a slash so that file names can be appended directly; it is empty if the folder could not
// be made.
const std::string& ProcessTempDir() {
    struct Dir {
        std::string path;
        Dir() {
            std::string pattern =
                (std::filesystem::temp_directory_path() / "zvportmon-XXXXXX").string();
            if (::mkdtemp(pattern.data()))
                path = pattern + "/";
        }
        ~Dir() {
            std::error_code ec;
            if (!path.empty())
                std::filesystem::remove_all(path, ec);
        }
    };
    static Dir dir;
    return dir.path;
}

// The rate travels as the four raw bytes of a DWORD in two 16-bit units: 9600 is 0x2580, then 0.
BOOL SetBaud(HANDLE port, DWORD baud) {
    WCHAR in[2];
    std::memcpy(in, &baud, sizeof baud);
    DWORD returned = 0;
    return zvportmon::GetPrinterDataFromPort(port, IOCTL_ZVCOM_SET_BAUD, nullptr, in, 4, nullptr, 0,
                                             &returned);
}

SocatPair::SocatPair() {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "zvpty-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return;
    m_dir = pattern;
    m_near = m_dir + "/near";
    m_far = m_dir + "/far";
    // Raw mode without echo keeps the terminal layer from altering bytes or sending them back.
    const std::string a = "pty,raw,echo=0,link=" + m_near;
    const std::string b = "pty,raw,echo=0,link=" + m_far;
    const char* argv[] = {"socat", "-b", "4096", a.c_str(), b.c_str(), nullptr};
    if (posix_spawnp(&m_pid, "socat", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        // With no child started, -1 keeps the destructor from signalling or waiting for one.
        m_pid = -1;
        return;
    }
    // socat makes the links some time after it starts, so both are polled for, up to 500 times 10
    // ms, about 5 seconds. stat follows a link, so its terminal must exist too. On timeout m_ok
    // stays false.
    for (int i = 0; i < 500 && !m_ok; ++i) {
        struct stat st {};
        m_ok = ::stat(m_near.c_str(), &st) == 0 && ::stat(m_far.c_str(), &st) == 0;
        if (!m_ok)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

SocatPair::~SocatPair() {
    // kill with 0 or -1 would reach a whole group of processes, so only a real child id may pass.
    // Waiting reaps the child and ensures it has ended before its folder is removed.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    if (!m_dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
}

// The caller owns the descriptor and must close it; a negative value means the open failed.
// O_NOCTTY keeps the terminal from becoming the controlling one of the test process.
int SocatPair::OpenFar() {
    const int fd = ::open(m_far.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        termios tio{};
        ::tcgetattr(fd, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    return fd;
}

// The quiet time starts again with each chunk, so the whole call can last longer than quietMs. The
// result is shorter than size if the line goes quiet or closes, and can be longer, since a read
// takes whatever is waiting.
std::string SocatPair::ReadFor(int fd, std::size_t size, int quietMs) {
    std::string out;
    char buf[65536];
    while (out.size() < size) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, quietMs) <= 0)
            break;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, std::size_t(n));
    }
    return out;
}

std::string Pattern(std::size_t size, unsigned seed) {
    std::string s(size, '\0');
    // Each block of 256 bytes is shifted by one against the last, so a lost or repeated block
    // shows. With seed 0, byte 0 is 0 and byte 256 is 1792 + 1, cut to 1.
    for (std::size_t i = 0; i < size; ++i)
        s[i] = char((i * 7 + i / 256 + seed) & 0xFF);
    return s;
}

} // namespace portmon_test
