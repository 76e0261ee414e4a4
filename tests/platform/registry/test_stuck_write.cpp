// The settings store against a file system whose write takes nothing and reports no
// error: the change fails, the settings file stays as it was, nothing hangs.
#include "platform/registry/regkey.h"
#include "platform/registry/winreg.h"
#include "tests/support/stuck_write.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

TEST(StuckWrite, SettingsChangesFailInsteadOfLoopingForEver) {
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "zvstuck-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const std::string old = std::getenv("ZV_USER_SETTINGS_DIR");
    ::setenv("ZV_USER_SETTINGS_DIR", tmpl.c_str(), 1);
    const int answer = zvtest::StuckWriteChild(tmpl, [] {
        CRegKey key;
        const bool written =
            key.Create(HKEY_CURRENT_USER, "Software\\Vantrel\\Zelvo Editor") == ERROR_SUCCESS &&
            key.SetStringValue("DefPath", "/somewhere") == ERROR_SUCCESS;
        return written ? 1 : 0;
    });
    ::setenv("ZV_USER_SETTINGS_DIR", old.c_str(), 1);
    EXPECT_EQ(answer, 0) << "-1: the write never ended";
    for (const auto& e : fs::directory_iterator(tmpl))
        EXPECT_NE(e.path().extension(), ".reg") << "no settings file, whole or in part";
    std::error_code ec;
    fs::remove_all(tmpl, ec);
}

} // namespace
