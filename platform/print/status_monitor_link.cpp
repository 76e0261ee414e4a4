/*
 * Runs a print job's conversation with a separate monitor process over local sockets and shared
 * memory. Start opens the reply endpoint, launches the program and connects to it; until that
 * succeeds, Send and Write answer false. Each Announce packs a record into bytes, which Write
 * copies to shared memory before Send tells the monitor which mapping to read. Replies travel the
 * other way: Poll collects them and Take turns them into the paused and cancelled flags that
 * WaitWhilePaused acts on.
 */
#include "platform/print/status_monitor_link.h"

#include "platform/core/services.h"
#include "platform/ipc/local_socket.h"
#include "platform/ipc/shared_memory.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

namespace zv::monitor {

namespace {

std::mutex g_launcherMutex;
// Key type under which the launcher is kept among the current services; Value names the type
// stored for it.
struct LauncherSlot {
    using Value = StatusMonitorLink::Launcher;
};

} // namespace

std::optional<long> StatusMonitorLink::LaunchMonitorProgram(const std::string& program,
                                                            const std::string& prefix) {
    qint64 pid = 0;
    // A start that reports no positive process id counts as failed, because Start builds the
    // monitor's endpoint name from that id.
    if (!QProcess::startDetached(QString::fromLocal8Bit(program.c_str()),
                                 {QString::fromLocal8Bit(prefix.c_str())}, QString(), &pid) ||
        pid <= 0)
        return std::nullopt;
    return long(pid);
}

namespace {

std::uint32_t RandomNonZero() {
    std::random_device device;
    std::uint32_t v = 0;
    while (v == 0)
        v = device();
    return v;
}

} // namespace

void StatusMonitorLink::SetLauncher(Launcher launcher) {
    std::lock_guard lock(g_launcherMutex);
    zv::CurrentServices().Set<LauncherSlot>(std::move(launcher));
}

StatusMonitorLink::StatusMonitorLink() = default;
// Defined here, where the socket and mapping types are complete: the header only forward-declares
// them, and unique_ptr needs the full type to delete.
StatusMonitorLink::~StatusMonitorLink() = default;

bool StatusMonitorLink::Start(const std::string& programFolder, int timeoutMs) {
    // The reply endpoint first: its id goes into the job record.
    for (int attempt = 0; attempt < 8 && !m_replies; ++attempt) {
        // A failed Listen draws a fresh id, up to eight times, so one name that cannot be opened
        // does not end the start.
        m_endpointId = RandomNonZero();
        m_replies = zv::ipc::LocalServer::Listen(
            zv::ipc::LocalSocketPath(PartnerEndpointName(m_endpointId)));
    }
    if (!m_replies)
        return false;
    // Clearing the low two bits leaves room for four consecutive numbers, one per mapping slot:
    // base 0x5A10 covers 0x5A10 to 0x5A13.
    m_mappingBase = RandomNonZero() & ~3u;

    Launcher launcher;
    {
        // Copied under the lock but called after its release, so a slow launch does not block
        // SetLauncher.
        std::lock_guard lock(g_launcherMutex);
        launcher = zv::Service<LauncherSlot>();
    }
    const std::filesystem::path folder(programFolder);
    const std::string program = (folder / "zvwatch").string();
    const std::string prefix = (folder / "zvpc").string();
    const std::optional<long> pid =
        launcher ? launcher(program, prefix) : LaunchMonitorProgram(program, prefix);
    if (!pid)
        return false;
    const std::string path = zv::ipc::LocalSocketPath(MonitorEndpointName(*pid));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Connecting is retried with 20 ms pauses while the new process opens its endpoint. The
    // deadline is checked after a failed attempt, so even a timeout of 0 tries once.
    while (!(m_monitor = zv::ipc::LocalConnection::Connect(path))) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool StatusMonitorLink::Send(std::uint16_t cls, std::uint16_t code, std::uint32_t lParam) {
    if (!m_monitor)
        return false;
    std::uint8_t packet[kWireMessageSize];
    EncodeWireMessage(WireMessage{WM_MONITOR_STATUS, MakeWParam(cls, code), lParam}, packet);
    return m_monitor->Send(packet, sizeof packet);
}

bool StatusMonitorLink::Write(std::uint16_t code, const void* bytes, std::size_t size) {
    if (!m_monitor)
        return false;
    const std::uint32_t number = m_mappingBase + (code - kRecordJob);
    // The index must stay within the four slots of m_mappings. Only the Announce overloads call
    // this, each with a fixed code and size, so a mapping created for a kind also fits its later
    // records.
    auto& mapping = m_mappings[code - kRecordJob];
    // One mapping per record kind, kept until the link ends, so the monitor can read
    // it whenever it gets to the message.
    if (!mapping)
        mapping = zv::ipc::SharedMemory::Create(StatusMappingName(number), size);
    if (!mapping)
        return false;
    std::memcpy(mapping->Data(), bytes, size);
    return Send(kClassRecord, code, number);
}

bool StatusMonitorLink::Announce(const JobRecord& r) {
    std::uint8_t b[sizeof(StatusJobInfo)];
    WriteStatusRecord(r, b);
    return Write(kRecordJob, b, sizeof b);
}
bool StatusMonitorLink::Announce(const MediaRecord& r) {
    std::uint8_t b[sizeof(StatusMediaInfo)];
    WriteStatusRecord(r, b);
    return Write(kRecordMedia, b, sizeof b);
}
bool StatusMonitorLink::Announce(const ProgressRecord& r) {
    std::uint8_t b[sizeof(StatusProgress)];
    WriteStatusRecord(r, b);
    return Write(kRecordProgress, b, sizeof b);
}
bool StatusMonitorLink::Announce(const Media2Record& r) {
    std::uint8_t b[sizeof(StatusMediaInfo2)];
    WriteStatusRecord(r, b);
    return Write(kRecordMedia2, b, sizeof b);
}

void StatusMonitorLink::Take(std::uint32_t wParam) {
    switch (wParam >> 16) {
    case kReplyPause:
        m_paused = true;
        break;
    case kReplyResume:
        m_paused = false;
        break;
    case kReplyDelete:
        // Nothing here clears this flag again, so a pause arriving after a delete cannot hold the
        // job.
        m_cancelled = true;
        m_paused = false;
        break;
    default:
        break;
    }
}

void StatusMonitorLink::Poll(int timeoutMs) {
    if (!m_replies)
        return;
    // Each reply comes on a connection of its own; only the user's own are accepted.
    while (auto connection = m_replies->Accept(timeoutMs)) {
        // Only the first Accept waits for the caller's timeout; later rounds just drain
        // connections that are already there.
        timeoutMs = 0;
        while (auto packet = connection->Receive(200)) {
            if (auto m = DecodeWireMessage(packet->data(), packet->size());
                m && m->message == WM_MONITOR_STATUS && m->lParam == 0)
                Take(m->wParam);
        }
    }
}

bool StatusMonitorLink::MonitorGone() {
    if (!m_monitor)
        return true;
    // The monitor never writes on this connection: readable means it ended.
    m_monitor->Receive(0);
    return m_monitor->Closed();
}

void StatusMonitorLink::WaitWhilePaused() {
    Poll(0);
    // Each round checks the monitor before waiting up to 100 ms for a reply. Without a connection
    // MonitorGone is true, so a pause set by Hold is dropped at once.
    while (m_paused && !m_cancelled) {
        if (MonitorGone()) {
            m_paused = false;
            break;
        }
        Poll(100);
    }
}

void StatusMonitorLink::WaitForMonitorEnd(int timeoutMs) {
    if (m_monitor)
        m_monitor->Receive(timeoutMs); // returns at the end of the connection
}

} // namespace zv::monitor
