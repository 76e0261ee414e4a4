// Times: CTime (seconds since 1970, shown in local time), CTimeSpan and
// COleDateTime (days since 30 December 1899, as the database layer stores them).
//
// Format takes strftime-like codes and formats as the original platform's C
// runtime did in its default ("C") locale: English day and month names, "AM"
// and "PM" for %p, %c = "%m/%d/%y %H:%M:%S", %x = "%m/%d/%y", %X = "%H:%M:%S",
// and the '#' flag (%#d, %#m, %#H ...) removing leading zeros. Three codes of
// this system's own: %EC the Japanese era's name (two kanji, empty before the
// first era), %Ey the year within that era (2 digits; the Western year before
// the first era) and %K the hour 0-11 of Japanese 12-hour times, where midnight
// is hour 0 of the morning and noon hour 0 of the afternoon. The format is a code-page string;
// double-byte characters pass through unchanged. Names come from the tables here, never from the
// user's locale, so a text is the same under every locale.
#pragma once

#include "platform/core/cstring.h"

#include <ctime>

class CTimeSpan {
public:
    CTimeSpan() = default;
    explicit CTimeSpan(LONGLONG seconds) : m_span(seconds) {}
    CTimeSpan(LONG days, int hours, int minutes, int seconds)
        : m_span(((LONGLONG(days) * 24 + hours) * 60 + minutes) * 60 + seconds) {}

    LONGLONG GetDays() const { return m_span / 86400; }
    LONGLONG GetTotalHours() const { return m_span / 3600; }
    LONG GetHours() const { return LONG(GetTotalHours() - GetDays() * 24); }
    LONGLONG GetTotalMinutes() const { return m_span / 60; }
    LONG GetMinutes() const { return LONG(GetTotalMinutes() - GetTotalHours() * 60); }
    LONGLONG GetTotalSeconds() const { return m_span; }
    LONG GetSeconds() const { return LONG(m_span - GetTotalMinutes() * 60); }
    LONGLONG GetTimeSpan() const { return m_span; }

    // %D days, %H hours, %M minutes, %S seconds (two digits), %% a percent sign.
    CString Format(LPCTSTR format) const;

    CTimeSpan operator+(CTimeSpan o) const { return CTimeSpan(m_span + o.m_span); }
    CTimeSpan operator-(CTimeSpan o) const { return CTimeSpan(m_span - o.m_span); }
    CTimeSpan& operator+=(CTimeSpan o) {
        m_span += o.m_span;
        return *this;
    }
    CTimeSpan& operator-=(CTimeSpan o) {
        m_span -= o.m_span;
        return *this;
    }
    auto operator<=>(const CTimeSpan&) const = default;

private:
    LONGLONG m_span = 0;
};

class CTime {
public:
    CTime() = default;
    CTime(std::time_t t) : m_time(t) {}
    // A local date and time; dst -1 lets the system decide. Out-of-range parts
    // are normalised (month 13 is January of the next year).
    CTime(int year, int month, int day, int hour, int minute, int second, int dst = -1);

    static CTime GetCurrentTime();

    std::time_t GetTime() const { return m_time; }
    // Local broken-down time (tm_year from 1900, tm_mon from 0).
    struct tm* GetLocalTm(struct tm* out) const;
    struct tm* GetGmtTm(struct tm* out) const;
    int GetYear() const;
    int GetMonth() const; // 1-12
    int GetDay() const;   // 1-31
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const; // 1 = Sunday ... 7 = Saturday

    CString Format(LPCTSTR format) const;
    CString FormatGmt(LPCTSTR format) const;

    CTime operator+(CTimeSpan s) const { return CTime(m_time + std::time_t(s.GetTimeSpan())); }
    CTime operator-(CTimeSpan s) const { return CTime(m_time - std::time_t(s.GetTimeSpan())); }
    CTimeSpan operator-(CTime o) const { return CTimeSpan(LONGLONG(m_time - o.m_time)); }
    CTime& operator+=(CTimeSpan s) {
        m_time += std::time_t(s.GetTimeSpan());
        return *this;
    }
    CTime& operator-=(CTimeSpan s) {
        m_time -= std::time_t(s.GetTimeSpan());
        return *this;
    }
    auto operator<=>(const CTime&) const = default;

private:
    std::time_t m_time = 0;
};

// Formats a broken-down time with the codes described above. tm_year,
// tm_mon, tm_mday, tm_hour, tm_min, tm_sec and tm_wday are read (tm_yday for
// %j, %U and %W); out-of-range fields never index a table out of its bounds.
CString ZvFormatTime(LPCTSTR format, const struct tm& t);
// A broken-down time of a calendar date and time of day (no time zone:
// weekday and day of the year from the calendar below; tm_isdst -1).
struct tm MakeCalendarTm(int year, int month, int day, int hour, int minute, int second);

using DATE = double;

// The one calendar of the system (proleptic Gregorian), for any int year.
bool IsLeapYear(int year);
// 28-31; 0 for a month outside 1-12.
int DaysInMonth(int year, int month);
// 0 Sunday ... 6 Saturday; the month and day are taken as they come (day 0 is
// the last day of the month before, month 13 January of the next year).
int DayOfWeek(int year, int month, int day);

// Japanese eras from Meiji on (Gregorian start days: 8 September 1868, 30 July
// 1912, 25 December 1926, 8 January 1989, 1 May 2019). The era of a date and
// the year within it (1 in its first year); false before the first era.
bool JapaneseEraOf(int year, int month, int day, int& era, int& eraYear);
// The era's name as code-page text; empty for an index out of range.
CString JapaneseEraName(int era);
constexpr int kJapaneseEraCount = 5;

// OLE dates: days since 30 December 1899, the fraction the time of day counted
// forward from midnight (also before day 0: -1.25 is 29 December 1899, 06:00).
// The one calendar of the system (proleptic Gregorian).
// A date from its parts; false for a part out of range (years 100-9999, real
// calendar days, 0-23, 0-59, 0-59).
bool OleDateFromParts(int year, int month, int day, int hour, int minute, int second, DATE& out);
// The parts of a finite date, seconds rounded; no range check. Returns the
// days since 1 January 1970 of its calendar day.
long long OleDateToCivil(DATE d, int& year, int& month, int& day, int& hour, int& minute,
                         int& second);

class COleDateTime {
public:
    enum DateTimeStatus { valid = 0, invalid = 1, null = 2 };

    COleDateTime() = default;
    COleDateTime(DATE d) : m_dt(d) {}
    COleDateTime(int year, int month, int day, int hour, int minute, int second) {
        SetDateTime(year, month, day, hour, minute, second);
    }
    COleDateTime(const CTime& t);

    static COleDateTime GetCurrentTime();

    // Returns 0 and becomes valid, or 1 and invalid when a part is out of
    // range (years 100-9999, real calendar days).
    int SetDateTime(int year, int month, int day, int hour, int minute, int second);
    int SetDate(int year, int month, int day) { return SetDateTime(year, month, day, 0, 0, 0); }
    int SetTime(int hour, int minute, int second) {
        return SetDateTime(1899, 12, 30, hour, minute, second);
    }
    void SetStatus(DateTimeStatus s) { m_status = s; }
    DateTimeStatus GetStatus() const { return m_status; }

    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const; // 1 = Sunday
    int GetDayOfYear() const;

    // The user's default form (Japanese short date and time): "2024/01/05 9:05:03";
    // a value with no time part shows the date only, one with no date part
    // (30 December 1899) the time only. Flags and locale are accepted for
    // source compatibility. An invalid value gives "Invalid DateTime", null "".
    CString Format(DWORD flags = 0, DWORD locale = 0) const;
    CString Format(LPCTSTR format) const;

    operator DATE() const { return m_dt; }
    DATE m_dt = 0;
    DateTimeStatus m_status = valid;

private:
    bool ToTm(struct tm& t) const;
};
