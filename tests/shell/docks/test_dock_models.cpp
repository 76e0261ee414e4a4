// The docks' logic without windows: which panels fit and show, the
// check-box and drag-reorder lists, the object palette's order and profile,
// and the panels' values.
#include "document/label/measure_unit.h"
#include "platform/framework/winapp.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/docks/dock_models.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::array<int, kDockPanelCount> Widths() {
    return {250, 232, 184, 252, 200, 150};
}

PropertyDockModel Dock(bool docked = true) {
    PropertyDockModel m;
    m.SetSizes(CSize(24, 22), Widths(), 86);
    m.SetDocked(docked);
    return m;
}

TEST(PropertyDock, AutoRegulationSwitchesOffWhatDoesNotFit) {
    PropertyDockModel m = Dock();
    // Six offered buttons: two columns, (24 + 1) * 2 + 11 = 61 before the panels.
    m.Toggle(0, true, 2000);
    m.Toggle(1, true, 2000);
    m.Toggle(3, true, 2000);
    EXPECT_TRUE(m.Shown(0) && m.Shown(1) && m.Shown(3));
    // A narrow frame: the text panel (252) alone fits in 400, the others to
    // its right in index order no longer do.
    m.Toggle(3, true, 400);
    EXPECT_TRUE(m.Shown(3));
    EXPECT_FALSE(m.Shown(1));
    // A panel that alone does not fit stays off.
    m.Toggle(0, true, 300);
    EXPECT_FALSE(m.Shown(0));
    // Without AutoRegulation everything the user asks for is shown.
    m.SetAutoRegulation(FALSE);
    m.Toggle(0, true, 300);
    m.Toggle(1, true, 300);
    EXPECT_TRUE(m.Shown(0) && m.Shown(1));
}

TEST(PropertyDock, FloatingShowsOnePanel) {
    PropertyDockModel m = Dock();
    for (int i : {1, 2, 4})
        m.Toggle(i, true, 5000);
    m.SetDocked(false);
    EXPECT_TRUE(m.Shown(1));
    EXPECT_FALSE(m.Shown(2) || m.Shown(4));
    m.Toggle(4, true, 5000);
    EXPECT_TRUE(m.Shown(4));
    EXPECT_FALSE(m.Shown(1));
    m.SetDocked(true);
    EXPECT_TRUE(m.Shown(4)); // docking again keeps the one panel
}

TEST(PropertyDock, LayoutOfButtonsAndPanels) {
    PropertyDockModel m = Dock();
    m.Toggle(0, true, 5000);
    m.Toggle(4, true, 5000);
    std::array<DockPanelPlace, kDockPanelCount> places;
    CSize size = m.Layout(places);
    EXPECT_EQ(places[0].button, CPoint(6, 6));
    EXPECT_EQ(places[2].button, CPoint(6, 6 + 2 * 24));
    EXPECT_EQ(places[3].button, CPoint(6 + 25, 6));
    EXPECT_EQ(places[0].panel, CPoint(2 * 24 + 9, 6));
    EXPECT_EQ(places[4].panel, CPoint(2 * 24 + 9 + 252, 6));
    EXPECT_EQ(size, CSize(57 + 252 + 202 + 1, 86));
    // Three offered buttons: one column.
    m.SetOffered({0, 1, 1, 0, 1, 0});
    m.Layout(places);
    EXPECT_FALSE(places[0].visible);
    EXPECT_EQ(places[4].panel, CPoint(24 + 8, 6));
    EXPECT_FALSE(places[0].buttonVisible);
    // No panel offered: an empty bar; WM_PANEL_SHOW of an unoffered panel does nothing.
    m.SetOffered({0, 0, 0, 0, 0, 0});
    EXPECT_EQ(m.Layout(places), CSize(6, 0));
    EXPECT_FALSE(m.Show(2, 5000));
}

TEST(CheckList, ClicksSpaceAndItemData) {
    CheckListModel m;
    for (int i = 0; i < 4; ++i)
        m.InsertItem(i, "row", i);
    m.Rows()[1].data = 2; // above 0 counts as checked
    EXPECT_TRUE(m.Checked(1));
    m.Click(1);
    EXPECT_FALSE(m.Checked(1));
    m.Click(0);
    EXPECT_TRUE(m.Checked(0));
    m.Rows()[2].selected = m.Rows()[3].selected = true;
    m.Space();
    EXPECT_TRUE(m.Checked(2) && m.Checked(3));
    m.Space();
    EXPECT_FALSE(m.Checked(2) || m.Checked(3));
    m.Click(9); // no such row
}

PaletteArrays Palette() {
    PaletteArrays p;
    p.availability = {1, 1, 0, 1, 1, 1, 1}; // kind 2 unavailable
    p.order = {0, 1, 2, 3, 4, 5, 6};
    p.checks = {1, 0, 1, 1, 0, 1, 1};
    return p;
}

std::vector<CString> Names() {
    return {"a", "b", "c", "d", "e", "f", "g"};
}

TEST(DragList, DragReordersAndReadBackKeepsHiddenPositions) {
    DragListModel m;
    PaletteArrays p = Palette();
    m.Fill(p, Names());
    ASSERT_EQ(m.Rows().size(), 6u); // kind 2 not listed
    EXPECT_FALSE(m.Checked(1));
    // The first of the rows dragged onto the fourth.
    m.Drop(0, 3);
    std::vector<int> images;
    for (const PaletteRow& r : m.Rows())
        images.push_back(r.image);
    EXPECT_EQ(images, (std::vector<int>{1, 3, 4, 0, 5, 6}));
    m.Drop(2, -1); // released outside the list
    m.Click(0);    // kind 1 checked now
    m.ReadBack(p);
    EXPECT_EQ(p.order, (std::vector<int>{1, 3, 2, 4, 0, 5, 6}));
    EXPECT_EQ(p.checks, (std::vector<BYTE>{1, 1, 1, 0, 1, 1, 1}));
}

TEST(DragList, FirstOfFiveOntoFourth) {
    DragListModel m;
    for (int i = 0; i < 5; ++i)
        m.InsertItem(i, "r", i + 1);
    m.MoveItem(0, 3);
    std::vector<int> images;
    for (const PaletteRow& r : m.Rows())
        images.push_back(r.image);
    EXPECT_EQ(images, (std::vector<int>{2, 3, 4, 1, 5}));
    m.MoveItem(3, 0);
    images.clear();
    for (const PaletteRow& r : m.Rows())
        images.push_back(r.image);
    EXPECT_EQ(images, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(ObjectPalette, NaturalOrderWithoutProfileAndUnavailableKinds) {
    ObjectPaletteModel m;
    std::array<BYTE, kBuiltinKinds> available{0, 1, 1, 0, 1, 1, 1};
    std::vector<CString> names(Names());
    m.Load(nullptr, available, names);
    EXPECT_EQ(m.Items(), (std::vector<int>{1, 2, 4, 5, 6}));
    m.MoveItem(0, 2);
    EXPECT_EQ(m.Items(), (std::vector<int>{2, 4, 1, 5, 6}));
    std::vector<BYTE> show;
    std::vector<int> order;
    m.GetOrder(show, order);
    // Unavailable positions keep their entries.
    EXPECT_EQ(order, (std::vector<int>{0, 2, 4, 3, 1, 5, 6}));
    EXPECT_EQ(m.AddOleClass("{00000000-0000-0000-0000-000000000001}", "Sheet"), 5);
    EXPECT_EQ(m.AddOleClass("{00000000-0000-0000-0000-000000000001}", "Sheet"), -1);
    EXPECT_EQ(m.Items().back(), 7);
    EXPECT_EQ(std::string(m.Caption(7).c_str()), "Sheet");
    EXPECT_EQ(ObjectPaletteModel::CommandOf(0), UINT(ID_INSERT_BARCODE));
    EXPECT_EQ(ObjectPaletteModel::CommandOf(7), 0u);
}

TEST(ObjectPalette, RemovingAClassRenumbersTheClassesAfterIt) {
    ObjectPaletteModel m;
    std::array<BYTE, kBuiltinKinds> available;
    available.fill(1);
    m.Load(nullptr, available, Names());
    const CString first = "{00000000-0000-0000-0000-000000000001}";
    const CString second = "{00000000-0000-0000-0000-000000000002}";
    m.AddOleClass(first, "First");
    m.AddOleClass(second, "Second");
    m.MoveItem(8, 0); // the second class first
    m.SetDimmed(8, true);
    EXPECT_FALSE(m.RemoveOleClass(2)) << "a built-in kind";
    EXPECT_FALSE(m.RemoveOleClass(9)) << "no such class";
    ASSERT_TRUE(m.RemoveOleClass(7));
    EXPECT_EQ(m.Items(), (std::vector<int>{7, 0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(m.ClassOf(7), second);
    EXPECT_EQ(std::string(m.Caption(7).c_str()), "Second");
    EXPECT_TRUE(m.Dimmed(7));
    std::vector<BYTE> show;
    std::vector<int> order;
    m.GetOrder(show, order);
    EXPECT_EQ(order.size(), 8u);
    EXPECT_EQ(show.size(), 8u);
}

TEST(ObjectPalette, ClassIdTexts) {
    unsigned char id[16] = {};
    ASSERT_TRUE(ParseClassIdText("{00020820-0000-0000-C000-00000000004a}", id));
    const unsigned char expected[16] = {0x20, 0x08, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                        0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x4A};
    EXPECT_EQ(std::memcmp(id, expected, 16), 0);
    for (const char* bad :
         {"", "{00020820-0000-0000-C000-00000000004}", "00020820-0000-0000-C000-00000000004A00",
          "{00020820+0000-0000-C000-00000000004A}", "{0002082G-0000-0000-C000-00000000004A}"}) {
        unsigned char out[16] = {7};
        EXPECT_FALSE(ParseClassIdText(bad, out)) << bad;
        EXPECT_EQ(out[0], 7) << bad;
    }
}

TEST(PagePanel, ModesAndLimits) {
    EXPECT_EQ(GetPagePanelMode(0, 0, 0x4), 12);
    EXPECT_EQ(GetPagePanelMode(5, 10, 0x4), 12);
    EXPECT_EQ(GetPagePanelMode(5, 2, 0x4), 12);
    EXPECT_EQ(GetPagePanelMode(5, 1, 0x0), 8);
    EXPECT_EQ(GetPagePanelMode(5, 1, 0x4), 4);
    // A printer model that reports no resolution never divides by zero.
    EXPECT_EQ(PagePanelMaxLength(10000, 0), 28342);
    EXPECT_EQ(PagePanelMaxLength(0, 360), 28342);
    EXPECT_EQ(PagePanelMaxLength(3600, 360), 7200);
    // Typed lengths: zero and negative lengths are refused, margins may be 0.
    const int mm = 0;
    EXPECT_EQ(ParsePanelLength("0", mm, 1000, true), 1000);
    EXPECT_EQ(ParsePanelLength("-5", mm, 1000, true), 1000);
    EXPECT_EQ(ParsePanelLength("", mm, 1000, true), 1000);
    EXPECT_EQ(ParsePanelLength("abc", mm, 1000, true), 1000);
    // An inch as the user's locale writes it.
    EXPECT_EQ(ParsePanelLength(QLocale().toString(25.4).toUtf8().constData(), mm, 1000, true), 720);
    EXPECT_EQ(ParsePanelLength("0", mm, 100, false), 0);
    EXPECT_EQ(ParsePanelLength("-1", mm, 100, false), 100);
}

TEST(FontPanel, PointSizesAreBoundedAndEchoesOfANewSelectionShow) {
    FontPanelModel m;
    struct {
        const char* text;
        DWORD point;
    } cases[] = {{"12", 120}, {"0", 1}, {"-4", 1}, {"5000", kMaxPanelPoint}, {"x", kMaxPanelPoint}};
    for (auto c : cases) {
        EXPECT_EQ(m.ApplyPointText(c.text), 2u);
        EXPECT_EQ(m.State().point, c.point) << c.text;
    }
    int objectA = 0, objectB = 0;
    FontPanelState old;
    old.point = 100;
    m.ShowState(old, &objectA);
    m.ApplyPointText("12");
    m.StartEchoGuard();
    // The echo of the old size from the same object is ignored ...
    EXPECT_FALSE(m.ShowState(old, &objectA));
    EXPECT_EQ(m.State().point, 120u);
    // ... but a report after a click on another object is shown at once.
    m.ApplyPointText("14");
    m.StartEchoGuard();
    FontPanelState other;
    other.face = "Other";
    other.point = 300;
    EXPECT_TRUE(m.ShowState(other, &objectB));
    EXPECT_EQ(m.State().point, 300u);
    // Underline: a click on the checked button removes it.
    EXPECT_EQ(m.ClickUnderline(1, true), 32u);
    EXPECT_EQ(m.State().underline, 1u);
    m.ClickUnderline(1, false);
    EXPECT_EQ(m.State().underline, 0u);
    EXPECT_EQ(m.SetStyle(true, true), 4u);
    EXPECT_EQ(m.State().style, 3u);
    m.ClickEffect(4, true);
    EXPECT_EQ(m.State().effect, 4u);
}

TEST(TextPanel, PitchesAreClamped) {
    TextPanelModel m;
    EXPECT_EQ(m.ApplyCharPitch("300", 1), 4u);
    EXPECT_EQ(m.State().charPitch, 300);
    m.ApplyLinePitch("250", 0);
    EXPECT_EQ(m.State().linePitch, 100);
    m.ApplyLinePitch("Normal", 0);
    EXPECT_EQ(m.State().linePitch, 0);
    EXPECT_EQ(m.LinePreset(), 1);
    m.ApplyCharPitch("-200", -1);
    EXPECT_EQ(m.State().charPitch, -100);
    EXPECT_EQ(m.SetLinePreset(-25), 8u);
    EXPECT_EQ(m.LinePreset(), 0);
}

TEST(DatabasePanel, PositionNeverPassesTheCount) {
    EXPECT_EQ(std::string(DatabasePositionText(24, 25).c_str()), "25/25");
    EXPECT_EQ(std::string(DatabasePositionText(30, 25).c_str()), "25/25");
    EXPECT_EQ(std::string(DatabasePositionText(0, 0).c_str()), "");
}

} // namespace
