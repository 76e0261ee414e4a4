// The printer model over a fake spooler: printers whose driver answers as the
// test sets (FakeDriver) and whose information library answers the flag word
// and model code written into the driver's name (zvfakepcf).
#include "tests/support/printer_fixture.h"

#include "document/printers/label_printer_info.h"
#include "platform/core/paths.h"

#include <cstring>

namespace {

class FakePrinterTest : public PrinterTest {
protected:
    void SetUp() override {
        PrinterTest::SetUp();
        SetProgramFolder(""); // the test program's folder, where zvfakepcf lives
        source = std::make_shared<FakeSource>();
        Spooler::Instance().AddSource(source);
    }
    // A label printer of the fake spooler whose driver name carries the library's answers.
    std::shared_ptr<FakeDriver> AddLabelPrinter(const std::string& name,
                                                const std::string& answers) {
        auto driver = std::make_shared<FakeDriver>();
        const std::string driverName = "Fake [" + answers + "]";
        source->Add(name, driver, driverName);
        EXPECT_TRUE(GetPrinterSettingsStore()->WriteString(
            StoreRoot::Machine, LabelDriverKeyPath(kDefaultRegistryKey, driverName), kInfoDllValue,
            "zvfakepcf.dll"));
        return driver;
    }
    std::shared_ptr<FakeSource> source;
};

// The library's flag word, the driver's copy count and colour support, and
// what the printer model derives from them.
TEST_F(FakePrinterTest, CapabilityDerivationTable) {
    struct Row {
        const char* answers;
        LONG copies;
        bool colour;
        DWORD caps, features, colourCount;
    };
    const Row rows[] = {
        // No flag word (-1 counts as 0): 0x55, plus 0x20 because the driver makes copies.
        {"", 10, false, 0x55 | 0x20, 0, 1},
        {"", 10, true, 0x55 | 0x20, 0x8, 1},  // DM_COLOR support is feature 0x8
        {"flags=0x8", 10, false, 0x20, 0, 1}, // barcodes, media, ranges, numbering gone
        {"flags=0x200", 10, false, 0x5D | 0x20, 0, 1},
        {"flags=0x4", 10, false, 0x57 | 0x20, 0, 1},
        {"flags=0x0", 1, false, 0x05, 0, 1}, // one copy: no ranges, no numbering, no 0x20
        {"flags=0x20000000", 10, false, 0x55 | 0x200 | 0x20, 0, 1},
        {"flags=0x40000000", 10, false, 0x55 | 0x400 | 0x20, 0, 1},
        {"flags=0x80000000", 10, false, 0x55 | 0x1800 | 0x20, 0, 1},
        {"flags=0x08008C50", 10, false, 0x55 | 0x20, 0x1 | 0x4 | 0x80 | 0x100 | 0x200 | 0x2, 1},
        // Flag 0x1000000: feature 0x40, colour count from code 271's low word.
        {"flags=0x1000000 colors=0x50003", 10, false, 0x55 | 0x20, 0x40, 3},
        {"flags=0x1000000", 10, false, 0x55 | 0x20, 0x40, 1}, // 271 unanswered
    };
    int i = 0;
    for (const Row& r : rows) {
        const std::string name = "Printer " + std::to_string(i++);
        auto driver = AddLabelPrinter(name, r.answers);
        driver->copies = r.copies;
        if (r.colour)
            driver->fields |= DM_COLOR;
        CLabelPrinterInfo p;
        ASSERT_TRUE(p.SelectPrinter(name, 0)) << r.answers;
        const PrinterModelInfo* m = p.GetModelInfo();
        ASSERT_NE(m, nullptr) << r.answers;
        EXPECT_EQ(m->capabilities, r.caps) << r.answers;
        EXPECT_EQ(p.GetFeatures(), r.features) << r.answers;
        EXPECT_EQ(m->colorCount, r.colourCount) << r.answers;
        EXPECT_EQ(m->changeMask & 0x0F, 0x0F) << r.answers;
        EXPECT_EQ(m->modelCode, 0x3030u) << r.answers;
    }
}

TEST_F(FakePrinterTest, TapesFromDeviceCapabilitiesWhenTheLibraryListsNone) {
    auto driver = AddLabelPrinter("Split", "flags=0x0");
    driver->papers = {{1001, "12 mm|wide|1/2\"", 120, 1000},
                      {1002, std::string(64, 'N'), 240, 1000}};
    CLabelPrinterInfo p;
    ASSERT_TRUE(p.SelectPrinter("Split", 0));
    const auto& tapes = p.GetModelInfo()->tapes;
    ASSERT_EQ(tapes.size(), 2u);
    // Split at the last bar; a 64-character name is cut to 49.
    EXPECT_STREQ(tapes[0].mmName, "12 mm|wide");
    EXPECT_STREQ(tapes[0].inchName, "1/2\"");
    EXPECT_EQ(std::strlen(tapes[1].mmName), 49u);
    // Measured through information contexts: 120 tenths at 180 dpi, offsets 5.
    EXPECT_EQ(tapes[0].width, 85);
    EXPECT_EQ(tapes[0].offsetX, 5);
    EXPECT_EQ(tapes[0].printableWidth, 75);
    EXPECT_EQ(tapes[0].widthTenthMm, 120);
}

TEST_F(FakePrinterTest, PrinterOfAnotherMakerUsesDeviceTables) {
    auto driver = std::make_shared<FakeDriver>();
    driver->fields |= DM_COLOR;
    driver->papers.push_back({256, "User", 1000, 1000});
    source->Add("EPS Office", driver, "EPS Office"); // never a label printer, by name
    CLabelPrinterInfo p;
    ASSERT_TRUE(p.SelectPrinter("EPS Office", 0));
    const PrinterModelInfo* m = p.GetModelInfo();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->capabilities, 0x51u | 0x20u);
    EXPECT_EQ(m->modelCode, 0u);
    EXPECT_EQ(m->tableMode, 2);
    EXPECT_EQ(m->colorCount, 0xFFFFFFu);
    for (const auto& t : m->tapes)
        EXPECT_NE(t.id, 256); // the user-defined size never shows
    EXPECT_EQ(p.GetFeatures(), 0x8u);
}

// The paper sources are the driver's bin names: a name filling its 24 bytes
// has no terminator and is read whole; a printer without bins, or one that is
// not open, has none.
TEST_F(FakePrinterTest, BinNamesAreTheDriversPaperSources) {
    struct Row {
        std::vector<std::string> bins;
        std::vector<std::string> expected;
    };
    const std::string full(24, 'F');
    const Row rows[] = {
        {{}, {}},
        {{"Automatic", "Tray 1"}, {"Automatic", "Tray 1"}},
        {{full, "Manual"}, {full, "Manual"}},
        {{std::string("\x83\x8d\x81\x5b\x83\x8b", 6)},
         {std::string("\x83\x8d\x81\x5b\x83\x8b", 6)}},
    };
    int i = 0;
    for (const Row& r : rows) {
        const std::string name = "Office " + std::to_string(i++);
        auto driver = std::make_shared<FakeDriver>();
        driver->bins = r.bins;
        source->Add(name, driver, name);
        CLabelPrinterInfo p;
        ASSERT_TRUE(p.SelectPrinter(name, 0)) << name;
        EXPECT_EQ(p.GetBinNames(), r.expected) << name;
    }
    CLabelPrinterInfo closed;
    EXPECT_TRUE(closed.GetBinNames().empty());
}

// Second driver-private layout: media entries at 112, option byte at 107,
// option word at 89, colour word at 2650, flags at 80.
class SecondLayoutTest : public FakePrinterTest {
protected:
    static constexpr WORD kExtra = 2652;
    void SetUp() override {
        FakePrinterTest::SetUp();
        // Features 0x1, 0x2, 0x4 and 0x40; second layout; media mode.
        driver = AddLabelPrinter("Wide", "flags=0x09080050");
        driver->driverExtra = kExtra;
        driver->minExtent = LONG(MAKELONG(100, 100));
        driver->maxExtent = LONG(MAKELONG(3000, 10000));
        driver->initPrivate = [](DevModeBlob& d) {
            d.SetPrivate8(107, 0x40); // option byte: features 0x1 and 0x2 chosen
            d.SetPrivate8(109, 2);    // two media
            for (int i = 0; i < 2; ++i) {
                const std::size_t e = 112 + 73 * std::size_t(i);
                const std::string name = i == 0 ? "Media A" : "Media B";
                for (std::size_t k = 0; k < name.size(); ++k)
                    d.SetPrivate8(e + k, BYTE(name[k]));
                d.SetPrivate16(e + 64, WORD(1001 + i)); // tape id
                d.SetPrivate16(e + 66, WORD(300 + i));  // length
                d.SetPrivate8(e + 68, 1);               // automatic length
                d.SetPrivate16(e + 69, 0x1234);
            }
        };
        ASSERT_TRUE(p.SelectPrinter("Wide", 0));
    }
    // The byte at a private offset of the settings in force.
    BYTE PrivateByte(std::size_t off) const {
        const DevModeBlob* d = p.GetDevMode();
        return d->Data()[d->dmSize() + off];
    }
    std::shared_ptr<FakeDriver> driver;
    CLabelPrinterInfo p;
};

TEST_F(SecondLayoutTest, MediaAndOptionsAreReadFromThePrivatePart) {
    EXPECT_EQ(p.PrivateLayout(), 2);
    const PrinterModelInfo* m = p.GetModelInfo();
    ASSERT_EQ(m->media.size(), 2u);
    EXPECT_EQ(m->media[0].id, 306);
    EXPECT_EQ(m->media[1].id, 307);
    EXPECT_STREQ(m->media[1].mmName, "Media B");
    EXPECT_STREQ(m->media[1].inchName, "Media B");
    EXPECT_EQ(m->media[1].tapeId, 1002);
    EXPECT_EQ(m->media[1].length, 301);
    EXPECT_EQ(m->media[1].autoLength, 1);
    EXPECT_EQ(m->media[1].value138, 0x1234);
    EXPECT_EQ(m->media[1].width, 170); // the 24 mm tape at 180 dpi
    EXPECT_TRUE(m->changeMask & CHANGE_MEDIA);
    EXPECT_EQ(p.GetFeatures(), 0x1u | 0x2u | 0x4u | 0x40u);
    EXPECT_EQ(p.GetCapsMask(), 0x3u);
    EXPECT_EQ(p.GetDriverMask(), 0x3u);
    // Extents trade places in this layout: the x extents become the lengths.
    EXPECT_EQ(m->minLength, 100 * 180 / 254 + 4);
    EXPECT_EQ(m->maxWidth, 10000 * 180 / 254);
}

TEST_F(SecondLayoutTest, OptionsAreWrittenAtTheirOffsets) {
    p.SetCapsMask(0x4 | 0x40);
    p.WriteOptionsToDevMode();
    // Option word at 89: 0x40 follows feature 0x2 (off), 0x80 feature 0x4 (on).
    EXPECT_EQ(PrivateByte(89), 0x80);
    EXPECT_EQ(PrivateByte(90), 0x00);
    EXPECT_EQ(PrivateByte(2650), 0x01); // colour word: feature 0x40
    EXPECT_EQ(PrivateByte(80), 0x28);   // flags OR 0x28
    EXPECT_EQ(PrivateByte(107), 0x40);  // the byte the driver reports is not ours to write

    p.SetCapsMask(0x2);
    p.WriteOptionsToDevMode();
    EXPECT_EQ(PrivateByte(89), 0x40);
    EXPECT_EQ(PrivateByte(2650), 0x00);
}

TEST_F(SecondLayoutTest, PaperChangesGoToThePublicFieldsByOrientation) {
    auto Public16 = [&](std::size_t off) {
        const BYTE* b = driver->merged.back().Data();
        return WORD(b[off] | (b[off + 1] << 8));
    };
    PaperSettings s;
    p.GetPaperSettings(s);
    const LONG length = s.length;

    // Paper alone: dmPaperSize only.
    s.paperId = 1002;
    ASSERT_TRUE(p.ApplyDevModeChanges(CHANGE_PAPER, s));
    EXPECT_EQ(Public16(46), 1002);
    EXPECT_TRUE(driver->merged.back().dmFields() & DM_PAPERSIZE);
    EXPECT_EQ(s.paperId, 1002);
    EXPECT_EQ(s.width, 170);

    // Paper and length in portrait: the length into dmPaperLength (tenths of a millimetre).
    s.length = 360; // 50.8 mm at 180 dpi
    ASSERT_TRUE(p.ApplyDevModeChanges(CHANGE_PAPER | CHANGE_LENGTH, s));
    EXPECT_EQ(Public16(46), 1002);
    EXPECT_EQ(Public16(48), 508);
    EXPECT_EQ(driver->merged.back().dmFields() & (DM_PAPERSIZE | DM_PAPERLENGTH),
              DM_PAPERSIZE | DM_PAPERLENGTH);
    EXPECT_EQ(s.length, 360);

    // Landscape: the length goes into dmPaperWidth.
    s.orientation = DMORIENT_LANDSCAPE;
    ASSERT_TRUE(p.ApplyDevModeChanges(CHANGE_ORIENTATION, s));
    EXPECT_EQ(Public16(44), DMORIENT_LANDSCAPE);
    s.length = 720;
    ASSERT_TRUE(p.ApplyDevModeChanges(CHANGE_PAPER | CHANGE_LENGTH, s));
    EXPECT_EQ(Public16(50), 1016);
    EXPECT_TRUE(driver->merged.back().dmFields() & DM_PAPERWIDTH);

    // Width and length: both fields, swapped in landscape, and no paper id.
    s.width = 180;
    s.length = 540;
    ASSERT_TRUE(p.ApplyDevModeChanges(CHANGE_WIDTH | CHANGE_LENGTH, s));
    EXPECT_EQ(Public16(50), 762); // the length, in landscape
    EXPECT_EQ(Public16(48), 254); // the width
    EXPECT_EQ(driver->merged.back().dmFields() & (DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH),
              DM_PAPERWIDTH | DM_PAPERLENGTH);
    EXPECT_EQ(s.width, 180);
    EXPECT_EQ(s.length, 540);
    (void)length;
}

TEST_F(SecondLayoutTest, RefusedSettingsLeaveThoseInForce) {
    PaperSettings before, s;
    p.GetPaperSettings(before);
    s = before;
    driver->refuseMerge = true;
    s.paperId = 1002;
    EXPECT_FALSE(p.ApplyDevModeChanges(CHANGE_PAPER, s));
    EXPECT_EQ(s.paperId, before.paperId);
    // The refused change is not left behind in the settings blob either.
    EXPECT_EQ(p.GetDevMode()->Short(DevModeBlob::kPaperSize), before.paperId);
    // Media mode validation: an unlisted tape is refused before the driver is asked.
    driver->refuseMerge = false;
    const std::size_t asked = driver->merged.size();
    s.paperId = 4242;
    EXPECT_FALSE(p.ApplyDevModeChanges(CHANGE_PAPER, s));
    EXPECT_EQ(driver->merged.size(), asked);
}

TEST_F(FakePrinterTest, FindPrinterByModelScoring) {
    // Enumerated in name order; each library answers the model code in its name.
    const char* printers[] = {"A family model=0x4130", "B lowword model=0x23030",
                              "C exact model=0x3030", "D exact model=0x3030",
                              "E special model=0x3030 flags=0x40000"};
    for (const char* name : printers)
        RegisterLabelPrinter(name, false, "zvfakepcf.dll", name);
    struct Case {
        DWORD code;
        const char* preferred;
        const char* expected;
    };
    const std::string suffix = CLabelPrinterInfo::GetSpecialTapeSuffix();
    const Case cases[] = {
        {0x3030, nullptr, "C exact model=0x3030"},                // exact beats low word and family
        {0x3030, "D exact model=0x3030", "D exact model=0x3030"}, // preferred exact ends the search
        {0x3030, "B lowword model=0x23030", "C exact model=0x3030"},
        {0x7730, nullptr, "A family model=0x4130"}, // only the family byte: the first
        {0x23030, nullptr, "B lowword model=0x23030"},
        {0x43030, nullptr, "B lowword model=0x23030"}, // low word: the first such
    };
    for (const Case& c : cases) {
        std::string out;
        const std::string pref = c.preferred ? c.preferred : "";
        ASSERT_TRUE(
            CLabelPrinterInfo::FindPrinterByModel(c.code, out, c.preferred ? &pref : nullptr))
            << std::hex << c.code;
        EXPECT_EQ(out, c.expected) << std::hex << c.code;
    }
    // The special-tape bit: the special-tape printer with its suffix.
    std::string out;
    ASSERT_TRUE(CLabelPrinterInfo::FindPrinterByModel(0x13030, out, nullptr));
    EXPECT_EQ(out, std::string("E special model=0x3030 flags=0x40000") + suffix);
    // Nothing of the family; a low word of 0 fits nothing.
    EXPECT_FALSE(CLabelPrinterInfo::FindPrinterByModel(0x3131, out, nullptr));
    EXPECT_FALSE(CLabelPrinterInfo::FindPrinterByModel(0x10000, out, nullptr));
}

TEST_F(FakePrinterTest, SpecialTapePrinterIsListedTwice) {
    RegisterLabelPrinter("Special flags=0x40000", false, "zvfakepcf.dll", "Special flags=0x40000");
    RegisterLabelPrinter("Plain flags=0x0", false, "zvfakepcf.dll", "Plain flags=0x0");
    std::vector<InstalledPrinter> e;
    EXPECT_EQ(EnumInstalledPrinters(0x2, nullptr), 3);
    ASSERT_EQ(EnumInstalledPrinters(0x2, &e), 3);
    EXPECT_EQ(e[0].name, "Plain flags=0x0");
    EXPECT_EQ(e[1].name, "Special flags=0x40000");
    EXPECT_EQ(e[2].name, "Special flags=0x40000" + CLabelPrinterInfo::GetSpecialTapeSuffix());
    EXPECT_EQ(e[2].infoDll, "zvfakepcf.dll");
}

TEST_F(FakePrinterTest, OtherPrintersAreListedButNotTheMakersOwn) {
    source->Add("Office Laser", std::make_shared<FakeDriver>(), "CUPS");
    source->Add("Vantrel ZV-9", std::make_shared<FakeDriver>(), "No Info Dll");
    source->Add("Hidden", std::make_shared<FakeDriver>(), "CUPS",
                PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_HIDDEN);
    AddLabelPrinter("Label", "flags=0x0");
    std::vector<InstalledPrinter> e;
    ASSERT_EQ(EnumInstalledPrinters(0x1, &e), 1);
    EXPECT_EQ(e[0].name, "Office Laser");
    EXPECT_TRUE(e[0].infoDll.empty());
    ASSERT_EQ(EnumInstalledPrinters(0x3, &e), 2);
    EXPECT_EQ(e[0].name, "Office Laser");
    EXPECT_EQ(e[1].name, "Label");
}

TEST_F(FakePrinterTest, RefreshRereadsOptionsAndSpecialTapeMode) {
    // First layout, special-tape library: the mode word at private offset 8.
    auto driver = AddLabelPrinter("Tape", "flags=0x00840010");
    driver->driverExtra = 30;
    driver->initPrivate = [](DevModeBlob& d) { d.SetPrivate16(0, 30); };
    CLabelPrinterInfo p;
    ASSERT_TRUE(p.SelectPrinter("Tape", 0));
    EXPECT_EQ(p.GetModelInfo()->modelCode, 0x3030u);
    EXPECT_EQ(p.GetCapsMask(), 0u);

    // Cancelled: nothing changes.
    driver->prompt = [](DevModeBlob&) { return false; };
    EXPECT_EQ(p.Refresh(nullptr), IDCANCEL);
    EXPECT_EQ(p.DisplayName(), "Tape");

    // The user switches to special tape and option 0x1 on.
    driver->prompt = [](DevModeBlob& d) {
        d.SetPrivate16(8, 4);
        d.SetPrivate32(22, 0x1);
        return true;
    };
    EXPECT_EQ(p.Refresh(nullptr), IDOK);
    EXPECT_EQ(p.DisplayName(), "Tape" + CLabelPrinterInfo::GetSpecialTapeSuffix());
    EXPECT_EQ(p.GetModelInfo()->modelCode, 0x13030u);
    EXPECT_EQ(p.GetCapsMask(), 0x1u);
    EXPECT_EQ(p.GetDriverMask(), 0x1u);

    // And back: the suffix goes.
    driver->prompt = [](DevModeBlob& d) {
        d.SetPrivate16(8, 0);
        return true;
    };
    EXPECT_EQ(p.Refresh(nullptr), IDOK);
    EXPECT_EQ(p.DisplayName(), "Tape");
    EXPECT_EQ(p.GetModelInfo()->modelCode, 0x3030u);
}

TEST_F(FakePrinterTest, RefreshWithoutSpecialTapeKeepsTheDriverOptions) {
    auto driver = AddLabelPrinter("Plain", "flags=0x00800010");
    driver->driverExtra = 30;
    driver->initPrivate = [](DevModeBlob& d) { d.SetPrivate16(0, 30); };
    CLabelPrinterInfo p;
    ASSERT_TRUE(p.SelectPrinter("Plain", 0));
    driver->prompt = [](DevModeBlob& d) {
        d.SetPrivate32(22, 0x1);
        return true;
    };
    EXPECT_EQ(p.Refresh(nullptr), IDOK);
    EXPECT_EQ(p.GetCapsMask(), 0x1u);
    EXPECT_EQ(p.GetDriverMask(), 0u);
}

TEST_F(FakePrinterTest, CloneIsADeepCopy) {
    auto driver = AddLabelPrinter("Orig", "flags=0x0");
    CLabelPrinterInfo p;
    ASSERT_TRUE(p.SelectPrinter("Orig", 0));
    auto c = p.Clone();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(*c->GetDevMode(), *p.GetDevMode());
    EXPECT_EQ(c->GetModelInfo()->tapes.size(), p.GetModelInfo()->tapes.size());
    c->GetDevMode()->SetShort(DevModeBlob::kCopies, 7);
    EXPECT_NE(p.GetDevMode()->Short(DevModeBlob::kCopies), 7);
    c->Reset();
    EXPECT_NE(p.GetModelInfo(), nullptr);
    EXPECT_TRUE(p.IsOpen());
}

} // namespace
