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
    GLYPHMETRICS gm0{};
    if (mem.GetGlyphOutline(ch, GGO_METRICS, &gm0, 0, nullptr, &kFlipY) == GDI_ERROR)
        gm0 = GLYPHMETRICS{};
    const int bw0 = int(gm0.gmBlackBoxX), ox0 = gm0.gmptGlyphOrigin.x;
    mem.SelectObject(&rotatedFont);
    TEXTMETRIC tm{};
    mem.GetTextMetrics(&tm);
    CFont* oldFont = dc->SelectObject(&targetFont);
    dc->SetTextColor(m_crFill);
    dc->SetPolyFillMode(WINDING);
    dc->SetTextAlign(TA_BASELINE | TA_LEFT);

    // Centre the ink on the origin along the baseline.
    const double theta = m_nRotation * kPi / 1800;
    const double c = std::cos(theta), s = std::sin(theta);
    const int m = bw0 / 2 + ox0;
    CPoint ref(m_ptOrigin.x - Trunc(c * m), m_ptOrigin.y - Trunc(s * m));
    if (m_nTextAlign == ZV_ALIGN_TOP_CENTRE) {
        const int e = m_tm.tmAscent - m_tm.tmDescent;
        ref.x -= Trunc(s * e);
        ref.y += Trunc(c * e);
    }

    // The turned outline.
    PolygonSet& primary = PrimaryPolygons();
    PolygonSet& secondary = SecondaryPolygons();
    primary.Clear();
    secondary.Clear();
    GLYPHMETRICS gm{};
    std::vector<BYTE> data;
    DWORD size = mem.GetGlyphOutline(ch, GGO_NATIVE, &gm, 0, nullptr, &kFlipY);
    if (size == GDI_ERROR) {
        gm = GLYPHMETRICS{};
        gm.gmCellIncX = gm.gmCellIncY = SHORT(tm.tmAveCharWidth);
    } else if (size > 0) {
        data.resize(size);
        if (mem.GetGlyphOutline(ch, GGO_NATIVE, &gm, size, data.data(), &kFlipY) != GDI_ERROR)
            OutlineToPolygons(data.data(), size, primary, kPolygonCapacity, m_nPixelUnit);
    }
    if (gm.gmBlackBoxX == 0 || gm.gmBlackBoxY == 0 || primary.counts.empty()) {
        primary.Clear();
        gm.gmBlackBoxX = UINT(std::abs(gm.gmCellIncX));
        gm.gmBlackBoxY = UINT(std::abs(gm.gmCellIncY));
    }

    CSize vp = dc->GetViewportExt();
    double ratio = (vp.cx != 0 && std::abs(vp.cy) <= std::abs(vp.cx))
                       ? double(std::abs(vp.cy)) / std::abs(vp.cx)
                       : 1.0;
    const int sw = std::max(1, int(m_tm.tmHeight * ratio / 30));
    if (!primary.counts.empty()) {
        if (IsSyntheticItalic())
            SlantPolygons(primary, gm, m_nRotation);
        if (IsSyntheticBold()) {
            secondary = primary;
            GLYPHMETRICS inner = gm;
            EmboldenPolygons(secondary, inner, -sw);
            EmboldenPolygons(primary, gm, sw);
        }
    }

    // From here the reference point is the window's (0, 0).
    const CPoint oldOrg = dc->GetWindowOrg();
    dc->SetWindowOrg(oldOrg.x - ref.x, oldOrg.y - ref.y);
    CSize p(1, 1);
    dc->DPtoLP(&p);
    p.cx = std::abs(p.cx);
    p.cy = std::abs(p.cy);
    const int px = std::max<int>(1, p.cx - 1), py = std::max<int>(1, p.cy - 1);
    const int w = std::max({sw, int(3 * p.cx + 1) / 2, int(3 * p.cy + 1) / 2});
    const int v = std::max(2 * w / 3, 6);
    auto layer = [&](int sx, int sy, int pen, COLORREF colour) {
        FillPolygons(dc, -sx, -sy, primary, pen, colour);
        FillPolygons(dc, -sx, -sy, secondary, pen, colour);
    };

    switch (m_font.Effect) {
    case 1:
        for (int k = 0; k * px < v; ++k)
            layer(k * px, k * py, 0, m_crFill);
        layer(0, 0, 0, m_crBack);
        break;
    case 2:
        for (int k = 0; k * px < v; ++k)
            layer(k * px, k * py, v, m_crFill);
        layer(0, 0, 0, m_crBack);
        break;
    case 3: {
        // The glyph's box on the device, kept before the face is drawn.
        CRect box(CPoint(gm.gmptGlyphOrigin.x, gm.gmptGlyphOrigin.y - LONG(gm.gmBlackBoxY)),
                  CSize(LONG(gm.gmBlackBoxX), LONG(gm.gmBlackBoxY)));
        dc->LPtoDP(&box);
        box.NormalizeRect();
        int inner = dc->SaveDC();
        dc->SetMapMode(MM_TEXT);
        dc->SetWindowOrg(0, 0);
        dc->SetViewportOrg(0, 0);
        CRect clip;
        dc->GetClipBox(&clip);
        box &= clip;
        CBitmap keepBitmap; // outlives the context it is selected into
        CDC keep;
        if (!box.IsRectEmpty()) {
            keep.CreateCompatibleDC(dc);
            keepBitmap.CreateCompatibleBitmap(dc, box.Width(), box.Height());
            keep.SelectObject(&keepBitmap);
            keep.BitBlt(0, 0, box.Width(), box.Height(), dc, box.left, box.top, SRCCOPY);
        }
        dc->RestoreDC(inner);
        layer(0, 0, 0, m_crFill);
        if (!box.IsRectEmpty()) {
            CSize pq(16, 10);
            {
                CSize a(16, 16), b(10, 10);
                dc->LPtoDP(&a);
                dc->LPtoDP(&b);
                pq = CSize(std::abs(a.cy), std::abs(b.cy));
            }
            int P = pq.cx < 6 ? 5 : pq.cx;
            int Q = pq.cy < 4 ? 3 : pq.cy;
            inner = dc->SaveDC();
            dc->SetMapMode(MM_TEXT);
            dc->SetWindowOrg(0, 0);
            dc->SetViewportOrg(0, 0);
            for (int i = 0; i < box.Height(); ++i)
                if (i % P >= Q)
                    dc->BitBlt(box.left, box.top + i, box.Width(), 1, &keep, 0, i, SRCCOPY);
            dc->RestoreDC(inner);
        }
        break;
    }
    case 4:
        layer(0, 0, v, m_crFill);
        layer(0, 0, 0, m_crBack);
        break;
    case 5:
        layer(0, 0, v + w, m_crFill);
        layer(0, 0, w, m_crBack);
        layer(0, 0, 0, m_crFill);
        break;
    case 6: {
        CPen boxPen(IsBlankChar(ch) ? PS_NULL : PS_SOLID, 2, m_crFill);
        CPen* oldPen = dc->SelectObject(&boxPen);
        CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
        mem.SelectObject(&uprightFont);
        GLYPHMETRICS ug{};
        if (mem.GetGlyphOutline(ch, GGO_METRICS, &ug, 0, nullptr, &kFlipY) == GDI_ERROR)
            ug = GLYPHMETRICS{};
        const int bw = int(ug.gmBlackBoxX), ox = ug.gmptGlyphOrigin.x;
        const CPoint corners[4] = {RotatePoint(ox - w, -tm.tmAscent, theta),
                                   RotatePoint(ox - w, tm.tmDescent - 1, theta),
                                   RotatePoint(ox + w + bw, tm.tmDescent - 1, theta),
                                   RotatePoint(ox + w + bw, -tm.tmAscent, theta)};
        dc->MoveTo(corners[3]);
        for (const CPoint& corner : corners)
            dc->LineTo(corner);
        dc->SelectObject(oldPen);
        dc->SelectObject(oldBrush->m_hObject);
        layer(0, 0, 0, m_crFill);
        break;
    }
    default:
        layer(0, 0, 0, m_crFill);
        break;
    }

    dc->SetWindowOrg(oldOrg);
    mem.SelectObject(oldMemFont);
    dc->SelectObject(oldFont);
    dc->RestoreDC(saved);
}
