/*
 * Owns one registry handle at a time and turns the raw calls into typed reads, writes and
 * listings. Open and Create replace the held key only after the new one was obtained. The typed
 * readers all go through QueryValue for the bytes and then check or trim them. The result codes of
 * the underlying functions are handed back unchanged.
 */
#include "platform/registry/regkey.h"

#include <cstring>

// The self check matters: Close() would otherwise release the very key that Detach() is about to
// hand over.
CRegKey& CRegKey::operator=(CRegKey&& other) noexcept {
    if (this != &other) {
        Close();
        m_key = other.Detach();
    }
    return *this;
}

// The old key is closed only after success, so a failed call leaves the object as it was, and
// parent may be the key this object holds.
LONG CRegKey::Open(HKEY parent, LPCTSTR subKey, REGSAM access) {
    HKEY key = nullptr;
    LONG rc = RegOpenKeyEx(parent, subKey, 0, access, &key);
    if (rc == ERROR_SUCCESS) {
        Close();
        m_key = key;
    }
    return rc;
}

LONG CRegKey::Create(HKEY parent, LPCTSTR subKey, REGSAM access, DWORD* disposition) {
    HKEY key = nullptr;
    LONG rc = RegCreateKeyEx(parent, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                             &key, disposition);
    if (rc == ERROR_SUCCESS) {
        Close();
        m_key = key;
    }
    return rc;
}

LONG CRegKey::Close() {
    if (!m_key)
        return ERROR_SUCCESS;
    LONG rc = RegCloseKey(m_key);
    // Cleared even when closing fails, so the destructor does not close the same handle twice.
    m_key = nullptr;
    return rc;
}

HKEY CRegKey::Detach() {
    HKEY key = m_key;
    m_key = nullptr;
    return key;
}

LONG CRegKey::QueryValue(LPCTSTR name, DWORD& type, std::string& data) const {
    // The value may change between asking its size and reading it; ask again then.
    for (;;) {
        // Reset on each pass, because the calls write the actual size into it.
        DWORD size = 0;
        LONG rc = RegQueryValueEx(m_key, name, nullptr, &type, nullptr, &size);
        if (rc != ERROR_SUCCESS)
            return rc;
        data.assign(size, '\0');
        rc = RegQueryValueEx(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                             &size);
        if (rc == ERROR_MORE_DATA)
            continue;
        // The value may have shrunk between the two calls, so the zero padding beyond the bytes
        // read is cut off.
        if (rc == ERROR_SUCCESS)
            data.resize(size);
        return rc;
    }
}

LONG CRegKey::QueryDWORDValue(LPCTSTR name, DWORD& value) const {
    DWORD type = 0;
    std::string data;
    LONG rc = QueryValue(name, type, data);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (type != REG_DWORD || data.size() != 4)
        return ERROR_INVALID_PARAMETER;
    std::memcpy(&value, data.data(), 4);
    return ERROR_SUCCESS;
}

LONG CRegKey::QueryStringValue(LPCTSTR name, CString& value) const {
    DWORD type = 0;
    std::string data;
    LONG rc = QueryValue(name, type, data);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return ERROR_INVALID_PARAMETER;
    // Data without a NUL is taken whole; "ab", NUL, "cd" gives "ab". REG_EXPAND_SZ text is
    // returned without expanding its variables.
    size_t nul = data.find('\0');
    if (nul != std::string::npos)
        data.resize(nul);
    value = CString(std::move(data));
    return ERROR_SUCCESS;
}

LONG CRegKey::QueryBinaryValue(LPCTSTR name, std::vector<BYTE>& value) const {
    DWORD type = 0;
    std::string data;
    LONG rc = QueryValue(name, type, data);
    if (rc == ERROR_SUCCESS)
        value.assign(data.begin(), data.end());
    return rc;
}

LONG CRegKey::SetDWORDValue(LPCTSTR name, DWORD value) {
    return RegSetValueEx(m_key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
}

LONG CRegKey::SetStringValue(LPCTSTR name, LPCTSTR value, DWORD type) {
    // Null is written as an empty string, which is one byte of data, the NUL; "abc" takes four.
    if (!value)
        value = "";
    return RegSetValueEx(m_key, name, 0, type, reinterpret_cast<const BYTE*>(value),
                         DWORD(std::strlen(value) + 1));
}

LONG CRegKey::SetBinaryValue(LPCTSTR name, const void* data, DWORD size) {
    return RegSetValueEx(m_key, name, 0, REG_BINARY, static_cast<const BYTE*>(data), size);
}

LONG CRegKey::DeleteValue(LPCTSTR name) {
    return RegDeleteValue(m_key, name);
}
LONG CRegKey::DeleteSubKey(LPCTSTR subKey) {
    return RegDeleteKey(m_key, subKey);
}
LONG CRegKey::RecurseDeleteKey(LPCTSTR subKey) {
    return RegDeleteTree(m_key, subKey);
}

std::vector<CString> CRegKey::SubKeyNames() const {
    std::vector<CString> names;
    char buf[256];
    for (DWORD i = 0;; ++i) {
        // The call replaces the capacity with the name's length, so it must be set again for each
        // index.
        DWORD cch = sizeof buf;
        if (RegEnumKeyEx(m_key, i, buf, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(buf, int(cch));
    }
    return names;
}

// The walk ends at the first result other than success, which is normally the end of the list. A
// name that does not fit the buffer ends it too.
std::vector<CString> CRegKey::ValueNames() const {
    std::vector<CString> names;
    std::string buf(16384, '\0');
    for (DWORD i = 0;; ++i) {
        DWORD cch = DWORD(buf.size());
        if (RegEnumValue(m_key, i, buf.data(), &cch, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        names.emplace_back(buf.data(), int(cch));
    }
    return names;
}
