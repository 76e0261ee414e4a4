// The holidays file: the days a calendar marks. A text file of entries, one a line:
// "month/day" marks that day in every year, "month/day/year" in that year only.
//
// Two copies may exist. The one shipped beside the program (its name is string
// 13901) is only ever read; the user's changes go to a copy of the same name in the
// user's settings folder (beside user.reg), which, once it exists, is the one in
// force. The user's copy is written whole into a temporary file that is renamed into
// place, so a failed write leaves the previous file as it was.
//
// Lines that are no entry (text, a month outside 1-12, a day outside 1-31, numbers
// beyond the integer range, several entries on one line) mark nothing and are kept
// as they were whenever the file is written again; only blank lines are dropped.
#pragma once

#include "platform/core/cstring.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

struct HolidayLine {
    bool entry = false; // an entry; else a line kept as it is
    int month = 0, day = 0;
    int year = -1;    // -1: every year
    std::string text; // the line as read, without its line end
};

using HolidayMarks = std::array<int, 31>; // day d of a month is marked when [d - 1] != 0

// The lines of a holidays file; "\n", "\r\n" and "\r" all end a line.
std::vector<HolidayLine> ParseHolidayText(std::string_view text);
// The days of one month marked by the lines: entries of that month with no year
// or with that year. The marks are cleared first.
void MarkHolidays(const std::vector<HolidayLine>& lines, int year, int month, HolidayMarks& marks);

// The shipped file and the user's copy (file-system paths); empty when the resource
// library names no usable file.
std::string ShippedHolidayFilePath();
std::string UserHolidayFilePath();
// The text of the file in force (the user's copy, else the shipped one); false, text
// empty, when neither can be read.
bool ReadHolidayFile(std::string& text);
// Replaces the user's copy; 0, or the errno of the step that failed (nothing changed).
int WriteUserHolidayFile(const std::string& text);

// What the holidays dialog edits: the every-year days of all twelve months and the
// lines it leaves alone (dated entries and lines that are no entry), in file order.
class CHolidayList {
public:
    // Reads the file in force.
    void Load();
    void LoadText(std::string_view text);
    // The file text: "month/day" for every marked day (months 1-12, days 1-31 in
    // order), then each kept line as it was.
    std::string Text() const;
    // Writes Text() to the user's copy; 0 or an errno.
    int Save() const;

    std::array<HolidayMarks, 12> m_marks{}; // [month - 1][day - 1]
    std::vector<std::string> m_keptLines;
};
