#include "database/window/dbselection.h"

#include <gtest/gtest.h>

TEST(DBSelection, TogglesRangesAndDeselects) {
    struct Case {
        int from, to;
        std::vector<int> after; // starting from columns 1 and 2 selected
    } cases[] = {
        {-2, 1, {0, 2}}, // negative indexes are skipped
        {3, 2, {1, 2}},  // an empty range changes nothing
        {2, 4, {1, 3, 4}},
        {1, 1, {2}},
    };
    for (auto& c : cases) {
        CDBSelection s;
        s.ToggleRange(1, 2);
        EXPECT_TRUE(s.ToggleRange(c.from, c.to));
        EXPECT_EQ(s.GetSelected(), c.after) << c.from << ".." << c.to;
    }
    CDBSelection s;
    s.ToggleRange(0, 5);
    s.Deselect(3);
    EXPECT_FALSE(s.IsSelected(3));
    EXPECT_EQ(s.GetCount(), 5);
    s.Deselect(-1);
    EXPECT_EQ(s.GetCount(), 0);
}

// The history keeps the two newest copies; popping brings back the newest
// with the anchor it had, and empties the history.
TEST(DBSelection, HistoryKeepsTheTwoNewest) {
    CDBSelection s;
    for (int i = 0; i < 3; ++i) {
        s.Deselect(-1);
        s.ToggleRange(i, i);
        s.SetAnchor(i);
        s.PushHistory();
    }
    EXPECT_EQ(s.GetHistorySize(), 2);
    s.Deselect(-1);
    s.SetAnchor(7);
    EXPECT_TRUE(s.DropHistory()); // the newest ({2}) goes; the saved anchor is 1 again
    s.PopHistory();
    EXPECT_EQ(s.GetSelected(), std::vector<int>{1});
    EXPECT_EQ(s.GetAnchor(), 1);
    EXPECT_EQ(s.GetHistorySize(), 0);
    EXPECT_TRUE(s.DropHistory() == FALSE);
    s.PopHistory(); // nothing saved: the selection is emptied
    EXPECT_EQ(s.GetCount(), 0);
}

TEST(DBSelection, ChangedColumnsSinceTheLastDrawing) {
    CDBSelection s;
    s.ToggleRange(0, 2);
    s.Snapshot();
    std::vector<int> changed;
    EXPECT_FALSE(s.GetChangedColumns(changed));
    EXPECT_TRUE(changed.empty());
    s.ToggleRange(2, 3); // 2 goes, 3 comes
    EXPECT_TRUE(s.GetChangedColumns(changed));
    EXPECT_EQ(changed, (std::vector<int>{3, 2}));
}
