// Action statements (INSERT INTO, UPDATE, DELETE) of the engine's SQL.
//
// SQLite knows nothing of the catalog's rules (required, zero length, size,
// validation rules, relations, currency scaling), so a statement is not handed
// to it whole: the layer takes it apart, lets SQLite evaluate the new values
// and the criterion (through the criteria translator, literals bound), and
// writes every affected record through a recordset, which enforces the rules
// as Update and Delete do. The statement runs inside a savepoint: the first
// refused record undoes all of it and raises that record's error.
#include "platform/dao/daoimpl.h"
#include "platform/dao/daorecordset.h"

#include <cstring>

using namespace zvdao;

namespace {

Db& DbOfDatabase(CDaoDatabase* db) {
    if (!db || !db->Impl())
        DaoThrow(daoerr::InvalidOperation, "The database is not open.");
    return *db->Impl();
}

COleVariant BookmarkOf(long long rowid) {
    std::vector<BYTE> b(8);
    for (int i = 0; i < 8; ++i)
        b[size_t(i)] = BYTE((unsigned long long)rowid >> (8 * i));
    return COleVariant::Bytes(b);
}

[[noreturn]] void CountMismatch() {
    DaoThrow(3346, "The number of values and destination fields are not the same.");
}

// The field of the table a statement names, in its stored spelling.
CString FieldName(const TableDef& t, const CString& name) {
    const CDaoFieldInfo* f = t.Field(name);
    if (!f)
        DaoThrow(daoerr::FieldNotFound, "The field '" + name + "' is not in the table.");
    return f->m_strName;
}

struct EvaluatedRow {
    long long rowid = 0;
    std::vector<COleVariant> values;
};

// Evaluates the expressions over the records that meet the criterion
// (fromTable false: once, without a table).
std::vector<EvaluatedRow> Evaluate(Db& d, const TableDef& t, const std::vector<CString>& exprs,
                                   const CString& where, bool fromTable) {
    std::string sql = fromTable ? "SELECT rowid" : "SELECT 0";
    std::vector<Param> params;
    for (auto& e : exprs) {
        Translated tr = TranslateCriteria(d, e, fromTable ? &t : nullptr);
        sql += ", (" + tr.sql + ")";
        params.insert(params.end(), tr.params.begin(), tr.params.end());
    }
    if (fromTable) {
        sql += " FROM " + QuoteIdent(t.name);
        if (!where.IsEmpty()) {
            Translated w = TranslateCriteria(d, where, &t);
            sql += " WHERE " + w.sql;
            params.insert(params.end(), w.params.begin(), w.params.end());
        }
        sql += " ORDER BY rowid";
    }
    Stmt st(d.h, sql);
    BindParams(st, params);
    std::vector<EvaluatedRow> rows;
    while (st.Step()) {
        EvaluatedRow r;
        r.rowid = st.Int(0);
        for (size_t c = 0; c < exprs.size(); ++c)
            r.values.push_back(ReadValue(st.get(), int(c) + 1, 0));
        rows.push_back(std::move(r));
    }
    return rows;
}

} // namespace

void CDaoDatabase::Execute(const char* sql, int) {
    Db& d = DbOfDatabase(this);
    d.CheckWritable();
    ActionStatement a = ParseActionStatement(CString(sql ? sql : ""));
    const TableDef* found = d.FindTable(a.table);
    if (!found)
        DaoThrow(daoerr::TableNotFound);
    // The catalog is reloaded only by structure changes and rollbacks, neither
    // of which happens below; still work on a copy.
    const TableDef t = *found;
    for (auto& c : a.columns)
        c = FieldName(t, c);

    long affected = 0;
    try {
        Savepoint sp(d, "zv_execute");
        CDaoRecordset rs(this);
        rs.m_allowAutoNumber = a.kind == ActionStatement::Insert;
        CString source = "SELECT * FROM [" + t.name + "]";
        if (a.kind == ActionStatement::Insert) {
            rs.Open(dbOpenDynaset, source + " WHERE False");
            // The rows to add, all read before the first is written (the
            // source may be the table itself).
            std::vector<CString> targets = a.columns;
            std::vector<std::vector<COleVariant>> rows;
            if (a.select.IsEmpty()) {
                if (targets.empty())
                    for (auto& f : t.fields)
                        targets.push_back(f.m_strName);
                if (targets.size() != a.values.size())
                    CountMismatch();
                for (auto& r : Evaluate(d, t, a.values, CString(), false))
                    rows.push_back(std::move(r.values));
            } else {
                Translated tr = TranslateStatement(d, a.select);
                Stmt st(d.h, tr.sql);
                BindParams(st, tr.params);
                int n = sqlite3_column_count(st.get());
                std::vector<short> types;
                std::vector<CString> names;
                for (int c = 0; c < n; ++c) {
                    types.push_back(TypeOfDeclared(sqlite3_column_decltype(st.get(), c)));
                    const char* nm = sqlite3_column_name(st.get(), c);
                    names.push_back(FromUtf8(nm, std::strlen(nm)));
                }
                // Without a column list the source's columns go to the fields
                // of the same names.
                if (targets.empty())
                    for (auto& nm : names)
                        targets.push_back(FieldName(t, nm));
                if (int(targets.size()) != n)
                    CountMismatch();
                while (st.Step()) {
                    std::vector<COleVariant> row;
                    for (int c = 0; c < n; ++c)
                        row.push_back(ReadValue(st.get(), c, types[size_t(c)]));
                    rows.push_back(std::move(row));
                }
            }
            for (auto& row : rows) {
                rs.AddNew();
                for (size_t c = 0; c < targets.size(); ++c) {
                    const CDaoFieldInfo* f = t.Field(targets[c]);
                    // An AutoNumber given as Null is numbered by the engine.
                    if ((f->m_lAttributes & dbAutoIncrField) && row[c].vt == VT_NULL)
                        continue;
                    rs.SetFieldValue(targets[c], row[c]);
                }
                rs.Update();
                ++affected;
            }
        } else if (a.kind == ActionStatement::Update) {
            for (auto& c : a.columns)
                if (t.Field(c)->m_lAttributes & dbAutoIncrField)
                    DaoThrow(3164, "The field cannot be updated.");
            std::vector<EvaluatedRow> rows = Evaluate(d, t, a.values, a.where, true);
            rs.Open(dbOpenDynaset, a.where.IsEmpty() ? source : source + " WHERE " + a.where);
            for (auto& r : rows) {
                rs.SetBookmark(BookmarkOf(r.rowid));
                rs.Edit();
                for (size_t c = 0; c < a.columns.size(); ++c)
                    rs.SetFieldValue(a.columns[c], r.values[c]);
                rs.Update();
                ++affected;
            }
        } else {
            rs.Open(dbOpenDynaset, a.where.IsEmpty() ? source : source + " WHERE " + a.where);
            while (!rs.IsEOF()) {
                rs.Delete();
                ++affected;
                rs.MoveNext();
            }
        }
        rs.Close();
        sp.Release();
    } catch (...) {
        m_recordsAffected = 0;
        throw;
    }
    m_recordsAffected = affected;
}
