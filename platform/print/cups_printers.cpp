#include "platform/print/cups_printers.h"

#include <cups/cups.h>

#include <QTemporaryDir>

#include <cstring>

namespace {

struct Media {
    std::string name;
    int widthTenths = 0, lengthTenths = 0;
    int left = 0, top = 0, right = 0, bottom = 0; // hundredths of a millimetre
};

// A CUPS queue's settings: the public part only, no private part.
class CupsDriver : public PrinterDriver {
public:
    CupsDriver(std::vector<Media> media, std::vector<std::pair<int, int>> resolutions, int copies,
               bool color)
        : m_media(std::move(media)), m_res(std::move(resolutions)), m_copies(copies),
          m_color(color) {
        if (m_res.empty())
            m_res.push_back({300, 300});
    }

    DevModeBlob DefaultDevMode(const PrinterRecord& printer) override {
        DevModeBlob d = DevModeBlob::Create(printer.name, 0);
        d.SetFields(Fields());
        d.SetShort(DevModeBlob::kOrientation, DMORIENT_PORTRAIT);
        d.SetShort(DevModeBlob::kPaperSize, 1);
        d.SetShort(DevModeBlob::kCopies, 1);
        d.SetShort(DevModeBlob::kPrintQuality, SHORT(m_res.front().first));
        d.SetShort(DevModeBlob::kYResolution, SHORT(m_res.front().second));
        d.SetShort(DevModeBlob::kColor, m_color ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME);
        return d;
    }
    DWORD Fields() const {
        return DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PRINTQUALITY | DM_YRESOLUTION |
               (m_color ? DM_COLOR : 0);
    }
    bool Merge(const PrinterRecord&, DevModeBlob& settings, const DevModeBlob& in) override {
        if (!in.IsWellFormed())
            return false;
        const DWORD f = in.dmFields() & Fields();
        const SHORT paper = in.Short(DevModeBlob::kPaperSize);
        if ((f & DM_PAPERSIZE) && (paper < 1 || paper > SHORT(m_media.size())))
            return false;
        const SHORT copies = in.Short(DevModeBlob::kCopies);
        if ((f & DM_COPIES) && (copies < 1 || copies > m_copies))
            return false;
        static const std::pair<std::size_t, DWORD> kCopied[] = {
            {DevModeBlob::kOrientation, DM_ORIENTATION}, {DevModeBlob::kPaperSize, DM_PAPERSIZE},
            {DevModeBlob::kCopies, DM_COPIES},           {DevModeBlob::kPrintQuality, DM_PRINTQUALITY},
            {DevModeBlob::kYResolution, DM_YRESOLUTION}, {DevModeBlob::kColor, DM_COLOR}};
        for (auto [off, bit] : kCopied)
            if (f & bit)
                settings.Set16(off, in.Get16(off));
        return true;
    }
    bool Prompt(QWidget*, const PrinterRecord&, DevModeBlob&) override { return true; }
    LONG Capabilities(const PrinterRecord&, WORD cap, void* out, std::size_t outSize,
                      const DevModeBlob&) override {
        auto* b = static_cast<BYTE*>(out);
        const std::size_t n = m_media.size();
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
                std::memset(b + i * kPaperNameSize, 0, kPaperNameSize);
                std::memcpy(b + i * kPaperNameSize, m_media[i].name.data(),
                            std::min<std::size_t>(m_media[i].name.size(), kPaperNameSize - 1));
            }
            return LONG(n);
        case DC_PAPERSIZE:
            if (!fits(n * kPaperSizeBytes))
                return -1;
            for (std::size_t i = 0; b && i < n; ++i) {
                LONG xy[2] = {m_media[i].widthTenths, m_media[i].lengthTenths};
                std::memcpy(b + 8 * i, xy, 8);
            }
            return LONG(n);
        case DC_ENUMRESOLUTIONS:
            if (!fits(m_res.size() * kResolutionBytes))
                return -1;
            for (std::size_t i = 0; b && i < m_res.size(); ++i) {
                LONG xy[2] = {m_res[i].first, m_res[i].second};
                std::memcpy(b + 8 * i, xy, 8);
            }
            return LONG(m_res.size());
        case DC_COPIES:
            return m_copies;
        case DC_ORIENTATION:
            return 90;
        case DC_COLORDEVICE:
            return m_color ? 1 : 0;
        case DC_SIZE:
            return DEVMODE_PUBLIC_SIZE;
        case DC_EXTRA:
            return 0;
        default:
            return -1;
        }
    }
    PageGeometry Geometry(const PrinterRecord&, const DevModeBlob& s) override {
        PageGeometry g;
        g.dpiX = s.Short(DevModeBlob::kPrintQuality) > 0 ? s.Short(DevModeBlob::kPrintQuality)
                                                         : m_res.front().first;
        g.dpiY = s.Short(DevModeBlob::kYResolution) > 0 ? s.Short(DevModeBlob::kYResolution) : g.dpiX;
        const int i = s.Short(DevModeBlob::kPaperSize) - 1;
        const Media m = (i >= 0 && i < int(m_media.size())) ? m_media[i] : Media{"A4", 2100, 2970};
        auto dots = [](int tenths, int dpi) { return int((long long)tenths * dpi / 254); };
        auto hdots = [](int hundredths, int dpi) { return int((long long)hundredths * dpi / 2540); };
        g.widthDots = dots(m.widthTenths, g.dpiX);
        g.lengthDots = dots(m.lengthTenths, g.dpiY);
        g.offsetX = hdots(m.left, g.dpiX);
        g.offsetY = hdots(m.top, g.dpiY);
        g.printableWidth = g.widthDots - g.offsetX - hdots(m.right, g.dpiX);
        g.printableLength = g.lengthDots - g.offsetY - hdots(m.bottom, g.dpiY);
        if (s.Short(DevModeBlob::kOrientation) == DMORIENT_LANDSCAPE) {
            std::swap(g.widthDots, g.lengthDots);
            std::swap(g.offsetX, g.offsetY);
            std::swap(g.printableWidth, g.printableLength);
        }
        g.monochrome = !m_color || s.Short(DevModeBlob::kColor) != DMCOLOR_COLOR;
        return g;
    }
    bool Deliver(const PrinterRecord& printer, const PrintedJob& job) override {
        const PageGeometry g = Geometry(printer, DefaultDevMode(printer));
        return SendPagesToCupsQueue(printer.name, job, g.dpiX, g.dpiY, g.monochrome);
    }
    bool ControlJob(const PrinterRecord& printer, DWORD jobId, DWORD command) override {
        return ControlCupsJob(printer.name, jobId, command);
    }

private:
    std::vector<Media> m_media;
    std::vector<std::pair<int, int>> m_res;
    int m_copies;
    bool m_color;
};

std::shared_ptr<PrinterDriver> DriverFor(cups_dest_t* dest) {
    std::vector<Media> media;
    std::vector<std::pair<int, int>> res;
    int copies = 1;
    bool color = false;
    http_t* http = cupsConnectDest(dest, CUPS_DEST_FLAGS_NONE, 2000, nullptr, nullptr, 0, nullptr,
                                   nullptr);
    if (http) {
        if (cups_dinfo_t* info = cupsCopyDestInfo(http, dest)) {
            const int count = cupsGetDestMediaCount(http, dest, info, CUPS_MEDIA_FLAGS_DEFAULT);
            for (int i = 0; i < count && i < 1000; ++i) {
                cups_size_t size;
                if (!cupsGetDestMediaByIndex(http, dest, info, i, CUPS_MEDIA_FLAGS_DEFAULT, &size))
                    continue;
                const char* label =
                    cupsLocalizeDestMedia(http, dest, info, CUPS_MEDIA_FLAGS_DEFAULT, &size);
                media.push_back({label ? label : size.media, size.width / 10, size.length / 10,
                                 size.left, size.top, size.right, size.bottom});
            }
            if (ipp_attribute_t* a = cupsFindDestSupported(http, dest, info, "printer-resolution")) {
                for (int i = 0; i < ippGetCount(a) && i < 64; ++i) {
                    int y = 0;
                    ipp_res_t units;
                    const int x = ippGetResolution(a, i, &y, &units);
                    if (units == IPP_RES_PER_CM)
                        res.push_back({int(x * 2.54 + 0.5), int(y * 2.54 + 0.5)});
                    else
                        res.push_back({x, y});
                }
            }
            if (ipp_attribute_t* a = cupsFindDestSupported(http, dest, info, "copies")) {
                int upper = 1;
                ippGetRange(a, 0, &upper);
                copies = std::max(1, upper);
            }
            color = cupsCheckDestSupported(http, dest, info, "print-color-mode", "color") != 0;
            cupsFreeDestInfo(info);
        }
        httpClose(http);
    }
    if (media.empty())
        media.push_back({"A4", 2100, 2970, 423, 423, 423, 423});
    return std::make_shared<CupsDriver>(std::move(media), std::move(res), copies, color);
}

} // namespace

std::vector<PrinterRecord> EnumerateCupsPrinters() {
    std::vector<PrinterRecord> out;
    cups_dest_t* dests = nullptr;
    const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < n; ++i) {
        cups_dest_t* d = &dests[i];
        if (d->instance)
            continue;
        PrinterRecord r;
        r.name = d->name;
        r.port = std::string("QUEUE:") + d->name;
        r.driverName = "CUPS";
        if (d->is_default)
            r.attributes |= PRINTER_ATTRIBUTE_DEFAULT;
        if (const char* state = cupsGetOption("printer-state", d->num_options, d->options))
            if (std::strcmp(state, "5") == 0)
                r.status = PRINTER_STATUS_PAUSED;
        r.driver = DriverFor(d);
        out.push_back(std::move(r));
    }
    cupsFreeDests(n, dests);
    return out;
}

bool SendPagesToCupsQueue(const std::string& queue, const PrintedJob& job, int dpiX, int dpiY,
                          bool monochrome) {
    QTemporaryDir dir;
    if (!dir.isValid() || job.pages.empty())
        return false;
    std::vector<std::string> files;
    int n = 0;
    for (const QImage& page : job.pages) {
        QImage img = monochrome ? page.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither)
                                : page;
        img.setDotsPerMeterX(int(dpiX / 0.0254 + 0.5));
        img.setDotsPerMeterY(int(dpiY / 0.0254 + 0.5));
        const QString f = dir.filePath(QString("page%1.png").arg(++n));
        if (!img.save(f, "PNG"))
            return false;
        files.push_back(f.toStdString());
    }
    std::vector<const char*> names;
    for (auto& f : files)
        names.push_back(f.c_str());
    const int id = cupsPrintFiles(queue.c_str(), int(names.size()), names.data(),
                                  job.document.empty() ? "Label" : job.document.c_str(), 0, nullptr);
    return id > 0;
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
