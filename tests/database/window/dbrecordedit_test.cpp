// The record edit controller without a window: cell input of every field
// type, rows stored when they are left, the append row, undo of each edit,
// and what happens when the database refuses a row while the window closes,
// saves or changes structure.
#include "database/window/dbrecordedit.h"

#include "database/document/dbfindreplace.h"
#include "database/engine/dbfieldtypes.h"
#include "platform/dao/nls.h"
#include "tests/database/document/dbdoc_fixture.h"

#include <functional>

namespace {

CDaoFieldInfo Field(const char* name, short type, long size = 0, long attributes = 0) {
    CDaoFieldInfo f;
    DBFieldInfoSetDefaults(f, FALSE);
    f.m_strName = name;
    f.m_nType = type;
    DBFieldInfoSetDefaults(f, (attributes & dbAutoIncrField) != 0);
    if (size)
        f.m_lSize = size;
    return f;
}

bool LoadTestString(UINT id, CString& out) {
    switch (id) {
    case IDP_DB_ROW_REFUSED:
        out = "Record %1 could not be stored: %2";
        return true;
    case IDP_DB_CONVERT_FAILED:
        out = "The value does not fit the field.";
        return true;
    default:
        return false;
    }
}

} // namespace

class DBRecordEditTest : public DBDocFixture {
protected:
    void SetUp() override {
        DBDocFixture::SetUp();
        savedLocale = NlsUserLocale();
        NlsSetUserLocale(NlsLocale::C());
        CString::SetStringLoader(LoadTestString);
        file = Path("edit.zvdb");
        doc = std::make_unique<CDBDocument>();
        doc->m_bAutoDelete = FALSE;
        doc->SetPathName(file.c_str(), FALSE);
        ASSERT_TRUE(doc->OnNewDocument());
        CDaoFieldInfo rule = Field("Pos", dbLong);
        rule.m_strValidationRule = ">= 0";
        CDaoFieldInfo required = Field("Code", dbText, 5);
        required.m_bRequired = TRUE;
        required.m_bAllowZeroLength = FALSE;
        ASSERT_TRUE(doc->CreateTable(
            "Items",
            {Field("Name", dbText, 10), Field("Note", dbMemo), Field("Small", dbByte),
             Field("Int", dbInteger), Field("Qty", dbLong), Field("Single", dbSingle),
             Field("Double", dbDouble), Field("Day", dbDate), Field("Price", dbCurrency),
             Field("Done", dbBoolean), rule, required, Field("Id", dbLong, 4, dbAutoIncrField)}));
        ASSERT_TRUE(doc->CreateTable("Other", {Field("X", dbLong)}));
        ASSERT_TRUE(doc->OpenTable("Items"));
        for (const char* name : {"a", "b", "c"})
            ASSERT_TRUE(doc->AppendRecord({name, "", "", "", "1", "", "", "", "", "", "0", "k"}));
        doc->DiscardUndo();
        ASSERT_GE(doc->Navigate(DBNAV_FIRST), 0);
        edit = std::make_unique<CDBRecordEdit>(doc.get());
    }
    void TearDown() override {
        edit.reset();
        doc.reset();
        CString::SetStringLoader(nullptr);
        NlsSetUserLocale(savedLocale);
        DBDocFixture::TearDown();
    }
    // Types text into a cell of the current row as a user does.
    BOOL Type(int column, const char* text) {
        if (!edit->BeginEditAt(column, DBEDIT_CLICK))
            return FALSE;
        edit->SetEditorText(text);
        return edit->ValidateEdit(TRUE);
    }
    std::string Cell(long row, int column) { return std::string(doc->GetCellText(row, column)); }
    std::string Stored(const char* what) const {
        return Shell(file, std::string("SELECT group_concat(") + what +
                               ", ',') FROM (SELECT * FROM Items ORDER BY rowid)");
    }

    NlsLocale savedLocale;
    std::string file;
    std::unique_ptr<CDBDocument> doc;
    std::unique_ptr<CDBRecordEdit> edit;
};

// Every field type: what a typed text is stored and shown as, and the texts
// that are refused with the message that says why. A refused text keeps the
// editor open with the text; nothing is written.
TEST_F(DBRecordEditTest, CellInputOfEveryFieldType) {
    struct Case {
        int column;
        const char* typed;
        const char* shown; // after the row is stored; nullptr: refused
        UINT message;      // the refusal's message id (0: the engine's reason)
        const char* reason = nullptr;
    } cases[] = {
        {0, "hello", "hello", 0},
        {0, "", "", 0},
        {0, "12345678901", nullptr, 0, "(3163)"}, // 11 bytes into a field of 10
        {1, "a long note", "a long note", 0},
        {2, "255", "255", 0},
        {2, "256", nullptr, IDP_DB_CONVERT_FAILED},
        {2, "-1", nullptr, IDP_DB_CONVERT_FAILED},
        {3, "-32768", "-32768", 0},
        {3, "32768", nullptr, IDP_DB_CONVERT_FAILED},
        {4, "1,234", "1234", 0},
        {4, "", "", 0},
        {4, "abc", nullptr, IDP_DB_CONVERT_FAILED},
        {4, " ", nullptr, IDP_DB_CONVERT_FAILED},
        {5, "1.5", "1.5", 0},
        {6, "1e3", "1000", 0},
        {6, "1.2.3", nullptr, IDP_DB_CONVERT_FAILED},
        {7, "12/17/2026", "12/17/2026", 0},
        {7, "13/45/2026", nullptr, IDP_DB_CONVERT_FAILED},
        {8, "12.34", "$12.34", 0},
        {8, "twelve", nullptr, IDP_DB_CONVERT_FAILED},
        {9, " YES ", "Yes", 0},
        {9, "yesterday", "No", 0},
        {9, "", "", 0},
        {10, "5", "5", 0},
        {10, "-5", nullptr, 0, "(3316)"}, // the field's validation rule
        {11, "", nullptr, 0, "(3314)"},   // a required field left empty
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string("column ") + std::to_string(c.column) + " '" + c.typed + "'");
        ASSERT_GE(doc->Navigate(DBNAV_GOTO, 1), 0);
        boxes.clear();
        texts.clear();
        const std::string before = Cell(1, c.column);
        BOOL ok = Type(c.column, c.typed);
        if (!c.shown) {
            EXPECT_FALSE(ok);
            ASSERT_EQ(boxes.size(), 1u);
            if (c.message)
                EXPECT_EQ(boxes[0], c.message);
            if (c.reason)
                EXPECT_NE(texts[0].Find(c.reason), -1) << (LPCTSTR)texts[0];
            // The editor stays with the typing; the row is not changed.
            ASSERT_NE(edit->GetEditor(), nullptr);
            EXPECT_EQ(edit->GetEditor()->text, c.typed);
            EXPECT_EQ(edit->GetEditor()->state & 1, 1u);
            EXPECT_FALSE(edit->HasChangedColumns());
            edit->CancelEdit();
            edit->CancelEdit();
            EXPECT_EQ(Cell(1, c.column), before);
            continue;
        }
        EXPECT_TRUE(ok);
        EXPECT_TRUE(boxes.empty());
        EXPECT_TRUE(edit->IsColumnChanged(c.column));
        EXPECT_EQ(edit->GetRowFlags(1) & DBROW_CHANGED, DBROW_CHANGED);
        // Leaving the row stores it.
        ASSERT_EQ(edit->Move(DBNAV_NEXT, -1), DBMOVE_OK);
        EXPECT_EQ(Cell(1, c.column), c.shown);
        EXPECT_FALSE(edit->HasChangedColumns());
    }
    // AutoNumber fields are never typed into.
    ASSERT_GE(doc->Navigate(DBNAV_GOTO, 0), 0);
    ASSERT_TRUE(edit->BeginEditAt(12, DBEDIT_CLICK));
    EXPECT_FALSE(edit->GetEditor()->modifiable);
}

// Typing the stored text back makes the row unchanged again; a cell's typing
// is undone in the cell without touching the table.
TEST_F(DBRecordEditTest, CellTypingComesBackAndIsUndoneInTheCell) {
    ASSERT_TRUE(Type(4, "7"));
    EXPECT_TRUE(edit->HasChangedColumns());
    ASSERT_TRUE(doc->CanUndo());
    EXPECT_EQ(doc->GetUndoAction()->GetKind(), DBUNDO_CELL_EDITED);
    sink.entries.clear();
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(std::string(edit->GetCellText(0, 4)), "1");
    EXPECT_FALSE(edit->HasChangedColumns());
    EXPECT_TRUE(sink.entries.empty()); // no change notice
    // Typing 7 and then the stored 1 again.
    ASSERT_TRUE(Type(4, "7"));
    edit->SetEditorText("1");
    ASSERT_TRUE(edit->ValidateEdit(TRUE));
    ASSERT_TRUE(edit->BeginEditAt(4, DBEDIT_CLICK));
    ASSERT_TRUE(edit->ValidateEdit(TRUE));
    EXPECT_EQ(Stored("Qty"), "1,1,1");
}

// Each edit through the controller is undone, and can be made and undone
// again: a stored row, a row typed into the append row, deleted records.
TEST_F(DBRecordEditTest, EditsAddsAndDeletesAreUndoneAndRedone) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // A row edit, stored by leaving the row.
        ASSERT_GE(doc->Navigate(DBNAV_GOTO, 1), 0);
        ASSERT_TRUE(Type(0, "bee"));
        ASSERT_TRUE(Type(4, "22"));
        ASSERT_EQ(edit->Move(DBNAV_PREV, -1), DBMOVE_OK);
        EXPECT_EQ(Stored("Name || ':' || Qty"), "a:1,bee:22,c:1");
        ASSERT_TRUE(doc->Undo());
        EXPECT_EQ(Stored("Name || ':' || Qty"), "a:1,b:1,c:1");

        // The append row: typing makes a new row with an append row below;
        // leaving it inserts the record.
        ASSERT_EQ(edit->Move(DBNAV_NEWROW, -1), DBMOVE_OK);
        EXPECT_EQ(edit->GetRowFlags(3), DBROW_APPEND);
        ASSERT_TRUE(edit->BeginEditAt(0, DBEDIT_CLICK));
        edit->SetEditorText("new");
        EXPECT_EQ(edit->GetNewRow(), 3);
        EXPECT_EQ(edit->GetRowFlags(4), DBROW_APPEND);
        EXPECT_EQ(edit->GetRowFlags(3) & DBROW_NEW, DBROW_NEW);
        ASSERT_TRUE(edit->ValidateEdit(TRUE));
        ASSERT_TRUE(Type(11, "z"));
        ASSERT_EQ(edit->Move(DBNAV_FIRST, -1), DBMOVE_OK);
        EXPECT_EQ(Stored("Name"), "a,b,c,new");
        EXPECT_EQ(doc->GetUndoAction()->GetKind(), DBUNDO_ROW_ADDED);
        ASSERT_TRUE(doc->Undo());
        EXPECT_EQ(Stored("Name"), "a,b,c");
        EXPECT_EQ(edit->GetRowCount(), 4); // three records and the append row

        // Deleting marked records.
        doc->GetRecordIndex().Mark(0, TRUE);
        doc->GetRecordIndex().Mark(2, TRUE);
        ASSERT_TRUE(doc->DeleteRecords());
        EXPECT_EQ(Stored("Name"), "b");
        ASSERT_TRUE(doc->Undo());
        EXPECT_EQ(Stored("Name"), "a,b,c");
        doc->GetRecordIndex().ClearMarks();
    }
    // An abandoned new row goes away with two Esc presses.
    ASSERT_EQ(edit->Move(DBNAV_NEWROW, -1), DBMOVE_OK);
    ASSERT_TRUE(edit->BeginEditAt(0, DBEDIT_CLICK));
    edit->SetEditorText("x");
    edit->CancelEdit();
    edit->CancelEdit();
    EXPECT_EQ(edit->GetNewRow(), -1);
    EXPECT_EQ(edit->GetRowCount(), 4);
    EXPECT_EQ(Stored("Name"), "a,b,c");
}

// A row the database refuses (here the table's rule) stops whatever was
// leaving it: the user is told which record and why, the typing is kept,
// the file is unchanged, and once the typing is corrected the action goes on.
TEST_F(DBRecordEditTest, RefusedRowStopsCloseSaveAndStructureChanges) {
    struct Case {
        const char* what;
        std::function<BOOL()> action;
    } cases[] = {
        {"leaving the row", [&] { return edit->Move(DBNAV_NEXT, -1) == DBMOVE_OK; }},
        {"closing the window", [&] { return doc->CanCloseFrame(nullptr); }},
        {"closing the document", [&] { return doc->SaveModified(); }},
        {"save as", [&] { return doc->OnSaveDocument(Path("copy.zvdb").c_str()); }},
        {"compacting", [&] { return doc->CompactDatabase(); }},
        {"opening another table", [&] { return doc->OpenTable("Other"); }},
        {"renaming the table", [&] { return doc->RenameTable("Items", "Goods"); }},
        // The table design and the table tree leave the table this way.
        {"changing the table's design", [&] { return doc->CommitSource(); }},
        {"write protection", [&] { return doc->SetWriteProtect(TRUE); }},
        {"undo", [&] { return doc->Undo(); }},
    };
    doc->GetTableDef()->SetValidationRule("Qty <> 13");
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GE(doc->Navigate(DBNAV_GOTO, 1), 0);
        ASSERT_TRUE(Type(4, "13"));
        doc->SetUndoAction(std::make_unique<CDBUndoRecordEdit>(DBUNDO_ROW_ADDED, doc.get(),
                                                               std::make_unique<DBUndoInfo>()));
        boxes.clear();
        texts.clear();
        EXPECT_FALSE(c.action());
        ASSERT_EQ(Count(IDP_DB_ROW_REFUSED), 1);
        EXPECT_NE(texts.back().Find("Record 2 "), -1) << (LPCTSTR)texts.back();
        EXPECT_NE(texts.back().Find("(3316)"), -1) << (LPCTSTR)texts.back();
        EXPECT_FALSE(doc->IsClosing());
        EXPECT_EQ(doc->GetSourceName(), "Items");
        EXPECT_TRUE(edit->IsColumnChanged(4));
        EXPECT_EQ(std::string(edit->GetCellText(1, 4)), "13");
        EXPECT_EQ(Stored("Qty"), "1,1,1");
        EXPECT_FALSE(doc->IsWriteProtected());
        EXPECT_FALSE(std::filesystem::exists(Path("copy.zvdb")));
        // Corrected, the row is stored.
        ASSERT_TRUE(Type(4, "14"));
        ASSERT_TRUE(edit->CommitRows(0));
        EXPECT_EQ(Stored("Qty"), "1,14,1");
        ASSERT_TRUE(Type(4, "1"));
        ASSERT_TRUE(edit->CommitRows(0));
    }
}

// Enter in the last column moves to the next record's first column, but on
// the last record it stores the row and stays: it never enters the append row.
TEST_F(DBRecordEditTest, EnterOnTheLastRecordStaysOnIt) {
    const int last = doc->GetFieldCount() - 1;
    long row = -1;
    int column = -1;
    ASSERT_GE(doc->Navigate(DBNAV_GOTO, 1), 0);
    ASSERT_TRUE(edit->BeginEditAt(last, DBEDIT_CLICK));
    ASSERT_TRUE(edit->MoveForEnter(last, row, column));
    EXPECT_EQ(row, 2);
    EXPECT_EQ(column, 0);
    ASSERT_TRUE(Type(last - 1, "w"));
    ASSERT_TRUE(edit->MoveForEnter(last, row, column));
    EXPECT_EQ(row, 2);
    EXPECT_EQ(column, last);
    EXPECT_EQ(Stored("Code"), "k,k,w");
    EXPECT_EQ(edit->GetNewRow(), -1);
    EXPECT_EQ(doc->GetCurrentRecord(), 2);
    // Down from the last record does reach the append row.
    EXPECT_TRUE(edit->CanMoveTo(DBNAV_NEXT, -1));
}

// While a find or replace dialog runs (search mode) typing records no step
// and a row stored by a move keeps no undo copy; outside it does. A move
// without a find engine ends a search mode left over.
TEST_F(DBRecordEditTest, SearchModeKeepsNoUndoCopy) {
    doc->SetFindEngine(std::make_unique<CDBFindReplace>(doc.get()));
    edit->BeginSearchMode();
    ASSERT_TRUE(Type(0, "zed"));
    EXPECT_FALSE(doc->CanUndo());
    ASSERT_EQ(edit->Move(DBNAV_NEXT, -1), DBMOVE_OK);
    EXPECT_EQ(Stored("Name"), "zed,b,c");
    EXPECT_FALSE(doc->CanUndo());
    EXPECT_TRUE(edit->IsSearchMode());

    edit->EndSearchMode();
    ASSERT_TRUE(Type(0, "bee"));
    ASSERT_EQ(edit->Move(DBNAV_PREV, -1), DBMOVE_OK);
    ASSERT_TRUE(doc->CanUndo());
    EXPECT_EQ(doc->GetUndoAction()->GetKind(), DBUNDO_ROW_EDITED);

    doc->SetFindEngine({});
    edit->BeginSearchMode();
    ASSERT_EQ(edit->Move(DBNAV_NEXT, -1), DBMOVE_OK);
    EXPECT_FALSE(edit->IsSearchMode());
}
