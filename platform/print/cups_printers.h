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

std::vector<PrinterRecord> EnumerateCupsPrinters();
// The printers of a CUPS-Get-Printers answer (the server's words, trusted for nothing).
std::vector<PrinterRecord> CupsPrintersFromAnswer(ipp_t* answer, const std::string& defaultQueue);

// What a job asks of the queue besides its pages.
struct CupsJobOptions {
    std::string media; // the queue's media name; empty: the queue's choice
    int copies = 1;
    bool landscape = false;
    int resolution = 0; // dots per inch; 0: not sent (the queue has no choice)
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
