#include "fuzz/entries/fuzz_entries.h"

#include "database/engine/dbstring.h"

#include <cstdlib>
#include <string>

int ZvFuzzCsvLine(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    // A line holds no line break and no NUL: the reader is handed one line of text.
    std::string line(reinterpret_cast<const char*>(data) + 2, size - 2);
    for (char& c : line)
        if (c == '\0' || c == '\n' || c == '\r')
            c = ' ';
    CCsvLine csv(1 + data[1] % 40);
    csv.SetSeparator(char(data[0]));
    csv.Parse(line.c_str());
    const int n = csv.GetFieldCount();
    if (n < 0 || n > int(line.size()) + 1)
        std::abort();
    std::size_t total = 0;
    for (int i = 0; i < n; ++i) {
        total += std::size_t(csv.GetField(i).GetLength());
        (void)csv.IsNumeric(i);
    }
    if (total > line.size())
        std::abort();
    (void)csv.GetField(n);
    (void)csv.GetField(-1);
    return 0;
}
