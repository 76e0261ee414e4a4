/*
 * Draws a decorative border around an object's rectangle and keeps the defaults that new borders
 * start from. Draw picks the route by category: 0 and 1 cut a cell from a bitmap sheet and lay its
 * corners and edges, 2 stretches a vector shape. Category, style and centre flag travel between
 * the object and its panel through LoadAttrsFromPanel and SaveAttrsToPanel, and to a copy through
 * CopyClassAttrs. The panel corrects values outside the tables when it reads them, while the
 * object keeps them, so the drawing code tests them again.
 */
#include "graphics/picture/frame_obj.h"

#include "document/label/zvdoc.h"
#include "document/objects/obj_attrs.h"
#include "document/objects/obj_drawcontext.h"
#include "document/objects/obj_seams.h"
#include "graphics/picture/vector_shape.h"
#include "platform/core/editor_services.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdiobj.h"
#include "platform/gdi/pen.h"

#include <QImage>
#include <QTransform>

#include <algorithm>
#include <cstdlib>

// The class names and the order of the fields in the two Serialize methods form the stored format,
// so renaming or reordering makes existing archives unreadable.
IMPLEMENT_SERIAL(CFramePanel, CZvPanel, 0)
IMPLEMENT_SERIAL(CFrameObj, CZvObj, 0)

namespace {
const char kSection[] = "Objects\\Frame";
// Indexed by category: styles run from 0 to one less than the count, so category 1 accepts 0 to 9.
constexpr int kStyleCounts[3] = {20, 10, 45};
// The frame's groups: pen, colours and rotation.
constexpr DWORD kFrameGroups = ZV_ATTR_PEN | ZV_ATTR_COLORS | ZV_ATTR_ROTATION;

// The frame sheets of the resource library: [category][high resolution].
constexpr UINT kFrameSheets[2][2] = {{507, 506}, {504, 505}};
// A sheet holds square cells, ten to a row, so the cell side follows from the sheet width and
// style 13 sits in column 3 of row 1.
constexpr int kCellsPerRow = 10;

// The style's cell of a frame sheet, turned by the rotation (quarter turns)
// and stretched to a one-bit bitmap of side `side`. FALSE when the sheet is
// missing, holds no such cell, or the copy fails.
BOOL MakeFrameCell(UINT sheetId, int style, int rotation, BOOL preview, BOOL highRes, CBitmap& out,
                   int& side) {
    QImage sheet;
    if (style < 0 || !LoadObjBitmap(sheetId, sheet))
        return FALSE;
    // The cell is later split into thirds, so a side below 3 pixels is refused; the second test
    // refuses a style whose row lies wholly or partly below the sheet.
    const int p = sheet.width() / kCellsPerRow;
    const int col = style % kCellsPerRow, row = style / kCellsPerRow;
    if (p < 3 || (row + 1) * p > sheet.height())
        return FALSE;
    // Four label units a pixel of the screen sheet, two of the high-resolution one.
    side = preview ? p : MulDiv(p, 720, highRes ? 360 : 180);
    // The turn happens on the square cell before stretching, so its side stays p. An angle that is
    // not a multiple of 90 leaves the cell unturned.
    QImage cell = sheet.copy(col * p, row * p, p, p);
    if (rotation % 90 == 0 && rotation % 360 != 0)
        cell = cell.transformed(QTransform().rotate(rotation));
    CBitmap whole;
    if (!whole.Attach(CreateBitmapFromImage(cell)))
        return FALSE;
    // For p = 96 a screen cell becomes 384 units wide and a high-resolution one 192, while a
    // preview keeps 96.
    const RECT part{0, 0, p, p}, size{0, 0, side, side};
    return CopyToMonoBitmap(&whole, &out, &part, &size);
}

// A stored category or style as the drawing can use it.
int ValidCategory(int category) {
    return category >= 0 && category <= 2 ? category : 0;
}
int ValidStyle(int category, int style) {
    return style >= 0 && style < FrameStyleCount(category) ? style : 0;
}
} // namespace

int FrameStyleCount(int category) {
    // The double modulo also folds negative categories into the table: -1 gives 2 and so 45
    // styles, and 4 gives 1 and so 10.
    return kStyleCounts[((category % 3) + 3) % 3];
}

// --- defaults holder

void CFramePanel::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << WORD(m_nCategory) << WORD(m_nStyle) << WORD(m_bCenter ? 1 : 0);
    } else {
        WORD category = 0, style = 0, center = 0;
        ar >> category >> style >> center;
        // The category is corrected first because the style limit depends on it. A stored category
        // 9 becomes 0, and a style of 25 then becomes 0 too, as category 0 has 20 styles.
        m_nCategory = ValidCategory(category);
        m_nStyle = ValidStyle(m_nCategory, style);
        m_bCenter = center != 0;
    }
}

void CFramePanel::SaveSettings() {
    CEditorServices& p = EditorServices();
    p.WriteInt(kSection, "Category", m_nCategory);
    p.WriteInt(kSection, "Style", m_nStyle);
    p.WriteInt(kSection, "Center", m_bCenter ? 1 : 0);
}

void CFramePanel::LoadSettings() {
    CEditorServices& p = EditorServices();
    m_nCategory = ValidCategory(p.GetInt(kSection, "Category", 0));
    m_nStyle = ValidStyle(m_nCategory, p.GetInt(kSection, "Style", 0));
    m_bCenter = p.GetInt(kSection, "Center", 1) != 0;
    CZvPanel::LoadSettings();
}

// --- the object

CFrameObj::CFrameObj() {
    // A virtual call made in a constructor reaches this class's own override, so the base groups
    // and the frame attributes both start from the shared panel.
    LoadAttrsFromPanel(ZV_ATTR_ALL, 0, nullptr);
}

CFrameObj::CFrameObj(const CRect& position) : CZvObj(position) {
    LoadAttrsFromPanel(ZV_ATTR_ALL, 0, nullptr);
}

void CFrameObj::Serialize(CArchive& ar) {
    CZvObj::Serialize(ar);
    if (ar.IsStoring()) {
        // The leading zero word is part of the record and is read and dropped below; leaving it
        // out would shift the three fields that follow.
        ar << WORD(0) << WORD(m_nCategory) << WORD(m_nStyle) << WORD(m_bCenter ? 1 : 0);
    } else {
        WORD reserved = 0, category = 0, style = 0, center = 0;
        ar >> reserved >> category >> style >> center;
        // Values outside the tables draw no frame; they are kept as read.
        m_nCategory = category;
        m_nStyle = style;
        m_bCenter = center != 0;
    }
}

void CFrameObj::GetTypeName(CString& out) const {
    if (!out.LoadString(IDS_ZV_FRAME))
        out = "Frame";
}

CZvPanel* CFrameObj::GetPanel() const {
    // The static slot gives every frame object the same panel, which is how the settings of one
    // frame become the defaults of the next.
    static CZvPanelSlot slot;
    return slot.Get<CFramePanel>();
}

DWORD CFrameObj::GetAttrMask(DWORD mask) const {
    return mask & kFrameGroups;
}

BOOL CFrameObj::LoadAttrsFromPanel(DWORD mask, int colorSelector, CObject* panel) {
    BOOL result = FALSE;
    // ZV_ATTR_OWN asks for the frame attributes alone, so the base is skipped. With ZV_ATTR_ALL
    // the base answer stands if the holder turns out not to be a CFramePanel.
    if (mask != ZV_ATTR_OWN)
        result = CZvObj::LoadAttrsFromPanel(mask, colorSelector, panel);
    if (mask == ZV_ATTR_OWN || mask == ZV_ATTR_ALL) {
        CObject* holder = panel ? panel : GetPanel();
        if (auto* p = holder ? DYNAMIC_DOWNCAST(CFramePanel, holder) : nullptr) {
            m_nCategory = p->m_nCategory;
            m_nStyle = p->m_nStyle;
            m_bCenter = p->m_bCenter;
            result = TRUE;
        }
    }
    return result;
}

BOOL CFrameObj::SaveAttrsToPanel(DWORD mask, int colorSelector, CObject* panel) {
    BOOL result = FALSE;
    if (mask != ZV_ATTR_OWN)
        result = CZvObj::SaveAttrsToPanel(mask, colorSelector, panel);
    if (mask == ZV_ATTR_OWN || mask == ZV_ATTR_ALL) {
        CObject* holder = panel ? panel : GetPanel();
        if (auto* p = holder ? DYNAMIC_DOWNCAST(CFramePanel, holder) : nullptr) {
            // The object may carry values from a file that match no frame, so they are corrected
            // on the way to the panel and do not spread to new objects. The style is checked
            // against the category just written.
            p->m_nCategory = ValidCategory(m_nCategory);
            p->m_nStyle = ValidStyle(p->m_nCategory, m_nStyle);
            p->m_bCenter = m_bCenter;
            result = TRUE;
        }
    }
    return result;
}

CZvObj* CFrameObj::Clone() const {
    auto* copy = new CFrameObj;
    copy->CopyBase(this);
    // The constructor has filled the copy from the panel; mask 0 replaces both the base groups and
    // the frame attributes with this object's.
    copy->CopyClassAttrs(this, 0);
    return copy;
}

BOOL CFrameObj::CopyClassAttrs(const CFrameObj* other, DWORD mask) {
    if (!other)
        return FALSE;
    if (mask == 0)
        CopyAttrs(other, ZV_ATTR_ALL);
    m_nCategory = other->m_nCategory;
    m_nStyle = other->m_nStyle;
    m_bCenter = other->m_bCenter;
    return TRUE;
}

void CFrameObj::Draw(CDC* dc, UINT flags) {
    // The bitmap route indexes kFrameSheets by category and relies on this test to keep it at 0 or
    // 1. For any other category the base drawing alone runs.
    if (m_nCategory == 0 || m_nCategory == 1)
        DrawBitmapFrame(dc, flags);
    else if (m_nCategory == 2)
        DrawVectorFrame(dc, flags);
    CZvObj::Draw(dc, flags);
}

void CFrameObj::DrawVectorFrame(CDC* dc, UINT flags) {
    // A style read from a file that no frame has draws nothing.
    if (m_nStyle < 0 || m_nStyle >= FrameStyleCount(2))
        return;
    // Shapes count from 1 where styles count from 0: style 31 is shape 32, the last one outlined,
    // and style 32 is shape 33, filled without a pen.
    const int shape = m_nStyle + 1;
    CObjDrawContext ctx;
    ctx.Select(dc, this, flags);
    const COLORREF color = ctx.SelectedPen().color;
    // The finer frames (above 32) are ornaments that an outline would blur.
    CPen pen(shape <= 32 ? PS_SOLID : PS_NULL, 1, color);
    CBrush brush(color);
    CPen* oldPen = dc->SelectObject(&pen);
    CBrush* oldBrush = dc->SelectObject(&brush);
    // Alternate filling leaves a hole where one contour lies inside another, so the inside of a
    // border stays open.
    const int oldFill = dc->SetPolyFillMode(ALTERNATE);
    CRect target = m_position;
    target.NormalizeRect();
    target.DeflateRect(1, 1);
    CVectorShape renderer(zv::backdrop::kFrameSet);
    // Preview cells show every frame whole, without the kept ends.
    renderer.DrawStretched(dc, shape, &target, m_nRotation,
                           (flags & ZV_DRAW_PREVIEW) ? FALSE : m_bCenter);
    // The pen and brush are locals, so both must leave the device context before they are
    // destroyed at the end of the function.
    dc->SetPolyFillMode(oldFill);
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
    ctx.Restore(dc);
}

void CFrameObj::DrawBitmapFrame(CDC* dc, UINT flags) {
    BOOL highRes = FALSE;
    if (dc->IsPrinting()) {
        if (auto* doc = dynamic_cast<CZvDoc*>(m_pDocument)) {
            SIZE res{0, 0};
            doc->GetLayout().GetResolution(res);
            highRes = res.cx > 180;
        }
    }
    CBitmap cell;
    int c = 0;
    if (!MakeFrameCell(kFrameSheets[m_nCategory][highRes ? 1 : 0], m_nStyle, m_nRotation,
                       (flags & ZV_DRAW_PREVIEW) != 0, highRes, cell, c))
        return;
    // The cell is 3 x 3 pieces: corners, edge tiles and an unused centre.
    const int t = c / 3;
    if (t <= 0)
        return;
    CRect r = m_position;
    r.NormalizeRect();
    // The size is cut to whole pieces so that no edge tile is split. With t = 128 a width of 1000
    // becomes 896, and the added 1 lets 1023 count as 1024.
    r.right = r.left + ((r.Width() + 1) / t) * t;
    r.bottom = r.top + ((r.Height() + 1) / t) * t;

    CObjDrawContext ctx;
    ctx.Select(dc, this, flags);
    // GDI paints the 0 bits of a one-bit bitmap in the text colour when it copies to a colour
    // surface, so the pen colour is passed that way.
    const COLORREF oldText = dc->SetTextColor(ctx.SelectedPen().color);
    // 720 label units make an inch, so mapping that length to device units gives the device's dots
    // per inch, which selects the stretch mode.
    POINT inch[2] = {{0, 0}, {720, 0}};
    dc->LPtoDP(inch, 2);
    const int perInch = std::abs(inch[1].x - inch[0].x);
    const int oldStretch =
        dc->SetStretchBltMode(perInch >= 90 && perInch <= 360 ? COLORONCOLOR : BLACKONWHITE);
    CDC mem;
    // A rectangle smaller than one piece in either direction gets no frame. At exactly two pieces
    // the corners meet, and the edge runs below are skipped because their length is 0.
    if (r.Width() >= t && r.Height() >= t && mem.CreateCompatibleDC(dc)) {
        CBitmap* old = mem.SelectObject(&cell);
        const int far = c - t;
        ctx.DrawTransparentBitmap(dc, r.left, r.top, t, t, &mem, 0, 0);
        ctx.DrawTransparentBitmap(dc, r.right - t, r.top, t, t, &mem, far, 0);
        ctx.DrawTransparentBitmap(dc, r.left, r.bottom - t, t, t, &mem, 0, far);
        ctx.DrawTransparentBitmap(dc, r.right - t, r.bottom - t, t, t, &mem, far, far);
        const int across = r.Width() - 2 * t, down = r.Height() - 2 * t;
        if (across > 0) {
            ctx.TileBitmap(dc, r.left + t, r.top, across, t, &mem, t, 0, t, t);
            ctx.TileBitmap(dc, r.left + t, r.bottom - t, across, t, &mem, t, far, t, t);
        }
        if (down > 0) {
            ctx.TileBitmap(dc, r.left, r.top + t, t, down, &mem, 0, t, t, t);
            ctx.TileBitmap(dc, r.right - t, r.top + t, t, down, &mem, far, t, t, t);
        }
        // The cell bitmap has to be out of the memory context before either of them is destroyed.
        mem.SelectObject(old);
    }
    dc->SetStretchBltMode(oldStretch);
    dc->SetTextColor(oldText);
    ctx.Restore(dc);
}

BOOL CFrameObj::OnEditProperties() {
    IObjShellHost* host = GetObjShellHost();
    if (!host)
        return FALSE;
    CString caption;
    GetTypeName(caption);
    // A frame of a label also gets the colour and position pages.
    return host->RunObjectProperties(this, caption, m_pDocument ? 6 : 0);
}
