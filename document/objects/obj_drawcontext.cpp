/*
 * Turns an object's stored attributes into state of a device context, and paints by blits what a
 * brush cannot: one-bit bitmaps with a transparent ground and tiled pictures. Select comes first,
 * since it saves the old colours, draw mode and handles that Restore puts back, and the flags that
 * the two-pass blits read. The selected brush and pen belong to the context object, so it must
 * live until Restore has run. Pattern cells are cut from a strip bitmap that an installable loader
 * supplies, while picture tiles come from the shape library.
 */
#include "document/objects/obj_drawcontext.h"

#include "document/objects/shape_lib.h"
#include "platform/core/services.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/rgn.h"

#include <QImage>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace {
// The loader is stored in and fetched from the current services under this type, which holds no
// data itself.
struct ObjBitmapLoaderSlot {
    using Value = ObjBitmapLoader;
};

constexpr int kWidthCorrection[12] = {1, 2, 2, 2, 2, 1, 2, 1, 1, 1, 1, 1};
} // namespace

void SetObjBitmapLoader(ObjBitmapLoader loader) {
    zv::CurrentServices().Set<ObjBitmapLoaderSlot>(loader);
}
bool LoadObjBitmap(UINT id, QImage& out) {
    ObjBitmapLoader loader = zv::Service<ObjBitmapLoaderSlot>();
    return loader && loader(id, out);
}

int CObjDrawContext::WidthCorrection(int value) {
    // The second modulo keeps the index within 0..11 for negative values too: -1 gives -1 + 12 =
    // 11, and 14 gives 2.
    return kWidthCorrection[((value % 12) + 12) % 12];
}

// Needs a matching Restore before the next Select on the same context object, because a second
// call overwrites the saved colours, mode and handles.
void CObjDrawContext::Select(CDC* dc, const CZvObj* object, UINT flags) {
    // These are copies, so the colour and width changes made below never reach the object.
    m_pen = object->m_pen;
    m_brushValues = object->m_brush;
    m_backColor = object->m_backColor;
    // The object's own mode is kept apart because monochrome drawing replaces m_nDrawMode, while
    // the test for an empty pattern still has to know whether the object is transparent.
    m_nObjectDrawMode = m_nDrawMode = object->m_nDrawMode;
    m_nFlags = flags;

    if (flags & ZV_DRAW_MONO) {
        // Read before SetTextColor and SetBkColor below replace them.
        const COLORREF text = dc->GetTextColor(), back = dc->GetBkColor();
        const bool plain = m_nDrawMode == ZV_R2_COPYPEN || m_nDrawMode == ZV_R2_MASKPEN;
        // Inversion is expressed by exchanging the colours, after which plain copying is enough.
        // With black text on white, an inverted object gets a white pen and brush on a black
        // background.
        m_pen.color = m_brushValues.color = plain ? text : back;
        m_backColor = plain ? back : text;
        m_nDrawMode = ZV_R2_COPYPEN;
    }

    // The colours also serve the pattern brush: GDI paints the 0 bits of a one-bit pattern in the
    // text colour and the 1 bits in the background colour.
    m_oldTextColor = dc->SetTextColor(m_brushValues.color);
    m_oldBkColor = dc->SetBkColor(m_backColor);
    m_nOldRop = dc->SetROP2(m_nDrawMode);

    // Brush.
    HGDIOBJ brush = nullptr;
    bool created = false;
    if (!object->GetAttrMask(ZV_ATTR_BRUSH)) {
        brush = GetStockObject(NULL_BRUSH);
    } else if (m_brushValues.style == ZV_BS_PATTERN) {
        // Cell 0 in a transparent mode leaves the interior unpainted.
        if (m_brushValues.hatch == 0 &&
            (m_nObjectDrawMode == ZV_R2_MASKPEN || m_nObjectDrawMode == ZV_R2_NOTMASKPEN)) {
            brush = GetStockObject(NULL_BRUSH);
        } else if (CreatePatternBitmap(&m_patternBitmap, int(m_brushValues.hatch)) &&
                   m_brush.CreatePatternBrush(&m_patternBitmap)) {
            brush = m_brush.GetSafeHandle();
            created = true;
        }
    } else if (object->IsTiledFill()) {
        // The picture is painted by FillPattern, so the outline must not fill over it.
        brush = GetStockObject(NULL_BRUSH);
    } else {
        LOGBRUSH lb;
        lb.lbStyle = m_brushValues.style;
        lb.lbColor = m_brushValues.color;
        lb.lbHatch = m_brushValues.hatch;
        if (m_brush.CreateBrushIndirect(&lb)) {
            brush = m_brush.GetSafeHandle();
            created = true;
        }
    }
    if (created) {
        // Patterns line up with the object's right-bottom corner in device
        // pixels, so that a moved object carries its pattern with it.
        POINT corner{object->m_position.right, object->m_position.bottom};
        dc->LPtoDP(&corner, 1);
        m_brush.UnrealizeObject();
        // The cells are 8 pixels wide and high, so the low three bits give the shift: a corner at
        // x = 21 gives 5. The origin applies to the brush selected next, hence the order.
        dc->SetBrushOrg(corner.x & 7, corner.y & 7);
    }
    // When no brush could be made the context keeps the one it had, and the flag stays false so
    // that Restore leaves it alone.
    if (brush) {
        m_hOldBrush = dc->SelectObject(brush);
        m_bSelectedBrush = true;
    }

    // Pen.
    HGDIOBJ pen = nullptr;
    if (!object->GetAttrMask(ZV_ATTR_PEN)) {
        pen = GetStockObject(NULL_PEN);
    } else {
        if (m_pen.style == ZV_PS_INSIDEFRAME) {
            if (flags & ZV_DRAW_WIDEN) {
                // A width of 5 gives n = 2 and a correction of 2, so the pen becomes 7 wide; a
                // width of 1 rounds to n = 0 and stays as it is.
                const int n = MulDiv(m_pen.widthX, 4, 10);
                if (n > 0)
                    m_pen.widthX += WidthCorrection(n);
            }
        } else {
            // GDI's CreatePen draws dashed and dotted styles only at a width of one or less, and a
            // solid line above that.
            m_pen.widthX = 1;
        }
        m_pen.widthY = m_pen.widthX;
        if (m_pen_.CreatePen(int(m_pen.style), m_pen.widthX, m_pen.color))
            pen = m_pen_.GetSafeHandle();
    }
    if (pen) {
        m_hOldPen = dc->SelectObject(pen);
        m_bSelectedPen = true;
    }
}

void CObjDrawContext::Restore(CDC* dc) {
    // The old handles go back so that the brush and pen members are no longer selected when they
    // are destroyed.
    if (m_bSelectedBrush)
        dc->SelectObject(m_hOldBrush);
    if (m_bSelectedPen)
        dc->SelectObject(m_hOldPen);
    m_bSelectedBrush = m_bSelectedPen = false;
    dc->SetTextColor(m_oldTextColor);
    dc->SetBkColor(m_oldBkColor);
    dc->SetROP2(m_nOldRop);
}

BOOL CObjDrawContext::DrawMaskedOutline(CDC* dc, CZvObj* object, UINT flags) {
    const int mode = object->m_nDrawMode;
    // Leaves before touching the context, so after FALSE the state set by Select still holds for
    // the caller's own drawing.
    if (!(flags & ZV_DRAW_MONO) || (mode != ZV_R2_MASKPEN && mode != ZV_R2_NOTMASKPEN))
        return FALSE;
    const COLORREF text = dc->SetTextColor(RGB(0, 0, 0));
    const COLORREF back = dc->SetBkColor(RGB(255, 255, 255));
    // White pixels change nothing under either operation. Black ones clear the target under
    // R2_MASKPEN and turn it white under R2_MERGENOTPEN.
    const int rop = dc->SetROP2(
        ((flags & ZV_DRAW_ONEBIT) && mode == ZV_R2_NOTMASKPEN) ? R2_MERGENOTPEN : R2_MASKPEN);
    object->DrawOutline(dc, object->m_position);
    if (!(flags & ZV_DRAW_ONEBIT)) {
        dc->SetTextColor(text);
        dc->SetBkColor(RGB(0, 0, 0));
        // Now black is the neutral colour, and the text colour is merged into the places the first
        // pass cleared.
        dc->SetROP2(R2_MERGEPEN);
        object->DrawOutline(dc, object->m_position);
    }
    dc->SetTextColor(text);
    dc->SetBkColor(back);
    dc->SetROP2(rop);
    return TRUE;
}

void CObjDrawContext::DrawTransparentBitmap(CDC* target, int x, int y, int width, int height,
                                            CDC* source, int sx, int sy) {
    // A 1 bit becomes white and keeps the target under SRCAND, while a 0 bit clears it to black.
    // The second pass ORs the text colour into the cleared places and black, which changes
    // nothing, elsewhere.
    const COLORREF text = target->SetTextColor(RGB(0, 0, 0));
    const COLORREF back = target->SetBkColor(RGB(255, 255, 255));
    // Stretched, so that a source of one pixel per logical unit of the target
    // lands whole at any scale of the target.
    target->StretchBlt(x, y, width, height, source, sx, sy, width, height, SRCAND);
    if (!(m_nFlags & ZV_DRAW_ONEBIT)) {
        target->SetTextColor(text);
        target->SetBkColor(RGB(0, 0, 0));
        target->StretchBlt(x, y, width, height, source, sx, sy, width, height, SRCPAINT);
    }
    target->SetTextColor(text);
    target->SetBkColor(back);
}

void CObjDrawContext::TileBitmap(CDC* target, int x, int y, int width, int height, CDC* source,
                                 int sx, int sy, int cellWidth, int cellHeight) {
    if (cellWidth <= 0 || cellHeight <= 0)
        return;
    CRect clip;
    target->GetClipBox(&clip);
    // The loops below take only cells that end within the limit, so without this margin a cell
    // crossing the clip edge would be lost. With 16-wide cells at x = 0 and a clip ending at 20,
    // the limit is 36 and the cell from 16 to 32 is drawn.
    clip.InflateRect(cellWidth, cellHeight);
    const int right = std::min(width, clip.right - x);
    const int bottom = std::min(height, clip.bottom - y);
    // First cell boundary at or before the clip's left and top edges.
    auto firstCell = [](int from, int cell) {
        // A clip that starts before the area must not produce cells outside it. Otherwise the
        // start is rounded down to a boundary: 40 with cells of 16 gives 32.
        if (from <= 0)
            return 0;
        return (from / cell) * cell;
    };
    const int col0 = firstCell(clip.left - x, cellWidth);
    const int row0 = firstCell(clip.top - y, cellHeight);

    const COLORREF text = target->SetTextColor(RGB(0, 0, 0));
    const COLORREF back = target->SetBkColor(RGB(255, 255, 255));
    // Each pass covers the whole area, so the colours change once instead of per cell. The cells
    // do not overlap, so the result is the same.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            if (m_nFlags & ZV_DRAW_ONEBIT)
                break;
            target->SetTextColor(text);
            target->SetBkColor(RGB(0, 0, 0));
        }
        // A remainder smaller than a cell stays unpainted: a width of 50 holds cells at 0, 16 and
        // 32 only.
        for (int cy = row0; cy + cellHeight <= bottom; cy += cellHeight)
            for (int cx = col0; cx + cellWidth <= right; cx += cellWidth)
                target->StretchBlt(x + cx, y + cy, cellWidth, cellHeight, source, sx, sy, cellWidth,
                                   cellHeight, pass == 0 ? SRCAND : SRCPAINT);
    }
    target->SetTextColor(text);
    target->SetBkColor(back);
}

// ------------------------------------------------------------------ bitmaps

BOOL CopyToMonoBitmap(CBitmap* source, CBitmap* out, const RECT* part, const RECT* size) {
    // Both rectangles must be given; only the extent of size counts, not its position.
    const int w = size->right - size->left, h = size->bottom - size->top;
    if (!source || !out || w <= 0 || h <= 0)
        return FALSE;
    CDC src, dst;
    if (!src.CreateCompatibleDC(nullptr) || !dst.CreateCompatibleDC(nullptr))
        return FALSE;
    // From here on a failure leaves out empty, whereas the earlier returns leave it as it was.
    out->DeleteObject();
    if (!out->CreateBitmap(w, h, 1, 1, nullptr))
        return FALSE;
    CBitmap* oldSrc = src.SelectObject(source);
    CBitmap* oldDst = dst.SelectObject(out);
    // Going from colour to one bit, GDI sets pixels equal to the source context's background
    // colour, white by default, to 1 and all others to 0.
    dst.StretchBlt(0, 0, w, h, &src, part->left, part->top, part->right - part->left,
                   part->bottom - part->top, SRCCOPY);
    dst.SelectObject(oldDst);
    src.SelectObject(oldSrc);
    return TRUE;
}

BOOL CreatePatternBitmap(CBitmap* out, int cell) {
    QImage strip;
    // A strip 64 pixels wide holds cells 0 to 7; cell 8 would need 72. A hatch value too large for
    // int arrives negative and is refused.
    if (cell < 0 || !LoadObjBitmap(IDB_ZV_PATTERNSTRIP, strip) || (cell + 1) * 8 > strip.width() ||
        strip.height() < 8)
        return FALSE;
    CBitmap whole;
    if (!whole.Attach(CreateBitmapFromImage(strip)))
        return FALSE;
    const RECT part{cell * 8, 0, cell * 8 + 8, 8};
    const RECT size{0, 0, 8, 8};
    return CopyToMonoBitmap(&whole, out, &part, &size);
}

// ------------------------------------------------------------------ tile library

BOOL AttachBackdropBitmap(CBitmap* bitmap, int id) {
    zv::backdrop::ShapeLibrary* library = ShapeLibInstance();
    int w = 0, h = 0;
    // The first call has no buffer and only asks for the size; the second fills the pixels.
    if (!bitmap || !library || !library->Tile(id, &w, &h, nullptr, 0))
        return FALSE;
    // A tile is small; anything else is not a tile this program can use.
    if (w <= 0 || h <= 0 || w > 1024 || h > 1024)
        return FALSE;
    std::vector<unsigned int> pixels(size_t(w) * size_t(h));
    if (!library->Tile(id, &w, &h, pixels.data(), int(pixels.size())))
        return FALSE;
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        std::copy_n(pixels.data() + size_t(y) * w, w,
                    reinterpret_cast<unsigned int*>(image.scanLine(y)));
    // The caller's bitmap is given up only once the new image is complete, so a missing tile
    // leaves it intact.
    bitmap->DeleteObject();
    return bitmap->Attach(CreateBitmapFromImage(image));
}

// ------------------------------------------------------------------ tiled fill

void CZvObj::FillPattern(CDC* dc, const RECT* rect, int index, CRgn* clip, BOOL monochrome) {
    if (!dc || !rect || index <= 0)
        return;
    CBitmap tile;
    // Indexes count from 1, so index 1 asks for tile 530, or 560 in monochrome.
    if (!AttachBackdropBitmap(&tile, (monochrome ? 559 : 529) + index))
        return;
    BITMAP bm{};
    if (!tile.GetBitmap(&bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0)
        return;
    // At 360 a tile pixel covers one device pixel, and tiles never shrink below that. A viewport
    // extent of 720 doubles them.
    int scaleX = 360, scaleY = 360;
    if (dc->GetMapMode() == MM_ANISOTROPIC) {
        const CSize ext = dc->GetViewportExt();
        scaleX = std::max(scaleX, int(std::abs(ext.cx)));
        scaleY = std::max(scaleY, int(std::abs(ext.cy)));
    }
    // MulDiv returns -1 on overflow; the lower bound keeps the step usable as a divisor and as a
    // loop increment.
    const int tw = std::max(1, MulDiv(bm.bmWidth, scaleX, 360));
    const int th = std::max(1, MulDiv(bm.bmHeight, scaleY, 360));

    CDC mem;
    if (!mem.CreateCompatibleDC(nullptr))
        return;
    CBitmap* oldTile = mem.SelectObject(&tile);
    if (!oldTile && mem.GetCurrentBitmap() == nullptr)
        return;

    const int saved = dc->SaveDC();
    // The area and clip box must become device pixels before the mapping is reset below, since
    // afterwards the logical coordinates would lose their meaning.
    CRect area(*rect);
    dc->LPtoDP(&area);
    area.NormalizeRect();
    CRect box;
    dc->GetClipBox(&box);
    dc->LPtoDP(&box);
    box.NormalizeRect();
    dc->SetMapMode(MM_TEXT);
    dc->SetWindowOrg(0, 0);
    dc->SetViewportOrg(0, 0);
    if (clip) {
        // A clip region is in device pixels already, and RGN_AND keeps the clipping the context
        // had.
        dc->SelectClipRgn(clip, RGN_AND);
    } else {
        CRect inter;
        inter.IntersectRect(area, box);
        dc->IntersectClipRect(&inter);
    }
    dc->GetClipBox(&box);
    if (!box.IsRectEmpty() && !area.IsRectEmpty()) {
        // Only the cells that meet the clip box.
        const int col0 = std::max(0, (box.left - area.left) / tw);
        // Whole tiles before the clip are skipped without shifting the pattern: top 10, height 32
        // and clip top 100 give row 2, so painting starts at 74.
        const int row0 = std::max(0, (box.top - area.top) / th);
        for (int y = area.top + row0 * th; y < area.bottom && y < box.bottom; y += th)
            for (int x = area.left + col0 * tw; x < area.right && x < box.right; x += tw)
                dc->StretchBlt(x, y, tw, th, &mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
    }
    // Brings back the caller's mapping and clipping together.
    dc->RestoreDC(saved);
    mem.SelectObject(oldTile);
}
