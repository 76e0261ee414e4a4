// Text records of the older flat format built by hand: fonts by attribute code, runs
// cut at CRs and code changes, numbering ranges from byte offsets, both body sizes,
// the text options from the header flags, and damaged records (cut short, sizes and
// lengths past the end, bad ranges) refused or repaired, never read past their bytes.
// ZV_WRITE_FUZZ_SEEDS=dir writes the records as seeds of fuzz_legacy_text.
#include "text/textobj.h"

#include "document/objects/obj_seams.h"
#include "platform/core/file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// Low byte first; a negative value keeps its two's complement bits, so the -2 of a bad range is
// stored as FE FF.
void Put16(Bytes& b, int v) {
    b.push_back(BYTE(v));
    b.push_back(BYTE(v >> 8));
}
void Put32(Bytes& b, DWORD v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(BYTE(v >> (8 * i)));
}

// Builds a 154-byte font block at fixed offsets. The copy stops at 31 characters, so a longer face
// name still ends in one of the zero bytes the block was filled with.
Bytes LegacyFont(const char* face, int point, BYTE charset = 0, int effectCode = 0,
                 int weight = 400) {
    Bytes d(154, 0);
    // The height is the negated point size as 16 bits with the high byte fixed at FF: 12 becomes
    // F4 FF, which is -12. This holds for points from 1 to 256.
    d[0] = BYTE(-point);
    d[1] = 0xFF;
    d[8] = BYTE(weight);
    d[9] = BYTE(weight >> 8);
    d[13] = charset;
    std::strncpy(reinterpret_cast<char*>(d.data() + 18), face, 31);
    d[146] = BYTE(point);
    d[147] = BYTE(point >> 8);
    d[152] = BYTE(effectCode);
    return d;
}

// The defaults describe a well-formed version 2 record; a test changes the fields it is about and
// calls Build. The version given to Import is a separate argument and must match the one here.
struct Legacy {
    int version = 2;
    BYTE flags = 0x04;
    int vertical = 0, align = 2, lineCode = 2;
    Bytes font = LegacyFont("DejaVu Sans", 12);
    std::string text;
    int length = -1; // stored length; -1: the text's
    Bytes attrs;
    std::vector<std::pair<BYTE, Bytes>> fonts;
    std::vector<std::pair<int, int>> ranges;
    DWORD forgedTextSize = 0; // when set, the text block claims this size

    // Fixed part first: 8 leading bytes, a 24-byte header and the body, 242 bytes in all for
    // version 2. Then come blocks of tag, size and data. The cut positions in the damage test
    // depend on these sizes.
    Bytes Build() const {
        Bytes b(8, 0xEE);
        Bytes h(24, 0);
        h[2] = flags;
        auto s16 = [&](int at, int v) {
            h[size_t(at)] = BYTE(v);
            h[size_t(at) + 1] = BYTE(v >> 8);
        };
        // The stored frame in units of the layout's resolution. At 180 the tests expect a scale of
        // 4, so 100, 100, 500, 200 is read as 400, 400, 2000, 800.
        s16(8, 100), s16(10, 100), s16(12, 500), s16(14, 200);
        b.insert(b.end(), h.begin(), h.end());
        // The version 1 body is six bytes shorter, and its font and text length also sit six bytes
        // earlier: 18 against 24, and 174 against 180.
        Bytes body(version == 1 ? 204 : 210, 0);
        body[11] = BYTE(lineCode);
        body[12] = BYTE(vertical);
        body[14] = BYTE(align);
        std::copy(font.begin(), font.end(), body.begin() + (version == 1 ? 18 : 24));
        // Any negative value means "use the real length", so a test that wants a negative stored
        // length must pass its 16-bit pattern instead.
        const int len = length >= 0 ? length : int(text.size());
        body[version == 1 ? 174 : 180] = BYTE(len);
        body[version == 1 ? 175 : 181] = BYTE(len >> 8);
        b.insert(b.end(), body.begin(), body.end());
        for (const auto& [code, def] : fonts) {
            Put32(b, 0x80000014);
            // The size covers the eight zero bytes, the code byte and the font: 163 for a full
            // 154-byte font.
            Put32(b, DWORD(9 + def.size()));
            b.insert(b.end(), 8, 0);
            b.push_back(code);
            b.insert(b.end(), def.begin(), def.end());
        }
        Put32(b, 0x80000099); // unknown: skipped by its size
        Put32(b, 3);
        b.insert(b.end(), {1, 2, 3});
        Put32(b, 0x80000011);
        // Only the claimed size is forged. The bytes that follow are still the real text, so a
        // large claim runs past the end of the record.
        Put32(b, forgedTextSize ? forgedTextSize : DWORD(text.size()));
        b.insert(b.end(), text.begin(), text.end());
        if (!attrs.empty()) {
            Put32(b, 0x80000012);
            Put32(b, DWORD(attrs.size()));
            b.insert(b.end(), attrs.begin(), attrs.end());
        }
        for (const auto& [first, end] : ranges) {
            Put32(b, 0x80000015);
            Put32(b, 12);
            b.insert(b.end(), 8, 0);
            Put16(b, first);
            Put16(b, end);
        }
        // The end tag has no size field. It is the last thing in the record, so a full import
        // returns exactly the record's length.
        Put32(b, 0x80000002);
        return b;
    }
};

LegacyLayoutRecord Layout() {
    LegacyLayoutRecord l;
    l.resolution = 180;
    return l;
}

// A result of 0 means the record was refused; otherwise it is the number of bytes taken.
struct Imported {
    std::unique_ptr<CTextObj> text = std::make_unique<CTextObj>();
    UINT result = 0;
};

// Each call can also leave a seed file: one byte of version, then the record. The counter is
// static so that calls in one run get different names; a new run starts again at record0.
Imported Import(Bytes bytes, UINT version = 2) {
    if (const char* dir = std::getenv("ZV_WRITE_FUZZ_SEEDS")) {
        static int n = 0;
        const std::string path = std::string(dir) + "/record" + std::to_string(n++);
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            const BYTE v = BYTE(version);
            std::fwrite(&v, 1, 1, f);
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
    }
    Imported r;
    CMemFile file(bytes.data(), UINT(bytes.size()));
    const LegacyLayoutRecord layout = Layout();
    r.result = r.text->ImportOld(&file, version, &layout);
    return r;
}

CString Text(CTextObj& t) {
    CString s;
    t.GetText(s, FALSE);
    return s;
}

} // namespace

// Seven characters with codes 1 1 2 2 2 3 3. The code change after "ab" cuts a run, and the CR
// stays at the end of the second one. Code 3 has no font block, so "ef" keeps the font of code 2.
TEST(TextImport, AttributeCodesAndLineBreaksCutRunsInTheirFonts) {
    Legacy rec;
    rec.text = "abcd\ref";
    rec.attrs = {1, 1, 2, 2, 2, 3, 3};
    rec.fonts = {{1, LegacyFont("DejaVu Sans", 10)}, {2, LegacyFont("DejaVu Serif", 20, 0, 3)}};
    const Bytes bytes = rec.Build();
    Imported r = Import(bytes);
    // Equality shows that the block with the unknown tag was stepped over by its size and that
    // reading went on to the end tag.
    ASSERT_EQ(r.result, bytes.size());
    CTextObj& t = *r.text;
    EXPECT_EQ(Text(t), CString("abcd\r\nef"));
    ASSERT_EQ(t.m_runs.GetCount(), 3) << "ab | cd CR | ef";
    EXPECT_STREQ(t.GetRunAt(0)->m_font.lf.lfFaceName, "DejaVu Sans");
    EXPECT_EQ(t.GetRunAt(0)->m_font.Point, 100);
    EXPECT_STREQ(t.GetRunAt(2)->m_font.lf.lfFaceName, "DejaVu Serif");
    EXPECT_EQ(t.GetRunAt(2)->m_font.Point, 200);
    EXPECT_EQ(t.GetRunAt(2)->m_font.Effect, 4) << "effect code 3 is effect 4";
    EXPECT_STREQ(t.GetRunAt(5)->m_font.lf.lfFaceName, "DejaVu Serif")
        << "code 3 has no font: the one before";
    EXPECT_EQ(t.m_nTextOption, 0);
    EXPECT_EQ(t.m_position, t.m_rcText) << "option 0: the frame follows the text";
    EXPECT_FALSE(t.m_bNewText);
}

TEST(TextImport, RangesFromByteOffsetsOverDoubleByteText) {
    Legacy rec;
    rec.font = LegacyFont("IPAGothic", 12, 128);
    // The literal is split because a hex escape takes every hex digit after it; joined, \x61 would
    // swallow "1234". The text is eight bytes but six characters.
    rec.text = "\x82\x60\x82\x61"
               "1234";
    // Offsets count bytes: 4 to 8 covers "1234", which becomes characters 2 to 6 once the two
    // double-byte letters count as one each. The other four ranges each break one rule.
    rec.ranges = {{4, 8}, {-2, 3}, {6, 5}, {5, 7}, {0, 900}};
    Imported r = Import(rec.Build());
    ASSERT_NE(r.result, 0u);
    ASSERT_EQ(r.text->GetLength(), 6);
    ASSERT_EQ(r.text->m_ranges.size(), 1u)
        << "negative, reversed, overlapping and too long ranges are left out";
    EXPECT_EQ(r.text->m_ranges[0].first, 2);
    EXPECT_EQ(r.text->m_ranges[0].end, 6);
}

TEST(TextImport, BothBodySizesAndTheHeaderFlags) {
    for (int version : {1, 2}) {
        Legacy rec;
        rec.version = version;
        rec.flags = 0x01 | 0x10;
        rec.vertical = 1;
        rec.align = 1;
        rec.lineCode = 1;
        rec.text = "xy";
        Imported r = Import(rec.Build(), UINT(version));
        ASSERT_NE(r.result, 0u) << version;
        CTextObj& t = *r.text;
        EXPECT_EQ(Text(t), CString("xy"));
        EXPECT_EQ(t.m_nTextOption, 1);
        EXPECT_EQ(t.m_nOrientation, 1);
        EXPECT_EQ(t.m_nRotation, 180);
        EXPECT_EQ(t.m_nHAlign, 1);
        EXPECT_EQ(t.m_nLinePitch, -25);
        EXPECT_EQ(t.m_position, CRect(400, 400, 2000, 800)) << "option 1 keeps the stored frame";
    }
}

// The cuts fall, in order, at nothing at all, in the leading bytes, the header and the body, just
// before the first block, after that block's tag and size, and inside the end tag.
TEST(TextImport, DamagedRecordsAreRefusedOrRepairedNeverOverread) {
    Legacy sound;
    sound.text = "hello";
    sound.attrs = {1, 1, 1, 1, 1};
    sound.fonts = {{1, LegacyFont("DejaVu Sans", 10)}};
    const Bytes whole = sound.Build();
    // Cut anywhere before the end tag's last byte: refused.
    for (size_t cut : {size_t(0), size_t(7), size_t(20), size_t(100), size_t(242), size_t(250),
                       whole.size() - 1}) {
        Imported r = Import(Bytes(whole.begin(), whole.begin() + long(cut)));
        EXPECT_EQ(r.result, 0u) << "cut at " << cut;
    }
    // The length is compared only for accepted records; for a refused one the value is not used.
    struct Case {
        const char* name;
        Legacy rec;
        bool accepted;
        int length;
    };
    Legacy longLength = sound;
    longLength.length = 3000;
    Legacy hugeBlock = sound;
    hugeBlock.forgedTextSize = 0x7FFFFFF0;
    Legacy negativeLength = sound;
    // Stored as FB FF, which reads back as -5 in 16 bits. Passing plain -5 would make Build write
    // the real length.
    negativeLength.length = -5 & 0xFFFF;
    Legacy shortAttrs = sound;
    shortAttrs.attrs = {1};
    Legacy loneLead = sound;
    loneLead.text = "ab\x82";
    // The codes go too, so that the missing trail byte is the one fault in this record.
    loneLead.attrs.clear();
    Legacy shortFont = sound;
    shortFont.fonts = {{1, Bytes(20, 0x41)}};
    Legacy badResolution = sound;
    Case cases[] = {
        {"length past the text block", longLength, true, 5},
        {"block size past the end", hugeBlock, false, 0},
        {"negative length", negativeLength, true, 0},
        {"attributes shorter than the text", shortAttrs, true, 5},
        {"a lead byte without its trail at the end", loneLead, true, 2},
        {"a font block too short to hold a font", shortFont, true, 5},
    };
    for (const Case& c : cases) {
        Imported r = Import(c.rec.Build());
        EXPECT_EQ(r.result != 0, c.accepted) << c.name;
        if (c.accepted)
            EXPECT_EQ(r.text->GetLength(), c.length) << c.name;
    }
    // No layout to scale by: refused.
    Bytes bytes = whole;
    // Read directly instead of through Import, which would supply the layout with resolution 180.
    CMemFile file(bytes.data(), UINT(bytes.size()));
    LegacyLayoutRecord none;
    CTextObj t;
    EXPECT_EQ(t.ImportOld(&file, 2, &none), 0u);
}
