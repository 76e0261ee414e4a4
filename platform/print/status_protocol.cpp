/*
 * Converts status records and messages between their in-memory form and the fixed byte layouts
 * shared by the printing side and the monitor. WriteStatusRecord fills a layout struct and copies
 * it out; ParseStatusRecord checks the size for the record code and copies it back in. The wire
 * functions do the same for the small message that announces a record, and the name functions let
 * both sides derive the same mapping and endpoint names from a number.
 */
#include "platform/print/status_protocol.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

namespace zv::monitor {

// The records are read and written in place; their stored byte order is the machine's.
static_assert(std::endian::native == std::endian::little);

namespace {

// Never reads past the field: without a terminator within `capacity` bytes, the whole field
// becomes the text.
std::string BoundedText(const char* field, std::size_t capacity) {
    const char* end = static_cast<const char*>(std::memchr(field, 0, capacity));
    return std::string(field, end ? std::size_t(end - field) : capacity);
}

// Zeroes the whole field first, so no stale bytes follow the text, and keeps the last byte as
// terminator: "LabelPrinter" in an 8-byte field is stored as "LabelPr".
void CopyText(char* field, std::size_t capacity, const std::string& text) {
    std::memset(field, 0, capacity);
    std::memcpy(field, text.data(), std::min(text.size(), capacity - 1));
}

// Copies instead of casting, so the view needs no particular alignment and the fields are then
// read from a private copy, not from memory another process may be writing.
template <typename T> T Load(const void* view) {
    T t;
    std::memcpy(&t, view, sizeof t);
    return t;
}

} // namespace

std::size_t StatusRecordSize(std::uint16_t code) {
    switch (code) {
    case kRecordJob:
        return sizeof(StatusJobInfo);
    case kRecordMedia:
        return sizeof(StatusMediaInfo);
    case kRecordProgress:
        return sizeof(StatusProgress);
    case kRecordMedia2:
        return sizeof(StatusMediaInfo2);
    default:
        // Zero marks an unknown code; ParseStatusRecord relies on it to refuse the record.
        return 0;
    }
}

std::optional<StatusRecord> ParseStatusRecord(std::uint16_t code, const void* view,
                                              std::size_t size) {
    const std::size_t need = StatusRecordSize(code);
    // A view larger than the record is accepted and its tail ignored; only a shorter one is
    // refused.
    if (need == 0 || !view || size < need)
        return std::nullopt;
    switch (code) {
    case kRecordJob: {
        const auto s = Load<StatusJobInfo>(view);
        return JobRecord{s.jobId, BoundedText(s.printerName, sizeof s.printerName),
                         BoundedText(s.documentName, sizeof s.documentName), s.driverWindow};
    }
    case kRecordMedia: {
        const auto s = Load<StatusMediaInfo>(view);
        return MediaRecord{BoundedText(s.tapeText, sizeof s.tapeText),
                           s.valueA,
                           s.valueB,
                           s.valueC,
                           s.widthCode,
                           s.tapeKind,
                           s.noKindText,
                           s.inchFlag,
                           s.number};
    }
    case kRecordProgress: {
        const auto s = Load<StatusProgress>(view);
        return ProgressRecord{s.finished, s.pages, s.percent};
    }
    // Only kRecordMedia2 gets here, since unknown codes were refused above. A new record kind
    // needs its own case, or it would be read as this layout.
    default: {
        const auto s = Load<StatusMediaInfo2>(view);
        return Media2Record{s.valueA, s.valueB, s.widthCode, s.tapeKind, s.noKindText};
    }
    }
}

// `out` must hold sizeof(StatusJobInfo) bytes; no size is passed, so nothing checks it. The other
// overloads ask the same for their own structs.
void WriteStatusRecord(const JobRecord& r, void* out) {
    StatusJobInfo s{};
    s.jobId = r.jobId;
    CopyText(s.printerName, sizeof s.printerName, r.printerName);
    CopyText(s.documentName, sizeof s.documentName, r.documentName);
    s.driverWindow = r.driverEndpoint;
    std::memcpy(out, &s, sizeof s);
}

void WriteStatusRecord(const MediaRecord& r, void* out) {
    StatusMediaInfo s{};
    CopyText(s.tapeText, sizeof s.tapeText, r.tapeText);
    s.valueA = r.valueA;
    s.valueB = r.valueB;
    s.valueC = r.valueC;
    s.widthCode = r.widthCode;
    s.tapeKind = r.tapeKind;
    s.noKindText = r.noKindText;
    s.inchFlag = r.inchFlag;
    s.number = r.number;
    std::memcpy(out, &s, sizeof s);
}

void WriteStatusRecord(const ProgressRecord& r, void* out) {
    // The braces fill the struct by position, so this order must follow the field order of
    // StatusProgress.
    const StatusProgress s{r.finished, r.pages, r.percent};
    std::memcpy(out, &s, sizeof s);
}

void WriteStatusRecord(const Media2Record& r, void* out) {
    const StatusMediaInfo2 s{r.valueA, r.valueB, r.widthCode, r.tapeKind, r.noKindText};
    std::memcpy(out, &s, sizeof s);
}

std::string StatusMappingName(std::uint32_t mappingNumber) {
    char name[24];
    // Eight zero-padded hex digits keep the length fixed at 13 characters: 26 gives
    // "/0000001a.mmf".
    std::snprintf(name, sizeof name, "/%08x.mmf", unsigned(mappingNumber));
    return name;
}

// Three 4-byte fields at offsets 0, 4 and 8, low byte first: an lParam of 0x1234 is sent as 34 12
// 00 00.
void EncodeWireMessage(const WireMessage& m, std::uint8_t out[kWireMessageSize]) {
    std::memcpy(out, &m.message, 4);
    std::memcpy(out + 4, &m.wParam, 4);
    std::memcpy(out + 8, &m.lParam, 4);
}

std::optional<WireMessage> DecodeWireMessage(const std::uint8_t* data, std::size_t size) {
    // The size must match exactly, so a longer packet is refused as well as a truncated one.
    if (!data || size != kWireMessageSize)
        return std::nullopt;
    WireMessage m;
    std::memcpy(&m.message, data, 4);
    std::memcpy(&m.wParam, data + 4, 4);
    std::memcpy(&m.lParam, data + 8, 4);
    return m;
}

std::string MonitorEndpointName(long processId) {
    // The process id is written in decimal, so 4321 gives "zvwatch-4321", while the partner name
    // below uses padded hex.
    return "zvwatch-" + std::to_string(processId);
}

std::string PartnerEndpointName(std::uint32_t id) {
    char name[32];
    std::snprintf(name, sizeof name, "zvwatch-partner-%08x", unsigned(id));
    return name;
}

} // namespace zv::monitor
