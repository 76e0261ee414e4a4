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
    PixelRegion clip; // device pixels, valid when hasClip
};

struct DeviceContext {
    enum class Kind { Memory, Image, Device, Info };
    Kind kind = Kind::Memory;
    QImage* external = nullptr;     // Image: the caller's buffer
    QImage page;                    // Device: the page drawn before it is sent
    QPaintDevice* device = nullptr; // Device: the printer or PDF writer
    DeviceInfo info;
    DCState st;
    std::vector<DCState> saved;

    Surface GetSurface();
    bool IsMono();
    CRect SurfaceBounds();
    // The pixels drawing may touch: the surface less what the clip excludes.
    PixelRegion Visible();

    POINT ToDevice(int x, int y) const;
    int ToDeviceX(int x) const; // the x of ToDevice
    POINT ToLogical(int x, int y) const;
    CRect ToDeviceRect(const RECT& r) const; // normalised
    int PenDeviceWidth(const PenObject* pen) const;
};

bool IsDeviceContext(HDC dc);

// How a CDC call reaches its output context and its attribute context. The two are often
// one and the same context, and the calls differ on whether that shared context sees the
// call once or twice, so each call names its rule:
//  - Once: the output context, then the attribute context; only live contexts; a context
//    that is both is visited once. A value kept from the last visit is the attribute
//    context's answer (the output context's when there is no live attribute context).
//  - Handles: like Once, but on the handles themselves: every non-null handle is passed,
//    live or not, so a stale attribute handle still answers last (for calls that check
//    the handle themselves).
enum class DcPass { Once, Handles };

// Calls f(HDC) for the contexts the rule selects, in its order. Under Once the handle
// passed is a live device context.
template <class F> void ForEachDc(HDC out, HDC attrib, DcPass pass, F&& f) {
    switch (pass) {
    case DcPass::Once:
        if (out != attrib && IsDeviceContext(out))
            f(out);
        if (IsDeviceContext(attrib))
            f(attrib);
        break;
    case DcPass::Handles:
        if (out && out != attrib)
            f(out);
        if (attrib)
            f(attrib);
        break;
    }
}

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
    int x = 0, y = 0, w = 0, h = 0; // device pixels; negative sizes mirror
    COLORREF bkColour = RGB(255, 255, 255);
    bool nearestToMono = false; // true for pictures (no device context)
};
BOOL Blit(DeviceContext& dst, int x, int y, int w, int h, const BlitSource* src, DWORD rop);
// The same transfer with every pixel read, combined and written on its own:
// the reference the row-wise paths of Blit are tested against.
BOOL BlitPixelByPixel(DeviceContext& dst, int x, int y, int w, int h, const BlitSource* src,
                      DWORD rop);
