/*
 * Keeps one mutex-guarded list of class records that register themselves during static
 * initialisation, and answers type questions from the records. An object's virtual GetRuntimeClass
 * yields its record, and IsKindOf follows base pointers from there without touching the list.
 * Creation by name searches the list first and then calls the factory of the record it finds.
 */
#include "platform/core/object.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace {
struct ClassRegistry {
    std::mutex mutex;
    // Borrowed pointers: entries are only added, so a registered record must live as long as the
    // program.
    std::vector<CRuntimeClass*> classes;
};
// Built on first use, so registration from any static initialiser is safe.
ClassRegistry& Registry() {
    static ClassRegistry registry;
    return registry;
}
} // namespace

CRuntimeClass CObject::classCObject = {"CObject", int(sizeof(CObject)), NON_SERIAL_SCHEMA, nullptr,
                                       nullptr};
static const ZvClassRegistrar zv_register_CObject(&CObject::classCObject);

CRuntimeClass* CObject::GetRuntimeClass() const {
    return &classCObject;
}

void CObject::Serialize(CArchive&) {}

bool CObject::IsKindOf(const CRuntimeClass* cls) const {
    return GetRuntimeClass()->IsDerivedFrom(cls);
}

CObject* CRuntimeClass::CreateObject() const {
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

// Compares record addresses, not names, and starts at this class itself, so a class counts as
// derived from itself.
bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
    if (!base)
        return false;
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass) {
        if (c == base)
            return true;
    }
    return false;
}

// A record without a name is refused because the strcmp calls here and in FromName need one in
// every entry.
void CRuntimeClass::Register(CRuntimeClass* cls) {
    if (!cls || !cls->m_lpszClassName)
        return;
    ClassRegistry& reg = Registry();
    std::lock_guard lock(reg.mutex);
    for (CRuntimeClass* c : reg.classes) {
        if (c == cls || std::strcmp(c->m_lpszClassName, cls->m_lpszClassName) == 0)
            return;
    }
    reg.classes.push_back(cls);
}

CRuntimeClass* CRuntimeClass::FromName(LPCSTR className) {
    if (!className)
        return nullptr;
    ClassRegistry& reg = Registry();
    std::lock_guard lock(reg.mutex);
    for (CRuntimeClass* c : reg.classes) {
        if (std::strcmp(c->m_lpszClassName, className) == 0)
            return c;
    }
    return nullptr;
}

CObject* CRuntimeClass::CreateObject(LPCSTR className) {
    CRuntimeClass* cls = FromName(className);
    return cls ? cls->CreateObject() : nullptr;
}
