// The running editor's answers to the printer code's questions: texts from
// the resource library's string table and message boxes of the framework.
// Profile values and the registry key come from the application profile, as
// in the default environment.
#pragma once

#include "document/printers/editor_environment.h"

class CFrameworkEditorEnvironment : public EditorEnvironment {
public:
    // A text the environment was given (tests) wins; else the string table's.
    std::string LoadString(UINT id) override;
    // Shows the string as a message box (OK, the prompt's id as its help context).
    void MessageBox(UINT id) override;
};
