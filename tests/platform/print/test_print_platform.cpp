#include "platform/core/paths.h"
#include "platform/print/devmode.h"
#include "platform/print/info_library.h"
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
