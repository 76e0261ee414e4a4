// Undo history: every action kind undone and redone to the same list state,
// step limits, discarding, and ownership of held objects (run under
// AddressSanitizer to catch leaks and use after free).
#include "document/label/undo_history.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Drives the undo history over a list of small fake objects and compares a text picture of the
// list before and after. UndoDoc performs edits the way an editor would: it opens a step, records
// actions and changes the list, while the history calls back into FakeHost to copy, move or
// destroy objects. An object may belong to the list, to a group or to the history, and steps pass
// this ownership around, so a mistake shows up as a leak or a double delete. The undo limit is
// global, so tests that depend on it set it first.
class FakeObj : public CObject {
public:
    FakeObj(int id, CRect rect, bool group = false) : id(id), rect(rect), group(group) {}
    // A group owns its members, so ungrouping has to empty this list before the group can be
    // destroyed.
    ~FakeObj() override {
        while (!members.IsEmpty())
            delete members.RemoveHead();
    }
    int id;
    CRect rect;
    bool group;
    std::string text;
    CObList members;
};

// The cast is unchecked and holds because the tests put nothing but FakeObj into these lists.
FakeObj* F(CObject* o) {
    return static_cast<FakeObj*>(o);
}

// Shows id, rectangle and text in list order, with group members in braces by recursion. Addresses
// are left out because undo may put a copy in an object's place, and that counts as the same
// state.
std::string Describe(const CObList& list) {
    std::string s;
    for (POSITION p = list.GetHeadPosition(); p;) {
        FakeObj* o = F(const_cast<CObList&>(list).GetNext(p));
        s += std::to_string(o->id) + "(" + std::to_string(o->rect.left) + "," +
             std::to_string(o->rect.top) + "," + std::to_string(o->rect.right) + "," +
             std::to_string(o->rect.bottom) + ")" + o->text;
        if (o->group)
            s += "{" + Describe(o->members) + "}";
        s += " ";
    }
    return s;
}

class FakeHost : public IUndoHost {
public:
    // UndoDoc fills this in, since SwapGroupContents has to call back into the history.
    CUndoHistory* history = nullptr;
    std::vector<int> selected;
    std::vector<int> edited;
    bool failClone = false;

    CObject* CloneObject(CObject* object) override {
        if (failClone)
            return nullptr;
        return Clone(F(object));
    }
    // Copies members as well, so the copy shares nothing with the original and either can be
    // deleted alone. The id is kept, which makes both look the same to Describe.
    static FakeObj* Clone(FakeObj* o) {
        auto* c = new FakeObj(o->id, o->rect, o->group);
        c->text = o->text;
        for (POSITION p = o->members.GetHeadPosition(); p;)
            c->members.AddTail(Clone(F(o->members.GetNext(p))));
        return c;
    }
    void DestroyObject(CObject* object) override { delete object; }
    CRect GetObjectRect(CObject* object) override { return F(object)->rect; }
    void MoveObjectTo(CObject* object, const CRect& rect) override { F(object)->rect = rect; }
    void InvalidateObject(CObject*) override {}
    BOOL IsGroup(CObject* object) override { return F(object)->group; }
    // Exchanges the contents of a group and its copy while both objects keep their addresses, so
    // pointers to the group stay valid. The members do change places, so the history is told about
    // each pair.
    void SwapGroupContents(CObject* group, CObject* copy, const CUndoAction* stop) override {
        FakeObj* g = F(group);
        FakeObj* c = F(copy);
        std::swap(g->rect, c->rect);
        std::swap(g->text, c->text);
        // Both member lists are emptied into temporaries first; taking from the head and adding to
        // the tail keeps the order.
        CObList a, b;
        while (!g->members.IsEmpty())
            a.AddTail(g->members.RemoveHead());
        while (!c->members.IsEmpty())
            b.AddTail(c->members.RemoveHead());
        POSITION pa = a.GetHeadPosition(), pb = b.GetHeadPosition();
        // Members are paired by position, which works because the copy was made in the same order.
        while (pa && pb)
            history->ReplaceObject(a.GetNext(pa), b.GetNext(pb), stop);
        while (!b.IsEmpty())
            g->members.AddTail(b.RemoveHead());
        while (!a.IsEmpty())
            c->members.AddTail(a.RemoveHead());
    }
    void SelectObject(CObject* object) override { selected.push_back(F(object)->id); }
    void EditText(CObject* object) override { edited.push_back(F(object)->id); }
};

// A label's object list with the recording the document and view commands do.
class UndoDoc {
public:
    UndoDoc() : history(&host) {
        // Host and history need each other: the history gets the host when constructed, and the
        // host gets the history here.
        host.history = &history;
        // Object i starts at left i * 100 and is 50 by 50; its index in the list is i - 1.
        for (int i = 1; i <= 4; ++i)
            list.AddTail(new FakeObj(i, CRect(i * 100, 0, i * 100 + 50, 50)));
    }
    ~UndoDoc() {
        // The history goes first, while the host it calls is still alive. It frees what it holds,
        // such as deleted objects, and the loop then frees what is still in the list.
        history.Clear();
        while (!list.IsEmpty())
            delete list.RemoveHead();
    }
    FakeObj* At(int index) { return F(list.GetAt(list.FindIndex(index))); }

    void Add(int id) {
        history.BeginGroup(IDS_UNDO_INSERT);
        auto* o = new FakeObj(id, CRect(0, 0, 10, 10));
        list.AddTail(o);
        history.Record(&list, o, UNDO_ADDED);
    }
    void Delete(int index) {
        history.BeginGroup(1201);
        FakeObj* o = At(index);
        // Recorded before the removal, while the object still has a place in the list to return
        // to. The history holds the object from here on, so it is not deleted.
        history.Record(&list, o, UNDO_DELETED);
        list.RemoveAt(list.Find(o));
    }
    void Move(int index) {
        history.BeginGroup(IDS_UNDO_ALIGN);
        FakeObj* o = At(index);
        // Recording has to come before the move, or the new rectangle would be remembered as the
        // old one.
        history.Record(&list, o, UNDO_RECT);
        o->rect.OffsetRect(7, 9);
    }
    void Resize(int index) {
        history.BeginGroup(IDS_UNDO_SIZE);
        FakeObj* o = At(index);
        // This kind of action keeps a copy of the whole object, so it is taken before the change.
        history.Record(&list, o, UNDO_CHANGED);
        o->rect.right += 40;
    }
    // Two actions form one step: taken out is recorded at the old place, inserted at the new one.
    // A single undo reverses both.
    void ToTop(int index) {
        history.BeginGroup(IDS_UNDO_ORDER);
        FakeObj* o = At(index);
        history.Record(&list, o, UNDO_TAKEN_OUT);
        list.RemoveAt(list.Find(o));
        list.AddTail(o);
        history.Record(&list, o, UNDO_INSERTED);
    }
    // Indexes are turned into pointers first, because inserting and removing shifts them. The list
    // must not be empty, since the group goes in front of the last object chosen. With {1, 2} on
    // objects 1 to 4 the list becomes 1, 90, 4, so the group ends up at index 1.
    void Group(std::vector<int> indexes) {
        std::vector<FakeObj*> sel;
        for (int i : indexes)
            sel.push_back(At(i));
        auto* g = new FakeObj(90, CRect(), true);
        history.BeginGroup(IDS_UNDO_GROUP);
        list.InsertBefore(list.Find(sel.back()), g);
        history.Record(&list, g, UNDO_ADDED);
        for (FakeObj* o : sel) {
            history.Record(&list, o, UNDO_TAKEN_OUT);
            list.RemoveAt(list.Find(o));
        }
        for (FakeObj* o : sel) {
            g->members.AddTail(o);
            g->rect |= o->rect;
            history.Record(&g->members, o, UNDO_INSERTED);
        }
    }
    void Ungroup(int index) {
        FakeObj* g = At(index);
        history.BeginGroup(IDS_UNDO_UNGROUP);
        POSITION at = list.Find(g);
        // Members go in front of the group one by one, which keeps their order, and for a while
        // they are in both lists.
        for (POSITION p = g->members.GetHeadPosition(); p;) {
            CObject* m = g->members.GetNext(p);
            list.InsertBefore(at, m);
            history.Record(&list, m, UNDO_INSERTED);
        }
        for (POSITION p = g->members.GetHeadPosition(); p;)
            history.Record(&g->members, g->members.GetNext(p), UNDO_TAKEN_OUT);
        // This drops the pointers without deleting the members, which now belong to the outer
        // list. Otherwise destroying the group later would delete them too.
        g->members.RemoveAll();
        history.Record(&list, g, UNDO_DELETED);
        list.RemoveAt(list.Find(g));
    }
    void EditText(int index) {
        history.BeginGroup(IDS_UNDO_TEXT);
        FakeObj* o = At(index);
        history.Record(&list, o, UNDO_TEXT);
        o->text += "x";
    }

    FakeHost host;
    CUndoHistory history;
    CObList list;
};

struct OpCase {
    const char* name;
    std::function<void(UndoDoc&)> prepare; // not recorded as the step under test
    std::function<void(UndoDoc&)> op;
};

class UndoTable : public ::testing::TestWithParam<int> {};

TEST_P(UndoTable, EveryOperationUndoesAndRedoesToTheSameState) {
    SetUndoLimit(GetParam());
    const std::vector<OpCase> cases = {
        {"add", nullptr, [](UndoDoc& d) { d.Add(7); }},
        {"delete middle", nullptr, [](UndoDoc& d) { d.Delete(1); }},
        {"delete top", nullptr, [](UndoDoc& d) { d.Delete(3); }},
        {"move", nullptr, [](UndoDoc& d) { d.Move(2); }},
        {"resize", nullptr, [](UndoDoc& d) { d.Resize(0); }},
        {"reorder", nullptr, [](UndoDoc& d) { d.ToTop(0); }},
        {"text", nullptr, [](UndoDoc& d) { d.EditText(2); }},
        {"group", nullptr,
         [](UndoDoc& d) {
             d.Group({0, 2});
         }},
        {"ungroup",
         [](UndoDoc& d) {
             d.Group({1, 2});
         },
         [](UndoDoc& d) { d.Ungroup(1); }},
        {"resize group",
         [](UndoDoc& d) {
             d.Group({1, 2});
         },
         [](UndoDoc& d) { d.Resize(1); }},
    };
    for (const OpCase& c : cases) {
        SCOPED_TRACE(c.name);
        UndoDoc d;
        if (c.prepare)
            c.prepare(d);
        const std::string before = Describe(d.list);
        c.op(d);
        const std::string after = Describe(d.list);
        // An operation that changed nothing would make the comparisons below pass without proving
        // anything.
        ASSERT_NE(before, after);
        // A prepared case has two steps, but with a limit of 1 just the newer is left: min(1, 2) =
        // 1.
        ASSERT_EQ(d.history.GetUndoCount(), std::min(GetParam(), c.prepare ? 2 : 1));
        // The second round starts from objects that the first may already have exchanged for
        // copies.
        for (int round = 0; round < 2; ++round) {
            d.history.Undo(1);
            EXPECT_EQ(Describe(d.list), before);
            EXPECT_EQ(d.history.GetRedoCount(), 1);
            d.history.Redo(1);
            EXPECT_EQ(Describe(d.list), after);
            EXPECT_EQ(d.history.GetRedoCount(), 0);
        }
        // Undo, then discard the undone step with a new one: whatever it held
        // is freed (the leak checker sees the rest).
        d.history.Undo(1);
        d.Move(0);
        EXPECT_EQ(d.history.GetRedoCount(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, UndoTable, ::testing::Values(1, 10));

TEST(UndoHistory, LimitKeepsOnlyTheNewestSteps) {
    SetUndoLimit(1);
    UndoDoc d;
    d.Move(0);
    d.Move(1);
    EXPECT_EQ(d.history.GetUndoCount(), 1);
    // Asking for more steps than exist undoes those there are, here the second move alone.
    d.history.Undo(5);
    EXPECT_EQ(d.At(0)->rect, CRect(107, 9, 157, 59)); // the older move stays
    EXPECT_EQ(d.At(1)->rect, CRect(200, 0, 250, 50));
    SetUndoLimit(0);
    // A limit below one is raised to one.
    EXPECT_EQ(GetUndoLimit(), 1);
    SetUndoLimit(10);
}

TEST(UndoHistory, NewStepDropsUndoneSteps) {
    SetUndoLimit(10);
    UndoDoc d;
    d.Add(7);
    d.Add(8);
    d.history.Undo(2);
    EXPECT_EQ(d.history.GetRedoCount(), 2);
    // With both steps undone there is nothing left to undo, so no step text is offered.
    EXPECT_EQ(d.history.GetCurrentStringId(), 0u);
    d.Move(0);
    EXPECT_EQ(d.history.GetRedoCount(), 0);
    EXPECT_EQ(d.history.GetUndoCount(), 1);
    EXPECT_EQ(d.history.GetCurrentStringId(), UINT(IDS_UNDO_ALIGN));
    // The two added objects left the list when undone and do not come back; the four original ones
    // remain.
    EXPECT_EQ(d.list.GetCount(), 4);
}

TEST(UndoHistory, DeletedObjectReturnsToItsDepthOrOnTop) {
    UndoDoc d;
    d.Delete(1);
    d.history.Undo(1);
    EXPECT_EQ(d.At(1)->id, 2);
    d.history.Redo(1);
    // The list became shorter meanwhile (outside the history): back on top.
    delete d.list.RemoveTail();
    delete d.list.RemoveTail();
    d.history.Undo(1);
    // Object 1 alone is left, so the old place no longer exists and object 2 goes to the end of
    // the list, which is the top.
    EXPECT_EQ(F(d.list.GetTail())->id, 2);
}

TEST(UndoHistory, FailuresRecordNothing) {
    UndoDoc d;
    FakeObj stranger(99, CRect());
    EXPECT_FALSE(d.history.Record(&d.list, &stranger, UNDO_CHANGED)); // no step yet
    d.history.BeginGroup(IDS_UNDO_PROPERTIES);
    // A step is open now, but the object is not in the list, so there is no place to record.
    EXPECT_FALSE(d.history.Record(&d.list, &stranger, UNDO_CHANGED));
    d.host.failClone = true;
    EXPECT_FALSE(d.history.Record(&d.list, d.At(0), UNDO_CHANGED));
    d.host.failClone = false;
    // Toggling with no object at the recorded place does nothing.
    ASSERT_TRUE(d.history.Record(&d.list, d.At(3), UNDO_RECT));
    delete d.list.RemoveTail();
    // The recorded object has been freed, so undo has to look at the list and find nothing there.
    d.history.Undo(1);
    EXPECT_EQ(d.list.GetCount(), 3);
}

TEST(UndoHistory, DiscardUntilAndDiscardHolding) {
    UndoDoc d;
    d.Add(7);
    d.Move(0);
    d.Move(1);
    d.history.DiscardUntil(IDS_UNDO_INSERT);
    // The step found is dropped together with the newer ones, so both moves and the insertion go.
    EXPECT_EQ(d.history.GetGroupCount(), 0);

    d.Move(0);
    d.Move(1);
    d.history.DiscardUntil(IDS_UNDO_INSERT, TRUE); // absent: keep the history
    EXPECT_EQ(d.history.GetGroupCount(), 2);
    d.history.DiscardUntil(0);
    EXPECT_EQ(d.history.GetGroupCount(), 2);
    d.history.DiscardUntil(IDS_UNDO_INSERT); // absent: everything goes
    EXPECT_EQ(d.history.GetGroupCount(), 0);

    // Undone steps older than the one found are dropped too.
    d.Add(7);
    d.Move(0);
    d.history.Undo(2);
    d.history.DiscardUntil(IDS_UNDO_ALIGN);
    // Both steps were undone. The move is the one found, and the older insertion goes with it.
    EXPECT_EQ(d.history.GetGroupCount(), 0);

    d.ToTop(0);
    FakeObj* held = F(d.list.GetTail());
    d.Move(1);
    // The reorder step holds this object. The later move concerns another one but is dropped too,
    // leaving no steps.
    EXPECT_TRUE(d.history.DiscardHolding(held));
    EXPECT_EQ(d.history.GetGroupCount(), 0);
    EXPECT_FALSE(d.history.DiscardHolding(held));
}

TEST(UndoHistory, TextUndoResumesEditingTheRestoredObject) {
    UndoDoc d;
    d.EditText(2);
    FakeObj* edited = d.At(2);
    d.history.Undo(1);
    ASSERT_FALSE(d.host.edited.empty());
    EXPECT_EQ(d.host.edited.back(), 3);
    EXPECT_NE(d.At(2), edited); // the copy replaced it in the list
    EXPECT_EQ(d.At(2)->text, "");
    d.history.Redo(1);
    // The history kept the original while its copy stood in the list, so redo brings back the same
    // address and not another copy.
    EXPECT_EQ(d.At(2), edited);
}

TEST(UndoHistory, ReplacedObjectsKeepEarlierActionsValid) {
    // A change step replaces the object with its copy on undo; an earlier
    // deletion step that holds the same object must follow the copy.
    SetUndoLimit(10);
    UndoDoc d;
    d.Resize(1);
    d.Resize(1);
    const std::string twice = Describe(d.list);
    // Both steps were recorded on the same object. Undoing the second puts its copy in the list,
    // so the first has to act on that copy. The right edge goes from 330 to 290 to 250, and redo
    // takes it back to 330.
    d.history.Undo(2);
    d.history.Redo(2);
    EXPECT_EQ(Describe(d.list), twice);
}

} // namespace
