// The part of the settings store that printers live in. The spooler reads the
// installed label printers from it, the editor reads the driver keys ("Info
// Dll") from it. Until the settings store library is wired in, an in-memory
// store serves; tests give each run a fresh one.
#pragma once

#include "platform/core/wintypes.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

enum class StoreRoot { Machine, User };

class PrinterSettingsStore {
public:
    virtual ~PrinterSettingsStore() = default;
    // Names of the direct subkeys of `key`, in a stable order; empty when the key is missing.
    virtual std::vector<std::string> EnumSubkeys(StoreRoot root, const std::string& key) const = 0;
    virtual bool KeyExists(StoreRoot root, const std::string& key) const = 0;
    virtual std::optional<std::string> ReadString(StoreRoot root, const std::string& key,
                                                  const std::string& value) const = 0;
    virtual std::optional<DWORD> ReadDword(StoreRoot root, const std::string& key,
                                           const std::string& value) const = 0;
    virtual bool WriteString(StoreRoot root, const std::string& key, const std::string& value,
                             const std::string& data) = 0;
    virtual bool WriteDword(StoreRoot root, const std::string& key, const std::string& value,
                            DWORD data) = 0;
    virtual bool DeleteKey(StoreRoot root, const std::string& key) = 0;
};

// Keys are paths with backslashes; names compare exactly, as the enumeration
// that the printer model does compares them.
class MemorySettingsStore : public PrinterSettingsStore {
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

private:
    struct Value {
        bool isDword = false;
        std::string text;
        DWORD number = 0;
    };
    using Key = std::pair<StoreRoot, std::string>;
    void CreatePath(StoreRoot root, const std::string& key);
    mutable std::mutex m_mutex;
    std::map<Key, std::map<std::string, Value>> m_keys;
};

// The process-wide store the printing code uses. Never null: a fresh in-memory
// store is made on first use.
std::shared_ptr<PrinterSettingsStore> GetPrinterSettingsStore();
void SetPrinterSettingsStore(std::shared_ptr<PrinterSettingsStore> store);

// Where installed label printers are kept: one subkey per printer below this
// machine-wide key, with the values "Port", "Driver" and "Attributes".
constexpr const char* kPrintersKey = "System\\Print\\Printers";
// The per-user default printer: value "Default" of this key.
constexpr const char* kDefaultPrinterKey = "Printers";
