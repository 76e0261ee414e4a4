// The characters that the find and replace dialogs refuse, checked on the
// code-page text character by character: a trail byte that looks like one of
// them is no such character.
#include "database/window/dbfinddlg.h"

#include <gtest/gtest.h>

TEST(DBFindText, RefusesOnlyWholeForbiddenCharacters) {
    struct Case {
        const char* text;
        bool refused;
    };
    const Case cases[] = {
        {"", false},
        {"pen 12*?#", false},
        {"a\"b", true},
        {"a|b", true},
        {"a[b", true},
        {"a]b", false},
        {"\x81\x6D", true},          // the full-width left square bracket
        {"x\x81\x6Dy", true},        // inside a text
        {"\x83\x5B", false},         // a prolonged sound mark: its trail byte is "["
        {"\x83\x7C", false},         // a katakana whose trail byte is "|"
        {"\x82\xA0\x81\x6E", false}, // a hiragana and the full-width right bracket
        {"\x81", false},             // a lead byte cut off at the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DBHasForbiddenSearchChar(CString(c.text)) != FALSE, c.refused);
    }
}
