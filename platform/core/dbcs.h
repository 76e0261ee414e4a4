// Double-byte character helpers for the ANSI code page (CP932).
#pragma once

#include "platform/core/wintypes.h"

// Lead bytes of CP932: 0x81-0x9F and 0xE0-0xFC.
constexpr bool IsDBCSLeadByte(BYTE b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Bytes of the character starting at p: 2 for a lead byte followed by a
// non-NUL byte, 1 otherwise (a lone lead byte at the end counts as one).
int DbcsCharLength(const char* p);
// The next character after p (never past the terminating NUL).
const char* CharNext(const char* p);
// The start of the character before p, scanning from the string start.
const char* CharPrev(const char* start, const char* p);
// Largest byte count <= maxBytes that does not split a double-byte pair.
int DbcsSafeLength(const char* s, int len, int maxBytes);
// Compare ignoring the case of single-byte ASCII letters; double-byte
// characters compare by their bytes. Returns -1, 0 or 1.
int DbcsCompareNoCase(const char* a, const char* b);
