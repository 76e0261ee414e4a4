// The database document's source: the table or query open in the window,
// with its recordset, field model and record index.
#include "database/document/dbdocument.h"

#include "database/document/dbundo.h"

// Stores what was typed but not yet written: first the row store, then an edit still open on the
// recordset. TRUE also covers having nothing loaded. Callers about to close, copy or switch the
// source stop on FALSE, while the row can still be corrected.
BOOL CDBDocument::CommitPending() {
    if (!m_pDatabase || !m_bRowsLoaded || !m_pRecordset)
        return TRUE;
    if (m_pRowStore && !m_pRowStore->CommitRows(0))
        return FALSE;
    try {
        if (m_pRecordset->GetEditMode() != CDaoRecordset::dbEditNone)
            m_pRecordset->Update();
    } catch (CDaoException& e) {
        ReportDaoException(e);
        return FALSE;
    }
    return TRUE;
}

CString CDBDocument::GetSourceName() const {
    if (m_pTableDef && m_pTableDef->IsOpen())
        return m_pTableDef->GetName();
    // CloseSource leaves m_nSourceKind alone, so after a query closes it is still 2; the rows flag
    // is what tells that the query is really open.
    if (m_bRowsLoaded && m_nSourceKind == 2)
        return m_strQueryName;
    return CString();
}

BOOL CDBDocument::CanUpdateTableDef() const {
    return m_pTableDef && m_pTableDef->IsOpen() && !IsWriteProtected();
}

// Lets go of the source without storing a pending row, so callers that want the typing kept run
// CommitPending first. A DAO error while closing gives FALSE, but the members are cleared all the
// same. A non-null newDatabase becomes the document's own and replaces the open one.
BOOL CDBDocument::CloseSource(CDaoDatabase* newDatabase) {
    BOOL ok = TRUE;
    // Settings are written into the database itself, so this has to run while it is open, and
    // before the table definition that supplies the name is closed. A query has no field model and
    // skips it.
    if (m_pComposite && m_pModel && m_pDatabase && m_pDatabase->IsOpen()) {
        const CString name = GetSourceName();
        // Fields out of the list are still the table's until they are
        // dropped: their identities and the templates naming them stay.
        if (m_removed.AreOf(name))
            for (const RemovedField& r : m_removed.GetFields())
                m_pModel->fields.push_back(r.node);
        if (!name.IsEmpty())
            SaveViewSettings(name, *m_pComposite, *m_pModel);
    }
    m_pComposite.reset();
    m_pModel.reset();
    try {
        if (m_pRecordset && m_pRecordset->IsOpen())
            m_pRecordset->Close();
        if (m_pTableDef && m_pTableDef->IsOpen())
            m_pTableDef->Close();
    } catch (CDaoException& e) {
        ReportDaoException(e);
        ok = FALSE;
    }
    m_pRecordset.reset();
    m_pTableDef.reset();
    m_strQueryName.Empty();
    m_index.Clear();
    // A record edit belongs to the source that closes; a table tree
    // operation (a paste that opens the pasted table) stays undoable.
    if (dynamic_cast<CDBUndoRecordEdit*>(m_pUndo.get()))
        m_pUndo.reset();
    m_bRowsLoaded = FALSE;
    if (newDatabase) {
        if (m_pDatabase && m_pDatabase->IsOpen())
            m_pDatabase->Close();
        m_pDatabase.reset(newDatabase);
    }
    return ok;
}

BOOL CDBDocument::CommitSource(BOOL keepRemovedFields) {
    if (!CommitPending())
        return FALSE;
    // The name is taken now because GetSourceName returns an empty string once CloseSource has
    // run.
    const CString name = GetSourceName();
    if (!keepRemovedFields && !DropRemovedFields())
        return FALSE;
    BOOL ok = CloseSource();
    if (!m_bClosing && !name.IsEmpty())
        SendChangeNotice(DBN_OBJECT_STORED, name);
    return ok;
}

BOOL CDBDocument::DetachSource() {
    return CloseSource();
}

void CDBDocument::AfterCommit(const CString& sourceName) {
    if (!m_bClosing && !sourceName.IsEmpty())
        SendChangeNotice(DBN_OBJECT_STORED, sourceName);
}

// Closes the current source, then builds the new one in local objects that move into the members
// only after the table, its rows and its fields have loaded. A failure before that leaves the
// window with no source, not with half of one.
BOOL CDBDocument::OpenTable(LPCTSTR name) {
    if (!m_pDatabase || !CommitPending())
        return FALSE;
    // Leaving a table drops the fields removed from it.
    if (!m_removed.IsEmpty() && !m_removed.AreOf(name) && !DropRemovedFields())
        return FALSE;
    CloseSource();
    auto table = std::make_unique<CDaoTableDef>(m_pDatabase.get());
    auto rs = std::make_unique<CDaoRecordset>(m_pDatabase.get());
    try {
        table->Open(name);
        rs->Open(dbOpenDynaset, name);
        m_index.Build(*rs);
    } catch (CDaoException& e) {
        ReportDaoException(e);
        return FALSE;
    }
    auto model = std::make_unique<CDBFieldModel>();
    auto composite = std::make_unique<CDBCompositeFields>();
    try {
        model->Load(*table);
    } catch (CDaoException& e) {
        ReportDaoException(e);
        return FALSE;
    }
    // The result is not checked: a table whose settings cannot be read still opens with its rows.
    LoadViewSettings(name, *composite, *model);
    m_pTableDef = std::move(table);
    m_pRecordset = std::move(rs);
    m_pModel = std::move(model);
    m_pComposite = std::move(composite);
    m_nSourceKind = 1;
    m_bRowsLoaded = TRUE;
    // Reached with removed fields only when the same table is reopened, as any other table dropped
    // them above. It needs the members set, hence the CloseSource on failure.
    if (!m_removed.IsEmpty() && !ShowWithoutRemovedFields()) {
        CloseSource();
        return FALSE;
    }
    SendChangeNotice(DBN_OBJECT_OPENED, name);
    return TRUE;
}

BOOL CDBDocument::OpenQuery(LPCTSTR name) {
    if (!m_pDatabase || !name || !CommitPending() || !DropRemovedFields())
        return FALSE;
    CloseSource();
    auto rs = std::make_unique<CDaoRecordset>(m_pDatabase.get());
    try {
        CDaoQueryDef query(m_pDatabase.get());
        query.Open(name);
        rs->Open(&query, dbOpenDynaset);
        m_index.Build(*rs);
    } catch (CDaoException& e) {
        ReportDaoException(e);
        return FALSE;
    }
    m_pRecordset = std::move(rs);
    m_strQueryName = name;
    // With kind 2 and no table definition, GetSourceName answers with m_strQueryName.
    m_nSourceKind = 2;
    m_bRowsLoaded = TRUE;
    SendChangeNotice(DBN_OBJECT_OPENED, name);
    return TRUE;
}
