#include "platform/print/virtual_label_printer.h"

#include "platform/core/paths.h"
#include "platform/core/services.h"
#include "platform/print/cups_printers.h"
#include "platform/print/info_library.h"
#include "platform/print/mono_png.h"
#include "platform/print/mono_turn.h"
#include "platform/print/printer_store.h"
#include "platform/print/status_monitor_link.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTransform>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

namespace {
constexpr std::size_t kTapeRecord = 138;
constexpr std::size_t kFeedRecord = 103;
constexpr WORD kStateAll = 0x1 | 0x2 | 0x10 | 0x20;
constexpr DWORD kFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH |
                          DM_COPIES | DM_PRINTQUALITY | DM_YRESOLUTION;

int Rd16(const BYTE* p) {
    return static_cast<SHORT>(p[0] | (p[1] << 8));
}

std::mutex g_hookMutex;
struct PromptHookSlot {
    using Value = VirtualLabelPrinter::PromptHook;
};
} // namespace

std::shared_ptr<VirtualLabelPrinter> VirtualLabelPrinter::ForLibrary(const std::string& infoDll) {
    static std::mutex mutex;
    static std::map<std::string, std::weak_ptr<VirtualLabelPrinter>> drivers;
    std::lock_guard lock(mutex);
    auto& slot = drivers[infoDll];
    auto d = slot.lock();
    if (!d) {
        d = std::make_shared<VirtualLabelPrinter>(infoDll);
        slot = d;
    }
    return d;
}

VirtualLabelPrinter::VirtualLabelPrinter(std::string infoDll) : m_infoDll(std::move(infoDll)) {}

void VirtualLabelPrinter::SetPromptHook(PromptHook hook) {
    std::lock_guard lock(g_hookMutex);
    zv::CurrentServices().Set<PromptHookSlot>(std::move(hook));
}

void VirtualLabelPrinter::LoadTables() {
    std::lock_guard lock(m_mutex);
    if (m_loaded)
        return;
    m_loaded = true;
    auto lib = InfoLibrary::Load(m_infoDll);
    if (!lib || !lib->HasEntry())
        return;
    // The library wants a settings blob to answer; its contents are not read.
    const DevModeBlob probe = DevModeBlob::Create("", kPrivHeader);
    std::vector<BYTE> tapes, feeds;
    if (lib->AskRecords("", "", "", 257, kTapeRecord, &probe, tapes) > 0) {
        for (std::size_t off = 0; off + kTapeRecord <= tapes.size(); off += kTapeRecord) {
            const BYTE* r = &tapes[off];
            Tape t;
            t.id = Rd16(r);
            t.lengthDots = Rd16(r + 2);
            t.offsetY = Rd16(r + 6);
            t.printableLength = Rd16(r + 8);
            t.name.assign(reinterpret_cast<const char*>(r + 12), strnlen((const char*)r + 12, 50));
            t.widthDots = Rd16(r + 112);
            t.offsetX = Rd16(r + 116);
            t.printableWidth = Rd16(r + 118);
            t.baseId = Rd16(r + 128);
            t.repeat = r[130] ? r[130] : 1;
            m_tapes.push_back(t);
        }
        // The resolution follows from the first tape's length in dots and in tenths.
        const int tenths = Rd16(&tapes[4]);
        if (tenths > 0 && m_tapes[0].lengthDots > 0)
            m_dpi = ((m_tapes[0].lengthDots * 254 / tenths) + 5) / 10 * 10;
    }
    if (lib->AskRecords("", "", "", 270, kFeedRecord, &probe, feeds) > 0) {
        for (std::size_t off = 0; off + kFeedRecord <= feeds.size(); off += kFeedRecord)
            m_feeds.push_back({feeds[off], Rd16(&feeds[off + 1])});
    }
}

const std::vector<VirtualLabelPrinter::Tape>& VirtualLabelPrinter::Tapes() {
    LoadTables();
    return m_tapes;
}
const std::vector<VirtualLabelPrinter::Feed>& VirtualLabelPrinter::Feeds() {
    LoadTables();
    return m_feeds;
}
int VirtualLabelPrinter::Dpi() {
    LoadTables();
    return m_dpi;
}

const VirtualLabelPrinter::Tape* VirtualLabelPrinter::FindTape(int id) {
    for (const auto& t : Tapes())
        if (t.id == id)
            return &t;
    return nullptr;
}

const VirtualLabelPrinter::Tape* VirtualLabelPrinter::FindTapeByBase(int base, int repeat) {
    for (const auto& t : Tapes())
        if (t.baseId == base && t.repeat == repeat)
            return &t;
    return nullptr;
}

int VirtualLabelPrinter::DotsFromTenths(int tenths) const {
    return int((long long)tenths * m_dpi * 10 / 254 + 5) / 10;
}
int VirtualLabelPrinter::TenthsFromDots(int dots) const {
    return m_dpi ? int(((long long)dots * 2540 / m_dpi + 5) / 10) : 0;
}

DevModeBlob VirtualLabelPrinter::DefaultDevMode(const PrinterRecord& printer) {
    LoadTables();
    DevModeBlob d = DevModeBlob::Create(printer.name, kPrivHeader);
    d.SetFields(kFields);
    d.SetShort(DevModeBlob::kOrientation, DMORIENT_LANDSCAPE);
    d.SetShort(DevModeBlob::kCopies, 1);
    d.SetShort(DevModeBlob::kPrintQuality, SHORT(m_dpi));
    d.SetShort(DevModeBlob::kYResolution, SHORT(m_dpi));
    d.SetShort(DevModeBlob::kColor, DMCOLOR_MONOCHROME);
    d.SetPrivate16(kPrivSize, kPrivHeader);
    d.SetPrivate16(kPrivState, kStateAll);
    d.SetPrivate16(kPrivRepeat, 1);
    // The third plain tape (or the first there is) and a 100 mm label.
    const Tape* t = m_tapes.size() > 2 ? &m_tapes[2] : m_tapes.empty() ? nullptr : &m_tapes[0];
    if (t) {
        d.SetPrivate16(kPrivTape, WORD(t->baseId));
        d.SetPrivate32(kPrivLength, DWORD(t->lengthDots));
    } else {
        d.SetPrivate32(kPrivLength, DWORD(DotsFromTenths(1000)));
    }
    if (!m_feeds.empty())
        d.SetPrivate16(kPrivFeed, WORD(m_feeds.front().id));
    SyncPublicFromPrivate(d);
    return d;
}

void VirtualLabelPrinter::SyncPublicFromPrivate(DevModeBlob& d) {
    const Tape* t = FindTapeByBase(d.Private16(kPrivTape), d.Private16(kPrivRepeat));
    if (t) {
        d.SetShort(DevModeBlob::kPaperSize, SHORT(t->id));
        d.SetShort(DevModeBlob::kPaperWidth, SHORT(TenthsFromDots(t->widthDots)));
    }
    d.SetShort(DevModeBlob::kPaperLength, SHORT(TenthsFromDots(int(d.Private32(kPrivLength)))));
}

bool VirtualLabelPrinter::Merge(const PrinterRecord&, DevModeBlob& settings,
                                const DevModeBlob& in) {
    if (!in.IsWellFormed())
        return false;
    LoadTables();
    DevModeBlob d = settings;
    const DWORD f = in.dmFields();
    if (f & DM_ORIENTATION) {
        const SHORT o = in.Short(DevModeBlob::kOrientation);
        if (o != DMORIENT_PORTRAIT && o != DMORIENT_LANDSCAPE)
            return false;
        d.SetShort(DevModeBlob::kOrientation, o);
    }
    if (f & DM_PAPERSIZE) {
        const Tape* t = FindTape(in.Short(DevModeBlob::kPaperSize));
        if (!t)
            return false;
        d.SetPrivate16(kPrivTape, WORD(t->baseId));
        d.SetPrivate16(kPrivRepeat, WORD(t->repeat));
    }
    if (f & DM_PAPERLENGTH) {
        const int tenths = in.Short(DevModeBlob::kPaperLength);
        if (tenths < kMinLengthTenths || tenths > kMaxLengthTenths)
            return false;
        d.SetPrivate32(kPrivLength, DWORD(DotsFromTenths(tenths)));
    }
    if (f & DM_COPIES) {
        const SHORT c = in.Short(DevModeBlob::kCopies);
        if (c < 1 || c > kMaxCopies)
            return false;
        d.SetShort(DevModeBlob::kCopies, c);
    }
    // The private part counts only when it is this driver's layout.
    const std::size_t privSize = in.PrivateSize();
    if (privSize >= kPrivHeader && in.Private16(kPrivSize) == privSize &&
        (privSize - kPrivHeader) % 150 == 0) {
        const WORD req = in.Private16(kPrivRequest);
        if (req & 0x1) {
            const int repeat = (req & 0x20) ? in.Private16(kPrivRepeat) : 1;
            if (!FindTapeByBase(in.Private16(kPrivTape), repeat))
                return false;
            d.SetPrivate16(kPrivTape, in.Private16(kPrivTape));
            d.SetPrivate16(kPrivRepeat, WORD(repeat));
        }
        if (req & 0x2) {
            const int len = int(in.Private32(kPrivLength));
            if (len < DotsFromTenths(kMinLengthTenths) || len > DotsFromTenths(kMaxLengthTenths))
                return false;
            d.SetPrivate32(kPrivLength, DWORD(len));
        }
        if (req & 0x4) {
            const WORD mode = in.Private16(kPrivSpecial);
            if (mode != 0 && mode != 4)
                return false;
            d.SetPrivate16(kPrivSpecial, mode);
        }
        if (req & 0x8)
            d.SetPrivate32(kPrivOptions, in.Private32(kPrivOptions));
        if (req & 0x10) {
            const int id = in.Private16(kPrivFeed);
            bool listed = false;
            for (const auto& fd : Feeds())
                listed = listed || fd.id == id;
            if (!listed)
                return false;
            d.SetPrivate16(kPrivFeed, WORD(id));
        }
    }
    d.SetPrivate16(kPrivRequest, 0);
    d.SetPrivate16(kPrivState, kStateAll);
    SyncPublicFromPrivate(d);
    settings = std::move(d);
    return true;
}

bool VirtualLabelPrinter::Prompt(QWidget* parent, const PrinterRecord&, DevModeBlob& settings) {
    PromptHook hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = zv::Service<PromptHookSlot>();
    }
    // Without a dialog (a program with no windows) there is nobody to accept
    // new settings: the prompt is cancelled and the settings stay as they were.
    return hook && hook(parent, *this, settings);
}

namespace {
bool Fill(void* out, std::size_t outSize, std::size_t need) {
    return out == nullptr || outSize >= need;
}
void PutLong(BYTE* p, LONG v) {
    std::memcpy(p, &v, 4);
}
} // namespace

LONG VirtualLabelPrinter::Capabilities(const PrinterRecord&, WORD cap, void* out,
                                       std::size_t outSize, const DevModeBlob&) {
    LoadTables();
    auto* b = static_cast<BYTE*>(out);
    const std::size_t n = m_tapes.size();
    switch (cap) {
    case DC_FIELDS:
        return LONG(kFields);
    case DC_SIZE:
        return DEVMODE_PUBLIC_SIZE;
    case DC_EXTRA:
        return kPrivHeader;
    case DC_PAPERS:
        if (!Fill(out, outSize, n * 2))
            return -1;
        for (std::size_t i = 0; b && i < n; ++i) {
            b[2 * i] = BYTE(m_tapes[i].id & 0xFF);
            b[2 * i + 1] = BYTE(m_tapes[i].id >> 8);
        }
        return LONG(n);
    case DC_PAPERNAMES:
        if (!Fill(out, outSize, n * kPaperNameSize))
            return -1;
        for (std::size_t i = 0; b && i < n; ++i) {
            std::memset(b + i * kPaperNameSize, 0, kPaperNameSize);
            std::memcpy(b + i * kPaperNameSize, m_tapes[i].name.data(),
                        std::min<std::size_t>(m_tapes[i].name.size(), kPaperNameSize - 1));
        }
        return LONG(n);
    case DC_PAPERSIZE:
        if (!Fill(out, outSize, n * kPaperSizeBytes))
            return -1;
        for (std::size_t i = 0; b && i < n; ++i) {
            PutLong(b + 8 * i, TenthsFromDots(m_tapes[i].widthDots));
            PutLong(b + 8 * i + 4, TenthsFromDots(m_tapes[i].lengthDots));
        }
        return LONG(n);
    case DC_ENUMRESOLUTIONS:
        if (!Fill(out, outSize, kResolutionBytes))
            return -1;
        if (b) {
            PutLong(b, m_dpi);
            PutLong(b + 4, m_dpi);
        }
        return 1;
    case DC_MINEXTENT:
    case DC_MAXEXTENT: {
        if (m_tapes.empty())
            return -1;
        int w = m_tapes[0].widthDots;
        for (const auto& t : m_tapes)
            w = cap == DC_MINEXTENT ? std::min(w, t.widthDots) : std::max(w, t.widthDots);
        return LONG(MAKELONG(WORD(TenthsFromDots(w)),
                             WORD(cap == DC_MINEXTENT ? kMinLengthTenths : kMaxLengthTenths)));
    }
    case DC_BINNAMES:
        return 0; // one tape cassette: the tapes choose the paper, no source does
    case DC_ORIENTATION:
        return 90;
    case DC_COPIES:
        return kMaxCopies;
    case DC_COLORDEVICE:
        return 0;
    default:
        return -1;
    }
}

PageGeometry VirtualLabelPrinter::Geometry(const PrinterRecord&, const DevModeBlob& settings) {
    LoadTables();
    PageGeometry g;
    g.dpiX = g.dpiY = m_dpi;
    g.monochrome = true;
    const Tape* t = FindTapeByBase(settings.Private16(kPrivTape), settings.Private16(kPrivRepeat));
    if (!t)
        t = FindTape(settings.Short(DevModeBlob::kPaperSize));
    int length = int(settings.Private32(kPrivLength));
    if (length <= 0)
        length = DotsFromTenths(settings.Short(DevModeBlob::kPaperLength));
    if (t) {
        g.widthDots = t->widthDots;
        g.offsetX = t->offsetX;
        g.printableWidth = t->printableWidth;
        g.offsetY = t->offsetY;
    }
    g.lengthDots = length > 0 ? length : (t ? t->lengthDots : 0);
    g.printableLength = std::max(0, g.lengthDots - 2 * g.offsetY);
    // In landscape the page is drawn across the tape and turned onto it when it is
    // delivered, so the drawing side sees the page's length as its width.
    if (settings.Short(DevModeBlob::kOrientation) == DMORIENT_LANDSCAPE) {
        std::swap(g.widthDots, g.lengthDots);
        std::swap(g.offsetX, g.offsetY);
        std::swap(g.printableWidth, g.printableLength);
    }
    return g;
}

namespace {

// A label printed across the tape comes as a landscape page; the printer
// turns it a quarter to the left onto the tape, which runs lengthwise.
QImage OntoTape(const QImage& page, const DevModeBlob& settings) {
    if (settings.IsEmpty() || settings.Short(DevModeBlob::kOrientation) != DMORIENT_LANDSCAPE)
        return page;
    if (page.format() != QImage::Format_Mono)
        return page.transformed(QTransform().rotate(-90));
    return TurnMonoLeft(page);
}

// Writes the pages of one job into a folder, one one-bit PNG per page.
class FolderPageWriter {
public:
    FolderPageWriter(const std::string& folder, const PrintedJob& job, int dpiX, int dpiY)
        : m_dir(QString::fromLocal8Bit(folder.c_str())), m_jobId(job.id), m_settings(job.settings),
          m_dpiX(dpiX), m_dpiY(dpiY) {
        // Job numbers start again in every process: the time and the process id keep a
        // later run from replacing the pages of an earlier one, and sort in print order.
        m_prefix = QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss").toStdString() + "-" +
                   std::to_string(::getpid());
    }

    bool Open() {
        if (!m_dir.exists() && !m_dir.mkpath("."))
            return false;
        m_folder = QFile::encodeName(m_dir.absolutePath()).toStdString();
        return true;
    }
    std::size_t Written() const { return m_written; }

    bool Write(const QImage& page) {
        const QImage turned = OntoTape(page, m_settings);
        const QImage mono = turned.format() == QImage::Format_Mono
                                ? turned
                                : turned.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
        m_png.clear();
        if (!m_encoder.Encode(mono, m_dpiX, m_dpiY, m_png))
            return false;
        int k = 0;
        if (!Publish(PageBase(m_written), k))
            return false;
        // A page's name follows from its number and the writer's prefix; only
        // the rare page that took a later try is noted, so that a job of a
        // million labels keeps no list of names.
        if (k != 1)
            m_laterTries.emplace_back(m_written, k);
        ++m_written;
        return true;
    }
    // Takes back the pages this writer wrote.
    void RemoveWritten() {
        std::size_t next = 0;
        for (std::size_t i = m_removedUpTo; i < m_written; ++i) {
            int k = 1;
            if (next < m_laterTries.size() && m_laterTries[next].first == i)
                k = m_laterTries[next++].second;
            ::unlink(NameFor(PageBase(i), k).c_str());
        }
        m_removedUpTo = m_written;
        m_laterTries.clear();
    }

private:
    // The name of page `index` (from 0) before the try's suffix and ".png".
    std::string PageBase(std::size_t index) const {
        char base[96];
        std::snprintf(base, sizeof base, "-job%05u-page%03zu", unsigned(m_jobId), index + 1);
        return m_prefix + base;
    }

    // The page's bytes under the first free name of base (".png", then "-2.png",
    // ...): a page already there (the same job id in the same second) is never
    // replaced. Written whole or not at all: a reader of the folder never sees
    // half a page. Pages are not synced one by one: a job of thousands of labels
    // would wait on the disk for each of them. k: the try that took the name.
    bool Publish(const std::string& base, int& k) {
        // An unnamed file linked into the folder once it is whole: one change
        // of the folder per page.
        const int fd = ::open(m_folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd < 0)
            return PublishThroughPart(base, k);
        bool done = WriteAll(fd);
        if (done) {
            char self[64];
            std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
            done = false;
            for (k = 1; k < kMaxNameTries; ++k) {
                if (::linkat(AT_FDCWD, self, AT_FDCWD, NameFor(base, k).c_str(),
                             AT_SYMLINK_FOLLOW) == 0) {
                    done = true;
                    break;
                }
                if (errno != EEXIST)
                    break;
            }
            if (!done && errno != EEXIST) {
                // Without /proc the unnamed file cannot be linked: a named one is.
                ::close(fd);
                return PublishThroughPart(base, k);
            }
        }
        ::close(fd);
        return done;
    }

    // The same under a hidden ".part" name linked to the page's own name.
    bool PublishThroughPart(const std::string& base, int& k) {
        const std::string part = m_folder + "/." + base + ".png.part";
        const int fd = ::open(part.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (fd < 0)
            return false;
        const bool written = WriteAll(fd);
        ::close(fd);
        bool linked = false;
        for (k = 1; written && k < kMaxNameTries; ++k) {
            if (::link(part.c_str(), NameFor(base, k).c_str()) == 0) {
                linked = true;
                break;
            }
            if (errno != EEXIST)
                break;
        }
        ::unlink(part.c_str());
        return linked;
    }

    std::string NameFor(const std::string& base, int k) const {
        return m_folder + "/" + base + (k == 1 ? std::string() : "-" + std::to_string(k)) + ".png";
    }

    bool WriteAll(int fd) const {
        const char* p = m_png.data();
        std::size_t left = m_png.size();
        while (left > 0) {
            const ssize_t n = ::write(fd, p, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            p += n;
            left -= std::size_t(n);
        }
        return true;
    }

    static constexpr int kMaxNameTries = 1000;

    QDir m_dir;
    std::string m_folder;
    DWORD m_jobId;
    DevModeBlob m_settings;
    int m_dpiX, m_dpiY;
    std::string m_prefix;
    std::size_t m_written = 0;
    std::size_t m_removedUpTo = 0;                         // pages before this one were taken back
    std::vector<std::pair<std::size_t, int>> m_laterTries; // page, try, in page order
    MonoPngEncoder m_encoder;
    std::string m_png;
};

class FolderPageStream : public PageStream {
public:
    FolderPageStream(const std::string& folder, const PrintedJob& header, int dpi)
        : m_writer(folder, header, dpi, dpi) {}
    bool Open() { return m_writer.Open(); }
    bool AddPage(const QImage& page) override { return m_writer.Write(page); }
    bool Finish() override { return true; }
    // A cancelled job leaves no pages, as when it was delivered whole.
    void Abort() override { m_writer.RemoveWritten(); }

private:
    FolderPageWriter m_writer;
};

} // namespace

bool VirtualLabelPrinter::WritePagesToFolder(const std::string& folder, const PrintedJob& job,
                                             int dpiX, int dpiY,
                                             const std::function<bool(std::size_t)>& beforePage) {
    FolderPageWriter writer(folder, job, dpiX, dpiY);
    if (!writer.Open())
        return false;
    for (const QImage& page : job.pages) {
        if (beforePage && !beforePage(writer.Written()))
            return true; // stopped by the caller: what was written stays
        if (!writer.Write(page))
            return false;
    }
    if (beforePage)
        beforePage(writer.Written());
    return true;
}

namespace {
bool StatusMonitorWanted(const std::string& printerName);

// The folder of a "FOLDER:" port. "~/" at its start is the home of the user who
// prints: a printer registered for the whole machine then writes into each user's
// own folder, never into the one user's who registered it.
std::string FolderOfPort(const std::string& port) {
    std::string folder = port.substr(7);
    if (folder.rfind("~/", 0) != 0)
        return folder;
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h == '/')
        home = h;
    else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        home = pw->pw_dir;
    return home.empty() ? std::string() : home + folder.substr(1);
}
} // namespace

bool VirtualLabelPrinter::Deliver(const PrinterRecord& printer, const PrintedJob& job) {
    const std::string& port = printer.port;
    if (port.rfind("FOLDER:", 0) == 0) {
        const std::string folder = FolderOfPort(port);
        if (folder.empty())
            return false;
        if (StatusMonitorWanted(printer.name))
            return DeliverWatched(printer, job, folder);
        return WritePagesToFolder(folder, job, Dpi(), Dpi());
    }
    if (port.rfind("QUEUE:", 0) == 0) {
        PrintedJob turned;
        const bool landscape = !job.settings.IsEmpty() &&
                               job.settings.Short(DevModeBlob::kOrientation) == DMORIENT_LANDSCAPE;
        if (landscape) {
            turned = job;
            for (QImage& page : turned.pages)
                page = OntoTape(page, job.settings);
        }
        const PrintedJob& sent = landscape ? turned : job;
        // The queue gets the tape's size as the paper, so that the page lands on it
        // whole rather than on whatever label the queue has loaded.
        CupsJobOptions options;
        QSizeF paper;
        if (!sent.pages.empty() && Dpi() > 0) {
            const QImage& first = sent.pages.front();
            const int width = int((long long)first.width() * 2540 / Dpi());
            const int length = int((long long)first.height() * 2540 / Dpi());
            options.media = CupsCustomSizeName(width, length);
            paper = QSizeF(width / 100.0, length / 100.0);
        }
        return SendPagesToCupsQueue(port.substr(6), sent, Dpi(), Dpi(), true, options, paper);
    }
    return false;
}

std::unique_ptr<PageStream> VirtualLabelPrinter::OpenStream(const PrinterRecord& printer,
                                                            const PrintedJob& header) {
    // A job the status monitor watches is announced with its page count, and a
    // queue takes whole jobs: both are delivered at the end.
    const std::string& port = printer.port;
    if (port.rfind("FOLDER:", 0) != 0 || StatusMonitorWanted(printer.name))
        return nullptr;
    const std::string folder = FolderOfPort(port);
    if (folder.empty())
        return nullptr; // delivered at the end, which reports the failure
    auto stream = std::make_unique<FolderPageStream>(folder, header, Dpi());
    if (!stream->Open())
        return nullptr; // delivered at the end, which reports the failure
    return stream;
}

// ---- the status monitor's partner

namespace {

std::mutex g_failureMutex;
struct InjectedFailureSlot {
    using Value = std::optional<VirtualLabelPrinter::InjectedFailure>;
};
struct PageHookSlot {
    using Value = std::function<void(std::size_t)>;
};

bool StatusMonitorWanted(const std::string& printerName) {
    const std::string key = std::string(kPrintersKey) + "\\" + printerName;
    return GetPrinterSettingsStore()
               ->ReadDword(StoreRoot::Machine, key, VirtualLabelPrinter::kStatusMonitorValue)
               .value_or(0) == 1;
}

// The tape width codes the monitor names, from the tape's width in dots.
std::uint8_t WidthCode(int widthDots, int dpi) {
    if (widthDots <= 0 || dpi <= 0)
        return 0;
    const double mm = widthDots * 25.4 / dpi;
    std::uint8_t best = 0;
    double bestDistance = 1e9;
    for (std::uint8_t code : {6, 9, 12, 18, 24}) {
        const double d = std::abs(mm - code);
        if (d < bestDistance) {
            bestDistance = d;
            best = code;
        }
    }
    return best;
}

// Status texts of the monitor's text library the printer names.
constexpr std::uint16_t kStatusPrinting = 34;

} // namespace

void VirtualLabelPrinter::SetInjectedFailureForTesting(std::optional<InjectedFailure> failure) {
    std::lock_guard lock(g_failureMutex);
    zv::CurrentServices().Set<InjectedFailureSlot>(failure);
}

void VirtualLabelPrinter::SetPageHookForTesting(std::function<void(std::size_t)> hook) {
    std::lock_guard lock(g_failureMutex);
    zv::CurrentServices().Set<PageHookSlot>(std::move(hook));
}

bool VirtualLabelPrinter::DeliverWatched(const PrinterRecord& printer, const PrintedJob& job,
                                         const std::string& folder) {
    using namespace zv::monitor;
    StatusMonitorLink link;
    if (!link.Start(static_cast<const char*>(GetProgramFolder())))
        return WritePagesToFolder(folder, job, Dpi(), Dpi()); // printing never waits on it

    std::optional<InjectedFailure> failure;
    std::function<void(std::size_t)> pageHook;
    {
        std::lock_guard lock(g_failureMutex);
        failure = zv::Service<InjectedFailureSlot>();
        pageHook = zv::Service<PageHookSlot>();
    }
    link.Send(kClassWindow, kWindowShow); // show as the user prefers
    link.Announce(JobRecord{job.id, printer.name, job.document, link.EndpointId()});
    MediaRecord media;
    const Tape* tape =
        FindTapeByBase(job.settings.Private16(kPrivTape), job.settings.Private16(kPrivRepeat));
    if (!tape)
        tape = FindTape(job.settings.Short(DevModeBlob::kPaperSize));
    media.widthCode = tape ? WidthCode(tape->widthDots, Dpi()) : 0;
    media.tapeKind = tape ? 1 : 10;
    media.number = std::uint16_t(std::min<std::size_t>(job.pages.size(), 0xFFFF));
    link.Announce(media);
    link.Send(kClassStatus, kStatusPrinting);

    const std::size_t total = job.pages.size();
    bool failed = false;
    const bool written = WritePagesToFolder(folder, job, Dpi(), Dpi(), [&](std::size_t done) {
        const auto percent = std::uint16_t(total ? done * 100 / total : 100);
        if (done > 0)
            link.Announce(ProgressRecord{0, std::uint16_t(done), percent});
        if (done == total)
            return true;
        if (pageHook)
            pageHook(done);
        if (failure && failure->atPage == done) {
            if (failure->fatal) {
                link.Send(kClassFatal, failure->code);
                failed = true;
                return false;
            }
            // The printer waits for the user to put things right and resume.
            link.Send(kClassWarning, failure->code);
            link.Hold();
            link.WaitWhilePaused();
            failure.reset();
            if (!link.Cancelled())
                link.Send(kClassStatus, kStatusPrinting);
        }
        link.WaitWhilePaused();
        return !link.Cancelled();
    });
    if (failed || link.Cancelled() || !written) {
        // A job that stops early ends the monitor's view of it as unfinished.
        link.Send(kClassJobEnd, kJobEndUnfinished);
    } else {
        link.Announce(ProgressRecord{1, std::uint16_t(total), 100});
    }
    link.WaitForMonitorEnd(5000);
    return written && !failed;
}
