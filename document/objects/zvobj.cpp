/*
 * Holds what all drawn objects share, namely rectangle, pen, brush, colours, draw mode, rotation
 * and merge link, with default behaviour that derived shapes override. Attributes move in groups
 * between an object, another object and the panel; GetAttrMask decides which groups an object has,
 * and the others fall back to defaults on the way in. A handle drag runs from MoveHandleTo through
 * MoveHandleInRect to MoveTo. The shell host and the document resolver are looked up at each use
 * and may be absent, so callers here test for null.
 */
#include "document/objects/zvobj.h"

#include "document/objects/legacy_factory.h"
#include "document/objects/obj_geometry.h"
#include "document/objects/zvpanel.h"
#include "platform/core/archive.h"
#include "platform/core/exceptions.h"
#include "platform/core/file.h"
#include "platform/core/services.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>

IMPLEMENT_SERIAL(CZvObj, CObject, 0)

namespace {
// A slot type is the key under which one service is stored, and Value is the type kept there.
struct ObjDocumentResolverSlot {
    using Value = ObjDocumentResolver;
};
struct ObjShellHostSlot {
    using Value = IObjShellHost*;
};
struct LegacyArtFactorySlot {
    using Value = LegacyRecordFactory;
};
// Process-wide: serial numbers are unique across every object the process makes.
std::atomic<std::uint64_t> g_serial{1};
// Only its address is used: the marker of a link read from the older format.
char g_legacyMarker;

// Zero counts as positive, so ConstrainHandlePoint still has a direction to go when the pointer is
// level with the anchor.
int Sign(std::int64_t v) {
    return v < 0 ? -1 : 1;
}
} // namespace

void SetObjDocumentResolver(ObjDocumentResolver resolver) {
    zv::CurrentServices().Set<ObjDocumentResolverSlot>(resolver);
}
IObjDocument* ResolveObjDocument(CDocument* document) {
    ObjDocumentResolver resolver = zv::Service<ObjDocumentResolverSlot>();
    return (document && resolver) ? resolver(document) : nullptr;
}
void SetObjShellHost(IObjShellHost* host) {
    zv::CurrentServices().Set<ObjShellHostSlot>(host);
}
IObjShellHost* GetObjShellHost() {
    return zv::Service<ObjShellHostSlot>();
}
void SetLegacyArtFactory(LegacyRecordFactory factory) {
    zv::CurrentServices().Set<LegacyArtFactorySlot>(factory);
}
LegacyRecordFactory GetLegacyArtFactory() {
    return zv::Service<LegacyArtFactorySlot>();
}

// Only looks at the counter without taking a number. An object whose m_nSerial is at or above a
// value noted here was made after that.
std::uint64_t CZvObj::NextCreationSerial() {
    return g_serial.load();
}

// The address is not a real CDBMergeField, so it may be compared but must not be dereferenced.
// Serialize stores it as no link and Merge passes over it.
CDBMergeField* CZvObj::LegacyLinkMarker() {
    return reinterpret_cast<CDBMergeField*>(&g_legacyMarker);
}

CZvObj::CZvObj() : m_nSerial(g_serial.fetch_add(1)) {
    // FALSE leaves pen, brush, back colour and draw mode alone; the panel supplies them on the
    // next line, and if there is no panel they keep the values they have.
    InitFields(FALSE);
    LoadAttrsFromPanel(ZV_ATTR_ALL, 0, nullptr);
}

CZvObj::CZvObj(const CRect& position) : CZvObj() {
    // Set after the delegated constructor, because InitFields empties the rectangle.
    m_position = position;
}

CZvObj::~CZvObj() = default;

void CZvObj::InitFields(BOOL withDefaults) {
    m_position.SetRectEmpty();
    m_wAutoKind = 0;
    m_pMergeField = nullptr;
    m_pDocument = nullptr;
    m_nRotation = 0;
    if (withDefaults) {
        m_pen = kZvDefaultPen;
        m_brush = kZvDefaultBrush;
        m_backColor = kZvDefaultBackColor;
        m_nDrawMode = kZvDefaultDrawMode;
    }
}

// m_nSerial is left out, so the copy keeps its own number. Attributes go through CopyAttrs, which
// gives this object defaults for groups it does not have; document and merge field are copied as
// pointers, so both objects refer to the same ones.
void CZvObj::CopyBase(const CZvObj* source) {
    CopyAttrs(source, 0);
    m_position = source->m_position;
    m_nRotation = source->m_nRotation;
    m_pDocument = source->m_pDocument;
    m_pMergeField = source->m_pMergeField;
    m_wAutoKind = source->m_wAutoKind;
}

// ------------------------------------------------------------------ record

void CZvObj::Serialize(CArchive& ar) {
    // Both branches must keep the same fields, order and widths, or stored records no longer read
    // back. Derived classes put their own data after this head.
    if (ar.IsStoring()) {
        DWORD link = 0;
        if (m_pMergeField && m_pMergeField != LegacyLinkMarker() && m_pDocument) {
            // Stored as index + 1 so that 0 can mean no link: field 0 is written as 1 and read
            // back with GetFieldAt(0). An index of -1 would also come out as 0.
            if (IObjMergeLink* merge = m_pDocument->GetObjMergeLink())
                link = DWORD(merge->GetFieldIndex(m_pMergeField) + 1);
        }
        ar << int(m_position.left) << int(m_position.top) << int(m_position.right)
           << int(m_position.bottom);
        ar << m_wAutoKind;
        ar << DWORD(m_pen.style) << int(m_pen.widthX) << int(m_pen.widthY) << DWORD(m_pen.color);
        ar << DWORD(m_brush.style) << DWORD(m_brush.color) << DWORD(m_brush.hatch);
        ar << DWORD(m_backColor);
        ar << WORD(m_nDrawMode) << WORD(m_nRotation);
        ar << link;
    } else {
        // Comes first because the link at the end of the record can only be looked up through the
        // document.
        m_pDocument = ResolveObjDocument(ar.m_pDocument);
        // Most values go into locals first, so an archive that throws part way leaves rectangle,
        // pen, brush and rotation as they were.
        int l, t, r, b, wx, wy;
        DWORD penStyle, penColor, brushStyle, brushColor, hatch, back, link;
        WORD mode, rotation;
        ar >> l >> t >> r >> b;
        ar >> m_wAutoKind;
        ar >> penStyle >> wx >> wy >> penColor;
        ar >> brushStyle >> brushColor >> hatch >> back;
        ar >> mode >> rotation >> link;
        m_position.SetRect(l, t, r, b);
        m_pen = ZvPen{penStyle, wx, wy, penColor};
        m_brush = ZvBrush{brushStyle, brushColor, hatch};
        m_backColor = back;
        m_nDrawMode = mode;
        m_nRotation = rotation;
        m_pMergeField = nullptr;
        // A value above INT_MAX would not fit the int that GetFieldAt takes. Such a link, or one
        // read without a document, is dropped and the rest of the object is kept.
        if (link != 0 && link <= DWORD(INT_MAX) && m_pDocument) {
            if (IObjMergeLink* merge = m_pDocument->GetObjMergeLink())
                m_pMergeField = merge->GetFieldAt(int(link - 1));
        }
    }
}

// Returns the bytes used, or 0 for a null file, a short read or a file exception. The exception
// stops here, so callers only test for 0.
UINT CZvObj::ReadOldHeader(CFile* file, const LegacyLayoutRecord* layout) {
    BYTE h[kOldHeaderSize];
    try {
        if (!file || file->Read(h, kOldHeaderSize) != kOldHeaderSize)
            return 0;
    } catch (CException&) {
        return 0;
    }
    return ParseOldHeader(h, layout);
}

// h must hold kOldHeaderSize bytes. When the layout is refused, no member has been changed yet.
UINT CZvObj::ParseOldHeader(const BYTE* h, const LegacyLayoutRecord* layout) {
    // A resolution of 0 (or below) cannot scale the edges: the record is
    // refused rather than divided by it.
    if (!layout || layout->resolution <= 0)
        return 0;
    // Joins two bytes, low one first, and reads them as signed: FE FF gives -2.
    auto s16 = [&](int at) { return int(SHORT(WORD(h[at] | (h[at + 1] << 8)))); };
    // Turns old coordinates into 720 units per resolution step count: at resolution 96 the factor
    // is 7.5. The int casts cut towards zero, so 3 becomes 22 and -3 becomes -22.
    const double scale = 720.0 / layout->resolution;
    m_position.SetRect(int(s16(8) * scale), int(s16(10) * scale), int(s16(12) * scale),
                       int(s16(14) * scale));
    const BYTE flags = h[2];
    m_nRotation = (flags & 0x10) ? 270 : 0;
    // The flag only says that a link existed, not to which field, so the marker is set instead of
    // a field.
    m_pMergeField = (flags & 0x20) ? LegacyLinkMarker() : nullptr;
    int color = s16(4);
    // Holds the index to the range 0 to 4 before it is used on layout->colors: -1 gives 0 and 7
    // gives 4. Pen and brush both get that one colour.
    color = color < 0 ? 0 : (color > 4 ? 4 : color);
    m_pen.color = m_brush.color = layout->colors[color];
    m_backColor = layout->backColor;
    return kOldHeaderSize;
}

// 0 means nothing was read; a class that has an old record overrides this.
UINT CZvObj::ImportOld(CFile*, UINT, const LegacyLayoutRecord*) {
    return 0;
}

// ------------------------------------------------------------------ handles

void CZvObj::GetHandle(POINT& out, int n, int) const {
    // Handles are numbered row by row from the top left: 1 to 3 on top, 4 and 5 at the sides, 6 to
    // 8 below, so opposite handles add up to 9. GetHandleCursor, MoveHandleInRect and
    // ConstrainHandlePoint depend on the same numbering.
    const CRect& r = m_position;
    // Summed in 64 bits, since two edges of 2,000,000,000 would overflow 32 bits before the
    // halving.
    const LONG cx = LONG((std::int64_t(r.left) + r.right) / 2);
    const LONG cy = LONG((std::int64_t(r.top) + r.bottom) / 2);
    switch (n) {
    case 1:
        out = {r.left, r.top};
        break;
    case 2:
        out = {cx, r.top};
        break;
    case 3:
        out = {r.right, r.top};
        break;
    case 4:
        out = {r.left, cy};
        break;
    case 5:
        out = {r.right, cy};
        break;
    case 6:
        out = {r.left, r.bottom};
        break;
    case 7:
        out = {cx, r.bottom};
        break;
    case 8:
        out = {r.right, r.bottom};
        break;
    default:
        out = {r.left, r.top};
        break;
    }
}

int CZvObj::GetHandleCount(int) const {
    return 8;
}

void CZvObj::GetHandleRect(RECT& out, int n, const IObjView* view, int mode) const {
    POINT p;
    GetHandle(p, n, mode);
    // Without a view the tolerance is 0 and the rectangle is empty, so no point can lie in it.
    CSize tol = view ? view->GetHitTolerance() : CSize(0, 0);
    out = RECT{p.x - tol.cx, p.y - tol.cy, p.x + tol.cx, p.y + tol.cy};
}

UINT CZvObj::GetHandleCursor(int n, int) const {
    switch (n) {
    case 1:
    case 8:
        return ZV_CURSOR_SIZENWSE;
    case 2:
    case 7:
        return ZV_CURSOR_SIZENS;
    case 3:
    case 6:
        return ZV_CURSOR_SIZENESW;
    case 4:
    case 5:
        return ZV_CURSOR_SIZEWE;
    default:
        return ZV_CURSOR_HANDLE;
    }
}

// For a selected object the result is a handle number, or 0 even when the point is inside the
// body. For an unselected one it is 1 inside the rectangle and 0 outside.
int CZvObj::HitTest(POINT point, const IObjView* view, BOOL selected) const {
    if (selected) {
        // Runs from the highest number down, so where handles overlap on a very small object the
        // bottom right one wins.
        for (int n = GetHandleCount(ZV_TRACK_SELECT); n >= 1; --n) {
            RECT r;
            GetHandleRect(r, n, view, ZV_TRACK_SELECT);
            if (CRect(r).PtInRect(point))
                return n;
        }
        return 0;
    }
    return m_position.PtInRect(point) ? 1 : 0;
}

BOOL CZvObj::Intersects(const RECT& rect) const {
    // Works on normalized copies, because a drag can leave left greater than right and
    // IntersectRect would then find nothing. Rectangles that only share an edge, such as 0-10 and
    // 10-20, do not intersect.
    CRect a(m_position), b(rect);
    a.NormalizeRect();
    b.NormalizeRect();
    CRect c;
    return c.IntersectRect(a, b);
}

// Moves only the edges that belong to the handle and does not normalize: handle 4 of a rectangle
// from 0 to 100, dragged to 150, gives left 150 and right 100. Numbers outside 1 to 8 act like
// handle 1.
void CZvObj::MoveHandleInRect(int n, POINT p, RECT& r) {
    switch (n) {
    case 1:
        r.left = p.x;
        r.top = p.y;
        break;
    case 2:
        r.top = p.y;
        break;
    case 3:
        r.right = p.x;
        r.top = p.y;
        break;
    case 4:
        r.left = p.x;
        break;
    case 5:
        r.right = p.x;
        break;
    case 6:
        r.left = p.x;
        r.bottom = p.y;
        break;
    case 7:
        r.bottom = p.y;
        break;
    case 8:
        r.right = p.x;
        r.bottom = p.y;
        break;
    default:
        r.left = p.x;
        r.top = p.y;
        break;
    }
}

BOOL CZvObj::MoveHandleTo(int n, POINT point, int) {
    // Changes a copy and hands it to MoveTo, so that a derived MoveTo sees the new rectangle and
    // the result tells whether anything changed.
    RECT r = m_position;
    MoveHandleInRect(n, point, r);
    return MoveTo(r);
}

// Keeps the proportions of start while a corner is dragged, by pushing out whichever side is too
// short. With start 200 x 100, handle 8 and the anchor at (0, 0), the point (100, 80) needs a
// width of 80 * 200 / 100 = 160, so it becomes (160, 80). Side handles and other modes get the
// point back as it is.
void CZvObj::ConstrainHandlePoint(POINT& out, int n, POINT point, int mode,
                                  const RECT& start) const {
    out = point;
    if (mode != ZV_TRACK_SELECT || (n != 1 && n != 3 && n != 6 && n != 8))
        return;
    const CRect& r = m_position;
    // The corner opposite the handle, which stays put during the drag.
    const POINT anchor = n == 1   ? POINT{r.right, r.bottom}
                         : n == 3 ? POINT{r.left, r.bottom}
                         : n == 6 ? POINT{r.right, r.top}
                                  : POINT{r.left, r.top};
    // 64-bit values, because the products below can pass 32 bits: 50,000 * 50,000 is 2.5 billion.
    const std::int64_t dx = std::int64_t(point.x) - anchor.x;
    const std::int64_t dy = std::int64_t(point.y) - anchor.y;
    const std::int64_t w = std::int64_t(start.right) - start.left;
    const std::int64_t h = std::int64_t(start.bottom) - start.top;
    // A start without width or height has no proportion to keep. That side is pinned to the
    // anchor, and the return that follows keeps the divisions below from dividing by zero.
    if (w == 0)
        out.x = anchor.x;
    if (h == 0)
        out.y = anchor.y;
    if (w == 0 || h == 0)
        return;
    const std::int64_t a = std::llabs(dy * w / h);
    if (a > std::llabs(dx))
        out.x = LONG(anchor.x + Sign(dx) * a);
    const std::int64_t b = std::llabs(dx * h / w);
    if (b > std::llabs(dy))
        out.y = LONG(anchor.y + Sign(dy) * b);
}

// ------------------------------------------------------------------ attributes

void CZvObj::GetTypeName(CString& out) const {
    out.LoadString(IDS_ZVOBJ_OBJECT);
}

CZvPanel* CZvObj::GetPanel() const {
    static CZvPanelSlot slot;
    return slot.Get<CZvPanel>();
}

// An answer of 0 means the object lacks the group: CopyAttrs and LoadAttrsFromPanel then reset it,
// SaveAttrsToPanel leaves the panel's value alone, and SetRotation refuses.
DWORD CZvObj::GetAttrMask(DWORD mask) const {
    return mask & 63;
}

void CZvObj::ResetGroup(DWORD group) {
    switch (group) {
    case ZV_ATTR_BRUSH:
        m_brush = kZvDefaultBrush;
        break;
    case ZV_ATTR_PEN:
        m_pen = kZvDefaultPen;
        break;
    case ZV_ATTR_COLORS:
        m_pen.color = kZvDefaultPen.color;
        m_brush.color = kZvDefaultBrush.color;
        m_backColor = kZvDefaultBackColor;
        break;
    case ZV_ATTR_DRAWMODE:
        m_nDrawMode = kZvDefaultDrawMode;
        break;
    }
}

// From the panel, brush and pen come without their colours, which arrive only with ZV_ATTR_COLORS.
// From another object the colour belongs to the brush or pen, so copying one of those groups alone
// brings it along.
void CZvObj::TakeGroup(DWORD group, const ZvPen& pen, const ZvBrush& brush, COLORREF back, int mode,
                       bool fromPanel) {
    switch (group) {
    case ZV_ATTR_BRUSH:
        m_brush.style = brush.style;
        m_brush.hatch = brush.hatch;
        if (!fromPanel)
            m_brush.color = brush.color;
        break;
    case ZV_ATTR_PEN:
        m_pen.style = pen.style;
        m_pen.widthX = pen.widthX;
        m_pen.widthY = pen.widthY;
        if (!fromPanel)
            m_pen.color = pen.color;
        break;
    case ZV_ATTR_COLORS:
        m_pen.color = pen.color;
        m_brush.color = brush.color;
        m_backColor = back;
        break;
    case ZV_ATTR_DRAWMODE:
        m_nDrawMode = mode;
        break;
    }
}

namespace {
// Colours must come after brush and pen: resetting either of those also writes its default colour,
// which the colour group then replaces.
constexpr DWORD kGroups[] = {ZV_ATTR_BRUSH, ZV_ATTR_PEN, ZV_ATTR_COLORS, ZV_ATTR_DRAWMODE};

// Only these two exact values are rewritten; any other mask passes unchanged and must contain a
// ZV_ATTR_BASE bit for the callers to act.
DWORD PanelMask(DWORD mask) {
    return (mask == ZV_ATTR_ALL || mask == ZV_ATTR_OWN) ? DWORD(ZV_ATTR_BASE) : mask;
}
} // namespace

// A mask of 0 stands for ZV_ATTR_BASE, and a null source resets each chosen group to its default.
BOOL CZvObj::CopyAttrs(const CZvObj* source, DWORD mask) {
    if (mask == 0)
        mask = ZV_ATTR_BASE;
    for (DWORD g : kGroups) {
        if (!(mask & g))
            continue;
        if (GetAttrMask(g) && source)
            TakeGroup(g, source->m_pen, source->m_brush, source->m_backColor, source->m_nDrawMode,
                      false);
        else
            ResetGroup(g);
    }
    return TRUE;
}

BOOL CZvObj::LoadAttrsFromPanel(DWORD mask, int, CObject* holder) {
    // A holder that is not a CZvPanel gives null and so FALSE; there is no fallback to the current
    // panel.
    CZvPanel* panel = holder ? DYNAMIC_DOWNCAST(CZvPanel, holder) : GetPanel();
    mask = PanelMask(mask);
    if (!panel || !(mask & ZV_ATTR_BASE))
        return FALSE;
    for (DWORD g : kGroups) {
        if (!(mask & g))
            continue;
        if (GetAttrMask(g))
            TakeGroup(g, panel->m_pen, panel->m_brush, panel->m_backColor, panel->m_nDrawMode,
                      true);
        else
            ResetGroup(g);
    }
    return TRUE;
}

BOOL CZvObj::SaveAttrsToPanel(DWORD mask, int colorSelector, CObject* holder) {
    CZvPanel* panel = holder ? DYNAMIC_DOWNCAST(CZvPanel, holder) : GetPanel();
    mask = PanelMask(mask);
    if (!panel || !(mask & ZV_ATTR_BASE))
        return FALSE;
    // Groups this object lacks are skipped rather than reset, so saving does not overwrite panel
    // settings it knows nothing about.
    if ((mask & ZV_ATTR_BRUSH) && GetAttrMask(ZV_ATTR_BRUSH)) {
        panel->m_brush.style = m_brush.style;
        panel->m_brush.hatch = m_brush.hatch;
    }
    if ((mask & ZV_ATTR_PEN) && GetAttrMask(ZV_ATTR_PEN)) {
        panel->m_pen.style = m_pen.style;
        panel->m_pen.widthX = m_pen.widthX;
        panel->m_pen.widthY = m_pen.widthY;
    }
    if ((mask & ZV_ATTR_COLORS) && GetAttrMask(ZV_ATTR_COLORS)) {
        IObjShellHost* host = GetObjShellHost();
        // The selector uses the numbers of GetColor: 1 brush, 2 pen, 3 back colour, with 0 for all
        // three. The panel is updated before the host is told.
        if (colorSelector == 0 || colorSelector == 1) {
            panel->m_brush.color = m_brush.color;
            if (host)
                host->PostPanelColor(1, m_brush.color);
        }
        if (colorSelector == 0 || colorSelector == 2) {
            panel->m_pen.color = m_pen.color;
            if (host)
                host->PostPanelColor(2, m_pen.color);
        }
        if (colorSelector == 0 || colorSelector == 3) {
            panel->m_backColor = m_backColor;
            if (host)
                host->PostPanelColor(3, m_backColor);
        }
    }
    if ((mask & ZV_ATTR_DRAWMODE) && GetAttrMask(ZV_ATTR_DRAWMODE))
        panel->m_nDrawMode = m_nDrawMode;
    return TRUE;
}

// Any number other than 1 or 2 means the back colour; SetColor has to choose the same way.
COLORREF CZvObj::GetColor(int n) const {
    return n == 1 ? m_brush.color : n == 2 ? m_pen.color : m_backColor;
}

COLORREF CZvObj::SetColor(int n, COLORREF color) {
    COLORREF& c = n == 1 ? m_brush.color : n == 2 ? m_pen.color : m_backColor;
    COLORREF old = c;
    c = color;
    return old;
}

COLORREF CZvObj::GetContrastColor() const {
    IObjShellHost* host = GetObjShellHost();
    COLORREF window = host ? host->GetSysWindowColor() : RGB(255, 255, 255);
    // The window colour would vanish against a brush or pen of the same colour, so the back colour
    // is used then: a white brush on a white window gives m_backColor.
    return (window == m_brush.color || window == m_pen.color) ? m_backColor : window;
}

// ------------------------------------------------------------------ editing

CZvObj* CZvObj::Clone() const {
    // Makes a plain CZvObj, so each derived class needs its own override to keep its type and
    // fields. CopyBase replaces what the constructor took from the panel, and the caller owns the
    // copy.
    CZvObj* copy = new CZvObj(m_position);
    copy->CopyBase(this);
    return copy;
}

BOOL CZvObj::Offset(int dx, int dy) {
    if (dx == 0 && dy == 0)
        return FALSE;
    m_position.OffsetRect(dx, dy);
    return TRUE;
}

// Stores the rectangle as given, without normalizing it. FALSE means it was already there and
// nothing needs redrawing.
BOOL CZvObj::MoveTo(const RECT& rect) {
    if (m_position == rect)
        return FALSE;
    m_position = rect;
    return TRUE;
}

BOOL CZvObj::OnOpen(IObjView*) {
    return OnEditProperties();
}

BOOL CZvObj::OnEditProperties() {
    IObjShellHost* host = GetObjShellHost();
    if (!host)
        return FALSE;
    CString caption;
    GetTypeName(caption);
    return host->RunObjectProperties(this, caption, 7);
}

BOOL CZvObj::SetRotation(int angle) {
    if (!GetAttrMask(ZV_ATTR_ROTATION) || angle == m_nRotation)
        return FALSE;
    POINT pts[2] = {{m_position.left, m_position.top}, {m_position.right, m_position.bottom}};
    // Turns only by the difference, so going from 90 to 270 turns by 180. Two opposite corners are
    // enough to rebuild the rectangle, but they may have changed sides, hence the normalizing.
    // Angles are compared as they stand: 360 is not taken as equal to 0.
    RotatePoints(m_position, pts, 2, angle - m_nRotation);
    m_position = CRect(pts[0], pts[1]);
    m_position.NormalizeRect();
    m_nRotation = angle;
    return TRUE;
}

// The object must have been made with new and must not be touched after this call.
void CZvObj::Remove() {
    delete this;
}

void CZvObj::Invalidate(IObjView* view) {
    if (view) {
        RECT r = m_position;
        view->LabelRectToClient(r);
        CRect c(r);
        const int grow = view->IsActiveLabelView() ? 5 : 1;
        // Grown after the conversion, so the margin is in client units and does not depend on the
        // zoom. Without a view the document passes the update on to its views.
        c.InflateRect(grow, grow);
        view->InvalidateClientRect(c, FALSE);
    } else if (m_pDocument) {
        m_pDocument->UpdateObjectViews(this);
    }
}

BOOL CZvObj::Query(int code, LPARAM, void* out) {
    switch (code) {
    case ZV_QUERY_LABEL_OBJECT:
        return TRUE;
    case ZV_QUERY_NATURAL_RECT:
        // Fills out and still answers FALSE, so FALSE does not mean that out was left untouched.
        if (out)
            *static_cast<RECT*>(out) = m_position;
        return FALSE;
    case ZV_QUERY_MERGE_LINK:
        return HasMergeLink();
    case ZV_QUERY_EMPTY_POSITION:
        return m_position.IsRectEmpty();
    default:
        return FALSE;
    }
}

void CZvObj::GetText(CString& out) const {
    out.Empty();
}
void CZvObj::SetText(const CString&, int) {}
BOOL CZvObj::PasteData(COleDataObject*) {
    return FALSE;
}
BOOL CZvObj::CopyData(COleDataSource*) {
    return FALSE;
}

BOOL CZvObj::SetMergeLink(CDBMergeField* field, LPARAM) {
    m_pMergeField = field;
    return TRUE;
}

void CZvObj::Merge(IObjMergeLink* merge, BOOL showNames) {
    // The marker must be stopped here, since the merge link would take it for a real field.
    if (!merge || !m_pMergeField || m_pMergeField == LegacyLinkMarker())
        return;
    CString text;
    if (showNames)
        merge->GetFieldName(text, m_pMergeField);
    else
        merge->GetFieldText(text, m_pMergeField);
    // Does nothing in this class, where SetText is empty; a class that shows text gets the merged
    // value through its override.
    SetText(text, 0);
}

void CZvObj::StepNumbering(int) {}

// ------------------------------------------------------------------ pages

int DrawModeFromChecks(BOOL transparent, BOOL inverted) {
    if (transparent)
        return inverted ? ZV_R2_NOTMASKPEN : ZV_R2_MASKPEN;
    return inverted ? ZV_R2_NOTCOPYPEN : ZV_R2_COPYPEN;
}

void CZvObj::ExchangeLineAttrs(CDrawDlgData* page, BOOL toObject) {
    if (!toObject) {
        // Scales the pen width by 4/10 and holds it to 1 to 20: 25 shows as 10, 0 as 1 and 100 as
        // 20.
        int w = MulDiv(m_pen.widthX, 4, 10);
        page->m_nWidth = w < 1 ? 1 : (w > 20 ? 20 : w);
        page->m_brushStyle = m_brush.style;
        page->m_brushColor = m_brush.color;
        page->m_brushHatch = m_brush.hatch;
        page->m_penStyle = m_pen.style;
        page->m_penWidthX = m_pen.widthX;
        page->m_penWidthY = m_pen.widthY;
        page->m_penColor = m_pen.color;
        // Undoes DrawModeFromChecks. A mode outside its four values leaves both checks clear.
        page->m_bTransparent = m_nDrawMode == ZV_R2_NOTMASKPEN || m_nDrawMode == ZV_R2_MASKPEN;
        page->m_bInverted = m_nDrawMode == ZV_R2_NOTCOPYPEN || m_nDrawMode == ZV_R2_NOTMASKPEN;
        page->m_bBrushEnabled = GetAttrMask(ZV_ATTR_BRUSH) != 0;
        page->m_bPenEnabled = GetAttrMask(ZV_ATTR_PEN) != 0;
        page->m_bModeEnabled = GetAttrMask(ZV_ATTR_DRAWMODE) != 0;
        return;
    }
    // An untouched page must not write back: its width was clamped and its mode reduced to two
    // checks, so the object could change without any edit.
    if (!page->m_bChanged)
        return;
    m_brush = ZvBrush{page->m_brushStyle, page->m_brushColor, page->m_brushHatch};
    m_pen = ZvPen{page->m_penStyle, page->m_penWidthX, page->m_penWidthY, page->m_penColor};
    // Overrides the widths set on the line above and makes both directions equal: 10 on the page
    // gives 25.
    m_pen.widthX = m_pen.widthY = MulDiv(page->m_nWidth, 10, 4);
    m_nDrawMode = DrawModeFromChecks(page->m_bTransparent, page->m_bInverted);
}

void CZvObj::ExchangeColors(CColorDlgData* page, BOOL toObject) {
    if (!toObject) {
        page->m_brushColor = m_brush.color;
        page->m_backColor = m_backColor;
        page->m_penColor = m_pen.color;
        page->m_brushLabel = GetAttrMask(ZV_ATTR_BRUSH) ? -1 : 0;
        page->m_penLabel = GetAttrMask(ZV_ATTR_PEN) ? -1 : 0;
        page->m_backLabel = GetAttrMask(ZV_ATTR_BACK) ? -1 : 0;
        return;
    }
    if (!page->m_bChanged)
        return;
    m_brush.color = page->m_brushColor;
    m_pen.color = page->m_penColor;
    m_backColor = page->m_backColor;
}

BOOL CZvObj::ExchangePosition(CPosDlgData* page, BOOL toObject) {
    if (!m_pDocument)
        return FALSE;
    if (!toObject) {
        page->m_rect = m_position;
        // The page counts quarter turns, so 270 degrees is 3 there and is multiplied by 90 on the
        // way back.
        page->m_nRotation = m_nRotation / 90;
        page->m_bRotationEnabled = GetAttrMask(ZV_ATTR_ROTATION) != 0;
        return TRUE;
    }
    // The move comes before the turn, so the rotation applies to the new rectangle.
    if (page->m_nChanges & 1)
        MoveTo(page->m_rect);
    if (page->m_nChanges & 2)
        SetRotation(page->m_nRotation * 90);
    return TRUE;
}
