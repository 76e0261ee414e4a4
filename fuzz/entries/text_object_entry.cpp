/*
 * Loads a text object from arbitrary bytes and checks its structure before and after a fixed
 * series of edits. An archive exception counts as a proper refusal, and texts over 256 characters
 * are checked but not edited.
 */
#include "fuzz/entries/fixed_fonts.h"
#include "fuzz/entries/fuzz_entries.h"

#include "text/textobj.h"

#include "platform/core/archive.h"
#include "platform/core/file.h"
#include "platform/gdi/font.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
// Run sizes must add up to the text length, and the caret may stand anywhere from 0 to that length
// inclusive.
void Check(const CTextObj& t) {
    long long total = 0;
    for (POSITION p = t.m_runs.GetHeadPosition(); p;) {
        const auto* run = static_cast<const CZvString*>(t.m_runs.GetNext(p));
        // The last character is left out, since 13 may end a run but not stand inside it.
        for (INT_PTR i = 0; i + 1 < run->GetSize(); ++i)
            if (run->GetAt(i) == 13)
                std::abort();
        total += run->GetSize();
    }
    if (total != t.GetLength() || t.m_nCaret < 0 || t.m_nCaret > t.GetLength())
        std::abort();
    for (size_t i = 0; i < t.m_ranges.size(); ++i) {
        const NUMBERRANGE& r = t.m_ranges[i];
        if (r.first < 0 || r.end <= r.first || r.end > t.GetLength())
            std::abort();
        // Ranges exclude their end, so 0 to 3 and 3 to 5 may touch, while 0 to 4 and 3 to 5
        // overlap and abort.
        for (size_t j = 0; j < i; ++j)
            if (r.first < t.m_ranges[j].end && t.m_ranges[j].first < r.end)
                std::abort();
    }
}
} // namespace

int ZvFuzzTextObject(const std::uint8_t* data, std::size_t size) {
    UseFixedTextFonts();
    std::vector<BYTE> bytes(data, data + size);
    CMemFile file(bytes.data(), UINT(bytes.size()));
    CTextObj t;
    try {
        CArchive ar(&file, CArchive::load);
        t.Serialize(ar);
    } catch (CException&) {
        return 0;
    }
    Check(t);
    if (t.GetLength() > 256)
        return 0;
    t.StepNumbering(3);
    t.StepNumbering(-3);
    // Empties the selection at the caret before the insertion.
    t.m_nSelAnchor = t.m_nSelEnd = t.m_nCaret;
    t.InsertChar(13);
    t.DeleteChars(-1);
    t.m_nSelAnchor = 0;
    t.m_nSelEnd = t.GetLength() / 2;
    t.DeleteChars(0);
    Check(t);
    return 0;
}
