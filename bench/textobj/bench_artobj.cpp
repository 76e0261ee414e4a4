// 1 000 arranged texts of 20 characters laid out and drawn on a one-bit band at 360
// dpi, beside 1 000 plain text objects of the same texts in the same run. Each
// iteration lays every object out anew (an arranged text from its measuring on, a text
// from its runs) and draws it; the per-object time is the "per_object" counter
// (seconds). The rows' argument is the guide style of the arranged texts (0-5).
//
// Compared, after Google Benchmark's rows, pair by pair in the same run (--pairs N,
// default 5, each pair drawing all objects once each way, in turn): the arranged
// texts of every style against the plain texts (goal: within 3); printed as the
// median and range of the time ratios, wall-clock and processor time. --pairs 0
// leaves the pairs out (for profilers).
#include "text/artobj.h"
#include "text/textobj.h"

#include "bench/support/pairs.h"

#include "document/objects/zvpanel.h"
#include "platform/core/editor_services.h"
#include "platform/gdi/dc.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kObjects = 1000;
// Each object its own 20 characters (no two objects share their glyph sizes).
CString Text(int i) {
    CString s = "Arranged along guide";
    for (int k = 0; k < 20; k += 3)
        s.SetAt(k, char('A' + (i + k) % 26));
    return s;
}
constexpr int kDpi = 360;

FONTREC Face(LONG point) {
    FONTREC f{};
    std::strncpy(f.lf.lfFaceName, "DejaVu Sans", LF_FACESIZE - 1);
    f.lf.lfWeight = FW_NORMAL;
    f.lf.lfHeight = -point;
    f.Point = point;
    return f;
}

// A one-bit band at 360 dpi in label units; every object stands inside it.
struct Band {
    Band() : image(1000, 400, QImage::Format_Mono) {
        image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        DeviceInfo info;
        info.width = image.width();
        info.height = image.height();
        info.dpiX = info.dpiY = kDpi;
        info.bitsPixel = 1;
        info.technology = DT_RASPRINTER;
        dc.CreateImageDC(&image, &info);
        dc.SetMapMode(MM_ANISOTROPIC);
        dc.SetWindowExt(720, 720);
        dc.SetViewportExt(kDpi, kDpi);
        dc.SetTextColor(RGB(0, 0, 0));
        dc.SetBkColor(RGB(255, 255, 255));
    }
    QImage image;
    CDC dc;
};

// Objects per second, and the time of one object ("per_object", seconds).
void CountObjects(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kObjects);
    state.counters["per_object"] =
        benchmark::Counter(double(state.iterations() * kObjects),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

constexpr UINT kFlags = ZV_DRAW_MONO | ZV_DRAW_ONEBIT | ZV_DRAW_PRINTING;
const CRect kFrame(100, 100, 1900, 700);

// 1 000 arranged texts of one guide style, each laid out anew on every drawing.
struct ArrangedTexts {
    explicit ArrangedTexts(int style) {
        for (int i = 0; i < kObjects; ++i) {
            auto o = std::make_unique<CArtObj>(kFrame);
            o->m_fontMain = Face(-1);
            o->m_fontMain.Underline = o->m_fontMain.Strikeout = -1;
            o->m_nGuideStyle = style;
            o->SetDefaultGuide(style);
            o->m_strText = Text(i);
            o->m_position = kFrame;
            objects.push_back(std::move(o));
        }
    }
    void DrawAll() {
        band.image.fill(1);
        for (auto& o : objects) {
            o->m_nLayoutState = CArtObj::kAllStale;
            o->Draw(&band.dc, kFlags);
        }
    }
    std::vector<std::unique_ptr<CArtObj>> objects;
    Band band;
};

// 1 000 plain texts of the same strings, each laid out anew on every drawing.
struct PlainTexts {
    PlainTexts() {
        for (int i = 0; i < kObjects; ++i) {
            auto t = std::make_unique<CTextObj>(kFrame);
            t->m_fontMain = Face(400);
            t->SetText(Text(i), FALSE);
            objects.push_back(std::move(t));
        }
    }
    void DrawAll() {
        band.image.fill(1);
        for (auto& t : objects) {
            t->RecalcLayout(TRUE, 0);
            t->Draw(&band.dc, kFlags);
        }
    }
    std::vector<std::unique_ptr<CTextObj>> objects;
    Band band;
};

void BM_ArrangedText(benchmark::State& state) {
    ArrangedTexts texts(int(state.range(0)));
    for (auto _ : state)
        texts.DrawAll();
    CountObjects(state);
}
BENCHMARK(BM_ArrangedText)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

void BM_PlainText(benchmark::State& state) {
    PlainTexts texts;
    for (auto _ : state)
        texts.DrawAll();
    CountObjects(state);
}
BENCHMARK(BM_PlainText)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    const int pairs = TakePairsOption(argc, argv, 5, 0);
    // The objects read their defaults from the editor's services; an empty profile.
    CEditorServices profile;
    SetEditorServices(&profile);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (pairs > 0) {
        std::printf("time ratios, %d pairs in turn: median (range) of wall-clock, of processor "
                    "time\n",
                    pairs);
        PlainTexts plain;
        for (int style = 0; style <= 5; ++style) {
            ArrangedTexts arranged(style);
            const std::string name = "style " + std::to_string(style) + " / plain text";
            PrintRatio(name.c_str(), pairs, arranged, plain);
        }
    }
    SetEditorServices(nullptr);
    return 0;
}
