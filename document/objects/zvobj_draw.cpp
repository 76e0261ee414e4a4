// The drawing operations of the object base: the dotted frame, handles,
// outlines and drag feedback, colours taken from a device context, previews.
#include "document/objects/zvobj.h"

#include "platform/gdi/brush.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/pen.h"

#include <algorithm>
#include <vector>

// Draws just the dotted frame, and only when the flags ask for it. The null brush leaves the
// inside untouched, and the transparent mode keeps the gaps between dots unpainted. The old pen
// goes back before the local one is destroyed, since GDI cannot delete a selected pen.
void CZvObj::Draw(CDC* dc, UINT flags) {
    if (!(flags & ZV_DRAW_FRAME))
        return;
    CPen pen(PS_DOT, 1, dc->GetTextColor());
    HGDIOBJ oldPen = dc->SelectObject(pen.GetSafeHandle());
    HGDIOBJ oldBrush = dc->SelectObject(GetStockObject(NULL_BRUSH));
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    dc->Rectangle(&m_position);
    dc->SetBkMode(oldMode);
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
}

void CZvObj::DrawTracker(CDC* dc, int mode) {
    if (mode != ZV_TRACK_SELECT && mode != ZV_TRACK_CREATE)
        return;
    const int count = GetHandleCount(mode);
    std::vector<POINT> pts(size_t(std::max(count, 0)));
    for (int n = 1; n <= count; ++n)
        GetHandle(pts[size_t(n - 1)], n, mode);
    // The points must become device points before the mapping changes below. With MM_TEXT and both
    // origins at zero, each handle reaches 4 device units either side of its point, whatever the
    // zoom.
    if (!pts.empty())
        dc->LPtoDP(pts.data(), int(pts.size()));
    const int saved = dc->SaveDC();
    dc->SetMapMode(MM_TEXT);
    dc->SetWindowOrg(0, 0);
    dc->SetViewportOrg(0, 0);
    CBrush yellow(RGB(255, 255, 0));
    for (int n = 1; n <= count; ++n) {
        // Handles 1 to 8 keep the caller's brush; with a count of 10, handles 9 and 10 are yellow.
        if (n == 9)
            dc->SelectObject(yellow.GetSafeHandle());
        const POINT p = pts[size_t(n - 1)];
        dc->Rectangle(p.x - 4, p.y - 4, p.x + 4, p.y + 4);
    }
    // Also deselects the yellow brush before it is destroyed.
    dc->RestoreDC(saved);
}

void CZvObj::DrawOutline(CDC* dc, const RECT& rect) {
    dc->Rectangle(&rect);
}

// Moves the object itself, draws it, then moves the handle back to its remembered point; the
// result is that of the move back.
BOOL CZvObj::DrawHandleFeedback(CDC* dc, int n, POINT point, int mode, RECT* out) {
    POINT before;
    GetHandle(before, n, mode);
    MoveHandleTo(n, point, mode);
    DrawOutline(dc, m_position);
    if (out)
        *out = m_position;
    return MoveHandleTo(n, before, mode);
}

// Works on a copy, so m_position does not change.
void CZvObj::TrackHandleRect(CDC* dc, int n, POINT point, int, RECT* out) {
    RECT r = m_position;
    MoveHandleInRect(n, point, r);
    DrawOutline(dc, r);
    if (out)
        *out = r;
}

COLORREF CZvObj::GetDrawColor(int n, CDC* dc, UINT flags) const {
    if (flags & ZV_DRAW_MONO)
        return (n == 1 || n == 2) ? dc->GetTextColor() : dc->GetBkColor();
    return GetColor(n);
}

void CZvObj::SetColorsFromDC(CDC* dc) {
    m_pen.color = m_brush.color = dc->GetTextColor();
    m_backColor = dc->GetBkColor();
}

void CZvObj::DrawPreview(BOOL monochrome, CDC* dc, const RECT* area) {
    IObjShellHost* host = GetObjShellHost();
    UINT flags = ZV_DRAW_PREVIEW;
    COLORREF text = dc->GetTextColor(), back;
    if (monochrome) {
        flags |= ZV_DRAW_MONO;
        text = host ? host->GetSysWindowTextColor() : RGB(0, 0, 0);
        back = host ? host->GetSysWindowColor() : RGB(255, 255, 255);
    } else {
        back = GetContrastColor();
    }
    // Set before Draw because GetDrawColor takes its monochrome colours from the device context.
    const COLORREF oldText = dc->SetTextColor(text);
    const COLORREF oldBack = dc->SetBkColor(back);
    if (area)
        dc->FillSolidRect(area, back);
    Draw(dc, flags);
    dc->SetTextColor(oldText);
    dc->SetBkColor(oldBack);
}
