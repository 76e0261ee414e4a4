/*
 * Turns a label into printer pages and runs the whole spool job. PrintLabelJob creates the DC,
 * starts the document and hands a CLabelJobHost to the print loop, which prints pages through it.
 * A page is drawn either straight onto the DC or in bitmap bands through one reused image; both
 * ways share the mapping, the clip and DrawPrintedPage. The host may replace the DC between pages,
 * so the job takes the handle back from it before ending the document.
 */
#include "shell/printing/page_render.h"

#include "document/label/layout_sheet.h"
#include "document/label/print_monochrome.h"
#include "document/label/zvdoc.h"
#include "document/label/zvdoctempl.h"
#include "document/printers/label_printer_info.h"
#include "platform/gdi/dc.h"
#include "platform/print/printer_dc.h"
#include "platform/storage/summaryinfo.h"

#include <QImage>

#include <algorithm>

namespace {

// Model capability: the printer makes the copies itself.
constexpr DWORD kCapsPrinterCopies = 0x20;

// Maps 720 label units to one inch of dots and moves the band's corner to pixel 0. At 360 dpi,
// label x 1440 is dot 720; with offset 10 and bandX 512 it lands on pixel 198. The mode is set
// first because GDI ignores extents in the fixed mapping modes.
void ApplyMapping(CDC& dc, const PageMapping& map, int bandX, int bandY) {
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowOrg(0, 0);
    dc.SetWindowExt(720, 720);
    dc.SetViewportExt(map.dpiX, map.dpiY);
    dc.SetViewportOrg(-map.offset.x - bandX, -map.offset.y - bandY);
}

// The page in label units, rounded outward, so that every object that can
// reach a pixel of the page is drawn.
CRect PageClip(const PageMapping& map, SIZE page) {
    auto toLabel = [](std::int64_t dots, int dpi, bool up) {
        // 64-bit, so that dots times 720 cannot overflow. At 300 dpi, 1001 dots are 2402.4 units
        // and round up to 2403.
        const std::int64_t n = dots * 720;
        return LONG(up ? (n + dpi - 1) / dpi : n / dpi);
    };
    // The extra unit on each side also covers negative offsets, where division truncates toward
    // zero: -1 dot at 300 dpi is -2.4 units, gives -2 and ends at -3.
    return CRect(toLabel(map.offset.x, map.dpiX, false) - 1,
                 toLabel(map.offset.y, map.dpiY, false) - 1,
                 toLabel(std::int64_t(map.offset.x) + page.cx, map.dpiX, true) + 1,
                 toLabel(std::int64_t(map.offset.y) + page.cy, map.dpiY, true) + 1);
}

SIZE PageSize(HDC dc) {
    return SIZE{::GetDeviceCaps(dc, HORZRES), ::GetDeviceCaps(dc, VERTRES)};
}

} // namespace

void DrawPrintedPage(CZvDoc& doc, CDC* dc, const RECT& clip) {
    doc.DrawLabelPaper(dc, &clip, 0, TRUE);
    doc.DrawObjects(dc, nullptr, clip);
}

// Scopes may nest: the job holds one for its whole run and RenderPageBands opens another for each
// page. The inner value replaces the outer one until the page is done, so scopes must end in
// reverse order.
PrintMonochromeScope::PrintMonochromeScope(BOOL on) : m_before(g_bPrintMonochrome) {
    g_bPrintMonochrome = on;
}

PrintMonochromeScope::~PrintMonochromeScope() {
    g_bPrintMonochrome = m_before;
}

void RenderPageDirect(CZvDoc& doc, HDC hdc, const PageMapping& map) {
    CDC dc;
    dc.Attach(hdc);
    dc.m_bPrinting = TRUE;
    const int saved = dc.SaveDC();
    ApplyMapping(dc, map, 0, 0);
    DrawPrintedPage(doc, &dc, PageClip(map, PageSize(hdc)));
    dc.RestoreDC(saved);
    // Gives the handle back to the caller; as in MFC, a CDC destroyed with a DC still attached
    // would delete it.
    dc.Detach();
}

int BandProgress(std::int64_t pagesDone, std::int64_t bandsDone, std::int64_t bands,
                 std::int64_t total) {
    if (total <= 0 || bands <= 0)
        return 0;
    // The fraction keeps partly drawn pages in the count: 2 pages done, 3 of 4 bands and a total
    // of 5 give 2.75 * 100 / 5 = 55.
    const long double done = (long double)pagesDone + (long double)bandsDone / bands;
    return int(std::clamp<long double>(done * 100 / total, 0, 100));
}

std::int64_t BandCount(SIZE page, SIZE band) {
    if (page.cx <= 0 || page.cy <= 0 || band.cx <= 0 || band.cy <= 0)
        return 0;
    // A band larger than the page is cut to it, and a partial band counts as a whole one: a 720 x
    // 1000 page with 512 x 512 bands needs 2 x 2 = 4.
    const std::int64_t bw = std::min(band.cx, page.cx), bh = std::min(band.cy, page.cy);
    return ((page.cx + bw - 1) / bw) * ((page.cy + bh - 1) / bh);
}

// Bands run down one column before the next begins. Each one draws the page with its origin
// shifted, and the image edges cut off the rest. PrintPage takes a result of 0 as its cue to draw
// directly, which works because no band has reached the DC by then.
int RenderPageBands(CZvDoc& doc, HDC hdc, const PageMapping& map, SIZE band, BOOL monoDraft,
                    const std::function<bool()>& continueJob,
                    const std::function<void(std::int64_t, std::int64_t)>& bandDone) {
    const SIZE page = PageSize(hdc);
    const std::int64_t bands = BandCount(page, band);
    if (bands == 0 || map.dpiX <= 0 || map.dpiY <= 0)
        return 0;
    // One bit per pixel only for a draft; otherwise the bands keep the label's colours
    // and the printer's own conversion makes the page.
    const bool mono = monoDraft != FALSE;
    const PrintMonochromeScope asBitmap(doc.GetLayout().MustPrintAsBitmap(monoDraft));
    const int bw = std::min<int>(band.cx, page.cx), bh = std::min<int>(band.cy, page.cy);
    // One band image for the whole page.
    QImage image(bw, bh, mono ? QImage::Format_Mono : QImage::Format_RGB32);
    if (image.isNull())
        return 0;
    // Index 0 is black and index 1 white, so filling a draft band with 1 gives white paper.
    if (mono)
        image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    // The band DC is given the printer's resolution, so drawing code that asks for it gets the
    // same figures as on the printer.
    DeviceInfo info;
    info.width = bw;
    info.height = bh;
    info.dpiX = map.dpiX;
    info.dpiY = map.dpiY;
    info.bitsPixel = mono ? 1 : 32;
    info.technology = DT_RASPRINTER;
    const CRect clip = PageClip(map, page);

    CDC target;
    target.Attach(hdc);
    const int savedTarget = target.SaveDC();
    // Plain pixel coordinates, so that the band positions passed to BitBlt are printer dots.
    target.SetMapMode(MM_TEXT);
    target.SetWindowOrg(0, 0);
    target.SetViewportOrg(0, 0);
    int copied = 0;
    bool stop = false;
    for (int x = 0; x < page.cx && !stop; x += bw) {
        for (int y = 0; y < page.cy && !stop; y += bh) {
            // The image still holds the previous band, which would show through wherever this one
            // draws nothing.
            image.fill(mono ? 1u : 0xFFFFFFFFu);
            CDC bandDc;
            if (!bandDc.CreateImageDC(&image, &info)) {
                stop = true;
                break;
            }
            bandDc.m_bPrinting = TRUE;
            ApplyMapping(bandDc, map, x, y);
            DrawPrintedPage(doc, &bandDc, clip);
            // Back to pixels before the copy; under the label mapping, source point 0,0 and the
            // copy size would not mean image pixels.
            bandDc.SetMapMode(MM_TEXT);
            bandDc.SetViewportOrg(0, 0);
            // The last column and row may be narrower: on a 1000-dot page with 512-dot bands, the
            // second copy is 488 wide.
            target.BitBlt(x, y, std::min(bw, int(page.cx - x)), std::min(bh, int(page.cy - y)),
                          &bandDc, 0, 0, SRCCOPY);
            bandDc.DeleteDC();
            ++copied;
            if (bandDone)
                bandDone(copied, bands);
            // Asked only after the copy, so a cancelled page still answers at least 1 and is not
            // drawn again directly.
            if (continueJob && !continueJob())
                stop = true;
        }
    }
    target.RestoreDC(savedTarget);
    target.Detach();
    return copied;
}

namespace {

// The job's pages on the label's printer DC.
class CLabelJobHost : public IPrintJobHost {
public:
    // Options and settings are kept by reference and must outlive the host.
    CLabelJobHost(CZvDoc& doc, CLabelPrinterInfo* printer, HDC dc, const PrintOptions& options,
                  const LabelJobSettings& settings)
        : m_doc(doc), m_printer(printer), m_dc(dc), m_options(options), m_settings(settings) {
        CLayoutSheet& layout = doc.GetLayout();
        // Bands need a layout with a model code, and neither the job nor the static switch asking
        // for direct drawing.
        m_bands = !settings.direct && !CLayoutSheet::s_directPrint && layout.GetModelCode() != 0;
        layout.GetBandSize(m_band, options.monoDraft);
        m_monoDraft = options.monoDraft;
    }

    HDC Dc() const { return m_dc; }
    bool Banded() const { return m_bands; }

    bool ContinueJob() override { return !m_settings.abortProc || m_settings.abortProc(); }

    bool PrintPage(std::int64_t pageIndex) override {
        // Must come before StartPage, since a DC cannot be reset while a page is open; it may also
        // replace m_dc.
        PrepareLength();
        if (::StartPage(m_dc) <= 0)
            return false;
        if (CDocSummaryInfo* summary = m_doc.GetSummaryInfo())
            summary->StampPrinted();
        const PageMapping map = Mapping();
        // The progress moves on with every band of the page.
        auto bandDone = [this, pageIndex](std::int64_t done, std::int64_t bands) {
            if (m_settings.progress && m_options.total > 0)
                m_settings.progress(BandProgress(pageIndex, done, bands, m_options.total));
        };
        const int bands = m_bands ? RenderPageBands(
                                        m_doc, m_dc, map, m_band, m_monoDraft,
                                        [this] { return ContinueJob(); }, bandDone)
                                  : 0;
        if (bands == 0)
            RenderPageDirect(m_doc, m_dc, map);
        // The page is closed even when a cancel cut its bands short; the answer tells only whether
        // EndPage worked.
        return ::EndPage(m_dc) > 0;
    }

    void StepNumbering(int steps) override { m_doc.StepNumbering(steps); }
    void UpdateMergeFields(BOOL fieldNames) override { m_doc.UpdateMergeFields(fieldNames); }
    void ShowCounters(int copy, int copies, int step, int steps, LONG record,
                      LONG records) override {
        if (m_settings.counters)
            m_settings.counters(copy, copies, step, steps, record, records);
    }
    void SetProgress(int percent) override {
        if (m_settings.progress)
            m_settings.progress(percent);
    }

private:
    PageMapping Mapping() const {
        PageMapping map;
        map.dpiX = ::GetDeviceCaps(m_dc, LOGPIXELSX);
        map.dpiY = ::GetDeviceCaps(m_dc, LOGPIXELSY);
        const POINT off = m_printer ? m_printer->GetPrintOffset() : POINT{0, 0};
        // On a landscape label the printer's offset changes axes: (10, 4) becomes (4, 10).
        map.offset = m_doc.GetLayout().m_bPortrait ? off : POINT{off.y, off.x};
        return map;
    }

    // An automatic-length label sets each page's length from its objects.
    void PrepareLength() {
        CLayoutSheet& layout = m_doc.GetLayout();
        if (!layout.m_bAutoLength || !m_printer)
            return;
        CRect paper, label;
        m_doc.GetLabelRect(&paper, &label, TRUE);
        const bool portrait = layout.m_bPortrait;
        // The length runs along the paper's height in portrait and its width in landscape, and is
        // converted with that axis's resolution: 1440 units at 360 dpi are 720 dots.
        const LONG length = portrait ? paper.Height() : paper.Width();
        const int dpi = ::GetDeviceCaps(m_dc, portrait ? LOGPIXELSY : LOGPIXELSX);
        // A null answer keeps the present DC, and the page prints with the length it had.
        if (HDC fresh = m_printer->ResetDCForPaper(m_dc, MulDiv(length, dpi, 720)))
            m_dc = fresh;
    }

    CZvDoc& m_doc;
    CLabelPrinterInfo* m_printer;
    HDC m_dc;
    const PrintOptions& m_options;
    const LabelJobSettings& m_settings;
    bool m_bands = false;
    SIZE m_band{0, 0};
    BOOL m_monoDraft = FALSE;
};

} // namespace

LabelJobResult PrintLabelJob(CZvDoc& doc, PrintOptions& options, const LabelJobSettings& settings,
                             CLabelPrinterInfo* printer) {
    LabelJobResult result;
    if (!printer)
        printer = doc.GetLayout().m_pPrinter;
    if (!printer)
        return result;
    // The copy count belongs in the settings the DC and the job are made with.
    const bool printerCopies = (doc.GetLayout().GetPrinterCaps() & kCapsPrinterCopies) != 0;
    if (printerCopies)
        printer->SetCopies(options.copies);
    HDC dc = printer->CreatePrinterDC();
    if (!dc)
        return result;
    DOCINFO info;
    info.lpszDocName = CutJobName(settings.title);
    // The DC already exists here, so a refused StartDoc must still delete it.
    if (::StartDoc(dc, &info) <= 0) {
        printer->DeletePrinterDC(dc);
        return result;
    }
    result.started = true;
    // Pictures of a monochrome label print through their two-colour copy.
    const PrintMonochromeScope monochrome(doc.GetLayout().m_bMonochrome);
    CLabelJobHost host(doc, printer, dc, options, settings);
    const CZvDocTemplate* tmpl = doc.GetZvTemplate();
    // The loop is told when the printer makes the copies, since the count has then already been
    // set on the printer.
    const PrintLoopResult loop = RunPrintLoop(options, host, printerCopies,
                                              doc.GetFieldNameOption(), tmpl && tmpl->m_nNumReset);
    // An automatic-length page may have swapped the DC, which makes the handle from
    // CreatePrinterDC stale.
    dc = host.Dc();
    result.pagesSent = loop.pagesSent;
    result.tooLarge = loop.tooLarge;
    result.banded = host.Banded();
    result.noRecords = loop.noRecords;
    // A job without records is dropped like a cancelled one, and completed stays false.
    if (loop.aborted || loop.noRecords) {
        ::AbortDoc(dc);
    } else {
        result.completed = ::EndDoc(dc) > 0;
    }
    printer->DeletePrinterDC(dc);
    return result;
}
