#include "fuzz/entries/fuzz_entries.h"

#include "text/holidays.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

int ZvFuzzHolidayFile(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto lines = ParseHolidayText(text);
    HolidayMarks marks;
    for (int month = 0; month <= 13; ++month)
        for (int year : {-1, 0, 2001, 2024})
            MarkHolidays(lines, year, month, marks);
    // The dialog's list writes what it read; written and read again it stays the same,
    // and no line that is no entry is lost.
    CHolidayList list;
    list.LoadText(text);
    const std::string once = list.Text();
    for (const HolidayLine& l : lines)
        if (!l.entry && l.text.find_first_not_of(" \t") != std::string::npos &&
            once.find(l.text) == std::string::npos)
            std::abort();
    CHolidayList again;
    again.LoadText(once);
    if (again.Text() != once)
        std::abort();
    return 0;
}
