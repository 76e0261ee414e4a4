// The label view's drawing tools driven by mouse and key events under the
// offscreen platform: selecting, moving, resizing, nudging, drawing every
// shape, polygons and freehand lines, and scrolling while a drag leaves the
// window. Every change must undo and redo to the same saved bytes.
#include "editing_fixture.h"
#include "golden_compare.h"
#include "view_input.h"

#include "document/label/zvdoc.h"
#include "document/objects/polyobj.h"
#include "document/objects/rectobj.h"
#include "graphics/picture/frame_obj.h"
#include "shell/childfrm.h"
#include "shell/drawtools.h"
#include "shell/zvview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTest>

namespace {

// A polygon vertex: the pointer moves there, then clicks.
void Vertex(CZvView* view, QPoint at) {
    // The move comes first because the polygon being drawn has a loose last point that follows the
    // pointer; the click then fixes it at the same place.
    Mouse(view, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    Click(view, at);
}

// Sent as the window system would, so that the application's keyboard state
// follows the modifiers.
void Key(CZvView* view, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, bool repeat = false) {
    // With repeat set, only a press flagged as auto-repeat is sent and no release, as for a key
    // that is held down.
    QTest::simulateEvent(view->GetWidget(), true, key, mods, QString(), repeat);
    if (!repeat)
        QTest::simulateEvent(view->GetWidget(), false, key, mods, QString(), false);
}

// Gives client pixels for a rectangle in label units. It reflects the position passed in, so after
// a move it has to be called again with the new one.
QPoint Center(CZvView* view, const CRect& r) {
    return ToClient(view, r.CenterPoint());
}

} // namespace

// Adds the choice of a tool to the label fixture. The chosen tool is held by CZvTool and not by
// the view, and it stays chosen after a shape is drawn, so a test can draw again without another
// command.
class EditingTest : public LabelEditingTest {
protected:
    void Tool(UINT command) { view->SendMessage(WM_COMMAND, command); }
};

TEST_F(EditingTest, ClicksShiftCtrlAndRubberBandSelect) {
    CRectObj* a = AddRect(CRect(72, 72, 216, 216));
    CRectObj* b = AddRect(CRect(360, 72, 504, 216));
    CRectObj* c = AddRect(CRect(648, 72, 792, 216));
    Click(view, Center(view, a->m_position));
    EXPECT_EQ(view->GetSelection().GetCount(), 1);
    EXPECT_TRUE(view->IsSelected(a));
    Click(view, Center(view, b->m_position), Qt::ShiftModifier);
    Click(view, Center(view, c->m_position), Qt::ControlModifier);
    EXPECT_EQ(view->GetSelection().GetCount(), 3);
    // A click on nothing clears; with Shift it keeps.
    Click(view, ToClient(view, CPoint(300, 400)), Qt::ShiftModifier);
    EXPECT_EQ(view->GetSelection().GetCount(), 3);
    Click(view, ToClient(view, CPoint(300, 400)));
    EXPECT_TRUE(view->GetSelection().IsEmpty());

    // A band around a and b selects exactly them.
    Drag(view, ToClient(view, CPoint(36, 36)), ToClient(view, CPoint(540, 300)));
    // The band ends at x = 540, past the right side of b at 504 and short of c, which starts at
    // 648.
    EXPECT_EQ(view->GetSelection().GetCount(), 2);
    EXPECT_TRUE(view->IsSelected(a) && view->IsSelected(b));
    // With Ctrl a band toggles what it holds: b goes, c comes.
    Drag(view, ToClient(view, CPoint(330, 36)), ToClient(view, CPoint(830, 300)),
         Qt::ControlModifier);
    // This band starts at x = 330, right of a, whose right side is 216. Being outside, a keeps its
    // state, while b and c, both inside, are switched.
    EXPECT_TRUE(view->IsSelected(a));
    EXPECT_FALSE(view->IsSelected(b));
    EXPECT_TRUE(view->IsSelected(c));
    // Selecting changes no bytes and records no undo step.
    EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), 0);
}

TEST_F(EditingTest, DraggingMovesAndCtrlCopiesInOneUndoStep) {
    CRectObj* a = AddRect(CRect(72, 72, 216, 216));
    const QByteArray before = Saved(doc);
    const QPoint from = Center(view, a->m_position);
    const QPoint to = from + QPoint(40, 25);
    // The drag is given in pixels but positions are in label units. Taking the difference of the
    // two converted points leaves only the distance, whatever the origin of the view.
    const CSize by = ToLabel(view, to) - ToLabel(view, from);
    Drag(view, from, to);
    EXPECT_EQ(a->m_position, CRect(72, 72, 216, 216) + CPoint(by.cx, by.cy));
    EXPECT_TRUE(doc->IsModified());
    // The check ends with the change redone, so the lines below can go on from the moved
    // rectangle.
    ExpectUndoRedo(before);

    // Ctrl at the release copies: the copy stays, the selection moves.
    const CRect at = a->m_position;
    const QByteArray beforeCopy = Saved(doc);
    Drag(view, Center(view, at), Center(view, at) + QPoint(0, 30), Qt::ControlModifier);
    ASSERT_EQ(doc->GetObjects().GetCount(), 2);
    // The new object is at the tail of the list. It takes the old place, while the object that was
    // dragged, a, is the one that moves on; a tool that left a behind and moved the copy would
    // fail the next checks.
    auto* copy = static_cast<CZvObj*>(doc->GetObjects().GetTail());
    EXPECT_NE(copy, a);
    EXPECT_EQ(copy->m_position, at);
    EXPECT_NE(a->m_position, at);
    ExpectUndoRedo(beforeCopy);
    // One undo takes back both the copy and the move, since they were recorded as one step.
    Undo();
    EXPECT_EQ(doc->GetObjects().GetCount(), 1);
    EXPECT_EQ(a->m_position, at);
}

TEST_F(EditingTest, HandlesResizeAndShiftKeepsTheShape) {
    CRectObj* a = AddRect(CRect(72, 72, 360, 216)); // 2:1
    Click(view, Center(view, a->m_position));
    ASSERT_TRUE(view->IsSelected(a));
    const QByteArray before = Saved(doc);
    // The lower right corner, where the selected rectangle has a resize handle. The object must
    // already be selected, or the press would not meet a handle.
    const QPoint corner = ToClient(view, CPoint(360, 216));
    const QPoint to = corner + QPoint(30, 5);
    Drag(view, corner, to);
    const CPoint end = ToLabel(view, to);
    // Only the dragged corner moves; left and top stay at 72.
    EXPECT_EQ(a->m_position, CRect(72, 72, end.x, end.y));
    ExpectUndoRedo(before);

    // With Shift the corner follows the rectangle's proportions at the press.
    const CRect start = a->m_position;
    const QByteArray beforeShift = Saved(doc);
    const QPoint c2 = ToClient(view, start.BottomRight());
    // The pull is purely sideways, so any growth in height comes from the Shift constraint.
    Drag(view, c2, c2 + QPoint(40, 0), Qt::ShiftModifier);
    // The proportions are those after the first resize, no longer the 2:1 of the start.
    const double was = double(start.Width()) / start.Height();
    const double now = double(a->m_position.Width()) / a->m_position.Height();
    // Positions are whole units, so the ratio can be kept only roughly.
    EXPECT_NEAR(now, was, 0.05);
    EXPECT_GT(a->m_position.Width(), start.Width());
    EXPECT_EQ(a->m_position.TopLeft(), start.TopLeft());
    ExpectUndoRedo(beforeShift);
}

TEST_F(EditingTest, ArrowKeysNudgeAndAHeldKeyIsOneUndoStep) {
    CRectObj* a = AddRect(CRect(100, 100, 200, 200));
    Click(view, Center(view, a->m_position));
    const QByteArray before = Saved(doc);
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        // The cases build on one another. A plain arrow moves by 5 and Ctrl makes it 20, so
        // Ctrl+Left takes the left side from 105 to 85. With Shift only the right or bottom side
        // moves: Shift+Down takes bottom from 195 to 200, and Shift+Ctrl+Right takes right from
        // 185 to 205.
        CRect expect;
    } cases[] = {
        {Qt::Key_Right, Qt::NoModifier, CRect(105, 100, 205, 200)},
        {Qt::Key_Up, Qt::NoModifier, CRect(105, 95, 205, 195)},
        {Qt::Key_Left, Qt::ControlModifier, CRect(85, 95, 185, 195)},
        {Qt::Key_Down, Qt::ShiftModifier, CRect(85, 95, 185, 200)},
        {Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier, CRect(85, 95, 205, 200)},
    };
    for (const Case& c : cases) {
        Key(view, c.key, c.mods);
        EXPECT_EQ(a->m_position, c.expect) << c.key;
    }
    // Separate presses are not joined, even when they follow each other at once: five keys, five
    // steps.
    EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), 5);
    for (int i = 0; i < 5; ++i)
        Undo();
    EXPECT_EQ(Saved(doc), before);
    for (int i = 0; i < 5; ++i)
        Redo();
    EXPECT_EQ(a->m_position, CRect(85, 95, 205, 200));

    // Ctrl held down: 20 units a repeat, one step for the whole press.
    const QByteArray beforeHeld = Saved(doc);
    const int steps = doc->GetUndoHistory().GetUndoCount();
    // This first call sends a press and a release; the three that follow send repeats only. What
    // joins them to the first step is therefore the auto-repeat flag.
    Key(view, Qt::Key_Down, Qt::ControlModifier);
    for (int i = 0; i < 3; ++i)
        Key(view, Qt::Key_Down, Qt::ControlModifier, true);
    // Four key presses of 20 units each, one first press and three repeats.
    EXPECT_EQ(a->m_position.top, 95 + 80);
    EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), steps + 1);
    Undo();
    EXPECT_EQ(Saved(doc), beforeHeld);
}

TEST(ToolConstraints, ShiftSnapsToTheAxesTheDiagonalOrASquare) {
    struct Case {
        // The angle constraint puts a point on the diagonal at the smaller of its two distances,
        // so (100, 55) becomes (55, 55). The square takes the larger, (100, 100). Both keep the
        // signs, so the shape stays on the side the pointer is on.
        POINT to, angle, square;
    } cases[] = {
        {{100, 55}, {55, 55}, {100, 100}}, // near the diagonal: onto it
        {{50, 40}, {50, 0}, {50, 50}},     // too short for the diagonal: horizontal
        {{10, 100}, {0, 100}, {100, 100}}, // steep: vertical
        {{-80, 70}, {-70, 70}, {-80, 80}}, // the diagonal to the left
        {{-30, -200}, {0, -200}, {-200, -200}},
    };
    for (const Case& c : cases) {
        // Both functions change their first argument in place, hence two copies of the point.
        POINT a = c.to, s = c.to;
        CZvTool::ConstrainAngle(a, POINT{0, 0});
        CZvTool::ConstrainSquare(s, POINT{0, 0});
        EXPECT_EQ(CPoint(a), CPoint(c.angle)) << c.to.x << "," << c.to.y;
        EXPECT_EQ(CPoint(s), CPoint(c.square)) << c.to.x << "," << c.to.y;
    }
}

TEST_F(EditingTest, ShapeToolsDrawEveryKindAndAClickMakesNothing) {
    // New frames take the frame defaults.
    auto* frameDefaults = static_cast<CFramePanel*>(CFrameObj().GetPanel());
    // These values are written through a panel obtained from a temporary frame object, so the test
    // relies on the panel outliving that object and serving the frames drawn later.
    frameDefaults->m_nCategory = 2;
    frameDefaults->m_nStyle = 7;
    frameDefaults->m_bCenter = FALSE;
    // Selects the class and the checks that apply to the drawn object. Lines are CPolyObj objects,
    // not a class of their own.
    enum class Made { rect, line, frame };
    struct Case {
        UINT command;
        Made made;
        int shape; // of a rectangle
    } cases[] = {
        {ID_TOOL_RECT, Made::rect, CRectObj::rectangle},
        {ID_TOOL_ROUNDRECT, Made::rect, CRectObj::roundRectangle},
        {ID_TOOL_ELLIPSE, Made::rect, CRectObj::ellipse},
        {ID_TOOL_LINE, Made::line, 0},
        {ID_TOOL_FRAME, Made::frame, 0},
    };
    for (const Case& c : cases) {
        Tool(c.command);
        CCmdUI state;
        state.m_nID = c.command;
        // The update is routed through the view, the way a menu or toolbar asks for the state of
        // its items.
        state.DoUpdate(view, TRUE);
        EXPECT_EQ(state.m_nCheck, 1) << "the chosen tool shows its radio mark " << c.command;
        const QPoint a = ToClient(view, CPoint(144, 144)), b = a + QPoint(50, 20);
        // Counted afresh for each tool, because the shapes of the earlier rounds stay in the
        // document.
        const int count = doc->GetObjects().GetCount();
        const QByteArray before = Saved(doc);
        Click(view, a);
        // Press and release at one point give a shape without size, which must leave neither an
        // object nor a changed byte. The tool stays chosen, so the drag below needs no new
        // command.
        EXPECT_EQ(doc->GetObjects().GetCount(), count) << "a click makes nothing " << c.command;
        EXPECT_EQ(Saved(doc), before);
        Drag(view, a, b);
        ASSERT_EQ(doc->GetObjects().GetCount(), count + 1) << c.command;
        auto* o = static_cast<CZvObj*>(doc->GetObjects().GetTail());
        EXPECT_TRUE(view->IsSelected(o));
        // The drag runs right and down, so the rectangle's top left is the press point and its
        // bottom right the release point. The line's two ends are compared with these corners.
        const CRect expect(ToLabel(view, a), ToLabel(view, b));
        if (c.made == Made::rect) {
            auto* r = dynamic_cast<CRectObj*>(o);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->m_nShape, c.shape);
            EXPECT_EQ(r->m_position, expect);
        } else if (c.made == Made::frame) {
            auto* f = dynamic_cast<CFrameObj*>(o);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->m_position, expect);
            EXPECT_EQ(f->m_nCategory, 2);
            EXPECT_EQ(f->m_nStyle, 7);
            EXPECT_FALSE(f->m_bCenter);
        } else {
            auto* l = dynamic_cast<CPolyObj*>(o);
            ASSERT_NE(l, nullptr);
            EXPECT_EQ(l->m_nKind, CPolyObj::line);
            const std::vector<POINT> pts = l->GetLabelPoints();
            ASSERT_EQ(pts.size(), 2u);
            EXPECT_EQ(CPoint(pts[0]), expect.TopLeft());
            EXPECT_EQ(CPoint(pts[1]), expect.BottomRight());
        }
        // Run after the checks on the object, and it leaves the shape in place for the next round.
        ExpectUndoRedo(before);
    }
    // With Shift a rectangle is a square and a line keeps to 45 degrees.
    Tool(ID_TOOL_RECT);
    const QPoint a = ToClient(view, CPoint(144, 144));
    Drag(view, a, a + QPoint(60, 20), Qt::ShiftModifier);
    CRect sq = static_cast<CZvObj*>(doc->GetObjects().GetTail())->m_position;
    // The drag is 60 by 20 pixels, so without the constraint the sides would differ.
    EXPECT_EQ(sq.Width(), sq.Height());
    Tool(ID_TOOL_LINE);
    Drag(view, a, a + QPoint(70, 5), Qt::ShiftModifier);
    const auto* line = static_cast<CPolyObj*>(doc->GetObjects().GetTail());
    const std::vector<POINT> pts = line->GetLabelPoints();
    // 70 across and 5 down is nearest to the horizontal, so both ends get the same height.
    EXPECT_EQ(pts[0].y, pts[1].y) << "horizontal";
}

TEST_F(EditingTest, ADoubleClickWithAShapeToolFillsTheLabel) {
    RECT label;
    doc->GetLabelRect(nullptr, &label, TRUE);
    int count = 0;
    // One tool that makes a CRectObj and one that makes a frame, as the two kinds must both handle
    // the double click.
    for (UINT tool : {ID_TOOL_ELLIPSE, ID_TOOL_FRAME}) {
        Tool(tool);
        DoubleClick(view, ToClient(view, CPoint(300, 200)));
        ASSERT_EQ(doc->GetObjects().GetCount(), ++count) << tool;
        EXPECT_EQ(static_cast<CZvObj*>(doc->GetObjects().GetTail())->m_position, CRect(label))
            << tool;
        // The capture taken by the first press must be given back, or the view would keep
        // receiving the mouse.
        EXPECT_EQ(CWnd::GetCapture(), nullptr);
        // Drops the selection so that the next tool does not start with the shape that now covers
        // the label selected.
        view->SelectObj(nullptr, FALSE);
    }
    EXPECT_NE(dynamic_cast<CFrameObj*>(static_cast<CZvObj*>(doc->GetObjects().GetTail())), nullptr);
}

TEST_F(EditingTest, PolygonsCloseTakeBackVerticesAndBecomeLines) {
    Tool(ID_TOOL_POLYGON);
    const QPoint p0 = ToClient(view, CPoint(144, 144));
    const QPoint p1 = p0 + QPoint(60, 0), p2 = p0 + QPoint(60, 40), p3 = p0 + QPoint(20, 50);
    const QByteArray before = Saved(doc);
    Vertex(view, p0);
    Vertex(view, p1);
    Vertex(view, p2);
    Vertex(view, p3);
    // The polygon is already in the document while it is being drawn, as one object that grows
    // with the clicks.
    ASSERT_EQ(doc->GetObjects().GetCount(), 1);
    auto* poly = static_cast<CPolyObj*>(doc->GetObjects().GetHead());
    EXPECT_EQ(poly->GetCount(), 5) << "four vertices and the point on the pointer";
    // The right button takes back the last vertex.
    Mouse(view, QEvent::MouseButtonPress, p3, Qt::RightButton, Qt::RightButton);
    // Five points become four: p0, p1, p2 and the loose one on the pointer. The next click sets p3
    // again.
    EXPECT_EQ(poly->GetCount(), 4);
    Vertex(view, p3);
    // Back at the first point closes it.
    Vertex(view, p0);
    // A click on the first vertex ends the drawing, and with it the capture.
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    ASSERT_EQ(doc->GetObjects().GetCount(), 1);
    EXPECT_EQ(poly->m_nKind, CPolyObj::polygon);
    const std::vector<POINT> pts = poly->GetLabelPoints();
    // The closing click adds no second p0, and the loose point is gone, which leaves just the four
    // vertices.
    ASSERT_EQ(pts.size(), 4u);
    EXPECT_EQ(CPoint(pts[0]), ToLabel(view, p0));
    EXPECT_EQ(CPoint(pts[2]), ToLabel(view, p2));
    EXPECT_EQ(CPoint(pts[3]), ToLabel(view, p3));
    // However many clicks it took, the polygon is one undo step back to the empty label.
    ExpectUndoRedo(before);

    // Two points ended by a double click make a line.
    Vertex(view, p0 + QPoint(0, 80));
    Mouse(view, QEvent::MouseMove, p1 + QPoint(0, 80), Qt::NoButton, Qt::NoButton);
    // The double click sets the second point and ends the shape. Two points enclose nothing, so
    // the object becomes a line though the polygon tool drew it.
    DoubleClick(view, p1 + QPoint(0, 80));
    ASSERT_EQ(doc->GetObjects().GetCount(), 2);
    auto* line = static_cast<CPolyObj*>(doc->GetObjects().GetTail());
    EXPECT_EQ(line->m_nKind, CPolyObj::line);
    EXPECT_EQ(line->GetCount(), 2);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

TEST_F(EditingTest, FreehandLinesFollowTheDragAndTheRightButtonDropsThem) {
    Tool(ID_TOOL_FREEHAND);
    const QPoint a = ToClient(view, CPoint(144, 144));
    const QByteArray before = Saved(doc);
    // The events are sent singly here, so that the test knows exactly which points the line
    // receives.
    Mouse(view, QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
    const QPoint path[] = {a + QPoint(10, 5), a + QPoint(20, 20), a + QPoint(30, 10),
                           a + QPoint(45, 25)};
    for (QPoint p : path)
        Mouse(view, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
    // The release is at the last point of the path, already recorded by the move, and adds no
    // further point.
    Mouse(view, QEvent::MouseButtonRelease, path[3], Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(doc->GetObjects().GetCount(), 1);
    auto* poly = static_cast<CPolyObj*>(doc->GetObjects().GetHead());
    EXPECT_EQ(poly->m_nKind, CPolyObj::polyline);
    // The press point, the point one unit on that first followed the pointer,
    // and the four of the drag.
    EXPECT_EQ(poly->GetCount(), 6);
    EXPECT_EQ(CPoint(poly->GetLabelPoints().back()), ToLabel(view, path[3]));
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    ExpectUndoRedo(before);

    Mouse(view, QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
    Mouse(view, QEvent::MouseMove, path[1], Qt::NoButton, Qt::LeftButton);
    // The right button goes down while the left is still held, so both are in the button state.
    // This cancels the line, unlike in the polygon tool, where the right button takes back one
    // vertex.
    Mouse(view, QEvent::MouseButtonPress, path[1], Qt::RightButton,
          Qt::LeftButton | Qt::RightButton);
    // The one object left is the line finished above.
    EXPECT_EQ(doc->GetObjects().GetCount(), 1) << "the line being drawn is gone";
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

TEST_F(EditingTest, APolygonUndoneOrDeletedWhileDrawnIsNeverTouchedAgain) {
    Tool(ID_TOOL_POLYGON);
    const QPoint a = ToClient(view, CPoint(144, 144));
    // The polygon vanishes in two ways while the tool still works on it: by undo in the first
    // round, by direct removal in the second.
    for (int round = 0; round < 2; ++round) {
        Click(view, a);
        Click(view, a + QPoint(40, 0));
        ASSERT_EQ(doc->GetObjects().GetCount(), 1);
        auto* poly = static_cast<CZvObj*>(doc->GetObjects().GetHead());
        if (round == 0) {
            Undo(); // takes the insert back
        } else {
            doc->RemoveObject(poly, TRUE);
            // Tells the tool to let go of an object that is no longer in the document. A direct
            // removal needs this call after it; the undo round gets by without one.
            CZvTool::ReleaseIfObjectGone(view);
        }
        EXPECT_EQ(doc->GetObjects().GetCount(), 0);
        // The pointer moves on and clicks again: a new polygon, nothing else.
        Mouse(view, QEvent::MouseMove, a + QPoint(50, 30), Qt::NoButton, Qt::NoButton);
        Click(view, a + QPoint(60, 30));
        EXPECT_EQ(doc->GetObjects().GetCount(), 1);
        auto* fresh = static_cast<CPolyObj*>(doc->GetObjects().GetHead());
        // One fixed vertex and the loose point. A tool that still held the lost polygon would not
        // have started a new one with two points.
        EXPECT_EQ(fresh->GetCount(), 2);
        view->SendMessage(WM_COMMAND, ID_TOOL_SELECT); // cancels: it stays as drawn
        EXPECT_EQ(CWnd::GetCapture(), nullptr);
        // Empties the document for the next round, which expects to find exactly one object after
        // its clicks.
        doc->RemoveObject(fresh, TRUE);
        // The select command above replaced the tool, so it has to be chosen again.
        Tool(ID_TOOL_POLYGON);
    }
}

TEST_F(EditingTest, FreehandLinesStopAtTheirPointLimitAndSaySo) {
    Tool(ID_TOOL_FREEHAND);
    // The handlers are called directly, without Qt events in between, so that each of the many
    // moves reaches the tool at a known point.
    CZvTool* tool = CZvTool::GetCurrent();
    const CPoint a(20, 20);
    // The moves after this press run past the limit, up to kMaxFreehandPoints + 9 of them. The
    // first three go to (23, 21), (21, 22) and (24, 20), so the direction keeps changing.
    tool->OnLButtonDown(view, MK_LBUTTON, a);
    // A zigzag, so that no point is dropped as lying on a straight line.
    for (int i = 1; i < CZvPolyTool::kMaxFreehandPoints + 10; ++i)
        tool->OnMouseMove(view, MK_LBUTTON, CPoint(20 + (i % 2) * 3 + (i / 2) % 50, 20 + (i % 3)));
    tool->OnLButtonUp(view, 0, a);
    ASSERT_EQ(doc->GetObjects().GetCount(), 1);
    auto* poly = static_cast<CPolyObj*>(doc->GetObjects().GetHead());
    // The count must stay within what the object can store, even though more points were offered.
    EXPECT_LE(poly->GetCount(), CPolyObj::kMaxStoredPoints);
    // The message appears once, not again for each move past the limit.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("greatest number of points"), std::string::npos);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    const QByteArray saved = Saved(doc);
    EXPECT_FALSE(saved.isEmpty()) << "the line can still be saved";
}

TEST_F(EditingTest, DraggingOutsideTheWindowScrollsEvery160Milliseconds) {
    // The wide label and the large zoom make the content bigger than the window in both
    // directions; UpdateScrollSizes passes the new width on to the view.
    doc->GetLayout().m_nWidth = 2160;
    view->UpdateScrollSizes();
    ActiveChild()->SetZoom(8000, 8000);
    Pump();
    CRect client;
    view->GetClientRect(&client);
    // Without room to scroll both ways, the checks below could not tell a missing timer from a
    // view that has nowhere to go.
    ASSERT_GT(view->GetTotalSize().cx, client.Width());
    ASSERT_GT(view->GetTotalSize().cy, client.Height());
    const QPoint inside(client.Width() / 2, client.Height() / 2);
    const CPoint start = view->GetScrollPosition();
    Mouse(view, QEvent::MouseButtonPress, inside, Qt::LeftButton, Qt::LeftButton);
    // The pointer goes 20 pixels past the lower right corner and then rests there. No more moves
    // follow, so further scrolling has to come from the timer.
    Mouse(view, QEvent::MouseMove, QPoint(client.Width() + 20, client.Height() + 20), Qt::NoButton,
          Qt::LeftButton);
    // 400 milliseconds leave time for two intervals of 160.
    Pump(400);
    const CPoint scrolled = view->GetScrollPosition();
    EXPECT_GT(scrolled.x, start.x);
    EXPECT_GT(scrolled.y, start.y);
    // Back inside, or released, the scrolling stops.
    Mouse(view, QEvent::MouseButtonRelease, inside, Qt::LeftButton, Qt::NoButton);
    // Read after the release, so the wait that follows shows whether the timer is still running.
    const CPoint after = view->GetScrollPosition();
    Pump(400);
    EXPECT_EQ(view->GetScrollPosition(), after);
}

TEST_F(EditingTest, FramesDrawnWithTheFrameToolShowTheirArtwork) {
    // As in the shape tool test, a new frame copies category and style from this panel at the time
    // it is drawn, so they are set before each drag.
    auto* defaults = static_cast<CFramePanel*>(CFrameObj().GetPanel());
    Tool(ID_TOOL_FRAME);
    const struct {
        int category, style;
        // In label units; the drag converts the corners to client pixels.
        CRect at;
    } frames[] = {
        {0, 3, CRect(40, 40, 520, 460)},
        {0, 14, CRect(600, 40, 1080, 460)},
        {1, 3, CRect(1160, 40, 1760, 460)},
    };
    for (const auto& f : frames) {
        defaults->m_nCategory = f.category;
        defaults->m_nStyle = f.style;
        Drag(view, ToClient(view, f.at.TopLeft()), ToClient(view, f.at.BottomRight()));
        auto* made = dynamic_cast<CFrameObj*>(static_cast<CZvObj*>(doc->GetObjects().GetTail()));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->m_nCategory, f.category);
        EXPECT_EQ(made->m_nStyle, f.style);
    }
    // Selection handles would otherwise be part of the picture.
    view->SelectObj(nullptr, FALSE);
    Pump();
    QImage shot(490, 145, QImage::Format_RGB32);
    view->RenderToImage(shot, CRect(0, 0, 490, 145));
    // The match is exact, so a change of a single pixel in the frames' drawing fails the test.
    CompareGolden(shot, "frame_tool_frames.png", "tests/shell/golden/", GoldenMatch::Exact);
}
