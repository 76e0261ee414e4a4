// Numbers and error texts in the C form whatever locale the C library runs
// under (a Qt application gives it the user's): stored and exchanged numbers
// keep '.', error texts stay plain ASCII for the code-page messages they go into.
#include "platform/core/cform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <string>

namespace {

// Runs the check with the C library in each locale, as a Qt program would set it.
template <class F> void UnderEveryLocale(F check) {
    for (const char* name : {"C", "C.UTF-8", "de_DE.UTF-8", "ja_JP.UTF-8"}) {
        if (!std::setlocale(LC_ALL, name))
            continue; // not installed here (the set-up installs locales-all)
        SCOPED_TRACE(name);
        check(std::string(name));
    }
    std::setlocale(LC_ALL, "C");
}

} // namespace

TEST(CForm, NumbersAndErrorTextsIgnoreTheCLibraryLocale) {
    int germanSeen = 0;
    UnderEveryLocale([&](const std::string& name) {
        char* end = nullptr;
        EXPECT_DOUBLE_EQ(StrToDoubleC("1234.5e-1xyz", &end), 123.45);
        EXPECT_STREQ(end, "xyz");
        EXPECT_DOUBLE_EQ(StrToDoubleC("-0.25"), -0.25);
        EXPECT_EQ(StrToDoubleC("1,5", &end), 1.0) << "a comma ends the number";
        char buf[32];
        EXPECT_EQ(SnprintfC(buf, sizeof buf, "%.2f|%g|%.3G", 1.5, 0.125, 1e20), 16);
        EXPECT_STREQ(buf, "1.50|0.125|1E+20");
        EXPECT_STREQ(StrErrorC(ENOENT), "No such file or directory");
        {
            CNumberLocaleScope c;
            std::snprintf(buf, sizeof buf, "%.1f", 2.5);
            EXPECT_STREQ(buf, "2.5");
        }
        if (name == "de_DE.UTF-8") {
            // The scope ends: the C library is the locale's again.
            std::snprintf(buf, sizeof buf, "%.1f", 2.5);
            EXPECT_STREQ(buf, "2,5");
            ++germanSeen;
        }
    });
    if (!germanSeen)
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
}
