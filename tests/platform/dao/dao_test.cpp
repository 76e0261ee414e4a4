/*
 * Drives the database layer against real files in temporary folders: structures are defined,
 * records written, and the results read back through the layer and, in several tests, through the
 * sqlite3 command, which shows what really reached the disk. Writing follows one order: AddNew or
 * Edit, SetFieldValue, then Update; a refused Update leaves the record open, to be corrected or
 * dropped with CancelUpdate. DaoErrorOf turns a refusal into its code and gives 0 when nothing was
 * thrown. The folder object is declared before the databases so that it outlives them. The variant
 * tests need no file and check conversions between text and numbers.
 */
#include "daotestutil.h"

#include "platform/core/codepage.h"
#include "platform/dao/daoimpl.h"

#include <clocale>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// A table with one field of every type.
void MakeAllTypes(CDaoDatabase& db) {
    CDaoTableDef td(&db);
    td.Create("AllTypes");
    // The AutoNumber field takes position 0 and is never set by the test, which is why the row
    // values are written and read at index i + 1.
    td.CreateField("Id", dbLong, 4, dbAutoIncrField);
    td.CreateField("Flag", dbBoolean, 1);
    td.CreateField("B", dbByte, 1);
    td.CreateField("I", dbInteger, 2);
    td.CreateField("L", dbLong, 4);
    td.CreateField("Cy", dbCurrency, 8);
    td.CreateField("S", dbSingle, 4);
    td.CreateField("D", dbDouble, 8);
    td.CreateField("Dt", dbDate, 8);
    CDaoFieldInfo text;
    text.m_strName = "T";
    text.m_nType = dbText;
    text.m_lSize = 10;
    // The second row of the test stores empty strings, which a field without this flag refuses on
    // Update.
    text.m_bAllowZeroLength = TRUE;
    td.CreateField(text);
    td.CreateField("Bin", dbLongBinary, 0);
    CDaoFieldInfo memo;
    memo.m_strName = "M";
    memo.m_nType = dbMemo;
    memo.m_bAllowZeroLength = TRUE;
    td.CreateField(memo);
    td.CreateField("G", dbGUID, 16);
    td.Append();
}

TEST(DaoDatabase, EveryFieldTypeRoundTripsItsValuesNullAndEdges) {
    TempDir dir;
    std::string path = dir.File("types.zvdb");
    // The bytes run from 0 to 15 * 17 = 255, all different, so a swapped or dropped byte would
    // show.
    std::vector<BYTE> guid(16);
    for (int i = 0; i < 16; ++i)
        guid[size_t(i)] = BYTE(i * 17);
    // Japanese text in code-page bytes: "日本語".
    const char* jp = "\x93\xfa\x96\x7b\x8c\xea";
    struct Row {
        std::vector<COleVariant> values; // Flag .. G
    };
    // The rows hold the upper edges, the lower edges and nulls, in field order. The dates are the
    // ends of the range, the last second of the year 9999 and the first day of the year 100. The
    // smallest Long is written as a difference because 2147483648 does not fit an int before the
    // minus sign is applied.
    std::vector<Row> rows = {
        {{COleVariant::Bool(true), COleVariant::Byte(255), COleVariant::Short(32767),
          COleVariant::Long(2147483647),
          COleVariant::Currency(std::numeric_limits<std::int64_t>::max()),
          COleVariant::Single(3.4028235e38f), COleVariant::Double(1.7976931348623157e308),
          COleVariant::Date(2958465.99998843), COleVariant(jp), COleVariant::Bytes({0, 1, 2, 255}),
          COleVariant("x\"';--"), COleVariant::Bytes(guid)}},
        {{COleVariant::Bool(false), COleVariant::Byte(0), COleVariant::Short(-32768),
          COleVariant::Long(-2147483647 - 1),
          COleVariant::Currency(std::numeric_limits<std::int64_t>::min()),
          COleVariant::Single(-1.5f), COleVariant::Double(-0.1), COleVariant::Date(-657434.0),
          COleVariant(""), COleVariant::Bytes({}), COleVariant(""), COleVariant::Bytes(guid)}},
        {{COleVariant::Null(), COleVariant::Null(), COleVariant::Null(), COleVariant::Null(),
          COleVariant::Null(), COleVariant::Null(), COleVariant::Null(), COleVariant::Null(),
          COleVariant::Null(), COleVariant::Null(), COleVariant::Null(), COleVariant::Null()}},
    };
    {
        // This block ends the first connection, so the checks below read what was stored in the
        // file and not something still held in memory.
        CDaoDatabase db;
        db.Create(path.c_str());
        MakeAllTypes(db);
        CDaoRecordset rs(&db);
        rs.Open(dbOpenDynaset, "AllTypes");
        for (auto& r : rows) {
            rs.AddNew();
            for (size_t i = 0; i < r.values.size(); ++i)
                rs.SetFieldValue(int(i) + 1, r.values[i]);
            rs.Update();
        }
    }
    CDaoDatabase db;
    db.Open(path.c_str());
    CDaoRecordset rs(&db);
    // Sorting by the AutoNumber, which starts at 1, brings the rows back in the order of the
    // vector, so record r has Id r + 1.
    rs.Open(dbOpenDynaset, "Select * From [AllTypes] Order By [Id]");
    ASSERT_EQ(rs.GetRecordCount(), 3);
    for (size_t r = 0; r < rows.size(); ++r, rs.MoveNext()) {
        EXPECT_EQ(rs.GetFieldValue("Id").lVal, LONG(r + 1));
        for (size_t i = 0; i < rows[r].values.size(); ++i)
            EXPECT_TRUE(rs.GetFieldValue(int(i) + 1) == rows[r].values[i])
                << "row " << r << " field " << i + 1;
    }
    EXPECT_TRUE(rs.IsEOF());
    // Null and the empty string stay distinct.
    rs.MoveFirst();
    // One step leads to the row with the empty string, which is still a string; the next leads to
    // the row of nulls.
    rs.Move(1);
    EXPECT_EQ(rs.GetFieldValue("T").vt, VT_BSTR);
    rs.Move(1);
    EXPECT_EQ(rs.GetFieldValue("T").vt, VT_NULL);
    // Other tools see the text as UTF-8, booleans as -1/0.
    std::string shell =
        RunShell("sqlite3 '" + path + "' \"SELECT T, Flag FROM AllTypes WHERE Id=1\"");
    EXPECT_EQ(shell, "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e|-1\n");
}

TEST(DaoDatabase, FieldRulesAreEnforcedWithTheEngineCodes) {
    TempDir dir;
    CDaoDatabase db;
    db.Create(dir.File("rules.zvdb").c_str());
    CDaoTableDef td(&db);
    td.Create("People");
    CDaoFieldInfo f;
    f.m_strName = "Name";
    f.m_nType = dbText;
    // The size counts characters, not bytes: the six of "Abcdef" are refused below, while five
    // double-byte characters, ten bytes, are taken.
    f.m_lSize = 5;
    f.m_bRequired = TRUE;
    f.m_bAllowZeroLength = FALSE;
    td.CreateField(f);
    CDaoFieldInfo age;
    age.m_strName = "Age";
    age.m_nType = dbInteger;
    age.m_strValidationRule = "Between 0 And 150";
    age.m_strValidationText = "Age out of range";
    age.m_strDefaultValue = "18";
    td.CreateField(age);
    CDaoFieldInfo code;
    code.m_strName = "Code";
    code.m_nType = dbText;
    code.m_lSize = 10;
    // A null value passes a validation rule: the record "ann" below leaves Code unset and is
    // stored.
    code.m_strValidationRule = "Like \"A*\"";
    td.CreateField(code);
    td.Append();
    CDaoIndexInfo pk;
    pk.m_strName = "PrimaryKey";
    pk.m_bPrimary = TRUE;
    // The key makes Name unique, which the duplicate near the end of the test relies on.
    pk.m_fields.push_back({"Name", FALSE});
    td.CreateIndex(pk);

    CDaoRecordset rs(&db);
    rs.Open(dbOpenDynaset, "People");
    struct Case {
        const char* what;
        std::function<void()> set;
        long code;
    };
    // The setters themselves succeed; required, zero-length and validation rules are checked for
    // the record as a whole on Update. Only the length is refused at once, as tested further down.
    std::vector<Case> cases = {
        {"required", [&] { rs.SetFieldValueNull("Name"); }, daoerr::FieldRequired},
        {"zero length", [&] { rs.SetFieldValue("Name", ""); }, daoerr::ZeroLengthNotAllowed},
        {"validation",
         [&] {
             rs.SetFieldValue("Name", "Ann");
             rs.SetFieldValue("Age", COleVariant::Short(200));
         },
         daoerr::ValidationRule},
        {"like rule",
         [&] {
             rs.SetFieldValue("Name", "Ann");
             rs.SetFieldValue("Code", "B1");
         },
         daoerr::ValidationRule},
    };
    for (auto& c : cases) {
        rs.AddNew();
        c.set();
        EXPECT_EQ(DaoErrorOf([&] { rs.Update(); }), c.code) << c.what;
        // The refused record is still pending and has to be dropped before the next case starts a
        // new one.
        rs.CancelUpdate();
    }
    // The validation text is the message.
    rs.AddNew();
    rs.SetFieldValue("Name", "Ann");
    rs.SetFieldValue("Age", COleVariant::Short(-1));
    // The exception is caught by hand because DaoErrorOf yields only the code, and here the text
    // matters. Reaching ADD_FAILURE means the value was accepted.
    try {
        rs.Update();
        ADD_FAILURE();
    } catch (CDaoException& e) {
        EXPECT_EQ(e.m_pErrorInfo->m_strDescription, "Age out of range");
    }
    rs.CancelUpdate();
    // Too long for the field size, refused when set.
    rs.AddNew();
    EXPECT_EQ(DaoErrorOf([&] { rs.SetFieldValue("Name", "Abcdef"); }), daoerr::TooLong);
    // A double-byte text counts characters: five of them fit.
    EXPECT_EQ(
        DaoErrorOf([&] { rs.SetFieldValue("Name", "\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8"); }),
        0);
    rs.CancelUpdate();
    // Valid records, then a duplicate key.
    rs.AddNew();
    rs.SetFieldValue("Name", "Ann");
    rs.SetFieldValue("Code", "A1");
    rs.Update();
    rs.AddNew();
    rs.SetFieldValue("Name", "ann");
    EXPECT_EQ(DaoErrorOf([&] { rs.Update(); }), 0) << "keys compare by bytes";
    rs.AddNew();
    rs.SetFieldValue("Name", "Ann");
    EXPECT_EQ(DaoErrorOf([&] { rs.Update(); }), daoerr::DuplicateKey);
    rs.CancelUpdate();
    // The default value is in place in a new record.
    rs.AddNew();
    EXPECT_EQ(rs.GetFieldValue("Age").iVal, 18);
    rs.CancelUpdate();
    // Just "Ann" and "ann" are there; none of the refused or cancelled records left a trace.
    EXPECT_EQ(rs.GetRecordCount(), 2);
}

TEST(DaoDatabase, RelationsRefuseOrphansAndDeletesOfReferencedRecords) {
    TempDir dir;
    CDaoDatabase db;
    db.Create(dir.File("rel.zvdb").c_str());
    {
        CDaoTableDef c(&db);
        c.Create("Customers");
        c.CreateField("ID", dbLong, 4);
        c.CreateField("Name", dbText, 50);
        c.Append();
        CDaoTableDef o(&db);
        o.Create("Orders");
        o.CreateField("OrderID", dbLong, 4, dbAutoIncrField);
        o.CreateField("CustomerID", dbLong, 4);
        o.Append();
    }
    // With 0 as attributes nothing cascades: a customer with orders can be neither deleted nor
    // given another ID, and an order needs an existing customer.
    db.CreateRelation("CustOrders", "Customers", "Orders", 0, "ID", "CustomerID");
    CDaoRecordset cu(&db), ord(&db);
    cu.Open(dbOpenDynaset, "Customers");
    ord.Open(dbOpenDynaset, "Orders");
    cu.AddNew();
    cu.SetFieldValue("ID", COleVariant::Long(1));
    cu.Update();
    ord.AddNew();
    ord.SetFieldValue("CustomerID", COleVariant::Long(2));
    EXPECT_EQ(DaoErrorOf([&] { ord.Update(); }), daoerr::RelatedRecordRequired);
    // The refused order is still being added, so correcting the one field and calling Update again
    // stores it without another AddNew.
    ord.SetFieldValue("CustomerID", COleVariant::Long(1));
    ord.Update();
    // Delete and Edit act on the current record, so the cursor is put on customer 1 first.
    cu.MoveFirst();
    EXPECT_EQ(DaoErrorOf([&] { cu.Delete(); }), daoerr::RelatedRecordsExist);
    cu.Edit();
    cu.SetFieldValue("ID", COleVariant::Long(5));
    EXPECT_EQ(DaoErrorOf([&] { cu.Update(); }), daoerr::RelatedRecordsExist);
    cu.CancelUpdate();
    // After the cancel the field reads as stored, 1, and not the 5 that was refused.
    EXPECT_EQ(cu.GetFieldValue("ID").lVal, 1);
    // Tables in a relation cannot be dropped, nor their related fields.
    EXPECT_EQ(DaoErrorOf([&] { db.DeleteTableDef("Orders"); }), 3303);
    CDaoTableDef td(&db);
    td.Open("Orders");
    EXPECT_EQ(DaoErrorOf([&] { td.DeleteField("CustomerID"); }), 3280);
}

TEST(DaoDatabase, SavepointsUndoTheirOperationOnAnyExceptionAlsoInATransaction) {
    TempDir dir;
    CDaoWorkspace ws;
    CDaoDatabase db(&ws);
    db.Create(dir.File("sp.zvdb").c_str());
    CreateNumberTable(db);
    // The test goes below the recordsets to the connection itself, where savepoints are made and
    // SQL is run directly.
    zvdao::Db& d = *db.Impl();
    // Inserts n, creates a table as well if asked to, and then throws before Release is reached,
    // so leaving the block has to undo both.
    auto failingWrite = [&](long n, bool structure) {
        try {
            zvdao::Savepoint sp(d, "zv_test",
                                structure ? zvdao::Savepoint::Structure : zvdao::Savepoint::Data);
            d.Exec("INSERT INTO T (N) VALUES (" + std::to_string(n) + ")");
            if (structure)
                d.Exec("CREATE TABLE Half (X INTEGER)");
            // The exception is deliberately not a CDaoException: the undo must come from the
            // savepoint's destructor, whatever is thrown.
            throw std::runtime_error("not the engine's exception");
        } catch (const std::runtime_error&) {
        }
    };
    struct Case {
        bool inTransaction, structure;
    } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    for (const Case& c : cases) {
        if (c.inTransaction)
            ws.BeginTrans();
        failingWrite(7, c.structure);
        {
            // The same name is used again right after the failure, so the failed savepoint must be
            // gone from the connection. Release is what keeps the inserted row.
            zvdao::Savepoint kept(d, "zv_test");
            d.Exec("INSERT INTO T (N) VALUES (1)");
            kept.Release();
        }
        if (c.inTransaction)
            ws.CommitTrans();
        // A separate process sees only what is committed. It finds the 1 and neither the 7 nor the
        // table Half, so the failed work was undone and nothing is left waiting in an open
        // transaction.
        EXPECT_EQ(RunShell("sqlite3 -readonly '" + dir.File("sp.zvdb") +
                           "' 'SELECT group_concat(N) FROM T; SELECT count(*) FROM sqlite_master "
                           "WHERE name=\"Half\"'"),
                  "1\n0\n")
            << c.inTransaction << c.structure;
        // The next case expects the table to be empty.
        d.Exec("DELETE FROM T");
    }
}

TEST(DaoDatabase, StructureDatesAreLocalTime) {
    // Nine hours east of UTC, so a clock in UTC would be far off.
    const char* oldTz = std::getenv("TZ");
    // The old text is copied before setenv can invalidate the pointer. In TZ strings the offset
    // counts west of UTC, so JST-9 lies nine hours east, and tzset makes the C library take the
    // change up.
    const std::string saved = oldTz ? oldTz : "";
    ::setenv("TZ", "JST-9", 1);
    ::tzset();
    TempDir dir;
    CDaoDatabase db;
    db.Create(dir.File("dates.zvdb").c_str());
    CreateNumberTable(db);
    CDaoTableDef td(&db);
    td.Open("T");
    const DATE now = COleDateTime::GetCurrentTime().m_dt;
    // Dates are in days, so 60/86400 allows one minute. A clock in UTC would be off by 9/24 =
    // 0.375 of a day.
    EXPECT_NEAR(td.GetDateCreated(), now, 60.0 / 86400.0);
    EXPECT_NEAR(td.GetDateLastUpdated(), now, 60.0 / 86400.0);
    // The variable belongs to the whole process, so it is put back for the tests that follow, and
    // tzset is called once more.
    if (oldTz)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST(DaoDatabase, TransactionsCommitAndRollBack) {
    TempDir dir;
    CDaoWorkspace ws;
    CDaoDatabase db(&ws);
    db.Create(dir.File("tx.zvdb").c_str());
    CDaoTableDef td(&db);
    td.Create("T");
    td.CreateField("N", dbLong, 4);
    td.Append();
    CDaoRecordset rs(&db);
    rs.Open(dbOpenDynaset, "T");
    // Adds one record through the shared recordset, inside whatever transaction is open at the
    // time.
    auto add = [&](long n) {
        rs.AddNew();
        rs.SetFieldValue("N", COleVariant::Long(n));
        rs.Update();
    };
    ws.BeginTrans();
    add(1);
    add(2);
    ws.CommitTrans();
    // The second transaction holds an add and a delete; the rollback takes back both, so the two
    // committed records remain.
    ws.BeginTrans();
    add(3);
    rs.MoveFirst();
    rs.Delete();
    ws.Rollback();
    EXPECT_EQ(td.GetRecordCount(), 2);
    // Transactions are flat.
    ws.BeginTrans();
    // The refused second BeginTrans leaves the first transaction open, and the Rollback after it
    // still has something to end.
    EXPECT_EQ(DaoErrorOf([&] { ws.BeginTrans(); }), daoerr::InvalidOperation);
    ws.Rollback();
    EXPECT_EQ(DaoErrorOf([&] { ws.CommitTrans(); }), daoerr::NotInTransaction);
    // A failed write inside a transaction leaves nothing after the rollback.
    ws.BeginTrans();
    add(10);
    rs.AddNew();
    // The text is refused when it is set, before any Update, so the rollback has only the record
    // 10 to take out.
    EXPECT_EQ(DaoErrorOf([&] { rs.SetFieldValue("N", "not a number"); }), daoerr::DataTypeMismatch);
    rs.CancelUpdate();
    ws.Rollback();
    EXPECT_EQ(td.GetRecordCount(), 2);
}

TEST(DaoRecordset, BookmarksSurviveEditsAndDeletes) {
    TempDir dir;
    CDaoDatabase db;
    db.Create(dir.File("bm.zvdb").c_str());
    CDaoTableDef td(&db);
    td.Create("T");
    td.CreateField("N", dbLong, 4);
    td.CreateField("S", dbText, 20);
    td.Append();
    CDaoRecordset rs(&db);
    // The order matters for the whole test: the bookmarks taken below stand for N = 5, 4, 3, 2, 1.
    rs.Open(dbOpenDynaset, "Select * From [T] Order By [N] Desc");
    for (long n = 1; n <= 5; ++n) {
        rs.AddNew();
        rs.SetFieldValue("N", COleVariant::Long(n));
        rs.Update();
    }
    // The query is run again so that the added records take their places in the descending order
    // before the bookmarks are collected.
    rs.Requery();
    std::vector<COleVariant> marks;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext())
        marks.push_back(rs.GetBookmark());
    ASSERT_EQ(marks.size(), 5u);
    rs.SetBookmark(marks[1]);
    EXPECT_EQ(rs.GetFieldValue("N").lVal, 4);
    rs.Edit();
    // The edited record keeps its place and its bookmark, though 40 would now sort first; the
    // order is settled when the query runs.
    rs.SetFieldValue("N", COleVariant::Long(40));
    rs.Update();
    rs.SetBookmark(marks[2]);
    rs.Delete();
    // The cursor stays on the deleted record, which can no longer be read but can still be left
    // with MoveNext.
    EXPECT_TRUE(rs.IsDeleted());
    EXPECT_EQ(DaoErrorOf([&] { rs.GetFieldValue("N"); }), 3167);
    rs.MoveNext();
    EXPECT_EQ(rs.GetFieldValue("N").lVal, 2);
    // Positions count from 0 and skip deleted records: 5, 40 and 2 stand at 0, 1 and 2.
    EXPECT_EQ(rs.GetAbsolutePosition(), 2);
    rs.SetBookmark(marks[1]);
    EXPECT_EQ(rs.GetFieldValue("N").lVal, 40);
    EXPECT_EQ(DaoErrorOf([&] { rs.SetBookmark(marks[2]); }), 3167);
    EXPECT_EQ(rs.GetRecordCount(), 4);
    rs.SetAbsolutePosition(3);
    EXPECT_EQ(rs.GetFieldValue("N").lVal, 1);
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEOF());
    // The first step past the last record only sets EOF; a second one from there is an error.
    EXPECT_EQ(DaoErrorOf([&] { rs.MoveNext(); }), daoerr::NoCurrentRecord);
    rs.MoveLast();
    // From N = 1 at position 3, two steps back lead to position 1, the edited record.
    rs.Move(-2);
    EXPECT_EQ(rs.GetFieldValue("N").lVal, 40);
    // Moving further back than the first record stops at BOF and raises no error.
    rs.Move(-5);
    EXPECT_TRUE(rs.IsBOF());
    // A second recordset on the same file sees the edits of the first, also
    // after a rollback.
    CDaoRecordset other(&db);
    other.Open(dbOpenDynaset, "Select * From [T] Order By [N]");
    EXPECT_EQ(other.GetFieldValue("N").lVal, 1);
    // The last bookmark is the record with N = 1, which is also the first one of the ascending
    // recordset.
    rs.SetBookmark(marks[4]);
    rs.Edit();
    rs.SetFieldValue("N", COleVariant::Long(100));
    rs.Update();
    // Moving fetches the record again, so the new value appears, while the record stays first
    // although 100 would now sort last.
    other.MoveFirst();
    EXPECT_EQ(other.GetFieldValue("N").lVal, 100);
    db.m_pWorkspace->BeginTrans();
    rs.Edit();
    rs.SetFieldValue("N", COleVariant::Long(200));
    rs.Update();
    other.MoveFirst();
    // Both recordsets share one connection, so the second sees the 200 before it is committed, and
    // the old 100 again after the rollback.
    EXPECT_EQ(other.GetFieldValue("N").lVal, 200);
    db.m_pWorkspace->Rollback();
    other.MoveFirst();
    EXPECT_EQ(other.GetFieldValue("N").lVal, 100);
}

TEST(DaoDatabase, StructureChangesKeepTheCatalogInStep) {
    TempDir dir;
    CDaoDatabase db;
    db.Create(dir.File("ddl.zvdb").c_str());
    CDaoTableDef td(&db);
    td.Create("Old");
    td.CreateField("A", dbText, 20);
    td.CreateField("B", dbLong, 4);
    td.Append();
    td.CreateField("C", dbDouble, 8);
    CDaoFieldInfo c;
    // The whole description is read first and then changed in three places, so that writing it
    // back does not blank the other properties.
    td.GetFieldInfo("C", c, AFX_DAO_ALL_INFO);
    c.m_nOrdinalPosition = 0;
    c.m_strCaption = "Sea";
    c.m_bHidden = TRUE;
    td.SetFieldInfo("C", c);
    td.SetName("New");
    CDaoFieldInfo a;
    td.GetFieldInfo("A", a);
    a.m_strName = "Alpha";
    // C already stands at 0, so position 1 puts this field behind it and leaves B last.
    a.m_nOrdinalPosition = 1;
    td.SetFieldInfo("A", a);
    td.Close();
    db.Close();
    // The file is opened anew, so the checks see the catalog as stored and not as the first table
    // object left it.
    db.Open(dir.File("ddl.zvdb").c_str());
    CDaoTableDefInfo ti;
    // Only the table made here is counted, not the layer's own tables such as zvsys_fields.
    ASSERT_EQ(db.GetTableDefCount(), 1);
    db.GetTableDefInfo(0, ti);
    EXPECT_EQ(ti.m_strName, "New");
    CDaoTableDef t2(&db);
    t2.Open("New");
    std::vector<std::string> names;
    for (int i = 0; i < t2.GetFieldCount(); ++i) {
        CDaoFieldInfo f;
        t2.GetFieldInfo(i, f, AFX_DAO_ALL_INFO);
        names.push_back(f.m_strName.c_str());
        if (f.m_strName == "C") {
            EXPECT_EQ(f.m_strCaption, "Sea");
            EXPECT_TRUE(f.m_bHidden);
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"C", "Alpha", "B"}));
    CDaoRecordset rs(&db);
    rs.Open(dbOpenDynaset, "New");
    CDaoFieldInfo first;
    // A recordset opened on the table by name lists its fields in the changed order too.
    rs.GetFieldInfo(0, first);
    EXPECT_EQ(first.m_strName, "C");
    t2.DeleteField("B");
    EXPECT_EQ(t2.GetFieldCount(), 2);
    // Names of the layer's own tables are refused for user tables, and so are names with a dot.
    EXPECT_EQ(DaoErrorOf([&] { t2.SetName("zvsys_fields"); }), daoerr::InvalidName);
    EXPECT_EQ(DaoErrorOf([&] { t2.SetName("a.b"); }), daoerr::InvalidName);
    // Query definitions keep their SQL.
    CDaoQueryDef q(&db);
    q.Create("Q1", "Select [Alpha] From [New] Where [C] > 1");
    q.Append();
    CDaoQueryDefInfo qi;
    db.GetQueryDefInfo("Q1", qi, AFX_DAO_ALL_INFO);
    EXPECT_EQ(qi.m_strSQL, "Select [Alpha] From [New] Where [C] > 1");
    CDaoQueryDef qp(&db);
    qp.Create("P", "PARAMETERS [Min] Long; Select * From [New] Where [C] > [Min]");
    // The parameters are known as soon as the SQL is given; this query is never appended.
    EXPECT_EQ(qp.GetParameterCount(), 1);
    // The table can be dropped even though the stored query Q1 still names it.
    db.DeleteTableDef("New");
    EXPECT_EQ(db.GetTableDefCount(), 0);
}

TEST(DaoDatabase, PasswordIsHashedAndChecked) {
    TempDir dir;
    std::string path = dir.File("pw.zvdb");
    {
        CDaoDatabase db;
        db.Create(path.c_str());
        // The first argument is the old password, empty for a new file. The new one contains a
        // semicolon on purpose: everything after PWD= has to count as the password, and the part
        // before the semicolon alone must fail.
        db.SetPassword("", "s3cret;x");
    }
    std::string dump = RunShell("sqlite3 '" + path + "' .dump");
    EXPECT_EQ(dump.find("s3cret"), std::string::npos);
    // Yescrypt hashes in the crypt format begin with this marker, so a hash is stored where the
    // plain text is not.
    EXPECT_NE(dump.find("$y$"), std::string::npos);
    CDaoDatabase db;
    for (const char* connect : {"", ";PWD=wrong", ";PWD=s3cret"}) {
        try {
            db.Open(path.c_str(), FALSE, FALSE, connect);
            ADD_FAILURE() << connect;
        } catch (CDaoException& e) {
            EXPECT_EQ(e.m_scode, E_DAO_WRONG_PASSWORD);
            // The message must not repeat the connect string, which would carry the password into
            // whatever shows or logs the error.
            EXPECT_EQ(std::string(e.m_pErrorInfo->m_strDescription).find("PWD"), std::string::npos);
        }
    }
    // The same object opens the file after three refusals, so a failed Open leaves it usable.
    db.Open(path.c_str(), FALSE, FALSE, ";PWD=s3cret;x");
    EXPECT_TRUE(db.HasPassword());
    // Compaction needs the password and keeps it.
    std::string copy = dir.File("pw2.zvdb");
    EXPECT_EQ(DaoErrorOf([&] {
                  CDaoWorkspace::CompactDatabase(path.c_str(), copy.c_str(), nullptr, 0, ";PWD=no");
              }),
              daoerr::InvalidPassword);
    CDaoWorkspace::CompactDatabase(path.c_str(), copy.c_str(), nullptr, 0, ";PWD=s3cret;x");
    CDaoDatabase db2;
    // The copy asks for the password as well; without one it does not open.
    EXPECT_EQ(DaoErrorOf([&] { db2.Open(copy.c_str()); }), daoerr::InvalidPassword);
}

TEST(DaoDatabase, FilesInAFolderWithJapaneseNamesKeepTheirNames) {
    // Callers name files in code-page bytes; the file system and sqlite3 see
    // the same names in UTF-8.
    TempDir dir;
    const std::string folder = dir.File("ラベル 住所録");
    std::filesystem::create_directory(folder);
    // Turns the UTF-8 literals of this source into the code-page bytes that callers of the layer
    // use, for paths as well as for table and field names.
    auto cp = [](const std::string& utf8) { return CString(Utf8ToCp932(utf8)); };
    const CString cpPath = cp(folder + "/顧客.zvdb");
    const CString cpCompact = cp(folder + "/顧客（整理済み）.zvdb");
    // Without this check a conversion that did nothing would let the rest of the test pass without
    // testing anything.
    ASSERT_NE(cpPath.str(), folder + "/顧客.zvdb"); // really code-page bytes
    {
        CDaoDatabase db;
        db.Create(cpPath.c_str());
        EXPECT_EQ(db.GetName(), cpPath);
        CDaoTableDef td(&db);
        td.Create(cp("名簿"));
        td.CreateField(cp("氏名"), dbText, 20);
        td.Append();
        CDaoRecordset rs(&db);
        rs.Open(dbOpenDynaset, cp("名簿"));
        rs.AddNew();
        rs.SetFieldValue(cp("氏名"), COleVariant(cp("山田太郎")));
        rs.Update();
    }
    EXPECT_EQ(DaoErrorOf([&] {
                  // Refusing to create the file a second time shows that the code-page path leads
                  // to the file stored under its UTF-8 name.
                  CDaoDatabase again;
                  again.Create(cpPath.c_str());
              }),
              daoerr::DatabaseExists);
    {
        CDaoDatabase db;
        // The third argument opens the file read-only; the second would ask for exclusive use.
        db.Open(cpPath.c_str(), FALSE, TRUE);
        CDaoRecordset rs(&db);
        rs.Open(dbOpenDynaset, cp("名簿"));
        EXPECT_EQ(rs.GetRecordCount(), 1);
    }
    CDaoWorkspace::CompactDatabase(cpPath.c_str(), cpCompact.c_str());
    // The C locale sorts by bytes, so the name with a point after the shared characters comes
    // before the one with the wide bracket. The exact listing also shows that no side files
    // remain.
    EXPECT_EQ(RunShell("cd '" + folder + "' && LC_ALL=C ls"), "顧客.zvdb\n顧客（整理済み）.zvdb\n");
    for (const char* name : {"/顧客.zvdb", "/顧客（整理済み）.zvdb"})
        EXPECT_EQ(RunShell("sqlite3 -readonly '" + folder + name + "' 'SELECT * FROM \"名簿\"'"),
                  "山田太郎\n")
            << name;
}

TEST(DaoDatabase, OpenModesAndCompaction) {
    TempDir dir;
    std::string path = dir.File("modes.zvdb");
    CDaoDatabase db;
    db.Create(path.c_str());
    EXPECT_EQ(DaoErrorOf([&] {
                  CDaoDatabase again;
                  again.Create(path.c_str());
              }),
              daoerr::DatabaseExists);
    CDaoTableDef td(&db);
    td.Create("T");
    td.CreateField("S", dbText, 50);
    td.Append();
    CDaoRecordset rs(&db);
    rs.Open(dbOpenDynaset, "T");
    for (int i = 0; i < 300; ++i) {
        rs.AddNew();
        rs.SetFieldValue("S", COleVariant(CString("row ") + CString(std::to_string(i))));
        rs.Update();
    }
    rs.Close();
    // A second handle of the same process: read-only only.
    CDaoDatabase ro;
    EXPECT_EQ(DaoErrorOf([&] { ro.Open(path.c_str(), FALSE, FALSE); }), daoerr::FileLocked);
    // The refused open leaves the handle free to try again, and reading beside the open writer is
    // allowed.
    ro.Open(path.c_str(), FALSE, TRUE);
    EXPECT_FALSE(ro.CanUpdate());
    CDaoRecordset rrs(&ro);
    rrs.Open(dbOpenDynaset, "T");
    EXPECT_EQ(rrs.GetRecordCount(), 300);
    EXPECT_FALSE(rrs.CanUpdate());
    // Writing is refused as soon as AddNew is called, not later on Update.
    EXPECT_EQ(DaoErrorOf([&] { rrs.AddNew(); }), daoerr::ReadOnlyDatabase);
    rrs.Close();
    ro.Close();
    db.Close();
    std::string compact = dir.File("compact.zvdb");
    // All handles on the source are closed by now. The comparison that follows asks for rowid by
    // name, because SELECT * leaves it out and a renumbering would go unnoticed.
    CDaoWorkspace::CompactDatabase(path.c_str(), compact.c_str());
    EXPECT_EQ(
        RunShell("sqlite3 '" + compact + "' 'PRAGMA integrity_check; SELECT count(*) FROM T;'"),
        "ok\n300\n");
    // Every row and the catalog come across as they were.
    for (const char* q : {"SELECT rowid, * FROM T", "SELECT * FROM zvsys_fields"})
        EXPECT_EQ(RunShell("sqlite3 '" + compact + "' '" + q + "'"),
                  RunShell("sqlite3 '" + path + "' '" + q + "'"))
            << q;
    // A file that is not a database of this layer.
    std::string junk = dir.File("junk.zvdb");
    FILE* f = fopen(junk.c_str(), "wb");
    fputs("not a database at all, just some text of some length..........", f);
    fclose(f);
    CDaoDatabase bad;
    // A file with foreign contents and a file that is missing give different codes, so callers can
    // tell them apart.
    EXPECT_EQ(DaoErrorOf([&] { bad.Open(junk.c_str()); }), daoerr::CannotOpen);
    EXPECT_EQ(DaoErrorOf([&] { bad.Open(dir.File("missing.zvdb").c_str()); }),
              daoerr::FileNotFound);
}

} // namespace

TEST(DaoVariant, NumbersConvertTheSameWhateverTheCLibraryLocale) {
    // A Qt program hands the user's locale to the C library; the engine's
    // conversions follow its own locale rules, never the C library's.
    for (const char* name : {"C", "de_DE.UTF-8", "ja_JP.UTF-8"}) {
        // A locale that is not installed makes setlocale return null and is skipped; "C" exists
        // everywhere, so at least one round runs.
        if (!std::setlocale(LC_ALL, name))
            continue;
        SCOPED_TRACE(name);
        COleVariant text;
        ASSERT_EQ(
            VariantChangeTypeEx(text, COleVariant::Double(1234.5), LOCALE_INVARIANT, 0, VT_BSTR),
            S_OK);
        // Under the German locale the printf family would write a comma here.
        EXPECT_EQ(text.strVal, "1234.5");
        COleVariant number;
        ASSERT_EQ(VariantChangeTypeEx(number, COleVariant("2.25"), LOCALE_INVARIANT, 0, VT_R8),
                  S_OK);
        // Under that same locale strtod would stop at the point and give 2.
        EXPECT_DOUBLE_EQ(number.dblVal, 2.25);
    }
    // The locale belongs to the whole process and is set back to the one a C program starts with.
    std::setlocale(LC_ALL, "C");
}

// Undo puts deleted records back with their AutoNumber values (and so in
// their old places); a rollback takes records added inside it out of the
// open keyset again.
TEST(DaoRecordset, RestoringAddsAndRolledBackAdds) {
    TempDir dir;
    CDaoDatabase db;
    db.Create(dir.File("restore.zvdb").c_str());
    CDaoTableDef td(&db);
    td.Create("T");
    td.CreateField("Id", dbLong, 4, dbAutoIncrField);
    td.CreateField("S", dbText, 20);
    td.Append();
    CDaoRecordset rs(&db);
    rs.Open(dbOpenDynaset, "T");
    for (const char* s : {"a", "b", "c"}) {
        rs.AddNew();
        rs.SetFieldValue("S", s);
        rs.Update();
    }
    rs.MoveFirst();
    rs.Move(1);
    rs.Delete(); // b, Id 2
    rs.AddNew();
    // The layer assigns AutoNumber values itself, so an ordinary add refuses to have one set, even
    // a number that has become free.
    EXPECT_EQ(DaoErrorOf([&] { rs.SetFieldValue("Id", COleVariant::Long(2)); }), 3164);
    rs.CancelUpdate();
    // This form of add lifts the refusal for one record, so a deleted record can return under its
    // old number.
    rs.AddNewRestoring();
    rs.SetFieldValue("Id", COleVariant::Long(2));
    rs.SetFieldValue("S", "b");
    rs.Update();
    // The bookmark of the last change leads to the record just stored, wherever the cursor was
    // before.
    rs.SetBookmark(rs.GetLastModifiedBookmark());
    EXPECT_EQ(rs.GetFieldValue("Id").lVal, 2);
    rs.AddNew(); // a plain add again refuses the AutoNumber field
    EXPECT_EQ(DaoErrorOf([&] { rs.SetFieldValue("Id", COleVariant::Long(9)); }), 3164);
    rs.CancelUpdate();

    EXPECT_EQ(rs.GetRecordCount(), 3);
    CDaoWorkspace& ws = *db.m_pWorkspace;
    ws.BeginTrans();
    rs.AddNew();
    rs.SetFieldValue("S", "gone");
    rs.Update();
    // The new record joins the open recordset at once, before the commit, and therefore has to
    // leave it again on the rollback.
    EXPECT_EQ(rs.GetRecordCount(), 4);
    ws.Rollback();
    EXPECT_EQ(rs.GetRecordCount(), 3);
    std::string seen;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext())
        seen += (LPCTSTR)rs.GetFieldValue("S").strVal;
    EXPECT_EQ(seen, "abc"); // b, back under its row id, stands where it stood
}

// Text becomes the same double strtod makes of it, for the short decimals a
// quick path takes and the long ones, exponents and signs it leaves alone.
TEST(DaoVariant, NumberTextGivesTheNearestDouble) {
    // The fixed texts sit at the edges: 15 and 16 digits, the largest double and the smallest
    // normal one, a signed zero, and 9007199254740993, which is 2^53 + 1, the first whole number a
    // double cannot hold and so one that must be rounded.
    std::vector<std::string> texts = {"0",
                                      "0.1",
                                      "0.3",
                                      "2.675",
                                      "-0.0",
                                      "+12.5",
                                      "123456789012345",
                                      "1234567890123456",
                                      "9007199254740993",
                                      "0.000000000000001",
                                      "0.0000000000000001",
                                      "999999999999999.9",
                                      "1.7976931348623157e308",
                                      "2.2250738585072014e-308",
                                      "12e3",
                                      ".5",
                                      "5.",
                                      "  42.25  ",
                                      "0001.1000"};
    // Decimals of every length up to 17 digits.
    unsigned long long seed = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 2000; ++i) {
        // The seed is fixed, so a failure can be repeated. Unsigned arithmetic wraps modulo 2^64,
        // which the generator relies on.
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        // The shifts take higher bits, because the low bits of such a generator repeat after a few
        // steps. The length runs from 1 to 17 digits.
        const int digits = 1 + int((seed >> 33) % 17);
        // A point at 0 or at the full length is never written by the loop below, so whole numbers
        // occur among the texts too.
        const int point = int((seed >> 20) % unsigned(digits + 1));
        std::string t;
        unsigned long long r = seed;
        for (int d = 0; d < digits; ++d) {
            if (d == point && d > 0)
                t += '.';
            t += char('0' + (r % 10));
            r = r / 10 ^ (seed >> 7);
        }
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        COleVariant number;
        ASSERT_EQ(VariantChangeTypeEx(number, COleVariant(t.c_str()), LOCALE_INVARIANT, 0, VT_R8),
                  S_OK)
            << t;
        // strtod skips leading blanks by itself, but the sign check below looks at the first
        // character and needs them gone. Trailing blanks simply end its reading.
        std::string plain = t;
        plain.erase(0, plain.find_first_not_of(' '));
        // The comparison is exact on purpose: a result one step beside the nearest double is a
        // failure.
        EXPECT_EQ(number.dblVal, std::strtod(plain.c_str(), nullptr)) << t;
        // Zero and minus zero compare equal, so the sign is checked separately.
        EXPECT_EQ(std::signbit(number.dblVal), plain[0] == '-') << t;
    }
    // The text must be a number as a whole. strtod would take the 12 from "12a", but here the
    // conversion fails; blanks are accepted around a number, not inside it.
    for (const char* t : {"", ".", "1.2.3", "1..2", "12a", "1e", "--1", "1 2"}) {
        COleVariant number;
        EXPECT_NE(VariantChangeTypeEx(number, COleVariant(t), LOCALE_INVARIANT, 0, VT_R8), S_OK)
            << t;
    }
}
