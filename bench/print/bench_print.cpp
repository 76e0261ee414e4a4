// Merge printing from the command line: a 24 x 50 mm label with two merged
// text fields and a rectangle, printed by `zvdesign -p` for 1 000, 2 000,
// 4 000 and 10 000 records to the virtual label printer (one-bit PNG pages,
// 360 dpi unless --dpi 180 chooses the coarser model), timed with its peak
// memory, beside glabels-3-batch merging the same CSV rows into a PDF in the
// same run.
//
//   bench_print [--dpi 180|360] [--glabels-max N] [--keep] [records...]
//
// --keep leaves the settings folders, labels and databases in place and prints
// the command that prints each label again, for profilers (callgrind counts
// instructions, which a shared machine does not disturb).
//
// glabels-3-batch keeps every page of its PDF in memory (about 650 kB per
// label here); --glabels-max leaves it out above N records.
#include "document/label/label_services.h"
#include "document/label/label_view.h"
#include "document/label/layout_sheet.h"
#include "document/label/zvdoc.h"
#include "document/objects/dbmerge.h"
#include "document/objects/rectobj.h"
#include "document/printers/printer_list.h"
#include "platform/core/paths.h"
#include "platform/framework/view.h"
#include "platform/print/spooler.h"
#include "platform/registry/profile.h"
#include "text/text_classes.h"

#include <QApplication>
#include <QDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

bool BenchCreateDatabase(const std::string& path, const std::string& csv, int rows);
bool BenchBuildSource(CDBMergeList& source, const std::string& path);
std::unique_ptr<ILabelDatabaseService> BenchMergeService();

namespace {

constexpr const char* kPrinter = "ZV Bench";
constexpr LONG kLength = 1417; // 50 mm in 1/720 inch
constexpr LONG kTape24 = 261;

// The view the field insertion places its objects from.
class BenchView : public CView, public ILabelView {
public:
    void OnDraw(CDC*) override {}
    BOOL IsLabelViewActive() const override { return TRUE; }
    void SelectObj(CZvObj*, BOOL) override {}
    void RemoveFromSelection(CZvObj*) override {}
    void SortSelection() override {}
    void UpdateScrollSizes() override {}
    void RefitZoom() override {}
    void SyncRulers() override {}
    void SetEditObject(CZvObj*) override {}
    void ResumeEdit(BOOL) override {}
    BOOL RenderToBitmap(const CObList*, const CRect&, SIZE, BOOL, QImage&) override {
        return FALSE;
    }
    RECT& GetDefaultInsertRect(RECT& out) override {
        out = RECT{60, 50, 1300, 200};
        return out;
    }
};

struct RunResult {
    double seconds = 0;
    double cpuSeconds = 0; // user and system time of the child
    long peakKiB = 0;
    int status = -1;
};

// Runs the program with its arguments and environment; wall time and the
// child's peak resident size.
RunResult Run(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    RunResult r;
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        for (const std::string& e : env)
            putenv(const_cast<char*>(e.c_str()));
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.peakKiB = usage.ru_maxrss;
    r.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

int CountFiles(const std::string& folder, const char* suffix) {
    int n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder, ec))
        if (e.path().string().ends_with(suffix))
            ++n;
    return n;
}

// The same label for glabels: 50 x 24 mm, a frame and the two fields.
void WriteGlabelsTemplate(const std::string& path, const std::string& csv) {
    std::ofstream out(path);
    out << R"(<?xml version="1.0"?>
<Glabels-document xmlns="http://glabels.org/xmlns/3.0/">
  <Template name="bench" brand="Bench" part="24x50" size="Other" width="50mm" height="24mm" description="24 x 50 mm">
    <Meta category="label"/>
    <Label-rectangle id="0" width="50mm" height="24mm" round="0pt" x_waste="0pt" y_waste="0pt">
      <Markup-margin size="1mm"/>
      <Layout nx="1" ny="1" x0="0pt" y0="0pt" dx="50mm" dy="24mm"/>
    </Label-rectangle>
  </Template>
  <Objects id="0" rotate="False">
    <Object-box x="0.7mm" y="0.7mm" w="48.6mm" h="9mm" line_width="0.5pt" line_color="0x000000ff" fill_color="0x00000000"/>
    <Object-text x="2mm" y="1.7mm" w="44mm" h="6mm" justify="Left" valign="Top" auto_shrink="False">
      <Span font_family="Sans" font_size="12" font_weight="Normal" font_italic="False" color="0x000000ff" line_spacing="1">${Name}</Span>
    </Object-text>
    <Object-text x="2mm" y="12mm" w="44mm" h="6mm" justify="Left" valign="Top" auto_shrink="False">
      <Span font_family="Sans" font_size="12" font_weight="Normal" font_italic="False" color="0x000000ff" line_spacing="1">${Code}</Span>
    </Object-text>
  </Objects>
  <Merge type="Text/Comma/Line1Keys" src=")"
        << csv << R"("/>
</Glabels-document>
)";
}

std::string FindProgram(const char* name) {
    for (const char* dir : {"/usr/bin", "/usr/local/bin"}) {
        const std::string p = std::string(dir) + "/" + name;
        if (access(p.c_str(), X_OK) == 0)
            return p;
    }
    return {};
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    int glabelsMax = 1 << 30;
    int dpi = 360;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--keep")
            keep = true;
        else if (std::string(argv[i]) == "--glabels-max" && i + 1 < argc)
            glabelsMax = std::atoi(argv[++i]);
        else if (std::string(argv[i]) == "--dpi" && i + 1 < argc)
            dpi = std::atoi(argv[++i]);
        else
            sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty())
        sizes = {1000, 2000, 4000, 10000};

    std::string tmpl = (std::filesystem::temp_directory_path() / "zvbenchprint-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        return 1;
    const std::string dir = tmpl;
    const std::string out = dir + "/out";
    const std::vector<std::string> env = {
        "ZV_USER_SETTINGS_DIR=" + dir + "/user",
        "ZV_MACHINE_SETTINGS_DIR=" + dir + "/machine",
        "QT_QPA_PLATFORM=offscreen",
    };
    for (const std::string& e : env)
        putenv(const_cast<char*>(e.c_str()));
    QApplication app(argc, argv);

    // A clean settings folder with one virtual label printer.
    SetProgramFolder(ZV_BIN_DIR);
    AfxGetProfile().SetRegistryKey(kDefaultRegistryKey);
    AfxGetProfile().SetApplicationName("Zelvo Editor");
    const std::string infoDll = dpi == 180 ? "zvpcf.dll" : "zvpcf360.dll";
    if (!RegisterVirtualLabelPrinter(kPrinter, "ZV Driver", "FOLDER:" + out, infoDll,
                                     kDefaultRegistryKey, true)) {
        std::fprintf(stderr, "bench_print: the virtual label printer cannot be registered\n");
        return 1;
    }
    InstallLabelDocumentServices();
    RegisterTextClasses();
    std::unique_ptr<ILabelDatabaseService> service = BenchMergeService();
    SetLabelDatabaseService(service.get());
    CLabelPrinterInfo* printer = GetPrinterList().Load(kPrinter, 0);
    GetPrinterList().SetCurrent(printer);

    const std::string glabels = FindProgram("glabels-3-batch");
    // Labels per second are per processor second: the machine may be shared.
    std::printf("records | zvdesign -p: wall s  cpu s  labels/s  peak MiB | glabels-3-batch: "
                "wall s  cpu s  labels/s  peak MiB\n");
    SIZE resolution{0, 0};
    for (int n : sizes) {
        const std::string base = dir + "/r" + std::to_string(n);
        std::filesystem::create_directories(base);
        const std::string database = base + "/items.zvdb";
        const std::string csv = base + "/items.csv";
        const std::string label = base + "/bench.lbl";
        if (!BenchCreateDatabase(database, csv, n)) {
            std::fprintf(stderr, "bench_print: the database cannot be made\n");
            return 1;
        }
        {
            CZvDoc doc;
            doc.m_bAutoDelete = FALSE;
            BenchView view;
            if (!doc.OnNewDocument())
                return 1;
            doc.AddView(&view);
            CLayoutSheet& layout = doc.GetLayout();
            layout.m_nPaperId = kTape24;
            layout.m_bAutoLength = FALSE;
            layout.m_nLength = kLength;
            layout.Recalc(0x1E);
            layout.GetResolution(resolution);
            doc.AddObject(new CRectObj(CRect(20, 20, kLength - 20, 260)), TRUE, nullptr);
            CDBMergeList source;
            if (!BenchBuildSource(source, database) || !doc.InsertMergeField(source, &view) ||
                !doc.OnSaveDocument(label.c_str()))
                return 1;
            doc.RemoveView(&view);
        }
        QDir(QString::fromStdString(out)).removeRecursively();
        const RunResult zv = Run({std::string(ZV_BIN_DIR) + "/zvdesign", "-p", label}, env);
        const int pages = CountFiles(out, ".png");
        if (zv.status != 0 || pages != n) {
            std::fprintf(stderr, "bench_print: zvdesign -p exited %d with %d pages of %d\n",
                         zv.status, pages, n);
            return 1;
        }
        QDir(QString::fromStdString(out)).removeRecursively();
        RunResult gl;
        if (!glabels.empty() && n <= glabelsMax) {
            const std::string tmplPath = base + "/bench.glabels";
            WriteGlabelsTemplate(tmplPath, csv);
            gl = Run({glabels, "-o", base + "/glabels.pdf", tmplPath}, env);
        }
        // Labels per second of processor time: the machine may be shared.
        std::printf("%7d | %19.2f  %5.2f  %8.0f  %8.1f | ", n, zv.seconds, zv.cpuSeconds,
                    n / zv.cpuSeconds, zv.peakKiB / 1024.0);
        if (gl.status == 0)
            std::printf("%23.2f  %5.2f  %8.0f  %8.1f\n", gl.seconds, gl.cpuSeconds,
                        n / gl.cpuSeconds, gl.peakKiB / 1024.0);
        else
            std::printf("%23s\n", glabels.empty()  ? "not installed"
                                  : n > glabelsMax ? "left out"
                                                   : "failed");
        std::fflush(stdout);
        if (keep) {
            std::printf("kept: env");
            for (const std::string& e : env)
                std::printf(" %s", e.c_str());
            std::printf(" %s/zvdesign -p %s\n", ZV_BIN_DIR, label.c_str());
        } else {
            std::filesystem::remove_all(base);
        }
    }
    std::printf("printer resolution %ld x %ld dpi, one bit per pixel\n", long(resolution.cx),
                long(resolution.cy));
    SetLabelDatabaseService(nullptr);
    RemoveLabelDocumentServices();
    if (!keep)
        std::filesystem::remove_all(dir);
    return 0;
}
