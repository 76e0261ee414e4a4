// The editor services over the application profile (AfxGetProfile()): the
// settings and the registry key come from the settings store; texts and
// message boxes are the base's until a program with a user interface
// overrides them.
#pragma once

#include "platform/core/editor_services.h"

class CProfileEditorServices : public CEditorServices {
public:
    int GetInt(LPCTSTR section, LPCTSTR key, int defaultValue) override;
    void WriteInt(LPCTSTR section, LPCTSTR key, int value) override;
    CString GetString(LPCTSTR section, LPCTSTR key) override;
    void WriteString(LPCTSTR section, LPCTSTR key, const CString& value) override;
    std::string GetProfileString(const std::string& section, const std::string& entry) override;
    std::string RegistryKey() override;
};
