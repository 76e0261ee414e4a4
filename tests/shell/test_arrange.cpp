// The arrangement commands and the document's commands, given as a user
// gives them (WM_COMMAND to the label view) over tables of selections: their
// enable states, their results and one undo step each.
#include "editing_fixture.h"

#include "document/label/measure_unit.h"
#include "document/label/zvdoctempl.h"
#include "document/label/zvoleobj.h"
#include "document/objects/grpobj.h"
#include "platform/framework/afxres.h"
#include "shell/viewcmds.h"

namespace {

// Three rectangles with known positions are the common ground of the tests. They are added in
// stacking order, so `a` lies at the bottom and `c` on top, and many expected results depend on
// that order.
class ArrangeTest : public LabelEditingTest {
protected:
    void SetUp() override {
        LabelEditingTest::SetUp();
        a = AddRect(CRect(72, 72, 216, 216));
        b = AddRect(CRect(288, 144, 360, 288));
        c = AddRect(CRect(432, 36, 648, 108));
        // The align mode is kept in the template, not in the document, so it is switched off here
        // to give each test the same start.
        if (CZvDocTemplate* t = doc->GetZvTemplate())
            t->m_nAlignMode = 0;
    }
    // An embedded object: it cannot turn.
    CZvOleObj* AddEmbedded() {
        auto* o = new CZvOleObj(CRect(700, 50, 800, 150));
        doc->AddObject(o, FALSE, nullptr);
        return o;
    }
    // Undo puts copies in the place of changed objects: the objects again.
    void Refresh() {
        // Reads the three lowest objects, so the stack must hold the rectangles in their first
        // order again. Objects added later lie above them and do no harm. Without this, a
        // selection could name objects that are no longer in the document.
        const std::vector<CZvObj*> list = Objects();
        a = static_cast<CRectObj*>(list[0]);
        b = static_cast<CRectObj*>(list[1]);
        c = static_cast<CRectObj*>(list[2]);
    }
    CRectObj *a = nullptr, *b = nullptr, *c = nullptr;
};

TEST_F(ArrangeTest, EnableStatesOverSelections) {
    auto* g = new CGrpObj;
    // A group of its own, on top of the three rectangles.
    g->AddMember(new CRectObj(CRect(900, 20, 960, 80)));
    // Added directly and not through a command, so the undo history is still empty when the end of
    // this test checks it.
    doc->AddObject(g, FALSE, nullptr);
    struct Row {
        const char* name;
        std::vector<CZvObj*> selection;
        std::vector<std::pair<UINT, bool>> expected;
    };
    // The rows pair a selection with the states it must give. The bottom object cannot go lower,
    // the top one cannot go higher, and grouping or aligning needs two objects while the align
    // mode is off.
    const std::vector<Row> rows = {
        {"nothing",
         {},
         {{ID_OBJECT_GROUP, false},
          {ID_OBJECT_UNGROUP, false},
          {ID_OBJECT_BACKWARD, false},
          {ID_OBJECT_TO_FRONT, false},
          {ID_ROTATE_90, false},
          {ID_TURN_90, false},
          {ID_ALIGN_LEFT, false},
          {ID_SIZE_GROW, false},
          {ID_FIT_TO_LABEL, false},
          {ID_OBJECT_NEXT, true},
          {ID_OBJECT_PROPERTIES, false},
          {ID_OBJECT_SET_DEFAULT, false},
          {ID_EDIT_COPY, false},
          {ID_EDIT_CUT, false},
          {ID_EDIT_CLEAR, false},
          {ID_EDIT_SELECT_ALL, true},
          {ID_ALIGN_MODE, true}}},
        {"the bottom object",
         {a},
         {{ID_OBJECT_GROUP, false},
          {ID_OBJECT_UNGROUP, false},
          {ID_OBJECT_BACKWARD, false},
          {ID_OBJECT_TO_BACK, false},
          {ID_OBJECT_FORWARD, true},
          {ID_OBJECT_TO_FRONT, true},
          {ID_ROTATE_0, true},
          {ID_ALIGN_LEFT, false},
          {ID_SIZE_SHRINK, true},
          {ID_OBJECT_PROPERTIES, true},
          {ID_OBJECT_SET_DEFAULT, true},
          {ID_EDIT_COPY, true}}},
        {"two objects",
         {a, b},
         {{ID_OBJECT_GROUP, true},
          {ID_OBJECT_UNGROUP, false},
          {ID_ALIGN_LEFT, true},
          {ID_ALIGN_VCENTER, true},
          {ID_OBJECT_PROPERTIES, false},
          {ID_OBJECT_SET_DEFAULT, false}}},
        {"the top object, a group",
         {g},
         {{ID_OBJECT_UNGROUP, true},
          {ID_OBJECT_FORWARD, false},
          {ID_OBJECT_TO_FRONT, false},
          {ID_OBJECT_BACKWARD, true},
          {ID_OBJECT_GROUP, false}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The loop selects and queries without running a command, so the pointers in the table
        // stay valid from row to row.
        Select(row.selection);
        for (auto [id, enabled] : row.expected)
            EXPECT_EQ(bool(State(id).m_bEnabled), enabled) << id;
    }
    // Align mode on: one object is enough, and the mode shows its check.
    Select({a});
    Command(ID_ALIGN_MODE);
    EXPECT_TRUE(State(ID_ALIGN_LEFT).m_bEnabled);
    EXPECT_EQ(State(ID_ALIGN_MODE).m_nCheck, 1);
    // Sent a second time because the command is a toggle; the mode is off again afterwards.
    Command(ID_ALIGN_MODE);
    EXPECT_EQ(State(ID_ALIGN_MODE).m_nCheck, 0);
    // Undo and redo follow the history.
    EXPECT_FALSE(State(ID_EDIT_UNDO).m_bEnabled);
    Select({a, b});
    // Any undoable command would do here: it gives the history its first step, and redo stays
    // disabled until that step is undone.
    Command(ID_OBJECT_GROUP);
    EXPECT_TRUE(State(ID_EDIT_UNDO).m_bEnabled);
    EXPECT_FALSE(State(ID_EDIT_REDO).m_bEnabled);
    Command(ID_EDIT_UNDO);
    EXPECT_TRUE(State(ID_EDIT_REDO).m_bEnabled);
}

TEST_F(ArrangeTest, EveryCommandIsOneUndoStep) {
    const UINT commands[] = {
        ID_OBJECT_GROUP,    ID_OBJECT_BACKWARD, ID_OBJECT_FORWARD,    ID_OBJECT_TO_BACK,
        ID_OBJECT_TO_FRONT, ID_ROTATE_90,       ID_ROTATE_180,        ID_TURN_90,
        ID_TURN_270,        ID_ALIGN_BOTTOM,    ID_ALIGN_HCENTER,     ID_ALIGN_LEFT,
        ID_ALIGN_RIGHT,     ID_ALIGN_TOP,       ID_ALIGN_VCENTER,     ID_SIZE_GROW,
        ID_SIZE_SHRINK,     ID_FIT_TO_LABEL,    ID_FIT_TO_LABEL_KEEP, ID_EDIT_CLEAR};
    for (UINT id : commands) {
        SCOPED_TRACE(id);
        // The middle object and the top one, selected top first; the bottom
        // two for the commands that raise.
        Refresh();
        // A command that changes nothing would record no step. With `b` and `a` selected, `c` is
        // still above them to be passed; with `c` and `b` selected, `a` is still below for the
        // commands that lower.
        if (id == ID_OBJECT_FORWARD || id == ID_OBJECT_TO_FRONT)
            Select({b, a});
        else
            Select({c, b});
        ExpectOneStep(id);
        // Takes the change back so the next command meets the same label; Refresh at the top of
        // the loop then picks up the objects that undo put in.
        Command(ID_EDIT_UNDO);
    }
    // Ungrouping a group made by the command.
    Refresh();
    Select({a, b, c});
    // The command leaves the new group selected, which is what ungrouping needs.
    Command(ID_OBJECT_GROUP);
    ExpectOneStep(ID_OBJECT_UNGROUP);
}

TEST_F(ArrangeTest, GroupStandsWhereTheTopmostSelectedStoodAndUngroupPutsMembersBack) {
    CRectObj* d = AddRect(CRect(100, 300, 200, 400)); // unselected, above a, b and c
    // Selected out of stacking order on purpose: the members must come out as `a`, `b`, `c`, from
    // bottom to top, whatever the order of selection.
    Select({c, a, b});
    Command(ID_OBJECT_GROUP);
    std::vector<CZvObj*> list = Objects();
    ASSERT_EQ(list.size(), 2u);
    // The topmost selected object is `c`, with `d` directly above it. Once the three are gathered
    // into one, the group is at index 0 and `d` at index 1.
    auto* g = dynamic_cast<CGrpObj*>(list[0]);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(list[1], d);
    EXPECT_EQ(Selection(), std::vector<CZvObj*>{g});
    std::vector<CZvObj*> members;
    for (POSITION p = g->GetMembers().GetHeadPosition(); p;)
        members.push_back(static_cast<CZvObj*>(g->GetMembers().GetNext(p)));
    EXPECT_EQ(members, (std::vector<CZvObj*>{a, b, c}));
    // The group's frame is the union of its members: left 72 from `a`, top 36 and right 648 from
    // `c`, bottom 288 from `b`.
    EXPECT_EQ(g->m_position, CRect(72, 36, 648, 288));

    Command(ID_OBJECT_UNGROUP);
    // Compares pointers, so ungrouping must return the very same objects and not copies, still
    // below `d`.
    EXPECT_EQ(Objects(), (std::vector<CZvObj*>{a, b, c, d}));
    EXPECT_EQ(Selection().size(), 3u);
    // Two steps back: the first undoes the ungrouping, the second the grouping.
    Command(ID_EDIT_UNDO);
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(Objects(), (std::vector<CZvObj*>{a, b, c, d}));
}

TEST_F(ArrangeTest, StackingOrderMovesTheSelectionAsOneBlock) {
    CRectObj* d = AddRect(CRect(100, 300, 200, 400));
    struct Row {
        UINT id;
        std::vector<CZvObj*> selection;
        std::vector<CZvObj*> order;
    };
    // All rows start from `a`, `b`, `c`, `d`. Lowering `c` and `d` puts them below `b`, giving
    // `a`, `c`, `d`, `b`; raising `a` and `b` puts them above `c`. The last row selects objects
    // that are not neighbours: they are brought together and keep their own order, giving `b`,
    // `d`, `a`, `c`.
    const std::vector<Row> rows = {
        // Selected top down: the block goes below what lay below the lowest.
        {ID_OBJECT_BACKWARD, {d, c}, {a, c, d, b}}, {ID_OBJECT_FORWARD, {a, b}, {c, a, b, d}},
        {ID_OBJECT_TO_BACK, {c, d}, {c, d, a, b}},  {ID_OBJECT_TO_FRONT, {b, a}, {c, d, a, b}},
        {ID_OBJECT_TO_FRONT, {a, c}, {b, d, a, c}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Select(row.selection);
        Command(row.id);
        EXPECT_EQ(Objects(), row.order);
        Command(ID_EDIT_UNDO);
        EXPECT_EQ(Objects(), (std::vector<CZvObj*>{a, b, c, d}));
    }
}

TEST_F(ArrangeTest, RotationTurnsWhatCanTurnAndMarksTheCommonAngle) {
    CZvOleObj* line = AddEmbedded();
    Select({a, line});
    EXPECT_TRUE(State(ID_ROTATE_90).m_bEnabled);
    // One object that can turn is enough to enable the command; the embedded one is passed over
    // and keeps its angle of 0.
    Command(ID_ROTATE_90);
    EXPECT_EQ(a->m_nRotation, 90);
    EXPECT_EQ(line->m_nRotation, 0);
    // Mixed angles: no mark.
    for (UINT id : {ID_ROTATE_0, ID_ROTATE_90, ID_ROTATE_180, ID_ROTATE_270})
        EXPECT_FALSE(State(id).m_bRadio) << id;
    Select({a});
    EXPECT_TRUE(State(ID_ROTATE_90).m_bRadio);
    EXPECT_FALSE(State(ID_ROTATE_0).m_bRadio);
    // The rotate commands set an angle, the turn commands add to it: 90 + 90 = 180 here.
    Command(ID_TURN_90);
    EXPECT_EQ(a->m_nRotation, 180);
    EXPECT_TRUE(State(ID_ROTATE_180).m_bRadio);
    // The sum wraps at a full circle: 180 + 270 = 450 gives 90, and 90 + 270 = 360 gives 0.
    Command(ID_TURN_270);
    Command(ID_TURN_270);
    EXPECT_EQ(a->m_nRotation, 0);
    // Rotation to the angle the object has records nothing.
    const int steps = doc->GetUndoHistory().GetUndoCount();
    Command(ID_ROTATE_0);
    EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), steps);
    Select({line});
    // With nothing in the selection that can turn, the command is disabled.
    EXPECT_FALSE(State(ID_ROTATE_90).m_bEnabled);
}

TEST_F(ArrangeTest, AlignToTheSelectionOrToTheLabel) {
    // Expected frames after each command; sizes never change. For the horizontal centre, the
    // middle of the bounds is (72 + 360) / 2 = 216, so `a`, 144 wide, spans 144 to 288 and `b`, 72
    // wide, spans 180 to 252. For the vertical centre the middle is 180, and both, 144 high, span
    // 108 to 252.
    struct Row {
        UINT id;
        CRect a, b;
    };
    // a (72,72)-(216,216) and b (288,144)-(360,288): bounds (72,72)-(360,288).
    const std::vector<Row> rows = {
        {ID_ALIGN_LEFT, CRect(72, 72, 216, 216), CRect(72, 144, 144, 288)},
        {ID_ALIGN_RIGHT, CRect(216, 72, 360, 216), CRect(288, 144, 360, 288)},
        {ID_ALIGN_TOP, CRect(72, 72, 216, 216), CRect(288, 72, 360, 216)},
        {ID_ALIGN_BOTTOM, CRect(72, 144, 216, 288), CRect(288, 144, 360, 288)},
        {ID_ALIGN_HCENTER, CRect(144, 72, 288, 216), CRect(180, 144, 252, 288)},
        {ID_ALIGN_VCENTER, CRect(72, 108, 216, 252), CRect(288, 108, 360, 252)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Select({a, b});
        Command(row.id);
        EXPECT_EQ(a->m_position, row.a);
        EXPECT_EQ(b->m_position, row.b);
        // Puts the frames back, since the next row counts on the same bounds.
        Command(ID_EDIT_UNDO);
    }
    // Align mode: one object goes to the margin frame's edge.
    RECT label{};
    doc->GetLabelRect(nullptr, &label, TRUE);
    Select({b});
    // Without the align mode a single object has nothing to align to; the mode supplies the label
    // as the reference.
    EXPECT_FALSE(State(ID_ALIGN_LEFT).m_bEnabled);
    Command(ID_ALIGN_MODE);
    Command(ID_ALIGN_LEFT);
    EXPECT_EQ(b->m_position.left, label.left);
    Command(ID_ALIGN_BOTTOM);
    EXPECT_EQ(b->m_position.bottom, label.bottom);
    Command(ID_ALIGN_MODE);
}

TEST_F(ArrangeTest, GrowAndShrinkKeepProportionsAndStopAtTheirLimits) {
    // `d` is the change in width, and the height follows in proportion: 100 by 60 with -24 becomes
    // 76 wide and 60 * 76 / 100 = 45.6, rounded to 46. The left and top edges stay. In the
    // reversed rectangle the right and bottom edges still move outward, from 0 to -24.
    struct Row {
        CRect before;
        int d;
        CRect after;
        bool changes;
    };
    const std::vector<Row> rows = {
        {CRect(0, 0, 100, 60), -24, CRect(0, 0, 76, 46), true},
        {CRect(0, 0, 40, 20), -24, CRect(0, 0, 40, 20), false},
        {CRect(0, 0, 100, 100), 24, CRect(0, 0, 124, 124), true},
        {CRect(100, 100, 0, 0), 24, CRect(100, 100, -24, -24), true},
        {CRect(0, 0, 28790, 100), 24, CRect(0, 0, 28790, 100), false},
    };
    for (const Row& row : rows) {
        RECT out;
        EXPECT_EQ(GrowShrinkRect(row.before, row.d, out), row.changes);
        // When the function reports no change the result is not compared, so `after` in those rows
        // just repeats the input.
        if (row.changes)
            EXPECT_EQ(CRect(out), row.after);
    }
    CRectObj* small = AddRect(CRect(700, 100, 740, 120));
    CRectObj* big = AddRect(CRect(700, 200, 800, 260));
    Select({small, big});
    // Each object is judged by itself: `small` is at its limit and stays, while `big` shrinks by
    // the first row's numbers, to right 776 and bottom 246.
    Command(ID_SIZE_SHRINK);
    EXPECT_EQ(small->m_position, CRect(700, 100, 740, 120));
    EXPECT_EQ(big->m_position, CRect(700, 200, 776, 246));
    Command(ID_SIZE_GROW);
    // 40 + 24 = 64: the object that could not shrink can still grow.
    EXPECT_EQ(small->m_position.Width(), 64);
}

TEST_F(ArrangeTest, FitToLabelStretchesOrKeepsProportions) {
    RECT l{};
    doc->GetLabelRect(nullptr, &l, TRUE);
    const CRect frame(l);
    Select({a, b});
    // Width and height are stretched independently, so the bounds of the selection must equal the
    // frame exactly.
    Command(ID_FIT_TO_LABEL);
    RECT bounds;
    view->GetSelectionBounds(bounds);
    EXPECT_EQ(CRect(bounds), frame);
    Command(ID_EDIT_UNDO);
    // Needed before selecting again, because undo may have replaced both rectangles.
    Refresh();
    Select({a, b});
    Command(ID_FIT_TO_LABEL_KEEP);
    view->GetSelectionBounds(bounds);
    const CRect kept(bounds);
    // The selection (288 by 216) keeps 4:3 and stays inside the frame.
    EXPECT_TRUE(CRect().IntersectRect(kept, frame));
    EXPECT_LE(kept.right, frame.right);
    EXPECT_LE(kept.bottom, frame.bottom);
    // Whole-number coordinates keep the ratio from being exact, hence the tolerance.
    EXPECT_NEAR(double(kept.Width()) / kept.Height(), 288.0 / 216.0, 0.02);
    // One side has to fill the frame; otherwise a result that is merely small enough would pass.
    EXPECT_TRUE(kept.Width() == frame.Width() || kept.Height() == frame.Height());
}

TEST_F(ArrangeTest, NextAndPreviousWalkAndWrap) {
    // With nothing selected, Next starts at the bottom object.
    view->SelectObj(nullptr, FALSE);
    Command(ID_OBJECT_NEXT);
    EXPECT_EQ(Selection(), std::vector<CZvObj*>{a});
    Command(ID_OBJECT_NEXT);
    EXPECT_EQ(Selection(), std::vector<CZvObj*>{b});
    Select({c});
    Command(ID_OBJECT_NEXT);
    EXPECT_EQ(Selection(), std::vector<CZvObj*>{a}); // the top wraps to the bottom
    // From the bottom object, Previous wraps to the top.
    Command(ID_OBJECT_PREVIOUS);
    EXPECT_EQ(Selection(), std::vector<CZvObj*>{c});
}

TEST_F(ArrangeTest, SelectAllClearAndSetAsDefault) {
    Command(ID_EDIT_SELECT_ALL);
    EXPECT_EQ(Selection().size(), 3u);
    Command(ID_EDIT_CLEAR);
    EXPECT_TRUE(Objects().empty());
    EXPECT_TRUE(Selection().empty());
    Command(ID_EDIT_UNDO);
    // Undo returns the same three objects in the same order, so `a` can be used below without
    // Refresh.
    EXPECT_EQ(Objects(), (std::vector<CZvObj*>{a, b, c}));

    a->m_pen.widthX = a->m_pen.widthY = 17;
    Select({a});
    Command(ID_OBJECT_SET_DEFAULT);
    // Built by its plain constructor, outside the document, so the pen width can reach it through
    // the stored defaults alone.
    CRectObj fresh(CRect(0, 0, 10, 10));
    EXPECT_EQ(fresh.m_pen.widthX, 17);
}

TEST_F(ArrangeTest, DocumentCommands) {
    // The monochrome switch is a view setting: not a change of the label.
    doc->SetModifiedFlag(FALSE);
    // The starting value is read, not assumed, so the test holds whichever way the switch stands.
    const BOOL mono = doc->GetLayout().m_bMonochrome;
    EXPECT_EQ(State(ID_TOGGLE_MONO).m_nCheck, mono ? 1 : 0);
    Command(ID_TOGGLE_MONO);
    EXPECT_EQ(doc->GetLayout().m_bMonochrome, !mono);
    EXPECT_EQ(State(ID_TOGGLE_MONO).m_nCheck, mono ? 0 : 1);
    EXPECT_FALSE(doc->IsModified());
    Command(ID_TOGGLE_MONO);
    // Three unit steps come back to the first unit.
    const int unit = GetDisplayUnit(TRUE);
    Command(ID_CYCLE_UNIT);
    // Checked after the first step because a command that did nothing would also end on the first
    // unit.
    EXPECT_NE(GetDisplayUnit(TRUE), unit);
    Command(ID_CYCLE_UNIT);
    Command(ID_CYCLE_UNIT);
    // The unit is asked for without naming a document, so coming back to the first one also leaves
    // the setting as the test found it.
    EXPECT_EQ(GetDisplayUnit(TRUE), unit);
}

} // namespace
