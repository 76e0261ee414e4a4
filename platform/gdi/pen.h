// Pens: cosmetic pens (one device pixel, styled with dashes and dots) and wide pens
// (solid, round ends and joins), and PS_INSIDEFRAME pens that keep closed figures
// inside their bounding rectangle.
#pragma once

#include "platform/gdi/gdiobj.h"

class CPen : public CGdiObject {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF colour) { CreatePen(style, width, colour); }
    BOOL CreatePen(int style, int width, COLORREF colour) {
        return Attach(::CreatePen(style, width, colour));
    }
    BOOL CreatePen(int style, int width, const LOGBRUSH* lb, int styleCount = 0,
                   const DWORD* styles = nullptr) {
        return Attach(::ExtCreatePen(DWORD(style), DWORD(width), lb, DWORD(styleCount), styles));
    }
    BOOL CreatePenIndirect(const LOGPEN* lp) { return Attach(::CreatePenIndirect(lp)); }
    int GetLogPen(LOGPEN* lp) const { return GetObject(sizeof(LOGPEN), lp); }
    operator HPEN() const { return static_cast<HPEN>(m_hObject); }
};
