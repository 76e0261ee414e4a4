// The print layer against a real CUPS server of the test's own: jobs come out
// at their drawn size with their settings, the queues' defaults are theirs,
// refused jobs fail with the server's reason, and queue information is read
// once per refresh.
#include "cups_server.h"

#include "platform/gdi/dc.h"
#include "platform/gdi/gdidefs.h"
#include "platform/print/cups_printers.h"
#include "platform/print/printer_dc.h"
#include "platform/print/spooler.h"

#include <cups/raster.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <vector>

namespace {

void EnsureApp() {
    static int argc = 1;
    static char name[] = "test_cups_queues";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance())
        new QGuiApplication(argc, argv);
}

// The sample PostScript driver with a 29 x 89 mm label size added, so label
// jobs come out as PostScript that Ghostscript can render back.
QString LabelPostScriptPpd(const QString& folder) {
    QFile in(CupsServer::PpdPath("generic.ppd"));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QString out;
    for (const QString& line : QString::fromLatin1(in.readAll()).split('\n')) {
        out += line + '\n';
        if (line.startsWith("*PageSize A4/"))
            out += "*PageSize w81h252/29 x 89 mm: \"<</PageSize[81 252]/ImagingBBox null>>"
                   "setpagedevice\"\n";
        else if (line.startsWith("*PageRegion A4/"))
            out += "*PageRegion w81h252/29 x 89 mm: \"<</PageSize[81 252]/ImagingBBox null>>"
                   "setpagedevice\"\n";
        else if (line.startsWith("*ImageableArea A4/"))
            out += "*ImageableArea w81h252/29 x 89 mm: \"2 15 79 237\"\n";
        else if (line.startsWith("*PaperDimension A4/"))
            out += "*PaperDimension w81h252/29 x 89 mm: \"81 252\"\n";
    }
    // Custom sizes from 0.5 x 0.5 inch to 15 x 200 inches.
    out += "*VariablePaperSize: True\n*MaxMediaWidth: \"1080\"\n*MaxMediaHeight: \"14400\"\n"
           "*HWMargins: 0 0 0 0\n"
           "*CustomPageSize True: \"pop pop pop <</PageSize[5 -2 roll]/ImagingBBox null>>"
           "setpagedevice\"\n"
           "*ParamCustomPageSize Width: 1 points 36 1080\n"
           "*ParamCustomPageSize Height: 2 points 36 14400\n"
           "*ParamCustomPageSize WidthOffset: 3 points 0 0\n"
           "*ParamCustomPageSize HeightOffset: 4 points 0 0\n"
           "*ParamCustomPageSize Orientation: 5 int 0 0\n";
    const QString path = folder + "/label-ps.ppd";
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(out.toLatin1());
    return path;
}

class CupsQueues : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        const QString why = m_server.Start();
        if (!why.isEmpty())
            GTEST_SKIP() << "no CUPS server of the test's own: " << why.toStdString();
        Spooler::Instance().ClearSources();
        Spooler::Instance().AddSource(MakeCupsPrinterSource());
    }
    void TearDown() override { Spooler::Instance().UseDefaultSources(); }

    // The 1-based paper number of a size (tenths of a millimetre), 0 when none.
    static int PaperOfSize(const char* queue, int w, int h) {
        const LONG n = DeviceCapabilities(queue, "", DC_PAPERSIZE, nullptr, 0, nullptr);
        std::vector<LONG> sizes(std::max<LONG>(n, 0) * 2);
        if (n <= 0 || DeviceCapabilities(queue, "", DC_PAPERSIZE, sizes.data(), sizes.size() * 4,
                                         nullptr) != n)
            return 0;
        for (LONG i = 0; i < n; ++i)
            if (std::abs(sizes[2 * i] - w) <= 1 && std::abs(sizes[2 * i + 1] - h) <= 1)
                return int(i + 1);
        return 0;
    }

    CupsServer m_server;
};

// Renders a PostScript file to one-bit pages at 254 dpi (a tenth of a millimetre each).
std::vector<QImage> RenderBack(const QString& file, const QString& folder) {
    QDir(folder).mkpath("pages");
    QProcess gs;
    gs.start("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pbmraw", "-r254", "-o",
                    folder + "/pages/p%03d.pbm", file});
    std::vector<QImage> pages;
    if (!gs.waitForFinished(60000) || gs.exitCode() != 0)
        return pages;
    for (const QString& name :
         QDir(folder + "/pages").entryList({"*.pbm"}, QDir::Files, QDir::Name))
        pages.push_back(QImage(folder + "/pages/" + name));
    return pages;
}

// The box around the page's black pixels, in tenths of a millimetre.
QRect InkBox(const QImage& page) {
    const QImage mono = page.convertToFormat(QImage::Format_Grayscale8);
    int l = mono.width(), t = mono.height(), r = -1, b = -1;
    for (int y = 0; y < mono.height(); ++y) {
        const uchar* line = mono.constScanLine(y);
        for (int x = 0; x < mono.width(); ++x)
            if (line[x] < 128) {
                l = std::min(l, x);
                r = std::max(r, x);
                t = std::min(t, y);
                b = std::max(b, y);
            }
    }
    return r < 0 ? QRect() : QRect(QPoint(l, t), QPoint(r, b));
}

std::pair<double, double> Sorted(double a, double b) {
    return {std::min(a, b), std::max(a, b)};
}

} // namespace

TEST_F(CupsQueues, JobsComeOutAtTheirDrawnSizeWithTheirSettings) {
    ASSERT_EQ(m_server.AddQueue("sheets", CupsServer::PpdPath("generic.ppd")), "");
    ASSERT_EQ(m_server.AddQueue("labels", LabelPostScriptPpd(m_server.Folder())), "");
    // A queue that writes PDF (it once kept only the first page of a job).
    const QString pdfPpd = "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd";
    const bool pdfQueue = QFile::exists(pdfPpd) && m_server.AddQueue("pdf", pdfPpd).isEmpty();
    if (!pdfQueue)
        std::cerr << "no PDF queue (cups-filters' generic PDF printer): its jobs are left out\n";

    struct Job {
        const char* queue;
        int paperW, paperH; // tenths of a millimetre
        SHORT orientation;
        SHORT copies;
        SHORT dpi;
        int pages;
        double frameW, frameH; // mm, as drawn
    };
    const Job jobs[] = {
        {"sheets", 2100, 2970, DMORIENT_PORTRAIT, 1, 300, 1, 150, 200},
        {"sheets", 2159, 2794, DMORIENT_LANDSCAPE, 2, 150, 2, 200, 120},
        {"sheets", 2100, 2970, DMORIENT_LANDSCAPE, 1, 150, 1, 250, 150},
        {"labels", 286, 889, DMORIENT_PORTRAIT, 1, 300, 3, 20, 60},
        {"labels", 286, 889, DMORIENT_LANDSCAPE, 2, 600, 1, 70, 18},
        // A size the queue does not list: a custom size.
        {"labels", 500, 800, DMORIENT_PORTRAIT, 1, 300, 2, 40, 70},
        {"pdf", 2100, 2970, DMORIENT_PORTRAIT, 2, 300, 2, 150, 200},
    };
    for (const Job& j : jobs) {
        if (!pdfQueue && std::string(j.queue) == "pdf")
            continue;
        SCOPED_TRACE(std::string(j.queue) + " " + std::to_string(j.paperW) + "x" +
                     std::to_string(j.paperH) + " orientation " + std::to_string(j.orientation) +
                     " copies " + std::to_string(j.copies) + " " + std::to_string(j.dpi) + " dpi");
        const int paper = PaperOfSize(j.queue, j.paperW, j.paperH);
        DevModeBlob dm = DevModeBlob::Create(j.queue, 0);
        dm.SetFields(DM_PAPERSIZE | DM_ORIENTATION | DM_COPIES | DM_PRINTQUALITY | DM_YRESOLUTION |
                     DM_COLOR);
        dm.SetShort(DevModeBlob::kPaperSize, SHORT(paper));
        dm.SetShort(DevModeBlob::kOrientation, j.orientation);
        dm.SetShort(DevModeBlob::kCopies, j.copies);
        dm.SetShort(DevModeBlob::kPrintQuality, j.dpi);
        dm.SetShort(DevModeBlob::kYResolution, j.dpi);
        dm.SetShort(DevModeBlob::kColor, DMCOLOR_MONOCHROME);
        if (paper == 0) {
            // Not listed: given by its measures, taken through the queue's settings.
            dm.SetFields(dm.dmFields() | DM_PAPERLENGTH | DM_PAPERWIDTH);
            dm.SetShort(DevModeBlob::kPaperSize, DMPAPER_USER);
            dm.SetShort(DevModeBlob::kPaperWidth, SHORT(j.paperW));
            dm.SetShort(DevModeBlob::kPaperLength, SHORT(j.paperH));
            HANDLE h = nullptr;
            ASSERT_TRUE(OpenPrinter(j.queue, &h, nullptr));
            DevModeBlob merged;
            ASSERT_EQ(
                DocumentProperties(nullptr, h, j.queue, &merged, &dm, DM_IN_BUFFER | DM_OUT_BUFFER),
                IDOK);
            ClosePrinter(h);
            EXPECT_EQ(merged.Short(DevModeBlob::kPaperSize), DMPAPER_USER);
            dm = merged;
        }
        HDC dc = CreateDC(nullptr, j.queue, nullptr, &dm);
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), j.dpi);
        DOCINFO doc{"frame", ""};
        ASSERT_GT(StartDoc(dc, &doc), 0);
        const int fw = int(std::lround(j.frameW * j.dpi / 25.4));
        const int fh = int(std::lround(j.frameH * j.dpi / 25.4));
        const int line = std::max(1, j.dpi / 25); // about a millimetre
        for (int p = 0; p < j.pages; ++p) {
            ASSERT_GT(StartPage(dc), 0);
            CDC* cdc = CDC::FromHandle(dc);
            const int x = j.dpi / 10, y = j.dpi / 10; // 2.5 mm into the printable area
            cdc->PatBlt(x, y, fw, line, BLACKNESS);
            cdc->PatBlt(x, y + fh - line, fw, line, BLACKNESS);
            cdc->PatBlt(x, y, line, fh, BLACKNESS);
            cdc->PatBlt(x + fw - line, y, line, fh, BLACKNESS);
            ASSERT_GT(EndPage(dc), 0);
        }
        ASSERT_GT(EndDoc(dc), 0) << LastSpoolerError();
        DeleteDC(dc);
        ASSERT_TRUE(m_server.WaitIdle(j.queue));

        const QString folder = m_server.Folder() + "/render-" + QString::number(&j - jobs);
        const std::vector<QImage> pages = RenderBack(m_server.Output(j.queue), folder);
        // The PDF queue makes the copies itself, as further pages.
        ASSERT_EQ(int(pages.size()), j.pages * j.copies);
        for (const QImage& page : pages) {
            // The paper comes out as the queue feeds it: either way round.
            const auto [shortSide, longSide] = Sorted(page.width() / 10.0, page.height() / 10.0);
            const auto [paperShort, paperLong] = Sorted(j.paperW / 10.0, j.paperH / 10.0);
            EXPECT_NEAR(shortSide, paperShort, 0.5);
            EXPECT_NEAR(longSide, paperLong, 0.5);
            const QRect ink = InkBox(page);
            ASSERT_FALSE(ink.isNull());
            // Turned with the page or not, the frame keeps its drawn size: no fitting.
            const bool turned = (page.width() > page.height()) !=
                                ((j.orientation == DMORIENT_LANDSCAPE) != (j.paperW > j.paperH));
            const double w = (turned ? ink.height() : ink.width()) / 10.0;
            const double h = (turned ? ink.width() : ink.height()) / 10.0;
            EXPECT_NEAR(w, j.frameW, 0.5);
            EXPECT_NEAR(h, j.frameH, 0.5);
        }
    }
}

TEST(CupsJobPdf, OnePdfPerJobWithExactPagesAndOneBitImages) {
    EnsureApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PrintedJob job;
    job.document = "two sizes";
    QImage a4(2480, 3507, QImage::Format_Mono); // A4 at 300 dpi, whole dots
    a4.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    a4.fill(1);
    QImage label(337, 1050, QImage::Format_Mono); // 28.575 x 88.9 mm at 300 dpi
    label.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    label.fill(0);
    job.pages = {a4, a4, label};
    const QString pdf = dir.filePath("job.pdf");
    ASSERT_TRUE(WriteJobPdf(pdf, job, 300, 300, true, QSizeF(210, 297)));

    QProcess info;
    info.start("pdfinfo", {"-f", "1", "-l", "3", pdf});
    ASSERT_TRUE(info.waitForFinished(20000));
    const QString text = QString::fromLatin1(info.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QRegularExpression("Pages:\\s+3\\b"))) << text.toStdString();
    // The paper's size where the page is the paper's, the image's own elsewhere.
    const QRegularExpression size("Page\\s+(\\d) size:\\s+([\\d.]+) x ([\\d.]+) pts");
    std::vector<std::pair<double, double>> mm;
    for (auto it = size.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        mm.push_back({m.captured(2).toDouble() * 25.4 / 72, m.captured(3).toDouble() * 25.4 / 72});
    }
    ASSERT_EQ(mm.size(), 3u);
    EXPECT_NEAR(mm[0].first, 210, 0.5);
    EXPECT_NEAR(mm[0].second, 297, 0.5);
    EXPECT_NEAR(mm[2].first, 28.575, 0.5);
    EXPECT_NEAR(mm[2].second, 88.9, 0.5);

    QProcess images;
    images.start("pdfimages", {"-list", pdf});
    ASSERT_TRUE(images.waitForFinished(20000));
    const QStringList rows =
        QString::fromLatin1(images.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(rows.size(), 3);
    for (int i = 2; i < rows.size(); ++i) {
        const QStringList cols = rows[i].simplified().split(' ');
        ASSERT_GE(cols.size(), 8) << rows[i].toStdString();
        EXPECT_EQ(cols[7], "1") << "bits per component: " << rows[i].toStdString();
    }
}

TEST_F(CupsQueues, DefaultsAreTheQueuesOwnAndPapersAreFoundByEitherName) {
    // Letter is the first paper of the sheet queue; A4 is its default.
    ASSERT_EQ(
        m_server.AddQueue("sheets", CupsServer::PpdPath("generic.ppd"), {"-o", "PageSize=A4"}), "");
    ASSERT_EQ(m_server.AddQueue("labels", CupsServer::LabelPpd()), "");

    struct Expect {
        const char* queue;
        int paperW, paperH; // tenths of a millimetre
        SHORT dpi;
    };
    for (const Expect& e : {Expect{"sheets", 2100, 2970, 300}, Expect{"labels", 286, 889, 300}}) {
        SCOPED_TRACE(e.queue);
        HANDLE h = nullptr;
        ASSERT_TRUE(OpenPrinter(e.queue, &h, nullptr));
        DevModeBlob dm;
        ASSERT_EQ(DocumentProperties(nullptr, h, e.queue, &dm, nullptr, DM_OUT_BUFFER), IDOK);
        EXPECT_EQ(dm.Short(DevModeBlob::kPaperSize), PaperOfSize(e.queue, e.paperW, e.paperH));
        EXPECT_EQ(dm.Short(DevModeBlob::kPrintQuality), e.dpi);
        // The page of a device context on the defaults is the default paper.
        HDC ic = CreateIC(nullptr, e.queue, nullptr, nullptr);
        ASSERT_NE(ic, nullptr);
        EXPECT_NEAR(GetDeviceCaps(ic, PHYSICALWIDTH) * 254.0 / e.dpi, e.paperW, 2);
        EXPECT_NEAR(GetDeviceCaps(ic, PHYSICALHEIGHT) * 254.0 / e.dpi, e.paperH, 2);
        DeleteDC(ic);
        ClosePrinter(h);
    }
    // The label queue offers several resolutions; its default is not the first.
    std::vector<LONG> res(16);
    const LONG nres =
        DeviceCapabilities("labels", "", DC_ENUMRESOLUTIONS, res.data(), res.size() * 4, nullptr);
    ASSERT_GT(nres, 1);
    EXPECT_NE(res[0], 300);

    // A form name chooses the paper by its stable name or by the name shown.
    const int a4 = PaperOfSize("sheets", 2100, 2970);
    const int letter = PaperOfSize("sheets", 2159, 2794);
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinter("sheets", &h, nullptr));
    struct Named {
        const char* name;
        int paper; // 0: refused
    };
    for (const Named& n :
         {Named{"iso_a4_210x297mm", a4}, Named{"A4", a4}, Named{"na_letter_8.5x11in", letter},
          Named{"Letter", letter}, Named{"A4 (no such paper)", 0}}) {
        SCOPED_TRACE(n.name);
        DevModeBlob in = DevModeBlob::Create("sheets", 0);
        in.SetFields(DM_FORMNAME);
        for (std::size_t i = 0; n.name[i]; ++i)
            in.Set8(DevModeBlob::kFormName + i, BYTE(n.name[i]));
        DevModeBlob out;
        const LONG rc =
            DocumentProperties(nullptr, h, "sheets", &out, &in, DM_IN_BUFFER | DM_OUT_BUFFER);
        if (n.paper == 0) {
            EXPECT_LT(rc, 0);
        } else {
            ASSERT_EQ(rc, IDOK);
            EXPECT_EQ(out.Short(DevModeBlob::kPaperSize), n.paper);
        }
    }
    ClosePrinter(h);
    // The names shown hold the short name of a known size.
    const LONG n = DeviceCapabilities("sheets", "", DC_PAPERNAMES, nullptr, 0, nullptr);
    std::vector<char> names(std::size_t(n) * kPaperNameSize);
    ASSERT_EQ(DeviceCapabilities("sheets", "", DC_PAPERNAMES, names.data(), names.size(), nullptr),
              n);
    EXPECT_STREQ(&names[std::size_t(a4 - 1) * kPaperNameSize], "A4");
}

// A queue's paper sources are the input slots of its PPD, by names a person
// reads; a queue without input slots has none.
TEST_F(CupsQueues, PaperSourcesAreTheQueuesInputSlots) {
    ASSERT_EQ(m_server.AddQueue("office", CupsServer::PpdPath("generpcl.ppd")), "");
    ASSERT_EQ(m_server.AddQueue("plain", CupsServer::PpdPath("epson9.ppd")), "");
    auto sources = [](const char* queue) {
        std::vector<std::string> out;
        const LONG n = DeviceCapabilities(queue, "", DC_BINNAMES, nullptr, 0, nullptr);
        if (n <= 0)
            return out;
        std::vector<char> names(std::size_t(n) * kBinNameSize);
        EXPECT_EQ(DeviceCapabilities(queue, "", DC_BINNAMES, names.data(), names.size(), nullptr),
                  n);
        for (LONG i = 0; i < n; ++i)
            out.emplace_back(&names[std::size_t(i) * kBinNameSize]);
        return out;
    };
    // Seven slots: the printer's default ("Auto"), four trays, manual and envelope feed.
    const std::vector<std::string> office = sources("office");
    ASSERT_EQ(office.size(), 7u);
    EXPECT_EQ(office.front(), "Auto");
    for (const char* name : {"Tray 1", "Tray 4", "Manual"})
        EXPECT_NE(std::find(office.begin(), office.end(), name), office.end()) << name;
    EXPECT_TRUE(sources("plain").empty());
}

TEST_F(CupsQueues, StoppedAndRejectingQueuesAreReportedAndRefusedJobsFail) {
    ASSERT_EQ(m_server.AddQueue("stopped", CupsServer::PpdPath("generic.ppd")), "");
    ASSERT_EQ(m_server.AddQueue("closed", CupsServer::PpdPath("generic.ppd")), "");
    ASSERT_EQ(m_server.AddQueue("open", CupsServer::PpdPath("generic.ppd")), "");
    ASSERT_EQ(m_server.Admin({"-r", "Paper jam", "stopped"}, "cupsdisable"), "");
    ASSERT_EQ(m_server.Admin({"-r", "Out of labels", "closed"}, "cupsreject"), "");

    std::vector<PRINTER_INFO_2> printers;
    ASSERT_TRUE(EnumPrinters(PRINTER_ENUM_LOCAL, nullptr, printers));
    auto info = [&](const std::string& name) {
        for (const auto& p : printers)
            if (p.pPrinterName == name)
                return p;
        ADD_FAILURE() << name << " not listed";
        return PRINTER_INFO_2{};
    };
    EXPECT_EQ(info("stopped").Status, PRINTER_STATUS_PAUSED);
    EXPECT_EQ(info("stopped").pComment, "Paper jam");
    EXPECT_EQ(info("closed").Status, PRINTER_STATUS_NOT_AVAILABLE);
    EXPECT_EQ(info("closed").pComment, "Out of labels");
    EXPECT_EQ(info("open").Status, 0u);

    auto print = [](const char* queue) {
        HDC dc = CreateDC(nullptr, queue, nullptr, nullptr);
        EXPECT_NE(dc, nullptr);
        DOCINFO doc{"refused?", ""};
        EXPECT_GT(StartDoc(dc, &doc), 0);
        EXPECT_GT(StartPage(dc), 0);
        const int rc = EndDoc(dc);
        DeleteDC(dc);
        return rc;
    };
    // The server refuses the job: EndDoc fails and says why in the server's words.
    EXPECT_EQ(print("closed"), SP_ERROR);
    EXPECT_NE(LastSpoolerError().find("closed"), std::string::npos) << LastSpoolerError();
    // A stopped queue would keep the job without a word: the job fails with the
    // server's reason for the stop, and nothing waits in the queue.
    EXPECT_EQ(print("stopped"), SP_ERROR);
    EXPECT_NE(LastSpoolerError().find("Paper jam"), std::string::npos) << LastSpoolerError();
    cups_job_t* jobs = nullptr;
    const int held = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "stopped", 0, CUPS_WHICHJOBS_ACTIVE);
    cupsFreeJobs(held, jobs);
    EXPECT_EQ(held, 0);
    EXPECT_GT(print("open"), 0) << LastSpoolerError();
    EXPECT_EQ(LastSpoolerError(), "");

    // GetPrinter on an open handle sees a state that changed since.
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinter("closed", &h, nullptr));
    ASSERT_EQ(m_server.Admin({"closed"}, "cupsaccept"), "");
    PRINTER_INFO_2 now;
    ASSERT_TRUE(GetPrinter(h, now));
    EXPECT_EQ(now.Status, 0u);
    ClosePrinter(h);
}

TEST_F(CupsQueues, TenQueuesAreReadInOneRoundTripPerRefresh) {
    std::vector<std::string> names;
    for (int i = 0; i < 10; ++i) {
        names.push_back("queue" + std::to_string(i));
        ASSERT_EQ(m_server.AddQueue(QString::fromStdString(names.back()),
                                    CupsServer::PpdPath(i % 2 ? "generic.ppd" : "generpcl.ppd")),
                  "");
    }
    // The server logs a request after answering it: read the log once it is still.
    auto requests = [&] {
        int last = -1;
        for (int i = 0; i < 40; ++i) {
            const int now = int(m_server.Log("access_log").count('\n'));
            if (now == last)
                return now;
            last = now;
            QThread::msleep(50);
        }
        return last;
    };
    const int before = requests();
    std::vector<PRINTER_INFO_4> list;
    ASSERT_TRUE(EnumPrinters(PRINTER_ENUM_LOCAL, nullptr, list));
    ASSERT_EQ(list.size(), 10u);
    // Everything a print dialog asks of every queue after the list was read.
    for (const std::string& name : names) {
        HANDLE h = nullptr;
        ASSERT_TRUE(OpenPrinter(name.c_str(), &h, nullptr));
        DevModeBlob dm;
        EXPECT_EQ(DocumentProperties(nullptr, h, name.c_str(), &dm, nullptr, DM_OUT_BUFFER), IDOK);
        EXPECT_GT(DeviceCapabilities(name.c_str(), "", DC_PAPERS, nullptr, 0, &dm), 0);
        EXPECT_GT(DeviceCapabilities(name.c_str(), "", DC_ENUMRESOLUTIONS, nullptr, 0, &dm), 0);
        EXPECT_GE(DeviceCapabilities(name.c_str(), "", DC_BINNAMES, nullptr, 0, &dm), 0);
        HDC ic = CreateIC(nullptr, name.c_str(), nullptr, &dm);
        EXPECT_NE(ic, nullptr);
        DeleteDC(ic);
        ClosePrinter(h);
    }
    const int once = requests() - before;
    // The queues and the default queue: two requests, however many queues.
    EXPECT_GE(once, 1);
    EXPECT_LE(once, 2) << m_server.Log("access_log").toStdString();
    // A refresh reads them again, once.
    ASSERT_TRUE(EnumPrinters(PRINTER_ENUM_LOCAL, nullptr, list));
    EXPECT_EQ(requests() - before, 2 * once);
}

namespace {

ssize_t WriteTo(void* context, ipp_uchar_t* buffer, size_t bytes) {
    static_cast<std::vector<ipp_uchar_t>*>(context)->insert(
        static_cast<std::vector<ipp_uchar_t>*>(context)->end(), buffer, buffer + bytes);
    return ssize_t(bytes);
}

struct ReadFrom {
    const std::vector<ipp_uchar_t>* bytes;
    std::size_t at = 0;
};

ssize_t ReadBack(void* context, ipp_uchar_t* buffer, size_t bytes) {
    auto* r = static_cast<ReadFrom*>(context);
    const std::size_t n = std::min(bytes, r->bytes->size() - r->at);
    std::memcpy(buffer, r->bytes->data() + r->at, n);
    r->at += n;
    return ssize_t(n);
}

} // namespace

// A server's answer as bytes from the network: resolutions in units that do not exist
// (found by fuzzing: the byte was loaded as the enumeration) or too large to convert,
// and a custom range whose maximum the server wrote wrongly, give a queue of sane
// settings.
TEST(CupsAnswer, OddResolutionsAndCustomRangesGiveSaneSettings) {
    ipp_t* made = ippNew();
    ippSetOperation(made, IPP_OP_CUPS_GET_PRINTERS);
    ippAddString(made, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, "odd");
    ippAddResolution(made, IPP_TAG_PRINTER, "printer-resolution-supported", IPP_RES_PER_INCH, 300,
                     300);
    ippAddResolution(made, IPP_TAG_PRINTER, "printer-resolution-default", IPP_RES_PER_CM,
                     0x7FFFFFFF, 0x7FFFFFFF);
    const char* media[] = {"custom_min_1x1in", "custom_max_15x-490.-931in", "iso_a4_210x297mm"};
    ippAddStrings(made, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "media-supported", 3, nullptr, media);
    std::vector<ipp_uchar_t> bytes;
    ASSERT_EQ(ippWriteIO(&bytes, WriteTo, 1, nullptr, made), IPP_STATE_DATA);
    ippDelete(made);
    // The units byte of the supported resolution (x, y, units after the name and the
    // value's length) becomes 44.
    const std::string name = "printer-resolution-supported";
    auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    ASSERT_NE(at, bytes.end());
    const std::size_t units = std::size_t(at - bytes.begin()) + name.size() + 2 + 8;
    ASSERT_LT(units, bytes.size());
    ASSERT_EQ(bytes[units], IPP_RES_PER_INCH);
    bytes[units] = 44;

    ReadFrom reader{&bytes};
    ipp_t* answer = ippNew();
    ASSERT_EQ(ippReadIO(&reader, ReadBack, 1, nullptr, answer), IPP_STATE_DATA);
    std::vector<PrinterRecord> printers = CupsPrintersFromAnswer(answer, "");
    ippDelete(answer);
    ASSERT_EQ(printers.size(), 1u);
    PrinterRecord& r = printers[0];
    const DevModeBlob dm = r.driver->DefaultDevMode(r);
    const PageGeometry g = r.driver->Geometry(r, dm);
    EXPECT_GT(g.dpiX, 0);
    EXPECT_LE(g.dpiX, 9600);
    EXPECT_GT(g.widthDots, 0);
    // No custom sizes: the range's maximum could not be read.
    EXPECT_EQ(r.driver->Capabilities(r, DC_FIELDS, nullptr, 0, dm) & DM_PAPERWIDTH, 0);
}

// Paper sources come from the server's keywords as names a person reads, each
// within the 24 bytes of its slot; bytes no keyword holds are left out, and a
// buffer too small for the list gets nothing.
TEST(CupsAnswer, PaperSourcesAreReadableAndBounded) {
    ipp_t* answer = ippNew();
    ippSetOperation(answer, IPP_OP_CUPS_GET_PRINTERS);
    ippAddString(answer, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, "office");
    const std::string longest(40, 'x');
    const char* sources[] = {"auto",     "tray-1", "main-roll", "by-pass_tray", "",
                             "x\xff--y", "---",    "Manual",    longest.c_str()};
    ippAddStrings(answer, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "media-source-supported",
                  int(std::size(sources)), nullptr, sources);
    std::vector<PrinterRecord> printers = CupsPrintersFromAnswer(answer, "");
    ippDelete(answer);
    ASSERT_EQ(printers.size(), 1u);
    PrinterRecord& r = printers[0];
    const DevModeBlob dm = r.driver->DefaultDevMode(r);
    const LONG n = r.driver->Capabilities(r, DC_BINNAMES, nullptr, 0, dm);
    ASSERT_EQ(n, 7);
    std::vector<char> names(std::size_t(n) * kBinNameSize, '?');
    EXPECT_EQ(r.driver->Capabilities(r, DC_BINNAMES, names.data(), names.size() - 1, dm), -1);
    EXPECT_EQ(names[0], '?') << "nothing written into a buffer too small";
    ASSERT_EQ(r.driver->Capabilities(r, DC_BINNAMES, names.data(), names.size(), dm), n);
    const char* expected[] = {
        "Auto", "Tray 1", "Main Roll", "By Pass Tray", "X Y", "Manual", "Xxxxxxxxxxxxxxxxxxxxxxx"};
    for (LONG i = 0; i < n; ++i)
        EXPECT_STREQ(&names[std::size_t(i) * kBinNameSize], expected[i]) << i;
}

namespace {

// The label PPD with its driver taken out: the queue writes the raster the filters
// made, whose page headers tell the resolution they ran at.
QString RasterPpd(const QString& folder) {
    QFile in(CupsServer::LabelPpd());
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QString out;
    for (const QString& line : QString::fromLatin1(in.readAll()).split('\n')) {
        if (line.startsWith("*cupsFilter"))
            continue;
        out += line + '\n';
        if (line.startsWith("*PCFileName"))
            out +=
                "*cupsFilter2: \"application/vnd.cups-raster application/vnd.cups-raster 0 -\"\n";
    }
    const QString path = folder + "/raster.ppd";
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(out.toLatin1());
    return path;
}

// The resolution of each page of a raster stream.
std::vector<std::pair<unsigned, unsigned>> RasterResolutions(const QString& file) {
    std::vector<std::pair<unsigned, unsigned>> out;
    const int fd = ::open(file.toLocal8Bit().constData(), O_RDONLY);
    if (fd < 0)
        return out;
    if (cups_raster_t* r = cupsRasterOpen(fd, CUPS_RASTER_READ)) {
        cups_page_header2_t header;
        std::vector<unsigned char> line;
        while (cupsRasterReadHeader2(r, &header)) {
            out.push_back({header.HWResolution[0], header.HWResolution[1]});
            line.resize(header.cupsBytesPerLine);
            for (unsigned y = 0; y < header.cupsHeight; ++y)
                if (!cupsRasterReadPixels(r, line.data(), header.cupsBytesPerLine))
                    break;
        }
        cupsRasterClose(r);
    }
    ::close(fd);
    return out;
}

// One page with a frame, on a queue's paper at a resolution; the job's end.
int PrintFrame(const char* queue, SHORT dpi) {
    DevModeBlob dm = DevModeBlob::Create(queue, 0);
    dm.SetFields(DM_PRINTQUALITY | DM_YRESOLUTION);
    dm.SetShort(DevModeBlob::kPrintQuality, dpi);
    dm.SetShort(DevModeBlob::kYResolution, dpi);
    HANDLE h = nullptr;
    if (!OpenPrinter(queue, &h, nullptr))
        return 0;
    DevModeBlob merged;
    const LONG rc =
        DocumentProperties(nullptr, h, queue, &merged, &dm, DM_IN_BUFFER | DM_OUT_BUFFER);
    ClosePrinter(h);
    if (rc != IDOK)
        return 0;
    HDC dc = CreateDC(nullptr, queue, nullptr, &merged);
    if (!dc)
        return 0;
    DOCINFO doc{"frame", ""};
    int result = StartDoc(dc, &doc) > 0 && StartPage(dc) > 0 ? 1 : 0;
    if (result) {
        CDC::FromHandle(dc)->PatBlt(10, 10, dpi / 2, dpi / 4, BLACKNESS);
        result = EndPage(dc) > 0 && EndDoc(dc) > 0;
    }
    DeleteDC(dc);
    return result;
}

} // namespace

// A queue driven by a PPD renders at the resolution the job chose, not at the PPD's
// default: the job names the PPD's own choice as well.
TEST_F(CupsQueues, APpdQueueRendersAtTheChosenResolution) {
    const QString ppd = RasterPpd(m_server.Folder());
    ASSERT_FALSE(ppd.isEmpty());
    ASSERT_EQ(m_server.AddQueue("raster", ppd), "");
    EXPECT_EQ(PpdResolutionChoice("raster", 203, 203), "203dpi");
    EXPECT_EQ(PpdResolutionChoice("raster", 250, 250), "");
    EXPECT_EQ(PpdResolutionChoice("no-such-queue", 203, 203), "");
    // 300 dpi is the PPD's default; the others must reach the filters.
    for (SHORT dpi : {SHORT(203), SHORT(136), SHORT(300)}) {
        SCOPED_TRACE(dpi);
        QFile::remove(m_server.Output("raster"));
        ASSERT_EQ(PrintFrame("raster", dpi), 1) << LastSpoolerError();
        ASSERT_TRUE(m_server.WaitIdle("raster"));
        const auto pages = RasterResolutions(m_server.Output("raster"));
        ASSERT_EQ(pages.size(), 1u) << m_server.Log("error_log").toStdString();
        EXPECT_EQ(pages[0].first, unsigned(dpi));
        EXPECT_EQ(pages[0].second, unsigned(dpi));
    }
}

// The user's own defaults of a queue (lpoptions: paper and resolution) are the
// defaults of its settings, as lp takes them; another user's queue keeps its own.
TEST_F(CupsQueues, TheUsersLpoptionsDefaultsAreTheSettingsDefaults) {
    ASSERT_EQ(m_server.AddQueue("labels", CupsServer::LabelPpd()), "");
    ASSERT_EQ(m_server.AddQueue("other", CupsServer::LabelPpd()), "");
    const QString home = QString::fromLocal8Bit(std::getenv("HOME"));
    ASSERT_TRUE(QDir(home).mkpath(".cups"));
    QFile options(home + "/.cups/lpoptions");
    ASSERT_TRUE(options.open(QIODevice::WriteOnly));
    options.write("Dest labels PageSize=w101h252 Resolution=203dpi\n"
                  "Dest other/draft Resolution=136dpi\n");
    options.close();
    Spooler::Instance().Refresh();
    struct Expect {
        const char* queue;
        int paperW, paperH; // tenths of a millimetre
        SHORT dpi;
    };
    for (const Expect& e : {Expect{"labels", 356, 889, 203}, Expect{"other", 286, 889, 300}}) {
        SCOPED_TRACE(e.queue);
        HANDLE h = nullptr;
        ASSERT_TRUE(OpenPrinter(e.queue, &h, nullptr));
        DevModeBlob dm;
        ASSERT_EQ(DocumentProperties(nullptr, h, e.queue, &dm, nullptr, DM_OUT_BUFFER), IDOK);
        ClosePrinter(h);
        const int paper = PaperOfSize(e.queue, e.paperW, e.paperH);
        ASSERT_GT(paper, 0);
        EXPECT_EQ(dm.Short(DevModeBlob::kPaperSize), paper);
        EXPECT_EQ(dm.Short(DevModeBlob::kPrintQuality), e.dpi);
    }
}

// A server that names no default paper gives it as a collection of its size (a
// driverless queue set to Letter): the default is that paper, not the first listed.
// Of two defaults the one with a name counts.
TEST(CupsAnswer, TheDefaultPaperComesFromItsCollectionWhenUnnamed) {
    auto answer = [](const char* defaultName, bool withCol) {
        ipp_t* a = ippNew();
        ippSetOperation(a, IPP_OP_CUPS_GET_PRINTERS);
        ippAddString(a, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, "pdf");
        const char* media[] = {"na_ledger_11x17in", "na_11x14_11x14in", "iso_a4_210x297mm",
                               "na_letter_8.5x11in"};
        ippAddStrings(a, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "media-supported", 4, nullptr, media);
        if (defaultName)
            ippAddString(a, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "media-default", nullptr,
                         defaultName);
        if (withCol) {
            ipp_t* size = ippNew();
            ippAddInteger(size, IPP_TAG_ZERO, IPP_TAG_INTEGER, "x-dimension", 21590);
            ippAddInteger(size, IPP_TAG_ZERO, IPP_TAG_INTEGER, "y-dimension", 27940);
            ipp_t* col = ippNew();
            ippAddCollection(col, IPP_TAG_ZERO, "media-size", size);
            ippAddCollection(a, IPP_TAG_PRINTER, "media-col-default", col);
            ippDelete(size);
            ippDelete(col);
        }
        return a;
    };
    struct Case {
        const char* name; // media-default, null: none
        bool col;
        int widthTenths, lengthTenths;
    } cases[] = {
        {"", true, 2159, 2794},                 // empty name: the collection
        {nullptr, true, 2159, 2794},            // no name: the collection
        {"iso_a4_210x297mm", true, 2100, 2970}, // a name: the name
        {"no-such-paper", true, 2159, 2794},    // an unknown name: the collection
        {"", false, 2794, 4318},                // nothing: the first paper
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name ? c.name : "(none)") + (c.col ? " with" : " without"));
        ipp_t* a = answer(c.name, c.col);
        std::vector<PrinterRecord> printers = CupsPrintersFromAnswer(a, "");
        ippDelete(a);
        ASSERT_EQ(printers.size(), 1u);
        PrinterRecord& r = printers[0];
        const DevModeBlob dm = r.driver->DefaultDevMode(r);
        const SHORT paper = dm.Short(DevModeBlob::kPaperSize);
        std::vector<LONG> sizes(8);
        ASSERT_EQ(r.driver->Capabilities(r, DC_PAPERSIZE, sizes.data(), sizes.size() * 4, dm), 4);
        ASSERT_GE(paper, 1);
        EXPECT_EQ(sizes[2 * (paper - 1)], c.widthTenths);
        EXPECT_EQ(sizes[2 * (paper - 1) + 1], c.lengthTenths);
    }
}

// A paper name longer than the form-name field is kept there cut; the paper is
// found again by it. Custom sizes are shown by their measure, as other sizes without
// a short name are.
TEST(CupsAnswer, LongPaperNamesAreFoundAgainAndCustomSizesShowTheirUnit) {
    ipp_t* a = ippNew();
    ippSetOperation(a, IPP_OP_CUPS_GET_PRINTERS);
    ippAddString(a, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, "rolls");
    const std::string longName = "om_continuous-length-label-roll_62x100mm";
    const std::string alike = "om_continuous-length-label-roll_62x150mm";
    const char* media[] = {"iso_a4_210x297mm", longName.c_str(), "custom_0.75x2in_0.75x2in",
                           "na_index-4x6_4x6in"};
    ippAddStrings(a, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "media-supported", 4, nullptr, media);
    std::vector<PrinterRecord> printers = CupsPrintersFromAnswer(a, "");
    ippDelete(a);
    ASSERT_EQ(printers.size(), 1u);
    PrinterRecord& r = printers[0];
    const DevModeBlob defaults = r.driver->DefaultDevMode(r);

    auto byName = [&](const std::string& name) {
        DevModeBlob in = DevModeBlob::Create("rolls", 0);
        in.SetFields(DM_FORMNAME);
        for (std::size_t i = 0; i < name.size() && i < 31; ++i)
            in.Set8(DevModeBlob::kFormName + i, BYTE(name[i]));
        DevModeBlob out = defaults;
        return r.driver->Merge(r, out, in) ? int(out.Short(DevModeBlob::kPaperSize)) : 0;
    };
    EXPECT_EQ(byName(longName), 2);
    EXPECT_EQ(byName("iso_a4_210x297mm"), 1);
    EXPECT_EQ(byName(longName.substr(0, 20)), 0) << "a name cut short elsewhere is no name";

    // The paper chosen by number keeps the full name's first bytes, and is found again.
    DevModeBlob in = DevModeBlob::Create("rolls", 0);
    in.SetFields(DM_PAPERSIZE);
    in.SetShort(DevModeBlob::kPaperSize, 2);
    DevModeBlob chosen = defaults;
    ASSERT_TRUE(r.driver->Merge(r, chosen, in));
    DevModeBlob again = defaults;
    DevModeBlob named = DevModeBlob::Create("rolls", 0);
    named.SetFields(DM_FORMNAME);
    for (std::size_t i = 0; i < 32; ++i)
        named.Set8(DevModeBlob::kFormName + i, chosen.Get8(DevModeBlob::kFormName + i));
    ASSERT_TRUE(r.driver->Merge(r, again, named));
    EXPECT_EQ(again.Short(DevModeBlob::kPaperSize), 2);

    const LONG n = r.driver->Capabilities(r, DC_PAPERNAMES, nullptr, 0, defaults);
    ASSERT_EQ(n, 4);
    std::vector<char> names(std::size_t(n) * kPaperNameSize);
    ASSERT_EQ(r.driver->Capabilities(r, DC_PAPERNAMES, names.data(), names.size(), defaults), n);
    EXPECT_STREQ(&names[2 * kPaperNameSize], "19.05 x 50.8 mm");
    EXPECT_STREQ(&names[3 * kPaperNameSize], "4x6");

    // Two papers whose names begin alike: the cut name tells neither.
    ipp_t* b = ippNew();
    ippSetOperation(b, IPP_OP_CUPS_GET_PRINTERS);
    ippAddString(b, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, "twins");
    const char* twins[] = {longName.c_str(), alike.c_str()};
    ippAddStrings(b, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "media-supported", 2, nullptr, twins);
    std::vector<PrinterRecord> pair = CupsPrintersFromAnswer(b, "");
    ippDelete(b);
    ASSERT_EQ(pair.size(), 1u);
    DevModeBlob cut = DevModeBlob::Create("twins", 0);
    cut.SetFields(DM_FORMNAME);
    for (std::size_t i = 0; i < 31; ++i)
        cut.Set8(DevModeBlob::kFormName + i, BYTE(alike[i]));
    DevModeBlob out = pair[0].driver->DefaultDevMode(pair[0]);
    EXPECT_FALSE(pair[0].driver->Merge(pair[0], out, cut));
}

// lpoptions lines: queues and their options, later values winning, instances left
// out, other lines ignored.
TEST(CupsAnswer, LpoptionsLinesGiveEachQueueItsOptions) {
    CupsUserDefaults d;
    ReadLpOptions("Default sheets media=A4 sides=one-sided\n"
                  "Dest labels PageSize=w81h252 Resolution=203dpi\n"
                  "Dest labels/draft Resolution=136dpi\n"
                  "# a comment\nDest\nDest labels Resolution=300dpi\n"
                  "  dest  spaced   media=\"na_letter_8.5x11in,tray-1\"",
                  d);
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d["sheets"]["media"], "A4");
    EXPECT_EQ(d["labels"]["PageSize"], "w81h252");
    EXPECT_EQ(d["labels"]["Resolution"], "300dpi");
    EXPECT_EQ(d["spaced"]["media"], "na_letter_8.5x11in,tray-1");
}
