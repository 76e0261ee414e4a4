#include "database/document/dbclipblock.h"

#include "database/document/dbdocument.h"
#include "database/document/dbmergepayload.h"
#include "database/engine/dbtransaction.h"
#include "platform/core/archive.h"
#include "platform/core/file.h"
#include "platform/dao/dao.h"
#include "platform/dao/daorecordset.h"
#include "platform/framework/clipboard.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/wnd.h"

#include <QByteArray>

#include <algorithm>
#include <map>

namespace {

// A table has at most 255 fields; a block naming more is not one of ours.
constexpr DWORD kMaxFields = 255;

} // namespace

void CDBClipBlock::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        m_nItemCount = DWORD(m_ids.size());
        ar << m_nSourceKind << m_nKind << m_strDatabase << m_strConnect << m_strObject;
        ar << m_nItemCount << m_nOne << m_nSourceFieldCount << m_nInstanceLow << m_nInstanceHigh
           << m_nGeneration << m_nRecordCount << m_nDocumentId;
        for (const DBFieldId& id : m_ids) {
            ar << id.data1 << id.data2 << id.data3;
            for (BYTE b : id.data4)
                ar << b;
        }
        ar.WriteCount(DWORD(m_widths.size()));
        for (DWORD w : m_widths)
            ar << w;
        return;
    }
    ar >> m_nSourceKind >> m_nKind >> m_strDatabase >> m_strConnect >> m_strObject;
    ar >> m_nItemCount >> m_nOne >> m_nSourceFieldCount >> m_nInstanceLow >> m_nInstanceHigh >>
        m_nGeneration >> m_nRecordCount >> m_nDocumentId;
    if (m_nItemCount > kMaxFields)
        AfxThrowArchiveException(CArchiveException::badIndex);
    m_ids.assign(m_nItemCount, DBFieldId{});
    for (DBFieldId& id : m_ids) {
        ar >> id.data1 >> id.data2 >> id.data3;
        for (BYTE& b : id.data4)
            ar >> b;
    }
    DWORD widths = ar.ReadCount();
    if (widths > kMaxFields)
        AfxThrowArchiveException(CArchiveException::badIndex);
    m_widths.assign(widths, 0);
    for (DWORD& w : m_widths)
        ar >> w;
}

std::vector<BYTE> CDBClipBlock::Write() {
    CMemFile file(4096);
    {
        CArchive ar(&file, CArchive::store, 4096);
        Serialize(ar);
        ar.Close();
    }
    const BYTE* data = file.GetData();
    return std::vector<BYTE>(data, data + size_t(file.GetLength()));
}

BOOL CDBClipBlock::Read(const BYTE* data, size_t size) {
    if (!data || size == 0 || size > 0x100000)
        return FALSE;
    std::vector<BYTE> copy(data, data + size);
    CMemFile file(copy.data(), UINT(copy.size()));
    CDBClipBlock block;
    try {
        CArchive ar(&file, CArchive::load);
        block.Serialize(ar);
        BYTE extra = 0;
        if (ar.Read(&extra, 1) != 0)
            return FALSE; // something after the block
        ar.Close();
    } catch (CArchiveException&) {
        return FALSE;
    } catch (CFileException&) {
        return FALSE;
    }
    if ((block.m_nSourceKind != 1 && block.m_nSourceKind != 2) || block.m_nKind < DBCLIP_RECORDS ||
        block.m_nKind > DBCLIP_COLUMNS_CUT || block.m_nOne != 1 ||
        block.m_nSourceFieldCount > kMaxFields || !block.m_strConnect.IsEmpty())
        return FALSE;
    if (block.m_nKind == DBCLIP_RECORDS ? !block.m_ids.empty() || !block.m_widths.empty()
                                        : block.m_widths.size() != block.m_ids.size())
        return FALSE;
    *this = std::move(block);
    return TRUE;
}

CDBDocument* CDBClipBlock::GetSourceDocument() const {
    const unsigned long long instance = DBInstanceId();
    if (m_nInstanceLow != DWORD(instance & 0xFFFFFFFF) || m_nInstanceHigh != DWORD(instance >> 32))
        return nullptr;
    CDBDocument* doc = CDBDocument::FromId(m_nDocumentId);
    if (!doc || !CDBDocument::IsSameFile(doc->GetDatabasePath(), m_strDatabase))
        return nullptr;
    if (m_nKind == DBCLIP_RECORDS) {
        const DBClipRecords& stored = doc->GetClipRecords();
        if (stored.generation != m_nGeneration || stored.records.size() != m_nRecordCount)
            return nullptr;
    }
    return doc;
}

BOOL CDBClipBlock::StoreRecords(CDBDocument& doc, int mode) {
    CDaoRecordset* rs = doc.GetRecordset();
    if (!doc.AreRowsLoaded() || !rs || !rs->IsOpen())
        return FALSE;
    CDBRecordIndex& index = doc.GetRecordIndex();
    DBClipRecords stored;
    stored.table = doc.GetSourceName();
    std::vector<long> rows = index.GetMarkedRows();
    try {
        for (short i = 0; i < rs->GetFieldCount(); ++i) {
            CDaoFieldInfo info;
            rs->GetFieldInfo(i, info);
            stored.fields.push_back(info.m_strName);
        }
        // Only records that may be deleted are cut; a refused one is named.
        if (mode == DBCLIP_STORE_CUT)
            rows = doc.DeletableRows(rows);
        for (long r : rows) {
            rs->SetBookmark(index.BookmarkOfRow(r));
            stored.records.push_back(DBReadRecordValues(*rs));
        }
        if (index.GetCurrentRow() >= 0)
            rs->SetBookmark(index.BookmarkOfRow(index.GetCurrentRow()));
    } catch (CDaoException& e) {
        doc.ReportDaoException(e);
        return FALSE;
    }
    if (mode == DBCLIP_STORE_CUT && !rows.empty()) {
        // The cut records leave the table as one undoable delete.
        std::vector<CDBRecordIndex::Key> keys;
        for (long r : rows)
            keys.push_back(index.KeyOfRow(r));
        index.SetMarkedKeys(keys);
        if (!doc.DeleteRecords())
            return FALSE;
    }
    DBClipRecords& kept = doc.GetClipRecords();
    stored.generation = kept.generation + 1;
    kept = std::move(stored);

    const unsigned long long instance = DBInstanceId();
    m_nSourceKind = DWORD(doc.GetSourceKind() == 2 ? 2 : 1);
    m_nKind = DBCLIP_RECORDS;
    m_strDatabase = doc.GetDatabasePath();
    m_strConnect.Empty();
    m_strObject = kept.table;
    m_nOne = 1;
    m_nSourceFieldCount = DWORD(kept.fields.size());
    m_nInstanceLow = DWORD(instance & 0xFFFFFFFF);
    m_nInstanceHigh = DWORD(instance >> 32);
    m_nGeneration = kept.generation;
    m_nRecordCount = DWORD(kept.records.size());
    m_nDocumentId = doc.GetDocumentId();
    m_ids.clear();
    m_widths.clear();
    return TRUE;
}

BOOL CDBClipBlock::Paste(CDBDocument& target) {
    if (m_nKind != DBCLIP_RECORDS)
        return FALSE;
    CDBDocument* source = GetSourceDocument();
    // Records travel only inside one database window.
    if (!source || source != &target) {
        AfxMessageBox(IDP_DB_CLIP_REFUSED, MB_OK);
        return FALSE;
    }
    CDaoRecordset* rs = target.GetRecordset();
    if (!target.AreRowsLoaded() || !rs || !rs->IsOpen() || target.IsWriteProtected())
        return FALSE;
    const DBClipRecords& stored = source->GetClipRecords();
    if (stored.records.empty())
        return TRUE;
    if (!rs->CanAppend())
        return FALSE;
    CWaitCursor wait;
    // The target's fields that take a value: same name, not numbered by the table.
    std::vector<std::pair<int, size_t>> copied; // target field, source field
    try {
        std::map<CString, size_t> byName;
        for (size_t i = 0; i < stored.fields.size(); ++i)
            byName.emplace(stored.fields[i], i);
        for (short i = 0; i < rs->GetFieldCount(); ++i) {
            CDaoFieldInfo info;
            rs->GetFieldInfo(i, info, AFX_DAO_ALL_INFO);
            if (info.m_lAttributes & dbAutoIncrField)
                continue;
            auto it = byName.find(info.m_strName);
            if (it != byName.end())
                copied.emplace_back(i, it->second);
        }
    } catch (CDaoException& e) {
        target.ReportDaoException(e);
        return FALSE;
    }
    CDaoWorkspace* ws = rs->m_pDatabase->m_pWorkspace;
    std::vector<CDBRecordIndex::Key> keys;
    try {
        ws->BeginTrans();
        for (const std::vector<COleVariant>& record : stored.records) {
            rs->AddNew();
            for (auto [field, from] : copied) {
                const COleVariant& v = record[from];
                if (v.vt == VT_NULL || v.vt == VT_EMPTY || (v.vt == VT_BSTR && v.strVal.IsEmpty()))
                    continue;
                rs->SetFieldValue(field, v);
            }
            rs->Update();
            keys.push_back(CDBRecordIndex::KeyOfBookmark(rs->GetLastModifiedBookmark()));
        }
        ws->CommitTrans();
    } catch (CDaoException& e) {
        // Half a paste is no paste: every record appended so far goes again.
        DBCancelAndRollback(*rs);
        target.ReportDaoException(e);
        return FALSE;
    }
    CDBRecordIndex& index = target.GetRecordIndex();
    auto undo = std::make_unique<DBUndoInfo>();
    undo->m_strObject = target.GetSourceName();
    undo->m_nRow = index.GetCurrentRow();
    undo->m_marks = index.GetMarkedKeys();
    const long first = index.GetCount();
    for (CDBRecordIndex::Key k : keys) {
        index.OnRecordAdded(k);
        undo->m_records.push_back({k, index.RowOfKey(k), {}});
    }
    index.SetMarkedKeys(keys);
    target.SetUndoAction(
        std::make_unique<CDBUndoRecordEdit>(DBUNDO_RECORDS_PASTED, &target, std::move(undo)));
    target.Navigate(DBNAV_GOTO, first);
    target.SendChangeNotice(DBN_RECORDS_CHANGED, target.GetSourceName(), TRUE);
    return TRUE;
}

CString DBRecordFormatName(const CDBDocument& document) {
    CString name;
    name.Format("%s%d", "Record", int(document.GetDocumentId()));
    return name;
}

BOOL DBCopyRecordsToClipboard(CDBDocument& document, BOOL cut) {
    CDBClipBlock block;
    if (!block.StoreRecords(document, cut ? DBCLIP_STORE_CUT : DBCLIP_STORE_COPY))
        return FALSE;
    std::vector<BYTE> bytes = block.Write();
    COleDataSource source;
    source.CacheData(
        DBRecordFormatName(document),
        QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    source.SetClipboard();
    return TRUE;
}

BOOL DBCanPasteRecords(const CDBDocument& document) {
    COleDataObject data;
    return data.AttachClipboard() && data.IsDataAvailable(DBRecordFormatName(document));
}

BOOL DBPasteRecordsFromClipboard(CDBDocument& document) {
    COleDataObject data;
    const CString format = DBRecordFormatName(document);
    if (!data.AttachClipboard() || !data.IsDataAvailable(format))
        return FALSE;
    const QByteArray bytes = data.GetData(format);
    CDBClipBlock block;
    if (!block.Read(reinterpret_cast<const BYTE*>(bytes.constData()), size_t(bytes.size())) ||
        block.GetKind() != DBCLIP_RECORDS) {
        AfxMessageBox(IDP_DB_CLIP_REFUSED, MB_OK);
        return FALSE;
    }
    return block.Paste(document);
}
