// Lines, curves and filled shapes. Every figure becomes device-pixel regions: the pen's
// stroke (pixels in the pen colour, and for styled pens the gaps, painted in the back
// colour when the background is opaque) and the interior (the brush), the interior
// less the stroke, so that each pixel is painted once and XOR-type raster modes invert
// exactly once. Thin pens are one device pixel wide and leave out the last point of a
// line; filled shapes leave out their right and bottom edges; wide pens are centred on
// the figure, or kept inside the bounding rectangle by PS_INSIDEFRAME.
#include "platform/gdi/brush.h"
#include "platform/gdi/dcimpl.h"
#include "platform/gdi/rgn.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

DeviceContext* Dc(HDC h) {
    return IsDeviceContext(h) ? h : nullptr;
}

constexpr double kPi = 3.14159265358979323846;

class PixelRows {
public:
    void Add(int x, int y) {
        auto& r = rows_[y];
        if (!r.empty() && r.back() == x) {
            r.back() = x + 1;
            return;
        }
        r.push_back(x);
        r.push_back(x + 1);
    }
    PixelRegion Build() {
        if (rows_.empty())
            return PixelRegion();
        int top = rows_.begin()->first, bottom = rows_.rbegin()->first + 1;
        std::vector<std::vector<int>> v(std::size_t(bottom - top));
        for (auto& [y, r] : rows_)
            v[std::size_t(y - top)] = std::move(r);
        rows_.clear();
        return PixelRegion::FromRows(top, v);
    }

private:
    std::map<int, std::vector<int>> rows_;
};

struct Stroke {
    PixelRegion on, off;
};

// Dash lengths in device pixels for the styled cosmetic pens: on, off, on, off ...
const std::vector<int>* DashPattern(int kind) {
    static const std::vector<int> dash{18, 6}, dot{3, 3}, dashDot{9, 6, 3, 6},
        dashDotDot{9, 3, 3, 3, 3, 3};
    switch (kind) {
    case PS_DASH:
        return &dash;
    case PS_DOT:
        return &dot;
    case PS_DASHDOT:
        return &dashDot;
    case PS_DASHDOTDOT:
        return &dashDotDot;
    default:
        return nullptr;
    }
}

// The device rectangle a figure is rasterised in: the surface within the clip's box,
// two pixels wider on each side, so that a shape's boundary (which looks at each
// pixel's neighbours) is the same inside it as for the whole shape. Figures are cut to
// it before they become pixels, so that drawing costs what the target holds, however
// far a damaged figure reaches.
CRect DrawLimit(DeviceContext& dc) {
    CRect r = dc.SurfaceBounds();
    if (dc.st.hasClip)
        r &= dc.st.clip.Box();
    if (r.IsRectEmpty())
        return CRect(0, 0, 0, 0);
    r.InflateRect(2, 2);
    return r;
}

// One-pixel line from a to b, b itself left out; the dash position runs on across the
// segments of one figure. The line steps along its major axis and takes a minor step
// whenever the error term runs out; the error after i steps has the closed form used
// below, so only the steps inside the limit are visited, each giving the pixel the
// step-by-step walk gives.
void ThinLine(POINT a, POINT b, const std::vector<int>* dashes, std::int64_t& pos,
              const CRect& limit, PixelRows& on, PixelRows& off) {
    const std::int64_t dx = std::llabs(std::int64_t(b.x) - a.x),
                       dy = std::llabs(std::int64_t(b.y) - a.y);
    const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    const bool xMajor = dx > dy;
    const std::int64_t major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    const std::int64_t n = major;
    int total = 0;
    if (dashes)
        for (int d : *dashes)
            total += d;
    const std::int64_t start = pos;
    if (dashes)
        pos = (pos + n) % total;
    if (n == 0 || limit.IsRectEmpty())
        return;
    // Steps whose major coordinate lies in the limit.
    const std::int64_t m0 = xMajor ? a.x : a.y, sm = xMajor ? sx : sy;
    const std::int64_t lo = xMajor ? limit.left : limit.top,
                       hi = xMajor ? limit.right : limit.bottom;
    std::int64_t first = sm > 0 ? lo - m0 : m0 - hi + 1;
    std::int64_t last = sm > 0 ? hi - m0 : m0 - lo + 1;
    first = std::max<std::int64_t>(first, 0);
    last = std::min(last, n);
    // Error term after i steps: (major / 2 - i * minor) mod major, in [0, major).
    const std::int64_t err0 = major / 2;
    for (std::int64_t i = first; i < last; ++i) {
        const auto k = std::int64_t((unsigned __int128)(i)*std::uint64_t(minor) +
                                    std::uint64_t(major - 1 - err0)) /
                       major;
        const std::int64_t x = std::int64_t(a.x) + sx * (xMajor ? i : k);
        const std::int64_t y = std::int64_t(a.y) + sy * (xMajor ? k : i);
        if (x < limit.left || x >= limit.right || y < limit.top || y >= limit.bottom)
            continue;
        bool isOn = true;
        if (dashes) {
            int p = int((start + i) % total), d = 0;
            while (p >= (*dashes)[std::size_t(d)]) {
                p -= (*dashes)[std::size_t(d)];
                ++d;
            }
            isOn = (d & 1) == 0;
        }
        (isOn ? on : off).Add(int(x), int(y));
    }
}

// Wide solid stroke along the points, round ends and joins; pixel-centred geometry so
// that it lies on the pixels a thin pen would draw.
PixelRegion WideStroke(const std::vector<POINT>& pts, bool closed, int w, const CRect& limit) {
    std::vector<std::vector<DPoint>> quads;
    std::size_t n = pts.size();
    std::size_t segs = closed ? n : n - 1;
    PixelRegion discs;
    const double reach = w / 2.0 + 1;
    for (std::size_t i = 0; i < n; ++i) {
        const double cx = pts[i].x + 0.5, cy = pts[i].y + 0.5;
        if (cx + reach < limit.left || cx - reach > limit.right || cy + reach < limit.top ||
            cy - reach > limit.bottom)
            continue;
        discs = discs | PixelRegion::Disc(cx, cy, w, &limit);
    }
    for (std::size_t i = 0; i < segs; ++i) {
        POINT a = pts[i], b = pts[(i + 1) % n];
        double dx = double(b.x) - a.x, dy = double(b.y) - a.y, len = std::hypot(dx, dy);
        if (len == 0)
            continue;
        double nx = -dy / len * w / 2.0, ny = dx / len * w / 2.0;
        double ax = a.x + 0.5, ay = a.y + 0.5, bx = b.x + 0.5, by = b.y + 0.5;
        quads.push_back(
            {{ax + nx, ay + ny}, {bx + nx, by + ny}, {bx - nx, by - ny}, {ax - nx, ay - ny}});
    }
    PixelRegion r;
    for (auto& q : quads)
        r = r | PixelRegion::FromPolygons({q}, WINDING, &limit);
    return r | discs;
}

Stroke StrokeFigure(DeviceContext& dc, const std::vector<POINT>& pts, bool closed) {
    Stroke s;
    PenObject* pen = dc.st.pen;
    if (!pen || pen->Kind() == PS_NULL || pts.empty())
        return s;
    const CRect limit = DrawLimit(dc);
    int w = dc.PenDeviceWidth(pen);
    if (w > 1) {
        s.on = WideStroke(pts, closed, w, limit);
        return s;
    }
    PixelRows on, off;
    std::int64_t pos = 0;
    const std::vector<int>* dashes = DashPattern(pen->Kind());
    std::size_t n = pts.size();
    std::size_t segs = closed ? n : n - 1;
    for (std::size_t i = 0; i < segs && n > 1; ++i)
        ThinLine(pts[i], pts[(i + 1) % n], dashes, pos, limit, on, off);
    s.on = on.Build();
    s.off = off.Build();
    return s;
}

Ink PenInk(DeviceContext& dc) {
    PenObject* pen = dc.st.pen;
    Ink ink;
    if (!pen || pen->Kind() == PS_NULL) {
        ink.none = true;
        return ink;
    }
    return MakeSolidInk(dc, pen->colour);
}

bool PenIsNull(DeviceContext& dc) {
    return !dc.st.pen || dc.st.pen->Kind() == PS_NULL;
}

void PaintStroke(DeviceContext& dc, const Stroke& s) {
    PaintDeviceRegion(dc, s.on, PenInk(dc), dc.st.rop2);
    if (dc.st.bkMode == OPAQUE && !s.off.IsEmpty())
        PaintDeviceRegion(dc, s.off, MakeSolidInk(dc, dc.st.bkColour), dc.st.rop2);
}

// Interior first (less the stroke), then the stroke.
void PaintShape(DeviceContext& dc, const PixelRegion& interior, const Stroke& s) {
    const bool offShows = dc.st.bkMode == OPAQUE && !s.off.IsEmpty();
    if (s.on.IsEmpty() && !offShows) {
        // No stroke (glyphs are filled with a null pen): the interior as it is.
        PaintDeviceRegion(dc, interior, MakeBrushInk(dc, dc.st.brush, true), dc.st.rop2);
    } else {
        PixelRegion fill = interior - s.on;
        if (offShows)
            fill = fill - s.off;
        PaintDeviceRegion(dc, fill, MakeBrushInk(dc, dc.st.brush, true), dc.st.rop2);
    }
    PaintStroke(dc, s);
}

std::vector<POINT> ToDevicePoints(DeviceContext& dc, const POINT* pts, int count) {
    std::vector<POINT> d(std::size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        d[std::size_t(i)] = dc.ToDevice(pts[i].x, pts[i].y);
    return d;
}

// Frame between [outer) and [inner) rectangles.
PixelRegion Frame(const CRect& outer, const CRect& inner) {
    return PixelRegion(outer) - PixelRegion(inner);
}

enum class Box { Rect, Round, Ellipse };

// Rectangle, rounded rectangle and ellipse in a device box [l, r) x [t, b).
void DrawBoxShape(DeviceContext& dc, CRect box, Box kind, int ew, int eh) {
    const CRect limit = DrawLimit(dc);
    auto shape = [&](int l, int t, int r, int b, int cw, int ch) {
        switch (kind) {
        case Box::Rect: {
            if (r <= l || b <= t)
                return PixelRegion();
            CRect cut(l, t, r, b);
            cut &= limit;
            return PixelRegion(cut);
        }
        case Box::Round:
            return PixelRegion::RoundRect(l, t, r, b, cw, ch, &limit);
        default:
            return PixelRegion::Ellipse(l, t, r, b, &limit);
        }
    };
    int l = box.left, t = box.top, r = box.right, b = box.bottom;
    if (PenIsNull(dc)) {
        PaintShape(dc, shape(l, t, r - 1, b - 1, ew, eh), Stroke{});
        return;
    }
    PenObject* pen = dc.st.pen;
    int w = dc.PenDeviceWidth(pen);
    Stroke s;
    PixelRegion interior;
    if (w <= 1) {
        if (kind == Box::Rect) {
            std::vector<POINT> pts{{l, t}, {r - 1, t}, {r - 1, b - 1}, {l, b - 1}};
            s = StrokeFigure(dc, pts, true);
            if (r - l <= 1 || b - t <= 1)
                s.on = PixelRegion(RECT{l, t, r, b});
            interior = PixelRegion(RECT{l + 1, t + 1, r - 1, b - 1});
        } else {
            PixelRegion all = shape(l, t, r, b, ew, eh);
            s.on = all.Boundary();
            interior = all - s.on;
        }
    } else {
        // 64-bit, saturated to int: a box may reach the ends of the coordinate range.
        auto sat = [](std::int64_t v) {
            return int(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
        };
        std::int64_t ol, ot, orr, ob; // outer box
        if (pen->Kind() == PS_INSIDEFRAME) {
            ol = l;
            ot = t;
            orr = r;
            ob = b;
        } else {
            std::int64_t a = w / 2, c = w - a;
            ol = l - a;
            ot = t - a;
            orr = r - 1 + c;
            ob = b - 1 + c;
        }
        PixelRegion outer = shape(sat(ol), sat(ot), sat(orr), sat(ob), ew, eh);
        PixelRegion inner;
        if (orr - ol > 2 * std::int64_t(w) && ob - ot > 2 * std::int64_t(w))
            inner = shape(sat(ol + w), sat(ot + w), sat(orr - w), sat(ob - w),
                          sat(std::max<std::int64_t>(0, std::int64_t(ew) - 2 * w)),
                          sat(std::max<std::int64_t>(0, std::int64_t(eh) - 2 * w)));
        s.on = outer - inner;
        interior = inner;
    }
    PaintShape(dc, interior, s);
}

// The ellipse in box from the radial through p1 to the radial through p2,
// counter-clockwise on the device (clockwise with AD_CLOCKWISE); a full turn when the two
// radials coincide. Point i of n lies at the angle a0 +/- sweep * i / n, rounded to
// the pixel grid, with n about half the arc's length in pixels (so that neighbours lie
// at most a few pixels apart).
class ArcWalk {
public:
    ArcWalk(DeviceContext& dc, const CRect& box, POINT p1, POINT p2) {
        // In doubles: a box may span the whole coordinate range.
        cx_ = (double(box.left) + box.right - 1) / 2.0;
        cy_ = (double(box.top) + box.bottom - 1) / 2.0;
        rx_ = (double(box.right) - box.left - 1) / 2.0;
        ry_ = (double(box.bottom) - box.top - 1) / 2.0;
        a0_ = std::atan2(-(p1.y - cy_), p1.x - cx_);
        const double a1 = std::atan2(-(p2.y - cy_), p2.x - cx_);
        cw_ = dc.st.arcDirection == AD_CLOCKWISE;
        sweep_ = cw_ ? a0_ - a1 : a1 - a0_;
        while (sweep_ <= 1e-9)
            sweep_ += 2 * kPi;
        // 64 bits: an ellipse across the coordinate range has some 10^10 points.
        const double count = std::ceil((rx_ + ry_) * sweep_ / 2);
        n_ = count > 8 ? std::int64_t(count) : 8;
    }
    std::int64_t Count() const { return n_; }
    double Sweep() const { return sweep_; }
    double Angle(std::int64_t i) const {
        return a0_ + (cw_ ? -1 : 1) * sweep_ * double(i) / double(n_);
    }
    double AngleAt(double t) const { return a0_ + (cw_ ? -t : t); }
    POINT Point(std::int64_t i) const {
        const double a = Angle(i);
        return POINT{int(std::lround(cx_ + rx_ * std::cos(a))),
                     int(std::lround(cy_ - ry_ * std::sin(a)))};
    }
    DPoint CurveAt(double t) const {
        const double a = AngleAt(t);
        return {cx_ + rx_ * std::cos(a), cy_ - ry_ * std::sin(a)};
    }
    // Positions along the arc (0 to sweep) where the curve crosses the lines of rect's
    // sides, sorted, with both ends of the arc.
    std::vector<double> Crossings(const CRect& r) const {
        std::vector<double> t{0, sweep_};
        auto add = [&](double a) {
            double u = std::fmod(cw_ ? a0_ - a : a - a0_, 2 * kPi);
            if (u < 0)
                u += 2 * kPi;
            if (u > 0 && u < sweep_)
                t.push_back(u);
        };
        if (rx_ != 0)
            for (double x : {double(r.left), double(r.right)})
                if (const double c = (x - cx_) / rx_; c >= -1 && c <= 1) {
                    add(std::acos(c));
                    add(-std::acos(c));
                }
        if (ry_ != 0)
            for (double y : {double(r.top), double(r.bottom)})
                if (const double c = (cy_ - y) / ry_; c >= -1 && c <= 1) {
                    add(std::asin(c));
                    add(kPi - std::asin(c));
                }
        std::sort(t.begin(), t.end());
        return t;
    }

private:
    double cx_, cy_, rx_, ry_, a0_, sweep_;
    bool cw_;
    std::int64_t n_;
};

// An arc as the stroke and the fill need it. Points far outside the limit cannot change
// a pixel inside it, so only the runs of points near the limit are made: each run holds
// its points and one point beyond it on either side (the stroke's segments into the
// gap). Between two runs, the stroke only needs how far a dash pattern moves on
// (gapAdvance), and the fill a path that winds around the limit as the left-out points
// do (gapPath: corners of a rectangle between the limit and the points left out), so
// that every pixel inside gets the same parity. Small arcs keep every point in one run.
struct ArcFigure {
    std::vector<std::vector<POINT>> runs;
    std::vector<std::int64_t> gapAdvance;
    std::vector<std::vector<POINT>> gapPath;

    std::vector<POINT> Outline() const {
        std::vector<POINT> all;
        for (std::size_t k = 0; k < runs.size(); ++k) {
            if (k > 0)
                all.insert(all.end(), gapPath[k - 1].begin(), gapPath[k - 1].end());
            all.insert(all.end(), runs[k].begin(), runs[k].end());
        }
        return all;
    }
};

// Arcs with more points than this are cut to the limit; smaller ones cost little.
constexpr std::int64_t kArcPointsKeptWhole = 4096;
// Points walked to find how far a dash pattern moves across the gaps; beyond it the
// phase after a gap is estimated (only dashed arcs far larger than any target).
constexpr std::int64_t kArcDashWalk = std::int64_t(1) << 23;

CRect Inflated(const CRect& r, int by) {
    return CRect(r.left - by, r.top - by, r.right + by, r.bottom + by);
}

bool Inside(const CRect& r, double x, double y) {
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

bool Inside(const CRect& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

void AppendDistinct(std::vector<POINT>& pts, POINT p) {
    if (pts.empty() || pts.back().x != p.x || pts.back().y != p.y)
        pts.push_back(p);
}

ArcFigure MakeArcFigure(DeviceContext& dc, const CRect& box, POINT p1, POINT p2) {
    const ArcWalk arc(dc, box, p1, p2);
    const std::int64_t n = arc.Count();
    ArcFigure f;
    const CRect limit = DrawLimit(dc);
    if (limit.IsRectEmpty()) {
        f.runs.push_back({arc.Point(0), arc.Point(n)});
        return f;
    }
    if (n <= kArcPointsKeptWhole) {
        f.runs.emplace_back();
        for (std::int64_t i = 0; i <= n; ++i)
            AppendDistinct(f.runs.back(), arc.Point(i));
        return f;
    }
    // Neighbouring points lie within 2 pixels on the curve plus rounding; a point
    // outside `near` (a pen's reach and a margin from the limit) changes nothing inside.
    const int w = std::max(1, PenIsNull(dc) ? 1 : dc.PenDeviceWidth(dc.st.pen));
    const int margin = w / 2 + 16;
    const CRect near = Inflated(limit, margin), search = Inflated(near, 4);
    const CRect around = Inflated(limit, margin - 8);
    auto index = [&](double t, bool up) {
        const double v = t * double(n) / arc.Sweep();
        return std::clamp<std::int64_t>(
            std::int64_t(up ? std::ceil(v) : std::floor(v)) + (up ? 2 : -2), 0, n);
    };
    // Indices whose points may lie near the limit: the stretches of the curve inside
    // `search`, found from where it crosses that rectangle's sides.
    std::vector<std::pair<std::int64_t, std::int64_t>> candidates;
    const std::vector<double> cuts = arc.Crossings(search);
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        const DPoint mid = arc.CurveAt((cuts[k] + cuts[k + 1]) / 2);
        if (!Inside(search, mid.x, mid.y))
            continue;
        std::int64_t lo = index(cuts[k], false), hi = index(cuts[k + 1], true);
        if (!candidates.empty() && lo <= candidates.back().second + 1)
            candidates.back().second = std::max(candidates.back().second, hi);
        else
            candidates.push_back({lo, hi});
    }
    // Runs: the points near the limit, the two ends of the arc (the closing lines of
    // chords and pies start there), each widened by one point on either side.
    std::vector<std::pair<std::int64_t, std::int64_t>> runs;
    auto keep = [&](std::int64_t i) {
        const std::int64_t lo = std::max<std::int64_t>(0, i - 1), hi = std::min(n, i + 1);
        if (!runs.empty() && lo <= runs.back().second + 1)
            runs.back().second = std::max(runs.back().second, hi);
        else
            runs.push_back({lo, hi});
    };
    keep(0);
    for (auto [lo, hi] : candidates)
        for (std::int64_t i = lo; i <= hi; ++i)
            if (Inside(near, arc.Point(i)))
                keep(i);
    keep(n);
    const bool dashed = !PenIsNull(dc) && w <= 1 && DashPattern(dc.st.pen->Kind());
    std::int64_t walked = 0;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        f.runs.emplace_back();
        for (std::int64_t i = runs[k].first; i <= runs[k].second; ++i)
            AppendDistinct(f.runs.back(), arc.Point(i));
        if (k + 1 == runs.size())
            break;
        // The gap to the next run: every point in it lies outside `near`.
        const std::int64_t from = runs[k].second, to = runs[k + 1].first;
        std::int64_t advance = 0;
        if (dashed) {
            const std::int64_t steps = to - from;
            const std::int64_t stride = walked + steps <= kArcDashWalk ? 1 : steps / 4096 + 1;
            POINT prev = arc.Point(from);
            for (std::int64_t i = from + stride;; i += stride) {
                const POINT p = arc.Point(std::min(i, to));
                advance += std::max(std::llabs(std::int64_t(p.x) - prev.x),
                                    std::llabs(std::int64_t(p.y) - prev.y));
                prev = p;
                if (i >= to)
                    break;
            }
            walked += steps;
        }
        f.gapAdvance.push_back(advance);
        // Around the limit as the curve goes: the corners of `around` in the order the
        // curve passes their quadrants (and the corner between two sides it passes).
        std::vector<POINT> path;
        const double t0 = arc.Sweep() * double(from) / double(n),
                     t1 = arc.Sweep() * double(to) / double(n);
        std::vector<double> marks{t0};
        for (double t : arc.Crossings(around))
            if (t > t0 && t < t1)
                marks.push_back(t);
        marks.push_back(t1);
        int px = 0, py = 0;
        bool first = true;
        for (std::size_t j = 0; j + 1 < marks.size(); ++j) {
            const DPoint q = arc.CurveAt((marks[j] + marks[j + 1]) / 2);
            const int hx = q.x < around.left ? -1 : (q.x > around.right ? 1 : 0);
            const int hy = q.y < around.top ? -1 : (q.y > around.bottom ? 1 : 0);
            const int cxs = hx != 0 ? hx : (!first && hy != py ? px : 0);
            const int cys = hy != 0 ? hy : (!first && hx != px ? py : 0);
            if (cxs != 0 && cys != 0)
                AppendDistinct(path, POINT{cxs < 0 ? around.left : around.right,
                                           cys < 0 ? around.top : around.bottom});
            px = hx;
            py = hy;
            first = false;
        }
        f.gapPath.push_back(std::move(path));
    }
    return f;
}

// The stroke of an arc figure; `closing` are the points after its last (the chord's or
// the pie's lines back to the start).
Stroke StrokeArc(DeviceContext& dc, ArcFigure f, const std::vector<POINT>& closing) {
    for (POINT p : closing)
        f.runs.back().push_back(p);
    if (f.runs.size() == 1)
        return StrokeFigure(dc, f.runs[0], false);
    Stroke s;
    PenObject* pen = dc.st.pen;
    if (!pen || pen->Kind() == PS_NULL)
        return s;
    const CRect limit = DrawLimit(dc);
    const int w = dc.PenDeviceWidth(pen);
    if (w > 1) {
        for (const auto& run : f.runs)
            s.on = s.on | WideStroke(run, false, w, limit);
        return s;
    }
    PixelRows on, off;
    std::int64_t pos = 0;
    const std::vector<int>* dashes = DashPattern(pen->Kind());
    int total = 0;
    if (dashes)
        for (int d : *dashes)
            total += d;
    for (std::size_t k = 0; k < f.runs.size(); ++k) {
        const auto& run = f.runs[k];
        for (std::size_t i = 0; i + 1 < run.size(); ++i)
            ThinLine(run[i], run[i + 1], dashes, pos, limit, on, off);
        if (dashes && k < f.gapAdvance.size())
            pos = (pos + f.gapAdvance[k]) % total;
    }
    s.on = on.Build();
    s.off = off.Build();
    return s;
}

} // namespace

Ink MakeSolidInk(DeviceContext& dc, COLORREF colour) {
    Ink ink;
    ink.value = ColourToDevice(StripColourFlags(colour), dc.IsMono());
    return ink;
}

Ink MakeBrushInk(DeviceContext& dc, HBRUSH brush, bool transparentHatch) {
    Ink ink;
    if (!brush || brush->style == BS_NULL) {
        ink.none = true;
        return ink;
    }
    bool mono = dc.IsMono();
    ink.orgX = dc.st.brushOrg.x;
    ink.orgY = dc.st.brushOrg.y;
    if (brush->style == BS_SOLID)
        return MakeSolidInk(dc, brush->colour);
    if (brush->style == BS_HATCHED) {
        DWORD fg = ColourToDevice(brush->colour, mono), bg = ColourToDevice(dc.st.bkColour, mono);
        ink.pw = ink.ph = 8;
        ink.cells.resize(64);
        bool transparent = transparentHatch && dc.st.bkMode == TRANSPARENT;
        if (transparent)
            ink.painted.resize(64);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                bool h = false, v = x == 4 ? true : false, hz = y == 4, f = x == y, bk = x == 7 - y;
                switch (brush->hatch) {
                case HS_HORIZONTAL:
                    h = hz;
                    break;
                case HS_VERTICAL:
                    h = v;
                    break;
                case HS_FDIAGONAL:
                    h = f;
                    break;
                case HS_BDIAGONAL:
                    h = bk;
                    break;
                case HS_CROSS:
                    h = hz || v;
                    break;
                default:
                    h = f || bk;
                    break;
                }
                ink.cells[std::size_t(y * 8 + x)] = h ? fg : bg;
                if (transparent)
                    ink.painted[std::size_t(y * 8 + x)] = h;
            }
        return ink;
    }
    const QImage& p = brush->pattern;
    if (p.isNull()) {
        ink.none = true;
        return ink;
    }
    ink.pw = p.width();
    ink.ph = p.height();
    ink.cells.resize(std::size_t(ink.pw * ink.ph));
    bool pmono = p.format() == QImage::Format_Mono;
    DWORD text = ColourToDevice(dc.st.textColour, false),
          back = ColourToDevice(dc.st.bkColour, false);
    Surface src{const_cast<QImage*>(&p), pmono};
    for (int y = 0; y < ink.ph; ++y)
        for (int x = 0; x < ink.pw; ++x) {
            DWORD v = src.Get(x, y);
            DWORD out;
            if (pmono)
                // One-bit patterns: as they are on one-bit surfaces; on colour surfaces
                // 0 bits take the text colour and 1 bits the back colour.
                out = mono ? v : ((v & 1) ? back : text);
            else
                out = mono ? (v == back ? 0xFFFFFFFFu : 0u) : v;
            ink.cells[std::size_t(y * ink.pw + x)] = out;
        }
    return ink;
}

static bool RectHolds(const CRect& outer, const CRect& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

void PaintDeviceRegion(DeviceContext& dc, const PixelRegion& r, const Ink& ink, int rop2) {
    if (ink.none || r.IsEmpty())
        return;
    Surface s = dc.GetSurface();
    if (!s.Valid())
        return;
    // A clip rectangle that holds the whole region cuts nothing.
    if (dc.st.hasClip &&
        !(dc.st.clip.Complexity() == SIMPLEREGION && RectHolds(dc.st.clip.Box(), r.Box())))
        FillRegion(s, r & dc.st.clip, ink, rop2);
    else
        FillRegion(s, r, ink, rop2);
}

PixelRegion RegionToDevice(const DeviceContext& dc, const PixelRegion& logical) {
    const DCState& s = dc.st;
    if (s.mapMode == MM_TEXT) {
        PixelRegion r = logical;
        r.Offset(s.vpOrg.x - s.winOrg.x, s.vpOrg.y - s.winOrg.y);
        return r;
    }
    PixelRegion out;
    for (const auto& b : logical.Bands())
        for (std::size_t i = 0; i < b.xs.size(); i += 2)
            out = out | PixelRegion(dc.ToDeviceRect(RECT{b.xs[i], b.top, b.xs[i + 1], b.bottom}));
    return out;
}

// ---------------------------------------------------------------- CDC drawing

CPoint CDC::GetCurrentPosition() const {
    DeviceContext* dc = Dc(m_hAttribDC);
    return dc ? CPoint(dc->st.curPos) : CPoint();
}

CPoint CDC::MoveTo(int x, int y) {
    CPoint old;
    ForEachDc(m_hDC, m_hAttribDC, DcPass::Once, [&](DeviceContext* dc) {
        old = dc->st.curPos;
        dc->st.curPos = POINT{x, y};
    });
    return old;
}

BOOL CDC::LineTo(int x, int y) {
    DeviceContext* dc = Dc(m_hDC);
    if (!dc)
        return FALSE;
    std::vector<POINT> pts{dc->ToDevice(dc->st.curPos.x, dc->st.curPos.y), dc->ToDevice(x, y)};
    PaintStroke(*dc, StrokeFigure(*dc, pts, false));
    MoveTo(x, y);
    return TRUE;
}

BOOL CDC::Polyline(const POINT* pts, int count) {
    DeviceContext* dc = Dc(m_hDC);
    if (!dc || !pts || count < 2)
        return FALSE;
    PaintStroke(*dc, StrokeFigure(*dc, ToDevicePoints(*dc, pts, count), false));
    return TRUE;
}

BOOL CDC::PolyBezier(const POINT* pts, int count) {
    DeviceContext* dc = Dc(m_hDC);
    if (!dc || !pts || count < 4 || (count - 1) % 3 != 0)
        return FALSE;
    std::vector<POINT> d = ToDevicePoints(*dc, pts, count), flat{d[0]};
    for (int i = 0; i + 3 < count; i += 3) {
        const POINT &p0 = d[std::size_t(i)], &p1 = d[std::size_t(i + 1)],
                    &p2 = d[std::size_t(i + 2)], &p3 = d[std::size_t(i + 3)];
        double len = std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(p2.x - p1.x, p2.y - p1.y) +
                     std::hypot(p3.x - p2.x, p3.y - p2.y);
        int n = std::clamp(int(len / 4), 4, 256);
        for (int k = 1; k <= n; ++k) {
            double t = double(k) / n, u = 1 - t;
            double x =
                u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x;
            double y =
                u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y;
            POINT p{int(std::lround(x)), int(std::lround(y))};
            if (flat.back().x != p.x || flat.back().y != p.y)
                flat.push_back(p);
        }
    }
    PaintStroke(*dc, StrokeFigure(*dc, flat, false));
    return TRUE;
}

BOOL CDC::Polygon(const POINT* pts, int count) {
    DeviceContext* dc = Dc(m_hDC);
    if (!dc || !pts || count < 2)
        return FALSE;
    std::vector<POINT> d = ToDevicePoints(*dc, pts, count);
    const CRect limit = DrawLimit(*dc);
    PixelRegion interior = PixelRegion::FromPolygon(d.data(), count, dc->st.polyFillMode, &limit);
    PaintShape(*dc, interior, StrokeFigure(*dc, d, true));
    return TRUE;
}

namespace {

// Interiors of polygon sets filled before, by fill mode and points relative to
// the first point. Text is drawn as glyph outlines, the same few glyphs on every
// label of a print job; an interior is the same pixels wherever an integer shift
// puts it (its rows and spans are found at pixel centres from integer vertices,
// so every crossing is a multiple of 1 / (2 x edge height) from a centre and the
// shift rounds nothing), so a set met again is shifted instead of rasterised.
class InteriorCache {
public:
    // The interior of `contours` (device points) relative to their first point,
    // and that point in `origin`: the interior is the kept one moved by the
    // origin and cut to `Cut(limit)`, as FromPolygons cuts it. Null when the set
    // is not one to keep (too large, or too far out).
    const PixelRegion* Find(const std::vector<std::vector<DPoint>>& contours, int fillMode,
                            POINT& origin) {
        const DPoint first = contours.front().front();
        double minX = first.x, maxX = first.x, minY = first.y, maxY = first.y;
        std::size_t points = 0;
        for (const auto& c : contours)
            for (const DPoint& q : c) {
                minX = std::min(minX, q.x);
                maxX = std::max(maxX, q.x);
                minY = std::min(minY, q.y);
                maxY = std::max(maxY, q.y);
                ++points;
            }
        if (points > kMaxPoints || maxX - minX > kMaxSide || maxY - minY > kMaxSide ||
            std::abs(minX) > kMaxReach || std::abs(maxX) > kMaxReach ||
            std::abs(minY) > kMaxReach || std::abs(maxY) > kMaxReach)
            return nullptr;
        m_key.clear();
        m_key.push_back(fillMode);
        for (const auto& c : contours) {
            m_key.push_back(int(c.size()));
            for (const DPoint& q : c) {
                m_key.push_back(int(q.x - first.x));
                m_key.push_back(int(q.y - first.y));
            }
        }
        const std::string key(reinterpret_cast<const char*>(m_key.data()),
                              m_key.size() * sizeof(int));
        auto hit = m_entries.find(key);
        if (hit == m_entries.end()) {
            std::vector<std::vector<DPoint>> shifted = contours;
            for (auto& c : shifted)
                for (DPoint& q : c) {
                    q.x -= first.x;
                    q.y -= first.y;
                }
            PixelRegion interior = PixelRegion::FromPolygons(shifted, fillMode);
            if (m_bands + interior.Bands().size() > kMaxBands) {
                m_entries.clear();
                m_bands = 0;
            }
            m_bands += interior.Bands().size();
            hit = m_entries.emplace(key, std::move(interior)).first;
        }
        origin = POINT{LONG(first.x), LONG(first.y)};
        return &hit->second;
    }

    // The cut of shapes against the drawing limit: rows inside it, spans one
    // pixel beyond its sides. Every pixel of an interior whose points lie in
    // it lies in it too, so cutting always equals cutting when it reaches out.
    static RECT Cut(const CRect& limit) {
        return RECT{limit.left - 1, limit.top, limit.right + 1, std::max(limit.top, limit.bottom)};
    }

private:
    // Bounds that keep the cache small: glyphs, not whole pages.
    static constexpr std::size_t kMaxPoints = 4000;
    static constexpr double kMaxSide = 2048;
    static constexpr double kMaxReach = 1 << 24;
    static constexpr std::size_t kMaxBands = 200000;
    std::unordered_map<std::string, PixelRegion> m_entries;
    std::size_t m_bands = 0;
    std::vector<int> m_key;
};

} // namespace

BOOL CDC::PolyPolygon(const POINT* pts, const INT* counts, int polyCount) {
    DeviceContext* dc = Dc(m_hDC);
    if (!dc || !pts || !counts || polyCount < 1)
        return FALSE;
    std::vector<std::vector<DPoint>> contours;
    Stroke all;
    const POINT* p = pts;
    for (int i = 0; i < polyCount; ++i) {
        if (counts[i] < 2)
            return FALSE;
        std::vector<POINT> d = ToDevicePoints(*dc, p, counts[i]);
        p += counts[i];
        std::vector<DPoint> c;
        for (POINT q : d)
            c.push_back({double(q.x), double(q.y)});
        contours.push_back(std::move(c));
        Stroke s = StrokeFigure(*dc, d, true);
        all.on = all.on | s.on;
        all.off = all.off | s.off;
    }
    all.off = all.off - all.on;
    const CRect limit = DrawLimit(*dc);
    thread_local InteriorCache cache;
    POINT origin{0, 0};
    const PixelRegion* kept = cache.Find(contours, dc->st.polyFillMode, origin);
    if (!kept) {
        PaintShape(*dc, PixelRegion::FromPolygons(contours, dc->st.polyFillMode, &limit), all);
        return TRUE;
    }
    RECT cut = InteriorCache::Cut(limit);
    const bool stroked = !all.on.IsEmpty() || (dc->st.bkMode == OPAQUE && !all.off.IsEmpty());
    const bool clipRect = !dc->st.hasClip || dc->st.clip.Complexity() == SIMPLEREGION;
    if (!stroked && clipRect) {
        // Glyphs (filled with a null pen under a clip rectangle): the kept
        // interior is painted where it lands, cut on the way, without a copy.
        if (dc->st.hasClip) {
            const CRect box = dc->st.clip.Box();
            cut = RECT{std::max(cut.left, box.left), std::max(cut.top, box.top),
                       std::min(cut.right, box.right), std::min(cut.bottom, box.bottom)};
        }
        const Ink ink = MakeBrushInk(*dc, dc->st.brush, true);
        Surface surface = dc->GetSurface();
        if (!ink.none && surface.Valid())
            FillRegion(surface, *kept, int(origin.x), int(origin.y), cut, ink, dc->st.rop2);
        return TRUE;
    }
    PixelRegion interior = *kept;
    interior.Offset(int(origin.x), int(origin.y));
    interior.ClipTo(cut);
    PaintShape(*dc, interior, all);
    return TRUE;
}

BOOL CDC::Rectangle(int l, int t, int r, int b) {
    DeviceContext* dc = Dc(m_hDC);
    if (!dc)
        return FALSE;
    DrawBoxShape(*dc, dc->ToDeviceRect(RECT{l, t, r, b}), Box::Rect, 0, 0);
    return TRUE;
}

BOOL CDC::RoundRect(int l, int t, int r, int b, int ew, int eh) {
    DeviceContext* dc = Dc(m_hDC);
    if (!dc)
        return FALSE;
    SIZE e{ew, eh};
    LPtoDP(&e);
    DrawBoxShape(*dc, dc->ToDeviceRect(RECT{l, t, r, b}), Box::Round, std::abs(int(e.cx)),
                 std::abs(int(e.cy)));
    return TRUE;
}

BOOL CDC::Ellipse(int l, int t, int r, int b) {
    DeviceContext* dc = Dc(m_hDC);
    if (!dc)
        return FALSE;
    DrawBoxShape(*dc, dc->ToDeviceRect(RECT{l, t, r, b}), Box::Ellipse, 0, 0);
    return TRUE;
}

BOOL CDC::Arc(int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
    DeviceContext* dc = Dc(m_hDC);
    if (!dc)
        return FALSE;
    ArcFigure f = MakeArcFigure(*dc, dc->ToDeviceRect(RECT{l, t, r, b}), dc->ToDevice(x1, y1),
                                dc->ToDevice(x2, y2));
    PaintStroke(*dc, StrokeArc(*dc, std::move(f), {}));
    return TRUE;
}

BOOL CDC::Chord(int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
    DeviceContext* dc = Dc(m_hDC);
    if (!dc)
        return FALSE;
    ArcFigure f = MakeArcFigure(*dc, dc->ToDeviceRect(RECT{l, t, r, b}), dc->ToDevice(x1, y1),
                                dc->ToDevice(x2, y2));
    const std::vector<POINT> pts = f.Outline();
    const CRect limit = DrawLimit(*dc);
    PixelRegion interior = PixelRegion::FromPolygon(pts.data(), int(pts.size()), ALTERNATE, &limit);
    const POINT start = f.runs.front().front();
    PaintShape(*dc, interior, StrokeArc(*dc, std::move(f), {start}));
    return TRUE;
}

BOOL CDC::Pie(int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
    DeviceContext* dc = Dc(m_hDC);
    if (!dc)
        return FALSE;
    CRect box = dc->ToDeviceRect(RECT{l, t, r, b});
    ArcFigure f = MakeArcFigure(*dc, box, dc->ToDevice(x1, y1), dc->ToDevice(x2, y2));
    const POINT centre{LONG((std::int64_t(box.left) + box.right - 1) / 2),
                       LONG((std::int64_t(box.top) + box.bottom - 1) / 2)};
    std::vector<POINT> pts = f.Outline();
    pts.push_back(centre);
    const CRect limit = DrawLimit(*dc);
    PixelRegion interior = PixelRegion::FromPolygon(pts.data(), int(pts.size()), ALTERNATE, &limit);
    const POINT start = f.runs.front().front();
    PaintShape(*dc, interior, StrokeArc(*dc, std::move(f), {centre, start}));
    return TRUE;
}

// ---------------------------------------------------------------- rectangles, regions

void CDC::FillRect(const RECT* rc, CBrush* brush) {
    FillRect(rc, brush ? static_cast<HBRUSH>(brush->m_hObject) : nullptr);
}

void CDC::FillRect(const RECT* rc, HBRUSH brush) {
    DeviceContext* dc = Dc(m_hDC);
    if (!dc || !rc || !IsGdiObject(brush))
        return;
    PaintDeviceRegion(*dc, PixelRegion(dc->ToDeviceRect(*rc)), MakeBrushInk(*dc, brush, false),
                      R2_COPYPEN);
}

void CDC::FillRects(const RECT* rects, int count, CBrush* brush) {
    DeviceContext* dc = Dc(m_hDC);
    if (!dc || !rects || count <= 0 || !brush || !IsGdiObject(brush->m_hObject))
        return;
    // Only the surface can take pixels: the rectangles are cut to it first.
    const CRect bounds = dc->SurfaceBounds();
    std::vector<RECT> device;
    device.reserve(std::size_t(count));
    // Rectangles of one row (bars, symbol rows) share their top and bottom: those are
    // mapped once for the run.
    CRect mapped;
    for (int i = 0; i < count; ++i) {
        const RECT& in = rects[i];
        CRect r;
        if (i > 0 && in.top == rects[i - 1].top && in.bottom == rects[i - 1].bottom) {
            const int a = dc->ToDeviceX(in.left), b = dc->ToDeviceX(in.right);
            r = CRect(std::min(a, b), mapped.top, std::max(a, b), mapped.bottom);
        } else {
            r = dc->ToDeviceRect(in);
            mapped = r;
        }
        device.push_back(RECT{std::max(r.left, bounds.left), std::max(r.top, bounds.top),
                              std::min(r.right, bounds.right), std::min(r.bottom, bounds.bottom)});
    }
    PaintDeviceRegion(*dc, PixelRegion::FromRects(device),
                      MakeBrushInk(*dc, static_cast<HBRUSH>(brush->m_hObject), false), R2_COPYPEN);
}

void CDC::FrameRect(const RECT* rc, CBrush* brush) {
    DeviceContext* dc = Dc(m_hDC);
    if (!dc || !rc || !brush || !IsGdiObject(brush->m_hObject))
        return;
    CRect outer = dc->ToDeviceRect(*rc);
    SIZE one{1, 1};
    LPtoDP(&one);
    int w = std::max(1, int(one.cx)), h = std::max(1, int(one.cy));
    CRect inner(outer.left + w, outer.top + h, outer.right - w, outer.bottom - h);
    PaintDeviceRegion(*dc, Frame(outer, inner),
                      MakeBrushInk(*dc, static_cast<HBRUSH>(brush->m_hObject), false), R2_COPYPEN);
}

void CDC::InvertRect(const RECT* rc) {
    DeviceContext* dc = Dc(m_hDC);
    if (!dc || !rc)
        return;
    PaintDeviceRegion(*dc, PixelRegion(dc->ToDeviceRect(*rc)), Ink{}, R2_NOT);
}

// As the class library does, the back colour stays set to the fill colour.
void CDC::FillSolidRect(const RECT* rc, COLORREF c) {
    DeviceContext* dc = Dc(m_hDC);
    SetBkColor(c);
    if (!dc || !rc)
        return;
    PaintDeviceRegion(*dc, PixelRegion(dc->ToDeviceRect(*rc)), MakeSolidInk(*dc, c), R2_COPYPEN);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF c) {
    RECT rc{x, y, x + cx, y + cy};
    FillSolidRect(&rc, c);
}

void CDC::Draw3dRect(const RECT* rc, COLORREF tl, COLORREF br) {
    if (rc)
        Draw3dRect(rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top, tl, br);
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF tl, COLORREF br) {
    FillSolidRect(x, y, cx - 1, 1, tl);
    FillSolidRect(x, y, 1, cy - 1, tl);
    FillSolidRect(x + cx, y, -1, cy, br);
    FillSolidRect(x, y + cy, cx, -1, br);
}

void CDC::DrawFocusRect(const RECT* rc) {
    DeviceContext* dc = Dc(m_hDC);
    if (!dc || !rc)
        return;
    CRect outer = dc->ToDeviceRect(*rc);
    if (outer.IsRectEmpty())
        return;
    CRect inner(outer.left + 1, outer.top + 1, outer.right - 1, outer.bottom - 1);
    // Every other pixel inverted, so that drawing it twice removes it.
    Ink ink;
    ink.pw = ink.ph = 2;
    ink.cells = {0xFFFFFFFFu, 0, 0, 0xFFFFFFFFu};
    ink.painted = {1, 0, 0, 1};
    ink.orgX = outer.left;
    ink.orgY = outer.top;
    PaintDeviceRegion(*dc, Frame(outer, inner), ink, R2_XORPEN);
}

BOOL CDC::FillRgn(CRgn* rgn, CBrush* brush) {
    DeviceContext* dc = Dc(m_hDC);
    const PixelRegion* r = rgn ? RegionData(static_cast<HRGN>(rgn->m_hObject)) : nullptr;
    if (!dc || !r || !brush || !IsGdiObject(brush->m_hObject))
        return FALSE;
    PaintDeviceRegion(*dc, RegionToDevice(*dc, *r),
                      MakeBrushInk(*dc, static_cast<HBRUSH>(brush->m_hObject), false), R2_COPYPEN);
    return TRUE;
}

BOOL CDC::PaintRgn(CRgn* rgn) {
    DeviceContext* dc = Dc(m_hDC);
    const PixelRegion* r = rgn ? RegionData(static_cast<HRGN>(rgn->m_hObject)) : nullptr;
    if (!dc || !r)
        return FALSE;
    PaintDeviceRegion(*dc, RegionToDevice(*dc, *r), MakeBrushInk(*dc, dc->st.brush, true),
                      dc->st.rop2);
    return TRUE;
}

BOOL CDC::FrameRgn(CRgn* rgn, CBrush* brush, int w, int h) {
    DeviceContext* dc = Dc(m_hDC);
    const PixelRegion* r = rgn ? RegionData(static_cast<HRGN>(rgn->m_hObject)) : nullptr;
    if (!dc || !r || !brush || !IsGdiObject(brush->m_hObject) || w < 1 || h < 1)
        return FALSE;
    PixelRegion d = RegionToDevice(*dc, *r);
    SIZE s{w, h};
    LPtoDP(&s);
    PaintDeviceRegion(*dc, d - d.Erode(std::max(1, int(s.cx)), std::max(1, int(s.cy))),
                      MakeBrushInk(*dc, static_cast<HBRUSH>(brush->m_hObject), false), R2_COPYPEN);
    return TRUE;
}

BOOL CDC::InvertRgn(CRgn* rgn) {
    DeviceContext* dc = Dc(m_hDC);
    const PixelRegion* r = rgn ? RegionData(static_cast<HRGN>(rgn->m_hObject)) : nullptr;
    if (!dc || !r)
        return FALSE;
    PaintDeviceRegion(*dc, RegionToDevice(*dc, *r), Ink{}, R2_NOT);
    return TRUE;
}
