// Zoom steps, the ruler scale, profile value formats and the window
// placement value: the small rules the label windows are built on.
#include "platform/registry/profile.h"
#include "shell/mainfrm.h"
#include "shell/profile.h"
#include "shell/ruler.h"
#include "shell/zoom.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

// Runs tables of values and edge cases through small helper functions and compares the results
// with exact numbers. The zoom and ruler tests are plain calculations, with the scale that
// ComputeRulerScale returns passed on to RulerTickOffset. The profile test works through the
// shared AfxGetProfile() object, so its steps build on each other: an entry is read while missing,
// then written, then read back. The last test reads the real screen geometry and so needs an
// application object.
TEST(ZoomSteps, NextAndPreviousStep) {
    struct Case {
        int zoom;
        // -1 means there is no step in that direction. A value close to a step counts as that
        // step: 259 goes up to 500 and has nothing below it, just like 250.
        int larger, smaller;
    } cases[] = {
        {1000, 1250, 750}, {1875, 2000, 1500}, {4000, -1, 3000}, {250, 500, -1},
        {259, 500, -1},    {3999, 4000, 3000}, {0, 250, -1},     {100000, -1, 4000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NextZoomStep(c.zoom, true), c.larger) << c.zoom;
        EXPECT_EQ(NextZoomStep(c.zoom, false), c.smaller) << c.zoom;
    }
    EXPECT_EQ(ZoomStepIndex(1000), 3);
    EXPECT_EQ(ZoomStepIndex(1009), 3) << "tenths of a step still select it";
    // 1875 lies between the steps 1500 and 2000 and is near neither, so it has no index, although
    // NextZoomStep still finds both neighbours.
    EXPECT_EQ(ZoomStepIndex(1875), -1);
    EXPECT_FALSE(IsUsableZoom(0, 1000));
    EXPECT_FALSE(IsUsableZoom(1000, -5));
}

TEST(RulerScale, ThinsOutUntilTicksAreFourPixelsApart) {
    // 100 % on 96 dpi: one tick per millimetre is 3.78 px, so every 10 mm...
    RulerScale mm100 = ComputeRulerScale(0, 1000, 96);
    EXPECT_EQ(mm100.step, 1) << "MulDiv rounds 3.78 up to 4";
    RulerScale mm25 = ComputeRulerScale(0, 250, 96);
    // At 25 % a millimetre is 0.94 px, too dense for one tick each; ten of them give 9.4 px.
    EXPECT_EQ(mm25.step, 10);
    EXPECT_STREQ(mm25.unit->abbreviation, "mm");
    // Labels every 50 mm: the medium interval (5) with a step above 1.
    EXPECT_EQ(mm25.unit->mediumInterval * mm25.step, 50);
    RulerScale in25 = ComputeRulerScale(1, 250, 96);
    // Compares addresses, so GetRulerUnit must return a reference to the same entry on every call.
    // At 25 % a sixteenth of an inch is 1.5 px and a tenth 2.4 px; ten tenths give 24 px.
    EXPECT_EQ(in25.unit, &GetRulerUnit(3)) << "the inch scale switches to tenths";
    EXPECT_EQ(in25.step, 10);
    RulerScale in100 = ComputeRulerScale(1, 1000, 96);
    EXPECT_EQ(in100.unit, &GetRulerUnit(1));
    EXPECT_EQ(in100.step, 1);
    RulerScale pt = ComputeRulerScale(2, 1000, 96);
    EXPECT_EQ(pt.step, 10);
    // A zoom or density of 0 gives no ticks instead of an endless loop.
    EXPECT_EQ(ComputeRulerScale(0, 0, 96).step, 0);
    EXPECT_EQ(ComputeRulerScale(0, 1000, 0).step, 0);
    EXPECT_EQ(ComputeRulerScale(0, -10, 96).step, 0);
    // The smallest positive zoom and density must still end in a real step, however many units it
    // spans.
    EXPECT_GT(ComputeRulerScale(0, 1, 1).step, 0);
}

TEST(RulerScale, TickOffsetsRoundUp) {
    RulerScale mm = ComputeRulerScale(0, 1000, 96);
    // 10 mm at 96 dpi = 37.795 px: ceil gives 38.
    EXPECT_EQ(RulerTickOffset(mm, 10, 1000, 96), 38);
    EXPECT_EQ(RulerTickOffset(mm, 0, 1000, 96), 0);
    RulerScale in = ComputeRulerScale(1, 1000, 96);
    // The product is exact here, so rounding up must not add a pixel.
    EXPECT_EQ(RulerTickOffset(in, 16, 1000, 96), 96) << "16 sixteenths are one inch";
}

TEST(ProfileValues, ParseIntList) {
    struct Case {
        const char* text;
        // skip counts the leading fields to pass over and count the numbers to store: skipping 2
        // of "5,6,7,8" starts at 7, skipping 5 runs past the end and gives zeros.
        int skip, count;
        std::vector<int> want;
    } cases[] = {
        {"1,2", 0, 4, {1, 2, 0, 0}},
        {"5,6,7,8", 2, 2, {7, 8}},
        {"5,6,7,8", 5, 2, {0, 0}},
        {" -3, x,+4", 0, 3, {-3, 0, 4}},
        {"", 0, 2, {0, 0}},
        // Double-byte characters are stepped whole.
        {"\x82\xA0,12", 0, 2, {0, 12}},
    };
    for (const Case& c : cases) {
        // The 99s reveal any slot that ParseIntList leaves unwritten, since missing fields must
        // come back as 0.
        std::vector<int> got(size_t(c.count), 99);
        ParseIntList(c.text, got.data(), c.skip, c.count);
        EXPECT_EQ(got, c.want) << c.text << " skip " << c.skip;
    }
}

TEST(ProfileValues, RectanglesAndColours) {
    AfxGetProfile().SetRegistryKey("Vantrel");
    AfxGetProfile().SetApplicationName("Zelvo Editor");
    RECT r{9, 9, 9, 9};
    // A missing entry returns false and leaves the caller's rectangle alone, hence the 9 below.
    EXPECT_FALSE(GetProfileRect("Test", "Rect", r));
    EXPECT_EQ(r.left, 9);
    AfxGetProfile().WriteProfileString("Test", "Rect", "1,2");
    EXPECT_TRUE(GetProfileRect("Test", "Rect", r));
    // A short list still succeeds, and the fields it lacks become 0 instead of keeping the old 9.
    EXPECT_EQ(CRect(r), CRect(1, 2, 0, 0));
    EXPECT_TRUE(WriteProfileRect("Test", "Rect", CRect(-1, 2, 300, 400)));
    EXPECT_EQ(AfxGetProfile().GetProfileString("Test", "Rect"), "-1,2,300,400");

    EXPECT_EQ(GetProfileColor("Test", "Colour", RGB(1, 2, 3)), RGB(1, 2, 3));
    AfxGetProfile().WriteProfileString("Test", "Colour", "255");
    // A single number sets red only; green and blue become 0.
    EXPECT_EQ(GetProfileColor("Test", "Colour", 0), RGB(255, 0, 0));
    AfxGetProfile().WriteProfileString("Test", "Colour", "256,511,7");
    EXPECT_EQ(GetProfileColor("Test", "Colour", 0), RGB(0, 255, 7)) << "low 8 bits";
    EXPECT_TRUE(WriteProfileColor("Test", "Colour", RGB(10, 20, 30)));
    EXPECT_EQ(AfxGetProfile().GetProfileString("Test", "Colour"), "10,20,30");

    // An empty user value falls back to the machine-wide one.
    AfxGetProfile().WriteProfileString("Settings", "DefPrn", "");
    WriteMachineProfileString("Settings", "DefPrn", "Shared Printer");
    EXPECT_EQ(GetProfileStringEx(nullptr, "DefPrn", "none"), "Shared Printer");
}

TEST(WindowPlacement, AllTenNumbersOrNothing) {
    WINDOWPLACEMENT wp{};
    wp.flags = 2;
    wp.showCmd = 3;
    wp.ptMinPosition = {-1, -1};
    wp.ptMaxPosition = {-1, -1};
    wp.rcNormalPosition = {10, 20, 810, 620};
    CString text = FormatWindowPlacement(wp);
    // The order is flags, showCmd, minimum x and y, maximum x and y, then left, top, right and
    // bottom.
    EXPECT_EQ(text, "2,3,-1,-1,-1,-1,10,20,810,620");
    WINDOWPLACEMENT back{};
    ASSERT_TRUE(ParseWindowPlacement(text, back));
    EXPECT_EQ(CRect(back.rcNormalPosition), CRect(10, 20, 810, 620));
    EXPECT_EQ(back.showCmd, 3u);
    // Nine numbers, none, words and eleven numbers are all refused.
    for (const char* bad :
         {"2,3,-1,-1,-1,-1,10,20,810", "", "a,b,c", "2,3,-1,-1,-1,-1,10,20,810,620,7"})
        EXPECT_FALSE(ParseWindowPlacement(bad, back)) << bad;
}

TEST(WindowPlacement, APlacementOffEveryScreenComesBack) {
    // QApplication keeps references to argc and argv, so both must outlive this function.
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    // Qt allows one application object per process, so an existing one is reused.
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);
    QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    CRect on(screen.left() + 10, screen.top() + 10, screen.left() + 400, screen.top() + 300);
    EXPECT_EQ(FitToScreens(on), on);
    CRect gone(screen.right() + 5000, 100, screen.right() + 5800, 700);
    CRect fitted = FitToScreens(gone);
    EXPECT_TRUE(QRect(fitted.left, fitted.top, fitted.Width(), fitted.Height()).intersects(screen));
    // The 800 px width survives unless the screen itself is narrower.
    EXPECT_EQ(fitted.Width(), std::min(800, screen.width()));
}
