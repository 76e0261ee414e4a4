#include "setup/filecopy.h"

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
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buf + done, size_t(n - done));
            if (w < 0 && errno != EINTR)
                ok = false;
            else if (w > 0)
                done += w;
        }
        if (!ok)
            break;
    }
    ::close(in);
    return ok;
}

bool CopyFileReplacing(const std::string& source, const std::string& target) {
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0)
        return false;
    try {
        CSafeSaveFile file(target.c_str());
        const int out = ::open(file.NativeTempPath().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (out < 0)
            return false;
        bool ok = AppendFileTo(source, out);
        ok = ::close(out) == 0 && ok;
        if (!ok || !file.Commit())
            return false;
    } catch (CFileException&) {
        return false;
    }
    // Commit gives a new file the umask's bits; programs keep their own.
    return ::chmod(target.c_str(), st.st_mode & 07777) == 0;
}

} // namespace zv::setup
