// The property dock's font and page panels as a user works them: the size box
// shows the selected text's size and keeps the size the user chose or typed,
// the face list reads right whatever the locale, changes that change nothing
// leave no undo step, and a length typed over the automatic length fixes it.
#include "editor_fixture.h"

#include "document/label/layout_sheet.h"
#include "document/label/zvdoc.h"
#include "platform/framework/textconv.h"
#include "platform/framework/wnd.h"
#include "shell/docks/propdock.h"
#include "shell/mainfrm.h"
#include "shell/panelmsg.h"
#include "shell/zvview.h"
#include "text/fontobj.h"
#include "text/fontpanel.h"
#include "text/textobj.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QSpinBox>

#include <algorithm>
#include <cstring>

namespace {

class PanelTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        RegisterPrinter();
        ASSERT_TRUE(Start());
        Main()->GetMainWindowWidget()->resize(1280, 800);
        app->OnFileNew();
        Pump();
        prop = Main()->GetPropertyDock();
        ASSERT_NE(prop, nullptr);
        for (int i = 0; i < kDockPanelCount; ++i)
            if (!prop->Model().Shown(i))
                if (auto* b = qobject_cast<QAbstractButton*>(Item(8402 + i)))
                    b->click();
        Pump();
    }
    QWidget* Item(int id) {
        for (QWidget* w : prop->GetContentWidget()->findChildren<QWidget*>())
            if (zvfw::WidgetCtrlId(w) == id)
                return w;
        return nullptr;
    }
    QComboBox* SizeBox() { return qobject_cast<QComboBox*>(Item(IDC_DOCK_FONT_SIZE)); }
    QComboBox* FaceBox() { return qobject_cast<QComboBox*>(Item(IDC_DOCK_FONT_FACE)); }
    // A selected 10-point text, its state shown in the dock.
    CTextObj* SelectedText() {
        CZvView* view = ActiveView();
        auto* text = new CTextObj(CRect(100, 100, 900, 400));
        view->GetDocument()->AddObject(text, FALSE, nullptr);
        text->m_fontMain.Point = 100;
        // A face of the list other than its first entry.
        const QString face = FaceBox()->itemText(std::min(1, FaceBox()->count() - 1));
        const CString name = zvfw::FromQString(face);
        std::strncpy(text->m_fontMain.lf.lfFaceName, name.c_str(), LF_FACESIZE - 1);
        text->SetText("Panel", FALSE);
        text->RecalcLayout(TRUE, 0);
        view->SelectObj(text, FALSE);
        Main()->RefreshDocks();
        Pump(50);
        return text;
    }
    void ChooseSize(const char* size) {
        QComboBox* box = SizeBox();
        const int i = box->findText(size);
        ASSERT_GE(i, 0) << size;
        box->setCurrentIndex(i);
        emit box->activated(i);
        Pump(50);
    }
    void TypeSize(const char* size) {
        QLineEdit* edit = SizeBox()->lineEdit();
        edit->setText(size);
        emit edit->editingFinished();
        Pump(50);
    }
    CPropertyDock* prop = nullptr;
};

TEST_F(PanelTest, TheSizeBoxShowsTheSelectionAndKeepsTheChosenSize) {
    CTextObj* text = SelectedText();
    EXPECT_EQ(SizeBox()->currentText(), "10");
    EXPECT_EQ(FaceBox()->currentText(), zvfw::ToQString(CString(text->m_fontMain.lf.lfFaceName)));
    // Opening and closing the list changes nothing.
    SizeBox()->showPopup();
    Pump();
    SizeBox()->hidePopup();
    emit SizeBox()->lineEdit()->editingFinished();
    Pump(50);
    EXPECT_EQ(SizeBox()->currentText(), "10");
    EXPECT_EQ(text->m_fontMain.Point, 100);

    ChooseSize("12");
    EXPECT_EQ(text->m_fontMain.Point, 120);
    EXPECT_EQ(SizeBox()->currentText(), "12");
    TypeSize("15");
    EXPECT_EQ(text->m_fontMain.Point, 150);
    EXPECT_EQ(SizeBox()->currentText(), "15");
    // The list opened after a typed size starts from nothing and keeps the size.
    SizeBox()->showPopup();
    Pump();
    SizeBox()->hidePopup();
    emit SizeBox()->lineEdit()->editingFinished();
    Pump(50);
    EXPECT_EQ(text->m_fontMain.Point, 150);
    EXPECT_EQ(SizeBox()->currentText(), "15");
    // New text takes the size last chosen, never a stray 6 points or bold.
    CFontStatus defaults;
    CFontObj::GetFontPanel()->GetFontStatus(defaults);
    EXPECT_EQ(defaults.m_nPoint, 150u);
    EXPECT_EQ(defaults.m_nStyle & 2, 0u);
}

TEST_F(PanelTest, FaceNamesReadRightInTheFaceList) {
    ASSERT_NE(CFontPanel::s_pFontList, nullptr);
    QComboBox* faces = FaceBox();
    ASSERT_EQ(faces->count(), int(CFontPanel::s_pFontList->size()));
    int i = 0;
    for (const ENUMLOGFONT& e : *CFontPanel::s_pFontList) {
        const QString shown = faces->itemText(i++);
        EXPECT_FALSE(shown.contains(QChar(0xFFFD))) << shown.toStdString();
        EXPECT_EQ(shown, zvfw::ToQString(CString(e.elfLogFont.lfFaceName)));
    }
}

TEST_F(PanelTest, AChangeThatChangesNothingRecordsNoUndoStep) {
    CTextObj* text = SelectedText();
    CZvDoc* doc = ActiveDoc();
    const int steps = doc->GetUndoHistory().GetUndoCount();
    ChooseSize("10");
    EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), steps) << "the size it has";
    ChooseSize("12");
    EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), steps + 1);
    EXPECT_EQ(text->m_fontMain.Point, 120);
    TypeSize("12");
    EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), steps + 1) << "typed again";
    // Undo goes back to the size before, in one visible step.
    Main()->SendMessage(WM_COMMAND, ID_EDIT_UNDO);
    Pump(50);
    auto* restored = dynamic_cast<CTextObj*>(doc->GetObjects().GetTail());
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->m_fontMain.Point, 100);
}

TEST_F(PanelTest, ALengthTypedOverTheAutomaticLengthFixesIt) {
    CZvDoc* doc = ActiveDoc();
    doc->GetLayout().m_bAutoLength = TRUE;
    prop->SendMessage(WM_PANEL_PAGE, WPARAM(-1), LPARAM(&doc->GetLayout()));
    Pump();
    ASSERT_EQ(prop->PageState().mode, 4);
    auto* length = qobject_cast<QLineEdit*>(Item(IDC_DOCK_PAGE_LENGTH));
    auto* autoBox = qobject_cast<QCheckBox*>(Item(IDC_DOCK_PAGE_AUTO_LENGTH));
    ASSERT_TRUE(length && autoBox);
    EXPECT_FALSE(autoBox->text().isEmpty()) << "the check box says what it is";
    EXPECT_TRUE(autoBox->isChecked());
    EXPECT_FALSE(length->isReadOnly());
    length->setText("50");
    emit length->editingFinished();
    Pump(50);
    EXPECT_FALSE(doc->GetLayout().m_bAutoLength);
    EXPECT_NEAR(doc->GetLayout().m_nLength, 1417, 2); // 50 mm in 1/720 inch
    EXPECT_FALSE(autoBox->isChecked());

    // The arrows do the same from the automatic length.
    autoBox->click();
    Pump(50);
    ASSERT_TRUE(doc->GetLayout().m_bAutoLength);
    auto* spin = qobject_cast<QSpinBox*>(Item(IDC_DOCK_PAGE_LENGTH_SPIN));
    ASSERT_NE(spin, nullptr);
    ASSERT_TRUE(prop->PageState().autoLength);
    EXPECT_TRUE(spin->isEnabled());
    spin->stepDown();
    Pump(50);
    EXPECT_FALSE(doc->GetLayout().m_bAutoLength);
}

} // namespace
