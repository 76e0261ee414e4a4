/*
 * Answers settings, texts and message boxes from memory, and selects the object that serves them.
 * Settings sit in a flat list as text; the integer calls convert to and from that text, and reads
 * and writes share Find. EditorServices looks up the installed object on each call and falls back
 * to one owned by the current services, so a reference kept across SetEditorServices still names
 * the earlier object.
 */
#include "platform/core/editor_services.h"

#include "platform/core/services.h"

#include <cstdio>
#include <cstdlib>

namespace {
struct EditorServicesSlot {
    using Value = CEditorServices*;
};
} // namespace

// Section and key both ignore ASCII case. The pointer leads into m_entries, so adding an entry or
// calling Clear invalidates it.
const CEditorServices::Entry* CEditorServices::Find(LPCTSTR section, LPCTSTR key) const {
    for (const Entry& e : m_entries)
        if (e.section.CompareNoCase(section) == 0 && e.key.CompareNoCase(key) == 0)
            return &e;
    return nullptr;
}

bool CEditorServices::Has(LPCTSTR section, LPCTSTR key) const {
    return Find(section, key) != nullptr;
}

int CEditorServices::GetInt(LPCTSTR section, LPCTSTR key, int defaultValue) {
    const Entry* e = Find(section, key);
    if (!e || e->value.IsEmpty())
        return defaultValue;
    // Reads the leading digits: "12px" gives 12, and text without a number gives 0, not the
    // default.
    return int(std::strtol(e->value, nullptr, 10));
}

void CEditorServices::WriteInt(LPCTSTR section, LPCTSTR key, int value) {
    CString s;
    s.Format("%d", value);
    WriteString(section, key, s);
}

CString CEditorServices::GetString(LPCTSTR section, LPCTSTR key) {
    const Entry* e = Find(section, key);
    return e ? e->value : CString();
}

void CEditorServices::WriteString(LPCTSTR section, LPCTSTR key, const CString& value) {
    // An existing entry keeps the spelling of its section and key from the first write.
    if (const Entry* e = Find(section, key))
        const_cast<Entry*>(e)->value = value;
    else
        m_entries.push_back(Entry{CString(section), CString(key), value});
}

std::string CEditorServices::GetProfileString(const std::string& section,
                                              const std::string& entry) {
    return GetString(section.c_str(), entry.c_str()).str();
}

std::string CEditorServices::RegistryKey() {
    return kDefaultRegistryKey;
}

std::string CEditorServices::LoadString(UINT id) {
    // An entry in strings wins even when its text is empty.
    if (auto it = strings.find(id); it != strings.end())
        return it->second;
    CString text;
    return text.LoadString(id) ? text.str() : std::string();
}

void CEditorServices::MessageBox(UINT id) {
    messages.push_back(id);
    std::fprintf(stderr, "message %u: %s\n", id, LoadString(id).c_str());
}

CEditorServices& EditorServices() {
    zv::Services& services = zv::CurrentServices();
    if (CEditorServices* installed = services.Get<EditorServicesSlot>())
        return *installed;
    return services.Own<CEditorServices>();
}

void SetEditorServices(CEditorServices* services) {
    zv::CurrentServices().Set<EditorServicesSlot>(services);
}
