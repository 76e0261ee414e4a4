// The options sheet in the running editor: each command opens it at its page
// filled from the label, the docks and the profile; Cancel stores nothing, OK
// stores every page; the default folder must exist and is written only when it
// changed; the pages look as the golden pictures show; what OK stored is found
// again by a second editor process.
#include "editor_fixture.h"
#include "golden_compare.h"

#include "document/label/layout_sheet.h"
#include "document/label/measure_unit.h"
#include "document/label/zvdoc.h"
#include "document/label/zvdoctempl.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/textconv.h"
#include "platform/registry/profile.h"
#include "printer_world.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/docks/objdock.h"
#include "shell/docks/propdock.h"
#include "shell/mainfrm.h"
#include "shell/options.h"
#include "shell/zvview.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>

#include <cstdlib>
#include <string>

namespace {

// Opens the options sheet through its commands and compares the label, the docks and the profile
// before and after. Most tests go through Run, whose hook replaces the modal loop: the callback
// sees the filled pages, edits their members and returns IDOK or IDCANCEL. One test works on the
// real window, which a zero timer reaches through OpenSheet. The last two belong together: the
// first stores options, ends its editor and starts this same program again, passing the expected
// values in environment variables.
COptionsSheet* OpenSheet() {
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    return dlg ? dynamic_cast<COptionsSheet*>(CWnd::FromWidget(dlg)) : nullptr;
}

// Reads the setting itself, with an empty text when nothing was written. GetDefaultFolder would
// hide that difference, as it gives a folder even then.
CString StoredFolder() {
    return AfxGetProfile().GetProfileString("Settings", "DefPath", "");
}

class OptionsTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        // Registered before Start, so the printer is already there when the editor comes up.
        RegisterPrinter();
        ASSERT_TRUE(Start());
        // These pointers belong to the running editor, so they must not be used after a test has
        // called Exit.
        view = ActiveView();
        doc = ActiveDoc();
        ASSERT_NE(view, nullptr);
        tmpl = app->GetLabelTemplate();
        ASSERT_NE(tmpl, nullptr);
        ASSERT_NE(GetPropertyDock(), nullptr);
        ASSERT_NE(GetObjectDock(), nullptr);
    }
    void TearDown() override {
        COptionsSheet::SetRunHook(nullptr);
        EditorTest::TearDown();
    }
    // Runs a command with the hook answering for the user.
    int Run(UINT command, const std::function<INT_PTR(COptionsSheet&)>& answer) {
        // Counts how often the sheet was opened. Callers expect 1, which catches a command that
        // did nothing as well as one that opened the sheet twice.
        int runs = 0;
        COptionsSheet::SetRunHook([&](COptionsSheet& s) {
            ++runs;
            return answer(s);
        });
        view->SendMessage(WM_COMMAND, command);
        Pump();
        // The hook refers to runs and answer, which end with this call, so it is removed before
        // returning.
        COptionsSheet::SetRunHook(nullptr);
        return runs;
    }
    CZvView* view = nullptr;
    CZvDoc* doc = nullptr;
    CZvDocTemplate* tmpl = nullptr;
};

TEST_F(OptionsTest, CommandsOpenAtTheirPageFilledAndCancelStoresNothing) {
    const struct {
        UINT command;
        UINT page;
    } cases[] = {{ID_DB_OPTIONS, 0}, {ID_OPTIONS_PROPERTY_DOCK, 2}, {ID_OPTIONS_OBJECT_DOCK, 3}};
    // Known values are planted in the template and the label, so the pages can be seen to read
    // from there.
    tmpl->m_bObjectFrame = TRUE;
    doc->GetLayout().m_monoInk = RGB(10, 20, 30);
    doc->SetModifiedFlag(FALSE);
    const int unit = CZvDocTemplate::GetDisplayUnit(TRUE);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // 99 is no page of the sheet; if the hook never ran, the check of the start page fails.
        UINT start = 99;
        int pages = 0;
        EXPECT_EQ(Run(c.command,
                      [&](COptionsSheet& s) {
                          start = s.m_psh.nStartPage;
                          pages = s.GetPageCount();
                          EXPECT_TRUE(s.m_display.m_bObjectFrame);
                          EXPECT_EQ(s.m_display.m_nUnit, unit);
                          EXPECT_EQ(s.m_mono.m_ink, RGB(10, 20, 30));
                          EXPECT_EQ(s.m_propSetup.m_offered,
                                    GetPropertyDock()->Model().OfferedFlags());
                          EXPECT_EQ(s.m_objSetup.m_palette.order.size(),
                                    GetObjectDock()->Model().Arrays().order.size());
                          EXPECT_FALSE(s.m_folder.m_strPath.IsEmpty())
                              << "the documents folder stands in for an empty setting";
                          // Everything changed, then cancelled.
                          s.m_display.m_bObjectFrame = FALSE;
                          // Gives a unit other than the current one among the three: 0 becomes 1,
                          // and 2 wraps round to 0.
                          s.m_display.m_nUnit = (unit + 1) % 3;
                          s.m_mono.m_ink = RGB(200, 0, 0);
                          s.m_propSetup.m_offered.fill(0);
                          s.m_folder.m_strPath = zvfw::FromQString(dir.path());
                          return INT_PTR(IDCANCEL);
                      }),
                  1);
        EXPECT_EQ(start, c.page);
        EXPECT_EQ(pages, 5);
        // Each source must still hold its first value. The loop then opens the sheet again by the
        // next command, and its filled pages would also show a change that had slipped through.
        EXPECT_TRUE(tmpl->m_bObjectFrame);
        EXPECT_EQ(CZvDocTemplate::GetDisplayUnit(TRUE), unit);
        EXPECT_EQ(doc->GetLayout().m_monoInk, RGB(10, 20, 30));
        EXPECT_FALSE(doc->IsModified());
        // The cancelled edit switched every panel off, so a count above zero shows that the dock
        // did not take it.
        EXPECT_GT(GetPropertyDock()->CountOfferedPanels(), 0);
        EXPECT_TRUE(StoredFolder().IsEmpty());
    }
}

TEST_F(OptionsTest, OkStoresEveryPage) {
    doc->SetModifiedFlag(FALSE);
    // Kept to show that applying both colours leaves the untouched one as it was.
    const COLORREF paper = doc->GetLayout().m_monoPaper;
    const QString folder = dir.filePath("labels");
    // The folder is created first, because OK is refused for one that does not exist.
    ASSERT_TRUE(QDir().mkpath(folder));
    const int unit = CZvDocTemplate::GetDisplayUnit(TRUE);
    const int newUnit = (unit + 1) % 3;
    EXPECT_EQ(Run(ID_DB_OPTIONS,
                  [&](COptionsSheet& s) {
                      s.m_display.m_bObjectFrame = TRUE;
                      s.m_display.m_bObjectIcon = FALSE;
                      s.m_display.m_bOleFrame = TRUE;
                      s.m_display.m_bFieldName = TRUE;
                      s.m_display.m_nUnit = newUnit;
                      // Only the ink changes; both colours are applied.
                      s.m_mono.m_ink = RGB(0, 0, 160);
                      s.m_propSetup.m_offered.fill(0);
                      s.m_objSetup.m_bShowCaptions = FALSE;
                      s.m_objSetup.m_bOleClasses = FALSE;
                      s.m_folder.m_strPath = zvfw::FromQString(folder);
                      s.m_folder.m_nNewSize = 0;
                      s.m_folder.m_bNumReset = TRUE;
                      return INT_PTR(IDOK);
                  }),
              1);
    EXPECT_TRUE(tmpl->m_bObjectFrame);
    EXPECT_FALSE(tmpl->m_bObjectIcon);
    EXPECT_TRUE(CZvDocTemplate::s_bOleFrame);
    EXPECT_TRUE(tmpl->m_bFieldName);
    EXPECT_EQ(CZvDocTemplate::GetDisplayUnit(TRUE), newUnit);
    EXPECT_EQ(doc->GetLayout().m_monoInk, RGB(0, 0, 160));
    EXPECT_EQ(doc->GetLayout().m_monoPaper, paper);
    // The ink goes to two places: the open label, which becomes modified, and the default shared
    // by the whole process.
    EXPECT_EQ(CLayoutSheet::s_monoInkDefault, RGB(0, 0, 160));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(GetPropertyDock()->CountOfferedPanels(), 0);
    EXPECT_TRUE(GetPropertyDock()->GetDockWidget()->isHidden())
        << "a dock without panels is hidden";
    EXPECT_FALSE(GetObjectDock()->Model().ShowCaptions());
    EXPECT_FALSE(GetObjectDock()->Model().OleClassesOffered());
    // The first check reads the profile entry, the second the folder the editor will actually use.
    EXPECT_EQ(StoredFolder(), zvfw::FromQString(folder));
    EXPECT_EQ(GetDefaultFolder(), zvfw::FromQString(folder));
    EXPECT_EQ(tmpl->m_nNewSize, 0);
    EXPECT_EQ(tmpl->m_nNumReset, 1);
}

TEST_F(OptionsTest, UnchangedFolderIsNotWrittenAndFileDialogsFollowIt) {
    EXPECT_EQ(Run(ID_DB_OPTIONS, [](COptionsSheet&) { return INT_PTR(IDOK); }), 1);
    EXPECT_TRUE(StoredFolder().IsEmpty()) << "the documents folder is followed if it moves";
    // A full path gives its folder without the last slash; a bare file name has none and falls
    // back to the default folder.
    EXPECT_EQ(SplitPathFolder("/some/where/label.lbl"), CString("/some/where"));
    EXPECT_EQ(SplitPathFolder("label.lbl"), GetDefaultFolder());
}

// The real window: every page as its picture; a folder that does not exist keeps
// the page open with message 61859; a box ticked on the display page is stored by OK.
TEST_F(OptionsTest, RealSheetLooksAsBeforeAndRefusesAMissingFolder) {
    std::vector<QImage> shots;
    bool stayedOpen = false;
    // Queued before the command is sent, as that call returns only when the sheet has closed. The
    // timer then fires inside the sheet's own loop.
    QTimer::singleShot(0, [&] {
        COptionsSheet* sheet = OpenSheet();
        ASSERT_NE(sheet, nullptr);
        QWidget* dlg = sheet->GetWidget();
        // The pictures are compared with stored ones, so the window must have the same size in
        // every run.
        dlg->resize(540, 380);
        // The documents folder differs from run to run; the picture shows a fixed one.
        if (auto* edit =
                qobject_cast<QLineEdit*>(sheet->m_folder.GetDlgItemWidget(IDC_OPTION_FOLDER)))
            edit->setText("/home/user/Labels");
        // Events are processed after each change of page so that it is painted before the grab.
        // The loop ends on the last page, index 4, which the next step relies on.
        for (int i = 0; i < sheet->GetPageCount(); ++i) {
            sheet->SetActivePage(i);
            QCoreApplication::processEvents();
            shots.push_back(dlg->grab().toImage().convertToFormat(QImage::Format_RGB32));
        }
        // The folder page is active: a folder that is not there.
        auto* edit = qobject_cast<QLineEdit*>(sheet->m_folder.GetDlgItemWidget(IDC_OPTION_FOLDER));
        ASSERT_NE(edit, nullptr);
        edit->setText(dir.filePath("no-such-folder"));
        sheet->SendMessage(WM_COMMAND, IDOK, 0);
        QCoreApplication::processEvents();
        // The refused OK must leave the same sheet on top, still showing the folder page.
        stayedOpen = OpenSheet() == sheet && sheet->GetActiveIndex() == 4;
        // Puts back the path the page was loaded with, so the second OK is not refused as the
        // first one was.
        edit->setText(zvfw::ToQString(sheet->m_folder.m_strLoadedPath));
        sheet->SetActivePage(0);
        if (auto* frames = qobject_cast<QAbstractButton*>(
                sheet->m_display.GetDlgItemWidget(IDC_OPTION_SHOW_FRAMES)))
            frames->setChecked(true);
        sheet->SendMessage(WM_COMMAND, IDOK, 0);
    });
    // Turned off before the sheet opens, so TRUE at the end can only come from the ticked box.
    tmpl->m_bObjectFrame = FALSE;
    view->SendMessage(WM_COMMAND, ID_DB_OPTIONS);
    Pump();
    EXPECT_TRUE(stayedOpen);
    // Two OKs were sent but only one box may appear: the first names the missing folder, the
    // second passes silently.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("no-such-folder"), std::string::npos) << boxes[0];
    EXPECT_TRUE(tmpl->m_bObjectFrame);
    ASSERT_EQ(shots.size(), 5u);
    for (size_t i = 0; i < shots.size(); ++i)
        CompareGolden(shots[i], QString("options_page%1.png").arg(i));
}

TEST_F(OptionsTest, ASecondEditorFindsWhatOkStored) {
    const QString folder = dir.filePath("kept");
    ASSERT_TRUE(QDir().mkpath(folder));
    const int newUnit = (CZvDocTemplate::GetDisplayUnit(TRUE) + 1) % 3;
    Run(ID_DB_OPTIONS, [&](COptionsSheet& s) {
        s.m_display.m_bObjectFrame = TRUE;
        s.m_display.m_nUnit = newUnit;
        s.m_folder.m_strPath = zvfw::FromQString(folder);
        s.m_objSetup.m_bShowCaptions = FALSE;
        return INT_PTR(IDOK);
    });
    // The first editor must have ended before the second starts, so that the second reads stored
    // settings and not a state still in use.
    ASSERT_EQ(Exit(), 0);

    QProcess second;
    QStringList env = ChildEnvironment();
    env << "ZV_OPTIONS_CHECK=" + dir.path() << "ZV_OPTIONS_FOLDER=" + folder
        << "ZV_OPTIONS_UNIT=" + QString::number(newUnit);
    second.setEnvironment(env);
    // Starts this test program again with a filter that leaves the restart test alone.
    second.start(QCoreApplication::applicationFilePath(),
                 {"--gtest_filter=OptionsRestart.SecondProcessReadsTheOptions"});
    ASSERT_TRUE(second.waitForFinished(60000));
    const QString out = second.readAllStandardOutput();
    EXPECT_EQ(second.exitCode(), 0) << out.toStdString();
    // The exit code is not enough: a skipped test, or a filter that matches nothing, also ends
    // with 0. The line printed for a passed test shows that the checks really ran.
    EXPECT_TRUE(out.contains("[       OK ]")) << out.toStdString();
}

} // namespace

// Runs only as the second process of the test above.
TEST(OptionsRestart, SecondProcessReadsTheOptions) {
    // In an ordinary run of all tests the variable is not set and the test is skipped. When it is
    // set, it names the directory the first process used.
    const char* folder = std::getenv("ZV_OPTIONS_CHECK");
    if (!folder)
        GTEST_SKIP() << "the second process of ASecondEditorFindsWhatOkStored";
    TestQt();
    UsePrivatePrinterWorld(folder);
    // Answers any message box at once, as nobody could press a button in this process.
    AfxSetMessageBoxHandler([](const MessageBoxRequest&) { return IDNO; });
    CZvApp app;
    ASSERT_TRUE(app.InitInstance());
    EXPECT_TRUE(app.GetLabelTemplate()->m_bObjectFrame);
    EXPECT_EQ(CZvDocTemplate::GetDisplayUnit(TRUE), std::atoi(std::getenv("ZV_OPTIONS_UNIT")));
    EXPECT_EQ(GetDefaultFolder(), CString(std::getenv("ZV_OPTIONS_FOLDER")));
    ASSERT_NE(GetObjectDock(), nullptr);
    EXPECT_FALSE(GetObjectDock()->Model().ShowCaptions());
    // The editor is taken down by hand, since no message loop runs here to end it. The main window
    // goes first and its pointer is cleared, so ExitInstance does not meet a destroyed window.
    app.m_pMainWnd->DestroyWindow();
    app.m_pMainWnd = nullptr;
    app.ExitInstance();
    AfxSetMessageBoxHandler(nullptr);
    RestorePrinterWorld();
}
