// Editing a label of 5000 objects in the editor's label view: select all,
// move the selection by one arrow-key step, undo and redo that move, each
// beside a plain redraw of the visible label (goal: none set; each edit is read as
// a multiple of the redraw). The editor's resources and
// printer library are taken from build/bin, wherever it is started:
//   QT_QPA_PLATFORM=offscreen build/bench/bin/bench_editing
#include "document/label/zvdoc.h"
#include "document/objects/rectobj.h"
#include "platform/framework/afxres.h"
#include "platform/framework/msgbox.h"
#include "printer_world.h"
#include "shell/childfrm.h"
#include "shell/tool.h"
#include "shell/zvapp.h"
#include "shell/zvview.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kObjects = 5000;

struct Editor {
    Editor() {
        static int argc = 1;
        static char name[] = "bench_editing";
        static char* argv[] = {name, nullptr};
        qapp = std::make_unique<QApplication>(argc, argv);
        // The resource library is looked for beside the program, then in the
        // working folder: the editor's own folder holds it.
        QDir::setCurrent(QStringLiteral(ZV_BIN_DIR));
        UsePrivatePrinterWorld(dir.path().toStdString());
        RegisterTestLabelPrinter("Zelvo Label Printer", dir.filePath("out").toStdString());
        qputenv("XDG_RUNTIME_DIR", dir.filePath("").toUtf8());
        AfxSetMessageBoxHandler([](const MessageBoxRequest&) { return IDNO; });
        app = std::make_unique<CZvApp>();
        app->SetCommandLine({});
        if (!app->InitInstance())
            return;
        view = CZvApp::GetActiveLabelView();
        doc = CZvApp::GetActiveLabelDoc();
        if (!view || !doc)
            return;
        CLayoutSheet& layout = doc->GetLayout();
        layout.m_bPortrait = FALSE;
        layout.m_bAutoLength = FALSE;
        layout.m_nWidth = 2880;
        layout.m_nLength = 14400;
        view->UpdateScrollSizes();
        // 100 columns by 50 rows of small rectangles.
        for (int i = 0; i < kObjects; ++i) {
            const int x = (i % 100) * 140, y = (i / 100) * 56;
            doc->AddObject(new CRectObj(CRect(x + 10, y + 10, x + 130, y + 50)), FALSE, nullptr);
        }
        doc->GetUndoHistory().Clear();
        CZvTool::SetCurrentId(ZV_TOOL_SELECT);
        view->GetClientRect(&client);
        image = QImage(client.Width(), client.Height(), QImage::Format_RGB32);
        QCoreApplication::processEvents();
    }
    bool Ready() const { return view && doc && doc->GetObjects().GetCount() == kObjects; }
    void Nudge() { view->SendMessage(WM_KEYDOWN, VK_RIGHT, 1); }
    void Redraw() { view->RenderToImage(image, client); }

    QTemporaryDir dir;
    std::unique_ptr<QApplication> qapp;
    std::unique_ptr<CZvApp> app;
    CZvView* view = nullptr;
    CZvDoc* doc = nullptr;
    CRect client;
    QImage image;
};

Editor& TheEditor() {
    static Editor* editor = new Editor; // lives until the process ends
    return *editor;
}

#define NEED_EDITOR(e)                                                                             \
    Editor& e = TheEditor();                                                                       \
    if (!e.Ready()) {                                                                              \
        state.SkipWithError("the editor did not start");                                           \
        return;                                                                                    \
    }

void BM_Redraw(benchmark::State& state) {
    NEED_EDITOR(e);
    e.view->SelectObj(nullptr, FALSE);
    for (auto _ : state)
        e.Redraw();
}
BENCHMARK(BM_Redraw)->Unit(benchmark::kMillisecond);

void BM_SelectAll(benchmark::State& state) {
    NEED_EDITOR(e);
    for (auto _ : state) {
        e.view->SelectObj(nullptr, FALSE);
        e.view->SendMessage(WM_COMMAND, ID_EDIT_SELECT_ALL);
    }
    state.counters["selected"] = double(e.view->GetSelection().GetCount());
}
BENCHMARK(BM_SelectAll)->Unit(benchmark::kMillisecond);

void BM_MoveOneStep(benchmark::State& state) {
    NEED_EDITOR(e);
    e.view->SendMessage(WM_COMMAND, ID_EDIT_SELECT_ALL);
    for (auto _ : state)
        e.Nudge();
}
BENCHMARK(BM_MoveOneStep)->Unit(benchmark::kMillisecond);

void BM_Undo(benchmark::State& state) {
    NEED_EDITOR(e);
    for (auto _ : state) {
        state.PauseTiming();
        e.view->SendMessage(WM_COMMAND, ID_EDIT_SELECT_ALL);
        e.Nudge();
        state.ResumeTiming();
        e.view->SendMessage(WM_COMMAND, ID_EDIT_UNDO);
    }
}
BENCHMARK(BM_Undo)->Unit(benchmark::kMillisecond);

void BM_Redo(benchmark::State& state) {
    NEED_EDITOR(e);
    for (auto _ : state) {
        state.PauseTiming();
        e.view->SendMessage(WM_COMMAND, ID_EDIT_SELECT_ALL);
        e.Nudge();
        e.view->SendMessage(WM_COMMAND, ID_EDIT_UNDO);
        state.ResumeTiming();
        e.view->SendMessage(WM_COMMAND, ID_EDIT_REDO);
    }
}
BENCHMARK(BM_Redo)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
