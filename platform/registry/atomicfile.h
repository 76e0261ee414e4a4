// File helpers shared by the settings store and the INI-file functions: folder
// creation, an exclusive lock between processes, and replacing a file atomically.
#pragma once

#include "platform/core/wintypes.h"

#include <string>
#include <sys/types.h>

namespace zv::settings {

// The folder part of a path ("." when there is none).
std::string ParentDir(const std::string& path);

// Creates the folder and its missing parents (like mkdir -p); the folder itself gets
// mode. Returns 0 or the errno of the step that failed.
int EnsureDir(const std::string& dir, mode_t mode);

// Replaces path by text through the core's file replacement (paths.h), so readers
// see the old or the new content and never a part. Returns 0 or an errno; on
// failure path is untouched.
int WriteAtomically(const std::string& path, const std::string& text, mode_t mode);

// An errno of a failed write mapped to ERROR_ACCESS_DENIED or ERROR_WRITE_FAULT.
LONG ErrnoToResult(int e);

// Holds an exclusive flock on a lock file (created when missing) until released or
// destroyed. Serialises writers in different processes.
class FileLock {
public:
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() { Release(); }
    // Returns 0 or an errno.
    int Acquire(const std::string& lockPath, mode_t mode);
    void Release();

private:
    int m_fd = -1;
};

} // namespace zv::settings
