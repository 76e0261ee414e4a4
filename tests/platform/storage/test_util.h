// Helpers of the storage tests over the shared ones (tests/support): the
// folder's own olefile scripts and stream reads.
#pragma once

#include "platform/storage/storage.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zvtest {

inline std::string Script(const char* name) {
    return std::string(ZV_TEST_SOURCE_DIR) + "/" + name;
}

inline std::vector<BYTE> StreamBytes(IStorage* stg, std::u16string_view name) {
    ComPtr<IStream> s;
    EXPECT_EQ(stg->OpenStream(name, STGM_READ | STGM_SHARE_EXCLUSIVE, s.Out()), S_OK);
    if (!s)
        return {};
    STATSTG st;
    s->Stat(&st, STATFLAG_NONAME);
    std::vector<BYTE> data(size_t(st.cbSize));
    ULONG got = 0;
    EXPECT_EQ(s->Read(data.data(), ULONG(data.size()), &got), S_OK);
    EXPECT_EQ(got, data.size());
    return data;
}

inline void PutStream(IStorage* stg, std::u16string_view name, const std::vector<BYTE>& data) {
    ComPtr<IStream> s;
    ASSERT_EQ(stg->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, s.Out()),
              S_OK);
    ULONG put = 0;
    ASSERT_EQ(s->Write(data.data(), ULONG(data.size()), &put), S_OK);
    ASSERT_EQ(put, data.size());
}

// Deterministic filler so that a misplaced sector shows as a byte mismatch.
inline std::vector<BYTE> Pattern(size_t n, unsigned seed) {
    std::vector<BYTE> v(n);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        v[i] = BYTE(x >> 16);
    }
    return v;
}

} // namespace zvtest
