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
DWORD Rop3Apply(BYTE code, DWORD d, DWORD s, DWORD p);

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
