// The postal search over the full national data: a postal-code search and a four-level
// address walk (address key, then a selection at each level, as the address dialog does).
#include "postal/postal_search.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

zvpostal::PostalSearch& Search() {
    static zvpostal::PostalSearch search;
    static const bool open = search.Open(ZV_POSTAL_DATA);
    if (!open)
        std::abort();
    return search;
}

void SetKey(ZipDBContext& c, const char* code, const char* address) {
    std::memset(&c, 0, sizeof c);
    c.searchOption = 1;
    c.codeKind = 2;
    c.codeKeyLength = uint8_t(std::strlen(code));
    std::memcpy(c.codeKey, code, std::strlen(code));
    c.addressKeyLength = uint8_t(std::strlen(address));
    std::memcpy(c.addressKey, address, std::strlen(address));
}

void BM_CodeSearch(benchmark::State& state) {
    ZipDBContext c;
    const char* codes[] = {"1000001", "6028064", "0640941", "9071801", "4520961"};
    int i = 0;
    for (auto _ : state) {
        SetKey(c, codes[i++ % 5], "");
        Search().Search(&c);
        if (c.result != ZIPDB_FOUND)
            state.SkipWithError("not found");
        benchmark::DoNotOptimize(c.levels[2].count);
    }
}
BENCHMARK(BM_CodeSearch)->Unit(benchmark::kMicrosecond);

// "東京都千代田区" in CP932, then the levels walked by selection down to level 3.
void BM_FourLevelWalk(benchmark::State& state) {
    ZipDBContext c;
    const char* key = "\x93\x8C\x8B\x9E\x93\x73\x90\xE7\x91\xE3\x93\x63\x8B\xE6";
    for (auto _ : state) {
        SetKey(c, "", key);
        Search().Search(&c);
        c.searchOption = 2;
        for (int l = 0; l < 3 && c.result == ZIPDB_FOUND; ++l) {
            c.levels[l].selection = uint16_t(c.levels[l].count / 2);
            Search().Search(&c);
        }
        // The town with the most items (a building list) at level 2.
        c.levels[2].selection = 4;
        Search().Search(&c);
        if (c.result != ZIPDB_FOUND || c.levels[3].count == 0)
            state.SkipWithError("walk failed");
        benchmark::DoNotOptimize(c.levels[3].count);
    }
}
BENCHMARK(BM_FourLevelWalk)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
