#include "platform/dao/jetimport.h"

#include "platform/dao/dao.h"
#include "platform/dao/daoimpl.h"

#include <mdbtools.h>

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
    FILE* f = std::fopen(path, "rb");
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

void DaoConvertJetDatabase(const char* mdbPath, const char* outPath, const char* connect) {
    if (!mdbPath || !outPath)
        DaoThrow(daoerr::InvalidOperation);
    if (!std::filesystem::exists(mdbPath))
        DaoThrow(daoerr::FileNotFound);
    if (std::filesystem::exists(outPath))
        DaoThrow(daoerr::DatabaseExists);
    std::string stored = JetPasswordUtf8(mdbPath);
    std::string given = ToUtf8(CString(PasswordOfConnect(connect)));
    if (stored != given)
        DaoThrow(daoerr::InvalidPassword);

    std::unique_ptr<MdbHandle, MdbCloser> mdb(mdb_open(mdbPath, MDB_NOFLAGS));
    if (!mdb)
        DaoThrow(daoerr::CannotOpen);
    bool jet4 = mdb->f->jet_version != MDB_VER_JET3;
    mdb_set_date_fmt(mdb.get(), "%Y-%m-%d %H:%M:%S");
    mdb_set_bind_size(mdb.get(), 65536);
    if (!mdb_read_catalog(mdb.get(), MDB_TABLE))
        DaoThrow(daoerr::CannotOpen);

    std::string temp = std::string(outPath) + ".part";
    std::filesystem::remove(temp);
    try {
        CDaoDatabase db;
        db.Create(temp.c_str());
        Db& d = *db.Impl();
        d.Exec("BEGIN");
        for (unsigned i = 0; i < mdb->num_catalog; ++i) {
            auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
            if (entry->object_type != MDB_TABLE || mdb_is_system_table(entry))
                continue;
            std::unique_ptr<MdbTableDef, TableCloser> table(mdb_read_table(entry));
            if (!table)
                continue;
            mdb_read_columns(table.get());
            mdb_read_indices(table.get());
            CString tableName = FromUtf8(entry->object_name, std::strlen(entry->object_name));
            CDaoTableDef td(&db);
            // Hidden tables stay hidden.
            td.Create(tableName, (entry->flags & 0x8) ? dbHiddenObject : 0);
            std::vector<short> types;
            std::vector<MdbColumn*> cols;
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
                td.CreateField(f);
                types.push_back(type);
                cols.push_back(col);
            }
            if (cols.empty())
                continue;
            td.Append();
            // Rows, with the values as mdbtools gives them in text.
            std::vector<std::vector<char>> bufs(cols.size(), std::vector<char>(65536 + 1));
            std::vector<int> lens(cols.size());
            for (size_t c = 0; c < cols.size(); ++c)
                mdb_bind_column(table.get(), cols[c]->col_num + 1, bufs[c].data(), &lens[c]);
            std::string sql = "INSERT INTO " + QuoteIdent(tableName) + " VALUES(";
            for (size_t c = 0; c < cols.size(); ++c)
                sql += c ? ",?" : "?";
            sql += ")";
            Stmt ins(d.h, sql);
            mdb_rewind_table(table.get());
            while (mdb_fetch_row(table.get())) {
                ins.Reset();
                for (size_t c = 0; c < cols.size(); ++c) {
                    int at = int(c) + 1;
                    if (types[c] == dbLongBinary) {
                        size_t n = 0;
                        void* data = lens[c] ? mdb_ole_read_full(mdb.get(), cols[c], &n) : nullptr;
                        if (!data) {
                            ins.BindNull(at);
                            continue;
                        }
                        std::vector<BYTE> bytes(static_cast<BYTE*>(data),
                                                static_cast<BYTE*>(data) + n);
                        std::free(data);
                        ins.BindBlob(at, bytes);
                        continue;
                    }
                    if (lens[c] <= 0 && types[c] != dbBoolean) {
                        ins.BindNull(at);
                        continue;
                    }
                    std::string v(bufs[c].data(), size_t(std::max(lens[c], 0)));
                    switch (types[c]) {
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
                        ins.Bind(at, std::strtod(v.c_str(), nullptr));
                        break;
                    case dbDate: {
                        int y, mo, dd, h = 0, mi = 0, s = 0;
                        DATE dt;
                        if (std::sscanf(v.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &dd, &h, &mi,
                                        &s) >= 3 &&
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
                ins.Step();
            }
            // Indexes: the primary key and the unique and plain ones; foreign-key
            // indexes belong to relations, which are not carried over.
            if (table->indices) {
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
        }
        if (!given.empty())
            d.PutSetting("password", HashPassword(given));
        d.Exec("COMMIT");
        db.Close();
        std::filesystem::rename(temp, outPath);
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove(temp, ec);
        throw;
    }
}
