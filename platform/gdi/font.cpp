/*
 * Creates font handles from LOGFONT records and picks the service that answers text calls. Both
 * CFont creators fill a LOGFONT and pass it to the member CreateFontIndirect, which attaches the
 * handle the global function registers. The fixed-cell service reads the DC's selected font back
 * on every measuring call and derives its answers from one cell size, so extents, metrics and
 * widths agree. GetFontService returns the service that was set, or FaceFontService when there is
 * none; the fixed-cell one is reached through FixedCellFontService.
 */
#include "platform/gdi/font.h"

#include "platform/core/services.h"
#include "platform/gdi/dc.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

HFONT CreateFontIndirect(const LOGFONT* lf) {
    if (!lf)
        return nullptr;
    auto* f = new FontObject;
    f->lf = *lf;
    // Ends the name whatever the caller passed: the strncpy calls in CFont stop one byte short of
    // the array and add no terminator to a longer name, and GetTextFace later runs strlen on it.
    f->lf.lfFaceName[sizeof(f->lf.lfFaceName) - 1] = 0;
    return RegisterFont(f);
}

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight,
                       BYTE italic, BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision,
                       BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily,
                       const char* faceName) {
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfStrikeOut = strikeOut;
    lf.lfCharSet = charSet;
    lf.lfOutPrecision = outPrecision;
    lf.lfClipPrecision = clipPrecision;
    lf.lfQuality = quality;
    lf.lfPitchAndFamily = pitchAndFamily;
    if (faceName)
        std::strncpy(lf.lfFaceName, faceName, sizeof(lf.lfFaceName) - 1);
    return CreateFontIndirect(&lf);
}

BOOL CFont::CreatePointFont(int pointSize10, const char* faceName, CDC* dc) {
    int dpi = dc ? dc->GetDeviceCaps(LOGPIXELSY) : 96;
    LOGFONT lf;
    // A point is 1/72 inch and the size is in tenths, hence 720: size 90 at 96 dpi gives -12. The
    // minus sign asks for a character height instead of a cell height.
    lf.lfHeight = -MulDiv(pointSize10, dpi, 720);
    lf.lfWeight = 400;
    if (faceName)
        std::strncpy(lf.lfFaceName, faceName, sizeof(lf.lfFaceName) - 1);
    return CreateFontIndirect(&lf);
}

namespace {

// Fixed cells: height |lfHeight| logical units (16 when 0), width lfWidth or half the
// height. Draws only the opaque rectangle of ExtTextOut.
class FallbackFontService : public IFontService {
public:
    static LOGFONT Font(const CDC& dc) {
        LOGFONT lf;
        ::GetObject(dc.GetCurrentObject(OBJ_FONT), sizeof lf, &lf);
        return lf;
    }
    static CSize Cell(const CDC& dc) {
        LOGFONT lf = Font(dc);
        // The sign of the height is dropped, so -12 with no width gives a cell 6 wide and 12 high.
        // The lower bound of 1 keeps a height of 1 from giving a zero width.
        int h = lf.lfHeight ? std::abs(int(lf.lfHeight)) : 16;
        int w = lf.lfWidth ? std::abs(int(lf.lfWidth)) : std::max(1, h / 2);
        return CSize(w, h);
    }
    BOOL ExtTextOut(CDC& dc, int, int, UINT options, const RECT* rc, const char*, int,
                    const int*) override {
        if ((options & ETO_OPAQUE) && rc) {
            COLORREF old = dc.GetBkColor();
            dc.FillSolidRect(rc, old);
        }
        return TRUE;
    }
    CSize TabbedTextOut(CDC& dc, int, int, const char* text, int count, int, const int*,
                        int) override {
        // Tab stops are ignored: a tab takes one cell like any other byte.
        return GetTextExtent(dc, text, count);
    }
    int DrawText(CDC& dc, const char* text, int count, RECT* rc, UINT format) override {
        if (count < 0)
            count = text ? int(std::strlen(text)) : 0;
        CSize e = GetTextExtent(dc, text, count);
        if (rc && (format & DT_CALCRECT)) {
            // The left and top edges stay as the anchor; only the other two are computed.
            rc->right = rc->left + e.cx;
            rc->bottom = rc->top + e.cy;
        }
        return e.cy;
    }
    CSize GetTextExtent(const CDC& dc, const char* text, int count) override {
        if (count < 0)
            count = text ? int(std::strlen(text)) : 0;
        CSize c = Cell(dc);
        // The count is in bytes, so a two-byte character takes two cells. Empty text has no width
        // but keeps the cell height.
        return CSize(c.cx * count, c.cy);
    }
    BOOL GetTextMetrics(const CDC& dc, TEXTMETRIC* tm) override {
        if (!tm)
            return FALSE;
        CSize c = Cell(dc);
        *tm = TEXTMETRIC{};
        tm->tmHeight = c.cy;
        // Taking the ascent as the remainder makes ascent and descent add up to the height despite
        // integer division: 16 splits into 13 and 3.
        tm->tmAscent = c.cy - c.cy / 5;
        tm->tmDescent = c.cy / 5;
        tm->tmAveCharWidth = c.cx;
        tm->tmMaxCharWidth = c.cx * 2;
        tm->tmWeight = Font(dc).lfWeight ? Font(dc).lfWeight : 400;
        tm->tmLastChar = 255;
        tm->tmDefaultChar = '?';
        tm->tmBreakChar = ' ';
        tm->tmCharSet = Font(dc).lfCharSet;
        return TRUE;
    }
    int GetTextFace(const CDC& dc, int count, char* face) override {
        LOGFONT lf = Font(dc);
        int n = int(std::strlen(lf.lfFaceName));
        // Without a buffer the result is the size needed, terminator included; with one it is the
        // characters copied, terminator excluded. For "Arial" that is 6, or 3 with a count of 4.
        if (!face || count <= 0)
            return n + 1;
        int k = std::min(n, count - 1);
        std::memcpy(face, lf.lfFaceName, std::size_t(k));
        face[k] = 0;
        return k;
    }
    BOOL GetCharWidth(const CDC& dc, UINT first, UINT last, int* widths) override {
        if (!widths || last < first)
            return FALSE;
        CSize c = Cell(dc);
        // Both ends are included, so the caller's array needs last - first + 1 entries.
        for (UINT i = first; i <= last; ++i)
            widths[i - first] = c.cx;
        return TRUE;
    }
    BOOL GetCharABCWidths(const CDC& dc, UINT first, UINT last, ABC* abc) override {
        if (!abc || last < first)
            return FALSE;
        CSize c = Cell(dc);
        for (UINT i = first; i <= last; ++i)
            abc[i - first] = ABC{0, UINT(c.cx), 0};
        return TRUE;
    }
    UINT GetOutlineTextMetrics(const CDC&, UINT, OUTLINETEXTMETRIC*) override { return 0; }
    DWORD GetGlyphOutline(const CDC&, UINT, UINT, GLYPHMETRICS*, DWORD, void*,
                          const MAT2*) override {
        return GDI_ERROR;
    }
};

FallbackFontService& Fallback() {
    static FallbackFontService f;
    return f;
}
struct FontServiceSlot {
    using Value = IFontService*;
};

} // namespace

void SetFontService(IFontService* service) {
    // Only the pointer is stored, so ownership stays with the caller.
    zv::CurrentServices().Set<FontServiceSlot>(service);
}

IFontService& GetFontService() {
    IFontService* s = zv::Service<FontServiceSlot>();
    return s ? *s : FaceFontService();
}

IFontService& FixedCellFontService() {
    return Fallback();
}
