// The system's CUPS queues as ordinary printers: their media become papers,
// with their resolutions, copies and colour, and the queue's own defaults.
// When no CUPS server runs the list is simply empty.
#pragma once

#include "platform/print/spooler.h"

#include <cups/ipp.h>

#include <QSizeF>
#include <QString>

#include <string>
#include <vector>

#include <map>

std::vector<PrinterRecord> EnumerateCupsPrinters();

// The user's own defaults of queues, as lp takes them: option name to value by queue.
using CupsUserDefaults = std::map<std::string, std::map<std::string, std::string>>;
// Adds the defaults of an lpoptions file's text ("Dest <queue> name=value ..." and
// "Default <queue> ..." lines; a later value wins; instances, "queue/instance", are
// no queues of their own and are left out).
void ReadLpOptions(const std::string& text, CupsUserDefaults& into);
// The defaults of the machine's and then the user's lpoptions files.
CupsUserDefaults ReadUserDefaults();

// The printers of a CUPS-Get-Printers answer (the server's words, trusted for nothing),
// with the user's defaults (paper, resolution) over the queues' own.
std::vector<PrinterRecord> CupsPrintersFromAnswer(ipp_t* answer, const std::string& defaultQueue,
                                                  const CupsUserDefaults& user = {});

// The name of a custom paper size (hundredths of a millimetre) as CUPS takes it.
std::string CupsCustomSizeName(int widthHundredths, int lengthHundredths);

// The choice of the queue's PPD for a resolution ("300dpi"); empty when the queue has
// no PPD or its PPD offers no such choice.
std::string PpdResolutionChoice(const std::string& queue, int dpiX, int dpiY);

// What a job asks of the queue besides its pages.
struct CupsJobOptions {
    std::string media; // the queue's media name; empty: the queue's choice
    int copies = 1;
    bool landscape = false;
    int resolution = 0; // dots per inch; 0: not sent (the queue has no choice)
    // The PPD's own choice of that resolution ("Resolution=<choice>"); empty: none.
    std::string driverResolution;
};

// Writes a job's pages as one PDF: each page is the paper `paperMm` (or, when
// empty or when the image does not fit it, the image's own size at dpiX x dpiY)
// with the image placed at its natural size in the top left corner, one bit per
// pixel when `monochrome`. FALSE when the file cannot be written.
bool WriteJobPdf(const QString& path, const PrintedJob& job, int dpiX, int dpiY, bool monochrome,
                 QSizeF paperMm = {});

// Sends a job to a queue as one PDF document with its options and no scaling
// to fit; FALSE when the queue refused it, with the server's reason in
// LastSpoolerError().
bool SendPagesToCupsQueue(const std::string& queue, const PrintedJob& job, int dpiX, int dpiY,
                          bool monochrome, const CupsJobOptions& options = {}, QSizeF paperMm = {});
// Holds (JOB_CONTROL_PAUSE), releases (JOB_CONTROL_RESUME) or cancels a job of a queue;
// FALSE when the server refused or cannot be reached.
bool ControlCupsJob(const std::string& queue, DWORD jobId, DWORD command);

// TRUE when the queue is stopped now (one request); message: the server's reason.
bool CupsQueueIsStopped(const std::string& queue, std::string& message);
