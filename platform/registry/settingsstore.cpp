/*
 * Keeps one tree of settings in memory for each root and holds it in step with a file. Reads pass
 * through RefreshLocked, which calls Load only when the file's identity differs from the cached
 * one. Changes pass through Modify to ModifyLocked, or to BatchLocked while a batch is open, whose
 * result FlushBatchLocked later merges into the file. Methods ending in Locked expect m_mutex to
 * be held. It is not recursive, so a change function or a problem reporter must not call back into
 * the same store.
 */
#include "platform/registry/settingsstore.h"

#include "platform/core/cform.h"
#include "platform/core/paths.h"
#include "platform/registry/atomicfile.h"
#include "platform/registry/winreg.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zv::settings {

namespace {

// A settings file is small; anything beyond this is not one of ours.
constexpr off_t kMaxFileSize = 64 * 1024 * 1024;

void DefaultReporter(const std::string& message) {
    std::fprintf(stderr, "zelvo settings: %s\n", message.c_str());
}

std::mutex g_reporterMutex;
ProblemReporter g_reporter = DefaultReporter;

// The pointer is copied under the lock and called outside it, so a reporter may itself call
// SetProblemReporter without a deadlock.
void Report(const std::string& message) {
    ProblemReporter r;
    {
        std::lock_guard<std::mutex> lock(g_reporterMutex);
        r = g_reporter;
    }
    r(message);
}

// A variable that is unset and one that is set to nothing both give an empty string, so callers
// need a single test for "use the default".
std::string EnvDir(const char* name) {
    const char* v = std::getenv(name);
    return (v && *v) ? std::string(v) : std::string();
}

// HOME wins over the password database, and /tmp is the last resort, so the result is not empty
// unless the database entry itself is.
std::string HomeDir() {
    std::string home = EnvDir("HOME");
    if (!home.empty())
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/tmp";
}

// Two damaged files set aside within the same second would get the same stamp, so "-2", "-3" and
// so on is added until the name is free. lstat is used so that a dangling symbolic link also
// counts as taken.
std::string AsideName(const std::string& path) {
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::string base = path + ".damaged-" + stamp;
    std::string name = base;
    struct stat st;
    for (int n = 2; ::lstat(name.c_str(), &st) == 0; ++n)
        name = base + "-" + std::to_string(n);
    return name;
}

} // namespace

// "/a/b" gives "/a", "/a" gives "/" and a bare "a" gives ".". Both "/" and "." are their own
// parents, which is what stops the recursion in EnsureDir.
std::string ParentDir(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Returns 0 or an errno value. An existing folder keeps its mode, and a path that exists but is no
// folder gives ENOTDIR.
int EnsureDir(const std::string& dir, mode_t mode) {
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT)
        return errno;
    std::string parent = ParentDir(dir);
    if (parent != dir) {
        // Parents of our own folder are ordinary folders (for example ~/.config).
        if (int e = EnsureDir(parent, 0755 | mode); e != 0)
            return e;
    }
    // EEXIST is accepted because another process may have made the folder since the stat above.
    if (::mkdir(dir.c_str(), mode) != 0 && errno != EEXIST)
        return errno;
    return 0;
}

// Path and permission problems become ERROR_ACCESS_DENIED; whatever is left, a full disk for
// example, becomes ERROR_WRITE_FAULT.
LONG ErrnoToResult(int e) {
    switch (e) {
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOTDIR:
    case ENOENT:
        return ERROR_ACCESS_DENIED;
    default:
        return ERROR_WRITE_FAULT;
    }
}

namespace {
// write may take only part of the text, so the pointer and the remaining count move on by what was
// taken. On failure errno tells the caller why.
bool WriteAll(int fd, const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Nothing taken and no error would make the loop ask for ever.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    return true;
}

} // namespace

int WriteAtomically(const std::string& path, const std::string& text, mode_t mode) {
    FileReplacement r;
    if (int err = CreateFileReplacement(path, r))
        return err;
    if (!WriteAll(r.fd, text)) {
        // errno is saved before the replacement is discarded, since the cleanup may overwrite it.
        int err = errno ? errno : EIO;
        DiscardFileReplacement(r);
        return err;
    }
    return CommitFileReplacement(r, path, mode);
}

int FileLock::Acquire(const std::string& lockPath, mode_t mode) {
    // A lock held from an earlier call is dropped first, so one object holds at most one
    // descriptor.
    Release();
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, mode);
    if (fd < 0)
        return errno;
    // Waits until the other holder lets go. A signal can interrupt the wait, which is then taken
    // up again.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            int e = errno;
            ::close(fd);
            return e;
        }
    }
    m_fd = fd;
    return 0;
}

void FileLock::Release() {
    if (m_fd >= 0)
        ::close(m_fd); // closing releases the lock
    m_fd = -1;
}

void SetProblemReporter(ProblemReporter reporter) {
    std::lock_guard<std::mutex> lock(g_reporterMutex);
    g_reporter = reporter ? reporter : DefaultReporter;
}

// Device and inode change when a new file is renamed over the old one, while size and time catch a
// file that was edited in place. The leading true sets it apart from the default identity, which
// stands for "no file".
Store::FileIdentity Store::IdentityOf(const struct stat& st) {
    return {true,
            (unsigned long long)st.st_dev,
            (unsigned long long)st.st_ino,
            (unsigned long long)st.st_size,
            (long long)st.st_mtim.tv_sec,
            (long long)st.st_mtim.tv_nsec};
}

// Each store is built on first use and lives until the program ends, and each has its own mutex,
// so work on one root does not block the other.
Store& Store::Get(Root root) {
    static Store user(Root::User);
    static Store machine(Root::Machine);
    return root == Root::User ? user : machine;
}

const char* Store::RootName() const {
    return m_root == Root::User ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

std::string Store::FilePath() const {
    if (m_root == Root::Machine) {
        std::string dir = EnvDir("ZV_MACHINE_SETTINGS_DIR");
        return (dir.empty() ? std::string("/etc/zelvo") : dir) + "/machine.reg";
    }
    std::string dir = EnvDir("ZV_USER_SETTINGS_DIR");
    if (dir.empty()) {
        std::string config = EnvDir("XDG_CONFIG_HOME");
        if (config.empty() || config[0] != '/') // relative values are to be ignored
            config = HomeDir() + "/.config";
        dir = config + "/zelvo";
    }
    return dir + "/user.reg";
}

// The user's folder and file are closed to other accounts, while the machine-wide ones can be read
// by everyone and written by their owner.
static mode_t DirMode(Root r) {
    return r == Root::User ? 0700 : 0755;
}
static mode_t FileMode(Root r) {
    return r == Root::User ? 0600 : 0644;
}

// Asking has a side effect: a missing settings folder is created. The folder must be writable
// because the lock file and the replacement are made in it.
bool Store::CanWrite() {
    std::string path = FilePath();
    std::string dir = ParentDir(path);
    if (EnsureDir(dir, DirMode(m_root)) != 0)
        return false;
    if (::access(dir.c_str(), W_OK | X_OK) != 0)
        return false;
    // Renaming over a file needs rights on the folder only, so a read-only settings file has to be
    // looked for here to be respected.
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0)
        return false;
    return true;
}

// The returned root is set on every path, so callers may use it without a null check. They tell
// the cases apart by readErrno and parsed.damaged.
Store::Loaded Store::Load(const std::string& path) {
    Loaded out;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file is not an error: it reads as an empty tree with a default identity.
        if (errno != ENOENT)
            out.readErrno = errno;
        out.parsed.root = std::make_unique<KeyNode>(RootName());
        return out;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        out.readErrno = errno;
        ::close(fd);
        out.parsed.root = std::make_unique<KeyNode>(RootName());
        return out;
    }
    // Taken from the open descriptor, so it describes the file being read even if the path is
    // replaced meanwhile. The next refresh then sees a difference and loads again.
    out.identity = IdentityOf(st);
    if (st.st_size > kMaxFileSize) {
        ::close(fd);
        out.parsed.root = std::make_unique<KeyNode>(RootName());
        out.parsed.damaged = true;
        out.parsed.problem = "the file is too large to be a settings file";
        return out;
    }
    std::string text;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            out.readErrno = errno;
            break;
        }
        if (n == 0)
            break;
        text.append(buf, size_t(n));
        // The file may have grown since its size was checked, so the limit is applied to the bytes
        // read as well.
        if (text.size() > size_t(kMaxFileSize))
            break;
    }
    ::close(fd);
    // A partly read text is thrown away. Parsed, it would look like a damaged file and could lead
    // to a good file being replaced by its first half.
    if (out.readErrno != 0) {
        out.parsed.root = std::make_unique<KeyNode>(RootName());
        return out;
    }
    out.parsed = ParseSettingsText(text, RootName());
    return out;
}

// Remembers path and identity together, so repeated reads of the same bad file stay quiet, while a
// file that is changed and still bad is reported again.
void Store::ReportOnce(const FileIdentity& id, const std::string& message) {
    std::string path = FilePath();
    for (const auto& [p, i] : m_reported)
        if (p == path && i == id)
            return;
    m_reported.emplace_back(path, id);
    Report(message);
}

void Store::RefreshLocked() {
    std::string path = FilePath();
    // Changes of an open batch live in the cache until it is written.
    if (m_batchBase && path == m_batchPath)
        return;
    if (path != m_cachedPath)
        m_cacheValid = false;
    FileIdentity now;
    struct stat st;
    // When stat fails, now keeps its default value, which matches the cached identity of a file
    // that did not exist then either, so a missing file is not opened again on each read.
    if (::stat(path.c_str(), &st) == 0)
        now = IdentityOf(st);
    if (m_cacheValid && now == m_cachedIdentity)
        return;

    Loaded loaded = Load(path);
    if (loaded.readErrno != 0) {
        ReportOnce(loaded.identity, "cannot read " + path + ": " + StrErrorC(loaded.readErrno) +
                                        "; its settings are not available");
    } else if (loaded.parsed.damaged) {
        // Keep the damaged file aside and replace it by what could be read. The
        // change runs under the file lock and reads the file again, so a writer that
        // repaired it meanwhile wins.
        if (CanWrite() &&
            ModifyLocked([](KeyNode&, bool&) { return ERROR_SUCCESS; }) == ERROR_SUCCESS)
            return; // ModifyLocked reported and refreshed the cache
        ReportOnce(loaded.identity, "the settings file " + path + " is damaged (" +
                                        loaded.parsed.problem +
                                        "); the settings that could be read are used and "
                                        "the file is left as it is");
    }
    m_cache = std::move(loaded.parsed.root);
    m_cachedPath = path;
    m_cachedIdentity = loaded.identity;
    m_cacheValid = true;
    m_readErrno = loaded.readErrno;
}

int Store::ReadError() {
    std::lock_guard<std::mutex> lock(m_mutex);
    RefreshLocked();
    return m_readErrno;
}

// When BatchLocked declines, the change falls through to an immediate write whose result the
// caller receives.
LONG Store::Modify(const Change& f) {
    std::lock_guard<std::mutex> lock(m_mutex);
    LONG rc = ERROR_SUCCESS;
    if (m_batchDepth > 0 && BatchLocked(f, rc))
        return rc;
    return ModifyLocked(f);
}

namespace {

// Applies to `current` what turned `base` into `mine`: values set or changed,
// values and keys deleted, keys made. What another process changed meanwhile
// and the batch did not touch stays as that process left it.
bool MergeChanges(const KeyNode* base, const KeyNode& mine, KeyNode& current) {
    // Example: base has A=1 and B=2, the batch made A=5, and another process has since written
    // B=7. A differs from base and is set to 5; B is equal in base and mine, so 7 stays.
    bool changed = false;
    for (const Value& v : mine.Values()) {
        const Value* was = base ? base->FindValue(v.name) : nullptr;
        if (!was || was->type != v.type || was->data != v.data)
            changed |= current.SetValue(v.name, v.type, v.data);
    }
    if (base)
        for (const Value& v : base->Values())
            if (!mine.FindValue(v.name))
                changed |= current.DeleteValue(v.name);
    mine.ForEachChild([&](const KeyNode& child) {
        // A key that the batch made has no base, so all its values count as set.
        const KeyNode* childBase = base ? base->Child(child.Name()) : nullptr;
        bool made = false;
        KeyNode& into = current.AddChild(child.Name(), &made);
        changed |= made;
        changed |= MergeChanges(childBase, child, into);
    });
    // Removing a key takes its values and subkeys along, so there is no need to walk down into it.
    if (base)
        base->ForEachChild([&](const KeyNode& child) {
            if (!mine.Child(child.Name()))
                changed |= current.RemoveChild(child.Name());
        });
    return changed;
}

} // namespace

// Returns false when the change was not applied and must be made at once; otherwise rc holds f's
// result.
bool Store::BatchLocked(const Change& f, LONG& rc) {
    const std::string path = FilePath();
    if (m_batchBase && path != m_batchPath) {
        // The store was moved to another file: what the batch holds goes first.
        FlushBatchLocked();
    }
    if (!m_batchBase) {
        RefreshLocked();
        if (m_readErrno != 0 || !m_cacheValid || !CanWrite())
            return false; // changed at once, so that the caller sees the error
        // A deep copy taken before the first change. FlushBatchLocked needs it to work out what
        // the batch did.
        m_batchBase = std::make_unique<KeyNode>(*m_cache);
        m_batchPath = path;
    }
    // The flag is not used here, because the later comparison with m_batchBase finds the changes
    // by itself.
    bool changed = false;
    rc = f(*m_cache, changed);
    return true;
}

// The batch state is taken out of the members before writing, so the batch is over whether or not
// the write succeeds. After a failure its changes are dropped and the next read comes from the
// file.
LONG Store::FlushBatchLocked() {
    if (!m_batchBase)
        return ERROR_SUCCESS;
    std::unique_ptr<KeyNode> base = std::move(m_batchBase);
    std::unique_ptr<KeyNode> mine = std::move(m_cache);
    // Read dereferences m_cache, so it must not stay null after the move; the invalid mark makes
    // the next access load the file if the write below fails.
    m_cache = std::make_unique<KeyNode>(RootName());
    m_cacheValid = false;
    const std::string path = m_batchPath;
    m_batchPath.clear();
    // The file the batch read, even when the store was moved since.
    const LONG rc = ModifyLocked(
        [&](KeyNode& root, bool& changed) {
            changed = MergeChanges(base.get(), *mine, root);
            return ERROR_SUCCESS;
        },
        path);
    if (rc != ERROR_SUCCESS)
        Report("settings changed since " + path + " was last written could not be saved");
    return rc;
}

void Store::BeginBatch() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_batchDepth;
}

LONG Store::EndBatch() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the outermost end writes: a depth of 2 drops to 1 and returns, and a depth of 1 drops
    // to 0 and flushes. A call without an open batch does nothing.
    if (m_batchDepth == 0 || --m_batchDepth > 0)
        return ERROR_SUCCESS;
    return FlushBatchLocked();
}

WriteBatch::WriteBatch() {
    Store::Get(Root::User).BeginBatch();
    Store::Get(Root::Machine).BeginBatch();
}

// A destructor cannot return the results of the two writes, but FlushBatchLocked has already
// reported a failure.
WriteBatch::~WriteBatch() {
    Store::Get(Root::Machine).EndBatch();
    Store::Get(Root::User).EndBatch();
}

LONG Store::ModifyLocked(const Change& f) {
    return ModifyLocked(f, FilePath());
}

// The order is fixed: the folder must exist before the lock file can be made in it, and the file
// is read only once the lock is held, so that f works on the latest content.
LONG Store::ModifyLocked(const Change& f, const std::string& path) {
    const std::string dir = ParentDir(path);
    if (int e = EnsureDir(dir, DirMode(m_root)); e != 0)
        return ErrnoToResult(e);
    // The lock is on a file of its own. The settings file is replaced by rename, so a lock on it
    // would stay with the old file and not hold off a process that opens the new one.
    FileLock lock;
    if (int e = lock.Acquire(path + ".lock", FileMode(m_root)); e != 0)
        return ErrnoToResult(e);

    Loaded loaded = Load(path);
    if (loaded.readErrno != 0) {
        // Never replace a file that could not be read: its settings would be lost.
        ReportOnce(loaded.identity, "cannot read " + path + ": " + StrErrorC(loaded.readErrno) +
                                        "; settings are not saved");
        m_cacheValid = false;
        return ERROR_CANTREAD;
    }
    bool mustWrite = false;
    if (loaded.parsed.damaged) {
        std::string aside = AsideName(path);
        // The damaged file is moved before anything is written, since the write would otherwise
        // replace the only copy. If the move fails, nothing is saved.
        if (::rename(path.c_str(), aside.c_str()) != 0) {
            int e = errno;
            ReportOnce(loaded.identity, "the settings file " + path + " is damaged (" +
                                            loaded.parsed.problem + ") and cannot be kept aside: " +
                                            StrErrorC(e) + "; settings are not saved");
            m_cacheValid = false;
            return ErrnoToResult(e);
        }
        ReportOnce(loaded.identity, "the settings file " + path + " was damaged (" +
                                        loaded.parsed.problem + "); it is kept as " + aside +
                                        " and the settings that could be read from it are used");
        // The original name is now empty, so the recovered settings must be written even when f
        // fails or changes nothing.
        mustWrite = true;
    }

    KeyNode& root = *loaded.parsed.root;
    bool changed = false;
    LONG rc = f(root, changed);
    if ((rc == ERROR_SUCCESS && changed) || mustWrite) {
        // When f failed it left the content untouched; a repaired file is still written.
        if (int e = WriteAtomically(path, FormatSettingsText(root, RootName()), FileMode(m_root));
            e != 0) {
            m_cacheValid = false;
            return ErrnoToResult(e);
        }
        // The replacement has a new identity. Without taking it here, the next read would find a
        // mismatch and load again what was just written.
        struct stat st;
        if (::stat(path.c_str(), &st) == 0) {
            loaded.identity = IdentityOf(st);
        } else {
            loaded.identity = FileIdentity{};
        }
    }
    // The tree just read or written becomes the cache even when nothing changed, which spares the
    // next access a load.
    if (rc == ERROR_SUCCESS || mustWrite) {
        m_cache = std::move(loaded.parsed.root);
        m_readErrno = 0;
        m_cachedPath = path;
        m_cachedIdentity = loaded.identity;
        m_cacheValid = true;
    } else {
        // f failed and nothing was written, so the tree it was given is dropped and the next
        // access compares with the file afresh.
        m_cacheValid = false;
    }
    return rc;
}

} // namespace zv::settings
