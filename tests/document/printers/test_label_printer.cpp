// The printer model over the virtual label printer registered in a temporary
// settings store, with the real printer information library.
#include "tests/support/printer_fixture.h"

#include "document/printers/label_printer_info.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/print/printer_dc.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

class LabelPrinterTest : public PrinterTest {
protected:
    void SetUp() override {
        PrinterTest::SetUp();
        RegisterLabelPrinter("ZV Label", true);
        ASSERT_TRUE(p.SelectPrinter("ZV Label", 0));
        // Portrait: the page is drawn as it runs through the printer (the
        // landscape test turns it).
        PaperSettings s;
        p.GetPaperSettings(s);
        s.orientation = 1;
        ASSERT_TRUE(p.ApplyDevModeChanges(CHANGE_ORIENTATION, s));
    }
    QStringList Pages() const {
        return QDir(QString::fromStdString(OutputFolder("ZV Label")))
            .entryList({"*.png"}, QDir::Files, QDir::Name);
    }
    std::string PagePath(const QString& file) const {
        return OutputFolder("ZV Label") + "/" + file.toStdString();
    }
    CLabelPrinterInfo p;
};

// What an independent reader (python3-PIL) sees in a PNG: the stored bit depth,
// size, colour count, resolution, then the grey value of each asked pixel.
std::string ReadPng(const std::string& path, const std::vector<std::pair<int, int>>& pixels) {
    std::ostringstream pts;
    for (auto [x, y] : pixels)
        pts << "(" << x << "," << y << "),";
    const std::string cmd =
        "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
        "g = im.convert('L'); "
        "print(open(sys.argv[1], 'rb').read()[24], im.size[0], im.size[1], len(im.getcolors()), "
        "round(im.info['dpi'][0]), "
        "round(im.info['dpi'][1]), *[g.getpixel(p) for p in [" +
        pts.str() + "]], end='')\" '" + path + "'";
    FILE* f = popen(cmd.c_str(), "r");
    if (!f)
        return {};
    char buf[512] = {};
    const bool ok = fgets(buf, sizeof buf, f) != nullptr;
    pclose(f);
    return ok ? std::string(buf) : std::string();
}

TEST_F(LabelPrinterTest, SelectLoadsTablesAndDerivesCapabilities) {
    const PrinterModelInfo* m = p.GetModelInfo();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->modelCode, 0x3030u);
    EXPECT_EQ(m->tapes.size(), 15u);
    EXPECT_EQ(m->currentFeed.id, 26);
    EXPECT_EQ(m->currentFeed.length, 185);
    // Flags 0x20B97377: start 0x5D (0x200), +0x2 (0x4), 0x200 replaces 0x100, 0x20 from copies.
    EXPECT_EQ(m->capabilities, 0x5Du | 0x2 | 0x200 | 0x20);
    EXPECT_EQ(p.GetFeatures(), 0x1u | 0x4u);
    EXPECT_EQ(p.PrivateLayout(), 1);
    EXPECT_TRUE(p.PrivateValid());
    EXPECT_EQ(m->changeMask & 0x20F, 0x20F);
    EXPECT_EQ(m->xResolution, 180);
    EXPECT_EQ(m->colorCount, 1u);
}

TEST_F(LabelPrinterTest, FindTapeBySizeModes) {
    TapeRecord t;
    EXPECT_FALSE(p.FindTapeBySize(85, 709, 0, 2, t, 0));
    ASSERT_TRUE(p.FindTapeBySize(85, 0, 2, 0, t, 0));
    EXPECT_EQ(t.id, 259);
    EXPECT_FALSE(p.FindTapeBySize(86, 0, 2, 0, t, 0));
    ASSERT_TRUE(p.FindTapeBySize(86, 0, 2, 1, t, 0)); // not smaller than asked
    EXPECT_EQ(t.id, 289);                             // 98 wide (6 mm x 3) is nearer than 112
    ASSERT_TRUE(p.FindTapeBySize(86, 0, 2, 2, t, 1)); // nearest plain tape: 85
    EXPECT_EQ(t.id, 259);
    ASSERT_TRUE(p.FindTapeBySize(420, 709, 4, 2, t, 3));
    EXPECT_EQ(t.id, 293);
}

TEST_F(LabelPrinterTest, LengthChangeWritesPrivatePartAndIsClamped) {
    PaperSettings s;
    p.GetPaperSettings(s);
    s.length = 400;
    ASSERT_TRUE(p.ApplyDevModeChanges(CHANGE_LENGTH, s));
    EXPECT_EQ(s.length, 400);
    const DevModeBlob* d = p.GetDevMode();
    EXPECT_EQ(d->Private32(18), 400u);
    EXPECT_EQ(d->Private16(2), 0u); // requests consumed by the driver
    // Raised to the minimum length, and never below top + bottom + 4
    // (both margins are the first feed, 29 dots).
    s.length = 1;
    ASSERT_TRUE(p.ApplyDevModeChanges(CHANGE_LENGTH, s));
    EXPECT_EQ(s.length, std::max<LONG>(p.GetModelInfo()->minLength, 29 + 29 + 4));
    s.length = 1000000;
    ASSERT_TRUE(p.ApplyDevModeChanges(CHANGE_LENGTH, s));
    EXPECT_EQ(s.length, p.GetModelInfo()->maxLength);
}

TEST_F(LabelPrinterTest, MarginChangeInMediaModeShrinksToFitTheLength) {
    ASSERT_TRUE(p.GetModelInfo()->capabilities & 0x4);
    PaperSettings s;
    p.GetPaperSettings(s);
    s.length = 100;
    ASSERT_TRUE(p.ApplyDevModeChanges(CHANGE_LENGTH, s));
    ASSERT_EQ(s.length, 100);
    s.margins.top = s.margins.bottom = 60;
    ASSERT_TRUE(p.ApplyDevModeChanges(CHANGE_MARGINS, s));
    EXPECT_EQ(s.margins.top, 48);
    EXPECT_EQ(s.margins.bottom, 48);
    // The feed that fits 48-dot margins is the 4 mm one (29 dots), written for the driver.
    EXPECT_EQ(p.GetDevMode()->Private16(10), 4);
    const POINT at = p.GetPrintOffset();
    EXPECT_EQ(at.x, s.nonPrintable.left);
    EXPECT_EQ(at.y, 29);
}

TEST_F(LabelPrinterTest, PaperNamesAndOffsets) {
    std::string name;
    ASSERT_TRUE(p.GetPaperName(name, false, 0, 0, 0, 259));
    EXPECT_EQ(name, "12 mm");
    ASSERT_TRUE(p.GetPaperName(name, true, 0, 0, 0, 259));
    EXPECT_EQ(name, "1/2 \"");
    ASSERT_TRUE(p.GetPaperName(name, false, 72, 709, 2, 0)); // nearest with two labels
    EXPECT_EQ(name, "6 mm x 2");
    ASSERT_TRUE(p.GetPaperName(name, false, 60, 709, 1, 4242)); // unknown id: by size
    EXPECT_EQ(name, "9 mm");

    PaperSettings s, at;
    p.GetPaperSettings(s);
    const TapeRecord t = p.FindTape(s.paperId);
    ASSERT_NE(t.id, 0);
    ASSERT_TRUE(p.GetPaperSettingsAtOffsets(at, 1));
    const RECT offsets{t.offsetX, t.offsetY, t.offsetX, t.offsetY};
    for (const RECT& r : {at.margins, at.effective, at.nonPrintable}) {
        EXPECT_EQ(r.left, offsets.left);
        EXPECT_EQ(r.top, offsets.top);
        EXPECT_EQ(r.right, offsets.right);
        EXPECT_EQ(r.bottom, offsets.bottom);
    }
    // Mode 0 never, other modes only outside media mode (this printer has it).
    ASSERT_TRUE(p.GetPaperSettingsAtOffsets(at, 0));
    EXPECT_EQ(at.margins.top, s.margins.top);
    ASSERT_TRUE(p.GetPaperSettingsAtOffsets(at, 2));
    EXPECT_EQ(at.nonPrintable.top, s.nonPrintable.top);
}

TEST_F(LabelPrinterTest, CopiesNeedTheCapability) {
    EXPECT_FALSE(p.SetCopies(0));
    EXPECT_FALSE(p.SetCopies(p.GetModelInfo()->maxCopies + 1));
    ASSERT_TRUE(p.SetCopies(3));
    EXPECT_EQ(p.GetDevMode()->Short(DevModeBlob::kCopies), 3);
    EXPECT_TRUE(p.GetDevMode()->dmFields() & DM_COPIES);
}

TEST_F(LabelPrinterTest, EndToEndOneBitPngInFolder) {
    HDC dc = p.CreatePrinterDC();
    ASSERT_NE(dc, nullptr);
    DOCINFO info{"label", ""};
    ASSERT_GT(StartDoc(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    // The print loop draws with the drawing layer's CDC ...
    CDC* cdc = CDC::FromHandle(dc);
    ASSERT_NE(cdc, nullptr);
    cdc->FillSolidRect(0, 0, 20, 20, RGB(0, 0, 0));
    // ... and bands are memory DCs made from the printer DC, blitted onto the page.
    CDC band;
    ASSERT_TRUE(band.CreateCompatibleDC(cdc));
    EXPECT_EQ(band.GetDeviceCaps(LOGPIXELSY), 180);
    CBitmap bits;
    ASSERT_TRUE(bits.CreateCompatibleBitmap(cdc, 10, 10));
    CBitmap* old = band.SelectObject(&bits);
    band.PatBlt(0, 0, 10, 10, BLACKNESS);
    ASSERT_TRUE(cdc->BitBlt(30, 0, 10, 10, &band, 0, 0, SRCCOPY));
    band.SelectObject(old);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    const int w = GetDeviceCaps(dc, PHYSICALWIDTH), h = GetDeviceCaps(dc, PHYSICALHEIGHT);
    const int ox = GetDeviceCaps(dc, PHYSICALOFFSETX), oy = GetDeviceCaps(dc, PHYSICALOFFSETY);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 57); // 12 mm tape: 57 printable of 85
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 1);
    p.DeletePrinterDC(dc);
    const QStringList files = Pages();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(w, 85);
    // Black where drawn (relative to the printable corner), white elsewhere.
    std::ostringstream expected;
    expected << "1 " << w << " " << h << " 2 180 180 0 0 255 255";
    EXPECT_EQ(ReadPng(PagePath(files[0]),
                      {{ox + 5, oy + 5}, {ox + 35, oy + 5}, {ox + 25, oy + 5}, {0, 0}}),
              expected.str());
}

// A folder port "~/..." writes into the home of the user who prints, whoever
// registered the printer.
TEST_F(LabelPrinterTest, AFolderInTheHomeIsThePrintingUsersOwn) {
    ASSERT_TRUE(RegisterVirtualLabelPrinter("ZV Home", "ZV Driver", "FOLDER:~/labels/out",
                                            "zvpcf.dll", kDefaultRegistryKey, false));
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    const std::string home = m_dir + "/printing-user";
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    CLabelPrinterInfo printer;
    ASSERT_TRUE(printer.SelectPrinter("ZV Home", 0));
    HDC dc = printer.CreatePrinterDC();
    ASSERT_NE(dc, nullptr);
    DOCINFO info{"label", ""};
    ASSERT_GT(StartDoc(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    printer.DeletePrinterDC(dc);
    ::setenv("HOME", oldHome.c_str(), 1);
    EXPECT_EQ(
        QDir(QString::fromStdString(home + "/labels/out")).entryList({"*.png"}, QDir::Files).size(),
        1);
    EXPECT_FALSE(QFileInfo::exists("~")) << "no folder named ~ where the program runs";
}

TEST_F(LabelPrinterTest, ResetForAnotherLengthBetweenPages) {
    PaperSettings before;
    p.GetPaperSettings(before);
    HDC dc = p.CreatePrinterDC();
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(p.ResetDCForPaper(dc, before.length), nullptr); // unchanged: no reset
    DOCINFO info{"two lengths", ""};
    ASSERT_GT(StartDoc(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_GT(EndPage(dc), 0);
    HDC reset = p.ResetDCForPaper(dc, 300);
    ASSERT_NE(reset, nullptr);
    // A new page size comes with a new DC; the old handle is gone.
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), 0);
    EXPECT_EQ(GetDeviceCaps(reset, PHYSICALHEIGHT), 300);
    ASSERT_GT(StartPage(reset), 0);
    CDC::FromHandle(reset)->FillSolidRect(0, 0, 5, 5, RGB(0, 0, 0));
    ASSERT_GT(EndPage(reset), 0);
    ASSERT_GT(EndDoc(reset), 0);
    p.DeletePrinterDC(reset);
    // The length before printing is in force again.
    PaperSettings after;
    p.GetPaperSettings(after);
    EXPECT_EQ(after.length, before.length);
    EXPECT_EQ(p.GetDevMode()->Private32(18), DWORD(before.length));

    const QStringList files = Pages();
    ASSERT_EQ(files.size(), 2);
    // One bit deep, 85 dots wide, each page as long as its label.
    EXPECT_EQ(
        ReadPng(PagePath(files[0]), {}).rfind("1 85 " + std::to_string(before.length) + " ", 0),
        0u);
    EXPECT_EQ(ReadPng(PagePath(files[1]), {}).rfind("1 85 300 ", 0), 0u);
}

TEST_F(LabelPrinterTest, PausedJobIsHeldUntilResumedAndCancelledJobIsDropped) {
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinter("ZV Label", &h, nullptr));
    DOCINFO info{"held", ""};
    for (int round = 0; round < 2; ++round) {
        HDC dc = p.CreatePrinterDC();
        const int job = StartDoc(dc, &info);
        ASSERT_GT(job, 0);
        ASSERT_TRUE(SetJob(h, DWORD(job), JOB_CONTROL_PAUSE));
        ASSERT_GT(StartPage(dc), 0);
        ASSERT_GT(EndDoc(dc), 0);
        p.DeletePrinterDC(dc);
        EXPECT_EQ(Pages().size(), round); // held
        ASSERT_TRUE(SetJob(h, DWORD(job), round == 0 ? JOB_CONTROL_RESUME : JOB_CONTROL_CANCEL));
        EXPECT_EQ(Pages().size(), 1);
    }
    EXPECT_FALSE(SetJob(h, 9999, JOB_CONTROL_RESUME));
    ClosePrinter(h);
}

TEST_F(LabelPrinterTest, DeletedDcEndsItsJobUnprinted) {
    HDC dc = p.CreatePrinterDC();
    DOCINFO info{"dropped", ""};
    ASSERT_GT(StartDoc(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    p.DeletePrinterDC(dc);
    EXPECT_EQ(StartPage(dc), SP_ERROR);
    EXPECT_EQ(EndDoc(dc), SP_ERROR);
    EXPECT_TRUE(Pages().isEmpty());
    // An information context measures but never prints.
    HDC ic = CreateIC(nullptr, "ZV Label", nullptr, p.GetDevMode());
    ASSERT_NE(ic, nullptr);
    EXPECT_EQ(StartDoc(ic, &info), SP_ERROR);
    LONG size[2] = {};
    WORD esc = GETPHYSPAGESIZE;
    EXPECT_EQ(Escape(ic, QUERYESCSUPPORT, 2, &esc, nullptr), 1);
    EXPECT_EQ(Escape(ic, GETPHYSPAGESIZE, 0, nullptr, size), 1);
    EXPECT_EQ(size[0], 85);
    DeleteDC(ic);
}

} // namespace

namespace {

// Files in the printer's folder, hidden ones included.
QStringList AllFiles(const std::string& folder) {
    return QDir(QString::fromStdString(folder))
        .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST_F(LabelPrinterTest, PagesReachThePortAsTheyEndAndAnAbortTakesThemBack) {
    HDC dc = p.CreatePrinterDC();
    ASSERT_NE(dc, nullptr);
    DOCINFO info{"streamed", ""};
    ASSERT_GT(StartDoc(dc, &info), 0);
    for (int page = 1; page <= 3; ++page) {
        ASSERT_GT(StartPage(dc), 0);
        CDC::FromHandle(dc)->FillSolidRect(0, 0, 8, 8, RGB(0, 0, 0));
        ASSERT_GT(EndPage(dc), 0);
        // The page is out before the job ends: the print layer keeps none.
        EXPECT_EQ(Pages().size(), page);
    }
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_GT(AbortDoc(dc), 0);
    p.DeletePrinterDC(dc);
    // A cancelled job leaves nothing behind, half-written or whole.
    EXPECT_TRUE(AllFiles(OutputFolder("ZV Label")).isEmpty());
}

// Pages whose names were taken (another run's pages of the same second) go
// under a later name; an abort takes back exactly the job's own pages, under
// whichever name each one went, and leaves the others' files alone.
TEST_F(LabelPrinterTest, AnAbortTakesBackPagesThatWentUnderALaterName) {
    HDC dc = p.CreatePrinterDC();
    ASSERT_NE(dc, nullptr);
    DOCINFO info{"renamed", ""};
    ASSERT_GT(StartDoc(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_EQ(Pages().size(), 1);
    // "<prefix>-page001.png": the names of pages 2 and 4 are taken before
    // they are written, page 4's second try too.
    const std::string first = Pages()[0].toStdString();
    ASSERT_TRUE(first.ends_with("-page001.png")) << first;
    const std::string stem = first.substr(0, first.size() - std::string("001.png").size());
    const std::vector<std::string> others = {stem + "002.png", stem + "004.png",
                                             stem + "004-2.png"};
    for (const std::string& name : others)
        std::ofstream(PagePath(QString::fromStdString(name))) << "another run's page";
    for (int page = 2; page <= 5; ++page) {
        ASSERT_GT(StartPage(dc), 0);
        ASSERT_GT(EndPage(dc), 0);
    }
    QStringList written = Pages();
    for (const std::string& name :
         {stem + "002-2.png", stem + "003.png", stem + "004-3.png", stem + "005.png"})
        EXPECT_TRUE(written.contains(QString::fromStdString(name))) << name;
    ASSERT_EQ(written.size(), 5 + 3);
    ASSERT_GT(AbortDoc(dc), 0);
    p.DeletePrinterDC(dc);
    QStringList left = AllFiles(OutputFolder("ZV Label"));
    ASSERT_EQ(left.size(), 3) << left.join(' ').toStdString();
    for (const std::string& name : others) {
        std::ifstream in(PagePath(QString::fromStdString(name)));
        std::string text;
        std::getline(in, text);
        EXPECT_EQ(text, "another run's page") << name;
    }
}

TEST_F(LabelPrinterTest, LandscapePageIsTurnedOntoTheTape) {
    PaperSettings s;
    p.GetPaperSettings(s);
    s.orientation = 2;
    ASSERT_TRUE(p.ApplyDevModeChanges(CHANGE_ORIENTATION, s));
    HDC dc = p.CreatePrinterDC();
    ASSERT_NE(dc, nullptr);
    const int w = GetDeviceCaps(dc, PHYSICALWIDTH), h = GetDeviceCaps(dc, PHYSICALHEIGHT);
    const int ox = GetDeviceCaps(dc, PHYSICALOFFSETX), oy = GetDeviceCaps(dc, PHYSICALOFFSETY);
    // Drawn across the tape: the label's length runs along x.
    EXPECT_GT(w, h);
    EXPECT_EQ(h, 85);
    DOCINFO info{"landscape", ""};
    ASSERT_GT(StartDoc(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    CDC::FromHandle(dc)->FillSolidRect(0, 0, 10, 10, RGB(0, 0, 0));
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    p.DeletePrinterDC(dc);
    const QStringList files = Pages();
    ASSERT_EQ(files.size(), 1);
    // The page image runs along the tape (85 dots across), turned a quarter to the
    // left: the drawing's top-left corner lies at the tape's bottom-left.
    std::ostringstream expected;
    expected << "1 " << h << " " << w << " 2 180 180 0 255 255";
    EXPECT_EQ(ReadPng(PagePath(files[0]), {{oy + 5, w - 1 - (ox + 5)},
                                           {oy + 5, ox + 5},
                                           {h - 1 - (oy + 5), w - 1 - (ox + 5)}}),
              expected.str());
}
