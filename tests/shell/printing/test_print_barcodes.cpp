// Label files with barcodes of every kind (fixtures) printed through the command line's
// print on the virtual label printer: every page decodes to the objects' data.
#include "shell/printing/print_command.h"

#include "document/label/label_services.h"
#include "document/label/zvdoc.h"
#include "graphics/barcode/bcdobj.h"
#include "graphics/barcode/bcdpanel.h"
#include "tests/support/printer_fixture.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTransform>

#include <zint.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>

namespace {

std::string Fixture(const std::string& name) {
    return std::string(ZV_TEST_SOURCE_DIR) + "/fixtures/" + name;
}

// Returns what the command writes to its standard output. The text goes through the shell, so
// quotes and redirections in it work. A command that cannot be started gives an empty string,
// which Readings turns into an empty list.
std::string Run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

// The decoder's readings of a page, one per line (with quoted, the text between the first
// and the last quote of each line), sorted.
std::vector<std::string> Readings(const std::string& command, bool quoted = false) {
    std::vector<std::string> lines;
    std::istringstream in(Run(command));
    for (std::string line; std::getline(in, line);) {
        if (quoted) {
            // Cutting from the first to the last quote keeps quotes inside the data. A line with
            // fewer than two quotes becomes empty and is dropped below.
            const size_t a = line.find('"'), b = line.rfind('"');
            line = a != std::string::npos && b > a ? line.substr(a + 1, b - a - 1) : std::string();
        }
        if (!line.empty())
            lines.push_back(line);
    }
    // Decoders report symbols in the order they find them; sorting makes the result independent of
    // that, and the expected lists have to be in the same byte order.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// protocol and check are copied into the object's barcode setup. With parts at 0 the QR linking
// fields are left as the object set them.
struct Symbol {
    int protocol;
    const char* data;
    int check = 0;
    int parts = 0; // QR: linked symbols
};

// The readers get a list each because they report some symbols differently: one gives the Codabar
// start and stop letters, A40156B, the other only 40156. An empty zbar list means that reader is
// not run for the file.
struct LabelFile {
    const char* name;
    std::vector<Symbol> symbols;
    std::vector<std::string> zbar;  // sorted readings
    std::vector<std::string> zxing; // sorted readings
};

// The data leaves out the check characters and the readings include them. For 400638133393 the
// digits weighted 1 and 3 in turn add up to 89, so the check digit is 1. For CODE39 the character
// values add up to 75, and 75 mod 43 is 32, the letter W. The parentheses around (01) are not part
// of the encoded data.
const LabelFile kFiles[] = {
    {"bcd_linear.lbl",
     {{0, "CODE39", 1}, {7, "Code 128 label"}, {4, "400638133393"}},
     {"4006381333931", "CODE39W", "Code 128 label"},
     {"4006381333931", "CODE39W", "Code 128 label"}},
    {"bcd_retail.lbl",
     {{2, "03600029145"}, {5, "9638507"}, {10, "1234567", 1}},
     {"036000291452", "12345670", "96385074"},
     {"036000291452", "12345670", "96385074"}},
    {"bcd_codabar.lbl",
     {{6, "A40156B"}, {8, "(01)09501101530003"}},
     {"0109501101530003", "A40156B"},
     {"0109501101530003", "40156"}},
    {"bcd_qrcode.lbl",
     {{BCD_PROTOCOL_QRCODE, "QR CODE ON A LABEL"}, {BCD_PROTOCOL_QRCODE, "0123456789", 0, 3}},
     // zbar joins linked symbols itself; ZXing reads each part and their join.
     {"0123456789", "QR CODE ON A LABEL"},
     {"0123", "0123456789", "456", "789", "QR CODE ON A LABEL"}},
    {"bcd_pdf417.lbl",
     {{BCD_PROTOCOL_PDF417, "PDF417 ON A LABEL 0123456789"}},
     {},
     {"PDF417 ON A LABEL 0123456789"}},
};

class PrintBarcodesTest : public PrinterTest {
protected:
    void SetUp() override {
        PrinterTest::SetUp();
        InstallLabelDocumentServices();
        RegisterBarcodeClasses();
        RegisterLabelPrinter("ZV Label", true);
        GetPrinterList().SetCurrent(GetPrinterList().Load("ZV Label", 0));
        // Ordinary runs only read the label files; with the variable set they are written anew
        // first. This comes last in the set-up because a new document needs the services, the
        // barcode classes and the current printer.
        if (std::getenv("ZV_UPDATE_GOLDEN"))
            for (const LabelFile& f : kFiles)
                WriteFixture(f);
    }
    void TearDown() override {
        RemoveLabelDocumentServices();
        PrinterTest::TearDown();
    }

    void WriteFixture(const LabelFile& f) {
        auto doc = std::make_unique<CZvDoc>();
        doc->m_bAutoDelete = FALSE;
        ASSERT_TRUE(doc->OnNewDocument());
        // The tape runs down the page: the symbols follow each other along it, turned so
        // that their bars lie across the tape.
        doc->GetLayout().m_bPortrait = TRUE;
        RECT label{};
        doc->GetLabelRect(nullptr, &label, FALSE);
        int y = label.top + 40;
        for (const Symbol& s : f.symbols) {
            // Linear and PDF417 symbols start 10 units inside the label, while a QR symbol starts
            // right at its edge, to leave it more of the tape's width.
            const int left = s.protocol == BCD_PROTOCOL_QRCODE ? label.left : label.left + 10;
            auto* o = new CBcdObj(CRect(left, y, label.right - 10, y + 400));
            o->SetRotation(90);
            // The box is given again after the turn, so the symbol is laid out from this rectangle
            // whatever the turn did to it.
            o->m_position = CRect(left, y, label.right - 10, y + 400);
            // Fixed rows and columns keep the size of a PDF417 symbol from depending on an
            // automatic choice.
            o->pdf417.RowAuto = o->pdf417.ColAuto = 0;
            o->pdf417.Row = 6;
            o->pdf417.Col = 6;
            o->pdf417.Width = 2;
            o->bcdSetup.Protocol = s.protocol;
            o->bcdSetup.CheckDigit = s.check;
            o->bcdSetup.Width = 1;
            o->qrcode.CellSize = 2;
            if (s.parts) {
                o->qrcode.JointFlag = 1;
                o->qrcode.JointData = s.parts;
            }
            o->SetText(s.data, 0);
            // Comes after all settings and the text, since the checks below and the place of the
            // next symbol use the validity and the box it leaves behind.
            o->Regenerate();
            ASSERT_TRUE(o->IsValid()) << s.data;
            // A QR symbol's quiet zone (4 modules of 8 units) may reach beyond the tape.
            ASSERT_LE(o->m_position.right,
                      label.right + (s.protocol == BCD_PROTOCOL_QRCODE ? 32 : 0))
                << s.data;
            ASSERT_LE(o->m_position.bottom, label.bottom) << s.data;
            // The next symbol starts 120 units below the real bottom of this one, not below the
            // 400 units first given to it, so the symbols stay apart whatever size they come out.
            y = o->m_position.bottom + 120;
            doc->AddObject(o, TRUE, nullptr);
        }
        ASSERT_TRUE(doc->OnSaveDocument(Fixture(f.name).c_str()));
    }

    std::vector<std::string> Pages() const {
        std::vector<std::string> out;
        const QDir dir(QString::fromStdString(OutputFolder("ZV Label")));
        for (const QString& f : dir.entryList({"*.png"}, QDir::Files, QDir::Name))
            out.push_back(dir.filePath(f).toStdString());
        return out;
    }
};

TEST_F(PrintBarcodesTest, EveryPrintedPageDecodes) {
    for (const LabelFile& f : kFiles) {
        SCOPED_TRACE(f.name);
        // The printer's folder keeps the pages of the previous label file, so they are removed to
        // leave exactly one page to decode.
        for (const std::string& page : Pages())
            std::remove(page.c_str());
        // An empty printer name prints on the current printer, which SetUp made the virtual one.
        const PrintCommandResult r = PrintLabelFileCommand(Fixture(f.name), "");
        ASSERT_EQ(r.exitStatus, 0) << r.message;
        const std::vector<std::string> pages = Pages();
        ASSERT_EQ(pages.size(), 1u);
        for (const std::string& page : pages) {
            if (!f.zbar.empty()) {
                // By default zbar reports UPC-A as EAN-13 with a leading zero; enabling it gives
                // the 12 digits 036000291452. The raw option leaves out the name of the symbology.
                EXPECT_EQ(Readings("zbarimg -q --raw -Supca.enable '" + page + "' 2>/dev/null"),
                          f.zbar);
            }
            EXPECT_EQ(Readings("ZXingReader -1 '" + page + "' 2>/dev/null", true), f.zxing);
        }
    }
}

// The four-state bars of a customer barcode read from an image whose bars stand upright:
// 1 long, 2 upper half, 3 lower half, 4 timing (the same numbers as the object's bars).
std::vector<int> ReadFourStateBars(const QImage& image) {
    const QImage g = image.convertToFormat(QImage::Format_Grayscale8);
    struct Bar {
        int top, bottom;
    };
    std::vector<Bar> bars;
    bool inBar = false;
    // Scans column by column: adjacent columns with dark pixels belong to one bar, whose extent
    // grows to cover them all, and a column without any ends it. Bars that touch would be read as
    // one.
    for (int x = 0; x < g.width(); ++x) {
        int top = -1, bottom = -1;
        for (int y = 0; y < g.height(); ++y)
            if (g.constScanLine(y)[x] < 128) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
        if (top < 0) {
            inBar = false;
            continue;
        }
        if (!inBar)
            bars.push_back({top, bottom});
        else
            bars.back() = {std::min(bars.back().top, top), std::max(bars.back().bottom, bottom)};
        inBar = true;
    }
    if (bars.empty())
        return {};
    int top = bars[0].top, bottom = bars[0].bottom;
    for (const Bar& b : bars) {
        top = std::min(top, b.top);
        bottom = std::max(bottom, b.bottom);
    }
    // A tenth of the full height, but at least 2 pixels, is forgiven at each end. With bars from 0
    // to 60 the slack is 6: a bar from 0 to 40 reaches only the top and reads as 2, one from 20 to
    // 40 reaches neither end and reads as 4.
    const int slack = std::max(2, (bottom - top) / 10);
    std::vector<int> out;
    for (const Bar& b : bars) {
        const bool up = b.top - top <= slack, down = bottom - b.bottom <= slack;
        out.push_back(up && down ? 1 : up ? 2 : down ? 3 : 4);
    }
    return out;
}

// zint's Japanese postal symbology drawn as an image, at two pixels a module.
QImage ZintImage(const std::string& data) {
    zint_symbol* s = ZBarcode_Create();
    s->symbology = BARCODE_JAPANPOST;
    s->scale = 1.0f;
    QImage image;
    // Results below 5 are success or warnings, and zint still draws the symbol. From 5 on they are
    // errors, and the image stays null, which reads as no bars.
    if (ZBarcode_Encode_and_Buffer(s, reinterpret_cast<const unsigned char*>(data.data()),
                                   int(data.size()), 0) < 5) {
        image = QImage(s->bitmap_width, s->bitmap_height, QImage::Format_RGB32);
        for (int y = 0; y < s->bitmap_height; ++y)
            for (int x = 0; x < s->bitmap_width; ++x) {
                // The bitmap holds three bytes a pixel, red, green and blue, with no padding
                // between rows.
                const unsigned char* p = s->bitmap + 3 * (y * s->bitmap_width + x);
                image.setPixel(x, y, qRgb(p[0], p[1], p[2]));
            }
    }
    // Frees the bitmap along with the symbol, so the pixels have to be copied out before this.
    ZBarcode_Delete(s);
    return image;
}

// A customer barcode printed through the command line's print: the bars on the printed
// page are zint's, bar for bar, for the same data.
TEST_F(PrintBarcodesTest, PrintedCustomerBarcodeHasZintsBars) {
    QTemporaryDir dir;
    for (const char* data : {"10000011-1", "1006801-3-12A"}) {
        SCOPED_TRACE(data);
        const std::string file = dir.filePath("customer.lbl").toStdString();
        {
            // The document is gone at the end of this scope, so the print below works from the
            // saved file alone.
            auto doc = std::make_unique<CZvDoc>();
            doc->m_bAutoDelete = FALSE;
            ASSERT_TRUE(doc->OnNewDocument());
            doc->GetLayout().m_bPortrait = TRUE;
            RECT label{};
            doc->GetLabelRect(nullptr, &label, FALSE);
            auto* o = new CBcdObj(
                CRect(label.left + 10, label.top + 40, label.right - 10, label.top + 440));
            o->SetRotation(90);
            o->bcdSetup.Protocol = BCD_PROTOCOL_CUSTOMER;
            o->SetText(data, 0);
            o->Regenerate();
            ASSERT_TRUE(o->IsValid());
            // The customer barcode has 67 bars whatever the length of its data; both the short and
            // the long string here have to fill it.
            ASSERT_EQ(o->customerBarCount, 67);
            doc->AddObject(o, TRUE, nullptr);
            ASSERT_TRUE(doc->OnSaveDocument(file.c_str()));
        }
        for (const std::string& page : Pages())
            std::remove(page.c_str());
        const PrintCommandResult r = PrintLabelFileCommand(file, "");
        ASSERT_EQ(r.exitStatus, 0) << r.message;
        const std::vector<std::string> pages = Pages();
        ASSERT_EQ(pages.size(), 1u);
        // The symbol runs down the tape: turned back, its bars stand upright.
        const QImage printed =
            QImage(QString::fromStdString(pages[0])).transformed(QTransform().rotate(-90));
        // Both images are reduced to bar states before they are compared, so their different
        // resolutions and bar widths do not matter.
        const std::vector<int> ours = ReadFourStateBars(printed);
        const std::vector<int> zint = ReadFourStateBars(ZintImage(data));
        // Two empty lists would be equal as well; the count makes sure there were bars to compare.
        EXPECT_EQ(zint.size(), 67u);
        EXPECT_EQ(ours, zint);
    }
}

} // namespace
