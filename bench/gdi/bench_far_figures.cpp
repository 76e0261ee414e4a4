// Figures reaching far outside a 180 x 180 one-bit image (a label band): drawing must
// cost what the image holds, not what the figure spans. Target: under 10 ms each.
#include "platform/gdi/brush.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/pen.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <limits>

namespace {

QImage Band() {
    QImage img(180, 180, QImage::Format_Mono);
    img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    img.fill(1);
    return img;
}

template <class F> void Draw(benchmark::State& state, F&& figure) {
    QImage img = Band();
    CDC dc;
    dc.CreateImageDC(&img);
    for (auto _ : state) {
        figure(dc);
        benchmark::DoNotOptimize(img.constBits());
    }
}

constexpr LONG kMin = std::numeric_limits<LONG>::min(), kMax = std::numeric_limits<LONG>::max();

void LineTo2e9(benchmark::State& state) {
    Draw(state, [](CDC& dc) {
        dc.MoveTo(0, 0);
        dc.LineTo(0, 2000000000);
    });
}

void WideLineAcrossTheRange(benchmark::State& state) {
    CPen pen(PS_SOLID, 7, RGB(0, 0, 0));
    Draw(state, [&](CDC& dc) {
        CPen* old = dc.SelectObject(&pen);
        dc.MoveTo(kMin, kMin / 3);
        dc.LineTo(kMax, kMax / 2);
        dc.SelectObject(old);
    });
}

void DashedLineAcrossTheRange(benchmark::State& state) {
    CPen pen(PS_DASHDOT, 1, RGB(0, 0, 0));
    Draw(state, [&](CDC& dc) {
        CPen* old = dc.SelectObject(&pen);
        dc.MoveTo(kMin, kMax);
        dc.LineTo(kMax, kMin);
        dc.SelectObject(old);
    });
}

void PolygonOver32BitRange(benchmark::State& state) {
    CBrush brush(HS_DIAGCROSS, RGB(0, 0, 0));
    Draw(state, [&](CDC& dc) {
        POINT p[] = {{kMin, kMin}, {kMax, kMin + 7}, {kMax - 3, kMax}, {kMin + 11, kMax}, {90, 90}};
        CBrush* old = dc.SelectObject(&brush);
        dc.Polygon(p, 5);
        dc.SelectObject(old);
    });
}

void EllipseOver32BitRange(benchmark::State& state) {
    CPen pen(PS_SOLID, 5, RGB(0, 0, 0));
    Draw(state, [&](CDC& dc) {
        CPen* old = dc.SelectObject(&pen);
        dc.Ellipse(10, kMin / 2, kMax - 1, kMax / 2);
        dc.SelectObject(old);
    });
}

}  // namespace

BENCHMARK(LineTo2e9)->Unit(benchmark::kMillisecond);
BENCHMARK(WideLineAcrossTheRange)->Unit(benchmark::kMillisecond);
BENCHMARK(DashedLineAcrossTheRange)->Unit(benchmark::kMillisecond);
BENCHMARK(PolygonOver32BitRange)->Unit(benchmark::kMillisecond);
BENCHMARK(EllipseOver32BitRange)->Unit(benchmark::kMillisecond);
