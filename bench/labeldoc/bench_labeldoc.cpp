// Saving and opening a label of 5000 objects, beside a plain copy of a file
// of the same size: the body alone with stand-in objects of a rectangle's
// record size, and a real label of shapes through the label document.
// Goal: none set; the label's times are read as multiples of the copy's.
#include "document/label/label_file.h"
#include "document/label/zvdoc.h"
#include "document/objects/grpobj.h"
#include "document/objects/polyobj.h"
#include "document/objects/rectobj.h"
#include "platform/core/archive.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <filesystem>

class CBenchObj : public CObject {
    DECLARE_SERIAL(CBenchObj)
public:
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring())
            ar.Write(record, sizeof record);
        else
            ar.EnsureRead(record, sizeof record);
    }
    BYTE record[72] = {};
};
IMPLEMENT_SERIAL(CBenchObj, CObject, 0)

class CBenchBkgr : public CObject {
    DECLARE_SERIAL(CBenchBkgr)
public:
    void Serialize(CArchive& ar) override {
        DWORD c = 0xFFFFFF;
        if (ar.IsStoring())
            ar << c;
        else
            ar >> c;
    }
};
IMPLEMENT_SERIAL(CBenchBkgr, CObject, 0)

namespace {

constexpr int kObjects = 5000;

LabelClasses Classes() {
    LabelClasses k;
    k.object = RUNTIME_CLASS(CBenchObj);
    k.background = RUNTIME_CLASS(CBenchBkgr);
    return k;
}

void Fill(LabelContents& c) {
    for (int i = 0; i < kObjects; ++i) {
        auto* o = new CBenchObj;
        for (size_t b = 0; b < sizeof o->record; ++b)
            o->record[b] = BYTE(i + b);
        c.objects.AddTail(o);
    }
}

void BM_SaveLabel(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("bench.lbl").toStdString();
    LabelContents c(Classes());
    Fill(c);
    for (auto _ : state) {
        if (!SaveLabelFile(path.c_str(), c, nullptr))
            state.SkipWithError("save failed");
    }
    state.counters["bytes"] = double(std::filesystem::file_size(path));
}
BENCHMARK(BM_SaveLabel)->Unit(benchmark::kMillisecond);

void BM_OpenLabel(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("bench.lbl").toStdString();
    {
        LabelContents c(Classes());
        Fill(c);
        SaveLabelFile(path.c_str(), c, nullptr);
    }
    for (auto _ : state) {
        LabelContents c(Classes());
        if (!OpenLabelFile(path.c_str(), c, nullptr) || c.objects.GetCount() != kObjects)
            state.SkipWithError("open failed");
    }
}
BENCHMARK(BM_OpenLabel)->Unit(benchmark::kMillisecond);

// The same number of bytes copied from file to file, for comparison.
void BM_PlainCopy(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string from = dir.filePath("bench.lbl").toStdString();
    const std::string to = dir.filePath("copy.bin").toStdString();
    {
        LabelContents c(Classes());
        Fill(c);
        SaveLabelFile(from.c_str(), c, nullptr);
    }
    for (auto _ : state)
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    state.counters["bytes"] = double(std::filesystem::file_size(from));
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);

// A real label through the label document: 5000 shapes (rectangles, rounded
// rectangles, ellipses, polygons and groups of two), saved and opened again.
std::unique_ptr<CZvDoc> RealLabel() {
    auto doc = std::make_unique<CZvDoc>();
    doc->m_bAutoDelete = FALSE;
    doc->GetLayout().m_pPrinter = nullptr;
    for (int i = 0; i < kObjects; ++i) {
        const CRect r(i % 100 * 30, i / 100 * 30, i % 100 * 30 + 25, i / 100 * 30 + 25);
        CZvObj* o;
        switch (i % 5) {
        case 3: {
            auto* p = new CPolyObj(CRect(0, 0, 0, 0));
            for (POINT pt : {POINT{r.left, r.top}, POINT{r.right, r.top}, POINT{r.left, r.bottom}})
                p->AddPoint(pt, nullptr, FALSE);
            o = p;
            break;
        }
        case 4: {
            auto* g = new CGrpObj;
            g->AddMember(new CRectObj(r));
            g->AddMember(new CRectObj(CRect(r.left, r.top, r.left + 10, r.top + 10)));
            o = g;
            break;
        }
        default: {
            auto* rect = new CRectObj(r);
            rect->m_nShape = i % 5;
            o = rect;
        }
        }
        doc->AddObject(o, FALSE, nullptr);
    }
    return doc;
}

void BM_SaveRealLabel(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("real.lbl").toStdString();
    auto doc = RealLabel();
    for (auto _ : state) {
        if (!doc->OnSaveDocument(path.c_str()))
            state.SkipWithError("save failed");
    }
    state.counters["bytes"] = double(std::filesystem::file_size(path));
}
BENCHMARK(BM_SaveRealLabel)->Unit(benchmark::kMillisecond);

void BM_OpenRealLabel(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("real.lbl").toStdString();
    RealLabel()->OnSaveDocument(path.c_str());
    for (auto _ : state) {
        CZvDoc doc;
        doc.m_bAutoDelete = FALSE;
        if (!doc.OnOpenDocument(path.c_str()) || doc.GetObjects().GetCount() != kObjects)
            state.SkipWithError("open failed");
    }
}
BENCHMARK(BM_OpenRealLabel)->Unit(benchmark::kMillisecond);

void BM_PlainCopyRealLabel(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string from = dir.filePath("real.lbl").toStdString();
    const std::string to = dir.filePath("copy.bin").toStdString();
    RealLabel()->OnSaveDocument(from.c_str());
    for (auto _ : state)
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    state.counters["bytes"] = double(std::filesystem::file_size(from));
}
BENCHMARK(BM_PlainCopyRealLabel)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
