// The application profile: sections under the registry key, the machine-wide
// fallback, and the INI-file form.
#include "platform/registry/iniprofile.h"
#include "platform/registry/profile.h"
#include "platform/registry/regkey.h"

#include "settings_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

// Adds a profile that has both a registry key and an application name, so its sections land in the
// registry store. Tests of the INI form build their own CProfile without a key or call the free
// functions.
class Profile : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        m_profile.SetRegistryKey("Vantrel Industries, Ltd.");
        m_profile.SetApplicationName("Zelvo Editor");
    }
    // What an administrator presets for every user.
    void PresetMachine(const char* section, const char* entry, const char* value) {
        // Writes through CRegKey instead of the profile, so the fallback tests don't depend on the
        // profile's own machine-wide writer. A failed ASSERT here leaves only this helper, not the
        // calling test.
        CRegKey k;
        ASSERT_EQ(
            k.Create(HKEY_LOCAL_MACHINE,
                     (std::string("Software\\Vantrel Industries, Ltd.\\Zelvo Editor\\") + section)
                         .c_str()),
            ERROR_SUCCESS);
        ASSERT_EQ(k.SetStringValue(entry, value), ERROR_SUCCESS);
    }
    CProfile m_profile;
};

} // namespace

TEST_F(Profile, ValuesRoundTripUnderTheApplicationKeyWithNestedSections) {
    const std::string cp932User = "\x8E\x52\x93\x63\x20\x91\xBE\x98\x59"; // 山田 太郎
    // Holds zero bytes inside and at the end, so a round trip works only if the length is stored
    // and not taken from a terminator.
    const BYTE blob[] = {0x00, 0x10, 0x00, 0xFF, 0x5C, 0x00};
    EXPECT_TRUE(m_profile.WriteProfileInt("Settings\\Print", "Copies", -3));
    EXPECT_TRUE(m_profile.WriteProfileString("Settings", "UserName", cp932User.c_str()));
    EXPECT_TRUE(m_profile.WriteProfileBinary("Layout Settings", "Placement", blob, sizeof blob));
    EXPECT_TRUE(m_profile.WriteProfileString("Objects\\Text", "Face", ""));

    // The read returns an unsigned value; the cast brings back the -3.
    EXPECT_EQ(int(m_profile.GetProfileInt("Settings\\Print", "Copies", 1)), -3);
    EXPECT_EQ(m_profile.GetProfileString("Settings", "UserName").str(), cp932User);
    EXPECT_EQ(m_profile.GetProfileString("Objects\\Text", "Face", "default"), ""); // present
    BYTE* data = nullptr;
    UINT bytes = 0;
    ASSERT_TRUE(m_profile.GetProfileBinary("Layout Settings", "Placement", &data, &bytes));
    // The caller owns the returned array and must release it with delete[].
    std::unique_ptr<BYTE[]> owned(data);
    ASSERT_EQ(bytes, sizeof blob);
    EXPECT_EQ(std::memcmp(data, blob, bytes), 0);

    // The layout other programs rely on: nested keys under Software\<key>\<app>.
    CRegKey print;
    // Opened through the registry layer, so a path mistake shared by the profile's reads and
    // writes would still show.
    ASSERT_EQ(print.Open(HKEY_CURRENT_USER,
                         "Software\\Vantrel Industries, Ltd.\\Zelvo Editor\\Settings\\Print",
                         KEY_READ),
              ERROR_SUCCESS);
    DWORD v = 0;
    EXPECT_EQ(print.QueryDWORDValue("Copies", v), ERROR_SUCCESS);
    // The negative number is stored as its 32-bit pattern, 4294967293.
    EXPECT_EQ(v, DWORD(-3));
}

TEST_F(Profile, MissingOrMistypedValuesGiveTheDefaultsAndReadsCreateNothing) {
    EXPECT_EQ(m_profile.GetProfileInt("Settings", "MaxMRU", 6), 6u);
    EXPECT_EQ(m_profile.GetProfileString("Settings", "DefPath", "here"), "here");
    EXPECT_EQ(m_profile.GetProfileString("Settings", "DefPath"), "");
    // Both outputs start with junk, so the checks below prove that a failed read resets them to
    // null and 0.
    BYTE* data = reinterpret_cast<BYTE*>(1);
    UINT bytes = 5;
    EXPECT_FALSE(m_profile.GetProfileBinary("Settings", "Nothing", &data, &bytes));
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(bytes, 0u);
    EXPECT_FALSE(std::filesystem::exists(UserFile())); // reading wrote nothing

    // The types are crossed on purpose: text where an integer is read, and an integer where text
    // is read. Even the digits "10" are not converted, so the default 6 comes back.
    m_profile.WriteProfileString("Settings", "MaxMRU", "10");
    m_profile.WriteProfileInt("Settings", "Name", 5);
    EXPECT_EQ(m_profile.GetProfileInt("Settings", "MaxMRU", 6), 6u); // a string is no integer
    EXPECT_EQ(m_profile.GetProfileString("Settings", "Name", "x"), "x");
    EXPECT_FALSE(m_profile.GetProfileBinary("Settings", "MaxMRU", &data, &bytes));
}

// A null value deletes one entry, and a null entry name deletes the whole section. AutoFormat has
// nothing nested below it and can go; Settings still holds Print, so the call fails and leaves the
// nested value in place.
TEST_F(Profile, DeletingEntriesAndSections) {
    m_profile.WriteProfileString("Settings", "A", "1");
    m_profile.WriteProfileString("Settings", "B", "2");
    m_profile.WriteProfileString("Settings\\Print", "C", "3");
    m_profile.WriteProfileString("AutoFormat", "D", "4");
    EXPECT_TRUE(m_profile.WriteProfileString("Settings", "A", nullptr));
    EXPECT_EQ(m_profile.GetProfileString("Settings", "A", "gone"), "gone");
    EXPECT_EQ(m_profile.GetProfileString("Settings", "B"), "2");
    // A section with subsections is not taken with them.
    EXPECT_FALSE(m_profile.WriteProfileString("Settings", nullptr, nullptr));
    EXPECT_EQ(m_profile.GetProfileString("Settings\\Print", "C"), "3");
    EXPECT_TRUE(m_profile.WriteProfileString("AutoFormat", nullptr, nullptr));
    EXPECT_EQ(m_profile.GetProfileString("AutoFormat", "D", "gone"), "gone");
}

// The extended read tries the user's value, then the machine's, then the default, and treats an
// empty user value like a missing one. DefPrn is empty for the user and so gives the machine's
// printer, while DefZvPrn stops at "Mine". A null default reads as an empty string.
TEST_F(Profile, OnlyTheExtendedStringReadFallsBackToMachineWideValues) {
    PresetMachine("Settings", "DefPrn", "Vantrel ZV-100");
    PresetMachine("Settings", "DefZvPrn", "Vantrel ZV-200");
    PresetMachine("Settings", "UserName", "Machine user");
    PresetMachine("Settings", "MaxMRU", "9");
    m_profile.WriteProfileString("Settings", "DefPrn", "");       // present but empty
    m_profile.WriteProfileString("Settings", "DefZvPrn", "Mine"); // the user's own wins

    struct Case {
        const char* section;
        const char* entry;
        const char* def;
        const char* expected;
    };
    const Case cases[] = {
        {"Settings", "DefPrn", "dflt", "Vantrel ZV-100"}, // empty user value falls back
        {nullptr, "DefPrn", "dflt", "Vantrel ZV-100"},    // null section is "Settings"
        {"Settings", "DefZvPrn", "dflt", "Mine"},
        {"Settings", "UserName", nullptr, "Machine user"}, // absent user value
        {"Settings", "Company", "dflt", "dflt"},           // absent in both
        {"Settings", "Company", nullptr, ""},
        {"Settings\\Print", "DefPrn", "dflt", "dflt"}, // other section, other key
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_profile.GetProfileStringEx(c.section, c.entry, c.def), c.expected)
            << (c.section ? c.section : "(null)") << " " << c.entry;

    // The plain reads never fall back, integers included.
    EXPECT_EQ(m_profile.GetProfileString("Settings", "DefPrn", "dflt"), "");
    // The machine preset exists for this entry, yet the caller's default comes back.
    EXPECT_EQ(m_profile.GetProfileString("Settings", "UserName", "dflt"), "dflt");
    EXPECT_EQ(m_profile.GetProfileInt("Settings", "MaxMRU", 6), 6u);
}

TEST_F(Profile, MachineWideStringsNeedWriteAccessOnlyForWriting) {
    EXPECT_TRUE(m_profile.WriteMachineProfileString("ClipArt", "Folder", "/srv/clipart"));
    EXPECT_EQ(m_profile.GetMachineProfileString("ClipArt", "Folder", "none"), "/srv/clipart");
    // As in the user profile, a null value deletes the entry; the read after it shows that a null
    // default gives an empty string.
    EXPECT_TRUE(m_profile.WriteMachineProfileString("ClipArt", "Folder", nullptr));
    EXPECT_EQ(m_profile.GetMachineProfileString("ClipArt", "Folder", nullptr), "");
    // Written again because the read-only part at the end expects to find this value on disk.
    EXPECT_TRUE(m_profile.WriteMachineProfileString("ClipArt", "Folder", "/srv/clipart"));
    HKEY h = m_profile.OpenMachineProfileKey("AutoFormat");
    EXPECT_NE(h, nullptr);
    // The caller owns the opened key and has to close it.
    RegCloseKey(h);

    // A machine folder this process cannot write: reading still works for every
    // user, writing and opening for writing fail quietly.
    WriteFile(m_dir + "/blocker", "x");
    ::setenv("ZV_MACHINE_SETTINGS_DIR", (m_dir + "/blocker/machine").c_str(), 1);
    // The folder's parent is a regular file, so the folder cannot be created even by root. This
    // part therefore runs for every user, unlike the permission part below.
    EXPECT_EQ(m_profile.OpenMachineProfileKey("ClipArt"), nullptr);
    EXPECT_FALSE(m_profile.WriteMachineProfileString("ClipArt", "Folder", "/x"));
    EXPECT_EQ(m_profile.GetMachineProfileString("ClipArt", "Folder", "none"), "none");
    // Root passes over permission bits, so this part is skipped for it. Both the file and its
    // folder lose write permission, because a read-only file can still be replaced inside a
    // writable folder. The folder's mode is put back at the end so that TearDown can delete what
    // is in it.
    if (::geteuid() != 0) {
        ::setenv("ZV_MACHINE_SETTINGS_DIR", m_machineDir.c_str(), 1);
        ::chmod(MachineFile().c_str(), 0444);
        ::chmod(m_machineDir.c_str(), 0555);
        EXPECT_EQ(m_profile.OpenMachineProfileKey("ClipArt"), nullptr);
        // The earlier value is back: the store follows the changed environment variable within the
        // same process.
        EXPECT_EQ(m_profile.GetMachineProfileString("ClipArt", "Folder", "none"), "/srv/clipart");
        ::chmod(m_machineDir.c_str(), 0755);
    }
}

TEST_F(Profile, RegistryKeyFromTheStringTable) {
    // The loader answers for one id only, so the key name can come from nowhere else.
    CString::SetStringLoader([](UINT id, CString& out) {
        if (id != 1257)
            return false;
        out = "Vantrel Industries, Ltd.";
        return true;
    });
    CProfile p;
    p.SetRegistryKey(1257u);
    p.SetApplicationName("Zelvo Editor");
    // The loader is shared by the whole process and must not leak into other tests. The name has
    // been fetched by now, so the path below holds without it.
    CString::SetStringLoader(nullptr);
    EXPECT_EQ(p.GetSectionKeyPath("Settings\\Print"),
              "Software\\Vantrel Industries, Ltd.\\Zelvo Editor\\Settings\\Print");
    EXPECT_TRUE(p.UsesRegistry());
}

// Without SetRegistryKey the profile keeps one file, named after the application, in the machine
// folder. User and machine-wide calls both go there, so a value written by one is found by the
// other.
TEST_F(Profile, WithoutARegistryKeyTheProfileIsAnIniFileForUserAndMachine) {
    CProfile ini;
    ini.SetApplicationName("zvdesign");
    EXPECT_FALSE(ini.UsesRegistry());
    const BYTE blob[] = {0x00, 0xAB, 0xFF};
    EXPECT_TRUE(ini.WriteProfileInt("Settings", "MaxMRU", 10));
    EXPECT_TRUE(ini.WriteProfileString("Settings\\Print", "DefPrn", "Vantrel ZV-100"));
    EXPECT_TRUE(ini.WriteProfileBinary("Layout", "Blob", blob, sizeof blob));
    EXPECT_EQ(ini.GetProfileInt("Settings", "MaxMRU", 6), 10u);
    // Section and entry names are matched without regard to case.
    EXPECT_EQ(ini.GetProfileString("settings\\print", "defprn"), "Vantrel ZV-100");
    BYTE* data = nullptr;
    UINT bytes = 0;
    ASSERT_TRUE(ini.GetProfileBinary("Layout", "Blob", &data, &bytes));
    std::unique_ptr<BYTE[]> owned(data);
    ASSERT_EQ(bytes, 3u);
    EXPECT_EQ(std::memcmp(data, blob, 3), 0);
    // The machine-wide profile is the same file.
    EXPECT_EQ(ini.GetMachineProfileString("Settings\\Print", "DefPrn", ""), "Vantrel ZV-100");
    EXPECT_EQ(ini.GetProfileStringEx("Settings\\Print", "DefPrn", ""), "Vantrel ZV-100");
    // Sections follow in the order they were first written, each closed by a blank line. A binary
    // byte becomes two letters counted from A, low half first: 0xAB gives L (11) then K (10), so
    // 00 AB FF is stored as AALKPP.
    EXPECT_EQ(ReadFile(m_machineDir + "/zvdesign.INI"),
              "[Settings]\r\nMaxMRU=10\r\n\r\n[Settings\\Print]\r\nDefPrn=Vantrel ZV-100\r\n\r\n"
              "[Layout]\r\nBlob=AALKPP\r\n\r\n");
}

TEST_F(Profile, IniFunctionsListDeleteAndRefuseLineBreaks) {
    // The port list of a serial port monitor kept in win.ini.
    EXPECT_TRUE(WriteProfileString("ZVCOMports", "ZVCOM1:", "baud=9600 parity=N"));
    EXPECT_TRUE(WriteProfileString("ZVCOMports", "ZVCOM2:", ""));
    EXPECT_TRUE(WriteProfileString("windows", "TransmissionRetryTimeout", " 45 "));
    char buf[64];
    // A null entry name asks for the list of names, each ended by a zero, with one more zero after
    // the last. The result leaves out that final zero: two names of 7 characters plus terminators
    // make 16.
    DWORD n = GetProfileString("ZVCOMports", nullptr, "", buf, sizeof buf);
    // The explicit length 17 keeps the embedded zeros, which would otherwise end the string at the
    // first name.
    EXPECT_EQ(std::string(buf, n + 1), std::string("ZVCOM1:\0ZVCOM2:\0\0", 17).substr(0, n + 1));
    EXPECT_EQ(n, 16u);
    // The blanks around the stored 45 do not spoil the number.
    EXPECT_EQ(GetProfileInt("windows", "TransmissionRetryTimeout", 90), 45u);
    EXPECT_EQ(GetProfileInt("windows", "Missing", 90), 90u);
    // A list that does not fit is cut at a whole name.
    n = GetProfileString("ZVCOMports", nullptr, "", buf, 12);
    // Both names need 17 bytes and 12 are given, so only the first is kept. The result is then the
    // buffer size minus 2, not the 8 characters in use, which is how a caller can tell that the
    // list was cut.
    EXPECT_EQ(n, 10u);
    EXPECT_STREQ(buf, "ZVCOM1:");
    // Truncation of a value never splits a double-byte character.
    EXPECT_TRUE(WriteProfileString("x", "dbcs", "a\x95\x5C"));
    // Three bytes leave room for two characters and the terminator. The second would be 0x95, the
    // lead byte of a pair whose other half no longer fits, so it is dropped too.
    n = GetProfileString("x", "dbcs", "", buf, 3);
    EXPECT_EQ(n, 1u);
    EXPECT_STREQ(buf, "a");

    EXPECT_TRUE(WriteProfileString("ZVCOMports", "ZVCOM1:", nullptr));
    n = GetProfileString("ZVCOMports", nullptr, "", buf, sizeof buf);
    EXPECT_EQ(n, 8u);
    EXPECT_TRUE(WriteProfileString("ZVCOMports", nullptr, nullptr));
    // The result 4 is the length of "none": deleting the section took the remaining port with it.
    EXPECT_EQ(GetProfileString("ZVCOMports", "ZVCOM2:", "none", buf, sizeof buf), 4u);

    // A line break in a value would start a new line in the file, and an equals sign in a name
    // would move the split: "k=v" set to "1" would read back as k holding "v=1". The last check
    // shows that neither call stored anything under k.
    EXPECT_FALSE(WriteProfileString("x", "k", "two\nlines"));
    EXPECT_FALSE(WriteProfileString("x", "k=v", "1"));
    EXPECT_EQ(GetProfileString("x", "k", "none", buf, sizeof buf), 4u);
}

// A section read returns whole lines, with or without an equals sign, trimmed at both ends and
// without comments and blank lines. Blocks whose names differ only in case count as one section,
// so "more" follows the lines of the first block.
TEST_F(Profile, SectionsAreReadWholeWithListLines) {
    // A writable array, since mkdtemp fills in the name in place.
    char dir[] = "/tmp/zv-ini-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/list.ini";
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("[FILES]\r\n a.exe,b.dll \r\n; comment\r\n\r\nkey=value\r\n0\r\n[other]\r\nx=1\r\n"
               "[files]\r\nmore\r\n",
               f);
    std::fclose(f);
    char buf[64];
    DWORD n = GetPrivateProfileSection("Files", buf, sizeof buf, file.c_str());
    // The literal is split after key=value because \0 followed by the digit 0 would be read as a
    // single octal escape. The lines take 12, 10, 2 and 5 bytes with their zeros, and the closing
    // zero makes 30.
    EXPECT_EQ(std::string(buf, n + 1), std::string("a.exe,b.dll\0key=value\0"
                                                   "0\0more\0\0",
                                                   30));
    // Cut at a whole line.
    n = GetPrivateProfileSection("FILES", buf, 16, file.c_str());
    // The first line takes 12 of the 16 bytes and the next would need 10 more, so it is left out
    // whole. A cut list again reports the size minus 2.
    EXPECT_EQ(n, 14u);
    EXPECT_STREQ(buf, "a.exe,b.dll");
    n = GetPrivateProfileSection("missing", buf, sizeof buf, file.c_str());
    EXPECT_EQ(n, 0u);
    // A missing section still leaves a terminated, empty buffer.
    EXPECT_EQ(buf[0], '\0');
    std::remove(file.c_str());
    ::rmdir(dir);
}
