// The setup launcher: which kind of system, which installer for which choice, the
// choice dialogs' automatic answer, the whole flow, and a real start of the
// installer from a medium whose folder has a blank in its name.
#include "platform/framework/msgbox.h"
#include "platform/framework/resources.h"
#include "platform/registry/regkey.h"
#include "platform/registry/winreg.h"
#include "resources/zvsetup/zvsetup_ids.h"
#include "setup/launcher_commands.h"
#include "setup/launcher_dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace zv::setup;
using Argv = std::vector<std::string>;

// The table probes the edges of each range: with major version 4, minor 10 and 89 give the same
// kind and 90 the next one, while NT 3.51 and 6.0 fall outside the known kinds on either side.
TEST(LauncherCommands, KindOfSystem) {
    const struct {
        DWORD platform, major, minor;
        int kind;
    } cases[] = {
        {VER_PLATFORM_WIN32_WINDOWS, 4, 0, kOsWin95},
        {VER_PLATFORM_WIN32_WINDOWS, 4, 10, kOsWin98},
        {VER_PLATFORM_WIN32_WINDOWS, 4, 89, kOsWin98},
        {VER_PLATFORM_WIN32_WINDOWS, 4, 90, kOsWinMe},
        {VER_PLATFORM_WIN32_NT, 4, 0, kOsNT4},
        {VER_PLATFORM_WIN32_NT, 5, 0, kOsWin2000},
        {VER_PLATFORM_WIN32_NT, 5, 1, kOsWinXP},
        {VER_PLATFORM_WIN32_NT, 5, 2, kOsWinXP},
        {VER_PLATFORM_WIN32_NT, 6, 0, kOsOther},
        {VER_PLATFORM_WIN32_NT, 3, 51, kOsOther},
        {VER_PLATFORM_WIN32s, 3, 10, kOsOther},
    };
    for (const auto& c : cases) {
        // The value initialisation zeroes the fields the table does not set, so the answer can
        // depend only on platform, major and minor.
        OSVERSIONINFOA info{};
        info.dwPlatformId = c.platform;
        info.dwMajorVersion = c.major;
        info.dwMinorVersion = c.minor;
        EXPECT_EQ(OsKindFromVersion(info), c.kind)
            << c.platform << " " << c.major << "." << c.minor;
    }
    EXPECT_EQ(GetOsKind(), kOsWinXP) << "this system answers as the newest known kind";
}

TEST(LauncherCommands, SubfolderAndDriverInstallerTables) {
    const UINT subfolders[][2] = {{IDC_COMPONENT_EDITOR, 400},
                                  {2001, 402},
                                  {2002, 401},
                                  {IDC_COMPONENT_DRIVER, 400},
                                  {2004, 403},
                                  {2005, 400},
                                  {1999, 0},
                                  {2006, 0},
                                  {0, 0}};
    // The ids 1999 and 2006 lie just outside the component range and must give 0, as must 0
    // itself, which stands for no choice.
    for (const auto& s : subfolders)
        EXPECT_EQ(SubfolderStringId(s[0]), s[1]) << s[0];

    // By model, for the kinds 0 .. 6 (7: outside the range).
    const struct {
        UINT model;
        // The position in this array is the kind, and 0 means that there is no driver installer
        // for that pair. Model 2101, for example, gives 600 for kind 1, 601 for kind 2 and 0 for
        // kinds 0 and 7.
        UINT ids[8];
    } drivers[] = {
        {2100, {0, 0, 0, 622, 623, 622, 623, 0}},
        {2101, {0, 600, 601, 600, 601, 600, 601, 0}},
        {2102, {0, 0, 0, 612, 613, 612, 613, 0}},
        {2103, {0, 0, 0, 630, 631, 630, 631, 0}},
        {2104, {0, 641, 642, 643, 644, 643, 644, 0}},
        {2105, {650, 650, 650, 650, 650, 650, 650, 650}},
        {2106, {660, 660, 660, 660, 660, 660, 660, 660}},
        {2107, {670, 670, 670, 670, 670, 670, 670, 670}},
        {2108, {680, 680, 680, 680, 680, 680, 680, 680}},
        {2109, {681, 681, 681, 681, 681, 681, 681, 681}},
        {2110, {682, 682, 682, 682, 682, 682, 682, 682}},
        {IDC_MODEL_ZVPC, {0, 690, 691, 690, 691, 690, 692, 0}},
        {2099, {0, 0, 0, 0, 0, 0, 0, 0}},
        {0, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    // The editor and property components must read the same table, so each model and kind is asked
    // twice with one expected id.
    for (const auto& d : drivers)
        for (int kind = 0; kind < 8; ++kind)
            for (UINT component : {UINT(IDC_COMPONENT_EDITOR), IDC_COMPONENT_PROPERTY})
                EXPECT_EQ(DriverSetupStringId(d.model, component, kind), d.ids[kind])
                    << d.model << " kind " << kind;
    // The driver component overrides the table for model 2104: it gives 640 for each kind, even
    // for 0 and 7, where the other components get 0.
    for (int kind = 0; kind < 8; ++kind)
        EXPECT_EQ(DriverSetupStringId(2104, IDC_COMPONENT_DRIVER, kind), 640u) << kind;
    // The override is not general: for this model the driver component still gets an id from the
    // table.
    EXPECT_EQ(DriverSetupStringId(IDC_MODEL_ZVPC, IDC_COMPONENT_DRIVER, kOsWinXP), 692u);
}

// The inputs use backslashes and a leading separator; the results use slashes, with the driver
// path relative when it is an argument. The driver component runs the driver installer itself,
// while 2005 passes it behind "/vDRV_PATH=", a prefix that stays even when the driver is empty.
// The blanks in the medium's path need no quoting, since each vector element is one argument.
TEST(LauncherCommands, CommandsAreArgumentVectorsOfThisSystemsPaths) {
    const std::string medium = "/media/cd rom/Setup Disk";
    const struct {
        UINT component;
        const char* subfolder;
        const char* driver;
        Argv argv;
    } cases[] = {
        {IDC_COMPONENT_EDITOR,
         "\\Zelvo",
         "\\Driver\\ZVPC\\Win95\\Drvsetup.exe",
         {medium + "/Zelvo/zvinstall", "Driver/ZVPC/Win95/Drvsetup.exe"}},
        {IDC_COMPONENT_DRIVER,
         "\\Zelvo",
         "\\Driver\\ZVPC\\WinXP\\Drvsetup.exe",
         {medium + "/Zelvo/Driver/ZVPC/WinXP/Drvsetup.exe"}},
        {2005,
         "\\Zelvo",
         "\\Driver\\ZV1930\\Win2000\\Dsetupu.exe",
         {medium + "/Zelvo/zvinstall", "/vDRV_PATH=Driver/ZV1930/Win2000/Dsetupu.exe"}},
        {2001,
         "\\Brisa",
         "\\Driver\\ZV8340\\Dsetuph.exe",
         {medium + "/Brisa/zvinstall", "Driver/ZV8340/Dsetuph.exe"}},
        {IDC_COMPONENT_DRIVER,
         "\\Zelvo",
         "",
         {medium + "/Zelvo"}}, // no driver: the subfolder alone
        {2002, "\\Ky", "", {medium + "/Ky/zvinstall"}},
        {0, "", "", {medium + "/zvinstall"}}, // nothing chosen
        {2005, "\\Zelvo", "", {medium + "/Zelvo/zvinstall", "/vDRV_PATH="}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildCommand(medium, c.component, c.subfolder, c.driver), c.argv)
            << c.component << " " << c.driver;
}

TEST(LauncherCommands, WithoutTheMediumsSubfolderTheInstallerBesideTheProgramStarts) {
    QTemporaryDir folder;
    const std::string base = folder.path().toStdString();
    using Argv = std::vector<std::string>;
    // No installer anywhere: the command stays, and its start reports the file.
    Argv argv{base + "/Zelvo/zvinstall", "Driver/x.exe"};
    // With no file at either place the vector must stay as built, so that a later failure names
    // the path the user would expect on the medium.
    UseInstallerBesideProgram(argv, base);
    EXPECT_EQ(argv, (Argv{base + "/Zelvo/zvinstall", "Driver/x.exe"}));
    // A build or installed folder: the installer lies beside the launcher.
    QFile beside(folder.filePath("zvinstall"));
    ASSERT_TRUE(beside.open(QIODevice::WriteOnly));
    beside.close();
    // The file is empty and is never run here; the owner's execute bit lets it pass for a program.
    beside.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    UseInstallerBesideProgram(argv, base);
    EXPECT_EQ(argv, (Argv{base + "/zvinstall", "Driver/x.exe"}));
    // A medium's own installer is kept; a driver installer is never replaced.
    QDir(folder.path()).mkpath("Ky");
    // QFile::copy takes the permissions along, so the medium's installer is as executable as the
    // one beside the program, and only its being there decides.
    ASSERT_TRUE(QFile::copy(folder.filePath("zvinstall"), folder.filePath("Ky/zvinstall")));
    Argv medium{base + "/Ky/zvinstall"};
    UseInstallerBesideProgram(medium, base);
    EXPECT_EQ(medium, Argv{base + "/Ky/zvinstall"});
    // This path does not exist although an installer lies beside the program, so only the
    // program's name can keep the command from being replaced.
    Argv driver{base + "/Zelvo/Driver/Drvsetup.exe"};
    UseInstallerBesideProgram(driver, base);
    EXPECT_EQ(driver, Argv{base + "/Zelvo/Driver/Drvsetup.exe"});
}

TEST(LauncherCommands, StartingReportsAProgramThatIsNotThere) {
    int pid = -1;
    EXPECT_EQ(StartProgram({"/nonexistent/folder with blanks/zvinstall"}, &pid), ENOENT);
    // An empty vector has no program to start and reports the same error as a missing file,
    // instead of reading a first element that is not there.
    EXPECT_EQ(StartProgram({}, &pid), ENOENT);
    // Arguments reach the program as they stand, blanks and quotes included.
    ASSERT_EQ(StartProgram({"/bin/sh", "-c", "test \"$1\" = 'a \"b\" c'", "sh", "a \"b\" c"}, &pid),
              0);
    int status = 0;
    // StartProgram does not wait for the child, so the caller must reap it. Exit status 0 means
    // the text arrived unchanged: in "sh -c" the argument after the script becomes $0 and the next
    // one $1.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Gives each test the setup program's resources and a message box handler that records the text
// and answers OK, so that no box can block the run.
class LauncherDialogs : public ::testing::Test {
protected:
    // A process can have only one QApplication, so an existing one is reused. It is not deleted,
    // and argc and argv are static because Qt goes on referring to them.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "test_launcher";
        static char* argv[] = {name, nullptr};
        if (!qApp)
            new QApplication(argc, argv);
    }
    void SetUp() override {
        Use(ZV_BIN_DIR "/zvsetup.rcc");
        AfxSetMessageBoxHandler([this](const MessageBoxRequest& r) {
            m_boxes.push_back(r.text.str());
            return IDOK;
        });
    }
    // The handler captures this fixture and the handle points into m_library, so both must be
    // cleared before the fixture's members are destroyed.
    void TearDown() override {
        AfxSetMessageBoxHandler({});
        AfxSetResourceHandle(nullptr);
    }
    // The handle is cleared first because assigning m_library frees the library it points to; the
    // new one is published only once it has loaded.
    void Use(const char* library) {
        AfxSetResourceHandle(nullptr);
        m_library = CResourceLibrary::Load(library);
        ASSERT_TRUE(m_library) << library;
        AfxSetResourceHandle(m_library.get());
    }
    // Clicks a button of the dialog that shows, once the dialog runs.
    static void ClickSoon(int id) {
        // DoModal blocks, so this must be called before it: the zero timer fires inside the
        // dialog's own event loop. Buttons are found by their "ctrlId" property, and hidden
        // windows are passed over.
        QTimer::singleShot(0, [id] {
            for (QWidget* w : QApplication::topLevelWidgets())
                for (auto* b : w->findChildren<QAbstractButton*>())
                    if (w->isVisible() && b->property("ctrlId").toInt() == id)
                        b->click();
        });
    }
    // Owns the library; the global handle is only a raw pointer to it, so this must live as long
    // as the handle is set.
    std::unique_ptr<CResourceLibrary> m_library;
    std::vector<std::string> m_boxes;
};

TEST_F(LauncherDialogs, ChoicesAnswerThemselvesUnlessThereIsAChoice) {
    // The medium's dialogs: two components to choose from, one model.
    CComponentDlg components;
    QImage shot;
    bool iconsShown = false;
    // Queued before the click, so that the picture is taken and the icons are checked while the
    // dialog is still open.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible())
                continue;
            shot = w->grab().toImage();
            // It becomes true only once a visible window was found, then turns false if either
            // component button lacks an icon. A dialog that never showed therefore fails the check
            // too.
            iconsShown = true;
            for (auto* b : w->findChildren<QAbstractButton*>())
                if (int id = b->property("ctrlId").toInt();
                    id == IDC_COMPONENT_EDITOR || id == IDC_COMPONENT_DRIVER)
                    iconsShown = iconsShown && !b->icon().isNull();
        }
    });
    ClickSoon(IDC_COMPONENT_DRIVER);
    EXPECT_EQ(components.DoModal(), IDC_COMPONENT_DRIVER);
    EXPECT_TRUE(iconsShown);
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(ZV_BIN_DIR "/../tests/setup-components.png"));
    EXPECT_EQ(components.ShownButtons(),
              (std::vector<UINT>{IDC_COMPONENT_EDITOR, IDC_COMPONENT_DRIVER}));
    // No click is queued here: if the dialog did show, DoModal would wait for ever.
    CModelDlg model;
    EXPECT_EQ(model.DoModal(), IDC_MODEL_ZVPC) << "one model: chosen without showing";

    CComponentDlg again;
    // Button 10 ends the dialog with IDCANCEL, not with its own id, unlike the component, model
    // and Back buttons.
    ClickSoon(10);
    EXPECT_EQ(again.DoModal(), IDCANCEL);

    // Buttons without icons do not count; the table's order decides the last one.
    Use(ZV_TEST_RES);
    CComponentDlg none;
    // With no button that counts, the dialog answers 0 without showing, and the flow goes on with
    // nothing chosen.
    EXPECT_EQ(none.DoModal(), 0);
    EXPECT_TRUE(none.ShownButtons().empty());
    CModelDlg several;
    // Three models count here, so the dialog does show and needs a click, unlike the single model
    // above.
    ClickSoon(11);
    EXPECT_EQ(several.DoModal(), 11) << "Back";
    EXPECT_EQ(several.ShownButtons(), (std::vector<UINT>{2100, 2107, IDC_MODEL_ZVPC}));
    CModelDlg pick;
    ClickSoon(2107);
    EXPECT_EQ(pick.DoModal(), 2107) << "every model button chooses its model";
}

TEST_F(LauncherDialogs, FlowBuildsAndStartsOneCommand) {
    const std::string medium = "/media/Setup Disk";
    const struct {
        std::vector<INT_PTR> answers; // of the choice dialogs, in turn
        // Left empty where the flow must end without starting anything.
        Argv started;
        // The number of dialogs asked also shows the path taken. With the answers editor, 11
        // (Back), driver, 2104, the component dialog is asked twice and the model dialog twice,
        // which makes 4, and only the last two choices shape the command.
        size_t dialogs;
    } cases[] = {
        {{IDC_COMPONENT_EDITOR, IDC_MODEL_ZVPC},
         {medium + "/Zelvo/zvinstall", "Driver/ZVPC/WinXP/Drvsetup.exe"},
         2},
        {{IDC_COMPONENT_DRIVER, IDC_MODEL_ZVPC},
         {medium + "/Zelvo/Driver/ZVPC/WinXP/Drvsetup.exe"},
         2},
        {{IDC_COMPONENT_EDITOR, 11, IDC_COMPONENT_DRIVER, 2104},
         {medium + "/Zelvo/Driver/ZV1930/Dsetuph.exe"},
         4},
        {{2005, 2102},
         {medium + "/Zelvo/zvinstall", "/vDRV_PATH=Driver/GX5280PC/Win2000/DSETUPU.EXE"},
         2},
        {{0, 0}, {medium + "/zvinstall"}, 2},
        {{IDCANCEL}, {}, 1},
        {{IDC_COMPONENT_EDITOR, IDCANCEL}, {}, 2},
    };
    for (const auto& c : cases) {
        std::vector<Argv> starts;
        // Stands in for the real start: it records the vector, and the process id it hands back
        // must come out of StartedProcess unchanged.
        CLauncherDlg dlg(medium, [&](const Argv& argv, int* pid) {
            starts.push_back(argv);
            *pid = 4242;
            return 0;
        });
        size_t asked = 0;
        // Replaces the running of each choice dialog with the next planned answer. When the
        // answers are used up it cancels, so a flow that asks too often ends instead of reading
        // past the vector.
        dlg.m_runChoice = [&](CChoiceDlg&) {
            return asked < c.answers.size() ? c.answers[asked++] : IDCANCEL;
        };
        // The result is 0 for a start and for a cancel alike, so what happened has to be read from
        // the recorded starts.
        EXPECT_EQ(dlg.DoModal(), 0);
        EXPECT_EQ(asked, c.dialogs);
        if (c.started.empty()) {
            EXPECT_TRUE(starts.empty());
        } else {
            EXPECT_EQ(starts, std::vector<Argv>{c.started});
            EXPECT_EQ(dlg.StartedProcess(), 4242);
        }
    }
    EXPECT_TRUE(m_boxes.empty());

    // A start that fails is said.
    CLauncherDlg failing(medium, [](const Argv&, int*) { return ENOENT; });
    // Answers by the dialog's template instead of by turn, so it holds however often each dialog
    // is asked.
    failing.m_runChoice = [](CChoiceDlg& d) {
        return d.GetTemplateId() == IDD_COMPONENTS ? IDC_COMPONENT_EDITOR : IDC_MODEL_ZVPC;
    };
    failing.DoModal();
    EXPECT_EQ(m_boxes, std::vector<std::string>{"The installer " + medium +
                                                "/Zelvo/zvinstall could not be started: No such "
                                                "file or directory"});
    // A failed start leaves no process id, and -1 cannot be mistaken for a child to wait for.
    EXPECT_EQ(failing.StartedProcess(), -1);
}

// The medium: "<folder with a blank>/Zelvo" holds the installer and the build's
// programs (a link to the build's folder). The user chooses the editor; the
// installer installs into ~/.local of a temporary home; the installed editor then
// starts with its resource library and the registered printer.
TEST_F(LauncherDialogs, RealStartInstallsAnEditorThatStarts) {
    // mkdtemp replaces the X characters in place, so it needs a writable string, which afterwards
    // holds the folder's real name.
    std::string tmpl = (fs::temp_directory_path() / "zvsetup-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const fs::path root = tmpl;
    const fs::path medium = root / "Setup Disk";
    fs::create_directories(medium);
    fs::create_directory_symlink(ZV_BIN_DIR, medium / "Zelvo");
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    // The installer inherits this process's environment, so HOME is changed before the start.
    // XDG_DATA_HOME is removed because it would take the place of ~/.local/share.
    const std::string home = (root / "home").string();
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");

    // No start function is passed, so this dialog starts a real process.
    CLauncherDlg dlg(medium.string());
    // One click is enough: with a single model, the model dialog answers without showing.
    ClickSoon(IDC_COMPONENT_EDITOR);
    EXPECT_EQ(dlg.DoModal(), 0);
    ::setenv("HOME", oldHome.c_str(), 1);
    ASSERT_GT(dlg.StartedProcess(), 0);
    EXPECT_EQ(dlg.StartedCommand(),
              (Argv{(medium / "Zelvo/zvinstall").string(), "Driver/ZVPC/WinXP/Drvsetup.exe"}));
    int status = 0;
    // The installer runs on its own after DoModal returns; the files below can be checked only
    // once it has ended.
    ASSERT_EQ(::waitpid(dlg.StartedProcess(), &status, 0), dlg.StartedProcess());
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    const fs::path prefix = root / "home/.local";
    for (const char* file :
         {"lib/zelvo/zvdesign", "lib/zelvo/zvuitext.rcc", "lib/zelvo/zvpcf.so",
          "share/applications/zelvo-zvdesign.desktop", "share/mime/packages/zelvo-label.xml"})
        EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
    EXPECT_FALSE(fs::exists(prefix / "lib/zelvo/setup")) << "the medium's own programs stay";
    // An installation in a folder of the user is the user's: its folder is recorded in
    // the user's settings, never in the machine-wide ones every user reads.
    {
        const char* key = "SOFTWARE\\Vantrel Industries, Ltd.\\Zelvo Editor\\Settings";
        // Gives "(none)" whether the key or only the value is missing. One byte of the zeroed
        // buffer is held back from the query, so the text always ends in a zero.
        auto editorPath = [&](HKEY root) -> std::string {
            CRegKey k;
            char buf[1024] = {};
            DWORD type = 0, size = sizeof buf - 1;
            if (k.Open(root, key, KEY_READ) != ERROR_SUCCESS ||
                RegQueryValueEx(k, "Editor Path", nullptr, &type, reinterpret_cast<BYTE*>(buf),
                                &size) != ERROR_SUCCESS)
                return "(none)";
            return buf;
        };
        EXPECT_EQ(editorPath(HKEY_CURRENT_USER), (prefix / "lib/zelvo").string());
        EXPECT_EQ(editorPath(HKEY_LOCAL_MACHINE), "(none)");
    }

    // The installed editor, offscreen, with the settings the installer wrote.
    QProcess editor;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString(home));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("LD_DEBUG", "files"); // the loader names every library it loads
    editor.setProcessEnvironment(env);
    editor.start(QString::fromStdString((prefix / "bin/zvdesign").string()), {});
    ASSERT_TRUE(editor.waitForStarted(10000));
    const QString info = QString::fromStdString((prefix / "lib/zelvo/zvpcf.so").string());
    QByteArray err;
    // A sanitizer build on a busy machine can take many seconds to load the editor.
    QDeadlineTimer deadline(60000);
    // Reads in slices of 100 ms and stops when the library is named, when the minute is over or
    // when the editor has ended, whichever comes first.
    while (!err.contains(info.toUtf8()) && !deadline.hasExpired() &&
           editor.state() == QProcess::Running) {
        editor.waitForReadyRead(100);
        err += editor.readAllStandardError();
    }
    // Picks up output that arrived between the last read and the end of the loop, such as the last
    // words of an editor that quit.
    err += editor.readAllStandardError();
    // The registered printer's information library, from the installation.
    EXPECT_TRUE(err.contains(info.toUtf8())) << err.right(2000).toStdString();
    EXPECT_EQ(editor.state(), QProcess::Running) << "no silent end: the resource library was found";
    // The kernel lists each mapped file here with its path, so the installed resource library must
    // appear while the editor is running.
    QFile maps(QString("/proc/%1/maps").arg(editor.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_TRUE(maps.readAll().contains((prefix / "lib/zelvo/zvuitext.rcc").string().c_str()));
    // The editor would run until someone closed it. It is killed and waited for before the folder
    // it runs from is deleted.
    editor.kill();
    editor.waitForFinished(5000);
    // remove_all deletes the link "Zelvo" itself and does not follow it, so the build's folder
    // stays.
    fs::remove_all(root);
}

} // namespace
