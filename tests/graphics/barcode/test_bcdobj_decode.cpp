// Barcode objects drawn as the label draws them (bars, guard bars, human-readable text,
// quiet zones), on one-bit bands at 180, 300 and 360 dpi and on a colour screen buffer
// (96 dpi at 400 %),
// read back by zbarimg and ZXing to the object's data: check digits, add-ons, numbering
// steps, merged data, rotation, PDF417 settings and linked QR symbols.
#include "bcd_test_util.h"
#include "platform/core/codepage.h"

#include <climits>
#include <cstring>
#include <regex>

namespace {

struct DecodeCase {
    const char* name;
    int protocol;
    std::string data;
    int check = 0;
    int ratio = 0;
    std::string zbar;  // empty: zbar is not asked (no reader for it)
    std::string zxing; // empty: ZXing is not asked
    std::string zbarOptions = "";
    const char* merged = nullptr; // merged field value
    std::vector<std::array<int, 2>> ranges = {};
    int steps = 0;
    int rotation = 0;
    int startStop = 0;
};

std::ostream& operator<<(std::ostream& os, const DecodeCase& c) {
    return os << c.name;
}

const DecodeCase kCases[] = {
    {"code39", 0, "CODE 39-$/+%.", 0, 0, "CODE 39-$/+%.", "CODE 39-$/+%."},
    {"code39_check", 0, "ABC123", 1, 1, "ABC123$", "ABC123$"},
    {"upca", 2, "03600029145", 0, 0, "036000291452", "036000291452", "-Supca.enable"},
    {"upce", 3, "123456", 0, 0, "01234565", "01234565", "-Supce.enable"},
    {"ean13", 4, "400638133393", 0, 0, "4006381333931", "4006381333931"},
    {"ean8", 5, "9638507", 0, 0, "96385074", "96385074"},
    {"codabar", 6, "A40156B", 0, 0, "A40156B", "40156"},
    {"codabar_letters_chosen",
     6,
     "D12-3$:/.+4D",
     0,
     2,
     "D12-3$:/.+4D",
     "12-3$:/.+4",
     "",
     nullptr,
     {},
     0,
     0,
     4},
    {"code128", 7, "Hello, label 128!", 0, 0, "Hello, label 128!", "Hello, label 128!"},
    {"code128_rotated", 7, "TURNED 90", 0, 0, "TURNED 90", "TURNED 90", "", nullptr, {}, 0, 90},
    {"code128_upside_down",
     7,
     "TURNED 180",
     0,
     0,
     "TURNED 180",
     "TURNED 180",
     "",
     nullptr,
     {},
     0,
     180},
    {"gs1_128", 8, "(01)09501101530003", 0, 0, "0109501101530003", "0109501101530003"},
    {"itf_check", 10, "1234567", 1, 0, "12345670", "12345670"},
    {"ean13_addon2", 11, "40063813339312", 0, 0, "12\n4006381333931", "4006381333931 12",
     "-Sean2.enable"},
    {"ean13_addon5", 12, "97801234567855123", 0, 0, "55123\n9780123456786", "9780123456786 55123",
     "-Sean5.enable"},
    {"code128_numbered", 7, "LOT-0099", 0, 0, "LOT-0101", "LOT-0101", "", nullptr, {{4, 8}}, 2},
    {"code39_numbered_down", 0, "BOX A00", 0, 0, "BOX Z99", "BOX Z99", "", nullptr, {{4, 7}}, -1},
    {"code128_merged", 7, "", 0, 0, "M-12345", "M-12345", "", "M-12345"},
    {"ean13_merged_cut", 4, "", 0, 0, "4006381333931", "4006381333931", "", "4006381333931999"},
    {"codabar_merged_letters", 6, "", 0, 0, "B123456B", "123456", "", "123456", {}, 0, 0, 2},
    {"qrcode", 783, "https://example.test/label?id=42", 0, 0, "https://example.test/label?id=42",
     "https://example.test/label?id=42"},
    {"qrcode_numbered", 783, "SN 0999", 0, 0, "SN 1000", "SN 1000", "", nullptr, {{3, 7}}, 1},
    {"qrcode_merged", 783, "", 0, 0, "MERGED QR 77", "MERGED QR 77", "", "MERGED QR 77"},
    {"qrcode_nul", 783, "A[NUL]B", 0, 0, "", std::string("A\0B", 3)},
    {"pdf417", 782, "PDF417 label data 0123456789", 0, 0, "", "PDF417 label data 0123456789"},
    {"pdf417_merged", 782, "", 0, 0, "", "MERGED PDF417, ROW 12", "", "MERGED PDF417, ROW 12"},
};

class Decode : public BarcodeTest, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(Decode, EverySurfaceReadsBackTheData) {
    const DecodeCase& c = GetParam();
    auto o = std::make_unique<CBcdObj>(CRect(1440, 720, 2440, 1160));
    o->bcdSetup.Protocol = c.protocol;
    o->bcdSetup.CheckDigit = c.check;
    o->bcdSetup.Ratio = c.ratio;
    o->bcdSetup.StartStop = c.startStop;
    o->bcdSetup.Width = 1;
    o->qrcode.CellSize = 4;
    if (c.rotation)
        o->SetRotation(c.rotation);
    o->SetText(c.data.c_str(), 0);
    std::unique_ptr<OneFieldMerge> merge;
    if (c.merged) {
        merge = std::make_unique<OneFieldMerge>("FIELD", c.merged);
        o->m_pMergeField = merge->field;
        o->Merge(merge.get(), FALSE);
    }
    o->rangeCount = int(c.ranges.size());
    for (size_t k = 0; k < c.ranges.size(); ++k)
        o->numberRanges[k] = c.ranges[k];
    o->StepNumbering(c.steps);
    ASSERT_TRUE(o->IsValid());
    const struct {
        int dpi;
        bool mono;
    } surfaces[] = {{180, true}, {300, true}, {360, true}, {384, false}};
    for (const auto& s : surfaces) {
        SCOPED_TRACE(std::to_string(s.dpi) + (s.mono ? " dpi band" : " dpi screen"));
        const std::string path =
            SaveImage(RenderObject(*o, s.dpi, s.mono), std::string("bcd-") + c.name + ".png");
        if (!c.zbar.empty()) {
            EXPECT_EQ(zvtest::decodeWithZbar(path, c.zbarOptions), c.zbar);
        }
        if (!c.zxing.empty()) {
            // ZXing may report an EAN symbol twice, once without its add-on.
            if (c.protocol == 11 || c.protocol == 12)
                EXPECT_NE(zvtest::decodeWithZxing(path).find(c.zxing), std::string::npos);
            else
                EXPECT_EQ(zvtest::decodeWithZxing(path), c.zxing);
        }
    }
    o->m_pMergeField = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Protocols, Decode, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DecodeCase>& i) {
                             return std::string(i.param.name);
                         });

// A merge-linked barcode shows its field name on screen while field names are shown, and
// prints its symbol.
TEST_F(BarcodeTest, MergeLinkedBarcodeShowsTheFieldNameUnlessValuesAreDrawn) {
    CBcdObj o(CRect(0, 0, 1000, 400));
    o.bcdSetup.Protocol = 7;
    OneFieldMerge merge("PART", "P-778");
    o.m_pMergeField = merge.field;
    o.Merge(&merge, FALSE);
    const std::string names = SaveImage(RenderObject(o, 180, true, 0), "bcd-names.png");
    EXPECT_EQ(zvtest::decodeWithZbar(names), "");
    const std::string values = SaveImage(RenderObject(o, 180, true), "bcd-values.png");
    EXPECT_EQ(zvtest::decodeWithZbar(values), "P-778");
    o.m_pMergeField = nullptr;
}

// A failed symbol shows a hatched box on screen and prints nothing.
TEST_F(BarcodeTest, InvalidSymbolIsHatchedOnScreenAndNotPrinted) {
    CBcdObj o(CRect(0, 0, 720, 360));
    o.bcdSetup.Protocol = 4;
    o.SetText("12", 0);
    o.Regenerate();
    ASSERT_FALSE(o.IsValid());
    auto dark = [](const QImage& img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += qGray(img.pixel(x, y)) < 128;
        return n;
    };
    EXPECT_GT(dark(RenderObject(o, 180, true)), 200);
    EXPECT_EQ(dark(RenderObject(o, 180, true, ZV_DRAW_VALUES | ZV_DRAW_PRINTING)), 0);
}

// The invalid symbol's text is placed within a rectangle of any extent a file can give
// (sizes past an int were an overflow before they were drawn).
TEST_F(BarcodeTest, InvalidSymbolTextIsPlacedInAnyRectangle) {
    for (const CRect& r : {CRect(INT_MIN, 0, 720, 360), CRect(0, INT_MIN, 720, 360),
                           CRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX)}) {
        SCOPED_TRACE(std::to_string(r.left) + "," + std::to_string(r.top));
        CBcdObj o(r);
        o.bcdSetup.Protocol = 4;
        o.SetText("12", 0);
        o.Regenerate();
        ASSERT_FALSE(o.IsValid());
        // A band at the label's corner, as a view or a print band shows it.
        BcdSurface band(180, 180, 180, true, POINT{0, 0});
        o.Draw(&band.dc, ZV_DRAW_VALUES | ZV_DRAW_MONO);
        EXPECT_FALSE(band.Image().isNull());
    }
}

TEST_F(BarcodeTest, Pdf417DecodesAtSeveralSettings) {
    const std::string text = "PDF417 at rows, columns, levels and aspects: 0123456789 ABCDEFGHIJ";
    const struct {
        int rowAuto, row, colAuto, col, ecclAuto, eccl, truncate, width, aspect;
    } cases[] = {
        {1, 0, 1, 0, 1, 0, 0, 4, 2},  {0, 20, 0, 4, 0, 2, 0, 4, 3}, {1, 0, 0, 2, 0, 5, 0, 6, 2},
        {0, 6, 0, 10, 1, 0, 0, 2, 1}, {1, 0, 0, 6, 0, 1, 1, 4, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("rows " + std::to_string(c.row) + " cols " + std::to_string(c.col) +
                     " level " + std::to_string(c.eccl) + " width " + std::to_string(c.width) +
                     " aspect " + std::to_string(c.aspect));
        CBcdObj o(CRect(0, 0, 1000, 400));
        o.bcdSetup.Protocol = BCD_PROTOCOL_PDF417;
        o.pdf417.RowAuto = c.rowAuto;
        o.pdf417.Row = c.row;
        o.pdf417.ColAuto = c.colAuto;
        o.pdf417.Col = c.col;
        o.pdf417.EcclAuto = c.ecclAuto;
        o.pdf417.Eccl = c.eccl;
        o.pdf417.Truncate = c.truncate;
        o.pdf417.Width = c.width;
        o.pdf417.Aspect = c.aspect;
        o.SetText(text.c_str(), 0);
        o.Regenerate();
        ASSERT_TRUE(o.IsValid());
        if (!c.colAuto) {
            EXPECT_EQ(o.pdfColumns, c.truncate ? 17 * (c.col + 2) + 1 : 17 * (c.col + 3) + 18);
        }
        EXPECT_EQ(o.m_position.Height(), c.aspect * o.pdfRows * c.width * 4 + 8);
        const std::string path = SaveImage(RenderObject(o, 360, true), "bcd-pdf.png");
        EXPECT_EQ(zvtest::decodeWithZxing(path), text);
    }
}

// A device context that keeps the text of every TextOut.
class TextRecordingDC : public CDC {
public:
    BOOL TextOut(int x, int y, const char* text, int count) override {
        drawn.append(text, size_t(count));
        return CDC::TextOut(x, y, text, count);
    }
    std::string drawn;
};

// The human-readable line of a Code 128 symbol is drawn through the double-byte code page:
// a byte beyond ASCII must show as one mark of its own, not pair up with the character
// after it and take that character out of the line.
TEST_F(BarcodeTest, Code128CaptionKeepsTheCharacterAfterAByteBeyondAscii) {
    // Lead bytes of both double-byte ranges before letters and digits, DEL, and a
    // single-byte katakana (octal escapes: a hex escape would take the next digit).
    const char* cases[] = {"A\201B9", "\2377Z", "X\3400", "\374Q\210R", "\177K", "\261C"};
    for (const char* data : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(data)));
        CBcdObj o(CRect(0, 0, 1440, 400));
        o.bcdSetup.Protocol = 7;
        o.bcdSetup.Char = 1;
        o.SetText(data, 0);
        o.Regenerate();
        ASSERT_TRUE(o.IsValid());
        BcdSurfaceOn<TextRecordingDC> s(400, 140, 180, true, POINT{-72, -72});
        o.Draw(&s.dc, ZV_DRAW_VALUES | ZV_DRAW_MONO);
        // One character shown per byte of data, every ASCII byte as itself.
        const QString shown = Cp932ToQString(s.dc.drawn);
        ASSERT_EQ(shown.size(), qsizetype(std::strlen(data))) << shown.toStdString();
        for (qsizetype i = 0; i < shown.size(); ++i)
            if (BYTE(data[i]) <= 0x7E)
                EXPECT_EQ(shown[i], QChar(data[i])) << i;
    }
}

// Linked QR symbols: each part read alone carries its structured append position, the
// count and the parity of the whole message; the parts joined give the data.
TEST_F(BarcodeTest, SplitQrPartsDecodeWithSequenceAndParity) {
    const struct {
        std::string data;
        int parts, separators;
        std::string message;
    } cases[] = {
        {"0123456789", 3, 0, "0123456789"},
        {"PART-ONE-PART-TWO-PART-THREE-PART-FOUR", 4, 0x08, "PARTONEPARTTWOPARTTHREEPARTFOUR"},
        {"\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8XYZ", 2, 0,
         "\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8XYZ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        CBcdObj o(CRect(0, 0, 100, 100));
        o.bcdSetup.Protocol = BCD_PROTOCOL_QRCODE;
        o.qrcode.JointFlag = 1;
        o.qrcode.JointData = c.parts;
        o.qrcode.SeparateFlag = c.separators != 0;
        o.qrcode.SeparateKind = c.separators;
        o.qrcode.CellSize = 4;
        o.SetText(c.data.c_str(), 0);
        o.Regenerate();
        ASSERT_TRUE(o.IsValid());
        ASSERT_EQ(o.qrPartCount, c.parts);
        int parity = 0;
        for (char ch : c.message)
            parity ^= BYTE(ch);
        std::string joined;
        const int m = o.qrcode.CellSize * 4;
        int x0 = 4 * m;
        for (int i = 0; i < o.qrPartCount; ++i) {
            const int n = o.qrModuleCounts[i];
            // No double-byte character is split between two parts.
            EXPECT_NE(CBcdObj::GetCharKind(CString(c.message), int(joined.size())), 3);
            // This part with its quiet zone, at 360 dpi.
            BcdSurface s((n + 8) * m * 360 / 720, (n + 8) * m * 360 / 720, 360, true,
                         POINT{x0 - 4 * m, 0});
            o.Draw(&s.dc, ZV_DRAW_VALUES | ZV_DRAW_MONO);
            const std::string path = SaveImage(s.Image(), "bcd-part.png");
            const std::string bytes = zvtest::decodeWithZxing(path);
            joined += bytes;
            const std::string report = zvtest::runCommand("ZXingReader '" + path + "' 2>/dev/null");
            std::smatch sm;
            ASSERT_TRUE(std::regex_search(
                report, sm,
                std::regex("Structured Append: symbol (\\d+) of (\\d+) \\(parity/id: '(\\d+)'\\)")))
                << report;
            EXPECT_EQ(std::stoi(sm[1]), i + 1);
            EXPECT_EQ(std::stoi(sm[2]), c.parts);
            EXPECT_EQ(std::stoi(sm[3]), parity);
            x0 += n * m + o.qrcode.JointSpace * 4 * m;
        }
        EXPECT_EQ(joined, c.message);
    }
    // A single symbol carries no structured append header.
    CBcdObj single(CRect(0, 0, 100, 100));
    single.bcdSetup.Protocol = BCD_PROTOCOL_QRCODE;
    single.SetText("ONE", 0);
    single.Regenerate();
    const std::string path = SaveImage(RenderObject(single, 360, true), "bcd-single.png");
    EXPECT_EQ(
        zvtest::runCommand("ZXingReader '" + path + "' 2>/dev/null").find("Structured Append"),
        std::string::npos);
}

} // namespace
