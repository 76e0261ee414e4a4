// Pixel surfaces and the span painter. A surface is a QImage of one of two layouts:
// one bit per pixel (QImage::Format_Mono, bit 0 black and bit 1 white) or 32 bits per
// pixel (Format_RGB32). Values handed around inside the painter are "device values":
// 0x00RRGGBB on 32-bit surfaces, and 0 or 0xFFFFFFFF on one-bit surfaces, so that every
// raster operation works bit by bit on both.
#pragma once

#include "platform/gdi/gdidefs.h"
#include "platform/gdi/region.h"

#include <QImage>
#include <vector>

struct Surface {
    QImage* image = nullptr;
    bool mono = false;

    bool Valid() const { return image && !image->isNull(); }
    int Width() const { return image ? image->width() : 0; }
    int Height() const { return image ? image->height() : 0; }
    CRect Bounds() const { return CRect(0, 0, Width(), Height()); }
    DWORD Get(int x, int y) const;
    void Set(int x, int y, DWORD v);
};

// Makes a surface image of the given size: one bit (colour table black, white) or 32 bits.
QImage MakeSurfaceImage(int width, int height, bool mono);
// True when the image is in one of the two surface layouts (fixing the colour table of a
// one-bit image so that bit 1 is white).
bool PrepareSurfaceImage(QImage& image);

// Colour conversions. A colour is white on a one-bit surface when the sum of its three
// components is at least 384 (the nearer of black and white).
bool IsLightColour(COLORREF c);
DWORD ColourToDevice(COLORREF c, bool mono);
COLORREF DeviceToColour(DWORD v, bool mono);
inline COLORREF StripColourFlags(COLORREF c) {
    return c & 0x00FFFFFF;
}

// What a brush or pen paints: one value, or a tiled pattern aligned to an origin in
// device pixels. A mask (hatches drawn with a transparent background) limits the pixels.
struct Ink {
    bool none = false; // null brush or pen: paints nothing
    DWORD value = 0;
    int pw = 0, ph = 0;                 // pattern size; 0 for a single value
    std::vector<DWORD> cells;           // pw * ph device values
    std::vector<unsigned char> painted; // pw * ph flags, empty when every cell paints
    int orgX = 0, orgY = 0;

    bool IsPattern() const { return pw > 0; }
    DWORD At(int x, int y) const {
        if (!pw)
            return value;
        int cx = ((x - orgX) % pw + pw) % pw, cy = ((y - orgY) % ph + ph) % ph;
        return cells[std::size_t(cy * pw + cx)];
    }
    bool Paints(int x, int y) const {
        if (painted.empty())
            return true;
        int cx = ((x - orgX) % pw + pw) % pw, cy = ((y - orgY) % ph + ph) % ph;
        return painted[std::size_t(cy * pw + cx)] != 0;
    }
};

// Paints every pixel of the region (already limited to the surface and the clip) with
// the ink under the binary raster operation.
void FillRegion(Surface& s, const PixelRegion& region, const Ink& ink, int rop2);
// The same for the region moved by (dx, dy) and cut to `clip` (device pixels):
// the pixels of the moved and cut copy, without making it.
void FillRegion(Surface& s, const PixelRegion& region, int dx, int dy, const RECT& clip,
                const Ink& ink, int rop2);
// Paints the pixels of index 1 of a one-bit mask whose top-left corner is at (x, y) on a
// one-bit surface, inside `limit` (device pixels), with a single ink value: what FillRegion
// does with the mask's runs, without building them.
void BlendMonoMask(Surface& s, int x, int y, const QImage& mask, const RECT& limit, DWORD value,
                   int rop2);
// The same for a ternary raster operation that does not read a source.
int Rop3ToRop2(BYTE code);
