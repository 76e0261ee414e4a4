// The older flat label file: a 98-byte header, blocks of a layout record and
// object records, and an optional database section after the blocks. Such
// files are only ever read (imported into a new label); nothing here writes
// them. All integers are little-endian.
#pragma once

#include "document/objects/legacy_factory.h"
#include "document/objects/obj_seams.h"
#include "platform/core/wintypes.h"

constexpr UINT kLegacyHeaderSize = 98;
constexpr WORD kLegacyFileMark = 0x524F;
constexpr WORD kLegacyLastVersion = 0x31;
// The largest layout record (version 0x31); smaller ones read as cleared.
constexpr UINT kLegacyLayoutMaxSize = 0x7A;
constexpr UINT kLegacyRecordHeaderSize = 10;
// Child lists inside child lists: deeper nesting is a damaged file.
constexpr int kLegacyMaxNesting = 64;

struct LegacyFileHeader {
    DWORD firstBlock = 0;
    WORD mark = 0;
    WORD version = 0;
    WORD blockCount = 0;
    WORD databaseBlockId = 0;
    WORD databaseFlag = 0;
    DWORD resolution = 0;
};

// Parses the header bytes; false when fewer than kLegacyHeaderSize are given,
// the mark is missing or the version is newer than the format knows.
bool ParseLegacyHeader(const BYTE* bytes, UINT size, LegacyFileHeader& out);

// The stored size of a layout record of a format version.
UINT LegacyLayoutSize(UINT version);

struct LegacyLayout {
    DWORD blockLength = 0; // layout record and object records together
    WORD kind = 0;         // 1: a label layout; other kinds are skipped
    WORD id = 0;
    DWORD length = 0; // label length in dots, 0: automatic
    DWORD width = 0;  // tape width in dots
    DWORD marginTopBottom = 0;
    DWORD marginLeftRight = 0;
    COLORREF paper = RGB(255, 255, 255);
    COLORREF colors[5] = {0, 0, 0, 0, 0};
};

// Parses a layout record of kLegacyLayoutMaxSize bytes (cleared beyond what
// was stored), applying the defaults that older versions did not store.
void ParseLegacyLayout(const BYTE* record, UINT version, LegacyLayout& out);
