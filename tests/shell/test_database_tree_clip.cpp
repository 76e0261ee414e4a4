// Tables and queries through the table tree's clipboard and drag and drop in
// the editor under the offscreen platform: copy, cut, paste and clear with
// the Edit commands, between two database windows and two editor processes,
// each undone; a cut table never dropped without the user's word.
#include "editor_fixture.h"

#include "database/document/dbdocument.h"
#include "database/document/dbobjectdesc.h"
#include "database/document/dbobjectshare.h"
#include "database/window/dbframe.h"
#include "database/window/dbtreeview.h"
#include "platform/dao/dao.h"
#include "platform/dao/daorecordset.h"
#include "platform/framework/clipboard.h"
#include "platform/framework/frame.h"
#include "platform/framework/menu.h"
#include "platform/framework/msgbox.h"
#include "printer_world.h"
#include "shell/mainfrm.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>

namespace {

class DatabaseTreeClipTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        RegisterPrinter();
    }
    // A database whose tables hold (Name Text(50), Count Long) and rows rN|N.
    std::string MakeDatabase(const char* file, const std::vector<const char*>& tables,
                             const std::vector<const char*>& queries = {}, int rows = 2) {
        std::string path = dir.filePath(file).toStdString();
        CDaoWorkspace ws;
        CDaoDatabase db(&ws);
        db.Create(path.c_str());
        for (const char* t : tables) {
            CDaoTableDef td(&db);
            td.Create(t);
            td.CreateField("Name", dbText, 50);
            td.CreateField("Count", dbLong, 4);
            td.Append();
            CDaoRecordset rs(&db);
            rs.Open(dbOpenTable, t);
            for (int i = 0; i < rows; ++i) {
                rs.AddNew();
                rs.SetFieldValue("Name", COleVariant(("r" + std::to_string(i)).c_str()));
                rs.SetFieldValue("Count", COleVariant::Long(i));
                rs.Update();
            }
        }
        for (const char* q : queries) {
            CDaoQueryDef qd(&db);
            qd.Create(q, (std::string("SELECT * FROM [") + tables[0] + "]").c_str());
            qd.Append();
        }
        db.Close();
        return path;
    }
    // Runs the delayed open of a new selection at once (its delay has a test
    // of its own) and waits until the tree takes commands again.
    void Settle(CDBFrame* f) {
        CDBTreeView* tree = Tree(f);
        if (tree->IsOpenPending())
            tree->SendMessage(WM_DBTREE_OPENSELECTED);
        for (int i = 0; i < 100 && (tree->IsOpenPending() || !tree->IsReady()); ++i)
            Pump(20);
        Pump();
    }
    // Opens the database in its own window, writable, with the tree as the working pane.
    CDBFrame* OpenWindow(const std::string& path) {
        EXPECT_NE(app->OpenDocumentFile(path.c_str()), nullptr);
        CDBFrame* frame = Active();
        if (frame)
            Settle(frame);
        if (frame && Doc(frame)->IsWriteProtected())
            frame->SendMessage(WM_COMMAND, ID_DB_WRITEPROTECT);
        return frame;
    }
    CDBFrame* Active() const {
        CMainFrame* m = Main();
        return m ? dynamic_cast<CDBFrame*>(m->MDIGetActive()) : nullptr;
    }
    static CDBTreeView* Tree(CDBFrame* f) { return dynamic_cast<CDBTreeView*>(f->GetTreePane()); }
    static CDBDocument* Doc(CDBFrame* f) { return Tree(f)->GetDocument(); }
    void Select(CDBFrame* f, const char* name) {
        Main()->MDIActivate(f);
        CDBTreeView* tree = Tree(f);
        HTREEITEM item = tree->FindItem(name);
        ASSERT_NE(item, nullptr) << name;
        tree->GetTreeCtrl().SelectItem(item);
        Settle(f);
        f->ActivatePane(tree);
    }
    // Runs a command in the window; FALSE when it is disabled there.
    bool Command(CDBFrame* f, UINT id) {
        Main()->MDIActivate(f);
        f->ActivatePane(Tree(f));
        if (!Enabled(f, id))
            return false;
        f->SendMessage(WM_COMMAND, id);
        Settle(f);
        return true;
    }
    bool Enabled(CDBFrame* f, UINT id) {
        CCmdUI ui;
        ui.m_nID = id;
        ui.m_bEnabled = FALSE;
        f->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
        return ui.m_bEnabled;
    }
    static std::vector<std::string> Tables(CDBFrame* f) {
        std::vector<std::string> names;
        for (const CString& n : Doc(f)->GetTableNames())
            names.push_back(n.c_str());
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::vector<std::string> Items(CDBFrame* f) {
        std::vector<std::string> names;
        CTreeCtrl& tree = Tree(f)->GetTreeCtrl();
        for (HTREEITEM folder : {Tree(f)->GetTablesFolder(), Tree(f)->GetQueriesFolder()})
            for (HTREEITEM i = tree.GetChildItem(folder); i; i = tree.GetNextSiblingItem(i))
                names.push_back(tree.GetItemText(i).c_str());
        std::sort(names.begin(), names.end());
        return names;
    }
    static long Count(CDBFrame* f, const char* table) {
        CDaoTableDef def(Doc(f)->GetDatabase());
        def.Open(table);
        return def.GetRecordCount();
    }
    static CDBObjectDesc Clipboard() {
        CDBObjectDesc desc;
        CDBTreeView::ReadClipboardObject(desc);
        return desc;
    }
};

using Names = std::vector<std::string>;

TEST_F(DatabaseTreeClipTest, CopyCutPasteAndClearBetweenTwoWindowsAreUndone) {
    std::string pathA = MakeDatabase("a.zvdb", {"alpha", "beta", "gamma"}, {"Recent"});
    std::string pathB = MakeDatabase("b.zvdb", {"alpha", "other"});
    ASSERT_TRUE(Start());
    CDBFrame* a = OpenWindow(pathA);
    CDBFrame* b = OpenWindow(pathB);
    ASSERT_TRUE(a && b && a != b);

    // A query opens in the record view and is renamed in place (Undo takes
    // the rename back), but is neither copied, cut nor cleared in the tree.
    Select(a, "Recent");
    EXPECT_EQ(Doc(a)->GetSourceKind(), 2);
    EXPECT_EQ(Doc(a)->GetSourceName(), "Recent");
    EXPECT_EQ(Doc(a)->GetRecordCount(), 2);
    EXPECT_EQ(Tree(a)->GetItemKind(Tree(a)->GetOpenItem()), DBKIND_QUERY_OPEN);
    ASSERT_TRUE(Tree(a)->RenameItem(Tree(a)->FindItem("Recent"), "Latest"));
    EXPECT_EQ(Doc(a)->GetSourceName(), "Latest");
    ASSERT_TRUE(Command(a, ID_EDIT_UNDO));
    EXPECT_EQ(Items(a), (Names{"Recent", "alpha", "beta", "gamma"}));
    EXPECT_EQ(Doc(a)->GetSourceName(), "Recent");
    EXPECT_FALSE(Enabled(a, ID_EDIT_COPY));
    EXPECT_FALSE(Enabled(a, ID_EDIT_CUT));
    EXPECT_FALSE(Enabled(a, ID_EDIT_CLEAR));

    // Copy in A, paste into B twice: free names each time, the rows with them.
    Select(a, "alpha");
    ASSERT_TRUE(Command(a, ID_EDIT_COPY));
    EXPECT_EQ(Clipboard().GetName(), "alpha");
    EXPECT_EQ(Clipboard().GetState(), DBOBJ_COPIED);
    // Pasted into its own database: under a free name; Undo takes it back.
    ASSERT_TRUE(Command(a, ID_EDIT_PASTE));
    EXPECT_EQ(Tables(a), (Names{"alpha", "alpha1", "beta", "gamma"}));
    EXPECT_EQ(Count(a, "alpha1"), 2);
    ASSERT_TRUE(Command(a, ID_EDIT_UNDO));
    EXPECT_EQ(Tables(a), (Names{"alpha", "beta", "gamma"}));
    ASSERT_TRUE(Command(b, ID_EDIT_PASTE));
    ASSERT_TRUE(Command(b, ID_EDIT_PASTE));
    EXPECT_EQ(Tables(b), (Names{"alpha", "alpha1", "alpha2", "other"}));
    EXPECT_EQ(Items(b), Tables(b));
    EXPECT_EQ(Count(b, "alpha2"), 2);
    // The pasted table is selected and opens.
    EXPECT_EQ(Doc(b)->GetSourceName(), "alpha2");
    // Undo takes back the last paste only; there is no second step.
    ASSERT_TRUE(Command(b, ID_EDIT_UNDO));
    EXPECT_EQ(Tables(b), (Names{"alpha", "alpha1", "other"}));
    EXPECT_EQ(Items(b), Tables(b));
    EXPECT_FALSE(Enabled(b, ID_EDIT_UNDO));

    // Cut in A: the item goes, the table waits under the hidden name.
    Select(a, "beta");
    ASSERT_TRUE(Command(a, ID_EDIT_CUT));
    EXPECT_EQ(Items(a), (Names{"Recent", "alpha", "gamma"}));
    EXPECT_TRUE(Doc(a)->FindTableOrQuery(kDBHiddenCutName));
    EXPECT_EQ(Clipboard().GetState(), DBOBJ_CUT);
    // Undo gives it back under its name.
    ASSERT_TRUE(Command(a, ID_EDIT_UNDO));
    EXPECT_EQ(Items(a), (Names{"Recent", "alpha", "beta", "gamma"}));
    EXPECT_FALSE(Doc(a)->FindTableOrQuery(kDBHiddenCutName));
    EXPECT_EQ(Clipboard().GetState(), DBOBJ_COPIED);
    EXPECT_EQ(Count(a, "beta"), 2);

    // Cut again and pasted into B: the table arrives there.
    Select(a, "beta");
    ASSERT_TRUE(Command(a, ID_EDIT_CUT));
    ASSERT_TRUE(Command(b, ID_EDIT_PASTE));
    EXPECT_EQ(Tables(b), (Names{"alpha", "alpha1", "beta", "other"}));
    EXPECT_EQ(Count(b, "beta"), 2);
    // A second cut drops the pasted first one without asking.
    boxes.clear();
    Select(a, "gamma");
    ASSERT_TRUE(Command(a, ID_EDIT_CUT));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Tables(a), (Names{"alpha", kDBHiddenCutName}));
    // A third cut would drop gamma, which no paste took: the user is asked;
    // No keeps everything as it was.
    answer = IDNO;
    Select(a, "alpha");
    Command(a, ID_EDIT_CUT);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Items(a), (Names{"Recent", "alpha"}));
    EXPECT_EQ(Tables(a), (Names{"alpha", kDBHiddenCutName}));
    EXPECT_EQ(Clipboard().GetName(), "gamma");

    // Clear asks; No leaves the table, Yes hides it; Undo brings it back.
    Select(b, "other");
    boxes.clear();
    answer = IDNO;
    ASSERT_TRUE(Command(b, ID_EDIT_CLEAR));
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes.front().find("other"), std::string::npos);
    EXPECT_EQ(Items(b), (Names{"alpha", "alpha1", "beta", "other"}));
    answer = IDYES;
    ASSERT_TRUE(Command(b, ID_EDIT_CLEAR));
    EXPECT_EQ(Items(b), (Names{"alpha", "alpha1", "beta"}));
    EXPECT_TRUE(Doc(b)->FindTableOrQuery(kDBHiddenClearName));
    ASSERT_TRUE(Command(b, ID_EDIT_UNDO));
    EXPECT_EQ(Items(b), (Names{"alpha", "alpha1", "beta", "other"}));
    EXPECT_EQ(Count(b, "other"), 2);

    // A write-protected window takes no paste and no drop.
    Doc(b)->SetWriteProtect(TRUE);
    EXPECT_FALSE(Enabled(b, ID_EDIT_PASTE));
    std::unique_ptr<QMimeData> drag(Tree(a)->MakeDragData(Tree(a)->FindItem("alpha")));
    ASSERT_TRUE(drag);
    EXPECT_FALSE(Tree(b)->CanDropData(drag.get()));
    Doc(b)->SetWriteProtect(FALSE);
    // Dropping a table from A copies it; Undo takes the drop back.
    ASSERT_TRUE(Tree(b)->CanDropData(drag.get()));
    ASSERT_TRUE(Tree(b)->DropData(drag.get()));
    EXPECT_EQ(Tables(b), (Names{"alpha", "alpha1", "alpha2", "beta", "other"}));
    Settle(b);
    ASSERT_TRUE(Command(b, ID_EDIT_UNDO));
    EXPECT_EQ(Tables(b), (Names{"alpha", "alpha1", "beta", "other"}));
    // Queries start no drag.
    EXPECT_EQ(Tree(a)->MakeDragData(Tree(a)->FindItem("Recent")), nullptr);

    // Closing A, whose cut gamma no paste took, asks first; No keeps it open.
    boxes.clear();
    answer = IDNO;
    Main()->MDIActivate(a);
    a->SendMessage(WM_CLOSE);
    Pump();
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Active(), a);
    // Yes closes it and drops the hidden table; the clipboard object it made
    // can no longer be pasted.
    answer = IDYES;
    a->SendMessage(WM_CLOSE);
    Pump();
    EXPECT_EQ(Active(), b);
    EXPECT_FALSE(Enabled(b, ID_EDIT_PASTE));
    CDaoWorkspace ws;
    CDaoDatabase check(&ws);
    check.Open(pathA.c_str(), FALSE, TRUE);
    for (short i = 0, n = check.GetTableDefCount(); i < n; ++i) {
        CDaoTableDefInfo info;
        check.GetTableDefInfo(i, info);
        EXPECT_NE(info.m_strName, kDBHiddenCutName);
    }
}

TEST_F(DatabaseTreeClipTest, RenameIsUndoneAndHostilePayloadsAreRefused) {
    std::string path = MakeDatabase("r.zvdb", {"alpha", "beta"});
    ASSERT_TRUE(Start());
    CDBFrame* f = OpenWindow(path);
    ASSERT_TRUE(f);
    Select(f, "beta");
    ASSERT_TRUE(Tree(f)->RenameItem(Tree(f)->FindItem("beta"), "delta"));
    EXPECT_EQ(Tables(f), (Names{"alpha", "delta"}));
    ASSERT_TRUE(Command(f, ID_EDIT_UNDO));
    EXPECT_EQ(Tables(f), (Names{"alpha", "beta"}));
    EXPECT_EQ(Items(f), Tables(f));

    // During a label edit the Edit commands work on the edit box.
    Select(f, "alpha");
    QTreeWidget* widget = Tree(f)->GetTreeCtrl().GetTreeWidget();
    widget->setFocus();
    QTest::keyClick(widget, Qt::Key_F2);
    ASSERT_NE(Tree(f)->GetTreeCtrl().GetEditControl(), nullptr);
    auto* line = qobject_cast<QLineEdit*>(Tree(f)->GetTreeCtrl().GetEditControl()->GetWidget());
    line->selectAll();
    EXPECT_TRUE(Enabled(f, ID_EDIT_COPY));
    f->SendMessage(WM_COMMAND, ID_EDIT_COPY);
    COleDataObject clip;
    ASSERT_TRUE(clip.AttachClipboard());
    EXPECT_EQ(clip.GetText(), "alpha");
    line->setCursorPosition(5);
    EXPECT_FALSE(Enabled(f, ID_EDIT_CUT)); // nothing selected
    EXPECT_TRUE(Enabled(f, ID_EDIT_PASTE));
    f->SendMessage(WM_COMMAND, ID_EDIT_PASTE);
    EXPECT_EQ(line->text(), "alphaalpha");
    QTest::keyClick(line, Qt::Key_Escape);
    Pump();
    EXPECT_EQ(Tables(f), (Names{"alpha", "beta"}));

    // The context menu greys what the clicked item allows not; its Copy and
    // Cut work on the clicked item.
    auto enabledIn = [&](const char* item) {
        Tree(f)->SetClickedItem(Tree(f)->FindItem(item));
        CMenu menu;
        EXPECT_TRUE(menu.LoadMenu(IDR_DB_TREE_MENU));
        CMenu* popup = menu.GetSubMenu(0);
        Tree(f)->PrepareContextMenu(*popup);
        std::vector<UINT> on;
        for (UINT id : std::initializer_list<UINT>{ID_DB_TREE_OPEN, ID_DB_TREE_RENAME,
                                                   ID_DB_TREE_CUT, ID_DB_TREE_COPY, ID_EDIT_PASTE})
            if (popup->FindAction(id) && popup->FindAction(id)->isEnabled())
                on.push_back(id);
        return on;
    };
    using Ids = std::vector<UINT>;
    // alpha is open; the clipboard holds text, no table.
    EXPECT_EQ(enabledIn("alpha"), (Ids{ID_DB_TREE_RENAME, ID_DB_TREE_CUT, ID_DB_TREE_COPY}));
    Tree(f)->SetClickedItem(Tree(f)->FindItem("beta"));
    Tree(f)->SendMessage(WM_COMMAND, ID_DB_TREE_COPY);
    EXPECT_EQ(Clipboard().GetName(), "beta");
    EXPECT_EQ(enabledIn("beta"), (Ids{ID_DB_TREE_OPEN, ID_DB_TREE_RENAME, ID_DB_TREE_CUT,
                                      ID_DB_TREE_COPY, ID_EDIT_PASTE}));
    Doc(f)->SetWriteProtect(TRUE);
    EXPECT_EQ(enabledIn("beta"), (Ids{ID_DB_TREE_OPEN, ID_DB_TREE_COPY}));
    Doc(f)->SetWriteProtect(FALSE);
    Tree(f)->SetClickedItem(Tree(f)->FindItem("beta"));
    Tree(f)->SendMessage(WM_COMMAND, ID_DB_TREE_CUT);
    Settle(f);
    EXPECT_EQ(Items(f), (Names{"alpha"}));
    EXPECT_EQ(Doc(f)->GetSourceName(), "alpha"); // the open table stays open
    ASSERT_TRUE(Command(f, ID_EDIT_UNDO));
    EXPECT_EQ(Tables(f), (Names{"alpha", "beta"}));

    // Payloads that are not whole, name no table sanely or point at no
    // database file paste nothing.
    const std::string good = CDBObjectDesc(DBKIND_TABLE, path.c_str(), "alpha", DBOBJ_COPIED, 999)
                                 .ToPayload()
                                 .toStdString();
    const QByteArray hostile[] = {
        QByteArray("garbage"),
        QByteArray::fromStdString(good).left(10),
        CDBObjectDesc(DBKIND_TABLE, "/dev/zero", "alpha", DBOBJ_COPIED, 999).ToPayload(),
        CDBObjectDesc(DBKIND_TABLE, path.c_str(), "x];DELETE FROM alpha;--", DBOBJ_COPIED, 9)
            .ToPayload(),
        CDBObjectDesc(DBKIND_TABLES_FOLDER, path.c_str(), "alpha", DBOBJ_COPIED, 9).ToPayload(),
    };
    for (const QByteArray& bytes : hostile) {
        COleDataSource source;
        source.CacheData(DB_OBJECT_FORMAT, bytes);
        source.SetClipboard();
        Command(f, ID_EDIT_PASTE);
        auto* mime = new QMimeData;
        mime->setData(DB_OBJECT_FORMAT, bytes);
        EXPECT_FALSE(Tree(f)->DropData(mime));
        delete mime;
        EXPECT_EQ(Tables(f), (Names{"alpha", "beta"}));
        EXPECT_EQ(Count(f, "alpha"), 2);
    }
}

// Starts this test program again as a second editor that opens a database
// and copies one of its tables in the tree.
bool RunPeer(const QStringList& env, const std::string& database, const char* table,
             const QString& world, std::string& output) {
    QProcess p;
    QStringList e = env;
    e << QString("ZV_DBCLIP_PEER_FILE=") + database.c_str()
      << QString("ZV_DBCLIP_PEER_TABLE=") + table << "ZV_DBCLIP_PEER_WORLD=" + world;
    p.setEnvironment(e);
    p.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=DatabaseClipPeer.*"});
    if (!p.waitForFinished(60000))
        return false;
    output = p.readAllStandardOutput().toStdString() + p.readAllStandardError().toStdString();
    return p.exitCode() == 0 && QString::fromStdString(output).contains("[       OK ]");
}

TEST_F(DatabaseTreeClipTest, ATableCopiedInAnotherEditorIsPastedHere) {
    ASSERT_TRUE(zvfw::UsesSessionClipboard());
    std::string source = MakeDatabase("peer.zvdb", {"remote"}, {}, 5);
    std::string target = MakeDatabase("here.zvdb", {"local"});
    ASSERT_TRUE(Start());
    CDBFrame* f = OpenWindow(target);
    ASSERT_TRUE(f);
    std::string output;
    ASSERT_TRUE(RunPeer(ChildEnvironment(), source, "remote", dir.path(), output)) << output;
    CDBObjectDesc desc = Clipboard();
    EXPECT_EQ(desc.GetName(), "remote");
    EXPECT_FALSE(desc.IsFromThisProgram());
    ASSERT_TRUE(Command(f, ID_EDIT_PASTE));
    EXPECT_EQ(Tables(f), (Names{"local", "remote"}));
    EXPECT_EQ(Count(f, "remote"), 5);
}

// The other editor keeps its database open, so the file cannot be read here:
// the table comes from that editor, which hands out only what it offered.
TEST_F(DatabaseTreeClipTest, ATableCopiedInAnEditorThatHoldsItsFileIsPastedHere) {
    ASSERT_TRUE(zvfw::UsesSessionClipboard());
    std::string source = MakeDatabase("held.zvdb", {"remote", "secret"}, {}, 5);
    std::string target = MakeDatabase("here.zvdb", {"local"});
    ASSERT_TRUE(Start());
    CDBFrame* f = OpenWindow(target);
    ASSERT_TRUE(f);
    QProcess peer;
    QStringList env = ChildEnvironment();
    env << QString("ZV_DBCLIP_PEER_FILE=") + source.c_str() << "ZV_DBCLIP_PEER_TABLE=remote"
        << "ZV_DBCLIP_PEER_WORLD=" + dir.path() << "ZV_DBCLIP_PEER_HOLD=1";
    peer.setEnvironment(env);
    peer.setProcessChannelMode(QProcess::MergedChannels);
    peer.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=DatabaseClipPeer.*"});
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(dir.filePath("copied")) && t.elapsed() < 60000 &&
           peer.state() != QProcess::NotRunning)
        Pump(20);
    ASSERT_TRUE(QFile::exists(dir.filePath("copied"))) << peer.readAll().toStdString();
    {
        CDaoWorkspace ws;
        CDaoDatabase held(&ws);
        EXPECT_THROW(held.Open(source.c_str(), FALSE, TRUE), CDaoException);
    }
    CDBObjectDesc desc = Clipboard();
    EXPECT_FALSE(desc.IsFromThisProgram());
    ASSERT_TRUE(Command(f, ID_EDIT_PASTE));
    EXPECT_EQ(Tables(f), (Names{"local", "remote"}));
    EXPECT_EQ(Count(f, "remote"), 5);
    // A table it did not offer, asked for with its instance id, is refused;
    // the file itself stays unreadable, so nothing is pasted.
    boxes.clear();
    desc.SetName("secret");
    CDBSharedObjectCopy copy;
    EXPECT_FALSE(copy.Fetch(desc));
    EXPECT_FALSE(desc.CopyInto(Doc(f)));
    EXPECT_EQ(Tables(f), (Names{"local", "remote"}));
    QFile(dir.filePath("stop")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(peer.waitForFinished(60000));
    EXPECT_EQ(peer.exitCode(), 0) << peer.readAll().toStdString();
}

} // namespace

// Runs only as the second editor of ATableCopiedInAnotherEditorIsPastedHere.
TEST(DatabaseClipPeer, CopiesATable) {
    const char* file = std::getenv("ZV_DBCLIP_PEER_FILE");
    const char* table = std::getenv("ZV_DBCLIP_PEER_TABLE");
    const char* world = std::getenv("ZV_DBCLIP_PEER_WORLD");
    if (!file || !table || !world)
        GTEST_SKIP() << "the second editor of ATableCopiedInAnotherEditorIsPastedHere";
    TestQt();
    UsePrivatePrinterWorld(world);
    AfxSetMessageBoxHandler([](const MessageBoxRequest&) { return IDNO; });
    CZvApp app;
    ASSERT_TRUE(app.InitInstance());
    ASSERT_NE(app.OpenDocumentFile(file), nullptr);
    auto* main = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    ASSERT_NE(main, nullptr);
    auto* frame = dynamic_cast<CDBFrame*>(main->MDIGetActive());
    ASSERT_NE(frame, nullptr);
    auto* tree = dynamic_cast<CDBTreeView*>(frame->GetTreePane());
    ASSERT_NE(tree, nullptr);
    // The table opens after the tree's delay; a loaded machine may take longer.
    QElapsedTimer t;
    t.start();
    while ((t.elapsed() < 900 || tree->IsOpenPending() || !tree->IsReady()) && t.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    frame->ActivatePane(tree);
    frame->SendMessage(WM_COMMAND, ID_EDIT_COPY);
    EXPECT_EQ(CDBTreeView::GetClipboardObjectName(), table);
    if (std::getenv("ZV_DBCLIP_PEER_HOLD")) {
        // Keeps the database open, answering the other editor, until told to end.
        const QString dir = QString::fromUtf8(world);
        QFile(dir + "/copied").open(QIODevice::WriteOnly);
        QElapsedTimer held;
        held.start();
        while (!QFile::exists(dir + "/stop") && held.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    CWnd* wnd = app.m_pMainWnd;
    QTimer::singleShot(0, [wnd] { wnd->SendMessage(WM_COMMAND, ID_APP_EXIT); });
    app.Run();
}
