// Table definitions: fields, indexes and the table's own properties.
#include "platform/dao/dao.h"

#include "platform/dao/daoimpl.h"

#include <algorithm>

using namespace zvdao;

CDaoTableDef::CDaoTableDef(CDaoDatabase* database) : m_pDatabase(database) {}
CDaoTableDef::~CDaoTableDef() {
    Close();
}

void CDaoTableDef::CheckOpen() const {
    if (!m_open || !m_pDatabase || !m_pDatabase->Impl())
        DaoThrow(daoerr::InvalidOperation, "The table definition is not open.");
}

void CDaoTableDef::Create(const char* name, long attributes, const char*, const char*) {
    Db& d = DbImpl(m_pDatabase);
    d.CheckWritable();
    CString n(name);
    CheckName(n);
    if (d.FindTable(n) || d.FindQuery(n))
        DaoThrow(daoerr::ObjectExists);
    m_name = n;
    m_newAttributes = attributes;
    m_newFields.clear();
    m_new = true;
    m_open = false;
}

void CDaoTableDef::Append() {
    if (!m_new)
        DaoThrow(daoerr::InvalidOperation);
    Db& d = DbImpl(m_pDatabase);
    if (m_newFields.empty())
        DaoThrow(3264, "The table has no fields.");
    if (d.FindTable(m_name) || d.FindQuery(m_name))
        DaoThrow(daoerr::ObjectExists);
    std::string sql = "CREATE TABLE " + QuoteIdent(m_name) + "(";
    int autoCount = 0;
    for (auto& f : m_newFields)
        if (f.m_nType == dbLong && (f.m_lAttributes & dbAutoIncrField))
            ++autoCount;
    for (size_t i = 0; i < m_newFields.size(); ++i) {
        auto& f = m_newFields[i];
        if (i)
            sql += ", ";
        sql += QuoteIdent(f.m_strName) + " " + DeclaredType(f);
        // A single AutoNumber field is the row id itself, so the engine numbers it.
        if (autoCount == 1 && f.m_nType == dbLong && (f.m_lAttributes & dbAutoIncrField))
            sql += " PRIMARY KEY AUTOINCREMENT";
    }
    sql += ")";
    {
        Savepoint sp(d, "zv_ddl", Savepoint::Structure);
        d.Exec(sql);
        TableDef t;
        t.name = m_name;
        t.attributes = m_newAttributes;
        t.created = t.updated = COleDateTime::GetCurrentTime().m_dt;
        d.SaveTable(t);
        short ord = 0;
        for (auto& f : m_newFields) {
            f.m_nOrdinalPosition = ord++;
            d.SaveField(m_name, f);
        }
        sp.Release();
    }
    d.LoadCatalog();
    m_new = false;
    m_newFields.clear();
    m_open = true;
}

void CDaoTableDef::Open(const char* name) {
    Db& d = DbImpl(m_pDatabase);
    TableDef* t = d.FindTable(CString(name));
    if (!t)
        DaoThrow(daoerr::ObjectNotFound, "The table could not be found.");
    m_name = t->name;
    m_open = true;
    m_new = false;
}

void CDaoTableDef::Close() {
    m_open = false;
    m_new = false;
    m_newFields.clear();
}

void CDaoTableDef::SetName(const char* name) {
    CString n(name);
    if (m_new) {
        CheckName(n);
        m_name = n;
        return;
    }
    CheckOpen();
    Db& d = DbImpl(m_pDatabase);
    d.CheckWritable();
    CheckName(n);
    if (SameName(n, m_name) && n == m_name)
        return;
    if ((d.FindTable(n) && !SameName(n, m_name)) || d.FindQuery(n))
        DaoThrow(daoerr::ObjectExists);
    {
        Savepoint sp(d, "zv_ddl", Savepoint::Structure);
        if (SameName(n, m_name)) {
            // SQLite takes a change of letter case alone for a clash: go
            // through a name of its own first.
            CString step = "zvsys_rename_" + m_name;
            d.Exec("ALTER TABLE " + QuoteIdent(m_name) + " RENAME TO " + QuoteIdent(step));
            d.Exec("ALTER TABLE " + QuoteIdent(step) + " RENAME TO " + QuoteIdent(n));
        } else {
            d.Exec("ALTER TABLE " + QuoteIdent(m_name) + " RENAME TO " + QuoteIdent(n));
        }
        for (const char* sql :
             {"UPDATE zvsys_tables SET name=?1 WHERE name=?2",
              "UPDATE zvsys_fields SET table_name=?1 WHERE table_name=?2",
              "UPDATE zvsys_indexes SET table_name=?1 WHERE table_name=?2",
              "UPDATE zvsys_relations SET table_name=?1 WHERE table_name=?2",
              "UPDATE zvsys_relations SET foreign_table=?1 WHERE foreign_table=?2"}) {
            Stmt st(d.h, sql);
            st.BindText(1, n).BindText(2, m_name);
            st.Step();
        }
        sp.Release();
    }
    d.LoadCatalog();
    m_name = n;
}

static TableDef& OpenTable(CDaoDatabase* db, const CString& name) {
    TableDef* t = DbImpl(db).FindTable(name);
    if (!t)
        DaoThrow(daoerr::ObjectNotFound);
    return *t;
}

long CDaoTableDef::GetAttributes() {
    if (m_new)
        return m_newAttributes;
    CheckOpen();
    return OpenTable(m_pDatabase, m_name).attributes;
}
void CDaoTableDef::SetAttributes(long a) {
    if (m_new) {
        m_newAttributes = a;
        return;
    }
    CheckOpen();
    Db& d = DbImpl(m_pDatabase);
    d.CheckWritable();
    TableDef& t = OpenTable(m_pDatabase, m_name);
    t.attributes = a;
    d.SaveTable(t);
}
CString CDaoTableDef::GetValidationRule() {
    CheckOpen();
    return OpenTable(m_pDatabase, m_name).validationRule;
}
CString CDaoTableDef::GetValidationText() {
    CheckOpen();
    return OpenTable(m_pDatabase, m_name).validationText;
}
void CDaoTableDef::SetValidationRule(const char* rule) {
    CheckOpen();
    Db& d = DbImpl(m_pDatabase);
    d.CheckWritable();
    TableDef& t = OpenTable(m_pDatabase, m_name);
    t.validationRule = rule;
    d.SaveTable(t);
}
void CDaoTableDef::SetValidationText(const char* text) {
    CheckOpen();
    Db& d = DbImpl(m_pDatabase);
    d.CheckWritable();
    TableDef& t = OpenTable(m_pDatabase, m_name);
    t.validationText = text;
    d.SaveTable(t);
}
BOOL CDaoTableDef::CanUpdate() {
    return m_open && m_pDatabase && m_pDatabase->CanUpdate();
}
long CDaoTableDef::GetRecordCount() {
    CheckOpen();
    Stmt st(DbImpl(m_pDatabase).h, "SELECT count(*) FROM " + QuoteIdent(m_name));
    return st.Step() ? long(st.Int(0)) : 0;
}
DATE CDaoTableDef::GetDateCreated() {
    CheckOpen();
    return OpenTable(m_pDatabase, m_name).created;
}
DATE CDaoTableDef::GetDateLastUpdated() {
    CheckOpen();
    return OpenTable(m_pDatabase, m_name).updated;
}

void CDaoTableDef::CreateField(const char* name, short type, long size, long attributes) {
    CDaoFieldInfo f;
    f.m_strName = name;
    f.m_nType = type;
    f.m_lSize = size;
    f.m_lAttributes = attributes;
    f.m_bAllowZeroLength = FALSE;
    CreateField(f);
}

namespace {
long FixedSize(short type, long given) {
    switch (type) {
    case dbBoolean:
    case dbByte:
        return 1;
    case dbInteger:
        return 2;
    case dbLong:
    case dbSingle:
        return 4;
    case dbCurrency:
    case dbDouble:
    case dbDate:
        return 8;
    case dbGUID:
        return 16;
    case dbText:
        return (given <= 0 || given > 255) ? 255 : given;
    case dbBinary:
        return (given <= 0 || given > 255) ? 255 : given;
    default:
        return 0;
    }
}
void CheckFieldType(const CDaoFieldInfo& f) {
    switch (f.m_nType) {
    case dbBoolean:
    case dbByte:
    case dbInteger:
    case dbLong:
    case dbCurrency:
    case dbSingle:
    case dbDouble:
    case dbDate:
    case dbBinary:
    case dbText:
    case dbLongBinary:
    case dbMemo:
    case dbGUID:
        break;
    default:
        DaoThrow(daoerr::DataTypeMismatch, "The field type is not valid.");
    }
    if (f.m_nType == dbText && f.m_lSize > 255)
        DaoThrow(3009, "A text field holds at most 255 characters.");
    if ((f.m_lAttributes & dbAutoIncrField) && f.m_nType != dbLong)
        DaoThrow(daoerr::InvalidOperation);
}
} // namespace

void CDaoTableDef::CreateField(CDaoFieldInfo& info) {
    CDaoFieldInfo f = info;
    CheckName(f.m_strName);
    CheckFieldType(f);
    f.m_lSize = FixedSize(f.m_nType, f.m_lSize);
    if (m_new) {
        for (auto& o : m_newFields)
            if (SameName(o.m_strName, f.m_strName))
                DaoThrow(daoerr::ObjectExists);
        m_newFields.push_back(f);
        return;
    }
    CheckOpen();
    Db& d = DbImpl(m_pDatabase);
    d.CheckWritable();
    TableDef& t = OpenTable(m_pDatabase, m_name);
    if (t.Field(f.m_strName))
        DaoThrow(daoerr::ObjectExists);
    if (f.m_lAttributes & dbAutoIncrField)
        DaoThrow(daoerr::InvalidOperation, "An AutoNumber field cannot be added to a table.");
    f.m_nOrdinalPosition = short(t.fields.size());
    CString tn = t.name;
    {
        Savepoint sp(d, "zv_ddl", Savepoint::Structure);
        d.Exec("ALTER TABLE " + QuoteIdent(tn) + " ADD COLUMN " + QuoteIdent(f.m_strName) + " " +
               DeclaredType(f));
        d.SaveField(tn, f);
        sp.Release();
    }
    d.LoadCatalog();
}

void CDaoTableDef::DeleteField(const char* name) {
    CString n(name);
    if (m_new) {
        for (auto it = m_newFields.begin(); it != m_newFields.end(); ++it)
            if (SameName(it->m_strName, n)) {
                m_newFields.erase(it);
                return;
            }
        DaoThrow(daoerr::FieldNotFound);
    }
    CheckOpen();
    Db& d = DbImpl(m_pDatabase);
    d.CheckWritable();
    TableDef& t = OpenTable(m_pDatabase, m_name);
    const CDaoFieldInfo* f = t.Field(n);
    if (!f)
        DaoThrow(daoerr::FieldNotFound);
    for (auto& ix : t.indexes)
        for (auto& fi : ix.m_fields)
            if (SameName(fi.m_strName, n))
                DaoThrow(3280);
    for (auto& r : d.relations)
        for (auto& p : r.m_fields)
            if ((SameName(r.m_strTable, t.name) && SameName(p.m_strName, n)) ||
                (SameName(r.m_strForeignTable, t.name) && SameName(p.m_strForeignName, n)))
                DaoThrow(3280);
    if (t.fields.size() == 1)
        DaoThrow(daoerr::InvalidOperation, "The last field of a table cannot be deleted.");
    CString tn = t.name, fn = f->m_strName;
    {
        Savepoint sp(d, "zv_ddl", Savepoint::Structure);
        d.Exec("ALTER TABLE " + QuoteIdent(tn) + " DROP COLUMN " + QuoteIdent(fn));
        Stmt st(d.h, "DELETE FROM zvsys_fields WHERE table_name=? AND name=?");
        st.BindText(1, tn).BindText(2, fn);
        st.Step();
        Stmt re(d.h, "UPDATE zvsys_fields SET ordinal=ordinal-1 WHERE table_name=? AND ordinal>?");
        re.BindText(1, tn).Bind(2, (long long)f->m_nOrdinalPosition);
        re.Step();
        sp.Release();
    }
    d.LoadCatalog();
}

void CDaoTableDef::DeleteField(int index) {
    CDaoFieldInfo f;
    GetFieldInfo(index, f);
    DeleteField(f.m_strName);
}

short CDaoTableDef::GetFieldCount() {
    if (m_new)
        return short(m_newFields.size());
    CheckOpen();
    return short(OpenTable(m_pDatabase, m_name).fields.size());
}

static void FieldLevel(CDaoFieldInfo& info, DWORD level) {
    if (level < AFX_DAO_SECONDARY_INFO) {
        info.m_nOrdinalPosition = 0;
        info.m_bRequired = FALSE;
        info.m_bAllowZeroLength = FALSE;
        info.m_lCollatingOrder = 0;
        info.m_strForeignName.Empty();
        info.m_strSourceField.Empty();
        info.m_strSourceTable.Empty();
    }
    if (level < AFX_DAO_ALL_INFO) {
        info.m_strValidationRule.Empty();
        info.m_strValidationText.Empty();
        info.m_strDefaultValue.Empty();
    }
}

void CDaoTableDef::GetFieldInfo(int index, CDaoFieldInfo& info, DWORD level) {
    const std::vector<CDaoFieldInfo>* fields = &m_newFields;
    if (!m_new) {
        CheckOpen();
        fields = &OpenTable(m_pDatabase, m_name).fields;
    }
    if (index < 0 || index >= int(fields->size()))
        DaoThrow(daoerr::FieldNotFound);
    info = (*fields)[size_t(index)];
    FieldLevel(info, level);
}

void CDaoTableDef::GetFieldInfo(const char* name, CDaoFieldInfo& info, DWORD level) {
    const std::vector<CDaoFieldInfo>* fields = &m_newFields;
    if (!m_new) {
        CheckOpen();
        fields = &OpenTable(m_pDatabase, m_name).fields;
    }
    for (auto& f : *fields)
        if (SameName(f.m_strName, CString(name))) {
            info = f;
            FieldLevel(info, level);
            return;
        }
    DaoThrow(daoerr::FieldNotFound);
}

void CDaoTableDef::SetFieldInfo(const char* name, const CDaoFieldInfo& info) {
    if (m_new) {
        for (auto& f : m_newFields)
            if (SameName(f.m_strName, CString(name))) {
                CheckName(info.m_strName);
                CheckFieldType(info);
                f = info;
                f.m_lSize = FixedSize(f.m_nType, f.m_lSize);
                return;
            }
        DaoThrow(daoerr::FieldNotFound);
    }
    CheckOpen();
    Db& d = DbImpl(m_pDatabase);
    d.CheckWritable();
    TableDef& t = OpenTable(m_pDatabase, m_name);
    CDaoFieldInfo* f = t.Field(CString(name));
    if (!f)
        DaoThrow(daoerr::FieldNotFound);
    if (info.m_nType != f->m_nType ||
        (info.m_nType == dbText && FixedSize(dbText, info.m_lSize) != f->m_lSize) ||
        (info.m_lAttributes & dbAutoIncrField) != (f->m_lAttributes & dbAutoIncrField))
        DaoThrow(daoerr::InvalidOperation, "The type or size of a stored field cannot be changed.");
    CString tn = t.name;
    CDaoFieldInfo old = *f;
    CDaoFieldInfo nf = info;
    nf.m_lSize = f->m_lSize;
    int nFields = int(t.fields.size());
    int newOrd = std::clamp(int(nf.m_nOrdinalPosition), 0, nFields - 1);
    {
        Savepoint sp(d, "zv_ddl", Savepoint::Structure);
        if (nf.m_strName != old.m_strName) {
            CheckName(nf.m_strName);
            if (!SameName(nf.m_strName, old.m_strName) && t.Field(nf.m_strName))
                DaoThrow(daoerr::ObjectExists);
            d.Exec("ALTER TABLE " + QuoteIdent(tn) + " RENAME COLUMN " + QuoteIdent(old.m_strName) +
                   " TO " + QuoteIdent(nf.m_strName));
            Stmt del(d.h, "DELETE FROM zvsys_fields WHERE table_name=? AND name=?");
            del.BindText(1, tn).BindText(2, old.m_strName);
            del.Step();
            // Indexes and relations name the field.
            for (auto& ix : t.indexes) {
                bool touched = false;
                for (auto& fi : ix.m_fields)
                    if (SameName(fi.m_strName, old.m_strName)) {
                        fi.m_strName = nf.m_strName;
                        touched = true;
                    }
                if (touched)
                    d.SaveIndex(tn, ix);
            }
            for (auto& r : d.relations) {
                bool touched = false;
                for (auto& p : r.m_fields) {
                    if (SameName(r.m_strTable, tn) && SameName(p.m_strName, old.m_strName)) {
                        p.m_strName = nf.m_strName;
                        touched = true;
                    }
                    if (SameName(r.m_strForeignTable, tn) &&
                        SameName(p.m_strForeignName, old.m_strName)) {
                        p.m_strForeignName = nf.m_strName;
                        touched = true;
                    }
                }
                if (touched) {
                    Stmt up(d.h, "UPDATE zvsys_relations SET fields=? WHERE name=?");
                    up.Bind(1, JoinRelationFields(r)).BindText(2, r.m_strName);
                    up.Step();
                }
            }
        }
        // Reorder: move the field to its new ordinal position.
        int oldOrd = old.m_nOrdinalPosition;
        if (newOrd != oldOrd) {
            Stmt sh(d.h, newOrd < oldOrd ? "UPDATE zvsys_fields SET ordinal=ordinal+1 WHERE "
                                           "table_name=? AND ordinal>=? AND ordinal<?"
                                         : "UPDATE zvsys_fields SET ordinal=ordinal-1 WHERE "
                                           "table_name=? AND ordinal>? AND ordinal<=?");
            sh.BindText(1, tn)
                .Bind(2, (long long)std::min(newOrd, oldOrd))
                .Bind(3, (long long)std::max(newOrd, oldOrd));
            sh.Step();
        }
        nf.m_nOrdinalPosition = short(newOrd);
        d.SaveField(tn, nf);
        sp.Release();
    }
    d.LoadCatalog();
}

void CDaoTableDef::CreateIndex(const CDaoIndexInfo& info) {
    CheckOpen();
    Db& d = DbImpl(m_pDatabase);
    d.CheckWritable();
    TableDef& t = OpenTable(m_pDatabase, m_name);
    CheckName(info.m_strName);
    if (info.m_fields.empty())
        DaoThrow(daoerr::InvalidOperation, "An index needs at least one field.");
    for (auto& ix : t.indexes) {
        if (SameName(ix.m_strName, info.m_strName))
            DaoThrow(daoerr::ObjectExists);
        if (info.m_bPrimary && ix.m_bPrimary)
            DaoThrow(3283, "The table already has a primary key.");
    }
    std::string cols;
    for (auto& f : info.m_fields) {
        const CDaoFieldInfo* fd = t.Field(f.m_strName);
        if (!fd)
            DaoThrow(daoerr::FieldNotFound);
        if (!cols.empty())
            cols += ", ";
        cols += QuoteIdent(fd->m_strName) + (f.m_bDescending ? " DESC" : "");
    }
    CString tn = t.name;
    CDaoIndexInfo ix = info;
    ix.m_nFields = short(ix.m_fields.size());
    if (ix.m_bPrimary) {
        ix.m_bUnique = TRUE;
        ix.m_bRequired = TRUE;
    }
    {
        Savepoint sp(d, "zv_ddl", Savepoint::Structure);
        if (ix.m_bPrimary) {
            // Existing Null keys would break the primary key.
            std::string where;
            for (auto& f : ix.m_fields)
                where += (where.empty() ? "" : " OR ") + QuoteIdent(f.m_strName) + " IS NULL";
            Stmt st(d.h, "SELECT 1 FROM " + QuoteIdent(tn) + " WHERE " + where + " LIMIT 1");
            if (st.Step())
                DaoThrow(daoerr::NullKey);
        }
        std::string ixName = "zvix_" + ToUtf8(tn) + "_" + ToUtf8(ix.m_strName);
        std::string sql = std::string(ix.m_bUnique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
                          QuoteIdent(CString(ixName)) + " ON " + QuoteIdent(tn) + "(" + cols + ")";
        if (ix.m_bIgnoreNulls && ix.m_bUnique) {
            std::string where;
            for (auto& f : ix.m_fields)
                where += (where.empty() ? "" : " AND ") + QuoteIdent(f.m_strName) + " IS NOT NULL";
            sql += " WHERE " + where;
        }
        d.Exec(sql);
        d.SaveIndex(tn, ix);
        sp.Release();
    }
    d.LoadCatalog();
}

void CDaoTableDef::DeleteIndex(const char* name) {
    CheckOpen();
    Db& d = DbImpl(m_pDatabase);
    d.CheckWritable();
    TableDef& t = OpenTable(m_pDatabase, m_name);
    const CDaoIndexInfo* found = nullptr;
    for (auto& ix : t.indexes)
        if (SameName(ix.m_strName, CString(name)))
            found = &ix;
    if (!found)
        DaoThrow(daoerr::FieldNotFound);
    CString tn = t.name, in = found->m_strName;
    d.Exec("DROP INDEX IF EXISTS " + QuoteIdent(CString("zvix_" + ToUtf8(tn) + "_" + ToUtf8(in))));
    Stmt st(d.h, "DELETE FROM zvsys_indexes WHERE table_name=? AND name=?");
    st.BindText(1, tn).BindText(2, in);
    st.Step();
    d.LoadCatalog();
}

short CDaoTableDef::GetIndexCount() {
    if (m_new)
        return 0;
    CheckOpen();
    return short(OpenTable(m_pDatabase, m_name).indexes.size());
}

void CDaoTableDef::GetIndexInfo(int index, CDaoIndexInfo& info, DWORD level) {
    CheckOpen();
    TableDef& t = OpenTable(m_pDatabase, m_name);
    if (index < 0 || index >= int(t.indexes.size()))
        DaoThrow(daoerr::FieldNotFound);
    info = t.indexes[size_t(index)];
    if (level >= AFX_DAO_ALL_INFO) {
        std::string cols;
        for (auto& f : info.m_fields)
            cols += (cols.empty() ? "" : ", ") + QuoteIdent(f.m_strName);
        Stmt st(DbImpl(m_pDatabase).h, "SELECT count(*) FROM (SELECT DISTINCT " + cols + " FROM " +
                                           QuoteIdent(t.name) + ")");
        if (st.Step())
            info.m_lDistinctCount = long(st.Int(0));
    }
}
void CDaoTableDef::GetIndexInfo(const char* name, CDaoIndexInfo& info, DWORD level) {
    CheckOpen();
    TableDef& t = OpenTable(m_pDatabase, m_name);
    for (size_t i = 0; i < t.indexes.size(); ++i)
        if (SameName(t.indexes[i].m_strName, CString(name)))
            return GetIndexInfo(int(i), info, level);
    DaoThrow(daoerr::FieldNotFound);
}
