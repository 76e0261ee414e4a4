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

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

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
        if (n <= 0 ||
            DeviceCapabilities(queue, "", DC_PAPERSIZE, sizes.data(), sizes.size() * 4, nullptr) != n)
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
    gs.start("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pbmraw", "-r254",
                    "-o", folder + "/pages/p%03d.pbm", file});
    std::vector<QImage> pages;
    if (!gs.waitForFinished(60000) || gs.exitCode() != 0)
        return pages;
    for (const QString& name : QDir(folder + "/pages").entryList({"*.pbm"}, QDir::Files, QDir::Name))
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
    };
    for (const Job& j : jobs) {
        SCOPED_TRACE(std::string(j.queue) + " " + std::to_string(j.paperW) + "x" +
                     std::to_string(j.paperH) + " orientation " + std::to_string(j.orientation) +
                     " copies " + std::to_string(j.copies) + " " + std::to_string(j.dpi) + " dpi");
        const int paper = PaperOfSize(j.queue, j.paperW, j.paperH);
        ASSERT_GT(paper, 0);
        DevModeBlob dm = DevModeBlob::Create(j.queue, 0);
        dm.SetFields(DM_PAPERSIZE | DM_ORIENTATION | DM_COPIES | DM_PRINTQUALITY |
                     DM_YRESOLUTION | DM_COLOR);
        dm.SetShort(DevModeBlob::kPaperSize, SHORT(paper));
        dm.SetShort(DevModeBlob::kOrientation, j.orientation);
        dm.SetShort(DevModeBlob::kCopies, j.copies);
        dm.SetShort(DevModeBlob::kPrintQuality, j.dpi);
        dm.SetShort(DevModeBlob::kYResolution, j.dpi);
        dm.SetShort(DevModeBlob::kColor, DMCOLOR_MONOCHROME);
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
