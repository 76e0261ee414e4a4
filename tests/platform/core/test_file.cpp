/*
 * Checks file access on disk, in memory and in text mode, including positions, lengths and the
 * causes reported on failure. The disk tests share a fixture that gives each of them a fresh
 * temporary directory and removes it afterwards. Reads, writes and seeks move one current position
 * per file, so the numbers expected in a test depend on the calls before them.
 */
#include "platform/core/file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {
class FileTest : public ::testing::Test {
protected:
    // mkdtemp replaces the X characters in place, so the template has to be a writable local array
    // rather than a pointer to a literal.
    void SetUp() override {
        char tmpl[] = "/tmp/zvcoreXXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override { fs::remove_all(m_dir); }
    // The name's bytes are joined to the directory unchanged, so a test can pass CP932 bytes and
    // leave their conversion to the file classes.
    CString Path(const char* name) const { return CString((m_dir / name).string()); }
    fs::path m_dir;
};
} // namespace

TEST_F(FileTest, ReadWriteSeekAndLength) {
    CFile f;
    CFileException e;
    ASSERT_TRUE(f.Open(Path("a.bin"), CFile::modeCreate | CFile::modeReadWrite, &e));
    f.Write("hello world", 11);
    EXPECT_EQ(f.GetLength(), 11u);
    // Five back from the end of 11 bytes is offset 6, the start of "world". The following read
    // asks for 16 bytes and gets the 5 that remain; the zeroed buffer supplies the terminator.
    EXPECT_EQ(f.Seek(-5, CFile::end), 6);
    char buf[16] = {};
    EXPECT_EQ(f.Read(buf, sizeof buf), 5u);
    EXPECT_STREQ(buf, "world");
    EXPECT_EQ(f.Read(buf, 4), 0u);
    f.SetLength(5);
    EXPECT_EQ(f.GetLength(), 5u);
    EXPECT_THROW(f.Seek(-1, CFile::begin), CFileException);
    EXPECT_EQ(f.GetFileName(), "a.bin");
    EXPECT_EQ(f.GetFileTitle(), "a");
    f.Close();
    EXPECT_FALSE(f.IsOpen());
}

TEST_F(FileTest, OpenFailuresCarryCauses) {
    CFile f;
    CFileException e;
    EXPECT_FALSE(f.Open(Path("missing"), CFile::modeRead, &e));
    EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(e.m_strFileName, Path("missing"));
    EXPECT_FALSE(f.Open(Path("no/such/dir/x"), CFile::modeCreate | CFile::modeWrite, &e));
    EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    // A directory exists but can't be opened as a file, so the cause is accessDenied rather than
    // fileNotFound.
    EXPECT_FALSE(f.Open(CString(m_dir.string()), CFile::modeRead, &e));
    EXPECT_EQ(e.m_cause, CFileException::accessDenied);
    // The constructor has no return value to report failure with, so it throws where Open returns
    // false.
    try {
        CFile g(Path("missing"), CFile::modeRead);
        FAIL();
    } catch (CFileException& ex) {
        EXPECT_EQ(ex.m_cause, CFileException::fileNotFound);
    }
    EXPECT_THROW(CFile::Remove(Path("missing")), CFileException);
}

TEST_F(FileTest, DoubleByteFileNamesAndRename) {
    CString name = Path("\x95\x5c.txt"); // 表.txt
    {
        // The inner block closes the file before it is looked up and renamed.
        CFile f(name, CFile::modeCreate | CFile::modeWrite);
        f.Write("x", 1);
    }
    EXPECT_TRUE(fs::exists(m_dir / "表.txt"));
    CFile::Rename(name, Path("b.txt"));
    EXPECT_TRUE(fs::exists(m_dir / "b.txt"));
    CFile::Remove(Path("b.txt"));
    EXPECT_FALSE(fs::exists(m_dir / "b.txt"));
    CFile f;
    f.SetFilePath(CString("C:\\dir\\\x95\x5c.zvl"));
    EXPECT_EQ(f.GetFileName(), "\x95\x5c.zvl"); // trail byte 0x5C is not a separator
}

TEST(MemFile, GrowsAttachesAndDetaches) {
    CMemFile m(16);
    std::string big(100, 'z');
    m.Write(big.data(), UINT(big.size()));
    EXPECT_EQ(m.GetLength(), 100u);
    // Seeking past the end is allowed, and the write then extends the block: 110 + 1 gives 111
    // bytes, with offsets 100 to 109 as the gap.
    m.Seek(110, CFile::begin);
    m.Write("!", 1); // the gap is zero-filled
    EXPECT_EQ(m.GetLength(), 111u);
    EXPECT_EQ(m.GetData()[105], 0);
    m.SeekToBegin();
    char buf[4];
    EXPECT_EQ(m.Read(buf, 4), 4u);
    EXPECT_THROW(m.Seek(-10, CFile::begin), CFileException);
    // Detach hands the block to the caller, who releases it with free, and leaves the file empty.
    BYTE* block = m.Detach();
    EXPECT_EQ(block[110], '!');
    std::free(block);
    EXPECT_EQ(m.GetLength(), 0u);

    BYTE fixed[4] = {1, 2, 3, 4};
    CMemFile r(fixed, 4);
    EXPECT_EQ(r.GetLength(), 4u);
    BYTE out[8];
    EXPECT_EQ(r.Read(out, 8), 4u);
    // The read has left the position at 4, the end of the attached array, so even one byte would
    // need growth.
    EXPECT_THROW(r.Write("x", 1), CMemoryException); // cannot grow a fixed block
}

TEST_F(FileTest, StdioTextModeUsesCrLf) {
    {
        // The block closes the file so that its text is on disk before the raw bytes are read back
        // through a binary stream, which shows the CR characters.
        CStdioFile f(Path("t.txt"), CFile::modeCreate | CFile::modeWrite | CFile::typeText);
        f.WriteString("one\ntwo\n");
        f.WriteString("three");
    }
    std::ifstream in(m_dir / "t.txt", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(raw, "one\r\ntwo\r\nthree");
    CStdioFile f(Path("t.txt"), CFile::modeRead);
    CString line;
    std::vector<CString> lines;
    while (f.ReadString(line))
        lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<CString>{"one", "two", "three"}));
    f.SeekToBegin();
    char buf[16];
    // The buffer form keeps the newline, unlike the CString form above, and its size includes the
    // terminator: 3 leaves room for "tw".
    EXPECT_STREQ(f.ReadString(buf, sizeof buf), "one\n");
    EXPECT_STREQ(f.ReadString(buf, 3), "tw");
}
