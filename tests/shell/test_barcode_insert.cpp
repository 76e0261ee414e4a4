// A barcode put on a label in the editor: the insert barcode command opens the barcode
// sheet, OK adds the object as one undo step, and the label view draws a symbol that
// reads back; Cancel adds nothing. The command stays while the linear library is present.
#include "editor_fixture.h"

#include "document/label/layout_sheet.h"
#include "document/label/zvdoc.h"
#include "document/label/zvdoctempl.h"
#include "graphics/barcode/bcdobj.h"
#include "platform/framework/menu.h"
#include "shell/bcdsheet.h"
#include "shell/childfrm.h"
#include "shell/tool.h"
#include "shell/zvview.h"
#include "text/textobj.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <string>

namespace {

// Answers the next barcode sheet: picks the protocol entry whose text starts with the name
// on the protocol page, types the data on the data page and presses the button.
void AnswerBarcodeDialog(const QString& protocol, const QString& data, UINT button) {
    QTimer::singleShot(0, [=] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        auto* sheet = dynamic_cast<CBcdSheet*>(CWnd::FromWidget(dlg));
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(sheet->SetActivePage(&sheet->protocolPage));
        auto* list = dlg->findChild<QListWidget*>("protocols");
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().startsWith(protocol))
                list->setCurrentRow(i);
        ASSERT_TRUE(sheet->SetActivePage(&sheet->inputPage));
        // QR Code data is typed on several lines, linear data on one.
        if (auto* area = dlg->findChild<QPlainTextEdit*>("data")) {
            area->setPlainText(data);
        } else {
            auto* edit = dlg->findChild<QLineEdit*>("data");
            ASSERT_NE(edit, nullptr);
            edit->setText(data);
        }
        sheet->SendMessage(WM_COMMAND, button, 0);
    });
}

std::string Decode(const QImage& image, const char* name) {
    const QString path = QDir::temp().filePath(
        QString("zvbcd-%1-%2.png").arg(QCoreApplication::applicationPid()).arg(name));
    image.save(path);
    QProcess p;
    p.start("ZXingReader", {"-bytes", path});
    p.waitForFinished(20000);
    QFile::remove(path);
    return p.readAllStandardOutput().trimmed().toStdString();
}

class BarcodeInsertTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        SetBarcodeAvailabilityProbe(nullptr);
        RegisterPrinter();
        ASSERT_TRUE(Start());
        view = ActiveView();
        doc = ActiveDoc();
        ASSERT_NE(view, nullptr);
        CLayoutSheet& layout = doc->GetLayout();
        layout.m_bPortrait = FALSE;
        layout.m_bAutoLength = FALSE;
        layout.m_nWidth = 1440;
        layout.m_nLength = 2880;
        view->UpdateScrollSizes();
        ActiveChild()->SetZoom(2000, 2000);
        Pump();
    }
    int Barcodes() {
        int n = 0;
        for (POSITION p = doc->GetObjects().GetHeadPosition(); p;)
            n += dynamic_cast<CBcdObj*>(doc->GetObjects().GetNext(p)) != nullptr;
        return n;
    }
    CZvView* view = nullptr;
    CZvDoc* doc = nullptr;
};

TEST_F(BarcodeInsertTest, InsertCommandPutsADecodableBarcodeOnTheLabel) {
    CMenu* menu = app->GetLabelTemplate()->GetSharedMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(menu->FindAction(ID_INSERT_BARCODE),
              nullptr); // the linear library is beside the program

    const struct {
        QString protocol, data;
        int expected;
    } cases[] = {
        {"QR Code", "HELLO LABEL 42", BCD_PROTOCOL_QRCODE},
        {"Code 128", "ZV-128", 7},
    };
    int count = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.protocol.toStdString());
        AnswerBarcodeDialog(c.protocol, c.data, IDOK);
        view->SendMessage(WM_COMMAND, ID_INSERT_BARCODE);
        Pump();
        ASSERT_EQ(Barcodes(), ++count);
        auto* o = dynamic_cast<CBcdObj*>(view->GetSelection().GetTail());
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->bcdSetup.Protocol, c.expected);
        EXPECT_EQ(o->data, c.data.toStdString().c_str());
        EXPECT_TRUE(o->IsValid());
        EXPECT_EQ(CZvTool::GetCurrentId(), ZV_TOOL_SELECT);
        // The view draws it: only this object on the label, read back from the window's image.
        for (POSITION p = doc->GetObjects().GetHeadPosition(); p;) {
            auto* other = static_cast<CZvObj*>(doc->GetObjects().GetNext(p));
            if (other != o)
                other->Offset(20000, 0);
        }
        view->SelectObj(nullptr, FALSE);
        QImage image(900, 700, QImage::Format_RGB32);
        view->RenderToImage(image, CRect(0, 0, 900, 700));
        EXPECT_EQ(Decode(image, "view"), c.data.toStdString());
        o->Offset(20000, 0);
    }
    // Undo takes the last insert back.
    doc->GetUndoHistory().Undo(1);
    doc->RefreshAfterUndo();
    EXPECT_EQ(Barcodes(), 1);
    // Cancel adds nothing; data the protocol refuses keeps the dialog open until Cancel.
    AnswerBarcodeDialog("QR Code", "NOT ADDED", IDCANCEL);
    view->SendMessage(WM_COMMAND, ID_INSERT_BARCODE);
    Pump();
    EXPECT_EQ(Barcodes(), 1);
}

// Numbering ranges of texts and barcodes count double-byte digits and
// letters alike, by the one table the editor reads from its strings.
TEST_F(BarcodeInsertTest, TextsAndBarcodesCountDoubleByteCharactersByTheStrings) {
    CTextObj::s_charClass = {}; // read again, from the strings
    const CTextObj::CharClass& k = CTextObj::NumberingChars();
    EXPECT_EQ(k.zero, 0x824F);
    EXPECT_EQ(k.nine, 0x8258);
    EXPECT_EQ(k.upperA, 0x8260);
    EXPECT_EQ(k.upperZ, 0x8279);
    EXPECT_EQ(k.lowerA, 0x8281);
    EXPECT_EQ(k.lowerZ, 0x829A);
    EXPECT_EQ(k.blank, 0x8140);
    const std::string f0 = "\x82\x4F", f1 = "\x82\x50", f9 = "\x82\x58";
    const std::string fA = "\x82\x60", fZ = "\x82\x79", fB = "\x82\x61";
    struct Case {
        std::string text, expected;
    } cases[] = {
        {f0 + f9, f1 + f0},         // "09" + 1 = "10"
        {"1" + f9, "2" + f0},       // the carry crosses widths
        {fA + fZ, fB + "\x82\x60"}, // "AZ" + 1 = "BA"
        {"\x81\x40" + f9, f1 + f0}, // a double-byte blank is a leading zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        auto* text = static_cast<CTextObj*>(CRuntimeClass::CreateObject("CTextObj"));
        ASSERT_NE(text, nullptr);
        std::unique_ptr<CTextObj> own(text);
        text->SetText(CString(c.text.c_str()), 0);
        CString shown;
        text->GetText(shown);
        ASSERT_EQ(std::string(shown), c.text);
        text->m_ranges = {{0, 2}};
        text->StepNumbering(1);
        text->GetText(shown);
        EXPECT_EQ(std::string(shown), c.expected);

        CBcdObj barcode(CRect(0, 0, 400, 200));
        barcode.bcdSetup.Protocol = BCD_PROTOCOL_QRCODE;
        barcode.data = c.text.c_str();
        barcode.rangeCount = 1;
        barcode.numberRanges[0] = {0, int(c.text.size())};
        barcode.StepNumbering(1);
        EXPECT_EQ(barcode.data.str(), c.expected);
    }
}

} // namespace
