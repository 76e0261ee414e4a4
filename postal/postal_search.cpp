/*
 * Answers a postal search in two stages: a key is turned into a list of matching records in
 * m_matched, and that list is then cut into four levels whose entries the context points at. A
 * search by selection only repeats the second stage on the kept list, so it needs an earlier key
 * search that found something. Records are plain indexes into the postal data, and both the
 * removal of duplicates and the cutting into levels depend on their sorted order. The entry arrays
 * belong to the search object and are cleared at the start of each search.
 */
#include "postal/postal_search.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>

namespace zvpostal {
namespace {

// Full-width parentheses in CP932.
constexpr char kOpen[] = "\x81\x69";
constexpr char kClose[] = "\x81\x6A";

// Tells whether a byte opens a two-byte CP932 character. The second byte of such a pair can look
// like an ordinary single byte, so text has to be walked by whole characters.
bool IsLead(uint8_t b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// The name as it is matched against an address: without its parentheses.
std::string MatchText(const char* name) {
    std::string out;
    for (const char* p = name; *p;) {
        // A lead byte directly before the terminator counts as one byte, so the walk cannot step
        // over the zero.
        const int n = (IsLead(uint8_t(*p)) && p[1]) ? 2 : 1;
        if (!(n == 2 && (std::memcmp(p, kOpen, 2) == 0 || std::memcmp(p, kClose, 2) == 0)))
            out.append(p, size_t(n));
        p += n;
    }
    return out;
}

// An empty prefix matches any text; AddTown relies on this for towns whose name does not count.
bool StartsWith(const char* text, size_t textLength, const char* prefix, size_t prefixLength) {
    return prefixLength <= textLength && std::memcmp(text, prefix, prefixLength) == 0;
}

void FillEntry(ZipDBEntry& e, const char* name, uint32_t code, uint8_t kind, uint8_t order) {
    // The zeros also end both strings: strncpy writes at most 100 of the 101 name bytes, and an
    // entry with kNoCode keeps hasCode 0 and an empty code.
    std::memset(&e, 0, sizeof e);
    // Names were checked at open to fit the field.
    std::strncpy(e.name, name, sizeof e.name - 1);
    e.kind = kind;
    e.orderFlag = order;
    if (code != kNoCode) {
        e.hasCode = 1;
        // The number 60001 gives 6 and 1, written with leading zeros as "006-0001".
        std::snprintf(e.code, sizeof e.code, "%03u-%04u", (code / 10000) % 1000, code % 10000);
    }
}

} // namespace

bool PostalSearch::Rec::operator<(const Rec& o) const {
    return std::tie(pref, city, town, item) < std::tie(o.pref, o.city, o.town, o.item);
}

// Prefecture and city are looked up from the town, so two records of one town cannot disagree in
// their upper fields.
PostalSearch::Rec PostalSearch::RecOf(uint32_t town, uint32_t item) const {
    const Town t = m_data.GetTown(town);
    return {m_data.GetCity(t.city).pref, t.city, town, item};
}

void PostalSearch::Search(ZipDBContext* c) {
    uint16_t asked[4];
    for (int l = 0; l < 4; ++l) {
        // The selection must be read before the next line, which wipes it together with the entry
        // pointer and count.
        asked[l] = c->levels[l].selection;
        c->levels[l] = {};
        m_levels[l].clear();
    }
    if (!m_data.IsOpen()) {
        c->result = ZIPDB_NOT_OPEN;
        return;
    }
    if (c->searchOption == 1) {
        // The old matches go before the key is checked, so after a bad key a search by selection
        // reports ZIPDB_NOT_FOUND instead of browsing stale results.
        m_matched.clear();
        uint16_t result = ZIPDB_NOT_FOUND;
        const size_t codeLength = strnlen(c->codeKey, sizeof c->codeKey);
        const size_t addressLength = strnlen(c->addressKey, sizeof c->addressKey);
        // The code key wins when both keys are given. strnlen keeps the reads inside the fields,
        // and a key that fills its field without a zero byte is refused, which leaves at most 9
        // bytes for a code and 99 for an address.
        if (c->codeKeyLength != 0) {
            if (codeLength != c->codeKeyLength || codeLength >= sizeof c->codeKey) {
                c->result = ZIPDB_BAD_KEY;
                return;
            }
            result = SearchCode(c->codeKey, int(codeLength), c->codeKind);
        } else if (c->addressKeyLength != 0) {
            if (addressLength != c->addressKeyLength || addressLength >= sizeof c->addressKey) {
                c->result = ZIPDB_BAD_KEY;
                return;
            }
            result = SearchAddress(c->addressKey, int(addressLength));
        } else {
            // No key: the whole country, to browse from the top.
            for (uint32_t t = 0; t < m_data.TownCount(); ++t)
                AddTown(t, "", 0);
            result = m_matched.empty() ? ZIPDB_NOT_FOUND : ZIPDB_FOUND;
        }
        if (result != ZIPDB_FOUND) {
            m_matched.clear();
            c->result = result;
            return;
        }
        for (auto& s : m_selection)
            s = 0;
    } else {
        if (m_matched.empty()) {
            c->result = ZIPDB_NOT_FOUND;
            return;
        }
        // A changed selection starts the levels below it from their first entry.
        bool changed = false;
        // Only the topmost difference is taken from the caller. With 2,1,3,0 stored and 2,4,3,0
        // asked, level 1 becomes 4 and the levels below it restart at 0, giving 2,4,0,0.
        for (int l = 0; l < 4; ++l) {
            if (changed)
                m_selection[l] = 0;
            else if (asked[l] != m_selection[l]) {
                m_selection[l] = asked[l];
                changed = true;
            }
        }
    }
    MakeLevels(c);
    c->result = ZIPDB_FOUND;
}

uint16_t PostalSearch::SearchCode(const char* key, int length, int kind) {
    uint32_t value = 0;
    int digits = 0;
    for (int i = 0; i < length; ++i) {
        if (key[i] == '-')
            continue;
        if (key[i] < '0' || key[i] > '9')
            return ZIPDB_BAD_KEY;
        // The key has at most nine bytes here, so the value stays below 2^32.
        value = value * 10 + uint32_t(key[i] - '0');
        ++digits;
    }
    if (!((kind == 2 && digits == 7) || (kind == 1 && (digits == 3 || digits == 5))))
        return ZIPDB_BAD_KEY;
    uint32_t scale = 1;
    for (int i = digits; i < 7; ++i)
        scale *= 10;
    // A short key covers a half-open range of seven-digit codes: "150" has scale 10000 and covers
    // 1500000 up to but not including 1510000. With seven digits the scale is 1 and only the exact
    // code fits.
    const uint32_t low = value * scale, high = low + scale;
    // The code index is sorted: find the first entry at or above `low`.
    uint32_t lo = 0, hi = m_data.CodeCount();
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (m_data.GetCode(mid).code < low)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (uint32_t i = lo; i < m_data.CodeCount(); ++i) {
        const CodeRef r = m_data.GetCode(i);
        if (r.code >= high)
            break;
        // The flag bit tells an item index from a town index; it must be masked off before the
        // index is used.
        if (r.ref & kItemRef) {
            const uint32_t item = r.ref & ~kItemRef;
            m_matched.push_back(RecOf(m_data.GetItem(item).town, item));
        } else {
            m_matched.push_back(RecOf(r.ref, kNoCode));
        }
    }
    Finish();
    return m_matched.empty() ? ZIPDB_NOT_FOUND : ZIPDB_FOUND;
}

// Adds what matches `rest`, the part of the address after the city. A town of nonzero kind is
// given an empty name, so the whole of `rest` is compared with its items.
void PostalSearch::AddTown(uint32_t town, const char* rest, size_t n) {
    const Town t = m_data.GetTown(town);
    const std::string name = t.kind ? std::string() : std::string(m_data.Name(t.name));
    // A town without items is kept as one record of its own; otherwise its items stand for it.
    auto addAll = [&] {
        if (t.itemCount == 0)
            m_matched.push_back(RecOf(town, kNoCode));
        for (uint32_t i = t.firstItem; i < t.firstItem + t.itemCount; ++i)
            m_matched.push_back(RecOf(town, i));
    };
    if (n == 0) {
        addAll();
    } else if (StartsWith(rest, n, name.data(), name.size())) {
        const char* after = rest + name.size();
        const size_t m = n - name.size();
        if (m == 0) {
            addAll();
            return;
        }
        // Text is left after the town name, so an item must begin with it; if none does, the town
        // adds nothing.
        for (uint32_t i = t.firstItem; i < t.firstItem + t.itemCount; ++i) {
            const std::string text = MatchText(m_data.Name(m_data.GetItem(i).name));
            if (StartsWith(text.data(), text.size(), after, m))
                m_matched.push_back(RecOf(town, i));
        }
    } else if (n > 0 && StartsWith(name.data(), name.size(), rest, n)) {
        // The address stops inside the town's name, so the whole town matches.
        addAll();
    }
}

void PostalSearch::AddCity(uint32_t city, const char* rest, size_t n) {
    const City c = m_data.GetCity(city);
    const char* name = m_data.Name(c.name);
    const size_t length = std::strlen(name);
    if (n == 0 || StartsWith(rest, n, name, length)) {
        // With n at 0 nothing may be skipped: `rest` holds no name to step over, and n - skip
        // would wrap around.
        const size_t skip = n == 0 ? 0 : length;
        for (uint32_t t = c.firstTown; t < c.firstTown + c.townCount; ++t)
            AddTown(t, rest + skip, n - skip);
    } else if (n > 0 && StartsWith(name, length, rest, n)) {
        for (uint32_t t = c.firstTown; t < c.firstTown + c.townCount; ++t)
            AddTown(t, "", 0);
    }
}

uint16_t PostalSearch::SearchAddress(const char* key, int length) {
    const size_t n = size_t(length);
    // From the prefecture; else from the city (an address without its prefecture);
    // else from the town; else from an item.
    for (uint32_t p = 0; p < m_data.PrefCount(); ++p) {
        const Pref r = m_data.GetPref(p);
        const char* name = m_data.Name(r.name);
        const size_t nameLength = std::strlen(name);
        if (StartsWith(key, n, name, nameLength)) {
            for (uint32_t c = r.firstCity; c < r.firstCity + r.cityCount; ++c)
                AddCity(c, key + nameLength, n - nameLength);
        } else if (StartsWith(name, nameLength, key, n)) {
            for (uint32_t c = r.firstCity; c < r.firstCity + r.cityCount; ++c)
                AddCity(c, "", 0);
        }
    }
    // Each wider attempt runs only while nothing has matched. It starts again with the full key,
    // even if a prefecture name fitted but the text after it did not.
    if (m_matched.empty())
        for (uint32_t c = 0; c < m_data.CityCount(); ++c)
            AddCity(c, key, n);
    if (m_matched.empty())
        for (uint32_t t = 0; t < m_data.TownCount(); ++t)
            AddTown(t, key, n);
    // Else from an item's own text: street directions are written before their town.
    if (m_matched.empty())
        for (uint32_t i = 0; i < m_data.ItemCount(); ++i) {
            const Item it = m_data.GetItem(i);
            const std::string text = MatchText(m_data.Name(it.name));
            if (StartsWith(text.data(), text.size(), key, n))
                m_matched.push_back(RecOf(it.town, i));
        }
    Finish();
    return m_matched.empty() ? ZIPDB_NOT_FOUND : ZIPDB_FOUND;
}

void PostalSearch::Finish() {
    // std::unique drops only neighbouring duplicates, so the sort has to come first; MakeLevels
    // needs the same order.
    std::sort(m_matched.begin(), m_matched.end());
    m_matched.erase(std::unique(m_matched.begin(), m_matched.end()), m_matched.end());
}

void PostalSearch::MakeLevels(ZipDBContext* c) {
    // Level l lists the distinct values of that level among the records that agree with
    // the selections above it; the records are sorted, so equal values are adjacent.
    auto key = [](const Rec& r, int l) {
        return l == 0 ? r.pref : l == 1 ? r.city : l == 2 ? r.town : r.item;
    };
    size_t begin = 0, end = m_matched.size();
    for (int l = 0; l < 4; ++l) {
        std::vector<std::pair<size_t, size_t>> spans;
        for (size_t i = begin; i < end;) {
            size_t j = i;
            while (j < end && key(m_matched[j], l) == key(m_matched[i], l))
                ++j;
            // A record for the town itself makes no item entry, so the last level can be empty
            // below a listed town.
            if (!(l == 3 && key(m_matched[i], 3) == kNoCode))
                spans.push_back({i, j});
            i = j;
        }
        // The count handed out has 16 bits, so a level lists at most 65535 entries.
        if (spans.size() > 0xFFFF)
            spans.resize(0xFFFF);
        auto& entries = m_levels[l];
        entries.resize(spans.size());
        for (size_t k = 0; k < spans.size(); ++k) {
            const Rec& r = m_matched[spans[k].first];
            if (l == 0) {
                FillEntry(entries[k], m_data.Name(m_data.GetPref(r.pref).name), kNoCode, 0, 0);
            } else if (l == 1) {
                FillEntry(entries[k], m_data.Name(m_data.GetCity(r.city).name), kNoCode, 0, 0);
            } else if (l == 2) {
                const Town t = m_data.GetTown(r.town);
                FillEntry(entries[k], m_data.Name(t.name), t.code, t.kind, t.orderFlag);
            } else {
                const Item it = m_data.GetItem(r.item);
                FillEntry(entries[k], m_data.Name(it.name), it.code, it.kind, it.orderFlag);
            }
        }
        // A selection past the end falls back to the first entry and is stored that way, so the
        // next search compares against what the caller was given.
        if (m_selection[l] >= spans.size())
            m_selection[l] = 0;
        c->levels[l].entries = entries.empty() ? nullptr : entries.data();
        c->levels[l].count = uint16_t(entries.size());
        c->levels[l].selection = m_selection[l];
        if (spans.empty())
            break;
        // The next level looks only at the chosen span: with spans 0-5 and 5-8 and selection 1, it
        // reads records 5 to 7.
        begin = spans[m_selection[l]].first;
        end = spans[m_selection[l]].second;
    }
}

} // namespace zvpostal
