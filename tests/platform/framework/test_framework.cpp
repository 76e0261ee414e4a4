// A small document/view application built over the framework: documents are
// opened, changed, saved and closed through commands; update handlers set
// the state of menu items and toolbar buttons; commands travel the routing
// order; private messages and timers arrive in order.
#include "test_main.h"

#include "platform/framework/commondlg.h"
#include "platform/framework/doctemplate.h"
#include "platform/framework/document.h"
#include "platform/framework/frame.h"
#include "platform/framework/keystate.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/textconv.h"
#include "platform/framework/view.h"
#include "platform/framework/winapp.h"
#include "platform/gdi/dc.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Each id stands for one way a command can be wired: ID_TEST_ROUTE has a handler in all five
// classes below, ID_TEST_CHECK has a command and an update handler, ID_TEST_RADIO has an update
// handler only, and ID_TEST_NOBODY has none, so its menu item must end up disabled.
constexpr UINT ID_TEST_ROUTE = 32050;
constexpr UINT ID_TEST_CHECK = 32010;
constexpr UINT ID_TEST_RADIO = 32011;
constexpr UINT ID_TEST_NOBODY = 32012;
constexpr UINT ID_TEST_RANGE_FIRST = 32100;
// Only NoteView maps this message. Posted to the main frame, it does nothing except arrive, which
// is what the idle test needs to start a new round of idle calls.
constexpr UINT WM_TEST_NOTE = WM_USER + 121;

// The OnRoute handlers of five different objects append their names here, so the order of entries
// is the order in which the command visited them. SetUp clears it; a test that sends the command
// twice has to clear it in between.
std::vector<std::string> g_route;

// Keeps its text as the raw bytes of the file and replaces the open and save steps of CDocument
// outright, so no archive takes part. The template creates it through its runtime class, which is
// why it needs the DYNCREATE macros.
class NoteDoc : public CDocument {
    DECLARE_DYNCREATE(NoteDoc)
public:
    CString m_text;
    BOOL OnNewDocument() override {
        if (!CDocument::OnNewDocument())
            return FALSE;
        m_text = "fresh";
        return TRUE;
    }
    // A file that cannot be opened returns FALSE before m_text is touched. That result is what
    // makes OpenDocumentFile give null in the failed-open test.
    BOOL OnOpenDocument(LPCTSTR path) override {
        std::ifstream in(zvfw::ToLocalPath(path), std::ios::binary);
        if (!in)
            return FALSE;
        std::stringstream ss;
        // An empty file puts the string stream into a failed state because nothing was copied, but
        // str() still returns an empty string, so such a file opens as an empty text.
        ss << in.rdbuf();
        m_text = ss.str();
        SetModifiedFlag(FALSE);
        return TRUE;
    }
    BOOL OnSaveDocument(LPCTSTR path) override {
        std::ofstream out(zvfw::ToLocalPath(path), std::ios::binary | std::ios::trunc);
        out << m_text.str();
        // A stream that failed to open also fails the write, so this one test after writing
        // catches both. It has to come before SetModifiedFlag(FALSE), or a failed save would leave
        // the document looking saved.
        if (!out)
            return FALSE;
        SetModifiedFlag(FALSE);
        return TRUE;
    }
    // Bound to the paste command. The flag is set before the views are told, and naming no sender
    // means no view is left out. The hint 7 is an arbitrary mark that the test finds again at the
    // end of NoteView::hints.
    void OnEditAppend() {
        m_text += "+";
        SetModifiedFlag();
        UpdateAllViews(nullptr, 7);
    }
    // For an ON_COMMAND_EX handler FALSE means "not handled, keep looking". The handlers of view,
    // document, child and main frame return it so that the command goes on to the next target;
    // TRUE in any of them would cut g_route short.
    BOOL OnRoute(UINT) {
        g_route.push_back("document");
        return FALSE;
    }
    // Decides more than the look of the menu item and button: a Save command sent while this
    // disables it is dropped before any save code runs.
    void OnUpdateSave(CCmdUI* ui) { ui->Enable(IsModified()); }

protected:
    DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(NoteDoc, CDocument)
BEGIN_MESSAGE_MAP(NoteDoc, CDocument)
ON_COMMAND(ID_EDIT_PASTE, &NoteDoc::OnEditAppend)
ON_COMMAND_EX(ID_TEST_ROUTE, &NoteDoc::OnRoute)
ON_UPDATE_COMMAND_UI(ID_FILE_SAVE, &NoteDoc::OnUpdateSave)
END_MESSAGE_MAP()

class NoteView : public CScrollView {
    DECLARE_DYNCREATE(NoteView)
public:
    std::vector<LPARAM> hints;
    std::vector<std::pair<WPARAM, LPARAM>> notes;
    std::vector<UINT_PTR> ticks;
    int activations = 0;
    // Off by default so that only the drawing test sees a red square; the background must stay
    // white around it.
    bool paintRed = false;
    void OnDraw(CDC* dc) override {
        // The last two sizes are width and height, so the square covers client pixels 10 to 29 in
        // both directions; pixel 30 is background again.
        if (paintRed)
            dc->FillSolidRect(10, 10, 20, 20, RGB(255, 0, 0));
    }
    // A scroll view needs a mapping mode and a total size before it can draw or scroll. With
    // MM_TEXT one logical unit is one pixel, which the pixel checks rely on.
    void OnInitialUpdate() override { SetScrollSizes(MM_TEXT, CSize(800, 600)); }
    void OnUpdate(CView*, LPARAM hint, CObject*) override { hints.push_back(hint); }
    void OnActivateView(BOOL activate, CView* a, CView* d) override {
        if (activate)
            ++activations;
        CScrollView::OnActivateView(activate, a, d);
    }
    BOOL OnRoute(UINT) {
        g_route.push_back("view");
        return FALSE;
    }
    // The result is the number of notes including this one, so the value a sender gets back tells
    // how many had been delivered by then: 1 means that nothing arrived earlier.
    LRESULT OnNote(WPARAM w, LPARAM l) {
        notes.emplace_back(w, l);
        return LRESULT(notes.size());
    }
    // The timer is stopped from inside its own handler at the third tick. The test then expects
    // exactly three entries and a FALSE from a second KillTimer.
    void OnTimer(UINT_PTR id) {
        ticks.push_back(id);
        if (ticks.size() == 3)
            KillTimer(id);
    }

protected:
    DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(NoteView, CScrollView)
BEGIN_MESSAGE_MAP(NoteView, CScrollView)
ON_COMMAND_EX(ID_TEST_ROUTE, &NoteView::OnRoute)
ON_MESSAGE(WM_TEST_NOTE, &NoteView::OnNote)
ON_WM_TIMER()
END_MESSAGE_MAP()

class NoteChild : public CMDIChildWnd {
    DECLARE_DYNCREATE(NoteChild)
public:
    BOOL OnRoute(UINT) {
        g_route.push_back("child");
        return FALSE;
    }

protected:
    DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(NoteChild, CMDIChildWnd)
BEGIN_MESSAGE_MAP(NoteChild, CMDIChildWnd)
ON_COMMAND_EX(ID_TEST_ROUTE, &NoteChild::OnRoute)
END_MESSAGE_MAP()

class MainFrame : public CMDIFrameWnd {
public:
    CToolBar m_toolBar;
    CStatusBar m_statusBar;
    // The base class runs first because both bars are created as children of this frame. Returning
    // -1 from any step makes the window creation fail, so LoadFrame fails, InitInstance returns
    // FALSE and SetUp stops the test.
    int OnCreate(LPCREATESTRUCT cs) {
        if (CMDIFrameWnd::OnCreate(cs) == -1)
            return -1;
        if (!m_toolBar.Create(this) || !m_toolBar.LoadToolBar(100))
            return -1;
        // The order gives the pane numbers used by the status bar test: pane 0, the separator,
        // shows messages and prompts, and pane 1 shows the Caps Lock text.
        static const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS};
        if (!m_statusBar.Create(this) || !m_statusBar.SetIndicators(indicators, 2))
            return -1;
        return 0;
    }
    BOOL OnRoute(UINT) {
        g_route.push_back("main");
        return FALSE;
    }

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(MainFrame, CMDIFrameWnd)
ON_WM_CREATE()
ON_COMMAND_EX(ID_TEST_ROUTE, &MainFrame::OnRoute)
END_MESSAGE_MAP()

class NoteApp : public CWinApp {
public:
    NoteApp() : CWinApp("Test App") {}
    // The tests set m_check and m_radio directly; the update handlers pass them on the next time a
    // menu is shown or idle processing runs, not at the moment of the change.
    int m_check = 0;
    BOOL m_radio = FALSE;
    std::vector<UINT> ranged;
    std::vector<LONG> idleCounts;
    // The registry key comes before LoadStdProfileSettings because that call reads the recent file
    // list from the profile the key selects. It keeps up to four files.
    BOOL InitInstance() override {
        SetRegistryKey("Test Maker");
        LoadStdProfileSettings(4);
        // String 200 supplies the template's texts: the base name from which "Note1" is made, the
        // file filter and the extension. The three runtime classes let the template create
        // document, child frame and view by itself.
        AddDocTemplate(new CMultiDocTemplate(200, RUNTIME_CLASS(NoteDoc), RUNTIME_CLASS(NoteChild),
                                             RUNTIME_CLASS(NoteView)));
        auto* frame = new MainFrame;
        if (!frame->LoadFrame(100))
            return FALSE;
        // The pointer is set only after the frame has loaded. TearDown tests it, so an application
        // whose start failed has no window to close.
        m_pMainWnd = frame;
        frame->ShowWindow(SW_SHOW);
        return TRUE;
    }
    // The base call does the real idle work, such as updating toolbar buttons and status panes,
    // but its result is ignored. Counts 0 and 1 return TRUE and count 2 returns FALSE, so one
    // round makes exactly three calls.
    BOOL OnIdle(LONG count) override {
        idleCounts.push_back(count);
        CWinApp::OnIdle(count);
        return count < 2;
    }
    // The last stop of the route. TRUE marks the command as handled.
    BOOL OnRoute(UINT) {
        g_route.push_back("app");
        return TRUE;
    }
    void OnUpdateCheck(CCmdUI* ui) { ui->SetCheck(m_check); }
    void OnUpdateRadio(CCmdUI* ui) { ui->SetRadio(m_radio); }
    // One handler serves ten ids, so it is given the id that was sent; without it the test could
    // not tell 32103 from 32104.
    void OnRange(UINT id) { ranged.push_back(id); }
    void OnToggleCheck() { m_check = !m_check; }

protected:
    DECLARE_MESSAGE_MAP()
};

// New and Open are implemented in CWinApp and reach their commands through the entries here. The
// range entry includes both ends, so it takes 32100 to 32109 and leaves 32110 to nobody.
BEGIN_MESSAGE_MAP(NoteApp, CWinApp)
ON_COMMAND(ID_FILE_NEW, &CWinApp::OnFileNew)
ON_COMMAND(ID_FILE_OPEN, &CWinApp::OnFileOpen)
ON_COMMAND_EX(ID_TEST_ROUTE, &NoteApp::OnRoute)
ON_COMMAND(ID_TEST_CHECK, &NoteApp::OnToggleCheck)
ON_UPDATE_COMMAND_UI(ID_TEST_CHECK, &NoteApp::OnUpdateCheck)
ON_UPDATE_COMMAND_UI(ID_TEST_RADIO, &NoteApp::OnUpdateRadio)
ON_COMMAND_RANGE(ID_TEST_RANGE_FIRST, ID_TEST_RANGE_FIRST + 9, &NoteApp::OnRange)
ON_COMMAND_EX(ID_FILE_MRU_FILE1, &CWinApp::OnOpenRecentFile)
END_MESSAGE_MAP()

} // namespace

// Each test gets a new application and main frame. Message boxes go to a handler that answers at
// once, and a test that reaches a file dialog installs its own, so nothing waits for a user.
class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(TestResources(), nullptr);
        g_route.clear();
        answers.clear();
        // Records each text in boxes and uses up answers from the front; once they run out it says
        // IDOK. With answers = {IDCANCEL} the first box is cancelled and a second one would get
        // IDOK. It is installed before the application starts, so boxes shown during start-up are
        // recorded too.
        AfxSetMessageBoxHandler([this](const MessageBoxRequest& r) {
            boxes.push_back(r.text.str());
            if (answers.empty())
                return IDOK;
            int a = answers.front();
            answers.erase(answers.begin());
            return a;
        });
        app = std::make_unique<NoteApp>();
        ASSERT_TRUE(app->InitInstance());
        frame = dynamic_cast<MainFrame*>(app->m_pMainWnd);
        ASSERT_NE(frame, nullptr);
    }
    // The order matters: documents and the main window go first, Pump then carries out the
    // deletions they put off, and only after that is the application destroyed. The handlers are
    // taken out last because they hold references to this fixture or to local variables of a test.
    void TearDown() override {
        if (app->m_pMainWnd) {
            app->CloseAllDocuments(FALSE);
            app->m_pMainWnd->DestroyWindow();
        }
        Pump();
        app.reset();
        AfxSetMessageBoxHandler(nullptr);
        CFileDialog::SetHandler(nullptr);
    }
    // A zero high word is how a menu choice arrives. The id has to fit in 16 bits, as the low word
    // carries it. Since the message is sent and not posted, results can be checked on the next
    // line; only deleted windows need a Pump.
    LRESULT Command(UINT id) { return frame->SendMessage(WM_COMMAND, MAKEWPARAM(WORD(id), 0), 0); }
    // The cast gives null both when no document is active and when it is of another class, so
    // callers test the result before using it.
    NoteDoc* ActiveDoc() {
        return dynamic_cast<NoteDoc*>(frame->GetActiveFrame()->GetActiveDocument());
    }
    NoteView* ActiveView() {
        return dynamic_cast<NoteView*>(frame->GetActiveFrame()->GetActiveView());
    }
    int DocCount() { return app->m_pDocManager->GetDocumentCount(); }
    // Looks the menu up on each call because a document window brings its own menu. An action
    // should therefore be fetched after the document has been opened.
    QAction* MenuAction(UINT id) {
        CMenu* m = frame->GetMenu();
        return m ? m->FindAction(id) : nullptr;
    }
    // Sends the signal a menu gives just before it opens, which makes the update handlers run
    // without putting a menu on the screen. An action can belong to a toolbar as well; the cast
    // skips such owners.
    void ShowMenuOf(QAction* a) {
        for (QObject* o : a->associatedObjects())
            if (auto* m = qobject_cast<QMenu*>(o))
                emit m->aboutToShow();
    }

    std::unique_ptr<NoteApp> app;
    MainFrame* frame = nullptr;
    std::vector<std::string> boxes;
    std::vector<int> answers;
    QTemporaryDir tmp;
};

TEST_F(FrameworkTest, NewModifySaveCloseAndReopenThroughCommands) {
    ASSERT_TRUE(tmp.isValid());
    CString path = zvfw::FromQString(QDir(tmp.path()).filePath("one.note"));

    Command(ID_FILE_NEW);
    ASSERT_EQ(DocCount(), 1);
    NoteDoc* doc = ActiveDoc();
    ASSERT_NE(doc, nullptr);
    // The base name "Note" from string 200 with a running number; a saved document takes its file
    // name instead, as checked further down.
    EXPECT_EQ(doc->GetTitle(), "Note1");
    EXPECT_EQ(doc->m_text, "fresh");
    EXPECT_FALSE(doc->IsModified());
    // The child frame's template menu replaced the default menu.
    EXPECT_NE(MenuAction(ID_FILE_SAVE), nullptr);

    Command(ID_EDIT_PASTE); // handled by the document through the routing
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->m_text, "fresh+");
    NoteView* view = ActiveView();
    ASSERT_NE(view, nullptr);
    ASSERT_FALSE(view->hints.empty());
    EXPECT_EQ(view->hints.back(), 7);

    // Save prompts for a name (untitled), with the template's filter.
    CString filterSeen;
    CFileDialog::SetHandler([&](CFileDialog& dlg) -> INT_PTR {
        filterSeen = dlg.m_strFilter;
        EXPECT_FALSE(dlg.m_bOpenFileDialog);
        dlg.m_strPathName = path;
        return IDOK;
    });
    Command(ID_FILE_SAVE);
    // Built from two fields of string 200: "Note Files (*.note)" is the shown name and ".note"
    // becomes the pattern "*.note". The pair for all files follows, and a double bar ends the
    // list.
    EXPECT_EQ(filterSeen, "Note Files (*.note)|*.note|All Files (*.*)|*||");
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetPathName(), path);
    EXPECT_EQ(doc->GetTitle(), "one.note");
    std::ifstream in(zvfw::ToLocalPath(path));
    // The extra parentheses around the first iterator keep this from being read as the declaration
    // of a function named saved.
    std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(saved, "fresh+");
    ASSERT_GE(app->m_pRecentFileList->GetCount(), 1);
    // Index 0 is the file used last, so a successful save must put its path there.
    EXPECT_EQ((*app->m_pRecentFileList)[0], path);

    Command(ID_FILE_CLOSE);
    Pump();
    EXPECT_EQ(DocCount(), 0);
    EXPECT_TRUE(boxes.empty()) << "an unmodified document closes without asking";
    EXPECT_EQ(frame->GetActiveFrame(), frame);

    // Open through the open command and the file dialog.
    CFileDialog::SetHandler([&](CFileDialog& dlg) -> INT_PTR {
        EXPECT_TRUE(dlg.m_bOpenFileDialog);
        dlg.m_strPathName = path;
        return IDOK;
    });
    Command(ID_FILE_OPEN);
    ASSERT_EQ(DocCount(), 1);
    EXPECT_EQ(ActiveDoc()->m_text, "fresh+");
    // Opening the same file again activates the open document.
    app->OpenDocumentFile(path);
    EXPECT_EQ(DocCount(), 1);
}

TEST_F(FrameworkTest, ClosingAModifiedDocumentAsksAndCanBeCancelled) {
    Command(ID_FILE_NEW);
    Command(ID_EDIT_PASTE);
    answers = {IDCANCEL};
    Command(ID_FILE_CLOSE);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Save changes to Note1?");
    EXPECT_EQ(DocCount(), 1);

    // No lets the close go on without saving, so this test needs no file dialog handler.
    answers = {IDNO};
    Command(ID_FILE_CLOSE);
    Pump();
    EXPECT_EQ(DocCount(), 0);
}

TEST_F(FrameworkTest, FailedOpenLeavesNoDocumentOrWindow) {
    // The null result comes at once, but a window made on the way may still be waiting for its
    // deletion, hence the Pump before the two checks.
    EXPECT_EQ(app->OpenDocumentFile("/nonexistent/folder/x.note"), nullptr);
    Pump();
    EXPECT_EQ(DocCount(), 0);
    EXPECT_EQ(frame->MDIGetActive(), nullptr);
}

TEST_F(FrameworkTest, CommandTravelsViewDocumentChildMainApplication) {
    Command(ID_FILE_NEW);
    Command(ID_TEST_ROUTE);
    EXPECT_EQ(g_route, (std::vector<std::string>{"view", "document", "child", "main", "app"}));

    // Without a document window the command starts at the main frame.
    Command(ID_FILE_CLOSE);
    Pump();
    g_route.clear();
    Command(ID_TEST_ROUTE);
    EXPECT_EQ(g_route, (std::vector<std::string>{"main", "app"}));

    // 32103 lies inside the range and 32110 is one past its end, so only the first may appear in
    // ranged.
    Command(ID_TEST_RANGE_FIRST + 3);
    Command(ID_TEST_RANGE_FIRST + 10); // outside the range: nobody
    EXPECT_EQ(app->ranged, std::vector<UINT>{ID_TEST_RANGE_FIRST + 3});
}

TEST_F(FrameworkTest, UpdateHandlersEnableCheckAndMarkRadio) {
    Command(ID_FILE_NEW);
    QAction* save = MenuAction(ID_FILE_SAVE);
    QAction* check = MenuAction(ID_TEST_CHECK);
    QAction* radio = MenuAction(ID_TEST_RADIO);
    QAction* nobody = MenuAction(ID_TEST_NOBODY);
    ASSERT_TRUE(save && check && radio && nobody);

    ShowMenuOf(save);
    EXPECT_FALSE(save->isEnabled()) << "an unmodified document cannot be saved";
    Command(ID_EDIT_PASTE);
    ShowMenuOf(save);
    EXPECT_TRUE(save->isEnabled());

    app->m_check = 1;
    app->m_radio = TRUE;
    // Both radio and check are read after this one call, so the test relies on the two items
    // sharing a menu.
    ShowMenuOf(check);
    EXPECT_TRUE(check->isChecked());
    EXPECT_TRUE(radio->isChecked());
    ASSERT_NE(radio->actionGroup(), nullptr);
    EXPECT_TRUE(radio->actionGroup()->isExclusive()) << "radio mark, not a check mark";
    EXPECT_FALSE(nobody->isEnabled()) << "items without any handler are disabled";

    // Saving asks for a name; a cancelled dialog leaves the document modified.
    int asked = 0;
    CFileDialog::SetHandler([&](CFileDialog&) -> INT_PTR {
        ++asked;
        return IDCANCEL;
    });
    Command(ID_FILE_SAVE);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(ActiveDoc()->IsModified());

    // Toolbar buttons update at idle time through the same routing.
    app->m_check = 0;
    // Calling idle processing directly avoids waiting for the event loop. Count 0 is the pass that
    // refreshes the user interface, and no menu is shown here, so the buttons can only have
    // changed through it.
    app->OnIdle(0);
    int i = frame->m_toolBar.CommandToIndex(ID_TEST_CHECK);
    ASSERT_GE(i, 0);
    EXPECT_FALSE(frame->m_toolBar.GetAction(i)->isChecked());
    EXPECT_TRUE(
        frame->m_toolBar.GetAction(frame->m_toolBar.CommandToIndex(ID_FILE_SAVE))->isEnabled());

    // A command its update handler disables is dropped when it comes from a
    // menu or an accelerator.
    ActiveDoc()->SetModifiedFlag(FALSE);
    Command(ID_FILE_SAVE);
    // The count staying at 1 proves the drop: the document has no name yet, so a save that ran
    // would have opened the dialog again.
    EXPECT_EQ(asked, 1);
}

TEST_F(FrameworkTest, PostedMessagesArriveInOrderWithPointerWideParameters) {
    Command(ID_FILE_NEW);
    NoteView* view = ActiveView();
    ASSERT_NE(view, nullptr);
    // Static, so its address is a real pointer that stays valid until the message is delivered.
    static int anchor = 0;
    const LPARAM pointer = reinterpret_cast<LPARAM>(&anchor);
    // Needs the full 64 bits. Cut to 32 it would come back as 0x90ABCDEF, and the comparison after
    // delivery would fail.
    const WPARAM wide = WPARAM(0x1234567890ABCDEFull);
    view->PostMessage(WM_TEST_NOTE, 1, pointer);
    view->PostMessage(WM_TEST_NOTE, wide, -2);
    view->PostMessage(WM_TEST_NOTE, 3, 0);
    EXPECT_TRUE(view->notes.empty()) << "posting does not deliver at once";
    EXPECT_EQ(view->SendMessage(WM_TEST_NOTE, 9, 9), 1) << "sending delivers at once";
    Pump();
    ASSERT_EQ(view->notes.size(), 4u);
    // The sent note (9, 9) overtook the three posted ones and sits at index 0, so the posted ones
    // follow from index 1 in the order they were posted.
    EXPECT_EQ(view->notes[1], (std::pair<WPARAM, LPARAM>(1, pointer)));
    EXPECT_EQ(view->notes[2], (std::pair<WPARAM, LPARAM>(wide, -2)));
    EXPECT_EQ(view->notes[3], (std::pair<WPARAM, LPARAM>(3, 0)));

    // A message posted to a window that is destroyed before delivery is dropped.
    view->PostMessage(WM_TEST_NOTE, 5, 5);
    // The view goes away with this close, so its pointer and its notes must not be touched
    // afterwards. What can be checked is that the Pump gets through and the document is gone.
    Command(ID_FILE_CLOSE);
    Pump();
    EXPECT_EQ(DocCount(), 0);
}

TEST_F(FrameworkTest, ViewsDrawThroughTheBackBufferOfTheRepaintedArea) {
    Command(ID_FILE_NEW);
    NoteView* view = ActiveView();
    ASSERT_NE(view, nullptr);
    view->paintRed = true;
    // The area (5, 5)-(45, 45) of the client: client pixel (10, 10) is image pixel (5, 5).
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    // The rectangle is 45 - 5 = 40 pixels each way, the size of the image. The square at client
    // pixels 10 to 29 lands on image pixels 5 to 24, so (24, 24) is the last red one and (25, 25)
    // is background. The mask 0xFFFFFF leaves out the alpha byte.
    view->RenderToImage(image, CRect(5, 5, 45, 45));
    EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu) << "background";
    EXPECT_EQ(image.pixel(5, 5) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(image.pixel(24, 24) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(image.pixel(25, 25) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(FrameworkTest, TimersTickUntilKilled) {
    Command(ID_FILE_NEW);
    NoteView* view = ActiveView();
    ASSERT_EQ(view->SetTimer(42, 5), 42u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->ticks.size() >= 3; }, 2000));
    // 40 ms is room for about eight more ticks at 5 ms, so a timer that was still running would
    // add entries beyond the three.
    QTest::qWait(40);
    EXPECT_EQ(view->ticks, (std::vector<UINT_PTR>{42, 42, 42}));
    EXPECT_FALSE(view->KillTimer(42)) << "already killed by the handler";
}

// Runs the event loop (which waits for events) for a while.
void RunLoop(int ms) {
    // Pump returns as soon as nothing is pending. This loop really goes to sleep until the timer
    // ends it, which gives the application the quiet time in which idle calls are made.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST_F(FrameworkTest, IdleCountsRestartAfterEachMessage) {
    // Lets the idle round left over from start-up finish; otherwise its calls would mix with the
    // ones counted below.
    RunLoop(30);
    app->idleCounts.clear();
    frame->PostMessage(WM_TEST_NOTE);
    RunLoop(50);
    ASSERT_GE(app->idleCounts.size(), 3u);
    EXPECT_EQ(app->idleCounts[0], 0);
    EXPECT_EQ(app->idleCounts[1], 1);
    EXPECT_EQ(app->idleCounts[2], 2);
    EXPECT_EQ(app->idleCounts.size(), 3u) << "FALSE from OnIdle stops idle calls until a message";
    app->idleCounts.clear();
    frame->PostMessage(WM_TEST_NOTE);
    RunLoop(50);
    ASSERT_FALSE(app->idleCounts.empty());
    EXPECT_EQ(app->idleCounts[0], 0);
}

TEST_F(FrameworkTest, StatusBarShowsIdleTextAndCommandPrompts) {
    CWnd* bar = frame->GetMessageBar();
    ASSERT_NE(bar, nullptr);
    auto* sb = static_cast<CStatusBar*>(bar);
    EXPECT_EQ(sb->GetPaneText(0), "Ready");
    // The prompt is looked up by the command's id, so the status bar shows the same text that
    // choosing Save from the menu would.
    frame->SetMessageText(ID_FILE_SAVE);
    EXPECT_EQ(sb->GetPaneText(0), "Save the active document");
    // Keyboard lock states are unknown here: the indicator stays blank.
    app->OnIdle(0);
    EXPECT_EQ(sb->GetPaneText(1), "");
    // The pane follows the key: its text while Caps Lock is on, blank again
    // when it goes off; the other lock keys do not light it.
    UINT asked = 0;
    BOOL caps = TRUE;
    // The source refers to the local variables asked and caps, so it must be removed before the
    // test returns. The checks after it are EXPECTs, which do not leave the function, so the reset
    // at the end is always reached.
    zvfw::SetKeyLockSource([&](UINT vk) {
        asked = vk;
        return vk == VK_CAPITAL && caps;
    });
    app->OnIdle(0);
    EXPECT_EQ(asked, VK_CAPITAL);
    EXPECT_EQ(sb->GetPaneText(1), "CAP");
    caps = FALSE;
    app->OnIdle(0);
    EXPECT_EQ(sb->GetPaneText(1), "");
    zvfw::SetKeyLockSource({});
}

TEST_F(FrameworkTest, BarStateAndRecentFilesLiveInTheProfile) {
    frame->ShowControlBar(&frame->m_toolBar, FALSE, FALSE);
    frame->SaveBarState("Toolbars\\State");
    // Shows the bar again after the hidden state was saved, so that finding it hidden below can
    // only be the work of LoadBarState.
    frame->ShowControlBar(&frame->m_toolBar, TRUE, FALSE);
    frame->LoadBarState("Toolbars\\State");
    EXPECT_FALSE(frame->m_toolBar.IsVisible());

    app->AddToRecentFileList("/a/one.note");
    app->AddToRecentFileList("/a/two.note");
    app->AddToRecentFileList("/a/one.note");
    // Writes the list to the profile, from which the lines below read it. Adding one.note a second
    // time moved it to the front instead of repeating it, which gives one, two and an empty third
    // place. The check expects a list that started empty.
    app->ExitInstance();
    EXPECT_EQ(app->GetProfileString("Recent File List", "File1"), "/a/one.note");
    EXPECT_EQ(app->GetProfileString("Recent File List", "File2"), "/a/two.note");
    EXPECT_EQ(app->GetProfileString("Recent File List", "File3"), "");
}

TEST(CommandLine, ShellCommandsAndSwitches) {
    TestQtApp();
    struct Case {
        std::vector<std::string> args;
        int command;
        bool embedded;
        const char* file;
        const char* printer;
    };
    // The arguments leave out the program name, so an empty list means a plain start with a new
    // document. A switch may begin with a dash or a slash. The print-to form is followed by file,
    // printer, driver and port, of which file and printer are compared.
    const Case cases[] = {
        {{}, CCommandLineInfo::FileNew, false, "", ""},
        {{"/home/u/a.zvl"}, CCommandLineInfo::FileOpen, false, "/home/u/a.zvl", ""},
        {{"-p", "a.zvl"}, CCommandLineInfo::FilePrint, false, "a.zvl", ""},
        {{"/p", "a.zvl"}, CCommandLineInfo::FilePrint, false, "a.zvl", ""},
        {{"/pt", "a.zvl", "Label Printer", "drv", "port"},
         CCommandLineInfo::FilePrintTo,
         false,
         "a.zvl",
         "Label Printer"},
        {{"-Embedding"}, CCommandLineInfo::FileNew, true, "", ""},
    };
    for (const Case& c : cases) {
        // A new application and a new info object for each case, so no switch carries over from
        // the one before.
        CWinApp app("x");
        app.SetCommandLine(c.args);
        CCommandLineInfo info;
        app.ParseCommandLine(info);
        EXPECT_EQ(info.m_nShellCommand, c.command) << c.args.size();
        EXPECT_EQ(bool(info.m_bRunEmbedded), c.embedded);
        EXPECT_EQ(info.m_strFileName, c.file);
        EXPECT_EQ(info.m_strPrinterName, c.printer);
    }
}

TEST(ResourceLibrary, StringTableAndMissingFile) {
    CResourceLibrary* lib = TestResources();
    ASSERT_NE(lib, nullptr);
    CString s;
    EXPECT_TRUE(s.LoadString(200));
    // Seven fields separated by newlines, the first one empty. The document template takes its
    // name, filter and extension from this string, so changing it also changes the titles and
    // filters other tests expect.
    EXPECT_EQ(s, "\nNote\nNote\nNote Files (*.note)\n.note\nTest.Note\nTest Note");
    EXPECT_TRUE(s.LoadString(500));
    EXPECT_EQ(s, "\x83\x89\x83\x78\x83\x8B") << "texts are CP932 inside";
    EXPECT_FALSE(s.LoadString(4711));
    // s still held the text of string 500 before the failed load, so an empty string shows that a
    // missing id clears the target.
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(CResourceLibrary::Load("no-such-library"), nullptr);

    std::unordered_map<UINT, CString> table;
    // Ids may be hexadecimal (0x10 is 16) or follow a name, and written-out \t and \n become real
    // characters. "18" alone is an empty text. The comment, the blank line, "not a line" and the
    // two names without a number are skipped, which leaves four entries.
    zvfw::ParseStringTable("# comment\n0x10 a\\tb\\n\n17 x y \nnot a line\n18\n"
                           "IDS_NAMED   19 named  text\nIDS_ALONE\nIDS_NO_ID text\n",
                           table);
    EXPECT_EQ(table.size(), 4u);
    EXPECT_EQ(table[16], "a\tb\n");
    EXPECT_EQ(table[17], "x y ");
    EXPECT_EQ(table[18], "");
    EXPECT_EQ(table[19], "named  text") << "the name and the blanks after it are not text";
}
