// Start-up of the editor: from process start to the first painted label
// window with a label of 500 shapes named on the command line, under the
// offscreen platform, beside a bare Qt Widgets window started the same way.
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

#include <cstdlib>
#include <sys/stat.h>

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

void Run(benchmark::State& state, const QString& program, const QStringList& args) {
    World& w = TheWorld();
    double cpuMs = 0;
    for (auto _ : state) {
        QProcess p;
        p.setEnvironment(w.env);
        QElapsedTimer clock;
        clock.start();
        p.setReadChannel(QProcess::StandardError);
        p.start(program, args);
        // Timed up to the first paint; the program's own ending is not.
        bool painted = false;
        QByteArray said;
        while (!painted && p.waitForReadyRead(30000)) {
            said += p.readAllStandardError();
            painted = said.contains("first-paint");
        }
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        if (!painted || !p.waitForFinished(30000) || p.exitCode() != 0) {
            state.SkipWithError(
                ("the program did not paint and end by itself: " + said).toStdString().c_str());
            break;
        }
        state.SetIterationTime(seconds);
        // The whole first line may come in a later read than its first word.
        said += p.readAllStandardError();
        cpuMs += ReportedCpuMs(said);
    }
    // Processor time up to the first paint, per run: steadier than the clock
    // when other work shares the machine.
    state.counters["cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
}

void BM_BareQtWindow(benchmark::State& state) {
    Run(state, QCoreApplication::applicationDirPath() + "/bench_bare_window", {});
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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
