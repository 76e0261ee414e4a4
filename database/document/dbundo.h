// The database document's one undo step. Each undoable edit leaves an
// action that holds what the table looked like before it; Undo runs the
// action once and the document deletes it. Every action that writes runs its
// writes in one workspace transaction: when any of them fails, the
// transaction is rolled back, the user is told, and the table, the record
// list and the undo step stay as they were before the undo.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/wintypes.h"
#include "platform/dao/variant.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <functional>
#include <memory>
#include <vector>

class CDBDocument;

// Kinds of record edits.
constexpr DWORD DBUNDO_RECORDS_REMOVED = 2;
constexpr DWORD DBUNDO_RECORDS_PASTED = 4;
constexpr DWORD DBUNDO_ROW_ADDED = 8;
constexpr DWORD DBUNDO_ROW_EDITED = 16;
constexpr DWORD DBUNDO_CELL_EDITED = 8192;

// One record as it was: its key in the record index, its row in the list
// and the value of every field of the table, in field order.
struct DBSavedRecord {
    long long key = -1;
    long row = -1;
    std::vector<COleVariant> values;
};

// What an action needs to restore the state before the edit.
struct DBUndoInfo {
    // The open table the edit was made in.
    CString m_strObject;
    // The current row at the time of the edit (for a row edit the edited
    // row; -1 once it no longer applies).
    long m_nRow = -1;
    // Records to put back (row edited, records removed) or to take out again
    // (row added, records pasted: only their keys are used).
    std::vector<DBSavedRecord> m_records;
    // The marked records before a paste, by key.
    std::vector<long long> m_marks;
};

class CDBUndoAction {
public:
    CDBUndoAction(DWORD kind, CDBDocument* document, std::unique_ptr<DBUndoInfo> info);
    virtual ~CDBUndoAction() = default;
    CDBUndoAction(const CDBUndoAction&) = delete;
    CDBUndoAction& operator=(const CDBUndoAction&) = delete;

    DWORD GetKind() const { return m_nKind; }
    DBUndoInfo& GetInfo() { return *m_pInfo; }
    // TRUE only for a row edit whose saved row is `row`.
    BOOL CoversRow(long row) const;
    // The saved row of a row edit no longer exists.
    void InvalidateRow();

    // Takes the edit back. FALSE when it could not be: the user has been
    // told and the table is as it was before the call.
    virtual BOOL Undo();

protected:
    // The common tail: pending cell texts dropped, the change notice posted.
    void AfterUndo(BOOL notify);
    DWORD m_nKind;
    CDBDocument* m_pDocument;
    std::unique_ptr<DBUndoInfo> m_pInfo;
};

// Record edits: a cell's typing, a stored row, an added row, pasted and
// removed records.
class CDBUndoRecordEdit : public CDBUndoAction {
public:
    using CDBUndoAction::CDBUndoAction;
    // The undo of a cell edit puts the cell's earlier text back into the
    // editor; the record edit controller supplies how.
    void SetCellRestore(std::function<void()> restore) { m_restoreCell = std::move(restore); }
    BOOL Undo() override;

private:
    BOOL RestoreRow();
    BOOL RemoveRecords();
    BOOL PutBackRecords();
    std::function<void()> m_restoreCell;
};

// A sort of the open table's records: the undo shows them in the order they
// had before (the records themselves are not written by a sort).
constexpr DWORD DBUNDO_SORT = 0;
class CDBUndoSort : public CDBUndoAction {
public:
    CDBUndoSort(CDBDocument* document, const CString& previousOrder);
    BOOL Undo() override;

private:
    CString m_strPreviousOrder;
};

// The replacements of one search: each record as it was before its first
// replacement, all written back by one undo inside one transaction.
constexpr DWORD DBUNDO_REPLACE = 0;
class CDBUndoTableEdit : public CDBUndoAction {
public:
    CDBUndoTableEdit(CDBDocument* document, unsigned long long searchId);
    // The search whose replacements the step holds.
    unsigned long long GetSearchId() const { return m_nSearchId; }
    BOOL HasRecord(long long key) const;
    void AddRecord(DBSavedRecord record);
    BOOL Undo() override;

private:
    unsigned long long m_nSearchId;
};

// The values of every field of the record the recordset stands on.
std::vector<COleVariant> DBReadRecordValues(class CDaoRecordset& recordset);
