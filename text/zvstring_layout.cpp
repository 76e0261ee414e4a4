// Layout and measurement: the font is realised with an em height of Point in the
// text mapping mode, so one unit of every result is one label unit on any device.
#include "text/zvstring.h"

#include "platform/gdi/font.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Measures a run and answers questions about its geometry. Layout realises the font upright,
// stores one metrics record per character and derives the advance, ink bounds, ascent and height,
// which the range, caret and inversion methods then read without measuring again. Those methods
// therefore need a Layout after a change of text, font or pitch. GetBoundRect and FitToRect call
// Layout themselves, and FitToRect also changes the font. Rotation comes in afterwards, when
// distances along and across the run are mapped to the page.
const MAT2 kFlipY = MakeMat2(1, 0, 0, -1);

// The margins of each effect, in stroke widths: left, top, right, bottom.
constexpr int kEffectMargins[7][4] = {
    {0, 0, 0, 0}, {0, 0, 1, 1}, {1, 1, 2, 2}, {0, 0, 0, 0},
    {1, 1, 1, 1}, {2, 2, 2, 2}, {1, 1, 1, 1},
};

// A glyph may have an advance but nothing to draw, as a space does; no outline data counts as
// blank too.
bool IsBlankGlyph(const GLYPHMETRICS& gm, DWORD dataSize) {
    return gm.gmBlackBoxX == 0 || gm.gmBlackBoxY == 0 || dataSize == 0;
}

// The glyph's outline records, or an empty buffer.
std::vector<BYTE> ReadOutline(CDC* dc, UINT ch, GLYPHMETRICS& gm) {
    std::vector<BYTE> data;
    // The first call only asks for the size. GDI_ERROR is the largest DWORD, so it has to be ruled
    // out before the buffer is resized.
    DWORD size = dc->GetGlyphOutline(ch, GGO_NATIVE, &gm, 0, nullptr, &kFlipY);
    if (size == GDI_ERROR || size == 0)
        return data;
    data.resize(size);
    if (dc->GetGlyphOutline(ch, GGO_NATIVE, &gm, size, data.data(), &kFlipY) == GDI_ERROR)
        data.clear();
    return data;
}

} // namespace

// Sets the angle, and for a vertical multi-byte run also the face name, in the caller's copy of
// the font. Calling it twice on one copy would put a second "@" before the name, so each caller
// starts from a fresh one.
void CZvString::MakeEscapement(LOGFONT& lf) const {
    int esc = m_nRotation;
    if (m_bVertical && IsMultiByteCharSet(lf)) {
        // The vertical variant of the face: "@" and as much of the name as fits.
        char face[LF_FACESIZE] = "@";
        // Two places are held back, one for the "@" and one for the terminator, so an overlong
        // name loses its last character.
        const size_t len = strnlen(lf.lfFaceName, LF_FACESIZE - 2);
        std::memcpy(face + 1, lf.lfFaceName, len);
        face[len + 1] = 0;
        std::memcpy(lf.lfFaceName, face, LF_FACESIZE);
        esc += 900;
    }
    // The font engine turns counter-clockwise; the page's angles run clockwise.
    esc = (3600 - esc) % 3600;
    if (esc < 0)
        esc += 3600;
    lf.lfEscapement = esc;
    lf.lfOrientation = esc;
}

// The font whose outlines are measured. Bold or italic that the marker checks report is taken out
// here, so that the font engine does not apply it as well when the style is added to the outline
// by hand.
LOGFONT CZvString::OutlineFont() const {
    LOGFONT lf = m_font.lf;
    lf.lfFaceName[LF_FACESIZE - 1] = 0;
    if (lf.lfWeight >= 500 && MarkerAsksBold(m_font))
        lf.lfWeight = 400;
    if (lf.lfItalic && MarkerAsksItalic(m_font))
        lf.lfItalic = 0;
    MakeEscapement(lf);
    return lf;
}

// Needs m_tm to be filled. A line height of 200 gives 6, and tiny fonts still get 1.
int CZvString::GetStrokeWidth() const {
    return std::max(1, int(std::max(m_tm.tmHeight, m_tm.tmAveCharWidth) / 30));
}

// The table holds margins as they lie on the page, and the result gives them as seen from the run.
// An effect 1 shadow with stroke 6 falls right and down on the page; at 900 those are the ascent
// side and the end of the run, so (0, 0, 6, 6) becomes (0, 6, 6, 0). Unknown effects have no
// margins.
CRect CZvString::GetEffectMargins(int stroke) const {
    if (m_font.Effect < 0 || m_font.Effect > 6)
        return CRect(0, 0, 0, 0);
    const int* m = kEffectMargins[m_font.Effect];
    int l = m[0] * stroke, t = m[1] * stroke, r = m[2] * stroke, b = m[3] * stroke;
    // Turned with the run; the angle is reduced to a full turn first, so that a
    // vertical run at 2700 acts as 0.
    switch (EffectiveAngle()) {
    case 0:
        return CRect(l, t, r, b);
    case 900:
        return CRect(t, r, b, l);
    case 1800:
        return CRect(r, b, l, t);
    default:
        return CRect(b, l, t, r);
    }
}

// Recomputes the run's metrics from m_data and m_font. The font is measured without rotation,
// though a vertical run keeps its "@" face. Synthetic italic and multi-byte variable-pitch glyphs
// are worked out in the shared primary polygon set, so an outline held there does not survive this
// call.
void CZvString::Layout(CDC* dc) {
    m_font.lf.lfHeight = -m_font.Point;
    LOGFONT lf = OutlineFont();
    lf.lfEscapement = 0;
    lf.lfOrientation = 0;

    int saved = dc->SaveDC();
    dc->SetMapMode(MM_TEXT);
    CFont font;
    font.CreateFontIndirect(&lf);
    CFont* oldFont = dc->SelectObject(&font);

    OUTLINETEXTMETRIC otm{};
    // Zero means the face has no outline metrics. The plain text metrics then serve, with a
    // strikeout size estimated because the underline room at the end depends on it.
    if (dc->GetOutlineTextMetrics(sizeof otm, &otm) != 0) {
        m_tm = otm.otmTextMetrics;
    } else {
        dc->GetTextMetrics(&m_tm);
        otm.otmsStrikeoutSize = UINT(std::max(1, int(m_tm.tmHeight / 20)));
    }
    // The stroke is derived from m_tm, so it cannot be computed before the metrics are read.
    m_nStroke = GetStrokeWidth();
    const int s6 = std::max(m_nStroke, 6);
    const int effect = m_font.Effect;
    const bool synthItalic = IsSyntheticItalic();
    const bool synthBold = IsSyntheticBold();
    const bool multiByte = IsMultiByte();
    const int pitchBits = m_font.lf.lfPitchAndFamily & 3;

    m_glyphs.clear();
    m_glyphs.reserve(m_data.size());
    // Every character gets a record, a closing newline included, so that m_glyphs and m_data share
    // their indexes.
    for (WORD c : m_data) {
        GLYPHMETRICS gm{};
        DWORD size = dc->GetGlyphOutline(c, GGO_NATIVE, &gm, 0, nullptr, &kFlipY);
        if (size == GDI_ERROR) {
            // A character the face lacks measures as the space.
            size = dc->GetGlyphOutline(32, GGO_NATIVE, &gm, 0, nullptr, &kFlipY);
            if (size == GDI_ERROR) {
                gm = GLYPHMETRICS{};
                size = 0;
            }
        }
        if (IsBlankGlyph(gm, size)) {
            // A blank takes its cell as its box, so that boxed text and the ink bounds still give
            // it a width.
            gm.gmptGlyphOrigin = POINT{0, 0};
            gm.gmBlackBoxX = UINT(gm.gmCellIncX);
            gm.gmBlackBoxY = UINT(gm.gmCellIncY);
        } else {
            if (synthItalic) {
                GLYPHMETRICS om = gm;
                std::vector<BYTE> data = ReadOutline(dc, c, om);
                PolygonSet& set = PrimaryPolygons();
                OutlineToPolygons(data.data(), DWORD(data.size()), set, kPolygonCapacity,
                                  m_nPixelUnit);
                // Slanting changes the horizontal extent of the ink, so origin and width are taken
                // from the slanted outline; the advance stays that of the upright face.
                SlantPolygons(set, om, 0);
                gm.gmptGlyphOrigin.x = om.gmptGlyphOrigin.x;
                gm.gmBlackBoxX = om.gmBlackBoxX;
            }
            if (synthBold) {
                // The bold stroke spreads the ink to both sides: a stroke of 10 moves the left
                // edge out by 3 and widens the box by 6.
                gm.gmptGlyphOrigin.x -= m_nStroke / 3;
                gm.gmBlackBoxX += UINT(2 * m_nStroke / 3);
            }
            if (multiByte && pitchBits == VARIABLE_PITCH) {
                // Some vertical faces report a box that lies left of their own ink;
                // such glyphs take a doubled cell.
                GLYPHMETRICS gm2{};
                std::vector<BYTE> data = ReadOutline(dc, c, gm2);
                PolygonSet& set = PrimaryPolygons();
                OutlineToPolygons(data.data(), DWORD(data.size()), set, kPolygonCapacity,
                                  m_nPixelUnit);
                if (!set.points.empty()) {
                    LONG minX = set.points.front().x;
                    for (const POINT& p : set.points)
                        minX = std::min(minX, p.x);
                    if (gm2.gmptGlyphOrigin.x + LONG(gm2.gmBlackBoxX) < minX) {
                        SHORT old = gm.gmCellIncX;
                        gm.gmCellIncX = SHORT(old * 2);
                        if (!synthItalic)
                            gm.gmptGlyphOrigin.x += old;
                    }
                }
            }
            if (effect == 6 && pitchBits == FIXED_PITCH && !m_font.lf.lfItalic) {
                // In a fixed-pitch face the whole cell becomes the box, so all frames come out
                // equally wide. The lower bound keeps a negative advance from turning into a huge
                // unsigned width.
                gm.gmptGlyphOrigin.x = 0;
                gm.gmBlackBoxX = UINT(std::max<SHORT>(0, gm.gmCellIncX));
            }
        }
        m_glyphs.push_back(gm);
    }

    int n = int(m_data.size());
    // The newline keeps its record but adds nothing to the advance or the ink.
    if (EndsWithNewline())
        --n;
    if (IsSingleByteVertical()) {
        // Single-byte characters of a vertical run are stacked by line height, so the height of
        // the run is a character width and its ascent half of that.
        m_nAdvance = n * m_tm.tmHeight;
        if (effect == 6)
            m_nAdvance += 3 * s6 * n;
        // The pitch is cut to whole units before it is multiplied, as in PenStep and Extent;
        // multiplying first would give another total.
        m_nAdvance += (m_nCharPitch * m_tm.tmHeight / 100) * n;
        m_nHeight = m_tm.tmMaxCharWidth;
        m_nAscent = m_tm.tmMaxCharWidth / 2;
        m_nInkLeft = m_nInkRight = 0;
    } else {
        // Vertical multi-byte text is measured from its centre line; StartPoint makes up the
        // distance to the baseline.
        m_nAscent = (m_bVertical && multiByte) ? m_tm.tmHeight / 2 : m_tm.tmAscent;
        m_nHeight = m_tm.tmHeight;
        if (synthBold) {
            m_nAscent += m_nStroke;
            m_nHeight += 2 * m_nStroke;
        }
        m_nAdvance = 0;
        if (n == 0 || effect == 6) {
            m_nInkLeft = m_nInkRight = 0;
        } else {
            // Deliberately reversed bounds, so that the first glyph replaces both. Without glyphs,
            // or with boxes that start at the pen, zero is used because nothing would replace
            // them.
            m_nInkLeft = m_tm.tmMaxCharWidth;
            m_nInkRight = -m_tm.tmMaxCharWidth;
        }
        const int spacing = m_nCharPitch * m_tm.tmAveCharWidth / 100;
        for (int i = 0; i < n; ++i) {
            const GLYPHMETRICS& gm = m_glyphs[size_t(i)];
            if (effect == 6) {
                m_nAdvance += int(gm.gmBlackBoxX) + 3 * s6;
            } else {
                int left = m_nAdvance + gm.gmptGlyphOrigin.x;
                m_nInkLeft = std::min(m_nInkLeft, left);
                m_nInkRight = std::max(m_nInkRight, left + int(gm.gmBlackBoxX));
                m_nAdvance += gm.gmCellIncX;
            }
            m_nAdvance += spacing;
        }
        // From here on the right ink edge is relative to the end of the advance. One glyph with
        // origin 3, box 40 and cell 50 gives left 3 and right 43 - 50 = -7.
        if (effect != 6)
            m_nInkRight -= m_nAdvance;
    }

    dc->SelectObject(oldFont);
    dc->RestoreDC(saved);

    // Margins go on after the ink bounds are final. Besides them, 4 units of slack are added at
    // both ends.
    CRect m = GetEffectMargins(s6);
    m_nAscent += m.top;
    m_nInkRight += m.right + 4;
    m_nInkLeft -= m.left + 4;
    m_nHeight += m.top + m.bottom;
    // These two only grow here, so a line shared by several sizes keeps its largest ascent and
    // descent. They are taken before the underline adds its room.
    m_nLineAscent = std::max(m_nLineAscent, m_nAscent);
    m_nLineDescent = std::max(m_nLineDescent, m_nHeight - m_nAscent);

    if (m_bVertical && m_font.Underline > 0) {
        // The ascent must be raised first, since it uses the height before the underline's third
        // is added.
        m_nAscent += m_nHeight / 6;
        m_nHeight += m_nHeight / 3;
    } else if (!m_bVertical && m_font.Underline != 0) {
        m_nHeight = std::max(m_nHeight, m_nAscent + (m_nHeight - m_nAscent) / 4 +
                                            2 * m_font.Underline * int(otm.otmsStrikeoutSize));
    }
}

// Uses the same steps as PenStep, so a partial width ends where the next character is drawn. It
// relies on the metrics of the last Layout.
int CZvString::Extent(int first, int last) const {
    // Characters first..last (already bounded), with the pitch.
    const int s6 = std::max(m_nStroke, 6);
    const int k = last - first + 1;
    if (k <= 0)
        return 0;
    int extent = 0, unit;
    if (IsSingleByteVertical()) {
        extent = k * m_tm.tmHeight;
        if (m_font.Effect == 6)
            extent += 3 * s6 * k;
        unit = m_tm.tmHeight;
    } else {
        for (int i = first; i <= last && i < int(m_glyphs.size()); ++i) {
            const GLYPHMETRICS& gm = m_glyphs[size_t(i)];
            extent += m_font.Effect == 6 ? int(gm.gmBlackBoxX) + 3 * s6 : gm.gmCellIncX;
        }
        unit = m_tm.tmAveCharWidth;
    }
    return extent + (m_nCharPitch * unit / 100) * k;
}

CSize CZvString::MeasureRange(CDC*, int first, int last) const {
    const int count = int(GetSize());
    // The whole run returns the stored advance, which already leaves out a closing newline. An
    // empty run passed as 0 to -1 also lands here.
    if (first == 0 && last == count - 1)
        return CSize(m_nAdvance, m_nHeight);
    if (last < first)
        return CSize(0, m_nHeight);
    first = std::max(first, 0);
    last = std::min(last, count - 1);
    // A newline at the end of the range has no width: in a run of A, B and newline, the range 1 to
    // 2 measures B alone.
    if (last >= 0 && m_data[size_t(last)] == 13)
        --last;
    return CSize(Extent(first, last), m_nHeight);
}

// The box is relative to a pen start at (0, 0), neither rotated nor moved to m_ptOrigin. Vertical
// single-byte runs return their plain cells, without margins.
CRect CZvString::GetBoundRect(CDC* dc) {
    Layout(dc);
    const int count = int(GetSize());
    if (IsSingleByteVertical())
        return CRect(0, 0, count * m_tm.tmHeight, m_tm.tmMaxCharWidth);
    const int s6 = std::max(m_nStroke, 6);
    const CRect m = GetEffectMargins(s6);
    CRect bound(0, 0, 0, 0);
    bool any = false;
    int x = 0, y = 0;
    for (const GLYPHMETRICS& gm : m_glyphs) {
        CRect box;
        if (m_font.Effect == 6) {
            box = CRect(x - s6, y - s6 - m_tm.tmAscent, x + int(gm.gmBlackBoxX) + s6,
                        y + m_tm.tmDescent + s6);
            x += int(gm.gmBlackBoxX) + 3 * s6;
        } else {
            box = CRect(x + gm.gmptGlyphOrigin.x - m.left, y - m.top - m_tm.tmAscent,
                        x + gm.gmptGlyphOrigin.x + int(gm.gmBlackBoxX) + m.right,
                        y + m_tm.tmDescent + m.bottom);
            x += gm.gmCellIncX;
            y += gm.gmCellIncY;
        }
        // The first box replaces the empty rectangle; merging with it would wrongly pull (0, 0)
        // into the result.
        if (!any) {
            bound = box;
            any = true;
        } else {
            bound.left = std::min(bound.left, box.left);
            bound.top = std::min(bound.top, box.top);
            bound.right = std::max(bound.right, box.right);
            bound.bottom = std::max(bound.bottom, box.bottom);
        }
    }
    bound.right += 8;
    return bound;
}

// Gives a caret one unit thick along the run and as tall as the line; pos is its upper left corner
// on the page. Index 0 measures an empty range and lands on the origin, and an index equal to the
// size lands at the end of the advance.
void CZvString::GetCharPos(CDC* dc, int index, CSize& cell, CPoint& pos) const {
    const int d = MeasureRange(dc, 0, index - 1).cx;
    const int x = m_ptOrigin.x, y = m_ptOrigin.y;
    const int asc = m_nLineAscent, desc = m_nLineDescent;
    switch (EffectiveAngle()) {
    case 0:
        pos = CPoint(x + d, y - asc);
        cell = CSize(1, asc + desc);
        break;
    case 900:
        pos = CPoint(x - desc, y + d);
        cell = CSize(asc + desc, 1);
        break;
    case 1800:
        pos = CPoint(x - d, y - desc);
        cell = CSize(1, asc + desc);
        break;
    default:
        pos = CPoint(x - asc, y - d);
        cell = CSize(asc + desc, 1);
        break;
    }
}

// Projects the point onto the writing direction and returns the nearest gap between characters.
// Points before the start give 0, and points past the end stop in front of a closing newline.
int CZvString::CaretFromPoint(CDC* dc, int angle, int x, int y) const {
    int d;
    switch (angle) {
    case 900:
        d = y - m_ptOrigin.y;
        break;
    case 1800:
        d = m_ptOrigin.x - x;
        break;
    case 2700:
        d = m_ptOrigin.y - y;
        break;
    default:
        d = x - m_ptOrigin.x;
        break;
    }
    const int count = int(GetSize());
    if (d < 0)
        return 0;
    if (d >= m_nAdvance)
        return EndsWithNewline() ? count - 1 : count;
    int prev = 0;
    for (int k = 1; k <= count; ++k) {
        int e = MeasureRange(dc, 0, k - 1).cx;
        // The border is the middle of each character. With edges at 0, 40 and 100, a distance of
        // 20 gives 0, 21 gives 1 and 71 passes both middles and gives 2.
        if ((prev + e) / 2 >= d)
            return k - 1;
        prev = e;
    }
    return EndsWithNewline() ? count - 1 : count;
}

// Inverts the pixels under the range, so a second call with the same arguments and layout restores
// them.
void CZvString::InvertRange(CDC* dc, int first, int count) const {
    const int x0 = MeasureRange(dc, 0, first - 1).cx;
    int w;
    if (first + count >= int(GetSize()))
        w = m_nAdvance - x0;
    else
        w = MeasureRange(dc, first, first + count - 1).cx;
    const int x = m_ptOrigin.x, y = m_ptOrigin.y;
    const int asc = m_nLineAscent, desc = m_nLineDescent;
    CRect box;
    switch (EffectiveAngle()) {
    case 0:
        box = CRect(CPoint(x + x0, y - asc), CSize(w, asc + desc));
        break;
    case 900:
        box = CRect(CPoint(x - desc, y + x0), CSize(asc + desc, w));
        break;
    case 1800:
        // The text runs leftward here, so the width is subtracted to reach the rectangle's left
        // edge; the default case does the same upward.
        box = CRect(CPoint(x - w - x0, y - desc), CSize(w, asc + desc));
        break;
    default:
        box = CRect(CPoint(x - asc, y - w - x0), CSize(asc + desc, w));
        break;
    }
    dc->PatBlt(box.left, box.top, box.Width(), box.Height(), DSTINVERT);
}

// Measures along from the edge where the text starts and across from the edge on its ascent side.
// In a rectangle of 200 by 100 at (0, 0), along 10 and across 30 give (10, 30) at 0, (170, 10) at
// 900, (190, 70) at 1800 and (30, 90) at 2700.
void CZvString::SetOrigin(int angle, const CRect& rect, int along, int across) {
    switch (angle) {
    case 0:
        m_ptOrigin = CPoint(rect.left + along, rect.top + across);
        break;
    case 900:
        m_ptOrigin = CPoint(rect.right - across, rect.top + along);
        break;
    case 1800:
        m_ptOrigin = CPoint(rect.right - along, rect.bottom - across);
        break;
    default:
        m_ptOrigin = CPoint(rect.left + across, rect.bottom - along);
        break;
    }
}

// Scales font width and size to the frame from one measurement and then, unless quick is set,
// corrects by single steps. In a stacked single-byte run the length follows the font size and the
// height follows the character width, so the two swap roles.
BOOL CZvString::FitToRect(CDC* dc, int width, int height, BOOL quick) {
    const bool swap = IsSingleByteVertical();
    LONG& w = m_font.lf.lfWidth;
    LONG& p = m_font.Point;
    // The lower bound of 1 keeps the division below defined for a run without ink.
    auto inkExtent = [&] { return std::max(1, m_nInkRight - m_nInkLeft + m_nAdvance); };

    Layout(dc);
    // Width 0 lets the font engine choose and cannot be scaled, so it is replaced by the average
    // width just measured.
    if (w == 0)
        w = m_tm.tmAveCharWidth;
    if (m_nHeight == 0)
        return FALSE;
    const double sx = double(width) / inkExtent();
    const double sy = double(height) / m_nHeight;
    // Within the sizes a stored font may have: a frame from a file can be far larger
    // than any page, and a font scaled to it would overflow every measure after it.
    auto scaled = [](LONG v, double s) { return LONG(std::clamp(v * s, 10.0, 32767.0)); };
    if (swap) {
        w = scaled(w, sy);
        p = scaled(p, sx);
    } else {
        w = scaled(w, sx);
        p = scaled(p, sy);
    }
    m_font.lf.lfHeight = -p;
    // The quick path leaves the metrics of the old size in the members, so the caller needs a
    // Layout before drawing or measuring.
    if (quick)
        return TRUE;

    // The last unit steps: each failing dimension shrinks by one unit and the run is
    // laid out again. Width and size are coupled through the stroke width (and so the
    // effect margins) and through the face's hinting, so no shortcut is taken that
    // could end on another size than this walk does.
    Layout(dc);
    // The walk only shrinks, and it stops once either value is down to 10, so TRUE does not
    // promise that the run fits. Each step measures every glyph again.
    while (w > 10 && p > 10) {
        const bool tooWide = inkExtent() > width;
        const bool tooHigh = m_nHeight > height;
        if (!tooWide && !tooHigh)
            break;
        if (tooWide)
            (swap ? p : w) -= 1;
        if (tooHigh)
            (swap ? w : p) -= 1;
        m_font.lf.lfHeight = -p;
        Layout(dc);
    }
    return TRUE;
}
