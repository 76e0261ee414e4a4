// Figures that reach far outside the target. Drawing clips each figure to the target
// before rasterising it; the pixels inside must be exactly those the unclipped
// rasteriser gave. far_figures.png holds those pixels (one 180 x 180 band per case,
// made by the unclipped rasteriser); ZV_UPDATE_GOLDEN=1 rewrites it.
#include "gdi_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace {

// Side of one square band in pixels. The golden picture is as wide as this and this many rows high
// for each case, so changing it, or the number or order of cases, means rewriting far_figures.png.
constexpr int kSize = 180;
constexpr double kPi = 3.14159265358979323846;

// Angles run counterclockwise from the positive x axis; y grows downwards, hence the minus before
// the sine. From (95, 85) at 90 degrees and distance 2e5 the result is (95, -199915). Rounding
// moves each far end by at most half a unit per axis.
POINT Far(POINT from, double degrees, double distance) {
    double a = degrees * kPi / 180.0;
    return POINT{LONG(std::lround(from.x + distance * std::cos(a))),
                 LONG(std::lround(from.y - distance * std::sin(a)))};
}

// Lines from points inside the image to ends far away, one every 7.5 degrees.
void Spokes(CDC& dc, double distance) {
    // 48 steps of 7.5 degrees make one full turn. The start points stay within x 70 to 106 and y
    // 60 to 108. The extra tilt is zero whenever i divides by 3, so the axis and 45 degree
    // directions (i = 0, 6, 12 and so on) stay exact while others, such as 97.8 degrees for i =
    // 13, are slightly skewed.
    for (int i = 0; i < 48; ++i) {
        POINT from{70 + (i % 5) * 9, 60 + (i % 7) * 8};
        POINT to = Far(from, i * 7.5 + 0.3 * (i % 3), distance);
        dc.MoveTo(from.x, from.y);
        dc.LineTo(to.x, to.y);
    }
}

// Lines whose two ends both lie far outside, passing through the image.
void Chords(CDC& dc, double distance) {
    for (int i = 0; i < 24; ++i) {
        // The remainders keep mid within x 20 to 159 and y 30 to 149, so each chord crosses the
        // image. For i = 5 it is (65, 55).
        POINT mid{20 + (i * 37) % 140, 30 + (i * 53) % 120};
        double angle = i * 15.0 + 2.5;
        // The two ends lie at different distances, so the image is not halfway along the line. As
        // i covers a full turn, chords i and i + 12 run in opposite directions, which tests
        // clipping at both the start and the end.
        POINT a = Far(mid, angle, distance), b = Far(mid, angle + 180.0, distance * 0.7);
        dc.MoveTo(a.x, a.y);
        dc.LineTo(b.x, b.y);
    }
}

// The position in the vector decides which band of the golden picture a case is compared with; the
// name only labels a failure, and several cases share one.
struct Case {
    const char* name;
    std::function<void(CDC&)> draw;
};

// Runs f while a temporary pen is selected. The old pen goes back before the local pen is
// destroyed, so the context is never left holding a dead object. f is called at once and not kept,
// which is why callers may capture by reference.
template <class F> void WithPen(CDC& dc, int style, int width, F&& f) {
    CPen pen(style, width, RGB(0, 0, 0));
    CPen* old = dc.SelectObject(&pen);
    f();
    dc.SelectObject(old);
}

// Builds the cases in band order, 35 in all, giving a picture 6300 rows high. A case inserted in
// the middle shifts every later band.
std::vector<Case> Cases() {
    std::vector<Case> c;
    // The outer lambdas run long after this loop has ended, so they copy the distance; the same
    // holds for style, mode, width and r further down.
    for (double d : {1e5, 1e6}) {
        c.push_back(
            {"thin spokes", [d](CDC& dc) { WithPen(dc, PS_SOLID, 0, [&] { Spokes(dc, d); }); }});
        c.push_back(
            {"thin chords", [d](CDC& dc) { WithPen(dc, PS_SOLID, 1, [&] { Chords(dc, d); }); }});
        c.push_back(
            {"wide spokes", [d](CDC& dc) { WithPen(dc, PS_SOLID, 5, [&] { Spokes(dc, d); }); }});
        c.push_back(
            {"wide chords", [d](CDC& dc) { WithPen(dc, PS_SOLID, 8, [&] { Chords(dc, d); }); }});
    }
    for (int style : {PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT})
        for (double d : {1e5, 1e6})
            c.push_back({"dashed chords", [style, d](CDC& dc) {
                             // Gaps in the back colour: they must keep their phase too.
                             dc.SetBkColor(RGB(255, 255, 255));
                             // OPAQUE paints the gaps of a dashed line in the back colour and
                             // TRANSPARENT leaves them alone. The dotted style takes the
                             // transparent path and the other three the opaque one.
                             dc.SetBkMode(style == PS_DOT ? TRANSPARENT : OPAQUE);
                             // On the black left half, x below 90, a black dash changes nothing,
                             // so the chords can show there only through painted gaps. On the
                             // right half the black dashes themselves show.
                             dc.FillSolidRect(0, 0, kSize / 2, kSize, RGB(0, 0, 0));
                             dc.SetBkMode(style == PS_DOT ? TRANSPARENT : OPAQUE);
                             WithPen(dc, style, 1, [&] { Chords(dc, d); });
                             // R2_NOT inverts what is already there whatever the pen colour, so a
                             // pixel touched twice flips back. A cut line that repeats or skips a
                             // pixel therefore changes the picture.
                             dc.SetROP2(R2_NOT);
                             WithPen(dc, style, 1, [&] { Spokes(dc, d); });
                         }});
    c.push_back({"xor spokes over a fill", [](CDC& dc) {
                     dc.FillSolidRect(30, 30, 100, 100, RGB(0, 0, 0));
                     dc.SetROP2(R2_XORPEN);
                     // The pen must be white: XOR with black would change nothing. White turns the
                     // black fill white under the lines and the white surroundings black, and
                     // where two spokes cross the second undoes the first.
                     CPen pen(PS_SOLID, 1, RGB(255, 255, 255));
                     CPen* old = dc.SelectObject(&pen);
                     Spokes(dc, 3e5);
                     dc.SelectObject(old);
                 }});
    c.push_back({"polyline", [](CDC& dc) {
                     // Points 2, 4 and 6 lie inside the image and the others far outside, so each
                     // segment has one end to be cut and the line also turns corners inside the
                     // picture.
                     std::vector<POINT> p{{-100000, 40}, {90, 90},         {400000, -300000},
                                          {50, 170},     {-20000, 900000}, {170, 10}};
                     WithPen(dc, PS_SOLID, 1, [&] { dc.Polyline(p.data(), int(p.size())); });
                     // Shifts the points right by 7 so that the wide line does not simply retrace
                     // the thin one.
                     for (POINT& q : p)
                         q.x += 7;
                     WithPen(dc, PS_SOLID, 4, [&] { dc.Polyline(p.data(), int(p.size())); });
                 }});
    for (int mode : {ALTERNATE, WINDING})
        for (int width : {1, 6})
            c.push_back(
                {"star polygon", [mode, width](CDC& dc) {
                     // The centre of the star has winding number 2, so ALTERNATE leaves it
                     // unfilled while WINDING covers it with the hatch.
                     dc.SetPolyFillMode(mode);
                     std::vector<POINT> p;
                     // Steps of 144 degrees visit every second corner of a pentagon (90, 234, 18,
                     // 162 and 306 degrees), which makes the edges cross. The corner at 18 degrees
                     // is five times as far out. The nearest edges pass about 62000 units from
                     // (95, 85), so the whole image lies within the inner pentagon.
                     for (int i = 0; i < 5; ++i)
                         p.push_back(Far(POINT{95, 85}, 90 + i * 144.0, i == 2 ? 1e6 : 2e5));
                     CBrush brush(HS_DIAGCROSS, RGB(0, 0, 0));
                     CBrush* oldBrush = dc.SelectObject(&brush);
                     WithPen(dc, PS_SOLID, width, [&] { dc.Polygon(p.data(), int(p.size())); });
                     dc.SelectObject(oldBrush);
                 }});
    c.push_back({"polygons with a hole", [](CDC& dc) {
                     POINT p[] = {{-300000, -200000}, {500000, -100000}, {200000, 700000}, {40, 40},
                                  {140, 50},          {120, 150},        {30, 130}};
                     // The first three points form a huge triangle around the image and the next
                     // four a small quadrilateral inside it. Under the default ALTERNATE mode the
                     // area covered twice stays empty, so the image is black with a hole outlined
                     // by the dashed pen. The counts must add up to the seven points in p.
                     INT counts[] = {3, 4};
                     CBrush brush(RGB(0, 0, 0));
                     CBrush* oldBrush = dc.SelectObject(&brush);
                     WithPen(dc, PS_DASH, 1, [&] { dc.PolyPolygon(p, counts, 2); });
                     dc.SelectObject(oldBrush);
                 }});
    for (int width : {1, 7})
        c.push_back({"huge ellipses and rectangles", [width](CDC& dc) {
                         // With the default white brush each shape would paint over the outlines
                         // drawn before it; the null brush leaves only outlines. Of the rectangle,
                         // the left edge at x = 20 and the bottom edge near y = 160 cross the
                         // image.
                         dc.SelectStockObject(NULL_BRUSH);
                         WithPen(dc, PS_SOLID, width, [&] {
                             dc.Ellipse(-200000, -3000, 150, 120000);
                             dc.Ellipse(60, -150000, 250000, 170);
                             dc.Rectangle(20, -900000, 800000, 160);
                             dc.RoundRect(-500000, 40, 130, 500000, 300000, 200000);
                         });
                     }});
    c.push_back({"inside frame", [](CDC& dc) {
                     CBrush brush(HS_BDIAGONAL, RGB(0, 0, 0));
                     CBrush* oldBrush = dc.SelectObject(&brush);
                     // PS_INSIDEFRAME keeps the whole 9 unit outline within the bounding box,
                     // where a plain solid pen would lie centred on it.
                     WithPen(dc, PS_INSIDEFRAME, 9, [&] { dc.Ellipse(-90000, 20, 160, 300000); });
                     dc.SelectObject(oldBrush);
                 }});
    c.push_back({"clip region", [](CDC& dc) {
                     CRgn rgn;
                     rgn.CreateEllipticRgn(20, 10, 170, 160);
                     // Two limits now apply together, the target's edges and this ellipse. Pixels
                     // outside the ellipse must stay untouched even where a line crosses them.
                     dc.SelectClipRgn(&rgn);
                     WithPen(dc, PS_SOLID, 1, [&] { Spokes(dc, 1e6); });
                     WithPen(dc, PS_SOLID, 3, [&] { Chords(dc, 2e5); });
                 }});
    // Arcs, chords and pies of ellipses reaching far out whose outline passes through
    // the image: ends inside and outside, both directions, thin, dashed and wide pens.
    for (double r : {1e5, 1e6})
        for (int width : {0, 1, 6}) {
            // In GDI a dashed style takes effect only with a pen at most one unit wide, so width 1
            // carries the dashes and widths 0 and 6 are solid.
            const int style = width == 1 ? PS_DASHDOT : PS_SOLID;
            c.push_back(
                {"far arcs, chords and pies", [r, width, style](CDC& dc) {
                     CBrush brush(HS_FDIAGONAL, RGB(0, 0, 0));
                     CBrush* oldBrush = dc.SelectObject(&brush);
                     // i % 3 picks arc, chord or pie, so each kind is drawn twice. At 10^5 the two
                     // drawings of a kind also differ in direction, because i and i + 3 have
                     // different parity.
                     for (int i = 0; i < 6; ++i) {
                         const double toward = i * 61.0 + 7; // from the centre
                         // The horizontal radius is 1, 1.3 or 1.6 times r, following i % 3: the
                         // arcs belong to circles, the chords and pies to ever flatter ellipses.
                         const double rx = r * (1 + 0.3 * (i % 3)), ry = r;
                         const POINT on{50 + i * 17, 40 + (i * 29) % 100};
                         const double a = toward * kPi / 180;
                         // Works back from a point inside the image to the centre, so the outline
                         // is sure to pass through the image. For i = 0 and r = 1e5 the angle is 7
                         // degrees and the point (50, 40), which puts the centre near (-99205,
                         // 12227).
                         const double cx = on.x - rx * std::cos(a), cy = on.y + ry * std::sin(a);
                         const CRect box(LONG(std::lround(cx - rx)), LONG(std::lround(cy - ry)),
                                         LONG(std::lround(cx + rx)), LONG(std::lround(cy + ry)));
                         // Radials a little before and after the point on the outline
                         // (60 and 40 pixels of arc): the short way round, the long way
                         // (clockwise) or a whole turn.
                         const POINT c0{LONG(std::lround(cx)), LONG(std::lround(cy))};
                         // A length of 60 along a circle of radius r is 60 / r radians; the rest
                         // turns that into degrees, about 0.034 at r = 1e5. Only the direction of
                         // a radial matters to GDI, so its end need not lie on the ellipse.
                         const POINT p1 = Far(c0, toward - 60.0 / r * 180 / kPi, r);
                         const POINT p2 = Far(c0, toward + 40.0 / r * 180 / kPi, r);
                         // At 10^6 only the short arcs: the long ones walk millions of
                         // points for their dash phase (slow in the sanitizer build),
                         // and their pixels follow the last bit of the sines, which
                         // differs between optimised and unoptimised builds; 10^5
                         // shows the cut figures with every pen.
                         const bool shortOnly = r > 1e5;
                         dc.SetArcDirection(i % 2 && !shortOnly ? AD_CLOCKWISE
                                                                : AD_COUNTERCLOCKWISE);
                         WithPen(dc, style, width, [&] {
                             // Equal start and end points mean a whole turn. That happens only for
                             // the arc with i = 3 at 10^5; the chord and pie branches do not use
                             // q.
                             const POINT q = i == 3 && !shortOnly ? p1 : p2;
                             const LONG l = box.left, t = box.top, r2 = box.right, b = box.bottom;
                             switch (i % 3) {
                             case 0:
                                 dc.Arc(l, t, r2, b, p1.x, p1.y, q.x, q.y);
                                 break;
                             case 1:
                                 dc.Chord(l, t, r2, b, p1.x, p1.y, p2.x, p2.y);
                                 break;
                             default:
                                 // Counterclockwise from p1 to p2 is the short way. With the
                                 // points swapped at 10^5, the pie for i = 2 goes counterclockwise
                                 // the long way and covers nearly the whole ellipse, while i = 5
                                 // goes clockwise and is a thin wedge.
                                 if (shortOnly)
                                     dc.Pie(l, t, r2, b, p1.x, p1.y, p2.x, p2.y);
                                 else
                                     dc.Pie(l, t, r2, b, p2.x, p2.y, p1.x, p1.y);
                                 break;
                             }
                         });
                     }
                     dc.SelectObject(oldBrush);
                 }});
        }
    c.push_back({"pie whose centre and radials cross the image", [](CDC& dc) {
                     CBrush brush(HS_CROSS, RGB(0, 0, 0));
                     CBrush* oldBrush = dc.SelectObject(&brush);
                     WithPen(dc, PS_DOT, 1, [&] {
                         // The box is symmetrical about (90, 80), so the pie's centre is inside
                         // the image and both dotted radials leave through its edges. The curved
                         // part is hundreds of thousands of units away.
                         dc.Pie(-400000 + 90, -300000 + 80, 400000 + 90, 300000 + 80, 90 + 5000,
                                80 - 4000, 90 - 3000, 80 + 5000);
                     });
                     WithPen(dc, PS_SOLID, 3, [&] {
                         dc.Chord(-250000, -20, 250000, 500000, -250000, 100, 250000, 300);
                     });
                     dc.SelectObject(oldBrush);
                 }});
    c.push_back({"scaled mapping", [](CDC& dc) {
                     dc.SetMapMode(MM_ANISOTROPIC);
                     // The mode must already be anisotropic, because GDI ignores new extents in
                     // the fixed modes. 720 onto 72 gives ten logical units per pixel, so the pen
                     // of 30 is 3 pixels wide, the pen of 0 stays one pixel, and spokes of 4e6
                     // reach 400000 pixels.
                     dc.SetWindowExt(720, 720);
                     dc.SetViewportExt(72, 72);
                     dc.SetWindowOrg(-100, -50);
                     WithPen(dc, PS_SOLID, 0, [&] { Spokes(dc, 4e6); });
                     WithPen(dc, PS_SOLID, 30, [&] { Chords(dc, 2e6); });
                 }});
    return c;
}

// Gives each case a fresh image and context, so no mapping, clip region or drawing mode leaks into
// the next one. The context is deleted before the image it draws into is returned.
QImage DrawCase(const Case& c) {
    QImage img = MonoImage(kSize, kSize, 1);
    CDC dc;
    EXPECT_TRUE(dc.CreateImageDC(&img));
    dc.SaveDC();
    c.draw(dc);
    // Goes back to the state saved just before the case ran, which also takes out stock objects
    // that a case selected and left in place.
    dc.RestoreDC(-1);
    dc.DeleteDC();
    return img;
}

std::string GoldenPath() {
    return std::string(ZV_TEST_SOURCE_DIR) + "/fixtures/far_figures.png";
}

} // namespace

TEST(GdiFarFigures, PixelsInsideMatchTheUnclippedRasteriser) {
    std::vector<Case> cases = Cases();
    // QImage does not clear its memory here; the loop below fills every row, case i starting at
    // row 180 * i.
    QImage all(kSize, kSize * int(cases.size()), QImage::Format_Mono);
    all.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (std::size_t i = 0; i < cases.size(); ++i) {
        QImage one = DrawCase(cases[i]);
        // Copies raw bits, not colours. This works because both images are one bit deep and
        // equally wide: 180 pixels take 23 bytes, padded to 24 per row.
        for (int y = 0; y < kSize; ++y)
            std::memcpy(all.scanLine(int(i) * kSize + y), one.constScanLine(y),
                        std::size_t(one.bytesPerLine()));
    }
    // Only the presence of the variable counts, so even a value of 0 rewrites the file. The test
    // then returns without comparing anything.
    if (std::getenv("ZV_UPDATE_GOLDEN")) {
        ASSERT_TRUE(all.save(QString::fromStdString(GoldenPath()), "PNG"));
        return;
    }
    QImage golden(QString::fromStdString(GoldenPath()));
    // A missing or unreadable file gives a null image. This check and the size check must stop the
    // test, since the pixel loops below index both pictures by the same coordinates.
    ASSERT_FALSE(golden.isNull());
    ASSERT_EQ(golden.size(), all.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // pixel() looks colours up in each image's own table, so the loaded PNG may have another
        // depth or table order. The mask drops alpha.
        int differ = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                differ += (golden.pixel(x, int(i) * kSize + y) & 0xFFFFFF) !=
                          (all.pixel(x, int(i) * kSize + y) & 0xFFFFFF);
        // A non-fatal check, so one run reports every case that differs and how many pixels are
        // wrong.
        EXPECT_EQ(differ, 0) << "case " << i << ": " << cases[i].name;
    }
}

// Figures across the whole coordinate range: only what lies inside is drawn, and the
// ends' arithmetic does not overflow.
TEST(GdiFarFigures, FiguresAcrossTheWholeCoordinateRange) {
    constexpr LONG kMin = std::numeric_limits<LONG>::min(), kMax = std::numeric_limits<LONG>::max();
    struct Expect {
        const char* name;
        std::function<void(CDC&)> draw;
        // States for each of the 180 x 180 pixels whether it must be black, so no golden file is
        // needed here.
        std::function<bool(int x, int y)> black;
    };
    std::vector<Expect> table{
        {"vertical line to 2e9",
         [](CDC& dc) {
             dc.MoveTo(0, 0);
             dc.LineTo(0, 2000000000);
         },
         [](int x, int) { return x == 0; }},
        {"diagonal across the range",
         [](CDC& dc) {
             // The two ends are 4e9 apart on each axis, more than a 32-bit LONG can hold, so a
             // difference taken in LONG would overflow.
             dc.MoveTo(-2000000000, -2000000000);
             dc.LineTo(2000000000, 2000000000);
         },
         [](int x, int y) { return x == y; }},
        {"wide vertical line",
         [](CDC& dc) {
             // A pen of 5 centred on x = 90 covers columns 88 to 92.
             CPen pen(PS_SOLID, 5, RGB(0, 0, 0));
             CPen* old = dc.SelectObject(&pen);
             dc.MoveTo(90, kMin);
             dc.LineTo(90, kMax);
             dc.SelectObject(old);
         },
         [](int x, int) { return x >= 88 && x <= 92; }},
        {"polygon over the 32-bit range",
         [](CDC& dc) {
             POINT p[] = {{kMin, kMin}, {kMax, kMin}, {kMax, kMax}, {kMin, kMax}};
             CBrush brush(RGB(0, 0, 0));
             CBrush* old = dc.SelectObject(&brush);
             // Without a pen only the fill can blacken pixels, so the outline cannot hide a gap in
             // it.
             dc.SelectStockObject(NULL_PEN);
             dc.Polygon(p, 4);
             dc.SelectObject(old);
         },
         [](int, int) { return true; }},
        {"ellipse over the range, its left side inside",
         [](CDC& dc) {
             dc.SelectStockObject(NULL_BRUSH);
             // The curve is so flat here that over 180 rows it leaves x = 10 by far less than a
             // pixel, hence a straight column is expected.
             dc.Ellipse(10, -1000000000, 2000000000, 1000000000);
         },
         [](int x, int) { return x == 10; }},
        {"whole arc over the range, its left side inside",
         [](CDC& dc) { dc.Arc(10, -1000000000, 2000000000, 1000000000, 0, 0, 0, 0); },
         [](int x, int) { return x == 10; }},
    };
    // Pies and chords of the circle over the whole range, centred at (-1, -1): which
    // side holds the image depends only on the direction.
    for (int dir : {AD_COUNTERCLOCKWISE, AD_CLOCKWISE}) {
        const bool filled = dir == AD_CLOCKWISE;
        table.push_back({filled ? "pie over the range: the quarter below right"
                                : "pie over the range: the rest",
                         [dir](CDC& dc) {
                             CBrush brush(RGB(0, 0, 0));
                             CBrush* old = dc.SelectObject(&brush);
                             dc.SelectStockObject(NULL_PEN);
                             dc.SetArcDirection(dir);
                             // From the centre (-1, -1) the radials point right and down.
                             // Clockwise on screen between them lies the lower right quarter,
                             // which holds every pixel from (0, 0) on; counterclockwise gives the
                             // other three quarters and leaves the image white.
                             dc.Pie(kMin, kMin, kMax, kMax, 1000, -1, -1, 1000);
                             dc.SelectObject(old);
                         },
                         [filled](int, int) { return filled; }});
        table.push_back({filled ? "chord over the range: the lower half"
                                : "chord over the range: the upper half",
                         [dir](CDC& dc) {
                             CBrush brush(RGB(0, 0, 0));
                             CBrush* old = dc.SelectObject(&brush);
                             dc.SelectStockObject(NULL_PEN);
                             dc.SetArcDirection(dir);
                             // The radials point right and left, so the straight side runs along y
                             // = -1, just above the image. Clockwise from right to left passes
                             // below it and takes in the whole image.
                             dc.Chord(kMin, kMin, kMax, kMax, 1000, -1, -1000, -1);
                             dc.SelectObject(old);
                         },
                         [filled](int, int) { return filled; }});
    }
    for (const Expect& e : table) {
        QImage img = MonoImage(kSize, kSize, 1);
        CDC dc;
        ASSERT_TRUE(dc.CreateImageDC(&img));
        e.draw(dc);
        dc.DeleteDC();
        int wrong = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                wrong += ((img.pixel(x, y) & 0xFFFFFF) == 0) != e.black(x, y);
        EXPECT_EQ(wrong, 0) << e.name;
    }
}
