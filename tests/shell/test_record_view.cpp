// The record side of a database window in the editor, offscreen, over a
// table of 100 000 records: the grid scrolls through all of them while it
// reads only the rows it shows, rows are marked from the row-header strip
// and the keyboard, columns from the header, a linked label's bound record
// set follows the marks, and the record form shows and edits the record
// the grid shows.
#include "editor_fixture.h"
#include "golden_compare.h"

#include "database/document/dbdocument.h"
#include "database/document/dbrecordset.h"
#include "database/window/dbframe.h"
#include "database/window/dbproperty.h"
#include "database/window/dbrecordform.h"
#include "database/window/dbrecordgrid.h"
#include "database/window/dbrecordview.h"
#include "platform/core/codepage.h"
#include "platform/dao/dao.h"
#include "platform/dao/daorecordset.h"
#include "platform/dao/nls.h"
#include "platform/framework/msgbox.h"
#include "shell/mainfrm.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

#include <functional>

namespace {

constexpr long kRows = 100000;

class RecordViewTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        RegisterPrinter();
        AfxSetMessageBoxHandler([this](const MessageBoxRequest& r) {
            boxes.push_back(std::to_string(r.helpId));
            return reply;
        });
    }
    // Items: Name text, Qty long, Price currency, Stamp date, Done yes/no;
    // record k holds "Name k", k, k yen, day 45000 + k and k odd.
    std::string MakeDatabase(long rows) {
        std::string path = dir.filePath("big.zvdb").toStdString();
        {
            CDaoWorkspace ws;
            CDaoDatabase db(&ws);
            db.Create(path.c_str());
            CDaoTableDef td(&db);
            td.Create("Items");
            td.CreateField("Name", dbText, 50);
            td.CreateField("Qty", dbLong, 4);
            td.CreateField("Price", dbCurrency, 8);
            td.CreateField("Stamp", dbDate, 8);
            td.CreateField("Done", dbBoolean, 1);
            td.Append();
            db.Close();
        }
        sqlite3* s = nullptr;
        EXPECT_EQ(sqlite3_open(path.c_str(), &s), SQLITE_OK);
        std::string sql = "WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x+1 FROM c WHERE x<" +
                          std::to_string(rows - 1) +
                          ") INSERT INTO Items(Name, Qty, Price, Stamp, Done) SELECT 'Name '||x, "
                          "x, x*10000, 45000.0+x, CASE WHEN x%2=1 THEN -1 ELSE 0 END FROM c;";
        EXPECT_EQ(sqlite3_exec(s, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(s);
        return path;
    }
    void OpenWindow(long rows = kRows) {
        path = MakeDatabase(rows);
        ASSERT_TRUE(Start({path}));
        ASSERT_NE(Frame(), nullptr);
        Main()->GetWidget()->resize(1000, 700);
        Frame()->GetWidget()->showMaximized();
        Pump(900);
        ASSERT_NE(View(), nullptr);
        ASSERT_EQ(Doc()->GetSourceName(), "Items");
        // Files open write-protected; taking it off brings the append row.
        ASSERT_TRUE(Doc()->IsWriteProtected());
        Frame()->SendMessage(WM_COMMAND, ID_DB_WRITEPROTECT);
        ASSERT_FALSE(Doc()->IsWriteProtected());
        Pump();
    }
    CDBFrame* Frame() const {
        CMainFrame* m = Main();
        return m ? dynamic_cast<CDBFrame*>(m->MDIGetActive()) : nullptr;
    }
    CDBRecordView* View() const {
        return Frame() ? dynamic_cast<CDBRecordView*>(Frame()->GetRecordPane()) : nullptr;
    }
    CDBListCtrl* Grid() const { return View()->GetListCtrl(); }
    CDBDocument* Doc() const { return View()->GetDocument(); }
    QWidget* ViewSurface() const {
        return qobject_cast<QAbstractScrollArea*>(View()->GetWidget())->viewport();
    }
    QWidget* GridSurface() const {
        return qobject_cast<QAbstractScrollArea*>(Grid()->GetWidget())->viewport();
    }
    QScrollBar* VBar() const {
        return qobject_cast<QAbstractScrollArea*>(Grid()->GetWidget())->verticalScrollBar();
    }
    // The point of the row-header cell of a row on the page.
    QPoint StripPoint(long row) const {
        return QPoint(8, kDBGridHeaderHeight + int(row - Grid()->GetTopRow()) * kDBGridRowHeight +
                             kDBGridRowHeight / 2);
    }
    QPoint HeaderPoint(int field) const {
        CRect r = Grid()->GetColumnRect(field);
        return QPoint(int(r.left + r.right) / 2, kDBGridHeaderHeight / 2);
    }
    std::vector<long> Marked() const { return Doc()->GetRecordIndex().GetMarkedRows(); }
    std::vector<long> Range(long a, long b) const {
        std::vector<long> rows;
        for (long r = a; r <= b; ++r)
            rows.push_back(r);
        return rows;
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(View()->GetWidget(), key, mods);
        Pump();
    }

    std::string path;
    int reply = IDOK;
};

// Runs fn on the popup menu once it shows, then closes it.
void OnMenu(std::function<void(QMenu*)> fn, int tries = 100) {
    QTimer::singleShot(20, [fn, tries] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible()) {
                fn(menu);
                menu->close();
                return;
            }
        if (tries > 0)
            OnMenu(fn, tries - 1);
    });
}

TEST_F(RecordViewTest, AHundredThousandRowsScrollWithoutBeingRead) {
    OpenWindow();
    CDBListCtrl* grid = Grid();
    const long page = grid->GetRowsPerPage();
    ASSERT_GT(page, 10);
    // The records and the append row; the bar ranges over all of them.
    EXPECT_EQ(grid->GetEntryCount(), kRows + 1);
    EXPECT_EQ(VBar()->maximum(), kRows + 1 - page);
    EXPECT_EQ(VBar()->pageStep(), page);
    EXPECT_EQ(grid->GetCellText(0, 0), "Name 0");
    EXPECT_LE(grid->GetLoadedCount(), kDBGridMaxLoadedRows);

    // Page down through the bar, twice.
    VBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    VBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    Pump();
    EXPECT_EQ(grid->GetTopRow(), 2 * page);
    EXPECT_EQ(VBar()->value(), 2 * page);

    // To the end: the last page ends with the append row.
    VBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    Pump();
    EXPECT_EQ(grid->GetTopRow(), kRows + 1 - page);
    EXPECT_EQ(grid->GetCellText(kRows - 1, 0), "Name 99999");
    EXPECT_EQ(grid->GetCellText(kRows, 0), "");
    EXPECT_EQ(View()->GetRowFlags(kRows), DBROW_APPEND);
    // A line down with the append row on the page does nothing.
    VBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    Pump();
    EXPECT_EQ(grid->GetTopRow(), kRows + 1 - page);

    // A thumb drag jumps to the middle; the grid reads only that window.
    VBar()->setSliderDown(true);
    VBar()->setSliderPosition(50000);
    VBar()->setSliderDown(false);
    Pump();
    EXPECT_EQ(grid->GetTopRow(), 50000);
    EXPECT_EQ(grid->GetCellText(50000, 0), "Name 50000");
    EXPECT_EQ(grid->GetCellText(50000, 1), "50000");
    EXPECT_LE(grid->GetLoadedCount(), kDBGridMaxLoadedRows);
    EXPECT_LE(grid->GetLoadedFirst(), 50000);
    EXPECT_GT(grid->GetLoadedFirst() + grid->GetLoadedCount(), 50000 + page - 1);
    // Scrolling never moves the current record.
    EXPECT_EQ(View()->GetCurrentRow(), 0);

    // End goes to the last record and shows it; Home back to the first.
    Key(Qt::Key_End);
    EXPECT_EQ(View()->GetCurrentRow(), kRows - 1);
    EXPECT_GE(kRows - 1, grid->GetTopRow());
    EXPECT_LT(kRows - 1, grid->GetTopRow() + page);
    EXPECT_EQ(View()->GetRowFlags(kRows - 1), DBROW_CURRENT);
    // Down from the last record goes to the append row, and no further.
    Key(Qt::Key_Down);
    EXPECT_EQ(View()->GetCurrentRow(), kRows);
    Key(Qt::Key_Down);
    EXPECT_EQ(View()->GetCurrentRow(), kRows);
    Key(Qt::Key_Home);
    EXPECT_EQ(View()->GetCurrentRow(), 0);
    EXPECT_EQ(grid->GetTopRow(), 0);
    Key(Qt::Key_Up);
    EXPECT_EQ(View()->GetCurrentRow(), 0);
}

TEST_F(RecordViewTest, RowsAreMarkedFromTheStripAndTheKeyboard) {
    OpenWindow(500);
    QWidget* strip = ViewSurface();
    // A plain click marks one row and makes it current.
    QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, StripPoint(2));
    Pump();
    EXPECT_EQ(Marked(), (std::vector<long>{2}));
    EXPECT_EQ(View()->GetCurrentRow(), 2);
    EXPECT_EQ(View()->GetRowFlags(2), DBROW_MARKED | DBROW_CURRENT);
    // Shift extends from the anchor without moving the current record.
    QTest::mouseClick(strip, Qt::LeftButton, Qt::ShiftModifier, StripPoint(6));
    Pump();
    EXPECT_EQ(Marked(), Range(2, 6));
    EXPECT_EQ(View()->GetCurrentRow(), 2);
    // Ctrl toggles one row.
    QTest::mouseClick(strip, Qt::LeftButton, Qt::ControlModifier, StripPoint(4));
    Pump();
    EXPECT_EQ(Marked(), (std::vector<long>{2, 3, 5, 6}));
    // A click on the header corner or below the rows marks nothing new.
    QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, QPoint(8, 5));
    Pump();
    EXPECT_EQ(Marked(), (std::vector<long>{2, 3, 5, 6}));

    // Dragging down the strip marks the rows passed over.
    QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, StripPoint(1));
    QMouseEvent move(QEvent::MouseMove, StripPoint(4), strip->mapToGlobal(StripPoint(4)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(strip, &move);
    QTest::mouseRelease(strip, Qt::LeftButton, Qt::NoModifier, StripPoint(4));
    Pump();
    EXPECT_EQ(Marked(), Range(1, 4));
    EXPECT_EQ(View()->GetCurrentRow(), 1);

    // Shift+Down and Shift+End extend from the current row; End's marks
    // stop at the last record, never the append row.
    Key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(Marked(), Range(1, 2));
    Key(Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(Marked(), Range(1, 499));
    EXPECT_EQ(View()->GetRowFlags(500), DBROW_APPEND);
    Key(Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(Marked(), Range(0, 1));
    // A plain move clears the marks.
    Key(Qt::Key_Down);
    EXPECT_TRUE(Marked().empty());
    EXPECT_EQ(View()->GetCurrentRow(), 2);

    // Holding the button above the rows extends the marks upward every
    // 100 ms, scrolling with them, until the button is released.
    Grid()->SetTopRow(100);
    QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, StripPoint(103));
    QMouseEvent above(QEvent::MouseMove, QPoint(8, 0), strip->mapToGlobal(QPoint(8, 0)),
                      Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(strip, &above);
    // Wait until the marks have passed the top row, however slowly a loaded machine
    // delivers them.
    for (int waited = 0; Marked().size() < 5 && waited < 5000; waited += 50)
        Pump(50);
    QTest::mouseRelease(strip, Qt::LeftButton, Qt::NoModifier, QPoint(8, 0));
    std::vector<long> held = Marked();
    ASSERT_GE(held.size(), 3u);
    EXPECT_EQ(held.back(), 103);
    EXPECT_EQ(held, Range(held.front(), 103));
    EXPECT_EQ(Grid()->GetTopRow(), held.front());
    Pump(300);
    EXPECT_EQ(Marked(), held) << "the marks stop with the button";

    // A right click on a marked row keeps every mark; on another row it
    // marks that row alone and makes it current.
    auto rightClick = [&](long row) {
        OnMenu([](QMenu*) {});
        QTest::mouseClick(strip, Qt::RightButton, Qt::NoModifier, StripPoint(row));
        Pump(50);
    };
    rightClick(held.front() + 1);
    EXPECT_EQ(Marked(), held);
    rightClick(held.front() + 10);
    EXPECT_EQ(Marked(), (std::vector<long>{held.front() + 10}));
    EXPECT_EQ(View()->GetCurrentRow(), held.front() + 10);

    // The context menu after a right click offers the commands that apply.
    std::vector<std::pair<std::string, bool>> items;
    OnMenu([&](QMenu* menu) {
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                items.emplace_back(a->text().toStdString(), a->isEnabled());
    });
    QTest::mouseClick(strip, Qt::RightButton, Qt::NoModifier, StripPoint(held.front() + 10));
    Pump(100);
    EXPECT_EQ(items, (std::vector<std::pair<std::string, bool>>{{"Cu&t", true},
                                                                {"&Copy", true},
                                                                {"&Paste", false},
                                                                {"&Delete", true},
                                                                {"Select &All", true},
                                                                {"Record &Form...", true},
                                                                {"&Link to Label...", false}}));

    // Select All marks every record.
    Frame()->SendMessage(WM_COMMAND, ID_EDIT_SELECT_ALL);
    Pump();
    EXPECT_EQ(long(Marked().size()), 500);
}

TEST_F(RecordViewTest, HeaderClicksSelectColumnsAndClearTheRowMarks) {
    OpenWindow(50);
    QWidget* grid = GridSurface();
    QTest::mouseClick(ViewSurface(), Qt::LeftButton, Qt::NoModifier, StripPoint(3));
    Pump();
    ASSERT_EQ(Marked().size(), 1u);
    struct Step {
        int field;
        Qt::KeyboardModifiers mods;
        std::vector<int> selected;
    };
    const Step steps[] = {
        {1, Qt::NoModifier, {1}},          // one column; it is the anchor
        {3, Qt::ShiftModifier, {1, 2, 3}}, // the range from the anchor
        {2, Qt::ControlModifier, {1, 3}},  // Ctrl toggles one
        {2, Qt::ControlModifier, {1, 2, 3}},
        {0, Qt::NoModifier, {0}},
    };
    for (const Step& s : steps) {
        QTest::mouseClick(grid, Qt::LeftButton, s.mods, HeaderPoint(s.field));
        Pump();
        EXPECT_EQ(Grid()->GetSelectedColumns(), s.selected) << "field " << s.field;
        EXPECT_TRUE(Marked().empty());
    }
    // Marking a row takes the column selection away.
    QTest::mouseClick(ViewSurface(), Qt::LeftButton, Qt::NoModifier, StripPoint(5));
    Pump();
    EXPECT_EQ(Grid()->GetSelectedColumnCount(), 0);

    // Dragging a divider sets a width; a double-click fits the column.
    CRect name = Grid()->GetColumnRect(0);
    QPoint divider(int(name.right), kDBGridHeaderHeight / 2);
    QTest::mousePress(grid, Qt::LeftButton, Qt::NoModifier, divider);
    QMouseEvent move(QEvent::MouseMove, divider + QPoint(40, 0),
                     grid->mapToGlobal(divider + QPoint(40, 0)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(grid, &move);
    QTest::mouseRelease(grid, Qt::LeftButton, Qt::NoModifier, divider + QPoint(40, 0));
    EXPECT_EQ(Grid()->GetColumnWidth(0), name.Width() + 40);
    EXPECT_EQ(Grid()->GetSelectedColumnCount(), 0);
    QPoint wide(int(Grid()->GetColumnRect(0).right), kDBGridHeaderHeight / 2);
    QTest::mouseDClick(grid, Qt::LeftButton, Qt::NoModifier, wide);
    EXPECT_EQ(Grid()->GetColumnWidth(0), Grid()->FitColumnWidth(0));
    EXPECT_LT(Grid()->GetColumnWidth(0), name.Width() + 40);

    // A click in a cell makes its row current and clears the marks.
    CRect cell;
    ASSERT_TRUE(Grid()->GetCellRect(7, 1, cell));
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, QPoint(cell.left + 5, cell.top + 5));
    Pump();
    EXPECT_EQ(View()->GetCurrentRow(), 7);
    EXPECT_TRUE(Marked().empty());
}

TEST_F(RecordViewTest, ALinkedLabelsBoundRecordsFollowTheMarks) {
    OpenWindow(200);
    // The merge link's record set on the same table follows the window.
    CDaoWorkspace ws;
    CDaoDatabase own(&ws);
    own.Open(path.c_str(), FALSE, TRUE);
    CDBRecordset records(&own, path.c_str());
    LONG saved = 0;
    ASSERT_TRUE(records.OpenSource("Items", saved));
    ASSERT_TRUE(records.IsBound());
    QWidget* strip = ViewSurface();
    QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, StripPoint(3));
    QTest::mouseClick(strip, Qt::LeftButton, Qt::ShiftModifier, StripPoint(5));
    QTest::mouseClick(strip, Qt::LeftButton, Qt::ControlModifier, StripPoint(9));
    Pump();
    DBPrintRange marked;
    marked.mode = DBPrintRange::Marked;
    EXPECT_EQ(records.GetPrintCount(&marked), 4);
    std::vector<std::string> names;
    for (BOOL ok = records.MoveFirst(&marked); ok; ok = records.MoveNext(&marked)) {
        COleVariant value;
        ASSERT_TRUE(records.GetFieldValue("Name", value, &marked));
        names.push_back(Doc()->VariantToText(value).c_str());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Name 3", "Name 4", "Name 5", "Name 9"}));
    // The current record prints the window's current record (a Ctrl click moves it).
    DBPrintRange current;
    current.mode = DBPrintRange::Current;
    COleVariant value;
    ASSERT_TRUE(records.MoveFirst(&current));
    ASSERT_TRUE(records.GetFieldValue("Name", value, &current));
    EXPECT_EQ(Doc()->VariantToText(value), "Name 9");
    records.Close();
}

// Runs fn on the record form once it is up.
void OnForm(std::function<void(QDialog*)> fn, int tries = 100) {
    QTimer::singleShot(30, [fn, tries] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            fn(d);
            return;
        }
        if (tries > 0)
            OnForm(fn, tries - 1);
    });
}

TEST_F(RecordViewTest, TheFormShowsAndEditsTheGridsRecord) {
    OpenWindow(300);
    View()->MoveTo(DBNAV_GOTO, 42);
    Pump();
    std::vector<std::string> shown;
    std::string number, title;
    bool check = false, scrollHidden = false;
    long afterNext = -1, afterTyped = -1;
    OnForm([&](QDialog* d) {
        CDBRecordFormDlg* form = View()->GetRecordForm();
        ASSERT_NE(form, nullptr);
        title = d->windowTitle().toStdString();
        for (int i = 0; i < 4; ++i)
            shown.push_back(form->GetSlotEdit(i)->text().toStdString());
        check = form->GetSlotCheck(4)->isChecked();
        number = qobject_cast<QLineEdit*>(form->GetDlgItemWidget(IDC_DB_FORM_NUMBER))
                     ->text()
                     .toStdString();
        scrollHidden = !form->GetDlgItemWidget(IDC_DB_FORM_SCROLL)->isVisible();
        // A changed field is written when the form moves on.
        form->GetSlotEdit(1)->setText("4242");
        qobject_cast<QPushButton*>(form->GetDlgItemWidget(IDC_DB_FORM_NEXT))->click();
        afterNext = form->GetCurrentRow();
        // A typed record number goes there.
        auto* num = qobject_cast<QLineEdit*>(form->GetDlgItemWidget(IDC_DB_FORM_NUMBER));
        num->setText("8");
        QTest::keyClick(num, Qt::Key_Return);
        afterTyped = form->GetCurrentRow();
        // Esc with nothing changed closes.
        QTest::keyClick(d, Qt::Key_Escape);
    });
    Frame()->SendMessage(WM_COMMAND, ID_DB_RECORD_FORM);
    EXPECT_EQ(title, "Items");
    EXPECT_EQ(shown, (std::vector<std::string>{"Name 42", "42", Doc()->GetCellText(42, 2).c_str(),
                                               Doc()->GetCellText(42, 3).c_str()}));
    EXPECT_FALSE(check); // 42 is even
    EXPECT_EQ(number, "43");
    EXPECT_TRUE(scrollHidden);
    EXPECT_EQ(afterNext, 43);
    EXPECT_EQ(afterTyped, 7);
    EXPECT_EQ(Doc()->GetCellText(42, 1), "4242");
    EXPECT_EQ(Grid()->GetCellText(42, 1), "4242");
    // The grid follows the form's record.
    EXPECT_EQ(View()->GetCurrentRow(), 7);
    EXPECT_EQ(View()->GetRecordForm(), nullptr);
}

TEST_F(RecordViewTest, MarkedRecordsAreCopiedCutPastedAndClearedEachUndone) {
    OpenWindow(40);
    QWidget* strip = ViewSurface();
    auto mark = [&](long first, long last) {
        Grid()->SetTopRow(first);
        QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, StripPoint(first));
        QTest::mouseClick(strip, Qt::LeftButton, Qt::ShiftModifier, StripPoint(last));
        Pump();
    };
    auto command = [&](UINT id) {
        Frame()->SendMessage(WM_COMMAND, id);
        Pump();
    };
    auto names = [&] {
        std::vector<std::string> all;
        for (long r = 0; r < Doc()->GetRecordCount(); ++r)
            all.push_back(Grid()->GetCellText(r, 0).c_str());
        return all;
    };
    const std::vector<std::string> original = names();
    // Copy and paste: the copies are appended and shown.
    mark(2, 4);
    command(ID_EDIT_COPY);
    command(ID_EDIT_PASTE);
    EXPECT_EQ(Doc()->GetRecordCount(), 43);
    EXPECT_EQ(Grid()->GetEntryCount(), 44);
    EXPECT_EQ(Grid()->GetCellText(42, 0), "Name 4");
    command(ID_EDIT_UNDO);
    EXPECT_EQ(names(), original);
    EXPECT_EQ(Grid()->GetEntryCount(), 41);
    // Clear asks first; No keeps the records.
    mark(10, 11);
    reply = IDNO;
    command(ID_EDIT_CLEAR);
    EXPECT_EQ(Doc()->GetRecordCount(), 40);
    reply = IDYES;
    command(ID_EDIT_CLEAR);
    EXPECT_EQ(Doc()->GetRecordCount(), 38);
    EXPECT_EQ(Grid()->GetCellText(10, 0), "Name 12");
    command(ID_EDIT_UNDO);
    EXPECT_EQ(names(), original);
    // Cut removes the records and keeps them for a paste.
    mark(0, 0);
    command(ID_EDIT_CUT);
    EXPECT_EQ(Doc()->GetRecordCount(), 39);
    EXPECT_EQ(Grid()->GetCellText(0, 0), "Name 1");
    command(ID_EDIT_PASTE);
    EXPECT_EQ(Doc()->GetRecordCount(), 40);
    EXPECT_EQ(Grid()->GetCellText(39, 0), "Name 0");
}

// The strip and the grid as the window paints them, the top-left 360 x h.
QImage RenderRecordView(CDBRecordView* view, int h = 150) {
    const int w = 360;
    QImage image(w, h, QImage::Format_RGB32);
    QImage strip(kDBRowHeaderWidth, h, QImage::Format_RGB32);
    view->RenderToImage(strip, CRect(0, 0, kDBRowHeaderWidth, h));
    QImage grid(w - kDBRowHeaderWidth, h, QImage::Format_RGB32);
    view->GetListCtrl()->RenderToImage(grid, CRect(0, 0, w - kDBRowHeaderWidth, h));
    QPainter painter(&image);
    painter.drawImage(0, 0, strip);
    painter.drawImage(kDBRowHeaderWidth, 0, grid);
    return image;
}

void CompareWithGolden(const QImage& image, const char* name) {
    CompareGolden(image, name);
}

TEST_F(RecordViewTest, TheGridPaintsLikeTheGoldenImages) {
    // The painting is the point here: the values show in the C locale's formats
    // whatever the user's (each locale's formats are the data layer's tests).
    struct CFormats {
        NlsLocale saved = NlsUserLocale();
        CFormats() { NlsSetUserLocale(NlsLocale::C()); }
        ~CFormats() { NlsSetUserLocale(saved); }
    } formats;
    OpenWindow(12);
    // Marked rows 1 and 2 (current 1): pushed headers, inverted rows.
    QTest::mouseClick(ViewSurface(), Qt::LeftButton, Qt::NoModifier, StripPoint(1));
    QTest::mouseClick(ViewSurface(), Qt::LeftButton, Qt::ShiftModifier, StripPoint(2));
    Pump();
    CompareWithGolden(RenderRecordView(View()), "records_marked.png");
    // Columns 1 and 2 selected: inverted strips, no marks.
    QTest::mouseClick(GridSurface(), Qt::LeftButton, Qt::NoModifier, HeaderPoint(1));
    QTest::mouseClick(GridSurface(), Qt::LeftButton, Qt::ShiftModifier, HeaderPoint(2));
    Pump();
    CompareWithGolden(RenderRecordView(View()), "records_columns.png");
    // The append row shows its own marker while it is not the current row.
    Key(Qt::Key_End);
    Key(Qt::Key_Down);
    EXPECT_EQ(View()->GetCurrentRow(), 12);
    Key(Qt::Key_Up);
    EXPECT_EQ(View()->GetCurrentRow(), 11);
    CompareWithGolden(RenderRecordView(View(), 260), "records_append.png");
}

TEST(RecordFormLayout, FieldsPerPageAndLabels) {
    struct Case {
        int screen, fields, expected;
    };
    // 3/4 of the screen less 20 pixels, in rows of 20 pixels.
    const Case cases[] = {
        {800, 100, 29}, // (600 - 20) / 20
        {800, 5, 5},    // all fit
        {40, 10, 1},    // no room for a row: still one field
        {0, 3, 1},      {800, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DBFormFieldsPerPage(c.screen, 10, 10, 20, c.fields), c.expected)
            << c.screen << " " << c.fields;

    auto bytes = [](const CString& s) { return int(s.GetLength()) * 8; };
    EXPECT_EQ(DBFormFitLabel("Name", 0, 200, bytes), "Name(&A):");
    EXPECT_EQ(DBFormFitLabel("Name", 25, 200, bytes), "Name(&Z):");
    EXPECT_EQ(DBFormFitLabel("Name", 40, 200, bytes), "Name(&Z):");
    // Too wide: shortened with "...", measured without the ampersand.
    EXPECT_EQ(DBFormFitLabel("Description", 1, 12 * 8, bytes), "Descr...(&B):");
    // Never inside a double-byte character: "\x82\xa0" is one character.
    CString wide = "ab\x82\xa0\x82\xa0xyz";
    EXPECT_EQ(DBFormFitLabel(wide, 2, 10 * 8, bytes), "ab...(&C):");
}

TEST(DatabaseProperties, LongPathsAreShortenedToFit) {
    auto fitsIn = [](int bytes) {
        return [bytes](const CString& s) { return s.GetLength() <= bytes; };
    };
    struct Case {
        const char* path;
        int bytes;
        const char* shown;
    };
    const Case cases[] = {
        {"/home/ann/shop.zvdb", 40, "/home/ann/shop.zvdb"}, // fits: unchanged
        {"/home/ann/data/2026/shop.zvdb", 24, "/.../data/2026/shop.zvdb"},
        {"/home/ann/data/2026/shop.zvdb", 20, "/.../2026/shop.zvdb"},
        {"/home/ann/data/2026/shop.zvdb", 5, "/.../shop.zvdb"}, // at worst the file name
        {"C:\\Users\\ann\\data\\shop.mdb", 20, "C:\\...\\data\\shop.mdb"},
        // A network path keeps its server and share.
        {"\\\\srv\\labels\\aaaa\\bbbb\\c\\shop.zvdb", 28, "\\\\srv\\labels\\...\\c\\shop.zvdb"},
        {"\\\\srv\\labels\\a\\b\\c\\shop.zvdb", 3, "\\\\srv\\labels\\...\\shop.zvdb"},
        // "\x95\x5c" is one character whose second byte is no separator.
        {"/a/b\x95\x5c/c/shop.zvdb", 16, "/.../c/shop.zvdb"},
        {"/aaaa/b\x95\x5cz/shop.zvdb", 18, "/.../shop.zvdb"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DBShortenPath(c.path, fitsIn(c.bytes)), c.shown) << c.path << " " << c.bytes;
}

TEST_F(RecordViewTest, ThePropertySheetShowsTheFileAndTheOpenTable) {
    OpenWindow(123);
    std::vector<std::string> tabs;
    std::string records, name, shownPath;
    OnForm([&](QDialog* d) {
        if (auto* t = d->findChild<QTabWidget*>()) {
            for (int i = 0; i < t->count(); ++i)
                tabs.push_back(t->tabText(i).toStdString());
            // The second page is made when it is first shown.
            t->setCurrentIndex(1);
        }
        for (QWidget* w : d->findChildren<QWidget*>()) {
            int id = w->property("ctrlId").toInt();
            if (id == int(IDC_DB_PROP_RECORDS))
                records = qobject_cast<QLabel*>(w)->text().toStdString();
            if (id == int(IDC_DB_PROP_NAME))
                name = qobject_cast<QLabel*>(w)->text().toStdString();
            if (id == int(IDC_DB_PROP_DATABASE))
                shownPath = qobject_cast<QLineEdit*>(w)->text().toStdString();
        }
        d->reject();
    });
    Frame()->SendMessage(WM_COMMAND, ID_DB_PROPERTIES);
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(name, "Items");
    EXPECT_EQ(records, "123");
    EXPECT_FALSE(shownPath.empty());
    EXPECT_NE(shownPath.find("big.zvdb"), std::string::npos);
    // With no table open the sheet has one page.
    Doc()->CloseSource();
    tabs.clear();
    OnForm([&](QDialog* d) {
        if (auto* t = d->findChild<QTabWidget*>())
            tabs.push_back(std::to_string(t->count()));
        d->reject();
    });
    Frame()->SendMessage(WM_COMMAND, ID_DB_PROPERTIES);
    EXPECT_EQ(tabs, (std::vector<std::string>{"1"}));
}

} // namespace

namespace {
// The focus stop that has the focus in the form: a field slot or a control id.
std::string FocusedStop(QDialog* d, CDBRecordFormDlg* form) {
    QWidget* f = d->focusWidget();
    if (!f)
        return "none";
    for (int i = 0; i < form->GetFieldsPerPage(); ++i)
        if (f == form->GetSlotEdit(i) || f == form->GetSlotCheck(i))
            return "field" + std::to_string(i);
    return std::to_string(f->property("ctrlId").toInt());
}
} // namespace

// The form's navigation buttons show their bitmaps (first and previous
// grayed on the first record) and, like its fields and its check box, hand
// Tab on along the focus stops: the fields, the record number, the enabled
// buttons and Close, round to the fields again; Shift+Tab walks back. Enter
// on a focused button presses it; Enter on the last field (a check box)
// goes to the next record.
TEST_F(RecordViewTest, TheFormsFocusStopsRunThroughFieldsAndButtons) {
    OpenWindow(300);
    View()->MoveTo(DBNAV_GOTO, 0);
    Pump();
    std::vector<std::string> forward, backward;
    UINT mask = 0, maskInside = 0;
    QImage buttons;
    long afterButtonEnter = -1, afterCheckEnter = -1;
    OnForm([&](QDialog* d) {
        CDBRecordFormDlg* form = View()->GetRecordForm();
        ASSERT_NE(form, nullptr);
        QApplication::setActiveWindow(d);
        const UINT ids[] = {IDC_DB_FORM_FIRST, IDC_DB_FORM_PREVIOUS, IDC_DB_FORM_NEXT,
                            IDC_DB_FORM_LAST, IDC_DB_FORM_NEW};
        buttons = QImage(5 * 40, 30, QImage::Format_RGB32);
        buttons.fill(Qt::white);
        QPainter painter(&buttons);
        for (int i = 0; i < 5; ++i) {
            QWidget* b = form->GetDlgItemWidget(int(ids[i]));
            painter.drawPixmap(i * 40, 0, b->grab(QRect(0, 0, 40, 30)));
        }
        painter.end();
        mask = form->GetFocusStopMask();
        auto press = [&](Qt::Key key) {
            QTest::keyClick(d->focusWidget(), key);
            return FocusedStop(d, form);
        };
        form->GetSlotEdit(0)->setFocus();
        for (int i = 0; i < 10; ++i)
            forward.push_back(press(Qt::Key_Tab));
        form->GetSlotEdit(0)->setFocus();
        for (int i = 0; i < 6; ++i)
            backward.push_back(press(Qt::Key_Backtab));
        // Enter on the focused next-record button presses it.
        form->GetDlgItemWidget(IDC_DB_FORM_NEXT)->setFocus();
        QTest::keyClick(d->focusWidget(), Qt::Key_Return);
        afterButtonEnter = form->GetCurrentRow();
        maskInside = form->GetFocusStopMask();
        form->GetSlotCheck(4)->setFocus();
        QTest::keyClick(d->focusWidget(), Qt::Key_Return);
        afterCheckEnter = form->GetCurrentRow();
        QTest::keyClick(d, Qt::Key_Escape);
    });
    Frame()->SendMessage(WM_COMMAND, ID_DB_RECORD_FORM);
    EXPECT_EQ(mask, 0x1F9u); // no first or previous on the first record
    EXPECT_EQ(forward, (std::vector<std::string>{"field1", "field2", "field3", "field4", "17340",
                                                 "17332", "17334", "17330", "17342", "field0"}));
    EXPECT_EQ(backward,
              (std::vector<std::string>{"17342", "17330", "17334", "17332", "17340", "field4"}));
    EXPECT_EQ(afterButtonEnter, 1);
    EXPECT_EQ(maskInside, 0x1FFu);
    EXPECT_EQ(afterCheckEnter, 2);
    CompareWithGolden(buttons, "record_form_buttons.png");
}
