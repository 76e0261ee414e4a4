#include "platform/ipc/instance_marker.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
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

std::string RuntimeFolder() {
    std::string base;
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR");
        xdg && *xdg == '/' && IsPrivateFolder(xdg)) {
        base = std::string(xdg) + "/zelvo";
    } else {
        base = "/tmp/zelvo-" + std::to_string(geteuid());
    }
    if (mkdir(base.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    return IsPrivateFolder(base) ? base : std::string();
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
