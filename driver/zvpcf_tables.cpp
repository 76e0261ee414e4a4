/*
 * Builds the binary answers to capability questions from two constant tables, one of tapes and one
 * of feeds. QueryCapabilities picks the answer by code and, given a large enough buffer, has
 * WriteTapes or WriteFeeds lay out packed records of fixed size. RequiredBufferSize gives the
 * bytes those writers fill and must stay in step with them, since the size test made with it is
 * what bounds the writing. Nothing is kept between calls.
 */
#include "driver/zvpcf_tables.h"

#include <cstdio>
#include <cstring>

namespace zvpcf {
namespace {

// Fields ending in TenthMm are tenths of a millimetre; page, offset and printable fields are dots
// at 180 dpi.
struct Tape {
    std::int16_t paperId, pageHeight, heightTenthMm, offsetY, printableHeight, wordA;
    const char* mmName;
    const char* inchFraction;
    std::int16_t pageWidth, widthTenthMm, offsetX, printableWidth, wordB, wordC;
    std::int32_t longD;
};

// In each row the page is the printable size plus the offset on both sides: 651 + 2 * 29 = 709
// high and, for 6 mm, 28 + 2 * 7 = 42 wide. The repeat records are built on the same sum.
constexpr Tape kTapes[kTapeCount] = {
    {257, 709, 1000, 29, 651, 48, "6 mm", "1/4", 42, 60, 7, 28, 0, 0, 0},
    {258, 709, 1000, 29, 651, 72, "9 mm", "3/8", 63, 90, 7, 49, 0, 0, 0},
    {259, 709, 1000, 29, 651, 72, "12 mm", "1/2", 85, 120, 14, 57, 0, 0, 0},
    {260, 709, 1000, 29, 651, 96, "18 mm", "3/4", 127, 180, 21, 85, 0, 0, 0},
    {261, 709, 1000, 29, 651, 144, "24 mm", "1", 170, 240, 21, 128, 0, 0, 0},
};

struct Feed {
    std::uint8_t mm;
    std::int16_t value;
    const char* mmName;
    const char* inchFraction;
};

constexpr Feed kFeeds[kFeedCount] = {
    {4, 29, "4 mm", "1/6"},
    {8, 56, "8 mm", "1/3"},
    {12, 86, "12 mm", "1/2"},
    {26, 185, "26 mm", "1"},
};

// Inches per tenth of a millimetre, as the stored values were computed.
constexpr double kInchFactor = 0.03937007874015748;

// Stores the low 16 bits, low byte first, whatever the host's byte order. Going byte by byte also
// permits odd addresses, which the feed record needs for its value at offset 1.
void Put16(unsigned char* p, std::int32_t v) {
    p[0] = static_cast<unsigned char>(v & 0xFF);
    p[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}

void Put32(unsigned char* p, std::int32_t v) {
    Put16(p, v & 0xFFFF);
    Put16(p + 2, (v >> 16) & 0xFFFF);
}

// Copies a name up to and including its zero byte; the rest of the field is left alone.
void PutName(unsigned char* field, const char* text) {
    std::memcpy(field, text, std::strlen(text) + 1);
}

// The tables hold dots at 180 dpi; a model of finer resolution answers every
// dot value times `scale`, sizes in tenths of a millimetre unchanged.
void WriteTapes(unsigned char* out, int scale) {
    for (int k = 0; k < kRepeatCount; ++k) {
        char suffix[16] = "";
        if (k > 0)
            std::snprintf(suffix, sizeof suffix, " x %d", k + 1);
        for (int i = 0; i < kTapeCount; ++i) {
            const Tape& t = kTapes[i];
            // All tapes come before the next repeat: 18 mm (i = 3) at k = 1 is record 8, at byte
            // 1104.
            unsigned char* r = out + (k * kTapeCount + i) * kTapeRecordSize;
            // Repeats get ids 283 to 287 and 289 to 293, skipping 288; the tape's own id is still
            // stored at offset 128.
            Put16(r + 0, k == 0 ? t.paperId : 277 + 6 * k + i);
            Put16(r + 2, t.pageHeight * scale);
            Put16(r + 4, t.heightTenthMm);
            Put16(r + 6, t.offsetY * scale);
            Put16(r + 8, t.printableHeight * scale);
            Put16(r + 10, t.wordA);

            char name[50];
            std::snprintf(name, sizeof name, "%s%s", t.mmName, suffix);
            PutName(r + 12, name);
            std::snprintf(name, sizeof name, "%s \"%s", t.inchFraction, suffix);
            PutName(r + 62, name);

            if (k == 0) {
                Put16(r + 112, t.pageWidth * scale);
                Put16(r + 114, t.widthTenthMm);
                Put16(r + 118, t.printableWidth * scale);
                Put16(r + 120, t.wordB);
            } else {
                // 16-bit sums, then the two values derived by truncation toward zero.
                const auto printable = static_cast<std::int16_t>((k + 1) * t.printableWidth);
                // For 6 mm twice, printable is 56 and page 56 + 2 * 7 = 70 dots: the margins are
                // added once, not per repeat. Scaling waits until dots are stored, so offsets 114
                // and 120 are the same for both models.
                const auto page = static_cast<std::int16_t>(printable + 2 * t.offsetX);
                Put16(r + 112, page * scale);
                Put16(r + 114, static_cast<std::int32_t>(page * kInchFactor));
                Put16(r + 118, printable * scale);
                Put16(r + 120, static_cast<std::int32_t>((k + 1) * t.printableWidth * kInchFactor));
            }
            Put16(r + 116, t.offsetX * scale);
            Put16(r + 122, t.wordC);
            Put32(r + 124, t.longD);
            Put16(r + 128, t.paperId);
            r[130] = static_cast<unsigned char>(k + 1);
        }
    }
}

void WriteFeeds(unsigned char* out, int scale) {
    for (int i = 0; i < kFeedCount; ++i) {
        const Feed& f = kFeeds[i];
        unsigned char* r = out + i * kFeedRecordSize;
        r[0] = f.mm;
        Put16(r + 1, f.value * scale);
        PutName(r + 3, f.mmName);
        char inch[50];
        std::snprintf(inch, sizeof inch, "%s \"", f.inchFraction);
        PutName(r + 53, inch);
    }
}

} // namespace

std::size_t RequiredBufferSize(std::uint32_t code) {
    switch (static_cast<std::uint16_t>(code)) {
    case ZVDC_TAPES:
        return std::size_t(kTapeCount) * kRepeatCount * kTapeRecordSize;
    case ZVDC_FEEDS:
        return std::size_t(kFeedCount) * kFeedRecordSize;
    default:
        return 0;
    }
}

std::int32_t QueryCapabilities(std::uint32_t code, void* out, std::size_t outSize,
                               const void* devmode, int dpi) {
    // Only the low 16 bits count, so 65793 (0x10101) is answered as 257.
    const auto cap = static_cast<std::uint16_t>(code);
    const int scale = dpi == kFineDpi ? 2 : 1;
    // The model code is answered whatever the other arguments are.
    if (cap == ZVDC_MODEL)
        return scale == 2 ? kFineModelCode : kModelCode;
    if (devmode == nullptr)
        return -1;
    auto* buffer = static_cast<unsigned char*>(out);
    switch (cap) {
    case ZVDC_TAPES:
        if (buffer) {
            if (outSize < RequiredBufferSize(cap))
                return -1;
            WriteTapes(buffer, scale);
        }
        // The count, 15, is returned with or without a buffer, so a caller can ask with null first
        // and then allocate 15 * 138 = 2070 bytes.
        return kTapeCount * kRepeatCount;
    case 268:
        // Two numbers in one answer: 13 in the high 16 bits, 1904 in the low. Code 273 packs 60
        // and 250 the same way.
        return (13 << 16) + 1904;
    case ZVDC_FLAGS:
        return kFlagWord;
    case ZVDC_FEEDS:
        if (buffer) {
            if (outSize < RequiredBufferSize(cap))
                return -1;
            WriteFeeds(buffer, scale);
        }
        return kFeedCount;
    case 271:
        return 1;
    case 273:
        return (60 << 16) + 250;
    case 274:
    case 275:
        return 0;
    case 276:
        return kRepeatCount;
    default:
        return -1;
    }
}

} // namespace zvpcf
