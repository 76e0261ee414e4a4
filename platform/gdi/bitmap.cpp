/*
 * Creates bitmap objects and moves pixels between them and caller buffers or Qt images. The
 * creating functions go through MakeBitmap, which allocates a QImage surface and registers the
 * object to obtain its handle; the others turn a handle back into its object with Bmp and report
 * failure as zero, FALSE or a null image. The image is either one-bit or 32-bit, and bitsPixel
 * tells the raw copies which, so the two must agree.
 */
#include "platform/gdi/bitmap.h"

#include "platform/gdi/brush.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dcimpl.h"

#include <cstring>

namespace {

BitmapObject* Bmp(HBITMAP h) {
    // The registration check comes first because h->type may only be read once the handle is known
    // to be a live object.
    if (!IsGdiObject(h) || h->type != OBJ_BITMAP)
        return nullptr;
    return h;
}

// Bytes per row of the platform's device-dependent bitmap bits: rows padded to 16 bits.
int DdbStride(int width, int bpp) {
    // At 1 bpp, 17 pixels need two 16-bit words: (17 + 15) / 16 * 2 = 4 bytes. At 32 bpp the
    // rounding adds nothing: 3 pixels take 12 bytes.
    return ((width * bpp + 15) / 16) * 2;
}

HBITMAP MakeBitmap(int w, int h, bool mono, WORD bpp) {
    if (w <= 0 || h <= 0 || w > 65535 || h > 65535)
        return nullptr;
    auto* b = new BitmapObject;
    b->image = MakeSurfaceImage(w, h, mono);
    // The object is not registered yet, so a plain delete is enough when the image could not be
    // allocated.
    if (b->image.isNull()) {
        delete b;
        return nullptr;
    }
    b->bitsPixel = mono ? 1 : bpp;
    return RegisterBitmap(b);
}

} // namespace

HBITMAP CreateBitmap(int w, int h, UINT planes, UINT bpp, const void* bits) {
    if (planes != 1 || !(bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32))
        return nullptr;
    HBITMAP b = MakeBitmap(w, h, bpp == 1, WORD(bpp == 1 ? 1 : 32));
    if (b && bits)
        SetBitmapBits(b, DWORD(DdbStride(w, b->bitsPixel) * h), bits);
    return b;
}

HBITMAP CreateBitmapIndirect(const BITMAP* bm) {
    if (!bm)
        return nullptr;
    return CreateBitmap(bm->bmWidth, bm->bmHeight, bm->bmPlanes, bm->bmBitsPixel, bm->bmBits);
}

// Compatible with a memory context means compatible with the bitmap selected in it
// (one bit for a fresh memory context); otherwise the device's depth.
HBITMAP CreateCompatibleBitmap(HDC h, int w, int hgt) {
    if (!IsDeviceContext(h))
        return nullptr;
    bool mono = h->IsMono();
    return MakeBitmap(w, hgt, mono, 32);
}

HBITMAP CreateBitmapFromImage(const QImage& image) {
    if (image.isNull())
        return nullptr;
    bool mono = image.depth() == 1;
    HBITMAP b = MakeBitmap(image.width(), image.height(), mono, 32);
    if (!b)
        return nullptr;
    if (mono) {
        // Format_Mono keeps the leftmost pixel in the high bit, so an image stored low bit first
        // is reordered before the raw copies see it.
        QImage m = image.convertToFormat(QImage::Format_Mono);
        PrepareSurfaceImage(m);
        b->image = m;
    } else {
        // The raw copies treat a colour row as one QRgb per pixel, so an 8-bit indexed image, for
        // example, has to be widened here.
        b->image = image.convertToFormat(QImage::Format_RGB32);
    }
    return b;
}

QImage GetBitmapImage(HBITMAP h) {
    BitmapObject* b = Bmp(h);
    // A deep copy keeps the caller's image independent of later drawing into the bitmap.
    return b ? b->image.copy() : QImage();
}

LONG SetBitmapBits(HBITMAP h, DWORD count, const void* bits) {
    BitmapObject* b = Bmp(h);
    if (!b || !bits)
        return 0;
    const auto* src = static_cast<const uchar*>(bits);
    int w = b->image.width(), hgt = b->image.height();
    int stride = DdbStride(w, b->bitsPixel);
    // Only whole rows are taken. For a one-bit bitmap 10 pixels wide the stride is 2, so a count
    // of 5 stores two rows and returns 4.
    int rows = std::min(hgt, int(count / DWORD(stride)));
    for (int y = 0; y < rows; ++y) {
        const uchar* s = src + std::size_t(y) * std::size_t(stride);
        if (b->bitsPixel == 1) {
            std::memcpy(b->image.scanLine(y), s, std::size_t((w + 7) / 8));
        } else {
            auto* d = reinterpret_cast<QRgb*>(b->image.scanLine(y));
            // Source bytes come in the order blue, green, red, unused; the fourth is ignored and
            // the stored top byte is set to 0xFF.
            for (int x = 0; x < w; ++x)
                d[x] = 0xFF000000u | (DWORD(s[4 * x + 2]) << 16) | (DWORD(s[4 * x + 1]) << 8) |
                       s[4 * x];
        }
    }
    return LONG(rows * stride);
}

LONG GetBitmapBits(HBITMAP h, LONG count, void* bits) {
    BitmapObject* b = Bmp(h);
    if (!b)
        return 0;
    int w = b->image.width(), hgt = b->image.height();
    int stride = DdbStride(w, b->bitsPixel);
    // Without a buffer the call ignores count and returns the size needed for all rows.
    if (!bits)
        return LONG(stride * hgt);
    auto* dst = static_cast<uchar*>(bits);
    int rows = std::min(hgt, int(count / stride));
    for (int y = 0; y < rows; ++y) {
        uchar* d = dst + std::size_t(y) * std::size_t(stride);
        // Clearing the row first gives the 16-bit padding after a one-bit row a defined value,
        // since the copy below may stop a byte short of the stride.
        std::memset(d, 0, std::size_t(stride));
        if (b->bitsPixel == 1) {
            std::memcpy(d, b->image.constScanLine(y), std::size_t((w + 7) / 8));
        } else {
            auto* s = reinterpret_cast<const QRgb*>(b->image.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                d[4 * x] = uchar(qBlue(s[x]));
                d[4 * x + 1] = uchar(qGreen(s[x]));
                d[4 * x + 2] = uchar(qRed(s[x]));
                d[4 * x + 3] = 0;
            }
        }
    }
    return LONG(rows * stride);
}

BOOL SetBitmapDimensionEx(HBITMAP h, int w, int hgt, SIZE* old) {
    BitmapObject* b = Bmp(h);
    if (!b)
        return FALSE;
    if (old)
        *old = b->dimension;
    // The dimension is stored beside the image and does not resize it.
    b->dimension = SIZE{w, hgt};
    return TRUE;
}

BOOL GetBitmapDimensionEx(HBITMAP h, SIZE* size) {
    BitmapObject* b = Bmp(h);
    if (!b || !size)
        return FALSE;
    *size = b->dimension;
    return TRUE;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int w, int h) {
    return Attach(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, w, h));
}

CSize CBitmap::SetBitmapDimension(int w, int h) {
    // Stays 0 by 0 if the call below fails, so failure looks like a dimension that was zero.
    SIZE old{};
    SetBitmapDimensionEx(*this, w, h, &old);
    return old;
}

CSize CBitmap::GetBitmapDimension() const {
    SIZE s{};
    GetBitmapDimensionEx(*this, &s);
    return s;
}

BOOL CBrush::CreatePatternBrush(CBitmap* bitmap) {
    return bitmap ? Attach(::CreatePatternBrush(*bitmap)) : FALSE;
}
