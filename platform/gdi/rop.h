// Raster operations evaluated bit by bit, so that they hold for one-bit surfaces
// (8 or 32 pixels at a time) and for 32-bit pixels (each colour bit on its own), exactly
// as the platform defines them.
#pragma once

#include "platform/core/wintypes.h"

// Binary raster operation r (R2_BLACK .. R2_WHITE) of pen p over destination d.
// Bit (p * 2 + d) of r - 1 is the result for each bit pair.
inline DWORD Rop2Apply(int r, DWORD p, DWORD d) {
    switch (r) {
    case 1:
        return 0;
    case 2:
        return ~(p | d);
    case 3:
        return ~p & d;
    case 4:
        return ~p;
    case 5:
        return p & ~d;
    case 6:
        return ~d;
    case 7:
        return p ^ d;
    case 8:
        return ~(p & d);
    case 9:
        return p & d;
    case 10:
        return ~(p ^ d);
    case 11:
        return d;
    case 12:
        return ~p | d;
    case 13:
        return p;
    case 14:
        return p | ~d;
    case 15:
        return p | d;
    case 16:
        return ~DWORD(0);
    default:
        return p;
    }
}

// Ternary raster operation with truth-table byte code: bit (p * 4 + s * 2 + d) of code.
// Inline, so that a row loop given a constant code folds it to its formula.
[[gnu::always_inline]] inline DWORD Rop3Apply(BYTE code, DWORD d, DWORD s, DWORD p) {
    switch (code) {
    case 0x00:
        return 0;
    case 0xFF:
        return ~DWORD(0);
    case 0xCC:
        return s; // SRCCOPY
    case 0x33:
        return ~s; // NOTSRCCOPY
    case 0x88:
        return s & d; // SRCAND
    case 0xEE:
        return s | d; // SRCPAINT
    case 0x66:
        return s ^ d; // SRCINVERT
    case 0x44:
        return s & ~d; // SRCERASE
    case 0x11:
        return ~(s | d); // NOTSRCERASE
    case 0x22:
        return ~s & d; // the mask operation: destination where source is 0
    case 0xBB:
        return ~s | d; // MERGEPAINT
    case 0xC0:
        return p & s; // MERGECOPY
    case 0xF0:
        return p; // PATCOPY
    case 0x0F:
        return ~p;
    case 0x5A:
        return p ^ d; // PATINVERT
    case 0x55:
        return ~d; // DSTINVERT
    case 0xAA:
        return d;
    case 0xFB:
        return p | ~s | d; // PATPAINT
    case 0xB8:
        return (p & ~s) | (s & d);
    case 0xE2:
        return (d & ~s) | (p & s);
    default:
        break;
    }
    DWORD r = 0;
    for (int i = 0; i < 8; ++i) {
        if (!(code & (1 << i)))
            continue;
        DWORD t = (i & 4) ? p : ~p;
        t &= (i & 2) ? s : ~s;
        t &= (i & 1) ? d : ~d;
        r |= t;
    }
    return r;
}

// True when the code reads the source, resp. the pattern, resp. the destination.
inline bool Rop3UsesSource(BYTE c) {
    return ((c >> 2) & 0x33) != (c & 0x33);
}
inline bool Rop3UsesPattern(BYTE c) {
    return ((c >> 4) & 0x0F) != (c & 0x0F);
}
inline bool Rop3UsesDest(BYTE c) {
    return ((c >> 1) & 0x55) != (c & 0x55);
}
