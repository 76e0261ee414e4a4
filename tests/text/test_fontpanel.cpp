// Font defaults: the profile sections, the style lists, the face list and the
// double-byte character-set list.
#include "text/fontpanel.h"
#include "text/textobj.h"

#include "document/objects/obj_profile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Like a style reported by the system, but with a nonzero width, so that a test can tell whether
// the style list resets it.
ENUMLOGFONT Style(const char* face, const char* style, bool italic, LONG weight,
                  BYTE charset = ANSI_CHARSET) {
    ENUMLOGFONT e{};
    std::strncpy(e.elfLogFont.lfFaceName, face, LF_FACESIZE - 1);
    std::strncpy(e.elfStyle, style, LF_FACESIZE - 1);
    e.elfLogFont.lfItalic = italic ? 255 : 0;
    e.elfLogFont.lfWeight = weight;
    e.elfLogFont.lfCharSet = charset;
    e.elfLogFont.lfWidth = 7;
    return e;
}

// The type defaults to TrueType; another value makes an entry that the face list has to pass over.
CFontPanel::EnumEntry Entry(const ENUMLOGFONT& e, DWORD type = TRUETYPE_FONTTYPE) {
    return {e, type};
}

class FontPanelTest : public ::testing::Test {
protected:
    // Sets the services and enumerators but builds no face list. A test does that itself, through
    // EnumDisplayFonts or LoadSettings, and can still swap the enumerators first.
    void SetUp() override {
        SetEditorServices(&profile);
        CFontPanel::SetEnumerators(
            [] {
                // Two of these six faces may survive: the one with a leading @, the ZV and VT ones
                // and the one that is not TrueType are there to be skipped.
                return std::vector<CFontPanel::EnumEntry>{
                    Entry(Style("Western", "Regular", false, 400)),
                    Entry(Style("@Vertical", "Regular", false, 400, SHIFTJIS_CHARSET)),
                    Entry(Style("ZV Frame 1", "Regular", false, 400)),
                    Entry(Style("VT Face 2", "Regular", false, 400)),
                    Entry(Style("Bitmap", "Regular", false, 400), 1),
                    Entry(Style("Gothic", "Regular", false, 400, SHIFTJIS_CHARSET)),
                };
            },
            [](const char* face) {
                std::vector<CFontPanel::EnumEntry> out;
                if (std::string(face) == "Western") {
                    // Enumerated out of order: the list must come back sorted.
                    out.push_back(Entry(Style("Western", "Italic", true, 400)));
                    out.push_back(Entry(Style("Western", "Bold Italic", true, 700)));
                    out.push_back(Entry(Style("Western", "Regular", false, 400)));
                    out.push_back(Entry(Style("Western", "Bold", false, 700)));
                    out.push_back(Entry(Style("Western", "Bold", false, 700))); // repeated name
                } else if (std::string(face) == "Gothic") {
                    out.push_back(Entry(Style("Gothic", "Regular", false, 400, SHIFTJIS_CHARSET)));
                }
                return out;
            },
            [](const LOGFONT& lf) {
                // Plays the system's font substitution: a name other than the two installed faces
                // comes back as Western, which is how a missing face is noticed and replaced.
                std::string f = lf.lfFaceName;
                return CString(f == "Western" || f == "Gothic" ? f.c_str() : "Western");
            });
    }
    // Takes the shared pointers back before the profile goes away, so later tests do not call into
    // this fixture.
    void TearDown() override {
        CFontPanel::SetEnumerators(nullptr, nullptr, nullptr);
        SetEditorServices(nullptr);
    }
    CEditorServices profile;
};

// Reduces a style list to its names, so that order and content can be compared in one step.
std::vector<std::string> Styles(const std::vector<ENUMLOGFONT>& list) {
    std::vector<std::string> out;
    for (const ENUMLOGFONT& e : list)
        out.push_back(e.elfStyle);
    return out;
}

TEST_F(FontPanelTest, StyleListIsSortedAndSynthesised) {
    std::vector<ENUMLOGFONT> list;
    CFontPanel::BuildStyleList("Western", list);
    // Lighter weights come first, and upright before italic within a weight. Five entries were
    // enumerated but four remain, because the repeated Bold is dropped.
    EXPECT_EQ(Styles(list), (std::vector<std::string>{"Regular", "Italic", "Bold", "Bold Italic"}));
    for (const ENUMLOGFONT& e : list) {
        EXPECT_EQ(e.elfLogFont.lfWidth, 0);
        EXPECT_EQ(e.elfLogFont.lfOutPrecision, 7);
        // The last byte of the full name is used as a mark for synthesised styles; zero means the
        // face really has the style.
        EXPECT_EQ(BYTE(e.elfFullName[LF_FULLFACESIZE - 1]), 0); // all real styles
    }

    CFontPanel::BuildStyleList("Gothic", list);
    // The same vector is passed again and still holds four entries, so the call replaces the old
    // content and does not append to it.
    ASSERT_EQ(list.size(), 4u);
    // The low half of the mark stands for a synthetic italic, the high half for a synthetic bold,
    // and 0xFF for both. The order matches Regular, Italic, Bold, Bold Italic, so Regular alone is
    // real.
    const BYTE marks[] = {0, 0x0F, 0xF0, 0xFF};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(BYTE(list[i].elfFullName[LF_FULLFACESIZE - 1]), marks[i]) << i;
    EXPECT_NE(list[1].elfLogFont.lfItalic, 0);
    EXPECT_EQ(list[2].elfLogFont.lfWeight, 700);

    // Only an italic: a synthetic bold italic is added, nothing else.
    CFontPanel::ArrangeStyleList({Style("X", "Italic", true, 400)}, list);
    // The given italic plus its bold italic make two; no upright style is invented from an italic
    // one.
    EXPECT_EQ(list.size(), 2u);
    // A face without enumerated styles empties the list, so entries left from the previous face
    // cannot be taken for its own.
    CFontPanel::BuildStyleList("Missing", list);
    EXPECT_TRUE(list.empty());
}

TEST_F(FontPanelTest, FaceListSkipsHiddenAndNonOutlineFaces) {
    CFontPanel panel;
    CFontPanel::EnumDisplayFonts(&panel);
    // Must stop the test on failure, since the next lines index both entries.
    ASSERT_EQ(CFontPanel::s_pFontList->size(), 2u);
    EXPECT_STREQ((*CFontPanel::s_pFontList)[0].elfLogFont.lfFaceName, "Western");
    EXPECT_STREQ((*CFontPanel::s_pFontList)[1].elfLogFont.lfFaceName, "Gothic");
    // The mode is 2 because Gothic has a double-byte character set; the test with Western alone
    // gets 0.
    EXPECT_EQ(CFontPanel::s_nMultiByteMode, 2);
    EXPECT_STREQ(CFontPanel::s_lastMultiByteFace.elfLogFont.lfFaceName, "Gothic");
}

TEST_F(FontPanelTest, FindStyleVariantNeverIndexesAnEmptyList) {
    CFontPanel panel;
    // A recognisable name is put in first, to show that a failed search leaves the output as it
    // was.
    ENUMLOGFONT out = Style("Untouched", "", false, 0);
    EXPECT_FALSE(panel.FindStyleVariant("", 0, out)); // the panel's own list is empty
    EXPECT_STREQ(out.elfLogFont.lfFaceName, "Untouched");
    // With a face name given, the search uses that face's styles, and the two flags together
    // select the style that is both bold and italic.
    ASSERT_TRUE(panel.FindStyleVariant("Western", FONTREC_BOLD | FONTREC_ITALIC, out));
    EXPECT_STREQ(out.elfStyle, "Bold Italic");
}

TEST_F(FontPanelTest, ProfileSectionsOfAMultiByteSystem) {
    profile.WriteString("Font\\SingleByte", "FontName", "Western");
    // The entry holds a weight, not a yes or no. From 700 the load derives both the style name
    // Bold and the bold flag.
    profile.WriteInt("Font\\SingleByte", "Bold", 700);
    profile.WriteInt("Font\\SingleByte", "Point", 0); // never a zero size
    profile.WriteString("Font\\MultiByte", "FontName", "Gothic");
    profile.WriteInt("Font\\MultiByte", "CharSet", SHIFTJIS_CHARSET);
    profile.WriteInt("Font", "IsSBFont", 0);
    CFontPanel panel;
    panel.LoadSettings();
    EXPECT_STREQ(panel.m_singleByteFont.lf.lfFaceName, "Western");
    EXPECT_STREQ(panel.m_singleByteFont.styleName, "Bold");
    EXPECT_EQ(panel.m_singleByteFont.flags, FONTREC_BOLD);
    // The stored zero is replaced by 320, and the height is then set to the negative of the size.
    EXPECT_EQ(panel.m_singleByteFont.Point, 320);
    EXPECT_EQ(panel.m_singleByteFont.lf.lfHeight, -320);
    EXPECT_STREQ(panel.m_multiByteFont.lf.lfFaceName, "Gothic");
    FONTREC cur;
    panel.GetFont(cur);
    EXPECT_STREQ(cur.lf.lfFaceName, "Gothic"); // IsSBFont 0 makes the double-byte record current
    // No size was stored for the double-byte font, yet it ends up with the same 320.
    EXPECT_EQ(cur.Point, 320);

    // Setting a single-byte font carries its size into the other record.
    FONTREC sb = panel.m_singleByteFont;
    sb.Point = 200;
    panel.SetFont(sb);
    // Gothic is still installed here, so this member tells which record is current, not that
    // single-byte faces are the sole ones. It is saved as IsSBFont.
    EXPECT_EQ(panel.m_bSingleByteOnly, 1u);
    panel.GetCurrentFont(cur);
    EXPECT_EQ(cur.Point, 200);

    // Empties the profile first, so that whatever is found below must have been written by
    // SaveSettings.
    profile.Clear();
    panel.SaveSettings();
    EXPECT_EQ(profile.GetInt("Font", "IsSBFont", -1), 1);
    EXPECT_EQ(profile.GetInt("Font\\SingleByte", "Point", 0), 200);
    EXPECT_EQ(std::string(profile.GetString("Font\\MultiByte", "FontName")), "Gothic");
    EXPECT_EQ(std::string(profile.GetString("Font\\SingleByte", "FontStyle")), "Bold");
    // With double-byte faces present the fonts go into the two subsections, and the parent section
    // gets no face name of its own.
    EXPECT_FALSE(profile.Has("Font", "FontName"));
}

TEST_F(FontPanelTest, SingleByteSystemUsesOneSection) {
    // Replaces the fixture's enumerators by a single Western face before the panel loads, as
    // LoadSettings settles the mode from the faces it finds.
    CFontPanel::SetEnumerators(
        [] {
            return std::vector<CFontPanel::EnumEntry>{
                Entry(Style("Western", "Regular", false, 400))};
        },
        nullptr, [](const LOGFONT&) { return CString("Western"); });
    profile.WriteInt("Font", "Point", 150);
    CFontPanel panel;
    // Starts from the opposite value, so the 1 expected below must come from LoadSettings.
    panel.m_bSingleByteOnly = 0;
    panel.LoadSettings();
    EXPECT_EQ(CFontPanel::s_nMultiByteMode, 0);
    EXPECT_EQ(panel.m_bSingleByteOnly, 1u);
    EXPECT_EQ(panel.m_singleByteFont.Point, 150);
    // A double-byte font on such a system is stored as the single-byte record.
    FONTREC mb = panel.m_singleByteFont;
    mb.lf.lfCharSet = SHIFTJIS_CHARSET;
    panel.SetFont(mb);
    EXPECT_EQ(panel.m_singleByteFont.lf.lfCharSet, SHIFTJIS_CHARSET);
    profile.Clear();
    panel.SaveSettings();
    EXPECT_EQ(profile.GetInt("Font", "Point", 0), 150);
    // The size went back into the parent section it was read from, and the subsection was not
    // created.
    EXPECT_FALSE(profile.Has("Font\\SingleByte", "Point"));
}

// Validation rewrites what layout recomputes anyway; only a face that had to be
// replaced is reported, by the text and by each of its runs.
TEST_F(FontPanelTest, ValidateFontsReportsOnlyAReplacedFace) {
    CFontPanel panel;
    CFontPanel::EnumDisplayFonts(&panel);
    // Builds a record that already agrees with itself, with the height as the negative of the
    // size, so validation has little reason to touch it.
    auto record = [](const char* face) {
        FONTREC f{};
        std::strcpy(f.lf.lfFaceName, face);
        std::strcpy(f.styleName, "Regular");
        f.lf.lfWeight = 400;
        f.Point = 120;
        f.lf.lfHeight = -120;
        return f;
    };
    struct Case {
        const char* name;
        bool mainMissing, runMissing;
    };
    const Case cases[] = {
        {"installed faces", false, false},
        {"missing main face", true, false},
        {"missing run face", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTextObj text(CRect(0, 0, 0, 0));
        text.m_fontMain = record("Western");
        text.InsertChar('a');
        // The first validation settles the new text, so the result of the next call depends on the
        // changes made below and nothing else.
        text.ValidateFonts();
        // These are references into the text, so the edits below change the records that
        // ValidateFonts looks at.
        FONTREC& main = text.m_fontMain;
        FONTREC& run = text.GetRunAt(0)->m_font;
        if (c.mainMissing)
            std::strcpy(main.lf.lfFaceName, "Missing");
        if (c.runMissing)
            std::strcpy(run.lf.lfFaceName, "Missing");
        // What layout recomputes and the bytes behind a name's end are no change.
        main.lf.lfEscapement = 900;
        main.lf.lfHeight = -1;
        // Western and Missing both end at index 7, so this byte lies behind the terminator.
        // Comparing the whole array would wrongly report a change.
        run.lf.lfFaceName[LF_FACESIZE - 2] = 'x';
        EXPECT_EQ(text.ValidateFonts() != FALSE, c.mainMissing || c.runMissing);
        EXPECT_STREQ(text.m_fontMain.lf.lfFaceName, "Western");
        EXPECT_STREQ(text.GetRunAt(0)->m_font.lf.lfFaceName, "Western");
        EXPECT_FALSE(text.ValidateFonts()) << "a second validation finds nothing to do";
    }
}

TEST(FontCharsets, ListPiecesNeverAddTheWesternSet) {
    // The empty pieces between and after the commas must be skipped: read as numbers they would
    // give 0, which is ANSI_CHARSET, and make Western faces count as double-byte.
    CFontPanel::AddCharsetList("129,,136,");
    EXPECT_EQ(IsMultiByteCharSet(BYTE(129)), 1);
    EXPECT_EQ(IsMultiByteCharSet(BYTE(136)), 1);
    EXPECT_EQ(IsMultiByteCharSet(BYTE(0)), 0);
    // 128 is SHIFTJIS_CHARSET. It is not in the list, and it answers 2 where the listed sets
    // answer 1, so callers can tell it apart.
    EXPECT_EQ(IsMultiByteCharSet(BYTE(128)), 2);
    CFontPanel panel; // the first panel adds 134 whatever the list says
    EXPECT_EQ(IsMultiByteCharSet(BYTE(134)), 1);
}

// Runs without the fixture and so without fake enumerators, against whatever faces the machine
// has. That is why it checks that the name changed, not what it became.
TEST(FontPanelInstalled, ValidationKeepsARecordOnAnInstalledFace) {
    CFontPanel panel;
    CFontPanel::EnumDisplayFonts(&panel);
    FONTREC rec{};
    std::strcpy(rec.lf.lfFaceName, "No Such Face Anywhere");
    rec.lf.lfWeight = 700;
    rec.Point = 240;
    rec.lf.lfWidth = 33;
    panel.ValidateFont(rec);
    EXPECT_STRNE(rec.lf.lfFaceName, "No Such Face Anywhere");
    EXPECT_EQ(rec.lf.lfHeight, -240);
    // Validation recomputes the height from the size but keeps the width, unlike the style list,
    // which sets it to 0.
    EXPECT_EQ(rec.lf.lfWidth, 33);
    for (const ENUMLOGFONT& e : *CFontPanel::s_pFontList)
        EXPECT_FALSE(CFontPanel::IsHiddenFace(e.elfLogFont.lfFaceName));
}

} // namespace
