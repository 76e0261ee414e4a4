// What the setup launcher starts: the installer of the chosen component, or the
// driver installer of the chosen model for this kind of system, as a program and
// its arguments.
#pragma once

#include "platform/core/sysversion.h"
#include "platform/core/wintypes.h"
#include "resources/zvsetup/zvsetup_ids.h"

#include <string>
#include <vector>

namespace zv::setup {

// Kinds of system the driver installers are made for.
enum OsKind : int {
    kOsOther = 0,
    kOsWin95 = 1,
    kOsNT4 = 2,
    kOsWin98 = 3,
    kOsWin2000 = 4,
    kOsWinMe = 5,
    kOsWinXP = 6,
};

// Component buttons (and the component ids the flow passes on).
constexpr UINT IDC_COMPONENT_FIRST = IDC_COMPONENT_EDITOR, IDC_COMPONENT_LAST = 2005;
// The component whose installer takes the driver installer as a property.
constexpr UINT IDC_COMPONENT_PROPERTY = 2005;
constexpr UINT IDC_MODEL_FIRST = 2100, IDC_MODEL_LAST = IDC_MODEL_ZVPC;

// The kind of system a version record describes.
int OsKindFromVersion(const OSVERSIONINFOA& info);
// The kind of this system (the platform answers as the newest known kind).
int GetOsKind();

// String ids of the installer subfolder of a component and of the driver installer
// of a model; 0 when there is none.
UINT SubfolderStringId(UINT component);
UINT DriverSetupStringId(UINT model, UINT component, int osKind);

// The installer's file name in a component's subfolder of the medium.
constexpr const char* kInstallerName = "zvinstall";

// The program and arguments to start. The subfolder and driver path are the texts of
// the string table ("\Zelvo", "\Driver\...\Drvsetup.exe"); they are turned into this
// system's paths. Nothing is quoted: every argument is passed as it stands, so a
// program folder with blanks starts the right program.
//  - the driver alone: the driver installer itself, no argument;
//  - the property component: the installer with "/vDRV_PATH=<driver path>";
//  - any other: the installer with the driver path (relative to the installer's
//    folder) as its argument, or no argument when there is none.
std::vector<std::string> BuildCommand(const std::string& programFolder, UINT component,
                                      const std::string& subfolder, const std::string& driverPath);

// The installer beside the program when the medium's subfolder has none: the
// launcher started from a build or an installed folder, where the installer
// lies next to it. The command is left as it is otherwise.
void UseInstallerBesideProgram(std::vector<std::string>& argv, const std::string& programFolder);

// Starts a program with its arguments (no shell). 0 on success with *pid set, else
// the error number.
int StartProgram(const std::vector<std::string>& argv, int* pid);

} // namespace zv::setup
