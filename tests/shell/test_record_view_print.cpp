// Rows marked in a database window decide which records a label linked to
// the same table prints: the label's merge link follows the window's marks
// and current record while the window shows the table.
#include "editor_fixture.h"

#include "database/window/dbframe.h"
#include "database/window/dbrecordgrid.h"
#include "database/window/dbrecordview.h"
#include "document/label/zvdoc.h"
#include "document/objects/dbmerge.h"
#include "printing/merge_database.h"
#include "shell/mainfrm.h"
#include "shell/printing/label_merge_source.h"

#include <QAbstractScrollArea>
#include <QTest>

namespace {

// Marks rows with real mouse clicks in a database window, links a new label to the same table, and
// checks which records a walk over the label's print range visits. The record view has to be
// fetched while the database window is active, because the new label takes over as the active
// document. The label is linked only once; the second half changes nothing but the marks, so its
// expectations hold only if the range follows the window.
class RecordViewPrintTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        RegisterPrinter();
    }
    CDBRecordView* RecordView() const {
        CMainFrame* m = Main();
        auto* frame = m ? dynamic_cast<CDBFrame*>(m->MDIGetActive()) : nullptr;
        return frame ? dynamic_cast<CDBRecordView*>(frame->GetRecordPane()) : nullptr;
    }
    // Rows count from 0, so row 2 is record 3. The click lands 5 pixels below the row's upper edge
    // and no scroll offset is added, so the row must be visible in an unscrolled grid.
    void ClickRow(CDBRecordView* view, long row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* strip = qobject_cast<QAbstractScrollArea*>(view->GetWidget())->viewport();
        QTest::mouseClick(strip, Qt::LeftButton, mods,
                          QPoint(8, kDBGridHeaderHeight + int(row) * kDBGridRowHeight + 5));
        Pump();
    }
    // The texts of the label's merged objects for each record of the range.
    std::vector<std::string> PrintedNames(CZvDoc& doc, int mode) {
        CLabelMergeSource records(doc);
        DBPrintRange range;
        range.mode = mode;
        std::vector<std::string> names;
        // A refused range gives an empty list, which fails the caller's comparison with the
        // expected names.
        if (!records.SetPrintRange(&range))
            return names;
        const LONG count = records.GetPrintCount(&range);
        for (BOOL ok = records.MoveFirst(); ok; ok = records.MoveNext()) {
            // Has to run after each move and before the texts are read, which should show the
            // record just reached.
            doc.UpdateMergeFields(FALSE);
            for (POSITION p = doc.GetObjects().GetHeadPosition(); p;) {
                auto* o = static_cast<CZvObj*>(doc.GetObjects().GetNext(p));
                if (!o->HasMergeLink())
                    continue;
                CString text;
                o->GetText(text);
                if (text.Find("item") == 0)
                    names.emplace_back(static_cast<const char*>(text));
            }
        }
        records.ClearPrintRange();
        // Holds while one linked object per record yields a text starting with "item"; a second
        // such object would double the names against the count.
        EXPECT_EQ(LONG(names.size()), count);
        return names;
    }
};

TEST_F(RecordViewPrintTest, MarksInTheWindowChooseTheRecordsALinkedLabelPrints) {
    const std::string path = dir.filePath("items.zvdb").toStdString();
    ASSERT_TRUE(CreateMergeDatabase(path, 12));
    ASSERT_TRUE(Start({path}));
    Main()->GetWidget()->resize(1000, 700);
    Main()->MDIGetActive()->GetWidget()->showMaximized();
    Pump(900);
    CDBRecordView* view = RecordView();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->GetListCtrl()->GetColumnCount(), 2);
    // Records 3-5 and 9 (rows 2-4 and 8); the Ctrl click makes row 8 current.
    ClickRow(view, 2);
    ClickRow(view, 4, Qt::ShiftModifier);
    ClickRow(view, 8, Qt::ControlModifier);
    // Row 3 was never clicked itself, so its mark shows that the Shift click filled the range from
    // 2 to 4.
    ASSERT_EQ(view->GetRowFlags(3), DBROW_MARKED);
    ASSERT_EQ(view->GetRowFlags(8), DBROW_MARKED | DBROW_CURRENT);

    Main()->SendMessage(WM_COMMAND, ID_FILE_NEW);
    Pump();
    CZvDoc* label = ActiveDoc();
    ASSERT_NE(label, nullptr);
    CDBMergeList source;
    ASSERT_TRUE(BuildMergeSource(source, path, "Items"));
    ASSERT_TRUE(label->InsertMergeField(source, nullptr));

    EXPECT_EQ(PrintedNames(*label, DBPrintRange::Marked),
              (std::vector<std::string>{"item 3", "item 4", "item 5", "item 9"}));
    EXPECT_EQ(PrintedNames(*label, DBPrintRange::Current), (std::vector<std::string>{"item 9"}));
    // Other marks in the window: the label follows.
    Main()->MDIActivate(view->GetParentFrame());
    Pump();
    // A click without modifiers replaces the four earlier marks, leaving row 10, record 11, both
    // marked and current.
    ClickRow(view, 10);
    EXPECT_EQ(PrintedNames(*label, DBPrintRange::Marked), (std::vector<std::string>{"item 11"}));
    EXPECT_EQ(PrintedNames(*label, DBPrintRange::Current), (std::vector<std::string>{"item 11"}));
}

} // namespace
