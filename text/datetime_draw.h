// CDateTimeDraw: the settings block of the date/time object kind and its renderer.
// The same block sits in the object, in its defaults holder and in its property
// page, so settings move between them by plain copy; it draws a date, a time or a
// month calendar into a rectangle in label units (1/720 inch) on any device context.
//
// Formats are strings of the resource library: a display name, a line break and a
// pattern of ZvFormatTime codes (platform/core/timeval.h). Each mode's formats are
// consecutive ids from a first one up to the first id without a string. Names of
// weekdays, months, eras and AM/PM come from the resource library and the calendar's
// own tables, never from the user's locale; "now" is the user's local time as the
// clock seam gives it (platform/core/clock.h).
#pragma once

#include "resources/zvuitext/zvuitext_ids.h"
#include "text/fontrec.h"
#include "text/holidays.h"

#include "platform/core/cstring.h"
#include "platform/core/geometry.h"

#include <array>
#include <ctime>
#include <vector>

class CDC;

// The formats of each mode are consecutive ids from its first one.
constexpr UINT kFirstDateFormat = IDS_DATE_JAPANESE;
constexpr UINT kFirstKanjiNumeralFormat = IDS_DATE_KANJI;
constexpr UINT kLastKanjiNumeralFormat = IDS_DATE_KANJI_MONTH;
constexpr UINT kFirstWesternDateFormat = IDS_DATE_NUMERIC;
constexpr UINT kFirstTimeFormat = IDS_TIME_JAPANESE_12;
constexpr UINT kFirstWesternTimeFormat = IDS_TIME_12;
constexpr UINT kFirstCalendarFormat = IDS_CALENDAR_STRIP_KANJI;

class CDateTimeDraw {
public:
    enum Mode { kDate = 0, kTime = 1, kCalendar = 2 };

    // The current local date and time, week from Sunday, colours red, nothing marked.
    CDateTimeDraw();
    virtual ~CDateTimeDraw() = default;
    CDateTimeDraw(const CDateTimeDraw&) = default;
    CDateTimeDraw& operator=(const CDateTimeDraw&) = default;

    void CopySettings(const CDateTimeDraw& other) { *this = other; }

    // Draw a date, a time or a calendar into the rectangle (the object's, already
    // turned by m_nRotation). `font` is the caller's working copy: afterwards it
    // holds the size of the last string drawn. Draw flag 0x40 (monochrome) draws
    // every day in the context's text colour.
    void DrawDate(CDC* dc, FONTREC& font, const CRect& rect, UINT flags);
    void DrawTime(CDC* dc, FONTREC& font, const CRect& rect, UINT flags);
    void DrawCalendar(CDC* dc, FONTREC& font, const CRect& rect, UINT flags);

    // Marks the days of a month from the holidays file in force.
    void LoadHolidays(int year, int month);

    // The first format id of a mode (0 for a mode without formats).
    static UINT GetFirstFormatId(int mode);
    // The formats of a mode in order: ids and display names.
    static void GetFormats(int mode, std::vector<UINT>& ids, std::vector<CString>* names = nullptr);
    // Formats drawn with a double-byte font: the callers put the object's double-byte
    // font in when its main font is single-byte.
    static bool NeedsMultiByteFont(UINT format);

    // ---- texts
    // The moment a date or time shows: now when m_nOption is set, else the stored
    // date at midnight (date) or 20 March 1991 at the stored hour and minute (time).
    struct tm ShownTime() const;
    // The stored parts, each within its range.
    int StoredYear() const;
    int StoredMonth() const;
    int StoredDay() const;
    // The text of the format at a moment, with the kanji numerals of the formats that
    // show them (kanji FALSE leaves them out) and the AM/PM words of the time formats.
    CString FormatText(const struct tm& t, BOOL kanji = TRUE) const;
    // Digit runs as kanji numerals: the first run (the year) digit by digit, later
    // runs as numbers (12 as ten-two, 20 as two-ten, 10 as ten). TRUE when changed.
    static BOOL ToKanjiNumerals(CString& text);
    // ASCII digits as their double-byte forms. TRUE when changed.
    static BOOL ToFullWidthDigits(CString& text);

    // ---- geometry
    // The rectangle turned about its centre by m_nRotation (forward) or back.
    CRect RotateRect(const CRect& rect, bool forward) const;
    // A point turned about the rectangle's centre.
    CPoint RotatePoint(const CPoint& point, const CRect& rect, bool forward) const;

    // One string of a calendar: where DrawString puts it (x the centre, y the
    // baseline), its character width and height, its colour and whether it is a
    // marked day that gets a circle.
    struct CalendarItem {
        CString text;
        int x, y, width, height;
        COLORREF colour;
        bool circle;
    };
    struct CalendarLayout {
        int year = 0, month = 0;
        int rows = 0, cells = 0, firstColumn = 0;
        bool strip = false;
        std::vector<CalendarItem> items; // month, weekday header, days, year
    };
    // The calendar in the upright box: the month shown, the weeks and every string.
    // `plain` is the context's text colour.
    CalendarLayout LayoutCalendar(const CRect& box, COLORREF plain, UINT flags) const;

    // ---- settings (stored in the label file, the profile and the defaults record)
    int m_nMode = kDate;
    UINT m_nFormat = 0;
    int m_nOption = 0; // non-zero: now, at the moment of drawing
    int m_nOrient = 0; // 1: vertical text (dates and times)
    int m_nYear = 0, m_nMonth = 0, m_nDay = 0, m_nHour = 0, m_nMinute = 0;
    int m_nTopWeek = 0; // the first weekday of a calendar week, 0 Sunday
    COLORREF m_crFestColor = 255;
    COLORREF m_crHoliColor = 255;
    int m_nHoliCircle = 0;
    HolidayMarks m_marks{};
    std::array<int, 7> m_holiFlags{}; // weekly holidays, Sunday first
    // Working values: the rotation in degrees (the object's, before each drawing) and
    // the colour of the string being drawn.
    int m_nRotation = 0;
    COLORREF m_crCurrent = 0;

private:
    void DrawDateOrTime(CDC* dc, FONTREC& font, const CRect& rect, UINT flags);
    void DrawString(CDC* dc, FONTREC& font, int width, int height, int x, int y,
                    const CString& text, const CRect& box, UINT flags);
    void DrawCircle(CDC* dc, FONTREC& font, const CalendarItem& day, const CRect& box, UINT flags);
};

// The text of a string resource, or empty.
CString LoadDateTimeString(UINT id);
