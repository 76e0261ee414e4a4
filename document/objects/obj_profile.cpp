#include "document/objects/obj_profile.h"

#include <cstdlib>

CObjMemoryProfile::Entry* CObjMemoryProfile::Find(LPCTSTR section, LPCTSTR key) {
    for (Entry& e : m_entries)
        if (e.section.CompareNoCase(section) == 0 && e.key.CompareNoCase(key) == 0)
            return &e;
    return nullptr;
}

const CObjMemoryProfile::Entry* CObjMemoryProfile::Find(LPCTSTR section, LPCTSTR key) const {
    return const_cast<CObjMemoryProfile*>(this)->Find(section, key);
}

int CObjMemoryProfile::GetInt(LPCTSTR section, LPCTSTR key, int defaultValue) {
    const Entry* e = Find(section, key);
    if (!e || e->value.IsEmpty())
        return defaultValue;
    return int(std::strtol(e->value, nullptr, 10));
}

void CObjMemoryProfile::WriteInt(LPCTSTR section, LPCTSTR key, int value) {
    CString s;
    s.Format("%d", value);
    WriteString(section, key, s);
}

CString CObjMemoryProfile::GetString(LPCTSTR section, LPCTSTR key) {
    const Entry* e = Find(section, key);
    return e ? e->value : CString();
}

void CObjMemoryProfile::WriteString(LPCTSTR section, LPCTSTR key, const CString& value) {
    if (Entry* e = Find(section, key))
        e->value = value;
    else
        m_entries.push_back(Entry{CString(section), CString(key), value});
}

void CObjMemoryProfile::Clear() { m_entries.clear(); }

bool CObjMemoryProfile::Has(LPCTSTR section, LPCTSTR key) const {
    return Find(section, key) != nullptr;
}

namespace {
IObjProfile*& Installed() {
    static IObjProfile* profile = nullptr;
    return profile;
}
} // namespace

IObjProfile* GetObjProfile() {
    if (IObjProfile* p = Installed())
        return p;
    static CObjMemoryProfile memory;
    return &memory;
}

void SetObjProfile(IObjProfile* profile) { Installed() = profile; }

COLORREF ReadObjProfileColor(IObjProfile* profile, LPCTSTR section, LPCTSTR key,
                             COLORREF defaultColor) {
    CString text = profile->GetString(section, key);
    if (text.IsEmpty())
        return defaultColor;
    // Up to three numbers separated by commas; a place without a number is 0.
    int values[3] = {0, 0, 0};
    const char* s = text;
    for (int i = 0; i < 3 && *s; ++i) {
        char* end = nullptr;
        long v = std::strtol(s, &end, 10);
        if (end != s)
            values[i] = int(v);
        s = end;
        while (*s && *s != ',')
            ++s;
        if (*s == ',')
            ++s;
    }
    return RGB(BYTE(values[0] & 0xFF), BYTE(values[1] & 0xFF), BYTE(values[2] & 0xFF));
}

void WriteObjProfileColor(IObjProfile* profile, LPCTSTR section, LPCTSTR key, COLORREF color) {
    CString s;
    s.Format("%d,%d,%d", GetRValue(color), GetGValue(color), GetBValue(color));
    profile->WriteString(section, key, s);
}
