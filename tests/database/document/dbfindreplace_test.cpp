#include "database/document/dbfindreplace.h"

#include "dbdoc_fixture.h"

#include <algorithm>
#include <cctype>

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

class DBFindReplaceTest : public DBDocFixture {
protected:
    void SetUp() override {
        DBDocFixture::SetUp();
        doc = std::make_unique<CDBDocument>();
        doc->m_bAutoDelete = FALSE;
        doc->SetPathName(Path("f.zvdb").c_str(), FALSE);
        ASSERT_TRUE(doc->OnNewDocument());
        ASSERT_TRUE(doc->CreateTable("T", {Field("Name", dbText, 50), Field("Qty", dbLong),
                                           Field("Price", dbCurrency), Field("When", dbDate)}));
        ASSERT_TRUE(doc->OpenTable("T"));
        const std::vector<std::vector<CString>> rows = {
            {"No#1", "10", "12.5", "2024/01/05"},
            {"No1", "110", "3", "2023/12/31"},
            {"a*b and a*b", "7", "1234.56", ""},
            {"a?b", "", "", "2024/01/15"},
            {"[x] marks", "1010", "0.5", ""},
            {"\x83\x65\x83\x58\x83\x67 text", "2", "", ""}, // double-byte
            {"abab", "", "", ""},
        };
        for (auto& r : rows)
            ASSERT_TRUE(doc->AppendRecord(r));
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

    std::unique_ptr<CDBDocument> doc;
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
