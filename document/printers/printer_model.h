// The model tables of a printer: tapes, feeds and media as the printer
// information library and the driver-private settings hand them over, the
// paper settings in force, and the model block other classes read.
#pragma once

#include "platform/core/geometry.h"
#include "platform/core/wintypes.h"

#include <string>
#include <vector>

constexpr std::size_t kTapeRecordSize = 138;
constexpr std::size_t kFeedRecordSize = 103;
constexpr std::size_t kMediaEntrySize = 150;

// One tape the printer offers (stored form: 138 bytes, little-endian).
struct TapeRecord {
    SHORT id = 0;
    SHORT length = 0, lengthTenthMm = 0, offsetY = 0, printableLength = 0, word10 = 0;
    char mmName[50] = {};
    char inchName[50] = {};
    SHORT width = 0, widthTenthMm = 0, offsetX = 0, printableWidth = 0, word120 = 0, word122 = 0;
    LONG flags = 0;
    SHORT baseId = 0;
    BYTE repeat = 0;

    static TapeRecord FromBytes(const BYTE* p); // reads 138 bytes
};

struct FeedRecord {
    BYTE id = 0;
    SHORT length = 0;
    char mmName[50] = {};
    char inchName[50] = {};

    static FeedRecord FromBytes(const BYTE* p); // reads 103 bytes
};

struct MediaEntry {
    SHORT id = 0;
    char mmName[64] = {};
    char inchName[64] = {};
    SHORT tapeId = 0, length = 0, width = 0, autoLength = 0, value138 = 0, repeat = 0, value142 = 0;

    static MediaEntry FromBytes(const BYTE* p); // reads the first 144 bytes
};

struct PaperSettings {
    SHORT reserved = 0;
    SHORT paperId = 0;
    SHORT orientation = 0;
    LONG width = 0, length = 0;
    RECT margins{};
    LONG repeat = 0;
    RECT effective{};
    RECT nonPrintable{};
    RECT minMargins{};
};

// Change bits of ApplyDevModeChanges and of the model's change mask.
enum : DWORD {
    CHANGE_PAPER = 0x1,
    CHANGE_WIDTH = 0x2,
    CHANGE_LENGTH = 0x4,
    CHANGE_MARGINS = 0x8,
    CHANGE_ORIENTATION = 0x10,
    CHANGE_MEDIA = 0x100,
    CHANGE_REPEAT_FILTER = 0x200,
    // Everything but the paper: what a new or re-read layout hands over.
    CHANGE_LAYOUT = CHANGE_WIDTH | CHANGE_LENGTH | CHANGE_MARGINS | CHANGE_ORIENTATION,
    CHANGE_ALL = CHANGE_PAPER | CHANGE_LAYOUT | CHANGE_MEDIA | CHANGE_REPEAT_FILTER,
};

// Capability bits of a printer model (PrinterModelInfo::capabilities).
enum : DWORD {
    PRINTER_CAP_BARCODE = 0x1,           // barcodes may be printed
    PRINTER_CAP_MEDIA = 0x4,             // media mode: lengths come from media entries
    PRINTER_CAP_RECORD_RANGES = 0x10,    // record ranges may be printed
    PRINTER_CAP_PRINTER_COPIES = 0x20,   // the printer makes the copies itself
    PRINTER_CAP_NUMBERING = 0x40,        // numbering ranges
    PRINTER_CAP_MONO_DIRECT = 0x200,     // monochrome labels need not go as a bitmap
    PRINTER_CAP_WIDEN = 0x400,           // thin lines are drawn wider
    PRINTER_CAP_ROUND_LABEL = 0x1000,    // round labels: an elliptic clip
    PRINTER_CAP_FEATURE_CHOICE = 0x2000, // the driver offers a choice of features
};

struct PrinterModelInfo {
    DWORD modelCode = 0;
    std::vector<TapeRecord> tapes;
    std::vector<MediaEntry> media;
    WORD changeMask = 0;
    WORD maxCopies = 0;
    DWORD colorCount = 0;
    DWORD capabilities = 0;
    WORD tableMode = 0;
    LONG minWidth = 0, minLength = 0, maxWidth = 0, maxLength = 0;
    RECT minNonPrintable{};
    LONG xResolution = 0, yResolution = 0;
    FeedRecord currentFeed{};
};
