/*
 * Holds a set of pixels as horizontal bands, listed top to bottom, each with one sorted list of x
 * edges that holds for all its rows; spans and bands include their start and exclude their end.
 * The shape makers turn rectangles, polygons, rounded boxes and discs into such bands, row by row
 * or slab by slab. The set operations cut the plane at the band edges and merge the edge lists
 * within each slab. Equal neighbouring bands are joined as they are made, so equal pixel sets have
 * equal lists, which comparison relies on.
 */
#include "platform/gdi/region.h"

#include "platform/gdi/gdidefs.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Combines two sorted interval lists with a boolean operation on membership.
std::vector<int> CombineSpans(const std::vector<int>& a, const std::vector<int>& b, int op) {
    // One merge of the two sorted edge lists: passing an edge toggles membership
    // of its list (an empty pair toggles twice and so adds nothing).
    std::vector<int> out;
    out.reserve(a.size() + b.size());
    std::size_t i = 0, j = 0;
    bool ia = false, ib = false, cur = false;
    while (i < a.size() || j < b.size()) {
        const int x = j >= b.size() || (i < a.size() && a[i] <= b[j]) ? a[i] : b[j];
        // All edges at x are passed before the result is judged, so spans that touch join up: for
        // [2, 5) OR [5, 9) the walk leaves a and enters b at 5, the result stays in, and [2, 9)
        // comes out.
        for (; i < a.size() && a[i] == x; ++i)
            ia = !ia;
        for (; j < b.size() && b[j] == x; ++j)
            ib = !ib;
        bool in = false;
        switch (op) {
        case RGN_AND:
            in = ia && ib;
            break;
        case RGN_OR:
            in = ia || ib;
            break;
        case RGN_XOR:
            in = ia != ib;
            break;
        case RGN_DIFF:
            in = ia && !ib;
            break;
        default:
            in = ia;
            break;
        }
        // An edge is written where the result changes. For [2, 8) AND [5, 12) that happens at 5
        // and at 8. Both lists have even length, so the walk ends outside both and the output is
        // made of whole pairs.
        if (in != cur) {
            out.push_back(x);
            cur = in;
        }
    }
    return out;
}

// Sorts a row of pairs and merges overlapping or touching ones.
void NormalizeRow(std::vector<int>& row) {
    std::size_t n = row.size() / 2;
    std::vector<std::pair<int, int>> p(n);
    for (std::size_t i = 0; i < n; ++i)
        p[i] = {row[2 * i], row[2 * i + 1]};
    // Rows built left to right (bars, cells, text runs) come sorted already.
    if (!std::is_sorted(p.begin(), p.end()))
        std::sort(p.begin(), p.end());
    row.clear();
    for (auto [a, b] : p) {
        // Empty and reversed pairs vanish here, which lets the shape makers push them freely.
        if (b <= a)
            continue;
        if (!row.empty() && a <= row.back())
            row.back() = std::max(row.back(), b);
        else {
            row.push_back(a);
            row.push_back(b);
        }
    }
}

// The rows [top, bottom) a shape maker rasterises and the columns [left, right) its
// spans are cut to: the clip one pixel wider at each side, or (without a clip) all
// that an int holds.
struct ClipSpan {
    int left, top, right, bottom;
};

// Half of int's range leaves room for small additions later without overflow. The columns are
// widened and the rows are not, so a side cut off by the clip ends one pixel outside it. A clip
// with bottom above top yields no rows.
ClipSpan ClipSpanOf(const RECT* clip) {
    constexpr int kMin = std::numeric_limits<int>::min() / 2,
                  kMax = std::numeric_limits<int>::max() / 2;
    if (!clip)
        return ClipSpan{kMin, kMin, kMax, kMax};
    return ClipSpan{int(std::max<std::int64_t>(std::int64_t(clip->left) - 1, kMin)), clip->top,
                    int(std::min<std::int64_t>(std::int64_t(clip->right) + 1, kMax)),
                    std::max(clip->top, clip->bottom)};
}

// A pixel coordinate computed in floating point, kept within [lo, hi].
int ToPixel(double v, int lo, int hi) {
    // The limits are tested before the cast because converting a double that does not fit an int
    // is undefined. Callers pass whole values from ceil(), so the cast itself rounds nothing.
    if (!(v > lo)) // also NaN
        return lo;
    if (v > hi)
        return hi;
    return int(v);
}

} // namespace

PixelRegion::PixelRegion(const RECT& r) {
    if (r.right > r.left && r.bottom > r.top)
        bands_.push_back(Band{r.top, r.bottom, {r.left, r.right}});
}

// Bands must arrive top to bottom without overlap, with xs sorted and its spans apart. Rows 0 and
// 1 that both hold {2, 9} become one band [0, 2). Dropping empty input leaves each band with at
// least one span, on which Box() depends.
void PixelRegion::AppendBand(int top, int bottom, std::vector<int>&& xs) {
    if (xs.empty() || bottom <= top)
        return;
    if (!bands_.empty() && bands_.back().bottom == top && bands_.back().xs == xs) {
        bands_.back().bottom = bottom;
        return;
    }
    bands_.push_back(Band{top, bottom, std::move(xs)});
}

// Row i of the list is pixel row top + i. The caller's rows are normalised in place, so they come
// back changed.
PixelRegion PixelRegion::FromRows(int top, std::vector<std::vector<int>>& rows) {
    PixelRegion r;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        NormalizeRow(rows[i]);
        int y = top + int(i);
        r.AppendBand(y, y + 1, std::vector<int>(rows[i]));
    }
    return r;
}

// A sweep down the distinct top and bottom edges: between two neighbouring edges the set of
// covering rectangles cannot change, so one row stands for the slab. Rectangles (0, 0, 4, 10) and
// (2, 5, 8, 15) give edges 0, 5, 10, 15 and the bands {0, 4}, {0, 8} and {2, 8}.
PixelRegion PixelRegion::FromRects(const std::vector<RECT>& rects) {
    std::vector<RECT> rs;
    std::vector<int> ys;
    rs.reserve(rects.size());
    for (const RECT& r : rects)
        if (r.left < r.right && r.top < r.bottom) {
            // Rectangles of one row (bars, symbol rows) share their edges: each edge is
            // listed once for a run of them.
            if (rs.empty() || rs.back().top != r.top)
                ys.push_back(r.top);
            if (rs.empty() || rs.back().bottom != r.bottom)
                ys.push_back(r.bottom);
            rs.push_back(r);
        }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    auto byTop = [](const RECT& a, const RECT& b) { return a.top < b.top; };
    if (!std::is_sorted(rs.begin(), rs.end(), byTop))
        std::stable_sort(rs.begin(), rs.end(), byTop);
    PixelRegion out;
    // Points into rs, which must not grow or be reordered from here on.
    std::vector<const RECT*> active;
    std::vector<int> row;
    std::size_t next = 0;
    for (std::size_t i = 0; i + 1 < ys.size(); ++i) {
        const int y0 = ys[i], y1 = ys[i + 1];
        while (next < rs.size() && rs[next].top <= y0)
            active.push_back(&rs[next++]);
        std::erase_if(active, [y0](const RECT* r) { return r->bottom <= y0; });
        row.clear();
        for (const RECT* r : active) {
            row.push_back(r->left);
            row.push_back(r->right);
        }
        NormalizeRow(row);
        out.AppendBand(y0, y1, std::vector<int>(row));
    }
    return out;
}

CRect PixelRegion::Box() const {
    if (bands_.empty())
        return CRect(0, 0, 0, 0);
    int l = std::numeric_limits<int>::max(), r = std::numeric_limits<int>::min();
    for (const Band& b : bands_) {
        l = std::min(l, b.xs.front());
        r = std::max(r, b.xs.back());
    }
    return CRect(l, bands_.front().top, r, bands_.back().bottom);
}

int PixelRegion::Complexity() const {
    if (bands_.empty())
        return NULLREGION;
    if (bands_.size() == 1 && bands_[0].xs.size() == 2)
        return SIMPLEREGION;
    return COMPLEXREGION;
}

// Finds the first band that ends below y. Bands may have gaps between them, so its top is tested
// as well. The pointer lasts until the region is changed.
const PixelRegion::Band* PixelRegion::BandAt(int y) const {
    auto it = std::upper_bound(bands_.begin(), bands_.end(), y,
                               [](int v, const Band& b) { return v < b.bottom; });
    if (it == bands_.end() || y < it->top)
        return nullptr;
    return &*it;
}

bool PixelRegion::Contains(int x, int y) const {
    const Band* b = BandAt(y);
    if (!b)
        return false;
    auto it = std::upper_bound(b->xs.begin(), b->xs.end(), x);
    // An odd number of edges at or before x means that a span is open: in {2, 5, 8, 10}, x = 8
    // counts three and is inside, x = 5 counts two and is outside.
    return ((it - b->xs.begin()) & 1) != 0;
}

bool PixelRegion::IntersectsRect(const RECT& rc) const {
    if (rc.right <= rc.left || rc.bottom <= rc.top)
        return false;
    for (const Band& b : bands_) {
        if (b.bottom <= rc.top || b.top >= rc.bottom)
            continue;
        for (std::size_t i = 0; i < b.xs.size(); i += 2)
            if (b.xs[i] < rc.right && b.xs[i + 1] > rc.left)
                return true;
    }
    return false;
}

bool PixelRegion::operator==(const PixelRegion& o) const {
    if (bands_.size() != o.bands_.size())
        return false;
    for (std::size_t i = 0; i < bands_.size(); ++i)
        if (bands_[i].top != o.bands_[i].top || bands_[i].bottom != o.bands_[i].bottom ||
            bands_[i].xs != o.bands_[i].xs)
            return false;
    return true;
}

// A common shift keeps the order and the gaps, so nothing needs sorting or joining. The sums are
// plain int additions and must stay in range.
void PixelRegion::Offset(int dx, int dy) {
    for (Band& b : bands_) {
        b.top += dy;
        b.bottom += dy;
        for (int& x : b.xs)
            x += dx;
    }
}

void PixelRegion::ClipTo(const RECT& r) {
    std::vector<Band> kept;
    kept.reserve(bands_.size());
    for (Band& b : bands_) {
        const int top = std::max<int>(b.top, r.top), bottom = std::min<int>(b.bottom, r.bottom);
        if (top >= bottom)
            continue;
        // Surviving spans are packed to the front of the same vector; k never passes i, so no
        // unread edge is overwritten.
        std::size_t k = 0;
        for (std::size_t i = 0; i + 1 < b.xs.size(); i += 2) {
            const int x0 = std::max<int>(b.xs[i], r.left), x1 = std::min<int>(b.xs[i + 1], r.right);
            if (x0 < x1) {
                b.xs[k++] = x0;
                b.xs[k++] = x1;
            }
        }
        b.xs.resize(k);
        if (b.xs.empty())
            continue;
        // Neighbouring bands that the cut made alike become one.
        if (!kept.empty() && kept.back().bottom == top && kept.back().xs == b.xs) {
            kept.back().bottom = bottom;
            continue;
        }
        kept.push_back(Band{top, bottom, std::move(b.xs)});
    }
    bands_ = std::move(kept);
}

std::size_t PixelRegion::PixelCount() const {
    std::size_t n = 0;
    for (const Band& b : bands_) {
        std::size_t w = 0;
        for (std::size_t i = 0; i < b.xs.size(); i += 2)
            w += std::size_t(b.xs[i + 1] - b.xs[i]);
        n += w * std::size_t(b.bottom - b.top);
    }
    return n;
}

PixelRegion PixelRegion::Combine(const PixelRegion& a, const PixelRegion& b, int op) {
    if (op == RGN_AND && (a.IsEmpty() || b.IsEmpty()))
        return PixelRegion();
    if ((op == RGN_OR || op == RGN_XOR) && b.IsEmpty())
        return a;
    if ((op == RGN_OR || op == RGN_XOR) && a.IsEmpty())
        return b;
    if (op == RGN_DIFF && (a.IsEmpty() || b.IsEmpty()))
        return a;
    // A region cut to a rectangle (a clip, mostly): the same pixels by ClipTo,
    // without merging every band with the rectangle's.
    if (op == RGN_AND && (a.Complexity() == SIMPLEREGION || b.Complexity() == SIMPLEREGION)) {
        // The box of a one-rectangle region is that region itself, so cutting to it is exact.
        const bool rectA = a.Complexity() == SIMPLEREGION;
        PixelRegion out = rectA ? b : a;
        out.ClipTo(rectA ? a.Box() : b.Box());
        return out;
    }
    std::vector<int> ys;
    for (const Band& x : a.bands_) {
        ys.push_back(x.top);
        ys.push_back(x.bottom);
    }
    for (const Band& x : b.bands_) {
        ys.push_back(x.top);
        ys.push_back(x.bottom);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    PixelRegion out;
    static const std::vector<int> none;
    std::size_t ia = 0, ib = 0;
    for (std::size_t i = 0; i + 1 < ys.size(); ++i) {
        int y0 = ys[i], y1 = ys[i + 1];
        while (ia < a.bands_.size() && a.bands_[ia].bottom <= y0)
            ++ia;
        while (ib < b.bands_.size() && b.bands_[ib].bottom <= y0)
            ++ib;
        // ia is the first band ending after y0. Every band edge is in ys, so a band that has begun
        // by y0 covers the slab down to y1.
        const std::vector<int>& sa =
            (ia < a.bands_.size() && a.bands_[ia].top <= y0) ? a.bands_[ia].xs : none;
        const std::vector<int>& sb =
            (ib < b.bands_.size() && b.bands_[ib].top <= y0) ? b.bands_[ib].xs : none;
        if (sa.empty() && sb.empty())
            continue;
        out.AppendBand(y0, y1, CombineSpans(sa, sb, op));
    }
    return out;
}

PixelRegion PixelRegion::Erode(int w, int h) const {
    // A pixel stays when the pixels w to its left and right and h above and below
    // it are in the region too. One pass over the rows: every shape outline drawn
    // with a thin pen comes here, so no copies of the whole region are made.
    auto moved = [](int v, int by) {
        return int(std::clamp<std::int64_t>(std::int64_t(v) + by, std::numeric_limits<int>::min(),
                                            std::numeric_limits<int>::max()));
    };
    std::vector<int> ys;
    ys.reserve(bands_.size() * 6);
    for (const Band& x : bands_)
        for (int by : {0, h, -h}) {
            ys.push_back(moved(x.top, by));
            ys.push_back(moved(x.bottom, by));
        }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    PixelRegion out;
    std::vector<int> shifted;
    // Returns one shared buffer, valid until the next call; each use below is consumed by
    // CombineSpans first.
    auto shift = [&](const std::vector<int>& xs, int by) -> const std::vector<int>& {
        shifted.resize(xs.size());
        for (std::size_t i = 0; i < xs.size(); ++i)
            shifted[i] = moved(xs[i], by);
        return shifted;
    };
    for (std::size_t i = 0; i + 1 < ys.size(); ++i) {
        const int y0 = ys[i];
        const Band* self = BandAt(y0);
        const Band* above = BandAt(moved(y0, -h));
        const Band* below = BandAt(moved(y0, h));
        if (!self || !above || !below)
            continue;
        // With w = 1 the span {2, 10} meets {3, 11} and leaves {3, 10}, then meets {1, 9} and
        // leaves {3, 9}. The rows above and below are used unshifted, so diagonal neighbours do
        // not matter.
        std::vector<int> xs = CombineSpans(self->xs, shift(self->xs, w), RGN_AND);
        xs = CombineSpans(xs, shift(self->xs, -w), RGN_AND);
        xs = CombineSpans(xs, above->xs, RGN_AND);
        xs = CombineSpans(xs, below->xs, RGN_AND);
        out.AppendBand(y0, ys[i + 1], std::move(xs));
    }
    return out;
}

// Keeps the pixels with at least one of their four direct neighbours outside: a 3 by 3 square
// yields its 8 outer pixels, and a line one pixel thick yields itself.
PixelRegion PixelRegion::Boundary() const {
    return *this - Erode(1, 1);
}

PixelRegion PixelRegion::FromPolygons(const std::vector<std::vector<DPoint>>& contours,
                                      int fillMode, const RECT* clip) {
    struct Edge {
        // Stored with y0 < y1; dir remembers whether the contour ran down (1) or up (-1), for the
        // winding count.
        double x0, y0, x1, y1;
        int dir;
    };
    std::vector<Edge> edges;
    double minY = std::numeric_limits<double>::max(), maxY = -minY;
    for (const auto& c : contours) {
        std::size_t n = c.size();
        if (n < 2)
            continue;
        for (std::size_t i = 0; i < n; ++i) {
            DPoint p = c[i], q = c[(i + 1) % n];
            // A horizontal edge crosses no row centre and would divide by zero in the
            // interpolation below.
            if (p.y == q.y)
                continue;
            if (p.y < q.y)
                edges.push_back({p.x, p.y, q.x, q.y, 1});
            else
                edges.push_back({q.x, q.y, p.x, p.y, -1});
            minY = std::min(minY, std::min(p.y, q.y));
            maxY = std::max(maxY, std::max(p.y, q.y));
        }
    }
    PixelRegion out;
    if (edges.empty())
        return out;
    // Rows whose centre (y + 0.5) lies in [minY, maxY), inside the clip's rows.
    const ClipSpan span = ClipSpanOf(clip);
    // A top of 2.5 still takes row 2, whose centre is 2.5, while 2.6 starts at row 3.
    const int yStart = ToPixel(std::ceil(minY - 0.5), span.top, span.bottom);
    const int yEnd = ToPixel(std::ceil(maxY - 0.5), span.top, span.bottom);
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
    std::vector<std::pair<double, int>> xs;
    std::vector<const Edge*> active;
    std::size_t next = 0;
    for (int y = yStart; y < yEnd; ++y) {
        double sy = y + 0.5;
        while (next < edges.size() && edges[next].y0 <= sy) {
            active.push_back(&edges[next]);
            ++next;
        }
        xs.clear();
        std::size_t k = 0;
        for (const Edge* e : active) {
            // Because y1 is exclusive, a vertex lying exactly on a row centre is counted for one
            // of two edges that continue through it, not for both.
            if (e->y1 <= sy)
                continue; // finished: y range is [y0, y1)
            active[k++] = e;
            if (e->y0 > sy)
                continue;
            double x = e->x0 + (sy - e->y0) * (e->x1 - e->x0) / (e->y1 - e->y0);
            xs.push_back({x, e->dir});
        }
        active.resize(k);
        std::sort(xs.begin(), xs.end());
        std::vector<int> row;
        int wind = 0;
        for (std::size_t i = 0; i < xs.size(); ++i) {
            int before = wind;
            wind += xs[i].second;
            // WINDING is inside while the sum of directions is not 0; otherwise crossings
            // alternate between entering and leaving. A square within a square drawn the same way
            // round is filled under WINDING and a hole otherwise.
            bool wasIn = fillMode == WINDING ? before != 0 : (i & 1) != 0;
            bool isIn = fillMode == WINDING ? wind != 0 : ((i + 1) & 1) != 0;
            // Pixel x is inside when its centre x + 0.5 lies in [xl, xr).
            int px = ToPixel(std::ceil(xs[i].first - 0.5), span.left, span.right);
            if (!wasIn && isIn)
                row.push_back(px);
            else if (wasIn && !isIn)
                row.push_back(px);
        }
        if (row.size() & 1)
            row.pop_back();
        // Slivers that hold no pixel centre, and spans wholly beside the clip, have become empty
        // pairs and are dropped here.
        NormalizeRow(row);
        out.AppendBand(y, y + 1, std::move(row));
    }
    return out;
}

PixelRegion PixelRegion::FromPolygon(const POINT* pts, int count, int fillMode, const RECT* clip) {
    std::vector<std::vector<DPoint>> c(1);
    for (int i = 0; i < count; ++i)
        c[0].push_back({double(pts[i].x), double(pts[i].y)});
    return FromPolygons(c, fillMode, clip);
}

PixelRegion PixelRegion::RoundRect(int l, int t, int r, int b, int ew, int eh, const RECT* clip) {
    if (l > r)
        std::swap(l, r);
    if (t > b)
        std::swap(t, b);
    const std::int64_t w = std::int64_t(r) - l, h = std::int64_t(b) - t;
    if (w <= 0 || h <= 0)
        return PixelRegion();
    const ClipSpan span = ClipSpanOf(clip);
    auto cut = [&](std::int64_t x) {
        return int(std::clamp<std::int64_t>(x, span.left, span.right));
    };
    const int y0 = int(std::clamp<std::int64_t>(t, span.top, span.bottom));
    const int y1 = int(std::clamp<std::int64_t>(b, span.top, span.bottom));
    // Signs are ignored and the corner ellipse is no larger than the box, so opposite corners
    // cannot overlap.
    ew = int(std::clamp<std::int64_t>(std::abs(std::int64_t(ew)), 0, w));
    eh = int(std::clamp<std::int64_t>(std::abs(std::int64_t(eh)), 0, h));
    PixelRegion out;
    if (ew < 2 || eh < 2) {
        if (y1 > y0 && cut(l) < cut(r))
            out.AppendBand(y0, y1, {cut(l), cut(r)});
        return out;
    }
    const double ra = ew / 2.0, rb = eh / 2.0;
    // The inset of the corner at the centre of the top half's row i; the bottom half
    // mirrors it so that the shape is symmetric inside the box.
    const std::int64_t half = (h + 1) / 2;
    // With ew = eh = 4, row 0 has dy = 1.5 and dx about 1.32, so the inset of 0.68 rounds to 1;
    // row 1 rounds to 0, and rows past the radius return 0 at once.
    auto inset = [&](std::int64_t i) -> std::int64_t {
        double dy = rb - (double(i) + 0.5);
        if (dy <= 0)
            return 0;
        double q = dy / rb;
        double dx = ra * std::sqrt(std::max(0.0, 1.0 - q * q));
        return std::lround(ra - dx);
    };
    for (int y = y0; y < y1; ++y) {
        std::int64_t i = std::int64_t(y) - t;
        // For h = 5 half is 3, and rows 3 and 4 take the insets of rows 1 and 0.
        std::int64_t m = i < half ? i : h - 1 - i;
        std::int64_t in = inset(std::clamp<std::int64_t>(m, 0, half - 1));
        if (2 * in >= w || cut(l + in) >= cut(r - in))
            continue;
        out.AppendBand(y, y + 1, {cut(l + in), cut(r - in)});
    }
    return out;
}

// A rounded box whose corner ellipse fills it. The differences are taken in 64 bits, since two far
// ends can differ by more than an int holds.
PixelRegion PixelRegion::Ellipse(int l, int t, int r, int b, const RECT* clip) {
    return RoundRect(l, t, r, b,
                     int(std::min<std::int64_t>(std::llabs(std::int64_t(r) - l), INT_MAX)),
                     int(std::min<std::int64_t>(std::llabs(std::int64_t(b) - t), INT_MAX)), clip);
}

// Takes pixels by their centres. Disc(3, 3, 4) covers rows 1 to 4: row 1 has a half chord of about
// 1.32 and gives {2, 4}, row 2 about 1.94 and gives {1, 5}.
PixelRegion PixelRegion::Disc(double cx, double cy, double d, const RECT* clip) {
    double rad = d / 2.0;
    PixelRegion out;
    const ClipSpan span = ClipSpanOf(clip);
    int y0 = ToPixel(std::ceil(cy - rad - 0.5), span.top, span.bottom);
    int y1 = ToPixel(std::ceil(cy + rad - 0.5), span.top, span.bottom);
    for (int y = y0; y < y1; ++y) {
        double dy = y + 0.5 - cy;
        double s = rad * rad - dy * dy;
        // Rounding at the rim can make s slightly negative, and its root would be NaN.
        if (s < 0)
            continue;
        double dx = std::sqrt(s);
        int a = ToPixel(std::ceil(cx - dx - 0.5), span.left, span.right);
        int e = ToPixel(std::ceil(cx + dx - 0.5), span.left, span.right);
        if (e > a)
            out.AppendBand(y, y + 1, {a, e});
    }
    return out;
}
