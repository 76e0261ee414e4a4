/*
 * Supports replacing a database file by way of a finished copy: it normalises paths, makes and
 * removes a temporary folder next to the target, and renames the copy into place.
 */
#include "database/document/dbfilecopy.h"

#include "platform/core/codepage.h"

#include <cstdio>
#include <filesystem>
#include <stdlib.h>
#include <vector>

namespace {

CString FolderOf(const CString& path) {
    // Without a slash the file lies in the working directory: "a.zvdb" gives "./", "db/a.zvdb"
    // gives "db/".
    int slash = path.ReverseFind('/');
    return slash < 0 ? CString("./") : path.Left(slash + 1);
}

} // namespace

std::string DBCanonicalPath(const CString& path) {
    std::error_code ec;
    auto p = std::filesystem::weakly_canonical(std::filesystem::path(NativePath(path)), ec);
    return ec ? NativePath(path) : p.string();
}

CDBPrivateFolder::CDBPrivateFolder(const CString& besideFile) {
    std::string templ = NativePath(FolderOf(besideFile)) + ".zvdb-XXXXXX";
    // mkdtemp overwrites the six X in place, so it needs a writable, terminated buffer. On failure
    // m_native stays empty, which Ok() reports.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()))
        m_native = buf.data();
}

CDBPrivateFolder::~CDBPrivateFolder() {
    if (!m_native.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_native, ec);
    }
}

CString CDBPrivateFolder::File() const {
    return PathFromNative(m_native + "/copy.zvdb");
}

bool DBRenameOver(const CString& from, const CString& to) {
    return std::rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0;
}
