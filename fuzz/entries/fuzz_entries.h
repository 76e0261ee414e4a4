// The fuzz targets' entry points: each takes one input, returns 0 and aborts on a
// broken promise (a crash or a sanitizer report is the other kind of finding). The
// libFuzzer targets (fuzz/*_fuzz.cpp, clang) and the corpus replay of the normal test
// suite (tests/fuzz, any compiler) call the same functions, so a corpus input that
// once found a fault keeps being tried on every test run.
#pragma once

#include <cstddef>
#include <cstdint>

// A label file opened through the label document: a compound file, or a "Contents"
// body that is first put into one. Opened labels are drawn at a low resolution,
// saved, and must reopen to the same object list.
int ZvFuzzLabelFile(const std::uint8_t* data, std::size_t size);
// The settings store's text form: parsed, written and parsed again to the same text.
int ZvFuzzSettingsText(const std::uint8_t* data, std::size_t size);
// A packed DIB (header, masks, colour table, bits) through the one DIB entry.
int ZvFuzzDib(const std::uint8_t* data, std::size_t size);
// An embedded object's cached-picture stream.
int ZvFuzzPresentation(const std::uint8_t* data, std::size_t size);
// Delimited-text lines: the first byte picks the separator, the rest is the line.
int ZvFuzzCsvLine(const std::uint8_t* data, std::size_t size);
// Delimited text files: the first byte picks the separator, the second the encoding
// (bit 1: UTF-8) and whether the first line holds names (bit 0); the rest is the file.
int ZvFuzzDelimitedText(const std::uint8_t* data, std::size_t size);
// A barcode object's record: the first byte picks the label-file record (0) or the older
// flat-file record of version 1 (1) or later (2); the object read is numbered, drawn,
// and a label-file record is written and read back to the same data and ranges.
int ZvFuzzBarcodeRecord(const std::uint8_t* data, std::size_t size);
// The update program's data file: any bytes as "zvpatcher.dat", then the name and key
// checks the update applies to what was read.
int ZvFuzzPatcherData(const std::uint8_t* data, std::size_t size);
// The status monitor's readers of its partner's input (the wire messages and the shared
// status records) driven through the monitor's dispatcher. Input: a count byte, pairs of
// (wParam, lParam) as 8 little-endian bytes each, then the bytes every mapping holds.
int ZvFuzzStatusMonitor(const std::uint8_t* data, std::size_t size);
// The port monitor's readers of stored text: the win.ini key list, the line settings
// string, the machine's Ports values and serial device map entries, and the packing of
// port records for names read from them.
int ZvFuzzPortmon(const std::uint8_t* data, std::size_t size);
