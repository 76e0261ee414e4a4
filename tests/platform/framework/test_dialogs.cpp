// Dialog data exchange, validation messages and wizard steps.
#include "test_main.h"

#include "platform/framework/commondlg.h"
#include "platform/framework/dialog.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/propsheet.h"
#include "platform/framework/winapp.h"
#include "platform/gdi/dc.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

namespace {

// The members carry the values across the dialog's life: the exchange fills the controls from them
// when the dialog opens and writes them back when OK is accepted. Tests therefore set members
// before DoModal and read them after it.
class CopiesDlg : public CDialog {
public:
    CopiesDlg() : CDialog(300) {}
    int m_nCopies = 1;
    CString m_strName;
    int m_bCollate = 0;
    int m_nRange = 0;
    int m_nCombo = 0;
    int changes = 0;
    // The same calls serve both directions, chosen by the state of dx. Each DDV check directly
    // follows the DDX call for its control, because in MFC a failed check returns the focus to the
    // control exchanged last.
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Text(dx, 1001, m_nCopies);
        DDV_MinMaxInt(dx, m_nCopies, 1, 999);
        DDX_Text(dx, 1002, m_strName);
        DDV_MaxChars(dx, m_strName, 8);
        DDX_Check(dx, 1003, m_bCollate);
        // The value is the zero-based position within the radio group that starts at 1010, not a
        // control id: checking button 1010 itself gives 0.
        DDX_Radio(dx, 1010, m_nRange);
        DDX_CBIndex(dx, 1020, m_nCombo);
    }
    void OnChangeCopies() { ++changes; }

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CopiesDlg, CDialog)
ON_EN_CHANGE(1001, &CopiesDlg::OnChangeCopies)
END_MESSAGE_MAP()

struct HelpDlg : CopiesDlg {
    std::vector<int> helpCtrls;
    std::vector<DWORD> helpIds;
    // Records the control and context id of each request and returns TRUE to mark it as handled.
    BOOL OnHelpInfo(HELPINFO* hi) {
        helpCtrls.push_back(hi->iCtrlId);
        helpIds.push_back(DWORD(hi->dwContextId));
        return TRUE;
    }
    DECLARE_MESSAGE_MAP()
};

// Naming CopiesDlg as the base map keeps its change notification for 1001 working in this class
// too.
BEGIN_MESSAGE_MAP(HelpDlg, CopiesDlg)
ON_WM_HELPINFO()
END_MESSAGE_MAP()

class StepPage : public CPropertyPage {
public:
    explicit StepPage(UINT id) : CPropertyPage(id) {}
    CString m_value;
    // Returned by OnWizardNext: 0 lets the wizard go on to the following page, while a template id
    // such as 403 sends it to that page.
    LRESULT m_next = 0;
    // The test owns the vector and must set this before the sheet is shown, since OnSetActive uses
    // it without a null check.
    std::vector<std::string>* log = nullptr;
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Text(dx, 1101, m_value);
        // Emptiness is refused only when saving. The loading pass must accept it, or a page whose
        // value starts empty could not be shown.
        if (dx->m_bSaveAndValidate && m_value.IsEmpty()) {
            AfxMessageBox("Enter a value.");
            dx->Fail();
        }
    }
    // Logs the activation and offers the buttons that suit the page's position. With three pages,
    // index 0 gets Next, index 1 gets Next and Back, and index 2 gets Back and Finish.
    BOOL OnSetActive() override {
        log->push_back("set " + std::to_string(GetTemplateId()));
        DWORD buttons = PSWIZB_NEXT;
        if (GetSheet()->GetActiveIndex() > 0)
            buttons |= PSWIZB_BACK;
        // Assigns instead of adding, so that Next is dropped on the last page.
        if (GetSheet()->GetActiveIndex() == GetSheet()->GetPageCount() - 1)
            buttons = PSWIZB_BACK | PSWIZB_FINISH;
        GetSheet()->SetWizardButtons(buttons);
        return CPropertyPage::OnSetActive();
    }
    LRESULT OnWizardNext() override { return m_next; }
};

// Runs body once the modal loop of the dialog is running.
void WhenModal(std::function<void()> body) {
    // A zero timer fires when an event loop next runs, so this must be called before DoModal
    // blocks. Bodies capture the test's locals by reference, which works because DoModal runs them
    // before the test returns.
    QTimer::singleShot(0, std::move(body));
}

// Replaces real message boxes with a handler that stores each text in boxes and answers IDOK, so
// no box waits for a user and tests can check which messages appeared.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no dialog is built
        // without its resources.
        ASSERT_NE(TestResources(), nullptr);
        AfxSetMessageBoxHandler([this](const MessageBoxRequest& r) {
            boxes.push_back(r.text.str());
            return IDOK;
        });
    }
    // The handler captures this, so it has to be removed before the fixture is destroyed.
    void TearDown() override { AfxSetMessageBoxHandler(nullptr); }
    std::vector<std::string> boxes;
};

// Takes a CWnd so that it serves dialogs and property pages alike. The cast gives null when the id
// belongs to something other than a line edit.
QLineEdit* Edit(CWnd& dlg, int id) {
    return qobject_cast<QLineEdit*>(dlg.GetDlgItemWidget(id));
}

} // namespace

TEST_F(DialogTest, ModalExchangeRoundTripsValues) {
    CopiesDlg dlg;
    dlg.m_nCopies = 12;
    dlg.m_strName = "abc";
    dlg.m_bCollate = 1;
    dlg.m_nRange = 2;
    dlg.m_nCombo = 1;
    WhenModal([&] {
        EXPECT_EQ(Edit(dlg, 1001)->text(), "12");
        EXPECT_EQ(Edit(dlg, 1002)->text(), "abc");
        EXPECT_TRUE(static_cast<CButton*>(dlg.GetDlgItem(1003))->GetCheck());
        EXPECT_EQ(static_cast<CComboBox*>(dlg.GetDlgItem(1020))->GetCurSel(), 1);
        // The surrounding spaces are deliberate: the exchange has to accept them and still read
        // 345.
        Edit(dlg, 1001)->setText(" 345 ");
        Edit(dlg, 1002)->setText("xyz");
        static_cast<CButton*>(dlg.GetDlgItem(1003))->SetCheck(0);
        // The range starts at 2, so checking the first button of the group must bring m_nRange
        // back as 0.
        static_cast<CButton*>(dlg.GetDlgItem(1010))->SetCheck(1);
        qobject_cast<QPushButton*>(dlg.GetDlgItemWidget(IDOK))->click();
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_nCopies, 345);
    EXPECT_EQ(dlg.m_strName, "xyz");
    EXPECT_EQ(dlg.m_bCollate, 0);
    EXPECT_EQ(dlg.m_nRange, 0);
    EXPECT_GE(dlg.changes, 1) << "edit changes reach the dialog as notifications";
    EXPECT_TRUE(boxes.empty());
    // The window is gone once DoModal returns, which is why the results above are read from
    // members and not from controls.
    EXPECT_FALSE(dlg.IsWindow());
}

TEST_F(DialogTest, BadInputShowsItsMessageAndKeepsTheDialogOpen) {
    struct Case {
        const char* copies;
        const char* name;
        const char* message;
    };
    // Both 0 and 1000 parse as integers and lie just outside the limits, so they get the range
    // message. 99999999999 does not fit a 32-bit int, so it gets the same message as text that is
    // no number.
    const Case cases[] = {
        {"12x", "a", "Please enter an integer."},
        {"", "a", "Please enter an integer."},
        {"0", "a", "Please enter an integer between 1 and 999."},
        {"1000", "a", "Please enter an integer between 1 and 999."},
        {"99999999999", "a", "Please enter an integer."},
    };
    for (const Case& c : cases) {
        boxes.clear();
        CopiesDlg dlg;
        bool stillOpen = false;
        WhenModal([&] {
            Edit(dlg, 1001)->setText(c.copies);
            Edit(dlg, 1002)->setText(c.name);
            // SendMessage returns after the command has been handled, so the next line sees the
            // outcome of the refused OK.
            dlg.SendMessage(WM_COMMAND, IDOK);
            stillOpen = dlg.IsWindowVisible();
            // Ends the modal loop, which the refused OK left running. Cancelling does not
            // validate, so the count of one message below still holds.
            dlg.SendMessage(WM_COMMAND, IDCANCEL);
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL) << c.copies;
        EXPECT_TRUE(stillOpen) << c.copies;
        ASSERT_EQ(boxes.size(), 1u) << c.copies;
        EXPECT_EQ(boxes[0], c.message);
    }
}

TEST_F(DialogTest, EscapeIsCancelAndF1AsksForHelpOnTheFocusedControl) {
    HelpDlg dlg;
    WhenModal([&] {
        // Qt gives a widget the keyboard focus only in the active window, so the dialog is
        // activated before setFocus.
        QApplication::setActiveWindow(dlg.GetWidget());
        Edit(dlg, 1001)->setFocus();
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        // F1 goes to the dialog and not to the edit, so the dialog itself must find the focused
        // control. It comes before Escape, which closes the dialog.
        QCoreApplication::sendEvent(dlg.GetWidget(), &f1);
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(dlg.GetWidget(), &esc);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    ASSERT_EQ(dlg.helpCtrls.size(), 1u);
    EXPECT_EQ(dlg.helpCtrls[0], 1001);
    // The context id combines a base, the dialog's template id in the upper word and the control
    // id in the lower: 300 * 65536 is 0x012C0000 and 1001 is 0x3E9, giving 0x812C03E9.
    EXPECT_EQ(dlg.helpIds[0], 0x80000000u + 300u * 65536u + 1001u);
}

TEST_F(DialogTest, WizardStepsForwardAndBackAndFinishes) {
    std::vector<std::string> log;
    StepPage p1(401), p2(402), p3(403);
    for (StepPage* p : {&p1, &p2, &p3})
        p->log = &log;
    p1.m_value = "one";
    CPropertySheet sheet("Wizard");
    sheet.AddPage(&p1);
    sheet.AddPage(&p2);
    sheet.AddPage(&p3);
    sheet.SetWizardMode();
    std::vector<int> activeSeen;
    WhenModal([&] {
        activeSeen.push_back(sheet.GetActiveIndex());
        sheet.PressButton(PSBTN_NEXT); // page 1 -> 2
        activeSeen.push_back(sheet.GetActiveIndex());
        sheet.PressButton(PSBTN_NEXT); // page 2 empty: refused with its message
        activeSeen.push_back(sheet.GetActiveIndex());
        Edit(p2, 1101)->setText("two");
        sheet.PressButton(PSBTN_BACK); // back to 1, keeping what was typed
        activeSeen.push_back(sheet.GetActiveIndex());
        EXPECT_EQ(Edit(p1, 1101)->text(), "one");
        // Page 2 still holds the typed text, so the later step to page 3 passes its check without
        // typing it again.
        sheet.PressButton(PSBTN_NEXT);
        sheet.PressButton(PSBTN_FINISH); // not offered on page 2: ignored
        activeSeen.push_back(sheet.GetActiveIndex());
        sheet.PressButton(PSBTN_NEXT); // to 3
        Edit(p3, 1101)->setText("three");
        sheet.PressButton(PSBTN_FINISH);
    });
    EXPECT_EQ(sheet.DoModal(), INT_PTR(ID_WIZFINISH));
    // Indexes are zero-based. The second 1 is the refused Next on the empty page, and the last 1
    // shows that Finish changed nothing there.
    EXPECT_EQ(activeSeen, (std::vector<int>{0, 1, 1, 0, 1}));
    EXPECT_EQ(boxes, std::vector<std::string>{"Enter a value."});
    EXPECT_EQ(p1.m_value, "one");
    EXPECT_EQ(p2.m_value, "two");
    EXPECT_EQ(p3.m_value, "three");
    // Neither the refused Next nor the ignored Finish activates a page, so neither adds an entry.
    EXPECT_EQ(log,
              (std::vector<std::string>{"set 401", "set 402", "set 401", "set 402", "set 403"}));
}

TEST_F(DialogTest, WizardPageCanJumpByTemplateIdAndCancelEndsIt) {
    std::vector<std::string> log;
    StepPage p1(401), p2(402), p3(403);
    // Every page gets a value so that the empty check cannot stop the step.
    for (StepPage* p : {&p1, &p2, &p3}) {
        p->log = &log;
        p->m_value = "v";
    }
    // Next on the first page now asks for template 403, which is the third page, so index 2 is
    // expected and page 402 is passed over.
    p1.m_next = 403;
    CPropertySheet sheet("Wizard");
    sheet.AddPage(&p1);
    sheet.AddPage(&p2);
    sheet.AddPage(&p3);
    sheet.SetWizardMode();
    int reached = -1;
    WhenModal([&] {
        sheet.PressButton(PSBTN_NEXT);
        reached = sheet.GetActiveIndex();
        sheet.PressButton(PSBTN_CANCEL);
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_EQ(reached, 2);
}

TEST_F(DialogTest, TabbedSheetValidatesTheActivePageOnOk) {
    std::vector<std::string> log;
    StepPage p1(401), p2(402);
    // Only p1 gets a value; p2 stays empty so that the first OK is refused.
    p1.log = p2.log = &log;
    p1.m_value = "keep";
    CPropertySheet sheet("Options");
    // The flag is set before DoModal so that it is in place when the sheet creates its buttons.
    sheet.m_psh.dwFlags |= PSH_NOAPPLYNOW;
    sheet.AddPage(&p1);
    sheet.AddPage(&p2);
    // Starts as true so that the check after DoModal fails if the body never ran.
    bool hasApply = true;
    WhenModal([&] {
        hasApply = sheet.GetDlgItemWidget(ID_APPLY_NOW) != nullptr;
        sheet.SetActivePage(1);
        sheet.PressButton(PSBTN_OK); // page 2 is empty: stays open
        Edit(p2, 1101)->setText("filled");
        sheet.PressButton(PSBTN_OK);
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_FALSE(hasApply);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(p2.m_value, "filled");
}

TEST_F(DialogTest, PopupHelpComesFromTheHelpTable) {
    std::vector<HelpPopupRequest> shown;
    AfxSetHelpPopupHandler([&](const HelpPopupRequest& r) { shown.push_back(r); });
    CopiesDlg dlg;
    WhenModal([&] {
        // The table holds pairs of control id and help id, closed by a pair of zeros.
        const DWORD table[] = {1001, 0x80000000u + 300u * 65536u + 1001u, 0, 0};
        AfxWinHelp(dlg.GetDlgItem(1001), "/x/QTEST.HLP", HELP_WM_HELP, DWORD_PTR(table));
        AfxWinHelp(dlg.GetDlgItem(1002), "/x/QTEST.HLP", HELP_WM_HELP,
                   DWORD_PTR(table)); // no entry
        AfxWinHelp(dlg.GetDlgItem(IDOK), "/x/QTEST.HLP", HELP_WM_HELP,
                   DWORD_PTR(table)); // standard topic
        dlg.EndDialog(IDCANCEL);
    });
    dlg.DoModal();
    // The handler refers to the local vector shown, so it must be removed before this test
    // returns.
    AfxSetHelpPopupHandler(nullptr);
    // Three requests give two popups: 1002 has no pair and shows nothing, while IDOK, also absent
    // from the table, falls back to a standard topic whose id equals the button's.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "Type the number of copies here.");
    EXPECT_EQ(shown[0].helpFile, "/x/QTEST.HLP");
    EXPECT_EQ(shown[1].helpId, DWORD(IDOK));
}

namespace {

// Paints its owner-drawn control solid red and keeps a copy of each draw request, so a test can
// check both the request and the resulting pixels.
class PictureDlg : public CDialog {
public:
    PictureDlg() : CDialog(310) {}
    std::vector<DRAWITEMSTRUCT> items;
    void OnDrawItem(int id, DRAWITEMSTRUCT* dis) {
        EXPECT_EQ(UINT(id), dis->CtlID);
        items.push_back(*dis);
        dis->hDC->FillSolidRect(&dis->rcItem, RGB(255, 0, 0));
    }

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(PictureDlg, CDialog)
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

} // namespace

TEST_F(DialogTest, OwnerDrawnButtonIsPaintedByItsDialog) {
    PictureDlg dlg;
    // Create makes the dialog modeless, so the test works on it directly without WhenModal and
    // must destroy it itself at the end.
    ASSERT_TRUE(dlg.Create(310));
    QWidget* button = dlg.GetDlgItemWidget(1201);
    ASSERT_NE(button, nullptr);
    // grab renders the button at once, which sends the draw request to the dialog before the call
    // returns.
    QImage shot = button->grab().toImage();
    ASSERT_FALSE(dlg.items.empty());
    // This reference points into the vector and may dangle once another request is appended, so
    // the check after the second grab calls back() again.
    const DRAWITEMSTRUCT& d = dlg.items.back();
    EXPECT_EQ(d.CtlType, ODT_BUTTON);
    EXPECT_EQ(d.CtlID, 1201u);
    EXPECT_EQ(d.itemAction, ODA_DRAWENTIRE);
    EXPECT_EQ(d.hwndItem, dlg.GetDlgItem(1201));
    EXPECT_EQ(d.rcItem.right - d.rcItem.left, 40);
    EXPECT_EQ(d.rcItem.bottom - d.rcItem.top, 30);
    EXPECT_EQ(d.itemState & ODS_DISABLED, 0u);
    // The mask drops the alpha byte. Qt keeps red in the high colour byte, so the fill made with
    // RGB(255, 0, 0) reads as 0xFF0000 here.
    EXPECT_EQ(shot.pixel(shot.width() / 2, shot.height() / 2) & 0xFFFFFF, 0xFF0000u)
        << "the dialog's drawing is what the button shows";

    // The state is taken at drawing time, so a second grab is needed before the disabled flag can
    // appear.
    dlg.GetDlgItem(1201)->EnableWindow(FALSE);
    button->grab();
    EXPECT_NE(dlg.items.back().itemState & ODS_DISABLED, 0u);
    dlg.DestroyWindow();
}

TEST(FileDialogFilters, EachPatternShowsOnce) {
    struct Case {
        const char* filter;
        QStringList expected;
    };
    // Names and patterns alternate between bars, and a double bar ends the list. The pattern in
    // the result comes from the pattern part: "All Files (*.*)" with "*" becomes "All Files (*)",
    // and semicolons turn into spaces.
    const Case cases[] = {
        {"Label Files (*.lbl)|*.lbl|All Files (*.*)|*||", {"Label Files (*.lbl)", "All Files (*)"}},
        {"Text Files|*.csv;*.txt|Databases (*.zvdb)|*.zvdb||",
         {"Text Files (*.csv *.txt)", "Databases (*.zvdb)"}},
        // A name that shows other patterns shows those that apply.
        {"Pictures (*.bmp)|*.png||", {"Pictures (*.png)"}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zvfw::FileDialogFilters(c.filter), c.expected) << c.filter;
}
