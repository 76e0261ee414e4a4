// The date/time renderer: the texts of every format for dates a reader can check
// (era boundaries, leap days, midnight and noon), kanji numerals, the calendar's
// layout rules and calendars of several months against golden pictures.
#include "datetime_test_util.h"
#include "render_util.h"

#include "text/datetime_draw.h"

#include "platform/core/timeval.h"

#include <algorithm>

namespace {

// Builds date, time and calendar settings by hand and checks what comes back as text, as laid out
// calendar items and as drawn pixels. The helpers fill one settings block per case. FormatText
// answers the text cases, LayoutCalendar returns the items whose order, position and colour are
// checked by index, and the draw calls paint a sheet that is compared with a stored picture. The
// cases share the fixture's clock, which stands at 4 July 2031, 09:15 until SetNow moves it, so a
// test that turns the clock must do so after the cases that count on the first time.
class DateTimeText : public DateTimeWorld {};

// One row of the text table: the stored parts go in as they are, also when out of range, and the
// expected text is UTF-8. For a time the date parts stay 0, and for a date the hour and minute do.
struct TextCase {
    UINT format;
    int option; // 1: now, from the test's clock
    int y, m, d, h, mi;
    const char* utf8;
};

// The mode is not part of a case but follows from the format's id. The tests run from the highest
// group down, so they rely on date ids lying below time ids and time ids below calendar ids.
// ShownTime then settles whether the stored parts or the clock are formatted.
CString TextOf(const TextCase& c) {
    CDateTimeDraw draw;
    draw.m_nMode = c.format >= kFirstCalendarFormat ? CDateTimeDraw::kCalendar
                   : c.format >= kFirstTimeFormat   ? CDateTimeDraw::kTime
                                                    : CDateTimeDraw::kDate;
    draw.m_nFormat = c.format;
    draw.m_nOption = c.option;
    draw.m_nYear = c.y;
    draw.m_nMonth = c.m;
    draw.m_nDay = c.d;
    draw.m_nHour = c.h;
    draw.m_nMinute = c.mi;
    return draw.FormatText(draw.ShownTime());
}

} // namespace

// The out-of-range rows show that each part is limited on its own: 99:-5 becomes hour 23 and
// minute 0, and 20000/14/40 becomes 9999/12/31. The day is limited by its month, so 29 February
// 2023 turns into the 28th while 2024 keeps the 29th.
TEST_F(DateTimeText, EveryFormatAtDaysAReaderCanCheck) {
    const TextCase cases[] = {
        // Western years with kanji, era years, kanji numerals.
        {IDS_DATE_JAPANESE, 0, 2001, 12, 20, 0, 0, "2001年12月20日"},
        {IDS_DATE_JAPANESE_ERA, 0, 2001, 12, 20, 0, 0, "平成13年12月20日"},
        {IDS_DATE_JAPANESE_ERA, 0, 1989, 1, 7, 0, 0, "昭和64年1月7日"},
        {IDS_DATE_JAPANESE_ERA, 0, 1989, 1, 8, 0, 0, "平成1年1月8日"},
        {IDS_DATE_JAPANESE_ERA, 0, 2019, 4, 30, 0, 0, "平成31年4月30日"},
        {IDS_DATE_JAPANESE_ERA, 0, 2019, 5, 1, 0, 0, "令和1年5月1日"},
        {IDS_DATE_JAPANESE_ERA, 0, 1971, 1, 1, 0, 0, "昭和46年1月1日"},
        {IDS_DATE_KANJI, 0, 2001, 12, 20, 0, 0, "二〇〇一年十二月二十日"},
        {IDS_DATE_KANJI, 0, 1999, 1, 5, 0, 0, "一九九九年一月五日"},
        {IDS_DATE_KANJI, 0, 2024, 10, 31, 0, 0, "二〇二四年十月三十一日"},
        {IDS_DATE_KANJI_SLASHES, 0, 2000, 2, 29, 0, 0, "二〇〇〇/二/二十九"},
        {IDS_DATE_KANJI_MONTH, 0, 2001, 12, 20, 0, 0, "二〇〇一年十二月"},
        // Western formats; leap days and a 29 February that a year lacks.
        {IDS_DATE_NUMERIC, 0, 2024, 2, 29, 0, 0, "2024/02/29"},
        {IDS_DATE_NUMERIC, 0, 2023, 2, 29, 0, 0, "2023/02/28"},
        {IDS_DATE_NUMERIC_SHORT, 0, 2001, 12, 20, 0, 0, "01/12/20"},
        {IDS_DATE_MONTH_FIRST, 0, 2001, 12, 20, 0, 0, "12/20/2001"},
        {IDS_DATE_DAY_FIRST, 0, 2000, 2, 29, 0, 0, "29.02.2000"},
        {IDS_DATE_LONG, 0, 2001, 12, 20, 0, 0, "December 20, 2001"},
        {IDS_DATE_ABBREVIATED, 0, 2001, 12, 20, 0, 0, "Dec 20, 2001"},
        {IDS_DATE_WITH_WEEKDAY, 0, 2001, 12, 20, 0, 0, "Thursday, December 20, 2001"},
        {IDS_DATE_DAY_MONTH_YEAR, 0, 2001, 12, 20, 0, 0, "20 Dec 2001"},
        // Times: midnight and noon in both 12-hour forms.
        {IDS_TIME_JAPANESE_12, 0, 0, 0, 0, 0, 0, "午前0時00分"},
        {IDS_TIME_JAPANESE_12, 0, 0, 0, 0, 12, 0, "午後0時00分"},
        {IDS_TIME_JAPANESE_12, 0, 0, 0, 0, 11, 59, "午前11時59分"},
        {IDS_TIME_JAPANESE_12, 0, 0, 0, 0, 23, 5, "午後11時05分"},
        {IDS_TIME_JAPANESE_24, 0, 0, 0, 0, 13, 5, "13時05分"},
        {IDS_TIME_12, 0, 0, 0, 0, 0, 0, "12:00 AM"},
        {IDS_TIME_12, 0, 0, 0, 0, 12, 0, "12:00 PM"},
        {IDS_TIME_12, 0, 0, 0, 0, 13, 5, "1:05 PM"},
        {IDS_TIME_24, 0, 0, 0, 0, 0, 0, "00:00"},
        {IDS_TIME_12_PADDED, 0, 0, 0, 0, 9, 7, "09:07 AM"},
        // Parts out of range as damaged records hold them.
        {IDS_TIME_24, 0, 0, 0, 0, 99, -5, "23:00"},
        {IDS_DATE_NUMERIC, 0, 20000, 14, 40, 0, 0, "9999/12/31"},
        // Now: the clock's day, whatever is stored.
        {IDS_DATE_NUMERIC, 1, 1990, 1, 1, 0, 0, "2031/07/04"},
        {IDS_TIME_24, 1, 1990, 1, 1, 0, 0, "09:15"},
        {IDS_DATE_JAPANESE_ERA, 1, 1990, 1, 1, 0, 0, "令和13年7月4日"},
    };
    // The whole case is printed on failure, since many rows share a format and the id by itself
    // would not tell which row went wrong.
    for (const TextCase& c : cases)
        EXPECT_EQ(U(TextOf(c)), c.utf8)
            << c.format << " " << c.y << "-" << c.m << "-" << c.d << " " << c.h << ":" << c.mi;
    // The first day of the current era, as the clock turns to it.
    SetNow(2019, 4, 30, 23, 59);
    // With option 1 the zero parts in the case are ignored and the clock alone gives the text. One
    // minute separates the two settings: 23:59 is still year 31 of the old era, 00:00 is year 1 of
    // the new one.
    EXPECT_EQ(U(TextOf({IDS_DATE_JAPANESE_ERA, 1, 0, 0, 0, 0, 0, ""})), "平成31年4月30日");
    SetNow(2019, 5, 1, 0, 0);
    EXPECT_EQ(U(TextOf({IDS_DATE_JAPANESE_ERA, 1, 0, 0, 0, 0, 0, ""})), "令和1年5月1日");
    EXPECT_EQ(U(TextOf({IDS_TIME_JAPANESE_12, 1, 0, 0, 0, 0, 0, ""})), "午前0時00分");
}

// The order of the ids matters as much as their number, because the first entry is what a fresh
// object or page falls back to.
TEST_F(DateTimeText, FormatListsAndMultiByteFormats) {
    std::vector<UINT> ids;
    std::vector<CString> names;
    CDateTimeDraw::GetFormats(CDateTimeDraw::kDate, ids, &names);
    ASSERT_EQ(ids.size(), 13u) << "five with kanji, eight Western";
    EXPECT_EQ(ids.front(), IDS_DATE_JAPANESE);
    // Five formats with kanji come first, so index 9 is the fifth Western one, the long date. Its
    // name is a sample for 20 December 2001, not for the clock's day in 2031.
    EXPECT_EQ(names[9], "December 20, 2001");
    CDateTimeDraw::GetFormats(CDateTimeDraw::kTime, ids, &names);
    EXPECT_EQ(ids, (std::vector<UINT>{IDS_TIME_JAPANESE_12, IDS_TIME_JAPANESE_24, IDS_TIME_12,
                                      IDS_TIME_24, IDS_TIME_12_PADDED}));
    CDateTimeDraw::GetFormats(CDateTimeDraw::kCalendar, ids, &names);
    EXPECT_EQ(ids, (std::vector<UINT>{IDS_CALENDAR_STRIP_KANJI, IDS_CALENDAR_BLOCK_KANJI,
                                      IDS_CALENDAR_STRIP, IDS_CALENDAR_BLOCK}));
    // The vector still holds the four calendar ids from the call before, so an empty result shows
    // that an unknown mode clears the list and does not leave the old one standing.
    CDateTimeDraw::GetFormats(7, ids, &names);
    EXPECT_TRUE(ids.empty());
    for (UINT id : {IDS_DATE_JAPANESE, IDS_DATE_KANJI_MONTH, IDS_TIME_JAPANESE_12,
                    IDS_TIME_JAPANESE_24, IDS_CALENDAR_STRIP_KANJI, IDS_CALENDAR_BLOCK_KANJI})
        EXPECT_TRUE(CDateTimeDraw::NeedsMultiByteFont(id)) << id;
    for (UINT id : {IDS_DATE_NUMERIC, IDS_TIME_12, IDS_CALENDAR_STRIP, IDS_CALENDAR_BLOCK})
        EXPECT_FALSE(CDateTimeDraw::NeedsMultiByteFont(id)) << id;
    // Without the Japanese formats the Western ones come first.
    AfxSetResourceHandle(nullptr);
    // The loader is static state, so this replacement comes after the checks that need the real
    // strings. A string counts as present by the return value and not by the text: the text is
    // filled in for refused ids too, and three ids are accepted, one for each mode.
    CString::SetStringLoader([](UINT id, CString& out) {
        if (id == kFirstDateFormat)
            return false;
        out = "x\n%Y";
        return id == IDS_DATE_NUMERIC || id == IDS_TIME_12 || id == IDS_CALENDAR_STRIP;
    });
    EXPECT_EQ(CDateTimeDraw::GetFirstFormatId(0), IDS_DATE_NUMERIC);
    EXPECT_EQ(CDateTimeDraw::GetFirstFormatId(1), IDS_TIME_12);
    EXPECT_EQ(CDateTimeDraw::GetFirstFormatId(2), IDS_CALENDAR_STRIP);
    // There is no mode 3, and 0 is the answer for "no format".
    EXPECT_EQ(CDateTimeDraw::GetFirstFormatId(3), 0u);
}

// Two conversions that edit the string in place and return whether they changed anything.
TEST_F(DateTimeText, KanjiNumeralsAndFullWidthDigits) {
    struct Case {
        const char* in;
        const char* out;
    };
    // The first number is written digit by digit, as a year is: 2001 gives 二〇〇一 and the 10 in
    // "十年10" gives 一〇. Later numbers are written by place value, so 10 gives 十 and 1234 gives
    // 千二百三十四, and a leading zero is dropped, as 05 gives 五. A later number of six digits falls
    // back to single digits.
    for (const Case& c :
         {Case{"2001/12/20", "二〇〇一/十二/二十"}, Case{"1999/1/5", "一九九九/一/五"},
          Case{"2001/10/20/31", "二〇〇一/十/二十/三十一"},
          Case{"2001/05/100/1234/123456", "二〇〇一/五/百/千二百三十四/一二三四五六"},
          Case{"7年0月", "七年〇月"}, Case{"十年10", "十年一〇"}}) {
        CString s = J(c.in);
        EXPECT_TRUE(CDateTimeDraw::ToKanjiNumerals(s)) << c.in;
        EXPECT_EQ(U(s), c.out) << c.in;
    }
    CString plain = J("年月日");
    // Without a digit in it the string must stay as it was and the result must be false.
    EXPECT_FALSE(CDateTimeDraw::ToKanjiNumerals(plain));
    EXPECT_EQ(U(plain), "年月日");
    CString digits = J("12:05 十");
    EXPECT_TRUE(CDateTimeDraw::ToFullWidthDigits(digits));
    // Only the digits widen. The colon, the space and the kanji numeral that was there already
    // keep their form.
    EXPECT_EQ(U(digits), "１２:０５ 十");
    CString none = "AM";
    EXPECT_FALSE(CDateTimeDraw::ToFullWidthDigits(none));
}

// ---------------------------------------------------------------- calendar layout

namespace {

// Adds a maker of calendar settings to the fixed clock, so that each test names just the format
// and month it is about.
class DateTimeCalendar : public DateTimeWorld {
protected:
    // Three colours can be told apart in a layout: green for marked days, red for weekly holidays
    // and the plain colour passed to LayoutCalendar for the rest. The first and last flags make
    // Sundays and Saturdays weekly holidays. Weeks begin on Sunday unless a test changes
    // m_nTopWeek.
    CDateTimeDraw Calendar(UINT format, int year, int month) {
        CDateTimeDraw d;
        d.m_nMode = CDateTimeDraw::kCalendar;
        d.m_nFormat = format;
        d.m_nYear = year;
        d.m_nMonth = month;
        d.m_nTopWeek = 0;
        d.m_crFestColor = RGB(0, 160, 0);
        d.m_crHoliColor = RGB(220, 0, 0);
        d.m_holiFlags = {1, 0, 0, 0, 0, 0, 1};
        return d;
    }
};

// Black differs from both holiday colours, so an item's colour alone tells which rule picked it.
constexpr COLORREF kPlain = RGB(0, 0, 0);

} // namespace

TEST_F(DateTimeCalendar, StripOfAMonthThatStartsInTheLastColumn) {
    // March 2025: 31 days from a Saturday, weeks from Sunday.
    CDateTimeDraw d = Calendar(IDS_CALENDAR_STRIP, 2025, 3);
    const CRect box(0, 0, 7200, 720);
    const auto lay = d.LayoutCalendar(box, kPlain, 0);
    EXPECT_TRUE(lay.strip);
    // Six empty cells before day 1 and 31 days make 37 cells, which need six weeks of seven. A
    // strip puts those weeks side by side, hence 42 header cells.
    EXPECT_EQ(lay.rows, 6);
    EXPECT_EQ(lay.cells, 42);
    EXPECT_EQ(lay.firstColumn, 6);
    // The items have a fixed order that the indexes below depend on: 0 is the month, 1 to 42 the
    // weekday header, 43 to 73 the days and 74 the year. Day d is therefore item 42 + d.
    ASSERT_EQ(lay.items.size(), 1u + 42 + 31 + 1) << "month, header, days, year";
    EXPECT_EQ(lay.items[0].text, "3");
    EXPECT_EQ(lay.items[1].text, "Su");
    EXPECT_EQ(lay.items[7].text, "Sa");
    EXPECT_EQ(lay.items.back().text, "2025");
    // The division drops the fraction, 171 and not 171.43, before the column is multiplied in. Day
    // 1 then stands at 6 * 171 * 0.96 + 360 = 1344.96, cut to 1344. Keeping the fraction here
    // would shift the later days by several units.
    const int cell = 7200 / 42;
    for (int d1 = 1; d1 <= 31; ++d1) {
        const auto& day = lay.items[size_t(42 + d1)];
        EXPECT_EQ(day.text, CString(std::to_string(d1).c_str()));
        // All the weeks in one line, day 1 under header cell 6.
        EXPECT_EQ(day.x, int(std::trunc((6 + d1 - 1) * cell * 0.96 + 7200 * 0.05))) << d1;
        // A tenth of the height above the bottom edge: 720 - 72 = 648.
        EXPECT_EQ(day.y, 720 - int(0.1 * 720)) << d1;
    }
    // Item 43 is day 1 and item 7 the seventh header cell, "Sa". Days and header must use the same
    // column formula or the numbers would drift away from their weekdays.
    EXPECT_EQ(lay.items[43].x, lay.items[1 + 6].x) << "day 1 stands under its weekday";
    // Sundays and Saturdays are weekly holidays.
    EXPECT_EQ(lay.items[43].colour, RGB(220, 0, 0)) << "1 March 2025, a Saturday";
    EXPECT_EQ(lay.items[44].colour, RGB(220, 0, 0)) << "a Sunday";
    EXPECT_EQ(lay.items[45].colour, kPlain) << "a Monday";
}

TEST_F(DateTimeCalendar, BlockOfAFebruaryOfFourWeeks) {
    // February 2015: 28 days from a Sunday.
    CDateTimeDraw d = Calendar(IDS_CALENDAR_BLOCK, 2015, 2);
    const CRect box(100, 200, 100 + 2000, 200 + 1000);
    const auto lay = d.LayoutCalendar(box, kPlain, 0);
    EXPECT_FALSE(lay.strip);
    // The month begins in the first column and fills exactly four weeks, so no fifth row may be
    // added.
    EXPECT_EQ(lay.rows, 4);
    EXPECT_EQ(lay.cells, 7);
    ASSERT_EQ(lay.items.size(), 1u + 7 + 28 + 1);
    // Four weeks and one more row share the height of 1000, which makes a row 200 high.
    const int h = 1000 / 5;
    for (int i = 1; i <= 7; ++i)
        EXPECT_EQ(lay.items[size_t(i)].y, 200 + h) << "the header at H/5 below the top";
    // The box does not start at 0, so a layout that forgot its left or top edge would fail here.
    // Day 8 is in row 3, column 0: y = 200 + 200 * 3 * 0.95 = 770 and x = 100 + 0.333 * 2000 =
    // 766.
    for (int d1 = 1; d1 <= 28; ++d1) {
        const auto& day = lay.items[size_t(7 + d1)];
        const int row = 2 + (d1 - 1) / 7, column = (d1 - 1) % 7;
        EXPECT_EQ(day.y, 200 + int(h * row * 0.95)) << d1;
        EXPECT_EQ(day.x, 100 + int((column * 0.1 + 0.333) * 2000)) << d1;
    }
}

TEST_F(DateTimeCalendar, MarksWeeklyHolidaysMonochromeAndWeekStarts) {
    CDateTimeDraw d = Calendar(IDS_CALENDAR_BLOCK, 2015, 2);
    // Marks are counted from 0, so day d is m_marks[d - 1]. In a block the days begin at item 8,
    // which makes day 1 item 8, day 7 item 14 and day 10 item 17.
    d.m_marks[0] = 1; // 1 February, also a Sunday
    d.m_marks[9] = 1; // 10 February, a Tuesday
    d.m_nHoliCircle = 1;
    const CRect box(0, 0, 2000, 1000);
    auto lay = d.LayoutCalendar(box, kPlain, 0);
    // Day 1 is both marked and a Sunday. The mark's colour wins over the weekly holiday's.
    EXPECT_EQ(lay.items[8].colour, RGB(0, 160, 0)) << "a marked day on a weekly holiday";
    EXPECT_TRUE(lay.items[8].circle);
    EXPECT_EQ(lay.items[17].colour, RGB(0, 160, 0));
    EXPECT_EQ(lay.items[14].colour, RGB(220, 0, 0)) << "7 February, a Saturday";
    // The settings are unchanged and just the flag is added, so the difference between the two
    // layouts comes from the flag.
    lay = d.LayoutCalendar(box, kPlain, ZV_DRAW_MONO);
    for (const auto& item : lay.items)
        EXPECT_EQ(item.colour, kPlain) << "no colour of the settings in monochrome";
    EXPECT_TRUE(lay.items[8].circle) << "circles are still drawn";
    // Week starts out of range wrap; none indexes a table out of its bounds.
    for (int top : {1, 6, 8, -1, -13, 1 << 30}) {
        d.m_nTopWeek = top;
        lay = d.LayoutCalendar(box, kPlain, 0);
        // The remainder takes the sign of the dividend, so 7 is added before the second one. For
        // -13 this gives -6, then 1, a week from Monday. 1 << 30 also leaves 1.
        const int start = ((top % 7) + 7) % 7;
        // February 2015 begins on a Sunday, so the first column is the distance from the week's
        // start to Sunday: 6 for a week from Monday, 1 for a week from Saturday.
        EXPECT_EQ(lay.firstColumn, (7 - start) % 7) << top;
        EXPECT_EQ(lay.items[1].text, CString(std::vector<const char*>{"Su", "Mo", "Tu", "We", "Th",
                                                                      "Fr", "Sa"}[size_t(start)]))
            << top;
    }
    // A calendar that follows the current day shows the clock's month.
    d.m_nOption = 1;
    // The stored February 2015 is still in the settings and must be passed over in favour of the
    // clock.
    lay = d.LayoutCalendar(box, kPlain, 0);
    EXPECT_EQ(lay.year, 2031);
    EXPECT_EQ(lay.month, 7);
    // Damaged stored months show a real month.
    d.m_nOption = 0;
    d.m_nMonth = 0;
    // The month is limited to the nearest real one, 0 to January and 99 to December, before it can
    // index a month table.
    EXPECT_EQ(d.LayoutCalendar(box, kPlain, 0).month, 1);
    d.m_nMonth = 99;
    EXPECT_EQ(d.LayoutCalendar(box, kPlain, 0).month, 12);
}

// The seven header items are joined into one string, so a wrong order fails as well as a wrong
// name.
TEST_F(DateTimeCalendar, KanjiWeekdaysComeFromTheWeekdayStrings) {
    CDateTimeDraw d = Calendar(IDS_CALENDAR_BLOCK_KANJI, 2015, 2);
    const auto lay = d.LayoutCalendar(CRect(0, 0, 2000, 1000), kPlain, 0);
    std::string names;
    for (int i = 1; i <= 7; ++i)
        names += U(lay.items[size_t(i)].text);
    EXPECT_EQ(names, "日月火水木金土");
}

// ---------------------------------------------------------------- pictures

namespace {

// The kanji calendars need a face and character set with Japanese glyphs. Both faces must be
// installed for the picture to match.
FONTREC CalendarFont(bool kanji) {
    return kanji ? MakeFontRec("IPAGothic", 200, SHIFTJIS_CHARSET)
                 : MakeFontRec("DejaVu Sans", 200, ANSI_CHARSET);
}

} // namespace

// Twelve calendars: months that start on each weekday (2023), a February of a leap
// year with marked days and circles in both kinds of face, strips, a week from
// Monday, a calendar turned by 90 degrees, and a date and a time beside them.
TEST_F(DateTimeCalendar, SheetOfMonthsLooksAsBefore) {
    constexpr int kDpi = 180, kW = 1800, kH = 900; // label units a tile
    // At 180 dots an inch and 720 label units an inch, four units make one pixel, so the sheet of
    // 7200 by 3600 units is 1800 by 900 pixels.
    QImage sheet = NewSurface(4 * kW * kDpi / 720, 4 * kH * kDpi / 720, false);
    LabelDC target(sheet, kDpi);
    target.dc.SetTextColor(RGB(0, 0, 0));
    target.dc.SetBkColor(RGB(255, 255, 255));
    struct Tile {
        UINT format;
        int year, month, topWeek, rotation;
        bool marks, circle;
    };
    // The order of the tiles fixes their places in the golden picture. Ten tiles in four columns
    // fill two rows and the left half of the third, and the right half is left for the strip, the
    // date and the time.
    const Tile tiles[] = {
        {IDS_CALENDAR_BLOCK, 2023, 1, 0, 0, false, false}, // from a Sunday
        {IDS_CALENDAR_BLOCK, 2023, 5, 0, 0, false, false}, // Monday
        {IDS_CALENDAR_BLOCK, 2023, 8, 0, 0, false, false}, // Tuesday
        {IDS_CALENDAR_BLOCK, 2023, 3, 0, 0, false, false}, // Wednesday
        {IDS_CALENDAR_BLOCK, 2023, 6, 0, 0, false, false}, // Thursday
        {IDS_CALENDAR_BLOCK, 2023, 9, 0, 0, false, false}, // Friday
        {IDS_CALENDAR_BLOCK, 2023, 4, 0, 0, false, false}, // Saturday: six rows
        {IDS_CALENDAR_BLOCK_KANJI, 2024, 2, 0, 0, true, true},
        {IDS_CALENDAR_BLOCK, 2024, 2, 1, 0, true, true},
        {IDS_CALENDAR_BLOCK_KANJI, 2024, 2, 0, 90, true, false},
    };
    int n = 0;
    for (const Tile& t : tiles) {
        CDateTimeDraw d = Calendar(t.format, t.year, t.month);
        d.m_nTopWeek = t.topWeek;
        d.m_nRotation = t.rotation;
        d.m_nHoliCircle = t.circle;
        if (t.marks)
            for (int day : {11, 12, 23, 29})
                d.m_marks[size_t(day - 1)] = 1;
        // Tiles run left to right, then down: tile 9 goes to column 1 of row 2. The 40 units taken
        // off each side keep neighbours from touching.
        const int x = (n % 4) * kW, y = (n / 4) * kH;
        CRect r(x + 40, y + 40, x + kW - 40, y + kH - 40);
        if (t.rotation == 90) // a turned calendar stands upright in its tile
            r = CRect(x + 700, y + 40, x + 1100, y + 840);
        FONTREC font = CalendarFont(CDateTimeDraw::NeedsMultiByteFont(t.format));
        d.DrawCalendar(&target.dc, font, r, 0);
        ++n;
    }
    // A strip over a whole row, and a date and a time (the second vertical).
    {
        CDateTimeDraw d = Calendar(IDS_CALENDAR_STRIP_KANJI, 2024, 2);
        d.m_marks[10] = 1;
        FONTREC font = CalendarFont(true);
        d.DrawCalendar(&target.dc, font, CRect(2 * kW, 2 * kH + 100, 4 * kW, 2 * kH + 500), 0);
        CDateTimeDraw date;
        date.m_nMode = CDateTimeDraw::kDate;
        date.m_nFormat = IDS_DATE_JAPANESE_ERA;
        date.m_nYear = 2019;
        date.m_nMonth = 5;
        date.m_nDay = 1;
        font = CalendarFont(true);
        date.DrawDate(&target.dc, font, CRect(2 * kW, 2 * kH + 550, 3 * kW, 3 * kH - 40), 0);
        CDateTimeDraw time;
        time.m_nMode = CDateTimeDraw::kTime;
        time.m_nFormat = IDS_TIME_JAPANESE_12;
        time.m_nHour = 12;
        time.m_nMinute = 0;
        time.m_nOrient = 1;
        font = CalendarFont(true);
        // The rectangle is 400 wide and 1240 high, since the text runs downwards. It reaches into
        // the last row of the sheet, which no tile uses.
        time.DrawTime(&target.dc, font,
                      CRect(3 * kW + 600, 2 * kH + 520, 3 * kW + 1000, 4 * kH - 40), 0);
    }
    // 0 means that the picture matches. A changed font, tile or position therefore needs a new
    // golden picture.
    EXPECT_EQ(CompareWithGolden(sheet, "calendar_sheet.png"), 0)
        << "see " << GoldenPath("calendar_sheet.png");
}

TEST_F(DateTimeCalendar, TurningRectanglesAndPoints) {
    CDateTimeDraw d;
    // Twice a thousand wide and 500 high with its centre at x 2000, so that swapped sides and a
    // lost centre both show.
    const CRect wide(1000, 1000, 3000, 1500);
    d.m_nRotation = 0;
    EXPECT_EQ(d.RotateRect(wide, true), wide);
    EXPECT_EQ(d.RotatePoint(CPoint(5, 7), wide, false), CPoint(5, 7));
    for (int rotation : {90, 270}) {
        d.m_nRotation = rotation;
        // The rectangle turns about its centre: 500 wide around x 2000 runs from 1750 to 2250. A
        // unit of tolerance is left for rounding.
        const CRect upright = d.RotateRect(wide, false);
        EXPECT_NEAR(upright.Width(), 500, 1) << rotation;
        EXPECT_NEAR(upright.Height(), 2000, 1) << rotation;
        EXPECT_NEAR(upright.CenterPoint().x, 2000, 1);
        // The flag picks the direction, and the opposite one must undo the turn. If the two did
        // not match, a drawn calendar would land beside the rectangle it belongs to.
        const CRect back = d.RotateRect(upright, true);
        EXPECT_NEAR(back.left, wide.left, 1);
        EXPECT_NEAR(back.bottom, wide.bottom, 1);
        // A point turned forward and back comes home.
        const CPoint p = d.RotatePoint(d.RotatePoint(CPoint(1200, 1100), wide, true), wide, false);
        EXPECT_NEAR(p.x, 1200, 1);
        EXPECT_NEAR(p.y, 1100, 1);
    }
}
