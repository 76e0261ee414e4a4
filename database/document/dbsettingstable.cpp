/*
 * Keeps what the database itself has no place for: an identity per field, and the template and
 * identity of each composite field, in a 14-column side table. DBWriteSettingsTable drops, creates
 * and fills that table in one go, so a save replaces all rows instead of updating them.
 * DBReadSettingsTable goes the other way, putting field identities straight into the model but
 * handing composite rows back as two parallel lists. DBLoadSettings then turns those lists into
 * composite fields, so it has to run after the read. kSettingsFields fixes the column names and
 * order that creation, reading and writing share.
 */
#include "database/document/dbsettingstable.h"

#include "database/document/dbjoint.h"
#include "database/document/dbsettings.h"
#include "database/engine/dbfieldtypes.h"
#include "database/engine/dbtransaction.h"
#include "platform/dao/dao.h"
#include "platform/dao/daorecordset.h"

namespace {

// TYPE 0 a field, 1 a composite field; the identity in Data1 .. Data48.
const char* const kSettingsFields[kDBSettingsFieldCount] = {
    "TYPE",   "ID",     "NAME",   "Data1",  "Data2",  "Data3",  "Data41",
    "Data42", "Data43", "Data44", "Data45", "Data46", "Data47", "Data48"};

CString TextOf(const COleVariant& v) {
    return v.vt == VT_BSTR ? v.strVal : CString();
}

// Accepts several numeric types because a column may come back in another width than it was
// written. Null, text and other types give 0, so a missing value can't be told from a stored zero;
// fractions are cut off.
long VariantLong(const COleVariant& v) {
    switch (v.vt) {
    case VT_UI1:
        return v.bVal;
    case VT_I2:
        return v.iVal;
    case VT_I4:
        return v.lVal;
    case VT_R4:
        return long(v.fltVal);
    case VT_R8:
        return long(v.dblVal);
    default:
        return 0;
    }
}

// The columns hold signed numbers, and the casts bring back the unsigned bits: a Data2 of 0xABCD
// is written as the short -21555 and becomes 0xABCD again through WORD.
GUID ReadGuid(CDaoRecordset& rs) {
    GUID g;
    g.Data1 = DWORD(VariantLong(rs.GetFieldValue("Data1")));
    g.Data2 = WORD(VariantLong(rs.GetFieldValue("Data2")));
    g.Data3 = WORD(VariantLong(rs.GetFieldValue("Data3")));
    // Entries 6 to 13 of kSettingsFields are Data41 to Data48, one byte each; reordering that
    // array would scramble the identities.
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = BYTE(VariantLong(rs.GetFieldValue(kSettingsFields[6 + i])));
    return g;
}

void WriteRow(CDaoRecordset& rs, BYTE type, LONG id, const CString& name, const GUID& g) {
    rs.AddNew();
    rs.SetFieldValue("TYPE", COleVariant::Byte(type));
    rs.SetFieldValue("ID", COleVariant::Long(id));
    rs.SetFieldValue("NAME", COleVariant(name));
    rs.SetFieldValue("Data1", COleVariant::Long(LONG(g.Data1)));
    rs.SetFieldValue("Data2", COleVariant::Short(short(g.Data2)));
    rs.SetFieldValue("Data3", COleVariant::Short(short(g.Data3)));
    for (int i = 0; i < 8; ++i)
        rs.SetFieldValue(kSettingsFields[6 + i], COleVariant::Byte(g.Data4[i]));
    rs.Update();
}

// Creates the empty settings table. One more try after dropping a table that
// is in the way; never more.
void CreateSettingsTable(CDaoDatabase* database, const CString& settingsTable) {
    for (int attempt = 0;; ++attempt) {
        try {
            CDaoTableDef def(database);
            def.Create(settingsTable, kDBHiddenTableAttributes);
            for (int i = 0; i < kDBSettingsFieldCount; ++i) {
                CDaoFieldInfo f;
                f.m_strName = kSettingsFields[i];
                f.m_nType = DBSettingsFieldType(i);
                DBFieldInfoSetDefaults(f, FALSE);
                def.CreateField(f);
            }
            def.Append();
            return;
        } catch (CDaoException& e) {
            // Goes round again only when the first attempt met an existing table that is really
            // there. Any other error, or a second failure, leaves the loop through the rethrow.
            if (attempt > 0 || e.m_scode != DaoScode(daoerr::ObjectExists) ||
                !DBHasTable(database, settingsTable))
                throw;
            database->DeleteTableDef(settingsTable);
        }
    }
}

void WriteRows(CDaoDatabase* database, const CString& settingsTable, CDBCompositeFields& composite,
               const CDBFieldModel& model) {
    CDaoRecordset rs(database);
    rs.Open(dbOpenDynaset, settingsTable);
    for (int i = 0; i < model.GetCount(); ++i)
        WriteRow(rs, 0, i, model.fields[size_t(i)].displayName, model.fields[size_t(i)].guid);
    for (int i = 0; i < composite.GetCount(); ++i) {
        const CDBCompositeField* entry = composite.GetEntry(i);
        // Unused composite slots get no row, while the others keep their slot number as ID. With
        // slots 0 and 2 filled the IDs are 0 and 2, but the reader ignores ID and numbers the
        // templates by row order.
        if (entry->IsBlank() || entry->IsEmpty())
            continue;
        WriteRow(rs, 1, i, entry->GetTemplate(), entry->GetGuid());
    }
    rs.Close();
}

} // namespace

BOOL DBReadSettingsTable(CDaoDatabase* database, const CString& settingsTable, CDBFieldModel& model,
                         std::vector<CString>& templates, std::vector<GUID>& guids,
                         const std::function<CString(const COleVariant&)>& toText) {
    // Cleared before anything can fail, so a caller never sees entries of an earlier read.
    templates.clear();
    guids.clear();
    {
        CDaoTableDef def(database);
        def.Open(settingsTable);
        // The column count is the only check of the layout; a missing column name shows up later
        // as a data-access failure.
        if (def.GetFieldCount() < kDBSettingsFieldCount)
            return FALSE;
    }
    CDaoRecordset rs(database);
    rs.Open(dbOpenDynaset, settingsTable);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const long type = VariantLong(rs.GetFieldValue("TYPE"));
        const COleVariant nameValue = rs.GetFieldValue("NAME");
        // A caller can supply its own text conversion; without one, a name that is not a string
        // reads as empty.
        const CString name = toText ? toText(nameValue) : TextOf(nameValue);
        const GUID guid = ReadGuid(rs);
        // A Null TYPE also counts as a field row, since VariantLong turns it into 0. If two rows
        // name the same field, the later one wins.
        if (type == 0) {
            int i = model.FindByStoredName(name);
            if (i >= 0)
                model.fields[size_t(i)].guid = guid;
        } else {
            templates.push_back(name);
            guids.push_back(guid);
        }
    }
    return TRUE;
}

BOOL DBWriteSettingsTable(CDaoDatabase* database, const CString& settingsTable, BOOL dropOld,
                          CDBCompositeFields& composite, const CDBFieldModel& model) {
    // Only the manager's own names are ever dropped or rewritten: a control
    // row that names a user table leaves that table alone.
    if (!DBIsJointTableName(settingsTable))
        return FALSE;
    CDaoWorkspace* ws = database->m_pWorkspace;
    // A transaction is begun, committed or rolled back here only when none was open. Inside a
    // caller's transaction a failure just returns FALSE, and undoing the partial work is left to
    // the caller.
    const bool ownTransaction = ws && !ws->InTransaction();
    try {
        if (ownTransaction)
            ws->BeginTrans();
        // Without dropOld an existing table of this name is still replaced, by the retry in
        // CreateSettingsTable.
        if (dropOld && DBHasTable(database, settingsTable))
            database->DeleteTableDef(settingsTable);
        CreateSettingsTable(database, settingsTable);
        WriteRows(database, settingsTable, composite, model);
        if (ownTransaction)
            ws->CommitTrans();
    } catch (CDaoException& e) {
        if (ownTransaction)
            DBRollbackQuietly(ws);
        DBReportDaoException(e);
        return FALSE;
    }
    return TRUE;
}

void DBLoadSettings(CDBCompositeFields& composite, const CDBFieldModel* model,
                    const std::vector<CString>& templates, const std::vector<GUID>& guids) {
    composite.Load(model, &templates);
    // Identities go in after Load has set up the entries from the templates; an index for which
    // there is no entry is passed over.
    for (size_t i = 0; i < guids.size(); ++i)
        if (CDBCompositeField* entry = composite.GetEntry(int(i)))
            entry->SetGuid(guids[i]);
}
