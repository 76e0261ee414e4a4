// The print loop against an in-memory merge link and a host that records
// what the job did.
#include "shell/printing/print_loop.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// A merge link over n records, some marked, one current.
class MemoryMergeSource : public IPrintMergeSource {
public:
    MemoryMergeSource(LONG records, std::set<LONG> marked, LONG current = 0)
        : m_records(records), m_marked(std::move(marked)), m_current(current) {}

    // Keeps a copy, so the caller's range need not outlive the call. The copy's position goes back
    // to 0, and MoveFirst later builds its rows from this copy, not from the caller's range.
    BOOL SetPrintRange(DBPrintRange* range) override {
        m_range = *range;
        m_range.position = 0;
        ++m_setCalls;
        return TRUE;
    }
    // For the modes other than kMergeAll the count comes from the same Rows that MoveFirst uses,
    // so the total and the records delivered agree.
    LONG GetPrintCount(DBPrintRange* range) override {
        if (range->mode == kMergeAll)
            return m_records; // counted without walking a huge source
        return LONG(Rows(*range).size());
    }
    // The rows are worked out here, so SetPrintRange has to come first. An empty selection fails
    // like an unreachable first record; m_failFirst forces that failure even when there are rows.
    BOOL MoveFirst() override {
        m_rows = Rows(m_range);
        m_pos = 0;
        return !m_rows.empty() && !m_failFirst;
    }
    BOOL MoveNext() override {
        // Written as m_pos + 1 because size() - 1 would wrap on an empty list. At the end m_pos
        // stays put, so Row still answers with the last record.
        if (m_pos + 1 >= m_rows.size())
            return FALSE;
        ++m_pos;
        return TRUE;
    }
    // Resets the range but leaves m_rows alone. The call count lets the tests check that a job
    // clears its range exactly once, even when it is aborted or refused.
    void ClearPrintRange() override {
        m_range = DBPrintRange{};
        ++m_clearCalls;
    }
    LONG GetRecordCount() override { return m_records; }

    // The zero-based record, or -1 when MoveFirst has found no rows.
    LONG Row() const { return m_rows.empty() ? -1 : m_rows[m_pos]; }
    // Returns ascending zero-based indices. Both ends of a from-to range are included: from 2 to 4
    // gives 2, 3, 4. Bounds or marks outside the source simply match nothing.
    std::vector<LONG> Rows(const DBPrintRange& r) const {
        std::vector<LONG> rows;
        for (LONG i = 0; i < m_records; ++i) {
            const bool in = (r.mode == kMergeAll) || (r.mode == kMergeCurrent && i == m_current) ||
                            (r.mode == kMergeMarked && m_marked.count(i)) ||
                            (r.mode == kMergeFromTo && i >= r.from && i <= r.to);
            if (in)
                rows.push_back(i);
        }
        return rows;
    }

    DBPrintRange m_range;
    int m_setCalls = 0, m_clearCalls = 0;
    bool m_failFirst = false;

private:
    LONG m_records;
    std::set<LONG> m_marked;
    LONG m_current;
    std::vector<LONG> m_rows;
    std::size_t m_pos = 0;
};

// Records pages (with the record and numbering they showed), numbering
// steps and progress.
class RecordingHost : public IPrintJobHost {
public:
    // Without a merge source the pages are recorded with row -1.
    explicit RecordingHost(MemoryMergeSource* merge = nullptr) : m_merge(merge) {}

    bool ContinueJob() override {
        ++m_continueCalls;
        // A negative limit means no cancelling. With a limit of 2 the answer is true while 0 or 1
        // pages are recorded and false from the second page on.
        return m_abortAfterPages < 0 || m_pages.size() < std::size_t(m_abortAfterPages);
    }
    bool PrintPage(std::int64_t) override {
        // m_failPage is a zero-based page index, and the failing page is not recorded: with 1, the
        // first page goes through and the second fails.
        if (m_failPage >= 0 && std::int64_t(m_pages.size()) == m_failPage)
            return false;
        m_pages.push_back({m_merge ? m_merge->Row() : -1, m_numbering});
        return true;
    }
    void StepNumbering(int steps) override {
        // The numbering is a plain running sum, so the loop can only bring it back by passing
        // negative steps.
        m_numbering += steps;
        m_stepCalls.push_back(steps);
    }
    void UpdateMergeFields(BOOL fieldNames) override { m_lastFieldNames = fieldNames; }
    void ShowCounters(int copy, int copies, int, int, LONG, LONG) override {
        m_copyCounters.push_back({copy, copies});
    }
    void SetProgress(int percent) override { m_progress.push_back(percent); }

    struct Page {
        LONG row;
        int numbering;
        bool operator==(const Page&) const = default;
    };
    std::vector<Page> m_pages;
    int m_numbering = 0;
    std::vector<int> m_stepCalls;
    std::vector<std::pair<int, int>> m_copyCounters;
    std::vector<int> m_progress;
    // Starts at neither TRUE nor FALSE, so a job that makes no UpdateMergeFields call can be told
    // apart.
    BOOL m_lastFieldNames = -1;
    int m_continueCalls = 0;
    int m_abortAfterPages = -1;
    std::int64_t m_failPage = -1;
    MemoryMergeSource* m_merge;
};

// Expected pages are records times copies times numbering, where a numbering of -1 or 0 counts as
// one and copies made by the printer count once. Marked records 1 and 4 with numbering 3 give 2 *
// 1 * 3 = 6; from 2 to 3 with four printer copies and numbering 2 gives 2 * 2 = 4. Zero copies
// make an empty job, not an aborted one.
TEST(PrintLoop, PageCountsForEveryRangeAndCopyMaker) {
    struct Case {
        int range;
        // One-based and inclusive, unlike the rows below: 3 to 5 prints rows 2, 3, 4.
        LONG from, to;
        int copies, numbering;
        bool printerCopies;
        std::int64_t pages, total;
        std::vector<LONG> rows; // distinct records printed, in order
    };
    // 6 records, 1 and 4 marked, 2 current.
    const Case cases[] = {
        {kPrintAll, 0, 0, 2, -1, false, 12, 12, {0, 1, 2, 3, 4, 5}},
        {kPrintCurrent, 0, 0, 3, 2, false, 6, 6, {2}},
        {kPrintMarked, 0, 0, 1, 3, false, 6, 6, {1, 4}},
        {kPrintFromTo, 3, 5, 2, 0, false, 6, 6, {2, 3, 4}},
        {kPrintAll, 0, 0, 3, -1, true, 6, 6, {0, 1, 2, 3, 4, 5}},
        {kPrintFromTo, 2, 3, 4, 2, true, 4, 4, {1, 2}},
        {kPrintMarked, 0, 0, 0, 2, false, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "range " << c.range << " copies " << c.copies << " numbering "
                     << c.numbering << " printer copies " << c.printerCopies);
        MemoryMergeSource merge(6, {1, 4}, 2);
        RecordingHost host(&merge);
        PrintOptions o;
        o.rangeMode = c.range;
        o.from = c.from;
        o.to = c.to;
        o.copies = c.copies;
        o.numberingCount = c.numbering;
        o.merge = &merge;
        const PrintLoopResult r = RunPrintLoop(o, host, c.printerCopies, TRUE, FALSE);
        EXPECT_FALSE(r.aborted);
        EXPECT_EQ(r.pagesSent, c.pages);
        EXPECT_EQ(std::int64_t(host.m_pages.size()), c.pages);
        EXPECT_EQ(o.total, c.total);
        // Only neighbouring repeats are folded, so this also checks the order: copies must follow
        // each other within a record. Two passes over the whole source would give 0 to 5 twice and
        // fail.
        std::vector<LONG> rows;
        for (const auto& p : host.m_pages)
            if (rows.empty() || rows.back() != p.row)
                rows.push_back(p.row);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(merge.m_clearCalls, 1);
        EXPECT_EQ(host.m_lastFieldNames, TRUE); // shows what the option says once done
        // The job without pages may report no progress, and back() on an empty list is undefined.
        if (!host.m_progress.empty()) {
            EXPECT_EQ(host.m_progress.back(), 100);
        }
    }
}

TEST(PrintLoop, FromToReachesTheMergeLinkZeroBased) {
    EXPECT_EQ(MergeRangeMode(kPrintAll), kMergeAll);
    EXPECT_EQ(MergeRangeMode(kPrintCurrent), kMergeCurrent);
    EXPECT_EQ(MergeRangeMode(kPrintMarked), kMergeMarked);
    EXPECT_EQ(MergeRangeMode(kPrintFromTo), kMergeFromTo);
    PrintOptions o;
    o.rangeMode = kPrintFromTo;
    o.from = 3;
    o.to = 7;
    std::vector<DBPrintRange> seen;
    // Notes each range as the loop hands it over, then passes it on so that the job still runs
    // normally.
    struct Spy : MemoryMergeSource {
        using MemoryMergeSource::MemoryMergeSource;
        // Has to be set before the loop runs, since SetPrintRange follows it without a check.
        std::vector<DBPrintRange>* seen;
        BOOL SetPrintRange(DBPrintRange* r) override {
            seen->push_back(*r);
            return MemoryMergeSource::SetPrintRange(r);
        }
    } spy(10, {});
    spy.seen = &seen;
    o.merge = &spy;
    RecordingHost spyHost(&spy);
    RunPrintLoop(o, spyHost, false, FALSE, FALSE);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].mode, kMergeFromTo);
    EXPECT_EQ(seen[0].from, 2);
    EXPECT_EQ(seen[0].to, 6);
    // Records 3 to 7 inclusive are five pages.
    EXPECT_EQ(spyHost.m_pages.size(), 5u);
}

TEST(PrintLoop, PrinterMadeCopiesCountOnceButShowEveryCopy) {
    RecordingHost host;
    PrintOptions o;
    o.copies = 3;
    RunPrintLoop(o, host, true, FALSE, FALSE);
    EXPECT_EQ(host.m_pages.size(), 1u);
    EXPECT_EQ(o.total, 1);
    const std::vector<std::pair<int, int>> counters{{1, 3}, {2, 3}, {3, 3}};
    // One page is sent, yet the counter display still runs through all three copies.
    EXPECT_EQ(host.m_copyCounters, counters);
    EXPECT_EQ(host.m_progress, std::vector<int>{100});
}

// Each of three records prints five numbers. Without restart the third record shows 10 to 14, and
// the job then ends at 5, one label's count past the start, not at 15. With numReset it ends at 0.
// Restarting changes what the pages show but not where the numbering ends.
TEST(PrintLoop, NumberingStepsAndIsRestored) {
    struct Case {
        bool restart;
        BOOL numReset;
        int endNumbering;
        std::vector<int> firstPages; // numbering shown by the pages of each record
    };
    const Case cases[] = {
        {false, FALSE, 5, {0, 5, 10}},
        {true, FALSE, 5, {0, 0, 0}},
        {false, TRUE, 0, {0, 5, 10}},
        {true, TRUE, 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "restart " << c.restart << " numReset " << c.numReset);
        MemoryMergeSource merge(3, {});
        RecordingHost host(&merge);
        PrintOptions o;
        o.numberingCount = 5;
        o.restartNumbering = c.restart;
        o.merge = &merge;
        RunPrintLoop(o, host, false, FALSE, c.numReset);
        // Must be an ASSERT, because the loops below index all 15 pages.
        ASSERT_EQ(host.m_pages.size(), 15u);
        for (int r = 0; r < 3; ++r)
            for (int s = 0; s < 5; ++s)
                EXPECT_EQ(host.m_pages[r * 5 + s].numbering, c.firstPages[r] + s);
        EXPECT_EQ(host.m_numbering, c.endNumbering);
    }
}

TEST(PrintLoop, LabelWithoutNumberingLeavesItAlone) {
    MemoryMergeSource merge(3, {});
    RecordingHost host(&merge);
    PrintOptions o;
    o.copies = 2;
    o.numberingCount = -1;
    o.merge = &merge;
    RunPrintLoop(o, host, false, FALSE, FALSE);
    EXPECT_EQ(host.m_pages.size(), 6u);
    // A count of -1 means no StepNumbering call at all, not even one of zero steps.
    EXPECT_TRUE(host.m_stepCalls.empty());
}

TEST(PrintLoop, AbortsRestoreNumberingAndMergeRange) {
    {
        SCOPED_TRACE("cancel after two pages");
        MemoryMergeSource merge(4, {});
        RecordingHost host(&merge);
        host.m_abortAfterPages = 2;
        PrintOptions o;
        o.numberingCount = 3;
        o.merge = &merge;
        const PrintLoopResult r = RunPrintLoop(o, host, false, FALSE, FALSE);
        EXPECT_TRUE(r.aborted);
        EXPECT_EQ(r.pagesSent, 2);
        // The two pages showed 0 and 1, but the job still ends a full count of 3 past its start.
        EXPECT_EQ(host.m_numbering, 3); // N further, whatever the abort
        EXPECT_EQ(merge.m_clearCalls, 1);
    }
    {
        SCOPED_TRACE("a failed page");
        RecordingHost host;
        host.m_failPage = 1;
        PrintOptions o;
        o.copies = 5;
        const PrintLoopResult r = RunPrintLoop(o, host, false, FALSE, FALSE);
        EXPECT_TRUE(r.aborted);
        EXPECT_EQ(r.pagesSent, 1);
    }
    {
        SCOPED_TRACE("first record cannot be fetched");
        MemoryMergeSource merge(4, {});
        // The range still holds four records, so this is a failed fetch and not an empty
        // selection.
        merge.m_failFirst = true;
        RecordingHost host(&merge);
        PrintOptions o;
        o.merge = &merge;
        const PrintLoopResult r = RunPrintLoop(o, host, false, FALSE, FALSE);
        EXPECT_TRUE(r.aborted);
        EXPECT_TRUE(host.m_pages.empty());
        EXPECT_EQ(merge.m_clearCalls, 1);
    }
}

TEST(PrintLoop, JobTotalIsCheckedBeforeItCanWrap) {
    // An odd starting value, so that a write to the total shows up.
    std::int64_t total = -7;
    EXPECT_TRUE(ComputePrintTotal(100, 5, 10, 5000, &total));
    EXPECT_EQ(total, 5000);
    // 101 * 5 * 10 is 5050, just over the limit, while exactly 5000 is accepted above.
    EXPECT_FALSE(ComputePrintTotal(101, 5, 10, 5000, &total));
    EXPECT_EQ(total, 5000); // untouched on refusal
    // Products that wrap 32 bits and even 64 bits are refused, not wrapped.
    EXPECT_TRUE(ComputePrintTotal(65536, 65536, 2, kMaxPrintTotal, &total));
    // 2^16 * 2^16 * 2 is 2^33, which would come out as 0 in 32 bits.
    EXPECT_EQ(total, std::int64_t(1) << 33);
    EXPECT_FALSE(ComputePrintTotal(INT32_MAX, INT32_MAX, INT32_MAX, kMaxPrintTotal, &total));
    EXPECT_FALSE(ComputePrintTotal(-1, 5, 5, kMaxPrintTotal, &total));
    EXPECT_TRUE(ComputePrintTotal(0, INT32_MAX, INT32_MAX, kMaxPrintTotal, &total));
    EXPECT_EQ(total, 0);

    // The loop refuses such a job before anything moves.
    MemoryMergeSource merge(INT32_MAX, {});
    RecordingHost host(&merge);
    PrintOptions o;
    o.copies = INT32_MAX;
    o.numberingCount = INT32_MAX;
    o.merge = &merge;
    const PrintLoopResult r = RunPrintLoop(o, host, false, FALSE, FALSE);
    EXPECT_TRUE(r.tooLarge);
    EXPECT_TRUE(host.m_pages.empty());
    EXPECT_TRUE(host.m_stepCalls.empty());
    // The range is given back even though no page was printed.
    EXPECT_EQ(merge.m_clearCalls, 1);
}

TEST(PrintLoop, ProgressNeverDividesByZero) {
    EXPECT_EQ(ProgressPercent(0, 0), 0);
    EXPECT_EQ(ProgressPercent(5, 0), 0);
    EXPECT_EQ(ProgressPercent(1, 3), 33);
    EXPECT_EQ(ProgressPercent(3, 3), 100);
    EXPECT_EQ(ProgressPercent(kMaxPrintTotal, kMaxPrintTotal), 100);
    // Half the limit is rounded down, so the share falls just short of 50 and the percentage is
    // truncated to 49.
    EXPECT_EQ(ProgressPercent(kMaxPrintTotal / 2, kMaxPrintTotal), 49);
}

// The limit is 31 bytes, and a pair that would cross it is dropped whole. In the last case 29
// single bytes and one pair fill exactly 31, so the pair stays and the third 0x82 goes.
TEST(PrintLoop, JobNameCutNeverSplitsADoubleByteCharacter) {
    const std::string forty(40, 'a');
    EXPECT_EQ(CutJobName(forty), std::string(31, 'a'));
    EXPECT_EQ(CutJobName("short"), "short");
    // 30 single bytes then a double-byte character: it would end at byte 32.
    const std::string dbcs = std::string(30, 'a') + "\x82\xa0" + "b";
    EXPECT_EQ(CutJobName(dbcs), std::string(30, 'a'));
    // Lead bytes as the first half of pairs: 15 pairs fit, the 16th does not.
    std::string pairs;
    for (int i = 0; i < 20; ++i)
        pairs += "\x93\xfa";
    // 15 pairs take 30 bytes; the 31st byte would be half of the next pair.
    EXPECT_EQ(CutJobName(pairs).size(), 30u);
    // A trailing byte that looks like a lead byte is counted as a pair.
    EXPECT_EQ(CutJobName(std::string(29, 'a') + "\x82\x82\x82"), std::string(29, 'a') + "\x82\x82");
}

} // namespace
