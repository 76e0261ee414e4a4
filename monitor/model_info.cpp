#include "monitor/model_info.h"

#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"

#include <cstring>

namespace zv::monitor {

const TapeWidthName kTapeWidthNames[6] = {
    {6, "6 mm", "1/4 \""},   {9, "9 mm", "3/8 \""}, {12, "12 mm", "1/2 \""},
    {18, "18 mm", "3/4 \""}, {24, "24 mm", "1 \""}, {-1, "", ""},
};

std::string TapeWidthText(std::int16_t widthCode, bool inches) {
    for (const TapeWidthName& row : kTapeWidthNames) {
        if (row.widthCode == -1)
            break;
        if (row.widthCode == widthCode) {
            const char* name = inches ? row.inchName : row.millimetreName;
            return std::string(name, strnlen(name, sizeof row.inchName));
        }
    }
    return {};
}

std::string BuildTapeText(std::intptr_t b, std::intptr_t c, std::intptr_t d,
                          const std::function<std::string(unsigned)>& kindText) {
    std::string text = TapeWidthText(std::int16_t(b & 0xFFFF), d > 0xFFFF);
    text += ' ';
    if ((c & 0xFFFF) != 1) {
        if (kindText)
            text += kindText(unsigned((c >> 16) & 0xFFFF));
        text += ' ';
    }
    return text;
}

CPoint CentredPosition(CSize client, CSize picture) {
    return CPoint((client.cx - picture.cx) / 2, (client.cy - picture.cy) / 2);
}

CPoint RightAlignedPosition(CSize client, CSize picture) {
    return CPoint(client.cx - picture.cx, (client.cy - picture.cy) / 2);
}

void DrawTransparent(CDC* target, int x, int y, int w, int h, CDC* source) {
    if (!target || !source || !target->GetSafeHdc() || !source->GetSafeHdc() || w <= 0 || h <= 0)
        return;
    const COLORREF key = source->GetPixel(0, 0);
    // The selected bitmap, not the context, tells a one-bit source.
    BITMAP selected{};
    CBitmap* current = source->GetCurrentBitmap();
    const bool monoSource = current && current->GetBitmap(&selected) && selected.bmBitsPixel == 1;

    // Mask: 1 where the source shows the key colour. A colour source converts through its
    // background colour; a one-bit source is copied bit for bit, so a black key is inverted.
    CDC maskDC;
    maskDC.CreateCompatibleDC(source);
    CBitmap mask;
    mask.CreateBitmap(w, h, 1, 1, nullptr);
    CBitmap* oldMask = maskDC.SelectObject(&mask);
    if (monoSource) {
        maskDC.BitBlt(0, 0, w, h, source, 0, 0, key == RGB(0, 0, 0) ? NOTSRCCOPY : SRCCOPY);
    } else {
        const COLORREF oldBack = source->SetBkColor(key);
        maskDC.BitBlt(0, 0, w, h, source, 0, 0, SRCCOPY);
        source->SetBkColor(oldBack);
    }

    // Work copy of the destination: (dest ^ src) & mask ^ src keeps the destination under
    // the key colour and the source everywhere else, and reaches the screen in one copy.
    CDC work;
    work.CreateCompatibleDC(target);
    CBitmap workBitmap;
    workBitmap.CreateCompatibleBitmap(target, w, h);
    CBitmap* oldWork = work.SelectObject(&workBitmap);
    work.SetTextColor(RGB(0, 0, 0));
    work.SetBkColor(RGB(255, 255, 255));
    work.BitBlt(0, 0, w, h, target, x, y, SRCCOPY);
    work.BitBlt(0, 0, w, h, source, 0, 0, SRCINVERT);
    work.BitBlt(0, 0, w, h, &maskDC, 0, 0, SRCAND);
    work.BitBlt(0, 0, w, h, source, 0, 0, SRCINVERT);
    target->BitBlt(x, y, w, h, &work, 0, 0, SRCCOPY);

    work.SelectObject(oldWork);
    maskDC.SelectObject(oldMask);
}

} // namespace zv::monitor
