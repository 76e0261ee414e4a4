// The editor's resource library as built: every file of its source folder is
// packed, and what other parts added loads through the loader.
#include "platform/framework/menu.h"
#include "platform/framework/resources.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPixmap>

#include <memory>

namespace {

// Function statics make the first caller start Qt and load the library, so the tests share both
// and can run in any order or alone. The application comes first because pixmaps and cursors need
// one.
CResourceLibrary& Library() {
    static int argc = 1;
    static char name[] = "test_zvuitext";
    static char* argv[] = {name, nullptr};
    // Qt keeps references to argc and argv for the life of the application, which is why they are
    // static here too.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    static std::unique_ptr<CResourceLibrary> lib = CResourceLibrary::Load(ZV_UITEXT_RCC);
    EXPECT_NE(lib, nullptr);
    // The handle is set on each call because LoadString and LoadMenu are given no library to look
    // in.
    AfxSetResourceHandle(lib.get());
    return *lib;
}

} // namespace

TEST(ResourceLibrary, EveryFileOfTheSourceFolderIsPackedUnchanged) {
    CResourceLibrary& lib = Library();
    QDir source(ZV_UITEXT_SOURCE);
    QDirIterator it(source.path(), QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        QString path = it.next();
        // The path relative to the source folder is also the entry's name in the library.
        QString rel = source.relativeFilePath(path);
        if (rel == "names.txt") {
            EXPECT_FALSE(lib.HasEntry(rel)) << "the names table is for the build only";
            continue;
        }
        QFile original(path), packed(lib.EntryPath(rel));
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        ASSERT_TRUE(packed.open(QIODevice::ReadOnly)) << rel.toStdString() << " is not packed";
        EXPECT_EQ(packed.readAll(), original.readAll()) << rel.toStdString();
        ++files;
    }
    // Without a lower bound, an empty or mistyped source folder would skip the loop and pass.
    EXPECT_GE(files, 11);
}

TEST(ResourceLibrary, StringsOfEveryTableLoad) {
    // Called only for its side effect: it sets the resource handle that LoadString depends on.
    Library();
    struct Case {
        UINT id;
        const char* text;
    };
    const Case cases[] = {
        {0xE000, "Zelvo Editor"},                          // framework and shell tables
        {0xE001, "Ready"},           {1160, "Background"}, // the label objects' table
        {1171, "Rounded Rectangle"}, {1257, "Vantrel"},    {1309, "Zelvo Label Printer"},
    };
    for (const Case& c : cases) {
        CString s;
        EXPECT_TRUE(s.LoadString(c.id)) << c.id;
        EXPECT_EQ(s, c.text) << c.id;
    }
    // Every entry line ("NAME id text") of every table gives a string.
    QDir tables(QString(ZV_UITEXT_SOURCE) + "/strings");
    for (const QString& name : tables.entryList({"*.txt"}, QDir::Files)) {
        QFile f(tables.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        while (!f.atEnd()) {
            QByteArray line = f.readLine().trimmed();
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            // simplified() turns runs of blanks and tabs into one blank, so the second field is
            // the id. A line with one word gives an empty field, which the ok check below catches.
            QByteArray num = line.simplified().split(' ').value(1);
            bool ok = false;
            // "0xE000" is cut to "E000" and read in base 16 as 57344; "1160" is read in base 10.
            UINT id = num.startsWith("0x") ? num.mid(2).toUInt(&ok, 16) : num.toUInt(&ok, 10);
            ASSERT_TRUE(ok) << name.toStdString() << ": " << line.toStdString();
            CString s;
            EXPECT_TRUE(s.LoadString(id)) << name.toStdString() << ": " << id;
        }
    }
}

TEST(ResourceLibrary, BitmapsCursorAndMenusLoad) {
    CResourceLibrary& lib = Library();
    // The pattern strip of the label objects: 60 one-bit cells of 8 x 8.
    QImage patterns = lib.LoadBitmap(503);
    ASSERT_FALSE(patterns.isNull());
    // 60 cells of 8 pixels side by side give the width of 480.
    EXPECT_EQ(patterns.size(), QSize(480, 8));
    EXPECT_EQ(patterns.depth(), 1);
    // The toolbar's images: eight buttons of 16 x 15.
    QImage toolbar = lib.LoadBitmap(151);
    ASSERT_FALSE(toolbar.isNull());
    EXPECT_EQ(toolbar.size(), QSize(8 * 16, 15));
    EXPECT_FALSE(lib.LoadCursor(251).pixmap().isNull());
    // An id that is not in the library gives a null image.
    EXPECT_TRUE(lib.LoadBitmap(4711).isNull());
    for (UINT id : {151u, 153u}) {
        CMenu menu;
        EXPECT_TRUE(menu.LoadMenu(id)) << id;
    }
    EXPECT_FALSE(lib.AcceleratorDescription(151).isEmpty());
}
