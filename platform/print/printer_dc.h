// Printer device contexts. A printer DC is a device context of the drawing
// layer (platform/gdi) that draws into an image of the page's printable area
// at the printer's resolution and depth (one bit for monochrome printers), so
// the editor draws on paper with the same CDC calls as on the screen, and band
// bitmaps made with CreateCompatibleDC inherit the printer's resolution. Each
// ended page is placed on a white image of the physical page and handed to the
// spooler with the job when the document ends. An information context
// (CreateIC) answers the same questions but has nothing to draw on.
//
// Coordinates are device dots with the origin at the printable area's corner;
// HORZRES/VERTRES are the printable area, PHYSICAL* the page and its offsets.
// A printer DC is deleted with the drawing layer's DeleteDC; a document still
// open then is dropped, as a deleted DC aborts its job.
#pragma once

#include "platform/core/wintypes.h"
#include "platform/gdi/dc.h"
#include "platform/print/spooler.h"

// Escapes
constexpr int QUERYESCSUPPORT = 8;
constexpr int GETPHYSPAGESIZE = 12;
constexpr int GETPRINTINGOFFSET = 13;
constexpr int SP_ERROR = -1;

struct DOCINFO {
    std::string lpszDocName;
    std::string lpszOutput;
};

// `driver` is ignored (the printer names its own driver); `devmode` may be
// null for the printer's own settings. Null when the printer is unknown, has
// no page size, or refuses the settings.
HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR port, const DevModeBlob* devmode);
HDC CreateIC(LPCSTR driver, LPCSTR device, LPCSTR port, const DevModeBlob* devmode);
// Switches a printer DC to new settings between pages. Answers the DC to use
// from then on: the same one while the page keeps its size and resolution, a
// new one (the old handle is deleted, drawing attributes start afresh) when it
// changes; null when refused (inside a page, settings the driver rejects, not
// a printer DC), leaving the DC as it was.
HDC ResetDC(HDC dc, const DevModeBlob& devmode);
// Job control; SP_ERROR on a DC that is no printer DC or in the wrong state.
int StartDoc(HDC dc, const DOCINFO* info); // the job id
int StartPage(HDC dc);
int EndPage(HDC dc);
// SP_ERROR also when the printer refused the finished job; LastSpoolerError()
// (spooler.h) then holds the printer's reason.
int EndDoc(HDC dc);
int AbortDoc(HDC dc);
// QUERYESCSUPPORT (the 16-bit escape number in `in`), GETPHYSPAGESIZE and
// GETPRINTINGOFFSET (a pair of LONGs into `out`, which must hold 8 bytes).
// 0 for escapes not supported.
int Escape(HDC dc, int escape, int inSize, const void* in, void* out);

// The settings in force on a printer DC (false when `dc` is none).
bool GetPrinterDCSettings(HDC dc, DevModeBlob* settings, PageGeometry* geometry);
