/*
 * Loads one string from arbitrary bytes, checks the font that came with it, then lays it out and
 * measures it. An archive exception ends the call as a refusal.
 */
#include "fuzz/entries/fuzz_entries.h"

#include "text/zvstring.h"

#include "platform/core/archive.h"
#include "platform/core/file.h"
#include "platform/gdi/font.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

int ZvFuzzTextString(const std::uint8_t* data, std::size_t size) {
    // The static initializer installs the fixed cell fonts once, before the first string is made.
    static bool ready = [] {
        SetFontService(&FixedCellFontService());
        return true;
    }();
    (void)ready;
    std::vector<BYTE> bytes(data, data + size);
    CMemFile file(bytes.data(), UINT(bytes.size()));
    CZvString s;
    try {
        CArchive ar(&file, CArchive::load);
        s.Serialize(ar);
    } catch (CException&) {
        return 0;
    }
    // A Point of -1 is accepted besides the range 10 to 32767.
    if (std::strlen(s.m_font.lf.lfFaceName) >= LF_FACESIZE || (s.m_font.Effect > 6) ||
        (s.m_font.Point != -1 && (s.m_font.Point < 10 || s.m_font.Point > 32767)))
        std::abort();
    // Shortens long strings so that layout and measuring stay quick.
    if (s.GetSize() > 64)
        s.Delete(64, -1);
    CDC ic;
    ic.CreateIC(ScreenDeviceInfo());
    s.Layout(&ic);
    (void)s.MeasureRange(&ic, 1, int(s.GetSize()) - 2);
    (void)s.CaretFromPoint(&ic, 0, s.m_nAdvance / 2, 0);
    return 0;
}
