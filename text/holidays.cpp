/*
 * Reads, interprets and writes the holiday list, a text with one month/day or month/day/year per
 * line. Reading prefers the user's file and falls back to the shipped one, while writing touches
 * only the user's. ParseHolidayText feeds both MarkHolidays, which marks the days of one month,
 * and CHolidayList, which keeps yearly days as a table and other lines as text. Saving rewrites
 * the whole file from that list, so it should be loaded first.
 */
#include "text/holidays.h"

#include "platform/core/codepage.h"
#include "platform/core/paths.h"
#include "platform/registry/atomicfile.h"
#include "platform/registry/settingsstore.h"

#include <cerrno>
#include <climits>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// A decimal number with an optional sign; false when there is none or it leaves int.
bool TakeNumber(std::string_view s, size_t& at, int& out) {
    while (at < s.size() && IsBlank(s[at]))
        ++at;
    bool negative = false;
    if (at < s.size() && (s[at] == '+' || s[at] == '-'))
        negative = s[at++] == '-';
    const size_t first = at;
    long long v = 0;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
        v = v * 10 + (s[at++] - '0');
        // Checked after each digit, so v never grows far enough to overflow, however many digits
        // follow.
        if (v > INT_MAX)
            return false;
    }
    if (at == first)
        return false;
    out = int(negative ? -v : v);
    return true;
}

bool TakeChar(std::string_view s, size_t& at, char c) {
    while (at < s.size() && IsBlank(s[at]))
        ++at;
    if (at < s.size() && s[at] == c) {
        ++at;
        return true;
    }
    return false;
}

// Accepts "12/25" (year -1, meaning every year) and "12/25/2024", with blanks around the parts. A
// trailing slash or other leftover text makes the line no entry, but its text is kept either way.
// The day is only checked against 31, not against the month, so "2/31" passes.
HolidayLine ParseLine(std::string_view s) {
    HolidayLine line;
    line.text = std::string(s);
    size_t at = 0;
    int month, day, year = -1;
    if (!TakeNumber(s, at, month) || !TakeChar(s, at, '/') || !TakeNumber(s, at, day))
        return line;
    // A written negative year is refused, since -1 would otherwise read as every year.
    if (TakeChar(s, at, '/') && (!TakeNumber(s, at, year) || year < 0))
        return line;
    while (at < s.size() && IsBlank(s[at]))
        ++at;
    if (at != s.size() || month < 1 || month > 12 || day < 1 || day > 31)
        return line;
    line.entry = true;
    line.month = month;
    line.day = day;
    line.year = year;
    return line;
}

// The name comes from a string resource and must be a bare file name: a separator or a dot name
// would lead out of the intended folder. An empty result means there is no holiday file, and the
// callers check for it.
std::string FileName() {
    CString name;
    if (!name.LoadString(IDS_HOLIDAY_FILE_NAME) || name.IsEmpty() || name.Find('/') >= 0 ||
        name.Find('\\') >= 0 || name == "." || name == "..")
        return std::string();
    return NativePath(name);
}

bool ReadWhole(const std::string& path, std::string& text) {
    if (path.empty())
        return false;
    struct stat st;
    // Only regular files are opened; a directory or a pipe of that name counts as no file.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // Opened for reading only: the shipped copy is never opened for writing.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

} // namespace

std::vector<HolidayLine> ParseHolidayText(std::string_view text) {
    std::vector<HolidayLine> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        lines.push_back(ParseLine(text.substr(start, end - start)));
        start = end;
        // CR LF counts as one break, a lone CR or LF as one each. "a\n\nb" gives three lines with
        // an empty middle one; a break at the very end adds no line.
        if (start < text.size())
            start += text.compare(start, 2, "\r\n") == 0 ? 2 : 1;
    }
    return lines;
}

void MarkHolidays(const std::vector<HolidayLine>& lines, int year, int month, HolidayMarks& marks) {
    marks.fill(0);
    for (const HolidayLine& l : lines)
        if (l.entry && l.month == month && (l.year == -1 || l.year == year))
            marks[size_t(l.day - 1)] = 1;
}

std::string ShippedHolidayFilePath() {
    const std::string name = FileName();
    return name.empty() ? name : NativePath(GetProgramFolder()) + name;
}

std::string UserHolidayFilePath() {
    const std::string name = FileName();
    if (name.empty())
        return name;
    const std::string settings = zv::settings::Store::Get(zv::settings::Root::User).FilePath();
    return zv::settings::ParentDir(settings) + "/" + name;
}

// An existing user file wins even when it is empty, so a user who removed every holiday doesn't
// get the shipped ones back.
bool ReadHolidayFile(std::string& text) {
    text.clear();
    if (ReadWhole(UserHolidayFilePath(), text))
        return true;
    text.clear();
    if (ReadWhole(ShippedHolidayFilePath(), text))
        return true;
    text.clear();
    return false;
}

int WriteUserHolidayFile(const std::string& text) {
    const std::string path = UserHolidayFilePath();
    if (path.empty())
        return ENOENT;
    // The settings folder is private to the user, as the settings store makes it.
    if (int e = zv::settings::EnsureDir(zv::settings::ParentDir(path), 0700))
        return e;
    return zv::settings::WriteAtomically(path, text, 0600);
}

// ---------------------------------------------------------------- the dialog's list

void CHolidayList::Load() {
    std::string text;
    // The result can be ignored: without a readable file the text is empty, and so is the list.
    ReadHolidayFile(text);
    LoadText(text);
}

void CHolidayList::LoadText(std::string_view text) {
    for (HolidayMarks& m : m_marks)
        m.fill(0);
    m_keptLines.clear();
    for (const HolidayLine& l : ParseHolidayText(text)) {
        if (l.entry && l.year == -1) {
            m_marks[size_t(l.month - 1)][size_t(l.day - 1)] = 1;
            continue;
        }
        // Dated entries and lines that are no entry go back as they came.
        if (l.text.find_first_not_of(" \t") != std::string::npos)
            m_keptLines.push_back(l.text);
    }
}

// Yearly days come out once each in calendar order, followed by the kept lines in their old order:
// "12/25", "3/5/2024", "1/1" is written as "1/1", "12/25", "3/5/2024". Blank lines are not written
// back.
std::string CHolidayList::Text() const {
    std::string out;
    for (int m = 0; m < 12; ++m)
        for (int d = 0; d < 31; ++d)
            if (m_marks[size_t(m)][size_t(d)])
                out += std::to_string(m + 1) + "/" + std::to_string(d + 1) + "\n";
    for (const std::string& line : m_keptLines)
        out += line + "\n";
    return out;
}

int CHolidayList::Save() const {
    return WriteUserHolidayFile(Text());
}
