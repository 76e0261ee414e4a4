// The label document's object list with the real object classes: undo and
// redo of the editing operations (run under AddressSanitizer for ownership),
// list operations, hit testing, label geometry, statistics, draw flags, the
// template's options and the wiring of the object model's seams.
#include "zvdoc_test_util.h"

#include "document/label/label_services.h"
#include "document/label/zvdoctempl.h"
#include "document/objects/grpobj.h"
#include "document/objects/obj_profile.h"
#include "document/objects/polyobj.h"
#include "document/objects/rectobj.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/resources.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/syscolors.h"
#include "platform/registry/profile.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs a live CZvDoc through its editing, layout, drawing and settings calls and checks the
// outcome by value. The free functions below replay editing commands as a recorded step followed
// by a change to the list, and the UndoTable tests compare byte snapshots of the list around them.
// DocTest supplies the document and an attached fake view; its list runs from bottom (head) to top
// (tail), so indices in the tests are stacking positions. The undo limit, the profile, the
// resource handle and the label services are process-wide, so tests that change them put them back
// before they end.
CZvObj* Obj(CObject* o) {
    return static_cast<CZvObj*>(o);
}

// The document is a member here, not a heap object, so self-deletion is switched off: losing its
// last view must not make it delete itself.
class DocTest : public ::testing::Test {
protected:
    void SetUp() override {
        doc.m_bAutoDelete = FALSE;
        doc.GetLayout().m_pPrinter = nullptr;
        doc.AddView(&view);
        // The limit belongs to the process, not to the document. UndoTable and the template
        // constructor both change it, which is why TearDown sets it again.
        SetUndoLimit(10);
    }
    void TearDown() override {
        doc.RemoveView(&view);
        SetUndoLimit(10);
    }
    CRectObj* Rect(int l, int t, int r, int b) { return new CRectObj(CRect(l, t, r, b)); }
    // Index 0 is the bottom object. The index must exist, because GetAt is given whatever position
    // FindIndex returns.
    CZvObj* At(int i) { return Obj(doc.GetObjects().GetAt(doc.GetObjects().FindIndex(i))); }

    CZvDoc doc;
    // Destroyed before doc, being declared after it; TearDown detaches it first so the document
    // holds no pointer to a dead view.
    FakeLabelView view;
};

// --- undo tables -----------------------------------------------------------

// The view's editing commands, recorded the way the view records them.
void Delete(CZvDoc& d, CZvObj* o) {
    // Recording comes first because an object outside the list records nothing. FALSE in the
    // removal keeps the object alive, as undo has to put the same object back.
    d.RecordUndo(o, UNDO_DELETED, 1201);
    d.RemoveObject(o, FALSE);
}
// The step is recorded while m_position still holds the old rectangle. For the table's first
// object, (0, 0, 100, 100) becomes (35, -20, 135, 80).
void Move(CZvDoc& d, CZvObj* o) {
    d.RecordUndo(o, UNDO_RECT, IDS_UNDO_ALIGN);
    CRect r = o->m_position;
    r.OffsetRect(35, -20);
    o->MoveTo(r);
}
// Left and top stay put while the object grows by 100 to the right and 50 downwards, so a polygon
// or group is scaled, not just shifted.
void Resize(CZvDoc& d, CZvObj* o) {
    d.RecordUndo(o, UNDO_CHANGED, IDS_UNDO_SIZE);
    CRect r = o->m_position;
    r.right += 100;
    r.bottom += 50;
    o->MoveTo(r);
}
void BringToFront(CZvDoc& d, std::vector<CZvObj*> sel) {
    // Opens one step that takes in both the removal and the insertion, so a single undo restores
    // the old order.
    d.GetUndoHistory().BeginGroup(IDS_UNDO_ORDER);
    CObList block;
    for (CZvObj* o : sel)
        block.AddTail(o);
    d.RemoveObjects(block);
    // The tail is looked up after the removal; a position taken earlier could belong to an object
    // that has just left the list.
    d.InsertObjectsAfter(block, d.GetObjects().GetTailPosition());
}
void SendToBack(CZvDoc& d, std::vector<CZvObj*> sel) {
    d.GetUndoHistory().BeginGroup(IDS_UNDO_ORDER);
    CObList block;
    for (CZvObj* o : sel)
        block.AddTail(o);
    d.RemoveObjects(block);
    d.InsertObjectsBefore(block, d.GetObjects().GetHeadPosition());
}
// Builds the group inside one undo step that spans two lists: the document's, which loses the
// objects, and the group's own, which gains them. The selection must not be empty, since its last
// object fixes where the group goes.
CGrpObj* Group(CZvDoc& d, std::vector<CZvObj*> sel) {
    auto* g = new CGrpObj;
    d.GetUndoHistory().BeginGroup(IDS_UNDO_GROUP);
    // The group goes in while its anchor is still listed. Once the anchor were removed it would
    // not be found, and the group would land on top instead of in the anchor's place.
    d.AddObject(g, FALSE, sel.back());
    CObList block;
    for (CZvObj* o : sel)
        block.AddTail(o);
    d.RemoveObjects(block);
    for (CZvObj* o : sel) {
        g->AddMember(o);
        // The list argument tells the history where the insertion happened. GetMembers returns a
        // const reference but Record takes a mutable list, hence the cast.
        d.GetUndoHistory().Record(const_cast<CObList*>(&g->GetMembers()), o, UNDO_INSERTED);
    }
    return g;
}
// Reverses Group in one step. The members are copied to a list of their own because
// RemoveAllMembers empties the one they are read from, and they are inserted while the group is
// still listed, since its position marks the place.
void Ungroup(CZvDoc& d, CGrpObj* g) {
    d.GetUndoHistory().BeginGroup(IDS_UNDO_UNGROUP);
    CObList members;
    for (POSITION p = g->GetMembers().GetHeadPosition(); p;)
        members.AddTail(g->GetMembers().GetNext(p));
    d.InsertObjectsBefore(members, d.GetObjects().Find(g));
    g->RemoveAllMembers();
    // Id 0 joins the step opened above instead of starting another; the sequence test below counts
    // an ungroup as one step.
    d.RecordUndo(g, UNDO_DELETED, 0);
    d.RemoveObject(g, FALSE);
}

// One row of the undo table. apply has to leave exactly one new step, because the loop takes it
// back with Undo(1).
struct UndoCase {
    const char* name;
    std::function<void(CZvDoc&)> apply;
};

// The integer parameter is the undo limit in force during the test.
class UndoTable : public DocTest, public ::testing::WithParamInterface<int> {};

// Applies each edit, then undoes, redoes and undoes it again, comparing snapshots. Every case ends
// where it began, so the fixed indices 0 to 4 mean the same objects for the next one.
TEST_P(UndoTable, EveryOperationUndoesAndRedoesToTheSameState) {
    SetUndoLimit(GetParam());
    // Five objects: three rectangles, a polygon and a group of two.
    doc.AddObject(Rect(0, 0, 100, 100), TRUE, nullptr);
    doc.AddObject(Rect(200, 0, 300, 100), TRUE, nullptr);
    auto* poly = new CPolyObj(CRect(0, 0, 0, 0));
    for (POINT p : {POINT{10, 300}, POINT{200, 400}, POINT{50, 500}})
        poly->AddPoint(p, nullptr, FALSE);
    doc.AddObject(poly, TRUE, nullptr);
    doc.AddObject(Rect(400, 0, 500, 100), TRUE, nullptr);
    auto* g0 = new CGrpObj;
    g0->AddMember(Rect(600, 0, 700, 100));
    g0->AddMember(Rect(600, 200, 700, 300));
    doc.AddObject(g0, TRUE, nullptr);

    const UndoCase cases[] = {
        {"add", [](CZvDoc& d) { d.AddObject(new CRectObj(CRect(5, 5, 50, 50)), TRUE, nullptr); }},
        {"add below",
         [](CZvDoc& d) {
             // Placed below the head, so the new object becomes index 0 and the others move up by
             // one.
             d.AddObject(new CRectObj(CRect(5, 5, 50, 50)), TRUE, Obj(d.GetObjects().GetHead()));
         }},
        {"delete",
         [](CZvDoc& d) { Delete(d, Obj(d.GetObjects().GetAt(d.GetObjects().FindIndex(1)))); }},
        {"delete group", [](CZvDoc& d) { Delete(d, Obj(d.GetObjects().GetTail())); }},
        {"move", [](CZvDoc& d) { Move(d, Obj(d.GetObjects().GetHead())); }},
        {"resize polygon",
         [](CZvDoc& d) { Resize(d, Obj(d.GetObjects().GetAt(d.GetObjects().FindIndex(2)))); }},
        {"resize group", [](CZvDoc& d) { Resize(d, Obj(d.GetObjects().GetTail())); }},
        {"bring to front",
         [](CZvDoc& d) {
             BringToFront(d, {Obj(d.GetObjects().GetHead()),
                              Obj(d.GetObjects().GetAt(d.GetObjects().FindIndex(2)))});
         }},
        {"send to back", [](CZvDoc& d) { SendToBack(d, {Obj(d.GetObjects().GetTail())}); }},
        {"group",
         [](CZvDoc& d) {
             // With the list A B P D G this selects B and D. The new group g enters below D,
             // giving A B P g D G, and after B and D move into it the list is A P g G.
             Group(d, {Obj(d.GetObjects().GetAt(d.GetObjects().FindIndex(1))),
                       Obj(d.GetObjects().GetAt(d.GetObjects().FindIndex(3)))});
         }},
        {"ungroup", [](CZvDoc& d) { Ungroup(d, static_cast<CGrpObj*>(d.GetObjects().GetTail())); }},
    };
    for (const UndoCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<BYTE> before = ListBytes(doc.GetObjects());
        const INT_PTR count = doc.GetObjects().GetCount();
        c.apply(doc);
        const std::vector<BYTE> after = ListBytes(doc.GetObjects());
        // Guards against an edit that changes nothing, for which the undo comparison below would
        // pass without proving anything.
        EXPECT_NE(after, before);
        // The previous case left one undone step; recording this one must have discarded it.
        ASSERT_EQ(doc.GetUndoHistory().GetRedoCount(), 0);
        doc.GetUndoHistory().Undo(1);
        // Runs before the comparison, so the check also shows that refreshing leaves the objects'
        // bytes alone.
        doc.RefreshAfterUndo();
        EXPECT_EQ(ListBytes(doc.GetObjects()), before);
        EXPECT_EQ(doc.GetObjects().GetCount(), count);
        doc.GetUndoHistory().Redo(1);
        EXPECT_EQ(ListBytes(doc.GetObjects()), after);
        // Undoing a redone step covers the way back a second time and restores the starting list
        // for the next case.
        doc.GetUndoHistory().Undo(1);
        EXPECT_EQ(ListBytes(doc.GetObjects()), before);
        // The undone step is dropped by the next one (its objects freed).
    }
    // Only the newest UndoMax steps can be undone.
    EXPECT_LE(doc.GetUndoHistory().GetUndoCount(), GetParam());
}

// Takes a snapshot after each of six steps, giving seven states. A limit of 10 lets all six be
// undone, a limit of 1 just the last, so the first undo is compared with states[5] in both runs.
TEST_P(UndoTable, ASequenceUndoesBackAsFarAsTheLimitAllows) {
    SetUndoLimit(GetParam());
    std::vector<std::vector<BYTE>> states{ListBytes(doc.GetObjects())};
    doc.AddObject(Rect(0, 0, 10, 10), TRUE, nullptr);
    states.push_back(ListBytes(doc.GetObjects()));
    doc.AddObject(Rect(20, 0, 30, 10), TRUE, nullptr);
    states.push_back(ListBytes(doc.GetObjects()));
    CGrpObj* g = Group(doc, {At(0), At(1)});
    states.push_back(ListBytes(doc.GetObjects()));
    Resize(doc, g);
    states.push_back(ListBytes(doc.GetObjects()));
    // g is not used after this call: the history holds the removed group, and with a limit of 1
    // the next step may discard it.
    Ungroup(doc, g);
    states.push_back(ListBytes(doc.GetObjects()));
    Delete(doc, At(0));
    states.push_back(ListBytes(doc.GetObjects()));
    const int steps = int(states.size()) - 1;
    const int undoable = std::min(steps, GetParam());
    EXPECT_EQ(doc.GetUndoHistory().GetUndoCount(), undoable);
    for (int i = 1; i <= undoable; ++i) {
        doc.GetUndoHistory().Undo(1);
        EXPECT_EQ(ListBytes(doc.GetObjects()), states[size_t(steps - i)]) << i;
    }
    // One call replays several steps, unlike the single undos above, and must arrive at the final
    // state.
    doc.GetUndoHistory().Redo(undoable);
    EXPECT_EQ(ListBytes(doc.GetObjects()), states.back());
    // Undo twice and begin a new step: both undone steps are gone (and their
    // objects freed), nothing can be redone.
    doc.GetUndoHistory().Undo(2);
    // With a limit of 1 there was just one step to take back, so the Undo(2) above also covers
    // asking for more than the history holds.
    doc.AddObject(Rect(1, 1, 2, 2), TRUE, nullptr);
    EXPECT_EQ(doc.GetUndoHistory().GetRedoCount(), 0);
}

// At 1 each new step pushes out the one before it, which exercises freeing; 10 is more than either
// test needs to keep its steps.
INSTANTIATE_TEST_SUITE_P(UndoMax, UndoTable, ::testing::Values(1, 10));

TEST_F(DocTest, RemoveWithDeleteKeepsUnrelatedStepsAndDropsItsOwn) {
    doc.AddObject(Rect(0, 0, 10, 10), TRUE, nullptr);
    Move(doc, At(0));
    // Added and deleted at once: the step that added it goes.
    CRectObj* fresh = Rect(50, 50, 60, 60);
    doc.AddObject(fresh, TRUE, nullptr);
    doc.RemoveObject(fresh, TRUE);
    // Add and move made two steps and adding fresh a third. Deleting fresh takes its own step
    // away, since that step would refer to a freed object, and leaves the other two.
    EXPECT_EQ(doc.GetUndoHistory().GetUndoCount(), 2);
    EXPECT_EQ(doc.GetObjects().GetCount(), 1);
    // No insert step at all: the history is not wiped.
    doc.GetUndoHistory().Clear();
    Move(doc, At(0));
    Resize(doc, At(0));
    doc.AddObject(Rect(1, 1, 5, 5), FALSE, nullptr); // recorded into the resize step
    CZvObj* other = Rect(7, 7, 9, 9);
    // Put straight into the list, so no step records its arrival and RemoveObject finds nothing of
    // its own to drop.
    doc.GetObjects().AddTail(other);
    doc.RemoveObject(other, TRUE);
    EXPECT_EQ(doc.GetUndoHistory().GetUndoCount(), 2);
    // Removing without deleting takes it out of the selections too.
    view.SelectObj(At(0), FALSE);
    CZvObj* first = At(0);
    doc.RemoveObject(first, FALSE);
    EXPECT_TRUE(view.selection.empty());
    // The object was removed without being deleted, so the test disposes of it. The history goes
    // first because its move and resize steps still refer to that object.
    doc.GetUndoHistory().Clear();
    first->Remove();
}

TEST_F(DocTest, ListOperationsKeepOrderAndBeginStepsWhenAsked) {
    CRectObj* a = Rect(0, 0, 10, 10);
    CRectObj* b = Rect(0, 0, 10, 10);
    CRectObj* c = Rect(0, 0, 10, 10);
    doc.AddObject(a, TRUE, nullptr);
    doc.AddObject(b, TRUE, a); // below a
    // A stack object that is never added to the list; it stands for an unknown anchor here and for
    // an unlisted object at the end.
    CRectObj stranger(CRect(0, 0, 1, 1));
    doc.AddObject(c, TRUE, &stranger); // not in the list: on top
    EXPECT_EQ(At(0), b);
    EXPECT_EQ(At(1), a);
    EXPECT_EQ(At(2), c);
    EXPECT_EQ(a->m_pDocument, &doc);
    EXPECT_TRUE(doc.IsModified());
    // Three fields dropped: one step for all, selected in order.
    doc.GetUndoHistory().Clear();
    UINT id = IDS_UNDO_INSERT;
    CRect r(0, 0, 100, 30);
    for (int i = 0; i < 3; ++i) {
        CRectObj* o = Rect(r.left, r.top, r.right, r.bottom);
        doc.GetObjects().AddTail(o);
        // The id is passed by address: the first call opens the step with it and it ends up 0, so
        // later calls join that step. The object is already in the list when its addition is
        // recorded.
        EXPECT_TRUE(doc.RecordUndoGroup(o, UNDO_ADDED, &id));
        r.OffsetRect(30, 90);
    }
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(doc.GetUndoHistory().GetUndoCount(), 1);
    // Index 5 is the third new object after a, b and c. Two offsets of (30, 90) take (0, 0, 100,
    // 30) to (60, 180, 160, 210).
    EXPECT_EQ(At(5)->m_position, CRect(60, 180, 160, 210));
    doc.GetUndoHistory().Undo(1);
    EXPECT_EQ(doc.GetObjects().GetCount(), 3);
    // Objects outside the list record nothing.
    EXPECT_FALSE(doc.RecordUndo(&stranger, UNDO_CHANGED, IDS_UNDO_PROPERTIES));
}

TEST_F(DocTest, HitTestingCyclesThroughStackedObjects) {
    // Three stacked objects under (50, 50), one elsewhere.
    CRectObj* bottom = Rect(0, 0, 100, 100);
    CRectObj* middle = Rect(20, 20, 120, 120);
    CRectObj* top = Rect(40, 40, 140, 140);
    doc.AddObject(bottom, TRUE, nullptr);
    doc.AddObject(middle, TRUE, nullptr);
    doc.AddObject(Rect(500, 500, 600, 600), TRUE, nullptr);
    doc.AddObject(top, TRUE, nullptr);
    const POINT p{50, 50};
    // The point lies in three rectangles; the search favours the one nearest the tail of the list.
    EXPECT_EQ(doc.ObjectAt(p), top);
    EXPECT_EQ(doc.ObjectAt(POINT{5, 5}), bottom);
    EXPECT_EQ(doc.ObjectAt(POINT{300, 300}), nullptr);
    EXPECT_EQ(doc.ObjectAt(p, RUNTIME_CLASS(CPolyObj)), nullptr);
    CObList sel;
    sel.AddTail(middle);
    // Restricting the search to a given list finds middle although top covers it there. A null
    // list yields null, not a search of the whole document.
    EXPECT_EQ(doc.ObjectAtInList(p, &sel), middle);
    EXPECT_EQ(doc.ObjectAtInList(p, nullptr), nullptr);
    // Alt-click cycling, top down: top, middle, bottom, then top again.
    std::vector<CZvObj*> visited;
    CObList current;
    for (int i = 0; i < 4; ++i) {
        // The current selection is the starting point for the next pick, so it is replaced after
        // each round. The empty list of the first round starts from the top.
        CZvObj* next = doc.NextObjectAt(p, &current, TRUE, 0);
        visited.push_back(next);
        current.RemoveAll();
        current.AddTail(next);
    }
    EXPECT_EQ(visited, (std::vector<CZvObj*>{top, middle, bottom, top}));
    // Bottom up from the middle one.
    current.RemoveAll();
    current.AddTail(middle);
    // Going up from middle, the next object in the list is the one at (500, 500), which does not
    // contain the point and is passed over.
    EXPECT_EQ(doc.NextObjectAt(p, &current, FALSE, 0), top);
    // A query that no object answers finds nothing.
    EXPECT_EQ(doc.NextObjectAt(p, &current, TRUE, 12), nullptr);
}

TEST_F(DocTest, AutoLengthEndsAfterTheObjectsButNotBeforeTheShortestLabel) {
    CLayoutSheet& l = doc.GetLayout();
    l.m_bPortrait = FALSE; // landscape: the length runs to the right
    l.m_nWidth = 680;
    l.m_nLength = 7200;
    // Margins are given for the portrait label: in landscape the top margin of 60 becomes the left
    // edge and the bottom margin the right one.
    l.m_margins.SetRect(0, 60, 0, 60);
    l.m_bAutoLength = TRUE;
    RECT paper, label;
    // No objects: the shortest label (the margins plus one unit).
    EXPECT_FALSE(doc.GetLabelRect(&paper, &label, TRUE));
    // The paper is 60 + 60 + 1 = 121 long; less the end margin the label ends at 61, one unit
    // after its start at 60. FALSE is returned although the rectangles are filled in.
    EXPECT_EQ(label.right, 60 + 60 + 1 - 60);
    // An object starting 50 units after the label's start edge.
    doc.AddObject(Rect(60 + 50, 100, 2000, 300), TRUE, nullptr);
    EXPECT_TRUE(doc.GetLabelRect(&paper, &label, TRUE));
    EXPECT_EQ(label.left, 60);
    // The gap before the object is repeated after it: 110 - 60 = 50, so the label ends at 2000 +
    // 50, and the end margin brings the paper to 2110.
    EXPECT_EQ(label.right, 2050);
    EXPECT_EQ(paper.right, 2050 + 60);
    // Without fitting, the set length.
    doc.GetLabelRect(&paper, &label, FALSE);
    EXPECT_EQ(paper.right, 7200);
    EXPECT_EQ(label.right, 7200 - 60);
    // Never longer than the set length.
    doc.AddObject(Rect(100, 100, 9000, 200), TRUE, nullptr);
    doc.GetLabelRect(&paper, &label, TRUE);
    // The object reaches 9000, beyond the set length of 7200, so the label stops at 7140.
    EXPECT_EQ(label.right, 7200 - 60);
}

TEST_F(DocTest, StatisticsCountLinksAndAreas) {
    CLayoutSheet& l = doc.GetLayout();
    l.m_bPortrait = TRUE;
    l.m_nWidth = 1000;
    l.m_nLength = 2000;
    l.m_margins.SetRectEmpty();
    l.m_bAutoLength = FALSE;
    // A made-up address that merely has to be non-null for the link count. Nothing may dereference
    // it, and it is cleared at the end before the document is destroyed.
    CDBMergeField* field = reinterpret_cast<CDBMergeField*>(0x10);
    auto* linked = Rect(0, 0, 100, 100);
    linked->m_pMergeField = field;
    doc.AddObject(linked, TRUE, nullptr);
    doc.AddObject(Rect(900, 1900, 1100, 2100), TRUE, nullptr);  // partly outside
    doc.AddObject(Rect(5000, 5000, 5100, 5100), TRUE, nullptr); // outside
    LabelStatistics s;
    doc.GetStatistics(s, FALSE);
    EXPECT_EQ(s.mergedCount, 1u);
    EXPECT_EQ(s.numberingCount, 0u);
    // FALSE leaves the areas at 0 while the link counts are still filled in.
    EXPECT_EQ(s.labelArea, 0);
    EXPECT_EQ(s.plainArea, 0);
    doc.GetStatistics(s, TRUE);
    EXPECT_EQ(s.labelArea, 2'000'000);
    // The first object counts in full. The second is clipped to (900, 1900, 1000, 2000), another
    // 10,000, and the third adds nothing, giving 20,000.
    EXPECT_EQ(s.plainArea, 100 * 100 + 100 * 100);
    EXPECT_EQ(s.colorArea, 0);
    linked->m_pMergeField = nullptr;
}

TEST_F(DocTest, FitObjectsToAnotherLayoutMapsThemProportionally) {
    CLayoutSheet& l = doc.GetLayout();
    l.m_bPortrait = FALSE;
    l.m_nWidth = 1000;
    l.m_nLength = 2000;
    l.m_margins.SetRectEmpty();
    l.m_bAutoLength = FALSE;
    doc.AddObject(Rect(0, 0, 1000, 500), TRUE, nullptr);
    CLayoutSheet wider(nullptr);
    wider.m_bPortrait = FALSE;
    wider.m_nWidth = 500;
    wider.m_nLength = 4000;
    wider.m_margins.SetRectEmpty();
    wider.m_bAutoLength = FALSE;
    doc.FitObjectsToLayout(wider);
    // In landscape the length runs along x. It doubles from 2000 to 4000 while the width halves
    // from 1000 to 500, so right goes from 1000 to 2000 and bottom from 500 to 250.
    EXPECT_EQ(At(0)->m_position, CRect(0, 0, 2000, 250));
    EXPECT_EQ(doc.GetLayout().m_nLength, 4000);
}

TEST_F(DocTest, DrawFlagsFollowTheDeviceTheOptionsAndTheLayout) {
    QImage screen(16, 16, QImage::Format_RGB32);
    CDC dc;
    ASSERT_TRUE(dc.CreateImageDC(&screen));
    CDC mem;
    ASSERT_TRUE(mem.CreateCompatibleDC(&dc));
    CBitmap mono;
    ASSERT_TRUE(mono.CreateBitmap(16, 16, 1, 1, nullptr));
    CBitmap* old = mem.SelectObject(&mono);
    // The direct flag is masked out of the screen results, so these checks do not depend on it;
    // the bitmap and printing checks below compare the full value.
    const UINT screenBase = doc.ComposeDrawFlags(&dc, TRUE) & ~UINT(ZV_DRAW_DIRECT);
    // Without a template: values and object marks on screen.
    EXPECT_EQ(screenBase, UINT(ZV_DRAW_VALUES | ZV_DRAW_MARKS));
    EXPECT_EQ(doc.ComposeDrawFlags(&dc, FALSE) & ~UINT(ZV_DRAW_DIRECT), UINT(ZV_DRAW_VALUES));
    // A one-bit bitmap on a monochrome label.
    doc.GetLayout().m_bMonochrome = TRUE;
    EXPECT_EQ(doc.ComposeDrawFlags(&mem, FALSE),
              UINT(ZV_DRAW_VALUES | ZV_DRAW_MONO | ZV_DRAW_ONEBIT));
    // Printing on a printer that is not a family label printer (no model).
    mem.m_bPrinting = TRUE;
    // Marks stay off when printing even though the second argument asks for them.
    EXPECT_EQ(
        doc.ComposeDrawFlags(&mem, TRUE),
        UINT(ZV_DRAW_VALUES | ZV_DRAW_PRINTING | ZV_DRAW_DIRECT | ZV_DRAW_MONO | ZV_DRAW_ONEBIT));
    mem.m_bPrinting = FALSE;
    // Puts the original bitmap back before mono is destroyed, since a bitmap must not be deleted
    // while a device context has it selected.
    mem.SelectObject(old);
    // The template's options: frames on, marks off, field names shown.
    AfxGetProfile().WriteProfileInt("Layout Settings", "ObjectFrame", 1);
    AfxGetProfile().WriteProfileInt("Layout Settings", "ObjectIcon", 0);
    AfxGetProfile().WriteProfileInt("Layout Settings", "DBFieldName", 1);
    {
        CZvDocTemplate tmpl(153, RUNTIME_CLASS(CZvDoc), nullptr, nullptr);
        tmpl.AddDocument(&doc);
        doc.GetLayout().m_bMonochrome = FALSE;
        // Showing field names takes the place of values, and the icon option suppresses marks
        // despite the TRUE argument, leaving just the frame flag.
        EXPECT_EQ(doc.ComposeDrawFlags(&dc, TRUE) & ~UINT(ZV_DRAW_DIRECT), UINT(ZV_DRAW_FRAME));
        // The document outlives this template, so it is detached before the template goes out of
        // scope.
        tmpl.RemoveDocument(&doc);
    }
    AfxGetProfile().WriteProfileString("Layout Settings", nullptr, nullptr);
}

TEST_F(DocTest, PaperIsDrawnWithItsBackgroundFrameAndShadow) {
    CLayoutSheet& l = doc.GetLayout();
    l.m_bPortrait = FALSE;
    l.m_nWidth = 720;
    l.m_nLength = 1440;
    l.m_margins.SetRect(0, 72, 0, 72);
    l.m_bAutoLength = FALSE;
    doc.GetBackground()->m_brush = ZvBrush{ZV_BS_SOLID, RGB(255, 0, 0), 1};
    QImage image(240, 120, QImage::Format_RGB32);
    image.fill(Qt::gray);
    CDC dc;
    ASSERT_TRUE(dc.CreateImageDC(&image));
    // The mapping mode is set before the extents, which fixed mapping modes ignore. The result is
    // 10 units to a pixel, so the 1440 by 720 paper covers 144 by 72 pixels.
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(720, 720);
    dc.SetViewportExt(72, 72);
    dc.SetBkColor(RGB(255, 255, 255));
    doc.DrawLabelPaper(&dc, nullptr, 5, FALSE);
    // The background fills the paper; the shadow lies right of and below it.
    EXPECT_EQ(image.pixel(70, 36) & 0xFFFFFF, 0xFF0000u);
    const COLORREF shadow = GetSysColor(COLOR_3DDKSHADOW);
    // COLORREF keeps red in the low byte and QRgb keeps blue there, so the colour is rebuilt
    // channel by channel. The masks below drop the unused top byte of the pixel.
    const QRgb expected = qRgb(GetRValue(shadow), GetGValue(shadow), GetBValue(shadow));
    // Column 145 is just past the paper's 144 pixels and row 73 just past its 72. The last point,
    // (200, 100), is clear of both paper and shadow and keeps the grey fill.
    EXPECT_EQ(image.pixel(145, 20) & 0xFFFFFF, expected & 0xFFFFFF);
    EXPECT_EQ(image.pixel(20, 73) & 0xFFFFFF, expected & 0xFFFFFF);
    EXPECT_EQ(image.pixel(200, 100) & 0xFFFFFF, QColor(Qt::gray).rgb() & 0xFFFFFF);
}

// The inner scopes matter: the template reads the profile when constructed and writes the colours
// when destroyed, so the stored values are checked after the closing brace.
TEST_F(DocTest, TemplateKeepsOptionsAndCompactsCustomColours) {
    CProfile& p = AfxGetProfile();
    p.WriteProfileInt("Layout Settings", "UndoMax", 0);
    p.WriteProfileString("Layout Settings", "UserColor2", "0,255,0");
    p.WriteProfileString("Layout Settings", "UserColor15", "1,2,3");
    {
        CZvDocTemplate tmpl(153, RUNTIME_CLASS(CZvDoc), nullptr, nullptr);
        EXPECT_EQ(GetUndoLimit(), 1); // 0 counts as 1
        EXPECT_EQ(tmpl.m_customColors[2], RGB(0, 255, 0));
        EXPECT_EQ(tmpl.m_customColors[15], RGB(1, 2, 3));
        EXPECT_TRUE(tmpl.m_bObjectIcon);
        // Red, white, blue, black; the rest removed.
        std::fill(std::begin(tmpl.m_customColors), std::end(tmpl.m_customColors), kNoCustomColor);
        // Slots 0, 1, 3 and 7 are filled with gaps between them. On saving they move together in
        // order: 3 becomes 2 and 7 becomes 3.
        tmpl.m_customColors[0] = RGB(255, 0, 0);
        tmpl.m_customColors[1] = RGB(255, 255, 255);
        tmpl.m_customColors[3] = RGB(0, 0, 255);
        tmpl.m_customColors[7] = RGB(0, 0, 0);
        EXPECT_FALSE(CZvDocTemplate::SetLayoutValue(64, 5));
    }
    EXPECT_EQ(p.GetProfileString("Layout Settings", "UserColor0"), CString("255,0,0"));
    // White set on purpose is saved as a colour; the empty slots hold kNoCustomColor, a different
    // value.
    EXPECT_EQ(p.GetProfileString("Layout Settings", "UserColor1"), CString("255,255,255"));
    EXPECT_EQ(p.GetProfileString("Layout Settings", "UserColor2"), CString("0,0,255"));
    EXPECT_EQ(p.GetProfileString("Layout Settings", "UserColor3"), CString("0,0,0"));
    EXPECT_EQ(p.GetProfileString("Layout Settings", "UserColor4"), CString());
    // This key held 1,2,3 from the setup, so compacting must also remove stale entries beyond the
    // last colour.
    EXPECT_EQ(p.GetProfileString("Layout Settings", "UserColor15"), CString());
    // "UndoMax" is never written back.
    EXPECT_EQ(p.GetProfileInt("Layout Settings", "UndoMax", 99), 0u);
    {
        CZvDocTemplate tmpl(153, RUNTIME_CLASS(CZvDoc), nullptr, nullptr);
        EXPECT_EQ(tmpl.m_customColors[3], RGB(0, 0, 0));
        EXPECT_EQ(tmpl.m_customColors[4], RGB(255, 255, 255)); // no colour: white
    }
    // A null key removes the whole section. It comes after the second template is gone, so nothing
    // that template writes on destruction is left for other tests.
    p.WriteProfileString("Layout Settings", nullptr, nullptr);
}

TEST(LabelServices, SeamsReachTheProfileTheResourcesAndTheDocument) {
    InstallLabelDocumentServices();
    // The defaults holders write the application profile.
    EditorServices().WriteInt("Objects", "ServiceProbe", 7);
    EXPECT_EQ(AfxGetProfile().GetProfileInt("Objects", "ServiceProbe", 0), 7u);
    // A null value deletes the probe key from the shared profile.
    AfxGetProfile().WriteProfileString("Objects", "ServiceProbe", nullptr);
    // Objects read by a label document belong to it.
    CZvDoc doc;
    doc.m_bAutoDelete = FALSE;
    // The cast picks out the IObjDocument part of the document, which need not start at the same
    // address as the document itself.
    EXPECT_EQ(ResolveObjDocument(&doc), static_cast<IObjDocument*>(&doc));
    CDocument plain;
    EXPECT_EQ(ResolveObjDocument(&plain), nullptr);
    // The pattern strip comes from the resource library beside the program.
    QImage strip;
    EXPECT_FALSE(LoadObjBitmap(503, strip)); // no library installed yet
    std::unique_ptr<CResourceLibrary> lib = CResourceLibrary::Load("zvuitext");
    if (lib) {
        AfxSetResourceHandle(lib.get());
        EXPECT_TRUE(LoadObjBitmap(503, strip));
        EXPECT_FALSE(strip.isNull());
        // The handle does not own the library, so it is cleared before lib is destroyed at the end
        // of the test.
        AfxSetResourceHandle(nullptr);
    }
    RemoveLabelDocumentServices();
    // With the services removed even a label document no longer resolves, which shows that the
    // lookup goes through the installed hook.
    EXPECT_EQ(ResolveObjDocument(&doc), nullptr);
    // The skip comes last so that the checks that need no library have already run.
    if (!lib)
        GTEST_SKIP() << "zvuitext.rcc not found beside the tests";
}

} // namespace
