/*
 * Checks composite fields, which are templates mixing text, bracketed field names and line breaks,
 * first in memory and then through saved databases. The in-memory tests parse against a small
 * field model; tokens refer to its fields by GUID, so a template has to be read back with the
 * model it was parsed with. The JointTest cases create a database, close the document so that its
 * settings are written, and then look at the file with Shell or through a second document. Some of
 * them also change the settings tables from outside the editor before reopening.
 */
#include "database/document/dbcomposite.h"
#include "database/document/dbdocument.h"
#include "database/document/dbjoint.h"
#include "database/document/dbsettings.h"
#include "database/engine/dbstring.h"

#include "dbdoc_fixture.h"
#include "platform/core/dbcs.h"

#include <sys/stat.h>

namespace {

// Gives the node a new GUID on each call, so two models built from the same names do not share
// field identities.
DBFieldNode Node(const char* name, short type, long attributes = 0) {
    DBFieldNode n;
    n.displayName = n.storedName = name;
    n.info.m_strName = name;
    n.info.m_nType = type;
    n.info.m_lAttributes = attributes;
    n.guid = DBNewGuid();
    return n;
}

// City, Street, No (text), Flag (Yes/No), Id (AutoNumber).
CDBFieldModel AddressModel() {
    CDBFieldModel m;
    // The order counts: the value test switches on indexes 0 to 2, and five fields put the first
    // composite field at column 5.
    m.fields = {Node("City", dbText), Node("Street", dbText), Node("No", dbLong),
                Node("Flag", dbBoolean), Node("Id", dbLong, dbAutoIncrField)};
    return m;
}

// The tokens of a field as text: F(name) for a field, L(text), / for a line break.
std::string Shape(const CDBCompositeField& f, const CDBFieldModel& m) {
    std::string out;
    for (const CDBTemplateToken& t : f.GetTokens()) {
        if (t.GetKind() == CDBTemplateToken::Field) {
            // Looked up by GUID, so the current display name is printed; a field the model does
            // not have shows as "?".
            int i = m.FindByGuid(t.GetGuid());
            out += "F(" + (i < 0 ? std::string("?") : m.fields[size_t(i)].displayName.str()) + ")";
        } else if (t.GetKind() == CDBTemplateToken::Literal) {
            out += "L(" + t.GetText().str() + ")";
        } else {
            out += "/";
        }
    }
    return out;
}

CDaoFieldInfo Field(const char* name, short type, long size = 0) {
    CDaoFieldInfo f;
    f.m_strName = name;
    f.m_nType = type;
    f.m_lSize = size;
    return f;
}

} // namespace

TEST(CompositeTemplate, ParsesStrictAndLenientAsTheSyntaxSays) {
    const CDBFieldModel m = AddressModel();
    struct Case {
        const char* text;
        bool strictOk;
        const char* strict; // tokens after a successful strict parse
        bool lenientOk;
        const char* lenient;
    };
    // Lenient parsing drops an unknown field together with the text before it: "Dear [Unknown]
    // [City]!" loses "Dear " and keeps the space, the field and "!". An unclosed "[" and the
    // Yes/No field are refused in both modes.
    const Case cases[] = {
        {"A[B", false, "", false, ""},
        {"A]B", true, "L(A]B)", true, "L(A]B)"},
        {"[City]\\n[Street]", true, "F(City)/F(Street)", true, "F(City)/F(Street)"},
        // A backslash-n inside brackets belongs to the name (no such field).
        {"[Ci\\nty]", false, "", true, ""},
        // A stray "]" makes the depth negative: the backslash-n stays text.
        {"x]\\n[City]", true, "L(x]\\n)F(City)", true, "L(x]\\n)F(City)"},
        {"Dear [Unknown]", false, "", true, ""},
        {"Dear [Unknown] [City]!", false, "", true, "L( )F(City)L(!)"},
        {"[Flag]", false, "", false, ""},
        {"[Id]-[No]", true, "F(Id)L(-)F(No)", true, "F(Id)L(-)F(No)"},
        {"[city]", false, "", true, ""}, // letter case matters
        {"a\\nb\\n", true, "L(a)/L(b)/", true, "L(a)/L(b)/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CDBCompositeField strict;
        // Gives the field known contents first, so that a refused parse has something to leave
        // unchanged.
        ASSERT_TRUE(strict.ParseTemplate(&m, "[City]", FALSE));
        EXPECT_EQ(bool(strict.ParseTemplate(&m, c.text, FALSE)), c.strictOk);
        // A refused strict parse leaves the field as it was.
        EXPECT_EQ(Shape(strict, m), c.strictOk ? c.strict : "F(City)");
        EXPECT_EQ(strict.GetTemplate().str(), c.strictOk ? c.text : "[City]");
        CDBCompositeField lenient;
        EXPECT_EQ(bool(lenient.ParseTemplate(&m, c.text, TRUE)), c.lenientOk);
        // Checked after refused parses too. Success with no tokens is possible: "[city]" returns
        // true and leaves an empty field.
        EXPECT_EQ(Shape(lenient, m), c.lenient);
        // Being blank is not the same as having no tokens: even a field whose template came to
        // nothing is not blank.
        EXPECT_FALSE(lenient.IsBlank());
    }
}

TEST(CompositeTemplate, DoubleByteTrailBytesAreNeverBrackets) {
    CDBFieldModel m;
    // 0x83 0x5B and 0x83 0x5D: double-byte characters whose trail bytes are "[" and "]".
    const char name[] = "\x83\x5B\x83\x5D";
    m.fields = {Node(name, dbText)};
    CDBCompositeField f;
    // The template is one literal character, the bracketed name and another literal character. A
    // scan by single bytes would open a field at the first 0x5B and close the name too early.
    ASSERT_TRUE(f.ParseTemplate(&m, CString("\x83\x5B") + "[" + name + "]\x83\x5D", FALSE));
    EXPECT_EQ(Shape(f, m), std::string("L(\x83\x5B)F(") + name + ")L(\x83\x5D)");
    // Here 0x5C, the backslash, is a trail byte, so it and the "n" after it are no line break
    // mark.
    EXPECT_EQ(DBMarkTemplateLineBreaks("\x81\x5Cn").str(), "\x81\x5Cn");
    // The two characters of the mark become LF CR, in that order and without changing the length;
    // the evaluated text has CR LF instead.
    EXPECT_EQ(DBMarkTemplateLineBreaks("a\\nb").str(), "a\n\rb");
}

TEST(CompositeTemplate, ValueTrimsFieldTextsAndBreaksLines) {
    const CDBFieldModel m = AddressModel();
    CDBCompositeField f(&m, "[City]\\n[Street] [No]");
    auto text = [&](const GUID& g) -> CString {
        switch (m.FindByGuid(g)) {
        case 0:
            return "Osaka";
        case 1:
            return "Main ";
        case 2:
            return "5";
        }
        return "?";
    };
    // The space after "Main " is trimmed from the value, so only the literal space of the template
    // separates it from "5".
    EXPECT_EQ(f.Evaluate(text).str(), "Osaka\r\nMain 5");
}

TEST(CompositeFields, ListOperationsRenderingAndTheSharedBlank) {
    CDBFieldModel m = AddressModel();
    CDBCompositeFields list;
    const std::vector<CString> stored = {"[City] [Street]", "[Town]", "Dear [No]"};
    list.Load(&m, &stored);
    list.RenderAll();
    // Taken after rendering, so the rendered templates are what DiffersFromSaved compares with.
    list.SaveState();
    // "[Town]" names no field: it renders empty, is skipped by GetAt, still counted.
    EXPECT_EQ(list.GetCount(), 3);
    // Five fields of the model plus three entries, the empty one included.
    EXPECT_EQ(list.GetColumnCount(), 8);
    EXPECT_TRUE(list.GetEntry(1)->IsEmpty());
    // GetEntry counts all entries, GetAt only those that are not empty: GetAt(1) is entry 2, and
    // GetAt(2) is past the end.
    ASSERT_TRUE(list.GetAt(1));
    EXPECT_EQ(list.GetAt(1)->GetTemplate().str(), "Dear [No]");
    EXPECT_EQ(list.GetAt(2), nullptr);
    EXPECT_FALSE(list.DiffersFromSaved());

    // Past the end: the one blank field, which cannot be changed.
    const CDBCompositeField& blank = list.GetAtOrBlank(7);
    EXPECT_EQ(&blank, &CDBCompositeField::Blank());
    EXPECT_TRUE(blank.IsBlank());
    EXPECT_EQ(list.GetEntry(3), nullptr);
    static_assert(std::is_const_v<std::remove_reference_t<decltype(CDBCompositeField::Blank())>>);

    // Renaming a field changes the templates that refer to it.
    m.fields[1].displayName = "Road";
    // Tokens hold the GUID, not the name, so rendering again is enough to put the new display name
    // into the template.
    list.RenderAll();
    EXPECT_EQ(list.GetEntry(0)->GetTemplate().str(), "[City] [Road]");
    EXPECT_TRUE(list.DiffersFromSaved());

    EXPECT_EQ(list.Add("[Nowhere]"), nullptr);
    EXPECT_EQ(list.InsertAfter(0, "A[B"), nullptr);
    EXPECT_EQ(list.GetCount(), 3);
    // An index of -1 appends, so this becomes entry 3; the insertion after entry 0 below then
    // moves it to 4.
    CDBCompositeField* appended = list.InsertAfter(-1, "[Id]");
    ASSERT_TRUE(appended);
    EXPECT_FALSE(appended->GetGuid() == GUID_NULL);
    list.InsertAfter(0, "[City]");
    EXPECT_EQ(list.GetEntry(1)->GetTemplate().str(), "[City]");
    EXPECT_EQ(list.GetEntry(4)->GetTemplate().str(), "[Id]");

    const GUID g1 = list.GetEntry(1)->GetGuid();
    list.Backup();
    // Swapping an entry with itself has to be harmless; the next swap moves g1 from 1 to 4.
    list.Swap(2, 2);
    list.Swap(1, 4);
    EXPECT_EQ(list.GetEntry(4)->GetGuid(), g1);
    list.RemoveAt(0); // the first non-empty one
    EXPECT_EQ(list.GetCount(), 4);
    // Takes back the swaps and the removal together: five entries again, with g1 at index 1.
    list.RestoreBackup();
    EXPECT_EQ(list.GetCount(), 5);
    EXPECT_EQ(list.GetEntry(1)->GetGuid(), g1);

    // Columns: fields first, then composite fields.
    CDaoFieldInfo info;
    // Column 5 is the first after the five fields, so it is entry 0, described as a memo named by
    // its template.
    ASSERT_TRUE(list.GetColumnFieldInfo(5, info));
    EXPECT_EQ(info.m_strName.str(), "[City] [Road]");
    EXPECT_EQ(info.m_nType, dbMemo);
    ASSERT_TRUE(list.GetColumnFieldInfo(1, info));
    // The rename above changed displayName only, and the column information comes from info, so it
    // still says "Street".
    EXPECT_EQ(info.m_strName.str(), "Street");
    EXPECT_TRUE(list.FindByGuid(g1));
}

class JointTest : public DBDocFixture {
protected:
    std::unique_ptr<CDBDocument> NewDatabase(const std::string& file) {
        auto doc = std::make_unique<CDBDocument>();
        // The unique_ptr owns the document, so OnCloseDocument must not delete it as well.
        doc->m_bAutoDelete = FALSE;
        doc->SetPathName(file.c_str(), FALSE);
        // An ASSERT macro returns without a value and would not compile in a function that returns
        // the document.
        EXPECT_TRUE(doc->OnNewDocument());
        return doc;
    }
    std::unique_ptr<CDBDocument> Open(const std::string& file) {
        auto doc = std::make_unique<CDBDocument>();
        doc->m_bAutoDelete = FALSE;
        if (!doc->OnOpenDocument(file.c_str()))
            return nullptr;
        return doc;
    }
    static std::vector<CDaoFieldInfo> AddressFields() {
        return {Field("City", dbText, 40), Field("Street", dbText, 40), Field("No", dbLong)};
    }
    // A table with a composite field; the document is closed afterwards.
    void MakeAddresses(const std::string& file, const char* table) {
        // An existing file is reopened, so repeated calls add further tables to the same database.
        auto doc = PathExists(file) ? Open(file) : NewDatabase(file);
        ASSERT_TRUE(doc);
        ASSERT_TRUE(doc->CreateTable(table, AddressFields()));
        ASSERT_TRUE(doc->OpenTable(table));
        ASSERT_TRUE(doc->AppendRecord({"Osaka", "Main ", "5"}));
        ASSERT_TRUE(doc->GetCompositeFields()->Add("[City]\\n[Street] [No]"));
        // Nothing is saved explicitly before this: closing the document writes the composite field
        // and the control row.
        doc->OnCloseDocument();
    }
    static bool PathExists(const std::string& f) { return std::filesystem::exists(f); }
    static std::string Settings(const std::string& file) {
        // The table name needs SQL double quotes, and these, like the "$" in other queries, carry
        // a backslash for the shell.
        return Shell(file, "SELECT group_concat(TABLENAME || '=' || JOINTTABLENAME, ',') FROM "
                           "\\\"~#Jointctrl\\\"");
    }
};

TEST_F(JointTest, IdentitiesAndCompositeFieldsRoundTripAndFollowARename) {
    std::string file = Path("a.zvdb");
    MakeAddresses(file, "Addresses");
    EXPECT_EQ(Settings(file), "Addresses=~#Joint$");
    EXPECT_EQ(Shell(file, "PRAGMA integrity_check"), "ok");
    // Three field rows, then the composite row.
    EXPECT_EQ(Shell(file, "SELECT group_concat(TYPE || ':' || ID || ':' || NAME, '|') FROM "
                          "\\\"~#Joint\\$\\\""),
              "0:0:City|0:1:Street|0:2:No|1:0:[City]\\n[Street] [No]");

    GUID city, composite;
    {
        auto doc = Open(file);
        ASSERT_TRUE(doc);
        // The hidden tables stay out of the user's list.
        EXPECT_EQ(doc->GetTableNames(), std::vector<CString>{"Addresses"});
        ASSERT_TRUE(doc->OpenTable("Addresses"));
        CDBCompositeFields* list = doc->GetCompositeFields();
        ASSERT_EQ(list->GetCount(), 1);
        EXPECT_EQ(list->GetEntry(0)->GetTemplate().str(), "[City]\\n[Street] [No]");
        // A list just loaded from the file already counts as modified, before the test changes
        // anything.
        EXPECT_TRUE(list->IsModified());
        city = doc->GetFieldModel()->fields[0].guid;
        composite = list->GetEntry(0)->GetGuid();
        ASSERT_TRUE(doc->RenameTable("Addresses", "People"));
        doc->OnCloseDocument();
    }
    // The rename changes only the table name in the control row; the settings table keeps its own
    // name, and with it the GUIDs compared below.
    EXPECT_EQ(Settings(file), "People=~#Joint$");
    {
        auto doc = Open(file);
        ASSERT_TRUE(doc->OpenTable("People"));
        EXPECT_EQ(doc->GetFieldModel()->fields[0].guid, city);
        ASSERT_EQ(doc->GetCompositeFields()->GetCount(), 1);
        EXPECT_EQ(doc->GetCompositeFields()->GetEntry(0)->GetGuid(), composite);
        // Another table's composite fields, for a merge list: owned by the caller.
        CDBCompositeFields* other = doc->GetCompositeFields("People");
        // Asked for the table that is open, it returns the document's own list, so in this case
        // the caller has nothing to delete.
        EXPECT_EQ(other, doc->GetCompositeFields());
        doc->OnCloseDocument();
    }
    EXPECT_EQ(Shell(file, "PRAGMA integrity_check"), "ok");
}

TEST_F(JointTest, SettingsTableNamesSkipTakenNamesAndDeletionFreesThem) {
    std::string file = Path("b.zvdb");
    {
        auto doc = NewDatabase(file);
        // A user table already holds the first name.
        ASSERT_TRUE(doc->CreateTable("~#Joint$", AddressFields()));
        doc->OnCloseDocument();
    }
    MakeAddresses(file, "One");
    MakeAddresses(file, "Two");
    // With the plain name taken, a number is appended, counting from 0.
    EXPECT_EQ(Settings(file), "One=~#Joint$0,Two=~#Joint$1");
    {
        auto doc = Open(file);
        ASSERT_TRUE(doc->DeleteTable("One"));
        doc->OnCloseDocument();
    }
    EXPECT_EQ(Settings(file), "Two=~#Joint$1");
    EXPECT_EQ(Shell(file, "SELECT count(*) FROM sqlite_master WHERE name='~#Joint\\$0'"), "0");
    MakeAddresses(file, "Three");
    // The lowest free number is used again: deleting "One" released 0, while "Two" keeps 1.
    EXPECT_EQ(Settings(file), "Two=~#Joint$1,Three=~#Joint$0");
    // The user's own table of that name was never touched.
    EXPECT_EQ(Shell(file, "SELECT count(*) FROM sqlite_master WHERE name='~#Joint\\$'"), "1");
    EXPECT_EQ(Shell(file, "PRAGMA integrity_check"), "ok");
}

TEST_F(JointTest, BrokenSettingsAreForgottenOrRewrittenAndHostileRowsDropNothing) {
    std::string file = Path("c.zvdb");
    MakeAddresses(file, "Addresses");
    MakeAddresses(file, "Victims");
    // Outside the editor: the settings table of Addresses goes, and the
    // control row of Victims is pointed at the user table Addresses.
    Shell(file,
          "DROP TABLE \\\"~#Joint\\$\\\"; DELETE FROM zvsys_tables WHERE name='~#Joint\\$';"
          "DELETE FROM zvsys_fields WHERE table_name='~#Joint\\$';"
          "UPDATE \\\"~#Jointctrl\\\" SET JOINTTABLENAME='Addresses' WHERE TABLENAME='Victims'");
    {
        auto doc = Open(file);
        ASSERT_TRUE(doc->OpenTable("Addresses"));
        // The control row still names a settings table that is gone; the table opens all the same,
        // without composite fields.
        EXPECT_EQ(doc->GetCompositeFields()->GetCount(), 0);
        ASSERT_TRUE(doc->OpenTable("Victims"));
        EXPECT_EQ(doc->GetCompositeFields()->GetCount(), 0);
        // Writing refuses a settings name the manager never makes.
        ASSERT_TRUE(doc->GetCompositeFields()->Add("[City]"));
        EXPECT_FALSE(doc->SaveViewSettings());
        // The control row of Victims names Addresses, so dropping whatever it points at would
        // destroy a user table. The record count below shows that Addresses survives.
        ASSERT_TRUE(doc->DeleteTable("Victims"));
        doc->OnCloseDocument();
    }
    // No control row is left, and group_concat over no rows gives NULL, which prints as nothing.
    EXPECT_EQ(Settings(file), "");
    EXPECT_EQ(Shell(file, "SELECT count(*) FROM Addresses"), "1");

    // A settings table of 13 fields gives nothing and is written anew with 14.
    MakeAddresses(file, "Short");
    // The column leaves both the SQLite table and the zvsys_fields catalogue, so the two still
    // agree and only the field count is wrong.
    Shell(file, "ALTER TABLE \\\"~#Joint\\$\\\" DROP COLUMN Data48; DELETE FROM zvsys_fields "
                "WHERE table_name='~#Joint\\$' AND name='Data48'");
    {
        auto doc = Open(file);
        ASSERT_TRUE(doc->OpenTable("Short"));
        EXPECT_EQ(doc->GetCompositeFields()->GetCount(), 0);
        ASSERT_TRUE(doc->GetCompositeFields()->Add("[No]"));
        doc->OnCloseDocument();
    }
    EXPECT_EQ(Shell(file, "SELECT count(*) FROM pragma_table_info('~#Joint\\$')"), "14");
    // Only the new template is there: the one MakeAddresses stored was not read from the short
    // table and is not carried over.
    EXPECT_EQ(Shell(file, "SELECT NAME FROM \\\"~#Joint\\$\\\" WHERE TYPE=1"), "[No]");
    EXPECT_EQ(Shell(file, "PRAGMA integrity_check"), "ok");
}

TEST_F(JointTest, ReadOnlyDatabasesGetNoControlTable) {
    std::string file = Path("d.zvdb");
    {
        auto doc = NewDatabase(file);
        ASSERT_TRUE(doc->CreateTable("Items", AddressFields()));
        doc->OnCloseDocument();
    }
    chmod(file.c_str(), 0444);
    {
        auto doc = Open(file);
        ASSERT_TRUE(doc);
        ASSERT_TRUE(doc->OpenTable("Items"));
        // Adding still works in memory on a read-only database; only the writing at close is left
        // out.
        ASSERT_TRUE(doc->GetCompositeFields()->Add("[City]"));
        doc->OnCloseDocument();
    }
    chmod(file.c_str(), 0644);
    // The pattern covers the control table and the settings tables, as both names begin with
    // "~#Joint".
    EXPECT_EQ(Shell(file, "SELECT count(*) FROM sqlite_master WHERE name LIKE '~#Joint%'"), "0");
}

TEST_F(JointTest, UniqueNamesKeepTheirWidthAndFitIn64Bytes) {
    std::string file = Path("e.zvdb");
    auto doc = NewDatabase(file);
    for (const char* name : {"Items", "a007", "a008", "b", "b1"})
        ASSERT_TRUE(doc->CreateTable(name, AddressFields()));
    const std::string long63(63, 'x');
    ASSERT_TRUE(doc->CreateTable(CString(long63 + "9"), AddressFields()));
    struct Case {
        std::string base, expected;
    };
    // A free name is returned as it is. A taken one has its number raised at the same width, so
    // "a007" passes "a008" and gives "a009". The last base already fills 64 bytes, and going from
    // 9 to 10 would need 65, so the result is empty.
    const Case cases[] = {
        {"Free", "Free"}, {"Items", "Items1"}, {"a007", "a009"},
        {"b", "b2"},      {"c99", "c99"},      {long63 + "9", ""}, // 10 would not fit
    };
    for (const Case& c : cases)
        EXPECT_EQ(doc->MakeUniqueName(CString(c.base)).str(), c.expected) << c.base;
    EXPECT_EQ(doc->MakeUniqueName("Items", TRUE).str(), "Items1");

    // The word for new fields is cut on a character boundary so that the name fits.
    static const auto longWord = [](UINT id, CString& out) {
        if (id != IDS_DB_NEW_FIELD)
            return false;
        out = "";
        for (int i = 0; i < 40; ++i)
            out += "\x83\x74"; // 80 bytes of double-byte characters
        return true;
    };
    // The plus sign turns the lambda into a plain function pointer. The loader is set for all
    // CStrings, so it is reset before the checks.
    CString::SetStringLoader(+longWord);
    ASSERT_TRUE(doc->OpenTable("Items"));
    CString name = doc->MakeUniqueFieldName();
    CString::SetStringLoader(nullptr);
    EXPECT_LE(name.GetLength(), 64);
    EXPECT_EQ(name.Right(1).str(), "1");
    // Without its digit the name must already end on a character boundary, so a split double-byte
    // character would show here.
    EXPECT_EQ(DbcsSafeLength(name.c_str(), name.GetLength() - 1, 64), name.GetLength() - 1);
    // 31 characters of two bytes make 62, and the digit makes 63; a 32nd character would fill all
    // 64 bytes and leave no room for the digit.
    EXPECT_EQ(name.GetLength(), 63);
    doc->OnCloseDocument();
}
