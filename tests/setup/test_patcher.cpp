// The update program over temporary folders and a temporary settings store: the
// data file, joining, copying all or nothing, the settings it writes, its failures
// and the data files it refuses.
#include "platform/framework/msgbox.h"
#include "platform/framework/resources.h"
#include "platform/registry/regkey.h"
#include "platform/registry/winreg.h"
#include "setup/filecopy.h"
#include "setup/patcher_data.h"
#include "setup/patcher_dialog.h"
#include "setup/patcher_update.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace zv::patcher;

// SetUp stores the editor's folder under this key, and it is also the key a data file gets when it
// names none.
constexpr const char* kEditorKey = "SOFTWARE\\Vantrel Industries, Ltd.\\Zelvo Editor\\Settings";

// A missing file reads as an empty string, just like an empty one. Binary mode keeps the bytes as
// they are, including "\r\n".
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Makes missing parent folders first. The stream is a temporary, so the file is closed and
// complete when the statement ends.
void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Every file below a folder with its content: "nothing changed" is this map
// staying equal.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string rel = fs::relative(e.path(), dir).string();
        // Links are asked for first because is_regular_file follows them. A link is recorded by
        // its target, so replacing a link with a copy of the same content still counts as a
        // change.
        if (e.is_symlink())
            files[rel] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file())
            files[rel] = ReadFile(e.path());
        else
            files[rel + "/"] = "";
    }
    return files;
}

// Tells a value that is missing (nullopt) from one that is empty. The size, when asked for, is the
// stored byte count with the closing zero included.
std::optional<std::string> ReadValue(HKEY root, const std::string& key, const char* name,
                                     DWORD* size = nullptr) {
    CRegKey k;
    if (k.Open(root, key.c_str(), KEY_READ) != ERROR_SUCCESS)
        return std::nullopt;
    char buf[600] = {};
    // One byte is held back from the query, so the zeroed buffer still ends the text if the stored
    // data has no zero of its own.
    DWORD type = 0, got = sizeof buf - 1;
    if (RegQueryValueEx(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &got) !=
        ERROR_SUCCESS)
        return std::nullopt;
    if (size)
        *size = got;
    return std::string(buf);
}

bool KeyExists(HKEY root, const std::string& key) {
    CRegKey k;
    return k.Open(root, key.c_str(), KEY_READ) == ERROR_SUCCESS;
}

// Records the updater's messages in order and decides when a cancel is seen, so that updates run
// without a window.
struct FakeUi : IUpdateUi {
    std::vector<std::pair<UINT, std::string>> shown;
    int cancelAfter = -1; // CancelPending answers true from this call on
    int polls = 0;
    void ShowError(UINT id, const std::string& arg) override { shown.emplace_back(id, arg); }
    // With cancelAfter 1 the first call compares 0 with 1 and answers false, and the second
    // compares 1 with 1 and answers true. A negative value never cancels, and then calls are not
    // counted.
    bool CancelPending() override { return cancelAfter >= 0 && polls++ >= cancelAfter; }
    std::vector<UINT> Ids() const {
        std::vector<UINT> ids;
        for (const auto& s : shown)
            ids.push_back(s.first);
        return ids;
    }
};

// Each test gets its own update folder, editor folder and pair of settings stores below one
// temporary root, so nothing reaches the real settings of the machine or the user.
class Patcher : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "zvpatch-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        m_root = tmpl;
        m_update = m_root / "update";
        m_editor = m_root / "editor";
        fs::create_directories(m_update);
        fs::create_directories(m_editor);
        // The old values are kept so that TearDown can put them back for whatever runs next in
        // this process.
        m_user = std::getenv("ZV_USER_SETTINGS_DIR");
        m_machine = std::getenv("ZV_MACHINE_SETTINGS_DIR");
        ::setenv("ZV_USER_SETTINGS_DIR", (m_root / "user").c_str(), 1);
        ::setenv("ZV_MACHINE_SETTINGS_DIR", (m_root / "machine").c_str(), 1);
        // What the installer wrote: the editor's folder.
        CRegKey k;
        // This must come after the two variables are changed, or the key would be written to the
        // settings the process had before.
        ASSERT_EQ(k.Create(HKEY_LOCAL_MACHINE, kEditorKey), ERROR_SUCCESS);
        ASSERT_EQ(k.SetStringValue("Editor Path", m_editor.c_str()), ERROR_SUCCESS);
        // Most updates here replace a.exe; zvuitext.rcc is in no file list and shows that unlisted
        // files stay as they are.
        WriteFile(m_editor / "a.exe", "old a");
        WriteFile(m_editor / "zvuitext.rcc", "old resources");
    }
    void TearDown() override {
        ::setenv("ZV_USER_SETTINGS_DIR", m_user.c_str(), 1);
        ::setenv("ZV_MACHINE_SETTINGS_DIR", m_machine.c_str(), 1);
        // With an error code, a folder that cannot be removed does not throw out of TearDown.
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    // Writes zvpatcher.dat and reads it back as the program does.
    UpdateProfile Data(const std::string& text) {
        // The data file lies in the update folder itself, so tests that compare snapshots of that
        // folder erase its entry first.
        WriteFile(m_update / "zvpatcher.dat", text);
        UpdateProfile p;
        std::string problem;
        EXPECT_TRUE(ReadUpdateProfile((m_update / "zvpatcher.dat").string(), p, problem))
            << problem;
        return p;
    }
    bool Run(const std::string& data, FakeUi& ui) {
        // Data runs first and the updater gets the finished profile, so a data file that cannot be
        // read fails the test there, before any update step.
        Updater u(m_update.string(), Data(data), ui);
        return u.RunUpdate();
    }
    // The files an update can draw on: single ones, two parts to be joined, two for a pattern, and
    // z.txt, which no list or pattern names. The mode 0755 of a.exe lets a test see whether
    // permissions are copied.
    void Sources() {
        WriteFile(m_update / "a.exe", "new a");
        ::chmod((m_update / "a.exe").c_str(), 0755);
        WriteFile(m_update / "b.dll", "new b");
        WriteFile(m_update / "big.001", "first half|");
        WriteFile(m_update / "big.002", "second half");
        WriteFile(m_update / "x.hlp", "help x");
        WriteFile(m_update / "y.hlp", "help y");
        WriteFile(m_update / "z.txt", "not listed");
    }

    fs::path m_root, m_update, m_editor;
    std::string m_user, m_machine;
};

// Separators count as a run, so ",,," and an empty line give no tokens and no empty names. The
// marks "+" and "*" stay in the token for later steps.
TEST(PatcherData, FileListTokensSplitAtBlanksCommasAndTabs) {
    const struct {
        const char* line;
        std::vector<std::string> tokens;
    } cases[] = {
        {"a.exe,b.dll", {"a.exe", "b.dll"}},
        {"  a , ,b\t\tc  ", {"a", "b", "c"}},
        {"+big.bin *.hlp", {"+big.bin", "*.hlp"}},
        {",,,", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitFileTokens(c.line), c.tokens) << c.line;
}

TEST_F(Patcher, DataFileDefaultsAndTheListEndingAtZero) {
    UpdateProfile p = Data("[FILES]\r\na.exe,b.dll\r\n+big.bin 0 never.dll\r\nlater.dll\r\n"
                           "[DIVIDE]\r\nbig.bin=big.001, big.002 ,0,ignored\r\n");
    // A lone 0 ends the list even in the middle of a line: never.dll on the same line and
    // later.dll on the next are both dropped.
    EXPECT_EQ(p.files, (std::vector<std::string>{"a.exe", "b.dll", "+big.bin"}));
    // A part list ends at its 0 in the same way, so "ignored" is not a part.
    EXPECT_EQ(p.divide["big.bin"], (std::vector<std::string>{"big.001", "big.002"}));
    EXPECT_EQ(p.editorPathKey, kEditorKey);
    EXPECT_EQ(p.editorPathValue, "Editor Path");
    // "0" is the default for a section that is absent, and it means that nothing is written.
    EXPECT_EQ(p.writeReg.path, "0");
    EXPECT_EQ(p.writeRegAdd.key2, "0");
    EXPECT_FALSE(p.writeReg.alsoUser);
    EXPECT_EQ(p.module, "");
}

TEST_F(Patcher, DataFilesBeyondTheLimitsAreRefused) {
    std::string thousand, tooMany;
    // Makes the 999 names f0 to f998, the longest list that is accepted. With "one-more" there are
    // 1000, which is refused; the closing 0 is added by the table.
    for (int i = 0; i < 999; ++i) {
        thousand += 'f';
        thousand += std::to_string(i);
        thousand += ' ';
    }
    tooMany = thousand + "one-more ";
    // Nine parts are the limit: as it stands the list is accepted, and with "p0," in front it has
    // ten and is refused.
    const std::string nineParts = "p1,p2,p3,p4,p5,p6,p7,p8,p9,0";
    const struct {
        std::string data;
        bool accepted;
    } cases[] = {
        {"[FILES]\r\n" + thousand + "0\r\n", true},
        {"[FILES]\r\n" + tooMany + "0\r\n", false},
        {"[FILES]\r\na.exe b.dll\r\n", false}, // no final 0
        {"[FILES]\r\n" + std::string(259, 'n') + " 0\r\n", true},
        {"[FILES]\r\n" + std::string(260, 'n') + " 0\r\n", false},
        {"[UPDATE]\r\nModule=" + std::string(260, 'm') + "\r\n[FILES]\r\n0\r\n", false},
        {"[FILES]\r\n+j 0\r\n[DIVIDE]\r\nj=" + nineParts + "\r\n", true},
        {"[FILES]\r\n+j 0\r\n[DIVIDE]\r\nj=p0," + nineParts + "\r\n", false},
        {"[FILES]\r\n+j 0\r\n[DIVIDE]\r\nj=p1,p2\r\n", false}, // parts without 0
        {"[FILES]\r\n+j 0\r\n", false},                        // no parts at all
        {"", false},
    };
    for (const auto& c : cases) {
        WriteFile(m_update / "zvpatcher.dat", c.data);
        UpdateProfile p;
        std::string problem;
        EXPECT_EQ(ReadUpdateProfile((m_update / "zvpatcher.dat").string(), p, problem), c.accepted)
            << c.data.substr(0, 60) << " -> " << problem;
        // A refusal must always give a reason, and an accepted file must leave the text empty.
        EXPECT_EQ(problem.empty(), c.accepted);
    }
}

TEST_F(Patcher, CopiesJoinsAndExpandsInListOrder) {
    Sources();
    // Taken before the data file is written, so it can be compared with the folder after the
    // update once the two expected additions are erased.
    const auto before = Snapshot(m_update);
    FakeUi ui;
    ASSERT_TRUE(Run("[FILES]\r\na.exe,b.dll\r\n+big.bin *.hlp\r\n0\r\n"
                    "[DIVIDE]\r\nbig.bin=big.001,big.002,0\r\n",
                    ui));
    EXPECT_TRUE(ui.shown.empty());
    // The whole folder is compared, not just the listed files, so a leftover temporary or a copied
    // z.txt would show as an extra entry. "*.hlp" stands for x.hlp and y.hlp.
    auto after = Snapshot(m_editor);
    EXPECT_EQ(after, (std::map<std::string, std::string>{
                         {"a.exe", "new a"},
                         {"b.dll", "new b"},
                         {"big.bin", "first half|second half"},
                         {"x.hlp", "help x"},
                         {"y.hlp", "help y"},
                         {"zvuitext.rcc", "old resources"},
                     }));
    // The mode comes from the update's a.exe, not from the file it replaces.
    EXPECT_TRUE(fs::status(m_editor / "a.exe").permissions() == fs::perms(0755));
    // The joined file stays beside the update; nothing else appears there.
    auto updated = Snapshot(m_update);
    // The parts are joined in the order of the list, with nothing put between them.
    EXPECT_EQ(updated["big.bin"], "first half|second half");
    updated.erase("big.bin");
    updated.erase("zvpatcher.dat");
    EXPECT_EQ(updated, before);
}

TEST_F(Patcher, TheFirstMissingFileOrPartIsNamedAndNothingChanges) {
    Sources();
    const struct {
        const char* data;
        const char* missing;
    } cases[] = {
        {"[FILES]\r\na.exe,gone.dll,also-gone.dll 0\r\n", "gone.dll"},
        {"[FILES]\r\n+big.bin a.exe 0\r\n[DIVIDE]\r\nbig.bin=big.001,big.009,big.008,0\r\n",
         "big.009"},
        {"[FILES]\r\n*.nothing a.exe nope 0\r\n", "nope"}, // patterns are not checked
    };
    // Both folders are recorded, because a join made before the check would change the update
    // folder and not the editor's.
    const auto editor = Snapshot(m_editor);
    const auto update = Snapshot(m_update);
    for (const auto& c : cases) {
        FakeUi ui;
        EXPECT_FALSE(Run(c.data, ui));
        // One message only: the check stops at the first missing name, so also-gone.dll and
        // big.008 are not reported.
        ASSERT_EQ(ui.shown.size(), 1u) << c.data;
        EXPECT_EQ(ui.shown[0], std::make_pair(UINT(IDS_FILE_MISSING), std::string(c.missing)));
        EXPECT_EQ(Snapshot(m_editor), editor);
        auto now = Snapshot(m_update);
        // Run writes a new data file for each case, so that entry differs for a reason that has
        // nothing to do with the update.
        now.erase("zvpatcher.dat");
        auto then = update;
        then.erase("zvpatcher.dat");
        EXPECT_EQ(now, then) << "no joined file from missing parts";
    }
}

TEST_F(Patcher, FailuresShowTheirMessagesAndLeaveTheInstallationAsItWas) {
    Sources();
    // The editor's folder has no "sub" yet, so the third file also needs a new folder, which a
    // failed update must take away again.
    const std::string files = "[FILES]\r\na.exe b.dll sub/c.dat 0\r\n";
    WriteFile(m_update / "sub/c.dat", "c");
    const auto editor = Snapshot(m_editor);
    // Nothing can be created below a plain file, whoever runs the test; taking away permissions
    // would not stop root.
    std::ofstream(m_root / "plain-file") << "x";

    // No right to change the machine-wide settings.
    {
        ::setenv("ZV_MACHINE_SETTINGS_DIR", (m_root / "plain-file/machine").c_str(), 1);
        FakeUi ui;
        EXPECT_FALSE(Run(files, ui));
        // The first message gives the cause and the second says that the copy failed as a whole,
        // so both ids are expected in this order.
        EXPECT_EQ(ui.Ids(), (std::vector<UINT>{IDS_NO_MACHINE_ACCESS, IDS_COPY_FAILED}));
        ::setenv("ZV_MACHINE_SETTINGS_DIR", (m_root / "machine").c_str(), 1);
    }
    // The editor's folder is not known, or not a folder.
    for (const char* value :
         std::vector<const char*>{"", "relative/path", "/nonexistent/zelvo", nullptr}) {
        CRegKey k;
        ASSERT_EQ(k.Create(HKEY_LOCAL_MACHINE, kEditorKey), ERROR_SUCCESS);
        // The null entry stands for a value that is missing altogether, as opposed to the empty
        // text at the start of the list.
        if (value)
            k.SetStringValue("Editor Path", value);
        else
            k.DeleteValue("Editor Path");
        FakeUi ui;
        EXPECT_FALSE(Run(files, ui));
        EXPECT_EQ(ui.Ids(), (std::vector<UINT>{IDS_TARGET_FAILED, IDS_COPY_FAILED}));
    }
    {
        CRegKey k;
        ASSERT_EQ(k.Create(HKEY_LOCAL_MACHINE, kEditorKey), ERROR_SUCCESS);
        // Puts a usable folder back, this time with a slash at its end, so the updates below also
        // show that such a path is accepted.
        k.SetStringValue("Editor Path", (std::string(m_editor) + "/").c_str());
    }
    // Cancelled after the first copy; a copy that fails (its folder is a file); a
    // file whose place holds a folder (found before anything is replaced).
    for (int variant = 0; variant < 3; ++variant) {
        FakeUi ui;
        if (variant == 0) {
            // The first question is answered with no and the second with yes, so the cancel falls
            // between two files.
            ui.cancelAfter = 1;
        } else if (variant == 1) {
            WriteFile(m_editor / "sub", "a file where the folder should be");
        } else {
            // Clears away the file of the round before, then puts a folder where b.dll belongs.
            fs::remove(m_editor / "sub");
            fs::create_directories(m_editor / "b.dll");
        }
        // Taken after the obstacle is in place, so that it counts as part of the expected state.
        const auto expected = Snapshot(m_editor);
        EXPECT_FALSE(Run(files, ui));
        EXPECT_EQ(ui.Ids(), (std::vector<UINT>{IDS_TARGET_FAILED, IDS_COPY_FAILED}));
        EXPECT_EQ(Snapshot(m_editor), expected) << "no copy replaced anything, no temporary";
    }
    fs::remove(m_editor / "sub");
    fs::remove(m_editor / "b.dll");
    // With the obstacles removed, the folder must equal the snapshot from the start of the test,
    // which shows that three failed updates left nothing behind.
    EXPECT_EQ(Snapshot(m_editor), editor);

    // A settings value that cannot be written: the files copied and the machine-wide
    // value written before it are taken back.
    ::setenv("ZV_USER_SETTINGS_DIR", (m_root / "plain-file/user").c_str(), 1);
    FakeUi ui;
    EXPECT_FALSE(Run(files + "[WRITEREG]\r\nWritePath=" + kEditorKey +
                         "\r\nWriteKey=Version\r\nWriteData=3.1\r\nWriteHKCU=1\r\n",
                     ui));
    // Only one message here: a setting that fails is not followed by IDS_COPY_FAILED, unlike the
    // failures above.
    EXPECT_EQ(ui.Ids(), (std::vector<UINT>{IDS_SETTING_FAILED}));
    // The machine-wide value is written before the per-user one fails, so its absence shows that
    // it was taken back.
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, kEditorKey, "Version"), std::nullopt);
    EXPECT_EQ(Snapshot(m_editor), editor);
}

// An installation of one user is recorded in that user's settings only; the update
// finds it there when the machine-wide settings name none.
TEST_F(Patcher, FindsASingleUsersInstallationInTheUsersSettings) {
    Sources();
    {
        CRegKey machine;
        ASSERT_EQ(machine.Open(HKEY_LOCAL_MACHINE, kEditorKey), ERROR_SUCCESS);
        // Only the value goes; the machine-wide key stays, so the update must look for the value
        // and not just for the key.
        ASSERT_EQ(machine.DeleteValue("Editor Path"), ERROR_SUCCESS);
        CRegKey user;
        ASSERT_EQ(user.Create(HKEY_CURRENT_USER, kEditorKey), ERROR_SUCCESS);
        ASSERT_EQ(user.SetStringValue("Editor Path", m_editor.c_str()), ERROR_SUCCESS);
    }
    FakeUi ui;
    ASSERT_TRUE(Run("[FILES]\r\na.exe 0\r\n", ui));
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_EQ(ReadFile(m_editor / "a.exe"), "new a");
}

TEST_F(Patcher, SettingsWrites) {
    // This subkey does not exist after SetUp, so a test can tell whether an update made it. The
    // folder stored in its parent key survives the deletions below.
    const std::string key = std::string(kEditorKey) + "\\Update";
    const std::string userKey = "Software\\Vantrel\\Zelvo Editor\\Settings";
    const std::string folder = m_editor.string();
    struct Expect {
        HKEY root;
        std::string key;
        const char* name;
        // nullopt means that the value must not exist.
        std::optional<std::string> value;
    };
    const struct {
        std::string data;
        std::vector<Expect> expect;
        // Whether the "Update" key must exist under the machine-wide root afterwards. It is false
        // where the path is 0 and where the write goes to userKey instead.
        bool keyMade;
    } cases[] = {
        {"[WRITEREG]\r\nWritePath=0\r\nWriteKey=V\r\nWriteData=1\r\nWriteHKCU=1\r\n",
         {{HKEY_LOCAL_MACHINE, key, "V", std::nullopt}},
         false},
        {"[WRITEREG]\r\nWritePath=" + key + "\r\nWriteKey=0\r\nWriteData=1\r\nWriteHKCU=1\r\n",
         {{HKEY_CURRENT_USER, key, "0", std::nullopt}},
         true},
        {"[WRITEREG]\r\nWritePath=" + key + "\r\nWriteKey=V\r\nWriteData=3.1\r\n",
         {{HKEY_LOCAL_MACHINE, key, "V", "3.1"}, {HKEY_CURRENT_USER, key, "V", std::nullopt}},
         true},
        {"[WRITEREG]\r\nWritePath=" + userKey +
             "\r\nWriteKey=V\r\nWriteData=x y\r\nWriteHKCU=1\r\n",
         {{HKEY_LOCAL_MACHINE, userKey, "V", "x y"}, {HKEY_CURRENT_USER, userKey, "V", "x y"}},
         false},
        {"[WRITEREGADD]\r\nWritePath=" + key + "\r\nWriteKey=Help\r\nWriteDataAdd=help\r\n",
         {{HKEY_LOCAL_MACHINE, key, "Help", folder + "/help"},
          {HKEY_CURRENT_USER, key, "Help", std::nullopt}},
         true},
        {"[WRITEREGADD]\r\nWritePath=" + key +
             "\r\nWriteKey=Help\r\nWriteKey2=Manual\r\nWriteDataAdd=doc\\manual.pdf\r\nWriteHKCU="
             "1\r\n",
         {{HKEY_LOCAL_MACHINE, key, "Help", folder + "/doc/manual.pdf"},
          {HKEY_LOCAL_MACHINE, key, "Manual", folder + "/doc/manual.pdf"},
          {HKEY_CURRENT_USER, key, "Help", folder + "/doc/manual.pdf"},
          {HKEY_CURRENT_USER, key, "Manual", folder + "/doc/manual.pdf"}},
         true},
        {"[WRITEREGADD]\r\nWritePath=" + key +
             "\r\nWriteKey=0\r\nWriteKey2=Manual\r\nWriteDataAdd=help\r\nWriteHKCU=1\r\n",
         {{HKEY_LOCAL_MACHINE, key, "Manual", std::nullopt},
          {HKEY_CURRENT_USER, key, "Manual", std::nullopt}},
         true},
    };
    // A path of 0 makes no key, while a value name of 0 makes the key but writes no value, and in
    // WRITEREGADD it holds back the second name too. WriteDataAdd is joined to the editor's folder
    // with slashes, so "doc\manual.pdf" is stored as that folder plus "/doc/manual.pdf".
    for (const auto& c : cases) {
        // Each case starts with neither key under either root; otherwise a value left by the case
        // before could satisfy this one.
        RegDeleteTree(HKEY_LOCAL_MACHINE, key.c_str());
        RegDeleteTree(HKEY_CURRENT_USER, key.c_str());
        RegDeleteTree(HKEY_LOCAL_MACHINE, userKey.c_str());
        RegDeleteTree(HKEY_CURRENT_USER, userKey.c_str());
        FakeUi ui;
        // A list holding only 0 is valid and copies nothing, so settings can be written by
        // themselves.
        EXPECT_TRUE(Run(c.data + "[FILES]\r\n0\r\n", ui)) << c.data;
        EXPECT_TRUE(ui.shown.empty());
        for (const Expect& e : c.expect) {
            DWORD size = 0;
            EXPECT_EQ(ReadValue(e.root, e.key, e.name, &size), e.value) << c.data << e.name;
            if (e.value) {
                // "3.1" must be stored as 4 bytes.
                EXPECT_EQ(size, e.value->size() + 1) << "the text and its zero byte only";
            }
        }
        EXPECT_EQ(KeyExists(HKEY_LOCAL_MACHINE, key), c.keyMade) << c.data;
    }
}

// What an update may change, byte for byte: every file of the editor's folder with its
// permission bits (hidden files included, so nothing kept aside or half copied can hide),
// and both settings files.
std::map<std::string, std::string> Installation(const fs::path& editor, const fs::path& root) {
    std::map<std::string, std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(editor)) {
        // lstat describes a link itself rather than the file it leads to.
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        const std::string rel = "editor/" + fs::relative(e.path(), editor).string();
        char mode[16];
        // The mode includes the file type, so a regular file with 0755 reads "100755" and a folder
        // "040755". Turning a file into a folder, or changing one permission bit, changes the
        // entry.
        std::snprintf(mode, sizeof mode, "%06o ", unsigned(st.st_mode));
        all[rel] = mode + (e.is_regular_file() ? ReadFile(e.path()) : std::string());
    }
    // A settings file that does not exist is recorded as "(none)", so creating an empty one counts
    // as a change.
    for (const char* file : {"machine/machine.reg", "user/user.reg"})
        all[file] = fs::exists(root / file) ? ReadFile(root / file) : "(none)";
    return all;
}

TEST_F(Patcher, AFailureAtAnyStepLeavesTheInstallationAsItWasByteForByte) {
    Sources();
    // One file in a folder the editor does not have, so undoing the update must also remove that
    // folder. The installed a.exe then gets 0700, unlike the 0755 of the new one, so a restore
    // that loses the mode is noticed.
    WriteFile(m_update / "sub/c.dat", "c");
    ::chmod((m_editor / "a.exe").c_str(), 0700);
    // The user has settings of their own, and the product key a value the update replaces.
    {
        CRegKey k;
        ASSERT_EQ(k.Create(HKEY_CURRENT_USER, "Software\\Vantrel\\Zelvo Editor\\Settings"),
                  ERROR_SUCCESS);
        ASSERT_EQ(k.SetStringValue("DefPath", "/home/someone/labels"), ERROR_SUCCESS);
        CRegKey m;
        ASSERT_EQ(m.Create(HKEY_LOCAL_MACHINE, kEditorKey), ERROR_SUCCESS);
        // An old value that the update overwrites: undoing it must bring back "3.0" and not merely
        // delete "Version".
        ASSERT_EQ(m.SetStringValue("Version", "3.0"), ERROR_SUCCESS);
    }
    const std::string data = std::string("[FILES]\r\na.exe b.dll sub/c.dat +big.bin 0\r\n"
                                         "[DIVIDE]\r\nbig.bin=big.001,big.002,0\r\n"
                                         "[WRITEREG]\r\nWritePath=") +
                             kEditorKey +
                             "\r\nWriteKey=Version\r\nWriteData=3.1\r\nWriteHKCU=1\r\n"
                             "[WRITEREGADD]\r\nWritePath=" +
                             kEditorKey +
                             "\\Help\r\nWriteKey=Help\r\nWriteKey2=Manual\r\n"
                             "WriteDataAdd=doc\r\nWriteHKCU=1\r\n";
    // Taken once, after all preparation; each failed run is compared with this same state.
    const auto before = Installation(m_editor, m_root);

    // Fail the first step that changes something, then the second, and so on, until an
    // update runs through without reaching the failing step.
    std::vector<std::pair<UpdateStep, size_t>> failedAt;
    // In round n the step with index n fails, counted from 0. Each failed run must restore
    // everything, so the next round starts from the same installation and meets the same steps in
    // the same order.
    for (size_t failing = 0;; ++failing) {
        // Ends the test if the failing step were reached in round after round without limit.
        ASSERT_LT(failing, 100u) << "the update never ends without a failure";
        FakeUi ui;
        Updater u(m_update.string(), Data(data), ui);
        size_t seen = 0;
        std::optional<std::pair<UpdateStep, size_t>> hit;
        u.SetFaultProbe([&](UpdateStep step, size_t index) {
            // With failing at 2, the first two calls pass and the third fails; later calls in the
            // same run pass again, so exactly one step is failed.
            if (seen++ != failing)
                return false;
            hit = std::make_pair(step, index);
            return true;
        });
        const bool done = u.RunUpdate();
        // No hit means that the update has fewer steps than the round's number. It ran
        // undisturbed, so it must succeed, and its result is checked after the loop.
        if (!hit) {
            EXPECT_TRUE(done);
            break;
        }
        failedAt.push_back(*hit);
        const std::string where =
            std::to_string(int(hit->first)) + "/" + std::to_string(hit->second);
        EXPECT_FALSE(done) << where;
        // A failed setting shows its own message alone; a failed file shows a cause first and then
        // IDS_COPY_FAILED, so the last message tells the two apart.
        ASSERT_EQ(ui.shown.size(), hit->first == UpdateStep::WriteSetting ? 1u : 2u) << where;
        EXPECT_EQ(
            ui.shown.back().first,
            UINT(hit->first == UpdateStep::WriteSetting ? IDS_SETTING_FAILED : IDS_COPY_FAILED))
            << where;
        // The comparison covers modes and both settings files as well as content, and it also
        // keeps the rounds independent of each other.
        EXPECT_EQ(Installation(m_editor, m_root), before) << "failing at " << where;
    }
    // Every file was failed while staged and while put in place, and every settings write.
    const auto count = [&](UpdateStep step) {
        return std::count_if(failedAt.begin(), failedAt.end(),
                             [&](const auto& f) { return f.first == step; });
    };
    // The four files are a.exe, b.dll, sub/c.dat and the joined big.bin.
    EXPECT_EQ(count(UpdateStep::StageFile), 4);
    EXPECT_EQ(count(UpdateStep::ReplaceFile), 4);
    // Values: Version, Help and Manual under both roots; keys made: the product key under
    // the per-user root, "...\Help" under both.
    EXPECT_EQ(count(UpdateStep::WriteSetting), 9);

    // The run without a failure did it all, and kept nothing aside.
    EXPECT_EQ(ReadFile(m_editor / "a.exe"), "new a");
    EXPECT_EQ(ReadFile(m_editor / "big.bin"), "first half|second half");
    EXPECT_EQ(ReadFile(m_editor / "sub/c.dat"), "c");
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, kEditorKey, "Version"), "3.1");
    // Checks the far end of the settings work: the second value name, in a new subkey, under the
    // per-user root.
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, std::string(kEditorKey) + "\\Help", "Manual"),
              m_editor.string() + "/doc");
    // Any name starting with a dot would be a temporary or a saved old file that was not cleaned
    // up.
    for (const auto& e : fs::recursive_directory_iterator(m_editor))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

// Set-user-id, set-group-id and sticky bits of a file in the update's folder never reach
// the file the update or the installer's copy makes; the permission bits do.
TEST_F(Patcher, CopiesNeverCarrySetIdBits) {
    Sources();
    const struct {
        // In octal, the first digit holds the special bits and the other three the permissions:
        // 04755 must arrive as 0755 and 01644 as 0644. The last case has no special bits and must
        // not change.
        mode_t source, installed;
    } cases[] = {{04755, 0755}, {02750, 0750}, {06711, 0711}, {01644, 0644}, {0640, 0640}};
    for (const auto& c : cases) {
        ASSERT_EQ(::chmod((m_update / "a.exe").c_str(), c.source), 0);
        struct stat st {};
        ASSERT_EQ(::stat((m_update / "a.exe").c_str(), &st), 0);
        // Some file systems drop these bits without an error, and then the checks below would pass
        // without testing anything.
        ASSERT_EQ(st.st_mode & 07777, c.source) << "the file system keeps the bits to test";
        FakeUi ui;
        // From the second case on, a.exe is already installed with the mode of the case before, so
        // the new mode must win over that of the replaced file.
        ASSERT_TRUE(Run("[FILES]\r\na.exe 0\r\n", ui));
        ASSERT_EQ(::stat((m_editor / "a.exe").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.installed) << std::oct << c.source;

        const fs::path copy = m_root / "copied";
        // The same rule is checked on the copy function itself, and from the second case on it too
        // replaces an existing file.
        ASSERT_TRUE(zv::setup::CopyFileReplacing((m_update / "a.exe").string(), copy.string()));
        ASSERT_EQ(::stat(copy.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.installed) << std::oct << c.source;
        EXPECT_EQ(ReadFile(copy), "new a");
    }
}

TEST_F(Patcher, HostileDataFilesAreRefusedWithNothingWritten) {
    Sources();
    // The files outside really exist, so a refusal cannot come from a missing file. One link leads
    // to a file and the other to a folder, so that a link inside a longer path is covered as well.
    WriteFile(m_root / "outside.txt", "outside");
    WriteFile(m_root / "outside-dir/x.dll", "outside");
    fs::create_symlink(m_root / "outside.txt", m_update / "link.dll");
    fs::create_symlink(m_root / "outside-dir", m_update / "linkdir");
    // A permitted settings write, used in the case whose editor key is foreign: it must be held
    // back along with the rest.
    const std::string reg = "[WRITEREG]\r\nWritePath=" + std::string(kEditorKey) +
                            "\r\nWriteKey=Version\r\nWriteData=9\r\n";
    // The names leave the folder by "..", by backslashes, by an absolute path, through links, in a
    // part, in the joined name and in a pattern. Of the keys, "Zelvo Editor Extra" begins with the
    // text of the product's key without being below it, so comparing the leading characters is not
    // enough.
    const struct {
        std::string data;
        UINT message;
        std::string named;
    } cases[] = {
        {"[FILES]\r\na.exe ../outside.txt 0\r\n", IDS_NAME_OUTSIDE, "../outside.txt"},
        {"[FILES]\r\na.exe ..\\outside.txt 0\r\n", IDS_NAME_OUTSIDE, "..\\outside.txt"},
        {"[FILES]\r\na.exe sub/../../outside.txt 0\r\n", IDS_NAME_OUTSIDE, "sub/../../outside.txt"},
        {"[FILES]\r\n" + (m_root / "outside.txt").string() + " 0\r\n", IDS_NAME_OUTSIDE,
         (m_root / "outside.txt").string()},
        {"[FILES]\r\na.exe link.dll 0\r\n", IDS_NAME_OUTSIDE, "link.dll"},
        {"[FILES]\r\nlinkdir/x.dll 0\r\n", IDS_NAME_OUTSIDE, "linkdir/x.dll"},
        {"[FILES]\r\n+big.bin 0\r\n[DIVIDE]\r\nbig.bin=big.001,../outside.txt,0\r\n",
         IDS_NAME_OUTSIDE, "../outside.txt"},
        {"[FILES]\r\n+../big.bin 0\r\n[DIVIDE]\r\n../big.bin=big.001,0\r\n", IDS_NAME_OUTSIDE,
         "../big.bin"},
        {"[FILES]\r\n*/../../* 0\r\n", IDS_NAME_OUTSIDE, "*/../../*"},
        {"[WRITEREGADD]\r\nWritePath=" + std::string(kEditorKey) +
             "\r\nWriteKey=Help\r\nWriteDataAdd=../../bin/sh\r\n[FILES]\r\na.exe 0\r\n",
         IDS_NAME_OUTSIDE, "../../bin/sh"},
        {"[WRITEREG]\r\nWritePath=System\\CurrentControlSet\\Control\\Print\\Printers\\X\r\n"
         "WriteKey=Printer Driver\r\nWriteData=x\r\n[FILES]\r\na.exe 0\r\n",
         IDS_KEY_FOREIGN, "System\\CurrentControlSet\\Control\\Print\\Printers\\X"},
        {"[WRITEREG]\r\nWritePath=SOFTWARE\\Vantrel Industries, Ltd.\\Zelvo Editor Extra\r\n"
         "WriteKey=V\r\nWriteData=x\r\n[FILES]\r\na.exe 0\r\n",
         IDS_KEY_FOREIGN, "SOFTWARE\\Vantrel Industries, Ltd.\\Zelvo Editor Extra"},
        {"[WRITEREGADD]\r\nWritePath=Software\\Other\r\nWriteKey=V\r\nWriteDataAdd=x\r\n"
         "[FILES]\r\na.exe 0\r\n",
         IDS_KEY_FOREIGN, "Software\\Other"},
        {"[REGISTRY]\r\nEditorPath=SOFTWARE\\Elsewhere\r\n" + reg + "[FILES]\r\na.exe 0\r\n",
         IDS_KEY_FOREIGN, "SOFTWARE\\Elsewhere"},
    };
    const auto editor = Snapshot(m_editor);
    const auto outside = ReadFile(m_root / "outside.txt");
    for (const auto& c : cases) {
        auto update = Snapshot(m_update);
        FakeUi ui;
        EXPECT_FALSE(Run(c.data, ui)) << c.data;
        ASSERT_EQ(ui.shown.size(), 1u) << c.data;
        // The message carries the name just as the data file wrote it, backslashes and ".."
        // included.
        EXPECT_EQ(ui.shown[0], std::make_pair(c.message, c.named));
        EXPECT_EQ(Snapshot(m_editor), editor) << c.data;
        auto now = Snapshot(m_update);
        now.erase("zvpatcher.dat");
        update.erase("zvpatcher.dat");
        EXPECT_EQ(now, update) << "nothing joined: " << c.data;
        // SetUp makes this key without a "Version" value, so finding one would mean that a refused
        // update had still written its settings.
        EXPECT_FALSE(ReadValue(HKEY_LOCAL_MACHINE, kEditorKey, "Version"));
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Print"));
    }
    EXPECT_EQ(ReadFile(m_root / "outside.txt"), outside);

    // A file of the editor's folder that leads out of it is not written through.
    fs::remove(m_editor / "a.exe");
    // Here the link lies in the target folder, where a check of the names in the data file cannot
    // find it.
    fs::create_symlink(m_root / "outside.txt", m_editor / "a.exe");
    FakeUi ui;
    EXPECT_FALSE(Run("[FILES]\r\nb.dll a.exe 0\r\n", ui));
    // Two messages this time, as with other failures of the copy; the refusals above show only
    // one.
    EXPECT_EQ(ui.Ids(), (std::vector<UINT>{IDS_NAME_OUTSIDE, IDS_COPY_FAILED}));
    EXPECT_EQ(ReadFile(m_root / "outside.txt"), outside);
    // b.dll comes before a.exe in the list, so its absence shows that one refused target stops the
    // whole copy.
    EXPECT_FALSE(fs::exists(m_editor / "b.dll"));
}

// The program's own window: OK runs the update and says so; the messages come
// from the update program's resource library.
class PatcherProgram : public Patcher {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "test_patcher";
        static char* argv[] = {name, nullptr};
        // Qt allows one application per process, so one made earlier in this run is reused.
        if (!qApp)
            new QApplication(argc, argv);
    }
    void SetUp() override {
        // The base class must run first: it makes the folder that the resource library is copied
        // into.
        Patcher::SetUp();
        fs::copy_file(ZV_BIN_DIR "/zvpatcher.rcc", m_update / "zvpatcher.rcc");
        // The caption is recorded as well, so a box without one gives a text starting with ": ".
        AfxSetMessageBoxHandler([this](const MessageBoxRequest& r) {
            m_boxes.push_back(r.caption.str() + ": " + r.text.str());
            return IDOK;
        });
    }
    void TearDown() override {
        // The handler captures this fixture and must be gone before the fixture is.
        AfxSetMessageBoxHandler({});
        Patcher::TearDown();
    }
    // Presses OK in the dialog once it shows.
    static void PressOkSoon() {
        // RunPatcher blocks while its window is open, so the click is queued beforehand and runs
        // in the window's event loop. The visible button with the id IDOK is pressed, whatever its
        // label says.
        QTimer::singleShot(0, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                for (QPushButton* b : w->findChildren<QPushButton*>())
                    if (b->property("ctrlId").toInt() == IDOK && b->isVisible())
                        b->click();
        });
    }
    std::vector<std::string> m_boxes;
};

TEST_F(PatcherProgram, OkUpdatesAndReportsSuccess) {
    Sources();
    WriteFile(m_update / "zvpatcher.dat", "[UPDATE]\r\nModule=Zelvo Editor 3.1\r\n"
                                          "[FILES]\r\na.exe 0\r\n");
    PressOkSoon();
    EXPECT_EQ(RunPatcher(m_update.string()), 0);
    EXPECT_EQ(m_boxes,
              std::vector<std::string>{"Zelvo Editor Update: The Zelvo Editor has been updated."});
    // The box alone would not prove the update, so the installed file is read too.
    EXPECT_EQ(ReadFile(m_editor / "a.exe"), "new a");
}

TEST_F(PatcherProgram, MissingOrInvalidDataFileIsReportedBeforeTheWindow) {
    // Reported, and the exit status is a failure's.
    EXPECT_EQ(RunPatcher(m_update.string()), 1);
    // No click is queued for this run or the next: the data file is checked before the window
    // opens, and a window would wait for ever.
    EXPECT_EQ(m_boxes, std::vector<std::string>{": The file zvpatcher.dat is missing from the "
                                                "update folder. Nothing was changed."});
    m_boxes.clear();
    // The list lacks its closing 0, so the file is found but refused, and the reason becomes part
    // of the message.
    WriteFile(m_update / "zvpatcher.dat", "[FILES]\r\na.exe\r\n");
    EXPECT_EQ(RunPatcher(m_update.string()), 1);
    EXPECT_EQ(m_boxes, std::vector<std::string>{": The update data file cannot be used: [FILES] "
                                                "does not end with 0. Nothing was changed."});
    // A failed update names the missing file in the library's words.
    m_boxes.clear();
    WriteFile(m_update / "zvpatcher.dat", "[FILES]\r\ngone.dll 0\r\n");
    // This data file is valid, so the window does open and needs its click; the missing file is
    // found only after OK.
    PressOkSoon();
    // The status is 0 although the update failed: the message has told the user, while 1 is the
    // answer to an unusable data file.
    EXPECT_EQ(RunPatcher(m_update.string()), 0);
    EXPECT_EQ(m_boxes, std::vector<std::string>{": The file gone.dll is missing from the update "
                                                "folder. Nothing was changed."});
}

} // namespace
