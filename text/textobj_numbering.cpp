// The numbering frames: a dotted box around each line's piece of every numbering
// range, with the numbering marker in its bottom-left corner.
#include "text/textobj.h"
#include "text/textpanel.h"

#include "document/objects/obj_seams.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/pen.h"

#include <QImage>

#include <algorithm>
#include <climits>

namespace {
// The marker bitmap, loaded once from the resources (empty when they lack it).
const QImage& NumberMark() {
    // Runs on the first call only. A failed load is kept as well, as a null image that
    // DrawViaBitmap ignores.
    static const QImage mark = [] {
        QImage image;
        if (!LoadObjBitmap(CTextPanel::kNumberMarkBitmap, image))
            return QImage();
        return image.convertToFormat(QImage::Format_RGB32);
    }();
    return mark;
}
} // namespace

// Draws the picture at one pixel per device pixel in the bottom-left corner of rect, squeezing it
// where the rectangle is smaller. A 16 by 16 picture in a rectangle of 40 by 10 pixels comes out
// 16 by 10.
void CFontObj::DrawViaBitmap(CDC* dc, const RECT& rect, const QImage& picture) {
    if (!dc || picture.isNull())
        return;
    CRect r(rect);
    r.NormalizeRect();
    CRect device = r;
    dc->LPtoDP(&device);
    device.NormalizeRect();
    const int w = std::min(picture.width(), int(device.Width()));
    const int h = std::min(picture.height(), int(device.Height()));
    if (w <= 0 || h <= 0)
        return;
    // The size goes back to logical units as the difference of two points, so the origin of the
    // mapping cancels out; abs covers axes that run the other way.
    POINT pts[2] = {{0, 0}, {w, h}};
    dc->DPtoLP(pts, 2);
    const int lw = std::abs(pts[1].x - pts[0].x), lh = std::abs(pts[1].y - pts[0].y);
    // CreateBitmap below is told 32 bits per pixel, so the rows must have that format whatever the
    // picture came in.
    QImage bits = picture.convertToFormat(QImage::Format_RGB32);
    CBitmap bitmap;
    if (!bitmap.CreateBitmap(bits.width(), bits.height(), 1, 32, bits.constBits()))
        return;
    CDC memory;
    if (!memory.CreateCompatibleDC(dc))
        return;
    CBitmap* old = memory.SelectObject(&bitmap);
    dc->StretchBlt(r.left, r.bottom - lh, lw, lh, &memory, 0, 0, bits.width(), bits.height(),
                   SRCCOPY);
    // GDI can't delete a bitmap that is still selected into a context, so the old one goes back
    // first.
    memory.SelectObject(old);
    memory.DeleteDC();
}

// Returns how many characters the caller must step over, which is at least 1 so that its loop
// ends. For "ab\rcd" with range 0 to 5, the first call returns 3, CR included, and the second,
// from 3, returns 2.
int CTextObj::GetRangeLineBox(CDC* dc, CRect& box, int from, int to) {
    if (GetCharAtOrZero(from) == kCR) {
        box.SetRect(0, 0, 0, 0);
        return 1;
    }
    // Reversed limits make the first caret bar set all four sides. If no bar widens the box
    // enough, it stays reversed and the caller skips it.
    box.SetRect(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
    // The end is included on purpose: the bar before character "to" marks the far edge of the
    // range's last character.
    for (int i = from; i <= to; ++i) {
        // The caret bar before character i: the run holding it, else after the last run.
        int holderStart = 0;
        if (POSITION holder = CaretRun(i, holderStart)) {
            CSize cell;
            CPoint pos;
            Run(holder)->GetCharPos(dc, i - holderStart, cell, pos);
            box.left = std::min<LONG>(box.left, pos.x + 1);
            box.top = std::min<LONG>(box.top, pos.y + 1);
            box.right = std::max<LONG>(box.right, pos.x + cell.cx - 2);
            box.bottom = std::max<LONG>(box.bottom, pos.y + cell.cy - 2);
        }
        if (GetCharAtOrZero(i) == kCR)
            return i - from + 1;
    }
    return std::max(1, to - from);
}

void CTextObj::DrawNumberingFrames(CDC* dc) {
    if (!dc || m_ranges.empty() || m_runs.IsEmpty())
        return;
    CDC ic;
    ic.CreateIC(ScreenDeviceInfo());
    // RestoreDC takes the pen and brush out of dc again before the local pen is destroyed.
    const int saved = dc->SaveDC();
    CPen pen(PS_DOT, 1, dc->GetTextColor());
    dc->SelectObject(&pen);
    dc->SelectStockObject(HOLLOW_BRUSH);
    CRect text = m_rcText;
    text.NormalizeRect();
    for (const NUMBERRANGE& r : m_ranges) {
        for (int i = std::max(0, r.first); i < std::min(r.end, m_nLength);) {
            CRect box;
            // The step comes before the check below, so a line without a visible box is still
            // passed. A line that holds only a CR gives an all-zero box, whose intersection is
            // empty.
            i += GetRangeLineBox(&ic, box, i, r.end);
            CRect shown;
            if (box.left > box.right || box.top > box.bottom || !shown.IntersectRect(box, text))
                continue;
            dc->Rectangle(shown);
            DrawViaBitmap(dc, shown, NumberMark());
        }
    }
    dc->RestoreDC(saved);
}
