/*
 * Drives the list, array and map containers through short runs of edits and checks contents,
 * counts and positions along the way. Each test carries its containers from one step to the next,
 * so a later expectation depends on the elements that earlier steps left behind. List contents are
 * read with Items, which walks by position just as the tests do.
 */
#include "platform/core/collections.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// GetNext returns the element at p and then moves p on. It leaves null after the last element,
// which ends the loop, and an empty list starts with null and gives an empty vector.
std::vector<int> Items(const CList<int, int>& list) {
    std::vector<int> out;
    for (POSITION p = list.GetHeadPosition(); p;)
        out.push_back(list.GetNext(p));
    return out;
}
} // namespace

TEST(CList, PositionsSurviveOtherInsertionsAndRemovals) {
    CList<int, int> list;
    POSITION p1 = list.AddTail(1);
    POSITION p2 = list.AddTail(2);
    POSITION p3 = list.AddTail(3);
    list.InsertBefore(p2, 15);
    list.InsertAfter(p2, 25);
    list.AddHead(0);
    EXPECT_EQ(Items(list), (std::vector<int>{0, 1, 15, 2, 25, 3}));
    // After AddHead(0), p1 is the second element, not the head. This call takes out 1 and
    // RemoveHead takes out 0, while p2 and p3 must still name 2 and 3.
    list.RemoveAt(p1);
    list.RemoveHead();
    EXPECT_EQ(list.GetAt(p2), 2);
    EXPECT_EQ(list.GetAt(p3), 3);
    list.SetAt(p3, 30);
    EXPECT_EQ(Items(list), (std::vector<int>{15, 2, 25, 30}));

    // Removing the current element while walking: GetNext has moved on already.
    for (POSITION p = list.GetHeadPosition(); p;) {
        POSITION cur = p;
        // GetNext overwrites p, so the copy in cur is the only handle left to the element being
        // tested. Here 15 and 25 go.
        if (list.GetNext(p) % 2 == 1)
            list.RemoveAt(cur);
    }
    EXPECT_EQ(Items(list), (std::vector<int>{2, 30}));

    // Null positions insert at the ends.
    list.InsertBefore(nullptr, -1);
    list.InsertAfter(nullptr, 99);
    EXPECT_EQ(Items(list), (std::vector<int>{-1, 2, 30, 99}));
    EXPECT_EQ(list.GetAt(list.FindIndex(2)), 30);
    EXPECT_EQ(list.FindIndex(4), nullptr);
    EXPECT_EQ(list.FindIndex(-1), nullptr);
    EXPECT_EQ(list.Find(30), list.FindIndex(2));
    // The search begins after the given position: 2 itself sits at index 1, so nothing is found.
    EXPECT_EQ(list.Find(2, list.FindIndex(1)), nullptr);

    POSITION back = list.GetTailPosition();
    std::vector<int> rev;
    while (back)
        rev.push_back(list.GetPrev(back));
    EXPECT_EQ(rev, (std::vector<int>{99, 30, 2, -1}));

    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_THROW(list.GetHead(), CInvalidArgException);
    EXPECT_THROW(list.RemoveTail(), CInvalidArgException);
}

TEST(CObListAndStringList, Basics) {
    CStringList names;
    names.AddTail("b");
    names.AddHead(CString("a"));
    EXPECT_EQ(names.GetCount(), 2);
    EXPECT_EQ(names.GetHead(), "a");
    EXPECT_NE(names.Find("b"), nullptr);

    CObList objs;
    CStringList other;
    objs.AddTail(&names);
    objs.AddTail(&other);
    EXPECT_EQ(objs.GetTail(), &other);
    EXPECT_TRUE(objs.IsKindOf(RUNTIME_CLASS(CObList)));
    EXPECT_TRUE(objs.IsSerializable());
    EXPECT_FALSE(CPtrList().IsSerializable());
}

TEST(CArray, GrowsInsertsRemovesAndChecksIndexes) {
    CDWordArray a;
    a.SetSize(3);
    EXPECT_EQ(a[2], 0u);
    a.SetAtGrow(5, 7);
    EXPECT_EQ(a.GetSize(), 6);
    EXPECT_EQ(a.GetUpperBound(), 5);
    // Two copies of 9 go in front, which shifts the 7 from index 5 to index 7.
    a.InsertAt(0, 9, 2);
    EXPECT_EQ(a[0], 9u);
    EXPECT_EQ(a[1], 9u);
    EXPECT_EQ(a[7], 7u);
    a.RemoveAt(0, 2);
    EXPECT_EQ(a.GetSize(), 6);
    EXPECT_EQ(a.Add(4), 6);
    EXPECT_THROW(a.GetAt(7), CInvalidArgException);
    EXPECT_THROW(a[-1], CInvalidArgException);
    // With seven elements, removing three from index 5 would reach index 7, one past the last.
    EXPECT_THROW(a.RemoveAt(5, 3), CInvalidArgException);
    a.InsertAt(10, 1); // past the end: grows
    EXPECT_EQ(a.GetSize(), 11);

    CStringArray s;
    s.Add("x");
    s.Add(CString("y"));
    CStringArray t;
    t.Copy(s);
    // Source and destination are the same array, so growing it must not lose the elements still to
    // be copied: x, y becomes x, y, x, y.
    t.Append(t);
    EXPECT_EQ(t.GetSize(), 4);
    EXPECT_EQ(t[3], "y");
    CPtrArray p;
    p.SetSize(2);
    EXPECT_EQ(p[1], nullptr);
}

TEST(CMap, LookupIterationAndRemovalWhileIterating) {
    CMapStringToPtr m;
    int a = 1, b = 2, c = 3;
    m.SetAt("a", &a);
    m.SetAt("b", &b);
    m["c"] = &c;
    m.SetAt("a", &c); // replaces, keeps its place
    void* v = nullptr;
    EXPECT_TRUE(m.Lookup("a", v));
    EXPECT_EQ(v, &c);
    EXPECT_FALSE(m.Lookup("A", v)); // keys are case-sensitive
    std::vector<CString> order;
    // GetNextAssoc has already moved pos on when the key is removed. The visiting order is the
    // order of first insertion.
    for (POSITION pos = m.GetStartPosition(); pos;) {
        CString key;
        m.GetNextAssoc(pos, key, v);
        order.push_back(key);
        m.RemoveKey(key); // removing the entry just returned is safe
    }
    EXPECT_EQ(order, (std::vector<CString>{"a", "b", "c"}));
    EXPECT_TRUE(m.IsEmpty());
    EXPECT_FALSE(m.RemoveKey("a"));

    CMapWordToPtr w;
    w.InitHashTable(17);
    w[5] = &a;
    EXPECT_EQ(w.GetCount(), 1);
    CMapStringToString ss;
    ss.SetAt("k", "v");
    CString out;
    EXPECT_TRUE(ss.Lookup("k", out));
    EXPECT_EQ(out, "v");
}
