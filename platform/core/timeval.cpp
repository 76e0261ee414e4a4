/*
 * Converts between calendar fields, Unix times and OLE dates, and formats them with strftime-like
 * codes and fixed English names. DaysFromCivil and CivilFromDays carry the date arithmetic on a
 * count of days from 1970-01-01, which kOleEpoch shifts to the OLE count. CTime gets its fields
 * from the C library's local or UTC breakdown and COleDateTime gets them from ToTm; both then hand
 * a tm to ZvFormatTime. CTimeSpan has a smaller formatter of its own.
 */
#include "platform/core/timeval.h"

#include "platform/core/codepage.h"
#include "platform/core/dbcs.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <tuple>

namespace {
const char* const kDayShort[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kDayLong[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                "Thursday", "Friday", "Saturday"};
const char* const kMonthShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kMonthLong[] = {"January",   "February", "March",    "April",
                                  "May",       "June",     "July",     "August",
                                  "September", "October",  "November", "December"};

// The width is a minimum: 7 at width 2 gives "07", or "7" with noPad, and 123 stays "123".
void Num(std::string& out, int v, int width, bool noPad) {
    char buf[16];
    // With "%d" only the first argument, v, is used; printf ignores the surplus one.
    std::snprintf(buf, sizeof buf, noPad ? "%d" : "%0*d", noPad ? v : width, v);
    out += buf;
}

// Week of the year with the week starting on firstDay (0 Sunday, 1 Monday).
int WeekNumber(const struct tm& t, int firstDay) {
    int wday = (t.tm_wday + 7 - firstDay) % 7;
    // Here wday counts days since the week began. Days before the year's first firstDay are in
    // week 0: a Saturday 1 January with Sunday weeks gives (0 + 7 - 6) / 7 = 0, and the Sunday
    // after it (1 + 7 - 0) / 7 = 1.
    return (t.tm_yday + 7 - wday) / 7;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day at the very end; January and February
    // therefore belong to the year before.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. Subtracting 399 first makes the division round down for
    // negative years, so yoe stays within 0 to 399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // The day within the March-based year, from 0. The term (153 * n + 2) / 5 is the number of
    // days before the n-th month after March: 0 for March, 31 for April, 61 for May.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day count of 1970-01-01 itself. That date has y 1969, era 4, yoe 369, doy 306
    // and doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + (long long)doe - 719468;
}

// The inverse of DaysFromCivil, using the same March-based years and 400-year eras.
void CivilFromDays(long long z, int& y, int& m, int& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Takes the leap days out before dividing by 365. The last term matters on the final day of an
    // era: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0. Day 306 gives 1532 / 153 = 10, which is January.
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    // Must follow the assignment of m: January and February move on to the next calendar year.
    y = int((long long)yoe + era * 400 + (m <= 2));
}

constexpr long long kOleEpoch = -25569; // 1899-12-30 in days since 1970-01-01

// A table index in [0, n) whatever the value (negative ones included).
int Wrap(int v, int n) {
    // The remainder takes the sign of v, so n is added and reduced again: -1 with n = 7 gives 6.
    return ((v % n) + n) % n;
}

struct Era {
    int year, month, day;
    const char* utf8Name;
};
// Ordered by starting date, which the backward search in JapaneseEraOf relies on. The index is the
// era number handed to callers, so a new era goes at the end and kJapaneseEraCount grows with it.
const Era kEras[kJapaneseEraCount] = {
    {1868, 9, 8, "\xE6\x98\x8E\xE6\xB2\xBB"},   // Meiji
    {1912, 7, 30, "\xE5\xA4\xA7\xE6\xAD\xA3"},  // Taisho
    {1926, 12, 25, "\xE6\x98\xAD\xE5\x92\x8C"}, // Showa
    {1989, 1, 8, "\xE5\xB9\xB3\xE6\x88\x90"},   // Heisei
    {2019, 5, 1, "\xE4\xBB\xA4\xE5\x92\x8C"},   // Reiwa
};
} // namespace

bool IsLeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12)
        return 0;
    return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

int DayOfWeek(int year, int month, int day) {
    // Month and day as they come: whole years out of the month, the rest in days.
    const long long m0 = (long long)month - 1, within = ((m0 % 12) + 12) % 12;
    // Month 0 of 2024 has m0 = -1 and within = 11, giving December 2023; month 13 gives January of
    // the following year.
    const long long y = (long long)year + (m0 - within) / 12;
    const unsigned m = unsigned(within + 1);
    const long long z = DaysFromCivil(y, m, 1) + (long long)day - 1;
    // Thursday is 4, and 7 more keeps the sum positive when z is negative: z = -1 gives 10 % 7 =
    // 3, a Wednesday.
    return int(((z % 7) + 11) % 7); // 1970-01-01 was a Thursday
}

// The newest era that has begun by the date wins, and its first calendar year counts as 1. So
// 1989-01-07 is year 1989 - 1926 + 1 = 64 of the third era, and the next day is year 1 of the
// fourth. Earlier dates than the table return false and leave the outputs alone.
bool JapaneseEraOf(int year, int month, int day, int& era, int& eraYear) {
    for (int i = kJapaneseEraCount - 1; i >= 0; --i) {
        const Era& e = kEras[i];
        if (std::tie(year, month, day) >= std::tie(e.year, e.month, e.day)) {
            era = i;
            eraYear = year - e.year + 1;
            return true;
        }
    }
    return false;
}

CString JapaneseEraName(int era) {
    if (era < 0 || era >= kJapaneseEraCount)
        return CString();
    return CString(Utf8ToCp932(kEras[era].utf8Name));
}

struct tm MakeCalendarTm(int year, int month, int day, int hour, int minute, int second) {
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_wday = DayOfWeek(year, month, day);
    // DaysFromCivil needs a real month, so tm_yday stays 0 for others. For 1 March 2024 it is 31 +
    // 29 + 1 - 1 = 60.
    if (month >= 1 && month <= 12)
        t.tm_yday =
            int(DaysFromCivil(year, unsigned(month), 1) - DaysFromCivil(year, 1, 1)) + day - 1;
    // A negative value leaves daylight saving for the C library to determine.
    t.tm_isdst = -1;
    return t;
}

// Walks the format once, appending text and expanded codes. The composite codes c, x and X call
// this function again with a fixed format, and the recursion ends because those formats lead down
// to plain number codes.
CString ZvFormatTime(LPCTSTR format, const struct tm& t) {
    std::string out;
    if (!format)
        return CString();
    for (const char* p = format; *p;) {
        if (*p != '%') {
            // Text is copied by whole characters, so a double-byte character is not split.
            int n = DbcsCharLength(p);
            out.append(p, size_t(n));
            p += n;
            continue;
        }
        ++p;
        bool noPad = false;
        // The # flag drops zero padding, turning "05" into "5", and selects the long forms of c
        // and x.
        if (*p == '#') {
            noPad = true;
            ++p;
        }
        char c = *p;
        // A format that ends inside a code stops here, and the unfinished code produces no output.
        if (!c)
            break;
        ++p;
        if (c == 'E') {
            // The era forms; another code after E is that code.
            c = *p;
            if (!c)
                break;
            ++p;
            // On 2019-05-01 "%Ey" gives "01". Before the first era "%EC" adds nothing and "%Ey"
            // falls back to the full western year.
            if (c == 'C' || c == 'y') {
                int era = 0, eraYear = 0;
                const int year = t.tm_year + 1900;
                const bool inEra = JapaneseEraOf(year, t.tm_mon + 1, t.tm_mday, era, eraYear);
                if (c == 'C')
                    out += inEra ? JapaneseEraName(era).str() : std::string();
                else
                    Num(out, inEra ? eraYear : year, 2, noPad);
                continue;
            }
        }
        // Midnight and noon both show as 12, while code K gives 0 for them.
        const int hour12 = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
        switch (c) {
        case 'a':
            out += kDayShort[Wrap(t.tm_wday, 7)];
            break;
        case 'A':
            out += kDayLong[Wrap(t.tm_wday, 7)];
            break;
        case 'b':
            out += kMonthShort[Wrap(t.tm_mon, 12)];
            break;
        case 'B':
            out += kMonthLong[Wrap(t.tm_mon, 12)];
            break;
        case 'c':
            if (noPad) {
                // The long form of the default locale.
                out += kDayLong[Wrap(t.tm_wday, 7)];
                out += ", ";
                out += kMonthLong[Wrap(t.tm_mon, 12)];
                out += ' ';
                Num(out, t.tm_mday, 2, true);
                out += ", ";
                Num(out, t.tm_year + 1900, 4, false);
                out += ' ';
                out += ZvFormatTime("%H:%M:%S", t).str();
            } else {
                out += ZvFormatTime("%m/%d/%y %H:%M:%S", t).str();
            }
            break;
        case 'd':
            Num(out, t.tm_mday, 2, noPad);
            break;
        case 'H':
            Num(out, t.tm_hour, 2, noPad);
            break;
        case 'I':
            Num(out, hour12, 2, noPad);
            break;
        case 'K':
            Num(out, t.tm_hour % 12, 2, noPad);
            break;
        case 'j':
            Num(out, t.tm_yday + 1, 3, noPad);
            break;
        case 'm':
            Num(out, t.tm_mon + 1, 2, noPad);
            break;
        case 'M':
            Num(out, t.tm_min, 2, noPad);
            break;
        case 'p':
            out += t.tm_hour < 12 ? "AM" : "PM";
            break;
        case 'S':
            Num(out, t.tm_sec, 2, noPad);
            break;
        case 'U':
            Num(out, WeekNumber(t, 0), 2, noPad);
            break;
        case 'w':
            Num(out, t.tm_wday, 1, noPad);
            break;
        case 'W':
            Num(out, WeekNumber(t, 1), 2, noPad);
            break;
        case 'x':
            if (noPad) {
                std::string full = ZvFormatTime("%#c", t).str();
                // The time has no space in it, so the last space ends the date: "Friday, March 1,
                // 2024 09:05:00" is cut to "Friday, March 1, 2024".
                out += full.substr(0, full.rfind(' ')); // the long date without the time
            } else {
                out += ZvFormatTime("%m/%d/%y", t).str();
            }
            break;
        case 'X':
            out += ZvFormatTime("%H:%M:%S", t).str();
            break;
        case 'y':
            Num(out, (t.tm_year + 1900) % 100, 2, noPad);
            break;
        case 'Y':
            Num(out, t.tm_year + 1900, 4, noPad);
            break;
        case 'z':
        case 'Z': {
            char buf[64];
            // Both codes give the zone's name, not a numeric offset; a count of 0 appends nothing.
            size_t n = std::strftime(buf, sizeof buf, "%Z", &t);
            out.append(buf, n);
            break;
        }
        case '%':
            out += '%';
            break;
        default: // unknown codes are kept as they are
            out += '%';
            out += c;
            break;
        }
    }
    return CString(std::move(out));
}

// ---------------------------------------------------------------- CTimeSpan

CString CTimeSpan::Format(LPCTSTR format) const {
    std::string out;
    if (!format)
        return CString();
    for (const char* p = format; *p;) {
        if (*p != '%') {
            int n = DbcsCharLength(p);
            out.append(p, size_t(n));
            p += n;
            continue;
        }
        // There is no # flag here: "%#H" is an unknown code followed by text and comes out
        // unchanged.
        char c = *++p;
        if (!c)
            break;
        ++p;
        switch (c) {
        case 'D':
            out += std::to_string(GetDays());
            break;
        case 'H':
            Num(out, GetHours(), 2, false);
            break;
        case 'M':
            Num(out, GetMinutes(), 2, false);
            break;
        case 'S':
            Num(out, GetSeconds(), 2, false);
            break;
        case '%':
            out += '%';
            break;
        default:
            out += '%';
            out += c;
            break;
        }
    }
    return CString(std::move(out));
}

// -------------------------------------------------------------------- CTime

CTime::CTime(int year, int month, int day, int hour, int minute, int second, int dst) {
    struct tm t = MakeCalendarTm(year, month, day, hour, minute, second);
    t.tm_isdst = dst < 0 ? -1 : (dst > 0 ? 1 : 0);
    // mktime reads the fields as local time and carries excess values over, so 32 January becomes
    // 1 February. It gives -1 for a time it cannot represent.
    m_time = std::mktime(&t);
}

CTime CTime::GetCurrentTime() {
    return CTime(std::time(nullptr));
}

struct tm* CTime::GetLocalTm(struct tm* out) const {
    return out ? localtime_r(&m_time, out) : nullptr;
}
struct tm* CTime::GetGmtTm(struct tm* out) const {
    return out ? gmtime_r(&m_time, out) : nullptr;
}

namespace {
// The fields are zeroed first so that none is left unset if localtime_r fails. The getters below
// each repeat this conversion, so their results follow the process's time zone.
struct tm Local(std::time_t t) {
    struct tm r = {};
    localtime_r(&t, &r);
    return r;
}
} // namespace

int CTime::GetYear() const {
    return Local(m_time).tm_year + 1900;
}
int CTime::GetMonth() const {
    return Local(m_time).tm_mon + 1;
}
int CTime::GetDay() const {
    return Local(m_time).tm_mday;
}
int CTime::GetHour() const {
    return Local(m_time).tm_hour;
}
int CTime::GetMinute() const {
    return Local(m_time).tm_min;
}
int CTime::GetSecond() const {
    return Local(m_time).tm_sec;
}
int CTime::GetDayOfWeek() const {
    // Sunday is 1 and Saturday 7.
    return Local(m_time).tm_wday + 1;
}

CString CTime::Format(LPCTSTR format) const {
    return ZvFormatTime(format, Local(m_time));
}

CString CTime::FormatGmt(LPCTSTR format) const {
    struct tm t = {};
    gmtime_r(&m_time, &t);
    return ZvFormatTime(format, t);
}

// ------------------------------------------------------------- COleDateTime

COleDateTime::COleDateTime(const CTime& t) {
    // Takes over the local wall-clock fields; the OLE value keeps no time zone.
    struct tm l = {};
    t.GetLocalTm(&l);
    SetDateTime(l.tm_year + 1900, l.tm_mon + 1, l.tm_mday, l.tm_hour, l.tm_min, l.tm_sec);
}

COleDateTime COleDateTime::GetCurrentTime() {
    return COleDateTime(CTime::GetCurrentTime());
}

// Checks each field instead of carrying excess over, so 30 February is refused; on failure `out`
// is not written.
bool OleDateFromParts(int year, int month, int day, int hour, int minute, int second, DATE& out) {
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59)
        return false;
    long long days = DaysFromCivil(year, unsigned(month), unsigned(day)) - kOleEpoch;
    double frac = (hour * 3600 + minute * 60 + second) / 86400.0;
    // The time of day counts away from zero on either side of day 0: 06:00 on 1899-12-29 is day -1
    // and is stored as -1.25, not -0.75.
    out = days >= 0 ? double(days) + frac : double(days) - frac;
    return true;
}

long long OleDateToCivil(DATE d, int& year, int& month, int& day, int& hour, int& minute,
                         int& second) {
    // Truncation splits off the day and fabs the time, so -1.25 gives day -1 and 21600 seconds,
    // which is 06:00.
    double whole = std::trunc(d);
    long long days = (long long)whole;
    // Rounds to the nearest second because a binary fraction rarely holds one exactly.
    long long secs = std::llround(std::fabs(d - whole) * 86400.0);
    if (secs >= 86400) {
        secs -= 86400;
        days += d >= 0 ? 1 : -1;
    }
    CivilFromDays(days + kOleEpoch, year, month, day);
    hour = int(secs / 3600);
    minute = int(secs / 60 % 60);
    second = int(secs % 60);
    // The day count from 1970-01-01, from which ToTm derives the weekday and the day of the year.
    return days + kOleEpoch;
}

// Returns 0 for success and 1 for failure, the reverse sense of OleDateFromParts. Bad parts also
// reset the value to 0, so the status alone marks it as invalid.
int COleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
    if (!OleDateFromParts(year, month, day, hour, minute, second, m_dt)) {
        m_dt = 0;
        m_status = invalid;
        return 1;
    }
    m_status = valid;
    return 0;
}

bool COleDateTime::ToTm(struct tm& t) const {
    // The bound keeps the conversion to an integer day in range and still admits 9999-12-31, which
    // is day 2958465.
    if (m_status != valid || !std::isfinite(m_dt) || std::fabs(m_dt) > 3000000.0)
        return false;
    int y, m, d, hh, mi, ss;
    const long long z = OleDateToCivil(m_dt, y, m, d, hh, mi, ss);
    t = {};
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d;
    t.tm_hour = hh;
    t.tm_min = mi;
    t.tm_sec = ss;
    t.tm_wday = int(((z % 7) + 11) % 7); // 1970-01-01 was a Thursday
    t.tm_yday = int(z - DaysFromCivil(y, 1, 1));
    t.tm_isdst = -1;
    return true;
}

// Each getter converts the whole value and returns -1 when the date is null, invalid or out of
// range. The expression refers to the local t by name.
#define ZV_OLE_PART(name, expr)                                                                    \
    int COleDateTime::name() const {                                                               \
        struct tm t;                                                                               \
        return ToTm(t) ? (expr) : -1;                                                              \
    }
ZV_OLE_PART(GetYear, t.tm_year + 1900)
ZV_OLE_PART(GetMonth, t.tm_mon + 1)
ZV_OLE_PART(GetDay, t.tm_mday)
ZV_OLE_PART(GetHour, t.tm_hour)
ZV_OLE_PART(GetMinute, t.tm_min)
ZV_OLE_PART(GetSecond, t.tm_sec)
ZV_OLE_PART(GetDayOfWeek, t.tm_wday + 1)
ZV_OLE_PART(GetDayOfYear, t.tm_yday + 1)
#undef ZV_OLE_PART

CString COleDateTime::Format(DWORD, DWORD) const {
    // A null date formats as an empty string, whereas one that cannot be converted gives a visible
    // text.
    if (m_status == null)
        return CString();
    struct tm t;
    if (!ToTm(t))
        return CString("Invalid DateTime");
    // Day 0, 1899-12-30, stands for a time without a date: 0.25 gives "6:00:00". The value 0 has
    // neither part and is shown as the date "1899/12/30".
    bool hasDate = std::trunc(m_dt) != 0.0;
    bool hasTime = t.tm_hour || t.tm_min || t.tm_sec;
    if (hasDate && hasTime)
        return ZvFormatTime("%Y/%m/%d %#H:%M:%S", t);
    if (hasTime)
        return ZvFormatTime("%#H:%M:%S", t);
    return ZvFormatTime("%Y/%m/%d", t);
}

CString COleDateTime::Format(LPCTSTR format) const {
    if (m_status == null)
        return CString();
    struct tm t;
    if (!ToTm(t))
        return CString("Invalid DateTime");
    return ZvFormatTime(format, t);
}
