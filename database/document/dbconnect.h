// "Link to a label" (command 44020 of a database window): the open table
// becomes the data source of a label document, which places objects for the
// fields the user chooses. The label side (which label, which fields, which
// kind of object) belongs to the editor's shell, installed here as a
// connector; without one no label document is open as far as the database
// side can tell.
#pragma once

#include "platform/core/wintypes.h"
#include "resources/zvuitext/zvuitext_ids.h"

class CDBMergeList;

// The record commands of a database window (ID_DB_FIRST_RECORD to
// ID_DB_PREV_RECORD) come from the resource header; the property dock's
// record buttons post them while a database window is active.

class IDBLayoutConnector {
public:
    virtual ~IDBLayoutConnector() = default;
    // The number of open label documents.
    virtual int CountLabelDocuments() = 0;
    // Hands the data source to a label document: the only one, or the one the
    // user picks; nothing happens when there is none or the user cancels.
    virtual void ConnectDatabaseToLayout(CDBMergeList& source) = 0;
};
void SetDBLayoutConnector(IDBLayoutConnector* connector);
IDBLayoutConnector* GetDBLayoutConnector();
