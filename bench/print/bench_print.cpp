// Merge printing from the command line, as whole processes on the same rows:
// a 12 x 50 mm label (the 12 mm tape's printable width) with a frame and two
// merged text fields in 12 points (the record's name inside the frame, its
// code below it) printed by `zvdesign -p` to the virtual label printer (one-bit
// PNG pages, 360 dpi unless --dpi 180 chooses the coarser model), beside
// glabels-3-batch merging the same CSV rows into a PDF of the same label. Each
// size runs --pairs times (default 3), the two programs in turn; the table
// gives each program's median (and range) of labels per second of wall-clock
// time and of processor time, its peak memory, and the ratio of the two
// wall-clock rates pair by pair.
//
// Goals: zvdesign -p at least 2 000 labels per second wall-clock at 10 000
// records, and flat memory: the peak at 1 000 000 records within 5 MiB of the
// peak at 1 000. glabels-3-batch is the yardstick the rates are read against.
//
// Every output is checked: zvdesign must leave N pages, all different (each
// record's text changes its page), and glabels a PDF of N pages, page k
// holding record k's name and code (read back with pdftotext). A run whose
// output fails the check ends the benchmark.
//
//   bench_print [--dpi 180|360] [--pairs N] [--glabels-max N] [--keep] [records...]
//
// Default sizes 1 000, 2 000, 4 000 and 10 000. glabels-3-batch's memory grows
// with the square of the records (354 MiB, 1.3 GB and 5.1 GB at 1 000, 2 000
// and 4 000): it runs up to --glabels-max records (default 2 000).
//
// --keep leaves the settings folders, labels and databases in place and prints
// the command that prints each label again, for profilers (callgrind counts
// instructions, which a shared machine does not disturb).
#include "bench/support/pairs.h"
#include "bench/support/process.h"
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
#include "text/fontpanel.h"
#include "text/text_classes.h"

#include <QApplication>
#include <QDir>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

bool BenchCreateDatabase(const std::string& path, const std::string& csv, int rows);
bool BenchBuildSource(CDBMergeList& source, const std::string& path);
std::unique_ptr<ILabelDatabaseService> BenchMergeService();
std::string BenchName(int k);
std::string BenchCode(int k);

namespace {

constexpr const char* kPrinter = "ZV Bench";
constexpr LONG kLength = 1417; // 50 mm in 1/720 inch
constexpr LONG kTape12 = 261;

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
    // Where the fields are made: 44 x 4.5 mm, glabels' text box.
    RECT& GetDefaultInsertRect(RECT& out) override {
        out = RECT{120, 30, 120 + 1247, 30 + 128};
        return out;
    }
};

// The number of PNG pages in the folder, or -1 when two of them are the same
// (every record's text differs, so every page must).
int CountDistinctPages(const std::string& folder) {
    std::unordered_set<std::size_t> seen;
    int n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder, ec)) {
        if (!e.path().string().ends_with(".png"))
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), {}};
        if (!seen.insert(std::hash<std::string>{}(bytes)).second)
            return -1;
        ++n;
    }
    return n;
}

// True when text holds word exactly (not as the start of a longer number).
bool HoldsWord(std::string_view text, const std::string& word) {
    for (std::size_t at = text.find(word); at != std::string_view::npos;
         at = text.find(word, at + 1)) {
        const std::size_t end = at + word.size();
        if (end == text.size() || !std::isdigit(static_cast<unsigned char>(text[end])))
            return true;
    }
    return false;
}

// Checks glabels' PDF: n pages, page k holding record k's name and code.
// Answers the number of correct pages (n when all are).
int CountGlabelsPages(const std::string& pdf, int n) {
    const std::string txt = pdf + ".txt";
    const std::string cmd = "pdftotext -q '" + pdf + "' '" + txt + "'";
    if (std::system(cmd.c_str()) != 0)
        return -1;
    std::ifstream in(txt, std::ios::binary);
    const std::string all{std::istreambuf_iterator<char>(in), {}};
    int good = 0, page = 0;
    std::size_t from = 0;
    // pdftotext ends every page with a form feed.
    for (std::size_t ff = all.find('\f'); ff != std::string::npos; ff = all.find('\f', from)) {
        ++page;
        const std::string_view text(all.data() + from, ff - from);
        if (page <= n && HoldsWord(text, BenchName(page)) && HoldsWord(text, BenchCode(page)))
            ++good;
        from = ff + 1;
    }
    return page == n ? good : -1;
}

// The same label for glabels: 50 x 12 mm, a frame and the two fields at the
// places of zvdesign's label. Every object needs its matrix (a0 .. a5), or it
// is drawn scaled to nothing.
void WriteGlabelsTemplate(const std::string& path, const std::string& csv) {
    std::ofstream out(path);
    out << R"(<?xml version="1.0"?>
<Glabels-document xmlns="http://glabels.org/xmlns/3.0/">
  <Template name="bench" brand="Bench" part="24x50" size="Other" width="50mm" height="12mm" description="12 x 50 mm">
    <Meta category="label"/>
    <Label-rectangle id="0" width="50mm" height="12mm" round="0pt" x_waste="0pt" y_waste="0pt">
      <Markup-margin size="1mm"/>
      <Layout nx="1" ny="1" x0="0pt" y0="0pt" dx="50mm" dy="12mm"/>
    </Label-rectangle>
  </Template>
  <Objects id="0" rotate="False">
    <Object-box x="0.7mm" y="0.7mm" w="48.6mm" h="5mm" a0="1" a1="0" a2="0" a3="1" a4="0" a5="0" line_width="0.5pt" line_color="0x000000ff" fill_color="0x00000000"/>
    <Object-text x="4.2mm" y="1.06mm" w="44mm" h="4.5mm" a0="1" a1="0" a2="0" a3="1" a4="0" a5="0" justify="Left" valign="Top" auto_shrink="False">
      <Span font_family="Sans" font_size="12" font_weight="Normal" font_italic="False" color="0x000000ff" line_spacing="1">${Name}</Span>
    </Object-text>
    <Object-text x="4.2mm" y="6.7mm" w="44mm" h="4.5mm" a0="1" a1="0" a2="0" a3="1" a4="0" a5="0" justify="Left" valign="Top" auto_shrink="False">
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

// The figures of one program's runs at one size.
struct Runs {
    std::vector<double> wallRate, cpuRate, peakMiB;
    void Add(const RunResult& r, int n) {
        wallRate.push_back(n / r.seconds);
        cpuRate.push_back(n / std::max(r.cpuSeconds, 1e-6));
        peakMiB.push_back(r.peakKiB / 1024.0);
    }
    std::string Row() const {
        return Show(SpreadOf(wallRate), "%.0f") + "  " + Show(SpreadOf(cpuRate), "%.0f") + "  " +
               Show(SpreadOf(peakMiB), "%.1f");
    }
};

// Moves the merged fields to their places: the name inside the frame, the
// code below it (fields inserted together are placed overlapping).
void PlaceFields(CZvDoc& doc) {
    for (POSITION p = doc.GetObjects().GetHeadPosition(); p;) {
        auto* o = static_cast<CZvObj*>(doc.GetObjects().GetNext(p));
        if (!o->HasMergeLink())
            continue;
        CRect at = o->m_position;
        at.NormalizeRect();
        // 4.2 mm from the left; 1.06 mm and 6.7 mm from the top.
        const CPoint corner(120, o->m_pMergeField->m_strName == "Code" ? 190 : 30);
        o->MoveTo(CRect(corner, at.Size()));
    }
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    int glabelsMax = 2000;
    const int pairs = TakePairsOption(argc, argv, 3, 1);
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
    // New text objects take the font panel's font: 12 points, glabels' size.
    FONTREC font;
    GetFontPanel()->GetFont(font);
    font.Point = 120;
    font.lf.lfHeight = -font.Point;
    font.lf.lfWidth = 0;
    GetFontPanel()->SetFont(font);
    std::unique_ptr<ILabelDatabaseService> service = BenchMergeService();
    SetLabelDatabaseService(service.get());
    CLabelPrinterInfo* printer = GetPrinterList().Load(kPrinter, 0);
    GetPrinterList().SetCurrent(printer);

    const std::string glabels = FindProgram("glabels-3-batch");
    std::printf("labels per second (wall-clock, processor) and peak memory: median (range) of %d "
                "runs each, the two programs in turn\n",
                pairs);
    std::printf("records | zvdesign -p: wall/s  cpu/s  peak MiB | glabels-3-batch: wall/s  cpu/s  "
                "peak MiB | zvdesign/glabels wall-clock rate\n");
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
            layout.m_nPaperId = kTape12;
            layout.m_bAutoLength = FALSE;
            layout.m_nLength = kLength;
            layout.Recalc(0x1E);
            layout.GetResolution(resolution);
            // The frame: 0.7 mm in, 5 mm high.
            doc.AddObject(new CRectObj(CRect(20, 20, kLength - 20, 162)), TRUE, nullptr);
            CDBMergeList source;
            if (!BenchBuildSource(source, database) || !doc.InsertMergeField(source, &view))
                return 1;
            PlaceFields(doc);
            if (!doc.OnSaveDocument(label.c_str()))
                return 1;
            doc.RemoveView(&view);
        }
        const std::string tmplPath = base + "/bench.glabels";
        const std::string pdf = base + "/glabels.pdf";
        const bool withGlabels = !glabels.empty() && n <= glabelsMax;
        if (withGlabels)
            WriteGlabelsTemplate(tmplPath, csv);
        Runs zv, gl;
        std::vector<double> ratios;
        for (int pair = 0; pair < pairs; ++pair) {
            QDir(QString::fromStdString(out)).removeRecursively();
            const RunResult z = Run({std::string(ZV_BIN_DIR) + "/zvdesign", "-p", label}, env);
            const int pages = z.status == 0 ? CountDistinctPages(out) : -1;
            QDir(QString::fromStdString(out)).removeRecursively();
            if (z.status != 0 || pages != n) {
                std::fprintf(stderr,
                             "bench_print: zvdesign -p exited %d with %d distinct pages of %d\n",
                             z.status, pages, n);
                return 1;
            }
            zv.Add(z, n);
            if (!withGlabels)
                continue;
            std::filesystem::remove(pdf);
            const RunResult g = Run({glabels, "-o", pdf, tmplPath}, env);
            const int good = g.status == 0 ? CountGlabelsPages(pdf, n) : -1;
            if (good != n) {
                std::fprintf(stderr,
                             "bench_print: glabels-3-batch exited %d with %d correct pages of %d\n",
                             g.status, good, n);
                return 1;
            }
            gl.Add(g, n);
            ratios.push_back(g.seconds / z.seconds);
        }
        std::printf("%7d | %s | ", n, zv.Row().c_str());
        if (withGlabels)
            std::printf("%s | %s\n", gl.Row().c_str(), Show(SpreadOf(ratios), "%.2f").c_str());
        else
            std::printf("%s\n", glabels.empty() ? "not installed" : "left out");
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
