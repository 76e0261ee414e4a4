// The command line's print of whole label files on the virtual label printer.
#include "shell/printing/print_command.h"

#include "document/label/label_services.h"
#include "document/label/zvdoc.h"
#include "document/objects/polyobj.h"
#include "document/objects/rectobj.h"
#include "tests/support/printer_fixture.h"
#include "tests/support/test_util.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

std::string Fixture(const char* name) {
    return std::string(ZV_TEST_SOURCE_DIR) + "/fixtures/" + name;
}

class PrintCommandTest : public PrinterTest {
protected:
    // Two printers are registered, but only the first is current: a print without a printer name
    // goes to it, and the other is reached by name alone. The label files are rewritten only when
    // the variable is set, once a printer is current for the new document.
    void SetUp() override {
        PrinterTest::SetUp();
        InstallLabelDocumentServices();
        RegisterLabelPrinter("ZV Label", true);
        RegisterLabelPrinter("ZV Other");
        GetPrinterList().SetCurrent(GetPrinterList().Load("ZV Label", 0));
        if (std::getenv("ZV_UPDATE_GOLDEN"))
            WriteFixtures();
    }
    void TearDown() override {
        RemoveLabelDocumentServices();
        PrinterTest::TearDown();
    }

    // shapes.lbl: a rectangle, an ellipse and a line; damaged.lbl: the same
    // file with its body overwritten from the magic number on.
    void WriteFixtures() {
        auto doc = std::make_unique<CZvDoc>();
        doc->m_bAutoDelete = FALSE;
        ASSERT_TRUE(doc->OnNewDocument());
        doc->AddObject(new CRectObj(CRect(40, 40, 900, 300)), TRUE, nullptr);
        auto* e = new CRectObj(CRect(300, 80, 700, 400));
        e->m_nShape = CRectObj::ellipse;
        doc->AddObject(e, TRUE, nullptr);
        auto* line = new CPolyObj(CRect(0, 0, 0, 0));
        line->m_nKind = CPolyObj::line;
        line->AddPoint({60, 420}, nullptr, FALSE);
        line->AddPoint({1000, 60}, nullptr, FALSE);
        doc->AddObject(line, TRUE, nullptr);
        ASSERT_TRUE(doc->OnSaveDocument(Fixture("shapes.lbl").c_str()));
        std::vector<BYTE> bytes = zvtest::ReadAll(Fixture("shapes.lbl"));
        const BYTE magic[] = {0x56, 0x5A, 0x00, 0x03};
        auto body = std::search(bytes.begin(), bytes.end(), std::begin(magic), std::end(magic));
        // Without the magic number nothing would be damaged, and the copy would be a readable
        // label.
        ASSERT_NE(body, bytes.end());
        // Overwrites at most 64 bytes and stops at the end of a shorter file; what comes before
        // the magic number stays as it was. The values depend only on the offset, 0xA5, 0xA4, 0xA7
        // and so on, so each run writes the same damage.
        for (auto it = body; it != bytes.end() && it != body + 64; ++it)
            *it = BYTE(0xA5 ^ (it - body));
        zvtest::WriteAll(Fixture("damaged.lbl"), bytes);
    }

    qsizetype Pages(const std::string& printer) const {
        return QDir(QString::fromStdString(OutputFolder(printer)))
            .entryList({"*.png"}, QDir::Files)
            .size();
    }
};

TEST_F(PrintCommandTest, PrintsAWholeLabelFile) {
    PrintCommandResult r = PrintLabelFileCommand(Fixture("shapes.lbl"), "");
    EXPECT_EQ(r.exitStatus, 0) << r.message;
    EXPECT_EQ(Pages("ZV Label"), 1);
    r = PrintLabelFileCommand(Fixture("shapes.lbl"), "ZV Other");
    EXPECT_EQ(r.exitStatus, 0) << r.message;
    EXPECT_EQ(Pages("ZV Other"), 1);
    // Still 1 from the first print: the second job went only to the printer it named.
    EXPECT_EQ(Pages("ZV Label"), 1);
}

// Covers a file that does not exist, one that cannot be read, a printer that is not known and an
// empty file name, which is reported like a missing file. Only a part of each message is checked,
// so the rest of its wording may change.
TEST_F(PrintCommandTest, FailuresExitNonZeroWithAMessage) {
    struct Case {
        std::string file, printer, says;
    } cases[] = {
        {Fixture("missing.lbl"), "", "no such label file"},
        {Fixture("damaged.lbl"), "", "cannot be read"},
        {Fixture("shapes.lbl"), "No Such Printer", "unknown printer"},
        {"", "", "no such label file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " on '" + c.printer + "'");
        const PrintCommandResult r = PrintLabelFileCommand(c.file, c.printer);
        EXPECT_NE(r.exitStatus, 0);
        EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
    }
    // A failed command must not leave a page behind, not even on the current printer when another
    // name was given.
    EXPECT_EQ(Pages("ZV Label"), 0);
}

} // namespace
