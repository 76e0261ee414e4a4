/*
 * Wraps a loaded library's MyDeviceCapabilities function, which answers questions about a printer
 * as a number or as records in a buffer. Load finds the function, Ask passes one question through,
 * and AskRecords calls twice: once for the count, once to fill a buffer of that size.
 */
#include "platform/print/info_library.h"

#include <algorithm>

std::unique_ptr<InfoLibrary> InfoLibrary::Load(const std::string& file, Status* status) {
    auto shared = zv::ipc::SharedLibrary::Load(file, status);
    if (!shared)
        return nullptr;
    std::unique_ptr<InfoLibrary> lib(new InfoLibrary);
    // A library without this symbol still loads; m_entry is then null and Ask answers -1.
    lib->m_entry = reinterpret_cast<Entry>(shared->Symbol("MyDeviceCapabilities"));
    lib->m_library = std::move(shared);
    return lib;
}

InfoLibrary::~InfoLibrary() = default;

const std::string& InfoLibrary::Path() const {
    return m_library->Path();
}

LONG InfoLibrary::Ask(const std::string& device, const std::string& port, DWORD code,
                      const DevModeBlob* devmode) const {
    if (!m_entry)
        return -1;
    return m_entry(device.c_str(), port.c_str(), code, nullptr,
                   devmode && !devmode->IsEmpty() ? devmode->Data() : nullptr);
}

LONG InfoLibrary::AskRecords(const std::string& countDevice, const std::string& fillDevice,
                             const std::string& port, DWORD code, std::size_t recordSize,
                             const DevModeBlob* devmode, std::vector<BYTE>& out,
                             LONG maxCount) const {
    out.clear();
    const LONG count = Ask(countDevice, port, code, devmode);
    // Zero and negative answers go back as they are, with out empty. A missing entry point ends
    // here too, so m_entry can be called directly below.
    if (count <= 0)
        return count;
    if (count > maxCount)
        return -1;
    // A guard tail catches a library that writes more records than it counted.
    constexpr std::size_t kGuard = 64;
    constexpr BYTE kGuardByte = 0xA5;
    // Three records of 4 bytes take 12 + 64 = 76 bytes.
    std::vector<BYTE> buffer(std::size_t(count) * recordSize + kGuard, 0);
    std::fill(buffer.end() - kGuard, buffer.end(), kGuardByte);
    const LONG filled =
        m_entry(fillDevice.c_str(), port.c_str(), code, reinterpret_cast<char*>(buffer.data()),
                devmode && !devmode->IsEmpty() ? devmode->Data() : nullptr);
    if (filled != count ||
        std::any_of(buffer.end() - kGuard, buffer.end(), [](BYTE b) { return b != kGuardByte; }))
        return -1;
    buffer.resize(buffer.size() - kGuard);
    out = std::move(buffer);
    return count;
}
