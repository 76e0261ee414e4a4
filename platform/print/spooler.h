// The spooler the editor talks to: printers, their settings blobs, their
// capabilities and their jobs. Printers come from printer sources (the label
// printers installed in the settings store, the system's CUPS queues, or a
// test's own source); each printer has a driver that validates settings,
// answers capabilities, measures pages and delivers finished jobs.
#pragma once

#include "platform/core/wintypes.h"
#include "platform/print/devmode.h"

#include <QImage>

#include <memory>
#include <string>
#include <vector>

class QWidget;

// EnumPrinters flags
constexpr DWORD PRINTER_ENUM_DEFAULT = 0x00000001;
constexpr DWORD PRINTER_ENUM_LOCAL = 0x00000002;
constexpr DWORD PRINTER_ENUM_CONNECTIONS = 0x00000004;
constexpr DWORD PRINTER_ENUM_NAME = 0x00000008;
// Printer attributes
constexpr DWORD PRINTER_ATTRIBUTE_DEFAULT = 0x00000004;
constexpr DWORD PRINTER_ATTRIBUTE_LOCAL = 0x00000040;
constexpr DWORD PRINTER_ATTRIBUTE_HIDDEN = 0x00000020;
// Printer status
constexpr DWORD PRINTER_STATUS_PAUSED = 0x00000001;
constexpr DWORD PRINTER_STATUS_ERROR = 0x00000002;
constexpr DWORD PRINTER_STATUS_PENDING_DELETION = 0x00000004;
constexpr DWORD PRINTER_STATUS_PAPER_JAM = 0x00000008;
constexpr DWORD PRINTER_STATUS_PAPER_OUT = 0x00000010;
constexpr DWORD PRINTER_STATUS_MANUAL_FEED = 0x00000020;
constexpr DWORD PRINTER_STATUS_PAPER_PROBLEM = 0x00000040;
constexpr DWORD PRINTER_STATUS_OFFLINE = 0x00000080;
constexpr DWORD PRINTER_STATUS_IO_ACTIVE = 0x00000100;
constexpr DWORD PRINTER_STATUS_BUSY = 0x00000200;
constexpr DWORD PRINTER_STATUS_PRINTING = 0x00000400;
constexpr DWORD PRINTER_STATUS_OUTPUT_BIN_FULL = 0x00000800;
constexpr DWORD PRINTER_STATUS_NOT_AVAILABLE = 0x00001000; // refuses new jobs
constexpr DWORD PRINTER_STATUS_WAITING = 0x00002000;
constexpr DWORD PRINTER_STATUS_PROCESSING = 0x00004000;
constexpr DWORD PRINTER_STATUS_INITIALIZING = 0x00008000;
constexpr DWORD PRINTER_STATUS_WARMING_UP = 0x00010000;
constexpr DWORD PRINTER_STATUS_TONER_LOW = 0x00020000;
constexpr DWORD PRINTER_STATUS_NO_TONER = 0x00040000;
constexpr DWORD PRINTER_STATUS_PAGE_PUNT = 0x00080000;
constexpr DWORD PRINTER_STATUS_USER_INTERVENTION = 0x00100000;
constexpr DWORD PRINTER_STATUS_OUT_OF_MEMORY = 0x00200000;
constexpr DWORD PRINTER_STATUS_DOOR_OPEN = 0x00400000;
constexpr DWORD PRINTER_STATUS_SERVER_UNKNOWN = 0x00800000;
constexpr DWORD PRINTER_STATUS_DRIVER_UPDATE_NEEDED = 0x01000000;
// SetJob commands
constexpr DWORD JOB_CONTROL_PAUSE = 1;
constexpr DWORD JOB_CONTROL_RESUME = 2;
constexpr DWORD JOB_CONTROL_CANCEL = 3;
// DocumentProperties modes and answers
constexpr DWORD DM_UPDATE = 1;
constexpr DWORD DM_COPY = 2;
constexpr DWORD DM_OUT_BUFFER = DM_COPY;
constexpr DWORD DM_PROMPT = 4;
constexpr DWORD DM_IN_PROMPT = DM_PROMPT;
constexpr DWORD DM_MODIFY = 8;
constexpr DWORD DM_IN_BUFFER = DM_MODIFY;
// DeviceCapabilities codes
constexpr WORD DC_FIELDS = 1;
constexpr WORD DC_PAPERS = 2;
constexpr WORD DC_PAPERSIZE = 3;
constexpr WORD DC_MINEXTENT = 4;
constexpr WORD DC_MAXEXTENT = 5;
constexpr WORD DC_SIZE = 8;
constexpr WORD DC_EXTRA = 9;
constexpr WORD DC_BINNAMES = 12;
constexpr WORD DC_ENUMRESOLUTIONS = 13;
constexpr WORD DC_PAPERNAMES = 16;
constexpr WORD DC_ORIENTATION = 17;
constexpr WORD DC_COPIES = 18;
constexpr WORD DC_COLORDEVICE = 32;
// Element sizes of the DeviceCapabilities arrays.
constexpr std::size_t kPaperNameSize = 64;  // DC_PAPERNAMES: char[64] each
constexpr std::size_t kPaperSizeBytes = 8;  // DC_PAPERSIZE: two LONGs (x, y) each
constexpr std::size_t kResolutionBytes = 8; // DC_ENUMRESOLUTIONS: two LONGs each
constexpr std::size_t kBinNameSize = 24;    // DC_BINNAMES: char[24] each, NUL-terminated

struct PRINTER_INFO_2 {
    std::string pServerName, pPrinterName, pShareName, pPortName, pDriverName, pComment, pLocation;
    DevModeBlob pDevMode;
    DWORD Attributes = 0, Priority = 0, Status = 0, cJobs = 0;
};
struct PRINTER_INFO_4 {
    std::string pPrinterName, pServerName;
    DWORD Attributes = 0;
};
struct PRINTER_INFO_5 {
    std::string pPrinterName, pPortName;
    DWORD Attributes = 0, DeviceNotSelectedTimeout = 0, TransmissionRetryTimeout = 0;
};

// What a driver tells the device context about the page for a settings blob.
struct PageGeometry {
    int dpiX = 0, dpiY = 0;
    int widthDots = 0, lengthDots = 0; // physical page
    int offsetX = 0, offsetY = 0;      // printing offsets
    int printableWidth = 0, printableLength = 0;
    bool monochrome = false; // one-bit pages
};

struct PrintedJob {
    DWORD id = 0;
    std::string document;
    std::string output; // DOCINFO's output file, when given
    std::vector<QImage> pages;
    DevModeBlob settings; // the settings the job was printed with
};

struct PrinterRecord;

// A job whose pages reach the port as they end, so that a job of any length
// keeps one page in memory. Pages are written whole or not at all.
class PageStream {
public:
    virtual ~PageStream() = default;
    // False when the port failed; the job then ends.
    virtual bool AddPage(const QImage& page) = 0;
    // After the last page; false when the port failed.
    virtual bool Finish() = 0;
    // The job ends early: the pages already out stay, nothing half-written does.
    virtual void Abort() {}
};

class PrinterDriver {
public:
    virtual ~PrinterDriver() = default;
    // The printer's default settings.
    virtual DevModeBlob DefaultDevMode(const PrinterRecord& printer) = 0;
    // Merges `in` into `settings` (a valid blob of this driver); FALSE when refused.
    virtual bool Merge(const PrinterRecord& printer, DevModeBlob& settings,
                       const DevModeBlob& in) = 0;
    // The driver's settings dialog; TRUE when the user confirmed.
    virtual bool Prompt(QWidget* parent, const PrinterRecord& printer, DevModeBlob& settings) = 0;
    // A DeviceCapabilities answer; `out` may be null, else it holds `outSize` bytes
    // and an answer that does not fit gives -1 with nothing written.
    virtual LONG Capabilities(const PrinterRecord& printer, WORD cap, void* out,
                              std::size_t outSize, const DevModeBlob& settings) = 0;
    virtual PageGeometry Geometry(const PrinterRecord& printer, const DevModeBlob& settings) = 0;
    // Writes a finished job to the printer's port; FALSE when the port failed.
    virtual bool Deliver(const PrinterRecord& printer, const PrintedJob& job) = 0;
    // A stream for a job (`header` without pages) when the port takes pages one
    // at a time; null when the driver delivers whole jobs only.
    virtual std::unique_ptr<PageStream> OpenStream(const PrinterRecord& /*printer*/,
                                                   const PrintedJob& /*header*/) {
        return nullptr;
    }
    // Job control for jobs the printer's own system keeps (SetJob's JOB_CONTROL_
    // commands); FALSE when the driver has no such jobs or refused.
    virtual bool ControlJob(const PrinterRecord& /*printer*/, DWORD /*jobId*/, DWORD /*command*/) {
        return false;
    }
};

struct PrinterRecord {
    std::string name, port, driverName, server, comment;
    DWORD attributes = PRINTER_ATTRIBUTE_LOCAL;
    DWORD status = 0;
    std::shared_ptr<PrinterDriver> driver;
};

class PrinterSource {
public:
    virtual ~PrinterSource() = default;
    // The printers this source offers, in their own order. A source that is slow
    // to ask may answer what it read before, until Refresh.
    virtual std::vector<PrinterRecord> Enumerate() = 0;
    // The list may have changed: the next Enumerate reads it afresh.
    virtual void Refresh() {}
};

// A list of ports the spooler knows besides its printers' ports: a port
// monitor's ports. Enumerate answers false (with an error number) when the
// list cannot be read.
class PortSource {
public:
    virtual ~PortSource() = default;
    virtual bool Enumerate(std::vector<std::string>& ports, DWORD* error) = 0;
};

// The default sources on their own: the label printers of the settings store,
// and the CUPS queues (an empty list when no CUPS server answers).
std::shared_ptr<PrinterSource> MakeSettingsStorePrinterSource();
std::shared_ptr<PrinterSource> MakeCupsPrinterSource();

// The process's spooler: the sources it asks, in order. The default sources
// are the settings store's label printers and the CUPS queues.
class Spooler {
public:
    static Spooler& Instance();
    void AddSource(std::shared_ptr<PrinterSource> source);
    void ClearSources();
    // Back to the default sources (settings store, then CUPS).
    void UseDefaultSources();
    std::vector<PrinterRecord> Printers();
    // Makes every source read its printers afresh on the next question
    // (EnumPrinters and GetPrinter do this; opening, capabilities and device
    // contexts use what was read).
    void Refresh();
    // The port lists of monitors (kept until removed or ClearPortSources).
    void AddPortSource(std::shared_ptr<PortSource> source);
    void RemovePortSource(const std::shared_ptr<PortSource>& source);
    void ClearPortSources();
    // Every port name the spooler knows: the ports of its printers, then those
    // of the port sources, each name once (compared without regard to case).
    // False with the source's error number when a list cannot be read.
    bool Ports(std::vector<std::string>& out, DWORD* error);
    bool Find(const std::string& name, PrinterRecord* out);
    // Jobs
    DWORD NewJobId();
    // FALSE when the printer refused the job (LastSpoolerError says why); a job held
    // by a pause or cancelled counts as accepted.
    bool Submit(const PrinterRecord& printer, PrintedJob job);
    // A stream for a job (`header` without pages) when the printer's driver takes
    // pages one at a time; null when the job must be collected and submitted.
    // Pages of a job paused meanwhile wait in the stream until it is resumed;
    // those of a cancelled job are dropped.
    std::unique_ptr<PageStream> OpenStream(const PrinterRecord& printer, const PrintedJob& header);
    bool ControlJob(const std::string& printer, DWORD jobId, DWORD command);
    // Jobs held by a pause, for the status monitor and tests.
    std::vector<DWORD> HeldJobs(const std::string& printer);

private:
    Spooler();
    struct Impl;
    std::unique_ptr<Impl> m;
};

// Why the last job this thread handed to a printer was refused (the printer's
// own words, e.g. the CUPS server's reason); empty after a job went through.
std::string LastSpoolerError();
void SetLastSpoolerError(std::string reason);

// Spooler functions in the shape the printing code calls them.
BOOL EnumPrinters(DWORD flags, LPCSTR name, std::vector<PRINTER_INFO_2>& out);
BOOL EnumPrinters(DWORD flags, LPCSTR name, std::vector<PRINTER_INFO_4>& out);
BOOL EnumPrinters(DWORD flags, LPCSTR name, std::vector<PRINTER_INFO_5>& out);
struct PORT_INFO_1 {
    std::string pName;
};
// The spooler's ports (see Spooler::Ports); FALSE with *error set when a list
// cannot be read.
BOOL EnumPorts(LPCSTR server, std::vector<PORT_INFO_1>& out, DWORD* error);
BOOL OpenPrinter(LPCSTR name, HANDLE* printer, void* defaults);
BOOL GetPrinter(HANDLE printer, PRINTER_INFO_2& out);
BOOL GetPrinter(HANDLE printer, PRINTER_INFO_5& out);
BOOL ClosePrinter(HANDLE printer);
BOOL SetJob(HANDLE printer, DWORD jobId, DWORD command);
// mode 0 answers the blob size; DM_OUT_BUFFER writes the printer's settings
// (merged with `in` when DM_IN_BUFFER is given, after the driver's dialog when
// DM_IN_PROMPT is given) into `out`. Answers IDOK, IDCANCEL, or < 0 on failure.
LONG DocumentProperties(QWidget* parent, HANDLE printer, LPCSTR deviceName, DevModeBlob* out,
                        const DevModeBlob* in, DWORD mode);
// `out` may be null; else it holds `outSize` bytes. An answer that does not
// fit the buffer is -1 and nothing is written.
LONG DeviceCapabilities(LPCSTR device, LPCSTR port, WORD cap, void* out, std::size_t outSize,
                        const DevModeBlob* devmode);

// Registers a virtual label printer in the settings store (printer key and
// driver key with "Info Dll"), for a fresh install and for tests. `port` is
// "FOLDER:<path>" or "QUEUE:<cups queue>". `registryKey` is the application's
// registry key below which the driver keys live.
bool RegisterVirtualLabelPrinter(const std::string& printerName, const std::string& driverName,
                                 const std::string& port, const std::string& infoDll,
                                 const std::string& registryKey, bool makeDefault);
