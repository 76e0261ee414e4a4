// Building and drawing vector shapes of the shape library on a one-bit 360 dpi
// band: 1 000 shapes of every kind (picture parts, frames stretched with kept
// ends, clip art in part colours) per iteration, each in a cell of half an
// inch. The time per shape is the iteration time / 1 000 (goal: under 50 us).
#include "document/objects/shape_lib.h"
#include "graphics/picture/vector_shape.h"
#include "platform/core/paths.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/pen.h"

#include <QImage>
#include <benchmark/benchmark.h>

#include <vector>

namespace {

struct Job {
    int set, shape;
};

// 1 000 shapes taken in turn from every set of the library.
std::vector<Job> Jobs() {
    std::vector<std::vector<int>> sets;
    std::vector<int> ids;
    for (int s = zv::backdrop::kPictureSetFirst; s <= zv::backdrop::kClipArtSetLast; ++s) {
        sets.push_back(ShapeLibShapeNumbers(s));
        ids.push_back(s);
    }
    std::vector<Job> jobs;
    for (size_t i = 0; jobs.size() < 1000; ++i) {
        const size_t s = i % sets.size();
        if (!sets[s].empty())
            jobs.push_back({ids[s], sets[s][(i / sets.size()) % sets[s].size()]});
    }
    return jobs;
}

void BM_BuildAndDraw1000Shapes(benchmark::State& state) {
    SetProgramFolder(ZV_BIN_DIR);
    if (!ShapeLibInstance()) {
        state.SkipWithError("libzvbackdrop.so not found beside the programs");
        return;
    }
    const std::vector<Job> jobs = Jobs();
    // A band of 40 x 25 cells of 180 dots (half an inch at 360 dpi).
    constexpr int kCell = 180;
    QImage band(40 * kCell, 25 * kCell, QImage::Format_Mono);
    DeviceInfo info;
    info.bitsPixel = 1;
    info.dpiX = info.dpiY = 360;
    CDC dc;
    dc.CreateImageDC(&band, &info);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.SetBkColor(RGB(255, 255, 255));
    dc.SelectStockObject(NULL_PEN);
    dc.SelectStockObject(BLACK_BRUSH);
    for (auto _ : state) {
        band.fill(1);
        for (size_t i = 0; i < jobs.size(); ++i) {
            const int x = int(i % 40) * kCell, y = int(i / 40) * kCell;
            const RECT cell{x + 4, y + 4, x + kCell - 4, y + kCell - 4};
            CVectorShape renderer(jobs[i].set);
            if (jobs[i].set == zv::backdrop::kFrameSet)
                renderer.DrawStretched(&dc, jobs[i].shape, &cell, 0, TRUE);
            else if (jobs[i].set >= zv::backdrop::kClipArtSetFirst)
                renderer.DrawWithPartColors(&dc, jobs[i].shape, cell, 0);
            else
                renderer.Draw(&dc, jobs[i].shape, cell, 0);
        }
        benchmark::DoNotOptimize(band.bits());
    }
    dc.DeleteDC();
    state.SetItemsProcessed(state.iterations() * int64_t(jobs.size()));
}
BENCHMARK(BM_BuildAndDraw1000Shapes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
