/*
 * Answers questions about a database's structure by walking the DAO relations and indexes of the
 * document. The relation tests take the table by name, while the index tests read the document's
 * current table definition. Without a document, database or table definition the answer is FALSE.
 * On a DAO failure the relation tests report it and answer FALSE, but the index tests answer TRUE
 * without a report.
 */
#include "database/engine/dbstructinfo.h"

#include "platform/dao/dao.h"

#include <cstring>

BOOL CDBStructInfo::IsTableInRelation(const char* table) {
    CDaoDatabase* db = m_pDocument ? m_pDocument->GetDatabase() : nullptr;
    if (!db || !table)
        return FALSE;
    try {
        int n = db->GetRelationCount();
        for (int i = 0; i < n; ++i) {
            CDaoRelationInfo r;
            db->GetRelationInfo(i, r, AFX_DAO_SECONDARY_INFO);
            if (r.m_strTable == table || r.m_strForeignTable == table)
                return TRUE;
        }
    } catch (CDaoException& e) {
        m_pDocument->ReportDaoException(e);
    }
    return FALSE;
}

BOOL CDBStructInfo::IsRelatedField(const char* table, const char* field, long* attributesOut) {
    CDaoDatabase* db = m_pDocument ? m_pDocument->GetDatabase() : nullptr;
    if (!db || !table || !field)
        return FALSE;
    try {
        int n = db->GetRelationCount();
        for (int i = 0; i < n; ++i) {
            CDaoRelationInfo r;
            // The attributes and field pairs read below come with the secondary level of
            // information.
            db->GetRelationInfo(i, r, AFX_DAO_SECONDARY_INFO);
            if (r.m_strTable == table) {
                // Written as soon as the table matches, before the field is checked, so the value
                // belongs to the field only when the result is TRUE.
                if (attributesOut)
                    *attributesOut = r.m_lAttributes;
                for (auto& p : r.m_fields)
                    if (!p.m_strName.IsEmpty() && p.m_strName == field)
                        return TRUE;
            }
            // Not an else branch: a table related to itself has to be checked on both sides.
            if (r.m_strForeignTable == table) {
                if (attributesOut)
                    *attributesOut = r.m_lAttributes;
                for (auto& p : r.m_fields)
                    if (!p.m_strForeignName.IsEmpty() && p.m_strForeignName == field)
                        return TRUE;
            }
        }
    } catch (CDaoException& e) {
        m_pDocument->ReportDaoException(e);
    }
    return FALSE;
}

BOOL CDBStructInfo::IsIndexedField(const char* field, CDaoIndexInfo& indexInfo) {
    CDaoTableDef* td = m_pDocument ? m_pDocument->GetTableDef() : nullptr;
    if (!td || !field)
        return FALSE;
    try {
        int n = td->GetIndexCount();
        for (int i = 0; i < n; ++i) {
            // The caller's structure is refilled for each index. It describes the matching index
            // after a hit and the last one read otherwise.
            td->GetIndexInfo(i, indexInfo, AFX_DAO_ALL_INFO);
            for (auto& f : indexInfo.m_fields)
                if (f.m_strName == field)
                    return TRUE;
        }
    } catch (CDaoException&) {
        // A failure counts as indexed, so TRUE does not guarantee that indexInfo describes a
        // matching index.
        return TRUE;
    }
    return FALSE;
}

BOOL CDBStructInfo::HasUniqueIndex(CDaoIndexInfo& indexInfo) {
    CDaoTableDef* td = m_pDocument ? m_pDocument->GetTableDef() : nullptr;
    if (!td)
        return FALSE;
    try {
        int n = td->GetIndexCount();
        for (int i = 0; i < n; ++i) {
            td->GetIndexInfo(i, indexInfo, AFX_DAO_ALL_INFO);
            // Stops at the first unique index that has fields, leaving its description in
            // indexInfo.
            if (!indexInfo.m_fields.empty() && indexInfo.m_bUnique)
                return TRUE;
        }
    } catch (CDaoException&) {
        return TRUE;
    }
    return FALSE;
}
