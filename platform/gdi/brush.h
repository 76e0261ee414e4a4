// Brushes: solid, null, hatched, and pattern brushes from bitmaps. A pattern from a
// one-bit bitmap is drawn in the device context's text colour (0 bits) and back colour
// (1 bits); the pattern is tiled from the device context's brush origin.
#pragma once

#include "platform/gdi/gdiobj.h"

class CBitmap;

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    explicit CBrush(COLORREF colour) { CreateSolidBrush(colour); }
    CBrush(int hatch, COLORREF colour) { CreateHatchBrush(hatch, colour); }
    BOOL CreateSolidBrush(COLORREF c) { return Attach(::CreateSolidBrush(c)); }
    BOOL CreateHatchBrush(int hatch, COLORREF c) { return Attach(::CreateHatchBrush(hatch, c)); }
    BOOL CreatePatternBrush(CBitmap* bitmap);
    BOOL CreateBrushIndirect(const LOGBRUSH* lb) { return Attach(::CreateBrushIndirect(lb)); }
    BOOL CreateSysColorBrush(int index);
    int GetLogBrush(LOGBRUSH* lb) const { return GetObject(sizeof(LOGBRUSH), lb); }
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
};
