// Where "now" comes from for what a label shows at the moment it is drawn (dates,
// times and calendars that follow the current day). A clock installed in the
// services answers first (tests install a fixed one); without one, a process
// started with ZV_CLOCK="YYYY-MM-DD HH:MM[:SS]" takes that local time as now, so
// that a printed label can be checked against a known day; otherwise the system
// clock answers. The variable serves this one purpose and nothing else reads it.
// Times are the user's local time (the TZ the process runs under).
#pragma once

#include <ctime>

namespace zv {

class IClock {
public:
    virtual ~IClock() = default;
    virtual std::time_t Now() const = 0;
};

// A clock that always answers the same moment.
class FixedClock : public IClock {
public:
    explicit FixedClock(std::time_t t) : m_time(t) {}
    // A local date and time.
    FixedClock(int year, int month, int day, int hour, int minute, int second = 0);
    std::time_t Now() const override { return m_time; }

private:
    std::time_t m_time;
};

// Installs a clock in the current services (not owned; null removes it).
void SetClock(IClock* clock);
// Now, as described above.
std::time_t ClockNow();
// The local broken-down time of ClockNow().
struct tm ClockLocalNow();
// "YYYY-MM-DD HH:MM" or "YYYY-MM-DD HH:MM:SS" (a 'T' may stand for the blank) as a
// local time; false for any other text or an impossible date.
bool ParseClockText(const char* text, std::time_t& out);

} // namespace zv
