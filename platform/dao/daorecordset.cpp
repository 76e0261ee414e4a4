/*
 * Moves through and edits records over SQLite in one of two modes that OpenStatement picks: a
 * keyset of row ids from one table, with rows fetched when needed, or a full copy of the result in
 * memory, which takes no edits. The current position indexes the key list and a parallel list of
 * deletion flags, so a deleted record keeps its slot and is stepped over. Reads go from the field
 * getters through LoadCurrent to a cached window of rows. Edits start with AddNew or Edit, collect
 * values in an edit buffer with changed marks, and reach the file through Update, which runs the
 * rule, key and relation checks around the write. A rollback can revive or remove rows, so moves
 * and reads first bring the flags up to date.
 */
#include "platform/dao/daorecordset.h"

#include "platform/core/dbcs.h"
#include "platform/dao/daoimpl.h"

#include <cmath>
#include <cstring>

using namespace zvdao;

// Describes one field of the open recordset; its index is shared by the current row, the edit
// buffer and the changed marks.
struct CDaoRecordset::Column {
    CString name;
    CDaoFieldInfo info; // m_nType 0 for a computed column of a snapshot
    // True for columns taken from the catalog in keyed mode; GetFieldInfo drops the updatable
    // attribute where it is false.
    bool stored = false;
};

namespace zvdao {

// Null is settled before the type is looked at, so a Null in a Boolean or number column does not
// turn into False or 0. Type 0 skips the field conversions and goes by the storage class of the
// cell.
COleVariant ReadValue(sqlite3_stmt* st, int c, short type) {
    int sc = sqlite3_column_type(st, c);
    if (sc == SQLITE_NULL)
        return COleVariant::Null();
    switch (type) {
    case dbBoolean:
        return COleVariant::Bool(sqlite3_column_int64(st, c) != 0);
    case dbByte:
        return COleVariant::Byte(BYTE(sqlite3_column_int64(st, c)));
    case dbInteger:
        return COleVariant::Short(short(sqlite3_column_int64(st, c)));
    case dbLong:
        return COleVariant::Long(LONG(sqlite3_column_int64(st, c)));
    case dbCurrency:
        // The integer is handed over still scaled by 10 000: an amount of 12.5 is stored, and
        // returned here, as 125000.
        return COleVariant::Currency(sqlite3_column_int64(st, c));
    case dbSingle:
        return COleVariant::Single(float(sqlite3_column_double(st, c)));
    case dbDouble:
        return COleVariant::Double(sqlite3_column_double(st, c));
    case dbDate:
        return COleVariant::Date(sqlite3_column_double(st, c));
    case dbText:
    case dbMemo: {
        // The text pointer is requested before the byte count, so that the count is that of the
        // UTF-8 form.
        const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        return COleVariant(FromUtf8(p, size_t(sqlite3_column_bytes(st, c))));
    }
    case dbBinary:
    case dbLongBinary:
    case dbGUID: {
        const BYTE* p = static_cast<const BYTE*>(sqlite3_column_blob(st, c));
        int n = sqlite3_column_bytes(st, c);
        return COleVariant::Bytes(std::vector<BYTE>(p, p + n));
    }
    default:
        switch (sc) {
        case SQLITE_INTEGER: {
            long long v = sqlite3_column_int64(st, c);
            // Integers that fit 32 bits become Long and larger ones Double: 7 gives a Long,
            // 3000000000 gives a Double.
            if (v >= INT32_MIN && v <= INT32_MAX)
                return COleVariant::Long(LONG(v));
            return COleVariant::Double(double(v));
        }
        case SQLITE_FLOAT:
            return COleVariant::Double(sqlite3_column_double(st, c));
        case SQLITE_TEXT: {
            const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            return COleVariant(FromUtf8(p, size_t(sqlite3_column_bytes(st, c))));
        }
        default: {
            const BYTE* p = static_cast<const BYTE*>(sqlite3_column_blob(st, c));
            int n = sqlite3_column_bytes(st, c);
            return COleVariant::Bytes(std::vector<BYTE>(p, p + n));
        }
        }
    }
}

// Writes a variant in the form ReadValue expects back, so a value survives a round trip through
// the file. The variant's own type decides the form, not the field's, so callers convert to the
// field type beforehand, as SetFieldValue does.
void BindValue(Stmt& st, int i, const COleVariant& v, bool stable) {
    if (stable && v.vt == VT_BSTR && IsAscii(v.strVal.c_str(), size_t(v.strVal.GetLength()))) {
        // SQLITE_STATIC makes SQLite use the caller's buffer without copying it, so the string
        // must stay alive and unchanged until the statement is done with it. ASCII text qualifies
        // because its bytes are already valid UTF-8; other text has to be converted and takes the
        // ordinary path below.
        sqlite3_bind_text(st.get(), i, v.strVal.c_str(), v.strVal.GetLength(), SQLITE_STATIC);
        return;
    }
    switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL:
        st.BindNull(i);
        break;
    case VT_BOOL:
        // True is stored as -1, so criteria that compare a Boolean with -1 match; ReadValue
        // accepts any non-zero value as True.
        st.Bind(i, (long long)(v.boolVal ? -1 : 0));
        break;
    case VT_UI1:
        st.Bind(i, (long long)v.bVal);
        break;
    case VT_I2:
        st.Bind(i, (long long)v.iVal);
        break;
    case VT_I4:
        st.Bind(i, (long long)v.lVal);
        break;
    case VT_CY:
        st.Bind(i, (long long)v.cyVal.int64);
        break;
    case VT_R4:
        st.Bind(i, double(v.fltVal));
        break;
    case VT_R8:
        st.Bind(i, v.dblVal);
        break;
    case VT_DATE:
        st.Bind(i, v.date);
        break;
    case VT_BSTR:
        st.BindText(i, v.strVal);
        break;
    case VT_BYTES:
        st.BindBlob(i, v.bytes);
        break;
    default:
        st.BindNull(i);
        break;
    }
}

} // namespace zvdao

namespace {
// Number of rows fetched in one go. OpenStatement writes this many placeholders and LoadCurrent
// binds this many, so both must use the constant.
constexpr int kBatch = 64;

Db& DbOf(CDaoDatabase* db) {
    if (!db || !db->Impl())
        DaoThrow(daoerr::InvalidOperation, "The database is not open.");
    return *db->Impl();
}

// Gives the variant type that SetFieldValue and AddNew convert to. Types not listed fall to bytes;
// SetFieldValue handles the binary and GUID types before it gets here.
VARTYPE VarTypeOf(short type) {
    switch (type) {
    case dbBoolean:
        return VT_BOOL;
    case dbByte:
        return VT_UI1;
    case dbInteger:
        return VT_I2;
    case dbLong:
        return VT_I4;
    case dbCurrency:
        return VT_CY;
    case dbSingle:
        return VT_R4;
    case dbDouble:
        return VT_R8;
    case dbDate:
        return VT_DATE;
    case dbText:
    case dbMemo:
        return VT_BSTR;
    default:
        return VT_BYTES;
    }
}

// Counts characters, not bytes: two ASCII letters and one double-byte character take 4 bytes and
// count as 3. Text field sizes are checked against this number.
int CharCount(const CString& s) {
    int n = 0;
    for (const char* p = s.c_str(); *p; p = CharNext(p))
        ++n;
    return n;
}

// Writes the key lowest byte first by shifting, so the result does not depend on the machine's
// byte order. Key 258 gives 2, 1 and six zeros; SetBookmark reverses it.
std::vector<BYTE> KeyBytes(long long k) {
    std::vector<BYTE> b(8);
    for (int i = 0; i < 8; ++i)
        b[size_t(i)] = BYTE((unsigned long long)k >> (8 * i));
    return b;
}

// Tells a rule that needs the field name put in front, such as ">0" or "Between 1 And 9", from one
// that is a bare value. The keywords carry a trailing space or parenthesis so that a word such as
// "INDEX" is not taken for IN.
bool StartsWithOperator(const CString& rule) {
    CString r = rule;
    r.TrimLeft();
    if (r.IsEmpty())
        return false;
    char c = r[0];
    if (c == '=' || c == '<' || c == '>')
        return true;
    CString up = r;
    up.MakeUpper();
    for (const char* kw : {"LIKE ", "BETWEEN ", "IN ", "IN(", "IS ", "NOT "})
        if (up.Left(int(std::strlen(kw))) == kw)
            return true;
    return false;
}
// The table's validation rule over the record as written (row id rowid),
// evaluated by the layer's criteria translator inside the caller's savepoint:
// a rule that comes out False refuses the record with error 3316 and the
// table's validation text; Null (a rule over empty fields) lets it pass.
} // namespace

namespace zvdao {
// A rule translated and prepared once; its parameters are bound at each use.
struct CompiledRule {
    std::shared_ptr<Stmt> st;
    std::vector<Param> params;
};
} // namespace zvdao

// Translates and prepares a rule on first use and returns the kept statement afterwards. A hit
// ignores the other arguments, so the key must identify the whole SQL: callers build it from a
// kind letter, the name and the rule text, and a changed rule therefore gets a statement of its
// own. The reference holds until Close empties the map.
CompiledRule& CDaoRecordset::Rule(const std::string& key, const std::string& sqlHead,
                                  const CString& criteria, const std::string& sqlTail) {
    auto it = m_rules.find(key);
    if (it != m_rules.end())
        return *it->second;
    Db& d = DbOf(m_pDatabase);
    Translated tr = TranslateCriteria(d, criteria, d.FindTable(m_name));
    auto rule = std::make_shared<CompiledRule>();
    rule->st = std::make_shared<Stmt>(d.h, sqlHead + tr.sql + sqlTail);
    rule->params = std::move(tr.params);
    return *m_rules.emplace(key, std::move(rule)).first->second;
}

// Must run after the row has been written, because it reads the stored record by row id. That way
// columns outside the recordset take part in the rule too. It throws to refuse, and the caller's
// savepoint then takes the write back.
void CDaoRecordset::CheckTableRule(const TableDef& t, long long rowid) {
    if (t.validationRule.IsEmpty())
        return;
    CompiledRule& rule = Rule("T" + ToUtf8(t.name) + "\n" + ToUtf8(t.validationRule), "SELECT (",
                              t.validationRule, ") FROM " + QuoteIdent(t.name) + " WHERE rowid=?");
    Stmt& st = *rule.st;
    st.Reset();
    BindParams(st, rule.params);
    // The rule's own parameters stand in the SELECT list, before the WHERE, so the row id comes
    // after them: with two rule parameters it is number 3.
    st.Bind(int(rule.params.size()) + 1, rowid);
    // A refusal needs a row whose result is not Null and equals 0. A Null result or a missing row
    // passes.
    const bool refused = st.Step() && !st.IsNull(0) && st.Int(0) == 0;
    st.Reset();
    if (refused)
        DaoThrow(daoerr::ValidationRule,
                 t.validationText.IsEmpty()
                     ? CString("One or more values are prohibited by the validation rule set "
                               "for the table.")
                     : t.validationText);
}

CDaoRecordset::CDaoRecordset(CDaoDatabase* database) : m_pDatabase(database) {}
CDaoRecordset::~CDaoRecordset() {
    Close();
}

void CDaoRecordset::CheckOpen() const {
    if (!m_open)
        DaoThrow(daoerr::InvalidOperation, "The recordset is not open.");
}

// The text is tried as a table name, then as a stored query name, and finally as SQL. Blank text
// is a syntax error.
void CDaoRecordset::Open(int openType, const char* sql, int options) {
    if (m_open)
        Close();
    Db& d = DbOf(m_pDatabase);
    CString s(sql ? sql : "");
    s.Trim();
    if (s.IsEmpty())
        DaoThrow(daoerr::SyntaxError);
    if (TableDef* t = d.FindTable(s)) {
        OpenStatement("SELECT * FROM [" + t->name + "]", openType, options);
        return;
    }
    if (QueryDef* q = d.FindQuery(s)) {
        m_name = q->name;
        OpenStatement(q->sql, openType, options);
        // Set again because the keyed path of OpenStatement replaces the name with that of the
        // table.
        m_name = q->name;
        return;
    }
    OpenStatement(s, openType, options);
}

void CDaoRecordset::Open(CDaoTableDef* tableDef, int openType, int options) {
    if (!tableDef || !tableDef->IsOpen())
        DaoThrow(daoerr::InvalidOperation);
    m_pDatabase = tableDef->m_pDatabase;
    if (m_open)
        Close();
    OpenStatement("SELECT * FROM [" + tableDef->GetName() + "]",
                  openType == dbOpenTable ? dbOpenTable : openType, options);
}

void CDaoRecordset::Open(CDaoQueryDef* queryDef, int openType, int options) {
    if (!queryDef || !queryDef->IsOpen())
        DaoThrow(daoerr::InvalidOperation);
    m_pDatabase = queryDef->m_pDatabase;
    if (m_open)
        Close();
    // There is no way here to supply values, so a query that declares parameters is refused before
    // it is run.
    if (queryDef->GetParameterCount() > 0)
        DaoThrow(3061, "The query expects parameters.");
    // A query cannot be opened as a table type, so that request becomes a dynaset.
    OpenStatement(queryDef->GetSQL(), openType == dbOpenTable ? dbOpenDynaset : openType, options);
    m_name = queryDef->GetName();
}

// Translates first, so that a statement that cannot be read throws before the state of the
// recordset is touched. It then clears what an earlier opening left and takes one of the two
// modes.
void CDaoRecordset::OpenStatement(const CString& sql, int openType, int options) {
    Db& d = DbOf(m_pDatabase);
    Translated tr = TranslateStatement(d, sql);
    m_sql = sql;
    m_type = openType;
    m_options = options;
    m_columns.clear();
    m_keys.clear();
    m_deleted.clear();
    m_rows.clear();
    m_deletedCount = 0;
    m_keyIndexValid = false;
    m_findValid = false;
    m_fetch.reset();
    m_fetchBatch.reset();
    m_cache.clear();
    m_editMode = dbEditNone;
    m_lastModified = -1;
    // Keyed mode needs rows that can be found again by row id, so it takes one table and plain
    // columns or a star. Joins, expressions and requested snapshots go to the copying branch.
    if (tr.singleTable && (tr.selectStar || tr.plainColumns) && openType != dbOpenSnapshot) {
        TableDef* t = d.FindTable(tr.table);
        m_keyed = true;
        m_name = t->name;
        if (tr.selectStar) {
            for (auto& f : t->fields)
                m_columns.push_back({f.m_strName, f, true});
        } else {
            for (auto& c : tr.columns)
                if (const CDaoFieldInfo* f = t->Field(c))
                    m_columns.push_back({f->m_strName, *f, true});
        }
        std::string where = tr.where;
        std::vector<Param> params = tr.whereParams;
        // The filter narrows the statement's own condition: a WHERE of A and a filter of B give
        // (A) AND (B). The parentheses keep an OR inside either part from spilling over, and the
        // filter's parameters are appended in the same order as its text.
        if (!m_strFilter.IsEmpty()) {
            Translated f = TranslateCriteria(d, m_strFilter, t);
            where = where.empty() ? f.where : "(" + where + ") AND (" + f.where + ")";
            params.insert(params.end(), f.params.begin(), f.params.end());
        }
        std::string order = tr.orderBy;
        std::vector<Param> orderParams = tr.orderParams;
        // The sort text is run through the translator as the ORDER BY of a throwaway SELECT, from
        // which just the ordering is taken. It replaces the statement's own ordering rather than
        // adding to it.
        if (!m_strSort.IsEmpty()) {
            Translated o =
                TranslateStatement(d, "SELECT * FROM [" + t->name + "] ORDER BY " + m_strSort);
            order = o.orderBy;
            orderParams = o.orderParams;
        }
        m_keysetSql = "SELECT rowid FROM " + QuoteIdent(t->name);
        if (!where.empty())
            m_keysetSql += " WHERE " + where;
        // The row id is the last sort key, so records with equal sort values keep a fixed order
        // between runs. Without any ordering it is the sole key.
        m_keysetSql += " ORDER BY " + (order.empty() ? std::string("rowid") : order + ", rowid");
        m_keysetParams.clear();
        // ORDER BY follows WHERE in the SQL, so its parameters must follow the WHERE parameters in
        // the list.
        params.insert(params.end(), orderParams.begin(), orderParams.end());
        // Parameters are kept in their bound form; numbers as their exact bytes.
        m_keysetParams.clear();
        // A leading letter marks the kind: T is followed by the text, R by the eight raw bytes of
        // the double. LoadKeyset decodes them, and raw bytes avoid the rounding that printing a
        // number could bring.
        for (auto& p : params) {
            if (p.kind == Param::Text) {
                m_keysetParams.push_back("T" + p.text);
            } else {
                std::string r(1 + sizeof(double), 'R');
                std::memcpy(&r[1], &p.real, sizeof(double));
                m_keysetParams.push_back(r);
            }
        }
        std::string cols;
        for (auto& c : m_columns)
            cols += (cols.empty() ? "" : ", ") + QuoteIdent(c.info.m_strName);
        // Single-row fetch, which LoadCurrent falls back on when the batch does not deliver the
        // wanted record. Its columns start at 0, those of the batch at 1 because the row id comes
        // first there.
        m_fetch = std::make_shared<Stmt>(d.h, "SELECT " + cols + " FROM " + QuoteIdent(t->name) +
                                                  " WHERE rowid=?");
        std::string in = "?";
        for (int i = 1; i < kBatch; ++i)
            in += ",?";
        m_fetchBatch =
            std::make_shared<Stmt>(d.h, "SELECT rowid, " + cols + " FROM " + QuoteIdent(t->name) +
                                            " WHERE rowid IN (" + in + ")");
        m_cache.clear();
        m_open = true;
        LoadKeyset();
    } else {
        m_keyed = false;
        // A name set by the caller, such as that of a stored query, is kept; otherwise a single
        // table lends its name.
        if (m_name.IsEmpty())
            m_name = tr.singleTable ? tr.table : CString();
        std::string q = tr.sql;
        Stmt st(d.h, q);
        BindParams(st, tr.params);
        int n = sqlite3_column_count(st.get());
        std::vector<short> types(static_cast<size_t>(n));
        for (int c = 0; c < n; ++c) {
            Column col;
            const char* nm = sqlite3_column_name(st.get(), c);
            col.name = FromUtf8(nm, std::strlen(nm));
            col.info.m_strName = col.name;
            types[size_t(c)] = TypeOfDeclared(sqlite3_column_decltype(st.get(), c));
            col.info.m_nType = types[size_t(c)];
            m_columns.push_back(col);
        }
        // The whole result is copied now, so later changes to the tables do not show and no
        // statement stays open on them.
        while (st.Step()) {
            std::vector<COleVariant> row;
            row.reserve(size_t(n));
            for (int c = 0; c < n; ++c)
                row.push_back(ReadValue(st.get(), c, types[size_t(c)]));
            m_rows.push_back(std::move(row));
        }
        // Computed columns take the type of their first non-Null value.
        for (int c = 0; c < n; ++c) {
            if (m_columns[size_t(c)].info.m_nType)
                continue;
            // Fallback for a column that holds nothing but Nulls. Otherwise the first value
            // decides: Null, then 7, gives dbLong. The reported type changes, the values already
            // read do not.
            short t = dbDouble;
            for (auto& r : m_rows) {
                const COleVariant& v = r[size_t(c)];
                if (v.vt == VT_NULL)
                    continue;
                t = v.vt == VT_I4      ? dbLong
                    : v.vt == VT_BSTR  ? dbMemo
                    : v.vt == VT_BYTES ? dbLongBinary
                                       : dbDouble;
                break;
            }
            m_columns[size_t(c)].info.m_nType = t;
        }
        // Here a key is the row's index in m_rows, which lets the movement and bookmark code serve
        // both modes. LoadCurrent relies on this.
        for (size_t i = 0; i < m_rows.size(); ++i)
            m_keys.push_back((long long)i);
        m_deleted.assign(m_keys.size(), 0);
        m_open = true;
        m_pos = -1;
        m_bof = m_eof = m_keys.empty();
        m_currentDeleted = false;
        m_currentLoaded = false;
        if (!m_keys.empty()) {
            m_pos = 0;
            m_bof = m_eof = false;
        }
    }
}

// Brings the deletion flags in line with the file after a rollback. It is const and casts that
// away because it is called lazily from const getters; the rollback counter makes it a cheap
// comparison when nothing happened.
void CDaoRecordset::RestoreRolledBack() const {
    if (!m_open || !m_keyed || !m_pDatabase || !m_pDatabase->Impl())
        return;
    Db& d = *m_pDatabase->Impl();
    if (d.rollbacks == m_rollbacksSeen)
        return;
    auto* self = const_cast<CDaoRecordset*>(this);
    self->m_rollbacksSeen = d.rollbacks;
    // With no deleted slots and no records added since loading, a rollback cannot have changed
    // which slots are live.
    if (m_deletedCount == 0 && m_keys.size() <= m_loadedKeys)
        return;
    Stmt st(d.h, "SELECT 1 FROM " + QuoteIdent(m_name) + " WHERE rowid=?");
    for (size_t i = 0; i < m_keys.size(); ++i) {
        // Records read with the keyset only come back; records added since
        // may also have gone with the rollback.
        bool added = i >= m_loadedKeys;
        // Example: three records were loaded, slot 1 was deleted and slot 3 was added. After a
        // rollback slots 0 and 2 are skipped; slot 1 is found in the file and revived; slot 3 is
        // not found and gets flagged as deleted.
        if (!m_deleted[i] && !added)
            continue;
        st.Reset();
        st.Bind(1, m_keys[i]);
        bool exists = st.Step();
        if (exists && m_deleted[i]) {
            self->m_deleted[i] = 0;
            --self->m_deletedCount;
            if (long(i) == m_pos)
                self->m_currentDeleted = false;
        } else if (!exists && !m_deleted[i]) {
            self->m_deleted[i] = 1;
            ++self->m_deletedCount;
            if (long(i) == m_pos)
                self->m_currentDeleted = true;
        }
    }
    // The found set and the loaded row may describe data that the rollback undid, so they are
    // built again when next needed.
    self->m_keyIndexValid = false;
    self->m_findValid = false;
    self->m_currentLoaded = false;
}

// Reads the ordered row ids and nothing else of the rows, then places the position on the first
// record, or on both BOF and EOF when there is none.
void CDaoRecordset::LoadKeyset() {
    Db& d = DbOf(m_pDatabase);
    // Taken before the read: rollbacks up to this point are already reflected in the keys and need
    // no later check.
    m_rollbacksSeen = d.rollbacks;
    Stmt st(d.h, m_keysetSql);
    int i = 1;
    for (auto& p : m_keysetParams) {
        if (p[0] == 'T') {
            st.Bind(i++, p.substr(1));
        } else {
            double v = 0;
            std::memcpy(&v, p.data() + 1, sizeof v);
            st.Bind(i++, v);
        }
    }
    m_keys.clear();
    while (st.Step())
        m_keys.push_back(st.Int(0));
    // Marks the border between slots read here and slots that InsertRecord appends;
    // RestoreRolledBack treats the two differently.
    m_loadedKeys = m_keys.size();
    m_deleted.assign(m_keys.size(), 0);
    m_deletedCount = 0;
    m_keyIndexValid = false;
    m_findValid = false;
    m_currentDeleted = false;
    m_currentLoaded = false;
    m_pos = m_keys.empty() ? -1 : 0;
    m_bof = m_eof = m_keys.empty();
}

// Drops the kept statements along with the rows and also abandons an edit in progress. The SQL
// text, type and options survive; the name does not. Calling it on a closed recordset does no
// harm.
void CDaoRecordset::Close() {
    m_open = false;
    m_fetch.reset();
    m_fetchBatch.reset();
    m_cache.clear();
    m_columns.clear();
    m_keys.clear();
    m_deleted.clear();
    m_rows.clear();
    m_current.clear();
    m_edit.clear();
    m_editMode = dbEditNone;
    m_name.Empty();
    m_keyIndex.clear();
    m_keyIndexValid = false;
    m_findValid = false;
    m_insert.reset();
    m_insertTable.Empty();
    m_insertColumns.clear();
    m_rules.clear();
}

// Runs the same statement again, with the filter and sort as they are set now, and lands on the
// first record.
void CDaoRecordset::Requery() {
    CheckOpen();
    // Copied because Close empties the name and OpenStatement assigns to the members it would
    // otherwise be reading from.
    CString sql = m_sql, name = m_name;
    int type = m_type, options = m_options;
    Close();
    OpenStatement(sql, type, options);
    if (!name.IsEmpty())
        m_name = name;
}

BOOL CDaoRecordset::CanUpdate() const {
    // An in-memory copy has no row ids to write back to, so keyed mode is required; a read-only
    // option or database also rules out changes.
    return m_open && m_keyed && m_type != dbOpenSnapshot && !(m_options & dbReadOnly) &&
           m_pDatabase && m_pDatabase->CanUpdate();
}
BOOL CDaoRecordset::CanAppend() const {
    return CanUpdate();
}

BOOL CDaoRecordset::IsBOF() const {
    CheckOpen();
    return m_bof;
}
BOOL CDaoRecordset::IsEOF() const {
    CheckOpen();
    return m_eof;
}

// Common gate for methods that need a record. A slot deleted while current gives 3167 rather than
// "no current record", since the position is still held there for the next move.
void CDaoRecordset::CheckCurrent() const {
    CheckOpen();
    // Comes before the tests because a rollback may have revived the current record or removed it.
    RestoreRolledBack();
    if (m_bof || m_eof || m_pos < 0 || m_pos >= long(m_keys.size()))
        DaoThrow(daoerr::NoCurrentRecord);
    if (m_currentDeleted)
        DaoThrow(3167);
}

long long CDaoRecordset::CurrentKey() const {
    CheckCurrent();
    return m_keys[size_t(m_pos)];
}

// Finds the first slot not flagged as deleted. Any edit in progress is dropped without being
// saved, as in the other moves. When no record is left it sets both BOF and EOF and throws.
void CDaoRecordset::MoveFirst() {
    CheckOpen();
    RestoreRolledBack();
    if (m_editMode != dbEditNone)
        CancelUpdate();
    m_currentLoaded = false;
    m_currentDeleted = false;
    for (long i = 0; i < long(m_keys.size()); ++i)
        if (!m_deleted[size_t(i)]) {
            m_pos = i;
            m_bof = m_eof = false;
            return;
        }
    m_pos = -1;
    m_bof = m_eof = true;
    DaoThrow(daoerr::NoCurrentRecord);
}

void CDaoRecordset::MoveLast() {
    CheckOpen();
    RestoreRolledBack();
    if (m_editMode != dbEditNone)
        CancelUpdate();
    m_currentLoaded = false;
    m_currentDeleted = false;
    // Scans from the end, so deleted records at the tail are passed over.
    for (long i = long(m_keys.size()) - 1; i >= 0; --i)
        if (!m_deleted[size_t(i)]) {
            m_pos = i;
            m_bof = m_eof = false;
            return;
        }
    m_pos = -1;
    m_bof = m_eof = true;
    DaoThrow(daoerr::NoCurrentRecord);
}

void CDaoRecordset::MoveNext() {
    Move(1);
}
void CDaoRecordset::MovePrev() {
    Move(-1);
}

// Counts live records, not slots. With five slots, slot 2 deleted and the position at 1, Move(2)
// steps over 2, counts 3 and stops at 4. Running off an end is no error and sets BOF or EOF;
// moving further from there is.
void CDaoRecordset::Move(long rows) {
    CheckOpen();
    RestoreRolledBack();
    // The refusals come before the edit is cancelled, so a move that cannot start leaves the edit
    // in place.
    if (rows > 0 && m_eof)
        DaoThrow(daoerr::NoCurrentRecord);
    if (rows < 0 && m_bof)
        DaoThrow(daoerr::NoCurrentRecord);
    if (m_editMode != dbEditNone)
        CancelUpdate();
    // Move(0) stays put but forgets the loaded row, so that the next read goes through LoadCurrent
    // again.
    if (rows == 0) {
        CheckCurrent();
        m_currentLoaded = false;
        return;
    }
    long pos = m_pos;
    long n = long(m_keys.size());
    // BOF and EOF count as the slots just outside the list, so one step from either lands on the
    // nearest live record.
    if (m_bof)
        pos = -1;
    if (m_eof)
        pos = n;
    long step = rows > 0 ? 1 : -1;
    long left = rows > 0 ? rows : -rows;
    m_currentLoaded = false;
    m_currentDeleted = false;
    while (left > 0) {
        pos += step;
        if (pos < 0 || pos >= n)
            break;
        if (!m_deleted[size_t(pos)])
            --left;
    }
    if (pos >= n) {
        m_pos = n;
        m_eof = true;
        // Past the end, BOF is also true when all slots are deleted, which is how an empty
        // recordset reports itself.
        m_bof = n == m_deletedCount;
        return;
    }
    if (pos < 0) {
        m_pos = -1;
        m_bof = true;
        m_eof = n == m_deletedCount;
        return;
    }
    m_pos = pos;
    m_bof = m_eof = false;
}

long CDaoRecordset::GetRecordCount() const {
    CheckOpen();
    RestoreRolledBack();
    return long(m_keys.size()) - m_deletedCount;
}

// Gives the zero-based rank among live records, or -1 without a current one. At slot 2 with slot 0
// deleted the answer is 1; with no deletions the slot number itself serves.
long CDaoRecordset::GetAbsolutePosition() const {
    CheckOpen();
    RestoreRolledBack();
    if (m_bof || m_eof || m_pos < 0 || m_currentDeleted)
        return -1;
    if (m_deletedCount == 0)
        return m_pos;
    long live = 0;
    for (long i = 0; i < m_pos; ++i)
        if (!m_deleted[size_t(i)])
            ++live;
    return live;
}

void CDaoRecordset::SetAbsolutePosition(long position) {
    CheckOpen();
    RestoreRolledBack();
    // The upper bound is the live count, which guarantees that the loop below finds its slot.
    if (position < 0 || position >= GetRecordCount())
        DaoThrow(3001, "Invalid argument.");
    if (m_editMode != dbEditNone)
        CancelUpdate();
    long live = -1;
    for (long i = 0; i < long(m_keys.size()); ++i) {
        if (m_deleted[size_t(i)])
            continue;
        if (++live == position) {
            m_pos = i;
            m_bof = m_eof = false;
            m_currentDeleted = false;
            m_currentLoaded = false;
            return;
        }
    }
}

// Builds the key-to-slot map when first asked, then reuses it until the key list is reloaded or a
// rollback is noticed. InsertRecord adds to a valid map instead of discarding it. Returns -1 for
// an unknown key.
long CDaoRecordset::FindIndexOfKey(long long key) const {
    if (!m_keyIndexValid) {
        m_keyIndex.clear();
        m_keyIndex.reserve(m_keys.size());
        for (size_t i = 0; i < m_keys.size(); ++i)
            m_keyIndex.emplace(m_keys[i], long(i));
        m_keyIndexValid = true;
    }
    auto it = m_keyIndex.find(key);
    return it == m_keyIndex.end() ? -1 : it->second;
}

// A bookmark is the key and not the position. In keyed mode it therefore still finds the record
// after Requery, provided the record is in the new keyset.
COleVariant CDaoRecordset::GetBookmark() {
    return COleVariant::Bytes(KeyBytes(CurrentKey()));
}

void CDaoRecordset::SetBookmark(const COleVariant& bookmark) {
    CheckOpen();
    RestoreRolledBack();
    // Checks the form before decoding: anything but exactly eight bytes cannot have come from
    // KeyBytes.
    if (bookmark.vt != VT_BYTES || bookmark.bytes.size() != 8)
        DaoThrow(3159, "Not a valid bookmark.");
    unsigned long long k = 0;
    for (int i = 0; i < 8; ++i)
        k |= (unsigned long long)bookmark.bytes[size_t(i)] << (8 * i);
    long idx = FindIndexOfKey((long long)k);
    if (idx < 0)
        DaoThrow(3159, "Not a valid bookmark.");
    // A deleted record still has its slot, so the key is found and gets its own error.
    if (m_deleted[size_t(idx)])
        DaoThrow(3167);
    if (m_editMode != dbEditNone)
        CancelUpdate();
    m_pos = idx;
    m_bof = m_eof = false;
    m_currentDeleted = false;
    m_currentLoaded = false;
}

COleVariant CDaoRecordset::GetLastModifiedBookmark() const {
    CheckOpen();
    // Holds -1 until an insert or update succeeds after opening.
    if (m_lastModified < 0)
        DaoThrow(daoerr::NoCurrentRecord);
    return COleVariant::Bytes(KeyBytes(m_lastModified));
}

short CDaoRecordset::GetFieldCount() const {
    CheckOpen();
    return short(m_columns.size());
}

int CDaoRecordset::ColumnIndex(const char* name) const {
    CString n(name);
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (SameName(m_columns[i].name, n))
            return int(i);
    // "[name]" is accepted too.
    if (n.GetLength() > 2 && n[0] == '[' && n[n.GetLength() - 1] == ']')
        return ColumnIndex(n.Mid(1, n.GetLength() - 2));
    DaoThrow(daoerr::FieldNotFound);
}

void CDaoRecordset::GetFieldInfo(int index, CDaoFieldInfo& info, DWORD level) {
    CheckOpen();
    if (index < 0 || index >= int(m_columns.size()))
        DaoThrow(daoerr::FieldNotFound);
    info = m_columns[size_t(index)].info;
    // Replaces the table's ordinal by the place in this recordset, which differs when the
    // statement lists its own columns.
    info.m_nOrdinalPosition = short(index);
    // Lower detail levels blank the fields they do not cover, so the caller's record holds no data
    // it did not ask for: below secondary the two flags go, below all also the rules and default.
    if (level < AFX_DAO_SECONDARY_INFO) {
        info.m_bRequired = FALSE;
        info.m_bAllowZeroLength = FALSE;
    }
    if (level < AFX_DAO_ALL_INFO) {
        info.m_strValidationRule.Empty();
        info.m_strValidationText.Empty();
        info.m_strDefaultValue.Empty();
    }
    if (!m_columns[size_t(index)].stored)
        info.m_lAttributes &= ~dbUpdatableField;
}
void CDaoRecordset::GetFieldInfo(const char* name, CDaoFieldInfo& info, DWORD level) {
    GetFieldInfo(ColumnIndex(name), info, level);
}

// Fills m_current for the record at the position, unless it is already there. The order of
// attempts is the cached window, a new window, then a single-row read.
void CDaoRecordset::LoadCurrent() {
    if (m_currentLoaded)
        return;
    long long key = CurrentKey();
    if (!m_keyed) {
        m_current = m_rows[size_t(key)];
        m_currentLoaded = true;
        return;
    }
    Db& d = DbOf(m_pDatabase);
    // The generation moves with row changes on this connection and with rollbacks, so a write to
    // an unrelated table also empties the cache. That costs a fetch but keeps stale rows out.
    if (m_cacheGeneration != d.Generation()) {
        m_cache.clear();
        m_cacheGeneration = d.Generation();
    }
    auto hit = m_cache.find(key);
    if (hit == m_cache.end() && m_fetchBatch) {
        // Read a window of rows in the direction of travel in one statement.
        bool back = m_lastLoaded >= 0 && m_pos < m_lastLoaded;
        std::vector<long long> keys;
        // Collects up to 64 live keys starting at the current slot, going backwards if the last
        // loaded slot lay further on. Deleted slots do not use up places.
        for (long i = m_pos; i >= 0 && i < long(m_keys.size()) && int(keys.size()) < kBatch;
             i += back ? -1 : 1)
            if (!m_deleted[size_t(i)])
                keys.push_back(m_keys[size_t(i)]);
        // One window is held at a time, which bounds the memory used on a long walk.
        m_cache.clear();
        m_fetchBatch->Reset();
        // The statement has a fixed number of placeholders, so spare ones repeat the first key:
        // with 3 keys, places 4 to 64 get key 1 again. IN tests membership, so the repeated key
        // does not repeat its row.
        for (int i = 0; i < kBatch; ++i)
            m_fetchBatch->Bind(i + 1, keys[size_t(i) < keys.size() ? size_t(i) : 0]);
        while (m_fetchBatch->Step()) {
            std::vector<COleVariant> row;
            row.reserve(m_columns.size());
            for (size_t c = 0; c < m_columns.size(); ++c)
                row.push_back(
                    ReadValue(m_fetchBatch->get(), int(c) + 1, m_columns[c].info.m_nType));
            // Rows may arrive in an order other than that of the keys, hence the filing by row id.
            m_cache[m_fetchBatch->Int(0)] = std::move(row);
        }
        m_fetchBatch->Reset();
        hit = m_cache.find(key);
    }
    m_lastLoaded = m_pos;
    if (hit != m_cache.end()) {
        m_current = hit->second;
        m_currentLoaded = true;
        return;
    }
    m_fetch->Reset();
    m_fetch->Bind(1, key);
    if (!m_fetch->Step()) {
        // Removed by another recordset on the same file.
        m_fetch->Reset();
        // The slot is flagged as Delete would do it, so counts and later moves leave the record
        // out.
        m_deleted[size_t(m_pos)] = 1;
        ++m_deletedCount;
        m_currentDeleted = true;
        DaoThrow(3167);
    }
    m_current.clear();
    for (size_t c = 0; c < m_columns.size(); ++c)
        m_current.push_back(ReadValue(m_fetch->get(), int(c), m_columns[c].info.m_nType));
    m_fetch->Reset();
    m_currentLoaded = true;
}

COleVariant CDaoRecordset::GetFieldValue(int index) {
    CheckOpen();
    if (index < 0 || index >= int(m_columns.size()))
        DaoThrow(daoerr::FieldNotFound);
    // During an edit the pending value is returned, so callers see what they have set, and
    // defaults for a new record.
    if (m_editMode != dbEditNone)
        return m_edit[size_t(index)];
    LoadCurrent();
    return m_current[size_t(index)];
}
COleVariant CDaoRecordset::GetFieldValue(const char* name) {
    return GetFieldValue(ColumnIndex(name));
}

void CDaoRecordset::SetFieldValue(const char* name, const COleVariant& value) {
    SetFieldValue(ColumnIndex(name), value);
}

// Converts and checks one value into the edit buffer; the file is untouched until Update. Null is
// accepted for any field here, because required fields and keys are judged when the whole record
// is known.
void CDaoRecordset::SetFieldValue(int index, const COleVariant& value) {
    CheckOpen();
    if (m_editMode == dbEditNone)
        DaoThrow(daoerr::UpdateWithoutEdit);
    if (index < 0 || index >= int(m_columns.size()))
        DaoThrow(daoerr::FieldNotFound);
    const CDaoFieldInfo& f = m_columns[size_t(index)].info;
    // AutoNumber values are refused except while adding a record with explicit permission or in
    // restoring mode, where the old number has to be put back.
    if ((f.m_lAttributes & dbAutoIncrField) &&
        !((m_allowAutoNumber || m_restoring) && m_editMode == dbEditAdd))
        DaoThrow(3164, "The field cannot be updated.");
    COleVariant v;
    if (value.vt == VT_NULL || value.vt == VT_EMPTY) {
        v = COleVariant::Null();
    } else if (f.m_nType == dbBinary || f.m_nType == dbLongBinary || f.m_nType == dbGUID) {
        if (value.vt != VT_BYTES)
            DaoThrow(daoerr::DataTypeMismatch);
        if (f.m_nType == dbGUID && value.bytes.size() != 16)
            DaoThrow(daoerr::DataTypeMismatch);
        if (f.m_nType == dbBinary && long(value.bytes.size()) > f.m_lSize)
            DaoThrow(daoerr::TooLong);
        v = value;
    } else {
        if (FAILED(VariantChangeType(v, value, 0, VarTypeOf(f.m_nType))))
            DaoThrow(daoerr::DataTypeMismatch);
        // The size limit counts characters, so ten double-byte characters fit a field of size 10
        // although they take 20 bytes.
        if (f.m_nType == dbText && CharCount(v.strVal) > f.m_lSize)
            DaoThrow(daoerr::TooLong);
    }
    // Reached after the checks have passed, so a refused value leaves the earlier one and its mark
    // as they were.
    m_edit[size_t(index)] = std::move(v);
    m_dirty[size_t(index)] = 1;
}

void CDaoRecordset::AddNewRestoring() {
    AddNew();
    // Set after AddNew, which clears it; the next ordinary AddNew therefore ends the permission.
    m_restoring = true;
}

// Starts a new record in the buffer with Nulls and the defaults that apply. The current position
// is not moved.
void CDaoRecordset::AddNew() {
    CheckOpen();
    m_restoring = false;
    if (!CanAppend())
        DaoThrow(daoerr::ReadOnlyDatabase);
    if (m_editMode != dbEditNone)
        CancelUpdate();
    m_edit.assign(m_columns.size(), COleVariant::Null());
    m_dirty.assign(m_columns.size(), 0);
    // Default values are in place when the new record starts.
    for (size_t c = 0; c < m_columns.size(); ++c) {
        const CDaoFieldInfo& f = m_columns[c].info;
        if (f.m_strDefaultValue.IsEmpty() || (f.m_lAttributes & dbAutoIncrField))
            continue;
        CString d = f.m_strDefaultValue;
        d.Trim();
        // A default may be written as a quoted literal; "abc" in either kind of quotes becomes
        // abc.
        if (d.GetLength() >= 2 && (d[0] == '"' || d[0] == '\'') && d[d.GetLength() - 1] == d[0])
            d = d.Mid(1, d.GetLength() - 2);
        COleVariant v;
        // A default that does not convert to the field type is passed over and the field stays
        // Null.
        if (SUCCEEDED(VariantChangeType(v, COleVariant(d), 0, VarTypeOf(f.m_nType)))) {
            m_edit[c] = v;
            m_dirty[c] = 1;
        }
    }
    m_editMode = dbEditAdd;
}

// Copies the current row into the buffer with no changes marked. m_current keeps the old values,
// which CheckKeyChange and UpdateRecord need later for comparing and for finding related records.
void CDaoRecordset::Edit() {
    CheckCurrent();
    if (!CanUpdate())
        DaoThrow(daoerr::ReadOnlyDatabase);
    if (m_editMode != dbEditNone)
        CancelUpdate();
    m_currentLoaded = false;
    LoadCurrent();
    m_edit = m_current;
    m_dirty.assign(m_columns.size(), 0);
    m_editMode = dbEditInProgress;
}

void CDaoRecordset::CancelUpdate() {
    m_editMode = dbEditNone;
    m_edit.clear();
    m_dirty.clear();
}

// Runs the checks that need just the buffer first, then those that query other tables, and writes
// last. The table's rule is checked inside the write step, since it reads the stored row.
void CDaoRecordset::ValidateAndWrite() {
    Db& d = DbOf(m_pDatabase);
    TableDef* t = d.FindTable(m_name);
    if (!t)
        DaoThrow(daoerr::TableNotFound);
    CheckFieldRules();
    CheckKeys(*t);
    CheckOneSideExists(d, *t);
    if (m_editMode == dbEditInProgress)
        CheckKeyChange(d, *t);
    if (m_editMode == dbEditAdd)
        InsertRecord(d, *t);
    else
        UpdateRecord(d, *t);
    // The written values may change which records meet the last search criterion.
    m_findValid = false;
}

// The whole record as it will be stored (columns outside the recordset keep their values).
bool CDaoRecordset::EditedValue(const CString& field, COleVariant& out) const {
    for (size_t c = 0; c < m_columns.size(); ++c)
        if (SameName(m_columns[c].name, field)) {
            out = m_edit[c];
            return true;
        }
    return false;
}

// Required fields, zero-length texts and the fields' validation rules, over the values
// the edit sets.
void CDaoRecordset::CheckFieldRules() {
    for (size_t c = 0; c < m_columns.size(); ++c) {
        const CDaoFieldInfo& f = m_columns[c].info;
        if (f.m_lAttributes & dbAutoIncrField)
            continue;
        const COleVariant& v = m_edit[c];
        // An edit judges the fields it sets, so an old value that breaks a newer rule does not
        // block a change to another field. A new record has all its fields judged.
        if (m_editMode == dbEditInProgress && !m_dirty[c])
            continue;
        if (v.vt == VT_NULL && f.m_bRequired)
            DaoThrow(daoerr::FieldRequired,
                     "The field '" + f.m_strName + "' cannot contain a Null value.");
        if (v.vt == VT_BSTR && v.strVal.IsEmpty() && (f.m_nType == dbText || f.m_nType == dbMemo) &&
            !f.m_bAllowZeroLength)
            DaoThrow(daoerr::ZeroLengthNotAllowed,
                     "The field '" + f.m_strName + "' cannot be a zero-length string.");
        if (!f.m_strValidationRule.IsEmpty() && v.vt != VT_NULL) {
            // A rule of ">0" on Qty becomes [Qty] >0, while a rule of "5" becomes [Qty] = (5).
            CString expr =
                "[" + f.m_strName + "] " +
                (StartsWithOperator(f.m_strValidationRule) ? f.m_strValidationRule
                                                           : "= (" + f.m_strValidationRule + ")");
            // The rule runs over a one-row subquery that presents the pending value under the
            // field's name, so nothing has to be stored to test it.
            CompiledRule& rule = Rule("F" + ToUtf8(f.m_strName) + "\n" + ToUtf8(expr), "SELECT (",
                                      expr, ") FROM (SELECT ? AS " + QuoteIdent(f.m_strName) + ")");
            Stmt& st = *rule.st;
            st.Reset();
            BindParams(st, rule.params);
            // The subquery stands after the rule text, so the value takes the number following the
            // rule's parameters.
            BindValue(st, int(rule.params.size()) + 1, v);
            const bool refused = st.Step() && !st.IsNull(0) && st.Int(0) == 0;
            st.Reset();
            if (refused)
                DaoThrow(daoerr::ValidationRule, f.m_strValidationText.IsEmpty()
                                                     ? DaoErrorDescription(daoerr::ValidationRule)
                                                     : f.m_strValidationText);
        }
    }
}

// Primary keys (and required indexes) take no Null, but for an AutoNumber field.
void CDaoRecordset::CheckKeys(const TableDef& t) const {
    for (auto& ix : t.indexes) {
        if (!ix.m_bPrimary && !ix.m_bRequired)
            continue;
        for (auto& fi : ix.m_fields) {
            COleVariant v;
            if (EditedValue(fi.m_strName, v) && v.vt == VT_NULL) {
                const CDaoFieldInfo* f = t.Field(fi.m_strName);
                // An AutoNumber field may still be Null here, because its value is assigned by the
                // insert.
                if (!(f && (f->m_lAttributes & dbAutoIncrField)))
                    DaoThrow(daoerr::NullKey);
            }
        }
    }
}

// A record on the many side needs its record on the one side.
void CDaoRecordset::CheckOneSideExists(Db& d, const TableDef& t) const {
    for (auto& r : d.relations) {
        if (r.m_lAttributes & dbRelationDontEnforce)
            continue;
        if (!SameName(r.m_strForeignTable, t.name))
            continue;
        std::string where;
        std::vector<COleVariant> vals;
        bool anyNull = false;
        for (auto& p : r.m_fields) {
            COleVariant v;
            if (!EditedValue(p.m_strForeignName, v)) {
                anyNull = true;
                break;
            }
            if (v.vt == VT_NULL) {
                // A Null in a foreign field means the record refers to nothing, so the relation is
                // not checked.
                anyNull = true;
                break;
            }
            where += (where.empty() ? "" : " AND ") + QuoteIdent(p.m_strName) + "=?";
            vals.push_back(v);
        }
        if (anyNull)
            continue;
        Stmt st(d.h, "SELECT 1 FROM " + QuoteIdent(r.m_strTable) + " WHERE " + where + " LIMIT 1");
        for (size_t i = 0; i < vals.size(); ++i)
            BindValue(st, int(i) + 1, vals[i]);
        // No matching row on the one side refuses the record. The pairs were joined with AND, so
        // all fields of a composite key must match in the same row.
        if (!st.Step())
            DaoThrow(daoerr::RelatedRecordRequired);
    }
}

// Changing the key of a record on the one side: related records keep it, unless the
// change cascades to them.
void CDaoRecordset::CheckKeyChange(Db& d, const TableDef& t) const {
    for (auto& r : d.relations) {
        if (r.m_lAttributes & dbRelationDontEnforce)
            continue;
        if (!SameName(r.m_strTable, t.name))
            continue;
        bool changed = false;
        for (auto& p : r.m_fields)
            for (size_t c = 0; c < m_columns.size(); ++c)
                if (SameName(m_columns[c].name, p.m_strName) && m_dirty[c] &&
                    m_edit[c] != m_current[c])
                    changed = true;
        if (!changed)
            continue;
        std::string where;
        std::vector<COleVariant> vals;
        for (auto& p : r.m_fields) {
            for (size_t c = 0; c < m_columns.size(); ++c)
                if (SameName(m_columns[c].name, p.m_strName))
                    vals.push_back(m_current[c]);
            where += (where.empty() ? "" : " AND ") + QuoteIdent(p.m_strForeignName) + "=?";
        }
        // Cascading relations need no refusal; UpdateRecord carries the new value over.
        if (r.m_lAttributes & dbRelationUpdateCascade)
            continue;
        Stmt st(d.h, "SELECT 1 FROM " + QuoteIdent(r.m_strForeignTable) + " WHERE " + where +
                         " LIMIT 1");
        for (size_t i = 0; i < vals.size(); ++i)
            BindValue(st, int(i) + 1, vals[i]);
        if (st.Step())
            DaoThrow(daoerr::RelatedRecordsExist);
    }
}

// Writes the new record, then fits its row id into the keyset. The prepared INSERT is kept between
// calls, so adding many records of the same shape skips building and preparing the SQL.
void CDaoRecordset::InsertRecord(Db& d, const TableDef& t) {
    // The INSERT names every column but AutoNumber columns left Null; the
    // statement of the last record serves while it names the same ones.
    auto named = [&](size_t c) {
        return !(m_edit[c].vt == VT_NULL && (m_columns[c].info.m_lAttributes & dbAutoIncrField));
    };
    bool reuse = m_insert && m_insertTable == t.name;
    // Walks the columns beside the kept list and gives up at the first difference; the extra round
    // at the end checks that the list is used up. With AutoNumber column 0 left Null and a list of
    // 1, 2 the statement is reused; once column 0 has a value, 0 is compared with 1 and a new one
    // is built.
    for (size_t c = 0, k = 0; reuse && c <= m_columns.size(); ++c) {
        if (c == m_columns.size())
            reuse = k == m_insertColumns.size();
        else if (named(c))
            reuse = k < m_insertColumns.size() && m_insertColumns[k++] == c;
    }
    if (!reuse) {
        std::string cols, qs;
        std::vector<size_t> which;
        for (size_t c = 0; c < m_columns.size(); ++c) {
            if (!named(c))
                continue;
            cols += (cols.empty() ? "" : ", ") + QuoteIdent(m_columns[c].info.m_strName);
            qs += qs.empty() ? "?" : ", ?";
            which.push_back(c);
        }
        // A record in which no column is named still has to be inserted, and an empty column list
        // is not valid SQL.
        std::string sql = cols.empty() ? "INSERT INTO " + QuoteIdent(t.name) + " DEFAULT VALUES"
                                       : "INSERT INTO " + QuoteIdent(t.name) + "(" + cols +
                                             ") VALUES(" + qs + ")";
        m_insert.reset();
        m_insert = std::make_shared<Stmt>(d.h, sql);
        m_insertTable = t.name;
        m_insertColumns = std::move(which);
    }
    Stmt& st = *m_insert;
    // Every parameter is bound anew; the values stay in m_edit until the
    // statement is reset after its step, so text goes in without a copy.
    st.Rewind();
    for (size_t i = 0; i < m_insertColumns.size(); ++i)
        BindValue(st, int(i) + 1, m_edit[m_insertColumns[i]], true);
    try {
        st.Step();
    } catch (CDaoException&) {
        // Reset on failure too, since the edit buffer it points into stays open to changes by the
        // caller.
        st.Reset();
        throw;
    }
    st.Reset();
    // Read straight after the step, before another insert on the connection can replace it.
    long long rowid = sqlite3_last_insert_rowid(d.h);
    CheckTableRule(t, rowid);
    m_lastModified = rowid;
    // A deleted record put back under its old row id (its AutoNumber
    // value) takes its old place in the keyset again.
    if (long old = FindIndexOfKey(rowid); old >= 0 && m_deleted[size_t(old)]) {
        m_deleted[size_t(old)] = 0;
        --m_deletedCount;
        if (old == m_pos)
            m_currentDeleted = false;
        m_currentLoaded = false;
        m_findValid = false;
        return;
    }
    // New records go to the end of the keyset whatever the sort order; Requery puts them in their
    // place.
    m_keys.push_back(rowid);
    m_deleted.push_back(0);
    if (m_keyIndexValid)
        m_keyIndex.emplace(rowid, long(m_keys.size()) - 1);
    if (m_eof && m_pos >= 0)
        m_pos = long(m_keys.size()); // stays at EOF
    // The recordset had no live record, so the new one becomes current. In other cases the
    // position stays where it was before AddNew.
    if (m_bof && m_eof) {
        m_pos = long(m_keys.size()) - 1;
        m_bof = m_eof = false;
        m_currentLoaded = false;
    }
    if (m_pos < 0)
        m_pos = 0;
}

// Writes the marked fields alone, so columns not set keep what the file holds. With nothing marked
// no UPDATE runs, but the table's rule is still checked.
void CDaoRecordset::UpdateRecord(Db& d, const TableDef& t) {
    std::string sets;
    std::vector<size_t> which;
    for (size_t c = 0; c < m_columns.size(); ++c) {
        if (!m_dirty[c])
            continue;
        sets += (sets.empty() ? "" : ", ") + QuoteIdent(m_columns[c].info.m_strName) + "=?";
        which.push_back(c);
    }
    long long key = m_keys[size_t(m_pos)];
    if (!sets.empty()) {
        // Cascading key changes go with the record.
        for (auto& r : d.relations) {
            if ((r.m_lAttributes & dbRelationDontEnforce) ||
                !(r.m_lAttributes & dbRelationUpdateCascade))
                continue;
            if (!SameName(r.m_strTable, t.name))
                continue;
            for (auto& p : r.m_fields) {
                for (size_t c = 0; c < m_columns.size(); ++c) {
                    if (!SameName(m_columns[c].name, p.m_strName) || !m_dirty[c])
                        continue;
                    Stmt up(d.h, "UPDATE " + QuoteIdent(r.m_strForeignTable) + " SET " +
                                     QuoteIdent(p.m_strForeignName) + "=? WHERE " +
                                     QuoteIdent(p.m_strForeignName) + "=?");
                    BindValue(up, 1, m_edit[c]);
                    // The related records are found by the old value from m_current. This runs
                    // inside the savepoint that Update opens for edits, so a later refusal undoes
                    // it as well.
                    BindValue(up, 2, m_current[c]);
                    up.Step();
                }
            }
        }
        Stmt st(d.h, "UPDATE " + QuoteIdent(t.name) + " SET " + sets + " WHERE rowid=?");
        for (size_t i = 0; i < which.size(); ++i)
            BindValue(st, int(i) + 1, m_edit[which[i]]);
        // The key follows the values: with two changed columns it is parameter 3.
        st.Bind(int(which.size()) + 1, key);
        st.Step();
    }
    CheckTableRule(t, key);
    m_lastModified = key;
}

void CDaoRecordset::Update() {
    CheckOpen();
    if (m_editMode == dbEditNone)
        DaoThrow(daoerr::UpdateWithoutEdit);
    Db& d = DbOf(m_pDatabase);
    // The checks and the write succeed or fail together, also inside a
    // workspace transaction (a savepoint nests in it): a record refused after
    // its write (the table's rule) leaves nothing behind.
    // A new record of a table without a table rule is written by one INSERT,
    // which is atomic by itself.
    const TableDef* t = d.FindTable(m_name);
    if (m_editMode == dbEditAdd && t && t->validationRule.IsEmpty()) {
        ValidateAndWrite();
    } else {
        Savepoint sp(d, "zv_update");
        ValidateAndWrite(); // on failure the edit stays in progress
        sp.Release();
    }
    // Reached on success alone; after an exception the buffer is still there, so the caller can
    // correct a value and call Update again.
    m_editMode = dbEditNone;
    m_edit.clear();
    m_dirty.clear();
    m_currentLoaded = false;
}

// Deletes the current record after dealing with related ones. The position stays on the dead slot,
// so MoveNext goes on to the record that followed.
void CDaoRecordset::Delete() {
    CheckCurrent();
    if (!CanUpdate())
        DaoThrow(daoerr::ReadOnlyDatabase);
    if (m_editMode != dbEditNone)
        CancelUpdate();
    Db& d = DbOf(m_pDatabase);
    TableDef* t = d.FindTable(m_name);
    if (!t)
        DaoThrow(daoerr::TableNotFound);
    long long key = m_keys[size_t(m_pos)];
    {
        // Covers the cascaded deletes too: if one relation has removed its records and a later one
        // refuses, they come back.
        Savepoint sp(d, "zv_delete");
        for (auto& r : d.relations) {
            if (r.m_lAttributes & dbRelationDontEnforce)
                continue;
            if (!SameName(r.m_strTable, t->name))
                continue;
            std::string sel, where;
            for (auto& p : r.m_fields) {
                sel += (sel.empty() ? "" : ", ") + QuoteIdent(p.m_strName);
                where += (where.empty() ? "" : " AND ") + QuoteIdent(p.m_strForeignName) + "=?";
            }
            Stmt keyst(d.h, "SELECT " + sel + " FROM " + QuoteIdent(t->name) + " WHERE rowid=?");
            keyst.Bind(1, key);
            if (!keyst.Step())
                continue;
            std::vector<COleVariant> vals;
            // Type 0 keeps the stored form, so the comparison runs on raw values: a currency key
            // of 1.5 is read as 15000 and bound as 15000.
            for (int i = 0; i < int(r.m_fields.size()); ++i)
                vals.push_back(ReadValue(keyst.get(), i, 0));
            std::string target = QuoteIdent(r.m_strForeignTable) + " WHERE " + where;
            if (r.m_lAttributes & dbRelationDeleteCascade) {
                Stmt del(d.h, "DELETE FROM " + target);
                for (size_t i = 0; i < vals.size(); ++i)
                    BindValue(del, int(i) + 1, vals[i]);
                del.Step();
            } else {
                Stmt st(d.h, "SELECT 1 FROM " + target + " LIMIT 1");
                for (size_t i = 0; i < vals.size(); ++i)
                    BindValue(st, int(i) + 1, vals[i]);
                // Without a cascade, one related record is enough to refuse the deletion.
                if (st.Step())
                    DaoThrow(daoerr::RelatedRecordsExist);
            }
        }
        Stmt st(d.h, "DELETE FROM " + QuoteIdent(t->name) + " WHERE rowid=?");
        st.Bind(1, key);
        st.Step();
        sp.Release();
    }
    // Flagged after the savepoint is released, so a failed deletion leaves the keyset as it was.
    m_deleted[size_t(m_pos)] = 1;
    ++m_deletedCount;
    m_currentDeleted = true;
    m_currentLoaded = false;
    m_findValid = false;
}

// Lets SQLite evaluate the criterion over the whole table once, then walks the keyset from start
// and stops at the first key in the result. Matches outside the recordset's filter are thus not
// reached, and the order is that of the recordset.
BOOL CDaoRecordset::Find(const char* criteria, int start, int step) {
    CheckOpen();
    if (!m_keyed)
        DaoThrow(3251, "The operation is not supported for this type of object.");
    Db& d = DbOf(m_pDatabase);
    std::string key = criteria ? criteria : "";
    // Repeating the same criterion, as a FindNext loop does, reuses the set and costs just the
    // walk.
    if (!m_findValid || key != m_findCriteria) {
        TableDef* t = d.FindTable(m_name);
        Translated tr = TranslateCriteria(d, CString(key), t);
        Stmt st(d.h, "SELECT rowid FROM " + QuoteIdent(m_name) + " WHERE " + tr.sql);
        BindParams(st, tr.params);
        m_findSet.clear();
        while (st.Step())
            m_findSet.insert(st.Int(0));
        m_findCriteria = key;
        m_findValid = true;
    }
    for (long i = start; i >= 0 && i < long(m_keys.size()); i += step) {
        if (m_deleted[size_t(i)] || !m_findSet.count(m_keys[size_t(i)]))
            continue;
        // An edit is dropped once a match is found; a failed search leaves both the edit and the
        // position alone.
        if (m_editMode != dbEditNone)
            CancelUpdate();
        m_pos = i;
        m_bof = m_eof = false;
        m_currentDeleted = false;
        m_currentLoaded = false;
        return TRUE;
    }
    return FALSE;
}

BOOL CDaoRecordset::FindFirst(const char* criteria) {
    return Find(criteria, 0, 1);
}
BOOL CDaoRecordset::FindLast(const char* criteria) {
    // On an empty keyset the start is -1, so the walk ends at once with FALSE.
    return Find(criteria, long(m_keys.size()) - 1, -1);
}
BOOL CDaoRecordset::FindNext(const char* criteria) {
    CheckOpen();
    // Starts after the current slot, or at the slot itself when its record is deleted, which the
    // walk then skips. From BOF it starts at 0; at EOF the start lies past the end and nothing is
    // found.
    long start = m_bof ? 0 : (m_eof ? long(m_keys.size()) : (m_currentDeleted ? m_pos : m_pos + 1));
    return Find(criteria, start, 1);
}
BOOL CDaoRecordset::FindPrev(const char* criteria) {
    CheckOpen();
    // Mirrors FindNext: from EOF the search begins at the last slot, and from BOF it finds
    // nothing.
    long start = m_eof ? long(m_keys.size()) - 1 : (m_bof ? -1 : m_pos - 1);
    return Find(criteria, start, -1);
}

void CDaoRecordset::Normalize(bool) {}
