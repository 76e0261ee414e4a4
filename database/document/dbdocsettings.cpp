// The database document's side of the table settings: reading a table's
// settings table when it opens, writing it when it is left, and carrying it
// over a redesign of the table.
#include "database/document/dbdocument.h"

#include "database/document/dbsettingstable.h"

CDBJointManager* CDBDocument::GetJointManager() {
    if (!m_pJoint)
        m_pJoint = std::make_unique<CDBJointManager>(
            m_pDatabase.get(), m_bReadOnly,
            [this](const CString& name) { return FindTableOrQuery(name); });
    return m_pJoint.get();
}

CDBCompositeFields* CDBDocument::GetCompositeFields(const CString& tableName) {
    if (tableName.IsEmpty() || (m_pComposite && tableName.str() == GetSourceName().str()))
        return m_pComposite.get();
    // Only tables have field settings; a query gives none (and no message).
    int kind = 0;
    if (!m_pDatabase || !FindTableOrQuery(tableName, &kind) || kind != 2)
        return nullptr;
    auto model = std::make_unique<CDBFieldModel>();
    try {
        CDaoTableDef table(m_pDatabase.get());
        table.Open(tableName);
        model->Load(table);
    } catch (CDaoException& e) {
        ReportDaoException(e);
        return nullptr;
    }
    auto composite = std::make_unique<CDBCompositeFields>();
    composite->TakeModel(std::move(model));
    CDBFieldModel* own = composite->m_ownedModel.get();
    if (!LoadViewSettings(tableName, *composite, *own))
        return nullptr;
    if (!composite->IsModified())
        SaveViewSettings(tableName, *composite, *own);
    return composite.release();
}

BOOL CDBDocument::LoadViewSettings(const CString& tableName, CDBCompositeFields& composite,
                                   CDBFieldModel& model) {
    auto noSettings = [&](BOOL mark) {
        composite.Load(&model, nullptr);
        composite.SaveState();
        composite.SetModified(mark);
        return TRUE;
    };
    if (!m_pDatabase)
        return noSettings(FALSE);
    CDBJointManager* joint = GetJointManager();
    const CString settings = joint->GetSettingsTable(tableName, FALSE);
    if (settings.IsEmpty())
        return noSettings(FALSE);
    if (!DBHasTable(m_pDatabase.get(), settings)) {
        // The settings table went outside the editor: forget the mapping.
        joint->RemoveTable(tableName);
        return noSettings(FALSE);
    }
    composite.SetModified(TRUE);
    try {
        std::vector<CString> templates;
        std::vector<GUID> guids;
        if (!DBReadSettingsTable(m_pDatabase.get(), settings, model, templates, guids,
                                 [this](const COleVariant& v) { return VariantToText(v); }))
            return noSettings(TRUE);
        DBLoadSettings(composite, &model, templates, guids);
        composite.RenderAll();
        composite.SaveState();
    } catch (CDaoException& e) {
        ReportDaoException(e);
        return FALSE;
    }
    return TRUE;
}

BOOL CDBDocument::SaveViewSettings() {
    if (!m_pComposite || !m_pModel)
        return TRUE;
    return SaveViewSettings(GetSourceName(), *m_pComposite, *m_pModel);
}

BOOL CDBDocument::SaveViewSettings(const CString& tableName, CDBCompositeFields& composite,
                                   const CDBFieldModel& model) {
    if (m_bReadOnly || !m_pDatabase || tableName.IsEmpty())
        return TRUE;
    CDBJointManager* joint = GetJointManager();
    const CString existing = joint->GetSettingsTable(tableName, FALSE);
    const BOOL owned = composite.IsOwnedByDocument();
    if ((!owned || !composite.DiffersFromSaved()) && IsWriteProtected() && existing.IsEmpty())
        return TRUE;
    if (owned) {
        composite.RenderAll();
        if (!composite.DiffersFromSaved() && !composite.HasLinkMarks())
            return TRUE;
        composite.ClearSecondLinkMark();
    }
    const CString settings =
        existing.IsEmpty() ? joint->GetSettingsTable(tableName, TRUE) : existing;
    if (settings.IsEmpty())
        return TRUE;
    if (!DBWriteSettingsTable(m_pDatabase.get(), settings, composite.IsModified(), composite,
                              model))
        return FALSE;
    composite.SetModified(TRUE);
    composite.SaveState();
    return TRUE;
}

BOOL CDBDocument::CarryViewSettings(const CString& table, const CDBFieldModel& fieldsBefore,
                                    const CString& rebuilt, const std::vector<CString>& origins) {
    if (m_bReadOnly || !m_pDatabase)
        return TRUE;
    CDaoDatabase* db = m_pDatabase.get();
    const CString settings = GetJointManager()->GetSettingsTable(table, FALSE);
    // Nothing kept yet (or a mapping the editor never made, which it leaves
    // alone): the table gets its settings when it is next opened.
    if (settings.IsEmpty() || !DBIsJointTableName(settings) || !DBHasTable(db, settings))
        return TRUE;
    CDBFieldModel before = fieldsBefore, after;
    CDBCompositeFields composite;
    try {
        CDaoTableDef now(db);
        now.Open(rebuilt);
        after.Load(now);
        now.Close();
        std::vector<CString> templates;
        std::vector<GUID> guids;
        if (!DBReadSettingsTable(db, settings, before, templates, guids,
                                 [this](const COleVariant& v) { return VariantToText(v); }))
            return TRUE; // a damaged settings table is written anew when the table opens
        // Each field keeps the identity of the field it was made from, so a
        // label linked to it follows a rename or a new type.
        for (size_t i = 0; i < after.fields.size() && i < origins.size(); ++i) {
            const int from = origins[i].IsEmpty() ? -1 : before.FindByStoredName(origins[i]);
            if (from >= 0)
                after.fields[i].guid = before.fields[size_t(from)].guid;
        }
        // The templates refer to fields by identity: rendered against the new
        // fields they name renamed fields anew and lose dropped ones.
        DBLoadSettings(composite, &before, templates, guids);
        composite.m_pModel = &after;
        composite.RenderAll();
    } catch (CDaoException& e) {
        ReportDaoException(e);
        return FALSE;
    }
    return DBWriteSettingsTable(m_pDatabase.get(), settings, TRUE, composite, after);
}
