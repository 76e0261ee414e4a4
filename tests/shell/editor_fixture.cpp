/*
 * Runs the editor inside the test process with its settings, printers and runtime folder kept in a
 * temporary directory. SetUp prepares that environment and the message box handler, Start builds
 * the application and pumps its first events, and the accessors look the windows up afresh on each
 * call. TearDown goes the other way: it leaves through the Exit command if a main window is still
 * there, destroys the application, and then gives back the handler and the printer world.
 */
#include "editor_fixture.h"

#include "document/label/label_file.h"
#include "document/label/zvdoc.h"
#include "document/printers/printer_list.h"
#include "platform/framework/menu.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/textconv.h"
#include "printer_world.h"
#include "shell/childfrm.h"
#include "shell/mainfrm.h"
#include "shell/profile.h"
#include "shell/zvview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcessEnvironment>
#include <QTimer>

#include <cstdlib>
#include <sys/stat.h>

// Qt allows one QApplication per process, so the first call creates it and later calls return the
// same one. argc and argv are static because QApplication keeps referring to them for as long as
// it lives.
QApplication& TestQt() {
    static int argc = 1;
    static char name[] = "zvdesign";
    static char* argv[] = {name, nullptr};
    static QApplication* qapp = new QApplication(argc, argv);
    return *qapp;
}

void EditorTest::SetUp() {
    TestQt();
    ASSERT_TRUE(dir.isValid());
    UsePrivatePrinterWorld(dir.path().toStdString());
    const std::string runtime = dir.filePath("run").toStdString();
    ::mkdir(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // The handler reads answer when a box appears, so a test can change it between boxes. It
    // captures this, so TearDown has to take it out before the fixture goes away.
    AfxSetMessageBoxHandler([this](const MessageBoxRequest& r) {
        boxes.push_back(r.text.str());
        return answer;
    });
}

void EditorTest::TearDown() {
    if (app && app->m_pMainWnd)
        Exit();
    app.reset();
    AfxSetMessageBoxHandler(nullptr);
    RestorePrinterWorld();
}

void EditorTest::RegisterPrinter(const std::string& name) {
    ASSERT_TRUE(RegisterTestLabelPrinter(name, dir.filePath("out").toStdString()));
}

BOOL EditorTest::Start(const std::vector<std::string>& args) {
    app = std::make_unique<CZvApp>();
    app->SetCommandLine(args);
    BOOL ok = app->InitInstance();
    if (!ok) {
        // A failed start can still leave a main window behind, so it is destroyed before
        // ExitInstance. app stays set until TearDown resets it.
        if (app->m_pMainWnd)
            app->m_pMainWnd->DestroyWindow();
        app->ExitInstance();
    }
    Pump();
    return ok;
}

int EditorTest::Exit() {
    CWnd* main = app->m_pMainWnd;
    // Run does not return until the editor ends, so the exit command is queued first and delivered
    // from inside the event loop.
    QTimer::singleShot(0, [main] { main->SendMessage(WM_COMMAND, ID_APP_EXIT); });
    return app->Run();
}

CMainFrame* EditorTest::Main() const {
    return app ? dynamic_cast<CMainFrame*>(app->m_pMainWnd) : nullptr;
}

CChildFrame* EditorTest::ActiveChild() const {
    CMainFrame* m = Main();
    return m ? dynamic_cast<CChildFrame*>(m->GetActiveFrame()) : nullptr;
}

CZvView* EditorTest::ActiveView() const {
    return CZvApp::GetActiveLabelView();
}

CZvDoc* EditorTest::ActiveDoc() const {
    return CZvApp::GetActiveLabelDoc();
}

void EditorTest::Pump(int ms) {
    QElapsedTimer t;
    t.start();
    // The time is checked after the body, so Pump() with 0 ms still makes one pass over the
    // pending events.
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    } while (t.elapsed() < ms);
}

void EditorTest::ChooseMenuEntry(UINT id) {
    QMenuBar* bar = Main()->GetMainWindowWidget()->menuBar();
    for (QAction* top : bar->actions())
        if (QMenu* menu = top->menu())
            for (QAction* a : menu->actions())
                if (CMenu::ActionId(a) == id) {
                    emit menu->aboutToShow();
                    ASSERT_TRUE(a->isEnabled()) << id;
                    emit bar->triggered(a);
                    Pump(50);
                    return;
                }
    FAIL() << "no menu entry " << id;
}

QStringList EditorTest::ChildEnvironment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ZV_USER_SETTINGS_DIR", qEnvironmentVariable("ZV_USER_SETTINGS_DIR"));
    env.insert("ZV_MACHINE_SETTINGS_DIR", qEnvironmentVariable("ZV_MACHINE_SETTINGS_DIR"));
    env.insert("XDG_RUNTIME_DIR", qEnvironmentVariable("XDG_RUNTIME_DIR"));
    return env.toStringList();
}

QByteArray EditorTest::Saved(CZvDoc* label) {
    const QString path = dir.filePath("saved.lbl");
    UINT message = 0;
    EXPECT_TRUE(SaveLabelFile(zvfw::FromQString(path), label->GetContents(), &message));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "cannot read back " << path.toStdString();
    return f.readAll();
}
