/*
 * Checks the conversion of Jet .mdb files into databases of this layer. Fixture files are
 * converted into a temporary folder, then compared with the source by an outside script and opened
 * again through the layer. Damaged, locked or cancelled conversions must raise the expected error
 * and leave no output file behind. The rebuilding of relations and query texts is tested on
 * hand-written rows, without any .mdb file. The limits put on a conversion are checked as plain
 * numbers and also bound the wait for the damaged files.
 */
#include "daotestutil.h"

#include "platform/core/codepage.h"
#include "platform/dao/jetimport.h"
#include "platform/dao/jetschema.h"

#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

const std::string kJet = ZV_TEST_DATA_DIR "/jet/";

// Returns the script's whole output, "OK" and a newline when both files agree. Error output is
// merged in, so a script failure shows up in the failed check. The paths stand in single quotes
// and must hold none themselves.
std::string Compare(const std::string& mdb, const std::string& converted) {
    // Debian's python with its sqlite3 module, whatever python PATH finds.
    return RunShell("/usr/bin/python3 '" + std::string(ZV_TEST_SOURCE_DIR) + "/compare_jet.py' '" +
                    mdb + "' '" + converted + "' 2>&1");
}

TEST(JetImport, EachFixtureConvertsToWhatMdbtoolsPrints) {
    for (const char* name :
         {"V1997-test.mdb", "V2000-test.mdb", "V2000-numeric.mdb", "V2000-empty.mdb"}) {
        // A new folder for each fixture, because the output name repeats and converting onto an
        // existing file is refused.
        TempDir dir;
        std::string out = dir.File("converted.zvdb");
        DaoConvertJetDatabase((kJet + name).c_str(), out.c_str());
        EXPECT_EQ(Compare(kJet + name, out), "OK\n") << name;
        // The result opens as a database of this layer and passes the integrity check.
        CDaoDatabase db;
        db.Open(out.c_str());
        EXPECT_EQ(RunShell("sqlite3 '" + out + "' 'PRAGMA integrity_check'"), "ok\n");
    }
}

TEST(JetImport, ConvertsInAFolderWithJapaneseNames) {
    TempDir dir;
    const std::string folder = dir.File("旧データ");
    std::filesystem::create_directory(folder);
    std::filesystem::copy_file(kJet + "V1997-test.mdb", folder + "/住所録.mdb");
    // The layer takes paths in code page 932, while the file system calls and shell commands here
    // use UTF-8, so the same path is kept in both forms.
    const CString mdb(Utf8ToCp932(folder + "/住所録.mdb"));
    const CString out = DaoJetConvertedPath(mdb.c_str());
    EXPECT_EQ(out.str(), Utf8ToCp932(folder + "/住所録.zvdb"));
    DaoConvertJetDatabase(mdb.c_str(), out.c_str());
    // Listing the folder proves that the output got its proper Japanese name and that nothing else
    // was left there. LC_ALL=C sorts by bytes, which puts .mdb before .zvdb.
    EXPECT_EQ(RunShell("cd '" + folder + "' && LC_ALL=C ls"), "住所録.mdb\n住所録.zvdb\n");
    EXPECT_EQ(Compare(folder + "/住所録.mdb", folder + "/住所録.zvdb"), "OK\n");
}

TEST(JetImport, PasswordProtectedFileConvertsOnlyWithItsPassword) {
    std::string mdb = kJet + "password-V2000_with-password.mdb";
    EXPECT_EQ(DaoJetPassword(mdb.c_str()), "password");
    EXPECT_EQ(DaoJetPassword((kJet + "V2000-test.mdb").c_str()), "");
    TempDir dir;
    std::string out = dir.File("pw.zvdb");
    // No password, one that differs only in case, and one that is a letter short: the comparison
    // must be exact and cover the full length.
    for (const char* wrong : {"", ";PWD=Password", ";PWD=passwor"})
        EXPECT_EQ(DaoErrorOf([&] { DaoConvertJetDatabase(mdb.c_str(), out.c_str(), wrong); }),
                  daoerr::InvalidPassword)
            << wrong;
    EXPECT_FALSE(std::filesystem::exists(out));
    // Reuses the output path of the refused attempts, which works because they left no file there.
    DaoConvertJetDatabase(mdb.c_str(), out.c_str(), ";PWD=password");
    EXPECT_EQ(Compare(mdb, out), "OK\n");
    // The converted file keeps the password.
    CDaoDatabase db;
    EXPECT_EQ(DaoErrorOf([&] { db.Open(out.c_str()); }), daoerr::InvalidPassword);
    db.Open(out.c_str(), FALSE, TRUE, ";PWD=password");
    // Converting again onto an existing file is refused.
    EXPECT_EQ(DaoErrorOf([&] { DaoConvertJetDatabase(mdb.c_str(), out.c_str(), ";PWD=password"); }),
              daoerr::DatabaseExists);
}

TEST(JetImport, MalformedInputIsRefused) {
    TempDir dir;
    std::string junk = dir.File("junk.mdb");
    FILE* f = fopen(junk.c_str(), "wb");
    // One block of zeros with the format's signature at offset 4, so it gets past a check of the
    // signature but has no usable content.
    std::string bytes(4096, '\0');
    bytes.replace(4, 15, "Standard Jet DB");
    bytes[1] = 1;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    EXPECT_NE(DaoErrorOf([&] { DaoConvertJetDatabase(junk.c_str(), dir.File("j.zvdb").c_str()); }),
              0);
    std::string text = dir.File("text.mdb");
    f = fopen(text.c_str(), "wb");
    fputs("hello", f);
    fclose(f);
    EXPECT_EQ(DaoErrorOf([&] { DaoConvertJetDatabase(text.c_str(), dir.File("t.zvdb").c_str()); }),
              daoerr::CannotOpen);
    EXPECT_EQ(DaoJetConvertedPath("/a/b/Data.mdb"), "/a/b/Data.zvdb");

    // A Jet 3 file with 31 bytes of 0xFF pushed into a data page: the reader
    // of mdbtools runs away with memory on it. The conversion runs apart from
    // this process, so it ends with an error and leaves no file behind.
    std::ifstream src(kJet + "V1997-test.mdb", std::ios::binary);
    std::string good((std::istreambuf_iterator<char>(src)), std::istreambuf_iterator<char>());
    // Keeps the cut inside the file: substr throws when its start lies beyond the end.
    ASSERT_GT(good.size(), 61068u);
    std::string bad = good.substr(0, 61068) + std::string(31, '\xff') + good.substr(61068);
    std::string hostile = dir.File("hostile.mdb");
    // The unnamed stream closes at the end of this statement, so the bytes are on file before the
    // conversion reads them.
    std::ofstream(hostile, std::ios::binary) << bad;
    std::string out = dir.File("hostile.zvdb");
    EXPECT_EQ(DaoErrorOf([&] { DaoConvertJetDatabase(hostile.c_str(), out.c_str()); }),
              daoerr::CannotOpen);
    EXPECT_FALSE(std::filesystem::exists(out));
    // Nor any temporary file: only the inputs are left in the folder.
    for (const auto& e :
         std::filesystem::directory_iterator(std::filesystem::path(out).parent_path()))
        EXPECT_EQ(e.path().extension(), ".mdb") << e.path();
}

// The fixtures hold no user relations or queries, so the rebuilding from the
// system tables' rows is shown with rows of the shapes the engine writes.
TEST(JetImport, RelationsFromTheirRows) {
    // Values per row: relation name, attributes, field position, foreign table and field, then
    // table and field. The two OrdersLines rows are given in the wrong order, position 1 before 0,
    // and must come out as one relation with No first and Year second. The nameless row is
    // dropped, so four rows make two relations.
    std::vector<JetRelationRow> rows = {
        {"OrdersLines", 0x1100, 1, "Lines", "OrderYear", "Orders", "Year"},
        {"PeopleOrders", 0, 0, "Orders", "Person", "People", "Name"},
        {"OrdersLines", 0x1100, 0, "Lines", "OrderNo", "Orders", "No"},
        {"", 0, 0, "X", "Y", "Z", "W"},
    };
    auto rels = JetRelationsFromRows(rows);
    ASSERT_EQ(rels.size(), 2u);
    EXPECT_EQ(rels[0].m_strName, "OrdersLines");
    EXPECT_EQ(rels[0].m_strTable, "Orders");
    EXPECT_EQ(rels[0].m_strForeignTable, "Lines");
    EXPECT_EQ(rels[0].m_lAttributes, dbRelationUpdateCascade | dbRelationDeleteCascade);
    ASSERT_EQ(rels[0].m_nFields, 2);
    EXPECT_EQ(rels[0].m_fields[0].m_strName, "No");
    EXPECT_EQ(rels[0].m_fields[0].m_strForeignName, "OrderNo");
    EXPECT_EQ(rels[0].m_fields[1].m_strName, "Year");
    EXPECT_EQ(rels[1].m_fields.size(), 1u);
}

TEST(JetImport, QuerySqlFromItsRows) {
    using R = JetQueryRow;
    // The first number of a row tells which part of the statement it feeds: 0 the kind of query, 5
    // a table, 6 a column, 7 a join, 8 the criteria, 9 the grouping, 11 the order. In the first
    // case {3, 0x2} yields DISTINCT, {7, 2} a LEFT JOIN and {11, "D"} a DESC; in the second {2, 4,
    // "Least"} yields the Long parameter and {3, 0x11, "10"} both the star and TOP 10.
    struct Case {
        const char* what;
        std::vector<R> rows;
        // Empty when the rows cannot be rebuilt into a statement, as for a crosstab or a join that
        // names a table not listed.
        const char* sql;
    } cases[] = {
        {"select with join, criteria and order",
         {{0, 1, "", "", ""},
          {3, 0x2, "", "", ""},
          {5, 0, "People", "", ""},
          {5, 0, "Orders", "o", ""},
          {6, 0, "", "", "People.Name"},
          {6, 0, "Total", "", "Sum(o.Qty)"},
          {7, 2, "People", "o", "People.Name = o.Person"},
          {8, 0, "", "", "People.Name Like 'A*'"},
          {9, 0, "", "", "People.Name"},
          {11, 0, "D", "", "People.Name"}},
         "SELECT DISTINCT People.Name, Sum(o.Qty) AS [Total]\nFROM [People] LEFT JOIN [Orders] AS "
         "[o] ON (People.Name = o.Person)\nWHERE People.Name Like 'A*'\nGROUP BY "
         "People.Name\nORDER BY People.Name DESC;"},
        {"star, top and parameters",
         {{0, 1, "", "", ""},
          {2, 4, "Least", "", ""},
          {3, 0x11, "10", "", ""},
          {5, 0, "People", "", ""},
          {8, 0, "", "", "Age >= [Least]"}},
         "PARAMETERS [Least] Long;\nSELECT TOP 10 *\nFROM [People]\nWHERE Age >= [Least];"},
        {"update",
         {{0, 4, "", "", ""},
          {5, 0, "People", "", ""},
          {6, 0, "", "Age", "Age + 1"},
          {8, 0, "", "", "Name = 'Ann'"}},
         "UPDATE [People]\nSET [Age] = Age + 1\nWHERE Name = 'Ann';"},
        {"delete",
         {{0, 5, "", "", ""}, {5, 0, "Orders", "", ""}, {6, 0, "", "", "Orders.*"}},
         "DELETE Orders.*\nFROM [Orders];"},
        {"append",
         {{0, 3, "", "", ""},
          {1, 0, "Archive", "", ""},
          {5, 0, "People", "", ""},
          {6, 0, "", "Name", "People.Name"}},
         "INSERT INTO [Archive] ([Name])\nSELECT People.Name\nFROM [People];"},
        {"crosstab is left out", {{0, 6, "", "", ""}, {5, 0, "People", "", ""}}, ""},
        {"no table", {{0, 1, "", "", ""}, {6, 0, "", "", "1"}}, ""},
        {"join of an unknown table",
         {{0, 1, "", "", ""}, {5, 0, "A", "", ""}, {6, 0, "", "", "*"}, {7, 1, "A", "B", "x"}},
         ""},
        {"append into another database",
         {{0, 3, "", "", ""}, {1, 0, "T", "C:\\other.mdb", ""}, {5, 0, "A", "", ""}},
         ""},
    };
    for (auto& c : cases)
        EXPECT_EQ(JetQuerySql(c.rows), c.sql) << c.what;

    // A rebuilt select opens as a query of the layer.
    TempDir dir;
    CDaoDatabase db;
    db.Create(dir.File("q.zvdb").c_str());
    CDaoTableDef people(&db);
    people.Create("People");
    people.CreateField("Name", dbText, 10);
    people.CreateField("Age", dbLong, 4);
    people.Append();
    CDaoTableDef orders(&db);
    orders.Create("Orders");
    orders.CreateField("Person", dbText, 10);
    orders.CreateField("Qty", dbLong, 4);
    orders.Append();
    db.Execute("INSERT INTO People (Name, Age) VALUES ('Ann', 30)");
    db.Execute("INSERT INTO People (Name, Age) VALUES ('Bob', 40)");
    db.Execute("INSERT INTO Orders (Person, Qty) VALUES ('Ann', 2)");
    db.Execute("INSERT INTO Orders (Person, Qty) VALUES ('Ann', 3)");
    CDaoQueryDef q(&db);
    // Runs the text rebuilt from the first case against real tables. Criteria 'A*' drops Bob, and
    // Ann's two orders of 2 and 3 are grouped into one row with a Total of 5.
    q.Create("Totals", JetQuerySql(cases[0].rows));
    q.Append();
    CDaoRecordset rs(&db);
    rs.Open(dbOpenSnapshot, "Totals");
    ASSERT_EQ(rs.GetRecordCount(), 1);
    EXPECT_EQ(rs.GetFieldValue("Name").strVal, "Ann");
    EXPECT_EQ(rs.GetFieldValue("Total").lVal, 5);
}

} // namespace

namespace {

std::string HostileJet(const char* name) {
    return std::string(ZV_TEST_DATA_DIR "/hostile/") + name;
}

} // namespace

TEST(JetImport, DamagedFilesEndInAnErrorWithinTheirLimits) {
    // A column read that fails, a reader crash, a reader that allocates and spins:
    // each ends with 3049 and no file, the last one within the processor time
    // DaoJetConversionLimits gives a file of its size (a few seconds).
    // The bound: the child's limits for the file's size (processor time and memory,
    // DaoJetConversionLimits). Wall time also waits for a busy machine and the
    // sanitizer build, so it is only checked as a hang guard.
    TempDir dir;
    for (const char* name : {"null_columns.mdb", "reader_crash.mdb", "reader_runaway.mdb"}) {
        const std::string out = dir.File((std::string(name) + ".zvdb").c_str());
        const DaoJetLimits limits =
            DaoJetConversionLimits(std::filesystem::file_size(HostileJet(name)));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(DaoErrorOf([&] { DaoConvertJetDatabase(HostileJet(name).c_str(), out.c_str()); }),
                  daoerr::CannotOpen)
            << name;
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        // Generous on purpose: a limit of 5 processor seconds allows 50 seconds of wall time.
        EXPECT_LT(took.count(), 4.0 * double(limits.cpuSeconds) + 30) << name;
        EXPECT_FALSE(std::filesystem::exists(out)) << name;
        EXPECT_FALSE(std::filesystem::exists(out + ".part")) << name;
    }
    // The failed column read is refused by the conversion itself, not by its crash.
    const std::string out = dir.File("direct.zvdb");
    // Runs the conversion inside the test process, so the error has to be raised by the code
    // itself; a crash here would end the test program.
    EXPECT_EQ(DaoErrorOf([&] {
                  DaoConvertJetDatabaseInProcess(HostileJet("null_columns.mdb").c_str(),
                                                 out.c_str());
              }),
              daoerr::CannotOpen);
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(JetImport, LimitsGrowWithTheFile) {
    constexpr std::uint64_t kMB = 1 << 20;
    // From 0 to 10 MB the limits grow by 20 seconds and 320 MB, which is 2 seconds and 32 MB for
    // each megabyte. At that rate 200 MB would give 405 seconds and 6656 MB, but 300 and 4096 are
    // expected, so both are capped. The 140197 bytes, about 0.13 MB, add 2 full seconds but only 4
    // MB: time counts a started megabyte as whole, memory does not.
    const struct {
        std::uint64_t bytes, seconds, dataMB;
    } table[] = {{0, 5, 256}, {140197, 7, 260}, {10 * kMB, 25, 576}, {200 * kMB, 300, 4096}};
    for (const auto& t : table) {
        const DaoJetLimits l = DaoJetConversionLimits(t.bytes);
        EXPECT_EQ(l.cpuSeconds, t.seconds) << t.bytes;
        // The integer division drops the part below a full megabyte.
        EXPECT_EQ(l.dataBytes / kMB, t.dataMB) << t.bytes;
    }
}

TEST(JetImport, ProgressIsReportedAndCancelLeavesNothing) {
    TempDir dir;
    const std::string mdb = kJet + "V2000-test.mdb";
    std::vector<std::pair<int, int>> seen;
    const std::string out = dir.File("progress.zvdb");
    // The callback's return value decides whether the conversion goes on: true continues, false
    // cancels.
    DaoConvertJetDatabase(mdb.c_str(), out.c_str(), "", [&](int done, int total) {
        seen.push_back({done, total});
        return true;
    });
    ASSERT_TRUE(std::filesystem::exists(out));
    // Must stop the test when nothing was reported, since back() on an empty vector is undefined.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().first, seen.back().second);
    EXPECT_GT(seen.back().second, 1);
    // Equal neighbours are allowed; the count may stand still but not go back.
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_GE(seen[i].first, seen[i - 1].first);

    // Cancelled at the first report: 3059, and neither the file nor its temporary.
    const std::string cancelled = dir.File("cancelled.zvdb");
    int calls = 0;
    EXPECT_EQ(DaoErrorOf([&] {
                  DaoConvertJetDatabase(mdb.c_str(), cancelled.c_str(), "", [&](int, int) {
                      ++calls;
                      return false;
                  });
              }),
              daoerr::Canceled);
    // A single call shows that the first false is obeyed at once, with no further report.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(std::filesystem::exists(cancelled));
    EXPECT_FALSE(std::filesystem::exists(cancelled + ".part"));
}
