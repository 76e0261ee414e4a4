// A file system whose write takes nothing and reports no error, for the loops that
// write whole buffers: they must fail, not ask again for ever. Including this header
// puts its own `write` in front of the C library's for the whole test program (include
// it in one source of a program only); descriptors of files below the folder named by
// StuckWriteChild answer 0, everything else is written as usual.
#pragma once

#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zvtest::stuck {
// Set only in the child processes of StuckWriteChild.
inline std::atomic<const char*> g_folder{nullptr};

inline bool IsStuck(int fd) {
    const char* folder = g_folder.load();
    if (!folder)
        return false;
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return false;
    target[n] = '\0';
    return std::string(target).rfind(std::string(folder) + "/", 0) == 0;
}
} // namespace zvtest::stuck

extern "C" ssize_t write(int fd, const void* data, size_t size) {
    if (zvtest::stuck::IsStuck(fd))
        return 0;
    return ::syscall(SYS_write, fd, data, size);
}

namespace zvtest {

// Runs `body` in a child process in which every write into a file below `folder` takes
// nothing. The child's answer: what `body` returned (0 to 199), -1 when it never ended
// (10 s), -2 when it died otherwise.
inline int StuckWriteChild(const std::string& folder, const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        stuck::g_folder = folder.c_str();
        ::alarm(10);
        ::_exit(body());
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return -2;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

} // namespace zvtest
