// Glyph outlines to polygons: byte fixtures of the outline records and real glyphs.
#include "text_test_util.h"

#include "platform/gdi/font.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Outline records, written the way the font service hands them out.
class Outline {
public:
    void Polygon(double x, double y) {
        m_header = m_bytes.size();
        PutDword(m_bytes, 0); // patched in End
        PutDword(m_bytes, TT_POLYGON_TYPE);
        Fixed(x);
        Fixed(y);
    }
    void Curve(WORD kind, const std::vector<std::pair<double, double>>& pts) {
        PutWord(m_bytes, kind);
        PutWord(m_bytes, WORD(pts.size()));
        for (auto [x, y] : pts) {
            Fixed(x);
            Fixed(y);
        }
    }
    void End() {
        DWORD cb = DWORD(m_bytes.size() - m_header);
        std::memcpy(&m_bytes[m_header], &cb, 4);
    }
    const Bytes& bytes() const { return m_bytes; }
    Bytes& bytes() { return m_bytes; }

private:
    void Fixed(double v) { PutDword(m_bytes, DWORD(LONG(v * 65536.0))); }
    Bytes m_bytes;
    size_t m_header = 0;
};

Outline Square(double x, double y, double size) {
    Outline o;
    o.Polygon(x, y);
    o.Curve(TT_PRIM_LINE, {{x + size, y}, {x + size, y + size}, {x, y + size}, {x, y}});
    o.End();
    return o;
}

TEST(GlyphPolygons, LineContoursCloseTheirRing) {
    Outline o = Square(10, 20, 30);
    PolygonSet set;
    ASSERT_EQ(
        OutlineToPolygons(o.bytes().data(), DWORD(o.bytes().size()), set, kPolygonCapacity, 64), 1);
    ASSERT_EQ(set.counts, std::vector<INT>{6});
    const POINT want[6] = {{40, 20}, {40, 50}, {10, 50}, {10, 20}, {10, 20}, {40, 20}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(set.points[size_t(i)].x, want[i].x) << i;
        EXPECT_EQ(set.points[size_t(i)].y, want[i].y) << i;
    }
    // Negative fixed-point values take their integer part toward minus infinity.
    Outline neg = Square(-0.5, -1.25, 2);
    OutlineToPolygons(neg.bytes().data(), DWORD(neg.bytes().size()), set, kPolygonCapacity, 64);
    EXPECT_EQ(set.points[3].x, -1);
    EXPECT_EQ(set.points[3].y, -2);
}

TEST(GlyphPolygons, SplinesFlattenByCurvature) {
    struct Case {
        double controlY;
        int pixelUnit, points;
    };
    const Case cases[] = {
        {0.5, 64, 2},       // d = 128: nearly straight
        {33.0 / 64, 64, 4}, // d just above 128
        {8, 64, 8},         // d = 2048
        {0.5, 1, 16},       // a fine resolution flattens more
        {4000, 64, 256},    // the level is capped at 8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.controlY << " at " << c.pixelUnit);
        std::vector<POINT> out;
        int running = 0;
        auto fx = [](double v) { return LONG(v * 65536.0); };
        int n = FlattenSpline(out, POINT{0, 0}, POINT{fx(10), fx(c.controlY)}, POINT{fx(20), 0},
                              running, c.pixelUnit);
        EXPECT_EQ(n, c.points);
        EXPECT_EQ(int(out.size()), c.points);
        EXPECT_EQ(running, c.points);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.back().x, 20); // the segment ends on its end point
        EXPECT_EQ(out.back().y, 0);
    }
    // A second call that would pass 257 points in one running count adds nothing.
    std::vector<POINT> out;
    int running = 200;
    EXPECT_EQ(FlattenSpline(out, POINT{0, 0}, POINT{10 << 16, 4000 << 16}, POINT{20 << 16, 0},
                            running, 64),
              0);
    EXPECT_TRUE(out.empty());
}

// Outlines met again are answered from what was converted before: the answer
// must stay the one for this outline, flattening unit and capacity, whatever
// was converted in between, and the set's own capacity is kept.
TEST(GlyphPolygons, RepeatedOutlinesGiveTheirOwnPolygons) {
    Outline curve;
    curve.Polygon(0, 0);
    curve.Curve(TT_PRIM_QSPLINE, {{10, 40}, {30, 0}, {40, 0}});
    curve.End();
    Outline other = Square(5, 5, 9);
    struct Case {
        const Outline* outline;
        int capacity, pixelUnit;
    };
    const Case cases[] = {{&curve, kPolygonCapacity, 64},
                          {&curve, kPolygonCapacity, 1},
                          {&curve, kOutlineReserve - 1, 64}, // too small for the contour
                          {&other, kPolygonCapacity, 64}};
    std::vector<PolygonSet> first;
    std::vector<int> counts;
    for (const Case& c : cases) {
        PolygonSet set;
        counts.push_back(OutlineToPolygons(c.outline->bytes().data(),
                                           DWORD(c.outline->bytes().size()), set, c.capacity,
                                           c.pixelUnit));
        first.push_back(set);
    }
    EXPECT_NE(first[0].points.size(), first[1].points.size()); // the unit matters
    EXPECT_TRUE(first[2].points.empty());
    PolygonSet& shared = PrimaryPolygons();
    const std::size_t reserved = shared.points.capacity();
    for (int round = 0; round < 2; ++round)
        for (std::size_t i = std::size(cases); i-- > 0;) {
            const Case& c = cases[i];
            EXPECT_EQ(OutlineToPolygons(c.outline->bytes().data(), DWORD(c.outline->bytes().size()),
                                        shared, c.capacity, c.pixelUnit),
                      counts[i]);
            EXPECT_EQ(shared.counts, first[i].counts) << i;
            ASSERT_EQ(shared.points.size(), first[i].points.size()) << i;
            for (std::size_t k = 0; k < shared.points.size(); ++k)
                ASSERT_TRUE(shared.points[k].x == first[i].points[k].x &&
                            shared.points[k].y == first[i].points[k].y)
                    << i << " point " << k;
        }
    EXPECT_GE(shared.points.capacity(), reserved);
}

TEST(GlyphPolygons, SplineRecordsJoinAtMidpoints) {
    Outline o;
    o.Polygon(0, 0);
    // Two controls: two segments, the first ending between them at (20, 10).
    o.Curve(TT_PRIM_QSPLINE, {{10, 20}, {30, 0}, {40, 0}});
    o.End();
    PolygonSet set;
    ASSERT_EQ(
        OutlineToPolygons(o.bytes().data(), DWORD(o.bytes().size()), set, kPolygonCapacity, 64), 1);
    bool sawMid = false;
    for (const POINT& p : set.points)
        sawMid |= p.x == 20 && p.y == 10;
    EXPECT_TRUE(sawMid);
    EXPECT_EQ(set.points[size_t(set.counts[0] - 3)].x, 40); // last curve point, start, first again
}

TEST(GlyphPolygons, SlantAndEmbolden) {
    PolygonSet set;
    set.points = {{0, -100}, {0, 0}, {0, -100}};
    set.counts = {3};
    GLYPHMETRICS gm{};
    gm.gmBlackBoxX = 1;
    gm.gmBlackBoxY = 100;
    gm.gmptGlyphOrigin = POINT{0, 100};
    SlantPolygons(set, gm, 0);
    EXPECT_EQ(set.points[0].x, 38);
    EXPECT_EQ(set.points[1].x, 0);
    EXPECT_EQ(gm.gmptGlyphOrigin.x, 0);
    // At 900 the shear runs along y.
    PolygonSet tall;
    tall.points = {{100, 0}};
    tall.counts = {1};
    SlantPolygons(tall, gm, 900);
    EXPECT_EQ(tall.points[0].y, 38);

    // Thickening a square: w = 1 acts as w = 3, one unit on every side.
    Outline o = Square(0, 0, 10);
    PolygonSet a, b;
    OutlineToPolygons(o.bytes().data(), DWORD(o.bytes().size()), a, kPolygonCapacity, 64);
    b = a;
    GLYPHMETRICS ga{}, gb{};
    ga.gmBlackBoxX = gb.gmBlackBoxX = 10;
    EmboldenPolygons(a, ga, 1);
    EmboldenPolygons(b, gb, 3);
    EXPECT_EQ(a.points.size(), b.points.size());
    for (size_t i = 0; i < a.points.size(); ++i)
        EXPECT_TRUE(a.points[i].x == b.points[i].x && a.points[i].y == b.points[i].y) << i;
    EXPECT_EQ(ga.gmptGlyphOrigin.x, -1);
    EXPECT_EQ(ga.gmBlackBoxX, 12u);
    LONG minX = 99, maxX = -99, minY = 99, maxY = -99;
    for (const POINT& p : a.points) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    EXPECT_EQ(maxX - minX, 12);
    EXPECT_EQ(maxY - minY, 12);
}

TEST(GlyphPolygons, ManyContoursAndHugeGrowthStayInBounds) {
    // Six hundred contours: every one is kept (the count arrays grow).
    Outline many;
    for (int i = 0; i < 600; ++i) {
        Outline sq = Square(i * 3, 0, 2);
        many.bytes().insert(many.bytes().end(), sq.bytes().begin(), sq.bytes().end());
    }
    PolygonSet& set = PrimaryPolygons();
    int polygons = OutlineToPolygons(many.bytes().data(), DWORD(many.bytes().size()), set,
                                     kPolygonCapacity, 64);
    EXPECT_EQ(polygons, 600);
    EXPECT_EQ(set.PointTotal(), 3600);
    GLYPHMETRICS gm{};
    // Each pass may split every edge's end points: the set grows past the buffer
    // size, in memory of its own.
    EmboldenPolygons(set, gm, 30000);
    EXPECT_LE(set.PointTotal(), 4 * 3600);
    EXPECT_EQ(int(set.points.size()), set.PointTotal());

    // One curve record far beyond the capacity is cut at the capacity.
    Outline big;
    big.Polygon(0, 0);
    std::vector<std::pair<double, double>> pts;
    for (int i = 0; i < 3000; ++i)
        pts.push_back({double(i % 50) * 40, double(i % 7) * 300});
    big.Curve(TT_PRIM_QSPLINE, pts);
    big.End();
    PolygonSet cut;
    OutlineToPolygons(big.bytes().data(), DWORD(big.bytes().size()), cut, kPolygonCapacity, 64);
    EXPECT_LE(int(cut.points.size()), kPolygonCapacity);
    EXPECT_EQ(int(cut.points.size()), cut.PointTotal());

    // A set at the capacity is left as it is.
    PolygonSet full;
    full.points.assign(kPolygonCapacity, POINT{1, 1});
    full.counts = {kPolygonCapacity};
    EXPECT_EQ(EmboldenPolygons(full, gm, 5), kPolygonCapacity);
}

TEST(GlyphPolygons, DamagedRecordsEndTheOutline) {
    Outline good = Square(0, 0, 10);
    struct Case {
        const char* name;
        Bytes bytes;
        int polygons;
    };
    std::vector<Case> cases;
    Bytes b = good.bytes();
    b[0] = 0xFF; // polygon size beyond the data
    cases.push_back({"polygon size", b, 0});
    b = good.bytes();
    b[0] = 4; // polygon size below its header
    cases.push_back({"tiny polygon", b, 0});
    b = good.bytes();
    b[18] = 200; // point count beyond the polygon
    cases.push_back({"curve count", b, 0});
    b = good.bytes();
    b.resize(b.size() - 3);
    cases.push_back({"truncated", b, 0});
    b = good.bytes();
    b[4] = 7; // not a polygon record: passed over
    b.insert(b.end(), good.bytes().begin(), good.bytes().end());
    cases.push_back({"other record type", b, 1});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PolygonSet set;
        EXPECT_EQ(
            OutlineToPolygons(c.bytes.data(), DWORD(c.bytes.size()), set, kPolygonCapacity, 64),
            c.polygons);
    }
}

TEST(GlyphPolygons, RealGlyphsOfTrueTypeAndCffFaces) {
    CDC ic;
    ASSERT_TRUE(ic.CreateIC(ScreenDeviceInfo()));
    struct Case {
        const char* face;
        UINT ch;
        int contours;
    };
    const Case cases[] = {{"DejaVu Sans", 'g', 2},
                          {"DejaVu Sans", 'B', 3},
                          {"Nimbus Sans", 'g', 2},
                          {"Nimbus Sans", 'O', 2},
                          {"IPAGothic", 0x93FA, 3}};
    const MAT2 flip = MakeMat2(1, 0, 0, -1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        LOGFONT lf;
        std::strcpy(lf.lfFaceName, c.face);
        lf.lfHeight = -200;
        lf.lfCharSet = c.ch > 255 ? SHIFTJIS_CHARSET : ANSI_CHARSET;
        CFont font;
        font.CreateFontIndirect(&lf);
        CFont* old = ic.SelectObject(&font);
        GLYPHMETRICS gm{};
        DWORD size = ic.GetGlyphOutline(c.ch, GGO_NATIVE, &gm, 0, nullptr, &flip);
        if (size == GDI_ERROR || size == 0)
            ic.SelectObject(old);
        ASSERT_NE(size, GDI_ERROR);
        ASSERT_GT(size, 0u);
        Bytes data(size);
        const DWORD got = ic.GetGlyphOutline(c.ch, GGO_NATIVE, &gm, size, data.data(), &flip);
        ic.SelectObject(old);
        ASSERT_NE(got, GDI_ERROR);
        PolygonSet set;
        EXPECT_EQ(OutlineToPolygons(data.data(), size, set, kPolygonCapacity, 64), c.contours);
        LONG minX = 1 << 20, maxX = -(1 << 20), minY = 1 << 20, maxY = -(1 << 20);
        for (const POINT& p : set.points) {
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        }
        // The polygons fill the black box (y grows downward under the flip).
        EXPECT_NEAR(minX, gm.gmptGlyphOrigin.x, 2);
        EXPECT_NEAR(maxX - minX, LONG(gm.gmBlackBoxX), 3);
        EXPECT_NEAR(maxY - minY, LONG(gm.gmBlackBoxY), 3);
    }
}

} // namespace
