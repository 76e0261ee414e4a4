// A printer information library named by a driver key's "Info Dll" value,
// loaded through the trusted loader (see platform/ipc/shared_library.h: only
// from the program folder or a folder only the administrator can write).
#pragma once

#include "platform/core/wintypes.h"
#include "platform/ipc/shared_library.h"
#include "platform/print/devmode.h"

#include <memory>
#include <string>
#include <vector>

class InfoLibrary {
public:
    using Entry = std::int32_t (*)(const char* device, const char* port, std::uint32_t code,
                                   char* output, const void* devmode);

    using Status = zv::ipc::SharedLibrary::Status;

    // Resolves `file` (a bare name is looked up in the program folder, with the
    // Windows-style ".dll" suffix mapped to ".so" and an optional "lib" prefix),
    // checks where it lives and loads it. Null on failure, with the reason.
    static std::unique_ptr<InfoLibrary> Load(const std::string& file, Status* status = nullptr);
    ~InfoLibrary();
    InfoLibrary(const InfoLibrary&) = delete;
    InfoLibrary& operator=(const InfoLibrary&) = delete;

    bool HasEntry() const { return m_entry != nullptr; }
    const std::string& Path() const;

    // A question without output buffer; -1 when the entry point is missing.
    LONG Ask(const std::string& device, const std::string& port, DWORD code,
             const DevModeBlob* devmode) const;
    // Asks the count (with `countDevice`), then fills a buffer of count x recordSize
    // bytes (with `fillDevice`). The count is capped at `maxCount`; the buffer carries
    // a guard tail, and a library that writes into it or answers a different count
    // the second time is not trusted: the answer is -1 and `out` stays empty.
    LONG AskRecords(const std::string& countDevice, const std::string& fillDevice,
                    const std::string& port, DWORD code, std::size_t recordSize,
                    const DevModeBlob* devmode, std::vector<BYTE>& out, LONG maxCount = 4096) const;

private:
    InfoLibrary() = default;
    std::unique_ptr<zv::ipc::SharedLibrary> m_library;
    Entry m_entry = nullptr;
};
