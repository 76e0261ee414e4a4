// The printer model over the virtual label printer registered in a fresh
// in-memory settings store, with the real printer information library.
#include "document/editor_environment.h"
#include "document/label_printer_info.h"
#include "document/printer_list.h"
#include "platform/print/info_library.h"
#include "platform/print/printer_store.h"
#include "platform/print/spooler.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The settings store, the spooler's sources, the program folder and the editor environment outlive
// a single test, so SetUp installs new ones for each test. A fatal failure in SetUp makes
// googletest skip the test body, but TearDown still runs.
class LabelPrinterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The store comes first because the registration at the end of SetUp has to land in it.
        SetPrinterSettingsStore(std::make_shared<MemorySettingsStore>());
        Spooler::Instance().ClearSources();
        Spooler::Instance().UseDefaultSources();
        InfoLibrary::SetProgramFolder(ZV_BIN_DIR);
        SetEditorEnvironment(&env);
        ASSERT_TRUE(dir.isValid());
        // The FOLDER: port makes finished pages land in the temporary folder, where the end-to-end
        // test looks for its PNG.
        ASSERT_TRUE(RegisterVirtualLabelPrinter("ZV Label", "ZV Driver",
                                                "FOLDER:" + dir.path().toStdString(), "zvpcf.dll",
                                                env.registryKey, true));
    }
    // The environment is a member of the fixture and dies with it, so the global pointer to it
    // must be cleared here. The printer list is emptied while the environment is still set.
    void TearDown() override {
        GetPrinterList().Clear();
        SetEditorEnvironment(nullptr);
    }
    EditorEnvironment env;
    QTemporaryDir dir;
};

TEST_F(LabelPrinterTest, SelectLoadsTablesAndDerivesCapabilities) {
    CLabelPrinterInfo p;
    ASSERT_TRUE(p.SelectPrinter("ZV Label", 0));
    const PrinterModelInfo* m = p.GetModelInfo();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->modelCode, 0x3030u);
    EXPECT_EQ(m->tapes.size(), 15u);
    EXPECT_EQ(m->currentFeed.id, 26);
    EXPECT_EQ(m->currentFeed.length, 185);
    // Flags 0x20B97377: start 0x5D (0x200), +0x2 (0x4), 0x200 replaces 0x100, 0x20 from copies.
    EXPECT_EQ(m->capabilities, 0x5Du | 0x2 | 0x200 | 0x20);
    // Compared exactly, so feature 0x8, which a driver with DM_COLOR support adds, must be absent.
    EXPECT_EQ(p.GetFeatures(), 0x1u | 0x4u);
    EXPECT_EQ(p.PrivateLayout(), 1);
    EXPECT_TRUE(p.PrivateValid());
    // The mask limits the check to the low four bits and 0x200; other change bits may be set as
    // well.
    EXPECT_EQ(m->changeMask & 0x20F, 0x20F);
    EXPECT_EQ(m->xResolution, 180);
    EXPECT_EQ(m->colorCount, 1u);
}

// Widths are in dots, so the 12 mm tape is 85 wide at 180 dpi. The fourth argument sets how the
// width is matched: 0 wants it equal, 1 takes the closest one that is not smaller, 2 the closest
// on either side.
TEST_F(LabelPrinterTest, FindTapeBySizeModes) {
    CLabelPrinterInfo p;
    ASSERT_TRUE(p.SelectPrinter("ZV Label", 0));
    TapeRecord t;
    EXPECT_FALSE(p.FindTapeBySize(85, 709, 0, 2, t, 0));
    ASSERT_TRUE(p.FindTapeBySize(85, 0, 2, 0, t, 0));
    EXPECT_EQ(t.id, 259);
    // One dot off is already a miss when the width must be equal; 86 is not rounded to 85.
    EXPECT_FALSE(p.FindTapeBySize(86, 0, 2, 0, t, 0));
    ASSERT_TRUE(p.FindTapeBySize(86, 0, 2, 1, t, 0)); // not smaller than asked
    EXPECT_EQ(t.id, 289); // 98 wide (6 mm x 3) is nearer than 112
    ASSERT_TRUE(p.FindTapeBySize(86, 0, 2, 2, t, 1)); // nearest plain tape: 85
    EXPECT_EQ(t.id, 259);
    ASSERT_TRUE(p.FindTapeBySize(420, 709, 4, 2, t, 3));
    EXPECT_EQ(t.id, 293);
}

TEST_F(LabelPrinterTest, LengthChangeWritesPrivatePartAndIsClamped) {
    CLabelPrinterInfo p;
    ASSERT_TRUE(p.SelectPrinter("ZV Label", 0));
    PaperSettings s;
    // Starting from the settings in force leaves the length as the only difference.
    p.GetPaperSettings(s);
    s.length = 400;
    ASSERT_TRUE(p.ApplyDevModeChanges(0x4, s));
    // The structure is rewritten with what is in force after the change, so it shows the length
    // the driver accepted.
    EXPECT_EQ(s.length, 400);
    const DevModeBlob* d = p.GetDevMode();
    // The first layout keeps the length in dots in its private part, so 400 is stored as it is and
    // not turned into tenths of a millimetre.
    EXPECT_EQ(d->Private32(18), 400u);
    EXPECT_EQ(d->Private16(2), 0u); // requests consumed by the driver
    // Raised to the minimum length, and never below top + bottom + 4
    // (both margins are the first feed, 29 dots).
    s.length = 1;
    ASSERT_TRUE(p.ApplyDevModeChanges(0x4, s));
    // The margins alone demand 29 + 29 + 4 = 62 dots, so a request for 1 ends at 62 or at the
    // model's minimum, whichever is larger.
    EXPECT_EQ(s.length, std::max<LONG>(p.GetModelInfo()->minLength, 29 + 29 + 4));
}

TEST_F(LabelPrinterTest, FindPrinterByModelAndList) {
    std::string name;
    // The low word of 0x10000 is 0, which fits no printer, even though one is installed.
    EXPECT_FALSE(CLabelPrinterInfo::FindPrinterByModel(0x10000, name, nullptr));
    ASSERT_TRUE(CLabelPrinterInfo::FindPrinterByModel(0x3030, name, nullptr));
    EXPECT_EQ(name, "ZV Label");
    ASSERT_TRUE(GetPrinterList().SelectDefault(""));
    std::string current;
    GetPrinterList().GetCurrentName(current);
    EXPECT_EQ(current, "ZV Label");
    EXPECT_EQ(GetPrinterList().Load("ZV Label", 0), GetPrinterList().Load("ZV Label", 0));
}

TEST_F(LabelPrinterTest, NothingOpensShowsMessage1310) {
    // Registered label printers come from the store and the others from the spooler, so both have
    // to be emptied before nothing can open.
    GetPrinterSettingsStore()->DeleteKey(StoreRoot::Machine, kPrintersKey);
    Spooler::Instance().ClearSources();
    EXPECT_FALSE(GetPrinterList().SelectDefault("Nobody"));
    ASSERT_FALSE(env.messages.empty());
    EXPECT_EQ(env.messages.back(), 1310u);
}

TEST_F(LabelPrinterTest, EndToEndOneBitPngInFolder) {
    CLabelPrinterInfo p;
    ASSERT_TRUE(p.SelectPrinter("ZV Label", 0));
    HDC dc = p.CreatePrinterDC();
    ASSERT_NE(dc, nullptr);
    DOCINFO info{"label", ""};
    ASSERT_GT(StartDoc(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    // The black square on the blank page gives the image its second colour; the script's colour
    // count of 2 depends on it.
    dc->Painter()->fillRect(0, 0, 20, 20, Qt::black);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    // The size has to be read before DeletePrinterDC, after which the context may not be used.
    const int w = GetDeviceCaps(dc, PHYSICALWIDTH), h = GetDeviceCaps(dc, PHYSICALHEIGHT);
    p.DeletePrinterDC(dc);
    const QStringList files = QDir(dir.path()).entryList({"*.png"});
    ASSERT_EQ(files.size(), 1);
    const std::string path = dir.filePath(files[0]).toStdString();
    // The resolution is rounded because PNG stores whole pixels per metre: 180 dpi becomes 7087,
    // which reads back as about 180.01.
    const std::string cmd = "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                            "print(im.size[0], im.size[1], len(im.getcolors()), round(im.info['dpi'][0]), round(im.info['dpi'][1]), end='')\" '" +
                            path + "'";
    FILE* f = popen(cmd.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char buf[128] = {};
    // No output at all, as when Python or Pillow is not installed, gives null here and fails the
    // test.
    ASSERT_NE(fgets(buf, sizeof buf, f), nullptr);
    pclose(f);
    EXPECT_EQ(std::string(buf), std::to_string(w) + " " + std::to_string(h) + " 2 180 180");
    // The file stores one bit per pixel (PNG header: bit depth byte at offset 24).
    FILE* png = fopen(path.c_str(), "rb");
    ASSERT_NE(png, nullptr);
    // 8 bytes of signature, 8 of chunk length and type, and 4 each for width and height put the
    // bit depth at index 24.
    unsigned char head[26];
    ASSERT_EQ(fread(head, 1, 26, png), 26u);
    fclose(png);
    EXPECT_EQ(head[24], 1);
    EXPECT_EQ(w, 85); // 12 mm tape
}

} // namespace
