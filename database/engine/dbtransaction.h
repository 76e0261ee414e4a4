// Ending a failed transaction of the data-access layer. A rollback that
// fails in turn has nothing more to tell: the error that made it is the one
// the user hears of.
#pragma once

class CDaoRecordset;
class CDaoWorkspace;

// Rolls back the workspace's transaction when one is open.
void DBRollbackQuietly(CDaoWorkspace* workspace);

// Cancels the recordset's open edit, then rolls back its workspace's
// transaction when one is open.
void DBCancelAndRollback(CDaoRecordset& recordset);
