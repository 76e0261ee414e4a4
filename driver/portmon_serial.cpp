/*
 * Reaches serial lines through a replaceable set of system calls and works out which device stands
 * behind a COM name. The device map is built afresh on each call, from the kernel's UARTs first
 * and the registry second, and a lookup by COM name searches that result. Writing loops between a
 * non-blocking write and a poll until all bytes are taken, the deadline passes or the line fails.
 * The installed SerialIo pointer is the only state that changes, and it is atomic.
 */
#include "driver/portmon_serial.h"

#include "driver/portmon.h"
#include "driver/portmon_rules.h"
#include "platform/registry/winreg.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <map>

namespace zvportmon {

int SerialIo::Open(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting for a carrier and lets a full output queue answer
    // EAGAIN, which WriteWithTimeout relies on. O_NOCTTY keeps the line from becoming the
    // controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
        ::close(fd);
        // Set after the close, which could overwrite errno.
        errno = ENODEV;
        return -1;
    }
    return fd;
}

void SerialIo::Close(int fd) {
    ::close(fd);
}

bool SerialIo::GetAttr(int fd, termios& tio) {
    return ::tcgetattr(fd, &tio) == 0;
}

bool SerialIo::SetAttr(int fd, const termios& tio) {
    // TCSANOW applies the settings at once, without waiting for queued output to drain.
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

bool SerialIo::ModemStatus(int fd, int& bits) {
    return ::ioctl(fd, TIOCMGET, &bits) == 0;
}

ssize_t SerialIo::Write(int fd, const void* data, std::size_t size) {
    return ::write(fd, data, size);
}

ssize_t SerialIo::Read(int fd, void* data, std::size_t size) {
    return ::read(fd, data, size);
}

int SerialIo::Poll(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    int r;
    do
        r = ::poll(&p, 1, timeoutMs);
    while (r < 0 && errno == EINTR);
    // The result can hold POLLERR, POLLHUP or POLLNVAL even though the caller did not ask for
    // them.
    return r > 0 ? p.revents : r;
}

int SerialIo::OutputQueued(int fd) {
    int n = 0;
    return ::ioctl(fd, TIOCOUTQ, &n) == 0 ? n : -1;
}

void SerialIo::DiscardOutput(int fd) {
    ::tcflush(fd, TCOFLUSH);
}

namespace {
// Process-wide: the system's serial I/O, or a test's in its place, read from any thread.
SerialIo g_systemIo;
std::atomic<SerialIo*> g_io{nullptr};

bool IsCharDevice(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

std::string Upper(std::string s) {
    for (auto& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
    return s;
}
} // namespace

SerialIo& CurrentSerialIo() {
    SerialIo* io = g_io.load();
    return io ? *io : g_systemIo;
}

void SetSerialIo(SerialIo* io) {
    // Only the pointer is kept; the caller owns the object and must keep it alive while it is
    // installed.
    g_io.store(io);
}

std::vector<SerialDevice> ReadSerialDeviceMap(const std::string& sysClassTty) {
    // Keyed by COM name, so a later source replaces an earlier one and the list comes out sorted.
    std::map<std::string, std::string> byCom; // COM name -> device
    for (int n = 0; n <= 8; ++n) {
        const std::string tty = "ttyS" + std::to_string(n);
        std::ifstream type(sysClassTty + "/" + tty + "/type");
        int uart = 0;
        // A missing or unreadable type file fails the extraction and is skipped like a type of 0.
        if (!(type >> uart) || uart == 0)
            continue;
        const std::string dev = "/dev/" + tty;
        // Numbers are shifted by one: ttyS0 becomes COM1 and ttyS8 becomes COM9.
        if (IsCharDevice(dev))
            byCom["COM" + std::to_string(n + 1)] = dev;
    }
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSerialCommKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        for (DWORD i = 0;; ++i) {
            char name[512];
            BYTE data[64];
            // Set again in each round, because RegEnumValue replaces the sizes with the lengths it
            // found.
            DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
            const LONG rc = RegEnumValue(key, i, name, &nameSize, nullptr, &type, data, &dataSize);
            if (rc == ERROR_NO_MORE_ITEMS)
                break;
            if (rc != ERROR_SUCCESS)
                continue;
            const auto n = ComNumberOf(type, data, dataSize);
            // The value's name is the device path. Upper-casing the last character makes "coma"
            // and "COMA" one entry.
            if (n && IsCharDevice(name))
                byCom[std::string("COM") + char(std::toupper((unsigned char)*n))] = name;
        }
        RegCloseKey(key);
    }
    std::vector<SerialDevice> out;
    for (auto& [com, dev] : byCom)
        out.push_back({dev, com});
    return out;
}

std::optional<std::string> FindSerialDevice(const std::string& comName) {
    const std::string want = Upper(comName);
    for (auto& d : ReadSerialDeviceMap())
        if (Upper(d.comName) == want)
            return d.path;
    return std::nullopt;
}

DWORD WriteWithTimeout(SerialIo& io, int fd, const BYTE* data, DWORD size, DWORD timeoutMs,
                       DWORD* written) {
    using Clock = std::chrono::steady_clock;
    // One deadline covers the whole buffer, not each piece; it is not looked at when timeoutMs is
    // 0.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    DWORD done = 0;
    DWORD result = ERROR_SUCCESS;
    while (done < size) {
        const ssize_t n = io.Write(fd, data + done, size - done);
        if (n > 0) {
            done += DWORD(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            result = ERROR_WRITE_FAULT;
            break;
        }
        // Reached when the line took nothing for now. -1 makes poll wait without limit.
        int wait = -1;
        if (timeoutMs) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                result = ERROR_TIMEOUT;
                break;
            }
            // A DWORD of milliseconds can exceed an int, so one wait lasts an hour at most. When
            // it ends without room, the loop tries to write again and then checks the deadline
            // anew.
            wait = int(std::min<long long>(left.count(), 1000 * 60 * 60));
        }
        const int ev = io.Poll(fd, POLLOUT, wait);
        if (ev < 0 || (ev & (POLLERR | POLLNVAL))) {
            result = ERROR_WRITE_FAULT;
            break;
        }
    }
    // Set on failure too, so the caller can tell how much of the buffer was taken.
    if (written)
        *written = done;
    return result;
}

} // namespace zvportmon
