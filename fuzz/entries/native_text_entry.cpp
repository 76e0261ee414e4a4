/*
 * Reads arbitrary bytes as native text records and checks the characters that come out, then
 * pastes short texts into a new CTextObj whose length must equal the character count.
 */
#include "fuzz/entries/fixed_fonts.h"
#include "fuzz/entries/fuzz_entries.h"

#include "text/nativetext.h"
#include "text/textobj.h"

#include "platform/gdi/font.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

int ZvFuzzNativeText(const std::uint8_t* data, std::size_t size) {
    UseFixedTextFonts();
    // A copy of exactly the given size, so reading past it is caught.
    std::vector<BYTE> bytes(data, data + size);
    std::vector<NativeTextChar> chars;
    const BOOL ok = ReadNativeText(bytes.data(), bytes.size(), chars);
    // Success and a non-empty result must go together, and the division rounds down, so a partial
    // record at the end may not yield a character.
    if (ok != !chars.empty() || chars.size() > size / kNativeTextRecordSize)
        std::abort();
    for (const NativeTextChar& c : chars) {
        if (std::memchr(c.font.lf.lfFaceName, 0, LF_FACESIZE) == nullptr ||
            std::memchr(c.font.styleName, 0, LF_FACESIZE) == nullptr || c.font.Point < 10 ||
            c.font.Point > 32767 || c.ch == 0xFFFF)
            std::abort();
    }
    // Only texts of up to 64 characters go on to the paste.
    if (chars.size() > 64)
        return 0;
    CTextObj t(CRect(0, 0, 0, 0));
    t.PasteText(bytes.data(), bytes.size(), nullptr);
    if (t.GetLength() != int(chars.size()))
        std::abort();
    return 0;
}
