// The frame style command: the frame page over a frame made for the occasion
// sets the frame defaults and gives every selected frame the style in one undo
// step; frames keep their style through the label file; the real page offers
// the styles of each kind and the centre box only for shaped frames.
#include "editor_fixture.h"
#include "golden_compare.h"

#include "document/label/zvdoc.h"
#include "document/label/zvdoctempl.h"
#include "document/objects/rectobj.h"
#include "platform/framework/afxres.h"
#include "platform/framework/textconv.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/framesheet.h"
#include "shell/zvview.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QTimer>

#include <vector>

namespace {

// Starts the editor with a label open and sends the frame style command to its view, as a menu
// choice would. In the command test a run hook takes the place of the modal sheet: it writes a
// style into the page's work frame and returns OK or Cancel, and the saved label before and after
// shows the effect. The page test leaves the real sheet modal and works it from a timer set before
// the command. The file test skips the sheet and compares a frame with its reloaded copy.
class FrameStyleTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        RegisterPrinter();
        ASSERT_TRUE(Start());
        view = ActiveView();
        doc = ActiveDoc();
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override {
        // The hook is shared by all sheets and may hold references to a test's locals, so it is
        // dropped here even when an assertion ended the test early.
        CZvObjProperty::SetRunHook(nullptr);
        EditorTest::TearDown();
    }
    // The document holds the frame; the returned pointer is good only while that label stays open.
    CFrameObj* AddFrame(const CRect& r) {
        auto* f = new CFrameObj(r);
        doc->AddObject(f, FALSE, nullptr);
        return f;
    }
    CZvView* view = nullptr;
    CZvDoc* doc = nullptr;
};

TEST_F(FrameStyleTest, CommandSetsDefaultsAndTheSelectedFramesInOneStep) {
    std::vector<CFrameObj*> frames = {AddFrame(CRect(100, 50, 500, 300)),
                                      AddFrame(CRect(600, 50, 900, 300)),
                                      AddFrame(CRect(1000, 50, 1300, 300))};
    auto* rect = new CRectObj(CRect(100, 320, 400, 400));
    doc->AddObject(rect, FALSE, nullptr);
    view->SendMessage(WM_COMMAND, ID_EDIT_SELECT_ALL);
    Pump();
    // Cancel comes first and must leave no trace, so the OK round starts from the same label and
    // undo count.
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        const QByteArray before = Saved(doc);
        const int steps = doc->GetUndoHistory().GetUndoCount();
        int runs = 0, pages = 0;
        CZvObjProperty::SetRunHook([&](CZvObjProperty& sheet) {
            ++runs;
            pages = sheet.GetPageCount();
            auto* own = dynamic_cast<CFrameObjSheet*>(&sheet);
            if (!own)
                return INT_PTR(IDCANCEL);
            // The values go into the page's work frame, not into the selected frames; they reach
            // those only through the command after IDOK.
            own->m_framePage.m_work.m_nCategory = 2;
            own->m_framePage.m_work.m_nStyle = 7;
            own->m_framePage.m_work.m_bCenter = FALSE;
            return INT_PTR(ok ? IDOK : IDCANCEL);
        });
        view->SendMessage(WM_COMMAND, ID_FRAME_STYLE);
        Pump();
        CZvObjProperty::SetRunHook(nullptr);
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(pages, 1) << "the defaults get the frame page alone";
        if (!ok) {
            EXPECT_EQ(Saved(doc), before);
            EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), steps);
            continue;
        }
        for (CFrameObj* f : frames) {
            EXPECT_EQ(f->m_nCategory, 2);
            EXPECT_EQ(f->m_nStyle, 7);
            EXPECT_FALSE(f->m_bCenter);
        }
        // The braces are needed: CFrameObj fresh(CRect()) would declare a function.
        CFrameObj fresh{CRect()};
        EXPECT_EQ(fresh.m_nCategory, 2) << "new frames start with the style";
        EXPECT_EQ(fresh.m_nStyle, 7);
        EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), steps + 1);
        const QByteArray after = Saved(doc);
        doc->GetUndoHistory().Undo(1);
        doc->RefreshAfterUndo();
        EXPECT_EQ(Saved(doc), before) << "one undo restores all three";
        doc->GetUndoHistory().Redo(1);
        doc->RefreshAfterUndo();
        EXPECT_EQ(Saved(doc), after);
    }
}

TEST_F(FrameStyleTest, FramesKeepTheirStyleThroughTheLabelFile) {
    CFrameObj* f = AddFrame(CRect(100, 50, 500, 300));
    f->m_nCategory = 1;
    f->m_nStyle = 9;
    f->m_bCenter = FALSE;
    const QString path = dir.filePath("frames.lbl");
    ASSERT_TRUE(doc->OnSaveDocument(zvfw::FromQString(path)));
    // Opening closes the untouched first label (and the frame with it).
    f = nullptr;
    auto* again = dynamic_cast<CZvDoc*>(
        app->GetLabelTemplate()->OpenDocumentFile(zvfw::FromQString(path), FALSE));
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->GetObjects().GetCount(), 1);
    auto* read = dynamic_cast<CFrameObj*>(again->GetObjects().GetHead());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->m_nCategory, 1);
    EXPECT_EQ(read->m_nStyle, 9);
    EXPECT_FALSE(read->m_bCenter);
    EXPECT_EQ(CRect(read->m_position).Size(), CSize(400, 250));
}

// The real page: each kind offers its styles; the centre box is for shaped frames only.
TEST_F(FrameStyleTest, RealPageOffersTheStylesOfEachKind) {
    std::vector<int> counts;
    std::vector<bool> centreEnabled, centreChecked;
    QImage shot, lines;
    // The command does not return while the sheet is modal, so the timer is set before it and
    // fires in the sheet's own event loop. The IDCANCEL at the end closes the sheet and lets the
    // test go on.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        auto* sheet = dlg ? dynamic_cast<CFrameObjSheet*>(CWnd::FromWidget(dlg)) : nullptr;
        ASSERT_NE(sheet, nullptr);
        // The size is fixed so the grabbed pictures match the stored ones.
        dlg->resize(360, 340);
        CFrameDlg& page = sheet->m_framePage;
        auto* combo = qobject_cast<QComboBox*>(page.GetDlgItemWidget(IDC_FRAME_CATEGORY));
        auto* centre = qobject_cast<QAbstractButton*>(page.GetDlgItemWidget(IDC_FRAME_CENTER));
        ASSERT_TRUE(combo && centre);
        for (int category : {0, 1, 2}) {
            combo->setCurrentIndex(category);
            // The index set in code is followed by the notification that a user's choice sends, so
            // the page refills its grid before the count and the box are read.
            page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_FRAME_CATEGORY, CBN_SELCHANGE), 0);
            counts.push_back(page.m_grid.Model().GetCount());
            centreEnabled.push_back(centre->isEnabled());
            centreChecked.push_back(centre->isChecked());
        }
        // The loop ended on kind 2, so this picture shows the shaped frames, with cell 4 selected.
        page.m_grid.SetCurSel(4);
        QCoreApplication::processEvents();
        shot = dlg->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The line frames' cells show the frames themselves.
        combo->setCurrentIndex(0);
        page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_FRAME_CATEGORY, CBN_SELCHANGE), 0);
        QCoreApplication::processEvents();
        lines = dlg->grab().toImage().convertToFormat(QImage::Format_RGB32);
        sheet->SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    view->SendMessage(WM_COMMAND, ID_FRAME_STYLE);
    Pump();
    EXPECT_EQ(counts, (std::vector<int>{20, 10, 45}));
    EXPECT_EQ(centreEnabled, (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(centreChecked[0] && centreChecked[1]) << "bitmap frames show the box checked";
    // A null picture means that the timer's steps ended before the grab, which leaves nothing to
    // compare.
    ASSERT_FALSE(shot.isNull());
    CompareGolden(shot, "frame_page.png");
    CompareGolden(lines, "frame_page_lines.png");
}

} // namespace
