// Database files are replaced only by complete files: a new database or a
// copy is built in a private folder beside its target and renamed over it
// when it is complete, so a failure never costs the file that was there.
#pragma once

#include "platform/core/cstring.h"

#include <string>

// The path with links, "." and ".." resolved as far as it exists, so two
// spellings of one file compare equal.
std::string DBCanonicalPath(const CString& path);

// A folder only this user can enter, beside the file, removed with all it
// holds when the object goes.
class CDBPrivateFolder {
public:
    explicit CDBPrivateFolder(const CString& besideFile);
    ~CDBPrivateFolder();
    CDBPrivateFolder(const CDBPrivateFolder&) = delete;
    CDBPrivateFolder& operator=(const CDBPrivateFolder&) = delete;
    // Whether the folder could be made.
    bool Ok() const { return !m_native.empty(); }
    // The path of the file to build in the folder.
    CString File() const;

private:
    std::string m_native;
};

// Renames a complete file over the target; false when it could not.
bool DBRenameOver(const CString& from, const CString& to);
