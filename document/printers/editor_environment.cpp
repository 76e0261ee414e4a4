/*
 * Answers the printer model's requests for profile values, texts and message boxes through one
 * replaceable environment object, falling back to a built-in one.
 */
#include "document/printers/editor_environment.h"

#include "platform/registry/profile.h"

#include <cstdio>

std::string EditorEnvironment::GetProfileString(const std::string& section,
                                                const std::string& entry) {
    return AfxGetProfile().GetProfileStringEx(section.c_str(), entry.c_str(), "").str();
}

std::string EditorEnvironment::RegistryKey() {
    const CString& key = AfxGetProfile().GetRegistryKey();
    return key.IsEmpty() ? std::string(kDefaultRegistryKey) : key.str();
}

std::string EditorEnvironment::LoadString(UINT id) {
    auto it = strings.find(id);
    // An unknown id gives an empty string, and find adds no entry to the map.
    return it == strings.end() ? std::string() : it->second;
}

void EditorEnvironment::MessageBox(UINT id) {
    messages.push_back(id);
    // LoadString is virtual, so a derived environment's texts appear here too.
    std::fprintf(stderr, "message %u: %s\n", id, LoadString(id).c_str());
}

namespace {
EditorEnvironment g_default;
EditorEnvironment* g_env = nullptr;
} // namespace

EditorEnvironment& GetEditorEnvironment() {
    return g_env ? *g_env : g_default;
}
void SetEditorEnvironment(EditorEnvironment* env) {
    g_env = env;
}
