// "ZV_NativeText": the record layout, copying a selection as plain and native text,
// pasting that keeps each character's font, and damaged payloads that are read
// only as far as their bytes go.
#include "text/nativetext.h"
#include "text/textobj.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The height is the negative of the size, as layout sets it. The zeroed struct keeps the name
// terminated.
FONTREC Font(const char* face, LONG point, BYTE charset = ANSI_CHARSET) {
    FONTREC f{};
    std::strncpy(f.lf.lfFaceName, face, LF_FACESIZE - 1);
    f.lf.lfWeight = FW_NORMAL;
    f.lf.lfCharSet = charset;
    f.lf.lfHeight = -point;
    f.Point = point;
    return f;
}

// "ab" in one font, then CR and "c" in another.
std::unique_ptr<CTextObj> TwoFontText() {
    auto t = std::make_unique<CTextObj>(CRect(0, 0, 0, 0));
    t->m_fontMain = Font("DejaVu Sans", 200);
    t->InsertChar('a');
    t->InsertChar('b');
    // A character takes the font that is current when it is inserted, so changing it here leaves a
    // and b as they were and gives the break and c the second font.
    t->m_fontMain = Font("DejaVu Serif", 300);
    t->InsertChar(13);
    t->InsertChar('c');
    t->RecalcLayout(TRUE, 0);
    return t;
}

} // namespace

TEST(NativeText, RecordsAreTheFontThenTheCharacterAndAnEndRecord) {
    const FONTREC f = Font("DejaVu Sans", 200);
    const std::vector<BYTE> bytes = WriteNativeText({{f, 'A'}, {f, 0x82A0}});
    // Two characters and the end record. Each record is 178 bytes: the font up to byte 176, then
    // two bytes for the character.
    ASSERT_EQ(bytes.size(), 3 * kNativeTextRecordSize);
    EXPECT_EQ(std::memcmp(bytes.data(), &f, sizeof f), 0);
    EXPECT_EQ(bytes[176], 'A');
    EXPECT_EQ(bytes[177], 0);
    // The low byte comes first, so 0x82A0 is stored as A0, 82, with the lead byte of the
    // double-byte character second.
    EXPECT_EQ(bytes[178 + 176], 0xA0);
    EXPECT_EQ(bytes[178 + 177], 0x82);
    // A character value of 0xFFFF is what marks the end of the records.
    EXPECT_EQ(bytes[356 + 176], 0xFF);
    EXPECT_EQ(bytes[356 + 177], 0xFF);
}

TEST(NativeText, CopyAndPasteKeepEveryCharactersFont) {
    auto source = TwoFontText();
    // The selection runs from position 1 up to but not including 4: b, the break and c.
    source->m_nSelAnchor = 1;
    source->m_nSelEnd = 4;
    CString plain;
    std::vector<BYTE> native;
    ASSERT_TRUE(source->CopySelection(plain, native));
    EXPECT_EQ(plain, CString("b\r\nc")) << "a line break is CR LF in plain text";
    ASSERT_EQ(native.size(), 4 * kNativeTextRecordSize) << "the break is one record";
    // The second record holds the bare carriage return; the line feed exists in the plain text
    // alone.
    EXPECT_EQ(native[178 + 176], 13);

    CTextObj target(CRect(0, 0, 0, 0));
    target.m_fontMain = Font("DejaVu Sans Mono", 250);
    target.InsertChar('x');
    // Both forms are offered, and the native one wins: the plain text would have come in with the
    // target's own font.
    ASSERT_TRUE(target.PasteText(native.data(), native.size(), &plain));
    CString text;
    target.GetText(text, FALSE);
    EXPECT_EQ(text, CString("xb\r\nc"));
    // Run 0 is the x that was there before, so the pasted b, break and c are runs 1 to 3.
    EXPECT_STREQ(target.GetRunAt(1)->m_font.lf.lfFaceName, "DejaVu Sans");
    EXPECT_EQ(target.GetRunAt(1)->m_font.Point, 200);
    EXPECT_STREQ(target.GetRunAt(3)->m_font.lf.lfFaceName, "DejaVu Serif");
    EXPECT_EQ(target.GetRunAt(3)->m_font.Point, 300);

    // Without native records the plain text goes in, in the current font.
    const CString other("yz");
    ASSERT_TRUE(target.PasteText(nullptr, 0, &other));
    target.GetText(text, FALSE);
    EXPECT_EQ(text, CString("xb\r\ncyz"));
    // An empty selection copies nothing; nothing to paste changes nothing.
    target.m_nSelAnchor = target.m_nSelEnd = target.m_nCaret;
    EXPECT_FALSE(target.CopySelection(plain, native));
    // The vector still held the earlier copy, so a failed copy must clear it, or old records could
    // be pasted again.
    EXPECT_TRUE(native.empty());
    const CString none;
    EXPECT_FALSE(target.PasteText(nullptr, 0, &none));
    // x, b, the break, c, y and z. The break counts once, although the text shows it as two
    // characters.
    EXPECT_EQ(target.GetLength(), 6);
}

TEST(NativeText, DamagedPayloadsAreReadOnlyAsFarAsTheirBytes) {
    const FONTREC f = Font("DejaVu Sans", 200);
    const std::vector<BYTE> good = WriteNativeText({{f, 'a'}, {f, 'b'}, {f, 'c'}});
    // Fills the three names to their last byte, so none has a terminator, and sets a size and an
    // effect outside their ranges. Such a record is repaired and kept, not dropped.
    FONTREC wild = f;
    std::memset(wild.lf.lfFaceName, 'N', LF_FACESIZE);
    std::memset(wild.fullName, 'F', LF_FULLFACESIZE);
    std::memset(wild.styleName, 'S', LF_FACESIZE);
    wild.Point = -7;
    wild.Effect = 99;
    // The whole payload is four records of 178 bytes. Cut at 200 it has one full record and 22
    // bytes over, and at 177 it lacks a byte for even one. Of the values 7, 0, 0x4141 and k, just
    // k is a character that can be kept.
    struct Case {
        const char* name;
        std::vector<BYTE> bytes;
        size_t expect;
    } cases[] = {
        {"whole", good, 3},
        {"no end record", std::vector<BYTE>(good.begin(), good.end() - 178), 3},
        {"cut inside the second record", std::vector<BYTE>(good.begin(), good.begin() + 200), 1},
        {"shorter than a record", std::vector<BYTE>(good.begin(), good.begin() + 177), 0},
        {"empty", {}, 0},
        {"end record first", WriteNativeText({}), 0},
        {"control characters and lone trail values left out",
         WriteNativeText({{f, 7}, {f, 0}, {f, 0x4141}, {f, 'k'}}), 1},
        {"names without an end, a negative size", WriteNativeText({{wild, 'w'}}), 1},
    };
    for (const Case& c : cases) {
        std::vector<NativeTextChar> out;
        const BOOL ok = ReadNativeText(c.bytes.data(), c.bytes.size(), out);
        EXPECT_EQ(out.size(), c.expect) << c.name;
        EXPECT_EQ(ok, c.expect != 0) << c.name;
        for (const NativeTextChar& ch : out) {
            EXPECT_NE(std::memchr(ch.font.lf.lfFaceName, 0, LF_FACESIZE), nullptr) << c.name;
            EXPECT_NE(std::memchr(ch.font.styleName, 0, LF_FACESIZE), nullptr) << c.name;
            // The terminator must come before the last byte, because that byte is the mark for
            // synthesised styles and can be nonzero in a proper record.
            EXPECT_NE(std::memchr(ch.font.fullName, 0, LF_FULLFACESIZE - 1), nullptr) << c.name;
            // The size of -7 is raised to at least 10, and the effect of 99 is brought into 0 to
            // 6, the range that has margins.
            EXPECT_GE(ch.font.Point, 10) << c.name;
            EXPECT_LE(ch.font.Effect, 6) << c.name;
        }
    }
    std::vector<NativeTextChar> out;
    // A null pointer is refused whatever size comes with it, so nothing is read.
    EXPECT_FALSE(ReadNativeText(nullptr, 1000, out));
}
