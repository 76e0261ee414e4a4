// Reading DIB headers and packed DIBs from outside: the checks every reader of a
// picture block shares (header, bit-field masks, colour table, the bits' size and the
// picture's size), without anything of the drawing layer, so that a library loaded on
// its own (the picture importer) can carry the same checks. dib.h declares the rest.
#pragma once

#include "platform/gdi/gdidefs.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Size of bits not known: only for the process's own DIBs (see DecodeDib).
constexpr std::size_t kDibSizeUnknown = std::size_t(-1);

// The largest picture a DIB may describe (width x height): 64 M pixels, a 256 MB image.
constexpr std::uint64_t kMaxDibPixels = std::uint64_t(1) << 26;
// An RLE picture may describe at most this many pixels per byte of its bits: runs code
// at most 255 pixels in two bytes, and end-of-line and delta codes skip at most a row or
// 255 rows and columns, so real pictures stay far below it.
constexpr std::uint64_t kMaxRlePixelsPerByte = 4096;

// A DIB from outside, as one block of memory (a "packed DIB": the header, the bit-field
// masks, the colour table and the bits), as files, the clipboard and embedded objects'
// cached pictures hold it. ReadPackedDib is the one entry for such blocks: it checks
// the header size against the block, the masks and colour table present, the bits'
// size from what remains of the block, the picture's size against the bytes present
// and kMaxDibPixels, all without overflow, before anything is allocated for the image.
struct PackedDib {
    std::vector<BYTE> info;     // header, masks and colour table, copied and aligned
    const BYTE* bits = nullptr; // in the caller's block
    std::size_t bitsSize = 0;   // bytes from bits to the end of the block
    int width = 0, height = 0;  // pixels (height positive also for top-down rows)

    const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
};
// Why a block was refused, for readers that tell the user.
enum class DibRefusal {
    none,
    tooShort,       // the header or its masks, or the rows, do not fit in the block
    badHeader,      // header size, depth or compression not a known form
    badSize,        // width or height not positive or past the limits
    badColourTable, // the colour table does not fit in the block
    badBitsOffset,  // the bits start inside the colour table or past the block
    badRle,         // a run-length picture far larger than its bytes can describe
};
// bitsOffset is where the bits start, counted from the start of the block (a file's
// bfOffBits less its file header); 0: right after the colour table. Returns false for a
// refused block (with the reason when asked) and leaves out empty.
bool ReadPackedDib(const void* block, std::size_t size, PackedDib& out, std::size_t bitsOffset = 0,
                   DibRefusal* reason = nullptr);
// Bytes of the header, its bit-field masks and colour table (the "info" part of a packed
// DIB), from the header alone; 0 for an unknown header size.
std::size_t DibInfoSize(const BITMAPINFOHEADER& h);
// Colour-table entries of an indexed DIB header (0 for 16 bits and more).
int DibColourCount(const BITMAPINFOHEADER& h);
// Bytes per row, padded to 32 bits.
inline int DibStride(int width, int bpp) {
    return ((width * bpp + 31) / 32) * 4;
}

// A header as the decoders use it: sizes checked, masks and table read.
struct DibHeader {
    int width = 0, height = 0, bpp = 0;
    DWORD compression = BI_RGB;
    bool topDown = false;
    int colours = 0;
    DWORD masks[3] = {0, 0, 0};
    std::vector<std::uint32_t> table; // 0xAARRGGBB, alpha 255
};
// Reads and checks the header at info, infoSize bytes readable there (kDibSizeUnknown
// for the process's own DIBs); false, with the reason when asked, for a refused header.
bool ReadDibHeader(const BITMAPINFO* info, DibHeader& h, std::size_t infoSize = kDibSizeUnknown,
                   DibRefusal* reason = nullptr);
