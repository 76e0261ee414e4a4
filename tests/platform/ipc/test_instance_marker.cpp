#include "platform/ipc/instance_marker.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using zv::ipc::InstanceMarker;
using zv::ipc::IsInstanceMarkerHeld;

namespace {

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
    // A runtime folder others may enter is not used.
    ASSERT_EQ(mkdir((m_dir + "/zelvo").c_str(), 0755), 0);
    ASSERT_EQ(chmod((m_dir + "/zelvo").c_str(), 0755), 0);
    EXPECT_EQ(zv::ipc::RuntimeFolder(), "");
    InstanceMarker marker("zvdesignmain");
    EXPECT_FALSE(marker.Acquire());
}

} // namespace
