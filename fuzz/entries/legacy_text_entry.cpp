/*
 * Imports one older text record into a fresh text object, then checks the object's runs and
 * numbering ranges against its length. The first input byte goes to the import as the file version
 * and the rest is the record.
 */
#include "fuzz/entries/fixed_fonts.h"
#include "fuzz/entries/fuzz_entries.h"

#include "text/textobj.h"

#include "document/objects/obj_seams.h"
#include "platform/core/file.h"
#include "platform/gdi/font.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

int ZvFuzzLegacyText(const std::uint8_t* data, std::size_t size) {
    UseFixedTextFonts();
    if (size < 1)
        return 0;
    std::vector<BYTE> bytes(data + 1, data + size);
    CMemFile file(bytes.data(), UINT(bytes.size()));
    LegacyLayoutRecord layout;
    layout.resolution = 180;
    CTextObj t;
    const UINT read = t.ImportOld(&file, data[0], &layout);
    // The import returns the bytes it used, so more than were given is a failure and 0 is a
    // refusal.
    if (read > bytes.size())
        std::abort();
    if (!read)
        return 0;
    long long total = 0;
    for (POSITION p = t.m_runs.GetHeadPosition(); p;) {
        const auto* run = static_cast<const CZvString*>(t.m_runs.GetNext(p));
        // The last character is left out of the check: a run may end in a carriage return (13) but
        // not hold one earlier.
        for (INT_PTR i = 0; i + 1 < run->GetSize(); ++i)
            if (run->GetAt(i) == 13)
                std::abort();
        total += run->GetSize();
    }
    if (total != t.GetLength())
        std::abort();
    for (size_t i = 0; i < t.m_ranges.size(); ++i) {
        const NUMBERRANGE& r = t.m_ranges[i];
        if (r.first < 0 || r.end <= r.first || r.end > t.GetLength())
            std::abort();
        // The end is exclusive, so ranges 0 to 3 and 3 to 5 pass, while 0 to 3 and 2 to 5 overlap
        // and abort.
        for (size_t j = 0; j < i; ++j)
            if (r.first < t.m_ranges[j].end && t.m_ranges[j].first < r.end)
                std::abort();
    }
    return 0;
}
