// Constants, structures and handle types of the drawing layer. The numeric values are
// the documented ones: stored formats (bitmaps, pens and brushes inside label records)
// and callers rely on them.
#pragma once

#include "platform/core/geometry.h"
#include "platform/gdi/fonts/fontdefs.h"

// Handles are pointers to the layer's own objects; each kind has its own type so that
// a pen cannot be passed where a bitmap is expected, and all convert to HGDIOBJ.
struct GdiObject;
// Pens, brushes and the other kinds stay incomplete here. A pen handle therefore converts to
// HGDIOBJ only where gdiobj.h, which shows the derivation from GdiObject, is included too.
struct PenObject;
struct BrushObject;
struct BitmapObject;
struct RegionObject;
struct FontObject;
struct PaletteObject;
struct DeviceContext;
using HGDIOBJ = GdiObject*;
using HPEN = PenObject*;
using HBRUSH = BrushObject*;
using HBITMAP = BitmapObject*;
using HRGN = RegionObject*;
using HFONT = FontObject*;
using HPALETTE = PaletteObject*;
using HDC = DeviceContext*;

// Object types (GetObjectType)
constexpr int OBJ_PEN = 1, OBJ_BRUSH = 2, OBJ_DC = 3, OBJ_PAL = 5, OBJ_FONT = 6, OBJ_BITMAP = 7,
              OBJ_REGION = 8, OBJ_MEMDC = 10;

// Binary raster operations (pen and brush against the destination)
constexpr int R2_BLACK = 1, R2_NOTMERGEPEN = 2, R2_MASKNOTPEN = 3, R2_NOTCOPYPEN = 4,
              R2_MASKPENNOT = 5, R2_NOT = 6, R2_XORPEN = 7, R2_NOTMASKPEN = 8, R2_MASKPEN = 9,
              R2_NOTXORPEN = 10, R2_NOP = 11, R2_MERGENOTPEN = 12, R2_COPYPEN = 13,
              R2_MERGEPENNOT = 14, R2_MERGEPEN = 15, R2_WHITE = 16;

// Ternary raster operations (destination, source, pattern)
constexpr DWORD SRCCOPY = 0x00CC0020, SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6,
                SRCINVERT = 0x00660046, SRCERASE = 0x00440328, NOTSRCCOPY = 0x00330008,
                NOTSRCERASE = 0x001100A6, MERGECOPY = 0x00C000CA, MERGEPAINT = 0x00BB0226,
                PATCOPY = 0x00F00021, PATPAINT = 0x00FB0A09, PATINVERT = 0x005A0049,
                DSTINVERT = 0x00550009, BLACKNESS = 0x00000042, WHITENESS = 0x00FF0062;
// The raster operation byte of a ternary code, as the index of its truth table.
constexpr BYTE RopIndex(DWORD rop) {
    // The mask drops the flag bits above the operation byte. SRCCOPY (0x00CC0020) gives 0xCC: bit
    // (pattern * 4 + source * 2 + destination) of the index is the result, and 0xCC has bits 2, 3,
    // 6 and 7 set, exactly those where the source is 1.
    return BYTE((rop >> 16) & 0xFF);
}

// Mapping modes
constexpr int MM_TEXT = 1, MM_LOMETRIC = 2, MM_HIMETRIC = 3, MM_LOENGLISH = 4, MM_HIENGLISH = 5,
              MM_TWIPS = 6, MM_ISOTROPIC = 7, MM_ANISOTROPIC = 8;

// Background modes, polygon fill modes, stretch modes, arc directions
constexpr int TRANSPARENT = 1, OPAQUE = 2;
// These share the values 1 and 2 with the background modes above, and all are plain ints, so the
// compiler does not notice one passed in place of the other.
constexpr int ALTERNATE = 1, WINDING = 2;
constexpr int BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4;
// Second names for the four stretch modes above, value for value.
constexpr int STRETCH_ANDSCANS = 1, STRETCH_ORSCANS = 2, STRETCH_DELETESCANS = 3,
              STRETCH_HALFTONE = 4;
constexpr int AD_COUNTERCLOCKWISE = 1, AD_CLOCKWISE = 2;

// Pen styles
constexpr int PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4, PS_NULL = 5,
              PS_INSIDEFRAME = 6, PS_STYLE_MASK = 0x0F;
// The round cap is zero, so it cannot be found with a bit test; mask the style with PS_ENDCAP_MASK
// and compare. The line style, cap, join and type fields do not overlap: 0x12201 is geometric
// (0x10000), miter join (0x2000), flat cap (0x200) and dash (1).
constexpr int PS_ENDCAP_ROUND = 0x000, PS_ENDCAP_SQUARE = 0x100, PS_ENDCAP_FLAT = 0x200,
              PS_ENDCAP_MASK = 0xF00;
constexpr int PS_JOIN_ROUND = 0x0000, PS_JOIN_BEVEL = 0x1000, PS_JOIN_MITER = 0x2000,
              PS_JOIN_MASK = 0xF000;
constexpr int PS_COSMETIC = 0x00000, PS_GEOMETRIC = 0x10000, PS_TYPE_MASK = 0xF0000;

// Brush styles and hatches
constexpr UINT BS_SOLID = 0, BS_NULL = 1, BS_HOLLOW = 1, BS_HATCHED = 2, BS_PATTERN = 3,
               BS_DIBPATTERN = 5, BS_DIBPATTERNPT = 6, BS_PATTERN8X8 = 7;
// CreateHatchBrush accepts the range from HS_HORIZONTAL to HS_DIAGCROSS, so these values have to
// stay contiguous.
constexpr int HS_HORIZONTAL = 0, HS_VERTICAL = 1, HS_FDIAGONAL = 2, HS_BDIAGONAL = 3, HS_CROSS = 4,
              HS_DIAGCROSS = 5;

// Stock objects
constexpr int WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3, BLACK_BRUSH = 4,
              NULL_BRUSH = 5, HOLLOW_BRUSH = 5, WHITE_PEN = 6, BLACK_PEN = 7, NULL_PEN = 8,
              OEM_FIXED_FONT = 10, ANSI_FIXED_FONT = 11, ANSI_VAR_FONT = 12, SYSTEM_FONT = 13,
              DEVICE_DEFAULT_FONT = 14, DEFAULT_PALETTE = 15, SYSTEM_FIXED_FONT = 16,
              DEFAULT_GUI_FONT = 17, DC_BRUSH = 18, DC_PEN = 19;

// Region combination and region results
constexpr int RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5;
// Failure is 0 and an empty region is 1. A nonzero result therefore means that the call worked,
// not that the region has any area.
constexpr int ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3;
constexpr int RGN_ERROR = ERROR;

// Device capabilities (GetDeviceCaps)
constexpr int DRIVERVERSION = 0, TECHNOLOGY = 2, HORZSIZE = 4, VERTSIZE = 6, HORZRES = 8,
              VERTRES = 10, BITSPIXEL = 12, PLANES = 14, NUMBRUSHES = 16, NUMPENS = 18,
              NUMFONTS = 22, NUMCOLORS = 24, ASPECTX = 40, ASPECTY = 42, ASPECTXY = 44,
              LOGPIXELSX = 88, LOGPIXELSY = 90, SIZEPALETTE = 104, NUMRESERVED = 106,
              COLORRES = 108, PHYSICALWIDTH = 110, PHYSICALHEIGHT = 111, PHYSICALOFFSETX = 112,
              PHYSICALOFFSETY = 113, SCALINGFACTORX = 114, SCALINGFACTORY = 115, RASTERCAPS = 38,
              CURVECAPS = 28, LINECAPS = 30, POLYGONALCAPS = 32, TEXTCAPS = 34, CLIPCAPS = 36;
// Values of the TECHNOLOGY capability. They share the DT_ prefix and some numbers with the text
// flags further down: DT_RASDISPLAY and DT_CENTER are both 1.
constexpr int DT_PLOTTER = 0, DT_RASDISPLAY = 1, DT_RASPRINTER = 2;
// Bits to test in the RASTERCAPS value, unlike the DT_ technologies, which are compared whole.
constexpr int RC_BITBLT = 1, RC_BANDING = 2, RC_SCALING = 4, RC_BITMAP64 = 8, RC_DI_BITMAP = 0x80,
              RC_PALETTE = 0x100, RC_DIBTODEV = 0x200, RC_STRETCHBLT = 0x800, RC_FLOODFILL = 0x1000,
              RC_STRETCHDIB = 0x2000;

// DIBs
constexpr DWORD BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3;
// With DIB_PAL_COLORS the colour table holds 16-bit palette indexes instead of RGBQUAD entries, so
// its size in bytes differs as well.
constexpr UINT DIB_RGB_COLORS = 0, DIB_PAL_COLORS = 1;
constexpr DWORD CBM_INIT = 4;

// Text alignment (used by the text output seam)
constexpr UINT TA_NOUPDATECP = 0, TA_UPDATECP = 1, TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6,
               TA_TOP = 0, TA_BOTTOM = 8, TA_BASELINE = 24;
constexpr UINT ETO_OPAQUE = 2, ETO_CLIPPED = 4;
// DT_TOP and DT_LEFT are zero: they are what holds when no other alignment bit is set, and a bit
// test for them cannot succeed.
constexpr UINT DT_TOP = 0, DT_LEFT = 0, DT_CENTER = 1, DT_RIGHT = 2, DT_VCENTER = 4, DT_BOTTOM = 8,
               DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_EXPANDTABS = 0x40, DT_NOCLIP = 0x100,
               DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800, DT_END_ELLIPSIS = 0x8000;

// Edges and frame controls
constexpr UINT BDR_RAISEDOUTER = 1, BDR_SUNKENOUTER = 2, BDR_RAISEDINNER = 4, BDR_SUNKENINNER = 8;
// Each edge joins one outer and one inner line. Raised (5) and sunken (10) use the same direction
// for both; etched (6) and bump (9) mix them, which gives a groove or a ridge.
constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER,
               EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER,
               EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER,
               EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
// The low four bits choose sides and add up to BF_RECT (15); the bits from 0x800 upwards change
// how the edge is drawn.
constexpr UINT BF_LEFT = 1, BF_TOP = 2, BF_RIGHT = 4, BF_BOTTOM = 8,
               BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM, BF_MIDDLE = 0x800,
               BF_SOFT = 0x1000, BF_ADJUST = 0x2000, BF_FLAT = 0x4000, BF_MONO = 0x8000;
// An enumeration, not bits: DFC_SCROLL (3) is not DFC_CAPTION and DFC_MENU together. The DFCS_
// states below are combined with or.
constexpr UINT DFC_CAPTION = 1, DFC_MENU = 2, DFC_SCROLL = 3, DFC_BUTTON = 4;
constexpr UINT DFCS_BUTTONCHECK = 0, DFCS_BUTTONRADIO = 4, DFCS_BUTTONPUSH = 0x10,
               DFCS_INACTIVE = 0x100, DFCS_PUSHED = 0x200, DFCS_CHECKED = 0x400,
               DFCS_ADJUSTRECT = 0x2000, DFCS_FLAT = 0x4000, DFCS_MONO = 0x8000;
constexpr UINT DST_BITMAP = 4, DSS_NORMAL = 0, DSS_DISABLED = 0x20;

// System colours
constexpr int COLOR_SCROLLBAR = 0, COLOR_BACKGROUND = 1, COLOR_ACTIVECAPTION = 2,
              COLOR_INACTIVECAPTION = 3, COLOR_MENU = 4, COLOR_WINDOW = 5, COLOR_WINDOWFRAME = 6,
              COLOR_MENUTEXT = 7, COLOR_WINDOWTEXT = 8, COLOR_CAPTIONTEXT = 9,
              COLOR_ACTIVEBORDER = 10, COLOR_INACTIVEBORDER = 11, COLOR_APPWORKSPACE = 12,
              COLOR_HIGHLIGHT = 13, COLOR_HIGHLIGHTTEXT = 14, COLOR_BTNFACE = 15,
              COLOR_BTNSHADOW = 16, COLOR_GRAYTEXT = 17, COLOR_BTNTEXT = 18,
              COLOR_INACTIVECAPTIONTEXT = 19, COLOR_BTNHIGHLIGHT = 20, COLOR_3DDKSHADOW = 21,
              COLOR_3DLIGHT = 22, COLOR_INFOTEXT = 23, COLOR_INFOBK = 24;
// Other names for the same indexes, so a colour looked up by either name is the same.
constexpr int COLOR_3DFACE = COLOR_BTNFACE, COLOR_3DSHADOW = COLOR_BTNSHADOW,
              COLOR_3DHILIGHT = COLOR_BTNHIGHLIGHT;

// System metrics
constexpr int SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3,
              SM_CYCAPTION = 4, SM_CXBORDER = 5, SM_CYBORDER = 6, SM_CXDLGFRAME = 7,
              SM_CYDLGFRAME = 8, SM_CYVTHUMB = 9, SM_CXHTHUMB = 10, SM_CXICON = 11, SM_CYICON = 12,
              SM_CXCURSOR = 13, SM_CYCURSOR = 14, SM_CYMENU = 15, SM_CXFULLSCREEN = 16,
              SM_CYFULLSCREEN = 17, SM_CYVSCROLL = 20, SM_CXHSCROLL = 21, SM_CXMIN = 28,
              SM_CYMIN = 29, SM_CXSIZE = 30, SM_CYSIZE = 31, SM_CXFRAME = 32, SM_CYFRAME = 33,
              SM_CXDOUBLECLK = 36, SM_CYDOUBLECLK = 37, SM_CXEDGE = 45, SM_CYEDGE = 46,
              SM_CXSMICON = 49, SM_CYSMICON = 50, SM_CXDRAG = 68, SM_CYDRAG = 69,
              SM_CXMENUCHECK = 71, SM_CYMENUCHECK = 72;

// GetObject copies this structure out byte for byte, so its size is also the buffer size that a
// caller must provide.
struct LOGPEN {
    UINT lopnStyle = PS_SOLID;
    POINT lopnWidth; // only x is used
    COLORREF lopnColor = 0;
};
// The last member is as wide as a pointer because it carries either a small hatch index or a whole
// bitmap handle; CreateBrushIndirect decides by lbStyle which one to read.
struct LOGBRUSH {
    UINT lbStyle = BS_SOLID;
    COLORREF lbColor = 0;
    // The hatch style for BS_HATCHED; the bitmap handle for BS_PATTERN.
    std::uintptr_t lbHatch = 0;
};
struct BITMAP {
    LONG bmType = 0;
    LONG bmWidth = 0;
    LONG bmHeight = 0;
    LONG bmWidthBytes = 0; // bytes per row, a multiple of 2
    WORD bmPlanes = 1;
    WORD bmBitsPixel = 1;
    LPVOID bmBits = nullptr;
};
// Blue comes first, as in stored bitmaps. COLORREF keeps red in its lowest byte and PALETTEENTRY
// starts with red, so colours have to be moved member by member, not copied as a block.
struct RGBQUAD {
    BYTE rgbBlue = 0, rgbGreen = 0, rgbRed = 0, rgbReserved = 0;
};
#pragma pack(push, 2)
// Packing to 2 keeps bfSize directly behind the 2-byte bfType. With natural alignment two padding
// bytes would come between them, the size would be 16 instead of 14, and headers read straight
// from a file would be shifted.
struct BITMAPFILEHEADER {
    WORD bfType = 0x4D42; // "BM"
    DWORD bfSize = 0;
    WORD bfReserved1 = 0, bfReserved2 = 0;
    // Counted in bytes from the start of the file header to the first pixel row.
    DWORD bfOffBits = 0;
};
#pragma pack(pop)
// Its members fall on their natural boundaries, so it needs no packing to come out at 40 bytes.
// The leading size tells this header from the 12-byte core header.
struct BITMAPINFOHEADER {
    DWORD biSize = 40;
    LONG biWidth = 0;
    LONG biHeight = 0; // positive: bottom-up rows; negative: top-down
    WORD biPlanes = 1;
    WORD biBitCount = 0;
    DWORD biCompression = BI_RGB;
    // May be 0 for BI_RGB pictures, whose size follows from the width, height and depth.
    DWORD biSizeImage = 0;
    LONG biXPelsPerMeter = 0, biYPelsPerMeter = 0;
    // A biClrUsed of 0 stands for the full table of the depth, such as 256 entries at 8 bits.
    DWORD biClrUsed = 0, biClrImportant = 0;
};
// The older, shorter header. Its sizes are unsigned 16-bit values, so it cannot express top-down
// rows by a negative height, and its colour table has 3-byte entries.
struct BITMAPCOREHEADER {
    DWORD bcSize = 12;
    WORD bcWidth = 0, bcHeight = 0, bcPlanes = 1, bcBitCount = 0;
};
// Header followed by the colour table; callers allocate room for the table behind it.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    // One entry is already counted in the structure size. A 256-colour picture needs 40 + 256 * 4
    // = 1064 bytes in front of its pixels.
    RGBQUAD bmiColors[1];
};
struct PALETTEENTRY {
    BYTE peRed = 0, peGreen = 0, peBlue = 0, peFlags = 0;
};
// The array continues past its declared single entry: CreatePalette reads palNumEntries entries
// from it, so the caller must have allocated that many.
struct LOGPALETTE {
    WORD palVersion = 0x300;
    WORD palNumEntries = 0;
    PALETTEENTRY palPalEntry[1];
};
// Both headers are laid over stored bytes, so a change of size has to stop the build.
static_assert(sizeof(BITMAPFILEHEADER) == 14);
static_assert(sizeof(BITMAPINFOHEADER) == 40);
