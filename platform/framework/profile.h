// Where the application profile lives. The application reads and writes its
// settings through this interface; the settings store of the platform plugs
// in behind it, and a memory store serves until one is set.
#pragma once

#include "platform/core/cstring.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

class CProfileStore {
public:
    virtual ~CProfileStore() = default;
    // key: the full key path below the user's root, e.g. "Software\Maker\App\Settings".
    virtual bool GetInt(const CString& key, const CString& name, DWORD& out) = 0;
    virtual bool GetString(const CString& key, const CString& name, CString& out) = 0;
    virtual bool GetBinary(const CString& key, const CString& name, std::vector<BYTE>& out) = 0;
    virtual bool WriteInt(const CString& key, const CString& name, DWORD value) = 0;
    // A null value deletes the entry; a null name deletes the whole key.
    virtual bool WriteString(const CString& key, const LPCTSTR name, LPCTSTR value) = 0;
    virtual bool WriteBinary(const CString& key, const CString& name, const BYTE* data, UINT size) = 0;
};

class CMemoryProfileStore : public CProfileStore {
public:
    bool GetInt(const CString& key, const CString& name, DWORD& out) override;
    bool GetString(const CString& key, const CString& name, CString& out) override;
    bool GetBinary(const CString& key, const CString& name, std::vector<BYTE>& out) override;
    bool WriteInt(const CString& key, const CString& name, DWORD value) override;
    bool WriteString(const CString& key, LPCTSTR name, LPCTSTR value) override;
    bool WriteBinary(const CString& key, const CString& name, const BYTE* data, UINT size) override;

private:
    struct Value {
        int kind = 0; // 1 int, 2 string, 3 binary
        DWORD i = 0;
        CString s;
        std::vector<BYTE> b;
    };
    std::map<std::pair<std::string, std::string>, Value> m_values;
};
