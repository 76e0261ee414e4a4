// Applying a table design to the database, inside one transaction. A table
// without restricted fields (no AutoNumber, no index, no relation) is rebuilt:
// a new table with the design's fields, the records copied, the old table
// dropped and the new one renamed. A table with restricted fields keeps its
// definition and is altered in place (fields dropped, added, retyped through
// a new field, renamed and put in order), so that its AutoNumber values,
// indexes and relations stay. Either way the settings of the table follow,
// and values a new type cannot hold are dropped only when the user agrees.
#include "database/window/dbtabledesign.h"

#include "database/document/dbdocument.h"
#include "database/document/dbobjectdesc.h"
#include "database/document/dbsettings.h"
#include "database/engine/dbfieldtypes.h"
#include "database/engine/dbstring.h"
#include "database/engine/dbtransaction.h"
#include "platform/dao/dao.h"
#include "platform/dao/daorecordset.h"
#include "platform/framework/msgbox.h"

#include <algorithm>
#include <string>

namespace {

// Values the new field types could not hold, per design field.
struct DroppedValues {
    long count = 0;
    std::vector<size_t> fields;

    // The value for design field i in its new type; FALSE (counted) when
    // the type cannot hold it. Null, and an empty text, convert to Null.
    BOOL Convert(size_t i, short type, const COleVariant& value, COleVariant& out) {
        out = COleVariant();
        if (value.vt == VT_NULL || value.vt == VT_EMPTY ||
            (value.vt == VT_BSTR && value.strVal.IsEmpty()))
            return TRUE;
        if (DBVariantToFieldType(type, value, out))
            return TRUE;
        out = COleVariant();
        ++count;
        if (std::find(fields.begin(), fields.end(), i) == fields.end())
            fields.push_back(i);
        return FALSE;
    }
};

// Asks whether the values the new field types cannot hold may be dropped.
BOOL AskDropValues(const DroppedValues& dropped, const CDBTableModel& model) {
    CString names;
    for (size_t i : dropped.fields)
        names += (names.IsEmpty() ? "" : ", ") + model.fields[i].info.m_strName;
    CString prompt;
    AfxFormatString2(prompt, IDP_DB_VALUES_LOST, std::to_string(dropped.count).c_str(), names);
    return AfxMessageBox(prompt, MB_YESNO | MB_ICONQUESTION, IDP_DB_VALUES_LOST) == IDYES;
}

// A field name the table does not have: prefix and the first free number.
CString FreeFieldName(CDaoTableDef& def, const char* prefix) {
    std::vector<CString> taken;
    for (short i = 0, n = def.GetFieldCount(); i < n; ++i) {
        CDaoFieldInfo info;
        def.GetFieldInfo(i, info);
        taken.push_back(info.m_strName);
    }
    for (int n = 1;; ++n) {
        CString name;
        name.Format("%s%d", prefix, n);
        if (std::none_of(taken.begin(), taken.end(),
                         [&](const CString& t) { return !DBNamesDiffer(t, name); }))
            return name;
    }
}

// AutoNumber fields, indexes and relations do not survive a copy.
BOOL HasRestrictedFields(CDaoDatabase* db, const CString& table) {
    CDaoTableDef def(db);
    def.Open(table);
    if (def.GetIndexCount() > 0)
        return TRUE;
    for (short i = 0, n = def.GetFieldCount(); i < n; ++i) {
        CDaoFieldInfo info;
        def.GetFieldInfo(i, info, AFX_DAO_ALL_INFO);
        if (info.m_lAttributes & dbAutoIncrField)
            return TRUE;
    }
    for (short i = 0, n = db->GetRelationCount(); i < n; ++i) {
        CDaoRelationInfo info;
        db->GetRelationInfo(i, info);
        if (!DBNamesDiffer(info.m_strTable, table) || !DBNamesDiffer(info.m_strForeignTable, table))
            return TRUE;
    }
    return FALSE;
}

// A new table with the design's fields and every record copied into it.
void RebuildByCopy(CDaoDatabase* db, const CString& table, const CString& work,
                   const CDBTableModel& model, DroppedValues& dropped) {
    CDaoTableDef def(db);
    def.Create(work);
    short ordinal = 0;
    for (const DBDesignField& f : model.fields) {
        CDaoFieldInfo info = f.info;
        info.m_nOrdinalPosition = ordinal++;
        def.CreateField(info);
    }
    def.Append();
    CDaoRecordset source(db);
    source.Open(dbOpenTable, table);
    CDaoRecordset target(db);
    target.Open(&def, dbOpenTable, dbAppendOnly);
    while (!source.IsEOF()) {
        target.AddNew();
        for (size_t i = 0; i < model.fields.size(); ++i) {
            const DBDesignField& f = model.fields[i];
            if (!f.stored)
                continue;
            COleVariant converted;
            if (dropped.Convert(i, f.info.m_nType, source.GetFieldValue(f.storedName), converted) &&
                converted.vt != VT_NULL && converted.vt != VT_EMPTY)
                target.SetFieldValue(f.info.m_strName, converted);
        }
        target.Update();
        source.MoveNext();
    }
    target.Close();
    source.Close();
}

// The table's own definition changed to the design.
void AlterInPlace(CDaoDatabase* db, const CString& table, const CDBTableModel& model,
                  DroppedValues& dropped) {
    CDaoTableDef def(db);
    def.Open(table);
    std::vector<CString> stored;
    std::vector<short> storedTypes;
    for (short i = 0, n = def.GetFieldCount(); i < n; ++i) {
        CDaoFieldInfo info;
        def.GetFieldInfo(i, info);
        stored.push_back(info.m_strName);
        storedTypes.push_back(info.m_nType);
    }
    auto inDesign = [&](const CString& name) {
        return std::any_of(model.fields.begin(), model.fields.end(), [&](const DBDesignField& f) {
            return f.stored && f.storedName == name;
        });
    };
    // New fields first, so that a table never loses its last field.
    std::vector<CString> names(model.fields.size()); // each design field's name in the table now
    for (size_t i = 0; i < model.fields.size(); ++i) {
        const DBDesignField& f = model.fields[i];
        const auto at = std::find(stored.begin(), stored.end(), f.storedName);
        const bool retyped = f.stored && at != stored.end() &&
                             storedTypes[size_t(at - stored.begin())] != f.info.m_nType;
        if (f.stored && !retyped) {
            names[i] = f.storedName;
            continue;
        }
        // A new field, or a retyped one built beside the old and filled from it.
        CDaoFieldInfo info = f.info;
        info.m_strName = FreeFieldName(def, "zvnew");
        def.CreateField(info);
        names[i] = info.m_strName;
        if (!retyped)
            continue;
        CDaoRecordset rs(db);
        rs.Open(dbOpenDynaset, table);
        while (!rs.IsEOF()) {
            COleVariant converted;
            dropped.Convert(i, f.info.m_nType, rs.GetFieldValue(f.storedName), converted);
            if (converted.vt != VT_NULL && converted.vt != VT_EMPTY) {
                rs.Edit();
                rs.SetFieldValue(names[i], converted);
                rs.Update();
            }
            rs.MoveNext();
        }
        rs.Close();
        def.DeleteField(f.storedName);
    }
    for (const CString& name : stored)
        if (!inDesign(name))
            def.DeleteField(name);
    // Names and order as designed; fields that change their names go through
    // free names first, so that two fields may exchange theirs.
    auto rename = [&](size_t i, const CString& name, short ordinal) {
        CDaoFieldInfo info;
        def.GetFieldInfo(names[i], info, AFX_DAO_ALL_INFO);
        info.m_strName = name;
        info.m_nOrdinalPosition = ordinal;
        def.SetFieldInfo(names[i], info);
        names[i] = name;
    };
    for (size_t i = 0; i < model.fields.size(); ++i)
        if (names[i] != model.fields[i].info.m_strName)
            rename(i, FreeFieldName(def, "zvname"), short(i));
    for (size_t i = 0; i < model.fields.size(); ++i)
        rename(i, model.fields[i].info.m_strName, short(i));
    def.Close();
}

} // namespace

BOOL DBApplyTableDesign(CDaoDatabase* db, const CString& table, const CDBTableModel& model,
                        CDBDocument* settingsOwner, const DBDesignFill& fill) {
    if (!db || model.fields.empty())
        return FALSE;
    CDaoWorkspace* ws = db->m_pWorkspace ? db->m_pWorkspace : &CDaoWorkspace::Default();
    if (ws->InTransaction())
        return FALSE;
    DroppedValues dropped;
    try {
        ws->BeginTrans();
        CDBFieldModel before;
        {
            CDaoTableDef def(db);
            def.Open(table);
            before.Load(def);
        }
        const BOOL inPlace = HasRestrictedFields(db, table);
        CString result = table;
        if (inPlace) {
            AlterInPlace(db, table, model, dropped);
        } else {
            result = DBMakeUniqueTableName(db, table + "_design");
            if (result.IsEmpty())
                DaoThrow(daoerr::InvalidName);
            RebuildByCopy(db, table, result, model, dropped);
        }
        if (fill) {
            CDaoRecordset rs(db);
            rs.Open(dbOpenTable, result);
            for (long record = 0; !rs.IsEOF(); ++record, rs.MoveNext()) {
                rs.Edit();
                fill(record, rs);
                rs.Update();
            }
            rs.Close();
        }
        // Nothing is dropped unasked: the user hears how many values the
        // new types cannot hold before anything is committed.
        if (dropped.count > 0 && !AskDropValues(dropped, model)) {
            ws->Rollback();
            return FALSE;
        }
        if (settingsOwner) {
            std::vector<CString> origins;
            for (const DBDesignField& f : model.fields)
                origins.push_back(f.stored ? f.storedName : CString());
            if (!settingsOwner->CarryViewSettings(table, before, result, origins)) {
                ws->Rollback(); // the document has told the user why
                return FALSE;
            }
        }
        if (!inPlace) {
            db->DeleteTableDef(table);
            CDaoTableDef def(db);
            def.Open(result);
            def.SetName(table);
            def.Close();
        }
        ws->CommitTrans();
    } catch (CDaoException& e) {
        DBRollbackQuietly(ws);
        DBReportDaoException(e);
        return FALSE;
    }
    return TRUE;
}
