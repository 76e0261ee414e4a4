// The one loader of shared libraries: names resolve in the program folder,
// and nothing outside it or an administrator-only folder is loaded, however it
// is reached.
#include "platform/core/paths.h"
#include "platform/ipc/shared_library.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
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
