// The printer's side of the status monitor: starts zvwatch for a job, writes the
// shared status records, sends the status messages and takes the monitor's replies
// (pause, resume, delete). Used by the virtual label printer while it prints.
#pragma once

#include "platform/print/status_protocol.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zv::ipc {
class LocalConnection;
class LocalServer;
class SharedMemory;
} // namespace zv::ipc

namespace zv::monitor {

class StatusMonitorLink {
public:
    // Starts the monitor program with the model's library prefix and answers its
    // process id. Tests replace it (a monitor inside the test process answers getpid()).
    using Launcher =
        std::function<std::optional<long>(const std::string& program, const std::string& prefix)>;
    static void SetLauncher(Launcher launcher); // null: the real program
    // The real program, started detached.
    static std::optional<long> LaunchMonitorProgram(const std::string& program,
                                                    const std::string& prefix);

    StatusMonitorLink();
    ~StatusMonitorLink();
    StatusMonitorLink(const StatusMonitorLink&) = delete;
    StatusMonitorLink& operator=(const StatusMonitorLink&) = delete;

    // Starts "<folder>/zvwatch <folder>/zvpc" and connects to it, waiting up to
    // `timeoutMs`. False when the monitor cannot be started or reached.
    bool Start(const std::string& programFolder, int timeoutMs = 10000);

    // Writes a record into its mapping and announces it (class 1).
    bool Announce(const JobRecord& r);
    bool Announce(const MediaRecord& r);
    bool Announce(const ProgressRecord& r);
    bool Announce(const Media2Record& r);
    // Any other message.
    bool Send(std::uint16_t cls, std::uint16_t code, std::uint32_t lParam = 0);

    // Takes the replies that arrived, waiting up to `timeoutMs` for the first one.
    void Poll(int timeoutMs = 0);
    // Holds while the monitor has the job paused; ends on resume, delete or when the
    // monitor is gone (a job must not hang on a monitor that ended).
    void WaitWhilePaused();
    // The printer itself holds the job (a warning it reported): as if paused, until the
    // monitor replies resume.
    void Hold() { m_paused = true; }
    bool Paused() const { return m_paused; }
    bool Cancelled() const { return m_cancelled; }
    bool MonitorGone();
    // Waits (up to `timeoutMs`) for the monitor to end, so that the records it still
    // has to read stay until then.
    void WaitForMonitorEnd(int timeoutMs);

    std::uint32_t EndpointId() const { return m_endpointId; }

private:
    bool Write(std::uint16_t code, const void* bytes, std::size_t size);
    void Take(std::uint32_t wParam);

    std::uint32_t m_endpointId = 0;
    std::uint32_t m_mappingBase = 0;
    std::unique_ptr<zv::ipc::LocalServer> m_replies;
    std::unique_ptr<zv::ipc::LocalConnection> m_monitor;
    std::unique_ptr<zv::ipc::SharedMemory> m_mappings[4];
    bool m_paused = false, m_cancelled = false;
};

} // namespace zv::monitor
