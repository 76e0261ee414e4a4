// A label of 2 000 text objects of 40 characters opened, laid out and drawn on a
// screen-sized image, beside the same label made of 2 000 rectangles and ellipses at
// the same places. Opening lays the texts out (every loaded text is laid out once).
// Goal: none set; the text label's time is read as a multiple of the shapes'.
#include "document/label/zvdoc.h"
#include "document/objects/rectobj.h"
#include "platform/gdi/dc.h"
#include "text/text_classes.h"
#include "text/textobj.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QTemporaryDir>

namespace {

constexpr int kObjects = 2000;
constexpr int kChars = 40;

CRect Place(int i) {
    return CRect(i % 20 * 400, i / 20 * 120, i % 20 * 400 + 380, i / 20 * 120 + 100);
}

std::unique_ptr<CZvDoc> MakeLabel(bool texts) {
    RegisterTextClasses();
    auto doc = std::make_unique<CZvDoc>();
    doc->m_bAutoDelete = FALSE;
    doc->GetLayout().m_pPrinter = nullptr;
    for (int i = 0; i < kObjects; ++i) {
        CZvObj* o;
        if (texts) {
            auto* t = new CTextObj(Place(i));
            t->m_fontMain.Point = 80;
            t->m_fontMain.lf.lfHeight = -80;
            for (int c = 0; c < kChars; ++c)
                t->InsertChar(WORD(c % 10 == 9 ? ' ' : 'A' + (i + c) % 26));
            t->RecalcLayout(TRUE, 0);
            o = t;
        } else {
            auto* r = new CRectObj(Place(i));
            r->m_nShape = i % 3;
            o = r;
        }
        doc->AddObject(o, FALSE, nullptr);
    }
    return doc;
}

void OpenLayOutAndDraw(benchmark::State& state, bool texts) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("bench.lbl").toStdString();
    MakeLabel(texts)->OnSaveDocument(path.c_str());
    QImage image(1600, 1200, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        CZvDoc doc;
        doc.m_bAutoDelete = FALSE;
        if (!doc.OnOpenDocument(path.c_str()) || doc.GetObjects().GetCount() != kObjects) {
            state.SkipWithError("open failed");
            break;
        }
        image.fill(Qt::white);
        CDC dc;
        dc.CreateImageDC(&image);
        dc.SetMapMode(MM_ANISOTROPIC);
        dc.SetWindowExt(8000, 6000);
        dc.SetViewportExt(1600, 1200);
        const RECT clip{0, 0, 8000, 6000};
        doc.DrawObjects(&dc, nullptr, clip);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_TextLabel(benchmark::State& state) {
    OpenLayOutAndDraw(state, true);
}
BENCHMARK(BM_TextLabel)->Unit(benchmark::kMillisecond);

void BM_ShapeLabel(benchmark::State& state) {
    OpenLayOutAndDraw(state, false);
}
BENCHMARK(BM_ShapeLabel)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
