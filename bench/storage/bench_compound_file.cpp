// Compound-file throughput: a file of 1000 streams holding 50 MB in all
// (every tenth stream small enough for the mini stream), written through the
// storage interface and committed (temporary file, flush, rename), then
// opened and read back whole. The copy benchmark moves the same file's bytes
// with the system's file copy, as cp does, for comparison (goal: none set; the
// throughput is read beside the copy's).

#include "platform/storage/storage.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kStreams = 1000;
constexpr size_t kTotal = 50u * 1024 * 1024;

struct Fixture {
    Fixture() {
        dir = std::filesystem::temp_directory_path() /
              ("zv_bench_storage_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        file = (dir / "bench.zvl").string();
        // Nine in ten streams share the bulk; every tenth holds 2000 bytes.
        const size_t small = 2000;
        const size_t smallCount = kStreams / 10;
        const size_t big = (kTotal - small * smallCount) / (kStreams - smallCount);
        for (int i = 0; i < kStreams; ++i) {
            size_t n = i % 10 == 0 ? small : big;
            std::vector<BYTE> v(n);
            for (size_t k = 0; k < n; ++k)
                v[k] = BYTE(k * 31 + size_t(i));
            bytes += n;
            data.push_back(std::move(v));
            std::string name = "stream" + std::to_string(i);
            names.emplace_back(name.begin(), name.end());
        }
    }
    ~Fixture() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    void Write() const {
        ComPtr<IStorage> root;
        StgCreateDocfile(file.c_str(),
                         STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_TRANSACTED,
                         root.Out());
        for (int i = 0; i < kStreams; ++i) {
            ComPtr<IStream> s;
            root->CreateStream(names[size_t(i)],
                               STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, s.Out());
            s->Write(data[size_t(i)].data(), ULONG(data[size_t(i)].size()), nullptr);
        }
        if (FAILED(root->Commit(STGC_DEFAULT)))
            throw std::runtime_error(StgLastErrorText());
    }

    std::filesystem::path dir;
    std::string file;
    std::vector<std::vector<BYTE>> data;
    std::vector<std::u16string> names;
    size_t bytes = 0;
};

Fixture& Data() {
    static Fixture f;
    return f;
}

void BM_WriteCompoundFile(benchmark::State& state) {
    Fixture& f = Data();
    for (auto _ : state)
        f.Write();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes));
}

void BM_ReadCompoundFile(benchmark::State& state) {
    Fixture& f = Data();
    f.Write();
    std::vector<BYTE> buf;
    for (auto _ : state) {
        ComPtr<IStorage> root;
        if (FAILED(StgOpenStorage(f.file.c_str(), STGM_READ | STGM_SHARE_DENY_WRITE, root.Out())))
            state.SkipWithError(StgLastErrorText());
        for (int i = 0; i < kStreams; ++i) {
            ComPtr<IStream> s;
            root->OpenStream(f.names[size_t(i)], STGM_READ | STGM_SHARE_EXCLUSIVE, s.Out());
            buf.resize(f.data[size_t(i)].size());
            ULONG got = 0;
            s->Read(buf.data(), ULONG(buf.size()), &got);
            benchmark::DoNotOptimize(buf.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes));
}

void BM_CopyFileLikeCp(benchmark::State& state) {
    Fixture& f = Data();
    f.Write();
    std::string copy = (f.dir / "copy.zvl").string();
    for (auto _ : state)
        std::filesystem::copy_file(f.file, copy, std::filesystem::copy_options::overwrite_existing);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes));
}

} // namespace

BENCHMARK(BM_WriteCompoundFile)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ReadCompoundFile)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_CopyFileLikeCp)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
