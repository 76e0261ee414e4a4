// The status monitor's protocol with its partner (the label printer's driver side):
// the message number, its classes and replies, the records the partner writes into
// shared memory, and how messages travel between the two processes. The records cross
// a process boundary and keep their stored layout: packed, little-endian, every offset
// fixed. Records are only ever read through ParseStatusRecord, which checks the mapped
// size before it reads.
//
// Transport: the monitor listens on the local socket MonitorEndpointName(its process
// id); the partner listens on PartnerEndpointName(id) and puts that id into the job
// record, which is where the monitor's replies go. Every message is one packet of
// 12 bytes: message number, wParam, lParam (uint32 each, little-endian).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace zv::monitor {

// Message number of the partner's status messages and of the monitor's replies.
constexpr std::uint32_t WM_MONITOR_STATUS = 0x0400 + 200; // 1224
// The notification-area icon's callback message.
constexpr std::uint32_t WM_TRAY_NOTIFY = 0x0400 + 300; // 1324

// Classes in the high word of wParam.
enum MonitorMessageClass : std::uint16_t {
    kClassRecord = 1,
    kClassWarning = 2,
    kClassFatal = 3,
    kClassJobEnd = 4,
    kClassStatus = 5,
    kClassWindow = 6,
};
constexpr std::uint32_t kFirstAcceptedWParam = 0x10000;
constexpr std::uint32_t kLastAcceptedWParam = 0x6FFFF;

// Replies (high word of wParam, lParam 0).
enum MonitorReply : std::uint16_t {
    kReplyResume = 1,
    kReplyPause = 2,
    kReplyDelete = 3,
};

// Record numbers (low word of a class 1 wParam).
enum StatusRecordCode : std::uint16_t {
    kRecordJob = 256,
    kRecordMedia = 257,
    kRecordProgress = 258,
    kRecordMedia2 = 259,
};

// Flags and fields of the codes.
constexpr std::uint16_t kFatalErrorNumberFlag = 0x1000; // class 3: the number in the low byte
constexpr std::uint16_t kFatalErrorNumberMask = 0x00FF;
constexpr std::uint16_t kStatusErrorFlag = 0x8000;
constexpr std::uint16_t kStatusWarningFlag = 0x4000;
constexpr std::uint16_t kStatusTextMask = 0x3FFF; // class 5: the status text's string id
// Class 4: the partner reports the job unfinished (its spooled remainder is cancelled).
constexpr std::uint16_t kJobEndUnfinished = 1;

// Class 6: the window command in the low byte of the code, its argument in the high byte.
enum MonitorWindowCommand : std::uint16_t {
    kWindowShow = 1,         // a MonitorShowArgument; 0 shows as the user prefers
    kWindowButtonLook = 2,   // a MonitorLookArgument
    kWindowStatePicture = 3, // a MonitorPictureArgument
    kWindowCooling = 4,      // lParam the cooling percent
};
enum MonitorShowArgument : std::uint16_t {
    kShowPreferred = 0,
    kShowNothing = 0x20,
    kShowMini = 0x40,
    kShowFull = 0x80,
};
enum MonitorLookArgument : std::uint16_t {
    kLookRunning = 0x40,
    kLookPaused = 0x80,
};
enum MonitorPictureArgument : std::uint16_t {
    kPictureWarning = 0x10,
    kPictureFatal = 0x20,
    kPictureError = 0x40,
    kPictureNormal = 0x80,
};

constexpr std::uint32_t MakeWParam(std::uint16_t cls, std::uint16_t code) {
    return std::uint32_t(cls) << 16 | code;
}

#pragma pack(push, 1)
struct StatusJobInfo {
    std::uint32_t jobId;
    char printerName[128];
    char documentName[128];
    // Id of the partner's reply endpoint (never a pointer: it crosses processes).
    std::uint32_t driverWindow;
};
struct StatusMediaInfo {
    char tapeText[64];
    std::uint8_t valueA, valueB, valueC;
    std::uint8_t widthCode;
    std::uint8_t tapeKind;
    std::uint8_t noKindText;
    std::uint8_t inchFlag;
    std::uint16_t number;
};
struct StatusProgress {
    std::uint32_t finished;
    std::uint16_t pages;
    std::uint16_t percent;
};
struct StatusMediaInfo2 {
    std::uint8_t valueA, valueB;
    std::uint8_t widthCode;
    std::uint8_t tapeKind;
    std::uint8_t noKindText;
};
#pragma pack(pop)

static_assert(sizeof(StatusJobInfo) == 264);
static_assert(offsetof(StatusJobInfo, printerName) == 4);
static_assert(offsetof(StatusJobInfo, documentName) == 132);
static_assert(offsetof(StatusJobInfo, driverWindow) == 260);
static_assert(sizeof(StatusMediaInfo) == 73);
static_assert(offsetof(StatusMediaInfo, valueA) == 64);
static_assert(offsetof(StatusMediaInfo, widthCode) == 67);
static_assert(offsetof(StatusMediaInfo, tapeKind) == 68);
static_assert(offsetof(StatusMediaInfo, noKindText) == 69);
static_assert(offsetof(StatusMediaInfo, inchFlag) == 70);
static_assert(offsetof(StatusMediaInfo, number) == 71);
static_assert(sizeof(StatusProgress) == 8);
static_assert(offsetof(StatusProgress, pages) == 4);
static_assert(offsetof(StatusProgress, percent) == 6);
static_assert(sizeof(StatusMediaInfo2) == 5);
static_assert(offsetof(StatusMediaInfo2, widthCode) == 2);
static_assert(offsetof(StatusMediaInfo2, noKindText) == 4);

// The size of the record with this code, 0 for an unknown code.
std::size_t StatusRecordSize(std::uint16_t code);

// Records as the monitor uses them: texts cut at their first NUL or at the field's end,
// whichever comes first, so a partner that leaves a field unterminated cannot make the
// monitor read past it.
struct JobRecord {
    std::uint32_t jobId = 0;
    std::string printerName, documentName;
    std::uint32_t driverEndpoint = 0;
};
struct MediaRecord {
    std::string tapeText;
    std::uint8_t valueA = 0, valueB = 0, valueC = 0, widthCode = 0, tapeKind = 0, noKindText = 0,
                 inchFlag = 0;
    std::uint16_t number = 0;
};
struct ProgressRecord {
    std::uint32_t finished = 0;
    std::uint16_t pages = 0, percent = 0;
};
struct Media2Record {
    std::uint8_t valueA = 0, valueB = 0, widthCode = 0, tapeKind = 0, noKindText = 0;
};
using StatusRecord = std::variant<JobRecord, MediaRecord, ProgressRecord, Media2Record>;

// Reads the record `code` from the start of a mapped view of `size` bytes. Nothing when
// the code is unknown or the view is smaller than the record.
std::optional<StatusRecord> ParseStatusRecord(std::uint16_t code, const void* view,
                                              std::size_t size);

// Writes a record's stored form into `out` (at least StatusRecordSize bytes): the
// partner's side. Texts longer than their field are cut (double-byte safe is the
// caller's business: names here are what the printer and document report).
void WriteStatusRecord(const JobRecord& r, void* out);
void WriteStatusRecord(const MediaRecord& r, void* out);
void WriteStatusRecord(const ProgressRecord& r, void* out);
void WriteStatusRecord(const Media2Record& r, void* out);

// The shared-memory name of a mapping number: "/%08x.mmf".
std::string StatusMappingName(std::uint32_t mappingNumber);

struct WireMessage {
    std::uint32_t message = WM_MONITOR_STATUS;
    std::uint32_t wParam = 0;
    std::uint32_t lParam = 0;
};
constexpr std::size_t kWireMessageSize = 12;
void EncodeWireMessage(const WireMessage& m, std::uint8_t out[kWireMessageSize]);
// Nothing unless the packet is exactly one message.
std::optional<WireMessage> DecodeWireMessage(const std::uint8_t* data, std::size_t size);

// Local socket names (see LocalSocketPath) of the two ends.
std::string MonitorEndpointName(long processId);
std::string PartnerEndpointName(std::uint32_t id);

} // namespace zv::monitor
