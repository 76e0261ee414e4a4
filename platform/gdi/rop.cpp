/*
 * Computes a ternary raster operation on 32 bits at once, each bit position on its own. Codes
 * listed in the switch return a short formula; the rest are built term by term from the truth
 * table held in the code.
 */
#include "platform/gdi/rop.h"

DWORD Rop3Apply(BYTE code, DWORD d, DWORD s, DWORD p) {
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
        // Each set bit i of the code adds the positions where p, s and d equal the three binary
        // digits of i: code 0x80 has only i = 7, which gives p & s & d.
        DWORD t = (i & 4) ? p : ~p;
        t &= (i & 2) ? s : ~s;
        t &= (i & 1) ? d : ~d;
        r |= t;
    }
    return r;
}
