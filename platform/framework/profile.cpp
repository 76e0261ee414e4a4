/*
 * Keeps profile settings in memory, in a map from a lower-cased (key, name) pair to a typed value.
 * Each write replaces the whole value and records its kind; each read checks that kind first, so a
 * failed read leaves the caller's out as it was. Nothing outlives the store object.
 */
#include "platform/framework/profile.h"

namespace {
// Keys compare as plain byte strings, ignoring ASCII case as the store does.
std::string Lower(const CString& s) {
    CString r(s);
    r.MakeLower();
    return r.str();
}
} // namespace

bool CMemoryProfileStore::GetInt(const CString& key, const CString& name, DWORD& out) {
    auto it = m_values.find({Lower(key), Lower(name)});
    if (it == m_values.end()) return false;
    // A string is read as a decimal number: "42abc" gives 42, and text that does not start with a
    // number gives 0, still with true.
    if (it->second.kind == 1) out = it->second.i;
    else if (it->second.kind == 2) out = DWORD(std::strtoul(it->second.s.c_str(), nullptr, 10));
    else return false;
    return true;
}

bool CMemoryProfileStore::GetString(const CString& key, const CString& name, CString& out) {
    auto it = m_values.find({Lower(key), Lower(name)});
    if (it == m_values.end() || it->second.kind != 2) return false;
    out = it->second.s;
    return true;
}

bool CMemoryProfileStore::GetBinary(const CString& key, const CString& name, std::vector<BYTE>& out) {
    auto it = m_values.find({Lower(key), Lower(name)});
    if (it == m_values.end() || it->second.kind != 3) return false;
    out = it->second.b;
    return true;
}

bool CMemoryProfileStore::WriteInt(const CString& key, const CString& name, DWORD value) {
    Value& v = m_values[{Lower(key), Lower(name)}];
    v = Value{};
    v.kind = 1;
    v.i = value;
    return true;
}

bool CMemoryProfileStore::WriteString(const CString& key, LPCTSTR name, LPCTSTR value) {
    std::string k = Lower(key);
    if (!name) {
        // erase returns the next entry, so the loop goes on without touching a dead iterator. Only
        // the exact key matches; keys below it stay.
        for (auto it = m_values.begin(); it != m_values.end();)
            it = it->first.first == k ? m_values.erase(it) : std::next(it);
        return true;
    }
    if (!value) {
        m_values.erase({k, Lower(name)});
        return true;
    }
    Value& v = m_values[{k, Lower(name)}];
    v = Value{};
    v.kind = 2;
    v.s = value;
    return true;
}

bool CMemoryProfileStore::WriteBinary(const CString& key, const CString& name, const BYTE* data, UINT size) {
    Value& v = m_values[{Lower(key), Lower(name)}];
    v = Value{};
    v.kind = 3;
    // A size of 0 stores an empty entry, which GetBinary still finds.
    v.b.assign(data, data + size);
    return true;
}
