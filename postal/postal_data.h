// The postal data file: a read-only, memory-mapped table of prefectures, cities, towns
// and their items (remarks, buildings, street directions), a code index and the names.
// Layout and the build are described in postal/data/build_postal_data.py. Every
// index and name is checked when the file is opened, so the walks over it need no
// further checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zvpostal {

constexpr uint32_t kNoCode = 0xFFFFFFFFu;
constexpr uint32_t kItemRef = 0x80000000u;
constexpr int kNameMax = 100;

struct Pref {
    uint32_t name, firstCity, cityCount;
};
struct City {
    uint32_t name, pref, firstTown, townCount;
};
struct Town {
    uint32_t name, city, firstItem, itemCount, code;
    uint8_t kind, orderFlag;
};
struct Item {
    uint32_t name, town, code;
    uint8_t kind, orderFlag;
};
struct CodeRef {
    uint32_t code, ref;
};

class PostalData {
public:
    PostalData() = default;
    ~PostalData();
    PostalData(const PostalData&) = delete;
    PostalData& operator=(const PostalData&) = delete;

    // Maps the file and checks it whole; false (and nothing kept) on any fault.
    bool Open(const char* path, std::string* why = nullptr);
    // Checks a file image; the view keeps pointing at `bytes`, which must outlive it.
    bool Attach(const uint8_t* bytes, size_t size, std::string* why = nullptr);
    void Close();
    bool IsOpen() const { return m_base != nullptr; }

    uint32_t PrefCount() const { return m_counts[0]; }
    uint32_t CityCount() const { return m_counts[1]; }
    uint32_t TownCount() const { return m_counts[2]; }
    uint32_t ItemCount() const { return m_counts[3]; }
    uint32_t CodeCount() const { return m_counts[4]; }
    Pref GetPref(uint32_t i) const;
    City GetCity(uint32_t i) const;
    Town GetTown(uint32_t i) const;
    Item GetItem(uint32_t i) const;
    CodeRef GetCode(uint32_t i) const;
    // A name: zero-ended CP932 text of at most kNameMax bytes.
    const char* Name(uint32_t offset) const {
        return reinterpret_cast<const char*>(m_base + m_strings + offset);
    }

private:
    bool Check(std::string* why);
    uint32_t U32(size_t at) const;

    const uint8_t* m_base = nullptr;
    size_t m_size = 0;
    void* m_mapping = nullptr;
    uint32_t m_counts[6] = {};
    uint32_t m_offsets[5] = {};
    size_t m_strings = 0;
};

} // namespace zvpostal
