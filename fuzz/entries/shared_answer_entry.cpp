#include "fuzz/entries/fuzz_entries.h"

#include "database/document/dbobjectshare.h"

#include <cstdlib>

// The input is a sequence of messages, each a 16-bit little-endian length and
// that many bytes (cut at the end of the input).
int ZvFuzzSharedAnswer(const std::uint8_t* data, std::size_t size) {
    CDBSharedAnswerReader reader;
    auto result = CDBSharedAnswerReader::More;
    unsigned long long stored = 0;
    std::size_t at = 0;
    while (at + 2 <= size && result == CDBSharedAnswerReader::More) {
        std::size_t n = std::size_t(data[at]) | (std::size_t(data[at + 1]) << 8);
        at += 2;
        if (n > size - at)
            n = size - at;
        bool isPart = false;
        result = reader.Take(data + at, n, isPart);
        if (isPart)
            stored += n;
        at += n;
    }
    // Never more stored than the answer said, never a longer answer than
    // allowed, and done only when whole.
    if (stored != reader.GetReceived() || stored > reader.GetLength() ||
        reader.GetLength() > kDBSharedObjectMax)
        std::abort();
    if (result == CDBSharedAnswerReader::Done && stored != reader.GetLength())
        std::abort();
    return 0;
}
