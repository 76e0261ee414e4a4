// The fields taken out of the record list until the table is committed: the
// list of them, and the document's steps that remove, restore and drop them.
#include "database/document/dbremovedfields.h"

#include "database/document/dbdocument.h"
#include "database/document/dbfindreplace.h"
#include "database/engine/dbstring.h"
#include "database/engine/dbtransaction.h"
#include "platform/framework/msgbox.h"

#include <algorithm>

// ---- the list ----

BOOL CDBRemovedFields::AreOf(const CString& table) const {
    return !DBNamesDiffer(table, m_table);
}

BOOL CDBRemovedFields::Contains(const CString& storedName) const {
    return std::any_of(m_fields.begin(), m_fields.end(),
                       [&](const DBRemovedField& r) { return r.node.storedName == storedName; });
}

// The pointer leads into the vector, so it is good only until the list is next changed by Add,
// Take or Clear.
const DBRemovedField* CDBRemovedFields::Find(const GUID& guid) const {
    for (const DBRemovedField& r : m_fields)
        if (r.node.guid == guid)
            return &r;
    return nullptr;
}

// The table name holds for the whole list, not for one field. A caller must not mix tables;
// RemoveFields checks AreOf before it adds.
void CDBRemovedFields::Add(const CString& table, const DBFieldNode& node, BOOL cut) {
    m_table = table;
    m_fields.push_back({node, cut});
}

// Leaves node alone when the name is not found. The table name stays even when the last field is
// taken, which is why RemoveFields asks IsEmpty before it compares tables.
BOOL CDBRemovedFields::Take(const CString& storedName, DBFieldNode& node) {
    auto it = std::find_if(m_fields.begin(), m_fields.end(), [&](const DBRemovedField& r) {
        return r.node.storedName == storedName;
    });
    if (it == m_fields.end())
        return FALSE;
    node = it->node;
    m_fields.erase(it);
    return TRUE;
}

void CDBRemovedFields::Clear() {
    m_fields.clear();
    m_table.Empty();
}

void CDBRemovedFields::MarkPasted(const CString& storedName) {
    for (DBRemovedField& r : m_fields)
        if (r.node.storedName == storedName)
            r.unpasted = FALSE;
}

void CDBRemovedFields::MarkAllPasted() {
    for (DBRemovedField& r : m_fields)
        r.unpasted = FALSE;
}

CString CDBRemovedFields::UnpastedNames() const {
    CString names;
    for (const DBRemovedField& r : m_fields)
        if (r.unpasted)
            names += (names.IsEmpty() ? "" : ", ") + r.node.storedName;
    return names;
}

std::vector<CString> CDBRemovedFields::Remaining(const CDBFieldModel& model) const {
    std::vector<CString> names;
    for (const DBFieldNode& f : model.fields)
        if (!Contains(f.storedName))
            names.push_back(f.storedName);
    return names;
}

// ---- the document's steps ----

const CDBDocument::RemovedField* CDBDocument::FindRemovedField(const GUID& guid) const {
    return m_removed.Find(guid);
}

void CDBDocument::MarkRemovedFieldPasted(const CString& name) {
    m_removed.MarkPasted(name);
}

// Makes the record list match m_removed, and serves removal and restoring alike. The new recordset
// and field list are built as locals and replace the members only after the try block, because the
// old recordset is still needed for its sort order.
BOOL CDBDocument::ShowWithoutRemovedFields() {
    if (!m_pModel || !m_pTableDef || !m_pTableDef->IsOpen() || !m_pRecordset)
        return FALSE;
    std::vector<DBFieldNode> shown;
    CString list;
    auto rs = std::make_unique<CDaoRecordset>(m_pDatabase.get());
    try {
        // The walk follows the table definition, not the model, so a restored field returns to its
        // old place among the others although RestoreFields appends it to the end of the model.
        for (short i = 0, n = m_pTableDef->GetFieldCount(); i < n; ++i) {
            DBFieldNode node;
            m_pTableDef->GetFieldInfo(i, node.info, AFX_DAO_ALL_INFO);
            if (m_removed.Contains(node.info.m_strName))
                continue;
            // A field keeps its identity; one the model lacks gets a new one.
            const int known = m_pModel->FindByStoredName(node.info.m_strName);
            if (known >= 0) {
                node = m_pModel->fields[size_t(known)];
            } else {
                node.displayName = node.storedName = node.info.m_strName;
                node.guid = DBNewGuid();
            }
            // Fields Name and City make the list [Name],[City].
            list += (list.IsEmpty() ? "[" : ",[") + node.storedName + "]";
            shown.push_back(std::move(node));
        }
        // A SELECT needs at least one field, so taking out the last visible one is refused.
        if (shown.empty())
            return FALSE;
        // The records keep their order and the current record stays.
        COleVariant current;
        const long row = m_index.GetCurrentRow();
        if (row >= 0)
            current = m_index.BookmarkOfRow(row);
        rs->m_strSort = m_pRecordset->m_strSort;
        rs->Open(dbOpenDynaset, "SELECT " + list + " FROM [" + m_pTableDef->GetName() + "]");
        // The marks are read out as keys before the index is built anew and set again afterwards.
        const std::vector<CDBRecordIndex::Key> marks = m_index.GetMarkedKeys();
        if (row >= 0 && current.vt != VT_EMPTY)
            rs->SetBookmark(current);
        m_index.Build(*rs);
        m_index.SetMarkedKeys(marks);
        // Puts the recordset back on the row the index holds as current, so that the two agree
        // after the build.
        if (m_index.GetCurrentRow() >= 0)
            rs->SetBookmark(m_index.BookmarkOfRow(m_index.GetCurrentRow()));
    } catch (CDaoException& e) {
        ReportDaoException(e);
        return FALSE;
    }
    if (m_pRecordset->IsOpen())
        m_pRecordset->Close();
    m_pRecordset = std::move(rs);
    // The composite fields point at the model: it changes in place.
    m_pModel->fields = std::move(shown);
    return TRUE;
}

// All or nothing: one unknown name, or a failure to show the result, puts back the whole list as
// it was. The fields must all belong to the table now open, since the list can hold only one
// table's.
BOOL CDBDocument::RemoveFields(const std::vector<CString>& names, BOOL cut) {
    if (!m_bRowsLoaded || m_nSourceKind != 1 || !m_pModel || names.empty() || !CheckWritable())
        return FALSE;
    const CString table = GetSourceName();
    if (!m_removed.IsEmpty() && !m_removed.AreOf(table))
        return FALSE;
    const CDBRemovedFields before = m_removed;
    for (const CString& name : names) {
        const int at = m_pModel->FindByStoredName(name);
        if (at < 0) {
            m_removed = before;
            return FALSE;
        }
        m_removed.Add(table, m_pModel->fields[size_t(at)], cut);
    }
    // The search engine reads the stored table by its own field numbers:
    // it is made anew once the removal is committed.
    m_pFind.reset();
    if (!ShowWithoutRemovedFields()) {
        m_removed = before;
        return FALSE;
    }
    return TRUE;
}

BOOL CDBDocument::RestoreFields(const std::vector<CString>& names) {
    if (!m_bRowsLoaded || !m_pModel || !m_removed.AreOf(GetSourceName()))
        return FALSE;
    const CDBRemovedFields before = m_removed;
    const std::vector<DBFieldNode> fields = m_pModel->fields;
    for (const CString& name : names) {
        DBFieldNode node;
        if (!m_removed.Take(name, node))
            return FALSE;
        // The node must be in the model before the list is shown again. ShowWithoutRemovedFields
        // finds it there by its stored name and so keeps its guid and display name; otherwise the
        // field would get a new identity.
        m_pModel->fields.push_back(std::move(node));
    }
    // Both the removed list and the model were changed by now, so both are put back.
    if (!ShowWithoutRemovedFields()) {
        m_removed = before;
        m_pModel->fields = fields;
        return FALSE;
    }
    return TRUE;
}

// Dropping may close the source, so its name is taken beforehand for the reopening. The result
// tells about the drop alone, not about whether the table opened again.
BOOL CDBDocument::DropRemovedFieldsKeepingSource() {
    const CString source = GetSourceName();
    const BOOL dropped = DropRemovedFields();
    if (!source.IsEmpty() && !m_bRowsLoaded)
        OpenTable(source);
    return dropped;
}

BOOL CDBDocument::ConfirmDropUnpastedFields() {
    const CString unpasted = m_removed.UnpastedNames();
    if (unpasted.IsEmpty())
        return TRUE;
    CString text;
    AfxFormatString1(text, IDP_DB_DROP_CUT, unpasted);
    if (AfxMessageBox(text, MB_YESNO | MB_ICONQUESTION, IDP_DB_DROP_CUT) != IDYES)
        return FALSE;
    m_removed.MarkAllPasted(); // asked once: the same close does not ask again
    return TRUE;
}

// Deleting the fields and carrying over the view settings share one transaction, so the settings
// cannot end up describing fields the table no longer has. The caller has made sure that the
// database is open.
BOOL CDBDocument::DeleteRemovedFieldsFromTable() {
    const CString table = m_removed.GetTable();
    CDaoWorkspace* ws = m_pDatabase->m_pWorkspace;
    try {
        ws->BeginTrans();
        // Loaded before the deletion, because CarryViewSettings needs the old fields next to the
        // names that remain.
        CDBFieldModel before;
        {
            CDaoTableDef def(m_pDatabase.get());
            def.Open(table);
            before.Load(def);
            for (const DBRemovedField& r : m_removed.GetFields())
                def.DeleteField(r.node.storedName);
            def.Close();
        }
        if (CarryViewSettings(table, before, table, m_removed.Remaining(before))) {
            ws->CommitTrans();
            return TRUE;
        }
        ws->Rollback(); // the settings write has told the user why
    } catch (CDaoException& e) {
        DBRollbackQuietly(ws);
        ReportDaoException(e);
    }
    return FALSE;
}

// TRUE means the caller may go on, also when there was nothing to drop or the file cannot be
// written. FALSE comes from a refused question, pending rows that could not be stored or a failed
// deletion, and the list is then kept for another try. After success the table is left closed;
// DropRemovedFieldsKeepingSource opens it again.
BOOL CDBDocument::DropRemovedFields() {
    if (m_removed.IsEmpty())
        return TRUE;
    if (!m_pDatabase || !m_pDatabase->IsOpen() || IsWriteProtected()) {
        // Nothing can be dropped: the fields simply stay in the table.
        m_removed.Clear();
        return TRUE;
    }
    if (!ConfirmDropUnpastedFields())
        return FALSE;
    // A copy, because clearing the list also empties its table name, and the change notice below
    // still needs it.
    const CString table = m_removed.GetTable();
    // Worked out before CloseSource, as it depends on the source that is then closed.
    const BOOL open = m_bRowsLoaded && m_nSourceKind == 1 && m_removed.AreOf(GetSourceName());
    if (open) {
        // The table must be free of the window's recordset to change.
        if (!CommitPending())
            return FALSE;
        CloseSource();
    }
    if (!DeleteRemovedFieldsFromTable()) {
        // Still removed, still in the table: the window shows it as before.
        if (open)
            OpenTable(table);
        return FALSE;
    }
    m_removed.Clear();
    // Linked labels read the table's fields again.
    if (!m_bClosing)
        SendChangeNotice(DBN_OBJECT_STORED, table);
    // The undo of the removal has nothing left to bring back.
    if (m_pUndo && m_pUndo->GetKind() == DBUNDO_RECORDS_REMOVED)
        m_pUndo.reset();
    return TRUE;
}
