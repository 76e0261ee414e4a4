// Behaviour of the label objects without drawing: handles, cursors,
// constraints, rotation, roundness, polygon points, groups, defaults holders.
#include "objects_test_util.h"

#include "document/objects/bkgrobj.h"
#include "document/objects/grpobj.h"
#include "document/objects/polyobj.h"
#include "document/objects/rectobj.h"

namespace {

// Builds label objects in memory, applies one operation at a time and compares the resulting
// fields, return values and handle positions with worked numbers. The tests share state through
// the ObjectsTest fixture: a new object takes its pen, brush and draw mode from a defaults holder
// in m_panels, and a holder made first is filled from m_profile. Geometry tests therefore set pen
// widths themselves where a bound or a hit distance depends on them. Fake views, documents and
// merge sources record what an object asks of its surroundings, so the calls can be checked as
// well as the fields.
class ObjectModel : public ObjectsTest {};

TEST_F(ObjectModel, BaseHandlesAndCursors) {
    CZvObj o(CRect(0, 0, 101, 51));
    // Handles 1 to 8 run row by row from the top left and leave out the centre. Middle handles use
    // integer halving, so a width of 101 gives x 50 and a height of 51 gives y 25. Numbers outside
    // the range, here 0 and 9, fall back to the top-left point and the plain handle cursor.
    const struct {
        int n;
        POINT p;
        UINT cursor;
    } table[] = {
        {0, {0, 0}, ZV_CURSOR_HANDLE},      {1, {0, 0}, ZV_CURSOR_SIZENWSE},
        {2, {50, 0}, ZV_CURSOR_SIZENS},     {3, {101, 0}, ZV_CURSOR_SIZENESW},
        {4, {0, 25}, ZV_CURSOR_SIZEWE},     {5, {101, 25}, ZV_CURSOR_SIZEWE},
        {6, {0, 51}, ZV_CURSOR_SIZENESW},   {7, {50, 51}, ZV_CURSOR_SIZENS},
        {8, {101, 51}, ZV_CURSOR_SIZENWSE}, {9, {0, 0}, ZV_CURSOR_HANDLE},
    };
    for (const auto& t : table) {
        SCOPED_TRACE(t.n);
        POINT p;
        o.GetHandle(p, t.n, 1);
        EXPECT_EQ(CPoint(p), CPoint(t.p));
        EXPECT_EQ(o.GetHandleCursor(t.n, 1), t.cursor);
    }
    // Moving each handle moves its edges.
    const struct {
        int n;
        CRect after;
    } moves[] = {{1, {5, 5, 101, 51}}, {2, {0, 5, 101, 51}}, {3, {0, 5, 5, 51}},
                 {4, {5, 0, 101, 51}}, {5, {0, 0, 5, 51}},   {6, {5, 0, 101, 5}},
                 {7, {0, 0, 101, 5}},  {8, {0, 0, 5, 5}},    {42, {5, 5, 101, 51}}};
    for (const auto& m : moves) {
        // A fresh rectangle for each row, because MoveHandleInRect changes it in place and the
        // moves would otherwise add up.
        RECT r = CRect(0, 0, 101, 51);
        CZvObj::MoveHandleInRect(m.n, POINT{5, 5}, r);
        EXPECT_EQ(CRect(r), m.after) << m.n;
    }
    // Hit testing: selected objects answer the highest handle under the point.
    FakeView view;
    EXPECT_EQ(o.HitTest(POINT{100, 50}, &view, TRUE), 8);
    EXPECT_EQ(o.HitTest(POINT{300, 300}, &view, TRUE), 0);
    // An unselected object answers 1 for a hit anywhere inside and 0 for a miss. The right edge is
    // exclusive, so x 100 hits and x 101 does not.
    EXPECT_EQ(o.HitTest(POINT{100, 50}, &view, FALSE), 1);
    EXPECT_EQ(o.HitTest(POINT{101, 50}, &view, FALSE), 0);
}

TEST_F(ObjectModel, CornerHandlesKeepTheStartProportions) {
    CZvObj o(CRect(0, 0, 200, 100));
    const CRect start(0, 0, 200, 100);
    // The start rectangle is 2 to 1. Dragging handle 8 to (300,100) needs a height of 300 * 100 /
    // 200 = 150, so y becomes 150. For handle 1 the fixed corner is (200,100): x -100 makes the
    // width 300 and the height 150, which puts y at 100 - 150 = -50.
    const struct {
        int n, mode;
        POINT in, out;
    } table[] = {
        {8, 1, {300, 100}, {300, 150}}, // too flat: y grows
        {8, 1, {200, 300}, {600, 300}}, // too tall: x grows
        {1, 1, {-100, 0}, {-100, -50}}, // anchor at the bottom-right
        {3, 1, {250, 50}, {250, -25}},  // anchor at the bottom-left
        {2, 1, {300, 100}, {300, 100}}, // not a corner
        {8, 2, {300, 100}, {300, 100}}, // creating: unchanged
    };
    for (const auto& t : table) {
        POINT out;
        o.ConstrainHandlePoint(out, t.n, t.in, t.mode, start);
        EXPECT_EQ(CPoint(out), CPoint(t.out)) << t.n << " " << t.in.x << "," << t.in.y;
    }
    POINT out;
    // A start rectangle without width must not lead to a division by zero. Its proportion is 0 to
    // 100, so x collapses to the anchor's 0 while y stays 60.
    o.ConstrainHandlePoint(out, 8, POINT{50, 60}, 1, CRect(0, 0, 0, 100));
    EXPECT_EQ(CPoint(out), CPoint(0, 60));
}

TEST_F(ObjectModel, MovingAndTurning) {
    CRectObj o(CRect(0, 0, 200, 100));
    // The return value reports whether anything changed, so a zero offset and a move to the
    // present rectangle both give FALSE.
    EXPECT_FALSE(o.Offset(0, 0));
    EXPECT_FALSE(o.MoveTo(CRect(0, 0, 200, 100)));
    EXPECT_TRUE(o.Offset(10, 0));
    EXPECT_EQ(o.m_position, CRect(10, 0, 210, 100));

    EXPECT_FALSE(o.SetRotation(0));
    EXPECT_TRUE(o.SetRotation(90));
    // The box turns about its centre (110,50): 200 by 100 becomes 100 by 200, which gives x 60 to
    // 160 and y -50 to 150. Turning back to 0 must restore the first box exactly.
    EXPECT_EQ(o.m_position, CRect(60, -50, 160, 150));
    EXPECT_TRUE(o.SetRotation(0));
    EXPECT_EQ(o.m_position, CRect(10, 0, 210, 100));
    EXPECT_TRUE(o.SetRotation(45)); // stored, corners kept
    EXPECT_EQ(o.m_nRotation, 45);
    EXPECT_EQ(o.m_position, CRect(10, 0, 210, 100));

    CBkgrObj b; // no rotation group
    EXPECT_FALSE(b.SetRotation(90));
}

TEST_F(ObjectModel, AttributeGroupsBetweenObjectsAndHolders) {
    CRectObj src(CRect(0, 0, 10, 10));
    // These values differ from the defaults, so a field that was not copied shows up in the
    // comparisons below.
    src.m_pen = ZvPen{1, 20, 20, RGB(1, 2, 3)};
    src.m_brush = ZvBrush{0, RGB(4, 5, 6), 9};
    src.m_backColor = RGB(7, 8, 9);
    src.m_nDrawMode = 4;

    CPolyObj line; // no brush group
    line.m_nKind = CPolyObj::polyline;
    line.CopyAttrs(&src, 0);
    // A polyline keeps its own brush style and pattern but still takes the brush colour, so {0,
    // RGB(4, 5, 6), 9} arrives as {3, RGB(4, 5, 6), 0}. The condition covers a default brush whose
    // style is not 3.
    EXPECT_EQ(line.m_brush, kZvDefaultBrush.style == 3 ? (ZvBrush{3, RGB(4, 5, 6), 0}) : ZvBrush{});
    EXPECT_EQ(line.m_pen, src.m_pen);
    EXPECT_EQ(line.m_nDrawMode, 4);

    CZvPanel panel;
    EXPECT_FALSE(src.LoadAttrsFromPanel(4, 0, &panel)); // the back-colour bit carries nothing
    EXPECT_TRUE(src.SaveAttrsToPanel(ZV_ATTR_ALL, 0, &panel));
    EXPECT_EQ(panel.m_pen, src.m_pen);
    EXPECT_EQ(panel.m_brush, src.m_brush);
    EXPECT_EQ(panel.m_nDrawMode, 4);

    // The colour selector picks which colour is written.
    CZvPanel only;
    // With selector 3 the back colour is written and the pen colour stays 0 in the new panel,
    // although the source pen has RGB(1, 2, 3).
    src.SaveAttrsToPanel(ZV_ATTR_COLORS, 3, &only);
    EXPECT_EQ(only.m_backColor, RGB(7, 8, 9));
    EXPECT_EQ(only.m_pen.color, 0u);

    // Loading from a holder takes styles but not the colours of groups 1 and 2.
    CZvPanel p2;
    p2.m_pen = ZvPen{2, 7, 7, RGB(99, 0, 0)};
    CRectObj dst(CRect(0, 0, 10, 10));
    // A colour unlike the holder's RGB(99, 0, 0) shows that loading keeps the object's own one.
    // Saving is different: the full save above carried the pen and brush colours into the panel.
    dst.m_pen.color = RGB(0, 0, 1);
    dst.LoadAttrsFromPanel(ZV_ATTR_PEN, 0, &p2);
    EXPECT_EQ(dst.m_pen, (ZvPen{2, 7, 7, RGB(0, 0, 1)}));
}

TEST_F(ObjectModel, LinePageExchange) {
    CRectObj o(CRect(0, 0, 10, 10));
    // One step on the page is 2.5 label units, held between 1 and 20: 25 / 2.5 = 10, 60 would give
    // 24 and stops at 20, and 0 is raised to 1. The draw mode is split into two flags: 9 is
    // transparent, 4 inverted, 8 both, 13 neither. Mode 7 also shows neither flag.
    const struct {
        int penWidth, pageValue, mode;
        BOOL transparent, inverted;
    } table[] = {{1, 1, 13, FALSE, FALSE},
                 {5, 2, 9, TRUE, FALSE},
                 {25, 10, 4, FALSE, TRUE},
                 {60, 20, 8, TRUE, TRUE},
                 {0, 1, 7, FALSE, FALSE}};
    for (const auto& t : table) {
        o.m_pen.widthX = o.m_pen.widthY = t.penWidth;
        o.m_nDrawMode = t.mode;
        CDrawDlgData page;
        o.ExchangeLineAttrs(&page, FALSE);
        EXPECT_EQ(page.m_nWidth, t.pageValue) << t.penWidth;
        EXPECT_EQ(page.m_bTransparent, t.transparent);
        EXPECT_EQ(page.m_bInverted, t.inverted);
    }
    CDrawDlgData page;
    o.ExchangeLineAttrs(&page, FALSE);
    page.m_nWidth = 4;
    page.m_bTransparent = TRUE;
    page.m_bInverted = FALSE;
    o.ExchangeLineAttrs(&page, TRUE); // unchanged page: nothing taken
    // The object still has mode 7 and width 0 from the last table row, so a value taken too early
    // would be noticed.
    EXPECT_EQ(o.m_nDrawMode, 7);
    page.m_bChanged = TRUE;
    o.ExchangeLineAttrs(&page, TRUE);
    // The way back uses the same factor, 4 * 2.5 = 10, and transparent without inverted becomes
    // mode 9.
    EXPECT_EQ(o.m_pen.widthX, 10);
    EXPECT_EQ(o.m_nDrawMode, 9);

    CPolyObj line;
    line.m_nKind = CPolyObj::line;
    // The page is reused on purpose of the same exchange: filling it from a line switches the
    // brush controls off, since a line has no area to fill.
    line.ExchangeLineAttrs(&page, FALSE);
    EXPECT_FALSE(page.m_bBrushEnabled);
    CColorDlgData colors;
    CBkgrObj bk;
    bk.ExchangeColors(&colors, FALSE);
    EXPECT_EQ(colors.m_penLabel, 0);
    EXPECT_EQ(colors.m_backLabel, -1);

    CPosDlgData pos;
    EXPECT_FALSE(o.ExchangePosition(&pos, FALSE)); // no document: no position page
}

TEST_F(ObjectModel, Roundness) {
    CRectObj r(CRect(0, 0, 400, 100));
    r.m_nShape = CRectObj::roundRectangle;
    // The default corner matches a quarter of the shorter side, 100 / 4 = 25 both ways. Doubling
    // the box to 800 by 200 doubles it to 50.
    EXPECT_EQ(r.m_roundness, CPoint(25, 25));
    r.MoveTo(CRect(0, 0, 800, 200));
    EXPECT_EQ(r.m_roundness, CPoint(50, 50));
    EXPECT_EQ(r.GetHandleCount(1), 9);
    POINT h9;
    r.GetHandle(h9, 9, 1);
    // Handle 9 sits at half the roundness from the top-left corner, because m_roundness holds the
    // full width and height of the corner ellipse, not its radii.
    EXPECT_EQ(CPoint(h9), CPoint(25, 25));
    // Dragging the handle sets the roundness to twice its distance from the corner, limited to the
    // box. 5000 is therefore cut to (800,200), and a point beyond the corner gives the lower limit
    // of (1,1) instead of zero or a negative size.
    EXPECT_TRUE(r.MoveHandleTo(9, POINT{5000, 5000}, 1));
    EXPECT_EQ(r.m_roundness, CPoint(800, 200));
    r.MoveHandleTo(9, POINT{-10, -10}, 1);
    EXPECT_EQ(r.m_roundness, CPoint(1, 1));

    // A quarter turn swaps the two corner sizes along with the box sides, while a half turn leaves
    // them as they are.
    const struct {
        int angle;
        CPoint after;
    } turns[] = {{90, {10, 40}}, {180, {40, 10}}, {270, {10, 40}}};
    for (const auto& t : turns) {
        CRectObj q(CRect(0, 0, 400, 100));
        q.m_nShape = CRectObj::roundRectangle;
        q.m_roundness = CPoint(40, 10);
        EXPECT_TRUE(q.SetRotation(t.angle));
        EXPECT_EQ(q.m_roundness, t.after) << t.angle;
    }
    CRectObj plain(CRect(0, 0, 10, 10));
    EXPECT_EQ(plain.GetHandleCount(1), 8);
}

TEST_F(ObjectModel, ShapesHitByArea) {
    CRectObj e(CRect(0, 0, 100, 100));
    e.m_nShape = CRectObj::ellipse;
    // The point (2,2) lies inside the bounding box but about 68 units from the centre, and the
    // radius is 50.
    EXPECT_FALSE(e.Intersects(CRect(2, 2, 3, 3))); // corner outside the ellipse
    EXPECT_TRUE(e.Intersects(CRect(50, 50, 51, 51)));
    EXPECT_TRUE(e.Intersects(CRect(-10, 45, 1, 55))); // touches the left edge
    e.m_nShape = CRectObj::rectangle;
    EXPECT_TRUE(e.Intersects(CRect(2, 2, 3, 3)));
    e.m_nShape = CRectObj::roundRectangle;
    // Roundness 40 means a corner arc of radius 20 around (20,20). The point (1,1) is about 27
    // away and misses, while x 30 is already past the arc on the straight top edge.
    e.m_roundness = CPoint(40, 40);
    EXPECT_FALSE(e.Intersects(CRect(1, 1, 2, 2)));
    EXPECT_TRUE(e.Intersects(CRect(30, 1, 31, 2)));

    CPolyObj line;
    line.m_nKind = CPolyObj::line;
    line.m_pen.widthX = line.m_pen.widthY = 1;
    line.AddPoint(POINT{0, 100}, nullptr, FALSE);
    line.AddPoint(POINT{1000, 100}, nullptr, FALSE);
    EXPECT_TRUE(line.Intersects(CRect(500, 125, 501, 126))); // 25 beside: within 30
    EXPECT_FALSE(line.Intersects(CRect(500, 140, 501, 141)));
    // The hit distance is measured to the segment and not to an endless line, so a point level
    // with it but 200 units past its end misses.
    EXPECT_FALSE(line.Intersects(CRect(1200, 100, 1201, 101)));

    CPolyObj tri;
    tri.m_pen.widthX = 1;
    for (POINT p : {POINT{0, 0}, POINT{1000, 0}, POINT{0, 1000}})
        tri.AddPoint(p, nullptr, FALSE);
    EXPECT_TRUE(tri.Intersects(CRect(100, 100, 101, 101)));
    // (900,900) is inside the bounding box but far beyond the slanted side from (1000,0) to
    // (0,1000), so a test of the box alone would wrongly accept it.
    EXPECT_FALSE(tri.Intersects(CRect(900, 900, 901, 901)));
}

TEST_F(ObjectModel, AddedPointsKeepTheBoundsAndStoredCapacityOfAFullPass) {
    // After every added point the frame must be what a full pass over the
    // points gives (RecalcBounds then reports no change), also after the pen,
    // the position or the points changed between additions; the stored
    // capacity still grows by ten.
    CPolyObj p;
    p.m_nKind = CPolyObj::polyline;
    p.m_pen.widthX = 1;
    // A fixed seed makes the run repeatable. The arithmetic is unsigned, so the multiplication
    // wraps in a defined way.
    unsigned seed = 12345;
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        // Uses the upper bits and centres the range: next(2000) gives -1000 to 999.
        return int((seed >> 16) % unsigned(range)) - range / 2;
    };
    for (int i = 0; i < 400; ++i) {
        if (i == 100) {
            p.m_pen.widthX = 25; // a thicker pen: this point needs the full pass
        } else if (i == 200) {
            p.MoveTo(CRect(0, 0, 300, 300)); // stretched: points are mapped first
        } else if (i == 300) {
            ASSERT_TRUE(p.MoveHandleTo(1, POINT{5000, 5000}, ZV_TRACK_CREATE));
        }
        // Every seventh point lands 5 units beyond the current right and bottom edges and so must
        // enlarge the bounds. The braces fix the order of the two next calls, x before y, which
        // keeps the sequence the same everywhere.
        const POINT q = i % 7 == 3 ? POINT{p.m_position.right + 5, p.m_position.bottom + 5}
                                   : POINT{next(2000), next(1000)};
        p.AddPoint(q, nullptr, i % 2 == 0);
        // Copied before RecalcBounds runs, since that call may overwrite both rectangles and hide
        // a difference.
        const CRect frame = p.m_frame, position = p.m_position;
        EXPECT_FALSE(p.RecalcBounds(TRUE)) << "after point " << i;
        EXPECT_EQ(p.m_frame, frame) << "after point " << i;
        EXPECT_EQ(p.m_position, position) << "after point " << i;
        // The capacity is the count rounded up to a multiple of ten: 1 gives 10, 10 gives 10 and
        // 11 gives 20.
        EXPECT_EQ(p.GetCapacity(), (p.GetCount() + 9) / 10 * 10) << "after point " << i;
    }
}

TEST_F(ObjectModel, PolygonPoints) {
    // Dragging along a straight line extends one segment.
    CPolyObj p;
    p.m_nKind = CPolyObj::polyline;
    // Eleven points with y exactly half of x. With TRUE as the last argument a point that
    // continues the line replaces the end point, so two remain. With FALSE, as used further down,
    // the points are kept one by one.
    for (int x = 0; x <= 500; x += 50)
        p.AddPoint(POINT{x, x / 2}, nullptr, TRUE);
    EXPECT_EQ(p.GetCount(), 2);
    p.AddPoint(POINT{500, 250}, nullptr, TRUE); // same as the last: nothing added
    EXPECT_EQ(p.GetCount(), 2);
    p.AddPoint(POINT{600, 0}, nullptr, TRUE);
    EXPECT_EQ(p.GetCount(), 3);
    // A shape cannot shrink below two points, so asking for 1 gives 2.
    EXPECT_EQ(p.SetPointCount(1), 2);

    // Stretching changes the position only; the points follow when mapped.
    CPolyObj poly;
    poly.m_pen.widthX = 1;
    const POINT five[] = {{0, 0}, {100, 0}, {150, 50}, {100, 100}, {0, 100}};
    for (POINT q : five)
        poly.AddPoint(q, nullptr, FALSE);
    // A copy is needed because GetPoints returns a pointer to the object's own array, which would
    // be compared with itself after MoveTo.
    const std::vector<POINT> stored(poly.GetPoints(), poly.GetPoints() + 5);
    const CRect pos = poly.m_position;
    CRect wide(pos.left, pos.top, pos.left + pos.Width() * 2, pos.bottom);
    poly.MoveTo(wide);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(CPoint(poly.GetPoints()[i]), CPoint(stored[size_t(i)]));
    auto label = poly.GetLabelPoints();
    // The doubled width maps x distances 100 and 150 to 200 and 300. The tolerance of 2 leaves
    // room for the pen margin and rounding.
    EXPECT_NEAR(label[1].x - label[0].x, 200, 2);
    EXPECT_NEAR(label[2].x - label[0].x, 300, 2);

    // Point handles while creating, rectangle handles when selected.
    EXPECT_EQ(poly.GetHandleCount(2), 5);
    EXPECT_EQ(poly.GetHandleCount(1), 8);
    // While creating, the cursor follows where a point lies in the outline: point 3 is the
    // rightmost tip and gets the horizontal arrows, point 4 at the lower right gets the diagonal.
    const struct {
        int n;
        UINT cursor;
    } cursors[] = {{1, ZV_CURSOR_SIZENWSE},
                   {2, ZV_CURSOR_SIZENESW},
                   {3, ZV_CURSOR_SIZEWE},
                   {4, ZV_CURSOR_SIZENWSE},
                   {5, ZV_CURSOR_SIZENESW}};
    for (const auto& c : cursors)
        EXPECT_EQ(poly.GetHandleCursor(c.n, 2), c.cursor) << c.n;

    // A line turned by 90 degrees turns about its frame's centre and keeps its length.
    CPolyObj line;
    line.m_nKind = CPolyObj::line;
    line.m_pen.widthX = 1;
    line.AddPoint(POINT{100, 100}, nullptr, FALSE);
    line.AddPoint(POINT{500, 100}, nullptr, FALSE);
    ASSERT_TRUE(line.SetRotation(90));
    auto lp = line.GetLabelPoints();
    EXPECT_EQ(lp[0].x, lp[1].x);
    // The frame's centre is at x 300, so both ends move there and lie 200 above and below it.
    // Handle 1 then gets the vertical cursor, because a selected line uses its end points and not
    // rectangle handles.
    EXPECT_EQ(std::abs(lp[1].y - lp[0].y), 400);
    EXPECT_EQ(lp[0].x, 300);
    EXPECT_EQ(line.GetHandleCursor(1, 1), ZV_CURSOR_SIZENS);

    // A line's end pulled in to the start rectangle's proportion.
    CPolyObj diag;
    diag.m_nKind = CPolyObj::line;
    diag.m_pen.widthX = 1;
    diag.AddPoint(POINT{0, 0}, nullptr, FALSE);
    diag.AddPoint(POINT{200, 100}, nullptr, FALSE);
    POINT out;
    // The result has the 2 to 1 proportion of the start rectangle less 2 units each way, 200 by
    // 100. Unlike a corner handle, which grows the short side, this pulls x back from 400 to 200.
    diag.ConstrainHandlePoint(out, 2, POINT{400, 100}, 1, CRect(0, 0, 202, 102));
    EXPECT_EQ(CPoint(out), CPoint(200, 100));
}

TEST_F(ObjectModel, GroupsScaleTurnAndUngroup) {
    auto* a = new CRectObj(CRect(0, 0, 100, 100));
    auto* b = new CRectObj(CRect(100, 0, 300, 50));
    // Set to 270 so that the group's quarter turn has to wrap past 360 to 0.
    b->m_nRotation = 270;
    CGrpObj g;
    g.AddMember(a);
    g.AddMember(b);
    EXPECT_EQ(g.m_position, CRect(0, 0, 300, 100));
    EXPECT_TRUE(g.MoveTo(CRect(0, 0, 600, 100)));
    EXPECT_EQ(a->m_position, CRect(0, 0, 200, 100));
    // Members are scaled with the group box: x doubles, so 100 to 300 becomes 200 to 600, and y is
    // unchanged.
    EXPECT_EQ(b->m_position, CRect(200, 0, 600, 50));
    EXPECT_FALSE(g.MoveTo(g.m_position));

    EXPECT_TRUE(g.Offset(10, 10));
    EXPECT_EQ(a->m_position, CRect(10, 10, 210, 110));

    EXPECT_TRUE(g.SetRotation(90));
    EXPECT_EQ(b->m_nRotation, 0);
    EXPECT_EQ(a->m_nRotation, 90);
    EXPECT_EQ(g.m_nRotation, 90);
    // The member was 200 by 100 before the turn, so its height is now 200.
    EXPECT_EQ(a->m_position.Height(), 200);

    // Merge links.
    Field f("f");
    // The group has no link of its own here and answers for its members.
    EXPECT_FALSE(g.Query(ZV_QUERY_MERGE_LINK, 0, nullptr));
    b->SetMergeLink(f.p, 0);
    EXPECT_TRUE(g.Query(ZV_QUERY_MERGE_LINK, 0, nullptr));
    b->SetMergeLink(nullptr, 0);
    EXPECT_FALSE(g.Query(ZV_QUERY_MERGE_LINK, 0, nullptr));

    // Clones are deep.
    std::unique_ptr<CZvObj> copy(g.Clone());
    auto* cg = DYNAMIC_DOWNCAST(CGrpObj, copy.get());
    ASSERT_TRUE(cg);
    EXPECT_EQ(cg->GetMemberCount(), 2);
    EXPECT_NE(cg->GetMembers().GetHead(), a);

    // Ungrouping records an undo action per member and keeps them alive.
    FakeDoc doc;
    // The document must be set before the members are removed, as it receives the undo actions.
    g.m_pDocument = &doc;
    g.RemoveAllMembers();
    EXPECT_EQ(g.GetMemberCount(), 0);
    // Last member first, each recorded just before it goes, so that undoing
    // in reverse puts them back in their order.
    ASSERT_EQ(doc.undo.size(), 2u);
    EXPECT_EQ(doc.undo[0].kind, 5);
    EXPECT_EQ(doc.undo[0].obj, b);
    EXPECT_EQ(doc.undo[1].obj, a);
    // An empty group must either report no change or end with an empty position.
    EXPECT_FALSE(g.RecalcBounds() && !g.m_position.IsRectEmpty());
    // The group no longer holds the members after RemoveAllMembers, so the test has to delete
    // them.
    delete a;
    delete b;
}

TEST_F(ObjectModel, GroupSwapFollowsUndoReferences) {
    FakeDoc doc;
    CGrpObj g1, g2;
    auto* a = new CRectObj(CRect(0, 0, 10, 10));
    auto* b = new CRectObj(CRect(0, 0, 20, 20));
    g1.AddMember(a);
    g2.AddMember(b);
    g1.m_pDocument = &doc;
    g1.SwapContents(&g2, nullptr);
    EXPECT_EQ(g1.GetMembers().GetHead(), b);
    EXPECT_EQ(g1.m_position, CRect(0, 0, 20, 20));
    ASSERT_EQ(doc.replaced.size(), 1u);
    // The document learns that references to a now mean b, so undo entries follow the member that
    // took its place.
    EXPECT_EQ(doc.replaced[0], std::make_pair(static_cast<CZvObj*>(a), static_cast<CZvObj*>(b)));
}

TEST_F(ObjectModel, MergeHandsTheTextToTheObject) {
    // Overrides SetText to catch what Merge passes on.
    struct TextLike : CRectObj {
        CString text;
        void SetText(const CString& t, int) override { text = t; }
    } o;
    FakeMerge merge;
    Field f("Name");
    o.SetMergeLink(f.p, 0);
    // TRUE asks for the field's name in angle brackets, FALSE for its current value. The link
    // survives both calls.
    o.Merge(&merge, TRUE);
    EXPECT_EQ(o.text, CString("<Name>"));
    o.Merge(&merge, FALSE);
    EXPECT_EQ(o.text, CString("value of Name"));
    EXPECT_TRUE(o.Query(ZV_QUERY_MERGE_LINK, 0, nullptr));
    RECT r;
    EXPECT_FALSE(o.Query(ZV_QUERY_NATURAL_RECT, 0, &r));
    EXPECT_TRUE(o.Query(ZV_QUERY_LABEL_OBJECT, 0, nullptr));
}

TEST_F(ObjectModel, InvalidateGoesToTheViewOrTheDocument) {
    FakeView view;
    CRectObj o(CRect(0, 0, 720, 720));
    o.Invalidate(&view);
    ASSERT_EQ(view.invalidated.size(), 1u);
    // 720 label units are 96 pixels in this view. The active view adds a margin of 5, giving -5 to
    // 101, and the inactive one a margin of 1.
    EXPECT_EQ(view.invalidated[0], CRect(-5, -5, 101, 101));
    view.active = false;
    o.Invalidate(&view);
    EXPECT_EQ(view.invalidated[1], CRect(-1, -1, 97, 97));
    FakeDoc doc;
    o.m_pDocument = &doc;
    o.Invalidate(nullptr);
    EXPECT_EQ(doc.updates, 1);
}

// ------------------------------------------------------------------ holders

class TextDefaults : public CZvPanel {
    // Gives the class its own runtime class, which lets FindPanel match it by its base class
    // CZvPanel in the holder test below.
    DECLARE_SERIAL(TextDefaults)
};
IMPLEMENT_SERIAL(TextDefaults, CZvPanel, 0)

TEST_F(ObjectModel, DefaultsFromAnEmptyProfile) {
    CRectObj r(CRect(0, 0, 10, 10));
    EXPECT_EQ(r.m_pen, (ZvPen{6, 5, 5, 0}));
    EXPECT_EQ(r.m_brush, (ZvBrush{3, 0, 0}));
    EXPECT_EQ(r.m_backColor, 0xFFFFFFu);
    EXPECT_EQ(r.m_nDrawMode, 9);
    // Constructing an object creates the shared holder on first use.
    EXPECT_EQ(m_panels.GetCount(), 1);

    CBkgrObj bk;
    EXPECT_EQ(bk.m_brush, (ZvBrush{1, 0, 0}));
    EXPECT_EQ(bk.m_nDrawMode, 13);
    // With nothing stored in the profile, loading must leave the background's own defaults in
    // place.
    bk.LoadDefaults();
    EXPECT_EQ(bk.m_brush.style, 1u);
    bk.m_brush = ZvBrush{3, RGB(1, 2, 3), 7};
    bk.SaveDefaults();
    EXPECT_EQ(m_profile.GetString("Objects\\BackGround", "BrushColor"), CString("1,2,3"));
    CBkgrObj again;
    again.LoadDefaults();
    EXPECT_EQ(again.m_brush, bk.m_brush);
}

TEST_F(ObjectModel, HoldersReadTheProfileOnceAndCopyEachOther) {
    // A colour may be stored as a single number: 255 is read as pure red. Saving writes the
    // three-part form, as checked after SaveAll.
    m_profile.WriteString("Objects", "PenColor", CString("255"));
    m_profile.WriteInt("Objects", "ROPMode", 13);
    m_profile.WriteInt("Objects", "PenWidth", 10);

    // A derived holder registered first reads the profile ...
    auto* text = new TextDefaults;
    text->LoadSettings();
    m_panels.AddPanel(text);
    EXPECT_EQ(text->m_pen.color, RGB(255, 0, 0));
    // Now differs from the 13 in the profile, so a later 4 can only have come from this holder.
    text->m_nDrawMode = 4;
    // ... and the plain holder made later copies it instead.
    CZvPanel* plain = CRectObj().GetPanel();
    EXPECT_EQ(plain->m_nDrawMode, 4);
    EXPECT_EQ(plain->m_pen.widthX, 10);
    EXPECT_EQ(m_panels.FindPanel(RUNTIME_CLASS(CZvPanel)), text);

    // Copying a holder onto itself must return it with its values intact.
    CZvPanel* same = plain->CopyFrom(plain);
    EXPECT_EQ(same, plain);
    EXPECT_EQ(plain->m_nDrawMode, 4);

    m_panels.SaveAll();
    EXPECT_EQ(m_profile.GetInt("Objects", "ROPMode", 0), 4);
    EXPECT_EQ(m_profile.GetString("Objects", "PenColor"), CString("255,0,0"));
    EXPECT_TRUE(m_profile.Has("Objects", "AdjustDraw"));

    // The holder record is 34 bytes.
    const Bytes rec = StoreObject(plain);
    // A new class tag, the schema and the name length take 2 bytes each, the name CZvPanel takes
    // 8, and the holder's fields take 34.
    EXPECT_EQ(rec.size(), 2u + 2 + 2 + 8 + 34);

    // Emptying the list makes the getter build a new holder.
    m_panels.DeleteAll();
    CZvPanel* fresh = CRectObj().GetPanel();
    EXPECT_EQ(m_panels.GetCount(), 1);
    EXPECT_EQ(fresh->m_nDrawMode, 4); // read back from the saved profile
}

} // namespace
