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

// The record commands of a database window (the property dock's record
// buttons post them while a database window is active).
constexpr UINT ID_DB_FIRST_RECORD = 44004;
constexpr UINT ID_DB_LAST_RECORD = 44005;
constexpr UINT ID_DB_NEWROW = 44006;
constexpr UINT ID_DB_NEXT_RECORD = 44007;
constexpr UINT ID_DB_PREV_RECORD = 44008;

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
