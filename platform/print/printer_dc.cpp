#include "platform/print/printer_dc.h"

#include <cstring>
#include <mutex>
#include <set>

namespace {
std::mutex g_dcMutex;
std::set<PrinterDC*> g_dcs;

PrinterDC* Checked(HDC dc) {
    std::lock_guard lock(g_dcMutex);
    return g_dcs.count(dc) ? dc : nullptr;
}

HDC Make(LPCSTR device, const DevModeBlob* devmode, bool infoOnly) {
    PrinterRecord r;
    if (!device || !Spooler::Instance().Find(device, &r) || !r.driver)
        return nullptr;
    DevModeBlob settings = r.driver->DefaultDevMode(r);
    if (devmode && !devmode->IsEmpty() && !r.driver->Merge(r, settings, *devmode))
        return nullptr;
    auto* dc = new PrinterDC(std::move(r), std::move(settings), infoOnly);
    std::lock_guard lock(g_dcMutex);
    g_dcs.insert(dc);
    return dc;
}
} // namespace

PrinterDC::PrinterDC(PrinterRecord printer, DevModeBlob settings, bool infoOnly)
    : m_printer(std::move(printer)), m_settings(std::move(settings)), m_infoOnly(infoOnly) {
    m_geometry = m_printer.driver->Geometry(m_printer, m_settings);
}

PrinterDC::~PrinterDC() {
    if (m_inDoc)
        AbortDoc();
}

int PrinterDC::GetDeviceCaps(int index) const {
    const PageGeometry& g = m_geometry;
    switch (index) {
    case HORZRES:
        return g.printableWidth;
    case VERTRES:
        return g.printableLength;
    case HORZSIZE:
        return g.dpiX ? int(g.printableWidth * 25.4 / g.dpiX) : 0;
    case VERTSIZE:
        return g.dpiY ? int(g.printableLength * 25.4 / g.dpiY) : 0;
    case BITSPIXEL:
        return g.monochrome ? 1 : 24;
    case PLANES:
        return 1;
    case NUMCOLORS:
        return g.monochrome ? 2 : -1;
    case LOGPIXELSX:
        return g.dpiX;
    case LOGPIXELSY:
        return g.dpiY;
    case PHYSICALWIDTH:
        return g.widthDots;
    case PHYSICALHEIGHT:
        return g.lengthDots;
    case PHYSICALOFFSETX:
        return g.offsetX;
    case PHYSICALOFFSETY:
        return g.offsetY;
    default:
        return 0;
    }
}

int PrinterDC::StartDoc(const DOCINFO& info) {
    if (m_infoOnly || m_inDoc)
        return SP_ERROR;
    m_job = PrintedJob{};
    m_job.id = Spooler::Instance().NewJobId();
    m_job.document = info.lpszDocName;
    m_job.output = info.lpszOutput;
    m_inDoc = true;
    return int(m_job.id);
}

int PrinterDC::StartPage() {
    if (!m_inDoc || m_inPage)
        return SP_ERROR;
    const PageGeometry& g = m_geometry;
    if (g.widthDots <= 0 || g.lengthDots <= 0)
        return SP_ERROR;
    // Pages are drawn in colour and reduced to the printer's depth when delivered.
    m_page = QImage(g.widthDots, g.lengthDots, QImage::Format_RGB32);
    m_page.fill(Qt::white);
    m_page.setDotsPerMeterX(int(g.dpiX / 0.0254 + 0.5));
    m_page.setDotsPerMeterY(int(g.dpiY / 0.0254 + 0.5));
    m_painter = std::make_unique<QPainter>(&m_page);
    m_painter->translate(g.offsetX, g.offsetY);
    m_inPage = true;
    return 1;
}

int PrinterDC::EndPage() {
    if (!m_inPage)
        return SP_ERROR;
    m_painter.reset();
    m_inPage = false;
    m_job.pages.push_back(m_geometry.monochrome
                              ? m_page.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither)
                              : m_page);
    m_page = QImage();
    return 1;
}

int PrinterDC::EndDoc() {
    if (!m_inDoc)
        return SP_ERROR;
    if (m_inPage)
        EndPage();
    m_inDoc = false;
    Spooler::Instance().Submit(m_printer, std::move(m_job));
    m_job = PrintedJob{};
    return 1;
}

int PrinterDC::AbortDoc() {
    if (!m_inDoc)
        return SP_ERROR;
    m_painter.reset();
    m_inPage = m_inDoc = false;
    m_job = PrintedJob{};
    return 1;
}

bool PrinterDC::ApplySettings(const DevModeBlob& settings) {
    if (m_inPage)
        return false;
    DevModeBlob merged = m_settings;
    if (!m_printer.driver->Merge(m_printer, merged, settings))
        return false;
    m_settings = std::move(merged);
    m_geometry = m_printer.driver->Geometry(m_printer, m_settings);
    return true;
}

int PrinterDC::Escape(int escape, int inSize, const void* in, void* out) {
    switch (escape) {
    case QUERYESCSUPPORT: {
        if (!in || inSize < 2)
            return 0;
        WORD which = 0;
        std::memcpy(&which, in, 2);
        return which == QUERYESCSUPPORT || which == GETPHYSPAGESIZE || which == GETPRINTINGOFFSET;
    }
    case GETPHYSPAGESIZE:
    case GETPRINTINGOFFSET: {
        if (!out)
            return SP_ERROR;
        LONG xy[2] = {escape == GETPHYSPAGESIZE ? m_geometry.widthDots : m_geometry.offsetX,
                      escape == GETPHYSPAGESIZE ? m_geometry.lengthDots : m_geometry.offsetY};
        std::memcpy(out, xy, sizeof xy);
        return 1;
    }
    default:
        return 0;
    }
}

HDC CreateDC(LPCSTR, LPCSTR device, LPCSTR, const DevModeBlob* devmode) {
    return Make(device, devmode, false);
}
HDC CreateIC(LPCSTR, LPCSTR device, LPCSTR, const DevModeBlob* devmode) {
    return Make(device, devmode, true);
}
HDC ResetDC(HDC dc, const DevModeBlob& devmode) {
    PrinterDC* p = Checked(dc);
    return p && p->ApplySettings(devmode) ? p : nullptr;
}
BOOL DeleteDC(HDC dc) {
    {
        std::lock_guard lock(g_dcMutex);
        if (!g_dcs.erase(dc))
            return FALSE;
    }
    delete dc;
    return TRUE;
}
int StartDoc(HDC dc, const DOCINFO* info) {
    PrinterDC* p = Checked(dc);
    return p && info ? p->StartDoc(*info) : SP_ERROR;
}
int StartPage(HDC dc) {
    PrinterDC* p = Checked(dc);
    return p ? p->StartPage() : SP_ERROR;
}
int EndPage(HDC dc) {
    PrinterDC* p = Checked(dc);
    return p ? p->EndPage() : SP_ERROR;
}
int EndDoc(HDC dc) {
    PrinterDC* p = Checked(dc);
    return p ? p->EndDoc() : SP_ERROR;
}
int AbortDoc(HDC dc) {
    PrinterDC* p = Checked(dc);
    return p ? p->AbortDoc() : SP_ERROR;
}
int Escape(HDC dc, int escape, int inSize, const void* in, void* out) {
    PrinterDC* p = Checked(dc);
    return p ? p->Escape(escape, inSize, in, out) : SP_ERROR;
}
int GetDeviceCaps(HDC dc, int index) {
    PrinterDC* p = Checked(dc);
    return p ? p->GetDeviceCaps(index) : 0;
}
