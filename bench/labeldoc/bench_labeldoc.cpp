// Saving and opening a label of 5000 objects, beside a plain copy of a file
// of the same size. The objects are stand-ins with a record of the size of a
// rectangle object (record head plus rectangle fields).
#include "document/label_file.h"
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

} // namespace

BENCHMARK_MAIN();
