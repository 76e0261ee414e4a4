/*
 * Maps user tables to their hidden settings tables through rows of one control table, and creates,
 * looks up, renames or drops those mappings. A lookup reads the control table afresh and refills
 * m_known, which the naming of a new settings table then checks, so GetSettingsTable looks up
 * before it adds. Adding writes only the control row; the settings table itself is not created
 * here. The free function at the end uses a read-only manager to find a table's settings and loads
 * its composite fields from them.
 */
#include "database/document/dbjoint.h"

#include "database/document/dbsettings.h"
#include "database/engine/dbfieldtypes.h"
#include "platform/dao/dao.h"
#include "platform/dao/daorecordset.h"

#include <algorithm>

namespace {

// Both columns are plain text fields with the same defaults. The table exists in the database only
// after Append, so the fields are created first. It does not check for an existing control table;
// callers do that or work on a new database.
void CreateControl(CDaoDatabase* database) {
    CDaoTableDef table(database);
    table.Create(kDBJointControlTable, kDBHiddenTableAttributes);
    for (const char* name : {"TABLENAME", "JOINTTABLENAME"}) {
        CDaoFieldInfo f;
        f.m_strName = name;
        f.m_nType = dbText;
        DBFieldInfoSetDefaults(f, FALSE);
        table.CreateField(f);
    }
    table.Append();
}

// Null and other non-string values become "", so a control row with an empty column compares like
// an empty name.
CString TextOf(const COleVariant& v) {
    return v.vt == VT_BSTR ? v.strVal : CString();
}

// The position of the last control row naming a table, or -1.
long LastControlRow(CDaoRecordset& rs, const CString& tableName) {
    long last = -1;
    // The index counts from 0 because callers pass it to SetAbsolutePosition, which is zero-based.
    // The loop leaves the recordset at its end, so callers must reposition before they read or
    // change the row.
    for (long i = 0; !rs.IsEOF(); rs.MoveNext(), ++i)
        if (TextOf(rs.GetFieldValue("TABLENAME")).str() == tableName.str())
            last = i;
    return last;
}

} // namespace

// Names are compared exactly, including case. A null or closed database simply has no tables, but
// data-access exceptions pass through, which is why FindSettingsTable calls this inside its try
// block.
BOOL DBHasTable(CDaoDatabase* database, const CString& name) {
    if (!database || !database->IsOpen())
        return FALSE;
    const short n = database->GetTableDefCount();
    for (short i = 0; i < n; ++i) {
        CDaoTableDefInfo info;
        database->GetTableDefInfo(i, info);
        if (info.m_strName.str() == name.str())
            return TRUE;
    }
    return FALSE;
}

BOOL DBIsJointTableName(const CString& name) {
    const std::string& s = name.str();
    const size_t n = sizeof kDBJointPrefix - 1;
    if (s.compare(0, n, kDBJointPrefix) != 0)
        return FALSE;
    // The bare prefix passes, since all_of is true for an empty range, and so does "~#Joint$12".
    // "~#Joint$x" fails on the letter, and the control table's own name already fails the prefix
    // test.
    return std::all_of(s.begin() + long(n), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

CDBJointManager::CDBJointManager(CDaoDatabase* database, BOOL readOnly,
                                 std::function<BOOL(const CString&)> objectExists)
    : m_pDatabase(database), m_bReadOnly(readOnly), m_objectExists(std::move(objectExists)) {
    // The caller's flag can only be tightened here: an open database that cannot be updated makes
    // the manager read-only even when writing was asked for.
    if (!m_bReadOnly && m_pDatabase && m_pDatabase->IsOpen() && !m_pDatabase->CanUpdate())
        m_bReadOnly = TRUE;
}

BOOL CDBJointManager::HasControlTable() const {
    return DBHasTable(m_pDatabase, kDBJointControlTable);
}

// The lookup must come first: besides finding an existing mapping, it loads m_known with the
// settings names in use, which AddTable relies on to choose a free one.
CString CDBJointManager::GetSettingsTable(const CString& tableName, BOOL create) {
    CString name = FindSettingsTable(tableName);
    if (name.IsEmpty() && create)
        name = AddTable(tableName);
    return name;
}

CString CDBJointManager::FindSettingsTable(const CString& tableName) {
    CString found;
    try {
        if (!HasControlTable())
            return found;
        CDaoRecordset rs(m_pDatabase);
        rs.Open(dbOpenDynaset, kDBJointControlTable);
        // Every settings name in the control table is collected, not just the one wanted. The loop
        // therefore runs to the end, and a later row for the same table replaces the earlier
        // result.
        m_known.clear();
        for (; !rs.IsEOF(); rs.MoveNext()) {
            CString joint = TextOf(rs.GetFieldValue("JOINTTABLENAME"));
            m_known.push_back(joint);
            if (TextOf(rs.GetFieldValue("TABLENAME")).str() == tableName.str())
                found = joint;
        }
    } catch (CDaoException& e) {
        DBReportDaoException(e);
        return CString();
    }
    return found;
}

// m_known is needed besides the object lookup because a mapping can exist before its settings
// table does: AddTable writes just the row. Without it, two user tables could be given the same
// settings table.
BOOL CDBJointManager::IsTaken(const CString& name) const {
    for (const CString& known : m_known)
        if (known.str() == name.str())
            return TRUE;
    return m_objectExists ? m_objectExists(name) : DBHasTable(m_pDatabase, name);
}

CString CDBJointManager::AddTable(const CString& tableName) {
    if (m_bReadOnly)
        return CString();
    if (!HasControlTable() && !CreateControlTable())
        return CString();
    CString candidate = kDBJointPrefix;
    // The bare prefix is tried first, then numbers from 0. With "~#Joint$" and "~#Joint$0" taken,
    // the first Format gives "~#Joint$0", which is refused, and the second gives "~#Joint$1".
    for (int counter = 0; IsTaken(candidate); ++counter)
        candidate.Format("%s%d", kDBJointPrefix, counter);
    m_known.push_back(candidate);
    try {
        CDaoRecordset rs(m_pDatabase);
        rs.Open(dbOpenDynaset, kDBJointControlTable);
        if (!rs.CanUpdate())
            return CString();
        rs.AddNew();
        rs.SetFieldValue("TABLENAME", COleVariant(tableName));
        rs.SetFieldValue("JOINTTABLENAME", COleVariant(candidate));
        rs.Update();
    } catch (CDaoException& e) {
        DBReportDaoException(e);
        return CString();
    }
    return candidate;
}

int CDBJointManager::RemoveTable(const CString& tableName) {
    if (m_bReadOnly)
        return -1;
    try {
        if (!HasControlTable())
            return 1;
        CDaoRecordset rs(m_pDatabase);
        rs.Open(dbOpenDynaset, kDBJointControlTable);
        const long last = LastControlRow(rs, tableName);
        if (last < 0)
            return 1;
        if (!rs.CanUpdate())
            return 0;
        rs.SetAbsolutePosition(last);
        // The settings name must be read before Delete, as the deleted record can no longer be
        // read.
        CString joint = TextOf(rs.GetFieldValue("JOINTTABLENAME"));
        rs.Delete();
        // A control row names its settings table; a row that names anything
        // else (a user table, written by another program) never drops it.
        if (DBIsJointTableName(joint) && DBHasTable(m_pDatabase, joint))
            m_pDatabase->DeleteTableDef(joint);
    } catch (CDaoException& e) {
        // A data-access failure is reported to the user but the answer is still 1; 0 is kept for a
        // row that was found in a recordset that cannot be updated.
        DBReportDaoException(e);
    }
    return 1;
}

int CDBJointManager::RenameTable(const CString& oldName, const CString& newName) {
    if (m_bReadOnly)
        return -1;
    if (!HasControlTable())
        return 1;
    CDaoRecordset rs(m_pDatabase);
    rs.Open(dbOpenDynaset, kDBJointControlTable);
    const long last = LastControlRow(rs, oldName);
    if (last < 0)
        return 1;
    if (!rs.CanUpdate())
        return 0;
    rs.SetAbsolutePosition(last);
    // Only the user table's name changes in the row. The settings table keeps its name, so the
    // settings follow the renamed table without being copied.
    rs.Edit();
    rs.SetFieldValue("TABLENAME", COleVariant(newName));
    rs.Update();
    return 1;
}

BOOL CDBJointManager::CreateControlTable() {
    if (m_bReadOnly)
        return FALSE;
    // Finding the database not updatable switches the manager to read-only for good, so later
    // AddTable, RemoveTable and RenameTable calls stop at their first test.
    if (!m_pDatabase || !m_pDatabase->CanUpdate()) {
        m_bReadOnly = TRUE;
        return FALSE;
    }
    try {
        CreateControl(m_pDatabase);
    } catch (CDaoException& e) {
        DBReportDaoException(e);
        return FALSE;
    }
    return TRUE;
}

// Meant for a database without a control table: it creates one unconditionally and uses the bare
// prefix as settings name without checking whether it is taken. settingsTable is set only on
// success.
BOOL CDBJointManager::CreateJointControl(CDaoDatabase* database, const CString& tableName,
                                         CString& settingsTable) {
    if (!database || !database->CanUpdate())
        return FALSE;
    try {
        CreateControl(database);
        CDaoRecordset rs(database);
        rs.Open(dbOpenDynaset, kDBJointControlTable);
        if (rs.CanUpdate()) {
            rs.AddNew();
            rs.SetFieldValue("TABLENAME", COleVariant(tableName));
            rs.SetFieldValue("JOINTTABLENAME", COleVariant(CString(kDBJointPrefix)));
            rs.Update();
        }
    } catch (CDaoException& e) {
        DBReportDaoException(e);
        return FALSE;
    }
    settingsTable = kDBJointPrefix;
    return TRUE;
}

std::unique_ptr<CDBCompositeFields> DBLoadCompositeFields(CDaoDatabase* database,
                                                          const CString& table) {
    auto model = std::make_unique<CDBFieldModel>();
    auto composite = std::make_unique<CDBCompositeFields>();
    std::vector<CString> templates;
    std::vector<GUID> guids;
    try {
        CDaoTableDef def(database);
        def.Open(table);
        model->Load(def);
        def.Close();
        CDBJointManager joint(database, TRUE, nullptr);
        const CString settings = joint.FindSettingsTable(table);
        // The settings table is checked separately because a control row may name one that has not
        // been created yet. In that case the model keeps what Load gave it and there are no
        // composite fields.
        if (!settings.IsEmpty() && DBHasTable(database, settings))
            DBReadSettingsTable(database, settings, *model, templates, guids, nullptr);
    } catch (CDaoException&) {
        return nullptr;
    }
    // The raw pointer is taken before the move, since DBLoadSettings needs the model after
    // composite has taken it over and the local pointer is empty.
    CDBFieldModel* own = model.get();
    composite->TakeModel(std::move(model));
    DBLoadSettings(*composite, own, templates, guids);
    composite->SaveState();
    return composite;
}
