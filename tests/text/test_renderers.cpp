// Rules of the individual renderers: pen movement over missing glyphs, the guide's
// centring, and the ring widths of the bitmap renderer.
#include "fake_font.h"
#include "render_util.h"

#include <gtest/gtest.h>

namespace {

CRect InkOf(const QImage& img) {
    return InkBox(img, 0xFFFFFF);
}

// A context of one unit per pixel over a colour image.
struct PixelDC {
    explicit PixelDC(int w = 400, int h = 300) : image(NewSurface(w, h, false)) {
        dc.CreateImageDC(&image);
    }
    QImage image;
    CDC dc;
};

class FakeFaceTest : public ::testing::Test {
protected:
    void SetUp() override { ic.CreateIC(ScreenDeviceInfo()); }
    CZvString Run(const char* text, LONG effect = 0) {
        CZvString s(MakeFontRec("Fixed", 100, ANSI_CHARSET, effect));
        s.InsertString(0, text, int(std::strlen(text)));
        s.m_crFill = kFill;
        s.m_crBack = kBack;
        s.Layout(&ic);
        return s;
    }
    FakeFontScope fake;
    CDC ic;
};

TEST_F(FakeFaceTest, PolygonRendererMovesOnOverMissingGlyphs) {
    // 0x7F has no glyph: it is measured as the space and drawn as nothing, and the
    // characters after it stay where layout put them.
    PixelDC missing, blank;
    CZvString a = Run("a\x7F"
                      "a");
    CZvString b = Run("a a");
    a.m_ptOrigin = b.m_ptOrigin = CPoint(20, 150);
    a.Draw(&missing.dc, ZV_DRAW_DIRECT);
    b.Draw(&blank.dc, ZV_DRAW_DIRECT);
    EXPECT_EQ(missing.image, blank.image);
    EXPECT_EQ(InkOf(missing.image), CRect(30, 90, 160, 150));
}

TEST_F(FakeFaceTest, GuideCentresTheFirstCharacterOnTheOrigin) {
    // Glyph ink from 10 to 40 along the baseline: m = 30 / 2 + 10 = 25.
    PixelDC one, two, none;
    CZvString a = Run("a"), ab = Run("ab"), empty = Run("");
    a.m_ptOrigin = ab.m_ptOrigin = empty.m_ptOrigin = CPoint(200, 150);
    a.DrawAlongGuide(&one.dc, 0);
    ab.DrawAlongGuide(&two.dc, 0);
    empty.DrawAlongGuide(&none.dc, 0);
    EXPECT_EQ(InkOf(one.image), CRect(185, 90, 215, 150));
    EXPECT_EQ(one.image, two.image); // only the first character is drawn
    EXPECT_TRUE(InkOf(none.image).IsRectEmpty() || InkOf(none.image).left >= 400);

    // Turned by 900 the reference point moves m units up the page (this face does
    // not turn its outlines, so the shift shows alone).
    PixelDC turned;
    a.m_nRotation = 900;
    a.DrawAlongGuide(&turned.dc, 0);
    EXPECT_EQ(InkOf(turned.image), CRect(210, 65, 240, 125));
}

TEST_F(FakeFaceTest, GuideBoxesLeaveBlanksOpen) {
    PixelDC boxed, space;
    CZvString a = Run("a", 6), sp = Run(" ", 6);
    a.m_ptOrigin = sp.m_ptOrigin = CPoint(200, 150);
    a.DrawAlongGuide(&boxed.dc, 0);
    sp.DrawAlongGuide(&space.dc, 0);
    EXPECT_FALSE(InkOf(boxed.image).IsRectEmpty());
    EXPECT_GT(InkOf(boxed.image).Width(), 30);
    EXPECT_TRUE(InkOf(space.image).left >= 400);
}

// Colour runs across the middle row of a vertical stem.
std::vector<std::pair<QRgb, int>> RowRuns(const QImage& img, int y) {
    std::vector<std::pair<QRgb, int>> runs;
    for (int x = 0; x < img.width(); ++x) {
        QRgb p = img.pixel(x, y) & 0xFFFFFF;
        if (!runs.empty() && runs.back().first == p)
            ++runs.back().second;
        else
            runs.push_back({p, 1});
    }
    return runs;
}

TEST(BitmapRenderer, RingWidths) {
    CDC ic;
    ic.CreateIC(ScreenDeviceInfo());
    const QRgb fill = qRgb(GetRValue(kFill), GetGValue(kFill), GetBValue(kFill)) & 0xFFFFFF;
    const QRgb back = qRgb(GetRValue(kBack), GetGValue(kBack), GetBValue(kBack)) & 0xFFFFFF;
    struct Case {
        LONG effect;
        int point;
        std::vector<std::pair<QRgb, int>> edges; // runs left of the stem's face
    };
    // Effect 4 with one-pixel strokes: the ring is one pixel outside the face.
    // Effect 5 above 40 pixels with w1 = 2: w2 = 6, so the outer ring is 2 pixels.
    const Case cases[] = {{4, 200, {{fill, 1}}}, {5, 400, {{fill, 2}, {back, 1}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        QImage img = NewSurface(200, 120, false);
        LabelDC target(img, 96);
        CZvString s(MakeFontRec("DejaVu Sans", c.point, ANSI_CHARSET, c.effect));
        s.InsertString(0, "l", 1);
        s.m_crFill = kFill;
        s.m_crBack = kBack;
        s.Layout(&ic);
        s.m_ptOrigin = CPoint(300, 700);
        s.Draw(&target.dc, 0);
        CRect ink = InkOf(img);
        auto runs = RowRuns(img, (ink.top + ink.bottom) / 2);
        ASSERT_GE(runs.size(), 3 + 2 * c.edges.size());
        EXPECT_EQ(runs.front().first, 0xFFFFFFu);
        for (size_t k = 0; k < c.edges.size(); ++k) {
            EXPECT_EQ(runs[1 + k], c.edges[k]) << k;
            EXPECT_EQ(runs[runs.size() - 2 - k], c.edges[k]) << k;
        }
        // The face itself, in the back colour for the outline, the fill for the double.
        EXPECT_EQ(runs[1 + c.edges.size()].first, c.effect == 4 ? back : fill);
    }
}

TEST(BitmapRenderer, SyntheticBoldIsNotClippedAtPrinterResolution) {
    CDC ic;
    ic.CreateIC(ScreenDeviceInfo());
    auto width = [&](bool bold) {
        QImage band = NewSurface(600, 300, true);
        LabelDC target(band, 360);
        CZvString s(MakeFontRec("DejaVu Sans", 300, ANSI_CHARSET, 4));
        if (bold) {
            s.m_font.lf.lfWeight = 700;
            s.m_font.fullName[LF_FULLFACESIZE - 1] = char(0xF0);
        }
        s.InsertString(0, "HW", 2);
        s.m_crFill = RGB(0, 0, 0);
        s.m_crBack = RGB(255, 255, 255);
        s.Layout(&ic);
        s.m_ptOrigin = CPoint(100, 450);
        s.Draw(&target.dc, ZV_DRAW_MONO | ZV_DRAW_ONEBIT);
        return InkOf(band);
    };
    CRect plain = width(false), bold = width(true);
    // The bold layers grow by B = 2/3 of the stroke on each glyph: nothing is cut.
    EXPECT_GE(bold.Width(), plain.Width() + 4);
    EXPECT_GE(bold.Height(), plain.Height() + 2);
}

} // namespace
