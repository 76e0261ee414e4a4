// Cost of one settings write (lock, re-read, rewrite, fsync, rename) and of a cached
// read, for a profile of a realistic size; compared with nothing (goal: none set).
#include "platform/registry/regkey.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// A private settings folder with `values` values spread over ten sections.
struct Folder {
    explicit Folder(int values) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zvbench-XXXXXX").string();
        dir = ::mkdtemp(tmpl.data());
        ::setenv("ZV_USER_SETTINGS_DIR", dir.c_str(), 1);
        for (int s = 0; s < 10; ++s) {
            CRegKey key;
            key.Create(HKEY_CURRENT_USER,
                       ("Software\\Co\\App\\Section" + std::to_string(s)).c_str());
            for (int i = 0; i < values / 10; ++i)
                key.SetStringValue(("Value" + std::to_string(i)).c_str(), "1,2,3,4");
        }
    }
    ~Folder() { std::filesystem::remove_all(dir); }
    std::string dir;
};

void BM_SetValue(benchmark::State& state) {
    Folder folder(int(state.range(0)));
    CRegKey key;
    key.Create(HKEY_CURRENT_USER, "Software\\Co\\App\\Section0");
    DWORD n = 0;
    for (auto _ : state)
        key.SetDWORDValue("Counter", ++n);
}
BENCHMARK(BM_SetValue)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_QueryValueCached(benchmark::State& state) {
    Folder folder(int(state.range(0)));
    CRegKey key;
    key.Open(HKEY_CURRENT_USER, "Software\\Co\\App\\Section5", KEY_READ);
    CString s;
    for (auto _ : state)
        benchmark::DoNotOptimize(key.QueryStringValue("Value3", s));
}
BENCHMARK(BM_QueryValueCached)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
