/*
 * Draws, hit-tests and edits rectangles, ellipses and rounded rectangles, with m_nShape choosing
 * between them. The base class handles position and common attributes; this code adds the corner
 * rounding, which has its own ninth handle. Changes of size or handle pass through
 * AdjustRoundness, which holds the rounding between 1 and the side length. Drawing and pattern
 * filling share AdjustDrawRect, so that both cover the same area.
 */
#include "document/objects/rectobj.h"

#include "document/objects/obj_drawcontext.h"
#include "document/objects/obj_hittest.h"
#include "document/objects/zvpanel.h"
#include "platform/core/archive.h"
#include "platform/core/exceptions.h"
#include "platform/core/file.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/rgn.h"

#include <algorithm>
#include <cstdlib>

IMPLEMENT_SERIAL(CRectObj, CZvObj, 0)

namespace {
CRect Normalized(const RECT& r) {
    CRect n(r);
    n.NormalizeRect();
    return n;
}

int MinSide(const RECT& r) {
    CRect n = Normalized(r);
    return std::min(n.Width(), n.Height());
}

// A side of zero has no room for rounding and gives 0; otherwise the result lies between 1 and the
// side.
int Clamp1(int v, int side) {
    if (side <= 0)
        return 0;
    return v < 1 ? 1 : (v > side ? side : v);
}
} // namespace

CRectObj::CRectObj() = default;

CRectObj::CRectObj(const CRect& position) : CZvObj(position) {
    AdjustRoundness(TRUE);
}

// A reset gives both axes a quarter of the shorter side, so 200x80 gets 20. Without it the present
// values are merely brought into range.
void CRectObj::AdjustRoundness(BOOL reset) {
    CRect n = Normalized(m_position);
    if (reset) {
        m_roundness.x = m_roundness.y = std::min(n.Width(), n.Height()) / 4;
        return;
    }
    m_roundness.x = Clamp1(m_roundness.x, n.Width());
    m_roundness.y = Clamp1(m_roundness.y, n.Height());
}

void CRectObj::Serialize(CArchive& ar) {
    CZvObj::Serialize(ar);
    if (ar.IsStoring()) {
        // The rounding is written for each shape, used or not, so the record has one fixed layout.
        ar << WORD(0) << WORD(m_nShape) << int(m_roundness.x) << int(m_roundness.y);
    } else {
        WORD zero, shape;
        int rx, ry;
        ar >> zero >> shape >> rx >> ry;
        m_nShape = shape;
        m_roundness = CPoint(rx, ry);
    }
}

int CRectObj::GetHandleCount(int) const {
    return m_nShape == roundRectangle ? 9 : 8;
}

void CRectObj::GetHandle(POINT& out, int n, int mode) const {
    if (n == 9 && m_nShape == roundRectangle) {
        CRect r = Normalized(m_position);
        // The rounding is the full width and height of the corner ellipse, so the handle sits at
        // half of it from the top left corner. MoveHandleTo doubles the distance to reverse this.
        out = {r.left + m_roundness.x / 2, r.top + m_roundness.y / 2};
        return;
    }
    CZvObj::GetHandle(out, n, mode);
}

BOOL CRectObj::MoveHandleTo(int n, POINT point, int mode) {
    if (n == 9 && m_nShape == roundRectangle) {
        CRect r = Normalized(m_position);
        m_roundness.x = (point.x - r.left) * 2;
        m_roundness.y = (point.y - r.top) * 2;
        // Dragging beyond the rectangle gives values below 1 or above the side; they are limited
        // here.
        AdjustRoundness(FALSE);
        return TRUE;
    }
    return CZvObj::MoveHandleTo(n, point, mode);
}

BOOL CRectObj::Intersects(const RECT& rect) const {
    // The base class's test comes first, and for a plain rectangle it is the whole answer.
    if (!CZvObj::Intersects(rect))
        return FALSE;
    if (m_nShape == rectangle)
        return TRUE;
    // The shape relative to its own top-left corner, as a region would be.
    CRect pos = Normalized(m_position);
    CRect test = Normalized(rect);
    // The test rectangle moves first, because the next line sets the position's own corner to
    // zero.
    test.OffsetRect(-pos.left, -pos.top);
    pos.OffsetRect(-pos.left, -pos.top);
    // A half-open test rectangle: its last row and column are right - 1, bottom - 1.
    RECT probe{test.left, test.top, std::max(test.left, test.right - 1),
               std::max(test.top, test.bottom - 1)};
    if (m_nShape == ellipse)
        return EllipseMeetsRect(pos, probe);
    return RoundRectMeetsRect(pos, m_roundness.x, m_roundness.y, probe);
}

void CRectObj::GetTypeName(CString& out) const {
    out.LoadString(m_nShape == roundRectangle ? IDS_ZVOBJ_ROUNDRECT
                   : m_nShape == ellipse      ? IDS_ZVOBJ_ELLIPSE
                                              : IDS_ZVOBJ_RECTANGLE);
}

CZvObj* CRectObj::Clone() const {
    CRectObj* copy = new CRectObj(m_position);
    copy->CopyBase(this);
    copy->m_nShape = m_nShape;
    // Replaces the default rounding that the constructor derived from the position.
    copy->m_roundness = m_roundness;
    return copy;
}

BOOL CRectObj::MoveTo(const RECT& rect) {
    if (m_position == rect)
        return FALSE;
    // The old side must be measured before the position is replaced. Both axes scale with the
    // shorter side: going from 200x80 to 400x160 turns 20 into 40, while 400x80 leaves it at 20.
    const int oldSide = MinSide(m_position);
    m_position = rect;
    const int newSide = MinSide(m_position);
    m_roundness.x = MulDiv(m_roundness.x, newSide, oldSide);
    m_roundness.y = MulDiv(m_roundness.y, newSide, oldSide);
    AdjustRoundness(FALSE);
    return TRUE;
}

BOOL CRectObj::SetRotation(int angle) {
    const int before = m_nRotation;
    if (!CZvObj::SetRotation(angle))
        return FALSE;
    // A turn by 90 exchanges width and height, so the rounding is exchanged too; a turn by 180
    // leaves it.
    if (m_nShape == roundRectangle && (angle - before) % 180 != 0)
        std::swap(m_roundness.x, m_roundness.y);
    return TRUE;
}

int CRectObj::OldPatternToCell(int p) {
    static const int table[22] = {0,  7,  6,  5,  32, 4,  3,  2,  19, 16, 25,
                                  13, 10, 22, 42, 41, 55, 56, 39, 37, 45, 1};
    // The index is limited to the table: -3 uses the first entry and 30 the last.
    return table[p < 0 ? 0 : (p > 21 ? 21 : p)];
}

// Returns the length of header and record together, or 0 when either cannot be read or the pen
// values are out of range.
UINT CRectObj::ImportOld(CFile* file, UINT, const LegacyLayoutRecord* layout) {
    const UINT head = ReadOldHeader(file, layout);
    if (!head)
        return 0;
    BYTE rec[14];
    try {
        if (file->Read(rec, sizeof rec) != sizeof rec)
            return 0;
    } catch (CException&) {
        return 0;
    }
    auto s16 = [&](int at) { return int(SHORT(WORD(rec[at] | (rec[at + 1] << 8)))); };
    const int oldShape = s16(0);
    const int penStyle = s16(2);
    const int penWidth = s16(4);
    // A style the format does not know or a negative width cannot come from
    // a sound file.
    if (penStyle < 0 || penStyle > 6 || penWidth < 0)
        return 0;
    if (oldShape == 1) {
        m_nShape = ellipse;
    } else if (oldShape == 3) {
        m_nShape = roundRectangle;
        // A quarter of each side, but at most 120: a 400x800 shape gets 100 and 120.
        m_roundness.x = std::min(std::abs(m_position.Width()) / 4, 120);
        m_roundness.y = std::min(std::abs(m_position.Height()) / 4, 120);
    } else {
        m_nShape = rectangle;
    }
    m_pen.style = penStyle == 0 ? ZV_PS_INSIDEFRAME : DWORD(penStyle);
    m_pen.widthX = m_pen.widthY = MulDiv(penWidth, 10, 4);
    // A value of 1 means no fill and selects the masking draw mode; other values select a pattern
    // through the table.
    if (s16(8) == 1) {
        m_brush.style = ZV_BS_NULL;
        m_nDrawMode = ZV_R2_MASKPEN;
    } else {
        m_brush.style = ZV_BS_PATTERN;
        m_brush.hatch = DWORD(OldPatternToCell(s16(6)));
        m_nDrawMode = ZV_R2_COPYPEN;
    }
    return head + sizeof rec;
}

// ------------------------------------------------------------------ drawing

void CRectObj::AdjustDrawRect(CDC* dc, RECT& rect) {
    if (CZvPanel::s_nAdjustDraw <= 0)
        return;
    LOGPEN lp;
    CPen* pen = dc->GetCurrentPen();
    if (!pen || !pen->GetLogPen(&lp))
        return;
    // The width is converted as the distance between two points, so the origin of the mapping
    // cancels out.
    POINT w[2] = {{0, 0}, {LONG(lp.lopnWidth.x), 0}};
    dc->LPtoDP(w, 2);
    if (std::abs(w[1].x - w[0].x) <= 1)
        return;
    POINT px[2] = {{0, 0}, {1, 1}};
    dc->DPtoLP(px, 2);
    // One pixel in logical units, limited to the rectangle's own size so that an edge cannot cross
    // the opposite one.
    const int ux = std::min(std::abs(px[1].x - px[0].x), std::abs(int(rect.right - rect.left)));
    const int uy = std::min(std::abs(px[1].y - px[0].y), std::abs(int(rect.bottom - rect.top)));
    // The larger coordinate is the one reduced, whichever member holds it, so swapped edges are
    // trimmed on the same side.
    if (rect.right >= rect.left)
        rect.right -= ux;
    else
        rect.left -= ux;
    if (rect.bottom >= rect.top)
        rect.bottom -= uy;
    else
        rect.top -= uy;
}

void CRectObj::DrawOutline(CDC* dc, const RECT& rect) {
    RECT r = rect;
    AdjustDrawRect(dc, r);
    switch (m_nShape) {
    case roundRectangle:
        dc->RoundRect(&r, m_roundness);
        break;
    case ellipse:
        dc->Ellipse(&r);
        break;
    default:
        dc->Rectangle(&r);
        break;
    }
}

void CRectObj::Draw(CDC* dc, UINT flags) {
    CObjDrawContext ctx;
    ctx.Select(dc, this, flags);
    if (IsTiledFill()) {
        RECT adjusted = m_position;
        // The same trimming as in DrawOutline, so that the pattern does not stick out beyond the
        // outline.
        AdjustDrawRect(dc, adjusted);
        CRect dev(adjusted);
        dc->LPtoDP(&dev);
        dev.NormalizeRect();
        CRgn rgn;
        BOOL made = FALSE;
        if (m_nShape == roundRectangle) {
            // Converted as a distance like the pen width above; the absolute values allow for axes
            // that run the other way on the device.
            POINT r[2] = {{0, 0}, {m_roundness.x, m_roundness.y}};
            dc->LPtoDP(r, 2);
            made = rgn.CreateRoundRectRgn(dev.left, dev.top, dev.right, dev.bottom,
                                          std::abs(r[1].x - r[0].x), std::abs(r[1].y - r[0].y));
        } else if (m_nShape == ellipse) {
            made = rgn.CreateEllipticRgnIndirect(&dev);
        } else {
            made = rgn.CreateRectRgnIndirect(&dev);
        }
        if (made)
            FillPattern(dc, &adjusted, int(m_brush.hatch), &rgn, (flags & ZV_DRAW_MONO) != 0);
    }
    // The plain outline is drawn when the context reports that it did not draw a masked one.
    if (!ctx.DrawMaskedOutline(dc, this, flags))
        DrawOutline(dc, m_position);
    ctx.Restore(dc);
    CZvObj::Draw(dc, flags);
}
