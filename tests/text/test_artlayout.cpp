// Arranged text geometry: guide handles and their moves, the Shift constraints, the
// selection test and the sine curves against the guide's own formulas; the six guide
// layouts and the drawing pipeline with a font of fixed metrics.
#include "art_test_util.h"
#include "fake_font.h"
#include "render_util.h"

#include "text/artpanel.h"

#include "document/objects/zvpanel.h"
#include "platform/core/editor_services.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

using namespace arttest;

namespace {

constexpr double kPi = 3.14159265358979323846;

ArtCharCell Cell(WORD code, int width, int height) {
    ArtCharCell c;
    c.code = code;
    c.cellWidth = width;
    c.cellHeight = height;
    return c;
}

class ArtGeometryTest : public ArtTest {
protected:
    void SetUp() override {
        ArtTest::SetUp();
        ic.CreateIC(ScreenDeviceInfo());
    }
    std::unique_ptr<CArtObj> Make(int style, const CRect& rect, const char* text = "ABCDE") {
        auto o = std::make_unique<CArtObj>(rect);
        o->m_nGuideStyle = style;
        o->SetDefaultGuide(style);
        o->m_strText = text;
        o->m_position = rect;
        o->m_bFitFont = FALSE;
        return o;
    }
    // Measures and lays out; the layout's result.
    BOOL LayOut(CArtObj& o) {
        const int total = o.MeasureChars(&ic);
        return total > 0 && o.LayoutGuide(total);
    }
    FakeFontScope fake;
    CDC ic;
};

// ---------------------------------------------------------------- independent formulas

// The unrotated frame of a rectangle with an even width and height: quarter turns
// exchange them about the same centre.
CRect FrameOf(const CRect& r, int rotation) {
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    if (rotation % 180 == 0)
        return r;
    return CRect(cx - r.Height() / 2, cy - r.Width() / 2, cx + r.Height() / 2, cy + r.Width() / 2);
}

// A frame point turned clockwise on the page by a quarter-turn rotation about the centre.
POINT Turn(const CRect& r, int rotation, POINT p) {
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    const int dx = p.x - cx, dy = p.y - cy;
    switch (rotation % 360) {
    case 90:
        return POINT{cx - dy, cy + dx};
    case 180:
        return POINT{cx - dx, cy - dy};
    case 270:
        return POINT{cx + dy, cy - dx};
    default:
        return p;
    }
}

// Guide handle n of a style in frame F, from the percentages, in whole numbers:
// straight lines at 5 % and 95 % of the width, curves at 5 %, 50 % (27.5 % for the
// wave) and 95 % rounded, heights in percent of the height from the bottom; ring
// handles toward the top-left of the centre in percent of the half sides.
POINT Expected(int style, const CRect& F, const std::array<int, 6>& g, int n) {
    const int w = F.Width(), h = F.Height();
    auto floorDiv = [](long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    if (style == 0) {
        const int k = n - 9;
        const long long x = (k % 2 == 0) ? 5LL * w / 100 : 95LL * w / 100;
        return POINT{LONG(F.left + x), LONG(F.top + h - floorDiv(1LL * g[size_t(k)] * h, 100))};
    }
    if (style == 2 || style == 3) {
        const int hw = w / 2, hh = h / 2, k = 2 * (n - 9);
        return POINT{LONG(F.left + hw - floorDiv(1LL * g[size_t(k)] * hw, 100)),
                     LONG(F.top + hh - floorDiv(1LL * g[size_t(k + 1)] * hh, 100))};
    }
    const int k = n - 9, column = k % 3;
    // Per mille of the width, rounded half up: 50, 500 (275 for the wave) and 950.
    const long long f = column == 0 ? 50 : column == 2 ? 950 : style == 5 ? 275 : 500;
    const long long x = (2 * f * w + 1000) / 2000;
    const long long y = (2LL * g[size_t(k)] * h + 100) / 200;
    return POINT{LONG(F.left + x), LONG(F.top + h - y)};
}

const std::array<int, 6> kGuides[6] = {
    {70, 90, 10, 45, -1, -1}, {85, 55, 90, 10, 40, 15}, {90, 80, 35, 25, -1, -1},
    {95, 75, 40, 20, -1, -1}, {45, 90, 55, 10, 55, 12}, {65, 90, 65, 25, 50, 25},
};

TEST_F(ArtGeometryTest, HandlesOfEveryGuideAtSeveralSizesAndTurns) {
    struct Place {
        CRect rect;
        int rotation;
    } places[] = {
        {CRect(0, 0, 1000, 400), 0},       {CRect(200, 100, 1400, 700), 0},
        {CRect(100, 100, 700, 300), 90},   {CRect(50, 80, 650, 380), 180},
        {CRect(300, 40, 1100, 1240), 270}, {CRect(-400, -100, 320, 60), 0},
    };
    const int counts[6] = {12, 14, 10, 10, 14, 14};
    for (int style = 0; style < 6; ++style) {
        for (const Place& p : places) {
            SCOPED_TRACE(testing::Message() << "style " << style << " at " << p.rect.left << ","
                                            << p.rect.top << " turned " << p.rotation);
            auto o = Make(style, p.rect);
            o->m_nRotation = p.rotation;
            o->m_guide = kGuides[style];
            ASSERT_EQ(o->GetHandleCount(ZV_TRACK_SELECT), counts[style]);
            const CRect F = FrameOf(p.rect, p.rotation);
            EXPECT_EQ(o->GetFrame(), F);
            for (int n = 9; n <= counts[style]; ++n) {
                POINT got;
                o->GetHandle(got, n, ZV_TRACK_SELECT);
                const POINT want = Turn(p.rect, p.rotation, Expected(style, F, kGuides[style], n));
                EXPECT_EQ(got.x, want.x) << "handle " << n;
                EXPECT_EQ(got.y, want.y) << "handle " << n;
            }
            // The rectangle's own handles stay where the base puts them.
            POINT corner;
            o->GetHandle(corner, 8, ZV_TRACK_SELECT);
            EXPECT_EQ(corner.x, p.rect.right);
            EXPECT_EQ(corner.y, p.rect.bottom);
        }
    }
    // The default two-line guide: handle 9 at 5 % from the left and 35 % from the top,
    // handle 12 at 95 % and 65 %.
    auto o = Make(0, CRect(0, 0, 1000, 1000));
    POINT h9, h12;
    o->GetHandle(h9, 9, ZV_TRACK_SELECT);
    o->GetHandle(h12, 12, ZV_TRACK_SELECT);
    EXPECT_EQ(CPoint(h9), CPoint(50, 350));
    EXPECT_EQ(CPoint(h12), CPoint(950, 650));
}

TEST_F(ArtGeometryTest, MovingGuideHandlesKeepsTheirLimits) {
    const CRect r(0, 0, 1000, 1000);
    struct Case {
        int style, handle;
        POINT to;
        std::array<int, 6> want;
    } cases[] = {
        // Two lines: a lower handle above its upper one stays 5 below; an upper one
        // below the frame stays 5 above its lower one.
        {0, 11, {50, 100}, {65, 95, 60, 35, -1, -1}},
        {0, 9, {50, 1200}, {10, 95, 5, 35, -1, -1}},
        {0, 10, {950, 300}, {65, 70, 5, 35, -1, -1}},
        {0, 12, {950, 990}, {65, 95, 5, 5, -1, -1}},
        // Curves: heights rounded, upper at most 95.
        {1, 10, {500, -50}, {95, 95, 95, 5, 35, 5}},
        {4, 13, {500, 404}, {50, 95, 50, 5, 60, 5}},
        // The wave's ends stay level; the mirrored crest stays inside the frame.
        {5, 9, {50, 100}, {90, 95, 90, 30, 55, 30}},
        {5, 11, {950, 600}, {40, 75, 40, 30, 55, 30}},
        {5, 10, {275, 0}, {70, 95, 70, 30, 55, 30}},
        {5, 10, {275, 500}, {70, 60, 70, 30, 55, 30}},
        {5, 14, {950, 850}, {70, 95, 70, 15, 25, 15}},
        // Rings: offsets toward the top-left in 10..95; the inner handle may pass the
        // outer one and past the centre it stops at 10.
        {2, 10, {700, 800}, {95, 95, 10, 10, -1, -1}},
        {3, 9, {-100, 300}, {95, 40, 40, 40, -1, -1}},
        {2, 10, {100, 100}, {95, 95, 80, 80, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << " handle " << c.handle);
        auto o = Make(c.style, r);
        EXPECT_TRUE(o->MoveHandleTo(c.handle, c.to, ZV_TRACK_SELECT));
        EXPECT_EQ(o->m_guide, c.want);
    }
    // With both upper ends of a wave at 70 its middle stays between 45 and 95.
    auto wave = Make(5, r);
    for (int y : {-300, 0, 200, 500, 700, 1000, 1500}) {
        wave->SetDefaultGuide(5);
        wave->MoveHandleTo(10, POINT{275, y}, ZV_TRACK_SELECT);
        EXPECT_GE(wave->m_guide[1], 45) << y;
        EXPECT_LE(wave->m_guide[1], 95) << y;
    }
    // A frame without height cannot take a guide move; its own handles still resize.
    auto flat = Make(0, CRect(0, 100, 1000, 100));
    EXPECT_FALSE(flat->MoveHandleTo(9, POINT{50, 50}, ZV_TRACK_SELECT));
    EXPECT_TRUE(flat->MoveHandleTo(8, POINT{1200, 400}, ZV_TRACK_SELECT));
    EXPECT_EQ(flat->m_position, CRect(0, 100, 1200, 400));
}

TEST_F(ArtGeometryTest, TurnedObjectsMoveTheirHandlesAsUnturnedOnes) {
    for (int style = 0; style < 6; ++style) {
        for (int rotation : {90, 180, 270}) {
            SCOPED_TRACE(testing::Message() << style << " " << rotation);
            const CRect page(100, 100, 700, 300);
            auto turned = Make(style, page);
            turned->m_nRotation = rotation;
            auto plain = Make(style, FrameOf(page, rotation));
            // A drag to a frame point and to the same point turned onto the page.
            const POINT frameTo{FrameOf(page, rotation).left + 37,
                                FrameOf(page, rotation).top + 61};
            const POINT pageTo = Turn(page, rotation, frameTo);
            EXPECT_EQ(turned->MoveHandleTo(9, pageTo, ZV_TRACK_SELECT),
                      plain->MoveHandleTo(9, frameTo, ZV_TRACK_SELECT));
            EXPECT_EQ(turned->m_guide, plain->m_guide);
            POINT a, b;
            turned->GetHandle(a, 9, ZV_TRACK_SELECT);
            plain->GetHandle(b, 9, ZV_TRACK_SELECT);
            EXPECT_EQ(CPoint(a), CPoint(Turn(page, rotation, b)));
        }
    }
}

TEST_F(ArtGeometryTest, ShiftConstraints) {
    const CRect r(0, 0, 1000, 1000);
    // The arch stays symmetric: handle 11 follows 9, 12 and 14 follow each other.
    for (int style : {1, 4}) {
        auto o = Make(style, r);
        POINT out;
        o->ConstrainHandlePoint(out, 9, POINT{50, 300}, ZV_TRACK_SELECT, r);
        EXPECT_EQ(CPoint(out), CPoint(50, 300));
        std::array<int, 6> defaults;
        std::copy(std::begin(CArtObj::kDefaultGuide[style]),
                  std::end(CArtObj::kDefaultGuide[style]), defaults.begin());
        EXPECT_EQ(o->m_guide, defaults) << "constraining alone changes nothing";
        o->MoveHandleTo(9, out, ZV_TRACK_SELECT);
        EXPECT_EQ(o->m_guide[0], 70);
        EXPECT_EQ(o->m_guide[2], 70);
        o->ConstrainHandlePoint(out, 14, POINT{950, 800}, ZV_TRACK_SELECT, r);
        o->MoveHandleTo(14, out, ZV_TRACK_SELECT);
        EXPECT_EQ(o->m_guide[3], 20);
        EXPECT_EQ(o->m_guide[5], 20);
        // Without the constraint a move is its own.
        o->MoveHandleTo(11, POINT{950, 500}, ZV_TRACK_SELECT);
        EXPECT_EQ(o->m_guide[2], 50);
        EXPECT_EQ(o->m_guide[0], 70);
    }
    // The ring handle slides onto the start rectangle's diagonal: right of it (the x
    // offset the smaller), it keeps its y; below it, its x.
    auto ring = Make(2, r);
    POINT out;
    ring->ConstrainHandlePoint(out, 9, POINT{300, 100}, ZV_TRACK_SELECT, r);
    EXPECT_EQ(CPoint(out), CPoint(100, 100));
    ring->ConstrainHandlePoint(out, 9, POINT{100, 300}, ZV_TRACK_SELECT, r);
    EXPECT_EQ(CPoint(out), CPoint(100, 100));
    const CRect tall(0, 0, 500, 1000);
    auto ring2 = Make(3, tall);
    ring2->ConstrainHandlePoint(out, 10, POINT{200, 100}, ZV_TRACK_SELECT, tall);
    EXPECT_EQ(CPoint(out), CPoint(50, 100));
    // Lines and waves are not constrained; the frame handles keep the base's rule.
    auto lines = Make(0, r);
    lines->ConstrainHandlePoint(out, 10, POINT{123, 456}, ZV_TRACK_SELECT, r);
    EXPECT_EQ(CPoint(out), CPoint(123, 456));
    lines->ConstrainHandlePoint(out, 8, POINT{2000, 1200}, ZV_TRACK_SELECT, r);
    EXPECT_EQ(CPoint(out), CPoint(2000, 2000));
}

TEST_F(ArtGeometryTest, SelectionMeetsTheGuidesBand) {
    const CRect r(1000, 1000, 2000, 2000);
    struct Case {
        int style;
        CRect test;
        bool meets;
    } cases[] = {
        // The two lines' band leaves the top-left and bottom-right corners free.
        {0, CRect(1000, 1000, 1100, 1100), false},
        {0, CRect(1900, 1900, 2100, 2100), false},
        {0, CRect(1400, 1400, 1600, 1600), true},
        {0, CRect(500, 500, 900, 900), false}, // not even the rectangle
        {1, CRect(1450, 1000, 1550, 1100), false},
        {1, CRect(1450, 1600, 1550, 1700), true},
        // Rings: the ellipse leaves the corners free, the rectangle does not.
        {2, CRect(1000, 1000, 1030, 1030), false},
        {3, CRect(1000, 1000, 1070, 1070), true},
        {2, CRect(1490, 1000, 1510, 1100), true},
        // The arch and the wave: below the lower curve's middle, beside its crest.
        {4, CRect(1480, 1900, 1520, 2000), false},
        {4, CRect(1480, 1200, 1520, 1300), true},
        {5, CRect(1600, 1000, 1700, 1050), false},
        {5, CRect(1200, 1400, 1300, 1450), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "style " << c.style << " " << c.test.left << "," << c.test.top);
        auto o = Make(c.style, r);
        EXPECT_EQ(o->Intersects(c.test) != FALSE, c.meets);
    }
}

TEST_F(ArtGeometryTest, SineCurvePoints) {
    for (int rotation : {0, 90}) {
        const CRect page(0, 0, 2000, 1000);
        auto o = Make(4, page);
        o->m_nRotation = rotation;
        for (int mode : {1, 2}) {
            SCOPED_TRACE(testing::Message() << "turned " << rotation << " mode " << mode);
            const POINT fromFrame{100, 800}, toFrame{400, 500};
            const POINT from = Turn(page, rotation, fromFrame), to = Turn(page, rotation, toFrame);
            const std::vector<POINT> pts = o->GetSinePoints(from, to, mode);
            const int dx = 300, dy = -300, count = dx * mode * mode;
            ASSERT_EQ(int(pts.size()), count);
            const double period = mode == 1 ? 2.0 * count : count / 2;
            for (int i = 0; i < count; i += 37) {
                const POINT want{fromFrame.x + i,
                                 fromFrame.y + int(std::sin(i / period * kPi) * dy)};
                EXPECT_EQ(CPoint(pts[size_t(i)]), CPoint(Turn(page, rotation, want))) << i;
            }
        }
    }
    // Mode 1 reaches the middle handle's height at the end; mode 2 has its crest there
    // and returns at twice the distance.
    auto o = Make(5, CRect(0, 0, 2000, 1000));
    const std::vector<POINT> wave = o->GetSinePoints(POINT{0, 500}, POINT{100, 300}, 2);
    ASSERT_EQ(wave.size(), 400u);
    EXPECT_EQ(wave[100].y, 300);
    EXPECT_EQ(wave[200].y, 500);
    EXPECT_EQ(wave[300].y, 700);
    EXPECT_TRUE(o->GetSinePoints(POINT{10, 10}, POINT{10, 300}, 1).empty());
}

// ---------------------------------------------------------------- layouts

// A guide of two horizontal lines: the upper at 20 % from the top, the lower at 80 %.
void Level(CArtObj& o) {
    o.m_nGuideStyle = CArtObj::kLines;
    o.m_guide = {80, 80, 20, 20, -1, -1};
}

TEST_F(ArtGeometryTest, OneCharacterIsCentredWithItsSpacing) {
    auto o = Make(0, CRect(0, 0, 2000, 1000), "A");
    Level(*o);
    o->m_bSquare = FALSE;
    o->m_nSpacing = 2;
    ASSERT_GT(o->MeasureChars(&ic), 0);
    const ArtCharCell measured = o->m_cells[0];
    ASSERT_TRUE(o->LayoutGuide(measured.cellWidth));
    // Lines from x 100 to 1900 at y 200 and 800: length 1800, band 600.
    const float scale = 600.0f / float(measured.cellHeight);
    const float S = scale * float(measured.cellWidth);
    const int pos = (1800 - int(S * 1.6f)) / 2;
    const int a = int(S + 0.5f);
    // The guide is walked in single precision: a unit either way.
    EXPECT_NEAR(o->m_cells[0].x, int(100 + 0.5f * float(a) + float(pos)), 1);
    EXPECT_NEAR(o->m_cells[0].y, 800 - int(0.15 * 600), 1);
    EXPECT_NEAR(o->m_cells[0].cellHeight, 600, 1) << "the band's height is the character's size";
    EXPECT_EQ(o->m_cells[0].angle, 0);
}

TEST_F(ArtGeometryTest, SpacingSharesOutAGap) {
    // Five characters whose scaled extents sum to 1000: gap = trunc(1000 * 0.3) / 4.
    auto o = Make(0, CRect(0, 0, 2000, 1000), "ABCDE");
    Level(*o);
    o->m_bSquare = FALSE;
    o->m_nSpacing = 1;
    o->m_nCount = 5;
    for (int i = 0; i < 5; ++i)
        o->m_cells[size_t(i)] = Cell(WORD('A' + i), 200, 600);
    ASSERT_TRUE(o->LayoutGuide(1000));
    // total 1300 centred on 1800 from x 100: the first starts at 250.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(o->m_cells[size_t(i)].x, 100 + 250 + i * 275 + 100) << i;
}

TEST_F(ArtGeometryTest, BrokenLineHalvesAreMeasuredByTheRightHalf) {
    // The lower left half rises from 5 % to 45 %, the right half is level at 45 %:
    // the guide counts twice the right half's length.
    auto o = Make(1, CRect(0, 0, 1000, 1000), "ABCDEFGHIJ");
    o->m_guide = {60, 95, 95, 5, 45, 45};
    o->m_bSquare = TRUE;
    const int total = o->MeasureChars(&ic);
    ASSERT_TRUE(o->LayoutGuide(total));
    int last = -1;
    for (int i = 0; i < o->m_nCount; ++i) {
        // From the left end to the right end (B2 (500, 550) to B3 (950, 550) counts twice:
        // the steep left half is crowded into the right half's length).
        EXPECT_GE(o->m_cells[size_t(i)].x, 50);
        EXPECT_LE(o->m_cells[size_t(i)].x, 960);
        EXPECT_GT(o->m_cells[size_t(i)].x, last);
        last = o->m_cells[size_t(i)].x;
    }
    // Right of the bend the characters sit on the level half.
    EXPECT_EQ(o->m_cells[size_t(o->m_nCount - 1)].angle, 0);
    // On the rising left half they lean back (the lower line's direction): the glyph
    // turns anticlockwise, by the negative of the cell's angle.
    EXPECT_GT(o->m_cells[0].angle, 0);
    EXPECT_LT(o->m_cells[0].x, 400) << "the left half ends where the right half's length does";
}

TEST_F(ArtGeometryTest, EllipseDropsWhatPassesTheCircumference) {
    auto o = Make(2, CRect(0, 0, 1000, 1000), "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRST");
    o->m_bSquare = FALSE;
    o->m_nSpacing = 0;
    ASSERT_GT(o->MeasureChars(&ic), 0);
    const int total = o->MeasureChars(&ic);
    ASSERT_TRUE(o->LayoutGuide(total));
    EXPECT_GE(o->m_nCount, 1);
    EXPECT_LT(o->m_nCount, 46) << "characters starting beyond the ring are dropped";
}

TEST_F(ArtGeometryTest, RectangleRingTurnsEachSide) {
    // Orientation 0 with the outer rectangle outside the inner one: the bottom side
    // half a turn, the left a quarter anticlockwise, the right a quarter clockwise.
    auto o = Make(3, CRect(0, 0, 1200, 1200), std::string(40, 'M').c_str());
    o->m_bSquare = TRUE;
    o->m_nOrientation = 0;
    const int total = o->MeasureChars(&ic);
    ASSERT_TRUE(o->LayoutGuide(total));
    // Inner rectangle: centre 600, offsets 40 % of 600 -> from 360 to 840.
    std::set<int> sides;
    for (int i = 0; i < o->m_nCount; ++i) {
        const ArtCharCell& c = o->m_cells[size_t(i)];
        // Top 0, bottom 1800; left 900 (the glyph turns by -900), right -900.
        const int side = c.y < 360 ? 0 : c.y > 840 ? 2 : c.x < 360 ? 3 : 1;
        const int turns[4] = {0, -900, 1800, 900};
        EXPECT_EQ(c.angle, turns[side]) << i;
        sides.insert(side);
    }
    EXPECT_EQ(sides.size(), 4u) << "square characters go all the way round";
}

TEST_F(ArtGeometryTest, AFlatWaveTurnsNoCharacter) {
    // ba = 0: the lower line is level, the upper one still waves.
    auto o = Make(5, CRect(0, 0, 2000, 1000), "ABCDEFGH");
    o->m_guide = {70, 95, 70, 30, 30, 30};
    o->m_bSquare = TRUE;
    const int total = o->MeasureChars(&ic);
    ASSERT_TRUE(o->LayoutGuide(total));
    std::set<int> heights;
    for (int i = 0; i < o->m_nCount; ++i) {
        EXPECT_EQ(o->m_cells[size_t(i)].angle, 0) << i;
        heights.insert(o->m_cells[size_t(i)].cellHeight);
    }
    EXPECT_GT(heights.size(), 2u) << "the sizes follow the upper wave";
}

TEST_F(ArtGeometryTest, CellExchangeAndAngles) {
    auto o = Make(0, CRect(0, 0, 1000, 1000));
    // A cell 60 wide and 100 high: the vertical orientations exchange them (mode 1),
    // mode 0 always, mode 2 never.
    struct Case {
        int orientation, mode;
        WORD code;
        int wantWidth, wantHeight, wantAngle;
    } cases[] = {
        {2, 1, 0x93FA, 50, 60, -900}, // a double-byte character gets half the new width
        {2, 1, 'A', 100, 60, -900},   {4, 1, 'A', 100, 60, -2700}, {1, 1, 'A', 60, 100, 0},
        {3, 1, 'A', 60, 100, -1800},  {1, 0, 'A', 100, 60, 0},     {2, 2, 'A', 60, 100, -900},
        {0, 1, 'A', 60, 100, 0},      {5, 1, 'A', 60, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.orientation << " " << c.mode);
        o->m_nOrientation = c.orientation;
        o->m_nRotation = 0;
        o->m_cells[0] = Cell(c.code, 60, 100);
        EXPECT_EQ(o->SetCharAngle(0, c.mode), c.orientation);
        EXPECT_EQ(o->m_cells[0].cellWidth, c.wantWidth);
        EXPECT_EQ(o->m_cells[0].cellHeight, c.wantHeight);
        EXPECT_EQ(o->m_cells[0].angle, c.wantAngle);
    }
    o->m_nOrientation = 1;
    o->m_nRotation = 90;
    o->SetCharAngle(0, 1);
    EXPECT_EQ(o->m_cells[0].angle, -900) << "the object's rotation turns every character";
}

TEST_F(ArtGeometryTest, SizingACharacter) {
    auto o = Make(0, CRect(0, 0, 1000, 1000));
    struct Case {
        BOOL square;
        int orientation, spacing;
        double H;
        int a;
        int wantAdvance, wantWidth, wantHeight;
    } cases[] = {
        // Square: the glyph fills its share less the spacing at the band's height.
        {TRUE, 0, 1, 300, 260, 260, 200, 300},
        // Not square: proportional at the band's height, advancing by its share.
        {FALSE, 0, 1, 300, 260, 260, 150, 300},
        // Standing turned characters advance by the band's height.
        {FALSE, 2, 0, 300, 260, 300, 150, 300},
        // Turned a quarter, a square character's width lies across the band and fills it.
        {TRUE, 2, 0, 300, 260, 260, 300, 260},
        // Nothing to size: the character cannot be laid out.
        {FALSE, 0, 0, 300, 0, -1, 150, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.square << " " << c.orientation);
        o->m_bSquare = c.square;
        o->m_nOrientation = c.orientation;
        o->m_nSpacing = c.spacing;
        o->m_cells[0] = Cell('A', 120, 240);
        EXPECT_EQ(o->SizeChar(0, c.H, c.a), c.wantAdvance);
        if (c.wantAdvance >= 0) {
            EXPECT_EQ(o->m_cells[0].cellWidth, c.wantWidth);
            EXPECT_EQ(o->m_cells[0].cellHeight, c.wantHeight);
        }
    }
    // An empty first box gives nothing to scale by: the layout fails, nothing divides.
    o->m_bSquare = FALSE;
    o->m_nCount = 2;
    o->m_cells[0] = Cell(' ', 0, 0);
    o->m_cells[1] = Cell('A', 120, 240);
    o->m_nGuideStyle = 0;
    EXPECT_FALSE(o->LayoutGuide(120));
    o->m_cells[1] = Cell('A', 0, 0);
    o->m_cells[0] = Cell('A', 120, 240);
    EXPECT_FALSE(o->LayoutGuide(120)) << "a later empty box cannot be sized";
}

TEST_F(ArtGeometryTest, ReverseOrderLaysOutBackwards) {
    auto o = Make(0, CRect(0, 0, 2000, 1000), "ABC");
    o->m_nReverse = 1;
    ASSERT_TRUE(LayOut(*o));
    ASSERT_EQ(o->m_nCount, 3);
    EXPECT_EQ(o->m_cells[0].code, 'C');
    EXPECT_EQ(o->m_cells[1].code, 'B');
    EXPECT_EQ(o->m_cells[2].code, 'A');
    EXPECT_LT(o->m_cells[0].x, o->m_cells[2].x);
    // Only the first hundred characters are laid out.
    auto many = Make(0, CRect(0, 0, 20000, 1000), std::string(150, 'x').c_str());
    ASSERT_TRUE(LayOut(*many));
    EXPECT_EQ(many->m_nCount, 100);
    EXPECT_EQ(many->m_strText.GetLength(), 150);
}

TEST_F(ArtGeometryTest, DegenerateGuidesFail) {
    for (int style = 0; style < 6; ++style) {
        SCOPED_TRACE(style);
        auto o = Make(style, CRect(500, 500, 500, 500), "AB");
        EXPECT_FALSE(LayOut(*o));
    }
    // A wave or an arch whose right end is left of its left end.
    auto o = Make(4, CRect(0, 0, 1000, 500), "AB");
    o->m_nRotation = 0;
    o->m_position = CRect(1000, 0, 0, 500);
    EXPECT_TRUE(LayOut(*o)) << "a reversed rectangle is the same frame";
}

// ---------------------------------------------------------------- the pipeline

QImage DrawOn(CArtObj& o, int w, int h, int dpi, bool mono) {
    QImage img = NewSurface(w, h, mono);
    LabelDC target(img, dpi);
    target.dc.SetTextColor(RGB(0, 0, 0));
    target.dc.SetBkColor(RGB(255, 255, 255));
    o.DrawText(&target.dc, mono ? (ZV_DRAW_MONO | ZV_DRAW_ONEBIT) : 0);
    return img;
}

TEST_F(ArtGeometryTest, AMoveOnlyMovesTheGlyphs) {
    auto o = Make(4, CRect(100, 100, 1500, 700), "Moved");
    DrawOn(*o, 300, 200, 96, false);
    ASSERT_EQ(o->m_nLayoutState, CArtObj::kLaidOut);
    struct Placed {
        CPoint origin;
        FONTREC font;
        int rotation;
    };
    std::vector<Placed> before;
    for (int i = 0; i < o->m_nCount; ++i) {
        const CZvString& g = o->m_glyphs[size_t(i)];
        before.push_back({g.m_ptOrigin, g.m_font, g.m_nRotation});
    }
    o->Offset(100, 0);
    EXPECT_EQ(o->m_nLayoutState, CArtObj::kPositionsStale);
    DrawOn(*o, 300, 200, 96, false);
    ASSERT_EQ(size_t(o->m_nCount), before.size());
    for (int i = 0; i < o->m_nCount; ++i) {
        const CZvString& g = o->m_glyphs[size_t(i)];
        EXPECT_EQ(g.m_ptOrigin, before[size_t(i)].origin + CSize(100, 0)) << i;
        EXPECT_EQ(std::memcmp(&g.m_font, &before[size_t(i)].font, sizeof(FONTREC)), 0) << i;
        EXPECT_EQ(g.m_nRotation, before[size_t(i)].rotation) << i;
    }
}

TEST_F(ArtGeometryTest, LayoutIsTheSameOnEveryDevice) {
    auto screen = Make(2, CRect(100, 100, 1900, 1900), "Same everywhere");
    auto band = Make(2, CRect(100, 100, 1900, 1900), "Same everywhere");
    DrawOn(*screen, 300, 300, 96, false);
    DrawOn(*band, 1000, 1000, 360, true);
    ASSERT_EQ(screen->m_nCount, band->m_nCount);
    for (int i = 0; i < screen->m_nCount; ++i) {
        const CZvString &a = screen->m_glyphs[size_t(i)], &b = band->m_glyphs[size_t(i)];
        EXPECT_EQ(a.m_ptOrigin, b.m_ptOrigin) << i;
        EXPECT_EQ(a.m_font.Point, b.m_font.Point) << i;
        EXPECT_EQ(a.m_font.lf.lfWidth, b.m_font.lf.lfWidth) << i;
        EXPECT_EQ(a.m_nRotation, b.m_nRotation) << i;
    }
}

TEST_F(ArtGeometryTest, FitToFrameSqueezesTheNaturalLayout) {
    // Natural size cx by cy in a frame 2 cx by cy: laid out in 2 cx by 2 cy and drawn
    // at half its height; the same as the unfitted layout in the 2 cx by 2 cy frame.
    auto probe = Make(0, CRect(0, 0, 10, 10), "Fit");
    const CSize n = probe->MeasureText();
    ASSERT_GT(n.cx, 0);
    auto fitted = Make(0, CRect(0, 0, 2 * n.cx, n.cy), "Fit");
    fitted->m_bFitFont = TRUE;
    auto tall = Make(0, CRect(0, 0, 2 * n.cx, 2 * n.cy), "Fit");
    const int w = 2 * n.cx * 96 / 720 + 4, h = 2 * n.cy * 96 / 720 + 4;
    const CRect a = InkBox(DrawOn(*fitted, w, h, 96, false), 0xFFFFFF);
    const CRect b = InkBox(DrawOn(*tall, w, h, 96, false), 0xFFFFFF);
    ASSERT_FALSE(b.IsRectEmpty());
    EXPECT_NEAR(a.Width(), b.Width(), 2);
    EXPECT_NEAR(a.Height() * 2, b.Height(), 4);
    EXPECT_NEAR(a.top * 2, b.top, 4);
    EXPECT_EQ(fitted->m_position, CRect(0, 0, 2 * n.cx, n.cy)) << "the frame comes back";
}

TEST_F(ArtGeometryTest, NothingDrawnKeepsTheLayoutStale) {
    // An empty text, a guide that cannot be laid out, a natural size of nothing.
    auto empty = Make(0, CRect(0, 0, 1000, 500), "");
    EXPECT_TRUE(InkBox(DrawOn(*empty, 200, 100, 96, false), 0xFFFFFF).IsRectEmpty() ||
                InkBox(DrawOn(*empty, 200, 100, 96, false), 0xFFFFFF).left >= 200);
    // A ring whose inner handle sits on the centre has no radius; fitted or not,
    // nothing is drawn and the frame comes back.
    for (BOOL fit : {FALSE, TRUE}) {
        auto ring = Make(2, CRect(0, 0, 1000, 800), "AB");
        ring->m_guide = {95, 95, 0, 0, -1, -1};
        ring->m_bFitFont = fit;
        const CRect ink = InkBox(DrawOn(*ring, 200, 200, 96, false), 0xFFFFFF);
        EXPECT_TRUE(ink.IsRectEmpty() || ink.left >= 200) << fit;
        EXPECT_EQ(ring->m_nLayoutState, CArtObj::kAllStale) << fit;
        EXPECT_EQ(ring->m_position, CRect(0, 0, 1000, 800)) << fit;
    }
    // With a default size of nothing the text has no natural proportions: it is drawn
    // in its frame without fitting.
    GetFontPanel()->m_singleByteFont.Point = 0;
    auto o = Make(0, CRect(0, 0, 1000, 500), "AB");
    o->m_bFitFont = TRUE;
    EXPECT_EQ(o->MeasureText(), CSize(0, 0));
    const CRect ink = InkBox(DrawOn(*o, 200, 100, 96, false), 0xFFFFFF);
    EXPECT_FALSE(ink.IsRectEmpty());
    EXPECT_EQ(o->m_nLayoutState, CArtObj::kLaidOut);
}

TEST_F(ArtGeometryTest, OrientationFiveHangsTurnedOver) {
    auto o = Make(0, CRect(0, 0, 2000, 1000), "ABC");
    Level(*o);
    o->m_nOrientation = 5;
    DrawOn(*o, 300, 150, 96, false);
    ASSERT_EQ(o->m_nCount, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(o->m_glyphs[size_t(i)].m_nTextAlign, ZV_ALIGN_TOP_CENTRE) << i;
        EXPECT_EQ(o->m_glyphs[size_t(i)].m_nRotation, -1800) << i;
    }
    o->m_nOrientation = 0;
    o->MoveTo(o->m_position);
    o->m_nLayoutState = CArtObj::kAllStale;
    DrawOn(*o, 300, 150, 96, false);
    EXPECT_EQ(o->m_glyphs[0].m_nTextAlign, ZV_ALIGN_BASELINE_CENTRE);
    EXPECT_EQ(o->m_glyphs[0].m_nRotation, 0);
}

TEST_F(ArtGeometryTest, StandingCharactersShareOneWidth) {
    auto o = Make(0, CRect(0, 0, 2000, 1000), "AWiM");
    o->m_nOrientation = 1;
    DrawOn(*o, 300, 150, 96, false);
    ASSERT_EQ(o->m_nCount, 4);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(o->m_glyphs[size_t(i)].m_font.lf.lfWidth, o->m_glyphs[0].m_font.lf.lfWidth);
}

} // namespace
