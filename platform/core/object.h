// CObject and CRuntimeClass: run-time class records with a class name, a base
// class, a schema number and (for creatable classes) a factory, so that objects
// can be tested with IsKindOf and created by class name, as archives do.
//
// Use in a class:
//   class CRectObj : public CZvObj { DECLARE_SERIAL(CRectObj) ... };
//   IMPLEMENT_SERIAL(CRectObj, CZvObj, 0)                 // in one .cpp
//   IMPLEMENT_SERIAL(CTextObj, CFontObj, VERSIONABLE_SCHEMA | 1)
// DECLARE_DYNAMIC/IMPLEMENT_DYNAMIC give the class record only,
// DECLARE_DYNCREATE/IMPLEMENT_DYNCREATE add creation by name, DECLARE_SERIAL/
// IMPLEMENT_SERIAL add a schema and archive reading ("ar >> pObj").
//
// Every IMPLEMENT_ macro registers its class once, at program start, in one
// process-wide list that FromName and the archive search. The class record is
// a constant, so RUNTIME_CLASS may be used during static initialisation.
// A class that is only ever created from an archive must still be linked into
// the program: its .cpp has to be referenced by something (its constructor,
// RUNTIME_CLASS) or the linker drops it from the static library.
#pragma once

#include "platform/core/wintypes.h"

class CArchive;
class CObject;
class CDumpContext;

// The schema flag of classes whose readers accept older schemas: such a class
// asks the archive for the stored schema (CArchive::GetObjectSchema).
constexpr UINT VERSIONABLE_SCHEMA = 0x80000000u;
// The schema of classes that are not serializable.
constexpr UINT NON_SERIAL_SCHEMA = 0xFFFFu;

struct CRuntimeClass {
    LPCSTR m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema; // NON_SERIAL_SCHEMA for classes that are not serializable
    CObject* (*m_pfnCreateObject)();
    CRuntimeClass* m_pBaseClass;

    // A new object of this class, or nullptr when the class is not creatable.
    CObject* CreateObject() const;
    bool IsDerivedFrom(const CRuntimeClass* base) const;
    bool IsSerializable() const { return m_pfnCreateObject && m_wSchema != NON_SERIAL_SCHEMA; }
    bool IsVersionable() const { return (m_wSchema & VERSIONABLE_SCHEMA) != 0; }
    // The schema number without the versionable flag.
    UINT GetSchema() const { return m_wSchema & ~VERSIONABLE_SCHEMA; }

    // The registered class of that exact name, or nullptr.
    static CRuntimeClass* FromName(LPCSTR className);
    // Creates an object of the registered class of that name; nullptr when the
    // name is unknown or the class is not creatable.
    static CObject* CreateObject(LPCSTR className);

    // Archive form of a class description: WORD schema, WORD name length, name.
    void Store(CArchive& ar) const;
    // Reads a class description and returns the registered serializable class
    // of that name (nullptr when there is none); *pSchema receives the stored
    // schema. Raises CArchiveException on a truncated or malformed description.
    static CRuntimeClass* Load(CArchive& ar, UINT* pSchema);

    // Adds a class to the process-wide list (first registration of a name wins).
    static void Register(CRuntimeClass* cls);
};

class CObject {
public:
    virtual ~CObject() = default;
    virtual CRuntimeClass* GetRuntimeClass() const;
    virtual void Serialize(CArchive& ar);
    virtual void AssertValid() const {}
    virtual void Dump(CDumpContext&) const {}

    bool IsKindOf(const CRuntimeClass* cls) const;
    bool IsSerializable() const { return GetRuntimeClass()->IsSerializable(); }

    static CRuntimeClass classCObject;

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)                                                                \
public:                                                                                            \
    static CRuntimeClass class##class_name;                                                        \
    CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name)                                                              \
    DECLARE_DYNAMIC(class_name)                                                                    \
    static CObject* CreateObject();

#define DECLARE_SERIAL(class_name)                                                                 \
    DECLARE_DYNCREATE(class_name)                                                                  \
    friend CArchive& operator>>(CArchive& ar, class_name*& pOb);

// Registers a class record once, at program start.
struct ZvClassRegistrar {
    explicit ZvClassRegistrar(CRuntimeClass* cls) { CRuntimeClass::Register(cls); }
};

#define ZV_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, schema, create)                     \
    CRuntimeClass class_name::class##class_name = {#class_name, int(sizeof(class_name)),           \
                                                   UINT(schema), create,                           \
                                                   RUNTIME_CLASS(base_class_name)};                \
    CRuntimeClass* class_name::GetRuntimeClass() const {                                           \
        return RUNTIME_CLASS(class_name);                                                          \
    }                                                                                              \
    static const ZvClassRegistrar zv_register_##class_name(RUNTIME_CLASS(class_name));

#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                                             \
    ZV_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, NON_SERIAL_SCHEMA, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                                           \
    CObject* class_name::CreateObject() {                                                          \
        return new class_name;                                                                     \
    }                                                                                              \
    ZV_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, NON_SERIAL_SCHEMA,                      \
                              &class_name::CreateObject)

// The archive's reading operator checks the class with IsKindOf (ReadObject).
#define IMPLEMENT_SERIAL(class_name, base_class_name, schema)                                      \
    CObject* class_name::CreateObject() {                                                          \
        return new class_name;                                                                     \
    }                                                                                              \
    ZV_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, schema, &class_name::CreateObject)      \
    [[maybe_unused]] CArchive& operator>>(CArchive& ar, class_name*& pOb) {                        \
        pOb = static_cast<class_name*>(ar.ReadObject(RUNTIME_CLASS(class_name)));                  \
        return ar;                                                                                 \
    }

// Checked downcast: nullptr unless the object is of the class or derived from it.
#define DYNAMIC_DOWNCAST(class_name, object)                                                       \
    (((object) != nullptr && (object)->IsKindOf(RUNTIME_CLASS(class_name)))                        \
         ? static_cast<class_name*>(object)                                                        \
         : nullptr)
#define STATIC_DOWNCAST(class_name, object) (static_cast<class_name*>(object))
