/*
 * Supplies the constant data behind the encoder: symbol capacities, error correction generators,
 * count field widths, alphanumeric values, and format and version words. Most tables are computed
 * at compile time from compact specifications, so only the specifications need editing; the Model
 * 1 capacities are written out in full. Small accessor functions read the tables kept private to
 * the file, while QrCapacityTable is read directly. Tables by version are indexed by version - 1,
 * and levels run L, M, Q, H.
 */
#include "symbol2d/qr_tables.h"

#include <array>

namespace zvqr {
namespace {

// Model 2 error correction characteristics per version: total codewords, then for L, M, Q
// and H the error correction codewords per block and the number of blocks.
struct EcSpec {
    int total;
    int ec[4][2];
};

constexpr EcSpec kModel2Spec[40] = {
    {26, {{7, 1}, {10, 1}, {13, 1}, {17, 1}}},
    {44, {{10, 1}, {16, 1}, {22, 1}, {28, 1}}},
    {70, {{15, 1}, {26, 1}, {18, 2}, {22, 2}}},
    {100, {{20, 1}, {18, 2}, {26, 2}, {16, 4}}},
    {134, {{26, 1}, {24, 2}, {18, 4}, {22, 4}}},
    {172, {{18, 2}, {16, 4}, {24, 4}, {28, 4}}},
    {196, {{20, 2}, {18, 4}, {18, 6}, {26, 5}}},
    {242, {{24, 2}, {22, 4}, {22, 6}, {26, 6}}},
    {292, {{30, 2}, {22, 5}, {20, 8}, {24, 8}}},
    {346, {{18, 4}, {26, 5}, {24, 8}, {28, 8}}},
    {404, {{20, 4}, {30, 5}, {28, 8}, {24, 11}}},
    {466, {{24, 4}, {22, 8}, {26, 10}, {28, 11}}},
    {532, {{26, 4}, {22, 9}, {24, 12}, {22, 16}}},
    {581, {{30, 4}, {24, 9}, {20, 16}, {24, 16}}},
    {655, {{22, 6}, {24, 10}, {30, 12}, {24, 18}}},
    {733, {{24, 6}, {28, 10}, {24, 17}, {30, 16}}},
    {815, {{28, 6}, {28, 11}, {28, 16}, {28, 19}}},
    {901, {{30, 6}, {26, 13}, {28, 18}, {28, 21}}},
    {991, {{28, 7}, {26, 14}, {26, 21}, {26, 25}}},
    {1085, {{28, 8}, {26, 16}, {30, 20}, {28, 25}}},
    {1156, {{28, 8}, {26, 17}, {28, 23}, {30, 25}}},
    {1258, {{28, 9}, {28, 17}, {30, 23}, {24, 34}}},
    {1364, {{30, 9}, {28, 18}, {30, 25}, {30, 30}}},
    {1474, {{30, 10}, {28, 20}, {30, 27}, {30, 32}}},
    {1588, {{26, 12}, {28, 21}, {30, 29}, {30, 35}}},
    {1706, {{28, 12}, {28, 23}, {28, 34}, {30, 37}}},
    {1828, {{30, 12}, {28, 25}, {30, 34}, {30, 40}}},
    {1921, {{30, 13}, {28, 26}, {30, 35}, {30, 42}}},
    {2051, {{30, 14}, {28, 28}, {30, 38}, {30, 45}}},
    {2185, {{30, 15}, {28, 29}, {30, 40}, {30, 48}}},
    {2323, {{30, 16}, {28, 31}, {30, 43}, {30, 51}}},
    {2465, {{30, 17}, {28, 33}, {30, 45}, {30, 54}}},
    {2611, {{30, 18}, {28, 35}, {30, 48}, {30, 57}}},
    {2761, {{30, 19}, {28, 37}, {30, 51}, {30, 60}}},
    {2876, {{30, 19}, {28, 38}, {30, 53}, {30, 63}}},
    {3034, {{30, 20}, {28, 40}, {30, 56}, {30, 66}}},
    {3196, {{30, 21}, {28, 43}, {30, 59}, {30, 70}}},
    {3362, {{30, 22}, {28, 45}, {30, 62}, {30, 74}}},
    {3532, {{30, 24}, {28, 47}, {30, 65}, {30, 77}}},
    {3706, {{30, 25}, {28, 49}, {30, 68}, {30, 81}}},
};

constexpr std::array<CapacityRow, 40> buildModel2() {
    std::array<CapacityRow, 40> rows{};
    for (int v = 0; v < 40; ++v) {
        rows[v].total = DWORD(kModel2Spec[v].total);
        for (int l = 0; l < 4; ++l) {
            const int ec = kModel2Spec[v].ec[l][0];
            const int blocks = kModel2Spec[v].ec[l][1];
            // Data is what error correction leaves over: version 5 at level Q has 134 - 18 * 4 =
            // 62 data codewords.
            rows[v].data[l] = DWORD(kModel2Spec[v].total - ec * blocks);
            rows[v].blocks[l] = DWORD(blocks);
        }
    }
    return rows;
}

constexpr std::array<CapacityRow, 40> kModel2 = buildModel2();

// Generator of degree e: product of (x - a^i), i = 0..e-1, kept as coefficient logs.
struct Generators {
    // logs[e] holds e entries, from x^(e-1) down to the constant term; the leading 1 is implied.
    // Entries past the first e stay 0, which is also the log of coefficient 1, so a reader must
    // stop at e.
    BYTE logs[kMaxEcPerBlock + 1][kMaxEcPerBlock];
};

constexpr Generators buildGenerators() {
    Generators g{};
    // Each generator is the previous one times (x + a^(e-1)), so the table is built in one
    // pass over the degrees; coefficients, index 0 = x^e (always 1).
    BYTE c[kMaxEcPerBlock + 1]{};
    c[0] = 1;
    for (int e = 1; e <= kMaxEcPerBlock; ++e) {
        const int rootLog = e - 1;
        // Going downwards keeps c[j - 1] at its old value until it has been used. The sum of logs
        // is not reduced modulo 255, so gfExp has to continue past one full period. Degree 2 gives
        // x^2 + (1 + a)x + a, so logs[2][1] is 1.
        for (int j = e; j >= 1; --j)
            if (c[j - 1] != 0)
                c[j] ^= gfExp[gfLog[c[j - 1]] + rootLog];
        // No zero check is needed: a Reed-Solomon generator of these degrees has no zero
        // coefficient, so each one has a log.
        for (int j = 0; j < e; ++j)
            g.logs[e][j] = BYTE(gfLog[c[j + 1]]);
    }
    return g;
}

constexpr Generators kGenerators = buildGenerators();

// Remainder of value * x^degree divided by the generator (BCH check bits).
constexpr int bchRemainder(int value, int generator, int dataBits, int degree) {
    // Binary long division with XOR as subtraction. The generator's top bit must be bit `degree`,
    // so each step clears the bit under test and the result fits in `degree` bits. For version 7,
    // 0x7000 ^ (0x1F25 << 2) leaves 0xC94.
    int r = value << degree;
    for (int bit = dataBits + degree - 1; bit >= degree; --bit)
        if (r & (1 << bit))
            r ^= generator << (bit - degree);
    return r;
}

constexpr std::array<DWORD, 40> buildVersionWords() {
    std::array<DWORD, 40> t{};
    // Versions below 7 carry no version information and keep 0. Version 7 becomes 0x7000 | 0xC94 =
    // 0x7C94.
    for (int v = 7; v <= 40; ++v)
        t[v - 1] = DWORD((v << 12) | bchRemainder(v, 0x1F25, 6, 12));
    return t;
}

constexpr auto kVersionWords = buildVersionWords();

// Rows are version classes, columns are numeric, alphanumeric, byte and Kanji. segmentCost has the
// first row's widths built in, so a change there must be made in both places.
constexpr int kCountWidths[3][4] = {{10, 9, 8, 8}, {12, 11, 16, 10}, {14, 13, 16, 12}};

constexpr std::array<signed char, 256> buildAlnum() {
    std::array<signed char, 256> t{};
    // -1 marks bytes outside the 45-character set, lower case letters among them; classify relies
    // on the sign to choose byte mode.
    for (auto& v : t)
        v = -1;
    for (int i = 0; i < 10; ++i)
        t['0' + i] = static_cast<signed char>(i);
    for (int i = 0; i < 26; ++i)
        t['A' + i] = static_cast<signed char>(10 + i);
    // The order fixes the values: space is 36 and the colon 44. The loop stops at 9 to leave out
    // the string's terminating zero.
    const char extra[] = " $%*+-./:";
    for (int i = 0; i < 9; ++i)
        t[BYTE(extra[i])] = static_cast<signed char>(36 + i);
    return t;
}

constexpr auto kAlnum = buildAlnum();

} // namespace

// Takes the total, then data codewords for L, M, Q and H, then block counts in the same order.
#define M1(total, dl, dm, dq, dh, bl, bm, bq, bh)                                                  \
    {                                                                                              \
        total, {dl, dm, dq, dh}, {                                                                 \
            bl, bm, bq, bh                                                                         \
        }                                                                                          \
    }

// The first index is the model (0 is Model 1), the second version - 1. Model 1 rows do not always
// fit the EcSpec form: version 6 at level M has 170 - 105 = 65 other codewords over 2 blocks,
// which is no whole number per block.
const CapacityRow QrCapacityTable[2][40] = {
    {
        M1(26, 18, 15, 12, 8, 1, 1, 1, 1),
        M1(46, 35, 29, 23, 15, 1, 1, 1, 1),
        M1(72, 56, 43, 35, 23, 1, 1, 1, 1),
        M1(100, 79, 59, 49, 33, 1, 1, 1, 1),
        M1(134, 107, 81, 67, 45, 1, 1, 1, 2),
        M1(170, 135, 105, 85, 57, 1, 2, 2, 2),
        M1(212, 169, 131, 107, 71, 1, 2, 2, 3),
        M1(256, 207, 159, 127, 86, 2, 2, 2, 3),
        M1(306, 245, 185, 155, 101, 2, 2, 3, 3),
        M1(358, 289, 221, 182, 123, 2, 2, 3, 4),
        M1(416, 335, 255, 207, 144, 2, 4, 4, 5),
        M1(476, 383, 291, 243, 164, 2, 4, 4, 5),
        M1(542, 431, 331, 275, 191, 3, 4, 4, 6),
        M1(610, 488, 367, 309, 209, 3, 4, 5, 6),
        M1(684, 551, 411, 347, 230, 3, 4, 6, 7),
        M1(760, 608, 459, 383, 263, 3, 5, 6, 8),
        M1(842, 671, 509, 419, 296, 4, 5, 7, 9),
        M1(926, 739, 563, 471, 319, 4, 6, 8, 10),
        M1(1016, 815, 617, 509, 351, 4, 6, 10, 11),
        M1(1108, 884, 671, 549, 383, 5, 7, 11, 12),
        M1(1206, 964, 727, 599, 407, 5, 7, 12, 12),
        M1(1306, 1049, 791, 649, 441, 6, 8, 13, 13),
        M1(1412, 1133, 863, 701, 479, 6, 9, 13, 15),
        M1(1520, 1217, 919, 764, 524, 6, 10, 15, 15),
        M1(1634, 1308, 989, 831, 543, 7, 10, 16, 16),
        M1(1750, 1399, 1088, 881, 593, 7, 11, 18, 18),
        M1(1872, 1503, 1121, 935, 647, 8, 11, 18, 18),
        M1(1996, 1607, 1223, 1006, 692, 8, 12, 19, 21),
        M1(2126, 1709, 1286, 1079, 734, 9, 13, 20, 21),
        M1(2258, 1799, 1357, 1149, 781, 9, 14, 23, 23),
        M1(2396, 1929, 1441, 1195, 827, 10, 14, 23, 23),
        M1(2536, 2029, 1567, 1287, 863, 10, 16, 23, 32),
        M1(2682, 2147, 1673, 1374, 909, 12, 18, 25, 26),
        M1(2830, 2267, 1745, 1427, 979, 14, 18, 28, 28),
        M1(2984, 2399, 1842, 1487, 991, 12, 19, 31, 31),
        M1(3140, 2508, 1939, 1599, 1087, 13, 20, 32, 32),
        M1(3302, 2651, 2036, 1649, 1121, 13, 21, 33, 33),
        M1(3466, 2785, 2120, 1748, 1154, 14, 21, 33, 35),
        M1(3636, 2909, 2253, 1835, 1259, 15, 23, 36, 36),
        M1(3808, 3071, 2299, 1899, 1291, 16, 25, 38, 38),
    },
    {
#define M2(v) kModel2[v]
        M2(0),  M2(1),  M2(2),  M2(3),  M2(4),  M2(5),  M2(6),  M2(7),  M2(8),  M2(9),
        M2(10), M2(11), M2(12), M2(13), M2(14), M2(15), M2(16), M2(17), M2(18), M2(19),
        M2(20), M2(21), M2(22), M2(23), M2(24), M2(25), M2(26), M2(27), M2(28), M2(29),
        M2(30), M2(31), M2(32), M2(33), M2(34), M2(35), M2(36), M2(37), M2(38), M2(39),
#undef M2
    },
};

#undef M1

// Both arguments index the table directly, so versionClass must be 0 to 2 and mode 0 to 3.
int countFieldWidth(int versionClass, int mode) {
    return kCountWidths[versionClass][mode];
}

// degree may be at most kMaxEcPerBlock. The row is static, so the pointer stays valid and must not
// be freed.
const BYTE* generatorLogs(int degree) {
    return kGenerators.logs[degree];
}

WORD formatWord(int model, int level, int mask) {
    static constexpr int kLevelBits[4] = {1, 0, 3, 2}; // L 01, M 00, Q 11, H 10
    const int data = (kLevelBits[level & 3] << 3) | (mask & 7);
    // Five data bits are followed by ten check bits. Level L with mask 0 gives data 8 and
    // remainder 0x3D6, so word is 0x23D6 and the Model 2 result 0x77C4.
    const int word = (data << 10) | bchRemainder(data, 0x537, 5, 10);
    // The XOR constant differs by model, so equal level and mask give different words. It also
    // keeps level M with mask 0, whose word is 0, from being drawn all light.
    return WORD(word ^ (model == 0 ? 0x2825 : 0x5412));
}

DWORD versionWord(int version) {
    // The range check keeps the index inside the table; versions outside 7 to 40 give 0.
    return version >= 7 && version <= 40 ? kVersionWords[version - 1] : 0;
}

int alphanumericValue(BYTE b) {
    return kAlnum[b];
}

} // namespace zvqr
