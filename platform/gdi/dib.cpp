/*
 * Converts between device-independent bitmaps in memory and Qt images, and draws the former on
 * device contexts. DecodeDib is the centre: it has the header checked, then expands run-length or
 * plain rows into a 32-bit image with the top row first. SetDIBits, StretchDIBits and
 * SetDIBitsToDevice start from that image and read the header again, because the image no longer
 * tells whether rows were stored top-down. GetDIBits goes the other way, from a bitmap's surface
 * to padded rows and a colour table. The two directions share sourceColours, which SetDIBits fills
 * from an indexed picture and GetDIBits hands back when it fits.
 */
#include "platform/gdi/dib.h"

#include "platform/gdi/dcimpl.h"

#include <cstring>
#include <map>

namespace {

using Header = DibHeader;

// Callers here leave infoSize at its default, so the header, masks and colour table must be wholly
// readable at info.
bool ReadHeader(const BITMAPINFO* info, Header& h, std::size_t infoSize = kDibSizeUnknown) {
    return ReadDibHeader(info, h, infoSize);
}

// Finds where a mask's run of ones starts and returns its length: 0x03E0 gives shift 5 and length
// 5. A zero mask returns 0 and leaves *shift untouched, so the caller must initialise it.
int BitsOfMask(DWORD m, int* shift) {
    int s = 0, n = 0;
    // Without this exit the loop below would never meet a set bit.
    if (!m)
        return 0;
    while (!(m & 1)) {
        m >>= 1;
        ++s;
    }
    while (m & 1) {
        m >>= 1;
        ++n;
    }
    *shift = s;
    return n;
}

// The number of bytes an uncompressed picture's bits take.
std::uint64_t UncompressedSize(const Header& h) {
    // Rows count with their padding: 3 x 2 pixels at 24 bits take 12 bytes a row, 24 in all.
    return std::uint64_t(DibStride(h.width, h.bpp)) * std::uint64_t(h.height);
}

// A table may be shorter than the depth allows, since biClrUsed can name fewer entries; an index
// past its end, such as 200 with 16 colours, gives black.
QRgb Lookup(const Header& h, int index) {
    if (index < int(h.table.size()))
        return h.table[std::size_t(index)];
    return qRgb(0, 0, 0);
}

// Decodes RLE8/RLE4 into rows of indexes (bottom-up order as stored); pixels never
// written stay index 0.
bool DecodeRle(const Header& h, const uchar* p, std::size_t n, std::vector<uchar>& idx) {
    // One byte per pixel for RLE4 too, so the caller can look up both depths alike.
    idx.assign(std::size_t(h.width) * std::size_t(h.height), 0);
    int x = 0, y = 0;
    std::size_t i = 0;
    bool four = h.compression == BI_RLE4;
    auto put = [&](int v) {
        // Pixels outside the picture are dropped, yet x still moves on: a run that is too long
        // does not wrap into the next row.
        if (x < h.width && y < h.height)
            idx[std::size_t(y) * std::size_t(h.width) + std::size_t(x)] = uchar(v);
        ++x;
    };
    // Codes come in byte pairs; a single byte left at the end is ignored.
    while (i + 1 < n) {
        int count = p[i], value = p[i + 1];
        i += 2;
        if (count > 0) {
            // RLE4 runs alternate the two halves of the value, high half first: count 5 with value
            // 0x12 gives 1, 2, 1, 2, 1.
            for (int k = 0; k < count; ++k)
                put(four ? ((k & 1) ? value & 0x0F : value >> 4) : value);
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of bitmap
            return true;
        } else if (value == 2) { // delta
            if (i + 1 >= n)
                return false;
            // The skipped pixels keep index 0 from the initial fill.
            x += p[i];
            y += p[i + 1];
            i += 2;
        } else { // absolute run of `value` pixels, padded to 16 bits
            // Two RLE4 pixels share a byte, so 5 pixels take 3 bytes.
            std::size_t bytes = four ? std::size_t((value + 1) / 2) : std::size_t(value);
            if (i + bytes > n)
                return false;
            for (int k = 0; k < value; ++k)
                put(four ? ((k & 1) ? p[i + std::size_t(k / 2)] & 0x0F
                                    : p[i + std::size_t(k / 2)] >> 4)
                         : p[i + std::size_t(k)]);
            // Rounds up to an even count, 3 bytes to 4. This may step past n when the last pad
            // byte is absent, which simply ends the loop.
            i += (bytes + 1) & ~std::size_t(1);
        }
        // With y equal to the height, codes are still read but put drops their pixels; one row
        // further, decoding stops.
        if (y > h.height)
            return true;
    }
    // Data that runs out without an end-of-bitmap code is accepted with what was drawn so far.
    return true;
}

} // namespace

// The header is decoded from the copy held in dib and the bits from the caller's block, so both
// must stay alive until DecodeDib returns.
QImage DecodePackedDib(const void* block, std::size_t size, std::size_t bitsOffset) {
    PackedDib dib;
    if (!ReadPackedDib(block, size, dib, bitsOffset))
        return QImage();
    return DecodeDib(dib.Info(), dib.bits, dib.bitsSize);
}

QImage DecodeDib(const BITMAPINFO* info, const void* bits, std::size_t bitsSize) {
    Header h;
    if (!ReadHeader(info, h) || !bits || !bitsSize)
        return QImage();
    const auto* p = static_cast<const uchar*>(bits);
    const bool rle = h.compression == BI_RLE8 || h.compression == BI_RLE4;
    // Nothing is allocated for a picture its bits cannot fill.
    if (bitsSize != kDibSizeUnknown && !rle && UncompressedSize(h) > bitsSize)
        return QImage();
    QImage img(h.width, h.height, QImage::Format_RGB32);
    if (img.isNull())
        return img;
    if (rle) {
        // An RLE header cannot be the 12-byte form, whose compression stays BI_RGB, so biSizeImage
        // exists here.
        std::size_t n = bitsSize != kDibSizeUnknown ? bitsSize : info->bmiHeader.biSizeImage;
        // With neither size given, nothing would bound the reading of codes.
        if (!n)
            return QImage();
        std::vector<uchar> idx;
        if (!DecodeRle(h, p, n, idx))
            return QImage();
        for (int y = 0; y < h.height; ++y) {
            auto* row = reinterpret_cast<QRgb*>(img.scanLine(h.height - 1 - y));
            for (int x = 0; x < h.width; ++x)
                row[x] = Lookup(h, idx[std::size_t(y) * std::size_t(h.width) + std::size_t(x)]);
        }
        return img;
    }
    std::size_t stride = std::size_t(DibStride(h.width, h.bpp));
    // The shifts start at 0 because BitsOfMask sets none for an empty mask.
    int shifts[3] = {0, 0, 0}, widths[3];
    for (int c = 0; c < 3; ++c)
        widths[c] = BitsOfMask(h.masks[c], &shifts[c]);
    // Brings one channel to 0..255. Narrow channels are scaled so that their maximum becomes 255:
    // in 5 bits, 31 gives 255 and 16 gives 131. Channels of 8 bits or more keep their top 8 bits,
    // and an empty mask gives 0.
    auto channel = [&](DWORD v, int c) -> int {
        if (!widths[c])
            return 0;
        // 64-bit, since a mask may have all 32 bits set.
        const DWORD all = DWORD((std::uint64_t(1) << widths[c]) - 1);
        DWORD x = (v >> shifts[c]) & all;
        return widths[c] >= 8 ? int(x >> (widths[c] - 8)) : int((x * 255) / all);
    };
    for (int y = 0; y < h.height; ++y) {
        // With 3 bottom-up rows, image row 0 reads stored row 2.
        const uchar* s = p + stride * std::size_t(h.topDown ? y : h.height - 1 - y);
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < h.width; ++x) {
            switch (h.bpp) {
            case 1:
                // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1.
                row[x] = Lookup(h, (s[x >> 3] >> (7 - (x & 7))) & 1);
                break;
            case 4:
                row[x] = Lookup(h, (x & 1) ? s[x >> 1] & 0x0F : s[x >> 1] >> 4);
                break;
            case 8:
                row[x] = Lookup(h, s[x]);
                break;
            case 24:
                // Stored bytes run blue, green, red.
                row[x] = qRgb(s[3 * x + 2], s[3 * x + 1], s[3 * x]);
                break;
            case 16: {
                DWORD v = DWORD(s[2 * x]) | (DWORD(s[2 * x + 1]) << 8);
                row[x] = qRgb(channel(v, 0), channel(v, 1), channel(v, 2));
                break;
            }
            default: {
                DWORD v;
                // Copied rather than dereferenced, since the caller's bits may start at an
                // unaligned address.
                std::memcpy(&v, s + 4 * x, 4);
                row[x] = qRgb(channel(v, 0), channel(v, 1), channel(v, 2));
                break;
            }
            }
        }
    }
    return img;
}

// Takes the bitmap's size from header but the layout of the pixels from info, so the two may
// describe different pictures; SetDIBits then copies the overlap.
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT) {
    if (!header)
        return nullptr;
    int w = header->biWidth, h = std::abs(int(header->biHeight));
    // The core header holds 16-bit sizes, so the wider fields read above would have mixed
    // neighbouring values; both are replaced here.
    if (header->biSize == sizeof(BITMAPCOREHEADER)) {
        const auto* c = reinterpret_cast<const BITMAPCOREHEADER*>(header);
        w = c->bcWidth;
        h = c->bcHeight;
    }
    bool mono = !IsDeviceContext(dc) ? false : dc->IsMono();
    HBITMAP b = CreateBitmap(w, h, 1, mono ? 1 : 32, nullptr);
    if (!b)
        return nullptr;
    if ((init & CBM_INIT) && bits && info) {
        // A failed fill deletes the new bitmap, as the caller gets no handle to free.
        if (!SetDIBits(dc, b, 0, UINT(h), bits, info, DIB_RGB_COLORS)) {
            DeleteObject(b);
            return nullptr;
        }
    }
    return b;
}

// Decodes the whole picture, then copies the asked scan lines where picture and bitmap overlap;
// nothing is scaled.
int SetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
              UINT) {
    if (!IsGdiObject(bitmap) || bitmap->type != OBJ_BITMAP)
        return 0;
    QImage img = DecodeDib(info, bits);
    Header h;
    if (img.isNull() || !ReadHeader(info, h))
        return 0;
    BitmapObject* b = bitmap;
    int rows = std::min(b->image.height(), img.height());
    int cols = std::min(b->image.width(), img.width());
    int first = int(start), last = int(std::min<UINT>(start + lines, UINT(rows)));
    Surface s{&b->image, b->image.format() == QImage::Format_Mono};
    for (int y = 0; y < rows; ++y) {
        int scan = h.topDown ? y : rows - 1 - y; // scan-line number as stored
        if (scan < first || scan >= last)
            continue;
        const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < cols; ++x) {
            COLORREF c = RGB(BYTE(qRed(row[x])), BYTE(qGreen(row[x])), BYTE(qBlue(row[x])));
            s.Set(x, y, ColourToDevice(c, s.mono));
        }
    }
    // Kept so that GetDIBits can return the original palette in its original order instead of
    // collecting colours from the pixels.
    if (h.bpp <= 8) {
        b->sourceColours.clear();
        for (QRgb c : h.table)
            b->sourceColours.push_back(RGBQUAD{BYTE(qBlue(c)), BYTE(qGreen(c)), BYTE(qRed(c)), 0});
    }
    return last - first;
}

// Works in three stages: a zero biBitCount asks for a description alone, null bits for the header
// and colour table, and otherwise rows are written too. For 8 bits and less, info must have room
// for 1 << bpp colours, and bits for one padded row per line copied.
int GetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT) {
    if (!IsGdiObject(bitmap) || bitmap->type != OBJ_BITMAP || !info)
        return 0;
    BitmapObject* b = bitmap;
    BITMAPINFOHEADER& hd = info->bmiHeader;
    // The fields written below need the 40-byte layout, so the core header is refused.
    if (hd.biSize < 40)
        return 0;
    int w = b->image.width(), hgt = b->image.height();
    if (hd.biBitCount == 0) {
        // Header only: the bitmap's own description.
        hd.biWidth = w;
        hd.biHeight = hgt;
        hd.biPlanes = 1;
        hd.biBitCount = b->bitsPixel == 1 ? 1 : 32;
        hd.biCompression = BI_RGB;
        hd.biSizeImage = DWORD(DibStride(w, hd.biBitCount) * hgt);
        hd.biClrUsed = 0;
        return 1;
    }
    int bpp = hd.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return 0;
    // The bitmap's size replaces a differing one, since rows are not scaled; the sign of the
    // height survives because it chooses the row order.
    if (hd.biWidth != w || std::abs(int(hd.biHeight)) != hgt) {
        hd.biWidth = w;
        hd.biHeight = hd.biHeight < 0 ? -hgt : hgt;
    }
    bool topDown = hd.biHeight < 0;
    hd.biPlanes = 1;
    hd.biCompression = BI_RGB;
    hd.biSizeImage = DWORD(DibStride(w, bpp) * hgt);
    Surface s{&b->image, b->image.format() == QImage::Format_Mono};
    // Colour table: black and white for one-bit bitmaps; the source table when the
    // bitmap came from an indexed picture of this depth; else the bitmap's own colours
    // when they fit, the rest filled with a grey ramp.
    std::vector<QRgb> table;
    std::map<QRgb, int> index;
    if (bpp <= 8) {
        int n = 1 << bpp;
        if (s.mono || bpp == 1) {
            table = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
        } else if (!b->sourceColours.empty() && int(b->sourceColours.size()) <= n) {
            // Any source table of up to n colours qualifies, so 16 colours from a 4-bit picture
            // also serve an 8-bit request.
            for (const RGBQUAD& q : b->sourceColours)
                table.push_back(qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue));
        } else {
            // Collecting stops at n + 1 colours, which is enough to know that they do not fit.
            for (int y = 0; y < hgt && int(table.size()) <= n; ++y)
                for (int x = 0; x < w && int(table.size()) <= n; ++x) {
                    // The alpha byte is set so that these keys equal the qRgb values looked up
                    // later.
                    QRgb c = 0xFF000000u | s.Get(x, y);
                    if (!index.count(c)) {
                        index[c] = int(table.size());
                        table.push_back(c);
                    }
                }
            if (int(table.size()) > n)
                table.clear();
        }
        while (int(table.size()) < n) {
            int k = int(table.size());
            // The ramp follows the position in the table: entry 2 of 16 becomes grey 34, and an
            // empty 8-bit table becomes all 256 greys.
            int g = n > 1 ? k * 255 / (n - 1) : 0;
            table.push_back(qRgb(g, g, g));
        }
        index.clear();
        // Runs backwards so that, among equal colours, the lowest index wins.
        for (int i = int(table.size()) - 1; i >= 0; --i)
            index[table[std::size_t(i)]] = i;
        hd.biClrUsed = 0;
        for (int i = 0; i < n; ++i)
            info->bmiColors[i] =
                RGBQUAD{BYTE(qBlue(table[std::size_t(i)])), BYTE(qGreen(table[std::size_t(i)])),
                        BYTE(qRed(table[std::size_t(i)])), 0};
    }
    if (!bits)
        return hgt;
    // An exact match comes from the map; otherwise the smallest squared distance wins, ties going
    // to the lower index. The largest distance, 3 x 255 x 255, stays below the starting value.
    auto nearest = [&](QRgb c) {
        auto it = index.find(c);
        if (it != index.end())
            return it->second;
        int best = 0, bd = 1 << 30;
        for (std::size_t i = 0; i < table.size(); ++i) {
            int dr = qRed(c) - qRed(table[i]), dg = qGreen(c) - qGreen(table[i]),
                db = qBlue(c) - qBlue(table[i]);
            int d = dr * dr + dg * dg + db * db;
            if (d < bd) {
                bd = d;
                best = int(i);
            }
        }
        return best;
    };
    std::size_t stride = std::size_t(DibStride(w, bpp));
    auto* out = static_cast<uchar*>(bits);
    int first = int(start), last = std::min(hgt, int(start + lines));
    for (int scan = first; scan < last; ++scan) {
        int y = topDown ? scan : hgt - 1 - scan;
        // The first row asked for lands at the start of the buffer, whatever start is.
        uchar* d = out + stride * std::size_t(scan - first);
        // The 1-bit and 4-bit cases OR into the row, so it must begin as zeros; this also clears
        // the padding.
        std::memset(d, 0, stride);
        for (int x = 0; x < w; ++x) {
            DWORD v = s.Get(x, y);
            QRgb c = s.mono ? ((v & 1) ? 0xFFFFFFFFu : 0xFF000000u) : (0xFF000000u | v);
            switch (bpp) {
            case 1:
                if (nearest(c) & 1)
                    d[x >> 3] |= uchar(0x80 >> (x & 7));
                break;
            case 4:
                d[x >> 1] |= uchar((x & 1) ? nearest(c) : nearest(c) << 4);
                break;
            case 8:
                d[x] = uchar(nearest(c));
                break;
            case 16: {
                // Five bits per channel, matching the default masks ReadDibHeader uses for 16
                // bits; white becomes 0x7FFF.
                WORD p = WORD(((qRed(c) >> 3) << 10) | ((qGreen(c) >> 3) << 5) | (qBlue(c) >> 3));
                d[2 * x] = uchar(p);
                d[2 * x + 1] = uchar(p >> 8);
                break;
            }
            case 24:
                d[3 * x] = uchar(qBlue(c));
                d[3 * x + 1] = uchar(qGreen(c));
                d[3 * x + 2] = uchar(qRed(c));
                break;
            default:
                d[4 * x] = uchar(qBlue(c));
                d[4 * x + 1] = uchar(qGreen(c));
                d[4 * x + 2] = uchar(qRed(c));
                d[4 * x + 3] = 0;
            }
        }
    }
    return last - first;
}

int StretchDIBits(HDC h, int x, int y, int w, int hgt, int sx, int sy, int sw, int sh,
                  const void* bits, const BITMAPINFO* info, UINT, DWORD rop) {
    if (!IsDeviceContext(h))
        return 0;
    DeviceContext& dc = *h;
    QImage img = DecodeDib(info, bits);
    if (img.isNull())
        return 0;
    // Source coordinates count from the picture's lower-left corner for bottom-up DIBs.
    Header hd;
    // The result needs no check: DecodeDib has already accepted this header.
    ReadHeader(info, hd);
    // For 100 bottom-up rows, sy = 10 and sh = 20 start at image row 70.
    int top = hd.topDown ? sy : img.height() - sy - sh;
    // Both corners are mapped, so the extents passed to Blit carry the mapping's scale and
    // direction.
    POINT a = dc.ToDevice(x, y), b = dc.ToDevice(x + w, y + hgt);
    BlitSource bs;
    bs.surface = Surface{&img, false};
    bs.x = sx;
    bs.y = top;
    bs.w = sw;
    bs.h = sh;
    bs.nearestToMono = true;
    if (!Blit(dc, a.x, a.y, b.x - a.x, b.y - a.y, &bs, rop))
        return 0;
    return std::abs(sh);
}

int SetDIBitsToDevice(HDC h, int x, int y, DWORD w, DWORD hgt, int sx, int sy, UINT startScan,
                      UINT scanLines, const void* bits, const BITMAPINFO* info, UINT usage) {
    if (!IsDeviceContext(h) || !info)
        return 0;
    (void)startScan;
    (void)scanLines;
    // Device pixels one to one: the destination's logical size is its device size.
    DeviceContext& dc = *h;
    // Just the origin goes through the mapping; w and hgt are used unchanged for source and
    // destination, so Blit does not scale.
    POINT a = dc.ToDevice(x, y);
    QImage img = DecodeDib(info, bits);
    if (img.isNull())
        return 0;
    Header hd;
    ReadHeader(info, hd);
    int top = hd.topDown ? sy : img.height() - sy - int(hgt);
    BlitSource bs;
    bs.surface = Surface{&img, false};
    bs.x = sx;
    bs.y = top;
    bs.w = int(w);
    bs.h = int(hgt);
    bs.nearestToMono = true;
    (void)usage;
    return Blit(dc, a.x, a.y, int(w), int(hgt), &bs, SRCCOPY) ? int(hgt) : 0;
}
