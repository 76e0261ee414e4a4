// Internal state of the data-access layer: the open SQLite file, the catalog
// cache, statements, text conversion and the SQL translator. Not for callers
// outside platform/dao.
#pragma once

#include "platform/dao/daoinfo.h"

#include <sqlite3.h>

#include <string>
#include <vector>

class CDaoDatabase;

namespace zvdao {

// Code-page bytes <-> the UTF-8 the file stores. Bytes that do not convert are
// kept as U+FFFD on the way in, '?' on the way out.
std::string ToUtf8(const CString& s);
std::string ToUtf8(const char* s, size_t len);
CString FromUtf8(const char* s, size_t len);
inline CString FromUtf8(const std::string& s) {
    return FromUtf8(s.data(), s.size());
}

// Names compare without regard to ASCII letter case.
bool SameName(const CString& a, const CString& b);
// "name" quoted for SQLite, inner quotes doubled, as UTF-8.
std::string QuoteIdent(const CString& name);

// The SQLite declared type of a field type.
std::string DeclaredType(const CDaoFieldInfo& f);
// The field type a declared type stands for (dbDouble for an expression).
short TypeOfDeclared(const char* decltype_);

struct TableDef {
    CString name;
    long attributes = 0;
    CString validationRule, validationText;
    DATE created = 0, updated = 0;
    std::vector<CDaoFieldInfo> fields; // ordinal order
    std::vector<CDaoIndexInfo> indexes;
    const CDaoFieldInfo* Field(const CString& name) const;
    CDaoFieldInfo* Field(const CString& name);
};

struct QueryDef {
    CString name, sql;
    DATE created = 0, updated = 0;
};

// A prepared statement.
class Stmt {
public:
    Stmt() = default;
    Stmt(sqlite3* db, const std::string& sql);
    ~Stmt();
    Stmt(Stmt&& o) noexcept : m_db(o.m_db), m_st(o.m_st) { o.m_st = nullptr; }
    Stmt& operator=(Stmt&& o) noexcept;
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    sqlite3_stmt* get() const { return m_st; }
    Stmt& Bind(int i, long long v);
    Stmt& Bind(int i, double v);
    Stmt& Bind(int i, const std::string& utf8);
    Stmt& BindText(int i, const CString& s) { return Bind(i, ToUtf8(s)); }
    Stmt& BindBlob(int i, const std::vector<BYTE>& b);
    Stmt& BindNull(int i);
    // Rewinds the statement and keeps its bindings, for a caller that binds
    // every parameter again.
    void Rewind();
    // true while a row is available; throws on an error.
    bool Step();
    void Reset();
    long long Int(int c) const { return sqlite3_column_int64(m_st, c); }
    double Real(int c) const { return sqlite3_column_double(m_st, c); }
    CString Text(int c) const;
    bool IsNull(int c) const { return sqlite3_column_type(m_st, c) == SQLITE_NULL; }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_st = nullptr;
};

// A column of a result row as a value of the field type (type 0: by the
// value SQLite holds), and a value bound as the file stores it (booleans
// -1/0, currency scaled by 10 000, dates as the OLE date double).
COleVariant ReadValue(sqlite3_stmt* st, int column, short type);
// stable: the value outlives the statement's next reset, so text and bytes
// that need no conversion are bound where they are, without a copy.
void BindValue(Stmt& st, int index, const COleVariant& value, bool stable = false);
// Whether the bytes are ASCII (the same in the code page and in UTF-8).
bool IsAscii(const char* s, size_t len);

// Throws the CDaoException that an SQLite result stands for.
[[noreturn]] void ThrowSqlite(sqlite3* db, int rc);

class Db {
public:
    Db() = default;
    ~Db();
    sqlite3* h = nullptr;
    std::string path;
    bool readOnly = false;
    int lockFd = -1;
    std::vector<TableDef> tables;
    std::vector<QueryDef> queries;
    std::vector<CDaoRelationInfo> relations;
    // Bumped by rollbacks; with the connection's change count it tells
    // readers whether rows they cached may have changed.
    unsigned long long rollbacks = 0;
    unsigned long long Generation() const {
        return (unsigned long long)sqlite3_total_changes64(h) + rollbacks;
    }

    void Exec(const std::string& sql);
    void LoadCatalog();
    void CreateCatalog();
    TableDef* FindTable(const CString& name);
    QueryDef* FindQuery(const CString& name);
    void SaveField(const CString& table, const CDaoFieldInfo& f);
    void SaveTable(const TableDef& t);
    void SaveIndex(const CString& table, const CDaoIndexInfo& ix);
    std::string GetSetting(const char* key);
    void PutSetting(const char* key, const std::string& value);
    void CheckWritable() const;
};

// A savepoint over one operation, also inside a workspace transaction (where it
// nests): Release keeps the work; leaving the scope without it, by any
// exception, undoes everything since the savepoint, and readers of the file
// re-read what they cached (deletes undone come back). A structure change
// also reads the catalog again after a rollback.
class Savepoint {
public:
    enum Kind { Data, Structure };
    Savepoint(Db& d, const char* name, Kind kind = Data);
    ~Savepoint();
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;
    void Release();

private:
    Db& m_db;
    std::string m_name;
    Kind m_kind;
    bool m_open = true;
};

// Throws unless the name is one the engine accepts for a table, field, index,
// query or relation.
void CheckName(const CString& name);
// The open file behind a database object; throws when it is not open.
Db& DbImpl(CDaoDatabase* db);
// A relation's field pairs in the form the catalog stores.
std::string JoinRelationFields(const CDaoRelationInfo& r);

// Registers the collation ZVJA (the Japanese code-page order, letters without
// regard to case) and the LIKE function with the engine's wildcards.
void RegisterFunctions(sqlite3* db);
// Compares two UTF-8 texts in the code-page order.
int CollateCompare(const char* a, int alen, const char* b, int blen);
// The engine's LIKE: * any run, ? one character, # one digit, [abc] [a-z] [!x].
bool JetLike(const char* pattern, size_t plen, const char* text, size_t tlen);

// A bound value of a translated statement.
struct Param {
    enum Kind { Text, Real } kind = Text;
    std::string text;
    double real = 0;
};

// Result of translating a statement or criterion of the engine's SQL.
struct Translated {
    std::string sql;
    std::vector<Param> params;
    // Set for "SELECT list FROM [one table] [WHERE ...] [ORDER BY ...]".
    bool singleTable = false;
    CString table;
    bool selectStar = false;
    std::vector<CString> columns; // plain column names of the list
    bool plainColumns = false;
    std::string where;   // translated WHERE text (no keyword)
    std::string orderBy; // translated ORDER BY text (no keyword)
    std::vector<Param> whereParams, orderParams;
    int parameters = 0; // PARAMETERS declarations
};

// Translates a whole statement. Throws error 3075 (syntax) on anything it does
// not understand; never copies text of a literal into the SQL.
Translated TranslateStatement(Db& db, const CString& sql);
// Translates a criterion (a WHERE clause without the keyword) over a table's
// fields (table may be null).
Translated TranslateCriteria(Db& db, const CString& criteria, const TableDef* table);
void BindParams(Stmt& st, const std::vector<Param>& params, int first = 1);

// An action statement of the engine's SQL taken apart, so that the layer can
// carry it out record by record under the catalog's rules.
struct ActionStatement {
    enum Kind { Insert, Update, Delete } kind = Insert;
    CString table;
    std::vector<CString> columns; // INSERT's column list, UPDATE's targets
    std::vector<CString> values;  // INSERT's VALUES, UPDATE's new values (expression texts)
    CString select;               // INSERT INTO ... SELECT: the SELECT
    CString where;                // criterion of UPDATE and DELETE ("" for every record)
};
// Takes INSERT INTO, UPDATE and DELETE statements over one table apart.
// Throws 3075 on text it cannot read, 3061 for a PARAMETERS declaration and
// 3219 with a text that says so for other statements (SELECT, joins, several
// tables), which the layer cannot check against the catalog.
ActionStatement ParseActionStatement(const CString& sql);

// Password hashing: a salted slow hash (yescrypt from libcrypt) and its check.
std::string HashPassword(const std::string& password);
bool VerifyPassword(const std::string& password, const std::string& hash);
// The password of a ";PWD=..." connect string ("" when none).
std::string PasswordOfConnect(const char* connect);

} // namespace zvdao
