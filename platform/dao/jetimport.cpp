#include "platform/dao/jetimport.h"

#include "platform/core/cform.h"
#include "platform/core/codepage.h"
#include "platform/core/paths.h"
#include "platform/dao/dao.h"
#include "platform/dao/daoimpl.h"
#include "platform/dao/jetschema.h"

#include <fcntl.h>
#include <mdbtools.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace zvdao;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZV_HAS_ASAN 1
#endif
#endif
#ifndef ZV_HAS_ASAN
#define ZV_HAS_ASAN 0
#endif

namespace {

void Rc4(const BYTE* key, size_t keyLen, BYTE* data, size_t len) {
    BYTE s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = BYTE(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[size_t(i) % keyLen]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    int i = 0, j = 0;
    for (size_t k = 0; k < len; ++k) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        data[k] ^= s[(s[i] + s[j]) & 0xFF];
    }
}

std::string Utf16LeToUtf8(const BYTE* p, size_t units) {
    std::string out;
    for (size_t i = 0; i < units; ++i) {
        unsigned c = p[2 * i] | (p[2 * i + 1] << 8);
        if (c == 0)
            break;
        if (c < 0x80)
            out += char(c);
        else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The password of the header page: the page from offset 0x18 is RC4-encoded
// with a fixed key; a Jet 4 password is 20 UTF-16 units at 0x42, each four
// bytes masked with the creation date's whole days.
std::string JetPasswordUtf8(const char* path) {
    FILE* f = std::fopen(NativePath(path).c_str(), "rb");
    if (!f)
        DaoThrow(daoerr::FileNotFound);
    BYTE page[256] = {};
    size_t n = std::fread(page, 1, sizeof page, f);
    std::fclose(f);
    if (n < 0x100 || page[0] != 0 || page[1] != 1 ||
        std::memcmp(page + 4, "Standard Jet DB", 15) != 0)
        DaoThrow(daoerr::CannotOpen);
    bool jet4 = page[0x14] != 0;
    static const BYTE key[4] = {0xC7, 0xDA, 0x39, 0x6B};
    Rc4(key, 4, page + 0x18, jet4 ? 128 : 126);
    if (!jet4) {
        std::string pw;
        for (int i = 0; i < 20 && page[0x42 + i]; ++i)
            pw += char(page[0x42 + i]);
        return pw;
    }
    double created;
    std::memcpy(&created, page + 0x72, 8);
    std::uint32_t days = std::isfinite(created) ? std::uint32_t(std::int64_t(created)) : 0;
    BYTE mask[4] = {BYTE(days), BYTE(days >> 8), BYTE(days >> 16), BYTE(days >> 24)};
    BYTE pw[40];
    for (int i = 0; i < 40; ++i)
        pw[i] = page[0x42 + i] ^ mask[i % 4];
    return Utf16LeToUtf8(pw, 20);
}

short TypeOfJet(const MdbColumn* c, long& size, bool jet4) {
    switch (c->col_type) {
    case MDB_BOOL:
        return dbBoolean;
    case MDB_BYTE:
        return dbByte;
    case MDB_INT:
        return dbInteger;
    case MDB_LONGINT:
        return dbLong;
    case MDB_MONEY:
        return dbCurrency;
    case MDB_FLOAT:
        return dbSingle;
    case MDB_DOUBLE:
        return dbDouble;
    case MDB_NUMERIC:
        // A decimal has no field type of its own: the narrowest type that
        // holds every value of its precision and scale exactly; wider ones
        // become Double, or Text when a value has more digits than a Double
        // keeps (decided by the caller's scan of the rows).
        if (c->col_scale == 0 && c->col_prec <= 9)
            return dbLong;
        if (c->col_scale <= 4 && c->col_prec - c->col_scale <= 14)
            return dbCurrency;
        size = std::min(255, c->col_prec + 2);
        return dbDouble;
    case MDB_DATETIME:
        return dbDate;
    case MDB_BINARY:
        size = c->col_size;
        return dbBinary;
    case MDB_TEXT:
        size = jet4 ? c->col_size / 2 : c->col_size;
        return dbText;
    case MDB_OLE:
        return dbLongBinary;
    case MDB_MEMO:
        return dbMemo;
    case MDB_REPID:
        return dbGUID;
    default:
        return 0;
    }
}

bool PropTrue(const MdbColumn* c, const char* key) {
    const char* v = mdb_col_get_prop(c, key);
    return v && (!strcasecmp(v, "yes") || !strcasecmp(v, "true") || !std::strcmp(v, "1"));
}
CString Prop(const MdbColumn* c, const char* key) {
    const char* v = mdb_col_get_prop(c, key);
    return v ? FromUtf8(v, std::strlen(v)) : CString();
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" -> the 16 bytes as stored (the
// first three groups little-endian).
bool ParseGuid(const std::string& s, std::vector<BYTE>& out) {
    std::string hex;
    for (char c : s)
        if (std::isxdigit((unsigned char)c))
            hex += c;
    if (hex.size() != 32)
        return false;
    BYTE b[16];
    for (int i = 0; i < 16; ++i)
        b[i] = BYTE(std::stoi(hex.substr(size_t(i) * 2, 2), nullptr, 16));
    out = {b[3], b[2], b[1],  b[0],  b[5],  b[4],  b[7],  b[6],
           b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]};
    return true;
}

// Exact scaled currency from its text ("-12.3400").
bool ParseCurrency(const std::string& s, long long& out) {
    size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        neg = s[i++] == '-';
    long long whole = 0, frac = 0;
    int digits = 0;
    bool any = false;
    while (i < s.size() && std::isdigit((unsigned char)s[i])) {
        whole = whole * 10 + (s[i++] - '0');
        any = true;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit((unsigned char)s[i])) {
            if (digits < 4) {
                frac = frac * 10 + (s[i] - '0');
                ++digits;
            }
            ++i;
            any = true;
        }
    }
    if (!any || i != s.size())
        return false;
    while (digits++ < 4)
        frac *= 10;
    out = whole * 10000 + frac;
    if (neg)
        out = -out;
    return true;
}

// Significant digits of a decimal's text ("-0012.3400" has 6 of them,
// trailing zeros of the fraction not counted).
int SignificantDigits(const std::string& v) {
    std::string digits;
    bool frac = false;
    std::string fracDigits;
    for (char c : v) {
        if (c == '.')
            frac = true;
        else if (std::isdigit((unsigned char)c))
            (frac ? fracDigits : digits) += c;
    }
    while (!fracDigits.empty() && fracDigits.back() == '0')
        fracDigits.pop_back();
    std::string all = digits + fracDigits;
    size_t first = all.find_first_not_of('0');
    return first == std::string::npos ? 0 : int(all.size() - first);
}

struct MdbCloser {
    void operator()(MdbHandle* h) const {
        if (h)
            mdb_close(h);
    }
};
struct TableCloser {
    void operator()(MdbTableDef* t) const {
        if (t)
            mdb_free_tabledef(t);
    }
};

// The rows of a table (system tables included) as texts, the named columns
// only; a missing column gives "" in every row. Null is "" too.
std::vector<std::vector<std::string>> ReadRows(MdbHandle* mdb, const char* tableName,
                                               const std::vector<const char*>& names) {
    std::vector<std::vector<std::string>> rows;
    MdbCatalogEntry* entry = mdb_get_catalogentry_by_name(mdb, tableName);
    if (!entry)
        return rows;
    std::unique_ptr<MdbTableDef, TableCloser> table(mdb_read_table(entry));
    if (!table || !mdb_read_columns(table.get()))
        return rows;
    std::vector<std::vector<char>> bufs(names.size(), std::vector<char>(65536 + 1));
    std::vector<int> lens(names.size(), 0);
    std::vector<bool> bound(names.size(), false);
    for (size_t n = 0; n < names.size(); ++n)
        for (unsigned c = 0; c < table->num_cols; ++c) {
            auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, c));
            if (strcasecmp(col->name, names[n]) == 0) {
                mdb_bind_column(table.get(), int(c) + 1, bufs[n].data(), &lens[n]);
                bound[n] = true;
                break;
            }
        }
    mdb_rewind_table(table.get());
    while (mdb_fetch_row(table.get())) {
        std::vector<std::string> row;
        for (size_t n = 0; n < names.size(); ++n)
            row.push_back(bound[n] && lens[n] > 0 ? std::string(bufs[n].data(), size_t(lens[n]))
                                                  : std::string());
        rows.push_back(std::move(row));
    }
    return rows;
}

CString Utf8Text(const std::string& s) {
    return FromUtf8(s.data(), s.size());
}

// Relations between converted tables, as MSysRelationships lists them.
void ConvertRelations(MdbHandle* mdb, CDaoDatabase& db) {
    std::vector<JetRelationRow> rows;
    for (auto& r : ReadRows(mdb, "MSysRelationships",
                            {"szRelationship", "grbit", "icolumn", "szObject", "szColumn",
                             "szReferencedObject", "szReferencedColumn"})) {
        JetRelationRow row;
        row.name = Utf8Text(r[0]);
        row.attributes = std::atol(r[1].c_str());
        row.fieldIndex = std::atoi(r[2].c_str());
        row.foreignTable = Utf8Text(r[3]);
        row.foreignField = Utf8Text(r[4]);
        row.table = Utf8Text(r[5]);
        row.field = Utf8Text(r[6]);
        rows.push_back(row);
    }
    for (auto& rel : JetRelationsFromRows(rows)) {
        // Relations of tables left out (the engine's own) go with them.
        if (!db.Impl()->FindTable(rel.m_strTable) || !db.Impl()->FindTable(rel.m_strForeignTable))
            continue;
        rel.m_lAttributes &= ~long(0x4); // "inherited" means linked: not here
        try {
            db.CreateRelation(rel);
        } catch (CDaoException&) {
            // a relation whose name or fields the layer refuses is left out
        }
    }
}

// Query definitions with their SQL rebuilt from MSysQueries. Queries the
// engine made for forms and reports ("~sq_...") and kinds that cannot be
// rebuilt are left out.
void ConvertQueries(MdbHandle* mdb, CDaoDatabase& db) {
    std::vector<std::pair<unsigned long, CString>> queries;
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type == MDB_QUERY && entry->object_name[0] != '~')
            queries.emplace_back(entry->table_pg,
                                 FromUtf8(entry->object_name, std::strlen(entry->object_name)));
    }
    if (queries.empty())
        return;
    auto rows = ReadRows(mdb, "MSysQueries",
                         {"ObjectId", "Attribute", "Flag", "Name1", "Name2", "Expression"});
    for (auto& [id, name] : queries) {
        std::vector<JetQueryRow> mine;
        for (auto& r : rows) {
            unsigned long objectId = std::strtoul(r[0].c_str(), nullptr, 10);
            long signedId = std::atol(r[0].c_str());
            if (objectId != id && (unsigned long)(signedId & 0x00FFFFFF) != id)
                continue;
            JetQueryRow q;
            q.attribute = std::atoi(r[1].c_str());
            q.flag = std::atoi(r[2].c_str());
            q.name1 = Utf8Text(r[3]);
            q.name2 = Utf8Text(r[4]);
            q.expression = Utf8Text(r[5]);
            mine.push_back(q);
        }
        CString sql = JetQuerySql(mine);
        if (sql.IsEmpty())
            continue;
        try {
            CDaoQueryDef qd(&db);
            qd.Create(name, sql);
            qd.Append();
        } catch (CDaoException&) {
            // a name the layer refuses (or a clash with a table) is left out
        }
    }
}

} // namespace

CString DaoJetConvertedPath(const char* mdbPath) {
    std::filesystem::path p(mdbPath ? mdbPath : "");
    p.replace_extension(DAO_FILE_EXTENSION);
    return CString(p.string());
}

CString DaoJetPassword(const char* mdbPath) {
    std::string pw = JetPasswordUtf8(mdbPath);
    return FromUtf8(pw.data(), pw.size());
}

namespace {

// What the child sends through its pipe: progress records, then the result.
struct ChildRecord {
    std::int32_t kind; // 0 progress, 1 result
    std::int32_t a;    // done, or the result's error code (0: converted)
    std::int32_t b;    // total
};

// Runs the conversion in a child process: libmdb trusts the file's counts
// and offsets, and a damaged or hostile file can make it crash, loop or eat
// all memory. The child has limits on memory and processor time that grow
// with the file; whatever ends it other than a clean exit is a file that
// cannot be read (3049).
void ConvertIsolated(const char* mdbPath, const std::string& temp, const char* connect,
                     const DaoJetProgress& progress) {
    std::error_code sizeError;
    const std::uint64_t fileBytes = std::filesystem::file_size(mdbPath, sizeError);
    const DaoJetLimits limits = DaoJetConversionLimits(sizeError ? 0 : fileBytes);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        DaoThrow(daoerr::InternalError);
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        DaoThrow(daoerr::InternalError);
    }
    if (pid == 0) {
        ::close(fds[0]);
        int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            // libmdb's complaints and dumps about the file
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
        }
        rlimit cpu{rlim_t(limits.cpuSeconds), rlim_t(limits.cpuSeconds)};
        ::setrlimit(RLIMIT_CPU, &cpu);
#if !defined(__SANITIZE_ADDRESS__) && !ZV_HAS_ASAN
        // The data limit counts beyond what the process had when it forked.
        unsigned long pages[7] = {};
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%lu %lu %lu %lu %lu %lu", &pages[0], &pages[1], &pages[2],
                            &pages[3], &pages[4], &pages[5]) != 6)
                pages[5] = 0;
            std::fclose(statm);
        }
        rlim_t limit =
            rlim_t(pages[5]) * rlim_t(::sysconf(_SC_PAGESIZE)) + rlim_t(limits.dataBytes);
        rlimit mem{limit, limit};
        ::setrlimit(RLIMIT_DATA, &mem);
#endif
        auto send = [&](ChildRecord r) {
            ssize_t ignored = ::write(fds[1], &r, sizeof r);
            (void)ignored;
        };
        std::int32_t code = 0;
        try {
            DaoConvertJetDatabaseInProcess(mdbPath, temp.c_str(), connect,
                                           [&](int done, int total) {
                                               send(ChildRecord{0, done, total});
                                           });
        } catch (CDaoException& e) {
            code = std::int32_t(e.m_pErrorInfo->m_lErrorCode);
        } catch (...) {
            code = daoerr::CannotOpen;
        }
        send(ChildRecord{1, code, 0});
        ::_exit(0);
    }
    ::close(fds[1]);
    bool gotResult = false, cancelled = false;
    std::int32_t code = -1;
    int done = 0, total = 0;
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        int ready = ::poll(&p, 1, progress ? 200 : -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready > 0) {
            ChildRecord r{};
            ssize_t got;
            do
                got = ::read(fds[0], &r, sizeof r);
            while (got < 0 && errno == EINTR);
            if (got != ssize_t(sizeof r))
                break; // the child ended (or died) without a result
            if (r.kind == 1) {
                code = r.a;
                gotResult = true;
                break;
            }
            done = r.a;
            total = r.b;
        } else if (ready < 0) {
            break;
        }
        if (progress && !progress(done, total)) {
            cancelled = true;
            ::kill(pid, SIGKILL);
            break;
        }
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    bool clean = gotResult && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (cancelled || !clean || code != 0) {
        // A child that was stopped may leave its rollback journal as well.
        std::error_code ec;
        std::filesystem::remove(NativePath(temp.c_str()), ec);
        std::filesystem::remove(NativePath(temp.c_str()) + "-journal", ec);
        DaoThrow(cancelled ? daoerr::Canceled : clean ? long(code) : daoerr::CannotOpen);
    }
}

} // namespace

DaoJetLimits DaoJetConversionLimits(std::uint64_t fileBytes) {
    constexpr std::uint64_t kMB = 1 << 20;
    const std::uint64_t megabytes = (fileBytes + kMB - 1) / kMB;
    // 5 s plus 2 s per megabyte, at most the old fixed 300 s; 256 MiB plus 32
    // bytes per byte of the file, at most 4 GiB.
    return DaoJetLimits{std::min<std::uint64_t>(5 + 2 * megabytes, 300),
                        std::min<std::uint64_t>((256 * kMB) + 32 * fileBytes, 4096 * kMB)};
}

void DaoConvertJetDatabase(const char* mdbPath, const char* outPath, const char* connect,
                           const DaoJetProgress& progress) {
    if (!mdbPath || !outPath)
        DaoThrow(daoerr::InvalidOperation);
    const std::string target = NativePath(outPath);
    if (!std::filesystem::exists(NativePath(mdbPath)))
        DaoThrow(daoerr::FileNotFound);
    if (std::filesystem::exists(target))
        DaoThrow(daoerr::DatabaseExists);
    std::string stored = JetPasswordUtf8(mdbPath);
    std::string given = ToUtf8(CString(PasswordOfConnect(connect)));
    if (stored != given)
        DaoThrow(daoerr::InvalidPassword);
    // The conversion writes a new database under the unpredictable name of a
    // replacement beside the target, which is put in place only when complete.
    FileReplacement part;
    if (CreateFileReplacement(target, part) != 0)
        DaoThrow(daoerr::InternalError, "The converted database could not be put in place.");
    ::close(part.fd);
    part.fd = -1;
    ::unlink(part.path.c_str()); // the database is created under this name
    ConvertIsolated(mdbPath, std::string(PathFromNative(part.path).c_str()), connect, progress);
    if (CommitFileReplacement(part, target, ReplacementMode(target)) != 0)
        DaoThrow(daoerr::InternalError, "The converted database could not be put in place.");
}

namespace {

// The columns of a Jet table that have a counterpart, with their fields.
struct JetColumns {
    std::vector<short> types;
    std::vector<MdbColumn*> cols;
    std::vector<CDaoFieldInfo> fields;
};

JetColumns ReadJetColumns(MdbTableDef* table, bool jet4) {
    JetColumns out;
    for (unsigned c = 0; c < table->num_cols; ++c) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, c));
        long size = 0;
        short type = TypeOfJet(col, size, jet4);
        if (!type)
            continue; // complex types have no counterpart
        CDaoFieldInfo f;
        f.m_strName = FromUtf8(col->name, std::strlen(col->name));
        f.m_nType = type;
        f.m_lSize = size;
        if (col->is_long_auto)
            f.m_lAttributes |= dbAutoIncrField;
        f.m_bRequired = PropTrue(col, "Required");
        f.m_bAllowZeroLength = PropTrue(col, "AllowZeroLength");
        f.m_strDefaultValue = Prop(col, "DefaultValue");
        f.m_strValidationRule = Prop(col, "ValidationRule");
        f.m_strValidationText = Prop(col, "ValidationText");
        f.m_strCaption = Prop(col, "Caption");
        out.fields.push_back(f);
        out.types.push_back(type);
        out.cols.push_back(col);
    }
    return out;
}

// The row values of the columns, as mdbtools gives them in text, bound once.
struct JetRowBuffers {
    std::vector<std::vector<char>> bufs;
    std::vector<int> lens;

    JetRowBuffers(MdbTableDef* table, const std::vector<MdbColumn*>& cols)
        : bufs(cols.size(), std::vector<char>(65536 + 1)), lens(cols.size()) {
        for (size_t c = 0; c < cols.size(); ++c)
            mdb_bind_column(table, cols[c]->col_num + 1, bufs[c].data(), &lens[c]);
    }
    std::string Text(size_t c) const {
        return std::string(bufs[c].data(), size_t(std::max(lens[c], 0)));
    }
};

// A wide decimal stays a Double only when no value has more digits than a Double keeps;
// else its exact text is kept.
void KeepWideDecimalsExact(MdbTableDef* table, JetColumns& columns, const JetRowBuffers& row) {
    std::vector<size_t> wide;
    for (size_t c = 0; c < columns.cols.size(); ++c)
        if (columns.cols[c]->col_type == MDB_NUMERIC && columns.types[c] == dbDouble &&
            columns.cols[c]->col_prec > 15)
            wide.push_back(c);
    if (wide.empty())
        return;
    mdb_rewind_table(table);
    while (mdb_fetch_row(table) && !wide.empty())
        for (size_t k = 0; k < wide.size();) {
            size_t c = wide[k];
            if (SignificantDigits(row.Text(c)) > 15) {
                columns.types[c] = columns.fields[c].m_nType = dbText;
                wide.erase(wide.begin() + long(k));
            } else {
                ++k;
            }
        }
}

// One value in its text form bound as the field's type; what does not read as one is Null.
void BindJetText(Stmt& ins, int at, short type, const std::string& v) {
    switch (type) {
    case dbBoolean:
        ins.Bind(at, (long long)(v == "1" || v == "-1" ? -1 : 0));
        break;
    case dbByte:
    case dbInteger:
    case dbLong:
        ins.Bind(at, std::atoll(v.c_str()));
        break;
    case dbCurrency: {
        long long cy;
        if (ParseCurrency(v, cy))
            ins.Bind(at, cy);
        else
            ins.BindNull(at);
        break;
    }
    case dbSingle:
    case dbDouble:
        ins.Bind(at, StrToDoubleC(v.c_str()));
        break;
    case dbDate: {
        int y, mo, dd, h = 0, mi = 0, s = 0;
        DATE dt;
        if (std::sscanf(v.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &dd, &h, &mi, &s) >= 3 &&
            OleDateFromParts(y, mo, dd, h, mi, s, dt))
            ins.Bind(at, dt);
        else
            ins.BindNull(at);
        break;
    }
    case dbGUID: {
        std::vector<BYTE> g;
        if (ParseGuid(v, g))
            ins.BindBlob(at, g);
        else
            ins.BindNull(at);
        break;
    }
    case dbBinary:
        ins.BindBlob(at, std::vector<BYTE>(v.begin(), v.end()));
        break;
    default:
        ins.Bind(at, v);
        break; // text arrives as UTF-8
    }
}

void CopyJetRows(MdbHandle* mdb, MdbTableDef* table, const JetColumns& columns,
                 const JetRowBuffers& row, Db& d, const CString& tableName) {
    const std::vector<MdbColumn*>& cols = columns.cols;
    std::string sql = "INSERT INTO " + QuoteIdent(tableName) + " VALUES(";
    for (size_t c = 0; c < cols.size(); ++c)
        sql += c ? ",?" : "?";
    sql += ")";
    Stmt ins(d.h, sql);
    mdb_rewind_table(table);
    while (mdb_fetch_row(table)) {
        ins.Reset();
        for (size_t c = 0; c < cols.size(); ++c) {
            int at = int(c) + 1;
            const short type = columns.types[c];
            if (type == dbLongBinary) {
                size_t n = 0;
                void* data = row.lens[c] ? mdb_ole_read_full(mdb, cols[c], &n) : nullptr;
                if (!data) {
                    ins.BindNull(at);
                    continue;
                }
                std::vector<BYTE> bytes(static_cast<BYTE*>(data), static_cast<BYTE*>(data) + n);
                std::free(data);
                ins.BindBlob(at, bytes);
                continue;
            }
            if (row.lens[c] <= 0 && type != dbBoolean) {
                ins.BindNull(at);
                continue;
            }
            BindJetText(ins, at, type, row.Text(c));
        }
        ins.Step();
    }
}

// Indexes: the primary key and the unique and plain ones; foreign-key indexes belong to
// relations, which are not carried over.
void CopyJetIndexes(MdbTableDef* table, const std::vector<MdbColumn*>& cols, CDaoTableDef& td) {
    if (!table->indices)
        return;
    for (unsigned k = 0; k < table->indices->len; ++k) {
        auto* ix = static_cast<MdbIndex*>(g_ptr_array_index(table->indices, k));
        if (ix->index_type == 2)
            continue;
        CDaoIndexInfo info;
        info.m_strName = FromUtf8(ix->name, std::strlen(ix->name));
        info.m_bPrimary = ix->index_type == 1;
        info.m_bUnique = (ix->flags & 0x01) != 0;
        info.m_bIgnoreNulls = (ix->flags & 0x02) != 0;
        info.m_bRequired = (ix->flags & 0x08) != 0;
        bool ok = true;
        for (unsigned n = 0; n < ix->num_keys && n < MDB_MAX_IDX_COLS; ++n) {
            int colNum = ix->key_col_num[n] - 1;
            MdbColumn* found = nullptr;
            for (MdbColumn* c : cols)
                if (c->col_num == colNum)
                    found = c;
            if (!found) {
                ok = false;
                break;
            }
            info.m_fields.push_back({FromUtf8(found->name, std::strlen(found->name)),
                                     ix->key_col_order[n] != 0 ? FALSE : FALSE});
        }
        if (!ok || info.m_fields.empty())
            continue;
        try {
            td.CreateIndex(info);
        } catch (CDaoException&) {
            // an index the rows do not satisfy is left out
        }
    }
}

// One user table: its fields, rows and indexes.
void ConvertJetTable(MdbHandle* mdb, MdbCatalogEntry* entry, bool jet4, CDaoDatabase& db, Db& d) {
    std::unique_ptr<MdbTableDef, TableCloser> table(mdb_read_table(entry));
    if (!table)
        return;
    // A table whose columns cannot be read is a file that cannot be read; its indexes
    // are optional (left out when unreadable).
    if (!mdb_read_columns(table.get()) || !table->columns)
        DaoThrow(daoerr::CannotOpen);
    mdb_read_indices(table.get());
    CString tableName = FromUtf8(entry->object_name, std::strlen(entry->object_name));
    CDaoTableDef td(&db);
    // Hidden tables stay hidden.
    td.Create(tableName, (entry->flags & 0x8) ? dbHiddenObject : 0);
    JetColumns columns = ReadJetColumns(table.get(), jet4);
    if (columns.cols.empty())
        return;
    JetRowBuffers row(table.get(), columns.cols); // written by every fetch
    KeepWideDecimalsExact(table.get(), columns, row);
    for (auto& f : columns.fields)
        td.CreateField(f);
    td.Append();
    CopyJetRows(mdb, table.get(), columns, row, d, tableName);
    CopyJetIndexes(table.get(), columns.cols, td);
}

bool IsUserTable(const MdbCatalogEntry* e) {
    return e && e->object_type == MDB_TABLE &&
           !mdb_is_system_table(const_cast<MdbCatalogEntry*>(e));
}

} // namespace

void DaoConvertJetDatabaseInProcess(const char* mdbPath, const char* temp, const char* connect,
                                    const std::function<void(int done, int total)>& step) {
    std::unique_ptr<MdbHandle, MdbCloser> mdb(mdb_open(NativePath(mdbPath).c_str(), MDB_NOFLAGS));
    if (!mdb)
        DaoThrow(daoerr::CannotOpen);
    bool jet4 = mdb->f->jet_version != MDB_VER_JET3;
    mdb_set_date_fmt(mdb.get(), "%Y-%m-%d %H:%M:%S");
    mdb_set_bind_size(mdb.get(), 65536);
    if (!mdb_read_catalog(mdb.get(), MDB_ANY))
        DaoThrow(daoerr::CannotOpen);

    try {
        CDaoDatabase db;
        db.Create(temp);
        Db& d = *db.Impl();
        d.Exec("BEGIN");
        auto entryAt = [&](unsigned i) {
            return static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        };
        int total = 1, done = 0; // the tables, then relations and queries
        for (unsigned i = 0; i < mdb->num_catalog; ++i)
            total += IsUserTable(entryAt(i));
        auto report = [&] {
            if (step)
                step(done, total);
        };
        for (unsigned i = 0; i < mdb->num_catalog; ++i) {
            MdbCatalogEntry* entry = entryAt(i);
            if (!IsUserTable(entry))
                continue;
            report(); // the tables before this one are done
            ++done;
            ConvertJetTable(mdb.get(), entry, jet4, db, d);
        }
        ConvertRelations(mdb.get(), db);
        ConvertQueries(mdb.get(), db);
        done = total;
        report();
        // The converted file is opened with the same connect string: its
        // password is hashed as the layer checks it (code-page bytes).
        std::string password = PasswordOfConnect(connect);
        if (!password.empty())
            d.PutSetting("password", HashPassword(password));
        d.Exec("COMMIT");
        db.Close();
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove(NativePath(temp), ec);
        throw;
    }
}
