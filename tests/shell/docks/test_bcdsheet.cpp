// The barcode's property sheet in the running editor: a double click on a barcode opens
// it with the data, protocol and options pages in front of the position page; the options
// page follows the protocol chosen; OK is enabled only for data that fits; Cancel keeps the
// object; the pages as golden screenshots.
#include "../editing_fixture.h"
#include "../golden_compare.h"
#include "../view_input.h"

#include "document/label/zvdoc.h"
#include "graphics/barcode/bcdobj.h"
#include "graphics/barcode/bcdpanel.h"
#include "platform/framework/textconv.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/bcdsheet.h"
#include "shell/childfrm.h"
#include "shell/tool.h"
#include "shell/zvview.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTimer>

#include <functional>

namespace {

class BcdSheetTest : public LabelEditingTest {
protected:
    BcdSheetTest() {
        labelWidth = 1440;
        labelLength = 2880;
    }
    void BeforeStart() override { SetBarcodeAvailabilityProbe(nullptr); }
    void SetUp() override {
        LabelEditingTest::SetUp();
        if (HasFatalFailure())
            return;
        CZvObjProperty::LastPageName().Empty();
    }
    CBcdObj* Add(int protocol, const char* data) {
        auto* o = new CBcdObj(CRect(200, 200, 1400, 900));
        o->bcdSetup.Protocol = protocol;
        o->SetText(data, 0);
        o->Regenerate();
        doc->AddObject(o, FALSE, nullptr);
        return o;
    }
    // Opens the object's sheet by a double click; `drive` works the sheet's windows and
    // ends it. Returns how many sheets were driven.
    int Open(CZvObj* o, std::function<void(CBcdSheet&, QDialog&)> drive) {
        int runs = 0;
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            auto* sheet = dlg ? dynamic_cast<CBcdSheet*>(CWnd::FromWidget(dlg)) : nullptr;
            if (!sheet)
                return;
            ++runs;
            drive(*sheet, *dlg);
            if (QApplication::activeModalWidget() == dlg)
                sheet->SendMessage(WM_COMMAND, IDCANCEL, 0);
        });
        DoubleClick(view, ToClient(view, o->m_position.CenterPoint()));
        Pump();
        return runs;
    }
    static void ChooseProtocol(CBcdSheet& sheet, QDialog& dlg, const QString& name) {
        ASSERT_TRUE(sheet.SetActivePage(&sheet.protocolPage));
        auto* list = dlg.findChild<QListWidget*>("protocols");
        ASSERT_NE(list, nullptr);
        const auto found = list->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        list->setCurrentItem(found.front());
    }
    static void Type(QDialog& dlg, const char* name, const QString& text) {
        if (auto* area = dlg.findChild<QPlainTextEdit*>(name)) {
            area->setPlainText(text);
            return;
        }
        auto* edit = dlg.findChild<QLineEdit*>(name);
        ASSERT_NE(edit, nullptr);
        edit->setText(text);
    }
};

TEST_F(BcdSheetTest, CancelKeepsTheBarcodeAndOkAppliesTheData) {
    CBcdObj* o = Add(7, "ABC123");
    const QByteArray before = Saved(doc);
    std::vector<CPropertyPage*> pages;
    EXPECT_EQ(Open(o,
                   [&](CBcdSheet& s, QDialog& dlg) {
                       for (int i = 0; i < s.GetPageCount(); ++i)
                           pages.push_back(s.GetPage(i));
                       Type(dlg, "data", "CHANGED");
                       s.SendMessage(WM_COMMAND, IDCANCEL, 0);
                   }),
              1);
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(Saved(doc), before);

    Open(o, [&](CBcdSheet& s, QDialog& dlg) {
        pages.assign({s.GetPage(0), s.GetPage(1), s.GetPage(2), s.GetPage(3)});
        EXPECT_EQ(pages[0], &s.inputPage);
        EXPECT_EQ(pages[1], &s.protocolPage);
        EXPECT_EQ(pages[2], &s.setupPage);
        EXPECT_EQ(pages[3], &s.m_posPage);
        Type(dlg, "data", "LOT-42");
        EXPECT_TRUE(s.IsOkEnabled());
        s.SendMessage(WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(o->data, "LOT-42");
    EXPECT_EQ(o->bcdSetup.Protocol, 7);
    EXPECT_TRUE(o->IsValid());
    EXPECT_NE(Saved(doc), before);
    EXPECT_TRUE(boxes.empty());
}

// A protocol change asks first when there is data: Cancel keeps the protocol page and the
// old protocol; OK empties the data and puts the new protocol's options page in front of
// the position page. OK stays disabled until data is typed.
TEST_F(BcdSheetTest, TheOptionsPageFollowsTheProtocol) {
    CBcdObj* o = Add(7, "ABC123");
    Open(o, [&](CBcdSheet& s, QDialog& dlg) {
        ChooseProtocol(s, dlg, "QR Code");
        EXPECT_FALSE(s.IsOkEnabled()); // the list shows another protocol than the committed
        answer = IDCANCEL;
        EXPECT_FALSE(s.SetActivePage(&s.inputPage));
        EXPECT_EQ(boxes.size(), 1u);
        EXPECT_EQ(s.GetActivePage(), &s.protocolPage);
        EXPECT_EQ(s.GetPage(2), &s.setupPage);
        EXPECT_EQ(dlg.findChild<QListWidget*>("protocols")->currentItem()->text(), "Code 128");

        ChooseProtocol(s, dlg, "QR Code");
        answer = IDOK;
        ASSERT_TRUE(s.SetActivePage(&s.inputPage));
        EXPECT_EQ(boxes.size(), 2u);
        EXPECT_EQ(dlg.findChild<QPlainTextEdit*>("data")->toPlainText(), "");
        ASSERT_EQ(s.GetPageCount(), 4);
        EXPECT_EQ(s.GetPage(2), &s.qrcodePage);
        EXPECT_EQ(s.GetPage(3), &s.m_posPage);
        EXPECT_FALSE(s.IsOkEnabled());
        Type(dlg, "data", "HELLO QR 783");
        EXPECT_TRUE(s.IsOkEnabled());
        // The QR page's settings go with OK.
        ASSERT_TRUE(s.SetActivePage(&s.qrcodePage));
        dlg.findChild<QCheckBox*>("joint")->click();
        Type(dlg, "jointCount", "3");
        s.SendMessage(WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(o->bcdSetup.Protocol, BCD_PROTOCOL_QRCODE);
    EXPECT_EQ(o->data, "HELLO QR 783");
    EXPECT_EQ(o->qrcode.JointFlag, 1);
    EXPECT_EQ(o->qrcode.JointData, 3);
    EXPECT_TRUE(o->IsValid());
    EXPECT_EQ(o->qrPartCount, 3);

    // Back to a linear protocol: the linear options page with that protocol's defaults.
    Open(o, [&](CBcdSheet& s, QDialog& dlg) {
        EXPECT_EQ(s.GetPage(2), &s.qrcodePage);
        ChooseProtocol(s, dlg, "EAN-13");
        answer = IDOK;
        ASSERT_TRUE(s.SetActivePage(2)); // the tab of the options page
        EXPECT_EQ(s.GetPage(2), &s.setupPage);
        EXPECT_EQ(dlg.findChild<QLineEdit*>("length")->text(), "12");
        EXPECT_FALSE(dlg.findChild<QCheckBox*>("lengthAuto")->isChecked());
        ASSERT_TRUE(s.SetActivePage(&s.inputPage));
        Type(dlg, "data", "40063813339");
        EXPECT_FALSE(s.IsOkEnabled()); // 11 digits where 12 are set
        Type(dlg, "data", "400638133393");
        EXPECT_TRUE(s.IsOkEnabled());
        s.SendMessage(WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(o->bcdSetup.Protocol, 4);
    EXPECT_EQ(o->data, "400638133393");
    EXPECT_TRUE(o->IsValid());
}

// OK follows the data's length against the options page's length; a length the protocol
// does not allow keeps the options page with message 9522 and the maximum in the edit.
TEST_F(BcdSheetTest, OkFollowsTheLengthAndBadLengthsStay) {
    CBcdObj* o = Add(7, "ABC");
    const struct {
        bool lengthAuto;
        const char* length;
        const char* data;
        bool ok;
    } cases[] = {
        {false, "5", "ABC", false},
        {false, "5", "ABCDE", true},
        {true, "5", "ABC", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        bool enabled = !c.ok;
        Open(o, [&](CBcdSheet& s, QDialog& dlg) {
            ASSERT_TRUE(s.SetActivePage(&s.setupPage));
            auto* box = dlg.findChild<QCheckBox*>("lengthAuto");
            if (box->isChecked() != c.lengthAuto)
                box->click();
            Type(dlg, "length", c.length);
            ASSERT_TRUE(s.SetActivePage(&s.inputPage));
            Type(dlg, "data", c.data);
            enabled = s.IsOkEnabled();
        });
        EXPECT_EQ(enabled, c.ok);
    }
    EXPECT_TRUE(boxes.empty());
    Open(o, [&](CBcdSheet& s, QDialog& dlg) {
        ASSERT_TRUE(s.SetActivePage(&s.setupPage));
        Type(dlg, "length", "99");
        EXPECT_FALSE(s.SetActivePage(&s.inputPage));
        EXPECT_EQ(s.GetActivePage(), &s.setupPage);
        EXPECT_EQ(dlg.findChild<QLineEdit*>("length")->text(), "30");
    });
    EXPECT_EQ(boxes.size(), 1u);
}

// POSTNET: the up-down control steps between the lengths 5, 9 and 11, and the position
// page's size fields are locked.
TEST_F(BcdSheetTest, PostnetLengthStepsAndLockedSize) {
    CBcdObj* o = Add(9, "12345");
    o->bcdSetup.LengthAuto = 0;
    o->bcdSetup.Length = 5;
    std::vector<QString> seen;
    bool sizeEnabled = true;
    Open(o, [&](CBcdSheet& s, QDialog& dlg) {
        ASSERT_TRUE(s.SetActivePage(&s.setupPage));
        auto* spin = dlg.findChild<QSpinBox*>("lengthSpin");
        auto* edit = dlg.findChild<QLineEdit*>("length");
        ASSERT_TRUE(spin && edit);
        for (int step : {1, 1, 1, -1, -1, -1}) {
            if (step > 0)
                spin->stepUp();
            else
                spin->stepDown();
            seen.push_back(edit->text());
        }
        ASSERT_TRUE(s.SetActivePage(&s.m_posPage));
        sizeEnabled = s.m_posPage.GetDlgItemWidget(IDC_POS_WIDTH)->isEnabled();
    });
    EXPECT_EQ(seen, (std::vector<QString>{"9", "11", "11", "9", "5", "5"}));
    EXPECT_FALSE(sizeEnabled);
}

void CompareDockGolden(const QImage& image, const QString& name) {
    CompareGolden(image, name, "tests/shell/docks/golden/");
}

void SetCaret(QPlainTextEdit* edit, int position) {
    QTextCursor c = edit->textCursor();
    c.setPosition(position);
    edit->setTextCursor(c);
}

QAbstractButton* PaletteButton(CBcdSheet& s, const char* name) {
    CBcdCtrlCharDlg* palette = s.inputPage.Palette();
    return palette ? palette->GetWidget()->findChild<QAbstractButton*>(name) : nullptr;
}

// The control-character palette: shown by the data page's button where the symbology
// takes control characters, it puts them at the caret ("[NUL]" for a zero byte in 2D data,
// the bytes from 0xB0 and the function codes for Code 128), the page names the character
// before the caret, a linear symbol at its fixed length takes nothing more, and Close
// hides the palette and releases the button.
TEST_F(BcdSheetTest, ThePaletteInsertsControlCharacters) {
    CBcdObj* qr = Add(BCD_PROTOCOL_QRCODE, "AB");
    Open(qr, [&](CBcdSheet& s, QDialog& dlg) {
        auto* button = dlg.findChild<QAbstractButton*>("palette");
        auto* edit = dlg.findChild<QPlainTextEdit*>("data");
        auto* name = dlg.findChild<QLabel*>("charName");
        ASSERT_TRUE(button && edit && name);
        EXPECT_TRUE(button->isVisible());
        button->click();
        QWidget* palette = s.inputPage.Palette()->GetWidget();
        EXPECT_TRUE(palette->isVisible());
        EXPECT_FALSE(PaletteButton(s, "fnc1")->isVisible());
        SetCaret(edit, 1);
        PaletteButton(s, "code00")->click();
        EXPECT_EQ(edit->toPlainText(), "A[NUL]B");
        EXPECT_EQ(edit->textCursor().position(), 6);
        EXPECT_EQ(name->text(), "NUL");
        PaletteButton(s, "code29")->click(); // GS
        EXPECT_EQ(name->text(), "GS");
        SetCaret(edit, 8);
        EXPECT_EQ(name->text(), "");
        // A line break (CR LF, a separator the QR page can remove) goes in as two codes.
        PaletteButton(s, "code13")->click();
        PaletteButton(s, "code10")->click();
        EXPECT_EQ(name->text(), "LF");
        PaletteButton(s, "close")->click();
        EXPECT_FALSE(palette->isVisible());
        EXPECT_FALSE(button->isChecked());
        s.SendMessage(WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(qr->data, "A[NUL]\x1D"
                        "B\r\n");
    EXPECT_TRUE(qr->IsValid());

    CBcdObj* code128 = Add(7, "ABC");
    code128->bcdSetup.LengthAuto = 0;
    code128->bcdSetup.Length = 4;
    QImage shot;
    Open(code128, [&](CBcdSheet& s, QDialog& dlg) {
        auto* edit = dlg.findChild<QLineEdit*>("data");
        auto* name = dlg.findChild<QLabel*>("charName");
        dlg.findChild<QAbstractButton*>("palette")->click();
        EXPECT_TRUE(PaletteButton(s, "fnc1")->isVisible());
        QWidget* palette = s.inputPage.Palette()->GetWidget();
        QCoreApplication::processEvents();
        shot = palette->grab().toImage().convertToFormat(QImage::Format_RGB32);
        edit->setCursorPosition(0);
        PaletteButton(s, "fnc1")->click();
        EXPECT_EQ(zvfw::FromQString(edit->text()), "\xD1"
                                                   "ABC");
        EXPECT_EQ(name->text(), "FNC1");
        PaletteButton(s, "code00")->click(); // the fixed length of 4 is reached
        EXPECT_EQ(zvfw::FromQString(edit->text()), "\xD1"
                                                   "ABC");
        // Leaving the page hides the palette.
        ASSERT_TRUE(s.SetActivePage(&s.protocolPage));
        EXPECT_FALSE(palette->isVisible());
        s.SendMessage(WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(code128->data, "\xD1"
                             "ABC");
    EXPECT_TRUE(code128->IsValid());
    CompareDockGolden(shot, "bcdsheet_palette.png");

    // PDF417 data at its limit of 5000 bytes takes no "[NUL]" more.
    qr->Offset(20000, 0);
    code128->Offset(20000, 0);
    CBcdObj* full = Add(BCD_PROTOCOL_PDF417, std::string(kBcdPdf417MaxData, '7').c_str());
    Open(full, [&](CBcdSheet& s, QDialog& dlg) {
        auto* edit = dlg.findChild<QPlainTextEdit*>("data");
        ASSERT_NE(edit, nullptr);
        dlg.findChild<QAbstractButton*>("palette")->click();
        SetCaret(edit, 10);
        PaletteButton(s, "code00")->click();
        EXPECT_EQ(edit->toPlainText().length(), kBcdPdf417MaxData);
        EXPECT_EQ(edit->textCursor().position(), 10);
    });

    // Code 39 carries no control characters: no palette button.
    CBcdObj* code39 = Add(0, "ABC");
    Open(code39, [&](CBcdSheet&, QDialog& dlg) {
        EXPECT_FALSE(dlg.findChild<QAbstractButton*>("palette")->isVisible());
    });
    EXPECT_TRUE(boxes.empty());
}

void Press(QWidget* w, int key, const QString& text = QString(),
           Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(w, &release);
}

// A click in the edit at the place of a caret position.
void ClickAt(QPlainTextEdit* edit, int position) {
    QTextCursor c(edit->document());
    c.setPosition(position);
    const QPointF at = edit->cursorRect(c).center();
    QWidget* w = edit->viewport();
    QMouseEvent down(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(w, &up);
}

// QR Code and PDF417 data is typed on several lines in the OCR-B face (Enter starts a line, kept as
// CR LF in the data); a linear protocol has a one-line edit, also after a change of protocol.
TEST_F(BcdSheetTest, TwoDimensionalDataIsEditedOnSeveralLines) {
    CBcdObj* qr = Add(BCD_PROTOCOL_QRCODE, "LINE1\r\nLINE2");
    Open(qr, [&](CBcdSheet& s, QDialog& dlg) {
        auto* edit = dlg.findChild<QPlainTextEdit*>("data");
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(s.inputPage.GetDlgItemWidget(IDC_BCD_DATA), edit);
        EXPECT_EQ(edit->blockCount(), 2);
        // Five lines of the page's text high.
        EXPECT_GE(edit->height(), 5 * s.inputPage.GetWidget()->fontMetrics().lineSpacing());
        EXPECT_EQ(edit->font().family(), "OCR B"); // the face of the human-readable text
        SetCaret(edit, int(edit->toPlainText().length()));
        Press(edit, Qt::Key_Return, "\r");
        Press(edit, Qt::Key_3, "3");
        EXPECT_EQ(edit->blockCount(), 3);
        s.SendMessage(WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(qr->data, "LINE1\r\nLINE2\r\n3");
    EXPECT_TRUE(qr->IsValid());

    CBcdObj* pdf = Add(BCD_PROTOCOL_PDF417, "PDF");
    Open(pdf, [&](CBcdSheet& s, QDialog& dlg) {
        EXPECT_NE(dlg.findChild<QPlainTextEdit*>("data"), nullptr);
        ChooseProtocol(s, dlg, "Code 128");
        answer = IDOK;
        ASSERT_TRUE(s.SetActivePage(&s.inputPage));
        EXPECT_EQ(dlg.findChild<QPlainTextEdit*>("data"), nullptr);
        auto* line = dlg.findChild<QLineEdit*>("data");
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(s.inputPage.GetDlgItemWidget(IDC_BCD_DATA), line);
        EXPECT_NE(line->font().family(), "OCR B");
        Type(dlg, "data", "ABC");
        EXPECT_TRUE(s.IsOkEnabled());
        s.SendMessage(WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(pdf->bcdSetup.Protocol, 7);
    EXPECT_EQ(pdf->data, "ABC");
}

// Numbering ranges in the edit: the numbering button follows the selection and wraps it in
// markers or takes them out; the caret steps over a marker (arrow keys, clicks); Backspace
// behind "<]" takes the marker at once, and its partner goes with it; "<]" typed alone has
// no effect.
TEST_F(BcdSheetTest, NumberingMarkersStayWholeInTheDataEdit) {
    CBcdObj* qr = Add(BCD_PROTOCOL_QRCODE, "LOT42");
    std::vector<QString> seen;
    Open(qr, [&](CBcdSheet& s, QDialog& dlg) {
        auto* edit = dlg.findChild<QPlainTextEdit*>("data");
        auto* numbering = dlg.findChild<QAbstractButton*>("numbering");
        ASSERT_TRUE(edit && numbering);
        auto caret = [&] { return edit->textCursor().position(); };
        SetCaret(edit, 5);
        Press(edit, Qt::Key_Left, QString(), Qt::ShiftModifier);
        Press(edit, Qt::Key_Left, QString(), Qt::ShiftModifier);
        EXPECT_TRUE(numbering->isEnabled());
        EXPECT_FALSE(numbering->isChecked());
        numbering->click();
        EXPECT_EQ(edit->toPlainText(), "LOT[>42<]");
        EXPECT_EQ(edit->textCursor().selectedText(), "[>42<]");
        EXPECT_TRUE(numbering->isChecked());
        numbering->click();
        EXPECT_EQ(edit->toPlainText(), "LOT42");
        EXPECT_EQ(edit->textCursor().selectedText(), "42");
        numbering->click();
        EXPECT_EQ(edit->toPlainText(), "LOT[>42<]");

        SetCaret(edit, 3);
        Press(edit, Qt::Key_Right);
        EXPECT_EQ(caret(), 5);
        EXPECT_FALSE(numbering->isEnabled());
        Press(edit, Qt::Key_Left);
        EXPECT_EQ(caret(), 3);
        ClickAt(edit, 4);
        EXPECT_EQ(caret(), 3);
        ClickAt(edit, 8);
        EXPECT_EQ(caret(), 7);

        SetCaret(edit, 2);
        Press(edit, Qt::Key_Less, "<");
        Press(edit, Qt::Key_BracketRight, "]");
        seen.push_back(edit->toPlainText());
        EXPECT_EQ(caret(), 2);

        SetCaret(edit, 9);
        Press(edit, Qt::Key_Backspace);
        seen.push_back(edit->toPlainText());
        EXPECT_EQ(caret(), 5);
        Press(edit, Qt::Key_Z, "Z"); // typing goes on where the range ended
        seen.push_back(edit->toPlainText());

        // The range made again; OK keeps it with the data.
        SetCaret(edit, 3);
        Press(edit, Qt::Key_Right, QString(), Qt::ShiftModifier);
        Press(edit, Qt::Key_Right, QString(), Qt::ShiftModifier);
        numbering->click();
        s.SendMessage(WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(seen, (std::vector<QString>{"LOT[>42<]", "LOT42", "LOT42Z"}));
    EXPECT_EQ(qr->data, "LOT42Z");
    EXPECT_EQ(qr->rangeCount, 1);
    EXPECT_EQ(qr->numberRanges[0], (std::array<int, 2>{3, 5}));
    EXPECT_TRUE(boxes.empty());
}

// A fixed length set shorter on the options page cuts the data when the data page shows
// again, markers kept in pairs around what is left of their range.
TEST_F(BcdSheetTest, AShorterFixedLengthCutsTheData) {
    CBcdObj* o = Add(7, "ABCDEFGH");
    o->rangeCount = 1;
    o->numberRanges[0] = {1, 3};
    QString shown;
    Open(o, [&](CBcdSheet& s, QDialog& dlg) {
        ASSERT_TRUE(s.SetActivePage(&s.setupPage));
        auto* box = dlg.findChild<QCheckBox*>("lengthAuto");
        if (box->isChecked())
            box->click();
        Type(dlg, "length", "5");
        ASSERT_TRUE(s.SetActivePage(&s.inputPage));
        shown = dlg.findChild<QLineEdit*>("data")->text();
        EXPECT_TRUE(s.IsOkEnabled());
        s.SendMessage(WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(zvfw::FromQString(shown), "A\xD5"
                                        "BC\xD6"
                                        "DE");
    EXPECT_EQ(o->data, "ABCDE");
    EXPECT_EQ(o->rangeCount, 1);
    EXPECT_EQ(o->numberRanges[0], (std::array<int, 2>{1, 3}));
}

// Codabar: choosing a start/stop letter takes the letters A-D out of the typed data and
// they cannot be typed then; OK puts the chosen letter at both ends of the data.
TEST_F(BcdSheetTest, CodabarStartStopChoiceFiltersTheLetters) {
    CBcdObj* o = Add(6, "A123B");
    Open(o, [&](CBcdSheet& s, QDialog& dlg) {
        auto* combo = dlg.findChild<QComboBox*>("startStop");
        auto* edit = dlg.findChild<QLineEdit*>("data");
        ASSERT_TRUE(combo && edit);
        ASSERT_TRUE(combo->isVisible());
        combo->setCurrentIndex(3);
        emit combo->activated(3);
        EXPECT_EQ(edit->text(), "123");
        edit->setCursorPosition(3);
        Press(edit, Qt::Key_D, "D");
        Press(edit, Qt::Key_4, "4");
        EXPECT_EQ(edit->text(), "1234");
        s.SendMessage(WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(o->data, "C1234C");
    EXPECT_EQ(o->bcdSetup.StartStop, 3);
    EXPECT_TRUE(o->IsValid());
    // Opened again, the letters of the choice are not shown, and OK puts them back once.
    Open(o, [&](CBcdSheet& s, QDialog& dlg) {
        EXPECT_EQ(dlg.findChild<QLineEdit*>("data")->text(), "1234");
        s.SendMessage(WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(o->data, "C1234C");
    EXPECT_TRUE(o->IsValid());
}

// The palette that goes away while it holds the focus (closed from outside) releases the
// page's palette button and gives the focus back to the data edit; while it shows, the
// focus may leave it for any other control.
TEST_F(BcdSheetTest, ThePaletteGivesTheFocusBackWhenItGoesAway) {
    CBcdObj* qr = Add(BCD_PROTOCOL_QRCODE, "AB");
    Open(qr, [&](CBcdSheet& s, QDialog& dlg) {
        auto* button = dlg.findChild<QAbstractButton*>("palette");
        QWidget* edit = dlg.findChild<QWidget*>("data");
        ASSERT_TRUE(button && edit);
        button->click();
        QWidget* palette = s.inputPage.Palette()->GetWidget();
        QAbstractButton* code = PaletteButton(s, "code00");
        ASSERT_TRUE(palette->isVisible() && code);
        button->setFocus();
        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        QApplication::sendEvent(code, &out);
        EXPECT_TRUE(button->isChecked());
        EXPECT_EQ(dlg.focusWidget(), button);

        palette->hide();
        QApplication::sendEvent(code, &out);
        EXPECT_FALSE(button->isChecked());
        EXPECT_EQ(dlg.focusWidget(), edit);
    });
}

TEST_F(BcdSheetTest, ScreenshotsOfTheBarcodePages) {
    const struct {
        int protocol;
        const char* data;
        const char* name;
    } kinds[] = {{7, "LOT-42", "linear"},
                 {BCD_PROTOCOL_PDF417, "PDF417 DATA", "pdf417"},
                 {BCD_PROTOCOL_QRCODE, "QR DATA", "qrcode"}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        CBcdObj* o = Add(k.protocol, k.data);
        std::vector<QImage> shots;
        Open(o, [&](CBcdSheet& s, QDialog& dlg) {
            dlg.resize(460, 400);
            // The linear barcode shows its three pages; the others their options page.
            const int first = k.protocol == 7 ? 0 : 2;
            for (int i = first; i < 3; ++i) {
                s.SetActivePage(i);
                QCoreApplication::processEvents();
                shots.push_back(dlg.grab().toImage().convertToFormat(QImage::Format_RGB32));
            }
        });
        for (size_t i = 0; i < shots.size(); ++i)
            CompareDockGolden(shots[i], QString("bcdsheet_%1_%2.png").arg(k.name).arg(i));
        o->Offset(20000, 0);
    }
}

} // namespace
