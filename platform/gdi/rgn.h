// Regions as GDI objects (CRgn and the region functions). Coordinates are device pixels;
// rectangles exclude their right and bottom edges.
#pragma once

#include "platform/gdi/gdiobj.h"

// Corners may come in either order: (10, 10, 0, 0) gives the same region as (0, 0, 10, 10).
HRGN CreateRectRgn(int l, int t, int r, int b);
HRGN CreateRectRgnIndirect(const RECT* rc);
HRGN CreateEllipticRgn(int l, int t, int r, int b);
HRGN CreateEllipticRgnIndirect(const RECT* rc);
HRGN CreateRoundRectRgn(int l, int t, int r, int b, int ew, int eh);
// Gives nullptr for null points, fewer than two of them, or a mode other than ALTERNATE and
// WINDING.
HRGN CreatePolygonRgn(const POINT* pts, int count, int fillMode);
HRGN CreatePolyPolygonRgn(const POINT* pts, const INT* counts, int polyCount, int fillMode);
// dest = a op b (RGN_COPY copies a); dest may be a or b. Returns the region's complexity.
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode);
// FALSE also when either handle is not a region, so it does not prove that the pixels differ.
BOOL EqualRgn(HRGN a, HRGN b);
int OffsetRgn(HRGN rgn, int dx, int dy);
// On ERROR box is left unwritten.
int GetRgnBox(HRGN rgn, RECT* box);
BOOL PtInRegion(HRGN rgn, int x, int y);
BOOL RectInRegion(HRGN rgn, const RECT* rc);
BOOL SetRectRgn(HRGN rgn, int l, int t, int r, int b);
// The pixel set behind a region handle, or nullptr.
const PixelRegion* RegionData(HRGN rgn);

// The creators hand a new handle to Attach; the other methods pass the held one to the global
// functions through the HRGN conversion. A region must be created first even to receive a result:
// CombineRgn does not make its target and returns ERROR if that is not a region.
class CRgn : public CGdiObject {
public:
    operator HRGN() const { return static_cast<HRGN>(m_hObject); }
    // The leading :: is needed, as the member of the same name hides the global function in here.
    BOOL CreateRectRgn(int l, int t, int r, int b) { return Attach(::CreateRectRgn(l, t, r, b)); }
    BOOL CreateRectRgnIndirect(const RECT* rc) { return Attach(::CreateRectRgnIndirect(rc)); }
    BOOL CreateEllipticRgn(int l, int t, int r, int b) {
        return Attach(::CreateEllipticRgn(l, t, r, b));
    }
    BOOL CreateEllipticRgnIndirect(const RECT* rc) {
        return Attach(::CreateEllipticRgnIndirect(rc));
    }
    BOOL CreateRoundRectRgn(int l, int t, int r, int b, int ew, int eh) {
        return Attach(::CreateRoundRectRgn(l, t, r, b, ew, eh));
    }
    BOOL CreatePolygonRgn(const POINT* pts, int count, int mode) {
        return Attach(::CreatePolygonRgn(pts, count, mode));
    }
    BOOL CreatePolyPolygonRgn(const POINT* pts, const INT* counts, int n, int mode) {
        return Attach(::CreatePolyPolygonRgn(pts, counts, n, mode));
    }
    // RGN_COPY does not look at b, so b may be null for it; the other modes need both.
    int CombineRgn(const CRgn* a, const CRgn* b, int mode) {
        return ::CombineRgn(*this, a ? HRGN(*a) : nullptr, b ? HRGN(*b) : nullptr, mode);
    }
    int CopyRgn(const CRgn* src) { return ::CombineRgn(*this, *src, nullptr, RGN_COPY); }
    BOOL EqualRgn(const CRgn* other) const { return ::EqualRgn(*this, *other); }
    int OffsetRgn(int dx, int dy) { return ::OffsetRgn(*this, dx, dy); }
    int OffsetRgn(POINT p) { return ::OffsetRgn(*this, p.x, p.y); }
    int GetRgnBox(RECT* box) const { return ::GetRgnBox(*this, box); }
    BOOL PtInRegion(int x, int y) const { return ::PtInRegion(*this, x, y); }
    BOOL PtInRegion(POINT p) const { return ::PtInRegion(*this, p.x, p.y); }
    BOOL RectInRegion(const RECT* rc) const { return ::RectInRegion(*this, rc); }
    void SetRectRgn(int l, int t, int r, int b) { ::SetRectRgn(*this, l, t, r, b); }
    void SetRectRgn(const RECT* rc) {
        ::SetRectRgn(*this, rc->left, rc->top, rc->right, rc->bottom);
    }
};
