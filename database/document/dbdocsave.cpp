// Saving and closing the database document: Save As copies the database,
// compaction replaces it with a copy without free space, and closing stores
// what is pending first. Every copy is complete before it takes a file's place.
#include "database/document/dbdocument.h"

#include "database/document/dbfilecopy.h"
#include "database/document/dbobjectdesc.h"
#include "database/document/dbsettings.h"
#include "platform/framework/msgbox.h"

BOOL CDBDocument::ReopenIfClosed(const CString& path) {
    if (m_pDatabase && m_pDatabase->IsOpen())
        return TRUE;
    std::unique_ptr<CDaoDatabase> db;
    if (!OpenDatabaseFile(path, db, FALSE))
        return FALSE;
    InstallDatabase(std::move(db), path);
    return TRUE;
}

BOOL CDBDocument::WriteCopy(const CString& copyPath, BOOL report) {
    try {
        m_password.WithConnect([&](const char* connect) {
            CDaoWorkspace::CompactDatabase(m_strPath, copyPath, nullptr, 0, connect);
        });
        return TRUE;
    } catch (CDaoException& e) {
        if (report)
            ReportDaoException(e);
        return FALSE;
    }
}

BOOL CDBDocument::PrepareCopy(CString& source) {
    if (!ConfirmDropCut() || !CommitPending())
        return FALSE;
    source = GetSourceName();
    // The copy holds the table as the window shows it.
    if (!DropRemovedFieldsKeepingSource())
        return FALSE;
    PurgeHiddenObjects();
    return TRUE;
}

void CDBDocument::OnDbFileSave() {
    if (IsWriteProtected())
        return;
    CommitPending();
}

BOOL CDBDocument::OnSaveDocument(LPCTSTR newPathName) {
    CString newPath = newPathName ? newPathName : "";
    if (!m_pDatabase || newPath.IsEmpty())
        return FALSE;
    if (newPath.Find('.') < 0)
        AfxMessageBox(IDP_DB_NO_EXTENSION, MB_OK);
    if (DBCanonicalPath(newPath) == DBCanonicalPath(m_strPath)) {
        AfxMessageBox(IDP_DB_SAVE_AS_SELF, MB_OK);
        return FALSE;
    }
    CString source;
    if (!PrepareCopy(source))
        return FALSE;
    CDBPrivateFolder folder(newPath);
    BOOL copied =
        folder.Ok() && WriteCopy(folder.File(), FALSE) && DBRenameOver(folder.File(), newPath);
    if (!copied) {
        AfxMessageBox(IDP_DB_COPY_FAILED, MB_OK);
        return FALSE; // the open database stays as it was
    }
    std::unique_ptr<CDaoDatabase> db;
    if (!OpenDatabaseFile(newPath, db, FALSE))
        return FALSE; // the old database is still the open one
    InstallDatabase(std::move(db), newPath);
    SetPathName(newPath, FALSE);
    m_bNewDatabase = FALSE;
    if (!IsWriteProtected())
        AddWritableFile(newPath);
    if (!source.IsEmpty())
        OpenTable(source);
    return TRUE;
}

int CDBDocument::CountLinkedLabels() const {
    IDBNoticeSink* sink = GetDBNoticeSink();
    return sink ? sink->CountLinks(m_nId) : 0;
}

BOOL CDBDocument::CompactDatabase() {
    // Compaction keeps every record, so write protection does not stand in
    // its way; a read-only file cannot be replaced. A label's connection
    // would keep reading the file that compaction replaces.
    if (!m_pDatabase || m_bReadOnly || CountLinkedLabels() > 0)
        return FALSE;
    CString source;
    if (!PrepareCopy(source))
        return FALSE;
    CString path = m_strPath;
    CDBPrivateFolder folder(path);
    BOOL done = FALSE;
    if (folder.Ok() && WriteCopy(folder.File(), TRUE)) {
        CloseSource();
        m_pDatabase->Close();
        done = DBRenameOver(folder.File(), path);
    }
    if (!done)
        AfxMessageBox(IDP_DB_COMPACT_FAILED, MB_OK);
    // Whatever happened, the window goes on with the file under its name:
    // the compacted copy, or the original that was never replaced.
    if (!ReopenIfClosed(path))
        return FALSE;
    if (!source.IsEmpty())
        OpenTable(source);
    return done;
}

BOOL CDBDocument::CanCloseFrame(CFrameWnd*) {
    // A label whose merge link uses the database keeps the window open.
    if (CountLinkedLabels() > 0)
        return FALSE;
    return SaveModified();
}

void CDBDocument::OnUpdateFileCloseOrSaveAs(CCmdUI* cmdUI) {
    cmdUI->Enable(!IsTreeSwitchPending() && CountLinkedLabels() <= 0);
}

void CDBDocument::OnFileCloseDatabase() {
    // As the window's close box: nothing happens while labels use the database.
    if (IsTreeSwitchPending() || CountLinkedLabels() > 0)
        return;
    OnFileClose();
}

void CDBDocument::OnFileSaveAsDatabase() {
    if (IsTreeSwitchPending() || CountLinkedLabels() > 0)
        return;
    OnFileSaveAs();
}

BOOL CDBDocument::SaveModified() {
    if (!ConfirmDropCut())
        return FALSE;
    m_bClosing = TRUE;
    if (!CommitPending() || !DropRemovedFields()) {
        m_bClosing = FALSE;
        return FALSE;
    }
    return TRUE;
}

void CDBDocument::OnCloseDocument() {
    m_bClosing = TRUE;
    if (m_pDatabase && m_pDatabase->IsOpen() && (!CommitPending() || !DropRemovedFields()))
        return;
    if (m_bNewDatabase)
        AddWritableFile(m_strPath);
    if (!m_strPath.IsEmpty()) {
        if (!IsWriteProtected())
            AddWritableFile(m_strPath);
        else
            RemoveWritableFile(m_strPath);
    }
    PurgeHiddenObjects();
    DBReleaseClipboardObject(m_nId, TRUE);
    m_pUndo.reset();
    m_password.Clear();
    CDocument::OnCloseDocument();
}
