// The two exported entry points: their record contract, limits and failures.
#include "qr_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qrtest;

// Drives the two entry points, directly or through the encode helper, and checks their return
// values and the record fields they write. auto_convEx goes first: it splits data ended by 0xFF
// into descriptors that point into the copy buffer and puts their count in the record. qrcodeEx
// then reads both, writes the symbol and its size, and returns the side length, or 0 on failure.
// Marker values placed beforehand show what a call leaves alone.
TEST(ZvmatrixApi, NullRecordChangesNothing) {
    EXPECT_EQ(qrcodeEx(nullptr, nullptr), 0u);
    QrSegment segments[kQrMaxSegments] = {};
    const BYTE data[] = {'1', 0xFF};
    // The data is valid, so an untouched first byte shows that the missing record alone stops the
    // conversion before anything is copied.
    BYTE copy[4] = {0xCD, 0xCD, 0xCD, 0xCD};
    EXPECT_EQ(auto_convEx(segments, data, copy, nullptr, 0), 0u);
    EXPECT_EQ(copy[0], 0xCD);
    EXPECT_EQ(qrcodeEx(segments, nullptr), 0u);
}

TEST(ZvmatrixApi, AutoConvWritesItsFieldsOnly) {
    auto e = std::make_unique<Encoded>();
    // A known value in every byte makes the fields that the call writes stand out from those it
    // leaves.
    std::memset(&e->record, 0x5A, sizeof e->record);
    e->record.model = 1;
    e->record.ecLevel = 2;
    e->record.parity = 0x77;
    const BYTE data[] = {'A', 'B', 'C', 0xFF};
    EXPECT_EQ(auto_convEx(e->segments.data(), data, e->copy.data(), &e->record, 0x13), 3u);
    const QrSymbolRecord& r = e->record;
    EXPECT_EQ(r.moduleCount, 0);
    EXPECT_EQ(r.codewordCount, 0);
    EXPECT_EQ(r.versionIndex, 0);
    EXPECT_EQ(r.reserved9, 0);
    EXPECT_EQ(r.segmentCount, 1);
    EXPECT_EQ(r.symbolIndex, 1);
    EXPECT_EQ(r.symbolCount, 1);
    // The last argument, 0x13, does not replace the caller's parity.
    EXPECT_EQ(r.parity, 0x77);
    EXPECT_EQ(r.mask, 0x5A5A);
    EXPECT_EQ(r.reserved10[0], 0x5A);
    EXPECT_EQ(r.reserved210[7366], 0x5A);
    EXPECT_EQ(r.modules[0][0], 0x5A);
    EXPECT_EQ(std::memcmp(e->copy.data(), "ABC", 3), 0);
    // The descriptor points into the copy, not the input, so the copy buffer must outlive the
    // later encoding call.
    EXPECT_EQ(static_cast<BYTE*>(e->segments[0].data), e->copy.data());
}

TEST(ZvmatrixApi, EncodeWritesTheResultFields) {
    Options options;
    options.parity = 0x42;
    const auto e = encode("01234567", options);
    EXPECT_EQ(e->result, 21u);
    EXPECT_EQ(e->record.moduleCount, 21);
    EXPECT_EQ(e->record.versionIndex, 0);
    EXPECT_EQ(e->record.codewordCount, 17);
    EXPECT_EQ(e->record.segmentCount, 1);
    EXPECT_EQ(e->record.parity, 0x42);
    EXPECT_EQ(e->record.symbolIndex, 1);
    EXPECT_EQ(e->record.symbolCount, 1);
    // Finder corners: row 0 is dark at columns 0-6 and 14-20 (bits 0-4 of byte 2).
    EXPECT_EQ(e->record.modules[0][0], 0x7F);
    // Column c is bit c % 8 of byte c / 8, lowest bit first, so column 20 is bit 4 of byte 2. The
    // masks leave out columns that are not part of the finders.
    EXPECT_EQ(e->record.modules[0][2] & 0x1F, 0x1F);
    EXPECT_EQ(e->record.modules[0][1] & 0xC0, 0xC0); // columns 14 and 15

    // The same segments twice with the automatic mask give the same symbol.
    const auto again = encode("01234567", options);
    EXPECT_EQ(std::memcmp(e->record.modules, again->record.modules, sizeof e->record.modules), 0);
}

TEST(ZvmatrixApi, DataThatFitsNoVersion) {
    Options options;
    options.level = QrEcLevelL;
    const auto e = encode(std::string(7366, '8'), options); // numeric 40-L holds 7089
    // The conversion accepts all 7366 digits, so the failure comes from the encoding step.
    EXPECT_EQ(e->consumed, 7366u);
    EXPECT_EQ(e->result, 0u);
    EXPECT_EQ(e->record.moduleCount, 0);
    EXPECT_EQ(e->record.versionIndex, -1);

    // 7089 digits take 23630 bits, and with 4 mode and 14 count bits make 23648, exactly the 2956
    // data codewords of 40-L.
    const auto fits = encode(std::string(7089, '8'), options);
    EXPECT_EQ(fits->result, 177u);
    EXPECT_EQ(fits->record.versionIndex, 39);
}

TEST(ZvmatrixApi, BadModelLevelOrSegmentCount) {
    struct Case {
        const char* name;
        int model;
        int level;
    };
    // Each case breaks one field and keeps the other in range, so the rejection can be traced to
    // it.
    for (const Case& c :
         {Case{"model 2", 2, 1}, Case{"level 4", 1, 4}, Case{"model 255", 255, 0}}) {
        Options options;
        options.model = c.model;
        options.level = c.level;
        const auto e = encode("HELLO", options);
        EXPECT_EQ(e->result, 0u) << c.name;
        EXPECT_EQ(e->record.moduleCount, 0) << c.name;
    }
    // More descriptors than the array holds means a failed conversion: nothing is read.
    auto e = encode("HELLO");
    // The record comes from an earlier encode, so the zero module count below shows that a refused
    // call also clears the old size.
    e->record.segmentCount = 201;
    EXPECT_EQ(qrcodeEx(e->segments.data(), &e->record), 0u);
    EXPECT_EQ(e->record.moduleCount, 0);
    e->record.segmentCount = -1;
    EXPECT_EQ(qrcodeEx(e->segments.data(), &e->record), 0u);
}

TEST(ZvmatrixApi, TooManySegmentsIsReportedByTheCount) {
    std::string data;
    for (int i = 0; i < 300; ++i)
        data +=
            i % 2 ? std::string("\x88\x9F\x88\xA0\x88\xA1\x88\xA2\x88\xA3") : std::string("abcde");
    auto e = std::make_unique<Encoded>();
    // One entry more than the limit, marked with -7, catches a write past the 200th descriptor.
    e->segments.resize(kQrMaxSegments + 1);
    e->segments[200].length = -7;
    data.push_back(char(0xFF));
    auto_convEx(e->segments.data(), reinterpret_cast<const BYTE*>(data.data()), e->copy.data(),
                &e->record, 0);
    // This is the count that qrcodeEx refuses, so an overflow here carries over to the encoding
    // call without a separate error flag.
    EXPECT_GT(e->record.segmentCount, 200);
    EXPECT_EQ(int(e->segments[200].length), -7);
}

// A mask of 8 or more used to mean "no mask" and gave an undecodable symbol with all
// format modules light; it now takes the automatic choice and decodes.
TEST(ZvmatrixApi, MaskEightOrMoreTakesTheAutomaticChoice) {
    TempDir dir;
    const std::string data = "MASK 8 FROM AN OLD LABEL";
    Options automatic;
    // The default options use the automatic mask, so equal modules prove that the out-of-range
    // values take the same path.
    const auto reference = encode(data, automatic);
    for (int mask : {8, 15, 255}) {
        Options options;
        options.mask = mask;
        const auto e = encode(data, options);
        EXPECT_EQ(
            std::memcmp(e->record.modules, reference->record.modules, sizeof e->record.modules), 0)
            << mask;
        int formatDark = 0;
        for (int r = 0; r <= 8; ++r)
            formatDark += e->dark(r, 8);
        EXPECT_GT(formatDark, 0);
        const auto file = dir.path() / ("mask" + std::to_string(mask) + ".pbm");
        writePbm(file, {&e->record});
        EXPECT_EQ(zbarDecode(file).value_or("<nothing decoded>"), data) << mask;
    }
}
