// The polygon renderer (glyph outlines filled and stroked in device pixels) and the
// stripes renderer (effect 3: glyphs cut by strips of the background underneath).
#include "text/zvstring.h"

#include "platform/gdi/bitmap.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/font.h"
#include "platform/gdi/pen.h"

#include <algorithm>
#include <vector>

namespace {

// Mirrors y in the outline query: native outlines have y growing upward, while the pixel space
// they are drawn in has y growing downward.
const MAT2 kFlipY = MakeMat2(1, 0, 0, -1);

// Only the horizontal result is used, so callers that pass heights, such as the ascent, rely on
// both axes having the same scale.
int DeviceSize(CDC* dc, int units) {
    CSize s(units, units);
    dc->LPtoDP(&s);
    return std::abs(int(s.cx));
}

// Reads the outline of ch into the primary set; false when the query fails.
bool LoadPolygons(CDC* dc, UINT ch, GLYPHMETRICS& gm, int pixelUnit, std::vector<BYTE>& buffer) {
    PolygonSet& set = PrimaryPolygons();
    set.Clear();
    // With no buffer the call only fills gm and returns the byte count. Zero is a valid answer for
    // a glyph without contours, such as a space, so it counts as success with an empty set.
    DWORD size = dc->GetGlyphOutline(ch, GGO_NATIVE, &gm, 0, nullptr, &kFlipY);
    if (size == GDI_ERROR)
        return false;
    if (size == 0)
        return true;
    buffer.resize(size);
    if (dc->GetGlyphOutline(ch, GGO_NATIVE, &gm, size, buffer.data(), &kFlipY) == GDI_ERROR)
        return false;
    OutlineToPolygons(buffer.data(), size, set, kPolygonCapacity, pixelUnit);
    return true;
}

// Clearing the low bit rounds down, so 7 gives 6, and the lower bound turns 0 or 1 into 2.
int EvenAtLeast2(int v) {
    return std::max(2, v & ~1);
}

} // namespace

// Returns the shift that places the glyph's black box sd pixels inside the leading edge. The box
// is laid out around the origin for each quarter turn, then moved to the reference point.
CPoint CZvString::DrawCellBox(CDC* dc, UINT ch, COLORREF colour, int a, int sd, int dA, int dD,
                              int db, int dox, CPoint at) {
    // A blank gets an invisible pen, so no box shows but the shift is still returned. When sd is 1
    // the width becomes 0, which GDI draws one pixel wide.
    CPen boxPen(IsBlankChar(ch) ? PS_NULL : PS_SOLID, sd / 2, colour);
    CPen* oldPen = dc->SelectObject(&boxPen);
    CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
    CRect r;
    CPoint shift;
    switch (a) {
    case 0:
        // With sd 4, dA 20, dD 5 and db 10 this is (0, -20, 18, 7): 10 for the glyph and 4 on
        // either side.
        r = CRect(0, -dA, db + 2 * sd, sd / 2 + dD);
        shift = CPoint(sd - dox, 0);
        break;
    case 900:
        r = CRect(-(sd / 2 + dD), 0, dA, db + 2 * sd);
        shift = CPoint(0, sd - dox);
        break;
    case 1800:
        r = CRect(-db - 2 * sd, -(sd / 2 + dD), 0, dA);
        shift = CPoint(dox - sd, 0);
        break;
    default:
        r = CRect(-dA, -db - 2 * sd, sd / 2 + dD, 0);
        shift = CPoint(0, dox - sd);
        break;
    }
    r.OffsetRect(at.x, at.y);
    dc->Rectangle(&r);
    // The pen is local, so it must leave the context before it is destroyed.
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush->m_hObject);
    return shift;
}

void CZvString::DrawGlyphs(CDC* dc) {
    // Bounds the loop by the laid-out metrics too, since m_glyphs is indexed with the same i.
    const int n = std::min(VisibleCount(), int(m_glyphs.size()));
    if (n == 0)
        return;
    LOGFONT lf = OutlineFont();
    lf.lfHeight = -m_font.Point;
    CFont font;
    font.CreateFontIndirect(&lf);
    CFont* oldFont = dc->SelectObject(&font);
    dc->SetTextColor(m_crFill);
    dc->SetPolyFillMode(WINDING);
    const int a = EffectiveAngle();
    const int sd = std::max(1, DeviceSize(dc, m_nStroke));
    const int m6 = std::max(1, DeviceSize(dc, 6));
    const int dA = DeviceSize(dc, m_tm.tmAscent), dD = DeviceSize(dc, m_tm.tmDescent);
    const bool italic = IsSyntheticItalic(), bold = IsSyntheticBold();
    const bool sbv = IsSingleByteVertical();
    std::vector<BYTE> buffer;

    CPoint pen = StartPoint();
    for (int i = 0; i < n; ++i) {
        const UINT ch = m_data[size_t(i)];
        const GLYPHMETRICS& laid = m_glyphs[size_t(i)];
        GLYPHMETRICS gm{};
        // A glyph whose outline cannot be read is a blank: nothing is drawn, but the
        // pen still moves, so the characters after it stay where layout put them.
        bool ok = LoadPolygons(dc, ch, gm, m_nPixelUnit, buffer);
        if (!ok)
            PrimaryPolygons().Clear();
        if (ok && gm.gmBlackBoxX > 0 && gm.gmBlackBoxY > 0 && !PrimaryPolygons().counts.empty())
            ApplySyntheticStyles(italic, bold, a, sd, gm);
        else
            SecondaryPolygons().Clear();

        // DeviceSize drops the sign, so a negative left bearing gets it back here.
        const int dox = DeviceSize(dc, std::abs(int(laid.gmptGlyphOrigin.x))) *
                        (laid.gmptGlyphOrigin.x < 0 ? -1 : 1);
        const int db = DeviceSize(dc, int(laid.gmBlackBoxX));
        CPoint ref = pen;
        if (sbv) {
            CPoint off = VerticalOffset(a, laid.gmCellIncX);
            CSize d(off.x, off.y);
            // The round trip snaps the offset to whole pixels: at 3 units per pixel, 10 becomes 3
            // pixels and then 9 units.
            dc->LPtoDP(&d);
            dc->DPtoLP(&d);
            ref.x -= d.cx;
            ref.y -= d.cy;
        }
        CPoint refDev = ref;
        // Must be converted before the mapping mode changes. From then on the glyph's reference
        // point is the origin and layer offsets are pixels.
        dc->LPtoDP(&refDev);
        int saved = dc->SaveDC();
        dc->SetMapMode(MM_TEXT);
        dc->SetWindowOrg(0, 0);
        dc->SetViewportOrg(refDev.x, refDev.y);

        // Layers are painted back to front, so each later one covers part of those before it.
        switch (m_font.Effect) {
        case 1: {
            // With sd 6 and m6 4, d is max(4, 4 + 1) = 5, giving six diagonal copies at offsets 0
            // to 5 behind the face.
            const int d = sd <= 2 ? sd + 1 : std::max(m6, MulDiv(sd, 2, 3) + 1);
            for (int k = 0; k <= d; ++k)
                FillGlyphLayer(dc, k, k, 0, m_crFill);
            FillGlyphLayer(dc, 0, 0, 0, m_crBack);
            break;
        }
        case 2: {
            const int w = EvenAtLeast2(std::max(MulDiv(sd, 2, 3), m6) + 1);
            const int d = sd <= 2 ? sd : std::max(MulDiv(sd, 2, 3), m6);
            for (int k = 0; k <= d; ++k)
                FillGlyphLayer(dc, k, k, w, m_crFill);
            FillGlyphLayer(dc, 0, 0, 0, m_crBack);
            break;
        }
        case 4: {
            const int w = EvenAtLeast2(std::max(m6, sd) + 1);
            FillGlyphLayer(dc, 0, 0, w, m_crFill);
            FillGlyphLayer(dc, 0, 0, 0, m_crBack);
            break;
        }
        case 5: {
            // Only sd is rounded up to even: sd 5 and m6 4 give w1 6 and w2 12.
            const int w1 = std::max(m6, (sd + 1) & ~1);
            const int w2 = 2 * w1;
            FillGlyphLayer(dc, 0, 0, w2, m_crFill);
            FillGlyphLayer(dc, 0, 0, w1, m_crBack);
            FillGlyphLayer(dc, 0, 0, 0, m_crFill);
            break;
        }
        case 6: {
            const CPoint shift =
                DrawCellBox(dc, ch, m_crFill, a, sd, dA, dD, db, dox, CPoint(0, 0));
            FillGlyphLayer(dc, shift.x, shift.y, 0, m_crFill);
            break;
        }
        default:
            FillGlyphLayer(dc, 0, 0, 0, m_crFill);
            break;
        }
        // Brings back the logical mapping, which the pen position and the next LPtoDP depend on.
        dc->RestoreDC(saved);
        Advance(pen, a, PenStep(i));
    }
    dc->SelectObject(oldFont);
}

void CZvString::DrawEffectBitmap(CDC* dc) {
    const int n = std::min(VisibleCount(), int(m_glyphs.size()));
    if (n == 0)
        return;
    dc->SetTextColor(m_crFill);
    dc->SetBkMode(TRANSPARENT);
    // Outlines in label units: the font realised at one unit per pixel.
    CDC mem;
    mem.CreateCompatibleDC(dc);
    // This context only serves outline queries. One unit per pixel yields coordinates in label
    // units, which dc then scales through its own mapping, so m_nStroke is passed below
    // unconverted.
    mem.SetMapMode(MM_TEXT);
    LOGFONT lf = OutlineFont();
    lf.lfHeight = -m_font.Point;
    CFont font;
    font.CreateFontIndirect(&lf);
    CFont* oldMemFont = mem.SelectObject(&font);

    // The background before the run is drawn, over the clip box.
    CRect clip;
    CBitmap snapBitmap; // outlives the context it is selected into
    CDC snap;
    {
        int saved = dc->SaveDC();
        // The clip box and both copies must be in pixels, so the mapping is reset before
        // GetClipBox.
        dc->SetMapMode(MM_TEXT);
        dc->SetWindowOrg(0, 0);
        dc->SetViewportOrg(0, 0);
        dc->GetClipBox(&clip);
        snap.CreateCompatibleDC(dc);
        snapBitmap.CreateCompatibleBitmap(dc, std::max(1, int(clip.Width())),
                                          std::max(1, int(clip.Height())));
        snap.SelectObject(&snapBitmap);
        snap.PatBlt(0, 0, clip.Width(), clip.Height(), WHITENESS);
        // Has to happen before the first glyph is painted, because the strips at the end are
        // copied from this snapshot.
        snap.BitBlt(0, 0, clip.Width(), clip.Height(), dc, clip.left, clip.top, SRCCOPY);
        dc->RestoreDC(saved);
    }

    dc->SetPolyFillMode(WINDING);
    const int a = EffectiveAngle();
    const bool italic = IsSyntheticItalic(), bold = IsSyntheticBold();
    const bool sbv = IsSingleByteVertical();
    std::vector<BYTE> buffer;
    CPoint pen = StartPoint();
    for (int i = 0; i < n; ++i) {
        UINT ch = m_data[size_t(i)];
        GLYPHMETRICS gm{};
        // An unreadable glyph is replaced by a space. If that fails too, the remaining characters
        // are dropped, but the strips are still applied.
        if (!LoadPolygons(&mem, ch, gm, m_nPixelUnit, buffer) &&
            !LoadPolygons(&mem, 32, gm, m_nPixelUnit, buffer))
            break;
        if (gm.gmBlackBoxX > 0 && gm.gmBlackBoxY > 0 && !PrimaryPolygons().counts.empty())
            ApplySyntheticStyles(italic, bold, a, m_nStroke, gm);
        else
            SecondaryPolygons().Clear();
        CPoint ref = pen;
        if (sbv) {
            CPoint off = VerticalOffset(a, m_glyphs[size_t(i)].gmCellIncX);
            ref -= off;
        }
        FillGlyphLayer(dc, ref.x, ref.y, 0, m_crFill);
        Advance(pen, a, PenStep(i));
    }
    mem.SelectObject(oldMemFont);

    // Strips of the old background across the glyphs.
    const int t = std::max(1, DeviceSize(dc, 6));
    // Keeping step above t leaves at least one pixel of glyph between strips. At 2 pixels per
    // unit, t is 12 and step 36.
    const int step = std::max(DeviceSize(dc, 18), t + 1);
    int saved = dc->SaveDC();
    dc->SetMapMode(MM_TEXT);
    dc->SetWindowOrg(0, 0);
    dc->SetViewportOrg(0, 0);
    const int W = clip.Width(), H = clip.Height();
    // Strips are horizontal at multiples of 1800 and vertical otherwise. They span the whole clip
    // box; where no glyph was painted they put back the same pixels.
    if (m_nRotation % 1800 == 0) {
        // The last strip is cut at the edge: with H 40, t 12 and step 36, the strip at 36 is 4
        // rows high.
        for (int yy = 0; yy < H; yy += step)
            dc->BitBlt(clip.left, clip.top + yy, W, std::min(t, H - yy), &snap, 0, yy, SRCCOPY);
    } else {
        for (int xx = 0; xx < W; xx += step)
            dc->BitBlt(clip.left + xx, clip.top, std::min(t, W - xx), H, &snap, xx, 0, SRCCOPY);
    }
    dc->RestoreDC(saved);
}
