// The one undo step of a database document: the last edit that can be taken
// back. A new step replaces the previous one; Undo runs it once and deletes
// it; there is no redo.
#pragma once

#include "platform/core/wintypes.h"

class CDBUndoStep {
public:
    virtual ~CDBUndoStep() = default;
    // What the step takes back (the kinds of the edit that made it).
    virtual UINT GetKind() const = 0;
    // Takes the edit back; FALSE when it could not (the user was told).
    virtual BOOL Undo() = 0;
};
