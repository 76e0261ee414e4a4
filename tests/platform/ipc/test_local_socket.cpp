/*
 * Runs the listener, a client connection and the accepted peer in one process, over socket files
 * in a runtime folder made fresh for each test. The tests follow a connection from path to
 * listener, client, accepted peer and shutdown, then cover names that cannot be endpoints and
 * connections across users. SetUp points XDG_RUNTIME_DIR at the new folder, and the paths from
 * LocalSocketPath depend on it.
 */
#include "platform/ipc/local_socket.h"

#include "tests/support/other_user.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using zv::ipc::LocalConnection;
using zv::ipc::LocalServer;
using zv::ipc::LocalSocketPath;

namespace {

class LocalSocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zv-sock-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        chmod(m_dir.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", m_dir.c_str(), 1);
    }
    void TearDown() override {
        std::system(("rm -rf '" + m_dir + "'").c_str());
        unsetenv("XDG_RUNTIME_DIR");
    }
    std::string m_dir;
};

TEST_F(LocalSocketTest, MessagesKeepTheirBoundariesBothWays) {
    const std::string path = LocalSocketPath("echo");
    ASSERT_EQ(path, m_dir + "/zelvo/echo.sock");
    auto server = LocalServer::Listen(path);
    ASSERT_TRUE(server);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Connect succeeds before Accept is called because the listener queues the connection, so one
    // thread can play both sides.
    auto client = LocalConnection::Connect(path);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->PeerUid(), geteuid());
    auto peer = server->Accept(1000);
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->PeerPid(), getpid());

    ASSERT_TRUE(client->Send("abc", 3));
    // Both messages are sent before either is read: a byte stream could hand over "abcdefgh" at
    // once, but the two receives must give 3 and then 5 bytes.
    ASSERT_TRUE(client->Send("defgh", 5));
    auto first = peer->Receive(1000);
    auto second = peer->Receive(1000);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(std::string(first->begin(), first->end()), "abc");
    EXPECT_EQ(std::string(second->begin(), second->end()), "defgh");
    // An empty result alone does not mean the other side is gone; Closed() tells a quiet
    // connection from an ended one.
    EXPECT_FALSE(peer->Receive(0));
    EXPECT_FALSE(peer->Closed());

    ASSERT_TRUE(peer->Send("ok", 2));
    auto answer = client->Receive(1000);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->size(), 2u);

    client.reset();
    EXPECT_FALSE(peer->Receive(1000));
    EXPECT_TRUE(peer->Closed());
    EXPECT_FALSE(peer->Send("x", 1));

    server.reset();
    EXPECT_NE(stat(path.c_str(), &st), 0) << "the listener removes its socket";
    EXPECT_FALSE(LocalConnection::Connect(path));
}

TEST_F(LocalSocketTest, NamesAndPathsThatCannotBeEndpoints) {
    EXPECT_EQ(LocalSocketPath(""), "");
    EXPECT_EQ(LocalSocketPath("../x"), "");
    EXPECT_EQ(LocalSocketPath(".."), "");
    EXPECT_FALSE(LocalServer::Listen(""));
    // The path comes to 220 characters, more than the 108 bytes a Linux socket address has for it.
    EXPECT_FALSE(LocalServer::Listen(m_dir + "/" + std::string(200, 'x')));
    // A plain file is someone's data, never replaced by a socket.
    const std::string file = m_dir + "/plain";
    std::system(("touch '" + file + "'").c_str());
    EXPECT_FALSE(LocalServer::Listen(file));
    struct stat st {};
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(LocalSocketTest, TheSameUserCheckLooksAtTheUserId) {
    ucred mine{getpid(), geteuid(), getegid()};
    EXPECT_TRUE(zv::ipc::IsSameUser(mine));
    // The group still matches here, so only the user id can make the check fail.
    ucred other{1, geteuid() + 1, getegid()};
    EXPECT_FALSE(zv::ipc::IsSameUser(other));
}

TEST_F(LocalSocketTest, AnotherUsersConnectionIsRefused) {
    ASSERT_EQ(zvtest::OtherUserUnavailable(), "");
    // The folder must let the other user reach the socket for this test only.
    const std::string path = m_dir + "/open.sock";
    chmod(m_dir.c_str(), 0755);
    auto server = LocalServer::Listen(path);
    ASSERT_TRUE(server);
    // Listen leaves the socket at 0600, so it is opened up afterwards; the refusals below then
    // come from the user check and not from file permissions.
    chmod(path.c_str(), 0666);
    // The client side refuses a listener of another user as well.
    EXPECT_EQ(zvtest::RunAsOtherUser([&] { return LocalConnection::Connect(path) ? 1 : 0; }), 0);
    // The other user's attempt had already reached the listener's queue, so Accept finds it, hands
    // out nothing and counts it.
    EXPECT_FALSE(server->Accept(500));
    EXPECT_EQ(server->RefusedCount(), 1);
}

} // namespace
