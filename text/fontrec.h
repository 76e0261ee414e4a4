// FONTREC: the 176-byte font record of every text-like object. It is stored raw in
// label files and clipboard records, so its layout is a file format.
#pragma once

#include "platform/gdi/fonts/fontdefs.h"

#include <cstddef>

#pragma pack(push, 1)
struct FONTREC {
    LOGFONT lf;
    // The face's full name; its last byte marks synthetic styles (see below).
    char fullName[LF_FULLFACESIZE];
    char styleName[LF_FACESIZE];
    LONG Effect;    // 0-6
    LONG Underline; // 0 none, 1 single, 2 double
    LONG Strikeout; // 0 none, 1 single, 2 double
    LONG Point;     // em height in label units (tenths of a point)
    DWORD flags;    // FONTREC_ITALIC | FONTREC_BOLD
};
#pragma pack(pop)
static_assert(sizeof(FONTREC) == 176);
static_assert(offsetof(FONTREC, Effect) == 156);
static_assert(offsetof(FONTREC, flags) == 172);

constexpr DWORD FONTREC_ITALIC = 1;
constexpr DWORD FONTREC_BOLD = 2;

// The synthetic-style marker: the face has no such variant, so the style is made
// by transforming outlines.
inline BYTE SyntheticMarker(const FONTREC& f) {
    return BYTE(f.fullName[LF_FULLFACESIZE - 1]);
}
inline bool MarkerAsksItalic(const FONTREC& f) {
    return (SyntheticMarker(f) & 0x0F) == 0x0F;
}
inline bool MarkerAsksBold(const FONTREC& f) {
    return (SyntheticMarker(f) & 0xF0) == 0xF0;
}

// A record read from a file or the profile, brought within what the editor and the
// font engine accept: names terminated, sizes and effects in range, -1 ("not used by
// this owner") kept.
void BoundStoredFont(FONTREC& font);

// 2 for Shift-JIS, 1 for the other multi-byte character sets, 0 otherwise.
int IsMultiByteCharSet(BYTE charSet);
inline int IsMultiByteCharSet(const LOGFONT& lf) {
    return IsMultiByteCharSet(lf.lfCharSet);
}
// Adds a character set to the process-wide multi-byte list (the font defaults fill it).
void AddMultiByteCharSet(BYTE charSet);
