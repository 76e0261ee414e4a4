// zvmatrix against libqrencode on the same data, both with automatic segmentation and
// automatic mask, Model 2 level M. After the Google Benchmark table the program prints,
// per data set, the time ratio zvmatrix / libqrencode (goal: at most 1.0).
#include "symbol2d/zvmatrix.h"

#include <benchmark/benchmark.h>
#include <qrencode.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Encodes four kinds of input with both libraries, first under Google Benchmark and then in a
// timing loop of its own that yields the ratios. The data sets are shared: the benchmarks pick one
// by index, main walks through them all. Each encoder has a small wrapper, so both measurements
// time exactly the same call.
struct DataSet {
    const char* name;
    std::string data;
    // Only libqrencode is given this hint; zvmatrix works from the bytes alone.
    QRencodeMode hint;
};

// Makes distinct two-byte Shift JIS characters, skipping trail byte 0x7F and moving to the next
// lead byte after 0xFC. Lead 0x88 gives 94 characters (0x9F to 0xFC), each later one 188, so 1000
// characters end at 0x8D 0xDA.
std::string kanji(int count) {
    std::string out;
    int lead = 0x88, trail = 0x9F;
    for (int i = 0; i < count; ++i) {
        out.push_back(char(lead));
        out.push_back(char(trail));
        if (++trail == 0x7F)
            ++trail;
        if (trail > 0xFC) {
            ++lead;
            trail = 0x40;
        }
    }
    return out;
}

// Repeats the 57-byte sentence and cuts the surplus: for 500 bytes, nine copies make 513.
std::string text(int n) {
    const std::string words = "The quick brown fox jumps over the lazy dog, 1234 times. ";
    std::string out;
    while (int(out.size()) < n)
        out += words;
    out.resize(size_t(n));
    return out;
}

// The digits cycle through 3 0 7 4 1 8 5 2 9 6, since 7 and 10 share no factor.
std::string digits(int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out.push_back(char('0' + (i * 7 + 3) % 10));
    return out;
}

const std::vector<DataSet>& dataSets() {
    static const std::vector<DataSet> sets = {
        {"short URL", "https://example.com/p?id=4711", QR_MODE_8},
        {"500-byte text", text(500), QR_MODE_8},
        {"2000 digits", digits(2000), QR_MODE_8},
        {"1000 Kanji", kanji(1000), QR_MODE_KANJI},
    };
    return sets;
}

struct ZvmatrixBuffers {
    QrSymbolRecord record{};
    QrSegment segments[kQrMaxSegments];
    BYTE copy[2 * kQrMaxCharacters + 2];
    std::string input;
};

// Segments the input, then builds the symbol from those segments. The settings are written anew on
// each call because both steps receive the record by pointer.
DWORD encodeZvmatrix(ZvmatrixBuffers& b) {
    b.record.model = 1;
    b.record.ecLevel = QrEcLevelM;
    b.record.mask = -1;
    auto_convEx(b.segments, reinterpret_cast<const BYTE*>(b.input.data()), b.copy, &b.record, 0);
    return qrcodeEx(b.segments, &b.record);
}

// Version 0 lets the library choose the symbol size. A failed encoding answers width 0, and
// freeing the result is part of the measured time.
int encodeLibqrencode(const DataSet& set) {
    QRcode* code = QRcode_encodeString(set.data.c_str(), 0, QR_ECLEVEL_M, set.hint, 1);
    const int width = code ? code->width : 0;
    QRcode_free(code);
    return width;
}

void BM_zvmatrix(benchmark::State& state) {
    const DataSet& set = dataSets()[size_t(state.range(0))];
    auto b = std::make_unique<ZvmatrixBuffers>();
    // No length is passed to the segmentation, so a 0xFF byte ends the data; no data set contains
    // that value.
    b->input = set.data + char(0xFF);
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeZvmatrix(*b));
    state.SetLabel(set.name);
}

void BM_libqrencode(benchmark::State& state) {
    const DataSet& set = dataSets()[size_t(state.range(0))];
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeLibqrencode(set));
    state.SetLabel(set.name);
}

// The range 0 to 3 indexes dataSets() and must follow its size.
BENCHMARK(BM_zvmatrix)->DenseRange(0, 3);
BENCHMARK(BM_libqrencode)->DenseRange(0, 3);

// Reads the clock once per ten calls to keep its cost out of the figure, until 400 ms have passed.
// A call of 1 ms would run 40 batches, 400 calls.
template <typename F> double secondsPerCall(F&& f) {
    using clock = std::chrono::steady_clock;
    int calls = 0;
    const auto start = clock::now();
    auto now = start;
    while (now - start < std::chrono::milliseconds(400)) {
        for (int i = 0; i < 10; ++i)
            f();
        calls += 10;
        now = clock::now();
    }
    return std::chrono::duration<double>(now - start).count() / calls;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%-16s %6s %6s %12s %12s %7s\n", "data set", "ours", "theirs", "zvmatrix us",
                "libqrencode us", "ratio");
    for (const DataSet& set : dataSets()) {
        auto b = std::make_unique<ZvmatrixBuffers>();
        b->input = set.data + char(0xFF);
        // One untimed encoding on each side supplies the sizes printed beside the times.
        const DWORD ours = encodeZvmatrix(*b);
        const int theirs = encodeLibqrencode(set);
        const double z = secondsPerCall([&] { benchmark::DoNotOptimize(encodeZvmatrix(*b)); });
        const double q = secondsPerCall([&] { benchmark::DoNotOptimize(encodeLibqrencode(set)); });
        std::printf("%-16s %6u %6d %12.1f %12.1f %7.2f\n", set.name, ours, theirs, z * 1e6, q * 1e6,
                    z / q);
    }
    return 0;
}
