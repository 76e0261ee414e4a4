// CDC: the drawing interface of the system. A device context draws into a QImage (the
// view's back buffer, memory bitmaps, print bands), into a page image that is sent to a
// printer or PDF writer, or into nothing (information contexts that only answer
// questions). Drawing follows the platform's raster rules to the pixel: binary raster
// modes on every pixel, ternary raster operations bit by bit, right and bottom edges of
// filled shapes excluded, patterns tiled from the brush origin.
//
// As in the class library the system was written against, a CDC has an output context
// (m_hDC, where drawing goes) and an attribute context (m_hAttribDC, which answers
// queries and coordinate conversions); attribute changes reach both.
#pragma once

#include "platform/gdi/gdidefs.h"
#include "platform/gdi/gdiobj.h"

class QImage;
class QPaintDevice;
class CPen;
class CBrush;
class CBitmap;
class CRgn;
class CFont;
class CPalette;

// What a device reports through GetDeviceCaps.
struct DeviceInfo {
    int width = 0, height = 0; // printable area in pixels (HORZRES, VERTRES)
    int dpiX = 96, dpiY = 96;  // LOGPIXELSX, LOGPIXELSY
    int bitsPixel = 32;        // 1 for monochrome devices
    int technology = DT_RASDISPLAY;
    int physicalWidth = 0, physicalHeight = 0; // 0: the printable area
    int offsetX = 0, offsetY = 0;
};
// The screen: a logical 96 DPI, 32 bits, the primary screen's size.
DeviceInfo ScreenDeviceInfo();

HDC CreateCompatibleDC(HDC dc);
// A device context drawing into the caller's image (Format_RGB32, ARGB32 or Mono; it
// must outlive the context). info gives resolution and technology; its size is the image's.
HDC CreateImageDC(QImage* image, const DeviceInfo* info = nullptr);
// A printer or PDF context: drawing goes to a page image of the device's size and depth
// (monochrome when info.bitsPixel is 1); FlushDevicePage paints it onto the device.
HDC CreateDeviceDC(QPaintDevice* device, const DeviceInfo& info);
HDC CreateInfoDC(const DeviceInfo& info);
BOOL DeleteDC(HDC dc);
BOOL FlushDevicePage(HDC dc);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj);
int GetDeviceCaps(HDC dc, int index);

class CDC {
public:
    HDC m_hDC = nullptr;
    HDC m_hAttribDC = nullptr;
    BOOL m_bPrinting = FALSE;

    CDC() = default;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;
    virtual ~CDC();

    // ---- creation and handles
    BOOL CreateCompatibleDC(CDC* dc);
    BOOL CreateImageDC(QImage* image, const DeviceInfo* info = nullptr);
    BOOL CreateDeviceDC(QPaintDevice* device, const DeviceInfo& info);
    BOOL CreateIC(const DeviceInfo& info);
    BOOL DeleteDC();
    BOOL Attach(HDC dc);
    HDC Detach();
    virtual void SetAttribDC(HDC dc);
    virtual void SetOutputDC(HDC dc);
    virtual void ReleaseAttribDC();
    virtual void ReleaseOutputDC();
    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }
    BOOL IsPrinting() const { return m_bPrinting; }
    // A wrapper for a handle that no CDC owns; it lives until the handle is deleted
    // and never deletes the handle itself.
    static CDC* FromHandle(HDC dc);

    // ---- state
    virtual int SaveDC();
    virtual BOOL RestoreDC(int saved);
    int GetDeviceCaps(int index) const;
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    virtual CFont* SelectObject(CFont* font);
    CBitmap* SelectObject(CBitmap* bitmap);
    int SelectObject(CRgn* rgn);
    HGDIOBJ SelectObject(HGDIOBJ obj);
    virtual CGdiObject* SelectStockObject(int index);
    HGDIOBJ GetCurrentObject(UINT type) const;
    CPen* GetCurrentPen() const;
    CBrush* GetCurrentBrush() const;
    CFont* GetCurrentFont() const;
    CBitmap* GetCurrentBitmap() const;
    CPalette* SelectPalette(CPalette* palette, BOOL forceBackground);
    UINT RealizePalette();

    COLORREF GetBkColor() const;
    virtual COLORREF SetBkColor(COLORREF c);
    COLORREF GetTextColor() const;
    virtual COLORREF SetTextColor(COLORREF c);
    int GetBkMode() const;
    int SetBkMode(int mode);
    int GetPolyFillMode() const;
    int SetPolyFillMode(int mode);
    int GetROP2() const;
    int SetROP2(int mode);
    int GetStretchBltMode() const;
    int SetStretchBltMode(int mode);
    UINT GetTextAlign() const;
    UINT SetTextAlign(UINT flags);
    int GetTextCharacterExtra() const;
    int SetTextCharacterExtra(int extra);
    int GetArcDirection() const;
    int SetArcDirection(int dir);
    CPoint GetBrushOrg() const;
    CPoint SetBrushOrg(int x, int y);
    CPoint SetBrushOrg(POINT p) { return SetBrushOrg(p.x, p.y); }
    COLORREF GetNearestColor(COLORREF c) const;

    // ---- coordinates
    int GetMapMode() const;
    virtual int SetMapMode(int mode);
    CPoint GetViewportOrg() const;
    virtual CPoint SetViewportOrg(int x, int y);
    CPoint SetViewportOrg(POINT p) { return SetViewportOrg(p.x, p.y); }
    virtual CPoint OffsetViewportOrg(int dx, int dy);
    CSize GetViewportExt() const;
    virtual CSize SetViewportExt(int cx, int cy);
    CSize SetViewportExt(SIZE s) { return SetViewportExt(s.cx, s.cy); }
    virtual CSize ScaleViewportExt(int xNum, int xDenom, int yNum, int yDenom);
    CPoint GetWindowOrg() const;
    CPoint SetWindowOrg(int x, int y);
    CPoint SetWindowOrg(POINT p) { return SetWindowOrg(p.x, p.y); }
    CPoint OffsetWindowOrg(int dx, int dy);
    CSize GetWindowExt() const;
    virtual CSize SetWindowExt(int cx, int cy);
    CSize SetWindowExt(SIZE s) { return SetWindowExt(s.cx, s.cy); }
    virtual CSize ScaleWindowExt(int xNum, int xDenom, int yNum, int yDenom);
    void DPtoLP(POINT* pts, int count = 1) const;
    void DPtoLP(RECT* rc) const;
    void DPtoLP(SIZE* size) const;
    void LPtoDP(POINT* pts, int count = 1) const;
    void LPtoDP(RECT* rc) const;
    void LPtoDP(SIZE* size) const;

    // ---- clipping (regions in device pixels, rectangles in logical units)
    virtual int GetClipBox(RECT* rc) const;
    virtual BOOL PtVisible(int x, int y) const;
    BOOL PtVisible(POINT p) const { return PtVisible(p.x, p.y); }
    virtual BOOL RectVisible(const RECT* rc) const;
    int SelectClipRgn(CRgn* rgn);
    int SelectClipRgn(CRgn* rgn, int mode);
    int ExcludeClipRect(int l, int t, int r, int b);
    int ExcludeClipRect(const RECT* rc) {
        return ExcludeClipRect(rc->left, rc->top, rc->right, rc->bottom);
    }
    int IntersectClipRect(int l, int t, int r, int b);
    int IntersectClipRect(const RECT* rc) {
        return IntersectClipRect(rc->left, rc->top, rc->right, rc->bottom);
    }
    int OffsetClipRgn(int dx, int dy);
    // Copies the clip into rgn: 1 when there is one, 0 when none, -1 on error.
    int GetClipRgn(CRgn* rgn) const;

    // ---- lines and curves
    CPoint GetCurrentPosition() const;
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    BOOL LineTo(int x, int y);
    BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
    BOOL Polyline(const POINT* pts, int count);
    BOOL PolyBezier(const POINT* pts, int count);
    BOOL Arc(int l, int t, int r, int b, int x1, int y1, int x2, int y2);
    BOOL Arc(const RECT* rc, POINT start, POINT end) {
        return Arc(rc->left, rc->top, rc->right, rc->bottom, start.x, start.y, end.x, end.y);
    }

    // ---- filled shapes (pen outline, brush interior)
    BOOL Rectangle(int l, int t, int r, int b);
    BOOL Rectangle(const RECT* rc) { return Rectangle(rc->left, rc->top, rc->right, rc->bottom); }
    BOOL RoundRect(int l, int t, int r, int b, int ew, int eh);
    BOOL RoundRect(const RECT* rc, POINT e) {
        return RoundRect(rc->left, rc->top, rc->right, rc->bottom, e.x, e.y);
    }
    BOOL Ellipse(int l, int t, int r, int b);
    BOOL Ellipse(const RECT* rc) { return Ellipse(rc->left, rc->top, rc->right, rc->bottom); }
    BOOL Chord(int l, int t, int r, int b, int x1, int y1, int x2, int y2);
    BOOL Pie(int l, int t, int r, int b, int x1, int y1, int x2, int y2);
    BOOL Polygon(const POINT* pts, int count);
    BOOL PolyPolygon(const POINT* pts, const INT* counts, int polyCount);

    // ---- rectangles and regions
    void FillRect(const RECT* rc, CBrush* brush);
    void FillRect(const RECT* rc, HBRUSH brush);
    // The same pixels as FillRect for each rectangle, painted as one region: many small
    // rectangles side by side (the bars of a symbol) touch each row of the surface once.
    void FillRects(const RECT* rects, int count, CBrush* brush);
    void FrameRect(const RECT* rc, CBrush* brush);
    void InvertRect(const RECT* rc);
    void FillSolidRect(const RECT* rc, COLORREF c);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF c);
    void Draw3dRect(const RECT* rc, COLORREF topLeft, COLORREF bottomRight);
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight);
    void DrawFocusRect(const RECT* rc);
    BOOL DrawEdge(RECT* rc, UINT edge, UINT flags);
    BOOL DrawFrameControl(RECT* rc, UINT type, UINT state);
    // Bitmaps only (DST_BITMAP); DSS_DISABLED draws the embossed look.
    BOOL DrawState(CPoint pt, CSize size, CBitmap* bitmap, UINT flags, CBrush* brush = nullptr);
    BOOL FillRgn(CRgn* rgn, CBrush* brush);
    BOOL FrameRgn(CRgn* rgn, CBrush* brush, int w, int h);
    BOOL InvertRgn(CRgn* rgn);
    BOOL PaintRgn(CRgn* rgn);

    // ---- bitmaps and blocks
    BOOL PatBlt(int x, int y, int w, int h, DWORD rop);
    BOOL BitBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, DWORD rop);
    BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh,
                    DWORD rop);
    COLORREF GetPixel(int x, int y) const;
    COLORREF GetPixel(POINT p) const { return GetPixel(p.x, p.y); }
    COLORREF SetPixel(int x, int y, COLORREF c);
    COLORREF SetPixel(POINT p, COLORREF c) { return SetPixel(p.x, p.y, c); }
    BOOL SetPixelV(int x, int y, COLORREF c);

    // ---- text: routed to the font service (see font.h)
    virtual BOOL TextOut(int x, int y, const char* text, int count);
    virtual BOOL ExtTextOut(int x, int y, UINT options, const RECT* rc, const char* text, int count,
                            const int* dx);
    virtual CSize TabbedTextOut(int x, int y, const char* text, int count, int tabCount,
                                const int* tabs, int tabOrigin);
    virtual int DrawText(const char* text, int count, RECT* rc, UINT format);
    virtual BOOL GrayString(CBrush* brush, BOOL (*output)(HDC, LPARAM, int), LPARAM data, int count,
                            int x, int y, int w, int h);
    CSize GetTextExtent(const char* text, int count) const;
    CSize GetOutputTextExtent(const char* text, int count) const;
    BOOL GetTextMetrics(TEXTMETRIC* tm) const;
    BOOL GetOutputTextMetrics(TEXTMETRIC* tm) const;
    int GetTextFace(int count, char* face) const;
    BOOL GetCharWidth(UINT first, UINT last, int* widths) const;
    BOOL GetCharABCWidths(UINT first, UINT last, ABC* abc) const;
    // Size 0 asks for the size needed.
    UINT GetOutlineTextMetrics(UINT size, OUTLINETEXTMETRIC* otm) const;
    DWORD GetGlyphOutline(UINT ch, UINT format, GLYPHMETRICS* gm, DWORD size, void* buffer,
                          const MAT2* mat) const;
    // For the font service: paints the 1 bits of a one-bit mask at a device position in
    // the given colour, through the clip and the binary raster mode.
    BOOL PaintMaskDevice(int x, int y, const QImage& mask, COLORREF colour);

    // Printer escapes: none are supported here (0).
    virtual int Escape(int escape, int inCount, const char* in, void* out);

private:
    template <class T> T* SelectTyped(HGDIOBJ obj);
};
