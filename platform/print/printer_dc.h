// Printer device contexts: a job's pages drawn into images at the printer's
// resolution, handed to the spooler when the document ends. An information
// context (CreateIC) answers the same questions but prints nothing.
#pragma once

#include "platform/core/wintypes.h"
#include "platform/print/spooler.h"

#include <QImage>
#include <QPainter>

#include <memory>

// GetDeviceCaps indexes
constexpr int HORZSIZE = 4;
constexpr int VERTSIZE = 6;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int PHYSICALWIDTH = 110;
constexpr int PHYSICALHEIGHT = 111;
constexpr int PHYSICALOFFSETX = 112;
constexpr int PHYSICALOFFSETY = 113;
// Escapes
constexpr int QUERYESCSUPPORT = 8;
constexpr int GETPHYSPAGESIZE = 12;
constexpr int GETPRINTINGOFFSET = 13;
constexpr int SP_ERROR = -1;

struct DOCINFO {
    std::string lpszDocName;
    std::string lpszOutput;
};

class PrinterDC {
public:
    PrinterDC(PrinterRecord printer, DevModeBlob settings, bool infoOnly);
    ~PrinterDC();
    PrinterDC(const PrinterDC&) = delete;
    PrinterDC& operator=(const PrinterDC&) = delete;

    bool IsInfoContext() const { return m_infoOnly; }
    const PageGeometry& Geometry() const { return m_geometry; }
    const DevModeBlob& Settings() const { return m_settings; }
    int GetDeviceCaps(int index) const;

    // The page being drawn (null outside StartPage/EndPage). Coordinates are
    // device dots with the origin at the printable area's corner.
    QImage* Page() { return m_inPage ? &m_page : nullptr; }
    QPainter* Painter() { return m_inPage ? m_painter.get() : nullptr; }

    int StartDoc(const DOCINFO& info);
    int StartPage();
    int EndPage();
    int EndDoc();
    int AbortDoc();
    bool ApplySettings(const DevModeBlob& settings);
    int Escape(int escape, int inSize, const void* in, void* out);
    DWORD JobId() const { return m_job.id; }

private:
    PrinterRecord m_printer;
    DevModeBlob m_settings;
    bool m_infoOnly;
    PageGeometry m_geometry;
    bool m_inDoc = false, m_inPage = false;
    PrintedJob m_job;
    QImage m_page;
    std::unique_ptr<QPainter> m_painter;
};

using HDC = PrinterDC*;

// `driver` is ignored (the printer names its own driver); `devmode` may be
// null for the printer's own settings. Null when the printer is unknown or
// refuses the settings.
HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR port, const DevModeBlob* devmode);
HDC CreateIC(LPCSTR driver, LPCSTR device, LPCSTR port, const DevModeBlob* devmode);
// Switches to new settings between pages; the same DC, or null when refused.
HDC ResetDC(HDC dc, const DevModeBlob& devmode);
BOOL DeleteDC(HDC dc);
int StartDoc(HDC dc, const DOCINFO* info);
int StartPage(HDC dc);
int EndPage(HDC dc);
int EndDoc(HDC dc);
int AbortDoc(HDC dc);
int Escape(HDC dc, int escape, int inSize, const void* in, void* out);
int GetDeviceCaps(HDC dc, int index);
