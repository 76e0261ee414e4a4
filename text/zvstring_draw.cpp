// Drawing: the choice of renderer, the placement every renderer shares, the plain
// renderer (text output) and the underline and strikeout lines.
#include "text/zvstring.h"

#include "platform/core/dbcs.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/font.h"
#include "platform/gdi/pen.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {
// Draws a run that is already laid out: Draw picks one renderer from the effect, the direct flag
// and the synthetic italic, then adds the strikeout and underline. StartPoint turns origin,
// alignment and angle into the first pen position, and DrawPlain moves on from there with PenStep
// and Advance. The metrics come from members that Layout fills, so Layout has to run first.
// Lengths are label units with y growing downward; angles are tenths of a degree, clockwise on the
// page.
constexpr double kPi = 3.1415926535;
// Cuts toward zero, so offsets of opposite sign lose the same amount: 3.7 gives 3 and -3.7 gives
// -3.
int Trunc(double v) {
    return int(std::trunc(v));
}
} // namespace

void CZvString::Draw(CDC* dc, DWORD drawFlags) {
    int saved = dc->SaveDC();
    dc->SetBkMode(TRANSPARENT);
    const int effect = m_font.Effect;
    // Effect 3 is tested first and so ignores ZV_DRAW_DIRECT. Without that flag, effects 1, 2, 4
    // and 5 go to the outline renderers, while 0, 6 and values out of range end in DrawPlain.
    if (effect == 3)
        DrawEffectBitmap(dc);
    else if (drawFlags & ZV_DRAW_DIRECT)
        DrawGlyphs(dc);
    else if (effect != 0 && effect != 6 && effect >= 0 && effect <= 6)
        IsSyntheticItalic() ? DrawGlyphs(dc) : DrawOutlined(dc, drawFlags);
    else
        DrawPlain(dc);
    // The renderer's fonts, colours and background mode are dropped here, so DrawLines starts from
    // the caller's device state.
    dc->RestoreDC(saved);
    saved = dc->SaveDC();
    DrawLines(dc);
    dc->RestoreDC(saved);
}

// Moves p by d along the writing direction; a negative d moves it back. Any angle other than 0,
// 900 and 1800 counts as 2700, so the caller passes a reduced quarter turn.
void CZvString::Advance(CPoint& p, int a, int d) {
    switch (a) {
    case 0:
        p.x += d;
        break;
    case 900:
        p.y += d;
        break;
    case 1800:
        p.x -= d;
        break;
    default:
        p.y -= d;
        break;
    }
}

CPoint CZvString::StartPoint() const {
    const int a = EffectiveAngle();
    const double t = a * kPi / 1800;
    const double c = std::cos(t), s = std::sin(t);
    int x = m_ptOrigin.x, y = m_ptOrigin.y;
    // m_nInkRight is kept relative to the end of the advance, so the advance is added back to get
    // the ink's width. With m_nInkLeft -1, m_nInkRight -3 and an advance of 50, e is 48 and the
    // ink's middle lies 24 - 1 = 23 past the pen.
    const int e = m_nInkRight + m_nAdvance - m_nInkLeft;
    const int h = e / 2;
    const bool verticalMultiByte = m_bVertical && IsMultiByte();
    if (m_nTextAlign == ZV_ALIGN_BASELINE_CENTRE) {
        x -= Trunc(c * (h + m_nInkLeft));
        y -= Trunc(s * (h + m_nInkLeft));
    } else if (m_nTextAlign == ZV_ALIGN_TOP_CENTRE) {
        if (!m_bVertical) {
            // The offset (-(h + m_nInkLeft), m_nAscent), turned by the angle: the baseline drops
            // by the ascent, which puts the top of the run at the origin.
            x -= Trunc(c * (h + m_nInkLeft)) + Trunc(s * m_nAscent);
            y += Trunc(c * m_nAscent) - Trunc(s * (h + m_nInkLeft));
        } else if (verticalMultiByte) {
            const double cc = m_nHeight * 0.5 - m_nAscent;
            x += Trunc(s * cc) - Trunc(c * m_nInkLeft);
            y -= Trunc(c * cc) + Trunc(s * m_nInkLeft);
        }
    }
    if (verticalMultiByte) {
        // Layout measures these runs from their centre line, but the text is output on the face's
        // baseline. With tmAscent 80 and tmHeight 100 the baseline lies 30 below the centre.
        const int c2 = m_tm.tmAscent - m_tm.tmHeight / 2;
        x -= Trunc(s * c2);
        y += Trunc(c * c2);
    }
    return CPoint(x, y);
}

// Must agree with the sums in Layout and Extent, or the characters drift away from the caret and
// the lines. The pitch is a percentage cut to whole units per character: 10 on an average width of
// 45 adds 4.
int CZvString::PenStep(int i) const {
    const int s6 = std::max(m_nStroke, 6);
    if (IsSingleByteVertical())
        return m_tm.tmHeight + (m_font.Effect == 6 ? 3 * s6 : 0) +
               m_nCharPitch * m_tm.tmHeight / 100;
    const GLYPHMETRICS& gm = m_glyphs[size_t(i)];
    return (m_font.Effect == 6 ? int(gm.gmBlackBoxX) + 3 * s6 : gm.gmCellIncX) +
           m_nCharPitch * m_tm.tmAveCharWidth / 100;
}

// Each case is the vector of the default case, (-ta, -ci/2), turned clockwise by quarter turns,
// (x, y) becoming (-y, x). Unlike in Advance, the default here stands for angle 0 and 2700 has its
// own case.
CPoint CZvString::VerticalOffset(int a, int ci) const {
    const int ta = m_tm.tmAscent;
    switch (a) {
    case 900:
        return CPoint(ci / 2, -ta);
    case 1800:
        return CPoint(ta, ci / 2);
    case 2700:
        return CPoint(-(ci / 2), ta);
    default:
        return CPoint(-ta, -(ci / 2));
    }
}

void CZvString::TextOutChar(CDC* dc, UINT ch, int x, int y) {
    char bytes[2];
    if (ch < 256) {
        bytes[0] = char(ch);
        dc->TextOut(x, y, bytes, 1);
    } else {
        // A two-byte character carries its lead byte in the high half, and the lead byte has to go
        // out first.
        bytes[0] = char((ch >> 8) & 0xFF);
        bytes[1] = char(ch & 0xFF);
        dc->TextOut(x, y, bytes, 2);
    }
}

void CZvString::DrawPlain(CDC* dc) {
    // The glyph count is a second bound because PenStep indexes m_glyphs without a check.
    const int n = std::min(VisibleCount(), int(m_glyphs.size()));
    if (n == 0)
        return;
    LOGFONT lf = m_font.lf;
    lf.lfFaceName[LF_FACESIZE - 1] = 0;
    // A negative height asks for the em height, not the cell height, which matches how Layout
    // realises the font.
    lf.lfHeight = -m_font.Point;
    MakeEscapement(lf);
    CFont font;
    font.CreateFontIndirect(&lf);
    CFont* oldFont = dc->SelectObject(&font);
    dc->SetTextColor(m_crFill);
    const bool sbv = IsSingleByteVertical();
    dc->SetTextAlign(sbv && m_nTextAlign != ZV_ALIGN_BASELINE_CENTRE ? TA_BASELINE | TA_CENTER
                                                                     : TA_BASELINE | TA_LEFT);
    const int a = EffectiveAngle();
    const int s6 = std::max(m_nStroke, 6);
    const int tA = m_tm.tmAscent, tD = m_tm.tmDescent, tH = m_tm.tmHeight;
    const int A = m_nAscent, H = m_nHeight;
    CPen boxPen(PS_SOLID, s6 / 2, m_crFill);
    CPen nullPen(PS_NULL, s6 / 2, m_crFill);
    CPen* oldPen = nullptr;
    CGdiObject* oldBrush = nullptr;
    if (m_font.Effect == 6) {
        oldPen = dc->SelectObject(&boxPen);
        oldBrush = dc->SelectStockObject(NULL_BRUSH);
    }
    CPoint pen = StartPoint();
    bool loneLeadByte = false;
    // In a joined string, a single-byte code that is also a lead byte would swallow the byte after
    // it. Such runs go out character by character instead.
    for (int i = 0; i < n; ++i)
        loneLeadByte |= m_data[size_t(i)] < 256 && IsDBCSLeadByte(BYTE(m_data[size_t(i)]));
    if (m_font.Effect != 6 && !sbv && !loneLeadByte &&
        (a == 0 || a == 900 || a == 1800 || a == 2700)) {
        // One text output for the whole run, each character at its layout advance:
        // the same places as one output per character, at a fraction of the cost.
        std::string bytes;
        std::vector<int> dx;
        bytes.reserve(size_t(n) * 2);
        dx.reserve(size_t(n) * 2);
        for (int i = 0; i < n; ++i) {
            const UINT ch = m_data[size_t(i)];
            if (ch >= 256)
                bytes += char((ch >> 8) & 0xFF);
            bytes += char(ch & 0xFF);
            dx.push_back(PenStep(i));
        }
        dc->ExtTextOut(pen.x, pen.y, 0, nullptr, bytes.data(), int(bytes.size()), dx.data());
        // Effect 6 cannot reach this branch, so no pen or brush was selected and the font alone
        // has to be put back.
        dc->SelectObject(oldFont);
        return;
    }
    for (int i = 0; i < n; ++i) {
        const UINT ch = m_data[size_t(i)];
        CPoint ref = pen;
        if (sbv)
            Advance(ref, a, tA);
        if (m_font.Effect != 6) {
            TextOutChar(dc, ch, ref.x, ref.y);
        } else {
            const int b = int(m_glyphs[size_t(i)].gmBlackBoxX),
                      ox = m_glyphs[size_t(i)].gmptGlyphOrigin.x;
            CRect r;
            CPoint at;
            switch (a) {
            case 0:
                // Across the page, the box is the ink plus s6 on both sides. With s6 6, b 40 and
                // ox 3 the box spans 0 to 52, the text goes to 3 and its ink runs from 6 to 46;
                // PenStep then moves 58, leaving a gap of 6 before the next box.
                r = sbv ? CRect(-tA, -A, 2 * s6 - tA + tH, H - A - 1)
                        : CRect(0, -tA, b + 2 * s6, s6 / 2 + tD);
                at = sbv ? CPoint(s6, 0) : CPoint(s6 - ox, 0);
                break;
            case 900:
                r = sbv ? CRect(A - H + 1, -tA, A, 2 * s6 - tA + tH)
                        : CRect(-(s6 / 2 + tD), 0, tA, b + 2 * s6);
                at = sbv ? CPoint(0, s6) : CPoint(0, s6 - ox);
                break;
            case 1800:
                r = sbv ? CRect(tA - 2 * s6 - tH, A - H + 1, tA, A)
                        : CRect(-b - 2 * s6, -(s6 / 2 + tD), 0, tA);
                at = sbv ? CPoint(-s6, 0) : CPoint(ox - s6, 0);
                break;
            default:
                r = sbv ? CRect(-A, tA - 2 * s6 - tH, H - A - 1, tA)
                        : CRect(-tA, -b - 2 * s6, s6 / 2 + tD, 0);
                at = sbv ? CPoint(-s6, 0) : CPoint(0, ox - s6);
                break;
            }
            // A blank keeps its place in the run but gets no visible box.
            dc->SelectObject(IsBlankChar(ch) ? &nullPen : &boxPen);
            dc->Rectangle(ref.x + r.left, ref.y + r.top, ref.x + r.right, ref.y + r.bottom);
            TextOutChar(dc, ch, ref.x + at.x, ref.y + at.y);
        }
        Advance(pen, a, PenStep(i));
    }
    if (oldPen)
        dc->SelectObject(oldPen);
    if (oldBrush)
        dc->SelectObject(oldBrush->m_hObject);
    dc->SelectObject(oldFont);
}

void CZvString::DrawLines(CDC* dc) {
    if (GetSize() == 1 && m_data[0] == 13)
        return;
    if (m_font.Underline <= 0 && m_font.Strikeout <= 0)
        return;
    LOGFONT lf = m_font.lf;
    lf.lfFaceName[LF_FACESIZE - 1] = 0;
    lf.lfHeight = -m_font.Point;
    MakeEscapement(lf);
    // The line metrics in label units: the font realised at one unit per pixel.
    OUTLINETEXTMETRIC otm{};
    {
        int saved = dc->SaveDC();
        // One unit is one pixel in this mode, so the metrics come back in label units whatever
        // mapping the caller uses.
        dc->SetMapMode(MM_TEXT);
        CFont font;
        font.CreateFontIndirect(&lf);
        CFont* old = dc->SelectObject(&font);
        // Faces without outline metrics return 0; the line's size and position are then estimated
        // from the metrics Layout stored.
        if (dc->GetOutlineTextMetrics(sizeof otm, &otm) == 0) {
            otm.otmsStrikeoutSize = UINT(std::max(1, int(m_tm.tmHeight / 20)));
            otm.otmsStrikeoutPosition = m_tm.tmAscent / 3;
        }
        dc->SelectObject(old);
        dc->RestoreDC(saved);
    }
    const int S = std::max(1, int(otm.otmsStrikeoutSize)), Q = otm.otmsStrikeoutPosition;
    LOGBRUSH lb;
    lb.lbStyle = BS_SOLID;
    lb.lbColor = m_crLine;
    CPen pen;
    // A geometric pen takes its width in logical units and scales with the mapping. Flat caps keep
    // the line from running past the ends of the text.
    pen.CreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT, S, &lb);
    CPen* oldPen = dc->SelectObject(&pen);

    const int a = EffectiveAngle();
    // Draws one line along the run at distance d from the baseline; positive d is on the descent
    // side, negative on the ascent side, whatever the angle.
    auto line = [&](int d) {
        const int adv = m_nAdvance;
        // Centred text starts half its advance back along the writing direction.
        CPoint start = m_ptOrigin;
        if (m_nTextAlign & 6)
            Advance(start, a, -(adv / 2));
        const int x = start.x, y = start.y;
        switch (a) {
        case 0:
            dc->MoveTo(x, y + d), dc->LineTo(x + adv, y + d);
            break;
        case 900:
            dc->MoveTo(x - d, y), dc->LineTo(x - d, y + adv);
            break;
        case 1800:
            dc->MoveTo(x - adv, y - d), dc->LineTo(x, y - d);
            break;
        default:
            dc->MoveTo(x + d, y - adv), dc->LineTo(x + d, y);
            break;
        }
    };
    // For vertical text this is the middle of the height. The room Layout adds for an underline
    // does not move it: ascent 50 and height 96 become 66 and 128, and both pairs give 2.
    const int p = m_bVertical ? m_nAscent - m_nHeight / 2 : Q;
    if (m_font.Strikeout == 1) {
        line(-p);
    } else if (m_font.Strikeout == 2) {
        // The two centres are 2 * S apart, which leaves a gap of one line width: S 4 and p 20 give
        // -24 and -16.
        line(-(S + p));
        line(S - p);
    }
    // A vertical run has its underline on the ascent side, 3 * S inside the edge; a second one
    // lies S inside it. Horizontal text uses a quarter of the descent, and its second line goes
    // further down.
    const int u = m_bVertical ? 3 * S - m_nAscent : (m_nHeight - m_nAscent) / 4;
    if (m_font.Underline == 1) {
        line(u);
    } else if (m_font.Underline == 2) {
        line(u);
        line(m_bVertical ? u - 2 * S : u + 2 * S);
    }
    dc->SelectObject(oldPen);
}
