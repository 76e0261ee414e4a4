// The logic of the date/time page of the property sheet and of its holidays dialog:
// the working block, the format list of the mode, the day list, the typed year, hour
// and minute with their limits, and which controls may be used. The page and the
// dialog widgets (shell/) show these values and pass the user's changes in.
#pragma once

#include "text/datetime_draw.h"

#include <vector>

class CDateTimePageModel {
public:
    static constexpr int kMinYear = 1971, kMaxYear = 2037;

    // A new page: mode, format, option and orientation 0 and the current date and time;
    // the object then copies its block in (m_draw).
    CDateTimePageModel();

    // Opening: the format list, the format (0: the mode's first), the day list and the
    // marks of the stored month.
    void Open();
    // The formats of m_draw's mode; `m_nFormat` keeps its value.
    void FillFormats();
    // The list index of the block's format (0 when it is not in the list).
    int FormatIndex() const;
    // A mode button: a new mode selects its first format. TRUE when the mode changed.
    BOOL SetMode(int mode);
    void SetFormatIndex(int index);
    void SetOrientation(int orientation);
    // The month combo (1-12): the day list follows; the marks of that month are read.
    void SetMonth(int month);
    void SetDay(int day);
    // The number of days the day list shows (the stored month of the stored year); a
    // day beyond it becomes the last day. Reads the marks unless the block follows now
    // (calendars always).
    int UpdateDayList();
    // A typed year, taken when it lies within kMinYear..kMaxYear. FALSE: the field
    // shows m_draw.m_nYear again.
    BOOL TakeYear(const CString& text);
    // A typed hour or minute: digits only, no leading 0 unless it is the only digit,
    // empty counting 0, within 0-23 or 0-59. FALSE: the field shows the stored value.
    BOOL TakeHour(const CString& text);
    BOOL TakeMinute(const CString& text);
    // The current-date check box: the marks of the month the block now shows.
    void ToggleCurrent();

    struct Enabling {
        bool year, month, day, time, holidays, orientation;
    };
    Enabling GetEnabling() const;

    // The holidays dialog opens on the month the block shows (now, or the stored one).
    void HolidayYearMonth(int& year, int& month) const;

    CDateTimeDraw m_draw;
    std::vector<UINT> m_formatIds;
    std::vector<CString> m_formatNames;
};

// The page's day list: the days of a month through the day item's pattern.
std::vector<CString> DayListItems(int year, int month);
// The holidays dialog's lists: the days of a month, each the day's number followed by
// its weekday string (13101 + weekday), and the seven weekdays (the weekday strings
// after their first blank), Sunday first.
std::vector<CString> HolidayDayItems(int year, int month);
std::vector<CString> HolidayWeekdayNames();
// The month names of the combos, January first.
std::vector<CString> MonthNames();
