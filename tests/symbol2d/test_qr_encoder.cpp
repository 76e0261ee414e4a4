// The encoder's steps: known answers of the standard, block structure, Model 1 placement
// invariants, Model 2 placement, the format information and the choice of the mask.
#include "symbol2d/qr_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>

using namespace zvqr;

namespace {

struct Input {
    std::vector<std::string> data;
    std::vector<QrSegment> segments;
};

std::unique_ptr<Input> makeInput(const std::vector<std::pair<int, std::string>>& parts) {
    auto in = std::make_unique<Input>();
    in->data.reserve(parts.size());
    for (const auto& [mode, text] : parts) {
        in->data.push_back(text);
        in->segments.push_back(QrSegment{BYTE(mode), INT(text.size()),
                                         reinterpret_cast<BYTE*>(in->data.back().data())});
    }
    return in;
}

// Multiplies in GF(256).
BYTE gfMul(BYTE a, BYTE b) {
    return a && b ? gfExp[gfLog[a] + gfLog[b]] : 0;
}

// A Reed-Solomon codeword (data then e check codewords) has zero syndromes at a^0..a^(e-1).
bool syndromesZero(const BYTE* data, int d, const BYTE* ecc, int e) {
    for (int i = 0; i < e; ++i) {
        BYTE s = 0;
        const BYTE x = gfExp[i];
        for (int j = 0; j < d; ++j)
            s = gfMul(s, x) ^ data[j];
        for (int j = 0; j < e; ++j)
            s = gfMul(s, x) ^ ecc[j];
        if (s != 0)
            return false;
    }
    return true;
}

// Reads the first format copy back from a finished symbol.
int readFormat(const Bitmap& symbol) {
    int word = 0;
    for (int k = 0; k < 15; ++k) {
        bool dark;
        if (k < 6)
            dark = testBit(symbol[k], 8);
        else if (k == 6)
            dark = testBit(symbol[7], 8);
        else if (k == 7)
            dark = testBit(symbol[8], 8);
        else if (k == 8)
            dark = testBit(symbol[8], 7);
        else
            dark = testBit(symbol[8], 14 - k);
        word |= int(dark) << k;
    }
    return word;
}

} // namespace

TEST(QrEncoder, KnownAnswerNumeric1M) {
    auto in = makeInput({{QrModeNumeric, "01234567"}});
    auto enc = std::make_unique<QrEncoder>();
    EncodeParams p;
    p.level = QrEcLevelM;
    ASSERT_EQ(enc->encode(in->segments.data(), 1, p), 21);
    EXPECT_EQ(enc->version(), 1);
    const BYTE data[16] = {0x10, 0x20, 0x0C, 0x56, 0x61, 0x80, 0xEC, 0x11,
                           0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11};
    const BYTE ecc[10] = {0xA5, 0x24, 0xD4, 0xC1, 0xED, 0x36, 0xC7, 0x87, 0x2C, 0x55};
    EXPECT_EQ(std::memcmp(enc->codewords(), data, 16), 0);
    EXPECT_EQ(std::memcmp(enc->codewords() + 16, ecc, 10), 0);
    // One pad codeword more than the data capacity was written (then overwritten).
    EXPECT_EQ(enc->codewordCount(), 17);
}

TEST(QrEncoder, Model2InterleavingOfVersion5Q) {
    std::string text;
    for (int i = 0; i < 50; ++i)
        text.push_back(char(i * 5 + 1));
    auto in = makeInput({{QrModeByte, text}});
    auto enc = std::make_unique<QrEncoder>();
    EncodeParams p;
    p.level = QrEcLevelQ;
    p.mask = 0;
    ASSERT_NE(enc->encode(in->segments.data(), 1, p), 0);
    ASSERT_EQ(enc->version(), 5);
    const BYTE* cw = enc->codewords();
    const BYTE* seq = enc->placedSequence();
    // Two short blocks of 15 and two long blocks of 16 data codewords, 18 check codewords each.
    EXPECT_EQ(seq[0], cw[0]);
    EXPECT_EQ(seq[1], cw[15]);
    EXPECT_EQ(seq[2], cw[30]);
    EXPECT_EQ(seq[3], cw[46]);
    EXPECT_EQ(seq[60], cw[45]);
    EXPECT_EQ(seq[61], cw[61]);
    EXPECT_EQ(seq[62], cw[62]); // first check codeword of block 0
    const int starts[4] = {0, 15, 30, 46};
    const int lengths[4] = {15, 15, 16, 16};
    for (int b = 0; b < 4; ++b)
        EXPECT_TRUE(syndromesZero(cw + starts[b], lengths[b], cw + 62 + 18 * b, 18))
            << "block " << b;
}

TEST(QrEncoder, Model1Version7HBlocks) {
    auto in = makeInput({{QrModeByte, std::string(60, 'q')}});
    auto enc = std::make_unique<QrEncoder>();
    EncodeParams p;
    p.model = 0;
    p.level = QrEcLevelH;
    ASSERT_NE(enc->encode(in->segments.data(), 1, p), 0);
    ASSERT_EQ(enc->version(), 7);
    const BYTE* cw = enc->codewords();
    // 72 data codewords in 3 blocks of 24, 46 check codewords each, 2 filler codewords.
    for (int b = 0; b < 3; ++b)
        EXPECT_TRUE(syndromesZero(cw + 24 * b, 24, cw + 72 + 46 * b, 46)) << "block " << b;
    EXPECT_EQ(cw[210], 0xEC);
    EXPECT_EQ(cw[211], 0x11);
    // The Model 1 stream starts with four 0 bits before the byte mode indicator.
    EXPECT_EQ(cw[0], 0x04);
}

TEST(QrEncoder, StructuredAppendHeader) {
    auto in = makeInput({{QrModeNumeric, "1"}});
    for (int model = 0; model < 2; ++model) {
        auto enc = std::make_unique<QrEncoder>();
        EncodeParams p;
        p.model = model;
        p.structuredAppend = true;
        p.appendPosition = 0x25;
        p.parity = 0xA7;
        ASSERT_NE(enc->encode(in->segments.data(), 1, p), 0);
        const BYTE* cw = enc->codewords();
        if (model == 1) { // 0011 0010 0101 10100111 0001...
            EXPECT_EQ(cw[0], 0x32);
            EXPECT_EQ(cw[1], 0x5A);
            EXPECT_EQ(cw[2], 0x71);
        } else { // 0000 0011 00100101 10100111 0001...
            EXPECT_EQ(cw[0], 0x03);
            EXPECT_EQ(cw[1], 0x25);
            EXPECT_EQ(cw[2], 0xA7);
            EXPECT_EQ(cw[3] >> 4, 0x1);
        }
    }
}

TEST(QrEncoder, VersionChoiceMeasuresAgainWithWiderCounts) {
    // Version 9-L holds 232 data codewords. A byte segment of n bytes needs 12 + 8n bits
    // with the narrow count: 230 bytes fit version 9, 231 need one codeword more and,
    // measured again with the 16-bit count, version 10.
    EncodeParams p;
    p.level = QrEcLevelL;
    for (const auto& [n, version] : {std::pair{229, 9}, {230, 9}, {231, 10}}) {
        std::string text(size_t(n), 'x');
        const QrSegment s{QrModeByte, n, reinterpret_cast<BYTE*>(text.data())};
        EXPECT_EQ(chooseVersion(&s, 1, p), version) << n << " bytes";
    }
    std::string huge(3000, 'x');
    const QrSegment s{QrModeByte, 3000, reinterpret_cast<BYTE*>(huge.data())};
    EXPECT_EQ(chooseVersion(&s, 1, p), 0);
}

TEST(QrEncoder, RejectsMalformedSegments) {
    struct Case {
        const char* name;
        int mode;
        std::string text;
    };
    const Case cases[] = {
        {"letter in numeric", QrModeNumeric, "12a4"},
        {"small letter in alphanumeric", QrModeAlphanumeric, "ABc"},
        {"odd Kanji length", QrModeKanji, "\x88\x9F\x88"},
        {"pair outside the Kanji ranges", QrModeKanji, "\xF0\x40"},
        {"bad mode", 4, "1"},
    };
    for (const Case& c : cases) {
        auto in = makeInput({{c.mode, c.text}});
        auto enc = std::make_unique<QrEncoder>();
        EXPECT_EQ(enc->encode(in->segments.data(), 1, EncodeParams{}), 0) << c.name;
    }
    auto enc = std::make_unique<QrEncoder>();
    const QrSegment negative{QrModeByte, -1, nullptr};
    EXPECT_EQ(enc->encode(&negative, 1, EncodeParams{}), 0);
    EXPECT_EQ(enc->encode(nullptr, 1, EncodeParams{}), 0);
    EXPECT_EQ(enc->encode(&negative, 201, EncodeParams{}), 0);
}

// Every Model 1 version: codeword blocks cover the data area exactly once (plus the corner
// 2 x 2 that takes the stream's leading zeros), extension blocks cover exactly the edge
// areas left out of the data area, and the blocks take all the version's codewords.
TEST(QrEncoder, Model1PlacementCoversTheDataAreaOnce) {
    auto enc = std::make_unique<QrEncoder>();
    for (int v = 1; v <= 40; ++v) {
        SCOPED_TRACE(testing::Message() << "version " << v);
        enc->buildFunctionPatterns(0, v);
        const int S = enc->size();
        const int total = int(QrCapacityTable[0][v - 1].total);
        std::vector<int> data(size_t(S * S), 0), extension(size_t(S * S), 0);
        bool outside = false;
        const int consumed =
            QrEncoder::walkModel1(S, nullptr, 0, [&](int r, int c, bool, bool ext) {
                if (r < 0 || c < 0 || r >= S || c >= S) {
                    outside = true;
                    return;
                }
                ++(ext ? extension : data)[size_t(r * S + c)];
            });
        ASSERT_FALSE(outside);
        EXPECT_EQ(consumed, total);
        int extraData = 0, badExtension = 0, missed = 0, twice = 0;
        for (int r = 0; r < S; ++r)
            for (int c = 0; c < S; ++c) {
                const int d = data[size_t(r * S + c)];
                const int x = extension[size_t(r * S + c)];
                const bool area = testBit(enc->dataArea()[r], c);
                const bool corner = r >= S - 2 && c >= S - 2;
                twice += d + x > 1;
                if (area && d == 0)
                    ++missed;
                if (!area && d == 1 && !corner)
                    ++extraData;
                if (x == 1 && area)
                    ++badExtension;
            }
        EXPECT_EQ(twice, 0);
        EXPECT_EQ(missed, 0);
        EXPECT_EQ(extraData, 0);
        EXPECT_EQ(badExtension, 0);
        if (v == 1) {
            EXPECT_EQ(std::count(extension.begin(), extension.end(), 1), 0);
        }
        if (v == 2) { // rows 13 to 16 of the right edge and their transpose on the bottom
            EXPECT_EQ(std::count(extension.begin(), extension.end(), 1), 16);
        }
    }
}

TEST(QrEncoder, Model1CornerIsDark) {
    auto in = makeInput({{QrModeByte, "corner"}});
    for (int mask = 0; mask < 8; ++mask) {
        auto enc = std::make_unique<QrEncoder>();
        EncodeParams p;
        p.model = 0;
        p.mask = mask;
        ASSERT_NE(enc->encode(in->segments.data(), 1, p), 0);
        const int S = enc->size();
        EXPECT_TRUE(testBit(enc->symbol()[S - 1], S - 1));
        EXPECT_EQ(readFormat(enc->symbol()), formatWord(0, QrEcLevelM, mask));
    }
}

// Model 2: the data area holds every codeword with the standard's remainder bits.
TEST(QrEncoder, Model2DataAreaHoldsTheCodewords) {
    const int remainder[40] = {0, 7, 7, 7, 7, 7, 0, 0, 0, 0, 0, 0, 0, 3, 3, 3, 3, 3, 3, 3,
                               4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 0, 0, 0, 0, 0, 0};
    auto enc = std::make_unique<QrEncoder>();
    for (int v = 1; v <= 40; ++v) {
        enc->buildFunctionPatterns(1, v);
        const int S = enc->size();
        int area = 0;
        for (int r = 0; r < S; ++r)
            for (int c = 0; c < S; ++c)
                area += testBit(enc->dataArea()[r], c);
        EXPECT_EQ(area, int(QrCapacityTable[1][v - 1].total) * 8 + remainder[v - 1]) << v;
        for (int r = 0; r < S; ++r)
            EXPECT_FALSE(testBit(enc->dataArea()[r], 6));
    }
}

TEST(QrEncoder, FixedMaskIsWrittenAndOutOfRangeMasksChooseAutomatically) {
    auto in = makeInput({{QrModeAlphanumeric, "MASK TEST 0123"}});
    auto enc = std::make_unique<QrEncoder>();
    EncodeParams p;
    p.mask = 3;
    ASSERT_NE(enc->encode(in->segments.data(), 1, p), 0);
    EXPECT_EQ(readFormat(enc->symbol()), formatWord(1, QrEcLevelM, 3));

    p.mask = -1;
    enc->encode(in->segments.data(), 1, p);
    const int automatic = enc->chosenMask();
    Bitmap first;
    std::memcpy(first, enc->symbol(), sizeof first);
    for (int mask : {8, 9, 127, -5}) {
        p.mask = mask;
        enc->encode(in->segments.data(), 1, p);
        EXPECT_EQ(enc->chosenMask(), automatic) << mask;
        EXPECT_EQ(readFormat(enc->symbol()), formatWord(1, QrEcLevelM, automatic));
        EXPECT_EQ(std::memcmp(first, enc->symbol(), sizeof first), 0) << "same symbol twice";
    }
}

// The automatic choice follows the two-stage rule: three best quick scores (earlier masks
// first among equals), then the best full score (earlier kept mask first among equals).
TEST(QrEncoder, AutomaticMaskFollowsTheTwoStageRule) {
    std::mt19937 rng(99);
    auto enc = std::make_unique<QrEncoder>();
    for (int iteration = 0; iteration < 60; ++iteration) {
        std::string text(size_t(rng() % 120 + 1), ' ');
        for (auto& ch : text)
            ch = char(rng() % 200 + 1);
        auto in = makeInput({{QrModeByte, text}});
        EncodeParams p;
        p.level = int(rng() % 4);
        int quick[8], full[8];
        for (int m = 0; m < 8; ++m) {
            p.mask = m;
            ASSERT_NE(enc->encode(in->segments.data(), 1, p), 0);
            quick[m] = enc->quickScore();
            full[m] = quick[m] - enc->penalty().total();
        }
        int order[8] = {0, 1, 2, 3, 4, 5, 6, 7};
        std::stable_sort(order, order + 8, [&](int a, int b) { return quick[a] > quick[b]; });
        int expected = order[0];
        for (int i = 1; i < 3; ++i)
            if (full[order[i]] > full[expected])
                expected = order[i];
        p.mask = -1;
        enc->encode(in->segments.data(), 1, p);
        EXPECT_EQ(enc->chosenMask(), expected) << "iteration " << iteration;
    }
}

namespace {

struct Symbol {
    Bitmap rows;
};

} // namespace

TEST(QrPenalty, DarkProportion) {
    auto b = std::make_unique<Symbol>();
    for (int dark : {221, 219, 0}) {
        *b = Symbol{};
        for (int i = 0; i < dark; ++i)
            setBit(b->rows[i / 21], i % 21);
        // 441 / 100 = 4; 221 / 4 = 55 -> k = 1; 219 / 4 = 54 -> k = 0; 0 -> k = -10.
        const int expected = dark == 221 ? 10 : (dark == 219 ? 0 : 100);
        EXPECT_EQ(penaltyOf(b->rows, 21).n4, expected) << dark;
    }
}

// One row of a 21 x 21 symbol that is otherwise light ('#' dark); its columns hold a single
// dark module each, so only the row can count.
TEST(QrPenalty, FinderLikePatterns) {
    struct Case {
        const char* name;
        const char* row;
        int count;
    };
    const Case cases[] = {
        {"left edge, four light after", "#.###.#....#.#.#.#.#.", 1},
        {"left edge, three light after", "#.###.#...#.#.#.#.#.#", 0},
        {"right edge, the quiet zone follows", "#.#.#.#.#.#.#.#.###.#", 1},
        {"four light before", "#.#.#....#.###.#.#.#.", 1},
        {"double width at the right edge", ".......##..######..##", 1},
        {"double width, light ending runs into the quiet zone", ".....##..######..##..", 1},
        {"double width, too little light on both sides", ".....##..######..##.#", 0},
    };
    auto b = std::make_unique<Symbol>();
    for (const Case& c : cases) {
        *b = Symbol{};
        for (int col = 0; col < 21; ++col)
            if (c.row[col] == '#')
                setBit(b->rows[10], col);
        EXPECT_EQ(penaltyOf(b->rows, 21).n3Count, c.count) << c.name;
    }
}

TEST(QrPenalty, LongRunsAndQuickScore) {
    auto b = std::make_unique<Symbol>();
    // An all-light 21 x 21 symbol: every row and column is one run of 21 (19 each), all
    // 400 2 x 2 blocks are of one colour.
    EXPECT_EQ(penaltyOf(b->rows, 21).n1, 42 * 19);
    EXPECT_EQ(quickScoreOf(b->rows, 21), 20888 - 3 * 400);
    // A checkerboard has no run of five and no one-coloured block.
    for (int r = 0; r < 21; ++r)
        for (int c = 0; c < 21; ++c)
            if ((r + c) % 2)
                setBit(b->rows[r], c);
    EXPECT_EQ(penaltyOf(b->rows, 21).n1, 0);
    EXPECT_EQ(quickScoreOf(b->rows, 21), 20888);
}
