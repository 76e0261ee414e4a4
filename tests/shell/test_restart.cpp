// What the editor remembers across a restart: the window placement, the bar
// state, the zoom and show state of new label windows, the rulers and the
// recent files. A second process reads what the first one wrote.
#include "editor_fixture.h"

#include "document/label/zvdoc.h"
#include "document/label/zvdoctempl.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/textconv.h"
#include "printer_world.h"
#include "shell/childfrm.h"
#include "shell/mainfrm.h"
#include "shell/zvview.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QProcess>
#include <QToolBar>

#include <cstdlib>

namespace {
const QRect kPlacement(40, 30, 820, 610);
}

TEST_F(EditorTest, ASecondProcessFindsWhatTheFirstRemembered) {
    RegisterPrinter();
    ASSERT_TRUE(Start());
    const QString label = dir.filePath("remembered.lbl");
    CDocument* doc = app->GetLabelTemplate()->OpenDocumentFile(nullptr, FALSE);
    ASSERT_TRUE(doc->OnSaveDocument(zvfw::FromLocalPath(label.toStdString())));
    doc->OnCloseDocument();
    // Opened by path through the application, so the label has a file name to remember; the second
    // process expects it as entry 0 of the recent files.
    ASSERT_NE(app->OpenDocumentFile(zvfw::FromLocalPath(label.toStdString())), nullptr);
    Main()->SendMessage(WM_COMMAND, ID_VIEW_ZOOM_IN);
    Main()->SendMessage(WM_COMMAND, ID_VIEW_ZOOM_IN);
    // Both commands toggle: the second process expects rulers and second toolbar to be off, so
    // each has to start out shown here.
    ActiveChild()->SendMessage(WM_COMMAND, ID_VIEW_RULER);
    Main()->SendMessage(WM_COMMAND, ID_VIEW_TOOLBAR2);
    Main()->GetWidget()->setGeometry(kPlacement);
    Pump();
    // The first editor has to end before the child starts, so the check reads stored settings and
    // not those of a live session.
    ASSERT_EQ(Exit(), 0);

    QProcess second;
    QStringList env = ChildEnvironment();
    env << "ZV_RESTART_CHECK=" + dir.path() << "ZV_RESTART_LABEL=" + label;
    second.setEnvironment(env);
    // The child is this same test program, filtered to the one test that reads the settings back.
    second.start(QCoreApplication::applicationFilePath(),
                 {"--gtest_filter=Restart.SecondProcessReadsTheSettings"});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardOutput().toStdString();
    // A skipped test also exits with 0, so only the OK line proves that the checks ran.
    EXPECT_TRUE(QString(second.readAllStandardOutput()).contains("[       OK ]"));
}

// Runs only as the second process of the test above.
TEST(Restart, SecondProcessReadsTheSettings) {
    const char* folder = std::getenv("ZV_RESTART_CHECK");
    if (!folder)
        GTEST_SKIP() << "the second process of ASecondProcessFindsWhatTheFirstRemembered";
    TestQt();
    UsePrivatePrinterWorld(folder);
    // Answers any message box with No, since nobody is there to close one.
    AfxSetMessageBoxHandler([](const MessageBoxRequest&) { return IDNO; });
    CZvApp app;
    ASSERT_TRUE(app.InitInstance());
    auto* main = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(CChildFrame::Defaults().zoomX, 1500);
    EXPECT_FALSE(CChildFrame::Defaults().rulers);
    WINDOWPLACEMENT wp;
    ASSERT_TRUE(main->GetWindowPlacement(&wp));
    // QRect::right() is left + width - 1, here 40 + 820 - 1 = 859, while CRect keeps the edge
    // itself, 860; the bottom likewise goes from 639 to 640.
    EXPECT_EQ(CRect(wp.rcNormalPosition), CRect(kPlacement.left(), kPlacement.top(),
                                                kPlacement.right() + 1, kPlacement.bottom() + 1));
    // isVisibleTo tests the bar's own hidden state, even if the main window is not on screen.
    EXPECT_FALSE(main->GetToolBar2().GetToolBarWidget()->isVisibleTo(main->GetWidget()));
    ASSERT_NE(app.m_pRecentFileList, nullptr);
    ASSERT_GE(app.m_pRecentFileList->GetCount(), 1);
    EXPECT_EQ(zvfw::ToQString((*app.m_pRecentFileList)[0]),
              QString::fromLocal8Bit(std::getenv("ZV_RESTART_LABEL")));
    // The new label window of this start takes the remembered zoom.
    auto* child = dynamic_cast<CChildFrame*>(main->GetActiveFrame());
    ASSERT_NE(child, nullptr);
    int zx, zy;
    child->GetZoom(zx, zy);
    EXPECT_EQ(zx, 1500);
    EXPECT_FALSE(child->AreRulersShown());
    // Undone in reverse order of the set-up: window, application, message handler, printer world.
    // Clearing the pointer keeps ExitInstance from meeting a destroyed window.
    main->DestroyWindow();
    app.m_pMainWnd = nullptr;
    app.ExitInstance();
    AfxSetMessageBoxHandler(nullptr);
    RestorePrinterWorld();
}
