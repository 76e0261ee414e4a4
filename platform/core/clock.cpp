/*
 * Turns date fields or text into local times and picks the source of the current time. The numeric
 * FixedClock constructor and ParseClockText share one conversion through CTime, and ClockNow
 * consults its sources afresh on each call.
 */
#include "platform/core/clock.h"

#include "platform/core/services.h"
#include "platform/core/timeval.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zv {

namespace {
struct ClockSlot {
    using Value = IClock*;
};

std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
    return CTime(year, month, day, hour, minute, second).GetTime();
}
} // namespace

FixedClock::FixedClock(int year, int month, int day, int hour, int minute, int second)
    : m_time(LocalTime(year, month, day, hour, minute, second)) {}

void SetClock(IClock* clock) {
    CurrentServices().Set<ClockSlot>(clock);
}

bool ParseClockText(const char* text, std::time_t& out) {
    if (!text)
        return false;
    int y, mo, d, h, mi, s = 0, used = 0;
    char sep = 0;
    const size_t length = std::strlen(text);
    // %n is not counted in the result, so six means all fields were read.
    if (std::sscanf(text, "%4d-%2d-%2d%c%2d:%2d%n", &y, &mo, &d, &sep, &h, &mi, &used) != 6)
        return false;
    // Only ":SS" may follow: in "2024-05-01 09:30:15" used is 16 and more is 3, matching the
    // length 19.
    if (size_t(used) < length) {
        int more = 0;
        if (std::sscanf(text + used, ":%2d%n", &s, &more) != 1 || size_t(used + more) != length)
            return false;
    }
    if ((sep != ' ' && sep != 'T') || y < 1970 || DaysInMonth(y, mo) < d || d < 1 || h < 0 ||
        h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59)
        return false;
    out = LocalTime(y, mo, d, h, mi, s);
    return out != std::time_t(-1);
}

std::time_t ClockNow() {
    if (IClock* clock = Service<ClockSlot>())
        return clock->Now();
    std::time_t t;
    // An unset variable arrives as null and is refused like malformed text, leaving the system
    // clock to answer.
    if (ParseClockText(std::getenv("ZV_CLOCK"), t))
        return t;
    return std::time(nullptr);
}

struct tm ClockLocalNow() {
    const std::time_t now = ClockNow();
    struct tm t = {};
    localtime_r(&now, &t);
    return t;
}

} // namespace zv
