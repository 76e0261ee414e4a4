/*
 * Draws the face montage as characters of the face fonts and connects its record with the defaults
 * holder, the archive and older files. The object and the panel each hold a MontageData, and
 * attribute loading and saving copy it whole between them. Part rectangles stay in design-square
 * units and are mapped onto the object's position when needed, so resizing the object scales the
 * face without touching the record. Draw switches to device units and calls DrawPart for the
 * visible parts in the fixed order; the parts are skipped while the font probe does not report the
 * fonts as ready.
 */
#include "graphics/montage/montage_obj.h"

#include "document/objects/obj_attrs.h"
#include "document/objects/obj_drawcontext.h"
#include "document/objects/obj_seams.h"
#include "platform/core/archive.h"
#include "platform/core/file.h"
#include "platform/core/services.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"
#include "platform/gdi/gdiobj.h"
#include "platform/gdi/pen.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

IMPLEMENT_SERIAL(CMontagePanel, CZvPanel, 0)
IMPLEMENT_SERIAL(CMontageObj, CZvObj, 0)

namespace {

// The face fonts are drawn as fonts embedded in the document would be.
constexpr BYTE kClipEmbedded = 0x80;
// Brush, pen, back colour, colours and rotation.
constexpr DWORD kMontageGroups = 47;
// Must cover what MontageData::ImportOld reads, whose last byte is the fourth effect at 0x8B,
// offset 139.
constexpr int kOldRecordSize = 140;

// The type serves as the key under which the probe is stored and found among the services.
struct MontageFontsSlot {
    using Value = MontageFontsProbe;
};

CString FaceName(int font) {
    CString name;
    name.Format("VT Face J%d", font);
    return name;
}

// A positive height is the cell height, and a width of 0 lets GDI pick the natural width. The
// angle, in tenths of a degree, is given for both the line and the characters, so they turn
// together.
BOOL MakeFaceFont(CFont& out, int font, int height, int width, int escapement) {
    return out.CreateFont(height, width, escapement, escapement, FW_DONTCARE, 0, 0, 0,
                          SYMBOL_CHARSET, OUT_DEFAULT_PRECIS, kClipEmbedded, DEFAULT_QUALITY,
                          VARIABLE_PITCH, FaceName(font).c_str());
}

// A face font of the cell height whose character ch fills the width: made at
// the natural width first to measure the character, then again at the width
// that stretches its advance to `width` (0: the natural width). The widths
// are measured along the character's own baseline, so upright.
BOOL MakeFittedFont(CDC* dc, CFont& out, int font, UINT ch, int height, int width, int escapement,
                    int* fittedOut = nullptr) {
    CFont natural;
    if (!MakeFaceFont(natural, font, height, 0, 0))
        return FALSE;
    int fitted = 0;
    if (width > 0) {
        CFont* old = dc->SelectObject(&natural);
        TEXTMETRIC tm{};
        ABC abc{};
        // The average width is scaled by wanted over measured advance, rounded: with an average of
        // 40, an advance of 50 and a wanted width of 100, the result is 4025 / 50 = 80. The
        // product is formed in 64 bits so that it cannot overflow. If measuring fails, fitted
        // stays 0 and the natural width is used.
        if (dc->GetTextMetrics(&tm) && dc->GetCharABCWidths(ch, ch, &abc)) {
            const int total = abc.abcA + int(abc.abcB) + abc.abcC;
            if (total > 0)
                fitted = int((std::int64_t(tm.tmAveCharWidth) * width + total / 2) / total);
        }
        // The font has to leave the context before natural is destroyed at the end of the
        // function.
        dc->SelectObject(old);
    }
    fitted = std::max(fitted, 0);
    if (fittedOut)
        *fittedOut = fitted;
    return MakeFaceFont(out, font, height, fitted, escapement);
}

// Draws a single one-byte character. The clip is the rectangle passed in, which for DrawPart is
// the whole object, so a part may reach beyond its own rectangle.
void Out(CDC* dc, POINT at, const RECT& clip, UINT ch) {
    const char c = char(ch & 0xFF);
    dc->ExtTextOut(at.x, at.y, ETO_CLIPPED, &clip, &c, 1, nullptr);
}

// A design-square rectangle turned by quarter turns (clockwise on the label)
// about the square's centre.
CRect TurnInSquare(const CRect& r, int quarters) {
    // Works on points with y running down. One quarter takes (100, 50, 300, 90) to the corners
    // (350, 100) and (310, 300), so a strip near the top ends up near the right side.
    auto turn = [&](POINT p) -> POINT {
        switch (quarters) {
        case 1:
            return {kMontageSquare - p.y, p.x};
        case 2:
            return {kMontageSquare - p.x, kMontageSquare - p.y};
        case 3:
            return {p.y, kMontageSquare - p.x};
        default:
            return p;
        }
    };
    const POINT a = turn({r.left, r.top}), b = turn({r.right, r.bottom});
    CRect out(a.x, a.y, b.x, b.y);
    // Turning swaps which corner is top-left; the example becomes (310, 100, 350, 300).
    out.NormalizeRect();
    return out;
}

CRect MapOnto(const CRect& design, const CRect& target) {
    // The edges are mapped separately from the target's origin, so parts that share a design edge
    // share a device edge too. For a target starting at 20 and 200 wide, design 100 maps to 20 +
    // 50 = 70.
    return CRect(target.left + MulDiv(design.left, target.Width(), kMontageSquare),
                 target.top + MulDiv(design.top, target.Height(), kMontageSquare),
                 target.left + MulDiv(design.right, target.Width(), kMontageSquare),
                 target.top + MulDiv(design.bottom, target.Height(), kMontageSquare));
}

int NormalRotation(int rotation) {
    // The remainder of a negative number is negative in C++, hence the added turn: -90 becomes
    // 270.
    return ((rotation % 360) + 360) % 360;
}

} // namespace

void SetMontageFontsProbe(MontageFontsProbe probe) {
    zv::CurrentServices().Set<MontageFontsSlot>(std::move(probe));
}

BOOL AreMontageFontsReady() {
    const MontageFontsProbe probe = zv::Service<MontageFontsSlot>();
    // Without a registered probe the answer is FALSE. The probe is asked again on each call, so
    // fonts that become ready later are noticed at the next drawing.
    return probe && probe();
}

// --- the defaults holder

void CMontagePanel::Serialize(CArchive& ar) {
    m_data.Serialize(ar);
}

void CMontagePanel::SaveSettings() {
    m_data.SaveSettings();
}

void CMontagePanel::LoadSettings() {
    m_data.LoadSettings();
    CZvPanel::LoadSettings();
}

// --- the object

CMontageObj::CMontageObj() {
    // The null holder makes LoadAttrsFromPanel use GetPanel(), so a new object starts with the
    // current defaults.
    LoadAttrsFromPanel(ZV_ATTR_ALL, 0, nullptr);
}

CMontageObj::CMontageObj(const CRect& position) : CZvObj(position) {
    LoadAttrsFromPanel(ZV_ATTR_ALL, 0, nullptr);
}

void CMontageObj::Serialize(CArchive& ar) {
    CZvObj::Serialize(ar);
    m_data.Serialize(ar);
}

void CMontageObj::GetTypeName(CString& out) const {
    if (!out.LoadString(IDS_ZV_MONTAGE))
        out = "Face Montage";
}

CZvPanel* CMontageObj::GetPanel() const {
    // The static slot is shared by the montage objects, so they load from and save to the same
    // defaults.
    static CZvPanelSlot slot;
    return slot.Get<CMontagePanel>();
}

DWORD CMontageObj::GetAttrMask(DWORD mask) const {
    return mask & kMontageGroups;
}

BOOL CMontageObj::LoadAttrsFromPanel(DWORD mask, int colorSelector, CObject* panel) {
    BOOL result = CZvObj::LoadAttrsFromPanel(mask, colorSelector, panel);
    // Compared for equality, not tested as bits: a mask for the pen alone leaves the face as it
    // is. A holder of another class fails the downcast and also leaves m_data unchanged.
    if (mask == ZV_ATTR_ALL || mask == ZV_ATTR_OWN) {
        CObject* holder = panel ? panel : GetPanel();
        if (auto* p = holder ? DYNAMIC_DOWNCAST(CMontagePanel, holder) : nullptr) {
            m_data = p->m_data;
            result = TRUE;
        }
    }
    return result;
}

BOOL CMontageObj::SaveAttrsToPanel(DWORD mask, int colorSelector, CObject* panel) {
    BOOL result = CZvObj::SaveAttrsToPanel(mask, colorSelector, panel);
    if (mask == ZV_ATTR_ALL || mask == ZV_ATTR_OWN) {
        // The mirror of LoadAttrsFromPanel: a null panel means the shared defaults, which then
        // apply to montage objects created later.
        CObject* holder = panel ? panel : GetPanel();
        if (auto* p = holder ? DYNAMIC_DOWNCAST(CMontagePanel, holder) : nullptr) {
            p->m_data = m_data;
            result = TRUE;
        }
    }
    return result;
}

CZvObj* CMontageObj::Clone() const {
    // The constructor fills the copy from the panel; the two calls that follow replace those
    // defaults with this object's values.
    auto* copy = new CMontageObj;
    copy->CopyBase(this);
    copy->CopyClassAttrs(this, 0);
    return copy;
}

BOOL CMontageObj::CopyClassAttrs(const CMontageObj* source, DWORD mask) {
    if (!source)
        return FALSE;
    // A mask of 0 asks for a full copy, common attributes included. The montage record is copied
    // whatever the mask is.
    if (mask == 0)
        CopyAttrs(source, ZV_ATTR_ALL);
    m_data = source->m_data;
    return TRUE;
}

BOOL CMontageObj::Query(int code, LPARAM argument, void* out) {
    // The natural shape is the largest square centred in the object, since the design is square.
    // The side is added back to the left and top so that odd sizes stay exact: (0, 0, 300, 201)
    // gives (50, 0, 251, 201). A null out still returns TRUE.
    if (code == ZV_QUERY_NATURAL_RECT) {
        CRect r = m_position;
        r.NormalizeRect();
        const int side = std::min(r.Width(), r.Height());
        const CPoint c((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        if (out)
            *static_cast<RECT*>(out) =
                CRect(c.x - side / 2, c.y - side / 2, c.x - side / 2 + side, c.y - side / 2 + side);
        return TRUE;
    }
    return CZvObj::Query(code, argument, out);
}

UINT CMontageObj::ImportOld(CFile* file, UINT version, const LegacyLayoutRecord* layout) {
    const UINT head = ReadOldHeader(file, layout);
    if (!head)
        return 0;
    BYTE rec[kOldRecordSize];
    try {
        // A short read or an exception returns 0 before m_data is touched, so the montage record
        // is either replaced as a whole or kept.
        if (file->Read(rec, sizeof rec) != sizeof rec)
            return 0;
    } catch (CException&) {
        return 0;
    }
    m_data.ImportOld(rec, version);
    return head + kOldRecordSize;
}

BOOL CMontageObj::GetPartRect(int part, RECT& out) const {
    if (!IsMontagePart(part))
        return FALSE;
    CRect pos = m_position;
    pos.NormalizeRect();
    out = MapOnto(m_data.rects[size_t(part)], pos);
    return TRUE;
}

void CMontageObj::SetPartRect(int part, const RECT& rect) {
    if (!IsMontagePart(part))
        return;
    CRect pos = m_position;
    pos.NormalizeRect();
    // The widths are divisors in the conversion below, so an object without area cannot take a
    // part.
    if (pos.Width() <= 0 || pos.Height() <= 0)
        return;
    CRect r(rect);
    r.NormalizeRect();
    // Moved back inside the object (a part larger than it keeps its top-left corner inside).
    if (r.right > pos.right)
        r.OffsetRect(pos.right - r.right, 0);
    if (r.bottom > pos.bottom)
        r.OffsetRect(0, pos.bottom - r.bottom);
    // Left and top are tested last so that they win for an oversized part. In an object from 0 to
    // 400, a part from 50 to 550 first moves to -100 and then back to 0.
    if (r.left < pos.left)
        r.OffsetRect(pos.left - r.left, 0);
    if (r.top < pos.top)
        r.OffsetRect(0, pos.top - r.top);
    // The inverse of MapOnto: in an object 200 wide, an offset of 50 becomes 100 in the design
    // square. Rounding can shift an edge slightly when a rectangle goes both ways.
    m_data.rects[size_t(part)] = CRect(MulDiv(r.left - pos.left, kMontageSquare, pos.Width()),
                                       MulDiv(r.top - pos.top, kMontageSquare, pos.Height()),
                                       MulDiv(r.right - pos.left, kMontageSquare, pos.Width()),
                                       MulDiv(r.bottom - pos.top, kMontageSquare, pos.Height()));
}

void CMontageObj::Draw(CDC* dc, UINT flags) {
    CRect pos = m_position;
    pos.NormalizeRect();
    if (!pos.IsRectEmpty() && AreMontageFontsReady()) {
        CObjDrawContext ctx;
        ctx.Select(dc, this, flags);
        // The part colour is the pen's (in monochrome drawing, the context's text colour).
        const COLORREF partColor = ctx.SelectedPen().color;
        // Saved after the context's selections, so RestoreDC has to run before ctx.Restore to undo
        // the two in reverse order.
        const int saved = dc->SaveDC();
        CRect device = pos;
        // The conversion needs the mapping still in force, so it comes before the switch to
        // MM_TEXT. A mapping with y running up would swap top and bottom, which NormalizeRect puts
        // right.
        dc->LPtoDP(&device);
        device.NormalizeRect();
        dc->SetMapMode(MM_TEXT);
        dc->SetViewportOrg(0, 0);
        dc->SetWindowOrg(0, 0);
        const UINT oldAlign = dc->SetTextAlign(TA_LEFT | TA_TOP);
        const int oldMode = dc->SetBkMode(TRANSPARENT);
        for (int part : kMontageDrawOrder)
            if (m_data.parts[size_t(part)] >= 1)
                DrawPart(dc, device, part, partColor);
        dc->SetBkMode(oldMode);
        dc->SetTextAlign(oldAlign);
        dc->RestoreDC(saved);
        ctx.Restore(dc);
    }
    CZvObj::Draw(dc, flags);
}

void CMontageObj::DrawPart(CDC* dc, const CRect& device, int part, COLORREF partColor) {
    const MontagePartInfo& info = MontagePart(part);
    // A number beyond the part's characters (a damaged or foreign record) draws
    // nothing rather than a character of another part.
    const UINT ch = MontageData::PartChar(part, m_data.parts[size_t(part)]);
    if (!ch)
        return;
    const int rotation = NormalRotation(m_nRotation);
    // The rectangle turns by the nearest quarter while the characters take the full angle: 44
    // degrees gives 0, 45 gives 1, and 315 gives 4, which wraps to 0.
    const int q = ((rotation + 45) / 90) % 4;
    const CRect r = MapOnto(TurnInSquare(m_data.rects[size_t(part)], q), device);
    // The reference point is the middle of the side where the top of the character lies. On odd
    // quarters the baseline runs along the rectangle's height, so width and height change places
    // for the font.
    CPoint ref;
    int gw = r.Width(), gh = r.Height();
    switch (q) {
    case 1:
        ref = CPoint(r.right, (r.top + r.bottom) / 2);
        std::swap(gw, gh);
        break;
    case 2:
        ref = CPoint((r.left + r.right) / 2, r.bottom);
        break;
    case 3:
        ref = CPoint(r.left, (r.top + r.bottom) / 2);
        std::swap(gw, gh);
        break;
    default:
        ref = CPoint((r.left + r.right) / 2, r.top);
        break;
    }
    if (gw <= 2 || gh <= 2)
        return;
    // The object's rotation is clockwise and GDI's counterclockwise, in tenths of a degree: 90
    // becomes 2700.
    const int escapement = rotation ? (360 - rotation) * 10 : 0;
    CFont font;
    int fitted = 0;
    if (!MakeFittedFont(dc, font, info.font, ch, gh, gw, escapement, &fitted))
        return;
    CFont upright;
    ABC abc{};
    BOOL measured = FALSE;
    // An upright twin at the fitted width supplies the character's measures, because those of a
    // turned font would not follow the baseline. If it cannot be made, the part is drawn without
    // centring.
    if (MakeFaceFont(upright, info.font, gh, fitted, 0)) {
        CFont* old = dc->SelectObject(&upright);
        measured = dc->GetCharABCWidths(ch, ch, &abc);
        dc->SelectObject(old);
    }
    if (info.flags & MONTAGE_CENTRE_FIX) {
        if (measured) {
            // Shifts the part by half the difference of its side bearings, so that the ink and not
            // the advance is centred. Upright, with 10 before and 4 after the ink, the offset is
            // -3. Part 1 skips this when the shift exceeds 2 pixels.
            const int offset = (abc.abcC - abc.abcA) / 2;
            if (!(part == 1 && std::abs(offset) > 2)) {
                if (rotation % 180 < 45)
                    ref.x += offset;
                else
                    ref.y -= offset;
            }
        }
    }
    // The characters are centred on the reference point along their own baseline
    // here, from their upright advance, so that turned parts sit where upright ones do.
    if (measured) {
        // Goes back half the advance along the baseline, as text starts at its left end. Device y
        // runs down, so the sine is added: turned by 90 degrees with an advance of 80, the start
        // lies 40 above the reference point.
        const double half = (abc.abcA + double(abc.abcB) + abc.abcC) / 2.0;
        const double angle = escapement * 3.14159265358979323846 / 1800.0;
        ref.x -= int(std::lround(half * std::cos(angle)));
        ref.y += int(std::lround(half * std::sin(angle)));
    }
    CFont* oldFont = dc->SelectObject(&font);
    const COLORREF oldText = dc->GetTextColor();
    if (!(info.flags & MONTAGE_OWN_COLOR))
        dc->SetTextColor(partColor);
    // Layers for a filled part, from back to front. The fill characters lie a fixed distance below
    // the outlines: for part 0, 0xBF - 63 = 0x80, and for parts 6 and 7, 0xF1 - 14 = 0xE3. They
    // are drawn in the background colour and so hide the parts drawn before them.
    if (info.flags & MONTAGE_FILL) {
        const COLORREF previous = dc->GetTextColor();
        const COLORREF back = dc->GetBkColor();
        dc->SetTextColor(back);
        if (part == 0) {
            Out(dc, ref, device, 0x7D);
            if (m_data.effects[1] != 0) {
                dc->SetTextColor(partColor);
                Out(dc, ref, device, 0x7E);
                dc->SetTextColor(back);
            }
        }
        Out(dc, ref, device, part == 0 ? ch - 63 : ch - 14);
        // The part's colour has to be back before the effect and the outline are drawn. Effect
        // values 1 to 4 select characters 0x77 to 0x7A; others draw nothing.
        dc->SetTextColor(previous);
        if (part == 0 && m_data.effects[2] >= 1 && m_data.effects[2] <= 4)
            Out(dc, ref, device, 0x76 + UINT(m_data.effects[2]));
    }
    Out(dc, ref, device, ch);
    dc->SetTextColor(oldText);
    dc->SelectObject(oldFont);
}

void CMontageObj::DrawPartPreview(CDC* dc, const RECT& cell, int part) {
    if (!IsMontagePart(part))
        return;
    const CRect r(cell);
    const int w = r.Width();
    const UINT ch = MontageData::PartChar(part, m_data.parts[size_t(part)]);
    if (w <= 2 || !ch)
        return;
    if (part == 1) {
        // A head under the hair, so that the hair reads as hair.
        const int t = w / 3;
        // In a cell of 60 x 80 at the origin, the neck spans 20 to 40 across, from 70 down. The
        // head, (13, 10, 47, 75), is drawn second and covers the neck's upper end. With a null pen
        // GDI draws a rectangle one pixel smaller, hence the bottom + 1.
        CRect s = r;
        s.DeflateRect(t * 2 / 3, r.Height() / 8);
        CBrush back(dc->GetBkColor());
        CPen none(PS_NULL, 0, RGB(0, 0, 0));
        CPen outline(PS_SOLID, 1, dc->GetTextColor());
        CBrush* oldBrush = dc->SelectObject(&back);
        CPen* oldPen = dc->SelectObject(&none);
        dc->Rectangle(r.left + t, s.bottom, r.right - t, r.bottom + 1);
        dc->SelectObject(&outline);
        dc->Ellipse(s.left, s.top, s.right, (s.bottom + r.bottom) / 2);
        // Pens and brush are local, so the old ones go back before these are destroyed.
        dc->SelectObject(oldPen);
        dc->SelectObject(oldBrush);
    }
    // The eyebrows and the lines are wide and low; the face leaves room at the bottom.
    int height = w, width = w;
    // In a cell 40 wide, parts 3 and 11 get a height of 30 and part 0 is 37 on both sides,
    // starting 2 pixels lower.
    if (part == 3 || part == 11)
        height = (w / 4) * 3;
    else if (part == 0)
        height = width = w - 3;
    CFont font;
    // The preview is upright whatever the object's rotation, and uses the context's own text
    // colour, without fill or effects.
    if (!MakeFittedFont(dc, font, MontagePart(part).font, ch, height, width, 0))
        return;
    const int saved = dc->SaveDC();
    CFont* oldFont = dc->SelectObject(&font);
    // Centred alignment makes GDI place the character about the cell's middle, so the advance need
    // not be measured as in DrawPart.
    dc->SetTextAlign(TA_CENTER | TA_TOP);
    dc->SetBkMode(TRANSPARENT);
    Out(dc, CPoint((r.left + r.right) / 2, r.top + (part == 0 ? 2 : 0)), r, ch);
    dc->SelectObject(oldFont);
    dc->RestoreDC(saved);
}

BOOL CMontageObj::OnEditProperties() {
    // The dialog is run by the shell host; without one the result is FALSE and nothing changes.
    IObjShellHost* host = GetObjShellHost();
    if (!host)
        return FALSE;
    CString caption;
    GetTypeName(caption);
    return host->RunObjectProperties(this, caption, 6);
}
