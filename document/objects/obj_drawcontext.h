// CObjDrawContext: selects an object's pen, brush, colours and draw mode into
// a device context and restores the context afterwards; handles monochrome
// rendering. Beside it the fills that brushes cannot do: pattern cells of the
// pattern strip, tiled picture fills clipped to a shape, and two-pass blits of
// one-bit bitmaps.
#pragma once

#include "document/objects/zvobj.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/pen.h"
#include "resources/zvuitext/zvuitext_ids.h"

class CDC;

class CObjDrawContext {
public:
    CObjDrawContext() = default;
    virtual ~CObjDrawContext() = default;
    CObjDrawContext(const CObjDrawContext&) = delete;
    CObjDrawContext& operator=(const CObjDrawContext&) = delete;

    void Select(CDC* dc, const CZvObj* object, UINT flags);
    void Restore(CDC* dc);
    // Monochrome rendering of transparent objects; FALSE when it does not
    // apply and the caller draws the outline itself.
    BOOL DrawMaskedOutline(CDC* dc, CZvObj* object, UINT flags);
    // Two passes of a one-bit source: a mask pass (0 bits black), then, unless
    // the target is one-bit, the 0 bits painted in the text colour.
    void DrawTransparentBitmap(CDC* target, int x, int y, int width, int height, CDC* source,
                               int sx, int sy);
    // The same for every whole cell of the area that meets the clip box.
    void TileBitmap(CDC* target, int x, int y, int width, int height, CDC* source, int sx, int sy,
                    int cellWidth, int cellHeight);

    // What Select gave the device context (for tests and for kinds that draw
    // more than one shape).
    const ZvPen& SelectedPen() const { return m_pen; }
    const ZvBrush& SelectedBrush() const { return m_brushValues; }
    int SelectedDrawMode() const { return m_nDrawMode; }
    UINT GetFlags() const { return m_nFlags; }

    // The pen width correction of inside-frame pens under draw flag 0x80.
    static int WidthCorrection(int pageWidthValue);

private:
    CBitmap m_patternBitmap;
    CBrush m_brush;
    CPen m_pen_;
    HGDIOBJ m_hOldBrush = nullptr;
    HGDIOBJ m_hOldPen = nullptr;
    bool m_bSelectedBrush = false;
    bool m_bSelectedPen = false;
    int m_nOldRop = 0;
    COLORREF m_oldTextColor = 0;
    COLORREF m_oldBkColor = 0;
    UINT m_nFlags = 0;
    ZvPen m_pen;
    ZvBrush m_brushValues;
    COLORREF m_backColor = 0;
    int m_nDrawMode = 0;
    int m_nObjectDrawMode = 0;
};

// The 8x8 one-bit bitmap of a cell of the pattern strip; FALSE when the strip
// cannot be loaded or the cell lies outside it.
BOOL CreatePatternBitmap(CBitmap* out, int cell);
// Stretches a part of a bitmap into a new one-bit bitmap of the target size.
BOOL CopyToMonoBitmap(CBitmap* source, CBitmap* out, const RECT* sourcePart,
                      const RECT* targetSize);
// Attaches the tile bitmap of an id from the background data library; FALSE
// when the library or the tile is not there.
BOOL AttachBackdropBitmap(CBitmap* bitmap, int id);
