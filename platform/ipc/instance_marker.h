// Per-user markers of running programs. A program that must be found by others of the
// same user (the editor's main window, which a second editor and the installer look for)
// holds a marker for its life: an exclusive lock on "<runtime folder>/<name>.lock". The
// lock goes with the process, so a crashed program never leaves a stale marker behind.
// Beside it, "<name>.sock" is where the holder may listen for requests (the holder's own
// business: see SocketPath).
#pragma once

#include <string>

namespace zv::ipc {

// The user's private folder for run-time files: "$XDG_RUNTIME_DIR/zelvo", else
// "zelvo-<uid>" in the temporary folder ($TMPDIR, else /tmp). Created with mode 0700 when
// missing. When it is not a real folder owned by this user that nobody else may enter
// (another user made it first, or it was opened), it is not used: the process says so
// on standard error and uses a private folder of its own (mkdtemp) instead, which other
// programs of the user do not find. Empty only when no folder at all can be had. Ends
// without '/'.
std::string RuntimeFolder();

class InstanceMarker {
public:
    explicit InstanceMarker(std::string name);
    ~InstanceMarker();
    InstanceMarker(const InstanceMarker&) = delete;
    InstanceMarker& operator=(const InstanceMarker&) = delete;

    // Takes the marker. False when another process holds it or the runtime folder is
    // unusable. Taking it twice is harmless.
    bool Acquire();
    // Gives the marker up (also done by the destructor). The lock file itself stays, so
    // that a process testing the marker never races with its removal.
    void Release();
    bool IsHeld() const { return m_fd >= 0; }

    const std::string& Name() const { return m_name; }
    // "<runtime folder>/<name>.sock", or empty when the runtime folder is unusable.
    std::string SocketPath() const;

private:
    std::string m_name;
    int m_fd = -1;
};

// True when some process of this user (this one included) holds the marker `name`.
bool IsInstanceMarkerHeld(const std::string& name);

} // namespace zv::ipc
