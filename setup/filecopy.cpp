/*
 * Moves file contents with plain system calls, so that a failure part of the way leaves the target
 * as it was. CopyFileReplacing fills a temporary file through AppendFileTo and then commits or
 * discards it; KeepAside saves an existing file under a second name, and SyncFolderOf makes folder
 * changes durable.
 */
#include "setup/filecopy.h"

#include "platform/core/codepage.h"
#include "platform/core/exceptions.h"
#include "platform/core/paths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zv::setup {

bool AppendFileTo(const std::string& source, int out) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    char buf[64 * 1024];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        // A write may take only part of the buffer: if 40000 of 65536 bytes are taken, the next
        // call starts at byte 40000 with 25536 left. An interrupted write leaves `done` unchanged
        // and is repeated.
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buf + done, size_t(n - done));
            if (w > 0) {
                done += w;
            } else if (w == 0) {
                // Nothing taken and no error: asking again would never end.
                errno = ENOSPC;
                ok = false;
            } else if (errno != EINTR) {
                ok = false;
            }
        }
        if (!ok)
            break;
    }
    ::close(in);
    return ok;
}

bool CopyFileReplacing(const std::string& source, const std::string& target) {
    struct stat st {};
    // The source is examined before the temporary file is made, so a missing source leaves nothing
    // to discard.
    if (::stat(source.c_str(), &st) != 0)
        return false;
    FileReplacement r;
    if (CreateFileReplacement(target, r) != 0)
        return false;
    if (!AppendFileTo(source, r.fd)) {
        DiscardFileReplacement(r);
        return false;
    }
    // The file appears with its final permissions, never with the source's set-id bits.
    return CommitFileReplacement(r, target, st.st_mode & 0777) == 0;
}

std::string KeepAside(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::string name;
        try {
            // An unpredictable free name: made, then given up for the link.
            name = NativePath(
                CreateUniqueTempFile(".zvkept-", "old", PathFromNative(folder).c_str()).c_str());
        } catch (CFileException&) {
            return {};
        }
        ::unlink(name.c_str());
        // link refuses an existing name, so if another process takes the name after the unlink,
        // the call fails with EEXIST and a new name is tried, up to 20 times.
        if (::link(path.c_str(), name.c_str()) == 0)
            return name;
        if (errno == EEXIST)
            continue;
        // A file system without hard links: the file moves aside instead.
        if (::rename(path.c_str(), name.c_str()) == 0)
            return name;
        return {};
    }
    return {};
}

void SyncFolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    // Flushing a file does not promise that its folder entry is on disk, so the folder itself is
    // opened and flushed.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace zv::setup
