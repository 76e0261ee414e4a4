// Reading and writing the "Contents" stream of a label file directly, below
// the label document: tests compare saved bodies and plant damaged ones.
#pragma once

#include "platform/storage/olestreamfile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zvtest {

// The bytes of the label's "Contents" stream (empty when the file or the
// stream cannot be opened).
inline std::vector<BYTE> ContentsOf(const std::string& path) {
    ComPtr<IStorage> root;
    EXPECT_EQ(StgOpenStorage(path.c_str(), STGM_READ | STGM_SHARE_DENY_WRITE, root.Out()), S_OK);
    std::vector<BYTE> bytes;
    COleStreamFile f;
    if (!root || !f.OpenStream(root.Get(), "Contents", CFile::modeRead | CFile::shareExclusive))
        return bytes;
    bytes.resize(size_t(f.GetLength()));
    f.Read(bytes.data(), UINT(bytes.size()));
    return bytes;
}

// Writes a compound file with the given Contents bytes (and nothing else).
inline void WriteRawLabel(const std::string& path, const std::vector<BYTE>& contents) {
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                               root.Out()),
              S_OK);
    COleStreamFile f;
    ASSERT_TRUE(f.CreateStream(root.Get(), "Contents"));
    f.Write(contents.data(), UINT(contents.size()));
    f.Close();
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
}

} // namespace zvtest
