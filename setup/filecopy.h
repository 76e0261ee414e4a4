// Copying file contents in pieces, never holding a whole file in memory: the update
// program and the installer copy files of any size. Copies carry the permission bits
// of their source, never its set-user-id, set-group-id or sticky bit: a file the
// administrator installs must not become a privileged program because the folder it
// came from said so.
#pragma once

#include <string>

namespace zv::setup {

// Appends the bytes of the file at source to the open descriptor out. False when a
// read or a write fails, including a write that takes no bytes (a file system that
// cannot take more).
bool AppendFileTo(const std::string& source, int out);

// Copies source over target through a temporary file beside the target that is
// renamed into place when complete (with source's permission bits): the target
// is either the old file or the whole new one.
bool CopyFileReplacing(const std::string& source, const std::string& target);

// Keeps the file at `path` under a hidden, unpredictable name beside it (a second
// link, so the file stays where it is until something replaces it); the name, or
// empty when it cannot be kept.
std::string KeepAside(const std::string& path);

// Flushes the folder that holds `path`, so that renames in it survive a crash.
void SyncFolderOf(const std::string& path);

} // namespace zv::setup
