/*
 * Decides whether an ellipse, a rounded rectangle or a polygon shares a point with a rectangle.
 * Edges are first put in order and turned into doubles, so reversed rectangles work and half units
 * are kept. The rounded rectangle is split into boxes and ellipses, and the polygon test combines
 * vertices, one inner point and edge crossings.
 */
#include "document/objects/obj_hittest.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {
struct Box {
    double l, t, r, b;
};

Box Norm(const RECT& r) {
    return Box{double(std::min(r.left, r.right)), double(std::min(r.top, r.bottom)),
               double(std::max(r.left, r.right)), double(std::max(r.top, r.bottom))};
}

// Boxes that only touch also meet, as 0..10 and 10..20 do.
bool BoxesMeet(const Box& a, const Box& b) {
    return a.l <= b.r && b.l <= a.r && a.t <= b.b && b.t <= a.b;
}

// The ellipse of centre (cx, cy) and half axes (a, b) meets the box: the
// point of the box nearest the centre (per axis, since the scaling that makes
// the ellipse a circle is per axis) lies inside it.
bool EllipseMeetsBox(double cx, double cy, double a, double b, const Box& box) {
    // An ellipse without extent meets nothing, and the divisions below need nonzero axes.
    if (a <= 0 || b <= 0)
        return false;
    const double x = std::clamp(cx, box.l, box.r);
    const double y = std::clamp(cy, box.t, box.b);
    // With centre (0, 0) and half axes 10 and 5, a nearest point (6, 3) gives 0.36 + 0.36 = 0.72
    // and meets; (8, 4) gives 1.28 and does not.
    const double nx = (x - cx) / a, ny = (y - cy) / b;
    return nx * nx + ny * ny <= 1.0;
}

bool PointInPolygon(const POINT* p, int n, double x, double y) {
    bool inside = false;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        const double xi = p[i].x, yi = p[i].y, xj = p[j].x, yj = p[j].y;
        // The unequal comparison counts a vertex at height y for one side only and rules out
        // horizontal edges, so the division never has a zero divisor.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

// The sign tells on which side of the line a-b the point c lies; 0 means on the line.
double Cross(double ax, double ay, double bx, double by, double cx, double cy) {
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// Checks only the extent, so the point must already be known to lie on the line.
bool OnSegment(double ax, double ay, double bx, double by, double px, double py) {
    return std::min(ax, bx) <= px && px <= std::max(ax, bx) && std::min(ay, by) <= py &&
           py <= std::max(ay, by);
}

bool SegmentsMeet(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                  double dy) {
    const double d1 = Cross(cx, cy, dx, dy, ax, ay), d2 = Cross(cx, cy, dx, dy, bx, by);
    const double d3 = Cross(ax, ay, bx, by, cx, cy), d4 = Cross(ax, ay, bx, by, dx, dy);
    // A true crossing has the ends of each segment strictly on opposite sides of the other;
    // touching and overlapping segments are left to the tests below.
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    return (d1 == 0 && OnSegment(cx, cy, dx, dy, ax, ay)) ||
           (d2 == 0 && OnSegment(cx, cy, dx, dy, bx, by)) ||
           (d3 == 0 && OnSegment(ax, ay, bx, by, cx, cy)) ||
           (d4 == 0 && OnSegment(ax, ay, bx, by, dx, dy));
}
} // namespace

bool EllipseMeetsRect(const RECT& box, const RECT& rect) {
    const Box e = Norm(box), r = Norm(rect);
    return EllipseMeetsBox((e.l + e.r) / 2, (e.t + e.b) / 2, (e.r - e.l) / 2, (e.b - e.t) / 2, r);
}

bool RoundRectMeetsRect(const RECT& box, int ew, int eh, const RECT& rect) {
    const Box e = Norm(box), r = Norm(rect);
    if (!BoxesMeet(e, r))
        return false;
    // Corners larger than the box are cut to it: ew = 100 on a width of 40 gives a = 20.
    const double a = std::min(std::abs(double(ew)), e.r - e.l) / 2;
    const double b = std::min(std::abs(double(eh)), e.b - e.t) / 2;
    // The cross of the two inner bands, then the four corner ellipses.
    if (BoxesMeet(Box{e.l + a, e.t, e.r - a, e.b}, r) ||
        BoxesMeet(Box{e.l, e.t + b, e.r, e.b - b}, r))
        return true;
    if (a <= 0 || b <= 0)
        return BoxesMeet(e, r);
    return EllipseMeetsBox(e.l + a, e.t + b, a, b, r) ||
           EllipseMeetsBox(e.r - a, e.t + b, a, b, r) ||
           EllipseMeetsBox(e.l + a, e.b - b, a, b, r) || EllipseMeetsBox(e.r - a, e.b - b, a, b, r);
}

bool PolygonMeetsRect(const POINT* p, int n, const RECT& rect) {
    if (n < 3)
        return false;
    const Box r = Norm(rect);
    // Finds a polygon lying wholly inside the rectangle, which has no crossing edges.
    for (int i = 0; i < n; ++i)
        if (p[i].x >= r.l && p[i].x <= r.r && p[i].y >= r.t && p[i].y <= r.b)
            return true;
    // Finds the opposite case, a rectangle wholly inside the filled part; one within an even-odd
    // hole fails here.
    if (PointInPolygon(p, n, (r.l + r.r) / 2, (r.t + r.b) / 2))
        return true;
    const double ex[4][4] = {
        {r.l, r.t, r.r, r.t}, {r.r, r.t, r.r, r.b}, {r.r, r.b, r.l, r.b}, {r.l, r.b, r.l, r.t}};
    // Starting j at the last point includes the closing edge.
    for (int i = 0, j = n - 1; i < n; j = i++)
        for (const auto& e : ex)
            if (SegmentsMeet(p[j].x, p[j].y, p[i].x, p[i].y, e[0], e[1], e[2], e[3]))
                return true;
    return false;
}
