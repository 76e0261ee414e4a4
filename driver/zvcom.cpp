// zvcom: the CUPS backend of serial label printers. It loads the port monitor
// zvportmon from its own folder and drives a job through it, as the print
// spooler does: OpenPort, StartDocPort, WritePort, EndDocPort, ClosePort.
//
//   zvcom                         lists the monitor's ports, one device a line:
//                                 serial zvcom:/dev/ttyS0 "Unknown" "ZVCOM1: COM1:for Zelvo"
//   zvcom job user title copies options [file]
//                                 sends the file (else standard input) to the
//                                 device of DEVICE_URI (zvcom:<device path>)
//
// Exit status: 0 the job was sent, 1 it failed, 4 the queue's device is no
// port of the monitor (CUPS stops the queue).
#include "driver/portmon.h"
#include "driver/portmon_rules.h"
#include "driver/portmon_serial.h"
#include "platform/ipc/shared_library.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kBackendOk = 0;
constexpr int kBackendFailed = 1;
constexpr int kBackendStop = 4;

using namespace zvportmon;

// Holds the loaded monitor and what was fetched from it. The library must stay loaded as long as
// record and lastError are used, since the code they lead to lives in it. M() may be called only
// after Load() has returned true, as record is null before that.
struct Monitor {
    std::unique_ptr<zv::ipc::SharedLibrary> library;
    MONITOREX* record = nullptr;
    PFN_ZvPortMonLastError lastError = nullptr;

    bool Load() {
        // Only the monitor beside this program (or in a folder only root can write) is taken.
        library = zv::ipc::SharedLibrary::Load("zvportmon.so");
        if (!library) {
            std::fprintf(stderr, "ERROR: cannot load the port monitor zvportmon.so\n");
            return false;
        }
        auto init =
            reinterpret_cast<PFN_InitializePrintMonitor>(library->Symbol("InitializePrintMonitor"));
        lastError = reinterpret_cast<PFN_ZvPortMonLastError>(library->Symbol("ZvPortMonLastError"));
        record = init ? init(nullptr) : nullptr;
        // The size must match this program's MONITOR, because M() calls through that table by
        // position; with another layout the calls would reach the wrong functions.
        if (!record || !lastError || record->dwMonitorSize != sizeof(MONITOR)) {
            std::fprintf(stderr, "ERROR: the port monitor %s cannot start\n",
                         library->Path().c_str());
            return false;
        }
        return true;
    }
    const MONITOR& M() const { return record->Monitor; }
};

// The monitor's ports with their descriptions (level 2).
std::vector<std::pair<std::u16string, std::u16string>> MonitorPorts(const Monitor& mon) {
    DWORD needed = 0, count = 0;
    // Expected to fail when there are ports: it only asks for the number of bytes, which arrives
    // in needed.
    mon.M().pfnEnumPorts(nullptr, 2, nullptr, 0, &needed, &count);
    // A vector of records gives the buffer the right alignment. The extra one makes up for the
    // division rounding down: if 100 bytes are needed and a record takes 32, 100 / 32 + 1 = 4
    // records give 128 bytes. It also keeps the buffer from being empty.
    std::vector<PORT_INFO_2W> records(needed / sizeof(PORT_INFO_2W) + 1);
    std::vector<std::pair<std::u16string, std::u16string>> out;
    // If the list has grown past the buffer since the first call, this fails and the answer is an
    // empty list.
    if (!mon.M().pfnEnumPorts(nullptr, 2, reinterpret_cast<LPBYTE>(records.data()),
                              DWORD(records.size() * sizeof(PORT_INFO_2W)), &needed, &count))
        return out;
    for (DWORD i = 0; i < count; ++i)
        out.emplace_back(FromWide(records[i].pPortName), FromWide(records[i].pDescription));
    return out;
}

std::string Quoted(const std::string& s) {
    std::string out = "\"";
    // Quotes, backslashes and line breaks are dropped, since they could end the quoted field or
    // the line that CUPS reads.
    for (char c : s)
        if (c != '"' && c != '\\' && c != '\n')
            out += c;
    return out + "\"";
}

int ListPorts(const Monitor& mon) {
    const auto devices = ReadSerialDeviceMap();
    for (const auto& [port, description] : MonitorPorts(mon)) {
        // The monitor may also list ports of other names, which have no serial device to offer
        // here.
        if (!IsAcceptablePortName(port))
            continue;
        const std::string com = ToCodePage(DeviceNameOf(port));
        // A port whose COM name is not in the device map prints nothing. For "ZVCOM1:" the name
        // looked up is "COM1".
        for (const auto& d : devices)
            if (EqualNoCase(ToU16(d.comName), ToU16(com)))
                std::printf("serial zvcom:%s \"Unknown\" %s\n", d.path.c_str(),
                            Quoted(ToCodePage(port) + " " + ToCodePage(description)).c_str());
    }
    return kBackendOk;
}

// The monitor's port that reaches the device of a zvcom: URI.
std::u16string PortOfUri(const Monitor& mon, const std::string& uri) {
    // rfind with position 0 tests only the start of the text, so this is a prefix test.
    if (uri.rfind("zvcom:", 0) != 0)
        return {};
    // 6 is the length of "zvcom:"; the rest is the device path, compared exactly.
    const std::string device = uri.substr(6);
    // Goes from path to COM name to port: /dev/ttyS0, COM1, "ZVCOM1:". If a path is listed under
    // several COM names, the next one is tried when the first has no port.
    for (const auto& d : ReadSerialDeviceMap()) {
        if (d.path != device)
            continue;
        for (const auto& [port, description] : MonitorPorts(mon))
            if (IsAcceptablePortName(port) && EqualNoCase(DeviceNameOf(port), ToU16(d.comName)))
                return port;
    }
    return {};
}

int SendJob(const Monitor& mon, int argc, char** argv) {
    const char* uriEnv = std::getenv("DEVICE_URI");
    // CUPS passes the URI in the environment; a program name with a colon in it is taken as the
    // URI otherwise. With neither, the text is empty, no port is found and the queue stops.
    const std::string uri = uriEnv ? uriEnv : (std::strchr(argv[0], ':') ? argv[0] : "");
    std::u16string port = PortOfUri(mon, uri);
    if (port.empty()) {
        std::fprintf(stderr, "ERROR: %s is no port of the serial port monitor\n", uri.c_str());
        return kBackendStop;
    }
    // Descriptor 0, standard input, unless a file is named as the sixth argument.
    int input = 0;
    if (argc == 7) {
        input = ::open(argv[6], O_RDONLY | O_CLOEXEC);
        if (input < 0) {
            std::fprintf(stderr, "ERROR: cannot open %s: %s\n", argv[6], std::strerror(errno));
            return kBackendFailed;
        }
    }
    const char* printerEnv = std::getenv("PRINTER");
    // The monitor takes non-const pointers, so the texts are kept in variables that outlive the
    // calls.
    std::u16string printer = ToU16(printerEnv ? printerEnv : "");
    std::u16string title = ToU16(argv[3]);
    // Text that does not start with a number gives job 0.
    const DWORD jobId = DWORD(std::strtoul(argv[1], nullptr, 10));
    const MONITOR& m = mon.M();
    HANDLE handle = nullptr;
    if (!m.pfnOpenPort(port.data(), &handle)) {
        std::fprintf(stderr, "ERROR: cannot open port %s (error %u)\n", ToCodePage(port).c_str(),
                     mon.lastError());
        return kBackendStop;
    }
    DOC_INFO_1W doc{title.data(), nullptr, nullptr};
    if (!m.pfnStartDocPort(handle, printer.data(), jobId, 1, reinterpret_cast<LPBYTE>(&doc))) {
        // The error number is read before the port is closed, so that the closing call cannot
        // replace it.
        std::fprintf(stderr, "ERROR: cannot start the job on %s (error %u)\n",
                     ToCodePage(port).c_str(), mon.lastError());
        m.pfnClosePort(handle);
        return kBackendFailed;
    }
    int status = kBackendOk;
    std::vector<BYTE> buffer(65536);
    long long total = 0;
    for (;;) {
        const ssize_t n = ::read(input, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            std::fprintf(stderr, "ERROR: cannot read the job: %s\n", std::strerror(errno));
            status = kBackendFailed;
            break;
        }
        if (n == 0)
            break;
        DWORD written = 0;
        // Passes on just the n bytes read, which may be fewer than the buffer holds, above all
        // from a pipe.
        if (!m.pfnWritePort(handle, buffer.data(), DWORD(n), &written)) {
            const DWORD err = mon.lastError();
            // written counts the part of the failed block that still went out. After two full
            // blocks and 1000 bytes of a third the message says 2 * 65536 + 1000 = 132072.
            std::fprintf(stderr, "ERROR: %s on %s after %lld bytes (error %u)\n",
                         err == ERROR_TIMEOUT ? "the printer stopped taking data"
                                              : "writing failed",
                         ToCodePage(port).c_str(), total + written, err);
            status = kBackendFailed;
            break;
        }
        total += written;
    }
    // Reached after a failed read or write as well, so the document that was started is ended
    // before its port is closed. The status set in the loop is kept.
    m.pfnEndDocPort(handle);
    m.pfnClosePort(handle);
    if (input > 0)
        ::close(input);
    // Messages go to standard error, where CUPS reads them by their prefix; standard output is for
    // the device list.
    if (status == kBackendOk)
        std::fprintf(stderr, "INFO: sent %lld bytes to %s\n", total, ToCodePage(port).c_str());
    return status;
}

} // namespace

int main(int argc, char** argv) {
    // One argument lists the ports, six send standard input, seven send a file.
    if (argc != 1 && argc != 6 && argc != 7) {
        std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", argv[0]);
        return kBackendFailed;
    }
    Monitor mon;
    // When listing, a monitor that does not load just means no devices, so the search CUPS runs
    // over its backends does not see a failure. For a job it stops the queue.
    if (!mon.Load())
        return argc == 1 ? kBackendOk : kBackendStop;
    return argc == 1 ? ListPorts(mon) : SendJob(mon, argc, argv);
}
