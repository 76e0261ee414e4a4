// Copying file contents in pieces, never holding a whole file in memory: the update
// program and the installer copy files of any size.
#pragma once

#include <string>

namespace zv::setup {

// Appends the bytes of the file at source to the open descriptor out.
bool AppendFileTo(const std::string& source, int out);

// Copies source over target through a temporary file beside the target that is
// renamed into place when complete (with source's permission bits): the target
// is either the old file or the whole new one.
bool CopyFileReplacing(const std::string& source, const std::string& target);

} // namespace zv::setup
