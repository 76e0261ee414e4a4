// The database document's tables: listing, finding, creating, renaming and
// deleting them, and the free names for new tables and fields.
#include "database/document/dbdocument.h"

#include "database/document/dbobjectdesc.h"
#include "database/document/dbsettings.h"
#include "database/engine/dbstring.h"
#include "platform/core/dbcs.h"
#include "platform/framework/msgbox.h"

#include <algorithm>
#include <string>

// Lists the tables a user may see. DAO errors are not caught here, so CreateTable and RenameTable
// call it inside their try blocks.
std::vector<CString> CDBDocument::GetTableNames() const {
    std::vector<CString> names;
    if (!m_pDatabase)
        return names;
    short n = m_pDatabase->GetTableDefCount();
    for (short i = 0; i < n; ++i) {
        CDaoTableDefInfo info;
        m_pDatabase->GetTableDefInfo(i, info);
        // One matching bit is enough to skip a table: attributes of 2 give a non-zero result with
        // the first mask, and attributes of 1 with the second.
        if (info.m_lAttributes & 0x80000002 || info.m_lAttributes & 1)
            continue;
        names.push_back(info.m_strName);
    }
    return names;
}

// Tables come first, then queries. Objects waiting under the hidden cut and clear names are left
// out, since they are no longer part of the user's list until a paste takes them.
std::vector<CString> CDBDocument::GetUserObjectNames() const {
    auto waiting = [](const CString& name) {
        return name == kDBHiddenCutName || name == kDBHiddenClearName;
    };
    std::vector<CString> names;
    if (!m_pDatabase || !m_pDatabase->IsOpen())
        return names;
    for (const CString& table : GetTableNames())
        if (!waiting(table))
            names.push_back(table);
    for (short i = 0, n = m_pDatabase->GetQueryDefCount(); i < n; ++i) {
        CDaoQueryDefInfo info;
        m_pDatabase->GetQueryDefInfo(i, info);
        if (info.m_nType != 5 && !waiting(info.m_strName))
            names.push_back(info.m_strName);
    }
    return names;
}

// Gives kind 2 for a table and 10 for a query, which are not the values of m_nSourceKind, where 1
// is a table and 2 a query. Tables are searched first, including those GetTableNames skips. When
// nothing is found, kind keeps the caller's value.
BOOL CDBDocument::FindTableOrQuery(LPCTSTR name, int* kind) const {
    if (!m_pDatabase || !name)
        return FALSE;
    short n = m_pDatabase->GetTableDefCount();
    for (short i = 0; i < n; ++i) {
        CDaoTableDefInfo info;
        m_pDatabase->GetTableDefInfo(i, info);
        if (info.m_strName == name) {
            if (kind)
                *kind = 2;
            return TRUE;
        }
    }
    short q = m_pDatabase->GetQueryDefCount();
    for (short i = 0; i < q; ++i) {
        CDaoQueryDefInfo info;
        m_pDatabase->GetQueryDefInfo(i, info);
        if (info.m_strName == name) {
            if (kind)
                *kind = 10;
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CDBDocument::CreateTable(LPCTSTR name, const std::vector<CDaoFieldInfo>& fields) {
    if (!CheckWritable() || !name)
        return FALSE;
    try {
        // A name that DBMakeValidName would alter is refused, not corrected. The throw lands in
        // the catch below, so this error is reported like one from the engine.
        if (DBMakeValidName(name) != CString(name))
            DaoThrow(daoerr::InvalidName);
        for (const CString& existing : GetTableNames())
            if (!DBNamesDiffer(existing, name))
                DaoThrow(daoerr::ObjectExists);
        CDaoTableDef table(m_pDatabase.get());
        table.Create(name);
        for (CDaoFieldInfo f : fields)
            table.CreateField(f);
        // DAO adds the table to the database only here, so a field that fails above leaves no
        // partial table behind.
        table.Append();
    } catch (CDaoException& e) {
        ReportDaoException(e);
        return FALSE;
    }
    SendChangeNotice(DBN_OBJECT_STORED, name);
    return TRUE;
}

BOOL CDBDocument::RenameTable(LPCTSTR oldName, LPCTSTR newName) {
    if (!CheckWritable() || !oldName || !newName)
        return FALSE;
    // Must be read before CloseSource, which empties the source name; it decides whether the table
    // is opened again at the end.
    BOOL wasOpen = GetSourceName() == oldName;
    try {
        if (DBMakeValidName(newName) != CString(newName))
            DaoThrow(daoerr::InvalidName);
        for (const CString& existing : GetTableNames())
            if (existing != oldName && !DBNamesDiffer(existing, newName))
                DaoThrow(daoerr::ObjectExists);
        // The typing in the open table is stored first; a refused row stops
        // the rename with the table as it was.
        if (wasOpen && !CommitPending())
            return FALSE;
        SendChangeNotice(DBN_OBJECT_RENAMING, oldName);
        // Closing writes the view settings under the old name, so it has to come before the
        // settings mapping moves to the new one.
        if (wasOpen && !CloseSource())
            return FALSE;
        SendChangeNotice(DBN_OBJECT_REMOVED, oldName);
        CDaoTableDef table(m_pDatabase.get());
        table.Open(oldName);
        table.SetName(newName);
        // Runs only after SetName has succeeded, and before OpenTable below, which finds the
        // settings through this mapping.
        GetJointManager()->RenameTable(oldName, newName);
    } catch (CDaoException& e) {
        ReportDaoException(e);
        return FALSE;
    }
    SendChangeNotice(DBN_OBJECT_STORED, newName);
    if (wasOpen)
        OpenTable(newName);
    return TRUE;
}

// An open table is closed without CommitPending, as its pending row would go with the table
// anyway.
BOOL CDBDocument::DeleteTable(LPCTSTR name) {
    if (!CheckWritable() || !name)
        return FALSE;
    SendChangeNotice(DBN_OBJECT_REMOVED, name);
    if (GetSourceName() == name && !CloseSource())
        return FALSE;
    try {
        m_pDatabase->DeleteTableDef(name);
    } catch (CDaoException& e) {
        ReportDaoException(e);
        return FALSE;
    }
    // The mapping to the settings table is dropped only once the table is gone; a failed delete
    // returns above and keeps it.
    GetJointManager()->RemoveTable(name);
    return TRUE;
}

namespace {

// Counted in bytes, not characters, so names are cut with TruncateDBCS, which does not split a
// double-byte character.
constexpr int kMaxNameBytes = 64;

} // namespace

// The simple form only appends 1, without looking whether the name is taken. The other form checks
// tables and queries alike, and returns an empty string after a message when no name fits, so
// callers must test for that.
CString CDBDocument::MakeUniqueName(const CString& baseIn, BOOL simple) const {
    CString base = baseIn;
    if (base.IsEmpty())
        base.LoadString(IDS_DB_NEW_NAME);
    // At most 63 bytes of the base plus the digit make 64.
    if (simple)
        return TruncateDBCS(kMaxNameBytes - 1, base) + "1";
    const CString candidate = DBCountUpName(base, kMaxNameBytes, [this](const CString& name) {
        return FindTableOrQuery(name) != FALSE;
    });
    // A result over the limit is how a failed search shows itself here.
    if (candidate.GetLength() > kMaxNameBytes) {
        CString table, query, text;
        table.LoadString(IDS_DB_NEW_NAME);
        query.LoadString(IDS_DB_QUERY_WORD);
        AfxFormatString1(text, IDP_DB_NO_FREE_NAME, table + "," + query);
        AfxMessageBox(text, MB_OK, IDP_DB_NO_FREE_NAME);
        return CString();
    }
    return candidate;
}

CString CDBDocument::MakeUniqueFieldName(BOOL simple) const {
    CString word;
    word.LoadString(IDS_DB_NEW_FIELD);
    auto make = [&](unsigned n) {
        const CString number(std::to_string(n));
        // The word gives way to the number: for 12 it keeps at most 62 bytes, so the whole stays
        // within 64.
        return TruncateDBCS(kMaxNameBytes - number.GetLength(), word) + number;
    };
    if (simple)
        return make(1);
    std::vector<CString> names;
    try {
        // The names come from the table, not from m_pModel, so removed fields that are not dropped
        // yet still count as taken. With no table open the list stays empty and number 1 is
        // returned.
        if (m_pTableDef && m_pTableDef->IsOpen()) {
            const short count = m_pTableDef->GetFieldCount();
            for (short i = 0; i < count; ++i) {
                CDaoFieldInfo info;
                m_pTableDef->GetFieldInfo(i, info);
                names.push_back(info.m_strName);
            }
        }
    } catch (CDaoException& e) {
        DBReportDaoException(e);
        return CString();
    }
    // Takes the lowest free number: if the word with 1 and with 3 exists, the result ends in 2.
    for (unsigned n = 1;; ++n) {
        CString candidate = make(n);
        if (std::none_of(names.begin(), names.end(),
                         [&](const CString& s) { return s.str() == candidate.str(); }))
            return candidate;
    }
}
