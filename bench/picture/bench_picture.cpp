// One-bit conversion of a 4000 x 3000 colour photograph (made once by ImageMagick's
// plasma generator, 24 bits, a BMP file).
//
// Compared: whole processes on the same file. bench_mono_convert (reads the BMP,
// converts it by error diffusion, writes a one-bit BMP) beside ImageMagick's
// `convert photo.bmp -dither FloydSteinberg -monochrome BMP3:mono.bmp`, run in turn
// --pairs times (default 5); printed: each one's median and range of wall-clock
// seconds and the time ratio pair by pair. Goal: the ratio below 1.0.
//
// Before that, Google Benchmark's rows time the conversion alone in memory (error
// diffusion and ordered dither), for profiling; they are compared with nothing.
#include "bench/support/pairs.h"
#include "bench/support/process.h"
#include "graphics/picture/mono_convert.h"
#include "graphics/picture/packed_picture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::string g_folder;
BYTE* g_photo = nullptr;

// ImageMagick itself, not a wrapper earlier on the path.
std::string Convert() {
    return access("/usr/bin/convert", X_OK) == 0 ? "/usr/bin/convert" : "convert";
}

bool MakePhoto() {
    char tmpl[] = "/tmp/zvbenchXXXXXX";
    if (!mkdtemp(tmpl))
        return false;
    g_folder = tmpl;
    const std::string cmd =
        Convert() + " -size 4000x3000 plasma:fractal -seed 3 -type TrueColor BMP3:" + g_folder +
        "/photo.bmp 2>/dev/null";
    if (std::system(cmd.c_str()) != 0)
        return false;
    std::ifstream in(g_folder + "/photo.bmp", std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    g_photo = CheckPackedPicture(bytes.data(), bytes.size());
    return g_photo != nullptr;
}

void InMemory(benchmark::State& state, UINT method) {
    MonoConvertParams p;
    p.method = method;
    CMonoConverter::SetParams(p, nullptr);
    CMonoConverter conv;
    for (auto _ : state) {
        BYTE* mono = conv.Convert(g_photo);
        benchmark::DoNotOptimize(mono);
        FreePackedPicture(mono);
    }
}

// Wall-clock seconds of a whole process, or -1 when it fails.
double TimeProcess(const std::vector<std::string>& argv) {
    const RunResult r = Run(argv, {});
    return r.status == 0 ? r.seconds : -1;
}

// A one-bit BMP of the photograph's size.
bool IsOneBitPhoto(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    BYTE* p = CheckPackedPicture(bytes.data(), bytes.size());
    const bool ok = p && DibGetInfoHeader(p)->biBitCount == 1 &&
                    DibGetInfoHeader(p)->biWidth == 4000 &&
                    std::abs(DibGetInfoHeader(p)->biHeight) == 3000;
    FreePackedPicture(p);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    const int pairs = TakePairsOption(argc, argv, 5, 1);
    if (!MakePhoto()) {
        std::fprintf(stderr, "bench_picture: ImageMagick could not make the photograph\n");
        return 0;
    }
    benchmark::RegisterBenchmark("InMemory/ErrorDiffusion", InMemory, 1u)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("InMemory/OrderedDither", InMemory, 0u)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    FreePackedPicture(g_photo);

    const std::string photo = g_folder + "/photo.bmp";
    const std::string ours = g_folder + "/ours.bmp", theirs = g_folder + "/theirs.bmp";
    const std::vector<std::string> zv = {BENCH_BIN_DIR "/bench_mono_convert", photo, ours};
    const std::vector<std::string> im = {Convert(),        photo,         "-dither",
                                         "FloydSteinberg", "-monochrome", "BMP3:" + theirs};
    std::vector<double> a, b, ratio;
    for (int k = 0; k < pairs; ++k) {
        const double ta = TimeProcess(zv), tb = TimeProcess(im);
        if (ta < 0 || tb < 0 || !IsOneBitPhoto(ours) || !IsOneBitPhoto(theirs)) {
            std::fprintf(stderr, "bench_picture: a conversion failed\n");
            return 1;
        }
        a.push_back(ta);
        b.push_back(tb);
        ratio.push_back(ta / tb);
    }
    std::printf("whole processes, same file, %d pairs: median (range) wall-clock seconds\n", pairs);
    std::printf("  bench_mono_convert (error diffusion)   %s\n", Show(SpreadOf(a), "%.3f").c_str());
    std::printf("  convert -dither FloydSteinberg          %s\n",
                Show(SpreadOf(b), "%.3f").c_str());
    std::printf("  ratio (goal below 1.0)                  %s\n",
                Show(SpreadOf(ratio), "%.2f").c_str());
    std::system(("rm -rf " + g_folder).c_str());
    return 0;
}
