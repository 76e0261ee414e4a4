// Banded drawing of packed pictures (beside packed_picture.cpp, which the import
// library also compiles and which therefore draws nothing).
#include "graphics/picture/packed_picture.h"
#include "graphics/picture/picture_utils.h"

#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dib.h"

#include <cstring>

namespace {
// Rows are padded to whole 32-bit words: 10 pixels of 24 bits make 240 bits, which round up to 8
// words or 32 bytes.
std::size_t StrideBytes(int width, int bpp) {
    return ((std::size_t(width) * bpp + 31) / 32) * 4;
}
} // namespace

BOOL DrawDibStretched(CDC* dc, int left, int top, int right, int bottom, const void* picture,
                      CPalette* palette) {
    if (!picture)
        return FALSE;
    const BITMAPINFOHEADER& src = *DibGetInfoHeader(picture);
    const int W = src.biWidth, H = src.biHeight;
    if (W == 0 || H == 0)
        return FALSE;
    // Bands are cut from stored rows, which a run-length stream does not have.
    BYTE* expanded = nullptr;
    if (src.biCompression == BI_RLE8 || src.biCompression == BI_RLE4) {
        expanded = DecompressedCopy(picture);
        if (!expanded)
            return TRUE;
        picture = expanded;
    }
    // Read again, since the picture may now be the expanded copy and its own header must describe
    // the rows being cut.
    const BITMAPINFOHEADER& info = *DibGetInfoHeader(picture);
    const int DW = right - left, DH = bottom - top;
    const DWORD stride = DWORD(StrideBytes(W, info.biBitCount));
    const DWORD table = DibColorTableSize(info);
    CDC mem;
    mem.CreateCompatibleDC(dc);
    int s = 0, n = 100;
    while (s < H) {
        if (s + 100 > H)
            n = H - s;
        BITMAPINFOHEADER band = info;
        band.biHeight = n;
        band.biSizeImage = 0;
        BYTE* block = NewPackedPicture(band);
        if (!block)
            break;
        if (table)
            std::memcpy(block + kDibHeadersSize, DibGetColorTable(picture), table);
        std::memcpy(DibGetBits(block), DibGetBits(picture) + std::size_t(s) * stride,
                    std::size_t(n) * stride);
        // Stored rows run bottom-up, so band positions are measured from the bottom edge. With H
        // 250 and DH 500, the band at s = 90 gets dy 180 and dh 200, and its top lands at 500 -
        // 180 - 200 = 120.
        const int dy = MulDiv(DH, s, H), dh = MulDiv(DH, n, H);
        CPalette* old = nullptr;
        // The palette has to be in the context while CreateDIBitmap converts the colours to device
        // pixels; it is taken out again straight after.
        if (palette && palette->m_hObject)
            old = dc->SelectPalette(palette, TRUE);
        HBITMAP bmp = CreateDIBitmap(
            dc->m_hDC, DibGetInfoHeader(block), CBM_INIT, DibGetBits(block),
            reinterpret_cast<const BITMAPINFO*>(DibGetInfoHeader(block)), DIB_RGB_COLORS);
        if (old)
            dc->SelectPalette(old, TRUE);
        if (!bmp) {
            FreePackedPicture(block);
            break;
        }
        CBitmap bitmap;
        bitmap.Attach(bmp);
        CBitmap* prev = mem.SelectObject(&bitmap);
        dc->StretchBlt(0, DH - dy - dh, DW, dh, &mem, 0, 0, W, n, SRCCOPY);
        // GDI does not delete a bitmap that is still selected, so the previous one goes back
        // first.
        mem.SelectObject(prev);
        bitmap.DeleteObject();
        FreePackedPicture(block);
        // Full bands advance by 90 rows: a height of 250 gives starts 0, 90 and 180, the last with
        // 70 rows. A short band has reached the top, so the loop ends there.
        const int next = s + n - 10;
        if (next <= s || n < 100)
            break;
        s = next;
    }
    mem.DeleteDC();
    FreePackedPicture(expanded);
    return TRUE;
}
