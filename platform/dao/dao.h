// Data access over SQLite: workspaces with flat transactions, databases, table
// and query definitions. One database is one SQLite file. Text is stored as
// UTF-8 (so that other tools read it) and handed to callers as code-page bytes.
// The properties SQLite lacks (required, zero-length allowed, validation,
// defaults, captions, ordinal positions, hidden flags, relations, query
// definitions, the password hash) live in the layer's catalog tables, whose
// names start with "zvsys_"; the layer enforces them.
//
// Statements and criteria are written in the engine's SQL dialect (bracketed
// names, "Like" with * ? # [..], #date# literals, & for concatenation); the
// layer translates them. Text literals reach SQLite only as bound parameters.
//
// Errors raise CDaoException* with the engine's error numbers (daoconst.h).
#pragma once

#include "platform/dao/daoinfo.h"

#include <memory>
#include <vector>

namespace zvdao {
class Db;
}

// The native file extension of a database document.
constexpr const char* DAO_FILE_EXTENSION = ".zvdb";

class CDaoDatabase;

class CDaoWorkspace {
public:
    CDaoWorkspace();
    ~CDaoWorkspace();
    CDaoWorkspace(const CDaoWorkspace&) = delete;
    CDaoWorkspace& operator=(const CDaoWorkspace&) = delete;

    // The workspace that databases opened without one belong to.
    static CDaoWorkspace& Default();

    // Flat transactions over every database open in the workspace: a second
    // BeginTrans before CommitTrans or Rollback is refused.
    void BeginTrans();
    void CommitTrans();
    void Rollback();
    BOOL InTransaction() const { return m_inTrans; }

    // Copies a database into a new file, dropping free space; the source must
    // not be open for writing elsewhere in the process. connect carries the
    // source's password (";PWD=..."); the copy keeps the password hash.
    static void CompactDatabase(const char* src, const char* dst, const char* locale = nullptr,
                                int options = 0, const char* connect = nullptr);

private:
    friend class CDaoDatabase;
    void Attach(CDaoDatabase* db);
    void Detach(CDaoDatabase* db);
    std::vector<CDaoDatabase*> m_databases;
    bool m_inTrans = false;
};

class CDaoDatabase {
public:
    explicit CDaoDatabase(CDaoWorkspace* workspace = nullptr);
    virtual ~CDaoDatabase();
    CDaoDatabase(const CDaoDatabase&) = delete;
    CDaoDatabase& operator=(const CDaoDatabase&) = delete;

    // Creates a new database file; error 3204 when the file exists.
    void Create(const char* path, const char* locale = nullptr, int options = 0);
    // Opens a database. exclusive refuses other opens of the file (error 3045);
    // a file this process already has open can still be opened read-only.
    // connect may hold ";PWD=password": a database with a password refuses a
    // missing or wrong one (SCODE 0x800A0BD7). The password is never kept.
    void Open(const char* path, BOOL exclusive = FALSE, BOOL readOnly = FALSE,
              const char* connect = "");
    void Close();
    BOOL IsOpen() const { return m_db != nullptr; }
    CString GetName() const;
    // The version of the file's format ("1.0"); empty when none is open.
    CString GetVersion() const;
    BOOL CanUpdate() const;
    BOOL CanTransact() const { return IsOpen(); }
    CDaoWorkspace* m_pWorkspace;

    // Sets, changes or (new password empty) removes the database password.
    // The old password must match. The catalog keeps a salted slow hash only.
    void SetPassword(const char* oldPassword, const char* newPassword);
    BOOL HasPassword() const;

    // Runs an action statement (INSERT, UPDATE, DELETE) in the engine's SQL.
    void Execute(const char* sql, int options = 0);
    long GetRecordsAffected() const { return m_recordsAffected; }

    short GetTableDefCount();
    void GetTableDefInfo(int index, CDaoTableDefInfo& info, DWORD level = AFX_DAO_PRIMARY_INFO);
    void GetTableDefInfo(const char* name, CDaoTableDefInfo& info,
                         DWORD level = AFX_DAO_PRIMARY_INFO);
    void DeleteTableDef(const char* name);

    short GetQueryDefCount();
    void GetQueryDefInfo(int index, CDaoQueryDefInfo& info, DWORD level = AFX_DAO_PRIMARY_INFO);
    void GetQueryDefInfo(const char* name, CDaoQueryDefInfo& info,
                         DWORD level = AFX_DAO_PRIMARY_INFO);
    void DeleteQueryDef(const char* name);

    short GetRelationCount();
    void GetRelationInfo(int index, CDaoRelationInfo& info, DWORD level = AFX_DAO_PRIMARY_INFO);
    void GetRelationInfo(const char* name, CDaoRelationInfo& info,
                         DWORD level = AFX_DAO_PRIMARY_INFO);
    void CreateRelation(const CDaoRelationInfo& info);
    void CreateRelation(const char* name, const char* table, const char* foreignTable,
                        long attributes, const char* field, const char* foreignField);
    void DeleteRelation(const char* name);

    // The layer's shared state of the open file (internal).
    zvdao::Db* Impl() const { return m_db.get(); }

private:
    std::shared_ptr<zvdao::Db> m_db;
    long m_recordsAffected = 0;
};

class CDaoTableDef {
public:
    explicit CDaoTableDef(CDaoDatabase* database);
    virtual ~CDaoTableDef();

    // A new table: Create, CreateField for each field, Append.
    void Create(const char* name, long attributes = 0, const char* srcTable = nullptr,
                const char* connect = nullptr);
    void Append();
    void Open(const char* name);
    void Close();
    BOOL IsOpen() const { return m_open; }
    CDaoDatabase* m_pDatabase;

    CString GetName() const { return m_name; }
    // Renames the table (the catalog follows).
    void SetName(const char* name);
    long GetAttributes();
    void SetAttributes(long attributes);
    CString GetValidationRule();
    CString GetValidationText();
    void SetValidationRule(const char* rule);
    void SetValidationText(const char* text);
    BOOL CanUpdate();
    long GetRecordCount();
    DATE GetDateCreated();
    DATE GetDateLastUpdated();

    void CreateField(const char* name, short type, long size, long attributes = 0);
    void CreateField(CDaoFieldInfo& info);
    void DeleteField(const char* name);
    void DeleteField(int index);
    short GetFieldCount();
    // Fields in ordinal order.
    void GetFieldInfo(int index, CDaoFieldInfo& info, DWORD level = AFX_DAO_PRIMARY_INFO);
    void GetFieldInfo(const char* name, CDaoFieldInfo& info, DWORD level = AFX_DAO_PRIMARY_INFO);
    // Changes the stored properties of a field: name, required, zero length,
    // default, validation, caption, hidden and ordinal position. A changed
    // type or size is refused (error 3219): rebuild the table to retype.
    void SetFieldInfo(const char* name, const CDaoFieldInfo& info);

    void CreateIndex(const CDaoIndexInfo& info);
    void DeleteIndex(const char* name);
    short GetIndexCount();
    void GetIndexInfo(int index, CDaoIndexInfo& info, DWORD level = AFX_DAO_PRIMARY_INFO);
    void GetIndexInfo(const char* name, CDaoIndexInfo& info, DWORD level = AFX_DAO_PRIMARY_INFO);

private:
    bool m_open = false;
    bool m_new = false;
    CString m_name;
    long m_newAttributes = 0;
    std::vector<CDaoFieldInfo> m_newFields;
    void CheckOpen() const;
};

class CDaoQueryDef {
public:
    explicit CDaoQueryDef(CDaoDatabase* database);
    virtual ~CDaoQueryDef();

    void Create(const char* name = nullptr, const char* sql = nullptr);
    void Append();
    void Open(const char* name);
    void Close();
    BOOL IsOpen() const { return m_open; }
    CDaoDatabase* m_pDatabase;

    CString GetName() const { return m_name; }
    void SetName(const char* name);
    CString GetSQL() const { return m_sql; }
    void SetSQL(const char* sql);
    short GetType() const { return 0; }
    BOOL CanUpdate() const { return m_open; }
    // Parameters declared by a PARAMETERS clause.
    short GetParameterCount() const;
    void Execute(int options = 0);

private:
    bool m_open = false;
    bool m_new = false;
    CString m_name;
    CString m_sql;
};
