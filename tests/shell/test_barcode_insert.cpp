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

} // namespace
