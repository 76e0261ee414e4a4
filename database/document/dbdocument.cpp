#include "database/document/dbdocument.h"

#include "database/document/dbfilecopy.h"
#include "database/document/dbfindreplace.h"
#include "database/document/dbmergelink.h"
#include "database/document/dbobjectdesc.h"
#include "database/document/dbsettings.h"
#include "database/engine/dbfieldtypes.h"
#include "platform/core/codepage.h"
#include "platform/core/file.h"
#include "platform/core/paths.h"
#include "platform/core/timeval.h"
#include "platform/framework/msgbox.h"

#include <cstdio>
#include <map>
#include <sys/stat.h>

IMPLEMENT_DYNCREATE(CDBDocument, CDocument)

namespace {

// The live database documents by id. An id is never given twice in a
// process: a queued notice or a clipboard block that names a closed
// document's id finds nothing, whatever services a test puts in place.
class LiveDocuments {
public:
    static LiveDocuments& Get() {
        static LiveDocuments live;
        return live;
    }
    DWORD NewId() { return m_nextId++; }
    void Add(DWORD id, CDBDocument* document) { m_documents[id] = document; }
    void Remove(DWORD id) { m_documents.erase(id); }
    CDBDocument* Find(DWORD id) const {
        auto it = m_documents.find(id);
        return it == m_documents.end() ? nullptr : it->second;
    }
    const std::map<DWORD, CDBDocument*>& All() const { return m_documents; }

private:
    std::map<DWORD, CDBDocument*> m_documents;
    DWORD m_nextId = 1;
};

// The file's times as "%y/%m/%d %H:%M:%S".
CString FormatFileTime(time_t t) {
    return CTime(t).Format("%y/%m/%d %H:%M:%S");
}

} // namespace

// ---- life cycle ----

CDBDocument::CDBDocument()
    : m_nId(LiveDocuments::Get().NewId()), m_pData(std::make_unique<CDBData>(this)) {
    LiveDocuments::Get().Add(m_nId, this);
    m_nDisplayType = DBCurrentDisplayOptions().optionType;
    m_nDisplayLocale = DBCurrentDisplayOptions().optionLocale;
    ApplyBooleanWords(m_nDisplayType);
}

CDBDocument::~CDBDocument() {
    LiveDocuments::Get().Remove(m_nId);
    try {
        CloseSource();
        m_pJoint.reset();
        if (m_pDatabase)
            m_pDatabase->Close();
    } catch (CDaoException&) {
    }
    m_pDatabase.reset();
    DropScratchDatabase();
}

CDBDocument* CDBDocument::FromId(DWORD id) {
    return LiveDocuments::Get().Find(id);
}

BOOL CDBDocument::IsSameFile(const CString& a, const CString& b) {
    // The same name is the same file: the merge link asks for every field of
    // every printed record, and resolving the names each time is what it costs.
    return !a.IsEmpty() && !b.IsEmpty() && (a == b || DBCanonicalPath(a) == DBCanonicalPath(b));
}

CDBDocument* CDBDocument::FindByPath(const CString& path) {
    for (auto& [id, doc] : LiveDocuments::Get().All())
        if (doc->m_pDatabase && doc->m_pDatabase->IsOpen() && IsSameFile(doc->m_strPath, path))
            return doc;
    return nullptr;
}

void CDBDocument::ReportDaoException(CDaoException& e) {
    DBReportDaoException(e);
}

BOOL CDBDocument::AskYesNo(UINT messageId) {
    return AfxMessageBox(messageId, MB_YESNO) == IDYES;
}

void CDBDocument::ReportCommitFailure() {
    AfxMessageBox(IDS_DB_COMMIT_FAILED, MB_OK);
}

void CDBDocument::ReadFileTimes(const CString& path) {
    struct stat st {};
    if (stat(NativePath(path).c_str(), &st) != 0)
        return;
    m_strModifiedTime = FormatFileTime(st.st_mtime);
    m_strCreatedTime = FormatFileTime(st.st_ctime);
}

BOOL CDBDocument::OpenDatabaseFile(const CString& path, std::unique_ptr<CDaoDatabase>& out,
                                   BOOL askPassword) {
    return DBOpenAskingPassword(
        path, TRUE, m_bReadOnly, m_password, askPassword,
        [this](CDaoException& e) { ReportDaoException(e); }, out);
}

BOOL CDBDocument::CreateScratchDatabase() {
    DropScratchDatabase();
    try {
        CString path = CreateUniqueTempFile("ZVD", "tmp");
        // The name is reserved; the database is made under exactly that name.
        CFile::Remove(path);
        m_strScratchPath = path;
        auto db = std::make_unique<CDaoDatabase>();
        db->Create(path);
        m_pScratch = std::move(db);
        return TRUE;
    } catch (CDaoException& e) {
        ReportDaoException(e);
    } catch (CFileException&) {
    }
    DropScratchDatabase();
    return FALSE;
}

void CDBDocument::DropScratchDatabase() {
    if (m_pScratch) {
        try {
            m_pScratch->Close();
        } catch (CDaoException&) {
        }
        m_pScratch.reset();
    }
    if (!m_strScratchPath.IsEmpty()) {
        std::remove(NativePath(m_strScratchPath).c_str());
        m_strScratchPath.Empty();
    }
}

void CDBDocument::InstallDatabase(std::unique_ptr<CDaoDatabase> database, const CString& path) {
    CloseSource();
    if (m_pDatabase) {
        try {
            m_pDatabase->Close();
        } catch (CDaoException&) {
        }
    }
    m_pJoint.reset();
    m_pDatabase = std::move(database);
    m_strPath = path;
    m_nSourceKind = 1;
}

BOOL CDBDocument::OnNewDocument() {
    CString path = GetPathName();
    if (!CDocument::OnNewDocument())
        return FALSE;
    if (path.IsEmpty())
        return FALSE;
    SetPathName(path, TRUE);
    m_bNewDatabase = TRUE;
    m_bWriteProtect = FALSE;
    m_bReadOnly = FALSE;
    m_password.Clear();
    CTime now = CTime::GetCurrentTime();
    m_strCreatedTime = m_strModifiedTime = now.Format("%y/%m/%d %H:%M:%S");

    // Built complete in a private folder, then renamed over what was there,
    // so a failed creation never costs the old file.
    CDBPrivateFolder folder(path);
    if (!folder.Ok()) {
        AfxMessageBox(IDP_DB_COPY_FAILED, MB_OK);
        return FALSE;
    }
    try {
        CDaoDatabase fresh;
        fresh.Create(folder.File());
        fresh.Close();
    } catch (CDaoException& e) {
        ReportDaoException(e);
        return FALSE;
    }
    if (!DBRenameOver(folder.File(), path)) {
        AfxMessageBox(IDP_DB_COPY_FAILED, MB_OK);
        return FALSE;
    }
    std::unique_ptr<CDaoDatabase> db;
    if (!OpenDatabaseFile(path, db, FALSE))
        return FALSE;
    if (!CreateScratchDatabase())
        return FALSE;
    InstallDatabase(std::move(db), path);
    AddWritableFile(path);
    return TRUE;
}

BOOL CDBDocument::OnOpenDocument(LPCTSTR pathName) {
    CString path = pathName ? pathName : "";
    DeleteContents();
    if (path.Find('.') < 0)
        AfxMessageBox(IDP_DB_NO_EXTENSION, MB_OK);
    ReadFileTimes(path);
    m_bWriteProtect = !IsWritableFile(path);
    // The read-only attribute: no one may write the file (also for the
    // administrator, whom the access check would let through).
    struct stat st {};
    m_bReadOnly = stat(NativePath(path).c_str(), &st) == 0 &&
                  (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    if (m_bReadOnly)
        m_bWriteProtect = TRUE;
    m_password.Clear();
    // Labels reading the file hold read-only connections, which would refuse
    // this open: they let go of the file until the document has it, then
    // connect again beside it, as when the window was there first.
    DBLinkConnectionsPause labels(path);
    std::unique_ptr<CDaoDatabase> db;
    if (!OpenDatabaseFile(path, db, TRUE)) {
        m_password.Clear();
        return FALSE;
    }
    if (!CreateScratchDatabase()) {
        m_password.Clear();
        return FALSE;
    }
    InstallDatabase(std::move(db), path);
    SetPathName(path, FALSE);
    return TRUE;
}

// ---- write protection and display ----

BOOL CDBDocument::CheckWritable() {
    return m_pDatabase && !IsWriteProtected();
}

BOOL CDBDocument::SetWriteProtect(BOOL state) {
    if (!CommitPending())
        return FALSE;
    // A protected table takes no structure change: removed fields go now.
    if (state && !DropRemovedFieldsKeepingSource())
        return FALSE;
    if (m_bReadOnly)
        return TRUE; // a read-only file stays protected
    m_bWriteProtect = state ? TRUE : FALSE;
    return TRUE;
}

void CDBDocument::ApplyBooleanWords(int displayType) {
    DBBooleanWordsOf(displayType, m_strTrue, m_strFalse);
    m_nDisplayType = displayType;
}

void CDBDocument::ReloadOptions() {
    m_nDisplayLocale = DBCurrentDisplayOptions().optionLocale;
    ApplyBooleanWords(DBCurrentDisplayOptions().optionType);
}

CString CDBDocument::VariantToText(const COleVariant& value) const {
    if (value.vt == VT_BOOL)
        return BooleanToText(value.boolVal != 0);
    return DBVariantToText(value, m_nDisplayType, m_nDisplayLocale);
}

// ---- notices ----

int CDBDocument::SendChangeNotice(DWORD code, const CString& object, BOOL post, UINT message) {
    DBCHANGENOTICE notice;
    notice.m_strObject = object;
    notice.m_nCode = code;
    notice.m_nDocumentId = m_nId;
    notice.m_strDatabase = m_strPath;
    if (!GetDBNoticeSink())
        return 0;
    if (post) {
        GetDBNoticeSink()->PostNotice(message, notice);
        return 0;
    }
    return GetDBNoticeSink()->SendNotice(message, notice);
}
