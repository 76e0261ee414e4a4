// What the printer model needs from the running editor: profile values, texts
// of the user-interface resource library, message boxes and the application's
// registry key. The application shell supplies the real ones; until then, and
// in tests, a plain environment answers from its own fields.
#pragma once

#include "platform/core/wintypes.h"

#include <map>
#include <string>
#include <vector>

class EditorEnvironment {
public:
    virtual ~EditorEnvironment() = default;
    // A profile string with the machine-wide fallback; empty when missing.
    virtual std::string GetProfileString(const std::string& section, const std::string& entry);
    virtual std::string LoadString(UINT id);
    virtual void MessageBox(UINT id);
    virtual std::string RegistryKey() { return registryKey; }

    std::string registryKey = "Vantrel";
    std::map<std::string, std::string> profile; // "section\entry" -> value
    std::map<UINT, std::string> strings;
    std::vector<UINT> messages; // every message box shown, in order
};

EditorEnvironment& GetEditorEnvironment();
void SetEditorEnvironment(EditorEnvironment* env); // not owned; null restores the default
