// The attribute values every label object and every defaults holder carries.
#pragma once

#include "platform/core/wintypes.h"

// Pen styles as stored (the platform's pen style numbers).
enum : DWORD {
    ZV_PS_SOLID = 0,
    ZV_PS_DASH = 1,
    ZV_PS_DOT = 2,
    ZV_PS_DASHDOT = 3,
    ZV_PS_DASHDOTDOT = 4,
    ZV_PS_NULL = 5,
    ZV_PS_INSIDEFRAME = 6,
};

// Brush styles as the object model uses them.
enum : DWORD {
    ZV_BS_SOLID = 0,
    ZV_BS_NULL = 1,
    ZV_BS_HATCHED = 2,
    ZV_BS_PATTERN = 3, // a cell of the pattern strip
    ZV_BS_TILED = 5,   // 5 and 6: tiled picture fill
    ZV_BS_TILED2 = 6,
};

// Draw modes (two-operand raster operations) in use.
enum : int {
    ZV_R2_NOTMASKPEN = 8, // inverted transparent
    ZV_R2_MASKPEN = 9,    // transparent
    ZV_R2_NOTCOPYPEN = 4, // inverted
    ZV_R2_COPYPEN = 13,   // normal
};

// Attribute groups.
enum : DWORD {
    ZV_ATTR_BRUSH = 1,
    ZV_ATTR_PEN = 2,
    ZV_ATTR_BACK = 4,
    ZV_ATTR_COLORS = 8,
    ZV_ATTR_DRAWMODE = 16,
    ZV_ATTR_ROTATION = 32,
    ZV_ATTR_BASE = 27, // the groups that carry data: 1, 2, 8, 16
    ZV_ATTR_ALL = 0xFFFFFFFFu,
    ZV_ATTR_OWN = 0x80000000u,
};

// Draw flags.
enum : UINT {
    ZV_DRAW_FRAME = 0x0001,
    ZV_DRAW_MARKS = 0x0002,
    ZV_DRAW_VALUES = 0x0010,
    ZV_DRAW_PRINTING = 0x0020,
    ZV_DRAW_MONO = 0x0040,
    ZV_DRAW_WIDEN = 0x0080,
    ZV_DRAW_ONEBIT = 0x0100,
    ZV_DRAW_DIRECT = 0x0200,
    ZV_DRAW_PREVIEW = 0x8000,
};

struct ZvPen {
    DWORD style = ZV_PS_INSIDEFRAME;
    LONG widthX = 5;
    LONG widthY = 5;
    COLORREF color = 0;
    bool operator==(const ZvPen&) const = default;
};

struct ZvBrush {
    DWORD style = ZV_BS_PATTERN;
    COLORREF color = 0;
    DWORD hatch = 0; // hatch style, pattern cell or tile index by style
    bool operator==(const ZvBrush&) const = default;
};

// The defaults of groups an object does not support.
inline constexpr ZvPen kZvDefaultPen{};
inline constexpr ZvBrush kZvDefaultBrush{};
inline constexpr COLORREF kZvDefaultBackColor = 0xFFFFFF;
inline constexpr int kZvDefaultDrawMode = ZV_R2_COPYPEN;
