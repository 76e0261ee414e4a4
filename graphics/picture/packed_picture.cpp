#include "graphics/picture/packed_picture.h"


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
}  // namespace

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
            x += a;  // encoded run; pixels past the row end are dropped by readers
            continue;
        }
        if (b == 0) {  // end of line
            x = 0;
            if (++y > height)
                return false;
        } else if (b == 1) {  // end of picture
            return true;
        } else if (b == 2) {  // delta
            if (i + 2 > size)
                return false;
            x += p[i];
            y += p[i + 1];
            i += 2;
            if (y > height || (y == height && x > 0))
                return false;
        } else {  // absolute run of b pixels, padded to 16 bits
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

}  // namespace

BYTE* CheckPackedInfo(const void* data, std::size_t size, DibProblem* problem) {
    if (problem)
        *problem = DibProblem::none;
    const BYTE* in = static_cast<const BYTE*>(data);
    if (!in || size < 40)
        return Fail(problem, DibProblem::tooShort);
    BITMAPINFOHEADER h;
    std::memcpy(&h, in, sizeof h);
    const DWORD headerSize = h.biSize;
    if (headerSize != 40 && headerSize != 108 && headerSize != 124)
        return Fail(problem, DibProblem::badHeader);
    if (size < headerSize)
        return Fail(problem, DibProblem::tooShort);
    const int bpp = h.biBitCount;
    if (h.biPlanes != 1 ||
        (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32))
        return Fail(problem, DibProblem::badHeader);
    const DWORD comp = h.biCompression;
    const bool rle = comp == BI_RLE8 || comp == BI_RLE4;
    if (!(comp == BI_RGB || (comp == BI_RLE8 && bpp == 8) || (comp == BI_RLE4 && bpp == 4) ||
          (comp == BI_BITFIELDS && (bpp == 16 || bpp == 32))))
        return Fail(problem, DibProblem::badHeader);
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == std::numeric_limits<LONG>::min())
        return Fail(problem, DibProblem::badSize);
    if (rle && h.biHeight < 0)  // run-length pictures are bottom-up only
        return Fail(problem, DibProblem::badHeader);
    const std::uint64_t image = ImageBytes(h);
    if (image > kMaxDibImageBytes)
        return Fail(problem, DibProblem::badSize);

    // Where the colour table (and the masks of a 40-byte bit-field header) sit.
    std::size_t pos = headerSize;
    DWORD masks[3] = {0, 0, 0};
    if (comp == BI_BITFIELDS) {
        if (headerSize == 40) {
            if (size < pos + 12)
                return Fail(problem, DibProblem::tooShort);
            std::memcpy(masks, in + pos, 12);
            pos += 12;
        } else {
            std::memcpy(masks, in + 40, 12);
        }
    }
    std::size_t colours = 0;
    if (bpp <= 8) {
        if (h.biClrUsed > (DWORD(1) << bpp))
            return Fail(problem, DibProblem::badColorTable);
        colours = h.biClrUsed ? h.biClrUsed : (std::size_t(1) << bpp);
    } else if (h.biClrUsed > 256) {
        return Fail(problem, DibProblem::badColorTable);
    }
    // An optional table of a deep picture is only a display hint: skipped.
    const std::size_t tableIn = (bpp <= 8 ? colours : std::size_t(h.biClrUsed)) * 4;
    if (size < pos + tableIn)
        return Fail(problem, DibProblem::badColorTable);
    const BYTE* table = in + pos;
    const std::size_t bitsAt = pos + tableIn;
    {
        // The rows follow the table directly.
        const std::size_t avail = size - bitsAt;
        std::size_t bitsBytes = std::size_t(image);
        if (rle) {
            // The stream is what the header's image size says, as far as the block
            // holds it; it is checked as it will be kept.
            bitsBytes = avail;
            if (h.biSizeImage && h.biSizeImage < avail)
                bitsBytes = h.biSizeImage;
            if (!RleStreamFits(in + bitsAt, bitsBytes, h.biWidth, h.biHeight, comp == BI_RLE4))
                return Fail(problem, DibProblem::badRle);
        } else if (avail < image) {
            return Fail(problem, DibProblem::tooShort);
        }
        BITMAPINFOHEADER out = h;
        out.biSize = 40;
        out.biClrUsed = bpp <= 8 ? h.biClrUsed : 0;
        out.biClrImportant = 0;
        out.biSizeImage = rle ? DWORD(bitsBytes) : DWORD(image);
        if (out.biHeight < 0)
            out.biHeight = -out.biHeight;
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
        if (comp == BI_BITFIELDS)
            std::memcpy(block + kDibHeadersSize, masks, 12);
        else if (bpp <= 8)
            std::memcpy(block + kDibHeadersSize, table, colours * 4);
        BYTE* bits = block + fh.bfOffBits;
        if (h.biHeight < 0) {
            // Top-down rows are stored bottom-up like every other picture.
            const std::size_t stride = std::size_t(StrideOf(h.biWidth, bpp));
            const std::size_t rows = std::size_t(out.biHeight);
            for (std::size_t r = 0; r < rows; ++r)
                std::memcpy(bits + r * stride, in + bitsAt + (rows - 1 - r) * stride, stride);
        } else {
            std::memcpy(bits, in + bitsAt, bitsBytes);
        }
        return block;
    }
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
    if (h.biSize != 40 && h.biSize != 108 && h.biSize != 124)
        return Fail(problem, DibProblem::badHeader);
    // The colour table follows the header (and a 40-byte header's masks); the rows
    // start at the stored offset, which must not fall inside the table.
    const int bpp = h.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return Fail(problem, DibProblem::badHeader);
    if (h.biBitCount <= 8 && h.biClrUsed > (DWORD(1) << h.biBitCount))
        return Fail(problem, DibProblem::badColorTable);
    std::size_t tableEnd = h.biSize;
    if (h.biCompression == BI_BITFIELDS && h.biSize == 40)
        tableEnd += 12;
    if (h.biBitCount <= 8) {
        const std::size_t colours =
            h.biClrUsed ? std::min<std::size_t>(h.biClrUsed, 257) : (std::size_t(1) << std::min<int>(h.biBitCount, 8));
        tableEnd += colours * 4;
    } else {
        tableEnd += std::min<std::size_t>(h.biClrUsed, 257) * 4;
    }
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
