// For the same segments, version, level and mask, zvmatrix and libqrencode must produce
// the same matrix bit for bit.
#include "libqrencode_internal.h"
#include "qr_test_support.h"

#include <gtest/gtest.h>

#include <random>

using namespace qrtest;

namespace {

using Segments = std::vector<std::pair<int, std::string>>;

// Encodes with libqrencode at `version` (it may pick a larger one when the data needs it).
QRcode* reference(const Segments& segments, int version, int level, int mask) {
    QRinput* input = QRinput_new2(version, QRecLevel(level));
    for (const auto& [mode, data] : segments)
        if (QRinput_append(input, QRencodeMode(mode), int(data.size()),
                           reinterpret_cast<const unsigned char*>(data.data())) != 0) {
            QRinput_free(input);
            return nullptr;
        }
    QRcode* code = QRcode_encodeMask(input, mask);
    QRinput_free(input);
    return code;
}

void expectSameMatrix(const Segments& segments, int level, int mask) {
    Options options;
    options.level = level;
    options.mask = mask;
    const auto ours = encodeSegments(segments, options);
    ASSERT_NE(ours->result, 0u);
    const int version = ours->record.versionIndex + 1;
    QRcode* theirs = reference(segments, version, level, mask);
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(theirs->version, version);
    ASSERT_EQ(theirs->width, ours->record.moduleCount);
    int differences = 0;
    for (int r = 0; r < theirs->width; ++r)
        for (int c = 0; c < theirs->width; ++c)
            differences += bool(theirs->data[r * theirs->width + c] & 1) != ours->dark(r, c);
    EXPECT_EQ(differences, 0) << "version " << version << " level " << level << " mask " << mask;
    QRcode_free(theirs);
}

std::string bytesFor(int n, std::mt19937& rng) {
    std::string s(size_t(n), '\0');
    for (auto& ch : s)
        ch = char(rng() % 255);
    return s;
}

} // namespace

// Every version and level, each with one of the masks, filled to capacity with byte data:
// the largest byte segment that the version holds must choose that version.
TEST(QrVersusLibqrencode, EveryVersionAndLevel) {
    std::mt19937 rng(7);
    for (int level = 0; level < 4; ++level)
        for (int version = 1; version <= 40; ++version) {
            const int countBits = version < 10 ? 8 : 16;
            const int n = (QRspec_getDataLength(version, QRecLevel(level)) * 8 - 4 - countBits) / 8;
            SCOPED_TRACE(testing::Message() << "version " << version << " level " << level);
            const Segments segments = {{QrModeByte, bytesFor(n, rng)}};
            Options options;
            options.level = level;
            options.mask = 0;
            EXPECT_EQ(encodeSegments(segments, options)->record.versionIndex + 1, version);
            expectSameMatrix(segments, level, (version + level) % 8);
        }
}

TEST(QrVersusLibqrencode, EveryModeAndMask) {
    const std::string kanji = kanjiText(40);
    const Segments sets[] = {
        {{QrModeNumeric, "01234567"}},
        {{QrModeAlphanumeric, "HELLO WORLD $%*+-./:"}},
        {{QrModeByte, std::string("\0\x01\xFE\x80zvmatrix", 12)}},
        {{QrModeKanji, kanji}},
        {{QrModeByte, "label:"},
         {QrModeNumeric, "4901234567894"},
         {QrModeKanji, kanjiText(5, 100)},
         {QrModeAlphanumeric, "ABC-123"}},
        {{QrModeNumeric, std::string(700, '9')}, {QrModeAlphanumeric, std::string(300, 'Q')}},
    };
    for (const auto& segments : sets)
        for (int level = 0; level < 4; ++level)
            for (int mask = 0; mask < 8; ++mask)
                expectSameMatrix(segments, level, mask);
}
