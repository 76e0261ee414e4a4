// CFile against a file system whose write takes nothing and reports no error: the
// write fails with a file exception instead of asking again for ever.
#include "platform/core/exceptions.h"
#include "platform/core/file.h"
#include "tests/support/stuck_write.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(StuckWrite, CFileWriteFailsInsteadOfLoopingForEver) {
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "zvstuck-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const std::string file = tmpl + "/written";
    const int answer = zvtest::StuckWriteChild(tmpl, [&] {
        try {
            CFile f(file.c_str(), CFile::modeCreate | CFile::modeWrite);
            const std::string data(5000, 'x');
            f.Write(data.data(), UINT(data.size()));
            return 1;
        } catch (CFileException&) {
            return 0;
        }
    });
    EXPECT_EQ(answer, 0) << "-1: the write never ended";
    std::error_code ec;
    fs::remove_all(tmpl, ec);
}

} // namespace
