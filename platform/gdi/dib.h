// Device-independent bitmaps: BITMAPINFOHEADER (or the 12-byte core header) with its
// colour table, 1, 4, 8, 16, 24 and 32 bits per pixel, bottom-up or top-down rows
// padded to 32 bits, RLE8 and RLE4 compression. Readers never trust the header's sizes:
// callers that know the size of the bits pass it, and decoding stops at its end.
#pragma once

#include "platform/gdi/dc.h"

#include <QImage>
#include <cstdint>
#include <vector>

// Decodes a DIB into a 32-bit image (top row first). bitsSize is the number of bytes
// available at bits; kDibSizeUnknown is only for the process's own DIBs (the drawing
// functions' callers), whose RLE size is then taken from biSizeImage. Returns a null
// image for malformed input or a picture beyond kMaxDibPixels.
constexpr std::size_t kDibSizeUnknown = std::size_t(-1);
QImage DecodeDib(const BITMAPINFO* info, const void* bits, std::size_t bitsSize = kDibSizeUnknown);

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
    std::vector<BYTE> info;      // header, masks and colour table, copied and aligned
    const BYTE* bits = nullptr;  // in the caller's block
    std::size_t bitsSize = 0;    // bytes from bits to the end of the block
    int width = 0, height = 0;   // pixels (height positive also for top-down rows)

    const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
};
// bitsOffset is where the bits start, counted from the start of the block (a file's
// bfOffBits less its file header); 0: right after the colour table. Returns false for a
// refused block and leaves out empty.
bool ReadPackedDib(const void* block, std::size_t size, PackedDib& out, std::size_t bitsOffset = 0);
// ReadPackedDib, then DecodeDib; a null image when refused.
QImage DecodePackedDib(const void* block, std::size_t size, std::size_t bitsOffset = 0);
// Bytes of the header, its bit-field masks and colour table (the "info" part of a packed
// DIB), from the header alone; 0 for an unknown header size.
std::size_t DibInfoSize(const BITMAPINFOHEADER& h);

// Colour-table entries of an indexed DIB header (0 for 16 bits and more).
int DibColourCount(const BITMAPINFOHEADER& h);
// Bytes per row, padded to 32 bits.
inline int DibStride(int width, int bpp) { return ((width * bpp + 31) / 32) * 4; }

HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage);
// Reads rows [start, start + lines) of the bitmap (counted from the bottom for bottom-up
// layouts) into bits in the layout info asks for, and fills info's colour table. With
// bits null and biBitCount 0 only the header is filled. Returns the rows copied.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info,
              UINT usage);
int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits,
              const BITMAPINFO* info, UINT usage);
int SetDIBitsToDevice(HDC dc, int x, int y, DWORD w, DWORD h, int sx, int sy, UINT startScan,
                      UINT scanLines, const void* bits, const BITMAPINFO* info, UINT usage);
int StretchDIBits(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
