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
// The native clipboard and drag payload of label objects, read into a label: it is
// taken whole or refused with nothing left behind, and what was taken travels again
// as the same objects.
int ZvFuzzNativePayload(const std::uint8_t* data, std::size_t size);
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
// Rich text run records from outside (label files, the native text clipboard format):
// whatever their counts and sizes claim, reading either succeeds with a run whose
// font fields are bounded or raises an archive exception, and never reads past the
// bytes given. Accepted runs are laid out once with fixed cells, so the values read
// reach the measuring code too.
int ZvFuzzTextString(const std::uint8_t* data, std::size_t size);
// Text object records from label files: whatever their counts, lengths, caret and
// numbering ranges claim, reading either raises an archive exception or leaves an
// object whose length matches its characters, whose caret lies inside the text and
// whose ranges are in order, inside the text and apart. The loaded object is then
// edited and counted, so the values read reach the editing code too.
int ZvFuzzTextObject(const std::uint8_t* data, std::size_t size);
// Arranged-text records from label files: reading either raises an archive exception
// or leaves an object whose guide style, orientation and spacing are ones it has a
// layout for. A label-sized object's handles are then moved and hit, and the object and
// its guide drawn, so that the values read reach the layouts and the drawing.
int ZvFuzzArtObject(const std::uint8_t* data, std::size_t size);
// "ZV_NativeText" clipboard and drag payloads: whatever their size and records, reading
// stays inside the bytes and gives characters a text can hold, each with a font whose
// names end inside their fields and whose size a face can be realised at. The
// characters are then pasted into a text object and laid out.
int ZvFuzzNativeText(const std::uint8_t* data, std::size_t size);
// Feeds arbitrary bytes, behind a header that names this process and a live
// database document, to the "Merge" drag payload reader: it must take a data
// source or refuse, never crash, and never take one that names a table the
// database does not have.
int ZvFuzzMergePayload(const std::uint8_t* data, std::size_t size);
// Feeds arbitrary bytes to the record clipboard's block reader: a block is
// whole or refused, never carries a connect string, and names a source only
// when it is this program's live document and its current records.
int ZvFuzzRecordPayload(const std::uint8_t* data, std::size_t size);
// A print server's answer listing its queues (IPP bytes from the network)
// through the queue reader: no crash whatever the answer holds, and every
// printer it gives answers its capabilities and has a page of sane size.
int ZvFuzzCupsAnswer(const std::uint8_t* data, std::size_t size);
// A user's lpoptions file through its reader, its defaults then applied to a queue:
// no crash, and the queue's settings stay sane.
int ZvFuzzLpOptions(const std::uint8_t* data, std::size_t size);
// Feeds arbitrary bytes to the compound-file reader. A file it accepts is
// written again and must read back to the same tree.
int ZvFuzzCompoundFile(const std::uint8_t* data, std::size_t size);
// Feeds arbitrary bytes as an archive holding one image object record. A record it
// reads must be written again and read back to the same record.
int ZvFuzzImageRecord(const std::uint8_t* data, std::size_t size);
// A picture object's record: read, drawn, written and read again.
int ZvFuzzPictRecord(const std::uint8_t* data, std::size_t size);
// Feeds arbitrary bytes as a packed picture to the entry check. A picture it accepts
// must be in canonical form, check again to the same bytes, and survive every
// operation that reads it: decoding, quarter turns, decompression and the one-bit
// conversion.
int ZvFuzzPackedPicture(const std::uint8_t* data, std::size_t size);
// Feeds arbitrary bytes as an enhanced metafile and as a placeable Windows metafile.
// Whatever the reader accepts is played on a small target.
int ZvFuzzMetafile(const std::uint8_t* data, std::size_t size);
// Feeds arbitrary bytes to the expansion of the stored compressed form. Whatever
// expands must compress and expand back to the same bytes.
int ZvFuzzCompressedForm(const std::uint8_t* data, std::size_t size);
// Bytes as a clip-art category file (".zvi"): refused, or read with a name per item and,
// when the thumbnails read, a thumbnail per item.
int ZvFuzzClipCategory(const std::uint8_t* data, std::size_t size);
// Bytes as a database OLE Object field: no picture, or a BMP file never longer than the
// field.
int ZvFuzzOlePicture(const std::uint8_t* data, std::size_t size);
// Picture files (JPEG, PNG, TIFF, BMP, icons; the kind from the file's head) through the
// import library's decoders: a picture the editor's check accepts, or a failure with a
// status that says so.
int ZvFuzzPictureFile(const std::uint8_t* data, std::size_t size);
// Bytes as a Jet .mdb file through the converter's reading and writing: a converted
// database that opens, or an engine error and no file left behind. ZvFuzzMdb converts in
// this process so that the fuzzer sees the coverage (the system's reader crashes or runs
// away on some damaged files); ZvFuzzMdbIsolated converts in the limited child process
// the program uses, which is how the corpus replay meets those files.
int ZvFuzzMdb(const std::uint8_t* data, std::size_t size);
int ZvFuzzMdbIsolated(const std::uint8_t* data, std::size_t size);
// Feeds arbitrary bytes as a property-set stream to the property-set reader.
// A set it accepts is written again and must be accepted again.
int ZvFuzzPropertySet(const std::uint8_t* data, std::size_t size);
// Settings blobs from outside (a label file's saved printer settings, a caller
// of DocumentProperties) through the blob reader and the virtual label
// printer's merge: no read or write past the blob, whatever its size fields
// claim, and accepted settings always give a page of sane size.
int ZvFuzzDevMode(const std::uint8_t* data, std::size_t size);
// Text records of the older flat label format (the first input byte is the file
// version): whatever their sizes, lengths and offsets claim, the import either refuses
// the record or leaves a text whose length matches its characters, each run in one
// line, and whose numbering ranges are in order, inside the text and apart.
int ZvFuzzLegacyText(const std::uint8_t* data, std::size_t size);
// A whole older flat label file opened as a label (never written), then saved
// as a label and opened again.
int ZvFuzzLegacyLabel(const std::uint8_t* data, std::size_t size);
// The database block an older label file carries after its blocks, read by
// the converter of its records.
int ZvFuzzLegacyDatabase(const std::uint8_t* data, std::size_t size);
// "DataBase" clipboard and drag payloads of tables and queries: taken only whole, with a
// table or query kind, a known state, an absolute path and a sane name, and what was
// taken travels again as the same descriptor.
int ZvFuzzObjectPayload(const std::uint8_t* data, std::size_t size);
// Another editor's answer with a copy of a table or query it offered.
int ZvFuzzSharedAnswer(const std::uint8_t* data, std::size_t size);
int ZvFuzzCompositeTemplate(const std::uint8_t* data, std::size_t size);
// The per-user cache of listed fonts' design figures: read whole or not at all, every
// entry taken has figures the metrics rule can use, and what was read is written in a
// form that reads back to the same entries.
int ZvFuzzFontFigures(const std::uint8_t* data, std::size_t size);
// Date/time object records (the first input byte 0: a label file's record; any other
// value: the older flat format's record of that file version): refused, or taken with
// an orientation of 0 or 1, and then formatted, laid out as a calendar and drawn.
int ZvFuzzDateTimeRecord(const std::uint8_t* data, std::size_t size);
// A face montage's record of a label file (first byte 0) or of the older flat format
// (first byte: the file version).
int ZvFuzzMontageRecord(const std::uint8_t* data, std::size_t size);
// The holidays file: every line an entry or kept as it is; the dialog's list written
// and read again is the same text, and no line that is no entry is dropped.
int ZvFuzzHolidayFile(const std::uint8_t* data, std::size_t size);

// The postal data file: checked whole at open, then searched by code, address and selection.
int ZvFuzzPostalData(const std::uint8_t* data, std::size_t size);
