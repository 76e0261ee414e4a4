// The linear barcode library: its record, its checks, and every protocol's symbol
// drawn as the barcode object draws it and read back by independent decoders.
#include "graphics/barcode/zvlinear.h"
#include "symbol_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

BcdBarcodeParam makeParam(int protocol, const std::string& data, int width = 1, int check = 0,
                          int ratio = 0) {
    BcdBarcodeParam param{};
    param.protocol = static_cast<uint16_t>(protocol);
    param.widthIndex = static_cast<uint16_t>(width);
    param.checkDigit = static_cast<uint16_t>(check);
    param.ratio = static_cast<uint16_t>(ratio);
    std::memcpy(param.data, data.data(), std::min<size_t>(data.size(), kBcdMaxDataLength));
    param.dataLength = static_cast<uint16_t>(data.size());
    return param;
}

bool dot(const BcdBarcodeParam& param, int k) {
    return (param.pattern[k >> 3] >> (k & 7)) & 1;
}

// Runs of equal dots: (bar, length).
std::vector<std::pair<bool, int>> runs(const BcdBarcodeParam& param) {
    std::vector<std::pair<bool, int>> out;
    for (int k = 0; k < param.dotCount; ++k) {
        if (out.empty() || out.back().first != dot(param, k))
            out.push_back({dot(param, k), 0});
        ++out.back().second;
    }
    return out;
}

bool twoPass(int protocol) {
    return (protocol >= 2 && protocol <= 5) || protocol == 9 || protocol >= 11;
}

// Draws the symbol as the barcode object does: a quiet zone of 46 dots each side, the
// first pass's bars, then the second pass's bars below them; scale pixels per dot.
zvtest::GreyImage drawSymbol(const BcdBarcodeParam& first, const BcdBarcodeParam* second,
                             int protocol, int scale) {
    const int upper = protocol == 9 ? 14 : 60; // bar heights in dots
    const int lower = protocol == 9 ? 9 : 11;
    zvtest::GreyImage image((first.dotCount + 92) * scale, (upper + lower + 2 + 10) * scale);
    auto drawPass = [&](const BcdBarcodeParam& p, int y, int h) {
        for (int k = 0; k < p.dotCount; ++k)
            if (dot(p, k))
                image.fill((46 + k) * scale, (5 + y) * scale, scale, h * scale);
    };
    drawPass(first, 0, upper);
    if (second)
        drawPass(*second, upper, lower);
    return image;
}

// The POSTNET reading: a bar is tall when the first pass has it.
std::string readPostnet(const BcdBarcodeParam& first, const BcdBarcodeParam& second) {
    std::vector<bool> tall;
    for (int k = 0; k < second.dotCount; ++k)
        if (dot(second, k) && (k == 0 || !dot(second, k - 1)))
            tall.push_back(k < first.dotCount && dot(first, k));
    if (tall.size() < 2 || !tall.front() || !tall.back() || (tall.size() - 2) % 5 != 0)
        return "bad frame";
    static constexpr int kWeights[5] = {7, 4, 2, 1, 0};
    std::string digits;
    for (size_t i = 1; i + 5 < tall.size(); i += 5) {
        int value = 0;
        for (int j = 0; j < 5; ++j)
            value += tall[i + j] ? kWeights[j] : 0;
        digits.push_back(static_cast<char>('0' + (value == 11 ? 0 : value)));
    }
    return digits;
}

// The Industrial 2 of 5 reading: only the bars carry data, two wide among five.
std::string readIndustrial25(const BcdBarcodeParam& param) {
    std::vector<int> bars;
    for (auto [bar, length] : runs(param))
        if (bar)
            bars.push_back(length);
    if (bars.size() < 6 || (bars.size() - 6) % 5 != 0)
        return "bad frame";
    const int narrow = *std::min_element(bars.begin(), bars.end());
    auto wide = [&](size_t i) { return bars[i] > narrow; };
    if (!wide(0) || !wide(1) || wide(2) || !wide(bars.size() - 3) || wide(bars.size() - 2) ||
        !wide(bars.size() - 1))
        return "bad start or stop";
    static constexpr int kWeights[5] = {1, 2, 4, 7, 0};
    std::string digits;
    for (size_t i = 3; i + 3 < bars.size(); i += 5) {
        int value = 0;
        for (int j = 0; j < 5; ++j)
            value += wide(i + j) ? kWeights[j] : 0;
        digits.push_back(static_cast<char>('0' + (value == 11 ? 0 : value)));
    }
    return digits;
}

TEST(ZvLinearLibrary, ExportsEveryEntryPointByName) {
    EXPECT_TRUE(
        zvtest::missingExports(ZV_BIN_DIR "/libzvlinear.so",
                               {"Bcd_CheckProtocol", "Bcd_GetProtocolLimit", "Bcd_CheckDataLength",
                                "Bcd_CheckData", "Bcd_GetBarcode", "Bcd_GetControlParam"})
            .empty());
}

struct DecodeCase {
    int protocol;
    std::string data;
    int check;
    int ratio;
    std::string zbar;  // empty: zbar has no reader for it
    std::string zxing; // empty: ZXing has no reader for it
    std::string zbarOptions = "";
};

// zbar reports an add-on as a symbol of its own, ZXing after a blank; ZXing leaves out
// Codabar's start and stop letters. Check digits in the expectations are computed by
// hand: UPC/EAN mod 10 with weights 3 and 1, Code 39 mod 43, Interleaved 2 of 5 mod 10
// (weights 3 and 1 from the right).
const std::vector<DecodeCase> kDecodeCases = {
    {0, "CODE 39-$/+%.", 0, 0, "CODE 39-$/+%.", "CODE 39-$/+%."},
    {0, "ABC123", 1, 1, "ABC123$", "ABC123$"}, // mod 43: 10+11+12+1+2+3 = 39 -> "$"
    {2, "03600029145", 0, 0, "036000291452", "036000291452", "-Supca.enable"},
    {3, "123456", 0, 0, "01234565", "01234565", "-Supce.enable"},
    {4, "400638133393", 0, 0, "4006381333931", "4006381333931"},
    {5, "9638507", 0, 0, "96385074", "96385074"},
    {6, "A40156B", 0, 0, "A40156B", "40156"},
    {6, "D12-3$:/.+4C", 0, 2, "D12-3$:/.+4C", "12-3$:/.+4"},
    {7, "Hello, label 128!", 0, 0, "Hello, label 128!", "Hello, label 128!"},
    {7, "0123456789012", 0, 0, "0123456789012", "0123456789012"},
    {8, "(01)09501101530003", 0, 0, "0109501101530003", "0109501101530003"},
    {10, "1234567", 1, 0, "12345670", "12345670"},
    {10, "0012345", 1, 2, "00123457", "00123457"},
    {11, "40063813339312", 0, 0, "12\n4006381333931", "4006381333931 12", "-Sean2.enable"},
    {12, "97801234567855123", 0, 0, "55123\n9780123456786", "9780123456786 55123", "-Sean5.enable"},
};

TEST(ZvLinearLibrary, EverySymbolDecodesToItsData) {
    for (const DecodeCase& c : kDecodeCases) {
        for (int width = 0; width <= 2; ++width) {
            for (int scale : {1, 2}) {
                SCOPED_TRACE("protocol " + std::to_string(c.protocol) + " data " + c.data +
                             " width " + std::to_string(width) + " scale " + std::to_string(scale));
                BcdBarcodeParam first = makeParam(c.protocol, c.data, width, c.check, c.ratio);
                ASSERT_EQ(Bcd_GetBarcode(&first), 1);
                BcdBarcodeParam second = first;
                if (twoPass(c.protocol)) {
                    second.protocol |= kBcdSecondPass;
                    ASSERT_EQ(Bcd_GetBarcode(&second), 1);
                }
                const auto path = zvtest::writePgm(
                    drawSymbol(first, twoPass(c.protocol) ? &second : nullptr, c.protocol, scale),
                    "linear.pgm");
                EXPECT_EQ(zvtest::decodeWithZbar(path, c.zbarOptions), c.zbar);
                EXPECT_EQ(zvtest::decodeWithZxing(path), c.zxing);
            }
        }
    }
}

// Neither decoder reads POSTNET or Industrial 2 of 5; these readers follow the
// symbologies' published tables, independently of the encoder.
TEST(ZvLinearLibrary, PostnetAndIndustrial25ReadBackWithCheckDigits) {
    struct Case {
        int protocol;
        std::string data;
        int check;
        std::string reading;
    };
    const std::vector<Case> cases = {
        {9, "12345", 0, "123455"},             // digit sum 15 -> check 5
        {9, "123456789", 0, "1234567895"},     // 45 -> 5
        {9, "55555123401", 0, "555551234014"}, // 36 -> 4
        {1, "1234567", 0, "1234567"},
        {1, "1234567", 1, "12345670"}, // 3*(7+5+3+1) + 6+4+2 = 60 -> 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.protocol) + " " + c.data);
        BcdBarcodeParam first = makeParam(c.protocol, c.data, 2, c.check);
        ASSERT_EQ(Bcd_GetBarcode(&first), 1);
        if (c.protocol == 9) {
            BcdBarcodeParam second = first;
            second.protocol |= kBcdSecondPass;
            ASSERT_EQ(Bcd_GetBarcode(&second), 1);
            EXPECT_EQ(readPostnet(first, second), c.reading);
            EXPECT_EQ(first.textLength, 0);
        } else {
            EXPECT_EQ(readIndustrial25(first), c.reading);
        }
    }
}

TEST(ZvLinearLibrary, ChecksLengthsAndCharacters) {
    struct Case {
        int protocol;
        const char* data;
        int lengthTest;
        int alternative;
        int result;
        std::string out;
    };
    const std::string marked = std::string("12\xD5") + "34\xD6" + "5";
    const std::vector<Case> cases = {
        {0, "abc", 1, 0, 0, "abc"}, // Code 39 takes no lower case
        {0, "AB-1", 1, 0, 1, "AB-1"},
        {4, "12345678901", 1, 0, 0, "12345678901"}, // EAN-13 wants 12 digits
        {4, "123456789012", 1, 0, 1, "123456789012"},
        {4, "12345678901X", 1, 0, 0, "12345678901X"},
        {4, "12345678901", 0, 0, 1, "12345678901"}, // merged data: no length test
        {6, "A123B", 1, 0, 1, "A123B"},
        {6, "123", 1, 0, 0, "123"},         // no start/stop letters
        {6, "A1C2B", 1, 0, 0, "A1C2B"},     // a letter inside
        {9, "1234567", 1, 0, 0, "1234567"}, // POSTNET: 5, 9 or 11 only
        {9, "123456789", 1, 0, 1, "123456789"},
        {10, "1234", 1, 0, 0, "1234"}, // even count
        {10, "12345", 1, 0, 1, "12345"},
        {8, "(01)09501101530004", 1, 0, 0, "(01)09501101530004"}, // wrong GTIN check digit
        {8, "(01)09501101530003", 1, 0, 1, "(01)09501101530003"},
        {7, "", 0, 0, 0, ""},
        {13, "1", 0, 0, 0, ""},
        {2, marked.c_str(), 0, 0, 1, "12345"}, // numbering markers are not data
        {7, "1>2<3", 0, 1, 1, "123"},
        {7, "1>2<3", 0, 0, 1, "1>2<3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.protocol) + " " + c.data);
        char out[kBcdCheckOutSize];
        std::memset(out, 'x', sizeof(out));
        EXPECT_EQ(Bcd_CheckData(c.protocol, c.data, out, c.lengthTest, c.alternative), c.result);
        EXPECT_EQ(std::string(out), c.out);
    }
}

TEST(ZvLinearLibrary, OutBufferStaysBoundedForLongData) {
    const std::string longData(300, '1');
    char out[kBcdCheckOutSize + 8];
    std::memset(out, 'x', sizeof(out));
    EXPECT_EQ(Bcd_CheckData(7, longData.c_str(), out, 0, 0), 0);
    EXPECT_EQ(std::strlen(out), static_cast<size_t>(kBcdCheckOutSize - 1));
    EXPECT_EQ(out[kBcdCheckOutSize], 'x');
}

TEST(ZvLinearLibrary, LimitsAndControlsFollowTheProtocol) {
    int minimum = -1;
    int maximum = -1;
    EXPECT_EQ(Bcd_GetProtocolLimit(2, &minimum, &maximum), 1);
    EXPECT_EQ(minimum, 11);
    EXPECT_EQ(maximum, 11);
    EXPECT_EQ(Bcd_GetProtocolLimit(10, &minimum, &maximum), 1);
    EXPECT_EQ(minimum, 3);
    EXPECT_EQ(maximum, 15);
    for (int length : {5, 9, 11})
        EXPECT_EQ(Bcd_CheckDataLength(9, length), 1);
    for (int length : {4, 6, 8, 10, 12})
        EXPECT_EQ(Bcd_CheckDataLength(9, length), 0);
    EXPECT_EQ(Bcd_CheckProtocol(12), 1);
    EXPECT_EQ(Bcd_CheckProtocol(13), 0);
    EXPECT_EQ(Bcd_CheckProtocol(269), 0);

    BcdControlParam codabar{};
    codabar.field[8] = codabar.field[9] = 1;
    ASSERT_EQ(Bcd_GetControlParam(6, &codabar), 1);
    EXPECT_EQ(codabar.field[2], 5); // ratio
    EXPECT_EQ(codabar.field[7], 5); // start/stop letters
    EXPECT_EQ(codabar.field[6], 0);
    EXPECT_EQ(codabar.field[8], 1); // variable length keeps the caller's presets

    BcdControlParam ean{};
    ean.field[8] = ean.field[9] = 1;
    ASSERT_EQ(Bcd_GetControlParam(4, &ean), 1);
    EXPECT_EQ(ean.field[0], 0);
    EXPECT_EQ(ean.field[1], 0); // the check digit is not optional
    EXPECT_EQ(ean.field[4], 0); // digits sit under their bars
    EXPECT_EQ(ean.field[8], 0);
    EXPECT_EQ(ean.field[9], 0);
}

TEST(ZvLinearLibrary, WidthIndexAndRatioSetDotWidths) {
    // Interleaved 2 of 5 starts with four narrow elements; its digits mix narrow and wide.
    for (int width = 0; width <= 2; ++width) {
        for (int ratio : {0, 1, 2, 7}) {
            BcdBarcodeParam param = makeParam(10, "12345", width, 1, ratio);
            ASSERT_EQ(Bcd_GetBarcode(&param), 1);
            const int narrow = 2 + width;
            const int wide = static_cast<int>(std::lround(narrow * (ratio == 1   ? 2.5
                                                                    : ratio == 2 ? 2.0
                                                                                 : 3.0)));
            std::set<int> widths;
            for (auto [bar, length] : runs(param))
                widths.insert(length);
            EXPECT_EQ(widths, (std::set<int>{narrow, wide})) << width << " " << ratio;
        }
    }
    // EAN modules scale with the width index: 95 modules.
    for (int width = 0; width <= 2; ++width) {
        BcdBarcodeParam param = makeParam(4, "400638133393", width);
        ASSERT_EQ(Bcd_GetBarcode(&param), 1);
        EXPECT_EQ(param.dotCount, 95 * (2 + width));
        EXPECT_EQ(std::string(param.text, param.textLength), "4006381333931");
    }
}

TEST(ZvLinearLibrary, RefusesHostileRecords) {
    auto refused = [](BcdBarcodeParam param) { return Bcd_GetBarcode(&param) == 0; };
    BcdBarcodeParam good = makeParam(7, "ABC");
    ASSERT_FALSE(refused(good));

    BcdBarcodeParam p = good;
    p.dataLength = 4; // beyond the end byte
    EXPECT_TRUE(refused(p));
    p = good;
    std::memset(p.data, 'A', sizeof(p.data)); // no end byte at all
    p.dataLength = 92;
    EXPECT_TRUE(refused(p));
    p.dataLength = 0;
    EXPECT_TRUE(refused(p));
    p = good;
    p.widthIndex = 3;
    EXPECT_TRUE(refused(p));
    p = good;
    p.protocol = 13;
    EXPECT_TRUE(refused(p));
    p = good;
    p.protocol = 255; // the object's mark of a failed generation
    EXPECT_TRUE(refused(p));
    p = good;
    p.protocol |= kBcdSecondPass; // Code 128 has one pass
    EXPECT_TRUE(refused(p));
    p = makeParam(4, "40063813339X");
    EXPECT_TRUE(refused(p));
    EXPECT_EQ(Bcd_GetBarcode(nullptr), 0);
}

} // namespace
