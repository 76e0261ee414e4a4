// The font page's logic over a fixed set of faces: faces split by character set (or
// all single-byte without double-byte faces), sizes shown and read in points, the
// style kept or clamped when the face changes, sizes and lines a kind does not use
// kept at -1, and a face without styles never indexed.
#include "text/fontpage.h"
#include "text/fontpanel.h"

#include "platform/core/editor_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Builds one enumerated style. The struct starts zeroed and at most LF_FACESIZE - 1 characters are
// copied, so both names end in a zero even when they are cut.
ENUMLOGFONT Style(const char* face, const char* style, bool italic, LONG weight,
                  BYTE charset = ANSI_CHARSET) {
    ENUMLOGFONT e{};
    std::strncpy(e.elfLogFont.lfFaceName, face, LF_FACESIZE - 1);
    std::strncpy(e.elfStyle, style, LF_FACESIZE - 1);
    e.elfLogFont.lfItalic = italic ? 255 : 0;
    e.elfLogFont.lfWeight = weight;
    e.elfLogFont.lfCharSet = charset;
    return e;
}

CFontPanel::EnumEntry Entry(const ENUMLOGFONT& e) {
    return {e, TRUETYPE_FONTTYPE};
}

// Turns an enumerated style into a font record. Point counts tenths of a point, so 105 stands for
// 10.5; the flags and the full name stay zero.
FONTREC Record(const ENUMLOGFONT& e, LONG point) {
    FONTREC f{};
    f.lf = e.elfLogFont;
    std::memcpy(f.styleName, e.elfStyle, LF_FACESIZE);
    f.Point = point;
    return f;
}

class FontPageTest : public ::testing::Test {
protected:
    // Called by each test instead of SetUp, because the set of faces has to be chosen before the
    // list is built. Gothic is the one face with a double-byte character set, so leaving it out
    // gives a system without such faces.
    void Install(bool withGothic) {
        SetEditorServices(&profile);
        // The three callbacks list the faces, list the styles of one face, and name the face a
        // LOGFONT ends up with. The last one echoes the name it is given, so no face is replaced
        // here.
        CFontPanel::SetEnumerators(
            [withGothic] {
                std::vector<CFontPanel::EnumEntry> v{Entry(Style("Western", "Regular", false, 400)),
                                                     Entry(Style("Plain", "Regular", false, 400))};
                if (withGothic)
                    v.push_back(Entry(Style("Gothic", "Regular", false, 400, SHIFTJIS_CHARSET)));
                return v;
            },
            [](const char* face) {
                // Stays empty for a name that is not one of the three faces, which is what the
                // "Nowhere" case relies on.
                std::vector<CFontPanel::EnumEntry> out;
                const std::string f = face;
                if (f == "Western")
                    for (auto [s, i, w] : {std::tuple{"Regular", false, 400},
                                           {"Italic", true, 400},
                                           {"Bold", false, 700},
                                           {"Bold Italic", true, 700},
                                           {"Black", false, 900}})
                        out.push_back(Entry(Style("Western", s, i, w)));
                else if (f == "Gothic" || f == "Plain")
                    out.push_back(Entry(
                        Style(face, "Regular", false, 400, f == "Gothic" ? SHIFTJIS_CHARSET : 0)));
                return out;
            },
            [](const LOGFONT& lf) { return CString(lf.lfFaceName); });
        // Has to follow SetEnumerators, since the shared face list is filled from whatever
        // enumerators are set at that moment.
        CFontPanel::EnumDisplayFonts();
    }
    // Enumerators and services are shared by the whole program, so they are reset before the
    // profile member they point to is destroyed.
    void TearDown() override {
        CFontPanel::SetEnumerators(nullptr, nullptr, nullptr);
        SetEditorServices(nullptr);
    }
    CEditorServices profile;
};

} // namespace

TEST_F(FontPageTest, FacesSizesAndStylesRoundTrip) {
    Install(true);
    CFontPageModel page;
    // Both faces are stored at 10 points, then the current font comes in at 10.5. The later checks
    // for 105 in both records show that the page has one size for the two faces.
    page.SetSingleByteFace(Record(Style("Western", "Regular", false, 400), 100));
    page.SetMultiByteFace(Record(Style("Gothic", "Regular", false, 400, SHIFTJIS_CHARSET), 100));
    page.SetFontRecord(Record(Style("Western", "Bold", false, 700), 105));
    page.Open();
    EXPECT_TRUE(page.IsMultiByteEnabled());
    EXPECT_EQ(page.MultiByteFaces(), std::vector<CString>{CString("Gothic")});
    EXPECT_EQ(page.m_strSize, CString("10.5"));
    EXPECT_EQ(page.StyleNames().size(), 5u);
    EXPECT_EQ(page.m_strStyle, CString("Bold"));

    // The second decimal is dropped, not rounded: 10.55 is read back as 105 tenths.
    page.m_strSize = "10.55";
    const std::vector<CString> names = page.StyleNames();
    const int black = int(std::find(names.begin(), names.end(), CString("Black")) - names.begin());
    // Stops the test if the style was not found, because the index would then lie one past the
    // last style.
    ASSERT_LT(black, int(names.size()));
    page.ChooseStyle(black); // a style the other face lacks
    std::vector<ENUMLOGFONT> gothic;
    // Gothic is enumerated with Regular alone, but its built list also holds synthesised styles,
    // so the expected name is taken from that list.
    CFontPanel::BuildStyleList("Gothic", gothic);
    ASSERT_FALSE(gothic.empty());
    FONTREC single{}, multi{}, main{};
    page.GetSingleByteRecord(single);
    page.GetMultiByteRecord(multi);
    EXPECT_EQ(single.Point, 105);
    EXPECT_EQ(multi.Point, 105);
    EXPECT_STREQ(multi.lf.lfFaceName, "Gothic");
    EXPECT_STREQ(multi.styleName, gothic.back().elfStyle)
        << "a style the other face lacks takes its last entry";
    page.GetFontRecord(main);
    EXPECT_STREQ(main.lf.lfFaceName, "Western");
    // Black has weight 900 and is upright, so it sets the bold flag and no italic flag.
    EXPECT_EQ(main.flags, DWORD(FONTREC_BOLD));

    // A face with fewer styles: the index is kept when it can be, else the last style.
    page.ChooseFace("Plain");
    EXPECT_EQ(page.m_strStyle, CString(page.StyleNames().back()));
    EXPECT_TRUE(page.m_bModified);
    // A face that has no styles at all leaves the record's face alone.
    page.ChooseFace("Nowhere");
    FONTREC kept = Record(Style("Western", "Regular", false, 400), 100);
    page.GetFontRecord(kept);
    EXPECT_STREQ(kept.lf.lfFaceName, "Western");
}

TEST_F(FontPageTest, UnusedSizeAndLinesStayUnused) {
    Install(true);
    CFontPageModel page;
    FONTREC rec = Record(Style("Western", "Regular", false, 400), -1);
    rec.Underline = -1;
    page.SetFontRecord(rec);
    page.Open();
    // The size is still formatted as tenths, so the unused value -1 shows as -0.1 while the field
    // is disabled.
    EXPECT_EQ(page.m_strSize, CString("-0.1"));
    EXPECT_FALSE(page.IsSizeEnabled());
    FONTREC single{}, main{};
    main.Underline = -1;
    // The record the page opened with and the one it writes to both hold -1, so the 2 chosen in
    // between must not reach the result.
    page.m_nUnderline = 2;
    page.GetSingleByteRecord(single);
    page.GetFontRecord(main);
    EXPECT_EQ(single.Point, -1);
    EXPECT_EQ(main.Underline, -1);
    page.OnOK();
    // OnOK replaces the text of an unused size by a string starting with byte 0xFF. The cast is
    // needed because a signed char would compare as -1.
    EXPECT_EQ(BYTE(page.m_strSize[0]), 0xFF);
    EXPECT_FALSE(page.IsSizeEnabled());
}

TEST_F(FontPageTest, WithoutDoubleByteFacesEveryFaceIsSingleByte) {
    Install(false);
    CFontPageModel page;
    page.SetFontRecord(Record(Style("Western", "Regular", false, 400), 320));
    page.Open();
    EXPECT_FALSE(page.IsMultiByteEnabled());
    EXPECT_TRUE(page.MultiByteFaces().empty());
    EXPECT_EQ(page.SingleByteFaces().size(), 2u);
    // A whole size is shown without a decimal: 320 tenths give 32, not 32.0.
    EXPECT_EQ(page.m_strSize, CString("32"));
    page.FocusFace(FALSE);
    EXPECT_TRUE(page.m_bSingleByteCurrent) << "the disabled box cannot become current";
}

TEST(TextLineCombo, LinePositions) {
    EXPECT_TRUE(TextLinePositions(0, 10, 20).empty());
    // One line sits at the last argument itself; two lines lie evenly around it, at 20 - 2 and 20
    // + 2.
    EXPECT_EQ(TextLinePositions(1, 10, 20), std::vector<int>{20});
    EXPECT_EQ(TextLinePositions(2, 10, 20), (std::vector<int>{18, 22}));
}
