/*
 * Edits the cells of a record view and stores the changed row. An open cell is held in m_pEditor,
 * with m_pWidget as its on-screen part. ValidateEdit converts the typing and keeps it by column in
 * m_values, m_display and the document's pending texts; CommitRows then has StoreRow write the
 * changed columns in one transaction. Moves validate and store first, so a refused value or row
 * keeps the user where they are. Row numbers run through the records, then a new row if there is
 * one, then the empty append row, and m_bNewRow and m_bOnAppendRow tell which of these is current.
 */
#include "database/window/dbrecordedit.h"

#include "database/document/dbsettings.h"
#include "database/engine/dbfieldtypes.h"
#include "database/engine/dbtransaction.h"
#include "database/window/dblistfont.h"
#include "database/window/dbrecordgrid.h"
#include "database/window/dbrecordview.h"
#include "platform/dao/dao.h"
#include "platform/dao/daorecordset.h"
#include "platform/framework/msgbox.h"

#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

// Scratch table of CheckWithEngine, deleted before and after each check so that one left behind
// does not block the next.
constexpr const char* kFieldWorkTable = "~~ZDTEMPFIELD#$";

CString LoadText(UINT id) {
    CString s;
    // A missing string shows its id number, so that a message is not blank.
    if (!s.LoadString(id))
        s.Format("%u", id);
    return s;
}

} // namespace

CDBRecordEdit::CDBRecordEdit(CDBDocument* document, IDBRecordView* view)
    : m_pDocument(document), m_pView(view), m_guard(std::make_unique<QObject>()) {
    m_pDocument->SetRowStore(this);
}

CDBRecordEdit::~CDBRecordEdit() {
    m_pWidget.reset();
    // A later editor may have registered itself with the same document since; its registration
    // must stay.
    if (m_pDocument->GetRowStore() == this)
        m_pDocument->SetRowStore(nullptr);
}

void CDBRecordEdit::Register() {
    DBSetRecordEditFactory([](CDBDocument& document, IDBRecordView& view) {
        return std::unique_ptr<IDBRecordEdit>(std::make_unique<CDBRecordEdit>(&document, &view));
    });
}

BOOL CDBRecordEdit::CanMove() {
    // AfterStore and AfterUndo move the view with m_bStoring set. Answering TRUE here keeps a
    // question asked during such a move from ending the edit and storing a second time.
    if (m_bStoring)
        return TRUE;
    return EndEdit(TRUE, TRUE, TRUE, nullptr);
}

long CDBRecordEdit::RecordCount() const {
    return std::max(0, m_pDocument->GetRecordCount());
}

int CDBRecordEdit::FieldCount() const {
    return m_pDocument->GetFieldCount();
}

long CDBRecordEdit::CurrentRow() const {
    // With 5 records (rows 0 to 4), a new row is row 5 and the append row moves to 6; without a
    // new row the append row is 5. An empty table has only its append row, number 0, which is then
    // current.
    if (m_bNewRow)
        return RecordCount();
    if (m_bOnAppendRow || RecordCount() == 0)
        return GetAppendRow();
    return m_pDocument->GetCurrentRecord();
}

long CDBRecordEdit::GetRowCount() const {
    return m_pDocument->AreRowsLoaded() ? RecordCount() + (m_bNewRow ? 1 : 0) + 1 : 0;
}

long CDBRecordEdit::GetAppendRow() const {
    return RecordCount() + (m_bNewRow ? 1 : 0);
}

DWORD CDBRecordEdit::GetRowFlags(long row) const {
    if (row < 0 || row >= GetRowCount())
        return 0;
    // The append row reports this flag alone, even while it is current.
    if (row == GetAppendRow())
        return DBROW_APPEND;
    DWORD flags = 0;
    if (row == CurrentRow()) {
        flags |= DBROW_CURRENT;
        if (HasChangedColumns())
            flags |= DBROW_CHANGED;
    }
    // The new row has no record yet, so the record index is not asked whether it is marked.
    if (m_bNewRow && row == RecordCount())
        flags |= DBROW_NEW;
    else if (m_pDocument->GetRecordIndex().IsMarked(row))
        flags |= DBROW_MARKED;
    return flags;
}

CString CDBRecordEdit::GetCellText(long row, int column) {
    // Typing kept for the current row covers the stored text until the row is stored or dropped. A
    // new row has no stored text, so its untouched columns come back empty.
    if (row == CurrentRow()) {
        auto it = m_display.find(column);
        if (it != m_display.end())
            return it->second;
    }
    if (row < 0 || row >= RecordCount())
        return CString();
    return m_pDocument->GetCellText(row, column);
}

// ---- changed columns ----

void CDBRecordEdit::ResetChangedColumns() {
    m_changed.clear();
    for (int i = 0; i < FieldCount(); ++i)
        m_changed[i] = FALSE;
}

void CDBRecordEdit::SetColumnChanged(int column, BOOL changed) {
    if (m_changed.empty())
        ResetChangedColumns();
    m_changed[column] = changed;
}

BOOL CDBRecordEdit::IsColumnChanged(int column) const {
    auto it = m_changed.find(column);
    return it != m_changed.end() && it->second;
}

BOOL CDBRecordEdit::HasChangedColumns() const {
    return std::any_of(m_changed.begin(), m_changed.end(), [](auto& kv) { return kv.second; });
}

// The kept values, display texts, pending texts and change flags describe the same typing and have
// to go together. A display text left behind would go on covering the stored text in GetCellText.
void CDBRecordEdit::DropRowTyping() {
    m_values.clear();
    m_display.clear();
    m_pDocument->GetData().ClearPendingTexts();
    ResetChangedColumns();
}

// ---- conversion ----

BOOL CDBRecordEdit::ConvertValue(int column, CString& text, BOOL showError, CString& valueText,
                                 CString* error, COleVariant* valueOut) {
    // Turns typed text into a value in two steps, first by the field type's rules and then by
    // trying it in the engine. text, valueText and valueOut are written only when both succeed, so
    // a refused cell keeps exactly what the user typed. Having no open recordset is not a refusal
    // but throws.
    if (error)
        error->Empty();
    CDaoRecordset* rs = m_pDocument->GetRecordset();
    if (!rs || !rs->IsOpen())
        AfxThrowUserException();
    auto refuse = [&](const CString& message, UINT id) {
        if (error)
            *error = message;
        // With showError off, the reason goes back through error alone and no message appears.
        if (showError) {
            m_bConvertError = TRUE;
            AfxMessageBox(message, MB_OK, id);
            m_bConvertError = FALSE;
        }
        return FALSE;
    };
    CDaoFieldInfo info;
    try {
        rs->GetFieldInfo(column, info, AFX_DAO_ALL_INFO);
    } catch (CDaoException&) {
        return refuse(LoadText(IDP_DB_CONVERT_FAILED), IDP_DB_CONVERT_FAILED);
    }
    // The written rules of the field's type (dbfieldtypes.h): strings as
    // typed; an empty text is Null; Yes/No by the document's true word;
    // numbers, dates and currency by the user's locale.
    COleVariant value;
    // The converter and the engine check get this copy, because text is an output as well and must
    // stay as typed until the value is accepted.
    CString typed = text;
    const BOOL isString = DBFieldTypeVarType(info.m_nType) == VT_BSTR;
    if (!isString && !text.IsEmpty() &&
        !DBFieldInfoTextToVariant(info, typed, value, m_pDocument->GetTrueWord()))
        return refuse(LoadText(IDP_DB_CONVERT_FAILED), IDP_DB_CONVERT_FAILED);
    if (isString)
        value = COleVariant(text);
    else if (text.IsEmpty())
        value = COleVariant::Null();

    CString refused;
    // Two outcomes have to be told apart: FALSE means the check could not be set up, while TRUE
    // with a reason in refused means the engine turned the value down.
    if (!CheckWithEngine(info, value, typed, refused))
        return FALSE; // no work table: no check, no message
    if (!refused.IsEmpty())
        return refuse(refused, 0);

    if (isString) {
        valueText = text;
    } else if (text.IsEmpty()) {
        valueText.Empty();
    } else {
        // After a conversion the cell shows the value as it was understood, not the keystrokes.
        // The pending text gets its own written form, which StoreRow later hands to
        // DBSetFieldValue.
        valueText = DBValueToText(value, m_pDocument);
        text = m_pDocument->VariantToText(value);
    }
    if (valueOut)
        *valueOut = value;
    return TRUE;
}

BOOL CDBRecordEdit::CheckWithEngine(const CDaoFieldInfo& info, const COleVariant& value,
                                    const CString& typed, CString& refused) {
    // Tries the value in a one-field scratch table built from the field's own definition, so that
    // the engine applies rules such as size and validation before the real table is touched.
    // Without an open scratch database the value passes here, and a refusal can first come from
    // the Update in StoreRow.
    CDaoDatabase* scratch = m_pDocument->GetScratchDatabase();
    if (!scratch || !scratch->IsOpen())
        return TRUE;
    m_pDocument->GetData().DeleteObject(1, kFieldWorkTable, TRUE);
    try {
        CDaoTableDef table(scratch);
        table.Create(kFieldWorkTable);
        CDaoFieldInfo copy = info;
        // The copy is the table's only field, so it takes position 0. The AutoNumber attribute is
        // cleared because a value is to be set by hand, and the source names belong to the
        // original table.
        copy.m_nOrdinalPosition = 0;
        copy.m_lAttributes &= ~dbAutoIncrField;
        copy.m_strForeignName.Empty();
        copy.m_strSourceField.Empty();
        copy.m_strSourceTable.Empty();
        table.CreateField(copy);
        table.Append();
    } catch (CDaoException&) {
        m_pDocument->GetData().DeleteObject(1, kFieldWorkTable, TRUE);
        return FALSE;
    }
    try {
        CDaoRecordset work(scratch);
        work.Open(dbOpenDynaset, kFieldWorkTable);
        work.AddNew();
        m_pDocument->GetData().DBSetFieldValue(&work, value, typed, 0, FALSE);
        work.Update();
        work.Close();
    } catch (CDaoException& e) {
        // The refusal is only noted; the method goes on to delete the table and returns TRUE,
        // since the check itself did run.
        refused = DBDaoExceptionText(e);
    }
    m_pDocument->GetData().DeleteObject(1, kFieldWorkTable, TRUE);
    return TRUE;
}

// ---- editing ----

LRESULT CDBRecordEdit::BeginEditAt(int column, LPARAM) {
    if (column < 0 || column >= FieldCount() || !m_pDocument->AreRowsLoaded())
        return 0;
    // The cell open until now is settled first; if its typing is refused, it stays open and no
    // other cell is begun.
    if (!ValidateEdit(TRUE))
        return 0;
    const long row = CurrentRow() >= 0 ? CurrentRow() : GetAppendRow();
    auto editor = std::make_unique<DBCellEditor>();
    editor->row = row;
    editor->column = column;
    // This text is both what the typing is compared with and what CancelEdit and RecordCellEdit go
    // back to. It includes typing kept earlier for the same row.
    editor->initialText = GetCellText(row, column);
    editor->text = editor->initialText;
    CDaoFieldInfo info;
    m_pDocument->GetRecordset()->GetFieldInfo(column, info, AFX_DAO_ALL_INFO);
    // Fields shown as text, and Yes/No fields (typed as their words); never
    // an AutoNumber field or a text too long to show whole.
    editor->modifiable =
        !m_pDocument->IsWriteProtected() &&
        (DBFieldInfoClassBits(info, DBCLASS_TEXTCELL) != 0 || info.m_nType == dbBoolean) &&
        editor->initialText.GetLength() <= 2000;
    m_pEditor = std::move(editor);
    // The flags are set up only when there are none, because going to another cell of the same row
    // must not forget its changed columns.
    if (m_changed.empty())
        ResetChangedColumns();
    return 1;
}

void CDBRecordEdit::SetEditorText(const CString& text) {
    if (!m_pEditor || !m_pEditor->modifiable)
        return;
    // Typing into the append row makes it a new row with an append row below.
    if (m_pEditor->row == GetAppendRow() && !m_bNewRow) {
        // With 5 records the editor stands on row 5, the append row. Once the flag is set, row 5
        // is the new row, the append row becomes 6, and the grid needs 5 + 2 entries. The editor's
        // own row number does not change.
        m_bNewRow = TRUE;
        m_bOnAppendRow = FALSE;
        ResetChangedColumns();
        if (auto* view = dynamic_cast<CDBRecordView*>(m_pView)) {
            // A new append row below the new one.
            view->GetListCtrl()->SetEntryCount(RecordCount() + 2);
            view->RedrawRowHeaders(-1, -1);
        }
    }
    m_pEditor->text = text;
}

void CDBRecordEdit::RecordCellEdit(int column, const CString& before, BOOL hadPending) {
    if (m_bSearchMode)
        return;
    CDBUndoAction* last = m_pDocument->GetUndoAction();
    // A row edit's undo copy is kept; cell edits of that row replace nothing.
    if (last && last->CoversRow(CurrentRow()))
        return;
    auto info = std::make_unique<DBUndoInfo>();
    info->m_strObject = m_pDocument->GetSourceName();
    info->m_nRow = CurrentRow();
    auto action =
        std::make_unique<CDBUndoRecordEdit>(DBUNDO_CELL_EDITED, m_pDocument, std::move(info));
    // The column's state before the change is copied now, which is why ValidateEdit calls this
    // method before it writes the new value.
    const COleVariant oldValue = m_values.count(column) ? m_values[column] : COleVariant();
    const CString oldValueText = [&] {
        CString t;
        m_pDocument->GetData().GetPendingText(short(column), t);
        return t;
    }();
    action->SetCellRestore([this, column, before, hadPending, oldValue, oldValueText] {
        // If the column already held kept typing, undo returns to that. Otherwise it was
        // untouched, so all its entries go and its changed flag is cleared, which lets the stored
        // text show again.
        if (hadPending) {
            m_display[column] = before;
            m_values[column] = oldValue;
            m_pDocument->GetData().SetPendingText(short(column), oldValueText);
        } else {
            m_display.erase(column);
            m_values.erase(column);
            m_pDocument->GetData().RemovePendingText(short(column));
            SetColumnChanged(column, FALSE);
        }
        if (m_pEditor && m_pEditor->column == column) {
            // An editor still open on the column takes the earlier text as its starting text too,
            // so the undone typing is not validated again.
            m_pEditor->text = before;
            m_pEditor->initialText = before;
        }
    });
    m_pDocument->SetUndoAction(std::move(action));
}

BOOL CDBRecordEdit::ValidateEdit(BOOL showError, CString* error) {
    if (error)
        error->Empty();
    SyncFromWidget();
    // An editor on the append row has nothing to keep, since it is SetEditorText that turns that
    // row into a new one.
    if (!m_pEditor || !m_pEditor->modifiable || m_pEditor->row == GetAppendRow())
        return TRUE;
    const int column = m_pEditor->column;
    if (m_pEditor->IsModified()) {
        CString text = m_pEditor->text, valueText;
        COleVariant value;
        if (!ConvertValue(column, text, showError, valueText, error, &value)) {
            // Bit 1 of the state marks an edit that was refused, in the editor and its widget
            // alike. EndEdit sets it as well when the row cannot be stored, and the next accepted
            // value clears it here.
            m_pEditor->state |= 1;
            if (m_pWidget)
                m_pWidget->SetState(m_pWidget->GetState() | 1);
            return FALSE;
        }
        m_pEditor->state &= ~DWORD(1);
        const BOOL hadPending = m_display.count(column) != 0;
        RecordCellEdit(column, m_pEditor->initialText, hadPending);
        SetColumnChanged(column, TRUE);
        m_values[column] = value;
        m_display[column] = text;
        m_pDocument->GetData().SetPendingText(short(column), valueText);
        m_pEditor->text = text;
        // The accepted text becomes the starting text, so a further call neither converts it again
        // nor records another undo step.
        m_pEditor->initialText = text;
        if (m_pWidget) {
            m_pWidget->SetState(m_pWidget->GetState() & ~DWORD(1));
            m_pWidget->SetInitialText(text);
            m_pWidget->SetWindowText(text);
        }
        if (m_pView)
            m_pView->GetGrid()->SetCellText(m_pEditor->row, column, text);
        return TRUE;
    }
    // Unchanged since it opened: typing back the stored text makes the
    // column unchanged again.
    if (m_display.count(column) && CurrentRow() < RecordCount() &&
        m_pEditor->text == m_pDocument->GetCellText(CurrentRow(), column)) {
        m_display.erase(column);
        m_values.erase(column);
        m_pDocument->GetData().RemovePendingText(short(column));
        SetColumnChanged(column, FALSE);
    }
    return TRUE;
}

BOOL CDBRecordEdit::EndEdit(BOOL store, BOOL writeRow, BOOL report, CString* error) {
    if (error)
        error->Empty();
    // A refusal leaves the editor open with the focus in it, so the typing can be corrected. With
    // store off, whatever is in the editor is dropped without a check.
    if (store && !ValidateEdit(report, error)) {
        if (m_pWidget)
            m_pWidget->SetFocus();
        return FALSE;
    }
    // The value itself was accepted, but its row was not stored; the editor is marked in the same
    // way and stays open.
    if (store && writeRow && !CommitRows(0)) {
        if (m_pEditor)
            m_pEditor->state |= 1;
        if (m_pWidget) {
            m_pWidget->SetState(m_pWidget->GetState() | 1);
            m_pWidget->SetFocus();
        }
        return FALSE;
    }
    DestroyCellEditor();
    return TRUE;
}

void CDBRecordEdit::CancelEdit() {
    SyncFromWidget();
    // The first Esc takes back only the typing since the cell was opened or last validated, and
    // the editor stays open.
    if (m_pEditor && m_pEditor->IsModified()) {
        m_pEditor->text = m_pEditor->initialText;
        if (m_pWidget) {
            m_pWidget->SetWindowText(m_pEditor->initialText);
            m_pWidget->SelectAll();
        }
        return;
    }
    const BOOL wasNew = m_bNewRow;
    // The second Esc: the row's typing goes.
    DropRowTyping();
    DestroyCellEditor();
    if (wasNew) {
        m_bNewRow = FALSE;
        // With the new row gone, the last record becomes current, or the append row when there are
        // no records. Without a view the document is moved directly; with one, the view makes the
        // move below, once the grid has its new row count.
        m_bOnAppendRow = RecordCount() == 0;
        if (RecordCount() > 0 && !m_pView)
            m_pDocument->Navigate(DBNAV_GOTO, RecordCount() - 1);
    }
    if (auto* view = dynamic_cast<CDBRecordView*>(m_pView)) {
        CDBListCtrl* grid = view->GetListCtrl();
        grid->SetEntryCount(RecordCount() + 1);
        grid->ForgetRows();
        grid->InvalidateGrid();
        if (wasNew && RecordCount() > 0)
            view->MoveTo(DBNAV_GOTO, RecordCount() - 1);
        view->RedrawRowHeaders(-1, -1);
    }
}

// ---- storing ----

void CDBRecordEdit::ReportRefusedRow(long row, const CString& reason) {
    CString number, text;
    // Rows count from 0 but the message counts from 1, so row 4 is reported as 5.
    number.Format("%ld", row + 1);
    AfxFormatString2(text, IDP_DB_ROW_REFUSED, number, reason);
    AfxMessageBox(text, MB_OK, IDP_DB_ROW_REFUSED);
}

BOOL CDBRecordEdit::StoreRow(BOOL keepUndo) {
    // Writes the kept typing of the current row to the recordset. The result is TRUE also when
    // there was nothing to write; FALSE means that the engine refused the row, and then all the
    // typing is still there.
    if (!HasChangedColumns() && !m_bNewRow)
        return TRUE;
    CDaoRecordset* rs = m_pDocument->GetRecordset();
    if (!rs || !rs->IsOpen())
        AfxThrowUserException();
    CDBRecordIndex& index = m_pDocument->GetRecordIndex();
    const long row = CurrentRow();
    if (m_bNewRow && !HasChangedColumns()) {
        // Nothing was kept of the new row: it goes.
        m_bNewRow = FALSE;
        DropRowTyping();
        return TRUE;
    }
    std::unique_ptr<DBUndoInfo> undo;
    CDaoWorkspace* ws = rs->m_pDatabase->m_pWorkspace;
    CDBRecordIndex::Key added = -1;
    try {
        if (!m_bNewRow) {
            // The record has to be the recordset's current one before its old values are read for
            // undo and before Edit.
            rs->SetBookmark(index.BookmarkOfRow(row));
            CDBUndoAction* last = m_pDocument->GetUndoAction();
            // An undo copy that already covers this row is kept, because it holds an earlier state
            // than the record has now.
            if (keepUndo && !m_bSearchMode && !(last && last->CoversRow(row))) {
                undo = std::make_unique<DBUndoInfo>();
                undo->m_strObject = m_pDocument->GetSourceName();
                undo->m_nRow = row;
                undo->m_records.push_back({index.KeyOfRow(row), row, DBReadRecordValues(*rs)});
            }
        }
        ws->BeginTrans();
        if (m_bNewRow)
            rs->AddNew();
        else
            rs->Edit();
        for (auto& [column, value] : m_values) {
            // An undone or typed-back column is no longer flagged as changed and is not written.
            if (!IsColumnChanged(column))
                continue;
            CString text;
            m_pDocument->GetData().GetPendingText(short(column), text);
            m_pDocument->GetData().DBSetFieldValue(rs, value, text, column, FALSE);
        }
        rs->Update();
        ws->CommitTrans();
        // After Update on an added record, DAO does not make that record current, so its key is
        // taken from the last-modified bookmark.
        if (m_bNewRow)
            added = CDBRecordIndex::KeyOfBookmark(rs->GetLastModifiedBookmark());
    } catch (CDaoException& e) {
        // The open edit and the transaction are both taken back before the message appears.
        // Returning here skips DropRowTyping, so the user can correct the row and store it again.
        DBCancelAndRollback(*rs);
        ReportRefusedRow(row, DBDaoExceptionText(e));
        return FALSE;
    }
    const CString source = m_pDocument->GetSourceName();
    if (m_bNewRow) {
        // The row is about to count as a record; if the flag stayed set, GetRowCount would go on
        // adding an extra row for it.
        m_bNewRow = FALSE;
        index.OnRecordAdded(added);
        index.SetCurrentRow(index.RowOfKey(added));
        if (!m_bSearchMode) {
            auto info = std::make_unique<DBUndoInfo>();
            info->m_strObject = source;
            info->m_nRow = index.RowOfKey(added);
            // An added record has no earlier values to bring back, so its undo entry holds only
            // the key and the row.
            info->m_records.push_back({added, info->m_nRow, {}});
            m_pDocument->SetUndoAction(std::make_unique<CDBUndoRecordEdit>(
                DBUNDO_ROW_ADDED, m_pDocument, std::move(info)));
        }
    } else if (undo) {
        m_pDocument->SetUndoAction(
            std::make_unique<CDBUndoRecordEdit>(DBUNDO_ROW_EDITED, m_pDocument, std::move(undo)));
    } else if (keepUndo && !m_bSearchMode && m_pDocument->GetUndoAction() &&
               m_pDocument->GetUndoAction()->GetKind() == DBUNDO_CELL_EDITED) {
        // A cell's typing cannot be taken back once its row is stored.
        m_pDocument->DiscardUndo();
    }
    // The typing goes before the notice and the redraw; otherwise GetCellText would still answer
    // with the typed texts instead of the stored ones.
    DropRowTyping();
    m_pDocument->SendChangeNotice(DBN_RECORDS_CHANGED, source, TRUE);
    // added stays -1 unless a record was added, so it also tells AfterStore whether the grid has
    // grown.
    AfterStore(added >= 0 ? index.RowOfKey(added) : row, added >= 0);
    return TRUE;
}

BOOL CDBRecordEdit::CommitRows(int) {
    // Only rows of source kind 1 are stored. TRUE here means there is nothing to do, and it also
    // stops a call that arrives while a store is running from starting another.
    if (!m_pDocument->AreRowsLoaded() || m_pDocument->GetSourceKind() != 1 || m_bStoring)
        return TRUE;
    if (!ValidateEdit(TRUE))
        return FALSE;
    m_bStoring = TRUE;
    BOOL ok = StoreRow(TRUE);
    m_bStoring = FALSE;
    return ok;
}

// ---- navigation ----

BOOL CDBRecordEdit::CanMoveTo(UINT code, long row) {
    // Tells whether a move is possible without validating or storing anything. With 5 records and
    // no new row, the append row is 5: from row 4 DBNAV_NEXT targets 5 and is allowed, while from
    // row 5 it would target 6 and is refused.
    const long current = CurrentRow();
    const long last = GetAppendRow();
    long target = row;
    switch (code) {
    case DBNAV_NEXT:
        target = current + 1;
        break;
    case DBNAV_PREV:
        target = current - 1;
        break;
    case DBNAV_LAST:
    case DBNAV_NEWROW:
        target = last;
        break;
    case DBNAV_FIRST:
        return current != 0;
    case DBNAV_GOTO:
        if (row == current)
            return FALSE;
        if (row == 0)
            return TRUE;
        break;
    default:
        break;
    }
    return GetRowCount() >= 2 && target >= 0 && target <= last;
}

LRESULT CDBRecordEdit::Move(UINT code, long row) {
    CDaoRecordset* rs = m_pDocument->GetRecordset();
    if (!rs || !rs->IsOpen())
        AfxThrowUserException();
    const long current = CurrentRow();
    const long append = GetAppendRow();
    // The limits are tested before anything is stored, so a move that cannot happen does not write
    // the row as a side effect.
    if ((code == DBNAV_NEXT && current >= append) || (code == DBNAV_PREV && current <= 0) ||
        (code == DBNAV_GOTO && (row < 0 || row > append)))
        return DBMOVE_OUTSIDE;
    if (!ValidateEdit(TRUE))
        return DBMOVE_STORE_FAILED;
    // Read before CommitRows, which clears the flag when it stores the new row.
    const BOOL wasNew = m_bNewRow;
    if (!CommitRows(0))
        return DBMOVE_STORE_FAILED;
    DestroyCellEditor();
    // The rows after a stored new row keep their numbers: it became the
    // last record and the append row follows it.
    long target = row;
    const long records = RecordCount();
    switch (code) {
    case DBNAV_NEXT:
        // With 5 records and a new row 5, storing makes 6 records and the new one is row 5, or
        // records - 1. The next row is then 6, the append row, and the previous one is 4.
        target = (wasNew ? records - 1 : current) + 1;
        break;
    case DBNAV_PREV:
        target = (wasNew ? records - 1 : current) - 1;
        break;
    case DBNAV_FIRST:
        target = 0;
        break;
    case DBNAV_LAST:
        target = records - 1;
        break;
    case DBNAV_NEWROW:
        target = records;
        break;
    default:
        break;
    }
    if (target >= records) {
        // The append row: no record is current.
        m_bNewRow = FALSE;
        m_bOnAppendRow = TRUE;
        // The row was stored above, so its flags are cleared before the next row is edited.
        ResetChangedColumns();
        m_pDocument->SendChangeNotice(DBN_RECORDS_CHANGED, m_pDocument->GetSourceName(), TRUE);
        return DBMOVE_OK;
    }
    m_bOnAppendRow = FALSE;
    if (m_pDocument->Navigate(code == DBNAV_TRACK ? DBNAV_TRACK : DBNAV_GOTO, target) < 0)
        return DBMOVE_OUTSIDE;
    ResetChangedColumns();
    m_pDocument->SendChangeNotice(DBN_RECORDS_CHANGED, m_pDocument->GetSourceName(), TRUE,
                                  WM_DB_DATACHANGED2);
    return DBMOVE_OK;
}

BOOL CDBRecordEdit::MoveForEnter(int column, long& row, int& nextColumn) {
    // Finds the cell that follows on Enter: the next column, else the first column of the next
    // record. On the last record or beyond, the row is stored and the place stays the same. row
    // and nextColumn are set only when the result is TRUE.
    const long current = CurrentRow();
    if (column < FieldCount() - 1) {
        if (!ValidateEdit(TRUE))
            return FALSE;
        row = current;
        nextColumn = column + 1;
        return TRUE;
    }
    // The last column of the last record (or of a new row): no next record.
    if (current >= RecordCount() - 1) {
        if (!EndEdit(TRUE, TRUE, TRUE, nullptr))
            return FALSE;
        row = CurrentRow();
        nextColumn = column;
        return TRUE;
    }
    if (Move(DBNAV_NEXT, -1) != DBMOVE_OK)
        return FALSE;
    row = CurrentRow();
    nextColumn = 0;
    return TRUE;
}

// ---- the record view's editor ----

void CDBRecordEdit::SyncFromWidget() {
    // The widget's messages are answered only after its key event has ended, so the editor's text
    // can lag behind the screen. Methods that judge the typing call this first.
    if (m_pEditor && m_pWidget)
        m_pEditor->text = m_pWidget->GetWindowText();
}

void CDBRecordEdit::DestroyCellEditor() {
    // Typing that has not been validated is lost here, so callers that want to keep it run
    // ValidateEdit or EndEdit first.
    m_pEditor.reset();
    m_pWidget.reset();
    if (m_pView)
        m_pView->GetGrid()->SetEditColumn(-1);
}

void CDBRecordEdit::SelectEditText() {
    if (!m_pWidget)
        return;
    if (auto* line = qobject_cast<QLineEdit*>(m_pWidget->GetWidget())) {
        // A second call takes the selection off again; an empty line is sent to selectAll each
        // time.
        if (m_pWidget->IsAllSelected() && !line->text().isEmpty())
            line->deselect();
        else
            line->selectAll();
    }
}

BOOL CDBRecordEdit::GetCellEditorRect(CRect& rect) const {
    if (!m_pWidget)
        return FALSE;
    m_pWidget->GetWindowRect(&rect);
    return TRUE;
}

void CDBRecordEdit::AfterStore(long row, BOOL wasNew) {
    auto* view = dynamic_cast<CDBRecordView*>(m_pView);
    if (!view)
        return;
    CDBListCtrl* grid = view->GetListCtrl();
    if (wasNew) {
        grid->SetEntryCount(RecordCount() + 1);
        grid->ForgetRows();
        // The view stands on the stored record, which is no longer the append row.
        m_bStoring = TRUE;
        view->MoveTo(DBNAV_GOTO, row);
        m_bStoring = FALSE;
    } else {
        // No row was added, so the grid only has to read this one again.
        grid->ReadRow(row);
    }
    grid->InvalidateGrid();
    view->RedrawRowHeaders(-1, -1);
}

BOOL CDBRecordEdit::CreateCellEditor(const EditRequest& request, BOOL selectAll, BOOL) {
    auto* view = dynamic_cast<CDBRecordView*>(m_pView);
    if (!view || request.column < 0 || request.column >= FieldCount())
        return FALSE;
    // The old editor is dropped without validation, so typing worth keeping must have been settled
    // before this call.
    DestroyCellEditor();
    CDBListCtrl* grid = view->GetListCtrl();
    const long records = RecordCount();
    // BeginEditAt takes its row from CurrentRow, not from the request, so the append-row flag has
    // to be right first. With 5 records, row 5 is the append row unless a new row exists, which
    // then has that number itself.
    if (request.row >= records && !(m_bNewRow && request.row == records))
        m_bOnAppendRow = TRUE;
    else if (request.row < records)
        m_bOnAppendRow = FALSE;
    if (!BeginEditAt(request.column, 0))
        return FALSE;
    CDaoFieldInfo info;
    m_pDocument->GetRecordset()->GetFieldInfo(request.column, info, AFX_DAO_ALL_INFO);
    int limit = 0;
    // A text field of size 50 allows 50, one without a size 255, and none more than 255. Memo
    // fields get 2000, the same length up to which BeginEditAt lets a text be changed; for other
    // types 0 is passed on.
    if (info.m_nType == dbText)
        limit = int(std::min<long>(info.m_lSize > 0 ? info.m_lSize : 255, 255));
    else if (info.m_nType == dbMemo)
        limit = 2000;
    CRect cell = request.cell;
    if (cell.IsRectEmpty())
        grid->GetCellRect(request.row, request.column, cell);
    QWidget* surface = grid->GetWidget();
    if (auto* area = qobject_cast<QAbstractScrollArea*>(surface))
        surface = area->viewport();
    // The pointer becomes null when m_guard is destroyed along with this object. The timer below
    // also has m_guard as its context, so an answer still waiting is dropped instead of running on
    // a deleted editor.
    QPointer<QObject> guard(m_guard.get());
    m_pWidget = std::make_unique<CDBCellEdit>(
        m_pEditor->row, request.column, m_pEditor->initialText,
        [this, guard](UINT message, long row, int column) {
            // Answered after the key event has ended: the answer may
            // destroy the editor that sent it.
            QTimer::singleShot(0, m_guard.get(), [this, guard, message, row, column] {
                if (guard)
                    OnCellMessage(message, WPARAM(row), LPARAM(column));
            });
        });
    if (!m_pWidget->CreateOver(surface, cell, !m_pEditor->modifiable, limit)) {
        m_pWidget.reset();
        return FALSE;
    }
    m_pWidget->SetModifiable(m_pEditor->modifiable);
    // The editor shows the cell in the grid's font.
    m_pWidget->GetWidget()->setFont(DBListQFont());
    if (!selectAll)
        m_pWidget->SelectAll();
    grid->SetEditColumn(request.column);
    return TRUE;
}

void CDBRecordEdit::OpenCell(long row, int column, LPARAM code) {
    if (!m_pView)
        return;
    IDBRecordGrid* grid = m_pView->GetGrid();
    // Scrolling comes first, because it can move the cell whose rectangle is read below.
    grid->EnsureRowVisible(row);
    grid->EnsureColumnVisible(column);
    auto* request = new EditRequest;
    request->row = row;
    request->column = column;
    grid->GetCellRect(row, column, request->cell);
    // The request was allocated here and is passed to the view as a plain pointer; it is not used
    // or deleted here afterwards.
    m_pView->EditCell(request, code);
}

void CDBRecordEdit::CellMoveVertical(int delta, int column) {
    auto* view = dynamic_cast<CDBRecordView*>(m_pView);
    if (!view)
        return;
    // If the view does not move, for example because the row was refused, the editor stays and
    // gets the focus back.
    if (!view->MoveTo(delta > 0 ? DBNAV_NEXT : DBNAV_PREV)) {
        if (m_pWidget)
            m_pWidget->SetFocus();
        return;
    }
    DestroyCellEditor();
    OpenCell(view->GetCurrentRow(), column, delta > 0 ? DBEDIT_NEXTROW : DBEDIT_PREVROW);
}

void CDBRecordEdit::EnterOnCell(int column) {
    auto* view = dynamic_cast<CDBRecordView*>(m_pView);
    if (!view)
        return;
    // Enter moves down, but never from the last record into the append
    // row: there the row is stored and the edit stays on the record.
    const long current = view->GetCurrentRow();
    // A new row does not count as the last record: Enter there goes on to CellMoveVertical, which
    // stores it and moves to the append row.
    const BOOL lastRecord = !m_bNewRow && !m_bOnAppendRow && current == RecordCount() - 1;
    if (lastRecord) {
        if (!EndEdit(TRUE, TRUE, TRUE, nullptr))
            return;
        OpenCell(view->GetCurrentRow(), column, DBEDIT_SAMEROW);
        return;
    }
    CellMoveVertical(1, column);
}

LRESULT CDBRecordEdit::OnCellMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    const int column = int(lParam);
    auto* view = dynamic_cast<CDBRecordView*>(m_pView);
    switch (message) {
    case WM_DBV_RELAYOUT:
        if (m_pWidget && m_pEditor && m_pView) {
            CRect cell;
            if (m_pView->GetGrid()->GetCellRect(m_pEditor->row, m_pEditor->column, cell))
                m_pWidget->MoveWindow(&cell);
        }
        return 1;
    case WM_DBCELL_MODIFIED:
        if (m_pWidget)
            SetEditorText(m_pWidget->GetWindowText());
        return 1;
    case WM_DBCELL_CANCEL:
        CancelEdit();
        return 1;
    case WM_DBCELL_DOWN:
    case WM_DBCELL_UP:
        CellMoveVertical(message == WM_DBCELL_DOWN ? 1 : -1, column);
        return 1;
    case WM_DBCELL_ENTER:
        EnterOnCell(column);
        return 1;
    case WM_DBCELL_LEFT:
    case WM_DBCELL_RIGHT: {
        if (!view)
            return 0;
        const BOOL left = message == WM_DBCELL_LEFT;
        const int last = FieldCount() - 1;
        // At the edge the edit goes on in the neighbouring row. With 4 fields, Right in column 3
        // opens column 0 of the next row, and Left in column 0 opens column 3 of the previous one.
        if (left ? column <= 0 : column >= last) {
            if (!view->MoveTo(left ? DBNAV_PREV : DBNAV_NEXT))
                return 1;
            DestroyCellEditor();
            OpenCell(view->GetCurrentRow(), left ? last : 0,
                     left ? DBEDIT_PREVROW : DBEDIT_NEXTROW);
            return 1;
        }
        if (!ValidateEdit(TRUE))
            return 1;
        // Taken before DestroyCellEditor, which clears m_pEditor. Moving sideways only validates
        // the cell; the row is not stored until it is left.
        const long row = m_pEditor ? m_pEditor->row : view->GetCurrentRow();
        DestroyCellEditor();
        OpenCell(row, column + (left ? -1 : 1), left ? DBEDIT_MOVEDLEFT : DBEDIT_MOVEDRIGHT);
        return 1;
    }
    case WM_DBCELL_PAGEUP:
    case WM_DBCELL_PAGEDOWN:
        // The row is stored and the editor closed before paging; if either check refuses, the page
        // does not turn.
        if (view && EndEdit(TRUE, TRUE, TRUE, nullptr))
            view->MoveTo(message == WM_DBCELL_PAGEUP ? DBNAV_PAGEUP : DBNAV_PAGEDOWN);
        return 1;
    default:
        break;
    }
    (void)wParam;
    return 0;
}

BOOL CDBRecordEdit::UndoTyping() {
    SyncFromWidget();
    // FALSE means there was no unfinished typing in the cell, so nothing was taken back.
    if (!m_pEditor || !m_pEditor->IsModified())
        return FALSE;
    m_pEditor->text = m_pEditor->initialText;
    if (m_pWidget) {
        m_pWidget->SetWindowText(m_pEditor->initialText);
        m_pWidget->SelectAll();
    }
    return TRUE;
}

void CDBRecordEdit::AfterUndo(DWORD kind) {
    auto* view = dynamic_cast<CDBRecordView*>(m_pView);
    if (!view)
        return;
    // Only a cell's undo keeps the editor; the others changed the records under it.
    if (kind != DBUNDO_CELL_EDITED)
        DestroyCellEditor();
    // A cell's undo leaves the editor open with its earlier text.
    if (m_pWidget && m_pEditor)
        m_pWidget->SetWindowText(m_pEditor->text);
    if (m_pEditor && m_pView)
        m_pView->GetGrid()->SetCellText(m_pEditor->row, m_pEditor->column, m_pEditor->text);
    // Without an editor the view goes back to a record, so neither the new row nor the append row
    // can stay current.
    if (!m_pEditor) {
        m_bNewRow = FALSE;
        m_bOnAppendRow = FALSE;
    }
    CDBListCtrl* grid = view->GetListCtrl();
    grid->SetEntryCount(RecordCount() + (m_bNewRow ? 2 : 1));
    // While the row still has other changed columns, the grid keeps the rows it has.
    if (!HasChangedColumns())
        grid->ForgetRows();
    if (!m_pEditor && RecordCount() > 0) {
        // The flag lets CanMove agree at once, so that showing the record again does not store
        // anything.
        m_bStoring = TRUE;
        view->MoveTo(DBNAV_GOTO, std::max(0L, long(m_pDocument->GetCurrentRecord())));
        m_bStoring = FALSE;
    }
    grid->InvalidateGrid();
    view->RedrawRowHeaders(-1, -1);
}

void CDBRecordEdit::SaveColumnSelection() {
    if (auto* view = dynamic_cast<CDBRecordView*>(m_pView))
        view->GetListCtrl()->SaveColumnSelection();
}

void CDBRecordEdit::RestoreColumnSelection(BOOL restore) {
    auto* view = dynamic_cast<CDBRecordView*>(m_pView);
    if (!view)
        return;
    CDBListCtrl* grid = view->GetListCtrl();
    if (restore)
        grid->RestoreColumnSelection();
    else
        grid->DeselectColumn(-1);
}
