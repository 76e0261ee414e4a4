// The main function of every test program. Each test process gets a settings
// store of its own (fresh per-user and machine-wide folders, removed at exit), so
// tests running in parallel never see each other's settings. Tests that need
// particular folders set the variables themselves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "zvtest-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    fs::path root = made ? fs::path(made) : fs::path();
    if (!root.empty()) {
        std::error_code ec;
        fs::create_directories(root / "user", ec);
        fs::create_directories(root / "machine", ec);
        ::setenv("ZV_USER_SETTINGS_DIR", (root / "user").c_str(), 1);
        ::setenv("ZV_MACHINE_SETTINGS_DIR", (root / "machine").c_str(), 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    if (!root.empty()) {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    return rc;
}
