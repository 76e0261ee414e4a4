#include "platform/print/info_library.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;

namespace {
std::mutex g_folderMutex;
std::string g_programFolder;

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string RealPath(const std::string& p) {
    char buf[PATH_MAX];
    return realpath(p.c_str(), buf) ? std::string(buf) : std::string();
}

bool AdminOnlyFolder(const std::string& folder) {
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
} // namespace

std::string InfoLibrary::ProgramFolder() {
    {
        std::lock_guard lock(g_folderMutex);
        if (!g_programFolder.empty())
            return g_programFolder;
    }
    const std::string exe = RealPath("/proc/self/exe");
    return exe.empty() ? std::string() : fs::path(exe).parent_path().string();
}

void InfoLibrary::SetProgramFolder(const std::string& folder) {
    std::lock_guard lock(g_folderMutex);
    g_programFolder = folder;
}

std::string InfoLibrary::Resolve(const std::string& file) {
    if (file.empty())
        return {};
    std::string name = file;
    std::replace(name.begin(), name.end(), '\\', '/');
    std::vector<fs::path> candidates;
    const fs::path given(name);
    const fs::path base = given.is_absolute() ? given.parent_path()
                                              : fs::path(ProgramFolder()) / given.parent_path();
    std::string leaf = given.filename().string();
    candidates.push_back(base / leaf);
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

bool InfoLibrary::IsTrustedLocation(const std::string& path) {
    const std::string real = RealPath(path);
    if (real.empty())
        return false;
    const std::string folder = fs::path(real).parent_path().string();
    const std::string program = RealPath(ProgramFolder());
    if (!program.empty() && folder == program)
        return true;
    struct stat st;
    if (stat(real.c_str(), &st) != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)))
        return false;
    return AdminOnlyFolder(folder);
}

std::unique_ptr<InfoLibrary> InfoLibrary::Load(const std::string& file, Status* status) {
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
    std::unique_ptr<InfoLibrary> lib(new InfoLibrary);
    lib->m_handle = handle;
    lib->m_path = path;
    lib->m_entry = reinterpret_cast<Entry>(dlsym(handle, "MyDeviceCapabilities"));
    set(Status::Loaded);
    return lib;
}

InfoLibrary::~InfoLibrary() {
#ifndef ZV_FUZZ_BUILD
    if (m_handle)
        dlclose(m_handle);
#endif
    // In a fuzz build the library stays loaded: it carries the fuzzer's coverage
    // counters, which must outlive the fuzzer's last look at them.
}

LONG InfoLibrary::Ask(const std::string& device, const std::string& port, DWORD code,
                      const DevModeBlob* devmode) const {
    if (!m_entry)
        return -1;
    return m_entry(device.c_str(), port.c_str(), code, nullptr,
                   devmode && !devmode->IsEmpty() ? devmode->Data() : nullptr);
}

LONG InfoLibrary::AskRecords(const std::string& countDevice, const std::string& fillDevice,
                             const std::string& port, DWORD code, std::size_t recordSize,
                             const DevModeBlob* devmode, std::vector<BYTE>& out,
                             LONG maxCount) const {
    out.clear();
    const LONG count = Ask(countDevice, port, code, devmode);
    if (count <= 0)
        return count;
    if (count > maxCount)
        return -1;
    // A guard tail catches a library that writes more records than it counted.
    constexpr std::size_t kGuard = 64;
    constexpr BYTE kGuardByte = 0xA5;
    std::vector<BYTE> buffer(std::size_t(count) * recordSize + kGuard, 0);
    std::fill(buffer.end() - kGuard, buffer.end(), kGuardByte);
    const LONG filled = m_entry(fillDevice.c_str(), port.c_str(), code,
                                reinterpret_cast<char*>(buffer.data()),
                                devmode && !devmode->IsEmpty() ? devmode->Data() : nullptr);
    if (filled != count ||
        std::any_of(buffer.end() - kGuard, buffer.end(), [](BYTE b) { return b != kGuardByte; }))
        return -1;
    buffer.resize(buffer.size() - kGuard);
    out = std::move(buffer);
    return count;
}
