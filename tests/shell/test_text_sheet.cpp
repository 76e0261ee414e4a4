// The text object's property sheet in the running editor: a double click or the
// Properties command opens the text and font pages in front of the colour and
// position pages; Cancel leaves the saved label as it was, OK is one undo step;
// the real pages show the model's values, take typed values with their limits,
// and look as the golden pictures show.
#include "editing_fixture.h"
#include "golden_compare.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "view_input.h"

#include "document/label/zvdoc.h"
#include "platform/framework/textconv.h"
#include "shell/childfrm.h"
#include "shell/drawtools.h"
#include "shell/textsheet.h"
#include "shell/viewcmds.h"
#include "shell/zvview.h"
#include "text/textobj.h"
#include "text/textpanel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Gives the text sheet that is open as the active modal dialog, or null when there is none or it
// is another kind. It finds something only while the modal loop runs, so the tests call it from a
// timer queued before the sheet opens.
CTextObjSheet* OpenSheet() {
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    return dlg ? dynamic_cast<CTextObjSheet*>(CWnd::FromWidget(dlg)) : nullptr;
}

// Puts one text, "Ab 12", on the label and offers two ways to drive its sheet. Most tests set a
// run hook, which gets the sheet and returns the closing button's id. Tests of the real window
// leave the hook unset and queue a zero timer that works the controls and then sends IDOK or
// IDCANCEL.
class TextSheetTest : public LabelEditingTest {
protected:
    void SetUp() override {
        LabelEditingTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // the lines below would use a document that may not exist.
        if (HasFatalFailure())
            return;
        doc->GetLayout().m_bMonochrome = FALSE;
        // The remembered page name is shared by all sheets. Emptying it keeps one test's last page
        // from reaching the next test.
        CZvObjProperty::LastPageName().Empty();
        // The rectangle has no width or height, so the text is set and laid out before any test
        // clicks at its centre.
        text = new CTextObj(CRect(200, 100, 200, 100));
        doc->AddObject(text, FALSE, nullptr);
        text->SetText("Ab 12", FALSE);
        text->RecalcLayout(TRUE, 0);
        Pump();
    }
    void TearDown() override {
        // The hook is static and its lambda holds references to a test's locals. Clearing it here
        // covers a test that returned early.
        CZvObjProperty::SetRunHook(nullptr);
        LabelEditingTest::TearDown();
    }
    // Works from the current position on each call, so a layout change made by the test is taken
    // into account. LabelToClient converts the point in place.
    QPoint Center() {
        POINT p = text->m_position.CenterPoint();
        view->LabelToClient(p);
        return QPoint(p.x, p.y);
    }
    // Opens the sheet by a double click; the hook answers for the user.
    int Open(const std::function<INT_PTR(CTextObjSheet&)>& answer) {
        // Counts how often a sheet ran, so a caller can tell a double click that opened nothing
        // (0) from one that opened a single sheet (1).
        int runs = 0;
        CZvObjProperty::SetRunHook([&](CZvObjProperty& sheet) {
            ++runs;
            auto* own = dynamic_cast<CTextObjSheet*>(&sheet);
            // ASSERT cannot be used in a lambda that returns a value, so a wrong sheet type is
            // recorded here and the next line cancels it.
            EXPECT_NE(own, nullptr);
            return own ? answer(*own) : INT_PTR(IDCANCEL);
        });
        DoubleClick(view, Center());
        Pump();
        // The hook refers to runs and answer, which end with this call, so it must go before the
        // return.
        CZvObjProperty::SetRunHook(nullptr);
        return runs;
    }
    CTextObj* text = nullptr;
};

} // namespace

TEST_F(TextSheetTest, PagesShowTheObjectAndCancelChangesNothing) {
    text->m_nHAlign = 2;
    text->m_nLinePitch = 40;
    text->RecalcLayout(TRUE, 0);
    // Taken after the direct edits above, so that the comparison after Cancel sees only what the
    // sheet did.
    const QByteArray before = Saved(doc);
    const int steps = doc->GetUndoHistory().GetUndoCount();
    std::vector<std::string> pages;
    EXPECT_EQ(Open([&](CTextObjSheet& s) {
                  // Pages are recognised by address, so the list checks both which pages there are
                  // and their order.
                  for (int i = 0; i < s.GetPageCount(); ++i)
                      pages.push_back(s.GetPage(i) == &s.m_textPage    ? "text"
                                      : s.GetPage(i) == &s.m_fontPage  ? "font"
                                      : s.GetPage(i) == &s.m_colorPage ? "colour"
                                      : s.GetPage(i) == &s.m_posPage   ? "position"
                                                                       : "other");
                  EXPECT_EQ(s.m_textPage.m_model.m_nHAlign, 2);
                  EXPECT_EQ(s.m_textPage.m_model.m_nLinePitch, 40);
                  EXPECT_EQ(s.m_textPage.m_model.m_nOrientation, 0);
                  EXPECT_EQ(s.m_fontPage.m_model.m_strSize,
                            CFontPageModel::FormatPoints(text->m_fontMain.Point));
                  // Both pages get new values and their changed flags. Cancel must therefore
                  // discard real pending edits, not just an untouched sheet.
                  s.m_textPage.m_model.m_nTextOption = 2;
                  s.m_textPage.m_model.m_bChanged = TRUE;
                  s.m_fontPage.m_model.m_strSize = "30";
                  s.m_fontPage.m_model.m_bModified = TRUE;
                  return IDCANCEL;
              }),
              1);
    EXPECT_EQ(pages, (std::vector<std::string>{"text", "font", "colour", "position"}));
    EXPECT_EQ(Saved(doc), before);
    EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), steps) << "no step is left behind";
}

TEST_F(TextSheetTest, OkAppliesBothPagesInOneUndoStep) {
    const QByteArray before = Saved(doc);
    const int steps = doc->GetUndoHistory().GetUndoCount();
    Open([&](CTextObjSheet& s) {
        s.m_textPage.m_model.m_nHAlign = 1;
        s.m_textPage.m_model.m_nCharPitch = 50;
        s.m_textPage.m_model.m_nOrientation = 1;
        // Writing to the model bypasses the controls, so the test sets the changed flag itself.
        // The font page has its own flag below.
        s.m_textPage.m_model.m_bChanged = TRUE;
        s.m_fontPage.m_model.m_strSize = "30";
        s.m_fontPage.m_model.m_nUnderline = 2;
        s.m_fontPage.m_model.m_bModified = TRUE;
        return IDOK;
    });
    EXPECT_EQ(text->m_nHAlign, 1);
    EXPECT_EQ(text->m_nCharPitch, 50);
    EXPECT_EQ(text->m_nOrientation, 1);
    // Indexes 0 and 4 are the first and last characters of "Ab 12", which shows that the change
    // reaches both ends of the text. The size is held in tenths of a point, so "30" becomes 300.
    for (int i : {0, 4}) {
        EXPECT_EQ(text->GetRunAt(i)->m_font.Point, 300) << i;
        EXPECT_EQ(text->GetRunAt(i)->m_font.Underline, 2) << i;
        EXPECT_EQ(text->GetRunAt(i)->m_nCharPitch, 50) << i;
    }
    EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), steps + 1);
    const QByteArray after = Saved(doc);
    // Without this check the undo comparison below would also pass if OK had changed nothing.
    EXPECT_NE(after, before);
    doc->GetUndoHistory().Undo(1);
    doc->RefreshAfterUndo();
    EXPECT_EQ(Saved(doc), before) << "undo";
    doc->GetUndoHistory().Redo(1);
    doc->RefreshAfterUndo();
    EXPECT_EQ(Saved(doc), after) << "redo";
    EXPECT_TRUE(doc->IsModified());
}

// The real window: typed pitches take their limits and zero texts, the size box
// and the line boxes reach the object, and each page is compared with its picture.
TEST_F(TextSheetTest, RealPagesTakeTypedValuesAndLookAsBefore) {
    std::vector<QImage> shots;
    QString zeroShown, westernFace;
    BOOL westernCurrent = FALSE;
    int redInSample = 0;
    // Queued before the double click because that call does not return until the sheet closes. The
    // timer fires inside the modal loop, while the captured locals are still alive.
    QTimer::singleShot(0, [&] {
        CTextObjSheet* sheet = OpenSheet();
        // A failed ASSERT leaves only this lambda. The test body runs on and stops at the check
        // for two pictures.
        ASSERT_NE(sheet, nullptr);
        QWidget* dlg = sheet->GetWidget();
        // A fixed size keeps the grabbed pictures comparable with the golden ones.
        dlg->resize(460, 420);
        // Both pages are grabbed before any value is typed, so the pictures show the object's own
        // values. Processing events lets each page finish showing first, and RGB32 drops the alpha
        // channel.
        for (int i = 0; i < 2; ++i) {
            sheet->SetActivePage(i);
            QCoreApplication::processEvents();
            shots.push_back(dlg->grab().toImage().convertToFormat(QImage::Format_RGB32));
        }
        sheet->SetActivePage(0);
        CTextDlg& page = sheet->m_textPage;
        auto* line = qobject_cast<QLineEdit*>(page.GetDlgItemWidget(IDC_TEXT_LINE_PITCH));
        auto* chars = qobject_cast<QLineEdit*>(page.GetDlgItemWidget(IDC_TEXT_CHAR_PITCH));
        ASSERT_TRUE(line && chars);
        chars->setText("0");
        zeroShown = chars->text();
        line->setText("500");
        if (auto* h = qobject_cast<QComboBox*>(page.GetDlgItemWidget(IDC_TEXT_H_ALIGN))) {
            h->setCurrentIndex(2);
            // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so the
            // test emits it to act as the user.
            emit h->activated(2);
        }
        // The sample takes the fill colour the colour page holds when the page shows.
        sheet->m_colorPage.m_model.SetColor(ColorPageModel::kBrush, RGB(255, 0, 0));
        sheet->SetActivePage(1);
        QCoreApplication::processEvents();
        CFontDlg& font = sheet->m_fontPage;
        if (auto* sample = qobject_cast<QLabel*>(font.GetDlgItemWidget(IDC_FONT_SAMPLE))) {
            // Counts the pixels that are exactly pure red. Blended edge pixels do not count, so
            // the check below asks for more than 50 rather than an exact number.
            const QImage picture = sample->pixmap().toImage();
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    redInSample += picture.pixel(x, y) == qRgb(255, 0, 0);
        }
        // Working in the Western face box makes its face the current one.
        if (QWidget* western = font.GetDlgItemWidget(IDC_FONT_SB_FACE)) {
            // The event is sent straight to the widget, so the result does not depend on which
            // window has the focus.
            QFocusEvent in(QEvent::FocusIn);
            QApplication::sendEvent(western, &in);
        }
        // Flag and face are copied while the sheet is open, for comparison with the text after OK.
        westernCurrent = font.m_model.m_bSingleByteCurrent;
        westernFace = zvfw::ToQString(font.m_model.m_strSingleByteFace);
        if (auto* size = qobject_cast<QComboBox*>(font.GetDlgItemWidget(IDC_FONT_SIZE)))
            size->setEditText("10.55");
        if (auto* strike = qobject_cast<QComboBox*>(font.GetDlgItemWidget(IDC_FONT_STRIKEOUT))) {
            strike->setCurrentIndex(1);
            emit strike->activated(1);
        }
        sheet->SendMessage(WM_COMMAND, IDOK, 0);
    });
    DoubleClick(view, Center());
    Pump();
    EXPECT_EQ(zeroShown, "Normal") << "a pitch of 0 shows its zero text at once";
    EXPECT_EQ(text->m_nCharPitch, 0);
    EXPECT_EQ(text->m_nLinePitch, 300) << "500 is limited";
    EXPECT_EQ(text->m_nHAlign, 2);
    // The typed 10.55 would be 105.5 tenths of a point and is stored as 105.
    EXPECT_EQ(text->GetRunAt(0)->m_font.Point, 105);
    EXPECT_EQ(text->GetRunAt(0)->m_font.Strikeout, 1);
    EXPECT_TRUE(westernCurrent);
    EXPECT_GT(redInSample, 50);
    EXPECT_EQ(QString(text->GetRunAt(0)->m_font.lf.lfFaceName), westernFace);
    ASSERT_EQ(shots.size(), 2u);
    CompareGolden(shots[0], "text_sheet_text_page.png");
    CompareGolden(shots[1], "text_sheet_font_page.png");
}

// The Properties command opens the same sheet, the common properties the common
// pages alone; the font page can be asked for first.
TEST_F(TextSheetTest, PropertiesCommandAndTheFontPageFirst) {
    // The command acts on the selection, so the text has to be selected first.
    view->SelectObj(text, FALSE);
    int runs = 0;
    CZvObjProperty::SetRunHook([&](CZvObjProperty& sheet) {
        ++runs;
        EXPECT_NE(dynamic_cast<CTextObjSheet*>(&sheet), nullptr);
        return INT_PTR(IDCANCEL);
    });
    view->SendMessage(WM_COMMAND, ID_OBJECT_PROPERTIES);
    Pump();
    EXPECT_EQ(runs, 1);
    // The common properties show the common pages alone.
    int pages = 0;
    CZvObjProperty::SetRunHook([&](CZvObjProperty& sheet) {
        ++runs;
        EXPECT_EQ(dynamic_cast<CTextObjSheet*>(&sheet), nullptr);
        pages = sheet.GetPageCount();
        return INT_PTR(IDCANCEL);
    });
    view->SendMessage(WM_COMMAND, ID_OBJECT_PROPERTIES_COMMON);
    Pump();
    // The second hook adds to the same counter, so 2 means one run for each command.
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(pages, 3);
    // The part below needs the real window, and a hook left in place would answer instead of it.
    CZvObjProperty::SetRunHook(nullptr);

    // Stays -1 if the timer finds no text sheet, so the check for page 1 fails in that case.
    int first = -1;
    QTimer::singleShot(0, [&] {
        CTextObjSheet* sheet = OpenSheet();
        if (!sheet)
            return;
        first = sheet->GetActiveIndex();
        sheet->SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    // Starts as TRUE so that the FALSE expected after Cancel must come from the call.
    BOOL ok = TRUE;
    EXPECT_EQ(EditTextProperties(text, "Text", ID_FORMAT_FONT, ok), 0u);
    EXPECT_FALSE(ok);
    EXPECT_EQ(first, 1);
}

// The label's text command (32846) and Format Font (57696): the sheet over a text
// made for the occasion, opened at the text or the font page; OK gives the defaults
// and the selected text the changed group in one undo step, Cancel changes nothing.
TEST_F(TextSheetTest, FormatCommandsSetDefaultsAndSelectionInOneStep) {
    struct Case {
        UINT command;
        UINT firstPage;
        bool ok;
    };
    // The cases share one text and each starts from what the last one left. Every round therefore
    // takes its own saved bytes, step count and alignment.
    const Case cases[] = {
        {ID_FORMAT_TEXT, 0, true}, {ID_FORMAT_FONT, 1, true}, {ID_FORMAT_TEXT, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        view->SelectObj(text, FALSE);
        Pump();
        const QByteArray before = Saved(doc);
        const int steps = doc->GetUndoHistory().GetUndoCount();
        const int oldAlign = text->m_nHAlign;
        // Always differs from the old alignment and stays within 0 to 2: 0 gives 1, and 2 wraps
        // round to 0.
        const int newAlign = (oldAlign + 1) % 3;
        int runs = 0;
        // This value and hadDocument start out wrong on purpose, so the checks fail if the hook
        // never sees a text sheet.
        UINT shownFirst = 99;
        bool hadDocument = true;
        CZvObjProperty::SetRunHook([&](CZvObjProperty& sheet) {
            ++runs;
            auto* own = dynamic_cast<CTextObjSheet*>(&sheet);
            if (!own)
                return INT_PTR(IDCANCEL);
            shownFirst = own->m_psh.nStartPage;
            // The text and font pages make two, so a higher count means that pages needing a
            // document were added.
            hadDocument = own->GetPageCount() > 2;
            if (c.command == ID_FORMAT_TEXT) {
                own->m_textPage.m_model.m_nHAlign = newAlign;
                own->m_textPage.m_model.m_bChanged = TRUE;
            } else {
                own->m_fontPage.m_model.m_strSize = "31";
                own->m_fontPage.m_model.m_bModified = TRUE;
            }
            return INT_PTR(c.ok ? IDOK : IDCANCEL);
        });
        view->SendMessage(WM_COMMAND, c.command);
        Pump();
        CZvObjProperty::SetRunHook(nullptr);
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(shownFirst, c.firstPage);
        EXPECT_FALSE(hadDocument) << "the defaults get neither the colour nor the position page";
        if (!c.ok) {
            EXPECT_EQ(Saved(doc), before);
            EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), steps);
            continue;
        }
        // Built after the command has run, so its font shows the defaults as they are now. It is
        // never added to the document.
        CTextObj fresh{CRect()};
        if (c.command == ID_FORMAT_TEXT) {
            EXPECT_EQ(text->m_nHAlign, newAlign);
            EXPECT_EQ(GetTextPanel()->m_nHAlign, newAlign) << "the text defaults hold it";
        } else {
            EXPECT_EQ(text->GetRunAt(0)->m_font.Point, 310);
            EXPECT_EQ(fresh.m_fontMain.Point, 310) << "new text starts with it";
        }
        // Changing both the defaults and the selected text still adds a single step. The undo and
        // redo checks below compare the saved document only, not the defaults.
        EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), steps + 1);
        const QByteArray after = Saved(doc);
        doc->GetUndoHistory().Undo(1);
        doc->RefreshAfterUndo();
        EXPECT_EQ(Saved(doc), before) << "undo";
        doc->GetUndoHistory().Redo(1);
        doc->RefreshAfterUndo();
        EXPECT_EQ(Saved(doc), after) << "redo";
    }
}
