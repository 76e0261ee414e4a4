// What the document layer asks of the running editor: its settings, its texts
// and its message boxes, through one object. This base answers from memory
// (the settings a test writes, the texts it gives, the message boxes it
// records); the running editor installs one over its profile, its string table
// and real message boxes (SetEditorServices, once at start-up).
#pragma once

#include "platform/core/cstring.h"

#include <map>
#include <string>
#include <vector>

// The registry key used while the application has not chosen one.
constexpr const char* kDefaultRegistryKey = "Vantrel";

class CEditorServices {
public:
    virtual ~CEditorServices() = default;

    // The user's settings. An absent value reads as the default (numbers) or
    // the empty string.
    virtual int GetInt(LPCTSTR section, LPCTSTR key, int defaultValue);
    virtual void WriteInt(LPCTSTR section, LPCTSTR key, int value);
    virtual CString GetString(LPCTSTR section, LPCTSTR key);
    virtual void WriteString(LPCTSTR section, LPCTSTR key, const CString& value);
    // A setting with the machine-wide fallback; empty when missing.
    virtual std::string GetProfileString(const std::string& section, const std::string& entry);
    // The application profile's registry key, or kDefaultRegistryKey when none is set.
    virtual std::string RegistryKey();

    // A text given in `strings` wins; else the string table's; else empty.
    virtual std::string LoadString(UINT id);
    // Records the message in `messages`; the base also prints it on stderr.
    virtual void MessageBox(UINT id);

    // The in-memory settings.
    void Clear() { m_entries.clear(); }
    bool Has(LPCTSTR section, LPCTSTR key) const;

    std::map<UINT, std::string> strings;
    std::vector<UINT> messages; // every message box shown, in order

private:
    struct Entry {
        CString section, key, value;
    };
    const Entry* Find(LPCTSTR section, LPCTSTR key) const;
    std::vector<Entry> m_entries;
};

// The editor services in force (zv::CurrentServices()); never null: without
// one installed, an in-memory one owned by the current services answers.
CEditorServices& EditorServices();
// Not owned; null restores the in-memory one.
void SetEditorServices(CEditorServices* services);
