// Device-context state, raster modes, pens, brushes and shapes, checked pixel by pixel.
#include "gdi_test_util.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

// Runs the sixteen raster modes against four pen colours and four destination colours. Each
// combination gets a new image and context, so no result depends on what an earlier mode left
// behind.
TEST(GdiRop2, EveryModeOverPenAndDestinationColours) {
    // Each mode's truth table, bit by bit, for pen and destination values.
    auto expected = [](int mode, DWORD p, DWORD d) -> DWORD {
        DWORD r = 0;
        // The R2 codes run from 1 to 16, and mode - 1 is itself the truth table: bit (pen * 2 +
        // dest) holds the result. R2_COPYPEN is 13, so t is 12 (binary 1100), which is 1 just
        // where the pen bit is 1. R2_XORPEN is 7, so t is 6 (0110), which is 1 where the two bits
        // differ.
        int t = mode - 1;
        for (int bit = 0; bit < 24; ++bit) {
            int pb = (p >> bit) & 1, db = (d >> bit) & 1;
            r |= DWORD((t >> (pb * 2 + db)) & 1) << bit;
        }
        return r;
    };
    const COLORREF pens[] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(0x12, 0x34, 0x56),
                             RGB(255, 0, 128)};
    const QRgb dests[] = {0xFF000000u, 0xFFFFFFFFu, 0xFFA5C3F0u, 0xFF0F0F0Fu};
    for (int mode = R2_BLACK; mode <= R2_WHITE; ++mode)
        for (COLORREF pc : pens)
            for (QRgb d : dests) {
                QImage img = ColourImage(4, 1, d);
                CDC dc;
                ASSERT_TRUE(dc.CreateImageDC(&img));
                CPen pen(PS_SOLID, 1, pc);
                dc.SelectObject(&pen);
                dc.SetROP2(mode);
                dc.MoveTo(0, 0);
                // The line covers x = 0 to 2. Pixel 3 is left out, so it must keep the whole
                // destination value, alpha byte included.
                dc.LineTo(3, 0);
                // A COLORREF keeps red in its low byte while a QRgb keeps blue there, so the pen
                // is reordered before its bits are compared with the image. RGB(0x12, 0x34, 0x56)
                // becomes 0x123456.
                DWORD pv =
                    (DWORD(GetRValue(pc)) << 16) | (DWORD(GetGValue(pc)) << 8) | GetBValue(pc);
                DWORD want = expected(mode, pv, d & 0xFFFFFF);
                EXPECT_EQ(img.pixel(1, 0) & 0xFFFFFF, want) << "mode " << mode;
                EXPECT_EQ(img.pixel(3, 0), d) << "the end point is not drawn";
            }
}

// The raster mode also governs brush fills, so the modes are checked here through the interior of
// a rectangle. The expected values are written out by hand instead of coming from the formula used
// for colour surfaces.
TEST(GdiRop2, ModesOnOneBitSurface) {
    struct Case {
        int mode;
        // Despite the name, this value picks the colour of the brush; the pen selected below is
        // the null pen.
        int pen; // 0 black, 1 white
        int dest;
        int result;
    };
    const Case cases[] = {
        {R2_MASKPEN, 0, 1, 0},     {R2_MASKPEN, 1, 1, 1},     {R2_MASKPEN, 1, 0, 0},
        {R2_MERGENOTPEN, 0, 0, 1}, {R2_MERGENOTPEN, 1, 0, 0}, {R2_MERGENOTPEN, 1, 1, 1},
        {R2_COPYPEN, 0, 1, 0},     {R2_MERGEPEN, 1, 0, 1},    {R2_MERGEPEN, 0, 0, 0},
        {R2_NOT, 0, 1, 0},         {R2_XORPEN, 1, 1, 0},      {R2_NOTXORPEN, 1, 1, 1}};
    for (const Case& c : cases) {
        QImage img = MonoImage(16, 2, c.dest);
        CDC dc;
        ASSERT_TRUE(dc.CreateImageDC(&img));
        CBrush brush(c.pen ? RGB(255, 255, 255) : RGB(0, 0, 0));
        dc.SelectObject(&brush);
        dc.SelectStockObject(NULL_PEN);
        dc.SetROP2(c.mode);
        // Without a pen the fill stops one pixel short on the right and at the bottom, so 17 x 3
        // is what covers the 16 x 2 image exactly.
        dc.Rectangle(0, 0, 17, 3);
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(img.pixelIndex(x, 0), c.result) << "mode " << c.mode << " x " << x;
    }
}

// Three ways to paint a rectangle, three extents: with a pen the figure reaches right - 1 and
// bottom - 1, with the null pen it ends one pixel earlier, and FillRect matches the first without
// using a pen.
TEST(GdiShapes, RectangleExcludesRightAndBottomEdges) {
    QImage img = ColourImage(12, 12);
    CDC dc;
    ASSERT_TRUE(dc.CreateImageDC(&img));
    CBrush black(RGB(0, 0, 0));
    dc.SelectObject(&black);
    dc.SelectStockObject(BLACK_PEN);
    dc.Rectangle(2, 2, 7, 6);
    EXPECT_EQ(InkBox(img, 0xFFFFFFFF), CRect(2, 2, 7, 6));
    EXPECT_EQ(CountPixels(img, 0), 5 * 4);
    // Without a pen the filled area is one pixel smaller each way.
    img.fill(0xFFFFFFFFu);
    dc.SelectStockObject(NULL_PEN);
    // Columns 2 to 5 and rows 2 to 4 are filled, 4 x 3 pixels, where the same call with a pen gave
    // 5 x 4.
    dc.Rectangle(2, 2, 7, 6);
    EXPECT_EQ(InkBox(img, 0xFFFFFFFF), CRect(2, 2, 6, 5));
    // FillRect covers the rectangle less its right and bottom edges.
    img.fill(0xFFFFFFFFu);
    RECT rc{1, 1, 4, 3};
    dc.FillRect(&rc, &black);
    EXPECT_EQ(InkBox(img, 0xFFFFFFFF), CRect(1, 1, 4, 3));
}

// Rectangles painted together give the pixels of one FillRect each: side by side, overlapping,
// reaching or lying outside the surface, given the wrong way round; on one-bit and colour
// surfaces, solid and hatched, through a scaling map and a clip.
// A polygon set met again (text draws the same glyphs on every label) fills
// the pixels its own region has wherever it lies: inside the clip, across each
// side of it and beyond the surface, with either fill mode.
TEST(GdiShapes, RepeatedPolygonSetsFillTheirOwnPixelsAnywhere) {
    // Slanted and steep edges, and a second contour turning the same way.
    const std::vector<POINT> shape = {{0, 0}, {13, 2}, {17, 19}, {6, 23}, {-3, 11},
                                      {4, 6}, {9, 7},  {10, 15}, {5, 16}};
    // The first five points are the outer contour and the last four lie inside it. As both turn
    // the same way, WINDING fills the inner part (winding number 2) and ALTERNATE leaves it as a
    // hole, so a result that ignored the fill mode would show.
    const INT counts[] = {5, 4};
    // No clip, a clip rectangle (kept shapes are cut while painted) and a clip
    // of two rectangles; solid and hatched brushes (patterns stay on the page's
    // grid), one-bit and colour surfaces.
    enum class Clip { None, Rect, TwoRects };
    for (Clip clipKind : {Clip::None, Clip::Rect, Clip::TwoRects})
        for (bool hatched : {false, true})
            for (bool mono : {true, false})
                for (int mode : {ALTERNATE, WINDING})
                    for (int dy : {-9, 0, 7, 30})
                        for (int dx : {-8, 0, 3, 41}) {
                            SCOPED_TRACE(testing::Message()
                                         << "clip " << int(clipKind) << " hatched " << hatched
                                         << " mono " << mono << " mode " << mode << " at " << dx
                                         << "," << dy);
                            std::vector<POINT> pts = shape;
                            for (POINT& p : pts) {
                                p.x += dx;
                                p.y += dy;
                            }
                            CBrush brush;
                            if (hatched)
                                brush.CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 0));
                            else
                                brush.CreateSolidBrush(RGB(0, 0, 0));
                            // Both the polygon contexts and the region context go through this one
                            // setup, so a difference between the images can come just from the way
                            // of filling. The opaque white background makes a hatched fill
                            // repeatable: its gaps are painted white again.
                            auto prepare = [&](CDC& dc) {
                                dc.SetBkMode(OPAQUE);
                                dc.SetBkColor(RGB(255, 255, 255));
                                CRgn clip;
                                if (clipKind == Clip::Rect) {
                                    dc.IntersectClipRect(2, 3, 44, 35);
                                } else if (clipKind == Clip::TwoRects) {
                                    clip.CreateRectRgn(2, 3, 20, 35);
                                    CRgn more;
                                    more.CreateRectRgn(26, 0, 48, 40);
                                    clip.CombineRgn(&clip, &more, RGN_OR);
                                    // The region object ends with this lambda while painting comes
                                    // later, so the context has to work from its own copy of the
                                    // region, as GDI does.
                                    dc.SelectClipRgn(&clip);
                                }
                            };
                            QImage drawn = mono ? MonoImage(48, 40, 1) : ColourImage(48, 40);
                            QImage filled = drawn;
                            // The same set is painted twice at the same place, each time through a
                            // new context. The second pass must leave the pixels as they were,
                            // whichever way the shape was obtained.
                            for (int pass = 0; pass < 2; ++pass) {
                                CDC dc;
                                ASSERT_TRUE(dc.CreateImageDC(&drawn));
                                prepare(dc);
                                dc.SetPolyFillMode(mode);
                                dc.SelectObject(&brush);
                                dc.SelectStockObject(NULL_PEN);
                                ASSERT_TRUE(dc.PolyPolygon(pts.data(), counts, 2));
                            }
                            CDC dc;
                            ASSERT_TRUE(dc.CreateImageDC(&filled));
                            prepare(dc);
                            CRgn rgn;
                            // The reference: a region built from the same points and fill mode,
                            // painted once with FillRgn. Unlike Rectangle, a polygon without a pen
                            // is expected to fill the same pixels as its region.
                            ASSERT_TRUE(rgn.CreatePolyPolygonRgn(pts.data(), counts, 2, mode));
                            dc.FillRgn(&rgn, &brush);
                            // Guards against an empty success: two blank images would be equal
                            // too, so each placement has to leave some ink inside its clip.
                            EXPECT_NE(filled, mono ? MonoImage(48, 40, 1) : ColourImage(48, 40));
                            EXPECT_EQ(drawn, filled);
                        }
}

// Paints one image with a FillRect per rectangle and the other with a single FillRects call under
// the same map, clip and brush, then compares the two whole images.
TEST(GdiShapes, FillRectsPaintsWhatEachFillRectWould) {
    // In order: neighbours with narrow gaps, overlapping rectangles, rectangles partly or wholly
    // off the surface, and one with its corners swapped. The coordinates are logical and are
    // halved by the map set below.
    const std::vector<std::vector<RECT>> sets = {
        {{20, 20, 28, 180}, {36, 20, 40, 180}, {42, 20, 80, 180}, {81, 20, 83, 180}},
        {{0, 0, 100, 100}, {50, 50, 160, 160}, {140, 0, 150, 400}},
        {{-60, -60, 40, 40}, {380, 10, 800, 40}, {600, 600, 800, 800}},
        {{120, 120, 40, 40}},
    };
    for (bool mono : {true, false})
        for (bool hatched : {false, true})
            for (bool clipped : {false, true})
                for (std::size_t k = 0; k < sets.size(); ++k) {
                    SCOPED_TRACE(testing::Message() << "mono " << mono << " hatched " << hatched
                                                    << " clipped " << clipped << " set " << k);
                    QImage each = mono ? MonoImage(100, 100, 1) : ColourImage(100, 100);
                    QImage together = each;
                    for (QImage* img : {&each, &together}) {
                        CDC dc;
                        ASSERT_TRUE(dc.CreateImageDC(img));
                        dc.SetMapMode(MM_ANISOTROPIC);
                        dc.SetWindowExt(720, 720);
                        dc.SetViewportExt(360, 360);
                        // Device x is (x + 6) / 2 and device y is (y + 4) / 2. The rectangle {20,
                        // 20, 28, 180} lands on {13, 12, 17, 92}. The edges 81 and 83 fall on 43.5
                        // and 44.5, so both calls must round half pixels alike.
                        dc.SetWindowOrg(-6, -4);
                        CRgn clip;
                        if (clipped) {
                            // Clip regions are in device pixels, so these numbers are not halved
                            // by the map.
                            clip.CreateRectRgn(5, 7, 61, 90);
                            dc.SelectClipRgn(&clip);
                        }
                        CBrush brush;
                        if (hatched)
                            brush.CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 0));
                        else
                            brush.CreateSolidBrush(RGB(0, 0, 0));
                        const std::vector<RECT>& rects = sets[k];
                        if (img == &each)
                            for (const RECT& r : rects)
                                dc.FillRect(&r, &brush);
                        else
                            dc.FillRects(rects.data(), int(rects.size()), &brush);
                    }
                    EXPECT_EQ(each, together);
                    // For the set with swapped corners this also proves that such a rectangle is
                    // painted and not taken as empty: it covers device pixels from (23, 22) up to
                    // (63, 62) before clipping.
                    EXPECT_NE(each, mono ? MonoImage(100, 100, 1) : ColourImage(100, 100));
                }
}

// Uses XOR to count how often a pixel is touched: pen and brush are both white, so a pixel painted
// by the outline and again by the interior would return to black.
TEST(GdiShapes, PenOutlineAndBrushInteriorPaintedOnce) {
    QImage img = ColourImage(10, 10, 0xFF000000u);
    CDC dc;
    ASSERT_TRUE(dc.CreateImageDC(&img));
    CPen pen(PS_SOLID, 1, RGB(255, 255, 255));
    CBrush brush(RGB(255, 255, 255));
    dc.SelectObject(&pen);
    dc.SelectObject(&brush);
    dc.SetROP2(R2_XORPEN);
    dc.Rectangle(1, 1, 9, 9);
    // XOR with white twice would leave black: every pixel of the figure is white.
    EXPECT_EQ(CountPixels(img, 0xFFFFFF), 64);
    dc.Ellipse(1, 1, 9, 9); // XOR again: the ellipse area goes back to black
    // The 100 - 64 = 36 pixels around the rectangle were black already, so a count above 36 shows
    // that the ellipse turned some white pixels back.
    EXPECT_GT(CountPixels(img, 0), 36);
}

// Compares two pens of width 5 on the same box: the inside-frame pen keeps its whole width within
// the box, while the solid pen straddles the outline and reaches outside.
TEST(GdiShapes, InsideFramePenStaysInsideTheBox) {
    for (int style : {PS_INSIDEFRAME, PS_SOLID}) {
        QImage img = ColourImage(40, 40);
        CDC dc;
        ASSERT_TRUE(dc.CreateImageDC(&img));
        CPen pen(style, 5, RGB(0, 0, 0));
        dc.SelectObject(&pen);
        dc.SelectStockObject(NULL_BRUSH);
        dc.Rectangle(10, 10, 30, 30);
        if (style == PS_INSIDEFRAME) {
            EXPECT_EQ(InkBox(img, 0xFFFFFFFF), CRect(10, 10, 30, 30));
            // Five pixels of frame on either side leave a hole of 20 - 2 * 5 = 10 pixels each way,
            // so 400 - 100 = 300 pixels are black.
            EXPECT_EQ(CountPixels(img, 0), 20 * 20 - 10 * 10);
        } else {
            // Centred on the one-pixel outline: 2 pixels out, 2 in on each side.
            EXPECT_EQ(InkBox(img, 0xFFFFFFFF), CRect(8, 8, 32, 32));
        }
        img.fill(0xFFFFFFFFu);
        dc.Ellipse(10, 10, 30, 30);
        if (style == PS_INSIDEFRAME) {
            EXPECT_EQ(InkBox(img, 0xFFFFFFFF), CRect(10, 10, 30, 30));
        }
    }
}

TEST(GdiShapes, DashedPenPatternAndBackgroundMode) {
    QImage img = ColourImage(40, 1);
    CDC dc;
    ASSERT_TRUE(dc.CreateImageDC(&img));
    CPen pen(PS_DOT, 1, RGB(0, 0, 0));
    dc.SelectObject(&pen);
    dc.SetBkMode(TRANSPARENT);
    dc.MoveTo(0, 0);
    dc.LineTo(12, 0);
    // Dots are three pixels on and three off: 0 to 2 and 6 to 8 are drawn. Pixel 12 is blank
    // because it is the end point of the line.
    EXPECT_EQ(Picture(img).substr(0, 13), "###...###....");
    dc.SetBkMode(OPAQUE);
    dc.SetBkColor(RGB(255, 0, 0));
    dc.MoveTo(0, 0);
    dc.LineTo(12, 0);
    // Pixel 4 lies in the first gap (3 to 5). In OPAQUE mode gaps take the background colour,
    // where TRANSPARENT left them untouched.
    EXPECT_EQ(img.pixel(4, 0) & 0xFFFFFF, 0xFF0000u);
    // Styled pens wider than one unit draw solid.
    CPen wide(PS_DASH, 20, RGB(0, 0, 0));
    LOGPEN lp;
    wide.GetLogPen(&lp);
    EXPECT_EQ(lp.lopnStyle & PS_STYLE_MASK, UINT(PS_SOLID));
}

TEST(GdiBrush, PatternFromOneBitBitmapUsesTextAndBackColoursAndOrigin) {
    // Cell: one black (0) pixel at (0, 0), the rest 1.
    BYTE bits[16];
    for (BYTE& b : bits)
        b = 0xFF;
    // CreateBitmap rows are padded to 16 bits, so eight rows of 8 pixels take 16 bytes. The high
    // bit of a byte is its leftmost pixel, so 0x7F clears just pixel (0, 0).
    bits[0] = 0x7F;
    CBitmap cell;
    ASSERT_TRUE(cell.CreateBitmap(8, 8, 1, 1, bits));
    CBrush brush;
    ASSERT_TRUE(brush.CreatePatternBrush(&cell));
    QImage img = ColourImage(16, 16);
    CDC dc;
    ASSERT_TRUE(dc.CreateImageDC(&img));
    // On a colour surface, 0 bits of the cell take the text colour and 1 bits the background
    // colour, so the lone 0 pixel should come out red on blue.
    dc.SetTextColor(RGB(255, 0, 0));
    dc.SetBkColor(RGB(0, 0, 255));
    dc.SetBrushOrg(3, 5);
    RECT rc{0, 0, 16, 16};
    dc.FillRect(&rc, &brush);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // The origin moves the cell's corner to (3, 5) and the pattern repeats in steps of 8,
            // so red is expected at (3, 5), (11, 5), (3, 13) and (11, 13). Masking with 7 also
            // works left of the origin: x = 0 gives -3 & 7 = 5, where % would give a negative
            // number.
            bool cell0 = ((x - 3) & 7) == 0 && ((y - 5) & 7) == 0;
            ASSERT_EQ(img.pixel(x, y) & 0xFFFFFF, cell0 ? 0xFF0000u : 0x0000FFu) << x << "," << y;
        }
    // On a one-bit surface the cell's bits are used as they are.
    QImage mono = MonoImage(16, 8, 1);
    CDC mdc;
    ASSERT_TRUE(mdc.CreateImageDC(&mono));
    mdc.SetBrushOrg(1, 0);
    // The rectangle is 16 rows high but the surface has 8, so one row of cells is visible. With
    // the origin at x = 1 its 0 pixels fall on x = 1 and x = 9, which is the count of 2 checked
    // below.
    mdc.FillRect(&rc, &brush);
    EXPECT_EQ(mono.pixelIndex(1, 0), 0);
    EXPECT_EQ(mono.pixelIndex(9, 0), 0);
    EXPECT_EQ(mono.pixelIndex(0, 0), 1);
    EXPECT_EQ(CountPixels(mono, 0), 2);
}

TEST(GdiBrush, HatchHonoursTransparentBackground) {
    QImage img = ColourImage(8, 8, 0xFF00FF00u);
    CDC dc;
    ASSERT_TRUE(dc.CreateImageDC(&img));
    CBrush hatch(HS_HORIZONTAL, RGB(0, 0, 0));
    dc.SelectObject(&hatch);
    dc.SelectStockObject(NULL_PEN);
    dc.SetBkMode(TRANSPARENT);
    dc.Rectangle(0, 0, 9, 9);
    // A horizontal hatch has one line in its 8-pixel cell, so 8 pixels are black and the other 56
    // keep the green that was there.
    EXPECT_EQ(CountPixels(img, 0), 8);
    EXPECT_EQ(CountPixels(img, 0x00FF00), 56);
}

TEST(GdiState, SelectObjectReturnsPreviousAndSaveRestoreNest) {
    QImage img = ColourImage(4, 4);
    CDC dc;
    ASSERT_TRUE(dc.CreateImageDC(&img));
    CPen red(PS_SOLID, 1, RGB(255, 0, 0));
    CPen* old = dc.SelectObject(&red);
    ASSERT_NE(old, nullptr);
    // The handles are compared, not the wrapper pointers, as a stock pen may be wrapped by any
    // CPen object.
    EXPECT_EQ(old->m_hObject, GetStockObject(BLACK_PEN));
    int level1 = dc.SaveDC();
    dc.SetTextColor(RGB(1, 2, 3));
    dc.SetMapMode(MM_ANISOTROPIC);
    CPen blue(PS_SOLID, 1, RGB(0, 0, 255));
    dc.SelectObject(&blue);
    int level2 = dc.SaveDC();
    EXPECT_EQ(level2, level1 + 1);
    dc.SetTextColor(RGB(9, 9, 9));
    // A negative argument counts back from the newest save, so -1 undoes the changes made since
    // level2 and brings back the colour set before it.
    EXPECT_TRUE(dc.RestoreDC(-1));
    EXPECT_EQ(dc.GetTextColor(), RGB(1, 2, 3));
    // A positive argument names a save level. Going back to level1 undoes the text colour, the map
    // mode and the blue pen together.
    EXPECT_TRUE(dc.RestoreDC(level1));
    EXPECT_EQ(dc.GetTextColor(), RGB(0, 0, 0));
    EXPECT_EQ(dc.GetMapMode(), MM_TEXT);
    EXPECT_EQ(dc.GetCurrentObject(OBJ_PEN), HGDIOBJ(HPEN(red)));
    // Both saves have been used up by now, so there is no level 5 and the call must fail.
    EXPECT_FALSE(dc.RestoreDC(5));
    // Takes the red pen out of the context before the pen object is destroyed at the end of the
    // test.
    dc.SelectObject(old);
}

TEST(GdiState, DeletingSelectedObjectIsDeferred) {
    QImage img = ColourImage(4, 4);
    CDC dc;
    ASSERT_TRUE(dc.CreateImageDC(&img));
    HBRUSH b = CreateSolidBrush(RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(dc.m_hDC, b);
    // Deleting a brush that is still selected reports success, but the object has to stay usable
    // until the context lets go of it. The PatBlt below draws with it after this call.
    EXPECT_TRUE(DeleteObject(b));
    RECT rc{0, 0, 2, 2};
    dc.PatBlt(0, 0, 2, 2, PATCOPY); // still drawable
    EXPECT_EQ(img.pixel(0, 0) & 0xFFFFFF, 0u);
    SelectObject(dc.m_hDC, old);
    // Selecting the old brush released the last use, so the pending deletion must have happened
    // and the handle must no longer be known.
    EXPECT_FALSE(IsGdiObject(b));
    (void)rc;
}

// Resolution comes from the DeviceInfo passed in, while size and depth come from the image. A
// memory context made without either reports 96 DPI and 32 bits.
TEST(GdiState, DeviceCaps) {
    QImage img = MonoImage(200, 100, 1);
    DeviceInfo info;
    info.dpiX = info.dpiY = 360;
    info.technology = DT_RASPRINTER;
    CDC dc;
    ASSERT_TRUE(dc.CreateImageDC(&img, &info));
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSX), 360);
    EXPECT_EQ(dc.GetDeviceCaps(HORZRES), 200);
    EXPECT_EQ(dc.GetDeviceCaps(VERTRES), 100);
    EXPECT_EQ(dc.GetDeviceCaps(BITSPIXEL), 1);
    EXPECT_EQ(dc.GetDeviceCaps(PLANES), 1);
    EXPECT_EQ(dc.GetDeviceCaps(NUMCOLORS), 2);
    EXPECT_TRUE(dc.GetDeviceCaps(RASTERCAPS) & RC_STRETCHBLT);
    CDC screen;
    ASSERT_TRUE(screen.CreateCompatibleDC(nullptr));
    EXPECT_EQ(screen.GetDeviceCaps(LOGPIXELSY), 96);
    EXPECT_EQ(screen.GetDeviceCaps(BITSPIXEL), 32);
}

TEST(GdiMapping, RoundTripsWithFlippedExtents) {
    struct Case {
        SIZE win, vp;
        POINT wo, vo;
    };
    // Plain scaling, a flipped y axis with both origins moved, a mirrored x axis, and uneven
    // scales with a negative viewport extent. In the third case device x is 300 - x / 2: device 6
    // becomes logical 588 and then 6 again.
    const Case cases[] = {{{720, 720}, {96, 96}, {0, 0}, {0, 0}},
                          {{720, -720}, {96, 96}, {100, 50}, {10, 20}},
                          {{-720, 720}, {360, 360}, {0, 0}, {300, 0}},
                          {{1000, 1000}, {-7, 13}, {-5, 5}, {0, 0}}};
    QImage img = ColourImage(10, 10);
    for (const Case& c : cases) {
        CDC dc;
        ASSERT_TRUE(dc.CreateImageDC(&img));
        // The map mode has to be set before the extents, because extents set in MM_TEXT are
        // ignored.
        dc.SetMapMode(MM_ANISOTROPIC);
        dc.SetWindowExt(c.win.cx, c.win.cy);
        dc.SetViewportExt(c.vp.cx, c.vp.cy);
        dc.SetWindowOrg(c.wo.x, c.wo.y);
        dc.SetViewportOrg(c.vo.x, c.vo.y);
        // Device points survive device -> logical -> device exactly when a device
        // pixel spans at least one logical unit.
        for (int d = -50; d <= 50; d += 7) {
            // Opposite signs on the two axes test rounding on both sides of zero. In the first
            // case a pixel is 7.5 units: device 6 becomes logical 45, and 45 * 96 / 720 is 6
            // again.
            POINT p{d, -d};
            dc.DPtoLP(&p);
            dc.LPtoDP(&p);
            EXPECT_EQ(p.x, d);
            EXPECT_EQ(p.y, -d);
        }
    }
    // The label mapping at 96 DPI: 720 units are 96 pixels; 7.5 units round to 1 pixel.
    CDC dc;
    ASSERT_TRUE(dc.CreateImageDC(&img));
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(720, 720);
    dc.SetViewportExt(96, -96);
    POINT pts[3] = {{720, 720}, {8, 0}, {-8, 4}};
    dc.LPtoDP(pts, 3);
    EXPECT_EQ(pts[0].x, 96);
    EXPECT_EQ(pts[0].y, -96);
    EXPECT_EQ(pts[1].x, 1); // 1.0667 rounds to 1
    EXPECT_EQ(pts[2].x, -1);
    EXPECT_EQ(pts[2].y, -1); // -0.533 rounds half away to -1
}

// Coordinates from a file can lie anywhere in int: converting them saturates at the
// ends of int instead of overflowing, and a rectangle that spans all of it fills the
// whole target.
TEST(GdiMapping, CoordinatesAtTheEndsOfIntSaturate) {
    constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
    QImage img = ColourImage(10, 10);
    for (int mode : {MM_TEXT, MM_ANISOTROPIC}) {
        CDC dc;
        ASSERT_TRUE(dc.CreateImageDC(&img));
        dc.SetMapMode(mode);
        if (mode == MM_ANISOTROPIC) {
            // A scale of 96000 / 720, about 133, takes the ends of int to roughly 2.9e11 in size,
            // far outside 32 bits. The negative y extent also swaps the end at which y saturates.
            dc.SetWindowExt(720, 720);
            dc.SetViewportExt(96000, -96000);
        }
        dc.SetWindowOrg(-1000, 1000);
        dc.SetViewportOrg(5, 5);
        POINT pts[2] = {{kMax, kMin}, {kMin, kMax}};
        dc.LPtoDP(pts, 2);
        EXPECT_EQ(pts[0].x, kMax);
        EXPECT_EQ(pts[0].y, mode == MM_TEXT ? kMin : kMax);
        if (mode == MM_TEXT) { // only moved: back inside int
            // In MM_TEXT the origins just shift the point: x by 1000 + 5 = 1005 and y by -1000 + 5
            // = -995. This point moves inward on both axes and must be exact, while the first one
            // moves outward and stays at the ends.
            EXPECT_EQ(pts[1].x, kMin + 1005);
            EXPECT_EQ(pts[1].y, kMax - 995);
        } else {
            EXPECT_EQ(pts[1].x, kMin);
            EXPECT_EQ(pts[1].y, kMin);
        }
        img.fill(Qt::white);
        // The width of this rectangle is 2^32 - 1, which does not fit in int, so a fill that
        // worked out right - left in int would go wrong. In the anisotropic pass its top and
        // bottom also change places.
        CRect all(kMin, kMin, kMax, kMax);
        CBrush black(RGB(0, 0, 0));
        dc.FillRect(&all, &black);
        EXPECT_EQ(img.pixel(0, 0), qRgb(0, 0, 0));
        EXPECT_EQ(img.pixel(9, 9), qRgb(0, 0, 0));
    }
}

TEST(GdiMapping, IsotropicKeepsUnitsSquare) {
    QImage img = ColourImage(10, 10);
    CDC dc;
    ASSERT_TRUE(dc.CreateImageDC(&img));
    dc.SetMapMode(MM_ISOTROPIC);
    dc.SetWindowExt(100, 100);
    dc.SetViewportExt(400, -200);
    // The window is square, so the viewport must be too. The smaller scale wins (200 / 100 against
    // 400 / 100): x shrinks from 400 to 200 and y keeps its size and its sign.
    EXPECT_EQ(dc.GetViewportExt(), CSize(200, -200));
    dc.SetMapMode(MM_TEXT);
    dc.SetViewportExt(5, 5); // ignored outside the free modes
    EXPECT_EQ(dc.GetViewportExt(), CSize(1, 1));
}

TEST(GdiClip, ClipRectanglesAndRegions) {
    QImage img = ColourImage(20, 20);
    CDC dc;
    ASSERT_TRUE(dc.CreateImageDC(&img));
    dc.IntersectClipRect(2, 2, 12, 12);
    dc.ExcludeClipRect(5, 5, 8, 8);
    CRect box;
    // Cutting out the 3 x 3 hole makes the clip complex, yet its bounding box stays that of the
    // outer rectangle. Painting then fills 100 - 9 pixels.
    EXPECT_EQ(dc.GetClipBox(&box), COMPLEXREGION);
    EXPECT_EQ(box, CRect(2, 2, 12, 12));
    dc.PatBlt(0, 0, 20, 20, BLACKNESS);
    EXPECT_EQ(CountPixels(img, 0), 100 - 9);
    EXPECT_FALSE(dc.PtVisible(6, 6));
    EXPECT_TRUE(dc.PtVisible(2, 2));
    CRgn ell;
    ell.CreateEllipticRgn(0, 0, 20, 20);
    // Selecting a region replaces the earlier clip instead of intersecting with it. The corner (0,
    // 0) lies outside the ellipse and must stay white.
    dc.SelectClipRgn(&ell);
    img.fill(0xFFFFFFFFu);
    dc.PatBlt(0, 0, 20, 20, BLACKNESS);
    EXPECT_EQ(img.pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(img.pixel(10, 10) & 0xFFFFFF, 0u);
    // A null region removes the clip, so the box becomes the whole 20 x 20 surface.
    dc.SelectClipRgn(nullptr);
    EXPECT_EQ(dc.GetClipBox(&box), SIMPLEREGION);
    EXPECT_EQ(box, CRect(0, 0, 20, 20));
}

// A shape in 1/720-inch units on a 96 DPI colour buffer and on a 360 DPI one-bit band
// has the same geometry, scaled by the resolutions.
TEST(GdiMapping, SameShapeOnScreenAndBand) {
    auto render = [](QImage& img, int dpi) {
        CDC dc;
        EXPECT_TRUE(dc.CreateImageDC(&img));
        dc.SetMapMode(MM_ANISOTROPIC);
        dc.SetWindowExt(720, 720);
        dc.SetViewportExt(dpi, dpi);
        CBrush black(RGB(0, 0, 0));
        dc.SelectObject(&black);
        dc.SelectStockObject(NULL_PEN);
        // The extra unit makes up for the pixel lost without a pen at 360 DPI, where 1351 units
        // are 675.5 pixels. At 96 DPI it is only 0.13 pixel and rounds away: the right edge is 180
        // and the fill ends at 179.
        dc.Rectangle(150, 300, 1350 + 1, 900 + 1); // 1200 x 600 units (plus the pen edge)
        dc.Ellipse(1500, 150, 2700, 750);
    };
    // Both images cover the same 3000 x 1500 units: 400 x 200 pixels of 7.5 units and 1500 x 750
    // pixels of 2 units.
    QImage screen = ColourImage(400, 200);
    QImage band = MonoImage(1500, 750, 1);
    render(screen, 96);
    render(band, 360);
    double ratio = 360.0 / 96.0;
    int s = CountPixels(screen, 0), b = CountPixels(band, 0);
    // Areas grow with the square of the resolution ratio, 3.75 * 3.75 = 14.06. The 3 % margin
    // allows for edges rounded to whole pixels.
    EXPECT_NEAR(double(b) / s, ratio * ratio, ratio * ratio * 0.03);
    CRect sb = InkBox(screen, 0xFFFFFFFF), bb = InkBox(band, 0xFFFFFFFF);
    // One screen pixel is 3.75 band pixels, so the edges may differ by that much and no more.
    EXPECT_NEAR(bb.left, sb.left * ratio, ratio);
    EXPECT_NEAR(bb.right, sb.right * ratio, ratio);
    EXPECT_NEAR(bb.top, sb.top * ratio, ratio);
    EXPECT_NEAR(bb.bottom, sb.bottom * ratio, ratio);
    // Without a pen the filled shapes lose their right and bottom pixel.
    EXPECT_TRUE(sb == CRect(20, 20, 359, 119));
}

} // namespace

// Setters of positions answer the previous position, also when the output and the
// attribute context are one context.
TEST(GdiState, PositionSettersAnswerThePreviousPosition) {
    QImage img = ColourImage(8, 8);
    CDC dc;
    ASSERT_TRUE(dc.CreateImageDC(&img));
    dc.MoveTo(1, 2);
    // A CDC can hold an output and an attribute handle. If a setter wrote through both while they
    // name one context and answered from the second call, it would return (5, 6), the position
    // just set, and not (1, 2).
    EXPECT_EQ(dc.MoveTo(5, 6), CPoint(1, 2));
    EXPECT_EQ(dc.GetCurrentPosition(), CPoint(5, 6));
    dc.SetBrushOrg(3, 4);
    EXPECT_EQ(dc.SetBrushOrg(7, 1), CPoint(3, 4));
    EXPECT_EQ(dc.GetBrushOrg(), CPoint(7, 1));
}
