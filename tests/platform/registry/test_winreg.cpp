// The registry-style functions and the key class over a private settings folder.
#include "platform/registry/regkey.h"
#include "platform/registry/settingsstore.h"
#include "platform/registry/winreg.h"

#include "settings_fixture.h"

#include <cstring>
#include <sys/stat.h>

namespace {

// Adds nothing to the fixture; the type only gives these tests a suite name of their own.
class Registry : public SettingsTest {};

// The length is passed in because the data may hold NUL bytes, which would end a plain C string
// early.
std::string Bytes(const void* p, size_t n) {
    return std::string(static_cast<const char*>(p), n);
}

} // namespace

TEST_F(Registry, TypedValuesRoundTripThroughTheFile) {
    const std::string cp932 = "\x83\x65\x81\x5B\x83\x76\x95\x5C"; // "テープ表" (trail 0x5C)
    // Holds NULs, a backslash, a line feed, a carriage return and a quote, bytes that would break
    // a line of text if they were written raw.
    const std::string binary("\x00\x01\x00\xFF\x5C\x0A\x0D\x22", 8);
    {
        CRegKey key;
        DWORD disposition = 0;
        ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Test\\App\\Settings", KEY_ALL_ACCESS,
                             &disposition),
                  ERROR_SUCCESS);
        EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
        EXPECT_EQ(key.SetDWORDValue("Count", 0xDEADBEEF), ERROR_SUCCESS);
        EXPECT_EQ(key.SetStringValue("Name", cp932.c_str()), ERROR_SUCCESS);
        // A null name stands for the key's default value, which is read back below under the empty
        // name.
        EXPECT_EQ(key.SetStringValue(nullptr, "the default"), ERROR_SUCCESS);
        EXPECT_EQ(key.SetStringValue("Path", "%HOME%\\x", REG_EXPAND_SZ), ERROR_SUCCESS);
        EXPECT_EQ(key.SetBinaryValue("Blob", binary.data(), DWORD(binary.size())), ERROR_SUCCESS);
        // A null pointer is accepted together with a count of zero and stores a value that exists
        // but has no bytes.
        EXPECT_EQ(key.SetBinaryValue("Empty", nullptr, 0), ERROR_SUCCESS);
        // The literal adds its own NUL after the one written out, so sizeof is 9: "one", NUL,
        // "two", NUL and the final NUL that closes the list.
        const char multi[] = "one\0two\0";
        EXPECT_EQ(RegSetValueEx(key, "Multi", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi),
                                sizeof multi),
                  ERROR_SUCCESS);
        // A string written with zeros after it (as a fixed buffer) keeps every byte.
        char padded[16] = "abc";
        EXPECT_EQ(RegSetValueEx(key, "Padded", 0, REG_SZ, reinterpret_cast<const BYTE*>(padded),
                                sizeof padded),
                  ERROR_SUCCESS);
    }
    // Another process would see only the file: read it back through a fresh parse by
    // pointing the store elsewhere and back (the cache is dropped on re-rooting).
    ::setenv("ZV_USER_SETTINGS_DIR", (m_dir + "/elsewhere").c_str(), 1);
    {
        CRegKey key;
        // Failing to find the key shows that the store follows the changed variable and does not
        // answer from the tree it held for the first folder.
        EXPECT_EQ(key.Open(HKEY_CURRENT_USER, "Software\\Test", KEY_READ), ERROR_FILE_NOT_FOUND);
    }
    ::setenv("ZV_USER_SETTINGS_DIR", m_userDir.c_str(), 1);

    CRegKey key;
    // The path is spelled in another case than at creation, so this also checks that key lookup
    // ignores case after a reload.
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, "SOFTWARE\\test\\APP\\settings", KEY_READ),
              ERROR_SUCCESS);
    DWORD dw = 0;
    EXPECT_EQ(key.QueryDWORDValue("count", dw), ERROR_SUCCESS);
    EXPECT_EQ(dw, 0xDEADBEEFu);
    CString s;
    EXPECT_EQ(key.QueryStringValue("Name", s), ERROR_SUCCESS);
    EXPECT_EQ(s.str(), cp932);
    EXPECT_EQ(key.QueryStringValue("", s), ERROR_SUCCESS);
    EXPECT_EQ(s, "the default");
    EXPECT_EQ(key.QueryStringValue("Path", s), ERROR_SUCCESS);
    // The text comes back as stored: %HOME% is not expanded on reading.
    EXPECT_EQ(s, "%HOME%\\x");
    std::vector<BYTE> blob;
    EXPECT_EQ(key.QueryBinaryValue("Blob", blob), ERROR_SUCCESS);
    EXPECT_EQ(Bytes(blob.data(), blob.size()), binary);
    // blob still holds the eight bytes of the previous query, so the empty result shows that the
    // call replaces old content.
    EXPECT_EQ(key.QueryBinaryValue("Empty", blob), ERROR_SUCCESS);
    EXPECT_TRUE(blob.empty());

    DWORD type = 0;
    std::string raw;
    EXPECT_EQ(key.QueryValue("Multi", type, raw), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_MULTI_SZ));
    EXPECT_EQ(raw, std::string("one\0two\0\0", 9));
    EXPECT_EQ(key.QueryValue("Padded", type, raw), ERROR_SUCCESS);
    EXPECT_EQ(raw.size(), 16u);
    // The raw query returned all 16 bytes, while the string query ends at the first NUL.
    EXPECT_EQ(key.QueryStringValue("Padded", s), ERROR_SUCCESS);
    EXPECT_EQ(s, "abc");

    // Wrong type asked through the typed helpers.
    EXPECT_EQ(key.QueryDWORDValue("Name", dw), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(key.QueryStringValue("Count", s), ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, QueryValueSizesAndBufferRules) {
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Q"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetStringValue("Info Dll", "zvpcf.dll"), ERROR_SUCCESS);

    DWORD type = 0, size = 0;
    // With no data buffer the call only reports type and size, and it succeeds. "zvpcf.dll" has 9
    // characters, so the size is 10.
    EXPECT_EQ(RegQueryValueEx(key, "Info Dll", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_SZ));
    EXPECT_EQ(size, 10u); // with the NUL
    BYTE small[4] = {};
    size = sizeof small;
    // A buffer of 4 bytes is too small for 10. The call fails but still stores the needed size, so
    // a caller can allocate and try again.
    EXPECT_EQ(RegQueryValueEx(key, "Info Dll", nullptr, nullptr, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 10u);
    BYTE buf[260];
    // size is both input and output: the last call left 10 in it, so the real capacity has to be
    // set again before each call.
    size = sizeof buf;
    EXPECT_EQ(RegQueryValueEx(key, "info dll", nullptr, nullptr, buf, &size), ERROR_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char*>(buf), "zvpcf.dll");
    EXPECT_EQ(RegQueryValueEx(key, "Missing", nullptr, nullptr, buf, &size), ERROR_FILE_NOT_FOUND);
    // A buffer without a size is refused, since the call could not know how much fits.
    EXPECT_EQ(RegQueryValueEx(key, "Info Dll", nullptr, nullptr, buf, nullptr),
              ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, EnumeratesKeysByNameAndValuesInWriteOrder) {
    CRegKey printers;
    ASSERT_EQ(printers.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor\\Zelvo\\Driver\\3.0"),
              ERROR_SUCCESS);
    // Created out of alphabetical order, so the enumeration below cannot pass by returning the
    // keys in creation order.
    for (const char* name : {"zeta", "Alpha", "beta", "\x95\x5C"}) {
        CRegKey k;
        ASSERT_EQ(k.Create(printers, name), ERROR_SUCCESS) << name;
    }
    std::vector<CString> keys = printers.SubKeyNames();
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0], "Alpha"); // case kept, order ignores case
    EXPECT_EQ(keys[1], "beta");
    EXPECT_EQ(keys[2], "zeta");
    // The lead byte 0x95 sorts after the ASCII letters, which needs an unsigned comparison; as a
    // signed char it would be negative and come first.
    EXPECT_EQ(keys[3], "\x95\x5C");

    // Name buffer rules: too small gives ERROR_MORE_DATA, the length excludes the NUL.
    char name[8];
    // "Alpha" needs 6 bytes with its NUL. A stated size of 5 therefore fails although the array
    // itself has 8, and 6 is just enough.
    DWORD cch = 5;
    EXPECT_EQ(RegEnumKeyEx(printers, 0, name, &cch, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
    cch = 6;
    EXPECT_EQ(RegEnumKeyEx(printers, 0, name, &cch, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(cch, 5u);
    EXPECT_STREQ(name, "Alpha");
    cch = sizeof name;
    // Four keys have the indexes 0 to 3, so 4 is the first one past the end, the normal way for an
    // enumeration loop to stop.
    EXPECT_EQ(RegEnumKeyEx(printers, 4, name, &cch, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);

    CRegKey values;
    ASSERT_EQ(values.Create(printers, "zeta"), ERROR_SUCCESS);
    values.SetStringValue("Info Dll", "zvpcf.dll");
    values.SetDWORDValue("b", 2);
    values.SetDWORDValue("A", 1);
    values.SetDWORDValue("B", 3); // same value as "b": replaced in place
    std::vector<CString> names = values.ValueNames();
    // Four writes leave three values: "B" finds "b", keeps its place and its spelling, and changes
    // only the data from 2 to 3.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "Info Dll");
    EXPECT_EQ(names[1], "b");
    EXPECT_EQ(names[2], "A");
    DWORD type = 0, v = 0, cb = sizeof v;
    cch = sizeof name;
    EXPECT_EQ(RegEnumValue(values, 1, name, &cch, nullptr, &type, reinterpret_cast<BYTE*>(&v), &cb),
              ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_DWORD));
    EXPECT_EQ(v, 3u);
}

TEST_F(Registry, DeletesValuesKeysAndTrees) {
    CRegKey app;
    ASSERT_EQ(app.Create(HKEY_CURRENT_USER, "Software\\Co\\App"), ERROR_SUCCESS);
    {
        CRegKey k;
        // Creates the missing parents on the way, so Settings and Print come into being here too.
        // The later Create of "Settings" opens the existing key.
        ASSERT_EQ(k.Create(app, "Settings\\Print\\Deep"), ERROR_SUCCESS);
        k.SetDWORDValue("x", 1);
        ASSERT_EQ(k.Create(app, "Settings"), ERROR_SUCCESS);
        k.SetDWORDValue("y", 1);
        ASSERT_EQ(k.Create(app, "Other"), ERROR_SUCCESS);
        k.SetDWORDValue("z", 1);
    }
    EXPECT_EQ(app.DeleteValue("nothing"), ERROR_FILE_NOT_FOUND);
    // A key with subkeys is refused by the plain delete, taken whole by the tree delete.
    EXPECT_EQ(app.DeleteSubKey("Settings"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(app.DeleteSubKey("Settings\\Print\\Deep"), ERROR_SUCCESS);
    EXPECT_EQ(app.DeleteSubKey("Settings\\Print\\Deep"), ERROR_FILE_NOT_FOUND);
    {
        CRegKey k;
        ASSERT_EQ(k.Create(app, "Settings\\Print\\Deep"), ERROR_SUCCESS);
    }
    // Deep was made again above, so the tree delete has to remove three levels in one call, and it
    // finds them by a name in another case.
    EXPECT_EQ(app.RecurseDeleteKey("settings"), ERROR_SUCCESS);
    CRegKey probe;
    EXPECT_EQ(probe.Open(app, "Settings\\Print", KEY_READ), ERROR_FILE_NOT_FOUND);
    // The neighbouring key must survive the tree delete.
    EXPECT_EQ(probe.Open(app, "Other", KEY_READ), ERROR_SUCCESS);

    // A null subkey empties the key itself.
    EXPECT_EQ(RegDeleteTree(app, nullptr), ERROR_SUCCESS);
    EXPECT_TRUE(app.SubKeyNames().empty());
    // Only the content is gone: App itself can still be opened by its path.
    EXPECT_EQ(probe.Open(HKEY_CURRENT_USER, "Software\\Co\\App", KEY_READ), ERROR_SUCCESS);

    // Roots cannot be deleted.
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTree(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED);
    // And the deletions are in the file.
    EXPECT_EQ(ReadFile(UserFile()).find("Settings"), std::string::npos);
}

TEST_F(Registry, HandlesOfDeletedKeysAndBadArgumentsFailCleanly) {
    CRegKey a, b;
    ASSERT_EQ(a.Create(HKEY_CURRENT_USER, "Software\\Gone"), ERROR_SUCCESS);
    ASSERT_EQ(b.Open(HKEY_CURRENT_USER, "Software", KEY_ALL_ACCESS), ERROR_SUCCESS);
    // The key is deleted through its parent while a still holds a handle to it. From then on a
    // must report a deleted key for writing, reading and creating below it.
    ASSERT_EQ(b.RecurseDeleteKey("Gone"), ERROR_SUCCESS);
    EXPECT_EQ(a.SetDWORDValue("x", 1), ERROR_KEY_DELETED);
    DWORD v;
    EXPECT_EQ(a.QueryDWORDValue("x", v), ERROR_KEY_DELETED);
    CRegKey c;
    EXPECT_EQ(c.Create(a, "Child"), ERROR_KEY_DELETED);

    HKEY h = nullptr;
    // A made-up number must be answered with an error; following it as a pointer would crash.
    EXPECT_EQ(RegOpenKeyEx(reinterpret_cast<HKEY>(0x1234), "x", 0, KEY_READ, &h),
              ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(0x1234)), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "\\Software", 0, KEY_READ, &h), ERROR_BAD_PATHNAME);
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "a\\\\b", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                             &h, nullptr),
              ERROR_BAD_PATHNAME);
    // A key opened for reading only refuses writes.
    CRegKey ro;
    ASSERT_EQ(ro.Open(HKEY_CURRENT_USER, "Software", KEY_READ), ERROR_SUCCESS);
    // The access is fixed when the handle is opened: the user's file can be written, yet this
    // handle still refuses.
    EXPECT_EQ(ro.SetDWORDValue("x", 1), ERROR_ACCESS_DENIED);
    // Reopening the same key through an empty subkey gives a new handle.
    CRegKey again;
    EXPECT_EQ(again.Open(ro, "", KEY_READ), ERROR_SUCCESS);
    EXPECT_NE(again.Handle(), ro.Handle());
}

TEST_F(Registry, MachineRootThatCannotBeWrittenRefusesWriteAccessButStillReads) {
    // Seed machine-wide values, then make the machine folder unusable for writing: a
    // folder below a plain file can never be created (this works even for root).
    {
        CRegKey k;
        ASSERT_EQ(k.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Co\\App\\Settings"), ERROR_SUCCESS);
        ASSERT_EQ(k.SetStringValue("DefPrn", "Machine printer"), ERROR_SUCCESS);
    }
    WriteFile(m_dir + "/blocker", "x");
    ::setenv("ZV_MACHINE_SETTINGS_DIR", (m_dir + "/blocker/machine").c_str(), 1);
    HKEY h = nullptr;
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\New", 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &h, nullptr),
              ERROR_ACCESS_DENIED);
    // A root handle can be used without opening it first, so the write access has to be checked in
    // the set call too, not only on open or create.
    EXPECT_EQ(RegSetValueEx(HKEY_LOCAL_MACHINE, "x", 0, REG_DWORD,
                            reinterpret_cast<const BYTE*>("\1\0\0\0"), 4),
              ERROR_ACCESS_DENIED);

    // Back on the seeded folder, made read-only by a read-only file: the check runs
    // at open time, as callers probing for administrator rights expect.
    ::setenv("ZV_MACHINE_SETTINGS_DIR", m_machineDir.c_str(), 1);
    CRegKey k;
    // The values seeded at the start are found again once the variable names the first folder, so
    // the refused writes did no harm to them.
    EXPECT_EQ(k.Open(HKEY_LOCAL_MACHINE, "software\\co\\app\\settings", KEY_READ), ERROR_SUCCESS);
    CString s;
    EXPECT_EQ(k.QueryStringValue("DefPrn", s), ERROR_SUCCESS);
    EXPECT_EQ(s, "Machine printer");
    // Permission bits do not stop root, so this part runs only for other users. The mode goes back
    // to 0755 afterwards, because files cannot be removed from a folder without write permission.
    if (::geteuid() != 0) {
        ::chmod(m_machineDir.c_str(), 0555);
        CRegKey w;
        // The key exists and could be read a moment ago; asking for write access is what makes the
        // open fail.
        EXPECT_EQ(w.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Co", KEY_WRITE), ERROR_ACCESS_DENIED);
        ::chmod(m_machineDir.c_str(), 0755);
    }
}

TEST_F(Registry, FilesGetPrivateModesAndNoTemporaryFilesRemain) {
    CRegKey k;
    ASSERT_EQ(k.Create(HKEY_CURRENT_USER, "Software\\M"), ERROR_SUCCESS);
    ASSERT_EQ(k.SetStringValue("secret-ish", "user name"), ERROR_SUCCESS);
    // No value is set under this key: creating it is enough to write the machine file, which the
    // checks below rely on.
    ASSERT_EQ(k.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\M"), ERROR_SUCCESS);
    struct stat st;
    ASSERT_EQ(::stat(UserFile().c_str(), &st), 0);
    // The mask drops the file type bits from st_mode. The user's file is for its owner alone,
    // while the machine file below is 0644, so that every user can read it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(MachineFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_TRUE(FilesStartingWith(m_userDir, ".user.reg.").empty());
    EXPECT_TRUE(FilesStartingWith(m_machineDir, ".machine.reg.").empty());
    EXPECT_NE(ReadFile(UserFile()).find("[HKEY_CURRENT_USER\\Software\\M]"), std::string::npos);
    // This key has no values, so its line shows that empty keys are written to the file as well.
    EXPECT_NE(ReadFile(MachineFile()).find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\M]"), std::string::npos);
}
