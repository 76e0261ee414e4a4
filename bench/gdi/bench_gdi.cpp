// Filling a 2000 x 600 one-bit print band with 1000 pattern-brushed rectangles and 1000
// polygons, in label units (1/720 inch) mapped to 360 DPI as the print path does;
// objects per second, compared with nothing (goal: none set).
#include "platform/gdi/bitmap.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/pen.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <random>

namespace {

struct Scene {
    std::vector<RECT> rects;
    std::vector<std::vector<POINT>> polys;
    Scene() {
        std::mt19937 rng(42);
        std::uniform_int_distribution<int> x(0, 3800), y(0, 1100), s(20, 400);
        for (int i = 0; i < 1000; ++i) {
            int l = x(rng), t = y(rng);
            rects.push_back(RECT{l, t, l + s(rng), t + s(rng)});
            int cx = x(rng), cy = y(rng), r = s(rng) / 2;
            polys.push_back({{cx, cy - r},
                             {cx + r, cy},
                             {cx + r / 3, cy + r},
                             {cx - r, cy + r / 2},
                             {cx - r / 2, cy - r / 3}});
        }
    }
};

void BM_BandRectsAndPolygons(benchmark::State& state) {
    static Scene scene;
    QImage band(2000, 600, QImage::Format_Mono);
    band.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    BYTE bits[16] = {0x88, 0, 0x44, 0, 0x22, 0, 0x11, 0, 0x88, 0, 0x44, 0, 0x22, 0, 0x11, 0};
    CBitmap cell;
    cell.CreateBitmap(8, 8, 1, 1, bits);
    CBrush pattern;
    pattern.CreatePatternBrush(&cell);
    CPen pen(PS_INSIDEFRAME, 10, RGB(0, 0, 0));
    for (auto _ : state) {
        band.fill(1);
        CDC dc;
        dc.CreateImageDC(&band);
        dc.SetMapMode(MM_ANISOTROPIC);
        dc.SetWindowExt(720, 720);
        dc.SetViewportExt(360, 360);
        dc.SelectObject(&pattern);
        dc.SelectObject(&pen);
        for (const RECT& r : scene.rects)
            dc.Rectangle(&r);
        for (const auto& p : scene.polys)
            dc.Polygon(p.data(), int(p.size()));
        dc.SelectStockObject(BLACK_PEN);
        dc.SelectStockObject(WHITE_BRUSH);
        benchmark::DoNotOptimize(band.constBits());
    }
    state.counters["objects/s"] =
        benchmark::Counter(2000.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BandRectsAndPolygons)->Unit(benchmark::kMillisecond);

} // namespace
