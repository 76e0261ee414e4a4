// Date/time objects in the running editor: reached from the Insert menu, the toolbar,
// the object dock, a double click and the property dock; the real page and its
// holidays dialog; each change one undo step; and labels printed through
// `zvdesign -p` under a faked clock.
#include "editing_fixture.h"
#include "golden_compare.h"
#include "view_input.h"

#include "document/label/zvdoctempl.h"
#include "document/objects/obj_seams.h"
#include "platform/core/clock.h"
#include "platform/core/codepage.h"
#include "platform/framework/menu.h"
#include "platform/framework/textconv.h"
#include "shell/datetimesheet.h"
#include "shell/docks/objdock.h"
#include "shell/inserts.h"
#include "shell/mainfrm.h"
#include "shell/panelmsg.h"
#include "shell/viewcmds.h"
#include "text/datetimeobj.h"
#include "text/datetimepanel.h"
#include "text/fontpanel.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The sheet runs modally, so a timer callback finds it through the active modal widget and the
// CWnd wrapped around it. The result is null when no modal dialog is open or when the innermost
// one is of another type.
CDateTimeObjSheet* OpenSheet() {
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    return dlg ? dynamic_cast<CDateTimeObjSheet*>(CWnd::FromWidget(dlg)) : nullptr;
}

// While the holidays dialog lies over the sheet, it is the active modal widget, so this finds it
// and OpenSheet would give null. Tests must fetch the sheet before they open the dialog.
CHolidayDlg* OpenHolidays() {
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    return dlg ? dynamic_cast<CHolidayDlg*>(CWnd::FromWidget(dlg)) : nullptr;
}

// Binary mode keeps line ends as they are on disk, so results can be compared byte for byte. A
// file that can't be opened reads as an empty string.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs each test against a label under a fixed clock, with no holidays file to begin with. Tests
// either answer sheets through AnswerSheets, which edits the page's model, or leave the hook unset
// and drive the real widgets from a timer.
class DateTimeEditorTest : public LabelEditingTest {
protected:
    void BeforeStart() override {
        zv::SetClock(&clock);
        labelWidth = 1440;
        labelLength = 2880;
    }
    void SetUp() override {
        LabelEditingTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // lines below could use a document that was never set up.
        if (HasFatalFailure())
            return;
        doc->GetLayout().m_bMonochrome = FALSE;
        // The page name is static and outlives a test, so it is emptied to keep one test's last
        // page from reaching the next.
        CZvObjProperty::LastPageName().Empty();
        // The variable must be set by now, as a path can't be built from a null pointer.
        // HolidaysDialogWritesTheUsersCopy changes the variable for a while, but this member keeps
        // the original folder.
        settings = fs::path(std::getenv("ZV_USER_SETTINGS_DIR"));
        // Removing a file that isn't there is no error, so this also works when no earlier test
        // wrote one.
        fs::remove(settings / "holidays.txt");
    }
    void TearDown() override {
        // The hook captures this fixture, so it goes first. The clock goes last, after the base
        // class has finished, because it is a member whose address must not stay registered once
        // the fixture is destroyed.
        CZvObjProperty::SetRunHook(nullptr);
        LabelEditingTest::TearDown();
        zv::SetClock(nullptr);
    }
    // A date object in the label, fixed or following the clock.
    CDateTimeObj* AddDate(const CRect& r, int option, UINT format = IDS_DATE_NUMERIC) {
        auto* o = new CDateTimeObj(r);
        o->m_draw.m_nMode = CDateTimeDraw::kDate;
        o->m_draw.m_nFormat = format;
        o->m_draw.m_nOption = option;
        // 29 February 2024 is a leap day, so a wrong year or a lost day shows up easily. With
        // option 1 the stored date stays in the object although the printed text follows the
        // clock.
        o->m_draw.m_nYear = 2024;
        o->m_draw.m_nMonth = 2;
        o->m_draw.m_nDay = 29;
        o->m_fontMain = GetFontPanel()->m_singleByteFont;
        // Both fields are set to -1 after the copy from the font panel. The double click test
        // expects the same -1 for the underline in the font page's model.
        o->m_fontMain.Underline = o->m_fontMain.Strikeout = -1;
        // Callers pass rectangles with no width or height, such as (200, 200, 200, 200), and then
        // use the object's width, height and centre. The text is therefore built before the object
        // goes into the document.
        o->BuildText();
        doc->AddObject(o, FALSE, nullptr);
        return o;
    }
    // A calendar of February 2024 in the label.
    CDateTimeObj* AddFebruaryCalendar(UINT format) {
        // Unlike a date, the calendar gets a real rectangle, 1000 wide and 500 high, and no
        // BuildText call. Its centre, (600, 350), is where the tests double click.
        auto* calendar = new CDateTimeObj(CRect(100, 100, 1100, 600));
        calendar->m_draw.m_nMode = CDateTimeDraw::kCalendar;
        calendar->m_draw.m_nFormat = format;
        calendar->m_draw.m_nYear = 2024;
        calendar->m_draw.m_nMonth = 2;
        doc->AddObject(calendar, FALSE, nullptr);
        Pump();
        return calendar;
    }
    std::vector<CDateTimeObj*> DateObjects() {
        std::vector<CDateTimeObj*> out;
        // Objects of other kinds are skipped, and the dates keep the order in which Objects lists
        // them.
        for (CZvObj* o : Objects())
            if (auto* d = dynamic_cast<CDateTimeObj*>(o))
                out.push_back(d);
        return out;
    }
    // The sheet answers as the hook says; the number of sheets run.
    int AnswerSheets(const std::function<INT_PTR(CDateTimeObjSheet&)>& answer) {
        // Each new hook starts the count again. The hook outlives this call and goes on counting
        // in the member, so tests read runs after the sheets have been shown.
        runs = 0;
        // The answer is captured by value because the argument is often a temporary lambda that is
        // gone when the sheet opens. Locals that the answer itself captures by reference must
        // still live for as long as sheets can run.
        CZvObjProperty::SetRunHook([this, answer](CZvObjProperty& sheet) {
            ++runs;
            auto* own = dynamic_cast<CDateTimeObjSheet*>(&sheet);
            // A sheet of another kind fails the test but is still answered with Cancel, so no null
            // pointer is followed and the command can finish.
            EXPECT_NE(own, nullptr);
            return own ? answer(*own) : INT_PTR(IDCANCEL);
        });
        return runs;
    }
    // Fills the page's model directly, without touching a widget, and accepts the sheet. Option 0
    // makes the date fixed, so the faked clock has no part in the text.
    static INT_PTR PickFixedDate(CDateTimeObjSheet& s) {
        CDateTimeDraw& d = s.m_dateTimePage.m_model.m_draw;
        d.m_nMode = CDateTimeDraw::kDate;
        d.m_nFormat = IDS_DATE_NUMERIC;
        d.m_nOption = 0;
        d.m_nYear = 2024;
        d.m_nMonth = 2;
        d.m_nDay = 29;
        return IDOK;
    }

    // 4 July 2031, 09:15. RealPageFollowsTheUser relies on the hour: when a typed hour is refused,
    // the field goes back to 9.
    zv::FixedClock clock{2031, 7, 4, 9, 15};
    fs::path settings;
    int runs = 0;
};

} // namespace

// Insert > Date and Time, the toolbar button and the object dock's "Date and Time"
// item all make a date object through its sheet, one undo step each; Cancel adds none.
TEST_F(DateTimeEditorTest, InsertedFromTheMenuTheToolbarAndTheObjectDock) {
    CMenu* menu = app->GetLabelTemplate()->GetSharedMenu();
    ASSERT_NE(menu, nullptr);
    QAction* menuEntry = menu->FindAction(ID_INSERT_DATETIME);
    ASSERT_NE(menuEntry, nullptr) << "Insert > Date and Time";
    EXPECT_TRUE(State(ID_INSERT_DATETIME).m_bEnabled);
    CToolBar& tools = Main()->GetToolBar2();
    const int button = tools.CommandToIndex(ID_INSERT_DATETIME);
    ASSERT_GE(button, 0) << "the toolbar's date/time button";
    CObjectDock* dock = Main()->GetObjectDock();
    ASSERT_NE(dock, nullptr);
    // Stays -1 when no item carries the command. The assertion after the loop must be fatal, since
    // the row is then used to fetch a palette item and to insert from the dock.
    int row = -1;
    for (size_t i = 0; i < dock->Model().Items().size(); ++i)
        if (ObjectPaletteModel::CommandOf(dock->Model().Items()[i]) == ID_INSERT_DATETIME)
            row = int(i);
    ASSERT_GE(row, 0) << "the object dock's date/time item";
    EXPECT_EQ(dock->Palette()->item(row)->text(), "Date and Time");

    AnswerSheets([](CDateTimeObjSheet&) { return INT_PTR(IDCANCEL); });
    // The saved bytes stand for the whole document, so the comparison after Cancel would catch a
    // changed setting as well as an added object.
    const QByteArray empty = Saved();
    Command(ID_INSERT_DATETIME);
    Pump();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(DateObjects().empty());
    EXPECT_EQ(Saved(), empty) << "a cancelled sheet adds nothing";

    // This hook serves all four inserts that follow: the command, the menu, the toolbar and the
    // dock. The count starts again here, so the final 4 leaves out the cancelled sheet.
    AnswerSheets(PickFixedDate);
    ExpectOneStep(ID_INSERT_DATETIME);
    ASSERT_EQ(DateObjects().size(), 1u);
    CDateTimeObj* first = DateObjects()[0];
    EXPECT_EQ(Selection(), std::vector<CZvObj*>{first});
    EXPECT_EQ(first->m_draw.m_nDay, 29);
    EXPECT_GT(first->m_position.Width(), 2 * first->m_position.Height())
        << "the rectangle takes the size of the text";

    // A click on the entry reaches the frame through its menu bar.
    QMenuBar* bar = Main()->GetMainWindowWidget()->menuBar();
    QAction* insertMenu = nullptr;
    for (QAction* a : bar->actions())
        if (a->text() == "&Insert")
            insertMenu = a;
    ASSERT_TRUE(insertMenu && insertMenu->menu());
    EXPECT_TRUE(insertMenu->menu()->actions().contains(menuEntry));
    // The signal is emitted on the menu bar rather than by triggering the action, so the insert
    // happens only if the frame listens to its bar.
    emit bar->triggered(menuEntry);
    Pump(50);
    EXPECT_EQ(DateObjects().size(), 2u) << "the menu";
    tools.GetAction(button)->trigger();
    Pump(50);
    EXPECT_EQ(DateObjects().size(), 3u) << "the toolbar";
    dock->InsertItemAt(row);
    Pump(50);
    EXPECT_EQ(DateObjects().size(), 4u) << "the object dock";
    EXPECT_EQ(runs, 4);
}

// A double click opens the date/time, font, colour and position pages; OK is one
// undo step; the Properties command opens the same sheet.
TEST_F(DateTimeEditorTest, DoubleClickOpensItsSheetAndOkIsOneStep) {
    CDateTimeObj* date = AddDate(CRect(200, 200, 200, 200), 0);
    Pump();
    std::vector<std::string> pages;
    AnswerSheets([&](CDateTimeObjSheet& s) {
        // Pages are recognised by address against the sheet's own members, and the names are
        // collected in page order, so the later comparison checks both which pages exist and their
        // sequence.
        for (int i = 0; i < s.GetPageCount(); ++i)
            pages.push_back(s.GetPage(i) == &s.m_dateTimePage ? "date/time"
                            : s.GetPage(i) == &s.m_fontPage   ? "font"
                            : s.GetPage(i) == &s.m_colorPage  ? "colour"
                            : s.GetPage(i) == &s.m_posPage    ? "position"
                                                              : "other");
        // These two checks show that the sheet was loaded from the clicked object before the
        // answer changes its format.
        EXPECT_EQ(s.m_dateTimePage.m_model.m_draw.m_nDay, 29);
        EXPECT_EQ(s.m_fontPage.m_model.m_nUnderline, -1);
        s.m_dateTimePage.m_model.m_draw.m_nFormat = IDS_DATE_LONG; // December 20, 2001
        return INT_PTR(IDOK);
    });
    // The bytes, the undo count and the width are all taken after the object was added, so the
    // test measures the sheet's step alone.
    const QByteArray before = Saved();
    const int steps = doc->GetUndoHistory().GetUndoCount();
    const int width = date->m_position.Width();
    DoubleClick(view, ToClient(view, date->m_position.CenterPoint()));
    Pump();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(pages, (std::vector<std::string>{"date/time", "font", "colour", "position"}));
    EXPECT_EQ(date->m_draw.m_nFormat, IDS_DATE_LONG);
    EXPECT_GT(date->m_position.Width(), width) << "a longer text, a wider rectangle";
    EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), steps + 1);
    ExpectUndoRedo(before, "the sheet");

    // The command works on the selection, so the date is selected explicitly. The pointer is used
    // again after an undo and a redo, which relies on both keeping the same object.
    view->SelectObj(date, FALSE);
    AnswerSheets([](CDateTimeObjSheet&) { return INT_PTR(IDCANCEL); });
    Command(ID_OBJECT_PROPERTIES);
    Pump();
    // AnswerSheets restarted the count, so this 1 is the sheet opened by the Properties command.
    EXPECT_EQ(runs, 1);
}

// A size chosen in the property dock's font panel reaches the selected date object in
// one step, and its rectangle follows.
TEST_F(DateTimeEditorTest, PropertyDockFontPanelChangesTheSelectedDate) {
    CDateTimeObj* date = AddDate(CRect(200, 200, 200, 200), 0);
    view->SelectObj(date, FALSE);
    Pump();
    const QByteArray before = Saved();
    const int height = date->m_position.Height();
    CFontStatus status;
    // Only the size is filled in, and kSize in the message names it as the value to apply. A font
    // of 12 would become 24.
    status.m_nPoint = DWORD(date->m_fontMain.Point * 2);
    // The message carries the address of a local variable, which holds because SendMessage returns
    // only after the message has been handled.
    view->SendMessage(WM_PANEL_FONT, CFontStatus::kSize, LPARAM(&status));
    Pump();
    EXPECT_EQ(date->m_fontMain.Point, LONG(status.m_nPoint));
    // The size doubled, but the height need only grow by more than half, which leaves room for
    // rounding and font metrics. A height of 40 must end above 60.
    EXPECT_GT(date->m_position.Height(), height * 3 / 2);
    ExpectUndoRedo(before, "font size from the dock");
}

// The real page: switching modes, the limits of typed values, the day list of
// February and a preview that shows the text.
TEST_F(DateTimeEditorTest, RealPageFollowsTheUser) {
    CDateTimeObj* date = AddDate(CRect(200, 200, 200, 200), 0);
    // 31 January is a day February lacks, so choosing February on the page must bring the day
    // down. The text isn't rebuilt, so the rectangle keeps the size it had for 29 February.
    date->m_draw.m_nDay = 31;
    date->m_draw.m_nMonth = 1;
    Pump();
    // Values are gathered while the sheet is open and checked after it has closed, so a failed
    // expectation doesn't interrupt the steps on the page.
    struct Seen {
        QString yearAfter1970, yearAfter2037, hourAfter07, hourAfter7;
        int febDays = 0, dayAfterFeb = 0;
        bool orientationOff = false, holidaysOn = false, dateFieldsOffWhenCurrent = false;
        int inkInPreview = 0;
        UINT calendarFormat = 0;
    } seen;
    // The timer is queued before the double click because that call doesn't return until the sheet
    // closes. The callback then runs inside the sheet's own event loop.
    QTimer::singleShot(0, [&] {
        CDateTimeObjSheet* sheet = OpenSheet();
        ASSERT_NE(sheet, nullptr);
        CDateTimeDlg& page = sheet->m_dateTimePage;
        auto* year = qobject_cast<QLineEdit*>(page.GetDlgItemWidget(IDC_DATETIME_YEAR));
        auto* hour = qobject_cast<QLineEdit*>(page.GetDlgItemWidget(IDC_DATETIME_HOUR));
        auto* month = qobject_cast<QComboBox*>(page.GetDlgItemWidget(IDC_DATETIME_MONTH));
        auto* day = qobject_cast<QComboBox*>(page.GetDlgItemWidget(IDC_DATETIME_DAY));
        ASSERT_TRUE(year && hour && month && day);
        // Taken before any edit, so it shows the date the sheet opened with. Pixels with a grey
        // value below 128 count as ink, and more than 100 of the 40,000 are expected.
        const QImage preview = page.RenderPreview(QSize(400, 100));
        for (int y = 0; y < preview.height(); ++y)
            for (int x = 0; x < preview.width(); ++x)
                seen.inkInPreview += qGray(preview.pixel(x, y)) < 128;
        year->setText("1970");
        // setText doesn't emit editingFinished, so the signal is sent by hand to stand for leaving
        // the field. The year is checked at that point: 1970 goes back to 2024, while 2037 is
        // kept.
        emit year->editingFinished();
        seen.yearAfter1970 = year->text();
        year->setText("2037");
        emit year->editingFinished();
        seen.yearAfter2037 = year->text();
        month->setCurrentIndex(1);
        // setCurrentIndex alone doesn't emit activated, which stands for a choice by the user.
        // Index 1 is February, and because 2037 is no leap year the list shrinks to 28 days and
        // the selected index becomes 27, day 28.
        emit month->activated(1);
        seen.febDays = day->count();
        seen.dayAfterFeb = day->currentIndex() + 1;
        // Time: typed hours within limits only.
        page.GetDlgItemWidget(IDC_DATETIME_TIME)->setFocus();
        qobject_cast<QAbstractButton*>(page.GetDlgItemWidget(IDC_DATETIME_TIME))->click();
        // No editingFinished is sent here, so the hour is checked as its text changes. "07" is
        // replaced by the stored 9 at once, and "7" is taken.
        hour->setText("07");
        seen.hourAfter07 = hour->text();
        hour->setText("7");
        seen.hourAfter7 = hour->text();
        // Calendar: the direction is gone, the holidays button is there.
        qobject_cast<QAbstractButton*>(page.GetDlgItemWidget(IDC_DATETIME_CALENDAR))->click();
        seen.orientationOff = !page.GetDlgItemWidget(IDC_DATETIME_VERTICAL)->isEnabled();
        seen.holidaysOn = page.GetDlgItemWidget(IDC_DATETIME_HOLIDAYS)->isEnabled();
        seen.calendarFormat = page.m_model.m_draw.m_nFormat;
        qobject_cast<QAbstractButton*>(page.GetDlgItemWidget(IDC_DATETIME_DATE))->click();
        qobject_cast<QAbstractButton*>(page.GetDlgItemWidget(IDC_DATETIME_CURRENT))->click();
        seen.dateFieldsOffWhenCurrent =
            !year->isEnabled() && !month->isEnabled() && !day->isEnabled();
        qobject_cast<QAbstractButton*>(page.GetDlgItemWidget(IDC_DATETIME_CURRENT))->click();
        // OK ends the modal loop, which lets the DoubleClick call below return.
        sheet->SendMessage(WM_COMMAND, IDOK, 0);
    });
    DoubleClick(view, ToClient(view, date->m_position.CenterPoint()));
    Pump();
    EXPECT_GT(seen.inkInPreview, 100);
    EXPECT_EQ(seen.yearAfter1970, "2024") << "1970 is refused";
    EXPECT_EQ(seen.yearAfter2037, "2037");
    EXPECT_EQ(seen.febDays, 28) << "February of the year taken, 2037";
    EXPECT_EQ(seen.dayAfterFeb, 28) << "day 31 becomes February's last";
    EXPECT_EQ(seen.hourAfter07, "9") << "07 is refused and the stored hour (the clock's) shown";
    EXPECT_EQ(seen.hourAfter7, "7");
    EXPECT_TRUE(seen.orientationOff);
    EXPECT_TRUE(seen.holidaysOn);
    EXPECT_EQ(seen.calendarFormat, IDS_CALENDAR_STRIP_KANJI);
    EXPECT_TRUE(seen.dateFieldsOffWhenCurrent);
    EXPECT_EQ(date->m_draw.m_nMode, CDateTimeDraw::kDate);
    EXPECT_EQ(date->m_draw.m_nYear, 2037);
    EXPECT_EQ(date->m_draw.m_nMonth, 2);
    // The hour typed in Time mode is stored even though the sheet was closed in Date mode.
    EXPECT_EQ(date->m_draw.m_nHour, 7);
}

// The holidays dialog from the page: ticks of any month reach the user's copy of the
// holidays file, the settings go back to the page; a folder that cannot be written
// gives the message, keeps the dialog open and the file as it was.
TEST_F(DateTimeEditorTest, HolidaysDialogWritesTheUsersCopy) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before any dialog reads it. It holds a yearly day, a comment and a day with a year.
    std::ofstream(settings / "holidays.txt") << "1/1\n# kept\n5/5/2001\n";
    CDateTimeObj* calendar = AddFebruaryCalendar(IDS_CALENDAR_BLOCK);
    int dialogs = 0;
    int daysInFebruary = 0;
    std::vector<std::string> messages;
    bool stayedOpen = false;
    QTimer::singleShot(0, [&] {
        CDateTimeObjSheet* sheet = OpenSheet();
        ASSERT_NE(sheet, nullptr);
        // The first holidays dialog: a folder that cannot be made, then Cancel.
        QTimer::singleShot(0, [&] {
            CHolidayDlg* dlg = OpenHolidays();
            ASSERT_NE(dlg, nullptr);
            ++dialogs;
            // Copied into a string because setenv may invalidate the pointer getenv returned.
            const std::string saved = std::getenv("ZV_USER_SETTINGS_DIR");
            // A folder can't be created beneath a plain file, whatever rights the user running the
            // test has, so the save fails reliably.
            const fs::path blocker = fs::path(dir.path().toStdString()) / "plain-file";
            std::ofstream(blocker) << "x";
            ::setenv("ZV_USER_SETTINGS_DIR", (blocker / "settings").c_str(), 1);
            dlg->SendMessage(WM_COMMAND, IDOK, 0);
            ::setenv("ZV_USER_SETTINGS_DIR", saved.c_str(), 1);
            // The boxes are copied right after the failed OK, so the single message expected later
            // belongs to that attempt.
            messages = boxes;
            stayedOpen = OpenHolidays() == dlg;
            dlg->SendMessage(WM_COMMAND, IDCANCEL, 0);
        });
        sheet->m_dateTimePage.EditHolidays();
        // The second: tick 29 February and 4 July, week from Monday, circles on.
        QTimer::singleShot(0, [&] {
            CHolidayDlg* dlg = OpenHolidays();
            ASSERT_NE(dlg, nullptr);
            ++dialogs;
            auto* days = qobject_cast<QListWidget*>(dlg->GetDlgItemWidget(IDC_HOLIDAY_DAYS));
            auto* month = qobject_cast<QComboBox*>(dlg->GetDlgItemWidget(IDC_HOLIDAY_MONTH));
            auto* start = qobject_cast<QComboBox*>(dlg->GetDlgItemWidget(IDC_HOLIDAY_WEEK_START));
            ASSERT_TRUE(days && month && start);
            daysInFebruary = days->count();
            // Rows count from 0, so row 28 is the 29th. Month index 6 is July and its row 3 is the
            // 4th. The tick for February is made before the month changes, so it must survive the
            // list being filled again.
            days->item(28)->setCheckState(Qt::Checked);
            month->setCurrentIndex(6);
            emit month->activated(6);
            days->item(3)->setCheckState(Qt::Checked);
            start->setCurrentIndex(1);
            dlg->CheckDlgButton(IDC_HOLIDAY_CIRCLE, 1);
            dlg->SendMessage(WM_COMMAND, IDOK, 0);
        });
        sheet->m_dateTimePage.EditHolidays();
        sheet->SendMessage(WM_COMMAND, IDOK, 0);
    });
    DoubleClick(view, ToClient(view, calendar->m_position.CenterPoint()));
    Pump();
    EXPECT_EQ(dialogs, 2);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("The holidays could not be saved"), std::string::npos)
        << messages[0];
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(daysInFebruary, 29);
    // The new days join the yearly ones after 1/1, while the comment and the day with a year stay
    // below them unchanged.
    EXPECT_EQ(ReadFile(settings / "holidays.txt"), "1/1\n2/29\n7/4\n# kept\n5/5/2001\n");
    EXPECT_EQ(calendar->m_draw.m_nTopWeek, 1);
    EXPECT_EQ(calendar->m_draw.m_nHoliCircle, 1);
    // The marks count from 0 too, so index 28 is 29 February, the day just ticked.
    EXPECT_TRUE(calendar->m_draw.m_marks[28]) << "the marks of February 2024 read again";
}

// Two labels printed with `zvdesign -p` under ZV_CLOCK: the one that follows the
// current day shows the faked day, the one with a fixed date its stored day.
TEST_F(DateTimeEditorTest, PrintedLabelsShowTheFakedAndTheStoredDay) {
    const QString current = dir.filePath("current.lbl"), fixed = dir.filePath("fixed.lbl");
    auto writeLabel = [&](const QString& path) {
        const QByteArray bytes = Saved();
        QFile f(path);
        // The file closes when the lambda returns, so all of its bytes are on disk before another
        // process opens it.
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    CDateTimeObj* date = AddDate(CRect(100, 100, 100, 100), 1);
    ASSERT_TRUE(writeLabel(current));
    // The same object is changed and saved again, so position, font and format match in both
    // labels and only the source of the date can make the pictures differ.
    date->m_draw.m_nOption = 0;
    date->m_draw.m_nYear = 2031;
    date->m_draw.m_nMonth = 7;
    date->m_draw.m_nDay = 4;
    ASSERT_TRUE(writeLabel(fixed));
    const QString out = dir.filePath("out");
    auto print = [&](const QString& label, const char* now) {
        // Clears pages left by the previous run, which would otherwise be counted or returned as
        // this run's page.
        QDir(out).removeRecursively();
        QProcess p;
        QStringList env = ChildEnvironment();
        // The clock set in this process doesn't reach a child process, so the time is passed in
        // its environment.
        env << QString("ZV_CLOCK=") + now;
        p.setEnvironment(env);
        p.start(ZV_BIN_DIR "/zvdesign", {"-p", label});
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        QDirIterator it(out, {"*.png"}, QDir::Files, QDirIterator::Subdirectories);
        QImage page;
        int pages = 0;
        while (it.hasNext()) {
            page = QImage(it.next());
            ++pages;
        }
        // With no page the returned image is null, and this expectation reports it.
        EXPECT_EQ(pages, 1) << label.toStdString();
        return page;
    };
    // One clock lies before the stored day and one after it, so a fixed date that followed the
    // clock would give two different pictures.
    const QImage fixedEarly = print(fixed, "2029-01-01 08:00");
    const QImage fixedLate = print(fixed, "2040-12-31 23:59");
    const QImage currentOnTheDay = print(current, "2031-07-04 12:00");
    // Midnight is the first minute of 5 July, so the date must change exactly at the turn of the
    // day.
    const QImage currentNextDay = print(current, "2031-07-05 00:00");
    // Two null images compare equal, so without this check failed prints could pass the
    // comparisons below.
    ASSERT_FALSE(fixedEarly.isNull());
    EXPECT_EQ(fixedEarly, fixedLate) << "a fixed date prints its stored day under every clock";
    EXPECT_EQ(currentOnTheDay, fixedEarly)
        << "on 4 July 2031 the current date prints as the stored 4 July 2031";
    EXPECT_NE(currentNextDay, currentOnTheDay) << "a day later, the next day";
}

// The page over a calendar with its preview, the page turned to a date, and the
// holidays dialog, as pictures.
TEST_F(DateTimeEditorTest, PageAndHolidaysDialogLookAsBefore) {
    // Two of the three days fall in February, the month shown, so the pictures include marked
    // holidays.
    std::ofstream(settings / "holidays.txt") << "1/1\n2/11\n2/23\n";
    CDateTimeObj* calendar = AddFebruaryCalendar(IDS_CALENDAR_BLOCK_KANJI);
    std::vector<QImage> shots;
    QTimer::singleShot(0, [&] {
        CDateTimeObjSheet* sheet = OpenSheet();
        ASSERT_NE(sheet, nullptr);
        QWidget* window = sheet->GetWidget();
        // A fixed size keeps the picture comparable with the stored one, and the pending events
        // are handled before the grab so that the new layout is in it.
        window->resize(480, 520);
        QCoreApplication::processEvents();
        shots.push_back(window->grab().toImage());
        // Queued after processEvents, which could otherwise fire it before the holidays dialog
        // exists. It runs once EditHolidays has opened the dialog.
        QTimer::singleShot(0, [&] {
            CHolidayDlg* dlg = OpenHolidays();
            ASSERT_NE(dlg, nullptr);
            dlg->GetWidget()->resize(540, 380);
            QCoreApplication::processEvents();
            shots.push_back(dlg->GetWidget()->grab().toImage());
            dlg->SendMessage(WM_COMMAND, IDCANCEL, 0);
        });
        sheet->m_dateTimePage.EditHolidays();
        // The dialog is closed by now, so the page can be switched from the calendar to a date for
        // the last picture.
        qobject_cast<QAbstractButton*>(sheet->m_dateTimePage.GetDlgItemWidget(IDC_DATETIME_DATE))
            ->click();
        QCoreApplication::processEvents();
        shots.push_back(window->grab().toImage());
        sheet->SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    DoubleClick(view, ToClient(view, calendar->m_position.CenterPoint()));
    Pump();
    // The pictures were pushed in the order calendar page, dialog, date page. A callback that
    // stopped early would leave fewer, so the count is asserted before they are indexed.
    ASSERT_EQ(shots.size(), 3u);
    CompareGolden(shots[0], "datetime_page_calendar.png");
    CompareGolden(shots[1], "holidays_dialog.png");
    CompareGolden(shots[2], "datetime_page_date.png");
}
