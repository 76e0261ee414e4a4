// The file copy against a file system whose write takes nothing and reports no
// error: the copy must fail, not ask again for ever. This program puts its own
// `write` in front of the C library's; only descriptors of files below the folder
// it names answer 0, everything else is written as usual.
#include "setup/filecopy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Set only in the child processes below.
std::atomic<const char*> g_stuckFolder{nullptr};

bool IsStuck(int fd) {
    const char* folder = g_stuckFolder.load();
    if (!folder)
        return false;
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return false;
    target[n] = '\0';
    return std::string(target).starts_with(folder);
}

} // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size) {
    if (IsStuck(fd))
        return 0;
    return ::syscall(SYS_write, fd, data, size);
}

namespace {

namespace fs = std::filesystem;

class StuckWrite : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "zvstuck-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        m_dir = tmpl;
        fs::create_directories(m_dir / "stuck");
        std::ofstream(m_dir / "source", std::ios::binary) << std::string(100000, 'x');
        std::ofstream(m_dir / "stuck/target", std::ios::binary) << "old";
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    // Runs `copy` in a child whose writes into stuck/ take nothing; the child's
    // status: 0 the copy failed, 1 it claimed success, -1 it never ended.
    int InChild(const std::function<bool()>& copy) {
        const std::string stuck = (m_dir / "stuck").string();
        const pid_t pid = ::fork();
        if (pid == 0) {
            g_stuckFolder = stuck.c_str();
            ::alarm(10);
            ::_exit(copy() ? 1 : 0);
        }
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid)
            return -2;
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
    }
    fs::path m_dir;
};

TEST_F(StuckWrite, CopiesFailInsteadOfLoopingForEver) {
    const std::string source = (m_dir / "source").string();
    const std::string target = (m_dir / "stuck/target").string();
    const struct {
        const char* what;
        std::function<bool()> copy;
    } cases[] = {
        {"AppendFileTo",
         [&] {
             const int out = ::open((m_dir / "stuck/appended").c_str(),
                                    O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
             return out >= 0 && zv::setup::AppendFileTo(source, out);
         }},
        {"CopyFileReplacing", [&] { return zv::setup::CopyFileReplacing(source, target); }},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InChild(c.copy), 0) << c.what;
    // The replaced file is untouched and no temporary file stayed beside it.
    std::ifstream in(target, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "old");
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(m_dir / "stuck")) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 2u) << "target and appended only";

    // Outside the stuck folder the same copy works.
    EXPECT_EQ(
        InChild([&] { return zv::setup::CopyFileReplacing(source, (m_dir / "copy").string()); }),
        1);
    EXPECT_EQ(fs::file_size(m_dir / "copy"), 100000u);
}

} // namespace
