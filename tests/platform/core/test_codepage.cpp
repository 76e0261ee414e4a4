#include "platform/core/codepage.h"

#include <gtest/gtest.h>

namespace {
struct Case {
    const char* cp932;
    const char* utf8;
};
// Characters where CP932 differs from plain Shift_JIS, plus the classic
// trail-byte-is-a-backslash characters and half-width katakana.
const Case kRoundTrip[] = {
    {"", ""},
    {"abc\\~", "abc\\~"},
    {"\x95\x5c\x83\x5c", "表ソ"},
    {"\x87\x40", "①"},            // NEC special character
    {"\x81\x60", "～"},           // FULLWIDTH TILDE, not WAVE DASH
    {"\x81\x7c", "\xEF\xBC\x8D"}, // FULLWIDTH HYPHEN-MINUS, not MINUS SIGN
    {"\x81\xca", "￢"},           // FULLWIDTH NOT SIGN
    {"\xb1\xb2\xb3", "ｱｲｳ"},      // half-width katakana, single bytes
    {"A\x8a\xbf\x8e\x9az", "A漢字z"},
    {"\xfa\x40", "ⅰ"}, // IBM extension
};
} // namespace

TEST(Codepage, RoundTripsCp932AndUtf8) {
    for (const Case& c : kRoundTrip) {
        EXPECT_EQ(Cp932ToUtf8(c.cp932), c.utf8) << c.utf8;
        EXPECT_EQ(Utf8ToCp932(c.utf8), c.cp932) << c.utf8;
        QString q = Cp932ToQString(c.cp932);
        EXPECT_EQ(q, QString::fromUtf8(c.utf8));
        EXPECT_EQ(QStringToCp932(q), CString(c.cp932));
    }
}

TEST(Codepage, EmbeddedNulBytesSurvive) {
    std::string in("a\0b", 3);
    EXPECT_EQ(Cp932ToUtf8(in), in);
    EXPECT_EQ(Utf8ToCp932(in), in);
}

TEST(Codepage, InvalidCp932BytesBecomeReplacementCharacters) {
    struct Bad {
        std::string in;
        const char* out;
    };
    const Bad cases[] = {
        {"a\x81", "a\xEF\xBF\xBD"},      // lone lead byte at the end
        {"\x81\x20z", "\xEF\xBF\xBD z"}, // lead byte + invalid trail
        {"\xff"
         "b",
         "\xEF\xBF\xBD"
         "b"},                                        // unassigned single byte
        {"\x95\x5c\xfd\x95\x5c", "表\xEF\xBF\xBD表"}, // recovery after the bad byte
    };
    for (const Bad& c : cases)
        EXPECT_EQ(Cp932ToUtf8(c.in), c.out);
}

TEST(Codepage, UnmappableUnicodeBecomesQuestionMark) {
    EXPECT_EQ(Utf8ToCp932("a\xC3\xA9z"), "a?z");       // é is not in CP932
    EXPECT_EQ(Utf8ToCp932("\xF0\x9F\x98\x80!"), "?!"); // emoji, one character
    EXPECT_EQ(Utf8ToCp932("x\xC3"), "x?");             // truncated UTF-8
    EXPECT_EQ(Utf8ToCp932("\xFF\xFE"
                          "a"),
              "??a"); // malformed bytes, one each
    EXPECT_FALSE(IsCp932Representable(QString::fromUtf8("caf\xC3\xA9")));
    EXPECT_TRUE(IsCp932Representable(QString::fromUtf8("表①ｱ")));
}

TEST(Codepage, LongTextCrossesConversionBuffers) {
    std::string cp, utf;
    for (int i = 0; i < 3000; ++i) {
        cp += "\x95\x5c"
              "a";
        utf += "表a";
    }
    EXPECT_EQ(Cp932ToUtf8(cp), utf);
    EXPECT_EQ(Utf8ToCp932(utf), cp);
}

TEST(Codepage, NativePaths) {
    EXPECT_EQ(NativePath("/tmp/\x95\x5c.zvl"), "/tmp/表.zvl");
    EXPECT_EQ(PathFromNative("/tmp/表.zvl"), CString("/tmp/\x95\x5c.zvl"));
}
