// One character along a guide: centred on the run's origin, turned by any angle and
// drawn from its outline in label units on the target's own mapping.
#include "text/zvstring.h"

#include "platform/gdi/bitmap.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/font.h"
#include "platform/gdi/pen.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
constexpr double kPi = 3.1415926535;
const MAT2 kFlipY = MakeMat2(1, 0, 0, -1);
int Trunc(double v) {
    return int(std::trunc(v));
}

GLYPHMETRICS GlyphMetricsOf(CDC& dc, UINT ch) {
    GLYPHMETRICS gm{};
    if (dc.GetGlyphOutline(ch, GGO_METRICS, &gm, 0, nullptr, &kFlipY) == GDI_ERROR)
        gm = GLYPHMETRICS{};
    return gm;
}

// Where the character's reference point goes: its ink (measured upright) centred on the
// run's origin along the turned baseline, and for top-centred text the ink's height
// below it.
CPoint GuideReference(const CZvString& run, const GLYPHMETRICS& upright, double theta) {
    const double c = std::cos(theta), s = std::sin(theta);
    const int m = int(upright.gmBlackBoxX) / 2 + upright.gmptGlyphOrigin.x;
    CPoint ref(run.m_ptOrigin.x - Trunc(c * m), run.m_ptOrigin.y - Trunc(s * m));
    if (run.m_nTextAlign == ZV_ALIGN_TOP_CENTRE) {
        const int e = run.m_tm.tmAscent - run.m_tm.tmDescent;
        ref.x -= Trunc(s * e);
        ref.y += Trunc(c * e);
    }
    return ref;
}

// The turned outline of ch into the shared primary set (the secondary set emptied),
// with its metrics. A character without an outline keeps an empty set and a black box
// of its advance, so that the effects drawn around it still have a size.
GLYPHMETRICS LoadTurnedOutline(CDC& mem, UINT ch, const TEXTMETRIC& tm, int pixelUnit) {
    PolygonSet& primary = PrimaryPolygons();
    primary.Clear();
    SecondaryPolygons().Clear();
    GLYPHMETRICS gm{};
    std::vector<BYTE> data;
    DWORD size = mem.GetGlyphOutline(ch, GGO_NATIVE, &gm, 0, nullptr, &kFlipY);
    if (size == GDI_ERROR) {
        gm = GLYPHMETRICS{};
        gm.gmCellIncX = gm.gmCellIncY = SHORT(tm.tmAveCharWidth);
    } else if (size > 0) {
        data.resize(size);
        if (mem.GetGlyphOutline(ch, GGO_NATIVE, &gm, size, data.data(), &kFlipY) != GDI_ERROR)
            OutlineToPolygons(data.data(), size, primary, kPolygonCapacity, pixelUnit);
    }
    if (gm.gmBlackBoxX == 0 || gm.gmBlackBoxY == 0 || primary.counts.empty()) {
        primary.Clear();
        gm.gmBlackBoxX = UINT(std::abs(gm.gmCellIncX));
        gm.gmBlackBoxY = UINT(std::abs(gm.gmCellIncY));
    }
    return gm;
}

// The synthetic bold stroke: a thirtieth of the line height, in the target's vertical
// units.
int SyntheticStroke(CDC* dc, const TEXTMETRIC& lineMetrics) {
    const CSize vp = dc->GetViewportExt();
    const double ratio = (vp.cx != 0 && std::abs(vp.cy) <= std::abs(vp.cx))
                             ? double(std::abs(vp.cy)) / std::abs(vp.cx)
                             : 1.0;
    return std::max(1, int(lineMetrics.tmHeight * ratio / 30));
}

// The steps the effects are drawn in, in label units on the target: one device pixel
// less one (px, py) for the shadow layers, the outline width w and the shadow depth v.
struct EffectSteps {
    int px, py, w, v;
};

EffectSteps EffectStepsOn(CDC* dc, int stroke) {
    CSize p(1, 1);
    dc->DPtoLP(&p);
    p.cx = std::abs(p.cx);
    p.cy = std::abs(p.cy);
    EffectSteps e{};
    e.px = std::max<int>(1, p.cx - 1);
    e.py = std::max<int>(1, p.cy - 1);
    e.w = std::max({stroke, int(3 * p.cx + 1) / 2, int(3 * p.cy + 1) / 2});
    e.v = std::max(2 * e.w / 3, 6);
    return e;
}

// Runs a drawing step on the target's device pixels (no mapping, no origins).
template <class Step> void OnDevicePixels(CDC* dc, Step step) {
    const int saved = dc->SaveDC();
    dc->SetMapMode(MM_TEXT);
    dc->SetWindowOrg(0, 0);
    dc->SetViewportOrg(0, 0);
    step();
    dc->RestoreDC(saved);
}

// Effect 3: the face drawn, then cut by horizontal strips of what lay under the glyph's
// box before (a strip of Q device rows every P rows).
void DrawStripedGlyph(CDC* dc, const GLYPHMETRICS& gm, COLORREF fill) {
    // The glyph's box on the device, kept before the face is drawn.
    CRect box(CPoint(gm.gmptGlyphOrigin.x, gm.gmptGlyphOrigin.y - LONG(gm.gmBlackBoxY)),
              CSize(LONG(gm.gmBlackBoxX), LONG(gm.gmBlackBoxY)));
    dc->LPtoDP(&box);
    box.NormalizeRect();
    CBitmap keepBitmap; // outlives the context it is selected into
    CDC keep;
    OnDevicePixels(dc, [&] {
        CRect clip;
        dc->GetClipBox(&clip);
        box &= clip;
        if (!box.IsRectEmpty()) {
            keep.CreateCompatibleDC(dc);
            keepBitmap.CreateCompatibleBitmap(dc, box.Width(), box.Height());
            keep.SelectObject(&keepBitmap);
            keep.BitBlt(0, 0, box.Width(), box.Height(), dc, box.left, box.top, SRCCOPY);
        }
    });
    FillGlyphLayer(dc, 0, 0, 0, fill);
    if (box.IsRectEmpty())
        return;
    CSize a(16, 16), b(10, 10);
    dc->LPtoDP(&a);
    dc->LPtoDP(&b);
    const int P = std::abs(a.cy) < 6 ? 5 : std::abs(a.cy);
    const int Q = std::abs(b.cy) < 4 ? 3 : std::abs(b.cy);
    OnDevicePixels(dc, [&] {
        for (int i = 0; i < box.Height(); ++i)
            if (i % P >= Q)
                dc->BitBlt(box.left, box.top + i, box.Width(), 1, &keep, 0, i, SRCCOPY);
    });
}

// Effect 6: the character's cell, turned with it and widened by w on both sides, drawn
// as a box (none for a blank), then the face.
void DrawBoxedGlyph(CDC* dc, UINT ch, const GLYPHMETRICS& upright, const TEXTMETRIC& tm,
                    double theta, int w, COLORREF fill) {
    CPen boxPen(CZvString::IsBlankChar(ch) ? PS_NULL : PS_SOLID, 2, fill);
    CPen* oldPen = dc->SelectObject(&boxPen);
    CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
    const int bw = int(upright.gmBlackBoxX), ox = upright.gmptGlyphOrigin.x;
    const CPoint corners[4] = {RotatePoint(ox - w, -tm.tmAscent, theta),
                               RotatePoint(ox - w, tm.tmDescent - 1, theta),
                               RotatePoint(ox + w + bw, tm.tmDescent - 1, theta),
                               RotatePoint(ox + w + bw, -tm.tmAscent, theta)};
    dc->MoveTo(corners[3]);
    for (const CPoint& corner : corners)
        dc->LineTo(corner);
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush->m_hObject);
    FillGlyphLayer(dc, 0, 0, 0, fill);
}

} // namespace

CPoint RotatePoint(int x, int y, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return CPoint(Trunc(x * c - y * s), Trunc(x * s + y * c));
}

void CZvString::DrawAlongGuide(CDC* dc, DWORD drawFlags) {
    if (GetSize() == 0)
        return;
    const int saved = dc->SaveDC();
    dc->SetBkMode(TRANSPARENT);
    const UINT ch = m_data[0];

    // The face upright (for the ink's width) and turned (for the outline), in label
    // units on a memory context; the target selects the turned face too.
    LOGFONT rotated = OutlineFont();
    rotated.lfHeight = -m_font.Point;
    LOGFONT upright = rotated;
    upright.lfEscapement = upright.lfOrientation = 0;
    CDC mem;
    mem.CreateCompatibleDC((drawFlags & ZV_DRAW_DIRECT) ? nullptr : dc);
    mem.SetMapMode(MM_TEXT);
    CFont uprightFont, rotatedFont, targetFont;
    uprightFont.CreateFontIndirect(&upright);
    rotatedFont.CreateFontIndirect(&rotated);
    targetFont.CreateFontIndirect(&rotated);
    CFont* oldMemFont = mem.SelectObject(&uprightFont);
    const GLYPHMETRICS uprightMetrics = GlyphMetricsOf(mem, ch);
    mem.SelectObject(&rotatedFont);
    TEXTMETRIC tm{};
    mem.GetTextMetrics(&tm);
    CFont* oldFont = dc->SelectObject(&targetFont);
    dc->SetTextColor(m_crFill);
    dc->SetPolyFillMode(WINDING);
    dc->SetTextAlign(TA_BASELINE | TA_LEFT);

    const double theta = m_nRotation * kPi / 1800;
    const CPoint ref = GuideReference(*this, uprightMetrics, theta);
    GLYPHMETRICS gm = LoadTurnedOutline(mem, ch, tm, m_nPixelUnit);
    const int sw = SyntheticStroke(dc, m_tm);
    if (!PrimaryPolygons().counts.empty())
        ApplySyntheticStyles(IsSyntheticItalic(), IsSyntheticBold(), m_nRotation, sw, gm);

    // From here the reference point is the window's (0, 0).
    const CPoint oldOrg = dc->GetWindowOrg();
    dc->SetWindowOrg(oldOrg.x - ref.x, oldOrg.y - ref.y);
    const EffectSteps e = EffectStepsOn(dc, sw);
    switch (m_font.Effect) {
    case 1:
        for (int k = 0; k * e.px < e.v; ++k)
            FillGlyphLayer(dc, k * e.px, k * e.py, 0, m_crFill);
        FillGlyphLayer(dc, 0, 0, 0, m_crBack);
        break;
    case 2:
        for (int k = 0; k * e.px < e.v; ++k)
            FillGlyphLayer(dc, k * e.px, k * e.py, e.v, m_crFill);
        FillGlyphLayer(dc, 0, 0, 0, m_crBack);
        break;
    case 3:
        DrawStripedGlyph(dc, gm, m_crFill);
        break;
    case 4:
        FillGlyphLayer(dc, 0, 0, e.v, m_crFill);
        FillGlyphLayer(dc, 0, 0, 0, m_crBack);
        break;
    case 5:
        FillGlyphLayer(dc, 0, 0, e.v + e.w, m_crFill);
        FillGlyphLayer(dc, 0, 0, e.w, m_crBack);
        FillGlyphLayer(dc, 0, 0, 0, m_crFill);
        break;
    case 6:
        DrawBoxedGlyph(dc, ch, uprightMetrics, tm, theta, e.w, m_crFill);
        break;
    default:
        FillGlyphLayer(dc, 0, 0, 0, m_crFill);
        break;
    }

    dc->SetWindowOrg(oldOrg);
    mem.SelectObject(oldMemFont);
    dc->SelectObject(oldFont);
    dc->RestoreDC(saved);
}
