/*
 * Opens, accepts and reads AF_UNIX sequenced-packet sockets. LocalServer::Listen binds and
 * listens, and Accept wraps a waiting descriptor in a LocalConnection; Connect builds the same
 * object from the other side. Both run ReadPeer before handing a connection out, so the caller
 * gets one whose peer has this process's effective user id. Each object owns its descriptor and
 * closes it when destroyed. Once m_closed is set it stays set, and Send and Receive then fail at
 * once.
 */
#include "platform/ipc/local_socket.h"

#include "platform/ipc/instance_marker.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zv::ipc {
namespace {

bool FillAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // The path must leave room for the terminating zero that the memset put there: with the
    // 108-byte sun_path of Linux, 107 bytes fit and 108 are refused rather than cut to another
    // name.
    if (path.empty() || path.size() >= sizeof addr.sun_path || path.find('\0') != std::string::npos)
        return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

bool WaitReadable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    for (;;) {
        const int n = poll(&p, 1, timeoutMs);
        if (n < 0 && errno == EINTR)
            continue;
        // A hang-up or socket error also makes poll return 1, so the caller goes on to recv or
        // accept4 and learns there what happened; 0 is the timeout.
        return n > 0;
    }
}

} // namespace

std::string LocalSocketPath(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return {};
    const std::string folder = RuntimeFolder();
    return folder.empty() ? std::string() : folder + "/" + name + ".sock";
}

bool IsSameUser(const ucred& peer) {
    return peer.uid == geteuid();
}

LocalConnection::LocalConnection(int fd) : m_fd(fd) {}

LocalConnection::~LocalConnection() {
    if (m_fd >= 0)
        close(m_fd);
}

bool LocalConnection::ReadPeer() {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(m_fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return false;
    m_peerPid = cred.pid;
    m_peerUid = cred.uid;
    return IsSameUser(cred);
}

std::unique_ptr<LocalConnection> LocalConnection::Connect(const std::string& path) {
    sockaddr_un addr;
    if (!FillAddress(path, addr))
        return nullptr;
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    // From here the object owns fd, so the failing returns below close it.
    std::unique_ptr<LocalConnection> c(new LocalConnection(fd));
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        return nullptr;
    if (!c->ReadPeer())
        return nullptr;
    return c;
}

bool LocalConnection::Send(const void* data, std::size_t size) {
    if (m_fd < 0 || m_closed || size > kMaxLocalMessage)
        return false;
    for (;;) {
        // Without MSG_NOSIGNAL a vanished peer would raise SIGPIPE, which by default ends the
        // process; with it the call fails with EPIPE.
        const ssize_t n = send(m_fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (errno == EPIPE || errno == ECONNRESET)
                m_closed = true;
            return false;
        }
        return std::size_t(n) == size;
    }
}

std::optional<std::vector<std::uint8_t>> LocalConnection::Receive(int timeoutMs) {
    while (m_fd >= 0 && !m_closed) {
        if (!WaitReadable(m_fd, timeoutMs))
            return std::nullopt;
        std::vector<std::uint8_t> buffer(kMaxLocalMessage);
        // MSG_TRUNC makes recv report the packet's real length even when the buffer is shorter: a
        // 70000-byte packet gives n = 70000, above 65536, and is skipped below.
        const ssize_t n = recv(m_fd, buffer.data(), buffer.size(), MSG_TRUNC);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // 0 is the end of the connection (an empty packet is not sent by this layer).
            m_closed = true;
            return std::nullopt;
        }
        if (std::size_t(n) > buffer.size())
            continue; // too long: dropped whole
        buffer.resize(std::size_t(n));
        return buffer;
    }
    return std::nullopt;
}

std::unique_ptr<LocalServer> LocalServer::Listen(const std::string& path) {
    sockaddr_un addr;
    if (!FillAddress(path, addr))
        return nullptr;
    // Only a socket may be replaced: anything else at the path is someone's file.
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode) || st.st_uid != geteuid())
            return nullptr;
        unlink(path.c_str());
    }
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    std::unique_ptr<LocalServer> s(new LocalServer);
    s->m_fd = fd;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        return nullptr;
    // Set after bind has succeeded, because the destructor unlinks m_path: a failed bind leaves
    // the path alone, while a failed chmod or listen removes the new socket file.
    s->m_path = path;
    if (chmod(path.c_str(), 0600) != 0 || listen(fd, 16) != 0)
        return nullptr;
    return s;
}

LocalServer::~LocalServer() {
    if (m_fd >= 0)
        close(m_fd);
    if (!m_path.empty())
        unlink(m_path.c_str());
}

std::unique_ptr<LocalConnection> LocalServer::Accept(int timeoutMs) {
    for (;;) {
        if (!WaitReadable(m_fd, timeoutMs))
            return nullptr;
        const int fd = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return nullptr;
        }
        std::unique_ptr<LocalConnection> c(new LocalConnection(fd));
        if (c->ReadPeer())
            return c;
        ++m_refused;
        // Another user's connection: dropped; look at the next one without waiting.
        timeoutMs = 0;
    }
}

} // namespace zv::ipc
