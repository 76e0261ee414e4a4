// Helpers shared by the data-access tests: a private temporary folder and a
// check that a call raises the engine error it should.
#pragma once

#include "platform/dao/daorecordset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zvdao-XXXXXX").string();
        path_ = mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string File(const std::string& name) const {
        return (std::filesystem::path(path_) / name).string();
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The engine error number raised by f, or 0 when it raises none.
inline long DaoErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (CDaoException& e) {
        return e.m_pErrorInfo->m_lErrorCode;
    }
    return 0;
}

inline std::string RunShell(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}
