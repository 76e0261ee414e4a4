#include "database/document/dbfindreplace.h"

#include "dbdoc_fixture.h"

#include <algorithm>
#include <cctype>
#include <tuple>

namespace {

CDaoFieldInfo Field(const char* name, short type, long size = 0) {
    CDaoFieldInfo f;
    f.m_strName = name;
    f.m_nType = type;
    f.m_lSize = size;
    return f;
}

std::string Lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower((unsigned char)c));
    return s;
}

} // namespace

// A new database document with table T of the fields and rows given, open.
class DBFindFixture : public DBDocFixture {
protected:
    void MakeTable(const std::vector<CDaoFieldInfo>& fields,
                   const std::vector<std::vector<CString>>& rows) {
        doc = std::make_unique<CDBDocument>();
        doc->m_bAutoDelete = FALSE;
        doc->SetPathName(Path("f.zvdb").c_str(), FALSE);
        ASSERT_TRUE(doc->OnNewDocument());
        ASSERT_TRUE(doc->CreateTable("T", fields));
        ASSERT_TRUE(doc->OpenTable("T"));
        for (auto& r : rows)
            ASSERT_TRUE(doc->AppendRecord(r));
    }
    std::unique_ptr<CDBDocument> doc;
};

class DBFindReplaceTest : public DBFindFixture {
protected:
    void SetUp() override {
        DBFindFixture::SetUp();
        MakeTable({Field("Name", dbText, 50), Field("Qty", dbLong), Field("Price", dbCurrency),
                   Field("When", dbDate)},
                  {
                      {"No#1", "10", "12.5", "2024/01/05"},
                      {"No1", "110", "3", "2023/12/31"},
                      {"a*b and a*b", "7", "1234.56", ""},
                      {"a?b", "", "", "2024/01/15"},
                      {"[x] marks", "1010", "0.5", ""},
                      {"\x83\x65\x83\x58\x83\x67 text", "2", "", ""}, // double-byte
                      {"abab", "", "", ""},
                  });
        ASSERT_FALSE(HasFatalFailure());
        engine = std::make_unique<CDBFindReplace>(doc.get());
    }

    // The rows whose shown text holds the search text, letter case aside.
    std::vector<long> Reference(const char* search) {
        std::vector<long> rows;
        for (long r = 0; r < doc->GetRecordCount(); ++r)
            for (int f = 0; f < doc->GetFieldCount(); ++f)
                if (Lower(std::string(doc->GetCellText(r, f))).find(Lower(search)) !=
                    std::string::npos) {
                    rows.push_back(r);
                    break;
                }
        return rows;
    }
    void Search(const char* text, BOOL whole = FALSE) {
        DBSearchOptions o;
        o.search = text;
        o.replace = "x";
        o.wholeField = whole;
        engine->SetOptions(o);
    }

    std::unique_ptr<CDBFindReplace> engine;
};

// Pattern characters of the query language are plain text to a search, and
// numbers, currency and dates match as the list shows them.
TEST_F(DBFindReplaceTest, MarkAllFindsTheSameRowsAsAPlainFilter) {
    const char* patterns[] = {"No#1", "#",    "*",     "a?b",    "?",        "[x]",  "[",  "10",
                              "0.5",  "2024", "12/31", "$1,234", "\x83\x58", "ABAB", "zzz"};
    for (const char* p : patterns) {
        Search(p);
        boxes.clear();
        doc->GetRecordIndex().ClearMarks();
        long marked = engine->MarkAll();
        std::vector<long> expect = Reference(p);
        EXPECT_EQ(doc->GetRecordIndex().GetMarkedRows(), expect) << p;
        EXPECT_EQ(marked, long(expect.size())) << p;
        EXPECT_EQ(Count(IDP_DB_NOT_FOUND), expect.empty() ? 1 : 0) << p;
    }
    // Marked rows from an earlier search go when a new one marks.
    Search("No#1");
    engine->MarkAll();
    EXPECT_EQ(doc->GetRecordIndex().GetMarkedRows(), (std::vector<long>{0}));
}

TEST_F(DBFindReplaceTest, FindNextVisitsEveryOccurrenceInOrder) {
    Search("a*b");
    std::vector<std::pair<long, int>> seen;
    while (engine->FindNext()) {
        seen.emplace_back(engine->GetShownRow(), engine->GetShownMatch()->offset);
        EXPECT_EQ(doc->GetCurrentRecord(), engine->GetShownRow());
    }
    EXPECT_EQ(seen, (std::vector<std::pair<long, int>>{{2, 0}, {2, 8}}));
    EXPECT_EQ(Count(IDP_DB_NOT_FOUND), 1);
}

TEST_F(DBFindReplaceTest, WholeFieldMatchesOnlyTheWholeText) {
    Search("abab", TRUE);
    EXPECT_EQ(engine->MarkAll(), 1);
    Search("aba", TRUE);
    EXPECT_EQ(engine->MarkAll(), 0);
}

TEST_F(DBFindReplaceTest, ReplaceShiftsLaterOccurrencesAndReplaceAllAnnouncesOnce) {
    Search("ab");
    ASSERT_TRUE(engine->Replace()); // finds the first
    EXPECT_EQ(engine->GetShownRow(), 6);
    EXPECT_EQ(engine->GetShownMatch()->offset, 0);
    ASSERT_TRUE(engine->Replace()); // replaces it, shows the second, moved to 1
    EXPECT_EQ(doc->GetCellText(6, 0), "xab");
    EXPECT_EQ(engine->GetShownMatch()->offset, 1);

    Search("a*b");
    sink.entries.clear();
    EXPECT_EQ(engine->ReplaceAll(), 2);
    EXPECT_EQ(doc->GetCellText(2, 0), "x and x");
    ASSERT_EQ(sink.entries.size(), 1u);
    EXPECT_EQ(sink.entries[0].message, UINT(WM_DB_DATACHANGED2));
    // A replacement the field's type refuses stops the run there: the
    // occurrence is shown and later records keep their values.
    Search("10");
    boxes.clear();
    EXPECT_EQ(engine->ReplaceAll(), 0);
    EXPECT_EQ(Count(IDP_DB_NOT_FOUND), 0);
    EXPECT_EQ(engine->GetShownRow(), 0);
    EXPECT_EQ(doc->GetCellText(0, 1), "10");
    EXPECT_EQ(doc->GetCellText(4, 1), "1010");
}

// All replacements of one search are one undo step, however many records
// they touched; an edit in between ends the step, so a later replacement
// starts one of its own.
TEST_F(DBFindReplaceTest, ReplacementsOfOneSearchAreOneUndoStep) {
    auto texts = [&] {
        std::vector<std::string> all;
        for (long r = 0; r < doc->GetRecordCount(); ++r)
            for (int f = 0; f < doc->GetFieldCount(); ++f)
                all.push_back(std::string(doc->GetCellText(r, f)));
        return all;
    };
    const auto before = texts();

    Search("a*b");
    EXPECT_EQ(engine->ReplaceAll(), 2);
    Search("No");
    EXPECT_EQ(engine->ReplaceAll(), 2);
    EXPECT_EQ(doc->GetCellText(0, 0), "x#1");
    EXPECT_EQ(doc->GetCellText(1, 0), "x1");
    // Only the last search's replacements go back.
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(doc->GetCellText(0, 0), "No#1");
    EXPECT_EQ(doc->GetCellText(1, 0), "No1");
    EXPECT_EQ(doc->GetCellText(2, 0), "x and x");
    EXPECT_EQ(doc->GetUndoAction(), nullptr);

    // Replace step by step: one record, then the next.
    Search("No");
    ASSERT_TRUE(engine->Replace());
    ASSERT_TRUE(engine->Replace()); // row 0 replaced, row 1 shown
    EXPECT_EQ(doc->GetCellText(0, 0), "x#1");
    engine->Replace(); // row 1 replaced
    EXPECT_EQ(doc->GetCellText(1, 0), "x1");
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(doc->GetCellText(0, 0), "No#1");
    EXPECT_EQ(doc->GetCellText(1, 0), "No1");

    // An edit between two replacements of a search ends the first step.
    Search("No");
    ASSERT_TRUE(engine->Replace());
    ASSERT_TRUE(engine->Replace()); // row 0 replaced
    ASSERT_TRUE(doc->AppendRecord({"extra", "", "", ""}));
    engine->Replace(); // row 1 replaced: a step of its own
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(doc->GetCellText(0, 0), "x#1");
    EXPECT_EQ(doc->GetCellText(1, 0), "No1");
    EXPECT_EQ(doc->GetRecordCount(), 8);

    // Every other value (currency, dates, numbers) came back as it was.
    doc->Navigate(DBNAV_GOTO, 0);
    ASSERT_TRUE(doc->SetCellText(0, "No#1"));
    auto after = texts();
    after.resize(before.size());
    after[size_t(2 * doc->GetFieldCount())] = before[size_t(2 * doc->GetFieldCount())];
    EXPECT_EQ(after, before);
}

// A table of three text fields where "apple" sits in different fields and
// letter cases, for searches limited to selected columns or marked records.
class DBFindSelectedTest : public DBFindFixture {
protected:
    void SetUp() override {
        DBFindFixture::SetUp();
        MakeTable({Field("A", dbText, 50), Field("B", dbText, 50), Field("C", dbText, 50)},
                  {
                      {"Apple pie", "apple", "red"},
                      {"banana", "Apple", "yellow apple"},
                      {"cherry", "pie", "APPLE"},
                      {"apple", "grape", "apple apple"},
                  });
    }
};

using Hit = std::tuple<long, int, int>; // row, field, byte offset

TEST_F(DBFindSelectedTest, FindNextAndMarkAllHonourTheOptions) {
    const std::vector<Hit> every = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 2, 7},
                                    {2, 2, 0}, {3, 0, 0}, {3, 2, 0}, {3, 2, 6}};
    struct Case {
        const char* name;
        const char* search;
        BOOL matchCase, whole, selectedOnly;
        std::vector<int> columns;
        std::vector<long> marks;
        std::vector<Hit> hits;
    } cases[] = {
        {"all fields", "apple", FALSE, FALSE, FALSE, {}, {}, every},
        {"match case",
         "apple",
         TRUE,
         FALSE,
         FALSE,
         {},
         {},
         {{0, 1, 0}, {1, 2, 7}, {3, 0, 0}, {3, 2, 0}, {3, 2, 6}}},
        {"whole field",
         "apple",
         FALSE,
         TRUE,
         FALSE,
         {},
         {},
         {{0, 1, 0}, {1, 1, 0}, {2, 2, 0}, {3, 0, 0}}},
        {"whole field, match case", "apple", TRUE, TRUE, FALSE, {}, {}, {{0, 1, 0}, {3, 0, 0}}},
        {"one selected column",
         "apple",
         FALSE,
         FALSE,
         TRUE,
         {2},
         {},
         {{1, 2, 7}, {2, 2, 0}, {3, 2, 0}, {3, 2, 6}}},
        {"columns win over marks",
         "apple",
         FALSE,
         FALSE,
         TRUE,
         {0, 2},
         {1},
         {{0, 0, 0}, {1, 2, 7}, {2, 2, 0}, {3, 0, 0}, {3, 2, 0}, {3, 2, 6}}},
        {"marked records",
         "apple",
         FALSE,
         FALSE,
         TRUE,
         {},
         {1, 3},
         {{1, 1, 0}, {1, 2, 7}, {3, 0, 0}, {3, 2, 0}, {3, 2, 6}}},
        {"nothing selected or marked", "apple", FALSE, FALSE, TRUE, {}, {}, every},
        {"columns without the option", "apple", FALSE, FALSE, FALSE, {2}, {1}, every},
        {"selected column, whole, case", "APPLE", TRUE, TRUE, TRUE, {2}, {}, {{2, 2, 0}}},
        {"a column past the last field", "apple", FALSE, FALSE, TRUE, {7}, {}, every},
        {"nothing found", "plum", FALSE, FALSE, FALSE, {}, {}, {}},
    };
    for (const Case& c : cases) {
        DBSearchOptions o;
        o.search = c.search;
        o.matchCase = c.matchCase;
        o.wholeField = c.whole;
        o.selectedFieldOnly = c.selectedOnly;
        auto setUp = [&](CDBFindReplace& engine) {
            doc->GetRecordIndex().ClearMarks();
            for (long r : c.marks)
                doc->GetRecordIndex().Mark(r, TRUE);
            engine.SetSelectedColumns(c.columns);
            engine.SetOptions(o);
        };
        CDBFindReplace engine(doc.get());
        setUp(engine);
        boxes.clear();
        std::vector<Hit> seen;
        while (engine.FindNext()) {
            const auto* m = engine.GetShownMatch();
            ASSERT_NE(m, nullptr) << c.name;
            seen.emplace_back(engine.GetShownRow(), m->field, m->offset);
            EXPECT_EQ(doc->GetCurrentRecord(), engine.GetShownRow()) << c.name;
            EXPECT_EQ(m->length, 5) << c.name;
        }
        EXPECT_EQ(seen, c.hits) << c.name;
        // There is no wrap-around: the end stays the end.
        EXPECT_FALSE(engine.FindNext()) << c.name;
        EXPECT_EQ(Count(IDP_DB_NOT_FOUND), 2) << c.name;

        // Mark all marks exactly the records with hits, the last one current.
        CDBFindReplace marker(doc.get());
        setUp(marker);
        std::vector<long> rows;
        for (auto& h : c.hits)
            if (rows.empty() || rows.back() != std::get<0>(h))
                rows.push_back(std::get<0>(h));
        EXPECT_EQ(marker.MarkAll(), long(rows.size())) << c.name;
        if (!rows.empty()) {
            EXPECT_EQ(doc->GetRecordIndex().GetMarkedRows(), rows) << c.name;
            EXPECT_EQ(doc->GetCurrentRecord(), rows.back()) << c.name;
        }
    }
}

// Replace all limited to a selected column leaves the other fields alone;
// F3 after a limited search goes on over every field.
TEST_F(DBFindSelectedTest, ReplaceAllInASelectedColumnAndF3Widens) {
    DBSearchOptions o;
    o.search = "apple";
    o.replace = "x";
    o.selectedFieldOnly = TRUE;
    CDBFindReplace engine(doc.get());
    engine.SetSelectedColumns({2});
    engine.SetOptions(o);
    EXPECT_EQ(engine.ReplaceAll(), 4);
    EXPECT_TRUE(engine.IsColumnsOnly());
    const char* expect[4][3] = {{"Apple pie", "apple", "red"},
                                {"banana", "Apple", "yellow x"},
                                {"cherry", "pie", "x"},
                                {"apple", "grape", "x x"}};
    for (long r = 0; r < 4; ++r)
        for (int f = 0; f < 3; ++f)
            EXPECT_EQ(doc->GetCellText(r, f), expect[r][f]) << r << "," << f;

    CDBFindReplace limited(doc.get());
    limited.SetSelectedColumns({1});
    limited.SetOptions(o);
    ASSERT_TRUE(limited.FindNext());
    EXPECT_EQ(limited.GetShownMatch()->field, 1);
    limited.PrepareFindNext();
    EXPECT_FALSE(limited.IsColumnsOnly());
    EXPECT_FALSE(limited.GetOptions().selectedFieldOnly);
    // The occurrence shown stays shown; the next ones come from every field.
    std::vector<Hit> seen;
    while (limited.FindNext())
        seen.emplace_back(limited.GetShownRow(), limited.GetShownMatch()->field,
                          limited.GetShownMatch()->offset);
    EXPECT_EQ(seen, (std::vector<Hit>{{1, 1, 0}, {3, 0, 0}}));
}

// Replace all goes on from where a search in progress stands: the occurrence
// shown is replaced with every later one, the earlier ones stay; a new
// search starts from the first record, and one that came to its end
// replaces nothing (there is no wrap-around).
TEST_F(DBFindSelectedTest, ReplaceAllStartsWhereTheSearchStands) {
    const std::vector<Hit> every = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 2, 7},
                                    {2, 2, 0}, {3, 0, 0}, {3, 2, 0}, {3, 2, 6}};
    auto cells = [&] {
        std::vector<std::string> all;
        for (long r = 0; r < 4; ++r)
            for (int f = 0; f < 3; ++f)
                all.push_back(std::string(doc->GetCellText(r, f)));
        return all;
    };
    const auto before = cells();
    // The table with the hits from index `from` on replaced by "x".
    auto replacedFrom = [&](size_t from) {
        auto all = before;
        for (size_t i = every.size(); i-- > from;) {
            auto [row, field, offset] = every[i];
            all[size_t(row * 3 + field)].replace(size_t(offset), 5, "x");
        }
        return all;
    };
    DBSearchOptions o;
    o.search = "apple";
    o.replace = "x";
    // Find next pressed this many times before Replace all; 9 has run past the end.
    for (int steps : {0, 1, 2, 4, 7, 8, 9}) {
        CDBFindReplace engine(doc.get());
        engine.SetOptions(o);
        for (int i = 0; i < steps; ++i)
            engine.FindNext();
        const size_t from = size_t(std::max(steps - 1, 0));
        const long expected = long(every.size() - std::min(from, every.size()));
        EXPECT_EQ(engine.ReplaceAll(), expected) << steps;
        EXPECT_EQ(cells(), replacedFrom(from)) << steps;
        if (expected > 0)
            ASSERT_TRUE(doc->Undo()) << steps;
        ASSERT_EQ(cells(), before) << steps;
    }
    // After F3 moved the search to another record, Replace all starts with
    // that record's first occurrence.
    CDBFindReplace engine(doc.get());
    engine.SetOptions(o);
    ASSERT_TRUE(engine.FindNext());
    doc->Navigate(DBNAV_GOTO, 2);
    engine.PrepareFindNext();
    EXPECT_EQ(engine.ReplaceAll(), 4);
    EXPECT_EQ(cells(), replacedFrom(4));
}

// An occurrence in an AutoNumber field is shown but cannot be replaced:
// Replace passes over it, and Replace all writes the other fields only.
TEST_F(DBFindFixture, AutoNumberOccurrencesAreNeverReplaced) {
    CDaoFieldInfo id = Field("ID", dbLong);
    id.m_lAttributes = dbAutoIncrField;
    MakeTable({id, Field("Name", dbText, 50)}, {{"", "1st"}, {"", "no"}, {"", "21"}});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(doc->GetCellText(0, 0), "1");
    DBSearchOptions o;
    o.search = "1";
    o.replace = "x";
    CDBFindReplace engine(doc.get());
    engine.SetOptions(o);
    EXPECT_TRUE(engine.IsReplaceable());
    std::vector<std::tuple<long, int, bool>> shown; // row, field, replaceable
    boxes.clear();
    for (BOOL more = engine.Replace(); more; more = engine.Replace())
        shown.emplace_back(engine.GetShownRow(), engine.GetShownMatch()->field,
                           engine.IsReplaceable() != FALSE);
    EXPECT_EQ(shown, (std::vector<std::tuple<long, int, bool>>{
                         {0, 0, false}, {0, 1, true}, {2, 1, true}}));
    EXPECT_EQ(doc->GetCellText(0, 0), "1");
    EXPECT_EQ(doc->GetCellText(0, 1), "xst");
    EXPECT_EQ(doc->GetCellText(2, 1), "2x");
    EXPECT_EQ(Count(IDP_DB_NOT_FOUND), 1);

    // Replace all: no refusal, the numbers stay.
    o.search = "x";
    o.replace = "1";
    engine.SetOptions(o);
    ASSERT_TRUE(doc->AppendRecord({"", "x"}));
    boxes.clear();
    EXPECT_EQ(engine.ReplaceAll(), 3);
    o.search = "1";
    o.replace = "y";
    engine.SetOptions(o);
    EXPECT_EQ(engine.ReplaceAll(), 3);
    EXPECT_TRUE(boxes.empty());
    std::vector<std::string> all;
    for (long r = 0; r < doc->GetRecordCount(); ++r)
        all.push_back(std::string(doc->GetCellText(r, 0)) + "/" + doc->GetCellText(r, 1).c_str());
    EXPECT_EQ(all, (std::vector<std::string>{"1/yst", "2/no", "3/2y", "4/y"}));
}
