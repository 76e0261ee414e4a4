// The PDF417 entry points: called in the order the barcode object calls them, the
// pattern text drawn as the object draws it and read back by ZXing.
#include "graphics/barcode/zvpdf417.h"
#include "symbol_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Settings {
    int rows = 0;    // 0 = automatic
    int columns = 0; // 0 = automatic
    int level = 0;   // 0 = automatic
    int truncated = 0;
    int aspect = 3; // row height in modules when drawn
};

struct Pattern {
    bool ok = false;
    std::string text;
    int rows = 0;
    int modules = 0; // per row
};

Pattern makeSymbol(const Settings& s, const std::string& data, int capacity = 5000) {
    Pattern result;
    PDFSetDefaults();
    PDFSetSymbolStyle(s.truncated);
    PDFSetECCLevel(s.level);
    if (s.rows == 0 && s.columns == 0) {
        PDFSetAspect("1:2");
    } else {
        PDFSetDimType(0);
        PDFSetRowCol(s.rows, s.columns);
    }
    std::vector<char> input(data.begin(), data.end());
    std::vector<char> output(static_cast<size_t>(capacity) + 16, '#');
    PdfMemoryObject in{};
    PdfMemoryObject out{};
    MakeMemoryObject(&in, PdfMemoryInput, input.data(), static_cast<int>(input.size()));
    MakeMemoryObject(&out, PdfMemoryOutput, output.data(), capacity);
    PDFOutputAsPatterns(0, 0);
    if (PDFEncode(&in, static_cast<int>(input.size())) < 0 || PDFMakeImage(&out, 0) != 0) {
        EXPECT_EQ(output[capacity], '#'); // nothing written beyond the buffer
        return result;
    }
    result.ok = true;
    result.text.assign(output.data(), out.length);
    for (char c : result.text)
        result.rows += c == '\r';
    for (char c : result.text) {
        if (c == '\r')
            break;
        result.modules += c - '0';
    }
    return result;
}

// Draws the pattern as the barcode object does: runs alternate from a bar, CR starts a row.
zvtest::GreyImage drawPattern(const Pattern& p, int moduleWidth, int rowHeight) {
    const int quiet = 46;
    zvtest::GreyImage image(p.modules * moduleWidth + 2 * quiet, p.rows * rowHeight + 2 * quiet);
    int x = quiet;
    int y = quiet;
    bool bar = true;
    for (char c : p.text) {
        if (c == '\n')
            continue;
        if (c == '\r') {
            x = quiet;
            y += rowHeight;
            bar = true;
            continue;
        }
        const int width = (c - '0') * moduleWidth;
        if (bar)
            image.fill(x, y, width, rowHeight);
        x += width;
        bar = !bar;
    }
    return image;
}

std::string sampleData(size_t length) {
    std::string data;
    for (size_t i = 0; data.size() < length; ++i)
        data += "Label " + std::to_string(i) + ": tape 12mm; ";
    data.resize(length);
    return data;
}

TEST(ZvPdf417Library, ExportsEveryEntryPointByName) {
    EXPECT_TRUE(
        zvtest::missingExports(ZV_BIN_DIR "/libzvpdf417.so",
                               {"PDFSetDefaults", "PDFSetSymbolStyle", "PDFSetECCLevel",
                                "PDFSetDimType", "PDFSetRowCol", "PDFSetAspect", "MakeMemoryObject",
                                "PDFOutputAsPatterns", "PDFEncode", "PDFMakeImage"})
            .empty());
}

TEST(ZvPdf417Library, SymbolsDecodeAtSeveralShapesAndLevels) {
    const std::vector<Settings> cases = {
        {0, 0, 0, 0, 3},                                      // everything automatic, 1:2 aspect
        {0, 0, 0, 0, 2},  {30, 6, 0, 0, 3}, {0, 10, 2, 0, 3}, // columns fixed, rows follow
        {30, 0, 5, 0, 3},                                     // rows fixed, columns follow
        {0, 12, 6, 0, 4}, {0, 30, 7, 0, 3}, // 256 check codewords, on little data (below)
        {0, 5, 1, 1, 3},                    // truncated
    };
    for (const Settings& s : cases) {
        // Level 7 leaves no room for 200 bytes in the 5000-byte pattern text, and level
        // 8 (512 check codewords) none for any data.
        const std::string data = sampleData(s.level == 7 ? 40 : 200);
        for (int moduleWidth : {2, 3}) {
            SCOPED_TRACE("rows " + std::to_string(s.rows) + " columns " +
                         std::to_string(s.columns) + " level " + std::to_string(s.level) +
                         " truncated " + std::to_string(s.truncated) + " module " +
                         std::to_string(moduleWidth));
            const Pattern p = makeSymbol(s, data);
            ASSERT_TRUE(p.ok);
            if (s.rows != 0) {
                EXPECT_EQ(p.rows, s.rows);
            }
            if (s.columns != 0) { // start 17 + indicators 2 x 17 + stop 18, truncated 17 + 17 + 1
                EXPECT_EQ(p.modules, s.truncated ? 17 * s.columns + 35 : 17 * (s.columns + 2) + 35);
            }
            const auto path =
                zvtest::writePgm(drawPattern(p, moduleWidth, moduleWidth * s.aspect), "pdf417.pgm");
            EXPECT_EQ(zvtest::decodeWithZxing(path, "-format PDF417"), data);
        }
    }
}

// The automatic shape is the column count whose aspect (three modules a row) first falls to
// the asked one, or the count before it when that comes nearer: the same choice as trying
// every column count, however few encodings the library makes on the way.
TEST(ZvPdf417Library, AutomaticShapeIsTheNearestColumnCount) {
    auto make = [](const std::string& data, int level, int truncated, int columns,
                   const char* aspect) {
        PDFSetDefaults();
        PDFSetSymbolStyle(truncated);
        PDFSetECCLevel(level);
        if (aspect) {
            PDFSetAspect(aspect);
        } else {
            PDFSetDimType(0);
            PDFSetRowCol(0, columns);
        }
        std::vector<char> input(data.begin(), data.end()), output(20000);
        PdfMemoryObject in{}, out{};
        MakeMemoryObject(&in, PdfMemoryInput, input.data(), int(input.size()));
        MakeMemoryObject(&out, PdfMemoryOutput, output.data(), int(output.size()));
        if (PDFEncode(&in, int(input.size())) < 0 || PDFMakeImage(&out, 0) != 0)
            return std::string();
        return std::string(output.data(), size_t(out.length));
    };
    auto aspectOf = [](const std::string& pattern) {
        int rows = 0, modules = 0;
        for (char c : pattern)
            rows += c == '\r';
        for (char c : pattern) {
            if (c == '\r')
                break;
            modules += c - '0';
        }
        return pattern.empty() ? 1e9 : 3.0 * rows / modules;
    };
    for (const char* aspect : {"1:2", "1:1", "1:5"}) {
        int h = 0, w = 0;
        std::sscanf(aspect, "%d:%d", &h, &w);
        const double target = double(h) / w;
        for (size_t length : {1u, 7u, 40u, 150u, 200u, 420u, 1100u})
            for (int level : {0, 2, 5})
                for (int truncated : {0, 1}) {
                    SCOPED_TRACE(std::string(aspect) + " length " + std::to_string(length) +
                                 " level " + std::to_string(level) + " truncated " +
                                 std::to_string(truncated));
                    const std::string data = sampleData(length);
                    std::vector<std::string> byColumns(31);
                    int lo = 30;
                    for (int c = 30; c >= 1; --c) {
                        byColumns[size_t(c)] = make(data, level, truncated, c, nullptr);
                        if (aspectOf(byColumns[size_t(c)]) <= target)
                            lo = c;
                    }
                    std::string expected = byColumns[size_t(lo)];
                    if (lo > 1 && !byColumns[size_t(lo - 1)].empty() &&
                        (expected.empty() ||
                         std::fabs(aspectOf(byColumns[size_t(lo - 1)]) - target) <=
                             std::fabs(aspectOf(expected) - target)))
                        expected = byColumns[size_t(lo - 1)];
                    EXPECT_EQ(make(data, level, truncated, 0, aspect), expected);
                }
    }
}

TEST(ZvPdf417Library, BinaryDataSurvives) {
    std::string data("A\0B\x01\xFF\x80 end", 10);
    const Pattern p = makeSymbol({}, data);
    ASSERT_TRUE(p.ok);
    const auto path = zvtest::writePgm(drawPattern(p, 3, 9), "pdf417-binary.pgm");
    EXPECT_EQ(zvtest::decodeWithZxing(path, "-format PDF417"), data);
}

TEST(ZvPdf417Library, RefusesWhatCannotBeMade) {
    // The pattern text of a large symbol does not fit a small output buffer.
    EXPECT_FALSE(makeSymbol({}, sampleData(1000), 200).ok);
    // Too much data for the rows and columns asked for.
    EXPECT_FALSE(makeSymbol({3, 1, 0, 0, 3}, sampleData(500)).ok);

    EXPECT_EQ(PDFSetECCLevel(9), -1);
    EXPECT_EQ(PDFSetRowCol(2, 0), -1);
    EXPECT_EQ(PDFSetRowCol(0, 31), -1);
    EXPECT_EQ(PDFSetAspect("wide"), -1);
    EXPECT_EQ(PDFSetAspect(nullptr), -1);
    EXPECT_EQ(PDFEncode(nullptr, 1), -1);
    char buffer[4] = {'a', 'b', 'c', 'd'};
    PdfMemoryObject in{};
    MakeMemoryObject(&in, PdfMemoryInput, buffer, 4);
    EXPECT_LT(PDFEncode(&in, 5), 0); // longer than the input object
    EXPECT_LT(PDFEncode(&in, 0), 0);
    PdfMemoryObject out{};
    MakeMemoryObject(&out, PdfMemoryOutput, buffer, 4);
    EXPECT_NE(PDFMakeImage(&out, 0), 0); // no symbol after a failed encode
}

} // namespace
