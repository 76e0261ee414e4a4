/*
 * Ends a failed edit in a fixed order, the recordset's pending changes first and the workspace's
 * transaction second, and swallows the data-access exceptions of the rollback itself.
 */
#include "database/engine/dbtransaction.h"

#include "platform/dao/dao.h"
#include "platform/dao/daorecordset.h"

void DBRollbackQuietly(CDaoWorkspace* workspace) {
    if (!workspace || !workspace->InTransaction())
        return;
    try {
        workspace->Rollback();
    } catch (CDaoException&) {
    }
}

void DBCancelAndRollback(CDaoRecordset& recordset) {
    if (recordset.GetEditMode() != CDaoRecordset::dbEditNone)
        recordset.CancelUpdate();
    DBRollbackQuietly(recordset.m_pDatabase->m_pWorkspace);
}
