// Profile functions shared by the editor's parts: strings with the
// machine-wide fallback, rectangles ("%d,%d,%d,%d"), colours ("%d,%d,%d")
// and lists of integers stored as comma-separated text.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/geometry.h"
#include "platform/core/wintypes.h"
#include "platform/registry/winreg.h"

#include <string>

// Reads up to count integers after skipping skip fields; every one of the
// count places is written (0 where the text has no number). Returns the
// position where reading stopped. Double-byte characters are stepped whole,
// so a comma byte inside one never splits a field.
const char* ParseIntList(const char* text, int* out, int skip, int count);

// The user's value; when it is missing or empty, the machine-wide one.
// A null section means "Settings".
CString GetProfileStringEx(LPCTSTR section, LPCTSTR key, LPCTSTR defaultValue);
CString GetMachineProfileString(LPCTSTR section, LPCTSTR key, LPCTSTR defaultValue);
BOOL WriteMachineProfileString(LPCTSTR section, LPCTSTR key, LPCTSTR value);
HKEY OpenMachineProfileKey(LPCTSTR section);

// FALSE and the rectangle unchanged when the value is empty.
BOOL GetProfileRect(LPCTSTR section, LPCTSTR key, RECT& out);
BOOL WriteProfileRect(LPCTSTR section, LPCTSTR key, const RECT& rect);
COLORREF GetProfileColor(LPCTSTR section, LPCTSTR key, COLORREF defaultColor);
BOOL WriteProfileColor(LPCTSTR section, LPCTSTR key, COLORREF color);

// --- the main-window marker ---
// A running editor holds the per-user marker "zvdesignmain" from the end of
// its start-up until its main window is destroyed, and listens beside it for
// files that a second editor hands over.
constexpr const char* kMainWindowMarker = "zvdesignmain";
// Takes the marker and starts listening; FALSE when another editor holds it.
BOOL SetMainWindowMarker();
void RemoveMainWindowMarker();
BOOL IsMainWindowMarkerSet();
// TRUE when an editor other than this one holds the marker.
BOOL IsOtherEditorRunning();
// Asks the running editor to open the file (an absolute path); TRUE when it
// took it.
BOOL HandOverToRunningEditor(const std::string& absolutePath);

// --- private font files ---
// Makes a TrueType file beside the program available to this editor. The
// file is used through a private copy in the user's runtime folder with an
// unpredictable name; the editors of a user share one copy per font, under
// a lock, and the last editor to let go of it deletes it.
class CFontFileInstaller {
public:
    CFontFileInstaller() = default;
    virtual ~CFontFileInstaller();
    CFontFileInstaller(const CFontFileInstaller&) = delete;
    CFontFileInstaller& operator=(const CFontFileInstaller&) = delete;

    // The font "<program folder>/<name>.ttf"; FALSE when it is missing or
    // cannot be added.
    BOOL Install(const char* name);
    void Uninstall();
    BOOL IsInstalled() const { return !m_strPath.IsEmpty(); }
    const CString& GetInstalledPath() const { return m_strPath; }

private:
    CString m_strPath;
    CString m_strName;
};

// Installs the four face fonts "vtfacej1" .. "vtfacej4", stopping at the
// first that fails; TRUE when all four are installed.
BOOL InstallMontageFonts();
BOOL AreMontageFontsInstalled();
// Lets go of the face fonts (the end of the program).
void UninstallMontageFonts();
