// CDC text calls: all go to the font service (font.h).
#include "platform/gdi/dc.h"
#include "platform/gdi/dcimpl.h"
#include "platform/gdi/font.h"

#include <cstring>

BOOL CDC::TextOut(int x, int y, const char* text, int count) {
    return ExtTextOut(x, y, 0, nullptr, text, count, nullptr);
}
BOOL CDC::ExtTextOut(int x, int y, UINT options, const RECT* rc, const char* text, int count,
                     const int* dx) {
    if (!m_hDC)
        return FALSE;
    // A negative count means that text ends at its null character; a null text then counts as
    // empty. TextOut gets the same rule by coming through here.
    if (count < 0)
        count = text ? int(std::strlen(text)) : 0;
    return GetFontService().ExtTextOut(*this, x, y, options, rc, text, count, dx);
}
CSize CDC::TabbedTextOut(int x, int y, const char* text, int count, int tabCount, const int* tabs,
                         int tabOrigin) {
    if (!m_hDC)
        return CSize();
    return GetFontService().TabbedTextOut(*this, x, y, text, count, tabCount, tabs, tabOrigin);
}
// Unlike in ExtTextOut, a negative count is passed on to the service as it is.
int CDC::DrawText(const char* text, int count, RECT* rc, UINT format) {
    if (!m_hDC)
        return 0;
    return GetFontService().DrawText(*this, text, count, rc, format);
}
// With a callback, data goes to it untouched and its result is returned; without one, data is
// taken as a pointer to the characters and drawn as ordinary text.
BOOL CDC::GrayString(CBrush*, BOOL (*output)(HDC, LPARAM, int), LPARAM data, int count, int x,
                     int y, int, int) {
    if (output)
        return output(m_hDC, data, count);
    return TextOut(x, y, reinterpret_cast<const char*>(data), count);
}
// Measuring calls depend on m_hAttribDC, drawing calls on m_hDC; the GetOutput variants ask the
// same service but are guarded by m_hDC.
CSize CDC::GetTextExtent(const char* text, int count) const {
    if (!m_hAttribDC)
        return CSize();
    return GetFontService().GetTextExtent(*this, text, count);
}
CSize CDC::GetOutputTextExtent(const char* text, int count) const {
    if (!m_hDC)
        return CSize();
    return GetFontService().GetTextExtent(*this, text, count);
}
BOOL CDC::GetTextMetrics(TEXTMETRIC* tm) const {
    return m_hAttribDC ? GetFontService().GetTextMetrics(*this, tm) : FALSE;
}
BOOL CDC::GetOutputTextMetrics(TEXTMETRIC* tm) const {
    return m_hDC ? GetFontService().GetTextMetrics(*this, tm) : FALSE;
}
int CDC::GetTextFace(int count, char* face) const {
    return m_hAttribDC ? GetFontService().GetTextFace(*this, count, face) : 0;
}
BOOL CDC::GetCharWidth(UINT first, UINT last, int* widths) const {
    return m_hAttribDC ? GetFontService().GetCharWidth(*this, first, last, widths) : FALSE;
}

BOOL CDC::GetCharABCWidths(UINT first, UINT last, ABC* abc) const {
    return m_hAttribDC ? GetFontService().GetCharABCWidths(*this, first, last, abc) : FALSE;
}
UINT CDC::GetOutlineTextMetrics(UINT size, OUTLINETEXTMETRIC* otm) const {
    return m_hAttribDC ? GetFontService().GetOutlineTextMetrics(*this, size, otm) : 0;
}
// A missing attribute context is reported as GDI_ERROR, not as 0.
DWORD CDC::GetGlyphOutline(UINT ch, UINT format, GLYPHMETRICS* gm, DWORD size, void* buffer,
                           const MAT2* mat) const {
    return m_hAttribDC ? GetFontService().GetGlyphOutline(*this, ch, format, gm, size, buffer, mat)
                       : GDI_ERROR;
}

// Pixels of index 1 in the mask are painted.
BOOL CDC::PaintMaskDevice(int x, int y, const QImage& mask, COLORREF colour) {
    DeviceContext* dc = IsDeviceContext(m_hDC) ? m_hDC : nullptr;
    if (!dc || mask.isNull() || mask.depth() != 1)
        return FALSE;
    // Format_Mono puts the leftmost pixel in the top bit of each byte, which the bit test below
    // counts on; a Format_MonoLSB mask is converted first.
    QImage m =
        mask.format() == QImage::Format_Mono ? mask : mask.convertToFormat(QImage::Format_Mono);
    // One-bit surfaces (print bands, label bitmaps) take the mask straight, when the clip
    // is no more than a rectangle.
    if (dc->IsMono() && (!dc->st.hasClip || dc->st.clip.Complexity() != COMPLEXREGION)) {
        // An empty clip also gets into this branch, as it is not COMPLEXREGION; there is nothing
        // to paint, and that counts as success.
        if (dc->st.hasClip && dc->st.clip.IsEmpty())
            return TRUE;
        Surface s = dc->GetSurface();
        const Ink ink = MakeSolidInk(*dc, colour);
        // For a one-rectangle clip the box is the clip itself, so cutting to it loses nothing.
        const RECT limit = dc->st.hasClip ? RECT(dc->st.clip.Box()) : RECT(s.Bounds());
        BlendMonoMask(s, x, y, m, limit, ink.value, dc->st.rop2);
        return TRUE;
    }
    std::vector<std::vector<int>> rows(std::size_t(mask.height()));
    // Runs of set bits, read a byte at a time (text masks are mostly empty).
    const int mw = m.width(), mh = m.height();
    for (int yy = 0; yy < mh; ++yy) {
        const uchar* line = m.constScanLine(yy);
        std::vector<int>& row = rows[std::size_t(yy)];
        int runStart = -1;
        for (int xx = 0; xx < mw; ++xx) {
            // Whole bytes that cannot start or end a run are stepped over.
            if ((xx & 7) == 0 && xx + 8 <= mw) {
                const uchar b = line[xx >> 3];
                // With a run open from 5 and byte 1 equal to 0xFF, xx goes from 8 to 15 and the
                // loop's own step makes it 16. A last partial byte is read bit by bit, so padding
                // past mw is not taken for pixels.
                if ((runStart < 0 && b == 0) || (runStart >= 0 && b == 0xFF)) {
                    xx += 7;
                    continue;
                }
            }
            bool set = (line[xx >> 3] >> (7 - (xx & 7))) & 1;
            if (set && runStart < 0)
                runStart = xx;
            else if (!set && runStart >= 0) {
                // With x = 100 and bits 3 to 6 set, the run closes at xx = 7 and gives [103, 107).
                row.insert(row.end(), {x + runStart, x + xx});
                runStart = -1;
            }
        }
        // A run that reaches the right edge has no clear bit after it to close it.
        if (runStart >= 0)
            row.insert(row.end(), {x + runStart, x + mw});
    }
    PaintDeviceRegion(*dc, PixelRegion::FromRows(y, rows), MakeSolidInk(*dc, colour), dc->st.rop2);
    return TRUE;
}
