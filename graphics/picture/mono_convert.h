// Colour and grey pictures to pictures of one bit per pixel: ordered dither, error
// diffusion, edge emphasis and a fixed threshold, after a weighted grey step with an
// optional gamma table.
#pragma once

#include "platform/gdi/gdidefs.h"

#include <vector>

class CProgressDlg;

struct MonoConvertParams {
    UINT method = 0;        // 0 ordered dither, 1 error diffusion, 2 edge, 3 threshold
    UINT polarity = 0;      // 0: bit 0 black, bit 1 white; else the reverse
    UINT ditherPattern = 1; // 0, 1 or 2
    WORD threshold = 128;   // level of the fixed threshold
    int gamma = 100;        // exponent x 100; 100 = none
    UINT emphasis = 0;      // sharpen before ordered dither
    BYTE weightBlue = 11;
    BYTE weightGreen = 59;
    BYTE weightRed = 30;
};

// The defaults of automatic conversions and of the settings dialog's Default button.
MonoConvertParams DefaultMonoConvertParams();

// The sixteen levels of each ordered-dither pattern, [row mod 4][column mod 4].
extern const BYTE kMonoDitherTables[3][4][4];

class CMonoConverter {
public:
    // Stores the settings (and the progress dialog) for every later conversion, with the
    // services in force. Settings that would break the arithmetic (all weights 0, a
    // pattern outside 0 to 2, which the profile can hold) are replaced by the defaults of
    // that field.
    static void SetParams(MonoConvertParams params, CProgressDlg* progress);
    static const MonoConvertParams& GetParams();

    // A new one-bit packed picture (caller owns it) from a checked packed picture of
    // 4, 8, 16, 24 or 32 bits; the source is not changed. Null for a compressed or
    // one-bit source, a method outside 0 to 3, or when memory is short.
    BYTE* Convert(const void* picture);

    // The grey value of each pixel, row by row as stored (bottom row first), after
    // the weights and the gamma table. Empty for a source Convert refuses.
    static bool GreyPlane(const void* picture, const MonoConvertParams& params,
                          std::vector<BYTE>& out);
};
