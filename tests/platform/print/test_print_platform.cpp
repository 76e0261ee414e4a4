#include "platform/core/paths.h"
#include "platform/print/devmode.h"
#include "platform/print/info_library.h"
#include "platform/print/mono_png.h"
#include "platform/print/mono_turn.h"
#include "platform/print/virtual_label_printer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <sys/stat.h>

TEST(DevModeBlob, PublicOffsetsAndBoundedPrivatePart) {
    DevModeBlob d = DevModeBlob::Create("ZV", 30);
    EXPECT_EQ(d.ByteSize(), 186u);
    EXPECT_EQ(d.Get16(36), 156); // dmSize
    EXPECT_EQ(d.Get16(38), 30);  // dmDriverExtra
    d.SetShort(DevModeBlob::kPaperSize, 259);
    EXPECT_EQ(d.Data()[46], 0x03);
    EXPECT_EQ(d.Data()[47], 0x01);
    EXPECT_TRUE(d.SetPrivate32(26, 0x01020304));
    EXPECT_FALSE(d.SetPrivate32(27, 1)); // would run past the private part
    EXPECT_EQ(d.Private32(27), 0u);
    // A blob whose size fields claim more than it holds reads as zero past its end.
    DevModeBlob lying = DevModeBlob::FromBytes(d.Data(), 160);
    EXPECT_FALSE(lying.IsWellFormed());
    EXPECT_EQ(lying.PrivateSize(), 4u);
    EXPECT_EQ(lying.Private16(2650), 0u);
    EXPECT_FALSE(lying.SetPrivate16(10, 1));
}

TEST(InfoLibrary, LoadsFromProgramFolderAndRefusesWritableFolders) {
    SetProgramFolder(ZV_BIN_DIR);
    InfoLibrary::Status st;
    auto lib = InfoLibrary::Load("ZVPCF.DLL", &st);
    ASSERT_NE(lib, nullptr);
    EXPECT_TRUE(lib->HasEntry());
    EXPECT_EQ(lib->Ask("", "", 278, nullptr), 0x3030);

    QTemporaryDir dir; // below a world-writable folder
    ASSERT_TRUE(dir.isValid());
    const QString copy = dir.filePath("zvpcf.so");
    ASSERT_TRUE(QFile::copy(ZV_BIN_DIR "/zvpcf.so", copy));
    EXPECT_EQ(InfoLibrary::Load(copy.toStdString(), &st), nullptr);
    EXPECT_EQ(st, InfoLibrary::Status::Refused);
    EXPECT_EQ(InfoLibrary::Load("no-such-library.dll", &st), nullptr);
    EXPECT_EQ(st, InfoLibrary::Status::NotFound);
}

TEST(FolderPort, PagesOfAnEarlierJobAreNeverReplaced) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PrintedJob job;
    job.id = 1;
    QImage page(40, 20, QImage::Format_RGB32);
    page.fill(Qt::white);
    job.pages = {page, page};
    // Job numbers start at 1 in every process: a second run prints "job 1" again.
    ASSERT_TRUE(VirtualLabelPrinter::WritePagesToFolder(dir.path().toStdString(), job, 180, 180));
    ASSERT_TRUE(VirtualLabelPrinter::WritePagesToFolder(dir.path().toStdString(), job, 180, 180));
    const QStringList files = QDir(dir.path()).entryList({"*.png"}, QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 4);
    // Both runs' first pages exist side by side (the two runs may fall in the same
    // second or not, so the names are counted rather than expected in an order).
    EXPECT_EQ(files.filter("job00001-page001").size(), 2);
    EXPECT_EQ(files.filter("job00001-page002").size(), 2);
    const QImage back(dir.filePath(files[0]));
    EXPECT_EQ(back.size(), QSize(40, 20));
    EXPECT_EQ(back.depth(), 1);
}

// The block-wise quarter turn gives the pixels of a pixel-by-pixel one, for
// sizes on and off whole bytes and blocks, with the padding of the turned rows
// clear whatever the source's padding held.
TEST(MonoTurn, TurnsLeftPixelForPixel) {
    for (QSize size :
         {QSize(1, 1), QSize(8, 8), QSize(9, 7), QSize(16, 17), QSize(709, 341), QSize(3, 40)}) {
        QImage page(size, QImage::Format_Mono);
        page.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        page.fill(0xFF);
        std::uint32_t seed = 12345;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                seed = seed * 1103515245u + 12345u;
                page.setPixel(x, y, (seed >> 16) & 1);
            }
        const QImage turned = TurnMonoLeft(page);
        ASSERT_EQ(turned.size(), size.transposed());
        ASSERT_EQ(turned.colorTable(), page.colorTable());
        bool same = true;
        for (int y = 0; y < size.height() && same; ++y)
            for (int x = 0; x < size.width() && same; ++x)
                same = turned.pixelIndex(y, size.width() - 1 - x) == page.pixelIndex(x, y);
        EXPECT_TRUE(same) << size.width() << " x " << size.height();
        const int padding = turned.width() % 8;
        for (int y = 0; padding && y < turned.height(); ++y) {
            ASSERT_EQ(turned.constScanLine(y)[turned.width() / 8] & (0xFF >> padding), 0)
                << "row " << y;
        }
    }
    EXPECT_TRUE(TurnMonoLeft(QImage(4, 4, QImage::Format_RGB32)).isNull());
    EXPECT_TRUE(TurnMonoLeft(QImage()).isNull());
}

// The page encoder's PNGs read back as the same one-bit pixels with the same
// palette and resolution, whatever the width's fraction of a byte and whichever
// way round the colour table is.
TEST(MonoPng, PagesReadBackPixelForPixel) {
    MonoPngEncoder encoder;
    const QList<QRgb> tables[] = {{qRgb(0, 0, 0), qRgb(255, 255, 255)},
                                  {qRgb(255, 255, 255), qRgb(0, 0, 0)}};
    for (const QList<QRgb>& table : tables)
        for (QSize size : {QSize(1, 1), QSize(7, 3), QSize(8, 2), QSize(9, 5), QSize(341, 709)}) {
            QImage page(size, QImage::Format_Mono);
            page.setColorTable(table);
            page.fill(0xFF); // every bit set, those past the width too
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x)
                    if ((x * 5 + y * 3) % 7 < 3)
                        page.setPixel(x, y, 0);
            std::string png;
            ASSERT_TRUE(encoder.Encode(page, 360, 180, png));
            QImage back;
            ASSERT_TRUE(back.loadFromData(reinterpret_cast<const uchar*>(png.data()),
                                          qsizetype(png.size()), "PNG"));
            ASSERT_EQ(back.size(), size);
            EXPECT_EQ(back.depth(), 1);
            EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32),
                      page.convertToFormat(QImage::Format_RGB32))
                << size.width() << " x " << size.height();
            EXPECT_EQ(back.dotsPerMeterX(), 14173); // 360 dpi
            EXPECT_EQ(back.dotsPerMeterY(), 7087);  // 180 dpi
        }
    std::string untouched = "x";
    EXPECT_FALSE(encoder.Encode(QImage(4, 4, QImage::Format_RGB32), 360, 360, untouched));
    EXPECT_FALSE(encoder.Encode(QImage(), 360, 360, untouched));
    EXPECT_EQ(untouched, "x");
}
