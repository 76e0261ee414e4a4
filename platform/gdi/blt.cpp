// Block transfers: PatBlt, BitBlt, StretchBlt and single pixels. Each destination pixel
// is computed from the destination (D), the source pixel mapped onto it (S) and the
// brush pattern (P) by the ternary raster operation, bit by bit. Source pixels are first
// brought to the destination's layout: colour to one bit makes pixels equal to the
// source's back colour 1 and the others 0; one bit to colour makes 0 bits the
// destination's text colour and 1 bits its back colour.
//
// Unscaled, unmirrored blocks wholly inside their source go a row at a time for
// every operation (onto one bit, 32 pixels at a time; text effects paint their
// layers so); scaled, mirrored and clipped-by-the-source ones pixel by pixel.
// BlitPixelByPixel keeps the latter for every block: the tests hold the row-wise
// paths to it.
#include "platform/gdi/dcimpl.h"
#include "platform/gdi/rop.h"

#include <cmath>
#include <cstring>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

DeviceContext* Dc(HDC h) {
    return IsDeviceContext(h) ? h : nullptr;
}

// Source index ranges for each destination pixel along one axis: destination pixel i
// (0 .. n-1, in increasing device order) takes source pixels [first, last).
struct AxisMap {
    std::vector<int> first, last, centre;
};

AxisMap MapAxis(int dstLen, int srcStart, int srcLen, bool mirror) {
    AxisMap m;
    int n = dstLen, s = std::abs(srcLen);
    int base = srcLen < 0 ? srcStart + srcLen + 1 : srcStart;
    m.first.resize(std::size_t(n));
    m.last.resize(std::size_t(n));
    m.centre.resize(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        long long a = (long long)i * s / n, b = (long long)(i + 1) * s / n;
        if (b <= a)
            b = a + 1;
        long long c = ((2LL * i + 1) * s) / (2LL * n);
        int fa = int(a), fb = int(b), fc = int(c);
        if (mirror) {
            int ra = s - fb, rb = s - fa;
            fa = ra;
            fb = rb;
            fc = s - 1 - fc;
        }
        m.first[std::size_t(i)] = base + fa;
        m.last[std::size_t(i)] = base + fb;
        m.centre[std::size_t(i)] = base + fc;
    }
    return m;
}

// Copies n bits of a one-bit row from bit sx to bit dx of another (most
// significant bit first), a destination byte at a time.
void CopyBits(const uchar* src, int sx, uchar* dst, int dx, int n) {
    // Source and destination on the same bit of their bytes: whole bytes
    // between the partial ends are copied as they are.
    if (((sx ^ dx) & 7) == 0 && n >= 16) {
        if (const int head = (8 - (dx & 7)) & 7) {
            CopyBits(src, sx, dst, dx, head);
            sx += head;
            dx += head;
            n -= head;
        }
        const int bytes = n >> 3;
        std::memcpy(dst + (dx >> 3), src + (sx >> 3), std::size_t(bytes));
        sx += bytes * 8;
        dx += bytes * 8;
        n -= bytes * 8;
    }
    while (n > 0) {
        const int take = std::min(8 - (dx & 7), n);
        const int at = sx >> 3, skip = sx & 7;
        unsigned v = unsigned(src[at]) << 8;
        if (skip + take > 8)
            v |= src[at + 1];
        const unsigned bits = ((v << skip) >> 8) & 0xFFu;
        const unsigned mask = ((0xFFu << (8 - take)) & 0xFFu) >> (dx & 7);
        uchar& out = dst[dx >> 3];
        out = uchar((out & ~mask) | ((bits >> (dx & 7)) & mask));
        sx += take;
        dx += take;
        n -= take;
    }
}

// Packs 8 x bytes colour pixels into bytes of one-bit pixels, the first
// pixel in the most significant bit: 1 where the pixel (less its unused top
// byte) is `back`, else 0. Bands of colour labels reach a one-bit page
// through here, every pixel of every label of a job.
void PackBackColourBits(const QRgb* in, int bytes, DWORD back, uchar* out) {
#if defined(__SSE2__)
    // movemask gives pixel i in bit i; the table turns four of them about.
    static constexpr uchar kReversed[16] = {0x0, 0x8, 0x4, 0xC, 0x2, 0xA, 0x6, 0xE,
                                            0x1, 0x9, 0x5, 0xD, 0x3, 0xB, 0x7, 0xF};
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    const __m128i key = _mm_set1_epi32(int(back & 0x00FFFFFFu));
    for (int i = 0; i < bytes; ++i, in += 8) {
        const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), rgb);
        const __m128i b =
            _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4)), rgb);
        const int hi = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, key)));
        const int lo = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(b, key)));
        out[i] = uchar(kReversed[hi] << 4 | kReversed[lo]);
    }
#else
    for (int i = 0; i < bytes; ++i, in += 8) {
        unsigned byte = 0;
        for (int b = 0; b < 8; ++b)
            byte = (byte << 1) | unsigned((in[b] & 0x00FFFFFFu) == back);
        out[i] = uchar(byte);
    }
#endif
}

// Brings destination pixels [x0, x1) of one row of a colour source to one-bit
// pixels at the same bit positions of `out` (the other bits stay): 1 where the
// pixel is the source's back colour (or, for pictures, the nearer of black and
// white is white). `in` is the source pixel under destination x = 0.
void PackColourRow(const QRgb* in, int x0, int x1, DWORD srcBack, bool nearest, uchar* out) {
    auto white = [&](QRgb px) {
        const DWORD v = px & 0x00FFFFFFu;
        return nearest ? IsLightColour(DeviceToColour(v, false)) : v == srcBack;
    };
    // Bits one at a time up to a byte boundary and after the last whole byte;
    // whole bytes in between are built from eight pixels.
    auto one = [&](int at) {
        const uchar bit = uchar(0x80 >> (at & 7));
        if (white(in[at]))
            out[at >> 3] |= bit;
        else
            out[at >> 3] &= uchar(~bit);
    };
    int xx = x0;
    for (; xx < x1 && (xx & 7); ++xx)
        one(xx);
    if (!nearest) {
        const int bytes = (x1 - xx) >> 3;
        PackBackColourBits(in + xx, bytes, srcBack, out + (xx >> 3));
        xx += bytes * 8;
    }
    for (; xx + 8 <= x1; xx += 8) {
        unsigned byte = 0;
        for (int b = 0; b < 8; ++b)
            byte = (byte << 1) | unsigned(white(in[xx + b]));
        out[xx >> 3] = uchar(byte);
    }
    for (; xx < x1; ++xx)
        one(xx);
}

// Calls f with the raster operation as a function of (d, s, p): the common
// codes as constants that fold to their formula, the others through the table.
template <class F> void WithRop3(BYTE code, F&& f) {
    auto fixed = [&](auto c) {
        f([](DWORD d, DWORD s, DWORD p) { return Rop3Apply(decltype(c)::value, d, s, p); });
    };
    switch (code) {
    case 0xCC:
        return fixed(std::integral_constant<BYTE, 0xCC>{});
    case 0x33:
        return fixed(std::integral_constant<BYTE, 0x33>{});
    case 0x88:
        return fixed(std::integral_constant<BYTE, 0x88>{});
    case 0xEE:
        return fixed(std::integral_constant<BYTE, 0xEE>{});
    case 0x66:
        return fixed(std::integral_constant<BYTE, 0x66>{});
    case 0x44:
        return fixed(std::integral_constant<BYTE, 0x44>{});
    case 0x11:
        return fixed(std::integral_constant<BYTE, 0x11>{});
    case 0x22:
        return fixed(std::integral_constant<BYTE, 0x22>{});
    case 0xBB:
        return fixed(std::integral_constant<BYTE, 0xBB>{});
    case 0xC0:
        return fixed(std::integral_constant<BYTE, 0xC0>{});
    case 0xB8:
        return fixed(std::integral_constant<BYTE, 0xB8>{});
    case 0xE2:
        return fixed(std::integral_constant<BYTE, 0xE2>{});
    default:
        f([code](DWORD d, DWORD s, DWORD p) { return Rop3Apply(code, d, s, p); });
    }
}

// The pattern of a one-bit row as one byte: a single value, or a pattern eight
// pixels wide, repeats every byte. False for patterns of other widths.
bool MonoPatternByte(const Ink& pat, int y, uchar& out) {
    if (!pat.IsPattern()) {
        out = (pat.value & 1) ? 0xFF : 0x00;
        return true;
    }
    if (pat.pw != 8)
        return false;
    out = 0;
    for (int i = 0; i < 8; ++i)
        if (pat.At(i, y) & 1)
            out |= uchar(0x80 >> i);
    return true;
}

// Combines destination bits [x0, x1) of a one-bit row with the source byte
// s[b] for each destination byte b (the bits at the same positions) and the
// pattern byte, 32 pixels at a time between the partial end bytes. The
// operation works bit by bit, so the layout of the bits inside a word does not
// matter.
template <class Op> void CombineMonoRow(uchar* d, int x0, int x1, uchar p, const uchar* s, Op op) {
    auto source = [s](int b) { return s[b]; };
    const int b0 = x0 >> 3, b1 = (x1 - 1) >> 3;
    uchar m0 = uchar(0xFF >> (x0 & 7));
    const uchar m1 = uchar(0xFF << (7 - ((x1 - 1) & 7)));
    auto edge = [&](int b, uchar m) {
        d[b] = uchar((d[b] & ~m) | (uchar(op(d[b], source(b), p)) & m));
    };
    if (b0 == b1) {
        edge(b0, uchar(m0 & m1));
        return;
    }
    edge(b0, m0);
    const DWORD p32 = DWORD(p) * 0x01010101u;
    int b = b0 + 1;
    for (; b + 4 <= b1; b += 4) {
        DWORD dv, sv;
        std::memcpy(&dv, d + b, 4);
        std::memcpy(&sv, s + b, 4);
        dv = op(dv, sv, p32);
        std::memcpy(d + b, &dv, 4);
    }
    for (; b < b1; ++b)
        d[b] = uchar(op(d[b], source(b), p));
    edge(b1, m1);
}

// The bytes of a one-bit source row that lie under destination bytes [b0, b1]
// when source bit x + sdx lies under destination bit x, into out[b0..b1]. Bytes
// read past the row's ends count as 0; they fall under the edge masks.
void ShiftedMonoRow(const uchar* in, int sbytes, int sdx, int b0, int b1, uchar* out) {
    const int shift = sdx & 7, lead = sdx >> 3;
    auto at = [&](int i) -> unsigned { return i >= 0 && i < sbytes ? in[i] : 0u; };
    auto checked = [&](int db) -> uchar {
        const int q = db + lead;
        return shift ? uchar((at(q) << shift) | (at(q + 1) >> (8 - shift))) : uchar(at(q));
    };
    // Bytes whose two source bytes both lie in the row go without the checks.
    const int lo = std::max(b0, -lead), hi = std::min(b1, sbytes - 2 - lead);
    int db = b0;
    for (; db <= b1 && db < lo; ++db)
        out[db] = checked(db);
    if (shift) {
        for (; db <= hi; ++db)
            out[db] = uchar((in[db + lead] << shift) | (in[db + lead + 1] >> (8 - shift)));
    } else if (db <= hi) {
        std::memcpy(out + db, in + db + lead, std::size_t(hi - db + 1));
        db = hi + 1;
    }
    for (; db <= b1; ++db)
        out[db] = checked(db);
}

// What the row-wise paths need of one transfer: an unscaled, unmirrored block
// wholly inside its source, its destination pixels `target`.
struct RowBlit {
    Surface ds, ss;
    const PixelRegion* target;
    int sdx, sdy; // source position minus destination position
    BYTE code;
    bool usePat;
    const Ink* pat;
    DWORD text, back;   // one bit onto colour: 0 bits take text, 1 bits back
    DWORD srcBack;      // colour onto one bit: this colour becomes 1
    bool nearestToMono; // colour onto one bit: the nearer of black and white
};

// Onto one bit: each destination byte is combined with the source bits under
// it, taken straight from a one-bit source's row (two bytes shifted together)
// or from a colour row brought to bits first. False (nothing drawn) for a
// pattern that does not repeat every byte.
bool BlitRowsOntoMono(const RowBlit& b) {
    const Ink solidNone{};
    const Ink& pat = b.usePat ? *b.pat : solidNone;
    uchar probe;
    if (b.usePat && !MonoPatternByte(pat, 0, probe))
        return false;
    uchar* const dbits = b.ds.image->bits();
    const qsizetype dpitch = b.ds.image->bytesPerLine();
    const int sbytes = int(b.ss.image->bytesPerLine());
    // The source bits under each destination byte of the span being drawn.
    std::vector<uchar> sbuf(static_cast<std::size_t>(dpitch));
    WithRop3(b.code, [&](auto op) {
        for (const auto& band : b.target->Bands())
            for (int yy = band.top; yy < band.bottom; ++yy) {
                const int sy = yy + b.sdy;
                uchar prow = 0;
                if (b.usePat)
                    MonoPatternByte(pat, yy, prow);
                uchar* out = dbits + dpitch * yy;
                const uchar* in = b.ss.image->constScanLine(sy);
                for (std::size_t k = 0; k < band.xs.size(); k += 2) {
                    const int x0 = band.xs[k], x1 = band.xs[k + 1];
                    if (b.ss.mono) {
                        ShiftedMonoRow(in, sbytes, b.sdx, x0 >> 3, (x1 - 1) >> 3, sbuf.data());
                    } else {
                        PackColourRow(reinterpret_cast<const QRgb*>(in) + b.sdx, x0, x1, b.srcBack,
                                      b.nearestToMono, sbuf.data());
                    }
                    CombineMonoRow(out, x0, x1, prow, sbuf.data(), op);
                }
            }
    });
    return true;
}

// Onto colour: pixel by pixel along each row, straight on the rows' memory.
template <bool MonoSource, bool Patterned, class Op>
void ColourSpan(QRgb* out, int x0, int x1, const uchar* srow, const RowBlit& b, int y, Op op) {
    const DWORD pv = b.usePat ? b.pat->value : 0;
    for (int x = x0; x < x1; ++x) {
        DWORD s;
        if constexpr (MonoSource) {
            const int sx = x + b.sdx;
            s = (srow[sx >> 3] & (0x80 >> (sx & 7))) ? b.back : b.text;
        } else {
            s = reinterpret_cast<const QRgb*>(srow)[x + b.sdx] & 0x00FFFFFFu;
        }
        const DWORD p = Patterned ? b.pat->At(x, y) : pv;
        out[x] = (op(out[x] & 0x00FFFFFFu, s, p) & 0x00FFFFFFu) | 0xFF000000u;
    }
}

void BlitRowsOntoColour(const RowBlit& b) {
    uchar* const dbits = b.ds.image->bits();
    const qsizetype dpitch = b.ds.image->bytesPerLine();
    const bool patterned = b.usePat && b.pat->IsPattern();
    WithRop3(b.code, [&](auto op) {
        for (const auto& band : b.target->Bands())
            for (int yy = band.top; yy < band.bottom; ++yy) {
                const uchar* srow = b.ss.image->constScanLine(yy + b.sdy);
                QRgb* out = reinterpret_cast<QRgb*>(dbits + dpitch * yy);
                for (std::size_t k = 0; k < band.xs.size(); k += 2) {
                    const int x0 = band.xs[k], x1 = band.xs[k + 1];
                    if (b.ss.mono)
                        patterned ? ColourSpan<true, true>(out, x0, x1, srow, b, yy, op)
                                  : ColourSpan<true, false>(out, x0, x1, srow, b, yy, op);
                    else
                        patterned ? ColourSpan<false, true>(out, x0, x1, srow, b, yy, op)
                                  : ColourSpan<false, false>(out, x0, x1, srow, b, yy, op);
                }
            }
    });
}

// A block whose source is used: the destination's pixels (target, within the block from
// (dx0, dy0), dw x dh) and the source surface (a copy when it was the destination).
struct SourceBlock {
    Surface& ds;
    const Surface& ss;
    const BlitSource& src;
    const PixelRegion& target;
    int dx0, dy0, dw, dh;
    bool mirrorX, mirrorY; // the destination's own mirroring

    // Unscaled, unmirrored and wholly inside the source.
    bool IsPlainCopy() const {
        return !mirrorX && !mirrorY && src.w == dw && src.h == dh && src.x >= 0 && src.y >= 0 &&
               src.x + dw <= ss.Width() && src.y + dh <= ss.Height();
    }
};

// One bit onto one bit, as a plain copy: whole rows of bits are copied (how bands reach
// a label printer's page).
void CopyOneBitRows(const SourceBlock& b) {
    const uchar* sbits = b.ss.image->constBits();
    const qsizetype spitch = b.ss.image->bytesPerLine();
    uchar* dbits = b.ds.image->bits();
    const qsizetype dpitch = b.ds.image->bytesPerLine();
    for (const auto& band : b.target.Bands())
        for (int yy = band.top; yy < band.bottom; ++yy) {
            const uchar* in = sbits + spitch * (b.src.y + yy - b.dy0);
            uchar* out = dbits + dpitch * yy;
            for (std::size_t k = 0; k < band.xs.size(); k += 2)
                CopyBits(in, b.src.x + band.xs[k] - b.dx0, out, band.xs[k],
                         band.xs[k + 1] - band.xs[k]);
        }
}

// Colour onto one bit, as a plain copy: each source pixel becomes a bit in place.
void PackColourRows(const SourceBlock& b) {
    const DWORD srcBack = ColourToDevice(b.src.bkColour, false);
    uchar* dbits = b.ds.image->bits();
    const qsizetype dpitch = b.ds.image->bytesPerLine();
    for (const auto& band : b.target.Bands())
        for (int yy = band.top; yy < band.bottom; ++yy) {
            const QRgb* in =
                reinterpret_cast<const QRgb*>(b.ss.image->constScanLine(b.src.y + yy - b.dy0)) +
                (b.src.x - b.dx0);
            for (std::size_t k = 0; k < band.xs.size(); k += 2)
                PackColourRow(in, band.xs[k], band.xs[k + 1], srcBack, b.src.nearestToMono,
                              dbits + dpitch * yy);
        }
}

// Every other operation on a plain block, with or without a pattern (the layer blits of
// outlined text, masks and transparent two-pass blits), whole rows at a time. False when
// nothing was drawn and the block goes pixel by pixel.
bool BlitPlainRows(const SourceBlock& b, const DeviceContext& dst, BYTE code, const Ink* pat) {
    const RowBlit rows{b.ds,
                       b.ss,
                       &b.target,
                       b.src.x - b.dx0,
                       b.src.y - b.dy0,
                       code,
                       pat != nullptr,
                       pat,
                       ColourToDevice(dst.st.textColour, false),
                       ColourToDevice(dst.st.bkColour, false),
                       ColourToDevice(b.src.bkColour, false),
                       b.src.nearestToMono};
    if (!b.ds.mono) {
        BlitRowsOntoColour(rows);
        return true;
    }
    return BlitRowsOntoMono(rows);
}

// Source pixels brought to the destination's layout.
struct SourceLayout {
    bool smono, dmono, nearestToMono;
    DWORD text, back, srcBack; // device values

    DWORD operator()(DWORD v) const {
        if (smono == dmono)
            return v;
        if (smono) // one bit to colour
            return (v & 1) ? back : text;
        // colour to one bit
        if (nearestToMono)
            return ColourToDevice(DeviceToColour(v, false), true);
        return v == srcBack ? 0xFFFFFFFFu : 0u;
    }
};

// The source pixels [x0, x1) x [y0, y1) of a shrinking block as one pixel in the
// destination's layout, by the stretch mode: HALFTONE averages colours, BLACKONWHITE keeps
// dark pixels (AND), WHITEONBLACK light ones (OR), combined in the source's own layout.
// False when the rectangle lies outside the source.
bool ShrunkPixel(const Surface& ss, const SourceLayout& convert, int mode, int x0, int x1, int y0,
                 int y1, DWORD& out) {
    const int ax0 = std::max(x0, 0), ax1 = std::min(x1, ss.Width());
    const int ay0 = std::max(y0, 0), ay1 = std::min(y1, ss.Height());
    if (ax0 >= ax1 || ay0 >= ay1)
        return false;
    if (mode == HALFTONE && !convert.dmono) {
        unsigned long long r = 0, g = 0, b = 0, n = 0;
        for (int py = ay0; py < ay1; ++py)
            for (int px = ax0; px < ax1; ++px) {
                DWORD c = convert(ss.Get(px, py));
                r += (c >> 16) & 0xFF;
                g += (c >> 8) & 0xFF;
                b += c & 0xFF;
                ++n;
            }
        out = DWORD(((r + n / 2) / n) << 16 | ((g + n / 2) / n) << 8 | ((b + n / 2) / n));
        return true;
    }
    const bool andMode = mode != WHITEONBLACK;
    DWORD acc = andMode ? 0xFFFFFFFFu : 0u;
    for (int py = ay0; py < ay1; ++py)
        for (int px = ax0; px < ax1; ++px) {
            DWORD v = ss.Get(px, py);
            acc = andMode ? (acc & v) : (acc | v);
        }
    out = convert(convert.smono ? (acc & 1 ? 0xFFFFFFFFu : 0u) : (acc & 0xFFFFFF));
    return true;
}

// Any other block, pixel by pixel: each destination pixel takes the source pixel at its
// centre, or (shrinking, unless COLORONCOLOR) the source pixels it covers, and the
// raster operation combines it with the destination and the pattern.
void StretchPixels(const SourceBlock& b, const DeviceContext& dst, BYTE code, const Ink* pat) {
    const BlitSource& src = b.src;
    const AxisMap mx = MapAxis(b.dw, src.x, src.w, b.mirrorX != (src.w < 0));
    const AxisMap my = MapAxis(b.dh, src.y, src.h, b.mirrorY != (src.h < 0));
    const bool shrinking =
        (std::abs(src.w) > b.dw || std::abs(src.h) > b.dh) && dst.st.stretchMode != COLORONCOLOR;
    const int sw = b.ss.Width(), sh = b.ss.Height();
    const SourceLayout convert{b.ss.mono,
                               b.ds.mono,
                               src.nearestToMono,
                               ColourToDevice(dst.st.textColour, false),
                               ColourToDevice(dst.st.bkColour, false),
                               ColourToDevice(src.bkColour, false)};
    for (const auto& band : b.target.Bands()) {
        for (int yy = band.top; yy < band.bottom; ++yy) {
            const std::size_t iy = std::size_t(yy - b.dy0);
            const int sy0 = my.first[iy], sy1 = my.last[iy], syc = my.centre[iy];
            for (std::size_t k = 0; k < band.xs.size(); k += 2) {
                for (int xx = band.xs[k]; xx < band.xs[k + 1]; ++xx) {
                    const std::size_t ix = std::size_t(xx - b.dx0);
                    DWORD s;
                    if (shrinking) {
                        if (!ShrunkPixel(b.ss, convert, dst.st.stretchMode, mx.first[ix],
                                         mx.last[ix], sy0, sy1, s))
                            continue;
                    } else {
                        const int sxc = mx.centre[ix];
                        if (sxc < 0 || sxc >= sw || syc < 0 || syc >= sh)
                            continue;
                        s = convert(b.ss.Get(sxc, syc));
                    }
                    DWORD p = pat ? pat->At(xx, yy) : 0;
                    DWORD d = b.ds.Get(xx, yy);
                    b.ds.Set(xx, yy, Rop3Apply(code, d, s, p));
                }
            }
        }
    }
}

BOOL BlitWith(DeviceContext& dst, int x, int y, int w, int h, const BlitSource* src, DWORD rop,
              bool rowWise) {
    BYTE code = RopIndex(rop);
    Surface ds = dst.GetSurface();
    if (!ds.Valid())
        return dst.kind == DeviceContext::Kind::Info ? FALSE : TRUE;
    bool useSrc = Rop3UsesSource(code);
    if (useSrc && (!src || !src->surface.Valid()))
        return FALSE;
    bool dmirrorX = w < 0, dmirrorY = h < 0;
    // A negative size covers x + w + 1 .. x (the mirror of x .. x + w - 1).
    int dx0 = w < 0 ? x + w + 1 : x, dy0 = h < 0 ? y + h + 1 : y;
    int dw = std::abs(w), dh = std::abs(h);
    if (dw == 0 || dh == 0)
        return TRUE;
    PixelRegion target = PixelRegion(RECT{dx0, dy0, dx0 + dw, dy0 + dh}) & dst.Visible();
    if (target.IsEmpty())
        return TRUE;
    Ink pat;
    bool usePat = Rop3UsesPattern(code);
    if (usePat) {
        pat = MakeBrushInk(dst, dst.st.brush, false);
        if (pat.none && !useSrc)
            return TRUE; // a null brush paints nothing
        if (pat.none) {
            pat = Ink{};
            pat.value = 0;
        }
    }
    if (!useSrc) {
        // Pattern and destination only: the binary raster operation does the same.
        FillRegion(ds, target, pat, Rop3ToRop2(code));
        return TRUE;
    }
    // Source: copy it first when it is the destination itself (overlapping blocks).
    QImage copy;
    Surface ss = src->surface;
    if (ss.image == ds.image) {
        copy = ss.image->copy();
        ss.image = &copy;
    }
    const SourceBlock block{ds, ss, *src, target, dx0, dy0, dw, dh, dmirrorX, dmirrorY};
    const bool plain = rowWise && block.IsPlainCopy();
    if (plain && code == 0xCC && ds.mono) {
        if (ss.mono)
            CopyOneBitRows(block);
        else
            PackColourRows(block);
        return TRUE;
    }
    if (plain && BlitPlainRows(block, dst, code, usePat ? &pat : nullptr))
        return TRUE;
    StretchPixels(block, dst, code, usePat ? &pat : nullptr);
    return TRUE;
}

} // namespace

BOOL Blit(DeviceContext& dst, int x, int y, int w, int h, const BlitSource* src, DWORD rop) {
    return BlitWith(dst, x, y, w, h, src, rop, true);
}

BOOL BlitPixelByPixel(DeviceContext& dst, int x, int y, int w, int h, const BlitSource* src,
                      DWORD rop) {
    return BlitWith(dst, x, y, w, h, src, rop, false);
}

BOOL CDC::PatBlt(int x, int y, int w, int h, DWORD rop) {
    DeviceContext* dc = Dc(m_hDC);
    if (!dc || Rop3UsesSource(RopIndex(rop)))
        return FALSE;
    // Without a source the block is a rectangle: right and bottom edges excluded.
    CRect d = dc->ToDeviceRect(RECT{x, y, x + w, y + h});
    return Blit(*dc, d.left, d.top, d.Width(), d.Height(), nullptr, rop);
}

BOOL CDC::BitBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, DWORD rop) {
    DeviceContext* dc = Dc(m_hDC);
    if (!dc)
        return FALSE;
    POINT a = dc->ToDevice(x, y), b = dc->ToDevice(x + w, y + h);
    int dw = b.x - a.x, dh = b.y - a.y;
    if (!Rop3UsesSource(RopIndex(rop)))
        return PatBlt(x, y, w, h, rop);
    DeviceContext* sdc = src ? Dc(src->m_hDC) : nullptr;
    if (!sdc)
        return FALSE;
    // The source block has the destination's device size, from the source's device
    // position of (sx, sy).
    POINT s = sdc->ToDevice(sx, sy);
    BlitSource bs;
    bs.surface = sdc->GetSurface();
    bs.x = s.x;
    bs.y = s.y;
    bs.w = std::abs(dw);
    bs.h = std::abs(dh);
    bs.bkColour = sdc->st.bkColour;
    return Blit(*dc, std::min(a.x, b.x), std::min(a.y, b.y), std::abs(dw), std::abs(dh), &bs, rop);
}

BOOL CDC::StretchBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh,
                     DWORD rop) {
    DeviceContext* dc = Dc(m_hDC);
    if (!dc)
        return FALSE;
    POINT a = dc->ToDevice(x, y), b = dc->ToDevice(x + w, y + h);
    if (!Rop3UsesSource(RopIndex(rop)))
        return PatBlt(x, y, w, h, rop);
    DeviceContext* sdc = src ? Dc(src->m_hDC) : nullptr;
    if (!sdc)
        return FALSE;
    POINT s0 = sdc->ToDevice(sx, sy), s1 = sdc->ToDevice(sx + sw, sy + sh);
    BlitSource bs;
    bs.surface = sdc->GetSurface();
    bs.x = s0.x;
    bs.y = s0.y;
    bs.w = s1.x - s0.x;
    bs.h = s1.y - s0.y;
    bs.bkColour = sdc->st.bkColour;
    if (bs.w == 0 || bs.h == 0)
        return FALSE;
    return Blit(*dc, a.x, a.y, b.x - a.x, b.y - a.y, &bs, rop);
}

COLORREF CDC::GetPixel(int x, int y) const {
    DeviceContext* dc = Dc(m_hDC);
    if (!dc)
        return 0xFFFFFFFFu;
    Surface s = dc->GetSurface();
    POINT p = dc->ToDevice(x, y);
    if (!s.Valid() || !dc->Visible().Contains(p.x, p.y))
        return 0xFFFFFFFFu; // CLR_INVALID
    return DeviceToColour(s.Get(p.x, p.y), s.mono);
}

COLORREF CDC::SetPixel(int x, int y, COLORREF c) {
    DeviceContext* dc = Dc(m_hDC);
    if (!dc)
        return 0xFFFFFFFFu;
    Surface s = dc->GetSurface();
    POINT p = dc->ToDevice(x, y);
    if (!s.Valid() || !dc->Visible().Contains(p.x, p.y))
        return 0xFFFFFFFFu;
    DWORD v = ColourToDevice(StripColourFlags(c), s.mono);
    s.Set(p.x, p.y, v);
    return DeviceToColour(v, s.mono);
}

BOOL CDC::SetPixelV(int x, int y, COLORREF c) {
    return SetPixel(x, y, c) != 0xFFFFFFFFu;
}
