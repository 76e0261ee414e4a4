// The postal data file: every file image is checked whole before use; one that passes
// must survive searches by code, by address and by selection.
#include "fuzz/entries/fuzz_entries.h"

#include "postal/postal_search.h"

#include <cstring>

int ZvFuzzPostalData(const std::uint8_t* data, std::size_t size) {
    zvpostal::PostalSearch search;
    if (!search.Attach(data, size))
        return 0;
    ZipDBContext c{};
    auto run = [&](const char* code, const char* address) {
        std::memset(c.codeKey, 0, sizeof c.codeKey);
        std::memset(c.addressKey, 0, sizeof c.addressKey);
        c.searchOption = 1;
        c.codeKind = std::strlen(code) == 7 ? 2 : 1;
        c.codeKeyLength = std::uint8_t(std::strlen(code));
        std::memcpy(c.codeKey, code, std::strlen(code));
        c.addressKeyLength = std::uint8_t(std::strlen(address));
        std::memcpy(c.addressKey, address, std::strlen(address));
        search.Search(&c);
        for (int l = 0; l < 4 && c.result == ZIPDB_FOUND; ++l) {
            c.levels[l].selection = std::uint16_t(c.levels[l].count ? c.levels[l].count - 1 : 0);
            c.searchOption = 2;
            search.Search(&c);
        }
    };
    run("1000001", "");
    run("100", "");
    // "東京" and "千代田" in CP932: a prefecture prefix and a city-level key.
    run("", "\x93\x8C\x8B\x9E");
    run("", "\x90\xE7\x91\xE3\x93\x63");
    return 0;
}
