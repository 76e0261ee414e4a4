/*
 * Imports delimited text into a new database table in two passes. The scan reads each record,
 * names the columns and settles whether each column holds numbers or text; the store pass then
 * creates the table and appends the records. The scan also keeps its parsed fields in a bounded
 * cache, and the store pass takes them from there or, once the cache has outgrown its bound, reads
 * the source again. Both passes share one line parser, whose fields last until the next Parse, and
 * one progress counter that spans the source twice. A preview uses the same record reading and
 * column naming without touching a database.
 */
#include "database/window/dbtextimport.h"

#include "database/document/dbsettings.h"
#include "database/engine/dbfieldtypes.h"
#include "database/engine/dbtransaction.h"
#include "platform/core/codepage.h"
#include "platform/core/dbcs.h"
#include "platform/core/editor_services.h"
#include "platform/core/paths.h"
#include "platform/dao/dao.h"
#include "platform/dao/daorecordset.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr size_t kReadChunk = 1 << 16;
// The parser looks one field past the last column, to tell that a record had more.
constexpr int kParseCapacity = kDBImportMaxColumns + 1;

// Walks by whole characters, because the second byte of a double-byte character can have the value
// of '[', ']' or '`' and must not count as one.
bool HasForbiddenNameChar(const CString& name) {
    const char* p = name.c_str();
    while (*p) {
        int n = DbcsCharLength(p);
        if (n == 1 && std::strchr("![]`.", *p))
            return true;
        p += n;
    }
    return false;
}

// ReadRecord needs just the parity: an odd count means a quoted field is still open at the line's
// end. A doubled quote inside a field adds two and so leaves the parity alone.
int CountQuotes(const std::string& s) {
    return int(std::count(s.begin(), s.end(), '"'));
}

} // namespace

// ---- CDBProgressCounter ----

void CDBProgressCounter::SetRange(std::int64_t start, std::int64_t total) {
    // Counting begins at start, not at zero, so a caller can resume partway through the total.
    m_start = start;
    m_total = total;
    m_done = start;
}

void CDBProgressCounter::Step(std::int64_t n) {
    m_done += n;
}

// An empty total counts as finished, which also avoids dividing by zero. With a total of 2000 and
// 500 done the result is 25; a count past the total is held at 100.
int CDBProgressCounter::GetPercent() const {
    if (m_total <= 0)
        return 100;
    std::int64_t done = std::clamp<std::int64_t>(m_done, 0, m_total);
    // done * 100 cannot overflow for any file size a disk holds.
    return int(done * 100 / m_total);
}

// ---- CDBDelimitedReader ----

CDBDelimitedReader::CDBDelimitedReader(DBTextEncoding encoding) : m_encoding(encoding) {}

CDBDelimitedReader::~CDBDelimitedReader() {
    Close();
}

void CDBDelimitedReader::Close() {
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
    m_buffer.clear();
    m_pos = 0;
    // A closed reader looks like one at its end, so ReadRecord returns End rather than touching a
    // null file.
    m_eof = true;
}

// When fopen fails the reader stays closed and errno is left for ScanColumns to turn into the
// error detail. Binary mode keeps the byte counts equal to those of the file.
BOOL CDBDelimitedReader::Open(const CString& path) {
    Close();
    m_file = std::fopen(NativePath(path.c_str()).c_str(), "rb");
    if (!m_file)
        return FALSE;
    if (std::fseek(m_file, 0, SEEK_END) == 0) {
        long size = std::ftell(m_file);
        m_size = size < 0 ? 0 : size;
        std::fseek(m_file, 0, SEEK_SET);
    }
    m_eof = false;
    m_error = false;
    m_firstLine = true;
    m_line = m_recordLine = m_recordBytes = 0;
    return TRUE;
}

// With no file behind it, FillBuffer reports the end as soon as this data is used up, so the
// reading code is the same for both sources.
void CDBDelimitedReader::OpenBuffer(std::string data) {
    Close();
    m_size = std::int64_t(data.size());
    m_buffer = std::move(data);
    m_pos = 0;
    m_eof = false;
    m_error = false;
    m_firstLine = true;
    m_line = m_recordLine = m_recordBytes = 0;
}

// Drops the bytes already consumed and appends the next chunk. False means end of data or a failed
// read; m_error tells the two apart.
bool CDBDelimitedReader::FillBuffer() {
    if (!m_file)
        return false;
    m_buffer.erase(0, m_pos);
    m_pos = 0;
    size_t old = m_buffer.size();
    m_buffer.resize(old + kReadChunk);
    size_t got = std::fread(m_buffer.data() + old, 1, kReadChunk, m_file);
    m_buffer.resize(old + got);
    if (got == 0) {
        if (std::ferror(m_file))
            m_error = true;
        return false;
    }
    return true;
}

// Gathers bytes up to the next line feed across as many chunks as it takes. Returns false only
// when no byte was left, so an empty line still counts as a line and a last line without a line
// feed is still delivered.
bool CDBDelimitedReader::ReadLine(std::string& line, bool& tooLong) {
    line.clear();
    tooLong = false;
    m_lineBytes = 0;
    bool any = false;
    for (;;) {
        if (m_pos >= m_buffer.size() && !FillBuffer())
            break;
        const char* start = m_buffer.data() + m_pos;
        size_t avail = m_buffer.size() - m_pos;
        const void* lf = std::memchr(start, '\n', avail);
        size_t take = lf ? size_t(static_cast<const char*>(lf) - start) : avail;
        any = any || take > 0 || lf;
        if (!tooLong) {
            // The one byte beyond the bound leaves room for a carriage return that is removed
            // below. After an overflow the loop goes on consuming up to the line feed without
            // storing, which bounds the memory and leaves the reader at the start of the next
            // line.
            if (line.size() + take > size_t(kDBImportMaxRecordBytes) + 1) {
                tooLong = true;
                line.clear();
            } else {
                line.append(start, take);
            }
        }
        // Counts raw bytes, line ending included and before any conversion, so that progress adds
        // up to the file size.
        m_lineBytes += std::int64_t(take);
        m_pos += take;
        if (lf) {
            ++m_pos;
            ++m_lineBytes;
            break;
        }
    }
    if (!any)
        return false;
    ++m_line;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (m_firstLine) {
        m_firstLine = false;
        // The byte order mark has to go before the conversion, and on the first line alone;
        // otherwise it would become part of the first column's name or value.
        if (m_encoding == DBTextEncoding::Utf8 && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
            line.erase(0, 3);
    }
    // Converting a whole line at a time means that a multi-byte character split between two chunks
    // has been joined again by now.
    if (m_encoding == DBTextEncoding::Utf8 && !tooLong)
        line = Utf8ToCp932(line);
    return true;
}

// Joins physical lines until the quotes balance, so a quoted field may contain line breaks. The
// record's line number is that of its first line, while its byte count covers all the lines read
// for it.
CDBDelimitedReader::Status CDBDelimitedReader::ReadRecord(CString& record) {
    record.Empty();
    m_recordBytes = 0;
    if (m_eof)
        return End;
    std::string text, line;
    bool tooLong = false;
    if (!ReadLine(line, tooLong)) {
        m_eof = true;
        return m_error ? ReadError : End;
    }
    m_recordLine = m_line;
    m_recordBytes = m_lineBytes;
    if (tooLong)
        return TooLong;
    text = std::move(line);
    int quotes = CountQuotes(text);
    while (quotes % 2 != 0) {
        // The line break lies inside a quoted field.
        if (!ReadLine(line, tooLong)) {
            // A record whose quote the file never closes is unfinished:
            // it is dropped rather than stored cut short.
            m_eof = true;
            return m_error ? ReadError : End;
        }
        m_recordBytes += m_lineBytes;
        // The 2 is the CR LF put between the joined lines. The bound applies to the joined record,
        // so an unclosed quote cannot pull the rest of a large file into memory.
        if (tooLong || text.size() + 2 + line.size() > size_t(kDBImportMaxRecordBytes))
            return TooLong;
        text += "\r\n";
        text += line;
        quotes += CountQuotes(line);
    }
    // A read that fails in the middle of a line still yields the part before the failure as a
    // line. The flag is checked here so that such a fragment is not taken for a record.
    if (m_error)
        return ReadError;
    record = CString(text);
    return Record;
}

// ---- CDBTextImport ----

CDBTextImport::CDBTextImport(const DBImportSettings& settings)
    : m_settings(settings), m_line(kParseCapacity) {}

// Names, name keys and types are filled together by MakeColumnName, so they must be cleared
// together too.
void CDBTextImport::ResetColumns() {
    m_names.clear();
    m_nameKeys.clear();
    m_types.clear();
}

CString CDBTextImport::BaseFieldName() const {
    std::string base = EditorServices().LoadString(IDS_DB_NEW_FIELD);
    return CString(base.empty() ? "Field" : base.c_str());
}

// Appends a column and returns the name it got. The text is first made a valid name, then cut to
// 64 bytes, then numbered until it is free: a second "Qty" becomes "Qty1" and a third "Qty2".
// Names clash when their DBNameKey values are equal, not just when their bytes are.
CString CDBTextImport::MakeColumnName(const CString& text) {
    const CString base = BaseFieldName();
    CString name = DBMakeValidName(text);
    // A header of nothing but characters a name cannot hold (a lone lead byte)
    // is named like a blank one.
    if (name.IsEmpty())
        name = DBMakeValidName(base + "1");
    if (name.GetLength() > 64)
        name = TruncateDBCS(64, name);
    // A set of keys, not a walk over the names: blank headers of a wide file
    // clash with every name before them.
    auto taken = [this](const CString& candidate) {
        return m_nameKeys.count(DBNameKey(candidate.c_str())) != 0;
    };
    // Each clash raises the trailing number; the loop ends because every
    // round either finds a free name or grows the number.
    for (int guard = 0; taken(name) && guard < 100000; ++guard) {
        std::string s = name.c_str();
        size_t digits = s.size();
        while (digits > 0 && s[digits - 1] >= '0' && s[digits - 1] <= '9')
            --digits;
        // Digits are never trail bytes of a double-byte character.
        std::string prefix = s.substr(0, digits);
        std::string run = s.substr(digits);
        std::string next;
        if (run.empty()) {
            next = prefix + "1";
        } else {
            // Add one to the decimal run, keeping at least its count of digits.
            std::string n = run;
            // Adds one by hand with a carry, so a run of digits of any length cannot overflow:
            // "09" becomes "10", and "99" turns to "00" and then gets a leading 1, giving "100".
            int i = int(n.size()) - 1;
            while (i >= 0) {
                if (n[size_t(i)] == '9') {
                    n[size_t(i)] = '0';
                    --i;
                } else {
                    ++n[size_t(i)];
                    break;
                }
            }
            if (i < 0)
                n.insert(n.begin(), '1');
            next = prefix + n;
        }
        // A 64-byte name with no digits would grow to 65 bytes with its number, so numbering
        // starts over from the base name, which then counts up in the following rounds.
        if (next.size() >= 64)
            next = std::string(base.c_str()) + "1";
        name = CString(next);
    }
    m_names.push_back(name);
    m_nameKeys.insert(DBNameKey(name.c_str()));
    // A column starts as a number (1) and Scan sets it to text (0) at the first value that does
    // not convert. A column with nothing but empty values therefore stays a number.
    m_types.push_back(1);
    return name;
}

// Leaves the fields in m_line and their count, held to the column maximum, in m_nFields. Callers
// must use both before the next Parse. The report keeps the line of the first record with too many
// columns and of the first cut field, along with a running count of cut fields.
void CDBTextImport::Parse(const CString& record, std::int64_t line, DBImportReport& report) {
    m_line.SetSeparator(m_settings.delimiter);
    m_line.Parse(record.c_str());
    m_nFields = std::min(m_line.GetFieldCount(), kDBImportMaxColumns);
    if (m_line.GetFieldCount() > kDBImportMaxColumns && !report.firstExtraColumnsLine)
        report.firstExtraColumnsLine = line;
    int cut = m_line.GetCutCount();
    if (cut > 0) {
        // The field past the last column does not count.
        if (m_line.GetFieldCount() > kDBImportMaxColumns &&
            m_line.GetField(kDBImportMaxColumns).GetLength() >= kDBImportMaxFieldBytes)
            --cut;
        if (cut > 0 && !report.fieldsCut)
            report.firstCutLine = line;
        report.fieldsCut += cut;
    }
}

// Both passes decide through this one conversion, so a value the scan accepted as a number is
// judged the same way when it is read again. On failure value is left unchanged.
BOOL CDBTextImport::ConvertNumber(const CString& text, double& value) {
    COleVariant v;
    if (!DBChangeVariantType(dbDouble, text, v))
        return FALSE;
    if (v.vt != VT_R8)
        return FALSE;
    value = v.dblVal;
    return TRUE;
}

namespace {

// The next record; one over the record bound is noted in the report.
CDBDelimitedReader::Status ReadRecord(CDBDelimitedReader& reader, CString& record,
                                      DBImportReport& report) {
    const auto status = reader.ReadRecord(record);
    if (status == CDBDelimitedReader::TooLong) {
        report.errorMessage = IDP_DB_IMPORT_RECORD_TOO_LONG;
        report.errorLine = reader.GetRecordLine();
    }
    return status;
}

} // namespace

// Reads at most kDBImportPreviewRows records after the optional header. A row is as wide as the
// columns known when it was read, so a later, wider record can leave earlier rows shorter than the
// final column count. Column types are not worked out here.
BOOL CDBTextImport::Preview(CDBDelimitedReader& reader, std::vector<std::vector<CString>>& rows,
                            DBImportReport& report) {
    ResetColumns();
    rows.clear();
    CString record;
    if (m_settings.firstLineNames) {
        auto status = ReadRecord(reader, record, report);
        if (status == CDBDelimitedReader::TooLong)
            return FALSE;
        // An input with no records at all is a successful preview with no columns and no rows.
        if (status != CDBDelimitedReader::Record)
            return status == CDBDelimitedReader::End;
        Parse(record, reader.GetRecordLine(), report);
        for (int i = 0; i < m_nFields; ++i)
            MakeColumnName(m_line.GetField(i));
    }
    for (int r = 0; r < kDBImportPreviewRows; ++r) {
        auto status = ReadRecord(reader, record, report);
        if (status == CDBDelimitedReader::TooLong)
            return FALSE;
        if (status != CDBDelimitedReader::Record)
            break;
        Parse(record, reader.GetRecordLine(), report);
        // A record wider than those before it adds columns, named as if their headers were blank.
        while (GetColumnCount() < m_nFields)
            MakeColumnName(CString());
        std::vector<CString> row(static_cast<size_t>(GetColumnCount()));
        for (int i = 0; i < m_nFields; ++i)
            row[size_t(i)] = m_line.GetField(i);
        rows.push_back(std::move(row));
    }
    return TRUE;
}

void CDBTextImport::DropCache() {
    m_cacheText.clear();
    m_cacheText.shrink_to_fit();
    m_cacheEnds = {};
    m_cacheNumbers = {};
    m_cacheRecords = {};
    // With the flag down, CacheRecord ignores the rest of the scan, and ScanColumns opens the
    // source again for the store pass.
    m_bCacheValid = false;
}

// Hands the counter to the progress function after each quarter megabyte
// of the file that a pass got through.
class CDBImportProgress {
public:
    CDBImportProgress(CDBProgressCounter& counter, const CDBTextImport::ProgressFn& progress)
        : m_counter(counter), m_progress(progress) {}
    void Step(std::int64_t bytes) {
        m_counter.Step(bytes);
        m_sinceReport += bytes;
        // The threshold of 262144 bytes keeps the callback from running for each record; what is
        // left over at the end of a pass goes unreported until Import sends its final call.
        if (m_progress && m_sinceReport >= (1 << 18)) {
            m_progress(m_counter);
            m_sinceReport = 0;
        }
    }
    // Bytes that the progress function need not hear of at once.
    void StepQuietly(std::int64_t bytes) { m_counter.Step(bytes); }

private:
    // Both members are references, so the counter and the progress function must outlive this
    // object.
    CDBProgressCounter& m_counter;
    const CDBTextImport::ProgressFn& m_progress;
    std::int64_t m_sinceReport = 0;
};

namespace {

// Asks for large pages under a big buffer: filling it then takes one page
// fault per 2 MB instead of one per 4 kB.
void AdviseLargePages(const void* data, size_t bytes) {
    if (bytes < (size_t(4) << 20))
        return;
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    // madvise needs a page-aligned start, so the range shrinks inward to whole pages: with
    // 4096-byte pages a start at 5000 moves up to 8192. The result is ignored because this is a
    // hint; without it the buffer works with ordinary pages.
    const uintptr_t begin = (uintptr_t(data) + page - 1) & ~(page - 1);
    const uintptr_t end = (uintptr_t(data) + bytes) & ~(page - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

} // namespace

// Keeps the record last parsed, so it must run before the next Parse. Field texts lie end to end
// in one string, with an end offset and a number for each field. Fields "ab", empty and "7" add
// the text "ab7", the ends 2, 2, 3 and, for a text column followed by two number columns, the
// numbers NaN, NaN, 7.
void CDBTextImport::CacheRecord(std::int64_t line, std::int64_t bytes,
                                const std::vector<double>& numbers) {
    if (!m_bCacheValid)
        return;
    if (m_cacheRecords.empty() && bytes > 0 && m_nFields > 0) {
        // Room for as many records like the first as the file can hold (and
        // a quarter more), so the arrays are not copied while they grow.
        const std::int64_t records = m_cacheFileBytes / bytes + 16;
        // For a file of 1000000 bytes whose first record takes 100 bytes and has 8 fields, this
        // gives 10016 records and room for 100160 fields. The upper limit follows from the 16
        // bytes each field costs in the two arrays, so the reservation does not exceed the cache
        // bound.
        const size_t fields = size_t(std::min<std::int64_t>(
            records * m_nFields / 4 * 5, std::int64_t(kDBImportCacheBytes / 16)));
        m_cacheEnds.reserve(fields);
        m_cacheNumbers.reserve(fields);
        m_cacheRecords.reserve(size_t(std::min<std::int64_t>(records, std::int64_t(fields))));
        AdviseLargePages(m_cacheEnds.data(), fields * sizeof(size_t));
        AdviseLargePages(m_cacheNumbers.data(), fields * sizeof(double));
    }
    // The record remembers the index of its first field, so it must be built before the loop below
    // extends the arrays.
    CachedRecord r{line, bytes, m_cacheEnds.size(), m_nFields};
    for (int i = 0; i < m_nFields; ++i) {
        const CString& f = m_line.FieldRef(i);
        m_cacheText.append(f.c_str(), size_t(f.GetLength()));
        m_cacheEnds.push_back(m_cacheText.size());
        m_cacheNumbers.push_back(numbers[size_t(i)]);
    }
    m_cacheRecords.push_back(r);
    // Each field is charged 16 bytes for its end offset and its number, on top of its text. Past
    // the bound the whole cache goes, since the store pass works from a complete cache or from
    // none.
    if (m_cacheText.size() + m_cacheEnds.size() * 16 > kDBImportCacheBytes)
        DropCache();
}

// Returns FALSE for an overlong record or a failed read, with the reason in the report. Otherwise
// the column names and types are final afterwards, and the cache, if still valid, holds all the
// data records without the header.
BOOL CDBTextImport::Scan(CDBDelimitedReader& reader, DBImportReport& report,
                         CDBProgressCounter& counter, const ProgressFn& progress) {
    ResetColumns();
    DropCache();
    m_bCacheValid = true;
    m_cacheFileBytes = reader.GetSize();
    m_cacheText.reserve(size_t(std::min<std::int64_t>(reader.GetSize(), kDBImportCacheBytes)));
    AdviseLargePages(m_cacheText.data(), m_cacheText.capacity());
    std::vector<double> numbers;
    CString record;
    bool first = true;
    CDBImportProgress read(counter, progress);
    for (;;) {
        auto status = ReadRecord(reader, record, report);
        if (status == CDBDelimitedReader::End)
            break;
        if (status == CDBDelimitedReader::TooLong)
            return FALSE;
        if (status == CDBDelimitedReader::ReadError) {
            report.errorMessage = IDP_DB_IMPORT_READ_FAILED;
            return FALSE;
        }
        Parse(record, reader.GetRecordLine(), report);
        read.Step(reader.GetRecordBytes());
        if (first && m_settings.firstLineNames) {
            for (int i = 0; i < m_nFields; ++i)
                MakeColumnName(m_line.GetField(i));
            first = false;
            continue;
        }
        first = false;
        while (GetColumnCount() < m_nFields)
            MakeColumnName(CString());
        // One entry for each field of this record, which CacheRecord relies on. NaN marks a field
        // without a number: an empty one, or one in a text column.
        numbers.assign(size_t(m_nFields), std::numeric_limits<double>::quiet_NaN());
        for (int i = 0; i < m_nFields; ++i) {
            // One failed conversion settles a column as text for good, so later values are not
            // tried. Numbers cached for it earlier do no harm, because the store pass goes by the
            // final type and uses the text.
            if (!m_types[size_t(i)])
                continue;
            const CString& f = m_line.FieldRef(i);
            double value;
            if (f.IsEmpty())
                continue;
            if (ConvertNumber(f, value))
                numbers[size_t(i)] = value;
            else
                m_types[size_t(i)] = 0;
        }
        CacheRecord(reader.GetRecordLine(), reader.GetRecordBytes(), numbers);
    }
    return TRUE;
}

// Hands over a way to open the file rather than an open reader, since the source may have to be
// opened once for each pass.
BOOL CDBTextImport::ImportFile(CDaoDatabase* database, const CString& path,
                               const CString& tableName, DBImportReport& report,
                               const ProgressFn& progress) {
    return Import(
        database, [&path](CDBDelimitedReader& r) { return r.Open(path); }, tableName, report,
        progress);
}

BOOL CDBTextImport::ImportBuffer(CDaoDatabase* database, const std::string& data,
                                 const CString& tableName, DBImportReport& report,
                                 const ProgressFn& progress) {
    return Import(
        database,
        [&data](CDBDelimitedReader& r) {
            r.OpenBuffer(data);
            return TRUE;
        },
        tableName, report, progress);
}

BOOL CDBTextImport::Import(CDaoDatabase* database,
                           const std::function<BOOL(CDBDelimitedReader&)>& open,
                           const CString& tableName, DBImportReport& report,
                           const ProgressFn& progress) {
    report = DBImportReport();
    if (!database || !database->IsOpen() || tableName.IsEmpty())
        return FALSE;
    // The records kept between the passes go with the import.
    struct CacheRelease {
        // A destructor does the release so that it also happens on the early returns and when an
        // exception passes through.
        CDBTextImport* import;
        ~CacheRelease() { import->DropCache(); }
    } release{this};
    CDBDelimitedReader reader(m_settings.encoding);
    CDBProgressCounter counter;
    if (!ScanColumns(reader, open, report, counter, progress))
        return FALSE;
    // Cut and column reports are those of the scan; the second pass sees the same records.
    const DBImportReport scanned = report;
    if (!StoreTable(database, reader, tableName, report, counter, progress))
        return FALSE;
    report.fieldsCut = scanned.fieldsCut;
    report.firstCutLine = scanned.firstCutLine;
    report.firstExtraColumnsLine = scanned.firstExtraColumnsLine;
    if (progress) {
        // Forces the count to 100 percent. The cached store pass never counts the header's bytes,
        // and the last stretch below the reporting threshold was not announced.
        counter.SetRange(0, counter.GetTotal());
        counter.Step(counter.GetTotal());
        progress(counter);
    }
    return TRUE;
}

BOOL CDBTextImport::ScanColumns(CDBDelimitedReader& reader,
                                const std::function<BOOL(CDBDelimitedReader&)>& open,
                                DBImportReport& report, CDBProgressCounter& counter,
                                const ProgressFn& progress) {
    if (!open(reader)) {
        report.errorMessage = IDP_DB_IMPORT_READ_FAILED;
        report.errorDetail = CString(std::strerror(errno));
        return FALSE;
    }
    // Twice the size, because each pass goes through the source once: a file of 10 MB gives a
    // total of 20 MB and stands at 50 percent after the scan.
    counter.SetRange(0, 2 * reader.GetSize());
    if (progress)
        progress(counter);
    if (!Scan(reader, report, counter, progress))
        return FALSE;
    // Reached for an empty source. A header alone does make columns, and so gives a table without
    // records.
    if (GetColumnCount() == 0) {
        // Nothing to make a table of.
        report.errorMessage = IDP_DB_IMPORT_READ_FAILED;
        return FALSE;
    }
    reader.Close();
    // The store pass reads the file again unless the scan kept its records.
    if (!m_bCacheValid && !open(reader)) {
        report.errorMessage = IDP_DB_IMPORT_READ_FAILED;
        return FALSE;
    }
    return TRUE;
}

// Runs in a transaction of its own unless the workspace already has one. A caller's transaction is
// neither committed nor rolled back here; on a DAO error the new table is deleted from it instead.
BOOL CDBTextImport::StoreTable(CDaoDatabase* database, CDBDelimitedReader& reader,
                               const CString& tableName, DBImportReport& report,
                               CDBProgressCounter& counter, const ProgressFn& progress) {
    CDaoWorkspace* workspace =
        database->m_pWorkspace ? database->m_pWorkspace : &CDaoWorkspace::Default();
    bool ownTransaction = false;
    bool created = false;
    // Passed by reference to the store functions, which set it before each record, so that the
    // handler below can tell which source line failed.
    std::int64_t line = 0;
    CDBImportProgress stored(counter, progress);
    try {
        if (!workspace->InTransaction()) {
            workspace->BeginTrans();
            ownTransaction = true;
        }
        {
            // The inner block ends the lifetime of the recordset and the table definition before
            // the transaction is committed.
            CDaoTableDef table(database);
            CreateTable(table, tableName);
            created = true;
            CDaoRecordset rs(database);
            rs.Open(&table, dbOpenTable, dbAppendOnly);
            if (m_bCacheValid)
                StoreCachedRecords(rs, line, report, stored);
            else
                StoreReadRecords(rs, reader, line, report, stored);
            rs.Close();
            table.Close();
        }
        if (ownTransaction)
            workspace->CommitTrans();
    } catch (CDaoException& e) {
        // Rolling back removes the table along with its records, so the explicit deletion is
        // needed only inside a caller's transaction.
        if (ownTransaction && workspace->InTransaction())
            DBRollbackQuietly(workspace);
        else if (created) {
            try {
                database->DeleteTableDef(tableName);
            } catch (CDaoException&) {
            }
        }
        // A message set by StoreReadRecords is more exact and is kept. If the table could not be
        // created at all, the message stays 0 and just the DAO text is passed on.
        if (!report.errorMessage) {
            report.errorMessage = created ? IDP_DB_IMPORT_STORE_FAILED : 0;
            report.errorLine = created ? line : 0;
            report.errorDetail = DBDaoExceptionText(e);
        }
        report.records = 0;
        return FALSE;
    } catch (...) {
        // Anything else still leaves no table behind.
        if (ownTransaction)
            DBRollbackQuietly(workspace);
        throw;
    }
    return TRUE;
}

// Fields are created in column order, so a column's index is also its field index; both store
// functions depend on this when they set values by number.
void CDBTextImport::CreateTable(CDaoTableDef& table, const CString& tableName) const {
    table.Create(tableName);
    for (int i = 0; i < GetColumnCount(); ++i) {
        CDaoFieldInfo info;
        info.m_strName = m_names[size_t(i)];
        if (m_types[size_t(i)]) {
            info.m_nType = dbDouble;
            info.m_lSize = 8;
            info.m_lAttributes = dbUpdatableField | dbFixedField;
        } else {
            info.m_nType = dbText;
            info.m_lSize = kDBImportMaxFieldBytes;
            info.m_lAttributes = dbUpdatableField | dbVariableField;
            info.m_bAllowZeroLength = TRUE;
        }
        info.m_nOrdinalPosition = short(i);
        table.CreateField(info);
    }
    // The definition becomes a stored table only here, so its fields must have been added before.
    table.Append();
}

void CDBTextImport::StoreCachedRecords(CDaoRecordset& rs, std::int64_t& line,
                                       DBImportReport& report, CDBImportProgress& stored) const {
    const int columns = GetColumnCount();
    // One text value whose storage every field reuses.
    COleVariant text("");
    // The records as the scan read and converted them.
    for (const CachedRecord& r : m_cacheRecords) {
        line = r.line;
        rs.AddNew();
        // A record shorter than the table leaves its remaining fields unset.
        const int n = std::min(r.count, columns);
        for (int i = 0; i < n; ++i) {
            const size_t at = r.first + size_t(i);
            // A field begins where the one before it ended, and the very first begins at 0. With
            // the ends 2, 2, 3 the second field is empty and is skipped, while the third starts at
            // 2 and is one byte long.
            const size_t begin = at ? m_cacheEnds[at - 1] : 0;
            if (m_cacheEnds[at] == begin)
                continue;
            if (m_types[size_t(i)]) {
                rs.SetFieldValue(i, COleVariant::Double(m_cacheNumbers[at]));
            } else {
                text.strVal.str().assign(m_cacheText, begin, m_cacheEnds[at] - begin);
                rs.SetFieldValue(i, text);
            }
        }
        rs.Update();
        ++report.records;
        stored.Step(r.bytes);
    }
}

// The second pass over the source itself. It must skip the header and split records just as Scan
// did, because names and types are already fixed; fields beyond the scanned columns are dropped.
void CDBTextImport::StoreReadRecords(CDaoRecordset& rs, CDBDelimitedReader& reader,
                                     std::int64_t& line, DBImportReport& report,
                                     CDBImportProgress& stored) {
    const int columns = GetColumnCount();
    COleVariant text("");
    CString record;
    bool first = true;
    for (;;) {
        auto status = reader.ReadRecord(record);
        if (status == CDBDelimitedReader::End)
            break;
        if (status != CDBDelimitedReader::Record) {
            // The file changed between the two passes.
            report.errorMessage = status == CDBDelimitedReader::TooLong
                                      ? IDP_DB_IMPORT_RECORD_TOO_LONG
                                      : IDP_DB_IMPORT_READ_FAILED;
            report.errorLine = reader.GetRecordLine();
            // Throwing leads to the handler in StoreTable, which undoes the import and keeps the
            // message and line set here.
            DaoThrow(daoerr::InvalidOperation);
        }
        line = reader.GetRecordLine();
        if (first && m_settings.firstLineNames) {
            first = false;
            stored.StepQuietly(reader.GetRecordBytes());
            continue;
        }
        first = false;
        // The scan has already counted cut fields and extra columns, so this pass notes them in a
        // report that is thrown away.
        DBImportReport ignored;
        Parse(record, line, ignored);
        rs.AddNew();
        const int n = std::min(m_nFields, columns);
        for (int i = 0; i < n; ++i) {
            const CString& f = m_line.GetField(i);
            if (f.IsEmpty())
                continue;
            if (m_types[size_t(i)]) {
                double value = 0;
                // Scan found each non-empty value of this column convertible, so a failure here
                // means the source no longer reads the same, and the import is given up.
                if (!ConvertNumber(f, value))
                    DaoThrow(daoerr::DataTypeMismatch);
                rs.SetFieldValue(i, COleVariant::Double(value));
            } else {
                text.strVal.str().assign(f.str());
                rs.SetFieldValue(i, text);
            }
        }
        rs.Update();
        ++report.records;
        stored.Step(reader.GetRecordBytes());
    }
}

// Takes the file name without its last extension: "orders.csv" gives "orders". "a.b.csv" leaves
// "a.b", whose dot a table name may not hold, and ".csv" leaves nothing; both get the default name
// followed by 1.
CString CDBTextImport::TableNameFromPath(const CString& path) {
    CString name = PathNamePart(path);
    int dot = -1;
    const char* p = name.c_str();
    for (const char* q = p; *q;) {
        if (*q == '.')
            dot = int(q - p);
        // Stepping by whole characters keeps dot on a character boundary, so the cut does not
        // split a double-byte character.
        q += DbcsCharLength(q);
    }
    if (dot >= 0)
        name = name.Left(dot);
    if (HasForbiddenNameChar(name) || name.IsEmpty()) {
        std::string base = EditorServices().LoadString(IDS_DB_NEW_NAME);
        name = CString(base.empty() ? "Database" : base.c_str()) + "1";
    }
    return name;
}
