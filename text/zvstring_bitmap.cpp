// The bitmap renderer: effects 1, 2, 4 and 5 from one-bit glyph images at device
// resolution. Every layer of an effect is the glyph grown by a square pen (dilation),
// optionally smeared diagonally (extrusion), and painted transparently in one colour.
#include "text/zvstring.h"

#include "platform/gdi/bitmap.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/font.h"
#include "platform/gdi/pen.h"

#include <algorithm>
#include <bit>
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

// Eight bytes, the first the most significant, as one word; and back.
std::uint64_t BigEndianWord(const BYTE* bytes) {
    std::uint64_t v;
    std::memcpy(&v, bytes, sizeof v);
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap64(v);
    return v;
}

void PutBigEndianWord(std::uint64_t v, BYTE* bytes) {
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap64(v);
    std::memcpy(bytes, &v, sizeof v);
}

// A one-bit mask, each row in 64-bit words (the leftmost pixel in the top bit);
// grown by OR-ing shifted copies of itself, so a pen of a pixels costs about
// log2(a) passes instead of a, each pass a few word operations a row.
class Mask {
public:
    Mask() = default;
    // Makes the mask w x h and clear; the storage of earlier sizes is kept for reuse.
    void Reset(int w, int h) {
        m_w = w;
        m_h = h;
        m_words = (w + 63) / 64;
        m_bits.assign(size_t(m_words) * size_t(h), 0);
        m_row.resize(size_t(m_words));
        m_in.resize(size_t(m_words));
    }
    int Width() const { return m_w; }
    int Height() const { return m_h; }
    // Sets pixels [x, x + n) of row y from bits of `src` (bit 7 of byte 0 first).
    void PutBits(int x, int y, const BYTE* src, int n) {
        if (n <= 0)
            return;
        const int bytes = (n + 7) / 8;
        for (int i = 0; i < m_words; ++i) {
            BYTE word[8] = {};
            if (const int take = std::min(8, bytes - 8 * i); take > 0)
                std::memcpy(word, src + 8 * i, size_t(take));
            m_in[size_t(i)] = BigEndianWord(word);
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
            const std::uint64_t* from = src.Row(sy);
            if (dx != 0) {
                ShiftRow(from, dx, m_row.data());
                from = m_row.data();
            }
            std::uint64_t* row = Row(y);
            for (int i = 0; i < m_words; ++i)
                row[i] |= from[i];
        }
    }
    void OrShifted(int dx, int dy) {
        if (dx != 0 || dy != 0)
            OrShiftedFrom(*this, dx, dy);
    }
    // Grows by `extent` pixels along (ux, uy) by doubling shifts and one remainder.
    // Growing right and growing up or down, the pen's two strokes, are done in place
    // a row at a time: every pass reads the row before it is changed.
    void Grow(int extent, int ux, int uy) {
        if (extent <= 0)
            return;
        int steps[32];
        int count = 0;
        int done = 1; // the mask covers `done` positions along the direction
        while (done * 2 <= extent + 1) {
            steps[count++] = done;
            done *= 2;
        }
        if (const int rest = extent + 1 - done; rest > 0)
            steps[count++] = rest;
        if (ux == 1 && uy == 0) {
            for (int y = 0; y < m_h; ++y)
                for (int k = 0; k < count; ++k)
                    OrRowShiftedRight(Row(y), steps[k]);
        } else if (ux == 0) {
            for (int k = 0; k < count; ++k)
                OrRowsShifted(uy * steps[k]);
        } else {
            for (int k = 0; k < count; ++k)
                OrShifted(ux * steps[k], uy * steps[k]);
        }
    }
    // Row y as one-bit bitmap bytes (bit 7 of the first byte leftmost), `bytes` long.
    void RowBytes(int y, BYTE* out, int bytes) const {
        const std::uint64_t* row = Row(y);
        for (int b = 0; b < bytes; b += 8) {
            BYTE word[8];
            PutBigEndianWord(row[b >> 3], word);
            std::memcpy(out + b, word, size_t(std::min(8, bytes - b)));
        }
    }
    // This mask |= `src` and its copies moved one pixel left, right, up and down:
    // the plus that seeds a pen with cut corners, in one pass over the rows.
    void OrPlusFrom(const Mask& src) {
        const int last = m_words - 1;
        for (int y = 0; y < m_h; ++y) {
            const std::uint64_t* c = src.Row(y);
            const std::uint64_t* below = y + 1 < m_h ? src.Row(y + 1) : nullptr;
            const std::uint64_t* above = y > 0 ? src.Row(y - 1) : nullptr;
            std::uint64_t* row = Row(y);
            for (int i = 0; i <= last; ++i) {
                std::uint64_t v = c[i] | (c[i] >> 1) | (c[i] << 1);
                if (i > 0)
                    v |= c[i - 1] << 63;
                if (i < last)
                    v |= c[i + 1] >> 63;
                if (below)
                    v |= below[i];
                if (above)
                    v |= above[i];
                row[i] |= v;
            }
            if (const int tail = m_w & 63)
                row[last] &= ~std::uint64_t(0) << (64 - tail);
        }
    }

private:
    std::uint64_t* Row(int y) { return &m_bits[size_t(y) * size_t(m_words)]; }
    const std::uint64_t* Row(int y) const { return &m_bits[size_t(y) * size_t(m_words)]; }
    // row |= row moved right by s pixels (s > 0), cut to the width. Words are visited
    // from the right, so each reads words to its left that are not changed yet.
    void OrRowShiftedRight(std::uint64_t* row, int s) const {
        const int q = s >> 6, r = s & 63;
        for (int i = m_words - 1; i >= q; --i) {
            const std::uint64_t lo = row[i - q];
            const std::uint64_t hi = i - q - 1 >= 0 ? row[i - q - 1] : 0;
            row[i] |= r ? (lo >> r) | (hi << (64 - r)) : lo;
        }
        if (const int tail = m_w & 63)
            row[m_words - 1] &= ~std::uint64_t(0) << (64 - tail);
    }
    // Every row |= the row dy above it (dy > 0: the content moves down), visited from
    // the far end of the move so each source row is read before it changes.
    void OrRowsShifted(int dy) {
        if (dy == 0 || std::abs(dy) >= m_h)
            return;
        const int y0 = dy > 0 ? m_h - 1 : 0, y1 = dy > 0 ? dy - 1 : m_h + dy, ys = dy > 0 ? -1 : 1;
        for (int y = y0; y != y1; y += ys) {
            std::uint64_t* to = Row(y);
            const std::uint64_t* from = Row(y - dy);
            for (int i = 0; i < m_words; ++i)
                to[i] |= from[i];
        }
    }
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

    int m_w = 0, m_h = 0, m_words = 0;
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
// The masks and rows are kept from layer to layer: a run draws two or three layers a
// character, and allocating them each time cost as much as growing them.
struct LayerScratch {
    Mask m, seed;
    std::vector<BYTE> rows;
};

void PaintLayer(CDC* dc, CDC& work, LayerScratch& scratch, const GlyphImage& g, CPoint ref, int sx,
                int sy, int a, int r, COLORREF colour, DWORD drawFlags) {
    // The glyph's top-left inside the mask: `gx` blank columns on the left put the
    // mask's first column on a whole byte of the device, so the transfer copies
    // bytes instead of shifting every row (blank bits paint nothing).
    const int left = ref.x + g.ox + sx;
    const int gx = left & 7, gy = a;
    const int w = gx + g.bw + a + r + 1, h = g.bh + a + r + 1;
    Mask& m = scratch.m;
    m.Reset(w, h);
    if (a + 1 >= 4) {
        // A plus as the seed, so the grown square has its corners cut.
        Mask& seed = scratch.seed;
        seed.Reset(w, h);
        for (int y = 0; y < g.bh; ++y)
            seed.PutBits(gx + 1, gy + y - 1, &g.bits[size_t(y) * size_t(g.pitch)], g.bw);
        m.OrPlusFrom(seed);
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
    std::vector<BYTE>& rows = scratch.rows;
    rows.assign(size_t(rowBytes) * size_t(h), 0);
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
    LayerScratch scratch;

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
            PaintLayer(dc, work, scratch, g, ref, 0, 0, B, d, m_crFill, drawFlags);
            PaintLayer(dc, work, scratch, g, ref, 0, 0, B, 0, m_crBack, drawFlags);
            break;
        }
        case 2: {
            const int w = std::max(2, (std::max(MulDiv(sd, 2, 3), m6) + 1) & ~1) + B;
            const int d = sd <= 2 ? sd : std::max(MulDiv(sd, 2, 3), m6);
            if (!visible(-w / 2, w / 2, w, d))
                break;
            PaintLayer(dc, work, scratch, g, ref, -w / 2, w / 2, w, d, m_crFill, drawFlags);
            const int m = (w - B) / 2;
            PaintLayer(dc, work, scratch, g, ref, -w / 2 + m, w / 2 - m, B, 0, m_crBack, drawFlags);
            break;
        }
        case 4: {
            const int w = std::max(2, (std::max(m6, sd) + 1) & ~1) + B;
            if (!visible(-w / 2, w / 2, w, 0))
                break;
            PaintLayer(dc, work, scratch, g, ref, -w / 2, w / 2, w, 0, m_crFill, drawFlags);
            const int m = (w - B) / 2;
            PaintLayer(dc, work, scratch, g, ref, -w / 2 + m, w / 2 - m, B, 0, m_crBack, drawFlags);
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
            PaintLayer(dc, work, scratch, g, ref, -w2 / 2, w2 / 2, w2, 0, m_crFill, drawFlags);
            const int m1 = (w2 - w1) / 2, mb = (w2 - B) / 2;
            PaintLayer(dc, work, scratch, g, ref, -w2 / 2 + m1, w2 / 2 - m1, w1, 0, m_crBack,
                       drawFlags);
            PaintLayer(dc, work, scratch, g, ref, -w2 / 2 + mb, w2 / 2 - mb, B, 0, m_crFill,
                       drawFlags);
            break;
        }
        case 6: {
            const CSize cell = cells[size_t(i)];
            const CPoint shift =
                DrawCellBox(dc, ch, m_crFill, a, sd, dA, dD, cell.cx, cell.cy, ref);
            if (!blank)
                PaintLayer(dc, work, scratch, g, ref, shift.x - B, shift.y + B, B, 0, m_crFill,
                           drawFlags);
            break;
        }
        default:
            PaintLayer(dc, work, scratch, g, ref, -B, B, B, 0, m_crFill, drawFlags);
            break;
        }
    }
    dc->SelectObject(oldFont);
}
