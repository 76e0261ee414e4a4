// Statements, errors, the catalog and passwords of the data-access layer.
#include "platform/dao/daoimpl.h"

#include "platform/core/dbcs.h"
#include "platform/dao/dao.h"

#include <crypt.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>

// ---- exceptions ----

IMPLEMENT_DYNAMIC(CDaoException, CException)

CDaoException::CDaoException(long errorCode, const CString& description)
    : m_scode(DaoScode(errorCode)), m_pErrorInfo(&m_info) {
    // m_pErrorInfo points at this object's own m_info, so the details live exactly as long as the
    // exception does.
    m_info.m_lErrorCode = errorCode;
    m_info.m_strSource = "DAO.Database";
    m_info.m_strDescription = description.IsEmpty() ? DaoErrorDescription(errorCode) : description;
}

// The pointer is set to the new object's m_info and not copied. A copied pointer would still refer
// to the source, which may be gone by the time a handler reads it.
CDaoException::CDaoException(const CDaoException& o)
    : CException(o), m_scode(o.m_scode), m_nAfxDaoError(o.m_nAfxDaoError), m_pErrorInfo(&m_info),
      m_info(o.m_info) {}

CDaoException& CDaoException::operator=(const CDaoException& o) {
    m_scode = o.m_scode;
    m_nAfxDaoError = o.m_nAfxDaoError;
    m_info = o.m_info;
    // As in the copy constructor, the pointer must stay on this object's own details.
    m_pErrorInfo = &m_info;
    return *this;
}

void DaoThrow(long errorCode, const CString& description) {
    // Thrown by value, so handlers catch it by reference and have nothing to delete.
    throw CDaoException(errorCode, description);
}

// Supplies the text when DaoThrow is called without a description. A code without a case gets the
// general text, so the result is not empty.
CString DaoErrorDescription(long code) {
    switch (code) {
    case daoerr::ObjectNotFound:
        return "The object could not be found.";
    case daoerr::ObjectExists:
        return "The object already exists.";
    case daoerr::UpdateWithoutEdit:
        return "Update without AddNew or Edit.";
    case daoerr::NoCurrentRecord:
        return "No current record.";
    case daoerr::DuplicateKey:
        return "The changes would create duplicate values in an index or primary key.";
    case daoerr::FileNotFound:
        return "The database file could not be found.";
    case daoerr::DiskFull:
        return "Not enough space on disk.";
    case daoerr::ReadOnlyDatabase:
        return "The database or object is read-only.";
    case daoerr::InvalidPassword:
        return "Not a valid password.";
    case daoerr::NotInTransaction:
        return "Commit or rollback without a transaction.";
    case daoerr::FileLocked:
        return "The file is already in use.";
    case daoerr::CannotOpen:
        return "The database cannot be opened: it is not a database of this system or it is "
               "damaged.";
    case daoerr::NullKey:
        return "An index or primary key cannot contain a Null value.";
    case daoerr::SyntaxError:
        return "Syntax error in the expression.";
    case daoerr::TableNotFound:
        return "The input table or query could not be found.";
    case daoerr::InvalidName:
        return "The name is not valid.";
    case daoerr::TooLong:
        return "The field is too small to accept the amount of data.";
    case 3167:
        return "The record is deleted.";
    case daoerr::RelatedRecordsExist:
        return "The record cannot be deleted or changed because related records exist.";
    case daoerr::RelatedRecordRequired:
        return "A related record is required.";
    case daoerr::DatabaseExists:
        return "The database already exists.";
    case daoerr::TableInUse:
        return "The table is in use and cannot be locked.";
    case daoerr::InvalidOperation:
        return "Invalid operation.";
    case daoerr::FieldNotFound:
        return "Item not found in this collection.";
    case 3280:
        return "The field is part of an index or relation and cannot be deleted.";
    case daoerr::FieldRequired:
        return "The field cannot contain a Null value.";
    case daoerr::ZeroLengthNotAllowed:
        return "The field cannot be a zero-length string.";
    case daoerr::ValidationRule:
        return "The value is prohibited by the field's validation rule.";
    case daoerr::DataTypeMismatch:
        return "Data type mismatch.";
    default:
        return "Database error.";
    }
}

namespace zvdao {

// ---- statements ----

Stmt::Stmt(sqlite3* db, const std::string& sql) : m_db(db) {
    // Only the first statement in the text is compiled; the null last argument discards any tail.
    // On an error SQLite leaves m_st null, so nothing leaks although the destructor does not run
    // for a constructor that throws.
    int rc = sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &m_st, nullptr);
    if (rc != SQLITE_OK)
        ThrowSqlite(db, rc);
}
Stmt::~Stmt() {
    if (m_st)
        sqlite3_finalize(m_st);
}
// Finalizes the statement held so far, then takes over the other one and nulls it there, so each
// statement is finalized once. Assignment to itself must be skipped or it would destroy the
// statement it keeps.
Stmt& Stmt::operator=(Stmt&& o) noexcept {
    if (this != &o) {
        if (m_st)
            sqlite3_finalize(m_st);
        m_db = o.m_db;
        m_st = o.m_st;
        o.m_st = nullptr;
    }
    return *this;
}
// Parameter numbers start at 1, while the column numbers used for reading start at 0. The bind
// calls return the statement so that they can be chained.
Stmt& Stmt::Bind(int i, long long v) {
    sqlite3_bind_int64(m_st, i, v);
    return *this;
}
Stmt& Stmt::Bind(int i, double v) {
    sqlite3_bind_double(m_st, i, v);
    return *this;
}
Stmt& Stmt::Bind(int i, const std::string& s) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so callers may pass temporaries such
    // as the result of JoinPairs. The explicit length keeps embedded zero bytes.
    sqlite3_bind_text(m_st, i, s.data(), int(s.size()), SQLITE_TRANSIENT);
    return *this;
}
Stmt& Stmt::BindBlob(int i, const std::vector<BYTE>& b) {
    // An empty vector may give a null data pointer, and SQLite would bind that as NULL. The
    // pointer to "" with length 0 binds a zero-length blob instead.
    sqlite3_bind_blob(m_st, i, b.empty() ? "" : (const void*)b.data(), int(b.size()),
                      SQLITE_TRANSIENT);
    return *this;
}
Stmt& Stmt::BindNull(int i) {
    sqlite3_bind_null(m_st, i);
    return *this;
}
// Returns true while there is a row to read and false when the statement has finished. Statements
// that return no rows also need one call, since binding alone runs nothing.
bool Stmt::Step() {
    int rc = sqlite3_step(m_st);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The reset ends the failed run so that the statement does not stay active. The connection
    // keeps the error text, which ThrowSqlite reads next.
    sqlite3_reset(m_st);
    ThrowSqlite(m_db, rc);
}
// Runs again with the same parameters, whereas Reset also sets them all back to NULL.
void Stmt::Rewind() {
    sqlite3_reset(m_st);
}
void Stmt::Reset() {
    sqlite3_reset(m_st);
    sqlite3_clear_bindings(m_st);
}
CString Stmt::Text(int c) const {
    // The text is fetched before its length: sqlite3_column_text may convert the value, and
    // sqlite3_column_bytes then gives the size of the converted form. NULL comes back as an empty
    // string, so a caller who must tell them apart has to ask IsNull.
    const char* p = reinterpret_cast<const char*>(sqlite3_column_text(m_st, c));
    if (!p)
        return CString();
    return FromUtf8(p, size_t(sqlite3_column_bytes(m_st, c)));
}

// Maps an SQLite failure to a DAO error in three passes, from the most exact to the least: the
// extended code, the basic code, then the message text. It does not return.
void ThrowSqlite(sqlite3* db, int rc) {
    int ext = db ? sqlite3_extended_errcode(db) : rc;
    // Copied into a string because SQLite may overwrite its message buffer on the next call on the
    // connection.
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    switch (ext) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        DaoThrow(daoerr::DuplicateKey);
    case SQLITE_CONSTRAINT_NOTNULL:
        DaoThrow(daoerr::FieldRequired);
    default:
        break;
    }
    // The low byte is the basic code. SQLITE_CONSTRAINT_UNIQUE, for example, is 2067, and 2067 &
    // 0xFF is 19, which is SQLITE_CONSTRAINT.
    switch (rc & 0xFF) {
    case SQLITE_FULL:
        DaoThrow(daoerr::DiskFull);
    case SQLITE_READONLY:
        DaoThrow(daoerr::ReadOnlyDatabase);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        DaoThrow(daoerr::TableInUse);
    case SQLITE_CANTOPEN:
        DaoThrow(daoerr::FileNotFound);
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        DaoThrow(daoerr::CannotOpen);
    case SQLITE_CONSTRAINT:
        DaoThrow(daoerr::DuplicateKey);
    default:
        break;
    }
    // A missing table, a missing column and bad syntax share the code SQLITE_ERROR, so only the
    // wording of the message tells them apart.
    if (msg.find("no such table") != std::string::npos)
        DaoThrow(daoerr::TableNotFound);
    if (msg.find("no such column") != std::string::npos)
        DaoThrow(3061, "Too few parameters: a name in the statement is not a field.");
    if (msg.find("syntax error") != std::string::npos)
        DaoThrow(daoerr::SyntaxError);
    DaoThrow(daoerr::InternalError, CString("Database error: ") + msg.c_str());
}

// ---- types ----

std::string DeclaredType(const CDaoFieldInfo& f) {
    // Each name returned here must be recognised by TypeOfDeclared, which turns it back into the
    // field type. A type added to one function has to be added to the other. An unknown type
    // throws, so no column is declared without a type.
    switch (f.m_nType) {
    case dbBoolean:
        return "BOOLEAN";
    case dbByte:
        return "TINYINT";
    case dbInteger:
        return "SMALLINT";
    case dbLong:
        return "INTEGER";
    case dbCurrency:
        return "CURRENCY";
    case dbSingle:
        return "FLOAT";
    case dbDouble:
        return "DOUBLE";
    case dbDate:
        return "DATETIME";
    case dbBinary:
        return "VARBINARY(" + std::to_string(f.m_lSize) + ")";
    case dbText:
        return "VARCHAR(" + std::to_string(f.m_lSize) + ")";
    case dbLongBinary:
        return "LONGBLOB";
    case dbMemo:
        return "TEXT";
    case dbGUID:
        return "GUID";
    default:
        DaoThrow(daoerr::DataTypeMismatch);
    }
}

// The reverse of DeclaredType, ignoring case. It returns 0 for a declaration it does not know and
// for null, which SQLite gives for a result column that is an expression and not a table's column.
short TypeOfDeclared(const char* d) {
    if (!d)
        return 0;
    std::string s = d;
    for (auto& c : s)
        c = char(std::toupper((unsigned char)c));
    if (s == "BOOLEAN")
        return dbBoolean;
    if (s == "TINYINT")
        return dbByte;
    if (s == "SMALLINT")
        return dbInteger;
    if (s == "INTEGER")
        return dbLong;
    if (s == "CURRENCY")
        return dbCurrency;
    if (s == "FLOAT")
        return dbSingle;
    if (s == "DOUBLE")
        return dbDouble;
    if (s == "DATETIME")
        return dbDate;
    // The two sized types are matched by their beginning because the length follows in brackets: a
    // text field of size 50 is declared VARCHAR(50). The length itself is not read back here.
    if (s.rfind("VARBINARY", 0) == 0)
        return dbBinary;
    if (s.rfind("VARCHAR", 0) == 0)
        return dbText;
    if (s == "LONGBLOB")
        return dbLongBinary;
    if (s == "TEXT")
        return dbMemo;
    if (s == "GUID")
        return dbGUID;
    return 0;
}

// ---- catalog ----

const CDaoFieldInfo* TableDef::Field(const CString& n) const {
    // The pointer leads into the fields vector, so it is valid only until that vector changes or
    // the catalog is reloaded.
    for (auto& f : fields)
        if (SameName(f.m_strName, n))
            return &f;
    return nullptr;
}
CDaoFieldInfo* TableDef::Field(const CString& n) {
    for (auto& f : fields)
        if (SameName(f.m_strName, n))
            return &f;
    return nullptr;
}

Db::~Db() {
    // sqlite3_close_v2 accepts statements that are still open and frees the connection once the
    // last one is finalized. The lock descriptor is closed second, so other processes stay locked
    // out until the connection has been closed.
    if (h)
        sqlite3_close_v2(h);
    if (lockFd >= 0)
        ::close(lockFd);
}

// The text may hold several statements separated by semicolons; SQLite runs them in order and
// stops at the first that fails.
void Db::Exec(const std::string& sql) {
    char* err = nullptr;
    int rc = sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &err);
    // The message copy is freed before anything can throw. ThrowSqlite takes the text from the
    // connection instead.
    if (err)
        sqlite3_free(err);
    if (rc != SQLITE_OK)
        ThrowSqlite(h, rc);
}

// Outside a transaction SAVEPOINT starts one; inside, it nests. Unless Release is reached, the
// destructor undoes everything done since this point.
Savepoint::Savepoint(Db& d, const char* name, Kind kind) : m_db(d), m_name(name), m_kind(kind) {
    m_db.Exec("SAVEPOINT " + m_name);
}

void Savepoint::Release() {
    m_db.Exec("RELEASE " + m_name);
    // Reached only if RELEASE succeeded. Releasing the outermost savepoint commits, which can
    // fail, and the destructor must then still roll back.
    m_open = false;
}

Savepoint::~Savepoint() {
    if (!m_open)
        return;
    // ROLLBACK TO undoes the changes but leaves the savepoint on the stack, so a RELEASE has to
    // follow. The plain SQLite call is used because Db::Exec could throw while another exception
    // is already on its way, which would end the program.
    sqlite3_exec(m_db.h, ("ROLLBACK TO " + m_name + "; RELEASE " + m_name).c_str(), nullptr,
                 nullptr, nullptr);
    m_db.rollbacks++;
    // After a structure change the lists in memory may describe objects that the rollback has just
    // undone, so they are read again from the file.
    if (m_kind == Structure) {
        try {
            m_db.LoadCatalog();
        } catch (...) {
            // The exception on its way out says what went wrong.
        }
    }
}

void Db::CheckWritable() const {
    if (readOnly)
        DaoThrow(daoerr::ReadOnlyDatabase);
}

// Can be run on a file that already has some of these tables, as each is created only when absent.
// The primary keys matter to the Save functions and PutSetting: they decide which row an INSERT OR
// REPLACE overwrites.
void Db::CreateCatalog() {
    Exec("CREATE TABLE IF NOT EXISTS zvsys_database(key TEXT PRIMARY KEY, value);"
         "CREATE TABLE IF NOT EXISTS zvsys_tables(name TEXT PRIMARY KEY COLLATE NOCASE,"
         " attributes INTEGER, validation_rule TEXT, validation_text TEXT, created REAL, updated "
         "REAL);"
         "CREATE TABLE IF NOT EXISTS zvsys_fields(table_name TEXT COLLATE NOCASE, name TEXT "
         "COLLATE NOCASE,"
         " ordinal INTEGER, type INTEGER, size INTEGER, attributes INTEGER, required INTEGER,"
         " allow_zero_length INTEGER, collating_order INTEGER, default_value TEXT, validation_rule "
         "TEXT,"
         " validation_text TEXT, caption TEXT, hidden INTEGER, PRIMARY KEY(table_name, name));"
         "CREATE TABLE IF NOT EXISTS zvsys_indexes(table_name TEXT COLLATE NOCASE, name TEXT "
         "COLLATE NOCASE,"
         " fields TEXT, is_primary INTEGER, is_unique INTEGER, ignore_nulls INTEGER, required "
         "INTEGER,"
         " is_foreign INTEGER, PRIMARY KEY(table_name, name));"
         "CREATE TABLE IF NOT EXISTS zvsys_relations(name TEXT PRIMARY KEY COLLATE NOCASE, "
         "table_name TEXT,"
         " foreign_table TEXT, attributes INTEGER, fields TEXT);"
         "CREATE TABLE IF NOT EXISTS zvsys_queries(name TEXT PRIMARY KEY COLLATE NOCASE, sql TEXT,"
         " created REAL, updated REAL);");
}

namespace {
// Field lists of indexes and relations are kept as "name\x1Fflag\x1E..." rows.
std::string JoinPairs(const std::vector<std::pair<CString, CString>>& v) {
    // An index on A ascending and B descending becomes A, 1F, 0, 1E, B, 1F, 1, 1E, with 1F and 1E
    // as single bytes. CheckName refuses characters below 0x20, so a name that passed it cannot
    // contain a separator.
    std::string out;
    for (auto& p : v)
        out += ToUtf8(p.first) + "\x1F" + ToUtf8(p.second) + "\x1E";
    return out;
}
std::vector<std::pair<CString, CString>> SplitPairs(const CString& s) {
    std::vector<std::pair<CString, CString>> out;
    const std::string& t = s.str();
    size_t start = 0;
    // Each round takes the text up to the next 1E byte, or to the end if the last one is missing.
    // For A, 1F, 0, 1E the end is at 3, the pair is A and 0, and start becomes 4, which ends the
    // loop. Empty text gives no pairs.
    while (start < t.size()) {
        size_t end = t.find('\x1E', start);
        if (end == std::string::npos)
            end = t.size();
        std::string item = t.substr(start, end - start);
        size_t us = item.find('\x1F');
        // Without a 1F byte the whole item is the name and the second part stays empty.
        out.emplace_back(CString(item.substr(0, us)),
                         CString(us == std::string::npos ? std::string() : item.substr(us + 1)));
        start = end + 1;
    }
    return out;
}
} // namespace

// Rebuilds the lists in memory from the zvsys_ tables. Any pointer obtained earlier from
// FindTable, FindQuery or Field is invalid afterwards. Tables are read first because the field and
// index rows are attached to them through FindTable.
void Db::LoadCatalog() {
    tables.clear();
    queries.clear();
    relations.clear();
    {
        Stmt st(h, "SELECT name, attributes, validation_rule, validation_text, created, updated "
                   "FROM zvsys_tables ORDER BY rowid");
        while (st.Step()) {
            TableDef t;
            t.name = st.Text(0);
            t.attributes = long(st.Int(1));
            t.validationRule = st.Text(2);
            t.validationText = st.Text(3);
            t.created = st.Real(4);
            t.updated = st.Real(5);
            tables.push_back(std::move(t));
        }
    }
    {
        // The order puts each table's fields in ordinal sequence; fields with the same ordinal
        // keep the order of their rows.
        Stmt st(
            h,
            "SELECT table_name, name, ordinal, type, size, attributes, required, allow_zero_length,"
            " collating_order, default_value, validation_rule, validation_text, caption, hidden"
            " FROM zvsys_fields ORDER BY table_name, ordinal, rowid");
        while (st.Step()) {
            TableDef* t = FindTable(st.Text(0));
            // A row whose table is not in the catalog is passed over and does not stop the load.
            if (!t)
                continue;
            CDaoFieldInfo f;
            f.m_strName = st.Text(1);
            f.m_nOrdinalPosition = short(st.Int(2));
            f.m_nType = short(st.Int(3));
            f.m_lSize = long(st.Int(4));
            f.m_lAttributes = long(st.Int(5));
            f.m_bRequired = st.Int(6) != 0;
            f.m_bAllowZeroLength = st.Int(7) != 0;
            f.m_lCollatingOrder = long(st.Int(8));
            f.m_strDefaultValue = st.Text(9);
            f.m_strValidationRule = st.Text(10);
            f.m_strValidationText = st.Text(11);
            f.m_strCaption = st.Text(12);
            f.m_bHidden = st.Int(13) != 0;
            // A field of a stored table is its own source, so both source names are filled from
            // the table and the field.
            f.m_strSourceTable = t->name;
            f.m_strSourceField = f.m_strName;
            t->fields.push_back(f);
        }
    }
    {
        Stmt st(h, "SELECT table_name, name, fields, is_primary, is_unique, ignore_nulls, "
                   "required, is_foreign FROM zvsys_indexes ORDER BY rowid");
        while (st.Step()) {
            TableDef* t = FindTable(st.Text(0));
            if (!t)
                continue;
            CDaoIndexInfo ix;
            ix.m_strName = st.Text(1);
            // The second part is the direction as SaveIndex writes it: "1" is descending, anything
            // else ascending.
            for (auto& p : SplitPairs(st.Text(2)))
                ix.m_fields.push_back({p.first, p.second == "1"});
            ix.m_nFields = short(ix.m_fields.size());
            ix.m_bPrimary = st.Int(3) != 0;
            ix.m_bUnique = st.Int(4) != 0;
            ix.m_bIgnoreNulls = st.Int(5) != 0;
            ix.m_bRequired = st.Int(6) != 0;
            ix.m_bForeign = st.Int(7) != 0;
            t->indexes.push_back(ix);
        }
    }
    {
        Stmt st(h, "SELECT name, table_name, foreign_table, attributes, fields FROM "
                   "zvsys_relations ORDER BY rowid");
        while (st.Step()) {
            CDaoRelationInfo r;
            r.m_strName = st.Text(0);
            r.m_strTable = st.Text(1);
            r.m_strForeignTable = st.Text(2);
            r.m_lAttributes = long(st.Int(3));
            // Here the second part is the field's name in the foreign table, as JoinRelationFields
            // stores it.
            for (auto& p : SplitPairs(st.Text(4)))
                r.m_fields.push_back({p.first, p.second});
            r.m_nFields = short(r.m_fields.size());
            relations.push_back(r);
        }
    }
    {
        Stmt st(h, "SELECT name, sql, created, updated FROM zvsys_queries ORDER BY rowid");
        while (st.Step())
            queries.push_back({st.Text(0), st.Text(1), st.Real(2), st.Real(3)});
    }
}

// Returns null when no table has the name. The result points into the tables vector and must not
// be kept across LoadCatalog.
TableDef* Db::FindTable(const CString& name) {
    for (auto& t : tables)
        if (SameName(t.name, name))
            return &t;
    return nullptr;
}
QueryDef* Db::FindQuery(const CString& name) {
    for (auto& q : queries)
        if (SameName(q.name, name))
            return &q;
    return nullptr;
}

// Writes only the table's own row; its fields and indexes go through SaveField and SaveIndex. The
// list in memory does not change until LoadCatalog runs.
void Db::SaveTable(const TableDef& t) {
    // REPLACE deletes the old row and inserts a new one with a new rowid. As LoadCatalog orders by
    // rowid, a table saved again is listed last.
    Stmt st(h, "INSERT OR REPLACE INTO zvsys_tables(name, attributes, validation_rule, "
               "validation_text, created, updated) VALUES(?,?,?,?,?,?)");
    st.BindText(1, t.name)
        .Bind(2, (long long)t.attributes)
        .BindText(3, t.validationRule)
        .BindText(4, t.validationText)
        .Bind(5, t.created)
        .Bind(6, t.updated);
    st.Step();
}

// The row is identified by table and field name together. Saving under a new name therefore adds a
// row and leaves the one with the old name in place.
void Db::SaveField(const CString& table, const CDaoFieldInfo& f) {
    Stmt st(h, "INSERT OR REPLACE INTO zvsys_fields(table_name, name, ordinal, type, size, "
               "attributes, required,"
               " allow_zero_length, collating_order, default_value, validation_rule, "
               "validation_text, caption, hidden)"
               " VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    // The parameter numbers follow the column list above, so a new column needs a change in the
    // list, the placeholders, these calls and the reading side in LoadCatalog.
    st.BindText(1, table)
        .BindText(2, f.m_strName)
        .Bind(3, (long long)f.m_nOrdinalPosition)
        .Bind(4, (long long)f.m_nType)
        .Bind(5, (long long)f.m_lSize)
        .Bind(6, (long long)f.m_lAttributes)
        .Bind(7, (long long)(f.m_bRequired ? 1 : 0))
        .Bind(8, (long long)(f.m_bAllowZeroLength ? 1 : 0))
        .Bind(9, (long long)f.m_lCollatingOrder)
        .BindText(10, f.m_strDefaultValue)
        .BindText(11, f.m_strValidationRule)
        .BindText(12, f.m_strValidationText)
        .BindText(13, f.m_strCaption)
        .Bind(14, (long long)(f.m_bHidden ? 1 : 0));
    st.Step();
}

void Db::SaveIndex(const CString& table, const CDaoIndexInfo& ix) {
    // The directions are turned into the text flags that LoadCatalog compares with "1".
    std::vector<std::pair<CString, CString>> pairs;
    for (auto& f : ix.m_fields)
        pairs.emplace_back(f.m_strName, f.m_bDescending ? "1" : "0");
    Stmt st(h, "INSERT OR REPLACE INTO zvsys_indexes(table_name, name, fields, is_primary, "
               "is_unique, ignore_nulls, required, is_foreign) VALUES(?,?,?,?,?,?,?,?)");
    st.BindText(1, table)
        .BindText(2, ix.m_strName)
        .Bind(3, JoinPairs(pairs))
        .Bind(4, (long long)(ix.m_bPrimary ? 1 : 0))
        .Bind(5, (long long)(ix.m_bUnique ? 1 : 0))
        .Bind(6, (long long)(ix.m_bIgnoreNulls ? 1 : 0))
        .Bind(7, (long long)(ix.m_bRequired ? 1 : 0))
        .Bind(8, (long long)(ix.m_bForeign ? 1 : 0));
    st.Step();
}

// A missing key and a stored NULL both give an empty string, so callers cannot tell a setting that
// was cleared from one that was never made.
std::string Db::GetSetting(const char* key) {
    Stmt st(h, "SELECT value FROM zvsys_database WHERE key=?");
    st.Bind(1, std::string(key));
    if (!st.Step() || st.IsNull(0))
        return "";
    const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
    return p ? p : "";
}

void Db::PutSetting(const char* key, const std::string& value) {
    Stmt st(h, "INSERT OR REPLACE INTO zvsys_database(key, value) VALUES(?,?)");
    st.Bind(1, std::string(key));
    // Empty values are stored as NULL, and GetSetting turns them back into an empty string.
    if (value.empty())
        st.BindNull(2);
    else
        st.Bind(2, value);
    st.Step();
}

// ---- relations helper for the pair format, used by the database's relation calls ----
std::string JoinRelationFields(const CDaoRelationInfo& r) {
    // The order within a pair is fixed: the field of the first table, then the field of the
    // foreign table. LoadCatalog relies on it.
    std::vector<std::pair<CString, CString>> pairs;
    for (auto& f : r.m_fields)
        pairs.emplace_back(f.m_strName, f.m_strForeignName);
    return JoinPairs(pairs);
}

// ---- passwords ----

std::string HashPassword(const std::string& password) {
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    // The prefix selects yescrypt, the 0 asks for the default cost, and the null pointer lets the
    // library draw the random bytes itself. The same password therefore gives a different hash
    // each time, and hashes can only be compared through VerifyPassword.
    if (!crypt_gensalt_rn("$y$", 0, nullptr, 0, salt, sizeof salt))
        DaoThrow(daoerr::InternalError);
    crypt_data data{};
    const char* h = crypt_r(password.c_str(), salt, &data);
    // crypt_r may report a failure with a string that starts with an asterisk instead of a null
    // pointer, so both are checked. Such a string must not be stored as a hash.
    if (!h || h[0] == '*')
        DaoThrow(daoerr::InternalError);
    // h points into data, so the hash has to be copied before data is cleared.
    std::string out = h;
    std::memset(&data, 0, sizeof data);
    return out;
}

bool VerifyPassword(const std::string& password, const std::string& hash) {
    crypt_data data{};
    // The stored hash serves as the setting: it carries the method, cost and salt, so the right
    // password reproduces the same string.
    const char* h = crypt_r(password.c_str(), hash.c_str(), &data);
    // The equal length is needed by the loop below, which reads h up to the length of the stored
    // hash.
    bool ok = h && h[0] != '*' && std::strlen(h) == hash.size();
    if (ok) {
        // Compare in constant time.
        unsigned char diff = 0;
        // Differing bits are collected over the whole length without an early exit; diff stays 0
        // only if every byte matches.
        for (size_t i = 0; i < hash.size(); ++i)
            diff |= (unsigned char)(h[i] ^ hash[i]);
        ok = diff == 0;
    }
    std::memset(&data, 0, sizeof data);
    return ok;
}

// Returns the password from a connect string, or an empty string if there is none. The keyword is
// found in any case, but the password is cut from the original text so that its own case is kept.
std::string PasswordOfConnect(const char* connect) {
    if (!connect)
        return "";
    std::string c = connect;
    std::string upper = c;
    for (auto& ch : upper)
        ch = char(std::toupper((unsigned char)ch));
    // Upper-casing byte by byte keeps the positions equal in both strings. In ";pwd=ab;c" the
    // keyword is found at 1, and the text from 5 on gives "ab;c".
    size_t p = upper.find("PWD=");
    if (p == std::string::npos)
        return "";
    // The password clause is the last one: the password runs to the end and
    // may itself hold semicolons.
    return c.substr(p + 4);
}

// ---- names and the open database, shared by the catalog calls ----

namespace {
// These beginnings belong to the layer's own catalog tables and to SQLite's internal ones. The cut
// lengths, 6 and 7, must equal the lengths of the two prefixes.
bool IsReservedName(const CString& name) {
    return DbcsCompareNoCase(name.Left(6).c_str(), "zvsys_") == 0 ||
           DbcsCompareNoCase(name.Left(7).c_str(), "sqlite_") == 0;
}
} // namespace

// Names the engine accepts: 1 to 64 bytes, no leading blank, no control
// characters and none of . ! ` [ ].
void CheckName(const CString& name) {
    if (name.IsEmpty() || name.GetLength() > 64 || name[0] == ' ' || IsReservedName(name))
        DaoThrow(daoerr::InvalidName);
    // CharNext steps over a double-byte character as a whole. Its second byte can have the same
    // value as a bracket or a backquote, and a bytewise loop would then refuse a valid name.
    for (const char* p = name.c_str(); *p; p = CharNext(p)) {
        unsigned char c = (unsigned char)*p;
        if (c < 0x20 || c == '.' || c == '!' || c == '`' || c == '[' || c == ']')
            DaoThrow(daoerr::InvalidName);
    }
}

// The catalog calls come through here first, so they fail with a DAO error when no database is
// open and need no null check of their own. The reference gives no share in ownership and must not
// be used after Close.
Db& DbImpl(CDaoDatabase* db) {
    if (!db || !db->Impl())
        DaoThrow(daoerr::InvalidOperation, "The database is not open.");
    return *db->Impl();
}

} // namespace zvdao
