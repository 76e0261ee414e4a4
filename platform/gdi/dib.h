// Device-independent bitmaps: BITMAPINFOHEADER (or the 12-byte core header) with its
// colour table, 1, 4, 8, 16, 24 and 32 bits per pixel, bottom-up or top-down rows
// padded to 32 bits, RLE8 and RLE4 compression. Readers never trust the header's sizes:
// callers that know the size of the bits pass it, and decoding stops at its end.
#pragma once

#include "platform/gdi/dc.h"
#include "platform/gdi/dib_read.h"

#include <QImage>
#include <cstdint>
#include <vector>

// Decodes a DIB into a 32-bit image (top row first). bitsSize is the number of bytes
// available at bits; kDibSizeUnknown is only for the process's own DIBs (the drawing
// functions' callers), whose RLE size is then taken from biSizeImage. Returns a null
// image for malformed input or a picture beyond kMaxDibPixels.
QImage DecodeDib(const BITMAPINFO* info, const void* bits, std::size_t bitsSize = kDibSizeUnknown);

// ReadPackedDib (dib_read.h), then DecodeDib; a null image when refused.
QImage DecodePackedDib(const void* block, std::size_t size, std::size_t bitsOffset = 0);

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
