// The postal address search in the editor: the address dialog's four cascading lists over
// the fixture data, `Lookup` from code to address and back, the barcode data page's
// address button and Apply check, and the insert postal text command.
#include "editor_fixture.h"

#include "dialog_script.h"
#include "document/label/zvdoc.h"
#include "document/label/zvdoctempl.h"
#include "graphics/barcode/bcdobj.h"
#include "platform/core/codepage.h"
#include "platform/framework/menu.h"
#include "platform/ipc/shared_library.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/bcdaddressdlg.h"
#include "shell/bcdsheet.h"
#include "shell/zvapp.h"
#include "shell/zvview.h"
#include "text/textobj.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <string>

namespace {

// Text inside the application is CP932 while this source is UTF-8, so Japanese literals pass
// through here on the way in. Results come back through Cp932ToUtf8 before they are compared.
CString J(const char* utf8) {
    return CString(Utf8ToCp932(utf8));
}

// A control that is missing or is not a list gives an empty QStringList, so the comparison in the
// test fails instead of the helper crashing.
QStringList Items(QDialog* d, int id) {
    QStringList out;
    if (auto* list = qobject_cast<QListWidget*>(DialogScript::Control(d, id)))
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
    return out;
}

QString EditText(QDialog* d, int id) {
    auto* edit = qobject_cast<QLineEdit*>(DialogScript::Control(d, id));
    return edit ? edit->text() : QString();
}

// Matches the end of an entry because the lower lists may put a code in front of the name: "大手町"
// finds its town with or without it. The first match wins, so the suffix must be specific enough.
// A failed assertion leaves this helper, not the script that called it.
void Choose(QDialog* d, int id, const QString& endsWith) {
    auto* list = qobject_cast<QListWidget*>(DialogScript::Control(d, id));
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().endsWith(endsWith)) {
            // Changing the row drives the cascade. Callers read the lower lists and the edits
            // right afterwards, so the refill has to happen within this call.
            list->setCurrentRow(i);
            return;
        }
    FAIL() << "no entry " << endsWith.toStdString();
}

class AddressSearchTest : public EditorTest {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, which is why the tests use
    // `view` without checking it again.
    void SetUp() override {
        EditorTest::SetUp();
        RegisterPrinter();
        ASSERT_TRUE(Start());
        view = ActiveView();
        doc = ActiveDoc();
        ASSERT_NE(view, nullptr);
    }
    // IsKindOf also accepts derived classes. GetNext returns the current object and moves `p` on,
    // so the loop ends when `p` becomes null.
    int CountOf(const CRuntimeClass* kind) {
        int n = 0;
        for (POSITION p = doc->GetObjects().GetHeadPosition(); p;)
            n += static_cast<CObject*>(doc->GetObjects().GetNext(p))->IsKindOf(kind);
        return n;
    }
    CZvView* view = nullptr;
    CZvDoc* doc = nullptr;
};

TEST_F(AddressSearchTest, FourListsCascadeOverTheFixtureData) {
    // The dialog is given the raw pointer, so the library is declared before it and is destroyed
    // after it.
    auto library = zv::ipc::SharedLibrary::Load(PostalLibraryName().str());
    ASSERT_NE(library, nullptr);
    CBcdAddressDlg dlg;
    dlg.Attach(library.get(), CString(std::string(ZV_TEST_DATA_DIR) + "/postal/fixture.dat"));
    ASSERT_TRUE(dlg.IsOpen());
    // The text names a prefecture and a city, which pins the two upper levels to one entry apiece;
    // the town list stays open for browsing.
    ASSERT_TRUE(dlg.Search(J("東京都千代田区"), TRUE));
    QStringList firstTowns, namesOnly;
    QString code, address;
    // The script has to exist before DoModal, which blocks until the dialog closes. What the
    // handler reads goes into the captured locals, since the controls are to be read while the
    // dialog is up.
    DialogScript script({{IDC_BCD_ADDR_LEVEL0, [&](QDialog* d) {
                              EXPECT_EQ(Items(d, IDC_BCD_ADDR_LEVEL0), QStringList{"東京都"});
                              EXPECT_EQ(Items(d, IDC_BCD_ADDR_LEVEL1), QStringList{"千代田区"});
                              // Codes in front of the names of levels 2 and 3; the first town is
                              // the one of the codes not listed otherwise, and it composes to the
                              // city alone.
                              firstTowns = Items(d, IDC_BCD_ADDR_LEVEL2).mid(0, 2);
                              EXPECT_EQ(EditText(d, IDC_BCD_ADDR_TEXT), "東京都千代田区");
                              EXPECT_EQ(EditText(d, IDC_BCD_ADDR_CODE), "100-0000");
                              // A town with a building list: the general entry, then the buildings.
                              Choose(d, IDC_BCD_ADDR_LEVEL2, "大手町");
                              const QStringList items = Items(d, IDC_BCD_ADDR_LEVEL3);
                              EXPECT_EQ(items.value(0), "100-0004  （次のビルを除く）");
                              EXPECT_EQ(EditText(d, IDC_BCD_ADDR_TEXT), "東京都千代田区大手町");
                              Choose(d, IDC_BCD_ADDR_LEVEL3, "ＪＡビル（１階）");
                              // Without the codes the lists show names only.
                              auto* postDisp = qobject_cast<QCheckBox*>(
                                  DialogScript::Control(d, IDC_BCD_ADDR_POSTDISP));
                              ASSERT_NE(postDisp, nullptr);
                              // click() goes through the clicked signal as a user's click does;
                              // setChecked would not emit it.
                              postDisp->click();
                              namesOnly = Items(d, IDC_BCD_ADDR_LEVEL3).mid(0, 1);
                              // Chosen again, so that the result does not depend on whether
                              // switching the codes off keeps the selected row.
                              Choose(d, IDC_BCD_ADDR_LEVEL3, "ＪＡビル（１階）");
                              code = EditText(d, IDC_BCD_ADDR_CODE);
                              address = EditText(d, IDC_BCD_ADDR_TEXT);
                              DialogScript::Press(d, IDOK);
                          }}});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(firstTowns, (QStringList{"100-0000  以下に掲載がない場合", "100-0001  千代田"}));
    EXPECT_EQ(namesOnly, QStringList{"（次のビルを除く）"});
    EXPECT_EQ(code, "100-6801");
    // The remark never goes into the composed address.
    EXPECT_EQ(address, "東京都千代田区大手町ＪＡビル");
    // The getters have to give the same values after the dialog has closed as the edits showed
    // before OK.
    EXPECT_EQ(dlg.GetPostalCode(), "100-6801");
    EXPECT_EQ(Cp932ToUtf8(dlg.GetAddress().str()), "東京都千代田区大手町ＪＡビル");
    // The click cleared the check box, and the dialog's member holds the new state after OK.
    EXPECT_FALSE(dlg.PostDisp);
    dlg.Detach();
}

TEST_F(AddressSearchTest, LookupTurnsCodesIntoAddressesAndBack) {
    // A code with a single match fills the address without a dialog.
    CString text = "100-0001";
    {
        // An empty script answers nothing and records what appears. The inner block ends its life
        // before the cancelling script below is made.
        DialogScript none({});
        // Lookup rewrites the string in place and returns true when it has replaced it. The
        // direction follows from the content: a code becomes an address, an address a code.
        ASSERT_TRUE(CBcdAddressDlg::Lookup(&text));
        EXPECT_EQ(Cp932ToUtf8(text.str()), "東京都千代田区千代田");
        // An address gives its code.
        text = J("東京都千代田区千代田");
        ASSERT_TRUE(CBcdAddressDlg::Lookup(&text));
        EXPECT_EQ(text, "100-0001");
        EXPECT_TRUE(none.Seen().empty());
    }
    // A code followed by more text always shows the dialog; Cancel keeps the text.
    text = "1000001 A";
    DialogScript cancel(
        {{IDC_BCD_ADDR_LEVEL0, [](QDialog* d) { DialogScript::Press(d, IDCANCEL); }}});
    // Cancel makes Lookup return false, and the string stays exactly as typed, without even a
    // hyphen added to the code.
    EXPECT_FALSE(CBcdAddressDlg::Lookup(&text));
    EXPECT_EQ(text, "1000001 A");
    EXPECT_EQ(cancel.Seen(), std::vector<int>{IDC_BCD_ADDR_LEVEL0});
}

TEST_F(AddressSearchTest, InsertPostalTextPutsTheChosenAddressOnTheLabel) {
    CMenu* menu = app->GetLabelTemplate()->GetSharedMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(menu->FindAction(ID_INSERT_POSTAL), nullptr);
    const int before = CountOf(RUNTIME_CLASS(CTextObj));
    // The whole country to browse: prefecture, city, town.
    DialogScript script({{IDC_BCD_ADDR_LEVEL0,
                          [](QDialog* d) {
                              // With no text to search for, the first list holds all 47
                              // prefectures of Japan.
                              EXPECT_EQ(Items(d, IDC_BCD_ADDR_LEVEL0).size(), 47);
                              Choose(d, IDC_BCD_ADDR_LEVEL0, "東京都");
                              Choose(d, IDC_BCD_ADDR_LEVEL1, "千代田区");
                              // The two leading spaces are the gap between code and name, as in
                              // "100-0001  千代田", so a longer town name with the same ending cannot
                              // match.
                              Choose(d, IDC_BCD_ADDR_LEVEL2, "  千代田");
                              DialogScript::Press(d, IDOK);
                          }},
                         {IDOK, [](QDialog* d) { DialogScript::Press(d, IDOK); }}});
    // SendMessage returns after the command has finished, so both dialogs are answered inside this
    // call: first the address dialog, then the one the script knows by its OK button.
    view->SendMessage(WM_COMMAND, ID_INSERT_POSTAL);
    Pump();
    ASSERT_EQ(CountOf(RUNTIME_CLASS(CTextObj)), before + 1);
    // The command leaves the new text selected, which is how the test finds it.
    auto* text = dynamic_cast<CTextObj*>(view->GetSelection().GetTail());
    ASSERT_NE(text, nullptr);
    CString shown;
    text->GetText(shown);
    EXPECT_EQ(Cp932ToUtf8(shown.str()), "東京都千代田区千代田");
}

TEST_F(AddressSearchTest, AddressLookUpReplacesTheSelectedTexts) {
    auto* code = new CTextObj(CRect(100, 100, 1500, 400));
    code->SetText("100-0001", 0);
    auto* address = new CTextObj(CRect(100, 600, 1500, 900));
    address->SetText(J("東京都千代田区千代田"), 0);
    doc->AddObject(code, TRUE, nullptr);
    doc->AddObject(address, FALSE, nullptr);
    // Clears whatever adding the objects left selected; the two calls below then extend the
    // selection one object at a time.
    view->SelectObj(nullptr, FALSE);
    view->SelectObj(code, TRUE);
    view->SelectObj(address, TRUE);
    // Both texts have a single match, so the command must finish without opening a dialog.
    DialogScript none({});
    view->SendMessage(WM_COMMAND, ID_ADDRESS_LOOKUP);
    Pump();
    CString shown;
    // Read through the pointers made above, so the command has to change the objects themselves
    // rather than put copies in their place.
    code->GetText(shown);
    EXPECT_EQ(Cp932ToUtf8(shown.str()), "東京都千代田区千代田");
    address->GetText(shown);
    EXPECT_EQ(shown, "100-0001");
    EXPECT_TRUE(none.Seen().empty());
}

// The customer barcode's data page: the address button searches the typed text and puts
// the address chosen in the dialog in the edit; OK converts it into the symbol's data.
TEST_F(AddressSearchTest, CustomerBarcodeDataPageSearchesTheAddress) {
    SetBarcodeAvailabilityProbe(nullptr);
    QString composed;
    bool buttonShown = false;
    // The timer fires inside the modal loop that ID_INSERT_BARCODE starts further down, so the
    // user's part is set up before the command is sent. The captured locals outlive it because
    // that SendMessage blocks until the sheet closes.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        auto* sheet = dynamic_cast<CBcdSheet*>(CWnd::FromWidget(dlg));
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(sheet->SetActivePage(&sheet->protocolPage));
        auto* list = dlg->findChild<QListWidget*>("protocols");
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().startsWith("Customer barcode"))
                list->setCurrentRow(i);
        ASSERT_TRUE(sheet->SetActivePage(&sheet->inputPage));
        auto* edit = dlg->findChild<QLineEdit*>("data");
        ASSERT_NE(edit, nullptr);
        edit->setText("東京都千代田区大手町");
        auto* button = qobject_cast<QPushButton*>(DialogScript::Control(dlg, IDC_BCD_ADDRESS));
        ASSERT_NE(button, nullptr);
        buttonShown = button->isVisibleTo(dlg) && button->isEnabled();
        // A second modal dialog opens on top of the sheet and needs its own script. The typed text
        // already fixes the town, so a building is all that is left to choose.
        DialogScript address({{IDC_BCD_ADDR_LEVEL0, [](QDialog* d) {
                                   Choose(d, IDC_BCD_ADDR_LEVEL3, "ＪＡビル（１階）");
                                   DialogScript::Press(d, IDOK);
                               }}});
        // click() returns after the address dialog has closed, so the edit can be read on the next
        // line.
        button->click();
        composed = edit->text();
        sheet->SendMessage(WM_COMMAND, IDOK, 0);
    });
    view->SendMessage(WM_COMMAND, ID_INSERT_BARCODE);
    Pump();
    EXPECT_TRUE(buttonShown);
    EXPECT_EQ(composed, "東京都千代田区大手町ＪＡビル");
    // GetTail needs a non-empty list; the null pointer turns a missing barcode into a normal test
    // failure.
    auto* o = view->GetSelection().IsEmpty()
                  ? nullptr
                  : dynamic_cast<CBcdObj*>(view->GetSelection().GetTail());
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->bcdSetup.Protocol, BCD_PROTOCOL_CUSTOMER);
    EXPECT_TRUE(o->IsValid());
    EXPECT_EQ(o->conversionText, "100-6801");
    // The customer barcode has a fixed length: 2 start bars, 21 characters of 3 bars (7 postal
    // digits, 13 address characters, 1 check character) and 2 stop bars, so 2 + 63 + 2 = 67.
    EXPECT_EQ(o->customerBarCount, 67);
}

} // namespace
