// Figures reaching far outside a 180 x 180 one-bit image (a label band): drawing must
// cost what the image holds, not what the figure spans. Compared with nothing.
// Goal: under 10 ms each
// (dashed arcs walk the points they leave out to keep the dash phase, up to 2^23).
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

// A whole ellipse over the range as an arc: some 10^10 points, of which only those
// near the image are made.
void ArcOver32BitRange(benchmark::State& state) {
    CPen pen(PS_SOLID, 3, RGB(0, 0, 0));
    Draw(state, [&](CDC& dc) {
        CPen* old = dc.SelectObject(&pen);
        dc.Arc(10, kMin / 2, kMax - 1, kMax / 2, 0, 0, 0, 0);
        dc.SelectObject(old);
    });
}

void PieOver32BitRange(benchmark::State& state) {
    CBrush brush(HS_DIAGCROSS, RGB(0, 0, 0));
    Draw(state, [&](CDC& dc) {
        CBrush* old = dc.SelectObject(&brush);
        dc.Pie(kMin, kMin, kMax, kMax, 90, kMax, kMax, 90);
        dc.SelectObject(old);
    });
}

// A dashed chord of a circle of radius 10^6 through the image: the dash phase is
// carried across the millions of points left out.
void DashedChordRadius1e6(benchmark::State& state) {
    CPen pen(PS_DASH, 1, RGB(0, 0, 0));
    Draw(state, [&](CDC& dc) {
        CPen* old = dc.SelectObject(&pen);
        dc.Chord(-1000000 + 90, 50, 1000000 + 90, 2000050, 1000000, 1000050, -1000000, 1000050);
        dc.SelectObject(old);
    });
}

} // namespace

BENCHMARK(ArcOver32BitRange)->Unit(benchmark::kMillisecond);
BENCHMARK(PieOver32BitRange)->Unit(benchmark::kMillisecond);
BENCHMARK(DashedChordRadius1e6)->Unit(benchmark::kMillisecond);
BENCHMARK(LineTo2e9)->Unit(benchmark::kMillisecond);
BENCHMARK(WideLineAcrossTheRange)->Unit(benchmark::kMillisecond);
BENCHMARK(DashedLineAcrossTheRange)->Unit(benchmark::kMillisecond);
BENCHMARK(PolygonOver32BitRange)->Unit(benchmark::kMillisecond);
BENCHMARK(EllipseOver32BitRange)->Unit(benchmark::kMillisecond);
