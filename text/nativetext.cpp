/*
 * Turns characters with their fonts into one flat block of bytes and back. Writing copies the font
 * records as they are; reading passes a record through SanitizeFontRecord before it is used and
 * leaves out characters a text cannot hold.
 */
#include "text/nativetext.h"

#include "text/fontobj.h"
#include "text/fontpanel.h"

#include "platform/core/dbcs.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr LONG kMinPoint = 10, kMaxPoint = 32767;
} // namespace

std::vector<BYTE> WriteNativeText(const std::vector<NativeTextChar>& chars) {
    std::vector<BYTE> out((chars.size() + 1) * kNativeTextRecordSize, 0);
    BYTE* p = out.data();
    for (const NativeTextChar& c : chars) {
        std::memcpy(p, &c.font, sizeof(FONTREC));
        p[176] = BYTE(c.ch);
        p[177] = BYTE(c.ch >> 8);
        p += kNativeTextRecordSize;
    }
    // The size + 1 above made room for this closing record, where p now stands; its font bytes
    // stay zero.
    p[176] = p[177] = 0xFF;
    return out;
}

void SanitizeFontRecord(FONTREC& f) {
    f.lf.lfFaceName[LF_FACESIZE - 1] = 0;
    f.styleName[LF_FACESIZE - 1] = 0;
    // The last byte of the full name is the synthetic-style marker; the name before it ends there.
    f.fullName[LF_FULLFACESIZE - 2] = 0;
    f.Point = std::clamp<LONG>(f.Point, kMinPoint, kMaxPoint);
    f.lf.lfWidth = std::clamp<LONG>(f.lf.lfWidth, 0, kMaxPoint);
    f.lf.lfEscapement = f.lf.lfOrientation = 0;
    if (f.Effect < 0 || f.Effect > 6)
        f.Effect = 0;
    if (f.Underline < 0 || f.Underline > 2)
        f.Underline = 0;
    if (f.Strikeout < 0 || f.Strikeout > 2)
        f.Strikeout = 0;
    f.flags &= FONTREC_ITALIC | FONTREC_BOLD;
    GetFontPanel()->ValidateFont(f);
    // Taken after ValidateFont, which may have changed the face, so that the style bits agree with
    // the final lf.
    f.flags |= FontStyleBits(f.lf);
}

BOOL ReadNativeText(const BYTE* data, size_t size, std::vector<NativeTextChar>& out) {
    out.clear();
    if (!data)
        return FALSE;
    const size_t records = size / kNativeTextRecordSize;
    const BYTE* lastRaw = nullptr;
    for (size_t i = 0; i < records; ++i) {
        const BYTE* p = data + i * kNativeTextRecordSize;
        const WORD ch = WORD(p[176] | p[177] << 8);
        if (ch == kNativeTextEnd)
            break;
        const BYTE lead = BYTE(ch >> 8), low = BYTE(ch);
        if (lead ? !IsDBCSLeadByte(lead) : (low < 32 && low != 13))
            continue;
        NativeTextChar c;
        std::memcpy(&c.font, p, sizeof(FONTREC));
        // Neighbouring characters mostly share a font: check each distinct record once.
        if (lastRaw && std::memcmp(p, lastRaw, sizeof(FONTREC)) == 0)
            c.font = out.back().font;
        else
            SanitizeFontRecord(c.font);
        // Set for kept characters only, so out.back() holds the checked form of lastRaw. The raw
        // bytes are compared because the checked record may differ from what was read.
        lastRaw = p;
        c.ch = ch;
        out.push_back(c);
    }
    return !out.empty();
}
