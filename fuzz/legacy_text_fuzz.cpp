// Text records of the older flat label format (the first input byte is the file
// version): whatever their sizes, lengths and offsets claim, the import either refuses
// the record or leaves a text whose length matches its characters, each run in one
// line, and whose numbering ranges are in order, inside the text and apart.
#include "text/textobj.h"

#include "document/objects/obj_seams.h"
#include "platform/core/file.h"
#include "platform/gdi/font.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool ready = [] {
        SetFontService(&FixedCellFontService());
        CFontPanel::SetEnumerators([] { return std::vector<CFontPanel::EnumEntry>{}; },
                                   [](const char*) { return std::vector<CFontPanel::EnumEntry>{}; },
                                   [](const LOGFONT& lf) { return CString(lf.lfFaceName); });
        return true;
    }();
    (void)ready;
    if (size < 1)
        return 0;
    std::vector<BYTE> bytes(data + 1, data + size);
    CMemFile file(bytes.data(), UINT(bytes.size()));
    LegacyLayoutRecord layout;
    layout.resolution = 180;
    CTextObj t;
    const UINT read = t.ImportOld(&file, data[0], &layout);
    if (read > bytes.size())
        std::abort();
    if (!read)
        return 0;
    long long total = 0;
    for (POSITION p = t.m_runs.GetHeadPosition(); p;) {
        const auto* run = static_cast<const CZvString*>(t.m_runs.GetNext(p));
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
        for (size_t j = 0; j < i; ++j)
            if (r.first < t.m_ranges[j].end && t.m_ranges[j].first < r.end)
                std::abort();
    }
    return 0;
}
