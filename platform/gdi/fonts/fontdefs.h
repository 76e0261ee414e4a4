// Font records in the platform's native byte layout. LOGFONT and ENUMLOGFONT are
// stored raw inside label files and clipboard records, and the outline records
// are parsed byte by byte by the text renderers, so every layout here is fixed.
#pragma once

#include "platform/core/geometry.h"
#include "platform/core/wintypes.h"

#include <cstddef>

// Size in bytes, terminator included, so a face name holds at most 31 bytes of text. In a
// double-byte code page that is 15 two-byte characters.
constexpr int LF_FACESIZE = 32;
constexpr int LF_FULLFACESIZE = 64;

// Character sets.
constexpr BYTE ANSI_CHARSET = 0;
// As a request this means no preference: MakeTextMetrics then reports the family's primary
// character set, and EnumFonts stops filtering by character set.
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE SYMBOL_CHARSET = 2;
constexpr BYTE SHIFTJIS_CHARSET = 128;
constexpr BYTE HANGUL_CHARSET = 129;
constexpr BYTE GB2312_CHARSET = 134;
constexpr BYTE CHINESEBIG5_CHARSET = 136;
constexpr BYTE OEM_CHARSET = 255;

// Weights.
constexpr LONG FW_DONTCARE = 0;
constexpr LONG FW_THIN = 100;
constexpr LONG FW_LIGHT = 300;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_MEDIUM = 500;
constexpr LONG FW_SEMIBOLD = 600;
constexpr LONG FW_BOLD = 700;
constexpr LONG FW_HEAVY = 900;

// Pitch and family.
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;
constexpr BYTE FF_DONTCARE = 0x00;
constexpr BYTE FF_ROMAN = 0x10;
constexpr BYTE FF_SWISS = 0x20;
constexpr BYTE FF_MODERN = 0x30;
constexpr BYTE FF_SCRIPT = 0x40;
constexpr BYTE FF_DECORATIVE = 0x50;

// Precision and quality.
constexpr BYTE OUT_DEFAULT_PRECIS = 0;
constexpr BYTE OUT_TT_PRECIS = 4;
constexpr BYTE OUT_TT_ONLY_PRECIS = 7;
constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE NONANTIALIASED_QUALITY = 3;
constexpr BYTE ANTIALIASED_QUALITY = 4;

// TEXTMETRIC tmPitchAndFamily bits. Note the platform's inverted meaning of
// TMPF_FIXED_PITCH: the bit is set for variable-pitch fonts.
constexpr BYTE TMPF_FIXED_PITCH = 0x01;
constexpr BYTE TMPF_VECTOR = 0x02;
constexpr BYTE TMPF_TRUETYPE = 0x04;
constexpr BYTE TMPF_DEVICE = 0x08;

// Font types passed to enumeration callbacks.
constexpr DWORD RASTER_FONTTYPE = 0x0001;
constexpr DWORD DEVICE_FONTTYPE = 0x0002;
constexpr DWORD TRUETYPE_FONTTYPE = 0x0004;

// NEWTEXTMETRIC ntmFlags.
constexpr DWORD NTM_ITALIC = 0x00000001;
constexpr DWORD NTM_BOLD = 0x00000020;
constexpr DWORD NTM_REGULAR = 0x00000040;
constexpr DWORD NTM_PS_OPENTYPE = 0x00020000;
constexpr DWORD NTM_TT_OPENTYPE = 0x00040000;

// GetGlyphOutline formats and results.
constexpr UINT GGO_METRICS = 0;
constexpr UINT GGO_BITMAP = 1;
constexpr UINT GGO_NATIVE = 2;
constexpr UINT GGO_GLYPH_INDEX = 0x80;
// All bits set, so that it can't be mistaken for a byte count. GlyphOutline returns 0 as a valid
// answer, for metrics requests and for blank glyphs, so callers must compare with this value and
// not test for zero.
constexpr DWORD GDI_ERROR = 0xFFFFFFFFu;
constexpr DWORD TT_POLYGON_TYPE = 24;
constexpr WORD TT_PRIM_LINE = 1;
constexpr WORD TT_PRIM_QSPLINE = 2;

#pragma pack(push, 1)

// Packed, with five LONGs (20 bytes), eight BYTEs (28) and the name, 60 bytes in all. As there is
// no padding, FontInstance::Get can use the raw bytes as a cache key. A new or reordered field
// would change stored records as well as that key.
struct LOGFONT {
    // Negative asks for an em height, positive for a cell height (ascent plus descent), and zero
    // lets MakeTextMetrics use a 16 pixel cell.
    LONG lfHeight = 0;
    LONG lfWidth = 0;
    // Tenths of a degree, counter-clockwise: 900 is a quarter turn.
    LONG lfEscapement = 0;
    LONG lfOrientation = 0;
    LONG lfWeight = 0;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    // A leading '@' selects the vertical variant of the face that follows it.
    char lfFaceName[LF_FACESIZE] = {};
};
using LPLOGFONT = LOGFONT*;

// The name arrays have no default initializers, unlike the fields of LOGFONT, so a plain local
// variable holds indeterminate names until it is filled or value-initialized with {}.
struct ENUMLOGFONT {
    LOGFONT elfLogFont;
    char elfFullName[LF_FULLFACESIZE];
    char elfStyle[LF_FACESIZE];
};

struct ENUMLOGFONTEX {
    LOGFONT elfLogFont;
    char elfFullName[LF_FULLFACESIZE];
    char elfStyle[LF_FACESIZE];
    char elfScript[LF_FACESIZE];
};

#pragma pack(pop)

// These checks pin the stored layout: 60 + 64 + 32 = 156 and 156 + 32 = 188. If one fails, records
// already written can no longer be read back.
static_assert(sizeof(LOGFONT) == 60);
static_assert(offsetof(LOGFONT, lfItalic) == 20);
static_assert(offsetof(LOGFONT, lfFaceName) == 28);
static_assert(sizeof(ENUMLOGFONT) == 156);
static_assert(sizeof(ENUMLOGFONTEX) == 188);

// Natural alignment, as the platform's own structures have.
struct TEXTMETRIC {
    LONG tmHeight = 0;
    LONG tmAscent = 0;
    LONG tmDescent = 0;
    LONG tmInternalLeading = 0;
    LONG tmExternalLeading = 0;
    LONG tmAveCharWidth = 0;
    LONG tmMaxCharWidth = 0;
    LONG tmWeight = 0;
    LONG tmOverhang = 0;
    LONG tmDigitizedAspectX = 0;
    LONG tmDigitizedAspectY = 0;
    BYTE tmFirstChar = 0;
    BYTE tmLastChar = 0;
    BYTE tmDefaultChar = 0;
    BYTE tmBreakChar = 0;
    BYTE tmItalic = 0;
    BYTE tmUnderlined = 0;
    BYTE tmStruckOut = 0;
    BYTE tmPitchAndFamily = 0;
    BYTE tmCharSet = 0;
};
// Eleven LONGs and nine BYTEs make 53 bytes, which 4-byte alignment pads to 56.
static_assert(sizeof(TEXTMETRIC) == 56);

struct NEWTEXTMETRIC : TEXTMETRIC {
    DWORD ntmFlags;
    UINT ntmSizeEM;
    UINT ntmCellHeight;
    UINT ntmAvgWidth;
};
static_assert(sizeof(NEWTEXTMETRIC) == 72);

struct FONTSIGNATURE {
    DWORD fsUsb[4];
    DWORD fsCsb[2];
};

struct NEWTEXTMETRICEX {
    NEWTEXTMETRIC ntmTm;
    FONTSIGNATURE ntmFontSig;
};

struct PANOSE {
    BYTE bFamilyType, bSerifStyle, bWeight, bProportion, bContrast;
    BYTE bStrokeVariation, bArmStyle, bLetterform, bMidline, bXHeight;
};

// The name fields hold byte offsets from the start of the structure to the
// NUL-terminated names that follow it (32-bit, as in the 32-bit layout that the
// text code reads as "the first 208 bytes").
struct OUTLINETEXTMETRIC {
    UINT otmSize;
    TEXTMETRIC otmTextMetrics;
    // The filler sits at byte 60 and the ten PANOSE bytes at 61 to 70, so one byte of padding
    // brings otmfsSelection to 72, as asserted below.
    BYTE otmFiller;
    PANOSE otmPanoseNumber;
    UINT otmfsSelection;
    UINT otmfsType;
    int otmsCharSlopeRise;
    int otmsCharSlopeRun;
    int otmItalicAngle;
    UINT otmEMSquare;
    int otmAscent;
    int otmDescent;
    UINT otmLineGap;
    UINT otmsCapEmHeight;
    UINT otmsXHeight;
    RECT otmrcFontBox;
    int otmMacAscent;
    int otmMacDescent;
    UINT otmMacLineGap;
    UINT otmusMinimumPPEM;
    POINT otmptSubscriptSize;
    POINT otmptSubscriptOffset;
    POINT otmptSuperscriptSize;
    POINT otmptSuperscriptOffset;
    UINT otmsStrikeoutSize;
    int otmsStrikeoutPosition;
    int otmsUnderscoreSize;
    int otmsUnderscorePosition;
    // An offset, not a pointer, so the block can be copied to another address and keep its
    // meaning.
    DWORD otmpFamilyName;
    DWORD otmpFaceName;
    DWORD otmpStyleName;
    DWORD otmpFullName;
};
static_assert(offsetof(OUTLINETEXTMETRIC, otmfsSelection) == 72);
static_assert(offsetof(OUTLINETEXTMETRIC, otmsStrikeoutSize) == 180);
static_assert(offsetof(OUTLINETEXTMETRIC, otmpFullName) == 208);
static_assert(sizeof(OUTLINETEXTMETRIC) == 212);

struct GLYPHMETRICS {
    UINT gmBlackBoxX = 0;
    UINT gmBlackBoxY = 0;
    // Upper left corner of the black box relative to the glyph origin, with y upward.
    POINT gmptGlyphOrigin;
    SHORT gmCellIncX = 0;
    SHORT gmCellIncY = 0;
};
static_assert(sizeof(GLYPHMETRICS) == 20);

// A + B + C is the advance width. A and C are signed because a glyph may reach outside its cell.
struct ABC {
    int abcA = 0;
    UINT abcB = 0;
    int abcC = 0;
};

// 16.16 fixed point: fract is the low word.
struct FIXED {
    WORD fract;
    SHORT value;
};
static_assert(sizeof(FIXED) == 4);

// LoadOutline applies it as x' = eM11*x + eM21*y and y' = eM12*x + eM22*y.
struct MAT2 {
    FIXED eM11;
    FIXED eM12;
    FIXED eM21;
    FIXED eM22;
};

struct POINTFX {
    FIXED x;
    FIXED y;
};

struct TTPOLYGONHEADER {
    // Byte length of the whole contour, this header and its curve records included. A reader adds
    // it to reach the next contour.
    DWORD cb;
    DWORD dwType;
    POINTFX pfxStart;
};
static_assert(sizeof(TTPOLYGONHEADER) == 16);

struct TTPOLYCURVE {
    WORD wType;
    WORD cpfx;
    // Really cpfx points long, so a record takes 4 + 8 * cpfx bytes: 28 for three points. sizeof
    // does not give the record's length.
    POINTFX apfx[1];
};
static_assert(offsetof(TTPOLYCURVE, apfx) == 4);

// Rounds to the nearest 1/65536, then splits the bits. Negative values keep a positive fraction:
// -0.25 becomes value -1 with fract 0xC000, which is -1 + 0.75. The integer part has to fit a
// SHORT.
inline FIXED FixedFromDouble(double v) {
    LONG l = LONG(v * 65536.0 + (v >= 0 ? 0.5 : -0.5));
    FIXED f;
    f.fract = WORD(l & 0xFFFF);
    f.value = SHORT(l >> 16);
    return f;
}
inline double FixedToDouble(FIXED f) {
    return double(f.value) + double(f.fract) / 65536.0;
}
inline MAT2 MakeMat2(double m11, double m12, double m21, double m22) {
    return MAT2{FixedFromDouble(m11), FixedFromDouble(m12), FixedFromDouble(m21),
                FixedFromDouble(m22)};
}
