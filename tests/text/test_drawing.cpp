// Drawing: every effect at the four quarter turns and along a guide, on a colour buffer
// and on a one-bit band at 360 dpi, compared with golden images; placement, lines and
// the rules of the renderers.
#include "render_util.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

// White counts as blank. The loops further down treat the right and bottom edges of this box as
// exclusive.
CRect Ink(const QImage& img) {
    return InkBox(img, 0xFFFFFF);
}

// COLORREF keeps red in the low byte and QRgb keeps it in bits 16 to 23, so the raw values cannot
// be compared. RGB(255, 0, 0) is 0x0000FF and becomes 0xFFFF0000 here; qRgb also sets the alpha
// byte, which callers mask off.
QRgb Rgb(COLORREF c) {
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

TEST(TextDrawing, EffectsMatchTheGoldenImages) {
    std::vector<QImage> strips;
    // Colour comes first, so strips 0 to 6 are the colour ones and 7 to 13 the one-bit ones. The
    // contact sheet relies on this order.
    for (bool mono : {false, true})
        for (LONG effect = 0; effect <= 6; ++effect) {
            SCOPED_TRACE(testing::Message()
                         << "effect " << effect << (mono ? " one-bit" : " colour"));
            QImage strip = EffectStrip(effect, mono);
            // Something is drawn in every tile.
            const int tile = strip.width() / 6;
            for (int t = 0; t < 6; ++t)
                EXPECT_GT(Ink(strip.copy(t * tile, 0, tile, strip.height())).Width(), 0)
                    << "tile " << t;
            const std::string name = std::string(mono ? "band360" : "colour") + "_effect" +
                                     std::to_string(effect) + ".png";
            // A mismatch is recorded without ending the test, so the remaining strips are still
            // compared and collected.
            EXPECT_EQ(CompareWithGolden(strip, name), 0) << name;
            // The comparison uses the strip in its own format; only the copy kept for the contact
            // sheet is converted, so that colour and one-bit strips share one format.
            strips.push_back(strip.convertToFormat(QImage::Format_RGB32));
        }
    {
        QImage more = VerticalAndPolygonSheet();
        EXPECT_EQ(CompareWithGolden(more, "colour_vertical_polygons.png"), 0);
        strips.push_back(more.convertToFormat(QImage::Format_RGB32));
    }
    if (UpdatingGolden()) {
        // The contact sheet: colour strips (scaled to the band's size) above the bands.
        const int w = strips[7].width();
        // Strip 7 is the first one-bit strip and sets the sheet width. The height is summed before
        // the sheet is created, with 4 pixels of gap after each strip.
        int h = 0;
        for (QImage& s : strips) {
            if (s.width() != w)
                s = s.scaled(w, s.height() * w / s.width());
            h += s.height() + 4;
        }
        QImage sheet(w, h, QImage::Format_RGB32);
        sheet.fill(qRgb(160, 160, 160));
        QPainter p(&sheet);
        int y = 0;
        for (const QImage& s : strips) {
            p.drawImage(0, y, s);
            // This step has to match the one used to sum the height, or the last strips would run
            // off the sheet.
            y += s.height() + 4;
        }
        // The painter must let go of the image before it is saved.
        p.end();
        sheet.save(QString::fromStdString(GoldenPath("contact_sheet.png")), "PNG");
    }
}

TEST(TextDrawing, MonochromeBandBitsFollowTheFillColour) {
    for (COLORREF fill : {RGB(0, 0, 0), RGB(255, 255, 255)}) {
        QImage band = NewSurface(400, 200, true);
        // A colour of zero is black and takes the 0 branch, so the band starts at 1 for black and
        // at 0 for white. Pixels of the fill colour found afterwards therefore come from Draw.
        band.fill(fill ? 0 : 1); // the opposite of the fill
        LabelDC target(band, 360);
        CDC ic;
        ic.CreateIC(ScreenDeviceInfo());
        CZvString s = SampleRun(4);
        s.m_crFill = fill;
        s.m_crBack = fill;
        s.Layout(&ic);
        s.m_ptOrigin = CPoint(20, 250);
        s.Draw(&target.dc, ZV_DRAW_MONO | ZV_DRAW_ONEBIT);
        EXPECT_GT(CountPixels(band, fill ? 0xFFFFFF : 0), 500) << fill;
    }
}

TEST(TextDrawing, GlyphsLandWhereLayoutPutThem) {
    // Each character drawn on its own at its layout position, at printer resolution:
    // its ink stays inside its layout box, so neighbours never overlap.
    for (auto [face, text] : {std::pair{"DejaVu Sans", "Wavy fillet AVA"},
                              std::pair{"IPAGothic", "Wavy fillet\x93\xfa\x96\x7b"}}) {
        SCOPED_TRACE(face);
        CDC ic;
        ic.CreateIC(ScreenDeviceInfo());
        CZvString run(MakeFontRec(face, 120, SHIFTJIS_CHARSET));
        run.InsertString(0, text, int(std::strlen(text)));
        run.Layout(&ic);
        // Running start of the current character in layout units, two to a pixel at 360 dpi.
        int pen = 0;
        for (int i = 0; i < run.GetSize(); ++i) {
            const GLYPHMETRICS& gm = run.m_glyphs[size_t(i)];
            // A space has no ink to measure, but the pen still moves past it below.
            if (run[i] != ' ') {
                // A fresh band for each character keeps its neighbours out of the ink box.
                QImage band = NewSurface(800, 200, true);
                LabelDC target(band, 360);
                CZvString one(run.m_font);
                WORD ch = run[i];
                one.InsertChars(0, &ch, 1);
                one.Layout(&ic);
                one.m_ptOrigin = CPoint(pen + 20, 200);
                one.Draw(&target.dc, 0);
                CRect ink = Ink(band);
                // With pen 100, glyph origin 4 and black box 30, the ink should run from (100 + 20
                // + 4) / 2 = 62 to 62 + 15 = 77 pixels. The tolerance of 1.5 pixels absorbs
                // rounding.
                const double left = (pen + 20 + gm.gmptGlyphOrigin.x) / 2.0;
                const double right = left + gm.gmBlackBoxX / 2.0;
                EXPECT_NEAR(ink.left, left, 1.5) << i;
                EXPECT_NEAR(ink.right, right, 1.5) << i;
            }
            pen += gm.gmCellIncX;
        }
    }
}

TEST(TextDrawing, LinesUseTheLineColourWhateverTheEffect) {
    for (LONG effect : {0, 4}) {
        QImage img = NewSurface(400, 200, false);
        LabelDC target(img, 180);
        CDC ic;
        ic.CreateIC(ScreenDeviceInfo());
        CZvString s = SampleRun(effect);
        // Two underlines and one strikeout make up the three lines counted below.
        s.m_font.Underline = 2;
        s.m_font.Strikeout = 1;
        s.Layout(&ic);
        s.m_ptOrigin = CPoint(40, 300);
        s.Draw(&target.dc, 0);
        // Rows that are line colour over most of the advance: three lines.
        const int x0 = 40 / 4 + 4, x1 = (40 + s.m_nAdvance) / 4 - 4;
        // At 180 dpi four layout units make a pixel. The scan starts at 40 / 4 + 4 = 14, and the 4
        // pixels trimmed at each end keep the line ends out of the count.
        int lines = 0;
        bool inLine = false;
        for (int y = 0; y < img.height(); ++y) {
            int red = 0;
            for (int x = x0; x < x1; ++x)
                red += (img.pixel(x, y) & 0xFFFFFF) == (Rgb(kLine) & 0xFFFFFF);
            // With an advance of 1000, x1 is 256 and the span 242, so a row needs more than 217
            // red pixels. Glyphs crossing a line may hide up to about a tenth of it.
            bool full = red > (x1 - x0) * 9 / 10;
            // Only the step from a row that is not full to a full one counts, so a line several
            // pixels thick is counted once.
            lines += full && !inLine;
            inLine = full;
        }
        EXPECT_EQ(lines, 3) << effect;
    }
}

TEST(TextDrawing, BoxedEffectLeavesBlanksWithoutABox) {
    CDC ic;
    ic.CreateIC(ScreenDeviceInfo());
    auto boxes = [&](const char* text) {
        QImage img = NewSurface(600, 150, false);
        LabelDC target(img, 180);
        CZvString s(MakeFontRec("DejaVu Sans", 200, ANSI_CHARSET, 6));
        s.InsertString(0, text, int(std::strlen(text)));
        s.m_crFill = kFill;
        s.Layout(&ic);
        s.m_ptOrigin = CPoint(40, 400);
        s.Draw(&target.dc, 0);
        return std::pair{Ink(img), s.m_nAdvance};
    };
    auto [withBlank, advBlank] = boxes("l l");
    auto [noBlank, adv] = boxes("ll");
    EXPECT_GT(advBlank, adv); // the blank keeps its box spacing
    // The blank stands between two letters, so its advance pushes the second one out and widens
    // the ink; a trailing blank would not show here.
    EXPECT_GT(withBlank.Width(), noBlank.Width());
}

TEST(TextDrawing, CentredAlignmentMovesTheStart) {
    CDC ic;
    ic.CreateIC(ScreenDeviceInfo());
    CZvString s = SampleRun(0);
    // Rotation and alignment are set after Layout, so the shift tested here has to be made by
    // Draw.
    s.Layout(&ic);
    // Rotation 900, alignment 30: the start moves up by half the ink extent plus the
    // left ink bound, so the ink is centred on the origin along the column.
    s.m_nRotation = 900;
    s.m_nTextAlign = ZV_ALIGN_BASELINE_CENTRE;
    s.m_ptOrigin = CPoint(600, 600);
    QImage img = NewSurface(300, 300, false);
    LabelDC target(img, 180);
    s.Draw(&target.dc, 0);
    // The origin of 600 units is pixel 150 at 180 dpi, the middle of the image. Only the vertical
    // middle is checked, because the turned text runs along the column.
    CRect ink = Ink(img);
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 150, 4);
}

TEST(TextDrawing, StripesFollowTheRotation) {
    CDC ic;
    ic.CreateIC(ScreenDeviceInfo());
    // A quarter turn carries the stripes round with the text, so the gaps become columns; vertical
    // writing without rotation keeps them as rows.
    for (auto [rotation, vertical, wantRows] :
         {std::tuple{0, 0, true}, std::tuple{900, 0, false}, std::tuple{0, 1, true}}) {
        SCOPED_TRACE(rotation);
        QImage img = NewSurface(300, 300, false);
        LabelDC target(img, 360);
        CZvString s(MakeFontRec("DejaVu Sans", 300, ANSI_CHARSET, 3));
        s.InsertString(0, "M", 1);
        s.m_crFill = kFill;
        s.m_nRotation = rotation;
        s.m_bVertical = vertical;
        s.m_nTextAlign = ZV_ALIGN_BASELINE_CENTRE;
        s.Layout(&ic);
        s.m_ptOrigin = CPoint(300, 300);
        s.Draw(&target.dc, 0);
        CRect ink = Ink(img);
        // This has to stop the test: in a box of zero width the inner loop never runs and each row
        // would pass as clean.
        ASSERT_GT(ink.Width(), 0);
        // Count clean white lines crossing the ink box in each direction.
        auto whiteRows = [&] {
            int n = 0;
            // Staying inside the ink box leaves out the blank margin, so a clean row is a gap
            // within the letter. An upright M has ink at every height, so such gaps come from the
            // stripes.
            for (int y = ink.top; y < ink.bottom; ++y) {
                bool clean = true;
                for (int x = ink.left; x < ink.right && clean; ++x)
                    clean = (img.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
                n += clean;
            }
            return n;
        };
        auto whiteColumns = [&] {
            int n = 0;
            for (int x = ink.left; x < ink.right; ++x) {
                bool clean = true;
                for (int y = ink.top; y < ink.bottom && clean; ++y)
                    clean = (img.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
                n += clean;
            }
            return n;
        };
        if (wantRows)
            EXPECT_GT(whiteRows(), 3);
        else
            EXPECT_GT(whiteColumns(), 3);
    }
}

} // namespace
