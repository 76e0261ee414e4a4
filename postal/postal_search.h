// The search behind the postal library's entry points: a search by postal code or by
// address keeps the matching records, and the four levels (prefecture, city, town,
// item) are made from them for the selections of the levels above.
#pragma once

#include "postal/postal_data.h"
#include "postal/zvpostal.h"

#include <vector>

namespace zvpostal {

class PostalSearch {
public:
    bool Open(const char* path) { return m_data.Open(path); }
    bool Attach(const uint8_t* bytes, size_t size) { return m_data.Attach(bytes, size); }
    const PostalData& Data() const { return m_data; }

    // Runs the search the context asks for and fills its result and levels.
    void Search(ZipDBContext* context);

private:
    struct Rec {
        uint32_t pref, city, town, item; // item kNoCode: the town itself
        bool operator<(const Rec& o) const;
        bool operator==(const Rec& o) const = default;
    };
    uint16_t SearchCode(const char* key, int length, int kind);
    uint16_t SearchAddress(const char* key, int length);
    void AddTown(uint32_t town, const char* rest, size_t restLength);
    void AddCity(uint32_t city, const char* rest, size_t restLength);
    void Finish();
    void MakeLevels(ZipDBContext* context);
    Rec RecOf(uint32_t town, uint32_t item) const;

    PostalData m_data;
    std::vector<Rec> m_matched;
    std::vector<ZipDBEntry> m_levels[4];
    uint16_t m_selection[4] = {};
};

} // namespace zvpostal
