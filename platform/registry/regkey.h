// A small owning wrapper over the registry-style functions: the key is closed when
// the object goes away. Results are the same error numbers as the functions.
#pragma once

#include "platform/core/cstring.h"
#include "platform/registry/winreg.h"

#include <string>
#include <vector>

class CRegKey {
public:
    CRegKey() = default;
    explicit CRegKey(HKEY key) : m_key(key) {}
    CRegKey(CRegKey&& other) noexcept : m_key(other.Detach()) {}
    CRegKey& operator=(CRegKey&& other) noexcept;
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;
    ~CRegKey() { Close(); }

    LONG Open(HKEY parent, LPCTSTR subKey, REGSAM access = KEY_READ | KEY_WRITE);
    LONG Create(HKEY parent, LPCTSTR subKey, REGSAM access = KEY_READ | KEY_WRITE,
                DWORD* disposition = nullptr);
    LONG Close();
    HKEY Detach();
    // Takes ownership of an open key (closing the one held before).
    void Attach(HKEY key) {
        Close();
        m_key = key;
    }
    HKEY Handle() const { return m_key; }
    operator HKEY() const { return m_key; }
    bool IsOpen() const { return m_key != nullptr; }

    // Any type, raw bytes.
    LONG QueryValue(LPCTSTR name, DWORD& type, std::string& data) const;
    // REG_DWORD of four bytes; ERROR_INVALID_PARAMETER (value left) for another type.
    LONG QueryDWORDValue(LPCTSTR name, DWORD& value) const;
    // REG_SZ or REG_EXPAND_SZ, up to the first NUL; ERROR_INVALID_PARAMETER for another type.
    LONG QueryStringValue(LPCTSTR name, CString& value) const;
    // Any type, raw bytes.
    LONG QueryBinaryValue(LPCTSTR name, std::vector<BYTE>& value) const;

    LONG SetDWORDValue(LPCTSTR name, DWORD value);
    // Writes the string with its terminating NUL.
    LONG SetStringValue(LPCTSTR name, LPCTSTR value, DWORD type = REG_SZ);
    LONG SetBinaryValue(LPCTSTR name, const void* data, DWORD size);

    LONG DeleteValue(LPCTSTR name);
    // A subkey without subkeys of its own.
    LONG DeleteSubKey(LPCTSTR subKey);
    // A subkey with everything below it.
    LONG RecurseDeleteKey(LPCTSTR subKey);

    // Names in enumeration order (empty on any failure).
    std::vector<CString> SubKeyNames() const;
    std::vector<CString> ValueNames() const;

private:
    HKEY m_key = nullptr;
};
