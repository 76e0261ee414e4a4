#include "database/engine/dbstring.h"

#include "platform/dao/dao.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class DbString : public ::testing::Test {
protected:
    void SetUp() override { DBRegisterConversionTables(DBDefaultConversionTables()); }
};

// Full-width "ABC" and "abc", voiced katakana "ga", half-width "ka" + mark.
const char* kFullABC = "\x82\x60\x82\x61\x82\x62";
const char* kGa = "\x83\x4b";
const char* kHalfKaMark = "\xb6\xde";
const char* kHiraGa = "\x82\xaa";

TEST_F(DbString, WidthBlindComparison) {
    struct Case {
        const char* text;
        const char* pattern;
        int options;
        int position; // -1: no match
        int consumed;
    };
    const Case cases[] = {
        {"xxabcx", kFullABC, 0, 2, 3}, // full-width pattern in half-width text, other case
        {"xxabcx", kFullABC, DBCMP_WIDTH, -1, 0},
        {"xxABCx", "abc", DBCMP_CASE, -1, 0},
        {"xxABCx", "ABC", DBCMP_CASE | DBCMP_WIDTH, 2, 3},
        {"\xb6\xde\xb2", kGa, 0, 0, 2}, // half-width ka + mark matches voiced ga
        {"\x83\x4b\x83\x43", kHalfKaMark, 0, 0, 2},
        {"\x83\x4b", kHalfKaMark, DBCMP_WIDTH, -1, 0},
        {"", "a", 0, -1, 0},
        {"\x82\xa0\x82\xa0", "\xa0", 0, -1, 0}, // a trail byte is never a match start
    };
    for (auto& c : cases) {
        int consumed = -1, position = -1, end = -1;
        const char* hit = CompareNames(c.text, c.pattern, c.options, &consumed, &position, &end);
        if (c.position < 0) {
            EXPECT_EQ(hit, nullptr) << c.text;
        } else {
            ASSERT_NE(hit, nullptr) << c.text;
            EXPECT_EQ(hit - c.text, c.position) << c.text;
            EXPECT_EQ(consumed, c.consumed) << c.text;
        }
    }
    EXPECT_EQ(DBNamesDiffer("\xb6\xde", kGa), 0);
    // Without the tables a voiced character is only its half-width base: the
    // mark is left over, so the whole names differ.
    DBRegisterConversionTables(DBConversionBlock());
    int consumed, position, end;
    EXPECT_NE(CompareNames("\xb6\xde", kGa, 0, &consumed, &position, &end), nullptr);
    EXPECT_EQ(end, 0);
    EXPECT_NE(DBNamesDiffer("\xb6\xde", kGa), 0);
    EXPECT_EQ(DBNamesDiffer("\xb6", kGa), 0);
}

TEST_F(DbString, SearchIgnoresKanaTypeWidthAndCase) {
    struct Case {
        const char* text;
        const char* pattern;
        int options;
        bool found;
    };
    const Case cases[] = {
        {"zzABCzz", kFullABC, 0, true}, {"zzabczz", "ABC", DBCMP_CASE, false},
        {"\xb6\xde", kGa, 0, true},    // half-width ka + mark
        {"x\x82\xaay", kGa, 0, true},  // hiragana ga found by katakana ga
        {"x\x82\xa9y", kGa, 0, false}, // hiragana ka is not ga
        {"\x83\x4b", kHiraGa, 0, true},
    };
    for (auto& c : cases) {
        int consumed = 0, position = 0, end = 0;
        EXPECT_EQ(DBFindText(c.text, c.pattern, c.options, &consumed, &position, &end) != nullptr,
                  c.found)
            << c.text << " / " << c.pattern;
    }
    int consumed = 0, position = 0, end = 0;
    ASSERT_NE(DBFindText("a\xb6\xde"
                         "b",
                         kGa, 0, &consumed, &position, &end),
              nullptr);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(consumed, 2);
}

// The key of a name must say "same name" exactly when the comparison does,
// over every pair of a set that mixes case, width, kana and prefixes.
TEST_F(DbString, NameKeysAgreeWithTheNameComparison) {
    const char* names[] = {"Table",     "TABLE",    "table1",  "Table12", "abc",      kFullABC,
                           "ABC",       "\xb6\xde", kGa,       kHiraGa,   "\x82\xa0", "\x82\xa0a",
                           "a\x82\xa0", "Field1",   "FIELD01", "\x83"};
    for (const char* a : names)
        for (const char* b : names)
            EXPECT_EQ(DBNameKey(a) == DBNameKey(b), DBNamesDiffer(a, b) == 0)
                << "'" << a << "' and '" << b << "'";
}

TEST_F(DbString, NamesCuttingAndMarking) {
    EXPECT_EQ(DBNamesDiffer("Table", "TABLE"), 0);
    EXPECT_NE(DBNamesDiffer("Table1", "Table12"), 0);
    EXPECT_NE(DBNamesDiffer("Table12", "Table1"), 0);
    EXPECT_EQ(DBNamesDiffer("abc", kFullABC), 0);
    EXPECT_EQ(DBMakeValidName(" a.b[c]d!e`f"), "a_b(c)d_e_f");
    EXPECT_EQ(DBMakeValidName("ab\x01"
                              "c\x83"),
              "ab_c");
    EXPECT_EQ(DBMakeValidName(""), "");
    CString three = "\x82\xa0\x82\xa2\x82\xa4";
    EXPECT_EQ(TruncateDBCS(3, three), "\x82\xa0");
    EXPECT_EQ(TruncateDBCS(6, three), three);
    EXPECT_EQ(TruncateDBCS(0, three), "");
    EXPECT_EQ(LastCharIndexDBCS("abc"), 3);
    EXPECT_EQ(LastCharIndexDBCS(""), 0);
    EXPECT_EQ(LastCharIndexDBCS("abc\x82\xa0"), 4);
    EXPECT_EQ(DBMarkTemplateLineBreaks("a\\nb[c\\nd]\\n"), "a\x0a\x0d"
                                                           "b[c\\nd]\x0a\x0d");
}

TEST_F(DbString, UniqueQueryNameRestartsTheScanAfterEachClash) {
    std::string dir =
        (std::filesystem::temp_directory_path() / ("zvq-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    std::string path = dir + "/q.zvdb";
    std::filesystem::remove(path);
    {
        CDaoDatabase db;
        db.Create(path.c_str());
        CDaoTableDef td(&db);
        td.Create("T");
        td.CreateField("A", dbLong, 4);
        td.Append();
        for (const char* n : {"B1", "B", "B2"}) {
            CDaoQueryDef q(&db);
            q.Create(n, "Select * From [T]");
            q.Append();
        }
        EXPECT_EQ(DBMakeUniqueQueryName("B", &db), "B3");
        EXPECT_EQ(DBMakeUniqueQueryName("b3", &db), "b3");
        EXPECT_EQ(DBMakeUniqueQueryName("b", &db), "b3");
    }
    std::filesystem::remove_all(dir);
}

TEST_F(DbString, TokenizerStaysInsideItsSlots) {
    CStringToken t;
    t.m_strSource = "one\ntwo\nthree";
    ASSERT_TRUE(t.Split("\n", 1));
    EXPECT_EQ(t.GetNext(), "one");
    EXPECT_EQ(t.GetNext(), "two\nthree");
    EXPECT_TRUE(t.IsEnd());
    EXPECT_FALSE(t.Seek(1, 2));
    EXPECT_TRUE(t.Seek(2));
    EXPECT_EQ(t.GetNext(), "two\nthree");
    CStringToken empty;
    EXPECT_FALSE(empty.Split(",", -1));
    EXPECT_TRUE(empty.IsEnd());
    // 400 separators: 255 cuts, the last slot holds the rest.
    CStringToken many;
    for (int i = 0; i < 400; ++i)
        many.m_strSource += "x,";
    ASSERT_TRUE(many.Split(",", -1));
    int n = 0;
    CString last;
    while (!many.IsEnd()) {
        last = many.GetNext();
        ++n;
    }
    EXPECT_EQ(n, CStringToken::kSlots);
    EXPECT_EQ(last.GetLength(), (400 - 255) * 2);
    // A separator inside a double-byte character is not a separator.
    CStringToken dbcs;
    dbcs.m_strSource = "\x83\x5c|\x83\x5c"; // the trail byte 0x5C is '\'
    ASSERT_TRUE(dbcs.Split("\\", -1));
    EXPECT_EQ(dbcs.GetNext(), "\x83\x5c|\x83\x5c");
}

TEST_F(DbString, DelimitedLineParser) {
    struct Case {
        const char* line;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {"a,\"b,c\",\"d\"\"e\",", {"a", "b,c", "d\"e"}},
        {",a", {"", "a"}},
        {"\"ab\"c,d", {"ab\"c", "d"}},
        {"\"open, never closed", {"open, never closed"}},
        {"\"", {""}},
        {"x\"\"y,\x83\x4b", {"x\"y", "\x83\x4b"}},
        {"", {""}},
    };
    CCsvLine csv(10);
    for (auto& c : cases) {
        csv.Parse(c.line);
        ASSERT_EQ(csv.GetFieldCount(), int(c.fields.size())) << c.line;
        for (size_t i = 0; i < c.fields.size(); ++i)
            EXPECT_EQ(csv.GetField(int(i)), c.fields[i].c_str()) << c.line;
    }
    // 300 bytes keep 255; the capacity limits the fields.
    csv.Parse((std::string(300, 'q') + ",z").c_str());
    EXPECT_EQ(csv.GetField(0).GetLength(), 255);
    EXPECT_EQ(csv.GetField(1), "z");
    CCsvLine two(2);
    two.Parse("1,2,3");
    EXPECT_EQ(two.GetFieldCount(), 2);
    EXPECT_EQ(two.GetField(5), "");
    two.SetSeparator('\t');
    two.Parse("12\tabc");
    EXPECT_TRUE(two.IsNumeric(0));
    EXPECT_FALSE(two.IsNumeric(1));
    two.Parse("\t12ab");
    EXPECT_TRUE(two.IsNumeric(0));
    EXPECT_FALSE(two.IsNumeric(1));
    EXPECT_FALSE(two.IsNumeric(7));
}

} // namespace

// A taken name counts its trailing number up, keeping its width and growing
// it when the number needs one more digit; a name too long ends the search.
TEST(DBString, CountUpNameKeepsTheNumbersWidth) {
    struct Case {
        const char* base;
        std::vector<const char*> taken;
        const char* expected;
    };
    const Case cases[] = {
        {"Name", {}, "Name"},
        {"Name", {"Name"}, "Name1"},
        {"Name", {"Name", "Name1"}, "Name2"},
        {"Item09", {"Item09"}, "Item10"},
        {"Item99", {"Item99"}, "Item100"},
        {"F001", {"F001", "F002"}, "F003"},
        {"a\x82\x4f"
         "7",
         {"a\x82\x4f"
          "7"},
         "a\x82\x4f"
         "8"}, // a double-byte digit is no digit
    };
    for (const Case& c : cases) {
        const std::set<std::string> taken(c.taken.begin(), c.taken.end());
        const CString name = DBCountUpName(CString(c.base), 64, [&taken](const CString& n) {
            return taken.count(std::string(n)) != 0;
        });
        EXPECT_EQ(std::string(name), c.expected) << c.base;
    }
    // Nothing free within the length: the first candidate past it comes back.
    const CString name = DBCountUpName(CString("ab9"), 3, [](const CString&) { return true; });
    EXPECT_EQ(std::string(name), "ab10");
}
