/*
 * Keeps the installed notice sink in the current services, under a slot type private to this code.
 */
#include "database/document/dbnoticesink.h"

#include "platform/core/services.h"

namespace {

struct DBNoticeSinkSlot {
    using Value = IDBNoticeSink*;
};

} // namespace

void SetDBNoticeSink(IDBNoticeSink* sink) {
    zv::CurrentServices().Set<DBNoticeSinkSlot>(sink);
}

IDBNoticeSink* GetDBNoticeSink() {
    return zv::Service<DBNoticeSinkSlot>();
}
