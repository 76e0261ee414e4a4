// The editor's placeholder start-up: the resource library, the registry key,
// the printer code's environment, the current printer from the printer list,
// the MDI main window with the library's menus, toolbar and status bar, a
// screenshot and a clean end; and the two ways start-up ends early.
#include "shell/placeholder_app.h"

#include "document/printers/editor_environment.h"
#include "document/printers/printer_list.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/textconv.h"
#include "printer_world.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>

#include <cstdlib>
#include <string>
#include <vector>

namespace {
QApplication& TestQt() {
    static int argc = 1;
    static char name[] = "zvdesign";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}
} // namespace

// A private settings store for each test (the profile and the printers), a
// spooler that asks only that store, and message boxes that are recorded.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestQt();
        ASSERT_TRUE(dir.isValid());
        UsePrivatePrinterWorld(dir.path().toStdString());
        AfxSetMessageBoxHandler([this](const MessageBoxRequest& r) {
            boxes.push_back(r.text.str());
            return IDOK;
        });
    }
    void TearDown() override {
        AfxSetMessageBoxHandler(nullptr);
        RestorePrinterWorld();
    }
    // A virtual label printer below the maker's registry key, as a fresh install has.
    void RegisterPrinter(const std::string& name) {
        ASSERT_TRUE(RegisterTestLabelPrinter(name, dir.filePath("out").toStdString()));
    }

    QTemporaryDir dir;
    std::vector<std::string> boxes;
};

TEST_F(StartupTest, MainWindowFromTheResourceLibraryAndScreenshot) {
    RegisterPrinter("Zelvo Label Printer");
    CPlaceholderApp app;
    ASSERT_TRUE(app.InitInstance()) << "zvuitext.rcc must be in the program or working folder";
    EXPECT_TRUE(boxes.empty());
    auto* frame = dynamic_cast<CPlaceholderMainFrame*>(app.m_pMainWnd);
    ASSERT_NE(frame, nullptr);
    QMainWindow* mw = frame->GetMainWindowWidget();
    EXPECT_EQ(mw->windowTitle(), "Zelvo Editor");
    EXPECT_NE(mw->findChild<QMdiArea*>(), nullptr);
    QStringList menus;
    for (QAction* a : mw->menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, (QStringList{"&File", "&View", "&Help"}));
    ASSERT_NE(frame->GetDefaultMenu()->FindAction(ID_APP_EXIT), nullptr);
    EXPECT_EQ(frame->m_wndStatusBar.GetCount(), 5);
    EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(0),
              "Label editing is still being built: labels cannot be created or opened yet.");
    // Seven entries, five buttons with their images from bitmap 151.
    ASSERT_EQ(frame->m_wndToolBar.GetCount(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(frame->m_wndToolBar.GetAction(i)->icon().isNull(),
                  frame->m_wndToolBar.GetItemID(i) == ID_SEPARATOR)
            << i;
    EXPECT_EQ(app.GetAppRegistryKeyPath(), "Software\\Vantrel\\Zelvo Editor");

    // The printer is bound, and the printer code speaks through the framework.
    std::string printer;
    ASSERT_TRUE(GetPrinterList().GetCurrentName(printer));
    EXPECT_EQ(printer, "Zelvo Label Printer");
    EXPECT_EQ(GetEditorEnvironment().LoadString(1309), "Zelvo Label Printer");
    EXPECT_EQ(GetEditorEnvironment().RegistryKey(), "Vantrel");
    GetEditorEnvironment().MessageBox(1310);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "No printer could be found. Install a printer and start the editor again.");

    // New says that label editing is not there yet.
    boxes.clear();
    frame->SendMessage(WM_COMMAND, ID_FILE_NEW);
    EXPECT_EQ(boxes,
              std::vector<std::string>{
                  "Label editing is still being built: labels cannot be created or opened yet."});

    QCoreApplication::processEvents();
    QImage shot = mw->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), QSize(1024, 720));
    QString out = QDir(ZV_BIN_DIR "/../tests").filePath("zvdesign-startup.png");
    EXPECT_TRUE(shot.save(out)) << out.toStdString();

    // Exit through the menu command: the loop ends and exit processing runs.
    QTimer::singleShot(0, [&] { frame->SendMessage(WM_COMMAND, ID_APP_EXIT); });
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_EQ(AfxGetResourceHandle(), nullptr);
    EXPECT_EQ(GetEditorEnvironment().LoadString(1309), "") << "the default environment again";
}

TEST_F(StartupTest, WithoutAPrinterStartUpEndsAfterMessage1310) {
    CPlaceholderApp app;
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(boxes,
              std::vector<std::string>{
                  "No printer could be found. Install a printer and start the editor again."});
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    app.ExitInstance();
    EXPECT_EQ(AfxGetResourceHandle(), nullptr);
}

TEST(Startup, WithoutTheResourceLibraryTheProgramEndsSilently) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString exe = dir.filePath("zvdesign");
    ASSERT_TRUE(QFile::copy(ZV_BIN_DIR "/zvdesign", exe));
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start(exe, {});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.readAllStandardOutput(), "");
}
