#include "platform/ipc/instance_marker.h"

#include "platform/core/codepage.h"
#include "platform/core/paths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zv::ipc {
namespace {

bool IsPrivateFolder(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

std::string LockPath(const std::string& name) {
    const std::string folder = RuntimeFolder();
    return folder.empty() ? std::string() : folder + "/" + name + ".lock";
}

// Marker names become file names: only plain names are accepted.
bool IsPlainName(const std::string& name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

int OpenLockFile(const std::string& name) {
    if (!IsPlainName(name))
        return -1;
    const std::string path = LockPath(name);
    if (path.empty())
        return -1;
    return open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

} // namespace

namespace {

// The folder to use when the usual one cannot be trusted: one made for this process
// alone (mkdtemp: unpredictable name, mode 0700), said loudly once per refused folder.
// Other programs of the user do not find it, so markers and hand-overs reach nobody,
// but nothing of this process is open to the owner of the refused folder.
std::string PrivateFallback(const std::string& refused) {
    static std::mutex mutex;
    static std::map<std::string, std::string> made;
    std::lock_guard<std::mutex> lock(mutex);
    if (auto it = made.find(refused); it != made.end() && IsPrivateFolder(it->second))
        return it->second;
    std::string pattern =
        NativePath(GetTempFolder().c_str()) + "zelvo-" + std::to_string(geteuid()) + "-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::fprintf(stderr,
                     "zelvo: the run-time folder %s belongs to another user or is open to "
                     "others, and no private folder could be made (%s): running programs of "
                     "this user will not find each other\n",
                     refused.c_str(), std::strerror(errno));
        return {};
    }
    std::fprintf(stderr,
                 "zelvo: the run-time folder %s belongs to another user or is open to others; "
                 "this process uses %s instead, where other programs of this user will not "
                 "find it\n",
                 refused.c_str(), pattern.c_str());
    made[refused] = pattern;
    return pattern;
}

// Made when missing; refused unless it is a real folder (not a link) of this user
// that nobody else may enter.
bool MakePrivateFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return IsPrivateFolder(path);
}

} // namespace

std::string RuntimeFolder() {
    std::string base;
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR");
        xdg && *xdg == '/' && IsPrivateFolder(xdg)) {
        base = std::string(xdg) + "/zelvo";
    } else {
        // In the temporary folder, which every user may write: whoever comes first
        // makes the name, so what is there is checked before it is used.
        base = NativePath(GetTempFolder().c_str()) + "zelvo-" + std::to_string(geteuid());
    }
    return MakePrivateFolder(base) ? base : PrivateFallback(base);
}

InstanceMarker::InstanceMarker(std::string name) : m_name(std::move(name)) {}

InstanceMarker::~InstanceMarker() {
    Release();
}

bool InstanceMarker::Acquire() {
    if (m_fd >= 0)
        return true;
    const int fd = OpenLockFile(m_name);
    if (fd < 0)
        return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void InstanceMarker::Release() {
    if (m_fd < 0)
        return;
    close(m_fd); // drops the lock
    m_fd = -1;
}

std::string InstanceMarker::SocketPath() const {
    const std::string folder = RuntimeFolder();
    return folder.empty() || !IsPlainName(m_name) ? std::string() : folder + "/" + m_name + ".sock";
}

bool IsInstanceMarkerHeld(const std::string& name) {
    const int fd = OpenLockFile(name);
    if (fd < 0)
        return false;
    // flock locks belong to the open file description, so a test from this process sees
    // a marker this process holds through another descriptor as held too.
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}

} // namespace zv::ipc
