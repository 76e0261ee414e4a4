// Text through device contexts: the font service measures with the realised face
// and draws one-bit glyphs where the metrics say.
#include "gdi_test_util.h"

#include "platform/gdi/font.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A negative height asks for the character height without internal leading, a positive one for the
// whole cell. Escapement is in tenths of a degree, and the orientation is set to match so that the
// glyphs turn with the baseline.
LOGFONT Font(const char* face, int height, int escapement = 0) {
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfWeight = FW_NORMAL;
    lf.lfEscapement = escapement;
    lf.lfOrientation = escapement;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return lf;
}

// Bundles a picture, a context drawing into it and the font in use. Members are destroyed in
// reverse order, so the image must stay declared before dc to outlive it.
struct Canvas {
    QImage image;
    CDC dc;
    CFont font;
    Canvas(int w, int h, bool mono = false) : image(mono ? MonoImage(w, h, 1) : ColourImage(w, h)) {
        dc.CreateImageDC(&image);
        // With a transparent background only glyph pixels change, so InkBox measures ink and not
        // the text cell.
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(0, 0, 0));
    }
    void Use(const LOGFONT& lf) {
        font.CreateFontIndirect(&lf);
        dc.SelectObject(&font);
    }
};

} // namespace

TEST(TextOutput, RotatedTextLandsWhereTheMetricsSay) {
    struct Case {
        int escapement;
    };
    // Tenths of a degree, counterclockwise: the run goes right, up, left and then down.
    for (int esc : {0, 900, 1800, 2700}) {
        SCOPED_TRACE(esc);
        Canvas c(400, 400);
        c.Use(Font("DejaVu Sans", -40, esc));
        c.dc.SetTextAlign(TA_BASELINE | TA_LEFT);
        TEXTMETRIC tm;
        ASSERT_TRUE(c.dc.GetTextMetrics(&tm));
        // The extent is measured along the run and does not turn with it, so ext.cx serves as a
        // height in the vertical cases below.
        CSize ext = c.dc.GetTextExtent("HHHH", 4);
        ASSERT_TRUE(c.dc.TextOut(200, 200, "HHHH", 4));
        CRect ink = InkBox(c.image, 0xFFFFFF);
        ASSERT_FALSE(ink.IsRectEmpty());
        // Expected box of the run: along the baseline [0, ext.cx], across [-ascent, descent].
        CRect expect;
        switch (esc) {
        case 0:
            expect = CRect(200, 200 - tm.tmAscent, 200 + ext.cx, 200 + tm.tmDescent);
            break;
        case 900:
            // Turned by 90 degrees the run climbs from y = 200, and the tops of the letters point
            // left, so the ascent is taken off x. The other turns rotate the same box further.
            expect = CRect(200 - tm.tmAscent, 200 - ext.cx, 200 + tm.tmDescent, 200);
            break;
        case 1800:
            expect = CRect(200 - ext.cx, 200 - tm.tmDescent, 200, 200 + tm.tmAscent);
            break;
        default:
            expect = CRect(200 - tm.tmDescent, 200, 200 + tm.tmAscent, 200 + ext.cx);
            break;
        }
        expect.InflateRect(2, 2);
        CRect both;
        both.IntersectRect(ink, expect);
        // The intersection equals the ink box only if the ink lies wholly inside the expected box,
        // so this is a containment test with 2 pixels to spare.
        EXPECT_EQ(both, ink) << "ink " << ink.left << "," << ink.top << "," << ink.right << ","
                             << ink.bottom;
        // "H" has no descender and starts its stems near the origin: the ink reaches
        // most of the way along the run and stands on the baseline.
        int runLength = (esc == 0 || esc == 1800) ? ink.Width() : ink.Height();
        EXPECT_GT(runLength, ext.cx * 8 / 10);
        // The side of the ink that rests on the baseline turns with the text: bottom, right, top,
        // left.
        switch (esc) {
        case 0:
            EXPECT_NEAR(ink.bottom, 200, 1);
            break;
        case 900:
            EXPECT_NEAR(ink.right, 200, 1);
            break;
        case 1800:
            EXPECT_NEAR(ink.top, 200, 1);
            break;
        default:
            EXPECT_NEAR(ink.left, 200, 1);
            break;
        }
    }
}

TEST(TextOutput, AnisotropicMappingScalesTheFontWithTheAxes) {
    // Logical units of 1/720 inch onto a device twice as fine vertically as across.
    Canvas plain(600, 300), scaled(600, 300);
    plain.Use(Font("DejaVu Sans", -36));
    scaled.dc.SetMapMode(MM_ANISOTROPIC);
    scaled.dc.SetWindowExt(720, 720);
    // 720 units onto 36 pixels is 20 units per pixel across, and onto 72 pixels 10 units per pixel
    // down.
    scaled.dc.SetViewportExt(36, 72);
    scaled.Use(Font("DejaVu Sans", -720)); // 36 x 72 device pixels per em
    for (Canvas* c : {&plain, &scaled})
        c->dc.SetTextAlign(TA_TOP | TA_LEFT);
    plain.dc.TextOut(10, 10, "Wide", 4);
    scaled.dc.TextOut(200, 200, "Wide", 4); // device (10, 20)
    CRect a = InkBox(plain.image, 0xFFFFFF), b = InkBox(scaled.image, 0xFFFFFF);
    // Both fonts are 36 pixels per em across, so the widths agree; down the page it is 72 against
    // 36, hence twice the height.
    EXPECT_NEAR(b.Width(), a.Width(), 2);
    EXPECT_NEAR(b.Height(), 2 * a.Height(), 3);
    // Extents come back in logical units: 20 logical units per device pixel across.
    CSize le = scaled.dc.GetTextExtent("Wide", 4), de = plain.dc.GetTextExtent("Wide", 4);
    EXPECT_NEAR(le.cx, de.cx * 20, 40);
    TEXTMETRIC tmPlain, tmScaled;
    plain.dc.GetTextMetrics(&tmPlain);
    scaled.dc.GetTextMetrics(&tmScaled);
    // The factor is 20 here too, although a pixel is only 10 units high: the scaled font is twice
    // as tall in pixels.
    EXPECT_NEAR(tmScaled.tmHeight, tmPlain.tmHeight * 20, 20);
}

TEST(TextOutput, OneBitGlyphMatchesTheDrawnText) {
    for (UINT ch : {UINT('a'), UINT('Q'), UINT(0x82A0)}) {
        SCOPED_TRACE(ch);
        Canvas c(200, 200, true);
        c.Use(Font("IPAGothic", -57));
        c.dc.SetTextAlign(TA_BASELINE);
        char text[3] = {0, 0, 0};
        int len = 1;
        // A code above 0xFF is a double-byte character and goes into the string lead byte first:
        // 0x82A0 becomes 0x82, 0xA0 with length 2.
        if (ch > 0xFF) {
            text[0] = char(ch >> 8);
            text[1] = char(ch & 0xFF);
            len = 2;
        } else {
            text[0] = char(ch);
        }
        ASSERT_TRUE(c.dc.TextOut(50, 120, text, len));
        GLYPHMETRICS gm;
        MAT2 identity = MakeMat2(1, 0, 0, 1);
        // With no buffer the call only reports the size needed; the second call fetches the bits.
        // The error value must be ruled out before it is used as a vector size.
        DWORD size = c.dc.GetGlyphOutline(ch, GGO_BITMAP, &gm, 0, nullptr, &identity);
        ASSERT_NE(size, GDI_ERROR);
        std::vector<BYTE> bits(size);
        c.dc.GetGlyphOutline(ch, GGO_BITMAP, &gm, size, bits.data(), &identity);
        // Rows are padded to whole 32-bit words: a glyph 33 pixels wide takes 8 bytes per row.
        UINT pitch = ((gm.gmBlackBoxX + 31) / 32) * 4;
        QImage expect = MonoImage(200, 200, 1);
        // The leftmost pixel is the highest bit of its byte. The glyph origin's y counts upwards
        // from the baseline, so it is subtracted from 120, while x is added to the pen position
        // 50.
        for (UINT y = 0; y < gm.gmBlackBoxY; ++y)
            for (UINT x = 0; x < gm.gmBlackBoxX; ++x)
                if ((bits[y * pitch + x / 8] >> (7 - x % 8)) & 1)
                    expect.setPixel(int(50 + gm.gmptGlyphOrigin.x + LONG(x)),
                                    int(120 - gm.gmptGlyphOrigin.y + LONG(y)), 0);
        EXPECT_EQ(Picture(c.image), Picture(expect));
    }
}

TEST(TextOutput, BackgroundAlignmentAndCurrentPosition) {
    Canvas c(300, 100);
    c.Use(Font("DejaVu Sans", -30));
    c.dc.SetBkMode(OPAQUE);
    c.dc.SetBkColor(RGB(255, 0, 0));
    c.dc.SetTextAlign(TA_TOP | TA_LEFT);
    CSize ext = c.dc.GetTextExtent("Ab", 2);
    c.dc.TextOut(10, 10, "Ab", 2);
    // The whole cell is painted: red background plus black ink, nothing outside it.
    int red = CountPixels(c.image, 0xFF0000), black = CountPixels(c.image, 0x000000);
    // Counting both colours together makes the result independent of how much ink the letters
    // have; the slack amounts to about one row and one column.
    EXPECT_NEAR(red + black, ext.cx * ext.cy, ext.cy + ext.cx);
    EXPECT_EQ(InkBox(c.image, 0xFFFFFF), CRect(10, 10, 10 + ext.cx, 10 + ext.cy));

    // Right and centre alignment put the run's end or middle at the reference point.
    Canvas r(300, 100);
    r.Use(Font("DejaVu Sans", -30));
    r.dc.SetTextAlign(TA_TOP | TA_RIGHT);
    r.dc.TextOut(250, 10, "MM", 2);
    EXPECT_NEAR(InkBox(r.image, 0xFFFFFF).right, 250, 4);

    // TA_UPDATECP draws at the current position and moves it by the extent.
    Canvas u(300, 100);
    u.Use(Font("DejaVu Sans", -30));
    u.dc.SetTextAlign(TA_TOP | TA_LEFT | TA_UPDATECP);
    u.dc.MoveTo(20, 30);
    // Under TA_UPDATECP the coordinates passed here are ignored and the text starts at (20, 30).
    // Afterwards only x has moved on.
    u.dc.TextOut(0, 0, "Ab", 2);
    EXPECT_EQ(u.dc.GetCurrentPosition(), CPoint(20 + ext.cx, 30));
    EXPECT_NEAR(InkBox(u.image, 0xFFFFFF).left, 20, 3);
}

TEST(TextOutput, DrawTextCalculatesWrapsAndCentres) {
    Canvas c(400, 200);
    c.Use(Font("DejaVu Sans", -20));
    TEXTMETRIC tm;
    c.dc.GetTextMetrics(&tm);
    CRect calc(0, 0, 1000, 0);
    // DT_CALCRECT draws nothing: it returns the text height and fits the rectangle to the text.
    // The calls before the centred one therefore leave the canvas blank for the ink check.
    int h = c.dc.DrawText("One line", -1, &calc, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(h, tm.tmHeight);
    EXPECT_EQ(calc.Width(), c.dc.GetTextExtent("One line", 8).cx);

    // Wide enough for two words and not for a third, so five words break into lines of two, two
    // and one.
    CRect box(0, 0, c.dc.GetTextExtent("alpha beta", 10).cx + 2, 200);
    CRect wrap = box;
    h = c.dc.DrawText("alpha beta alpha beta alpha", -1, &wrap, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_EQ(h, 3 * tm.tmHeight);

    CRect area(0, 0, 400, 100);
    c.dc.DrawText("Mid", -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    CRect ink = InkBox(c.image, 0xFFFFFF);
    EXPECT_NEAR((ink.left + ink.right) / 2, 200, 4);
    // The ink of "Mid" is not centred within its line because the descent below it stays empty,
    // hence the wide tolerance.
    EXPECT_NEAR((ink.top + ink.bottom) / 2, 50, tm.tmHeight / 3);

    // "&&" shows one ampersand; "&x" underlines x unless DT_NOPREFIX.
    CRect r1(0, 0, 1000, 0), r2(0, 0, 1000, 0);
    // Both strings show as a&b, one through the doubled prefix and one with prefixes switched off,
    // so their widths must agree.
    c.dc.DrawText("a&&b", -1, &r1, DT_CALCRECT | DT_SINGLELINE);
    c.dc.DrawText("a&b", -1, &r2, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(r1.Width(), r2.Width());
}

TEST(TextOutput, FaceNamesAndEnumerationThroughTheContext) {
    Canvas c(10, 10);
    c.Use(Font("No Such Face At All", -12));
    char face[LF_FACESIZE];
    int n = c.dc.GetTextFace(sizeof face, face);
    // An unknown face still selects some font, and the name reported must be that of the face
    // really used.
    EXPECT_GT(n, 0);
    EXPECT_STRNE(face, "No Such Face At All");
    // A name too long for the buffer is cut without splitting a double-byte character.
    char tiny[4];
    c.dc.GetTextFace(sizeof tiny, tiny);
    // Four bytes hold three characters and the terminator. A cut that fell inside a double-byte
    // character would leave only two.
    EXPECT_EQ(std::strlen(tiny), 3u);

    int families = 0;
    EnumFontFamilies(
        c.dc.GetSafeHdc(), nullptr,
        [](const LOGFONT* lf, const TEXTMETRIC*, DWORD type, LPARAM p) {
            // LOGFONT is the first member of ENUMLOGFONT, which makes the cast work. The lambda
            // captures nothing, so it can serve as a plain callback; the counter travels through
            // the LPARAM instead.
            auto* elf = reinterpret_cast<const ENUMLOGFONT*>(lf);
            EXPECT_EQ(type, TRUETYPE_FONTTYPE);
            EXPECT_NE(elf->elfFullName[0], 0);
            ++*reinterpret_cast<int*>(p);
            // A nonzero result continues the enumeration; zero would end it after the first
            // family.
            return 1;
        },
        LPARAM(&families));
    EXPECT_GT(families, 3);
    LOGFONT want;
    want.lfCharSet = SHIFTJIS_CHARSET;
    int japanese = 0;
    EnumFontFamiliesEx(
        c.dc.GetSafeHdc(), &want,
        [](const LOGFONT* lf, const TEXTMETRIC*, DWORD, LPARAM p) {
            // The charset in want acts as a filter, so every font reported must carry it, not just
            // some.
            EXPECT_EQ(lf->lfCharSet, SHIFTJIS_CHARSET);
            ++*reinterpret_cast<int*>(p);
            return 1;
        },
        LPARAM(&japanese), 0);
    EXPECT_GT(japanese, 0);
}
