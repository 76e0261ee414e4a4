// The layout sheet over the virtual label printer and on its own: printer
// round trips, margin clamping, mapping, the file record and the defaults.
#include "tests/support/printer_fixture.h"

#include "document/label/layout_sheet.h"
#include "document/label/measure_unit.h"
#include "document/printers/label_printer_info.h"
#include "document/printers/printer_list.h"
#include "platform/core/archive.h"
#include "platform/core/editor_services.h"
#include "platform/core/file.h"
#include "platform/print/info_library.h"
#include "platform/print/printer_store.h"
#include "platform/print/spooler.h"
#include "platform/registry/profile.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// Exercises a label layout sheet with no printer behind it and then over a virtual label printer
// that is made the current one. The first tests set public fields directly and check margin
// clamping, rectangle mapping, band sizes and the stored bytes, with Store and Load passing
// records through a memory file. The fixture tests let Recalc trade values with the printer and
// compare the sheet with what the printer reports. Several defaults are static members shared
// between sheets, so a test that changes them puts them back itself or leaves that to the
// fixture's TearDown.
std::vector<BYTE> Store(CLayoutSheet& sheet) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        sheet.Serialize(ar);
        // An archive may keep bytes in its buffer, so it is closed before the file length is
        // taken.
        ar.Close();
    }
    std::vector<BYTE> bytes(file.GetLength());
    file.SeekToBegin();
    file.Read(bytes.data(), UINT(bytes.size()));
    return bytes;
}

// The cast serves the file's constructor, which wants a writable pointer; loading only reads. An
// exception from Serialize passes through to the caller, which the refused and truncated records
// below rely on.
void Load(CLayoutSheet& sheet, const std::vector<BYTE>& bytes) {
    CMemFile file(const_cast<BYTE*>(bytes.data()), UINT(bytes.size()));
    CArchive ar(&file, CArchive::load);
    sheet.Serialize(ar);
}

TEST(LayoutSheet, WithoutPrinter) {
    CLayoutSheet s(nullptr);
    EXPECT_EQ(s.m_nWidth, 680);
    EXPECT_EQ(s.m_nLength, 1984);
    // Even with the five low flag bits set there is no printer to exchange values with, so Recalc
    // reports failure.
    EXPECT_FALSE(s.Recalc(0x1F));
    SIZE res;
    s.GetResolution(res);
    // The fallback resolution equals the sheet's own 720 units per inch, so one unit counts as one
    // dot.
    EXPECT_EQ(res.cx, 720);
    EXPECT_EQ(s.GetPrinterCaps(), 0u);
    EXPECT_TRUE(s.GetPrinterName().IsEmpty());
    RECT paper;
    s.GetPaperRect(paper);
    EXPECT_EQ(CRect(paper), CRect(0, 0, 1984, 680)); // landscape at construction
}

// Each limit is half of the space left. In the first row 1440 / 2 labels = 720, so a side may take
// 360: 500 is cut and 20 stays. In the last row the larger effective margin, 100, goes off the
// width first: (700 - 100) / 2 = 300 for both sides.
TEST(LayoutSheet, ClampMarginsTable) {
    struct Case {
        LONG width, length, repeat;
        // These rectangles hold four separate margins in the order left, top, right, bottom, not
        // the corners of an area.
        CRect effective, requested, expected;
    } cases[] = {
        // Per-label width 720 with two labels side by side.
        {1440, 1000, 2, CRect(0, 0, 0, 0), CRect(500, 10, 20, 10), CRect(360, 10, 20, 10)},
        // Length counted as at most 7200 for top and bottom.
        {700, 20000, 1, CRect(0, 0, 0, 0), CRect(0, 5000, 0, 5000), CRect(0, 3600, 0, 3600)},
        // Never below the effective margins.
        {700, 2000, 1, CRect(30, 40, 50, 60), CRect(0, 0, 0, 0), CRect(30, 40, 50, 60)},
        // Half of the width after the larger effective margin.
        {700, 2000, 1, CRect(30, 0, 100, 0), CRect(900, 0, 900, 0), CRect(300, 0, 300, 0)},
    };
    for (const Case& c : cases) {
        CLayoutSheet s(nullptr);
        s.m_nWidth = c.width;
        s.m_nLength = c.length;
        s.m_nRepeat = c.repeat;
        s.m_effective = c.effective;
        EXPECT_TRUE(s.ClampMargins(c.requested));
        EXPECT_EQ(s.m_margins, c.expected);
        // The return value tells whether the margins changed. The same request gives the same
        // result again, so the second call must say no.
        EXPECT_FALSE(s.ClampMargins(c.requested));
    }
}

TEST(LayoutSheet, MappingFollowsOrientation) {
    CLayoutSheet s(nullptr);
    // Four different margins make a mixed-up side visible in the results.
    s.m_margins.SetRect(1, 2, 3, 4);
    RECT out;
    const RECT paper{0, 0, 100, 50};
    s.m_bPortrait = TRUE;
    EXPECT_TRUE(s.MapToMargins(out, paper));
    EXPECT_EQ(CRect(out), CRect(1, 2, 97, 46));
    s.m_bPortrait = FALSE;
    EXPECT_TRUE(s.MapToMargins(out, paper));
    // In landscape the margins turn with the label: the top margin 2 lands on the left, the right
    // margin 3 on top, the bottom margin 4 on the right (100 - 4 = 96) and the left margin 1 at
    // the bottom (50 - 1 = 49).
    EXPECT_EQ(CRect(out), CRect(2, 3, 96, 49));
    EXPECT_FALSE(s.MapToNonPrintable(out, paper));
    EXPECT_EQ(CRect(out), CRect(paper));
}

TEST(LayoutSheet, BandSizeAndBitmapPrinting) {
    CLayoutSheet s(nullptr);
    SIZE band;
    s.m_nTableMode = 10;
    s.GetBandSize(band, TRUE);
    EXPECT_EQ(band.cx, 2048);
    EXPECT_EQ(band.cy, 1024);
    s.m_bPortrait = TRUE;
    s.GetBandSize(band, FALSE);
    EXPECT_EQ(band.cx, 512);
    EXPECT_EQ(band.cy, 1024);
    // Orientation and flag are again those of the first call, so only the mode differs: the band
    // is twice as wide and half as high, with the same number of pixels.
    s.m_nTableMode = 2;
    s.m_bPortrait = FALSE;
    s.GetBandSize(band, TRUE);
    EXPECT_EQ(band.cx, 4096);
    EXPECT_EQ(band.cy, 512);
    EXPECT_FALSE(s.MustPrintAsBitmap(FALSE));
    s.m_bMonochrome = TRUE;
    EXPECT_TRUE(s.MustPrintAsBitmap(FALSE)); // no printer: no capability 0x200
    EXPECT_TRUE(s.MustPrintAsBitmap(TRUE));
}

TEST(LayoutSheet, RecordBytesAndOlderVersion) {
    CLayoutSheet s(nullptr);
    s.m_nTableMode = 3;
    s.m_nWidth = 0x102;
    s.m_nLength = 0x304;
    s.m_margins.SetRect(1, 2, 3, 4);
    s.m_bPortrait = TRUE;
    s.m_bAutoLength = FALSE;
    s.m_bMonochrome = TRUE;
    s.m_monoPaper = 0x00FFFF;
    s.m_monoInk = 0x112233;
    s.m_nRepeat = 2;
    s.m_nPaperId = 259;
    // Numbers are stored low byte first: 0x102 becomes 02 01 00 00, and paper id 259 is 0x103, so
    // it starts 03 01. Portrait and monochrome on with auto length off give the flag word 5.
    const std::vector<BYTE> expected = {
        0x01, 0x00, 0xD0, 0x02, 0x00, 0x00, 0x03, 0x00, // version, unit, mode
        0x02, 0x01, 0x00, 0x00, 0x04, 0x03, 0x00, 0x00, // width, length
        0x01, 0,    0,    0,    0x02, 0,    0,    0,    0x03, 0, 0, 0, 0x04, 0, 0, 0, // margins
        0x05, 0x00,                                                                   // flags
        0xFF, 0xFF, 0x00, 0x00, 0x33, 0x22, 0x11, 0x00,                               // colours
        0x02, 0x00, 0x03, 0x01, 0x00, 0x00, // repeat, paper
        0,    0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0,    0, 0, 0, // reserved
        0,    0,    0,    0,    0x00,                                                 // model, name
    };
    EXPECT_EQ(Store(s), expected);

    CLayoutSheet back(nullptr);
    Load(back, expected);
    // Storing the loaded sheet again exposes a field that is written but not read back.
    EXPECT_EQ(Store(back), expected);
    EXPECT_EQ(back.m_nRepeat, 2);
    EXPECT_EQ(back.m_nPaperId, 259);

    // Version 0: no repeat count, the paper id is read and ignored, no reserved words.
    std::vector<BYTE> v0(expected.begin(), expected.begin() + 42);
    // The 42 bytes kept are version, unit and mode (8), width and length (8), margins (16), flags
    // (2) and colours (8).
    v0[0] = 0;
    v0.insert(v0.end(), {0x07, 0x00, 0x00, 0x00}); // ignored paper id
    v0.insert(v0.end(), {0, 0, 0, 0, 0x00});
    CLayoutSheet old(nullptr);
    Load(old, v0);
    EXPECT_EQ(old.m_nRepeat, 1);
    EXPECT_EQ(old.m_nPaperId, 0);
    EXPECT_EQ(old.m_nWidth, 0x102);
    EXPECT_TRUE(old.m_bMonochrome);

    std::vector<BYTE> later = expected;
    later[0] = 2;
    CLayoutSheet refused(nullptr);
    EXPECT_THROW(Load(refused, later), CArchiveException);
    // Margins occupy bytes 16 to 31, so a cut at 30 ends in the middle of the bottom margin.
    std::vector<BYTE> truncated(expected.begin(), expected.begin() + 30);
    EXPECT_THROW(Load(refused, truncated), CArchiveException);
}

// A virtual label printer in a private settings store (see printer_fixture.h).
class LayoutPrinterTest : public PrinterTest {
protected:
    // The order matters: the base class prepares the settings, the printer is registered there,
    // and only then can the list load it by name. A failed ASSERT here keeps the test body from
    // running.
    void SetUp() override {
        PrinterTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(RegisterVirtualLabelPrinter("ZV Label", "ZV Driver",
                                                "FOLDER:" + dir.path().toStdString(), "zvpcf.dll",
                                                kDefaultRegistryKey, true));
        printer = GetPrinterList().Load("ZV Label", 0);
        ASSERT_NE(printer, nullptr);
        // A sheet constructed without an argument takes the current printer, so this has to happen
        // before a test creates one.
        GetPrinterList().SetCurrent(printer);
    }
    void TearDown() override {
        // Recalc can change this static default, and it would otherwise carry over into the next
        // test.
        CLayoutSheet::s_autoLengthDefault = TRUE;
        PrinterTest::TearDown();
    }
    QTemporaryDir dir;
    CLabelPrinterInfo* printer = nullptr;
};

TEST_F(LayoutPrinterTest, RecalcTakesWhatThePrinterHolds) {
    CLayoutSheet s;
    ASSERT_EQ(s.m_pPrinter, printer);
    s.m_bAutoLength = FALSE;
    ASSERT_TRUE(s.Recalc(0));
    const PrinterModelInfo* m = printer->GetModelInfo();
    SIZE res;
    s.GetResolution(res);
    EXPECT_EQ(res.cx, m->xResolution);
    PaperSettings p;
    printer->GetPaperSettings(p);
    // Printer dots become 1/720 inch: at 360 dots per inch, 340 dots would give 680.
    EXPECT_EQ(s.m_nWidth, MulDiv(p.width, 720, res.cx));
    EXPECT_EQ(s.m_nLength, MulDiv(p.length, 720, res.cy));
    EXPECT_EQ(s.m_bPortrait, p.orientation == 1);
    EXPECT_EQ(s.m_nTableMode, m->tableMode);
    EXPECT_EQ(s.GetPrinterName(), CString("ZV Label"));

    // Orientation and length changes go to the printer and come back.
    s.m_bPortrait = !s.m_bPortrait;
    s.m_nLength = 2880;
    s.Recalc(0x14);
    printer->GetPaperSettings(p);
    EXPECT_EQ(s.m_bPortrait, p.orientation == 1);
    // The length is rounded to whole dots on its way through the printer. At 300 dots per inch a
    // dot is 2.4 units, and the integer division gives 2 + 1 = 3 as tolerance.
    EXPECT_NEAR(s.m_nLength, 2880, 720 / res.cy + 1);
    // Margins never drop below what the printer allows.
    s.m_margins.SetRectEmpty();
    s.Recalc(0x8);
    EXPECT_GE(s.m_margins.top, s.m_effective.top);
    EXPECT_GE(s.m_margins.left, s.m_effective.left);
}

TEST_F(LayoutPrinterTest, MediaTextNamesTheTapeInTheDisplayUnit) {
    CLayoutSheet s;
    ASSERT_TRUE(s.Recalc(0));
    PaperSettings p;
    printer->GetPaperSettings(p);
    std::string mm, inch;
    // The expected names come from the printer itself, so the test does not depend on a particular
    // tape.
    ASSERT_TRUE(printer->GetPaperName(mm, false, 0, 0, 0, int(p.paperId)));
    ASSERT_TRUE(printer->GetPaperName(inch, true, 0, 0, 0, int(p.paperId)));
    CString text;
    SetAppDisplayUnit(0);
    ASSERT_TRUE(s.GetMediaText(text));
    EXPECT_EQ(text, CString(mm.c_str()));
    SetAppDisplayUnit(1);
    ASSERT_TRUE(s.GetMediaText(text));
    EXPECT_EQ(text, CString(inch.c_str()));
    SetAppDisplayUnit(0);
    // Without a printer there is no media.
    CLayoutSheet none(nullptr);
    EXPECT_FALSE(none.GetMediaText(text));
    // The string still held the inch name, so a failed call has to clear it.
    EXPECT_TRUE(text.IsEmpty());
}

TEST_F(LayoutPrinterTest, AutoLengthOnMediaPrinterUsesTheLongestLabel) {
    ASSERT_TRUE(printer->GetModelInfo()->capabilities & 0x4);
    CLayoutSheet s;
    s.m_bAutoLength = TRUE;
    s.Recalc(0x1E);
    EXPECT_TRUE(s.m_bAutoLength);
    EXPECT_TRUE(CLayoutSheet::s_autoLengthDefault);
    s.m_bAutoLength = FALSE;
    s.Recalc(0);
    // Recalc carries the sheet's choice into the shared default even when no flag is passed.
    EXPECT_FALSE(CLayoutSheet::s_autoLengthDefault);
}

TEST_F(LayoutPrinterTest, MonochromeFromPrinterAndColours) {
    CLayoutSheet s;
    s.SetMonoFromPrinter();
    // Monochrome is chosen when the printer has neither capability bit 0x40 nor 0x08.
    EXPECT_EQ(s.m_bMonochrome, (printer->GetCapsMask() & 0x48) == 0);
    const COLORREF paper = CLayoutSheet::s_monoPaperDefault, ink = CLayoutSheet::s_monoInkDefault;
    // With FALSE as the last argument the colours stay with this sheet; with TRUE they also become
    // the defaults that a new sheet starts from.
    s.SetMonoColors(RGB(255, 255, 0), RGB(0, 0, 128), FALSE);
    EXPECT_EQ(CLayoutSheet::s_monoPaperDefault, paper);
    s.SetMonoColors(RGB(255, 255, 0), RGB(0, 0, 128), TRUE);
    EXPECT_EQ(CLayoutSheet::s_monoInkDefault, RGB(0, 0, 128));
    CLayoutSheet fresh;
    EXPECT_EQ(fresh.m_monoPaper, RGB(255, 255, 0));
    CLayoutSheet::s_monoPaperDefault = paper;
    CLayoutSheet::s_monoInkDefault = ink;
}

TEST_F(LayoutPrinterTest, ProfileAndSheetSize) {
    AfxGetProfile().SetRegistryKey("ZvTest");
    AfxGetProfile().SetApplicationName("layout");
    CLayoutSheet::s_xBand = 2000;
    CLayoutSheet::SaveProfile();
    // The value is changed between saving and loading, so getting 2000 back proves that it came
    // from the profile.
    CLayoutSheet::s_xBand = 1024;
    CLayoutSheet::LoadProfile();
    EXPECT_EQ(CLayoutSheet::s_xBand, 2000);
    CLayoutSheet::s_xBand = 1024;

    CLayoutSheet s;
    s.m_nWidth = 680;
    s.m_nLength = 3000;
    s.m_bPortrait = TRUE;
    s.m_bAutoLength = FALSE;
    s.SaveSheetSize();
    // Width, length and portrait lead the comma-separated text.
    EXPECT_EQ(AfxGetProfile().GetProfileString("Layout Settings", "SheetSize"),
              CString("680,3000,1,0,0,0,0,0"));
    CLayoutSheet t;
    t.LoadSheetSize();
    EXPECT_FALSE(CLayoutSheet::s_autoLengthDefault);
    EXPECT_TRUE(t.m_bPortrait);
}

} // namespace
