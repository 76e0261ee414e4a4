// The main function of every test program. Each test process gets a world of its
// own, so that results depend neither on the machine the tests run on nor on
// other tests running in parallel:
// - a settings store of its own (fresh per-user and machine-wide folders);
// - a temporary folder of its own (TMPDIR), so that files of fixed names in it
//   never meet those of another test process, and a run-time folder of its own
//   (XDG_RUNTIME_DIR: markers and sockets never meet a running editor's; a test
//   program started by a test keeps its parent's);
// - a home folder of its own (no per-user fonts, font configuration, CUPS
//   options or documents of the user), keeping the user's cache folder so that
//   fontconfig does not rescan the fonts in every process;
// - no print server: the CUPS client asks a socket nobody listens on, so the
//   machine's own queues and default printer never reach a test. Tests that
//   want printers register their own or start a server of their own.
// - the same look of Qt's windows on every desktop: the offscreen platform with
//   no desktop theme, the Fusion style, one device pixel per pixel, and the
//   fonts of tests/support/fonts.conf only. Qt picks faces for fontconfig's
//   default language, which follows the locale; it is English here, so that a
//   dialog has the same size and pixels under every locale. Tests of what the
//   locale's own language does to the fonts run their processes with
//   ZV_TEST_LOCALE_FONTS=1.
// Everything is removed at exit. Tests that need particular folders set the
// variables themselves. The user's language and time zone are left as they
// are: the suite must pass under any of them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

} // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "zvtest-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    fs::path root = made ? fs::path(made) : fs::path();
    if (!root.empty()) {
        std::error_code ec;
        for (const char* sub : {"user", "machine", "tmp", "home/.config", "home/.local/share"})
            fs::create_directories(root / sub, ec);
        ::setenv("ZV_USER_SETTINGS_DIR", (root / "user").c_str(), 1);
        ::setenv("ZV_MACHINE_SETTINGS_DIR", (root / "machine").c_str(), 1);

        // Open to traverse like the system's temporary folder: print filters run
        // as another user, and tests that connect as another user reach sockets there.
        fs::permissions(root, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec,
                        ec);
        fs::permissions(root / "tmp", fs::perms::all | fs::perms::sticky_bit, ec);
        ::setenv("TMPDIR", (root / "tmp").c_str(), 1);

        const std::string home = Env("HOME");
        if (Env("XDG_CACHE_HOME").empty() && !home.empty())
            ::setenv("XDG_CACHE_HOME", (fs::path(home) / ".cache").c_str(), 1);
        ::setenv("HOME", (root / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "home/.config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "home/.local/share").c_str(), 1);
        ::unsetenv("XDG_DOCUMENTS_DIR");

        // Markers, sockets and font copies in a run-time folder of the test's own, never
        // the session's, where a running editor lives. A test program that a test starts
        // (a peer process) keeps the folder its parent gave it, so that the two meet.
        if (Env("ZV_TEST_PEER").empty() || Env("XDG_RUNTIME_DIR").empty()) {
            fs::create_directories(root / "run", ec);
            fs::permissions(root / "run", fs::perms::owner_all, ec);
            ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
        }
        ::setenv("ZV_TEST_PEER", "1", 1);

        ::setenv("CUPS_SERVER", (root / "no-cupsd.sock").c_str(), 1);
        ::unsetenv("LPDEST");
        ::unsetenv("PRINTER");
    }

    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("QT_STYLE_OVERRIDE", "Fusion", 1);
    for (const char* v : {"QT_QPA_PLATFORMTHEME", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
                          "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_ENABLE_HIGHDPI_SCALING",
                          "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_FONT_DPI", "QT_USE_PHYSICAL_DPI"})
        ::unsetenv(v);
    ::setenv("FONTCONFIG_FILE", ZV_TEST_SUPPORT_DIR "/fonts.conf", 1);
    ::unsetenv("FONTCONFIG_PATH");
    ::unsetenv("FONTCONFIG_SYSROOT");
    if (Env("ZV_TEST_LOCALE_FONTS").empty())
        ::setenv("FC_LANG", "en", 1);
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    if (!root.empty()) {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    return rc;
}
