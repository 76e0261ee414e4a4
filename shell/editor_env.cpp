/*
 * Answers text lookups, with an empty string for an id nothing defines, and logs each message id
 * before its box opens.
 */
#include "shell/editor_env.h"

#include "platform/framework/msgbox.h"

std::string CFrameworkEditorEnvironment::LoadString(UINT id) {
    if (auto it = strings.find(id); it != strings.end())
        return it->second;
    CString text;
    return text.LoadString(id) ? text.str() : std::string();
}

void CFrameworkEditorEnvironment::MessageBox(UINT id) {
    messages.push_back(id);
    AfxMessageBox(id, MB_OK | MB_ICONEXCLAMATION, id);
}
