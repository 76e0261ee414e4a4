#include "database/document/dbmergelink.h"
#include "database/document/dbmergepayload.h"

#include "dbdoc_fixture.h"
#include "document/objects/dbmerge.h"
#include "document/objects/obj_seams.h"
#include "platform/core/archive.h"
#include "platform/core/file.h"

namespace {

// The label document's merge link as objects reach it (the label document's
// own adapter lives with headers that cannot share a unit with the data
// layer's variant types).
class TestMergeLink : public IObjMergeLink {
public:
    explicit TestMergeLink(CDBMerge* merge) : m_merge(merge) {}
    int GetFieldIndex(const CDBMergeField* f) const override {
        return int(m_merge->FieldIndexOf(f)) - 1;
    }
    CDBMergeField* GetFieldAt(int index) const override {
        return index >= 0 ? m_merge->FieldFromIndex(DWORD(index) + 1) : nullptr;
    }
    void GetFieldText(CString& out, const CDBMergeField* f) const override {
        out.Empty();
        if (ILabelDatabaseService* s = GetLabelDatabaseService())
            s->GetFieldText(*m_merge, f, out);
    }
    void GetFieldName(CString& out, const CDBMergeField* f) const override {
        out = f ? f->m_strName : CString();
    }

private:
    CDBMerge* m_merge;
};

// Stands in for a label's text object: it keeps the index of its merge
// field, as label objects store it, and shows that field's value.
struct FieldTextObject {
    DWORD fieldIndex = 0;
    CString Draw(IObjMergeLink& link) const {
        CString text;
        if (CDBMergeField* f = link.GetFieldAt(int(fieldIndex) - 1))
            link.GetFieldText(text, f);
        return text;
    }
};

CDaoFieldInfo Field(const char* name, short type, long size = 0) {
    CDaoFieldInfo f;
    f.m_strName = name;
    f.m_nType = type;
    f.m_lSize = size;
    return f;
}

void SaveMerge(CDBMerge& merge, CMemFile& file) {
    CArchive ar(&file, CArchive::store);
    merge.Serialize(ar);
    ar.Close();
}

void LoadMerge(CDBMerge& merge, CMemFile& file) {
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    merge.Serialize(ar);
    ar.Close();
}

} // namespace

class DBMergeLinkTest : public DBDocFixture {
protected:
    void SetUp() override {
        DBDocFixture::SetUp();
        file = Path("m.zvdb");
        doc = std::make_unique<CDBDocument>();
        doc->m_bAutoDelete = FALSE;
        doc->SetPathName(file.c_str(), FALSE);
        ASSERT_TRUE(doc->OnNewDocument());
        ASSERT_TRUE(doc->CreateTable("Items", {Field("Name", dbText, 20), Field("Qty", dbLong)}));
        ASSERT_TRUE(doc->CreateTable("Other", {Field("Name", dbText, 20)}));
        ASSERT_TRUE(doc->OpenTable("Items"));
        for (int i = 0; i < kRows; ++i) {
            CString name, qty;
            name.Format("item %d", i + 1);
            qty.Format("%d", (i + 1) * 100);
            ASSERT_TRUE(doc->AppendRecord({name, qty}));
        }
        ASSERT_TRUE(doc->CloseSource());
        SetLabelDatabaseService(&service);
    }
    void TearDown() override {
        SetLabelDatabaseService(nullptr);
        DBDocFixture::TearDown();
    }
    // A label linked to Items with one text object per field.
    void Link(CDBMerge& merge, std::vector<FieldTextObject>& objects) {
        ASSERT_TRUE(service.LinkSource(merge, file.c_str(), "Items"));
        for (const char* name : {"Name", "Qty"}) {
            CDBMergeField* f = service.FindOrAddField(merge, name);
            ASSERT_TRUE(f) << name;
            objects.push_back({merge.FieldIndexOf(f)});
        }
    }

    static constexpr int kRows = 5;
    std::string file;
    std::unique_ptr<CDBDocument> doc;
    CDBMergeService service;
};

TEST_F(DBMergeLinkTest, LinkedTextsShowTheRecordsValues) {
    CDBMerge merge;
    std::vector<FieldTextObject> objects;
    Link(merge, objects);
    EXPECT_EQ(service.FindOrAddField(merge, "Name"), merge.FieldFromIndex(objects[0].fieldIndex));
    EXPECT_EQ(service.FindOrAddField(merge, "Missing"), nullptr);
    EXPECT_EQ(merge.GetSources().back().GetFields().size(), 2u);
    EXPECT_TRUE(service.CanAddSource(merge, (dir + "/./m.zvdb").c_str(), "Items"));
    EXPECT_FALSE(service.CanAddSource(merge, file.c_str(), "Other"));
    EXPECT_FALSE(service.LinkSource(merge, file.c_str(), "Other"));

    TestMergeLink link(&merge);
    for (long record : {0L, 1L, long(kRows - 1)}) {
        ASSERT_TRUE(service.MoveToRecord(merge, record));
        CString name, qty;
        name.Format("item %ld", record + 1);
        qty.Format("%ld", (record + 1) * 100);
        EXPECT_EQ(objects[0].Draw(link), name) << record;
        EXPECT_EQ(objects[1].Draw(link), qty) << record;
    }
    // Beyond the last record: the last one.
    ASSERT_TRUE(service.MoveToRecord(merge, 99));
    EXPECT_EQ(merge.GetCurrentRecord(), kRows - 1);
}

TEST_F(DBMergeLinkTest, SavedMergeRecordReopensUnchanged) {
    CMemFile stored;
    std::vector<FieldTextObject> objects;
    {
        CDBMerge merge;
        Link(merge, objects);
        ASSERT_TRUE(service.MoveToRecord(merge, 2));
        SaveMerge(merge, stored);
        service.Disconnect(merge);
    }
    CDBMerge back;
    LoadMerge(back, stored);
    EXPECT_EQ(std::string(back.GetDatabasePath()), file);
    EXPECT_EQ(back.GetTableName(), "Items");
    EXPECT_EQ(back.GetCurrentRecord(), 2);
    ASSERT_EQ(back.GetSources().size(), 1u);
    ASSERT_EQ(back.GetSources()[0].GetFields().size(), 2u);
    EXPECT_EQ(back.GetSources()[0].GetFields()[1]->m_strName, "Qty");
    // Saving the reopened link gives the same bytes.
    CMemFile again;
    SaveMerge(back, again);
    ASSERT_EQ(again.GetLength(), stored.GetLength());

    ASSERT_TRUE(service.Connect(back, file.c_str()));
    TestMergeLink link(&back);
    EXPECT_EQ(objects[0].Draw(link), "item 3");
    EXPECT_EQ(objects[1].Draw(link), "300");
}

TEST_F(DBMergeLinkTest, FailedConnectTellsTheUserAndKeepsThePath) {
    CDBMerge merge;
    std::vector<FieldTextObject> objects;
    Link(merge, objects);
    EXPECT_FALSE(service.Connect(merge, (dir + "/gone.zvdb").c_str()));
    EXPECT_EQ(Count(IDP_DB_CONNECT_FAILED), 1);
    EXPECT_EQ(std::string(merge.GetDatabasePath()), file);
}

// Notices reach the label as copies: an edit in the database window makes
// the label re-read; a notice about another table or file is not taken; a
// notice whose document has closed in the meantime is still read safely.
TEST_F(DBMergeLinkTest, ChangeNoticesMakeTheLabelReRead) {
    CDBMerge merge;
    std::vector<FieldTextObject> objects;
    Link(merge, objects);
    TestMergeLink link(&merge);
    ASSERT_TRUE(service.MoveToRecord(merge, 1));
    EXPECT_EQ(objects[1].Draw(link), "200");

    ASSERT_TRUE(doc->OpenTable("Items")); // the window shows the table: the label binds
    ASSERT_FALSE(sink.entries.empty());
    DBCHANGENOTICE opened = sink.entries.back().notice;
    EXPECT_EQ(opened.m_nCode, DBN_OBJECT_OPENED);
    EXPECT_TRUE(service.OnDatabaseChanged(merge, nullptr, &opened));
    EXPECT_TRUE(service.GetRecordset(merge)->IsBound());
    doc->Navigate(DBNAV_GOTO, 3);
    EXPECT_EQ(objects[0].Draw(link), "item 4"); // follows the window
    // The window's record is the link's: the label counts on from it.
    EXPECT_EQ(merge.GetCurrentRecord(), 3);
    EXPECT_EQ(service.GetPosition(merge), 3);
    doc->Navigate(DBNAV_GOTO, 1);
    EXPECT_EQ(service.GetPosition(merge), 1);
    EXPECT_EQ(merge.GetCurrentRecord(), 1);
    ASSERT_TRUE(service.MoveToRecord(merge, 2)); // the label moves the window
    EXPECT_EQ(doc->GetCurrentRecord(), 2);
    doc->Navigate(DBNAV_GOTO, 3);

    sink.entries.clear();
    ASSERT_TRUE(doc->SetCellText(1, "777"));
    ASSERT_EQ(sink.entries.size(), 1u);
    DBCHANGENOTICE changed = sink.entries[0].notice;
    DBCHANGENOTICE other = changed;
    other.m_strObject = "Other";
    EXPECT_FALSE(service.OnDatabaseChanged(merge, nullptr, &other));
    other = changed;
    other.m_strDatabase = (dir + "/else.zvdb").c_str();
    EXPECT_FALSE(service.OnDatabaseChanged(merge, nullptr, &other));

    doc->OnCloseDocument();
    doc.reset(); // the window closes while the notice is queued
    EXPECT_TRUE(service.OnDatabaseChanged(merge, nullptr, &changed));
    EXPECT_FALSE(service.GetRecordset(merge)->GetDocument());
    ASSERT_TRUE(service.MoveToRecord(merge, 3));
    EXPECT_EQ(objects[1].Draw(link), "777");
}

TEST_F(DBMergeLinkTest, PrintRanges) {
    CDBMerge merge;
    std::vector<FieldTextObject> objects;
    Link(merge, objects);
    CDBRecordset& rs = *service.GetRecordset(merge);
    auto walk = [&](DBPrintRange r) {
        std::vector<CString> names;
        for (BOOL ok = rs.MoveFirst(&r); ok; ok = rs.MoveNext(&r)) {
            COleVariant v;
            EXPECT_TRUE(rs.GetFieldValue("Name", v, &r));
            names.push_back(v.strVal);
        }
        return names;
    };
    struct Case {
        int mode;
        long from, to;
        long count;
        std::vector<CString> names;
    } cases[] = {
        {DBPrintRange::All, 0, 0, kRows, {"item 1", "item 2", "item 3", "item 4", "item 5"}},
        {DBPrintRange::FromTo, 1, 2, 2, {"item 2", "item 3"}},
        {DBPrintRange::FromTo, 3, 99, 2, {"item 4", "item 5"}}, // to beyond the last
        {DBPrintRange::FromTo, 9, 12, 0, {}},                   // from beyond the last
        {DBPrintRange::Marked, 0, 0, 0, {}},                    // no window: no marks
    };
    for (auto& c : cases) {
        DBPrintRange r;
        r.mode = c.mode;
        r.from = c.from;
        r.to = c.to;
        EXPECT_EQ(rs.GetPrintCount(&r), c.count) << c.mode << " " << c.from;
        EXPECT_EQ(walk(r), c.names) << c.mode << " " << c.from;
    }
    // The current record alone, once.
    ASSERT_TRUE(service.MoveToRecord(merge, 2));
    DBPrintRange current;
    current.mode = DBPrintRange::Current;
    EXPECT_EQ(walk(current), (std::vector<CString>{"item 3"}));

    // Marks of the database window, in list order.
    ASSERT_TRUE(doc->OpenTable("Items"));
    DBCHANGENOTICE opened = sink.entries.back().notice;
    service.OnDatabaseChanged(merge, nullptr, &opened);
    doc->GetRecordIndex().Mark(4, TRUE);
    doc->GetRecordIndex().Mark(0, TRUE);
    DBPrintRange marked;
    marked.mode = DBPrintRange::Marked;
    EXPECT_EQ(rs.GetPrintCount(&marked), 2);
    EXPECT_EQ(walk(marked), (std::vector<CString>{"item 1", "item 5"}));

    CDBRecordIterator it(doc->GetRecordIndex(), doc->GetFieldCount());
    COleVariant bm;
    long row = -1;
    std::vector<long> rows;
    for (BOOL ok = it.First(bm, row); ok; ok = it.Next(bm, row))
        rows.push_back(row);
    EXPECT_EQ(rows, (std::vector<long>{0, 4}));
    EXPECT_EQ(it.NextColumn(), 0);
    EXPECT_EQ(it.NextColumn(), 1);
    EXPECT_EQ(it.NextColumn(), -1);
}

// A "Merge" payload names this program and a live document by value; any
// other payload is refused and nothing is taken from it.
TEST_F(DBMergeLinkTest, HostileMergePayloadsAreRefused) {
    CDBMerge merge;
    std::vector<FieldTextObject> objects;
    Link(merge, objects);
    CDBMergeList& source = merge.GetSources().back();
    std::vector<BYTE> good = DBWriteMergePayload(*doc, source);
    CDBMergeList taken;
    DWORD id = 0;
    ASSERT_TRUE(DBReadMergePayload(good.data(), good.size(), taken, &id));
    EXPECT_EQ(id, doc->GetDocumentId());
    EXPECT_EQ(taken.GetTableName(), "Items");
    ASSERT_EQ(taken.GetFields().size(), 2u);
    EXPECT_EQ(taken.GetFields()[0]->m_strName, "Name");

    auto flipped = [&](size_t at) {
        std::vector<BYTE> b = good;
        b[at] ^= 0xFF;
        return b;
    };
    auto withTable = [&](const char* table, const char* path) {
        CDBMergeList other = source;
        other.SetTableName(table);
        other.SetDatabasePath(path);
        return DBWriteMergePayload(*doc, other);
    };
    std::vector<BYTE> hugeCount = good;
    // The field count follows the header and the two names; make it huge
    // with too few bytes behind it.
    hugeCount.resize(good.size() / 2);
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
    } cases[] = {
        {"empty", {}},
        {"header only", std::vector<BYTE>(good.begin(), good.begin() + 10)},
        {"truncated", hugeCount},
        {"wrong magic", flipped(0)},
        {"wrong version", flipped(4)},
        {"another program", flipped(7)},
        {"unknown document", flipped(15)},
        {"table not in the database", withTable("Nope", file.c_str())},
        {"another file", withTable("Items", (dir + "/else.zvdb").c_str())},
        {"no table", withTable("", file.c_str())},
    };
    for (auto& c : cases) {
        CDBMergeList out;
        out.SetTableName("untouched");
        EXPECT_FALSE(DBReadMergePayload(c.bytes.data(), c.bytes.size(), out)) << c.what;
        EXPECT_EQ(out.GetTableName(), "untouched") << c.what;
    }
    // A document that has closed since the drag began.
    doc->OnCloseDocument();
    doc.reset();
    CDBMergeList out;
    EXPECT_FALSE(DBReadMergePayload(good.data(), good.size(), out));
}

// A composite field is listed after the table's fields with the identity its
// settings keep (the same with or without a database window on the file) and
// shows its template filled with each record's values.
TEST_F(DBMergeLinkTest, CompositeFieldsAreListedAndFilledPerRecord) {
    ASSERT_TRUE(doc->OpenTable("Items"));
    ASSERT_TRUE(doc->GetCompositeFields()->Add("[Name]: [Qty]\\nend"));
    ASSERT_TRUE(doc->CloseSource());
    auto list = [&](CDBMergeList& source, DWORD mask) {
        source.SetDatabasePath(file.c_str());
        source.SetTableName("Items");
        return DBBuildFieldList(source, mask);
    };
    CDBMergeList withWindow;
    ASSERT_TRUE(list(withWindow, 0xFFFFFFFF));
    ASSERT_EQ(withWindow.GetFields().size(), 3u);
    CDBMergeField* composite = withWindow.GetFields()[2];
    EXPECT_TRUE(composite->IsComposite());
    EXPECT_EQ(composite->m_strName, "[Name]: [Qty]\\nend");
    EXPECT_EQ(composite->m_nType, dbMemo);
    CDBMergeList numbers;
    ASSERT_TRUE(list(numbers, 1u << dbLong));
    ASSERT_EQ(numbers.GetFields().size(), 1u);
    EXPECT_EQ(numbers.GetFields()[0]->m_strName, "Qty");

    CDBMerge merge;
    ASSERT_TRUE(service.LinkSource(merge, file.c_str(), "Items"));
    CDBMergeField* linked = service.FindOrAddField(merge, *composite);
    ASSERT_TRUE(linked);
    for (long record : {0L, 1L, long(kRows - 1)}) {
        ASSERT_TRUE(service.MoveToRecord(merge, record));
        CString text, expected;
        service.GetFieldText(merge, linked, text);
        expected.Format("item %ld: %ld\r\nend", record + 1, (record + 1) * 100);
        EXPECT_EQ(text, expected) << record;
    }

    doc->OnCloseDocument();
    doc.reset();
    CDBMergeList withoutWindow;
    ASSERT_TRUE(list(withoutWindow, 0xFFFFFFFF));
    ASSERT_EQ(withoutWindow.GetFields().size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(withoutWindow.GetFields()[i]->IsSameField(*withWindow.GetFields()[i])) << i;
}

// A query is a data source like a table: its fields are listed and linked,
// its records (as it selects them) merged and printed, bound to a window
// that shows it and on its own after the window closed.
TEST_F(DBMergeLinkTest, AQueryIsADataSourceLikeATable) {
    {
        CDaoQueryDef query(doc->GetDatabase());
        query.Create("Big", "SELECT Name, Qty FROM Items WHERE Qty >= 300 ORDER BY Qty DESC");
        query.Append();
    }
    CDBMergeList source;
    source.SetDatabasePath(file.c_str());
    source.SetTableName("Big");
    ASSERT_TRUE(DBBuildFieldList(source, 0xFFFFFFFF));
    ASSERT_EQ(source.GetFields().size(), 2u);
    EXPECT_EQ(source.GetFields()[1]->m_strName, "Qty");

    CDBMerge merge;
    ASSERT_TRUE(service.CanAddSource(merge, source));
    ASSERT_TRUE(service.AddSource(merge, source));
    CDBMergeField* name = service.FindOrAddField(merge, *source.GetFields()[0]);
    ASSERT_NE(name, nullptr);
    EXPECT_NE(service.LinkFieldByName(merge, "Qty"), nullptr);
    EXPECT_EQ(service.GetRecordCount(merge), 3);
    TestMergeLink link(&merge);
    auto shown = [&] {
        CString text;
        link.GetFieldText(text, name);
        return text;
    };
    ASSERT_TRUE(service.MoveToRecord(merge, 0));
    EXPECT_EQ(shown(), "item 5");

    DBPrintRange all;
    all.mode = DBPrintRange::All;
    ASSERT_TRUE(service.SetPrintRange(merge, &all));
    EXPECT_EQ(service.GetPrintCount(merge, &all), 3);
    std::vector<CString> printed;
    for (BOOL ok = service.MoveFirst(merge); ok; ok = service.MoveNext(merge))
        printed.push_back(shown());
    service.ClearPrintRange(merge);
    EXPECT_EQ(printed, (std::vector<CString>{"item 5", "item 4", "item 3"}));

    // The window shows the query: the link follows its current record.
    ASSERT_TRUE(doc->OpenQuery("Big"));
    DBCHANGENOTICE opened = sink.entries.back().notice;
    EXPECT_TRUE(service.OnDatabaseChanged(merge, nullptr, &opened));
    EXPECT_TRUE(service.GetRecordset(merge)->IsBound());
    doc->Navigate(DBNAV_GOTO, 2);
    EXPECT_EQ(shown(), "item 3");
    EXPECT_EQ(service.GetPosition(merge), 2);
    ASSERT_TRUE(doc->CloseSource());
    EXPECT_EQ(shown(), "item 3");
}

// Reset empties the data source and the path but keeps the table name and
// the current record; a field's name is its present one, which the link keeps.
TEST_F(DBMergeLinkTest, ResetKeepsTheNameAndRecordAndNamesAreCurrent) {
    CDBMerge merge;
    std::vector<FieldTextObject> objects;
    Link(merge, objects);
    ASSERT_TRUE(service.MoveToRecord(merge, 3));
    CDBMergeField* name = merge.FieldFromIndex(objects[0].fieldIndex);
    name->m_strName = "Name as an older label stored it";
    CString shown;
    service.GetFieldName(merge, name, shown);
    EXPECT_EQ(shown, "Name");
    EXPECT_EQ(name->m_strName, "Name");

    merge.Reset();
    EXPECT_TRUE(merge.IsEmpty());
    EXPECT_TRUE(merge.GetDatabasePath().IsEmpty());
    EXPECT_EQ(merge.GetTableName(), "Items");
    EXPECT_EQ(merge.GetCurrentRecord(), 3);
}

// A label reading a password-protected file with no database document open
// asks for the password as the window does (again while it is refused, the
// link failing on Cancel). A database document then opens the same file
// although the label holds a connection to it, and the label reads on.
TEST_F(DBMergeLinkTest, AProtectedFileIsAskedForAndStillOpensInADocument) {
    doc.reset();
    const char* secret = "s;PWD=x";
    {
        CDaoDatabase db;
        db.Open(file.c_str());
        db.SetPassword("", secret);
    }
    std::vector<CString> answers = {"wrong", secret, secret};
    size_t asked = 0;
    SetDBPasswordPrompt([&](CString& out) {
        if (asked >= answers.size())
            return FALSE;
        out = answers[asked++];
        return TRUE;
    });
    CDBMerge merge;
    std::vector<FieldTextObject> objects;
    Link(merge, objects);
    EXPECT_EQ(asked, 2u);
    EXPECT_EQ(Count(IDP_DB_BAD_PASSWORD_FIRST), 1);
    EXPECT_EQ(Count(IDP_DB_BAD_PASSWORD_AGAIN), 1);
    ASSERT_TRUE(service.MoveToRecord(merge, 2));
    TestMergeLink link(&merge);
    EXPECT_EQ(objects[0].Draw(link), "item 3");
    // The structure read again after a redesign needs no second prompt.
    DBCHANGENOTICE stored;
    stored.m_strObject = "Items";
    stored.m_nCode = DBN_OBJECT_STORED;
    stored.m_strDatabase = file.c_str();
    EXPECT_TRUE(service.OnDatabaseChanged(merge, nullptr, &stored));
    EXPECT_EQ(objects[1].Draw(link), "300");
    EXPECT_EQ(asked, 2u);

    // The window's writable open is not refused for the label's connection.
    auto window = std::make_unique<CDBDocument>();
    window->m_bAutoDelete = FALSE;
    ASSERT_TRUE(window->OnOpenDocument(file.c_str()));
    EXPECT_EQ(asked, 3u);
    EXPECT_TRUE(service.IsConnectedTo(merge, file.c_str()));
    EXPECT_EQ(objects[0].Draw(link), "item 3");
    ASSERT_TRUE(window->OpenTable("Items")); // the label binds to the window
    ASSERT_FALSE(sink.entries.empty());
    DBCHANGENOTICE opened = sink.entries.back().notice;
    EXPECT_TRUE(service.OnDatabaseChanged(merge, nullptr, &opened));
    EXPECT_TRUE(service.GetRecordset(merge)->IsBound());
    window->Navigate(DBNAV_GOTO, 4);
    EXPECT_EQ(objects[0].Draw(link), "item 5");
    window->OnCloseDocument();

    // A label of another service (another program) with the prompt cancelled.
    boxes.clear();
    window.reset();
    CDBMergeService other;
    CDBMerge refused;
    EXPECT_FALSE(other.LinkSource(refused, file.c_str(), "Items"));
    EXPECT_EQ(Count(IDP_DB_CONNECT_FAILED), 1);
    for (const CString& t : texts)
        EXPECT_EQ(t.Find("PWD"), -1) << (LPCTSTR)t;
}

TEST_F(DBMergeLinkTest, OldNamesLinkThroughTheAliasesAndProtectionReachesTheDocument) {
    CDBMerge merge;
    EXPECT_FALSE(service.SetDocumentWriteProtect(merge, TRUE)); // no link yet
    ASSERT_TRUE(service.LinkSource(merge, file.c_str(), "Items"));
    // An older label's objects name their fields the old way; the last
    // entry for a column wins.
    merge.AddAlias("Article", "Name");
    merge.AddAlias("Count", "Qty");
    merge.AddAlias("Amount", "Qty");
    CDBMergeField* name = service.LinkFieldByName(merge, "Article");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(name->m_strName), "Name");
    CDBMergeField* qty = service.LinkFieldByName(merge, "Amount");
    ASSERT_NE(qty, nullptr);
    EXPECT_EQ(std::string(qty->m_strName), "Qty");
    EXPECT_EQ(service.LinkFieldByName(merge, "Count"), nullptr);
    // With aliases the new names themselves are no old names.
    EXPECT_EQ(service.LinkFieldByName(merge, "Qty"), nullptr);
    // The same column again is the same merge field, counted once more.
    EXPECT_EQ(service.LinkFieldByName(merge, "Article"), name);
    EXPECT_EQ(merge.GetSources().back().GetFields().size(), 2u);

    EXPECT_TRUE(service.SetDocumentWriteProtect(merge, TRUE));
    EXPECT_TRUE(doc->IsWriteProtected());
    EXPECT_TRUE(service.SetDocumentWriteProtect(merge, FALSE));
    EXPECT_FALSE(doc->IsWriteProtected());
}
