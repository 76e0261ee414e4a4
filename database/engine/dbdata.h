// CDBData: where a database document talks to the data-access layer about
// records and its open source: the SELECT statements that feed the record
// list, deleting records inside a transaction, the trial delete, setting field
// values with the rule for empty texts, deleting tables and queries, the texts
// typed into cells and not yet stored, and the commit that runs when the user
// leaves a table or query.
#pragma once

#include "database/engine/dbdocumentbase.h"
#include "platform/dao/daorecordset.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <map>
#include <vector>

// Steps of the close sequence; a commit counts the steps it has done.
constexpr int DBCLOSE_ROWS = 0x1;
constexpr int DBCLOSE_DELETES = 0x2;
constexpr int DBCLOSE_STRUCTURE = 0x4;
constexpr int DBCLOSE_SETTINGS = 0x8;
constexpr int DBCLOSE_DETACHED = 0x10;
constexpr int DBCLOSE_DONE = 0x1000;

// What CDBData asks of its document beyond CDBDocumentBase: the parts of the
// document, its record view and its table model that the commit drives.
class CDBDataHost : public CDBDocumentBase {
public:
    virtual CDaoDatabase* GetScratchDatabase() const = 0;
    virtual BOOL IsReadOnly() const = 0;
    virtual BOOL IsWriteProtected() const = 0;
    // 1 table, 2 query, other: no source.
    virtual int GetSourceKind() const = 0;
    virtual CDaoRecordset* GetRecordset() const = 0;
    // The open table definition exists, is open and can be updated.
    virtual BOOL CanUpdateTableDef() const = 0;
    virtual void SetStructureChangedMark(int mark) = 0;

    // The record view's cell edit.
    virtual BOOL EndCellEdit() = 0;
    virtual void ReselectEditText() = 0;
    virtual void RemoveCellEditor() = 0;
    // A Yes/No question with the message; TRUE for Yes.
    virtual BOOL AskYesNo(UINT messageId) = 0;
    // Tells the user that what was typed could not be stored and is kept.
    virtual void ReportCommitFailure() = 0;

    // The close steps the document carries out.
    virtual BOOL CommitRows() = 0;
    virtual std::vector<COleVariant> GetRemovedRowBookmarks() const = 0;
    virtual void ClearUndoBookmarks() = 0;
    virtual BOOL HasStructureChanges() const = 0;
    virtual BOOL SaveStructure() = 0;
    virtual BOOL SaveViewSettings() = 0;
    virtual BOOL DetachSource() = 0;
    virtual void CloseWorkTable(BOOL deleteTable) = 0;
    // Clean-up after a commit: undo action, rows-loaded flag, clipboard
    // records, tree image, and the stored notice for the source name.
    virtual void AfterCommit(const CString& sourceName) = 0;
};

class CDBData {
public:
    explicit CDBData(CDBDataHost* document) : m_pDocument(document) {}
    virtual ~CDBData() = default;

    // Query text.
    void ResetQuery(const CString& name);
    BOOL BuildSelect(CDaoRecordset* recordset, const CString& name, CDaoDatabase* database,
                     const CString& fieldList, const CString& clauses, int modelMark);
    CString GetCurrentStatement() const;
    void PopQuery();
    void AddBlankClause();

    CDaoRecordset* OpenRecordset(const CString& name, CDaoDatabase* database,
                                 const CString& statement);
    CDaoRecordset* OpenQueryRecordset(CDaoQueryDef* queryDef, CDaoDatabase* database);
    BOOL DeleteObject(int kind, const CString& name, BOOL inScratch);

    // Records. Bookmarks that are Yes/No values stand for rows without a record.
    BOOL DeleteRecords(CDaoRecordset* recordset, const std::map<int, COleVariant>& bookmarks);
    BOOL DeleteRecordList(CDaoRecordset* recordset, const std::vector<COleVariant>& bookmarks);
    BOOL CanDeleteRecord(CDaoRecordset* recordset, const COleVariant& bookmark);
    void DBSetFieldValue(CDaoRecordset* recordset, const COleVariant& value, const CString& text,
                         int fieldIndex, BOOL appendCopy);
    void DBSetFieldValueByName(CDaoRecordset* recordset, const COleVariant& value,
                               const CString& text, const CString& fieldName, BOOL appendCopy);

    // Texts typed into cells of the current row and not yet stored.
    void SetPendingText(short fieldOrdinal, const CString& text) { m_pending[fieldOrdinal] = text; }
    void RemovePendingText(short fieldOrdinal) { m_pending.erase(fieldOrdinal); }
    void ClearPendingTexts() { m_pending.clear(); }
    BOOL HasPendingText(const short* fieldOrdinal) const;
    BOOL GetPendingText(short fieldOrdinal, CString& text) const;

    // Stores everything pending and closes the source. FALSE when anything
    // that was to be written could not be: the source then stays open with
    // its edits, and the user is told (unless the user chose to drop them).
    BOOL CommitChanges(int mode);
    int CloseTableSource(int steps);
    int CloseQuerySource(int steps);
    int SaveSourceStructure(int steps);

private:
    void SetValue(CDaoRecordset* rs, const CDaoFieldInfo& info, const COleVariant& value,
                  const CString& text, BOOL appendCopy, const CString& name, int index);
    CDBDataHost* m_pDocument;
    std::vector<CString> m_statements;
    std::vector<CString> m_fieldLists;
    std::vector<CString> m_clauses;
    std::map<short, CString> m_pending;
};
