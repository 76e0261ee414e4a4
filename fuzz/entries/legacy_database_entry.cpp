/*
 * Runs the input through the converter's reading step and checks what it collected: records,
 * templates and column types. Nothing is converted into a database here, and a block that ReadFile
 * refuses ends the run at once.
 */
#include "fuzz/entries/fuzz_entries.h"

#include "database/document/dblegacy.h"
#include "platform/core/file.h"

#include <cstdlib>
#include <vector>

int ZvFuzzLegacyDatabase(const std::uint8_t* data, std::size_t size) {
    std::vector<BYTE> bytes(data, data + size);
    // The file uses this copy in place, so bytes must outlive it.
    CMemFile file(bytes.data(), UINT(bytes.size()));
    CDBLegacyConverter converter(nullptr);
    converter.Open(&file, "fuzz.zvdb");
    if (!converter.ReadFile())
        return 0;
    std::size_t total = 0;
    for (const CDBLegacyConverter::Record& r : converter.GetRecords()) {
        // Each record is charged two bytes beyond its contents: records of 10 and 6 bytes need an
        // input of at least 20.
        total += r.bytes.size() + 2;
        for (int i = 0; i < kLegacyColumnCount; ++i)
            if (std::size_t(r.Value(i).GetLength()) > r.bytes.size())
                std::abort();
    }
    // Nothing is taken that the block did not hold.
    if (total > size)
        std::abort();
    for (const auto& codes : converter.GetTemplates())
        if (codes.size() > kLegacyTemplateCodes)
            std::abort();
    for (int i = 0; i < kLegacyColumnCount; ++i) {
        const short type = converter.ColumnType(i);
        if (type != 4 && type != 7 && type != 10)
            std::abort();
    }
    return 0;
}
