// Edges, frame controls and state drawing in the classic three-dimensional look, from
// the system colours.
#include "platform/gdi/bitmap.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dcimpl.h"
#include "platform/gdi/syscolors.h"

// Works on a copy of the rectangle that shrinks after each ring, so the second ring and the middle
// land inside the first. The caller's rectangle changes only with BF_ADJUST.
BOOL CDC::DrawEdge(RECT* rc, UINT edge, UINT flags) {
    if (!rc)
        return FALSE;
    CRect r(*rc);
    bool mono = flags & BF_MONO, flat = flags & BF_FLAT;
    COLORREF light = GetSysColor(COLOR_3DLIGHT), hilite = GetSysColor(COLOR_BTNHIGHLIGHT),
             shadow = GetSysColor(COLOR_BTNSHADOW), dark = GetSysColor(COLOR_3DDKSHADOW),
             face = GetSysColor(COLOR_BTNFACE), frame = GetSysColor(COLOR_WINDOWFRAME);
    COLORREF saved = GetBkColor();
    // Outer ring, then inner ring: top-left and bottom-right colours of each.
    struct Ring {
        UINT raised, sunken;
        COLORREF rtl, rbr, stl, sbr;
    };
    // EDGE_RAISED sets both raised bits, giving light over dark outside and highlight over shadow
    // inside; EDGE_SUNKEN takes the last two colours of each row.
    Ring rings[2] = {{BDR_RAISEDOUTER, BDR_SUNKENOUTER, light, dark, shadow, hilite},
                     {BDR_RAISEDINNER, BDR_SUNKENINNER, hilite, shadow, dark, light}};
    for (const Ring& ring : rings) {
        COLORREF tl, br;
        // If both bits of one ring are set, raised wins.
        if (edge & ring.raised) {
            tl = ring.rtl;
            br = ring.rbr;
        } else if (edge & ring.sunken) {
            tl = ring.stl;
            br = ring.sbr;
        } else {
            // A ring that was not asked for takes no space: BDR_RAISEDINNER alone is drawn on the
            // outermost pixels.
            continue;
        }
        if (mono)
            tl = br = frame;
        else if (flat)
            tl = br = shadow;
        if (flags & BF_LEFT)
            FillSolidRect(r.left, r.top, 1, r.Height(), tl);
        if (flags & BF_TOP)
            FillSolidRect(r.left, r.top, r.Width(), 1, tl);
        // Right and bottom come after left and top, so the shared top-right and bottom-left corner
        // pixels end in the bottom-right colour.
        if (flags & BF_RIGHT)
            FillSolidRect(r.right - 1, r.top, 1, r.Height(), br);
        if (flags & BF_BOTTOM)
            FillSolidRect(r.left, r.bottom - 1, r.Width(), 1, br);
        // Only drawn sides move in. With BF_RECT and two rings, a 20 by 10 rectangle ends as 16 by
        // 6.
        r.DeflateRect((flags & BF_LEFT) ? 1 : 0, (flags & BF_TOP) ? 1 : 0,
                      (flags & BF_RIGHT) ? 1 : 0, (flags & BF_BOTTOM) ? 1 : 0);
        // Mono and flat edges are one pixel wide, so the first ring drawn is also the last.
        if (mono || flat)
            break;
    }
    if (flags & BF_MIDDLE)
        FillSolidRect(&r, mono ? GetSysColor(COLOR_WINDOW) : face);
    SetBkColor(saved);
    if (flags & BF_ADJUST)
        *rc = r;
    return TRUE;
}

BOOL CDC::DrawFrameControl(RECT* rc, UINT type, UINT state) {
    if (!rc || type != DFC_BUTTON)
        return FALSE;
    CRect r(*rc);
    if (state & DFCS_BUTTONPUSH) {
        COLORREF saved = GetBkColor();
        if (state & DFCS_MONO) {
            Draw3dRect(&r, GetSysColor(COLOR_WINDOWFRAME), GetSysColor(COLOR_WINDOWFRAME));
            r.DeflateRect(1, 1);
            FillSolidRect(&r, GetSysColor(COLOR_BTNFACE));
        } else if (state & (DFCS_PUSHED | DFCS_CHECKED)) {
            UINT e = (state & DFCS_FLAT) ? BDR_SUNKENOUTER : EDGE_SUNKEN;
            DrawEdge(&r, e, BF_RECT | BF_MIDDLE | BF_ADJUST | ((state & DFCS_FLAT) ? BF_FLAT : 0));
        } else {
            // With DFCS_FLAT a single ring bit is enough, because BF_FLAT replaces its colours
            // with shadow anyway.
            UINT e = (state & DFCS_FLAT) ? BDR_RAISEDINNER : EDGE_RAISED;
            DrawEdge(&r, e, BF_RECT | BF_MIDDLE | BF_ADJUST | ((state & DFCS_FLAT) ? BF_FLAT : 0));
        }
        SetBkColor(saved);
        // Each branch above has shrunk r past its border, so the caller gets the button's
        // interior.
        if (state & DFCS_ADJUSTRECT)
            *rc = r;
        return TRUE;
    }
    // Check boxes and radio buttons: a sunken square or circle, with a mark when checked.
    int side = std::min(r.Width(), r.Height());
    // The box is a square at the left edge, centred vertically: in a 13 by 21 rectangle the side
    // is 13 and the top moves down by (21 - 13) / 2 = 4.
    CRect box(r.left, r.top + (r.Height() - side) / 2, r.left + side,
              r.top + (r.Height() - side) / 2 + side);
    COLORREF saved = GetBkColor();
    DrawEdge(&box, EDGE_SUNKEN, BF_RECT | BF_ADJUST | ((state & DFCS_MONO) ? BF_MONO : 0));
    FillSolidRect(&box,
                  (state & DFCS_INACTIVE) ? GetSysColor(COLOR_BTNFACE) : GetSysColor(COLOR_WINDOW));
    if (state & DFCS_CHECKED) {
        CRect m = box;
        // A 13-pixel box is 9 wide inside its two rings; 9 / 4 = 2 comes off each side, leaving a
        // 5 by 5 mark.
        m.DeflateRect(box.Width() / 4, box.Height() / 4);
        FillSolidRect(&m, (state & DFCS_INACTIVE) ? GetSysColor(COLOR_GRAYTEXT)
                                                  : GetSysColor(COLOR_WINDOWTEXT));
    }
    SetBkColor(saved);
    return TRUE;
}

BOOL CDC::DrawState(CPoint pt, CSize size, CBitmap* bitmap, UINT flags, CBrush*) {
    if (!bitmap || !bitmap->m_hObject)
        return FALSE;
    BITMAP bm;
    if (!bitmap->GetBitmap(&bm))
        return FALSE;
    // A size that is not positive in both directions means the bitmap's own size.
    if (size.cx <= 0 || size.cy <= 0)
        size = CSize(bm.bmWidth, bm.bmHeight);
    CDC mem;
    if (!mem.CreateCompatibleDC(this))
        return FALSE;
    CBitmap* old = mem.SelectObject(bitmap);
    BOOL ok;
    if (!(flags & DSS_DISABLED)) {
        ok = BitBlt(pt.x, pt.y, size.cx, size.cy, &mem, 0, 0, SRCCOPY);
    } else {
        // Embossed: the picture's dark pixels as a highlight offset by one, then as shadow.
        CDC maskDc;
        CBitmap mask;
        maskDc.CreateCompatibleDC(this);
        mask.CreateBitmap(size.cx, size.cy, 1, 1, nullptr);
        CBitmap* oldMask = maskDc.SelectObject(&mask);
        // In a colour-to-mono copy, source pixels equal to the source's background colour become 1
        // and the rest 0, so white is left out of the mask.
        mem.SetBkColor(RGB(255, 255, 255));
        maskDc.BitBlt(0, 0, size.cx, size.cy, &mem, 0, 0, SRCCOPY);
        // Black and white make the mask's 0 bits all zeros and its 1 bits all ones when expanded
        // to colour, as the raster operation needs.
        COLORREF oldText = SetTextColor(RGB(0, 0, 0));
        COLORREF oldBk = SetBkColor(RGB(255, 255, 255));
        CBrush hi(GetSysColor(COLOR_BTNHIGHLIGHT)), sh(GetSysColor(COLOR_BTNSHADOW));
        // The result is P ^ (S & (D ^ P)): S of all ones gives back D, leaving the destination as
        // it was.
        constexpr DWORD PSDPxax = 0x00B8074A; // where the source is 0: pattern
        CBrush* oldBrush = SelectObject(&hi);
        BitBlt(pt.x + 1, pt.y + 1, size.cx, size.cy, &maskDc, 0, 0, PSDPxax);
        // The shadow goes second, so it covers the highlight where the two overlap.
        SelectObject(&sh);
        ok = BitBlt(pt.x, pt.y, size.cx, size.cy, &maskDc, 0, 0, PSDPxax);
        // The brushes and the mask are destroyed at the end of this block, so they must be
        // deselected first.
        SelectObject(oldBrush);
        SetTextColor(oldText);
        SetBkColor(oldBk);
        maskDc.SelectObject(oldMask);
    }
    // Deselecting the caller's bitmap lets it be selected into another memory context again.
    mem.SelectObject(old);
    return ok;
}
