// What the engine's services ask of a database document: its database, the
// table definition that is open, its Yes/No words and the one routine that
// reports a data-access failure. The database document implements it.
#pragma once

#include "database/engine/dbfieldtypes.h"

class CDaoDatabase;
class CDaoTableDef;

class CDBDocumentBase : public CDBBooleanWords {
public:
    virtual CDaoDatabase* GetDatabase() const = 0;
    // The table definition of the open table, or null.
    virtual CDaoTableDef* GetTableDef() const = 0;
    // Shows the failure to the user.
    virtual void ReportDaoException(CDaoException& e) = 0;
};
