// The printer list's start-up choice over virtual label printers registered
// in a temporary settings store, and the spooler with its default sources
// when no CUPS server answers.
#include "tests/support/printer_fixture.h"

#include "document/printers/label_printer_info.h"
#include "platform/registry/iniprofile.h"
#include "resources/zvuitext/zvuitext_ids.h"

namespace {

class PrinterListTest : public PrinterTest {
protected:
    void SetUp() override {
        PrinterTest::SetUp();
        RegisterLabelPrinter("Alpha");
        RegisterLabelPrinter("Bravo");
        RegisterLabelPrinter("Charlie");
        RegisterLabelPrinter("Delta", true); // the system default
    }
    std::string Current() {
        std::string name;
        GetPrinterList().GetCurrentName(name);
        return name;
    }
};

// "DefPrn" (user, then machine-wide), "DefZvPrn", string 1309, then the system default.
TEST_F(PrinterListTest, SelectionOrder) {
    struct Case {
        const char* userDefPrn;
        const char* machineDefPrn;
        const char* defZvPrn;
        const char* string1309;
        const char* expected;
    };
    const Case cases[] = {
        {"Alpha", "Bravo", "Charlie", "Bravo", "Alpha"},
        {nullptr, "Bravo", "Charlie", "Alpha", "Bravo"}, // the machine-wide preset
        {nullptr, nullptr, "Charlie", "Alpha", "Charlie"},
        {nullptr, nullptr, nullptr, "Bravo", "Bravo"},
        {nullptr, nullptr, nullptr, nullptr, "Delta"},
        {"Gone", nullptr, "Charlie", "Bravo", "Delta"}, // a name that does not open: the default
    };
    CProfile& profile = AfxGetProfile();
    for (const Case& c : cases) {
        GetPrinterList().Clear();
        env.strings.clear();
        profile.WriteProfileString("Settings", "DefPrn", c.userDefPrn);
        profile.WriteMachineProfileString("Settings", "DefPrn", c.machineDefPrn);
        profile.WriteProfileString("Settings", "DefZvPrn", c.defZvPrn);
        if (c.string1309)
            env.strings[IDS_DEFAULT_PRINTER_NAME] = c.string1309;
        ASSERT_TRUE(GetPrinterList().SelectDefault("")) << c.expected;
        EXPECT_EQ(Current(), c.expected);
    }
    EXPECT_TRUE(env.messages.empty());
    // A name given by the caller wins over the profile.
    GetPrinterList().Clear();
    ASSERT_TRUE(GetPrinterList().SelectDefault("Charlie"));
    EXPECT_EQ(Current(), "Charlie");
}

TEST_F(PrinterListTest, SystemDefaultFromTheSystemProfileWhenNoPrinterIsMarked) {
    ASSERT_TRUE(GetPrinterSettingsStore()->DeleteKey(StoreRoot::User, kDefaultPrinterKey));
    ASSERT_TRUE(::WriteProfileString("windows", "device", "Charlie,winspool,FOLDER:/x"));
    std::string name;
    ASSERT_TRUE(CPrinterList::GetSystemDefault(name));
    EXPECT_EQ(name, "Charlie");
    ASSERT_TRUE(GetPrinterList().SelectDefault(""));
    EXPECT_EQ(Current(), "Charlie");

    ASSERT_TRUE(::WriteProfileString("windows", "device", ",,,"));
    EXPECT_FALSE(CPrinterList::GetSystemDefault(name));
}

TEST_F(PrinterListTest, NothingOpensShowsMessage1310) {
    GetPrinterSettingsStore()->DeleteKey(StoreRoot::Machine, kPrintersKey);
    EXPECT_FALSE(GetPrinterList().SelectDefault(""));
    ASSERT_EQ(env.messages.size(), 1u);
    EXPECT_EQ(env.messages.back(), UINT(IDP_NO_PRINTER));
    std::string name;
    EXPECT_FALSE(GetPrinterList().GetCurrentName(name));
    EXPECT_EQ(GetPrinterList().Load("Alpha", 0), nullptr);
    EXPECT_EQ(env.messages.size(), 2u);
}

TEST_F(PrinterListTest, LoadKeepsOneObjectPerNameAndFindsByModel) {
    CLabelPrinterInfo* a = GetPrinterList().Load("Alpha", 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GetPrinterList().Load("Alpha", 0), a);
    EXPECT_EQ(GetPrinterList().Find("", 0x3030), a);
    // Of two printers of one model, the current one is the one of its name.
    CLabelPrinterInfo* b = GetPrinterList().Load("Bravo", 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetPrinterList().Find("Bravo", 0x3030), b);
    EXPECT_EQ(GetPrinterList().Find("Alpha", 0x3030), a);
    GetPrinterList().SetCurrent(b);
    EXPECT_EQ(GetPrinterList().GetCurrent(), b);
    // A label made for a printer that is gone opens with another of its model.
    CLabelPrinterInfo* m = GetPrinterList().Load("Gone", 0x4444);
    ASSERT_NE(m, nullptr); // no printer of that model: the system default
    EXPECT_EQ(m->DisplayName(), "Delta");
}

TEST_F(PrinterListTest, ListWorksFromTheSettingsStoreWithoutACupsServer) {
    // No CUPS server at this address: the CUPS source answers an empty list quickly.
    ::setenv("CUPS_SERVER", (m_dir + "/no-cupsd.sock").c_str(), 1);
    ::setenv("HOME", m_dir.c_str(), 1); // no per-user CUPS destinations either
    Spooler::Instance().UseDefaultSources();
    std::vector<PRINTER_INFO_2> printers;
    ASSERT_TRUE(EnumPrinters(PRINTER_ENUM_LOCAL, nullptr, printers));
    ASSERT_EQ(printers.size(), 4u);
    EXPECT_EQ(printers[0].pPrinterName, "Alpha");
    EXPECT_EQ(printers[3].pPrinterName, "Delta");
    EXPECT_TRUE(printers[3].Attributes & PRINTER_ATTRIBUTE_DEFAULT);
    EXPECT_EQ(printers[0].pDriverName, "ZV Driver");
    EXPECT_EQ(printers[0].pPortName, "FOLDER:" + OutputFolder("Alpha"));
    EXPECT_EQ(EnumInstalledPrinters(0x2, nullptr), 4);
    ASSERT_TRUE(GetPrinterList().SelectDefault(""));
    EXPECT_EQ(Current(), "Delta");
    // Paper sources: the virtual label printer has none (its tapes are its
    // paper), and a queue no server answers for gives none.
    CLabelPrinterInfo alpha;
    ASSERT_TRUE(alpha.SelectPrinter("Alpha", 0));
    EXPECT_EQ(DeviceCapabilities("Alpha", "", DC_BINNAMES, nullptr, 0, nullptr), 0);
    EXPECT_TRUE(alpha.GetBinNames().empty());
    EXPECT_EQ(DeviceCapabilities("Office", "", DC_BINNAMES, nullptr, 0, nullptr), -1);
}

TEST_F(PrinterListTest, RegistrationIsPersistedInTheSettingsFiles) {
    // A second store object sees what the first wrote: it is on disk, not in memory.
    RegistrySettingsStore other;
    const std::string key = std::string(kPrintersKey) + "\\Bravo";
    EXPECT_EQ(other.ReadString(StoreRoot::Machine, key, kPrinterDriverValue), "ZV Driver");
    EXPECT_EQ(other.ReadString(StoreRoot::Machine, key, kInfoDllValue), "zvpcf.dll");
    EXPECT_EQ(other.ReadString(StoreRoot::Machine,
                               LabelDriverKeyPath(kDefaultRegistryKey, "ZV Driver"), kInfoDllValue),
              "zvpcf.dll");
    EXPECT_EQ(other.ReadString(StoreRoot::User, kDefaultPrinterKey, kDefaultPrinterValue), "Delta");
    EXPECT_TRUE(std::filesystem::exists(m_dir + "/machine/machine.reg"));
    // Names that would land elsewhere in the store, and unknown ports, are refused.
    EXPECT_FALSE(RegisterVirtualLabelPrinter("A\\B", "ZV Driver", "FOLDER:/x", "zvpcf.dll",
                                             kDefaultRegistryKey, false));
    EXPECT_FALSE(RegisterVirtualLabelPrinter("A", "ZV Driver", "/x", "zvpcf.dll",
                                             kDefaultRegistryKey, false));
}

} // namespace
