/*
 * Pins down the byte layout of four status record kinds and of the wire message. Most tests lay
 * out bytes by hand, parse them, compare the fields, then write the parsed value back and compare
 * whole buffers. An offset moved alike in reader and writer would still fail, since the expected
 * bytes never come from the writer. ParseStatusRecord picks the variant alternative by record code
 * and gives an empty result for a view it refuses, so each test asserts the result before
 * std::get.
 */
#include "platform/print/status_protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace zv::monitor;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Filled(std::size_t size) {
    // Parentheses pick the count-and-value constructor; braces would mean a list of two bytes.
    return Bytes(size, 0);
}

// Layout: 4 bytes of id, two texts of 128 and 4 bytes of endpoint, so offsets 0, 4, 132 and 260,
// and 264 bytes in all.
TEST(StatusRecords, JobRecordBytes) {
    Bytes b = Filled(264);
    const unsigned char id[] = {0x78, 0x56, 0x34, 0x12};
    std::memcpy(&b[0], id, 4);
    // Nine characters without their terminator: the zero that ends the text comes from the fill.
    std::memcpy(&b[4], "Zelvo One", 9);
    std::memcpy(&b[132], "label.lbl", 9);
    const unsigned char endpoint[] = {0xEF, 0xBE, 0xAD, 0xDE};
    std::memcpy(&b[260], endpoint, 4);

    auto r = ParseStatusRecord(kRecordJob, b.data(), b.size());
    ASSERT_TRUE(r);
    const auto& job = std::get<JobRecord>(*r);
    EXPECT_EQ(job.jobId, 0x12345678u);
    EXPECT_EQ(job.printerName, "Zelvo One");
    EXPECT_EQ(job.documentName, "label.lbl");
    EXPECT_EQ(job.driverEndpoint, 0xDEADBEEFu);

    Bytes written = Filled(264);
    WriteStatusRecord(job, written.data());
    EXPECT_EQ(written, b);
}

// No zero occurs anywhere, so only the field width can end a text: 128 for each job name, 64 for
// the tape text.
TEST(StatusRecords, UnterminatedTextsStopAtTheirFieldEnd) {
    Bytes b(264, 'A');
    auto r = ParseStatusRecord(kRecordJob, b.data(), b.size());
    ASSERT_TRUE(r);
    const auto& job = std::get<JobRecord>(*r);
    EXPECT_EQ(job.printerName, std::string(128, 'A'));
    EXPECT_EQ(job.documentName, std::string(128, 'A'));

    Bytes m(73, 'B');
    auto media = ParseStatusRecord(kRecordMedia, m.data(), m.size());
    ASSERT_TRUE(media);
    EXPECT_EQ(std::get<MediaRecord>(*media).tapeText, std::string(64, 'B'));
}

TEST(StatusRecords, MediaRecordsBytes) {
    Bytes b = Filled(73);
    std::memcpy(&b[0], "12 mm tape", 10);
    // Seven single bytes at offsets 64 to 70, then a little-endian number: 0x34, 0x12 reads as
    // 0x1234.
    const unsigned char tail[] = {1, 2, 3, 12, 4, 1, 1, 0x34, 0x12};
    std::memcpy(&b[64], tail, sizeof tail);
    auto r = ParseStatusRecord(kRecordMedia, b.data(), b.size());
    ASSERT_TRUE(r);
    const auto& m = std::get<MediaRecord>(*r);
    EXPECT_EQ(m.tapeText, "12 mm tape");
    EXPECT_EQ(m.valueA, 1);
    EXPECT_EQ(m.valueB, 2);
    EXPECT_EQ(m.valueC, 3);
    EXPECT_EQ(m.widthCode, 12);
    EXPECT_EQ(m.tapeKind, 4);
    EXPECT_EQ(m.noKindText, 1);
    EXPECT_EQ(m.inchFlag, 1);
    EXPECT_EQ(m.number, 0x1234);
    Bytes written = Filled(73);
    WriteStatusRecord(m, written.data());
    EXPECT_EQ(written, b);

    const Bytes b2 = {7, 8, 24, 10, 1};
    auto r2 = ParseStatusRecord(kRecordMedia2, b2.data(), b2.size());
    ASSERT_TRUE(r2);
    const auto& m2 = std::get<Media2Record>(*r2);
    EXPECT_EQ(m2.valueA, 7);
    EXPECT_EQ(m2.valueB, 8);
    EXPECT_EQ(m2.widthCode, 24);
    EXPECT_EQ(m2.tapeKind, 10);
    EXPECT_EQ(m2.noKindText, 1);
    Bytes written2 = Filled(5);
    WriteStatusRecord(m2, written2.data());
    EXPECT_EQ(written2, b2);
}

TEST(StatusRecords, ProgressRecordBytes) {
    // A 32-bit finished, then 16-bit pages and percent, all little-endian.
    const Bytes b = {1, 0, 0, 0, 5, 0, 100, 0};
    auto r = ParseStatusRecord(kRecordProgress, b.data(), b.size());
    ASSERT_TRUE(r);
    const auto& p = std::get<ProgressRecord>(*r);
    EXPECT_EQ(p.finished, 1u);
    EXPECT_EQ(p.pages, 5);
    EXPECT_EQ(p.percent, 100);
    Bytes written = Filled(8);
    WriteStatusRecord(p, written.data());
    EXPECT_EQ(written, b);
}

TEST(StatusRecords, ViewsSmallerThanTheRecordAndUnknownCodesAreRefused) {
    const Bytes big(300, 0);
    struct Case {
        std::uint16_t code;
        std::size_t size;
    };
    // Literal codes pin the numbering. The view shrinks by one byte while the buffer stays at 300,
    // so the refusal must come from the size passed in.
    for (const Case c : {Case{256, 264}, Case{257, 73}, Case{258, 8}, Case{259, 5}}) {
        EXPECT_EQ(StatusRecordSize(c.code), c.size);
        EXPECT_TRUE(ParseStatusRecord(c.code, big.data(), c.size)) << c.code;
        EXPECT_FALSE(ParseStatusRecord(c.code, big.data(), c.size - 1)) << c.code;
    }
    // 255 and 260 lie just outside the known range; size 0 stands for an unknown code.
    for (std::uint16_t code : {0, 255, 260, 0xFFFF}) {
        EXPECT_EQ(StatusRecordSize(code), 0u);
        EXPECT_FALSE(ParseStatusRecord(code, big.data(), big.size()));
    }
    EXPECT_FALSE(ParseStatusRecord(256, nullptr, 1000));
}

TEST(StatusRecords, MappingAndEndpointNames) {
    // Mapping and partner names take eight lower-case hex digits, zero-padded; the monitor name
    // takes plain decimal.
    EXPECT_EQ(StatusMappingName(0), "/00000000.mmf");
    EXPECT_EQ(StatusMappingName(0xABCDEF12u), "/abcdef12.mmf");
    EXPECT_EQ(MonitorEndpointName(4242), "zvwatch-4242");
    EXPECT_EQ(PartnerEndpointName(0xAB), "zvwatch-partner-000000ab");
}

TEST(StatusRecords, WireMessageBytes) {
    // Three little-endian 32-bit words: 0x04C8 is 1224, and 0x00010101 has the low half 0x0101,
    // which is 257, the code of the 73-byte record.
    const Bytes b = {0xC8, 0x04, 0, 0, 0x01, 0x01, 0x01, 0, 0x78, 0x56, 0x34, 0x12};
    auto m = DecodeWireMessage(b.data(), b.size());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->message, 1224u);
    EXPECT_EQ(m->wParam, MakeWParam(kClassRecord, kRecordMedia));
    EXPECT_EQ(m->lParam, 0x12345678u);
    std::uint8_t out[kWireMessageSize];
    EncodeWireMessage(*m, out);
    EXPECT_EQ(Bytes(out, out + kWireMessageSize), b);
    // The length must be exactly 12: one byte less and one byte more are both refused.
    EXPECT_FALSE(DecodeWireMessage(b.data(), 11));
    const Bytes longer(13, 0);
    EXPECT_FALSE(DecodeWireMessage(longer.data(), longer.size()));
}

} // namespace
