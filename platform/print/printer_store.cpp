#include "platform/print/printer_store.h"

std::vector<std::string> MemorySettingsStore::EnumSubkeys(StoreRoot root,
                                                          const std::string& key) const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> out;
    const std::string prefix = key.empty() ? std::string() : key + "\\";
    for (const auto& [k, values] : m_keys) {
        if (k.first != root || k.second.size() <= prefix.size() ||
            k.second.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string rest = k.second.substr(prefix.size());
        if (rest.find('\\') == std::string::npos)
            out.push_back(rest);
    }
    return out;
}

bool MemorySettingsStore::KeyExists(StoreRoot root, const std::string& key) const {
    std::lock_guard lock(m_mutex);
    return m_keys.count({root, key}) != 0;
}

std::optional<std::string> MemorySettingsStore::ReadString(StoreRoot root, const std::string& key,
                                                           const std::string& value) const {
    std::lock_guard lock(m_mutex);
    auto k = m_keys.find({root, key});
    if (k == m_keys.end())
        return std::nullopt;
    auto v = k->second.find(value);
    if (v == k->second.end() || v->second.isDword)
        return std::nullopt;
    return v->second.text;
}

std::optional<DWORD> MemorySettingsStore::ReadDword(StoreRoot root, const std::string& key,
                                                    const std::string& value) const {
    std::lock_guard lock(m_mutex);
    auto k = m_keys.find({root, key});
    if (k == m_keys.end())
        return std::nullopt;
    auto v = k->second.find(value);
    if (v == k->second.end() || !v->second.isDword)
        return std::nullopt;
    return v->second.number;
}

void MemorySettingsStore::CreatePath(StoreRoot root, const std::string& key) {
    std::size_t pos = 0;
    while ((pos = key.find('\\', pos)) != std::string::npos)
        m_keys[{root, key.substr(0, pos++)}];
    m_keys[{root, key}];
}

bool MemorySettingsStore::WriteString(StoreRoot root, const std::string& key,
                                      const std::string& value, const std::string& data) {
    std::lock_guard lock(m_mutex);
    CreatePath(root, key);
    m_keys[{root, key}][value] = Value{false, data, 0};
    return true;
}

bool MemorySettingsStore::WriteDword(StoreRoot root, const std::string& key,
                                     const std::string& value, DWORD data) {
    std::lock_guard lock(m_mutex);
    CreatePath(root, key);
    m_keys[{root, key}][value] = Value{true, {}, data};
    return true;
}

bool MemorySettingsStore::DeleteKey(StoreRoot root, const std::string& key) {
    std::lock_guard lock(m_mutex);
    bool any = false;
    for (auto it = m_keys.begin(); it != m_keys.end();) {
        if (it->first.first == root &&
            (it->first.second == key || it->first.second.rfind(key + "\\", 0) == 0)) {
            it = m_keys.erase(it);
            any = true;
        } else {
            ++it;
        }
    }
    return any;
}

namespace {
std::mutex g_storeMutex;
std::shared_ptr<PrinterSettingsStore> g_store;
} // namespace

std::shared_ptr<PrinterSettingsStore> GetPrinterSettingsStore() {
    std::lock_guard lock(g_storeMutex);
    if (!g_store)
        g_store = std::make_shared<MemorySettingsStore>();
    return g_store;
}

void SetPrinterSettingsStore(std::shared_ptr<PrinterSettingsStore> store) {
    std::lock_guard lock(g_storeMutex);
    g_store = std::move(store);
}
