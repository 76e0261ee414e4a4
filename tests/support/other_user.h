// Code run as another user than the one running the tests, for the checks that keep
// users apart (sockets, shared memory, run-time folders, trusted libraries). The body
// runs in a child process under a user id and group of its own:
// - as the administrator, the child becomes "nobody" (65534);
// - as an ordinary user, the child enters a user namespace in which this user is 0
//   and the first of the user's subordinate ids (/etc/subuid, /etc/subgid, mapped by
//   newuidmap and newgidmap of the uidmap package) is 1, and becomes 1: a real other
//   user to the kernel. scripts/setup.sh gives the user running it such ids.
// Files of this process appear to the child as another user's, and the child's files
// as another user's to this process, as between two accounts.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace zvtest {

namespace detail {

// The first subordinate id of this user in /etc/subuid or /etc/subgid, or 0.
inline unsigned long FirstSubordinateId(const char* file, unsigned long id) {
    std::string name;
    struct passwd pw, *found = nullptr;
    char buf[4096];
    if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &found) == 0 && found)
        name = pw.pw_name;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string owner, start, count;
        if (!std::getline(fields, owner, ':') || !std::getline(fields, start, ':') ||
            !std::getline(fields, count))
            continue;
        if ((owner == name || owner == std::to_string(id)) && std::stoul(count) > 0)
            return std::stoul(start);
    }
    return 0;
}

inline bool RunMapper(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return false;
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace detail

// Why no other user can be had here; empty when RunAsOtherUser works.
inline std::string OtherUserUnavailable() {
    if (::geteuid() == 0)
        return {};
    for (const char* tool : {"/usr/bin/newuidmap", "/usr/bin/newgidmap"})
        if (::access(tool, X_OK) != 0)
            return std::string(tool) + " is missing (Debian package uidmap)";
    if (!detail::FirstSubordinateId("/etc/subuid", ::getuid()) ||
        !detail::FirstSubordinateId("/etc/subgid", ::getgid()))
        return "this user has no subordinate ids in /etc/subuid and /etc/subgid "
               "(scripts/setup.sh gives them)";
    return {};
}

// Runs `body` in a child process as another user. Its exit status: what `body`
// returned (0 to 199), or -1 when the child could not become another user or died.
inline int RunAsOtherUser(const std::function<int()>& body) {
    if (!OtherUserUnavailable().empty())
        return -1;
    const bool root = ::geteuid() == 0;
    int ready[2], go[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
        return -1;
    if (::pipe2(go, O_CLOEXEC) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        ::close(go[1]);
        char byte = 0;
        if (root) {
            if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                ::setresuid(65534, 65534, 65534) != 0)
                ::_exit(200);
        } else {
            // Alone in a user namespace; the parent maps it, then the child moves to 1.
            if (::unshare(CLONE_NEWUSER) != 0)
                ::_exit(201);
            if (::write(ready[1], "r", 1) != 1 || ::read(go[0], &byte, 1) != 1 || byte != 'g')
                ::_exit(202);
            if (::setgroups(0, nullptr) != 0 || ::setresgid(1, 1, 1) != 0 ||
                ::setresuid(1, 1, 1) != 0)
                ::_exit(203);
        }
        ::_exit(body() & 0xff);
    }
    ::close(ready[1]);
    ::close(go[0]);
    if (pid > 0 && !root) {
        char byte = 0;
        bool mapped = ::read(ready[0], &byte, 1) == 1;
        const std::string child = std::to_string(pid);
        mapped =
            mapped &&
            detail::RunMapper(
                {"/usr/bin/newuidmap", child, "0", std::to_string(::getuid()), "1", "1",
                 std::to_string(detail::FirstSubordinateId("/etc/subuid", ::getuid())), "1"}) &&
            detail::RunMapper(
                {"/usr/bin/newgidmap", child, "0", std::to_string(::getgid()), "1", "1",
                 std::to_string(detail::FirstSubordinateId("/etc/subgid", ::getgid())), "1"});
        (void)!::write(go[1], mapped ? "g" : "x", 1);
    }
    ::close(ready[0]);
    ::close(go[1]);
    if (pid < 0)
        return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    const int code = WEXITSTATUS(status);
    return code >= 200 && code <= 203 ? -1 : code;
}

} // namespace zvtest
