// The face montage in the editor: Insert > Face Montage and the object dock make one
// through its sheet (one undo step, nothing on Cancel); the real page edits a working
// copy (the part list, the number bar with pairing, drags with their limits and the
// Shift lock, the part menu's sizes and effects, the layout list) that the object takes
// on OK only; the part dialog and the whole-face dialog choose parts from pictures; a
// label of montages of every layout is saved, reopened and printed by `zvdesign -p`.
#include "dialog_script.h"
#include "editing_fixture.h"
#include "golden_compare.h"
#include "view_input.h"

#include "document/label/layout_sheet.h"
#include "document/label/zvdoctempl.h"
#include "graphics/montage/montage_obj.h"
#include "platform/framework/afxres.h"
#include "platform/framework/menu.h"
#include "shell/inserts.h"
#include "shell/mainfrm.h"
#include "shell/montagesheet.h"
#include "shell/printing/print_command.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QScrollBar>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

namespace {

// Drives the montage sheet as a user would, then checks the object, the undo history and the saved
// bytes. Opening the sheet blocks in a modal loop, so OnPage queues a zero timer before its double
// click; the timer finds the sheet through OpenSheet and gives it to the test's body, which ends
// by sending IDOK or IDCANCEL. Inside the body edits are read from the page's m_work; after OnPage
// returns, the object's m_data shows what was taken. The run hook, the menu hook and MontageFlags
// outlive a sheet, so the fixture resets them around each test.
CMontageObjSheet* OpenSheet() {
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    return dlg ? dynamic_cast<CMontageObjSheet*>(CWnd::FromWidget(dlg)) : nullptr;
}

// A mouse event on the page's preview, as the user's hand makes it.
void PreviewMouse(CMontageDlg& page, QEvent::Type type, CPoint at,
                  Qt::KeyboardModifiers mods = Qt::NoModifier,
                  Qt::MouseButton button = Qt::LeftButton) {
    QWidget* preview = page.GetDlgItemWidget(IDC_MONTAGE_PREVIEW);
    // The assertion returns from this helper only: a missing preview fails the test, but the
    // caller goes on to its next line.
    ASSERT_NE(preview, nullptr);
    const QPointF p(at.x, at.y);
    // Qt wants both the button of the event and the set of buttons held after it. A release leaves
    // none held; a press or a move reports the given button as held, so a move counts as part of a
    // drag.
    QMouseEvent e(type, p, preview->mapToGlobal(p), button,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button),
                  mods);
    // sendEvent delivers the event before it returns, so callers can check the page on the very
    // next line.
    QApplication::sendEvent(preview, &e);
}

// The pointer jumps to the target in a single move, so limits and locks see the whole distance at
// once. The modifiers are held from press to release.
void PreviewDrag(CMontageDlg& page, CPoint from, CPoint to,
                 Qt::KeyboardModifiers mods = Qt::NoModifier) {
    PreviewMouse(page, QEvent::MouseButtonPress, from, mods);
    PreviewMouse(page, QEvent::MouseMove, to, mods);
    PreviewMouse(page, QEvent::MouseButtonRelease, to, mods);
}

// The rectangle comes from the working copy in preview coordinates, so its centre can serve
// directly as a mouse point. It is a copy and keeps the old place when the part moves later.
CRect PartRect(const CMontageDlg& page, int part) {
    RECT r;
    page.m_work.GetPartRect(part, r);
    return CRect(r);
}

// Counts the pixels darker than middle grey: a grey of 127 adds one, 128 adds nothing. The tests
// compare the count with a lower bound only, as a sign that something was drawn.
int Ink(const QImage& img) {
    int n = 0;
    const QImage rgb = img.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            n += qGray(rgb.pixel(x, y)) < 128;
    return n;
}

class MontageTest : public LabelEditingTest {
protected:
    MontageTest() {
        labelWidth = 1440;
        labelLength = 3240;
    }
    void SetUp() override {
        LabelEditingTest::SetUp();
        // A fatal failure in the base SetUp leaves only that function. Without this check the next
        // line would use a label that may not exist.
        if (HasFatalFailure())
            return;
        doc->GetLayout().m_bMonochrome = FALSE;
        // The remembered page and the dialog flags survive from one sheet to the next, and tests
        // here change the pairing flag. Both return to their start values, pairing on, so the
        // order of the tests does not matter.
        CZvObjProperty::LastPageName().Empty();
        MontageFlags() = MontageDialogFlags{};
    }
    // The hooks hold lambdas that refer to local variables of the test. They are removed first, so
    // a sheet or menu opened during the base's teardown cannot call into a finished function.
    void TearDown() override {
        CZvObjProperty::SetRunHook(nullptr);
        CMontageDlg::SetMenuHook(nullptr);
        LabelEditingTest::TearDown();
    }
    // Lists the montages in the order of the label's objects, of the fixture's label when no other
    // is given. GetNext moves the position on itself, which is why the loop has no step
    // expression.
    std::vector<CMontageObj*> Montages(CZvDoc* of = nullptr) {
        std::vector<CMontageObj*> out;
        CZvDoc* d = of ? of : doc;
        for (POSITION p = d->GetObjects().GetHeadPosition(); p;)
            if (auto* m = dynamic_cast<CMontageObj*>(d->GetObjects().GetNext(p)))
                out.push_back(m);
        return out;
    }
    // Puts a montage straight on the label without its sheet. Tests that count undo steps take the
    // count after this call, so only the sheet's own edits are measured.
    CMontageObj* AddMontage(const CRect& r) {
        auto* m = new CMontageObj(r);
        doc->AddObject(m, FALSE, nullptr);
        view->Invalidate();
        Pump();
        return m;
    }
    // Opens the montage's sheet by a double click and runs `body` on its page.
    void OnPage(CMontageObj* m, const std::function<void(CMontageObjSheet&)>& body) {
        // Assertions inside the timer's lambda leave the lambda only. If no montage sheet opened,
        // ran stays false and the check at the end reports it.
        bool ran = false;
        QTimer::singleShot(0, [&] {
            CMontageObjSheet* sheet = OpenSheet();
            ASSERT_NE(sheet, nullptr);
            // The page is chosen explicitly, as the sheet may open at another one. Events are
            // processed before the body runs, so the page is up to date when its controls are
            // read.
            sheet->SetActivePage(0);
            QCoreApplication::processEvents();
            ran = true;
            body(*sheet);
        });
        // Returns only after the sheet has closed, so the locals the timer's lambda refers to are
        // still alive while it runs. The centre of the montage must not be covered by another
        // object.
        DoubleClick(view, ToClient(view, m->m_position.CenterPoint()));
        Pump();
        EXPECT_TRUE(ran);
    }
};

} // namespace

TEST_F(MontageTest, InsertFromTheMenuAndTheObjectDockInOneStep) {
    // Checked first because without the fonts no face can be drawn, and the later failures would
    // not show the cause.
    ASSERT_TRUE(AreMontageFontsReady()) << "the face fonts beside the programs";
    CMenu* menu = app->GetLabelTemplate()->GetSharedMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(menu->FindAction(ID_INSERT_MONTAGE), nullptr);
    EXPECT_TRUE(State(ID_INSERT_MONTAGE).m_bEnabled);

    // The saved bytes are kept beside the undo count: a change that leaves no object and no step
    // behind would still show in them.
    const QByteArray empty = Saved();
    const int steps = doc->GetUndoHistory().GetUndoCount();
    std::vector<int> pageCounts;
    // The hook replaces the modal loop: the sheet is built and filled, then result is returned as
    // if the user had pressed that button. result is captured by value because this lambda has
    // returned by the time the hook runs.
    auto answer = [&](INT_PTR result) {
        CZvObjProperty::SetRunHook([&, result](CZvObjProperty& sheet) {
            pageCounts.push_back(sheet.GetPageCount());
            EXPECT_NE(dynamic_cast<CMontageObjSheet*>(&sheet), nullptr);
            return result;
        });
    };
    answer(IDCANCEL);
    Command(ID_INSERT_MONTAGE);
    Pump();
    EXPECT_TRUE(Montages().empty());
    EXPECT_EQ(Saved(), empty);
    EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), steps);

    answer(IDOK);
    Command(ID_INSERT_MONTAGE);
    Pump();
    ASSERT_EQ(Montages().size(), 1u);
    EXPECT_EQ(pageCounts.back(), 3) << "montage, colour and position pages";
    EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), steps + 1);
    // Loaded here separately from the inserted object, so the comparison shows that a new montage
    // starts from the stored settings.
    MontageData fresh;
    fresh.LoadSettings();
    EXPECT_EQ(Montages()[0]->m_data.parts, fresh.parts) << "the defaults of new montages";
    // The object dock's button drops the same command.
    view->SendMessage(WM_VIEW_DROPOBJECT, ID_INSERT_MONTAGE, MAKELPARAM(200, 120));
    Pump();
    EXPECT_EQ(Montages().size(), 2u);
    // Two insertions are taken back by two undos. Equal bytes afterwards show that neither
    // insertion left anything behind or needed a further step.
    Undo();
    Undo();
    EXPECT_TRUE(Montages().empty());
    EXPECT_EQ(Saved(), empty);
}

TEST_F(MontageTest, ThePageEditsAWorkingCopyThatTheObjectTakesOnOk) {
    CMontageObj* m = AddMontage(CRect(300, 220, 1330, 1250));
    const MontageData before = m->m_data;
    const QByteArray savedBefore = Saved();
    const int stepsBefore = doc->GetUndoHistory().GetUndoCount();
    // Holds what the page showed before the first edit, and the working copy just before OK. The
    // values are copied out because they are compared after the sheet has closed.
    struct Seen {
        int parts = 0, format = -1, barMin = 0, barMax = 0;
        std::string number;
        int ink = 0;
        MontageData work;
    } seen;
    OnPage(m, [&](CMontageObjSheet& sheet) {
        CMontageDlg& page = sheet.m_montagePage;
        auto* parts = qobject_cast<QComboBox*>(page.GetDlgItemWidget(IDC_MONTAGE_PART));
        auto* format = qobject_cast<QComboBox*>(page.GetDlgItemWidget(IDC_MONTAGE_FORMAT));
        auto* bar = qobject_cast<QScrollBar*>(page.GetDlgItemWidget(IDC_MONTAGE_NUMBER));
        auto* number = qobject_cast<QLabel*>(page.GetDlgItemWidget(IDC_MONTAGE_NUMBER_TEXT));
        ASSERT_TRUE(parts && format && bar && number);
        seen.parts = parts->count();
        seen.format = format->currentIndex();
        seen.barMin = bar->minimum();
        seen.barMax = bar->maximum();
        seen.number = number->text().toStdString();
        seen.ink = Ink(page.RenderPreview());
        // Pairing on: the right eye's number goes to the left eye too.
        parts->setCurrentIndex(4);
        // The selection is set by code, so the notification a user's choice would cause is sent by
        // hand. The scroll bar below needs no such message: its value change reaches the page by
        // itself.
        page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MONTAGE_PART, CBN_SELCHANGE), 0);
        bar->setValue(12);
        EXPECT_EQ(page.m_work.m_data.parts[4], 12);
        EXPECT_EQ(page.m_work.m_data.parts[5], 12);
        // Pairing off (the part menu's item): only the right eye.
        CMontageDlg::SetMenuHook([](CMenu&) { return UINT(ID_MONTAGE_PAIRING); });
        // The menu hook stands in for the popup and returns the chosen command. Pairing is a
        // toggle and was on, so this turns it off; the left eye then keeps 12 while the right one
        // goes to 20.
        page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MONTAGE_PART_MENU, BN_CLICKED), 0);
        EXPECT_FALSE(MontageFlags().pairing);
        bar->setValue(20);
        EXPECT_EQ(page.m_work.m_data.parts[4], 20);
        EXPECT_EQ(page.m_work.m_data.parts[5], 12);
        // Set back directly, since the flag belongs to the program and not to this page.
        MontageFlags().pairing = true;
        // An effect from the part menu.
        CMontageDlg::SetMenuHook([](CMenu&) { return UINT(ID_MONTAGE_CHEEKS_2); });
        page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MONTAGE_PART_MENU, BN_CLICKED), 0);
        EXPECT_EQ(page.m_work.m_data.effects[2], 2);
        CMontageDlg::SetMenuHook(nullptr);
        // Another layout: every rectangle to its defaults.
        format->setCurrentIndex(2);
        // The rectangles depend on the layout, so a new layout replaces them. Part 0 is compared
        // with the default of layout 2 as a sample.
        page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MONTAGE_FORMAT, CBN_SELCHANGE), 0);
        EXPECT_EQ(page.m_work.m_data.format, 2);
        EXPECT_EQ(page.m_work.m_data.rects[0], MontageData::DefaultRect(2, 0));
        seen.work = page.m_work.m_data;
        sheet.SendMessage(WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(seen.parts, kMontageParts);
    EXPECT_EQ(seen.format, before.format);
    // The part shown first has no empty choice, so its bar starts at 1 and the text reads number
    // 30 out of 54. Other parts can be absent: the mouth dialog below has an extra cell for none.
    EXPECT_EQ(seen.barMin, 1);
    EXPECT_EQ(seen.barMax, 54);
    EXPECT_EQ(seen.number, "30 of 54");
    EXPECT_GT(seen.ink, 1000) << "the preview shows the face";
    EXPECT_EQ(m->m_data, seen.work);
    // One undo step gives the label back as it was.
    EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), stepsBefore + 1);
    const QByteArray savedAfter = Saved();
    Undo();
    EXPECT_EQ(Saved(), savedBefore);
    Redo();
    EXPECT_EQ(Saved(), savedAfter);
    // Undo and redo may put another object in the label, so the old pointer is not used again.
    m = Montages().front();
    // Cancel leaves the object as it is.
    const MontageData kept = m->m_data;
    OnPage(m, [&](CMontageObjSheet& sheet) {
        CMontageDlg& page = sheet.m_montagePage;
        // Changes the mouth in the working copy through the page's own methods; the comparison
        // after Cancel shows that the object never saw it.
        page.SetCurrentPart(9);
        page.SetPartNumber(3);
        sheet.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(m->m_data, kept);
}

TEST_F(MontageTest, DragsFollowTheirPartsLimitsPairingAndTheShiftLock) {
    CMontageObj* m = AddMontage(CRect(300, 220, 1330, 1250));
    OnPage(m, [&](CMontageObjSheet& sheet) {
        CMontageDlg& page = sheet.m_montagePage;
        // The preview is square with an even side.
        const CRect preview = page.m_work.m_position;
        EXPECT_EQ(preview.Width(), preview.Height());
        EXPECT_EQ(preview.Width() % 2, 0);

        // An ear dragged with pairing on: its partner moves mirrored.
        const CRect ear6 = PartRect(page, 6), ear7 = PartRect(page, 7);
        PreviewDrag(page, ear6.CenterPoint(), ear6.CenterPoint() + CPoint(10, 4));
        EXPECT_NEAR(PartRect(page, 6).left - ear6.left, 10, 1);
        EXPECT_NEAR(PartRect(page, 6).top - ear6.top, 4, 1);
        EXPECT_NEAR(PartRect(page, 7).left - ear7.left, -10, 1);
        EXPECT_NEAR(PartRect(page, 7).top - ear7.top, 4, 1);
        EXPECT_EQ(page.m_nPart, 6) << "the dragged part becomes current";

        // The face does not move unless Ctrl is held.
        page.SetCurrentPart(0);
        const CRect face = PartRect(page, 0);
        // The point lies 6 pixels above the lower edge of the face, as other parts cover its
        // centre. HitPart confirms that the press will really land on part 0; otherwise the drag
        // would test another part.
        const CPoint inFace(face.CenterPoint().x, face.bottom - 6);
        ASSERT_EQ(page.HitPart(inFace), 0);
        PreviewDrag(page, inFace, inFace + CPoint(12, 12));
        EXPECT_EQ(PartRect(page, 0), face);
        PreviewDrag(page, inFace, inFace + CPoint(12, 12), Qt::ControlModifier);
        EXPECT_NEAR(PartRect(page, 0).left - face.left, 12, 1);

        // The eyebrows move up and down only.
        const CRect brows = PartRect(page, 3);
        // The drag asks for 15 to the right and 6 up. The left edge is compared exactly, since the
        // sideways share must be dropped and not just reduced.
        PreviewDrag(page, brows.CenterPoint(), brows.CenterPoint() + CPoint(15, -6));
        EXPECT_EQ(PartRect(page, 3).left, brows.left);
        EXPECT_NEAR(PartRect(page, 3).top - brows.top, -6, 1);

        // A move shorter than half the double-click distance changes nothing.
        const CRect nose = PartRect(page, 8);
        // One pixel stands for the shake of a hand during a click. The rectangle must be equal,
        // without the rounding allowed for real drags.
        PreviewDrag(page, nose.CenterPoint(), nose.CenterPoint() + CPoint(1, 0));
        EXPECT_EQ(PartRect(page, 8), nose);

        // The Shift lock: near-diagonal moves become diagonal, others keep one axis.
        page.m_nDragPart = 12; // a part without limits of its own
        // The drag's state is set by hand, so Constrain can be asked about single points without
        // mouse events. Offsets below are measured from 100, 100.
        page.m_dragStart = CPoint(100, 100);
        // Traced from the start point: an offset of 20 by 18 becomes 18 by 18, the shorter length
        // on both axes. Offset -18 by 19 becomes -18 by 18, so each axis keeps its sign. Offset 20
        // by 5 keeps only the 20, and 4 by 3 is not close enough to a diagonal, so it keeps only
        // the 4.
        const struct {
            CPoint to, expected;
        } rows[] = {{{120, 118}, {118, 118}}, {{120, 105}, {120, 100}}, {{105, 120}, {100, 120}},
                    {{82, 119}, {82, 118}},   {{100, 130}, {100, 130}}, {{104, 103}, {104, 100}}};
        for (const auto& row : rows)
            EXPECT_EQ(page.Constrain(row.to, MK_SHIFT), row.expected)
                << row.to.x << "," << row.to.y;
        // -1 means that no part is being dragged. It is put back before the sheet closes, as no
        // release event will end this drag.
        page.m_nDragPart = -1;
        sheet.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
}

TEST_F(MontageTest, ThePartMenuOffersSizesOnlyForResizableParts) {
    CMontageObj* m = AddMontage(CRect(300, 220, 1330, 1250));
    OnPage(m, [&](CMontageObjSheet& sheet) {
        CMontageDlg& page = sheet.m_montagePage;
        const struct {
            int part;
            bool sizes;
        } rows[] = {{0, false}, {1, false}, {3, true}, {4, true},  {5, true},
                    {6, false}, {8, true},  {9, true}, {12, false}};
        for (const auto& row : rows) {
            page.SetCurrentPart(row.part);
            // Read before the menu opens, because the choice changes it. It is not true for every
            // resizable part: enlarging eye 4 under pairing enlarges eye 5 as well, so the default
            // item is no longer checked when row 5 comes.
            const bool standard =
                page.m_work.m_data.GetSizeCommand(row.part) == UINT(ID_MONTAGE_SIZE_DEFAULT);
            bool enabled = false, checked = false;
            // Runs once the popup is filled and before anything is chosen, so it sees the items as
            // the user would. An item that is absent counts as disabled or unchecked, and
            // returning 0 stands for closing the menu without a choice.
            CMontageDlg::SetMenuHook([&](CMenu& popup) {
                QAction* a = popup.FindAction(ID_MONTAGE_SIZE_LARGER);
                QAction* def = popup.FindAction(ID_MONTAGE_SIZE_DEFAULT);
                enabled = a && a->isEnabled();
                checked = def && def->isChecked();
                return row.sizes ? UINT(ID_MONTAGE_SIZE_LARGER) : UINT(0);
            });
            // Taken before the menu acts, both as the place to click and as the width to compare
            // with afterwards.
            const CRect r = PartRect(page, row.part);
            // The right button on the part opens the menu (the Menu button for a
            // part whose centre another part covers).
            if (page.HitPart(r.CenterPoint()) == row.part)
                PreviewMouse(page, QEvent::MouseButtonPress, r.CenterPoint(), Qt::NoModifier,
                             Qt::RightButton);
            else
                page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MONTAGE_PART_MENU, BN_CLICKED), 0);
            EXPECT_EQ(page.m_nPart, row.part);
            EXPECT_EQ(enabled, row.sizes) << row.part;
            EXPECT_EQ(checked, row.sizes && standard) << row.part;
            if (row.sizes) {
                EXPECT_EQ(page.m_work.m_data.GetSizeCommand(row.part), UINT(ID_MONTAGE_SIZE_LARGER))
                    << row.part;
                // The width may be equal: eye 5 is already larger through its partner, and
                // choosing the same size again does not widen it.
                EXPECT_GE(PartRect(page, row.part).Width(), r.Width()) << row.part;
            }
        }
        // The eyes are resized together under pairing.
        EXPECT_EQ(page.m_work.m_data.GetSizeCommand(4), page.m_work.m_data.GetSizeCommand(5));
        CMontageDlg::SetMenuHook(nullptr);
        sheet.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
}

TEST_F(MontageTest, ThePartDialogChoosesFromPictures) {
    CMontageObj* m = AddMontage(CRect(300, 220, 1330, 1250));
    int cells = -1;
    int chosen = 0;
    std::string title;
    QImage shot;
    OnPage(m, [&](CMontageObjSheet& sheet) {
        CMontageDlg& page = sheet.m_montagePage;
        // The script is installed before the double click that opens the dialog, since that call
        // does not return until the dialog is closed. The step therefore ends by pressing OK.
        DialogScript script({{IDC_MONTAGE_GRID, [&](QDialog* d) {
                                  auto* dlg = dynamic_cast<CMontagePartDlg*>(CWnd::FromWidget(d));
                                  ASSERT_NE(dlg, nullptr);
                                  title = d->windowTitle().toStdString();
                                  cells = dlg->m_grid.Model().GetCount();
                                  // Cell 0 is the empty choice, so cell 6 is mouth number 6 with
                                  // no shift between cell and number.
                                  dlg->m_grid.SetCurSel(6);
                                  // Lets the new selection be painted before the picture is taken.
                                  QCoreApplication::processEvents();
                                  shot = d->grab().toImage();
                                  DialogScript::Press(d, IDOK);
                              }}});
        // A double click on the mouth opens the dialog for it.
        const CRect mouth = PartRect(page, 9);
        PreviewMouse(page, QEvent::MouseButtonDblClick, mouth.CenterPoint());
        // Read from the working copy while the sheet is still open. The object is checked
        // separately after OK, so a failure shows which of the two handovers broke.
        chosen = page.m_work.m_data.parts[9];
        sheet.SendMessage(WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(title, "Choose the Mouth");
    EXPECT_EQ(cells, 73) << "no mouth, then the 72 mouths";
    EXPECT_EQ(chosen, 6);
    EXPECT_EQ(m->m_data.parts[9], 6);
    EXPECT_GT(Ink(shot), 3000) << "the cells show faces";
}

TEST_F(MontageTest, TheWholeFaceDialogGoesPartByPart) {
    CMontageObj* m = AddMontage(CRect(300, 220, 1330, 1250));
    // The message boxes of this test are answered with yes; boxes records them, and the check near
    // the end requires that at least one was shown.
    answer = IDYES;
    std::vector<int> steps;
    std::vector<bool> backEnabled, nextEnabled;
    std::string firstText, pairText;
    MontageData result;
    bool noMatchShown = false;
    OnPage(m, [&](CMontageObjSheet& sheet) {
        CMontageDlg& page = sheet.m_montagePage;
        DialogScript script(
            {{IDC_MONTAGE_STEP_TEXT, [&](QDialog* d) {
                  auto* dlg = dynamic_cast<CMontageFaceDlg*>(CWnd::FromWidget(d));
                  ASSERT_NE(dlg, nullptr);
                  // Records the step together with the state of Back and Next. It is called after
                  // each move of interest, so the three lists stay in line with each other.
                  auto note = [&] {
                      steps.push_back(dlg->m_nStep);
                      backEnabled.push_back(dlg->GetDlgItemWidget(IDC_MONTAGE_BACK)->isEnabled());
                      nextEnabled.push_back(dlg->GetDlgItemWidget(IDC_MONTAGE_NEXT)->isEnabled());
                  };
                  note();
                  firstText = qobject_cast<QLabel*>(dlg->GetDlgItemWidget(IDC_MONTAGE_STEP_TEXT))
                                  ->text()
                                  .toStdString();
                  // From a plain face: part 0 is 1 and the rest start empty.
                  EXPECT_EQ(dlg->m_work.m_data.parts[0], 1);
                  EXPECT_EQ(dlg->m_work.m_data.parts[9], 0);
                  // Filter the faces to round ones: every cell holds a round face.
                  auto* shape =
                      qobject_cast<QComboBox*>(dlg->GetDlgItemWidget(IDC_MONTAGE_FILTER0));
                  // findData turns the value into its row, so the test does not depend on the
                  // order of the list. The grid is then refilled by hand and holds nine faces,
                  // each with value 1 for the first attribute.
                  shape->setCurrentIndex(shape->findData(1));
                  dlg->FillGrid();
                  for (int n : dlg->m_numbers)
                      EXPECT_EQ(MontageAttribute(0, n, 0), 1) << n;
                  EXPECT_EQ(dlg->m_numbers.size(), 9u);
                  for (int i = 0; i < 4; ++i) {
                      DialogScript::Press(d, IDC_MONTAGE_NEXT);
                      note();
                  }
                  pairText = qobject_cast<QLabel*>(dlg->GetDlgItemWidget(IDC_MONTAGE_STEP_TEXT))
                                 ->text()
                                 .toStdString();
                  // Step 4 chooses both eyes, so step 5 is passed over. The ears at 6 and 7 work
                  // the same way, which takes the next press from 6 to 8 and Back from 8 to 6.
                  DialogScript::Press(d, IDC_MONTAGE_NEXT); // from 4 to 6
                  note();
                  DialogScript::Press(d, IDC_MONTAGE_NEXT); // to 8
                  note();
                  DialogScript::Press(d, IDC_MONTAGE_BACK); // from 8 to 6
                  note();
                  // A choice no nose has: the grid gives way to the note.
                  while (dlg->m_nStep < 8)
                      DialogScript::Press(d, IDC_MONTAGE_NEXT);
                  auto* size = qobject_cast<QComboBox*>(dlg->GetDlgItemWidget(IDC_MONTAGE_FILTER1));
                  auto* kind = qobject_cast<QComboBox*>(dlg->GetDlgItemWidget(IDC_MONTAGE_FILTER0));
                  // Both filter values exist in their lists; it is the pair of 7 and 5 that
                  // matches nothing.
                  kind->setCurrentIndex(kind->findData(7));
                  size->setCurrentIndex(size->findData(5));
                  dlg->FillGrid();
                  // isVisibleTo asks whether the control would show inside this dialog, so the
                  // answer does not depend on the state of the windows around it.
                  noMatchShown = dlg->GetDlgItemWidget(IDC_MONTAGE_NO_MATCH)->isVisibleTo(d) &&
                                 !dlg->GetDlgItemWidget(IDC_MONTAGE_GRID)->isVisibleTo(d);
                  // Row 0 of each list removes the filter, so the dialog goes on with a filled
                  // grid.
                  kind->setCurrentIndex(0);
                  size->setCurrentIndex(0);
                  dlg->FillGrid();
                  while (dlg->m_nStep < 12)
                      DialogScript::Press(d, IDC_MONTAGE_NEXT);
                  note();
                  // Copied before OK, because the dialog is gone when the page's data is compared
                  // with it.
                  result = dlg->m_work.m_data;
                  DialogScript::Press(d, IDOK);
              }}});
        page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MONTAGE_FACE_DIALOG, BN_CLICKED), 0);
        EXPECT_EQ(page.m_work.m_data, result);
        EXPECT_EQ(page.m_nPart, 0);
        sheet.SendMessage(WM_COMMAND, IDOK, 0);
    });
    answer = IDNO; // the label is not saved at the end
    ASSERT_FALSE(boxes.empty());
    // The walk as recorded: start at 0, four times Next to 4, then 6 and 8, back to 6, and the
    // last part. Steps 9 to 11 are passed without a note.
    EXPECT_EQ(steps, (std::vector<int>{0, 1, 2, 3, 4, 6, 8, 6, 12}));
    // The first record is step 0, where there is nothing to go back to; the last is step 12, the
    // final part, where Next has nowhere to go.
    EXPECT_EQ(backEnabled.front(), false);
    EXPECT_EQ(nextEnabled.back(), false);
    EXPECT_EQ(firstText, "Choose the part: Face");
    EXPECT_EQ(pairText, "Choose the parts: Right eye and Left eye");
    EXPECT_TRUE(noMatchShown);
    EXPECT_EQ(m->m_data, result);
    EXPECT_EQ(m->m_data.parts[4], m->m_data.parts[5]);
}

// Montages of every layout with parts and effects, saved, reopened, and printed by
// `zvdesign -p` and by drawing the page whole here: the same page, and the golden one.
TEST_F(MontageTest, EveryLayoutIsSavedReopenedAndPrinted) {
    // One row for each layout and one number for each part, 0 meaning that the part is absent. The
    // eyes at 4 and 5 and the ears at 6 and 7 are equal within a row, and the last row uses every
    // part.
    const std::array<int, kMontageParts> parts[kMontageFormats] = {
        {30, 79, 53, 43, 27, 27, 1, 1, 36, 15, 0, 0, 0},
        {12, 21, 4, 8, 40, 40, 3, 3, 8, 1, 0, 9, 0},
        {20, 45, 31, 12, 13, 13, 5, 5, 20, 50, 17, 0, 2},
        {44, 65, 71, 28, 61, 61, 9, 9, 2, 25, 0, 5, 0},
        {5, 95, 12, 57, 85, 85, 2, 2, 27, 43, 0, 0, 7},
        {52, 101, 83, 36, 2, 2, 12, 12, 41, 68, 22, 13, 11},
    };
    // One row for each layout again. The first has no effect at all and the last has all four, so
    // both ends are printed.
    const std::array<int, 4> effects[kMontageFormats] = {{0, 0, 0, 0}, {0, 1, 1, 0}, {2, 0, 2, 0},
                                                         {0, 3, 3, 0}, {1, 0, 4, 0}, {3, 2, 1, 1}};
    for (int f = 0; f < kMontageFormats; ++f) {
        // The montages stand in one row, 480 wide and 40 apart. The last one, with f at 5, runs
        // from 2640 to 3120 and still lies within the label's 3240.
        CMontageObj* m = AddMontage(CRect(40 + f * 520, 100, 40 + f * 520 + 480, 580));
        m->m_pen.color = m->m_brush.color = RGB(0, 0, 0);
        m->m_data.format = f;
        // The default rectangles belong to a layout, so the format must be set first; in the other
        // order the parts would keep the places of the old layout.
        m->m_data.SetDefaultRects();
        m->m_data.parts = parts[f];
        m->m_data.effects = effects[f];
        if (f == 5)
            m->SetRotation(90);
    }
    const std::string path = dir.filePath("montages.lbl").toStdString();
    ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
    auto reopened = std::make_unique<CZvDoc>();
    // The unique_ptr owns this second document. With automatic deletion left on, closing the
    // document could delete it a second time.
    reopened->m_bAutoDelete = FALSE;
    ASSERT_TRUE(reopened->OnOpenDocument(path.c_str()));
    const auto back = Montages(reopened.get());
    const auto mine = Montages();
    ASSERT_EQ(back.size(), mine.size());
    for (size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i]->m_data, mine[i]->m_data) << i;
        EXPECT_EQ(back[i]->m_position, mine[i]->m_position) << i;
        // The rotation is compared by itself because it belongs to the object and not to its
        // montage data. Only the last montage is turned, by 90.
        EXPECT_EQ(back[i]->m_nRotation, mine[i]->m_nRotation) << i;
    }

    const QString out = dir.filePath("out");
    // Finds the one printed page anywhere below the output folder. More or fewer than one is a
    // failure, and with none a null image is returned for the caller to test.
    auto page = [&] {
        QDirIterator it(out, {"*.png"}, QDir::Files, QDirIterator::Subdirectories);
        QStringList all;
        while (it.hasNext())
            all << it.next();
        EXPECT_EQ(all.size(), 1);
        return all.isEmpty() ? QImage() : QImage(all.front());
    };
    // Emptied before each of the two prints, so a picture found afterwards comes from that run.
    QDir(out).removeRecursively();
    QProcess p;
    p.setEnvironment(ChildEnvironment());
    p.start(ZV_BIN_DIR "/zvdesign", {"-p", QString::fromStdString(path)});
    // A program that could not be started and one that needs more than a minute both end the test
    // here.
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QImage printed = page();
    ASSERT_FALSE(printed.isNull());

    QDir(out).removeRecursively();
    // The switch is shared by the whole process. It is put back straight after the print, before
    // any check can leave the test early.
    CLayoutSheet::s_directPrint = TRUE;
    const PrintCommandResult direct = PrintLabelFileCommand(path, "");
    CLayoutSheet::s_directPrint = FALSE;
    EXPECT_EQ(direct.exitStatus, 0) << direct.message;
    const QImage drawn = page();
    ASSERT_EQ(printed.size(), drawn.size());
    // Both pictures are brought to the same pixel format first, so only their contents are
    // compared.
    EXPECT_EQ(printed.convertToFormat(QImage::Format_RGB32),
              drawn.convertToFormat(QImage::Format_RGB32));
    EXPECT_GT(Ink(printed), 10000) << "every face reached the page";
    // The printed page has already been found equal to the one drawn here, so one golden
    // comparison covers both ways of printing.
    CompareGolden(printed, "montage_print.png", "tests/shell/golden/", GoldenMatch::Exact);
}
