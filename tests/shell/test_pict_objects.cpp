// Picture objects in the editor: inserted from the Insert menu and the object
// dock through their page (categories, part scroll bars and buttons, random
// choice, the part dialog), one undo step; a label with a picture of every
// category saved, reopened the same, and printed by `zvdesign -p` dot for dot
// as the view draws it.
#include "editing_fixture.h"
#include "golden_compare.h"

#include "document/label/layout_sheet.h"
#include "document/label/zvdoctempl.h"
#include "graphics/picture/frame_obj.h"
#include "graphics/picture/pict_obj.h"
#include "platform/core/archive.h"
#include "platform/core/file.h"
#include "platform/framework/menu.h"
#include "shell/inserts.h"
#include "shell/pictsheet.h"
#include "shell/printing/print_command.h"
#include "shell/viewcmds.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Drives picture insertion through real modal sheets and then compares saved bytes, stored records
// and page images. A modal command does not return until its sheet closes, so each test queues the
// code that works the sheet before it issues the command. What that code sees is either checked
// inside it or copied to locals for later. The document's contents are read back two ways: as
// typed pointers to its pictures, and as one byte record per object, so two documents can be
// compared object by object. The last test sends one saved file through a child process and
// through this process and expects equal pixels.
class PictObjectsTest : public LabelEditingTest {
protected:
    PictObjectsTest() {
        // The sizes are in 1/720 inch, so the label is 2 by 12 inches. The long side makes room
        // for a row of pictures 600 units apart, and the printing test divides by the same 8640 to
        // turn label positions into dots.
        labelWidth = 1440;
        labelLength = 8640;
    }
    void TearDown() override {
        // The hook is set on the class, not on one sheet, so a hook left in place would carry over
        // into the next test.
        CZvObjProperty::SetRunHook(nullptr);
        LabelEditingTest::TearDown();
    }
    // Every object's record as the label file stores it.
    static std::vector<QByteArray> Records(CZvDoc& of) {
        std::vector<QByteArray> out;
        // GetNext moves p on as it returns an object, so it must be called exactly once per pass.
        for (POSITION p = of.GetObjects().GetHeadPosition(); p;) {
            CMemFile f;
            {
                // A new file and archive for each object keep its record independent of what was
                // written before it. The inner scope ends the archive while the file it writes to
                // still exists.
                CArchive ar(&f, CArchive::store);
                ar.WriteObject(of.GetObjects().GetNext(p));
                ar.Close();
            }
            // The length is taken before Detach, which hands the buffer over to this function.
            // QByteArray makes its own copy, so the buffer can be freed straight after.
            const DWORD n = f.GetLength();
            BYTE* bytes = f.Detach();
            out.emplace_back(reinterpret_cast<const char*>(bytes), int(n));
            free(bytes);
        }
        return out;
    }
    std::vector<CPictObj*> Pictures() {
        std::vector<CPictObj*> out;
        // The pictures come in document order and other kinds of object are passed over. The
        // document still owns them, so the pointers should not be used after an undo or a redo.
        for (POSITION p = doc->GetObjects().GetHeadPosition(); p;)
            if (auto* o = dynamic_cast<CPictObj*>(doc->GetObjects().GetNext(p)))
                out.push_back(o);
        return out;
    }
};

TEST_F(PictObjectsTest, InsertThroughThePageFromTheMenu) {
    CMenu* menu = app->GetLabelTemplate()->GetSharedMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(menu->FindAction(ID_INSERT_FRAME_PICTURE), nullptr);
    EXPECT_TRUE(State(ID_INSERT_FRAME_PICTURE).m_bEnabled);
    const QByteArray empty = Saved();
    const int steps = doc->GetUndoHistory().GetUndoCount();

    // Cancel adds nothing.
    QTimer::singleShot(0, [&] {
        // Runs inside the sheet's own event loop, where the sheet is the active modal widget.
        // Without this queued step the command below would wait for a user.
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        auto* sheet = dlg ? dynamic_cast<CPictObjSheet*>(CWnd::FromWidget(dlg)) : nullptr;
        ASSERT_NE(sheet, nullptr);
        sheet->SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    Command(ID_INSERT_FRAME_PICTURE);
    Pump();
    EXPECT_TRUE(Pictures().empty());
    EXPECT_EQ(Saved(), empty);

    // The page: a category from the list, parts by scroll bar, the random
    // choice, then OK.
    struct Seen {
        int categories = 0;
        bool secondRowHidden = false, secondRowShown = false;
        QString name, counter;
        int randomCategory = -1;
        std::vector<int> randomValues;
        QImage shot;
    } seen;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        auto* sheet = dlg ? dynamic_cast<CPictObjSheet*>(CWnd::FromWidget(dlg)) : nullptr;
        ASSERT_NE(sheet, nullptr);
        // A fixed size, because the grabbed image is compared with a stored one.
        dlg->resize(520, 420);
        CPictDlg& page = sheet->m_pictPage;
        auto* list = qobject_cast<QListWidget*>(page.GetDlgItemWidget(IDC_PICT_CATEGORIES));
        auto* bar1 = qobject_cast<QScrollBar*>(page.GetDlgItemWidget(IDC_PICT_PART1_SCROLL));
        auto* bar2 = qobject_cast<QScrollBar*>(page.GetDlgItemWidget(IDC_PICT_PART2_SCROLL));
        ASSERT_TRUE(list && bar1 && bar2);
        seen.categories = list->count();
        list->setCurrentRow(8); // one part: the second row goes
        QCoreApplication::processEvents();
        // isHidden tells whether the row itself was hidden, whatever the state of the windows
        // around it.
        seen.secondRowHidden = bar2->isHidden();
        list->setCurrentRow(4); // sky and ground
        seen.secondRowShown = !bar2->isHidden();
        seen.name = qobject_cast<QLabel*>(page.GetDlgItemWidget(IDC_PICT_NAME))->text();
        EXPECT_EQ(bar1->minimum(), 0);
        EXPECT_EQ(bar1->maximum(), 52);
        bar1->setValue(3);
        bar2->triggerAction(QAbstractSlider::SliderPageStepAdd); // 1 + 5
        seen.counter = qobject_cast<QLabel*>(page.GetDlgItemWidget(IDC_PICT_PART2_COUNT))->text();
        // Lets pending layout and repainting finish, so the picture shows the values just set.
        QCoreApplication::processEvents();
        seen.shot = dlg->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The random choice keeps the category; the seed makes it repeatable.
        PictRandomState() = 12345;
        page.Randomise(false);
        seen.randomCategory = page.m_work.m_nCategory;
        seen.randomValues = {page.m_work.m_nValues[0], page.m_work.m_nValues[1]};
        // Replaces the random values with known ones, which the inserted object is checked for
        // below.
        bar1->setValue(3);
        bar2->setValue(6);
        sheet->SendMessage(WM_COMMAND, IDOK, 0);
    });
    Command(ID_INSERT_FRAME_PICTURE);
    Pump();
    EXPECT_EQ(seen.categories, kPictCategories);
    EXPECT_TRUE(seen.secondRowHidden);
    EXPECT_TRUE(seen.secondRowShown);
    EXPECT_EQ(seen.name.toStdString(), "\"Scenes\"");
    // The counter shows the value and the largest value, not the number of variants: 0 to 78 makes
    // 79 of them.
    EXPECT_EQ(seen.counter.toStdString(), "6 of 78");
    EXPECT_EQ(seen.randomCategory, 4);
    // 12345 * 16807 mod 2^32 mod (2^31 - 1), then its remainder in each range.
    std::uint32_t state = 12345;
    std::vector<int> expected;
    for (int largest : {52, 78}) {
        // The cut to 32 bits comes before the remainder and matters from the second draw on. The
        // first gives 207482415, and 207482415 % 53 = 29. The second product, 3487156948905, is
        // cut to 3938471849 and reduced to 1790988202, and 1790988202 % 79 = 58.
        state = std::uint32_t(std::uint64_t(state) * 16807u) % 2147483647u;
        expected.push_back(int(state % std::uint32_t(largest + 1)));
    }
    EXPECT_EQ(seen.randomValues, expected);
    CompareGolden(seen.shot, "pict_page.png");

    const std::vector<CPictObj*> pictures = Pictures();
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0]->m_nCategory, 4);
    EXPECT_EQ(pictures[0]->m_nValues[0], 3);
    EXPECT_EQ(pictures[0]->m_nValues[1], 6);
    EXPECT_TRUE(view->IsSelected(pictures[0]));
    EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), steps + 1);
    // Undo and redo are judged by the saved bytes, so it does not matter whether redo brings back
    // the same object or an equal one.
    const QByteArray inserted = Saved();
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(Saved(), empty);
    Command(ID_EDIT_REDO);
    EXPECT_EQ(Saved(), inserted);
}

TEST_F(PictObjectsTest, PartDialogAndPreviewDoubleClick) {
    // The part dialog offers every variant of the part, the current one
    // selected; OK gives smallest + the selection.
    CPictObj picture(CRect(0, 0, 100, 100));
    picture.m_nCategory = 0;
    picture.m_nValues[1] = 5;
    // The dialog is created without a modal loop, so the test can call OnOK itself and read the
    // result before the window is destroyed.
    CPictPartDlg dlg(picture, 1, view);
    ASSERT_TRUE(dlg.Create(IDD_PICT_PART, view));
    EXPECT_EQ(dlg.m_grid.Model().GetCount(), 134);
    EXPECT_EQ(dlg.m_grid.GetCurSel(), 5);
    CString title;
    dlg.GetWindowText(title);
    EXPECT_EQ(std::string(title), "Badges: choose a part");
    dlg.m_grid.SetCurSel(9);
    dlg.OnOK();
    EXPECT_EQ(dlg.m_nValue, 9);
    // The page clamps what a dialog gives to the part's range.
    dlg.DestroyWindow();

    // A double-click on the preview's lower middle opens the symbol's dialog;
    // choosing there sets the part.
    int opened = 0;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        auto* sheet = dlg ? dynamic_cast<CPictObjSheet*>(CWnd::FromWidget(dlg)) : nullptr;
        ASSERT_NE(sheet, nullptr);
        dlg->resize(520, 420);
        QCoreApplication::processEvents();
        CPictDlg& page = sheet->m_pictPage;
        page.SelectCategory(0);
        QWidget* preview = page.GetDlgItemWidget(IDC_PICT_PREVIEW);
        const int side = std::min(preview->width(), preview->height());
        // The preview is probed as a square on its shorter side. With a side of 220 the points are
        // (110, 180) for the symbol and (22, 22) for the other part. Multiplying before dividing
        // matters, since 45 / 55 alone is 0 in whole numbers.
        EXPECT_EQ(page.PartAtPreviewPoint(side / 2, side * 45 / 55), 1);
        EXPECT_EQ(page.PartAtPreviewPoint(side / 10, side / 10), 0);
        QTimer::singleShot(0, [&] {
            // Queued before the double-click is sent, because sendEvent returns only after the
            // part dialog it opens has closed. That is also why the chosen value can be checked
            // right after it.
            auto* part = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            auto* own = part ? dynamic_cast<CPictPartDlg*>(CWnd::FromWidget(part)) : nullptr;
            ASSERT_NE(own, nullptr);
            ++opened;
            EXPECT_EQ(own->m_nPart, 1);
            own->m_grid.SetCurSel(20);
            own->OnOK();
        });
        const QPoint at(side / 2, side * 45 / 55);
        QMouseEvent dbl(QEvent::MouseButtonDblClick, at, preview->mapToGlobal(at), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(preview, &dbl);
        EXPECT_EQ(page.m_work.m_nValues[1], 20);
        // What a dialog gives without a choice (smallest - 1) is clamped.
        page.SetPartValue(1, -1);
        EXPECT_EQ(page.m_work.m_nValues[1], 0);
        sheet->SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    Command(ID_INSERT_FRAME_PICTURE);
    Pump();
    // Shows that the inner step really ran; had no part dialog opened, its own checks would have
    // been missed silently.
    EXPECT_EQ(opened, 1);
}

// Every category on one label with a vector frame around it: saved and
// reopened the same, printed by zvdesign -p as the view draws the page.
TEST_F(PictObjectsTest, EveryCategorySavedReopenedAndPrintedAsDrawn) {
    for (int c = 0; c < kPictCategories; ++c) {
        // Each picture is 540 units square with a gap of 60 to the next: 60 to 600, then 660 to
        // 1200, and so on.
        auto* p = new CPictObj(CRect(60 + 600 * c, 120, 600 + 600 * c, 660));
        p->m_nCategory = c;
        p->m_nValues[0] = 1 + c;
        p->m_nValues[1] = c % 3 == 0 ? 0 : 2 + c; // some two-part pictures show one part
        p->m_brush.color = RGB(0, 0, 0);
        // Goes through 0, 90, 180 and 270 degrees, so all four rotations are printed.
        p->m_nRotation = (c % 4) * 90;
        doc->AddObject(p, FALSE, nullptr);
    }
    auto* frame = new CFrameObj(CRect(20, 40, 8600, 740));
    frame->m_nCategory = 2;
    frame->m_nStyle = 26;
    doc->AddObject(frame, FALSE, nullptr);
    const std::string path = dir.filePath("pictures.lbl").toStdString();
    ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
    {
        CZvDoc reopened;
        // This document lives on the stack, so it must not delete itself when closed.
        reopened.m_bAutoDelete = FALSE;
        ASSERT_TRUE(reopened.OnOpenDocument(path.c_str()));
        int pictures = 0;
        for (POSITION p = reopened.GetObjects().GetHeadPosition(); p;)
            if (auto* o = dynamic_cast<CPictObj*>(reopened.GetObjects().GetNext(p)))
                EXPECT_EQ(o->m_nCategory, pictures++);
        EXPECT_EQ(pictures, kPictCategories);
        // Covers the frame too, which the loop above passes over.
        EXPECT_EQ(Records(reopened), Records(*doc));
    }

    const QString out = dir.filePath("out");
    auto page = [&] {
        // Searches the subfolders as well and expects exactly one page; a null image stands for
        // none.
        QDirIterator it(out, {"*.png"}, QDir::Files, QDirIterator::Subdirectories);
        QStringList all;
        while (it.hasNext())
            all << it.next();
        EXPECT_EQ(all.size(), 1);
        return all.isEmpty() ? QImage() : QImage(all.front());
    };
    // Pages left from an earlier run would upset the count of one.
    QDir(out).removeRecursively();
    QProcess p;
    p.setEnvironment(ChildEnvironment());
    p.start(ZV_BIN_DIR "/zvdesign", {"-p", QString::fromStdString(path)});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QImage printed = page();
    ASSERT_FALSE(printed.isNull());
    if (const char* keep = std::getenv("ZV_KEEP_PICT_PAGE"))
        printed.save(keep);

    // The child's page is already in memory, so its file can go before the second print.
    QDir(out).removeRecursively();
    // A static switch, put back before any check that could leave the test early and affect later
    // ones.
    CLayoutSheet::s_directPrint = TRUE;
    const PrintCommandResult direct = PrintLabelFileCommand(path, "");
    CLayoutSheet::s_directPrint = FALSE;
    EXPECT_EQ(direct.exitStatus, 0) << direct.message;
    const QImage drawn = page();
    ASSERT_EQ(printed.size(), drawn.size());
    EXPECT_EQ(printed.convertToFormat(QImage::Format_RGB32),
              drawn.convertToFormat(QImage::Format_RGB32));
    // Every picture reached the page: dark dots in each picture's column.
    const QImage rgb = printed.convertToFormat(QImage::Format_RGB32);
    // The longer side of the image is taken as the label's length, so the scan works for either
    // orientation of the page.
    const bool alongX = rgb.width() > rgb.height();
    const int length = alongX ? rgb.width() : rgb.height();
    for (int c = 0; c < kPictCategories; ++c) {
        int dark = 0;
        // Scales label units to dots and leaves out 100 units at each end of the picture. For c =
        // 1 and a length of 2400 dots, 760 to 1100 units become dots 211 to 305.
        const int from = length * (60 + 600 * c + 100) / 8640,
                  to = length * (600 + 600 * c - 100) / 8640;
        for (int a = from; a < to; ++a)
            for (int b = 0; b < (alongX ? rgb.height() : rgb.width()); ++b)
                dark += qGray(alongX ? rgb.pixel(a, b) : rgb.pixel(b, a)) < 128;
        EXPECT_GT(dark, 200) << "category " << c;
    }
}

} // namespace
