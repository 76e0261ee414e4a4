/*
 * Checks that search criteria given as text find the right rows, and that odd text in them changes
 * nothing. A fixture fills table P from a fixed list of rows; plain C++ predicates filter the same
 * list, and the ids from both sides must agree in order. Further tests cover quoted input, refused
 * expressions, backward searches, and filter and sort on requery. The last test uses an in-memory
 * SQLite handle without the fixture and compares its LIKE operator with the character matcher.
 */
#include "daotestutil.h"
#include "platform/dao/daoimpl.h"

#include <cctype>
#include <cstring>

namespace {

struct Person {
    long id;
    const char* name; // code-page bytes
    const char* city;
    double score;
    // Counted in ten-thousandths: 123456 is what a criteria string writes as 12.3456.
    std::int64_t pay; // currency, scaled
    DATE born;
};

DATE Ymd(int y, int m, int d) {
    DATE out;
    OleDateFromParts(y, m, d, 0, 0, 0, out);
    return out;
}

// Built once, on the first call. The ids must ascend, because expected ids are collected in this
// order and compared with results sorted by ID. Changing a row also affects the hand-written
// expectations below, such as the name order and the number of cities.
const std::vector<Person>& People() {
    static const std::vector<Person> p = {
        {1, "Smith", "Tokyo", 3.5, 100000, Ymd(1980, 1, 2)},
        {2, "smythe", "Osaka", 7.0, 250000, Ymd(1990, 5, 6)},
        {3, "O'Brien", "Tokyo", 1.0, 50000, Ymd(2001, 12, 31)},
        {4, "A[1]", "Nagoya", 9.5, 0, Ymd(1975, 7, 7)},
        {5, "Sm1th", "Kobe", 4.0, 123456, Ymd(1999, 9, 9)},
        {6, "\x83\x4a\x83\x69", "Tokyo", 5.0, 99999, Ymd(2010, 1, 1)}, // katakana "kana"
        {7, "x;DROP TABLE P;--", "Kyoto", 2.0, 10, Ymd(2020, 2, 29)},
    };
    return p;
}

// Gives each test a newly created database file. db is declared after dir and so is destroyed
// first, before the folder object its file belongs to.
class FindTest : public ::testing::Test {
protected:
    void SetUp() override {
        db.Create(dir.File("find.zvdb").c_str());
        CDaoTableDef td(&db);
        td.Create("P");
        td.CreateField("ID", dbLong, 4);
        td.CreateField("Full Name", dbText, 50);
        td.CreateField("City", dbText, 50);
        td.CreateField("Score", dbDouble, 8);
        td.CreateField("Pay", dbCurrency, 8);
        td.CreateField("Born", dbDate, 8);
        td.Append();
        CDaoRecordset rs(&db);
        rs.Open(dbOpenDynaset, "P");
        for (auto& p : People()) {
            rs.AddNew();
            rs.SetFieldValue("ID", COleVariant::Long(p.id));
            rs.SetFieldValue("Full Name", p.name);
            rs.SetFieldValue("City", p.city);
            rs.SetFieldValue("Score", COleVariant::Double(p.score));
            rs.SetFieldValue("Pay", COleVariant::Currency(p.pay));
            rs.SetFieldValue("Born", COleVariant::Date(p.born));
            rs.Update();
        }
    }
    // Ids found by FindFirst then FindNext until it fails.
    std::vector<long> FindAll(const std::string& criteria) {
        CDaoRecordset rs(&db);
        rs.Open(dbOpenDynaset, "Select * From [P] Order By [ID]");
        std::vector<long> ids;
        if (!rs.FindFirst(criteria.c_str()))
            return ids;
        // FindFirst has already made the first match current, so its id is read before FindNext
        // moves on.
        do
            ids.push_back(rs.GetFieldValue("ID").lVal);
        while (rs.FindNext(criteria.c_str()));
        return ids;
    }
    TempDir dir;
    CDaoDatabase db;
};

// The reference: plain C++ over the same rows.
bool Upper(char a, char b) {
    // The casts matter for bytes of 0x80 and up, such as the katakana: where char is signed they
    // would be negative, which toupper does not accept.
    return std::toupper((unsigned char)a) == std::toupper((unsigned char)b);
}
bool LikeRef(const std::string& pat, const std::string& s) {
    // Enough of the wildcard rules for the reference table: * ? # and [set].
    if (pat.empty())
        return s.empty();
    // Tries each split, from the star taking nothing to it taking all the rest. For "Sm*" on
    // "Smith" the rest is "ith" and the match comes at i = 3, with nothing left, which is why the
    // loop runs to <=.
    if (pat[0] == '*') {
        for (size_t i = 0; i <= s.size(); ++i)
            if (LikeRef(pat.substr(1), s.substr(i)))
                return true;
        return false;
    }
    if (s.empty())
        return false;
    if (pat[0] == '[') {
        // Searching from index 2 makes the byte right after "[" a member even if it is "]". In
        // "[a-o]*" close is 4 and the set is "a-o". A pattern must close its set.
        size_t close = pat.find(']', 2);
        std::string set = pat.substr(1, close - 1);
        bool neg = !set.empty() && set[0] == '!';
        if (neg)
            set.erase(0, 1);
        bool in = false;
        for (size_t i = 0; i < set.size(); ++i) {
            // A range needs a byte on both sides of the dash, so a dash at either end is an
            // ordinary member. After "a-o" is tested, i moves to the "o" and the loop steps past
            // it.
            if (i + 2 < set.size() && set[i + 1] == '-') {
                if (std::toupper((unsigned char)s[0]) >= std::toupper((unsigned char)set[i]) &&
                    std::toupper((unsigned char)s[0]) <= std::toupper((unsigned char)set[i + 2]))
                    in = true;
                i += 2;
            } else if (Upper(set[i], s[0]))
                in = true;
        }
        // For "[!s]" and "Smith" both in and neg are true, so the row is rejected; for "O'Brien"
        // only neg is true and matching goes on.
        return in != neg && LikeRef(pat.substr(close + 1), s.substr(1));
    }
    if (pat[0] == '?')
        return LikeRef(pat.substr(1), s.substr(1));
    if (pat[0] == '#')
        return std::isdigit((unsigned char)s[0]) && LikeRef(pat.substr(1), s.substr(1));
    return Upper(pat[0], s[0]) && LikeRef(pat.substr(1), s.substr(1));
}
bool EqNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!Upper(a[i], b[i]))
            return false;
    return true;
}

TEST_F(FindTest, CriteriaFindTheSameRowsAsAReferenceFilter) {
    struct Case {
        std::string criteria;
        std::function<bool(const Person&)> ref;
    };
    // "[[]" is a set holding one bracket, so that pattern looks for the literal "[1]". The scaled
    // bound of [Pay] > 1000 is 10,000,000, above each row's pay, so no id is expected; comparing
    // unscaled would find 250000. Rows lie exactly on other bounds: row 5 on 12.3456, rows 7 and 6
    // on the ends of Between 2 And 5. Not covers the whole comparison [Score] < 4, so row 5 with
    // 4.0 passes.
    std::vector<Case> cases = {
        {"[Full Name] Like 'Sm*'", [](const Person& p) { return LikeRef("Sm*", p.name); }},
        {"[Full Name] Like \"sm?th\"", [](const Person& p) { return LikeRef("sm?th", p.name); }},
        {"[Full Name] Like 'Sm#th'", [](const Person& p) { return LikeRef("Sm#th", p.name); }},
        {"[Full Name] Like '[a-o]*'", [](const Person& p) { return LikeRef("[a-o]*", p.name); }},
        {"[Full Name] Like '[!s]*'", [](const Person& p) { return LikeRef("[!s]*", p.name); }},
        {"[Full Name] Like '*[[]1]*'",
         [](const Person& p) { return std::string(p.name).find("[1]") != std::string::npos; }},
        {"[City] = 'tokyo'", [](const Person& p) { return EqNoCase(p.city, "tokyo"); }},
        {"[City] = 'Tokyo' Or [Score] >= 7",
         [](const Person& p) { return EqNoCase(p.city, "Tokyo") || p.score >= 7; }},
        {"[City] <> 'Tokyo' And Not [Score] < 4",
         [](const Person& p) { return !EqNoCase(p.city, "Tokyo") && !(p.score < 4); }},
        {"[Pay] > 1000", [](const Person& p) { return p.pay > 1000 * 10000LL; }},
        {"[Pay] <= 12.3456", [](const Person& p) { return p.pay <= 123456; }},
        {"[Born] < #1/1/1990#", [](const Person& p) { return p.born < Ymd(1990, 1, 1); }},
        {"[Born] >= #2001-12-31#", [](const Person& p) { return p.born >= Ymd(2001, 12, 31); }},
        {"[Full Name] = 'O''Brien'",
         [](const Person& p) { return std::string(p.name) == "O'Brien"; }},
        {"[Full Name] Like '\x83\x4a*'",
         [](const Person& p) { return std::string(p.name).rfind("\x83\x4a", 0) == 0; }},
        {"ID In (2, 4, 6)", [](const Person& p) { return p.id == 2 || p.id == 4 || p.id == 6; }},
        {"[Score] Between 2 And 5", [](const Person& p) { return p.score >= 2 && p.score <= 5; }},
    };
    for (auto& c : cases) {
        std::vector<long> expected;
        for (auto& p : People())
            if (c.ref(p))
                expected.push_back(p.id);
        std::vector<long> found;
        // An engine error is reported with its criteria while found stays empty, and the remaining
        // cases still run.
        EXPECT_EQ(DaoErrorOf([&] { found = FindAll(c.criteria); }), 0) << c.criteria;
        EXPECT_EQ(found, expected) << c.criteria;
    }
}

TEST_F(FindTest, HostileTextMatchesLiterallyAndChangesNothing) {
    const std::vector<std::string> hostile = {"x;DROP TABLE P;--",
                                              "' OR 1=1 --",
                                              "\" OR \"\"=\"",
                                              "]; DELETE FROM [P]; --",
                                              "[ID]",
                                              "*'",
                                              "O'Brien"};
    for (auto& text : hostile) {
        // Built the way callers build criteria: the text quoted, inner quotes doubled.
        std::string quoted;
        // "O'Brien" becomes "O''Brien"; without the doubling the literal would end after the O.
        for (char c : text)
            quoted += c == '\'' ? std::string("''") : std::string(1, c);
        std::vector<long> expected;
        for (auto& p : People())
            if (text == p.name)
                expected.push_back(p.id);
        EXPECT_EQ(FindAll("[Full Name] = '" + quoted + "'"), expected) << text;
    }
    CDaoTableDef td(&db);
    td.Open("P");
    EXPECT_EQ(td.GetRecordCount(), long(People().size()));
    // Text outside quotes that is not an expression is refused, not run.
    for (const char* bad :
         {"[ID] = 1; DELETE FROM [P]", "[ID] = 'open", "[ID] = 1 ]", "[ID] = sqlite_version()"})
        EXPECT_EQ(DaoErrorOf([&] { FindAll(bad); }), daoerr::SyntaxError) << bad;
    // "--" is two minus signs, never a comment: x is an unknown name.
    EXPECT_NE(DaoErrorOf([&] { FindAll("[ID] = 1 -- x"); }), 0);
    EXPECT_EQ(td.GetRecordCount(), long(People().size()));
    EXPECT_EQ(RunShell("sqlite3 '" + dir.File("find.zvdb") + "' 'PRAGMA integrity_check'"), "ok\n");
}

TEST_F(FindTest, FindPrevLastAndSortInCodePageOrder) {
    CDaoRecordset rs(&db);
    rs.Open(dbOpenDynaset, "Select [ID], [Full Name] From [P] Order By [Full Name]");
    std::vector<long> order;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext())
        order.push_back(rs.GetFieldValue("ID").lVal);
    // Letters ignore case; katakana (double-byte) sorts after single-byte text.
    EXPECT_EQ(order, (std::vector<long>{4, 3, 5, 1, 2, 7, 6}));
    // Names starting with s stand in the order 5, 1, 2, so the last is 2 and the one before it is
    // 1.
    ASSERT_TRUE(rs.FindLast("[Full Name] Like 's*'"));
    EXPECT_EQ(rs.GetFieldValue("ID").lVal, 2);
    ASSERT_TRUE(rs.FindPrev("[Full Name] Like 's*'"));
    EXPECT_EQ(rs.GetFieldValue("ID").lVal, 1);
    // Row 2 lies after the current row 1, so a backward search misses it, and a failed search must
    // leave the current record unchanged.
    EXPECT_FALSE(rs.FindPrev("[ID] = 2"));
    EXPECT_EQ(rs.GetFieldValue("ID").lVal, 1);
    // Filter and sort properties apply on requery.
    rs.m_strFilter = "[City] = 'Tokyo'";
    // The Tokyo rows 1, 3 and 6 score 3.5, 1.0 and 5.0. The expected 6, 1, 3 differs from their
    // name order 3, 1, 6, so the sort property must win over the Order By of the opened text.
    rs.m_strSort = "[Score] DESC";
    rs.Requery();
    order.clear();
    // Without a MoveFirst, the loop relies on Requery leaving the first record current.
    for (; !rs.IsEOF(); rs.MoveNext())
        order.push_back(rs.GetFieldValue("ID").lVal);
    EXPECT_EQ(order, (std::vector<long>{6, 1, 3}));
    // A join opens as a read-only snapshot.
    CDaoRecordset snap(&db);
    snap.Open(dbOpenDynaset,
              "Select Count(*) As N, [City] From [P] Group By [City] Order By [City]");
    // A grouped row stands for several table rows, so it cannot be updated even though a dynaset
    // was asked for.
    EXPECT_FALSE(snap.CanUpdate());
    EXPECT_EQ(snap.GetRecordCount(), 5);
    EXPECT_EQ(snap.GetFieldValue("City").strVal, "Kobe");
}

} // namespace

// The Like function's byte matcher for patterns of literals and "*" gives the
// character matcher's answer, also when one statement runs with changing
// patterns (the compiled pattern is kept per statement).
TEST(LikeFunction, StarPatternsAnswerAsTheCharacterMatcher) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &h), SQLITE_OK);
    zvdao::RegisterFunctions(h);
    // Patterns with ?, # or a set go beyond literals and stars and must agree too. The last one
    // stops inside a three-byte UTF-8 character, where matching by bytes and by characters could
    // differ.
    const char* patterns[] = {"*123*", "*",         "**",    "",      "abc",
                              "ABC*",  "*c",        "ab*ba", "a*b*c", "*\xe3\x83\x86\xe3\x82\xb9*",
                              "*st*",  "x*",        "*a*a*", "?bc",   "a[b]c",
                              "#*",    "*\xe3\x83*"};
    const char* texts[] = {"",
                           "abc",
                           "AbC",
                           "abcabc",
                           "aba",
                           "abba",
                           "ab ba",
                           "x123y",
                           "123",
                           "a1b2c3",
                           "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88",
                           "tEsT",
                           "Name 012345",
                           "\xff\xfe"
                           "abc",
                           "aaa",
                           "9x"};
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(h, "SELECT ?1 LIKE ?2", -1, &st, nullptr), SQLITE_OK);
    // A pattern stays bound through the whole list of texts and then changes, so the statement
    // meets both a kept and a replaced pattern.
    for (const char* pattern : patterns) {
        for (const char* text : texts) {
            sqlite3_bind_text(st, 1, text, -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 2, pattern, -1, SQLITE_STATIC);
            ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
            const bool viaSql = sqlite3_column_int(st, 0) != 0;
            // The result is read before the reset, and the reset must precede the next bind, which
            // SQLite refuses on a statement still in progress.
            sqlite3_reset(st);
            EXPECT_EQ(viaSql, zvdao::JetLike(pattern, strlen(pattern), text, strlen(text)))
                << "pattern '" << pattern << "' text '" << text << "'";
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
}
