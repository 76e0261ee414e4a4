// The editor's placeholder start-up: the resource library, the MDI main
// window with the library's menus and status bar, a screenshot, a clean end.
#include "shell/placeholder_app.h"

#include "platform/framework/textconv.h"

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

namespace {
QApplication& TestQt() {
    static int argc = 1;
    static char name[] = "zvdesign";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}
} // namespace

TEST(Startup, MainWindowFromTheResourceLibraryAndScreenshot) {
    TestQt();
    CPlaceholderApp app;
    ASSERT_TRUE(app.InitInstance()) << "zvuitext.rcc must be in the program or working folder";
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
    EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(0), "Ready");
    EXPECT_EQ(frame->m_wndToolBar.GetCount(), 7);
    CString key = app.GetAppRegistryKeyPath();
    EXPECT_EQ(key, "Software\\Zelvo\\Zelvo Editor");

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
