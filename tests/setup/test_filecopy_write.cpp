// The file copy of the update and the installer against a file system whose write
// takes nothing and reports no error: the copy must fail, not ask again for ever.
#include "setup/filecopy.h"
#include "tests/support/stuck_write.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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
    fs::path m_dir;
};

TEST_F(StuckWrite, CopiesFailInsteadOfLoopingForEver) {
    const std::string source = (m_dir / "source").string();
    const std::string target = (m_dir / "stuck/target").string();
    const std::string stuck = (m_dir / "stuck").string();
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
        EXPECT_EQ(zvtest::StuckWriteChild(stuck, [&] { return c.copy() ? 1 : 0; }), 0) << c.what;
    // The replaced file is untouched and no temporary file stayed beside it.
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(m_dir / "stuck")) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 2u) << "target and appended only";

    // Outside the stuck folder the same copy works.
    EXPECT_EQ(zvtest::StuckWriteChild(
                  stuck,
                  [&] {
                      return zv::setup::CopyFileReplacing(source, (m_dir / "copy").string()) ? 1
                                                                                             : 0;
                  }),
              1);
    EXPECT_EQ(fs::file_size(m_dir / "copy"), 100000u);
}

} // namespace
