// The print loop: repeats the label page for every selected record, every
// numbering step and every copy. It knows neither windows nor devices: the
// label view and the command line hand it the job's host (pages, numbering,
// merge fields, status) and the label's merge link through IPrintMergeSource.
#pragma once

#include "document/objects/dbprintrange.h"
#include "platform/core/wintypes.h"

#include <cstdint>
#include <string>

// The record range of a merge link for printing.
enum : int {
    kMergeMarked = DBPrintRange::Marked,
    kMergeFromTo = DBPrintRange::FromTo,
    kMergeCurrent = DBPrintRange::Current,
    kMergeAll = DBPrintRange::All
};

// What the print loop needs of a label's merge link.
class IPrintMergeSource {
public:
    virtual ~IPrintMergeSource() = default;
    virtual BOOL SetPrintRange(DBPrintRange* range) = 0;
    // Records the range covers; 0 without an open recordset.
    virtual LONG GetPrintCount(DBPrintRange* range) = 0;
    virtual BOOL MoveFirst() = 0;
    virtual BOOL MoveNext() = 0;
    virtual void ClearPrintRange() = 0;
    virtual LONG GetRecordCount() = 0;
};

// The print dialog's range choices.
enum : int { kPrintAll = 0, kPrintCurrent = 1, kPrintMarked = 2, kPrintFromTo = 3 };
// The merge link's mode for a print dialog range (0 for an unknown one).
int MergeRangeMode(int rangeMode);

// One print command's options.
struct PrintOptions {
    LONG firstRecord = 0, lastRecord = 0, markedRecords = 0;
    int rangeMode = kPrintAll;
    LONG from = 0, to = 0; // 1-based, from-to range
    int copies = 1;
    int numberingCount = -1; // -1: the label has no numbered objects
    BOOL restartNumbering = FALSE;
    std::int64_t total = 0; // written by the loop
    BOOL monoDraft = FALSE;
    IPrintMergeSource* merge = nullptr;
};

// The largest job the loop accepts (pages made by the program times records
// times numbering steps); the progress arithmetic stays within 64 bits.
constexpr std::int64_t kMaxPrintTotal = INT64_MAX / 128;
// copies x records x steps into *total; false (total untouched) when a
// factor is negative or the product would pass maximum. Checked factor by
// factor, so the product never wraps.
bool ComputePrintTotal(std::int64_t copies, std::int64_t records, std::int64_t steps,
                       std::int64_t maximum, std::int64_t* total);

// The spooler's document name: at most maxBytes bytes, never ending inside
// a double-byte character.
std::string CutJobName(const std::string& title, std::size_t maxBytes = 31);

// Percent of `done` in `total` (0 when total is not positive), in 0..100.
int ProgressPercent(std::int64_t done, std::int64_t total);

// The job as the loop drives it.
class IPrintJobHost {
public:
    virtual ~IPrintJobHost() = default;
    // The abort procedure: false ends the job as aborted.
    virtual bool ContinueJob() = 0;
    // Starts, ends and draws one page; false aborts the job.
    virtual bool PrintPage(std::int64_t pageIndex) = 0;
    virtual void StepNumbering(int steps) = 0;
    // The merge-linked objects show the current record (or field names).
    virtual void UpdateMergeFields(BOOL fieldNames) = 0;
    // Status window texts and progress (optional).
    virtual void ShowCounters(int /*copy*/, int /*copies*/, int /*step*/, int /*steps*/,
                              LONG /*record*/, LONG /*records*/) {}
    virtual void SetProgress(int /*percent*/) {}
};

struct PrintLoopResult {
    bool aborted = false;
    bool tooLarge = false;  // the job was refused before anything was printed
    bool noRecords = false; // the merge link's range holds no record: nothing printed
    std::int64_t pagesSent = 0;
};

// Runs the loop of one job between StartDoc and EndDoc. printerMakesCopies:
// the printer's settings carry the copy count and each page goes out once.
// fieldNamesAfter: what the merge-linked objects show once the job is over.
// numResetOption: the label keeps its numbering start after printing.
PrintLoopResult RunPrintLoop(PrintOptions& options, IPrintJobHost& host, bool printerMakesCopies,
                             BOOL fieldNamesAfter, BOOL numResetOption);
