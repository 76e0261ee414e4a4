// Public interface of the QR Code encoder library libzvmatrix.so.
//
// The library exports two plain C functions. The caller fills a QrSymbolRecord,
// lets auto_convEx split its data into QrSegment descriptors, then calls qrcodeEx
// with the same descriptors and record, with no other call into the library in
// between (the structured append position is carried from one call to the other).
// The library is not re-entrant: one caller at a time.
#pragma once

#include "platform/core/wintypes.h"

#include <bit>
#include <cstddef>

static_assert(std::endian::native == std::endian::little,
              "QrSymbolRecord's multi-byte fields are little-endian");

enum QrMode : BYTE { QrModeNumeric = 0, QrModeAlphanumeric = 1, QrModeByte = 2, QrModeKanji = 3 };

enum QrEcLevel : BYTE { QrEcLevelL = 0, QrEcLevelM = 1, QrEcLevelQ = 2, QrEcLevelH = 3 };

inline constexpr int kQrMaxSegments = 200;    // room in the caller's descriptor array
inline constexpr int kQrMaxCharacters = 7366; // most characters auto_convEx takes
inline constexpr int kQrRowBytes = 23;        // bytes per row of QrSymbolRecord::modules
inline constexpr int kQrMaxModules = 177;     // modules per side of version 40

#pragma pack(push, 1)

// One segment descriptor. `data` is a native pointer into the caller's copy buffer:
// the record lives in one process and is never stored, so on 64-bit the packed
// descriptor is 13 bytes (9 in a 32-bit build).
struct QrSegment {
    BYTE mode;  // QrMode
    INT length; // bytes of data; a Kanji character counts 2
    BYTE* data; // first byte of the segment in the copy buffer
};

// The request and result record of both entry points, 11654 bytes, owned by the caller.
struct QrSymbolRecord {
    SHORT moduleCount;        // out: modules per side, 21 + 4 * versionIndex; 0 = no symbol
    SHORT codewordCount;      // out of qrcodeEx: codewords filled before error correction
    SHORT segmentCount;       // out of auto_convEx; in of qrcodeEx
    SHORT mask;               // in: < 0 automatic, 0..7 that mask (8 and above: automatic)
    signed char versionIndex; // out: version - 1, or -1 when no version holds the data
    BYTE reserved9;
    BYTE reserved10[200];
    BYTE reserved210[7367];
    // Row r occupies modules[r]; column c is bit (c % 8) of byte (c / 8), LSB first; 1 = dark.
    BYTE modules[kQrMaxModules][kQrRowBytes];
    BYTE structuredAppend; // in: non-zero = symbol starts with the structured append header
    BYTE symbolIndex;      // set to 1
    BYTE symbolCount;      // set to 1
    BYTE parity;           // in: structured append parity, written back unchanged
    BYTE ecLevel;          // in: QrEcLevel
    BYTE model;            // in: 0 = Model 1, 1 = Model 2
};

#pragma pack(pop)

static_assert(sizeof(QrSegment) == 5 + sizeof(void*));
static_assert(offsetof(QrSegment, mode) == 0);
static_assert(offsetof(QrSegment, length) == 1);
static_assert(offsetof(QrSegment, data) == 5);

static_assert(sizeof(QrSymbolRecord) == 11654);
static_assert(offsetof(QrSymbolRecord, moduleCount) == 0);
static_assert(offsetof(QrSymbolRecord, codewordCount) == 2);
static_assert(offsetof(QrSymbolRecord, segmentCount) == 4);
static_assert(offsetof(QrSymbolRecord, mask) == 6);
static_assert(offsetof(QrSymbolRecord, versionIndex) == 8);
static_assert(offsetof(QrSymbolRecord, reserved9) == 9);
static_assert(offsetof(QrSymbolRecord, reserved10) == 10);
static_assert(offsetof(QrSymbolRecord, reserved210) == 210);
static_assert(offsetof(QrSymbolRecord, modules) == 7577);
static_assert(offsetof(QrSymbolRecord, structuredAppend) == 11648);
static_assert(offsetof(QrSymbolRecord, symbolIndex) == 11649);
static_assert(offsetof(QrSymbolRecord, symbolCount) == 11650);
static_assert(offsetof(QrSymbolRecord, parity) == 11651);
static_assert(offsetof(QrSymbolRecord, ecLevel) == 11652);
static_assert(offsetof(QrSymbolRecord, model) == 11653);

#if defined(ZVMATRIX_BUILDING)
#define ZVMATRIX_API __attribute__((visibility("default")))
#else
#define ZVMATRIX_API
#endif

extern "C" {

// Splits `data` (code-page bytes ended by 0xFF) into segments. Every consumed byte is
// copied to `copyBuffer` (room for 2 * 7366 bytes), descriptors go to `segments`
// (room for 200; more are counted in record->segmentCount but not stored).
// `appendPosition`: high nibble = this symbol's position from 0, low nibble = symbols - 1.
// Returns the number of characters consumed (a Kanji pair counts once), at most 7366;
// 0 for a null record.
ZVMATRIX_API DWORD auto_convEx(QrSegment* segments, const BYTE* data, BYTE* copyBuffer,
                               QrSymbolRecord* record, BYTE appendPosition);

// Encodes the first record->segmentCount descriptors into one symbol in record->modules.
// Returns the modules per side (21..177), or 0 when there is no symbol (null record,
// bad model or level, bad segments, or no version of the model and level holds the data).
ZVMATRIX_API DWORD qrcodeEx(const QrSegment* segments, QrSymbolRecord* record);
}
