// One-bit conversion of a 4000 x 3000 colour photograph (made once by ImageMagick's
// plasma generator, 24 bits) by error diffusion and by ordered dither, beside
// ImageMagick's "-dither FloydSteinberg -monochrome" of the same file in the same run.
// After the table the program prints the time ratios (goal: below 1.0).
#include "graphics/picture/mono_convert.h"
#include "graphics/picture/packed_picture.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string g_folder;
BYTE* g_photo = nullptr;

bool MakePhoto() {
    char tmpl[] = "/tmp/zvbenchXXXXXX";
    if (!mkdtemp(tmpl))
        return false;
    g_folder = tmpl;
    const std::string cmd =
        "convert -size 4000x3000 plasma:fractal -seed 3 -type TrueColor BMP3:" + g_folder +
        "/photo.bmp 2>/dev/null";
    if (std::system(cmd.c_str()) != 0)
        return false;
    std::ifstream in(g_folder + "/photo.bmp", std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    g_photo = CheckPackedPicture(bytes.data(), bytes.size());
    return g_photo != nullptr;
}

void Convert(benchmark::State& state, UINT method) {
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

void ImageMagick(benchmark::State& state) {
    const std::string cmd = "convert " + g_folder +
                            "/photo.bmp -dither FloydSteinberg -monochrome BMP3:" + g_folder +
                            "/mono.bmp";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0)
            state.SkipWithError("convert failed");
}

struct Times : benchmark::ConsoleReporter {
    std::vector<std::pair<std::string, double>> runs;
    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& r : reports)
            runs.push_back({r.benchmark_name(), r.GetAdjustedRealTime()});
        ConsoleReporter::ReportRuns(reports);
    }
};

} // namespace

int main(int argc, char** argv) {
    if (!MakePhoto()) {
        std::fprintf(stderr, "bench_picture: ImageMagick could not make the photograph\n");
        return 0;
    }
    benchmark::RegisterBenchmark("OneBit/ErrorDiffusion", Convert, 1u)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("OneBit/OrderedDither", Convert, 0u)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("OneBit/ImageMagickFloydSteinberg", ImageMagick)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::Initialize(&argc, argv);
    Times reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double im = 0;
    for (auto& [name, t] : reporter.runs)
        if (name.find("ImageMagick") != std::string::npos)
            im = t;
    for (auto& [name, t] : reporter.runs)
        if (im > 0 && name.find("ImageMagick") == std::string::npos)
            std::printf("%s / ImageMagick: %.2f\n", name.c_str(), t / im);
    FreePackedPicture(g_photo);
    std::system(("rm -rf " + g_folder).c_str());
    return 0;
}
