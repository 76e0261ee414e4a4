/*
 * Draws shapes from the shape library by building them as polygons in device pixels and filling
 * them through the DC. The drawing methods share one path: convert the logical rectangle to device
 * pixels, let Build fill m_parts, move or scale the points, then switch the DC to MM_TEXT and
 * draw. The conversion has to come before that switch, because it needs the caller's mapping. The
 * methods differ in placement: Draw centres part by part, DrawWithPartColors centres all parts as
 * one, DrawPair and DrawStretched scale the first part. m_parts owns its parts, and Build replaces
 * them.
 */
#include "graphics/picture/vector_shape.h"

#include "platform/gdi/brush.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/pen.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>

IMPLEMENT_DYNAMIC(CShapePart, CObject)

namespace {

// A shape's points are a few thousand at most; anything beyond this is not a
// shape this program draws.
constexpr std::int64_t kMaxPoints = 1 << 22;

int Halved(int v) {
    return v / 2; // toward zero, as integer division does
}

// Restores a saved DC state when it goes out of scope.
class SavedState {
public:
    // The saved level is kept and handed back to RestoreDC, so nested holders each return to their
    // own state as their scopes close.
    explicit SavedState(CDC* dc) : m_dc(dc), m_saved(dc->SaveDC()) {}
    ~SavedState() { m_dc->RestoreDC(m_saved); }
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

private:
    CDC* m_dc;
    int m_saved;
};

// Device pixels for the drawing: MM_TEXT with both origins at 0.
void UseDevicePixels(CDC* dc) {
    dc->SetMapMode(MM_TEXT);
    dc->SetWindowOrg(0, 0);
    dc->SetViewportOrg(0, 0);
}

} // namespace

// ------------------------------------------------------------------ CShapePart

BOOL CShapePart::CopyFrom(const ShapePolygonSet* set) {
    // Emptied first, so that a failed copy leaves a part that Draw refuses. A set without polygons
    // still succeeds, with its colour taken over.
    m_nPolygons = 0;
    m_counts.clear();
    m_points.clear();
    if (!set)
        return FALSE;
    m_color = set->color;
    if (set->polygonCount <= 0)
        return TRUE;
    if (!set->pointCounts || !set->points)
        return FALSE;
    std::int64_t total = 0;
    for (int i = 0; i < set->polygonCount; ++i) {
        if (set->pointCounts[i] < 0)
            return FALSE;
        // The sum is 64-bit and checked after each addition, so large counts can't wrap round to a
        // small total before the points are copied.
        total += set->pointCounts[i];
        if (total > kMaxPoints)
            return FALSE;
    }
    try {
        m_counts.assign(set->pointCounts, set->pointCounts + set->polygonCount);
        m_points.assign(set->points, set->points + total);
    } catch (const std::bad_alloc&) {
        m_counts.clear();
        m_points.clear();
        return FALSE;
    }
    // Set last: m_nPolygons becomes positive only when counts and points are both complete.
    m_nPolygons = set->polygonCount;
    return TRUE;
}

int CShapePart::GetPointCount() const {
    std::int64_t total = 0;
    for (int c : m_counts)
        total += c;
    return int(std::min<std::int64_t>(total, std::numeric_limits<int>::max()));
}

BOOL CShapePart::Draw(CDC* dc) const {
    if (!dc || m_nPolygons < 1 || m_counts.size() < size_t(m_nPolygons))
        return FALSE;
    if (m_nPolygons == 1)
        dc->Polygon(m_points.data(), m_counts[0]);
    else
        dc->PolyPolygon(m_points.data(), m_counts.data(), m_nPolygons);
    return TRUE;
}

// ------------------------------------------------------------------ CVectorShape

BOOL CVectorShape::Build(int shape, const RECT* rect, int rotation) {
    if (!rect || rect->right - rect->left <= 0 || rect->bottom - rect->top <= 0) {
        // Clearing m_bEnabled makes the drawing methods and GetPart refuse from then on, not just
        // this call.
        m_bEnabled = FALSE;
        return FALSE;
    }
    // Kept for FitToRect, which later scales the parts to this rectangle.
    m_rect = *rect;
    FreeParts();
    ShapeLibResult* result = ShapeLibBuild(m_nShapeSet, shape, rect, rotation);
    for (int i = 0; i < result->count; ++i) {
        const ShapePolygonSet* set = result->sets ? result->sets[i] : nullptr;
        auto* part = new CShapePart;
        // The result is deliberately not tested: a missing or bad set still adds an empty part, so
        // part indexes stay in step with the library's. Build can also succeed with no parts,
        // which is why callers test m_parts as well.
        part->CopyFrom(set);
        m_parts.AddTail(part);
    }
    ShapeLibFree(result);
    return TRUE;
}

void CVectorShape::FreeParts() {
    POSITION pos = m_parts.GetHeadPosition();
    // GetNext moves pos on before the part is deleted; RemoveAll then drops the list's pointers,
    // which no longer refer to anything.
    while (pos)
        delete static_cast<CShapePart*>(m_parts.GetNext(pos));
    m_parts.RemoveAll();
}

// The part still belongs to the shape, and the pointer dies with the next Build or FreeParts.
CShapePart* CVectorShape::GetPart(int index) const {
    if (!m_bEnabled || index < 0 || index >= m_parts.GetCount())
        return nullptr;
    POSITION pos = m_parts.FindIndex(index);
    return pos ? static_cast<CShapePart*>(m_parts.GetAt(pos)) : nullptr;
}

RECT CVectorShape::ToDevice(CDC* dc, RECT rect) {
    dc->LPtoDP(&rect);
    CRect r(rect);
    // In mapping modes where y grows upwards the converted top and bottom come out swapped, and
    // Build would reject the negative height.
    r.NormalizeRect();
    return r;
}

void CVectorShape::GetPointBounds(RECT* out, int count, const POINT* points) {
    if (!out)
        return;
    *out = RECT{0, 0, 0, 0};
    if (count <= 0 || !points)
        return;
    RECT b{points[0].x, points[0].y, points[0].x, points[0].y};
    for (int i = 1; i < count; ++i) {
        b.left = std::min(b.left, points[i].x);
        b.right = std::max(b.right, points[i].x);
        b.top = std::min(b.top, points[i].y);
        b.bottom = std::max(b.bottom, points[i].y);
    }
    *out = b;
}

void CVectorShape::OffsetPoints(int count, POINT* points, int dx, int dy) {
    if (!points)
        return;
    for (int i = 0; i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
}

// Moves the stored points themselves, so the part stays shifted. With a rect from 0 to 100 and
// points from 10 to 70, dx = 0 + (100 - 60) / 2 - 10 = 10, which puts them at 20 to 80.
BOOL CVectorShape::DrawPartCentred(CDC* dc, CShapePart* part, RECT rect) {
    if (!dc || !part)
        return FALSE;
    RECT box;
    GetPointBounds(&box, part->GetPointCount(), part->m_points.data());
    const int dx = rect.left + Halved((rect.right - rect.left) - (box.right - box.left)) - box.left;
    const int dy = rect.top + Halved((rect.bottom - rect.top) - (box.bottom - box.top)) - box.top;
    OffsetPoints(int(part->m_points.size()), part->m_points.data(), dx, dy);
    return part->Draw(dc);
}

// Fills with the pen and brush already selected in the DC. Each part gets its own offset;
// DrawWithPartColors moves them all by the same one.
BOOL CVectorShape::Draw(CDC* dc, int shape, RECT rect, int rotation) {
    if (!dc || !m_bEnabled || shape < 1)
        return FALSE;
    const RECT device = ToDevice(dc, rect);
    if (!Build(shape, &device, rotation) || m_parts.IsEmpty())
        return FALSE;
    {
        SavedState outer(dc);
        UseDevicePixels(dc);
        POSITION pos = m_parts.GetHeadPosition();
        while (pos) {
            auto* part = static_cast<CShapePart*>(m_parts.GetNext(pos));
            SavedState inner(dc);
            DrawPartCentred(dc, part, device);
        }
    }
    FreeParts();
    return TRUE;
}

BOOL CVectorShape::DrawWithPartColors(CDC* dc, int shape, RECT rect, int rotation) {
    if (!dc || !m_bEnabled || shape < 1)
        return FALSE;
    const RECT device = ToDevice(dc, rect);
    if (!Build(shape, &device, rotation) || m_parts.IsEmpty())
        return FALSE;
    // One box around every part's points, centred as one.
    bool any = false;
    RECT box{0, 0, 0, 0};
    POSITION pos = m_parts.GetHeadPosition();
    while (pos) {
        auto* part = static_cast<CShapePart*>(m_parts.GetNext(pos));
        if (part->m_points.empty())
            continue;
        RECT b;
        GetPointBounds(&b, int(part->m_points.size()), part->m_points.data());
        if (!any)
            box = b;
        else {
            box.left = std::min(box.left, b.left);
            box.top = std::min(box.top, b.top);
            box.right = std::max(box.right, b.right);
            box.bottom = std::max(box.bottom, b.bottom);
        }
        any = true;
    }
    // One offset for all parts keeps their positions relative to each other.
    const int dx =
        device.left + Halved((device.right - device.left) - (box.right - box.left)) - box.left;
    const int dy =
        device.top + Halved((device.bottom - device.top) - (box.bottom - box.top)) - box.top;
    {
        SavedState outer(dc);
        UseDevicePixels(dc);
        // Overlapping outlines of one part fill as a solid area; outer puts the caller's fill mode
        // back.
        dc->SetPolyFillMode(WINDING);
        const COLORREF ink = dc->GetTextColor();
        const COLORREF paper = dc->GetBkColor();
        int index = 0;
        pos = m_parts.GetHeadPosition();
        while (pos) {
            auto* part = static_cast<CShapePart*>(m_parts.GetNext(pos));
            // The library colour only chooses between two DC colours: the sum runs from 0 to 765,
            // so (127, 127, 127) = 381 takes the text colour and (128, 128, 128) = 384 the
            // background colour.
            const int brightness =
                GetRValue(part->m_color) + GetGValue(part->m_color) + GetBValue(part->m_color);
            CPen pen;
            CBrush brush;
            if (brightness < 384) {
                pen.CreatePen(PS_SOLID, 0, ink);
                brush.CreateSolidBrush(ink);
            } else {
                brush.CreateSolidBrush(paper);
                // The first part is never outlined: it is the shape's body.
                if (index > 0 && (ShapeLibPartFlags(m_nShapeSet, shape) & 7) != 0)
                    pen.CreatePen(PS_SOLID, 1, ink);
                else
                    pen.CreatePen(PS_SOLID, 0, paper);
            }
            CPen* oldPen = dc->SelectObject(&pen);
            CBrush* oldBrush = dc->SelectObject(&brush);
            OffsetPoints(int(part->m_points.size()), part->m_points.data(), dx, dy);
            part->Draw(dc);
            // The old objects go back in before pen and brush are destroyed at the end of the
            // pass; GDI objects must not be deleted while selected.
            dc->SelectObject(oldPen);
            dc->SelectObject(oldBrush);
            ++index;
        }
    }
    FreeParts();
    return TRUE;
}

// Scales the points by target size over square size and shifts them by an offset chosen from the
// rotation. The square's own origin isn't subtracted, so it has to start at (0, 0), as the one
// from DrawPair does.
void CVectorShape::MapFromSquare(int rotation, RECT target, RECT square, CShapePart* part) {
    const int squareW = square.right - square.left, squareH = square.bottom - square.top;
    if (!part || squareW == 0 || squareH == 0)
        return;
    const int tw = target.right - target.left, th = target.bottom - target.top;
    // The axes scale separately: a square of 200 mapped to a 200 x 100 target gives sx = 1 and sy
    // = 0.5, so at rotation 0 the point (40, 60) lands 40 right of and 30 below the target's
    // corner.
    const double sx = double(tw) / squareW, sy = double(th) / squareH;
    int ox = 0, oy = 0;
    switch (rotation) {
    case 0:
        ox = target.left;
        oy = target.top;
        break;
    case 90:
        ox = target.left + int(0.12 * tw);
        oy = target.bottom;
        break;
    case 180:
        ox = target.left;
        oy = target.bottom + th;
        break;
    case 270:
        ox = target.left - int(0.12 * tw);
        oy = target.bottom;
        break;
    default:
        break;
    }
    for (POINT& p : part->m_points)
        p = POINT{int(p.x * sx) + ox, int(p.y * sy) + oy};
}

BOOL CVectorShape::DrawPair(CDC* dc, int firstShape, int secondShape, RECT rect, int rotation) {
    if (!dc || !m_bEnabled)
        return FALSE;
    // Numbers below 1 mean no shape, so a pair of them counts as drawn.
    if (firstShape < 1 && secondShape < 1)
        return TRUE;
    const RECT device = ToDevice(dc, rect);
    // Both shapes are built in a square of the longer side, then squeezed to the real proportions
    // by MapFromSquare.
    const int side = std::max(device.right - device.left, device.bottom - device.top);
    const RECT square{0, 0, side, side};
    SavedState outer(dc);
    UseDevicePixels(dc);
    for (int shape : {firstShape, secondShape}) {
        if (shape < 1)
            continue;
        if (Build(shape, &square, rotation) && !m_parts.IsEmpty()) {
            CShapePart* first = static_cast<CShapePart*>(m_parts.GetHead());
            MapFromSquare(rotation, device, square, first);
            first->Draw(dc);
        }
        FreeParts();
    }
    return TRUE;
}

// Stretches the first part along the rectangle. With keepEnds the outer parts of the long axis
// keep the scale of the short axis, and only the middle is pulled out.
BOOL CVectorShape::DrawStretched(CDC* dc, int shape, const RECT* rect, int rotation,
                                 BOOL keepEnds) {
    if (!dc || !rect || !m_bEnabled || shape < 1)
        return FALSE;
    const RECT device = ToDevice(dc, *rect);
    const int r = rotation % 180;
    const int W = device.right - device.left, H = device.bottom - device.top;
    // The build square takes the side that lies across the shape: the height for rotations near 0
    // or 180, otherwise the width.
    const RECT square = r < 45 ? RECT{device.left, device.top, device.left + H, device.bottom}
                               : RECT{device.left, device.top, device.right, device.top + W};
    if (!Build(shape, &square, rotation) || m_parts.IsEmpty())
        return FALSE;
    CShapePart* part = static_cast<CShapePart*>(m_parts.GetHead());
    if (!part)
        return FALSE;
    RECT box;
    GetPointBounds(&box, int(part->m_points.size()), part->m_points.data());
    const int bw = box.right - box.left, bh = box.bottom - box.top;
    // Both sizes are divisors below.
    if (bw == 0 || bh == 0)
        return FALSE;
    const int capX = MulDiv(bw, 5, 11), capY = MulDiv(bh, 5, 11);
    bool stretchX = false, stretchY = false;
    if (keepEnds) {
        // Stretching applies only if the rectangle is longer than the shape would be at uniform
        // scale; otherwise the ends would overlap, and plain scaling is used.
        if (r < 45)
            stretchX = W > MulDiv(H, bw, bh);
        else
            stretchY = H > MulDiv(W, bh, bw);
    }
    const int farX = MulDiv(bw, H, bh), farY = MulDiv(bh, W, bw);
    for (POINT& p : part->m_points) {
        const std::int64_t dx = std::int64_t(p.x) - box.left, dy = std::int64_t(p.y) - box.top;
        int x, y;
        // With W = 100, H = 20 and a box of 22 x 20, capX is 10. The point at dx = 10 stays 10
        // from the left, dx = 11 goes to 11 * 100 / 22 = 50, and dx = 13 is placed from the right
        // edge at 99 - (22 - 13) = 90.
        if (stretchX && (dx <= capX || dx > bw - capX)) {
            const int xp = int(dx * H / bh);
            x = dx <= capX ? device.left + xp : device.right - 1 - (farX - xp);
        } else {
            x = int(device.left + dx * W / bw);
        }
        if (stretchY && (dy <= capY || dy > bh - capY)) {
            const int yp = int(dy * W / bw);
            y = dy <= capY ? device.top + yp : device.bottom - 1 - (farY - yp);
        } else {
            y = int(device.top + dy * H / bh);
        }
        p = POINT{x, y};
    }
    SavedState outer(dc);
    UseDevicePixels(dc);
    part->Draw(dc);
    return TRUE;
}

// Scales all parts by their common box to the rectangle of the last successful Build, so it has to
// follow one. A box without width or height is refused before the divisions.
BOOL CVectorShape::FitToRect() {
    if (m_parts.IsEmpty())
        return FALSE;
    bool any = false;
    RECT box{0, 0, 0, 0};
    POSITION pos = m_parts.GetHeadPosition();
    while (pos) {
        auto* part = static_cast<CShapePart*>(m_parts.GetNext(pos));
        if (!part)
            return FALSE;
        if (part->m_points.empty())
            continue;
        RECT b;
        GetPointBounds(&b, int(part->m_points.size()), part->m_points.data());
        if (!any)
            box = b;
        else {
            box.left = std::min(box.left, b.left);
            box.top = std::min(box.top, b.top);
            box.right = std::max(box.right, b.right);
            box.bottom = std::max(box.bottom, b.bottom);
        }
        any = true;
    }
    const int bw = box.right - box.left, bh = box.bottom - box.top;
    if (bw <= 0 || bh <= 0)
        return FALSE;
    const double sx = double(m_rect.right - m_rect.left) / bw;
    const double sy = double(m_rect.bottom - m_rect.top) / bh;
    pos = m_parts.GetHeadPosition();
    while (pos) {
        auto* part = static_cast<CShapePart*>(m_parts.GetNext(pos));
        // A box from 10 to 60 on a rectangle from 0 to 100 gives sx = 2, so x = 35 becomes (35 -
        // 10) * 2 = 50.
        for (POINT& p : part->m_points)
            p = POINT{int((p.x - box.left) * sx) + m_rect.left,
                      int((p.y - box.top) * sy) + m_rect.top};
    }
    return TRUE;
}

void CVectorShape::ColorToRgbQuad(RGBQUAD* out, COLORREF color) {
    if (!out)
        return;
    // Copied field by field because the byte orders differ: COLORREF has red in its lowest byte,
    // RGBQUAD starts with blue.
    out->rgbRed = GetRValue(color);
    out->rgbGreen = GetGValue(color);
    out->rgbBlue = GetBValue(color);
    out->rgbReserved = 0;
}
