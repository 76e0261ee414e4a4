// zvinstall: the installer that the setup launcher starts. It installs the
// programs, libraries and resource files found beside it into a prefix (default
// ~/.local): everything into <prefix>/lib/zelvo, the editor's command into
// <prefix>/bin, the desktop entry and the MIME types into <prefix>/share. It then
// records the editor's folder where the update program finds it: in the machine-wide
// settings when only the administrator can change the folder (an installation for
// every user), else in the installing user's own settings (an installation of that
// user, which concerns nobody else). Last it registers the virtual label printer,
// unless a label printer is registered already.
//
// Usage: zvinstall [--prefix DIR] [DRIVER-INSTALLER | /vDRV_PATH=DRIVER-INSTALLER]
// The driver installers of the medium are for other systems; the argument is
// accepted and reported, the virtual label printer takes their place.
//
// Exit status: 0 installed, 1 bad arguments, 2 the machine-wide settings cannot be
// written (see ZV_MACHINE_SETTINGS_DIR), 3 another failure.
#include "platform/core/exceptions.h"
#include "platform/core/paths.h"
#include "platform/ipc/shared_library.h"
#include "platform/registry/regkey.h"
#include "setup/filecopy.h"
#include "setup/launcher_commands.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/wait.h>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The editor's product key: the installer records the editor's folder here.
constexpr const char* kEditorSettingsKey =
    "SOFTWARE\\Vantrel Industries, Ltd.\\Zelvo Editor\\Settings";
constexpr const char* kEditorPathValue = "Editor Path";

// Files beside the installer that belong to the medium, not to the installation.
const std::set<std::string> kMediumOnly = {
    "setup",          "zvinstall",  "zvsetup.rcc", "zvsetupaid.so",
    "zvsetupaid.rcc", "zvprobe.so", "zvpatcher",   "zvpatcher.rcc",
};

std::string DefaultPrefix() {
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local";
}

int Fail(const std::string& what) {
    std::fprintf(stderr, "zvinstall: %s\n", what.c_str());
    return 3;
}

// Runs a program with its arguments and waits; its exit status, or -1.
int RunAndWait(const std::vector<std::string>& argv) {
    int pid = -1;
    if (zv::setup::StartProgram(argv, &pid) != 0)
        return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool WriteText(const fs::path& path, const std::string& text) {
    try {
        CSafeSaveFile file(path.c_str());
        {
            std::ofstream out(file.NativeTempPath(), std::ios::binary | std::ios::trunc);
            out << text;
            if (!out.flush())
                return false;
        }
        return file.Commit();
    } catch (CFileException&) {
        return false;
    }
}

} // namespace

int main(int argc, char** argv) {
    std::string prefix = DefaultPrefix();
    std::string driverSetup;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--prefix" && i + 1 < argc) {
            prefix = argv[++i];
        } else if (a == "--help" || a == "-h") {
            std::puts("usage: zvinstall [--prefix DIR] [DRIVER-INSTALLER | /vDRV_PATH=PATH]");
            return 0;
        } else if (driverSetup.empty() && !a.starts_with("--")) {
            driverSetup = a.starts_with("/vDRV_PATH=") ? a.substr(11) : a;
        } else {
            std::fputs("usage: zvinstall [--prefix DIR] [DRIVER-INSTALLER | /vDRV_PATH=PATH]\n",
                       stderr);
            return 1;
        }
    }
    std::error_code ec;
    const fs::path root = fs::absolute(prefix, ec).lexically_normal();
    if (ec || root.empty())
        return Fail("the prefix " + prefix + " cannot be used");
    std::string source = GetProgramFolder().str();
    const fs::path lib = root / "lib" / "zelvo";
    const fs::path bin = root / "bin";
    const fs::path share = root / "share";
    for (const fs::path& dir : {lib, bin, share / "applications", share / "mime" / "packages"}) {
        fs::create_directories(dir, ec);
        if (ec)
            return Fail("cannot create " + dir.string() + ": " + ec.message());
    }

    // The build's programs, libraries and resource files.
    int installed = 0;
    for (const auto& entry : fs::directory_iterator(source, ec)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || kMediumOnly.count(name))
            continue;
        if (!zv::setup::CopyFileReplacing(entry.path().string(), (lib / name).string()))
            return Fail("cannot install " + name + " into " + lib.string());
        ++installed;
    }
    if (ec || !fs::is_regular_file(lib / "zvdesign"))
        return Fail("no editor beside the installer in " + source);
    // MIME types.
    for (const auto& entry : fs::directory_iterator(fs::path(source) / "mime", ec))
        if (entry.path().extension() == ".xml" &&
            !zv::setup::CopyFileReplacing(
                entry.path().string(),
                (share / "mime/packages" / entry.path().filename()).string()))
            return Fail("cannot install " + entry.path().filename().string());

    // The editor's command, by a link to the installed program: the program finds its
    // libraries beside its real file.
    const fs::path command = bin / "zvdesign";
    const fs::path link = bin / "zvdesign.zvinstall-new";
    fs::remove(link, ec);
    fs::create_symlink(lib / "zvdesign", link, ec);
    if (!ec)
        fs::rename(link, command, ec);
    if (ec)
        return Fail("cannot create " + command.string() + ": " + ec.message());

    const std::string desktop = "[Desktop Entry]\n"
                                "Type=Application\n"
                                "Name=Zelvo Editor\n"
                                "Comment=Design and print tape labels\n"
                                "Exec=\"" +
                                command.string() +
                                "\" %f\n"
                                "Terminal=false\n"
                                "Categories=Office;\n"
                                "MimeType=application/x-zelvo-label;\n";
    if (!WriteText(share / "applications" / "zelvo-zvdesign.desktop", desktop))
        return Fail("cannot write the desktop entry");
    // The desktop's caches follow when their tools are there; without them the
    // files are found at the next login.
    if (fs::exists("/usr/bin/update-mime-database"))
        RunAndWait({"/usr/bin/update-mime-database", (share / "mime").string()});

    // Where the update program finds the editor. A folder others than the administrator
    // can change is never recorded for the whole machine.
    const bool forEveryone = zv::ipc::IsAdministratorOnlyFolder(lib.string());
    CRegKey key;
    if (key.Create(forEveryone ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, kEditorSettingsKey) !=
            ERROR_SUCCESS ||
        key.SetStringValue(kEditorPathValue, lib.c_str()) != ERROR_SUCCESS) {
        if (!forEveryone)
            return Fail("the settings of this user cannot be written");
        std::fprintf(stderr,
                     "zvinstall: the machine-wide settings cannot be written by this user.\n"
                     "Run it as the administrator, or set ZV_MACHINE_SETTINGS_DIR to a folder of "
                     "your own (for example ~/.config/zelvo/machine) for the editor and this "
                     "installer.\n");
        return 2;
    }
    const int reg = RunAndWait({(lib / "zvprinterreg").string(), "--ensure"});
    if (reg != 0)
        return reg == 2 ? 2 : Fail("the label printer could not be registered");

    std::printf("zvinstall: installed %d files into %s; start the editor with %s\n", installed,
                lib.c_str(), command.c_str());
    if (!driverSetup.empty())
        std::printf("zvinstall: the driver installer %s is for another system; the virtual "
                    "label printer is registered in its place\n",
                    driverSetup.c_str());
    return 0;
}
