/*
 * Checks settings that the database document code keeps between uses, along with helpers for file
 * names, command filters and error messages. The settings tests save through the public functions,
 * then read back either through the matching getter or straight from the application profile,
 * which pins the stored entry names too. Display options sit in one shared object handed out by
 * reference, so a change to it lasts until it is reset. The failure test throws real exceptions
 * and compares the message boxes that the fixture recorded.
 */
#include "database/document/dbsettings.h"

#include "dbdoc_fixture.h"
#include "platform/dao/daoinfo.h"
#include "platform/framework/afxres.h"
#include "platform/framework/failure.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <fstream>
#include <functional>

using DBSettingsTest = DBDocFixture;

TEST_F(DBSettingsTest, WritableListKeepsOrderDropsOldestAndMatchesBytes) {
    AddWritableFile("/a/one.zvdb");
    AddWritableFile("/a/two.zvdb");
    AddWritableFile("/a/one.zvdb"); // already there: nothing moves
    auto files = GetWritableFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], "/a/two.zvdb");
    EXPECT_EQ(files[1], "/a/one.zvdb");
    EXPECT_FALSE(IsWritableFile("/a/ONE.zvdb"));

    // Nine new paths on top of the two present make eleven. One entry drops out, /a/one.zvdb at
    // the tail, because new paths go in at the front.
    for (int i = 0; i < 9; ++i) {
        CString p;
        p.Format("/b/%d.zvdb", i);
        AddWritableFile(p);
    }
    files = GetWritableFiles();
    ASSERT_EQ(files.size(), size_t(kWritableFiles));
    EXPECT_FALSE(IsWritableFile("/a/one.zvdb")); // the oldest dropped out
    EXPECT_TRUE(IsWritableFile("/a/two.zvdb"));

    RemoveWritableFile("/a/two.zvdb");
    EXPECT_FALSE(IsWritableFile("/a/two.zvdb"));
    EXPECT_EQ(GetWritableFiles().size(), size_t(kWritableFiles - 1));
}

TEST_F(DBSettingsTest, SearchOptionsKeepTheReplaceTextUnderTheSectionName) {
    DBSearchOptions o;
    o.search = "No#1";
    o.replace = "No#2";
    o.matchCase = TRUE;
    o.wholeField = TRUE;
    SaveSearchOptions(o);
    // Reading the profile directly catches a renamed entry, which a save and load that still agree
    // with each other would hide.
    EXPECT_EQ(
        AfxGetProfile().GetProfileString("Database\\Search Option", "Database\\Search Option", ""),
        "No#2");
    DBSearchOptions back;
    LoadSearchOptions(back);
    EXPECT_EQ(back.search, "No#1");
    EXPECT_EQ(back.replace, "No#2");
    EXPECT_TRUE(back.matchCase);
    EXPECT_FALSE(back.halfFull);
    EXPECT_TRUE(back.wholeField);
    EXPECT_FALSE(back.selectedFieldOnly);
}

TEST_F(DBSettingsTest, DisplayOptionsAreWrittenOnlyWhenChanged) {
    LoadDisplayOptions();
    EXPECT_EQ(DBCurrentDisplayOptions().optionType, 0);
    SaveDisplayOptions();
    // 77 is the fallback passed in, so getting it back shows that no entry was written.
    EXPECT_EQ(AfxGetProfile().GetProfileInt("Database\\Settings", "OptionType", 77), 77u);
    DBCurrentDisplayOptions().optionType = 2;
    SaveDisplayOptions();
    EXPECT_EQ(AfxGetProfile().GetProfileInt("Database\\Settings", "OptionType", 77), 2u);
    // OptionLocale still gives the fallback: saving a changed OptionType does not write its
    // unchanged neighbour.
    EXPECT_EQ(AfxGetProfile().GetProfileInt("Database\\Settings", "OptionLocale", 77), 77u);
    // The options object outlives this test, so it goes back to its defaults here.
    DBCurrentDisplayOptions() = DBDisplayOptions();
}

TEST_F(DBSettingsTest, NewDatabaseNameSkipsExistingFiles) {
    // The temporary stream closes at the end of the statement, so the file exists before a name is
    // chosen. With old1 and old2 taken, the number moves on to 3.
    std::ofstream(Path("old1.zvdb")) << "x";
    std::ofstream(Path("old2.zvdb")) << "x";
    CString name = DBMakeNewDatabaseName(CString(Path("old.mdb").c_str()));
    EXPECT_EQ(std::string(name), Path("old3.zvdb"));
}

TEST_F(DBSettingsTest, CommandFilters) {
    struct Case {
        UINT id;
        BOOL minimized, renaming;
    } cases[] = {{ID_EDIT_UNDO, FALSE, TRUE},         {ID_EDIT_SELECT_ALL, FALSE, FALSE},
                 {ID_DB_CONNECT_LAYOUT, TRUE, FALSE}, {ID_DB_RECORD_FORM, FALSE, FALSE},
                 {ID_DB_OPTIONS, TRUE, FALSE},        {ID_FILE_NEW, TRUE, TRUE}};
    for (auto& c : cases) {
        EXPECT_EQ(DBIsCommandAllowedMinimized(c.id), c.minimized) << c.id;
        EXPECT_EQ(DBIsCommandAllowedRenaming(c.id), c.renaming) << c.id;
    }
}

TEST_F(DBSettingsTest, ExceptionTextNamesTheErrorNumber) {
    CDaoException e(3022, "");
    CString text = DBDaoExceptionText(e);
    EXPECT_NE(text.Find("(3022)"), -1) << (LPCTSTR)text;
}

// Every failure a database command catches is shown: a data-access failure with its
// text, any other with the general message; a cancel was shown by its thrower.
TEST_F(DBSettingsTest, EveryCaughtFailureIsShownOnce) {
    struct Case {
        const char* name;
        std::function<void()> raise;
        std::vector<UINT> shown; // help ids of the boxes (a text box has none)
    };
    const Case cases[] = {
        {"data access", [] { throw CDaoException(3022, ""); }, {0}},
        {"file", [] { throw CFileException(CFileException::diskFull); }, {AFX_IDP_COMMAND_FAILED}},
        {"memory", [] { throw CMemoryException(); }, {AFX_IDP_COMMAND_FAILED}},
        {"cancel", [] { throw CUserException(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Boxes pile up in the fixture, so without this a case would also see those of the case
        // before it.
        boxes.clear();
        try {
            c.raise();
        } catch (CException& e) {
            DBReportException(e);
        }
        EXPECT_EQ(boxes, c.shown);
    }
}
