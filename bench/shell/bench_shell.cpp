// Start-up of the editor: from process start to the first painted label
// window with a label of 500 shapes named on the command line, under the
// offscreen platform, beside a bare Qt Widgets window started the same way.
// Google Benchmark's rows time each alone; then the two run in turn (--pairs N,
// default 10) and the program prints the median and range of the ratio
// editor / bare window, of wall-clock time and of processor time to the first
// paint. Goal: under 2 offscreen.
//
// --keep leaves the label and settings folders in place and prints the
// command that starts the editor on them again, for profilers.
#include "bench/support/pairs.h"
#include "document/label/label_services.h"
#include "document/label/zvdoc.h"
#include "document/objects/rectobj.h"
#include "document/printers/printer_list.h"
#include "platform/core/paths.h"
#include "platform/framework/textconv.h"
#include "platform/print/spooler.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace {

struct World {
    QTemporaryDir dir;
    QString label;
    QStringList env;
    BOOL saved = FALSE;

    World() {
        const std::string root = dir.path().toStdString();
        ::setenv("ZV_USER_SETTINGS_DIR", (root + "/user").c_str(), 1);
        ::setenv("ZV_MACHINE_SETTINGS_DIR", (root + "/machine").c_str(), 1);
        RegisterVirtualLabelPrinter("Zelvo Label Printer", "Zelvo Virtual Label Printer",
                                    "FOLDER:" + root + "/out", "zvpcf.dll", "Vantrel", true);
        label = dir.filePath("bench.lbl");
        InstallLabelDocumentServices();
        // The label names its printer, as labels made in the editor do.
        SetProgramFolder(ZV_BIN_DIR);
        GetPrinterList().SelectDefault("");
        CZvDoc doc;
        doc.OnNewDocument();
        doc.GetLayout().m_bAutoLength = FALSE;
        doc.GetLayout().m_nLength = 7200;
        for (int i = 0; i < 500; ++i) {
            const int x = (i % 50) * 140, y = (i / 50) * 50;
            auto* o = new CRectObj(CRect(x, y, x + 120, y + 40));
            o->m_nShape = i % 3;
            doc.AddObject(o, FALSE, nullptr);
        }
        saved = doc.OnSaveDocument(zvfw::FromLocalPath(label.toStdString()));
        ::mkdir((root + "/run").c_str(), 0700);
        env = QProcess::systemEnvironment();
        env << "QT_QPA_PLATFORM=offscreen"
            << "ZV_USER_SETTINGS_DIR=" + dir.path() + "/user"
            << "ZV_MACHINE_SETTINGS_DIR=" + dir.path() + "/machine"
            << "XDG_RUNTIME_DIR=" + dir.path() + "/run"
            << "ZV_EXIT_AFTER_FIRST_PAINT=1";
    }
};

World& TheWorld() {
    static World world;
    return world;
}

// The processor time the program reports at its first paint ("first-paint
// cpu-ms=N"), or -1 when it reports none.
double ReportedCpuMs(const QByteArray& said) {
    const QByteArray key = "first-paint cpu-ms=";
    const qsizetype at = said.indexOf(key);
    if (at < 0)
        return -1;
    const qsizetype from = at + key.size();
    const qsizetype end = said.indexOf('\n', from);
    bool ok = false;
    const double ms = said.mid(from, end < 0 ? -1 : end - from).toDouble(&ok);
    return ok ? ms : -1;
}

// One start: wall-clock and processor seconds to the first paint, or a
// negative wall time when the program did not paint and end by itself.
struct Start {
    double seconds = -1, cpuMs = -1;
    QByteArray said;
};
Start StartOnce(const QString& program, const QStringList& args) {
    World& w = TheWorld();
    Start r;
    QProcess p;
    p.setEnvironment(w.env);
    QElapsedTimer clock;
    clock.start();
    p.setReadChannel(QProcess::StandardError);
    p.start(program, args);
    // Timed up to the first paint; the program's own ending is not.
    bool painted = false;
    while (!painted && p.waitForReadyRead(30000)) {
        r.said += p.readAllStandardError();
        painted = r.said.contains("first-paint");
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (!painted || !p.waitForFinished(30000) || p.exitCode() != 0)
        return r;
    r.seconds = seconds;
    // The whole first line may come in a later read than its first word.
    r.said += p.readAllStandardError();
    r.cpuMs = ReportedCpuMs(r.said);
    return r;
}

void Run(benchmark::State& state, const QString& program, const QStringList& args) {
    double cpuMs = 0;
    for (auto _ : state) {
        const Start s = StartOnce(program, args);
        if (s.seconds < 0) {
            state.SkipWithError(
                ("the program did not paint and end by itself: " + s.said).toStdString().c_str());
            break;
        }
        state.SetIterationTime(s.seconds);
        cpuMs += s.cpuMs;
    }
    // Processor time up to the first paint, per run: steadier than the clock
    // when other work shares the machine.
    state.counters["cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
}

QString BareWindow() {
    return QCoreApplication::applicationDirPath() + "/bench_bare_window";
}

void BM_BareQtWindow(benchmark::State& state) {
    Run(state, BareWindow(), {});
}
BENCHMARK(BM_BareQtWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_EditorFirstPaintedLabel(benchmark::State& state) {
    if (!TheWorld().saved) {
        state.SkipWithError("the label could not be made");
        return;
    }
    Run(state, ZV_BIN_DIR "/zvdesign", {TheWorld().label});
}
BENCHMARK(BM_EditorFirstPaintedLabel)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

void PrintSpread(const char* name, const std::vector<double>& v) {
    std::printf("%-34s %s\n", name, Show(SpreadOf(v), "%.2f").c_str());
}

} // namespace

int main(int argc, char** argv) {
    int pairs = 10;
    bool keep = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--keep") == 0) {
            keep = true;
            for (int j = i; j + 1 <= argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            break;
        }
    pairs = TakePairsOption(argc, argv, pairs, 1);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!TheWorld().saved)
        return 1;
    if (keep) {
        TheWorld().dir.setAutoRemove(false);
        std::printf("kept: env");
        for (const QString& e : TheWorld().env)
            if (e.startsWith("ZV_") || e.startsWith("QT_QPA") || e.startsWith("XDG_RUNTIME"))
                std::printf(" %s", e.toLocal8Bit().constData());
        std::printf(" %s/zvdesign %s\n", ZV_BIN_DIR, TheWorld().label.toLocal8Bit().constData());
    }
    std::vector<double> bareMs, editorMs, wall, cpu;
    for (int k = 0; k < pairs; ++k) {
        const Start bare = StartOnce(BareWindow(), {});
        const Start editor = StartOnce(ZV_BIN_DIR "/zvdesign", {TheWorld().label});
        if (bare.seconds < 0 || editor.seconds < 0 || bare.cpuMs <= 0 || editor.cpuMs <= 0) {
            std::fprintf(stderr, "bench_shell: a start did not paint\n");
            return 1;
        }
        bareMs.push_back(bare.seconds * 1e3);
        editorMs.push_back(editor.seconds * 1e3);
        wall.push_back(editor.seconds / bare.seconds);
        cpu.push_back(editor.cpuMs / bare.cpuMs);
    }
    std::printf("first paint, %d pairs in turn: median (range)\n", pairs);
    PrintSpread("bare window, wall-clock ms", bareMs);
    PrintSpread("editor, wall-clock ms", editorMs);
    PrintSpread("editor / bare, wall-clock", wall);
    PrintSpread("editor / bare, processor time", cpu);
    return 0;
}
