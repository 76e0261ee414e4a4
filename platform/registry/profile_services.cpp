/*
 * Forwards the editor's settings calls to the application profile. The profile is fetched through
 * AfxGetProfile() on each call, so this class keeps no settings of its own.
 */
#include "platform/registry/profile_services.h"

#include "platform/registry/profile.h"

int CProfileEditorServices::GetInt(LPCTSTR section, LPCTSTR key, int defaultValue) {
    return int(AfxGetProfile().GetProfileInt(section, key, defaultValue));
}
void CProfileEditorServices::WriteInt(LPCTSTR section, LPCTSTR key, int value) {
    AfxGetProfile().WriteProfileInt(section, key, value);
}
CString CProfileEditorServices::GetString(LPCTSTR section, LPCTSTR key) {
    return AfxGetProfile().GetProfileString(section, key);
}
void CProfileEditorServices::WriteString(LPCTSTR section, LPCTSTR key, const CString& value) {
    AfxGetProfile().WriteProfileString(section, key, value);
}
// The empty default passed here means that the caller cannot tell a missing entry from one that
// holds an empty string.
std::string CProfileEditorServices::GetProfileString(const std::string& section,
                                                     const std::string& entry) {
    return AfxGetProfile().GetProfileStringEx(section.c_str(), entry.c_str(), "").str();
}
std::string CProfileEditorServices::RegistryKey() {
    const CString& key = AfxGetProfile().GetRegistryKey();
    // An empty key in the profile falls back to kDefaultRegistryKey.
    return key.IsEmpty() ? std::string(kDefaultRegistryKey) : key.str();
}
