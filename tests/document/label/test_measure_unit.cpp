// Unit conversions, locale formatting and parsing of typed lengths.
#include "document/label/measure_unit.h"
#include "platform/core/editor_services.h"
#include "platform/core/services.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <clocale>

namespace {

// Checks the conversion between whole-number lengths at 720 to the inch and what a user sees:
// text, display values and spin positions in inches, millimetres or points. The fixture starts
// each test with British separators and its own editor services, whose strings a test can fill to
// replace a unit text. The Unit helper fixes unit and resolution, which keeps its cases
// independent of the application's display unit. Default locale, display unit and C library locale
// are process-wide, so they are put back after use.
class MeasureUnitTest : public ::testing::Test {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        SetEditorServices(&env);
    }
    void TearDown() override {
        QLocale::setDefault(QLocale::c());
        SetAppDisplayUnit(ZV_UNIT_MM);
    }
    static CMeasureUnit Unit(int unit) {
        CMeasureUnit u;
        u.Set(unit, 720);
        return u;
    }
    zv::ScopedServices m_services;
    CEditorServices env;
};

// 720 units are 25.4 mm and show as 25, while inches and points keep a needed decimal: 5 units are
// 0.5 pt. One unit below zero is about -0.035 mm and must show as 0 without a minus sign.
TEST_F(MeasureUnitTest, FormatTrimsZerosPerUnit) {
    struct Case {
        int unit, value;
        const char* text;
    } cases[] = {
        {ZV_UNIT_INCH, 720, "1"},          {ZV_UNIT_MM, 720, "25"},
        {ZV_UNIT_POINT, 720, "72"},        {ZV_UNIT_INCH, 360, "0.5"},
        {ZV_UNIT_INCH, 9000, "12.5"},      {ZV_UNIT_POINT, 5, "0.5"},
        {ZV_UNIT_INCH, -360, "-0.5"},      {ZV_UNIT_MM, 0, "0"},
        {ZV_UNIT_INCH, 888840, "1,234.5"}, {ZV_UNIT_MM, -1, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_STREQ(Unit(c.unit).Format(c.value, FALSE).c_str(), c.text);
    }
}

TEST_F(MeasureUnitTest, FormatUsesTheLocaleSeparatorsAndUnitTexts) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_STREQ(Unit(ZV_UNIT_INCH).Format(888840, FALSE).c_str(), "1.234,5");
    EXPECT_STREQ(Unit(ZV_UNIT_INCH).Format(360, TRUE).c_str(), "0,5 in");
    env.strings[CMeasureUnit::IDS_UNIT_MM] = "%s Millimeter";
    EXPECT_STREQ(Unit(ZV_UNIT_MM).Format(720, TRUE).c_str(), "25 Millimeter");
    // A resource text that is not a one-number format is not used as one.
    env.strings[CMeasureUnit::IDS_UNIT_POINT] = "%s %s pt";
    // Two placeholders with one number to fill them would make the formatter read an argument that
    // was not passed, so the built-in text is used.
    EXPECT_STREQ(Unit(ZV_UNIT_POINT).Format(720, TRUE).c_str(), "72 pt");
}

TEST_F(MeasureUnitTest, ParseTable) {
    struct Case {
        bool german;
        int unit;
        const char* text;
        // The old value comes back when the text is refused. Otherwise the text is converted and
        // rounded: 25 mm is 25 * 720 / 25.4 = 708.66, so 709. The last accepted inch count gives
        // 2982616 * 720 = 2147483520; one inch more exceeds a 32-bit int.
        int old, expected;
    } cases[] = {
        {false, ZV_UNIT_INCH, "1", 720, 720}, // equals the old value as shown
        {false, ZV_UNIT_MM, "25", 720, 709},  // 25 differs from 25.4
        {false, ZV_UNIT_MM, "12 mm", 0, 340},
        {false, ZV_UNIT_POINT, "  7.5pt", 0, 75},
        {false, ZV_UNIT_INCH, "1,000", 0, 720000}, // thousands separators dropped
        {false, ZV_UNIT_INCH, "-0.5", 0, -360},
        {true, ZV_UNIT_MM, "1.234,5", 0, 34994},
        {true, ZV_UNIT_MM, "12 mm", 0, 340},
        // Refused input keeps the old value.
        {false, ZV_UNIT_MM, "", 123, 123},
        {false, ZV_UNIT_MM, "   ", 123, 123},
        {false, ZV_UNIT_MM, "abc", 123, 123},
        {false, ZV_UNIT_MM, "1e12", 123, 123},
        {false, ZV_UNIT_INCH, "-1e12", 123, 123},
        {false, ZV_UNIT_POINT, "1e400", 123, 123},
        {false, ZV_UNIT_INCH, "2982617", 123, 123}, // beyond the internal range
        {false, ZV_UNIT_INCH, "2982616", 123, 2147483520},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QLocale::setDefault(c.german ? QLocale(QLocale::German, QLocale::Germany)
                                     : QLocale(QLocale::English, QLocale::UnitedKingdom));
        EXPECT_EQ(Unit(c.unit).Parse(c.text, c.old), c.expected);
    }
}

TEST_F(MeasureUnitTest, ParseAndFormatDoNotDependOnTheCLibraryLocale) {
    // A Qt program hands the user's locale to the C library; the separators
    // come from QLocale alone, and numbers convert the same either way.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    struct Case {
        bool german;
        const char* text;
        int expected;
        const char* shown;
    } cases[] = {
        {true, "7,5", 75, "7,5 pt"},
        {true, "1.234,5", 12345, "1.234,5 pt"},
        {false, "7.5", 75, "7.5 pt"},
        {false, "1,234.5", 12345, "1,234.5 pt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QLocale::setDefault(c.german ? QLocale(QLocale::German, QLocale::Germany)
                                     : QLocale(QLocale::English, QLocale::UnitedKingdom));
        EXPECT_EQ(Unit(ZV_UNIT_POINT).Parse(c.text, 0), c.expected);
        EXPECT_STREQ(Unit(ZV_UNIT_POINT).Format(c.expected, TRUE).c_str(), c.shown);
    }
    // The C library locale belongs to the whole process, so later tests would inherit the German
    // one.
    std::setlocale(LC_ALL, "C");
}

TEST_F(MeasureUnitTest, ConversionsAndSpinSteps) {
    EXPECT_DOUBLE_EQ(Unit(ZV_UNIT_MM).ToDisplay(720), 25.4);
    EXPECT_DOUBLE_EQ(Unit(ZV_UNIT_POINT).ToDisplay(725), 72.5);
    EXPECT_EQ(Unit(ZV_UNIT_MM).FromDisplay(25.4), 720);
    // Values beyond the int range stop at its ends instead of overflowing.
    EXPECT_EQ(Unit(ZV_UNIT_INCH).FromDisplay(1e12), INT32_MAX);
    EXPECT_EQ(Unit(ZV_UNIT_INCH).FromDisplay(-1e12), INT32_MIN);
    // One spin step is a whole point, 10 units, while in inches a step is a tenth, 72 units.
    EXPECT_EQ(Unit(ZV_UNIT_POINT).FromSpin(3, 1) - Unit(ZV_UNIT_POINT).FromSpin(3, 0), 10);
    EXPECT_EQ(Unit(ZV_UNIT_INCH).FromSpin(1, 0), 72);
    for (int p = 0; p < 10; ++p) {
        int step = Unit(ZV_UNIT_MM).FromSpin(p, 1) - Unit(ZV_UNIT_MM).FromSpin(p, 0);
        // A millimetre is 28.35 units and positions are rounded, so steps vary: 1 mm is 28 and 2
        // mm is 57, a step of 29.
        EXPECT_TRUE(step == 28 || step == 29) << step;
    }
    EXPECT_EQ(Unit(ZV_UNIT_MM).ToSpin(7200), 254);
}

TEST_F(MeasureUnitTest, DisplayUnitFollowsTheLocaleForPoints) {
    SetAppDisplayUnit(ZV_UNIT_POINT);
    EXPECT_EQ(GetDisplayUnit(TRUE), ZV_UNIT_POINT);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(GetDisplayUnit(FALSE), ZV_UNIT_INCH);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Asked with FALSE, points give way to the unit of the locale: inches for the United States,
    // millimetres for Germany.
    EXPECT_EQ(GetDisplayUnit(FALSE), ZV_UNIT_MM);
    SetAppDisplayUnit(ZV_UNIT_INCH);
    // Only the points setting follows the locale; inches stay inches under German settings.
    EXPECT_EQ(GetDisplayUnit(FALSE), ZV_UNIT_INCH);
    EXPECT_EQ(CMeasureUnit().GetUnit(), ZV_UNIT_INCH);
}

} // namespace
