/*
 * Turns what a user picks or types on the date/time page into values of one working settings
 * block. The caller copies an object's block in and calls Open, after which the setters change it
 * one field at a time. The format list depends on the mode and has to be refilled before an index
 * into it is used. The length of the day list depends on year and month, so UpdateDayList pulls
 * the day back into range and refreshes the holiday marks.
 */
#include "text/datetimepage.h"

#include "platform/core/clock.h"
#include "platform/core/timeval.h"

#include <algorithm>

namespace {

// Digits only, no leading zero unless alone, empty as 0, at most `highest`; `out` is
// left alone when the text is refused.
bool ParseSmallNumber(const CString& text, int highest, int& out) {
    const std::string& s = text.str();
    if (s.empty()) {
        out = 0;
        return true;
    }
    if (s.size() > 1 && s[0] == '0')
        return false;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
        // Testing after each digit keeps v small, so a long input cannot overflow. With a limit of
        // 23, "23" passes, "24" is refused at its second digit and "07" was already refused above
        // for its leading zero.
        if (v > highest)
            return false;
    }
    out = v;
    return true;
}

} // namespace

CDateTimePageModel::CDateTimePageModel() {
    m_draw.m_nMode = 0;
    m_draw.m_nFormat = 0;
    m_draw.m_nOption = 0;
    m_draw.m_nOrient = 0;
}

void CDateTimePageModel::FillFormats() {
    CDateTimeDraw::GetFormats(m_draw.m_nMode, m_formatIds, &m_formatNames);
}

// 0 means either the first format or one that is not in the list, so the result cannot show
// whether the format was found.
int CDateTimePageModel::FormatIndex() const {
    auto it = std::find(m_formatIds.begin(), m_formatIds.end(), m_draw.m_nFormat);
    return it == m_formatIds.end() ? 0 : int(it - m_formatIds.begin());
}

// Call this after the object's block has been copied in. A format that does not belong to the mode
// is replaced by the first of the list, or by 0 when the list is empty.
void CDateTimePageModel::Open() {
    FillFormats();
    if (m_draw.m_nFormat == 0 ||
        std::find(m_formatIds.begin(), m_formatIds.end(), m_draw.m_nFormat) == m_formatIds.end())
        m_draw.m_nFormat = m_formatIds.empty() ? 0 : m_formatIds.front();
    m_draw.m_nMonth = m_draw.StoredMonth();
    UpdateDayList();
}

// The list is refilled before index 0 is chosen; the other way round, the format would come from
// the previous mode. Choosing the present mode again keeps the format.
BOOL CDateTimePageModel::SetMode(int mode) {
    if (mode == m_draw.m_nMode)
        return FALSE;
    m_draw.m_nMode = mode;
    FillFormats();
    SetFormatIndex(0);
    return TRUE;
}

// An index outside the list is ignored and the format stays, which also covers an empty list.
void CDateTimePageModel::SetFormatIndex(int index) {
    if (index >= 0 && size_t(index) < m_formatIds.size())
        m_draw.m_nFormat = m_formatIds[size_t(index)];
}

void CDateTimePageModel::SetOrientation(int orientation) {
    m_draw.m_nOrient = orientation ? 1 : 0;
}

// The day may change along with the month: going from 31 January to April gives 30, and going back
// to January leaves it at 30.
void CDateTimePageModel::SetMonth(int month) {
    m_draw.m_nMonth = std::clamp(month, 1, 12);
    UpdateDayList();
}

void CDateTimePageModel::SetDay(int day) {
    m_draw.m_nDay = std::clamp(day, 1, DaysInMonth(m_draw.StoredYear(), m_draw.StoredMonth()));
}

int CDateTimePageModel::UpdateDayList() {
    const int days = DaysInMonth(m_draw.StoredYear(), m_draw.StoredMonth());
    if (m_draw.m_nDay > days)
        m_draw.m_nDay = days;
    if (m_draw.m_nDay < 1)
        m_draw.m_nDay = 1;
    if (m_draw.m_nOption == 0 || m_draw.m_nMode == CDateTimeDraw::kCalendar)
        m_draw.LoadHolidays(m_draw.m_nYear, m_draw.m_nMonth);
    return days;
}

// The whole trimmed text must be a number, so "1999a" is refused because strtol stops at the "a".
// A number too large for long comes back as an extreme value and fails the range test. The day is
// not adjusted here: 29 February 2024 changed to 2023 keeps day 29 until UpdateDayList runs.
BOOL CDateTimePageModel::TakeYear(const CString& text) {
    const std::string s = CString(text).Trim().str();
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || !end || *end || v < kMinYear || v > kMaxYear)
        return FALSE;
    m_draw.m_nYear = int(v);
    return TRUE;
}

BOOL CDateTimePageModel::TakeHour(const CString& text) {
    return ParseSmallNumber(text, 23, m_draw.m_nHour);
}

BOOL CDateTimePageModel::TakeMinute(const CString& text) {
    return ParseSmallNumber(text, 59, m_draw.m_nMinute);
}

void CDateTimePageModel::ToggleCurrent() {
    // The option is switched first because HolidayYearMonth reads it to choose between the current
    // and the stored month.
    m_draw.m_nOption = m_draw.m_nOption ? 0 : 1;
    int year, month;
    HolidayYearMonth(year, month);
    m_draw.LoadHolidays(year, month);
}

// The date and time fields are open only while the object does not follow the clock. A fixed date
// allows year, month, day and orientation; one that follows the clock allows orientation alone. A
// calendar has no orientation but can always edit its holidays.
CDateTimePageModel::Enabling CDateTimePageModel::GetEnabling() const {
    const int mode = m_draw.m_nMode;
    const bool fixed = m_draw.m_nOption == 0;
    Enabling e;
    e.year = e.month = mode != CDateTimeDraw::kTime && fixed;
    e.day = mode == CDateTimeDraw::kDate && fixed;
    e.time = mode == CDateTimeDraw::kTime && fixed;
    e.holidays = mode == CDateTimeDraw::kCalendar;
    e.orientation = mode != CDateTimeDraw::kCalendar;
    return e;
}

void CDateTimePageModel::HolidayYearMonth(int& year, int& month) const {
    if (m_draw.m_nOption) {
        const struct tm now = zv::ClockLocalNow();
        year = now.tm_year + 1900;
        month = now.tm_mon + 1;
    } else {
        year = m_draw.m_nYear;
        month = m_draw.StoredMonth();
    }
}

std::vector<CString> DayListItems(int year, int month) {
    std::vector<CString> items;
    // The pattern's one "%d" takes the day; a pattern without one shows the number.
    const CString pattern = LoadDateTimeString(IDS_DAY_ITEM);
    const int at = pattern.Find("%d");
    for (int d = 1, days = DaysInMonth(year, month); d <= days; ++d) {
        const CString number(std::to_string(d));
        // The pattern is cut at "%d" and not used as a format string, so other percent signs in it
        // remain plain text. "No. %d" gives "No. 5" for the fifth.
        items.push_back(at < 0 ? number : pattern.Left(at) + number + pattern.Mid(at + 2));
    }
    return items;
}

std::vector<CString> HolidayDayItems(int year, int month) {
    std::vector<CString> items;
    for (int d = 1, days = DaysInMonth(year, month); d <= days; ++d)
        items.push_back(CString(std::to_string(d)) +
                        LoadDateTimeString(IDS_WEEKDAY_SUNDAY + UINT(DayOfWeek(year, month, d))));
    return items;
}

std::vector<CString> HolidayWeekdayNames() {
    std::vector<CString> names;
    for (UINT k = 0; k < 7; ++k) {
        const CString s = LoadDateTimeString(IDS_WEEKDAY_SUNDAY + k);
        const int blank = s.Find(' ');
        names.push_back(blank >= 0 ? s.Mid(blank + 1) : s);
    }
    return names;
}

std::vector<CString> MonthNames() {
    std::vector<CString> names;
    for (UINT m = 0; m < 12; ++m) {
        // A month whose string is missing shows its number, so the list has 12 entries in any case
        // and an entry's position plus one is the month.
        CString s = LoadDateTimeString(IDS_MONTH_JANUARY + m);
        if (s.IsEmpty())
            s.Format("%u", m + 1);
        names.push_back(s);
    }
    return names;
}
