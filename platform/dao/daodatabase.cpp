// The database: opening and creating the file, the process's own record of open files
// and the catalog calls for tables, queries and relations.
#include "platform/dao/dao.h"

#include "platform/core/codepage.h"
#include "platform/core/paths.h"
#include "platform/dao/daoimpl.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>

using namespace zvdao;

namespace {
// Files this process has open, so that a second read-only handle on a file is
// allowed while an exclusive or writing one refuses it.
struct OpenFile {
    // Number of handles this process holds on the file. Create and Open raise it as one of their
    // last steps, and Close lowers it and removes the entry when it reaches zero.
    int handles = 0;
    // Set by an exclusive open and not cleared when that handle closes: it lasts until the last
    // handle on the file is gone and Close erases the entry.
    bool exclusive = false;
};
// The map is built on first use, so it does not depend on the order in which static objects are
// initialised. Callers hold g_openMutex while they use the reference.
std::map<std::string, OpenFile>& OpenFiles() {
    static std::map<std::string, OpenFile> m;
    return m;
}
std::mutex g_openMutex;

// Gives one spelling for a file reached through links or relative paths, so that each of them
// finds the same entry in OpenFiles. realpath needs an existing file; when it fails the path comes
// back as given.
std::string CanonicalPath(const char* path) {
    char buf[PATH_MAX];
    if (realpath(path, buf))
        return buf;
    return path;
}

// Opens the connection and sets it up the same way for Create and Open. The caller still has to
// load the catalog and replace the path with its canonical form, which Close uses as the key into
// OpenFiles.
std::shared_ptr<Db> OpenSqlite(const char* path, bool readOnly, bool create) {
    auto db = std::make_shared<Db>();
    int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (create)
        flags |= SQLITE_OPEN_CREATE;
    // NOMUTEX means SQLite does not serialise calls on this connection, so two threads must not
    // use it at the same time. SQLite can set db->h even when the open fails; the Db destructor
    // then closes it as the exception leaves.
    int rc = sqlite3_open_v2(path, &db->h, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        int code = rc == SQLITE_CANTOPEN ? daoerr::FileNotFound : daoerr::CannotOpen;
        DaoThrow(code);
    }
    // With extended codes on, a failing call returns values such as SQLITE_CONSTRAINT_UNIQUE
    // instead of the plain SQLITE_CONSTRAINT. ThrowSqlite masks the extra bits off where it needs
    // the basic code.
    sqlite3_extended_result_codes(db->h, 1);
    // A statement that meets another connection's lock retries for up to 2000 ms before it fails
    // with SQLITE_BUSY, which ThrowSqlite reports as TableInUse.
    sqlite3_busy_timeout(db->h, 2000);
    // A double-quoted name is always a name, never a string literal.
    sqlite3_db_config(db->h, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db->h, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    RegisterFunctions(db->h);
    db->path = path;
    db->readOnly = readOnly;
    return db;
}
} // namespace

CDaoDatabase::CDaoDatabase(CDaoWorkspace* workspace)
    : m_pWorkspace(workspace ? workspace : &CDaoWorkspace::Default()) {}

CDaoDatabase::~CDaoDatabase() {
    Close();
}

// Refuses an existing file, then builds an empty database and leaves it open for reading and
// writing. The handle is registered and attached to the workspace only after the catalog has been
// written and loaded.
void CDaoDatabase::Create(const char* path, const char*, int) {
    if (IsOpen())
        DaoThrow(daoerr::InvalidOperation);
    if (!path || !*path)
        DaoThrow(daoerr::FileNotFound);
    const std::string file = NativePath(path);
    if (PathExists(path))
        DaoThrow(daoerr::DatabaseExists);
    auto db = OpenSqlite(file.c_str(), false, true);
    db->Exec("PRAGMA journal_mode=DELETE");
    // The catalog tables must exist before PutSetting, which writes to zvsys_database, and before
    // LoadCatalog, which reads the others.
    db->CreateCatalog();
    db->PutSetting("format", "zvdb 1");
    db->LoadCatalog();
    // Taken only now because realpath can resolve the file only once SQLite has created it.
    std::string canon = CanonicalPath(file.c_str());
    {
        std::lock_guard<std::mutex> lock(g_openMutex);
        OpenFiles()[canon].handles++;
    }
    db->path = canon;
    m_db = db;
    m_pWorkspace->Attach(this);
}

// The checks run from cheap to costly: arguments, the process's own record, the file lock, the
// kind of file, the password. Until the last of them has passed nothing is counted or attached, so
// a refusal only has to drop the local Db, whose destructor closes the connection and the lock
// descriptor.
void CDaoDatabase::Open(const char* path, BOOL exclusive, BOOL readOnly, const char* connect) {
    if (IsOpen())
        DaoThrow(daoerr::InvalidOperation);
    if (!path || !*path)
        DaoThrow(daoerr::FileNotFound);
    const std::string file = NativePath(path);
    if (!PathExists(path))
        DaoThrow(daoerr::FileNotFound);
    std::string canon = CanonicalPath(file.c_str());
    {
        std::lock_guard<std::mutex> lock(g_openMutex);
        auto it = OpenFiles().find(canon);
        if (it != OpenFiles().end() && it->second.handles > 0 &&
            (!readOnly || it->second.exclusive) && !(readOnly))
            DaoThrow(daoerr::FileLocked);
    }
    auto db = OpenSqlite(file.c_str(), readOnly != FALSE, false);
    bool already;
    {
        std::lock_guard<std::mutex> lock(g_openMutex);
        // Indexing the map adds an entry with zero handles for a file not seen before. For that
        // reason the tests look at the handle count and not just at whether an entry exists.
        already = OpenFiles()[canon].handles > 0;
    }
    // flock ties a lock to the open file description, not to the process. A second descriptor
    // opened here would therefore conflict with an exclusive lock this process already holds, so
    // only the first handle takes one.
    if (!already) {
        // Other processes: an exclusive open holds an exclusive lock on the file.
        int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            // LOCK_NB makes a conflicting lock fail at once instead of waiting for the other
            // process to close the file.
            if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
                ::close(fd);
                DaoThrow(daoerr::FileLocked);
            }
            // From here the Db owns the descriptor. The lock lasts until the destructor closes it.
            db->lockFd = fd;
        }
    }
    // A file that is not a database of this layer is refused.
    try {
        // sqlite3_open_v2 does not check the file's contents, so a file of another format can get
        // this far and fail on this first query. A valid SQLite file without the catalog counts 0
        // here and is refused with the same error.
        Stmt check(db->h, "SELECT count(*) FROM sqlite_master WHERE name='zvsys_fields'");
        if (!check.Step() || check.Int(0) != 1)
            DaoThrow(daoerr::CannotOpen);
    } catch (CDaoException&) {
        DaoThrow(daoerr::CannotOpen);
    }
    // An empty result means that no password is set, and the connect string is then not looked at.
    std::string hash = db->GetSetting("password");
    if (!hash.empty() && !VerifyPassword(PasswordOfConnect(connect), hash))
        DaoThrow(daoerr::InvalidPassword);
    db->LoadCatalog();
    db->path = canon;
    {
        std::lock_guard<std::mutex> lock(g_openMutex);
        OpenFile& f = OpenFiles()[canon];
        f.handles++;
        if (exclusive)
            f.exclusive = true;
    }
    // m_db is set only after every check has passed, so a refused open leaves the object without a
    // database.
    m_db = db;
    m_pWorkspace->Attach(this);
}

// Does nothing when no database is open, so the destructor can call it after an explicit Close.
// The entry in OpenFiles is found through m_db->path, so it has to be handled before m_db is
// reset.
void CDaoDatabase::Close() {
    if (!m_db)
        return;
    if (m_pWorkspace)
        m_pWorkspace->Detach(this);
    {
        std::lock_guard<std::mutex> lock(g_openMutex);
        auto it = OpenFiles().find(m_db->path);
        if (it != OpenFiles().end() && --it->second.handles <= 0)
            OpenFiles().erase(it);
    }
    // Autocommit is off while a transaction is open, and whatever it has not committed is dropped
    // here.
    if (!sqlite3_get_autocommit(m_db->h))
        sqlite3_exec(m_db->h, "ROLLBACK", nullptr, nullptr, nullptr);
    m_db.reset();
}

CString CDaoDatabase::GetName() const {
    return m_db ? PathFromNative(m_db->path) : CString();
}
CString CDaoDatabase::GetVersion() const {
    if (!m_db)
        return CString();
    // Stored as "zvdb <major>".
    std::string format = m_db->GetSetting("format");
    // For "zvdb 1" the last space is at index 4, so the major part is "1" and the result is "1.0".
    // A value without a space is used whole.
    size_t space = format.rfind(' ');
    std::string major = space == std::string::npos ? format : format.substr(space + 1);
    return major.empty() ? CString() : CString((major + ".0").c_str());
}
BOOL CDaoDatabase::CanUpdate() const {
    return m_db && !m_db->readOnly;
}

BOOL CDaoDatabase::HasPassword() const {
    return m_db && !m_db->GetSetting("password").empty();
}

// The old password is checked only when one is set, and a null pointer counts as an empty
// password.
void CDaoDatabase::SetPassword(const char* oldPassword, const char* newPassword) {
    Db& d = DbImpl(this);
    d.CheckWritable();
    std::string hash = d.GetSetting("password");
    if (!hash.empty() && !VerifyPassword(oldPassword ? oldPassword : "", hash))
        DaoThrow(daoerr::InvalidPassword);
    std::string np = newPassword ? newPassword : "";
    // An empty new password removes the protection: PutSetting stores it as NULL, which GetSetting
    // returns as an empty string, and Open and HasPassword read that as no password.
    d.PutSetting("password", np.empty() ? std::string() : HashPassword(np));
}

short CDaoDatabase::GetTableDefCount() {
    return short(DbImpl(this).tables.size());
}

// The levels build on each other, each adding to the one below. The info is reset first so that a
// reused structure keeps no values from an earlier table.
static void FillTableInfo(Db& d, const TableDef& t, CDaoTableDefInfo& info, DWORD level) {
    info = CDaoTableDefInfo();
    info.m_strName = t.name;
    info.m_bUpdatable = !d.readOnly;
    info.m_lAttributes = t.attributes;
    if (level >= AFX_DAO_SECONDARY_INFO) {
        info.m_dateCreated = t.created;
        info.m_dateLastUpdated = t.updated;
    }
    if (level >= AFX_DAO_ALL_INFO) {
        info.m_strValidationRule = t.validationRule;
        info.m_strValidationText = t.validationText;
        // Counting makes SQLite walk the whole table, so this is done only when all information is
        // asked for.
        Stmt st(d.h, "SELECT count(*) FROM " + QuoteIdent(t.name));
        if (st.Step())
            info.m_lRecordCount = long(st.Int(0));
    }
}

void CDaoDatabase::GetTableDefInfo(int index, CDaoTableDefInfo& info, DWORD level) {
    Db& d = DbImpl(this);
    if (index < 0 || index >= int(d.tables.size()))
        DaoThrow(daoerr::FieldNotFound);
    FillTableInfo(d, d.tables[size_t(index)], info, level);
}
void CDaoDatabase::GetTableDefInfo(const char* name, CDaoTableDefInfo& info, DWORD level) {
    Db& d = DbImpl(this);
    TableDef* t = d.FindTable(CString(name));
    if (!t)
        DaoThrow(daoerr::FieldNotFound);
    FillTableInfo(d, *t, info, level);
}

// Removes the table and its catalog rows as one unit. A table on either side of a relation is
// refused first, so no relation can be left naming a missing table.
void CDaoDatabase::DeleteTableDef(const char* name) {
    Db& d = DbImpl(this);
    d.CheckWritable();
    TableDef* t = d.FindTable(CString(name));
    if (!t)
        DaoThrow(daoerr::ObjectNotFound);
    for (auto& r : d.relations)
        if (SameName(r.m_strTable, t->name) || SameName(r.m_strForeignTable, t->name))
            DaoThrow(3303, "The table takes part in a relation and cannot be deleted.");
    CString tn = t->name;
    {
        // SQLite can roll back DROP TABLE like any other change. If a later delete throws, the
        // savepoint's destructor brings the table back and reloads the catalog.
        Savepoint sp(d, "zv_ddl", Savepoint::Structure);
        d.Exec("DROP TABLE " + QuoteIdent(tn));
        // zvsys_tables holds the table's name in its name column. In the other two that column
        // names the field or index, so they are matched on table_name.
        for (const char* tbl : {"zvsys_tables", "zvsys_fields", "zvsys_indexes"}) {
            Stmt st(d.h, std::string("DELETE FROM ") + tbl +
                             (std::string(tbl) == "zvsys_tables" ? " WHERE name=?"
                                                                 : " WHERE table_name=?"));
            st.BindText(1, tn);
            st.Step();
        }
        sp.Release();
    }
    // This rebuilds d.tables, so t points to nothing valid afterwards.
    d.LoadCatalog();
}

short CDaoDatabase::GetQueryDefCount() {
    return short(DbImpl(this).queries.size());
}

static void FillQueryInfo(Db& d, const QueryDef& q, CDaoQueryDefInfo& info, DWORD level) {
    info = CDaoQueryDefInfo();
    info.m_strName = q.name;
    info.m_nType = 0;
    info.m_bUpdatable = !d.readOnly;
    if (level >= AFX_DAO_SECONDARY_INFO) {
        info.m_dateCreated = q.created;
        info.m_dateLastUpdated = q.updated;
        info.m_bReturnsRecords = TRUE;
    }
    if (level >= AFX_DAO_ALL_INFO)
        info.m_strSQL = q.sql;
}

void CDaoDatabase::GetQueryDefInfo(int index, CDaoQueryDefInfo& info, DWORD level) {
    Db& d = DbImpl(this);
    if (index < 0 || index >= int(d.queries.size()))
        DaoThrow(daoerr::FieldNotFound);
    FillQueryInfo(d, d.queries[size_t(index)], info, level);
}
void CDaoDatabase::GetQueryDefInfo(const char* name, CDaoQueryDefInfo& info, DWORD level) {
    Db& d = DbImpl(this);
    QueryDef* q = d.FindQuery(CString(name));
    if (!q)
        DaoThrow(daoerr::FieldNotFound);
    FillQueryInfo(d, *q, info, level);
}

void CDaoDatabase::DeleteQueryDef(const char* name) {
    Db& d = DbImpl(this);
    d.CheckWritable();
    if (!d.FindQuery(CString(name)))
        DaoThrow(daoerr::ObjectNotFound);
    Stmt st(d.h, "DELETE FROM zvsys_queries WHERE name=?");
    st.BindText(1, CString(name));
    st.Step();
    d.LoadCatalog();
}

short CDaoDatabase::GetRelationCount() {
    return short(DbImpl(this).relations.size());
}

void CDaoDatabase::GetRelationInfo(int index, CDaoRelationInfo& info, DWORD level) {
    Db& d = DbImpl(this);
    if (index < 0 || index >= int(d.relations.size()))
        DaoThrow(daoerr::FieldNotFound);
    info = d.relations[size_t(index)];
    // Below the secondary level the copied field pairs are taken out again and the count is set to
    // match.
    if (level < AFX_DAO_SECONDARY_INFO) {
        info.m_fields.clear();
        info.m_nFields = 0;
    }
}
void CDaoDatabase::GetRelationInfo(const char* name, CDaoRelationInfo& info, DWORD level) {
    Db& d = DbImpl(this);
    // Finds the position and hands over to the index overload, so both apply the same level rule.
    for (size_t i = 0; i < d.relations.size(); ++i)
        if (SameName(d.relations[i].m_strName, CString(name)))
            return GetRelationInfo(int(i), info, level);
    DaoThrow(daoerr::FieldNotFound);
}

// Both tables, each pair of fields and the name are checked before anything is written. The
// relation is stored as a catalog row; no SQLite foreign key is declared here.
void CDaoDatabase::CreateRelation(const CDaoRelationInfo& info) {
    Db& d = DbImpl(this);
    d.CheckWritable();
    CheckName(info.m_strName);
    TableDef* t = d.FindTable(info.m_strTable);
    TableDef* f = d.FindTable(info.m_strForeignTable);
    if (!t || !f)
        DaoThrow(daoerr::TableNotFound);
    if (info.m_fields.empty())
        DaoThrow(daoerr::InvalidOperation);
    for (auto& p : info.m_fields)
        if (!t->Field(p.m_strName) || !f->Field(p.m_strForeignName))
            DaoThrow(daoerr::FieldNotFound);
    for (auto& r : d.relations)
        if (SameName(r.m_strName, info.m_strName))
            DaoThrow(daoerr::ObjectExists);
    Stmt st(d.h, "INSERT INTO zvsys_relations(name, table_name, foreign_table, attributes, fields) "
                 "VALUES(?,?,?,?,?)");
    // The table names are stored in the catalog's spelling, not the caller's.
    st.BindText(1, info.m_strName)
        .BindText(2, t->name)
        .BindText(3, f->name)
        .Bind(4, (long long)info.m_lAttributes)
        .Bind(5, JoinRelationFields(info));
    st.Step();
    d.LoadCatalog();
}

// Shorthand for a relation over one pair of fields; the checks are those of the general overload.
void CDaoDatabase::CreateRelation(const char* name, const char* table, const char* foreignTable,
                                  long attributes, const char* field, const char* foreignField) {
    CDaoRelationInfo r;
    r.m_strName = name;
    r.m_strTable = table;
    r.m_strForeignTable = foreignTable;
    r.m_lAttributes = attributes;
    r.m_fields.push_back({CString(field), CString(foreignField)});
    r.m_nFields = 1;
    CreateRelation(r);
}

void CDaoDatabase::DeleteRelation(const char* name) {
    Db& d = DbImpl(this);
    d.CheckWritable();
    // There is no lookup beforehand: a delete that changes no row means that the relation does not
    // exist.
    Stmt st(d.h, "DELETE FROM zvsys_relations WHERE name=?");
    st.BindText(1, CString(name));
    st.Step();
    if (sqlite3_changes(d.h) == 0)
        DaoThrow(daoerr::ObjectNotFound);
    d.LoadCatalog();
}
