// Path functions (with double-byte names), geometry helpers, whole-file
// reading and writing, temporary files and the page counter.
#include "shell/fileutil.h"

#include "platform/framework/textconv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// "ソ" is 0x83 0x5C in CP932: its trail byte is a backslash.
const char kSo[] = "\x83\x5C";

// Joins the parts in order, so a name can put kSo next to ordinary letters. Written as one
// literal, the hex escape would swallow a following hex digit: \x5Ca is a single escape, not 5C
// and then a.
CString Cat(std::initializer_list<const char*> parts) {
    CString r;
    for (const char* p : parts)
        r += p;
    return r;
}

TEST(Paths, SetFileExtension) {
    struct Case {
        const char* in;
        const char* ext;
        const char* out;
    };
    // The cut falls at the first dot of the last path component: a.b.c becomes a.for, while the
    // dot in the folder x.y stays. A tab ends the name, so what follows it goes too.
    const Case cases[] = {
        {"label", "ttf", "label.ttf"},
        {"a.b.c", "for", "a.for"},
        {"C:\\x.y\\name", "zvl", "C:\\x.y\\name.zvl"},
        {"/tmp/x.y/name", "zvl", "/tmp/x.y/name.zvl"},
        {"name\tjunk", "txt", "name.txt"},
    };
    for (const Case& c : cases) {
        char buf[ZV_MAX_PATH];
        std::strcpy(buf, c.in);
        EXPECT_TRUE(SetFileExtension(buf, c.ext));
        EXPECT_STREQ(buf, c.out) << c.in;
    }
    // A double-byte character whose trail byte is a backslash is not a separator.
    char buf[ZV_MAX_PATH];
    CString dbcs = Cat({"dir\\", kSo, ".x"});
    std::strcpy(buf, dbcs.c_str());
    SetFileExtension(buf, "y");
    EXPECT_EQ(CString(buf), Cat({"dir\\", kSo, ".y"}));
    // Never past the buffer.
    char small[8] = "abcde";
    // The size counts the terminating zero: five letters, the dot, one letter of the extension and
    // the zero fill the 8 bytes, so longext is cut to l.
    SetFileExtension(small, "longext", 8);
    EXPECT_STREQ(small, "abcde.l");
}

TEST(Paths, SplittingNames) {
    EXPECT_EQ(GetPathFileName("C:\\labels\\"), "");
    EXPECT_EQ(GetPathFileName("label.zvl"), "label.zvl");
    EXPECT_EQ(GetPathFileName("/home/u/a.zvl"), "a.zvl");
    // Two 5C bytes stand side by side here, kSo's trail byte and then the real separator. A byte
    // search from the end would stop at the last trail byte and return an empty name.
    EXPECT_EQ(GetPathFileName(Cat({"C:\\", kSo, "\\a", kSo})), Cat({"a", kSo}));
    EXPECT_EQ(GetPathFileName(Cat({"C:\\a", kSo})), Cat({"a", kSo}))
        << "trail byte 0x5C is not a separator";
    // Title and extension part at the last dot, unlike SetFileExtension, which cuts at the first.
    // The extension keeps its dot.
    EXPECT_EQ(GetPathTitle("/x/a.b.zvl"), "a.b");
    EXPECT_EQ(GetPathExtension("/x/a.b.zvl"), ".zvl");
    EXPECT_EQ(GetPathExtension("/x.d/a"), "");
    EXPECT_EQ(GetFileTitleNoExt(".hidden"), ".hidden");
    EXPECT_EQ(GetFileTitleNoExt("/x/name.for"), "name");
    char buf[] = "C:\\dir\\file.txt";
    EXPECT_STREQ(GetFileNamePart(buf), "file.txt");
    char drive[] = "C:file.txt";
    EXPECT_STREQ(GetFileNamePart(drive), "file.txt");
}

TEST(Paths, CombineAndFolderPart) {
    // The separator follows the folder's own style, is not doubled after a trailing slash and is
    // left out for an empty folder; a null extension adds no dot.
    EXPECT_EQ(CombinePath("C:\\temp", "face1", "for"), "C:\\temp\\face1.for");
    EXPECT_EQ(CombinePath("", "face1", "for"), "face1.for");
    EXPECT_EQ(CombinePath("/tmp/", "face1", nullptr), "/tmp/face1");
    EXPECT_EQ(CombinePath("/tmp", "face1", nullptr), "/tmp/face1");
    EXPECT_EQ(CombinePath(Cat({"C:\\", kSo}), "a", "b"), Cat({"C:\\", kSo, "\\a.b"}))
        << "a folder ending in a double-byte character still gets its separator";
    // An overlong path is cut, not refused: 2 + 1 + 300 characters come down to 254.
    EXPECT_EQ(CombinePath("/t", CString('x', 300), nullptr).GetLength(), 254);

    EXPECT_EQ(GetFolderPart("C:\\labels\\a"), "C:\\labels");
    EXPECT_EQ(GetFolderPart("C:\\a"), "C:");
    EXPECT_EQ(GetFolderPart("name"), "name");
    EXPECT_EQ(GetFolderPart("/home/u/a.zvl"), "/home/u");
    EXPECT_EQ(GetFolderPart("/a.zvl"), "/");
    EXPECT_EQ(GetFolderPart(Cat({"/d/", kSo})), "/d");
}

TEST(Geometry, CenterSquareKeepInside) {
    RECT c{0, 0, 10, 10};
    CenterRectOn(RECT{100, 100, 200, 300}, c);
    EXPECT_EQ(CRect(c), CRect(145, 195, 155, 205));
    RECT s{0, 0, 100, 40};
    MakeSquare(s);
    EXPECT_EQ(CRect(s), CRect(30, 0, 70, 40));
    RECT tall{0, 0, 40, 100};
    MakeSquare(tall);
    EXPECT_EQ(CRect(tall), CRect(0, 30, 40, 70));
    RECT flipped{100, 0, 0, 40};
    MakeSquare(flipped);
    EXPECT_EQ(flipped.left - flipped.right, 40) << "the direction of the edges is kept";
    RECT k{-5, 90, 5, 110};
    KeepRectInside(RECT{0, 0, 100, 100}, k);
    // The rectangle is moved, not resized: 10 by 20 stays so, the left edge goes from -5 to 0 and
    // the bottom from 110 to 100, which puts the top at 80.
    EXPECT_EQ(CRect(k), CRect(0, 80, 10, 100));
    RECT wide{95, 0, 120, 10};
    KeepRectInside(RECT{0, 0, 100, 100}, wide);
    EXPECT_EQ(CRect(wide), CRect(75, 0, 100, 10));
}

// Every test gets its own temporary folder, removed with its content when the fixture ends, so
// file counts see nothing but the test's own files.
class FilesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    CString Path(const char* name) { return zvfw::FromQString(dir.filePath(name)); }
};

TEST_F(FilesTest, WholeFilesRoundTripAndFailQuietly) {
    // sizeof takes in the inner zero and the final one, 12 bytes in all; a reader that stopped at
    // a zero would bring back only hello.
    const char data[] = "hello\0world";
    CString p = Path("a.bin");
    ASSERT_TRUE(WriteWholeFile(p, data, sizeof data));
    EXPECT_EQ(GetFileLength(p), sizeof data);
    BYTE* back = ReadWholeFile(p);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::memcmp(back, data, sizeof data), 0);
    // The caller owns the block and releases it with free, not delete.
    std::free(back);
    EXPECT_TRUE(WriteWholeFile(p, "x", 1)) << "replacing an existing file";
    EXPECT_EQ(GetFileLength(p), 1u);

    EXPECT_EQ(ReadWholeFile(Path("missing")), nullptr);
    ASSERT_TRUE(WriteWholeFile(Path("empty"), "", 0));
    EXPECT_EQ(ReadWholeFile(Path("empty")), nullptr) << "an empty file gives no block";
    EXPECT_FALSE(WriteWholeFile(Path("no/such/dir/x"), "x", 1));
    EXPECT_EQ(GetFileLength(Path("missing")), 0u);
    EXPECT_TRUE(RemoveFile(p));
    EXPECT_FALSE(RemoveFile(p));
    // a.bin is gone by now and the write into no/such/dir failed, so empty is the one file left.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1)
        << "no temporary files left behind";
}

TEST_F(FilesTest, CountsExistenceAndWildcards) {
    WriteWholeFile(Path("a.for"), "x", 1);
    WriteWholeFile(Path("b.for"), "x", 1);
    WriteWholeFile(Path("c.ttf"), "x", 1);
    EXPECT_EQ(CountFilesInFolder("*.for", Path("")), 2);
    EXPECT_EQ(CountFilesInFolder("*.for", Path("nope")), -1);
    QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    EXPECT_EQ(CountFilesInFolder("*.ttf", ""), 1)
        << "an empty folder name counts in the current folder";
    // The current folder belongs to the whole process, so it is put back before the temporary
    // folder goes.
    QDir::setCurrent(old);
    EXPECT_TRUE(FileExists(Path("a.for")));
    EXPECT_TRUE(FileExists(Path("*.ttf")));
    EXPECT_TRUE(FileExists(Path("")));
    EXPECT_FALSE(FileExists(Path("*.xyz")));
    EXPECT_TRUE(FolderExists(Path("")));
    EXPECT_FALSE(FolderExists(Path("a.for")));
}

TEST(TempFile, UnpredictablePrivateAndRemoved) {
    CString first, second;
    {
        CTempFile a("face1.for", "abc", 3);
        CTempFile b("face1.for", "de", 2);
        first = a.GetPath();
        second = b.GetPath();
        EXPECT_NE(first, second) << "the same name twice gives two files";
        EXPECT_EQ(GetPathFileName(first), "face1.for");
        EXPECT_EQ(GetFileLength(first), 3u);
        auto perms = std::filesystem::status(zvfw::ToLocalPath(first)).permissions();
        EXPECT_EQ(perms & std::filesystem::perms::others_read, std::filesystem::perms::none);
        // A name that tries to leave the folder stays inside it.
        CTempFile c("../../escape", "x", 1);
        EXPECT_EQ(GetPathFileName(c.GetPath()), "escape");
    }
    EXPECT_FALSE(FileExists(first));
    // FileExists answers for folders as well, so false here means that the folder is gone, not
    // merely that the path is no file.
    EXPECT_FALSE(FileExists(GetFolderPart(first))) << "the private folder goes too";
    EXPECT_FALSE(FileExists(second));
}

TEST(Controls, HandlePageScroll) {
    int argc = 1;
    char name[] = "t";
    char* argv[] = {name};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    QScrollBar bar(Qt::Horizontal);
    bar.setRange(1, 5);
    bar.setValue(1);
    QLineEdit counter;
    CWnd wnd, text;
    wnd.SubclassWidget(&bar);
    text.SubclassWidget(&counter);
    // The last two arguments are the line and page steps: from 1, a line down gives 2 and a page
    // down then gives 4. A result of -1 says that the position did not change.
    EXPECT_EQ(HandlePageScroll(&wnd, SB_CTL, SB_ENDSCROLL, 0, &text, 1, 2), -1);
    EXPECT_EQ(HandlePageScroll(&wnd, SB_CTL, SB_LINEDOWN, 0, &text, 1, 2), 2);
    EXPECT_EQ(counter.text(), "2/5");
    EXPECT_EQ(HandlePageScroll(&wnd, SB_CTL, SB_PAGEDOWN, 0, &text, 1, 2), 4);
    EXPECT_EQ(HandlePageScroll(&wnd, SB_CTL, SB_BOTTOM, 0, nullptr, 1, 2), 5);
    EXPECT_EQ(HandlePageScroll(&wnd, SB_CTL, SB_LINEDOWN, 0, &text, 1, 2), -1) << "at the maximum";
    EXPECT_EQ(HandlePageScroll(&wnd, SB_CTL, SB_THUMBTRACK, 99, &text, 1, 2), -1)
        << "clamped to the maximum";
    EXPECT_EQ(HandlePageScroll(&wnd, SB_CTL, SB_TOP, 0, &text, 1, 2), 1);
    EXPECT_EQ(counter.text(), "1/5");
    wnd.UnsubclassWindow();
    text.UnsubclassWindow();
}

} // namespace
