// CDaoRecordset: records of a table, a query definition or a statement.
//
// A table or a single-table statement opens as a keyset (dynaset or table
// kind): the order is fixed at open, bookmarks are the records' row ids and
// stay valid across edits and deletes of other records, and every move reads
// the current values. Other statements open as a read-only snapshot held in
// memory. Find criteria are compiled by the layer into SQL with bound
// parameters.
#pragma once

#include "platform/dao/dao.h"
#include "platform/dao/keyset.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zvdao {
class Db;
class Stmt;
struct CompiledRule;
struct TableDef;
} // namespace zvdao

class CDaoRecordset {
public:
    explicit CDaoRecordset(CDaoDatabase* database = nullptr);
    virtual ~CDaoRecordset();
    CDaoRecordset(const CDaoRecordset&) = delete;
    CDaoRecordset& operator=(const CDaoRecordset&) = delete;

    enum EditMode { dbEditNone = 0, dbEditInProgress = 1, dbEditAdd = 2 };

    // sql: a table or query name, or a SELECT statement in the engine's SQL.
    void Open(int openType = dbOpenDynaset, const char* sql = nullptr, int options = 0);
    void Open(CDaoTableDef* tableDef, int openType = dbOpenTable, int options = 0);
    void Open(CDaoQueryDef* queryDef, int openType = dbOpenDynaset, int options = 0);
    void Close();
    BOOL IsOpen() const { return m_open; }
    void Requery();
    CDaoDatabase* m_pDatabase;
    // Applied by Open and Requery when set: a criterion and an ORDER BY list.
    CString m_strFilter;
    CString m_strSort;

    CString GetName() const { return m_name; }
    CString GetSQL() const { return m_sql; }
    short GetType() const { return short(m_type); }
    BOOL CanUpdate() const;
    BOOL CanAppend() const;
    BOOL CanBookmark() const { return m_open; }
    BOOL CanTransact() const { return m_open; }
    BOOL CanScroll() const { return TRUE; }

    BOOL IsBOF() const;
    BOOL IsEOF() const;
    BOOL IsDeleted() const { return m_currentDeleted; }
    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrev();
    void Move(long rows);
    long GetRecordCount() const;
    // 0-based position of the current record among the live records; -1 at BOF/EOF.
    long GetAbsolutePosition() const;
    void SetAbsolutePosition(long position);

    COleVariant GetBookmark();
    void SetBookmark(const COleVariant& bookmark);
    COleVariant GetLastModifiedBookmark() const;

    short GetFieldCount() const;
    void GetFieldInfo(int index, CDaoFieldInfo& info, DWORD level = AFX_DAO_PRIMARY_INFO);
    void GetFieldInfo(const char* name, CDaoFieldInfo& info, DWORD level = AFX_DAO_PRIMARY_INFO);
    COleVariant GetFieldValue(const char* name);
    COleVariant GetFieldValue(int index);
    void SetFieldValue(const char* name, const COleVariant& value);
    void SetFieldValue(int index, const COleVariant& value);
    void SetFieldValue(const char* name, const char* text) {
        SetFieldValue(name, COleVariant(text));
    }
    void SetFieldValueNull(const char* name) { SetFieldValue(name, COleVariant::Null()); }
    void SetFieldValueNull(int index) { SetFieldValue(index, COleVariant::Null()); }

    // Editing: AddNew or Edit, SetFieldValue, Update (or CancelUpdate).
    // Update enforces size, required, zero-length, validation rules, unique
    // indexes and relations with the engine's error numbers; on an error the
    // edit stays in progress so the caller can correct it or cancel.
    void AddNew();
    // AddNew for putting a deleted record back as it was: its AutoNumber
    // values may be written too.
    void AddNewRestoring();
    void Edit();
    void Update();
    void CancelUpdate();
    void Delete();
    int GetEditMode() const { return m_editMode; }

    // Finds the first, last, next or previous record that meets the criterion
    // (a WHERE clause without the keyword). FALSE when none does; the current
    // record is then unchanged.
    BOOL FindFirst(const char* criteria);
    BOOL FindNext(const char* criteria);
    BOOL FindLast(const char* criteria);
    BOOL FindPrev(const char* criteria);

private:
    // Action statements write their records through a recordset.
    friend class CDaoDatabase;
    // Set while an INSERT statement gives AutoNumber values of its own.
    bool m_allowAutoNumber = false;
    // Set by AddNewRestoring for the one record it adds.
    bool m_restoring = false;
    struct Column;
    void OpenStatement(const CString& sql, int openType, int options);
    void LoadKeyset();
    void CheckOpen() const;
    void CheckCurrent() const;
    void LoadCurrent();
    int ColumnIndex(const char* name) const;
    void Normalize(bool forward);
    long long CurrentKey() const;
    BOOL Find(const char* criteria, int start, int step);
    void ValidateAndWrite();
    // The steps of ValidateAndWrite: the checks of the fields, the keys and the
    // relations, then the record written.
    void CheckFieldRules();
    void CheckKeys(const zvdao::TableDef& table) const;
    void CheckOneSideExists(zvdao::Db& db, const zvdao::TableDef& table) const;
    void CheckKeyChange(zvdao::Db& db, const zvdao::TableDef& table) const;
    void InsertRecord(zvdao::Db& db, const zvdao::TableDef& table);
    void UpdateRecord(zvdao::Db& db, const zvdao::TableDef& table);
    // The edited value of a column of the recordset; false for a field outside it.
    bool EditedValue(const CString& field, COleVariant& out) const;

    bool m_open = false;
    int m_type = dbOpenDynaset;
    int m_options = 0;
    CString m_name; // the source table or query
    CString m_sql;
    bool m_keyed = false; // a keyset over one table, else a snapshot
    std::string m_keysetSql;
    std::vector<std::string> m_keysetParams;
    std::vector<Column> m_columns;
    // Keyset: row ids in order (deleted ones stay, flagged); snapshot: rows.
    zvdao::KeyList m_keys;
    std::vector<bool> m_deleted; // a bit a record: a million take 125 KB
    long m_deletedCount = 0;
    std::vector<std::vector<COleVariant>> m_rows;
    mutable std::unordered_map<long long, long> m_keyIndex;
    mutable bool m_keyIndexValid = false;
    long m_pos = -1;
    bool m_bof = true, m_eof = true;
    bool m_currentDeleted = false;
    std::vector<COleVariant> m_current;
    bool m_currentLoaded = false;
    int m_editMode = dbEditNone;
    std::vector<COleVariant> m_edit;
    std::vector<char> m_dirty;
    long long m_lastModified = -1;
    long m_savedPos = -1;
    long FindIndexOfKey(long long key) const;
    std::shared_ptr<zvdao::Stmt> m_fetch;
    // Rows read ahead in one statement, valid while the file's generation holds.
    std::shared_ptr<zvdao::Stmt> m_fetchBatch;
    std::unordered_map<long long, std::vector<COleVariant>> m_cache;
    unsigned long long m_cacheGeneration = 0;
    long m_lastLoaded = -1;
    // Deletes undone by a rollback come back into the keyset, and records
    // added after the keyset was read and undone by a rollback leave it.
    unsigned long long m_rollbacksSeen = 0;
    size_t m_loadedKeys = 0;
    void RestoreRolledBack() const;
    std::string m_findCriteria;
    std::unordered_set<long long> m_findSet;
    bool m_findValid = false;
    // Statements an Update reuses: the last INSERT (of the table and the
    // columns it names), and the validation rules compiled once (keyed by the
    // rule's text, so a changed rule compiles anew).
    std::shared_ptr<zvdao::Stmt> m_insert;
    CString m_insertTable;
    std::vector<size_t> m_insertColumns;
    std::unordered_map<std::string, std::shared_ptr<zvdao::CompiledRule>> m_rules;
    zvdao::CompiledRule& Rule(const std::string& key, const std::string& sqlHead,
                              const CString& criteria, const std::string& sqlTail);
    // Throws when the record breaks the table's rule.
    void CheckTableRule(const zvdao::TableDef& table, long long rowid);
};
