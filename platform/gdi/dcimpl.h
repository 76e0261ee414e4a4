// Internal: the device context behind an HDC. Only the drawing layer's own files
// include this header.
#pragma once

#include "platform/gdi/dc.h"
#include "platform/gdi/raster.h"

#include <QImage>
#include <vector>

class QPaintDevice;

struct DCState {
    int mapMode = MM_TEXT;
    POINT winOrg, vpOrg;
    SIZE winExt{1, 1}, vpExt{1, 1};
    COLORREF textColour = RGB(0, 0, 0);
    COLORREF bkColour = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    int polyFillMode = ALTERNATE;
    int stretchMode = BLACKONWHITE;
    int arcDirection = AD_COUNTERCLOCKWISE;
    UINT textAlign = 0;
    int charExtra = 0;
    POINT brushOrg, curPos;
    HPEN pen = nullptr;
    HBRUSH brush = nullptr;
    HFONT font = nullptr;
    HBITMAP bitmap = nullptr;
    HPALETTE palette = nullptr;
    bool hasClip = false;
    PixelRegion clip;  // device pixels, valid when hasClip
};

struct DeviceContext {
    enum class Kind { Memory, Image, Device, Info };
    Kind kind = Kind::Memory;
    QImage* external = nullptr;       // Image: the caller's buffer
    QImage page;                      // Device: the page drawn before it is sent
    QPaintDevice* device = nullptr;   // Device: the printer or PDF writer
    DeviceInfo info;
    DCState st;
    std::vector<DCState> saved;

    Surface GetSurface();
    bool IsMono();
    CRect SurfaceBounds();
    // The pixels drawing may touch: the surface less what the clip excludes.
    PixelRegion Visible();

    POINT ToDevice(int x, int y) const;
    POINT ToLogical(int x, int y) const;
    CRect ToDeviceRect(const RECT& r) const;  // normalised
    int PenDeviceWidth(const PenObject* pen) const;
};

bool IsDeviceContext(HDC dc);

// Inks for the current objects of a device context; shapes honour the background mode
// for hatches, blits always paint the hatch background in the back colour.
Ink MakeBrushInk(DeviceContext& dc, HBRUSH brush, bool transparentHatch);
Ink MakeSolidInk(DeviceContext& dc, COLORREF colour);
// Paints a device-pixel region, limited to what is visible.
void PaintDeviceRegion(DeviceContext& dc, const PixelRegion& r, const Ink& ink, int rop2);
// A region given in logical units, in device pixels.
PixelRegion RegionToDevice(const DeviceContext& dc, const PixelRegion& logical);

// The general block transfer. dst is a device rectangle (may be mirrored through
// negative sizes), the source a surface with its own device rectangle. srcDc gives the
// source's back colour for colour-to-monochrome conversion; without it (pictures) each
// colour goes to the nearer of black and white.
struct BlitSource {
    Surface surface;
    int x = 0, y = 0, w = 0, h = 0;  // device pixels; negative sizes mirror
    COLORREF bkColour = RGB(255, 255, 255);
    bool nearestToMono = false;  // true for pictures (no device context)
};
BOOL Blit(DeviceContext& dst, int x, int y, int w, int h, const BlitSource* src, DWORD rop);
