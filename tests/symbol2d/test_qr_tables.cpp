// The encoder's fixed tables against the standard's published values and libqrencode.
#include "libqrencode_internal.h"
#include "symbol2d/qr_encoder.h"
#include "symbol2d/qr_tables.h"

#include <gtest/gtest.h>

using namespace zvqr;

// Checks the encoder's tables and table-like functions against libqrencode where it has a
// counterpart, and otherwise against fixed numbers or rules the values must obey. The capacity
// table and formatWord share one model index, 1 for Model 2 and 0 for Model 1, while table rows
// are indexed by version minus one. The tests share no state and can run in any order.
TEST(QrTables, Model2CapacityMatchesLibqrencode) {
    for (int v = 1; v <= 40; ++v)
        for (int l = 0; l < 4; ++l) {
            // Filled as: blocks in the first group, data codewords in each, error correction
            // codewords per block, then blocks and data codewords of the second group.
            int spec[5] = {};
            QRspec_getEccSpec(v, QRecLevel(l), spec);
            const int blocks = spec[0] + spec[3];
            const int data = spec[0] * spec[1] + spec[3] * spec[4];
            const int total = data + blocks * spec[2];
            const CapacityRow& row = QrCapacityTable[1][v - 1];
            SCOPED_TRACE(testing::Message() << "version " << v << " level " << l);
            EXPECT_EQ(int(row.total), total);
            EXPECT_EQ(int(row.data[l]), data);
            EXPECT_EQ(int(row.blocks[l]), blocks);
            // The encoder derives short and long blocks from the counts alone.
            const int s = data / blocks;
            // Long blocks hold one data codeword more, so the remainder is their number. Version
            // 5-Q has 62 data codewords in 4 blocks: 62 / 4 = 15, and the 2 left over make two
            // blocks of 16.
            EXPECT_EQ(s, spec[1]);
            EXPECT_EQ(data - s * blocks, spec[3]);
        }
}

TEST(QrTables, Model1RowsSplitIntoEqualBlocks) {
    for (int v = 1; v <= 40; ++v)
        for (int l = 0; l < 4; ++l) {
            const CapacityRow& row = QrCapacityTable[0][v - 1];
            // The figure that must divide evenly among the blocks is the table's data count plus
            // one, not the stored count.
            const int D = int(row.data[l]) + 1;
            const int b = int(row.blocks[l]);
            const int e = (int(row.total) - D) / b;
            SCOPED_TRACE(testing::Message() << "version " << v << " level " << l);
            EXPECT_EQ(D % b, 0);
            EXPECT_GE(e, 1);
            EXPECT_LE(e, kMaxEcPerBlock);
            EXPECT_LT(int(row.total) - D - e * b, b);
        }
    // Totals are the module count of the data area in whole codewords.
    EXPECT_EQ(QrCapacityTable[0][39].total, 3808u);
}

TEST(QrTables, GaloisFieldAndGenerator) {
    // x^8 reduces by the field polynomial: 0x100 ^ 0x11D = 0x1D.
    EXPECT_EQ(gfExp[8], 0x1D);
    // Zero has no logarithm; 256 lies outside the real ones, 0 to 254.
    EXPECT_EQ(gfLog[0], 256);
    for (int i = 0; i < 255; ++i)
        EXPECT_EQ(gfLog[gfExp[i]], i);
    // x^7 + a^87 x^6 + a^229 x^5 + a^146 x^4 + a^149 x^3 + a^238 x^2 + a^102 x + a^21
    const BYTE expected[7] = {87, 229, 146, 149, 238, 102, 21};
    const BYTE* g = generatorLogs(7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(g[i], expected[i]);
}

TEST(QrTables, FormatWords) {
    // Level M with mask 0 is five zero bits, so only the XOR pattern 0x5412 remains.
    EXPECT_EQ(formatWord(1, QrEcLevelM, 0), 0b101010000010010);
    for (int l = 0; l < 4; ++l)
        for (int m = 0; m < 8; ++m) {
            EXPECT_EQ(formatWord(1, l, m), QRspec_getFormatInfo(m, QRecLevel(l)));
            // Model 1 differs only in the final XOR pattern.
            EXPECT_EQ(formatWord(0, l, m) ^ formatWord(1, l, m), 0x2825 ^ 0x5412);
        }
}

TEST(QrTables, VersionWords) {
    EXPECT_EQ(versionWord(6), 0u);
    // The bits above the low 12 are the version itself: 0x07C94 >> 12 is 7.
    EXPECT_EQ(versionWord(7), 0x07C94u);
    EXPECT_EQ(versionWord(21), 0x15683u);
    EXPECT_EQ(versionWord(40), 0x28C69u);
    for (int v = 7; v <= 40; ++v)
        EXPECT_EQ(versionWord(v), QRspec_getVersionPattern(v)) << "version " << v;
}

TEST(QrTables, AlignmentCoordinates) {
    // The argument is the side length, 17 + 4 * version, so 25 means version 2.
    EXPECT_TRUE(alignmentCoordinates(21).empty());
    EXPECT_EQ(alignmentCoordinates(25), (std::vector<int>{18}));
    EXPECT_EQ(alignmentCoordinates(45), (std::vector<int>{6, 22, 38}));
    EXPECT_EQ(alignmentCoordinates(145), (std::vector<int>{6, 34, 60, 86, 112, 138}));
    EXPECT_EQ(alignmentCoordinates(177), (std::vector<int>{6, 30, 58, 86, 114, 142, 170}));
}

TEST(QrTables, AlphanumericValues) {
    const char* set = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
    for (int i = 0; i < 45; ++i)
        EXPECT_EQ(alphanumericValue(BYTE(set[i])), i);
    // Counting over all byte values shows that nothing outside the set, such as a small letter, is
    // accepted.
    int members = 0;
    for (int b = 0; b < 256; ++b)
        members += alphanumericValue(BYTE(b)) >= 0;
    EXPECT_EQ(members, 45);
}
