// An archive bound to a compound-file stream, as the label document stores
// its body in "Contents".

#include "platform/core/archive.h"
#include "platform/storage/olestreamfile.h"
#include "test_util.h"

#include <gtest/gtest.h>

using namespace zvtest;

// Stores typed values and raw bytes in a compound-file stream through an archive, reads them back,
// and checks how stream failures surface. The first test closes the archive, then the stream, then
// commits the storage, and reopens the file by its path to load the values in the order they were
// stored. The second test works without a path: a failed open or create returns false and fills
// the error object, while a failed seek or write throws.
TEST(OleStreamFile, ArchiveRoundTripThroughContentsStream) {
    TempDir dir;
    std::string path = dir.File("label.zvl");
    {
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(path.c_str(),
                                   STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root.Out()),
                  S_OK);
        COleStreamFile file;
        CFileException error;
        ASSERT_TRUE(file.CreateStream(
            root.Get(), "Contents",
            CFile::modeReadWrite | CFile::shareExclusive | CFile::modeCreate, &error));
        CArchive ar(&file, CArchive::store);
        ar << WORD(0x5A56) << WORD(0x0300) << CString("label text") << DWORD(5000);
        std::vector<BYTE> big = Pattern(5000, 3); // crosses the small-stream cut-off
        ar.Write(big.data(), UINT(big.size()));
        ar.Close();
        // The string takes 11 bytes, one for its length and ten characters, so the total is 5019.
        // Closing the archive first matters, since it flushes what is still buffered into the
        // stream.
        EXPECT_EQ(file.GetLength(), 2u + 2u + 11u + 4u + 5000u);
        file.Close();
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    ComPtr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(path.c_str(), STGM_READ | STGM_SHARE_DENY_WRITE, root.Out()), S_OK);
    auto bytes = StreamBytes(root.Get(), u"Contents");
    ASSERT_GE(bytes.size(), 4u);
    // The WORD 0x5A56 is stored low byte first.
    EXPECT_EQ(bytes[0], 0x56);
    EXPECT_EQ(bytes[1], 0x5A);

    COleStreamFile file;
    ASSERT_TRUE(file.OpenStream(root.Get(), u"Contents", CFile::modeRead | CFile::shareExclusive));
    CArchive ar(&file, CArchive::load);
    WORD magic = 0, version = 0;
    CString text;
    DWORD n = 0;
    ar >> magic >> version >> text >> n;
    EXPECT_EQ(magic, 0x5A56);
    EXPECT_EQ(version, 0x0300);
    EXPECT_EQ(text, "label text");
    ASSERT_EQ(n, 5000u);
    std::vector<BYTE> big(n);
    ar.EnsureRead(big.data(), n);
    EXPECT_TRUE(big == Pattern(5000, 3));
    // The stream ends here: a further read is the archive's end-of-file error.
    try {
        ar >> n;
        FAIL() << "read past the end";
    } catch (CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
    }
}

TEST(OleStreamFile, ErrorsBecomeFileExceptions) {
    ComPtr<IStorage> root;
    ASSERT_EQ(
        StgCreateDocfile(nullptr, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root.Out()),
        S_OK);
    COleStreamFile file;
    CFileException error;
    EXPECT_FALSE(
        file.OpenStream(root.Get(), "Contents", CFile::modeRead | CFile::shareExclusive, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    // A slash is not allowed in the name of a storage element, so this fails on the name itself.
    EXPECT_FALSE(file.CreateStream(root.Get(), "bad/name", CFile::modeReadWrite | CFile::modeCreate,
                                   &error));
    EXPECT_EQ(error.m_cause, CFileException::badPath);

    ASSERT_TRUE(file.CreateStream(root.Get(), u"s"));
    file.Write("abc", 3);
    // The position is 3 after the write, so going back 10 would land at -7.
    EXPECT_THROW(file.Seek(-10, CFile::current), CFileException);
    EXPECT_EQ(file.Seek(-1, CFile::end), 2);
    // The element destroyed under an open file: further use raises.
    ASSERT_EQ(root->DestroyElement(u"s"), S_OK);
    EXPECT_THROW(file.Write("x", 1), CFileException);

    COleStreamFile memory;
    ASSERT_TRUE(memory.CreateMemoryStream());
    memory.Write("hello", 5);
    memory.SeekToBegin();
    char buf[8] = {};
    // Eight bytes are asked for and five exist, so the short count is returned without an
    // exception; the zeroed buffer then ends the string.
    EXPECT_EQ(memory.Read(buf, 8), 5u);
    EXPECT_STREQ(buf, "hello");
}
