// Whole label files printed by `zvdesign -p` / `-pt` from a fresh settings
// folder: the pages the virtual label printer writes, and the refusals.
#include "editor_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>

#include <set>

namespace {

QString Fixture(const char* name) {
    return QString(ZV_SOURCE_DIR "/tests/shell/printing/fixtures/") + name;
}

} // namespace

TEST_F(EditorTest, LabelFilesPrintFromTheCommandLine) {
    RegisterPrinter();
    for (const char* name : {"shapes.lbl", "text.lbl", "merged.lbl", "merged.zvdb", "damaged.lbl",
                             "auto1400.lbl", "auto2800.lbl"})
        ASSERT_TRUE(QFile::copy(Fixture(name), dir.filePath(name))) << name;
    const QString out = dir.filePath("out");
    auto pages = [&] {
        QStringList all;
        QDirIterator it(out, {"*.png"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            all << it.next();
        all.sort();
        return all;
    };
    struct Case {
        QStringList args;
        int pages;           // pages the printer writes, or -1 for a refused job
        const char* message; // on standard error when refused
    } cases[] = {
        {{"-p", dir.filePath("shapes.lbl")}, 1, ""},
        {{"-p", dir.filePath("text.lbl")}, 1, ""},
        {{"-pt", dir.filePath("merged.lbl"), "Zelvo Label Printer", "drv", "port"}, 7, ""},
        {{"-p", dir.filePath("auto1400.lbl")}, 1, ""},
        {{"-p", dir.filePath("auto2800.lbl")}, 1, ""},
        {{"-p", dir.filePath("missing.lbl")}, -1, "no such label file"},
        {{"-p", dir.filePath("damaged.lbl")}, -1, "cannot be read"},
        {{"-pt", dir.filePath("shapes.lbl"), "No Such Printer", "drv", "port"},
         -1,
         "unknown printer"},
    };
    std::vector<std::vector<QImage>> written; // the pages of each printed file
    for (const Case& c : cases) {
        QDir(out).removeRecursively();
        QProcess p;
        p.setEnvironment(ChildEnvironment());
        p.start(ZV_BIN_DIR "/zvdesign", c.args);
        const std::string what = c.args.join(' ').toStdString();
        ASSERT_TRUE(p.waitForFinished(20000)) << what;
        const QString err = p.readAllStandardError();
        if (c.pages < 0) {
            EXPECT_NE(p.exitCode(), 0) << what;
            EXPECT_TRUE(err.contains(c.message)) << what << ": " << err.toStdString();
            EXPECT_TRUE(pages().isEmpty()) << what;
            continue;
        }
        EXPECT_EQ(p.exitCode(), 0) << what << ": " << err.toStdString();
        const QStringList got = pages();
        EXPECT_EQ(got.size(), c.pages) << what;
        std::vector<QImage> images;
        for (const QString& page : got) {
            images.emplace_back(page);
            EXPECT_FALSE(images.back().isNull()) << page.toStdString();
            EXPECT_EQ(images.back().depth(), 1) << page.toStdString() << ": one bit per pixel";
        }
        written.push_back(images);
    }
    ASSERT_EQ(written.size(), 5u);
    // The merged label's pages show seven different records.
    std::set<QByteArray> distinct;
    for (const QImage& image : written[2]) {
        distinct.insert(
            QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
    }
    EXPECT_EQ(distinct.size(), 7u);
    // Automatic length: the longer label gives the longer page.
    ASSERT_EQ(written[3].size(), 1u);
    ASSERT_EQ(written[4].size(), 1u);
    const QImage &shortPage = written[3][0], &longPage = written[4][0];
    // The tape runs down the page: its width is the page's width.
    EXPECT_EQ(shortPage.width(), longPage.width());
    EXPECT_GT(longPage.height(), shortPage.height() * 3 / 2);
}

TEST_F(EditorTest, PrintingWithNoPrinterAnywhereEndsWithTheMessageOnStandardError) {
    // No printer registered in the settings, and no print server to ask.
    ASSERT_TRUE(QFile::copy(Fixture("shapes.lbl"), dir.filePath("shapes.lbl")));
    QProcess p;
    p.setEnvironment(ChildEnvironment());
    p.start(ZV_BIN_DIR "/zvdesign", {"-p", dir.filePath("shapes.lbl")});
    ASSERT_TRUE(p.waitForFinished(20000)) << "no message box waits for an answer";
    EXPECT_NE(p.exitCode(), 0);
    EXPECT_TRUE(p.readAllStandardError().contains("No printer could be found"));
    EXPECT_FALSE(QDir(dir.filePath("out")).exists());
}
