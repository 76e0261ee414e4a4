/*
 * Backs the region functions with PixelRegion values held in registered GDI objects. Creators
 * build a pixel set and register it under a new handle; the other calls turn handles back into
 * objects, and a handle that is not a region ends in nullptr, ERROR or FALSE before any pixel is
 * touched. Calls that change a region replace or shift the set inside the existing object, so its
 * handle stays the same.
 */
#include "platform/gdi/rgn.h"

namespace {

RegionObject* Rgn(HRGN h) {
    // IsGdiObject must come first, since the type is read through the handle.
    if (!IsGdiObject(h) || h->type != OBJ_REGION)
        return nullptr;
    return h;
}

HRGN Make(PixelRegion r) {
    auto* o = new RegionObject;
    o->rgn = std::move(r);
    return RegisterRegion(o);
}

} // namespace

const PixelRegion* RegionData(HRGN h) {
    RegionObject* r = Rgn(h);
    return r ? &r->rgn : nullptr;
}

HRGN CreateRectRgn(int l, int t, int r, int b) {
    CRect rc(l, t, r, b);
    rc.NormalizeRect();
    return Make(PixelRegion(rc));
}
HRGN CreateRectRgnIndirect(const RECT* rc) {
    return rc ? CreateRectRgn(rc->left, rc->top, rc->right, rc->bottom) : nullptr;
}
HRGN CreateEllipticRgn(int l, int t, int r, int b) {
    return Make(PixelRegion::Ellipse(l, t, r, b));
}
HRGN CreateEllipticRgnIndirect(const RECT* rc) {
    return rc ? CreateEllipticRgn(rc->left, rc->top, rc->right, rc->bottom) : nullptr;
}
HRGN CreateRoundRectRgn(int l, int t, int r, int b, int ew, int eh) {
    return Make(PixelRegion::RoundRect(l, t, r, b, ew, eh));
}
HRGN CreatePolygonRgn(const POINT* pts, int count, int mode) {
    if (!pts || count < 2 || (mode != ALTERNATE && mode != WINDING))
        return nullptr;
    return Make(PixelRegion::FromPolygon(pts, count, mode));
}
HRGN CreatePolyPolygonRgn(const POINT* pts, const INT* counts, int n, int mode) {
    if (!pts || !counts || n < 1 || (mode != ALTERNATE && mode != WINDING))
        return nullptr;
    std::vector<std::vector<DPoint>> c;
    // pts runs on from one contour to the next: with counts {4, 3} the first takes points 0 to 3,
    // the second 4 to 6.
    for (int i = 0; i < n; ++i) {
        if (counts[i] < 0)
            return nullptr;
        std::vector<DPoint> poly;
        for (int k = 0; k < counts[i]; ++k, ++pts)
            poly.push_back({double(pts->x), double(pts->y)});
        c.push_back(std::move(poly));
    }
    return Make(PixelRegion::FromPolygons(c, mode));
}

int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
    RegionObject* d = Rgn(dest);
    RegionObject* ra = Rgn(a);
    if (!d || !ra)
        return ERROR;
    // Copying is settled before b is looked up, so b may be null here.
    if (mode == RGN_COPY) {
        d->rgn = ra->rgn;
        return d->rgn.Complexity();
    }
    RegionObject* rb = Rgn(b);
    if (!rb || mode < RGN_AND || mode > RGN_DIFF)
        return ERROR;
    // Combine returns a fresh region before d is assigned, which lets dest be the same object as a
    // or b.
    d->rgn = PixelRegion::Combine(ra->rgn, rb->rgn, mode);
    return d->rgn.Complexity();
}

BOOL EqualRgn(HRGN a, HRGN b) {
    RegionObject* ra = Rgn(a);
    RegionObject* rb = Rgn(b);
    return ra && rb && ra->rgn == rb->rgn;
}

int OffsetRgn(HRGN h, int dx, int dy) {
    RegionObject* r = Rgn(h);
    if (!r)
        return ERROR;
    r->rgn.Offset(dx, dy);
    return r->rgn.Complexity();
}

int GetRgnBox(HRGN h, RECT* box) {
    RegionObject* r = Rgn(h);
    if (!r || !box)
        return ERROR;
    *box = r->rgn.Box();
    return r->rgn.Complexity();
}

BOOL PtInRegion(HRGN h, int x, int y) {
    RegionObject* r = Rgn(h);
    return r && r->rgn.Contains(x, y);
}

BOOL RectInRegion(HRGN h, const RECT* rc) {
    RegionObject* r = Rgn(h);
    if (!r || !rc)
        return FALSE;
    // Normalising a copy leaves the caller's rectangle as it was.
    CRect n(*rc);
    n.NormalizeRect();
    return r->rgn.IntersectsRect(n);
}

BOOL SetRectRgn(HRGN h, int l, int t, int r, int b) {
    RegionObject* o = Rgn(h);
    if (!o)
        return FALSE;
    CRect rc(l, t, r, b);
    rc.NormalizeRect();
    o->rgn = PixelRegion(rc);
    return TRUE;
}
