// The text import against Python's csv module: each file of the table is
// imported into a fresh database and the stored rows are compared with what
// csv.reader reads (values cut to 255 code-page bytes and 255 columns, as the
// import stores them).
#include "database/window/dbtextimport.h"

#include "platform/core/codepage.h"
#include "platform/core/editor_services.h"
#include "platform/core/services.h"
#include "platform/dao/dao.h"
#include "platform/dao/daorecordset.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <fstream>

namespace {

// Test sources hold Japanese text as UTF-8; this gives the CP932 bytes that a Shift_JIS file would
// contain.
std::string Sjis(const char* utf8) {
    return Utf8ToCp932(utf8);
}

// GoogleTest builds a new fixture for each test, so tests never see each other's tables. Imports
// within one test share db and need different table names.
class TextImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // These two strings are the stems of generated names: a column without a name becomes
        // "Field1", and a file name that cannot serve as a table name becomes "Table1". They must
        // be set before an import runs.
        EditorServices().strings[IDS_DB_NEW_FIELD] = "Field";
        EditorServices().strings[IDS_DB_NEW_NAME] = "Table";
        db.Create((dir.path() + "/t.zvdb").toUtf8().constData());
    }
    CString Write(const std::string& name, const std::string& bytes) {
        std::string path = (dir.path() + "/").toStdString() + name;
        // Binary mode keeps the CR LF pairs exactly as the case spells them. The unnamed stream is
        // destroyed at the end of this statement, so the file is closed before its path is handed
        // out.
        std::ofstream(path, std::ios::binary) << bytes;
        return CString(path.c_str());
    }
    using Rows = std::vector<std::vector<std::string>>;
    // Python's reading of each file (path, encoding, delimiter), each value cut
    // as the import cuts it, in CP932 bytes. One interpreter reads them all.
    std::vector<Rows> PythonRows(const std::vector<std::array<QString, 3>>& files) {
        // The cut counts CP932 bytes but steps by whole characters: a lead byte takes its trail
        // byte with it, or neither is kept. The values travel as hex because raw CP932 bytes
        // cannot be put into JSON. Opening with newline='' leaves line breaks inside quotes to
        // csv.reader.
        const char* script = R"(
import csv, json, sys
def cut(v):
    b = v.encode('cp932', 'replace')
    if len(b) <= 255: return b
    out = b''
    i = 0
    while i < len(b):
        n = 2 if (0x81 <= b[i] <= 0x9f or 0xe0 <= b[i] <= 0xfc) else 1
        if len(out) + n > 255: break
        out += b[i:i+n]; i += n
    return out
result = []
args = sys.argv[1:]
for k in range(0, len(args), 3):
    path, enc, delim = args[k:k+3]
    with open(path, newline='', encoding=enc) as f:
        result.append([[cut(v).hex() for v in r[:255]] for r in csv.reader(f, delimiter=delim)])
json.dump(result, sys.stdout)
)";
        // With -c, Python puts the remaining arguments in sys.argv from index 1, and the script
        // takes them in threes: path, encoding, delimiter.
        QStringList args{"-c", script};
        for (const auto& f : files)
            args << f[0] << f[1] << f[2];
        QProcess p;
        p.start("python3", args);
        // ASSERT macros cannot be used in a function that returns a value. When Python fails, the
        // list comes back short and the caller's check of its size stops the test.
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        std::vector<Rows> all;
        // The outer array has one entry per file in the order of the arguments, so the caller can
        // pair results and cases by index.
        for (const auto& file : QJsonDocument::fromJson(p.readAllStandardOutput()).array()) {
            Rows rows;
            for (const auto& r : file.toArray()) {
                std::vector<std::string> row;
                for (const auto& v : r.toArray())
                    row.push_back(QByteArray::fromHex(v.toString().toLatin1()).toStdString());
                rows.push_back(row);
            }
            all.push_back(rows);
        }
        return all;
    }
    // The table's rows as texts; Null reads as "" and numbers as the double's value.
    std::vector<std::vector<COleVariant>> StoredRows(const CString& table) {
        std::vector<std::vector<COleVariant>> rows;
        CDaoRecordset rs(&db);
        // The rows are later compared by position, so this reading order has to match the order of
        // the records in the file.
        rs.Open(dbOpenTable, table.c_str());
        while (!rs.IsEOF()) {
            std::vector<COleVariant> row;
            for (short i = 0; i < rs.GetFieldCount(); ++i)
                row.push_back(rs.GetFieldValue(i));
            rows.push_back(row);
            rs.MoveNext();
        }
        return rows;
    }
    // Looks through the table definitions for an exact name; the tests use it to show that a
    // failed import left nothing behind.
    bool HasTable(const char* name) {
        for (short i = 0; i < db.GetTableDefCount(); ++i) {
            CDaoTableDefInfo info;
            db.GetTableDefInfo(i, info);
            if (info.m_strName == name)
                return true;
        }
        return false;
    }

    // Members are destroyed in reverse order: the database goes first, then the directory that
    // holds its file, and the services last. Keep this order when adding members.
    zv::ScopedServices services;
    QTemporaryDir dir;
    CDaoDatabase db;
};

// One input file with its encoding given twice, once for the import and once as Python's codec
// name. The two must mean the same encoding, or the comparison is worthless.
struct FileCase {
    const char* name;
    std::string bytes;
    DBTextEncoding encoding;
    const char* pythonEncoding;
    char delimiter;
};

TEST_F(TextImportTest, RowsEqualPythonCsv) {
    // Both long values exceed 255 bytes. The 300 w's are cut to 255; "k" with 150 two-byte kanji
    // is 301 bytes and keeps "k" and 127 kanji, 1 + 254 = 255.
    std::string wide(300, 'w');
    std::string kanji300;
    while (kanji300.size() < 300)
        kanji300 += Sjis("漢");
    std::string cols300;
    for (int i = 0; i < 300; ++i)
        cols300 += (i ? "," : "") + std::to_string(i);
    // In CP932 the second byte of ソ, 表 and 予 is 0x5C, the backslash, so these cases show that
    // trail bytes are not taken for syntax. In numbers.csv the first column has only numbers and
    // an empty value, while the "x" makes the second one text.
    const std::vector<FileCase> cases = {
        {"quoted_delimiters.csv", "a,b,c\r\n\"x,y\",2,\"z\"\r\n\"\",3,\",\"\r\n",
         DBTextEncoding::ShiftJis, "cp932", ','},
        {"doubled_quotes.csv", "a,b\r\n\"say \"\"hi\"\"\",\"\"\"\"\r\n", DBTextEncoding::ShiftJis,
         "cp932", ','},
        {"line_breaks.csv", "a,b\r\n\"one\r\ntwo\",1\r\n\"three\r\n\r\nfour\",2\r\nlast,3",
         DBTextEncoding::ShiftJis, "cp932", ','},
        {"shift_jis.csv", Sjis("名前,住所\r\n山田,東京都\r\n\"ソ,表\",予定\r\n"),
         DBTextEncoding::ShiftJis, "cp932", ','},
        {"utf8.csv", "\xEF\xBB\xBF名前,住所\r\n山田,東京都\r\n\"ソ,表\",予定\r\n",
         DBTextEncoding::Utf8, "utf-8-sig", ','},
        {"tabs.txt", "a\tb\r\n1 2\t\"x\ty\"\r\n", DBTextEncoding::ShiftJis, "cp932", '\t'},
        {"semicolons.csv", "a;b\n1,5;2\n;\n", DBTextEncoding::ShiftJis, "cp932", ';'},
        {"long_fields.csv", "a,b\r\n" + wide + ",k" + kanji300 + "\r\n", DBTextEncoding::ShiftJis,
         "cp932", ','},
        {"columns_300.csv", cols300 + "\r\n" + cols300 + "\r\n", DBTextEncoding::ShiftJis, "cp932",
         ','},
        {"numbers.csv", "n,m\r\n1,2\r\n-3.5,x\r\n,7\r\n", DBTextEncoding::ShiftJis, "cp932", ','},
    };
    std::vector<std::array<QString, 3>> files;
    for (const FileCase& c : cases) {
        CString path = Write(c.name, c.bytes);
        files.push_back({QString::fromStdString(NativePath(path.c_str())), c.pythonEncoding,
                         QString(QChar(c.delimiter))});
    }
    const std::vector<Rows> python = PythonRows(files);
    // The loop below indexes python by case, so a missing result must stop the test here.
    ASSERT_EQ(python.size(), cases.size());
    for (size_t k = 0; k < cases.size(); ++k) {
        const FileCase& c = cases[k];
        SCOPED_TRACE(c.name);
        CString path = CString((dir.path() + "/").toStdString().c_str()) + c.name;
        DBImportSettings settings;
        settings.delimiter = c.delimiter;
        settings.encoding = c.encoding;
        CDBTextImport import(settings);
        DBImportReport report;
        CString table = CDBTextImport::TableNameFromPath(path);
        ASSERT_TRUE(import.ImportFile(&db, path, table, report))
            << report.errorMessage << " " << report.errorDetail.c_str();
        Rows expected = python[k];
        // Erasing the first row of an empty list would be undefined behaviour, hence the fatal
        // check before it.
        ASSERT_FALSE(expected.empty());
        expected.erase(expected.begin()); // the names
        auto stored = StoredRows(table);
        ASSERT_EQ(stored.size(), expected.size());
        EXPECT_EQ(report.records, std::int64_t(expected.size()));
        for (size_t r = 0; r < stored.size(); ++r) {
            for (size_t f = 0; f < stored[r].size(); ++f) {
                // A record may have fewer fields than the table has columns; the missing ones are
                // expected to be stored like empty ones.
                std::string want = f < expected[r].size() ? expected[r][f] : std::string();
                const COleVariant& got = stored[r][f];
                if (got.vt == VT_NULL) {
                    EXPECT_EQ(want, "") << "row " << r << " field " << f;
                } else if (got.vt == VT_R8) {
                    double value = 0;
                    // The expected text goes through the import's own conversion, so this compares
                    // what was stored and does not test the number parsing itself.
                    ASSERT_TRUE(CDBTextImport::ConvertNumber(CString(want.c_str()), value));
                    EXPECT_EQ(got.dblVal, value);
                } else {
                    EXPECT_EQ(std::string(got.strVal.c_str()), want)
                        << "row " << r << " field " << f;
                }
            }
        }
    }
}

TEST_F(TextImportTest, NamesTypesAndReports) {
    CDBTextImport import{DBImportSettings()};
    DBImportReport report;
    std::string cols300;
    for (int i = 0; i < 300; ++i)
        cols300 += (i ? "," : "") + std::string("c") + std::to_string(i);
    ASSERT_TRUE(import.ImportBuffer(&db,
                                    "x,x,,x1,,a.b[1]\r\n1,t,2,,3,4\r\n" + cols300 + "\r\n" +
                                        std::string(300, 'z') + ",1\r\n",
                                    "names", report));
    // The second "x" becomes "x1", so the column really called "x1" has to move on to "x2". Empty
    // names are numbered separately, and the characters . [ ] are replaced by _ ( ). The
    // 300-column record widens the table from 6 columns to the limit of 255.
    const auto& names = import.GetColumnNames();
    ASSERT_EQ(import.GetColumnCount(), 255);
    EXPECT_EQ(names[0], "x");
    EXPECT_EQ(names[1], "x1");
    EXPECT_EQ(names[2], "Field1");
    EXPECT_EQ(names[3], "x2");
    EXPECT_EQ(names[4], "Field2");
    EXPECT_EQ(names[5], "a_b(1)");
    // Column 1 holds "t", "c1" and "1": one number among texts does not make it numeric.
    EXPECT_EQ(names[6], "Field3"); // a generated column for a longer record
    // Text wherever any value is not a number; a column of numbers and empties is Double.
    EXPECT_EQ(import.GetColumnTypes()[1], 0);
    EXPECT_EQ(import.GetColumnTypes()[3], 0); // "c3"
    EXPECT_EQ(report.firstExtraColumnsLine, 3);
    EXPECT_EQ(report.fieldsCut, 1);
    EXPECT_EQ(report.firstCutLine, 4);

    // File names become table names.
    EXPECT_EQ(CDBTextImport::TableNameFromPath("/d/sales.csv"), "sales");
    // Without its extension this name still contains a dot, so a generated name is used instead.
    EXPECT_EQ(CDBTextImport::TableNameFromPath("/d/sales.2004.csv"), "Table1");
    EXPECT_EQ(CDBTextImport::TableNameFromPath("/d/sales"), "sales");
}

TEST_F(TextImportTest, UnbalancedQuoteIsBoundedAndReported) {
    // The quote opened on line 3 never closes; the rest of the file is far
    // longer than a record may be.
    std::string data = "a,b\r\n1,2\r\n\"open,3\r\n";
    // 20000 lines of 12 bytes put 240,000 bytes behind the open quote.
    for (int i = 0; i < 20000; ++i)
        data += "more,lines\r\n";
    CDBTextImport import{DBImportSettings()};
    DBImportReport report;
    EXPECT_FALSE(import.ImportBuffer(&db, data, "broken", report));
    EXPECT_EQ(report.errorMessage, IDP_DB_IMPORT_RECORD_TOO_LONG);
    // The line reported is where the record began, not where the reader gave up.
    EXPECT_EQ(report.errorLine, 3);
    EXPECT_FALSE(HasTable("broken"));

    // The reader goes on after the refused record only by request: it keeps
    // reporting where the record began.
    CDBDelimitedReader reader;
    reader.OpenBuffer(data);
    CString record;
    EXPECT_EQ(reader.ReadRecord(record), CDBDelimitedReader::Record);
    EXPECT_EQ(reader.ReadRecord(record), CDBDelimitedReader::Record);
    EXPECT_EQ(record, "1,2");
    EXPECT_EQ(reader.ReadRecord(record), CDBDelimitedReader::TooLong);
    EXPECT_EQ(reader.GetRecordLine(), 3);

    // A short unbalanced quote at the end of the file leaves an unfinished
    // record, which is dropped; the records before it stay.
    reader.OpenBuffer("a\r\n\"x\r\ny");
    EXPECT_EQ(reader.ReadRecord(record), CDBDelimitedReader::Record);
    EXPECT_EQ(record, "a");
    // The second call shows that End is repeated once it has been reached.
    EXPECT_EQ(reader.ReadRecord(record), CDBDelimitedReader::End);
    EXPECT_EQ(reader.ReadRecord(record), CDBDelimitedReader::End);
    CDBTextImport short_{DBImportSettings()};
    DBImportReport shortReport;
    // The same rule seen through the import: the unfinished record is no error, and only "1,2" is
    // stored.
    ASSERT_TRUE(short_.ImportBuffer(&db, "n,m\r\n1,2\r\n3,\"open\r\n4", "unfinished", shortReport));
    EXPECT_EQ(StoredRows("unfinished").size(), 1u);
}

TEST_F(TextImportTest, FailedStoreLeavesNoTable) {
    CDBTextImport import{DBImportSettings()};
    DBImportReport report;
    std::string data = "a,b\r\n";
    for (int i = 0; i < 50000; ++i)
        data += "row" + std::to_string(i) + "," + std::to_string(i) + "\r\n";
    // A failure in the middle of the second pass (what a refused record does).
    auto failing = [&](const CDBProgressCounter& c) {
        // Progress runs over the data twice, so a count above the data's size belongs to the
        // second pass, which stores. The data is over 640,000 bytes, leaving plenty of steps after
        // this point.
        if (c.GetDone() > std::int64_t(data.size()) + 1000)
            DaoThrow(3022);
    };
    EXPECT_FALSE(import.ImportBuffer(&db, data, "half", report, failing));
    EXPECT_EQ(report.errorMessage, IDP_DB_IMPORT_STORE_FAILED);
    EXPECT_GT(report.errorLine, 1);
    // Records stored before the exception are not counted, since the table they went into is gone.
    EXPECT_EQ(report.records, 0);
    EXPECT_FALSE(HasTable("half"));
    // A name that is taken refuses the import before anything is stored.
    ASSERT_TRUE(import.ImportBuffer(&db, "a\r\n1\r\n", "taken", report));
    EXPECT_FALSE(import.ImportBuffer(&db, "b\r\n2\r\n", "taken", report));
    EXPECT_EQ(StoredRows("taken").size(), 1u);
    // The database is usable afterwards: another import goes through.
    EXPECT_TRUE(import.ImportBuffer(&db, data, "whole", report));
    // The same import object has by now failed, succeeded and been refused; none of that may leak
    // into this run.
    EXPECT_EQ(report.records, 50000);
}

TEST_F(TextImportTest, TenMegabyteFileWithProgress) {
    std::string data = "a,b,c\r\n";
    std::string value(1000, 'v');
    // Each record is 3006 bytes, so the loop writes 3489 of them.
    while (data.size() < 10u * 1024 * 1024)
        data += value + "," + value + ",\"" + value + "\"\r\n";
    CString path = Write("big.csv", data);
    CDBTextImport import{DBImportSettings()};
    DBImportReport report;
    std::vector<int> percents;
    std::int64_t total = 0;
    ASSERT_TRUE(import.ImportFile(&db, path, "big", report, [&](const CDBProgressCounter& c) {
        percents.push_back(c.GetPercent());
        total = c.GetTotal();
    }));
    // The total is twice the file because it is read once to find names and types and once to
    // store.
    EXPECT_EQ(total, 2 * std::int64_t(data.size()));
    ASSERT_GT(percents.size(), 10u);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.back(), 100);
    // All three values of a record are 1000 bytes long, so each one is cut.
    EXPECT_EQ(report.fieldsCut, 3 * report.records);

    CDBProgressCounter counter;
    counter.SetRange(0, 0);
    counter.Step(5);
    EXPECT_EQ(counter.GetPercent(), 100); // no division by an empty total
    counter.SetRange(0, 8);
    counter.Step(1);
    // 1 of 8 is 12.5 percent, which is rounded down.
    EXPECT_EQ(counter.GetPercent(), 12);
    // Neither the total nor the step fits in 32 bits, so this fails if the percentage is worked
    // out in a narrower type.
    counter.SetRange(0, std::int64_t(1) << 40);
    counter.Step(std::int64_t(1) << 39);
    EXPECT_EQ(counter.GetPercent(), 50);
}

} // namespace
