// The editor's start-up and its ends: the order of start-up and its
// failures, the label menu pruned for what cannot work here, the main-window
// marker and the hand-over of a file to a running editor, the command line,
// and the about box and splash window.
#include "editor_fixture.h"

#include "document/label/layout_sheet.h"
#include "document/label/zvdoc.h"
#include "document/label/zvdoctempl.h"
#include "document/objects/rectobj.h"
#include "document/printers/printer_list.h"
#include "platform/core/paths.h"
#include "platform/framework/frame.h"
#include "platform/framework/menu.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/textconv.h"
#include "platform/ipc/instance_marker.h"
#include "platform/registry/profile.h"
#include "printer_world.h"
#include "shell/aboutdlg.h"
#include "shell/childfrm.h"
#include "shell/docprops.h"
#include "shell/mainfrm.h"
#include "shell/profile.h"
#include "shell/zvview.h"
#include "tests/support/other_user.h"
#include "zv_version.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>

#include <fstream>
#include <future>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

namespace {

const char* kNoPrinter = "No printer could be found. Install a printer and start the editor again.";

// Saves a new label with one rectangle under the path, through a running editor.
void SaveNewLabel(CZvApp& app, const QString& path) {
    auto* doc = dynamic_cast<CZvDoc*>(app.GetLabelTemplate()->OpenDocumentFile(nullptr, FALSE));
    ASSERT_NE(doc, nullptr);
    // The editor itself must know every object kind a file may hold.
    doc->AddObject(new CRectObj(CRect(36, 36, 360, 180)), FALSE, nullptr);
    ASSERT_TRUE(doc->OnSaveDocument(zvfw::FromLocalPath(path.toStdString())));
    doc->OnCloseDocument();
}

} // namespace

TEST_F(EditorTest, StartUpBuildsTheMainFrameAndANewLabelWindow) {
    RegisterPrinter();
    ASSERT_TRUE(Start()) << "zvuitext.rcc must be in the program or working folder";
    EXPECT_TRUE(boxes.empty());
    CMainFrame* frame = Main();
    ASSERT_NE(frame, nullptr);
    QMainWindow* mw = frame->GetMainWindowWidget();
    EXPECT_TRUE(mw->isVisible());
    EXPECT_NE(mw->findChild<QMdiArea*>(), nullptr);
    EXPECT_EQ(app->GetAppRegistryKeyPath(), "Software\\Vantrel\\Zelvo Editor");
    // The new label window and its menu.
    ASSERT_NE(ActiveChild(), nullptr);
    ASSERT_NE(ActiveView(), nullptr);
    EXPECT_TRUE(ActiveView()->IsLabelViewActive());
    QStringList menus;
    for (QAction* a : mw->menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, (QStringList{"&File", "&Edit", "&View", "&Tools", "&Arrange", "&Insert",
                                  "&Window", "&Help"}));
    // The zoom box stands in for the zoom button of the first toolbar.
    QComboBox* box = frame->GetZoomToolBar().GetZoomBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(frame->GetZoomToolBar().IsZoomBoxShown());
    EXPECT_EQ(box->count(), 10);
    EXPECT_EQ(box->itemText(0), "25%");
    EXPECT_EQ(box->itemText(9), "Printer dots");
    EXPECT_EQ(box->currentText(), "100%");
    EXPECT_EQ(frame->GetStatusBar().GetCount(), 5);
    // The marker is set at the end of start-up.
    EXPECT_TRUE(zv::ipc::IsInstanceMarkerHeld(kMainWindowMarker));
    EXPECT_EQ(Exit(), 0);
    EXPECT_FALSE(IsMainWindowMarkerSet()) << "gone with the main window";
    EXPECT_EQ(AfxGetResourceHandle(), nullptr);
}

TEST_F(EditorTest, WithoutAPrinterStartUpEndsAfterMessage1310) {
    EXPECT_FALSE(Start());
    EXPECT_EQ(boxes, std::vector<std::string>{kNoPrinter});
    EXPECT_EQ(app->m_pMainWnd, nullptr);
    EXPECT_FALSE(IsMainWindowMarkerSet());
    EXPECT_EQ(AfxGetResourceHandle(), nullptr);
}

TEST(Startup, WithoutTheResourceLibraryTheProgramEndsSilently) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString exe = dir.filePath("zvdesign");
    ASSERT_TRUE(QFile::copy(ZV_BIN_DIR "/zvdesign", exe));
    QProcess p;
    p.setWorkingDirectory(dir.path());
    QStringList env = QProcess::systemEnvironment();
    env << "QT_QPA_PLATFORM=offscreen";
    p.setEnvironment(env);
    p.start(exe, {});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(p.readAllStandardOutput(), "");
    EXPECT_FALSE(QString(p.readAllStandardError()).contains("zvdesign:")) << "no message";
}

TEST_F(EditorTest, CommandsThatCannotWorkLeaveTheLabelMenu) {
    RegisterPrinter();
    // A program folder without the face fonts: everything else beside the
    // programs is reached through links.
    QTemporaryDir bare;
    ASSERT_TRUE(bare.isValid());
    for (const QFileInfo& f :
         QDir(ZV_BIN_DIR).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
        if (!f.fileName().startsWith("vtfacej"))
            ASSERT_TRUE(QFile::link(f.absoluteFilePath(), bare.filePath(f.fileName())));
    SetProgramFolder(bare.path().toStdString().c_str());
    struct Cleanup {
        ~Cleanup() { SetBarcodeAvailabilityProbe(nullptr); }
    } cleanup;
    // The barcode probe finds no library.
    SetBarcodeAvailabilityProbe([] { return FALSE; });
    ASSERT_TRUE(Start());
    CMenu* menu = app->GetLabelTemplate()->GetSharedMenu();
    ASSERT_NE(menu, nullptr);
    // No barcode library, no face fonts, and a virtual printer whose model has no
    // numbering range. The postal library lies beside the program: insert postal text stays
    // (InsertPostalTextLeavesTheMenuWithoutThePostalLibrary takes it away).
    for (UINT id : {ID_INSERT_BARCODE, ID_INSERT_MONTAGE})
        EXPECT_EQ(menu->FindAction(id), nullptr) << id;
    EXPECT_NE(menu->FindAction(ID_INSERT_POSTAL), nullptr);
    CLayoutSheet layout(GetPrinterList().GetCurrent());
    EXPECT_EQ(menu->FindAction(ID_NUMBERING_RANGE) != nullptr,
              (layout.GetPrinterCaps() & 0x40) != 0);
    EXPECT_NE(menu->FindAction(ID_FILE_PROPERTIES), nullptr);
    Exit();
    app.reset();
    RestorePrinterWorld();

    // The face fonts beside the programs.
    UsePrivatePrinterWorld(dir.path().toStdString());
    SetBarcodeAvailabilityProbe([] { return TRUE; });
    ASSERT_TRUE(Start());
    menu = app->GetLabelTemplate()->GetSharedMenu();
    EXPECT_NE(menu->FindAction(ID_INSERT_BARCODE), nullptr);
    EXPECT_NE(menu->FindAction(ID_INSERT_MONTAGE), nullptr);
    EXPECT_TRUE(AreMontageFontsInstalled());
    EXPECT_NE(menu->FindAction(ID_INSERT_POSTAL), nullptr);
}

// A program folder with everything of the build but the postal library: insert postal text
// leaves the label menu.
TEST_F(EditorTest, InsertPostalTextLeavesTheMenuWithoutThePostalLibrary) {
    RegisterPrinter();
    const QString bin = zvfw::ToQString(GetProgramFolder());
    const QString folder = dir.filePath("program/");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& f : QDir(bin).entryList(QDir::Files))
        if (!f.startsWith("libzvpostal"))
            ASSERT_TRUE(QFile::link(bin + f, folder + f)) << f.toStdString();
    struct Restore {
        QString bin;
        ~Restore() { SetProgramFolder(zvfw::FromQString(bin)); }
    } restore{bin};
    SetProgramFolder(zvfw::FromQString(folder));
    ASSERT_TRUE(Start());
    CMenu* menu = app->GetLabelTemplate()->GetSharedMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->FindAction(ID_INSERT_POSTAL), nullptr);
    EXPECT_FALSE(IsPostalLibraryPresent());
}

TEST(FontFiles, TheLastEditorToLetGoDeletesTheSharedCopy) {
    TestQt();
    QTemporaryDir dir;
    const std::string runtime = dir.filePath("run").toStdString();
    ::mkdir(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const QString folder = zvfw::ToQString(GetProgramFolder());
    const QString source = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!QFile::exists(source))
        GTEST_SKIP() << "no outline font";
    const QString font = folder + "zvtestface.ttf";
    ASSERT_TRUE(QFile::copy(source, font));
    CFontFileInstaller first, second;
    ASSERT_TRUE(first.Install("zvtestface"));
    ASSERT_TRUE(second.Install("zvtestface"));
    // One private copy, shared; its name is not the font's own.
    EXPECT_EQ(first.GetInstalledPath(), second.GetInstalledPath());
    const QString copy = zvfw::ToQString(first.GetInstalledPath());
    EXPECT_FALSE(copy.endsWith("/zvtestface.for"));
    EXPECT_TRUE(copy.startsWith(QString::fromStdString(runtime)));
    first.Uninstall();
    EXPECT_TRUE(QFile::exists(copy)) << "the other installer still uses it";
    second.Uninstall();
    EXPECT_FALSE(QFile::exists(copy));
    // A missing font fails and installs nothing.
    CFontFileInstaller missing;
    EXPECT_FALSE(missing.Install("zvnosuchface"));
    EXPECT_FALSE(missing.IsInstalled());
    QFile::remove(font);
}

// An editor that crashed left its copy behind: listed for a process that is gone, or
// made before its line was written. The next editor to install a font removes both,
// and leaves what a living editor uses and what is not a font copy.
TEST(FontFiles, CopiesOfEditorsThatCrashedAreRemoved) {
    TestQt();
    QTemporaryDir dir;
    const std::string runtime = dir.filePath("run").toStdString();
    ::mkdir(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const QString folder = zvfw::ToQString(GetProgramFolder());
    const QString source = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!QFile::exists(source))
        GTEST_SKIP() << "no outline font";
    const QString font = folder + "zvtestorphan.ttf";
    ASSERT_TRUE(QFile::copy(source, font));
    const std::string fonts = zv::ipc::RuntimeFolder();
    ASSERT_FALSE(fonts.empty());

    // A process that has ended: its id is nobody's for now.
    const pid_t deadPid = ::fork();
    if (deadPid == 0)
        ::_exit(0);
    ASSERT_GT(deadPid, 0);
    ::waitpid(deadPid, nullptr, 0);
    const std::string listed = fonts + "/zvfontAAAAAAAA.ttf";
    const std::string unlisted = fonts + "/zvfontBBBBBBBB.ttf";
    const std::string other = fonts + "/notafont.ttf";
    for (const std::string& f : {listed, unlisted, other})
        ASSERT_TRUE(QFile::copy(source, QString::fromStdString(f)));
    {
        std::ofstream table(fonts + "/zvdesign-fonts.list");
        table << deadPid << " 1 zvtestorphan " << listed << '\n';
    }
    CFontFileInstaller installer;
    ASSERT_TRUE(installer.Install("zvtestorphan"));
    const std::string mine = zvfw::ToLocalPath(installer.GetInstalledPath());
    EXPECT_NE(mine, listed) << "a dead editor's copy is not reused";
    EXPECT_FALSE(QFile::exists(QString::fromStdString(listed)));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(unlisted)));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(other)));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(mine)));
    installer.Uninstall();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(mine)));
    QFile::remove(font);
}

TEST_F(EditorTest, ALabelOnTheCommandLineOpensAndASecondEditorHandsItsFileOver) {
    RegisterPrinter();
    ASSERT_TRUE(Start());
    const QString first = dir.filePath("first.lbl"), second = dir.filePath("second.lbl");
    SaveNewLabel(*app, first);
    SaveNewLabel(*app, second);
    Exit();
    app.reset();

    // The file named on the command line is open when start-up ends.
    ASSERT_TRUE(Start({first.toStdString()}));
    ASSERT_NE(ActiveDoc(), nullptr);
    EXPECT_EQ(zvfw::ToQString(ActiveDoc()->GetPathName()), first);

    // A second zvdesign with a file gives it to this one and ends with 0.
    QProcess p;
    p.setEnvironment(ChildEnvironment());
    p.start(ZV_BIN_DIR "/zvdesign", {second});
    ASSERT_TRUE(p.waitForStarted(5000));
    while (p.state() != QProcess::NotRunning)
        Pump(20);
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    ASSERT_NE(ActiveDoc(), nullptr);
    EXPECT_EQ(zvfw::ToQString(ActiveDoc()->GetPathName()), second);
    EXPECT_EQ(app->GetLabelTemplate()->GetDocuments().size(), 2u);

    // The socket is the user's alone.
    zv::ipc::InstanceMarker probe(kMainWindowMarker);
    QFileInfo socket(QString::fromStdString(probe.SocketPath()));
    EXPECT_EQ(socket.permissions() &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
}

// Only a process of the user may hand the running editor a file. Even with the socket
// open to everybody (as when the run-time folder was opened), another user's request
// is never taken, whether it comes as a stream or as a packet.
TEST_F(EditorTest, AnotherUsersHandOverIsNeverOpened) {
    ASSERT_EQ(zvtest::OtherUserUnavailable(), "");
    RegisterPrinter();
    ASSERT_TRUE(Start());
    const QString label = dir.filePath("theirs.lbl");
    SaveNewLabel(*app, label);
    const size_t documents = app->GetLabelTemplate()->GetDocuments().size();

    zv::ipc::InstanceMarker probe(kMainWindowMarker);
    const std::string socketPath = probe.SocketPath();
    ASSERT_FALSE(socketPath.empty());
    const std::string runtime = QFileInfo(QString::fromStdString(socketPath)).path().toStdString();
    const std::string parent = QFileInfo(QString::fromStdString(runtime)).path().toStdString();
    for (const std::string& folder : {dir.path().toStdString(), parent, runtime})
        ASSERT_EQ(::chmod(folder.c_str(), 0711), 0) << folder;
    ASSERT_EQ(::chmod(socketPath.c_str(), 0666), 0);
    const std::string request = label.toStdString();

    auto asked = std::async(std::launch::async, [&] {
        return zvtest::RunAsOtherUser([&] {
            int reached = 0;
            for (int type : {SOCK_STREAM, SOCK_SEQPACKET}) {
                const int fd = ::socket(AF_UNIX, type, 0);
                sockaddr_un addr{};
                addr.sun_family = AF_UNIX;
                std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
                if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
                    continue;
                ++reached;
                const std::string line = request + (type == SOCK_STREAM ? "\n" : "");
                if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) > 0) {
                    pollfd p{fd, POLLIN, 0};
                    ::poll(&p, 1, 3000); // an answer, or the editor closing the connection
                }
                ::close(fd);
            }
            return reached;
        });
    });
    while (asked.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        Pump(20);
    EXPECT_GE(asked.get(), 1) << "the other user reached the socket";
    Pump(200);
    for (const std::string& folder : {dir.path().toStdString(), parent, runtime})
        ::chmod(folder.c_str(), 0700);
    EXPECT_EQ(app->GetLabelTemplate()->GetDocuments().size(), documents);
    for (CDocument* doc : app->GetLabelTemplate()->GetDocuments())
        EXPECT_NE(zvfw::ToQString(doc->GetPathName()).toStdString(), label.toStdString());
}

TEST_F(EditorTest, PrintingFromTheCommandLineWritesPagesOrFailsWithAMessage) {
    RegisterPrinter();
    ASSERT_TRUE(Start());
    const QString label = dir.filePath("print.lbl");
    SaveNewLabel(*app, label);
    Exit();
    app.reset();
    const QString out = dir.filePath("out");
    auto pagesWritten = [&] {
        int n = 0;
        QDirIterator it(out, {"*.png"}, QDir::Files, QDirIterator::Subdirectories);
        for (; it.hasNext(); it.next())
            ++n;
        return n;
    };
    struct Case {
        QStringList args;
        int pages;           // pages the printer writes, or -1 for a refused job
        const char* message; // on standard error when refused
    } cases[] = {
        {{"-p", label}, 1, ""},
        {{"-pt", label, "Zelvo Label Printer", "drv", "port"}, 1, ""},
        {{"-p", dir.filePath("missing.lbl")}, -1, "no such label file"},
        {{"-pt", label, "No Such Printer", "drv", "port"}, -1, "unknown printer"},
    };
    for (const Case& c : cases) {
        const int before = pagesWritten();
        QProcess p;
        p.setEnvironment(ChildEnvironment());
        p.start(ZV_BIN_DIR "/zvdesign", c.args);
        const std::string what = c.args.join(' ').toStdString();
        ASSERT_TRUE(p.waitForFinished(20000)) << what;
        const QString err = p.readAllStandardError();
        if (c.pages < 0) {
            EXPECT_NE(p.exitCode(), 0) << what;
            EXPECT_TRUE(err.contains(c.message)) << what << ": " << err.toStdString();
            EXPECT_EQ(pagesWritten(), before) << what;
        } else {
            EXPECT_EQ(p.exitCode(), 0) << what << ": " << err.toStdString();
            EXPECT_EQ(pagesWritten(), before + c.pages) << what;
        }
    }
}

TEST_F(EditorTest, AnEmbeddedStartStaysHiddenAndStillSetsTheMarker) {
    RegisterPrinter();
    ASSERT_TRUE(Start({"-Embedding"}));
    EXPECT_FALSE(Main()->IsWindowVisible());
    EXPECT_EQ(ActiveDoc(), nullptr) << "no shell command runs";
    EXPECT_TRUE(IsMainWindowMarkerSet());
}

TEST_F(EditorTest, AboutBoxAndSplashShowTheProfileTexts) {
    RegisterPrinter();
    ASSERT_TRUE(Start());
    AfxGetProfile().WriteProfileString("Settings", "CompanyName", "Acme Labels");
    // Only the machine-wide profile names the user.
    AfxGetProfile().WriteMachineProfileString("Settings", "UserName", "Kim");
    CAboutDlg splash;
    splash.m_bSplash = TRUE;
    ASSERT_TRUE(splash.Create(IDD_ABOUTBOX, nullptr));
    EXPECT_EQ(splash.GetDlgItemText(IDC_ABOUT_COMPANY), "Acme Labels");
    EXPECT_EQ(splash.GetDlgItemText(IDC_ABOUT_USER), "Kim");
    EXPECT_EQ(splash.GetDlgItemText(IDC_ABOUT_VERSION), CString("Version ") + ZV_PRODUCT_VERSION)
        << "the version the program was built as";
    // The splash ends above the OK button.
    QWidget* ok = splash.GetDlgItemWidget(IDOK);
    ASSERT_NE(ok, nullptr);
    EXPECT_LE(splash.GetWidget()->height(), ok->y() + 1);
    splash.DestroyWindow();

    AfxGetProfile().WriteProfileString("Settings", "ProductVersion", "3.1.4");
    QString seen;
    QTimer::singleShot(50, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) {
                for (QLabel* l : d->findChildren<QLabel*>())
                    seen += l->text() + "|";
                d->reject();
            }
    });
    Main()->SendMessage(WM_COMMAND, ID_APP_ABOUT);
    EXPECT_TRUE(seen.contains("Acme Labels|")) << seen.toStdString();
    EXPECT_TRUE(seen.contains("Kim|"));
    EXPECT_TRUE(seen.contains("3.1.4|"));
}

TEST(DesktopIntegration, InstallsForTheUserAndRemovesAgain) {
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    auto run = [&](const QStringList& args) {
        QProcess p;
        QStringList env = QProcess::systemEnvironment();
        env << "XDG_DATA_HOME=" + data.path();
        p.setEnvironment(env);
        p.start("bash", QStringList{ZV_SOURCE_DIR "/scripts/desktop-integration.sh"} + args);
        EXPECT_TRUE(p.waitForFinished(30000));
        return p.exitCode();
    };
    ASSERT_EQ(run({"install", ZV_BIN_DIR}), 0);
    QFile entry(data.filePath("applications/zvdesign.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = entry.readAll();
    EXPECT_TRUE(text.contains("Exec=\"" + QDir(ZV_BIN_DIR).absoluteFilePath("zvdesign") + "\" %f"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("MimeType=application/x-zelvo-label;application/x-zelvo-database;"));
    QFile globs(data.filePath("mime/globs2"));
    if (globs.open(QIODevice::ReadOnly)) {
        const QString g = globs.readAll();
        EXPECT_TRUE(g.contains("application/x-zelvo-label:*.lbl"));
        EXPECT_TRUE(g.contains("application/x-zelvo-database:*.zvdb"));
    }
    ASSERT_EQ(run({"remove"}), 0);
    EXPECT_FALSE(QFile::exists(data.filePath("applications/zvdesign.desktop")));
    EXPECT_FALSE(QFile::exists(data.filePath("mime/packages/zelvo-label.xml")));
    EXPECT_FALSE(QFile::exists(data.filePath("mime/packages/zelvo-database.xml")));
    EXPECT_NE(run({"install", data.filePath("nowhere")}), 0);
}
