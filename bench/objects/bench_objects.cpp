// Drawing a label of 5000 mixed shapes into a 360 DPI one-bit band and into
// a screen buffer; objects per second, compared with nothing (goal: none set).
#include "document/objects/grpobj.h"
#include "document/objects/obj_drawcontext.h"
#include "document/objects/polyobj.h"
#include "document/objects/rectobj.h"
#include "platform/core/paths.h"
#include "platform/gdi/dc.h"

#include <QImage>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Returns false when the file is missing or unreadable, because QImage is then null; id 7 reads
// bitmap/7.bmp under ZV_RESOURCE_DIR.
bool LoadStrip(UINT id, QImage& out) {
    out = QImage(QString("%1/bitmap/%2.bmp").arg(ZV_RESOURCE_DIR).arg(id));
    return !out.isNull();
}

// A label 4 by 2 inches with shapes of every kind, fills and modes mixed.
std::vector<std::unique_ptr<CZvObj>> MakeLabel(int count) {
    std::vector<std::unique_ptr<CZvObj>> objs;
    // The fixed seed gives the same label on each run, so timings can be compared; adding,
    // dropping or reordering rnd calls changes the shapes drawn.
    unsigned seed = 12345;
    auto rnd = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        // The shift drops the generator's low bits, which repeat with short periods. The result is
        // 0 to n - 1, so n must be above zero.
        return int((seed >> 8) % unsigned(n));
    };
    for (int i = 0; i < count; ++i) {
        // Units are 1/720 inch, so the label is 2880 by 1440. The bottom edge stays within it (at
        // most 1299 + 139 = 1438), but the right edge can reach 2699 + 219 = 2918.
        const int x = rnd(2700), y = rnd(1300), w = 20 + rnd(200), h = 20 + rnd(120);
        const CRect r(x, y, x + w, y + h);
        std::unique_ptr<CZvObj> o;
        switch (i % 6) {
        case 0:
        case 1:
        case 2: {
            auto ro = std::make_unique<CRectObj>(r);
            ro->m_nShape = i % 3;
            o = std::move(ro);
            break;
        }
        default: {
            auto p = std::make_unique<CPolyObj>();
            p->m_nKind = i % 3;
            // Gives 3 to 6 points: i = 4 makes 3, i = 3 makes 6.
            for (int k = 0; k < 3 + i % 4; ++k)
                p->AddPoint(POINT{x + rnd(w), y + rnd(h)}, nullptr, FALSE);
            o = std::move(p);
            break;
        }
        }
        o->m_brush = ZvBrush{3, RGB(BYTE(rnd(255)), 0, 0), DWORD(rnd(60))};
        if (i % 10 == 0)
            o->m_brush = ZvBrush{5, 0, DWORD(1 + rnd(20))};
        o->m_nDrawMode = (i % 4 == 0) ? 9 : 13;
        o->m_pen = ZvPen{DWORD(i % 7 == 0 ? 1 : 6), 5, 5, 0};
        objs.push_back(std::move(o));
    }
    return objs;
}

void Draw(benchmark::State& state, int dpi, bool mono) {
    SetObjBitmapLoader(&LoadStrip);
    SetProgramFolder(ZV_BIN_DIR);
    auto label = MakeLabel(5000);
    QImage image(dpi * 4, dpi * 2, mono ? QImage::Format_Mono : QImage::Format_RGB32);
    for (auto _ : state) {
        // Clearing to white is part of the timed work; without it each pass would draw over the
        // previous one's pixels.
        image.fill(mono ? 1 : 0xFFFFFFFF);
        CDC dc;
        DeviceInfo info;
        info.dpiX = info.dpiY = dpi;
        info.bitsPixel = mono ? 1 : 32;
        dc.CreateImageDC(&image, &info);
        // Must come before the extents, which GDI ignores in its fixed mapping modes.
        dc.SetMapMode(MM_ANISOTROPIC);
        dc.SetWindowExt(720, 720);
        // Maps 720 units to one inch of pixels: at 360 dpi x = 1440 lands on pixel 720, at 96 dpi
        // on 192.
        dc.SetViewportExt(dpi, dpi);
        const UINT flags =
            mono ? (ZV_DRAW_MONO | ZV_DRAW_ONEBIT | ZV_DRAW_WIDEN | ZV_DRAW_PRINTING) : 0;
        for (auto& o : label)
            o->Draw(&dc, flags);
        dc.DeleteDC();
        benchmark::DoNotOptimize(image.constBits());
    }
    // Counts objects, not passes, so the reported rate is objects per second.
    state.SetItemsProcessed(state.iterations() * int64_t(label.size()));
}

void BM_Label5000_Band360Mono(benchmark::State& s) {
    Draw(s, 360, true);
}
void BM_Label5000_Screen96(benchmark::State& s) {
    Draw(s, 96, false);
}
BENCHMARK(BM_Label5000_Band360Mono)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Label5000_Screen96)->Unit(benchmark::kMillisecond);

} // namespace

// A freehand polygon of the most points a record can count, added one by one
// as the editor's tracking adds them.
void BM_AddPoints65535(benchmark::State& state) {
    for (auto _ : state) {
        // A new polygon in each pass makes the timing include growth from empty.
        CPolyObj poly;
        poly.m_nKind = CPolyObj::polyline;
        // The points fill rows of 1000, so no two are equal: i = 1999 gives (999, 1).
        for (int i = 0; i < CPolyObj::kMaxStoredPoints; ++i)
            poly.AddPoint(POINT{i % 1000, i / 1000}, nullptr, FALSE);
        benchmark::DoNotOptimize(poly.GetCount());
    }
}
BENCHMARK(BM_AddPoints65535)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
