// Combining and eroding regions, which every filled shape, thin outline and
// region frame goes through: each must give exactly the pixels its rule names,
// in the one band form.
#include "platform/gdi/gdidefs.h"
#include "platform/gdi/region.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The definition itself: the region and its copies moved left, right, up and down.
PixelRegion ErodedByDefinition(const PixelRegion& r, int w, int h) {
    // Offset moves a region in place, so each direction needs its own copy. A pixel survives if it
    // and the four pixels exactly w to each side and h above and below are in the region; pixels
    // in between are not looked at. A span 0 to 10 with w = 2 gives 2 to 10 and 0 to 8, which meet
    // in 2 to 8.
    PixelRegion a = r, b = r, c = r, d = r;
    a.Offset(w, 0);
    b.Offset(-w, 0);
    c.Offset(0, h);
    d.Offset(0, -h);
    return r & a & b & c & d;
}

// Writes one line per band, its rows and then its x values, so that a failed comparison shows both
// regions in full.
std::string Describe(const PixelRegion& r) {
    std::ostringstream s;
    for (const PixelRegion::Band& b : r.Bands()) {
        s << b.top << '-' << b.bottom << ':';
        for (int x : b.xs)
            s << ' ' << x;
        s << '\n';
    }
    return s.str();
}

TEST(PixelRegionErode, KeepsThePixelsWhoseNeighboursAreAllInside) {
    const POINT star[] = {{20, 0}, {32, 38}, {0, 14}, {40, 14}, {8, 38}};
    const POINT zigzag[] = {{0, 0}, {30, 0}, {30, 5}, {5, 5}, {5, 10}, {30, 10}, {30, 15}, {0, 15}};
    const struct {
        const char* what;
        PixelRegion region;
    } shapes[] = {
        {"nothing", PixelRegion()},
        {"one pixel", PixelRegion(RECT{3, 4, 4, 5})},
        {"a one-pixel line", PixelRegion(RECT{0, 7, 50, 8})},
        {"a rectangle", PixelRegion(RECT{-5, -3, 17, 9})},
        {"a small ellipse", PixelRegion::Ellipse(0, 0, 7, 5)},
        {"a wide ellipse", PixelRegion::Ellipse(10, 20, 130, 61)},
        {"a rounded rectangle", PixelRegion::RoundRect(0, 0, 90, 30, 24, 16)},
        {"a star with a hole", PixelRegion::FromPolygon(star, 5, ALTERNATE)},
        {"a star filled", PixelRegion::FromPolygon(star, 5, WINDING)},
        {"an E", PixelRegion::FromPolygon(zigzag, 8, ALTERNATE)},
        {"apart and one gap wide",
         PixelRegion::FromRects(
             {{0, 0, 10, 10}, {11, 0, 20, 10}, {0, 12, 20, 13}, {3, 13, 5, 40}})},
        {"a ring", PixelRegion::Ellipse(0, 0, 60, 60) - PixelRegion::Ellipse(10, 10, 50, 50)},
    };
    // Covers a zero on either axis, unequal distances, and steps wider than the gaps. By 4,4 the
    // pixel (8, 5) of the shape with a gap at x = 10 survives, because (4, 5) and (12, 5) are both
    // inside; an erosion that shrank each span separately would lose it.
    const std::pair<int, int> distances[] = {{1, 1}, {0, 1}, {1, 0}, {2, 1}, {1, 3}, {4, 4}};
    for (const auto& s : shapes)
        for (auto [w, h] : distances) {
            SCOPED_TRACE(std::string(s.what) + " by " + std::to_string(w) + "," +
                         std::to_string(h));
            const PixelRegion expected = ErodedByDefinition(s.region, w, h);
            const PixelRegion eroded = s.region.Erode(w, h);
            EXPECT_TRUE(eroded == expected) << Describe(eroded) << "instead of\n"
                                            << Describe(expected);
        }
    // The boundary of a shape is what erosion by one pixel takes away.
    const PixelRegion ellipse = PixelRegion::Ellipse(0, 0, 30, 20);
    EXPECT_TRUE(ellipse.Boundary() == ellipse - ErodedByDefinition(ellipse, 1, 1));
    // In a shape two pixels wide every pixel has a side neighbour outside, so erosion leaves
    // nothing and the boundary is the whole shape.
    EXPECT_TRUE(PixelRegion(RECT{0, 0, 2, 9}).Boundary() == PixelRegion(RECT{0, 0, 2, 9}));
}

// Runs all 25 ordered pairs through four operations. Pairing a shape with itself and with the
// empty region covers the degenerate results, and having both orders matters for RGN_DIFF, which
// is not symmetrical.
TEST(PixelRegionCombine, EveryPixelFollowsTheOperation) {
    const POINT star[] = {{20, 0}, {32, 38}, {0, 14}, {40, 14}, {8, 38}};
    const PixelRegion shapes[] = {
        PixelRegion(),
        PixelRegion(RECT{5, 5, 30, 30}),
        PixelRegion::Ellipse(0, 0, 41, 29),
        PixelRegion::FromPolygon(star, 5, ALTERNATE),
        PixelRegion::FromRects(
            {{0, 0, 10, 10}, {11, 0, 20, 10}, {0, 12, 40, 13}, {10, 20, 11, 21}}),
    };
    const int ops[] = {RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF};
    for (const PixelRegion& a : shapes)
        for (const PixelRegion& b : shapes)
            for (int op : ops) {
                SCOPED_TRACE(Describe(a) + "with\n" + Describe(b) + "op " + std::to_string(op));
                const PixelRegion r = PixelRegion::Combine(a, b, op);
                int wrong = 0;
                // The shapes lie within x 0 to 40 and y 0 to 37, so the window leaves a margin on
                // every side where a stray pixel would be counted.
                for (int y = -2; y < 42; ++y)
                    for (int x = -2; x < 44; ++x) {
                        const bool ia = a.Contains(x, y), ib = b.Contains(x, y);
                        // Applies the operation to the two membership answers for one pixel; the
                        // last branch is RGN_DIFF, in a but not in b.
                        const bool want = op == RGN_AND   ? ia && ib
                                          : op == RGN_OR  ? ia || ib
                                          : op == RGN_XOR ? ia != ib
                                                          : ia && !ib;
                        wrong += r.Contains(x, y) != want;
                    }
                EXPECT_EQ(wrong, 0) << Describe(r);
                // Bands hold sorted, apart pairs and are never empty.
                for (const PixelRegion::Band& band : r.Bands()) {
                    EXPECT_FALSE(band.xs.empty());
                    // Strictly rising values rule out both empty spans and spans that touch: 0 10
                    // 11 20 passes, while 0 10 10 20 fails because it should have been the single
                    // span 0 20.
                    for (std::size_t i = 1; i < band.xs.size(); ++i)
                        EXPECT_LT(band.xs[i - 1], band.xs[i]);
                }
            }
}

} // namespace
