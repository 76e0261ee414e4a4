/*
 * Implements the registry calls on top of a store that holds one key tree per root. A handle is
 * only a number that looks up a root, a path and access rights in a process-wide table, never a
 * pointer into a tree. Calls first turn the handle into a private copy of that record, then run a
 * callback inside the store's Read or Modify, where the path is looked up afresh. Modify callbacks
 * report through their changed flag whether the tree was altered, separately from the error number
 * they return. RegOpenKeyEx and RegCreateKeyEx add table entries, and RegCloseKey removes them.
 */
#include "platform/registry/winreg.h"

#include "platform/registry/settingsstore.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

using zv::settings::KeyNode;
using zv::settings::Root;
using zv::settings::SplitKeyPath;
using zv::settings::Store;

namespace {

// An open key: which root, the path below it, and the rights it was opened with.
// The path is resolved again on every call, so a key deleted by another process
// answers ERROR_KEY_DELETED instead of touching stale memory.
struct OpenKey {
    Root root;
    // Components from the root down, empty for the root itself. Since the key is found by name, a
    // handle whose key was deleted works again once a key of the same path is created.
    std::vector<std::string> path;
    REGSAM access;
};

// Guards both the table and the counter. It is held just for the lookup, insert or erase, not
// while a store callback runs.
std::mutex g_handlesMutex;
std::unordered_map<HKEY, OpenKey> g_handles;
// Grows by 4 per handle (0x10000, 0x10004, ...), so a closed number is not handed out again, and
// multiples of 4 cannot equal the root constants, which end in 1 and 2.
uintptr_t g_nextHandle = 0x10000;

// Any one of these bits makes an open count as writing. KEY_WRITE (0x20006) shares 0x6 with the
// mask, while KEY_READ (0x20019) shares nothing and so opens under a read-only root.
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | 0x10000;

bool Resolve(HKEY hKey, OpenKey& out) {
    if (hKey == HKEY_CURRENT_USER) {
        // Root handles are not in the table and carry full rights, so the access tests in the
        // calls below let them through and the store has to decide whether the root is writable.
        out = {Root::User, {}, KEY_ALL_ACCESS};
        return true;
    }
    if (hKey == HKEY_LOCAL_MACHINE) {
        out = {Root::Machine, {}, KEY_ALL_ACCESS};
        return true;
    }
    std::lock_guard<std::mutex> lock(g_handlesMutex);
    auto it = g_handles.find(hKey);
    if (it == g_handles.end())
        return false;
    // Copied under the lock, so the caller can go on without it even if another thread closes the
    // handle meanwhile.
    out = it->second;
    return true;
}

HKEY NewHandle(OpenKey key) {
    std::lock_guard<std::mutex> lock(g_handlesMutex);
    HKEY h = reinterpret_cast<HKEY>(g_nextHandle);
    g_nextHandle += 4;
    g_handles.emplace(h, std::move(key));
    return h;
}

// Base key plus a relative path; false when the relative path is malformed.
bool Combine(const OpenKey& base, LPCTSTR subKey, std::vector<std::string>& out) {
    std::vector<std::string> rel;
    if (!SplitKeyPath(subKey ? subKey : "", rel))
        return false;
    // Base {"A"} with "B\C" gives {"A", "B", "C"}; a null or empty subKey gives the base path
    // itself. A malformed path leaves out untouched.
    out = base.path;
    out.insert(out.end(), rel.begin(), rel.end());
    return true;
}

// The node of a path, or null. Also answers whether the base key itself exists.
const KeyNode* FindConst(const KeyNode& root, const std::vector<std::string>& path) {
    // Find exists only in non-const form. Returning a const node keeps Read callbacks from
    // changing the tree through it.
    return const_cast<KeyNode&>(root).Find(path);
}

std::string ValueName(LPCTSTR name) {
    return name ? std::string(name) : std::string();
}

// Copies a name into a caller's buffer of *cch bytes (NUL included).
LONG CopyName(const std::string& name, LPTSTR buf, LPDWORD cch) {
    if (!buf || !cch)
        return ERROR_INVALID_PARAMETER;
    // "abc" needs *cch of at least 4 and returns 3. When the buffer is too small, *cch keeps the
    // caller's value, unlike the size in CopyData.
    if (name.size() + 1 > *cch) {
        return ERROR_MORE_DATA;
    }
    std::memcpy(buf, name.data(), name.size());
    buf[name.size()] = '\0';
    *cch = DWORD(name.size());
    return ERROR_SUCCESS;
}

LONG CopyData(const std::string& data, BYTE* buf, LPDWORD cb) {
    // With neither buffer nor size the caller wants no data, for instance only the type, and that
    // succeeds.
    if (!cb)
        return buf ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    DWORD need = DWORD(data.size());
    if (buf && *cb < need) {
        *cb = need;
        return ERROR_MORE_DATA;
    }
    if (buf && need)
        std::memcpy(buf, data.data(), need);
    *cb = need;
    return ERROR_SUCCESS;
}

} // namespace

LONG RegOpenKeyEx(HKEY hKey, LPCTSTR subKey, DWORD, REGSAM samDesired, PHKEY result) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    OpenKey base;
    if (!Resolve(hKey, base))
        return ERROR_INVALID_HANDLE;
    OpenKey key{base.root, {}, samDesired};
    if (!Combine(base, subKey, key.path))
        return ERROR_BAD_PATHNAME;
    Store& store = Store::Get(base.root);
    LONG rc = store.Read([&](const KeyNode& root) -> LONG {
        // Testing the base first separates a handle whose own key is gone from a subkey that was
        // never there.
        if (!FindConst(root, base.path))
            return ERROR_KEY_DELETED;
        return FindConst(root, key.path) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
    if (rc != ERROR_SUCCESS)
        return rc;
    // Comes after the existence test, so a missing key answers ERROR_FILE_NOT_FOUND even under a
    // read-only root. RegCreateKeyEx relies on that answer to go on to creation.
    if ((samDesired & kWriteRights) && !store.CanWrite())
        return ERROR_ACCESS_DENIED;
    *result = NewHandle(std::move(key));
    return ERROR_SUCCESS;
}

LONG RegCreateKeyEx(HKEY hKey, LPCTSTR subKey, DWORD, LPTSTR, DWORD, REGSAM samDesired, void*,
                    PHKEY result, LPDWORD disposition) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    OpenKey base;
    if (!Resolve(hKey, base))
        return ERROR_INVALID_HANDLE;
    OpenKey key{base.root, {}, samDesired};
    if (!Combine(base, subKey, key.path))
        return ERROR_BAD_PATHNAME;
    Store& store = Store::Get(base.root);
    // An existing key is only opened, so a read-only root still serves it.
    LONG rc = RegOpenKeyEx(hKey, subKey, 0, samDesired, result);
    // Only a missing key leads to creation; success and every other error are final here.
    if (rc != ERROR_FILE_NOT_FOUND) {
        if (rc == ERROR_SUCCESS && disposition)
            *disposition = REG_OPENED_EXISTING_KEY;
        return rc;
    }
    bool created = false;
    rc = store.Modify([&](KeyNode& root, bool& changed) -> LONG {
        KeyNode* node = root.Find(base.path);
        if (!node)
            return ERROR_KEY_DELETED;
        // Starts below the base, so a deleted base is not silently recreated. With base {"A"} and
        // "B\C" where B exists, B is merely stepped through and C sets created.
        for (size_t i = base.path.size(); i < key.path.size(); ++i) {
            bool made = false;
            node = &node->AddChild(key.path[i], &made);
            created = created || made;
        }
        // Stays false if the key appeared between the open attempt and this callback; the caller
        // then gets REG_OPENED_EXISTING_KEY.
        changed = created;
        return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS)
        return rc;
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = NewHandle(std::move(key));
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY hKey) {
    if (hKey == HKEY_CURRENT_USER || hKey == HKEY_LOCAL_MACHINE)
        return ERROR_SUCCESS;
    std::lock_guard<std::mutex> lock(g_handlesMutex);
    return g_handles.erase(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueEx(HKEY hKey, LPCTSTR valueName, LPDWORD, LPDWORD type, BYTE* data,
                     LPDWORD cbData) {
    OpenKey key;
    if (!Resolve(hKey, key))
        return ERROR_INVALID_HANDLE;
    if (!(key.access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    if (data && !cbData)
        return ERROR_INVALID_PARAMETER;
    return Store::Get(key.root).Read([&](const KeyNode& root) -> LONG {
        const KeyNode* node = FindConst(root, key.path);
        if (!node)
            return ERROR_KEY_DELETED;
        const zv::settings::Value* v = node->FindValue(ValueName(valueName));
        if (!v)
            return ERROR_FILE_NOT_FOUND;
        // Set before the data is copied, so the type arrives even with ERROR_MORE_DATA.
        if (type)
            *type = v->type;
        return CopyData(v->data, data, cbData);
    });
}

LONG RegSetValueEx(HKEY hKey, LPCTSTR valueName, DWORD, DWORD type, const BYTE* data,
                   DWORD cbData) {
    OpenKey key;
    if (!Resolve(hKey, key))
        return ERROR_INVALID_HANDLE;
    if (!(key.access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    if (!data && cbData)
        return ERROR_INVALID_PARAMETER;
    std::string name = ValueName(valueName);
    // Counted in bytes without the NUL: 16383 passes, 16384 is refused.
    if (name.size() > 16383)
        return ERROR_INVALID_PARAMETER;
    std::string bytes(reinterpret_cast<const char*>(data), data ? cbData : 0);
    return Store::Get(key.root).Modify([&](KeyNode& root, bool& changed) -> LONG {
        KeyNode* node = root.Find(key.path);
        if (!node)
            return ERROR_KEY_DELETED;
        // Writing an identical value reports no change to the store but still succeeds for the
        // caller.
        changed = node->SetValue(name, type, bytes);
        return ERROR_SUCCESS;
    });
}

LONG RegEnumKeyEx(HKEY hKey, DWORD index, LPTSTR name, LPDWORD cchName, LPDWORD, LPTSTR, LPDWORD,
                  void*) {
    OpenKey key;
    if (!Resolve(hKey, key))
        return ERROR_INVALID_HANDLE;
    if (!(key.access & KEY_ENUMERATE_SUB_KEYS))
        return ERROR_ACCESS_DENIED;
    return Store::Get(key.root).Read([&](const KeyNode& root) -> LONG {
        const KeyNode* node = FindConst(root, key.path);
        if (!node)
            return ERROR_KEY_DELETED;
        // The index applies to the tree as it is during this call. Deleting subkey 0 moves subkey
        // 1 into its place, so a loop that deletes as it goes must keep asking for index 0.
        const KeyNode* child = node->ChildAt(index);
        if (!child)
            return ERROR_NO_MORE_ITEMS;
        return CopyName(child->Name(), name, cchName);
    });
}

LONG RegEnumValue(HKEY hKey, DWORD index, LPTSTR valueName, LPDWORD cchValueName, LPDWORD,
                  LPDWORD type, BYTE* data, LPDWORD cbData) {
    OpenKey key;
    if (!Resolve(hKey, key))
        return ERROR_INVALID_HANDLE;
    if (!(key.access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    if (data && !cbData)
        return ERROR_INVALID_PARAMETER;
    return Store::Get(key.root).Read([&](const KeyNode& root) -> LONG {
        const KeyNode* node = FindConst(root, key.path);
        if (!node)
            return ERROR_KEY_DELETED;
        if (index >= node->Values().size())
            return ERROR_NO_MORE_ITEMS;
        const zv::settings::Value& v = node->Values()[index];
        // The name goes first and overwrites *cchValueName. If the data then does not fit, the
        // caller must restore that size before retrying: after "abc" it holds 3, and the retry
        // needs 4.
        if (LONG rc = CopyName(v.name, valueName, cchValueName); rc != ERROR_SUCCESS)
            return rc;
        if (type)
            *type = v.type;
        return CopyData(v.data, data, cbData);
    });
}

static LONG DeleteKey(HKEY hKey, LPCTSTR subKey, bool tree) {
    OpenKey base;
    if (!Resolve(hKey, base))
        return ERROR_INVALID_HANDLE;
    std::vector<std::string> path;
    if (!Combine(base, subKey, path))
        return ERROR_BAD_PATHNAME;
    // Only a null subKey empties the key in place. An empty string names the key itself, which is
    // then removed along with its contents.
    bool emptyOnly = tree && !subKey;
    if (path.empty() && !emptyOnly)
        return ERROR_ACCESS_DENIED; // a root cannot go
    return Store::Get(base.root).Modify([&](KeyNode& root, bool& changed) -> LONG {
        if (!root.Find(base.path))
            return ERROR_KEY_DELETED;
        KeyNode* node = root.Find(path);
        if (!node)
            return ERROR_FILE_NOT_FOUND;
        if (emptyOnly) {
            // Must be worked out before the clearing below, which would make it always false.
            changed = node->ChildCount() > 0 || !node->Values().empty();
            node->ClearChildren();
            node->ClearValues();
            return ERROR_SUCCESS;
        }
        if (!tree && node->ChildCount() > 0)
            return ERROR_ACCESS_DENIED;
        // The path has at least one component here, because the empty path was refused or handled
        // above. The parent must exist since the node was just found through it, so the lookup
        // needs no null test.
        std::vector<std::string> parentPath(path.begin(), path.end() - 1);
        root.Find(parentPath)->RemoveChild(path.back());
        changed = true;
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteKey(HKEY hKey, LPCTSTR subKey) {
    // Null is refused here because DeleteKey would take it to mean the key behind hKey.
    if (!subKey)
        return ERROR_INVALID_PARAMETER;
    return DeleteKey(hKey, subKey, false);
}

LONG RegDeleteTree(HKEY hKey, LPCTSTR subKey) {
    return DeleteKey(hKey, subKey, true);
}

LONG RegDeleteValue(HKEY hKey, LPCTSTR valueName) {
    OpenKey key;
    if (!Resolve(hKey, key))
        return ERROR_INVALID_HANDLE;
    if (!(key.access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    std::string name = ValueName(valueName);
    return Store::Get(key.root).Modify([&](KeyNode& root, bool& changed) -> LONG {
        KeyNode* node = root.Find(key.path);
        if (!node)
            return ERROR_KEY_DELETED;
        // One result serves both purposes: a missing value means no change and
        // ERROR_FILE_NOT_FOUND.
        changed = node->DeleteValue(name);
        return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}
