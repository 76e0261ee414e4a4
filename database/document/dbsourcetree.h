// The table tree of a database window as the database document sees it.
#pragma once

#include "platform/core/wintypes.h"

// A selection in the tree opens its table or query only once it has rested a
// moment; until then the record list still shows the source being left, and
// the commands that act on its records wait.
class IDBSourceTree {
public:
    virtual ~IDBSourceTree() = default;
    virtual BOOL IsOpenPending() const = 0;
};
