/*
 * Turns two stored names into a registry path or an INI file name and sends each read or write to
 * that store. UsesRegistry is asked on every call, so the names must be set before the first
 * access, or values are looked up in a different place. Strings of the user and machine roots
 * share ReadString. Reads open keys without creating them, while storing a value goes through a
 * function that creates the section. Local CRegKey objects close their handles on return, unless
 * Detach hands the handle to the caller.
 */
#include "platform/registry/profile.h"

#include "platform/registry/iniprofile.h"
#include "platform/registry/regkey.h"

#include <cstdio>
#include <cstring>
#include <vector>

// Null or an empty string leaves the registry key empty, which switches the profile to its INI
// file.
void CProfile::SetRegistryKey(LPCTSTR company) {
    m_registryKey = company ? company : "";
}

void CProfile::SetRegistryKey(UINT companyStringId) {
    CString name;
    name.LoadString(companyStringId);
    m_registryKey = name;
}

void CProfile::SetApplicationName(LPCTSTR name) {
    m_appName = name ? name : "";
}

// An application name "App" gives "App.INI" in the machine-wide settings folder, so without a
// registry key the file does not depend on the user.
CString CProfile::GetProfileFile() const {
    return ResolveProfileFile(m_appName + ".INI");
}

CString CProfile::GetAppKeyPath() const {
    return "Software\\" + m_registryKey + "\\" + m_appName;
}

// The section is appended unchanged, so "Settings\Print" becomes a key nested under "Settings".
CString CProfile::GetSectionKeyPath(LPCTSTR section) const {
    return GetAppKeyPath() + "\\" + (section ? section : "");
}

HKEY CProfile::GetAppRegistryKey() const {
    CRegKey key;
    if (key.Create(HKEY_CURRENT_USER, GetAppKeyPath()) != ERROR_SUCCESS)
        return nullptr;
    // Detach gives up ownership; without it the destructor would close the handle just as it is
    // returned.
    return key.Detach();
}

HKEY CProfile::GetSectionKey(LPCTSTR section) const {
    CRegKey key;
    if (!section || key.Create(HKEY_CURRENT_USER, GetSectionKeyPath(section)) != ERROR_SUCCESS)
        return nullptr;
    return key.Detach();
}

namespace {

// Reading never creates keys: a read of a missing section leaves the file alone.
bool OpenForReading(CRegKey& key, HKEY root, const CString& path) {
    return key.Open(root, path, KEY_READ) == ERROR_SUCCESS;
}

// Binary values in an INI file: two letters per byte, low nibble first.
CString EncodeBinary(const BYTE* data, UINT bytes) {
    std::string s;
    for (UINT i = 0; i < bytes; ++i) {
        s += char('A' + (data[i] & 0x0F));
        s += char('A' + ((data[i] >> 4) & 0x0F));
    }
    return CString(std::move(s));
}

// Reverses EncodeBinary: "MD" gives 12 and 3, and 12 | (3 << 4) is 0x3C. On failure out may hold
// the bytes decoded so far, so callers must check the result first.
bool DecodeBinary(const CString& text, std::vector<BYTE>& out) {
    const std::string& s = text.str();
    if (s.size() % 2 != 0)
        return false;
    out.clear();
    for (size_t i = 0; i < s.size(); i += 2) {
        int lo = s[i] - 'A', hi = s[i + 1] - 'A';
        if (lo < 0 || lo > 15 || hi < 0 || hi > 15)
            return false;
        out.push_back(BYTE(lo | (hi << 4)));
    }
    return true;
}

} // namespace

// Negative numbers travel as their unsigned bit pattern: -1 comes back as 0xFFFFFFFF, and the
// caller converts it to int to get -1 again.
UINT CProfile::GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue) const {
    if (!section || !entry)
        return UINT(defaultValue);
    if (!UsesRegistry())
        return GetPrivateProfileInt(section, entry, defaultValue, GetProfileFile());
    CRegKey key;
    DWORD value = 0;
    if (!OpenForReading(key, HKEY_CURRENT_USER, GetSectionKeyPath(section)) ||
        key.QueryDWORDValue(entry, value) != ERROR_SUCCESS)
        return UINT(defaultValue);
    return UINT(value);
}

CString CProfile::ReadString(HKEY root, LPCTSTR section, LPCTSTR entry,
                             LPCTSTR defaultValue) const {
    CString fallback = defaultValue ? defaultValue : "";
    if (!section || !entry)
        return fallback;
    // The INI file has no separate roots, so root is ignored here and a machine-wide read sees the
    // same entry as a user read.
    if (!UsesRegistry()) {
        std::vector<char> buf(4096);
        GetPrivateProfileString(section, entry, fallback, buf.data(), DWORD(buf.size()),
                                GetProfileFile());
        return CString(buf.data());
    }
    CRegKey key;
    CString value;
    if (!OpenForReading(key, root, GetSectionKeyPath(section)) ||
        key.QueryStringValue(entry, value) != ERROR_SUCCESS)
        return fallback;
    return value;
}

CString CProfile::GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue) const {
    return ReadString(HKEY_CURRENT_USER, section, entry, defaultValue);
}

// The block holds at least one byte even for an empty value, so after success the caller has a
// pointer to delete[] whatever the size.
BOOL CProfile::GetProfileBinary(LPCTSTR section, LPCTSTR entry, BYTE** data, UINT* bytes) const {
    if (!data || !bytes)
        return FALSE;
    *data = nullptr;
    *bytes = 0;
    // Both outputs are already cleared at this point, so a later failure leaves a null pointer and
    // a size of 0.
    if (!section || !entry)
        return FALSE;
    std::vector<BYTE> value;
    if (!UsesRegistry()) {
        CString text = GetProfileString(section, entry, nullptr);
        // GetProfileString gives an empty string for a missing entry, so empty text is taken as no
        // value.
        if (text.IsEmpty() || !DecodeBinary(text, value))
            return FALSE;
    } else {
        CRegKey key;
        DWORD type = 0;
        std::string raw;
        // The type is checked because QueryValue delivers raw bytes, and those of a string or
        // number must not pass as binary data.
        if (!OpenForReading(key, HKEY_CURRENT_USER, GetSectionKeyPath(section)) ||
            key.QueryValue(entry, type, raw) != ERROR_SUCCESS || type != REG_BINARY)
            return FALSE;
        value.assign(raw.begin(), raw.end());
    }
    *data = new BYTE[value.empty() ? 1 : value.size()];
    if (!value.empty())
        std::memcpy(*data, value.data(), value.size());
    *bytes = UINT(value.size());
    return TRUE;
}

BOOL CProfile::WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value) {
    if (!section || !entry)
        return FALSE;
    if (!UsesRegistry()) {
        // The longest int, "-2147483648", takes 11 characters and a NUL, which fits in 16.
        char buf[16];
        std::snprintf(buf, sizeof buf, "%d", value);
        return WritePrivateProfileString(section, entry, buf, GetProfileFile());
    }
    CRegKey key;
    // GetSectionKey returns null on failure; IsOpen below catches that before anything is written.
    // On success the local object now owns the handle and closes it.
    key.Attach(GetSectionKey(section));
    return key.IsOpen() && key.SetDWORDValue(entry, DWORD(value)) == ERROR_SUCCESS;
}

BOOL CProfile::WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value) {
    if (!section)
        return FALSE;
    // The INI function gives null entries and values the same meaning as the registry branch
    // below, so they are passed on unchecked.
    if (!UsesRegistry())
        return WritePrivateProfileString(section, entry, value, GetProfileFile());
    if (!entry) {
        // The whole section goes, but never its subsections ("Settings" keeps
        // "Settings\Print"): the key delete refuses a key that has subkeys.
        CRegKey app;
        if (app.Open(HKEY_CURRENT_USER, GetAppKeyPath(), KEY_READ | KEY_WRITE) != ERROR_SUCCESS)
            return FALSE;
        return app.DeleteSubKey(section) == ERROR_SUCCESS;
    }
    // Deleting opens the key rather than creating it, so removing an entry from a missing section
    // does not leave an empty section behind.
    if (!value) {
        CRegKey key;
        if (key.Open(HKEY_CURRENT_USER, GetSectionKeyPath(section), KEY_READ | KEY_WRITE) !=
            ERROR_SUCCESS)
            return FALSE;
        return key.DeleteValue(entry) == ERROR_SUCCESS;
    }
    CRegKey key;
    key.Attach(GetSectionKey(section));
    return key.IsOpen() && key.SetStringValue(entry, value) == ERROR_SUCCESS;
}

BOOL CProfile::WriteProfileBinary(LPCTSTR section, LPCTSTR entry, const BYTE* data, UINT bytes) {
    // Null data is accepted only with a length of 0, which stores an empty value.
    if (!section || !entry || (!data && bytes))
        return FALSE;
    if (!UsesRegistry())
        return WritePrivateProfileString(section, entry, EncodeBinary(data, bytes),
                                         GetProfileFile());
    CRegKey key;
    key.Attach(GetSectionKey(section));
    return key.IsOpen() && key.SetBinaryValue(entry, data, bytes) == ERROR_SUCCESS;
}

// The caller owns the returned handle and must close it; WriteMachineProfileString does so by
// attaching it to a CRegKey.
HKEY CProfile::OpenMachineProfileKey(LPCTSTR section) const {
    CRegKey key;
    if (key.Create(HKEY_LOCAL_MACHINE, GetSectionKeyPath(section), KEY_READ | KEY_WRITE) !=
        ERROR_SUCCESS)
        return nullptr;
    return key.Detach();
}

CString CProfile::GetMachineProfileString(LPCTSTR section, LPCTSTR entry,
                                          LPCTSTR defaultValue) const {
    // Read-only: every user may read what the administrator preset, while only the
    // administrator may open the machine-wide key for writing.
    return ReadString(HKEY_LOCAL_MACHINE, section, entry, defaultValue);
}

BOOL CProfile::WriteMachineProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value) {
    // A null entry is refused here, so unlike WriteProfileString this cannot delete a whole
    // section.
    if (!section || !entry)
        return FALSE;
    if (!UsesRegistry())
        return WritePrivateProfileString(section, entry, value, GetProfileFile());
    CRegKey key;
    key.Attach(OpenMachineProfileKey(section));
    if (!key.IsOpen())
        return FALSE;
    if (!value)
        return key.DeleteValue(entry) == ERROR_SUCCESS;
    return key.SetStringValue(entry, value) == ERROR_SUCCESS;
}

CString CProfile::GetProfileStringEx(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue) const {
    if (!section)
        section = "Settings";
    // The empty default makes a missing user string look like an empty one, so both go on to the
    // machine-wide value. The caller's default is used only when that one is missing too; a
    // machine-wide string that exists but is empty is returned as it is.
    CString value = GetProfileString(section, entry, "");
    if (!value.IsEmpty())
        return value;
    return GetMachineProfileString(section, entry, defaultValue);
}

CProfile& AfxGetProfile() {
    // Created on the first call and shared by all callers, so names set through one reference
    // apply to every later access.
    static CProfile profile;
    return profile;
}
