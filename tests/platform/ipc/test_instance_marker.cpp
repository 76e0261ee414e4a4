#include "platform/ipc/instance_marker.h"

#include "tests/support/other_user.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using zv::ipc::InstanceMarker;
using zv::ipc::IsInstanceMarkerHeld;

namespace {

bool IsPrivateFolderOfMine(const std::string& path) {
    struct stat st {};
    return !path.empty() && lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == geteuid() && (st.st_mode & 0777) == 0700;
}

// Each test gets a runtime folder of its own.
class InstanceMarkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zv-marker-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        setenv("XDG_RUNTIME_DIR", m_dir.c_str(), 1);
    }
    void TearDown() override {
        std::system(("rm -rf '" + m_dir + "'").c_str());
        unsetenv("XDG_RUNTIME_DIR");
    }
    std::string m_dir;
};

TEST_F(InstanceMarkerTest, HeldWhileAProcessHoldsIt) {
    EXPECT_FALSE(IsInstanceMarkerHeld("zvdesignmain"));
    {
        InstanceMarker marker("zvdesignmain");
        ASSERT_TRUE(marker.Acquire());
        EXPECT_TRUE(marker.IsHeld());
        EXPECT_TRUE(IsInstanceMarkerHeld("zvdesignmain"));
        EXPECT_EQ(marker.SocketPath(), m_dir + "/zelvo/zvdesignmain.sock");
        // A second holder in another process is refused while the first lives.
        const pid_t child = fork();
        if (child == 0) {
            InstanceMarker other("zvdesignmain");
            _exit(other.Acquire() ? 1 : 0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_FALSE(IsInstanceMarkerHeld("zvdesignmain"));
}

TEST_F(InstanceMarkerTest, ADeadHolderLeavesNoMarker) {
    const pid_t child = fork();
    if (child == 0) {
        InstanceMarker marker("zvdesignmain");
        marker.Acquire();
        _exit(0); // no release: the lock must still go with the process
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_FALSE(IsInstanceMarkerHeld("zvdesignmain"));
    InstanceMarker marker("zvdesignmain");
    EXPECT_TRUE(marker.Acquire());
}

TEST_F(InstanceMarkerTest, RefusesNamesThatLeaveTheFolderAndSharedFolders) {
    for (const char* bad : {"", ".", "..", "../x", "a/b"}) {
        InstanceMarker marker(bad);
        EXPECT_FALSE(marker.Acquire()) << bad;
        EXPECT_FALSE(IsInstanceMarkerHeld(bad)) << bad;
    }
    // A runtime folder others may enter is not used: a private one of this process is.
    ASSERT_EQ(mkdir((m_dir + "/zelvo").c_str(), 0755), 0);
    ASSERT_EQ(chmod((m_dir + "/zelvo").c_str(), 0755), 0);
    testing::internal::CaptureStderr();
    const std::string folder = zv::ipc::RuntimeFolder();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(folder, m_dir + "/zelvo");
    EXPECT_TRUE(IsPrivateFolderOfMine(folder)) << folder;
    EXPECT_NE(said.find(m_dir + "/zelvo"), std::string::npos) << said;
    InstanceMarker marker("zvdesignmain");
    EXPECT_TRUE(marker.Acquire());
    EXPECT_EQ(marker.SocketPath(), folder + "/zvdesignmain.sock");
    struct stat st {};
    EXPECT_NE(lstat((m_dir + "/zelvo/zvdesignmain.lock").c_str(), &st), 0) << "nothing there";
}

// Without XDG_RUNTIME_DIR the folder is "zelvo-<uid>" in the temporary folder, where
// anybody may make that name first. Whatever stands there and is not this user's
// private folder is left alone, said on standard error, and a private folder of this
// process takes its place (the same one for the rest of the process).
class RuntimeFolderInTemp : public InstanceMarkerTest {
protected:
    void SetUp() override {
        InstanceMarkerTest::SetUp();
        unsetenv("XDG_RUNTIME_DIR");
        m_oldTmp = getenv("TMPDIR") ? getenv("TMPDIR") : "";
    }
    void TearDown() override {
        setenv("TMPDIR", m_oldTmp.c_str(), 1);
        // Another user's folders in sticky folders are theirs to remove.
        if (zvtest::OtherUserUnavailable().empty())
            zvtest::RunAsOtherUser(
                [&] { return std::system(("rm -rf '" + m_dir + "'/t*/zelvo-*").c_str()); });
        InstanceMarkerTest::TearDown();
    }
    // A temporary folder open to everybody, as the system's; the usual run-time folder
    // in it.
    std::string UseTemp(const std::string& name) {
        chmod(m_dir.c_str(), 0711); // the other user passes through
        const std::string tmp = m_dir + "/" + name;
        mkdir(tmp.c_str(), 0700);
        chmod(tmp.c_str(), 01777);
        setenv("TMPDIR", tmp.c_str(), 1);
        return tmp + "/zelvo-" + std::to_string(geteuid());
    }
    std::string m_oldTmp;
};

TEST_F(RuntimeFolderInTemp, MadePrivateWhenMissing) {
    const std::string usual = UseTemp("t0");
    const std::string folder = zv::ipc::RuntimeFolder();
    EXPECT_EQ(folder, usual);
    EXPECT_TRUE(IsPrivateFolderOfMine(folder));
}

TEST_F(RuntimeFolderInTemp, WhatSomebodyElsePutInItsPlaceIsNeverUsed) {
    ASSERT_EQ(zvtest::OtherUserUnavailable(), "");
    const std::string mine = m_dir + "/mine";
    ASSERT_EQ(mkdir(mine.c_str(), 0700), 0);
    const struct {
        const char* what;
        std::function<bool(const std::string&)> make;
    } cases[] = {
        {"another user's folder",
         [](const std::string& usual) {
             return zvtest::RunAsOtherUser([&] {
                        return mkdir(usual.c_str(), 0777) == 0 && chmod(usual.c_str(), 0777) == 0
                                   ? 0
                                   : 1;
                    }) == 0;
         }},
        {"a folder of this user open to others",
         [](const std::string& usual) {
             return mkdir(usual.c_str(), 0700) == 0 && chmod(usual.c_str(), 0733) == 0;
         }},
        {"a link to a private folder",
         [&](const std::string& usual) { return symlink(mine.c_str(), usual.c_str()) == 0; }},
        {"a plain file",
         [](const std::string& usual) {
             return std::system(("touch '" + usual + "'").c_str()) == 0;
         }},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string usual = UseTemp("t" + std::to_string(++n));
        ASSERT_TRUE(c.make(usual)) << c.what;
        testing::internal::CaptureStderr();
        const std::string folder = zv::ipc::RuntimeFolder();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(folder, usual) << c.what;
        EXPECT_NE(folder, mine) << c.what;
        EXPECT_TRUE(IsPrivateFolderOfMine(folder)) << c.what << ": " << folder;
        EXPECT_NE(said.find(usual), std::string::npos) << c.what << ": " << said;
        EXPECT_EQ(zv::ipc::RuntimeFolder(), folder) << "one folder for the process";
        InstanceMarker marker("zvdesignmain");
        EXPECT_TRUE(marker.Acquire()) << c.what;
        EXPECT_EQ(marker.SocketPath().rfind(folder + "/", 0), 0u) << c.what;
    }
}

} // namespace
