// Laying out and drawing 10 000 runs of 20 mixed Latin and Japanese characters on a
// one-bit 360 dpi band, plain (effect 0) and outlined (effect 4), beside the font
// service's own text output of the same strings at the same places. The rates are
// characters per second (items_per_second).
#include "text/zvstring.h"

#include "platform/gdi/font.h"
#include "platform/gdi/fonts/fontcatalog.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <cstring>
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
BENCHMARK(BM_Draw)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(3);

// The font service's text output of the same strings with the same font and place.
void BM_RawTextOut(benchmark::State& state) {
    FONTREC f = Font(0);
    f.lf.lfHeight = -kPoint;
    CFont font; // outlives the band's context it is selected into
    font.CreateFontIndirect(&f.lf);
    Band band;
    band.dc.SelectObject(&font);
    band.dc.SetTextAlign(TA_BASELINE | TA_LEFT);
    band.dc.SetBkMode(TRANSPARENT);
    for (auto _ : state)
        for (const std::string& s : Strings())
            band.dc.TextOut(10, 200, s.data(), int(s.size()));
    state.SetItemsProcessed(state.iterations() * kRuns * kChars);
}
BENCHMARK(BM_RawTextOut)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
