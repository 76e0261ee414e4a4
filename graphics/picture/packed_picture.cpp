#include "graphics/picture/packed_picture.h"

#include "platform/gdi/dib_read.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

BYTE* AllocZero(std::size_t size) {
    if (size == 0)
        return nullptr;
    return new (std::nothrow) BYTE[size]();
}

namespace {
std::uint64_t StrideOf(std::int64_t width, int bpp) {
    return ((std::uint64_t(width) * std::uint64_t(bpp) + 31) / 32) * 4;
}
std::uint64_t ImageBytes(const BITMAPINFOHEADER& h) {
    std::int64_t height = h.biHeight;
    if (height < 0)
        height = -height;
    if (h.biWidth < 0)
        return ~0ull;
    return StrideOf(h.biWidth, h.biBitCount) * std::uint64_t(height);
}
} // namespace

DWORD DibColorTableSize(const BITMAPINFOHEADER& info) {
    if (info.biClrUsed != 0)
        return std::min<DWORD>(info.biClrUsed, 65536) * 4;
    if (info.biBitCount == 1 || info.biBitCount == 4 || info.biBitCount == 8)
        return (DWORD(1) << info.biBitCount) * 4;
    if (info.biCompression == BI_BITFIELDS)
        return 12;
    return 0;
}

DWORD DibImageSize(const BITMAPINFOHEADER& info) {
    std::uint64_t n = ImageBytes(info);
    return n > 0xFFFFFFFFull ? 0 : DWORD(n);
}

DWORD DibFileSize(const BITMAPINFOHEADER& info) {
    std::uint64_t n = ImageBytes(info);
    if (n > 0xFFFFFFFFull)
        return 0;
    n += kDibHeadersSize + DibColorTableSize(info);
    return n > 0xFFFFFFFFull ? 0 : DWORD(n);
}

void DibMakeFileHeader(BITMAPFILEHEADER* file, const BITMAPINFOHEADER& info) {
    file->bfType = 0x4D42;
    file->bfSize = DibFileSize(info);
    file->bfReserved1 = 0;
    file->bfReserved2 = 0;
    file->bfOffBits = DWORD(kDibHeadersSize + DibColorTableSize(info));
}

BYTE* DibGetBits(void* picture) {
    return static_cast<BYTE*>(picture) + DibGetFileHeader(picture)->bfOffBits;
}
const BYTE* DibGetBits(const void* picture) {
    return static_cast<const BYTE*>(picture) + DibGetFileHeader(picture)->bfOffBits;
}

DWORD DibBlockSize(const void* picture) {
    return picture ? DibGetFileHeader(picture)->bfSize : 0;
}

BYTE* NewPackedPicture(const BITMAPINFOHEADER& info) {
    const DWORD total = DibFileSize(info);
    BYTE* block = total ? AllocZero(total) : nullptr;
    if (!block)
        return nullptr;
    BITMAPFILEHEADER fh;
    DibMakeFileHeader(&fh, info);
    std::memcpy(block, &fh, sizeof fh);
    std::memcpy(block + kDibFileHeaderSize, &info, sizeof info);
    return block;
}

BYTE* DibDuplicate(const void* picture) {
    DWORD n = DibBlockSize(picture);
    BYTE* copy = AllocZero(n);
    if (copy)
        std::memcpy(copy, picture, n);
    return copy;
}

DWORD ColorRefToRgbQuad(COLORREF colour) {
    // RGBQUAD in memory is blue, green, red, 0: as a little-endian word 0x00RRGGBB.
    return DWORD(GetBValue(colour)) | (DWORD(GetGValue(colour)) << 8) |
           (DWORD(GetRValue(colour)) << 16);
}

BOOL DibSwapMonoPalette(void* picture) {
    if (!picture || DibGetInfoHeader(picture)->biBitCount != 1)
        return FALSE;
    RGBQUAD* t = DibGetColorTable(picture);
    std::swap(t[0], t[1]);
    return TRUE;
}

// ------------------------------------------------------------------ entry check

namespace {

// Walks a run-length stream without writing anything: every byte it reads lies
// inside the stream and every position it reaches lies inside the picture.
bool RleStreamFits(const BYTE* p, std::size_t size, int width, int height, bool four) {
    std::size_t i = 0;
    std::int64_t x = 0, y = 0;
    while (i + 2 <= size) {
        const BYTE a = p[i], b = p[i + 1];
        i += 2;
        if (a != 0) {
            x += a; // encoded run; pixels past the row end are dropped by readers
            continue;
        }
        if (b == 0) { // end of line
            x = 0;
            if (++y > height)
                return false;
        } else if (b == 1) { // end of picture
            return true;
        } else if (b == 2) { // delta
            if (i + 2 > size)
                return false;
            x += p[i];
            y += p[i + 1];
            i += 2;
            if (y > height || (y == height && x > 0))
                return false;
        } else { // absolute run of b pixels, padded to 16 bits
            std::size_t bytes = four ? (std::size_t(b) + 1) / 2 : b;
            bytes = (bytes + 1) & ~std::size_t(1);
            if (i + bytes > size)
                return false;
            i += bytes;
            x += b;
        }
        if (y >= height && x > 0)
            return false;
    }
    // A stream that ends without its end mark is accepted when it stayed inside;
    // the rest of the picture stays at colour 0.
    (void)width;
    return true;
}

BYTE* Fail(DibProblem* out, DibProblem p) {
    if (out)
        *out = p;
    return nullptr;
}

// The header sizes the kept form is made from: the 40-byte header and the V4 and V5
// headers of clipboard pictures.
bool IsPictureHeaderSize(DWORD size) {
    return size == 40 || size == 108 || size == 124;
}

// Where the rows start behind the header: its masks and colour table, and the optional
// table of a deep picture.
std::size_t BitsStart(const BITMAPINFOHEADER& h) {
    return DibInfoSize(h) + (h.biBitCount > 8 ? std::size_t(h.biClrUsed) * 4 : 0);
}

DibProblem ProblemOf(DibRefusal why) {
    switch (why) {
    case DibRefusal::tooShort:
        return DibProblem::tooShort;
    case DibRefusal::badSize:
        return DibProblem::badSize;
    case DibRefusal::badColourTable:
    case DibRefusal::badBitsOffset: // only an optional table past the block moves the rows so
        return DibProblem::badColorTable;
    case DibRefusal::badRle:
        return DibProblem::badRle;
    case DibRefusal::none:
    case DibRefusal::badHeader:
        break;
    }
    return DibProblem::badHeader;
}

} // namespace

BYTE* CheckPackedInfo(const void* data, std::size_t size, DibProblem* problem) {
    if (problem)
        *problem = DibProblem::none;
    const BYTE* in = static_cast<const BYTE*>(data);
    if (!in || size < 40)
        return Fail(problem, DibProblem::tooShort);
    BITMAPINFOHEADER h;
    std::memcpy(&h, in, sizeof h);
    // Rules of the one form every picture is kept in, beyond what the drawing layer
    // reads: no core or rare header sizes, one plane, no more colours than the depth
    // holds, and a bounded picture.
    if (!IsPictureHeaderSize(h.biSize) || h.biPlanes != 1)
        return Fail(problem, DibProblem::badHeader);
    const bool rle = h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4;
    const std::size_t bitsAt = BitsStart(h);
    // A run-length stream is what the header's image size says, as far as the block
    // holds it; it is checked as it will be kept.
    std::size_t end = size;
    if (rle && h.biSizeImage && bitsAt < size && h.biSizeImage < size - bitsAt)
        end = bitsAt + h.biSizeImage;
    // Header, masks, colour table, sizes and the rows present: the drawing layer's entry.
    PackedDib dib;
    DibRefusal why = DibRefusal::none;
    if (!ReadPackedDib(in, end, dib, bitsAt, &why))
        return Fail(problem, ProblemOf(why));
    if (h.biClrUsed > (h.biBitCount <= 8 ? DWORD(1) << h.biBitCount : DWORD(256)))
        return Fail(problem, DibProblem::badColorTable);
    const std::uint64_t image = ImageBytes(h);
    if (image > kMaxDibImageBytes)
        return Fail(problem, DibProblem::badSize);
    // The stream never leaves the picture, so that readers of the kept form need not
    // look.
    if (rle &&
        !RleStreamFits(dib.bits, dib.bitsSize, h.biWidth, dib.height, h.biCompression == BI_RLE4))
        return Fail(problem, DibProblem::badRle);
    const std::size_t bitsBytes = rle ? dib.bitsSize : std::size_t(image);
    const int bpp = h.biBitCount;
    BITMAPINFOHEADER out = h;
    out.biSize = 40;
    out.biClrUsed = bpp <= 8 ? h.biClrUsed : 0;
    out.biClrImportant = 0;
    out.biSizeImage = rle ? DWORD(bitsBytes) : DWORD(image);
    out.biHeight = dib.height;
    const std::size_t tableOut = DibColorTableSize(out);
    const std::size_t total = kDibHeadersSize + tableOut + bitsBytes;
    if (total > 0xFFFFFFFFull)
        return Fail(problem, DibProblem::badSize);
    BYTE* block = AllocZero(total);
    if (!block)
        return Fail(problem, DibProblem::noMemory);
    BITMAPFILEHEADER fh;
    fh.bfType = 0x4D42;
    fh.bfSize = DWORD(total);
    fh.bfOffBits = DWORD(kDibHeadersSize + tableOut);
    std::memcpy(block, &fh, sizeof fh);
    std::memcpy(block + kDibFileHeaderSize, &out, sizeof out);
    // The masks (wherever the header kept them) and the colour table as the drawing
    // layer found them; an optional table of a deep picture is only a display hint and
    // is dropped.
    if (h.biCompression == BI_BITFIELDS) // after a 40-byte header, else inside it: at 40
        std::memcpy(block + kDibHeadersSize, dib.info.data() + 40, 12);
    else if (bpp <= 8)
        std::memcpy(block + kDibHeadersSize, dib.info.data() + h.biSize, tableOut);
    BYTE* bits = block + fh.bfOffBits;
    if (h.biHeight < 0) {
        // Top-down rows are stored bottom-up like every other picture.
        const std::size_t stride = std::size_t(StrideOf(h.biWidth, bpp));
        const std::size_t rows = std::size_t(out.biHeight);
        for (std::size_t r = 0; r < rows; ++r)
            std::memcpy(bits + r * stride, dib.bits + (rows - 1 - r) * stride, stride);
    } else {
        std::memcpy(bits, dib.bits, bitsBytes);
    }
    return block;
}

BYTE* CheckPackedPicture(const void* data, std::size_t size, DibProblem* problem) {
    if (problem)
        *problem = DibProblem::none;
    const BYTE* in = static_cast<const BYTE*>(data);
    if (!in || size < kDibHeadersSize)
        return Fail(problem, DibProblem::tooShort);
    BITMAPFILEHEADER fh;
    std::memcpy(&fh, in, sizeof fh);
    if (fh.bfType != 0x4D42)
        return Fail(problem, DibProblem::notBitmap);
    // The file's own size field is not trusted: the block's length is what there is.
    const BYTE* info = in + kDibFileHeaderSize;
    const std::size_t infoSize = size - kDibFileHeaderSize;
    BITMAPINFOHEADER h;
    std::memcpy(&h, info, sizeof h);
    if (!IsPictureHeaderSize(h.biSize))
        return Fail(problem, DibProblem::badHeader);
    // The colour table follows the header (and a 40-byte header's masks); the rows
    // start at the stored offset, which must not fall inside the table.
    const std::size_t tableEnd = BitsStart(h);
    if (fh.bfOffBits < kDibFileHeaderSize + tableEnd || fh.bfOffBits > size)
        return Fail(problem, DibProblem::badBitsOffset);
    const std::size_t gap = fh.bfOffBits - kDibFileHeaderSize - tableEnd;
    if (gap == 0)
        return CheckPackedInfo(info, infoSize, problem);
    // Rows after a gap: join header, table and rows before the common check.
    BYTE* joined = AllocZero(infoSize - gap);
    if (!joined)
        return Fail(problem, DibProblem::noMemory);
    std::memcpy(joined, info, tableEnd);
    std::memcpy(joined + tableEnd, in + fh.bfOffBits, size - fh.bfOffBits);
    BYTE* result = CheckPackedInfo(joined, infoSize - gap, problem);
    FreePackedPicture(joined);
    return result;
}
