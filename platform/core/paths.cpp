#include "platform/core/paths.h"

#include "platform/core/codepage.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::string WithSlash(std::string s) {
    if (s.empty() || s.back() != '/')
        s += '/';
    return s;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) : std::string("/");
}

std::string RandomHex(size_t bytes) {
    unsigned char buf[16];
    bytes = std::min(bytes, sizeof buf);
    size_t got = 0;
    while (got < bytes) {
        ssize_t n = ::getrandom(buf + got, bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            CFileException::ThrowErrno(errno);
        }
        got += size_t(n);
    }
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes; ++i) {
        out += hex[buf[i] >> 4];
        out += hex[buf[i] & 15];
    }
    return out;
}

DWORD CopyOut(const CString& s, LPSTR buffer, DWORD size) {
    DWORD len = DWORD(s.GetLength());
    if (!buffer || size <= len)
        return len + 1;
    std::memcpy(buffer, s.c_str(), len + 1);
    return len;
}
} // namespace

CString AfxGetModuleFileName() {
    std::string buf(PATH_MAX, '\0');
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0)
        return CString();
    buf.resize(size_t(n));
    return PathFromNative(buf);
}

namespace {
std::mutex g_programFolderMutex;
CString g_programFolder;
} // namespace

void SetProgramFolder(LPCTSTR folder) {
    CString f = folder ? CString(folder) : CString();
    if (!f.IsEmpty() && f.Right(1) != "/")
        f += '/';
    std::lock_guard lock(g_programFolderMutex);
    g_programFolder = f;
}

CString GetProgramFolder() {
    {
        std::lock_guard lock(g_programFolderMutex);
        if (!g_programFolder.IsEmpty())
            return g_programFolder;
    }
    CString exe = AfxGetModuleFileName();
    int slash = exe.ReverseFind('/');
    return slash >= 0 ? exe.Left(slash + 1) : CString("./");
}

CString GetTempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = tmp && IsFolder(tmp) ? std::string(tmp) : std::string("/tmp");
    return PathFromNative(WithSlash(folder));
}

CString CreateUniqueTempFile(LPCTSTR prefix, LPCTSTR extension, LPCTSTR folder) {
    CString dir = folder && *folder ? CString(folder) : GetTempFolder();
    if (dir.Right(1) != "/")
        dir += '/';
    for (int attempt = 0; attempt < 100; ++attempt) {
        CString path = dir + (prefix ? prefix : "") + CString(RandomHex(8));
        if (extension && *extension)
            path += CString(".") + extension;
        int fd = ::open(NativePath(path).c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST)
            CFileException::ThrowErrno(errno, path);
    }
    CFileException::ThrowErrno(EEXIST, dir);
}

CSafeSaveFile::CSafeSaveFile(const char* target) : m_nativeTarget(NativePath(target ? target : "")) {
    CString t = target ? target : "";
    int slash = t.ReverseFind('/');
    CString folder = slash < 0 ? CString("./") : t.Left(slash + 1);
    m_temp = CreateUniqueTempFile(".zv", "tmp", folder);
    m_nativeTemp = NativePath(m_temp);
}

CSafeSaveFile::~CSafeSaveFile() {
    if (!m_done)
        ::unlink(m_nativeTemp.c_str());
}

bool CSafeSaveFile::Commit() {
    if (m_done)
        return false;
    m_done = true;
    int fd = ::open(m_nativeTemp.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = fd >= 0;
    if (ok) {
        // The temporary file is private (0600): give it the permissions of the
        // file it replaces, or those a new file gets under the process's umask.
        struct stat old {};
        mode_t mode;
        if (::stat(m_nativeTarget.c_str(), &old) == 0) {
            mode = old.st_mode & 07777;
        } else {
            mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        ok = ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
        ok = ::close(fd) == 0 && ok;
    }
    if (ok)
        ok = ::rename(m_nativeTemp.c_str(), m_nativeTarget.c_str()) == 0;
    if (!ok) {
        ::unlink(m_nativeTemp.c_str());
        return false;
    }
    // Make the rename itself durable.
    std::string folder = m_nativeTarget.substr(0, m_nativeTarget.find_last_of('/') + 1);
    int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

CString GetDocumentsFolder() {
    std::string home = HomeFolder();
    // XDG_DOCUMENTS_DIR from the environment or from user-dirs.dirs.
    std::string xdg;
    if (const char* env = std::getenv("XDG_DOCUMENTS_DIR"))
        xdg = env;
    if (xdg.empty()) {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        std::string file =
            (config && *config ? std::string(config) : home + "/.config") + "/user-dirs.dirs";
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            const std::string key = "XDG_DOCUMENTS_DIR=";
            if (line.rfind(key, 0) != 0)
                continue;
            std::string v = line.substr(key.size());
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
                v = v.substr(1, v.size() - 2);
            if (v.rfind("$HOME", 0) == 0)
                v = home + v.substr(5);
            xdg = v;
        }
    }
    if (IsFolder(xdg))
        return PathFromNative(WithSlash(xdg));
    if (IsFolder(home + "/Documents"))
        return PathFromNative(WithSlash(home + "/Documents"));
    return PathFromNative(WithSlash(home));
}

DWORD GetModuleFileName(void*, LPSTR buffer, DWORD size) {
    return CopyOut(AfxGetModuleFileName(), buffer, size);
}

DWORD GetTempPath(DWORD size, LPSTR buffer) {
    return CopyOut(GetTempFolder(), buffer, size);
}

UINT GetTempFileName(LPCTSTR folder, LPCTSTR prefix, UINT, LPSTR buffer) {
    try {
        // The original takes at most three characters of the prefix.
        CString pre = CString(prefix ? prefix : "").Left(3);
        CString path = CreateUniqueTempFile(pre, "tmp", folder);
        if (buffer)
            std::memcpy(buffer, path.c_str(), size_t(path.GetLength()) + 1);
        return 1;
    } catch (CFileException&) {
        return 0;
    }
}
