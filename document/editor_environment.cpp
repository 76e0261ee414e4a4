/*
 * Answers profile and string lookups from maps in memory, records message boxes and prints them to
 * stderr, and hands out the current environment, which is the built-in one until another is set.
 */
#include "document/editor_environment.h"

#include <cstdio>

// Section "Settings" with entry "UserName" is looked up as "Settings\UserName". Using find keeps a
// miss from adding an empty entry.
std::string EditorEnvironment::GetProfileString(const std::string& section,
                                                const std::string& entry) {
    auto it = profile.find(section + "\\" + entry);
    return it == profile.end() ? std::string() : it->second;
}

std::string EditorEnvironment::LoadString(UINT id) {
    auto it = strings.find(id);
    return it == strings.end() ? std::string() : it->second;
}

void EditorEnvironment::MessageBox(UINT id) {
    messages.push_back(id);
    std::fprintf(stderr, "message %u: %s\n", id, LoadString(id).c_str());
}

namespace {
EditorEnvironment g_default;
EditorEnvironment* g_env = nullptr;
} // namespace

EditorEnvironment& GetEditorEnvironment() { return g_env ? *g_env : g_default; }
void SetEditorEnvironment(EditorEnvironment* env) { g_env = env; }
