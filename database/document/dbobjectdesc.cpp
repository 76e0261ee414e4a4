/*
 * Carries a table or query from one database to another by way of a small description. The
 * description is packed into bytes, checked when it is read back, and then used to find a source
 * database and copy the object into a target under a free name. Tables are copied field by field
 * and record by record, queries as their SQL text, each inside a transaction. The state in the
 * description decides whether the object is looked up under its own name or a hidden one, so state
 * and name must stay in step.
 */
#include "database/document/dbobjectdesc.h"

#include "database/document/dbdocument.h"
#include "database/document/dbmergepayload.h"
#include "database/document/dbobjectshare.h"
#include "database/document/dbsettings.h"
#include "database/engine/dbfieldtypes.h"
#include "database/engine/dbstring.h"
#include "database/engine/dbtransaction.h"
#include "platform/core/codepage.h"
#include "platform/core/editor_services.h"
#include "platform/core/file.h"
#include "platform/core/paths.h"
#include "platform/dao/dao.h"
#include "platform/dao/daorecordset.h"
#include "platform/framework/clipboard.h"
#include "platform/framework/msgbox.h"

#include <QGuiApplication>

#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int kMaxPathBytes = 4096;
constexpr int kMaxNameBytes = 64;

// Kinds 2 and 12 are handled as tables, 10 and 13 as queries; CopyInto and RestoreCut refuse other
// numbers.
bool IsKnownKind(int kind) {
    return kind == 2 || kind == 12 || kind == 10 || kind == 13;
}
bool IsTable(int kind) {
    return kind == 2 || kind == 12;
}
bool IsKnownState(DWORD state) {
    return state == DBOBJ_DRAGGED || state == DBOBJ_CUT || state == DBOBJ_COPIED ||
           state == DBOBJ_CLEARED;
}

// An existing regular file: a path to a device, a pipe or a folder is never opened.
bool IsRegularFile(const CString& path) {
    // stat follows symbolic links, so a link to a regular file passes too.
    struct stat st {};
    return stat(NativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The table or query of that exact name exists in the database.
bool HasObject(CDaoDatabase* db, const CString& name, bool table) {
    if (table) {
        for (short i = 0, n = db->GetTableDefCount(); i < n; ++i) {
            CDaoTableDefInfo info;
            db->GetTableDefInfo(i, info);
            // The first exact match decides: a table whose attributes carry a bit of 0x80000002 is
            // reported as absent.
            if (info.m_strName == name)
                return (info.m_lAttributes & 0x80000002) == 0;
        }
    } else {
        for (short i = 0, n = db->GetQueryDefCount(); i < n; ++i) {
            CDaoQueryDefInfo info;
            db->GetQueryDefInfo(i, info);
            if (info.m_strName == name)
                return true;
        }
    }
    return false;
}

// Tells whether a name is taken: 1 by a table, 2 by a query, 0 when free. Both lists are searched
// because a new object must not share its name with either kind. The comparison is DBNamesDiffer,
// not the exact one HasObject uses.
int FindTableOrQuery(CDaoDatabase* db, const CString& name) {
    for (short i = 0, n = db->GetTableDefCount(); i < n; ++i) {
        CDaoTableDefInfo info;
        db->GetTableDefInfo(i, info);
        if (!DBNamesDiffer(info.m_strName, name))
            return 1;
    }
    for (short i = 0, n = db->GetQueryDefCount(); i < n; ++i) {
        CDaoQueryDefInfo info;
        db->GetQueryDefInfo(i, info);
        if (!DBNamesDiffer(info.m_strName, name))
            return 2;
    }
    return 0;
}

CString NewNameBase() {
    std::string s = EditorServices().LoadString(IDS_DB_NEW_NAME);
    return CString(s.empty() ? "Database" : s.c_str());
}

} // namespace

// Gives the base itself when it is free, otherwise counts its trailing number up until a free name
// turns up, keeping the number's width. With the base taken, "Addr" gives "Addr1", "Addr007" gives
// "Addr008" and "Addr99" gives "Addr100". An empty result means failure: no database, a candidate
// over 64 long, or a DAO error, which is reported here.
CString DBMakeUniqueTableName(CDaoDatabase* database, const CString& base) {
    if (!database)
        return CString();
    CString name = base.IsEmpty() ? NewNameBase() : base;
    // The trailing digits of the base (at most ten) are the number to count up.
    std::string s = name.c_str();
    size_t digits = s.size();
    while (digits > 0 && s[digits - 1] >= '0' && s[digits - 1] <= '9' && s.size() - digits < 10)
        --digits;
    const std::string prefix = s.substr(0, digits);
    std::string run = s.substr(digits);
    // Ten digits at most always fit this type, so stoull cannot throw here.
    unsigned long long n = run.empty() ? 0 : std::stoull(run);
    // A number beyond 32 bits starts again from zero but keeps its width: after "T9999999999"
    // comes "T0000000001".
    if (n > 4294967295ULL)
        n = 0;
    size_t width = run.empty() ? 1 : run.size();
    CString candidate = name;
    try {
        while (FindTableOrQuery(database, candidate)) {
            ++n;
            std::string number = std::to_string(n);
            if (number.size() > width)
                width = number.size();
            number.insert(0, width - number.size(), '0');
            candidate = CString((prefix + number).c_str());
            if (candidate.GetLength() > 64)
                return CString();
        }
    } catch (CDaoException& e) {
        DBReportDaoException(e);
        return CString();
    }
    return candidate;
}

// Stamps the description with this process's id, which later decides whether the document id may
// be looked up here.
CDBObjectDesc::CDBObjectDesc(int kind, const CString& databasePath, const CString& objectName,
                             DWORD state, DWORD documentId)
    : m_nKind(kind), m_strPath(databasePath), m_strName(objectName), m_nState(state),
      m_nDocumentId(documentId), m_nInstance(DBInstanceId()) {}

// Loading must read exactly the order that storing writes. The empty string and the zero are
// placeholders: they are read only to move past them. The 64-bit process id travels as two halves,
// low half first.
void CDBObjectDesc::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << WORD(m_nKind) << m_strPath << CString() << m_strName << m_nState << DWORD(0)
           << m_nDocumentId << DWORD(m_nInstance & 0xFFFFFFFF) << DWORD(m_nInstance >> 32);
    } else {
        WORD kind = 0;
        CString connect;
        DWORD zero = 0, low = 0, high = 0;
        ar >> kind >> m_strPath >> connect >> m_strName >> m_nState >> zero >> m_nDocumentId >>
            low >> high;
        m_nKind = kind;
        m_nInstance = (static_cast<unsigned long long>(high) << 32) | low;
    }
}

BOOL CDBObjectDesc::IsFromThisProgram() const {
    return m_nInstance == DBInstanceId();
}

// The name to look up in the source database. A cut or cleared object lies there under a hidden
// name, while m_strName keeps the name a paste starts from.
CString CDBObjectDesc::GetStoredName() const {
    if (m_nState == DBOBJ_CUT)
        return kDBHiddenCutName;
    if (m_nState == DBOBJ_CLEARED)
        return kDBHiddenClearName;
    return m_strName;
}

// The cast is needed because Serialize serves both directions; when storing it only reads the
// members.
QByteArray CDBObjectDesc::ToPayload() const {
    CMemFile file(4096);
    {
        CArchive ar(&file, CArchive::store);
        const_cast<CDBObjectDesc*>(this)->Serialize(ar);
        ar.Close();
    }
    return QByteArray(reinterpret_cast<const char*>(file.GetData()), int(file.GetLength()));
}

// Parses into a local description and assigns out only after every check, so a refused payload
// changes nothing. The size is limited before the bytes are copied.
BOOL CDBObjectDesc::FromPayload(const QByteArray& payload, CDBObjectDesc& out) {
    if (payload.isEmpty() || payload.size() > kDBObjectPayloadMax)
        return FALSE;
    std::vector<BYTE> copy(payload.begin(), payload.end());
    CMemFile file(copy.data(), UINT(copy.size()));
    CDBObjectDesc desc;
    try {
        CArchive ar(&file, CArchive::load);
        desc.Serialize(ar);
        // Nothing may follow the record.
        BYTE extra = 0;
        if (ar.Read(&extra, 1) != 0)
            return FALSE;
        ar.Close();
    } catch (CArchiveException&) {
        return FALSE;
    } catch (CFileException&) {
        return FALSE;
    }
    const CString& name = desc.m_strName;
    const CString& path = desc.m_strPath;
    if (!IsKnownKind(desc.m_nKind) || !IsKnownState(desc.m_nState))
        return FALSE;
    // The name must already have the form DBMakeValidName gives; a name that would need changing
    // is refused, not corrected.
    if (name.IsEmpty() || name.GetLength() > kMaxNameBytes || DBMakeValidName(name) != name ||
        name.Find(']') >= 0 || name.Find('"') >= 0)
        return FALSE;
    // The path must be absolute. An embedded null is refused because a C string would end there,
    // and a different path would be opened than the one checked.
    if (path.IsEmpty() || path.GetLength() > kMaxPathBytes || path[0] != '/' ||
        path.str().find('\0') != std::string::npos)
        return FALSE;
    out = desc;
    return TRUE;
}

// A document id means something only in the process that issued it, so the process is checked
// first. The document must also still have its database open on the same file; otherwise the
// result is null and CopyInto looks for another source.
CDBDocument* CDBObjectDesc::GetSourceDocument() const {
    if (!IsFromThisProgram())
        return nullptr;
    CDBDocument* doc = CDBDocument::FromId(m_nDocumentId);
    if (!doc || !doc->GetDatabase() || !doc->GetDatabase()->IsOpen() ||
        !CDBDocument::IsSameFile(doc->GetDatabasePath(), m_strPath))
        return nullptr;
    return doc;
}

// Finds the source database, picks a free name in the target and copies the object. On success
// m_strName holds the name the object received, which the caller can read back.
BOOL CDBObjectDesc::CopyInto(CDBDocument* target) {
    if (!target || !target->GetDatabase() || !target->GetDatabase()->IsOpen() ||
        !IsKnownKind(m_nKind))
        return FALSE;
    // The source database: the one a live document here has open, the
    // target's own, or the file opened read-only for this copy.
    CDaoDatabase* source = nullptr;
    // Declared before opened, so it is destroyed after it: the connection goes first, then the
    // object that fetched the file.
    CDBSharedObjectCopy shared;
    std::unique_ptr<CDaoDatabase> opened;
    CDBDocument* sourceDoc = GetSourceDocument();
    if (sourceDoc)
        source = sourceDoc->GetDatabase();
    else if (!IsFromThisProgram() && shared.Fetch(*this)) {
        // The editor that offered the object may hold its file open, so it
        // was asked for a copy, which is read like any database file.
        opened = std::make_unique<CDaoDatabase>();
        try {
            opened->Open(shared.GetPath().c_str(), FALSE, TRUE);
        } catch (CDaoException& e) {
            DBReportDaoException(e);
            return FALSE;
        }
        source = opened.get();
    } else if (CDBDocument::IsSameFile(target->GetDatabasePath(), m_strPath))
        source = target->GetDatabase();
    else {
        if (!IsRegularFile(m_strPath)) {
            // The source database is gone: told as the data layer tells a missing file.
            DBReportDaoException(CDaoException(daoerr::FileNotFound, CString()));
            return FALSE;
        }
        if (!CDBDocument::OpenOtherDatabase(m_strPath, opened, TRUE))
            return FALSE;
        source = opened.get();
    }
    const CString stored = GetStoredName();
    BOOL ok = FALSE;
    try {
        // Checked before a name is chosen, so an object that has vanished is reported as not found
        // and the target stays unchanged.
        if (!HasObject(source, stored, IsTable(m_nKind))) {
            // The object left its database since it was copied.
            DaoThrow(daoerr::ObjectNotFound);
        } else {
            // Built from m_strName rather than the stored name, so a pasted cut does not appear
            // under its hidden name. Copying "Addr" within one database finds its own name taken
            // and gives "Addr1".
            const CString newName = DBMakeUniqueTableName(target->GetDatabase(), m_strName);
            if (!newName.IsEmpty()) {
                ok = IsTable(m_nKind) ? CopyTable(source, target, newName)
                                      : CopyQuery(source, target, newName);
                if (ok) {
                    m_strName = newName;
                    // Only a live document of this process can be told that its cut object was
                    // pasted.
                    if (sourceDoc && m_nState == DBOBJ_CUT)
                        sourceDoc->MarkCutPasted();
                }
            }
        }
    } catch (CDaoException& e) {
        DBReportDaoException(e);
        ok = FALSE;
    }
    // The result of the copy is already settled, so an error while closing the source does not
    // change it.
    if (opened) {
        try {
            opened->Close();
        } catch (CDaoException&) {
        }
    }
    return ok;
}

// Passes FALSE for the counters, so automatic numbers arrive as ordinary values.
BOOL CDBObjectDesc::CopyTable(CDaoDatabase* source, CDBDocument* target, const CString& newName) {
    return DBCopyTable(source, GetStoredName(), target->GetDatabase(), newName, FALSE);
}

BOOL CDBObjectDesc::CopyQuery(CDaoDatabase* source, CDBDocument* target, const CString& newName) {
    CDaoDatabase* db = target->GetDatabase();
    CDaoWorkspace* ws = db->m_pWorkspace ? db->m_pWorkspace : &CDaoWorkspace::Default();
    // When a transaction is already running the copy joins it, and committing or rolling back is
    // left to whoever began it.
    const bool own = !ws->InTransaction();
    try {
        if (own)
            ws->BeginTrans();
        CDaoQueryDef from(source);
        from.Open(GetStoredName());
        const CString sql = from.GetSQL();
        from.Close();
        // The text is kept as it is, even when it names tables the target lacks.
        CDaoQueryDef to(db);
        to.Create(newName, sql);
        to.Append();
        to.Close();
        if (own)
            ws->CommitTrans();
        return TRUE;
    } catch (CDaoException& e) {
        if (own)
            DBRollbackQuietly(ws);
        DBReportDaoException(e);
        return FALSE;
    }
}

// Renames the hidden object in place, so no records are copied. If its old name was taken in the
// meantime, it comes back under the next free one, and m_strName follows.
BOOL CDBObjectDesc::RestoreCut(CDBDocument* document) {
    if (!document || !document->GetDatabase() || !IsKnownKind(m_nKind))
        return FALSE;
    CDaoDatabase* db = document->GetDatabase();
    const CString newName = DBMakeUniqueTableName(db, m_strName);
    if (newName.IsEmpty())
        return FALSE;
    try {
        if (IsTable(m_nKind)) {
            CDaoTableDef def(db);
            def.Open(kDBHiddenCutName);
            def.SetName(newName);
            def.Close();
        } else {
            CDaoQueryDef def(db);
            def.Open(kDBHiddenCutName);
            def.SetName(newName);
            def.Close();
        }
    } catch (CDaoException& e) {
        DBReportDaoException(e);
        return FALSE;
    }
    m_strName = newName;
    // With the cut bit gone GetStoredName gives m_strName again, which matches the rename just
    // made.
    m_nState &= ~DBOBJ_CUT;
    return TRUE;
}

// Replaces the clipboard entry only when it is a valid description from this process and this
// document; entries from elsewhere stay. With hiddenOnly, an ordinary copied entry stays as well,
// since its object is still found under its own name.
void DBReleaseClipboardObject(DWORD documentId, BOOL hiddenOnly) {
    // A document without a user interface (tools, tests) has no clipboard.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    COleDataObject data;
    CDBObjectDesc desc;
    if (!data.AttachClipboard() || !data.IsDataAvailable(DB_OBJECT_FORMAT) ||
        !CDBObjectDesc::FromPayload(data.GetData(DB_OBJECT_FORMAT), desc) ||
        !desc.IsFromThisProgram() || desc.GetDocumentId() != documentId)
        return;
    if (hiddenOnly && desc.GetState() != DBOBJ_CUT && desc.GetState() != DBOBJ_CLEARED)
        return;
    // A "DataBase" entry that names nothing: no paste accepts it.
    COleDataSource source;
    source.CacheData(DB_OBJECT_FORMAT, QByteArray());
    source.SetClipboard();
}

// Creates the new table from the source's fields, then appends the records one at a time. When the
// transaction is its own, a failure at any record also takes the half-filled table away. Errors
// are reported here, so callers only need the result.
BOOL DBCopyTable(CDaoDatabase* source, const CString& sourceName, CDaoDatabase* db,
                 const CString& newName, BOOL keepAutoIncrement) {
    CDaoWorkspace* ws = db->m_pWorkspace ? db->m_pWorkspace : &CDaoWorkspace::Default();
    const bool own = !ws->InTransaction();
    try {
        if (own)
            ws->BeginTrans();
        CDaoTableDef from(source);
        from.Open(sourceName);
        CDaoTableDef to(db);
        to.Create(newName);
        const short n = from.GetFieldCount();
        // One flag per field, read again in the record loop; the max keeps a negative count from
        // becoming a huge size.
        std::vector<bool> counters(size_t(std::max<short>(n, 0)), false);
        for (short i = 0; i < n; ++i) {
            CDaoFieldInfo info;
            from.GetFieldInfo(i, info, AFX_DAO_ALL_INFO);
            // Indexes, relations and rules stay behind; unless kept, a
            // counter becomes a plain Long holding the copied values.
            const BOOL counter = keepAutoIncrement && (info.m_lAttributes & dbAutoIncrField);
            DBFieldInfoSetDefaults(info, counter);
            counters[size_t(i)] = counter;
            info.m_strForeignName = "";
            info.m_strSourceField = "";
            info.m_strSourceTable = "";
            // Positions follow the loop index, because the records below are copied by index:
            // field i of the source goes to field i of the new table.
            info.m_nOrdinalPosition = i;
            to.CreateField(info);
        }
        // The table has to exist in the database before a recordset can be opened on it.
        to.Append();
        CDaoRecordset in(source);
        in.Open(&from, dbOpenTable, dbReadOnly);
        CDaoRecordset out(db);
        out.Open(&to, dbOpenTable, dbAppendOnly);
        while (!in.IsEOF()) {
            out.AddNew();
            for (short i = 0; i < n; ++i) {
                COleVariant v = in.GetFieldValue(i);
                // Null and empty values are not written, so the field keeps what AddNew gave it.
                if (v.vt == VT_NULL || v.vt == VT_EMPTY)
                    continue;
                if (!counters[size_t(i)]) {
                    out.SetFieldValue(i, v);
                    continue;
                }
                // A counter keeps the copied number where the engine lets it;
                // otherwise it counts on its own.
                try {
                    out.SetFieldValue(i, v);
                } catch (CDaoException&) {
                }
            }
            // Stores the record begun by AddNew; without this call its values would be dropped.
            out.Update();
            in.MoveNext();
        }
        // The recordsets close before the table definitions they were opened on, and all four
        // before the commit.
        out.Close();
        in.Close();
        to.Close();
        from.Close();
        if (own)
            ws->CommitTrans();
        return TRUE;
    } catch (CDaoException& e) {
        if (own)
            DBRollbackQuietly(ws);
        DBReportDaoException(e);
        return FALSE;
    }
}
