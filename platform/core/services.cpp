/*
 * Keeps the innermost ScopedServices in g_current, null meaning the process's own; each scope
 * restores its predecessor, so scopes must end in reverse order.
 */
#include "platform/core/services.h"

namespace zv {

namespace {
Services* g_current = nullptr;

Services& ProcessServices() {
    static Services services;
    return services;
}
} // namespace

Services& CurrentServices() {
    return g_current ? *g_current : ProcessServices();
}

ScopedServices::ScopedServices() : m_previous(g_current) {
    g_current = &m_services;
}

ScopedServices::~ScopedServices() {
    g_current = m_previous;
}

} // namespace zv
