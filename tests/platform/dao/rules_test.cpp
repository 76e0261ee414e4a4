// Table validation rules and action statements: both go through the layer's
// own checks, never around them.
#include "daotestutil.h"

#include "platform/core/codepage.h"

namespace {

CString Description(const std::function<void()>& f) {
    try {
        f();
    } catch (CDaoException& e) {
        return e.m_pErrorInfo->m_strDescription;
    }
    return "(no error)";
}

// People(Name Text(5) required, no zero length; Age Integer 0..150; Price
// Currency; Since, Until dates with a table rule Until >= Since) and
// Orders(Person -> People.Name, Qty), Archive(Name Text(3), Age).
struct RulesFixture : ::testing::Test {
    TempDir dir;
    std::string path = dir.File("rules.zvdb");
    CDaoDatabase db;

    void SetUp() override {
        db.Create(path.c_str());
        CDaoTableDef td(&db);
        td.Create("People");
        CDaoFieldInfo name;
        name.m_strName = "Name";
        name.m_nType = dbText;
        name.m_lSize = 5;
        name.m_bRequired = TRUE;
        td.CreateField(name);
        CDaoFieldInfo age;
        age.m_strName = "Age";
        age.m_nType = dbInteger;
        age.m_strValidationRule = "Between 0 And 150";
        age.m_strValidationText = "Age out of range";
        td.CreateField(age);
        td.CreateField("Price", dbCurrency, 8);
        td.CreateField("Since", dbDate, 8);
        td.CreateField("Until", dbDate, 8);
        td.Append();
        td.SetValidationRule("[Until] >= [Since]");
        td.SetValidationText("The end comes before the start");
        CDaoIndexInfo pk;
        pk.m_strName = "PrimaryKey";
        pk.m_bPrimary = TRUE;
        pk.m_bUnique = TRUE;
        pk.m_fields.push_back({"Name", FALSE});
        td.CreateIndex(pk);
        td.Close();
        CDaoTableDef orders(&db);
        orders.Create("Orders");
        orders.CreateField("Person", dbText, 5);
        orders.CreateField("Qty", dbLong, 4);
        orders.Append();
        db.CreateRelation("PeopleOrders", "People", "Orders", 0, "Name", "Person");
        CDaoTableDef archive(&db);
        archive.Create("Archive");
        archive.CreateField("Name", dbText, 3);
        archive.CreateField("Age", dbInteger, 2);
        archive.Append();
    }

    // The table's rows as the sqlite3 shell prints them.
    std::string Rows(const char* table) {
        return RunShell("sqlite3 '" + path + "' 'SELECT * FROM \"" + table + "\" ORDER BY rowid'");
    }
};

DATE Day(int y, int m, int d) {
    DATE out;
    OleDateFromParts(y, m, d, 0, 0, 0, out);
    return out;
}

TEST_F(RulesFixture, TableValidationRuleRefusesRecordsWithItsText) {
    CDaoRecordset rs(&db);
    rs.Open(dbOpenDynaset, "People");
    // A new record that breaks the rule: refused with 3316 and the table's
    // text; the edit stays in progress and nothing is stored.
    rs.AddNew();
    rs.SetFieldValue("Name", "Ann");
    rs.SetFieldValue("Since", COleVariant::Date(Day(2024, 5, 1)));
    rs.SetFieldValue("Until", COleVariant::Date(Day(2024, 4, 1)));
    EXPECT_EQ(DaoErrorOf([&] { rs.Update(); }), daoerr::ValidationRule);
    EXPECT_EQ(Description([&] { rs.Update(); }), "The end comes before the start");
    EXPECT_EQ(rs.GetEditMode(), CDaoRecordset::dbEditAdd);
    EXPECT_EQ(Rows("People"), "");
    // Corrected, it is stored. Empty dates make the rule Null: allowed.
    rs.SetFieldValue("Until", COleVariant::Date(Day(2024, 6, 1)));
    rs.Update();
    rs.AddNew();
    rs.SetFieldValue("Name", "Bob");
    rs.Update();
    EXPECT_EQ(rs.GetRecordCount(), 2);
    // An edit that breaks it, inside a workspace transaction: refused, and
    // the transaction goes on without the refused write.
    db.m_pWorkspace->BeginTrans();
    rs.MoveFirst();
    rs.Edit();
    rs.SetFieldValue("Since", COleVariant::Date(Day(2025, 1, 1)));
    EXPECT_EQ(DaoErrorOf([&] { rs.Update(); }), daoerr::ValidationRule);
    rs.CancelUpdate();
    rs.Edit();
    rs.SetFieldValue("Age", COleVariant::Short(40));
    rs.Update();
    db.m_pWorkspace->CommitTrans();
    rs.MoveFirst();
    EXPECT_EQ(rs.GetFieldValue("Since").date, Day(2024, 5, 1));
    EXPECT_EQ(rs.GetFieldValue("Age").iVal, 40);
    rs.Close();

    // Rules see currency in its units, and their literals are values, never
    // SQL: a rule holding quotes, a semicolon and "--" compares literally.
    CDaoTableDef td(&db);
    td.Open("People");
    td.SetValidationRule("[Price] < 100 And [Name] <> 'x'';DROP TABLE People;--'");
    td.SetValidationText("");
    rs.Open(dbOpenDynaset, "People");
    struct Case {
        const char* name;
        long long price;
        long code;
    } cases[] = {
        {"Cy1", 995000, 0},
        {"Cy2", 1005000, daoerr::ValidationRule},
        {"x';DROP TABLE People;--", 0, daoerr::TooLong},
    };
    for (auto& c : cases) {
        rs.AddNew();
        long code = DaoErrorOf([&] {
            rs.SetFieldValue("Name", c.name);
            rs.SetFieldValue("Price", COleVariant::Currency(c.price));
            rs.Update();
        });
        EXPECT_EQ(code, c.code) << c.name;
        rs.CancelUpdate();
    }
    // Without a text of its own, the engine's text.
    rs.AddNew();
    rs.SetFieldValue("Name", "Cy3");
    rs.SetFieldValue("Price", COleVariant::Currency(2000000));
    EXPECT_NE(Description([&] { rs.Update(); }).Find("validation rule"), -1);
    rs.CancelUpdate();
    EXPECT_EQ(rs.GetRecordCount(), 3);
    EXPECT_EQ(RunShell("sqlite3 '" + path + "' 'PRAGMA integrity_check'"), "ok\n");
}

TEST_F(RulesFixture, ExecuteEnforcesTheSameRulesAsTheRecordPath) {
    db.Execute("INSERT INTO People (Name, Age, Price) VALUES ('Ann', 30, 12.5)");
    EXPECT_EQ(db.GetRecordsAffected(), 1);
    db.Execute("INSERT INTO [People] ([Name], [Age]) VALUES (\"Bobby\", 140);");
    db.Execute("INSERT INTO Orders (Person, Qty) VALUES ('Ann', 3)");
    const std::string people = Rows("People");
    const std::string orders = Rows("Orders");
    const std::string archive = Rows("Archive");
    ASSERT_EQ(people, "Ann|30|125000||\nBobby|140|||\n");

    // Each refused statement raises the rule's error and leaves every table
    // as it was, even when some records were already written.
    struct Case {
        const char* sql;
        long code;
    } refused[] = {
        {"INSERT INTO People (Name) VALUES (Null)", daoerr::FieldRequired},
        {"INSERT INTO People (Name) VALUES ('')", daoerr::ZeroLengthNotAllowed},
        {"INSERT INTO People (Name) VALUES ('Abcdefg')", daoerr::TooLong},
        {"INSERT INTO People (Name, Age) VALUES ('Cid', 200)", daoerr::ValidationRule},
        {"INSERT INTO People (Name, Since, Until) VALUES ('Cid', #2024-05-01#, #2024-04-01#)",
         daoerr::ValidationRule},
        {"INSERT INTO People (Name) VALUES ('Ann')", daoerr::DuplicateKey},
        {"INSERT INTO People (Name, Age) VALUES ('Cid')", 3346},
        {"INSERT INTO People VALUES ('Cid', 1)", 3346},
        {"INSERT INTO People (Nobody) VALUES (1)", daoerr::FieldNotFound},
        {"INSERT INTO People (Name, Age) VALUES ('Cid', 'old')", daoerr::DataTypeMismatch},
        // Ann would pass at 45; Bobby fails at 155 and takes Ann's change back.
        {"UPDATE People SET Age = Age + 15", daoerr::ValidationRule},
        {"UPDATE People SET Name = Null WHERE Name = 'Bobby'", daoerr::FieldRequired},
        {"UPDATE People SET [People].[Name] = 'Abcdef'", daoerr::TooLong},
        {"UPDATE People SET Until = #2000-01-01#, Since = #2001-01-01# WHERE Age > 100",
         daoerr::ValidationRule},
        {"UPDATE People SET Name = 'Zed' WHERE Name = 'Ann'", daoerr::RelatedRecordsExist},
        {"DELETE FROM People", daoerr::RelatedRecordsExist},
        {"DELETE * FROM People WHERE Name Like 'A*'", daoerr::RelatedRecordsExist},
        {"INSERT INTO Orders (Person, Qty) VALUES ('Zed', 1)", daoerr::RelatedRecordRequired},
        {"UPDATE Orders SET Person = 'Bo' & 'x'", daoerr::RelatedRecordRequired},
        {"INSERT INTO Archive SELECT Name, Age FROM People", daoerr::TooLong},
        // Statements the layer cannot check, or that are not one statement.
        {"SELECT * FROM People", daoerr::InvalidOperation},
        {"UPDATE People INNER JOIN Orders ON People.Name = Orders.Person SET Qty = 1",
         daoerr::InvalidOperation},
        {"DELETE FROM People, Orders", daoerr::InvalidOperation},
        {"DELETE Orders.* FROM People", daoerr::InvalidOperation},
        {"DELETE FROM People WHERE Name = 'Bobby'; DROP TABLE People", daoerr::SyntaxError},
        {"INSERT INTO Orders (Qty) VALUES (1); DELETE FROM Orders", daoerr::SyntaxError},
        {"PARAMETERS [n] Long; DELETE FROM Orders WHERE Qty = [n]", 3061},
        {"CREATE TABLE X (a INTEGER)", daoerr::InvalidOperation},
        // The catalog is not a table of the database.
        {"DELETE FROM zvsys_fields", daoerr::TableNotFound},
        {"UPDATE zvsys_tables SET validation_rule = Null", daoerr::TableNotFound},
    };
    for (auto& c : refused) {
        EXPECT_EQ(DaoErrorOf([&] { db.Execute(c.sql); }), c.code) << c.sql;
        EXPECT_EQ(Rows("People"), people) << c.sql;
        EXPECT_EQ(Rows("Orders"), orders) << c.sql;
        EXPECT_EQ(Rows("Archive"), archive) << c.sql;
    }
    CDaoTableDef td(&db);
    td.Open("People");
    EXPECT_EQ(td.GetValidationRule(), "[Until] >= [Since]");
    EXPECT_EQ(td.GetFieldCount(), 5);

    // Accepted statements: values in the fields' units (currency scaled),
    // expressions over the record, criteria with wildcards and dates.
    db.Execute("UPDATE People SET Price = Price * 2, Age = Age + 1 WHERE Name Like 'A?n'");
    EXPECT_EQ(db.GetRecordsAffected(), 1);
    db.Execute("UPDATE People SET Since = #2024-03-05 13:04:05#, Until = #2024-03-06# "
               "WHERE Name = 'Bobby'");
    CDaoRecordset rs(&db);
    rs.Open(dbOpenDynaset, "Select * From [People] Where [Since] = #2024-03-05 13:04:05#");
    ASSERT_EQ(rs.GetRecordCount(), 1) << "a date-time criterion keeps its seconds";
    EXPECT_EQ(rs.GetFieldValue("Name").strVal, "Bobby");
    rs.Close();
    EXPECT_EQ(RunShell("sqlite3 '" + path + "' 'SELECT Name, Age, Price FROM People'"),
              "Ann|31|250000\nBobby|140|\n");
    db.Execute("INSERT INTO Archive (Name, Age) SELECT Name, Age FROM People WHERE Age < 100");
    EXPECT_EQ(db.GetRecordsAffected(), 1);
    db.Execute("DELETE FROM Orders WHERE Person = 'Ann' And Qty = 3");
    EXPECT_EQ(db.GetRecordsAffected(), 1);
    db.Execute("DELETE FROM People WHERE Age > 100");
    EXPECT_EQ(db.GetRecordsAffected(), 1);
    EXPECT_EQ(Rows("People"), "Ann|31|250000||\n");
    EXPECT_EQ(Rows("Archive"), "Ann|31\n");

    // Inside a workspace transaction a refused statement takes back only its
    // own records.
    db.m_pWorkspace->BeginTrans();
    db.Execute("INSERT INTO Orders (Person, Qty) VALUES ('Ann', 7)");
    EXPECT_NE(DaoErrorOf([&] { db.Execute("INSERT INTO Orders (Person) VALUES ('Nobody')"); }), 0);
    db.m_pWorkspace->CommitTrans();
    EXPECT_EQ(Rows("Orders"), "Ann|7\n");
}

TEST(DaoExecute, AutoNumbersAndReadOnlyFiles) {
    TempDir dir;
    std::string path = dir.File("auto.zvdb");
    {
        CDaoDatabase db;
        db.Create(path.c_str());
        CDaoTableDef td(&db);
        td.Create("T");
        td.CreateField("Id", dbLong, 4, dbAutoIncrField);
        td.CreateField("S", dbText, 10);
        td.Append();
        db.Execute("INSERT INTO T (Id, S) VALUES (10, 'ten')");
        db.Execute("INSERT INTO T (S) VALUES ('next')");
        db.Execute("INSERT INTO T VALUES (Null, 'numbered')");
        EXPECT_EQ(DaoErrorOf([&] { db.Execute("INSERT INTO T (Id, S) VALUES (10, 'again')"); }),
                  daoerr::DuplicateKey);
        EXPECT_EQ(DaoErrorOf([&] { db.Execute("UPDATE T SET Id = 5"); }), 3164);
        EXPECT_EQ(RunShell("sqlite3 '" + path + "' 'SELECT Id, S FROM T'"),
                  "10|ten\n11|next\n12|numbered\n");
    }
    CDaoDatabase ro;
    ro.Open(path.c_str(), FALSE, TRUE);
    EXPECT_EQ(DaoErrorOf([&] { ro.Execute("DELETE FROM T"); }), daoerr::ReadOnlyDatabase);
}

} // namespace
