// The vector shape renderer over a scripted shape library: what it builds,
// where it puts the points, which parts it draws in which colours, and that
// it gives every build result back exactly once.
#include "graphics/picture/vector_shape.h"

#include "platform/gdi/brush.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/pen.h"

#include <QImage>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

struct ScriptPart {
    std::vector<std::vector<POINT>> polygons;
    COLORREF color = 0;
};

// A library that answers every build with the parts scripted for a shape
// number, in its own coordinates (the rectangle is only recorded).
class ScriptedLibrary final : public zv::backdrop::ShapeLibrary {
public:
    std::map<int, std::vector<ScriptPart>> shapes;
    int flags = 0;
    int builds = 0, frees = 0, flagQueries = 0;
    std::vector<RECT> rects;
    std::vector<int> rotations;

    ShapeLibResult* Build(int, int shape, const RECT& rect, int rotation) override {
        ++builds;
        rects.push_back(rect);
        rotations.push_back(rotation);
        auto* r = new Result;
        auto it = shapes.find(shape);
        if (it != shapes.end())
            for (const ScriptPart& p : it->second) {
                auto& set = r->store.emplace_back();
                for (const auto& poly : p.polygons) {
                    set.counts.push_back(int(poly.size()));
                    set.points.insert(set.points.end(), poly.begin(), poly.end());
                }
                set.set.polygonCount = int(p.polygons.size());
                set.set.color = p.color;
            }
        for (auto& s : r->store) {
            s.set.pointCounts = s.counts.data();
            s.set.points = s.points.data();
            r->pointers.push_back(&s.set);
        }
        r->head.count = int(r->pointers.size());
        r->head.sets = r->pointers.data();
        return &r->head;
    }
    void Free(ShapeLibResult* result) override {
        ++frees;
        delete reinterpret_cast<Result*>(result);
    }
    int PartFlags(int, int) const override {
        ++const_cast<ScriptedLibrary*>(this)->flagQueries;
        return flags;
    }
    int ShapeNumbers(int, int*, int) const override { return 0; }
    int Tile(int, int*, int*, unsigned int*, int) const override { return 0; }

private:
    struct Stored {
        ShapePolygonSet set;
        std::vector<int> counts;
        std::vector<POINT> points;
    };
    struct Result {
        ShapeLibResult head;
        std::vector<Stored> store;
        std::vector<ShapePolygonSet*> pointers;
    };
};

std::vector<POINT> Box(int l, int t, int r, int b) {
    return {{l, t}, {r, t}, {r, b}, {l, b}};
}

// A white one-bit or colour band with a DC over it.
struct Band {
    QImage image;
    CDC dc;
    Band(int w, int h, bool mono = true)
        : image(w, h, mono ? QImage::Format_Mono : QImage::Format_RGB32) {
        image.fill(mono ? 1 : 0xFFFFFFFF);
        DeviceInfo info;
        info.bitsPixel = mono ? 1 : 32;
        info.dpiX = info.dpiY = 360;
        dc.CreateImageDC(&image, &info);
        dc.SetTextColor(RGB(0, 0, 0));
        dc.SetBkColor(RGB(255, 255, 255));
        // Fill only, as the picture object draws: the outline would add the
        // right and bottom edges.
        dc.SelectStockObject(NULL_PEN);
        dc.SelectStockObject(BLACK_BRUSH);
    }
    ~Band() { dc.DeleteDC(); }
    bool Dark(int x, int y) const { return qGray(image.pixel(x, y)) < 128; }
    QRect DarkBox() const {
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (Dark(x, y))
                    box |= QRect(x, y, 1, 1);
        return box;
    }
};

class VectorShapeTest : public ::testing::Test {
protected:
    void SetUp() override { SetShapeLibraryForTesting(&lib); }
    void TearDown() override { SetShapeLibraryForTesting(nullptr); }
    ScriptedLibrary lib;
};

TEST_F(VectorShapeTest, EmptyRectangleDisablesTheRendererForGood) {
    lib.shapes[1] = {{{Box(0, 0, 10, 10)}, 0}};
    Band band(40, 40);
    CVectorShape shape(201);
    const RECT empty{5, 5, 5, 20};
    EXPECT_FALSE(shape.Build(1, &empty, 0));
    EXPECT_EQ(lib.builds, 0);
    const RECT good{0, 0, 40, 40};
    EXPECT_TRUE(shape.Build(1, &good, 0)); // builds, but stays disabled
    EXPECT_EQ(shape.GetPart(0), nullptr);
    EXPECT_FALSE(shape.Draw(&band.dc, 1, good, 0));
    EXPECT_FALSE(shape.DrawWithPartColors(&band.dc, 1, good, 0));
    EXPECT_FALSE(shape.DrawPair(&band.dc, 1, 1, good, 0));
    EXPECT_FALSE(shape.DrawStretched(&band.dc, 1, &good, 0, TRUE));
    EXPECT_TRUE(band.DarkBox().isEmpty());
    EXPECT_EQ(lib.frees, lib.builds);
}

TEST_F(VectorShapeTest, ShapeZeroAndEmptyBuilds) {
    Band band(40, 40);
    const RECT r{0, 0, 40, 40};
    CVectorShape shape(203);
    EXPECT_FALSE(shape.Draw(&band.dc, 0, r, 0));
    EXPECT_FALSE(shape.DrawWithPartColors(&band.dc, 0, r, 0));
    EXPECT_FALSE(shape.DrawStretched(&band.dc, 0, &r, 0, FALSE));
    EXPECT_TRUE(shape.DrawPair(&band.dc, 0, 0, r, 0));
    EXPECT_EQ(lib.builds, 0);
    // An unknown shape builds to nothing: the build succeeds, the drawing fails,
    // and the empty result is still given back.
    EXPECT_TRUE(shape.Build(7, &r, 0));
    EXPECT_EQ(shape.GetPartCount(), 0);
    EXPECT_FALSE(shape.Draw(&band.dc, 7, r, 0));
    EXPECT_EQ(lib.builds, 2);
    EXPECT_EQ(lib.frees, 2);
    EXPECT_TRUE(band.DarkBox().isEmpty());
}

TEST_F(VectorShapeTest, DrawCentresEachPartOnItsOwn) {
    // Two parts far apart in the library's coordinates: each is centred.
    lib.shapes[3] = {{{Box(100, 100, 110, 120)}, 0}, {{}, 0}, {{Box(-50, 0, -40, 4)}, 0}};
    Band band(60, 40);
    CVectorShape shape(203);
    EXPECT_TRUE(shape.Draw(&band.dc, 3, RECT{0, 0, 60, 40}, 0));
    // 10 x 20 box: left = 0 + (60 - 10) / 2 = 25, top = (40 - 20) / 2 = 10;
    // the right and bottom edges of a filled polygon are not drawn.
    EXPECT_EQ(band.DarkBox(), QRect(QPoint(25, 10), QPoint(34, 29)));
    EXPECT_EQ(shape.GetPartCount(), 0); // the parts are deleted after drawing
    EXPECT_EQ(lib.frees, 1);
}

TEST_F(VectorShapeTest, DrawingGoesThroughTheMapping) {
    lib.shapes[1] = {{{Box(0, 0, 10, 10)}, 0}};
    Band band(40, 40);
    band.dc.SetWindowOrg(100, 100);
    CVectorShape shape(203);
    EXPECT_TRUE(shape.Draw(&band.dc, 1, RECT{100, 100, 120, 140}, 90));
    ASSERT_EQ(lib.rects.size(), 1u);
    EXPECT_EQ(CRect(lib.rects[0]), CRect(0, 0, 20, 40));
    EXPECT_EQ(lib.rotations[0], 90);
    EXPECT_EQ(band.DarkBox(), QRect(QPoint(5, 15), QPoint(14, 24)));
    // The DC's own state is back as it was.
    EXPECT_EQ(band.dc.GetWindowOrg(), CPoint(100, 100));
}

TEST_F(VectorShapeTest, PartColoursOutlinesAndTheFirstPart) {
    const ScriptPart dark{{Box(0, 0, 20, 20)}, RGB(100, 100, 100)};      // 300: ink
    const ScriptPart light{{Box(5, 5, 15, 15)}, RGB(200, 200, 200)};     // 600: paper
    const ScriptPart lightBody{{Box(0, 0, 20, 20)}, RGB(128, 128, 128)}; // 384: paper
    lib.shapes[1] = {dark, light};
    lib.shapes[2] = {lightBody, dark};
    const RECT r{0, 0, 20, 20};
    {
        // A light part over a dark one cuts it out; without flags it has no outline.
        Band band(20, 20);
        CVectorShape shape(216);
        EXPECT_TRUE(shape.DrawWithPartColors(&band.dc, 1, r, 0));
        EXPECT_TRUE(band.Dark(2, 2));
        EXPECT_FALSE(band.Dark(10, 10));
        EXPECT_FALSE(band.Dark(5, 10));
        EXPECT_EQ(lib.flagQueries, 1); // asked for the light part after the first only
    }
    {
        // With flags the light part gets an outline in ink.
        lib.flags = 0x4;
        Band band(30, 30);
        CVectorShape shape(216);
        EXPECT_TRUE(shape.DrawWithPartColors(&band.dc, 1, RECT{0, 0, 30, 30}, 0));
        EXPECT_FALSE(band.Dark(15, 15));
        EXPECT_TRUE(band.Dark(10, 15)); // left edge of the light square, offset by 5
    }
    {
        // Bits above 2 are no outline request; a light first part is never outlined.
        lib.flags = 0x8;
        Band band(20, 20);
        CVectorShape shape(216);
        EXPECT_TRUE(shape.DrawWithPartColors(&band.dc, 1, r, 0));
        EXPECT_FALSE(band.Dark(5, 10));
        lib.flags = 0x7;
        lib.shapes[3] = {lightBody};
        Band blank(20, 20);
        EXPECT_TRUE(shape.DrawWithPartColors(&blank.dc, 3, r, 0));
        EXPECT_TRUE(blank.DarkBox().isEmpty());
    }
}

TEST_F(VectorShapeTest, MapFromSquareTable) {
    const RECT target{10, 20, 110, 70}; // 100 x 50
    const RECT square{0, 0, 200, 200};
    const struct {
        int rotation;
        POINT in, out;
    } cases[] = {
        {0, {100, 100}, {60, 45}},
        {90, {100, -100}, {10 + 12 + 50, 70 - 25}},
        {180, {100, -300}, {60, 70 + 50 - 75}},
        {270, {100, -100}, {10 - 12 + 50, 45}},
        {45, {100, 100}, {50, 25}},
        {0, {-3, 3}, {10 - 1, 20 + 0}}, // truncation toward zero
    };
    for (const auto& c : cases) {
        CShapePart part;
        part.m_nPolygons = 1;
        part.m_counts = {1};
        part.m_points = {c.in};
        CVectorShape::MapFromSquare(c.rotation, target, square, &part);
        EXPECT_EQ(CPoint(part.m_points[0]), CPoint(c.out)) << c.rotation;
    }
    CShapePart part;
    part.m_points = {{5, 5}};
    CVectorShape::MapFromSquare(0, target, RECT{0, 0, 0, 10}, &part);
    EXPECT_EQ(CPoint(part.m_points[0]), CPoint(5, 5));
}

TEST_F(VectorShapeTest, DrawPairBuildsInOneSquareAndDrawsFirstPartsOnly) {
    lib.shapes[1] = {{{Box(0, 0, 50, 50)}, 0}, {{Box(50, 50, 100, 100)}, 0}};
    lib.shapes[2] = {{{Box(50, 0, 100, 25)}, 0}};
    Band band(100, 50);
    CVectorShape shape(201);
    EXPECT_TRUE(shape.DrawPair(&band.dc, 1, 2, RECT{0, 0, 100, 50}, 0));
    ASSERT_EQ(lib.rects.size(), 2u);
    EXPECT_EQ(CRect(lib.rects[0]), CRect(0, 0, 100, 100));
    EXPECT_EQ(CRect(lib.rects[1]), CRect(0, 0, 100, 100));
    EXPECT_TRUE(band.Dark(10, 10));  // shape 1, part 1, halved vertically
    EXPECT_FALSE(band.Dark(75, 40)); // shape 1, part 2 is not drawn
    EXPECT_TRUE(band.Dark(75, 5));   // shape 2
    EXPECT_EQ(lib.frees, 2);
    // A first shape of 0 leaves only the second.
    Band second(100, 50);
    EXPECT_TRUE(shape.DrawPair(&second.dc, 0, 2, RECT{0, 0, 100, 50}, 0));
    EXPECT_EQ(second.DarkBox(), QRect(QPoint(50, 0), QPoint(99, 11)));
}

TEST_F(VectorShapeTest, DrawStretchedKeepsTheEnds) {
    // A part 110 wide: points at the left end (0, 50), in the middle (60) and
    // at the right end (110); the ends are 50 wide (5/11).
    lib.shapes[1] = {{{{{0, 0}, {50, 0}, {60, 0}, {110, 0}, {110, 110}, {0, 110}}}, 0}};
    const RECT wide{0, 0, 330, 110};
    const struct {
        BOOL keep;
        std::vector<int> xs;
    } cases[] = {
        {TRUE, {0, 50, 180, 329, 329, 0}},
        {FALSE, {0, 150, 180, 330, 330, 0}},
    };
    for (const auto& c : cases) {
        Band band(340, 120);
        CVectorShape shape(204);
        EXPECT_TRUE(shape.DrawStretched(&band.dc, 1, &wide, 0, c.keep));
        EXPECT_EQ(CRect(lib.rects.back()), CRect(0, 0, 110, 110)); // height square
        CShapePart* part = shape.GetPart(0);
        ASSERT_NE(part, nullptr); // kept until the next build
        std::vector<int> xs;
        for (const POINT& p : part->m_points)
            xs.push_back(p.x);
        EXPECT_EQ(xs, c.xs) << c.keep;
        EXPECT_EQ(part->m_points[4].y, 110);
    }
    // Turned a quarter: the width square, stretched along y.
    lib.shapes[2] = {{{{{0, 0}, {110, 0}, {110, 50}, {110, 60}, {110, 110}, {0, 110}}}, 0}};
    Band tall(120, 340);
    CVectorShape shape(204);
    const RECT high{0, 0, 110, 330};
    EXPECT_TRUE(shape.DrawStretched(&tall.dc, 2, &high, 90, TRUE));
    EXPECT_EQ(CRect(lib.rects.back()), CRect(0, 0, 110, 110));
    std::vector<int> ys;
    for (const POINT& p : shape.GetPart(0)->m_points)
        ys.push_back(p.y);
    EXPECT_EQ(ys, (std::vector<int>{0, 0, 50, 180, 329, 329}));
    // A part of no height cannot be stretched.
    lib.shapes[3] = {{{{{0, 5}, {10, 5}, {20, 5}}}, 0}};
    EXPECT_FALSE(shape.DrawStretched(&tall.dc, 3, &high, 0, TRUE));
}

TEST_F(VectorShapeTest, FitToRectScalesThePartsTogether) {
    lib.shapes[1] = {{{Box(10, 10, 20, 20)}, 0}, {{Box(20, 20, 30, 50)}, 0}};
    CVectorShape shape(205);
    EXPECT_FALSE(shape.FitToRect()); // nothing built
    const RECT r{100, 200, 140, 280};
    ASSERT_TRUE(shape.Build(1, &r, 0));
    ASSERT_TRUE(shape.FitToRect());
    // Box 20 x 40 onto 40 x 80: scale 2 on both axes.
    EXPECT_EQ(CPoint(shape.GetPart(0)->m_points[0]), CPoint(100, 200));
    EXPECT_EQ(CPoint(shape.GetPart(0)->m_points[2]), CPoint(120, 220));
    EXPECT_EQ(CPoint(shape.GetPart(1)->m_points[2]), CPoint(140, 280));
    lib.shapes[2] = {{{{{0, 0}, {10, 0}, {20, 0}}}, 0}};
    ASSERT_TRUE(shape.Build(2, &r, 0));
    EXPECT_FALSE(shape.FitToRect()); // a box without height
}

TEST_F(VectorShapeTest, PartsCopyAndDraw) {
    const std::vector<int> counts{3, 4};
    const std::vector<POINT> points{{0, 0}, {4, 0}, {0, 4}, {6, 6}, {9, 6}, {9, 9}, {6, 9}};
    ShapePolygonSet set{2, counts.data(), points.data(), RGB(1, 2, 3)};
    CShapePart part;
    ASSERT_TRUE(part.CopyFrom(&set));
    EXPECT_EQ(part.GetPointCount(), 7);
    EXPECT_EQ(part.m_color, RGB(1, 2, 3));
    const std::vector<int> bad{3, -1};
    ShapePolygonSet broken{2, bad.data(), points.data(), 0};
    EXPECT_FALSE(part.CopyFrom(&broken));
    EXPECT_EQ(part.m_nPolygons, 0);
    EXPECT_EQ(part.GetPointCount(), 0);
    Band band(10, 10);
    EXPECT_FALSE(part.Draw(&band.dc)); // no polygons

    RECT bounds;
    CVectorShape::GetPointBounds(&bounds, 7, points.data());
    EXPECT_EQ(CRect(bounds), CRect(0, 0, 9, 9));
    CVectorShape::GetPointBounds(&bounds, 1, points.data() + 4);
    EXPECT_EQ(CRect(bounds), CRect(9, 6, 9, 6));
    RGBQUAD q{9, 9, 9, 9};
    CVectorShape::ColorToRgbQuad(&q, RGB(10, 20, 30));
    EXPECT_EQ(q.rgbRed, 10);
    EXPECT_EQ(q.rgbGreen, 20);
    EXPECT_EQ(q.rgbBlue, 30);
    EXPECT_EQ(q.rgbReserved, 0);
}

TEST(ShapeLibraryMissing, EverythingComesBackEmpty) {
    // No library bound (none in this test's program folder): builds are empty
    // and freeing them is harmless.
    SetShapeLibraryForTesting(nullptr);
    ASSERT_EQ(ShapeLibInstance(), nullptr);
    const RECT r{0, 0, 10, 10};
    ShapeLibResult* result = ShapeLibBuild(204, 1, &r, 0);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->count, 0);
    ShapeLibFree(result);
    EXPECT_EQ(ShapeLibPartFlags(204, 1), 0);
    EXPECT_TRUE(ShapeLibShapeNumbers(204).empty());
}

} // namespace
