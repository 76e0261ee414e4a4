// The bitmap renderer: effects 1, 2, 4 and 5 from one-bit glyph images at device
// resolution. Every layer of an effect is the glyph grown by a square pen (dilation),
// optionally smeared diagonally (extrusion), and painted transparently in one colour.
#include "text/zvstring.h"

#include "platform/gdi/bitmap.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/font.h"
#include "platform/gdi/pen.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// dest AND NOT source: clears the destination where the source has bits.
constexpr DWORD kRopDSna = 0x00220326;

int DeviceSize(CDC* dc, int units) {
    CSize s(units, units);
    dc->LPtoDP(&s);
    return std::abs(int(s.cx));
}

int DeviceHeight(CDC* dc, int units) {
    CSize s(units, units);
    dc->LPtoDP(&s);
    return std::abs(int(s.cy));
}

// A one-bit mask, each row in 64-bit words (the leftmost pixel in the top bit);
// grown by OR-ing shifted copies of itself, so a pen of a pixels costs about
// log2(a) passes instead of a, each pass a few word operations a row.
class Mask {
public:
    Mask(int w, int h)
        : m_w(w), m_h(h), m_words((w + 63) / 64), m_bits(size_t(m_words) * size_t(h), 0),
          m_row(size_t(m_words)), m_in(size_t(m_words)) {}
    int Width() const { return m_w; }
    int Height() const { return m_h; }
    // Sets pixels [x, x + n) of row y from bits of `src` (bit 7 of byte 0 first).
    void PutBits(int x, int y, const BYTE* src, int n) {
        if (n <= 0)
            return;
        const int bytes = (n + 7) / 8;
        for (int i = 0; i < m_words; ++i) {
            std::uint64_t v = 0;
            for (int b = 8 * i; b < 8 * i + 8; ++b)
                v = (v << 8) | (b < bytes ? src[b] : 0u);
            m_in[size_t(i)] = v;
        }
        if (const int tail = n & 63)
            m_in[size_t((n - 1) >> 6)] &= ~std::uint64_t(0) << (64 - tail);
        ShiftRow(m_in.data(), x, m_row.data());
        std::uint64_t* row = Row(y);
        for (int i = 0; i < m_words; ++i)
            row[i] |= m_row[size_t(i)];
    }
    // OR the copy of `src` shifted by (dx, dy); pixels shifted outside are
    // dropped. `src` may be this mask: rows are visited from the far end of the
    // shift, and each is shifted into a row of its own before it is OR-ed, so
    // every source pixel is read before it can change.
    void OrShiftedFrom(const Mask& src, int dx, int dy) {
        const int y0 = dy > 0 ? m_h - 1 : 0, y1 = dy > 0 ? -1 : m_h, ys = dy > 0 ? -1 : 1;
        for (int y = y0; y != y1; y += ys) {
            const int sy = y - dy;
            if (sy < 0 || sy >= m_h)
                continue;
            ShiftRow(src.Row(sy), dx, m_row.data());
            std::uint64_t* row = Row(y);
            for (int i = 0; i < m_words; ++i)
                row[i] |= m_row[size_t(i)];
        }
    }
    void OrShifted(int dx, int dy) {
        if (dx != 0 || dy != 0)
            OrShiftedFrom(*this, dx, dy);
    }
    // Grows by `extent` pixels along (ux, uy) by doubling shifts and one remainder.
    void Grow(int extent, int ux, int uy) {
        if (extent <= 0)
            return;
        int done = 1; // the mask covers `done` positions along the direction
        while (done * 2 <= extent + 1) {
            OrShifted(ux * done, uy * done);
            done *= 2;
        }
        int rest = extent + 1 - done;
        if (rest > 0)
            OrShifted(ux * rest, uy * rest);
    }
    // Row y as one-bit bitmap bytes (bit 7 of the first byte leftmost), `bytes` long.
    void RowBytes(int y, BYTE* out, int bytes) const {
        const std::uint64_t* row = Row(y);
        for (int b = 0; b < bytes; b += 8) {
            BYTE word[8];
            for (int k = 0; k < 8; ++k)
                word[k] = BYTE(row[b >> 3] >> (56 - 8 * k));
            std::memcpy(out + b, word, size_t(std::min(8, bytes - b)));
        }
    }

private:
    std::uint64_t* Row(int y) { return &m_bits[size_t(y) * size_t(m_words)]; }
    const std::uint64_t* Row(int y) const { return &m_bits[size_t(y) * size_t(m_words)]; }
    // out = in moved right by dx pixels (left for a negative dx), cut to the width.
    void ShiftRow(const std::uint64_t* in, int dx, std::uint64_t* out) const {
        const int q = std::abs(dx) >> 6, r = std::abs(dx) & 63;
        auto at = [&](int i) -> std::uint64_t { return i >= 0 && i < m_words ? in[i] : 0; };
        for (int i = 0; i < m_words; ++i) {
            if (dx >= 0)
                out[i] = r ? (at(i - q) >> r) | (at(i - q - 1) << (64 - r)) : at(i - q);
            else
                out[i] = r ? (at(i + q) << r) | (at(i + q + 1) >> (64 - r)) : at(i + q);
        }
        if (const int tail = m_w & 63)
            out[m_words - 1] &= ~std::uint64_t(0) << (64 - tail);
    }

    int m_w, m_h, m_words;
    std::vector<std::uint64_t> m_bits;
    std::vector<std::uint64_t> m_row; // one shifted row
    std::vector<std::uint64_t> m_in;  // one row put in
};

struct GlyphImage {
    int ox = 0, oyTop = 0, bw = 0, bh = 0, pitch = 0;
    std::vector<BYTE> bits; // rows top first, padded to 32 bits, bit 7 leftmost
    bool Bit(int x, int y) const {
        return (bits[size_t(y) * size_t(pitch) + size_t(x >> 3)] >> (7 - (x & 7))) & 1;
    }
};

// Builds one layer: the glyph moved by (sx, sy), grown right and up by a square of
// a + 1 pixels (corners cut from 4 pixels on) and smeared r pixels toward the lower
// right; then paints it at its device position in one colour.
void PaintLayer(CDC* dc, CDC& work, const GlyphImage& g, CPoint ref, int sx, int sy, int a, int r,
                COLORREF colour, DWORD drawFlags) {
    const int w = g.bw + a + r + 1, h = g.bh + a + r + 1;
    Mask m(w, h);
    // Position of the glyph's top-left inside the mask.
    const int gx = 0, gy = a;
    if (a + 1 >= 4) {
        // A plus as the seed, so the grown square has its corners cut.
        Mask seed(w, h);
        for (int y = 0; y < g.bh; ++y)
            seed.PutBits(gx + 1, gy + y - 1, &g.bits[size_t(y) * size_t(g.pitch)], g.bw);
        for (auto [dx, dy] : {std::pair{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}})
            m.OrShiftedFrom(seed, dx, dy);
        m.Grow(a - 2, 1, 0);
        m.Grow(a - 2, 0, -1);
    } else {
        for (int y = 0; y < g.bh; ++y)
            m.PutBits(gx, gy + y, &g.bits[size_t(y) * size_t(g.pitch)], g.bw);
        m.Grow(a, 1, 0);
        m.Grow(a, 0, -1);
    }
    m.Grow(r, 1, 1);

    // Into a one-bit bitmap: set bits are the ink.
    const int rowBytes = ((w + 15) / 16) * 2;
    std::vector<BYTE> rows(size_t(rowBytes) * size_t(h), 0);
    for (int y = 0; y < h; ++y)
        m.RowBytes(y, &rows[size_t(y) * size_t(rowBytes)], rowBytes);
    CBitmap bitmap;
    bitmap.CreateBitmap(w, h, 1, 1, rows.data());
    CBitmap* old = work.SelectObject(&bitmap);
    const int x = ref.x + g.ox + sx - gx, y = ref.y - g.oyTop + sy - gy;
    if ((drawFlags & ZV_DRAW_MONO) && (drawFlags & ZV_DRAW_ONEBIT)) {
        dc->BitBlt(x, y, w, h, &work, 0, 0, (colour & 0xFFFFFF) == 0 ? kRopDSna : SRCPAINT);
    } else {
        COLORREF oldBk = dc->SetBkColor(RGB(255, 255, 255));
        COLORREF oldText = dc->SetTextColor(RGB(0, 0, 0));
        dc->BitBlt(x, y, w, h, &work, 0, 0, SRCPAINT);
        dc->SetBkColor(colour);
        dc->SetTextColor(RGB(255, 255, 255));
        dc->BitBlt(x, y, w, h, &work, 0, 0, SRCAND);
        dc->SetBkColor(oldBk);
        dc->SetTextColor(oldText);
    }
    work.SelectObject(old);
}

CRect LayerBox(const GlyphImage& g, CPoint ref, int sx, int sy, int a, int r) {
    const int x = ref.x + g.ox + sx, y = ref.y - g.oyTop + sy - a;
    return CRect(x, y, x + g.bw + a + r + 1, y + g.bh + a + r + 1);
}

} // namespace

void CZvString::DrawOutlined(CDC* dc, DWORD drawFlags) {
    const int n = std::min(VisibleCount(), int(m_glyphs.size()));
    if (n == 0)
        return;
    const int a = EffectiveAngle();
    const int sd = std::max(1, DeviceSize(dc, m_nStroke));
    const int m6 = std::max(1, DeviceSize(dc, 6));
    const int B = IsSyntheticBold() ? MulDiv(sd, 2, 3) : 0;
    const int dA = DeviceHeight(dc, m_tm.tmAscent), dD = DeviceHeight(dc, m_tm.tmDescent);
    const int fontPixels = DeviceHeight(dc, m_font.Point);
    const bool sbv = IsSingleByteVertical();

    // The glyph font in device pixels; the platform makes bold and italic.
    LOGFONT lf = m_font.lf;
    lf.lfFaceName[LF_FACESIZE - 1] = 0;
    MakeEscapement(lf);
    lf.lfHeight = -std::max(1, fontPixels);
    lf.lfWidth = lf.lfWidth ? std::max(1, DeviceSize(dc, lf.lfWidth)) : 0;

    // Reference points in device pixels, found in the label mapping.
    std::vector<CPoint> refs;
    std::vector<CSize> cells; // effect 6: black-box width and glyph origin x in pixels
    refs.reserve(size_t(n));
    cells.reserve(size_t(n));
    CPoint pen = StartPoint();
    for (int i = 0; i < n; ++i) {
        const GLYPHMETRICS& laid = m_glyphs[size_t(i)];
        const int ox = laid.gmptGlyphOrigin.x;
        cells.push_back(CSize(DeviceSize(dc, int(laid.gmBlackBoxX)),
                              DeviceSize(dc, std::abs(ox)) * (ox < 0 ? -1 : 1)));
        CPoint ref = pen;
        if (sbv)
            ref -= VerticalOffset(a, m_glyphs[size_t(i)].gmCellIncX);
        dc->LPtoDP(&ref);
        refs.push_back(ref);
        Advance(pen, a, PenStep(i));
    }

    dc->SetMapMode(MM_TEXT);
    dc->SetWindowOrg(0, 0);
    dc->SetViewportOrg(0, 0);
    CFont font;
    font.CreateFontIndirect(&lf);
    CFont* oldFont = dc->SelectObject(&font);
    dc->SetTextColor(m_crFill);
    dc->SetPolyFillMode(WINDING);
    CRect clip;
    dc->GetClipBox(&clip);
    CDC work; // holds each layer's one-bit image while it is painted
    work.CreateCompatibleDC(dc);

    for (int i = 0; i < n; ++i) {
        const UINT ch = m_data[size_t(i)];
        GLYPHMETRICS gm{};
        GlyphImage g;
        DWORD size = dc->GetGlyphOutline(ch, GGO_BITMAP, &gm, 0, nullptr, nullptr);
        bool blank = size == GDI_ERROR || size == 0 || gm.gmBlackBoxX == 0 || gm.gmBlackBoxY == 0;
        if (!blank) {
            g.bits.resize(size);
            if (dc->GetGlyphOutline(ch, GGO_BITMAP, &gm, size, g.bits.data(), nullptr) == GDI_ERROR)
                blank = true;
            g.ox = gm.gmptGlyphOrigin.x;
            g.oyTop = gm.gmptGlyphOrigin.y;
            g.bw = int(gm.gmBlackBoxX);
            g.bh = int(gm.gmBlackBoxY);
            g.pitch = ((g.bw + 31) / 32) * 4;
            if (size_t(g.pitch) * size_t(g.bh) > g.bits.size())
                blank = true; // a short image is not read past its end
        }
        const CPoint ref = refs[size_t(i)];
        const int effect = m_font.Effect;
        if (blank && effect != 6)
            continue; // the pen still moves: positions come from the layout
        // The first layer of the outline effects; characters outside the clip box
        // are not built.
        auto visible = [&](int sx, int sy, int dil, int ext) {
            CRect box = LayerBox(g, ref, sx, sy, dil, ext);
            CRect meet;
            return meet.IntersectRect(box, clip) != 0;
        };
        switch (effect) {
        case 1: {
            const int d = sd < 3 ? sd + 1 : std::max(m6, MulDiv(sd, 2, 3) + 1);
            if (!visible(0, 0, B, d))
                break;
            PaintLayer(dc, work, g, ref, 0, 0, B, d, m_crFill, drawFlags);
            PaintLayer(dc, work, g, ref, 0, 0, B, 0, m_crBack, drawFlags);
            break;
        }
        case 2: {
            const int w = std::max(2, (std::max(MulDiv(sd, 2, 3), m6) + 1) & ~1) + B;
            const int d = sd <= 2 ? sd : std::max(MulDiv(sd, 2, 3), m6);
            if (!visible(-w / 2, w / 2, w, d))
                break;
            PaintLayer(dc, work, g, ref, -w / 2, w / 2, w, d, m_crFill, drawFlags);
            const int m = (w - B) / 2;
            PaintLayer(dc, work, g, ref, -w / 2 + m, w / 2 - m, B, 0, m_crBack, drawFlags);
            break;
        }
        case 4: {
            const int w = std::max(2, (std::max(m6, sd) + 1) & ~1) + B;
            if (!visible(-w / 2, w / 2, w, 0))
                break;
            PaintLayer(dc, work, g, ref, -w / 2, w / 2, w, 0, m_crFill, drawFlags);
            const int m = (w - B) / 2;
            PaintLayer(dc, work, g, ref, -w / 2 + m, w / 2 - m, B, 0, m_crBack, drawFlags);
            break;
        }
        case 5: {
            int w1 = (std::max(m6, sd) + 1) & ~1;
            int w2 = 2 * w1;
            if (fontPixels > 40 && w1 + 4 > 2 * w1)
                w2 = w1 + 4;
            w1 += B;
            w2 += B;
            if (!visible(-w2 / 2, w2 / 2, w2, 0))
                break;
            PaintLayer(dc, work, g, ref, -w2 / 2, w2 / 2, w2, 0, m_crFill, drawFlags);
            const int m1 = (w2 - w1) / 2, mb = (w2 - B) / 2;
            PaintLayer(dc, work, g, ref, -w2 / 2 + m1, w2 / 2 - m1, w1, 0, m_crBack, drawFlags);
            PaintLayer(dc, work, g, ref, -w2 / 2 + mb, w2 / 2 - mb, B, 0, m_crFill, drawFlags);
            break;
        }
        case 6: {
            const CSize cell = cells[size_t(i)];
            const CPoint shift =
                DrawCellBox(dc, ch, m_crFill, a, sd, dA, dD, cell.cx, cell.cy, ref);
            if (!blank)
                PaintLayer(dc, work, g, ref, shift.x - B, shift.y + B, B, 0, m_crFill, drawFlags);
            break;
        }
        default:
            PaintLayer(dc, work, g, ref, -B, B, B, 0, m_crFill, drawFlags);
            break;
        }
    }
    dc->SelectObject(oldFont);
}
