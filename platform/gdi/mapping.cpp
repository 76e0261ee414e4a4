// Mapping modes: logical to device conversion through window and viewport origins and
// extents. Conversions round half away from zero (MulDiv), so that a point converted
// to device pixels and back lands on the nearest logical unit.
#include "platform/gdi/dcimpl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// Turns an unknown handle into null, which the callers below answer with zero values or by doing
// nothing.
DeviceContext* Dc(HDC h) {
    return IsDeviceContext(h) ? h : nullptr;
}

// Extents of the fixed metric and English modes: window units per inch against the
// device's pixels per inch, y growing upwards.
void FixedExtents(DeviceContext& dc) {
    DCState& s = dc.st;
    int units = 0;
    switch (s.mapMode) {
    case MM_LOMETRIC:
        // An inch is 25.4 mm, so 254 tenths of a millimetre; the next case counts hundredths.
        units = 254;
        break;
    case MM_HIMETRIC:
        units = 2540;
        break;
    case MM_LOENGLISH:
        units = 100;
        break;
    case MM_HIENGLISH:
        units = 1000;
        break;
    case MM_TWIPS:
        // A twip is a twentieth of a point, and 72 * 20 = 1440.
        units = 1440;
        break;
    default:
        // The other modes keep the extents they have.
        return;
    }
    // One inch on both sides of the ratio. At 96 dpi in MM_LOMETRIC, x = 254 maps to 96 pixels,
    // and y = 254 to -96 because of the negative viewport extent.
    s.winExt = SIZE{units, units};
    s.vpExt = SIZE{dc.info.dpiX, -dc.info.dpiY};
}

// Isotropic mode keeps one unit equally long on both axes: the viewport extent of the
// axis with the larger scale shrinks to match the other, signs kept.
void FixIsotropic(DeviceContext& dc) {
    DCState& s = dc.st;
    if (s.mapMode != MM_ISOTROPIC || !s.winExt.cx || !s.winExt.cy)
        return;
    // Physical length of one logical unit in inches; dividing by the resolution of each axis keeps
    // units square on devices whose pixels are not. With a 100 x 100 window, a 200 x 100 viewport
    // and 96 dpi, xs is twice ys, so the viewport becomes 100 x 100.
    double xs = std::fabs(double(s.vpExt.cx) / (double(s.winExt.cx) * dc.info.dpiX));
    double ys = std::fabs(double(s.vpExt.cy) / (double(s.winExt.cy) * dc.info.dpiY));
    if (xs > ys) {
        int v = int(std::floor(s.vpExt.cx * ys / xs + 0.5));
        // A result rounded to 0 becomes 1 with the old sign, since the viewport extent is the
        // divisor when converting back to logical units.
        s.vpExt.cx = v ? v : (s.vpExt.cx < 0 ? -1 : 1);
    } else if (ys > xs) {
        int v = int(std::floor(s.vpExt.cy * xs / ys + 0.5));
        s.vpExt.cy = v ? v : (s.vpExt.cy < 0 ? -1 : 1);
    }
}

bool Scaled(const DCState& s) {
    return s.mapMode != MM_TEXT;
}

} // namespace

namespace {

int Saturate(std::int64_t v) {
    return int(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// One axis of a conversion: (v - from) * num / den + to, rounded half away from zero
// like MulDiv, in 64 bits and saturated at the ends of int, so that coordinates read
// from a file far outside the page cannot overflow on their way to the device.
int MapAxis(int v, int from, int num, int den, int to) {
    // Widened before subtracting, as the difference of two ints can need 33 bits.
    std::int64_t d = std::int64_t(v) - from;
    // Equal extents cancel out, which also covers the 1 / 1 that MM_TEXT passes.
    if (num != den) {
        if (den == 0) {
            // The value MulDiv gives for a zero divisor; the target origin is still added below.
            d = -1;
        } else {
            // The product can come close to the 64-bit limit, so the wider type leaves room for
            // the rounding term.
            __int128 n = __int128(d) * num;
            bool negative = (n < 0) != (den < 0);
            unsigned __int128 a = n < 0 ? -n : n;
            unsigned __int128 b = den < 0 ? -__int128(den) : __int128(den);
            // Rounding works on magnitudes and the sign returns afterwards, so both directions
            // behave alike: 5 * 1 / 2 gives (5 + 1) / 2 = 3, and -5 gives -3.
            unsigned __int128 q = (a + b / 2) / b;
            // Leaves headroom so that adding the target origin cannot overflow 64 bits; Saturate
            // then brings the sum into the range of int.
            if (q > INT64_MAX / 2)
                q = INT64_MAX / 2;
            d = negative ? -std::int64_t(q) : std::int64_t(q);
        }
    }
    return Saturate(d + to);
}

} // namespace

// The window origin lands on the viewport origin, and distances from it scale by viewport over
// window extent. In MM_LOENGLISH at 96 dpi with zero origins, (50, 50) becomes (48, -48). MM_TEXT
// shifts without scaling.
POINT DeviceContext::ToDevice(int x, int y) const {
    const DCState& s = st;
    if (!Scaled(s))
        return POINT{MapAxis(x, s.winOrg.x, 1, 1, s.vpOrg.x),
                     MapAxis(y, s.winOrg.y, 1, 1, s.vpOrg.y)};
    return POINT{MapAxis(x, s.winOrg.x, s.vpExt.cx, s.winExt.cx, s.vpOrg.x),
                 MapAxis(y, s.winOrg.y, s.vpExt.cy, s.winExt.cy, s.vpOrg.y)};
}

// Must stay in step with the x half of ToDevice, or points and single coordinates would land on
// different pixels.
int DeviceContext::ToDeviceX(int x) const {
    const DCState& s = st;
    if (!Scaled(s))
        return MapAxis(x, s.winOrg.x, 1, 1, s.vpOrg.x);
    return MapAxis(x, s.winOrg.x, s.vpExt.cx, s.winExt.cx, s.vpOrg.x);
}

// ToDevice with the origins and the extents exchanged: in the example above, (48, -48) gives (50,
// 50) again.
POINT DeviceContext::ToLogical(int x, int y) const {
    const DCState& s = st;
    if (!Scaled(s))
        return POINT{MapAxis(x, s.vpOrg.x, 1, 1, s.winOrg.x),
                     MapAxis(y, s.vpOrg.y, 1, 1, s.winOrg.y)};
    return POINT{MapAxis(x, s.vpOrg.x, s.winExt.cx, s.vpExt.cx, s.winOrg.x),
                 MapAxis(y, s.vpOrg.y, s.winExt.cy, s.vpExt.cy, s.winOrg.y)};
}

CRect DeviceContext::ToDeviceRect(const RECT& r) const {
    POINT a = ToDevice(r.left, r.top), b = ToDevice(r.right, r.bottom);
    CRect d(a, b);
    // Where y grows upwards the converted top lies below the bottom; normalising puts the edges
    // back in order.
    d.NormalizeRect();
    return d;
}

int DeviceContext::PenDeviceWidth(const PenObject* pen) const {
    // Widths 0 and 1 are one device pixel at any scale.
    if (!pen || pen->width <= 1)
        return 1;
    // Scaled by the horizontal extents alone, as a pen has a single width. Width 10 in MM_LOMETRIC
    // at 96 dpi is 10 * 96 / 254, rounded to 4 pixels.
    int w = Scaled(st) ? std::abs(MulDiv(pen->width, st.vpExt.cx, st.winExt.cx)) : pen->width;
    return w < 1 ? 1 : w;
}

int CDC::GetMapMode() const {
    DeviceContext* dc = Dc(m_hAttribDC);
    // No mapping mode has the value 0, so it can signal failure.
    return dc ? dc->st.mapMode : 0;
}

int CDC::SetMapMode(int mode) {
    if (mode < MM_TEXT || mode > MM_ANISOTROPIC)
        return 0;
    int old = 0;
    // Both the output and the attribute handle are passed, because the getters and the LPtoDP and
    // DPtoLP conversions read from the attribute context and have to agree with what is drawn.
    ForEachDc(m_hDC, m_hAttribDC, DcPass::Once, [&](DeviceContext* dc) {
        old = dc->st.mapMode;
        dc->st.mapMode = mode;
        if (mode == MM_TEXT) {
            dc->st.winExt = SIZE{1, 1};
            dc->st.vpExt = SIZE{1, 1};
        } else if (mode == MM_ISOTROPIC && old != MM_ANISOTROPIC) {
            // Entering isotropic mode starts from the low-metric extents.
            dc->st.mapMode = MM_LOMETRIC;
            // FixedExtents chooses by the stored mode, hence the temporary MM_LOMETRIC.
            FixedExtents(*dc);
            // Undoes the upward y axis, so isotropic mode starts with y growing downwards.
            dc->st.vpExt.cy = -dc->st.vpExt.cy;
            // Has to be back in place before the next call, which does nothing in any other mode.
            dc->st.mapMode = mode;
            FixIsotropic(*dc);
        } else if (mode != MM_ANISOTROPIC && mode != MM_ISOTROPIC) {
            // Entering MM_ANISOTROPIC reaches no branch and keeps the current extents, so a caller
            // can start from a fixed mode and scale from there.
            FixedExtents(*dc);
        }
    });
    return old;
}

CPoint CDC::GetViewportOrg() const {
    DeviceContext* dc = Dc(m_hAttribDC);
    return dc ? CPoint(dc->st.vpOrg) : CPoint();
}
CPoint CDC::GetWindowOrg() const {
    DeviceContext* dc = Dc(m_hAttribDC);
    return dc ? CPoint(dc->st.winOrg) : CPoint();
}
CSize CDC::GetViewportExt() const {
    DeviceContext* dc = Dc(m_hAttribDC);
    return dc ? CSize(dc->st.vpExt) : CSize();
}
CSize CDC::GetWindowExt() const {
    DeviceContext* dc = Dc(m_hAttribDC);
    return dc ? CSize(dc->st.winExt) : CSize();
}

namespace {

// The modes in which the caller chooses the extents; in the others the setters below just report
// the current ones.
bool FreeExtents(const DeviceContext& dc) {
    return dc.st.mapMode == MM_ISOTROPIC || dc.st.mapMode == MM_ANISOTROPIC;
}

} // namespace

CPoint CDC::SetViewportOrg(int x, int y) {
    CPoint old;
    ForEachDc(m_hDC, m_hAttribDC, DcPass::Once, [&](DeviceContext* dc) {
        old = dc->st.vpOrg;
        // In device pixels, whereas the window origin is in logical units.
        dc->st.vpOrg = POINT{x, y};
    });
    return old;
}
CPoint CDC::OffsetViewportOrg(int dx, int dy) {
    CPoint old;
    ForEachDc(m_hDC, m_hAttribDC, DcPass::Once, [&](DeviceContext* dc) {
        old = dc->st.vpOrg;
        dc->st.vpOrg.x += dx;
        dc->st.vpOrg.y += dy;
    });
    return old;
}
CPoint CDC::SetWindowOrg(int x, int y) {
    CPoint old;
    ForEachDc(m_hDC, m_hAttribDC, DcPass::Once, [&](DeviceContext* dc) {
        old = dc->st.winOrg;
        dc->st.winOrg = POINT{x, y};
    });
    return old;
}
CPoint CDC::OffsetWindowOrg(int dx, int dy) {
    CPoint old;
    ForEachDc(m_hDC, m_hAttribDC, DcPass::Once, [&](DeviceContext* dc) {
        old = dc->st.winOrg;
        dc->st.winOrg.x += dx;
        dc->st.winOrg.y += dy;
    });
    return old;
}

// Extents change only in the two free modes; zero extents are refused.
CSize CDC::SetViewportExt(int cx, int cy) {
    CSize old;
    ForEachDc(m_hDC, m_hAttribDC, DcPass::Once, [&](DeviceContext* dc) {
        // Read before the tests, so a refused call still returns the current extents.
        old = dc->st.vpExt;
        if (FreeExtents(*dc) && cx && cy) {
            dc->st.vpExt = SIZE{cx, cy};
            // Fits the viewport to the window extents of this moment, so in isotropic mode the
            // window extents should be set first.
            FixIsotropic(*dc);
        }
    });
    return old;
}
CSize CDC::SetWindowExt(int cx, int cy) {
    CSize old;
    ForEachDc(m_hDC, m_hAttribDC, DcPass::Once, [&](DeviceContext* dc) {
        old = dc->st.winExt;
        if (FreeExtents(*dc) && cx && cy) {
            dc->st.winExt = SIZE{cx, cy};
            // Shrinks the viewport, not the window just set: a 200 x 100 window on a 100 x 100
            // viewport at equal resolutions leaves 100 x 50. A later window change does not
            // restore the lost size.
            FixIsotropic(*dc);
        }
    });
    return old;
}
CSize CDC::ScaleViewportExt(int xn, int xd, int yn, int yd) {
    CSize old;
    ForEachDc(m_hDC, m_hAttribDC, DcPass::Once, [&](DeviceContext* dc) {
        old = dc->st.vpExt;
        if (!FreeExtents(*dc) || !xd || !yd)
            return;
        SIZE e{MulDiv(dc->st.vpExt.cx, xn, xd), MulDiv(dc->st.vpExt.cy, yn, yd)};
        // Scaling an extent of 1 by 1/4 rounds to 0. Then neither axis changes, as a zero extent
        // could not serve as a divisor.
        if (e.cx && e.cy) {
            dc->st.vpExt = e;
            FixIsotropic(*dc);
        }
    });
    return old;
}
CSize CDC::ScaleWindowExt(int xn, int xd, int yn, int yd) {
    CSize old;
    ForEachDc(m_hDC, m_hAttribDC, DcPass::Once, [&](DeviceContext* dc) {
        old = dc->st.winExt;
        if (!FreeExtents(*dc) || !xd || !yd)
            return;
        SIZE e{MulDiv(dc->st.winExt.cx, xn, xd), MulDiv(dc->st.winExt.cy, yn, yd)};
        if (e.cx && e.cy) {
            dc->st.winExt = e;
            FixIsotropic(*dc);
        }
    });
    return old;
}

void CDC::DPtoLP(POINT* pts, int count) const {
    DeviceContext* dc = Dc(m_hAttribDC);
    if (!dc || !pts)
        return;
    for (int i = 0; i < count; ++i)
        pts[i] = dc->ToLogical(pts[i].x, pts[i].y);
}
void CDC::DPtoLP(RECT* rc) const {
    if (!rc)
        return;
    // Treats the rectangle as its two corner points, which relies on the member order left, top,
    // right, bottom. The result is not normalised, unlike that of ToDeviceRect.
    DPtoLP(reinterpret_cast<POINT*>(rc), 2);
}
// Sizes convert by the extents' magnitudes only (no origins, no flipping).
void CDC::DPtoLP(SIZE* size) const {
    DeviceContext* dc = Dc(m_hAttribDC);
    if (!dc || !size || dc->st.mapMode == MM_TEXT)
        return;
    // In MM_LOMETRIC at 96 dpi, 96 pixels give 254 units on either axis; the magnitudes keep the
    // height positive although the viewport's y extent is negative.
    size->cx = MulDiv(size->cx, std::abs(dc->st.winExt.cx), std::abs(dc->st.vpExt.cx));
    size->cy = MulDiv(size->cy, std::abs(dc->st.winExt.cy), std::abs(dc->st.vpExt.cy));
}
void CDC::LPtoDP(POINT* pts, int count) const {
    DeviceContext* dc = Dc(m_hAttribDC);
    if (!dc || !pts)
        return;
    for (int i = 0; i < count; ++i)
        pts[i] = dc->ToDevice(pts[i].x, pts[i].y);
}
void CDC::LPtoDP(RECT* rc) const {
    if (!rc)
        return;
    LPtoDP(reinterpret_cast<POINT*>(rc), 2);
}
void CDC::LPtoDP(SIZE* size) const {
    DeviceContext* dc = Dc(m_hAttribDC);
    if (!dc || !size || dc->st.mapMode == MM_TEXT)
        return;
    // The inverse ratio of DPtoLP: 254 units return to 96 pixels.
    size->cx = MulDiv(size->cx, std::abs(dc->st.vpExt.cx), std::abs(dc->st.winExt.cx));
    size->cy = MulDiv(size->cy, std::abs(dc->st.vpExt.cy), std::abs(dc->st.winExt.cy));
}
