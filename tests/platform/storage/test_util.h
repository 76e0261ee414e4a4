// Helpers shared by the storage tests: a private temporary folder per test,
// whole-file reads, and running the olefile helper scripts.
#pragma once

#include "platform/storage/storage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zvtest {

class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zv_storage_XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back(0);
        if (!mkdtemp(buf.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = buf.data();
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    std::string File(const std::string& name) const { return (m_path / name).string(); }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline std::vector<BYTE> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::string& path, const std::vector<BYTE>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Runs a command and returns its standard output; status gets the exit code.
inline std::string RunCommand(const std::string& cmd, int* status = nullptr) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
        if (status)
            *status = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int rc = pclose(p);
    if (status)
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

// The Debian interpreter, where python3-olefile is installed.
inline std::string Python() {
    return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

inline std::string Script(const char* name) {
    return std::string(ZV_TEST_SOURCE_DIR) + "/" + name;
}

inline bool HaveOlefile() {
    int status = 0;
    RunCommand(Python() + " -c 'import olefile' 2>/dev/null", &status);
    return status == 0;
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
