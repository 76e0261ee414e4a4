// The property sheet's page logic, the tile grid and the colour palette,
// driven without windows.
#include "document/objects/obj_attrs.h"
#include "shell/controls/colorpicker.h"
#include "shell/controls/tilegrid.h"
#include "shell/propsheet/page_models.h"

#include <gtest/gtest.h>

namespace {

// Exercises the models behind the sheet's pages, the tile grid and the colour popup as plain data:
// a test loads or fills a model, edits it as a user would, then saves or queries it. The page
// models copy between a dialog data struct and their own state, and report whether something
// changed, so untouched values have to come through Load and Save intact. The grid and palette
// tests work with item indexes, where -1 stands for no item. This helper builds the drawing page's
// input with a fixed colour and pen width, leaving styles, hatch and line width to the test.
CDrawDlgData Data(DWORD brushStyle, DWORD hatch, DWORD penStyle, int width = 1) {
    CDrawDlgData d;
    d.m_brushStyle = brushStyle;
    d.m_brushHatch = hatch;
    d.m_brushColor = RGB(1, 2, 3);
    d.m_penStyle = penStyle;
    d.m_penWidthX = d.m_penWidthY = 7;
    d.m_nWidth = width;
    return d;
}

TEST(DrawPage, ListsFollowTheOptions) {
    CDrawDlgData d = Data(ZV_BS_PATTERN, 17, ZV_PS_DOT);
    EXPECT_EQ(PatternCellItems(0, d).size(), 60u);
    // The restricted list is 0 and 1 plus the pattern in use, 17, so the current choice can still
    // be shown.
    EXPECT_EQ(PatternCellItems(kDrawOptRestricted, d), (std::vector<int>{0, 1, 17}));
    EXPECT_EQ(FillPatternItems(0, d).size(), 21u);
    EXPECT_EQ(FillPatternItems(kDrawOptRestricted, d).size(), 21u); // both options needed
    EXPECT_EQ(FillPatternItems(kDrawOptRestricted | kDrawOptRestrictedTiles, d),
              (std::vector<int>{0, 1, 3, 5, 6, 7, 9, 10, 12, 15, 17}));
    // With a tile in use its number joins the short list in sorted place: 4 appears between 3 and
    // 5. The 17 is in both lists, so it does not come from the pattern above.
    CDrawDlgData tiled = Data(ZV_BS_TILED, 4, ZV_PS_SOLID);
    EXPECT_EQ(FillPatternItems(kDrawOptRestricted | kDrawOptRestrictedTiles, tiled),
              (std::vector<int>{0, 1, 3, 4, 5, 6, 7, 9, 10, 12, 15, 17}));
    // The entries are style numbers in display order, so an index differs from a style: index 3 is
    // style 2, the dotted line.
    EXPECT_EQ(LineStyleItems(0, d), (std::vector<int>{5, 6, 1, 2, 3, 4}));
    EXPECT_EQ(LineStyleItems(kDrawOptRestricted, d), (std::vector<int>{5, 6, 2}));
}

// Every brush and pen the lists cannot show survives an OK without changes,
// and a change of the line alone keeps the brush.
TEST(DrawPage, UntouchedBrushAndPenAreKept) {
    // The last pattern number, 77, is larger than the full list's 60 entries.
    const DWORD styles[][2] = {{ZV_BS_SOLID, 0},   {ZV_BS_NULL, 0},   {ZV_BS_HATCHED, 3},
                               {ZV_BS_PATTERN, 9}, {ZV_BS_TILED, 12}, {ZV_BS_TILED2, 2},
                               {ZV_BS_PATTERN, 77}};
    for (auto s : styles) {
        SCOPED_TRACE(testing::Message() << "brush " << s[0] << "/" << s[1]);
        CDrawDlgData in = Data(s[0], s[1], ZV_PS_SOLID, 3);
        DrawPageModel m;
        m.Load(in, kDrawOptRestricted);
        // A fresh struct shows that Save writes style and hatch even when nothing was changed.
        CDrawDlgData out;
        m.Save(out);
        EXPECT_FALSE(out.m_bChanged);
        EXPECT_EQ(out.m_brushStyle, s[0]);
        EXPECT_EQ(out.m_brushHatch, s[1]);
        EXPECT_EQ(out.m_penStyle, DWORD(ZV_PS_SOLID));
        // Going from 3 to 2 sets the changed flag, which must not cause the brush to be rebuilt
        // from what the lists display.
        m.SetWidthText("2");
        m.Save(out);
        EXPECT_TRUE(out.m_bChanged);
        EXPECT_EQ(out.m_brushStyle, s[0]);
        EXPECT_EQ(out.m_brushHatch, s[1]);
        EXPECT_EQ(out.m_nWidth, 2);
    }
}

TEST(DrawPage, PatternAndFillExcludeEachOther) {
    DrawPageModel m;
    m.Load(Data(ZV_BS_SOLID, 0, ZV_PS_INSIDEFRAME), 0);
    // This choice is there to be displaced: picking a pattern puts the fill back to entry 0, and
    // the reverse holds further down.
    m.ChooseFill(4);
    m.ChoosePattern(7);
    EXPECT_EQ(m.FillIndex(), 0);
    CDrawDlgData out;
    m.Save(out);
    EXPECT_EQ(out.m_brushStyle, DWORD(ZV_BS_PATTERN));
    EXPECT_EQ(out.m_brushHatch, 7u);
    m.ChooseFill(3);
    EXPECT_EQ(m.PatternIndex(), 0);
    // The same model is saved twice, so the second result must reflect the latest choice and keep
    // nothing of pattern 7.
    m.Save(out);
    EXPECT_EQ(out.m_brushStyle, DWORD(ZV_BS_TILED));
    EXPECT_EQ(out.m_brushHatch, 3u);
}

TEST(DrawPage, WidthIsClampedAndWideLinesAreSolid) {
    // Widths run from 1 to 20, and text without a number counts as 1. The model starts at 5, which
    // no case expects, so ignored input would be noticed.
    struct {
        const char* text;
        int width;
    } cases[] = {{"25", 20}, {"0", 1}, {"  7", 7}, {"-3", 1}, {"abc", 1}, {"20", 20}};
    for (auto c : cases) {
        DrawPageModel m;
        m.Load(Data(ZV_BS_SOLID, 0, ZV_PS_INSIDEFRAME, 5), 0);
        m.SetWidthText(c.text);
        EXPECT_EQ(m.Width(), c.width) << c.text;
    }
    DrawPageModel m;
    m.Load(Data(ZV_BS_SOLID, 0, ZV_PS_INSIDEFRAME, 5), 0);
    m.ChooseLineStyle(3); // dotted: a dotted line is one wide
    EXPECT_EQ(m.Width(), 1);
    // A width above 1 cannot be dotted, so this changes the style as well as the width.
    m.SetWidthPosition(2);
    EXPECT_EQ(m.LineStyleIndex(), 1); // back to the inside-frame line
    CDrawDlgData out;
    m.Save(out);
    EXPECT_EQ(out.m_penStyle, DWORD(ZV_PS_INSIDEFRAME));
    EXPECT_EQ(out.m_nWidth, 2);
    // A style not in the list shows the first entry but stays when untouched.
    m.Load(Data(ZV_BS_SOLID, 0, 99), 0);
    EXPECT_EQ(m.LineStyleIndex(), 0);
    m.SetTransparent(TRUE);
    // Only the transparency was touched, so the unknown style 99 is written back instead of the
    // first entry that is displayed.
    m.Save(out);
    EXPECT_EQ(out.m_penStyle, 99u);
    EXPECT_TRUE(out.m_bTransparent);
}

TEST(ColorPage, ChangesAndTheDialogColourAreApplied) {
    CColorDlgData d;
    d.m_brushColor = RGB(255, 0, 0);
    d.m_penColor = RGB(0, 0, 0);
    d.m_backColor = RGB(255, 255, 255);
    d.m_brushLabel = 0; // no fill on this kind
    ColorPageModel m;
    m.Load(d);
    // With the brush group disabled, the pen is the group a dialog colour would go to at first.
    EXPECT_EQ(m.LastGroup(), ColorPageModel::kPen);
    m.SetColor(ColorPageModel::kBrush, RGB(1, 1, 1)); // disabled group: ignored
    EXPECT_FALSE(m.Changed());
    m.SetColor(ColorPageModel::kBack, RGB(0, 255, 0));
    // Goes to the group set last, the background, and replaces the green given just before.
    m.ApplyDialogColor(RGB(9, 8, 7));
    CColorDlgData out;
    m.Save(out);
    EXPECT_TRUE(out.m_bChanged);
    EXPECT_EQ(out.m_brushColor, RGB(255, 0, 0));
    EXPECT_EQ(out.m_backColor, RGB(9, 8, 7));
    EXPECT_EQ(out.m_penColor, RGB(0, 0, 0));
}

TEST(PositionPage, ValuesAndChangeBits) {
    CPosDlgData d;
    d.m_rect = CRect(100, 100, 300, 200);
    d.m_nRotation = 0;
    PosPageModel m;
    m.Load(d);
    CPosDlgData out;
    m.Save(out);
    EXPECT_EQ(out.m_nChanges, 0u);
    // Moving the left edge shifts the whole rectangle: the width stays 200, so the right edge goes
    // from 300 to 250.
    m.Apply(PosPageModel::kLeft, 50);
    EXPECT_EQ(m.Rect(), CRect(50, 100, 250, 200));
    // A new height keeps the top: 100 + 300 puts the bottom at 400.
    m.Apply(PosPageModel::kHeight, 300);
    EXPECT_EQ(m.Rect(), CRect(50, 100, 250, 400));
    m.SetRotation(1);
    m.Save(out);
    // The bits add up over several edits: moving or sizing accounts for one and rotation for the
    // other, 3 in total.
    EXPECT_EQ(out.m_nChanges, 3u);
    // Keeping the proportions of a 200 x 100 rectangle.
    m.Load(d);
    m.SetKeepAspect(TRUE);
    // Doubling the width to 400 doubles the height to 200, so the bottom lands at 300.
    m.Apply(PosPageModel::kWidth, 400);
    EXPECT_EQ(m.Rect(), CRect(100, 100, 500, 300));
    // The 2 to 1 ratio still holds: a height of 50 gives a width of 100.
    m.Apply(PosPageModel::kHeight, 50);
    EXPECT_EQ(m.Rect(), CRect(100, 100, 200, 150));
}

TEST(TileGrid, SelectionIsClamped) {
    TileGridModel g;
    // Ten items in 4 columns need three rows, but two are visible. Selecting item 9 in the last
    // row therefore scrolls down by one.
    g.SetItemCount(10, 4, 2, true);
    g.SetCurSel(-5);
    EXPECT_EQ(g.GetCurSel(), 0);
    g.SetCurSel(13);
    EXPECT_EQ(g.GetCurSel(), 9);
    EXPECT_EQ(g.ScrollRow(), 1);
    // An empty grid reports selection 0 although there is no such item, so the count has to be
    // checked before using it.
    TileGridModel empty;
    empty.SetCurSel(3);
    EXPECT_EQ(empty.GetCurSel(), 0);
    EXPECT_EQ(empty.KeyTarget(VK_DOWN), -1);
}

TEST(TileGrid, KeysFollowTheGrid) {
    TileGridModel g;
    // The rows are 0 to 3, 4 to 7 and 8 to 9. Left and right run on across row ends, down from 6
    // would need item 10, and a page key moves two rows, or 8 items.
    g.SetItemCount(10, 4, 3, true);
    struct {
        int from;
        UINT key;
        int to;
    } cases[] = {{9, VK_DOWN, -1}, {5, VK_DOWN, 9},  {6, VK_DOWN, -1}, {1, VK_UP, -1},
                 {6, VK_UP, 2},    {0, VK_LEFT, -1}, {3, VK_RIGHT, 4}, {9, VK_RIGHT, -1},
                 {5, VK_HOME, 0},  {2, VK_END, 9},   {9, VK_PRIOR, 1}, {1, VK_NEXT, 9}};
    for (auto c : cases) {
        g.SetCurSel(c.from);
        EXPECT_EQ(g.KeyTarget(c.key), c.to) << c.from << " key " << c.key;
    }
}

TEST(TileGrid, HitTestNeverDividesByZero) {
    TileGridModel g;
    g.SetItemCount(10, 4, 3, true);
    // An area of 80 by 60 with 4 columns and 3 rows makes cells of 20 by 20, so the point 25, 25
    // is row 1, column 1: item 5.
    EXPECT_EQ(g.HitTest(0, 0, 80, 60), 0);
    EXPECT_EQ(g.HitTest(79, 59, 80, 60), -1); // row 2 column 3: item 11 does not exist
    EXPECT_EQ(g.HitTest(25, 25, 80, 60), 5);
    EXPECT_EQ(g.HitTest(5000, 5, 80, 60), 3); // clamped to the last column
    EXPECT_EQ(g.HitTest(1, 1, 0, 0), 5);      // an empty client area: one-pixel cells
    // Negative coordinates are a miss, unlike those too far right, which are clamped.
    EXPECT_EQ(g.HitTest(-1, 3, 80, 60), -1);
}

TEST(TileGrid, TextsAndPointerWideData) {
    TileGridModel g;
    g.SetItemCount(3, 3, 1, true);
    g.SetItemText(0, "Beta");
    g.SetItemText(1, "alpha");
    g.SetItemText(2, "Gamma");
    EXPECT_EQ(g.SelectString(0, "ALPHA"), 1);
    // Index 0 is also a valid item, so only the returned -1 tells that nothing matched.
    EXPECT_EQ(g.SelectString(0, "delta"), -1);
    EXPECT_EQ(g.GetCurSel(), 0);
    g.SortItems(3);
    EXPECT_EQ(std::string(g.GetItemText(0).c_str()), "alpha");
    // Too large for 32 bits, so an item's data must be stored at pointer width where pointers have
    // 64.
    const std::uintptr_t wide = std::uintptr_t(0x123456789ABCULL);
    g.SetItemData(2, wide);
    EXPECT_EQ(g.GetItemData(2), wide);
    g.SetItemData(7, 1); // beyond the count: ignored
    EXPECT_EQ(g.GetItemData(7), 0u);
}

TEST(ColorPalette, CustomColoursAndLoading) {
    COLORREF custom[16];
    // Three distinct reds, with white in the other slots until one is marked empty.
    for (int i = 0; i < 16; ++i)
        custom[i] = i < 3 ? RGB(10 * i + 1, 0, 0) : RGB(255, 255, 255);
    custom[3] = 0xFFFFFFFFu; // an empty slot
    ColorPaletteModel m;
    m.Refresh(custom);
    // Only the three reds are added to the palette's own 16 colours; the empty slot is skipped.
    EXPECT_EQ(m.GetCount(), 19); // white is in the palette already
    m.SelectColor(RGB(1, 2, 3));
    // A colour not in the list is appended, here after indexes 0 to 18.
    EXPECT_EQ(m.GetCurSel(), 19);
    // Rebuilding the list must not lose the selected colour, even though it is not among the
    // custom ones.
    m.Refresh(custom);
    EXPECT_EQ(m.CurrentColor(), RGB(1, 2, 3));
    // Greys: no custom colours.
    m.SetPaletteMode(1);
    m.Refresh(custom);
    EXPECT_EQ(m.GetCount(), 17);
    EXPECT_EQ(m.GetColor(1), RGB(0xDF, 0xDF, 0xDF));
    // Home selects white in both palettes; moves out of range change nothing.
    for (int mode : {0, 1}) {
        m.SetPaletteMode(mode);
        m.SetCurSel(5);
        EXPECT_TRUE(m.OnKey(VK_HOME));
        EXPECT_EQ(m.CurrentColor(), RGB(255, 255, 255));
        EXPECT_FALSE(m.OnKey(VK_UP));
    }
}

TEST(ColorPalette, PopupStaysOnTheButtonsScreen) {
    // The screen starts at x 1920, so limits measured from 0 would give wrong places.
    const CRect second(1920, 0, 3840, 1080);
    CPoint at;
    ColorPopupPlacement(CRect(2000, 100, 2060, 122), CSize(140, 120), second, at);
    EXPECT_EQ(at, CPoint(2000, 122));
    // Below the button the popup would end at 1022 + 120 = 1142, past 1080, so it goes to 1000 -
    // 120.
    ColorPopupPlacement(CRect(2000, 1000, 2060, 1022), CSize(140, 120), second, at);
    EXPECT_EQ(at, CPoint(2000, 880)); // above the button near the bottom
    // From 3800 it would reach 3940, so its left edge moves back to 3840 - 140.
    ColorPopupPlacement(CRect(3800, 100, 3830, 122), CSize(140, 120), second, at);
    EXPECT_EQ(at, CPoint(3700, 122)); // ends at that screen's right edge
}

} // namespace
