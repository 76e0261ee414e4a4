/*
 * Pins down the integer rounding of MulDiv and the edge rules of CRect. In the rectangle test r
 * stays at (10, 20, 30, 40) until the last steps inflate and move it, so the set operations before
 * them all work on that value.
 */
#include "platform/core/geometry.h"

#include <gtest/gtest.h>

#include <climits>

TEST(MulDiv, RoundsHalfAwayFromZeroAndReportsFailures) {
    struct Case {
        int a, b, c, expected;
    };
    const Case cases[] = {
        {10, 3, 4, 8},   // 7.5 -> 8
        {-10, 3, 4, -8}, // -7.5 -> -8
        {10, -3, -4, 8},
        {5, 1, 2, 3}, // 2.5 -> 3
        {-5, 1, 2, -3},
        {7, 1, 3, 2}, // 2.33 -> 2
        {720, 96, 720, 96},
        {1, 1, 0, -1},       // zero divisor
        {INT_MAX, 2, 1, -1}, // overflow
        {INT_MAX, 1, 1, INT_MAX},
        {INT_MIN, 1, 1, INT_MIN},
    };
    // Failure is reported as -1, which is also a possible true quotient, so the result alone can't
    // tell the two apart.
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(CRect, EdgesAndSetOperations) {
    CRect r(10, 20, 30, 40);
    EXPECT_TRUE(r.PtInRect(CPoint(10, 20)));
    EXPECT_FALSE(r.PtInRect(CPoint(30, 25))); // right edge excluded
    EXPECT_FALSE(r.PtInRect(CPoint(15, 40))); // bottom edge excluded

    CRect flipped(30, 40, 10, 20);
    EXPECT_TRUE(flipped.IsRectEmpty());
    flipped.NormalizeRect();
    EXPECT_EQ(flipped, r);

    CRect i;
    EXPECT_TRUE(i.IntersectRect(r, CRect(25, 35, 50, 50)));
    EXPECT_EQ(i, CRect(25, 35, 30, 40));
    // The right edge at 30 is excluded, so a rectangle starting there shares no point with r, and
    // the earlier result in i is cleared.
    EXPECT_FALSE(i.IntersectRect(r, CRect(30, 20, 40, 40))); // touching edges only
    EXPECT_TRUE(i.IsRectNull());

    CRect u;
    EXPECT_TRUE(u.UnionRect(r, CRect())); // empty operand ignored
    EXPECT_EQ(u, r);
    EXPECT_TRUE(u.UnionRect(r, CRect(0, 0, 5, 5)));
    EXPECT_EQ(u, CRect(0, 0, 30, 40));

    // Each side moves outwards, so the width grows by 4 to 24 and the height by 6 to 26.
    r.InflateRect(2, 3);
    EXPECT_EQ(r, CRect(8, 17, 32, 43));
    r.OffsetRect(-8, -17);
    EXPECT_EQ(r.TopLeft(), CPoint(0, 0));
    EXPECT_EQ(r.Size(), CSize(24, 26));
}
