#include "database/window/dbcolumnclip.h"

#include "database/document/dbclipblock.h"
#include "database/document/dbcomposite.h"
#include "database/document/dbdocument.h"
#include "database/document/dbmergepayload.h"
#include "database/document/dbsettings.h"
#include "database/document/dbundo.h"
#include "database/engine/dbstring.h"
#include "database/window/dbrecordgrid.h"
#include "database/window/dbrecordview.h"
#include "database/window/dbtabledesign.h"
#include "platform/dao/dao.h"
#include "platform/dao/daorecordset.h"
#include "platform/framework/clipboard.h"
#include "platform/framework/msgbox.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace {

// The values a cut took out of the table, for its paste.
struct CutColumns {
    DWORD documentId = 0;
    DWORD generation = 0;
    CString table;
    std::vector<DBDesignField> fields;
    // Per record in table order: the cut fields' values, and a digest of
    // the fields that stayed, by which a paste sees that the records are
    // still the ones the values belong to.
    std::vector<std::vector<COleVariant>> values;
    std::vector<size_t> digests;
};

CutColumns& CutStash() {
    static CutColumns stash;
    return stash;
}

DWORD NextCutGeneration() {
    static DWORD generation = 0;
    return ++generation;
}

CDBRecordView* RecordViewOf(CDBDocument& doc) {
    for (CView* v : doc.GetViews())
        if (auto* view = dynamic_cast<CDBRecordView*>(v))
            return view;
    return nullptr;
}

BOOL IsTableWritable(CDBDocument& doc) {
    return doc.AreRowsLoaded() && doc.GetSourceKind() == 1 && !doc.IsWriteProtected() &&
           doc.GetDatabase();
}

// The grid's column widths by field name.
std::map<std::string, int> WidthsByName(CDBDocument& doc) {
    std::map<std::string, int> widths;
    if (CDBRecordView* view = RecordViewOf(doc))
        if (CDBListCtrl* grid = view->GetListCtrl())
            for (int f = 0; f < grid->GetColumnCount(); ++f)
                widths[std::string(grid->GetColumnName(f))] = grid->GetColumnWidth(f);
    return widths;
}

// Opens the table again after its rebuild and shows it: the columns keep
// their widths by name, the named ones are selected.
void ShowTable(CDBDocument& doc, const CString& table, std::map<std::string, int> widths,
               const std::set<std::string>& select) {
    doc.OpenTable(table);
    CDBRecordView* view = RecordViewOf(doc);
    if (!view || !view->RefillRecords())
        return;
    CDBListCtrl* grid = view->GetListCtrl();
    int last = -1;
    for (int f = 0; f < grid->GetColumnCount(); ++f) {
        const std::string name(grid->GetColumnName(f));
        if (auto it = widths.find(name); it != widths.end())
            grid->SetColumnWidth(f, it->second);
        if (select.count(name)) {
            grid->SelectColumns(f, f, TRUE);
            grid->SetSelectionAnchor(last < 0 ? f : grid->GetSelectionAnchor());
            last = f;
        }
    }
    if (last >= 0)
        grid->EnsureColumnVisible(last);
    view->Invalidate(FALSE);
}

// Rebuilds the open table to the model (in one transaction) and shows it
// again whether or not the rebuild went through.
BOOL Rebuild(CDBDocument& doc, const CDBTableModel& model, const DBDesignFill& fill,
             std::map<std::string, int> widths, const std::set<std::string>& select) {
    const CString table = doc.GetSourceName();
    if (!doc.CommitSource())
        return FALSE;
    doc.SendChangeNotice(DBN_OBJECT_REMOVED, table);
    const BOOL ok = DBApplyTableDesign(doc.GetDatabase(), table, model, &doc, fill);
    if (ok)
        doc.SendChangeNotice(DBN_OBJECT_STORED, table);
    ShowTable(doc, table, std::move(widths), ok ? select : std::set<std::string>());
    return ok;
}

size_t Digest(CDBDocument& doc, CDaoRecordset& rs, const std::vector<CString>& fields) {
    std::string text;
    for (const CString& f : fields) {
        text += std::string(doc.VariantToText(rs.GetFieldValue(f)));
        text += '\x1f';
    }
    return std::hash<std::string>()(text);
}

// Reads the table in its own order: the values of `take` and the digest of
// `digest` per record. FALSE (reported) on a DAO error.
BOOL ReadTable(CDBDocument& doc, const CString& table, const std::vector<CString>& take,
               const std::vector<CString>& digest, std::vector<std::vector<COleVariant>>* values,
               std::vector<size_t>& digests) {
    try {
        CDaoRecordset rs(doc.GetDatabase());
        rs.Open(dbOpenTable, table);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            if (values) {
                std::vector<COleVariant> row;
                for (const CString& f : take)
                    row.push_back(rs.GetFieldValue(f));
                values->push_back(std::move(row));
            }
            digests.push_back(Digest(doc, rs, digest));
        }
        rs.Close();
    } catch (CDaoException& e) {
        DBReportDaoException(e);
        return FALSE;
    }
    return TRUE;
}

DBFieldId ToFieldId(const GUID& g) {
    DBFieldId id;
    id.data1 = g.Data1;
    id.data2 = g.Data2;
    id.data3 = g.Data3;
    std::copy(std::begin(g.Data4), std::end(g.Data4), id.data4.begin());
    return id;
}

// A field name that none of the taken names has (width and case blind):
// the name itself, else its trailing number counted up; empty when no such
// name fits in 64 bytes.
CString UniqueFieldName(const CString& base, std::set<std::string>& taken) {
    const CString name = DBCountUpName(base, 64, [&taken](const CString& candidate) {
        return taken.count(DBNameKey(candidate.c_str())) != 0;
    });
    if (name.IsEmpty() || name.GetLength() > 64)
        return CString();
    taken.insert(DBNameKey(name.c_str()));
    return name;
}

std::set<std::string> NameKeys(const CDBTableModel& model) {
    std::set<std::string> keys;
    for (const DBDesignField& f : model.fields)
        keys.insert(DBNameKey(f.info.m_strName.c_str()));
    return keys;
}

// The pasted copy of a field: a plain field that takes any value the
// original held (no AutoNumber, not required, empty texts allowed).
CDaoFieldInfo PastedFieldInfo(CDaoFieldInfo info, const CString& name) {
    info.m_lAttributes &= ~dbAutoIncrField;
    info.m_bRequired = FALSE;
    if (info.m_nType == dbText || info.m_nType == dbMemo)
        info.m_bAllowZeroLength = TRUE;
    info.m_strSourceField.Empty();
    info.m_strName = name;
    return info;
}

BOOL ReadBlock(const CDBDocument& doc, CDBClipBlock& block) {
    COleDataObject data;
    const CString format = DBRecordFormatName(doc);
    if (!data.AttachClipboard() || !data.IsDataAvailable(format))
        return FALSE;
    const QByteArray bytes = data.GetData(format);
    return block.Read(reinterpret_cast<const BYTE*>(bytes.constData()), size_t(bytes.size()));
}

// The structure undo: a paste takes its fields out again, a removal puts its
// fields back at their places with their values.
class CDBUndoStructure : public CDBUndoAction {
public:
    CDBUndoStructure(DWORD kind, CDBDocument* document, const CString& table)
        : CDBUndoAction(kind, document, nullptr) {
        GetInfo().m_strObject = table;
    }
    BOOL Undo() override;

    // Pasted: the new fields' names.
    std::vector<CString> added;
    // Removed: each field with its place in the table, in ascending places,
    // its values per record in table order, and the column widths.
    std::vector<std::pair<int, DBDesignField>> removed;
    std::vector<std::vector<COleVariant>> values;
    std::map<std::string, int> widths;
};

BOOL CDBUndoStructure::Undo() {
    CDBDocument& doc = *m_pDocument;
    const CString& table = GetInfo().m_strObject;
    if (!IsTableWritable(doc) || doc.GetSourceName() != table)
        return FALSE;
    CDBTableModel model;
    if (!model.Load(doc.GetDatabase(), table))
        return FALSE;
    std::map<std::string, int> shown = WidthsByName(doc);
    for (const auto& [name, width] : widths)
        shown[name] = width;
    std::set<std::string> select;
    DBDesignFill fill;
    if (m_nKind == DBUNDO_COLUMNS_PASTED) {
        std::erase_if(model.fields, [this](const DBDesignField& f) {
            return std::find(added.begin(), added.end(), f.info.m_strName) != added.end();
        });
    } else {
        for (const auto& [place, field] : removed) {
            DBDesignField back = field;
            back.stored = FALSE;
            model.fields.insert(model.fields.begin() +
                                    std::min<ptrdiff_t>(place, ptrdiff_t(model.fields.size())),
                                back);
            select.insert(std::string(field.info.m_strName));
        }
        fill = [this](long record, CDaoRecordset& target) {
            if (record < 0 || size_t(record) >= values.size())
                return;
            for (size_t i = 0; i < removed.size(); ++i) {
                const COleVariant& v = values[size_t(record)][i];
                if (v.vt != VT_NULL && v.vt != VT_EMPTY)
                    target.SetFieldValue(removed[i].second.info.m_strName, v);
            }
        };
    }
    if (model.fields.empty() || !Rebuild(doc, model, fill, shown, select)) {
        AfxMessageBox(IDP_DB_UNDO_FAILED, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    AfterUndo(TRUE);
    return TRUE;
}

} // namespace

DWORD DBClipboardBlockKind(const CDBDocument& document) {
    CDBClipBlock block;
    return ReadBlock(document, block) ? block.GetKind() : 0;
}

namespace {

BOOL PutColumnsOnClipboard(CDBDocument& doc, const std::vector<int>& fields,
                           const std::vector<int>& widths, DWORD kind, DWORD generation) {
    CDBFieldModel* model = doc.GetFieldModel();
    if (!model || fields.empty())
        return FALSE;
    CDBClipBlock block;
    block.m_nSourceKind = 1;
    block.m_nKind = kind;
    block.m_strDatabase = doc.GetDatabasePath();
    block.m_strObject = doc.GetSourceName();
    block.m_nSourceFieldCount = DWORD(model->GetCount());
    const unsigned long long instance = DBInstanceId();
    block.m_nInstanceLow = DWORD(instance & 0xFFFFFFFF);
    block.m_nInstanceHigh = DWORD(instance >> 32);
    block.m_nDocumentId = doc.GetDocumentId();
    block.m_nGeneration = generation;
    for (size_t i = 0; i < fields.size(); ++i) {
        const int f = fields[i];
        if (f < 0 || f >= model->GetCount())
            return FALSE;
        block.m_ids.push_back(ToFieldId(model->fields[size_t(f)].guid));
        block.m_widths.push_back(DWORD(i < widths.size() ? std::max(0, widths[i]) : 0));
    }
    block.m_nItemCount = DWORD(block.m_ids.size());
    const std::vector<BYTE> bytes = block.Write();
    COleDataSource source;
    source.CacheData(
        DBRecordFormatName(doc),
        QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    source.SetClipboard();
    return TRUE;
}

} // namespace

BOOL DBCopyColumnsToClipboard(CDBDocument& document, const std::vector<int>& fields,
                              const std::vector<int>& widths) {
    if (!document.AreRowsLoaded() || document.GetSourceKind() != 1)
        return FALSE;
    return PutColumnsOnClipboard(document, fields, widths, DBCLIP_COLUMNS_COPIED, 0);
}

BOOL DBRemoveColumns(CDBDocument& doc, const std::vector<int>& fields,
                     const std::vector<int>& widths, BOOL cut) {
    if (!IsTableWritable(doc) || fields.empty())
        return FALSE;
    const CString table = doc.GetSourceName();
    CDBTableModel model;
    if (!model.Load(doc.GetDatabase(), table))
        return FALSE;
    std::vector<int> sorted = fields;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // A table keeps at least one field.
    if (sorted.front() < 0 || sorted.back() >= int(model.fields.size()) ||
        sorted.size() >= model.fields.size())
        return FALSE;
    auto undo = std::make_unique<CDBUndoStructure>(DBUNDO_COLUMNS_REMOVED, &doc, table);
    std::vector<CString> taken, kept;
    for (size_t i = 0; i < model.fields.size(); ++i) {
        const DBDesignField& f = model.fields[i];
        if (std::binary_search(sorted.begin(), sorted.end(), int(i))) {
            undo->removed.emplace_back(int(i), f);
            taken.push_back(f.storedName);
        } else {
            kept.push_back(f.storedName);
        }
    }
    std::vector<size_t> digests;
    if (!ReadTable(doc, table, taken, kept, &undo->values, digests))
        return FALSE;
    undo->widths = WidthsByName(doc);
    const DWORD generation = cut ? NextCutGeneration() : 0;
    if (cut && !PutColumnsOnClipboard(doc, fields, widths, DBCLIP_COLUMNS_CUT, generation))
        return FALSE;
    CDBTableModel after = model;
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
        after.fields.erase(after.fields.begin() + *it);
    if (!Rebuild(doc, after, {}, WidthsByName(doc), {}))
        return FALSE;
    if (cut) {
        CutColumns& stash = CutStash();
        stash.documentId = doc.GetDocumentId();
        stash.generation = generation;
        stash.table = table;
        stash.fields.clear();
        for (const auto& [place, field] : undo->removed)
            stash.fields.push_back(field);
        stash.values = undo->values;
        stash.digests = std::move(digests);
    }
    doc.SetUndoAction(std::move(undo));
    return TRUE;
}

BOOL DBPasteColumnsFromClipboard(CDBDocument& doc) {
    CDBClipBlock block;
    if (!IsTableWritable(doc) || !ReadBlock(doc, block) ||
        (block.GetKind() != DBCLIP_COLUMNS_COPIED && block.GetKind() != DBCLIP_COLUMNS_CUT))
        return FALSE;
    // Columns are pasted only into the table they were taken from.
    const CString table = doc.GetSourceName();
    if (block.GetSourceDocument() != &doc || block.m_strObject != table) {
        AfxMessageBox(IDP_DB_CLIP_REFUSED, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    CDBTableModel model;
    if (!model.Load(doc.GetDatabase(), table))
        return FALSE;
    if (int(model.fields.size() + block.m_ids.size()) > DB_MAX_TABLE_FIELDS)
        return FALSE;
    const BOOL cut = block.GetKind() == DBCLIP_COLUMNS_CUT;
    CutColumns& stash = CutStash();
    std::vector<DBDesignField> sources;
    if (cut) {
        if (stash.documentId != doc.GetDocumentId() || stash.generation != block.m_nGeneration ||
            stash.table != table || stash.fields.size() != block.m_ids.size()) {
            AfxMessageBox(IDP_DB_CLIP_REFUSED, MB_OK | MB_ICONEXCLAMATION);
            return FALSE;
        }
        // The values belong to the records as the cut left them.
        std::vector<CString> names;
        for (const DBDesignField& f : model.fields)
            names.push_back(f.storedName);
        std::vector<size_t> digests;
        if (!ReadTable(doc, table, {}, names, nullptr, digests))
            return FALSE;
        if (digests != stash.digests) {
            AfxMessageBox(IDP_DB_CLIP_REFUSED, MB_OK | MB_ICONEXCLAMATION);
            return FALSE;
        }
        sources = stash.fields;
    } else {
        CDBFieldModel* identities = doc.GetFieldModel();
        for (const DBFieldId& id : block.m_ids) {
            GUID g;
            g.Data1 = id.data1;
            g.Data2 = id.data2;
            g.Data3 = id.data3;
            std::copy(id.data4.begin(), id.data4.end(), std::begin(g.Data4));
            const int at = identities ? identities->FindByGuid(g) : -1;
            // A field that has gone since the copy: nothing is pasted.
            if (at < 0 || at >= int(model.fields.size()))
                return FALSE;
            sources.push_back(model.fields[size_t(at)]);
        }
    }
    std::set<std::string> taken = NameKeys(model);
    auto undo = std::make_unique<CDBUndoStructure>(DBUNDO_COLUMNS_PASTED, &doc, table);
    std::map<std::string, int> widths = WidthsByName(doc);
    std::set<std::string> select;
    std::vector<CString> filled;
    for (size_t i = 0; i < sources.size(); ++i) {
        const CString name = UniqueFieldName(sources[i].info.m_strName, taken);
        if (name.IsEmpty())
            continue;
        DBDesignField f;
        f.info = PastedFieldInfo(sources[i].info, name);
        // A copied field is filled from its original record by record; a
        // cut one from the values the cut kept.
        f.storedName = sources[i].storedName;
        f.stored = !cut;
        model.fields.push_back(f);
        undo->added.push_back(name);
        filled.push_back(name);
        select.insert(std::string(name));
        if (i < block.m_widths.size() && block.m_widths[i] > 0)
            widths[std::string(name)] = int(block.m_widths[i]);
    }
    if (undo->added.empty())
        return FALSE;
    DBDesignFill fill;
    if (cut)
        fill = [&stash, filled](long record, CDaoRecordset& target) {
            if (record < 0 || size_t(record) >= stash.values.size())
                return;
            const std::vector<COleVariant>& row = stash.values[size_t(record)];
            for (size_t i = 0; i < filled.size() && i < row.size(); ++i)
                if (row[i].vt != VT_NULL && row[i].vt != VT_EMPTY)
                    target.SetFieldValue(filled[i], row[i]);
        };
    if (!Rebuild(doc, model, fill, widths, select))
        return FALSE;
    doc.SetUndoAction(std::move(undo));
    return TRUE;
}
