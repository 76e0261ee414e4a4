#include "database/document/dbmergelink.h"

#include "database/document/dbdocument.h"
#include "database/document/dbsettings.h"
#include "database/engine/dbfieldtypes.h"
#include "document/objects/dbmerge.h"
#include "platform/framework/msgbox.h"

#include <cstring>

namespace {

CString BooleanText(BOOL value) {
    CString yes, no;
    DBBooleanWordsOf(DBCurrentDisplayOptions().optionType, yes, no);
    return value ? yes : no;
}

} // namespace

void DBFillMergeField(CDBMergeField& f, const CDaoFieldInfo& info) {
    f.m_strName = info.m_strName;
    f.m_nType = WORD(info.m_nType);
    f.m_lSize = info.m_lSize;
    f.m_lAttributes = DWORD(info.m_lAttributes);
    f.m_nOrdinalPosition = WORD(info.m_nOrdinalPosition);
    f.m_bRequired = info.m_bRequired;
    f.m_bAllowZeroLength = info.m_bAllowZeroLength;
    f.m_lCollatingOrder = DWORD(info.m_lCollatingOrder);
    f.m_strForeignName = info.m_strForeignName;
    f.m_strSourceField = info.m_strSourceField;
    f.m_strSourceTable = info.m_strSourceTable;
    f.m_strValidationRule = info.m_strValidationRule;
    f.m_strValidationText = info.m_strValidationText;
    f.m_strDefaultValue = info.m_strDefaultValue;
    f.m_nKind = 0;
    CGuidHolder id;
    id.CreateNew();
    f.m_fieldId = id.m_guid;
    f.NewLinkIdentity();
}

CDBMergeService::Link* CDBMergeService::Find(const CDBMerge& merge) const {
    auto it = m_links.find(&merge);
    if (it == m_links.end())
        return nullptr;
    // A link made for another file or table (or for an earlier merge link
    // at the same address) is not this one's.
    if (!CDBDocument::IsSameFile(it->second.path, merge.GetDatabasePath()) ||
        it->second.table != merge.GetTableName())
        return nullptr;
    return &it->second;
}

BOOL CDBMergeService::OpenLink(CDBMerge& merge, const CString& path, const CString& table) {
    Link link;
    link.path = path;
    link.table = table;
    link.database = std::make_unique<CDaoDatabase>();
    try {
        // Read-only: a database window of this program may have the file open.
        link.database->Open(path, FALSE, TRUE, "");
    } catch (CDaoException&) {
        AfxMessageBox(IDP_DB_CONNECT_FAILED, MB_OK);
        return FALSE;
    }
    link.recordset = std::make_unique<CDBRecordset>(link.database.get(), path);
    LONG current = merge.GetCurrentRecord();
    if (!link.recordset->OpenSource(table, current)) {
        AfxMessageBox(IDP_DB_CONNECT_FAILED, MB_OK);
        return FALSE;
    }
    merge.SetCurrentRecord(current);
    m_links[&merge] = std::move(link);
    return TRUE;
}

BOOL CDBMergeService::Connect(CDBMerge& merge, LPCTSTR path) {
    if (!path || !*path || merge.GetTableName().IsEmpty())
        return FALSE;
    if (!OpenLink(merge, path, merge.GetTableName()))
        return FALSE;
    // The link names the file it was found under.
    merge.SetDatabasePath(path);
    m_links[&merge].path = path;
    for (CDBMergeList& source : merge.GetSources())
        source.SetDatabasePath(path);
    return TRUE;
}

void CDBMergeService::Disconnect(const CDBMerge& merge) {
    m_links.erase(&merge);
}

BOOL CDBMergeService::CanAddSource(const CDBMerge& merge, const CString& path,
                                   const CString& table) const {
    if (merge.IsEmpty())
        return TRUE;
    return CDBDocument::IsSameFile(merge.GetDatabasePath(), path) &&
           merge.GetTableName() == table;
}

BOOL CDBMergeService::LinkSource(CDBMerge& merge, const CString& path, const CString& table) {
    if (!CanAddSource(merge, path, table))
        return FALSE;
    if (merge.IsEmpty()) {
        if (!OpenLink(merge, path, table))
            return FALSE;
        merge.SetDatabasePath(path);
        merge.SetTableName(table);
        merge.SetOpenSourceName(table);
        CDBMergeList source;
        source.SetDatabasePath(path);
        source.SetTableName(table);
        merge.AddSource(source);
        return TRUE;
    }
    return Find(merge) ? TRUE : Connect(merge, path);
}

CDBMergeField* CDBMergeService::LinkFieldByName(const CDBMerge& merge,
                                                const CString& fieldName) const {
    if (merge.IsEmpty())
        return nullptr;
    for (CDBMergeField* f : merge.GetSources().back().GetFields())
        if (f->m_strName == fieldName)
            return f;
    return nullptr;
}

CDBMergeField* CDBMergeService::FindOrAddField(CDBMerge& merge, const CString& fieldName) {
    if (CDBMergeField* f = LinkFieldByName(merge, fieldName))
        return f;
    Link* link = Find(merge);
    if (!link || merge.IsEmpty())
        return nullptr;
    CDaoFieldInfo info;
    try {
        CDaoTableDef table(link->database.get());
        table.Open(link->table);
        table.GetFieldInfo(fieldName, info, AFX_DAO_ALL_INFO);
    } catch (CDaoException&) {
        return nullptr;
    }
    auto* field = new CDBMergeField;
    DBFillMergeField(*field, info);
    merge.GetSources().back().AddField(field);
    return field;
}

CDBRecordset* CDBMergeService::GetRecordset(const CDBMerge& merge) const {
    Link* link = Find(merge);
    return link ? link->recordset.get() : nullptr;
}

long CDBMergeService::GetRecordCount(const CDBMerge& merge) const {
    CDBRecordset* rs = GetRecordset(merge);
    return rs ? rs->GetRecordCount() : 0;
}

BOOL CDBMergeService::MoveToRecord(CDBMerge& merge, long record) {
    CDBRecordset* rs = GetRecordset(merge);
    if (!rs)
        return FALSE;
    LONG saved = merge.GetCurrentRecord();
    rs->EnsureSource(saved);
    long count = rs->GetRecordCount();
    if (count <= 0 || record < 0)
        return FALSE;
    record = std::min(record, count - 1);
    if (!rs->MoveToRow(record))
        return FALSE;
    merge.SetCurrentRecord(record);
    return TRUE;
}

bool CDBMergeService::CurrentValue(const CDBMerge& merge, const CDBMergeField* field,
                                   COleVariant& value) {
    CDBRecordset* rs = GetRecordset(merge);
    if (!rs || !field)
        return false;
    LONG saved = merge.GetCurrentRecord();
    rs->EnsureSource(saved);
    // Unbound, the merge link's current record is the one shown; bound, the
    // record the database window shows.
    long current = merge.GetCurrentRecord();
    if (!rs->GetDocument() && current >= 0 && rs->GetPosition() != current &&
        !rs->MoveToRow(current))
        return false;
    return rs->GetFieldValue(field->m_strName, value, nullptr) != FALSE;
}

BOOL CDBMergeService::GetFieldBytes(const CDBMerge& merge, const CDBMergeField* field,
                                    std::vector<BYTE>& out) {
    out.clear();
    COleVariant value;
    if (!CurrentValue(merge, field, value) || value.vt != (VT_ARRAY | VT_UI1) ||
        value.bytes.empty())
        return FALSE;
    out = value.bytes;
    return TRUE;
}

void CDBMergeService::GetFieldText(const CDBMerge& merge, const CDBMergeField* field,
                                   CString& out) {
    out.Empty();
    COleVariant value;
    if (!CurrentValue(merge, field, value))
        return;
    if (value.vt == VT_BOOL) {
        out = BooleanText(value.boolVal != 0);
        return;
    }
    const DBDisplayOptions& o = DBCurrentDisplayOptions();
    out = DBVariantToText(value, o.optionType, o.optionLocale);
}

BOOL CDBMergeService::OnDatabaseChanged(CDBMerge& merge, void*, const void* noticeData) {
    if (!noticeData)
        return FALSE;
    const auto& notice = *static_cast<const DBCHANGENOTICE*>(noticeData);
    Link* link = Find(merge);
    if (!link || !CDBDocument::IsSameFile(notice.m_strDatabase, link->path) ||
        notice.m_strObject != link->table)
        return FALSE;
    LONG current = merge.GetCurrentRecord();
    link->recordset->SetState(notice.m_nCode, current);
    link->recordset->EnsureSource(current);
    if (notice.m_nCode == DBN_RECORDS_CHANGED && link->recordset->IsOpen() &&
        !link->recordset->IsBound()) {
        // Re-read the table: records were added, changed or deleted.
        link->recordset->OpenSource(link->table, current);
    }
    merge.SetCurrentRecord(current);
    return TRUE;
}
