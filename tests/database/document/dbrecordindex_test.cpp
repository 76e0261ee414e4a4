/*
 * Checks the row index of an open database document: moving the current record, marking rows by
 * clicks, keeping marks on their records, and indexing up to 100000 rows. Each test gets its
 * document from WithRows, which makes a file, fills it through the shell and opens it again, so
 * row i starts out holding the text "r" plus i. The index belongs to the document, so navigation,
 * deletion and marking all act on the same state, and the steps within a test build on one
 * another.
 */
#include "database/document/dbdocument.h"

#include "dbdoc_fixture.h"

namespace {
constexpr UINT kShift = 0x4, kCtrl = 0x8;

CDaoFieldInfo Text(const char* name) {
    CDaoFieldInfo f;
    f.m_strName = name;
    f.m_nType = dbText;
    f.m_lSize = 50;
    return f;
}
} // namespace

class DBRecordIndexTest : public DBDocFixture {
protected:
    // A database whose table Items holds n rows "r0".., filled by the shell.
    std::unique_ptr<CDBDocument> WithRows(int n) {
        std::string file = Path("i.zvdb");
        {
            // The inner scope destroys this document before the shell writes to the file; the
            // document under test opens it only after the fill.
            CDBDocument maker;
            maker.m_bAutoDelete = FALSE;
            maker.SetPathName(file.c_str(), FALSE);
            EXPECT_TRUE(maker.OnNewDocument());
            EXPECT_TRUE(maker.CreateTable("Items", {Text("Name")}));
        }
        // The seed row 0 is produced unconditionally and x grows while x < n-1: n = 10 gives 0 to
        // 9. n must be at least 1, since 0 would still insert one row.
        std::string fill = "WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x+1 FROM c WHERE x<" +
                           std::to_string(n - 1) + ") INSERT INTO Items(Name) SELECT 'r'||x FROM c";
        EXPECT_EQ(Shell(file, fill), "");
        auto doc = std::make_unique<CDBDocument>();
        doc->m_bAutoDelete = FALSE;
        EXPECT_TRUE(doc->OnOpenDocument(file.c_str()));
        EXPECT_TRUE(doc->OpenTable("Items"));
        return doc;
    }
};

TEST_F(DBRecordIndexTest, NavigationCodes) {
    auto doc = WithRows(10);
    CDBRecordIndex& ix = doc->GetRecordIndex();
    ix.SetCurrentRow(5);
    struct Case {
        UINT code;
        long row, expect;
    } cases[] = {{DBNAV_NEXT, -1, 6},     {DBNAV_PREV, -1, 5},   {DBNAV_LAST, -1, 9},
                 {DBNAV_NEXT, -1, -1},    {DBNAV_FIRST, -1, 0},  {DBNAV_PREV, -1, -1},
                 {DBNAV_GOTO, 7, 7},      {DBNAV_GOTO, 10, -1},  {DBNAV_TRACK, 3, 3},
                 {DBNAV_PAGEDOWN, -1, 9}, {DBNAV_PAGEUP, -1, 0}, {DBNAV_NEXT | DBNAV_TOTOP, -1, 1},
                 {DBNAV_NEWROW, -1, -1}};
    // Order matters, as each case starts from the row the last one left: PAGEDOWN runs from row 3
    // and stops at the last row, 9.
    for (auto& c : cases) {
        long before = doc->GetCurrentRecord();
        long got = doc->Navigate(c.code, c.row);
        EXPECT_EQ(got, c.expect) << std::hex << c.code;
        // A refused move returns -1 and must leave the current record alone.
        EXPECT_EQ(doc->GetCurrentRecord(), c.expect < 0 ? before : c.expect);
    }
    // The recordset follows the index.
    doc->Navigate(DBNAV_GOTO, 4);
    EXPECT_EQ(doc->GetRecordset()->GetFieldValue(0).strVal, "r4");
}

TEST_F(DBRecordIndexTest, ClickMarking) {
    auto doc = WithRows(10);
    CDBRecordIndex& ix = doc->GetRecordIndex();
    auto marked = [&] { return ix.GetMarkedRows(); };
    ix.ClickRow(2, 0);
    EXPECT_EQ(marked(), (std::vector<long>{2}));
    ix.ClickRow(2, 0); // the only marked row clicked: none left
    EXPECT_TRUE(marked().empty());
    ix.ClickRow(2, 0); // and again: marked
    EXPECT_EQ(marked(), (std::vector<long>{2}));
    ix.ClickRow(5, kShift);
    EXPECT_EQ(marked(), (std::vector<long>{2, 3, 4, 5}));
    ix.ClickRow(0, kShift); // the anchor stays at 2
    EXPECT_EQ(marked(), (std::vector<long>{0, 1, 2}));
    // Ctrl toggles single rows: 7 joins {0, 1, 2}, then 1 drops out.
    ix.ClickRow(7, kCtrl);
    ix.ClickRow(1, kCtrl);
    EXPECT_EQ(marked(), (std::vector<long>{0, 2, 7}));
    ix.ClickRow(99, 0); // outside the list: nothing
    EXPECT_EQ(marked(), (std::vector<long>{0, 2, 7}));
}

TEST_F(DBRecordIndexTest, MarksStayOnTheirRecordsAcrossEdits) {
    auto doc = WithRows(10);
    CDBRecordIndex& ix = doc->GetRecordIndex();
    ix.Mark(3, TRUE);
    ix.Mark(8, TRUE);
    doc->Navigate(DBNAV_GOTO, 1);
    // Without this, rows 3 and 8 would be deleted too.
    ix.ClearMarks();
    ix.Mark(1, TRUE);
    ix.Mark(4, TRUE);
    ASSERT_TRUE(doc->DeleteRecords()); // the marked records r1 and r4
    EXPECT_EQ(doc->GetRecordCount(), 8);
    ix.Mark(6, TRUE); // r8 now
    ASSERT_TRUE(doc->AppendRecord({"new"}));
    // Rebuilding from the recordset keeps the mark on r8 wherever it is.
    ix.Build(*doc->GetRecordset());
    auto rows = ix.GetMarkedRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(doc->GetCellText(rows[0], 0), "r8");
    // Eight records remained after the deletion, so the appended one is row 8.
    EXPECT_EQ(doc->GetCellText(8, 0), "new");
}

TEST_F(DBRecordIndexTest, LargeTablesIndexEveryRow) {
    for (int n : {10, 1000, 100000}) {
        auto doc = WithRows(n);
        CDBRecordIndex& ix = doc->GetRecordIndex();
        ASSERT_EQ(ix.GetCount(), n);
        EXPECT_EQ(ix.RowOfKey(ix.KeyOfRow(n - 1)), n - 1);
        ix.ClickRow(0, 0);
        ix.ClickRow(n - 1, kShift);
        EXPECT_EQ(ix.GetMarkCount(), n);
        EXPECT_EQ(doc->GetCellText(n - 1, 0), ("r" + std::to_string(n - 1)).c_str());
        // Released before its file is removed, because the next round reuses the name.
        doc.reset();
        std::filesystem::remove(Path("i.zvdb"));
    }
}
