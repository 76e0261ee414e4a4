// The system's CUPS queues as ordinary printers: their media become papers,
// with their resolutions, copies and colour. When no CUPS server runs the list
// is simply empty.
#pragma once

#include "platform/print/spooler.h"

#include <string>
#include <vector>

std::vector<PrinterRecord> EnumerateCupsPrinters();
// Sends the pages of a job to a queue as PNG images; FALSE when the queue refused it.
bool SendPagesToCupsQueue(const std::string& queue, const PrintedJob& job, int dpiX, int dpiY,
                          bool monochrome);
// Holds (JOB_CONTROL_PAUSE), releases (JOB_CONTROL_RESUME) or cancels a job of a queue;
// FALSE when the server refused or cannot be reached.
bool ControlCupsJob(const std::string& queue, DWORD jobId, DWORD command);
