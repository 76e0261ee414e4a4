/*
 * Turns the date/time settings into strings and draws each one turned with the object. The drawing
 * entry points receive a rectangle that is already turned: they turn it back, lay out in that
 * upright box, and DrawString turns the anchor point and the clip forward again about the same
 * centre. A date or time is one string fitted to the box, while a calendar is first laid out as a
 * list of items with their own sizes and colours. m_crCurrent carries the colour into DrawString
 * and DrawCircle, so it has to be set before either runs, and m_nRotation must hold the object's
 * angle before any drawing.
 */
#include "text/datetime_draw.h"

#include "text/zvstring.h"

#include "platform/core/clock.h"
#include "platform/core/dbcs.h"
#include "platform/core/timeval.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/pen.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Shift-JIS kanji of the numerals.
const char* const kKanjiDigits[10] = {"\x81\x5a", "\x88\xea", "\x93\xf1", "\x8e\x4f", "\x8e\x6c",
                                      "\x8c\xdc", "\x98\x5a", "\x8e\xb5", "\x94\xaa", "\x8b\xe3"};
const char* const kKanjiTen = "\x8f\x5c";
const char* const kKanjiHundred = "\x95\x53";
const char* const kKanjiThousand = "\x90\xe7";
const char* const kCircle = "\x81\x9b";

// Cuts toward zero, so 2.7 gives 2 and -2.7 gives -2; it neither rounds nor floors.
int Trunc(double v) {
    return int(std::trunc(v));
}

// A plain range test, as double-byte text holds bytes that may be negative as char, which
// std::isdigit does not accept.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Copies the character at `at` (one or two bytes) and returns the index after it.
size_t CopyCharacter(const std::string& in, size_t at, std::string& out) {
    // A lead byte that ends the string has no partner and is copied alone, so the index never
    // passes the end.
    const size_t n = IsDBCSLeadByte(BYTE(in[at])) && at + 1 < in.size() ? 2 : 1;
    out.append(in, at, n);
    return at + n;
}

// A later run as a number read out in kanji: 10 ten, 12 ten-two, 20 two-ten, 105
// hundred-five; zero as the zero sign. Runs longer than four digits go digit by digit.
std::string KanjiNumber(const std::string& digits) {
    // Takes digits only, since each character indexes the numeral table directly.
    std::string out;
    if (digits.size() > 4) {
        for (char c : digits)
            out += kKanjiDigits[c - '0'];
        return out;
    }
    // Indexed by place value; the branch above keeps longer runs out, so the place is at most 3.
    const char* const units[4] = {"", kKanjiTen, kKanjiHundred, kKanjiThousand};
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        const int d = digits[i] - '0';
        const size_t place = n - 1 - i;
        if (d == 0)
            continue;
        // A one is spoken only in the units place: 11 is ten-one and 110 is hundred-ten.
        if (d != 1 || place == 0)
            out += kKanjiDigits[d];
        out += units[place];
    }
    // Zeros add nothing, so 05 reads as five, and a run of zeros alone leaves the result empty and
    // becomes a single zero sign.
    return out.empty() ? std::string(kKanjiDigits[0]) : out;
}

// The part of a format string after its first line break.
CString PatternOf(const CString& format) {
    // A format without a line break has a name but no pattern, which gives an empty string.
    const int nl = format.Find('\n');
    return nl < 0 ? CString() : format.Mid(nl + 1);
}

// A run in a face's vertical variant grows along its column with its size alone, so
// it is fitted by its size, keeping the face's proportions: as large as the column's
// length and width both allow.
void FitVerticalFaceRun(CZvString& run, CDC* dc, int along, int across) {
    constexpr LONG kMinPoint = 10;
    LONG& point = run.m_font.Point;
    // Width 0 lets the face choose its own proportions; a width left from earlier would distort
    // them as the size changes.
    run.m_font.lf.lfWidth = 0;
    // Both extents are read from the last layout, so Layout must follow each change of point. The
    // floor of 1 keeps the divisions below from dividing by zero.
    auto extentAlong = [&] {
        return std::max(1, run.m_nInkRight - run.m_nInkLeft + run.m_nAdvance);
    };
    auto extentAcross = [&] { return std::max(1, run.m_nHeight); };
    run.Layout(dc);
    // The tighter direction decides: a run 2000 long and 200 wide in a column of 1000 by 300 gives
    // min(0.5, 1.5), so half the size.
    const double scale = std::min(double(along) / extentAlong(), double(across) / extentAcross());
    point = std::max<LONG>(kMinPoint, LONG(point * scale));
    run.Layout(dc);
    // Extents need not scale exactly with the size, so the estimate is lowered by a 64th, at least
    // 1, until the run fits. The size falls on each pass and stops at kMinPoint, where a run may
    // still be too large.
    while (point > kMinPoint && (extentAlong() > along || extentAcross() > across)) {
        point = std::max<LONG>(kMinPoint, point - std::max<LONG>(1, point / 64));
        run.Layout(dc);
    }
}

// The remainder of a negative number is negative in C++, so 7 is added before the second one: -1
// becomes 6.
int WeekdayIndex(int value) {
    return ((value % 7) + 7) % 7;
}

} // namespace

CString LoadDateTimeString(UINT id) {
    CString s;
    if (!s.LoadString(id))
        s.Empty();
    return s;
}

CDateTimeDraw::CDateTimeDraw() {
    // The tm structure counts years from 1900 and months from 0; the fields hold the calendar
    // values.
    const struct tm now = zv::ClockLocalNow();
    m_nYear = now.tm_year + 1900;
    m_nMonth = now.tm_mon + 1;
    m_nDay = now.tm_mday;
    m_nHour = now.tm_hour;
    m_nMinute = now.tm_min;
}

UINT CDateTimeDraw::GetFirstFormatId(int mode) {
    CString probe;
    // The presence of the first Japanese date string decides for all three modes, so dates, times
    // and calendars come from the same set.
    const bool japanese = probe.LoadString(kFirstDateFormat);
    switch (mode) {
    case kDate:
        return japanese ? kFirstDateFormat : kFirstWesternDateFormat;
    case kTime:
        return japanese ? kFirstTimeFormat : IDS_TIME_12;
    case kCalendar:
        return japanese ? kFirstCalendarFormat : IDS_CALENDAR_STRIP;
    default:
        return 0;
    }
}

void CDateTimeDraw::GetFormats(int mode, std::vector<UINT>& ids, std::vector<CString>* names) {
    ids.clear();
    if (names)
        names->clear();
    const UINT first = GetFirstFormatId(mode);
    if (!first)
        return;
    // The first missing id ends the list, so a gap in a mode's ids hides the formats after it.
    // When names are wanted, they stay parallel to the ids.
    for (UINT id = first;; ++id) {
        CString s;
        if (!s.LoadString(id))
            break;
        ids.push_back(id);
        if (names) {
            const int nl = s.Find('\n');
            names->push_back(nl < 0 ? s : s.Left(nl));
        }
    }
}

bool CDateTimeDraw::NeedsMultiByteFont(UINT format) {
    // The range test depends on the date ids from the first one through the last kanji numeral
    // format being consecutive.
    return (format >= kFirstDateFormat && format <= kLastKanjiNumeralFormat) ||
           format == IDS_TIME_JAPANESE_12 || format == IDS_TIME_JAPANESE_24 ||
           format == IDS_CALENDAR_STRIP_KANJI || format == IDS_CALENDAR_BLOCK_KANJI;
}

// ---------------------------------------------------------------- texts

int CDateTimeDraw::StoredYear() const {
    return std::clamp(m_nYear, 1, 9999);
}

int CDateTimeDraw::StoredMonth() const {
    return std::clamp(m_nMonth, 1, 12);
}

int CDateTimeDraw::StoredDay() const {
    // The limit comes from the clamped year and month, so a stored 31 February 2023 shows as the
    // 28th. The fields themselves stay unchanged.
    return std::clamp(m_nDay, 1, DaysInMonth(StoredYear(), StoredMonth()));
}

struct tm CDateTimeDraw::ShownTime() const {
    // The live clock takes precedence over the mode and every stored value.
    if (m_nOption)
        return zv::ClockLocalNow();
    // The stored hour and minute alone matter here, so a damaged stored date cannot affect a time.
    if (m_nMode == kTime)
        return MakeCalendarTm(1991, 3, 20, std::clamp(m_nHour, 0, 23), std::clamp(m_nMinute, 0, 59),
                              0);
    return MakeCalendarTm(StoredYear(), StoredMonth(), StoredDay(), 0, 0, 0);
}

CString CDateTimeDraw::FormatText(const struct tm& t, BOOL kanji) const {
    CString text = ZvFormatTime(PatternOf(LoadDateTimeString(m_nFormat)), t);
    if (kanji && m_nFormat >= kFirstKanjiNumeralFormat && m_nFormat <= kLastKanjiNumeralFormat)
        ToKanjiNumerals(text);
    if (m_nFormat == IDS_TIME_JAPANESE_12) {
        // The pattern begins with AM or PM; the Japanese word goes in its place.
        if (text.Left(2) == "AM" || text.Left(2) == "PM")
            text = LoadDateTimeString(text[0] == 'A' ? IDS_TIME_AM : IDS_TIME_PM) + text.Mid(2);
    } else if (m_nFormat == IDS_TIME_12) {
        // The word is added only where %p yields nothing. Hour 0 counts as AM and hour 12 as PM.
        if (ZvFormatTime("%p", t).IsEmpty())
            text += LoadDateTimeString(t.tm_hour < 12 ? IDS_TIME_AM : IDS_TIME_PM);
    }
    return text;
}

BOOL CDateTimeDraw::ToKanjiNumerals(CString& text) {
    // A reference into the text's own storage, so the text may be replaced only after the loop has
    // finished reading.
    const std::string& in = text.str();
    std::string out;
    bool changed = false, firstRun = true;
    for (size_t i = 0; i < in.size();) {
        if (!IsDigit(in[i])) {
            i = CopyCharacter(in, i, out);
            continue;
        }
        size_t end = i;
        while (end < in.size() && IsDigit(in[end]))
            ++end;
        const std::string run = in.substr(i, end - i);
        // The first run is known by its position, not its meaning: 2024-10-05 gives
        // two-zero-two-four, then ten, then five.
        if (firstRun) {
            // The year, digit by digit.
            for (char c : run)
                out += kKanjiDigits[c - '0'];
            firstRun = false;
        } else {
            out += KanjiNumber(run);
        }
        changed = true;
        i = end;
    }
    if (changed)
        text = CString(std::move(out));
    return changed;
}

BOOL CDateTimeDraw::ToFullWidthDigits(CString& text) {
    const std::string& in = text.str();
    std::string out;
    bool changed = false;
    for (size_t i = 0; i < in.size();) {
        if (IsDigit(in[i])) {
            // The Shift-JIS full-width digits are consecutive from 0x82 0x4F, so 7 becomes 0x82
            // 0x56.
            out += char(0x82);
            out += char(0x4F + (in[i] - '0'));
            changed = true;
            ++i;
            continue;
        }
        i = CopyCharacter(in, i, out);
    }
    if (changed)
        text = CString(std::move(out));
    return changed;
}

// ---------------------------------------------------------------- geometry

CRect CDateTimeDraw::RotateRect(const CRect& rect, bool forward) const {
    // Returning early keeps an unturned rectangle exact, with no loss from truncation.
    if (m_nRotation == 0)
        return rect;
    const double angle = (forward ? m_nRotation : 360 - m_nRotation) * kPi / 180;
    const double cx = (rect.left + double(rect.right)) / 2,
                 cy = (rect.top + double(rect.bottom)) / 2;
    // This vector gives the direction of one end of the diagonal; the other lies half a turn away.
    // With 90 degrees, a rectangle from (0, 0) to (200, 100) has its ends at (50, 150) and (150,
    // -50), so it becomes 100 wide and 200 high about the same centre.
    const double vx = cx - rect.left, vy = cy - rect.top;
    const double r = std::hypot(vx, vy), a = std::atan2(vy, vx) + angle;
    CRect out(Trunc(cx + r * std::cos(a)), Trunc(cy + r * std::sin(a)),
              Trunc(cx + r * std::cos(a + kPi)), Trunc(cy + r * std::sin(a + kPi)));
    // Turning can swap left with right or top with bottom, while callers need a positive width and
    // height.
    out.NormalizeRect();
    return out;
}

CPoint CDateTimeDraw::RotatePoint(const CPoint& point, const CRect& rect, bool forward) const {
    if (m_nRotation == 0)
        return point;
    const double angle = (forward ? m_nRotation : 360 - m_nRotation) * kPi / 180;
    const double cx = (rect.left + double(rect.right)) / 2,
                 cy = (rect.top + double(rect.bottom)) / 2;
    // The vector runs from the point to the centre, so half a turn is added to the angle to get
    // back to the point's side.
    const double vx = cx - point.x, vy = cy - point.y;
    const double r = std::hypot(vx, vy), a = std::atan2(vy, vx) + angle + kPi;
    return CPoint(Trunc(cx + r * std::cos(a)), Trunc(cy + r * std::sin(a)));
}

// ---------------------------------------------------------------- drawing

void CDateTimeDraw::DrawDate(CDC* dc, FONTREC& font, const CRect& rect, UINT flags) {
    // Dates and times share one path; m_nMode and m_nFormat decide what is shown, not which of the
    // two methods is called.
    DrawDateOrTime(dc, font, rect, flags);
}

void CDateTimeDraw::DrawTime(CDC* dc, FONTREC& font, const CRect& rect, UINT flags) {
    DrawDateOrTime(dc, font, rect, flags);
}

void CDateTimeDraw::DrawDateOrTime(CDC* dc, FONTREC& font, const CRect& rect, UINT flags) {
    const CString text = FormatText(ShownTime());
    // DrawString fills with m_crCurrent, not with the context's text colour.
    m_crCurrent = dc->GetTextColor();
    const CRect box = RotateRect(rect, false);
    // Width 0 sets no character width of its own; the anchor is the middle of the top edge,
    // matching the top-centre alignment used for texts.
    DrawString(dc, font, 0, box.Height(), box.left + box.Width() / 2, box.top, text, box, flags);
}

void CDateTimeDraw::DrawString(CDC* dc, FONTREC& font, int width, int height, int x, int y,
                               const CString& text, const CRect& box, UINT flags) {
    if (height <= 0 || text.IsEmpty())
        return;
    const bool textMode = m_nMode != kCalendar;
    CString shown = text;
    if (textMode) {
        // A column shares its height among its characters: 1000 over 5 gives 200 each. This comes
        // before the digits are widened, as two bytes per digit would lengthen the string.
        if (m_nOrient)
            height /= shown.GetLength();
        if (IsMultiByteCharSet(font.lf) == 2)
            ToFullWidthDigits(shown);
    }
    // Tested again because the division can give 0 for a low box and a long text.
    if (height <= 0)
        return;
    const int saved = dc->SaveDC();
    // The clip is the box in its turned position, and intersecting keeps whatever clip the caller
    // had set. SaveDC and RestoreDC confine it to this string.
    CRect clip = RotateRect(box, true);
    clip.NormalizeRect();
    dc->IntersectClipRect(&clip);
    CZvString run(font);
    run.m_crLine = 0;
    run.m_crFill = m_crCurrent;
    run.m_crBack = dc->GetBkColor();
    // The alignment fixes what x and y mean: the top centre for dates and times, the baseline
    // centre for calendar items.
    run.m_nTextAlign = textMode ? ZV_ALIGN_TOP_CENTRE : ZV_ALIGN_BASELINE_CENTRE;
    run.SetFontSize(width, height);
    run.InsertString(0, shown, shown.GetLength());
    run.m_bVertical = textMode && m_nOrient ? 1 : 0;
    if (textMode) {
        // A vertical run grows down the box, so height and width change places in the two vertical
        // fits.
        if (run.m_bVertical && run.IsMultiByte())
            FitVerticalFaceRun(run, dc, box.Height(), box.Width());
        else if (run.m_bVertical)
            run.FitToRect(dc, box.Height(), box.Width(), FALSE);
        else
            run.FitToRect(dc, box.Width(), box.Height(), FALSE);
    } else {
        // Calendar strings keep the size their item gives and are not fitted to the box, which
        // here is the whole calendar.
        run.Layout(dc);
    }
    run.m_ptOrigin = RotatePoint(CPoint(x, y), box, true);
    // Tenths of a degree, brought into 0 to 3599: -90 becomes 2700 and 450 becomes 900.
    run.m_nRotation = ((m_nRotation * 10) % 3600 + 3600) % 3600;
    run.Draw(dc, flags);
    dc->RestoreDC(saved);
    // Hands the size actually used back to the caller.
    font = run.m_font;
}

CDateTimeDraw::CalendarLayout CDateTimeDraw::LayoutCalendar(const CRect& box, COLORREF plain,
                                                            UINT flags) const {
    CalendarLayout lay;
    // A copy, so that marks read for the current month leave the stored ones untouched.
    HolidayMarks marks = m_marks;
    if (m_nOption) {
        const struct tm now = zv::ClockLocalNow();
        lay.year = now.tm_year + 1900;
        lay.month = now.tm_mon + 1;
        // The marks of the month drawn, which is not always the month of loading.
        std::string text;
        ReadHolidayFile(text);
        MarkHolidays(ParseHolidayText(text), lay.year, lay.month, marks);
    } else {
        lay.year = StoredYear();
        lay.month = StoredMonth();
    }
    lay.strip = m_nFormat == IDS_CALENDAR_STRIP_KANJI || m_nFormat == IDS_CALENDAR_STRIP;
    const bool kanjiNames =
        m_nFormat == IDS_CALENDAR_STRIP_KANJI || m_nFormat == IDS_CALENDAR_BLOCK_KANJI;
    const int W = box.Width(), H = box.Height();
    const int left = box.left, top = box.top, bottom = box.bottom;
    const int topWeek = WeekdayIndex(m_nTopWeek);
    const int days = DaysInMonth(lay.year, lay.month);
    auto number = [](int v) {
        CString s;
        s.Format("%d", v);
        return s;
    };
    auto add = [&](const CString& text, int x, int y, int w, int h, COLORREF colour, bool circle) {
        lay.items.push_back({text, x, y, w, h, colour, circle});
    };

    if (lay.strip)
        add(number(lay.month), left + Trunc(0.02 * W), top + Trunc(0.52 * H), Trunc(0.01 * W),
            Trunc(0.6 * H), plain, false);
    else
        add(number(lay.month), left + Trunc(0.14 * W), top + Trunc(0.57 * H), Trunc(0.076 * W),
            Trunc(0.65 * H), plain, false);

    // The column of day 1 counted from the week's first day: a month starting on Sunday in a week
    // from Monday gives 0 - 1, which wraps to column 6.
    lay.firstColumn = WeekdayIndex(DayOfWeek(lay.year, lay.month, 1) - topWeek);
    lay.rows = 1;
    // A new row starts whenever the column reaches a multiple of 7: 31 days from column 5 need 6
    // rows, 28 days from column 0 need 4.
    for (int d = 2, column = lay.firstColumn; d <= days; ++d)
        if (++column % 7 == 0)
            ++lay.rows;
    // A strip sets all its weeks side by side, so 5 rows make 35 cells in one line.
    lay.cells = lay.strip ? lay.rows * 7 : 7;
    const int cell = W / lay.cells;
    // One share more than there are weeks leaves room for the weekday header.
    const int rowHeight = H / (lay.rows + 1);

    for (int i = 0; i < lay.cells; ++i) {
        const int k = (topWeek + i) % 7;
        CString name = LoadDateTimeString(kanjiNames ? IDS_WEEKDAY_SUNDAY + UINT(k)
                                                     : IDS_WEEKDAY_SHORT_SUNDAY + UINT(k));
        // Takes two bytes from offset 3 of the name; a shorter string gives an empty one, which
        // DrawString skips.
        if (kanjiNames)
            name = name.GetLength() >= 5 ? name.Mid(3, 2) : CString();
        if (lay.strip)
            add(name, left + Trunc(cell * i * 0.96 + W * 0.05), top + Trunc(0.5 * H), cell / 5,
                Trunc(0.4 * H), plain, false);
        else
            add(name, left + Trunc(W * i * 0.1 + W * 0.333), top + rowHeight, Trunc(0.019 * W),
                rowHeight, plain, false);
    }

    // The header has its baseline at row 1, so the days begin at row 2. With a row height of 100,
    // their baselines lie at 190, 285 and so on, the factor 0.95 drawing them slightly together.
    int row = 2, column = lay.firstColumn;
    for (int d = 1; d <= days; ++d) {
        const bool marked = marks[size_t(d - 1)] != 0;
        COLORREF colour = plain;
        // A marked day takes the festival colour even on a weekly holiday. Monochrome drawing
        // leaves all days plain, though a marked day keeps its circle.
        if (!(flags & 0x40)) {
            if (marked)
                colour = m_crFestColor;
            else if (m_holiFlags[size_t((topWeek + column) % 7)])
                colour = m_crHoliColor;
        }
        const bool circle = marked && m_nHoliCircle;
        if (lay.strip)
            add(number(d), left + Trunc(column * cell * 0.96 + W * 0.05), bottom - Trunc(0.1 * H),
                cell * 2 / 7, Trunc(0.35 * H), colour, circle);
        else
            add(number(d), left + Trunc((column * 0.1 + 0.333) * W),
                top + Trunc(rowHeight * row * 0.95), Trunc(0.0285 * W), Trunc(0.9 * rowHeight),
                colour, circle);
        // In a strip the column runs on past 6, placing each week to the right of the last; the
        // weekday lookup above therefore takes it modulo 7. A block returns to column 0 and moves
        // down a row.
        if (++column % 7 == 0) {
            ++row;
            if (!lay.strip)
                column = 0;
        }
    }

    if (lay.strip)
        add(number(lay.year), left + Trunc(0.023 * W), bottom - Trunc(0.08 * H), Trunc(0.0063 * W),
            Trunc(0.4 * H), plain, false);
    else
        add(number(lay.year), left + Trunc(0.162 * W), bottom - Trunc(0.06 * H), Trunc(0.043 * W),
            Trunc(0.3 * H), plain, false);
    return lay;
}

void CDateTimeDraw::DrawCalendar(CDC* dc, FONTREC& font, const CRect& rect, UINT flags) {
    // Read once before the loop, because m_crCurrent changes with each item and is set back to
    // this colour at the end.
    const COLORREF plain = dc->GetTextColor();
    const CRect box = RotateRect(rect, false);
    const CalendarLayout lay = LayoutCalendar(box, plain, flags);
    for (const CalendarItem& item : lay.items) {
        // Set before both calls, so a circle has the colour of its day.
        m_crCurrent = item.colour;
        DrawString(dc, font, item.width, item.height, item.x, item.y, item.text, box, flags);
        if (item.circle)
            DrawCircle(dc, font, item, box, flags);
    }
    m_crCurrent = plain;
}

void CDateTimeDraw::DrawCircle(CDC* dc, FONTREC& font, const CalendarItem& day, const CRect& box,
                               UINT flags) {
    // The sign is drawn only with a Shift-JIS font, since its two bytes mean something else in
    // other character sets; those get an ellipse.
    if (font.lf.lfCharSet == SHIFTJIS_CHARSET) {
        // The circle sign of the face itself, never as a boxed character.
        FONTREC circleFont = font;
        if (circleFont.Effect == 6)
            circleFont.Effect = 0;
        // For a day 10 wide and 100 high, the sign is 20 wide and 120 high with its baseline 10
        // lower, so that it surrounds the number. Working on a copy of the font keeps this size
        // from the caller.
        DrawString(dc, circleFont, 2 * day.width, Trunc(1.2 * day.height), day.x,
                   day.y + Trunc(0.1 * day.height), kCircle, box, flags);
        return;
    }
    // The item's y is the baseline, so the centre is raised by 0.36 of the height toward the
    // middle of the digits before it is turned.
    const CPoint centre = RotatePoint(CPoint(day.x, day.y - Trunc(0.36 * day.height)), box, true);
    const int hw = Trunc(1.5 * day.width), hh = Trunc(0.5 * day.height);
    // This rectangle is turned about its own centre, which is already in its final place, so only
    // its extents change.
    const CRect bounds =
        RotateRect(CRect(centre.x - hw, centre.y - hh, centre.x + hw, centre.y + hh), true);
    CPen pen(PS_SOLID, day.width / 5, m_crCurrent);
    // The pen is created before the state is saved and outlives the restore, so it is no longer
    // selected when it is destroyed.
    const int saved = dc->SaveDC();
    dc->SelectObject(&pen);
    // Without a fill, the number drawn just before stays visible inside the ellipse.
    dc->SelectStockObject(NULL_BRUSH);
    dc->Ellipse(&bounds);
    dc->RestoreDC(saved);
}

void CDateTimeDraw::LoadHolidays(int year, int month) {
    std::string text;
    ReadHolidayFile(text);
    // The marks belong to the month given here and carry no record of it, so a calendar of a
    // stored month needs this call again whenever its year or month changes.
    MarkHolidays(ParseHolidayText(text), year, month, m_marks);
}
