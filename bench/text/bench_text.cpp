// Laying out and drawing 10 000 runs of 20 mixed Latin and Japanese characters on a
// one-bit 360 dpi band, plain (effect 0) and with each effect (1 to 6), beside the
// font service's own text output of the same strings at the same places. The rates
// are characters per second (items_per_second).
//
// Compared, after Google Benchmark's rows, pair by pair in the same run (--pairs N,
// default 5, each pair drawing all runs once each way, in turn): plain text against
// the raw text output (goal: within 1.5), and every effect against plain text (goal:
// within 2); printed as the median and range of the time ratios, wall-clock and
// processor time. --pairs 0 leaves
// the pairs out (for profilers).
#include "text/zvstring.h"

#include "bench/support/pairs.h"

#include "platform/gdi/font.h"
#include "platform/gdi/fonts/fontcatalog.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 10000;
constexpr int kChars = 20;
constexpr int kPoint = 120; // 12 points: 60 pixels at 360 dpi

// 10 000 strings of 20 characters drawn from Latin letters, digits, kana and kanji.
const std::vector<std::string>& Strings() {
    static const std::vector<std::string> strings = [] {
        const std::string pool =
            zvfont::Utf8ToCodePage("Label2026ラベル印刷テープ幅東京都ABCxyz").str();
        std::vector<std::string> chars;
        for (size_t i = 0; i < pool.size();) {
            size_t n = BYTE(pool[i]) >= 0x81 ? 2 : 1;
            chars.push_back(pool.substr(i, n));
            i += n;
        }
        std::mt19937 rng(2026);
        std::vector<std::string> out;
        for (int r = 0; r < kRuns; ++r) {
            std::string s;
            for (int c = 0; c < kChars; ++c)
                s += chars[rng() % chars.size()];
            out.push_back(s);
        }
        return out;
    }();
    return strings;
}

FONTREC Font(LONG effect) {
    FONTREC f{};
    std::strcpy(f.lf.lfFaceName, "IPAGothic");
    f.lf.lfWeight = FW_NORMAL;
    f.lf.lfCharSet = SHIFTJIS_CHARSET;
    f.lf.lfPitchAndFamily = VARIABLE_PITCH;
    f.Point = kPoint;
    f.Effect = effect;
    return f;
}

// A band of 2 inches by 1/2 inch at 360 dpi, one bit per pixel, in label units.
struct Band {
    Band() : image(720, 180, QImage::Format_Mono) {
        image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        image.fill(1);
        DeviceInfo info;
        info.width = image.width();
        info.height = image.height();
        info.dpiX = info.dpiY = 360;
        info.bitsPixel = 1;
        dc.CreateImageDC(&image, &info);
        dc.SetMapMode(MM_ANISOTROPIC);
        dc.SetWindowExt(720, 720);
        dc.SetViewportExt(360, 360);
    }
    QImage image;
    CDC dc;
};

std::vector<CZvString> LaidOut(LONG effect) {
    CDC ic;
    ic.CreateIC(ScreenDeviceInfo());
    std::vector<CZvString> runs;
    runs.reserve(kRuns);
    for (const std::string& s : Strings()) {
        runs.emplace_back(Font(effect));
        runs.back().InsertString(0, s.data(), int(s.size()));
        runs.back().Layout(&ic);
        runs.back().m_ptOrigin = CPoint(10, 200);
    }
    return runs;
}

void BM_Layout(benchmark::State& state) {
    CDC ic;
    ic.CreateIC(ScreenDeviceInfo());
    std::vector<CZvString> runs;
    for (const std::string& s : Strings()) {
        runs.emplace_back(Font(LONG(state.range(0))));
        runs.back().InsertString(0, s.data(), int(s.size()));
    }
    for (auto _ : state)
        for (CZvString& r : runs)
            r.Layout(&ic);
    state.SetItemsProcessed(state.iterations() * kRuns * kChars);
}
BENCHMARK(BM_Layout)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Draw(benchmark::State& state) {
    std::vector<CZvString> runs = LaidOut(LONG(state.range(0)));
    Band band;
    const DWORD flags = ZV_DRAW_MONO | ZV_DRAW_ONEBIT;
    for (auto _ : state)
        for (CZvString& r : runs)
            r.Draw(&band.dc, flags);
    state.SetItemsProcessed(state.iterations() * kRuns * kChars);
}
BENCHMARK(BM_Draw)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->Iterations(3);

// The font service's text output of the same strings with the same font and place.
struct RawText {
    RawText() {
        FONTREC f = Font(0);
        f.lf.lfHeight = -kPoint;
        font.CreateFontIndirect(&f.lf);
        band.dc.SelectObject(&font);
        band.dc.SetTextAlign(TA_BASELINE | TA_LEFT);
        band.dc.SetBkMode(TRANSPARENT);
    }
    void DrawAll() {
        for (const std::string& s : Strings())
            band.dc.TextOut(10, 200, s.data(), int(s.size()));
    }
    CFont font; // outlives the band's context it is selected into
    Band band;
};

void BM_RawTextOut(benchmark::State& state) {
    RawText raw;
    for (auto _ : state)
        raw.DrawAll();
    state.SetItemsProcessed(state.iterations() * kRuns * kChars);
}
BENCHMARK(BM_RawTextOut)->Unit(benchmark::kMillisecond)->Iterations(3);

// Draws all runs of one effect on a band of their own.
struct Drawn {
    explicit Drawn(LONG effect) : runs(LaidOut(effect)) {}
    void DrawAll() {
        for (CZvString& r : runs)
            r.Draw(&band.dc, ZV_DRAW_MONO | ZV_DRAW_ONEBIT);
    }
    std::vector<CZvString> runs;
    Band band;
};

} // namespace

int main(int argc, char** argv) {
    const int pairs = TakePairsOption(argc, argv, 5, 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (pairs == 0)
        return 0; // --pairs 0: the rows alone, for profilers
    std::printf("time ratios, %d pairs in turn: median (range) of wall-clock, of processor time\n",
                pairs);
    Drawn plain(0);
    RawText raw;
    PrintRatio("effect 0 / raw text output", pairs, plain, raw);
    for (LONG e = 1; e <= 6; ++e) {
        Drawn effect(e);
        const std::string name = "effect " + std::to_string(e) + " / effect 0";
        PrintRatio(name.c_str(), pairs, effect, plain);
    }
    return 0;
}
