// Round trips through an independent decoder: symbols rendered with a 4-module quiet zone
// and decoded by zbarimg.
#include "qr_test_support.h"

#include <gtest/gtest.h>

#include <random>

using namespace qrtest;

namespace {

// Encodes text, draws the symbols into a PBM file in a temporary directory, and requires zbarimg
// to return the original bytes. decodeOne takes a list of symbols so that linked ones can share a
// picture, and turns a failed decode into a placeholder text, which then shows up in the failed
// comparison. The generators make repeatable data of one kind, and dataForVersion searches for the
// length that reaches a wanted version. Other tests fix the segments, mask or append fields
// themselves.
std::string decodeOne(const TempDir& dir, const std::string& name,
                      const std::vector<const QrSymbolRecord*>& symbols, int scale = 3) {
    const auto file = dir.path() / (name + ".pbm");
    writePbm(file, symbols, scale);
    const auto decoded = zbarDecode(file);
    return decoded ? *decoded : std::string("<nothing decoded>");
}

std::string digits(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s.push_back(char('0' + (i * 7 + 3) % 10));
    return s;
}

// The step of 11 shares no factor with 45, so all 45 characters appear before any repeats (5, G,
// R, ...). It also keeps digits from standing side by side, so no digit run can split off as a
// numeric segment.
std::string alnum(int n) {
    const char* set = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
    std::string s;
    for (int i = 0; i < n; ++i)
        s.push_back(set[(i * 11 + 5) % 45]);
    return s;
}

// The step of 13 visits all 31 characters before repeating. With no digits or capitals among them,
// the text stays in byte mode.
std::string bytes(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s.push_back(char("abcdefghijklmnopqrstuvwxyz.,;!?"[(i * 13 + 1) % 31]));
    return s;
}

// Shortest data made by `make` that needs `version` at the level (mode chosen by the
// automatic segmentation).
std::string dataForVersion(std::string (*make)(int), int version, const Options& options) {
    // Doubles `hi` until it reaches the version, then bisects; this relies on longer data never
    // needing a smaller version. For digits at 2-H, `hi` stops at 32 and the bisection ends at 18,
    // since 1-H holds 17.
    int lo = 1, hi = 1;
    auto versionOf = [&](int n) {
        auto e = encode(make(n), options);
        // Data that fits no version counts as 41, so overshooting version 40 still reads as large
        // enough.
        return e->result ? e->record.versionIndex + 1 : 41;
    };
    while (versionOf(hi) < version)
        hi *= 2;
    // Lengths below `lo` fall short of the version, and `hi` reaches it.
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (versionOf(mid) < version)
            lo = mid + 1;
        else
            hi = mid;
    }
    return make(lo);
}

} // namespace

TEST(QrZbarRoundTrip, ModesLevelsAndVersions) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string (*make)(int);
        int level;
        int version;
    };
    // The pairs 9/10 and 26/27 lie on either side of a change in the width of the count fields,
    // and version 7 is the first to carry version information.
    const Case cases[] = {
        {"numeric", digits, QrEcLevelL, 1},     {"numeric", digits, QrEcLevelH, 2},
        {"alphanumeric", alnum, QrEcLevelM, 6}, {"alphanumeric", alnum, QrEcLevelQ, 7},
        {"byte", bytes, QrEcLevelQ, 9},         {"byte", bytes, QrEcLevelL, 10},
        {"numeric", digits, QrEcLevelM, 26},    {"alphanumeric", alnum, QrEcLevelH, 27},
        {"byte", bytes, QrEcLevelL, 40},        {"numeric", digits, QrEcLevelQ, 40},
    };
    for (const Case& c : cases) {
        Options options;
        options.level = c.level;
        const std::string data = dataForVersion(c.make, c.version, options);
        const auto e = encode(data, options);
        SCOPED_TRACE(testing::Message()
                     << c.name << " version " << c.version << " level " << c.level);
        // The search only promises at least the wanted version, so the exact one is checked here.
        ASSERT_EQ(e->record.versionIndex + 1, c.version);
        ASSERT_EQ(e->record.segmentCount, 1);
        EXPECT_EQ(decodeOne(dir, c.name, {&e->record}, c.version > 20 ? 3 : 4), data);
    }
}

TEST(QrZbarRoundTrip, KanjiAndMixedData) {
    TempDir dir;
    const std::string kanji = kanjiText(30);
    // The last piece is given its length because its first byte is NUL, which would otherwise end
    // it at once.
    const std::string mixed = "Lot:" + std::string("4901234567894") + kanjiText(6, 200) +
                              "ABCDEFGHIJ-42" + "price 1200" + std::string("\x00\x80\xFE", 3);
    for (const auto& [name, data] :
         {std::pair<std::string, std::string>{"kanji", kanji}, {"mixed", mixed}})
        for (int level = 0; level < 4; ++level) {
            Options options;
            options.level = level;
            const auto e = encode(data, options);
            ASSERT_NE(e->result, 0u);
            if (name == "kanji") {
                ASSERT_EQ(e->record.segmentCount, 1);
                EXPECT_EQ(e->segments[0].mode, QrModeKanji);
            } else {
                EXPECT_GE(e->record.segmentCount, 3);
            }
            EXPECT_EQ(decodeOne(dir, name + std::to_string(level), {&e->record}), data)
                << name << " level " << level;
        }
}

TEST(QrZbarRoundTrip, EveryMaskAndTheAutomaticChoice) {
    TempDir dir;
    const std::string data = "https://example.com/labels?id=20241217&lot=A-7";
    // -1, 8 and 9 lie outside the eight mask patterns. The file name uses mask + 1 to avoid a
    // minus sign.
    for (int mask = -1; mask <= 9; ++mask) {
        Options options;
        options.mask = mask;
        const auto e = encode(data, options);
        EXPECT_EQ(decodeOne(dir, "mask" + std::to_string(mask + 1), {&e->record}), data)
            << "mask " << mask;
    }
}

TEST(QrZbarRoundTrip, StreamThatFillsTheSymbolExactly) {
    // 36 + 1 digits in two numeric segments: 152 bits, the whole of version 1-L.
    TempDir dir;
    Options options;
    options.level = QrEcLevelL;
    // 4 + 10 + 120 bits for 36 digits and 4 + 10 + 4 for one make 152, or 19 codewords, which
    // leaves no room for a terminator or padding. Giving the segments explicitly keeps the digits
    // from being merged into one.
    const auto e = encodeSegments({{QrModeNumeric, digits(36)}, {QrModeNumeric, "5"}}, options);
    ASSERT_EQ(e->record.versionIndex, 0);
    EXPECT_EQ(decodeOne(dir, "full", {&e->record}), digits(36) + "5");
}

TEST(QrZbarRoundTrip, StructuredAppendParts) {
    TempDir dir;
    const std::string parts[3] = {"PART-ONE 123", "part two: lower case", "3333333333"};
    // The parity is the XOR of the bytes of all parts together, and each symbol carries the same
    // value.
    BYTE parity = 0;
    for (const auto& p : parts)
        for (char ch : p)
            parity ^= BYTE(ch);
    std::vector<std::unique_ptr<Encoded>> symbols;
    for (int i = 0; i < 3; ++i) {
        Options options;
        options.structuredAppend = true;
        // The high half is the zero-based position and the low half the number of symbols minus
        // one: 0x02, 0x12, 0x22.
        options.appendPosition = BYTE(i << 4 | 2);
        options.parity = parity;
        symbols.push_back(encode(parts[i], options));
        ASSERT_NE(symbols.back()->result, 0u);
        EXPECT_EQ(symbols.back()->record.parity, parity);
    }
    const std::string all = parts[0] + parts[1] + parts[2];
    EXPECT_EQ(decodeOne(dir, "sa", {&symbols[0]->record, &symbols[1]->record, &symbols[2]->record}),
              all);
}
