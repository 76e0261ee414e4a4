// The guide of an arranged text: where its handles (9 and up) stand, how dragging them
// changes the six guide parameters, the Shift constraints, the guide line and the drag
// outline, and the area a selection rectangle must meet to select the object. Handle
// points are computed in the unrotated frame and turned forward onto the page.
#include "text/art_internal.h"
#include "text/artobj.h"

#include "document/objects/obj_hittest.h"
#include "platform/gdi/dc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using artmath::kPi;
using artmath::Trunc;

namespace {
// A curve of a damaged file's giant frame is drawn with at most this many points.
constexpr std::int64_t kMaxCurvePoints = 1 << 20;
// Clamping to 2^24 either way leaves room in 32 bits for the sums below, such as rect.left +
// rect.right when a centre is taken.
constexpr LONG kReach = 1 << 24;

// Each side is clamped on its own, so an oversized rectangle shrinks instead of moving. The result
// is normalized, which leaves its width and height at zero or more for the code that divides or
// mirrors by them.
CRect Reachable(const RECT& r) {
    CRect c(std::clamp(r.left, -kReach, kReach), std::clamp(r.top, -kReach, kReach),
            std::clamp(r.right, -kReach, kReach), std::clamp(r.bottom, -kReach, kReach));
    c.NormalizeRect();
    return c;
}

// Holds for the styles with 14 handles only. The two-line guide has its upper pair at 9 and 10 and
// tests for that itself.
bool Upper(int n) {
    return n >= 9 && n <= 11;
}

// The other end of the curve whose end handle moved takes its height (9 and 11 upper,
// 12 and 14 lower).
void LevelOtherEnd(std::array<int, 6>& g, int n) {
    // The middle handles 10 and 13 match no branch and leave the array as it is.
    if (n == 9)
        g[2] = g[0];
    else if (n == 11)
        g[0] = g[2];
    else if (n == 12)
        g[5] = g[3];
    else if (n == 14)
        g[3] = g[5];
}

// The heights of the two-line and curve guides stay inside the frame, each upper handle
// at least 5 above the lower one beneath it.
int LimitHeight(int v, bool upper, int partner) {
    // For an upper handle dragged to 30 above a lower one at 40, max gives 45 and 45 stays. For a
    // lower handle dragged to 50 under an upper one at 52, the result is 47. The outer min is
    // applied last, so it wins where the two limits conflict.
    return upper ? std::min(std::max(v, partner + 5), 95) : std::min(std::max(v, 5), partner - 5);
}
} // namespace

// ---------------------------------------------------------------- handle points

int CArtObj::GetHandleCount(int) const {
    // The counts include the eight handles of the base class, so the guide itself has 4, 2 or 6
    // handles. GetHandle passes numbers outside this range to the base class.
    switch (m_nGuideStyle) {
    case kLines:
        return 12;
    case kEllipse:
    case kRectangle:
        return 10;
    default:
        return 14;
    }
}

// Turns the stored percentages into a point of the unrotated frame; MoveGuideHandle does the
// reverse, and the two must change together. In the line and curve styles only the height is
// stored, counted upwards from the bottom edge: 75 in a frame 200 high lies 150 above the bottom,
// at top + 50.
POINT CArtObj::GuidePointInFrame(const CRect& F, int n) const {
    const std::int64_t w = std::int64_t(F.right) - F.left, h = std::int64_t(F.bottom) - F.top;
    auto param = [&](int k) { return double(m_guide[size_t(k)]); };
    switch (m_nGuideStyle) {
    case kLines: {
        if (n < 9 || n > 12)
            break;
        // Handles 9 and 11 are the left ends of the upper and lower line, 10 and 12 the right
        // ends.
        const double f = (n == 9 || n == 11) ? 0.05 : 0.95;
        return POINT{Trunc(F.left + double(Trunc(double(w) * f))),
                     Trunc(double(F.top) + double(h) - Trunc(param(n - 9) * double(h) * 0.01))};
    }
    case kEllipse:
    case kRectangle: {
        if (n < 9 || n > 10)
            break;
        // Ring parameters come in pairs, horizontal then vertical, as percentages of the half
        // extents counted from the centre towards the top-left corner. In a 200 by 100 frame the
        // pair 80, 60 puts the handle at left + 20, top + 20. Handle 9 reads parameters 0 and 1,
        // handle 10 reads 2 and 3.
        const std::int64_t hw = std::llabs(w / 2), hh = std::llabs(h / 2);
        const int k = 2 * (n - 9);
        return POINT{Trunc(double(F.left) + double(hw) - Trunc(param(k) * double(hw) * 0.01)),
                     Trunc(double(F.top) + double(hh) - Trunc(param(k + 1) * double(hh) * 0.01))};
    }
    default: {
        if (n < 9 || n > 14)
            break;
        // Handles 9 and 12 share the left column, 10 and 13 the middle one, 11 and 14 the right
        // one. The wave's middle column is at 0.05 + 0.9 / 4 = 0.275, a quarter of the way along,
        // where a whole sine period has its first crest.
        const int column = (n - 9) % 3;
        const double f = column == 0              ? 0.05
                         : column == 2            ? 0.95
                         : m_nGuideStyle == kWave ? 0.275
                                                  : 0.5;
        const double hm = double(std::llabs(h));
        return POINT{Trunc(double(F.left) + Trunc(double(w) * f + 0.5)),
                     Trunc(double(F.top) + hm - Trunc(param(n - 9) * hm * 0.01 + 0.5))};
    }
    }
    // A number that is no guide handle of the style yields the frame's top-left corner.
    return POINT{F.left, F.top};
}

namespace {
// A guide handle of an object standing in a rectangle (not necessarily its own).
POINT HandleIn(const CArtObj& o, const CRect& rect, int n,
               POINT (CArtObj::*inFrame)(const CRect&, int) const) {
    // The rectangle is turned back about its centre to get the frame, the handle is found there,
    // and the point is turned forward about the same centre. At 90 degrees a 200 by 100 rectangle
    // therefore has a 100 by 200 frame. The member pointer is passed in because GuidePointInFrame
    // is private and this is a free function.
    const CRect frame =
        ArtRotateRect(o.m_nRotation, rect.left, rect.top, rect.right, rect.bottom, false);
    const POINT p = (o.*inFrame)(frame, n);
    return ArtRotatePoint(rect, o.m_nRotation, p.x, p.y, true);
}
} // namespace

void CArtObj::GetHandle(POINT& out, int n, int mode) const {
    if (n <= 8 || n > GetHandleCount(mode)) {
        CFontObj::GetHandle(out, n, mode);
        return;
    }
    out = HandleIn(*this, Reachable(m_position), n, &CArtObj::GuidePointInFrame);
}

// ---------------------------------------------------------------- moving handles

bool CArtObj::MoveGuideHandle(std::array<int, 6>& g, int n, POINT p, const CRect& F) const {
    // Works on the caller's array and leaves it untouched when it returns false, so a caller can
    // also use it as a trial. The line and curve styles read only p.y; dragging sideways has no
    // effect there.
    switch (m_nGuideStyle) {
    case kLines: {
        if (n < 9 || n > 12)
            return false;
        const std::int64_t h = std::int64_t(F.bottom) - F.top;
        if (h == 0)
            return false;
        const int k = n - 9;
        // With the bottom at 300, a height of 200 and p.y at 150, this gives 150 / 200 * 100 = 75.
        const int v = Trunc(double(std::int64_t(F.bottom) - p.y) / double(h) * 100);
        // Here the handle above or below is two parameters away (9 over 11, 10 over 12), against
        // three in the 14-handle styles.
        const bool upper = n <= 10;
        g[size_t(k)] = LimitHeight(v, upper, g[size_t(upper ? k + 2 : k - 2)]);
        return true;
    }
    case kEllipse:
    case kRectangle: {
        if (n < 9 || n > 10)
            return false;
        const std::int64_t hw = std::llabs((std::int64_t(F.right) - F.left) / 2);
        const std::int64_t hh = std::llabs((std::int64_t(F.bottom) - F.top) / 2);
        if (hw == 0 || hh == 0)
            return false;
        const int k = 2 * (n - 9);
        // With a half width of 100 and the left edge at 0, p.x = 20 gives 80. A point right of the
        // centre gives a negative value, which the clamp raises to 10, so a ring neither crosses
        // its centre nor reaches the frame. The two rings are not limited against each other.
        const int a = Trunc(double(hw - p.x + F.left) / double(hw) * 100);
        const int b = Trunc(double(hh - p.y + F.top) / double(hh) * 100);
        g[size_t(k)] = std::clamp(a, 10, 95);
        g[size_t(k + 1)] = std::clamp(b, 10, 95);
        return true;
    }
    default: {
        if (n < 9 || n > 14)
            return false;
        const std::int64_t h = std::llabs(std::int64_t(F.bottom) - F.top);
        if (h == 0)
            return false;
        const int k = n - 9;
        // The added 0.5 rounds to the nearest percent, as GuidePointInFrame rounds when it places
        // these handles.
        const int v = Trunc(double(std::int64_t(F.top) - p.y + h) / double(h) * 100 + 0.5);
        const bool upper = Upper(n);
        g[size_t(k)] = LimitHeight(v, upper, g[size_t(upper ? k + 3 : k - 3)]);
        if (m_nGuideStyle == kWave) {
            // The two ends of a wave stay level, and its mirrored crest inside the frame.
            LevelOtherEnd(g, n);
            // The second crest lies as far beyond the end height as the first, on the other side,
            // at 2 * end - middle. With the end at 60 and the middle at 20 it would be at 100, so
            // the middle becomes 120 - 95 = 25; with 40 and 78 it would be at 2, so the middle
            // becomes 75. LevelOtherEnd must run first.
            const int end = upper ? 0 : 3, middle = upper ? 1 : 4;
            const int t = 2 * g[size_t(end)];
            if (t - g[size_t(middle)] > 95)
                g[size_t(middle)] = t - 95;
            else if (t - g[size_t(middle)] < 5)
                g[size_t(middle)] = t - 5;
        }
        return true;
    }
    }
}

BOOL CArtObj::MoveHandleTo(int n, POINT point, int mode) {
    // The guide is stored as percentages of the frame, so it needs no change when one of these
    // handles moves; only the layout becomes stale.
    if (n <= 8) {
        const BOOL moved = CFontObj::MoveHandleTo(n, point, mode);
        m_nLayoutState = kAllStale;
        return moved;
    }
    // Parameters belong to the unrotated frame, so the page point is turned back before it is
    // measured.
    const POINT p = RotatePoint(point.x, point.y, false);
    std::array<int, 6> g = m_guide;
    const bool moved = MoveGuideHandle(g, n, p, GetFrame());
    // The symmetric copy applies only if handle and point are exactly those ConstrainHandlePoint
    // last recorded. It follows MoveGuideHandle so that the other end receives the height already
    // limited.
    if (moved) {
        // Shift on the arch and the broken line: the curve stays symmetric.
        const bool symmetric = (m_nGuideStyle == kBroken || m_nGuideStyle == kArch) &&
                               m_nConstrainedHandle == n && m_constrainedPoint.x == point.x &&
                               m_constrainedPoint.y == point.y;
        if (symmetric)
            LevelOtherEnd(g, n);
        m_guide = g;
    }
    // Cleared even when the move failed, so that an announcement cannot affect a later guide move.
    m_nConstrainedHandle = 0;
    m_nLayoutState = kAllStale;
    return moved ? TRUE : FALSE;
}

void CArtObj::ConstrainHandlePoint(POINT& out, int n, POINT point, int mode,
                                   const RECT& start) const {
    if (n <= 8) {
        CFontObj::ConstrainHandlePoint(out, n, point, mode, start);
        return;
    }
    // The default result is the point itself; the two-line guide and the wave keep it, as do the
    // early returns below.
    out = point;
    switch (m_nGuideStyle) {
    case kBroken:
    case kArch:
        // The symmetric copy belongs to the move that follows with this point, so that
        // a drag changes the object only when it ends (in its undo step).
        m_nConstrainedHandle = n;
        m_constrainedPoint = point;
        return;
    case kEllipse:
    case kRectangle: {
        // A trial copy: only the comparison of the two resulting percentages is wanted, and
        // m_guide stays unchanged. The call also rejects handles other than 9 and 10 and frames
        // without extent.
        std::array<int, 6> g = m_guide;
        if (!MoveGuideHandle(g, n, RotatePoint(point.x, point.y, false), GetFrame()))
            return;
        const int k = 2 * (n - 9);
        POINT q = RotatePoint(point.x, point.y, true);
        const CRect S = RotateRect(start.left, start.top, start.right, start.bottom, true);
        // Both extents serve as divisors below. With S 200 by 100 at (0, 0) and the horizontal
        // percentage the larger, q.x = 40 gives q.y = 100 * 40 / 200 = 20.
        if (S.Width() == 0 || S.Height() == 0)
            return;
        // The point slides onto the diagonal through the start rectangle's top-left corner.
        if (g[size_t(k)] > g[size_t(k + 1)])
            q.y = S.top + MulDiv(S.Height(), q.x - S.left, S.Width());
        else
            q.x = S.left + MulDiv(S.Width(), q.y - S.top, S.Height());
        out = RotatePoint(q.x, q.y, false);
        return;
    }
    default:
        return;
    }
}

// ---------------------------------------------------------------- drawing the guide

namespace {
// Samples a sine in the unrotated frame and turns each point forward. The from point is the
// curve's end, to is its crest. Mode 1 covers just the quarter period between them, half of an
// arch; mode 2 continues through a whole period, four times that distance. The points are one unit
// apart in x, and extra lengthens the run beyond to.
std::vector<POINT> Curve(const CArtObj& o, const CRect& rect, POINT from, POINT to, int mode,
                         int extra) {
    const POINT f = ArtRotatePoint(rect, o.m_nRotation, from.x, from.y, false);
    const POINT t = ArtRotatePoint(rect, o.m_nRotation, to.x, to.y, false);
    const std::int64_t dx = std::int64_t(t.x) - f.x, dy = std::int64_t(t.y) - f.y;
    const int step = dx < 0 ? -1 : 1;
    const std::int64_t count =
        std::min<std::int64_t>(std::llabs(dx) * mode * mode + extra, kMaxCurvePoints);
    // The sine's argument is i / period * pi. In mode 1 it reaches pi / 2 at i = count. In mode 2
    // with dx = 225 and no extra, count is 900 and period 450, so the crest falls at i = 225,
    // exactly at to.
    const std::int64_t period = mode == 1 ? 2 * count : count / 2;
    std::vector<POINT> out;
    // Handles with the same x and no extra points give no curve; the check also keeps the division
    // by period from meeting zero.
    if (count <= 0 || period <= 0)
        return out;
    out.reserve(size_t(count));
    for (std::int64_t i = 0; i < count; ++i) {
        const int x = Trunc(double(f.x) + double(i) * step);
        const int y = Trunc(double(f.y) + Trunc(std::sin(double(i) / double(period) * kPi) * dy));
        out.push_back(ArtRotatePoint(rect, o.m_nRotation, x, y, true));
    }
    return out;
}

POINT Mirror(POINT p, POINT c) {
    return POINT{2 * c.x - p.x, 2 * c.y - p.y};
}
} // namespace

void CArtObj::DrawSineCurve(CDC* dc, POINT from, POINT to, int mode) const {
    // The two extra points carry the line up to the crest, since the loop in Curve stops one short
    // of count. GetSinePoints asks for none.
    const std::vector<POINT> pts = Curve(*this, Reachable(m_position), from, to, mode, 2);
    if (pts.size() >= 2)
        dc->Polyline(pts.data(), int(pts.size()));
}

std::vector<POINT> CArtObj::GetSinePoints(POINT from, POINT to, int mode) const {
    return Curve(*this, Reachable(m_position), from, to, mode, 0);
}

void CArtObj::DrawGuideIn(CDC* dc, const CRect& rect) const {
    auto h = [&](int n) { return HandleIn(*this, rect, n, &CArtObj::GuidePointInFrame); };
    auto curve = [&](int a, int b, int mode) {
        const std::vector<POINT> pts = Curve(*this, rect, h(a), h(b), mode, 2);
        if (pts.size() >= 2)
            dc->Polyline(pts.data(), int(pts.size()));
    };
    // Integer halves, as in GetCentre, so the drawn rings are mirrored through the same centre.
    const POINT c{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    switch (m_nGuideStyle) {
    case kLines:
        dc->MoveTo(h(9));
        dc->LineTo(h(10));
        dc->MoveTo(h(11));
        dc->LineTo(h(12));
        break;
    case kBroken:
        for (int first : {9, 12}) {
            const POINT pts[3] = {h(first), h(first + 1), h(first + 2)};
            dc->Polyline(pts, 3);
        }
        break;
    case kEllipse:
        for (int n : {9, 10}) {
            // The handle and its mirror image are opposite corners of the ring's box. Arc with
            // equal start and end points draws the whole ellipse.
            const POINT p = h(n);
            CRect box(p, Mirror(p, c));
            box.NormalizeRect();
            dc->Arc(&box, p, p);
        }
        break;
    case kRectangle:
        for (int n : {9, 10}) {
            const POINT p = h(n), m = Mirror(p, c);
            // Polyline does not close a figure, so the first corner is repeated at the end.
            const POINT pts[5] = {p, {m.x, p.y}, m, {p.x, m.y}, p};
            dc->Polyline(pts, 5);
        }
        break;
    case kArch:
        // Each half runs from its own end to the shared crest, so the two ends may differ in
        // height.
        curve(9, 10, 1);
        curve(11, 10, 1);
        curve(12, 13, 1);
        curve(14, 13, 1);
        break;
    case kWave:
        // One call draws the full period. Handles 11 and 14 are not needed, as moving one end of a
        // wave levels the other.
        curve(9, 10, 2);
        curve(12, 13, 2);
        break;
    default:
        break;
    }
}

void CArtObj::DrawGuide(CDC* dc) {
    DrawGuideIn(dc, Reachable(m_position));
}

void CArtObj::DrawTracker(CDC* dc, int mode) {
    // The setting hides only the guide line; the base tracker is drawn either way.
    if (m_bGuideShown)
        DrawGuide(dc);
    CFontObj::DrawTracker(dc, mode);
}

void CArtObj::DrawOutline(CDC* dc, const RECT& rect) {
    const CRect r = Reachable(rect);
    // The guide is built in the rectangle passed in, not in m_position, so the outline can show a
    // place the object has not taken.
    DrawGuideIn(dc, r);
    auto h = [&](int n) { return HandleIn(*this, r, n, &CArtObj::GuidePointInFrame); };
    auto edge = [&](int a, int b) {
        dc->MoveTo(h(a));
        dc->LineTo(h(b));
    };
    // Joins the open ends of the upper and lower guide into a closed shape. The rings are closed
    // already and need no edges.
    switch (m_nGuideStyle) {
    case kLines:
        edge(9, 11);
        edge(10, 12);
        break;
    case kBroken:
    case kArch:
    case kWave:
        edge(9, 12);
        edge(11, 14);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- selection test

BOOL CArtObj::Intersects(const RECT& rect) const {
    // The guide test can only narrow the base class's answer.
    if (!CFontObj::Intersects(rect))
        return FALSE;
    // Everything relative to the object's top-left corner.
    const CRect obj = Reachable(m_position);
    // Object and test rectangle are shifted by the same amount, so whether they meet does not
    // change.
    const CRect relative(0, 0, obj.Width(), obj.Height());
    CRect test = Reachable(rect);
    test.OffsetRect(-obj.left, -obj.top);
    return GuideMeetsRect(relative, test) ? TRUE : FALSE;
}

bool CArtObj::GuideMeetsRect(const CRect& relative, const CRect& test) const {
    auto h = [&](int n) { return HandleIn(*this, relative, n, &CArtObj::GuidePointInFrame); };
    std::vector<POINT> outline;
    // Curves are joined end to end into one outline. A curve that runs against the direction of
    // travel is reversed, or the polygon would cross itself.
    auto add = [&](int a, int b, int mode, bool reversed) {
        std::vector<POINT> pts = Curve(*this, relative, h(a), h(b), mode, 0);
        if (reversed)
            std::reverse(pts.begin(), pts.end());
        outline.insert(outline.end(), pts.begin(), pts.end());
    };
    switch (m_nGuideStyle) {
    case kLines:
        // The lower line is taken backwards, so the points go round the area instead of forming a
        // crossed figure.
        outline = {h(9), h(10), h(12), h(11)};
        break;
    case kBroken:
        outline = {h(9), h(10), h(11), h(14), h(13), h(12)};
        break;
    case kEllipse:
    case kRectangle: {
        const POINT a = ArtRotatePoint(relative, m_nRotation, h(9).x, h(9).y, false);
        const POINT b = ArtRotatePoint(relative, m_nRotation, h(10).x, h(10).y, false);
        const POINT c{(relative.left + relative.right) / 2, (relative.top + relative.bottom) / 2};
        // The smaller x and y of both handles give the corner of a box around both rings. With no
        // rotation, a 200 by 100 object and the pairs 80, 80 and 40, 40, the points are (20, 10)
        // and (60, 30), and the box runs from (20, 10) to (180, 90). The space inside the inner
        // ring selects too.
        const POINT corner{std::min(a.x, b.x), std::min(a.y, b.y)};
        CRect box(corner, Mirror(corner, c));
        box.NormalizeRect();
        box = ArtRotateRect(m_nRotation, box.left, box.top, box.right, box.bottom, true);
        if (m_nGuideStyle == kEllipse)
            return EllipseMeetsRect(box, test);
        CRect meet;
        return meet.IntersectRect(box, test) != FALSE;
    }
    case kArch:
        // Runs from the upper left end over the crest to the right end, then back along the lower
        // curve from right to left.
        add(9, 10, 1, false);
        add(11, 10, 1, true);
        add(14, 13, 1, false);
        add(12, 13, 1, true);
        break;
    case kWave:
        add(9, 10, 2, false);
        add(12, 13, 2, true);
        break;
    default:
        return true;
    }
    // An outline that makes no area selects as the rectangle does.
    if (outline.size() < 3)
        return true;
    return PolygonMeetsRect(outline.data(), int(outline.size()), test);
}
