/*
 * Keeps a shape's points in the coordinates of m_frame and shows them at m_position, converting
 * with LabelToFrame and FrameToLabel. Edits such as AddPoint and MoveHandleTo bring the new point
 * into frame units, store it and run a bounds pass, which fits the points to the current position
 * and makes frame and position agree again. Without that pass the frame would no longer enclose
 * the stroke. The first m_nCount entries of m_points are in use; the rest is spare capacity, whose
 * size is saved too.
 */
#include "document/objects/polyobj.h"

#include "document/objects/obj_drawcontext.h"
#include "document/objects/obj_geometry.h"
#include "document/objects/obj_hittest.h"
#include "platform/core/archive.h"
#include "platform/core/collections.h"
#include "platform/core/exceptions.h"
#include "platform/core/file.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/rgn.h"

#include <algorithm>
#include <cstdlib>

IMPLEMENT_SERIAL(CPolyObj, CZvObj, 0)

namespace {
CRect Normalized(const RECT& r) {
    CRect n(r);
    n.NormalizeRect();
    return n;
}
// AddPoint compares directions by sign, because a zero cross product alone also holds for a
// segment that doubles back.
int Sgn(std::int64_t v) {
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}
} // namespace

CString CPolyPointCountException::Describe() const {
    CString s;
    s.Format("The shape has %d points; a label file can hold at most %d points per shape, "
             "so the label was not saved.",
             m_nCount, CPolyObj::kMaxStoredPoints);
    return s;
}

CPolyObj::CPolyObj() = default;

// Frame and position start out equal, so with ordered edges both conversions leave points
// unchanged until the object is stretched.
CPolyObj::CPolyObj(const CRect& position) : CZvObj(position), m_frame(position) {}

// Maps from the position to the frame, in place. The position is normalised first, so swapped
// edges do not mirror the points, and equal rectangles skip the mapping altogether.
void CPolyObj::LabelToFrame(POINT* points, int count) const {
    CRect pos = Normalized(m_position);
    if (pos != m_frame)
        MapPoints(m_frame, pos, points, count);
}

void CPolyObj::FrameToLabel(POINT* points, int count) const {
    CRect pos = Normalized(m_position);
    if (pos != m_frame)
        MapPoints(pos, m_frame, points, count);
}

// Copies just the points in use; the spare entries behind m_nCount stay out of the result.
std::vector<POINT> CPolyObj::GetLabelPoints() const {
    std::vector<POINT> pts(m_points.begin(), m_points.begin() + m_nCount);
    FrameToLabel(pts.data(), m_nCount);
    return pts;
}

// Rebuilds the frame from the points and returns whether it changed. With normalise set, a pending
// stretch is first worked into the points and the position then follows the new frame; without it,
// points and position stay as they are.
BOOL CPolyObj::RecalcBounds(BOOL normalise) {
    if (m_nCount == 0)
        return FALSE;
    // Half the pen width, rounded up: a width of 5 gives a margin of 3, a width of 4 gives 2.
    const int h = (m_pen.widthX + 1) / 2;
    CRect pos = Normalized(m_position);
    if (normalise && m_frame != pos) {
        // The margin is taken off both rectangles so that the geometry stretches but the pen does
        // not. With a margin of 2, a frame of 0..100 and a position of 0..200, the range 2..98
        // maps to 2..198, and inflating again gives 0..200.
        CRect src(m_frame);
        src.DeflateRect(h, h);
        CRect dst(pos);
        // The margin is limited to half of each side, so a position narrower than the pen shrinks
        // to its middle instead of turning inside out.
        dst.DeflateRect(std::min(h, pos.Width() / 2), std::min(h, pos.Height() / 2));
        MapPoints(dst, src, m_points.data(), m_nCount);
    }
    CRect box(m_points[0].x, m_points[0].y, m_points[0].x, m_points[0].y);
    for (int i = 1; i < m_nCount; ++i) {
        box.left = std::min(box.left, m_points[i].x);
        box.top = std::min(box.top, m_points[i].y);
        box.right = std::max(box.right, m_points[i].x);
        box.bottom = std::max(box.bottom, m_points[i].y);
    }
    // Remembered before the pen margin is added, since GrowBoundsBy extends the bare point box and
    // applies the margin itself.
    RememberBox(box);
    box.InflateRect(h, h);
    const BOOL changed = box != m_frame;
    m_frame = box;
    if (changed && normalise)
        m_position = box;
    m_boxFrame = m_frame;
    return changed;
}

// Spares AddPoint a walk over the earlier points. With a remembered box of 0..100, a margin of 2
// and a new point at 150, the box becomes 0..150 and both frame and position become -2..152. On
// false nothing has been changed, so the caller can still run RecalcBounds.
bool CPolyObj::GrowBoundsBy(POINT point, int countBefore) {
    // The remembered box (without the pen) holds the earlier points only while
    // nothing changed since it was taken: same points and frame, and a laid-out
    // frame (else the full pass maps the points first). A point dropped as
    // collinear lies between its neighbours, so the box of the others holds it.
    if (m_boxCount < 1 || m_boxCount != countBefore || m_boxFrame != m_frame ||
        m_frame != Normalized(m_position))
        return false;
    const int h = (m_pen.widthX + 1) / 2;
    CRect box = m_pointBox;
    box.left = std::min(box.left, point.x);
    box.top = std::min(box.top, point.y);
    box.right = std::max(box.right, point.x);
    box.bottom = std::max(box.bottom, point.y);
    RememberBox(box);
    box.InflateRect(h, h);
    m_frame = box;
    m_position = box;
    m_boxFrame = m_frame;
    return true;
}

// Takes the count from m_nCount, so a new point must already be stored when this is called.
void CPolyObj::RememberBox(const CRect& box) {
    m_pointBox = box;
    m_boxCount = m_nCount;
}

// Converts the point, optionally merges it with the previous segment, stores it and updates the
// bounds. A point equal to the last one is not stored, and the document is then neither redrawn
// nor marked as modified.
void CPolyObj::AddPoint(POINT point, IObjView* view, BOOL dropCollinear) {
    if (m_nCount == int(m_points.size())) {
        // The capacity the record stores grows by ten points, as files written
        // elsewhere expect; the memory behind it grows geometrically, so adding
        // many points one by one stays linear.
        if (m_points.capacity() < m_points.size() + 10)
            m_points.reserve(std::max(m_points.size() * 2, m_points.size() + 10));
        m_points.resize(m_points.size() + 10);
    }
    // Has to come before the comparisons below, because the stored points are in frame units.
    LabelToFrame(&point, 1);
    // Taken before a collinear point is dropped: the remembered box was made with that point, so
    // its count must be compared with the old number.
    const int countBefore = m_nCount;
    if (dropCollinear && m_nCount >= 2) {
        const POINT a = m_points[m_nCount - 2], b = m_points[m_nCount - 1];
        const std::int64_t dx1 = std::int64_t(b.x) - a.x, dy1 = std::int64_t(b.y) - a.y;
        // Differences and products are 64 bits wide, so large coordinates do not overflow the
        // comparison below.
        const std::int64_t dx2 = std::int64_t(point.x) - b.x, dy2 = std::int64_t(point.y) - b.y;
        // From (0,0) and (10,5), adding (20,10) gives 50 == 50 with equal signs, so the middle
        // point goes. Adding (4,2) gives -30 == -30 but opposite signs: the path turns back, and
        // the middle point is its tip and must stay.
        if (dx1 * dy2 == dy1 * dx2 && Sgn(dx1) == Sgn(dx2) && Sgn(dy1) == Sgn(dy2))
            --m_nCount;
    }
    if (m_nCount > 0 && m_points[m_nCount - 1].x == point.x && m_points[m_nCount - 1].y == point.y)
        return;
    m_points[m_nCount++] = point;
    if (!GrowBoundsBy(point, countBefore))
        RecalcBounds(TRUE);
    // An object without a document just collects points; both importers of the older format build
    // their shapes that way.
    if (m_pDocument) {
        Invalidate(view);
        m_pDocument->SetModifiedFlag(TRUE);
    }
}

int CPolyObj::SetPointCount(int n) {
    // With five points, asking for 1 leaves 2 and asking for 9 leaves 5; a shape with fewer than
    // two points keeps what it has. The capacity is not reduced.
    m_nCount = std::max(std::min(n, m_nCount), std::min(2, m_nCount));
    RecalcBounds(TRUE);
    return m_nCount;
}

// ------------------------------------------------------------------ record

void CPolyObj::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // Cutting the shape to fit the count would lose points silently.
        if (m_nCount > kMaxStoredPoints)
            throw CPolyPointCountException(m_nCount);
        CZvObj::Serialize(ar);
        // The capacity has to fit 16 bits like the count: 65540 entries are stored as 65535, and
        // the result is still no smaller than the count.
        const int capacity = std::min(std::max(GetCapacity(), m_nCount), kMaxStoredPoints);
        ar << WORD(0) << WORD(m_nKind) << m_wReserved << WORD(1) << WORD(m_nCount)
           << WORD(capacity);
        ar << int(m_frame.left) << int(m_frame.top) << int(m_frame.right) << int(m_frame.bottom);
        for (int i = 0; i < m_nCount; ++i)
            ar << int(m_points[i].x) << int(m_points[i].y);
    } else {
        CZvObj::Serialize(ar);
        WORD zero, kind, one, count, capacity;
        int l, t, r, b;
        ar >> zero >> kind >> m_wReserved >> one >> count >> capacity;
        ar >> l >> t >> r >> b;
        m_nKind = kind;
        m_frame.SetRect(l, t, r, b);
        // Sized by the larger of the two numbers, so a record whose capacity is below its count
        // still has room for its points. Filling a local vector keeps m_points and m_nCount
        // matched if a read throws halfway.
        std::vector<POINT> pts(std::max(count, capacity));
        for (int i = 0; i < count; ++i) {
            int x, y;
            ar >> x >> y;
            pts[i] = POINT{x, y};
        }
        m_points.swap(pts);
        m_nCount = count;
        // The remembered box belonged to the previous points; -1 sends the next AddPoint through
        // the full bounds pass.
        m_boxCount = -1;
    }
}

// ------------------------------------------------------------------ handles

int CPolyObj::GetHandleCount(int mode) const {
    // Lines, and shapes still being created, offer one handle per point; otherwise the base
    // class's handles apply.
    return UsesPointHandles(mode) ? m_nCount : CZvObj::GetHandleCount(mode);
}

// Point handles are numbered from 1 and returned in label units. A number outside the range yields
// the position's left and top rather than an error.
void CPolyObj::GetHandle(POINT& out, int n, int mode) const {
    if (!UsesPointHandles(mode)) {
        CZvObj::GetHandle(out, n, mode);
        return;
    }
    if (n < 1 || n > m_nCount) {
        out = {m_position.left, m_position.top};
        return;
    }
    out = m_points[n - 1];
    FrameToLabel(&out, 1);
}

// Picks the cursor from the direction in which the handle stands off a reference point: the
// neighbour for an open end, otherwise the midpoint between both neighbours. In a polygon the
// first and last points are neighbours, hence the wrap-around.
UINT CPolyObj::GetHandleCursor(int n, int mode) const {
    if (!UsesPointHandles(mode) || n < 1 || n > m_nCount || m_nCount < 2)
        return CZvObj::GetHandleCursor(n, mode);
    std::vector<POINT> pts = GetLabelPoints();
    const int i = n - 1, last = m_nCount - 1;
    POINT ref;
    if (m_nKind != polygon && i == 0) {
        ref = pts[1];
    } else if (m_nKind != polygon && i == last) {
        ref = pts[last - 1];
    } else {
        const POINT prev = pts[i == 0 ? last : i - 1];
        const POINT next = pts[i == last ? 0 : i + 1];
        ref = POINT{LONG((std::int64_t(prev.x) + next.x) / 2),
                    LONG((std::int64_t(prev.y) + next.y) / 2)};
    }
    const std::int64_t dx = std::int64_t(pts[i].x) - ref.x, dy = std::int64_t(pts[i].y) - ref.y;
    // An axis is ignored when it is an eighth of the other or less. An offset of (10,1) is wide
    // but not tall and gets the horizontal cursor; (10,2) is both, and its positive product
    // selects the NWSE diagonal. A zero offset falls through to the vertical cursor.
    const bool wide = std::llabs(dx) * 8 > std::llabs(dy);
    const bool tall = std::llabs(dy) * 8 > std::llabs(dx);
    if (wide && tall)
        return dx * dy >= 0 ? ZV_CURSOR_SIZENWSE : ZV_CURSOR_SIZENESW;
    return wide ? ZV_CURSOR_SIZEWE : ZV_CURSOR_SIZENS;
}

// Returns FALSE for an unknown handle or an unchanged point. The method itself neither redraws nor
// sets the modified flag.
BOOL CPolyObj::MoveHandleTo(int n, POINT point, int mode) {
    if (!UsesPointHandles(mode))
        return CZvObj::MoveHandleTo(n, point, mode);
    if (n < 1 || n > m_nCount)
        return FALSE;
    LabelToFrame(&point, 1);
    POINT& p = m_points[n - 1];
    if (p.x == point.x && p.y == point.y)
        return FALSE;
    // Stored in the old frame's units, so that RecalcBounds can map it together with the other
    // points.
    p = point;
    RecalcBounds(TRUE);
    return TRUE;
}

// Keeps a dragged line at the slope it had in the start rectangle, measured from the opposite end
// point. Other shapes, modes and handles go to the base class.
void CPolyObj::ConstrainHandlePoint(POINT& out, int n, POINT point, int mode,
                                    const RECT& start) const {
    if (m_nKind != line || mode != ZV_TRACK_SELECT || m_nCount < 2 || (n != 1 && n != 2)) {
        CZvObj::ConstrainHandlePoint(out, n, point, mode, start);
        return;
    }
    out = point;
    POINT anchor;
    GetHandle(anchor, n == 1 ? 2 : 1, mode);
    const std::int64_t dx = std::int64_t(point.x) - anchor.x;
    const std::int64_t dy = std::int64_t(point.y) - anchor.y;
    // Takes the pen's share out of the start rectangle, leaving the extent of the line itself.
    const std::int64_t grow = std::int64_t(m_pen.widthX) + 1;
    const std::int64_t w = std::max<std::int64_t>(0, std::int64_t(start.right) - start.left - grow);
    const std::int64_t h = std::max<std::int64_t>(0, std::int64_t(start.bottom) - start.top - grow);
    // A line with no width stays vertical and one with no height stays horizontal; returning here
    // also keeps zero out of the divisions below.
    if (w == 0)
        out.x = anchor.x;
    if (h == 0)
        out.y = anchor.y;
    if (w == 0 || h == 0)
        return;
    // The longer component is cut back to the slope. With w 100, h 50 and an offset of (80,60), a
    // is 120 and x stays at 80; b is 40, so y is reduced to 40.
    const std::int64_t a = std::llabs(dy * w / h);
    if (a < std::llabs(dx))
        out.x = LONG(anchor.x + (dx < 0 ? -a : a));
    const std::int64_t b = std::llabs(dx * h / w);
    if (b < std::llabs(dy))
        out.y = LONG(anchor.y + (dy < 0 ? -b : b));
}

// ------------------------------------------------------------------ hit test

BOOL CPolyObj::Intersects(const RECT& rect) const {
    // The reach for hitting a thin stroke is at least 30 units, used both for the quick rejection
    // and for the bands around the segments.
    const int t = std::max<int>(m_pen.widthX, 30);
    CRect test = Normalized(rect);
    CRect grown = Normalized(m_position);
    grown.InflateRect(t, t);
    CRect meet;
    if (!meet.IntersectRect(test, grown))
        return FALSE;
    // Noted before the mapping, which could scale a one-unit probe to nothing or make it wider;
    // afterwards its size of one is restored.
    const bool oneWide = meet.Width() == 1, oneHigh = meet.Height() == 1;
    // Treats the rectangle's four members as two points, left-top and right-bottom, which relies
    // on their order in memory.
    LabelToFrame(reinterpret_cast<POINT*>(&meet), 2);
    if (oneWide)
        meet.right = meet.left + 1;
    if (oneHigh)
        meet.bottom = meet.top + 1;
    // A half-open rectangle: its last column and row are right - 1, bottom - 1.
    CRect probe = Normalized(meet);
    probe.right = std::max(probe.left, probe.right - 1);
    probe.bottom = std::max(probe.top, probe.bottom - 1);
    if (m_nKind == polygon)
        return PolygonMeetsRect(m_points.data(), m_nCount, probe) ? TRUE : FALSE;
    for (int k = 1; k < m_nCount; ++k) {
        const POINT p1 = m_points[k - 1], p2 = m_points[k];
        const int dx = p2.x - p1.x, dy = p2.y - p1.y;
        // The offset stands at right angles to the segment. For (100,50), ox becomes 15 and oy 30;
        // the product is positive, so ox turns to -15, and -15*100 + 30*50 is 0. A horizontal
        // segment gets ox 0 and oy 30.
        int ox = t, oy = t;
        if (std::abs(dx) > std::abs(dy))
            ox = MulDiv(t, std::abs(dy), std::abs(dx));
        else if (std::abs(dx) < std::abs(dy))
            oy = MulDiv(t, std::abs(dx), std::abs(dy));
        if (std::int64_t(dx) * dy > 0)
            ox = -ox;
        const POINT band[4] = {{p1.x - ox, p1.y - oy},
                               {p1.x + ox, p1.y + oy},
                               {p2.x + ox, p2.y + oy},
                               {p2.x - ox, p2.y - oy}};
        if (PolygonMeetsRect(band, 4, probe))
            return TRUE;
    }
    return FALSE;
}

// ------------------------------------------------------------------ editing

void CPolyObj::GetTypeName(CString& out) const {
    out.LoadString(m_nKind == polygon    ? IDS_ZVOBJ_POLYGON
                   : m_nKind == polyline ? IDS_ZVOBJ_POLYLINE
                                         : IDS_ZVOBJ_LINE);
}

DWORD CPolyObj::GetAttrMask(DWORD mask) const {
    // 63 lets the low six bits through; 62 also clears bit 0, so that attribute is reported for
    // polygons alone.
    return mask & (m_nKind == polygon ? 63 : 62);
}

// The remembered box is not copied. The new object's m_boxCount stays -1, so its first added point
// takes the full bounds pass.
CZvObj* CPolyObj::Clone() const {
    CPolyObj* copy = new CPolyObj;
    copy->m_nKind = m_nKind;
    copy->m_wReserved = m_wReserved;
    copy->m_points = m_points;
    copy->m_nCount = m_nCount;
    copy->m_frame = m_frame;
    copy->CopyBase(this);
    return copy;
}

BOOL CPolyObj::MoveTo(const RECT& rect) {
    const BOOL moved = CZvObj::MoveTo(rect);
    // Two-point shapes take the new position into their points at once, which keeps the pen margin
    // at its true size. Larger shapes stay in their old frame and are mapped when drawn.
    if (m_nCount == 2)
        RecalcBounds(TRUE);
    return moved;
}

BOOL CPolyObj::OnEditProperties() {
    const BOOL ok = CZvObj::OnEditProperties();
    if (ok && m_nCount == 2)
        RecalcBounds(TRUE);
    return ok;
}

BOOL CPolyObj::SetRotation(int angle) {
    // The points already carry the earlier rotation, so they are turned by the difference, taken
    // before the base call can alter m_nRotation.
    const int d = angle - m_nRotation;
    if (!CZvObj::SetRotation(angle))
        return FALSE;
    // Points and corners must turn about the same rectangle, so it is copied before m_frame is
    // replaced. Turned corners can come out in swapped order, hence the normalising afterwards.
    const CRect frame = m_frame;
    RotatePoints(frame, m_points.data(), m_nCount, d);
    POINT corners[2] = {{frame.left, frame.top}, {frame.right, frame.bottom}};
    RotatePoints(frame, corners, 2, d);
    m_frame = CRect(corners[0], corners[1]);
    m_frame.NormalizeRect();
    return TRUE;
}

BOOL CPolyObj::Query(int code, LPARAM argument, void* out) {
    if (code == ZV_QUERY_PEN_CHANGED) {
        // A new pen width changes the margin around the points, so the frame of a two-point shape
        // is computed again.
        if (m_nCount == 2)
            RecalcBounds(TRUE);
        return TRUE;
    }
    return CZvObj::Query(code, argument, out);
}

// ------------------------------------------------------------------ older format

namespace {
// Low byte first, with sign: the bytes FE FF give -2.
int S16(const BYTE* b, int at) {
    return int(SHORT(WORD(b[at] | (b[at + 1] << 8))));
}

// A null file, a short read and a thrown CException all come back as false, so callers have one
// failure to handle.
bool ReadExactly(CFile* file, void* buffer, UINT size) {
    try {
        return file && file->Read(buffer, size) == size;
    } catch (CException&) {
        return false;
    }
}

// Pen style and width of the older records; false for values no sound file
// holds.
bool OldPen(const BYTE* rec, ZvPen& pen) {
    const int style = S16(rec, 2), width = S16(rec, 4);
    if (style < 0 || style > 6 || width < 0)
        return false;
    // Style 0 becomes the inside-frame pen and the others keep their number. Widths grow by 10/4,
    // so 4 becomes 10. The pen is written after both values have passed the check.
    pen.style = style == 0 ? ZV_PS_INSIDEFRAME : DWORD(style);
    pen.widthX = pen.widthY = MulDiv(width, 10, 4);
    return true;
}
} // namespace

// Returns the number of bytes used, or 0 on failure, when parts of the object may already have
// been overwritten.
UINT CPolyObj::ImportOld(CFile* file, UINT, const LegacyLayoutRecord* layout) {
    BYTE head[kOldHeaderSize];
    BYTE rec[14];
    if (!ReadExactly(file, head, sizeof head) || !ParseOldHeader(head, layout))
        return 0;
    if (!ReadExactly(file, rec, sizeof rec) || !OldPen(rec, m_pen))
        return 0;
    m_nKind = S16(rec, 0) == 2 ? line : polyline;
    m_nDrawMode = ZV_R2_MASKPEN;
    // The header's rectangle is saved and both rectangles are emptied, so that AddPoint starts
    // with frame equal to position and takes the corners as they are. The pen is already set, as
    // its width enters the frame.
    const CRect header = m_position;
    m_position.SetRectEmpty();
    m_frame.SetRectEmpty();
    m_nCount = 0;
    m_boxCount = -1;
    if (S16(head, 0) == 4) {
        AddPoint(header.TopLeft(), nullptr, FALSE);
        AddPoint(header.BottomRight(), nullptr, FALSE);
    }
    return kOldHeaderSize + sizeof rec;
}

// Reads the header into a temporary object, then a 30-byte record and the points, and splits these
// at the separators. A failure before the points leaves the list untouched.
void CPolyObj::CreateFromOld(CFile* file, UINT, const LegacyLayoutRecord* layout,
                             IObjDocument* document, CObList* list) {
    CZvObj temp;
    if (!list || !temp.ReadOldHeader(file, layout))
        return;
    BYTE rec[30];
    ZvPen pen;
    if (!ReadExactly(file, rec, sizeof rec) || !OldPen(rec, pen))
        return;
    const CRect frame(S16(rec, 14), S16(rec, 16), S16(rec, 18), S16(rec, 20));
    const int count = S16(rec, 24);
    if (count < 2)
        return;
    // Points as far as the file holds them; a short read ends the record.
    std::vector<POINT> pts;
    pts.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        BYTE p[4];
        if (!ReadExactly(file, p, sizeof p))
            break;
        pts.push_back(POINT{S16(p, 0), S16(p, 2)});
    }
    // Builds one polyline from the half-open range of points; an empty range, as between two
    // adjacent separators, yields no object.
    auto flush = [&](size_t from, size_t to) {
        if (to <= from)
            return;
        CPolyObj* obj = new CPolyObj;
        obj->m_nKind = polyline;
        obj->CopyAttrs(&temp, 0);
        // Set after CopyAttrs so that the record's pen prevails, and before AddPoint, which needs
        // the width for the frame.
        obj->m_pen.style = pen.style;
        obj->m_pen.widthX = obj->m_pen.widthY = pen.widthX;
        obj->m_nDrawMode = ZV_R2_MASKPEN;
        for (size_t i = from; i < to; ++i) {
            POINT p = pts[i];
            // Takes the point from the record's own frame to the header's position, giving the
            // label units AddPoint expects.
            MapPoints(temp.m_position, frame, &p, 1);
            obj->AddPoint(p, nullptr, FALSE);
        }
        // Assigned after the points are in, so that importing them neither redraws nor marks the
        // document as modified.
        obj->m_pDocument = document;
        list->AddTail(obj);
    };
    size_t start = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        // Compared in the file's raw values, before mapping. With a separator as the third of five
        // points, the pieces are 0..2 and 3..5, end excluded.
        if (pts[i].x == 32767 && pts[i].y == 32767) {
            flush(start, i);
            start = i + 1;
        }
    }
    // The last piece has no separator after it and is completed here.
    flush(start, pts.size());
}

// ------------------------------------------------------------------ drawing

void CPolyObj::DrawOutline(CDC* dc, const RECT& rect) {
    if (m_nCount == 0)
        return;
    // Works on a copy, so drawing into another rectangle leaves the stored points alone. They are
    // mapped straight from the frame, without a detour through m_position.
    std::vector<POINT> pts(m_points.begin(), m_points.begin() + m_nCount);
    const CRect target = Normalized(rect);
    if (target != m_frame)
        MapPoints(target, m_frame, pts.data(), m_nCount);
    switch (m_nKind) {
    case polygon:
        dc->Polygon(pts.data(), m_nCount);
        break;
    case polyline:
        dc->Polyline(pts.data(), m_nCount);
        break;
    default:
        if (m_nCount >= 2) {
            dc->MoveTo(pts[0]);
            dc->LineTo(pts[1]);
        }
        break;
    }
}

// The pattern goes down first and the outline over it; the context is restored before the base
// class draws its part.
void CPolyObj::Draw(CDC* dc, UINT flags) {
    CObjDrawContext ctx;
    ctx.Select(dc, this, flags);
    if (IsTiledFill() && m_nKind == polygon && m_nCount >= 3) {
        std::vector<POINT> pts = GetLabelPoints();
        // The region is built from device coordinates, so the label points are converted first. If
        // it cannot be created, just the pattern is skipped.
        dc->LPtoDP(pts.data(), m_nCount);
        CRgn rgn;
        if (rgn.CreatePolygonRgn(pts.data(), m_nCount, ALTERNATE))
            FillPattern(dc, &m_position, int(m_brush.hatch), &rgn, (flags & ZV_DRAW_MONO) != 0);
    }
    if (!ctx.DrawMaskedOutline(dc, this, flags))
        DrawOutline(dc, m_position);
    ctx.Restore(dc);
    CZvObj::Draw(dc, flags);
}
