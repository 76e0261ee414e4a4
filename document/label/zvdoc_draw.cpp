// Drawing of a label: the draw flags, the objects, the paper with its
// decorations, and rendering the label into an image.
#include "document/label/zvdoc.h"
#include "document/objects/zvobj.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/pen.h"
#include "platform/gdi/rgn.h"
#include "platform/gdi/syscolors.h"

#include <QImage>

#include <algorithm>

namespace {

// Draws the label's objects and paper on a device context and renders objects into an image.
// DrawObjects serves screen, print and image: it composes the draw flags, then draws the objects
// that meet the clip. DrawPaper sets the colours, lays the paper and draws the objects over it.
// The context's back colour carries state between them, as DrawLabelPaper takes it for the paper
// colour. Coordinates are 720 to the inch, and rectangles are normalized before they are compared,
// because their edges may be reversed.
CRect Normalized(const RECT& r) {
    CRect c(r);
    c.NormalizeRect();
    return c;
}

// True when a channel equals b exactly. The callers use it to pick a line grey that differs from a
// paper of the same grey.
bool HasByte(COLORREF c, BYTE b) {
    return GetRValue(c) == b || GetGValue(c) == b || GetBValue(c) == b;
}

// The class library's half-tone brush: alternate pixels in the DC's text and
// back colours.
void MakeHalftoneBrush(CBrush& brush, CBitmap& pattern) {
    static const WORD bits[8] = {0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA};
    pattern.CreateBitmap(8, 8, 1, 1, bits);
    brush.CreatePatternBrush(&pattern);
}

void HalftoneLine(CDC* dc, CBrush& brush, int x, int y, int w, int h) {
    // A length that is not positive draws nothing, so callers can pass computed differences
    // without testing them.
    if (w <= 0 || h <= 0)
        return;
    CBrush* old = dc->SelectObject(&brush);
    dc->PatBlt(x, y, w, h, PATCOPY);
    dc->SelectObject(old);
}

} // namespace

// Builds the flags for one drawing pass. ownList is TRUE when the document's own objects are
// drawn; only then, and only off the printer, can frames and marks be added. Printing keeps the
// values whatever the field name option says, while on screen that option removes them.
UINT CZvDoc::ComposeDrawFlags(CDC* dc, BOOL ownList) {
    UINT flags = ZV_DRAW_VALUES;
    const BOOL printing = dc->IsPrinting();
    const CLayoutSheet& layout = m_contents.layout;
    if (!printing) {
        if (ownList) {
            if (GetObjectFrameOption())
                flags = ZV_DRAW_VALUES | ZV_DRAW_FRAME;
            if (GetObjectIconOption())
                flags |= ZV_DRAW_MARKS;
        }
        if (GetFieldNameOption())
            flags &= ~UINT(ZV_DRAW_VALUES);
    } else {
        flags = ZV_DRAW_VALUES | ZV_DRAW_PRINTING;
        if (layout.GetModelCode() == 0 || CLayoutSheet::s_directPrint)
            flags |= ZV_DRAW_DIRECT;
    }
    if (layout.m_bMonochrome)
        flags |= ZV_DRAW_MONO;
    if (layout.GetPrinterCaps() & PRINTER_CAP_WIDEN)
        flags |= ZV_DRAW_WIDEN;
    // Without a readable bitmap in the context, drawing is marked direct. A one-bit bitmap is
    // marked as such only if the layout is monochrome too; with a colour layout it gets neither
    // flag.
    BITMAP bm{};
    CBitmap* bitmap = dc->GetCurrentBitmap();
    if (!bitmap || !bitmap->GetSafeHandle() || !bitmap->GetBitmap(&bm))
        flags |= ZV_DRAW_DIRECT;
    else if (bm.bmPlanes == 1 && bm.bmBitsPixel == 1 && layout.m_bMonochrome)
        flags |= ZV_DRAW_ONEBIT;
    return flags;
}

// A null list means the document's own objects. The clip only selects objects: one that partly
// meets it is drawn whole.
void CZvDoc::DrawObjects(CDC* dc, const CObList* list, const RECT& clip) {
    if (!dc)
        return;
    const UINT flags = ComposeDrawFlags(dc, list == nullptr);
    int saved = 0;
    if (dc->IsPrinting()) {
        saved = dc->SaveDC();
        RECT label;
        GetLabelRect(nullptr, &label, TRUE);
        CRect r = Normalized(label);
        // The extra unit on each side keeps what lies exactly on the label's edge from being cut
        // off.
        r.InflateRect(1, 1);
        if (m_contents.layout.GetPrinterCaps() & PRINTER_CAP_ROUND_LABEL) {
            CRect d = r;
            // Clip regions are in device units, so the rectangle is converted first;
            // IntersectClipRect below takes logical units and needs no conversion.
            dc->LPtoDP(&d);
            d.NormalizeRect();
            CRgn round;
            round.CreateEllipticRgnIndirect(&d);
            dc->SelectClipRgn(&round, RGN_AND);
        } else {
            dc->IntersectClipRect(&r);
        }
    }
    const CObList& objects = list ? *list : m_contents.objects;
    for (POSITION p = objects.GetHeadPosition(); p;) {
        auto* o = static_cast<CZvObj*>(objects.GetNext(p));
        CRect i;
        if (i.IntersectRect(Normalized(o->m_position), Normalized(clip)))
            o->Draw(dc, flags);
    }
    if (saved)
        dc->RestoreDC(saved);
}

void CZvDoc::SetTapeColors(CDC* dc) {
    if (m_contents.layout.m_bMonochrome) {
        dc->SetTextColor(m_contents.layout.m_monoInk);
        dc->SetBkColor(m_contents.layout.m_monoPaper);
    } else {
        dc->SetTextColor(RGB(0, 0, 0));
        dc->SetBkColor(RGB(255, 255, 255));
    }
}

void CZvDoc::DrawPaper(CDC* dc, const RECT* clip) {
    SetTapeColors(dc);
    // 5 is frame plus shadow, for a plain label; 9 is frame plus stacked sheets, for one with a
    // merge link.
    DrawLabelPaper(dc, clip, m_contents.merge.IsEmpty() ? 5 : 9, TRUE);
    // The state is saved after the paper is drawn, so the clip limits only the objects.
    const int saved = dc->SaveDC();
    if (clip)
        dc->IntersectClipRect(clip);
    const UINT flags = m_contents.layout.m_bMonochrome ? UINT(ZV_DRAW_MONO) : 0u;
    for (POSITION p = m_contents.objects.GetHeadPosition(); p;)
        static_cast<CZvObj*>(m_contents.objects.GetNext(p))->Draw(dc, flags);
    dc->RestoreDC(saved);
}

// Bits of paperFlags: 1 frames the paper, 2 draws the label outline, repeat lines and unprintable
// marks, 4 adds a shadow, and 8 adds stacked sheets but works only together with 1. With 0 only
// the paper and background are painted. The text and back colours are put back on every return.
void CZvDoc::DrawLabelPaper(CDC* dc, const RECT* clip, UINT paperFlags, BOOL fitLength) {
    const CLayoutSheet& layout = m_contents.layout;
    RECT paperRect, labelRect;
    GetLabelRect(&paperRect, &labelRect, fitLength);
    const COLORREF oldText = dc->GetTextColor();
    const COLORREF oldBack = dc->GetBkColor();
    const COLORREF back = oldBack;
    dc->FillSolidRect(&paperRect, back);
    dc->SetBkColor(back);

    RECT backRect;
    layout.MapToMinimumMargins(backRect, paperRect);
    CBkgrObj* background = GetBackground();
    // The background gets its rectangle from the layout at each painting, so it follows changes of
    // size and margins.
    background->MoveTo(backRect);
    background->Draw(dc, layout.m_bMonochrome ? UINT(ZV_DRAW_MONO) : 0u);
    dc->SetTextColor(oldText);
    dc->SetBkColor(oldBack);
    if (paperFlags == 0)
        return;

    const BOOL round = (layout.GetPrinterCaps() & PRINTER_CAP_ROUND_LABEL) != 0;
    // Repeat lines cross the interior and a round outline runs inside its bounding rectangle, so
    // neither case may take this shortcut. Otherwise, for a label from 0 to 1000, a clip from 3 to
    // 996 both ways returns here.
    if (clip && layout.m_nRepeat <= 1 && !round) {
        const CRect c = Normalized(*clip);
        const CRect l = Normalized(labelRect);
        if (c.left > l.left + 2 && c.top > l.top + 2 && c.right < l.right - 3 &&
            c.bottom < l.bottom - 3)
            return; // only the interior needs painting
    }

    dc->SetTextColor(HasByte(back, 0x80) ? RGB(0xC0, 0xC0, 0xC0) : RGB(0x80, 0x80, 0x80));
    CRect paper(paperRect), label(labelRect), mark, bkgr(backRect);
    RECT m;
    layout.MapToNonPrintable(m, paperRect);
    mark = m;
    // All four rectangles become pixels while the label's mapping is still set. After the switch
    // to MM_TEXT below, the conversion would give wrong places, and lines could not be kept one
    // pixel wide.
    dc->LPtoDP(&paper);
    dc->LPtoDP(&label);
    dc->LPtoDP(&mark);
    dc->LPtoDP(&bkgr);
    paper.NormalizeRect();
    label.NormalizeRect();
    mark.NormalizeRect();
    bkgr.NormalizeRect();
    const int saved = dc->SaveDC();
    dc->SetMapMode(MM_TEXT);
    dc->SetViewportOrg(0, 0);
    dc->SetWindowOrg(0, 0);
    CBitmap pattern;
    CBrush halftone;
    MakeHalftoneBrush(halftone, pattern);
    // Starts the pattern at the paper's corner so that it moves with the paper. The second
    // remainder keeps the origin in 0 to 7 for negative corners: -3 gives 5.
    dc->SetBrushOrg(((paper.left % 8) + 8) % 8, ((paper.top % 8) + 8) % 8);

    if (paperFlags & 2) {
        if (round) {
            CPen pen(PS_SOLID, 1,
                     HasByte(back, 0xC0) ? RGB(0x80, 0x80, 0x80) : RGB(0xC0, 0xC0, 0xC0));
            CPen* oldPen = dc->SelectObject(&pen);
            CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
            dc->Ellipse(&label);
            // The old pen goes back before the local pen is destroyed at the end of the block.
            dc->SelectObject(oldPen);
            if (oldBrush)
                dc->SelectObject(static_cast<HGDIOBJ>(oldBrush->GetSafeHandle()));
        } else {
            HalftoneLine(dc, halftone, label.left, label.top, label.Width(), 1);
            HalftoneLine(dc, halftone, label.left, label.bottom - 1, label.Width(), 1);
            HalftoneLine(dc, halftone, label.left, label.top, 1, label.Height());
            HalftoneLine(dc, halftone, label.right - 1, label.top, 1, label.Height());
        }
        // At least 1, so a repeat of 0 draws no line. With 3 repeats over 300 pixels, lines fall
        // at 100 and 200.
        const int repeat = std::max<int>(1, layout.m_nRepeat);
        for (int i = 1; i < repeat; ++i) {
            if (layout.m_bPortrait)
                HalftoneLine(dc, halftone, bkgr.left + MulDiv(bkgr.Width(), i, repeat), paper.top,
                             1, paper.Height());
            else
                HalftoneLine(dc, halftone, paper.left, bkgr.top + MulDiv(bkgr.Height(), i, repeat),
                             paper.Width(), 1);
        }
        const RECT& np = layout.m_nonPrintable;
        if (np.left || np.top || np.right || np.bottom) {
            // Each mark runs on past the corner by d, so the lines cross there. With 10 pixels
            // unprintable at the left and 6 at the top, d is 10: the horizontal piece is 20 long
            // and the vertical one 16.
            const int d = std::max(mark.left - paper.left, mark.top - paper.top);
            for (int y : {mark.top, mark.bottom}) {
                HalftoneLine(dc, halftone, paper.left, y, (mark.left - paper.left) + d, 1);
                const int len = (paper.right - mark.right) + d;
                HalftoneLine(dc, halftone, paper.right - len, y, len, 1);
            }
            for (int x : {mark.left, mark.right}) {
                HalftoneLine(dc, halftone, x, paper.top, 1, (mark.top - paper.top) + d);
                const int len = (paper.bottom - mark.bottom) + d;
                HalftoneLine(dc, halftone, x, paper.bottom - len, 1, len);
            }
        }
    }
    if (paperFlags & 1) {
        COLORREF frame = GetSysColor(COLOR_3DDKSHADOW);
        if (GetSysColor(COLOR_APPWORKSPACE) == back)
            frame = GetSysColor(COLOR_APPWORKSPACE);
        CBrush frameBrush(frame);
        dc->FrameRect(&paper, &frameBrush);
        if (paperFlags & 8) {
            // With the paper excluded, the sheets show only beyond its edges. The farther one is
            // drawn first and the nearer one covers part of it.
            dc->ExcludeClipRect(&paper);
            for (int off : {4, 2}) {
                CRect sheet = paper;
                sheet.OffsetRect(off, off);
                dc->FillSolidRect(&sheet, back);
                dc->FrameRect(&sheet, &frameBrush);
            }
        }
    }
    // Brings back the logical mapping and drops the sheet clipping; the shadow below is measured
    // in label units, 24 being a thirtieth of an inch.
    dc->RestoreDC(saved);
    if (paperFlags & 4) {
        const CRect p = Normalized(paperRect);
        const COLORREF shadow = GetSysColor(COLOR_3DDKSHADOW);
        dc->FillSolidRect(p.right, p.top + 24, 24, p.Height(), shadow);
        dc->FillSolidRect(p.left + 24, p.bottom, p.Width(), 24, shadow);
    }
    dc->SetTextColor(oldText);
    dc->SetBkColor(oldBack);
}

// Renders the objects within bounds at res dots per inch; a null list draws the document's own.
// out is written only on success.
BOOL RenderLabelObjects(CZvDoc& doc, const CObList* objects, const CRect& bounds, SIZE res,
                        BOOL mono, QImage& out) {
    const CRect b = Normalized(bounds);
    if (b.IsRectEmpty() || res.cx <= 0 || res.cy <= 0)
        return FALSE;
    // Rounds up so that a partial last pixel is kept: 721 units at 300 dpi are 300.4 pixels and
    // give 301. The 64-bit product avoids overflow for large bounds.
    const std::int64_t w = (std::int64_t(b.Width()) * res.cx + 719) / 720;
    const std::int64_t h = (std::int64_t(b.Height()) * res.cy + 719) / 720;
    // A label is at most a few metres long; anything larger is refused
    // rather than allocated.
    if (w <= 0 || h <= 0 || w * h > 400'000'000)
        return FALSE;
    QImage image(int(w), int(h), mono ? QImage::Format_Mono : QImage::Format_RGB32);
    if (image.isNull())
        return FALSE;
    // In Qt's default two-colour table for this format, index 1 is white.
    if (mono)
        image.fill(1);
    else
        image.fill(Qt::white);
    DeviceInfo info;
    info.width = int(w);
    info.height = int(h);
    info.dpiX = res.cx;
    info.dpiY = res.cy;
    info.bitsPixel = mono ? 1 : 32;
    CDC dc;
    if (!dc.CreateImageDC(&image, &info))
        return FALSE;
    // The extents count only in this mode, so it is set first. They map 720 label units to one
    // inch of pixels, and the origin puts the corner of the bounds at pixel 0, 0.
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowOrg(b.left, b.top);
    dc.SetWindowExt(720, 720);
    dc.SetViewportExt(res.cx, res.cy);
    doc.DrawObjects(&dc, objects, b);
    dc.DeleteDC();
    out = image;
    return TRUE;
}
