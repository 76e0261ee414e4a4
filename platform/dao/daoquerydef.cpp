// Stored query definitions.
#include "platform/dao/dao.h"

#include "platform/dao/daoimpl.h"

using namespace zvdao;

// Keeps the pointer and nothing else; the object becomes usable through Create or Open.
CDaoQueryDef::CDaoQueryDef(CDaoDatabase* database) : m_pDatabase(database) {}
CDaoQueryDef::~CDaoQueryDef() {
    Close();
}

// Builds the definition in memory; nothing reaches the file until Append. An empty name skips the
// name checks and gives a query that can run but that Append refuses.
void CDaoQueryDef::Create(const char* name, const char* sql) {
    Db& d = DbImpl(m_pDatabase);
    CString n(name ? name : "");
    if (!n.IsEmpty()) {
        CheckName(n);
        if (d.FindQuery(n) || d.FindTable(n))
            DaoThrow(daoerr::ObjectExists);
    }
    m_name = n;
    m_sql = sql ? sql : "";
    if (!m_sql.IsEmpty())
        TranslateStatement(d, m_sql); // refuses what cannot run
    m_new = true;
    m_open = true;
}

void CDaoQueryDef::Append() {
    if (!m_new || m_name.IsEmpty())
        DaoThrow(daoerr::InvalidOperation);
    Db& d = DbImpl(m_pDatabase);
    d.CheckWritable();
    // The name is looked up again because a table or query may have taken it since Create.
    if (d.FindQuery(m_name) || d.FindTable(m_name))
        DaoThrow(daoerr::ObjectExists);
    Stmt st(d.h, "INSERT INTO zvsys_queries(name, sql, created, updated) VALUES(?,?,?,?)");
    DATE now = COleDateTime::GetCurrentTime().m_dt;
    st.BindText(1, m_name).BindText(2, m_sql).Bind(3, now).Bind(4, now);
    st.Step();
    // Rereads the catalog so that FindQuery sees the new row.
    d.LoadCatalog();
    m_new = false;
}

void CDaoQueryDef::Open(const char* name) {
    Db& d = DbImpl(m_pDatabase);
    QueryDef* q = d.FindQuery(CString(name));
    if (!q)
        DaoThrow(daoerr::ObjectNotFound, "The query could not be found.");
    m_name = q->name;
    m_sql = q->sql;
    m_open = true;
    m_new = false;
}

void CDaoQueryDef::Close() {
    m_open = false;
    m_new = false;
}

void CDaoQueryDef::SetName(const char* name) {
    CString n(name);
    CheckName(n);
    if (m_new) {
        m_name = n;
        return;
    }
    Db& d = DbImpl(m_pDatabase);
    d.CheckWritable();
    // The query's own name is let through, so a change of letter case such as "orders" to "Orders"
    // works.
    if ((d.FindQuery(n) && !SameName(n, m_name)) || d.FindTable(n))
        DaoThrow(daoerr::ObjectExists);
    Stmt st(d.h, "UPDATE zvsys_queries SET name=? WHERE name=?");
    st.BindText(1, n).BindText(2, m_name);
    st.Step();
    d.LoadCatalog();
    // Set last, since the UPDATE above finds the row by the old name.
    m_name = n;
}

void CDaoQueryDef::SetSQL(const char* sql) {
    Db& d = DbImpl(m_pDatabase);
    CString s(sql ? sql : "");
    TranslateStatement(d, s);
    m_sql = s;
    // An unappended or unnamed query has no stored row to update, so the new text stays in memory.
    if (m_new || m_name.IsEmpty())
        return;
    d.CheckWritable();
    Stmt st(d.h, "UPDATE zvsys_queries SET sql=?, updated=? WHERE name=?");
    st.BindText(1, s).Bind(2, COleDateTime::GetCurrentTime().m_dt).BindText(3, m_name);
    st.Step();
    d.LoadCatalog();
}

short CDaoQueryDef::GetParameterCount() const {
    if (!m_pDatabase || !m_pDatabase->Impl() || m_sql.IsEmpty())
        return 0;
    return short(TranslateStatement(*m_pDatabase->Impl(), m_sql).parameters);
}

void CDaoQueryDef::Execute(int options) {
    m_pDatabase->Execute(m_sql, options);
}
