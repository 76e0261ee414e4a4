// A table's design applied to the database: the field identities and the
// composite templates kept in the table's settings follow renamed, retyped,
// dropped and new fields in the same transaction as the rebuild; when the
// settings cannot be written, the table, its records and its settings stay
// as they were.
#include "database/window/dbtabledesign.h"

#include "database/document/dbmergelink.h"
#include "database/engine/dbfieldtypes.h"
#include "document/objects/dbmerge.h"
#include "tests/database/document/dbdoc_fixture.h"

namespace {

CDaoFieldInfo Field(const char* name, short type, long size = 0) {
    CDaoFieldInfo f;
    f.m_strName = name;
    f.m_nType = type;
    DBFieldInfoSetDefaults(f, FALSE);
    if (size)
        f.m_lSize = size;
    return f;
}

class TableDesignTest : public DBDocFixture {
protected:
    std::unique_ptr<CDBDocument> Open() {
        auto doc = std::make_unique<CDBDocument>();
        doc->m_bAutoDelete = FALSE;
        if (!doc->OnOpenDocument(file.c_str()))
            return nullptr;
        EXPECT_TRUE(doc->SetWriteProtect(FALSE));
        return doc;
    }
    // Addresses (City, Street, No) with two records and two composite fields.
    void MakeAddresses() {
        file = Path("design.zvdb");
        auto doc = std::make_unique<CDBDocument>();
        doc->m_bAutoDelete = FALSE;
        doc->SetPathName(file.c_str(), FALSE);
        ASSERT_TRUE(doc->OnNewDocument());
        ASSERT_TRUE(
            doc->CreateTable("Addresses", {Field("City", dbText, 40), Field("Street", dbText, 40),
                                           Field("No", dbLong)}));
        ASSERT_TRUE(doc->OpenTable("Addresses"));
        ASSERT_TRUE(doc->AppendRecord({"Osaka", "Main", "5"}));
        ASSERT_TRUE(doc->AppendRecord({"Kobe", "Hill", "12"}));
        ASSERT_TRUE(doc->GetCompositeFields()->Add("[City]\\n[Street] [No]"));
        ASSERT_TRUE(doc->GetCompositeFields()->Add("[No]"));
        for (const DBFieldNode& f : doc->GetFieldModel()->fields)
            fieldIds.push_back(f.guid);
        for (int i = 0; i < 2; ++i)
            compositeIds.push_back(doc->GetCompositeFields()->GetEntry(i)->GetGuid());
        doc->OnCloseDocument();
    }
    // City becomes Town, No goes, Zip comes.
    static CDBTableModel Redesign(CDaoDatabase* db) {
        CDBTableModel model;
        EXPECT_TRUE(model.Load(db, "Addresses"));
        model.SetFieldInfo(0, "Town", dbText);
        model.RemoveField(2);
        model.ReplaceField(-1, Field("Zip", dbText, 10));
        return model;
    }
    // The database refuses a new settings table from now on.
    void RefuseSettingsTables() const {
        Shell(file, "CREATE TRIGGER refuse BEFORE INSERT ON zvsys_tables WHEN new.name = "
                    "'~#Joint\\$' BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    }
    std::string SettingsRows() const {
        return Shell(file, "SELECT group_concat(TYPE || ':' || NAME, '|') FROM \\\"~#Joint\\$\\\"");
    }

    std::string file;
    std::vector<GUID> fieldIds, compositeIds;
};

TEST_F(TableDesignTest, IdentitiesAndTemplatesFollowTheNewDesign) {
    MakeAddresses();
    ASSERT_EQ(SettingsRows(), "0:City|0:Street|0:No|1:[City]\\n[Street] [No]|1:[No]");
    {
        auto doc = Open();
        ASSERT_TRUE(doc);
        ASSERT_TRUE(doc->OpenTable("Addresses"));
        ASSERT_TRUE(doc->CommitSource());
        ASSERT_TRUE(DBApplyTableDesign(doc->GetDatabase(), "Addresses",
                                       Redesign(doc->GetDatabase()), doc.get()));
        ASSERT_TRUE(doc->OpenTable("Addresses"));
        const CDBFieldModel& model = *doc->GetFieldModel();
        ASSERT_EQ(model.GetCount(), 3);
        EXPECT_EQ(model.fields[0].storedName, "Town");
        EXPECT_EQ(model.fields[0].guid, fieldIds[0]) << "a renamed field keeps its identity";
        EXPECT_EQ(model.fields[1].guid, fieldIds[1]);
        EXPECT_NE(model.fields[2].guid, fieldIds[2]) << "a new field is a new field";
        // The template names the renamed field and loses the dropped one; a
        // template of nothing but dropped fields goes.
        CDBCompositeFields* composite = doc->GetCompositeFields();
        ASSERT_EQ(composite->GetCount(), 1);
        EXPECT_EQ(composite->GetEntry(0)->GetTemplate(), "[Town]\\n[Street] ");
        EXPECT_EQ(composite->GetEntry(0)->GetGuid(), compositeIds[0]);
        EXPECT_EQ(doc->GetCellText(1, 0), "Kobe");
        doc->OnCloseDocument();
    }
    EXPECT_EQ(SettingsRows(), "0:Town|0:Street|0:Zip|1:[Town]\\n[Street] ");
    EXPECT_EQ(Shell(file, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(Shell(file, "SELECT group_concat(Town || '/' || Street, ',') FROM Addresses"),
              "Osaka/Main,Kobe/Hill");
}

TEST_F(TableDesignTest, RefusedSettingsLeaveTableRecordsAndSettingsAsTheyWere) {
    MakeAddresses();
    const std::string before = SettingsRows();
    RefuseSettingsTables();
    {
        auto doc = Open();
        ASSERT_TRUE(doc);
        ASSERT_TRUE(doc->OpenTable("Addresses"));
        ASSERT_TRUE(doc->CommitSource());
        boxes.clear();
        EXPECT_FALSE(DBApplyTableDesign(doc->GetDatabase(), "Addresses",
                                        Redesign(doc->GetDatabase()), doc.get()));
        EXPECT_EQ(boxes.size(), 1u) << "the failure is reported once";
        EXPECT_EQ(doc->GetTableNames(), std::vector<CString>{"Addresses"});
        ASSERT_TRUE(doc->OpenTable("Addresses"));
        EXPECT_EQ(doc->GetFieldModel()->fields[0].storedName, "City");
        EXPECT_EQ(doc->GetFieldModel()->fields[0].guid, fieldIds[0]);
        EXPECT_EQ(doc->GetCompositeFields()->GetCount(), 2);
        doc->OnCloseDocument();
    }
    EXPECT_EQ(SettingsRows(), before);
    EXPECT_EQ(Shell(file, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(Shell(file, "SELECT count(*) FROM Addresses"), "2");
    EXPECT_EQ(Shell(file, "SELECT count(*) FROM sqlite_master WHERE name LIKE 'Addresses%'"), "1");
}

// A label linked to the table before its redesign: told that the table was
// stored again, its links follow the fields by identity, the renamed field
// and the composite field show their values, and the field keeps its new name.
TEST_F(TableDesignTest, LinkedLabelsFollowARedesign) {
    MakeAddresses();
    CDBMergeService service;
    SetLabelDatabaseService(&service);
    struct Unset {
        ~Unset() { SetLabelDatabaseService(nullptr); }
    } unset;
    auto doc = Open();
    ASSERT_TRUE(doc);
    CDBMerge merge;
    ASSERT_TRUE(service.LinkSource(merge, file.c_str(), "Addresses"));
    CDBMergeField* city = service.FindOrAddField(merge, "City");
    ASSERT_TRUE(city);
    CDBMergeList columns;
    columns.SetDatabasePath(file.c_str());
    columns.SetTableName("Addresses");
    ASSERT_TRUE(DBBuildFieldList(columns, 0xFFFFFFFF));
    ASSERT_EQ(columns.GetFields().size(), 5u);
    CDBMergeField* composite = service.FindOrAddField(merge, *columns.GetFields()[3]);
    ASSERT_TRUE(composite && composite->IsComposite());

    ASSERT_TRUE(doc->OpenTable("Addresses"));
    ASSERT_TRUE(doc->CommitSource());
    ASSERT_TRUE(DBApplyTableDesign(doc->GetDatabase(), "Addresses", Redesign(doc->GetDatabase()),
                                   doc.get()));
    sink.entries.clear();
    doc->SendChangeNotice(DBN_OBJECT_STORED, "Addresses");
    ASSERT_EQ(sink.entries.size(), 1u);
    EXPECT_TRUE(service.OnDatabaseChanged(merge, nullptr, &sink.entries[0].notice));
    ASSERT_TRUE(service.MoveToRecord(merge, 1));
    CString text;
    service.GetFieldText(merge, city, text);
    EXPECT_EQ(text, "Kobe");
    EXPECT_EQ(city->m_strName, "Town");
    service.GetFieldText(merge, composite, text);
    EXPECT_EQ(text, "Kobe\r\nHill ");
    service.Disconnect(merge);
    doc->OnCloseDocument();
}

// A new type that some values cannot take: the user hears how many and
// from which field before anything is dropped; No keeps the table.
TEST_F(TableDesignTest, ValuesANewTypeCannotHoldAreCountedAndDroppedOnlyWhenAllowed) {
    file = Path("codes.zvdb");
    {
        auto doc = std::make_unique<CDBDocument>();
        doc->m_bAutoDelete = FALSE;
        doc->SetPathName(file.c_str(), FALSE);
        ASSERT_TRUE(doc->OnNewDocument());
        ASSERT_TRUE(
            doc->CreateTable("Codes", {Field("Code", dbText, 10), Field("Note", dbText, 10)}));
        ASSERT_TRUE(doc->OpenTable("Codes"));
        for (const char* code : {"12", "x7", "", "5", "n/a"})
            ASSERT_TRUE(doc->AppendRecord({code, "k"}));
        doc->OnCloseDocument();
    }
    struct RestoreLoader {
        ~RestoreLoader() { CString::SetStringLoader(nullptr); }
    } restore;
    CString::SetStringLoader([](UINT id, CString& out) {
        if (id != IDP_DB_VALUES_LOST)
            return false;
        out = "%1 values of %2 are lost";
        return true;
    });
    for (int answer : {IDNO, IDYES}) {
        std::vector<CString> prompts;
        AfxSetMessageBoxHandler([&](const MessageBoxRequest& r) {
            if (r.helpId == IDP_DB_VALUES_LOST)
                prompts.push_back(r.text);
            return answer;
        });
        auto doc = Open();
        ASSERT_TRUE(doc);
        CDBTableModel model;
        ASSERT_TRUE(model.Load(doc->GetDatabase(), "Codes"));
        model.SetFieldInfo(0, "Code", dbLong);
        EXPECT_EQ(DBApplyTableDesign(doc->GetDatabase(), "Codes", model, doc.get()),
                  answer == IDYES);
        ASSERT_EQ(prompts.size(), 1u);
        EXPECT_EQ(prompts[0], "2 values of Code are lost");
        doc->OnCloseDocument();
        EXPECT_EQ(Shell(file, "PRAGMA integrity_check"), "ok");
        EXPECT_EQ(Shell(file, "SELECT group_concat(ifnull(Code, '-') || ':' || typeof(Code), ',') "
                              "FROM Codes"),
                  answer == IDNO ? "12:text,x7:text,-:null,5:text,n/a:text"
                                 : "12:integer,-:null,-:null,5:integer,-:null");
    }
}

// A table with an AutoNumber field and an index is altered in place: its
// numbers, its counter and its index stay, and renamed, exchanged, retyped,
// dropped and new fields come out as designed, with their settings.
TEST_F(TableDesignTest, TablesWithAutoNumbersAndIndexesAreAlteredInPlace) {
    file = Path("auto.zvdb");
    std::vector<GUID> ids;
    {
        auto doc = std::make_unique<CDBDocument>();
        doc->m_bAutoDelete = FALSE;
        doc->SetPathName(file.c_str(), FALSE);
        ASSERT_TRUE(doc->OnNewDocument());
        CDaoFieldInfo id = Field("Id", dbLong);
        id.m_lAttributes |= dbAutoIncrField;
        DBFieldInfoSetDefaults(id, TRUE);
        ASSERT_TRUE(doc->CreateTable("T", {id, Field("Name", dbText, 10), Field("Qty", dbText, 10),
                                           Field("Old", dbText, 10), Field("Kind", dbText, 10)}));
        {
            CDaoTableDef def(doc->GetDatabase());
            def.Open("T");
            CDaoIndexInfo ix;
            ix.m_strName = "ByName";
            ix.m_fields.push_back({"Name", FALSE});
            ix.m_nFields = 1;
            def.CreateIndex(ix);
        }
        ASSERT_TRUE(doc->OpenTable("T"));
        for (const char* name : {"a", "b", "c"})
            ASSERT_TRUE(doc->AppendRecord({"", name, "7", "x", "k"}));
        ASSERT_GE(doc->Navigate(DBNAV_FIRST), 0);
        ASSERT_TRUE(doc->DeleteRecords()); // the numbers now start at 2
        ASSERT_TRUE(doc->GetCompositeFields()->Add("[Name]-[Kind]"));
        for (const DBFieldNode& f : doc->GetFieldModel()->fields)
            ids.push_back(f.guid);
        ASSERT_TRUE(doc->CommitSource());

        // Name and Kind exchange their names, Qty becomes a number, Old goes, Note comes.
        CDBTableModel model;
        ASSERT_TRUE(model.Load(doc->GetDatabase(), "T"));
        model.SetFieldInfo(1, "Kind", dbText);
        model.SetFieldInfo(4, "Name", dbText);
        model.SetFieldInfo(2, "Qty", dbLong);
        model.RemoveField(3);
        model.ReplaceField(-1, Field("Note", dbText, 20));
        boxes.clear();
        ASSERT_TRUE(DBApplyTableDesign(doc->GetDatabase(), "T", model, doc.get()));
        EXPECT_TRUE(boxes.empty());
        ASSERT_TRUE(doc->OpenTable("T"));
        const CDBFieldModel& fields = *doc->GetFieldModel();
        std::string names;
        for (const DBFieldNode& f : fields.fields)
            names += f.storedName.str() + ",";
        EXPECT_EQ(names, "Id,Kind,Qty,Name,Note,");
        ASSERT_EQ(fields.GetCount(), 5);
        EXPECT_EQ(fields.fields[0].guid, ids[0]);
        EXPECT_EQ(fields.fields[1].guid, ids[1]) << "the field that was Name";
        EXPECT_EQ(fields.fields[2].guid, ids[2]) << "a retyped field keeps its identity";
        EXPECT_EQ(fields.fields[3].guid, ids[4]) << "the field that was Kind";
        EXPECT_EQ(doc->GetCompositeFields()->GetEntry(0)->GetTemplate(), "[Kind]-[Name]");
        ASSERT_TRUE(doc->AppendRecord({"", "d", "8", "m", "new"}));
        doc->OnCloseDocument();
    }
    EXPECT_EQ(Shell(file, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(Shell(file, "SELECT group_concat(Id || Kind || Qty || typeof(Qty) || Name, ',') "
                          "FROM T ORDER BY Id"),
              "2b7integerk,3c7integerk,4d8integerm");
    // The index follows its field's new name.
    EXPECT_EQ(Shell(file, "SELECT group_concat(name, ',') FROM pragma_index_info("
                          "(SELECT name FROM sqlite_master WHERE type='index' AND tbl_name='T' "
                          "AND sql IS NOT NULL))"),
              "Kind");
}

} // namespace

namespace {

// Fields taken out of the record list stay in the table, with their settings,
// until the table is committed; then they go in one transaction with their
// identities and the templates that named them.
TEST_F(TableDesignTest, RemovedFieldsAreDroppedAtTheCommitWithTheirSettings) {
    MakeAddresses();
    {
        auto doc = Open();
        ASSERT_TRUE(doc);
        ASSERT_TRUE(doc->OpenTable("Addresses"));
        ASSERT_TRUE(doc->RemoveFields({"No"}, FALSE));
        EXPECT_EQ(doc->GetFieldCount(), 2);
        EXPECT_EQ(doc->GetCellText(1, 1), "Hill");
        EXPECT_EQ(doc->GetTableDef()->GetFieldCount(), 3);
        // Undone, the field is back at its place with its identity.
        ASSERT_TRUE(doc->RestoreFields({"No"}));
        ASSERT_EQ(doc->GetFieldCount(), 3);
        EXPECT_EQ(doc->GetCellText(1, 2), "12");
        EXPECT_EQ(doc->GetFieldModel()->fields[2].guid, fieldIds[2]);
        ASSERT_TRUE(doc->RemoveFields({"No"}, FALSE));
        ASSERT_TRUE(doc->CommitSource());
        EXPECT_TRUE(doc->GetRemovedFields().empty());
        ASSERT_TRUE(doc->OpenTable("Addresses"));
        EXPECT_EQ(doc->GetTableDef()->GetFieldCount(), 2);
        EXPECT_EQ(doc->GetFieldModel()->fields[1].guid, fieldIds[1]);
        doc->OnCloseDocument();
    }
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(SettingsRows(), "0:City|0:Street|1:[City]\\n[Street] ");
    EXPECT_EQ(Shell(file, "SELECT group_concat(City || '/' || Street, ',') FROM Addresses"),
              "Osaka/Main,Kobe/Hill");
}

// When the drop is refused the commit stops: the field, its values and the
// settings stay, and the field is still out of the list.
TEST_F(TableDesignTest, ARefusedDropKeepsTheFieldAndStopsTheCommit) {
    MakeAddresses();
    const std::string before = SettingsRows();
    RefuseSettingsTables();
    {
        auto doc = Open();
        ASSERT_TRUE(doc);
        ASSERT_TRUE(doc->OpenTable("Addresses"));
        ASSERT_TRUE(doc->RemoveFields({"No"}, FALSE));
        boxes.clear();
        EXPECT_FALSE(doc->CommitSource());
        EXPECT_EQ(boxes.size(), 1u) << "the failure is reported once";
        ASSERT_TRUE(doc->AreRowsLoaded());
        EXPECT_EQ(doc->GetFieldCount(), 2);
        EXPECT_EQ(doc->GetRemovedFields().size(), 1u);
        EXPECT_EQ(doc->GetTableDef()->GetFieldCount(), 3);
        doc.reset();
    }
    EXPECT_EQ(SettingsRows(), before);
    EXPECT_EQ(Shell(file, "SELECT group_concat(No, ',') FROM Addresses"), "5,12");
}

} // namespace
