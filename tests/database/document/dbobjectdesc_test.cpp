// The "DataBase" payload of tables and queries and the copy of a described
// object into another database: names made free, fields reset to their
// type's defaults, query text kept, cut objects read from their hidden name,
// a failing copy leaving nothing behind, hostile payloads refused, and a
// pending cut never dropped without the user's word.
#include "database/document/dbobjectdesc.h"

#include "database/document/dbdocument.h"
#include "database/document/dbmergepayload.h"
#include "database/document/dbobjectshare.h"
#include "dbdoc_fixture.h"
#include "platform/core/codepage.h"
#include "platform/core/paths.h"
#include "platform/dao/dao.h"
#include "platform/dao/daorecordset.h"
#include "platform/ipc/local_socket.h"

#include <cstring>
#include <fstream>
#include <thread>

namespace {

// Kinds of the payload (the table tree's images).
constexpr int DBKIND_TABLE = 2;
constexpr int DBKIND_TABLES_FOLDER = 3;
constexpr int DBKIND_QUERY = 10;

CDaoFieldInfo Field(const char* name, short type, long size = 0, BOOL required = FALSE) {
    CDaoFieldInfo f;
    f.m_strName = name;
    f.m_nType = type;
    f.m_lSize = size;
    f.m_bRequired = required;
    return f;
}

class DBObjectDescTest : public DBDocFixture {
protected:
    // A new database holding the table (Name Text(20) required, Qty Long) with the rows.
    std::unique_ptr<CDBDocument> NewDoc(const char* file, const char* table, int rows) {
        auto doc = std::make_unique<CDBDocument>();
        doc->m_bAutoDelete = FALSE;
        doc->SetPathName(Path(file).c_str(), FALSE);
        EXPECT_TRUE(doc->OnNewDocument());
        if (table) {
            EXPECT_TRUE(
                doc->CreateTable(table, {Field("Name", dbText, 20, TRUE), Field("Qty", dbLong)}));
            CDaoRecordset rs(doc->GetDatabase());
            rs.Open(dbOpenTable, table);
            for (int i = 0; i < rows; ++i) {
                rs.AddNew();
                rs.SetFieldValue("Name", COleVariant(("r" + std::to_string(i)).c_str()));
                rs.SetFieldValue("Qty", COleVariant::Long(i * 10));
                rs.Update();
            }
        }
        return doc;
    }
    static std::vector<std::string> Rows(CDaoDatabase* db, const char* table) {
        std::vector<std::string> rows;
        CDaoRecordset rs(db);
        rs.Open(dbOpenTable, table);
        for (; !rs.IsEOF(); rs.MoveNext())
            rows.push_back(std::string(rs.GetFieldValue(0).strVal.c_str()) + "|" +
                           std::to_string(rs.GetFieldValue(1).lVal));
        return rows;
    }
};

// The bytes of a payload as another writer would make them.
QByteArray Payload(WORD kind, const std::string& path, const std::string& name, DWORD state,
                   const std::string& connect = "", DWORD zero = 0) {
    QByteArray b;
    auto word = [&](WORD w) { b.append(char(w & 0xFF)).append(char(w >> 8)); };
    auto dword = [&](DWORD d) {
        word(WORD(d & 0xFFFF));
        word(WORD(d >> 16));
    };
    auto str = [&](const std::string& s) {
        b.append(char(s.size()));
        b.append(s.data(), int(s.size()));
    };
    word(kind);
    str(path);
    str(connect);
    str(name);
    dword(state);
    dword(zero);
    dword(7);
    dword(0x1234);
    dword(0x5678);
    return b;
}

} // namespace

TEST_F(DBObjectDescTest, PayloadTravelsWithoutSecretsAndHostileOnesAreRefused) {
    CDBObjectDesc desc(12, "/data/shop.zvdb", "orders", DBOBJ_CUT, 42);
    const QByteArray bytes = desc.ToPayload();
    // kind, path, an empty connect string, the name, state, 0, document, instance.
    ASSERT_EQ(bytes.size(), 2 + 16 + 1 + 7 + 4 * 5);
    EXPECT_EQ(bytes[18], char(0));
    CDBObjectDesc back;
    ASSERT_TRUE(CDBObjectDesc::FromPayload(bytes, back));
    EXPECT_EQ(back.GetKind(), 12);
    EXPECT_EQ(back.GetDatabasePath(), "/data/shop.zvdb");
    EXPECT_EQ(back.GetName(), "orders");
    EXPECT_EQ(back.GetStoredName(), kDBHiddenCutName);
    EXPECT_EQ(back.GetDocumentId(), 42u);
    EXPECT_TRUE(back.IsFromThisProgram());
    // Another program's payload is taken, but never as one of this program's documents.
    CDBObjectDesc foreign;
    ASSERT_TRUE(CDBObjectDesc::FromPayload(Payload(2, "/a.zvdb", "t", DBOBJ_COPIED), foreign));
    EXPECT_FALSE(foreign.IsFromThisProgram());
    EXPECT_EQ(foreign.GetSourceDocument(), nullptr);

    struct Case {
        const char* what;
        QByteArray bytes;
    };
    QByteArray trailing = bytes;
    trailing.append('\0');
    QByteArray huge = bytes;
    huge.append(QByteArray(kDBObjectPayloadMax, 'x'));
    const Case refused[] = {
        {"empty", QByteArray()},
        {"cut short", bytes.left(bytes.size() - 1)},
        {"bytes after the record", trailing},
        {"over the size bound", huge},
        {"folder kind", Payload(3, "/a.zvdb", "t", DBOBJ_COPIED)},
        {"root kind", Payload(0, "/a.zvdb", "t", DBOBJ_COPIED)},
        {"unknown state", Payload(2, "/a.zvdb", "t", 2)},
        {"empty name", Payload(2, "/a.zvdb", "", DBOBJ_COPIED)},
        {"name of 65 bytes", Payload(2, "/a.zvdb", std::string(65, 'n'), DBOBJ_COPIED)},
        {"bracket in the name", Payload(2, "/a.zvdb", "t] ; drop table x", DBOBJ_COPIED)},
        {"full stop in the name", Payload(2, "/a.zvdb", "a.b", DBOBJ_COPIED)},
        {"control character", Payload(2, "/a.zvdb", "a\nb", DBOBJ_COPIED)},
        {"relative path", Payload(2, "../a.zvdb", "t", DBOBJ_COPIED)},
        {"empty path", Payload(2, "", "t", DBOBJ_COPIED)},
        {"path with a NUL", Payload(2, std::string("/a\0b", 4), "t", DBOBJ_COPIED)},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        CDBObjectDesc out(2, "/kept.zvdb", "kept", DBOBJ_COPIED, 1);
        EXPECT_FALSE(CDBObjectDesc::FromPayload(c.bytes, out));
        EXPECT_EQ(out.GetName(), "kept");
    }
}

TEST_F(DBObjectDescTest, CopiesTablesAndQueriesUnderFreeNames) {
    auto source = NewDoc("src.zvdb", "Items", 3);
    {
        CDaoQueryDef q(source->GetDatabase());
        q.Create("Big", "SELECT * FROM [Missing] WHERE [Qty] > 5");
        q.Append();
    }
    auto target = NewDoc("dst.zvdb", "Items", 0);
    ASSERT_TRUE(target->CreateTable("Items1", {Field("X", dbLong)}));

    // In-process: the live source document's database is read.
    CDBObjectDesc table(DBKIND_TABLE, source->GetDatabasePath(), "Items", DBOBJ_COPIED,
                        source->GetDocumentId());
    ASSERT_TRUE(table.CopyInto(target.get()));
    EXPECT_EQ(table.GetName(), "Items2");
    EXPECT_EQ(Rows(target->GetDatabase(), "Items2"),
              (std::vector<std::string>{"r0|0", "r1|10", "r2|20"}));
    CDaoTableDef def(target->GetDatabase());
    def.Open("Items2");
    CDaoFieldInfo info;
    def.GetFieldInfo(0, info, AFX_DAO_ALL_INFO);
    EXPECT_EQ(info.m_lSize, 255); // reset to the type's defaults
    EXPECT_FALSE(info.m_bRequired);
    def.Close();
    // Copied twice: another free name.
    table.SetName("Items");
    ASSERT_TRUE(table.CopyInto(target.get()));
    EXPECT_EQ(table.GetName(), "Items3");

    // A query keeps its text, even naming a table the target lacks.
    CDBObjectDesc query(DBKIND_QUERY, source->GetDatabasePath(), "Big", DBOBJ_COPIED,
                        source->GetDocumentId());
    ASSERT_TRUE(query.CopyInto(target.get()));
    EXPECT_EQ(query.GetName(), "Big");
    CDaoQueryDef copied(target->GetDatabase());
    copied.Open("Big");
    EXPECT_EQ(copied.GetSQL(), "SELECT * FROM [Missing] WHERE [Qty] > 5");

    // A cut object is read from its hidden name and arrives under its visible one.
    {
        CDaoTableDef hide(source->GetDatabase());
        hide.Open("Items");
        hide.SetName(kDBHiddenCutName);
    }
    CDBObjectDesc cut(DBKIND_TABLE, source->GetDatabasePath(), "Items", DBOBJ_CUT,
                      source->GetDocumentId());
    ASSERT_TRUE(cut.CopyInto(target.get()));
    EXPECT_EQ(cut.GetName(), "Items4");
    EXPECT_EQ(Rows(target->GetDatabase(), "Items4").size(), 3u);

    // Any other kind copies nothing.
    CDBObjectDesc folder(DBKIND_TABLES_FOLDER, source->GetDatabasePath(), "Items", DBOBJ_COPIED,
                         source->GetDocumentId());
    EXPECT_FALSE(folder.CopyInto(target.get()));
    // An object no longer in its database: told, nothing made.
    boxes.clear();
    CDBObjectDesc gone(DBKIND_TABLE, source->GetDatabasePath(), "Nothing", DBOBJ_COPIED,
                       source->GetDocumentId());
    EXPECT_FALSE(gone.CopyInto(target.get()));
    ASSERT_EQ(boxes.size(), 1u); // the data layer's "not found", not a naming problem
    EXPECT_EQ(Count(IDP_DB_NO_FREE_NAME), 0);
    EXPECT_NE(std::string(texts.back()).find("could not be found"), std::string::npos)
        << texts.back();
    EXPECT_EQ(target->GetTableNames().size(), 5u);
}

TEST_F(DBObjectDescTest, AForeignPayloadIsReadLikeAFileAndAsksForItsPassword) {
    auto source = NewDoc("locked.zvdb", "Items", 2);
    const std::string path = source->GetDatabasePath().c_str();
    source->OnCloseDocument();
    source.reset();
    {
        CDaoDatabase db;
        db.Open(path.c_str());
        db.SetPassword("", "s3cret");
    }
    auto target = NewDoc("dst.zvdb", nullptr, 0);
    CDBObjectDesc desc;
    ASSERT_TRUE(CDBObjectDesc::FromPayload(Payload(2, path, "Items", DBOBJ_COPIED), desc));
    int asked = 0;
    SetDBPasswordPrompt([&](CString& out) {
        out = ++asked == 1 ? "wrong" : "s3cret";
        return TRUE;
    });
    ASSERT_TRUE(desc.CopyInto(target.get()));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(Count(IDP_DB_BAD_PASSWORD_FIRST), 1);
    EXPECT_EQ(Count(IDP_DB_BAD_PASSWORD_AGAIN), 1);
    EXPECT_EQ(Rows(target->GetDatabase(), "Items"), (std::vector<std::string>{"r0|0", "r1|10"}));

    // Paths that are no database file are refused before anything is opened.
    for (const std::string& bad : {dir, std::string("/dev/zero"), dir + "/none.zvdb"}) {
        SCOPED_TRACE(bad);
        CDBObjectDesc d;
        ASSERT_TRUE(CDBObjectDesc::FromPayload(Payload(2, bad, "Items", DBOBJ_COPIED), d));
        EXPECT_FALSE(d.CopyInto(target.get()));
    }
    EXPECT_EQ(target->GetTableNames().size(), 1u);
}

TEST_F(DBObjectDescTest, AFailingCopyLeavesNoPartialTable) {
    // A source whose third record holds a text longer than the field allows
    // (written past the engine): the copy fails there.
    const std::string file = Path("src.zvdb");
    {
        CDaoDatabase db;
        db.Create(file.c_str());
        CDaoTableDef def(&db);
        def.Create("Notes");
        def.CreateField("Text", dbText, 255);
        def.Append();
        def.Close();
        CDaoRecordset rs(&db);
        rs.Open(dbOpenTable, "Notes");
        for (const char* t : {"one", "two"}) {
            rs.AddNew();
            rs.SetFieldValue(0, COleVariant(t));
            rs.Update();
        }
        rs.Close();
        db.Close();
    }
    ASSERT_EQ(Shell(file, "INSERT INTO Notes(Text) VALUES(hex(zeroblob(150)));"), "");
    auto target = NewDoc("dst.zvdb", nullptr, 0);
    CDBObjectDesc desc;
    QByteArray payload =
        CDBObjectDesc(DBKIND_TABLE, file.c_str(), "Notes", DBOBJ_COPIED, 0).ToPayload();
    ASSERT_TRUE(CDBObjectDesc::FromPayload(payload, desc));
    boxes.clear();
    EXPECT_FALSE(desc.CopyInto(target.get()));
    EXPECT_EQ(boxes.size(), 1u); // the engine's error, once
    EXPECT_TRUE(target->GetTableNames().empty());
    EXPECT_FALSE(CDaoWorkspace::Default().InTransaction());
    // The target goes on working.
    EXPECT_TRUE(target->CreateTable("Later", {Field("X", dbLong)}));
}

TEST_F(DBObjectDescTest, APendingCutIsDroppedOnlyWithTheUsersWord) {
    auto doc = NewDoc("cut.zvdb", "Items", 1);
    {
        CDaoTableDef hide(doc->GetDatabase());
        hide.Open("Items");
        hide.SetName(kDBHiddenCutName);
    }
    doc->SetPendingCut(std::make_unique<CDBObjectDesc>(DBKIND_TABLE, doc->GetDatabasePath(),
                                                       "Items", DBOBJ_CUT, doc->GetDocumentId()));
    ASSERT_TRUE(doc->HasUnpastedCut());
    // No: closing and compacting stop; the cut table is still there.
    EXPECT_FALSE(doc->SaveModified());
    EXPECT_FALSE(doc->CompactDatabase());
    EXPECT_EQ(Count(IDP_DB_DROP_CUT), 2);
    EXPECT_TRUE(doc->FindTableOrQuery(kDBHiddenCutName));

    // Undone: the object comes back under its name.
    CDBObjectDesc* cut = doc->GetPendingCut();
    ASSERT_TRUE(cut->RestoreCut(doc.get()));
    EXPECT_EQ(cut->GetName(), "Items");
    EXPECT_TRUE(doc->FindTableOrQuery("Items"));
    EXPECT_FALSE(doc->HasUnpastedCut());

    // Cut again and pasted elsewhere: closing drops it without asking.
    {
        CDaoTableDef hide(doc->GetDatabase());
        hide.Open("Items");
        hide.SetName(kDBHiddenCutName);
    }
    doc->SetPendingCut(std::make_unique<CDBObjectDesc>(DBKIND_TABLE, doc->GetDatabasePath(),
                                                       "Items", DBOBJ_CUT, doc->GetDocumentId()));
    auto other = NewDoc("other.zvdb", nullptr, 0);
    CDBObjectDesc clip = *doc->GetPendingCut();
    ASSERT_TRUE(clip.CopyInto(other.get()));
    boxes.clear();
    EXPECT_TRUE(doc->SaveModified());
    doc->OnCloseDocument();
    EXPECT_TRUE(boxes.empty());
    doc.reset();
    auto reopened = std::make_unique<CDBDocument>();
    reopened->m_bAutoDelete = FALSE;
    ASSERT_TRUE(reopened->OnOpenDocument(Path("cut.zvdb").c_str()));
    EXPECT_FALSE(reopened->FindTableOrQuery(kDBHiddenCutName));
}

// An editor answers another one's request only for an object it offered
// itself from a document that is still open; the answer is a database file
// holding just that object.
TEST_F(DBObjectDescTest, OnlyAnOfferedObjectOfAnOpenDocumentIsHandedOut) {
    auto source = NewDoc("offer.zvdb", "Items", 3);
    ASSERT_TRUE(source->CreateTable("Other", {Field("Name", dbText, 20)}));
    const CString path = source->GetDatabasePath();
    const DWORD id = source->GetDocumentId();
    CDBObjectDesc offered(DBKIND_TABLE, path, "Items", DBOBJ_COPIED, id);
    EXPECT_TRUE(DBAnswerObjectRequest(offered.ToPayload().toStdString()).empty());
    DBOfferObject(offered);
    const std::string answer = DBAnswerObjectRequest(offered.ToPayload().toStdString());
    ASSERT_FALSE(answer.empty());
    {
        const std::string copy = Path("answer.zvdb");
        std::ofstream(copy, std::ios::binary) << answer;
        CDaoDatabase db;
        db.Open(copy.c_str(), FALSE, TRUE);
        EXPECT_EQ(Rows(&db, "Items"), (std::vector<std::string>{"r0|0", "r1|10", "r2|20"}));
        EXPECT_EQ(db.GetTableDefCount(), 1);
    }
    const QByteArray refused[] = {
        QByteArray("garbage"),
        CDBObjectDesc(DBKIND_TABLE, path, "Other", DBOBJ_COPIED, id).ToPayload(),
        CDBObjectDesc(DBKIND_TABLE, path, "Items", DBOBJ_CUT, id).ToPayload(),
        CDBObjectDesc(DBKIND_QUERY, path, "Items", DBOBJ_COPIED, id).ToPayload(),
        CDBObjectDesc(DBKIND_TABLE, path, "Items", DBOBJ_COPIED, id + 1).ToPayload(),
        // The same object as another running editor would name it.
        Payload(DBKIND_TABLE, path.c_str(), "Items", DBOBJ_COPIED),
    };
    for (const QByteArray& request : refused)
        EXPECT_TRUE(DBAnswerObjectRequest(request.toStdString()).empty());
    source->OnCloseDocument();
    source.reset();
    EXPECT_TRUE(DBAnswerObjectRequest(offered.ToPayload().toStdString()).empty());
}

// What another editor answers is taken only when it is whole and no longer
// than it said; a whole answer that is no database copies nothing.
TEST_F(DBObjectDescTest, AnotherEditorsAnswerIsTakenOnlyWhenWhole) {
    // The instance id of Payload's writer.
    char name[40];
    std::snprintf(name, sizeof name, "zvdb-share-%016llx", 0x0000567800001234ULL);
    const std::string socket = zv::ipc::LocalSocketPath(name);
    ASSERT_FALSE(socket.empty());
    auto server = zv::ipc::LocalServer::Listen(socket);
    ASSERT_TRUE(server);
    auto header = [](const char* magic, unsigned long long length) {
        std::string h(magic, 4);
        for (int i = 0; i < 8; ++i)
            h += char((length >> (8 * i)) & 0xFF);
        return h;
    };
    struct Case {
        const char* what;
        std::vector<std::string> messages;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"refused", {header("ZVSO", 0)}, false},
        {"not an answer", {header("ZVSX", 10), std::string(10, 'x')}, false},
        {"too long", {header("ZVSO", kDBSharedObjectMax + 1)}, false},
        {"cut short", {header("ZVSO", 100), std::string(50, 'x')}, false},
        {"longer than said", {header("ZVSO", 10), std::string(20, 'x')}, false},
        {"whole", {header("ZVSO", 20), std::string(12, 'x'), std::string(8, 'y')}, true},
    };
    auto answerOnce = [&](const std::vector<std::string>& messages) {
        return std::thread([&server, messages] {
            auto c = server->Accept(5000);
            if (!c || !c->Receive(2000))
                return;
            for (const std::string& m : messages)
                c->Send(m.data(), m.size());
        });
    };
    CDBObjectDesc desc;
    ASSERT_TRUE(CDBObjectDesc::FromPayload(
        Payload(DBKIND_TABLE, Path("gone.zvdb"), "Items", DBOBJ_COPIED), desc));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::thread peer = answerOnce(c.messages);
        std::string kept;
        {
            CDBSharedObjectCopy copy;
            EXPECT_EQ(copy.Fetch(desc), c.taken);
            peer.join();
            if (c.taken) {
                kept = NativePath(copy.GetPath());
                std::ifstream in(kept, std::ios::binary);
                EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
                          std::string(12, 'x') + std::string(8, 'y'));
            }
        }
        // The copy's private folder goes with it.
        if (!kept.empty())
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(kept).parent_path()));
    }
    // A paste of an answer that is no database stores nothing.
    auto target = NewDoc("dst.zvdb", nullptr, 0);
    std::thread peer = answerOnce({header("ZVSO", 20), std::string(20, 'z')});
    EXPECT_FALSE(desc.CopyInto(target.get()));
    peer.join();
    EXPECT_TRUE(target->GetTableNames().empty());
}
