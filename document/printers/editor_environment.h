// What the printer model needs from the running editor: profile values, texts
// of the user-interface resource library, message boxes and the application's
// registry key. Profile values and the registry key come from the
// application profile (AfxGetProfile()); texts and message boxes are answered
// here until the framework provides them, and a test can watch them.
#pragma once

#include "platform/core/wintypes.h"

#include <map>
#include <string>
#include <vector>

// The registry key used while the application has not chosen one.
constexpr const char* kDefaultRegistryKey = "Vantrel";

class EditorEnvironment {
public:
    virtual ~EditorEnvironment() = default;
    // A profile string with the machine-wide fallback; empty when missing.
    virtual std::string GetProfileString(const std::string& section, const std::string& entry);
    virtual std::string LoadString(UINT id);
    virtual void MessageBox(UINT id);
    // The application profile's registry key, or kDefaultRegistryKey when none is set.
    virtual std::string RegistryKey();

    std::map<UINT, std::string> strings;
    std::vector<UINT> messages; // every message box shown, in order
};

EditorEnvironment& GetEditorEnvironment();
void SetEditorEnvironment(EditorEnvironment* env); // not owned; null restores the default
