// Loading shared libraries at run time. Library names often come from the
// settings store, which other programs can write, so a library is loaded only
// from the program folder or from a folder that only the administrator can
// write (the folder and all its parents owned by root and not writable by group
// or others); anything else is refused. In the program folder the library file,
// the folder and the folders above it must be owned by the administrator or the
// user running the program, and writable by nobody else (a group write bit counts
// only for a group that is the user's alone; a sticky folder of the administrator
// or the user above the program folder, such as /tmp, is fine). Elsewhere the library file is
// the administrator's and writable by nobody else. Every library the system loads
// goes through here.
#pragma once

#include <memory>
#include <string>

namespace zv::ipc {

// True when `folder` and every folder above it belong to the administrator and no
// one else can write them.
bool IsAdministratorOnlyFolder(const std::string& folder);

class SharedLibrary {
public:
    enum class Status { Loaded, Refused, NotFound, LoadFailed };

    // Resolves `file` (see Resolve), checks where it lives and loads it. Null on
    // failure, with the reason.
    static std::unique_ptr<SharedLibrary> Load(const std::string& file, Status* status = nullptr);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // The address of an exported symbol, or null.
    void* Symbol(const char* name) const;
    // The resolved path the library was loaded from.
    const std::string& Path() const { return m_path; }

    // The full real path `file` resolves to, empty when nothing exists. A bare or
    // relative name is looked up in the program folder (GetProgramFolder); the
    // Windows-style ".dll" suffix maps to ".so", with an optional "lib" prefix.
    static std::string Resolve(const std::string& file);
    // True when `path` (an existing file) may be loaded under the rules above.
    static bool IsTrustedLocation(const std::string& path);

private:
    SharedLibrary() = default;
    void* m_handle = nullptr;
    std::string m_path;
};

} // namespace zv::ipc
