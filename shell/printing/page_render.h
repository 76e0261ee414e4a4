// Page rendering and the printer side of a print job: draws a label page on a
// printer DC either directly or in bitmap bands at the printer's resolution,
// and runs a whole job on a label's printer through the print loop.
#pragma once

#include "platform/core/geometry.h"
#include "platform/core/wintypes.h"
#include "platform/gdi/gdidefs.h"
#include "shell/printing/print_loop.h"

#include <functional>
#include <string>

class CDC;
class CZvDoc;
class CLabelPrinterInfo;

// The label-to-device mapping of a printer page: one label unit is 1/720
// inch; offset (dots) is where printing starts on the page.
struct PageMapping {
    int dpiX = 0, dpiY = 0;
    POINT offset{0, 0};
};

// What a printed page shows, on a DC marked as printing and mapped in label
// units: the paper with the label's background, then the objects, within
// clip (label units).
void DrawPrintedPage(CZvDoc& doc, CDC* dc, const RECT& clip);

// The print monochrome flag the image objects read while a page is drawn for
// printing (pictures then print through their two-colour copy); the value
// before is back when the scope ends.
class PrintMonochromeScope {
public:
    explicit PrintMonochromeScope(BOOL on);
    ~PrintMonochromeScope();
    PrintMonochromeScope(const PrintMonochromeScope&) = delete;
    PrintMonochromeScope& operator=(const PrintMonochromeScope&) = delete;

private:
    BOOL m_before;
};

// Draws the label page straight onto the DC (marked as printing for the
// drawing).
void RenderPageDirect(CZvDoc& doc, HDC dc, const PageMapping& map);

// Draws the page in bands of band size (each side limited to the page),
// reusing one band image, and copies each band onto the DC. The bands are one
// bit per pixel for a monochrome draft, else colour; pictures print as
// bitmaps when the layout must print the page as one
// (CLayoutSheet::MustPrintAsBitmap). continueJob (optional) is asked after
// each band; false ends the page. bandDone (optional) hears (bands copied,
// bands of the page) after each band. Answers the number of bands copied (0:
// nothing could be made).
int RenderPageBands(
    CZvDoc& doc, HDC dc, const PageMapping& map, SIZE band, BOOL monoDraft,
    const std::function<bool()>& continueJob = {},
    const std::function<void(std::int64_t done, std::int64_t bands)>& bandDone = {});

// The job's progress in percent after bandsDone of the page's bands, with
// pagesDone pages of total already sent (0..100).
int BandProgress(std::int64_t pagesDone, std::int64_t bandsDone, std::int64_t bands,
                 std::int64_t total);

// Band count of a page: columns times rows, 0 for an empty band or page.
std::int64_t BandCount(SIZE page, SIZE band);

// How a job reaches its printer.
struct LabelJobSettings {
    std::string title;                         // the document title (cut for the spooler)
    bool direct = false;                       // draw directly even on a label printer
    std::function<bool()> abortProc;           // false cancels (optional)
    std::function<void(int percent)> progress; // optional
    // The status texts: copy, numbering step and record with their counts (optional).
    std::function<void(int copy, int copies, int step, int steps, LONG record, LONG records)>
        counters;
};

struct LabelJobResult {
    bool started = false;   // StartDoc succeeded
    bool completed = false; // every page reached the printer
    bool tooLarge = false;
    bool banded = false;    // pages went out as bitmap bands
    bool noRecords = false; // the merge link chose no record: nothing was printed
    std::int64_t pagesSent = 0;
};

// Prints the document on printer (its layout's printer when null): printer
// DC, StartDoc, the print loop with page rendering, EndDoc or AbortDoc, the
// DC deleted. Each page goes to the print layer when it ends; nothing of a
// page is kept here after that.
LabelJobResult PrintLabelJob(CZvDoc& doc, PrintOptions& options, const LabelJobSettings& settings,
                             CLabelPrinterInfo* printer = nullptr);
