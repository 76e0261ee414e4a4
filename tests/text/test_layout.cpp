// Layout and measurement against a font of fixed metrics (fake_font.h). With Point 100:
// cell 100, ascent 80, stroke 3 (so the margin unit is 6), single-byte glyphs advance
// 50 with ink from 10 to 40, double-byte glyphs advance 100.
#include "fake_font.h"
#include "text_test_util.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

class LayoutTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test measures on a context
    // that was not created.
    void SetUp() override { ASSERT_TRUE(ic.CreateIC(ScreenDeviceInfo())); }
    // Returns a run that has already been laid out. The length is counted in bytes, so a
    // double-byte character in the text counts as two.
    CZvString Run(const char* text, LONG effect = 0, BYTE charSet = ANSI_CHARSET) {
        CZvString s(MakeFontRec("Fixed", 100, charSet, effect));
        s.InsertString(0, text, int(std::strlen(text)));
        s.Layout(&ic);
        return s;
    }
    // Declared before the context, so the fake font is in place before the context is made and
    // goes away after it.
    FakeFontScope fake;
    CDC ic;
};

TEST_F(LayoutTest, ExtentsOfAPlainRun) {
    CZvString s = Run("abc");
    EXPECT_EQ(s.m_tm.tmHeight, 100);
    EXPECT_EQ(s.m_nStroke, 3);
    EXPECT_EQ(s.m_font.lf.lfHeight, -100);
    EXPECT_EQ(s.m_nAdvance, 150);
    EXPECT_EQ(s.m_nHeight, 100);
    EXPECT_EQ(s.m_nAscent, 80);
    // The first ink starts at 10, and 4 units of slack are taken off.
    EXPECT_EQ(s.m_nInkLeft, 10 - 4);
    // Measured from the end of the advance: the ink of c ends at 100 + 40 = 140, which is 10 short
    // of 150, and the slack of 4 is added.
    EXPECT_EQ(s.m_nInkRight, (140 - 150) + 4);
    EXPECT_EQ(s.m_nLineAscent, 80);
    EXPECT_EQ(s.m_nLineDescent, 20);
    ASSERT_EQ(s.m_glyphs.size(), 3u);
}

TEST_F(LayoutTest, BlanksMissingGlyphsAndDoubleByteCharacters) {
    CZvString s = Run("a \x7F\x82\xa0");
    // Five bytes make four records, because the last two bytes form one double-byte character.
    ASSERT_EQ(s.m_glyphs.size(), 4u);
    // The space is a blank: its box is its cell.
    EXPECT_EQ(s.m_glyphs[1].gmBlackBoxX, 50u);
    EXPECT_EQ(s.m_glyphs[1].gmptGlyphOrigin.x, 0);
    // A character the face lacks measures as the space.
    EXPECT_EQ(s.m_glyphs[2].gmCellIncX, 50);
    EXPECT_EQ(s.m_glyphs[3].gmCellIncX, 100);
    // Three cells of 50 and one double-byte cell of 100.
    EXPECT_EQ(s.m_nAdvance, 250);
}

TEST_F(LayoutTest, EmptyRunsAndMarginsOfEveryEffect) {
    // Margins (l, t, r, b) in units of max(stroke, 6) = 6.
    const int margins[7][4] = {{0, 0, 0, 0}, {0, 0, 1, 1}, {1, 1, 2, 2}, {0, 0, 0, 0},
                               {1, 1, 1, 1}, {2, 2, 2, 2}, {1, 1, 1, 1}};
    for (int effect = 0; effect <= 6; ++effect) {
        SCOPED_TRACE(effect);
        const int l = 6 * margins[effect][0], t = 6 * margins[effect][1],
                  r = 6 * margins[effect][2], b = 6 * margins[effect][3];
        CZvString empty = Run("", effect);
        EXPECT_EQ(empty.m_nAdvance, 0);
        // An empty run has no glyph ink, so the margins and the slack of 4 are what remains. For
        // effect 2 this gives -(6 + 4) = -10 on the left and 12 + 4 = 16 on the right.
        EXPECT_EQ(empty.m_nInkLeft, -(l + 4));
        EXPECT_EQ(empty.m_nInkRight, r + 4);
        EXPECT_EQ(empty.m_nHeight, 100 + t + b);
        EXPECT_EQ(empty.m_nAscent, 80 + t);
        CZvString ab = Run("ab", effect);
        // Boxed characters are spaced by their ink plus three margin units.
        EXPECT_EQ(ab.m_nAdvance, effect == 6 ? 2 * (30 + 18) : 100);
    }
}

TEST_F(LayoutTest, MarginsTurnWithTheRun) {
    struct Case {
        int rotation, vertical;
        CRect want; // effect 2 at stroke 1: (1, 1, 2, 2) turned
    };
    // Each quarter turn moves the four margins one place on: (1, 1, 2, 2) becomes (1, 2, 2, 1) at
    // 900. A vertical run counts as 900 more, so 2700 with vertical is back at the start. Negative
    // angles wrap, and 450, which is no quarter turn, gives the same as 2700.
    const Case cases[] = {
        {0, 0, CRect(1, 1, 2, 2)},    {900, 0, CRect(1, 2, 2, 1)},   {1800, 0, CRect(2, 2, 1, 1)},
        {2700, 0, CRect(2, 1, 1, 2)}, {0, 1, CRect(1, 2, 2, 1)},     {2700, 1, CRect(1, 1, 2, 2)},
        {-900, 0, CRect(2, 1, 1, 2)}, {-1800, 0, CRect(2, 2, 1, 1)}, {450, 0, CRect(2, 1, 1, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rotation << "/" << c.vertical);
        CZvString s(MakeFontRec("Fixed", 100, ANSI_CHARSET, 2));
        s.m_nRotation = c.rotation;
        s.m_bVertical = c.vertical;
        EXPECT_EQ(s.GetEffectMargins(1), c.want);
    }
    CZvString odd(MakeFontRec("Fixed", 100, ANSI_CHARSET, 9));
    // An effect outside 0 to 6 has no margins, so an unknown number does not index past a table or
    // distort the box.
    EXPECT_EQ(odd.GetEffectMargins(5), CRect(0, 0, 0, 0));
}

TEST_F(LayoutTest, SingleByteVerticalRunsStackCells) {
    CZvString s(MakeFontRec("Fixed", 100));
    s.m_bVertical = 1;
    s.m_nCharPitch = 50;
    s.InsertString(0, "abc", 3);
    s.Layout(&ic);
    // In a vertical run each character takes the full cell height of 100, and the pitch adds
    // another 50 to each one, the last included.
    EXPECT_EQ(s.m_nAdvance, 3 * 100 + 3 * 50);
    EXPECT_EQ(s.m_nHeight, 100);
    // The origin of a vertical single-byte run is its centre line, so half of the 100 wide cell
    // counts as ascent.
    EXPECT_EQ(s.m_nAscent, 50);
    // Both ends of a range belong to it, so 1 to 2 covers two cells.
    EXPECT_EQ(s.MeasureRange(&ic, 1, 2).cx, 2 * 100 + 2 * 50);
}

TEST_F(LayoutTest, MeasuresRanges) {
    CZvString s = Run("abc\r");
    EXPECT_EQ(s.m_glyphs.size(), 4u); // the carriage return keeps its record
    EXPECT_EQ(s.m_nAdvance, 150);     // but is not measured
    // A last index before the first is an empty range: no width, but still the height of the line.
    EXPECT_EQ(s.MeasureRange(&ic, 0, -1), CSize(0, 100));
    EXPECT_EQ(s.MeasureRange(&ic, 0, 3), CSize(150, 100));
    // The range holds c and the carriage return, and the latter adds nothing, so 50 remains.
    EXPECT_EQ(s.MeasureRange(&ic, 2, 3), CSize(50, 100));
    // A negative start is moved to 0, which leaves a and b.
    EXPECT_EQ(s.MeasureRange(&ic, -5, 1), CSize(100, 100));
    s.m_nCharPitch = 20; // ten units per character (20% of the average width)
    // Two characters of 50 + 10. The pitch takes effect at once, without a new layout.
    EXPECT_EQ(s.MeasureRange(&ic, 1, 2), CSize(120, 100));
}

TEST_F(LayoutTest, UnderlinesAndSyntheticBoldMakeRoom) {
    CZvString s(MakeFontRec("Fixed", 100));
    s.m_font.Underline = 2;
    s.InsertString(0, "a", 1);
    s.Layout(&ic);
    // The two lines reach down to 80 + 5 + 20 = 105, past the cell height of 100, so the run has
    // to grow.
    EXPECT_EQ(s.m_nHeight, 80 + 20 / 4 + 2 * 2 * 5);

    CZvString bold(MakeFontRec("Fixed", 100));
    bold.m_font.lf.lfWeight = 700;
    // Marks the bold as synthetic, in the last byte of the full name. A face with a real bold has
    // 0 there and needs no extra room.
    bold.m_font.fullName[LF_FULLFACESIZE - 1] = char(0xF0);
    bold.InsertString(0, "a", 1);
    bold.Layout(&ic);
    EXPECT_EQ(bold.m_nHeight, 106);
    EXPECT_EQ(bold.m_nAscent, 83);
    // The thickened glyph starts one unit earlier and is two wider than the plain one: 10 becomes
    // 9 and 30 becomes 32.
    EXPECT_EQ(bold.m_glyphs[0].gmptGlyphOrigin.x, 9);
    EXPECT_EQ(bold.m_glyphs[0].gmBlackBoxX, 32u);
}

TEST_F(LayoutTest, CaretsAndHitTesting) {
    CZvString s = Run("abc");
    s.m_ptOrigin = CPoint(1000, 2000);
    struct Case {
        int rotation;
        CPoint pos;
        CSize cell;
    };
    // The caret before the third character lies 100 along the run, from an origin on the baseline.
    // Unturned, x is 1000 + 100 and y is 2000 - 80. At 900 the run goes down, so y is 2000 + 100
    // and x is 1000 minus the descent of 20. The caret's width and height swap on the quarter
    // turns.
    const Case cases[] = {{0, CPoint(1100, 1920), CSize(1, 100)},
                          {900, CPoint(980, 2100), CSize(100, 1)},
                          {1800, CPoint(900, 1980), CSize(1, 100)},
                          {2700, CPoint(920, 1900), CSize(100, 1)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        s.m_nRotation = c.rotation;
        CSize cell;
        CPoint pos;
        s.GetCharPos(&ic, 2, cell, pos);
        EXPECT_EQ(pos, c.pos);
        EXPECT_EQ(cell, c.cell);
    }
    s.m_nRotation = 0;
    s.m_ptOrigin = CPoint(0, 0);
    // The caret moves on once the point is past the middle of a cell: 25 still gives 0 and 26
    // gives 1, and the next middle is at 75. Points beyond either end give the first or last
    // position.
    const std::pair<int, int> hits[] = {{-5, 0}, {0, 0},  {24, 0},  {25, 0}, {26, 1},
                                        {74, 1}, {76, 2}, {149, 3}, {400, 3}};
    for (auto [x, want] : hits)
        EXPECT_EQ(s.CaretFromPoint(&ic, 0, x, 0), want) << x;
    EXPECT_EQ(s.CaretFromPoint(&ic, 900, 0, 60), 1);
    EXPECT_EQ(s.CaretFromPoint(&ic, 1800, -60, 0), 1);
    // At 2700 the run goes up, so -130 means 130 along it, past the last middle at 125.
    EXPECT_EQ(s.CaretFromPoint(&ic, 2700, 0, -130), 3);
    CZvString cr = Run("ab\r");
    // However far right the point is, the caret stays before the carriage return and not behind
    // it.
    EXPECT_EQ(cr.CaretFromPoint(&ic, 0, 500, 0), 2);
}

TEST_F(LayoutTest, InvertsTheBoxOfARange) {
    QImage img(300, 300, QImage::Format_Mono);
    // Index 0 is black and 1 is white, so filling with 1 gives a white page on which inverted
    // pixels turn black.
    img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    img.fill(1);
    CDC dc;
    ASSERT_TRUE(dc.CreateImageDC(&img));
    CZvString s = Run("abc");
    s.m_ptOrigin = CPoint(20, 150);
    struct Case {
        int rotation, first, count;
        CRect box;
    };
    // Unturned, the second character spans x from 20 + 50 to 20 + 100, and y from 150 - 80 to 150
    // + 20. The count of 5 in the next case is cut to the one character left. Two of the turned
    // boxes reach past the left edge of the image.
    const Case cases[] = {
        {0, 1, 1, CRect(70, 70, 120, 170)},    {0, 2, 5, CRect(120, 70, 170, 170)},
        {900, 0, 1, CRect(0, 150, 100, 200)},  {1800, 0, 2, CRect(-80, 130, 20, 230)},
        {2700, 1, 1, CRect(-60, 50, 40, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        // Every case needs a fresh white page, because inverting over an earlier box would turn it
        // white again.
        img.fill(1);
        s.m_nRotation = c.rotation;
        s.InvertRange(&dc, c.first, c.count);
        // Drawing outside the image leaves no pixels, so the expected box is clipped in the same
        // way.
        CRect want = c.box & CRect(0, 0, 300, 300);
        int black = 0;
        // Starts inside out, so that the first black pixel sets all four sides.
        CRect ink(300, 300, 0, 0);
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 300; ++x)
                if ((img.pixel(x, y) & 0xFFFFFF) == 0) {
                    ++black;
                    ink.left = std::min<LONG>(ink.left, x);
                    ink.top = std::min<LONG>(ink.top, y);
                    ink.right = std::max<LONG>(ink.right, x + 1);
                    ink.bottom = std::max<LONG>(ink.bottom, y + 1);
                }
        EXPECT_EQ(ink, want);
        // The box alone would also match an outline; together with the pixel count it proves that
        // the area is filled without gaps.
        EXPECT_EQ(black, want.Width() * want.Height());
    }
}

TEST_F(LayoutTest, OriginsAndEscapements) {
    CZvString s;
    const CRect r(100, 200, 500, 400);
    // The offsets are along and across the run and start from the corner where the turned text
    // begins. At 900 that is the top right one: 500 - 20 and 200 + 10.
    s.SetOrigin(0, r, 10, 20);
    EXPECT_EQ(s.m_ptOrigin, CPoint(110, 220));
    s.SetOrigin(900, r, 10, 20);
    EXPECT_EQ(s.m_ptOrigin, CPoint(480, 210));
    s.SetOrigin(1800, r, 10, 20);
    EXPECT_EQ(s.m_ptOrigin, CPoint(490, 380));
    s.SetOrigin(2700, r, 10, 20);
    EXPECT_EQ(s.m_ptOrigin, CPoint(120, 390));

    struct Case {
        int rotation, vertical;
        BYTE charSet;
        const char* face;
        int escapement;
        const char* wantFace;
    };
    // 31 characters fill a face name up to its terminator. Putting an @ in front therefore has to
    // push out the last one, which leaves 30. Both strings are named because the cases keep
    // pointers into them.
    const std::string longFace(31, 'x');
    const std::string cut = "@" + std::string(30, 'x');
    // The escapement runs the other way from the rotation: 900 gives 3600 - 900 = 2700. A vertical
    // run of a double-byte set also gets the @ face and a further quarter turn, so 2700 with
    // vertical gives 0. A vertical ANSI run gets neither.
    const Case cases[] = {
        {0, 0, SHIFTJIS_CHARSET, "Face", 0, "Face"},
        {900, 0, ANSI_CHARSET, "Face", 2700, "Face"},
        {0, 1, ANSI_CHARSET, "Face", 0, "Face"},
        {0, 1, SHIFTJIS_CHARSET, "Face", 2700, "@Face"},
        {0, 1, GB2312_CHARSET, "Face", 2700, "@Face"},
        {2700, 1, SHIFTJIS_CHARSET, "Face", 0, "@Face"},
        {-450, 0, ANSI_CHARSET, "Face", 450, "Face"},
        {0, 1, SHIFTJIS_CHARSET, longFace.c_str(), 2700, cut.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rotation << "/" << c.vertical << "/" << c.face);
        CZvString v(MakeFontRec(c.face, 100, c.charSet));
        v.m_nRotation = c.rotation;
        v.m_bVertical = c.vertical;
        // The change is made to a copy, so the run's own font keeps its plain name.
        LOGFONT lf = v.m_font.lf;
        v.MakeEscapement(lf);
        EXPECT_EQ(lf.lfEscapement, c.escapement);
        EXPECT_STREQ(lf.lfFaceName, c.wantFace);
    }
}

TEST_F(LayoutTest, BoundRect) {
    CZvString s = Run("ab");
    EXPECT_EQ(s.GetBoundRect(&ic), CRect(10, -80, 90 + 8, 20));
    CZvString boxed = Run("ab", 6);
    // The second box starts at 48; its ink of 30, a margin of 6 and the slack of 8 give 92. The
    // margin of 6 also widens the other three sides.
    EXPECT_EQ(boxed.GetBoundRect(&ic), CRect(-6, -86, 48 + 30 + 6 + 8, 26));
}

TEST_F(LayoutTest, FitsToABox) {
    CZvString s = Run("abc");
    ASSERT_TRUE(s.FitToRect(&ic, 300, 50, TRUE));
    // The laid out ink extent is 150 - 6 - 6 = 138, and the average width of 50 is scaled by 300 /
    // 138, with the fraction dropped.
    EXPECT_EQ(s.m_font.lf.lfWidth, 108); // 50 * 300 / 138
    EXPECT_EQ(s.m_font.Point, 50);
    EXPECT_EQ(s.m_font.lf.lfHeight, -50);

    CZvString exact = Run("abc");
    ASSERT_TRUE(exact.FitToRect(&ic, 300, 50, FALSE));
    // At width 100 the extent is 298; 101 would give 301 and no longer fit.
    EXPECT_EQ(exact.m_font.lf.lfWidth, 100); // ink extent 3w - 2 must not pass 300
    EXPECT_EQ(exact.m_font.Point, 50);
    EXPECT_LE(exact.m_nInkRight - exact.m_nInkLeft + exact.m_nAdvance, 300);

    // The floors: neither width nor size ever drops below 10.
    for (auto [w, h] : {std::pair{1, 1}, std::pair{1, 1000}, std::pair{1000, 1}, std::pair{0, 0}}) {
        CZvString tiny = Run("abc");
        // The result is left unchecked, since a box this small may not be reachable; what counts
        // is that the search stops at the floors.
        tiny.FitToRect(&ic, w, h, FALSE);
        EXPECT_GE(tiny.m_font.lf.lfWidth, 10);
        EXPECT_GE(tiny.m_font.Point, 10);
    }
    CZvString flat(MakeFontRec("Fixed", 0));
    flat.InsertString(0, "a", 1);
    // A font of size 0 has nothing to scale from, so the call reports failure.
    EXPECT_FALSE(flat.FitToRect(&ic, 100, 100, FALSE));
}

} // namespace
