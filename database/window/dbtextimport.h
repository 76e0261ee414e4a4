// Text import: a delimited text file (comma, tab, space, semicolon or any one
// character) becomes a new table. The reader hands out records bounded in
// size (an unbalanced quote cannot swallow the rest of the file), converted
// from the file's encoding to the code page; the import names and types the
// columns, creates the table and stores every record inside one transaction,
// so a failure leaves no table behind. No windows here: the import dialog
// drives it and shows what it reports.
#pragma once

#include "database/engine/dbstring.h"
#include "platform/core/cstring.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

class CDaoDatabase;
class CDaoRecordset;
class CDaoTableDef;
class CDBImportProgress;

constexpr int kDBImportMaxColumns = 255;
constexpr int kDBImportMaxFieldBytes = 255;
constexpr size_t kDBImportCacheBytes = size_t(192) << 20;
// One record, its quoted line breaks included, is at most this long.
constexpr int kDBImportMaxRecordBytes = 65534;
constexpr int kDBImportPreviewRows = 5;

constexpr UINT IDS_DB_FIELD_BASE = 17607;
// "The record that starts on line %1 has no closing quote or is too long; nothing was imported."
constexpr UINT IDP_DB_IMPORT_RECORD_TOO_LONG = 17740;
// "The record on line %1 could not be stored; nothing was imported."
constexpr UINT IDP_DB_IMPORT_STORE_FAILED = 17741;
// "%1 fields longer than 255 bytes were cut (first on line %2)."
constexpr UINT IDP_DB_IMPORT_FIELDS_CUT = 17742;
// "Records with more than 255 fields: the fields after the 255th were left out (first on line %1)."
constexpr UINT IDP_DB_IMPORT_COLUMNS_DROPPED = 17743;
// "The file could not be read."
constexpr UINT IDP_DB_IMPORT_READ_FAILED = 17744;

// The encoding of the text file; the user chooses it.
enum class DBTextEncoding { ShiftJis = 0, Utf8 = 1 };

// Progress in 64-bit counts. The percentage never divides by zero: an empty
// total reads as done.
class CDBProgressCounter {
public:
    void SetRange(std::int64_t start, std::int64_t total);
    void Step(std::int64_t n);
    std::int64_t GetDone() const { return m_done; }
    std::int64_t GetTotal() const { return m_total; }
    // 0..100.
    int GetPercent() const;

private:
    std::int64_t m_start = 0;
    std::int64_t m_total = 0;
    std::int64_t m_done = 0;
};

// Reads records of delimited text: lines up to the line feed (a carriage
// return before it is dropped); while the record holds an odd number of
// double quotes its line break lies inside a quoted field, so CR LF and the
// next line are appended. A record longer than kDBImportMaxRecordBytes stops
// the reader with TooLong and the line on which the record began.
class CDBDelimitedReader {
public:
    enum Status { Record, End, TooLong, ReadError };

    explicit CDBDelimitedReader(DBTextEncoding encoding = DBTextEncoding::ShiftJis);
    ~CDBDelimitedReader();
    CDBDelimitedReader(const CDBDelimitedReader&) = delete;
    CDBDelimitedReader& operator=(const CDBDelimitedReader&) = delete;

    // A file by its code-page path; FALSE when it cannot be opened (errno kept).
    BOOL Open(const CString& path);
    // Bytes in memory (tests and the fuzz target).
    void OpenBuffer(std::string data);
    void Close();
    std::int64_t GetSize() const { return m_size; }

    // The next record in the code page, without its final line break.
    Status ReadRecord(CString& record);
    // The 1-based line on which the last record (or the refused one) began.
    std::int64_t GetRecordLine() const { return m_recordLine; }
    // The file bytes the last record took, line breaks included.
    std::int64_t GetRecordBytes() const { return m_recordBytes; }

private:
    // One physical line without its line break; FALSE at the end of the data.
    // A line longer than the record bound is read to its end but not kept.
    bool ReadLine(std::string& line, bool& tooLong);
    bool FillBuffer();

    DBTextEncoding m_encoding;
    std::FILE* m_file = nullptr;
    std::string m_buffer;
    size_t m_pos = 0;
    bool m_eof = true;
    bool m_error = false;
    bool m_firstLine = true;
    std::int64_t m_size = 0;
    std::int64_t m_line = 0;
    std::int64_t m_recordLine = 0;
    std::int64_t m_recordBytes = 0;
    std::int64_t m_lineBytes = 0;
};

struct DBImportSettings {
    char delimiter = ',';
    BOOL firstLineNames = TRUE;
    DBTextEncoding encoding = DBTextEncoding::ShiftJis;
};

// What an import (or a preview) found beyond the rows themselves.
struct DBImportReport {
    std::int64_t records = 0;
    std::int64_t fieldsCut = 0;
    std::int64_t firstCutLine = 0;
    std::int64_t firstExtraColumnsLine = 0;
    // Set when the import failed: the message id and the line it names (0: none).
    UINT errorMessage = 0;
    std::int64_t errorLine = 0;
    // The data-access layer's text of a failed store, when there was one.
    CString errorDetail;
};

class CDBTextImport {
public:
    explicit CDBTextImport(const DBImportSettings& settings);

    const DBImportSettings& GetSettings() const { return m_settings; }
    void SetSettings(const DBImportSettings& settings) { m_settings = settings; }

    // Column names and types (1 while every value reads as a number).
    void ResetColumns();
    // Makes a field name from a header text and appends the column.
    CString MakeColumnName(const CString& text);
    int GetColumnCount() const { return int(m_names.size()); }
    const std::vector<CString>& GetColumnNames() const { return m_names; }
    const std::vector<int>& GetColumnTypes() const { return m_types; }

    // The first records for the preview: columns are named (from the first
    // line when it holds the names) and up to kDBImportPreviewRows rows read.
    BOOL Preview(CDBDelimitedReader& reader, std::vector<std::vector<CString>>& rows,
                 DBImportReport& report);

    // The import proper: scans the file for the columns and their types,
    // creates tableName and stores one record per text record, all inside
    // one transaction. FALSE (report filled) leaves the database as it was.
    // progress(done, total) is called as the file is read twice; total is
    // twice the file's size.
    using ProgressFn = std::function<void(const CDBProgressCounter&)>;
    BOOL ImportFile(CDaoDatabase* database, const CString& path, const CString& tableName,
                    DBImportReport& report, const ProgressFn& progress = {});
    // The same over bytes in memory (tests, benchmarks).
    BOOL ImportBuffer(CDaoDatabase* database, const std::string& data, const CString& tableName,
                      DBImportReport& report, const ProgressFn& progress = {});

    // The table name for a file: its name without folder and last extension,
    // or string 17605 followed by "1" when that holds "!", "[", "]", "`" or ".".
    static CString TableNameFromPath(const CString& path);
    // A value stored into a number column; FALSE when the text does not read
    // as one (the same conversion decides the column's type).
    static BOOL ConvertNumber(const CString& text, double& value);

private:
    // The import's steps: the scan names and types the columns (open opens
    // the reader, again for the store pass unless the scan kept the
    // records); the store creates the table and stores the records inside
    // one transaction.
    BOOL Import(CDaoDatabase* database, const std::function<BOOL(CDBDelimitedReader&)>& open,
                const CString& tableName, DBImportReport& report, const ProgressFn& progress);
    BOOL ScanColumns(CDBDelimitedReader& reader,
                     const std::function<BOOL(CDBDelimitedReader&)>& open, DBImportReport& report,
                     CDBProgressCounter& counter, const ProgressFn& progress);
    BOOL StoreTable(CDaoDatabase* database, CDBDelimitedReader& reader, const CString& tableName,
                    DBImportReport& report, CDBProgressCounter& counter,
                    const ProgressFn& progress);
    // Creates and appends the table with a field per column.
    void CreateTable(CDaoTableDef& table, const CString& tableName) const;
    // line: the line of the record being stored, for the report of a failure.
    void StoreCachedRecords(CDaoRecordset& rs, std::int64_t& line, DBImportReport& report,
                            CDBImportProgress& stored) const;
    void StoreReadRecords(CDaoRecordset& rs, CDBDelimitedReader& reader, std::int64_t& line,
                          DBImportReport& report, CDBImportProgress& stored);
    BOOL Scan(CDBDelimitedReader& reader, DBImportReport& report, CDBProgressCounter& counter,
              const ProgressFn& progress);
    void Parse(const CString& record, std::int64_t line, DBImportReport& report);
    CString BaseFieldName() const;
    // Keeps the parsed record of the scan (and its numbers) for the store pass.
    void CacheRecord(std::int64_t line, std::int64_t bytes, const std::vector<double>& numbers);
    void DropCache();

    DBImportSettings m_settings;
    CCsvLine m_line;
    std::vector<CString> m_names;
    std::unordered_set<std::string> m_nameKeys; // DBNameKey of each of m_names
    std::vector<int> m_types;
    int m_nFields = 0;

    // The records the scan read, so that the store pass neither reads nor
    // converts the file again: field texts end to end, the end of each
    // field, each field's number (NaN when not one), and per record its line,
    // bytes, first field and field count. Files whose fields pass
    // kDBImportCacheBytes are read a second time instead.
    struct CachedRecord {
        std::int64_t line;
        std::int64_t bytes;
        size_t first;
        int count;
    };
    std::string m_cacheText;
    std::vector<size_t> m_cacheEnds;
    std::vector<double> m_cacheNumbers;
    std::vector<CachedRecord> m_cacheRecords;
    bool m_bCacheValid = false;
    // The size of the file the scan reads, from which the first record
    // tells how many fields to make room for.
    std::int64_t m_cacheFileBytes = 0;
};
