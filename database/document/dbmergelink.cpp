/*
 * Ties a label's merge link to one table or query of a database and fetches its field names,
 * values and records. The service keeps a map from the merge link's address to a Link with
 * connection, password, recordset and composite fields; OpenLink fills the entry, and Find hands
 * it out while its path and table still match the merge link. The value readers first bring
 * recordset and merge link to the same record, which a bound database window or a print range can
 * decide. Change notices refresh the entry, but wait in a queue while a print range is set, until
 * ClearPrintRange. AddSource remembers the earlier state, CopyFrom goes back to it, and linking a
 * field discards it.
 */
#include "database/document/dbmergelink.h"

#include "database/document/dbdocument.h"
#include "database/document/dbjoint.h"
#include "database/document/dblegacy.h"
#include "database/document/dbsettings.h"
#include "database/engine/dbfieldtypes.h"
#include "document/objects/dbmerge.h"
#include "platform/core/exceptions.h"
#include "platform/core/file.h"
#include "platform/core/services.h"
#include "platform/framework/msgbox.h"

#include <cstring>

namespace {

// The words come from the display options in force at the call, so the same value can read
// differently after the options change.
CString BooleanText(BOOL value) {
    CString yes, no;
    DBBooleanWordsOf(DBCurrentDisplayOptions().optionType, yes, no);
    return value ? yes : no;
}

CString ValueText(const COleVariant& value) {
    // Booleans are handled first because their words depend on the option type alone; other values
    // also need the locale option for their text.
    if (value.vt == VT_BOOL)
        return BooleanText(value.boolVal != 0);
    const DBDisplayOptions& o = DBCurrentDisplayOptions();
    return DBVariantToText(value, o.optionType, o.optionLocale);
}

} // namespace

// Copies the DAO description and then gives the field identities of its own. Kind 0 makes it a
// plain field until the caller says otherwise.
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
    // A new GUID stands in until the caller knows better: FindOrAddField overwrites it with the
    // one from the table's field model, without which a later rename could not be followed.
    CGuidHolder id;
    id.CreateNew();
    f.m_fieldId = id.m_guid;
    f.NewLinkIdentity();
}

// Returns null both when there is no entry and when the entry is stale, so callers need a single
// test. A pause does not count as stale. The pointer stays valid until Disconnect erases the
// entry.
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

namespace {

// The merge fields take the names their identities have in the table now, so
// a field renamed in a redesign keeps its link (fields the table's settings
// do not know keep their names).
void FollowFieldNames(CDBMerge& merge, const CDBCompositeFields* columns) {
    if (!columns)
        return;
    for (CDBMergeList& source : merge.GetSources())
        for (CDBMergeField* field : source.GetFields())
            columns->GetColumnName(field);
}

} // namespace

// The password of an open document replaces the one passed in, and the caller's object keeps it
// for later reconnects. The exception handler is empty, so a failure shows in the return value
// alone.
BOOL DBOpenLinkConnection(const CString& path, CDBPassword& password, BOOL ask,
                          std::unique_ptr<CDaoDatabase>& out) {
    if (CDBDocument* doc = CDBDocument::FindByPath(path))
        password.Set(doc->GetPassword());
    // Read-only: a database window of this program may have the file open.
    return DBOpenAskingPassword(
        path, FALSE, TRUE, password, ask, [](CDaoException&) {}, out);
}

// Builds the link in a local and stores it after the last step that can fail, so a failed attempt
// leaves an earlier link and the merge link's record as they were. The caller sets path and table
// on the merge link afterwards; until they match, Find does not return the new entry.
BOOL CDBMergeService::OpenLink(CDBMerge& merge, const CString& path, const CString& table) {
    Link link;
    link.path = path;
    link.table = table;
    // The same file keeps the password it was given (a new table of it needs
    // no second prompt).
    for (auto& [other, known] : m_links)
        if (CDBDocument::IsSameFile(known.path, path))
            link.password->Set(*known.password);
    if (!DBOpenLinkConnection(path, *link.password, TRUE, link.database)) {
        AfxMessageBox(IDP_DB_CONNECT_FAILED, MB_OK);
        return FALSE;
    }
    link.composite = DBLoadCompositeFields(link.database.get(), table);
    link.recordset = std::make_unique<CDBRecordset>(link.database.get(), path);
    // The record goes in through this variable, and whatever OpenSource leaves in it becomes the
    // merge link's record below.
    LONG current = merge.GetCurrentRecord();
    if (!link.recordset->OpenSource(table, current)) {
        AfxMessageBox(IDP_DB_CONNECT_FAILED, MB_OK);
        return FALSE;
    }
    merge.SetCurrentRecord(current);
    FollowFieldNames(merge, link.composite.get());
    // Replaces the whole entry, so the print range and the queued notices of an earlier link go
    // with it.
    m_links[&merge] = std::move(link);
    return TRUE;
}

// Opens connection, composite fields and recordset as locals first; if one of them cannot be had,
// the link goes on with its old set. It asks for no password, since it runs in answer to a notice.
void CDBMergeService::ReadStructureAgain(CDBMerge& merge, Link& link, LONG& current) {
    // The table may have been redesigned: a new connection reads the fields
    // as they are now (a connection keeps the structure it opened with), and
    // the links follow the fields by their identities.
    std::unique_ptr<CDaoDatabase> database;
    if (!DBOpenLinkConnection(link.path, *link.password, FALSE, database))
        return;
    auto columns = DBLoadCompositeFields(database.get(), link.table);
    if (!columns)
        return;
    auto recordset = std::make_unique<CDBRecordset>(database.get(), link.path);
    if (!recordset->OpenSource(link.table, current))
        return;
    // The old recordset works on the old connection, so it must be replaced before that connection
    // is destroyed.
    link.recordset = std::move(recordset);
    link.database = std::move(database);
    link.composite = std::move(columns);
    FollowFieldNames(merge, link.composite.get());
}

// Opens the table the merge link already names, in the file given here. It serves a label whose
// database has moved, which is why the path is written back to the merge link, the entry and the
// sources.
BOOL CDBMergeService::Connect(CDBMerge& merge, LPCTSTR path) {
    if (!path || !*path || merge.GetTableName().IsEmpty())
        return FALSE;
    if (!OpenLink(merge, path, merge.GetTableName()))
        return FALSE;
    // The link names the file it was found under.
    merge.SetDatabasePath(path);
    // Find compares this path with the merge link's, so the two have to change together.
    m_links[&merge].path = path;
    for (CDBMergeList& source : merge.GetSources())
        source.SetDatabasePath(path);
    return TRUE;
}

namespace {

// The type is the key under which the current services hold the finder. The finder may be unset,
// so ConnectShowingDatabase tests it for null.
struct DBWindowFinderSlot {
    using Value = DBWindowFinder;
};

} // namespace

void SetDBWindowFinder(DBWindowFinder finder) {
    zv::CurrentServices().Set<DBWindowFinderSlot>(finder);
}

DBWindowFinder GetDBWindowFinder() {
    return zv::Service<DBWindowFinderSlot>();
}

// Without a finder, a path or a table name this is a plain Connect, which itself refuses an empty
// path or table. Otherwise success needs both a window on the source and a link to it.
BOOL CDBMergeService::ConnectShowingDatabase(CDBMerge& merge, LPCTSTR path) {
    DBWindowFinder finder = GetDBWindowFinder();
    if (!finder || !path || !*path || merge.GetTableName().IsEmpty())
        return Connect(merge, path);
    // The window opens the file first: its writable connection cannot be
    // had while the link's read-only one is open, the other way round can.
    CDBDocument* document = nullptr;
    // The finder hands the document back through its last argument; the link then connects to that
    // document's own path, not to the one passed in.
    switch (finder(path, merge.GetTableName(), merge.GetCurrentRecord(), document)) {
    case DBWindowFound::kFound:
    case DBWindowFound::kOpened:
        break;
    case DBWindowFound::kOpenedWithoutSource: // the window shows what the database holds
    case DBWindowFound::kFailed:
        return FALSE;
    }
    // Bound to a window that shows the source, the link takes its record.
    if (!document || !Connect(merge, document->GetDatabasePath()))
        return FALSE;
    // Every label on the source (this one once it is open) shows the record.
    document->SendChangeNotice(DBN_RECORDS_CHANGED, merge.GetTableName(), TRUE, WM_DB_DATACHANGED2);
    return TRUE;
}

// Two comparisons are at work: Find checks the entry against the merge link, and this line checks
// it against the path asked about. A paused link still counts as connected.
BOOL CDBMergeService::IsConnectedTo(const CDBMerge& merge, const CString& path) const {
    const Link* link = Find(merge);
    return link && CDBDocument::IsSameFile(link->path, path);
}

// Closes the links' connections to one file so that it can be opened in another way, but keeps
// entry, password, table and composite fields for ResumeConnections.
void CDBMergeService::PauseConnections(const CString& path) {
    for (auto& [merge, link] : m_links) {
        if (link.paused || !link.database || !CDBDocument::IsSameFile(link.path, path))
            continue;
        // The recordset is closed before the database it reads from. A database that fails to
        // close is still marked as paused, so that the link gets a new connection later.
        link.recordset->Close();
        try {
            link.database->Close();
        } catch (CDaoException&) {
        }
        link.paused = TRUE;
    }
}

// Gives each paused link on the file a new connection and recordset, with the stored password and
// no prompt. The composite fields stay those read before the pause.
void CDBMergeService::ResumeConnections(const CString& path) {
    for (auto& [merge, link] : m_links) {
        if (!link.paused || !CDBDocument::IsSameFile(link.path, path))
            continue;
        // Cleared before the attempt, so a link that cannot be reopened is not tried again by the
        // next resume.
        link.paused = FALSE;
        // The label owns its merge link; the record it stood on is kept.
        auto& owner = const_cast<CDBMerge&>(*merge);
        LONG current = owner.GetCurrentRecord();
        std::unique_ptr<CDaoDatabase> database;
        if (!DBOpenLinkConnection(link.path, *link.password, FALSE, database))
            continue; // it reads nothing, as a link whose file went away
        auto recordset = std::make_unique<CDBRecordset>(database.get(), link.path);
        if (!recordset->OpenSource(link.table, current))
            continue;
        // Recordset first, as in ReadStructureAgain: the old one must not outlive its connection.
        link.recordset = std::move(recordset);
        link.database = std::move(database);
        owner.SetCurrentRecord(current);
    }
}

// Pauses the links for the lifetime of this object. With another kind of service installed, the
// cast gives null and both ends do nothing. Two pauses on one path must not overlap, because the
// first to end resumes the links for both.
DBLinkConnectionsPause::DBLinkConnectionsPause(const CString& path)
    : m_service(dynamic_cast<CDBMergeService*>(GetLabelDatabaseService())), m_path(path) {
    if (m_service)
        m_service->PauseConnections(m_path);
}

DBLinkConnectionsPause::~DBLinkConnectionsPause() {
    if (m_service)
        m_service->ResumeConnections(m_path);
}

// Destroys the connection together with the state AddSource saved. Both maps use the address as
// key, so no entry should outlast its merge link.
void CDBMergeService::Disconnect(const CDBMerge& merge) {
    m_links.erase(&merge);
    m_saved.erase(&merge);
}

// A merge link holds one table of one file. An empty one takes any source; otherwise the paths
// must mean the same file and the table names must be equal.
BOOL CDBMergeService::CanAddSource(const CDBMerge& merge, const CString& path,
                                   const CString& table) const {
    if (merge.IsEmpty())
        return TRUE;
    return CDBDocument::IsSameFile(merge.GetDatabasePath(), path) && merge.GetTableName() == table;
}

// Makes sure the merge link is connected to this source. An empty one is filled after the
// connection has opened, so a failure leaves it empty; one that already has the source is
// reconnected only if Find has no entry for it.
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

// Searches the last source's list and nothing else: it neither adds a field nor counts a link,
// unlike the overload that takes a changeable merge link.
CDBMergeField* CDBMergeService::LinkFieldByName(const CDBMerge& merge,
                                                const CString& fieldName) const {
    if (merge.IsEmpty())
        return nullptr;
    for (CDBMergeField* f : merge.GetSources().back().GetFields())
        if (f->m_strName == fieldName)
            return f;
    return nullptr;
}

// Adds the field from the model when the list lacks it. The link count is left alone here;
// LinkFieldByName raises it.
CDBMergeField* CDBMergeService::FindOrAddField(CDBMerge& merge, const CString& fieldName) {
    if (CDBMergeField* f = LinkFieldByName(static_cast<const CDBMerge&>(merge), fieldName))
        return f;
    Link* link = Find(merge);
    if (!link || merge.IsEmpty())
        return nullptr;
    // The table's (or query's) fields as the link read them, with the
    // identities the table's settings keep.
    const CDBFieldModel* model = link->composite ? link->composite->GetModel() : nullptr;
    // Without composite fields there is no model, and the search ends like one for an unknown
    // name: index -1 and a null result.
    const int i = model ? model->FindByStoredName(fieldName) : -1;
    if (i < 0)
        return nullptr;
    auto* field = new CDBMergeField;
    DBFillMergeField(*field, model->fields[size_t(i)].info);
    // The table's stored identity takes the place of the random one just made, so the link can
    // find the field again after a rename.
    field->m_fieldId = model->fields[size_t(i)].guid;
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

// A record past the end becomes the last one: with 10 records, 15 gives min(15, 9) = 9. A negative
// record or an empty table is refused, and the merge link changes only after the recordset has
// moved.
BOOL CDBMergeService::MoveToRecord(CDBMerge& merge, long record) {
    CDBRecordset* rs = GetRecordset(merge);
    if (!rs)
        return FALSE;
    LONG saved = merge.GetCurrentRecord();
    // Comes before the count, which must be that of the link's own source.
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

// Makes the window's record the merge link's own. It does nothing for an unbound recordset, or
// during a print range, when the window must not disturb the walk. A negative position, meaning no
// record, is ignored too.
void CDBMergeService::TakeWindowPosition(const CDBMerge& merge) {
    const Link* link = Find(merge);
    if (!link || !link->recordset || link->range.mode != DBPrintRange::None ||
        !link->recordset->GetDocument())
        return;
    const long position = link->recordset->GetPosition();
    // The label documents own their merge links; the values read for a
    // const link come from the record this makes current.
    if (position >= 0)
        const_cast<CDBMerge&>(merge).SetCurrentRecord(position);
}

// The source is ensured first because that can decide whether the recordset is bound, and
// TakeWindowPosition acts on a bound one alone.
LONG CDBMergeService::GetPosition(CDBMerge& merge) {
    if (CDBRecordset* rs = GetRecordset(merge)) {
        LONG saved = merge.GetCurrentRecord();
        rs->EnsureSource(saved);
    }
    TakeWindowPosition(merge);
    return merge.GetCurrentRecord();
}

// A null field gives false without touching the recordset.
bool CDBMergeService::CurrentValue(const CDBMerge& merge, const CDBMergeField* field,
                                   COleVariant& value) {
    return field && CurrentValue(merge, field->m_strName, value);
}

// Settles the record in a fixed order: ensure the source, take over a bound window's position,
// then move an unbound recordset if needed. The value is read last, through the print range if one
// is set.
bool CDBMergeService::CurrentValue(const CDBMerge& merge, const CString& fieldName,
                                   COleVariant& value) {
    CDBRecordset* rs = GetRecordset(merge);
    if (!rs)
        return false;
    LONG saved = merge.GetCurrentRecord();
    rs->EnsureSource(saved);
    // Unbound, the merge link's current record is the one shown; bound, the
    // record the database window shows, which becomes the link's.
    // While a job prints, the record its range walk stands on.
    TakeWindowPosition(merge);
    const Link* link = Find(merge);
    const DBPrintRange* range =
        link && link->range.mode != DBPrintRange::None ? &link->range : nullptr;
    long current = merge.GetCurrentRecord();
    // Moves only if the merge link decides the record: unbound, and either no range or one of the
    // current record. With the recordset on 2 and the merge link on 5 it moves to 5. In other
    // ranges a move would pull the walk away from its position.
    if ((!range || range->mode == DBPrintRange::Current) && !rs->GetDocument() && current >= 0 &&
        rs->GetPosition() != current && !rs->MoveToRow(current))
        return false;
    return rs->GetFieldValue(fieldName, value, range) != FALSE;
}

// Starts from the name kept in the field, so a missing link or unknown column still gives a usable
// answer. The open document's columns go before the link's, as they can hold newer names.
void CDBMergeService::GetFieldName(const CDBMerge& merge, const CDBMergeField* field,
                                   CString& out) {
    out = field ? field->m_strName : CString();
    Link* link = Find(merge);
    if (!field || !link)
        return;
    CDBCompositeFields* columns = link->composite.get();
    if (CDBDocument* doc = link->recordset ? link->recordset->GetDocument() : nullptr)
        if (doc->GetCompositeFields())
            columns = doc->GetCompositeFields();
    if (!columns)
        return;
    // Columns owned by the document are rendered first, so that the lookup sees their present
    // state.
    if (columns->IsOwnedByDocument())
        columns->RenderAll();
    TakeWindowPosition(merge);
    // The label documents own their merge fields; the name found is kept.
    const CString name = columns->GetColumnName(const_cast<CDBMergeField*>(field));
    if (!name.IsEmpty())
        out = name;
}

// Succeeds for a non-empty byte array alone. Text, numbers and empty values give FALSE, and the
// output is already cleared by then.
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

// Leaves the text empty when the value cannot be read, so callers cannot tell that from a value
// that is itself empty.
void CDBMergeService::GetFieldText(const CDBMerge& merge, const CDBMergeField* field,
                                   CString& out) {
    out.Empty();
    if (field && field->IsComposite()) {
        // A composite field: its template filled with the record's field texts.
        const Link* link = Find(merge);
        CDBCompositeField* composite =
            link && link->composite ? link->composite->FindByGuid(field->m_fieldId) : nullptr;
        if (!composite)
            return;
        const CDBFieldModel* model = link->composite->GetModel();
        // Evaluate asks for each part by its GUID. The model turns the GUID into a stored name,
        // and the value is read like that of a plain field. An unknown or unreadable part yields
        // an empty text, and the rest of the template is still filled.
        out = composite->Evaluate([&](const GUID& guid) {
            const int i = model ? model->FindByGuid(guid) : -1;
            COleVariant value;
            if (i < 0 || !CurrentValue(merge, model->fields[size_t(i)].storedName, value))
                return CString();
            return ValueText(value);
        });
        return;
    }
    COleVariant value;
    if (!CurrentValue(merge, field, value))
        return;
    out = ValueText(value);
}

// Returns TRUE only if the notice concerned this link's file and table and was taken in at once.
BOOL CDBMergeService::OnDatabaseChanged(CDBMerge& merge, void*, const void* noticeData) {
    if (!noticeData)
        return FALSE;
    const auto& notice = *static_cast<const DBCHANGENOTICE*>(noticeData);
    Link* link = Find(merge);
    if (!link || !CDBDocument::IsSameFile(notice.m_strDatabase, link->path) ||
        notice.m_strObject != link->table)
        return FALSE;
    if (link->range.mode != DBPrintRange::None) {
        // A print job walks the records: they are re-read when it ends.
        link->deferred.push_back(notice);
        // Nothing has changed yet, hence FALSE. ClearPrintRange sends the queued notice through
        // here again.
        return FALSE;
    }
    LONG current = merge.GetCurrentRecord();
    // A stored object may have new or renamed fields, which the old connection would not show. The
    // swap comes before the calls below, so that they reach the new recordset.
    if (notice.m_nCode == DBN_OBJECT_STORED)
        ReadStructureAgain(merge, *link, current);
    link->recordset->SetState(notice.m_nCode, current);
    link->recordset->EnsureSource(current);
    // A bound recordset follows the window's records and needs no reopening; an unbound one has to
    // read the table afresh.
    if (notice.m_nCode == DBN_RECORDS_CHANGED && link->recordset->IsOpen() &&
        !link->recordset->IsBound()) {
        // Re-read the table: records were added, changed or deleted.
        link->recordset->OpenSource(link->table, current);
    }
    merge.SetCurrentRecord(current);
    TakeWindowPosition(merge);
    return TRUE;
}

// ---- data sources and fields

namespace {

// The table or query of the file opens (read-only, as the merge link reads it).
BOOL SourceOpens(const CString& path, const CString& name) {
    if (path.IsEmpty() || name.IsEmpty())
        return FALSE;
    CDBPassword password;
    std::unique_ptr<CDaoDatabase> database;
    if (!DBOpenLinkConnection(path, password, FALSE, database))
        return FALSE;
    try {
        // A name that is no table is taken for a query. Opening one that does not exist throws,
        // and that is how the test fails.
        if (DBHasTable(database.get(), name)) {
            CDaoTableDef def(database.get());
            def.Open(name);
        } else {
            CDaoQueryDef query(database.get());
            query.Open(name);
        }
        return TRUE;
    } catch (CDaoException&) {
        return FALSE;
    }
}

} // namespace

// Refills the source with the columns whose type is in the mask, from the open document if there
// is one, else over a connection of its own.
BOOL DBBuildFieldList(CDBMergeList& source, DWORD typeMask) {
    // Emptied before anything can fail, so on FALSE the list holds no fields of an earlier table.
    source.RemoveAllFields();
    CDBCompositeFields* columns = nullptr;
    std::unique_ptr<CDBCompositeFields> owned;
    std::unique_ptr<CDaoDatabase> database;
    if (CDBDocument* doc = CDBDocument::FindByPath(source.GetDatabasePath())) {
        // The result may belong to the document or to the caller. It is put into the owning
        // pointer only in the second case; deleting the document's own columns would leave it with
        // a dangling pointer.
        columns = doc->GetCompositeFields(source.GetTableName());
        if (columns && !columns->IsOwnedByDocument())
            owned.reset(columns);
    }
    if (!columns) {
        CDBPassword password;
        if (!DBOpenLinkConnection(source.GetDatabasePath(), password, FALSE, database))
            return FALSE;
        owned = DBLoadCompositeFields(database.get(), source.GetTableName());
        columns = owned.get();
    }
    if (!columns)
        return FALSE;
    if (columns->IsOwnedByDocument())
        columns->RenderAll();
    const int count = columns->GetColumnCount();
    for (int column = 0; column < count; ++column) {
        CDaoFieldInfo info;
        if (!columns->GetColumnFieldInfo(column, info))
            continue;
        // Bit n of the mask admits type n: type 10, text in DAO, needs bit 0x400. The range is
        // tested first because a shift by a negative count or by 32 and more is undefined.
        if (info.m_strName.IsEmpty() || info.m_nType < 0 || info.m_nType > 31 ||
            !(typeMask & (DWORD(1) << info.m_nType)))
            continue;
        auto* field = new CDBMergeField;
        columns->FillMergeField(column, field);
        field->NewLinkIdentity();
        source.AddField(field);
    }
    return TRUE;
}

// Also opens the source as a trial, without a prompt, so a file that needs an unknown password is
// refused here.
BOOL CDBMergeService::CanAddSource(const CDBMerge& merge, const CDBMergeList& source) {
    return CanAddSource(merge, source.GetDatabasePath(), source.GetTableName()) &&
           SourceOpens(source.GetDatabasePath(), source.GetTableName());
}

// Saves what CopyFrom needs to go back, then links the source. A merge link on another table is
// reset and starts anew.
BOOL CDBMergeService::AddSource(CDBMerge& merge, const CDBMergeList& source) {
    SavedState saved;
    saved.wasEmpty = merge.IsEmpty();
    saved.table = merge.GetTableName();
    saved.current = merge.GetCurrentRecord();
    m_saved[&merge] = saved;
    const CString& path = source.GetDatabasePath();
    const CString& table = source.GetTableName();
    if (!merge.IsEmpty() && !CanAddSource(merge, path, table)) {
        // Another table or database: the link starts again with this one.
        Disconnect(merge);
        merge.Reset();
    }
    // A new source starts at its first record (Reset keeps the old position).
    if (merge.IsEmpty())
        merge.SetCurrentRecord(-1);
    return LinkSource(merge, path, table);
}

// Takes back an AddSource after which no field was linked; the second argument is not used.
// Without a saved state it does nothing, so a second call is harmless.
void CDBMergeService::CopyFrom(CDBMerge& merge, const CDBMergeList&) {
    auto it = m_saved.find(&merge);
    if (it == m_saved.end())
        return;
    // A copy, because the erase that follows destroys the entry.
    const SavedState saved = it->second;
    m_saved.erase(it);
    // A link that had a source kept it (AddSource only adds to the same
    // table); an empty one is emptied again.
    if (saved.wasEmpty && !merge.IsEmpty()) {
        Disconnect(merge);
        merge.Reset();
        merge.SetTableName(saved.table);
        merge.SetOpenSourceName("");
        merge.SetCurrentRecord(saved.current);
    }
}

// Finds the field with IsSameField, not by its name alone, and counts one more link on it, whether
// it was listed or is added now.
CDBMergeField* CDBMergeService::FindOrAddField(CDBMerge& merge, const CDBMergeField& info) {
    // A field was linked: the state before the insertion is no longer wanted.
    m_saved.erase(&merge);
    if (merge.IsEmpty())
        return nullptr;
    CDBMergeList& last = merge.GetSources().back();
    for (CDBMergeField* f : last.GetFields()) {
        if (f->IsSameField(info)) {
            f->CountLink();
            return f;
        }
    }
    auto* field = new CDBMergeField;
    field->Assign(info);
    field->NewLinkIdentity();
    field->CountLink();
    last.AddField(field);
    // The identities of the open table's fields must now reach its settings
    // table, so that the link survives closing the database.
    if (CDBDocument* doc = CDBDocument::FindByPath(merge.GetDatabasePath()))
        if (doc->GetCompositeFields() && doc->GetSourceName() == merge.GetTableName())
            doc->GetCompositeFields()->SetLinkMarks();
    return field;
}

CDBMergeField* CDBMergeService::LinkFieldByName(CDBMerge& merge, const CString& name) {
    if (name.IsEmpty())
        return nullptr;
    // Once there are aliases, they alone decide: a name without a matching alias gives null, even
    // if a field bears that very name.
    if (!merge.GetAliasNew().empty())
        return LinkFieldByAlias(merge, name);
    if (CDBMergeField* f = LinkFieldByName(static_cast<const CDBMerge&>(merge), name)) {
        f->CountLink();
        return f;
    }
    CDBMergeField* f = FindOrAddField(merge, name);
    if (f)
        f->CountLink();
    return f;
}

// Goes from new names to old: each column's present name is turned into its alias and compared
// with the name sought. The first match wins.
CDBMergeField* CDBMergeService::LinkFieldByAlias(CDBMerge& merge, const CString& name) {
    Link* link = Find(merge);
    if (!link || !link->composite || merge.IsEmpty())
        return nullptr;
    CDBCompositeFields& columns = *link->composite;
    const int count = columns.GetColumnCount();
    for (int column = 0; column < count; ++column) {
        CDaoFieldInfo info;
        if (!columns.GetColumnFieldInfo(column, info) || info.m_strName.IsEmpty() ||
            merge.AliasOf(info.m_strName) != name)
            continue;
        // Built before the list is searched, since IsSameField needs a complete field to compare
        // with. It is released again if the list already has it.
        auto* field = new CDBMergeField;
        columns.FillMergeField(column, field);
        CDBMergeList& last = merge.GetSources().back();
        for (CDBMergeField* listed : last.GetFields())
            if (listed->IsSameField(*field)) {
                field->Release();
                listed->CountLink();
                return listed;
            }
        field->NewLinkIdentity();
        field->CountLink();
        last.AddField(field);
        return field;
    }
    return nullptr;
}

// Returns 1 after a conversion, 0 if the user declines and -1 after a reported failure. The
// converter starts at the file's position, so the seek to the offset must come before Open.
int CDBMergeService::AddLegacySource(CDBMerge& merge, LPCTSTR legacyPath, DWORD offset,
                                     BOOL showDatabase) {
    const CString oldPath = legacyPath ? legacyPath : "";
    const CString newPath = DBMakeNewDatabaseName(oldPath);
    CString prompt;
    AfxFormatString2(prompt, IDP_DB_CONVERT_LEGACY, oldPath, newPath);
    if (AfxMessageBox(prompt, MB_OKCANCEL | MB_ICONQUESTION, IDP_DB_CONVERT_LEGACY) != IDOK)
        return 0;
    // The converter fills the merge link's aliases as it works. They are cleared on failure,
    // because LinkFieldByName would otherwise look up names by a table that was never linked.
    auto fail = [&] {
        merge.ClearAliases();
        CString message;
        AfxFormatString1(message, IDP_DB_LEGACY_FAILED, oldPath);
        AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION, IDP_DB_LEGACY_FAILED);
        return -1;
    };
    CDBLegacyConverter converter(&merge);
    {
        CFile file;
        try {
            if (!file.Open(oldPath, CFile::modeRead | CFile::shareDenyWrite))
                return fail();
            file.Seek(LONG(offset), CFile::begin);
        } catch (CException&) {
            return fail();
        }
        converter.Open(&file, newPath);
        if (!converter.ReadFile() || !converter.Convert())
            return fail();
    }
    // The new database is complete: the label links to its table.
    if (!LinkSource(merge, newPath, converter.GetTableName()))
        return fail();
    // The link already stands, so the result is 1 even if no window can be shown.
    if (showDatabase)
        ConnectShowingDatabase(merge, newPath);
    return 1;
}

// Works through the open document; with the database closed or the merge link empty it returns
// FALSE.
BOOL CDBMergeService::SetDocumentWriteProtect(CDBMerge& merge, BOOL protect) {
    if (merge.IsEmpty())
        return FALSE;
    CDBDocument* doc = CDBDocument::FindByPath(merge.GetDatabasePath());
    return doc ? doc->SetWriteProtect(protect) : FALSE;
}

// ---- printing

BOOL CDBMergeService::SetPrintRange(CDBMerge& merge, const DBPrintRange* range) {
    Link* link = Find(merge);
    // No link or no range is not an error: there is nothing to set, and a range set earlier stays.
    if (!link || !range)
        return TRUE;
    // Starts from a fresh range and takes over mode and limits alone, so the walk does not inherit
    // the caller's position.
    link->range = DBPrintRange{};
    link->range.mode = range->mode;
    link->range.from = range->from;
    link->range.to = range->to;
    link->range.position = 0;
    return TRUE;
}

LONG CDBMergeService::GetPrintCount(const CDBMerge& merge, const DBPrintRange* range) {
    // Bound, the recordset follows the database window and has none of its own.
    CDBRecordset* rs = GetRecordset(merge);
    return rs ? LONG(rs->GetPrintCount(range)) : 0;
}

// During a print range the walk keeps its place in the range and the merge link's record stays
// put; otherwise the merge link follows the recordset.
BOOL CDBMergeService::MoveFirst(CDBMerge& merge) {
    Link* link = Find(merge);
    if (!link)
        return FALSE;
    DBPrintRange* range = link->range.mode == DBPrintRange::None ? nullptr : &link->range;
    if (!link->recordset->MoveFirst(range))
        return FALSE;
    if (!range)
        merge.SetCurrentRecord(link->recordset->GetPosition());
    return TRUE;
}

// Advances the same range object that MoveFirst started, which CurrentValue also reads through.
// FALSE leaves the merge link's record unchanged.
BOOL CDBMergeService::MoveNext(CDBMerge& merge) {
    Link* link = Find(merge);
    if (!link)
        return FALSE;
    DBPrintRange* range = link->range.mode == DBPrintRange::None ? nullptr : &link->range;
    if (!link->recordset->MoveNext(range))
        return FALSE;
    if (!range)
        merge.SetCurrentRecord(link->recordset->GetPosition());
    return TRUE;
}

void CDBMergeService::ClearPrintRange(CDBMerge& merge) {
    Link* link = Find(merge);
    if (!link)
        return;
    // The range must be cleared before the notices are replayed, or OnDatabaseChanged would queue
    // them again.
    link->range = DBPrintRange{};
    link->range.position = 0;
    // Notices that came while the job walked the records are taken in now.
    std::vector<DBCHANGENOTICE> deferred;
    // Swapped into a local, so the loop does not run over a list that the handler can append to.
    deferred.swap(link->deferred);
    for (const DBCHANGENOTICE& notice : deferred)
        OnDatabaseChanged(merge, nullptr, &notice);
}

LONG CDBMergeService::GetRecordCount(const CDBMerge& merge) {
    // The cast selects the const overload; without it this method would call itself without end.
    return LONG(static_cast<const CDBMergeService*>(this)->GetRecordCount(merge));
}
