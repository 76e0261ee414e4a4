/*
 * Finds the active database window's document and reads its record position through plain
 * CDocument pointers, so callers never need the database class itself.
 */
#include "shell/docks/dbpanel_source.h"

#include "database/document/dbdocument.h"
#include "shell/zvapp.h"

CDocument* ActiveDatabaseDocument() {
    return CZvApp::GetActiveDocOfClass(RUNTIME_CLASS(CDBDocument));
}

bool DatabaseRecordPosition(CDocument* document, long& current, long& count) {
    current = count = 0;
    auto* database = dynamic_cast<CDBDocument*>(document);
    if (!database)
        return false;
    count = database->GetRecordCount();
    current = database->GetCurrentRecord();
    return true;
}
