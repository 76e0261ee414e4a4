// The record edit controller as the database document sees it.
#pragma once

#include "platform/core/wintypes.h"

// The record edit controller's side of the document: rows typed into the
// record list and not yet written. Everything that leaves the rows (closing,
// saving, a structure change, opening another table) stores them first and
// stops when that fails.
class IDBRowStore {
public:
    virtual ~IDBRowStore() = default;
    // Writes every changed and new row; FALSE (the user told, the rows kept)
    // at the first row the database refuses.
    virtual BOOL CommitRows(int mode) = 0;
    // Undo first takes back the typing of an open cell editor; TRUE when
    // there was typing to take back.
    virtual BOOL UndoTyping() { return FALSE; }
    // Whether there is typing for UndoTyping to take back.
    virtual BOOL HasTyping() const { return FALSE; }
    // An undo step of the kind (DBUNDO_*) ran: the list shows the records again.
    virtual void AfterUndo(DWORD kind) { (void)kind; }
    // A record edit's undo step was recorded: the record list keeps its
    // column selection of the moment for the undo.
    virtual void SaveColumnSelection() {}
    // A record edit's undo ran: bring back the column selection kept with
    // the step (restore) or clear it.
    virtual void RestoreColumnSelection(BOOL restore) { (void)restore; }
};
