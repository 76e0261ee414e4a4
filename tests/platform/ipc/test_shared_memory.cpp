/*
 * Creates named shared memory as a writer, opens it again as a reader, and checks contents, size,
 * permissions and the error codes of refused calls. The name lives as long as the writer object,
 * so the order in which objects are released matters. The last test has another user make the
 * object, to show that Open looks at the owner.
 */
#include "platform/ipc/shared_memory.h"

#include "tests/support/other_user.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using zv::ipc::SharedMemory;

namespace {

// Shared memory names are system-wide, so the process id keeps test processes running side by side
// apart: process 1234 gets "/zvshm-share-1234".
std::string UniqueName(const char* stem) {
    char name[64];
    std::snprintf(name, sizeof name, "/%s-%ld", stem, long(getpid()));
    return name;
}

TEST(SharedMemory, WriterAndReaderShareBytesAndTheNameGoesWithTheWriter) {
    const std::string name = UniqueName("zvshm-share");
    int error = -1;
    auto writer = SharedMemory::Create(name, 300, &error);
    ASSERT_TRUE(writer) << error;
    EXPECT_EQ(error, 0);

    struct stat st {};
    const int fd = shm_open(name.c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fstat(fd, &st), 0);
    close(fd);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    std::memcpy(writer->Data(), "status", 6);
    auto reader = SharedMemory::Open(name, &error);
    ASSERT_TRUE(reader);
    // The size is the 300 bytes asked for, not rounded up to a page; offset 299 is the last of
    // them and still zero, as in any new object.
    EXPECT_EQ(reader->Size(), 300u);
    EXPECT_EQ(std::memcmp(reader->Data(), "status", 6), 0);
    EXPECT_EQ(static_cast<const unsigned char*>(reader->Data())[299], 0);

    // A second writer under the same name is refused rather than sharing a stranger's object.
    EXPECT_FALSE(SharedMemory::Create(name, 10, &error));
    EXPECT_EQ(error, EEXIST);

    // The reader still exists at this point, yet the name is already gone for new openers.
    writer.reset();
    EXPECT_FALSE(SharedMemory::Open(name, &error));
    EXPECT_EQ(error, ENOENT);
}

TEST(SharedMemory, BadNamesAreRefused) {
    int error = 0;
    // A name needs one leading slash, something after it and no further slash.
    for (const char* bad : {"", "/", "noslash", "/a/b"}) {
        EXPECT_FALSE(SharedMemory::Create(bad, 8, &error)) << bad;
        EXPECT_EQ(error, EINVAL);
        EXPECT_FALSE(SharedMemory::Open(bad, &error)) << bad;
    }
    EXPECT_FALSE(SharedMemory::Create(UniqueName("zvshm-zero"), 0, &error));
}

TEST(SharedMemory, AnotherUsersObjectIsNotOpened) {
    ASSERT_EQ(zvtest::OtherUserUnavailable(), "");
    const std::string name = UniqueName("zvshm-other");
    ASSERT_EQ(zvtest::RunAsOtherUser([&] {
                  // The fchmod undoes what the umask took from 0666, so the mode would let this
                  // user in and the EACCES below is about the owner.
                  const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
                  return fd >= 0 && fchmod(fd, 0666) == 0 && ftruncate(fd, 64) == 0 ? 0 : 3;
              }),
              0);
    int error = 0;
    EXPECT_FALSE(SharedMemory::Open(name, &error));
    EXPECT_EQ(error, EACCES);
    // Only its owner may take the name away again (the folder of shared memory is sticky).
    EXPECT_EQ(zvtest::RunAsOtherUser([&] { return shm_unlink(name.c_str()) == 0 ? 0 : 1; }), 0);
}

} // namespace
