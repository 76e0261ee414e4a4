// Delimited text files through the text import's reader and preview.
#include "database/window/dbtextimport.h"
#include "fuzz/entries/fuzz_entries.h"

#include <cstdlib>
#include <string>

// A first input byte 0x2C and a second of 3 give comma-separated UTF-8 text whose first line holds
// names. One reader serves two passes over the same bytes: records one by one, then the preview.
int ZvFuzzDelimitedText(const std::uint8_t* data, std::size_t size) {
    // Shorter inputs lack the two setting bytes, and size - 2 would wrap round to a huge length.
    if (size < 2)
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    DBImportSettings settings;
    settings.delimiter = char(data[0]);
    settings.firstLineNames = (data[1] & 1) != 0;
    settings.encoding = (data[1] & 2) ? DBTextEncoding::Utf8 : DBTextEncoding::ShiftJis;

    // Every record is bounded, and the lines only go forward.
    CDBDelimitedReader reader(settings.encoding);
    reader.OpenBuffer(bytes);
    CString record;
    std::int64_t lastLine = 0, taken = 0;
    for (;;) {
        auto status = reader.ReadRecord(record);
        if (status != CDBDelimitedReader::Record)
            break;
        if (record.GetLength() > kDBImportMaxRecordBytes || reader.GetRecordLine() <= lastLine)
            std::abort();
        lastLine = reader.GetRecordLine();
        taken += reader.GetRecordBytes();
    }
    // The records' byte counts may add up to less than the input but not to more, which would mean
    // bytes counted twice.
    if (taken > std::int64_t(bytes.size()))
        std::abort();

    // The preview names at most 255 columns, every name valid and at most 64 bytes.
    CDBTextImport import(settings);
    // The loop above has moved the reader on, so the buffer is opened afresh for the preview.
    reader.OpenBuffer(bytes);
    std::vector<std::vector<CString>> rows;
    DBImportReport report;
    import.Preview(reader, rows, report);
    if (import.GetColumnCount() > kDBImportMaxColumns || rows.size() > kDBImportPreviewRows)
        std::abort();
    for (const CString& name : import.GetColumnNames())
        if (name.IsEmpty() || name.GetLength() > 64 || DBMakeValidName(name) != name)
            std::abort();
    for (const auto& row : rows)
        for (const CString& field : row)
            if (field.GetLength() > kDBImportMaxFieldBytes)
                std::abort();
    return 0;
}
