#include "database/document/dbdocument.h"
#include "database/document/dbundo.h"

#include "dbdoc_fixture.h"

#include <functional>

namespace {

CDaoFieldInfo Field(const char* name, short type, long size = 0, long attributes = 0) {
    CDaoFieldInfo f;
    f.m_strName = name;
    f.m_nType = type;
    f.m_lSize = size;
    f.m_lAttributes = attributes;
    return f;
}

} // namespace

class DBUndoTest : public DBDocFixture {
protected:
    // Items(Id AutoNumber, Name, Qty) with rows r0..r4, Qty 0, 10, .. 40.
    void SetUp() override {
        DBDocFixture::SetUp();
        file = Path("undo.zvdb");
        doc = std::make_unique<CDBDocument>();
        doc->m_bAutoDelete = FALSE;
        doc->SetPathName(file.c_str(), FALSE);
        ASSERT_TRUE(doc->OnNewDocument());
        ASSERT_TRUE(doc->CreateTable("Items", {Field("Id", dbLong, 4, dbAutoIncrField),
                                               Field("Name", dbText, 20), Field("Qty", dbLong)}));
        ASSERT_TRUE(doc->OpenTable("Items"));
        for (int i = 0; i < 5; ++i) {
            CString name, qty;
            name.Format("r%d", i);
            qty.Format("%d", i * 10);
            ASSERT_TRUE(doc->AppendRecord({"", name, qty}));
        }
        doc->DiscardUndo();
    }
    void TearDown() override {
        doc.reset();
        DBDocFixture::TearDown();
    }
    // The table as the sqlite3 shell reads the file, in AutoNumber order.
    std::string Stored() const {
        return Shell(file, "SELECT group_concat(Id || ':' || Name || ':' || ifnull(Qty,'-'), ',') "
                           "FROM (SELECT * FROM Items ORDER BY Id)");
    }
    // The record list as the window shows it (Name and Qty).
    std::string Listed() {
        std::string out;
        for (long r = 0; r < doc->GetRecordCount(); ++r) {
            if (!out.empty())
                out += ",";
            out += std::string(doc->GetCellText(r, 1)) + ":" + std::string(doc->GetCellText(r, 2));
        }
        return out;
    }
    void SetRule(const char* rule) { doc->GetTableDef()->SetValidationRule(rule); }

    std::string file;
    std::unique_ptr<CDBDocument> doc;
};

// Every record edit is taken back exactly, in the file and in the list, with
// a change notice; making the same edit again can be undone again.
TEST_F(DBUndoTest, EachRecordEditIsUndoneAndCanBeMadeAgain) {
    const std::string before = "r0:0,r1:10,r2:20,r3:30,r4:40";
    struct Case {
        const char* what;
        DWORD kind;
        std::function<void()> edit;
        std::string after;
    } cases[] = {
        {"two cells of one row", DBUNDO_ROW_EDITED,
         [&] {
             ASSERT_GE(doc->Navigate(DBNAV_GOTO, 2), 0);
             ASSERT_TRUE(doc->SetCellText(1, "changed"));
             ASSERT_TRUE(doc->SetCellText(2, "7"));
         },
         "r0:0,r1:10,changed:7,r3:30,r4:40"},
        {"a cell emptied", DBUNDO_ROW_EDITED,
         [&] {
             ASSERT_GE(doc->Navigate(DBNAV_GOTO, 0), 0);
             ASSERT_TRUE(doc->SetCellText(2, ""));
         },
         "r0:,r1:10,r2:20,r3:30,r4:40"},
        {"a record added", DBUNDO_ROW_ADDED,
         [&] {
             ASSERT_TRUE(doc->AppendRecord({"", "new", "99"}));
         },
         before + ",new:99"},
        {"marked records deleted", DBUNDO_RECORDS_REMOVED,
         [&] {
             doc->GetRecordIndex().Mark(1, TRUE);
             doc->GetRecordIndex().Mark(3, TRUE);
             ASSERT_TRUE(doc->DeleteRecords());
         },
         "r0:0,r2:20,r4:40"},
        {"the current record deleted", DBUNDO_RECORDS_REMOVED,
         [&] {
             doc->GetRecordIndex().ClearMarks();
             ASSERT_GE(doc->Navigate(DBNAV_LAST), 0);
             ASSERT_TRUE(doc->DeleteRecords());
         },
         "r0:0,r1:10,r2:20,r3:30"},
    };
    for (auto& c : cases) {
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(std::string(c.what) + (round ? " (again)" : ""));
            c.edit();
            ASSERT_TRUE(doc->CanUndo());
            EXPECT_EQ(doc->GetUndoAction()->GetKind(), c.kind);
            EXPECT_EQ(Listed(), c.after);
            sink.entries.clear();
            ASSERT_TRUE(doc->Undo());
            EXPECT_FALSE(doc->CanUndo());
            EXPECT_EQ(Listed(), before);
            EXPECT_TRUE(sink.Has(DBN_RECORDS_CHANGED, "Items"));
            // Deleted records come back with their AutoNumber values, so the
            // file holds the same rows (row ids may differ).
            EXPECT_EQ(Stored(), "1:r0:0,2:r1:10,3:r2:20,4:r3:30,5:r4:40");
            EXPECT_TRUE(boxes.empty());
        }
    }
    EXPECT_FALSE(doc->Undo()); // nothing left to undo
}

// One undo step: a second edit replaces the first, and only it is undone.
TEST_F(DBUndoTest, UndoTakesBackOnlyTheLastEdit) {
    ASSERT_GE(doc->Navigate(DBNAV_GOTO, 1), 0);
    ASSERT_TRUE(doc->SetCellText(2, "11"));
    ASSERT_GE(doc->Navigate(DBNAV_GOTO, 3), 0);
    ASSERT_TRUE(doc->SetCellText(2, "33"));
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Stored(), "1:r0:0,2:r1:11,3:r2:20,4:r3:30,5:r4:40");
    EXPECT_FALSE(doc->Undo());
    // Deleted rows return to their places, and the list's marks with them.
    doc->GetRecordIndex().Mark(0, TRUE);
    doc->GetRecordIndex().Mark(4, TRUE);
    ASSERT_TRUE(doc->DeleteRecords());
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(doc->GetRecordIndex().GetMarkedRows(), (std::vector<long>{0, 4}));
    EXPECT_EQ(std::string(doc->GetCellText(4, 1)), "r4");
}

// An undo the database refuses is rolled back as a whole: the user is told,
// the file and the list stay as they were, and the edit can still be undone
// once the obstacle is gone.
TEST_F(DBUndoTest, RefusedUndoLeavesTheTableAsItWas) {
    struct Case {
        const char* what;
        std::function<void()> edit;
        const char* rule;
    } cases[] = {
        {"row edit",
         [&] {
             ASSERT_GE(doc->Navigate(DBNAV_GOTO, 3), 0);
             ASSERT_TRUE(doc->SetCellText(2, "5"));
         },
         "Qty <> 30"},
        // The first record goes back, the second is refused: neither stays.
        {"two deleted records",
         [&] {
             doc->GetRecordIndex().ClearMarks();
             doc->GetRecordIndex().Mark(1, TRUE);
             doc->GetRecordIndex().Mark(3, TRUE);
             ASSERT_TRUE(doc->DeleteRecords());
         },
         "Qty <> 30"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.edit();
        const std::string stored = Stored(), listed = Listed();
        SetRule(c.rule);
        boxes.clear();
        EXPECT_FALSE(doc->Undo());
        EXPECT_EQ(Count(IDP_DB_UNDO_FAILED), 1);
        EXPECT_EQ(Stored(), stored);
        EXPECT_EQ(Listed(), listed);
        EXPECT_TRUE(doc->CanUndo());
        SetRule("");
        EXPECT_TRUE(doc->Undo());
        EXPECT_EQ(Listed(), "r0:0,r1:10,r2:20,r3:30,r4:40");
    }
}

// Closing the table (another table opened) forgets the undo step.
TEST_F(DBUndoTest, OpeningAnotherTableForgetsTheStep) {
    ASSERT_TRUE(doc->AppendRecord({"", "x", "1"}));
    ASSERT_TRUE(doc->CanUndo());
    ASSERT_TRUE(doc->CreateTable("Other", {Field("X", dbLong)}));
    ASSERT_TRUE(doc->OpenTable("Other"));
    EXPECT_FALSE(doc->CanUndo());
}

// Undo of a sort shows the records in their earlier order again, with the
// same current record; nothing in the file changes either way.
TEST_F(DBUndoTest, SortIsUndone) {
    ASSERT_GE(doc->Navigate(DBNAV_GOTO, 1), 0);
    ASSERT_TRUE(doc->SortOpenTable({"Qty"}, {FALSE}));
    EXPECT_EQ(Listed(), "r4:40,r3:30,r2:20,r1:10,r0:0");
    EXPECT_EQ(std::string(doc->GetCellText(doc->GetCurrentRecord(), 1)), "r1");
    ASSERT_TRUE(doc->CanUndo());
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Listed(), "r0:0,r1:10,r2:20,r3:30,r4:40");
    EXPECT_EQ(doc->GetCurrentRecord(), 1);
    EXPECT_EQ(Stored(), "1:r0:0,2:r1:10,3:r2:20,4:r3:30,5:r4:40");
}
