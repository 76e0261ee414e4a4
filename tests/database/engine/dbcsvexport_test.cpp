/*
 * Runs the CSV export over a real temporary database and judges the file by its raw bytes and by
 * what Python's csv module reads from it. The Source double stands in for the record window: it
 * passes on the fixture's recordset, limits columns and records when asked, and notes the calls
 * that report a failure or restore the current record. The fixture's four records cover quotes,
 * Null, empty text, and a comma with a line break inside a cell. Variants of Source then make the
 * export fail at chosen points, to show what remains on disk.
 */
#include "database/engine/dbcsvexport.h"

#include "platform/dao/daorecordset.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

struct Doc : CDBDocumentBase {
    CDaoDatabase* db = nullptr;
    CString BooleanToText(BOOL v) const override { return v ? "Yes" : "No"; }
    CDaoDatabase* GetDatabase() const override { return db; }
    CDaoTableDef* GetTableDef() const override { return nullptr; }
    void ReportDaoException(CDaoException&) override {}
};

// A record list over a recordset: all columns and records unless selected.
struct Source : CDBCsvSource {
    Doc doc;
    // Borrowed, not owned. It must be set before the column methods are called, since they use it
    // without a check.
    CDaoRecordset* rs = nullptr;
    std::vector<int> selected;
    std::vector<int> marked; // record numbers
    int failures = 0;
    bool restored = false;
    int GetSourceKind() const override { return 1; }
    CDBDocumentBase* GetDocument() override { return &doc; }
    CDaoRecordset* GetRecordset() override { return rs; }
    int GetColumnCount() const override { return rs->GetFieldCount(); }
    CString GetFieldDisplayName(int c) const override {
        CDaoFieldInfo f;
        rs->GetFieldInfo(c, f);
        return f.m_strName;
    }
    CString GetFieldName(int c) const override { return GetFieldDisplayName(c); }
    BOOL HasTextForm(int c) const override {
        CDaoFieldInfo f;
        rs->GetFieldInfo(c, f);
        return DBFieldHasTextForm(f);
    }
    std::vector<int> GetSelectedColumns() const override { return selected; }
    std::vector<COleVariant> GetRecordBookmarks() const override {
        std::vector<COleVariant> out;
        int i = 0;
        // MoveFirst is an error in DAO when there are no records, so an empty table returns early
        // with no bookmarks.
        if (rs->GetRecordCount() == 0)
            return out;
        // i is the zero-based position in recordset order, so marked = {1, 3} picks the second and
        // fourth records. The walk ends at EOF, which is why the current record has to be restored
        // afterwards.
        for (rs->MoveFirst(); !rs->IsEOF(); rs->MoveNext(), ++i)
            if (marked.empty() || std::find(marked.begin(), marked.end(), i) != marked.end())
                out.push_back(rs->GetBookmark());
        return out;
    }
    void RestoreCurrentRecord() override { restored = true; }
    void ReportSaveFailure(const CString&) override { ++failures; }
};

std::string Hex(const std::string& s) {
    static const char* d = "0123456789abcdef";
    std::string out;
    // The bytes must be unsigned: a negative char would give a negative index into the digits. For
    // example, 0x93 gives 9 from the shift and 3 from the mask.
    for (unsigned char c : s) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

// Cells as python's csv module reads them, each as the hex of its code-page bytes.
std::string ReadWithPython(const std::string& path) {
    // newline='' stops Python from translating the line break inside a quoted cell. Hex output
    // keeps code-page bytes out of the comparison of the two strings.
    std::string cmd =
        "/usr/bin/python3 -c \"import csv,json,sys; rows=list(csv.reader(open(sys.argv[1], "
        "encoding='cp932', newline=''))); "
        "print(json.dumps([[c.encode('cp932').hex() for c in r] for r in rows]))\" '" +
        path + "'";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

// Builds the same text that json.dumps and print produce, including the ", " separators and the
// final newline. One row with the cell A becomes [["41"]].
std::string Expected(const std::vector<std::vector<std::string>>& rows) {
    std::string out = "[";
    for (size_t r = 0; r < rows.size(); ++r) {
        out += r ? ", [" : "[";
        for (size_t c = 0; c < rows[r].size(); ++c)
            out += (c ? ", \"" : "\"") + Hex(rows[r][c]) + "\"";
        out += "]";
    }
    return out + "]\n";
}

// Binary mode keeps the \r\n pairs as they are in the file, so tests can check line endings.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

class CsvExport : public ::testing::Test {
protected:
    void SetUp() override {
        saved = NlsUserLocale();
        // The process id and the test name keep tests that run at the same time out of each
        // other's folders.
        dir = (std::filesystem::temp_directory_path() /
               ("zvcsv-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                  .string();
        std::filesystem::create_directories(dir);
        db.Create((dir + "/c.zvdb").c_str());
        CDaoTableDef td(&db);
        td.Create("T");
        CDaoFieldInfo name;
        name.m_strName = "Name";
        name.m_nType = dbText;
        name.m_lSize = 50;
        // Lets the third record hold empty text as a value distinct from the Null in the second, a
        // difference the export has to show.
        name.m_bAllowZeroLength = TRUE;
        td.CreateField(name);
        td.CreateField("Qty", dbLong, 4);
        td.CreateField("Ok", dbBoolean, 1);
        td.CreateField("Pic", dbLongBinary, 0);
        td.CreateField("Price", dbDouble, 8);
        td.Append();
        rs.m_pDatabase = &db;
        rs.Open(dbOpenDynaset, "T");
        auto add = [&](COleVariant n, long q, bool ok, double price) {
            rs.AddNew();
            rs.SetFieldValue("Name", n);
            rs.SetFieldValue("Qty", COleVariant::Long(q));
            rs.SetFieldValue("Ok", COleVariant::Bool(ok));
            // Each record gets picture bytes, so an empty Pic cell in the output comes from the
            // field's type and not from missing data.
            rs.SetFieldValue("Pic", COleVariant::Bytes({1, 2, 3}));
            rs.SetFieldValue("Price", COleVariant::Double(price));
            rs.Update();
        };
        add(COleVariant("He said \"hi\""), 5, true, 1.5);
        add(COleVariant::Null(), 6, false, 1234.25);
        add(COleVariant(""), 7, true, -2);
        // The comma and the line break belong to the cell, so this record reads back as one row
        // only if the export quotes the text.
        add(COleVariant("\x93\xfa\x96\x7b,\x83\x5c\r\nline"), 8, false, 0);
        src.rs = &rs;
        src.doc.db = &db;
    }
    void TearDown() override {
        // The recordset closes before its database, and both close before the folder is deleted.
        // The locale is put back because it applies beyond this test.
        rs.Close();
        db.Close();
        std::filesystem::remove_all(dir);
        NlsSetUserLocale(saved);
    }
    NlsLocale saved;
    std::string dir;
    CDaoDatabase db;
    CDaoRecordset rs;
    Source src;
};

TEST_F(CsvExport, WritesWhatAnIndependentParserReadsBack) {
    CDBCsvExport ex;
    ex.SetDocument(&src);
    std::string path = dir + "/out.csv";
    ex.SetPath(path.c_str());
    ASSERT_TRUE(ex.Export());
    EXPECT_TRUE(src.restored);
    std::string bytes = ReadFile(path);
    // rfind with position 0 can match only at the start of the file, so this checks the beginning
    // without searching the rest.
    EXPECT_EQ(bytes.rfind("\"Name\",\"Qty\",\"Ok\",\"Pic\",\"Price\"\r\n\"He said", 0), 0u);
    EXPECT_NE(bytes.find("\"He said \"\"hi\"\"\",5,Yes,,1.5\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("\r\n,6,No,,1234.25\r\n"), std::string::npos); // Null text: nothing
    EXPECT_NE(bytes.find("\r\n\"\",7,Yes,,-2\r\n"), std::string::npos); // empty text: two quotes
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    // Python reads a bare cell and a pair of quotes alike as an empty string, so the Null and
    // empty records look the same here. The byte checks above tell them apart.
    EXPECT_EQ(ReadWithPython(path),
              Expected({{"Name", "Qty", "Ok", "Pic", "Price"},
                        {"He said \"hi\"", "5", "Yes", "", "1.5"},
                        {"", "6", "No", "", "1234.25"},
                        {"", "7", "Yes", "", "-2"},
                        {"\x93\xfa\x96\x7b,\x83\x5c\r\nline", "8", "No", "", "0"}}));
}

TEST_F(CsvExport, DecimalCommaIsQuotedSelectionsAndFailures) {
    NlsLocale comma = NlsLocale::C();
    comma.decimal = ",";
    comma.thousand = ".";
    NlsSetUserLocale(comma);
    // Brings {4, 1} into column order, which puts Qty before Price in the expected header.
    src.selected = {4, 1};
    std::sort(src.selected.begin(), src.selected.end());
    src.marked = {1, 3};
    CDBCsvExport ex;
    ex.SetDocument(&src);
    std::string path = dir + "/sel.csv";
    ex.SetPath(path.c_str());
    ASSERT_TRUE(ex.Export());
    // With a decimal comma, 1234.25 becomes 1234,25 and must be quoted, or it would split into two
    // cells. 6, 8 and 0 contain no comma and stay bare. The thousands separator does not appear.
    EXPECT_EQ(ReadFile(path), "\"Qty\",\"Price\"\r\n6,\"1234,25\"\r\n8,0\r\n");
    // Nothing open: nothing written.
    struct None : Source {
        // none.rs is still null, so the export has to stop at the source kind before it asks for
        // columns or records.
        int GetSourceKind() const override { return 0; }
    } none;
    ex.SetDocument(&none);
    EXPECT_FALSE(ex.Export());
    // A folder that does not exist: the failure is reported and no file is left.
    ex.SetDocument(&src);
    std::string bad = dir + "/missing/x.csv";
    ex.SetPath(bad.c_str());
    EXPECT_FALSE(ex.Export());
    // The count on src is exactly one, so the failed save was reported once.
    EXPECT_EQ(src.failures, 1);
    EXPECT_FALSE(std::filesystem::exists(bad));
}

TEST_F(CsvExport, AReadFailureLeavesTheOldFileUntouched) {
    // The second column's field cannot be read: the first record's line is cut.
    struct Broken : Source {
        // Only the field name is replaced. The display name and the text-form check still go
        // through the column index, so the header can be built and the failure comes when a value
        // is read.
        CString GetFieldName(int c) const override {
            return c == 1 ? CString("NoSuchField") : Source::GetFieldName(c);
        }
    } broken;
    broken.rs = &rs;
    broken.doc.db = &db;
    std::string path = dir + "/keep.csv";
    std::ofstream(path, std::ios::binary) << "good,old\r\n";
    CDBCsvExport ex;
    ex.SetDocument(&broken);
    ex.SetPath(path.c_str());
    EXPECT_FALSE(ex.Export());
    EXPECT_EQ(ReadFile(path), "good,old\r\n");
    // Counts what is in the folder apart from the fixture's database. keep.csv should be the one
    // file found.
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir))
        files += e.path().extension() != ".zvdb";
    EXPECT_EQ(files, 1); // no temporary file left beside it
}

TEST_F(CsvExport, EmptyTableGivesTheHeaderOnly) {
    rs.Close();
    CDaoTableDef td(&db);
    td.Create("Empty");
    td.CreateField("A", dbText, 10);
    td.Append();
    // src points at this same recordset object, so opening it on another table is enough to change
    // what is exported.
    rs.Open(dbOpenDynaset, "Empty");
    CDBCsvExport ex;
    ex.SetDocument(&src);
    std::string path = dir + "/e.csv";
    ex.SetPath(path.c_str());
    ASSERT_TRUE(ex.Export());
    EXPECT_EQ(ReadFile(path), "\"A\"\r\n");
}

} // namespace
