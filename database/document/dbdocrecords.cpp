// The database document's records: the record view's calls that move
// through, read, edit, append, delete and sort the records of the source.
#include "database/document/dbdocument.h"

#include "database/document/dbconnect.h"
#include "database/document/dbfindreplace.h"
#include "database/document/dbsourcetree.h"
#include "database/document/dbundo.h"
#include "database/engine/dbfieldtypes.h"
#include "database/engine/dbstructinfo.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/view.h"

#include <algorithm>

// Moves through and changes the records of the open source while keeping the recordset's position
// in step with the row index, which turns row numbers into bookmarks and back. Moves and sorts
// first store the row being typed and stop if it is refused. Edits, appends, deletes and sorts
// leave an undo action once they succeed, and engine errors are reported here and come back as a
// failure value. Code that visits other rows afterwards returns the recordset to the index's
// current row.
long CDBDocument::Navigate(UINT code, long row) {
    if (!m_bRowsLoaded || !CommitPending())
        return -1;
    // The index picks the target row and the recordset then follows by bookmark, so a refused move
    // leaves the recordset where it was.
    long r = m_index.Navigate(code, row);
    if (r < 0)
        return -1;
    try {
        m_pRecordset->SetBookmark(m_index.BookmarkOfRow(r));
    } catch (CDaoException& e) {
        ReportDaoException(e);
        return -1;
    }
    return r;
}

namespace {

UINT NavigationCodeOf(UINT command) {
    switch (command) {
    case ID_DB_FIRST_RECORD:
        return DBNAV_FIRST;
    case ID_DB_LAST_RECORD:
        return DBNAV_LAST;
    case ID_DB_NEWROW:
        return DBNAV_NEWROW;
    case ID_DB_NEXT_RECORD:
        return DBNAV_NEXT;
    case ID_DB_PREV_RECORD:
        return DBNAV_PREV;
    default:
        // Zero matches none of the navigation codes, which lets OnRecordCommand drop an unknown
        // command.
        return 0;
    }
}

} // namespace

// Any view of the document may be the source tree; the cast finds it by interface, and a document
// without such a view has no switch pending.
BOOL CDBDocument::IsTreeSwitchPending() const {
    for (CView* view : GetViews())
        if (auto* tree = dynamic_cast<const IDBSourceTree*>(view); tree && tree->IsOpenPending())
            return TRUE;
    return FALSE;
}

BOOL CDBDocument::CanMoveRecord(UINT code) {
    // While the tree waits to open another source, a move would land in the
    // records being left.
    if (!m_bRowsLoaded || IsTreeSwitchPending() || m_index.GetCount() < 1)
        return FALSE;
    if (m_pRowStore)
        return m_pRowStore->CanMoveRecord(code);
    // Without a record list there is no append row.
    const long current = m_index.GetCurrentRow();
    const long last = m_index.GetCount() - 1;
    // With three records the last row is 2: at row 2 next and last are refused, at row 0 first and
    // previous are. With no current row (-1), next and last are still allowed because -1 is below
    // the last row.
    switch (code) {
    case DBNAV_FIRST:
    case DBNAV_PREV:
        return current > 0;
    case DBNAV_LAST:
    case DBNAV_NEXT:
        return current < last;
    default:
        return FALSE;
    }
}

void CDBDocument::OnRecordCommand(UINT id) {
    const UINT code = NavigationCodeOf(id);
    if (!code || !m_bRowsLoaded)
        return;
    // Previous asks before the edit ends, so that a refused row is not
    // reported for a move that could not happen anyway.
    if (id == ID_DB_PREV_RECORD && !CanMoveRecord(code))
        return;
    // The move is judged after the commit, against the rows as they stand once the typed row is
    // stored.
    if (!CommitPending() || !CanMoveRecord(code))
        return;
    if (m_pRowStore) {
        m_pRowStore->MoveAndClearMarks(code);
        return;
    }
    if (Navigate(code) < 0)
        return;
    // Without a row store, clearing the marks and announcing the move are left to this path.
    m_index.ClearMarks();
    SendChangeNotice(DBN_RECORDS_CHANGED, GetSourceName(), TRUE, WM_DB_DATACHANGED2);
}

void CDBDocument::OnUpdateRecordCommand(CCmdUI* cmdUI) {
    cmdUI->Enable(CanMoveRecord(NavigationCodeOf(cmdUI->m_nID)));
}

// The row store gets the first try. If there is none or it declines, Navigate does the move,
// including the commit of the row being typed.
long CDBDocument::MoveShownRecord(UINT code, long row) {
    if (m_pRowStore && m_pRowStore->MoveCurrentRecord(code, row))
        return m_index.GetCurrentRow();
    return Navigate(code, row);
}

int CDBDocument::GetCurrentRecord() const {
    return m_bRowsLoaded ? int(m_index.GetCurrentRow()) : -1;
}

int CDBDocument::GetRecordCount() const {
    // -1 means no rows are loaded, which callers can tell from 0 for an empty source.
    return m_bRowsLoaded ? int(m_index.GetCount()) : -1;
}

int CDBDocument::GetFieldCount() const {
    return m_pRecordset ? m_pRecordset->GetFieldCount() : 0;
}

CString CDBDocument::GetFieldName(int field) const {
    if (!m_pRecordset || field < 0 || field >= GetFieldCount())
        return CString();
    CDaoFieldInfo info;
    m_pRecordset->GetFieldInfo(field, info);
    return info.m_strName;
}

// Reads a row by moving the shared recordset to it and back. An empty result may be an empty
// value, an index out of range or a reported engine error.
CString CDBDocument::GetCellText(long row, int field) {
    if (!m_bRowsLoaded || row < 0 || row >= m_index.GetCount() || field < 0 ||
        field >= GetFieldCount())
        return CString();
    try {
        m_pRecordset->SetBookmark(m_index.BookmarkOfRow(row));
        CString text = VariantToText(m_pRecordset->GetFieldValue(field));
        if (m_index.GetCurrentRow() >= 0)
            m_pRecordset->SetBookmark(m_index.BookmarkOfRow(m_index.GetCurrentRow()));
        return text;
    } catch (CDaoException& e) {
        ReportDaoException(e);
        return CString();
    }
}

// Writes one field of the current row straight to the database. With notify FALSE no change notice
// goes out, so the caller has to send one if others must follow the edit.
BOOL CDBDocument::SetCellText(int field, const CString& text, BOOL notify) {
    if (!m_bRowsLoaded || !CheckWritable() || m_index.GetCurrentRow() < 0 || field < 0 ||
        field >= GetFieldCount())
        return FALSE;
    CDaoRecordset& rs = *m_pRecordset;
    const long row = m_index.GetCurrentRow();
    std::unique_ptr<DBUndoInfo> undo;
    try {
        rs.SetBookmark(m_index.BookmarkOfRow(row));
        // The record as it was before the first edit of the row is kept once.
        if (!(GetUndoAction() && GetUndoAction()->CoversRow(row))) {
            // The old values must be read before Update overwrites them. Editing two fields of row
            // 5 in turn builds this only for the first, so one undo brings back the row as it was
            // before both.
            undo = std::make_unique<DBUndoInfo>();
            undo->m_strObject = GetSourceName();
            undo->m_nRow = row;
            undo->m_records.push_back({m_index.KeyOfRow(row), row, DBReadRecordValues(rs)});
        }
        CDaoFieldInfo info;
        rs.GetFieldInfo(field, info, AFX_DAO_ALL_INFO);
        CString typed = text;
        COleVariant value;
        // Empty text skips the conversion and goes on with an empty variant. Text that does not
        // fit the field type is raised as an engine error, so it takes the same cancel and report
        // path as a refused update.
        if (!text.IsEmpty() && !DBFieldInfoTextToVariant(info, typed, value, m_strTrue)) {
            DaoThrow(daoerr::DataTypeMismatch);
        }
        rs.Edit();
        m_pData->DBSetFieldValue(&rs, value, typed, field, FALSE);
        rs.Update();
    } catch (CDaoException& e) {
        // The exception may come before Edit was called, so the update is cancelled only when one
        // is open.
        if (rs.GetEditMode() != CDaoRecordset::dbEditNone)
            rs.CancelUpdate();
        ReportDaoException(e);
        return FALSE;
    }
    // Registered only after the update succeeded; a failed edit leaves the earlier undo action in
    // place.
    if (undo)
        SetUndoAction(
            std::make_unique<CDBUndoRecordEdit>(DBUNDO_ROW_EDITED, this, std::move(undo)));
    if (notify)
        SendChangeNotice(DBN_RECORDS_CHANGED, GetSourceName(), TRUE);
    return TRUE;
}

// Texts match fields by position: three texts for five fields fill fields 0 to 2, and texts beyond
// the last field are ignored.
BOOL CDBDocument::AppendRecord(const std::vector<CString>& texts) {
    if (!m_bRowsLoaded || !CheckWritable())
        return FALSE;
    CDaoRecordset& rs = *m_pRecordset;
    try {
        rs.AddNew();
        int n = std::min<int>(int(texts.size()), GetFieldCount());
        for (int i = 0; i < n; ++i) {
            CDaoFieldInfo info;
            rs.GetFieldInfo(i, info, AFX_DAO_ALL_INFO);
            // The engine assigns AutoNumber values itself. The text at this position is skipped,
            // not shifted to the next field.
            if (info.m_lAttributes & dbAutoIncrField)
                continue;
            CString typed = texts[size_t(i)];
            COleVariant value;
            if (!typed.IsEmpty() && !DBFieldInfoTextToVariant(info, typed, value, m_strTrue))
                DaoThrow(daoerr::DataTypeMismatch);
            m_pData->DBSetFieldValue(&rs, value, typed, i, FALSE);
        }
        rs.Update();
        // After Update the recordset does not stand on the new record, so its bookmark has to be
        // asked for before the index and the position can follow.
        COleVariant added = rs.GetLastModifiedBookmark();
        m_index.OnRecordAdded(CDBRecordIndex::KeyOfBookmark(added));
        rs.SetBookmark(added);
        // The index takes a new record as its last row whatever the sort order: with ten records
        // before, the new one is row 10.
        m_index.SetCurrentRow(m_index.GetCount() - 1);
        auto undo = std::make_unique<DBUndoInfo>();
        undo->m_strObject = GetSourceName();
        undo->m_nRow = m_index.GetCount() - 1;
        // The value list stays empty because the record had no earlier state; its key is enough to
        // find it again.
        undo->m_records.push_back({CDBRecordIndex::KeyOfBookmark(added), undo->m_nRow, {}});
        SetUndoAction(std::make_unique<CDBUndoRecordEdit>(DBUNDO_ROW_ADDED, this, std::move(undo)));
    } catch (CDaoException& e) {
        // A text that fails to convert halfway through the fields discards the whole new record.
        if (rs.GetEditMode() != CDaoRecordset::dbEditNone)
            rs.CancelUpdate();
        ReportDaoException(e);
        return FALSE;
    }
    SendChangeNotice(DBN_RECORDS_CHANGED, GetSourceName(), TRUE);
    return TRUE;
}

// Deletes the marked rows, or the current row when none is marked. Bookmarks, keys and old values
// are all collected before the first delete, while the row numbers still hold.
BOOL CDBDocument::DeleteRecords() {
    if (!m_bRowsLoaded || !CheckWritable())
        return FALSE;
    std::vector<long> rows = m_index.GetMarkedRows();
    if (rows.empty() && m_index.GetCurrentRow() >= 0)
        rows.push_back(m_index.GetCurrentRow());
    rows = DeletableRows(rows);
    if (rows.empty())
        return FALSE;
    std::vector<COleVariant> bookmarks;
    std::vector<CDBRecordIndex::Key> keys;
    // What the undo puts back: every deleted record with its row.
    auto undo = std::make_unique<DBUndoInfo>();
    undo->m_strObject = GetSourceName();
    undo->m_nRow = m_index.GetCurrentRow();
    try {
        for (long r : rows) {
            keys.push_back(m_index.KeyOfRow(r));
            bookmarks.push_back(m_index.BookmarkOfRow(r));
            m_pRecordset->SetBookmark(bookmarks.back());
            undo->m_records.push_back({keys.back(), r, DBReadRecordValues(*m_pRecordset)});
        }
    } catch (CDaoException& e) {
        ReportDaoException(e);
        return FALSE;
    }
    // On failure the index and the undo action are left untouched.
    if (!m_pData->DeleteRecordList(m_pRecordset.get(), bookmarks))
        return FALSE;
    // Removal goes by key because row numbers shift: once row 2 is gone, the former row 5 is row
    // 4.
    for (auto k : keys)
        m_index.OnRecordDeleted(k);
    SetUndoAction(
        std::make_unique<CDBUndoRecordEdit>(DBUNDO_RECORDS_REMOVED, this, std::move(undo)));
    // The recordset may still stand on a deleted record, so it moves to the row the index now
    // holds as current.
    if (m_index.GetCurrentRow() >= 0)
        m_pRecordset->SetBookmark(m_index.BookmarkOfRow(m_index.GetCurrentRow()));
    SendChangeNotice(DBN_RECORDS_CHANGED, GetSourceName(), TRUE);
    return TRUE;
}

std::vector<long> CDBDocument::DeletableRows(const std::vector<long>& rows) {
    // Only a relation refuses a delete: other tables' records go at once.
    CDBStructInfo guard(this);
    // A table in no relation skips the check of each record.
    if (rows.empty() || !guard.IsTableInRelation(GetSourceName()))
        return rows;
    std::vector<long> deletable;
    long refused = -1;
    try {
        for (long r : rows) {
            if (m_pData->CanDeleteRecord(m_pRecordset.get(), m_index.BookmarkOfRow(r)))
                deletable.push_back(r);
            else if (refused < 0)
                refused = r;
        }
        if (m_index.GetCurrentRow() >= 0)
            m_pRecordset->SetBookmark(m_index.BookmarkOfRow(m_index.GetCurrentRow()));
    } catch (CDaoException& e) {
        ReportDaoException(e);
        // An empty list makes DeleteRecords stop, so a failed check deletes nothing.
        return {};
    } catch (CException&) {
        return {};
    }
    // One message names the first refused row, counted from one, so row 4 is shown as 5. The rows
    // that passed are still returned and get deleted.
    if (refused >= 0) {
        CString number, text;
        number.Format("%ld", refused + 1);
        AfxFormatString1(text, IDP_DB_RECORD_STAYS, number);
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION, IDP_DB_RECORD_STAYS);
    }
    return deletable;
}

void CDBDocument::SelectListRow(long row, UINT keyFlags) {
    if (m_bRowsLoaded)
        m_index.ClickRow(row, keyFlags);
}

void CDBDocument::SetFindEngine(std::unique_ptr<CDBFindReplace> engine) {
    m_pFind = std::move(engine);
}

BOOL CDBDocument::SortOpenTable(const std::vector<CString>& names,
                                const std::vector<BOOL>& ascending) {
    if (!m_bRowsLoaded || !m_pRecordset || m_nSourceKind != 1 || !CommitPending())
        return FALSE;
    CString order;
    // Names City, blank, Name with the single flag FALSE give "[City] DESC, [Name] ASC". A blank
    // name still uses up its flag, and a missing flag means ascending.
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i].IsEmpty())
            continue;
        // Stored names never hold a closing bracket: the engine refuses them.
        if (names[i].Find(']') >= 0)
            return FALSE;
        if (!order.IsEmpty())
            order += ", ";
        order +=
            "[" + names[i] + "]" + ((i < ascending.size() && !ascending[i]) ? " DESC" : " ASC");
    }
    if (order.IsEmpty())
        return FALSE;
    CString previousOrder;
    try {
        COleVariant current;
        // A bookmark can be taken only while the recordset stands on a record, which an empty
        // table does not offer.
        const bool hadCurrent = !m_pRecordset->IsBOF() && !m_pRecordset->IsEOF();
        if (hadCurrent)
            current = m_pRecordset->GetBookmark();
        previousOrder = m_pRecordset->m_strSort;
        m_pRecordset->m_strSort = order;
        // The new order takes effect with the requery. Row numbers from before it no longer match,
        // hence the rebuild of the index.
        m_pRecordset->Requery();
        // The index keeps the record the recordset stands on as its current one.
        if (hadCurrent)
            m_pRecordset->SetBookmark(current);
        m_index.Build(*m_pRecordset);
        if (hadCurrent)
            m_pRecordset->SetBookmark(current);
    } catch (CDaoException& e) {
        ReportDaoException(e);
        return FALSE;
    }
    // The undo keeps the previous sort text, which is empty if the table had no order set.
    SetUndoAction(std::make_unique<CDBUndoSort>(this, previousOrder));
    SendChangeNotice(DBN_RECORDS_CHANGED, GetSourceName(), TRUE, WM_DB_DATACHANGED2);
    return TRUE;
}
