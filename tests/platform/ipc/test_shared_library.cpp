// The one loader of shared libraries: names resolve in the program folder,
// and nothing outside it or an administrator-only folder is loaded, however it
// is reached.
#include "platform/core/paths.h"
#include "platform/ipc/shared_library.h"
#include "tests/support/other_user.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using zv::ipc::SharedLibrary;
namespace fs = std::filesystem;

namespace {

class SharedLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetProgramFolder(ZV_IPC_SAMPLE_DIR);
        std::string tmpl = (fs::temp_directory_path() / "zv-lib-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        m_writable = tmpl;
    }
    void TearDown() override {
        SetProgramFolder("");
        std::error_code ec;
        fs::remove_all(m_writable, ec);
        if (!m_link.empty())
            fs::remove(m_link, ec);
    }
    std::string m_writable;
    // Tests of this suite run as parallel processes sharing the sample folder:
    // the link carries the process id so no run removes another's.
    fs::path m_link;
};

TEST_F(SharedLibraryTest, LoadsFromTheProgramFolderByAnyFormOfItsName) {
    for (const char* name : {"ZvIpcSample.DLL", "zvipcsample", "libzvipcsample.so",
                             ZV_IPC_SAMPLE_DIR "/libzvipcsample.so"}) {
        SharedLibrary::Status st = SharedLibrary::Status::NotFound;
        auto lib = SharedLibrary::Load(name, &st);
        ASSERT_NE(lib, nullptr) << name;
        EXPECT_EQ(st, SharedLibrary::Status::Loaded);
        auto answer = reinterpret_cast<int (*)()>(lib->Symbol("ZvIpcSampleAnswer"));
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer(), 42);
        EXPECT_EQ(lib->Symbol("NoSuchEntry"), nullptr);
        EXPECT_EQ(fs::path(lib->Path()).filename(), "libzvipcsample.so");
    }
}

TEST_F(SharedLibraryTest, RefusesLibrariesOthersCouldHavePlaced) {
    const fs::path original = fs::path(ZV_IPC_SAMPLE_DIR) / "libzvipcsample.so";
    const fs::path copy = fs::path(m_writable) / "libzvipcsample.so";
    fs::copy_file(original, copy);
    // A link in the program folder to a library in a writable folder is judged
    // by where the library really is.
    const std::string stem = "linked-" + std::to_string(::getpid());
    m_link = fs::path(ZV_IPC_SAMPLE_DIR) / (stem + ".so");
    fs::create_symlink(copy, m_link);
    struct Case {
        std::string name;
        SharedLibrary::Status expected;
    } cases[] = {
        {copy.string(), SharedLibrary::Status::Refused},
        {stem + ".dll", SharedLibrary::Status::Refused},
        {"no-such-library.dll", SharedLibrary::Status::NotFound},
        {"", SharedLibrary::Status::NotFound},
    };
    for (const Case& c : cases) {
        SharedLibrary::Status st = SharedLibrary::Status::Loaded;
        EXPECT_EQ(SharedLibrary::Load(c.name, &st), nullptr) << c.name;
        EXPECT_EQ(st, c.expected) << c.name;
    }
}

// In the program folder too, a library is loaded only when nobody but the administrator
// and this user can change it: the library file, the folder and the folders above it
// (a sticky folder above, such as the temporary folder, is fine).
TEST_F(SharedLibraryTest, RefusesAProgramFolderOrLibraryOthersCanChange) {
    ASSERT_EQ(zvtest::OtherUserUnavailable(), "");
    const fs::path original = fs::path(ZV_IPC_SAMPLE_DIR) / "libzvipcsample.so";
    ::chmod(m_writable.c_str(), 0711); // the other user passes through
    using Status = SharedLibrary::Status;
    // Each case gets <case>/bin with a copy of the library, then changes it.
    const struct {
        const char* what;
        std::function<bool(const fs::path& bin)> change;
        Status expected;
    } cases[] = {
        {"this user's folder and library", [](const fs::path&) { return true; }, Status::Loaded},
        {"a folder everybody can write",
         [](const fs::path& bin) { return ::chmod(bin.c_str(), 0777) == 0; }, Status::Refused},
        {"a library everybody can write",
         [](const fs::path& bin) {
             return ::chmod((bin / "libzvipcsample.so").c_str(), 0666) == 0;
         },
         Status::Refused},
        {"a folder above it that everybody can write",
         [](const fs::path& bin) { return ::chmod(bin.parent_path().c_str(), 0777) == 0; },
         Status::Refused},
        {"a library another user put there",
         [&](const fs::path& bin) {
             const fs::path lib = bin / "libzvipcsample.so";
             fs::remove(lib);
             ::chmod(bin.c_str(), 0777);
             const int made = zvtest::RunAsOtherUser([&] {
                 return std::system(("cp '" + original.string() + "' '" + lib.string() +
                                     "' && chmod 755 '" + lib.string() + "'")
                                        .c_str()) == 0
                            ? 0
                            : 1;
             });
             return made == 0 && ::chmod(bin.c_str(), 0755) == 0;
         },
         Status::Refused},
        {"a folder of another user",
         [&](const fs::path& bin) {
             fs::remove_all(bin);
             ::chmod(bin.parent_path().c_str(), 01777);
             const int made = zvtest::RunAsOtherUser([&] {
                 return std::system(("mkdir -m 755 '" + bin.string() + "' && cp '" +
                                     original.string() + "' '" + bin.string() + "/'")
                                        .c_str()) == 0
                            ? 0
                            : 1;
             });
             return made == 0;
         },
         Status::Refused},
    };
    int n = 0;
    for (const auto& c : cases) {
        const fs::path bin = fs::path(m_writable) / ("case" + std::to_string(++n)) / "bin";
        fs::create_directories(bin);
        ::chmod(bin.parent_path().c_str(), 0755);
        ::chmod(bin.c_str(), 0755);
        fs::copy_file(original, bin / "libzvipcsample.so");
        ::chmod((bin / "libzvipcsample.so").c_str(), 0755);
        ASSERT_TRUE(c.change(bin)) << c.what;
        SetProgramFolder(bin.c_str());
        SharedLibrary::Status st = Status::NotFound;
        const bool loaded = SharedLibrary::Load("zvipcsample", &st) != nullptr;
        EXPECT_EQ(st, c.expected) << c.what;
        EXPECT_EQ(loaded, c.expected == Status::Loaded) << c.what;
    }
    // What the other user made is theirs to open up for removal.
    zvtest::RunAsOtherUser([&] {
        return std::system(("chmod -R a+rwX '" + m_writable + "'/case* 2>/dev/null").c_str()) & 0;
    });
}

TEST_F(SharedLibraryTest, ProgramFolderOverrideAndRestore) {
    EXPECT_EQ(GetProgramFolder(), CString(ZV_IPC_SAMPLE_DIR "/"));
    SetProgramFolder("");
    // Back to the test program's own folder, where the sample library is not.
    EXPECT_NE(GetProgramFolder(), CString(ZV_IPC_SAMPLE_DIR "/"));
    SharedLibrary::Status st;
    EXPECT_EQ(SharedLibrary::Load("zvipcsample", &st), nullptr);
    EXPECT_EQ(st, SharedLibrary::Status::NotFound);
}

} // namespace
