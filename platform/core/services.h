// The process's services: every seam through which a lower library reaches
// code above it (the settings the editor keeps, its texts and message boxes,
// the font service, the document a read object belongs to, the merge service,
// ...). All of them live in one object, filled once at start-up by the program
// that runs; a test makes its own with ScopedServices and leaves nothing set
// behind it for the next test.
//
// Each seam is a slot type that names the value it holds:
//     struct FontServiceSlot { using Value = IFontService*; };
// and the library that owns the seam keeps its Get/Set pair over it.
#pragma once

#include <any>
#include <memory>
#include <typeindex>
#include <unordered_map>

namespace zv {

class Services {
public:
    // The slot's value; a default (null) value when nothing was set.
    template <class Slot> typename Slot::Value Get() const {
        auto it = m_slots.find(std::type_index(typeid(Slot)));
        if (it == m_slots.end())
            return typename Slot::Value{};
        return std::any_cast<typename Slot::Value>(it->second);
    }
    // A null value empties the slot.
    template <class Slot> void Set(typename Slot::Value value) {
        if (value)
            m_slots[std::type_index(typeid(Slot))] = std::any(value);
        else
            m_slots.erase(std::type_index(typeid(Slot)));
    }
    // An object the services own for their lifetime (default implementations
    // that hold state, such as the in-memory settings): made on first use.
    template <class T> T& Own() {
        auto& a = m_owned[std::type_index(typeid(T))];
        if (!a.has_value())
            a = std::make_shared<T>();
        return *std::any_cast<std::shared_ptr<T>&>(a);
    }
    bool Empty() const { return m_slots.empty(); }

private:
    std::unordered_map<std::type_index, std::any> m_slots;
    std::unordered_map<std::type_index, std::any> m_owned;
};

// The services in force: the process's own, or the innermost ScopedServices.
Services& CurrentServices();

// A fresh, empty set of services for the life of the scope; the set before it
// comes back when the scope ends. Tests put one in their fixture.
class ScopedServices {
public:
    ScopedServices();
    ~ScopedServices();
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;
    Services& services() { return m_services; }

private:
    Services m_services;
    Services* m_previous;
};

} // namespace zv

namespace zv {
// Shorthands for a seam's owner: the slot's value in the services in force.
template <class Slot> typename Slot::Value Service() {
    return CurrentServices().Get<Slot>();
}
} // namespace zv
