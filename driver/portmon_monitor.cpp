// The port list, its persistence in win.ini, and the data path of a job.
//
// Locking: one list lock guards the list and each port's open count. A port
// handed out by OpenPort stays allocated until ClosePort: DeletePort refuses a
// port that is open (ERROR_BUSY), so no job ever writes through a freed port.
// Each port has its own lock for its job state, so a slow write on one port
// never holds up the list or another port.
#include "driver/portmon_monitor.h"

#include "driver/portmon_rules.h"
#include "driver/portmon_serial.h"
#include "platform/core/codepage.h"
#include "platform/framework/afxres.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/resources.h"
#include "platform/print/spooler.h"
#include "platform/registry/iniprofile.h"
#include "platform/registry/winreg.h"

#include <dlfcn.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <list>
#include <memory>
#include <mutex>

namespace zvportmon {

namespace {

constexpr DWORD kPortTag = 0x565A;
constexpr DWORD kFlagSettingsApplied = 2;
constexpr DWORD kFlagDocStarted = 8;

struct PortNode {
    DWORD tag = kPortTag;
    std::u16string name;
    int openCount = 0; // under the list lock

    std::mutex io; // the job state below
    int fd = -1;
    DWORD flags = 0;
    std::u16string printerName;
    std::string deviceTarget;
    HANDLE printer = nullptr;
    DWORD jobId = 0;
    COMMTIMEOUTS timeouts{};
};

// Process-wide: the monitor's ports, shared by the threads the spooler calls it on.
std::mutex g_listLock;
std::list<std::unique_ptr<PortNode>> g_ports;
thread_local DWORD t_lastError = 0;

// The port list as the spooler sees it: the monitor's ports are ports of the server.
class MonitorPorts : public PortSource {
public:
    bool Enumerate(std::vector<std::string>& ports, DWORD*) override {
        std::lock_guard lock(g_listLock);
        for (auto& p : g_ports)
            ports.push_back(ToCodePage(p->name));
        return true;
    }
};

std::u16string FromCodePage(const CString& s) {
    return Cp932ToQString(std::string_view(s.c_str(), s.GetLength())).toStdU16String();
}

struct Texts {
    std::unique_ptr<CResourceLibrary> library;
};
// The resource library is looked up beside the monitor's own file.
CString ResourceLibraryPath() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&ResourceLibraryPath), &info) || !info.dli_fname)
        return CString();
    const std::string self = info.dli_fname;
    const auto slash = self.rfind('/');
    if (slash == std::string::npos)
        return CString();
    return CString((self.substr(0, slash + 1) + "zvportres.rcc").c_str());
}

Texts& GetTexts() {
    // A missing resource library is no error: the monitor's own texts serve.
    static Texts t{[] {
        const CString path = ResourceLibraryPath();
        return path.IsEmpty() ? nullptr : CResourceLibrary::Load(path);
    }()};
    return t;
}

const struct {
    UINT id;
    const char16_t* text;
} kOwnTexts[] = {
    {300, u"Vantrel Zelvo Serial Port"},
    {301, u"'%s' is an invalid port name."},
    {302, u"Port %s already exists."},
    {303, u"There is nothing to configure for this port."},
    {304, u"Could not open the file: %s"},
    {305, u"Unknown error."},
    {306, u"The output file already exists.  Click OK to overwrite."},
    {307, u"Vantrel Monitor"},
    {308, u"ZVCOM%c:(COM%c:for Zelvo)"},
    {309, u"other port"},
    {310, u"COM%c:for Zelvo"},
};

std::u16string FormatS(std::u16string_view format, std::u16string_view arg) {
    std::u16string out(format);
    const auto at = out.find(u"%s");
    if (at != std::u16string::npos)
        out.replace(at, 2, arg);
    return out;
}

// A message of the monitor, caption text 300; nothing when a text is missing.
void PortMessageBox(UINT textId, UINT icon, std::u16string_view arg) {
    std::u16string text = LoadText(textId), caption = LoadText(300);
    if (text.empty() || caption.empty())
        return;
    text = FormatS(text.substr(0, 256), arg);
    caption = caption.substr(0, 40);
    const CString t = QStringToCp932(QString::fromStdU16String(text));
    const CString c = QStringToCp932(QString::fromStdU16String(caption));
    AfxShowMessageBox(nullptr, t, c, MB_OK | icon, 0);
}

PortTexts CurrentPortTexts() {
    return {LoadText(307), LoadText(309), LoadText(310)};
}

// Finds the port a handle names among the open ports (list lock held).
PortNode* OpenNode(HANDLE port) {
    for (auto& p : g_ports)
        if (p.get() == port && p->openCount > 0)
            return p.get();
    return nullptr;
}

PortNode* CheckedPort(HANDLE port) {
    std::lock_guard lock(g_listLock);
    PortNode* node = OpenNode(port);
    if (!node)
        SetLastError(ERROR_INVALID_HANDLE);
    return node;
}

// An open port with its job state locked; null (ERROR_INVALID_HANDLE) for a
// handle that names no open port.
PortNode* LockPort(HANDLE port, std::unique_lock<std::mutex>& lock) {
    PortNode* p = CheckedPort(port);
    if (p)
        lock = std::unique_lock(p->io);
    return p;
}

bool AppendPort(const std::u16string& name) {
    std::lock_guard lock(g_listLock);
    for (auto& p : g_ports)
        if (EqualNoCase(p->name, name))
            return false;
    auto node = std::make_unique<PortNode>();
    node->name = name;
    g_ports.push_back(std::move(node));
    return true;
}

void RemoveUnusedPort(const std::u16string& name) {
    std::lock_guard lock(g_listLock);
    for (auto it = g_ports.begin(); it != g_ports.end(); ++it)
        if ((*it)->name == name && (*it)->openCount == 0) {
            g_ports.erase(it);
            return;
        }
}

// Adds a port and its win.ini key; the entry goes again when the key cannot be written.
BOOL AddAndStore(const std::u16string& name, const char* value) {
    if (!AppendPort(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!WriteProfileString(kPortsSection, ToCodePage(name).c_str(), value)) {
        RemoveUnusedPort(name);
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    return TRUE;
}

bool DeviceOfPortExists(std::u16string_view name) {
    return FindSerialDevice(ToCodePage(DeviceNameOf(name))).has_value();
}

void CloseDevice(PortNode& p) {
    if (p.fd >= 0) {
        SerialIo& io = CurrentSerialIo();
        // Let what was written leave the line, for as long as a write may take;
        // what is still queued then is dropped, so that closing never hangs.
        const DWORD limit = p.timeouts.WriteTotalTimeoutConstant;
        for (DWORD waited = 0; io.OutputQueued(p.fd) > 0 && (limit == 0 || waited < limit);
             waited += 10)
            io.Poll(-1, 0, 10);
        if (io.OutputQueued(p.fd) > 0)
            io.DiscardOutput(p.fd);
        io.Close(p.fd);
        p.fd = -1;
    }
    p.flags &= ~DWORD(1 | kFlagSettingsApplied);
}

// Opens the port's serial device and applies the default settings with the
// device's baud rate and the write time-out. The device must exist: nothing is
// ever created in its place.
bool OpenDevice(PortNode& p) {
    const std::string com = ToCodePage(DeviceNameOf(p.name));
    const auto device = IsZvcomName(p.name) ? FindSerialDevice(com) : std::nullopt;
    if (!device) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    SerialIo& io = CurrentSerialIo();
    const int fd = io.Open(*device);
    if (fd < 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    p.fd = fd;
    p.deviceTarget = *device;
    termios tio{};
    if (io.GetAttr(fd, tio)) {
        SerialSettings settings;
        ParseSerialSettings(kDefaultSettings, settings);
        std::optional<std::string> portsValue;
        HKEY key = nullptr;
        if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kPortsSettingsKey, 0, KEY_READ, &key) ==
            ERROR_SUCCESS) {
            char data[256] = {};
            DWORD size = sizeof data - 1, type = 0;
            if (RegQueryValueEx(key, (com + ":").c_str(), nullptr, &type,
                                reinterpret_cast<BYTE*>(data), &size) == ERROR_SUCCESS &&
                (type == REG_SZ || type == REG_EXPAND_SZ))
                portsValue = std::string(data, strnlen(data, size));
            RegCloseKey(key);
        }
        settings.baud = BaudFromPortsValue(portsValue);
        p.timeouts = COMMTIMEOUTS{};
        p.timeouts.WriteTotalTimeoutConstant = WriteTimeoutMs(
            GetProfileInt("windows", "TransmissionRetryTimeout", kDefaultTransmissionRetrySeconds));
        if (ApplySettings(settings, tio) && io.SetAttr(fd, tio))
            p.flags |= kFlagSettingsApplied;
    }
    return true;
}

} // namespace

DWORD LastError() {
    return t_lastError;
}

void SetLastError(DWORD error) {
    t_lastError = error;
}

std::u16string LoadText(UINT id) {
    if (auto& lib = GetTexts().library) {
        CString s;
        if (lib->LoadString(id, s))
            return FromCodePage(s);
    }
    for (const auto& t : kOwnTexts)
        if (t.id == id)
            return t.text;
    return {};
}

std::vector<std::u16string> PortNames() {
    std::lock_guard lock(g_listLock);
    std::vector<std::u16string> out;
    for (auto& p : g_ports)
        out.push_back(p->name);
    return out;
}

MONITOREX* InitializePrintMonitor(LPWSTR) {
    static MONITOREX record = {sizeof(MONITOR),
                               {&EnumPorts, &OpenPort, nullptr, &StartDocPort, &WritePort,
                                &ReadPort, &EndDocPort, &ClosePort, &AddPort, &AddPortEx,
                                &ConfigurePort, &DeletePort, &GetPrinterDataFromPort,
                                &SetPortTimeOuts}};
    static std::once_flag registered;
    std::call_once(registered, [] {
        Spooler::Instance().AddPortSource(std::make_shared<MonitorPorts>());
        GetTexts();
    });
    std::vector<char> buffer(2048);
    DWORD got = 0;
    for (;;) {
        got = GetProfileString(kPortsSection, nullptr, "", buffer.data(), DWORD(buffer.size()));
        if (got < buffer.size() - 2)
            break;
        buffer.resize(buffer.size() * 2);
    }
    // Ports already in the list stay as they are: starting again adds only new keys.
    for (const auto& name : SplitKeyList(buffer.data(), got))
        if (!IsNetworkPortName(name))
            AppendPort(ToU16(name));
    return &record;
}

BOOL EnumPorts(LPWSTR, DWORD level, LPBYTE ports, DWORD size, DWORD* needed, DWORD* returned) {
    const PortTexts texts = CurrentPortTexts();
    std::lock_guard lock(g_listLock);
    std::vector<std::u16string> names;
    for (auto& p : g_ports)
        names.push_back(p->name);
    const DWORD rc = PackPortInfo(level, names, texts, ports, size, needed, returned);
    if (rc != ERROR_SUCCESS) {
        SetLastError(rc);
        return FALSE;
    }
    return TRUE;
}

BOOL OpenPort(LPWSTR name, HANDLE* port) {
    const std::u16string wanted = FromWide(name);
    std::lock_guard lock(g_listLock);
    for (auto& p : g_ports) {
        if (EqualNoCase(p->name, wanted)) {
            ++p->openCount;
            if (port)
                *port = p.get();
            return TRUE;
        }
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

BOOL StartDocPort(HANDLE port, LPWSTR printerName, DWORD jobId, DWORD, LPBYTE) {
    std::unique_lock<std::mutex> lock;
    PortNode* p = LockPort(port, lock);
    if (!p)
        return FALSE;
    if (p->flags & kFlagDocStarted)
        return TRUE;
    p->printer = nullptr;
    p->printerName = FromWide(printerName);
    HANDLE printer = nullptr;
    if (!OpenPrinter(ToCodePage(p->printerName).c_str(), &printer, nullptr)) {
        p->printerName.clear();
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return FALSE;
    }
    p->printer = printer;
    p->jobId = jobId;
    if (!OpenDevice(*p)) {
        ClosePrinter(p->printer);
        p->printer = nullptr;
        p->printerName.clear();
        return FALSE;
    }
    p->flags |= kFlagDocStarted;
    return TRUE;
}

namespace {
// The port of a transfer with its job state locked: the handle must name an
// open port with a device (and the given flags), the buffer must be there.
PortNode* TransferPort(HANDLE port, LPBYTE buffer, DWORD size, DWORD* count, DWORD flags,
                       std::unique_lock<std::mutex>& lock) {
    if (count)
        *count = 0;
    PortNode* p = LockPort(port, lock);
    if (!p)
        return nullptr;
    if (p->fd < 0 || (p->flags & flags) != flags) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (size && !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return p;
}
} // namespace

BOOL WritePort(HANDLE port, LPBYTE buffer, DWORD size, DWORD* written) {
    std::unique_lock<std::mutex> lock;
    PortNode* p = TransferPort(port, buffer, size, written, 0, lock);
    if (!p)
        return FALSE;
    const DWORD timeout =
        p->timeouts.WriteTotalTimeoutConstant + p->timeouts.WriteTotalTimeoutMultiplier * size;
    DWORD done = 0;
    const DWORD rc = WriteWithTimeout(CurrentSerialIo(), p->fd, buffer, size, timeout, &done);
    if (written)
        *written = done;
    if (rc != ERROR_SUCCESS) {
        SetLastError(rc);
        return FALSE;
    }
    return TRUE;
}

BOOL ReadPort(HANDLE port, LPBYTE buffer, DWORD size, DWORD* read) {
    // Reading needs the line settings in place.
    std::unique_lock<std::mutex> lock;
    PortNode* p = TransferPort(port, buffer, size, read, kFlagSettingsApplied, lock);
    if (!p)
        return FALSE;
    SerialIo& sio = CurrentSerialIo();
    const DWORD wait =
        p->timeouts.ReadTotalTimeoutConstant + p->timeouts.ReadTotalTimeoutMultiplier * size;
    if (size == 0 || sio.Poll(p->fd, POLLIN, int(std::min<DWORD>(wait, 0x7FFFFFFF))) <= 0)
        return TRUE;
    const ssize_t n = sio.Read(p->fd, buffer, size);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        SetLastError(ERROR_READ_FAULT);
        return FALSE;
    }
    if (read)
        *read = n > 0 ? DWORD(n) : 0;
    return TRUE;
}

BOOL EndDocPort(HANDLE port) {
    std::unique_lock<std::mutex> lock;
    PortNode* p = LockPort(port, lock);
    if (!p)
        return FALSE;
    if (!(p->flags & kFlagDocStarted))
        return TRUE;
    CloseDevice(*p);
    if (p->printer) {
        SetJob(p->printer, p->jobId, JOB_CONTROL_SENT_TO_PRINTER);
        ClosePrinter(p->printer);
        p->printer = nullptr;
    }
    p->printerName.clear();
    p->flags &= ~kFlagDocStarted;
    return TRUE;
}

BOOL ClosePort(HANDLE port) {
    // The port stays allocated while it is open, so its job state can be
    // closed without holding up the list.
    std::unique_lock<std::mutex> io;
    PortNode* p = LockPort(port, io);
    if (!p)
        return FALSE;
    p->deviceTarget.clear();
    CloseDevice(*p);
    io.unlock();
    std::lock_guard lock(g_listLock);
    if (p->openCount > 0)
        --p->openCount;
    return TRUE;
}

PortPresence PortExists(std::u16string_view name, DWORD* error) {
    std::vector<PORT_INFO_1> ports;
    DWORD err = ERROR_SUCCESS;
    if (!::EnumPorts(nullptr, ports, &err)) {
        if (error)
            *error = err ? err : ERROR_NOT_ENOUGH_MEMORY;
        return PortPresence::Error;
    }
    for (const auto& p : ports)
        if (EqualNoCase(ToU16(p.pName), name))
            return PortPresence::Present;
    return PortPresence::Absent;
}

BOOL AddPortEx(LPWSTR, DWORD level, LPBYTE portInfo, LPWSTR) {
    if (level != 1 && level != DWORD(-1)) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    const PORT_INFO_1W* info = reinterpret_cast<const PORT_INFO_1W*>(portInfo);
    const std::u16string name = info ? FromWide(info->pName) : std::u16string();
    // Only ports that reach a serial device of this machine can be added.
    if (!IsAcceptablePortName(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!DeviceOfPortExists(name)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    DWORD err = 0;
    switch (PortExists(name, &err)) {
    case PortPresence::Error:
        SetLastError(err);
        return FALSE;
    case PortPresence::Present:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    case PortPresence::Absent:
        break;
    }
    return AddAndStore(name, "");
}

std::vector<std::u16string> AddPortEntries() {
    const std::u16string format = LoadText(308);
    std::vector<std::u16string> out;
    for (const auto& d : ReadSerialDeviceMap()) {
        const std::string& com = d.comName;
        if (com.size() == 4)
            out.push_back(AddPortEntry(format, char16_t(com[3])));
    }
    return out;
}

namespace {
// Process-wide: the add-port dialog (a test puts its own), asked from any thread.
PortChooser g_chooser;
std::mutex g_chooserLock;
} // namespace

void SetPortChooser(PortChooser chooser) {
    std::lock_guard lock(g_chooserLock);
    g_chooser = std::move(chooser);
}

BOOL AddPort(LPWSTR, HWND_PM owner, LPWSTR) {
    PortChooser chooser;
    {
        std::lock_guard lock(g_chooserLock);
        chooser = g_chooser;
    }
    if (!chooser)
        chooser = ShowAddPortDialog;
    // A name is accepted only when it is a ZVCOM name that reaches a device.
    const auto accept = [](const std::u16string& name) {
        if (IsAcceptablePortName(name) && DeviceOfPortExists(name))
            return true;
        PortMessageBox(301, MB_ICONERROR, name);
        return false;
    };
    const auto chosen = chooser(owner, AddPortEntries(), [&](const std::u16string& entry) {
        return accept(PortNameOfEntry(entry));
    });
    if (!chosen) {
        SetLastError(ERROR_CANCELLED);
        return FALSE;
    }
    const std::u16string name = CanonicalPortName(PortNameOfEntry(*chosen));
    DWORD err = 0;
    switch (PortExists(name, &err)) {
    case PortPresence::Error:
        SetLastError(err);
        return FALSE;
    case PortPresence::Present:
        PortMessageBox(302, MB_ICONERROR, name);
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    case PortPresence::Absent:
        break;
    }
    return AddAndStore(name, kDefaultSettings);
}

BOOL ConfigurePort(LPWSTR, HWND_PM, LPWSTR) {
    PortMessageBox(303, MB_ICONINFORMATION, u"");
    return TRUE;
}

BOOL DeletePort(LPWSTR, HWND_PM, LPWSTR portName) {
    const std::u16string wanted = FromWide(portName);
    std::u16string removed;
    {
        std::lock_guard lock(g_listLock);
        auto it = std::find_if(g_ports.begin(), g_ports.end(),
                               [&](auto& p) { return EqualNoCase(p->name, wanted); });
        if (it == g_ports.end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // A port the spooler holds open is in use by a job: it stays.
        if ((*it)->openCount > 0) {
            SetLastError(ERROR_BUSY);
            return FALSE;
        }
        removed = (*it)->name;
        g_ports.erase(it);
    }
    WriteProfileString(kPortsSection, ToCodePage(removed).c_str(), nullptr);
    return TRUE;
}

BOOL GetPrinterDataFromPort(HANDLE port, DWORD controlId, LPWSTR, LPWSTR inBuffer, DWORD inSize,
                            LPWSTR, DWORD, DWORD* returned) {
    std::unique_lock<std::mutex> guard;
    PortNode* p = nullptr;
    {
        std::lock_guard lock(g_listLock);
        p = OpenNode(port);
    }
    if (p)
        guard = std::unique_lock(p->io);
    if (controlId == 0 || !p || p->fd < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (returned)
        *returned = 0;
    SerialIo& io = CurrentSerialIo();
    termios tio{};
    switch (DecodeControl(controlId, IsZvcomName(p->name), inSize)) {
    case ControlRequest::Refused:
        // Only the three private codes exist; nothing else reaches the device.
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    case ControlRequest::ReapplyState:
        if (!io.GetAttr(p->fd, tio) || !io.SetAttr(p->fd, tio))
            return FALSE;
        if (returned)
            *returned = 1;
        return TRUE;
    case ControlRequest::GetCarrier: {
        int bits = 0;
        if (!io.ModemStatus(p->fd, bits))
            return FALSE;
        if (returned)
            *returned = (bits & TIOCM_CAR) ? 1 : 0;
        return TRUE;
    }
    case ControlRequest::SetBaud: {
        if (!inBuffer) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        DWORD baud = 0;
        std::memcpy(&baud, inBuffer, sizeof baud);
        const speed_t speed = SpeedOf(baud);
        if (speed == B0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (!io.GetAttr(p->fd, tio))
            return FALSE;
        cfsetispeed(&tio, speed);
        cfsetospeed(&tio, speed);
        return io.SetAttr(p->fd, tio) ? TRUE : FALSE;
    }
    }
    return FALSE;
}

BOOL SetPortTimeOuts(HANDLE port, COMMTIMEOUTS* timeouts, DWORD reserved) {
    std::unique_lock<std::mutex> lock;
    PortNode* p = LockPort(port, lock);
    if (!p)
        return FALSE;
    if (reserved != 0 || !timeouts || p->fd < 0) {
        SetLastError(reserved != 0 || !timeouts ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    p->timeouts = *timeouts;
    return TRUE;
}

} // namespace zvportmon
