// The part of the settings store that printers live in. The spooler reads the
// installed label printers from it, the editor reads the driver keys ("Info
// Dll") from it, and the registration of a virtual label printer writes both.
// The store is the platform's registry (platform/registry): machine-wide keys
// under HKEY_LOCAL_MACHINE, the per-user default printer under
// HKEY_CURRENT_USER. Tests re-root it through ZV_USER_SETTINGS_DIR and
// ZV_MACHINE_SETTINGS_DIR.
#pragma once

#include "platform/core/wintypes.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

enum class StoreRoot { Machine, User };

class PrinterSettingsStore {
public:
    virtual ~PrinterSettingsStore() = default;
    // Names of the direct subkeys of `key`, in the store's enumeration order;
    // empty when the key is missing.
    virtual std::vector<std::string> EnumSubkeys(StoreRoot root, const std::string& key) const = 0;
    virtual bool KeyExists(StoreRoot root, const std::string& key) const = 0;
    virtual std::optional<std::string> ReadString(StoreRoot root, const std::string& key,
                                                  const std::string& value) const = 0;
    virtual std::optional<DWORD> ReadDword(StoreRoot root, const std::string& key,
                                           const std::string& value) const = 0;
    // Writes create the key and its parents. FALSE when the root cannot be
    // written (the machine-wide settings need the administrator).
    virtual bool WriteString(StoreRoot root, const std::string& key, const std::string& value,
                             const std::string& data) = 0;
    virtual bool WriteDword(StoreRoot root, const std::string& key, const std::string& value,
                            DWORD data) = 0;
    // Deletes the key with everything below it; FALSE when it was missing or
    // could not be deleted.
    virtual bool DeleteKey(StoreRoot root, const std::string& key) = 0;
    // TRUE when this process may change the root.
    virtual bool CanWrite(StoreRoot root) const = 0;
};

// The printer settings over the platform's registry functions.
class RegistrySettingsStore : public PrinterSettingsStore {
public:
    std::vector<std::string> EnumSubkeys(StoreRoot root, const std::string& key) const override;
    bool KeyExists(StoreRoot root, const std::string& key) const override;
    std::optional<std::string> ReadString(StoreRoot root, const std::string& key,
                                          const std::string& value) const override;
    std::optional<DWORD> ReadDword(StoreRoot root, const std::string& key,
                                   const std::string& value) const override;
    bool WriteString(StoreRoot root, const std::string& key, const std::string& value,
                     const std::string& data) override;
    bool WriteDword(StoreRoot root, const std::string& key, const std::string& value,
                    DWORD data) override;
    bool DeleteKey(StoreRoot root, const std::string& key) override;
    bool CanWrite(StoreRoot root) const override;
};

// The process-wide store the printing code uses. Never null: the registry
// store unless a test installed another.
std::shared_ptr<PrinterSettingsStore> GetPrinterSettingsStore();
// Null restores the registry store.
void SetPrinterSettingsStore(std::shared_ptr<PrinterSettingsStore> store);

// The spooler's printer keys: one subkey per installed printer below this
// machine-wide key, with the values "Printer Driver" (the driver name, which
// names the driver key), "Port" ("FOLDER:<path>" or "QUEUE:<cups queue>"),
// "Attributes" (PRINTER_ATTRIBUTE_ bits) and, for the virtual label printer,
// "Info Dll" (the printer information library it answers capabilities from).
constexpr const char* kPrintersKey = "System\\CurrentControlSet\\Control\\Print\\Printers";
constexpr const char* kPrinterDriverValue = "Printer Driver";
constexpr const char* kPortValue = "Port";
constexpr const char* kAttributesValue = "Attributes";
constexpr const char* kInfoDllValue = "Info Dll";
// The per-user default printer: value "Default" of this user key.
constexpr const char* kDefaultPrinterKey = "Printers";
constexpr const char* kDefaultPrinterValue = "Default";

// The machine-wide driver key of a label printer driver below "SOFTWARE":
// "<registry key>\Zelvo\Driver\3.0\<driver name>" ("Info Dll" names its
// printer information library). An empty driver name gives the parent key.
std::string LabelDriverKeyPath(const std::string& registryKey, const std::string& driverName);
