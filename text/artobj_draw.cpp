// From an arranged text to ink: the natural size, the measuring of every character,
// the guide layout, one positioned glyph string per character, and the drawing,
// optionally stretched onto the object's rectangle. Also the turning of points between
// the unrotated frame (where layouts and handles are computed) and the page.
#include "text/art_internal.h"
#include "text/artobj.h"

#include "document/objects/obj_drawcontext.h"
#include "platform/core/dbcs.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using artmath::kPi;
using artmath::Trunc;

namespace {
// Coordinates a label can have; a damaged file's frame is brought within reach before
// anything is computed from it.
constexpr LONG kReach = 1 << 24;
// The reference sizes: characters are measured at 48 points, the natural size taken
// from a 50-point font.
constexpr LONG kMeasurePoint = 480;
constexpr int kNaturalPoint10 = 500;
// The natural size is measured at this logical resolution whatever the screen.
constexpr int kNaturalDpi = 96;
constexpr float kRingNatural = 0.0159155f; // 1 / (20 pi)

// Rounds half up: the value itself for every whole number.
int Round(double v) {
    return Trunc(std::floor(v + 0.5));
}

CRect WithinReach(const RECT& r) {
    CRect c(std::clamp(r.left, -kReach, kReach), std::clamp(r.top, -kReach, kReach),
            std::clamp(r.right, -kReach, kReach), std::clamp(r.bottom, -kReach, kReach));
    c.NormalizeRect();
    return c;
}

// The characters of code-page text, a lead byte and its trail as one.
std::vector<WORD> SplitChars(const CString& text, int limit) {
    std::vector<WORD> out;
    const int n = text.GetLength();
    for (int i = 0; i < n && int(out.size()) < limit;) {
        const BYTE b = BYTE(text[i]);
        if (IsDBCSLeadByte(b) && i + 1 < n) {
            out.push_back(WORD(b << 8 | BYTE(text[i + 1])));
            i += 2;
        } else {
            out.push_back(b);
            ++i;
        }
    }
    return out;
}
} // namespace

// ---------------------------------------------------------------- turning points

POINT ArtRotatePoint(const RECT& frame, int rotation, int x, int y, bool forward) {
    if (rotation % 360 == 0)
        return POINT{x, y};
    const double cx = (double(frame.left) + frame.right) * 0.5;
    const double cy = (double(frame.top) + frame.bottom) * 0.5;
    const double r = std::hypot(cx - x, cy - y);
    const double a = forward ? rotation : 360 - rotation;
    const double phi = std::atan2(cy - y, cx - x) + a * kPi / 180 + kPi;
    return POINT{Round(std::cos(phi) * r + cx), Round(std::sin(phi) * r + cy)};
}

RECT ArtRotateRect(int rotation, int x1, int y1, int x2, int y2, bool forward) {
    const double cx = (double(x1) + x2) * 0.5, cy = (double(y1) + y2) * 0.5;
    const double r = std::hypot(double(x2) - x1, double(y2) - y1) * 0.5;
    const double a = forward ? rotation : 360 - rotation;
    const double phi = std::atan2(cy - y1, cx - x1) + a * kPi / 180;
    CRect out(Round(std::cos(phi) * r + cx), Round(std::sin(phi) * r + cy),
              Round(std::cos(phi + kPi) * r + cx), Round(std::sin(phi + kPi) * r + cy));
    out.NormalizeRect();
    return out;
}

POINT CArtObj::RotatePoint(int x, int y, bool forward) const {
    return ArtRotatePoint(WithinReach(m_position), m_nRotation, x, y, forward);
}

RECT CArtObj::RotateRect(int x1, int y1, int x2, int y2, bool forward) const {
    return ArtRotateRect(m_nRotation, x1, y1, x2, y2, forward);
}

POINT CArtObj::GetCentre() const {
    const CRect r = WithinReach(m_position);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

CRect CArtObj::GetFrame() const {
    const CRect r = WithinReach(m_position);
    return RotateRect(r.left, r.top, r.right, r.bottom, false);
}

// ---------------------------------------------------------------- natural size

CSize CArtObj::MeasureText() const {
    DeviceInfo info;
    info.width = info.height = 1;
    info.dpiX = info.dpiY = kNaturalDpi;
    CDC ic;
    CSize extent(0, 0);
    if (ic.CreateIC(info)) {
        char face[LF_FACESIZE + 1] = {};
        std::memcpy(face, m_fontMain.lf.lfFaceName, LF_FACESIZE);
        CFont font;
        font.CreatePointFont(kNaturalPoint10, face, &ic);
        CFont* old = ic.SelectObject(&font);
        extent = ic.GetTextExtent(m_strText, m_strText.GetLength());
        ic.SelectObject(old);
    }
    const std::int64_t p = GetFontPanel()->m_singleByteFont.Point;
    std::int64_t cx, cy;
    if (m_nGuideStyle == kEllipse || m_nGuideStyle == kRectangle) {
        // A square whose inscribed circle is three times the straight guides' width.
        cx = cy = Trunc(double(float(extent.cx) * float(p) * kRingNatural));
    } else {
        cx = std::int64_t(extent.cx) * p / 60;
        cy = std::int64_t(extent.cy) * p / 30;
    }
    cx = std::clamp<std::int64_t>(cx, -kReach, kReach);
    cy = std::clamp<std::int64_t>(cy, -kReach, kReach);
    const int turn = m_nRotation;
    if (turn == 90 || turn == 270 || turn == -90 || turn == -270)
        std::swap(cx, cy);
    return CSize(LONG(cx), LONG(cy));
}

void CArtObj::SetSize(int cx, int cy) {
    m_position.right =
        LONG(std::clamp<std::int64_t>(std::int64_t(m_position.left) + cx, INT_MIN, INT_MAX));
    m_position.bottom =
        LONG(std::clamp<std::int64_t>(std::int64_t(m_position.top) + cy, INT_MIN, INT_MAX));
}

// ---------------------------------------------------------------- drawing

void CArtObj::Draw(CDC* dc, UINT flags) {
    CObjDrawContext context;
    context.Select(dc, this, flags);
    DrawText(dc, flags);
    context.Restore(dc);
    CFontObj::Draw(dc, flags);
}

void CArtObj::DrawText(CDC* dc, UINT flags) {
    if (m_strText.IsEmpty())
        return;
    m_position.NormalizeRect();
    // Fit to frame: the layout runs in a rectangle of the text's natural proportions
    // that covers the frame, and is drawn squeezed onto the frame. A natural size of
    // nothing has no proportions: such a text is drawn without fitting.
    const CRect frame = m_position;
    bool fit = false;
    if (m_bFitFont) {
        const CSize natural = MeasureText();
        if (natural.cx > 0 && natural.cy > 0) {
            const float sx = float(frame.Width()) / float(natural.cx);
            const float sy = float(frame.Height()) / float(natural.cy);
            const float s = std::max(sx, sy);
            m_position = CRect(0, 0, Trunc(double(float(natural.cx) * s)),
                               Trunc(double(float(natural.cy) * s)));
            fit = m_position.Width() > 0 && m_position.Height() > 0;
            if (!fit)
                m_position = frame;
        }
    }
    if (m_nLayoutState != kLaidOut) {
        const int total = MeasureChars(dc);
        if (total <= 0 || !LayoutGuide(total)) {
            m_position = frame;
            return;
        }
        PlaceChars(dc);
        m_nLayoutState = kLaidOut;
    }
    const CRect layout = m_position;
    m_position = frame;

    const COLORREF text = dc->GetTextColor(), back = dc->GetBkColor();
    for (int i = 0; i < m_nCount && size_t(i) < m_glyphs.size(); ++i) {
        CZvString& glyph = m_glyphs[size_t(i)];
        const int saved = dc->SaveDC();
        glyph.m_crLine = 0;
        glyph.m_crFill = text;
        glyph.m_crBack = back;
        dc->IntersectClipRect(&frame);
        if (!fit) {
            glyph.DrawAlongGuide(dc, flags);
        } else {
            // The layout rectangle at (0, 0) mapped onto the frame.
            const int inner = dc->SaveDC();
            POINT origin{frame.left, frame.top};
            dc->LPtoDP(&origin, 1);
            if (dc->GetMapMode() != MM_ANISOTROPIC) {
                const CSize w = dc->GetWindowExt(), v = dc->GetViewportExt();
                dc->SetMapMode(MM_ANISOTROPIC);
                dc->SetWindowExt(w);
                dc->SetViewportExt(v);
            }
            const CSize ext = dc->GetViewportExt();
            dc->SetWindowOrg(0, 0);
            dc->SetViewportExt(std::max(1, MulDiv(ext.cx, frame.Width(), layout.Width())),
                               std::max(1, MulDiv(ext.cy, frame.Height(), layout.Height())));
            dc->SetViewportOrg(origin.x, origin.y);
            glyph.DrawAlongGuide(dc, flags);
            dc->RestoreDC(inner);
        }
        dc->RestoreDC(saved);
    }
}

// ---------------------------------------------------------------- measuring and placing

namespace {
// The font the characters are measured and drawn in: the main font, or the double-byte
// font when the text holds double-byte characters the main font's set cannot show.
FONTREC CharFont(const CArtObj& o, const std::vector<WORD>& codes) {
    const bool wide = std::any_of(codes.begin(), codes.end(), [](WORD c) { return c > 255; });
    if (!wide || IsMultiByteCharSet(o.m_fontMain.lf))
        return o.m_fontMain;
    FONTREC f;
    o.GetMultiByteFont(f);
    f.Underline = f.Strikeout = f.Point = -1;
    return f;
}
} // namespace

int CArtObj::MeasureChars(CDC* dc) {
    const std::vector<WORD> codes = SplitChars(m_strText, kMaxChars);
    m_nCount = int(codes.size());
    for (int i = 0; i < m_nCount; ++i)
        m_cells[size_t(i)] = ArtCharCell{codes[size_t(i)]};
    if (m_nReverse)
        std::reverse(m_cells.begin(), m_cells.begin() + m_nCount);
    CZvString measure(CharFont(*this, codes));
    measure.m_nTextAlign = ZV_ALIGN_BASELINE_CENTRE;
    measure.SetFontSize(0, kMeasurePoint);
    std::int64_t total = 0;
    for (int i = 0; i < m_nCount; ++i) {
        ArtCharCell& cell = m_cells[size_t(i)];
        measure.InsertChars(0, &cell.code, 1);
        const CRect box = measure.GetBoundRect(dc);
        // A character without a box keeps no extent (never one of an earlier text).
        if (box.left || box.top || box.right || box.bottom) {
            cell.cellWidth = box.right - box.left;
            cell.cellHeight = box.bottom - box.top;
        }
        total += IsVertical() ? cell.cellHeight : cell.cellWidth;
        measure.Delete(0, 1);
    }
    return int(std::clamp<std::int64_t>(total, INT_MIN, INT_MAX));
}

void CArtObj::PlaceChars(CDC* dc) {
    std::vector<WORD> codes(static_cast<size_t>(m_nCount));
    for (int i = 0; i < m_nCount; ++i)
        codes[size_t(i)] = m_cells[size_t(i)].code;
    FONTREC work = CharFont(*this, codes);
    const bool positionsOnly =
        m_nLayoutState == kPositionsStale && m_glyphs.size() >= size_t(m_nCount);
    if (m_glyphs.size() < size_t(m_nCount))
        m_glyphs.resize(size_t(m_nCount));
    for (int i = 0; i < m_nCount; ++i) {
        ArtCharCell& cell = m_cells[size_t(i)];
        CZvString& glyph = m_glyphs[size_t(i)];
        glyph.m_ptOrigin = RotatePoint(cell.x, cell.y, true);
        if (positionsOnly)
            continue;
        const LONG effect = work.Effect;
        glyph.m_font = work;
        glyph.m_font.Effect = 0;
        glyph.m_bVertical = 0;
        glyph.m_nTextAlign = m_nOrientation == 5 ? ZV_ALIGN_TOP_CENTRE : ZV_ALIGN_BASELINE_CENTRE;
        glyph.Delete(0, -1);
        glyph.InsertChars(0, &cell.code, 1);
        glyph.SetFontSize(0, cell.cellHeight);
        if (m_nOrientation == 5)
            cell.angle += 1800;
        glyph.m_nRotation = -cell.angle % 3600;
        if (IsVertical())
            glyph.FitToRect(dc, cell.cellHeight, cell.cellWidth, FALSE);
        else
            glyph.FitToRect(dc, cell.cellWidth, cell.cellHeight, FALSE);
        glyph.m_font.Effect = effect;
        work = glyph.m_font;
    }
    // Characters that stand along the guide share one character width.
    const bool ring = m_nGuideStyle == kEllipse || m_nGuideStyle == kRectangle;
    const int o = m_nOrientation;
    const bool equalise = ring ? (o == 0 || o == 5) : (o == 0 || o == 1 || o == 3 || o == 5);
    if (equalise && m_nCount > 0) {
        std::int64_t sum = 0;
        for (int i = 0; i < m_nCount; ++i)
            sum += m_glyphs[size_t(i)].m_font.lf.lfWidth;
        const LONG mean = LONG(sum / m_nCount);
        for (int i = 0; i < m_nCount; ++i)
            m_glyphs[size_t(i)].m_font.lf.lfWidth = mean;
    }
}
