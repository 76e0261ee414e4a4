// GDI objects: pens, brushes, bitmaps, regions, fonts and palettes behind handles, the
// stock objects, and the CGdiObject wrapper class. A handle is valid from its Create
// call until DeleteObject; deleting an object that a device context still holds
// (selected, or kept by SaveDC) is deferred until the last holder lets it go, so a
// drawing in progress never reads freed memory.
#pragma once

#include "platform/gdi/gdidefs.h"
#include "platform/gdi/region.h"

#include <QImage>
#include <vector>

struct GdiObject {
    explicit GdiObject(int t) : type(t) {}
    virtual ~GdiObject() = default;
    int type;
    bool stock = false;
    bool deleted = false; // DeleteObject was called while device contexts held it
    int holders = 0;      // device-context selections and saved states holding it
};

struct PenObject : GdiObject {
    PenObject() : GdiObject(OBJ_PEN) {}
    int style = PS_SOLID; // including the end cap, join and type bits
    int width = 0;        // logical units; 0 is one device pixel
    COLORREF colour = 0;
    int Kind() const { return style & PS_STYLE_MASK; }
};

struct BrushObject : GdiObject {
    BrushObject() : GdiObject(OBJ_BRUSH) {}
    UINT style = BS_SOLID;
    COLORREF colour = 0;
    int hatch = 0;
    // A copy of the pattern bitmap taken at creation (the bitmap may be deleted after):
    // one bit (drawn in the text and back colours) or 32 bits.
    QImage pattern;
};

struct BitmapObject : GdiObject {
    BitmapObject() : GdiObject(OBJ_BITMAP) {}
    QImage image;       // surface layout (see raster.h)
    WORD bitsPixel = 1; // as reported by GetObject: 1 or the device depth
    SIZE dimension;     // SetBitmapDimension, in 0.1 mm
    HDC selectedInto = nullptr;
    // The colour table of the indexed picture the bitmap was made from, so that
    // GetDIBits at that depth gives back the same indexes.
    std::vector<RGBQUAD> sourceColours;
    mutable std::vector<uchar> bitsCopy; // backing store for BITMAP::bmBits
};

struct RegionObject : GdiObject {
    RegionObject() : GdiObject(OBJ_REGION) {}
    PixelRegion rgn;
};

struct FontObject : GdiObject {
    FontObject() : GdiObject(OBJ_FONT) {}
    LOGFONT lf;
};

struct PaletteObject : GdiObject {
    PaletteObject() : GdiObject(OBJ_PAL) {}
    std::vector<PALETTEENTRY> entries;
};

// Handle bookkeeping used by the device contexts.
bool IsGdiObject(HGDIOBJ h);
void GdiHold(HGDIOBJ h);
void GdiRelease(HGDIOBJ h);
// The one-by-one monochrome bitmap that a new memory device context holds.
HBITMAP DefaultDcBitmap();

HGDIOBJ GetStockObject(int index);
BOOL DeleteObject(HGDIOBJ h);
int GetObjectType(HGDIOBJ h);
// Fills LOGPEN, LOGBRUSH, BITMAP, LOGFONT or a WORD entry count (palettes); returns
// the bytes written, or the size needed when buffer is null; 0 on a bad handle.
int GetObject(HGDIOBJ h, int size, void* buffer);
BOOL UnrealizeObject(HGDIOBJ h);

HPEN CreatePen(int style, int width, COLORREF colour);
HPEN CreatePenIndirect(const LOGPEN* lp);
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* lb, DWORD styleCount,
                  const DWORD* styles);
HBRUSH CreateSolidBrush(COLORREF colour);
HBRUSH CreateHatchBrush(int hatch, COLORREF colour);
HBRUSH CreatePatternBrush(HBITMAP bitmap);
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb);
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
HBITMAP CreateBitmapIndirect(const BITMAP* bm);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// A bitmap holding a copy of an image (resource loaders): one-bit images stay one bit
// (by their colours), others become 32 bits.
HBITMAP CreateBitmapFromImage(const QImage& image);
// The bitmap's pixels as an image (a copy), for tests and for callers that save it.
QImage GetBitmapImage(HBITMAP bitmap);
LONG SetBitmapBits(HBITMAP bitmap, DWORD count, const void* bits);
LONG GetBitmapBits(HBITMAP bitmap, LONG count, void* bits);
BOOL SetBitmapDimensionEx(HBITMAP bitmap, int w, int h, SIZE* old);
BOOL GetBitmapDimensionEx(HBITMAP bitmap, SIZE* size);
HPALETTE CreatePalette(const LOGPALETTE* lp);
UINT GetPaletteEntries(HPALETTE pal, UINT start, UINT count, PALETTEENTRY* entries);

class CGdiObject {
public:
    CGdiObject() = default;
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;
    virtual ~CGdiObject() { DeleteObject(); }

    HGDIOBJ m_hObject = nullptr;

    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    operator HGDIOBJ() const { return m_hObject; }
    BOOL Attach(HGDIOBJ h);
    HGDIOBJ Detach();
    // Deletes the object held (stock objects are only detached).
    BOOL DeleteObject();
    BOOL CreateStockObject(int index);
    int GetObject(int size, void* buffer) const { return ::GetObject(m_hObject, size, buffer); }
    UINT GetObjectType() const { return UINT(::GetObjectType(m_hObject)); }
    BOOL UnrealizeObject() { return ::UnrealizeObject(m_hObject); }
};

class CPalette : public CGdiObject {
public:
    BOOL CreatePalette(const LOGPALETTE* lp) { return Attach(::CreatePalette(lp)); }
    operator HPALETTE() const { return static_cast<HPALETTE>(m_hObject); }
    int GetEntryCount() const;
    UINT GetPaletteEntries(UINT start, UINT count, PALETTEENTRY* e) const {
        return ::GetPaletteEntries(static_cast<HPALETTE>(m_hObject), start, count, e);
    }
};

// Adds an object made elsewhere in the layer to the handle registry.
BitmapObject* RegisterBitmap(BitmapObject* b);
RegionObject* RegisterRegion(RegionObject* r);
FontObject* RegisterFont(FontObject* f);
