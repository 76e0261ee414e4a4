/*
 * Paints regions and one-bit masks onto images by combining ink with the pixels already there
 * under one of sixteen binary raster operations. Ink arrives as device values, so black and white
 * are all-zero and all-one words and one bitwise formula serves both surface layouts. Both
 * painters cut their work to the clip and the surface, take the image's bits once, and enter their
 * row loops through a dispatcher that fixes the operation at compile time. One-bit rows are
 * handled a byte at a time through masks where the ink allows it; other cases go pixel by pixel.
 */
#include "platform/gdi/raster.h"

#include "platform/gdi/rop.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

QImage MakeSurfaceImage(int width, int height, bool mono) {
    if (width <= 0 || height <= 0)
        return QImage();
    QImage img(width, height, mono ? QImage::Format_Mono : QImage::Format_RGB32);
    if (img.isNull())
        return img;
    if (mono) {
        img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        img.fill(0);
    } else {
        img.fill(0xFF000000u);
    }
    return img;
}

// Works on the image in place, and returns false without touching it for a format the painter
// cannot address, such as Format_MonoLSB with its reversed bit order.
bool PrepareSurfaceImage(QImage& img) {
    if (img.isNull())
        return false;
    switch (img.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return true;
    case QImage::Format_Mono: {
        QList<QRgb> ct = img.colorTable();
        // With a light-to-dark table the bits are flipped before the table is replaced: a set bit
        // that showed dark becomes a clear bit, which the new table shows black. Other tables are
        // simply overwritten.
        if (ct.size() == 2 && qGray(ct[0]) > qGray(ct[1])) {
            // Bring the image to the black-0 / white-1 layout without changing its look.
            img.invertPixels();
            img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        } else {
            img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        }
        return true;
    }
    default:
        return false;
    }
}

bool IsLightColour(COLORREF c) {
    return int(GetRValue(c)) + int(GetGValue(c)) + int(GetBValue(c)) >= 384;
}

// COLORREF keeps red in the low byte while a QRgb keeps blue there, so the two change places:
// RGB(255, 128, 0) is 0x000080FF and becomes 0x00FF8000. On one bit the same colour sums to 383,
// one short of white, and becomes 0.
DWORD ColourToDevice(COLORREF c, bool mono) {
    if (mono)
        return IsLightColour(c) ? 0xFFFFFFFFu : 0u;
    return (DWORD(GetRValue(c)) << 16) | (DWORD(GetGValue(c)) << 8) | DWORD(GetBValue(c));
}

COLORREF DeviceToColour(DWORD v, bool mono) {
    if (mono)
        return (v & 1) ? RGB(255, 255, 255) : RGB(0, 0, 0);
    return RGB(BYTE(v >> 16), BYTE(v >> 8), BYTE(v));
}

// Coordinates are not checked, so x and y must lie inside the image. On one bit the leftmost pixel
// is the high bit of its byte: x = 10 reads byte 1 with mask 0x20.
DWORD Surface::Get(int x, int y) const {
    if (mono) {
        const uchar* row = image->constScanLine(y);
        return (row[x >> 3] & (0x80 >> (x & 7))) ? 0xFFFFFFFFu : 0u;
    }
    return reinterpret_cast<const QRgb*>(image->constScanLine(y))[x] & 0x00FFFFFFu;
}

// scanLine() detaches shared image data before the write. Alpha is put back to 0xFF because device
// values carry none.
void Surface::Set(int x, int y, DWORD v) {
    if (mono) {
        uchar* row = image->scanLine(y);
        if (v & 1)
            row[x >> 3] |= uchar(0x80 >> (x & 7));
        else
            row[x >> 3] &= uchar(~(0x80 >> (x & 7)));
        return;
    }
    reinterpret_cast<QRgb*>(image->scanLine(y))[x] = (v & 0x00FFFFFFu) | 0xFF000000u;
}

// Picks the four bits of the ternary code where the source is 0, two for each state of the
// pattern, and packs them into the binary code, which counts from 1. PATCOPY (0xF0) gives 12 + 1 =
// 13, R2_COPYPEN; PATINVERT (0x5A) gives 6 + 1 = 7, R2_XORPEN.
int Rop3ToRop2(BYTE c) {
    int t = (c & 1) | ((c >> 1) & 1) << 1 | ((c >> 4) & 1) << 2 | ((c >> 5) & 1) << 3;
    return t + 1;
}

namespace {

// Turns the runtime code into a type, so that f is instantiated per operation and knows it as a
// constant in its inner loops. Code 11 does not call f, and a value outside 1 to 16 is painted as
// 13, plain copy.
template <class F> void WithRop2(int r, F&& f) {
    switch (r) {
    case 1:
        f(std::integral_constant<int, 1>{});
        break;
    case 2:
        f(std::integral_constant<int, 2>{});
        break;
    case 3:
        f(std::integral_constant<int, 3>{});
        break;
    case 4:
        f(std::integral_constant<int, 4>{});
        break;
    case 5:
        f(std::integral_constant<int, 5>{});
        break;
    case 6:
        f(std::integral_constant<int, 6>{});
        break;
    case 7:
        f(std::integral_constant<int, 7>{});
        break;
    case 8:
        f(std::integral_constant<int, 8>{});
        break;
    case 9:
        f(std::integral_constant<int, 9>{});
        break;
    case 10:
        f(std::integral_constant<int, 10>{});
        break;
    case 11:
        break; // R2_NOP changes nothing
    case 12:
        f(std::integral_constant<int, 12>{});
        break;
    case 14:
        f(std::integral_constant<int, 14>{});
        break;
    case 15:
        f(std::integral_constant<int, 15>{});
        break;
    case 16:
        f(std::integral_constant<int, 16>{});
        break;
    default:
        f(std::integral_constant<int, 13>{});
        break;
    }
}

// The pattern byte for the eight pixels starting at x (a multiple of 8) on row y, for an
// ink whose pattern is 8 pixels wide; bit 7 is pixel x.
inline uchar PatternByte(const Ink& ink, int x, int y, uchar* maskOut) {
    uchar b = 0, m = 0;
    for (int i = 0; i < 8; ++i) {
        if (ink.At(x + i, y) & 1)
            b |= uchar(0x80 >> i);
        if (ink.Paints(x + i, y))
            m |= uchar(0x80 >> i);
    }
    *maskOut = m;
    return b;
}

// The bytes a span of a one-bit row covers, with the masks of its first and last byte.
struct MonoSpan {
    // Both byte indexes are inclusive. When they are equal, m0 already holds the two edges
    // combined and m1 must not be applied again.
    int b0, b1;
    uchar m0, m1;
};

} // namespace

void FillRegion(Surface& s, const PixelRegion& region, const Ink& ink, int rop2) {
    FillRegion(s, region, 0, 0, RECT{0, 0, s.Width(), s.Height()}, ink, rop2);
}

void FillRegion(Surface& s, const PixelRegion& region, int dx, int dy, const RECT& clip,
                const Ink& ink, int rop2) {
    if (ink.none || !s.Valid() || region.IsEmpty())
        return;
    // The region's coordinates moved by (dx, dy), cut to the clip and the surface.
    auto moved = [](int v, int by) {
        // Saturates rather than wraps, so an edge near the limits of int cannot jump to the other
        // side when it is moved.
        return int(std::clamp<std::int64_t>(std::int64_t(v) + by, INT_MIN, INT_MAX));
    };
    const int left = std::max<int>(clip.left, 0), top = std::max<int>(clip.top, 0);
    const int w = std::min<int>(clip.right, s.Width()), h = std::min<int>(clip.bottom, s.Height());
    if (left >= w || top >= h)
        return;
    // The image detaches once here, not for every row.
    uchar* const bits = s.image->bits();
    const qsizetype stride = s.image->bytesPerLine();
    std::vector<MonoSpan> spans;
    std::vector<uchar> rowMask;
    WithRop2(rop2, [&](auto R) {
        constexpr int r = decltype(R)::value;
        for (const PixelRegion::Band& band : region.Bands()) {
            const int y0 = std::max(moved(band.top, dy), top),
                      y1 = std::min(moved(band.bottom, dy), h);
            if (y0 >= y1)
                continue;
            // A pattern 8 pixels wide repeats on byte boundaries, so a single byte serves a whole
            // row; other widths take the pixel loop further down.
            if (s.mono && (!ink.IsPattern() || ink.pw == 8)) {
                // The spans' bytes and edge masks are the same on every row of the band:
                // worked out once, so that tall narrow figures (bars, columns of text)
                // cost a few operations a row.
                spans.clear();
                for (std::size_t i = 0; i < band.xs.size(); i += 2) {
                    const int x0 = std::max(moved(band.xs[i], dx), left),
                              x1 = std::min(moved(band.xs[i + 1], dx), w);
                    if (x0 >= x1)
                        continue;
                    // Pixels 5 to 18 (x0 = 5, x1 = 19) give bytes 0 to 2 with m0 = 0x07 and m1 =
                    // 0xE0. A span inside one byte needs both masks: pixels 2 to 4 give 0x3F &
                    // 0xF8 = 0x38.
                    MonoSpan sp{x0 >> 3, (x1 - 1) >> 3, uchar(0xFF >> (x0 & 7)),
                                uchar(0xFF << (7 - ((x1 - 1) & 7)))};
                    if (sp.b0 == sp.b1)
                        sp.m0 &= sp.m1;
                    spans.push_back(sp);
                }
                // Many spans over many rows (the bars of a barcode): one mask byte for each
                // byte between the first span and the last, and every row becomes one
                // straight pass over those bytes. The spans are disjoint and the operation
                // works bit by bit, so a byte two spans share takes the same result.
                const std::size_t nSpans = spans.size();
                // The last condition keeps the pass from walking long gaps: with four spans the
                // first and last byte must be less than 96 apart. Spans run left to right, so
                // front and back are the outermost.
                if (nSpans >= 4 && y1 - y0 >= 4 &&
                    spans.back().b1 - spans.front().b0 < 8 * int(nSpans) + 64) {
                    const int bLo = spans.front().b0;
                    rowMask.assign(std::size_t(spans.back().b1 - bLo + 1), 0);
                    for (const MonoSpan& sp : spans) {
                        rowMask[std::size_t(sp.b0 - bLo)] |= sp.m0;
                        if (sp.b0 == sp.b1)
                            continue;
                        std::memset(rowMask.data() + (sp.b0 - bLo + 1), 0xFF,
                                    std::size_t(sp.b1 - sp.b0 - 1));
                        rowMask[std::size_t(sp.b1 - bLo)] |= sp.m1;
                    }
                    const uchar* const mk = rowMask.data();
                    const std::size_t n = rowMask.size();
                    for (int y = y0; y < y1; ++y) {
                        uchar* const d = bits + stride * y + bLo;
                        uchar prow = (ink.value & 1) ? 0xFF : 0x00, pmask = 0xFF;
                        if (ink.IsPattern())
                            prow = PatternByte(ink, 0, y, &pmask);
                        for (std::size_t i = 0; i < n; ++i) {
                            const uchar m = uchar(mk[i] & pmask);
                            d[i] = uchar((d[i] & ~m) | (uchar(Rop2Apply(r, prow, d[i])) & m));
                        }
                    }
                    continue;
                }
                for (int y = y0; y < y1; ++y) {
                    uchar* row = bits + stride * y;
                    // Pattern row for this y, valid for any byte when the pattern is 8 wide
                    // (the rotation depends only on the origin).
                    uchar prow = (ink.value & 1) ? 0xFF : 0x00, pmask = 0xFF;
                    if (ink.IsPattern())
                        prow = PatternByte(ink, 0, y, &pmask);
                    auto put = [&](uchar& d, uchar m) {
                        const uchar res = uchar(Rop2Apply(r, prow, d));
                        d = uchar((d & ~m) | (res & m));
                    };
                    for (const MonoSpan& sp : spans) {
                        put(row[sp.b0], sp.m0 & pmask);
                        // Its one byte is finished; a second pass over it would undo an XOR or an
                        // inversion.
                        if (sp.b0 == sp.b1)
                            continue;
                        // A copy without holes ignores the old pixels, so the inner bytes can be
                        // set in bulk. Other cases go through put, which respects the mask.
                        if (r == 13 && pmask == 0xFF)
                            std::memset(row + sp.b0 + 1, prow, std::size_t(sp.b1 - sp.b0 - 1));
                        else
                            for (int b = sp.b0 + 1; b < sp.b1; ++b)
                                put(row[b], pmask);
                        put(row[sp.b1], sp.m1 & pmask);
                    }
                }
                continue;
            }
            for (int y = y0; y < y1; ++y) {
                if (s.mono) {
                    // Patterns of another width: pixel by pixel.
                    for (std::size_t i = 0; i < band.xs.size(); i += 2) {
                        const int x0 = std::max(moved(band.xs[i], dx), left),
                                  x1 = std::min(moved(band.xs[i + 1], dx), w);
                        for (int x = x0; x < x1; ++x)
                            if (ink.Paints(x, y))
                                s.Set(x, y, Rop2Apply(r, ink.At(x, y), s.Get(x, y)));
                    }
                } else {
                    QRgb* row = reinterpret_cast<QRgb*>(bits + stride * y);
                    for (std::size_t i = 0; i < band.xs.size(); i += 2) {
                        const int x0 = std::max(moved(band.xs[i], dx), left),
                                  x1 = std::min(moved(band.xs[i + 1], dx), w);
                        // An operation such as R2_NOT can flip the alpha byte too, so the result
                        // is cut to 24 bits and made opaque again.
                        if (!ink.IsPattern()) {
                            DWORD p = ink.value;
                            for (int x = x0; x < x1; ++x)
                                row[x] = (Rop2Apply(r, p, row[x]) & 0x00FFFFFFu) | 0xFF000000u;
                        } else {
                            for (int x = x0; x < x1; ++x)
                                if (ink.Paints(x, y))
                                    row[x] = (Rop2Apply(r, ink.At(x, y), row[x]) & 0x00FFFFFFu) |
                                             0xFF000000u;
                        }
                    }
                }
            }
        }
    });
}

// A set mask bit paints and a clear one leaves the surface alone, whatever the mask's colour table
// says.
void BlendMonoMask(Surface& s, int x, int y, const QImage& mask, const RECT& limit, DWORD value,
                   int rop2) {
    if (!s.Valid() || !s.mono || mask.isNull() || mask.format() != QImage::Format_Mono)
        return;
    const int cx0 = std::max({int(limit.left), x, 0});
    const int cx1 = std::min({int(limit.right), x + mask.width(), s.Width()});
    const int cy0 = std::max({int(limit.top), y, 0});
    const int cy1 = std::min({int(limit.bottom), y + mask.height(), s.Height()});
    if (cx0 >= cx1 || cy0 >= cy1)
        return;
    uchar* const bits = s.image->bits();
    const qsizetype stride = s.image->bytesPerLine();
    const int maskBytes = int(mask.bytesPerLine());
    const int db0 = cx0 >> 3, db1 = (cx1 - 1) >> 3;
    // Besides keeping to the limit, these hide the padding bits past the mask's width, since cx1
    // never exceeds x + mask.width().
    const uchar edge0 = uchar(0xFF >> (cx0 & 7)), edge1 = uchar(0xFF << (7 - ((cx1 - 1) & 7)));
    const uchar prow = (value & 1) ? 0xFF : 0x00;
    WithRop2(rop2, [&](auto R) {
        constexpr int r = decltype(R)::value;
        for (int yy = cy0; yy < cy1; ++yy) {
            const uchar* line = mask.constScanLine(yy - y);
            // Bytes beyond either end of the mask line count as empty, which the two-byte window
            // below needs at the edges.
            auto at = [&](int i) -> unsigned { return i >= 0 && i < maskBytes ? line[i] : 0u; };
            uchar* const row = bits + stride * yy;
            for (int db = db0; db <= db1; ++db) {
                // The eight mask pixels under this byte of the surface.
                const int off = db * 8 - x, q = off >> 3, sh = off & 7;
                // Takes eight bits from two neighbouring mask bytes. With x = 3, surface byte 0
                // has off = -3, and the shift rounds down to q = -1 with sh = 5; the window moves
                // right by 3, so mask pixel 0 lands on surface pixel 3.
                uchar m = uchar(((at(q) << 8) | at(q + 1)) >> (8 - sh));
                if (db == db0)
                    m &= edge0;
                if (db == db1)
                    m &= edge1;
                if (!m)
                    continue;
                uchar& d = row[db];
                d = uchar((d & ~m) | (uchar(Rop2Apply(r, prow, d)) & m));
            }
        }
    });
}
