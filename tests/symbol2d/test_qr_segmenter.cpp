// Automatic segmentation: the documented decisions, the limits, and a property test over
// random data.
#include "symbol2d/qr_encoder.h"
#include "symbol2d/qr_segmenter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace zvqr;

namespace {

// Runs the segmenter on test strings and checks how the text is split, how much is taken and which
// memory stays untouched. segment() appends the 0xFF end byte, hands over buffers prefilled with
// marker values, and collects the counts, the stored descriptors as (mode, text) pairs and the raw
// arrays. Tests compare the pairs for content and look in the raw arrays for markers that must
// survive. The raw descriptors point into `copy`, so the two must be kept together.
struct Segmented {
    DWORD consumed = 0;
    int count = 0;
    std::vector<std::pair<int, std::string>> segments; // stored descriptors
    std::vector<QrSegment> raw;
    std::vector<BYTE> copy;
};

Segmented segment(const std::string& data) {
    Segmented s;
    // The segmenter is given no length, so the end byte must follow the data. A NUL inside the
    // data survives because std::string carries its own size.
    std::string input = data + char(0xFF);
    // One spare entry past the 200 the caller provides, to see that nothing lands there.
    s.raw.assign(kQrMaxSegments + 1, QrSegment{0xEE, -1, nullptr});
    s.copy.assign(2 * kQrMaxCharacters + 16, 0xCD);
    QrSegmenter segmenter;
    const auto result =
        segmenter.run(reinterpret_cast<const BYTE*>(input.data()), s.copy.data(), s.raw.data());
    s.consumed = result.consumed;
    s.count = result.segmentCount;
    // The count can pass the number of stored descriptors. Without this bound the spare entry
    // would be read too, and its length of -1 becomes a huge size_t.
    for (int i = 0; i < std::min(s.count, kQrMaxSegments); ++i)
        s.segments.emplace_back(
            s.raw[i].mode,
            std::string(reinterpret_cast<const char*>(s.raw[i].data), size_t(s.raw[i].length)));
    // Moving the vectors out keeps their buffers, so the pointers in `raw` stay valid; a copied
    // Segmented would still point into the source's buffer.
    return s;
}

using Expected = std::vector<std::pair<int, std::string>>;

} // namespace

// Seven digits between capitals stay alphanumeric: at the small versions they cost 38.5 bits
// there, against 24 plus a 14-bit numeric header and 13 more bits to return. Eight digits after
// small letters split off, at 27 + 14 bits against 64.
TEST(QrSegmenter, DocumentedDecisions) {
    struct Case {
        const char* name;
        std::string data;
        Expected expected;
    };
    // After the lone 0x82 comes the appended 0xFF; pairing the two would swallow the end of the
    // input. The literal with \x20 is split because the A after it would be read as another hex
    // digit.
    const Case cases[] = {
        {"digits", "12345", {{0, "12345"}}},
        {"capitals", "ABC", {{1, "ABC"}}},
        {"small letters are bytes", "abc", {{2, "abc"}}},
        {"short digit run joins alphanumeric", "A1", {{1, "A1"}}},
        {"digits sandwiched between capitals", "ABCDEF1234567ABCDEF", {{1, "ABCDEF1234567ABCDEF"}}},
        {"bytes then a long digit run", "abc12345678", {{2, "abc"}, {0, "12345678"}}},
        {"Kanji pair", "\x88\x9F", {{3, "\x88\x9F"}}},
        {"pair outside the Kanji ranges", "\xF0\x40", {{2, "\xF0\x40"}}},
        {"lead byte before the end byte", "\x82", {{2, "\x82"}}},
        {"lead byte before a non-trail byte",
         "\x88\x20"
         "A",
         {{2, "\x88 A"}}},
        {"Kanji past 0xEBBF", "\xEB\xC0", {{2, "\xEB\xC0"}}},
        {"digits then Kanji",
         "123\x88\x9F\x88\xA0\x88\xA1\x88\xA2",
         {{0, "123"}, {3, "\x88\x9F\x88\xA0\x88\xA1\x88\xA2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Segmented s = segment(c.data);
        EXPECT_EQ(s.segments, c.expected);
        EXPECT_EQ(s.count, int(c.expected.size()));
    }
}

TEST(QrSegmenter, ConsumedCountsKanjiOnce) {
    const Segmented s = segment("AB\x88\x9F\x88\xA0"
                                "cd");
    // Two letters, two Kanji and two letters: 6 characters from 8 bytes.
    EXPECT_EQ(s.consumed, 6u);
}

TEST(QrSegmenter, EmptyDataGivesNothing) {
    const Segmented s = segment("");
    EXPECT_EQ(s.consumed, 0u);
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(s.copy[0], 0xCD);
}

TEST(QrSegmenter, TakesAtMost7366Characters) {
    const Segmented exact = segment(std::string(7366, '7'));
    EXPECT_EQ(exact.consumed, 7366u);
    ASSERT_EQ(exact.segments.size(), 1u);
    EXPECT_EQ(exact.segments[0].first, QrModeNumeric);
    EXPECT_EQ(exact.segments[0].second.size(), 7366u);

    const Segmented longer = segment(std::string(7366, '7') + "999ABC");
    EXPECT_EQ(longer.consumed, 7366u);
    ASSERT_EQ(longer.segments.size(), 1u);
    EXPECT_EQ(longer.segments[0].second, std::string(7366, '7'));
    EXPECT_EQ(longer.copy[7366], 0xCD); // the dropped character is not copied

    // 7366 Kanji characters need 14732 bytes of copy buffer.
    std::string kanji;
    // This is 34 characters over the limit. A limit counted in bytes would stop after half as many
    // characters.
    for (int i = 0; i < 7400; ++i)
        kanji += "\x88\x9F";
    const Segmented k = segment(kanji);
    EXPECT_EQ(k.consumed, 7366u);
    ASSERT_EQ(k.segments.size(), 1u);
    EXPECT_EQ(k.segments[0].second.size(), 2u * 7366);
}

TEST(QrSegmenter, StopsAfter200SegmentsAndStoresNoMore) {
    // Byte and Kanji runs long enough to stand alone, alternating.
    std::string data;
    for (int i = 0; i < 300; ++i)
        data +=
            i % 2 ? std::string("\x88\x9F\x88\xA0\x88\xA1\x88\xA2\x88\xA3") : std::string("abcde");
    const Segmented s = segment(data);
    // A count above 200 tells the caller of the overflow. The upper bound shows that the scan ends
    // soon after, without counting all 300 runs.
    EXPECT_GT(s.count, 200);
    EXPECT_LE(s.count, 205);
    EXPECT_EQ(s.raw[200].mode, 0xEE); // the entry past the caller's 200 is untouched
    EXPECT_EQ(int(s.raw[200].length), -1);

    // Fewer runs stay within the limit.
    data.clear();
    for (int i = 0; i < 150; ++i)
        data +=
            i % 2 ? std::string("\x88\x9F\x88\xA0\x88\xA1\x88\xA2\x88\xA3") : std::string("abcde");
    EXPECT_EQ(segment(data).count, 150);
}

// Random data from a mixed alphabet: the descriptors must cover the consumed input in
// order, each be valid for its mode, and never be stored past the 200th.
TEST(QrSegmenter, PropertyOverRandomData) {
    // With a fixed seed and plain % reduction, the same inputs come up with any standard library.
    std::mt19937 rng(20241217);
    // No piece holds 0xFF, which would end the input early. Pieces can join across their borders:
    // \x81 followed by A is the Kanji pair 0x8141. The NUL needs the counted constructor, as a
    // literal would give an empty string.
    const std::string pieces[] = {"0",        "7",        "A",
                                  "Z",        " ",        ":",
                                  "a",        "z",        std::string(1, '\0'),
                                  "\x80",     "\xA0",     "\xB1",
                                  "\xFE",     "\x88\x9F", "\x98\x72",
                                  "\xE0\x40", "\xEB\xBF", "\x81",
                                  "\x9F\xFC", "\xEB\xC0"};
    for (int iteration = 0; iteration < 3000; ++iteration) {
        std::string data;
        const int length = int(rng() % (iteration < 2500 ? 60 : 3000)) + 1;
        // Runs of a few kinds at a time make the merge rules fire.
        while (int(data.size()) < length) {
            const auto& piece = pieces[rng() % std::size(pieces)];
            const int repeat = int(rng() % 12) + 1;
            for (int i = 0; i < repeat; ++i)
                data += piece;
        }

        const Segmented s = segment(data);
        SCOPED_TRACE(testing::Message() << "iteration " << iteration);
        ASSERT_LE(int(s.segments.size()), kQrMaxSegments);
        ASSERT_EQ(s.raw[200].mode, 0xEE);
        ASSERT_GE(s.count, 1);
        if (s.count > kQrMaxSegments)
            continue; // a failed conversion: the caller does not encode it
        std::string joined;
        // Segments must lie end to end from the start of `copy`, with no gap or overlap.
        const BYTE* expectedStart = s.copy.data();
        for (int i = 0; i < s.count; ++i) {
            ASSERT_EQ(static_cast<BYTE*>(s.raw[i].data), expectedStart)
                << "segment " << i << " not contiguous";
            ASSERT_GT(int(s.raw[i].length), 0);
            expectedStart += s.raw[i].length;
            joined += s.segments[i].second;
        }
        ASSERT_EQ(joined, data.substr(0, joined.size()));
        ASSERT_TRUE(segmentsValid(s.raw.data(), s.count))
            << "a segment holds characters its mode cannot code";
        // At most 3023 bytes are built (2999 plus a last run of 12 pairs), below the character
        // limit, so any uncovered text fails here.
        if (joined.size() < data.size()) {
            ASSERT_EQ(s.consumed, DWORD(kQrMaxCharacters));
        }
    }
}
