/*
 * Locates the program, temporary and documents folders, splits paths, and replaces files through a
 * temporary file beside the target. Code-page paths pass through NativePath before a system call
 * and PathFromNative on the way back, while the FileReplacement functions take native paths as
 * they are. A replacement runs from CreateFileReplacement through the caller's writing to
 * CommitFileReplacement or DiscardFileReplacement, and CSafeSaveFile ties that sequence to an
 * object's lifetime. The program folder override is shared state under its own mutex.
 */
#include "platform/core/paths.h"

#include "platform/core/codepage.h"
#include "platform/core/dbcs.h"

#include <algorithm>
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

// Gives two digits per byte, so 8 bytes make 16 characters; the buffer caps a request at 16 bytes.
// getrandom may be interrupted or return fewer bytes than asked, hence the loop.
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

// The result tells success from failure: a 5-character path with size 6 copies 6 bytes and returns
// 5, while size 5 copies nothing and returns 6, the room needed with the terminator.
DWORD CopyOut(const CString& s, LPSTR buffer, DWORD size) {
    DWORD len = DWORD(s.GetLength());
    if (!buffer || size <= len)
        return len + 1;
    std::memcpy(buffer, s.c_str(), len + 1);
    return len;
}
} // namespace

// For "dir/a.txt" the separator at offset 3 gives 4, so the folder part is "dir/" and the name
// "a.txt". A path ending in a separator has an empty name.
int PathNameStart(const char* path) {
    int start = 0;
    if (!path)
        return 0;
    for (const char* p = path; *p; p = CharNext(p))
        if (*p == '/' || *p == '\\')
            start = int(p - path) + 1;
    return start;
}

CString PathFolderPart(const CString& path) {
    return path.Left(PathNameStart(path.c_str()));
}

CString PathNamePart(const CString& path) {
    return path.Mid(PathNameStart(path.c_str()));
}

bool PathExists(const char* path) {
    struct stat st;
    return path && *path && ::stat(NativePath(path).c_str(), &st) == 0;
}

bool IsExistingFile(const char* path) {
    struct stat st;
    return path && *path && ::stat(NativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

CString AfxGetModuleFileName() {
    std::string buf(PATH_MAX, '\0');
    // readlink writes no terminator, so its count alone sets the length.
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
        // The copy is made under the lock, and the inner scope releases it before the executable
        // is looked up.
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
        // O_EXCL makes the check for an existing name and the creation one step, so two processes
        // cannot end up with the same file.
        int fd = ::open(NativePath(path).c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // Only a name collision is worth another random name; other errors end the search at once.
        if (errno != EEXIST)
            CFileException::ThrowErrno(errno, path);
    }
    CFileException::ThrowErrno(EEXIST, dir);
}

int CreateFileReplacement(const std::string& nativeTarget, FileReplacement& out) {
    // Whatever `out` still holds is closed and removed first, so a record can be reused without
    // leaving a file behind.
    DiscardFileReplacement(out);
    if (nativeTarget.empty())
        return ENOENT;
    // "<folder>/.<name>.<random>.tmp"; a long name is cut so that the whole
    // still fits a file name.
    const std::size_t slash = nativeTarget.find_last_of('/');
    const std::size_t leaf = slash == std::string::npos ? 0 : slash + 1;
    // The longest name is 1 + 200 + 1 + 16 + 4 = 222 bytes, under the usual limit of 255.
    const std::string stem =
        nativeTarget.substr(0, leaf) + "." +
        nativeTarget.substr(leaf, std::min<std::size_t>(nativeTarget.size() - leaf, 200));
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path;
        try {
            // RandomHex reports failure by exception, but callers here expect an errno.
            path = stem + "." + RandomHex(8) + ".tmp";
        } catch (const CFileException&) {
            return EIO;
        }
        int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            out.fd = fd;
            out.path = path;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

// Resets both members, so a second call does nothing.
void DiscardFileReplacement(FileReplacement& r) {
    if (r.fd >= 0)
        ::close(r.fd);
    if (!r.path.empty())
        ::unlink(r.path.c_str());
    r.fd = -1;
    r.path.clear();
}

// Drops the file type bits of an existing target but keeps its set-id and sticky bits. For a new
// file a umask of 022 gives 0644.
mode_t ReplacementMode(const std::string& nativeTarget) {
    struct stat old {};
    if (::stat(nativeTarget.c_str(), &old) == 0)
        return old.st_mode & 07777;
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

int CommitFileReplacement(FileReplacement& r, const std::string& nativeTarget, mode_t mode) {
    if (r.path.empty())
        return EINVAL;
    int err = 0;
    // CSafeSaveFile has closed its descriptor by now. Reading access is enough to reopen with,
    // since fchmod and fsync act on the file itself.
    if (r.fd < 0)
        r.fd = ::open(r.path.c_str(), O_RDONLY | O_CLOEXEC);
    // The content must be on disk before the rename; otherwise a crash could leave the target's
    // name on an incomplete file.
    if (r.fd < 0 || ::fchmod(r.fd, mode) != 0 || ::fsync(r.fd) != 0)
        err = errno ? errno : EIO;
    // close can report a late write error, which also stops the rename; an earlier error is kept
    // in preference.
    if (r.fd >= 0 && ::close(r.fd) != 0 && err == 0)
        err = errno;
    r.fd = -1;
    if (err == 0 && ::rename(r.path.c_str(), nativeTarget.c_str()) != 0)
        err = errno;
    if (err != 0) {
        DiscardFileReplacement(r);
        return err;
    }
    // The temporary name is gone after the rename, and an empty path keeps a later discard from
    // unlinking anything.
    r.path.clear();
    // Make the rename itself durable.
    const std::size_t slash = nativeTarget.find_last_of('/');
    // The slash is kept so that a target such as "/a" yields "/" and not an empty folder name.
    const std::string folder = slash == std::string::npos ? "." : nativeTarget.substr(0, slash + 1);
    // The target is already replaced here, so a folder that cannot be opened or flushed does not
    // change the result.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return 0;
}

CSafeSaveFile::CSafeSaveFile(const char* target)
    : m_nativeTarget(NativePath(target ? target : "")) {
    if (int err = CreateFileReplacement(m_nativeTarget, m_replacement))
        CFileException::ThrowErrno(err, target ? target : "");
    // The caller writes through its own CFile on the path.
    ::close(m_replacement.fd);
    // With -1 the commit reopens the file by path, and a discard cannot close a number since
    // reused for another file.
    m_replacement.fd = -1;
    m_temp = PathFromNative(m_replacement.path);
}

CSafeSaveFile::~CSafeSaveFile() {
    DiscardFileReplacement(m_replacement);
}

// The mode is read before the rename puts the new file in the target's place. After a successful
// commit the path is empty, so a second call returns false.
bool CSafeSaveFile::Commit() {
    return CommitFileReplacement(m_replacement, m_nativeTarget, ReplacementMode(m_nativeTarget)) ==
           0;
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
            // "$HOME/Docs" becomes the home folder plus "/Docs"; 5 is the length of "$HOME".
            if (v.rfind("$HOME", 0) == 0)
                v = home + v.substr(5);
            // The loop goes on, so the last matching line wins.
            xdg = v;
        }
    }
    // A configured folder that does not exist is passed over in favour of the next choice.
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
        // The exception ends here as a 0 result, with the buffer not written.
        return 0;
    }
}
