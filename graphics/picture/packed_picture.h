// Packed pictures: a whole BMP file image held in one block (file header, the
// 40-byte info header, the colour table, the rows). Every picture of the label
// objects travels in this form. Blocks come from AllocZero and are released with
// FreePackedPicture; whoever holds the pointer owns the block.
//
// The sizes are always computed from width, height and depth, never taken from the
// header's image-size field. Code past the entry points relies on that: a block is
// checked once where it enters (CheckPackedPicture), after which its file-size field
// is its true length and its rows fit inside it.
#pragma once

#include "platform/gdi/gdidefs.h"

#include <cstddef>
#include <cstdint>

class CDC;
class CPalette;

constexpr std::size_t kDibFileHeaderSize = 14;
constexpr std::size_t kDibHeadersSize = 54; // file header + info header

// A zero-filled block; null for size 0 or when memory is short.
BYTE* AllocZero(std::size_t size);
inline void FreePackedPicture(const void* block) {
    delete[] static_cast<const BYTE*>(block);
}

// Colour table in bytes: colours used x 4, else 2^bpp x 4 for 1, 4 and 8 bits, else 12
// for bit fields, else 0. Colours used is bounded (65536) so the result never wraps.
DWORD DibColorTableSize(const BITMAPINFOHEADER& info);
// Stride x |height|, 0 when it does not fit in 32 bits.
DWORD DibImageSize(const BITMAPINFOHEADER& info);
// 54 + colour table + image size, 0 when it does not fit in 32 bits.
DWORD DibFileSize(const BITMAPINFOHEADER& info);
void DibMakeFileHeader(BITMAPFILEHEADER* file, const BITMAPINFOHEADER& info);

inline BITMAPINFOHEADER* DibGetInfoHeader(void* picture) {
    return reinterpret_cast<BITMAPINFOHEADER*>(static_cast<BYTE*>(picture) + kDibFileHeaderSize);
}
inline const BITMAPINFOHEADER* DibGetInfoHeader(const void* picture) {
    return reinterpret_cast<const BITMAPINFOHEADER*>(static_cast<const BYTE*>(picture) +
                                                     kDibFileHeaderSize);
}
inline BITMAPFILEHEADER* DibGetFileHeader(void* picture) {
    return static_cast<BITMAPFILEHEADER*>(picture);
}
inline const BITMAPFILEHEADER* DibGetFileHeader(const void* picture) {
    return static_cast<const BITMAPFILEHEADER*>(picture);
}
inline RGBQUAD* DibGetColorTable(void* picture) {
    return reinterpret_cast<RGBQUAD*>(static_cast<BYTE*>(picture) + kDibHeadersSize);
}
inline const RGBQUAD* DibGetColorTable(const void* picture) {
    return reinterpret_cast<const RGBQUAD*>(static_cast<const BYTE*>(picture) + kDibHeadersSize);
}
BYTE* DibGetBits(void* picture);
const BYTE* DibGetBits(const void* picture);
// The block's length as its file header states it (true for checked blocks).
DWORD DibBlockSize(const void* picture);
// A zero-filled packed picture for the header: file header made for it, the header
// written, table and rows zero. Null when the sizes pass 32 bits or memory is short.
BYTE* NewPackedPicture(const BITMAPINFOHEADER& info);
// A byte copy of a checked block; null when memory is short.
BYTE* DibDuplicate(const void* picture);

DWORD ColorRefToRgbQuad(COLORREF colour);
// Swaps the two entries of a one-bit picture's table; FALSE (and nothing changed) for
// any other depth.
BOOL DibSwapMonoPalette(void* picture);

// Draws the picture stretched to (right - left) x (bottom - top) at the context's
// logical origin, in bands of 100 stored rows overlapping by 10. FALSE for a picture
// of width or height 0.
BOOL DrawDibStretched(CDC* dc, int left, int top, int right, int bottom, const void* picture,
                      CPalette* palette);

// --- the entry check -----------------------------------------------------------------
enum class DibProblem {
    none,
    tooShort,      // smaller than the headers, or the rows do not fit
    notBitmap,     // no "BM"
    badHeader,     // header size, planes, depth or compression not a known form
    badSize,       // width or height 0, negative width, or sizes past 32 bits / the limit
    badColorTable, // colours used beyond the depth or the block
    badBitsOffset, // bits before the colour table or past the block
    badRle,        // a run-length stream that leaves the block or the picture
    noMemory,
};

// Largest picture accepted at an entry point, in bytes of rows (a 16000 x 16000
// picture of 32 bits is 1 GiB; nothing the editor makes comes near it).
constexpr std::uint64_t kMaxDibImageBytes = 1024ull * 1024 * 1024;

// Checks a packed picture of `size` bytes from outside (a label file, the clipboard,
// a database field, an import) and returns the canonical form every other function
// expects, as a new block: the 40-byte header (V4 and V5 headers from the clipboard
// become it, their colour masks kept as bit fields), rows bottom-up (top-down pictures
// are turned), the colour table at 54, the bits right behind it, the file-size field
// the block's length. Run-length streams must stay inside the block and the picture.
// Null with the problem when the picture is refused.
BYTE* CheckPackedPicture(const void* data, std::size_t size, DibProblem* problem = nullptr);
// The same for a header and bits without a file header (CF_DIB memory).
BYTE* CheckPackedInfo(const void* data, std::size_t size, DibProblem* problem = nullptr);
