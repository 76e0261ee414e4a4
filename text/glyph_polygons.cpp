/*
 * Converts glyph outline records into integer polygons, restyles them and fills them.
 * OutlineToPolygons walks the records, flattens their splines and keeps the results in a
 * per-thread cache, so a repeated glyph costs a lookup and a copy. ApplySyntheticStyles and
 * FillGlyphLayer work on the two shared sets, so a glyph has to be converted into the primary set
 * first, then styled, then filled. The styling step matters even for a plain glyph: it empties the
 * secondary set, which would otherwise still hold the inner edge of an earlier bold glyph and be
 * drawn with this one.
 */
#include "text/glyph_polygons.h"

#include "platform/gdi/brush.h"
#include "platform/gdi/pen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>

int PolygonSet::PointTotal() const {
    int n = 0;
    for (INT c : counts)
        n += c;
    return n;
}

namespace {
// Reserving the full capacity up front keeps conversions into a shared set from reallocating. The
// reservation lasts until EmboldenPass moves its own vectors into the set.
PolygonSet SharedSet() {
    PolygonSet s;
    s.points.reserve(kPolygonCapacity);
    return s;
}
} // namespace

PolygonSet& PrimaryPolygons() {
    static PolygonSet set = SharedSet();
    return set;
}

PolygonSet& SecondaryPolygons() {
    static PolygonSet set = SharedSet();
    return set;
}

namespace {

LONG FixedRaw(const BYTE* p) {
    LONG v;
    std::memcpy(&v, p, 4);
    return v; // fract in the low word, value in the high word: the 16.16 value
}

POINT FixedPoint(const BYTE* p) {
    return POINT{FixedRaw(p), FixedRaw(p + 4)};
}

// The shift rounds toward minus infinity, not toward zero: a raw -32768 (-0.5) becomes -1.
POINT IntegerPart(POINT fx) {
    return POINT{fx.x >> 16, fx.y >> 16};
}

// Quadratic Bezier points B(i/N), i = 1..N, N = 2^k, by exact forward differences
// scaled by 4^k; coordinates in 1/64 units.
void ForwardDifferences(std::vector<POINT>& out, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                        std::int64_t y1, std::int64_t x2, std::int64_t y2, int k) {
    const std::int64_t ddx = x0 - 2 * x1 + x2, ddy = y0 - 2 * y1 + y2;
    // First difference of 4^k * B(i/N) at i = 0; the second difference, 2 * ddx, is constant. For
    // k = 1 and x = 0, 64, 128: ddx = 0 and dx = 256, so the scaled x runs 256, 512, which gives
    // 64 and 128 in 1/64 units and the points 1 and 2.
    std::int64_t dx = ddx - ((x0 - x1) << (k + 1));
    std::int64_t dy = ddy - ((y0 - y1) << (k + 1));
    const std::int64_t d2x = 2 * ddx, d2y = 2 * ddy;
    std::int64_t x = x0 << (2 * k), y = y0 << (2 * k);
    // Needs k >= 1, or the shift count would be negative. FlattenSpline starts at 1 and Subdivide
    // arrives here with 5 at the least after a split.
    const std::int64_t half = std::int64_t(1) << (2 * k - 1);
    const int n = 1 << k;
    for (int i = 1; i <= n; ++i) {
        x += dx;
        y += dy;
        dx += d2x;
        dy += d2y;
        std::int64_t vx = (x + half) >> (2 * k);
        std::int64_t vy = (y + half) >> (2 * k);
        // Adding 3 before the shift rounds up only from 61/64 on: 61 gives 1, while 60 gives 0.
        out.push_back(POINT{LONG((vx + 3) >> 6), LONG((vy + 3) >> 6)});
    }
}

// Splits levels of 6 and above at the curve's midpoint until each piece is at level 5, which
// limits the scaling in ForwardDifferences to 4^5. The number of points stays 2^k: level 8 becomes
// eight runs of 32. The first half has to be emitted before the second, since the points are
// appended in drawing order.
void Subdivide(std::vector<POINT>& out, std::int64_t x0, std::int64_t y0, std::int64_t x1,
               std::int64_t y1, std::int64_t x2, std::int64_t y2, int k) {
    if (k < 6) {
        ForwardDifferences(out, x0, y0, x1, y1, x2, y2, k);
        return;
    }
    std::int64_t mx = (x0 + 2 * x1 + x2 + 2) >> 2, my = (y0 + 2 * y1 + y2 + 2) >> 2;
    Subdivide(out, x0, y0, (x0 + x1 + 1) >> 1, (y0 + y1 + 1) >> 1, mx, my, k - 1);
    Subdivide(out, mx, my, (x1 + x2 + 1) >> 1, (y1 + y2 + 1) >> 1, x2, y2, k - 1);
}

} // namespace

int FlattenSpline(std::vector<POINT>& out, POINT p0, POINT p1, POINT p2, int& running,
                  int pixelUnit) {
    // 16.16 to 1/64 units.
    std::int64_t x0 = p0.x >> 10, y0 = p0.y >> 10, x1 = p1.x >> 10, y1 = p1.y >> 10,
                 x2 = p2.x >> 10, y2 = p2.y >> 10;
    std::int64_t ddx = std::llabs(x0 - 2 * x1 + x2), ddy = std::llabs(y0 - 2 * y1 + y2);
    std::int64_t d = 2 * std::max(ddx, ddy) + std::min(ddx, ddy);
    int k = 1;
    // Each level doubles the number of chords, which cuts their distance from the curve to a
    // quarter, hence the shift by 2. With second differences 100 and 20, d is 220; for pixelUnit
    // 16 the limit is 32, so d goes 220, 55, 13 and k ends at 3, giving 8 points.
    while (d > 2 * std::int64_t(pixelUnit) && k < 8) {
        ++k;
        d >>= 2;
    }
    int n = 1 << k;
    // Level 8 gives 256 points, so a segment that starts with running at 0 always fits. On refusal
    // neither `out` nor `running` has changed.
    if (running + n > kMaxSplinePoints)
        return 0;
    running += n;
    Subdivide(out, x0, y0, x1, y1, x2, y2, k);
    return n;
}

namespace {

int ConvertOutline(const BYTE* data, DWORD size, PolygonSet& out, int capacity, int pixelUnit) {
    std::vector<POINT> spline;
    size_t pos = 0;
    while (pos + sizeof(TTPOLYGONHEADER) <= size) {
        // No polygon is started once the reserve is touched: with a capacity of 10000, conversion
        // stops at 9741 points. A polygon already under way can still reach the capacity, which
        // append checks point by point.
        if (int(out.points.size()) + kOutlineReserve - 1 >= capacity)
            break;
        DWORD cb, type;
        std::memcpy(&cb, data + pos, 4);
        std::memcpy(&type, data + pos + 4, 4);
        // The lower bound also guarantees progress, because pos moves on by cb; a zero cb would
        // loop forever. Since pos never exceeds size, the subtraction can't wrap.
        if (cb < sizeof(TTPOLYGONHEADER) || cb > size - pos)
            break; // a damaged record ends the outline
        const size_t end = pos + cb;
        if (type != TT_POLYGON_TYPE) {
            pos = end;
            continue;
        }
        const POINT startFx = FixedPoint(data + pos + 8);
        const size_t first = out.points.size();
        bool full = false;
        auto append = [&](POINT p) {
            if (int(out.points.size()) >= capacity) {
                full = true;
                return;
            }
            out.points.push_back(p);
        };
        POINT prevFx = startFx;
        size_t c = pos + sizeof(TTPOLYGONHEADER);
        while (c + 4 <= end && !full) {
            WORD kind, n;
            std::memcpy(&kind, data + c, 2);
            std::memcpy(&n, data + c + 2, 2);
            // Computed in size_t from a 16-bit count, so it can't overflow. A curve that would run
            // past its polygon ends the curve loop; the points taken so far still form a polygon,
            // and the walk resumes at the next header.
            const size_t recordEnd = c + 4 + size_t(n) * 8;
            if (recordEnd > end)
                break;
            const BYTE* pts = data + c + 4;
            if (kind == TT_PRIM_LINE) {
                for (WORD i = 0; i < n && !full; ++i)
                    append(IntegerPart(FixedPoint(pts + i * 8)));
                if (n > 0)
                    prevFx = FixedPoint(pts + (n - 1) * 8);
            } else if (kind == TT_PRIM_QSPLINE && n >= 2) {
                POINT from = prevFx;
                // n points describe n - 1 segments: all but the last point are controls, and two
                // neighbouring controls imply an on-curve point halfway between them. With
                // controls A, B and end C, the segments are (from, A, (A+B)/2) and ((A+B)/2, B,
                // C).
                for (WORD i = 0; i + 1 < n && !full; ++i) {
                    POINT ctrl = FixedPoint(pts + i * 8);
                    POINT next = FixedPoint(pts + (i + 1) * 8);
                    POINT to = next;
                    if (i + 2 < n) // not the last segment: end between two controls
                        to = POINT{LONG((std::int64_t(ctrl.x) + next.x) / 2),
                                   LONG((std::int64_t(ctrl.y) + next.y) / 2)};
                    int running = 0;
                    spline.clear();
                    FlattenSpline(spline, from, ctrl, to, running, pixelUnit);
                    for (const POINT& p : spline)
                        append(p);
                    from = to;
                }
                // The next curve record holds no start point of its own; it continues from the
                // last point of this one.
                prevFx = FixedPoint(pts + (n - 1) * 8);
            }
            c = recordEnd;
        }
        // The start point was held back until now, so the ring is stored rotated: start A followed
        // by B and C is kept as B, C, A, B. Repeating the first point closes it, which
        // EmboldenPass relies on. A polygon without curve points gets no count.
        if (out.points.size() > first) {
            POINT firstPoint = out.points[first];
            append(IntegerPart(startFx));
            append(firstPoint);
            out.counts.push_back(INT(out.points.size() - first));
        }
        pos = end;
        if (full)
            break;
    }
    return out.PolygonCount();
}

// Polygons of outlines converted before, by the outline's bytes, the capacity
// and the flattening unit: a print job draws the same few glyphs on every
// label, and flattening their splines again would give the same points.
class OutlineCache {
public:
    // Also leaves the key behind for Keep, so a miss must be followed by Keep before another Find.
    // The pointer returned stays valid until Keep empties the map.
    const PolygonSet* Find(const BYTE* data, DWORD size, int capacity, int pixelUnit) {
        MakeKey(data, size, capacity, pixelUnit);
        auto hit = m_entries.find(m_key);
        return hit == m_entries.end() ? nullptr : &hit->second;
    }
    // Keeps `set` under the key of the last Find.
    void Keep(const PolygonSet& set) {
        if (m_key.size() > kMaxOutlineBytes)
            return;
        const std::size_t cost = m_key.size() + set.points.size() * sizeof(POINT);
        // There is no eviction by age: when the next entry would pass the limit, the whole cache
        // is dropped and fills again from the glyphs that follow.
        if (m_bytes + cost > kMaxBytes) {
            m_entries.clear();
            m_bytes = 0;
        }
        m_bytes += cost;
        m_entries.emplace(m_key, set);
    }

private:
    // The two integers come first at fixed width, so no two different combinations share a key.
    // The full outline bytes are compared on lookup, so a hash collision can't return another
    // glyph's polygons.
    void MakeKey(const BYTE* data, DWORD size, int capacity, int pixelUnit) {
        m_key.assign(reinterpret_cast<const char*>(&capacity), sizeof capacity);
        m_key.append(reinterpret_cast<const char*>(&pixelUnit), sizeof pixelUnit);
        m_key.append(reinterpret_cast<const char*>(data), size);
    }
    // Bounds that keep memory flat whatever a job draws.
    static constexpr std::size_t kMaxOutlineBytes = 64 * 1024;
    static constexpr std::size_t kMaxBytes = 8 * 1024 * 1024;
    std::unordered_map<std::string, PolygonSet> m_entries;
    std::size_t m_bytes = 0;
    std::string m_key;
};

} // namespace

int OutlineToPolygons(const BYTE* data, DWORD size, PolygonSet& out, int capacity, int pixelUnit) {
    out.Clear();
    if (!data)
        return 0;
    // Clamped before the lookup, so that units 0 and 1, which flatten alike, share one cache
    // entry.
    pixelUnit = std::clamp(pixelUnit, 1, 64);
    thread_local OutlineCache cache;
    if (const PolygonSet* kept = cache.Find(data, size, capacity, pixelUnit)) {
        // The caller gets a copy in its own storage, because the synthetic styles change a set in
        // place and would otherwise alter the cached outline.
        out.points.assign(kept->points.begin(), kept->points.end());
        out.counts.assign(kept->counts.begin(), kept->counts.end());
        return out.PolygonCount();
    }
    const int polygons = ConvertOutline(data, size, out, capacity, pixelUnit);
    cache.Keep(out);
    return polygons;
}

void SlantPolygons(PolygonSet& set, GLYPHMETRICS& gm, int angle) {
    if (set.counts.empty() || set.points.empty())
        return;
    const double s = std::sin(0.39269875);
    if (angle != 900 && angle != 2700) {
        LONG lo = LONG(0x7FFFFFFF), hi = LONG(-0x7FFFFFFF);
        for (POINT& p : set.points) {
            // With s about 0.383, a point at y = -100 moves right by 38 and one at y = 100 moves
            // left by 38; points on y = 0 stay.
            p.x -= LONG(std::trunc(s * p.y));
            lo = std::min(lo, p.x);
            hi = std::max(hi, p.x);
        }
        // The right edge is the smaller of the furthest sheared point and the old box's edge moved
        // by the shear. It reads the old origin and width, so it has to come before the two
        // assignments below.
        LONG right = std::min<LONG>(
            hi, gm.gmptGlyphOrigin.x + LONG(gm.gmBlackBoxX) +
                    LONG(std::trunc(s * (LONG(gm.gmBlackBoxY) - gm.gmptGlyphOrigin.y))));
        gm.gmptGlyphOrigin.x = lo;
        // Both edges belong to the box: lo = 5 and right = 24 give a width of 20. The floor of 0
        // keeps a negative width from wrapping in the unsigned field.
        gm.gmBlackBoxX = UINT(std::max<LONG>(0, right - lo + 1));
    } else {
        LONG lo = LONG(0x7FFFFFFF), hi = LONG(-0x7FFFFFFF);
        for (POINT& p : set.points) {
            p.y += LONG(std::trunc(s * p.x));
            lo = std::min(lo, p.y);
            hi = std::max(hi, p.y);
        }
        LONG high = std::min<LONG>(
            hi, gm.gmptGlyphOrigin.y + LONG(gm.gmBlackBoxY) +
                    LONG(std::trunc(s * (LONG(gm.gmBlackBoxX) - gm.gmptGlyphOrigin.x))));
        gm.gmptGlyphOrigin.y = lo;
        gm.gmBlackBoxY = UINT(std::max<LONG>(0, high - lo + 1));
    }
}

namespace {

// One pass of the thickening: every edge owns its two end points, which move by
// the edge's direction; the ring is then closed and repeated points dropped.
void EmboldenPass(PolygonSet& set, int q, bool vertical) {
    // Slightly below pi/2, so an exactly vertical edge, whichever way it runs, falls outside the
    // range tested below and takes -q.
    constexpr double kHalfPi = 1.570795;
    std::vector<POINT> points;
    std::vector<INT> counts;
    points.reserve(set.points.size());
    size_t at = 0;
    std::vector<POINT> ring;
    for (INT c : set.counts) {
        // A count that is not positive or runs past the points ends the pass; that polygon and
        // those after it are left out of the result.
        if (c <= 0 || at + size_t(c) > set.points.size())
            break;
        ring.clear();
        // Inner points are doubled so that neighbouring edges can move apart without sharing an
        // end. Four points P0 to P3 give seven entries: three edges and a spare P3, which the
        // closing step overwrites with the moved first point.
        ring.push_back(set.points[at]);
        for (INT i = 1; i < c; ++i) {
            ring.push_back(set.points[at + size_t(i)]);
            ring.push_back(set.points[at + size_t(i)]);
        }
        // ring: edges (ring[2e], ring[2e + 1]).
        for (size_t e = 0; e + 1 < ring.size(); e += 2) {
            POINT& a = ring[e];
            POINT& b = ring[e + 1];
            // The direction decides the sign, so the two sides of a stroke, which run opposite
            // ways, part or approach. In the vertical pass an edge from (10,0) to (0,0) has t = 0
            // and moves by +q; one from (0,5) to (10,5) has t = pi and moves by -q.
            double t = std::atan2(double(a.y - b.y), double(a.x - b.x));
            if (vertical) {
                int d = (t > -kHalfPi && t <= kHalfPi) ? q : -q;
                a.y += d;
                b.y += d;
            } else if (t < 0) {
                a.x += q;
                b.x += q;
            } else if (t > 0) {
                a.x -= q;
                b.x -= q;
            }
        }
        if (!ring.empty())
            ring.back() = ring.front();
        INT n = 0;
        for (size_t i = 0; i < ring.size(); ++i) {
            // The test on n keeps the comparison inside this ring; without it, a ring starting
            // where the previous one ended would lose its first point.
            if (n > 0 && ring[i].x == points.back().x && ring[i].y == points.back().y)
                continue;
            points.push_back(ring[i]);
            ++n;
        }
        counts.push_back(n);
        at += size_t(c);
    }
    set.points = std::move(points);
    set.counts = std::move(counts);
}

} // namespace

int EmboldenPolygons(PolygonSet& set, GLYPHMETRICS& gm, int w) {
    int total = set.PointTotal();
    if (total >= kPolygonCapacity || set.counts.empty())
        return total;
    // Small widths are raised to 3 in size, since w / 3 would otherwise truncate to 0 and move
    // nothing.
    if (w >= 0 && w <= 2)
        w = 3;
    else if (w >= -3 && w <= -1)
        w = -3;
    int q = w / 3;
    EmboldenPass(set, q, true);
    EmboldenPass(set, q, false);
    // For w = 10 the edges move by 3, the origin goes 3 to the left and the width grows by 20 / 3
    // = 6.
    gm.gmptGlyphOrigin.x += w / -3;
    gm.gmBlackBoxX = UINT(std::max(0, int(gm.gmBlackBoxX) + 2 * w / 3));
    return set.PointTotal();
}

void FillPolygons(CDC* dc, int dx, int dy, const PolygonSet& set, int penWidth, COLORREF colour) {
    if (!dc || set.counts.empty())
        return;
    CBrush brush(colour);
    CPen pen;
    if (penWidth > 0)
        pen.CreatePen(PS_SOLID, penWidth, colour);
    else
        pen.CreatePen(PS_NULL, 1, colour);
    CPoint oldOrg = dc->GetWindowOrg();
    dc->OffsetWindowOrg(dx, dy);
    CPen* oldPen = dc->SelectObject(&pen);
    CBrush* oldBrush = dc->SelectObject(&brush);
    // All polygons go in one call, so the fill mode sees inner and outer contours together and can
    // leave counters open. Filled one by one, the holes would be painted over.
    dc->PolyPolygon(set.points.data(), set.counts.data(), set.PolygonCount());
    // The old objects go back while the local pen and brush still exist; both are destroyed on
    // return and must not be selected then.
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
    dc->SetWindowOrg(oldOrg);
}

void ApplySyntheticStyles(bool italic, bool bold, int angle, int stroke, GLYPHMETRICS& gm) {
    PolygonSet& primary = PrimaryPolygons();
    PolygonSet& secondary = SecondaryPolygons();
    secondary.Clear();
    if (italic)
        SlantPolygons(primary, gm, angle);
    if (bold) {
        // Copied after the slant, so both edges lean alike. For a stroke of 9 the secondary set
        // moves by -3 and the primary by 3. The inner pass works on a throwaway copy of the
        // metrics, so only the outward pass changes the caller's box.
        secondary = primary;
        GLYPHMETRICS inner = gm;
        EmboldenPolygons(secondary, inner, -stroke);
        EmboldenPolygons(primary, gm, stroke);
    }
}

// Moving the window origin by (-sx, -sy) shifts the drawing by (+sx, +sy), hence the negated
// offsets.
void FillGlyphLayer(CDC* dc, int sx, int sy, int pen, COLORREF colour) {
    FillPolygons(dc, -sx, -sy, PrimaryPolygons(), pen, colour);
    FillPolygons(dc, -sx, -sy, SecondaryPolygons(), pen, colour);
}
