// The arranged-text object: its record at every version it reads (fixtures on disk),
// damaged records, the text and merge sizing rules, attributes, the defaults holder
// and the page exchanges.
#include "art_test_util.h"
#include "fake_font.h"

#include "text/artpage.h"
#include "text/artpanel.h"
#include "text/text_classes.h"

#include "document/objects/zvpanel.h"
#include "platform/core/editor_services.h"
#include "platform/core/exceptions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using namespace arttest;

namespace {

class ArtObjTest : public ArtTest {
protected:
    // As a member, the fake font setup exists for the whole of each test body. It is built after
    // the base fixture and torn down before it, so every measurement made in a test sees the fake
    // face.
    FakeFontScope fake;
};

// A label the object belongs to (no merge link, nothing recorded).
class Label : public IObjDocument {
public:
    IObjMergeLink* GetObjMergeLink() override { return nullptr; }
    void UpdateObjectViews(CZvObj*) override {}
    void SetModifiedFlag(BOOL) override {}
    BOOL RecordUndo(CObList*, CZvObj*, int) override { return FALSE; }
    void ReplaceUndoObject(CZvObj*, CZvObj*, const void*) override {}
};

// Gives a non-null field pointer that is only an identity. It points at a single static char, so
// it must not be dereferenced, but each call returns the same address and a test can compare it,
// as the clone test does.
CDBMergeField* SomeField() {
    static char field;
    return reinterpret_cast<CDBMergeField*>(&field);
}

// ---------------------------------------------------------------- record

// The fixtures: the record of every version the object reads.
struct Fixture {
    // The file name under which the record is written when updating and looked up when reading.
    const char* name;
    ArtRecord record;
};

// Builds the records in memory; they reach the disk only in an updating run. Later records are
// copies of earlier ones with a few fields changed, so an edit to v1 also alters v0wave and wide,
// and an edit to v0ring alters v7.
std::vector<Fixture> Fixtures() {
    ArtRecord v1;
    // The style, orientation, spacing, reverse, three flags and all six guide values differ from
    // those of a new object (0, 0, 1, 0, TRUE, and 65, 95, 5, 35, -1, -1), so a field the reader
    // skipped would show up in the checks.
    v1.text = "Arranged";
    v1.style = 4;
    v1.orientation = 3;
    v1.spacing = 2;
    v1.reverse = 1;
    v1.shown = 0;
    v1.square = 0;
    v1.fit = 0;
    v1.guide = {60, 90, 60, 10, 40, 10};
    v1.rotation = 180;
    ArtRecord v0ring;
    v0ring.version = 0;
    v0ring.style = 2;
    v0ring.orientation = 1;
    v0ring.guide = {90, 90, 30, 30, -1, -1};
    ArtRecord v0wave = v1;
    v0wave.version = 0;
    v0wave.style = 5;
    v0wave.orientation = 2;
    v0wave.rotation = 0;
    // Same style and orientation as v0ring with only the version changed, so the pair shows that
    // the conversion depends on the version: orientation 1 becomes 4 in version 0 but stays 1
    // here.
    ArtRecord v7 = v0ring;
    v7.version = 7;
    ArtRecord wide = v1;
    wide.text = "\x93\xfa\x96\x7b Japan"; // two kanji, a blank and Latin
    return {{"art_v1.bin", v1},
            {"art_v0_ring.bin", v0ring},
            {"art_v0_wave.bin", v0wave},
            {"art_v7_ring.bin", v7},
            {"art_v1_double_byte.bin", wide}};
}

TEST_F(ArtObjTest, RecordFixturesAtEveryVersion) {
    // An updating run writes the files first and then goes on to read them back, so the same
    // expectations are checked in both kinds of run.
    if (Updating())
        for (const Fixture& f : Fixtures())
            WriteFixture(f.name, f.record.Build());
    // The expected values are written out by hand and not taken from Fixtures(), because a version
    // 0 ring is meant to come back different from what was stored.
    struct Expect {
        const char* name;
        int style, orientation, rotation;
        const char* text;
    } cases[] = {
        {"art_v1.bin", 4, 3, 180, "Arranged"},
        // Version 0 kept the ellipse ring a quarter turn back, orientations renumbered.
        {"art_v0_ring.bin", 2, 4, 90, "Arranged"},
        // Version 0 of any other style is read as stored.
        {"art_v0_wave.bin", 5, 2, 0, "Arranged"},
        // Any other version reads as version 1.
        {"art_v7_ring.bin", 2, 1, 0, "Arranged"},
        {"art_v1_double_byte.bin", 4, 3, 180, "\x93\xfa\x96\x7b Japan"},
    };
    for (const Expect& e : cases) {
        SCOPED_TRACE(e.name);
        const Bytes bytes = ReadFixture(e.name);
        // Stops the whole test at an absent or empty fixture, with the trace naming the file,
        // before the loader is given nothing to read.
        ASSERT_FALSE(bytes.empty());
        CArtObj o;
        Load(o, bytes);
        EXPECT_EQ(o.m_nGuideStyle, e.style);
        EXPECT_EQ(o.m_nOrientation, e.orientation);
        EXPECT_EQ(o.m_nRotation, e.rotation);
        EXPECT_EQ(std::string(o.m_strText), e.text);
        // No fixture sets a frame, so all of them share the default one of ArtRecord, and the
        // conversion of old versions must leave it alone.
        EXPECT_EQ(o.m_position, CRect(100, 200, 1300, 600));
        EXPECT_EQ(o.m_nLayoutState, CArtObj::kAllStale);
        // The sizes of this kind come from its layout; its record keeps them unused.
        EXPECT_EQ(o.m_fontMain.Point, -1);
        EXPECT_EQ(o.m_fontMain.Underline, -1);
    }
    // Every field of the current version.
    CArtObj o;
    Load(o, ReadFixture("art_v1.bin"));
    EXPECT_EQ(o.m_nSpacing, 2);
    EXPECT_EQ(o.m_nReverse, 1);
    EXPECT_FALSE(o.m_bGuideShown);
    EXPECT_FALSE(o.m_bSquare);
    EXPECT_FALSE(o.m_bFitFont);
    EXPECT_EQ(o.m_guide, (std::array<int, 6>{60, 90, 60, 10, 40, 10}));
}

TEST_F(ArtObjTest, VersionZeroRingOrientationsAndTurns) {
    // Only style 2 is converted. Its orientations map 0, 1, 2, 3, 4, 5 to 0, 4, 1, 2, 3, 5 and its
    // rotation grows by 90 without wrapping, so 270 gives 360. The rows with styles 0, 3 and 4
    // must come back unchanged, although style 3 is sized as a ring too.
    struct Case {
        BYTE style;
        int orientation;
        WORD rotation;
        int wantOrientation, wantRotation;
    } cases[] = {
        {2, 0, 0, 0, 90},  {2, 1, 0, 4, 90}, {2, 2, 0, 1, 90},    {2, 3, 0, 2, 90},
        {2, 4, 0, 3, 90},  {2, 5, 0, 5, 90}, {2, 1, 270, 4, 360}, {0, 1, 0, 1, 0},
        {3, 2, 90, 2, 90}, {4, 4, 0, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << int(c.style) << " " << c.orientation << " " << c.rotation);
        ArtRecord r;
        r.version = 0;
        r.style = c.style;
        r.orientation = c.orientation;
        r.rotation = c.rotation;
        CArtObj o;
        Load(o, r.Build());
        EXPECT_EQ(o.m_nOrientation, c.wantOrientation);
        EXPECT_EQ(o.m_nRotation, c.wantRotation);
    }
}

// The object's own part of a record: what follows the base head and the font record
// (the font is made an installed one when it is read).
Bytes OwnPart(const Bytes& record) {
    // The offset is the sum of two fixed sizes, so a change to the base head or to FONTREC moves
    // the start of the compared part with it.
    const size_t at = CZvObj::kRecordHeadSize + sizeof(FONTREC);
    // A record too short to hold the head and the font gives an empty result, since stepping the
    // iterator beyond the end would be undefined.
    return record.size() < at ? Bytes() : Bytes(record.begin() + long(at), record.end());
}

TEST_F(ArtObjTest, SavingWritesVersionOne) {
    // The current version comes back as stored.
    CArtObj current;
    // The first save is compared in two pieces, own part and head, leaving out the font between
    // them because loading may replace it. After that the font is already an installed one, so the
    // second save can be compared byte for byte.
    const Bytes v1 = ReadFixture("art_v1.bin");
    Load(current, v1);
    const Bytes saved1 = Store(current);
    EXPECT_EQ(OwnPart(saved1), OwnPart(v1));
    EXPECT_TRUE(std::equal(v1.begin(), v1.begin() + CZvObj::kRecordHeadSize, saved1.begin()));
    CArtObj reread;
    Load(reread, saved1);
    EXPECT_EQ(Store(reread), saved1);
    // An older record is written as version 1 with its converted values.
    CArtObj old;
    // The ring is stored with orientation 1 and rotation 0 and becomes 4 and 90. Were it saved as
    // version 0 again, the next load would convert it a second time, to 3 and 180, so the version
    // written has to change together with the values.
    Load(old, ReadFixture("art_v0_ring.bin"));
    const Bytes saved = Store(old);
    CArtObj again;
    Load(again, saved);
    EXPECT_EQ(again.m_nRotation, 90);
    EXPECT_EQ(again.m_nOrientation, 4);
    EXPECT_EQ(Store(again), saved);
    // Guards the index on the next line. The first byte after the font record belongs to the
    // version number and must be 1.
    ASSERT_GT(saved.size(), CZvObj::kRecordHeadSize + sizeof(FONTREC) + 4);
    EXPECT_EQ(saved[CZvObj::kRecordHeadSize + sizeof(FONTREC)], 1);
}

TEST_F(ArtObjTest, DamagedRecords) {
    // Values out of their ranges read as the defaults; nothing indexes past a table.
    struct Case {
        // Each field is judged by itself: the third row keeps style 5 while its orientation -1 and
        // spacing -4 fall back to 0 and 1. Style 6 is the first value too high, as is orientation
        // 6. Reverse turns any nonzero value into 1, so 5 reads as 1. Guide values are clamped and
        // not defaulted: 2000000000 becomes 1000 and -2000000000 becomes -1000.
        BYTE style;
        int orientation, spacing, reverse;
        int guide0;
        int wantStyle, wantOrientation, wantSpacing, wantReverse, wantGuide0;
    } cases[] = {
        {6, 0, 1, 0, 65, 0, 0, 1, 0, 65},
        {255, 9, 3, 5, 65, 0, 0, 1, 1, 65},
        {5, -1, -4, 0, 2000000000, 5, 0, 1, 0, 1000},
        {3, 6, 0, 1, -2000000000, 3, 0, 0, 1, -1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.style));
        ArtRecord r;
        r.style = c.style;
        r.orientation = c.orientation;
        r.spacing = c.spacing;
        r.reverse = c.reverse;
        r.guide[0] = c.guide0;
        CArtObj o;
        Load(o, r.Build());
        EXPECT_EQ(o.m_nGuideStyle, c.wantStyle);
        EXPECT_EQ(o.m_nOrientation, c.wantOrientation);
        EXPECT_EQ(o.m_nSpacing, c.wantSpacing);
        EXPECT_EQ(o.m_nReverse, c.wantReverse);
        EXPECT_EQ(o.m_guide[0], c.wantGuide0);
        EXPECT_EQ(o.GetHandleCount(ZV_TRACK_SELECT) > 8, true);
    }
    // Cut short anywhere: the archive's exception reaches the caller.
    const Bytes full = ArtRecord().Build();
    // The last cut drops a single byte, so even the final read of the record has to notice the
    // end. Each cut loads into a fresh object, which keeps half-read values of one round out of
    // the next.
    for (size_t cut : {size_t(10), size_t(60), size_t(240), size_t(250), full.size() - 1}) {
        SCOPED_TRACE(cut);
        CArtObj o;
        EXPECT_THROW(Load(o, Bytes(full.begin(), full.begin() + long(cut))), CArchiveException);
    }
    // A text longer than the cells is kept whole.
    ArtRecord longText;
    longText.text = std::string(300, 'x');
    CArtObj o;
    Load(o, longText.Build());
    EXPECT_EQ(o.m_strText.GetLength(), 300);
    // Comparing the saved bytes as well shows that the long text survives writing, not just
    // reading.
    EXPECT_EQ(OwnPart(Store(o)), OwnPart(longText.Build()));
}

// ---------------------------------------------------------------- text and merging

TEST_F(ArtObjTest, TheFirstTextAndTheFirstMergedValueSizeTheObject) {
    CArtObj o(CRect(100, 100, 200, 200));
    // Cleared directly on the member, because the sizing rule applies when a text arrives at an
    // object that has none. Calling SetText with an empty string would already run the code under
    // test.
    o.m_strText.Empty();
    o.SetText("ABC", 0);
    const CSize natural = o.MeasureText();
    EXPECT_GT(natural.cx, 0);
    // Only the size follows the text; the top left corner stays at (100, 100), here and after the
    // merged value below.
    EXPECT_EQ(o.m_position, CRect(CPoint(100, 100), natural));
    o.SetText("ABCDEF", 0);
    EXPECT_EQ(o.m_position, CRect(CPoint(100, 100), natural)) << "later texts keep the frame";

    // A link makes the next text size the object, once.
    ASSERT_TRUE(o.SetMergeLink(SomeField(), 0));
    EXPECT_TRUE(o.m_bSizeToText);
    // This call uses up the flag that linking set. The one-letter text that follows would measure
    // far narrower than these eight letters, so an unchanged frame shows that the flag no longer
    // acts.
    o.SetText("WXYZWXYZ", 0);
    const CSize merged = o.MeasureText();
    EXPECT_EQ(o.m_position, CRect(CPoint(100, 100), merged));
    EXPECT_FALSE(o.m_bSizeToText);
    o.SetText("Q", 0);
    EXPECT_EQ(o.m_position, CRect(CPoint(100, 100), merged));
    EXPECT_EQ(o.m_nLayoutState, CArtObj::kAllStale);
}

TEST_F(ArtObjTest, NaturalSize) {
    // The fake face: a 50-point font at the fixed 96 dpi is 67 pixels high and four
    // characters 4 * 67 / 2 = 134 wide. The straight guides take cx p / 60 by cy p / 30,
    // the rings a square of cx p / (20 pi).
    CArtObj o(CRect(0, 0, 10, 10));
    o.m_strText = "ABCD";
    // The expected sizes scale with the panel's point size, so they are computed from it. At p =
    // 30 a straight guide gives 134 * 30 / 60 = 67 by 67 * 30 / 30 = 67, and a ring gives 134 * 30
    // * 0.0159155 = 63.98, truncated to 63.
    const LONG p = GetFontPanel()->m_singleByteFont.Point;
    // With a point size of zero every expected size would be zero and the rows would prove
    // nothing.
    ASSERT_GT(p, 0);
    struct Case {
        int style, rotation;
        LONG cx, cy;
    } cases[] = {
        {0, 0, 134 * p / 60, 67 * p / 30},
        {4, 90, 67 * p / 30, 134 * p / 60},
        {5, 180, 134 * p / 60, 67 * p / 30},
        {2, 0, LONG(134.0f * float(p) * 0.0159155f), LONG(134.0f * float(p) * 0.0159155f)},
        {3, 270, LONG(134.0f * float(p) * 0.0159155f), LONG(134.0f * float(p) * 0.0159155f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        o.m_nGuideStyle = c.style;
        o.m_nRotation = c.rotation;
        EXPECT_EQ(o.MeasureText(), CSize(c.cx, c.cy));
    }
    // The same on every device: no screen is asked.
    o.m_strText.Empty();
    // Style and rotation are put back because the loop leaves the last row's ring turned by 270,
    // and the empty text is to be measured on a plain straight guide.
    o.m_nGuideStyle = 0;
    o.m_nRotation = 0;
    EXPECT_EQ(o.MeasureText().cx, 0);
}

TEST_F(ArtObjTest, QueriesMasksAndClone) {
    CArtObj o(CRect(0, 0, 800, 300));
    EXPECT_TRUE(o.Query(4, 0, nullptr));
    EXPECT_EQ(DWORD(o.Query(14, 0, nullptr)), 0x402FFu);
    EXPECT_EQ(o.GetAttrMask(0x3FF), 0x12Du);
    o.SetMergeLink(SomeField(), 0);
    EXPECT_FALSE(o.Query(4, 0, nullptr));
    EXPECT_TRUE(o.Query(ZV_QUERY_MERGE_LINK, 0, nullptr));

    // "Own attributes only" saves nothing.
    CArtPanel* panel = GetArtPanel();
    // The panel and the object get different styles, so a save that did go through would be seen
    // as a 5 in the panel.
    panel->m_nGuideStyle = 3;
    o.m_nGuideStyle = 5;
    EXPECT_FALSE(o.SaveAttrsToPanel(ZV_ATTR_OWN, 0, nullptr));
    EXPECT_EQ(panel->m_nGuideStyle, 3);

    o.m_strText = "Clone me";
    o.m_guide = {60, 90, 60, 10, 40, 10};
    o.m_nSpacing = 2;
    // The original is made to look laid out, with four items counted. Without this the clone's
    // stale state and zero count could simply have been copied from it.
    o.m_nLayoutState = CArtObj::kLaidOut;
    o.m_nCount = 4;
    // Clone hands back a new object that the caller owns, so the smart pointer must take it at
    // once.
    std::unique_ptr<CZvObj> copy(o.Clone());
    auto* c = dynamic_cast<CArtObj*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(std::string(c->m_strText), "Clone me");
    EXPECT_EQ(c->m_guide, o.m_guide);
    EXPECT_EQ(c->m_nGuideStyle, 5);
    EXPECT_EQ(c->m_nSpacing, 2);
    EXPECT_EQ(c->m_position, o.m_position);
    // The clone holds the same field pointer as the original; the link is shared by address and
    // the field is not duplicated.
    EXPECT_EQ(c->m_pMergeField, SomeField());
    EXPECT_EQ(c->m_nCount, 0) << "the clone lays itself out when first drawn";
    EXPECT_EQ(c->m_nLayoutState, CArtObj::kAllStale);
    // Linking turns this flag on, as the sizing test shows, yet the clone starts with it off and
    // so keeps the copied frame when its next text arrives.
    EXPECT_FALSE(c->m_bSizeToText);

    // Copying the arranged-text attributes leaves spacing, text and guide.
    CArtObj other(CRect(0, 0, 10, 10));
    // Text, spacing and guide are all given values unlike those of the source, so any of them
    // being copied would show. The style changes to 5 while the guide stays as it was, so this
    // copy does not reset the guide.
    other.m_strText = "keep";
    other.m_nSpacing = 0;
    other.m_guide = {1, 2, 3, 4, 5, 6};
    other.CopyArtAttrs(&o, TRUE);
    EXPECT_EQ(other.m_nGuideStyle, 5);
    EXPECT_EQ(other.m_nSpacing, 0);
    EXPECT_EQ(std::string(other.m_strText), "keep");
    EXPECT_EQ(other.m_guide, (std::array<int, 6>{1, 2, 3, 4, 5, 6}));
}

TEST_F(ArtObjTest, ChangesMarkTheLayoutStale) {
    CArtObj o(CRect(0, 0, 800, 300));
    // Has to run before every change: a mark left by the previous step would otherwise let the
    // next check pass without the change having done anything.
    auto laidOut = [&] { o.m_nLayoutState = CArtObj::kLaidOut; };
    laidOut();
    o.Offset(100, 0);
    EXPECT_EQ(o.m_nLayoutState, CArtObj::kPositionsStale) << "a move keeps sizes and fonts";
    laidOut();
    // The frame was 800 wide after the move and becomes 900, so sizes are affected and not only
    // positions.
    o.MoveTo(CRect(0, 0, 900, 300));
    EXPECT_EQ(o.m_nLayoutState, CArtObj::kAllStale);
    laidOut();
    o.SetRotation(90);
    EXPECT_EQ(o.m_nLayoutState, CArtObj::kAllStale);
    laidOut();
    // Handle 9 lies past the first eight, in the range that DamagedRecords expects each tested
    // style to have. Dragging it must cost the whole layout, not just the positions.
    o.MoveHandleTo(9, POINT{50, 50}, ZV_TRACK_SELECT);
    EXPECT_EQ(o.m_nLayoutState, CArtObj::kAllStale);
    laidOut();
    // Asking for the font group alone is enough to make everything stale.
    o.LoadAttrsFromPanel(CFontObj::kFontGroup, 0, nullptr);
    EXPECT_EQ(o.m_nLayoutState, CArtObj::kAllStale);
}

// ---------------------------------------------------------------- defaults

TEST_F(ArtObjTest, PanelDefaultsFromAnEmptyProfile) {
    // The constructor takes its values from the panel, so checking a new object checks the panel's
    // defaults and their transfer together.
    CArtObj o(CRect(0, 0, 100, 100));
    EXPECT_EQ(o.m_nGuideStyle, 0);
    EXPECT_EQ(o.m_nOrientation, 0);
    EXPECT_EQ(o.m_nSpacing, 1);
    EXPECT_EQ(o.m_nReverse, 0);
    EXPECT_TRUE(o.m_bSquare);
    EXPECT_TRUE(o.m_bFitFont);
    EXPECT_TRUE(o.m_bGuideShown);
    EXPECT_EQ(o.m_guide, (std::array<int, 6>{65, 95, 5, 35, -1, -1}));
    EXPECT_EQ(o.m_fontMain.Point, -1);

    // Saving writes all seven keys, defaults included.
    GetArtPanel()->SaveSettings();
    // Only the presence of each key is checked. Reading a value back would not tell a stored
    // default from a missing key.
    for (const char* key :
         {"GuideStyle", "Orient", "Space", "Distance", "SqFont", "FitFont", "GuideEnable"})
        EXPECT_TRUE(profile.Has(CArtPanel::kSection, key)) << key;
}

TEST_F(ArtObjTest, PanelValuesOutOfRangeReadAsDefaults) {
    // The style is cut to its low eight bits before the range check: 256 becomes 0, 261 becomes 5
    // and is accepted, while 9 is too high and -1 turns into 255, so both give 0. Orientation and
    // spacing are not cut, just replaced by 0 and 1 when out of range.
    struct Case {
        int style, orientation, spacing;
        int wantStyle, wantOrientation, wantSpacing;
    } cases[] = {
        {256, 0, 1, 0, 0, 1}, // the style is eight bits wide
        {261, 3, 2, 5, 3, 2},
        {9, 8, 5, 0, 0, 1},
        {-1, -1, -1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        profile.WriteInt(CArtPanel::kSection, "GuideStyle", c.style);
        profile.WriteInt(CArtPanel::kSection, "Orient", c.orientation);
        profile.WriteInt(CArtPanel::kSection, "Space", c.spacing);
        // A new panel for each row, so that a value accepted in one row cannot stand in for one
        // refused in the next.
        CArtPanel panel;
        panel.LoadSettings();
        EXPECT_EQ(panel.m_nGuideStyle, c.wantStyle);
        EXPECT_EQ(panel.m_nOrientation, c.wantOrientation);
        EXPECT_EQ(panel.m_nSpacing, c.wantSpacing);
    }
    // The holder's record round-trips.
    CArtPanel a;
    // The profile still holds the last row's bad values, so both panels start from style 0 and
    // orientation 0. The three values changed in a differ from what b has loaded and can reach b
    // only through the record.
    a.LoadSettings();
    a.m_nGuideStyle = 4;
    a.m_nOrientation = 2;
    a.m_bFitFont = 0;
    CArtPanel b;
    b.LoadSettings();
    Load(b, Store(a));
    EXPECT_EQ(b.m_nGuideStyle, 4);
    EXPECT_EQ(b.m_nOrientation, 2);
    EXPECT_EQ(b.m_bFitFont, 0);
}

TEST_F(ArtObjTest, LoadingFromThePanelResetsTheGuide) {
    CArtPanel* panel = GetArtPanel();
    // Set before the object is constructed, because the constructor reads the panel at that
    // moment.
    panel->m_nGuideStyle = 5;
    panel->m_nOrientation = 4;
    panel->m_bSquare = 0;
    CArtObj o(CRect(0, 0, 100, 100));
    EXPECT_EQ(o.m_nGuideStyle, 5);
    EXPECT_EQ(o.m_nOrientation, 4);
    EXPECT_FALSE(o.m_bSquare);
    o.m_guide = {80, 90, 80, 20, 30, 20};
    // Loading from the panel always puts the style's default guide back, whereas applying the
    // setup page keeps a dragged guide when the style is unchanged.
    EXPECT_TRUE(o.LoadAttrsFromPanel(ZV_ATTR_ALL, 0, nullptr));
    EXPECT_EQ(o.m_guide, (std::array<int, 6>{70, 95, 70, 30, 55, 30}))
        << "even the same style starts from its default guide";
    // Saving the object's values makes them the defaults.
    o.m_nGuideStyle = 1;
    o.m_nSpacing = 0;
    // The opposite direction of the load above; the later checks read the shared panel directly to
    // see that it was written.
    EXPECT_TRUE(o.SaveAttrsToPanel(ZV_ATTR_ALL, 0, nullptr));
    EXPECT_EQ(panel->m_nGuideStyle, 1);
    EXPECT_EQ(panel->m_nSpacing, 0);
}

// ---------------------------------------------------------------- pages

TEST_F(ArtObjTest, PageExchanges) {
    Label label;
    CArtObj o(CRect(0, 0, 1000, 400));
    // Having a document is what makes this an object of a label. The label is declared first and
    // therefore outlives the object that points to it.
    o.m_pDocument = &label;
    o.m_strText = "Text";
    o.m_nGuideStyle = 4;
    o.m_guide = {40, 90, 40, 10, 30, 10};
    CArngInputModel input;
    CArngSetupModel setup;
    // FALSE fills the page from the object and TRUE applies the page to the object. The page has
    // to be filled first, or applying it would write the values of an empty page.
    o.ExchangeInputPage(input, FALSE);
    o.ExchangeSetupPage(setup, FALSE);
    EXPECT_EQ(std::string(input.m_strText), "Text");
    EXPECT_FALSE(input.m_bLinked);
    EXPECT_EQ(setup.m_nGuideStyle, 4);

    // The style the object has keeps its dragged guide; another style takes its defaults.
    setup.OnClicked(ArtIds().orientations[2]);
    o.ExchangeSetupPage(setup, TRUE);
    EXPECT_EQ(o.m_nOrientation, 2);
    EXPECT_EQ(o.m_guide, (std::array<int, 6>{40, 90, 40, 10, 30, 10}));
    // The click changes only the page; the object keeps its old style and guide until the exchange
    // with TRUE.
    setup.OnClicked(ArtIds().styles[5]);
    o.ExchangeSetupPage(setup, TRUE);
    EXPECT_EQ(o.m_guide, (std::array<int, 6>{70, 95, 70, 30, 55, 30}));
    // An object of a label changes no default.
    EXPECT_EQ(GetArtPanel()->m_nGuideStyle, 0);

    // A new object (no label yet) makes its values the defaults and takes its natural size.
    CArtObj fresh(CRect(50, 60, 51, 61));
    // The frame is one unit by one, so the natural size cannot be mistaken for the old one. The
    // corner (50, 60) stays, and the size must agree with MeasureText once both text and style
    // have been applied.
    CArngInputModel in;
    CArngSetupModel set;
    fresh.ExchangeInputPage(in, FALSE);
    fresh.ExchangeSetupPage(set, FALSE);
    in.m_strText = "Wave";
    set.OnClicked(ArtIds().styles[5]);
    fresh.ExchangeInputPage(in, TRUE);
    fresh.ExchangeSetupPage(set, TRUE);
    EXPECT_EQ(GetArtPanel()->m_nGuideStyle, 5);
    EXPECT_EQ(fresh.m_position, CRect(CPoint(50, 60), fresh.MeasureText()));
    // Shows the effect on users of the shared panel: no value is passed to this object, so style 5
    // can only have come from the new defaults.
    CArtObj next(CRect(0, 0, 10, 10));
    EXPECT_EQ(next.m_nGuideStyle, 5) << "the next new arranged text takes the wave";

    // A linked object's page: text box disabled, OK offered while there is text.
    o.SetMergeLink(SomeField(), 0);
    CArngInputModel linked;
    o.ExchangeInputPage(linked, FALSE);
    EXPECT_TRUE(linked.m_bLinked);
    EXPECT_FALSE(linked.IsTextEnabled());
    EXPECT_TRUE(linked.IsOkEnabled());
    // Changed on the page alone, which shows that the OK state follows the page's current text and
    // not the text of the object.
    linked.m_strText.Empty();
    EXPECT_FALSE(linked.IsOkEnabled());
}

TEST_F(ArtObjTest, PageClicks) {
    const ArtResourceIds& ids = ArtIds();
    CArngModel page;
    // One page receives all the clicks, so the rows build on each other and their order matters. A
    // value of -1 means nothing has been chosen yet: the first row sets only the style, and the
    // third still expects style 5 from the second.
    struct Click {
        UINT id;
        int style, orientation, spacing, reverse;
    } clicks[] = {
        {ids.styles[0], 0, -1, -1, -1},      {ids.styles[5], 5, -1, -1, -1},
        {ids.orientations[0], 5, 0, -1, -1}, {ids.orientations[5], 5, 5, -1, -1},
        {ids.spacings[0], 5, 5, 0, -1},      {ids.spacings[2], 5, 5, 2, -1},
        {ids.orders[1], 5, 5, 2, 1},         {ids.orders[0], 5, 5, 2, 0},
    };
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.id);
        EXPECT_TRUE(page.OnClicked(c.id));
        EXPECT_EQ(page.setup.m_nGuideStyle, c.style);
        EXPECT_EQ(page.setup.m_nOrientation, c.orientation);
        EXPECT_EQ(page.setup.m_nSpacing, c.spacing);
        EXPECT_EQ(page.setup.m_nReverse, c.reverse);
    }
    EXPECT_TRUE(page.OnClicked(ids.square));
    EXPECT_TRUE(page.setup.m_bSquare);
    EXPECT_TRUE(page.OnClicked(ids.guideShown));
    EXPECT_TRUE(page.input.m_bGuideShown);
    EXPECT_FALSE(page.OnClicked(ids.fit)) << "fit is read with the other values, not on a click";
    // The guide switch belongs to the input half. The whole page accepts the click by passing it
    // on, while the setup half by itself must report it as not its own.
    EXPECT_FALSE(page.setup.OnClicked(ids.guideShown));
}

// Writes damaged records as seeds of the arranged text's fuzz target when asked (the
// fixtures above are its other seeds).
TEST(ArtObjSeeds, FuzzSeeds) {
    // Without the variable the test is skipped and touches no file. The folder has to exist, since
    // fopen does not create it.
    const char* dir = std::getenv("ZV_WRITE_FUZZ_SEEDS");
    if (!dir)
        GTEST_SKIP() << "set ZV_WRITE_FUZZ_SEEDS to a folder to write them";
    ArtRecord badValues;
    badValues.style = 200;
    badValues.orientation = -7;
    badValues.spacing = 1 << 30;
    badValues.guide = {2000000000, -5, 95, -2000000000, 7, 0};
    ArtRecord giant;
    // Each coordinate fits a 32-bit LONG, but the width is 2000000000 + 2000000000 = 4000000000,
    // which does not, so size arithmetic on this frame overflows.
    giant.rect = CRect(-2000000000, -2000000000, 2000000000, 2000000000);
    giant.style = 5;
    ArtRecord longText;
    // The final byte is one that opens a two-byte character in the fixtures above, here with no
    // second byte after it.
    longText.text = std::string(250, 'W') + "\x93";
    longText.style = 2;
    longText.orientation = 2;
    ArtRecord flat;
    // A ring in a frame of width 0 and height 800, with all guide values zero, for divisions and
    // scaling that meet an empty extent.
    flat.rect = CRect(100, 100, 100, 900);
    flat.style = 3;
    flat.guide = {0, 0, 0, 0, 0, 0};
    Bytes cut = ArtRecord().Build();
    cut.resize(cut.size() - 9);
    const std::pair<const char*, Bytes> seeds[] = {{"bad_values", badValues.Build()},
                                                   {"giant_frame", giant.Build()},
                                                   {"long_text", longText.Build()},
                                                   {"flat_ring", flat.Build()},
                                                   {"cut_short", cut}};
    for (const auto& [name, b] : seeds) {
        // Binary mode matters: in text mode Windows would turn every 0x0A byte into two bytes and
        // change the record.
        FILE* f = std::fopen((std::string(dir) + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    }
}

TEST(ArtObjClasses, LabelFilesCanCreateTheArrangedText) {
    // Registration must come first, because the objects below are created by looking their class
    // up by name.
    RegisterTextClasses();
    std::unique_ptr<CObject> made(CRuntimeClass::CreateObject("CArtObj"));
    // Creation by name gives null for a class that is not found, so this stops the test before the
    // pointer is used.
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CFontObj)));
    std::unique_ptr<CObject> panel(CRuntimeClass::CreateObject("CArtPanel"));
    EXPECT_NE(panel, nullptr);
}

} // namespace
