// Drawing and sizing: the symbol is drawn from what Regenerate left in the object, in
// label units, turned with the object; sizing snaps the rectangle to the symbol sizes the
// module widths and cell sizes offer.
#include "graphics/barcode/bcdobj.h"

#include "graphics/barcode/bcdpanel.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"
#include "platform/gdi/gdidefs.h"
#include "text/fontpanel.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {
// Paints a barcode object and decides which sizes its rectangle may take. Draw chooses between
// linked text, a symbol and a hatched placeholder, and hands a symbol to the routine for its
// protocol. The symbol routines compute in an unturned frame, x along the symbol and y across it,
// and FramePoint turns the result. Resizing goes from MoveHandleTo to MoveTo, and both use
// SnapSize, which writes the chosen module width, cell size or width index into the settings that
// drawing reads.
constexpr int kTextHeight = 88;
// Lower objects get no text, because the text line takes 84 units from the bars: at 192 a plain
// linear symbol keeps 192 - 8 - 84 = 100.
constexpr int kTextMinExtent = 192;
// The face of the human-readable text: the OCR-B face the panel adds for the process.
constexpr const char* kOcrFace = "OCR B";
constexpr BYTE kFixedPitch = 1;

// Covers UPC-A, UPC-E, EAN-13 and EAN-8 as 2 to 5, and EAN-13 with a two or five digit add-on as
// 11 and 12. A number added here also needs a row in kLayouts and a case in LayoutOf.
bool IsUpcEan(int p) {
    return (p >= 2 && p <= 5) || p == 11 || p == 12;
}

// Positions of the UPC/EAN digits in dots, per width index: first, group 1 start, pitch,
// group 2 start, group 1 end, group 2 end, last (-1: none).
struct DigitLayout {
    int first[3], start1[3], pitch[3], start2[3];
    // Text indexes one past the group. For UPC-A, digit 0 stands apart, 1 to 5 form group 1, 6 to
    // 10 group 2, and digit 11 is the last.
    int end1, end2;
    int last[3];
};
constexpr DigitLayout kLayouts[] = {
    {{28, 19, 10}, {68, 82, 92}, {14, 21, 30}, {146, 199, 248}, 6, 11, {244, 348, 452}}, // UPC-A
    {{28, 19, 10}, {54, 61, 68}, {14, 21, 28}, {-1, -1, -1}, 7, -1, {152, 207, 264}},    // UPC-E
    {{24, 13, 2}, {54, 61, 65}, {14, 21, 29}, {146, 199, 250}, 7, 13, {-1, -1, -1}},     // EAN-13
    {{24, 13, 2}, {54, 59, 63}, {14, 22, 31}, {118, 156, 192}, 4, 8, {-1, -1, -1}},      // EAN-8
    {{24, 13, 2}, {54, 61, 65}, {14, 21, 29}, {146, 199, 250}, 7, 15, {-1, -1, -1}},     // + 2
    {{24, 13, 2}, {54, 61, 65}, {14, 21, 29}, {146, 199, 250}, 7, 18, {-1, -1, -1}},     // + 5
};
// The cases depend on the row order of kLayouts; protocol 12 takes the default row.
const DigitLayout& LayoutOf(int p) {
    switch (p) {
    case 2:
        return kLayouts[0];
    case 3:
        return kLayouts[1];
    case 4:
        return kLayouts[2];
    case 5:
        return kLayouts[3];
    case 11:
        return kLayouts[4];
    default:
        return kLayouts[5];
    }
}
} // namespace

// Moves the frame's origin to the top right corner for 90, bottom right for 180 and bottom left
// for 270. In a rectangle 0, 0, 100, 400 turned 90, the frame point (10, 20) becomes (100 - 20, 0
// + 10) = (80, 10).
POINT CBcdObj::FramePoint(int x, int y) const {
    const CRect& r = m_position;
    switch (m_nRotation) {
    case 90:
        return POINT{r.right - y, r.top + x};
    case 180:
        return POINT{r.right - x, r.bottom - y};
    case 270:
        return POINT{r.left + y, r.bottom - x};
    default:
        return POINT{r.left + x, r.top + y};
    }
}

// Turns two opposite corners and sorts their coordinates, because a turn changes which corner is
// top left. In a rectangle 0, 0, 100, 400 at 90, x 10, y 20, w 4, h 50 is stored as 30, 10, 80,
// 14.
void CBcdObj::AddFrameRect(std::vector<RECT>& out, int x, int y, int w, int h) const {
    // On a low object the bar height can drop to zero or below once margins and text are
    // subtracted. Without this test the sorting would turn a negative height into a visible bar.
    if (w <= 0 || h <= 0)
        return;
    const POINT a = FramePoint(x, y), b = FramePoint(x + w, y + h);
    out.push_back(
        RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)});
}

void CBcdObj::FillFrame(CDC* dc, CBrush* brush, int x, int y, int w, int h) {
    if (w <= 0 || h <= 0)
        return;
    const POINT a = FramePoint(x, y), b = FramePoint(x + w, y + h);
    RECT r{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    dc->FillRect(&r, brush);
}

void CBcdObj::CreateOcrFont(CFont& font, int height, BOOL forDrawing) const {
    // GDI counts tenths of a degree counterclockwise while m_nRotation turns clockwise, so 90
    // becomes (360 - 90) * 10 = 2700. The modulo keeps an unturned font at 0 instead of 3600.
    const int escapement = forDrawing ? ((360 - m_nRotation) % 360) * 10 : 0;
    font.CreateFont(height, 0, escapement, escapement, 0, FALSE, FALSE, FALSE, 1, 0, 0, 0,
                    kFixedPitch, kOcrFace);
}

void CBcdObj::DrawCenteredText(CDC* dc, const RECT& rect, const CString& text) {
    LOGFONT lf{};
    FONTREC current{};
    GetFontPanel()->GetCurrentFont(current);
    lf = current.lf;
    lf.lfHeight = kTextHeight;
    lf.lfWidth = 0;
    lf.lfEscapement = lf.lfOrientation = 0;
    CFont font;
    font.CreateFontIndirect(&lf);
    CFont* old = dc->SelectObject(&font);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const CSize size = dc->GetTextExtent(text.c_str(), text.GetLength());
    // In 64 bits: a rectangle from a file may span more than an int holds.
    const std::int64_t w = std::int64_t(rect.right) - rect.left;
    const std::int64_t h = std::int64_t(rect.bottom) - rect.top;
    // Text wider than the rectangle starts at the left edge, so its beginning stays in place and
    // the excess runs out on the right.
    const int x = size.cx < w ? int(rect.left + (w - size.cx) / 2) : rect.left;
    const int y = int(std::clamp<std::int64_t>(rect.top + (h - size.cy) / 2, INT_MIN, INT_MAX));
    dc->TextOut(x, y, text.c_str(), text.GetLength());
    dc->SetBkMode(oldMode);
    // The old font goes back before the local one is destroyed, since a GDI font must not be
    // deleted while selected.
    dc->SelectObject(old);
}

// A merge-linked object shows its data as plain text unless the caller sets ZV_DRAW_VALUES. A
// valid object whose panel or protocol is unavailable gets neither background nor symbol, but the
// base class still draws.
void CBcdObj::Draw(CDC* dc, UINT flags) {
    CBrush brush(dc->GetTextColor());
    CBcdPanel* panel = CBcdPanel::Get();
    CRect rect = m_position;
    rect.NormalizeRect();
    if (HasMergeLink() && !(flags & ZV_DRAW_VALUES)) {
        DrawCenteredText(dc, rect, data);
    } else if (IsValid()) {
        if (panel && panel->IsProtocolAvailable(bcdSetup.Protocol)) {
            CBrush back(dc->GetBkColor());
            dc->FillRect(&rect, &back);
            switch (bcdSetup.Protocol) {
            case BCD_PROTOCOL_CUSTOMER:
                DrawCustomer(dc, &brush);
                break;
            case BCD_PROTOCOL_PDF417:
                DrawPdf417(dc, &brush);
                break;
            case BCD_PROTOCOL_QRCODE:
                DrawQrcode(dc, &brush);
                break;
            default:
                DrawLinear(dc, &brush, panel);
                break;
            }
        }
    } else if (!dc->IsPrinting() && !(flags & ZV_DRAW_PRINTING)) {
        // Reached when neither the device nor the flags say printing, so the placeholder stays off
        // printed labels.
        CBrush hatch(HS_FDIAGONAL, dc->GetTextColor());
        dc->FillRect(&rect, &hatch);
        CString text;
        if (!text.LoadString(IDS_BCD_INVALID))
            text = "Invalid barcode";
        DrawCenteredText(dc, rect, text);
    }
    CZvObj::Draw(dc, flags);
}

void CBcdObj::DrawLinear(CDC* dc, CBrush* brush, CBcdPanel* panel) {
    const int p = bcdSetup.Protocol;
    const int E = ExtentAcross();
    int h;
    bool twoPasses;
    if (p == 9) {
        // With the 36 of the second pass this makes 92; adding the 8 units other protocols leave
        // free gives the fixed height of 100 in SnapSize.
        h = 56;
        twoPasses = true;
    } else if (IsUpcEan(p)) {
        h = E - 52;
        twoPasses = true;
    } else {
        h = E - 8;
        twoPasses = false;
    }
    const bool text = bcdSetup.Char == 1 && p != 9 && E >= kTextMinExtent;
    if (text) {
        // UPC and EAN get 44 units back because their second pass reaches down into the text line.
        // With E = 400 the first pass is 400 - 52 - 84 + 44 = 308 high and the second adds 44,
        // while the digits start at 312.
        h -= 84;
        if (IsUpcEan(p))
            h += 44;
    }
    if (!panel->LinGetBarcode(param))
        return;
    const int dots = std::min<int>(param->dotCount, kBcdMaxDots);
    // Pattern byte where the add-on begins, or -1 without one. Both divisions drop their remainder
    // before the multiplication: 224 dots are 28 bytes, 28 / 14 = 2, so the add-on of protocol 11
    // begins at byte 24.
    int addOnByte = -1;
    if (p == 11)
        addOnByte = ((dots / 8) / 14) * 12;
    else if (p == 12)
        addOnByte = ((dots / 8) / 17) * 12;
    // The bars of a pass are painted together (one pass over the surface's rows).
    std::vector<RECT> bars;
    auto bar = [&](int x, int y, int w, int h) { AddFrameRect(bars, x, y, w, h); };
    // Dots are stored lowest bit first, and neighbouring set dots merge: dots 5 to 9 become one
    // bar five dots wide. The pattern is read from param at call time, so the second pass needs no
    // other code.
    auto drawPattern = [&](int y, int height, bool addOnLower) {
        bars.clear();
        int k = 0;
        while (k < dots) {
            if (!(param->pattern[k >> 3] & (1 << (k & 7)))) {
                ++k;
                continue;
            }
            const int start = k;
            const bool addOn = addOnLower && addOnByte >= 0 && (start >> 3) >= addOnByte;
            while (k < dots && (param->pattern[k >> 3] & (1 << (k & 7))) &&
                   (addOnByte < 0 || !addOnLower || ((k >> 3) >= addOnByte) == addOn))
                ++k;
            // Add-on bars start 84 lower and are 84 shorter, which keeps their bottoms level with
            // the main bars and leaves room for their digits above.
            const int x = kBcdQuiet + start * kBcdDot;
            if (addOn)
                bar(x, y + 84, (k - start) * kBcdDot, height - 84);
            else
                bar(x, y, (k - start) * kBcdDot, height);
        }
        dc->FillRects(bars.data(), int(bars.size()), brush);
    };
    drawPattern(kBcdMargin, h, text);
    if (twoPasses) {
        // Asks for the pattern of the lower band. The flag has to be masked off before the closing
        // call below, which would otherwise fetch the second pass again.
        param->protocol |= kBcdSecondPass;
        const BOOL ok = panel->LinGetBarcode(param);
        param->protocol &= 0x7F;
        if (ok)
            drawPattern(kBcdMargin + h, p == 9 ? 36 : 44, false);
        // The record holds the first pass again for the next drawing's text and sizes.
        panel->LinGetBarcode(param);
    }
    if (!text)
        return;
    const int length = std::min<int>(param->textLength, kBcdTextSize);
    std::string chars(param->text, size_t(length));
    if (p == 7 || p == 8) {
        // Bytes beyond ASCII are shown as a single-byte mark, never as a lead byte that
        // would swallow the character after it.
        for (char& c : chars)
            if (BYTE(c) > 0x7E)
                c = '?';
    }
    CFont font;
    CreateOcrFont(font, kTextHeight, TRUE);
    CFont* old = dc->SelectObject(&font);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    // FramePoint yields the top left corner of the text and the font's angle turns the string
    // about that point, so the alignment must be left and top.
    const UINT oldAlign = dc->SetTextAlign(TA_LEFT | TA_TOP);
    const int top = E - kTextHeight;
    auto put = [&](int x, int y, const char* s, int n) {
        const POINT at = FramePoint(x, y);
        dc->TextOut(at.x, at.y, s, n);
    };
    if (IsUpcEan(p)) {
        const DigitLayout& L = LayoutOf(p);
        const int w = std::clamp(int(param->widthIndex), 0, 2);
        const int x0 = kBcdQuiet;
        // i runs on through the groups while k restarts to count pitches. The loops also stop at
        // length, so a short text leaves the remaining places empty.
        int i = 0;
        if (p != 5 && i < length) {
            put(x0 + L.first[w] * kBcdDot, top, &chars[0], 1);
            i = 1;
        }
        for (int k = 0; i < length && i < L.end1; ++i, ++k)
            put(x0 + (L.start1[w] + k * L.pitch[w]) * kBcdDot, top, &chars[size_t(i)], 1);
        if (p != 3) {
            const int addOnStart[3] = {264, 376, 485};
            for (int k = 0; i < length && i < L.end2; ++i, ++k) {
                // Indexes from 13 up are add-on digits, placed along the top margin over the
                // lowered bars.
                if ((p == 11 || p == 12) && i > 12) {
                    const int j = i - 13;
                    const int x = addOnStart[w] + j * (L.pitch[w] + (w + 2) * 2 / kBcdDot);
                    put(x0 + x * kBcdDot, kBcdMargin, &chars[size_t(i)], 1);
                } else {
                    put(x0 + (L.start2[w] + k * L.pitch[w]) * kBcdDot, top, &chars[size_t(i)], 1);
                }
            }
        }
        if ((p == 2 || p == 3) && i < length)
            put(x0 + L.last[w] * kBcdDot, top, &chars[size_t(i)], 1);
    } else if (length > 0) {
        const int D = dots * kBcdDot;
        const CSize zero = dc->GetTextExtent("0", 1);
        const CSize whole = dc->GetTextExtent(chars.data(), length);
        const int align = bcdSetup.Align;
        // Centring also takes text that would fill the bars, and a single character in spread
        // alignment, for which length - 1 below would be a zero divisor.
        if (D <= length * zero.cx || align == 0 || (align == 3 && length == 1)) {
            put((D + 2 * kBcdQuiet) / 2 - whole.cx / 2, top, chars.data(), length);
        } else if (align == 2) {
            put(D + kBcdQuiet - whole.cx, top, chars.data(), length);
        } else if (align == 3) {
            // With D = 1000 and five characters 50 wide, 750 units are left for four gaps of 187,
            // so the last character ends at 998.
            const int spacing = (D - whole.cx) / (length - 1);
            int x = kBcdQuiet;
            for (int i = 0; i < length; ++i) {
                put(x, top, &chars[size_t(i)], 1);
                x += dc->GetTextExtent(&chars[size_t(i)], 1).cx + spacing;
            }
        } else {
            put(kBcdQuiet, top, chars.data(), length);
        }
    }
    dc->SetTextAlign(oldAlign);
    dc->SetBkMode(oldMode);
    dc->SelectObject(old);
}

// A digit in pdfPattern is a width in modules, alternately bar and space, and a carriage return
// begins a new row with a bar. "213" draws two modules, skips one and draws three. Other
// characters are ignored and do not disturb the alternation.
void CBcdObj::DrawPdf417(CDC* dc, CBrush* brush) {
    if (!pdfPattern)
        return;
    const int module = pdf417.Width * kBcdDot;
    const int rowHeight = pdf417.Aspect * pdf417.Width * kBcdDot;
    int x = kBcdQuiet, y = kBcdMargin;
    bool bar = true;
    std::vector<RECT> bars;
    bars.reserve(size_t(pdfPatternLength / 2 + 1));
    for (int i = 0; i < pdfPatternLength; ++i) {
        const char c = pdfPattern[i];
        if (c == '\r') {
            x = kBcdQuiet;
            y += rowHeight;
            bar = true;
        } else if (c >= '0' && c <= '9') {
            const int w = (c - '0') * module;
            if (bar)
                AddFrameRect(bars, x, y, w, rowHeight);
            x += w;
            bar = !bar;
        }
    }
    dc->FillRects(bars.data(), int(bars.size()), brush);
}

void CBcdObj::DrawQrcode(CDC* dc, CBrush* brush) {
    const int m = qrcode.CellSize * kBcdDot;
    int x0 = 4 * m;
    std::vector<RECT> cells;
    for (int part = 0; part < std::min(qrPartCount, kBcdMaxQrParts); ++part) {
        const int n = std::clamp(qrModuleCounts[part], 0, 177);
        // A row takes 23 bytes, lowest bit first, enough for the 177 modules of the largest symbol
        // since 23 * 8 = 184.
        const BYTE* bits = &qrBitmaps[size_t(part) * kBcdQrBitmapBytes];
        for (int r = 0; r < n; ++r) {
            int c = 0;
            while (c < n) {
                if (!(bits[23 * r + c / 8] & (1 << (c % 8)))) {
                    ++c;
                    continue;
                }
                const int start = c;
                while (c < n && (bits[23 * r + c / 8] & (1 << (c % 8))))
                    ++c;
                AddFrameRect(cells, x0 + start * m, 4 * m + r * m, (c - start) * m, m);
            }
        }
        // The gap between parts must agree with the JointSpace term in SnapSize, as the quiet zone
        // of four cells must with the 8 added there, or the symbol no longer fits its rectangle.
        x0 += n * m + qrcode.JointSpace * 4 * m;
    }
    dc->FillRects(cells.data(), int(cells.size()), brush);
}

void CBcdObj::DrawCustomer(CDC* dc, CBrush* brush) {
    if (!customerBars)
        return;
    int x = 64;
    for (int i = 0; i < std::min(customerBarCount, 200); ++i) {
        // Two bars share a byte, the upper half first.
        const int v = (i % 2 == 0) ? customerBars[i / 2] >> 4 : customerBars[i / 2] & 15;
        int top, bottom;
        switch (v) {
        case 1:
            top = 64, bottom = 164;
            break;
        case 2:
            top = 64, bottom = 132;
            break;
        case 3:
            top = 96, bottom = 164;
            break;
        case 4:
            top = 96, bottom = 132;
            break;
        default:
            // Other values draw nothing and leave x alone, so no gap appears in the row.
            continue;
        }
        FillFrame(dc, brush, x, top, 16, bottom - top);
        x += 32;
    }
}

// ------------------------------------------------------------------ sizing

CSize CBcdObj::SnapSize(int width, int height) {
    // More than a query: the chosen width, aspect or cell size is stored in the object. Sizes are
    // compared along and across the symbol and swapped back on return for 90 and 270.
    const bool turned = m_nRotation == 90 || m_nRotation == 270;
    const int along = turned ? height : width;
    const int across = turned ? width : height;
    int a = along, c = across;
    const int p = bcdSetup.Protocol;
    if (p == 9) {
        a = int(dotCounts[std::clamp(int(param->widthIndex), 0, 2)]) * kBcdDot + 2 * kBcdQuiet;
        c = 100;
    } else if (p == BCD_PROTOCOL_CUSTOMER) {
        // Follows DrawCustomer: 64 before the first bar, a pitch of 32, a last bar 16 wide and 64
        // after it, so n bars need 32n + 112.
        a = customerBarCount * 32 + 112;
        c = 228;
    } else if (p == BCD_PROTOCOL_PDF417) {
        if (along < pdfColumns * 12 + 368)
            pdf417.Width = 2;
        else if (along >= pdfColumns * 20 + 368)
            pdf417.Width = 6;
        else
            pdf417.Width = 4;
        // Width has to be settled first because row height is a multiple of it. 20 rows at width 2
        // give r = 40, so the aspect is 1 below 248, 2 below 408, and 3 from there.
        const double r = double(pdfRows) * pdf417.Width;
        if (across < (1.5 * r + 2) * 4)
            pdf417.Aspect = 1;
        else if (across < (2.5 * r + 2) * 4)
            pdf417.Aspect = 2;
        else
            pdf417.Aspect = 3;
        a = pdf417.Width * pdfColumns * kBcdDot + 2 * kBcdQuiet;
        c = pdfRows * pdf417.Width * pdf417.Aspect * kBcdDot + 2 * kBcdMargin;
    } else if (p == BCD_PROTOCOL_QRCODE) {
        const int L = qrModuleSum + (qrPartCount - 1) * qrcode.JointSpace * 4 + 8;
        const int M = qrModuleMax + 8;
        // Both directions must fall in the same band. With L = M = 33 the limits are 396 and 660:
        // 500 by 500 takes cell size 4, while 500 by 300 matches no branch and keeps the present
        // one.
        if (along < 12 * L && across < 12 * M)
            qrcode.CellSize = 2;
        else if (along >= 12 * L && along < 20 * L && across >= 12 * M && across < 20 * M)
            qrcode.CellSize = 4;
        else if (along >= 20 * L && across >= 20 * M)
            qrcode.CellSize = 6;
        a = qrcode.CellSize * L * 4;
        c = qrcode.CellSize * M * 4;
    } else {
        int i = 1;
        // The limits lie midway between neighbouring dot counts: counts of 200, 300 and 400 switch
        // at 250 * 4 + 368 = 1368 and at 1768.
        if (along < int((dotCounts[0] + dotCounts[1]) / 2) * 4 + 368)
            i = 0;
        else if (along >= int((dotCounts[1] + dotCounts[2]) / 2) * 4 + 368)
            i = 2;
        param->widthIndex = WORD(i);
        bcdSetup.Width = i;
        a = int(dotCounts[i]) * kBcdDot + 2 * kBcdQuiet;
        c = across <= 72 ? 72 : across;
    }
    return turned ? CSize(c, a) : CSize(a, c);
}

BOOL CBcdObj::MoveHandleTo(int n, POINT point, int mode) {
    (void)mode;
    const int p = bcdSetup.Protocol;
    // Dragging an invalid symbol or one of fixed size reports success and changes nothing.
    if (!IsValid() || p == 9 || p == BCD_PROTOCOL_CUSTOMER)
        return TRUE;
    RECT r = m_position;
    MoveHandleInRect(n, point, r);
    CRect req(r);
    // A handle pulled past the opposite edge makes the width or height negative, hence abs.
    const CSize size = SnapSize(std::abs(req.Width()), std::abs(req.Height()));
    CRect out = m_position;
    // Handles 1, 2 and 3 move the top edge and 1, 4 and 6 the left one, so the opposite edge stays
    // where it was.
    if (n == 1 || n == 2 || n == 3)
        out.top = out.bottom - size.cy;
    else
        out.bottom = out.top + size.cy;
    if (n == 1 || n == 4 || n == 6)
        out.left = out.right - size.cx;
    else
        out.right = out.left + size.cx;
    return MoveTo(out);
}

// A rectangle of an offered size is simply moved. Otherwise a linear or QR symbol steps on from
// SnapSize's choice in the direction of the difference, so even a small resize can reach the
// neighbouring size.
BOOL CBcdObj::MoveTo(const RECT& rect) {
    CRect r(rect);
    const CSize snapped = SnapSize(r.Width(), r.Height());
    if (snapped == CSize(r.Width(), r.Height()))
        return CZvObj::MoveTo(r);
    const bool turned = m_nRotation == 90 || m_nRotation == 270;
    const int p = bcdSetup.Protocol;
    CSize size = snapped;
    if (p == 9 || p == BCD_PROTOCOL_CUSTOMER || p == BCD_PROTOCOL_PDF417) {
        size = snapped;
    } else if (p == BCD_PROTOCOL_QRCODE) {
        const bool smaller = r.Width() < snapped.cx && r.Height() < snapped.cy;
        const bool larger = r.Width() > snapped.cx && r.Height() > snapped.cy;
        if (smaller)
            qrcode.CellSize = qrcode.CellSize == 6 ? 4 : 2;
        else if (larger)
            qrcode.CellSize = qrcode.CellSize == 2 ? 4 : 6;
        const int L = qrModuleSum + (qrPartCount - 1) * qrcode.JointSpace * 4 + 8;
        const int M = qrModuleMax + 8;
        const int a = qrcode.CellSize * L * 4, c = qrcode.CellSize * M * 4;
        size = turned ? CSize(c, a) : CSize(a, c);
    } else {
        const int along = turned ? r.Height() : r.Width();
        const int snappedAlong = turned ? snapped.cy : snapped.cx;
        const int snappedAcross = turned ? snapped.cx : snapped.cy;
        // Starts from the index SnapSize has just stored. If that was 1 with a snapped length of
        // 1568, a requested 1500 steps down to 0 and 1600 up to 2.
        int i = std::clamp(bcdSetup.Width, 0, 2);
        if (dotCounts[0] == 0) {
            const int current = ExtentAlong();
            i = along > current ? 2 : along == current ? 1 : 0;
        } else if (along < snappedAlong) {
            i = i == 2 ? 1 : 0;
        } else if (along > snappedAlong) {
            i = i == 0 ? 1 : 2;
        }
        bcdSetup.Width = i;
        param->widthIndex = WORD(i);
        const int a = int(dotCounts[i]) * kBcdDot + 2 * kBcdQuiet;
        size = turned ? CSize(snappedAcross, a) : CSize(a, snappedAcross);
    }
    return CZvObj::MoveTo(CRect(r.left, r.top, r.left + size.cx, r.top + size.cy));
}
