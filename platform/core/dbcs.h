// Double-byte character helpers for the ANSI code page (CP932).
#pragma once

#include "platform/core/wintypes.h"

// Lead bytes of CP932: 0x81-0x9F and 0xE0-0xFC.
constexpr bool IsDBCSLeadByte(BYTE b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Bytes of the character starting at p: 2 for a lead byte followed by a
// non-NUL byte, 1 otherwise (a lone lead byte at the end counts as one).
// Inline: text scanners call it for every character.
inline int DbcsCharLength(const char* p) {
    if (!p || !*p)
        return 1;
    return (IsDBCSLeadByte(BYTE(p[0])) && p[1] != 0) ? 2 : 1;
}
// The next character after p (never past the terminating NUL).
inline const char* CharNext(const char* p) {
    if (!p || !*p)
        return p;
    return p + DbcsCharLength(p);
}
// The start of the character before p, scanning from the string start.
const char* CharPrev(const char* start, const char* p);
// Largest byte count <= maxBytes that does not split a double-byte pair.
int DbcsSafeLength(const char* s, int len, int maxBytes);
// Compare ignoring the case of single-byte ASCII letters; double-byte
// characters compare by their bytes. Returns -1, 0 or 1.
int DbcsCompareNoCase(const char* a, const char* b);
