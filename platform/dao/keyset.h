// The row ids of a keyset recordset, in the recordset's order.
//
// A table read in its own order has row ids that mostly follow each other
// (1, 2, 3, ...), so they are kept as runs of consecutive ids: a million
// records of a table with no gaps take one run instead of 8 MB, which keeps a
// merge print of any length in the same memory. When the order is another
// (a sort on a field) the runs would cost more than the ids themselves, so the
// list turns into a plain vector once runs stop paying.
#pragma once

#include <cstddef>
#include <vector>

namespace zvdao {

class KeyList {
public:
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    void clear();
    void push_back(long long key);
    long long operator[](std::size_t pos) const;

private:
    struct Run {
        long long first;   // the id at position start
        std::size_t start; // the run covers [start, next run's start)
    };
    void TurnPlain();

    std::size_t m_size = 0;
    std::vector<Run> m_runs;
    std::vector<long long> m_plain; // used once runs stop paying
    bool m_isPlain = false;
    mutable std::size_t m_lastRun = 0; // moves go mostly to the next record
};

} // namespace zvdao
