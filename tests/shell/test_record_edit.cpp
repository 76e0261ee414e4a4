// Editing records in a database window of the editor, offscreen, with the
// mouse and the keyboard: cells of every field type typed into the grid's
// cell editor (refused texts stay in the cell with the message), a record
// added in the append row, records deleted, and each of them undone with the
// Undo command and made again.
#include "editor_fixture.h"

#include "database/document/dbclipblock.h"
#include "database/document/dbdocument.h"
#include "database/window/dbcolumnclip.h"
#include "database/window/dbframe.h"
#include "database/window/dblistfont.h"
#include "database/window/dbrecordedit.h"
#include "database/window/dbrecordform.h"
#include "database/window/dbrecordgrid.h"
#include "database/window/dbrecordview.h"
#include "platform/dao/dao.h"
#include "platform/dao/daorecordset.h"
#include "platform/dao/nls.h"
#include "platform/framework/afxres.h"
#include "platform/framework/msgbox.h"
#include "shell/mainfrm.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

class RecordEditTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        // A runtime folder of its own: no other editor's marker takes the file.
        const QString runtime = dir.filePath("run");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        savedLocale = NlsUserLocale();
        NlsSetUserLocale(NlsLocale::C());
        RegisterPrinter();
        AfxSetMessageBoxHandler([this](const MessageBoxRequest& r) {
            boxes.push_back(r.helpId);
            return IDOK;
        });
    }
    void TearDown() override {
        EditorTest::TearDown();
        NlsSetUserLocale(savedLocale);
    }
    void OpenWindow() {
        path = dir.filePath("edit.zvdb").toStdString();
        {
            CDaoWorkspace ws;
            CDaoDatabase db(&ws);
            db.Create(path.c_str());
            CDaoTableDef td(&db);
            td.Create("Items");
            td.CreateField("Name", dbText, 20);
            td.CreateField("Qty", dbLong, 4);
            td.CreateField("Price", dbCurrency, 8);
            td.CreateField("Day", dbDate, 8);
            td.CreateField("Done", dbBoolean, 1);
            td.CreateField("Note", dbMemo, 0);
            td.Append();
            CDaoRecordset rs(&db);
            rs.Open(dbOpenDynaset, "Items");
            for (long i = 0; i < 5; ++i) {
                rs.AddNew();
                CString name;
                name.Format("r%ld", i);
                rs.SetFieldValue("Name", COleVariant(name));
                rs.SetFieldValue("Qty", COleVariant::Long(i));
                rs.Update();
            }
            rs.Close();
            CDaoTableDef other(&db);
            other.Create("Other");
            other.CreateField("Name", dbText, 20);
            other.CreateField("Extra", dbLong, 4);
            other.Append();
            db.Close();
        }
        Launch("Items");
    }
    // A database of one table "Wide" of Long fields F001 .. and records
    // whose every field holds the record's number; indexed: a field with an
    // index "ByField".
    void OpenWide(int fields, int records, const char* indexed = nullptr) {
        path = dir.filePath("wide.zvdb").toStdString();
        {
            CDaoWorkspace ws;
            CDaoDatabase db(&ws);
            db.Create(path.c_str());
            CDaoTableDef td(&db);
            td.Create("Wide");
            for (int f = 1; f <= fields; ++f) {
                CString name;
                name.Format("F%03d", f);
                td.CreateField(name, dbLong, 4);
            }
            td.Append();
            if (indexed) {
                CDaoIndexInfo index;
                index.m_strName = "ByField";
                index.m_fields.push_back(CDaoIndexFieldInfo{indexed, FALSE});
                td.CreateIndex(index);
            }
            CDaoRecordset rs(&db);
            rs.Open(dbOpenDynaset, "Wide");
            for (long r = 0; r < records; ++r) {
                rs.AddNew();
                for (int f = 0; f < fields; ++f)
                    rs.SetFieldValue(f, COleVariant::Long(r));
                rs.Update();
            }
            rs.Close();
            db.Close();
        }
        Launch("Wide");
    }
    void Launch(const char* table) {
        ASSERT_TRUE(Start({path})) << (boxes.empty() ? 0u : boxes[0]);
        ASSERT_NE(Frame(), nullptr);
        Main()->GetWidget()->resize(1000, 700);
        Frame()->GetWidget()->showMaximized();
        Pump(900);
        ASSERT_NE(View(), nullptr);
        ASSERT_EQ(Doc()->GetSourceName(), table);
        Frame()->SendMessage(WM_COMMAND, ID_DB_WRITEPROTECT);
        ASSERT_FALSE(Doc()->IsWriteProtected());
        Pump();
        ASSERT_NE(Edit(), nullptr);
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
    CDBRecordEdit* Edit() const { return dynamic_cast<CDBRecordEdit*>(View()->GetRecordEdit()); }
    QWidget* GridSurface() const {
        return qobject_cast<QAbstractScrollArea*>(Grid()->GetWidget())->viewport();
    }
    QLineEdit* CellEditor() const {
        CDBCellEdit* e = Edit()->GetCellEditWindow();
        return e ? qobject_cast<QLineEdit*>(e->GetWidget()) : nullptr;
    }
    // Clicks a cell of the grid.
    void Click(long row, int field) {
        Grid()->EnsureRowVisible(row);
        CRect r;
        ASSERT_TRUE(Grid()->GetCellRect(row, field, r));
        QTest::mouseClick(GridSurface(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(int(r.left + r.right) / 2, int(r.top + r.bottom) / 2));
        Pump();
    }
    // Selects columns by clicks on their headers (the first plain, the
    // others with Ctrl).
    void SelectColumns(const std::vector<int>& chosen) {
        for (size_t i = 0; i < chosen.size(); ++i) {
            Grid()->EnsureColumnVisible(chosen[i]);
            const CRect r = Grid()->GetColumnRect(chosen[i]);
            QTest::mouseClick(GridSurface(), Qt::LeftButton,
                              i ? Qt::ControlModifier : Qt::NoModifier,
                              QPoint(int(r.left + r.right) / 2, kDBGridHeaderHeight / 2));
        }
        Pump();
    }
    // Opens the record form and runs fn on it once it is up (fn closes it).
    void RunForm(const std::function<void(QWidget* modal, CDBRecordFormDlg* form)>& fn) {
        PollForm(fn, 100);
        View()->SendMessage(WM_COMMAND, ID_DB_RECORD_FORM);
    }
    void PollForm(std::function<void(QWidget*, CDBRecordFormDlg*)> fn, int tries) {
        QTimer::singleShot(30, [this, fn, tries] {
            QWidget* modal = QApplication::activeModalWidget();
            CDBRecordFormDlg* form = View() ? View()->GetRecordForm() : nullptr;
            if (modal && form)
                fn(modal, form);
            else if (tries > 0)
                PollForm(fn, tries - 1);
        });
    }
    void ViewCommand(UINT id) {
        View()->SendMessage(WM_COMMAND, id);
        Pump();
    }
    // Replaces the cell editor's text as typed keys.
    void Type(const char* text) {
        QLineEdit* line = CellEditor();
        ASSERT_NE(line, nullptr);
        QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(line, Qt::Key_Delete);
        QTest::keyClicks(line, text);
        Pump();
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QLineEdit* line = CellEditor();
        ASSERT_NE(line, nullptr);
        QTest::keyClick(line, key, mods);
        Pump();
    }
    void Undo() {
        Frame()->SendMessage(WM_COMMAND, ID_EDIT_UNDO);
        Pump();
    }
    std::string Cell(long row, int field) { return std::string(Doc()->GetCellText(row, field)); }
    // The names of a table's fields as the open database stores them.
    std::vector<std::string> StoredFields(const CString& table) {
        std::vector<std::string> names;
        CDaoTableDef td(Doc()->GetDatabase());
        td.Open(table);
        for (short i = 0, n = td.GetFieldCount(); i < n; ++i) {
            CDaoFieldInfo info;
            td.GetFieldInfo(i, info);
            names.push_back(std::string(info.m_strName));
        }
        return names;
    }

    NlsLocale savedLocale;
    std::string path;
    std::vector<UINT> boxes;
};

// Each field type typed into a cell and stored by Enter; refused texts keep
// the cell editor open with the typing and the conversion message.
TEST_F(RecordEditTest, CellsOfEveryTypeAreTypedIntoTheGrid) {
    OpenWindow();
    struct Case {
        int field;
        const char* typed;
        const char* shown; // nullptr: refused
        UINT message;
    } cases[] = {
        {0, "renamed", "renamed", 0},
        {1, "1,234", "1234", 0},
        {1, "abc", nullptr, IDP_DB_CONVERT_FAILED},
        {2, "12.34", "$12.34", 0},
        {2, "dollars", nullptr, IDP_DB_CONVERT_FAILED},
        {3, "12/17/2026", "12/17/2026", 0},
        {3, "99/99/2026", nullptr, IDP_DB_CONVERT_FAILED},
        {4, " yes ", "Yes", 0},
        {5, "a note", "a note", 0},
        // The cell takes no more than the field's 20 bytes.
        {0, "far too long for twenty", "far too long for twe", 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed));
        boxes.clear();
        Click(1, c.field);
        ASSERT_NE(CellEditor(), nullptr);
        Type(c.typed);
        Key(Qt::Key_Return);
        if (!c.shown) {
            ASSERT_EQ(boxes.size(), 1u);
            if (c.message)
                EXPECT_EQ(boxes[0], c.message);
            ASSERT_NE(CellEditor(), nullptr);
            EXPECT_EQ(CellEditor()->text().toStdString(), c.typed);
            EXPECT_EQ(View()->GetCurrentRow(), 1);
            Key(Qt::Key_Escape); // the cell's text comes back
            Key(Qt::Key_Escape);
            EXPECT_FALSE(Edit()->HasChangedColumns());
            continue;
        }
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(Cell(1, c.field), c.shown);
        EXPECT_EQ(View()->GetCurrentRow(), 2); // Enter moved down
        EXPECT_EQ(std::string(Grid()->GetCellText(1, c.field)), c.shown);
    }
}

// A row edit, a record added in the append row and deleted records, each
// undone with the Undo command, then made and undone once more.
TEST_F(RecordEditTest, EditsAddsAndDeletesAreUndoneAndRedone) {
    OpenWindow();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // A row edit, stored by Enter (Down would move the caret: the text is
        // no longer selected as a whole).
        Click(2, 1);
        Type("77");
        Key(Qt::Key_Down);
        EXPECT_EQ(View()->GetCurrentRow(), 2);
        Key(Qt::Key_Return);
        EXPECT_EQ(Cell(2, 1), "77");
        EXPECT_EQ(View()->GetCurrentRow(), 3);
        Edit()->DestroyCellEditor();
        Undo();
        EXPECT_EQ(Cell(2, 1), "2");
        EXPECT_EQ(std::string(Grid()->GetCellText(2, 1)), "2");

        // The append row: typing makes a new row with a new append row;
        // Enter on it stores the record and goes on to the append row.
        const long records = Doc()->GetRecordCount();
        Click(records, 0);
        Type("added");
        EXPECT_EQ(Grid()->GetEntryCount(), records + 2);
        EXPECT_EQ(View()->GetRowFlags(records) & DBROW_NEW, DBROW_NEW);
        Key(Qt::Key_Tab);
        Type("9");
        Key(Qt::Key_Return);
        ASSERT_EQ(Doc()->GetRecordCount(), records + 1);
        EXPECT_EQ(Cell(records, 0), "added");
        EXPECT_EQ(Cell(records, 1), "9");
        EXPECT_EQ(Grid()->GetEntryCount(), records + 2);
        Edit()->DestroyCellEditor();
        Undo();
        EXPECT_EQ(Doc()->GetRecordCount(), records);
        EXPECT_EQ(Grid()->GetEntryCount(), records + 1);

        // Deleted records come back in their places.
        Doc()->GetRecordIndex().Mark(0, TRUE);
        Doc()->GetRecordIndex().Mark(3, TRUE);
        ASSERT_TRUE(Doc()->DeleteRecords());
        Grid()->SetEntryCount(Doc()->GetRecordCount() + 1);
        Grid()->ForgetRows();
        EXPECT_EQ(Doc()->GetRecordCount(), 3);
        Undo();
        ASSERT_EQ(Doc()->GetRecordCount(), 5);
        EXPECT_EQ(Cell(0, 0), "r0");
        EXPECT_EQ(Cell(3, 0), "r3");
        EXPECT_EQ(std::string(Grid()->GetCellText(3, 0)), "r3");
        Doc()->GetRecordIndex().ClearMarks();
    }
    EXPECT_TRUE(boxes.empty());
}

// Enter in the last record stores it and stays there; Down goes on to the
// append row.
TEST_F(RecordEditTest, EnterOnTheLastRecordDoesNotEnterTheAppendRow) {
    OpenWindow();
    Click(4, 1);
    Type("40");
    Key(Qt::Key_Return);
    EXPECT_EQ(Cell(4, 1), "40");
    EXPECT_EQ(View()->GetCurrentRow(), 4);
    ASSERT_NE(CellEditor(), nullptr);
    EXPECT_EQ(Edit()->GetNewRow(), -1);
    Key(Qt::Key_Down);
    EXPECT_EQ(View()->GetCurrentRow(), 5);
    EXPECT_EQ(Doc()->GetRecordCount(), 5);
}

// Records copied in the window are pasted into the same table and, after
// another table is opened, into that one (the fields they share by name);
// the paste is undone as one step.
TEST_F(RecordEditTest, RecordsAreCopiedAndPastedWithinAndBetweenTables) {
    OpenWindow();
    // Rows 1 and 2 marked on the row-header strip.
    QWidget* strip = qobject_cast<QAbstractScrollArea*>(View()->GetWidget())->viewport();
    auto stripPoint = [&](long row) {
        return QPoint(8, kDBGridHeaderHeight + int(row - Grid()->GetTopRow()) * kDBGridRowHeight +
                             kDBGridRowHeight / 2);
    };
    QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, stripPoint(1));
    QTest::mouseClick(strip, Qt::LeftButton, Qt::ShiftModifier, stripPoint(2));
    Pump();
    ASSERT_EQ(Doc()->GetRecordIndex().GetMarkedRows(), (std::vector<long>{1, 2}));
    Frame()->SendMessage(WM_COMMAND, ID_EDIT_COPY);
    Frame()->SendMessage(WM_COMMAND, ID_EDIT_PASTE);
    Pump();
    ASSERT_EQ(Doc()->GetRecordCount(), 7);
    EXPECT_EQ(Cell(5, 0), "r1");
    EXPECT_EQ(Cell(6, 1), "2");
    EXPECT_EQ(std::string(Grid()->GetCellText(6, 0)), "r2");
    EXPECT_EQ(Grid()->GetEntryCount(), 8);
    Frame()->SendMessage(WM_COMMAND, ID_EDIT_UNDO);
    Pump();
    EXPECT_EQ(Doc()->GetRecordCount(), 5);
    EXPECT_EQ(Grid()->GetEntryCount(), 6);

    ASSERT_TRUE(Doc()->OpenTable("Other"));
    ASSERT_TRUE(View()->ReloadRecords());
    Frame()->SendMessage(WM_COMMAND, ID_EDIT_PASTE);
    Pump();
    ASSERT_EQ(Doc()->GetRecordCount(), 2);
    EXPECT_EQ(Cell(0, 0), "r1");
    EXPECT_EQ(Cell(1, 0), "r2");
    EXPECT_EQ(Cell(1, 1), "");
    EXPECT_TRUE(boxes.empty());
}

} // namespace

// The database list font is the font of the grid, of its cell editor and of
// the record form's fields: a window made after it changed shows it.
TEST_F(RecordEditTest, TheDatabaseFontAppliesToTheGridTheEditorAndTheForm) {
    const LOGFONT saved = DBGetListFont();
    LOGFONT big = saved;
    big.lfHeight = -30;
    DBSetListFont(big);
    OpenWindow();
    LOGFONT shown;
    Grid()->GetListFont().GetLogFont(&shown);
    EXPECT_EQ(shown.lfHeight, -30);
    // The grid measures its texts in that font: wider than in the stock font.
    const int wide = Grid()->FitColumnWidth(0);
    Click(1, 0);
    ASSERT_NE(CellEditor(), nullptr);
    EXPECT_EQ(CellEditor()->font().pixelSize(), 30);
    Edit()->DestroyCellEditor();
    int formPixels = 0;
    RunForm([&](QWidget* modal, CDBRecordFormDlg* form) {
        formPixels = form->GetSlotEdit(0)->font().pixelSize();
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    EXPECT_EQ(formPixels, 30);
    Grid()->SetListFont(saved);
    EXPECT_LT(Grid()->FitColumnWidth(0), wide);
    DBSetListFont(saved);
}

// Whole fields through the record clipboard, each change one undo step: a
// copied field pastes as a new field at the end holding the same values, a
// cut one leaves the table and pastes back with its values, a cleared one
// is asked for by name; every step undoes to the table as it was.
TEST_F(RecordEditTest, ColumnsAreCopiedCutPastedAndClearedEachUndone) {
    OpenWindow();
    auto fields = [&] {
        std::vector<std::string> names;
        for (int f = 0; f < Doc()->GetFieldCount(); ++f)
            names.push_back(std::string(Doc()->GetFieldName(f)));
        return names;
    };
    auto column = [&](int field) {
        std::vector<std::string> texts;
        for (long r = 0; r < Doc()->GetRecordCount(); ++r)
            texts.push_back(std::string(Doc()->GetCellText(r, field)));
        return texts;
    };
    const std::vector<std::string> original{"Name", "Qty", "Price", "Day", "Done", "Note"};
    const std::vector<std::string> quantities{"0", "1", "2", "3", "4"};
    ASSERT_EQ(fields(), original);

    // Copy and paste: a new field "Qty1" at the end, selected, as wide as Qty.
    Grid()->SetColumnWidth(1, 123);
    SelectColumns({1});
    ViewCommand(ID_EDIT_COPY);
    ViewCommand(ID_EDIT_PASTE);
    std::vector<std::string> pasted = original;
    pasted.push_back("Qty1");
    EXPECT_EQ(fields(), pasted);
    EXPECT_EQ(column(6), quantities);
    EXPECT_EQ(Grid()->GetSelectedColumns(), std::vector<int>{6});
    EXPECT_EQ(Grid()->GetColumnWidth(6), 123);
    // The copy pastes again: the fields that stayed are the same fields.
    ViewCommand(ID_EDIT_PASTE);
    pasted.push_back("Qty2");
    EXPECT_EQ(fields(), pasted);
    ViewCommand(ID_EDIT_UNDO);
    pasted.pop_back();
    EXPECT_EQ(fields(), pasted);
    EXPECT_EQ(column(6), quantities);
    // Cutting the pasted field leaves the table as it was.
    SelectColumns({6});
    ViewCommand(ID_EDIT_CUT);
    EXPECT_EQ(fields(), original);
    EXPECT_EQ(column(1), quantities);

    // Cut two fields: they leave; undo puts them back in their places.
    SelectColumns({1, 5});
    ViewCommand(ID_EDIT_CUT);
    EXPECT_EQ(fields(), (std::vector<std::string>{"Name", "Price", "Day", "Done"}));
    ViewCommand(ID_EDIT_UNDO);
    EXPECT_EQ(fields(), original);
    EXPECT_EQ(column(1), quantities);
    EXPECT_EQ(Grid()->GetSelectedColumns(), (std::vector<int>{1, 5}));

    // Cut and paste moves a field to the end with its values.
    SelectColumns({1});
    ViewCommand(ID_EDIT_CUT);
    ViewCommand(ID_EDIT_PASTE);
    EXPECT_EQ(fields(), (std::vector<std::string>{"Name", "Price", "Day", "Done", "Note", "Qty"}));
    EXPECT_EQ(column(5), quantities);
    EXPECT_TRUE(boxes.empty());

    // A cut field stays with its records until the paste: records edited,
    // added and deleted in between keep their own values.
    SelectColumns({0});
    ViewCommand(ID_EDIT_CUT);
    ASSERT_EQ(fields(), (std::vector<std::string>{"Price", "Day", "Done", "Note", "Qty"}));
    View()->MoveTo(DBNAV_GOTO, 2);
    ASSERT_TRUE(Doc()->SetCellText(4, "99"));
    ASSERT_TRUE(Doc()->AppendRecord({"", "", "", "", "5"}));
    View()->MoveTo(DBNAV_GOTO, 0);
    ASSERT_TRUE(Doc()->DeleteRecords());
    ViewCommand(ID_EDIT_PASTE);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(fields(), (std::vector<std::string>{"Price", "Day", "Done", "Note", "Qty", "Name"}));
    EXPECT_EQ(column(5), (std::vector<std::string>{"r1", "r2", "r3", "r4", ""}));
    EXPECT_EQ(column(4), (std::vector<std::string>{"1", "99", "3", "4", "5"}));

    // Clear asks by the field's name; with every column selected there is
    // nothing to cut or clear.
    std::vector<std::string> asked;
    AfxSetMessageBoxHandler([&](const MessageBoxRequest& r) {
        asked.push_back(std::string(r.text));
        return IDYES;
    });
    SelectColumns({3});
    ViewCommand(ID_EDIT_CLEAR);
    EXPECT_EQ(asked, std::vector<std::string>{"Delete \"Note\"? You can undo this."});
    EXPECT_EQ(fields(), (std::vector<std::string>{"Price", "Day", "Done", "Qty", "Name"}));
    SelectColumns({0, 1, 2, 3, 4});
    EXPECT_FALSE(View()->CanCut());
    EXPECT_FALSE(View()->CanClear());
    EXPECT_TRUE(View()->CanCopy());
    AfxSetMessageBoxHandler([](const MessageBoxRequest&) { return IDYES; });
}

// A column paste that would give the table more than 255 fields does
// nothing; up to 255 it is done. Pasted names count their trailing number
// up ("F001" taken: "F002" taken ... the first free one).
TEST_F(RecordEditTest, AColumnPastePastTwoHundredFiftyFiveFieldsDoesNothing) {
    OpenWide(253, 2);
    SelectColumns({0, 1, 2});
    ViewCommand(ID_EDIT_COPY);
    ViewCommand(ID_EDIT_PASTE);
    EXPECT_EQ(Doc()->GetFieldCount(), 253);
    EXPECT_FALSE(Doc()->CanUndo());
    // Cleared fields stay in the table until it is committed and count:
    // 250 shown and 3 cleared leave no room for five more.
    AfxSetMessageBoxHandler([](const MessageBoxRequest&) { return IDYES; });
    SelectColumns({250, 251, 252});
    ViewCommand(ID_EDIT_CLEAR);
    ASSERT_EQ(Doc()->GetFieldCount(), 250);
    SelectColumns({0, 1, 2, 3, 4});
    ViewCommand(ID_EDIT_COPY);
    ViewCommand(ID_EDIT_PASTE);
    EXPECT_EQ(Doc()->GetFieldCount(), 250);
    // Once committed (the table left and opened again) five more fit exactly.
    ASSERT_TRUE(Doc()->CommitSource());
    ASSERT_TRUE(Doc()->OpenTable("Wide"));
    ASSERT_TRUE(View()->ReloadRecords());
    SelectColumns({0, 1, 2, 3, 4});
    ViewCommand(ID_EDIT_COPY);
    ViewCommand(ID_EDIT_PASTE);
    ASSERT_EQ(Doc()->GetFieldCount(), 255);
    EXPECT_EQ(Doc()->GetFieldName(250), "F251");
    EXPECT_EQ(Doc()->GetFieldName(254), "F255");
    EXPECT_EQ(Doc()->GetCellText(1, 254), "1");
}

// The record form with more fields than fit: a click on its scroll bar first
// stores the current field; a text that does not convert keeps the focus
// and drops the click.
TEST_F(RecordEditTest, AClickOnTheFormsScrollBarStoresTheFieldFirst) {
    OpenWide(40, 3);
    int before = -1, afterBad = -1, afterGood = -1;
    size_t badBoxes = 0;
    RunForm([&](QWidget* modal, CDBRecordFormDlg* form) {
        auto* bar = qobject_cast<QScrollBar*>(form->GetDlgItemWidget(IDC_DB_FORM_SCROLL));
        if (!bar || !bar->isVisible()) {
            QTest::keyClick(modal, Qt::Key_Escape);
            return;
        }
        const QPoint pageDown(bar->width() / 2, bar->height() - 30);
        before = form->GetScrollPosition();
        form->GetSlotEdit(0)->setText("abc");
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, pageDown);
        afterBad = form->GetScrollPosition();
        badBoxes = boxes.size();
        form->GetSlotEdit(0)->setText("7");
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, pageDown);
        afterGood = form->GetScrollPosition();
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    ASSERT_EQ(before, 0) << "the form shows every field: no scroll bar";
    EXPECT_EQ(afterBad, 0);
    EXPECT_EQ(badBoxes, 1u);
    EXPECT_GT(afterGood, 0);
    EXPECT_EQ(Doc()->GetCellText(0, 0), "7");
}

// Cutting and pasting fields keeps the table's index on a field that stays.
TEST_F(RecordEditTest, ColumnChangesKeepTheTablesIndexes) {
    OpenWide(4, 3, "F003");
    auto indexes = [&] {
        std::vector<std::string> names;
        CDaoTableDef td(Doc()->GetDatabase());
        td.Open("Wide");
        for (short i = 0, n = td.GetIndexCount(); i < n; ++i) {
            CDaoIndexInfo info;
            td.GetIndexInfo(i, info, AFX_DAO_ALL_INFO);
            names.push_back(std::string(info.m_strName) + ":" +
                            std::string(info.m_fields.at(0).m_strName));
        }
        return names;
    };
    ASSERT_EQ(indexes(), std::vector<std::string>{"ByField:F003"});
    SelectColumns({0});
    ViewCommand(ID_EDIT_CUT);
    ASSERT_EQ(Doc()->GetFieldCount(), 3);
    EXPECT_EQ(indexes(), std::vector<std::string>{"ByField:F003"});
    ViewCommand(ID_EDIT_PASTE);
    ASSERT_EQ(Doc()->GetFieldCount(), 4);
    EXPECT_EQ(Doc()->GetFieldName(3), "F001");
    EXPECT_EQ(Doc()->GetCellText(2, 3), "2");
    EXPECT_EQ(indexes(), std::vector<std::string>{"ByField:F003"});
}

namespace {

// A table whose fields a number, a key, an index, a relation or the
// required flag holds, beside plain fields.
class RestrictedFieldsTest : public RecordEditTest {
protected:
    void OpenKeyed() {
        path = dir.filePath("keys.zvdb").toStdString();
        {
            CDaoWorkspace ws;
            CDaoDatabase db(&ws);
            db.Create(path.c_str());
            CDaoTableDef parent(&db);
            parent.Create("Parent");
            parent.CreateField("ID", dbLong, 4);
            parent.Append();
            CDaoIndexInfo parentKey;
            parentKey.m_strName = "PrimaryKey";
            parentKey.m_bPrimary = parentKey.m_bUnique = TRUE;
            parentKey.m_fields.push_back(CDaoIndexFieldInfo{"ID", FALSE});
            parent.CreateIndex(parentKey);
            CDaoTableDef td(&db);
            td.Create("Items");
            td.CreateField("Plain", dbText, 20);
            CDaoFieldInfo autoNumber;
            autoNumber.m_strName = "Auto";
            autoNumber.m_nType = dbLong;
            autoNumber.m_lSize = 4;
            autoNumber.m_lAttributes = dbAutoIncrField;
            td.CreateField(autoNumber);
            td.CreateField("Key", dbLong, 4);
            td.CreateField("Indexed", dbText, 20);
            td.CreateField("ParentID", dbLong, 4);
            CDaoFieldInfo required;
            required.m_strName = "Required";
            required.m_nType = dbText;
            required.m_lSize = 20;
            required.m_bRequired = TRUE;
            td.CreateField(required);
            td.CreateField("Spare", dbText, 20);
            td.Append();
            CDaoIndexInfo key;
            key.m_strName = "PrimaryKey";
            key.m_bPrimary = key.m_bUnique = TRUE;
            key.m_fields.push_back(CDaoIndexFieldInfo{"Key", FALSE});
            td.CreateIndex(key);
            CDaoIndexInfo index;
            index.m_strName = "ByIndexed";
            index.m_fields.push_back(CDaoIndexFieldInfo{"Indexed", FALSE});
            td.CreateIndex(index);
            db.CreateRelation("ParentItems", "Parent", "Items", 0, "ID", "ParentID");
            CDaoRecordset p(&db);
            p.Open(dbOpenDynaset, "Parent");
            for (long id : {2L, 1L, 3L}) {
                p.AddNew();
                p.SetFieldValue("ID", COleVariant::Long(id));
                p.Update();
            }
            p.Close();
            CDaoRecordset rs(&db);
            rs.Open(dbOpenDynaset, "Items");
            for (long i = 0; i < 3; ++i) {
                rs.AddNew();
                CString plain;
                plain.Format("p%ld", i);
                rs.SetFieldValue("Plain", COleVariant(plain));
                rs.SetFieldValue("Key", COleVariant::Long(i));
                rs.SetFieldValue("ParentID", COleVariant::Long(1));
                rs.SetFieldValue("Required", COleVariant(CString("q")));
                rs.Update();
            }
            rs.Close();
            db.Close();
        }
        Launch("Items");
        AfxSetMessageBoxHandler([this](const MessageBoxRequest& r) {
            boxes.push_back(r.helpId);
            texts.push_back(std::string(r.text));
            return IDYES;
        });
    }
    std::vector<std::string> Fields() {
        std::vector<std::string> names;
        for (int f = 0; f < Doc()->GetFieldCount(); ++f)
            names.push_back(std::string(Doc()->GetFieldName(f)));
        return names;
    }
    std::vector<std::string> texts;
};

} // namespace

// Cut and clear refuse each field that an AutoNumber, a key, an index, a
// relation or the required flag holds: message 17659 names it with its
// reasons and the field stays in the table, still selected; plain fields go.
TEST_F(RestrictedFieldsTest, FieldsThatOthersDependOnAreNeverRemoved) {
    OpenKeyed();
    const std::vector<std::string> all{"Plain",    "Auto",     "Key",  "Indexed",
                                       "ParentID", "Required", "Spare"};
    ASSERT_EQ(Fields(), all);
    struct Case {
        int field;
        UINT command;
        const char* reason; // null: the field is removed
    };
    const Case cases[] = {
        {0, ID_EDIT_CUT, nullptr},
        {1, ID_EDIT_CUT, "[AutoNumber]"},
        {2, ID_EDIT_CUT, "[indexed]"},
        {3, ID_EDIT_CUT, "[indexed]"},
        {4, ID_EDIT_CUT, "[used by a relation]"},
        {5, ID_EDIT_CUT, "[required]"},
        {6, ID_EDIT_CLEAR, nullptr},
        {3, ID_EDIT_CLEAR, "[indexed]"},
        {4, ID_EDIT_CLEAR, "[used by a relation]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(all[size_t(c.field)] + (c.command == ID_EDIT_CUT ? " cut" : " cleared"));
        boxes.clear();
        texts.clear();
        SelectColumns({c.field});
        ViewCommand(c.command);
        if (c.reason) {
            EXPECT_EQ(Fields(), all);
            ASSERT_EQ(boxes.size(), c.command == ID_EDIT_CLEAR ? 2u : 1u); // clear asks first
            EXPECT_EQ(boxes.back(), IDP_DB_FIELD_STAYS);
            EXPECT_NE(texts.back().find("\"" + all[size_t(c.field)] + "\""), std::string::npos);
            EXPECT_NE(texts.back().find(c.reason), std::string::npos) << texts.back();
            EXPECT_EQ(Grid()->GetSelectedColumns(), std::vector<int>{c.field});
        } else {
            std::vector<std::string> left = all;
            left.erase(left.begin() + c.field);
            EXPECT_EQ(Fields(), left);
            EXPECT_EQ(std::count(boxes.begin(), boxes.end(), IDP_DB_FIELD_STAYS), 0);
            ViewCommand(ID_EDIT_UNDO);
            EXPECT_EQ(Fields(), all);
        }
    }
    // A selection of both kinds: the plain field goes, the AutoNumber field
    // stays selected after a single refusal.
    boxes.clear();
    SelectColumns({0, 1});
    ViewCommand(ID_EDIT_CUT);
    EXPECT_EQ(Fields(), (std::vector<std::string>{"Auto", "Key", "Indexed", "ParentID", "Required",
                                                  "Spare"}));
    EXPECT_EQ(boxes, std::vector<UINT>{IDP_DB_FIELD_STAYS});
    EXPECT_EQ(Grid()->GetSelectedColumns(), std::vector<int>{0});
    // The table's index, key and relation are untouched.
    CDaoTableDef td(Doc()->GetDatabase());
    td.Open("Items");
    EXPECT_EQ(td.GetIndexCount(), 2);
    EXPECT_EQ(Doc()->GetDatabase()->GetRelationCount(), 1);
}

// A cut or clear takes fields out of the window only: they stay in the
// table, with their values, until the table is committed. Undo brings them
// back; leaving the table drops cleared fields unasked; closing the window
// with a cut that no paste took asks first, and No keeps everything.
TEST_F(RecordEditTest, RemovedFieldsLeaveTheTableWhenItIsCommitted) {
    OpenWindow();
    std::vector<std::string> asked;
    int answer = IDYES;
    AfxSetMessageBoxHandler([&](const MessageBoxRequest& r) {
        boxes.push_back(r.helpId);
        asked.push_back(std::string(r.text));
        return answer;
    });
    auto stored = [&](const CString& table) { return StoredFields(table); };
    const std::vector<std::string> all{"Name", "Qty", "Price", "Day", "Done", "Note"};

    // A clear (asked at once) is dropped unasked when another table opens.
    SelectColumns({5});
    ViewCommand(ID_EDIT_CLEAR);
    EXPECT_EQ(Doc()->GetFieldCount(), 5);
    EXPECT_EQ(stored("Items"), all);
    ASSERT_TRUE(Doc()->OpenTable("Other"));
    EXPECT_EQ(boxes, std::vector<UINT>{IDP_DB_CONFIRM_CLEAR});
    EXPECT_EQ(stored("Items"), (std::vector<std::string>{"Name", "Qty", "Price", "Day", "Done"}));
    EXPECT_FALSE(Doc()->CanUndo());
    ASSERT_TRUE(Doc()->OpenTable("Items"));
    ASSERT_TRUE(View()->ReloadRecords());

    // A cut: out of the window, still in the table; undo brings it back.
    boxes.clear();
    SelectColumns({1});
    ViewCommand(ID_EDIT_CUT);
    EXPECT_EQ(Doc()->GetFieldName(1), "Price");
    EXPECT_EQ(stored("Items").size(), 5u);
    ViewCommand(ID_EDIT_UNDO);
    EXPECT_EQ(Doc()->GetFieldName(1), "Qty");
    EXPECT_EQ(Cell(4, 1), "4");
    SelectColumns({1});
    ViewCommand(ID_EDIT_CUT);
    ASSERT_EQ(Doc()->GetFieldCount(), 4);

    // Closing asks about the cut field by name; No keeps the window open
    // and the field where it was.
    answer = IDNO;
    Frame()->SendMessage(WM_CLOSE);
    Pump();
    ASSERT_EQ(boxes, std::vector<UINT>{IDP_DB_DROP_CUT});
    EXPECT_NE(asked.back().find("Qty"), std::string::npos) << asked.back();
    ASSERT_NE(Frame(), nullptr);
    EXPECT_EQ(Doc()->GetFieldCount(), 4);
    EXPECT_EQ(stored("Items").size(), 5u);
    // Yes closes it and the field is gone from the file.
    answer = IDYES;
    Frame()->SendMessage(WM_CLOSE);
    Pump();
    EXPECT_EQ(Frame(), nullptr);
    CDaoWorkspace ws;
    CDaoDatabase check(&ws);
    check.Open(path.c_str(), FALSE, TRUE);
    CDaoTableDef td(&check);
    td.Open("Items");
    ASSERT_EQ(td.GetFieldCount(), 4);
    CDaoRecordset rs(&check);
    rs.Open(dbOpenDynaset, "Items");
    EXPECT_EQ(std::string(rs.GetFieldValue("Name").strVal), "r0");
}

// Saving under another name and compacting drop cut fields for good too, so
// both ask first about a cut that no paste took: No stops the action and
// keeps the field in the table and out of the window; Yes drops it and the
// action goes on with the table open as it was shown.
TEST_F(RecordEditTest, SaveAsAndCompactAskBeforeDroppingACutField) {
    OpenWindow();
    std::vector<std::string> asked;
    int answer = IDNO;
    AfxSetMessageBoxHandler([&](const MessageBoxRequest& r) {
        boxes.push_back(r.helpId);
        asked.push_back(std::string(r.text));
        return answer;
    });
    const std::string copy = dir.filePath("copy.zvdb").toStdString();
    const struct {
        const char* what;
        std::function<BOOL()> action;
        bool writesCopy;
    } cases[] = {
        {"save as", [&] { return Doc()->OnSaveDocument(copy.c_str()); }, true},
        // The window holds the copy now: that is the file compacted.
        {"compact", [&] { return Doc()->CompactDatabase(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> before = StoredFields("Items");
        SelectColumns({1});
        const std::string cut(Doc()->GetFieldName(1));
        ViewCommand(ID_EDIT_CUT);
        ASSERT_EQ(Doc()->GetFieldCount(), int(before.size()) - 1);

        boxes.clear();
        asked.clear();
        answer = IDNO;
        EXPECT_FALSE(c.action());
        ASSERT_EQ(boxes, std::vector<UINT>{IDP_DB_DROP_CUT});
        EXPECT_NE(asked.back().find(cut), std::string::npos) << asked.back();
        EXPECT_EQ(StoredFields("Items"), before);
        EXPECT_EQ(Doc()->GetFieldCount(), int(before.size()) - 1);
        EXPECT_EQ(Doc()->GetRemovedFields().size(), 1u);
        EXPECT_EQ(QFile::exists(QString::fromStdString(copy)), !c.writesCopy);

        boxes.clear();
        answer = IDYES;
        EXPECT_TRUE(c.action());
        EXPECT_EQ(boxes, std::vector<UINT>{IDP_DB_DROP_CUT});
        EXPECT_EQ(std::string(Doc()->GetDatabasePath()), copy);
        std::vector<std::string> after = before;
        after.erase(std::find(after.begin(), after.end(), cut));
        EXPECT_EQ(StoredFields("Items"), after);
        EXPECT_TRUE(Doc()->GetRemovedFields().empty());
        EXPECT_EQ(Doc()->GetSourceName(), "Items");
        ASSERT_TRUE(View()->ReloadRecords());
        EXPECT_EQ(Doc()->GetFieldCount(), int(after.size()));
        EXPECT_EQ(Cell(4, 0), "r4");
    }
}

// An undone record edit leaves no columns and no records selected; an
// undone paste or removal of records brings back the column selection it
// was made under. Column changes undo to their own selection.
TEST_F(RecordEditTest, UndoOfRecordEditsSetsTheColumnSelection) {
    OpenWindow();
    // A stored row edit, then columns and records selected: undo clears both.
    Click(2, 1);
    Type("77");
    Key(Qt::Key_Return);
    Edit()->DestroyCellEditor();
    SelectColumns({2, 3});
    ASSERT_EQ(Grid()->GetSelectedColumns(), (std::vector<int>{2, 3}));
    Undo();
    EXPECT_EQ(Cell(2, 1), "2");
    EXPECT_TRUE(Grid()->GetSelectedColumns().empty());
    EXPECT_EQ(Doc()->GetRecordIndex().GetMarkCount(), 0);

    // Records copied, a column selected, the records pasted: the pasted
    // records are marked and no column is; undo brings the column back.
    Doc()->GetRecordIndex().Mark(1, TRUE);
    ViewCommand(ID_EDIT_COPY);
    SelectColumns({3});
    ASSERT_EQ(Doc()->GetRecordIndex().GetMarkCount(), 0);
    ViewCommand(ID_EDIT_PASTE);
    ASSERT_EQ(Doc()->GetRecordCount(), 6);
    EXPECT_TRUE(Grid()->GetSelectedColumns().empty());
    EXPECT_EQ(Doc()->GetRecordIndex().GetMarkedRows(), std::vector<long>{5});
    Undo();
    EXPECT_EQ(Doc()->GetRecordCount(), 5);
    EXPECT_EQ(Grid()->GetSelectedColumns(), std::vector<int>{3});
    EXPECT_EQ(Doc()->GetRecordIndex().GetMarkCount(), 0);

    // Fields cut after another was selected undo to the cut's selection.
    SelectColumns({0, 4});
    ViewCommand(ID_EDIT_CUT);
    SelectColumns({1});
    Undo();
    EXPECT_EQ(Grid()->GetSelectedColumns(), (std::vector<int>{0, 4}));
    EXPECT_TRUE(boxes.empty());
}

// Records that records of another table depend on are neither cleared nor
// cut: message 17660 names the refused row and the others go.
TEST_F(RestrictedFieldsTest, RecordsOthersDependOnStayAndTheRefusedRowIsNamed) {
    OpenKeyed();
    ASSERT_TRUE(Doc()->OpenTable("Parent"));
    ASSERT_TRUE(View()->ReloadRecords());
    ASSERT_EQ(Doc()->GetRecordCount(), 3);
    for (UINT command : {UINT(ID_EDIT_CLEAR), UINT(ID_EDIT_CUT)}) {
        SCOPED_TRACE(command);
        boxes.clear();
        texts.clear();
        for (long r = 0; r < 3; ++r)
            Doc()->GetRecordIndex().Mark(r, TRUE);
        ViewCommand(command);
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back(), IDP_DB_RECORD_STAYS);
        EXPECT_NE(texts.back().find("Record 2 "), std::string::npos) << texts.back();
        ASSERT_EQ(Doc()->GetRecordCount(), 1);
        EXPECT_EQ(Cell(0, 0), "1");
        ViewCommand(ID_EDIT_UNDO);
        ASSERT_EQ(Doc()->GetRecordCount(), 3);
        Doc()->GetRecordIndex().ClearMarks();
    }
}

// Find and replace read the table as it is stored: a search first drops the
// fields taken out of the list, and a removal forgets the search engine.
TEST_F(RecordEditTest, ASearchCommitsRemovedFieldsFirst) {
    OpenWindow();
    AfxSetMessageBoxHandler([this](const MessageBoxRequest& r) {
        boxes.push_back(r.helpId);
        return IDYES;
    });
    SelectColumns({0});
    ViewCommand(ID_EDIT_CLEAR);
    ASSERT_EQ(Doc()->GetRemovedFields().size(), 1u);
    EXPECT_EQ(Doc()->GetFindEngine(), nullptr);
    size_t removedWhileOpen = 99;
    int storedWhileOpen = -1;
    std::function<void(int)> poll = [&](int tries) {
        QTimer::singleShot(30, [&, tries] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                removedWhileOpen = Doc()->GetRemovedFields().size();
                storedWhileOpen = Doc()->GetTableDef()->GetFieldCount();
                QTest::keyClick(modal, Qt::Key_Escape);
            } else if (tries > 0) {
                poll(tries - 1);
            }
        });
    };
    poll(100);
    Frame()->SendMessage(WM_COMMAND, ID_DB_FIND);
    Pump();
    EXPECT_EQ(removedWhileOpen, 0u);
    EXPECT_EQ(storedWhileOpen, 5);
    EXPECT_EQ(Doc()->GetFieldName(0), "Qty");
    EXPECT_EQ(Cell(3, 0), "3");
}
