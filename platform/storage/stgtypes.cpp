/*
 * Converts GUIDs to and from their 16 stored bytes and supplies the current time as a FILETIME,
 * either from the system clock or from a replaceable clock function.
 */
#include "platform/storage/stgtypes.h"

#include <atomic>
#include <chrono>

void GuidToBytes(const GUID& g, BYTE out[16]) {
    for (int i = 0; i < 4; ++i)
        out[i] = BYTE(g.Data1 >> (8 * i));
    out[4] = BYTE(g.Data2);
    out[5] = BYTE(g.Data2 >> 8);
    out[6] = BYTE(g.Data3);
    out[7] = BYTE(g.Data3 >> 8);
    std::memcpy(out + 8, g.Data4, 8);
}

GUID GuidFromBytes(const BYTE in[16]) {
    GUID g;
    g.Data1 = DWORD(in[0]) | (DWORD(in[1]) << 8) | (DWORD(in[2]) << 16) | (DWORD(in[3]) << 24);
    g.Data2 = WORD(in[4] | (in[5] << 8));
    g.Data3 = WORD(in[6] | (in[7] << 8));
    std::memcpy(g.Data4, in + 8, 8);
    return g;
}

namespace {
std::atomic<FileTimeClock> g_clock{nullptr};
// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr ULONGLONG kUnixEpochAsFileTime = 116444736000000000ull;
} // namespace

void SetFileTimeClock(FileTimeClock clock) {
    g_clock.store(clock);
}

void CoFileTimeNow(FILETIME* now) {
    if (!now)
        return;
    // Loading once into a local means the pointer that was tested is the one called, even if
    // another thread swaps the clock in between.
    if (FileTimeClock clock = g_clock.load()) {
        *now = clock();
        return;
    }
    using namespace std::chrono;
    // Nanoseconds divided by 100 give FILETIME units: 1,000 ns become 10 ticks.
    auto ticks = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
    *now = U64ToFileTime(kUnixEpochAsFileTime + ULONGLONG(ticks));
}
