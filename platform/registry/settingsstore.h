// The settings store: one settings file per root, kept in memory and on disk.
//
// Files:
//   per-user      $ZV_USER_SETTINGS_DIR/user.reg,
//                 else $XDG_CONFIG_HOME/zelvo/user.reg, else ~/.config/zelvo/user.reg
//   machine-wide  $ZV_MACHINE_SETTINGS_DIR/machine.reg, else /etc/zelvo/machine.reg
// The folders are looked up again on every access, so changing the variables
// re-roots the store (tests rely on this).
//
// Reading uses a cached copy that is reloaded whenever the file on disk was replaced.
// Every change runs as: lock "<file>.lock" (flock), read the file as it is now, apply
// the one change, write a temporary file in the same folder, fsync, rename it over the
// file. So two processes that change different values never lose each other's change,
// and a crash never leaves a half-written file.
//
// A write batch (WriteBatch) lets a burst of changes (the editor saving its state at
// exit) write each file once: while one is open, changes go to the cached copy, and
// when the last one closes they are applied, under the file lock, to the file as it is
// then, written and synced once. A crash inside the batch loses the batch's changes
// and nothing else; the file is never left half written. A root this process cannot
// write is changed at once as usual, so its errors still reach the caller.
//
// A damaged file (unreadable lines, no header, cut short) is reported once through the
// problem reporter; when the root is writable it is renamed to
// "<file>.damaged-<YYYYmmdd-HHMMSS>" and replaced by what could be read from it, else
// what could be read is used in memory and the file is left alone.
#pragma once

#include "platform/registry/settingstree.h"

#include <functional>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace zv::settings {

enum class Root { User, Machine };

// Receives one message per damaged or unreadable settings file. The default writes
// the message to standard error. Pass null to restore the default.
using ProblemReporter = void (*)(const std::string& message);
void SetProblemReporter(ProblemReporter reporter);

class Store {
public:
    static Store& Get(Root root);

    Root GetRoot() const { return m_root; }
    // "HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE": the section prefix in the file.
    const char* RootName() const;
    std::string FilePath() const;

    // True when this process may change the root (its folder can be created and
    // written, and the file, when it exists, is writable).
    bool CanWrite();

    // Runs f on the current content. f must not call back into the store.
    template <class F> auto Read(F&& f) {
        std::lock_guard<std::mutex> lock(m_mutex);
        RefreshLocked();
        return f(static_cast<const KeyNode&>(*m_cache));
    }

    // The error (errno) of the last reading of the file, 0 when it was read or does not
    // exist. An unreadable file reads as empty; this tells "no such key" apart from
    // "the settings could not be read".
    int ReadError();

    // Applies a change: f receives the current content (freshly read under the file
    // lock) and returns ERROR_SUCCESS after changing it (setting changed when it did),
    // or an error after leaving it untouched. Nothing is written when f fails or
    // changes nothing. Returns f's result, or the error of locking, reading or writing
    // (ERROR_ACCESS_DENIED, ERROR_CANTREAD, ERROR_WRITE_FAULT).
    using Change = std::function<LONG(KeyNode& root, bool& changed)>;
    LONG Modify(const Change& f);

    // Write batches nest; see WriteBatch. EndBatch answers the error of the
    // one write it makes, ERROR_SUCCESS when there was nothing to write.
    void BeginBatch();
    LONG EndBatch();

private:
    explicit Store(Root root) : m_root(root) {}
    void RefreshLocked();
    LONG ModifyLocked(const Change& f);
    LONG ModifyLocked(const Change& f, const std::string& path);
    bool BatchLocked(const Change& f, LONG& rc);
    LONG FlushBatchLocked();

    struct FileIdentity {
        bool exists = false;
        unsigned long long dev = 0, ino = 0, size = 0;
        long long mtimeSec = 0, mtimeNsec = 0;
        bool operator==(const FileIdentity&) const = default;
    };
    static FileIdentity IdentityOf(const struct stat& st);
    struct Loaded {
        ParseResult parsed;
        FileIdentity identity;
        int readErrno = 0;
    };
    Loaded Load(const std::string& path);
    void ReportOnce(const FileIdentity& id, const std::string& message);

    Root m_root;
    std::mutex m_mutex;
    std::string m_cachedPath;
    FileIdentity m_cachedIdentity;
    bool m_cacheValid = false;
    int m_readErrno = 0;
    std::unique_ptr<KeyNode> m_cache = std::make_unique<KeyNode>();
    std::vector<std::pair<std::string, FileIdentity>> m_reported;
    // The open batch: its depth, and once it changed something, the content it
    // started from (the changes are what the cache holds beyond it).
    int m_batchDepth = 0;
    std::unique_ptr<KeyNode> m_batchBase;
    std::string m_batchPath;
};

// Holds a write batch on both roots for its lifetime (see above).
class WriteBatch {
public:
    WriteBatch();
    ~WriteBatch();
    WriteBatch(const WriteBatch&) = delete;
    WriteBatch& operator=(const WriteBatch&) = delete;
};

} // namespace zv::settings
