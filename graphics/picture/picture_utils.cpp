/*
 * Turns, expands and converts pictures held as packed blocks (file header, info header, colour
 * table, rows), and reads, sizes and builds placeable metafile headers. The turning and expanding
 * functions consume their input: on success the source block is freed and a new one returned,
 * while on null the caller still owns the source. RotateDIB expands run-length rows first, because
 * Turn moves single pixels and can't address them in a compressed stream. RotateBitmap chains
 * these steps: GDI bitmap to packed block, turn, and back to a GDI bitmap. CMetafileFile loads its
 * file once in the constructor and later hands out checked copies.
 */
#include "graphics/picture/picture_utils.h"

#include "graphics/picture/image_import.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include "platform/gdi/bitmap.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/gdiobj.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <sys/stat.h>
#include <vector>

// m_pDC stays null when the context can't be created, so code that takes the CDC from the holder
// tests it before reading its handle.
CViewDCHolder::CViewDCHolder() {
    // A memory context of the screen's depth stands in for the view's window context:
    // bitmaps made with it are compatible with the screen either way.
    if (m_dc.CreateCompatibleDC(nullptr))
        m_pDC = &m_dc;
}

CViewDCHolder::~CViewDCHolder() {
    if (m_pDC)
        m_dc.DeleteDC();
}

namespace {

// Rows are padded to whole 32-bit units: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8
// units, so 32 bytes for 30 bytes of pixels.
std::size_t Stride(int width, int bpp) {
    return ((std::size_t(width) * bpp + 31) / 32) * 4;
}

// Reads and writes one pixel of any depth as a value of up to 32 bits.
struct PixelRows {
    BYTE* bits;
    std::size_t stride;
    int bpp;
    DWORD Get(int x, int y) const {
        const BYTE* row = bits + std::size_t(y) * stride;
        switch (bpp) {
        case 1:
            // The leftmost pixel sits in the highest bit: x = 10 reads byte 1 and shifts it right
            // by 7 - 2 = 5.
            return (row[x >> 3] >> (7 - (x & 7))) & 1;
        case 4:
            return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
        case 8:
            return row[x];
        default: {
            DWORD v = 0;
            // The value starts at zero and gets just the pixel's 2, 3 or 4 bytes, so the unused
            // high bytes stay clear and Set can write the same bytes back.
            std::memcpy(&v, row + std::size_t(x) * (bpp / 8), std::size_t(bpp / 8));
            return v;
        }
        }
    }
    // At 1 and 4 bits the value is ORed in, so the rows must start zeroed and a pixel may be
    // written once; a second write would mix both values. The 8-bit and wider cases overwrite.
    void Set(int x, int y, DWORD v) {
        BYTE* row = bits + std::size_t(y) * stride;
        switch (bpp) {
        case 1:
            if (v)
                row[x >> 3] |= BYTE(0x80 >> (x & 7));
            break;
        case 4:
            row[x >> 1] |= BYTE((x & 1) ? (v & 0x0F) : ((v & 0x0F) << 4));
            break;
        case 8:
            row[x] = BYTE(v);
            break;
        default:
            std::memcpy(row + std::size_t(x) * (bpp / 8), &v, std::size_t(bpp / 8));
            break;
        }
    }
};

// quarter: 1 clockwise, 2 half turn, 3 counter-clockwise.
BYTE* Turn(BYTE* picture, int quarter) {
    if (!picture)
        return nullptr;
    const BITMAPINFOHEADER& h = *DibGetInfoHeader(picture);
    const int bpp = h.biBitCount;
    // Run-length rows have no fixed stride, so a pixel can't be found by its position. RotateDIB
    // expands such a picture before it gets here.
    if (h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4)
        return nullptr;
    const int W = h.biWidth, H = h.biHeight;
    // A negative height marks top-down rows in a DIB; it is refused here too, since the mapping
    // below counts rows from the bottom.
    if (W <= 0 || H <= 0)
        return nullptr;
    const bool swap = quarter != 2;
    const int nw = swap ? H : W, nh = swap ? W : H;
    const DWORD offset = DibGetFileHeader(picture)->bfOffBits;
    // Summed in 64 bits because bfSize is a 32-bit field: a picture too large for it must be
    // refused, not wrapped to a small allocation.
    const std::uint64_t total = std::uint64_t(offset) + std::uint64_t(Stride(nw, bpp)) * nh;
    if (total > 0xFFFFFFFFull)
        return nullptr;
    BYTE* out = AllocZero(std::size_t(total));
    if (!out)
        return nullptr;
    // Everything before the rows is taken over, colour table included, so pixel indices keep their
    // meaning; the size fields are then corrected.
    std::memcpy(out, picture, offset);
    BITMAPINFOHEADER& oh = *DibGetInfoHeader(out);
    oh.biWidth = nw;
    oh.biHeight = nh;
    oh.biSizeImage = DWORD(Stride(nw, bpp) * nh);
    // A quarter turn exchanges the axes, so the horizontal and vertical resolutions must change
    // places for the picture to keep its printed proportions.
    if (swap)
        std::swap(oh.biXPelsPerMeter, oh.biYPelsPerMeter);
    DibGetFileHeader(out)->bfSize = DWORD(total);
    const PixelRows src{DibGetBits(picture), Stride(W, bpp), bpp};
    PixelRows dst{out + offset, Stride(nw, bpp), bpp};
    // Row 0 is the bottom row. For a clockwise turn of a 4 x 3 picture, the top left pixel (0, 2)
    // goes to (2, 3), the top right corner of the 3 x 4 result.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const DWORD v = src.Get(x, y);
            switch (quarter) {
            case 1:
                dst.Set(y, W - 1 - x, v);
                break;
            case 2:
                dst.Set(W - 1 - x, H - 1 - y, v);
                break;
            default:
                dst.Set(H - 1 - y, x, v);
                break;
            }
        }
    // The source can go only now, as src and h point into it.
    FreePackedPicture(picture);
    return out;
}

} // namespace

BYTE* RotateDIB90(BYTE* picture) {
    return Turn(picture, 1);
}
BYTE* RotateDIB180(BYTE* picture) {
    return Turn(picture, 2);
}
BYTE* RotateDIB270(BYTE* picture) {
    return Turn(picture, 3);
}

// The difference is reduced to 1 to 3 clockwise quarters: from 270 to 0 gives -270 / 90 = -3, and
// -3 + 4 = 1. Null also comes back when there is nothing to turn, for equal angles or whole turns
// such as 360, so it doesn't always mean a failure.
BYTE* RotateDIB(BYTE* picture, int newAngle, int oldAngle) {
    int q = (newAngle - oldAngle) / 90;
    if (q == 0 || !picture || (newAngle - oldAngle) % 90 != 0)
        return nullptr;
    q %= 4;
    if (q < 0)
        q += 4;
    if (q == 0)
        return nullptr;
    const DWORD comp = DibGetInfoHeader(picture)->biCompression;
    BYTE* expanded = nullptr;
    if (comp == BI_RLE8 || comp == BI_RLE4) {
        expanded = DecompressedCopy(picture);
        if (!expanded)
            return nullptr;
    }
    BYTE* turned = Turn(expanded ? expanded : picture, q);
    if (!turned) {
        // Turn leaves its input alone on failure, so the expanded copy is dropped here and the
        // caller keeps the original.
        FreePackedPicture(expanded);
        return nullptr;
    }
    // Turn has already freed the block it was given. That was the copy if one was made, so the
    // original still has to be released.
    if (expanded)
        FreePackedPicture(picture);
    return turned;
}

// Decodes the rows to colours, then looks each colour up in the colour table to get back to
// indices of the original depth.
BYTE* DecompressDIB(BYTE* picture) {
    if (!picture)
        return nullptr;
    const BITMAPINFOHEADER& h = *DibGetInfoHeader(picture);
    const DWORD offset = DibGetFileHeader(picture)->bfOffBits;
    // The stream ends with the block: decoding never reads past it.
    QImage decoded = DecodeDib(reinterpret_cast<const BITMAPINFO*>(&h), DibGetBits(picture),
                               DibBlockSize(picture) - offset);
    // Pictures above 8 bits have no palette indices to restore, so they are refused.
    if (decoded.isNull() || h.biBitCount > 8)
        return nullptr;
    const int W = h.biWidth, H = h.biHeight, bpp = h.biBitCount;
    const std::uint64_t size = offset + std::uint64_t(Stride(W, bpp)) * H;
    BYTE* out = size <= 0xFFFFFFFFull ? AllocZero(std::size_t(size)) : nullptr;
    if (!out)
        return nullptr;
    std::memcpy(out, picture, offset);
    BITMAPINFOHEADER& oh = *DibGetInfoHeader(out);
    oh.biCompression = BI_RGB;
    oh.biSizeImage = DWORD(size - offset);
    DibGetFileHeader(out)->bfSize = DWORD(size);
    // Each decoded colour back to the first table entry of that colour.
    std::map<QRgb, DWORD> index;
    // The table's length follows from where the rows begin: with 54 bytes of headers and rows at
    // 62 there are (62 - 54) / 4 = 2 entries.
    const int colours = int((offset - kDibHeadersSize) / 4);
    const RGBQUAD* table = DibGetColorTable(picture);
    // Running downwards lets the lowest index win when a colour occurs twice: entries 5 and 9 of
    // equal colour both end as 5, and the picture looks the same.
    for (int i = colours - 1; i >= 0; --i)
        index[qRgb(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue)] = DWORD(i);
    decoded = decoded.convertToFormat(QImage::Format_RGB32);
    PixelRows rows{out + offset, Stride(W, bpp), bpp};
    for (int y = 0; y < H; ++y) {
        // QImage counts rows from the top and the packed block from the bottom, hence the reversed
        // row.
        const QRgb* line = reinterpret_cast<const QRgb*>(decoded.constScanLine(H - 1 - y));
        for (int x = 0; x < W; ++x) {
            auto it = index.find(line[x] | 0xFF000000u);
            rows.Set(x, y, it == index.end() ? 0 : it->second);
        }
    }
    FreePackedPicture(picture);
    return out;
}

// DecompressDIB frees the duplicate when it succeeds, so it is freed here only after a failure.
BYTE* DecompressedCopy(const void* picture) {
    BYTE* copy = DibDuplicate(picture);
    BYTE* expanded = DecompressDIB(copy);
    if (!expanded)
        FreePackedPicture(copy);
    return expanded;
}

BYTE* BitmapToDIB(CBitmap* bitmap) {
    BITMAP bm;
    if (!bitmap || !bitmap->m_hObject || !bitmap->GetBitmap(&bm))
        return nullptr;
    const int bpp = (bm.bmPlanes == 1 && bm.bmBitsPixel == 1) ? 1 : 24;
    BITMAPINFOHEADER info;
    info.biWidth = bm.bmWidth;
    info.biHeight = bm.bmHeight;
    info.biBitCount = WORD(bpp);
    if (bm.bmWidth <= 0 || bm.bmHeight <= 0)
        return nullptr;
    BYTE* block = NewPackedPicture(info);
    if (!block)
        return nullptr;
    const DWORD bitsOffset = DibGetFileHeader(block)->bfOffBits;
    const CSize dim = bitmap->GetBitmapDimension();
    if (dim.cx >= 1 && dim.cy >= 1) {
        // The bitmap dimension is in tenths of a millimetre, 10000 to the metre: 300 pixels over
        // 254 units give 300 * 10000 / 254 = 11811 pixels per metre. Without a dimension the
        // fields keep their initial values.
        info.biXPelsPerMeter = LONG(std::int64_t(bm.bmWidth) * 10000 / dim.cx);
        info.biYPelsPerMeter = LONG(std::int64_t(bm.bmHeight) * 10000 / dim.cy);
    }
    BITMAPINFOHEADER query = info;
    std::memcpy(block + kDibFileHeaderSize, &info, sizeof info);
    CViewDCHolder holder;
    CDC* ref = holder;
    GetDIBits(ref ? ref->m_hDC : nullptr, *bitmap, 0, UINT(bm.bmHeight), block + bitsOffset,
              reinterpret_cast<BITMAPINFO*>(DibGetInfoHeader(block)), DIB_RGB_COLORS);
    // GetDIBits fills the header's image size; the other fields stay as made.
    BITMAPINFOHEADER& h = *DibGetInfoHeader(block);
    h.biXPelsPerMeter = query.biXPelsPerMeter;
    h.biYPelsPerMeter = query.biYPelsPerMeter;
    // Zero is a valid image size for uncompressed rows.
    h.biSizeImage = 0;
    return block;
}

BOOL RotateBitmap(CBitmap* bitmap, int newAngle, int oldAngle) {
    if (newAngle == oldAngle)
        return TRUE;
    BYTE* packed = BitmapToDIB(bitmap);
    if (!packed)
        return FALSE;
    BYTE* turned = RotateDIB(packed, newAngle, oldAngle);
    // RotateDIB releases packed on success only, so the failure path has to do it.
    if (!turned) {
        FreePackedPicture(packed);
        return FALSE;
    }
    CViewDCHolder holder;
    CDC* ref = holder;
    HBITMAP bmp = CreateDIBitmap(
        ref ? ref->m_hDC : nullptr, DibGetInfoHeader(turned), CBM_INIT, DibGetBits(turned),
        reinterpret_cast<const BITMAPINFO*>(DibGetInfoHeader(turned)), DIB_RGB_COLORS);
    FreePackedPicture(turned);
    if (!bmp)
        return FALSE;
    // The old bitmap is deleted only once its replacement exists; a failure before this point
    // leaves the caller's bitmap as it was.
    bitmap->DeleteObject();
    bitmap->Attach(bmp);
    return TRUE;
}

// ------------------------------------------------------------------ placeable metafiles

BOOL IsPlaceableMetafile(const void* data) {
    DWORD key = 0;
    if (!data)
        return FALSE;
    std::memcpy(&key, data, 4);
    return key == kPlaceableKey;
}

void GetPlaceableBounds(RECT* out, const void* data) {
    PlaceableHeader h;
    std::memcpy(&h, data, sizeof h);
    out->left = h.left;
    out->top = h.top;
    out->right = h.right;
    out->bottom = h.bottom;
}

void MakePlaceableHeader(PlaceableHeader* header, WORD width, SHORT height) {
    *header = PlaceableHeader{};
    header->right = SHORT(width);
    header->bottom = height;
    header->unitsPerInch = 1000;
    WORD words[10];
    std::memcpy(words, header, 20);
    WORD sum = 0;
    // The checksum is the XOR of the ten 16-bit words before it, so it must be computed after the
    // other fields are set.
    for (WORD w : words)
        sum ^= w;
    header->checksum = sum;
}

BOOL PlaceableSizeForExtents(int xExt, int yExt, WORD* width, SHORT* height) {
    *width = 3000;
    if (xExt == 0 || yExt == 0) {
        *height = 3000;
        return TRUE;
    }
    const std::int64_t ax = xExt < 0 ? -std::int64_t(xExt) : xExt;
    const std::int64_t ay = yExt < 0 ? -std::int64_t(yExt) : yExt;
    // Extents of 200 x 100 give 3000 * 100 / 200 = 1500. Extents of 100 x 2000 give 60000, above
    // the 16-bit limit, and are refused. Signs are dropped first, and a very flat picture still
    // gets a height of 1.
    const std::int64_t h = 3000 * ay / ax;
    if (h > 32767)
        return FALSE;
    *height = SHORT(h < 1 ? 1 : h);
    return TRUE;
}

std::size_t PlaceableDataSize(const void* data, std::size_t blockSize) {
    // Both the placeable header and the 18-byte METAHEADER must fit, since the size field read
    // below lies inside the latter.
    if (!data || blockSize < kPlaceableHeaderSize + 18)
        return 0;
    DWORD words = 0;
    // The METAHEADER gives its size in 16-bit words: a value of 100 makes 100 * 2 + 22 = 222
    // bytes.
    std::memcpy(&words, static_cast<const BYTE*>(data) + kPlaceableHeaderSize + 6, 4);
    // Writers differ on whether the size counts the placeable header; the block's own
    // length bounds it either way, and the records must end inside it.
    const std::uint64_t n = std::uint64_t(words) * 2 + kPlaceableHeaderSize;
    return std::size_t(std::min<std::uint64_t>(n, blockSize));
}

CMetafileFile::CMetafileFile(const char* path, CImageImporter* importer) : m_importer(importer) {
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f)
        return;
    struct stat st;
    // Directories, devices, empty files and files above 256 MB leave m_data null, which CopyIf
    // later reports as a failed read.
    if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
        std::uint64_t(st.st_size) <= 256u * 1024 * 1024) {
        m_data = AllocZero(std::size_t(st.st_size));
        if (m_data &&
            std::fread(m_data, 1, std::size_t(st.st_size), f) == std::size_t(st.st_size)) {
            m_length = DWORD(st.st_size);
        } else {
            // A short read is treated as no read at all, so m_data is never left partly filled.
            FreePackedPicture(m_data);
            m_data = nullptr;
        }
    }
    std::fclose(f);
}

CMetafileFile::~CMetafileFile() {
    FreePackedPicture(m_data);
}

// The order of the tests decides the message: without data, right is false as well, and the failed
// read must be reported before the wrong kind.
BYTE* CMetafileFile::CopyIf(bool right, UINT wrongKind) {
    auto report = [&](UINT id) {
        if (m_importer)
            m_importer->ReportError(id);
        return nullptr;
    };
    if (!m_data)
        return report(IDP_PICTURE_READ_FAILED);
    if (!right)
        return report(wrongKind);
    BYTE* copy = AllocZero(m_length);
    if (!copy)
        return report(IDP_PICTURE_NO_MEMORY);
    if (m_importer)
        m_importer->SetProgress(100);
    std::memcpy(copy, m_data, m_length);
    return copy;
}

// The length test stands before IsPlaceableMetafile because that function reads four bytes
// unchecked.
BYTE* CMetafileFile::GetPlaceableCopy() {
    // A file shorter than its headers is refused like any file that is not a
    // placeable metafile; the records' own check follows where it is used.
    return CopyIf(m_data && m_length >= 4 && IsPlaceableMetafile(m_data) &&
                      PlaceableDataSize(m_data, m_length) != 0,
                  IDP_PICTURE_NOT_WMF);
}

BYTE* CMetafileFile::GetEnhancedCopy() {
    return CopyIf(m_data && IsEnhancedMetafile(m_data, m_length), IDP_PICTURE_NOT_EMF);
}
