// Several processes sharing one settings file, and damaged or unreadable files.
#include "platform/registry/regkey.h"
#include "platform/registry/settingstree.h"
#include "platform/registry/winreg.h"

#include "settings_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

namespace {

class SettingsFiles : public SettingsTest {};

// Runs body in a forked child; the child's exit status is 0 when body returned true.
pid_t Spawn(const std::function<bool()>& body) {
    pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body() ? 0 : 1);
    return pid;
}

int WaitFor(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

bool WriteMany(const char* who, HKEY root, const char* path, int count) {
    for (int i = 0; i < count; ++i) {
        CRegKey key;
        // Each round opens the key again, as the editor and the monitor do per value.
        if (key.Create(root, path) != ERROR_SUCCESS)
            return false;
        std::string name = std::string(who) + std::to_string(i);
        if (key.SetDWORDValue(name.c_str(), DWORD(i)) != ERROR_SUCCESS)
            return false;
        // And a value of their own that keeps changing.
        if (key.SetDWORDValue(who, DWORD(i)) != ERROR_SUCCESS)
            return false;
    }
    return true;
}

} // namespace

TEST_F(SettingsFiles, ConcurrentWritersInSeveralProcessesLoseNothing) {
    constexpr int kCount = 150;
    const char* const writers[] = {"editor", "monitor", "setup"};
    std::vector<pid_t> pids;
    for (const char* who : writers)
        pids.push_back(Spawn([who] {
            // Two keys: one shared by everybody, one of the writer's own.
            return WriteMany(who, HKEY_CURRENT_USER, "Software\\Shared", kCount) &&
                   WriteMany(who, HKEY_CURRENT_USER, (std::string("Software\\") + who).c_str(),
                             kCount / 3);
        }));
    for (pid_t pid : pids)
        EXPECT_EQ(WaitFor(pid), 0);

    CRegKey shared;
    ASSERT_EQ(shared.Open(HKEY_CURRENT_USER, "Software\\Shared", KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(shared.ValueNames().size(), size_t(3 * kCount + 3));
    for (const char* who : writers) {
        for (int i = 0; i < kCount; ++i) {
            DWORD v = 0xFFFF;
            std::string name = std::string(who) + std::to_string(i);
            ASSERT_EQ(shared.QueryDWORDValue(name.c_str(), v), ERROR_SUCCESS) << name;
            EXPECT_EQ(v, DWORD(i));
        }
        DWORD last = 0;
        EXPECT_EQ(shared.QueryDWORDValue(who, last), ERROR_SUCCESS);
        EXPECT_EQ(last, DWORD(kCount - 1));
        CRegKey own;
        EXPECT_EQ(own.Open(HKEY_CURRENT_USER, (std::string("Software\\") + who).c_str(), KEY_READ),
                  ERROR_SUCCESS);
    }
    zv::settings::ParseResult r =
        zv::settings::ParseSettingsText(ReadFile(UserFile()), "HKEY_CURRENT_USER");
    EXPECT_FALSE(r.damaged) << r.problem;
    EXPECT_TRUE(FilesStartingWith(m_userDir, ".user.reg.").empty());
    EXPECT_TRUE(s_reports.empty());
}

TEST_F(SettingsFiles, AReaderSeesWhatAnotherProcessWroteSinceItsLastRead) {
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Live"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetStringValue("DefPrn", "first"), ERROR_SUCCESS);
    CString s;
    ASSERT_EQ(key.QueryStringValue("DefPrn", s), ERROR_SUCCESS); // now cached here
    pid_t pid = Spawn([] {
        CRegKey k;
        return k.Open(HKEY_CURRENT_USER, "Software\\Live") == ERROR_SUCCESS &&
               k.SetStringValue("DefPrn", "second") == ERROR_SUCCESS &&
               k.SetDWORDValue("Other", 7) == ERROR_SUCCESS;
    });
    ASSERT_EQ(WaitFor(pid), 0);
    EXPECT_EQ(key.QueryStringValue("DefPrn", s), ERROR_SUCCESS);
    EXPECT_EQ(s, "second");
    // Our own next write merges with the other process's values instead of
    // replacing the file with our older copy.
    ASSERT_EQ(key.SetDWORDValue("Mine", 1), ERROR_SUCCESS);
    ::setenv("ZV_USER_SETTINGS_DIR", (m_dir + "/other").c_str(), 1); // drop the cache
    ::setenv("ZV_USER_SETTINGS_DIR", m_userDir.c_str(), 1);
    DWORD v = 0;
    EXPECT_EQ(key.QueryDWORDValue("Other", v), ERROR_SUCCESS);
    EXPECT_EQ(v, 7u);
}

TEST_F(SettingsFiles, DamagedFileIsReportedOnceKeptAsideAndItsReadablePartUsed) {
    const std::string damaged = "REGEDIT4\n\n"
                                "[HKEY_CURRENT_USER\\Software\\Co\\App\\Settings]\n"
                                "\"DefPrn\"=\"Kept printer\"\n"
                                "\"MaxMRU\"=dword:0000zz06\n"
                                "[HKEY_CURRENT_USER\\Software\\Co\\App\\Settings\\Print]\n"
                                "\"Copies\"=dword:00000003\n"
                                "\"Cut\"=hex:01,0"; // cut short in the middle of a line
    WriteFile(UserFile(), damaged);

    CRegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, "Software\\Co\\App\\Settings", KEY_READ), ERROR_SUCCESS);
    CString s;
    EXPECT_EQ(key.QueryStringValue("DefPrn", s), ERROR_SUCCESS);
    EXPECT_EQ(s, "Kept printer");
    DWORD v = 0;
    EXPECT_EQ(key.QueryDWORDValue("MaxMRU", v), ERROR_FILE_NOT_FOUND);

    // Reported once, with where the original now is; the original bytes are intact.
    ASSERT_EQ(s_reports.size(), 1u);
    std::vector<std::string> aside = FilesStartingWith(m_userDir, "user.reg.damaged-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_NE(s_reports[0].find(aside[0]), std::string::npos) << s_reports[0];
    EXPECT_EQ(ReadFile(aside[0]), damaged);

    // The file in place is clean now and holds what could be read.
    zv::settings::ParseResult r =
        zv::settings::ParseSettingsText(ReadFile(UserFile()), "HKEY_CURRENT_USER");
    EXPECT_FALSE(r.damaged) << r.problem;
    CRegKey print;
    ASSERT_EQ(print.Open(HKEY_CURRENT_USER, "Software\\Co\\App\\Settings\\Print", KEY_ALL_ACCESS),
              ERROR_SUCCESS);
    EXPECT_EQ(print.QueryDWORDValue("Copies", v), ERROR_SUCCESS);
    EXPECT_EQ(v, 3u);
    EXPECT_EQ(print.SetDWORDValue("Copies", 4), ERROR_SUCCESS);
    EXPECT_EQ(key.QueryStringValue("DefPrn", s), ERROR_SUCCESS);
    EXPECT_EQ(s_reports.size(), 1u);

    // A second damage later is a new file: reported again, kept aside separately.
    WriteFile(UserFile(), "not a settings file\n");
    EXPECT_EQ(key.QueryStringValue("DefPrn", s), ERROR_KEY_DELETED); // nothing readable
    EXPECT_EQ(s_reports.size(), 2u);
    EXPECT_EQ(FilesStartingWith(m_userDir, "user.reg.damaged-").size(), 2u);
}

TEST_F(SettingsFiles, DamagedFileFoundByAWriterIsKeptAsideBeforeTheWrite) {
    WriteFile(UserFile(), "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=dword:00000001\nbroken\n");
    // No read first: the write itself finds the damage.
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "A"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDWORDValue("y", 2), ERROR_SUCCESS);
    EXPECT_EQ(s_reports.size(), 1u);
    EXPECT_EQ(FilesStartingWith(m_userDir, "user.reg.damaged-").size(), 1u);
    DWORD v = 0;
    EXPECT_EQ(key.QueryDWORDValue("x", v), ERROR_SUCCESS);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(key.QueryDWORDValue("y", v), ERROR_SUCCESS);
    EXPECT_EQ(v, 2u);
}

TEST_F(SettingsFiles, AFileThatCannotBeReadIsNeverReplaced) {
    // A folder where the file should be: it opens but cannot be read.
    std::filesystem::create_directories(UserFile());
    WriteFile(UserFile() + "/inside", "keep me");
    CRegKey key;
    EXPECT_EQ(key.Open(HKEY_CURRENT_USER, "Software", KEY_READ), ERROR_FILE_NOT_FOUND);
    HKEY h = nullptr;
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                             &h, nullptr),
              ERROR_CANTREAD);
    EXPECT_EQ(ReadFile(UserFile() + "/inside"), "keep me");
    EXPECT_EQ(s_reports.size(), 1u); // reported once, however often it is tried
}

// A write batch writes the file once at its end: inside it the file stays as it
// was while reads see the batch's own changes; at its end the batch's sets,
// deletions and new keys land on top of what another process wrote meanwhile,
// which is kept.
TEST_F(SettingsFiles, AWriteBatchWritesOnceOnTopOfWhatOthersWroteMeanwhile) {
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Batch"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDWORDValue("Gone", 1), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDWORDValue("Theirs", 1), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDWORDValue("Kept", 1), ERROR_SUCCESS);
    {
        CRegKey old;
        ASSERT_EQ(old.Create(HKEY_CURRENT_USER, "Software\\Batch\\Old"), ERROR_SUCCESS);
    }
    const std::string before = ReadFile(UserFile());
    {
        zv::settings::WriteBatch batch;
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(key.SetDWORDValue(("Mine" + std::to_string(i)).c_str(), DWORD(i)),
                      ERROR_SUCCESS);
        ASSERT_EQ(key.DeleteValue("Gone"), ERROR_SUCCESS);
        ASSERT_EQ(key.DeleteSubKey("Old"), ERROR_SUCCESS);
        CRegKey made;
        ASSERT_EQ(made.Create(HKEY_CURRENT_USER, "Software\\Batch\\New"), ERROR_SUCCESS);
        ASSERT_EQ(made.SetStringValue("Name", "new"), ERROR_SUCCESS);
        EXPECT_EQ(ReadFile(UserFile()), before);
        DWORD v = 0;
        EXPECT_EQ(key.QueryDWORDValue("Mine7", v), ERROR_SUCCESS);
        EXPECT_EQ(v, 7u);
        EXPECT_NE(key.QueryDWORDValue("Gone", v), ERROR_SUCCESS);
        // Another process changes its own value and adds one meanwhile (written
        // here as it would write the file: a forked child would inherit the batch).
        zv::settings::ParseResult other =
            zv::settings::ParseSettingsText(ReadFile(UserFile()), "HKEY_CURRENT_USER");
        zv::settings::KeyNode* node = other.root->Find({"Software", "Batch"});
        ASSERT_NE(node, nullptr);
        const DWORD two = 2, three = 3;
        node->SetValue("Theirs", REG_DWORD,
                       std::string_view(reinterpret_cast<const char*>(&two), 4));
        node->SetValue("Added", REG_DWORD,
                       std::string_view(reinterpret_cast<const char*>(&three), 4));
        WriteFile(UserFile() + ".new",
                  zv::settings::FormatSettingsText(*other.root, "HKEY_CURRENT_USER"));
        ASSERT_EQ(::rename((UserFile() + ".new").c_str(), UserFile().c_str()), 0);
    }
    ::setenv("ZV_USER_SETTINGS_DIR", (m_dir + "/other").c_str(), 1); // drop the cache
    ::setenv("ZV_USER_SETTINGS_DIR", m_userDir.c_str(), 1);
    DWORD v = 0;
    for (auto [name, want] : {std::pair<const char*, DWORD>{"Theirs", 2},
                              {"Added", 3},
                              {"Kept", 1},
                              {"Mine0", 0},
                              {"Mine19", 19}}) {
        EXPECT_EQ(key.QueryDWORDValue(name, v), ERROR_SUCCESS) << name;
        EXPECT_EQ(v, want) << name;
    }
    EXPECT_NE(key.QueryDWORDValue("Gone", v), ERROR_SUCCESS);
    CRegKey probe;
    EXPECT_NE(probe.Open(HKEY_CURRENT_USER, "Software\\Batch\\Old", KEY_READ), ERROR_SUCCESS);
    ASSERT_EQ(probe.Open(HKEY_CURRENT_USER, "Software\\Batch\\New", KEY_READ), ERROR_SUCCESS);
    CString s;
    EXPECT_EQ(probe.QueryStringValue("Name", s), ERROR_SUCCESS);
    EXPECT_EQ(s, "new");
    EXPECT_TRUE(FilesStartingWith(m_userDir, ".user.reg.").empty());
    EXPECT_TRUE(s_reports.empty());
}
