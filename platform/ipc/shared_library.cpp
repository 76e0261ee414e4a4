#include "platform/ipc/shared_library.h"

#include "platform/core/codepage.h"
#include "platform/core/paths.h"

#include <dlfcn.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace zv::ipc {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string RealPath(const std::string& p) {
    char buf[PATH_MAX];
    return realpath(p.c_str(), buf) ? std::string(buf) : std::string();
}

std::string NativeProgramFolder() {
    return NativePath(GetProgramFolder().c_str());
}

// The group of a file is this user's alone: the user's own primary group (or root's),
// with no other member named in the group database.
bool GroupIsPrivate(gid_t gid) {
    if (gid != 0 && gid != getegid())
        return false;
    std::string user;
    {
        struct passwd pw, *found = nullptr;
        std::vector<char> buf(16384);
        if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found)
            user = pw.pw_name;
    }
    struct group gr, *found = nullptr;
    std::vector<char> buf(65536);
    if (getgrgid_r(gid, &gr, buf.data(), buf.size(), &found) != 0 || !found)
        return false;
    for (char** member = gr.gr_mem; *member; ++member)
        if (user.empty() || user != *member)
            return false;
    return true;
}

// Nobody but the administrator and the user running the program can change it.
bool OnlyTrustedCanWrite(const struct stat& st) {
    if (st.st_uid != 0 && st.st_uid != geteuid())
        return false;
    if (st.st_mode & S_IWOTH)
        return false;
    return !(st.st_mode & S_IWGRP) || GroupIsPrivate(st.st_gid);
}

// The folder and every folder above it: each can be changed only by the administrator
// and the running user (else another user could put a library there, or move the
// folder aside and put another in its place). Above the folder itself, a sticky folder
// of either (such as /tmp) is fine too: others cannot move what is in it.
bool OnlyTrustedCanWriteFolder(const std::string& folder) {
    fs::path p(folder);
    for (bool first = true;; first = false) {
        struct stat st;
        if (stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return false;
        const bool sticky =
            !first && (st.st_mode & S_ISVTX) && (st.st_uid == 0 || st.st_uid == geteuid());
        if (!sticky && !OnlyTrustedCanWrite(st))
            return false;
        if (!p.has_parent_path() || p.parent_path() == p)
            return true;
        p = p.parent_path();
    }
}

} // namespace

std::string SharedLibrary::Resolve(const std::string& file) {
    if (file.empty())
        return {};
    std::string name = file;
    std::replace(name.begin(), name.end(), '\\', '/');
    const fs::path given(name);
    const fs::path base = given.is_absolute()
                              ? given.parent_path()
                              : fs::path(NativeProgramFolder()) / given.parent_path();
    const std::string leaf = given.filename().string();
    std::vector<fs::path> candidates{base / leaf};
    std::string stem = Lower(leaf);
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".dll") == 0)
        stem = stem.substr(0, stem.size() - 4);
    if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, ".so") == 0)
        stem = stem.substr(0, stem.size() - 3);
    candidates.push_back(base / (stem + ".so"));
    candidates.push_back(base / ("lib" + stem + ".so"));
    for (const auto& c : candidates) {
        std::error_code ec;
        if (fs::is_regular_file(c, ec))
            return RealPath(c.string());
    }
    return {};
}

bool IsAdministratorOnlyFolder(const std::string& folder) {
    fs::path p(folder);
    while (true) {
        struct stat st;
        if (stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return false;
        if (st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)))
            return false;
        if (!p.has_parent_path() || p.parent_path() == p)
            return true;
        p = p.parent_path();
    }
}

bool SharedLibrary::IsTrustedLocation(const std::string& path) {
    const std::string real = RealPath(path);
    if (real.empty())
        return false;
    struct stat st;
    if (stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const std::string folder = fs::path(real).parent_path().string();
    const std::string program = RealPath(NativeProgramFolder());
    if (!program.empty() && folder == program)
        return OnlyTrustedCanWrite(st) && OnlyTrustedCanWriteFolder(folder);
    return st.st_uid == 0 && !(st.st_mode & (S_IWGRP | S_IWOTH)) &&
           IsAdministratorOnlyFolder(folder);
}

std::unique_ptr<SharedLibrary> SharedLibrary::Load(const std::string& file, Status* status) {
    auto set = [&](Status s) {
        if (status)
            *status = s;
    };
    const std::string path = Resolve(file);
    if (path.empty()) {
        set(Status::NotFound);
        return nullptr;
    }
    if (!IsTrustedLocation(path)) {
        set(Status::Refused);
        return nullptr;
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        set(Status::LoadFailed);
        return nullptr;
    }
    std::unique_ptr<SharedLibrary> lib(new SharedLibrary);
    lib->m_handle = handle;
    lib->m_path = path;
    set(Status::Loaded);
    return lib;
}

SharedLibrary::~SharedLibrary() {
#ifndef ZV_FUZZ_BUILD
    if (m_handle)
        dlclose(m_handle);
#endif
    // In a fuzz build a library stays loaded: it carries the fuzzer's coverage
    // counters, which must outlive the fuzzer's last look at them.
}

void* SharedLibrary::Symbol(const char* name) const {
    return m_handle ? dlsym(m_handle, name) : nullptr;
}

} // namespace zv::ipc
