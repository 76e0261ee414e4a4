/*
 * Gathers printers and ports from replaceable sources, passes finished or streamed jobs to the
 * printer's driver, and offers the Windows-style printing functions on top. The printer list is
 * put together anew from the sources at each call, and lookups by name go through it. A job takes
 * its number from NewJobId; ControlJob records pauses and cancellations under that number, and
 * Submit and the page stream consult those records before they pass pages on. Printer handles hold
 * a copy of the printer's record until ClosePrinter. The spooler's lock guards its own lists and
 * is released before a source or driver is called.
 */
#include "platform/print/spooler.h"

#include "platform/print/cups_printers.h"
#include "platform/print/printer_store.h"
#include "platform/print/virtual_label_printer.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <mutex>
#include <set>

namespace {

// Label printers installed in the settings store.
class StoreSource : public PrinterSource {
public:
    std::vector<PrinterRecord> Enumerate() override {
        auto store = GetPrinterSettingsStore();
        std::vector<PrinterRecord> out;
        const auto def =
            store->ReadString(StoreRoot::User, kDefaultPrinterKey, kDefaultPrinterValue);
        for (const auto& name : store->EnumSubkeys(StoreRoot::Machine, kPrintersKey)) {
            const std::string key = std::string(kPrintersKey) + "\\" + name;
            // A missing value does not hide the printer: port and driver name become empty and the
            // attributes fall back to a local printer.
            PrinterRecord r;
            r.name = name;
            r.port = store->ReadString(StoreRoot::Machine, key, kPortValue).value_or("");
            r.driverName =
                store->ReadString(StoreRoot::Machine, key, kPrinterDriverValue).value_or("");
            r.attributes = store->ReadDword(StoreRoot::Machine, key, kAttributesValue)
                               .value_or(PRINTER_ATTRIBUTE_LOCAL);
            // A default bit stored with the printer is dropped, because the default is a per-user
            // choice: only the name in the user's key, compared exactly, sets the bit again.
            r.attributes &= ~PRINTER_ATTRIBUTE_DEFAULT;
            if (def && *def == name)
                r.attributes |= PRINTER_ATTRIBUTE_DEFAULT;
            const std::string lib =
                store->ReadString(StoreRoot::Machine, key, kInfoDllValue).value_or("");
            r.driver = VirtualLabelPrinter::ForLibrary(lib);
            out.push_back(std::move(r));
        }
        return out;
    }
};

// The queues are read once per refresh: each read is a round trip to the
// server (seconds when a remote server does not answer).
class CupsSource : public PrinterSource {
public:
    std::vector<PrinterRecord> Enumerate() override {
        // Held during the read as well, so a second thread waits for the running round trip and
        // then uses its result.
        std::lock_guard lock(m_mutex);
        if (!m_read) {
            m_printers = EnumerateCupsPrinters();
            m_read = true;
        }
        // A copy, since Printers() moves records out of the list it gets and clears default bits
        // in it.
        return m_printers;
    }
    void Refresh() override {
        std::lock_guard lock(m_mutex);
        // Only marks the list as stale; the round trip happens at the next Enumerate.
        m_read = false;
    }

private:
    std::mutex m_mutex;
    bool m_read = false;
    std::vector<PrinterRecord> m_printers;
};

struct Handle {
    PrinterRecord printer;
};

std::mutex g_handleMutex;
std::set<Handle*> g_handles;

// The pointer is looked up in the set and not dereferenced, so null or a value that is not
// registered gives nullptr.
Handle* Checked(HANDLE h) {
    std::lock_guard lock(g_handleMutex);
    auto* p = static_cast<Handle*>(h);
    return g_handles.count(p) ? p : nullptr;
}

} // namespace

// The mutex guards all fields. A job in `paused` may still be printing; it gets an entry in
// `waiting` only when it ends during the pause with pages left to deliver.
struct Spooler::Impl {
    std::mutex mutex;
    std::vector<std::shared_ptr<PrinterSource>> sources;
    std::vector<std::shared_ptr<PortSource>> portSources;
    DWORD nextJob = 1;
    std::map<DWORD, std::string> paused; // job id -> printer name
    // Numbers stay in here, so a cancelled job can be neither paused nor resumed later.
    std::set<DWORD> cancelled;
    struct Held {
        PrinterRecord printer;
        PrintedJob job;
    };
    std::map<DWORD, Held> waiting; // ended while paused
};

Spooler::Spooler() : m(std::make_unique<Impl>()) {
    UseDefaultSources();
}

Spooler& Spooler::Instance() {
    static Spooler s;
    return s;
}

void Spooler::AddSource(std::shared_ptr<PrinterSource> source) {
    std::lock_guard lock(m->mutex);
    m->sources.push_back(std::move(source));
}

void Spooler::ClearSources() {
    std::lock_guard lock(m->mutex);
    m->sources.clear();
}

std::shared_ptr<PrinterSource> MakeSettingsStorePrinterSource() {
    return std::make_shared<StoreSource>();
}
std::shared_ptr<PrinterSource> MakeCupsPrinterSource() {
    return std::make_shared<CupsSource>();
}

void Spooler::UseDefaultSources() {
    std::lock_guard lock(m->mutex);
    // The order decides who wins in Printers(): a label printer from the settings store hides a
    // CUPS queue of the same name.
    m->sources = {MakeSettingsStorePrinterSource(), MakeCupsPrinterSource()};
}

// If the first source offers A as default and the second offers A and B, with B as default, the
// result is the first source's A, still default, and B with its default bit cleared. A skipped
// duplicate does not count as the default.
std::vector<PrinterRecord> Spooler::Printers() {
    std::vector<std::shared_ptr<PrinterSource>> sources;
    {
        std::lock_guard lock(m->mutex);
        // Copied so that the lock is not held while sources enumerate, which can take seconds; the
        // shared pointers keep a source alive if it is removed meanwhile.
        sources = m->sources;
    }
    std::vector<PrinterRecord> out;
    bool haveDefault = false;
    for (auto& s : sources) {
        for (auto& r : s->Enumerate()) {
            // A name is unique; the first source that offers it wins.
            if (std::any_of(out.begin(), out.end(), [&](auto& o) { return o.name == r.name; }))
                continue;
            // Only one printer is the default: the first one marked so.
            if (r.attributes & PRINTER_ATTRIBUTE_DEFAULT) {
                if (haveDefault)
                    r.attributes &= ~PRINTER_ATTRIBUTE_DEFAULT;
                haveDefault = true;
            }
            out.push_back(std::move(r));
        }
    }
    return out;
}

void Spooler::Refresh() {
    std::vector<std::shared_ptr<PrinterSource>> sources;
    {
        std::lock_guard lock(m->mutex);
        sources = m->sources;
    }
    for (auto& s : sources)
        s->Refresh();
}

void Spooler::AddPortSource(std::shared_ptr<PortSource> source) {
    std::lock_guard lock(m->mutex);
    m->portSources.push_back(std::move(source));
}

void Spooler::RemovePortSource(const std::shared_ptr<PortSource>& source) {
    std::lock_guard lock(m->mutex);
    std::erase(m->portSources, source);
}

void Spooler::ClearPortSources() {
    std::lock_guard lock(m->mutex);
    m->portSources.clear();
}

// Ports of the printers come first, then those of the port sources. Names are compared without
// regard to case and the first spelling stays: "lpt1:" after "LPT1:" is dropped. When a source
// fails the answer is false and `out` holds what was found before it.
bool Spooler::Ports(std::vector<std::string>& out, DWORD* error) {
    out.clear();
    const auto known = [&](const std::string& name) {
        return std::any_of(out.begin(), out.end(), [&](const std::string& o) {
            return o.size() == name.size() &&
                   std::equal(o.begin(), o.end(), name.begin(), [](char a, char b) {
                       // The casts matter: tolower is undefined for negative values, which a plain
                       // char above 127 may have.
                       return std::tolower((unsigned char)a) == std::tolower((unsigned char)b);
                   });
        });
    };
    for (const auto& r : Printers())
        if (!r.port.empty() && !known(r.port))
            out.push_back(r.port);
    std::vector<std::shared_ptr<PortSource>> sources;
    {
        std::lock_guard lock(m->mutex);
        sources = m->portSources;
    }
    // Sources are asked without the spooler's lock: a monitor answers under its own.
    for (auto& s : sources) {
        std::vector<std::string> ports;
        if (!s->Enumerate(ports, error))
            return false;
        for (auto& p : ports)
            if (!known(p))
                out.push_back(std::move(p));
    }
    return true;
}

// The name must match exactly, including case. `out` may be null when only the existence matters,
// and stays untouched when nothing is found.
bool Spooler::Find(const std::string& name, PrinterRecord* out) {
    for (auto& r : Printers()) {
        if (r.name == name) {
            if (out)
                *out = r;
            return true;
        }
    }
    return false;
}

DWORD Spooler::NewJobId() {
    std::lock_guard lock(m->mutex);
    // Numbers rise by one from 1. ControlJob relies on this: 0 and anything from nextJob upwards
    // has not been handed out.
    return m->nextJob++;
}

namespace {
// One reason per thread, so LastSpoolerError() must be asked on the thread that submitted the job.
thread_local std::string t_lastError;
}

std::string LastSpoolerError() {
    return t_lastError;
}

void SetLastSpoolerError(std::string reason) {
    t_lastError = std::move(reason);
}

// True means that nothing went wrong, not that the job was printed: a cancelled job is dropped and
// a paused one is kept in `waiting` until ControlJob resumes it. The reason is cleared first so
// that one left by an earlier job is not taken for this one's.
bool Spooler::Submit(const PrinterRecord& printer, PrintedJob job) {
    SetLastSpoolerError({});
    {
        std::lock_guard lock(m->mutex);
        if (m->cancelled.count(job.id))
            return true;
        if (m->paused.count(job.id)) {
            // Taken beforehand because the right side of the assignment is evaluated first, so the
            // job has been moved from by the time the index is computed.
            const DWORD id = job.id;
            m->waiting[id] = Impl::Held{printer, std::move(job)};
            return true;
        }
    }
    if (!printer.driver || !printer.driver->Deliver(printer, job)) {
        // A reason set by the driver is kept; the general one covers a driver that gave none and a
        // printer without a driver.
        if (LastSpoolerError().empty())
            SetLastSpoolerError("The printer did not accept the job.");
        return false;
    }
    return true;
}

namespace {

// The spooler's side of a streamed job: pages go through to the driver's
// stream unless the job is paused (they wait) or cancelled (they are dropped).
class SpoolerPageStream : public PageStream {
public:
    using State = std::function<int()>; // 0 running, 1 paused, 2 cancelled
    using Hold = std::function<bool(std::vector<QImage>)>;
    SpoolerPageStream(std::unique_ptr<PageStream> inner, State state, Hold hold)
        : m_inner(std::move(inner)), m_state(std::move(state)), m_hold(std::move(hold)) {}
    ~SpoolerPageStream() override {
        // A stream dropped without Finish or Abort must not leave a half-sent job open in the
        // driver.
        if (!m_done)
            m_inner->Abort();
    }

    bool AddPage(const QImage& page) override {
        // Asked anew for each page, so a pause or cancellation takes effect at the next page.
        switch (m_state()) {
        case 2:
            m_waiting.clear();
            return true;
        case 1:
            // QImage shares its pixels between copies, so keeping the page does not duplicate
            // them.
            m_waiting.push_back(page);
            return true;
        default:
            // Pages kept during a pause go out first to preserve the order. If page 1 was sent, 2
            // and 3 came during a pause and the job was resumed before 4, this call sends 2, 3 and
            // 4.
            return Flush() && m_inner->AddPage(page);
        }
    }
    bool Finish() override {
        // Set before any of the exits below, so the destructor does not abort a stream that was
        // already ended.
        m_done = true;
        const int state = m_state();
        if (state == 2) {
            m_inner->Abort();
            return true;
        }
        // Paused with nothing waiting falls through to the normal end, since every page is already
        // with the driver.
        if (state == 1 && !m_waiting.empty()) {
            // What is out stays out; the rest waits for the job to be resumed.
            const bool finished = m_inner->Finish();
            // The hold comes first in the expression, so the remaining pages are kept even when
            // ending the first part failed.
            return m_hold(std::move(m_waiting)) && finished;
        }
        return Flush() && m_inner->Finish();
    }
    void Abort() override {
        m_done = true;
        m_waiting.clear();
        m_inner->Abort();
    }

private:
    bool Flush() {
        for (const QImage& page : m_waiting)
            if (!m_inner->AddPage(page))
                return false;
        m_waiting.clear();
        return true;
    }

    std::unique_ptr<PageStream> m_inner;
    State m_state;
    Hold m_hold;
    std::vector<QImage> m_waiting;
    bool m_done = false;
};

} // namespace

// Null when the printer has no driver or its driver opens no stream. The returned stream uses this
// spooler's state through a plain pointer, so it must not outlive the spooler.
std::unique_ptr<PageStream> Spooler::OpenStream(const PrinterRecord& printer,
                                                const PrintedJob& header) {
    if (!printer.driver)
        return nullptr;
    std::unique_ptr<PageStream> inner = printer.driver->OpenStream(printer, header);
    if (!inner)
        return nullptr;
    const DWORD id = header.id;
    Impl* impl = m.get();
    auto state = [impl, id] {
        std::lock_guard lock(impl->mutex);
        return impl->cancelled.count(id) ? 2 : impl->paused.count(id) ? 1 : 0;
    };
    // The pages left over from a pause become a job of their own, with the header's number and
    // settings. Resuming it hands it to Deliver as a whole, not to the stream.
    PrintedJob rest = header;
    auto hold = [impl, printer, rest](std::vector<QImage> pages) mutable {
        std::lock_guard lock(impl->mutex);
        rest.pages = std::move(pages);
        // `rest` is moved away here, so this works for a single call; Finish makes it once, at the
        // end of the stream.
        impl->waiting[rest.id] = Impl::Held{printer, std::move(rest)};
        return true;
    };
    return std::make_unique<SpoolerPageStream>(std::move(inner), std::move(state), std::move(hold));
}

// False tells SetJob that the command did not apply here, and it then asks the printer's driver.
// The printer name is only recorded with a pause, for HeldJobs.
bool Spooler::ControlJob(const std::string& printer, DWORD jobId, DWORD command) {
    std::unique_lock lock(m->mutex);
    if (jobId == 0 || jobId >= m->nextJob || m->cancelled.count(jobId))
        return false;
    switch (command) {
    case JOB_CONTROL_PAUSE:
        m->paused[jobId] = printer;
        return true;
    case JOB_CONTROL_RESUME: {
        if (!m->paused.erase(jobId))
            return false;
        auto it = m->waiting.find(jobId);
        // The job has not ended with pages left over: a stream still running sees the changed
        // state at its next page and sends what it kept.
        if (it == m->waiting.end())
            return true;
        Impl::Held h = std::move(it->second);
        m->waiting.erase(it);
        // The job is out of the map by now, so the lock can go before the driver runs. Delivery
        // may take long, and a driver calling back into the spooler would deadlock on a mutex that
        // is not recursive.
        lock.unlock();
        if (h.printer.driver)
            h.printer.driver->Deliver(h.printer, h.job);
        return true;
    }
    case JOB_CONTROL_CANCEL:
        m->cancelled.insert(jobId);
        m->paused.erase(jobId);
        m->waiting.erase(jobId);
        return true;
    default:
        return false;
    }
}

// Lists paused jobs in rising order of their numbers, including those that are still printing and
// have nothing in `waiting` yet.
std::vector<DWORD> Spooler::HeldJobs(const std::string& printer) {
    std::lock_guard lock(m->mutex);
    std::vector<DWORD> out;
    for (auto& [id, name] : m->paused)
        if (name == printer)
            out.push_back(id);
    return out;
}

BOOL EnumPrinters(DWORD flags, LPCSTR, std::vector<PRINTER_INFO_2>& out) {
    out.clear();
    // Makes the sources read their printers again, so each enumeration can cost a round trip to
    // the CUPS server.
    Spooler::Instance().Refresh();
    for (auto& r : Spooler::Instance().Printers()) {
        // The only flag that filters; without it all printers are listed.
        if ((flags & PRINTER_ENUM_DEFAULT) && !(r.attributes & PRINTER_ATTRIBUTE_DEFAULT))
            continue;
        PRINTER_INFO_2 i;
        i.pServerName = r.server;
        i.pPrinterName = r.name;
        i.pPortName = r.port;
        i.pDriverName = r.driverName;
        i.pComment = r.comment;
        i.Attributes = r.attributes;
        i.Status = r.status;
        if (r.driver)
            i.pDevMode = r.driver->DefaultDevMode(r);
        out.push_back(std::move(i));
    }
    return TRUE;
}

// Built from the level 2 list, as is the level 5 variant below, so filtering and refreshing stay
// the same for all levels.
BOOL EnumPrinters(DWORD flags, LPCSTR name, std::vector<PRINTER_INFO_4>& out) {
    std::vector<PRINTER_INFO_2> all;
    EnumPrinters(flags, name, all);
    out.clear();
    for (auto& i : all)
        out.push_back({i.pPrinterName, i.pServerName, i.Attributes});
    return TRUE;
}

BOOL EnumPrinters(DWORD flags, LPCSTR name, std::vector<PRINTER_INFO_5>& out) {
    std::vector<PRINTER_INFO_2> all;
    EnumPrinters(flags, name, all);
    out.clear();
    for (auto& i : all)
        out.push_back({i.pPrinterName, i.pPortName, i.Attributes, 15000, 45000});
    return TRUE;
}

// On failure `out` is empty, even when some ports were found before a source failed.
BOOL EnumPorts(LPCSTR, std::vector<PORT_INFO_1>& out, DWORD* error) {
    out.clear();
    std::vector<std::string> names;
    if (!Spooler::Instance().Ports(names, error))
        return FALSE;
    for (auto& n : names)
        out.push_back({std::move(n)});
    return TRUE;
}

BOOL OpenPrinter(LPCSTR name, HANDLE* printer, void*) {
    if (!printer)
        return FALSE;
    *printer = nullptr;
    if (!name || !*name)
        return FALSE;
    PrinterRecord r;
    // A printer without a driver cannot be opened. GetPrinter and DocumentProperties rely on this
    // and use the handle's driver without a check.
    if (!Spooler::Instance().Find(name, &r) || !r.driver)
        return FALSE;
    auto* h = new Handle{std::move(r)};
    std::lock_guard lock(g_handleMutex);
    g_handles.insert(h);
    *printer = h;
    return TRUE;
}

BOOL GetPrinter(HANDLE printer, PRINTER_INFO_2& out) {
    Handle* h = Checked(printer);
    if (!h)
        return FALSE;
    // Status and port may have changed since the printer was opened.
    Spooler::Instance().Refresh();
    PrinterRecord now;
    // When the printer is no longer listed, the values from the last successful look are reported.
    // Name, driver and attributes stay as they were on opening.
    if (Spooler::Instance().Find(h->printer.name, &now)) {
        h->printer.port = now.port;
        h->printer.status = now.status;
        h->printer.comment = now.comment;
    }
    const PrinterRecord& r = h->printer;
    out = PRINTER_INFO_2{};
    out.pServerName = r.server;
    out.pPrinterName = r.name;
    out.pPortName = r.port;
    out.pDriverName = r.driverName;
    out.pComment = r.comment;
    out.Attributes = r.attributes;
    out.Status = r.status;
    out.pDevMode = r.driver->DefaultDevMode(r);
    return TRUE;
}

BOOL GetPrinter(HANDLE printer, PRINTER_INFO_5& out) {
    PRINTER_INFO_2 i;
    if (!GetPrinter(printer, i))
        return FALSE;
    out = {i.pPrinterName, i.pPortName, i.Attributes, 15000, 45000};
    return TRUE;
}

BOOL ClosePrinter(HANDLE printer) {
    std::lock_guard lock(g_handleMutex);
    auto* p = static_cast<Handle*>(printer);
    // Taken out of the set before it is deleted, under the same lock, so closing a handle twice
    // answers FALSE instead of deleting it again.
    if (!g_handles.erase(p))
        return FALSE;
    delete p;
    return TRUE;
}

BOOL SetJob(HANDLE printer, DWORD jobId, DWORD command) {
    Handle* h = Checked(printer);
    if (!h || jobId == 0)
        return FALSE;
    // Jobs of this process's spooler first; else the printer's own system's jobs (a
    // CUPS queue holds, releases or cancels its job of that number).
    if (Spooler::Instance().ControlJob(h->printer.name, jobId, command))
        return TRUE;
    return h->printer.driver && h->printer.driver->ControlJob(h->printer, jobId, command) ? TRUE
                                                                                          : FALSE;
}

// Works on a local copy that starts from the printer's defaults; then come the caller's settings,
// the dialog and the output, each only if its mode bit is set. `out` is written last, so a refusal
// or a cancelled dialog leaves it unchanged, and `in` and `out` may be the same object.
LONG DocumentProperties(QWidget* parent, HANDLE printer, LPCSTR, DevModeBlob* out,
                        const DevModeBlob* in, DWORD mode) {
    Handle* h = Checked(printer);
    if (!h)
        return -1;
    PrinterDriver& driver = *h->printer.driver;
    DevModeBlob settings = driver.DefaultDevMode(h->printer);
    // Mode 0 asks for the size in bytes of the settings.
    if (mode == 0)
        return LONG(settings.ByteSize());
    if ((mode & DM_IN_BUFFER) && in && !driver.Merge(h->printer, settings, *in))
        return -1;
    if ((mode & DM_IN_PROMPT) && !driver.Prompt(parent, h->printer, settings))
        return IDCANCEL;
    if ((mode & DM_OUT_BUFFER) && out)
        *out = settings;
    return IDOK;
}

LONG DeviceCapabilities(LPCSTR device, LPCSTR, WORD cap, void* out, std::size_t outSize,
                        const DevModeBlob* devmode) {
    PrinterRecord r;
    if (!device || !Spooler::Instance().Find(device, &r) || !r.driver)
        return -1;
    // The caller's settings are merged over the printer's defaults, so capabilities are answered
    // for a full set. Null or empty settings mean the defaults alone.
    DevModeBlob settings = r.driver->DefaultDevMode(r);
    if (devmode && !devmode->IsEmpty() && !r.driver->Merge(r, settings, *devmode))
        return -1;
    return r.driver->Capabilities(r, cap, out, outSize, settings);
}

bool RegisterVirtualLabelPrinter(const std::string& printerName, const std::string& driverName,
                                 const std::string& port, const std::string& infoDll,
                                 const std::string& registryKey, bool makeDefault) {
    // Names become key names: a separator would put the key somewhere else.
    if (printerName.empty() || driverName.empty() || registryKey.empty() ||
        printerName.find('\\') != std::string::npos || driverName.find('\\') != std::string::npos ||
        registryKey.find('\\') != std::string::npos)
        return false;
    // rfind with position 0 tests for a prefix, with case: "FOLDER:/tmp/out" passes,
    // "folder:/tmp/out" and "/tmp/out" do not.
    if (port.rfind("FOLDER:", 0) != 0 && port.rfind("QUEUE:", 0) != 0)
        return false;
    auto store = GetPrinterSettingsStore();
    const std::string key = std::string(kPrintersKey) + "\\" + printerName;
    bool ok = store->WriteString(StoreRoot::Machine, key, kPortValue, port) &&
              store->WriteString(StoreRoot::Machine, key, kPrinterDriverValue, driverName) &&
              store->WriteString(StoreRoot::Machine, key, kInfoDllValue, infoDll) &&
              store->WriteDword(StoreRoot::Machine, key, kAttributesValue, PRINTER_ATTRIBUTE_LOCAL);
    // This key is named after the driver, not the printer, so printers registered with the same
    // driver and registry key share the entry and the last one registered sets it.
    ok = ok && store->WriteString(StoreRoot::Machine, LabelDriverKeyPath(registryKey, driverName),
                                  kInfoDllValue, infoDll);
    // Comes last, so the user's default is not switched to a printer whose keys could not be
    // written.
    if (ok && makeDefault)
        ok = store->WriteString(StoreRoot::User, kDefaultPrinterKey, kDefaultPrinterValue,
                                printerName);
    return ok;
}
