// The postal library's entry points over PostalSearch.
#include "postal/zvpostal.h"

#include "postal/postal_search.h"

#include <cstring>
#include <new>

using zvpostal::PostalSearch;

namespace {

PostalSearch* StateOf(ZipDBContext* c) {
    return static_cast<PostalSearch*>(c->state);
}

void EmptyLevels(ZipDBContext* c) {
    for (auto& level : c->levels)
        level = {};
}

} // namespace

ZVPOSTAL_API void ZipDB_Open(ZipDBContext* c) {
    if (!c)
        return;
    // Failure is recorded first, so the early returns that follow leave a context that
    // ZipDB_Search answers with ZIPDB_NOT_OPEN.
    c->state = nullptr;
    c->openStatus = 1;
    EmptyLevels(c);
    // The path must fill exactly its length byte and end inside its field.
    const size_t length = strnlen(c->path, sizeof c->path);
    if (length == 0 || length >= sizeof c->path || length != c->pathLength)
        return;
    auto* state = new (std::nothrow) PostalSearch;
    if (!state)
        return;
    if (!state->Open(c->path)) {
        delete state;
        return;
    }
    c->state = state;
    c->openStatus = 0;
}

ZVPOSTAL_API void ZipDB_Search(ZipDBContext* c) {
    if (!c)
        return;
    // The state pointer is read as it stands, so a context must have gone through ZipDB_Open
    // before it comes here.
    if (!StateOf(c) || c->openStatus != 0) {
        EmptyLevels(c);
        c->result = ZIPDB_NOT_OPEN;
        return;
    }
    StateOf(c)->Search(c);
}

ZVPOSTAL_API void ZipDB_Close(ZipDBContext* c) {
    if (!c)
        return;
    // Deleting a null pointer does nothing, so closing after a failed open is harmless. The levels
    // are emptied because their entries lay in the deleted object's memory.
    delete StateOf(c);
    c->state = nullptr;
    c->openStatus = 1;
    EmptyLevels(c);
}
