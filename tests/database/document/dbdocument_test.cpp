/*
 * Runs CDBDocument through its life on real files: creating, editing, refusing changes, reopening,
 * saving under another name, compacting and closing. Most tests build a small Items table with
 * NewWithItems, act on the document, then compare what it reports with the recorded boxes and
 * notices, or with the file itself through the sqlite3 shell or a second document. SetCellText
 * writes the current record while GetCellText takes a row, so tests navigate before they edit.
 * Where the file is checked from outside, the document is closed or destroyed first.
 */
#include "database/document/dbdocument.h"
#include "database/document/dbsettings.h"

#include "dbdoc_fixture.h"
#include "platform/core/codepage.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace {

CDaoFieldInfo Field(const char* name, short type, long size = 0, BOOL required = FALSE) {
    CDaoFieldInfo f;
    f.m_strName = name;
    f.m_nType = type;
    f.m_lSize = size;
    f.m_bRequired = required;
    return f;
}

// The refusal cases depend on these limits: Name is required and holds at most 20 characters, Qty
// takes whole numbers and may stay empty.
std::vector<CDaoFieldInfo> ItemFields() {
    return {Field("Name", dbText, 20, TRUE), Field("Qty", dbLong)};
}

} // namespace

class DBDocumentTest : public DBDocFixture {
protected:
    // A new database with the table Items holding rows "r0".."r<n-1>".
    std::unique_ptr<CDBDocument> NewWithItems(const std::string& file, int rows) {
        auto doc = std::make_unique<CDBDocument>();
        // The unique_ptr owns the document. With automatic deletion on, OnCloseDocument would free
        // it as well and the pointer would delete it a second time.
        doc->m_bAutoDelete = FALSE;
        doc->SetPathName(file.c_str(), FALSE);
        EXPECT_TRUE(doc->OnNewDocument());
        EXPECT_TRUE(doc->CreateTable("Items", ItemFields()));
        EXPECT_TRUE(doc->OpenTable("Items"));
        // Row i gets Qty i * 10, so three rows hold 0, 10 and 20. Later tests compare against
        // these values.
        for (int i = 0; i < rows; ++i) {
            CString name, qty;
            name.Format("r%d", i);
            qty.Format("%d", i * 10);
            EXPECT_TRUE(doc->AppendRecord({name, qty}));
        }
        return doc;
    }
    // Gives null when the document refuses to open. No table is open afterwards, so call OpenTable
    // before reading records.
    std::unique_ptr<CDBDocument> Open(const std::string& file) {
        auto doc = std::make_unique<CDBDocument>();
        doc->m_bAutoDelete = FALSE;
        if (!doc->OnOpenDocument(file.c_str()))
            return nullptr;
        return doc;
    }
};

TEST_F(DBDocumentTest, CreateEditCloseAndReopen) {
    std::string file = Path("a.zvdb");
    {
        auto doc = NewWithItems(file, 3);
        EXPECT_TRUE(doc->IsNewDatabase());
        EXPECT_FALSE(doc->IsWriteProtected());
        EXPECT_FALSE(doc->GetScratchPath().IsEmpty());
        EXPECT_TRUE(std::filesystem::exists(NativePath(doc->GetScratchPath())));
        EXPECT_EQ(doc->GetRecordCount(), 3);
        // Makes row 0 current, because the SetCellText below names only a field and writes to the
        // current record.
        EXPECT_EQ(doc->Navigate(DBNAV_FIRST), 0);
        EXPECT_TRUE(doc->SetCellText(1, "42"));
        EXPECT_EQ(doc->GetCellText(0, 1), "42");
        EXPECT_EQ(doc->Navigate(DBNAV_NEXT), 1);
        EXPECT_EQ(doc->GetCurrentRecord(), 1);
        EXPECT_EQ(doc->GetFieldName(0), "Name");
        EXPECT_TRUE(sink.Has(DBN_OBJECT_OPENED, "Items"));
        EXPECT_TRUE(sink.Has(DBN_RECORDS_CHANGED, "Items"));
        // Copied while the document exists; the path is needed after the reset to show that the
        // scratch file went with it.
        CString scratch = doc->GetScratchPath();
        doc->OnCloseDocument();
        doc.reset();
        EXPECT_FALSE(std::filesystem::exists(NativePath(scratch)));
    }
    EXPECT_TRUE(IsWritableFile(file.c_str()));
    auto doc = Open(file);
    ASSERT_TRUE(doc);
    EXPECT_FALSE(doc->IsWriteProtected()); // created here: stays writable
    ASSERT_TRUE(doc->OpenTable("Items"));
    EXPECT_EQ(doc->GetRecordCount(), 3);
    EXPECT_EQ(doc->GetCellText(0, 0), "r0");
    EXPECT_EQ(doc->GetCellText(0, 1), "42");
    EXPECT_EQ(doc->GetCellText(2, 1), "20");
}

TEST_F(DBDocumentTest, CreatingOverAnExistingFileReplacesIt) {
    std::string file = Path("b.zvdb");
    // The temporary document lives until the end of this statement, so it is closed and destroyed
    // before the second one creates a file at the same path.
    NewWithItems(file, 2)->OnCloseDocument();
    auto doc = std::make_unique<CDBDocument>();
    doc->m_bAutoDelete = FALSE;
    doc->SetPathName(file.c_str(), FALSE);
    ASSERT_TRUE(doc->OnNewDocument());
    EXPECT_TRUE(doc->GetTableNames().empty());
    EXPECT_FALSE(doc->OpenTable("Items"));
}

// Each refused change is reported with its error number and leaves the file
// as it was: the shell finds it intact with the same rows.
TEST_F(DBDocumentTest, RefusedChangesLeaveTheFileAsItWas) {
    std::string file = Path("c.zvdb");
    auto doc = NewWithItems(file, 3);
    ASSERT_TRUE(doc->CreateTable("Other", {Field("X", dbLong)}));
    // The two cell edits on Qty and Name below act on the current record, here row 0 with "r0" and
    // 0.
    doc->Navigate(DBNAV_FIRST);
    // Every change must return FALSE. The number is looked for in the last box's text; null means
    // that only the refusal is checked. The text that is too long has 21 characters against a
    // limit of 20.
    struct Case {
        const char* what;
        std::function<BOOL()> change;
        const char* number;
    } cases[] = {
        {"text into a Long", [&] { return doc->SetCellText(1, "abc"); }, "(3464)"},
        {"required field emptied", [&] { return doc->SetCellText(0, ""); }, "(3314)"},
        {"text longer than the field", [&] { return doc->SetCellText(0, "123456789012345678901"); },
         "(3163)"},
        {"record missing a required value",
         [&] {
             // Qty is valid here, so the empty Name alone must cause the refusal.
             return doc->AppendRecord({"", "5"});
         },
         "(3314)"},
        {"table name taken (other case)", [&] { return doc->CreateTable("items", ItemFields()); },
         "(3012)"},
        {"invalid table name", [&] { return doc->CreateTable("a[b]", ItemFields()); }, "(3125)"},
        {"rename onto another table", [&] { return doc->RenameTable("Items", "OTHER"); }, "(3012)"},
        {"delete a table that is not there", [&] { return doc->DeleteTable("Nope"); }, nullptr},
    };
    for (auto& c : cases) {
        // Cleared for each case, so that a message left by the previous one cannot satisfy the
        // check.
        texts.clear();
        EXPECT_FALSE(c.change()) << c.what;
        if (c.number) {
            ASSERT_FALSE(texts.empty()) << c.what;
            EXPECT_NE(texts.back().Find(c.number), -1) << c.what << ": " << (LPCTSTR)texts.back();
        }
    }
    EXPECT_EQ(doc->GetRecordCount(), 3);
    doc->OnCloseDocument();
    doc.reset();
    EXPECT_EQ(Shell(file, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(Shell(file, "SELECT count(*) FROM Items"), "3");
    // Compares values as well as the row count: a Qty that was emptied by a refused edit would
    // show up as "-".
    EXPECT_EQ(Shell(file, "SELECT group_concat(Name || ':' || ifnull(Qty,'-'), ',') FROM Items"),
              "r0:0,r1:10,r2:20");
    EXPECT_EQ(Shell(file, "SELECT count(*) FROM Other"), "0");
}

TEST_F(DBDocumentTest, RenameAndDeleteTablesAnnounceTheirChanges) {
    auto doc = NewWithItems(Path("d.zvdb"), 2);
    // Creating and filling the table has already recorded notices for Items; without this the
    // checks below could match those.
    sink.entries.clear();
    ASSERT_TRUE(doc->RenameTable("Items", "Goods"));
    EXPECT_TRUE(sink.Has(DBN_OBJECT_RENAMING, "Items"));
    EXPECT_TRUE(sink.Has(DBN_OBJECT_REMOVED, "Items"));
    EXPECT_TRUE(sink.Has(DBN_OBJECT_STORED, "Goods"));
    EXPECT_EQ(doc->GetSourceName(), "Goods"); // the open table follows its name
    EXPECT_EQ(doc->GetRecordCount(), 2);
    int kind = 0;
    EXPECT_TRUE(doc->FindTableOrQuery("Goods", &kind));
    EXPECT_EQ(kind, 2);
    EXPECT_FALSE(doc->FindTableOrQuery("Items"));
    ASSERT_TRUE(doc->DeleteTable("Goods"));
    // Deleting the open table leaves no table open, which the count reports as -1 rather than 0.
    EXPECT_EQ(doc->GetRecordCount(), -1);
    EXPECT_TRUE(doc->GetTableNames().empty());
}

TEST_F(DBDocumentTest, WriteProtectionFollowsTheListAndTheFile) {
    std::string file = Path("e.zvdb");
    NewWithItems(file, 1)->OnCloseDocument();
    // Creating the database put it on the list of writable files. Taking it off makes the next
    // open come up write-protected.
    RemoveWritableFile(file.c_str());
    {
        auto doc = Open(file);
        ASSERT_TRUE(doc);
        EXPECT_TRUE(doc->IsWriteProtected());
        ASSERT_TRUE(doc->OpenTable("Items"));
        EXPECT_FALSE(doc->SetCellText(1, "5"));
        EXPECT_FALSE(doc->AppendRecord({"x", "1"}));
        // Takes effect on the open document at once, and the file is on the list again after
        // closing.
        EXPECT_TRUE(doc->SetWriteProtect(FALSE));
        EXPECT_TRUE(doc->SetCellText(1, "5"));
        doc->OnCloseDocument();
    }
    EXPECT_TRUE(IsWritableFile(file.c_str()));
    // A read-only file is protected even when listed; closing drops it from the list.
    chmod(file.c_str(), 0444);
    {
        auto doc = Open(file);
        ASSERT_TRUE(doc);
        EXPECT_TRUE(doc->IsReadOnly());
        EXPECT_TRUE(doc->IsWriteProtected());
        // The call succeeds although the file stays protected, so its result does not tell whether
        // edits are possible; IsWriteProtected does.
        EXPECT_TRUE(doc->SetWriteProtect(FALSE));
        EXPECT_TRUE(doc->IsWriteProtected());
        doc->OnCloseDocument();
    }
    EXPECT_FALSE(IsWritableFile(file.c_str()));
    chmod(file.c_str(), 0644);
}

TEST_F(DBDocumentTest, PasswordIsAskedUntilRightAndMayHoldSemicolons) {
    std::string file = Path("p.zvdb");
    const char* secret = "a;PWD=b;c";
    {
        // The inner scope ends this database object before the document opens the same file.
        CDaoDatabase db;
        db.Create(file.c_str());
        db.SetPassword("", secret);
    }
    // The second answer is what would remain of the secret if it were cut at its first semicolon.
    // It must count as wrong, so three answers are used up.
    std::vector<CString> answers = {"wrong", "a", secret};
    size_t asked = 0;
    // Returning FALSE acts as Cancel. The counter moves only when an answer is handed out, so it
    // equals the number of answers given.
    SetDBPasswordPrompt([&](CString& out) {
        if (asked >= answers.size())
            return FALSE;
        out = answers[asked++];
        return TRUE;
    });
    auto doc = Open(file);
    ASSERT_TRUE(doc);
    EXPECT_EQ(asked, 3u);
    // The first box comes before any answer, as the cancelled open below also shows; each of the
    // two wrong answers then brings the other one.
    EXPECT_EQ(Count(IDP_DB_BAD_PASSWORD_FIRST), 1);
    EXPECT_EQ(Count(IDP_DB_BAD_PASSWORD_AGAIN), 2);
    for (const CString& t : texts)
        EXPECT_EQ(t.Find("PWD"), -1) << (LPCTSTR)t;
    // Compaction reopens the database without asking again.
    EXPECT_TRUE(doc->CompactDatabase());
    EXPECT_EQ(asked, 3u);
    doc.reset();

    boxes.clear();
    asked = answers.size(); // Cancel at once
    EXPECT_FALSE(Open(file));
    EXPECT_EQ(Count(IDP_DB_BAD_PASSWORD_FIRST), 1);
}

TEST_F(DBDocumentTest, SaveAsRefusesTheOpenFileAndKeepsTheDatabaseWhenTheCopyFails) {
    std::string file = Path("s.zvdb");
    auto doc = NewWithItems(file, 2);
    doc->Navigate(DBNAV_LAST);
    // The "/./" path below names the same file but differs as a string, so comparing text alone
    // would miss it. The unchanged time shows that the refusal wrote nothing.
    auto before = std::filesystem::last_write_time(file);
    // The open file itself, by another spelling of its path.
    EXPECT_FALSE(doc->OnSaveDocument((dir + "/./s.zvdb").c_str()));
    EXPECT_EQ(Count(IDP_DB_SAVE_AS_SELF), 1);
    EXPECT_EQ(std::filesystem::last_write_time(file), before);
    // A folder that does not exist: the copy fails, the window goes on.
    EXPECT_FALSE(doc->OnSaveDocument((dir + "/missing/t.zvdb").c_str()));
    EXPECT_EQ(Count(IDP_DB_COPY_FAILED), 1);
    EXPECT_EQ(std::string(doc->GetDatabasePath()), file);
    EXPECT_EQ(doc->GetRecordCount(), 2);
    // This third row goes into the original file, so the copy made below must hold three.
    EXPECT_TRUE(doc->AppendRecord({"r2", "20"}));

    std::string copy = Path("copy.zvdb");
    {
        // A file Save As replaces keeps its permissions.
        std::ofstream(copy) << "old";
        // Owner-only access is narrower than what a new file usually gets, so finding it
        // afterwards shows that the permissions were carried over.
        std::filesystem::permissions(copy, std::filesystem::perms::owner_read |
                                               std::filesystem::perms::owner_write);
    }
    ASSERT_TRUE(doc->OnSaveDocument(copy.c_str()));
    EXPECT_EQ(std::filesystem::status(copy).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(std::string(doc->GetDatabasePath()), copy);
    EXPECT_EQ(doc->GetSourceName(), "Items");
    EXPECT_EQ(doc->GetRecordCount(), 3);
    EXPECT_TRUE(doc->SetCellText(1, "99")); // edits go to the copy
    doc.reset();
    EXPECT_EQ(Shell(file, "SELECT count(*) FROM Items WHERE Qty = 99"), "0");
    EXPECT_EQ(Shell(copy, "SELECT count(*) FROM Items WHERE Qty = 99"), "1");
    EXPECT_EQ(Shell(copy, "PRAGMA integrity_check"), "ok");
}

TEST_F(DBDocumentTest, CompactionKeepsRowsAndLeavesNothingBehind) {
    std::string file = Path("k.zvdb");
    auto doc = NewWithItems(file, 50);
    // The two clicks together mark rows 0 to 39. Deleting them leaves 10 of the 50 rows, and the
    // first one left is "r40".
    doc->GetRecordIndex().ClickRow(0, 0x4);
    doc->GetRecordIndex().ClickRow(39, 0x4);
    ASSERT_TRUE(doc->DeleteRecords());
    EXPECT_EQ(doc->GetRecordCount(), 10);
    // The copy takes the file's place through the atomic replacement (flushed before
    // and after the rename), keeping the file's own permissions.
    namespace fs = std::filesystem;
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(doc->CompactDatabase());
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(std::string(doc->GetDatabasePath()), file);
    EXPECT_EQ(doc->GetSourceName(), "Items");
    EXPECT_EQ(doc->GetRecordCount(), 10);
    EXPECT_EQ(doc->GetCellText(0, 0), "r40");
    // Counts names that begin with a dot, the form a leftover private folder would have.
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir))
        entries += e.path().filename().string()[0] == '.';
    EXPECT_EQ(entries, 0); // no private folder left beside the file
    EXPECT_TRUE(doc->AppendRecord({"new", "1"}));
}

TEST_F(DBDocumentTest, ClosingIsRefusedWhileLabelsUseTheDatabase) {
    auto doc = NewWithItems(Path("l.zvdb"), 1);
    // The state starts as disabled, so a TRUE result can only come from the document's own update
    // handler, which must also report the command as handled.
    auto enabled = [&](UINT id) {
        CCmdUI ui;
        ui.m_nID = id;
        ui.m_bEnabled = FALSE;
        EXPECT_TRUE(doc->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr)) << id;
        return ui.m_bEnabled != FALSE;
    };
    const auto modified = std::filesystem::last_write_time(Path("l.zvdb"));
    sink.links = 1;
    EXPECT_FALSE(doc->CanCloseFrame(nullptr));
    EXPECT_FALSE(enabled(ID_FILE_CLOSE));
    EXPECT_FALSE(enabled(ID_FILE_SAVE_AS));
    // Compaction would replace the file the labels read.
    EXPECT_FALSE(doc->CompactDatabase());
    EXPECT_EQ(std::filesystem::last_write_time(Path("l.zvdb")), modified);
    // The refusals are silent: neither the close nor the compaction puts up a box.
    EXPECT_TRUE(boxes.empty());
    // A refused close must not leave the document marked as closing, since it stays in use.
    EXPECT_FALSE(doc->IsClosing());
    sink.links = 0;
    // The commands come back as soon as the count drops, with no other call in between, so the
    // state must not be remembered from the earlier check.
    EXPECT_TRUE(enabled(ID_FILE_CLOSE));
    EXPECT_TRUE(enabled(ID_FILE_SAVE_AS));
    EXPECT_TRUE(doc->CompactDatabase());
    EXPECT_TRUE(doc->CanCloseFrame(nullptr));
}

// A posted notice is a copy that names its document by id: once the
// document is gone the id finds nothing, and the copy is still whole.
TEST_F(DBDocumentTest, PostedNoticesOutliveTheirDocument) {
    auto doc = NewWithItems(Path("n.zvdb"), 1);
    DWORD id = doc->GetDocumentId();
    EXPECT_EQ(CDBDocument::FromId(id), doc.get());
    sink.entries.clear();
    doc->Navigate(DBNAV_FIRST);
    ASSERT_TRUE(doc->SetCellText(1, "7"));
    // Exactly one entry: the edit posts its notice, and moving to the first record adds none.
    ASSERT_EQ(sink.entries.size(), 1u);
    EXPECT_TRUE(sink.entries[0].posted);
    doc.reset();
    // Taken only after the reset, because a notice added while the document goes away could move
    // the vector's storage and leave the reference dangling.
    const DBCHANGENOTICE& n = sink.entries[0].notice;
    EXPECT_EQ(n.m_strObject, "Items");
    EXPECT_EQ(n.m_nCode, DBN_RECORDS_CHANGED);
    EXPECT_EQ(CDBDocument::FromId(n.m_nDocumentId), nullptr);
}

TEST_F(DBDocumentTest, YesNoWordsFollowTheDisplayType) {
    CDBDocument doc;
    doc.ApplyBooleanWords(1);
    CString second = doc.BooleanToText(TRUE);
    doc.ApplyBooleanWords(99); // beyond the last entry: the last one
    CString last = doc.BooleanToText(TRUE);
    doc.ApplyBooleanWords(0);
    EXPECT_NE(doc.BooleanToText(TRUE), second);
    // Fails if a type past the end fell back to entry 1. This needs a list of more than two
    // entries.
    EXPECT_NE(second, last);
    EXPECT_NE(doc.BooleanToText(TRUE), doc.BooleanToText(FALSE));
}

// A cut naming a field the table lacks takes out none of its fields: the
// record list keeps them all, and closing neither asks about a cut field nor
// drops one.
TEST_F(DBDocumentTest, ARefusedFieldCutRemovesNoField) {
    std::string file = Path("cut.zvdb");
    auto doc = NewWithItems(file, 2);
    // Qty exists and comes first, so a cut that worked name by name would have taken it before
    // failing on "Missing".
    EXPECT_FALSE(doc->RemoveFields({"Qty", "Missing"}, TRUE));
    EXPECT_TRUE(doc->GetRemovedFields().empty());
    EXPECT_EQ(doc->GetFieldCount(), 2);
    EXPECT_TRUE(doc->SaveModified());
    EXPECT_EQ(Count(IDP_DB_DROP_CUT), 0);
    doc->OnCloseDocument();
    doc.reset();
    // Two rows give 0 and 10 on separate lines; Shell strips only trailing line ends, so the inner
    // one stays in the expected text.
    EXPECT_EQ(Shell(file, "SELECT Qty FROM Items ORDER BY Qty"), "0\n10");
}
