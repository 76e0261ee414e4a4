// The barcode data edit's rules on the data page's model: markers typed or deleted are
// kept in whole pairs, Backspace and Delete take a whole two-byte marker, the caret never
// rests inside a marker, and the numbering button's state and action for a selection.
//
// Texts are written with the selection in them: "|" for the caret, "{" and "}" for a
// selection's start and end.
#include "graphics/barcode/bcdobj.h"
#include "graphics/barcode/bcdpages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Edit {
    std::string text;
    int first = 0, end = 0;
};

Edit Parse(const std::string& shown) {
    Edit e;
    for (char c : shown) {
        if (c == '|')
            e.first = e.end = int(e.text.size());
        else if (c == '{')
            e.first = int(e.text.size());
        else if (c == '}')
            e.end = int(e.text.size());
        else
            e.text += c;
    }
    return e;
}

std::string Show(const Edit& e) {
    std::string out;
    for (int i = 0; i <= int(e.text.size()); ++i) {
        if (e.first == e.end && i == e.first)
            out += '|';
        else if (e.first != e.end && i == e.first)
            out += '{';
        else if (e.first != e.end && i == e.end)
            out += '}';
        if (i < int(e.text.size()))
            out += e.text[size_t(i)];
    }
    return out;
}

// A 2D symbol's page ("[>" and "<]"), or a linear one with the single-byte markers.
CBcdDataPage Page(const std::string& text, bool twoD = true) {
    CBcdDataPage page;
    page.protocol = twoD ? BCD_PROTOCOL_QRCODE : 7;
    CString open, close;
    CBcdObj::GetMarkers(page.protocol, FALSE, open, close);
    page.SetMarkers(open, close);
    page.PairMarkers(CString(text), nullptr); // counts the ranges
    page.text = CString(text);
    return page;
}

enum class Key { Back, Delete, Left, Right, Click };

// One key in the edit: the data edit's rule before the key, the edit's own handling of
// it, and the data edit's rules after it (the text filtered, the caret snapped).
std::string Press(const std::string& shown, Key key, bool twoD = true) {
    Edit e = Parse(shown);
    CBcdDataPage page = Page(e.text, twoD);
    switch (key) {
    case Key::Back:
    case Key::Delete:
        page.SelectMarkerForDeletion(key == Key::Back, &e.first, &e.end);
        if (e.first == e.end) { // the edit removes one byte next to the caret
            if (key == Key::Back && e.first > 0)
                --e.first;
            else if (key == Key::Delete && e.end < int(e.text.size()))
                ++e.end;
        }
        e.text.erase(size_t(e.first), size_t(e.end - e.first));
        e.end = e.first;
        e.text = page.FilterTyped(CString(e.text), &e.end).str();
        e.first = e.end;
        page.text = CString(e.text);
        page.SnapSelection(true, &e.first, &e.end);
        break;
    case Key::Left:
    case Key::Right:
        e.first = e.end = e.end + (key == Key::Left ? -1 : 1);
        page.SnapSelection(key == Key::Left, &e.first, &e.end);
        break;
    case Key::Click:
        page.SnapSelection(true, &e.first, &e.end);
        break;
    }
    return Show(e);
}

TEST(BcdDataEdit, KeysKeepMarkersWholeAndTheCaretOutOfThem) {
    const struct {
        const char* before;
        Key key;
        const char* after;
    } cases[] = {
        // Backspace right behind "<]" takes both bytes; the opening marker left alone is
        // dropped, and the caret stays where the range's content ended.
        {"A[>12<]|B", Key::Back, "A12|B"},
        {"A[>|12<]B", Key::Back, "A|12B"},
        {"A|[>12<]B", Key::Delete, "A|12B"},
        {"A[>12|<]B", Key::Delete, "A12|B"},
        {"A[>1|2<]B", Key::Back, "A[>|2<]B"},
        {"AB|C", Key::Back, "A|C"},
        {"|[>1<]", Key::Back, "|[>1<]"},
        {"[>1<]|", Key::Delete, "[>1<]|"},
        // A range emptied by the key goes with its markers.
        {"A[>1|<]B", Key::Back, "A|B"},
        // The caret steps over a marker as over one character.
        {"A[>|1<]B", Key::Left, "A|[>1<]B"},
        {"A|[>1<]B", Key::Right, "A[>|1<]B"},
        {"A[>1<]|B", Key::Left, "A[>1|<]B"},
        {"A[>1|<]B", Key::Right, "A[>1<]|B"},
        // A click inside a marker puts the caret in front of it; a selection end inside
        // a marker takes the whole marker.
        {"A[|>1<]B", Key::Click, "A|[>1<]B"},
        {"{A[>1<}]B", Key::Click, "{A[>1<]}B"},
        {"A[{>1<]}B", Key::Click, "A{[>1<]}B"},
        {"A[{>1}<]B", Key::Click, "A{[>1}<]B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        EXPECT_EQ(Press(c.before, c.key), c.after);
    }
}

// Linear markers are one byte each: the keys and the caret treat them as characters, and
// the pairing still drops the partner of a deleted marker.
TEST(BcdDataEdit, SingleByteMarkersAreOrdinaryCharactersToTheKeys) {
    EXPECT_EQ(Press("A\xD5"
                    "12\xD6|B",
                    Key::Back, false),
              "A12|B");
    EXPECT_EQ(Press("A|\xD5"
                    "12\xD6"
                    "B",
                    Key::Right, false),
              "A\xD5|12\xD6"
              "B");
    EXPECT_EQ(Press("A\xD5|12\xD6"
                    "B",
                    Key::Left, false),
              "A|\xD5"
              "12\xD6"
              "B");
}

// What the edit does with a change: a closing marker typed without an opening one has no
// effect, and while Codabar has a start/stop letter chosen the letters A-D cannot be typed.
// The caret stays where the user typed.
TEST(BcdDataEdit, TypedTextIsFiltered) {
    const struct {
        int protocol, startStop;
        const char* typed;
        const char* kept;
        int ranges;
    } cases[] = {
        {BCD_PROTOCOL_QRCODE, 0, "A12<]|B", "A12|B", 0},
        {BCD_PROTOCOL_QRCODE, 0, "A[>|12B", "A|12B", 0},
        {BCD_PROTOCOL_QRCODE, 0, "[>1<]2<]|", "[>1<]2|", 1},
        {BCD_PROTOCOL_QRCODE, 0, "A[>1<]|", "A[>1<]|", 1},
        {6, 1, "1a2B|3", "12|3", 0},
        {6, 0, "A1a2B|", "A1a2B|", 0},
        // A double-byte character is never taken for a marker or a letter, even where
        // its second byte is "[" or "A".
        {BCD_PROTOCOL_QRCODE, 0, "\x81[>1<]|", "\x81[>1|", 0},
        {6, 2,
         "\x82"
         "A1|",
         "\x82"
         "A1|",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Edit e = Parse(c.typed);
        CBcdDataPage page = Page("", c.protocol != 6);
        page.protocol = c.protocol;
        page.startStop = c.startStop;
        e.text = page.FilterTyped(CString(e.text), &e.end).str();
        e.first = e.end;
        EXPECT_EQ(Show(e), c.kept);
        EXPECT_EQ(page.rangeCount, c.ranges);
    }
}

// The numbering button for a selection, and what pressing it does.
TEST(BcdDataEdit, NumberingButtonFollowsTheSelection) {
    const struct {
        const char* shown;
        bool checked, enabled;
    } cases[] = {
        {"AB|CD", false, false},     // no selection
        {"AB{CD}E", false, true},    // plain text: a range can be made
        {"AB[>{CD}<]E", true, true}, // a range's content
        {"AB{[>CD<]}E", true, true}, // a range with its markers
        {"{[>CD<]}", true, true},    // at the text's ends
        {"[>{CD}<]", true, true},         {"[>A{B}C<]", false, false}, // inside another range
        {"[>AB<]{C}[>DE<]", false, true},                              // between two ranges
        {"{A[>B<]C}", false, false},                                   // holds a range
        {"A{[>B}C<]", false, false},                                   // holds half of one
        {"[>A<]{B}", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        Edit e = Parse(c.shown);
        CBcdDataPage page = Page(e.text);
        BOOL checked = TRUE, enabled = TRUE;
        page.NumberingButtonState(e.first, e.end, &checked, &enabled);
        EXPECT_EQ(bool(checked), c.checked);
        EXPECT_EQ(bool(enabled), c.enabled);
    }
    // Linear markers.
    CBcdDataPage linear = Page("\xD5"
                               "12\xD6"
                               "3",
                               false);
    BOOL checked = FALSE, enabled = FALSE;
    linear.NumberingButtonState(1, 3, &checked, &enabled);
    EXPECT_TRUE(checked && enabled);
    linear.NumberingButtonState(4, 5, &checked, &enabled);
    EXPECT_TRUE(!checked && enabled);

    // Pressing it wraps the selection and selects the range with its markers; pressing
    // it again takes the markers out and selects the content.
    Edit e = Parse("A{BC}D");
    CBcdDataPage page = Page(e.text);
    ASSERT_TRUE(page.SetRange(TRUE, &e.first, &e.end));
    e.text = page.text.str();
    EXPECT_EQ(Show(e), "A{[>BC<]}D");
    EXPECT_EQ(page.rangeCount, 1);
    page.NumberingButtonState(e.first, e.end, &checked, &enabled);
    EXPECT_TRUE(checked && enabled);
    ASSERT_TRUE(page.SetRange(FALSE, &e.first, &e.end));
    e.text = page.text.str();
    EXPECT_EQ(Show(e), "A{BC}D");
    EXPECT_EQ(page.rangeCount, 0);
    e = Parse("A[>{BC}<]D");
    page = Page(e.text);
    ASSERT_TRUE(page.SetRange(FALSE, &e.first, &e.end));
    e.text = page.text.str();
    EXPECT_EQ(Show(e), "A{BC}D");
    EXPECT_FALSE(page.SetRange(FALSE, &e.first, &e.end)); // no range there any more
}

// Thirty ranges are the most a barcode keeps: a new selection cannot become a 31st, while
// an existing range can still be taken out.
TEST(BcdDataEdit, AThirtyFirstRangeCannotBeMade) {
    std::string text;
    for (int k = 0; k < 30; ++k)
        text += "[>1<]";
    text += "XY";
    CBcdDataPage page = Page(text);
    ASSERT_EQ(page.rangeCount, 30);
    const int n = int(text.size());
    BOOL checked = TRUE, enabled = TRUE;
    page.NumberingButtonState(n - 2, n, &checked, &enabled);
    EXPECT_FALSE(checked);
    EXPECT_FALSE(enabled);
    int first = n - 2, end = n;
    EXPECT_FALSE(page.SetRange(TRUE, &first, &end));
    EXPECT_EQ(page.text.str(), text);
    page.NumberingButtonState(2, 3, &checked, &enabled);
    EXPECT_TRUE(checked && enabled);
}

// A shorter limit (a fixed length set on the options page) cuts the data, not its
// markers, and never halves a double-byte character.
TEST(BcdDataEdit, DataIsCutToAShorterLimit) {
    const struct {
        int maxLength;
        const char* text;
        const char* cut;
        int ranges;
    } cases[] = {
        {5, "1234567", "12345", 0},
        {5, "12345", "12345", 0},
        {5, "12[>345<]67", "12[>345<]", 1},
        {5, "12[>345<]67[>8<]", "12[>345<]", 1},
        {3, "12[>345<]", "12[>3<]", 1},
        {2, "12[>345<]", "12", 0},
        {3, "\x82\xA0\x82\xA1", "\x82\xA0", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CBcdDataPage page = Page(c.text);
        page.maxLength = c.maxLength;
        EXPECT_EQ(bool(page.CutToLimit()), std::string(c.text) != c.cut);
        EXPECT_EQ(page.text.str(), c.cut);
        EXPECT_EQ(page.rangeCount, c.ranges);
    }
}

} // namespace
