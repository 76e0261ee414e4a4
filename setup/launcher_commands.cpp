/*
 * Turns the user's choices into a running installer. The component and the model, with the kind of
 * system, are mapped to string table ids; the caller loads those texts, and BuildCommand joins
 * them with the program folder into an argument list. UseInstallerBesideProgram may then replace
 * the program, and StartProgram spawns it without waiting for its end. An id of 0 means there is
 * no text, which the caller passes on as an empty string.
 */
#include "setup/launcher_commands.h"
#include "resources/zvsetup/zvsetup_ids.h"

#include <algorithm>
#include <cerrno>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace zv::setup {

int OsKindFromVersion(const OSVERSIONINFOA& info) {
    switch (info.dwPlatformId) {
    case VER_PLATFORM_WIN32_WINDOWS:
        // On this platform line the minor version decides: 4.0 is Windows 95, 4.10 is 98 and 4.90
        // is Me.
        return info.dwMinorVersion == 0 ? kOsWin95 : info.dwMinorVersion < 90 ? kOsWin98 : kOsWinMe;
    case VER_PLATFORM_WIN32_NT:
        if (info.dwMajorVersion == 4)
            return kOsNT4;
        if (info.dwMajorVersion == 5)
            return info.dwMinorVersion == 0 ? kOsWin2000 : kOsWinXP;
        return kOsOther;
    default:
        return kOsOther;
    }
}

int GetOsKind() {
    OSVERSIONINFOA info{};
    // GetVersionExA requires the structure's size to be filled in before the call.
    info.dwOSVersionInfoSize = sizeof info;
    return GetVersionExA(&info) ? OsKindFromVersion(info) : kOsOther;
}

UINT SubfolderStringId(UINT component) {
    switch (component) {
    case 2001:
        return 402;
    case 2002:
        return 401;
    case 2004:
        return 403;
    case IDC_COMPONENT_EDITOR:
    case IDC_COMPONENT_DRIVER:
    case 2005:
        return 400;
    default:
        return 0;
    }
}

UINT DriverSetupStringId(UINT model, UINT component, int osKind) {
    // Models whose driver installer depends on the kind of system, by kind 1..6.
    struct PerKind {
        // The ids are indexed by OsKind minus one, so their order must follow that enum. Model
        // 2100 on kOsWinXP (6) reads ids[5], which is 623; on kOsWin95 (1) it reads 0, no
        // installer.
        UINT model;
        UINT ids[6];
    };
    static const PerKind kPerKind[] = {
        {2100, {0, 0, 622, 623, 622, 623}},     {2101, {600, 601, 600, 601, 600, 601}},
        {2102, {0, 0, 612, 613, 612, 613}},     {2103, {0, 0, 630, 631, 630, 631}},
        {2104, {641, 642, 643, 644, 643, 644}}, {IDC_MODEL_ZVPC, {690, 691, 690, 691, 690, 692}},
    };
    // This has to come before the table, which also lists model 2104 and would give an id by kind
    // of system.
    if (model == 2104 && component == IDC_COMPONENT_DRIVER)
        return 640;
    switch (model) {
    case 2105:
        return 650;
    case 2106:
        return 660;
    case 2107:
        return 670;
    case 2108:
        return 680;
    case 2109:
        return 681;
    case 2110:
        return 682;
    default:
        break;
    }
    for (const PerKind& p : kPerKind)
        if (p.model == model)
            return osKind >= 1 && osKind <= 6 ? p.ids[osKind - 1] : 0;
    return 0;
}

namespace {

// "\Driver\ZVPC\Win95\Drvsetup.exe" -> "/Driver/ZVPC/Win95/Drvsetup.exe".
std::string SystemPath(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

} // namespace

std::vector<std::string> BuildCommand(const std::string& programFolder, UINT component,
                                      const std::string& subfolder, const std::string& driverPath) {
    // No separator is added, because the subfolder text brings its own: "\Zelvo" becomes "/Zelvo"
    // after the folder.
    const std::string base = programFolder + SystemPath(subfolder);
    const std::string driver = SystemPath(driverPath);
    if (component == IDC_COMPONENT_DRIVER)
        return {base + driver};
    std::vector<std::string> argv{base + "/" + kInstallerName};
    // The driver installer's path is relative to the installer's folder.
    const std::string relative = driver.empty() || driver[0] != '/' ? driver : driver.substr(1);
    // The property is passed even when the driver path is empty, unlike the plain argument below.
    if (component == IDC_COMPONENT_PROPERTY)
        argv.push_back("/vDRV_PATH=" + relative);
    else if (!relative.empty())
        argv.push_back(relative);
    return argv;
}

void UseInstallerBesideProgram(std::vector<std::string>& argv, const std::string& programFolder) {
    if (argv.empty() || ::access(argv[0].c_str(), X_OK) == 0)
        return;
    const std::string beside = programFolder + "/" + kInstallerName;
    // Only a missing zvinstall is replaced; a driver installer's path stays as it is. Without a
    // slash, npos + 1 is 0 and the whole string is compared.
    const std::string name = argv[0].substr(argv[0].find_last_of('/') + 1);
    if (name == kInstallerName && ::access(beside.c_str(), X_OK) == 0)
        argv[0] = beside;
}

int StartProgram(const std::vector<std::string>& argv, int* pid) {
    if (argv.empty() || argv[0].empty())
        return ENOENT;
    std::vector<char*> args;
    // The pointers refer to the caller's strings, which outlive the call; the list must end with a
    // null pointer.
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t child = 0;
    // posix_spawn returns the error number itself rather than setting errno, and it takes the path
    // as given, without searching PATH.
    const int rc = ::posix_spawn(&child, args[0], nullptr, nullptr, args.data(), environ);
    if (rc == 0 && pid)
        *pid = int(child);
    return rc;
}

} // namespace zv::setup
