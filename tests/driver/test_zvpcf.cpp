// Byte-exact answers of the printer information library, both through the
// bounded internal path and through the exported entry point found with dlopen.
#include "driver/zvpcf_tables.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
// Nonzero, so that even a stray zero byte written into a prefilled buffer shows up as a change.
const unsigned char kFill = 0xCC;
const char kDevMode[156] = {};

// Joins two bytes low byte first and sign-extends, so FF FF reads as -1. Working byte by byte, it
// also reads odd offsets; off + 1 must lie inside the buffer.
int Get16(const Bytes& b, std::size_t off) {
    return static_cast<std::int16_t>(b[off] | (b[off + 1] << 8));
}
// The top byte is widened to unsigned before the shift, because 0x80 or more shifted by 24 does
// not fit a signed int.
std::int32_t Get32(const Bytes& b, std::size_t off) {
    return static_cast<std::int32_t>(b[off] | (b[off + 1] << 8) | (b[off + 2] << 16) |
                                     (std::uint32_t(b[off + 3]) << 24));
}
// Reads up to the first zero byte, so the field must be terminated. If the terminator were
// missing, the text would run on into the fill and the comparison would fail.
std::string GetName(const Bytes& b, std::size_t off) {
    return std::string(reinterpret_cast<const char*>(&b[off]));
}

using Entry = std::int32_t (*)(const char*, const char*, std::uint32_t, char*, const void*);

// Owns one loaded copy of a printer library. entry stays null when loading or lookup fails, so
// tests assert it before calling, and it is valid only while this object lives.
struct Library {
    void* handle = nullptr;
    Entry entry = nullptr;
    explicit Library(const char* path = ZV_BIN_DIR "/zvpcf.so") {
        // RTLD_NOW makes an unresolved symbol fail here instead of at a later call; RTLD_LOCAL
        // keeps the library's symbols from serving libraries loaded afterwards.
        handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        // With glibc a null handle means the default search scope, so an unguarded dlsym would
        // look through the test program instead.
        if (handle)
            entry = reinterpret_cast<Entry>(dlsym(handle, "MyDeviceCapabilities"));
    }
    ~Library() {
        if (handle)
            dlclose(handle);
    }
};

TEST(ZvpcfCodes, ScalarAnswersAndDevModeRule) {
    // Expected answers with and without a device mode. Packed answers hold two 16-bit halves: (13
    // << 16) + 1904 is 853872. Of the codes that succeed here, only 278 does so without a device
    // mode.
    struct Case {
        std::uint32_t code;
        std::int32_t withDevMode;
        std::int32_t withoutDevMode;
    } cases[] = {
        {257, 15, -1},
        {268, (13 << 16) + 1904, -1},
        {269, 0x20B97377, -1},
        {270, 4, -1},
        {271, 1, -1},
        {273, (60 << 16) + 250, -1},
        {274, 0, -1},
        {275, 0, -1},
        {276, 3, -1},
        {278, 0x3030, 0x3030},
        {258, -1, -1},
        {267, -1, -1},
        {272, -1, -1},
        {277, -1, -1}, // this model answers only 257 for tapes
        {0, -1, -1},
        {0x10000 | 257, 15, -1}, // only the low 16 bits count
        {0xFFFF0000u | 278, 0x3030, 0x3030},
    };
    Library lib;
    ASSERT_NE(lib.entry, nullptr) << dlerror();
    // Each code goes through the linked function and the exported entry, with and without a device
    // mode. The last call also passes null for both names, which must not change the answer.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(zvpcf::QueryCapabilities(c.code, nullptr, 0, kDevMode), c.withDevMode);
        EXPECT_EQ(zvpcf::QueryCapabilities(c.code, nullptr, 0, nullptr), c.withoutDevMode);
        EXPECT_EQ(lib.entry("ZV", "", c.code, nullptr, kDevMode), c.withDevMode);
        EXPECT_EQ(lib.entry(nullptr, nullptr, c.code, nullptr, nullptr), c.withoutDevMode);
    }
}

// Expected figures of one record. In the table, printable is repeat times the single tape's
// printable, and pageWidth adds offsetX on both sides. In the repeated rows, width114 and wordB
// equal pageWidth and printable times 10 / 254, rounded down.
struct TapeRow {
    int id, source, repeat;
    const char *mm, *inch;
    int pageWidth, width114, offsetX, printable, wordB, wordA;
};

// The full expected tape list in the order the library writes it.
const TapeRow kTapeRows[15] = {
    {257, 257, 1, "6 mm", "1/4 \"", 42, 60, 7, 28, 0, 48},
    {258, 258, 1, "9 mm", "3/8 \"", 63, 90, 7, 49, 0, 72},
    {259, 259, 1, "12 mm", "1/2 \"", 85, 120, 14, 57, 0, 72},
    {260, 260, 1, "18 mm", "3/4 \"", 127, 180, 21, 85, 0, 96},
    {261, 261, 1, "24 mm", "1 \"", 170, 240, 21, 128, 0, 144},
    {283, 257, 2, "6 mm x 2", "1/4 \" x 2", 70, 2, 7, 56, 2, 48},
    {284, 258, 2, "9 mm x 2", "3/8 \" x 2", 112, 4, 7, 98, 3, 72},
    {285, 259, 2, "12 mm x 2", "1/2 \" x 2", 142, 5, 14, 114, 4, 72},
    {286, 260, 2, "18 mm x 2", "3/4 \" x 2", 212, 8, 21, 170, 6, 96},
    {287, 261, 2, "24 mm x 2", "1 \" x 2", 298, 11, 21, 256, 10, 144},
    {289, 257, 3, "6 mm x 3", "1/4 \" x 3", 98, 3, 7, 84, 3, 48},
    {290, 258, 3, "9 mm x 3", "3/8 \" x 3", 161, 6, 7, 147, 5, 72},
    {291, 259, 3, "12 mm x 3", "1/2 \" x 3", 199, 7, 14, 171, 6, 72},
    {292, 260, 3, "18 mm x 3", "3/4 \" x 3", 297, 11, 21, 255, 10, 96},
    {293, 261, 3, "24 mm x 3", "1 \" x 3", 426, 16, 21, 384, 15, 144},
};

// Needs at least 15 * 138 = 2070 bytes that held kFill before the library wrote them. It checks
// nothing after the last record; callers with spare bytes do that themselves.
void CheckTapes(const Bytes& b) {
    for (int i = 0; i < 15; ++i) {
        const TapeRow& t = kTapeRows[i];
        const std::size_t r = i * 138;
        SCOPED_TRACE(t.id);
        EXPECT_EQ(Get16(b, r + 0), t.id);
        // The length figures are the same for every tape: 29 dots at each end plus 651 printable
        // make 709, which is 100 mm (1000 tenths) at 180 dpi.
        EXPECT_EQ(Get16(b, r + 2), 709);
        EXPECT_EQ(Get16(b, r + 4), 1000);
        EXPECT_EQ(Get16(b, r + 6), 29);
        EXPECT_EQ(Get16(b, r + 8), 651);
        EXPECT_EQ(Get16(b, r + 10), t.wordA);
        EXPECT_EQ(GetName(b, r + 12), t.mm);
        // Each name has a field of 50 bytes: 12 to 61 for millimetres, 62 to 111 for inches.
        EXPECT_EQ(GetName(b, r + 62), t.inch);
        // Bytes after each name's zero byte are not written.
        for (std::size_t k = r + 12 + std::strlen(t.mm) + 1; k < r + 62; ++k)
            EXPECT_EQ(b[k], kFill) << "offset " << k - r;
        for (std::size_t k = r + 62 + std::strlen(t.inch) + 1; k < r + 112; ++k)
            EXPECT_EQ(b[k], kFill) << "offset " << k - r;
        EXPECT_EQ(Get16(b, r + 112), t.pageWidth);
        EXPECT_EQ(Get16(b, r + 114), t.width114);
        EXPECT_EQ(Get16(b, r + 116), t.offsetX);
        EXPECT_EQ(Get16(b, r + 118), t.printable);
        EXPECT_EQ(Get16(b, r + 120), t.wordB);
        // Bytes 122 to 127 must be written as zeros, unlike the last seven bytes of the record,
        // which must keep the fill.
        EXPECT_EQ(Get16(b, r + 122), 0);
        EXPECT_EQ(Get32(b, r + 124), 0);
        EXPECT_EQ(Get16(b, r + 128), t.source);
        EXPECT_EQ(b[r + 130], t.repeat);
        for (std::size_t k = r + 131; k < r + 138; ++k)
            EXPECT_EQ(b[k], kFill) << "offset " << k - r;
    }
}

TEST(ZvpcfTapes, AllFifteenRecordsByteExact) {
    // The 16 spare bytes are not included in the size passed below, so a write past the last
    // record is caught inside the vector.
    Bytes b(15 * 138 + 16, kFill);
    ASSERT_EQ(zvpcf::QueryCapabilities(257, b.data(), 15 * 138, kDevMode), 15);
    CheckTapes(b);
    for (std::size_t k = 15 * 138; k < b.size(); ++k)
        EXPECT_EQ(b[k], kFill) << "written past the records at " << k;

    // The first record in full, as stored bytes.
    const unsigned char first[138] = {
        0x01, 0x01, 0xC5, 0x02, 0xE8, 0x03, 0x1D, 0x00, 0x8B,
        0x02, 0x30, 0x00, '6',  ' ',  'm',  'm',  0, // then 0xCC up to 62
    };
    // Stops at the name's terminator: the rest of the array is zero, while the buffer still holds
    // the fill there.
    for (int k = 0; k < 17; ++k)
        EXPECT_EQ(b[k], first[k]) << "offset " << k;
}

TEST(ZvpcfTapes, WorkedRepeatValues) {
    Bytes b(15 * 138, kFill);
    ASSERT_EQ(zvpcf::QueryCapabilities(257, b.data(), b.size(), kDevMode), 15);
    // Paper 283 (6 mm x 2) is record 5, paper 293 (24 mm x 3) record 14.
    EXPECT_EQ(Get16(b, 5 * 138), 283);
    // Two printable strips of 28 plus a margin of 7 on each side: 2 * 28 + 2 * 7 = 70.
    EXPECT_EQ(Get16(b, 5 * 138 + 112), 70);
    // 70 * 10 / 254 is 2.75, cut to 2.
    EXPECT_EQ(Get16(b, 5 * 138 + 114), 2);
    EXPECT_EQ(Get16(b, 5 * 138 + 118), 56);
    EXPECT_EQ(Get16(b, 5 * 138 + 120), 2);
    EXPECT_EQ(Get16(b, 14 * 138), 293);
    // 3 * 128 + 2 * 21 = 426; the next value is 4260 / 254 = 16.77, cut to 16.
    EXPECT_EQ(Get16(b, 14 * 138 + 112), 426);
    EXPECT_EQ(Get16(b, 14 * 138 + 114), 16);
    EXPECT_EQ(Get16(b, 14 * 138 + 118), 384);
    EXPECT_EQ(Get16(b, 14 * 138 + 120), 15);
}

TEST(ZvpcfFeeds, AllFourRecordsByteExact) {
    Bytes b(4 * 103 + 8, kFill);
    ASSERT_EQ(zvpcf::QueryCapabilities(270, b.data(), 4 * 103, kDevMode), 4);
    struct {
        int mm, value;
        const char *name, *inch;
    } rows[] = {{4, 29, "4 mm", "1/6 \""},
                {8, 56, "8 mm", "1/3 \""},
                {12, 86, "12 mm", "1/2 \""},
                {26, 185, "26 mm", "1 \""}};
    for (int i = 0; i < 4; ++i) {
        // A feed record is packed: one byte, a 16-bit value at offset 1, then two 50-byte names at
        // 3 and 53, 103 bytes in total.
        const std::size_t r = i * 103;
        SCOPED_TRACE(i);
        EXPECT_EQ(b[r], rows[i].mm);
        EXPECT_EQ(Get16(b, r + 1), rows[i].value); // unaligned on purpose
        EXPECT_EQ(GetName(b, r + 3), rows[i].name);
        EXPECT_EQ(GetName(b, r + 53), rows[i].inch);
        EXPECT_EQ(b[r + 3 + std::strlen(rows[i].name) + 1], kFill);
        EXPECT_EQ(b[r + 53 + std::strlen(rows[i].inch) + 1], kFill);
    }
    for (std::size_t k = 4 * 103; k < b.size(); ++k)
        EXPECT_EQ(b[k], kFill);
}

TEST(ZvpcfBounds, NullBufferWritesNothingAndShortBufferIsRefused) {
    EXPECT_EQ(zvpcf::QueryCapabilities(257, nullptr, 1 << 20, kDevMode), 15);
    Bytes b(15 * 138, kFill);
    // One byte short still leaves room for 14 whole tapes, yet the call must refuse outright and
    // leave the buffer untouched.
    EXPECT_EQ(zvpcf::QueryCapabilities(257, b.data(), b.size() - 1, kDevMode), -1);
    EXPECT_EQ(zvpcf::QueryCapabilities(270, b.data(), 4 * 103 - 1, kDevMode), -1);
    for (unsigned char c : b)
        ASSERT_EQ(c, kFill);
    EXPECT_EQ(zvpcf::RequiredBufferSize(257), 15u * 138);
    EXPECT_EQ(zvpcf::RequiredBufferSize(270), 4u * 103);
    // Code 269 answers through the return value alone, so it needs no buffer.
    EXPECT_EQ(zvpcf::RequiredBufferSize(269), 0u);
}

TEST(ZvpcfExport, DlopenAnswersMatchTheTablesAndNothingElseIsExported) {
    Library lib;
    ASSERT_NE(lib.entry, nullptr) << dlerror();
    // The editor's sequence: count without a buffer, then a buffer of count records.
    const int tapes = lib.entry("ZV", "FILE:", 257, nullptr, kDevMode);
    ASSERT_EQ(tapes, 15);
    Bytes b(std::size_t(tapes) * 138 + 32, kFill);
    ASSERT_EQ(lib.entry("ZV", "FILE:", 257, reinterpret_cast<char*>(b.data()), kDevMode), 15);
    CheckTapes(b);
    for (std::size_t k = 15 * 138; k < b.size(); ++k)
        EXPECT_EQ(b[k], kFill);

    const int feeds = lib.entry("ZV", "FILE:", 270, nullptr, kDevMode);
    ASSERT_EQ(feeds, 4);
    // g copies f while both hold only the fill, so the comparison below also covers the bytes the
    // library leaves unwritten.
    Bytes f(std::size_t(feeds) * 103 + 8, kFill), g(f);
    lib.entry("ZV", "FILE:", 270, reinterpret_cast<char*>(f.data()), kDevMode);
    zvpcf::QueryCapabilities(270, g.data(), 4 * 103, kDevMode);
    EXPECT_EQ(f, g);

    // This is the mangled name of the internal function with its parameter types encoded. It must
    // follow any change of signature, or the lookup returns null without proving anything.
    EXPECT_EQ(dlsym(lib.handle, "_ZN5zvpcf17QueryCapabilitiesEjPvmPKvi"), nullptr);
    std::string cmd = "nm -D --defined-only " ZV_BIN_DIR "/zvpcf.so";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::vector<std::string> exported;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        // nm marks global functions in the text section with T and puts the name last; fgets keeps
        // the newline, hence the one in the expected name.
        if (s.find(" T ") != std::string::npos)
            exported.push_back(s.substr(s.rfind(' ') + 1));
    }
    pclose(p);
    ASSERT_EQ(exported.size(), 1u);
    EXPECT_EQ(exported[0], "MyDeviceCapabilities\n");
}

} // namespace

TEST(ZvpcfFineModel, EveryDotValueDoublesAndSizesStay) {
    Library fine(ZV_BIN_DIR "/zvpcf360.so");
    ASSERT_NE(fine.entry, nullptr) << dlerror();
    EXPECT_EQ(fine.entry("ZV", "FILE:", 278, nullptr, nullptr), zvpcf::kFineModelCode);
    Bytes coarse(15 * 138), doubled(15 * 138);
    // The linked function supplies the coarse figures, and the second library must give the same
    // records with only the dot values doubled.
    ASSERT_EQ(zvpcf::QueryCapabilities(257, coarse.data(), coarse.size(), kDevMode), 15);
    ASSERT_EQ(fine.entry("ZV", "FILE:", 257, reinterpret_cast<char*>(doubled.data()), kDevMode),
              15);
    for (std::size_t r = 0; r < 15; ++r) {
        const std::size_t at = r * 138;
        // Length, top offset, printable length, width, left offset, printable width.
        for (std::size_t off : {2u, 6u, 8u, 112u, 116u, 118u})
            EXPECT_EQ(Get16(doubled, at + off), 2 * Get16(coarse, at + off)) << r << "/" << off;
        // Ids, sizes in tenths of a millimetre and names are the same.
        for (std::size_t off : {0u, 4u, 114u, 128u})
            EXPECT_EQ(Get16(doubled, at + off), Get16(coarse, at + off)) << r << "/" << off;
        EXPECT_EQ(GetName(doubled, at + 12), GetName(coarse, at + 12));
    }
    // 709 dots over 100 mm at 180 dpi become 1418: 360 dpi.
    EXPECT_EQ(Get16(doubled, 2) * 254 / Get16(doubled, 4), 360);
    Bytes feeds(4 * 103), fineFeeds(4 * 103);
    zvpcf::QueryCapabilities(270, feeds.data(), feeds.size(), kDevMode);
    fine.entry("ZV", "FILE:", 270, reinterpret_cast<char*>(fineFeeds.data()), kDevMode);
    for (std::size_t r = 0; r < 4; ++r)
        EXPECT_EQ(Get16(fineFeeds, r * 103 + 1), 2 * Get16(feeds, r * 103 + 1));
}
