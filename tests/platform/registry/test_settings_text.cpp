// The text form of a settings file: golden bytes, escaping of every byte, and what
// counts as damage.
#include "platform/registry/settingstree.h"
#include "platform/registry/winreg.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace zv::settings;

namespace {

// Binary mode keeps every byte as it is on disk, so line ends compare exactly. A fixture that
// cannot be opened gives an empty string, which then fails the comparison with the written text.
std::string Fixture(const char* name) {
    std::ifstream in(std::string(ZV_TEST_SOURCE_DIR) + "/fixtures/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Takes the four bytes in memory order: on a little-endian machine 6 becomes 06 00 00 00.
std::string Dword(DWORD v) {
    return std::string(reinterpret_cast<const char*>(&v), 4);
}

// The tree the golden file holds.
std::unique_ptr<KeyNode> SampleTree() {
    auto root = std::make_unique<KeyNode>("HKEY_CURRENT_USER");
    // Each AddChild returns the new child, so the chain goes one level deeper per call and
    // settings ends up as the innermost key.
    KeyNode& settings = root->AddChild("Software")
                            .AddChild("Vantrel Industries, Ltd.")
                            .AddChild("Zelvo Editor")
                            .AddChild("Settings");
    // The explicit length keeps the terminator in the data: 14 characters and one NUL make 15.
    // Built from the literal alone, the string would stop before the NUL.
    settings.SetValue("DefPrn", REG_SZ, std::string("Vantrel ZV-100\0", 15));
    settings.SetValue("MaxMRU", REG_DWORD, Dword(6));
    // The name and the data both hold quotes and backslashes, which the text form also uses as
    // syntax. The data is 13 characters and the NUL.
    settings.SetValue("Quote \"and\" \\", REG_SZ, std::string("C:\\Labels\\\"x\"\0", 14));
    // CP932 "表示" (0x95 0x5C 0x8E 0xA6): the trail byte 0x5C must not become a separator.
    settings.SetValue("\x95\x5C\x8E\xA6", REG_SZ, std::string("\x95\x5C\x8E\xA6\0", 5));
    settings.SetValue("", REG_SZ, std::string("default\0", 8));
    settings.SetValue("Blob", REG_BINARY, std::string("\x00\x01\xFF\x00\x7F", 5));
    settings.SetValue("NoNul", REG_SZ, "abc");                       // no terminator
    settings.SetValue("Padded", REG_SZ, std::string("ab\0\0\0", 5)); // zeros after it
    settings.SetValue("Multi", REG_MULTI_SZ, std::string("a\0b\0\0", 5));
    // Two bytes under a type that normally has four: the round trip has to keep both the type and
    // the odd length.
    settings.SetValue("ShortDword", REG_DWORD, std::string("\x01\x02", 2));
    settings.AddChild("Print").SetValue("Copies", REG_DWORD, Dword(0xFFFFFFFF));
    settings.AddChild("\x95\x5C"); // an empty key named by one CP932 character
    root->Child("Software")
        ->AddChild("Long")
        .SetValue("Bytes", REG_BINARY, std::string(40, '\xAB'));
    return root;
}

// Walks both trees in step by index, so the order of values and subkeys has to match as well as
// their content.
void ExpectSameTree(const KeyNode& a, const KeyNode& b) {
    EXPECT_EQ(a.Name(), b.Name());
    // A fatal failure here leaves the function before the loop can index past the end of the
    // shorter list. In a nested call it ends only that call, and the caller goes on with the next
    // child.
    ASSERT_EQ(a.Values().size(), b.Values().size()) << a.Name();
    for (size_t i = 0; i < a.Values().size(); ++i) {
        EXPECT_EQ(a.Values()[i].name, b.Values()[i].name);
        EXPECT_EQ(a.Values()[i].type, b.Values()[i].type) << a.Values()[i].name;
        EXPECT_EQ(a.Values()[i].data, b.Values()[i].data) << a.Values()[i].name;
    }
    ASSERT_EQ(a.ChildCount(), b.ChildCount()) << a.Name();
    for (size_t i = 0; i < a.ChildCount(); ++i)
        ExpectSameTree(*a.ChildAt(i), *b.ChildAt(i));
}

} // namespace

TEST(SettingsText, WritesTheGoldenBytesAndReadsThemBack) {
    auto tree = SampleTree();
    std::string text = FormatSettingsText(*tree, "HKEY_CURRENT_USER");
    EXPECT_EQ(text, Fixture("sample.reg"));

    // Parses the fixture and not the text just written, so the reader is checked against the
    // golden bytes even when the writer has changed.
    ParseResult parsed = ParseSettingsText(Fixture("sample.reg"), "HKEY_CURRENT_USER");
    EXPECT_FALSE(parsed.damaged) << parsed.problem;
    ExpectSameTree(*tree, *parsed.root);
}

TEST(SettingsText, EveryByteSurvivesInNamesAndData) {
    std::string all;
    // Starts at 1 because this string also serves as a value name; NUL is tested in the data only,
    // at the end of one value and at the start of the other.
    for (int c = 1; c < 256; ++c)
        all += char(c);
    KeyNode root("HKEY_LOCAL_MACHINE");
    std::string keyName;
    for (int c = 1; c < 256; ++c)
        if (c != '\\') // the separator cannot be part of a key name given as a path
            keyName += char(c);
    // 254 bytes remain without the backslash. The parent's name takes the first 200, up to byte
    // 0xC9, and the child's name the other 54, from 0xCA to 0xFF.
    KeyNode& key = root.AddChild(keyName.substr(0, 200)).AddChild(keyName.substr(200));
    key.SetValue(all, REG_SZ, all + std::string(1, '\0'));
    key.SetValue("binary", REG_BINARY, std::string("\0", 1) + all);
    std::string text = FormatSettingsText(root, "HKEY_LOCAL_MACHINE");
    // Reading the characters as unsigned makes bytes from 0x80 up compare as 128 and more, not as
    // negative numbers, and lets the message print their real value.
    for (unsigned char c : text)
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << "non-ASCII byte " << int(c);
    ParseResult parsed = ParseSettingsText(text, "HKEY_LOCAL_MACHINE");
    EXPECT_FALSE(parsed.damaged) << parsed.problem;
    ExpectSameTree(root, *parsed.root);
}

TEST(SettingsText, NamesIgnoreAsciiCaseButNotDoubleByteCharacters) {
    KeyNode root;
    root.AddChild("Software");
    // Equal pointers mean that both spellings reach the same node. Two failed lookups would be
    // equal too, which is why the next check rules out null.
    EXPECT_EQ(root.Child("SOFTWARE"), root.Child("software"));
    EXPECT_NE(root.Child("SOFTWARE"), nullptr);
    EXPECT_EQ(root.Child("SOFTWARE")->Name(), "Software"); // created case kept
    // 0x82 0x60 and 0x82 0x41: the trail bytes look like 'A' and '`'... only ASCII
    // letters outside double-byte characters fold.
    root.AddChild("\x82\x41");
    // The stored trail byte 0x41 is ASCII 'A' and the one looked up is 0x61, 'a'. Folding byte by
    // byte would wrongly treat the two characters as one name.
    EXPECT_EQ(root.Child("\x82\x61"), nullptr);
    EXPECT_NE(root.Child("\x82\x41"), nullptr);
}

TEST(SettingsText, SplitsKeyPathsDoubleByteAware) {
    struct Case {
        const char* path;
        bool ok;
        std::vector<std::string> parts;
    };
    // An empty path is valid and has no parts, and one trailing separator is dropped. A leading or
    // doubled separator makes the whole path invalid.
    const Case cases[] = {
        {"", true, {}},
        {"Software", true, {"Software"}},
        {"Settings\\Print", true, {"Settings", "Print"}},
        {"Settings\\Print\\", true, {"Settings", "Print"}},
        {"\x95\x5C\\x", true, {"\x95\x5C", "x"}}, // 0x5C as a trail byte
        {"\\Software", false, {}},
        {"a\\\\b", false, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> parts;
        EXPECT_EQ(SplitKeyPath(c.path, parts), c.ok) << c.path;
        // After a refused path only the result counts; what is left in parts is not checked.
        if (c.ok) {
            EXPECT_EQ(parts, c.parts) << c.path;
        }
    }
    std::vector<std::string> parts;
    // The limit is for one part of the path: 255 bytes are the longest name accepted, 256 are
    // refused.
    EXPECT_FALSE(SplitKeyPath(std::string(256, 'k'), parts));
    EXPECT_TRUE(SplitKeyPath(std::string(255, 'k'), parts));
}

TEST(SettingsText, DamageIsDetectedAndTheReadablePartKept) {
    const std::string good = "REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n\"x\"=dword:00000001\n\n";
    struct Case {
        const char* what;
        std::string text;
        bool damaged;
    };
    // A dword may have fewer than eight digits, as in dword:1, but not nine. In the "value before
    // key" case, substr(9) drops "REGEDIT4" and its newline, so the stray value stands between the
    // header and the first key.
    const Case cases[] = {
        {"clean", good, false},
        {"empty file", "", false},
        {"comments and CRLF", "REGEDIT4\r\n; note\r\n[HKEY_CURRENT_USER\\A]\r\n\"x\"=dword:1\r\n",
         false},
        {"no header", "[HKEY_CURRENT_USER\\A]\n\"x\"=dword:00000001\n", true},
        {"cut short", good + "[HKEY_CURRENT_USER\\B]\n\"y\"=hex:01,0", true},
        {"bad hex", good + "[HKEY_CURRENT_USER\\B]\n\"y\"=hex:01,zz\n", true},
        {"trailing comma", good + "[HKEY_CURRENT_USER\\B]\n\"y\"=hex:01,\n", true},
        {"dword too long", good + "[HKEY_CURRENT_USER\\B]\n\"y\"=dword:000000001\n", true},
        {"unterminated string", good + "[HKEY_CURRENT_USER\\B]\n\"y\"=\"abc\n", true},
        {"unknown escape", good + "[HKEY_CURRENT_USER\\B]\n\"y\"=\"a\\qb\"\n", true},
        {"bad key escape", good + "[HKEY_CURRENT_USER\\B%zz]\n", true},
        {"other root", good + "[HKEY_LOCAL_MACHINE\\B]\n\"y\"=dword:2\n", true},
        {"value before key", "REGEDIT4\n\"y\"=dword:2\n" + good.substr(9), true},
        {"garbage line", good + "hello\n", true},
        {"NUL byte", good + std::string("\0\n", 2), true},
    };
    for (const Case& c : cases) {
        ParseResult r = ParseSettingsText(c.text, "HKEY_CURRENT_USER");
        EXPECT_EQ(r.damaged, c.damaged) << c.what << ": " << r.problem;
        // Every text but the empty one holds "x" under key A, and it has to survive wherever the
        // damage is. With a missing header or an early stray value the damage comes first, so the
        // parser must carry on past it.
        if (c.text.find("\"x\"") != std::string::npos) {
            KeyNode* a = r.root->Child("A");
            ASSERT_NE(a, nullptr) << c.what;
            ASSERT_NE(a->FindValue("x"), nullptr) << c.what;
            EXPECT_EQ(a->FindValue("x")->data, Dword(1)) << c.what;
        }
        // Values of the other root never leak into this one.
        EXPECT_EQ(r.root->Child("HKEY_LOCAL_MACHINE"), nullptr) << c.what;
    }
}
