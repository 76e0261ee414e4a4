#include "platform/print/cups_printers.h"
#include "platform/core/cform.h"

#include <cups/cups.h>
// The queue's PPD tells the driver's own name of a resolution; the PPD interface is
// marked deprecated but is the only reader of a PPD's choices.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/ppd.h>
#pragma GCC diagnostic pop

#include <QFile>

#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <strings.h>
#include <unistd.h>

namespace {

struct Media {
    std::string name;    // the stable name the queue knows it by
    std::string display; // the text shown to the user
    int widthTenths = 0, lengthTenths = 0;
    int left = 0, top = 0, right = 0, bottom = 0; // hundredths of a millimetre
    int widthHundredths = 0, lengthHundredths = 0;
};

struct QueueInfo {
    std::string name, stateMessage;
    bool stopped = false, accepting = true;
    std::vector<Media> media;
    int defaultMedia = 0;
    std::vector<std::pair<int, int>> res;
    int defaultRes = 0;
    int copies = 1;
    bool color = false;
    // Sizes of paper the queue takes beyond its list (hundredths of a millimetre);
    // none when the maxima are 0.
    int customMinWidth = 0, customMinLength = 0, customMaxWidth = 0, customMaxLength = 0;
    // The paper sources (trays, rolls, manual feed) by the names shown.
    std::vector<std::string> sources;
};

// The form-name field of a settings blob, its last byte the terminating zero.
constexpr std::size_t kFormNameBytes = 32;

std::string FormName(const DevModeBlob& d) {
    std::string s;
    for (std::size_t i = 0; i < kFormNameBytes; ++i) {
        const BYTE c = d.Get8(DevModeBlob::kFormName + i);
        if (!c)
            break;
        s.push_back(char(c));
    }
    return s;
}

void SetFormName(DevModeBlob& d, const std::string& name) {
    for (std::size_t i = 0; i < kFormNameBytes; ++i)
        d.Set8(DevModeBlob::kFormName + i,
               i < name.size() && i < kFormNameBytes - 1 ? BYTE(name[i]) : 0);
}

std::string DisplayName(const std::string& name, int widthHundredths, int lengthHundredths);

// A CUPS queue's settings: the public part only, no private part.
class CupsDriver : public PrinterDriver {
public:
    explicit CupsDriver(QueueInfo q) : m_q(std::move(q)) {
        if (m_q.media.empty())
            m_q.media.push_back(
                {"iso_a4_210x297mm", "A4", 2100, 2970, 423, 423, 423, 423, 21000, 29700});
        if (m_q.res.empty())
            m_q.res.push_back({300, 300});
        m_q.defaultMedia = std::clamp(m_q.defaultMedia, 0, int(m_q.media.size()) - 1);
        m_q.defaultRes = std::clamp(m_q.defaultRes, 0, int(m_q.res.size()) - 1);
    }

    DevModeBlob DefaultDevMode(const PrinterRecord& printer) override {
        DevModeBlob d = DevModeBlob::Create(printer.name, 0);
        d.SetFields(Fields());
        d.SetShort(DevModeBlob::kOrientation, DMORIENT_PORTRAIT);
        d.SetShort(DevModeBlob::kPaperSize, SHORT(m_q.defaultMedia + 1));
        SetFormName(d, m_q.media[m_q.defaultMedia].name);
        d.SetShort(DevModeBlob::kCopies, 1);
        d.SetShort(DevModeBlob::kPrintQuality, SHORT(m_q.res[m_q.defaultRes].first));
        d.SetShort(DevModeBlob::kYResolution, SHORT(m_q.res[m_q.defaultRes].second));
        d.SetShort(DevModeBlob::kColor, m_q.color ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME);
        return d;
    }
    DWORD Fields() const {
        return DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PRINTQUALITY | DM_YRESOLUTION |
               DM_FORMNAME | (m_q.color ? DM_COLOR : 0) |
               (TakesCustomSizes() ? DM_PAPERLENGTH | DM_PAPERWIDTH : 0);
    }
    bool TakesCustomSizes() const { return m_q.customMaxWidth > 0 && m_q.customMaxLength > 0; }
    // A size of paper (tenths of a millimetre): 0-based index of the listed paper of
    // that size, -2 when the queue takes it as a custom size, -1 when it cannot.
    int PaperForSize(int widthTenths, int lengthTenths) const {
        for (std::size_t i = 0; i < m_q.media.size(); ++i)
            if (std::abs(m_q.media[i].widthTenths - widthTenths) <= 1 &&
                std::abs(m_q.media[i].lengthTenths - lengthTenths) <= 1)
                return int(i);
        const long w = widthTenths * 10L, l = lengthTenths * 10L;
        if (TakesCustomSizes() && w >= m_q.customMinWidth && w <= m_q.customMaxWidth &&
            l >= m_q.customMinLength && l <= m_q.customMaxLength)
            return -2;
        return -1;
    }
    // The paper of a name, stable or as displayed (-1 when the queue has none). A name
    // longer than the form-name field is kept there cut to its first bytes: such a
    // name finds the one paper whose name begins with it.
    int FindMedia(const std::string& name) const {
        for (std::size_t i = 0; i < m_q.media.size(); ++i)
            if (m_q.media[i].name == name || m_q.media[i].display == name)
                return int(i);
        if (name.size() != kFormNameBytes - 1)
            return -1;
        int found = -1;
        for (std::size_t i = 0; i < m_q.media.size(); ++i) {
            const Media& m = m_q.media[i];
            const bool cut =
                (m.name.size() > name.size() && m.name.compare(0, name.size(), name) == 0) ||
                (m.display.size() > name.size() && m.display.compare(0, name.size(), name) == 0);
            if (!cut)
                continue;
            if (found >= 0)
                return -1; // two papers begin alike: the name does not tell which
            found = int(i);
        }
        return found;
    }
    bool Merge(const PrinterRecord&, DevModeBlob& settings, const DevModeBlob& in) override {
        if (!in.IsWellFormed())
            return false;
        const DWORD f = in.dmFields() & Fields();
        SHORT paper = in.Short(DevModeBlob::kPaperSize);
        // A size given by its measures: a listed paper of that size, else (where the
        // queue takes them) a custom size.
        const bool bySize = (f & DM_PAPERLENGTH) && (f & DM_PAPERWIDTH) &&
                            (!(f & DM_PAPERSIZE) || paper == DMPAPER_USER);
        if (bySize) {
            const int w = in.Short(DevModeBlob::kPaperWidth),
                      l = in.Short(DevModeBlob::kPaperLength);
            const int i = w > 0 && l > 0 ? PaperForSize(w, l) : -1;
            if (i == -1)
                return false;
            if (i == -2) {
                settings.SetShort(DevModeBlob::kPaperSize, DMPAPER_USER);
                settings.SetShort(DevModeBlob::kPaperWidth, SHORT(w));
                settings.SetShort(DevModeBlob::kPaperLength, SHORT(l));
                settings.SetFields(settings.dmFields() | DM_PAPERLENGTH | DM_PAPERWIDTH);
                SetFormName(settings, CustomMedia(w, l).name);
            } else {
                paper = SHORT(i + 1);
            }
        }
        if ((f & DM_PAPERSIZE) && !bySize && (paper < 1 || paper > SHORT(m_q.media.size())))
            return false;
        const SHORT copies = in.Short(DevModeBlob::kCopies);
        if ((f & DM_COPIES) && (copies < 1 || copies > m_q.copies))
            return false;
        static const std::pair<std::size_t, DWORD> kCopied[] = {
            {DevModeBlob::kOrientation, DM_ORIENTATION},
            {DevModeBlob::kPaperSize, DM_PAPERSIZE},
            {DevModeBlob::kCopies, DM_COPIES},
            {DevModeBlob::kPrintQuality, DM_PRINTQUALITY},
            {DevModeBlob::kYResolution, DM_YRESOLUTION},
            {DevModeBlob::kColor, DM_COLOR}};
        for (auto [off, bit] : kCopied)
            if ((f & bit) && !(bySize && bit == DM_PAPERSIZE))
                settings.Set16(off, in.Get16(off));
        // A paper chosen by number names its form; a form name alone (stable or
        // displayed) chooses the paper.
        if (bySize) {
            if (paper != DMPAPER_USER) {
                settings.SetShort(DevModeBlob::kPaperSize, paper);
                SetFormName(settings, m_q.media[paper - 1].name);
            }
        } else if (f & DM_PAPERSIZE) {
            SetFormName(settings, m_q.media[paper - 1].name);
        } else if (f & DM_FORMNAME) {
            const int i = FindMedia(FormName(in));
            if (i < 0)
                return false;
            settings.SetShort(DevModeBlob::kPaperSize, SHORT(i + 1));
            SetFormName(settings, m_q.media[i].name);
        }
        return true;
    }
    bool Prompt(QWidget*, const PrinterRecord&, DevModeBlob&) override { return true; }
    LONG Capabilities(const PrinterRecord&, WORD cap, void* out, std::size_t outSize,
                      const DevModeBlob&) override {
        auto* b = static_cast<BYTE*>(out);
        const std::size_t n = m_q.media.size();
        auto fits = [&](std::size_t need) { return !out || outSize >= need; };
        switch (cap) {
        case DC_FIELDS:
            return LONG(Fields());
        case DC_PAPERS:
            if (!fits(2 * n))
                return -1;
            for (std::size_t i = 0; b && i < n; ++i) {
                b[2 * i] = BYTE(i + 1);
                b[2 * i + 1] = BYTE((i + 1) >> 8);
            }
            return LONG(n);
        case DC_PAPERNAMES:
            if (!fits(n * kPaperNameSize))
                return -1;
            for (std::size_t i = 0; b && i < n; ++i) {
                const std::string& name = m_q.media[i].display;
                std::memset(b + i * kPaperNameSize, 0, kPaperNameSize);
                std::memcpy(b + i * kPaperNameSize, name.data(),
                            std::min<std::size_t>(name.size(), kPaperNameSize - 1));
            }
            return LONG(n);
        case DC_PAPERSIZE:
            if (!fits(n * kPaperSizeBytes))
                return -1;
            for (std::size_t i = 0; b && i < n; ++i) {
                LONG xy[2] = {m_q.media[i].widthTenths, m_q.media[i].lengthTenths};
                std::memcpy(b + 8 * i, xy, 8);
            }
            return LONG(n);
        case DC_ENUMRESOLUTIONS:
            if (!fits(m_q.res.size() * kResolutionBytes))
                return -1;
            for (std::size_t i = 0; b && i < m_q.res.size(); ++i) {
                LONG xy[2] = {m_q.res[i].first, m_q.res[i].second};
                std::memcpy(b + 8 * i, xy, 8);
            }
            return LONG(m_q.res.size());
        case DC_BINNAMES:
            if (!fits(m_q.sources.size() * kBinNameSize))
                return -1;
            for (std::size_t i = 0; b && i < m_q.sources.size(); ++i) {
                std::memset(b + i * kBinNameSize, 0, kBinNameSize);
                std::memcpy(b + i * kBinNameSize, m_q.sources[i].data(),
                            std::min(m_q.sources[i].size(), kBinNameSize - 1));
            }
            return LONG(m_q.sources.size());
        case DC_COPIES:
            return m_q.copies;
        case DC_ORIENTATION:
            return 90;
        case DC_COLORDEVICE:
            return m_q.color ? 1 : 0;
        case DC_SIZE:
            return DEVMODE_PUBLIC_SIZE;
        case DC_EXTRA:
            return 0;
        default:
            return -1;
        }
    }
    // A custom size by its PWG name ("custom_WxHmm"), with the default paper's margins.
    Media CustomMedia(int widthTenths, int lengthTenths) const {
        Media m = m_q.media[m_q.defaultMedia];
        m.widthTenths = widthTenths;
        m.lengthTenths = lengthTenths;
        m.widthHundredths = widthTenths * 10;
        m.lengthHundredths = lengthTenths * 10;
        m.name = CupsCustomSizeName(m.widthHundredths, m.lengthHundredths);
        m.display = DisplayName(m.name, m.widthHundredths, m.lengthHundredths);
        if (m.left + m.right >= m.widthHundredths || m.top + m.bottom >= m.lengthHundredths)
            m.left = m.right = m.top = m.bottom = 0;
        return m;
    }
    Media MediaOf(const DevModeBlob& s) const {
        const int i = s.Short(DevModeBlob::kPaperSize) - 1;
        if (i + 1 == DMPAPER_USER && TakesCustomSizes()) {
            const int w = s.Short(DevModeBlob::kPaperWidth), l = s.Short(DevModeBlob::kPaperLength);
            if (PaperForSize(w, l) == -2)
                return CustomMedia(w, l);
        }
        return (i >= 0 && i < int(m_q.media.size())) ? m_q.media[i] : m_q.media[m_q.defaultMedia];
    }
    PageGeometry Geometry(const PrinterRecord&, const DevModeBlob& s) override {
        PageGeometry g;
        g.dpiX = s.Short(DevModeBlob::kPrintQuality) > 0 ? s.Short(DevModeBlob::kPrintQuality)
                                                         : m_q.res[m_q.defaultRes].first;
        g.dpiY =
            s.Short(DevModeBlob::kYResolution) > 0 ? s.Short(DevModeBlob::kYResolution) : g.dpiX;
        const Media m = MediaOf(s);
        auto dots = [](int hundredths, int dpi) { return int((long long)hundredths * dpi / 2540); };
        g.widthDots = dots(m.widthHundredths, g.dpiX);
        g.lengthDots = dots(m.lengthHundredths, g.dpiY);
        g.offsetX = dots(m.left, g.dpiX);
        g.offsetY = dots(m.top, g.dpiY);
        g.printableWidth = g.widthDots - g.offsetX - dots(m.right, g.dpiX);
        g.printableLength = g.lengthDots - g.offsetY - dots(m.bottom, g.dpiY);
        if (s.Short(DevModeBlob::kOrientation) == DMORIENT_LANDSCAPE) {
            std::swap(g.widthDots, g.lengthDots);
            std::swap(g.offsetX, g.offsetY);
            std::swap(g.printableWidth, g.printableLength);
        }
        g.monochrome = !m_q.color || s.Short(DevModeBlob::kColor) != DMCOLOR_COLOR;
        return g;
    }
    bool Deliver(const PrinterRecord& printer, const PrintedJob& job) override {
        const DevModeBlob settings =
            job.settings.IsEmpty() ? DefaultDevMode(printer) : job.settings;
        const PageGeometry g = Geometry(printer, settings);
        const Media m = MediaOf(settings);
        const bool landscape = settings.Short(DevModeBlob::kOrientation) == DMORIENT_LANDSCAPE;
        CupsJobOptions o;
        o.media = m.name;
        o.copies = std::max<int>(1, settings.Short(DevModeBlob::kCopies));
        o.landscape = landscape;
        // A queue with one resolution has nothing to choose. A queue driven by a PPD
        // runs its filters at the PPD's own choice: that is sent as well.
        if (m_q.res.size() > 1) {
            o.resolution = g.dpiX;
            o.driverResolution = PpdResolutionChoice(printer.name, g.dpiX, g.dpiY);
        }
        QSizeF paper(m.widthHundredths / 100.0, m.lengthHundredths / 100.0);
        if (landscape)
            paper.transpose();
        // A stopped queue would keep the job without telling anyone: the job fails
        // with the reason the server gives for the stop.
        std::string why;
        if (CupsQueueIsStopped(printer.name, why)) {
            SetLastSpoolerError("The printer \"" + printer.name + "\" is stopped" +
                                (why.empty() ? std::string(".") : ": " + why));
            return false;
        }
        return SendPagesToCupsQueue(printer.name, job, g.dpiX, g.dpiY, g.monochrome, o, paper);
    }
    bool ControlJob(const PrinterRecord& printer, DWORD jobId, DWORD command) override {
        return ControlCupsJob(printer.name, jobId, command);
    }

private:
    QueueInfo m_q;
};

std::string DisplayName(const std::string& name, int widthHundredths, int lengthHundredths) {
    // Well-known sizes by their short names; others by their measure, the same
    // under every locale.
    // A custom size gets its bare measures as a short name ("0.75x2"): it is shown by
    // its measure like any other size without a name.
    const bool custom = name.rfind("custom_", 0) == 0;
    if (pwg_media_t* pwg = pwgMediaForPWG(name.c_str()); pwg && pwg->ppd && !custom)
        return pwg->ppd;
    char text[64];
    SnprintfC(text, sizeof text, "%g x %g mm", widthHundredths / 100.0, lengthHundredths / 100.0);
    return text;
}

Media MediaFrom(ipp_t* col, const std::string& name) {
    Media m;
    m.name = name;
    if (ipp_attribute_t* size = ippFindAttribute(col, "media-size", IPP_TAG_BEGIN_COLLECTION)) {
        ipp_t* s = ippGetCollection(size, 0);
        if (ipp_attribute_t* x = ippFindAttribute(s, "x-dimension", IPP_TAG_INTEGER))
            m.widthHundredths = ippGetInteger(x, 0);
        if (ipp_attribute_t* y = ippFindAttribute(s, "y-dimension", IPP_TAG_INTEGER))
            m.lengthHundredths = ippGetInteger(y, 0);
    }
    auto margin = [&](const char* attr) {
        ipp_attribute_t* a = ippFindAttribute(col, attr, IPP_TAG_INTEGER);
        return a ? std::clamp(ippGetInteger(a, 0), 0, 10'000'000) : 0;
    };
    m.left = margin("media-left-margin");
    m.top = margin("media-top-margin");
    m.right = margin("media-right-margin");
    m.bottom = margin("media-bottom-margin");
    return m;
}

// The name shown for a paper source keyword ("tray-1" is "Tray 1"): words
// capitalised, within a paper-source name's size. Keywords are plain ASCII; any
// other byte a server sends is left out. Empty when nothing is left.
std::string SourceName(const std::string& keyword) {
    std::string out;
    bool wordStart = true;
    for (const char c : keyword) {
        if (out.size() == kBinNameSize - 1)
            break;
        if (c == '-' || c == '_' || c == ' ') {
            if (!out.empty() && out.back() != ' ')
                out.push_back(' ');
            wordStart = true;
        } else if (c > ' ' && c < 0x7F) {
            out.push_back(wordStart && c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c);
            wordStart = false;
        }
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// Resolutions a settings blob can hold.
bool Sane(std::pair<int, int> r) {
    return r.first > 0 && r.second > 0 && r.first <= 9600 && r.second <= 9600;
}

std::string Str(ipp_attribute_t* a, int i) {
    const char* v = ippGetString(a, i, nullptr);
    return v ? v : "";
}

// The listed paper of a name (-1: none).
int FindListed(const std::vector<Media>& media, const std::string& name) {
    if (name.empty())
        return -1;
    for (std::size_t i = 0; i < media.size(); ++i)
        if (media[i].name == name)
            return int(i);
    return -1;
}

// The listed paper of a size (hundredths of a millimetre, within a tenth of a
// millimetre); with like, the one of its margins where several have the size.
int ListedOfSize(const std::vector<Media>& media, int width, int length, const Media* like) {
    int found = -1;
    for (std::size_t i = 0; i < media.size(); ++i) {
        const Media& m = media[i];
        if (std::abs(m.widthHundredths - width) > 10 || std::abs(m.lengthHundredths - length) > 10)
            continue;
        if (found < 0)
            found = int(i);
        if (like && m.left == like->left && m.top == like->top && m.right == like->right &&
            m.bottom == like->bottom)
            return int(i);
    }
    return found;
}

// A resolution as an option gives it: "300dpi", "300x600dpi" or in dots per
// centimetre; (0, 0) when it is none of these.
std::pair<int, int> ResolutionOfText(const std::string& text) {
    int x = 0, y = 0;
    char unit[8] = "";
    const int n = std::sscanf(text.c_str(), "%6dx%6d%7s", &x, &y, unit);
    if (n < 3) {
        y = 0;
        if (std::sscanf(text.c_str(), "%6d%7s", &x, unit) != 2)
            return {0, 0};
        y = x;
    }
    if (!std::strcmp(unit, "dpcm"))
        return {int(x * 2.54 + 0.5), int(y * 2.54 + 0.5)};
    if (std::strcmp(unit, "dpi"))
        return {0, 0};
    return {x, y};
}

// The user's defaults of a queue over its own: the paper ("media" or the PPD's
// "PageSize", by name or by size) and the resolution ("printer-resolution" or the
// PPD's "Resolution"), each only when the queue offers it.
void ApplyUserDefaults(QueueInfo& q, const std::map<std::string, std::string>& options) {
    for (const char* key : {"PageSize", "media"}) {
        const auto it = options.find(key);
        if (it == options.end())
            continue;
        // "media" may name the paper with its source and type: "A4,tray-1".
        std::string rest = it->second;
        while (!rest.empty()) {
            const std::size_t comma = rest.find(',');
            const std::string word = rest.substr(0, comma);
            rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
            int i = FindListed(q.media, word);
            for (std::size_t k = 0; i < 0 && k < q.media.size(); ++k)
                if (q.media[k].display == word)
                    i = int(k);
            if (i < 0) {
                pwg_media_t* pwg = pwgMediaForPWG(word.c_str());
                if (!pwg)
                    pwg = pwgMediaForPPD(word.c_str());
                if (!pwg)
                    pwg = pwgMediaForLegacy(word.c_str());
                if (pwg)
                    i = ListedOfSize(q.media, pwg->width, pwg->length, nullptr);
                // A PPD's size by its measure in points: "w81h252".
                int w = 0, l = 0;
                char end = 0;
                if (i < 0 && std::sscanf(word.c_str(), "w%6dh%6d%c", &w, &l, &end) == 2 && w > 0 &&
                    l > 0)
                    i = ListedOfSize(q.media, w * 2540 / 72, l * 2540 / 72, nullptr);
            }
            if (i >= 0) {
                q.defaultMedia = i;
                break;
            }
        }
    }
    for (const char* key : {"Resolution", "printer-resolution"}) {
        const auto it = options.find(key);
        if (it == options.end())
            continue;
        const std::pair<int, int> r = ResolutionOfText(it->second);
        for (std::size_t i = 0; i < q.res.size(); ++i)
            if (q.res[i] == r)
                q.defaultRes = int(i);
    }
}

// One queue from the attributes of its group in a CUPS-Get-Printers answer.
QueueInfo QueueFrom(ipp_t* response, ipp_attribute_t*& attr, const CupsUserDefaults& user) {
    QueueInfo q;
    std::vector<std::string> names;
    std::vector<ipp_t*> cols;
    std::string defaultName;
    ipp_t* defaultCol = nullptr;
    std::pair<int, int> defaultRes{0, 0};
    auto resolution = [](ipp_attribute_t* a, int i) {
        if (ippGetValueTag(a) != IPP_TAG_RESOLUTION)
            return std::pair<int, int>{0, 0};
        int y = 0;
        ipp_res_t units = IPP_RES_PER_INCH;
        const int x = ippGetResolution(a, i, &y, &units);
        // The units are the byte the server sent: compared as a number, never loaded
        // as the enumeration (any value may come); dots per centimetre are converted
        // within the range a settings blob can hold.
        int unit = 0;
        static_assert(sizeof unit == sizeof units);
        std::memcpy(&unit, &units, sizeof unit);
        if (unit == IPP_RES_PER_CM) {
            auto perInch = [](int v) { return int(std::clamp(v * 2.54 + 0.5, -1.0, 1e6)); };
            return std::pair<int, int>{perInch(x), perInch(y)};
        }
        return std::pair<int, int>{x, y};
    };
    for (; attr && ippGetGroupTag(attr) == IPP_TAG_PRINTER; attr = ippNextAttribute(response)) {
        const char* n = ippGetName(attr);
        if (!n)
            break;
        const std::string name(n);
        const int count = std::min(ippGetCount(attr), 1000);
        if (name == "printer-name")
            q.name = Str(attr, 0);
        else if (name == "printer-state")
            q.stopped = ippGetInteger(attr, 0) == IPP_PSTATE_STOPPED;
        else if (name == "printer-is-accepting-jobs")
            q.accepting = ippGetBoolean(attr, 0) != 0;
        else if (name == "printer-state-message")
            q.stateMessage = Str(attr, 0);
        else if (name == "media-supported")
            for (int i = 0; i < count; ++i)
                names.push_back(Str(attr, i));
        else if (name == "media-col-database")
            for (int i = 0; i < count; ++i)
                cols.push_back(ippGetCollection(attr, i));
        else if (name == "media-default") {
            // A server may report the attribute more than once: the first name counts.
            for (int i = 0; i < count && defaultName.empty(); ++i)
                defaultName = Str(attr, i);
        } else if (name == "media-col-default" && !defaultCol)
            defaultCol = ippGetCollection(attr, 0);
        else if (name == "media-source-supported") {
            for (int i = 0; i < std::min(count, 64); ++i)
                if (std::string shown = SourceName(Str(attr, i)); !shown.empty())
                    q.sources.push_back(std::move(shown));
        } else if (name == "printer-resolution-supported") {
            for (int i = 0; i < std::min(count, 64); ++i)
                if (auto r = resolution(attr, i); Sane(r))
                    q.res.push_back(r);
        } else if (name == "printer-resolution-default")
            defaultRes = resolution(attr, 0);
        else if (name == "copies-supported") {
            int upper = 1;
            ippGetRange(attr, 0, &upper);
            q.copies = std::clamp(upper, 1, 9999);
        } else if (name == "print-color-mode-supported")
            for (int i = 0; i < count; ++i)
                if (const char* v = ippGetString(attr, i, nullptr); v && !std::strcmp(v, "color"))
                    q.color = true;
    }
    // The database lists the sizes in the order of the names when it has one per name.
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The range of custom sizes is a pair of names, not paper to list.
        const bool customMin = names[i].rfind("custom_min_", 0) == 0;
        if (customMin || names[i].rfind("custom_max_", 0) == 0) {
            if (pwg_media_t* pwg = pwgMediaForPWG(names[i].c_str())) {
                constexpr int kMax = 10'000'000;
                (customMin ? q.customMinWidth : q.customMaxWidth) = std::clamp(pwg->width, 0, kMax);
                (customMin ? q.customMinLength : q.customMaxLength) =
                    std::clamp(pwg->length, 0, kMax);
            }
            continue;
        }
        Media m;
        if (cols.size() == names.size()) {
            m = MediaFrom(cols[i], names[i]);
        } else if (pwg_media_t* pwg = pwgMediaForPWG(names[i].c_str())) {
            m.name = names[i];
            m.widthHundredths = pwg->width;
            m.lengthHundredths = pwg->length;
        }
        // Up to 100 m of paper; margins within it.
        constexpr int kMax = 10'000'000;
        if (m.widthHundredths <= 0 || m.lengthHundredths <= 0 || m.widthHundredths > kMax ||
            m.lengthHundredths > kMax || m.left + m.right >= m.widthHundredths ||
            m.top + m.bottom >= m.lengthHundredths)
            continue;
        m.widthTenths = (m.widthHundredths + 5) / 10;
        m.lengthTenths = (m.lengthHundredths + 5) / 10;
        m.display = DisplayName(m.name, m.widthHundredths, m.lengthHundredths);
        q.media.push_back(std::move(m));
    }
    // The default paper by its name; a server that names none (or one it does not
    // list) gives it as a collection of its size.
    int byName = FindListed(q.media, defaultName);
    if (byName < 0 && defaultCol) {
        const Media col = MediaFrom(defaultCol, "");
        byName = ListedOfSize(q.media, col.widthHundredths, col.lengthHundredths, &col);
    }
    if (byName >= 0)
        q.defaultMedia = byName;
    for (std::size_t i = 0; i < q.res.size(); ++i)
        if (q.res[i] == defaultRes)
            q.defaultRes = int(i);
    if (auto own = user.find(q.name); own != user.end())
        ApplyUserDefaults(q, own->second);
    return q;
}

} // namespace

std::vector<PrinterRecord> CupsPrintersFromAnswer(ipp_t* answer, const std::string& defaultQueue,
                                                  const CupsUserDefaults& user) {
    std::vector<PrinterRecord> out;
    for (ipp_attribute_t* attr = ippFirstAttribute(answer); attr;) {
        while (attr && ippGetGroupTag(attr) != IPP_TAG_PRINTER)
            attr = ippNextAttribute(answer);
        if (!attr)
            break;
        QueueInfo q = QueueFrom(answer, attr, user);
        if (attr)
            attr = ippNextAttribute(answer);
        // A name is unique: a second group of the same name is not another queue.
        if (q.name.empty() ||
            std::any_of(out.begin(), out.end(), [&](auto& r) { return r.name == q.name; }))
            continue;
        PrinterRecord r;
        r.name = q.name;
        r.port = "QUEUE:" + q.name;
        r.driverName = "CUPS";
        if (q.name == defaultQueue)
            r.attributes |= PRINTER_ATTRIBUTE_DEFAULT;
        if (q.stopped)
            r.status |= PRINTER_STATUS_PAUSED;
        if (!q.accepting)
            r.status |= PRINTER_STATUS_NOT_AVAILABLE;
        // Why it is stopped or refusing, in the server's words.
        if (q.stopped || !q.accepting)
            r.comment = q.stateMessage;
        r.driver = std::make_shared<CupsDriver>(std::move(q));
        out.push_back(std::move(r));
    }
    return out;
}

bool CupsQueueIsStopped(const std::string& queue, std::string& message) {
    message.clear();
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                     "/printers/%s", queue.c_str());
    static const char* const kWanted[] = {"printer-state", "printer-state-message"};
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  int(std::size(kWanted)), nullptr, kWanted);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ipp_t* answer = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    if (!answer)
        return false; // the job's own request will say what is wrong
    bool stopped = false;
    if (ipp_attribute_t* a = ippFindAttribute(answer, "printer-state", IPP_TAG_ENUM))
        stopped = ippGetInteger(a, 0) == IPP_PSTATE_STOPPED;
    if (ipp_attribute_t* a = ippFindAttribute(answer, "printer-state-message", IPP_TAG_TEXT))
        message = Str(a, 0);
    ippDelete(answer);
    return stopped;
}

// Every queue of the server with what its settings need in one request, and
// the default queue.
std::vector<PrinterRecord> EnumerateCupsPrinters() {
    static const char* const kWanted[] = {"printer-name",
                                          "printer-state",
                                          "printer-is-accepting-jobs",
                                          "printer-state-message",
                                          "media-supported",
                                          "media-col-database",
                                          "media-default",
                                          "media-col-default",
                                          "media-source-supported",
                                          "printer-resolution-supported",
                                          "printer-resolution-default",
                                          "copies-supported",
                                          "print-color-mode-supported"};
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  int(std::size(kWanted)), nullptr, kWanted);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ipp_t* answer = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    if (!answer)
        return {};
    std::vector<PrinterRecord> out;
    if (ippFirstAttribute(answer)) {
        const char* def = cupsGetDefault2(CUPS_HTTP_DEFAULT);
        out = CupsPrintersFromAnswer(answer, def ? def : "", ReadUserDefaults());
    }
    ippDelete(answer);
    return out;
}

bool WriteJobPdf(const QString& path, const PrintedJob& job, int dpiX, int dpiY, bool monochrome,
                 QSizeF paperMm) {
    if (job.pages.empty() || dpiX <= 0 || dpiY <= 0)
        return false;
    QPdfWriter writer(path);
    writer.setCreator(QStringLiteral("Zelvo"));
    writer.setTitle(QString::fromStdString(job.document));
    // Painter units are the page's dots; a different vertical resolution is
    // a scale of the painter.
    writer.setResolution(dpiX);
    QPainter painter;
    for (std::size_t i = 0; i < job.pages.size(); ++i) {
        QImage img = job.pages[i];
        if (monochrome && img.format() != QImage::Format_Mono)
            img = img.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
        const QSizeF natural(img.width() * 25.4 / dpiX, img.height() * 25.4 / dpiY);
        // The page is the paper when the image is the paper's (dots are whole, so a
        // little short); a page of another size keeps its own.
        const double dotMm = 25.4 / std::min(dpiX, dpiY);
        QSizeF page = natural;
        if (paperMm.isValid() && paperMm.width() >= natural.width() - dotMm / 2 &&
            paperMm.height() >= natural.height() - dotMm / 2 &&
            paperMm.width() - natural.width() < 2 * dotMm &&
            paperMm.height() - natural.height() < 2 * dotMm)
            page = paperMm;
        writer.setPageSize(
            QPageSize(page, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        if (i == 0) {
            if (!painter.begin(&writer))
                return false;
        } else if (!writer.newPage()) {
            return false;
        }
        painter.save();
        painter.scale(1.0, double(dpiX) / dpiY);
        painter.drawImage(QPointF(0, 0), img);
        painter.restore();
    }
    return painter.end();
}

bool SendPagesToCupsQueue(const std::string& queue, const PrintedJob& job, int dpiX, int dpiY,
                          bool monochrome, const CupsJobOptions& options, QSizeF paperMm) {
    QTemporaryDir dir;
    if (!dir.isValid() || job.pages.empty()) {
        SetLastSpoolerError("The job could not be prepared.");
        return false;
    }
    const QString file = dir.filePath("job.pdf");
    if (!WriteJobPdf(file, job, dpiX, dpiY, monochrome, paperMm)) {
        SetLastSpoolerError("The job could not be prepared.");
        return false;
    }
    cups_option_t* opts = nullptr;
    int n = 0;
    // The page images are already at the paper's size: never fit them again.
    n = cupsAddOption("print-scaling", "none", n, &opts);
    if (!options.media.empty())
        n = cupsAddOption("media", options.media.c_str(), n, &opts);
    if (options.copies > 1)
        n = cupsAddIntegerOption("copies", options.copies, n, &opts);
    n = cupsAddOption("orientation-requested", options.landscape ? "4" : "3", n, &opts);
    if (options.resolution > 0) {
        const std::string res = std::to_string(options.resolution) + "dpi";
        n = cupsAddOption("printer-resolution", res.c_str(), n, &opts);
    }
    if (!options.driverResolution.empty())
        n = cupsAddOption("Resolution", options.driverResolution.c_str(), n, &opts);
    const std::string path = file.toStdString();
    const int id = cupsPrintFile(queue.c_str(), path.c_str(),
                                 job.document.empty() ? "Label" : job.document.c_str(), n, opts);
    cupsFreeOptions(n, opts);
    if (id <= 0) {
        const char* why = cupsLastErrorString();
        SetLastSpoolerError(why && *why ? why : "The print server refused the job.");
        return false;
    }
    return true;
}

bool ControlCupsJob(const std::string& queue, DWORD jobId, DWORD command) {
    if (jobId == 0 || jobId > DWORD(INT32_MAX))
        return false;
    if (command == JOB_CONTROL_CANCEL)
        return cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.c_str(), int(jobId), 0) == IPP_STATUS_OK;
    ipp_op_t op;
    if (command == JOB_CONTROL_PAUSE)
        op = IPP_OP_HOLD_JOB;
    else if (command == JOB_CONTROL_RESUME)
        op = IPP_OP_RELEASE_JOB;
    else
        return false;
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                     "/printers/%s", queue.c_str());
    ipp_t* request = ippNewRequest(op);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", int(jobId));
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/jobs/"));
    return cupsLastError() <= IPP_STATUS_OK_CONFLICTING;
}

void ReadLpOptions(const std::string& text, CupsUserDefaults& into) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        // "Dest" or "Default", the queue, then its options.
        std::size_t p = line.find_first_not_of(" \t");
        if (p == std::string::npos)
            continue;
        const std::size_t wordEnd = line.find_first_of(" \t", p);
        if (wordEnd == std::string::npos)
            continue;
        const std::string word = line.substr(p, wordEnd - p);
        if (strcasecmp(word.c_str(), "Dest") != 0 && strcasecmp(word.c_str(), "Default") != 0)
            continue;
        p = line.find_first_not_of(" \t", wordEnd);
        if (p == std::string::npos)
            continue;
        std::size_t nameEnd = line.find_first_of(" \t", p);
        if (nameEnd == std::string::npos)
            nameEnd = line.size();
        const std::string queue = line.substr(p, nameEnd - p);
        if (queue.find('/') != std::string::npos)
            continue;
        cups_option_t* options = nullptr;
        const int n = cupsParseOptions(line.c_str() + nameEnd, 0, &options);
        auto& defaults = into[queue];
        for (int i = 0; i < n; ++i)
            if (options[i].name && options[i].value)
                defaults[options[i].name] = options[i].value;
        cupsFreeOptions(n, options);
    }
}

CupsUserDefaults ReadUserDefaults() {
    CupsUserDefaults defaults;
    std::vector<std::string> files;
    const char* root = std::getenv("CUPS_SERVERROOT");
    files.push_back(std::string(root && *root ? root : "/etc/cups") + "/lpoptions");
    if (const char* home = std::getenv("HOME"); home && *home)
        files.push_back(std::string(home) + "/.cups/lpoptions");
    for (const std::string& path : files) {
        QFile f(QString::fromLocal8Bit(path.c_str()));
        // A file of options is small; a larger one is not read whole.
        if (f.open(QIODevice::ReadOnly))
            ReadLpOptions(f.read(1 << 20).toStdString(), defaults);
    }
    return defaults;
}

std::string PpdResolutionChoice(const std::string& queue, int dpiX, int dpiY) {
    char path[1024] = "";
    time_t modified = 0;
    if (cupsGetPPD3(CUPS_HTTP_DEFAULT, queue.c_str(), &modified, path, sizeof path) !=
        HTTP_STATUS_OK)
        return {};
    std::string choice;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (ppd_file_t* ppd = ppdOpenFile(path)) {
        if (ppd_option_t* option = ppdFindOption(ppd, "Resolution")) {
            for (int i = 0; i < option->num_choices && choice.empty(); ++i)
                if (ResolutionOfText(option->choices[i].choice) == std::pair<int, int>{dpiX, dpiY})
                    choice = option->choices[i].choice;
        }
        ppdClose(ppd);
    }
#pragma GCC diagnostic pop
    ::unlink(path);
    return choice;
}

std::string CupsCustomSizeName(int widthHundredths, int lengthHundredths) {
    char name[64] = "";
    pwgFormatSizeName(name, sizeof name, "custom", nullptr, widthHundredths, lengthHundredths,
                      nullptr);
    return name;
}
