#include "database/document/dbclipblock.h"
#include "database/document/dbdocument.h"
#include "database/document/dbmergepayload.h"

#include "dbdoc_fixture.h"
#include "platform/core/archive.h"
#include "platform/core/file.h"
#include "platform/framework/clipboard.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>

#include <cstdlib>
#include <functional>
#include <sys/stat.h>

namespace {

CDaoFieldInfo Field(const char* name, short type, long size = 0, long attributes = 0) {
    CDaoFieldInfo f;
    f.m_strName = name;
    f.m_nType = type;
    f.m_lSize = size;
    f.m_lAttributes = attributes;
    return f;
}

QGuiApplication& TestGui() {
    static int argc = 1;
    static char name[] = "dbdocument_test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    return *app;
}

// A runtime folder of the test's own, so the session clipboard is private to
// this test and the second program it starts.
std::string PrivateRuntime(const std::string& dir) {
    std::string runtime = dir + "/run";
    std::filesystem::create_directories(runtime);
    chmod(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    return runtime;
}

} // namespace

class DBClipTest : public DBDocFixture {
protected:
    void SetUp() override {
        DBDocFixture::SetUp();
        TestGui();
        ASSERT_TRUE(zvfw::UsesSessionClipboard());
        PrivateRuntime(dir);
        file = Path("clip.zvdb");
        doc = std::make_unique<CDBDocument>();
        doc->m_bAutoDelete = FALSE;
        doc->SetPathName(file.c_str(), FALSE);
        ASSERT_TRUE(doc->OnNewDocument());
        ASSERT_TRUE(doc->CreateTable("Items", {Field("Id", dbLong, 4, dbAutoIncrField),
                                               Field("Name", dbText, 20), Field("Qty", dbLong)}));
        // Shares Name and Qty (here a Text field) with Items; has Note of its own.
        ASSERT_TRUE(doc->CreateTable("Other", {Field("Qty", dbText, 10), Field("Name", dbText, 20),
                                               Field("Note", dbText, 10)}));
        ASSERT_TRUE(doc->OpenTable("Items"));
        for (int i = 0; i < 4; ++i) {
            CString name, qty;
            name.Format("r%d", i);
            qty.Format("%d", i * 10);
            ASSERT_TRUE(doc->AppendRecord({"", name, qty}));
        }
        doc->DiscardUndo();
    }
    void TearDown() override {
        doc.reset();
        DBDocFixture::TearDown();
    }
    void MarkRows(std::initializer_list<long> rows) {
        doc->GetRecordIndex().ClearMarks();
        for (long r : rows)
            doc->GetRecordIndex().Mark(r, TRUE);
    }
    std::string Column(const char* table, const char* expr) const {
        return Shell(file, std::string("SELECT group_concat(") + expr +
                               ", ',') FROM (SELECT * FROM " + table + " ORDER BY rowid)");
    }

    std::string file;
    std::unique_ptr<CDBDocument> doc;
};

// The block is the payload's fixed field order; the connect string is always
// empty, and the file name, table and document id are the source's.
TEST_F(DBClipTest, PayloadKeepsItsFieldOrderAndNoSecret) {
    MarkRows({1, 2});
    CDBClipBlock block;
    ASSERT_TRUE(block.StoreRecords(*doc, DBCLIP_STORE_COPY));
    std::vector<BYTE> bytes = block.Write();
    std::vector<BYTE> copy = bytes;
    CMemFile mem(copy.data(), UINT(copy.size()));
    CArchive ar(&mem, CArchive::load);
    DWORD sourceKind = 0, kind = 0, items = 0, one = 0, fields = 0, low = 0, high = 0, gen = 0,
          count = 0, id = 0;
    CString database, connect, table;
    ar >> sourceKind >> kind >> database >> connect >> table >> items >> one >> fields >> low >>
        high >> gen >> count >> id;
    EXPECT_EQ(sourceKind, 1u);
    EXPECT_EQ(kind, DBCLIP_RECORDS);
    EXPECT_EQ(database, doc->GetDatabasePath());
    EXPECT_TRUE(connect.IsEmpty());
    EXPECT_EQ(table, "Items");
    EXPECT_EQ(items, 0u);
    EXPECT_EQ(one, 1u);
    EXPECT_EQ(fields, 3u);
    EXPECT_EQ((static_cast<unsigned long long>(high) << 32) | low, DBInstanceId());
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(id, doc->GetDocumentId());
    EXPECT_EQ(ar.ReadCount(), 0u); // no column widths
    // Format names stay unique for the program's life.
    CDBDocument second;
    EXPECT_NE(DBRecordFormatName(second), DBRecordFormatName(*doc));
    EXPECT_EQ(DBRecordFormatName(*doc).Left(6), "Record");
}

// Copy and paste within a table and into another table of the same window;
// the paste is one undo step that takes exactly the pasted records out again.
TEST_F(DBClipTest, RecordsPasteWithinAndBetweenTables) {
    MarkRows({1, 3});
    ASSERT_TRUE(DBCopyRecordsToClipboard(*doc, FALSE));
    ASSERT_TRUE(DBCanPasteRecords(*doc));
    MarkRows({0});
    ASSERT_TRUE(DBPasteRecordsFromClipboard(*doc));
    // AutoNumber fields are numbered by the table.
    EXPECT_EQ(Column("Items", "Id || ':' || Name || ':' || Qty"),
              "1:r0:0,2:r1:10,3:r2:20,4:r3:30,5:r1:10,6:r3:30");
    EXPECT_EQ(doc->GetRecordIndex().GetMarkedRows(), (std::vector<long>{4, 5}));
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Column("Items", "Id"), "1,2,3,4");
    EXPECT_EQ(doc->GetRecordIndex().GetMarkedRows(), (std::vector<long>{0}));

    // Into another table: the fields both have by name; the others stay Null.
    ASSERT_TRUE(doc->OpenTable("Other"));
    ASSERT_TRUE(DBPasteRecordsFromClipboard(*doc));
    EXPECT_EQ(Column("Other", "Name || ':' || Qty || ':' || ifnull(Note, '-')"), "r1:10:-,r3:30:-");
    EXPECT_TRUE(boxes.empty());
}

// A cut keeps the records for pasting and removes them as one undoable delete.
TEST_F(DBClipTest, CutRecordsAreKeptAndUndoable) {
    MarkRows({0, 2});
    ASSERT_TRUE(DBCopyRecordsToClipboard(*doc, TRUE));
    EXPECT_EQ(Column("Items", "Name"), "r1,r3");
    ASSERT_TRUE(doc->CanUndo());
    EXPECT_EQ(doc->GetUndoAction()->GetKind(), DBUNDO_RECORDS_REMOVED);
    ASSERT_TRUE(DBPasteRecordsFromClipboard(*doc));
    EXPECT_EQ(Column("Items", "Name"), "r1,r3,r0,r2");
}

// A paste the target refuses half-way appends nothing at all.
TEST_F(DBClipTest, HalfFailedPasteAppendsNothing) {
    MarkRows({0, 1, 2});
    ASSERT_TRUE(DBCopyRecordsToClipboard(*doc, FALSE));
    doc->GetTableDef()->SetValidationRule("Qty <> 20");
    const std::string before = Column("Items", "Name");
    EXPECT_FALSE(DBPasteRecordsFromClipboard(*doc));
    EXPECT_EQ(Column("Items", "Name"), before);
    EXPECT_EQ(doc->GetRecordCount(), 4);
    EXPECT_EQ(boxes.size(), 1u); // the refusal, shown once
    EXPECT_FALSE(doc->CanUndo());
    // The records after the refused one would have been fine: still none came.
    doc->GetTableDef()->SetValidationRule("");
    ASSERT_TRUE(DBPasteRecordsFromClipboard(*doc));
    EXPECT_EQ(doc->GetRecordCount(), 7);
}

// Blocks that do not come from this window's live records are refused with a
// message, and nothing is appended.
TEST_F(DBClipTest, ForeignClosedAndStaleBlocksAreRefused) {
    MarkRows({1});
    CDBClipBlock good;
    ASSERT_TRUE(good.StoreRecords(*doc, DBCLIP_STORE_COPY));
    struct Case {
        const char* what;
        std::function<void(CDBClipBlock&)> spoil;
    } cases[] = {
        {"another program", [](CDBClipBlock& b) { b.m_nInstanceLow ^= 1; }},
        {"a document that is not open", [](CDBClipBlock& b) { b.m_nDocumentId += 1000; }},
        {"another database file", [](CDBClipBlock& b) { b.m_strDatabase = "/tmp/other.zvdb"; }},
        {"records a later copy replaced", [](CDBClipBlock& b) { b.m_nGeneration -= 1; }},
        {"a different record count", [](CDBClipBlock& b) { b.m_nRecordCount = 1000; }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        CDBClipBlock block = good;
        c.spoil(block);
        std::vector<BYTE> bytes = block.Write();
        CDBClipBlock read;
        ASSERT_TRUE(read.Read(bytes.data(), bytes.size())); // well-formed
        EXPECT_EQ(read.GetSourceDocument(), nullptr);
        boxes.clear();
        EXPECT_FALSE(read.Paste(*doc));
        EXPECT_EQ(Count(IDP_DB_CLIP_REFUSED), 1);
        EXPECT_EQ(doc->GetRecordCount(), 4);
    }
    // The block of a document that has closed.
    {
        auto other = std::make_unique<CDBDocument>();
        other->m_bAutoDelete = FALSE;
        other->SetPathName(Path("other.zvdb").c_str(), FALSE);
        ASSERT_TRUE(other->OnNewDocument());
        ASSERT_TRUE(other->CreateTable("Items", {Field("Name", dbText, 20)}));
        ASSERT_TRUE(other->OpenTable("Items"));
        ASSERT_TRUE(other->AppendRecord({"x"}));
        other->GetRecordIndex().Mark(0, TRUE);
        CDBClipBlock closed;
        ASSERT_TRUE(closed.StoreRecords(*other, DBCLIP_STORE_COPY));
        EXPECT_EQ(closed.GetSourceDocument(), other.get());
        // From another window of this program: refused as well.
        EXPECT_FALSE(closed.Paste(*doc));
        other.reset();
        EXPECT_EQ(closed.GetSourceDocument(), nullptr);
    }
}

// Malformed payloads: cut short, padded, with an impossible count, a connect
// string or an unknown kind; none is read.
TEST_F(DBClipTest, MalformedPayloadsAreNotRead) {
    MarkRows({1});
    CDBClipBlock good;
    ASSERT_TRUE(good.StoreRecords(*doc, DBCLIP_STORE_COPY));
    const std::vector<BYTE> bytes = good.Write();
    auto spoiled = [&](const std::function<void(CDBClipBlock&)>& f) {
        CDBClipBlock b = good;
        f(b);
        return b.Write();
    };
    std::vector<BYTE> padded = bytes;
    padded.push_back(0);
    std::vector<BYTE> hugeCount = bytes;
    hugeCount[hugeCount.size() - 2] = 0xFF; // the width count says 0xFFFF then a DWORD
    hugeCount[hugeCount.size() - 1] = 0xFF;
    struct Case {
        const char* what;
        std::vector<BYTE> data;
    } cases[] = {
        {"empty", {}},
        {"cut short", std::vector<BYTE>(bytes.begin(), bytes.end() - 3)},
        {"bytes after the block", padded},
        {"count past the end", hugeCount},
        {"a connect string", spoiled([](CDBClipBlock& b) { b.m_strConnect = ";PWD=secret"; })},
        {"unknown kind", spoiled([](CDBClipBlock& b) { b.m_nKind = 9; })},
        {"unknown source kind", spoiled([](CDBClipBlock& b) { b.m_nSourceKind = 0; })},
        {"records with widths", spoiled([](CDBClipBlock& b) { b.m_widths = {80}; })},
        {"columns without widths", spoiled([](CDBClipBlock& b) {
             b.m_nKind = DBCLIP_COLUMNS_COPIED;
             b.m_ids.resize(2);
         })},
        {"more fields than a table has", spoiled([](CDBClipBlock& b) {
             b.m_nKind = DBCLIP_COLUMNS_COPIED;
             b.m_ids.resize(256);
             b.m_widths.resize(256);
         })},
    };
    for (auto& c : cases) {
        CDBClipBlock read;
        read.m_strObject = "untouched";
        EXPECT_FALSE(read.Read(c.data.data(), c.data.size())) << c.what;
        EXPECT_EQ(read.m_strObject, "untouched") << c.what;
    }
    CDBClipBlock read;
    EXPECT_TRUE(read.Read(bytes.data(), bytes.size()));
}

// Runs as the second editor of the test below: copies the records of its own
// database to the session clipboard under the format name that the first
// editor's window reads.
TEST(DBClipPeer, CopyRecords) {
    const char* database = std::getenv("ZV_DBCLIP_PEER_DB");
    const char* format = std::getenv("ZV_DBCLIP_PEER_FORMAT");
    if (!database || !format)
        GTEST_SKIP() << "the second editor of DBClipTest.BetweenTwoEditorProcessesIsRefused";
    TestGui();
    CDBDocument doc;
    doc.m_bAutoDelete = FALSE;
    ASSERT_TRUE(doc.OnOpenDocument(database));
    ASSERT_TRUE(doc.OpenTable("Items"));
    doc.GetRecordIndex().Mark(0, TRUE);
    CDBClipBlock block;
    ASSERT_TRUE(block.StoreRecords(doc, DBCLIP_STORE_COPY));
    std::vector<BYTE> bytes = block.Write();
    COleDataSource source;
    source.CacheData(
        format, QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    source.SetClipboard();
}

// Records copied in another editor (even of the same database file, under
// this window's own format name) are refused: they point into that program.
TEST_F(DBClipTest, BetweenTwoEditorProcessesIsRefused) {
    const std::string peerFile = Path("peer.zvdb");
    ASSERT_EQ(std::system(("cp '" + file + "' '" + peerFile + "'").c_str()), 0);
    QProcess peer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZV_DBCLIP_PEER_DB", QString::fromStdString(peerFile));
    env.insert("ZV_DBCLIP_PEER_FORMAT", QString(DBRecordFormatName(*doc)));
    peer.setProcessEnvironment(env);
    peer.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=DBClipPeer.*"});
    ASSERT_TRUE(peer.waitForFinished(60000));
    ASSERT_EQ(peer.exitCode(), 0) << peer.readAllStandardOutput().toStdString();
    ASSERT_TRUE(QString(peer.readAllStandardOutput()).contains("[       OK ]"));
    ASSERT_TRUE(DBCanPasteRecords(*doc));
    EXPECT_FALSE(DBPasteRecordsFromClipboard(*doc));
    EXPECT_EQ(Count(IDP_DB_CLIP_REFUSED), 1);
    EXPECT_EQ(Column("Items", "Name"), "r0,r1,r2,r3");
}
