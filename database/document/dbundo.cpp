#include "database/document/dbundo.h"

#include "database/document/dbdocument.h"
#include "database/engine/dbtransaction.h"
#include "platform/dao/dao.h"
#include "platform/dao/daorecordset.h"
#include "platform/framework/afxres.h"
#include "platform/framework/msgbox.h"

#include <algorithm>

namespace {

// Runs the writes of one undo inside a workspace transaction. On any failure
// the open edit is cancelled, the transaction rolled back and the error shown.
BOOL InTransaction(CDBDocument& doc, const std::function<void(CDaoRecordset&)>& writes) {
    CDaoRecordset* rs = doc.GetRecordset();
    if (!rs || !rs->IsOpen() || !rs->m_pDatabase)
        return FALSE;
    CDaoWorkspace* ws = rs->m_pDatabase->m_pWorkspace;
    try {
        ws->BeginTrans();
        writes(*rs);
        ws->CommitTrans();
        return TRUE;
    } catch (CDaoException& e) {
        DBCancelAndRollback(*rs);
        doc.ReportDaoException(e);
    } catch (CException&) {
        DBCancelAndRollback(*rs);
    }
    return FALSE;
}

// Makes a row current without storing anything (the undo runs inside the
// document's own action, which a store could replace).
void GoToRow(CDBDocument& doc, long row) {
    CDBRecordIndex& index = doc.GetRecordIndex();
    if (!index.SetCurrentRow(row))
        return;
    try {
        if (CDaoRecordset* rs = doc.GetRecordset())
            rs->SetBookmark(index.BookmarkOfRow(row));
    } catch (CDaoException&) {
    }
}

BOOL IsAutoNumber(CDaoRecordset& rs, int field) {
    CDaoFieldInfo info;
    rs.GetFieldInfo(field, info, AFX_DAO_ALL_INFO);
    return (info.m_lAttributes & dbAutoIncrField) != 0;
}

// Puts a saved record's values back into its record; AutoNumber fields keep
// theirs.
void WriteBack(CDaoRecordset& rs, const DBSavedRecord& saved) {
    rs.SetBookmark(CDBRecordIndex::BookmarkOfKey(saved.key));
    rs.Edit();
    int n = std::min<int>(rs.GetFieldCount(), int(saved.values.size()));
    for (int i = 0; i < n; ++i)
        if (!IsAutoNumber(rs, i))
            rs.SetFieldValue(i, saved.values[size_t(i)]);
    rs.Update();
}

} // namespace

std::vector<COleVariant> DBReadRecordValues(CDaoRecordset& rs) {
    std::vector<COleVariant> values;
    short n = rs.GetFieldCount();
    values.reserve(size_t(n));
    for (short i = 0; i < n; ++i)
        values.push_back(rs.GetFieldValue(i));
    return values;
}

CDBUndoAction::CDBUndoAction(DWORD kind, CDBDocument* document, std::unique_ptr<DBUndoInfo> info)
    : m_nKind(kind), m_pDocument(document),
      m_pInfo(info ? std::move(info) : std::make_unique<DBUndoInfo>()) {}

BOOL CDBUndoAction::CoversRow(long row) const {
    return m_nKind == DBUNDO_ROW_EDITED && m_pInfo->m_nRow >= 0 && m_pInfo->m_nRow == row;
}

void CDBUndoAction::InvalidateRow() {
    if (m_nKind == DBUNDO_ROW_EDITED)
        m_pInfo->m_nRow = -1;
}

BOOL CDBUndoAction::Undo() {
    AfterUndo(TRUE);
    return TRUE;
}

void CDBUndoAction::AfterUndo(BOOL notify) {
    m_pDocument->GetData().ClearPendingTexts();
    if (notify && !m_pInfo->m_strObject.IsEmpty())
        m_pDocument->SendChangeNotice(DBN_RECORDS_CHANGED, m_pInfo->m_strObject, TRUE);
}

BOOL CDBUndoRecordEdit::Undo() {
    BOOL ok = FALSE;
    switch (m_nKind) {
    case DBUNDO_CELL_EDITED:
        // Only the editor's text changes; the table and the labels do not.
        if (m_restoreCell)
            m_restoreCell();
        return TRUE;
    case DBUNDO_ROW_EDITED:
        ok = RestoreRow();
        break;
    case DBUNDO_ROW_ADDED:
    case DBUNDO_RECORDS_PASTED:
        ok = RemoveRecords();
        break;
    case DBUNDO_RECORDS_REMOVED:
        ok = PutBackRecords();
        break;
    default:
        return FALSE;
    }
    if (!ok) {
        AfxMessageBox(IDP_DB_UNDO_FAILED, MB_OK);
        return FALSE;
    }
    // Records pasted or removed come back with the column selection they
    // were edited under; an undone row edit or new row leaves nothing
    // selected, neither records nor columns.
    const BOOL restore = m_nKind == DBUNDO_RECORDS_PASTED || m_nKind == DBUNDO_RECORDS_REMOVED;
    if (!restore)
        m_pDocument->GetRecordIndex().ClearMarks();
    if (IDBRowStore* store = m_pDocument->GetRowStore())
        store->RestoreColumnSelection(restore);
    AfterUndo(TRUE);
    return TRUE;
}

BOOL CDBUndoRecordEdit::RestoreRow() {
    if (m_pInfo->m_records.empty())
        return FALSE;
    const DBSavedRecord& saved = m_pInfo->m_records.front();
    CDBRecordIndex& index = m_pDocument->GetRecordIndex();
    if (index.RowOfKey(saved.key) < 0)
        return FALSE; // the record has gone since
    BOOL ok = InTransaction(*m_pDocument, [&](CDaoRecordset& rs) { WriteBack(rs, saved); });
    if (ok) {
        GoToRow(*m_pDocument, index.RowOfKey(saved.key));
    }
    return ok;
}

BOOL CDBUndoRecordEdit::RemoveRecords() {
    CDBRecordIndex& index = m_pDocument->GetRecordIndex();
    std::vector<long long> keys;
    for (const DBSavedRecord& r : m_pInfo->m_records)
        if (index.RowOfKey(r.key) >= 0)
            keys.push_back(r.key);
    BOOL ok = InTransaction(*m_pDocument, [&](CDaoRecordset& rs) {
        for (long long key : keys) {
            rs.SetBookmark(CDBRecordIndex::BookmarkOfKey(key));
            rs.Delete();
        }
    });
    if (!ok)
        return FALSE;
    for (long long key : keys)
        index.OnRecordDeleted(key);
    if (m_nKind == DBUNDO_RECORDS_PASTED)
        index.SetMarkedKeys(m_pInfo->m_marks);
    long row = m_pInfo->m_nRow;
    if (row < 0 || row >= index.GetCount())
        row = index.GetCount() - 1;
    if (row >= 0)
        GoToRow(*m_pDocument, row);
    return TRUE;
}

BOOL CDBUndoRecordEdit::PutBackRecords() {
    std::vector<DBSavedRecord>& records = m_pInfo->m_records;
    std::sort(records.begin(), records.end(),
              [](const DBSavedRecord& a, const DBSavedRecord& b) { return a.row < b.row; });
    std::vector<long long> keys;
    BOOL ok = InTransaction(*m_pDocument, [&](CDaoRecordset& rs) {
        keys.clear();
        for (const DBSavedRecord& r : records) {
            rs.AddNewRestoring();
            int n = std::min<int>(rs.GetFieldCount(), int(r.values.size()));
            for (int i = 0; i < n; ++i) {
                const COleVariant& v = r.values[size_t(i)];
                if (v.vt != VT_NULL && v.vt != VT_EMPTY)
                    rs.SetFieldValue(i, v);
            }
            rs.Update();
            keys.push_back(CDBRecordIndex::KeyOfBookmark(rs.GetLastModifiedBookmark()));
        }
    });
    if (!ok)
        return FALSE;
    CDBRecordIndex& index = m_pDocument->GetRecordIndex();
    // In ascending rows, each record lands where it stood before the removal.
    for (size_t i = 0; i < records.size(); ++i)
        index.InsertRecordAt(records[i].row, keys[i]);
    index.SetMarkedKeys(keys);
    long row = m_pInfo->m_nRow;
    if (row < 0 || row >= index.GetCount())
        row = records.empty() ? index.GetCurrentRow() : records.front().row;
    if (row >= 0)
        GoToRow(*m_pDocument, row);
    return TRUE;
}

CDBUndoSort::CDBUndoSort(CDBDocument* document, const CString& previousOrder)
    : CDBUndoAction(DBUNDO_SORT, document, nullptr), m_strPreviousOrder(previousOrder) {
    m_pInfo->m_strObject = document->GetSourceName();
}

BOOL CDBUndoSort::Undo() {
    CDaoRecordset* rs = m_pDocument->GetRecordset();
    if (!rs || !rs->IsOpen())
        return FALSE;
    CDBRecordIndex& index = m_pDocument->GetRecordIndex();
    const CString sorted = rs->m_strSort;
    try {
        COleVariant current;
        const bool hadCurrent = index.GetCurrentRow() >= 0;
        if (hadCurrent)
            current = index.BookmarkOfRow(index.GetCurrentRow());
        rs->m_strSort = m_strPreviousOrder;
        rs->Requery();
        if (hadCurrent)
            rs->SetBookmark(current);
        index.Build(*rs);
    } catch (CDaoException& e) {
        // The records keep the sorted order; the step stays.
        rs->m_strSort = sorted;
        try {
            rs->Requery();
            index.Build(*rs);
        } catch (CDaoException&) {
        }
        m_pDocument->ReportDaoException(e);
        AfxMessageBox(IDP_DB_UNDO_FAILED, MB_OK);
        return FALSE;
    }
    AfterUndo(TRUE);
    return TRUE;
}

CDBUndoTableEdit::CDBUndoTableEdit(CDBDocument* document, unsigned long long searchId)
    : CDBUndoAction(DBUNDO_REPLACE, document, nullptr), m_nSearchId(searchId) {
    m_pInfo->m_strObject = document->GetSourceName();
    m_pInfo->m_nRow = document->GetCurrentRecord();
}

BOOL CDBUndoTableEdit::HasRecord(long long key) const {
    for (const DBSavedRecord& r : m_pInfo->m_records)
        if (r.key == key)
            return TRUE;
    return FALSE;
}

void CDBUndoTableEdit::AddRecord(DBSavedRecord record) {
    m_pInfo->m_records.push_back(std::move(record));
}

BOOL CDBUndoTableEdit::Undo() {
    CDBRecordIndex& index = m_pDocument->GetRecordIndex();
    BOOL ok = InTransaction(*m_pDocument, [&](CDaoRecordset& rs) {
        for (const DBSavedRecord& saved : m_pInfo->m_records) {
            if (index.RowOfKey(saved.key) < 0)
                continue; // deleted since; nothing to put back
            WriteBack(rs, saved);
        }
    });
    if (!ok) {
        AfxMessageBox(IDP_DB_UNDO_FAILED, MB_OK);
        return FALSE;
    }
    long row = m_pInfo->m_nRow;
    if (row < 0 || row >= index.GetCount())
        row = index.GetCurrentRow();
    if (row >= 0)
        GoToRow(*m_pDocument, row);
    AfterUndo(TRUE);
    return TRUE;
}

// ---- the document's undo step ----

void CDBDocument::SetUndoAction(std::unique_ptr<CDBUndoAction> action) {
    m_pUndo = std::move(action);
    if (m_pRowStore && dynamic_cast<CDBUndoRecordEdit*>(m_pUndo.get()))
        m_pRowStore->SaveColumnSelection();
}

void CDBDocument::OnEditUndo() {
    if (m_pRowStore && m_pRowStore->UndoTyping())
        return;
    const DWORD kind = m_pUndo ? m_pUndo->GetKind() : 0;
    if (Undo() && m_pRowStore)
        m_pRowStore->AfterUndo(kind);
}

BOOL CDBDocument::Undo() {
    if (!m_pUndo)
        return FALSE;
    // A cell's typing is taken back in the editor; anything else first
    // stores what is pending, so the undo meets the table as it is.
    if (m_pUndo->GetKind() != DBUNDO_CELL_EDITED && !CommitPending())
        return FALSE;
    if (!m_pUndo)
        return FALSE;
    // Held apart while it runs: an undo may leave steps of its own (a rename
    // back in the table tree), which it then drops.
    std::unique_ptr<CDBUndoAction> running = std::move(m_pUndo);
    if (!running->Undo()) {
        if (!m_pUndo)
            m_pUndo = std::move(running); // the edit can still be undone
        return FALSE;
    }
    return TRUE;
}

BOOL CDBDocument::CommitRows() {
    return m_pRowStore ? m_pRowStore->CommitRows(0) : TRUE;
}
