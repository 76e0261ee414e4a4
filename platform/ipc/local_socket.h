// Messages between processes of one user over local sockets. Endpoints live in the
// user's private runtime folder (RuntimeFolder(), mode 0700) with mode 0600, and both
// sides check the peer's credentials: a listener accepts only connections of its own
// user, and a connecting side talks only to a listener of its own user. Sockets carry
// whole messages (sequenced packets): one Send is one Receive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ucred;

namespace zv::ipc {

// Longest message a connection receives; longer ones are dropped whole.
constexpr std::size_t kMaxLocalMessage = 64 * 1024;

// "<runtime folder>/<name>.sock"; empty when the folder is unusable or `name` is not
// a plain file name.
std::string LocalSocketPath(const std::string& name);

// The peer check of both sides: true when the credential is of this process's user.
bool IsSameUser(const ucred& peer);

class LocalConnection {
public:
    // Connects to the listener at `path`. Null when nothing listens there or the
    // listener belongs to another user.
    static std::unique_ptr<LocalConnection> Connect(const std::string& path);
    ~LocalConnection();
    LocalConnection(const LocalConnection&) = delete;
    LocalConnection& operator=(const LocalConnection&) = delete;

    bool Send(const void* data, std::size_t size);
    // The next message: waits up to `timeoutMs` (-1 forever, 0 not at all). Nothing on
    // timeout; an empty optional with Closed() true when the peer went away.
    std::optional<std::vector<std::uint8_t>> Receive(int timeoutMs);
    bool Closed() const { return m_closed; }
    int Fd() const { return m_fd; }
    // The peer's process id and user id as the kernel reports them.
    int PeerPid() const { return m_peerPid; }
    unsigned PeerUid() const { return m_peerUid; }

private:
    friend class LocalServer;
    explicit LocalConnection(int fd);
    bool ReadPeer();
    int m_fd = -1;
    bool m_closed = false;
    int m_peerPid = 0;
    unsigned m_peerUid = 0;
};

class LocalServer {
public:
    // Listens at `path` (a socket left there by an ended process is replaced). The
    // socket file gets mode 0600 and is removed again by the destructor.
    static std::unique_ptr<LocalServer> Listen(const std::string& path);
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    // Takes the next waiting connection (waits up to `timeoutMs`). Connections of
    // another user are closed and counted, never handed out.
    std::unique_ptr<LocalConnection> Accept(int timeoutMs = 0);
    int Fd() const { return m_fd; }
    const std::string& Path() const { return m_path; }
    int RefusedCount() const { return m_refused; }

private:
    LocalServer() = default;
    int m_fd = -1;
    std::string m_path;
    int m_refused = 0;
};

} // namespace zv::ipc
