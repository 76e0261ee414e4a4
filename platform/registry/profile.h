// The application profile: settings of one application, by section and entry.
//
// With a registry key (SetRegistryKey), a section lives under
//   HKEY_CURRENT_USER\Software\<registry key>\<application name>\<section>
// and a section name may itself contain backslashes ("Settings\Print"). Without one,
// the profile is the INI file "<application name>.INI" (see iniprofile.h).
//
// The machine-wide profile mirrors the user profile under HKEY_LOCAL_MACHINE (the
// same INI file without a registry key). Only GetProfileStringEx falls back to it; it
// is meant for the few values an administrator presets for every user (the
// remembered printer names, the user and company names). The plain Get functions
// never fall back, so integer settings keep their defaults in the code.
//
// The application object forwards its profile members to AfxGetProfile().
#pragma once

#include "platform/core/cstring.h"
#include "platform/registry/winreg.h"

class CProfile {
public:
    // The company part of the key. The UINT form loads the name from the string table.
    void SetRegistryKey(LPCTSTR company);
    void SetRegistryKey(UINT companyStringId);
    // The application part of the key (and of the INI file name).
    void SetApplicationName(LPCTSTR name);

    const CString& GetRegistryKey() const { return m_registryKey; }
    const CString& GetApplicationName() const { return m_appName; }
    bool UsesRegistry() const { return !m_registryKey.IsEmpty(); }
    // The INI file used without a registry key.
    CString GetProfileFile() const;

    // "Software\<registry key>\<application name>", and the same plus "\<section>".
    CString GetAppKeyPath() const;
    CString GetSectionKeyPath(LPCTSTR section) const;

    // The user key of the application / of a section, created when missing, opened for
    // reading and writing; null on failure. The caller closes it.
    HKEY GetAppRegistryKey() const;
    HKEY GetSectionKey(LPCTSTR section) const;

    // Reads. Missing values, or values of another type, give the default (an empty
    // string for a null default; FALSE for binary).
    UINT GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue) const;
    CString GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue = nullptr) const;
    // On success *data is a new[] block of *bytes bytes that the caller delete[]s.
    BOOL GetProfileBinary(LPCTSTR section, LPCTSTR entry, BYTE** data, UINT* bytes) const;

    // Writes. A null entry deletes the section (WriteProfileString only; a section
    // that still has subsections is kept and FALSE returned); a null value deletes the
    // entry.
    BOOL WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value);
    BOOL WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value);
    BOOL WriteProfileBinary(LPCTSTR section, LPCTSTR entry, const BYTE* data, UINT bytes);

    // Machine-wide profile.
    // The machine-wide key of a section, created when missing, with read and write
    // access; null when it cannot be (a user who is not the administrator).
    HKEY OpenMachineProfileKey(LPCTSTR section) const;
    // The machine-wide string, or the default (null counts as "") when it is missing
    // or not a string. Reading needs no write access.
    CString GetMachineProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue) const;
    // Writes the machine-wide string (a null value deletes it); FALSE without the
    // right to write machine-wide settings.
    BOOL WriteMachineProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value);
    // The user's string; when it is missing or empty, the machine-wide string of the
    // same section and entry, else the default. A null section means "Settings".
    CString GetProfileStringEx(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue) const;

private:
    // A string of the profile's INI file, or of the section's key under the root.
    CString ReadString(HKEY root, LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue) const;
    CString m_registryKey;
    CString m_appName;
};

// The process's application profile.
CProfile& AfxGetProfile();
