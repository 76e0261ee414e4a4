// A font backend of fixed metrics for layout tests. For an em height h (|lfHeight|
// device pixels): cell h high, ascent 4h/5, average width h/2, widest h. A single-byte
// glyph advances h/2, a double-byte one h; every glyph is a box from h/10 to its
// advance minus h/10, from the baseline up to 3h/5. The space has no outline, 0x7F
// is missing. Outline metrics: strike-out size h/20 at h/4.
#pragma once

#include "platform/core/cstring.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"

#include <cstdlib>
#include <cstring>
#include <vector>

class FakeFontService : public IFontService {
public:
    static LOGFONT Font(const CDC& dc) {
        LOGFONT lf;
        ::GetObject(dc.GetCurrentObject(OBJ_FONT), sizeof lf, &lf);
        return lf;
    }
    static int Em(const CDC& dc) { return std::abs(int(Font(dc).lfHeight)); }

    BOOL ExtTextOut(CDC&, int, int, UINT, const RECT*, const char*, int, const int*) override {
        return TRUE;
    }
    CSize TabbedTextOut(CDC&, int, int, const char*, int, int, const int*, int) override {
        return CSize();
    }
    int DrawText(CDC&, const char*, int, RECT*, UINT) override { return 0; }
    CSize GetTextExtent(const CDC& dc, const char*, int count) override {
        return CSize(count * Em(dc) / 2, Em(dc));
    }
    BOOL GetTextMetrics(const CDC& dc, TEXTMETRIC* tm) override {
        const int h = Em(dc);
        *tm = TEXTMETRIC{};
        tm->tmHeight = h;
        tm->tmAscent = 4 * h / 5;
        tm->tmDescent = h - 4 * h / 5;
        tm->tmAveCharWidth = Font(dc).lfWidth ? Font(dc).lfWidth : h / 2;
        tm->tmMaxCharWidth = h;
        return TRUE;
    }
    int GetTextFace(const CDC& dc, int count, char* face) override {
        std::strncpy(face, Font(dc).lfFaceName, size_t(count));
        return int(std::strlen(face));
    }
    BOOL GetCharWidth(const CDC&, UINT, UINT, int*) override { return FALSE; }
    BOOL GetCharABCWidths(const CDC&, UINT, UINT, ABC*) override { return FALSE; }
    UINT GetOutlineTextMetrics(const CDC& dc, UINT size, OUTLINETEXTMETRIC* otm) override {
        if (!otm || size < sizeof(OUTLINETEXTMETRIC))
            return sizeof(OUTLINETEXTMETRIC);
        *otm = OUTLINETEXTMETRIC{};
        GetTextMetrics(dc, &otm->otmTextMetrics);
        const int h = Em(dc);
        otm->otmsStrikeoutSize = UINT(std::max(1, h / 20));
        otm->otmsStrikeoutPosition = h / 4;
        return sizeof(OUTLINETEXTMETRIC);
    }
    static int Advance(const CDC& dc, UINT ch) {
        const int h = Em(dc);
        int w = Font(dc).lfWidth ? int(Font(dc).lfWidth) : h / 2;
        return ch > 255 ? 2 * w : w;
    }
    DWORD GetGlyphOutline(const CDC& dc, UINT ch, UINT format, GLYPHMETRICS* gm, DWORD size,
                          void* buffer, const MAT2*) override {
        ++queries;
        if (ch == 0x7F)
            return GDI_ERROR;
        const int h = Em(dc), adv = Advance(dc, ch);
        GLYPHMETRICS m{};
        m.gmCellIncX = SHORT(adv);
        const int left = h / 10, right = adv - h / 10, top = 3 * h / 5;
        if (ch == 32) {
            m.gmBlackBoxX = m.gmBlackBoxY = 1;
            if (gm)
                *gm = m;
            return 0;
        }
        m.gmBlackBoxX = UINT(right - left);
        m.gmBlackBoxY = UINT(top);
        m.gmptGlyphOrigin = POINT{left, top};
        if (gm)
            *gm = m;
        if (format == GGO_METRICS)
            return 0;
        // One closed line contour, y down (the (1, 0, 0, -1) matrix).
        std::vector<BYTE> data(16 + 4 + 4 * 8);
        auto put = [&](size_t at, DWORD v) { std::memcpy(&data[at], &v, 4); };
        put(0, DWORD(data.size()));
        put(4, 24);
        put(8, DWORD(left) << 16);
        put(12, DWORD(-top) << 16);
        WORD kind = 1, n = 4;
        std::memcpy(&data[16], &kind, 2);
        std::memcpy(&data[18], &n, 2);
        const int pts[4][2] = {{right, -top}, {right, 0}, {left, 0}, {left, -top}};
        for (int i = 0; i < 4; ++i) {
            put(20 + size_t(i) * 8, DWORD(pts[i][0]) << 16);
            put(24 + size_t(i) * 8, DWORD(pts[i][1]) << 16);
        }
        if (!buffer || size == 0)
            return DWORD(data.size());
        if (size < data.size())
            return GDI_ERROR;
        std::memcpy(buffer, data.data(), data.size());
        return DWORD(data.size());
    }
    int queries = 0;
};

// Installs the fake for the life of a test.
struct FakeFontScope {
    FakeFontService service;
    FakeFontScope() { SetFontService(&service); }
    ~FakeFontScope() { SetFontService(nullptr); }
};
