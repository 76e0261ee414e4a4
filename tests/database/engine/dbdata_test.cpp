/*
 * Tests CDBData, the layer that deletes records, writes field values, builds Select statements and
 * commits changes, against a real temporary database. Its surroundings are replaced by Host, whose
 * flags decide how each callback answers and whose counters show which callbacks were made. The
 * fixture links Customers to Orders and gives customer 2 an order, so that deleting this customer
 * is refused. Tests therefore check three things together: the return value, the state of the
 * database and what the host was told.
 */
#include "database/engine/dbdata.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

struct Host : CDBDataHost {
    CDaoDatabase* db = nullptr;
    CDaoRecordset* rs = nullptr;
    int kind = 1;
    bool readOnly = false;
    // The defaults describe a host where each step succeeds and the user answers no. A test
    // changes just the flags for the step that should go wrong.
    bool endEdit = true, commitRows = true, saveSettings = true, answerYes = false;
    int reports = 0, asked = 0, failures = 0, afterCommit = 0, detached = 0;
    std::vector<COleVariant> removed;
    CString BooleanToText(BOOL v) const override { return v ? "Yes" : "No"; }
    CDaoDatabase* GetDatabase() const override { return db; }
    CDaoTableDef* GetTableDef() const override { return nullptr; }
    void ReportDaoException(CDaoException&) override { ++reports; }
    CDaoDatabase* GetScratchDatabase() const override { return db; }
    BOOL IsReadOnly() const override { return readOnly; }
    BOOL IsWriteProtected() const override { return FALSE; }
    int GetSourceKind() const override { return kind; }
    CDaoRecordset* GetRecordset() const override { return rs; }
    BOOL CanUpdateTableDef() const override { return TRUE; }
    void SetStructureChangedMark(int) override {}
    BOOL EndCellEdit() override { return endEdit; }
    void ReselectEditText() override {}
    void RemoveCellEditor() override {}
    BOOL AskYesNo(UINT) override {
        // Counting the question separately lets a test tell a refusal by the user from a failure
        // where nobody was asked.
        ++asked;
        return answerYes;
    }
    void ReportCommitFailure() override { ++failures; }
    BOOL CommitRows() override { return commitRows; }
    std::vector<COleVariant> GetRemovedRowBookmarks() const override { return removed; }
    void ClearUndoBookmarks() override {}
    BOOL HasStructureChanges() const override { return FALSE; }
    BOOL SaveStructure() override { return TRUE; }
    BOOL SaveViewSettings() override { return saveSettings; }
    BOOL DetachSource() override {
        ++detached;
        return TRUE;
    }
    void CloseWorkTable(BOOL) override {}
    void AfterCommit(const CString&) override { ++afterCommit; }
};

class DBDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = (std::filesystem::temp_directory_path() /
               ("zvdata-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                  .string();
        std::filesystem::create_directories(dir);
        db.Create((dir + "/d.zvdb").c_str());
        CDaoTableDef c(&db);
        c.Create("Customers");
        c.CreateField("ID", dbLong, 4);
        CDaoFieldInfo name;
        name.m_strName = "Name";
        name.m_nType = dbText;
        name.m_lSize = 20;
        // Name must not be Null but may be empty, while Note keeps the defaults. The empty-text
        // test relies on this contrast.
        name.m_bRequired = TRUE;
        name.m_bAllowZeroLength = TRUE;
        c.CreateField(name);
        CDaoFieldInfo note;
        note.m_strName = "Note";
        note.m_nType = dbText;
        note.m_lSize = 20;
        c.CreateField(note);
        c.Append();
        CDaoTableDef o(&db);
        o.Create("Orders");
        o.CreateField("CustomerID", dbLong, 4);
        o.Append();
        // Attributes of 0 give an enforced relation without cascading deletes, so a customer who
        // has orders cannot be removed.
        db.CreateRelation("R", "Customers", "Orders", 0, "ID", "CustomerID");
        rs.m_pDatabase = &db;
        rs.Open(dbOpenDynaset, "Customers");
        for (long id = 1; id <= 3; ++id) {
            rs.AddNew();
            rs.SetFieldValue("ID", COleVariant::Long(id));
            rs.SetFieldValue("Name", "n");
            rs.Update();
        }
        rs.Requery();
        CDaoRecordset orders(&db);
        orders.Open(dbOpenDynaset, "Orders");
        orders.AddNew();
        orders.SetFieldValue("CustomerID", COleVariant::Long(2));
        orders.Update();
        host.db = &db;
        host.rs = &rs;
    }
    void TearDown() override {
        rs.Close();
        db.Close();
        std::filesystem::remove_all(dir);
    }
    // Returns the bookmarks in recordset order, so m[0] belongs to customer 1. The recordset is
    // left at EOF, and a caller must move to a record before reading a field.
    std::vector<COleVariant> Marks() {
        std::vector<COleVariant> m;
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext())
            m.push_back(rs.GetBookmark());
        return m;
    }
    std::string dir;
    CDaoDatabase db;
    CDaoRecordset rs;
    Host host;
};

TEST_F(DBDataTest, DeletesRunInOneTransaction) {
    CDBData data(&host);
    auto m = Marks();
    // The second record has an order: the whole delete is rolled back.
    EXPECT_FALSE(data.DeleteRecordList(&rs, {m[0], COleVariant::Bool(true), m[1]}));
    EXPECT_EQ(host.reports, 1);
    // m[0] could have been deleted by itself, so a count of three shows that its removal was
    // undone along with the refused one.
    EXPECT_EQ(rs.GetRecordCount(), 3);
    rs.SetBookmark(m[0]);
    EXPECT_EQ(rs.GetFieldValue("ID").lVal, 1);
    // The Bool entry is not a bookmark and is passed over without failing the call. Customers 1
    // and 3 go, which leaves one record.
    std::map<int, COleVariant> map = {{0, m[0]}, {5, COleVariant::Bool(false)}, {2, m[2]}};
    EXPECT_TRUE(data.DeleteRecords(&rs, map));
    EXPECT_EQ(rs.GetRecordCount(), 1);
    CDaoRecordset closed(&db);
    // A recordset that was never opened ends in an exception instead of a FALSE result.
    EXPECT_THROW(data.DeleteRecords(&closed, map), CUserException);
}

TEST_F(DBDataTest, TrialDeleteChangesNothing) {
    CDBData data(&host);
    auto m = Marks();
    EXPECT_FALSE(data.CanDeleteRecord(&rs, m[1])); // related records exist
    // The refusal is the answer to the question here, so it must not reach the user as an error.
    EXPECT_EQ(host.reports, 0);
    EXPECT_TRUE(data.CanDeleteRecord(&rs, m[0]));
    EXPECT_FALSE(data.CanDeleteRecord(&rs, COleVariant::Bool(true)));
    // The trial must close its own transaction, or later writes would land inside it.
    EXPECT_FALSE(db.m_pWorkspace->InTransaction());
    EXPECT_EQ(rs.GetRecordCount(), 3);
    rs.SetBookmark(m[0]);
    EXPECT_EQ(rs.GetFieldValue("ID").lVal, 1);
    // Counts through the table definition as well, so the check does not rest on the recordset
    // that took part in the trial.
    CDaoTableDef td(&db);
    td.Open("Customers");
    EXPECT_EQ(td.GetRecordCount(), 3);
}

TEST_F(DBDataTest, EmptyTextsFollowTheFieldRules) {
    CDBData data(&host);
    rs.MoveFirst();
    // The field writes below need an open edit. CancelUpdate later drops them, so the Null in ID
    // does not reach the table.
    rs.Edit();
    data.DBSetFieldValueByName(&rs, COleVariant(""), "", "Name",
                               FALSE); // required, zero length allowed
    data.DBSetFieldValueByName(&rs, COleVariant(""), "", "Note", FALSE); // zero length not allowed
    data.DBSetFieldValue(&rs, COleVariant::Long(9), "", 0, FALSE);       // no text: Null
    // The same empty text ends up differently by field: Name keeps an empty string because it may
    // not be Null, and Note becomes Null. ID becomes Null although the value passed was 9, because
    // its text was empty.
    EXPECT_EQ(rs.GetFieldValue("Name").vt, VT_BSTR);
    EXPECT_EQ(rs.GetFieldValue("Note").vt, VT_NULL);
    EXPECT_EQ(rs.GetFieldValue("ID").vt, VT_NULL);
    rs.CancelUpdate();
    // Objects: a missing one and an empty name succeed silently.
    EXPECT_TRUE(data.DeleteObject(1, "NoSuchTable", FALSE));
    EXPECT_TRUE(data.DeleteObject(2, "", FALSE));
    EXPECT_EQ(host.reports, 0);
    // Pending texts.
    short f = 2;
    // A null pointer asks about pending text in general, while a pointer to a field number asks
    // about that field.
    EXPECT_FALSE(data.HasPendingText(nullptr));
    data.SetPendingText(2, "typed");
    EXPECT_TRUE(data.HasPendingText(nullptr) && data.HasPendingText(&f));
    data.ClearPendingTexts();
    EXPECT_FALSE(data.HasPendingText(&f));
}

TEST_F(DBDataTest, SelectStatementsFallBackOnError) {
    CDBData data(&host);
    data.ResetQuery("Customers");
    EXPECT_EQ(data.GetCurrentStatement(), "Select * From [Customers]");
    ASSERT_TRUE(data.BuildSelect(&rs, "Customers", &db, "[ID], [Name]", " Order By [ID] Desc", 1));
    // Descending order over IDs 1 to 3 puts 3 first, which proves the new statement was really
    // opened.
    EXPECT_EQ(rs.GetFieldValue("ID").lVal, 3);
    EXPECT_FALSE(data.BuildSelect(&rs, "Customers", &db, "", " Order By [Missing]", 1));
    EXPECT_EQ(host.reports, 1);
    // After the failed sort the recordset is open again, and the statement is the last one that
    // worked, not the one that failed.
    EXPECT_TRUE(rs.IsOpen());
    EXPECT_EQ(data.GetCurrentStatement(),
              "Select [ID], [Name] From [Customers] Order By [ID] Desc");
    data.AddBlankClause();
    ASSERT_TRUE(data.BuildSelect(&rs, "Customers", &db, "", "", 0));
    // The earlier field list survives the empty argument, while the blank clause has taken the
    // place of the Order By part and leaves the trailing space.
    EXPECT_EQ(data.GetCurrentStatement(), "Select [ID], [Name] From [Customers] ");
}

TEST_F(DBDataTest, CommitNeverReportsSuccessAfterAFailedWrite) {
    struct Case {
        const char* what;
        bool commitRows, saveSettings, answerYes, readOnly;
        int mode;
        BOOL result;
        int afterCommit, failures;
    };
    const Case cases[] = {
        {"all stored", true, true, false, false, 0, TRUE, 1, 0},
        {"rows refused, keep them", false, true, false, false, 0, FALSE, 0, 0},
        {"rows refused, user drops them", false, true, true, false, 0, TRUE, 1, 0},
        {"rows refused, dropped, caller needs them", false, true, true, false, DBCLOSE_ROWS, FALSE,
         1, 0},
        {"settings write failed", true, false, false, false, 0, FALSE, 0, 1},
        {"read-only writes nothing", false, false, false, true, 0, TRUE, 1, 0},
    };
    for (auto& c : cases) {
        // A new host for each case starts the counters at zero, while the database and recordset
        // are shared.
        Host h;
        h.db = &db;
        h.rs = &rs;
        h.commitRows = c.commitRows;
        h.saveSettings = c.saveSettings;
        h.answerYes = c.answerYes;
        // In the read-only case the row and settings flags are false as well, so a TRUE result
        // with no failures shows that neither refusal counted.
        h.readOnly = c.readOnly;
        CDBData data(&h);
        EXPECT_EQ(data.CommitChanges(c.mode), c.result) << c.what;
        EXPECT_EQ(h.afterCommit, c.afterCommit) << c.what;
        EXPECT_EQ(h.failures, c.failures) << c.what;
        // Leaves out the DBCLOSE_ROWS case, which returns FALSE although the commit ran to its
        // end. In the other failing cases the source must stay attached, so the user's changes are
        // still there.
        if (c.result == FALSE && c.afterCommit == 0) {
            EXPECT_EQ(h.detached, 0) << c.what;
        }
    }
    // A cell edit that cannot end, kept by the user: nothing else happens.
    Host h;
    h.db = &db;
    h.rs = &rs;
    // answerYes stays false, so the single question is answered with no and the commit stops
    // before anything is stored.
    h.endEdit = false;
    CDBData data(&h);
    EXPECT_FALSE(data.CommitChanges(0));
    EXPECT_EQ(h.asked, 1);
    EXPECT_EQ(h.afterCommit, 0);
}

} // namespace
