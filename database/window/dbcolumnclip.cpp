#include "database/window/dbcolumnclip.h"

#include "database/document/dbclipblock.h"
#include "database/document/dbcomposite.h"
#include "database/document/dbdocument.h"
#include "database/document/dbmergepayload.h"
#include "database/document/dbsettings.h"
#include "database/document/dbundo.h"
#include "database/engine/dbstring.h"
#include "database/engine/dbstructinfo.h"
#include "database/window/dbrecordgrid.h"
#include "database/window/dbrecordview.h"
#include "database/window/dbtabledesign.h"
#include "platform/dao/dao.h"
#include "platform/dao/daorecordset.h"
#include "platform/framework/clipboard.h"
#include "platform/framework/msgbox.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace {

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

// The names of the selected columns.
std::set<std::string> SelectedNames(CDBDocument& doc) {
    std::set<std::string> names;
    if (CDBRecordView* view = RecordViewOf(doc))
        if (CDBListCtrl* grid = view->GetListCtrl())
            for (int f : grid->GetSelectedColumns())
                names.insert(std::string(grid->GetColumnName(f)));
    return names;
}

// Shows the open table again after its fields changed: the columns keep
// their widths by name, the named ones are selected and the last of them
// scrolled into view.
void ShowFields(CDBDocument& doc, const std::map<std::string, int>& widths,
                const std::set<std::string>& select) {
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

// Rebuilds the open table to the model (in one transaction) and opens it
// again whether or not the rebuild went through; fields removed from the
// record list stay removed. The fields keep their identities.
BOOL Rebuild(CDBDocument& doc, const CDBTableModel& model, const DBDesignFill& fill) {
    const CString table = doc.GetSourceName();
    std::map<std::string, GUID> ids;
    if (const CDBFieldModel* before = doc.GetFieldModel())
        for (const DBFieldNode& node : before->fields)
            ids[std::string(node.storedName)] = node.guid;
    if (!doc.CommitSource(TRUE))
        return FALSE;
    doc.SendChangeNotice(DBN_OBJECT_REMOVED, table);
    const BOOL ok = DBApplyTableDesign(doc.GetDatabase(), table, model, &doc, fill);
    if (ok)
        doc.SendChangeNotice(DBN_OBJECT_STORED, table);
    doc.OpenTable(table);
    // A copy on the clipboard names its fields by identity: a field that
    // stayed is still the same field.
    if (CDBFieldModel* now = doc.GetFieldModel())
        for (DBFieldNode& node : now->fields)
            if (auto it = ids.find(std::string(node.storedName)); it != ids.end())
                node.guid = it->second;
    return ok;
}

// Reads the table in its own order: the values of `take` per record. FALSE
// (reported) on a DAO error.
BOOL ReadTable(CDBDocument& doc, const CString& table, const std::vector<CString>& take,
               std::vector<std::vector<COleVariant>>& values) {
    try {
        CDaoRecordset rs(doc.GetDatabase());
        rs.Open(dbOpenTable, table);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            std::vector<COleVariant> row;
            for (const CString& f : take)
                row.push_back(rs.GetFieldValue(f));
            values.push_back(std::move(row));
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

GUID ToGuid(const DBFieldId& id) {
    GUID g;
    g.Data1 = id.data1;
    g.Data2 = id.data2;
    g.Data3 = id.data3;
    std::copy(id.data4.begin(), id.data4.end(), std::begin(g.Data4));
    return g;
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

// Why a field cannot leave its table: "[AutoNumber]", "[relation]",
// "[index]" and "[required]" as they apply, empty when it can.
CString RemovalRestrictions(CDBDocument& doc, const DBFieldNode& field) {
    CString reasons;
    auto add = [&reasons](UINT id) {
        CString text;
        text.LoadString(id);
        reasons += "[" + text + "]";
    };
    CDBStructInfo guard(&doc);
    CDaoIndexInfo index;
    if (field.info.m_lAttributes & dbAutoIncrField)
        add(IDS_DB_REASON_AUTONUMBER);
    if (guard.IsRelatedField(doc.GetSourceName(), field.storedName, nullptr))
        add(IDS_DB_REASON_RELATION);
    if (guard.IsIndexedField(field.storedName, index))
        add(IDS_DB_REASON_INDEX);
    if (field.info.m_bRequired)
        add(IDS_DB_REASON_REQUIRED);
    return reasons;
}

// The structure undo. A removal brings its fields back into the record list
// (they are still in the table); a paste takes its fields out of the list
// again, to be dropped with the next commit, and a pasted cut is a pending
// cut again. Either way the column selection is the one of the edit.
class CDBUndoStructure : public CDBUndoAction {
public:
    CDBUndoStructure(DWORD kind, CDBDocument* document, const CString& table)
        : CDBUndoAction(kind, document, nullptr) {
        GetInfo().m_strObject = table;
        selection = SelectedNames(*document);
        widths = WidthsByName(*document);
    }
    BOOL Undo() override;

    // Removed: the fields taken out of the list. Pasted: the new fields
    // and the cut fields the paste brought back.
    std::vector<CString> added, moved, removed;
    std::set<std::string> selection;
    std::map<std::string, int> widths;
};

BOOL CDBUndoStructure::Undo() {
    CDBDocument& doc = *m_pDocument;
    const CString& table = GetInfo().m_strObject;
    BOOL ok = doc.AreRowsLoaded() && doc.GetSourceName() == table;
    if (ok && m_nKind == DBUNDO_COLUMNS_PASTED) {
        ok = (added.empty() || doc.RemoveFields(added, FALSE)) &&
             (moved.empty() || doc.RemoveFields(moved, TRUE));
    } else if (ok) {
        ok = doc.RestoreFields(removed);
    }
    if (!ok) {
        AfxMessageBox(IDP_DB_UNDO_FAILED, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    std::map<std::string, int> shown = WidthsByName(doc);
    for (const auto& [name, width] : widths)
        shown[name] = width;
    ShowFields(doc, shown, selection);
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
                           const std::vector<int>& widths, DWORD kind) {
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
    return PutColumnsOnClipboard(document, fields, widths, DBCLIP_COLUMNS_COPIED);
}

BOOL DBRemoveColumns(CDBDocument& doc, const std::vector<int>& fields,
                     const std::vector<int>& widths, BOOL cut) {
    CDBFieldModel* model = doc.GetFieldModel();
    if (!IsTableWritable(doc) || !model || fields.empty())
        return FALSE;
    // A table keeps at least one field.
    std::set<int> chosen(fields.begin(), fields.end());
    if (*chosen.begin() < 0 || *chosen.rbegin() >= model->GetCount() ||
        int(chosen.size()) >= model->GetCount())
        return FALSE;
    // Fields that a number, an index or a relation depends on, and required
    // fields, stay: each is named with its reasons.
    std::vector<int> taken;
    std::vector<int> takenWidths;
    std::set<std::string> refused;
    for (size_t i = fields.size(); i-- > 0;) {
        const DBFieldNode& field = model->fields[size_t(fields[i])];
        const CString reasons = RemovalRestrictions(doc, field);
        if (reasons.IsEmpty()) {
            taken.insert(taken.begin(), fields[i]);
            takenWidths.insert(takenWidths.begin(), i < widths.size() ? widths[i] : 0);
            continue;
        }
        CString text;
        AfxFormatString2(text, IDP_DB_FIELD_STAYS, field.storedName, reasons);
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION, IDP_DB_FIELD_STAYS);
        refused.insert(std::string(field.storedName));
    }
    if (taken.empty())
        return FALSE;
    const CString table = doc.GetSourceName();
    auto undo = std::make_unique<CDBUndoStructure>(DBUNDO_COLUMNS_REMOVED, &doc, table);
    for (int f : taken)
        undo->removed.push_back(model->fields[size_t(f)].storedName);
    if (cut && !PutColumnsOnClipboard(doc, taken, takenWidths, DBCLIP_COLUMNS_CUT))
        return FALSE;
    // The fields leave the record list now and the table at the next commit.
    if (!doc.RemoveFields(undo->removed, cut))
        return FALSE;
    ShowFields(doc, WidthsByName(doc), refused);
    doc.SetUndoAction(std::move(undo));
    return TRUE;
}

namespace {

// What a paste of columns does to the table: a cut field that is still out
// of the list moves to the end of the table with its values and identity;
// any other field is copied into a new field filled from it record by record.
struct ColumnPaste {
    std::vector<CString> take;                      // fields whose values fill new ones
    std::vector<std::pair<size_t, CString>> filled; // (index into take, new field)
    std::set<std::string> select;                   // the columns selected afterwards
    std::map<std::string, int> widths;
};

// Adds the block's columns to the model and notes them in the undo step;
// FALSE when a field has gone since the copy.
BOOL PlanColumnPaste(CDBDocument& doc, const CDBClipBlock& block, CDBTableModel& model,
                     CDBUndoStructure& undo, ColumnPaste& paste) {
    const BOOL cut = block.GetKind() == DBCLIP_COLUMNS_CUT;
    CDBFieldModel* identities = doc.GetFieldModel();
    std::set<std::string> taken = NameKeys(model);
    for (size_t i = 0; i < block.m_ids.size(); ++i) {
        const GUID guid = ToGuid(block.m_ids[i]);
        const int at = identities->FindByGuid(guid);
        const CDBDocument::RemovedField* removed = at < 0 ? doc.FindRemovedField(guid) : nullptr;
        // A field that has gone since the copy: nothing is pasted.
        if (at < 0 && !removed)
            return FALSE;
        const CString source =
            at >= 0 ? identities->fields[size_t(at)].storedName : removed->node.storedName;
        auto stored = std::find_if(model.fields.begin(), model.fields.end(),
                                   [&](const DBDesignField& f) { return f.storedName == source; });
        if (stored == model.fields.end())
            return FALSE;
        const DWORD width = i < block.m_widths.size() ? block.m_widths[i] : 0;
        if (cut && removed) {
            DBDesignField f = *stored;
            model.fields.erase(stored);
            model.fields.push_back(f);
            undo.moved.push_back(source);
            paste.select.insert(std::string(source));
            if (width > 0)
                paste.widths[std::string(source)] = int(width);
            continue;
        }
        const CString name = UniqueFieldName(stored->info.m_strName, taken);
        if (name.IsEmpty())
            continue;
        if (removed)
            doc.MarkRemovedFieldPasted(source);
        DBDesignField f;
        f.info = PastedFieldInfo(stored->info, name);
        paste.filled.emplace_back(paste.take.size(), name);
        paste.take.push_back(source);
        model.fields.push_back(f);
        undo.added.push_back(name);
        paste.select.insert(std::string(name));
        if (width > 0)
            paste.widths[std::string(name)] = int(width);
    }
    return TRUE;
}

} // namespace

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
    if (!doc.GetFieldModel() || !model.Load(doc.GetDatabase(), table))
        return FALSE;
    // Removed fields are still in the table until the commit and count.
    if (int(model.fields.size() + block.m_ids.size()) > DB_MAX_TABLE_FIELDS)
        return FALSE;
    auto undo = std::make_unique<CDBUndoStructure>(DBUNDO_COLUMNS_PASTED, &doc, table);
    ColumnPaste paste;
    paste.widths = WidthsByName(doc);
    if (!PlanColumnPaste(doc, block, model, *undo, paste))
        return FALSE;
    if (undo->added.empty() && undo->moved.empty())
        return FALSE;
    // The values to copy per record in table order.
    std::vector<std::vector<COleVariant>> values;
    if (!paste.take.empty() && !ReadTable(doc, table, paste.take, values))
        return FALSE;
    const DBDesignFill fill = [&values, &paste](long record, CDaoRecordset& target) {
        if (record < 0 || size_t(record) >= values.size())
            return;
        const std::vector<COleVariant>& row = values[size_t(record)];
        for (const auto& [at, name] : paste.filled)
            if (at < row.size() && row[at].vt != VT_NULL && row[at].vt != VT_EMPTY)
                target.SetFieldValue(name, row[at]);
    };
    const BOOL ok =
        Rebuild(doc, model, fill) && (undo->moved.empty() || doc.RestoreFields(undo->moved));
    ShowFields(doc, paste.widths, ok ? paste.select : std::set<std::string>());
    if (!ok)
        return FALSE;
    doc.SetUndoAction(std::move(undo));
    return TRUE;
}
