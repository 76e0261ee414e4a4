// Arranged text drawn: every guide style in every orientation on a colour buffer and on
// a one-bit band at 360 dpi, compared with golden images (ZV_UPDATE_GOLDEN=1 rewrites
// them and golden/art_contact_sheet.png, which shows them all).
#include "art_test_util.h"
#include "render_util.h"

#include "text/artpage.h"
#include "text/artpanel.h"

#include "document/objects/zvpanel.h"
#include "platform/core/editor_services.h"
#include "platform/gdi/pen.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

using namespace arttest;

namespace {

// One tile per orientation: the object stands centred in it.
constexpr int kTile = 1400;      // label units
constexpr int kStraightW = 1200; // frames of the straight and curved guides
constexpr int kStraightH = 700;
constexpr int kRing = 1100; // frames of the rings

QRgb Rgb(COLORREF c) {
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

const char* kSample = "Ag\x93\xfa\x96\x7bWave"; // Latin, two kanji, Latin

class ArtDrawingTest : public ArtTest {
protected:
    std::unique_ptr<CArtObj> Make(int style, int orientation, int tile) {
        const bool ring = style == CArtObj::kEllipse || style == CArtObj::kRectangle;
        const int w = ring ? kRing : kStraightW, h = ring ? kRing : kStraightH;
        const int cx = tile * kTile + kTile / 2, cy = kTile / 2;
        auto o = std::make_unique<CArtObj>(CRect(0, 0, 1, 1));
        o->m_fontMain = ArtFont("IPAGothic", SHIFTJIS_CHARSET);
        o->m_nGuideStyle = style;
        o->SetDefaultGuide(style);
        o->m_nOrientation = orientation;
        o->m_bSquare = TRUE;
        o->m_bFitFont = FALSE;
        o->m_nSpacing = 1;
        o->m_strText = kSample;
        o->m_position = CRect(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2);
        o->m_brush.color = kFill;
        o->m_backColor = kBack;
        o->m_nLayoutState = CArtObj::kAllStale;
        return o;
    }

    // The six orientations of one style side by side.
    QImage Strip(int style, bool mono) {
        const int dpi = mono ? 360 : 144;
        const int px = kTile * dpi / 720;
        QImage img = NewSurface(px * 6, px, mono);
        LabelDC target(img, dpi);
        const UINT flags = mono ? (ZV_DRAW_MONO | ZV_DRAW_ONEBIT | ZV_DRAW_PRINTING) : 0;
        if (mono) {
            target.dc.SetTextColor(RGB(0, 0, 0));
            target.dc.SetBkColor(RGB(255, 255, 255));
        }
        CPen guide(PS_SOLID, 0, RGB(170, 170, 170));
        for (int orientation = 0; orientation < 6; ++orientation) {
            auto o = Make(style, orientation, orientation);
            if (!mono) {
                // The guide under the characters shows what they follow.
                CPen* old = target.dc.SelectObject(&guide);
                o->DrawGuide(&target.dc);
                target.dc.SelectObject(old);
            }
            o->Draw(&target.dc, flags);
        }
        return img;
    }
};

TEST_F(ArtDrawingTest, EveryStyleAndOrientationMatchesTheGoldenImages) {
    std::vector<QImage> strips;
    for (bool mono : {false, true})
        for (int style = 0; style < 6; ++style) {
            SCOPED_TRACE(testing::Message() << "style " << style << (mono ? " band" : " colour"));
            const QImage strip = Strip(style, mono);
            // Every orientation draws something, inside its own tile.
            const int tile = strip.width() / 6;
            for (int t = 0; t < 6; ++t) {
                const CRect ink = InkBox(strip.copy(t * tile, 0, tile, strip.height()), 0xFFFFFF);
                EXPECT_GT(ink.Width(), tile / 4) << "orientation " << t;
                EXPECT_GT(ink.Height(), tile / 8) << "orientation " << t;
            }
            const std::string name = std::string(mono ? "art_band360_style" : "art_colour_style") +
                                     std::to_string(style) + ".png";
            EXPECT_EQ(CompareWithGolden(strip, name), 0) << name;
            strips.push_back(strip.convertToFormat(QImage::Format_RGB32));
        }
    if (UpdatingGolden()) {
        // The contact sheet: each style's colour strip over its band (scaled to the colour
        // strip's width).
        const int w = strips.front().width();
        int h = 0;
        for (QImage& s : strips) {
            if (s.width() != w)
                s = s.scaled(w, s.height() * w / s.width(), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
            h += s.height() + 8;
        }
        QImage sheet(w, h, QImage::Format_RGB32);
        sheet.fill(qRgb(160, 160, 160));
        QPainter p(&sheet);
        int y = 0;
        for (int style = 0; style < 6; ++style)
            for (int mono = 0; mono < 2; ++mono) {
                const QImage& s = strips[size_t(mono * 6 + style)];
                p.drawImage(0, y, s);
                y += s.height() + 8;
            }
        p.end();
        sheet.save(QString::fromStdString(GoldenPath("art_contact_sheet.png")), "PNG");
    }
}

// The characters take the object's fill colour on a colour buffer, and the monochrome
// colours of the context on a band.
TEST_F(ArtDrawingTest, CharactersTakeTheFillOrTheMonochromeColours) {
    auto o = Make(4, 0, 0);
    QImage img = NewSurface(300, 300, false);
    LabelDC target(img, 144);
    o->Draw(&target.dc, 0);
    EXPECT_GT(CountPixels(img, Rgb(kFill)), 200);
    o->m_nLayoutState = CArtObj::kAllStale;
    QImage band = NewSurface(700, 700, true);
    LabelDC mono(band, 360);
    mono.dc.SetTextColor(RGB(0, 0, 0));
    mono.dc.SetBkColor(RGB(255, 255, 255));
    o->Draw(&mono.dc, ZV_DRAW_MONO | ZV_DRAW_ONEBIT);
    EXPECT_GT(CountPixels(band, 0), 1000);
}

// The page preview: the page's values in the control's rectangle, no fitting, the guide
// when shown; colours as given (the system's in a monochrome label).
TEST_F(ArtDrawingTest, PreviewShowsThePageValues) {
    CArtObj preview;
    CArngInputModel input;
    input.m_strText = "Preview";
    input.m_bGuideShown = TRUE;
    CArngSetupModel setup;
    preview.ExchangeSetupPage(setup, FALSE);
    setup.m_nGuideStyle = CArtObj::kArch;
    setup.m_bFitFont = TRUE;
    const FONTREC font = ArtFont("DejaVu Sans");
    const QImage shown = RenderArtPreview(preview, input, setup, font, RGB(0, 0, 0),
                                          RGB(255, 255, 255), QSize(240, 120));
    const CRect ink = InkBox(shown, 0xFFFFFF);
    ASSERT_FALSE(ink.IsRectEmpty());
    // The shrunk rectangle: a fifth of the height off at the top and the bottom.
    EXPECT_GE(ink.top, 120 / 5 - 2);
    EXPECT_LE(ink.bottom, 120 - 120 / 5 + 2);
    EXPECT_FALSE(preview.m_bFitFont) << "the preview never fits";
    EXPECT_EQ(preview.m_nGuideStyle, CArtObj::kArch);
    EXPECT_EQ(preview.m_pDocument, nullptr);
    EXPECT_EQ(GetArtPanel()->m_nGuideStyle, 0) << "nothing became a default";
    input.m_bGuideShown = FALSE;
    const QImage bare = RenderArtPreview(preview, input, setup, font, RGB(0, 0, 0),
                                         RGB(255, 255, 255), QSize(240, 120));
    EXPECT_LT(CountPixels(bare, 0), CountPixels(shown, 0)) << "the guide is drawn when shown";
    // In the window colours of a monochrome label.
    const QImage grey = RenderArtPreview(preview, input, setup, font, RGB(90, 90, 90),
                                         RGB(255, 255, 255), QSize(240, 120));
    EXPECT_GT(CountPixels(grey, qRgb(90, 90, 90)), 50);
}

} // namespace
