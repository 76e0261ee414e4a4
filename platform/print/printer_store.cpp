/*
 * Reads and writes printer settings as registry values, opening a fresh CRegKey in each method
 * that needs one, so the registry store keeps no state between calls. Reads turn a key or value
 * they cannot get into an empty result, and writes create the key before they set the value. The
 * end of the code holds one process-wide store behind a mutex: the getter builds a registry store
 * on first use, and the setter replaces it for later callers.
 */
#include "platform/print/printer_store.h"

#include "platform/registry/regkey.h"
#include "platform/registry/settingsstore.h"

#include <mutex>

namespace {
HKEY RootKey(StoreRoot root) {
    return root == StoreRoot::Machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}
} // namespace

std::vector<std::string> RegistrySettingsStore::EnumSubkeys(StoreRoot root,
                                                            const std::string& key) const {
    std::vector<std::string> out;
    CRegKey k;
    if (k.Open(RootKey(root), key.c_str(), KEY_READ) != ERROR_SUCCESS)
        return out;
    for (const CString& name : k.SubKeyNames())
        out.push_back(name.str());
    return out;
}

bool RegistrySettingsStore::KeyExists(StoreRoot root, const std::string& key) const {
    CRegKey k;
    return k.Open(RootKey(root), key.c_str(), KEY_READ) == ERROR_SUCCESS;
}

// Both failures, the key and the value, give nullopt. A caller can supply its own default with
// value_or but cannot tell which of the two was missing.
std::optional<std::string> RegistrySettingsStore::ReadString(StoreRoot root, const std::string& key,
                                                             const std::string& value) const {
    CRegKey k;
    if (k.Open(RootKey(root), key.c_str(), KEY_READ) != ERROR_SUCCESS)
        return std::nullopt;
    CString s;
    if (k.QueryStringValue(value.c_str(), s) != ERROR_SUCCESS)
        return std::nullopt;
    return s.str();
}

std::optional<DWORD> RegistrySettingsStore::ReadDword(StoreRoot root, const std::string& key,
                                                      const std::string& value) const {
    CRegKey k;
    if (k.Open(RootKey(root), key.c_str(), KEY_READ) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD v = 0;
    if (k.QueryDWORDValue(value.c_str(), v) != ERROR_SUCCESS)
        return std::nullopt;
    return v;
}

// Create instead of Open, so the first value written for a new printer also makes its key. The &&
// keeps the value from being set on a key that did not open.
bool RegistrySettingsStore::WriteString(StoreRoot root, const std::string& key,
                                        const std::string& value, const std::string& data) {
    CRegKey k;
    return k.Create(RootKey(root), key.c_str()) == ERROR_SUCCESS &&
           k.SetStringValue(value.c_str(), data.c_str()) == ERROR_SUCCESS;
}

bool RegistrySettingsStore::WriteDword(StoreRoot root, const std::string& key,
                                       const std::string& value, DWORD data) {
    CRegKey k;
    return k.Create(RootKey(root), key.c_str()) == ERROR_SUCCESS &&
           k.SetDWORDValue(value.c_str(), data) == ERROR_SUCCESS;
}

bool RegistrySettingsStore::DeleteKey(StoreRoot root, const std::string& key) {
    if (key.empty())
        return false; // never the whole root
    return RegDeleteTree(RootKey(root), key.c_str()) == ERROR_SUCCESS;
}

bool RegistrySettingsStore::CanWrite(StoreRoot root) const {
    return zv::settings::Store::Get(root == StoreRoot::Machine ? zv::settings::Root::Machine
                                                               : zv::settings::Root::User)
        .CanWrite();
}

// With "Foo" and "Bar" the path is SOFTWARE\Foo\Zelvo\Driver\3.0\Bar; with an empty driver name it
// ends at 3.0, without a trailing separator.
std::string LabelDriverKeyPath(const std::string& registryKey, const std::string& driverName) {
    std::string path = "SOFTWARE\\" + registryKey + "\\Zelvo\\Driver\\3.0";
    if (!driverName.empty())
        path += "\\" + driverName;
    return path;
}

namespace {
// Guards only the pointer below. Calls on the store itself run outside this lock.
std::mutex g_storeMutex;
std::shared_ptr<PrinterSettingsStore> g_store;
} // namespace

// The shared_ptr is returned by value, so a caller goes on with the store it got even when
// SetPrinterSettingsStore replaces it meanwhile. After a null was set, the next call here builds a
// new registry store.
std::shared_ptr<PrinterSettingsStore> GetPrinterSettingsStore() {
    std::lock_guard lock(g_storeMutex);
    if (!g_store)
        g_store = std::make_shared<RegistrySettingsStore>();
    return g_store;
}

void SetPrinterSettingsStore(std::shared_ptr<PrinterSettingsStore> store) {
    std::lock_guard lock(g_storeMutex);
    g_store = std::move(store);
}
