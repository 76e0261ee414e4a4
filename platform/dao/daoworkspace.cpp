// The workspace: the databases opened through it and the transaction that spans them.
#include "platform/dao/dao.h"

#include "platform/core/codepage.h"
#include "platform/core/paths.h"
#include "platform/dao/daoimpl.h"

#include <algorithm>

using namespace zvdao;

CDaoWorkspace::CDaoWorkspace() = default;
CDaoWorkspace::~CDaoWorkspace() {
    if (m_inTrans) {
        try {
            Rollback();
        } catch (CDaoException&) {
        }
    }
}
CDaoWorkspace& CDaoWorkspace::Default() {
    static CDaoWorkspace ws;
    return ws;
}
void CDaoWorkspace::Attach(CDaoDatabase* db) {
    m_databases.push_back(db);
}
void CDaoWorkspace::Detach(CDaoDatabase* db) {
    m_databases.erase(std::remove(m_databases.begin(), m_databases.end(), db), m_databases.end());
}

void CDaoWorkspace::BeginTrans() {
    if (m_inTrans)
        DaoThrow(daoerr::InvalidOperation, "A transaction is already in progress.");
    std::vector<CDaoDatabase*> begun;
    try {
        for (CDaoDatabase* d : m_databases) {
            if (d->Impl() && !d->Impl()->readOnly) {
                d->Impl()->Exec("BEGIN");
                begun.push_back(d);
            }
        }
    } catch (CDaoException&) {
        for (CDaoDatabase* d : begun)
            sqlite3_exec(d->Impl()->h, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    m_inTrans = true;
}

void CDaoWorkspace::CommitTrans() {
    if (!m_inTrans)
        DaoThrow(daoerr::NotInTransaction);
    for (CDaoDatabase* d : m_databases) {
        if (d->Impl() && !d->Impl()->readOnly && !sqlite3_get_autocommit(d->Impl()->h)) {
            int rc = sqlite3_exec(d->Impl()->h, "COMMIT", nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) {
                // The transaction stays open: the caller rolls it back.
                ThrowSqlite(d->Impl()->h, rc);
            }
        }
    }
    m_inTrans = false;
}

void CDaoWorkspace::Rollback() {
    if (!m_inTrans)
        DaoThrow(daoerr::NotInTransaction);
    m_inTrans = false;
    for (CDaoDatabase* d : m_databases) {
        if (d->Impl() && !d->Impl()->readOnly && !sqlite3_get_autocommit(d->Impl()->h)) {
            sqlite3_exec(d->Impl()->h, "ROLLBACK", nullptr, nullptr, nullptr);
            d->Impl()->rollbacks++;
            d->Impl()->LoadCatalog();
        }
    }
}

void CDaoWorkspace::CompactDatabase(const char* src, const char* dst, const char*, int,
                                    const char* connect) {
    if (!src || !dst)
        DaoThrow(daoerr::InvalidOperation);
    const std::string target = NativePath(dst);
    if (PathExists(dst))
        DaoThrow(daoerr::DatabaseExists);
    CDaoDatabase db;
    db.Open(src, FALSE, TRUE, connect ? connect : "");
    Db& d = *db.Impl();
    Stmt st(d.h, "VACUUM INTO ?");
    st.Bind(1, target);
    st.Step();
}
