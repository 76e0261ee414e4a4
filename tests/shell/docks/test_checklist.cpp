// The check-box list and the drag-reorder list driven by mouse and key
// events: a click checks, the space bar toggles the selected rows, a drag
// reorders, a release outside the list leaves the order.
#include "../editor_fixture.h"

#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/controls/checklist.h"

#include <QListWidget>
#include <QTest>

namespace {

class ListTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestQt();
        parent = std::make_unique<QWidget>();
        parent->resize(200, 200);
        ASSERT_TRUE(list.Create(parent.get(), IDC_PROPDOCK_PANELS));
        list.GetWidget()->setGeometry(0, 0, 200, 200);
        PaletteArrays p;
        p.availability = {1, 1, 1, 1, 1};
        p.order = {0, 1, 2, 3, 4};
        p.checks = {0, 1, 0, 0, 2};
        list.Fill(p, {"one", "two", "three", "four", "five"});
        parent->show();
        QCoreApplication::processEvents();
    }
    QPoint RowCenter(int row) {
        return list.List()->visualItemRect(list.List()->item(row)).center();
    }
    std::vector<int> Order() {
        std::vector<int> images;
        for (const PaletteRow& r : list.Model().Rows())
            images.push_back(r.image);
        return images;
    }
    std::unique_ptr<QWidget> parent;
    CDragListCtrl list;
    void TearDown() override {
        list.DestroyWindow();
        parent.reset();
    }
};

TEST_F(ListTest, ClicksAndTheSpaceBarToggleChecks) {
    QWidget* vp = list.List()->viewport();
    EXPECT_TRUE(list.GetCheck(4)); // item data 2 counts as checked
    QTest::mouseClick(vp, Qt::LeftButton, {}, RowCenter(4));
    EXPECT_FALSE(list.GetCheck(4));
    QTest::mouseClick(vp, Qt::LeftButton, {}, RowCenter(0));
    EXPECT_TRUE(list.GetCheck(0));
    EXPECT_EQ(list.List()->item(0)->checkState(), Qt::Checked);
    list.List()->clearSelection();
    list.List()->item(1)->setSelected(true);
    list.List()->item(2)->setSelected(true);
    list.List()->setCurrentRow(2, QItemSelectionModel::Select);
    QTest::keyClick(list.List(), Qt::Key_Space);
    EXPECT_FALSE(list.GetCheck(1));
    EXPECT_TRUE(list.GetCheck(2));
    EXPECT_TRUE(list.GetCheck(0)); // not selected: unchanged
}

TEST_F(ListTest, DraggingReordersAndOutsideLeavesTheOrder) {
    QWidget* vp = list.List()->viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, RowCenter(0));
    QTest::mouseMove(vp, RowCenter(2));
    QTest::mouseMove(vp, RowCenter(3));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, RowCenter(3));
    EXPECT_EQ(Order(), (std::vector<int>{1, 2, 3, 0, 4}));
    EXPECT_FALSE(list.GetCheck(3)); // the moved row keeps its check
    // Released outside the list: nothing moves.
    QTest::mousePress(vp, Qt::LeftButton, {}, RowCenter(1));
    QTest::mouseMove(vp, RowCenter(4));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(500, 500));
    EXPECT_EQ(Order(), (std::vector<int>{1, 2, 3, 0, 4}));
    // Read back into the palette.
    PaletteArrays p;
    p.availability = {1, 1, 1, 1, 1};
    p.order = {0, 1, 2, 3, 4};
    p.checks = {0, 0, 0, 0, 0};
    list.ReadBack(p);
    EXPECT_EQ(p.order, (std::vector<int>{1, 2, 3, 0, 4}));
    EXPECT_EQ(p.checks, (std::vector<BYTE>{1, 0, 0, 0, 1}));
}

} // namespace
