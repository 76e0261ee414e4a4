// The barcode object's data model: defaults, the archive record and the older records
// from fixtures, hostile records, numbering, markers, the pages' models and which
// protocols are offered with the symbol libraries present and absent.
#include "bcd_test_util.h"

#include "document/label/layout_sheet.h"
#include "graphics/barcode/bcddocument.h"
#include "graphics/barcode/bcdpages.h"
#include "platform/core/exceptions.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "text/textobj.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// Builds a barcode ready to check: the protocol goes in first, replacing the panel's default, then
// the text, and Regenerate makes the symbol from both. The result may be invalid, and several
// tests want exactly that. Tests that change data, ranges or settings afterwards write the members
// directly, so the symbol stays the old one until something regenerates it.
std::unique_ptr<CBcdObj> NewBarcode(int protocol, const char* data,
                                    CRect rect = CRect(0, 0, 1000, 400)) {
    auto o = std::make_unique<CBcdObj>(rect);
    o->bcdSetup.Protocol = protocol;
    o->SetText(data, 0);
    o->Regenerate();
    return o;
}

// ------------------------------------------------------------------ panel and defaults

TEST_F(BarcodeTest, FreshDefaultsAndTheLibrariesOfTheBuild) {
    // The first Get builds the panel from an empty profile, so the values below are its built-in
    // defaults. The last check of the test asks for the panel again and expects the same instance,
    // which is why other tests can change defaults through the pointer.
    CBcdPanel* panel = CBcdPanel::Get();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->linearLoaded);
    EXPECT_TRUE(panel->qrAvailable);
    EXPECT_TRUE(panel->pdf417Available);
    EXPECT_TRUE(panel->postalAvailable);
    EXPECT_FALSE(panel->alternativeMarkers);
    // Protocol 255 (none chosen) is refused by the library: the block is reset to Code 39.
    EXPECT_EQ(panel->bcdSetup.Protocol, 0);
    EXPECT_EQ(panel->bcdSetup.Height, 720);
    const CBcdPdf417& p = panel->pdf417;
    // The settings are compared as one vector so that a failure prints the whole block; the order
    // of the two lists must match member for member.
    EXPECT_EQ(std::vector<int>({p.Row, p.Col, p.Eccl, p.RowAuto, p.ColAuto, p.EcclAuto, p.Truncate,
                                p.Width, p.Aspect}),
              std::vector<int>({90, 30, 1, 1, 1, 1, 0, 4, 2}));
    const CBcdQrcode& q = panel->qrcode;
    EXPECT_EQ(std::vector<int>({q.Model, q.Level, q.Mask, q.CellSize, q.SeparateKind, q.JointData,
                                q.JointSpace}),
              std::vector<int>({1, 1, -1, 4, 17, 16, 2}));
    // Protocols 0-12, the customer barcode (the postal library and its data lie beside the
    // program) and the two 2D symbologies are offered.
    for (int protocol = 0; protocol <= 12; ++protocol)
        EXPECT_TRUE(panel->IsProtocolAvailable(protocol)) << protocol;
    EXPECT_FALSE(panel->IsProtocolAvailable(13));
    EXPECT_TRUE(panel->IsProtocolAvailable(BCD_PROTOCOL_CUSTOMER));
    EXPECT_TRUE(CBcdPanel::IsAvailable());
    EXPECT_EQ(CBcdPanel::Get(), panel);
}

// A new object copies its settings from the panel at construction, so each change of the panel
// must come before the CBcdObj it is meant for. The height is taken from the rectangle and then
// held between 128 and the panel's Height: with Height 300, a rectangle of 1000 gives 300, one of
// 200 stays, and one of 50 is raised to 128.
TEST_F(BarcodeTest, NewBarcodeTakesTheDefaultsAndItsHeightIsClamped) {
    CBcdPanel* panel = CBcdPanel::Get();
    panel->bcdSetup.Protocol = 7;
    panel->bcdSetup.Height = 300;
    panel->qrcode.CellSize = 6;
    const struct { int height, expected; } cases[] = {{1000, 300}, {200, 200}, {50, 128}};
    for (const auto& c : cases) {
        CBcdObj o(CRect(0, 0, 500, c.height));
        EXPECT_EQ(o.m_position.Height(), c.expected) << c.height;
        EXPECT_EQ(o.bcdSetup.Protocol, 7);
        EXPECT_EQ(o.qrcode.CellSize, 6);
        EXPECT_FALSE(o.protocolNotChosen);
    }
    // The panel's Height has a ceiling of its own. With 5000 there and a rectangle 2000 high, the
    // object still ends at 720.
    panel->bcdSetup.Height = 5000;
    CBcdObj tall(CRect(0, 0, 500, 2000));
    EXPECT_EQ(tall.m_position.Height(), 720);
    // A default protocol of 255 gives protocol 0 and the sheet opens on the protocol page.
    panel->bcdSetup.Protocol = BCD_PROTOCOL_NONE;
    CBcdObj fresh(CRect(0, 0, 500, 300));
    EXPECT_EQ(fresh.bcdSetup.Protocol, 0);
    EXPECT_TRUE(fresh.protocolNotChosen);
}

// ------------------------------------------------------------------ availability matrix

// A program folder holding only some of the symbol libraries.
class ProgramFolder {
public:
    // Copies the named libraries into a fresh temporary folder and makes that the program folder.
    // mkdtemp overwrites the X characters in place, so the name has to be a writable array and not
    // a string literal. The folder is announced after the copies, with the trailing slash that the
    // destructor's path has too.
    explicit ProgramFolder(const std::vector<std::string>& libraries) {
        char name[] = "/tmp/zvbcd-XXXXXX";
        m_dir = mkdtemp(name);
        for (const std::string& lib : libraries)
            std::filesystem::copy_file(std::string(ZV_BIN_DIR) + "/" + lib, m_dir + "/" + lib);
        SetProgramFolder((m_dir + "/").c_str());
    }
    const std::string& Dir() const { return m_dir; }
    // Points the program back at the build's own folder before deleting this one, so later lookups
    // don't go to a path that is gone. remove_all takes an error code because an exception leaving
    // a destructor would end the test program.
    ~ProgramFolder() {
        SetProgramFolder(ZV_BIN_DIR "/");
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

private:
    std::string m_dir;
};

// Each row gives the libraries present, the protocol saved in the profile and what the panel makes
// of them. A saved protocol is kept when it can be drawn, such as 782 with the linear and PDF417
// libraries. Otherwise the default falls back to 0 if the linear library is there, or to QR Code
// if just the matrix library is left to draw something. Without the linear library even a saved
// 782 gives way to QR Code, and the insert command goes whatever else is present.
TEST_F(BarcodeTest, AvailabilityMatrixWithLibrariesPresentAndAbsent) {
    const std::string lin = "libzvlinear.so", pdf = "libzvpdf417.so", qr = "libzvmatrix.so";
    const struct Case {
        std::vector<std::string> present;
        int savedProtocol;
        BOOL linear, pdf417, qrcode;
        int defaultProtocol;
        BOOL offered; // the shell keeps the insert barcode command
    } cases[] = {
        {{lin, pdf, qr}, 7, TRUE, TRUE, TRUE, 7, TRUE},
        {{lin, pdf, qr}, 269, TRUE, TRUE, TRUE, 0, TRUE},
        {{pdf, qr}, 269, FALSE, TRUE, TRUE, BCD_PROTOCOL_QRCODE, FALSE},
        {{pdf, qr}, 782, FALSE, TRUE, TRUE, BCD_PROTOCOL_QRCODE, FALSE},
        {{qr}, 4, FALSE, FALSE, TRUE, BCD_PROTOCOL_QRCODE, FALSE},
        {{lin, qr}, 782, TRUE, FALSE, TRUE, 0, TRUE},
        {{lin}, 783, TRUE, FALSE, FALSE, 0, TRUE},
        {{lin, pdf}, 782, TRUE, TRUE, FALSE, 782, TRUE},
        {{}, 7, FALSE, FALSE, FALSE, 0, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.present.size()) + " libraries, saved " +
                     std::to_string(c.savedProtocol));
        ProgramFolder folder(c.present);
        // The order matters. A positive answer about the linear library is cached, so it has to be
        // dropped for the new folder to be looked at. The old panel must go as well, since Get
        // would return it unchanged, and the saved protocol must be in the profile before Get
        // builds the next one.
        CBcdPanel::ForgetLinearLibraryAnswer();
        m_panels.DeleteAll();
        m_profile.WriteInt("Objects\\Barcode\\Barcode", "Protocol", c.savedProtocol);
        CBcdPanel* panel = CBcdPanel::Get();
        EXPECT_EQ(panel->linearLoaded, c.linear);
        EXPECT_EQ(panel->pdf417Available, c.pdf417);
        EXPECT_EQ(panel->qrAvailable, c.qrcode);
        EXPECT_EQ(panel->bcdSetup.Protocol, c.defaultProtocol);
        EXPECT_EQ(CBcdPanel::IsAvailable(), c.offered);
        // The linear protocols stand or fall together with their library; the first, a middle one
        // and the last stand for the range 0 to 12.
        for (int protocol : {0, 7, 12})
            EXPECT_EQ(panel->IsProtocolAvailable(protocol), c.linear) << protocol;
        // An object whose protocol is not available keeps a valid mark but draws nothing,
        // and its property sheet does not open.
        auto o = NewBarcode(4, "400638133393");
        EXPECT_TRUE(o->IsValid());
        const QImage img = RenderObject(*o, 90, true);
        int dark = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                dark += qGray(img.pixel(x, y)) < 128;
        EXPECT_EQ(dark > 0, bool(c.linear));
        if (!c.linear) {
            EXPECT_FALSE(o->OnEditProperties());
        }
    }
}

// A missing library may appear later, so FALSE is asked afresh each time, while TRUE is kept. The
// inner block matters: its end puts the build's folder back, so the second question finds the
// library. The test also needs to start without a cached TRUE, or its first check would fail.
TEST_F(BarcodeTest, LinearLibraryTestCachesOnlyTrue) {
    {
        ProgramFolder empty({});
        EXPECT_FALSE(CBcdPanel::IsLinearLibraryPresent());
    }
    EXPECT_TRUE(CBcdPanel::IsLinearLibraryPresent());
    ProgramFolder empty({});
    EXPECT_TRUE(CBcdPanel::IsLinearLibraryPresent()); // cached once found
}

TEST_F(BarcodeTest, PrinterWithoutBarcodeCapabilityOffersNone) {
    // The two answers 0x40 and 0x41 differ in bit 0 alone, so that bit decides whether the printer
    // can take barcodes.
    SetBcdPrinterCapsQuery([] { return 0x40; });
    EXPECT_FALSE(CBcdPanel::IsAvailable());
    SetBcdPrinterCapsQuery([] { return 0x41; });
    EXPECT_TRUE(CBcdPanel::IsAvailable());
    SetBcdPrinterCapsQuery([] { return -1; }); // no model information: the library decides
    EXPECT_TRUE(CBcdPanel::IsAvailable());
}

TEST_F(BarcodeTest, AlternativeMarkersWithdrawCode128) {
    // The marker kind is a string resource read while the panel is being built. The loader answers
    // for that one id and is removed right after Get; the panel keeps what it read, as the checks
    // that follow show.
    CString::SetStringLoader([](UINT id, CString& out) {
        if (id != IDS_BCD_MARKER_KIND)
            return false;
        out = "12";
        return true;
    });
    CBcdPanel* panel = CBcdPanel::Get();
    CString::SetStringLoader(nullptr);
    EXPECT_TRUE(panel->alternativeMarkers);
    EXPECT_FALSE(panel->IsProtocolAvailable(7));
    EXPECT_FALSE(panel->IsProtocolAvailable(8));
    EXPECT_TRUE(panel->IsProtocolAvailable(6));
    auto o = NewBarcode(0, "AB12");
    o->rangeCount = 1;
    // Ranges are half open: {2, 4} covers the characters at 2 and 3. On the page the alternative
    // markers are the single characters > and <, put before index 2 and after index 3, so AB12
    // reads AB>12<.
    o->numberRanges[0] = {2, 4};
    CBcdDataPage page;
    o->ExchangeDataPage(page, FALSE);
    EXPECT_EQ(page.text, "AB>12<");
}

// ------------------------------------------------------------------ archive

TEST_F(BarcodeTest, RecordFixturesReadAndWriteBackByteForByte) {
    const struct Case {
        const char* file;
        int protocol;
        const char* data;
        int rangeCount;
        bool valid;
    } cases[] = {
        {"code128.rec", 7, "LABEL-000042", 1, true},
        {"codabar.rec", 6, "C40156C", 0, true},
        {"pdf417.rec", BCD_PROTOCOL_PDF417, "SHIP000 TO DOCK 7, PALLET 12 OF 40", 1, true},
        {"qrcode.rec", BCD_PROTOCOL_QRCODE, "SERIAL-0001-ALPHA-BRAVO-CHARLIE-DELTA", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes bytes = ReadBarcodeFixture(c.file);
        ASSERT_FALSE(bytes.empty());
        CBcdObj o;
        // Loading also makes the symbol: the validity below is checked without a call to
        // Regenerate. That is why the rectangle can differ from the stored one, while data, ranges
        // and settings have to come back exactly.
        ASSERT_TRUE(LoadRecord(o, bytes));
        EXPECT_EQ(o.bcdSetup.Protocol, c.protocol);
        EXPECT_EQ(o.data, c.data);
        EXPECT_EQ(o.rangeCount, c.rangeCount);
        EXPECT_EQ(o.IsValid(), c.valid);
        // The rectangle follows the symbol; everything after it is written back as read.
        const Bytes out = StoreRecord(o);
        EXPECT_EQ(Bytes(out.begin() + 16, out.end()), Bytes(bytes.begin() + 16, bytes.end()));
    }
    CBcdObj codabar;
    ASSERT_TRUE(LoadRecord(codabar, ReadBarcodeFixture("codabar.rec")));
    EXPECT_EQ(codabar.bcdSetup.StartStop, 3);
    EXPECT_EQ(codabar.bcdSetup.Char, 0);
    EXPECT_EQ(codabar.bcdSetup.CheckDigit, 1);
    EXPECT_EQ(codabar.m_nRotation, 90);
    CBcdObj pdf;
    ASSERT_TRUE(LoadRecord(pdf, ReadBarcodeFixture("pdf417.rec")));
    EXPECT_EQ(pdf.pdf417.Col, 5);
    EXPECT_EQ(pdf.pdf417.ColAuto, 0);
    EXPECT_EQ(pdf.pdf417.Eccl, 2);
    // PDF417 codewords and the start pattern are 17 modules wide and the stop pattern is 18. Five
    // data columns plus start and two row indicators make 17 x 8 = 136, and the stop brings the
    // row to 154.
    EXPECT_EQ(pdf.pdfColumns, 17 * (5 + 3) + 18); // start, two indicators, data, stop
    CBcdObj qr;
    ASSERT_TRUE(LoadRecord(qr, ReadBarcodeFixture("qrcode.rec")));
    EXPECT_EQ(qr.qrcode.Level, 2);
    EXPECT_EQ(qr.qrcode.SeparateKind, 8);
    EXPECT_EQ(qr.qrPartCount, 3);
}

// The settings are changed after the symbol was made and the object is stored as it stands, so
// this checks what the record carries, not what the symbol shows. Height and Reserved are the
// exceptions: neither 333 nor 9 comes back.
TEST_F(BarcodeTest, WritingThenReadingKeepsSettingsButNotHeight) {
    auto o = NewBarcode(6, "A1234B");
    o->bcdSetup.StartStop = 3;
    o->bcdSetup.Height = 333;
    o->bcdSetup.Reserved = 9;
    o->bcdSetup.Ratio = 2;
    o->rangeCount = 1;
    o->numberRanges[0] = {1, 5};
    const Bytes bytes = StoreRecord(*o);
    // StartStop 3 is stored as 0x00030000 in the ninth word after the head and the reserved word.
    const size_t at = CZvObj::kRecordHeadSize + 2 + 8 * 4;
    EXPECT_EQ(Bytes(bytes.begin() + long(at), bytes.begin() + long(at) + 4), Bytes({0, 0, 3, 0}));
    CBcdObj back;
    // A value unlike both the stored 333 and the default 720 shows that loading leaves the
    // object's own Height alone.
    back.bcdSetup.Height = 500;
    ASSERT_TRUE(LoadRecord(back, bytes));
    EXPECT_EQ(back.bcdSetup.StartStop, 3);
    EXPECT_EQ(back.bcdSetup.Ratio, 2);
    EXPECT_EQ(back.bcdSetup.Height, 500);
    EXPECT_EQ(back.bcdSetup.Reserved, 0);
    EXPECT_EQ(back.rangeCount, 1);
    EXPECT_EQ(back.data, "A1234B");
}

// ImportOld returns the number of bytes it used, or 0 when the record is cut short. Each expected
// total is a 24-byte head, 2 more bytes and the body: 80 for the 54-byte form and 139 for the
// 113-byte form. The second argument is the version and selects the form, 1 for the shorter and 3
// for the other two.
TEST_F(BarcodeTest, OlderRecordsAtEveryVersion) {
    LegacyLayoutRecord layout;
    layout.resolution = 180;
    {
        Bytes b = ReadBarcodeFixture("old54.rec");
        CMemFile f(b.data(), UINT(b.size()));
        CBcdObj o;
        EXPECT_EQ(o.ImportOld(&f, 1, &layout), 24u + 2 + 54);
        EXPECT_EQ(o.bcdSetup.Protocol, 0);
        EXPECT_EQ(o.bcdSetup.LengthAuto, 1);
        EXPECT_EQ(o.bcdSetup.Length, 30);
        EXPECT_EQ(o.bcdSetup.CheckDigit, 1);
        EXPECT_EQ(o.data, "AB12");
        ASSERT_EQ(o.rangeCount, 1);
        EXPECT_EQ(o.numberRanges[0], (std::array<int, 2>{0, 4}));
        EXPECT_TRUE(o.IsValid());
    }
    {
        Bytes b = ReadBarcodeFixture("old113.rec");
        CMemFile f(b.data(), UINT(b.size()));
        CBcdObj o;
        EXPECT_EQ(o.ImportOld(&f, 3, &layout), 24u + 2 + 113);
        EXPECT_EQ(o.bcdSetup.Protocol, 7);
        EXPECT_EQ(o.bcdSetup.LengthAuto, 0);
        EXPECT_EQ(o.bcdSetup.Length, 12);
        EXPECT_EQ(o.bcdSetup.Char, 0);
        // The older records keep the numbering markers inside the data. Import takes them out and
        // turns them into ranges over the remaining text: in NO12-7 the pair {2, 4} is 12 and {5,
        // 6} is the final 7.
        EXPECT_EQ(o.data, "NO12-7");
        ASSERT_EQ(o.rangeCount, 2);
        EXPECT_EQ(o.numberRanges[0], (std::array<int, 2>{2, 4}));
        EXPECT_EQ(o.numberRanges[1], (std::array<int, 2>{5, 6}));
    }
    {
        Bytes b = ReadBarcodeFixture("oldqr.rec");
        CMemFile f(b.data(), UINT(b.size()));
        CBcdObj o;
        // A QR record has a fixed part of 20 bytes followed by as many data bytes as it states,
        // here the 16 of QR-OLD-RECORD-42, so the total depends on the content.
        EXPECT_EQ(o.ImportOld(&f, 3, &layout), 24u + 2 + 20 + 16);
        EXPECT_EQ(o.bcdSetup.Protocol, BCD_PROTOCOL_QRCODE);
        EXPECT_EQ(o.qrcode.CellSize, 4);
        EXPECT_EQ(o.qrcode.Level, 2);
        EXPECT_EQ(o.qrcode.Model, 0);
        EXPECT_EQ(o.qrcode.SeparateFlag, 1);
        // 0x18 sets bits 3 and 4, which select the hyphen and the line break as separators.
        EXPECT_EQ(o.qrcode.SeparateKind, 0x18);
        EXPECT_EQ(o.data, "QR-OLD-RECORD-42");
        EXPECT_TRUE(o.IsValid());
    }
    // Short reads drop the object.
    for (const char* name : {"old54.rec", "old113.rec", "oldqr.rec"}) {
        Bytes b = ReadBarcodeFixture(name);
        // Losing one byte at the very end is the hardest short read to notice, since everything
        // before it still parses.
        b.pop_back();
        CMemFile f(b.data(), UINT(b.size()));
        CBcdObj o;
        EXPECT_EQ(o.ImportOld(&f, std::string(name) == "old54.rec" ? 1 : 3, &layout), 0u) << name;
    }
}

TEST_F(BarcodeTest, OlderRecordsBeyondTheObjectsArraysAreCut) {
    LegacyLayoutRecord layout;
    layout.resolution = 180;
    // 40 marker pairs in a 113-byte record: the first 30 become ranges, all markers go.
    Bytes b = ReadBarcodeFixture("old113.rec");
    // The data area of the 113-byte form starts 18 bytes into the body, at offset 44, and is 91
    // bytes long. It is cleared first so that nothing of the fixture's own text is left behind the
    // pairs.
    const size_t data = 24 + 2 + 18;
    std::fill(b.begin() + long(data), b.begin() + long(data) + 91, 0);
    // Each group is an opening marker, one digit and a closing marker. Thirty groups fill 90 bytes
    // and the last byte stays zero. Import strips the 60 marker bytes, which leaves 30 digits and
    // 30 ranges of one character each.
    for (int i = 0; i < 30; ++i) { // 30 x 3 bytes = 90 of the 91 data bytes
        b[data + size_t(i) * 3] = 0xD5;
        b[data + size_t(i) * 3 + 1] = BYTE('0' + i % 10);
        b[data + size_t(i) * 3 + 2] = 0xD6;
    }
    CMemFile f(b.data(), UINT(b.size()));
    CBcdObj o;
    EXPECT_EQ(o.ImportOld(&f, 3, &layout), 24u + 2 + 113);
    EXPECT_EQ(o.rangeCount, 30);
    EXPECT_EQ(o.data.GetLength(), 30);
    // A QR record claiming 9000 data bytes is cut to what the encoder takes.
    Bytes q = ReadBarcodeFixture("oldqr.rec");
    // The fixture's 16 data bytes are cut off, the length at offset 10 of the fixed part is set to
    // 9000 (0x2328, low byte 0x28 first), and 9000 letters are added so that the record really is
    // as long as it claims.
    q.resize(24 + 2 + 20);
    q[24 + 2 + 10] = BYTE(9000 & 0xFF);
    q[24 + 2 + 11] = BYTE(9000 >> 8);
    q.resize(q.size() + 9000, 'A');
    CMemFile fq(q.data(), UINT(q.size()));
    CBcdObj oq;
    // The count covers all 9000 bytes although fewer are kept. A reader going through several
    // records needs the end of this one, not the end of the part that was used.
    EXPECT_EQ(oq.ImportOld(&fq, 3, &layout), 24u + 2 + 20 + 9000);
    EXPECT_EQ(oq.data.GetLength(), kBcdQrMaxData);
}

// Hostile records: each is refused by the archive, or read into an object whose ranges lie
// inside its data and whose symbol was made or marked invalid.
TEST_F(BarcodeTest, HostileRecordsAreRefusedOrMadeSafe) {
    const Bytes base = ReadBarcodeFixture("code128.rec");
    const Bytes qr = ReadBarcodeFixture("qrcode.rec");
    // The range count follows the nine setup words, 36 bytes in all. The start of the first range
    // is 4 bytes after the count and its end 8 bytes after. In a QR record the symbology's own
    // settings begin at this same offset, which is where the QR rows below count from.
    const size_t countAt = CZvObj::kRecordHeadSize + 2 + 36;
    // Returns a copy of the record with one little-endian 32-bit word replaced. The bytes are
    // taken by value, so the two base records stay intact for the other rows.
    auto with32 = [](Bytes b, size_t at, DWORD v) {
        for (int i = 0; i < 4; ++i)
            b[at + size_t(i)] = BYTE(v >> (8 * i));
        return b;
    };
    // A row marked unreadable must fail to load, because its counts or lengths can't be trusted to
    // find the rest of the record. The others hold bad values in a sound layout and must load. For
    // the negative start, 0xFFFFFFF0 read as a signed number is -16. The last row starts at the
    // length byte in front of the twelve characters of LABEL-000042, hence 13 from the end.
    const struct Case {
        const char* what;
        Bytes bytes;
        bool readable;
    } cases[] = {
        {"31 ranges", with32(base, countAt, 31), false},
        {"range count 2^32-1", with32(base, countAt, 0xFFFFFFFF), false},
        {"range beyond the data", with32(base, countAt + 8, 400), true},
        {"range start after its end", with32(base, countAt + 4, 11), true},
        {"negative range start", with32(base, countAt + 4, 0xFFFFFFF0), true},
        {"protocol 0xFFFF", with32(base, CZvObj::kRecordHeadSize + 2, 0xFFFF), true},
        {"width index 99", with32(base, CZvObj::kRecordHeadSize + 2 + 8, 99), true},
        {"QR cell size 2^31-1", with32(qr, CZvObj::kRecordHeadSize + 2 + 36 + 16, 0x7FFFFFFF),
         true},
        {"QR 1000 linked symbols", with32(qr, CZvObj::kRecordHeadSize + 2 + 36 + 28 + 1 + 4, 1000),
         true},
        {"QR spacing 2^31-1",
         with32(qr, CZvObj::kRecordHeadSize + 2 + 36 + 28 + 1 + 12, 0x7FFFFFFF), true},
        {"QR level 9", with32(qr, CZvObj::kRecordHeadSize + 2 + 36 + 4, 9), true},
        {"data length beyond the record", with32(base, base.size() - 13, 0x41FFFFFF), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CBcdObj o;
        ASSERT_EQ(LoadRecord(o, c.bytes), c.readable);
        if (!c.readable)
            continue;
        // This has to stop the test and not merely report, since the loop below would otherwise
        // index past the object's array of ranges.
        ASSERT_LE(o.rangeCount, kBcdMaxRanges);
        // The rule for ranges in a loaded object is 0 <= start < end <= data length. Code that
        // steps numbers or places markers indexes the data by these values.
        for (int k = 0; k < o.rangeCount; ++k) {
            EXPECT_GE(o.numberRanges[size_t(k)][0], 0);
            EXPECT_LT(o.numberRanges[size_t(k)][0], o.numberRanges[size_t(k)][1]);
            EXPECT_LE(o.numberRanges[size_t(k)][1], o.data.GetLength());
        }
        // The rectangle must stay bounded whatever the cell size or spacing in the record: a cell
        // size of 2^31-1 multiplied out would overflow the coordinates. Stepping and drawing then
        // use the loaded object the way a label would.
        EXPECT_LE(o.m_position.Width(), 1 << 20);
        o.StepNumbering(3);
        QImage img = RenderObject(o, 72, true);
        EXPECT_FALSE(img.isNull());
    }
    // Every prefix of every fixture is refused or read.
    for (const char* name : {"code128.rec", "pdf417.rec", "qrcode.rec", "codabar.rec"}) {
        const Bytes full = ReadBarcodeFixture(name);
        // The lengths run from 0 to one byte less than the full record, so empty input and the
        // loss of the final byte are both covered, and each of these has to be refused.
        for (size_t n = 0; n < full.size(); ++n) {
            CBcdObj o;
            EXPECT_FALSE(LoadRecord(o, Bytes(full.begin(), full.begin() + long(n))))
                << name << " " << n;
        }
    }
}

TEST_F(BarcodeTest, TypedQrDataFromALabelIsCutToTheEncodersLimit) {
    auto o = NewBarcode(BCD_PROTOCOL_QRCODE, "x");
    // Assigning the member directly goes round SetText, so 8000 digits reach the record uncut and
    // the limit has to be applied on reading. The largest QR Code holds 7089 digits, fewer than
    // the 7366 that are kept, so the symbol can't be made.
    o->data = CString(std::string(8000, '7'));
    const Bytes bytes = StoreRecord(*o);
    CBcdObj back;
    ASSERT_TRUE(LoadRecord(back, bytes));
    EXPECT_EQ(back.data.GetLength(), kBcdQrMaxData);
    // No version holds 7366 digits: the symbol is marked invalid, nothing overflows.
    EXPECT_FALSE(back.IsValid());
}

// The data arrives through a merge field, which puts 6000 letters in place of the typed x. The
// first check shows that the object was valid before, so the merged text alone is what makes it
// fail.
TEST_F(BarcodeTest, OverlongPdf417DataIsRefused) {
    auto o = NewBarcode(BCD_PROTOCOL_PDF417, "x");
    EXPECT_TRUE(o->IsValid());
    OneFieldMerge merge("F", std::string(6000, 'A').c_str());
    o->m_pMergeField = merge.field;
    o->Merge(&merge, FALSE);
    EXPECT_FALSE(o->IsValid());
    // merge is declared after o and is destroyed first, so the link is cut here and the object
    // doesn't outlive a field it still points to.
    o->m_pMergeField = nullptr;
}

// ------------------------------------------------------------------ numbering

TEST_F(BarcodeTest, NumberingTable) {
    // The double-byte characters of the text objects' table (the editor
    // reads them from its strings).
    CTextObj::s_charClass = {0x824F, 0x8258, 0x8260, 0x8279, 0x8281, 0x829A, 0x8140};
    // Shift-JIS full-width digits and letters, each two bytes long. Positions in the ranges count
    // bytes, so a range over two full-width digits is {0, 4}.
    const std::string fz = "\x82\x4F", f1 = "\x82\x50", f8 = "\x82\x57", f9 = "\x82\x58";
    const std::string fA = "\x82\x60", fB = "\x82\x61", fZ = "\x82\x79", fa = "\x82\x81",
                      fz2 = "\x82\x9A";
    const std::string fblank = "\x81\x40";
    // Stepping works from the right end of a range to the left, like a counter. Nine becomes 0 and
    // carries, z becomes a and carries, a blank counts as the place before 1, and characters such
    // as the hyphen are passed over. A carry at the left edge is lost: 99-99 with the range {3, 5}
    // becomes 99-00. LOT-098 stepped three times goes through 099 and 100 to 101. The letters
    // inside [NUL] must not be counted as letters, and Codabar's A and B stay because they are
    // start and stop characters.
    const struct Case {
        const char* what;
        int protocol;
        std::string data;
        std::vector<std::array<int, 2>> ranges;
        int steps;
        std::string expected;
    } cases[] = {
        {"A9 up", 783, "A9", {{0, 2}}, 1, "B0"},
        {"Z9 up loses the carry", 783, "Z9", {{0, 2}}, 1, "A0"},
        {"09 down", 783, "09", {{0, 2}}, -1, "08"},
        {"00 down wraps", 783, "00", {{0, 2}}, -1, "99"},
        {"blank 9 up", 783, " 9", {{0, 2}}, 1, "10"},
        {"two blanks up", 783, "  ", {{0, 2}}, 1, " 1"},
        {"hyphen passed by the carry", 783, "1-9", {{0, 3}}, 1, "2-0"},
        {"lower z up", 783, "az", {{0, 2}}, 1, "ba"},
        {"b down", 783, "xb", {{0, 2}}, -1, "xa"},
        {"a down carries", 783, "ba", {{0, 2}}, -1, "az"},
        {"three steps", 783, "LOT-098", {{4, 7}}, 3, "LOT-101"},
        {"only the range", 783, "99-99", {{3, 5}}, 1, "99-00"},
        {"two ranges", 783, "19 29", {{0, 2}, {3, 5}}, 1, "20 30"},
        {"full-width 9 up", 783, f1 + f9, {{0, 4}}, 1, "\x82\x51" + fz},
        {"full-width blank up", 783, fblank, {{0, 2}}, 1, f1},
        {"full-width Z up", 783, fZ, {{0, 2}}, 1, fA},
        {"full-width z up", 783, fz2, {{0, 2}}, 1, fa},
        {"full-width A up", 783, fA, {{0, 2}}, 1, fB},
        {"full-width 0 down", 783, f1 + fz, {{0, 4}}, -1, fz + f9},
        {"full-width A down", 783, fA, {{0, 2}}, -1, fZ},
        {"full-width 9 down", 783, f9, {{0, 2}}, -1, f8},
        {"mixed widths", 783, "1" + f9, {{0, 3}}, 1, "2" + fz},
        {"NUL token not stepped", 783, "9[NUL]9", {{0, 7}}, 1, "0[NUL]0"},
        {"NUL token counted down", 783, "1[NUL]0", {{0, 7}}, -1, "0[NUL]9"},
        {"NUL token passes the carry", 783, "1[NUL]9", {{0, 7}}, 1, "2[NUL]0"},
        {"Codabar letters kept", 6, "A199B", {{0, 5}}, 1, "A200B"},
        {"range cutting a character is dropped", 783, "1" + f9, {{0, 2}}, 1, "1" + f9},
        {"range beyond the data is dropped", 783, "19", {{0, 9}}, 1, "19"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto o = NewBarcode(c.protocol, "1");
        // The data is set as raw bytes and the ranges are set after it, without a regeneration.
        // Ranges that cut a double-byte character or pass the end therefore reach StepNumbering
        // unchecked, and it has to leave the data as it was.
        o->data.str() = c.data;
        o->rangeCount = int(c.ranges.size());
        for (size_t k = 0; k < c.ranges.size(); ++k)
            o->numberRanges[k] = c.ranges[k];
        o->StepNumbering(c.steps);
        EXPECT_EQ(o->data.str(), c.expected);
    }
}

TEST_F(BarcodeTest, NumberingStepRegeneratesTheSymbol) {
    auto o = NewBarcode(7, "N0099");
    o->rangeCount = 1;
    o->numberRanges[0] = {1, 5};
    EXPECT_TRUE(o->Query(ZV_QUERY_NUMBERING, 0, nullptr));
    o->StepNumbering(1);
    EXPECT_EQ(o->data, "N0100");
    // The text handed to the encoder is compared as well: the object's data could have moved on to
    // N0100 while the symbol still showed N0099.
    EXPECT_EQ(std::string(o->param->data, o->param->dataLength), "N0100");
}

// ------------------------------------------------------------------ markers and pages

TEST_F(BarcodeTest, MarkerRoundTrips) {
    // The markers of linear data are the single bytes 0xD5 and 0xD6. 2D data uses the
    // two-character pairs [> and <] instead.
    const std::string o5 = "\xD5", c6 = "\xD6";
    const struct Case {
        int protocol;
        std::string data;
        std::vector<std::array<int, 2>> ranges;
        std::string text;
    } cases[] = {
        {7, "AB12", {{2, 4}}, "AB" + o5 + "12" + c6},
        {7, "1234", {{0, 2}, {2, 4}}, o5 + "12" + c6 + o5 + "34" + c6},
        {7, "1234", {{0, 1}, {3, 4}}, o5 + "1" + c6 + "23" + o5 + "4" + c6},
        {BCD_PROTOCOL_QRCODE, "QR42", {{2, 4}}, "QR[>42<]"},
        {BCD_PROTOCOL_PDF417, "AB", {{0, 2}}, "[>AB<]"},
        {0, "NONE", {}, "NONE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto o = NewBarcode(c.protocol, "1");
        o->data.str() = c.data;
        o->rangeCount = int(c.ranges.size());
        for (size_t k = 0; k < c.ranges.size(); ++k)
            o->numberRanges[k] = c.ranges[k];
        CBcdDataPage page;
        // FALSE copies from the object to the page and TRUE from the page to the object. The
        // second object starts with other data and no ranges, so whatever it holds afterwards came
        // from the page's text.
        o->ExchangeDataPage(page, FALSE);
        EXPECT_EQ(page.text.str(), c.text);
        EXPECT_EQ(page.rangeCount, int(c.ranges.size()));
        auto back = NewBarcode(c.protocol, "1");
        back->ExchangeDataPage(page, TRUE);
        EXPECT_EQ(back->data.str(), c.data);
        ASSERT_EQ(back->rangeCount, int(c.ranges.size()));
        for (size_t k = 0; k < c.ranges.size(); ++k)
            EXPECT_EQ(back->numberRanges[k], c.ranges[k]);
    }
}

TEST_F(BarcodeTest, DataPageTogglesRangesAndChecksCodabarLetters) {
    auto o = NewBarcode(BCD_PROTOCOL_QRCODE, "LOT42");
    CBcdDataPage page;
    o->ExchangeDataPage(page, FALSE);
    // Marking 42 puts [> in front, which moves the digits from 3-5 to 5-7 in the page's text. The
    // second call uses the moved positions; choosing an already marked range takes its markers
    // away.
    EXPECT_TRUE(page.ToggleRange(3, 5));
    EXPECT_EQ(page.text, "LOT[>42<]");
    EXPECT_TRUE(page.ToggleRange(5, 7));
    EXPECT_EQ(page.text, "LOT42");
    EXPECT_EQ(page.rangeCount, 0);
    // The first and last characters must be capital start and stop letters, and none may stand
    // between them. Small letters don't count, and empty data passes.
    const struct {
        const char* data;
        int message;
    } codabar[] = {{"A123B", 0},
                   {"123B", IDS_BCD_START_STOP_ENDS},
                   {"A12C3B", IDS_BCD_START_STOP_INSIDE},
                   {"a123B", IDS_BCD_START_STOP_ENDS},
                   {"", 0}};
    for (const auto& c : codabar)
        EXPECT_EQ(CBcdObj::CheckStartStop(c.data, FALSE), c.message) << c.data;
    // The literal is split because a hex escape takes in every hex digit after it, and A12B would
    // be read as part of the code. The check looks past the markers, so the A behind the opening
    // one still counts as the first character.
    EXPECT_EQ(CBcdObj::CheckStartStop("\xD5"
                                      "A12B\xD6",
                                      FALSE),
              0);
}

// The last column follows the closing markers that are removed. An opening marker without a
// partner goes too but isn't counted, as in A[>12B, which loses its marker with 0 dropped.
TEST_F(BarcodeTest, DataEditKeepsMarkersInWholePairs) {
    const struct Case {
        const char* typed;
        const char* kept;
        int ranges, dropped;
    } cases[] = {
        {"A[>12<]B", "A[>12<]B", 1, 0},
        {"A[>12B", "A12B", 0, 0},     // no closing marker
        {"A12<]B", "A12B", 0, 1},     // no opening marker
        {"A[><]B", "AB", 0, 1},       // empty range
        {"[>1[>2<]", "1[>2<]", 1, 0}, // another opening marker first
        {"[>1<]2<]", "[>1<]2", 1, 1}, // another closing marker first
        {"[>1<][>2<]", "[>1<][>2<]", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        auto o = NewBarcode(BCD_PROTOCOL_QRCODE, "x");
        CBcdDataPage page;
        o->ExchangeDataPage(page, FALSE);
        // Starting from -1 shows that the call writes the count even when nothing was dropped.
        int dropped = -1;
        EXPECT_EQ(page.PairMarkers(c.typed, &dropped), c.kept);
        EXPECT_EQ(page.rangeCount, c.ranges);
        EXPECT_EQ(dropped, c.dropped);
        // Markers don't use up the data limit: a pair [> and <] takes four characters, so the edit
        // field allows four more for each range.
        EXPECT_EQ(page.TextLimit(), kBcdQrMaxData + 4 * c.ranges);
    }
    // The palette: a code 0 is "[NUL]" in 2D data, named like code 0 at the caret; linear
    // data takes the bytes from 0xB0 and stops at the length limit.
    auto qr = NewBarcode(BCD_PROTOCOL_QRCODE, "AB");
    CBcdDataPage page;
    qr->ExchangeDataPage(page, FALSE);
    int caret = 0;
    // The two positions are the selection to replace; equal ones just insert. The token [NUL] is
    // five characters long, so the caret moves from 1 to 6.
    EXPECT_TRUE(page.InsertCode(0, 1, 1, &caret));
    EXPECT_EQ(page.text, "A[NUL]B");
    EXPECT_EQ(caret, 6);
    EXPECT_EQ(page.CharNameIndex(caret), 0);
    EXPECT_TRUE(page.InsertCode(0x1D, 7, 7, &caret));
    EXPECT_EQ(page.CharNameIndex(caret), 0x1D);
    // The name belongs to the character on the left of the caret. At 1 that is the A, which has no
    // name in the palette, although the token starts right there.
    EXPECT_EQ(page.CharNameIndex(1), -1);
    auto ean = NewBarcode(7, "ABC");
    ean->bcdSetup.LengthAuto = 0;
    ean->bcdSetup.Length = 4;
    CBcdDataPage linear;
    ean->ExchangeDataPage(linear, FALSE);
    EXPECT_EQ(linear.codeBase, 0xB0);
    // The byte inserted is 0xD2, and the name index is counted from codeBase, which gives 0x22.
    // This is the fourth character, so the next insertion meets the fixed length.
    EXPECT_TRUE(linear.InsertCode(0xB0 + 0x22, 3, 3, &caret));
    EXPECT_EQ(linear.CharNameIndex(caret), 0x22);
    EXPECT_FALSE(linear.InsertCode(0xB1, 4, 4, &caret)); // at its length of 4
}

// The buttons don't carry the stored numbers. The ratio runs backwards, with Ratio 2 at button 0
// and Ratio 0 at button 2. Align 0 is button 1, yet button 3 stores 3, so that mapping is no
// simple offset either.
TEST_F(BarcodeTest, SettingsPagesExchange) {
    auto o = NewBarcode(0, "ABC");
    o->bcdSetup.Ratio = 2;
    o->bcdSetup.Align = 0;
    CBcdSetupPage setup;
    o->ExchangeSetupPage(setup, FALSE);
    EXPECT_EQ(setup.ratioButton, 0);
    EXPECT_EQ(setup.alignButton, 1);
    setup.ratioButton = 2;
    setup.alignButton = 3;
    o->ExchangeSetupPage(setup, TRUE);
    EXPECT_EQ(o->bcdSetup.Ratio, 0);
    EXPECT_EQ(o->bcdSetup.Align, 3);

    o->pdf417.Width = 6;
    CBcdPdf417Page pdf;
    o->ExchangePdf417Page(pdf, FALSE);
    // The width buttons stand for 2, 4 and 6: button 2 gives (2 + 1) x 2 = 6 and button 0 gives 2.
    EXPECT_EQ(pdf.widthButton, 2);
    pdf.widthButton = 0;
    pdf.ColAuto = 0;
    pdf.Col = 31;
    // Validate returns the id of the control at fault, or 0 when the page can be accepted. PDF417
    // allows 30 data columns at most.
    EXPECT_EQ(pdf.Validate(), UINT(IDC_PDF417_COLS));
    pdf.Col = 30;
    EXPECT_EQ(pdf.Validate(), 0u);
    EXPECT_FALSE(pdf.IsRowEnabled());
    o->ExchangePdf417Page(pdf, TRUE);
    EXPECT_EQ(o->pdf417.Width, 2);

    // Each separator box is one bit: 0x21 is bit 0 and bit 5. Bit 5 is the user's own separator,
    // so with separation switched on an empty SeparateChar is refused. Clearing box 0 and setting
    // box 3 leaves bits 3 and 5, which is 0x28.
    o->qrcode.SeparateKind = 0x21;
    CBcdQrcodePage qr;
    o->ExchangeQrcodePage(qr, FALSE);
    EXPECT_TRUE(qr.separators[0]);
    EXPECT_TRUE(qr.separators[5]);
    EXPECT_FALSE(qr.separators[4]);
    qr.SeparateFlag = 1;
    EXPECT_EQ(qr.Validate(), UINT(IDS_BCD_SEPARATOR_EMPTY));
    qr.SeparateChar = "/";
    EXPECT_EQ(qr.Validate(), 0u);
    qr.separators[0] = FALSE;
    qr.separators[3] = TRUE;
    qr.JointFlag = 1;
    qr.JointAuto = 1;
    EXPECT_FALSE(qr.IsJointCountEnabled());
    o->ExchangeQrcodePage(qr, TRUE);
    EXPECT_EQ(o->qrcode.SeparateKind, 0x28);

    CBcdProtocolPage protocol;
    o->ExchangeProtocolPage(protocol, FALSE);
    EXPECT_EQ(protocol.startProtocol, 0);
    const std::vector<int> offered = CBcdProtocolPage::OfferedProtocols();
    // 0-12, the customer barcode, PDF417 and QR Code.
    EXPECT_EQ(offered.size(), 16u);
    EXPECT_EQ(std::count(offered.begin(), offered.end(), int(BCD_PROTOCOL_CUSTOMER)), 1);
    EXPECT_EQ(offered.back(), BCD_PROTOCOL_QRCODE);
}

// Automatic QR joining: the label's printable height (its paper inside the margins, by
// orientation) decides how many linked symbols the data is split into.
TEST_F(BarcodeTest, AutomaticJoiningFitsThePrintableHeight) {
    CLayoutSheet layout(nullptr);
    layout.m_nWidth = 1000;
    layout.m_nLength = 3000;
    layout.m_margins = CRect(10, 20, 30, 40); // left, top, right, bottom
    // Upright, the height is the paper's length less top and bottom: 3000 - 20 - 40 = 2940. On its
    // side, the paper's width takes that place and the left and right margins count: 1000 - 30 -
    // 10 = 960.
    const struct {
        BOOL portrait;
        int height;
    } sheets[] = {{TRUE, 3000 - 20 - 40}, {FALSE, 1000 - 30 - 10}};
    for (const auto& c : sheets) {
        layout.m_bPortrait = c.portrait;
        EXPECT_EQ(BcdPrintableHeight(layout), c.height) << c.portrait;
    }
    layout.m_margins = CRect(600, 0, 600, 0); // across a landscape label: left and right
    layout.m_bPortrait = FALSE;
    EXPECT_EQ(BcdPrintableHeight(layout), 0); // margins past the paper: nothing, not negative
    EXPECT_EQ(BcdDocumentPrintableHeight(nullptr), 0); // no document and none active

    // The variable is static so that the lambda can read it without a capture and still serve as a
    // plain function. make sets it before the symbol is generated, because the split is decided
    // during generation.
    static int available = 0;
    CBcdObj::SetPrintableHeightQuery([](IObjDocument*) { return available; });
    const std::string text(300, 'Q');
    auto make = [&](int height) {
        available = height;
        auto o = std::make_unique<CBcdObj>(CRect(0, 0, 1000, 400));
        o->bcdSetup.Protocol = BCD_PROTOCOL_QRCODE;
        o->qrcode.CellSize = 2;
        o->qrcode.JointFlag = 1;
        o->qrcode.JointAuto = 1;
        o->SetText(text.c_str(), 0);
        o->ResetQrParts(TRUE);
        o->Regenerate();
        return o;
    };
    // With far more height than needed the data stays in one symbol. Its height then serves as the
    // measure for the limits below, so the test doesn't depend on the symbol's exact size.
    const auto one = make(100000);
    ASSERT_TRUE(one->IsValid());
    EXPECT_EQ(one->qrPartCount, 1);
    const int whole = one->m_position.Height();
    // Linked symbols stand side by side, so a split into smaller ones lowers the height. One unit
    // less than the single symbol needs is enough to force it.
    for (int height : {whole - 1, whole * 2 / 3}) {
        SCOPED_TRACE(height);
        const auto o = make(height);
        ASSERT_TRUE(o->IsValid());
        EXPECT_GT(o->qrPartCount, 1);
        EXPECT_LE(o->m_position.Height(), height);
        // The parts hold the whole message between them.
        int sum = 0;
        // The second number of each part is its length. The lengths must add up to the 300
        // characters, or the split would have lost or doubled some.
        for (int i = 0; i < o->qrPartCount; ++i)
            sum += o->qrParts[size_t(i)][1];
        EXPECT_EQ(sum, int(text.size()));
    }
    // A height no split reaches: the most parts the data allows, as the last encoding.
    const auto most = make(whole / 2);
    ASSERT_TRUE(most->IsValid());
    // Sixteen is the most symbols that QR Code can link. The result still counts as valid although
    // it is higher than the limit.
    EXPECT_EQ(most->qrPartCount, 16);
    // The query belongs to the class and not to an object, so it would stay in force for later
    // tests.
    CBcdObj::SetPrintableHeightQuery(nullptr);
}

// The marker [> doesn't count towards the QR limit of 7366, so 7368 characters with it pass while
// 7367 letters fail. For PDF417, empty data is refused when the last argument is 1 and accepted
// when it is 0.
TEST_F(BarcodeTest, QrAndPdf417DataChecks) {
    CString out;
    EXPECT_TRUE(CBcdQrcode::CheckData(783, CString(std::string(7366, 'a')), out, 1));
    EXPECT_FALSE(CBcdQrcode::CheckData(783, CString(std::string(7367, 'a')), out, 1));
    EXPECT_TRUE(CBcdQrcode::CheckData(783, CString("[>" + std::string(7366, 'a')), out, 1));
    EXPECT_TRUE(CBcdPdf417::CheckData(782, CString(std::string(5000, 'a')), out, 1));
    EXPECT_FALSE(CBcdPdf417::CheckData(782, "", out, 1));
    EXPECT_TRUE(CBcdPdf417::CheckData(782, "", out, 0));
}

// QR Code data at OK: characters are counted once "[NUL]" is one byte, the markers and the
// chosen separators are out and a double-byte character counts once.
TEST_F(BarcodeTest, QrDataAtOkCountsCharactersWithoutSeparators) {
    // The rows show the meaning of the bits: the lowest three cover comma, point and blank, 0x08
    // the hyphen, 0x10 a CR LF pair and 0x20 the user's own separator. With a fixed number of
    // linked symbols each needs a character: A-B-C without hyphens has three, enough for 3 symbols
    // but not for 4.
    const struct Case {
        const char* data;
        int separateFlag, kind; // kind: the six separator bits
        const char* separator;
        int jointFlag, jointAuto, jointData;
        UINT message;
    } cases[] = {
        {"1,2.3 4-5", 0, 0x0F, "", 0, 0, 16, 0},
        {", . -", 1, 0x0F, "", 0, 0, 16, IDS_BCD_NOTHING_TO_ENCODE},    // nothing but separators
        {", . -", 1, 0x07, "", 0, 0, 16, 0},                            // the hyphen is kept
        {"\r\n\r\n", 1, 0x10, "", 0, 0, 16, IDS_BCD_NOTHING_TO_ENCODE}, // line breaks as pairs
        {"\r\r", 1, 0x10, "", 0, 0, 16, 0},     // a CR alone is no line break
        {"ab//ab", 1, 0x20, "ab", 0, 0, 16, 0}, // "//" stays
        {"abab", 1, 0x20, "ab", 0, 0, 16, IDS_BCD_NOTHING_TO_ENCODE},
        {"[>,<]", 1, 0x01, "", 0, 0, 16,
         IDS_BCD_NOTHING_TO_ENCODE},         // markers are no characters either
        {"[NUL]", 1, 0x0F, "", 0, 0, 16, 0}, // a zero byte is a character
        {"A-B-C", 1, 0x08, "", 1, 0, 3, 0},  // three characters for three symbols
        {"A-B-C", 1, 0x08, "", 1, 0, 4, IDS_BCD_WRONG_LENGTH},
        {"\x82\xA0\x82\xA2", 0, 0, "", 1, 0, 3, IDS_BCD_WRONG_LENGTH}, // two double-byte characters
        {"\x82\xA0\x82\xA2", 0, 0, "", 1, 1, 16, 0}, // automatic joining: no count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        auto o = NewBarcode(BCD_PROTOCOL_QRCODE, "x");
        CBcdDataPage page;
        o->ExchangeDataPage(page, FALSE);
        page.text = c.data;
        CBcdQrcodePage qr;
        qr.SeparateFlag = c.separateFlag;
        // Unpacks the bits into the page's boxes, so 0x08 ticks box 3 alone.
        for (int b = 0; b < 6; ++b)
            qr.separators[b] = (c.kind >> b) & 1;
        qr.SeparateChar = c.separator;
        qr.JointFlag = c.jointFlag;
        qr.JointAuto = c.jointAuto;
        qr.JointData = c.jointData;
        EXPECT_EQ(page.CheckQrCharacters(qr), c.message);
    }
}

// ------------------------------------------------------------------ generation and sizing

TEST_F(BarcodeTest, MergedLinearDataIsFittedToTheProtocol) {
    // Merged text that is too long is cut to the longest length the protocol takes: for protocol 9
    // those are 5, 9 and 11 digits, so 12 digits become 11 and 6 become 5. Text that is too short
    // is not padded, and the symbol fails. A fixed length works the same way: with 5, ABCDEFG
    // becomes ABCDE and ABC is refused.
    const struct Case {
        int protocol;
        const char* merged;
        BOOL lengthAuto;
        int length;
        const char* encoded; // empty: the generation fails
    } cases[] = {
        {9, "1234567890", TRUE, 0, "123456789"},
        {9, "123456789012", TRUE, 0, "12345678901"},
        {9, "123456", TRUE, 0, "12345"},
        {10, "123456", TRUE, 0, "12345"},
        {10, "1234567", TRUE, 0, "1234567"},
        {4, "4006381333931999", TRUE, 0, "400638133393"},
        {4, "40063", TRUE, 0, ""},
        {7, "ABCDEFG", FALSE, 5, "ABCDE"},
        {7, "ABC", FALSE, 5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.merged);
        auto o = NewBarcode(c.protocol, "");
        o->bcdSetup.LengthAuto = c.lengthAuto;
        o->bcdSetup.Length = c.length;
        OneFieldMerge merge("F", c.merged);
        o->m_pMergeField = merge.field;
        o->Merge(&merge, FALSE);
        // Three texts are kept apart: data still holds the field's name, GetText returns the
        // merged value uncut, and the shortened form exists just in what goes to the encoder.
        EXPECT_EQ(o->data, "F");
        CString text;
        o->GetText(text);
        EXPECT_EQ(text, c.merged);
        EXPECT_EQ(o->IsValid(), *c.encoded != 0);
        if (*c.encoded) {
            EXPECT_EQ(std::string(o->param->data, o->param->dataLength), c.encoded);
        }
        o->m_pMergeField = nullptr;
    }
}

TEST_F(BarcodeTest, LinearSizesAndSnapping) {
    auto o = NewBarcode(7, "SNAP-42", CRect(0, 0, 100, 10));
    ASSERT_TRUE(o->IsValid());
    EXPECT_EQ(o->m_position.Height(), 128); // clamped at creation
    // The width is the dot count of the chosen width index, here 1, times 4 units per dot plus a
    // fixed 368.
    EXPECT_EQ(o->m_position.Width(), int(o->dotCounts[1]) * 4 + 368);
    ASSERT_LT(o->dotCounts[0], o->dotCounts[1]);
    ASSERT_LT(o->dotCounts[1], o->dotCounts[2]);
    // Dragging the right edge beyond the midpoint between two widths switches to the wider.
    const int mid12 = int((o->dotCounts[1] + o->dotCounts[2]) / 2) * 4 + 368;
    POINT p{mid12 - 4, 64};
    o->MoveHandleTo(5, p, ZV_TRACK_SELECT);
    EXPECT_EQ(o->bcdSetup.Width, 1);
    p.x = mid12 + 4;
    o->MoveHandleTo(5, p, ZV_TRACK_SELECT);
    EXPECT_EQ(o->bcdSetup.Width, 2);
    EXPECT_EQ(o->m_position.Width(), int(o->dotCounts[2]) * 4 + 368);
    // POSTNET is always 100 units high; a failed symbol cannot be resized.
    auto postnet = NewBarcode(9, "12345");
    EXPECT_EQ(postnet->m_position.Height(), 100);
    auto bad = NewBarcode(4, "12");
    EXPECT_FALSE(bad->IsValid());
    const CRect before = bad->m_position;
    bad->MoveHandleTo(8, POINT{5000, 5000}, ZV_TRACK_SELECT);
    EXPECT_EQ(bad->m_position, before);
}

TEST_F(BarcodeTest, QrSizesFollowPartsAndCellSize) {
    auto o = std::make_unique<CBcdObj>(CRect(0, 0, 100, 100));
    o->bcdSetup.Protocol = BCD_PROTOCOL_QRCODE;
    o->qrcode.JointFlag = 1;
    o->qrcode.JointData = 2;
    o->qrcode.Level = 0;
    o->SetText("ABCDEFGH", 0);
    o->Regenerate();
    ASSERT_TRUE(o->IsValid());
    ASSERT_EQ(o->qrPartCount, 2);
    EXPECT_EQ(o->qrModuleCounts[0], 21);
    EXPECT_EQ(o->qrModuleCounts[1], 21);
    // One symbol takes (21 + 8) x 4 x 4 = 464 units: 21 modules with a quiet zone of 4 on both
    // sides, at cell size 4 and 4 units per dot. Two of them side by side make 928.
    EXPECT_EQ(o->m_position.Width(), 928);
    EXPECT_EQ(o->m_position.Height(), 464);
    // Ten characters cannot be split into 16 symbols.
    o->qrcode.JointData = 16;
    o->ResetQrParts(TRUE);
    o->SetText("0123456789", 0);
    o->Regenerate();
    EXPECT_FALSE(o->IsValid());
}

TEST_F(BarcodeTest, CloneCopiesDataRangesAndSymbol) {
    auto o = NewBarcode(BCD_PROTOCOL_QRCODE, "CLONE 7");
    o->rangeCount = 1;
    o->numberRanges[0] = {6, 7};
    // The caller owns the clone. It is checked without a Regenerate, so its validity, size and
    // module count must have come over with the copy.
    std::unique_ptr<CZvObj> copy(o->Clone());
    auto* c = dynamic_cast<CBcdObj*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->data, "CLONE 7");
    EXPECT_EQ(c->rangeCount, 1);
    EXPECT_TRUE(c->IsValid());
    EXPECT_EQ(c->m_position, o->m_position);
    EXPECT_EQ(c->qrModuleCounts[0], o->qrModuleCounts[0]);
}

} // namespace

namespace {
// Counts the pixels darker than mid-grey, so that the faint edges of smoothed lines don't count as
// ink.
int DarkPixels(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qGray(img.pixel(x, y)) < 128;
    return n;
}
} // namespace

// Without the postal library, or with a damaged data file beside it, the customer barcode
// is never offered, and a stored one keeps its data through saving, shows as an invalid
// barcode on screen, prints nothing and opens no sheet.
TEST_F(BarcodeTest, StoredCustomerBarcodeStaysCleanlyUnavailable) {
    const std::vector<std::string> symbols = {"libzvlinear.so", "libzvpdf417.so", "libzvmatrix.so"};
    // The first pass has no postal library at all. The second has the library with a data file
    // that differs in one bit, so the library loads and the protocol must still be withheld.
    for (bool damagedData : {false, true}) {
        SCOPED_TRACE(damagedData ? "damaged data file" : "no postal library");
        std::vector<std::string> present = symbols;
        if (damagedData)
            present.push_back("libzvpostal.so");
        ProgramFolder folder(present);
        if (damagedData) {
            std::ifstream in(std::string(ZV_BIN_DIR) + "/zvpostal.dat", std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), {});
            // Makes sure that the data file was found and read, since a missing one gives an empty
            // string, and that the index 1000 bytes before the end is valid.
            ASSERT_GT(bytes.size(), 100000u);
            bytes[bytes.size() - 1000] ^= 1;
            // The stream is a temporary, so it is closed and the file complete at the end of this
            // statement, before the panel below comes to look at it.
            std::ofstream(folder.Dir() + "/zvpostal.dat", std::ios::binary) << bytes;
        }
        CBcdPanel::ForgetLinearLibraryAnswer();
        m_panels.DeleteAll();
        CBcdPanel* panel = CBcdPanel::Get();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->postalLibrary != nullptr, damagedData);
        EXPECT_FALSE(panel->IsProtocolAvailable(BCD_PROTOCOL_CUSTOMER));
        const std::vector<int> offered = CBcdProtocolPage::OfferedProtocols();
        EXPECT_EQ(std::count(offered.begin(), offered.end(), int(BCD_PROTOCOL_CUSTOMER)), 0);

        auto o = NewBarcode(BCD_PROTOCOL_CUSTOMER, "1000001");
        EXPECT_FALSE(o->IsValid()); // hatched as invalid on screen
        // The same object is drawn twice: on screen the hatching must be plainly visible, while
        // with the printing flag not one dark pixel may appear, so that no hatching ends up on a
        // real label.
        EXPECT_GT(DarkPixels(RenderObject(*o, 180, true)), 200);
        EXPECT_EQ(DarkPixels(RenderObject(*o, 180, true, ZV_DRAW_VALUES | ZV_DRAW_PRINTING)), 0);
        EXPECT_FALSE(o->OnEditProperties());
        CBcdObj back(CRect(0, 0, 10, 10));
        // The protocol must survive saving even though it can't be drawn here; replacing it would
        // ruin the label for a machine that has the library.
        ASSERT_TRUE(LoadRecord(back, StoreRecord(*o)));
        EXPECT_EQ(back.bcdSetup.Protocol, BCD_PROTOCOL_CUSTOMER);
        EXPECT_EQ(back.data, "1000001");
        EXPECT_EQ(DarkPixels(RenderObject(back, 180, true, ZV_DRAW_VALUES | ZV_DRAW_PRINTING)), 0);
    }
}
