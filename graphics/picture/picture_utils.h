// Bitmap and metafile utilities shared by the image object, the picture dialogs and
// printing: a reference context of the screen, bitmaps packed into packed pictures,
// quarter turns, decompression, and the placeable Windows metafile header.
#pragma once

#include "graphics/picture/packed_picture.h"

#include "platform/core/cstring.h"
#include "platform/gdi/dc.h"

class CBitmap;
class CImageImporter;

// A context compatible with the screen, for bitmaps made outside a paint (masks,
// clipboard renderings, decompression). Held for the holder's scope.
class CViewDCHolder {
public:
    CViewDCHolder();
    ~CViewDCHolder();
    CViewDCHolder(const CViewDCHolder&) = delete;
    CViewDCHolder& operator=(const CViewDCHolder&) = delete;
    operator CDC*() { return m_pDC; }

private:
    CDC m_dc;
    CDC* m_pDC = nullptr;
};

// The bitmap as a packed picture: one bit for one-bit bitmaps (two-entry table, bits
// at 62), else 24 bits (bits at 54). Null when memory is short.
BYTE* BitmapToDIB(CBitmap* bitmap);
// The picture turned from oldAngle to newAngle (multiples of 90; +90 is a quarter
// turn clockwise on the page). On success the source block is released and the new
// one returned; null (the source untouched and still the caller's) when the
// difference is not a quarter turn or memory is short. Every depth keeps its pixels.
BYTE* RotateDIB(BYTE* picture, int newAngle, int oldAngle);
BYTE* RotateDIB90(BYTE* picture);
BYTE* RotateDIB180(BYTE* picture);
BYTE* RotateDIB270(BYTE* picture);
// A run-length picture expanded to plain rows of the same depth and colour table; on
// success the source is released. Null (source untouched) on failure.
BYTE* DecompressDIB(BYTE* picture);
// An expanded copy of a run-length picture (the picture itself stays); null on failure.
BYTE* DecompressedCopy(const void* picture);
// The bitmap turned in place; TRUE also for equal angles.
BOOL RotateBitmap(CBitmap* bitmap, int newAngle, int oldAngle);

// --- placeable Windows metafiles -------------------------------------------------------
constexpr DWORD kPlaceableKey = 0x9AC6CDD7;
constexpr std::size_t kPlaceableHeaderSize = 22;

#pragma pack(push, 2)
struct PlaceableHeader {
    DWORD key = kPlaceableKey;
    WORD handle = 0;
    SHORT left = 0, top = 0, right = 0, bottom = 0;
    WORD unitsPerInch = 0;
    DWORD reserved = 0;
    WORD checksum = 0;
};
#pragma pack(pop)
static_assert(sizeof(PlaceableHeader) == kPlaceableHeaderSize);

// Needs at least 4 bytes.
BOOL IsPlaceableMetafile(const void* data);
void GetPlaceableBounds(RECT* out, const void* data);
// Key, handle 0, box (0, 0, width, height), 1000 units per inch, checksum.
void MakePlaceableHeader(PlaceableHeader* header, WORD width, SHORT height);
// The METAFILEPICT extents as a placeable box of width 3000: the height computed in
// 64 bits and held to what the header's 16-bit field can carry; FALSE when the aspect
// is too tall for it (the caller refuses the picture with a message).
BOOL PlaceableSizeForExtents(int xExt, int yExt, WORD* width, SHORT* height);
// Length of a placeable metafile as its METAHEADER states it (size x 2 + 22), never
// more than the block; 0 when the block is shorter than the headers.
std::size_t PlaceableDataSize(const void* data, std::size_t blockSize);

// Reads a whole ".wmf" file for the importer, which reports failures.
class CMetafileFile {
public:
    CMetafileFile(const char* path, CImageImporter* importer);
    ~CMetafileFile();
    CMetafileFile(const CMetafileFile&) = delete;
    CMetafileFile& operator=(const CMetafileFile&) = delete;
    // A copy of the file (caller owns it), or null after reporting 6301, 6007 or 6001.
    BYTE* GetPlaceableCopy();
    // The same for an enhanced metafile: 6301, 6008 (not one, or shorter than its
    // header says) or 6001.
    BYTE* GetEnhancedCopy();
    DWORD GetLength() const { return m_length; }

private:
    // A copy after the failures are reported: 6301 nothing read, wrongKind, 6001.
    BYTE* CopyIf(bool right, UINT wrongKind);
    CImageImporter* m_importer;
    DWORD m_length = 0;
    BYTE* m_data = nullptr;
};
