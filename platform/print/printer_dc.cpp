/*
 * Offers printers as device contexts: callers draw into an image of the printable area, and each
 * finished page goes on as an image of the whole sheet. Make finds the printer, merges the
 * settings, takes the geometry from its driver and files a PrinterState under the new handle in
 * g_states; the other calls look it up there. A document runs StartDoc, then StartPage and EndPage
 * for each page, then EndDoc or AbortDoc. Pages go to the port's stream as they end or, without a
 * stream, gather in the job that EndDoc submits.
 */
#include "platform/print/printer_dc.h"

#include <QPainter>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace {

// What the print layer keeps beside a printer DC of the drawing layer.
struct PrinterState {
    PrinterRecord printer;
    DevModeBlob settings;
    PageGeometry geometry;
    // An information context has no page image, and StartDoc refuses it.
    bool infoOnly = false;
    QImage page; // the printable area; the DC draws here (must outlive the DC)
    // inPage is set only while inDoc is.
    bool inDoc = false, inPage = false;
    PrintedJob job;
    // Set when the port takes pages as they end; the job then keeps no pages.
    std::unique_ptr<PageStream> stream;
    // Stays set until the next StartDoc: later pages are not offered to the stream, and EndDoc
    // aborts it.
    bool streamFailed = false;
};

// Guards the map, not the fields of the states: Lookup's pointer is used after the lock is
// released.
std::mutex g_mutex;
// The states are held by pointer so that their address stays fixed, since a DC draws through the
// address of its state's page.
std::map<HDC, std::unique_ptr<PrinterState>> g_states;

// Relies on InfoFor giving every DC made here the DT_RASPRINTER technology.
bool IsLive(HDC dc) {
    return dc && ::GetDeviceCaps(dc, TECHNOLOGY) == DT_RASPRINTER;
}

// Drops the states of DCs the drawing layer has deleted. Caller holds g_mutex.
void PurgeLocked() {
    for (auto it = g_states.begin(); it != g_states.end();)
        it = IsLive(it->first) ? std::next(it) : g_states.erase(it);
}

PrinterState* Lookup(HDC dc) {
    std::lock_guard lock(g_mutex);
    PurgeLocked();
    auto it = g_states.find(dc);
    return it == g_states.end() ? nullptr : it->second.get();
}

// Width and height are the printable area; the physical size and offsets describe the sheet around
// it. The bit depth matches the format PageImage picks.
DeviceInfo InfoFor(const PageGeometry& g) {
    DeviceInfo i;
    i.width = g.printableWidth;
    i.height = g.printableLength;
    i.dpiX = g.dpiX;
    i.dpiY = g.dpiY;
    i.bitsPixel = g.monochrome ? 1 : 32;
    i.technology = DT_RASPRINTER;
    i.physicalWidth = g.widthDots;
    i.physicalHeight = g.lengthDots;
    i.offsetX = g.offsetX;
    i.offsetY = g.offsetY;
    return i;
}

bool SamePage(const PageGeometry& a, const PageGeometry& b) {
    return a.dpiX == b.dpiX && a.dpiY == b.dpiY && a.widthDots == b.widthDots &&
           a.lengthDots == b.lengthDots && a.offsetX == b.offsetX && a.offsetY == b.offsetY &&
           a.printableWidth == b.printableWidth && a.printableLength == b.printableLength &&
           a.monochrome == b.monochrome;
}

// The printable area must lie within the sheet, because BlitMono does no bounds checks. On a sheet
// 700 dots wide with an offset of 30, a printable width of 640 ends at 670 and passes; 680 would
// end at 710 and is refused.
bool Drawable(const PageGeometry& g) {
    return g.dpiX > 0 && g.dpiY > 0 && g.printableWidth > 0 && g.printableLength > 0 &&
           g.offsetX >= 0 && g.offsetY >= 0 && g.offsetX + g.printableWidth <= g.widthDots &&
           g.offsetY + g.printableLength <= g.lengthDots;
}

void FillWhite(QImage& img) {
    // In a one-bit page 1 is the index of white in the colour table PageImage sets.
    img.fill(img.format() == QImage::Format_Mono ? 1u : 0xFFFFFFFFu);
}

QImage PageImage(const PageGeometry& g) {
    QImage img(g.printableWidth, g.printableLength,
               g.monochrome ? QImage::Format_Mono : QImage::Format_RGB32);
    if (img.isNull())
        return img;
    if (g.monochrome)
        img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    FillWhite(img);
    return img;
}

// A drawing-layer DC over the state's page (or an information context).
HDC MakeDc(PrinterState& s) {
    const DeviceInfo info = InfoFor(s.geometry);
    if (s.infoOnly)
        return ::CreateInfoDC(info);
    // The image must be in its final place before the DC is made, as the DC gets its address.
    s.page = PageImage(s.geometry);
    if (s.page.isNull())
        return nullptr;
    return ::CreateImageDC(&s.page, &info);
}

HDC Make(LPCSTR device, const DevModeBlob* devmode, bool infoOnly) {
    PrinterRecord r;
    if (!device || !Spooler::Instance().Find(device, &r) || !r.driver)
        return nullptr;
    auto s = std::make_unique<PrinterState>();
    s->settings = r.driver->DefaultDevMode(r);
    // The caller's settings are laid over the driver's defaults; if the driver rejects them, no DC
    // is made.
    if (devmode && !devmode->IsEmpty() && !r.driver->Merge(r, s->settings, *devmode))
        return nullptr;
    s->geometry = r.driver->Geometry(r, s->settings);
    s->printer = std::move(r);
    s->infoOnly = infoOnly;
    if (!Drawable(s->geometry))
        return nullptr;
    HDC dc = MakeDc(*s);
    if (!dc)
        return nullptr;
    std::lock_guard lock(g_mutex);
    PurgeLocked();
    // Should a handle value come round again, this replaces the state left under it.
    g_states[dc] = std::move(s);
    return dc;
}

// Copies a one-bit image onto a one-bit page at (dx, dy), bit rows shifted
// into place; the page must hold the image there.
void BlitMono(const QImage& src, QImage& dst, int dx, int dy) {
    const int width = src.width();
    const int fullBytes = width / 8, tailBits = width % 8;
    // For dx = 10 the image starts in byte 1 of the row, shifted by 2 bits.
    const int shift = dx % 8;
    for (int y = 0; y < src.height(); ++y) {
        const uchar* in = src.constScanLine(y);
        uchar* out = dst.scanLine(dy + y) + dx / 8;
        // Writes one source byte across two target bytes, leaving the bits outside the mask alone.
        // With a shift of 2, a full byte puts 6 bits in out[i] and the other 2 at the top of out[i
        // + 1].
        auto put = [&](int i, uchar bits, uchar mask) {
            // mask: the bits of `bits` that belong to the image
            out[i] = uchar((out[i] & ~(mask >> shift)) | ((bits & mask) >> shift));
            const uchar low = shift ? uchar(mask << (8 - shift)) : 0;
            // Three tail bits shifted by 2 still fit in the first byte, so low is 0 and the next
            // byte, which may lie past the row, is not touched.
            if (low) {
                const uchar val = uchar(bits << (8 - shift));
                out[i + 1] = uchar((out[i + 1] & ~low) | (val & low));
            }
        };
        for (int i = 0; i < fullBytes; ++i)
            put(i, in[i], 0xFF);
        if (tailBits)
            put(fullBytes, in[fullBytes], uchar(0xFF << (8 - tailBits)));
    }
}

// The ended page on a white image of the physical page.
QImage PhysicalPage(const PrinterState& s) {
    const PageGeometry& g = s.geometry;
    // The printable area is the whole sheet, so no placing is needed. The copy is a deep one
    // because StartPage whitens s.page again for the next page.
    if (g.offsetX == 0 && g.offsetY == 0 && g.widthDots == g.printableWidth &&
        g.lengthDots == g.printableLength)
        return s.page.copy();
    // One-bit pages are copied bit for bit, with no trip through colour and back.
    if (g.monochrome && s.page.format() == QImage::Format_Mono) {
        QImage full = PageImage(PageGeometry{g.dpiX, g.dpiY, g.widthDots, g.lengthDots, 0, 0,
                                             g.widthDots, g.lengthDots, true});
        if (!full.isNull())
            BlitMono(s.page, full, g.offsetX, g.offsetY);
        return full;
    }
    QImage full(g.widthDots, g.lengthDots, QImage::Format_RGB32);
    full.fill(0xFFFFFFFFu);
    {
        // The inner scope ends the painter before the image is converted or returned.
        QPainter p(&full);
        p.drawImage(g.offsetX, g.offsetY, s.page.convertToFormat(QImage::Format_RGB32));
    }
    if (!g.monochrome)
        return full;
    // A plain threshold turns each pixel black or white without a dither pattern.
    return full.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
}

} // namespace

// The device name alone picks the printer; the other two strings are ignored.
HDC CreateDC(LPCSTR, LPCSTR device, LPCSTR, const DevModeBlob* devmode) {
    return Make(device, devmode, false);
}

HDC CreateIC(LPCSTR, LPCSTR device, LPCSTR, const DevModeBlob* devmode) {
    return Make(device, devmode, true);
}

// Applies new settings over the DC's current ones, not over the defaults. It is refused inside a
// page but allowed between the pages of a document. The result may be a different handle, and the
// caller must go on with that one.
HDC ResetDC(HDC dc, const DevModeBlob& devmode) {
    PrinterState* s = Lookup(dc);
    if (!s || s->inPage)
        return nullptr;
    // Merged on a copy, so a refusal by the driver or by Drawable changes nothing.
    DevModeBlob merged = s->settings;
    if (!s->printer.driver->Merge(s->printer, merged, devmode))
        return nullptr;
    const PageGeometry g = s->printer.driver->Geometry(s->printer, merged);
    if (!Drawable(g))
        return nullptr;
    if (SamePage(g, s->geometry)) {
        s->settings = std::move(merged);
        return dc;
    }
    // The drawing layer's DC keeps its size for life: a new page size needs a new DC.
    std::unique_ptr<PrinterState> moved;
    {
        // The state leaves the map before the new DC is made; an open document and its stream
        // travel with it to the new handle.
        std::lock_guard lock(g_mutex);
        auto it = g_states.find(dc);
        if (it == g_states.end())
            return nullptr;
        moved = std::move(it->second);
        g_states.erase(it);
    }
    const PageGeometry oldGeometry = moved->geometry;
    QImage oldPage = moved->page;
    moved->settings = std::move(merged);
    moved->geometry = g;
    HDC fresh = MakeDc(*moved);
    if (!fresh) {
        // Keep the old DC working as it was.
        moved->geometry = oldGeometry;
        moved->page = oldPage;
        std::lock_guard lock(g_mutex);
        g_states[dc] = std::move(moved);
        return nullptr;
    }
    ::DeleteDC(dc);
    std::lock_guard lock(g_mutex);
    PurgeLocked();
    g_states[fresh] = std::move(moved);
    return fresh;
}

int StartDoc(HDC dc, const DOCINFO* info) {
    PrinterState* s = Lookup(dc);
    if (!s || !info || s->infoOnly || s->inDoc)
        return SP_ERROR;
    s->job = PrintedJob{};
    s->job.id = Spooler::Instance().NewJobId();
    s->job.document = info->lpszDocName;
    s->job.output = info->lpszOutput;
    s->job.settings = s->settings;
    // The job's id, names and settings are filled in first because the stream is opened from them.
    // A null stream makes EndPage collect the pages in the job.
    s->stream = Spooler::Instance().OpenStream(s->printer, s->job);
    s->streamFailed = false;
    s->inDoc = true;
    return int(s->job.id);
}

int StartPage(HDC dc) {
    PrinterState* s = Lookup(dc);
    if (!s || !s->inDoc || s->inPage)
        return SP_ERROR;
    // One image serves every page, so the last page's drawing must be cleared.
    FillWhite(s->page);
    s->inPage = true;
    return 1;
}

int EndPage(HDC dc) {
    PrinterState* s = Lookup(dc);
    if (!s || !s->inPage)
        return SP_ERROR;
    s->inPage = false;
    QImage page = PhysicalPage(*s);
    // QImage keeps resolution in dots per metre: 300 dpi becomes 11811.
    page.setDotsPerMeterX(int(s->geometry.dpiX / 0.0254 + 0.5));
    page.setDotsPerMeterY(int(s->geometry.dpiY / 0.0254 + 0.5));
    if (!s->stream) {
        s->job.pages.push_back(std::move(page));
        return 1;
    }
    // Handed to the port now: a job of any length keeps one page.
    if (!s->streamFailed && !s->stream->AddPage(page)) {
        s->streamFailed = true;
        if (LastSpoolerError().empty())
            SetLastSpoolerError("The printer's port did not accept a page.");
    }
    return s->streamFailed ? SP_ERROR : 1;
}

int EndDoc(HDC dc) {
    PrinterState* s = Lookup(dc);
    if (!s || !s->inDoc)
        return SP_ERROR;
    // A page left open is delivered as if EndPage had been called; a refusal by the stream is
    // remembered in streamFailed.
    if (s->inPage)
        EndPage(dc);
    // Cleared before delivery, so the DC can start another document even when this one fails.
    s->inDoc = false;
    if (std::unique_ptr<PageStream> stream = std::move(s->stream)) {
        s->job = PrintedJob{};
        if (s->streamFailed) {
            stream->Abort();
            return SP_ERROR;
        }
        // Emptied first, so that a reason found after Finish comes from this delivery.
        SetLastSpoolerError({});
        if (stream->Finish())
            return 1;
        if (LastSpoolerError().empty())
            SetLastSpoolerError("The printer did not accept the job.");
        return SP_ERROR;
    }
    PrintedJob job = std::move(s->job);
    s->job = PrintedJob{};
    // A job the printer refused is an error the print loop reports (LastSpoolerError).
    return Spooler::Instance().Submit(s->printer, std::move(job)) ? 1 : SP_ERROR;
}

// Drops the pages gathered so far, or tells the stream to abort, and leaves the DC ready for
// another StartDoc.
int AbortDoc(HDC dc) {
    PrinterState* s = Lookup(dc);
    if (!s || !s->inDoc)
        return SP_ERROR;
    s->inPage = s->inDoc = false;
    s->job = PrintedJob{};
    if (std::unique_ptr<PageStream> stream = std::move(s->stream))
        stream->Abort();
    return 1;
}

int Escape(HDC dc, int escape, int inSize, const void* in, void* out) {
    PrinterState* s = Lookup(dc);
    if (!s)
        return SP_ERROR;
    switch (escape) {
    case QUERYESCSUPPORT: {
        if (!in || inSize < 2)
            return 0;
        WORD which = 0;
        // memcpy is used because the caller's buffer need not be aligned for a WORD.
        std::memcpy(&which, in, 2);
        return which == QUERYESCSUPPORT || which == GETPHYSPAGESIZE || which == GETPRINTINGOFFSET;
    }
    case GETPHYSPAGESIZE:
    case GETPRINTINGOFFSET: {
        if (!out)
            return SP_ERROR;
        const PageGeometry& g = s->geometry;
        // The caller's buffer must hold two LONGs, x then y, in dots.
        const LONG xy[2] = {escape == GETPHYSPAGESIZE ? g.widthDots : g.offsetX,
                            escape == GETPHYSPAGESIZE ? g.lengthDots : g.offsetY};
        std::memcpy(out, xy, sizeof xy);
        return 1;
    }
    default:
        // 0 means the escape is not supported; SP_ERROR is kept for an unknown DC or a missing
        // output buffer.
        return 0;
    }
}

// Either pointer may be null when that part is not wanted. The settings are the merged ones,
// including those a successful ResetDC applied.
bool GetPrinterDCSettings(HDC dc, DevModeBlob* settings, PageGeometry* geometry) {
    PrinterState* s = Lookup(dc);
    if (!s)
        return false;
    if (settings)
        *settings = s->settings;
    if (geometry)
        *geometry = s->geometry;
    return true;
}
