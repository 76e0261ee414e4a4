// Loading a printer information library named by a driver key's "Info Dll"
// value. The value comes from the settings store, which other programs can
// write, so a library is loaded only from the program folder or from a folder
// that only the administrator can write (the folder and all its parents owned
// by root and not writable by group or others); anything else is refused.
#pragma once

#include "platform/core/wintypes.h"
#include "platform/print/devmode.h"

#include <memory>
#include <string>
#include <vector>

class InfoLibrary {
public:
    using Entry = std::int32_t (*)(const char* device, const char* port, std::uint32_t code,
                                   char* output, const void* devmode);

    enum class Status { Loaded, Refused, NotFound, LoadFailed };

    // Resolves `file` (a bare name is looked up in the program folder, with the
    // Windows-style ".dll" suffix mapped to ".so" and an optional "lib" prefix),
    // checks where it lives and loads it. Null on failure, with the reason.
    static std::unique_ptr<InfoLibrary> Load(const std::string& file, Status* status = nullptr);
    ~InfoLibrary();
    InfoLibrary(const InfoLibrary&) = delete;
    InfoLibrary& operator=(const InfoLibrary&) = delete;

    bool HasEntry() const { return m_entry != nullptr; }
    const std::string& Path() const { return m_path; }

    // A question without output buffer; -1 when the entry point is missing.
    LONG Ask(const std::string& device, const std::string& port, DWORD code,
             const DevModeBlob* devmode) const;
    // Asks the count (with `countDevice`), then fills a buffer of count x recordSize
    // bytes (with `fillDevice`). The count is capped at `maxCount`; the buffer carries
    // a guard tail, and a library that writes into it or answers a different count
    // the second time is not trusted: the answer is -1 and `out` stays empty.
    LONG AskRecords(const std::string& countDevice, const std::string& fillDevice,
                    const std::string& port, DWORD code, std::size_t recordSize,
                    const DevModeBlob* devmode, std::vector<BYTE>& out,
                    LONG maxCount = 4096) const;

    // The folder of the running program.
    static std::string ProgramFolder();
    // Overrides the program folder (tests, and programs that load on behalf of another).
    static void SetProgramFolder(const std::string& folder);
    // True when `path` (an existing file) may be loaded under the rules above.
    static bool IsTrustedLocation(const std::string& path);
    // The full path `file` resolves to (empty when nothing exists).
    static std::string Resolve(const std::string& file);

private:
    InfoLibrary() = default;
    void* m_handle = nullptr;
    Entry m_entry = nullptr;
    std::string m_path;
};
