/*
 * Drives one print job: a range of merge records, numbering steps and copies becomes a sequence of
 * pages sent through the host. RunPrintLoop first fixes the record range and lets
 * ComputePrintTotal bound the size, so a refused job has moved neither the merge link nor the
 * numbering. It then nests records, steps and copies, asking the host before and after a page
 * whether to go on. At the end it rewinds the numbering, releases the range and refreshes the
 * merge fields.
 */
#include "shell/printing/print_loop.h"

#include "platform/core/dbcs.h"

int MergeRangeMode(int rangeMode) {
    switch (rangeMode) {
    case kPrintAll:
        return kMergeAll;
    case kPrintCurrent:
        return kMergeCurrent;
    case kPrintMarked:
        return kMergeMarked;
    case kPrintFromTo:
        return kMergeFromTo;
    default:
        return 0;
    }
}

bool ComputePrintTotal(std::int64_t copies, std::int64_t records, std::int64_t steps,
                       std::int64_t maximum, std::int64_t* total) {
    // A refusal returns before *total is written, so the caller's value survives it.
    if (copies < 0 || records < 0 || steps < 0 || maximum < 0)
        return false;
    std::int64_t product = 1;
    for (std::int64_t factor : {copies, records, steps}) {
        // A zero factor has to leave the loop here, because the test below divides by it.
        if (factor == 0) {
            product = 0;
            break;
        }
        // Dividing the limit avoids a product that could wrap: with maximum 10 and factors 3 and
        // 4, product is 3 and 10 / 4 is 2, so 12 is refused before it is computed.
        if (product > maximum / factor)
            return false;
        product *= factor;
    }
    if (product > maximum)
        return false;
    if (total)
        *total = product;
    return true;
}

std::string CutJobName(const std::string& title, std::size_t maxBytes) {
    std::size_t end = 0;
    while (end < title.size()) {
        // A lead byte at the very end of the title has no partner and counts as one byte. With
        // maxBytes 31, a two-byte character starting at offset 30 would end at 32, so the cut
        // falls at 30.
        const std::size_t width =
            IsDBCSLeadByte(BYTE(title[end])) && end + 1 < title.size() ? 2 : 1;
        if (end + width > maxBytes)
            break;
        end += width;
    }
    return title.substr(0, end);
}

int ProgressPercent(std::int64_t done, std::int64_t total) {
    if (total <= 0 || done <= 0)
        return 0;
    if (done >= total)
        return 100;
    // total is at most kMaxPrintTotal, so done * 100 cannot wrap.
    return int(done * 100 / total);
}

PrintLoopResult RunPrintLoop(PrintOptions& options, IPrintJobHost& host, bool printerMakesCopies,
                             BOOL fieldNamesAfter, BOOL numResetOption) {
    PrintLoopResult result;
    const int numbering = options.numberingCount;
    const int steps = numbering >= 1 ? numbering : 1;
    const int copies = options.copies > 0 ? options.copies : 0;
    IPrintMergeSource* merge = options.merge;

    // The job's size is checked before the merge link or the numbering moves.
    // No copies asked: no page, also on a printer that makes its copies.
    const std::int64_t copiesMade = copies == 0 ? 0 : printerMakesCopies ? 1 : copies;
    LONG records = 1;
    DBPrintRange range;
    if (merge) {
        range.mode = MergeRangeMode(options.rangeMode);
        if (options.rangeMode == kPrintFromTo) {
            // The options count records from 1, the merge link from 0: records 3 to 5 become 2 to
            // 4.
            range.from = options.from - 1;
            range.to = options.to - 1;
        }
        merge->SetPrintRange(&range);
        records = merge->GetPrintCount(&range);
        if (records <= 0) {
            // A label of database fields without a record to show prints nothing
            // rather than its fields unmerged.
            merge->ClearPrintRange();
            result.noRecords = true;
            return result;
        }
    }
    std::int64_t total = 0;
    if (!ComputePrintTotal(copiesMade, records, steps, kMaxPrintTotal, &total)) {
        if (merge)
            merge->ClearPrintRange();
        result.aborted = true;
        result.tooLarge = true;
        return result;
    }
    options.total = total;

    bool aborted = false;
    if (merge) {
        if (!merge->MoveFirst())
            aborted = true;
        else
            host.UpdateMergeFields(FALSE);
    }

    std::int64_t stepsTaken = 0;
    bool more = true; // the print information still asks to continue
    for (LONG r = 1; r <= records && !aborted && more; ++r) {
        for (int s = 1; s <= steps && !aborted; ++s) {
            for (int c = 1; c <= copies; ++c) {
                if (!host.ContinueJob()) {
                    aborted = true;
                    break;
                }
                host.ShowCounters(c, copies, s, numbering > 0 ? steps : 0, r, merge ? records : 0);
                // The printer repeats the page itself, so later copies only update the counters
                // and poll for an abort.
                if (printerMakesCopies && c > 1)
                    continue;
                if (!host.PrintPage(result.pagesSent)) {
                    aborted = true;
                    break;
                }
                ++result.pagesSent;
                const std::int64_t copyMade = printerMakesCopies ? 1 : c;
                // With 2 records, 3 steps and 2 copies, the first copy of record 2, step 1 gives
                // (1 * 3 + 0) * 2 + 1 = 7 of 12, shown as 58 percent.
                const std::int64_t done =
                    ((std::int64_t(r - 1) * steps + s - 1) * copiesMade) + copyMade;
                host.SetProgress(ProgressPercent(done, total));
                if (!host.ContinueJob()) {
                    aborted = true;
                    break;
                }
            }
            // Without numbered objects (-1) or with no steps asked (0) nothing moves.
            if (numbering > 0) {
                host.StepNumbering(1);
                ++stepsTaken;
            }
        }
        // Each record starts again at the same number; clearing stepsTaken keeps the rewind after
        // the loop from happening twice.
        if (options.restartNumbering && numbering > 0 && stepsTaken != 0) {
            host.StepNumbering(int(-stepsTaken));
            stepsTaken = 0;
        }
        if (merge) {
            if (!merge->MoveNext())
                more = false;
            else
                host.UpdateMergeFields(FALSE);
        }
    }
    if (!options.restartNumbering && numbering > 0 && stepsTaken != 0)
        host.StepNumbering(int(-stepsTaken));
    // The rewind has put the numbering back to its start; here it moves on by one set of steps,
    // however many records were printed.
    if (numbering > 0 && !numResetOption)
        host.StepNumbering(steps);
    if (merge) {
        merge->ClearPrintRange();
        host.UpdateMergeFields(fieldNamesAfter);
    }
    result.aborted = aborted;
    return result;
}
