/*
 * Keeps the history of SELECT statements behind a record list, opens recordsets, deletes and
 * writes records, and ends the open table or query. BuildSelect adds to the history and PopQuery
 * steps back, while ResetQuery puts in the plain first entry that a failed select can fall back
 * to. CommitChanges drives the close: it hands a set of DBCLOSE_ bits to CloseTableSource or
 * CloseQuerySource, which share SaveSourceStructure and return the bits reached. Failures are
 * reported through m_pDocument, and some also end in a user exception, so callers must expect
 * both.
 */
#include "database/engine/dbdata.h"

#include "database/engine/dbtransaction.h"
#include "platform/dao/dao.h"

#include <memory>

// Leaves one entry in each of the three lists, so that the last statement, field list and clause
// belong together. PopQuery does not remove this last statement.
void CDBData::ResetQuery(const CString& name) {
    m_statements.clear();
    m_fieldLists.clear();
    m_clauses.clear();
    m_fieldLists.push_back("*");
    m_clauses.push_back("");
    m_statements.push_back("Select * From [" + name + "]");
    if (m_pDocument)
        m_pDocument->SetStructureChangedMark(0);
}

// An empty field list or clause means the one used last. After ResetQuery("Orders"), a call with
// only the clause " Where Id > 5" opens "Select * From [Orders] Where Id > 5"; a next call with
// only the field list "Name" keeps that Where. No space is put before the clause, so it must bring
// its own.
BOOL CDBData::BuildSelect(CDaoRecordset* recordset, const CString& name, CDaoDatabase*,
                          const CString& fieldList, const CString& clauses, int modelMark) {
    try {
        // An open recordset has to be closed before it can be opened on another statement. A
        // failure here returns before the lists are touched.
        if (recordset->IsOpen())
            recordset->Close();
    } catch (CDaoException& e) {
        m_pDocument->ReportDaoException(e);
        return FALSE;
    }
    CString fields =
        fieldList.IsEmpty() ? (m_fieldLists.empty() ? CString() : m_fieldLists.back()) : fieldList;
    CString tail = clauses.IsEmpty() ? (m_clauses.empty() ? CString() : m_clauses.back()) : clauses;
    CString statement = "Select " + fields + " From [" + name + "]" + tail;
    // Pushed before the open is tried, so that the catch below can drop exactly this entry and
    // find the previous statement on top.
    m_fieldLists.push_back(fields);
    m_clauses.push_back(tail);
    m_statements.push_back(statement);
    try {
        recordset->Open(dbOpenDynaset, statement, 0);
    } catch (CDaoException& e) {
        PopQuery();
        try {
            // Goes back to the previous statement, so FALSE normally means that the recordset is
            // open on the old selection. Only when that fails too are both errors reported and the
            // user exception thrown.
            recordset->Open(dbOpenDynaset, GetCurrentStatement(), 0);
        } catch (CDaoException& again) {
            m_pDocument->ReportDaoException(e);
            m_pDocument->ReportDaoException(again);
            AfxThrowUserException();
        }
        m_pDocument->ReportDaoException(e);
        return FALSE;
    }
    // Reached only when the new statement opened, so a failed select leaves the mark as it was.
    m_pDocument->SetStructureChangedMark(modelMark);
    return TRUE;
}

CString CDBData::GetCurrentStatement() const {
    return m_statements.empty() ? CString() : m_statements.back();
}

void CDBData::PopQuery() {
    if (m_statements.size() <= 1)
        return;
    m_statements.pop_back();
    m_fieldLists.pop_back();
    m_clauses.pop_back();
}

// A single space is not empty, so a following BuildSelect without a clause inherits this entry and
// not the older Where or Order By text.
void CDBData::AddBlankClause() {
    m_clauses.push_back(" ");
}

// The caller owns the returned recordset. It is never null: a failed open is reported and thrown,
// and the unique_ptr frees the object on the way out.
CDaoRecordset* CDBData::OpenRecordset(const CString& name, CDaoDatabase* database,
                                      const CString& statement) {
    auto rs = std::make_unique<CDaoRecordset>(database);
    try {
        rs->Open(dbOpenDynaset, statement.IsEmpty() ? "Select * From [" + name + "]" : statement,
                 0);
    } catch (CDaoException& e) {
        m_pDocument->ReportDaoException(e);
        AfxThrowUserException();
    }
    return rs.release();
}

// Differs from OpenRecordset in its failure: the caller gets null after the report and must test
// for it. A recordset that is returned belongs to the caller.
CDaoRecordset* CDBData::OpenQueryRecordset(CDaoQueryDef* queryDef, CDaoDatabase* database) {
    auto rs = std::make_unique<CDaoRecordset>(database);
    try {
        rs->Open(queryDef, dbOpenDynaset, 0);
    } catch (CDaoException& e) {
        m_pDocument->ReportDaoException(e);
        return nullptr;
    }
    return rs.release();
}

// TRUE means that no such object stands in the way, which includes an empty name, another kind and
// a database that is not there.
BOOL CDBData::DeleteObject(int kind, const CString& name, BOOL inScratch) {
    if (name.IsEmpty() || (kind != 1 && kind != 2))
        return TRUE;
    CDaoDatabase* db = inScratch ? m_pDocument->GetScratchDatabase() : m_pDocument->GetDatabase();
    if (!db)
        return TRUE;
    try {
        if (kind == 1)
            db->DeleteTableDef(name);
        else
            db->DeleteQueryDef(name);
    } catch (CDaoException& e) {
        // An object that is already gone counts as deleted, without a message.
        if (e.m_scode == DaoScode(daoerr::ObjectNotFound))
            return TRUE;
        m_pDocument->ReportDaoException(e);
        return FALSE;
    }
    return TRUE;
}

// Only the bookmarks are used, in the order of the map's keys. A closed recordset throws here,
// while DeleteRecordList answers it with FALSE.
BOOL CDBData::DeleteRecords(CDaoRecordset* recordset, const std::map<int, COleVariant>& bookmarks) {
    if (!recordset || !recordset->IsOpen())
        AfxThrowUserException();
    std::vector<COleVariant> list;
    for (auto& kv : bookmarks)
        list.push_back(kv.second);
    return DeleteRecordList(recordset, list);
}

// Deletes all the records or none, since one transaction spans the whole list. An empty list
// succeeds without deleting anything.
BOOL CDBData::DeleteRecordList(CDaoRecordset* recordset,
                               const std::vector<COleVariant>& bookmarks) {
    if (!recordset || !recordset->IsOpen() || !recordset->CanUpdate())
        return FALSE;
    CDaoWorkspace* ws = recordset->m_pDatabase->m_pWorkspace;
    try {
        ws->BeginTrans();
        for (auto& bm : bookmarks) {
            if (bm.vt == VT_BOOL)
                continue; // a row without a record
            recordset->SetBookmark(bm);
            recordset->Delete();
        }
        ws->CommitTrans();
    } catch (CDaoException& e) {
        // Takes back the deletions made before the failing one: if the second of three records is
        // refused, the first is restored and the third is never tried.
        DBRollbackQuietly(ws);
        m_pDocument->ReportDaoException(e);
        return FALSE;
    }
    return TRUE;
}

// Finds out by doing it: the record is really deleted inside a transaction that is then rolled
// back, so rules such as enforced relations get their say. The recordset is moved to the bookmark
// and not moved back here.
BOOL CDBData::CanDeleteRecord(CDaoRecordset* recordset, const COleVariant& bookmark) {
    if (!recordset || !recordset->IsOpen())
        AfxThrowUserException();
    if (!recordset->CanUpdate() || bookmark.vt == VT_BOOL)
        return FALSE;
    CDaoWorkspace* ws = recordset->m_pDatabase->m_pWorkspace;
    BOOL result = TRUE;
    try {
        ws->BeginTrans();
        recordset->SetBookmark(bookmark);
        recordset->Delete();
    } catch (CDaoException&) {
        result = FALSE;
    }
    try {
        // Runs after success and failure alike. The test covers a BeginTrans that itself failed,
        // which leaves nothing to roll back.
        if (ws->InTransaction())
            ws->Rollback();
    } catch (CDaoException& e) {
        m_pDocument->ReportDaoException(e);
        // Without the rollback the trial deletion might stay pending, so this is thrown and not
        // returned as a plain answer.
        AfxThrowUserException();
    }
    return result;
}

void CDBData::SetValue(CDaoRecordset* rs, const CDaoFieldInfo& info, const COleVariant& value,
                       const CString& text, BOOL appendCopy, const CString& name, int index) {
    BOOL required = appendCopy ? FALSE : info.m_bRequired;
    BOOL zeroLength = info.m_bAllowZeroLength;
    bool isText = info.m_nType == dbText || info.m_nType == dbMemo;
    if (appendCopy && isText)
        zeroLength = TRUE;
    COleVariant v = value;
    // An empty text decides even if the value holds something. A text field gets "" only when it
    // is required and allows zero length; otherwise it gets Null, as do fields of other types.
    // With appendCopy the required flag counts as off, so an empty text is stored as Null.
    if (value.vt == VT_NULL || value.vt == VT_EMPTY || text.IsEmpty()) {
        if (isText) {
            v = required ? COleVariant("") : COleVariant::Null();
            if (!zeroLength)
                v = COleVariant::Null();
        } else {
            v = COleVariant::Null();
        }
    }
    // An empty name selects the field by index, which is how DBSetFieldValue calls it.
    if (name.IsEmpty())
        rs->SetFieldValue(index, v);
    else
        rs->SetFieldValue(name, v);
}

void CDBData::DBSetFieldValue(CDaoRecordset* recordset, const COleVariant& value,
                              const CString& text, int fieldIndex, BOOL appendCopy) {
    CDaoFieldInfo info;
    recordset->GetFieldInfo(fieldIndex, info, appendCopy ? AFX_DAO_PRIMARY_INFO : AFX_DAO_ALL_INFO);
    if (appendCopy) {
        // The primary information leaves the flags out; the copy rule sets them.
        info.m_bRequired = FALSE;
    } else {
        recordset->GetFieldInfo(fieldIndex, info, AFX_DAO_ALL_INFO);
    }
    SetValue(recordset, info, value, text, appendCopy, CString(), fieldIndex);
}

void CDBData::DBSetFieldValueByName(CDaoRecordset* recordset, const COleVariant& value,
                                    const CString& text, const CString& fieldName,
                                    BOOL appendCopy) {
    CDaoFieldInfo info;
    recordset->GetFieldInfo(fieldName, info, appendCopy ? AFX_DAO_PRIMARY_INFO : AFX_DAO_ALL_INFO);
    SetValue(recordset, info, value, text, appendCopy, fieldName, 0);
}

// Null asks whether any field has a pending text. A pending empty text counts as well, since the
// test is for the entry and not for its content.
BOOL CDBData::HasPendingText(const short* fieldOrdinal) const {
    if (!fieldOrdinal)
        return !m_pending.empty();
    return m_pending.count(*fieldOrdinal) != 0;
}

BOOL CDBData::GetPendingText(short fieldOrdinal, CString& text) const {
    auto it = m_pending.find(fieldOrdinal);
    if (it == m_pending.end())
        return FALSE;
    text = it->second;
    return TRUE;
}

// Adds the structure and settings bits as each save succeeds. A read-only document gets both
// without saving, so the close can go on.
int CDBData::SaveSourceStructure(int steps) {
    if (m_pDocument->IsReadOnly())
        return steps | DBCLOSE_STRUCTURE | DBCLOSE_SETTINGS;
    if (!(steps & DBCLOSE_STRUCTURE)) {
        // A structure that cannot be saved ends the step before the view settings are written.
        if (m_pDocument->HasStructureChanges() && !m_pDocument->SaveStructure())
            return steps;
        steps |= DBCLOSE_STRUCTURE;
    }
    if (!(steps & DBCLOSE_SETTINGS) && m_pDocument->SaveViewSettings())
        steps |= DBCLOSE_SETTINGS;
    return steps;
}

// Each stage runs only if its bit is missing and returns at once on failure, so the bits tell the
// caller how far the close came. The order matters: rows and deletions need the recordset, so they
// come before DetachSource.
int CDBData::CloseTableSource(int steps) {
    if (!(steps & DBCLOSE_ROWS)) {
        if (!m_pDocument->CommitRows())
            return steps;
        steps |= DBCLOSE_ROWS;
    }
    if (!(steps & DBCLOSE_DELETES)) {
        std::vector<COleVariant> removed = m_pDocument->GetRemovedRowBookmarks();
        if (!removed.empty() && !DeleteRecordList(m_pDocument->GetRecordset(), removed))
            return steps;
        steps |= DBCLOSE_DELETES;
    }
    m_pDocument->ClearUndoBookmarks();
    if (!((steps & DBCLOSE_STRUCTURE) && (steps & DBCLOSE_SETTINGS))) {
        steps = SaveSourceStructure(steps);
        if (!((steps & DBCLOSE_STRUCTURE) && (steps & DBCLOSE_SETTINGS)))
            return steps;
    }
    if (!(steps & DBCLOSE_DETACHED)) {
        if (!m_pDocument->DetachSource())
            return steps;
        steps |= DBCLOSE_DETACHED;
    }
    steps |= DBCLOSE_DONE;
    m_pDocument->CloseWorkTable(TRUE);
    return steps;
}

// Goes through to DBCLOSE_DONE whatever the single steps return, unlike the table close. Removed
// rows are deleted without looking at the incoming bits.
int CDBData::CloseQuerySource(int steps) {
    std::vector<COleVariant> removed = m_pDocument->GetRemovedRowBookmarks();
    if (!removed.empty())
        DeleteRecordList(m_pDocument->GetRecordset(), removed);
    m_pDocument->ClearUndoBookmarks();
    if (!((steps & DBCLOSE_STRUCTURE) && (steps & DBCLOSE_SETTINGS)))
        steps = SaveSourceStructure(steps);
    m_pDocument->DetachSource();
    steps |= DBCLOSE_DONE;
    m_pDocument->CloseWorkTable(FALSE);
    return steps;
}

BOOL CDBData::CommitChanges(int mode) {
    int steps = 0;
    // When the cell edit cannot be ended, No returns the user to the text and nothing is closed.
    // Yes discards the editor and marks the rows as done, so the table close does not try to store
    // them.
    if (!m_pDocument->EndCellEdit()) {
        if (!m_pDocument->AskYesNo(IDS_DB_COMMIT_FAILED)) {
            m_pDocument->ReselectEditText();
            return FALSE;
        }
        m_pDocument->RemoveCellEditor();
        steps |= DBCLOSE_ROWS;
    }
    int kind = m_pDocument->GetSourceKind();
    const int allData = DBCLOSE_ROWS | DBCLOSE_DELETES | DBCLOSE_STRUCTURE | DBCLOSE_SETTINGS;
    // Sets the bits of steps that do not apply, so they are skipped. A table whose definition
    // cannot be updated starts with 0x7, which leaves only the settings bit 0x8 to earn; a
    // read-only source starts with all four.
    if (m_pDocument->IsReadOnly())
        steps |= allData;
    else if (kind == 1 && !m_pDocument->CanUpdateTableDef())
        steps |= DBCLOSE_ROWS | DBCLOSE_DELETES | DBCLOSE_STRUCTURE;
    else if (kind == 2)
        steps |= DBCLOSE_ROWS | DBCLOSE_DELETES | DBCLOSE_STRUCTURE;
    else if (kind != 1)
        steps |= allData;

    // Read before the close, because the name can only be had while the recordset is open;
    // AfterCommit needs it at the end.
    CString source;
    if (CDaoRecordset* rs = m_pDocument->GetRecordset())
        if (rs->IsOpen())
            source = rs->GetName();
    BOOL result = TRUE;
    try {
        if (kind == 1)
            steps = CloseTableSource(steps);
        else if (kind == 2)
            steps = CloseQuerySource(steps);
        else
            steps |= DBCLOSE_DONE;
        if (!(steps & DBCLOSE_DONE)) {
            if (kind == 2) {
                m_pDocument->AskYesNo(IDS_DB_COMMIT_FAILED);
            } else if (!(steps & DBCLOSE_ROWS)) {
                // The rows could not be stored: keep them unless the user drops them.
                if (!m_pDocument->AskYesNo(IDS_DB_COMMIT_FAILED))
                    return FALSE;
                // The user has agreed to lose the rows. AfterCommit still runs, but a mode with
                // any of the four data bits makes the result FALSE.
                if (mode & allData)
                    result = FALSE;
            } else {
                // The rows were stored but a later write failed: never a silent
                // success; the source stays open with what is still pending.
                m_pDocument->ReportCommitFailure();
                return FALSE;
            }
        }
    } catch (CException&) {
        // An exception during the close: clean up as after any other end.
    }
    m_pDocument->AfterCommit(source);
    return result;
}
