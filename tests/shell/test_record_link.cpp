// A label and the database window of its table, open together: moving in
// the window (keys, clicks, the dock's record buttons) moves the label's
// record, and the label's own record commands move the window; the label
// shows, counts and prints the record the window shows.
#include "dialog_script.h"
#include "editor_fixture.h"

#include "database/document/dbconnect.h"
#include "database/window/dbframe.h"
#include "database/window/dbrecordgrid.h"
#include "database/window/dbrecordview.h"
#include "database/window/dbtreeview.h"
#include "document/label/zvdoc.h"
#include "document/objects/dbmerge.h"
#include "platform/framework/doctemplate.h"
#include "platform/framework/textconv.h"
#include "platform/framework/wnd.h"
#include "printing/merge_database.h"
#include "shell/childfrm.h"
#include "shell/docks/propdock.h"
#include "shell/mainfrm.h"
#include "shell/mergedlg.h"
#include "shell/printing/label_merge_source.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QTest>

namespace {

// The property dock's database panel.
constexpr int kShowDatabasePanel = 8407;
constexpr int kFirst = 8477, kPrev = 8478, kNext = 8479, kLast = 8480;
constexpr int kPosition = 8486;

// The window of the (only) open database document.
CDBFrame* OpenDatabaseFrame(CWinApp& app) {
    for (CDocTemplate* t : app.m_pDocManager->GetTemplates())
        for (CDocument* d : t->GetDocuments())
            if (!d->GetViews().empty())
                if (auto* frame = dynamic_cast<CDBFrame*>(d->GetViews().front()->GetParentFrame()))
                    return frame;
    return nullptr;
}

// The text of a label's first merged object.
std::string MergedText(CZvDoc* doc) {
    for (POSITION p = doc->GetObjects().GetHeadPosition(); p;) {
        auto* o = static_cast<CZvObj*>(doc->GetObjects().GetNext(p));
        CString text;
        if (o->HasMergeLink())
            return (o->GetText(text), std::string(text));
    }
    return "";
}

class RecordLinkTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        RegisterPrinter();
        path = dir.filePath("items.zvdb").toStdString();
        ASSERT_TRUE(CreateMergeDatabase(path, 5));
        ASSERT_TRUE(Start({path}));
        Main()->GetWidget()->resize(1000, 700);
        Pump(900);
        dbFrame = dynamic_cast<CDBFrame*>(Main()->MDIGetActive());
        ASSERT_NE(dbFrame, nullptr);
        ASSERT_NE(View(), nullptr);
        ASSERT_EQ(ShownSourceName(Database()), "Items");

        Main()->SendMessage(WM_COMMAND, ID_FILE_NEW);
        Pump();
        label = ActiveDoc();
        ASSERT_NE(label, nullptr);
        labelFrame = Main()->MDIGetActive();
        CDBMergeList source;
        ASSERT_TRUE(BuildMergeSource(source, path, "Items"));
        ASSERT_TRUE(label->InsertMergeField(source, nullptr));
        Pump();
        if (!Main()->GetPropertyDock()->Model().Shown(5))
            ClickDock(kShowDatabasePanel);
        ASSERT_TRUE(Main()->GetPropertyDock()->Model().Shown(5));
    }

    CDBRecordView* View() const { return dynamic_cast<CDBRecordView*>(dbFrame->GetRecordPane()); }
    void ActivateWindow() {
        Main()->MDIActivate(dbFrame);
        Pump();
    }
    void ActivateLabel() {
        Main()->MDIActivate(labelFrame);
        Pump();
    }
    void Key(Qt::Key key) {
        QTest::keyClick(View()->GetWidget(), key);
        Pump();
    }
    void ClickRow(long row) {
        QWidget* strip = qobject_cast<QAbstractScrollArea*>(View()->GetWidget())->viewport();
        QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier,
                          QPoint(8, kDBGridHeaderHeight + int(row) * kDBGridRowHeight + 5));
        Pump();
    }
    QWidget* DockItem(int id) {
        CPropertyDock* dock = Main()->GetPropertyDock();
        for (QWidget* w : dock->GetContentWidget()->findChildren<QWidget*>())
            if (zvfw::WidgetCtrlId(w) == id)
                return w;
        return nullptr;
    }
    void ClickDock(int id) {
        Main()->GetPropertyDock()->Refresh();
        auto* b = qobject_cast<QAbstractButton*>(DockItem(id));
        ASSERT_NE(b, nullptr) << id;
        ASSERT_TRUE(b->isEnabled()) << id;
        b->click();
        Pump();
    }
    bool DockEnabled(int id) {
        Main()->GetPropertyDock()->Refresh();
        QWidget* w = DockItem(id);
        return w && w->isEnabled();
    }
    // The record position the dock shows for the active document.
    std::string Position() {
        Main()->GetPropertyDock()->Refresh();
        auto* pos = qobject_cast<QLabel*>(DockItem(kPosition));
        return pos && pos->isVisibleTo(pos->parentWidget()) ? pos->text().toStdString() : "";
    }
    // The name the label's merged objects show.
    std::string Shown() {
        for (POSITION p = label->GetObjects().GetHeadPosition(); p;) {
            auto* o = static_cast<CZvObj*>(label->GetObjects().GetNext(p));
            CString text;
            if (o->HasMergeLink() && (o->GetText(text), text.Find("item") == 0))
                return static_cast<const char*>(text);
        }
        return "";
    }
    // What "current record" prints.
    std::string PrintedCurrent() {
        CLabelMergeSource records(*label);
        DBPrintRange range;
        range.mode = DBPrintRange::Current;
        std::string printed;
        if (records.SetPrintRange(&range) && records.GetPrintCount(&range) == 1 &&
            records.MoveFirst()) {
            label->UpdateMergeFields(FALSE);
            printed = Shown();
        }
        records.ClearPrintRange();
        label->UpdateMergeFields(FALSE);
        return printed;
    }
    CDocument* Database() const { return View()->CView::GetDocument(); }
    CDBTreeView* Tree() const { return dynamic_cast<CDBTreeView*>(dbFrame->GetTreePane()); }
    // The database window's enabled state of a command, as its menus and the
    // dock's buttons ask for it.
    bool WindowEnables(UINT id) const {
        CCmdUI ui;
        ui.m_nID = id;
        ui.m_bEnabled = FALSE;
        dbFrame->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
        return ui.m_bEnabled;
    }
    long WindowRecord() const { return ShownCurrentRecord(Database()); }
    // The label shows, counts and prints the window's record k (1-based).
    void ExpectLabelOn(int k) {
        SCOPED_TRACE("record " + std::to_string(k));
        // Posted change notices reach the label on the next pass of the event loop.
        QCoreApplication::processEvents();
        EXPECT_EQ(WindowRecord(), k - 1);
        EXPECT_EQ(Shown(), "item " + std::to_string(k));
        ActivateLabel();
        EXPECT_EQ(Position(), std::to_string(k) + "/5");
        EXPECT_EQ(PrintedCurrent(), "item " + std::to_string(k));
        ActivateWindow();
    }

    std::string path;
    CDBFrame* dbFrame = nullptr;
    CMDIChildWnd* labelFrame = nullptr;
    CZvDoc* label = nullptr;
};

TEST_F(RecordLinkTest, MovesInTheWindowMoveTheLabel) {
    ActivateWindow();
    ExpectLabelOn(1);
    Key(Qt::Key_Down);
    ExpectLabelOn(2);
    Key(Qt::Key_End);
    ExpectLabelOn(5);
    ClickRow(2);
    ExpectLabelOn(3);
    Key(Qt::Key_Up);
    ExpectLabelOn(2);
    Key(Qt::Key_Home);
    ExpectLabelOn(1);
    // The label's Next goes on from the window's record, not from its own.
    ClickRow(3);
    ActivateLabel();
    Main()->SendMessage(WM_COMMAND, ID_RECORD_NEXT);
    Pump();
    ExpectLabelOn(5);
}

TEST_F(RecordLinkTest, TheDocksRecordButtonsMoveBothForEitherWindow) {
    // With the database window active the buttons are its record commands.
    ActivateWindow();
    EXPECT_EQ(Position(), "1/5");
    EXPECT_FALSE(DockEnabled(kFirst));
    EXPECT_FALSE(DockEnabled(kPrev));
    EXPECT_TRUE(DockEnabled(kNext));
    EXPECT_TRUE(DockEnabled(kLast));
    ClickDock(kNext);
    ExpectLabelOn(2);
    ClickDock(kLast);
    ExpectLabelOn(5);
    EXPECT_FALSE(DockEnabled(kLast));
    // On to the append row, where the list has one (not while write-protected).
    EXPECT_EQ(DockEnabled(kNext), View()->GetListCtrl()->HasAppendRow() != FALSE);
    ClickDock(kPrev);
    ExpectLabelOn(4);
    ClickDock(kFirst);
    ExpectLabelOn(1);

    // With the label active they are the label's, and the window follows.
    ActivateLabel();
    ClickDock(kNext);
    ClickDock(kNext);
    ExpectLabelOn(3);
    ActivateLabel();
    ClickDock(kLast);
    ExpectLabelOn(5);
    ActivateLabel();
    EXPECT_FALSE(DockEnabled(kNext));
    ClickDock(kPrev);
    ExpectLabelOn(4);
    ActivateLabel();
    ClickDock(kFirst);
    ExpectLabelOn(1);
    // A record marked in the window is unmarked by a record command.
    ClickRow(2);
    ASSERT_EQ(ShownMarkCount(Database()), 1);
    ClickDock(kNext);
    EXPECT_EQ(ShownMarkCount(Database()), 0);
    ExpectLabelOn(4);
}

// A label reads the database through its merge link: the window stays open
// and its file is neither compacted nor copied away until no label uses it;
// a label without a database link does not keep it.
TEST_F(RecordLinkTest, TheWindowStaysWhileALabelUsesItsDatabase) {
    ActivateWindow();
    ASSERT_EQ(OpenDatabaseCount(), 1);
    EXPECT_FALSE(WindowEnables(ID_FILE_CLOSE));
    EXPECT_FALSE(WindowEnables(ID_FILE_SAVE_AS));
    dbFrame->SendMessage(WM_COMMAND, ID_FILE_CLOSE);
    Pump();
    EXPECT_EQ(OpenDatabaseCount(), 1);
    dbFrame->SendMessage(WM_CLOSE);
    Pump();
    ASSERT_EQ(OpenDatabaseCount(), 1);
    EXPECT_TRUE(boxes.empty()) << boxes.front(); // refused without a word
    EXPECT_FALSE(CompactShownDatabase(Database()));
    EXPECT_EQ(ShownSourceName(Database()), "Items");
    ExpectLabelOn(1);

    // A second label without fields, then the linked one closes.
    Main()->SendMessage(WM_COMMAND, ID_FILE_NEW);
    Pump();
    labelFrame->SendMessage(WM_CLOSE); // "save changes?" answered No
    Pump();
    label = nullptr;
    ActivateWindow();
    EXPECT_TRUE(WindowEnables(ID_FILE_CLOSE));
    EXPECT_TRUE(WindowEnables(ID_FILE_SAVE_AS));
    EXPECT_TRUE(CompactShownDatabase(Database()));
    dbFrame->SendMessage(WM_CLOSE);
    Pump();
    EXPECT_EQ(OpenDatabaseCount(), 0);
}

// While the table tree waits to open another table, the record commands
// (and the dock's record buttons) wait too, and nothing else is closed.
TEST_F(RecordLinkTest, RecordCommandsWaitForTheTreesPendingSwitch) {
    ActivateWindow();
    ASSERT_TRUE(WindowEnables(ID_DB_NEXT_RECORD));
    ASSERT_TRUE(WindowEnables(ID_DB_LAST_RECORD));
    ClickDock(kNext);
    ExpectLabelOn(2);
    CTreeCtrl& tree = Tree()->GetTreeCtrl();
    tree.SelectItem(Tree()->FindItem("Other"));
    ASSERT_TRUE(Tree()->IsOpenPending());
    for (UINT id : {ID_DB_FIRST_RECORD, ID_DB_PREV_RECORD, ID_DB_NEXT_RECORD, ID_DB_LAST_RECORD,
                    ID_DB_NEWROW})
        EXPECT_FALSE(WindowEnables(id)) << id;
    EXPECT_FALSE(DockEnabled(kNext));
    EXPECT_FALSE(DockEnabled(kPrev));
    dbFrame->SendMessage(WM_COMMAND, ID_DB_NEXT_RECORD);
    EXPECT_EQ(WindowRecord(), 1);
    // Back to the same table before the delay: its commands come back.
    tree.SelectItem(Tree()->FindItem("Items"));
    Pump(900);
    ASSERT_FALSE(Tree()->IsOpenPending());
    EXPECT_TRUE(WindowEnables(ID_DB_NEXT_RECORD));
    EXPECT_TRUE(WindowEnables(ID_DB_PREV_RECORD));
    EXPECT_TRUE(DockEnabled(kNext));
}

// Opening a label that is linked to a database shows the database: a new
// window on the label's table at the label's record, which the label then
// follows; a window already open on the file is used as it is.
TEST_F(EditorTest, OpeningAMergedLabelShowsItsDatabaseAtItsRecord) {
    RegisterPrinter();
    const std::string path = dir.filePath("items.zvdb").toStdString();
    ASSERT_TRUE(CreateMergeDatabase(path, 5));
    ASSERT_TRUE(Start());
    CZvDoc* label = ActiveDoc();
    ASSERT_NE(label, nullptr);
    CDBMergeList source;
    ASSERT_TRUE(BuildMergeSource(source, path, "Items"));
    ASSERT_TRUE(label->InsertMergeField(source, nullptr));
    Pump();
    // Without a database window the label reads the file on its own.
    ASSERT_EQ(OpenDatabaseCount(), 0);
    Main()->SendMessage(WM_COMMAND, ID_RECORD_NEXT);
    Main()->SendMessage(WM_COMMAND, ID_RECORD_NEXT);
    Pump();
    ASSERT_EQ(label->GetMerge().GetCurrentRecord(), 2);
    const QString first = dir.filePath("first.lbl"), second = dir.filePath("second.lbl");
    ASSERT_TRUE(label->OnSaveDocument(zvfw::FromQString(first)));
    ASSERT_TRUE(label->OnSaveDocument(zvfw::FromQString(second)));
    ActiveChild()->SendMessage(WM_CLOSE);
    Pump();

    auto shown = [](CZvDoc* doc) {
        for (POSITION p = doc->GetObjects().GetHeadPosition(); p;) {
            auto* o = static_cast<CZvObj*>(doc->GetObjects().GetNext(p));
            CString text;
            if (o->HasMergeLink())
                return (o->GetText(text), std::string(text));
        }
        return std::string();
    };
    auto* opened = dynamic_cast<CZvDoc*>(app->OpenDocumentFile(zvfw::FromQString(first)));
    ASSERT_NE(opened, nullptr);
    Pump();
    ASSERT_EQ(OpenDatabaseCount(), 1);
    CDBFrame* frame = nullptr;
    for (CDocTemplate* t : app->m_pDocManager->GetTemplates())
        for (CDocument* d : t->GetDocuments())
            if (!d->GetViews().empty() && !frame)
                frame = dynamic_cast<CDBFrame*>(d->GetViews().front()->GetParentFrame());
    ASSERT_NE(frame, nullptr);
    auto* view = dynamic_cast<CDBRecordView*>(frame->GetRecordPane());
    ASSERT_NE(view, nullptr);
    CDocument* database = view->CView::GetDocument();
    EXPECT_EQ(ShownSourceName(database), "Items");
    EXPECT_EQ(ShownCurrentRecord(database), 2);
    EXPECT_EQ(shown(opened), "item 3");
    EXPECT_TRUE(opened->GetMerge().GetLinkCheck());
    // The label follows the window it opened.
    Main()->MDIActivate(frame);
    QTest::keyClick(view->GetWidget(), Qt::Key_Down);
    Pump();
    EXPECT_EQ(ShownCurrentRecord(database), 3);
    EXPECT_EQ(shown(opened), "item 4");

    // A second label on the file takes the open window and its record.
    auto* other = dynamic_cast<CZvDoc*>(app->OpenDocumentFile(zvfw::FromQString(second)));
    ASSERT_NE(other, nullptr);
    Pump();
    EXPECT_EQ(OpenDatabaseCount(), 1);
    EXPECT_EQ(shown(other), "item 4");
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

// A label whose table is gone from its database: the database window opens
// all the same, showing what the database holds, and the label opens
// without a live link.
TEST_F(EditorTest, AMergedLabelWhoseTableIsGoneOpensTheDatabaseAlone) {
    RegisterPrinter();
    const std::string path = dir.filePath("items.zvdb").toStdString();
    ASSERT_TRUE(CreateMergeDatabase(path, 3));
    ASSERT_TRUE(Start());
    CZvDoc* label = ActiveDoc();
    ASSERT_NE(label, nullptr);
    CDBMergeList source;
    ASSERT_TRUE(BuildMergeSource(source, path, "Other"));
    ASSERT_TRUE(label->InsertMergeField(source, nullptr));
    Pump();
    const QString saved = dir.filePath("other.lbl");
    ASSERT_TRUE(label->OnSaveDocument(zvfw::FromQString(saved)));
    ActiveChild()->SendMessage(WM_CLOSE);
    Pump();
    ASSERT_TRUE(DropMergeTable(path, "Other"));

    auto* opened = dynamic_cast<CZvDoc*>(app->OpenDocumentFile(zvfw::FromQString(saved)));
    ASSERT_NE(opened, nullptr);
    Pump(900);
    EXPECT_EQ(OpenDatabaseCount(), 1);
    EXPECT_FALSE(opened->GetMerge().GetLinkCheck());
    EXPECT_EQ(opened->GetMerge().GetTableName(), "Other");
}

// A query shown in the database window is linked to a label with "Link to
// a label", follows the window like a table, and the saved label prints one
// page per record of the query's result through the command line.
TEST_F(EditorTest, AQueryLinkedFromTheWindowPrintsOnePagePerRecord) {
    RegisterPrinter();
    const std::string path = dir.filePath("items.zvdb").toStdString();
    ASSERT_TRUE(CreateMergeDatabase(path, 7));
    ASSERT_TRUE(AddMergeQuery(path, "Big",
                              "SELECT Name, Qty FROM Items WHERE Qty >= 300 ORDER BY Qty DESC"));
    ASSERT_TRUE(Start());
    CZvDoc* label = ActiveDoc();
    ASSERT_NE(label, nullptr);
    ASSERT_NE(app->OpenDocumentFile(path.c_str()), nullptr);
    Pump(900);
    auto* frame = dynamic_cast<CDBFrame*>(Main()->MDIGetActive());
    ASSERT_NE(frame, nullptr);
    auto* tree = dynamic_cast<CDBTreeView*>(frame->GetTreePane());
    ASSERT_NE(tree, nullptr);
    ASSERT_TRUE(tree->OpenObject(2, "Big"));
    Pump();
    auto* view = dynamic_cast<CDBRecordView*>(frame->GetRecordPane());
    ASSERT_EQ(ShownRecordCount(view->CView::GetDocument()), 5);

    DialogScript script({{IDC_SELECT_MERGE_FIELDS, [](QDialog* d) {
                              auto* list = qobject_cast<QListWidget*>(
                                  DialogScript::Control(d, IDC_SELECT_MERGE_FIELDS));
                              for (int i = 0; i < list->count(); ++i)
                                  list->item(i)->setSelected(list->item(i)->text() == "Name");
                              DialogScript::Press(d, IDOK);
                          }}});
    frame->SendMessage(WM_COMMAND, ID_DB_CONNECT_LAYOUT);
    Pump();
    ASSERT_EQ(script.Seen(), std::vector<int>{IDC_SELECT_MERGE_FIELDS});
    EXPECT_EQ(label->GetMerge().GetTableName(), "Big");
    auto shown = [&] {
        for (POSITION p = label->GetObjects().GetHeadPosition(); p;) {
            auto* o = static_cast<CZvObj*>(label->GetObjects().GetNext(p));
            CString text;
            if (o->HasMergeLink())
                return (o->GetText(text), std::string(text));
        }
        return std::string();
    };
    EXPECT_EQ(shown(), "item 7");
    QTest::keyClick(view->GetWidget(), Qt::Key_Down);
    Pump();
    EXPECT_EQ(ShownCurrentRecord(view->CView::GetDocument()), 1);
    EXPECT_EQ(shown(), "item 6");

    const QString saved = dir.filePath("big.lbl");
    ASSERT_TRUE(label->OnSaveDocument(zvfw::FromQString(saved)));
    // The window stays while the label uses its database: the label closes first.
    frame->SendMessage(WM_CLOSE);
    Pump();
    EXPECT_EQ(OpenDatabaseCount(), 1);
    label->GetViews().front()->GetParentFrame()->SendMessage(WM_CLOSE);
    Pump();
    frame->SendMessage(WM_CLOSE);
    Pump();
    ASSERT_EQ(OpenDatabaseCount(), 0);
    const QString out = dir.filePath("out");
    QDir(out).removeRecursively();
    QProcess p;
    p.setEnvironment(ChildEnvironment());
    p.start(ZV_BIN_DIR "/zvdesign", {"-p", saved});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    int pages = 0;
    for (QDirIterator it(out, {"*.png"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();
         it.next())
        ++pages;
    EXPECT_EQ(pages, 5);
}

// A label given fields with no database window open reads the file on its
// own; opening the database then (File > Open) still shows it in a window,
// and the label reads on and follows the window as if it had been first.
TEST_F(EditorTest, TheDatabaseOpensWhileALabelReadsItAlone) {
    RegisterPrinter();
    const std::string path = dir.filePath("items.zvdb").toStdString();
    ASSERT_TRUE(CreateMergeDatabase(path, 5));
    ASSERT_TRUE(Start());
    CZvDoc* label = ActiveDoc();
    ASSERT_NE(label, nullptr);
    CDBMergeList source;
    ASSERT_TRUE(BuildMergeSource(source, path, "Items"));
    ASSERT_TRUE(label->InsertMergeField(source, nullptr));
    Main()->SendMessage(WM_COMMAND, ID_RECORD_NEXT);
    Main()->SendMessage(WM_COMMAND, ID_RECORD_NEXT);
    Pump();
    ASSERT_EQ(OpenDatabaseCount(), 0);
    ASSERT_EQ(MergedText(label), "item 3");

    ASSERT_NE(app->OpenDocumentFile(path.c_str()), nullptr);
    Pump(900);
    EXPECT_TRUE(boxes.empty()) << boxes.front(); // no "locked"
    ASSERT_EQ(OpenDatabaseCount(), 1);
    CDBFrame* frame = OpenDatabaseFrame(*app);
    ASSERT_NE(frame, nullptr);
    auto* view = dynamic_cast<CDBRecordView*>(frame->GetRecordPane());
    ASSERT_NE(view, nullptr);
    CDocument* database = view->CView::GetDocument();
    ASSERT_EQ(ShownSourceName(database), "Items");
    QCoreApplication::processEvents();
    auto labelOnWindow = [&] { return "item " + std::to_string(ShownCurrentRecord(database) + 1); };
    EXPECT_EQ(MergedText(label), labelOnWindow());
    Main()->MDIActivate(frame);
    QTest::keyClick(view->GetWidget(), Qt::Key_End);
    Pump();
    QCoreApplication::processEvents();
    EXPECT_EQ(ShownCurrentRecord(database), 4);
    EXPECT_EQ(MergedText(label), "item 5");
}

// A password-protected database: the label connects with the password the
// window accepted, with no second prompt, both when it is linked from the
// open window and when a saved label opens its database again; the password
// is in neither the label file nor a message.
TEST_F(EditorTest, ALabelOnAProtectedDatabaseTakesThePasswordTheWindowAccepted) {
    RegisterPrinter();
    const std::string path = dir.filePath("items.zvdb").toStdString();
    const std::string secret = "s3cr;PWD=t";
    ASSERT_TRUE(CreateMergeDatabase(path, 5));
    ASSERT_TRUE(SetMergeDatabasePassword(path, secret));
    ASSERT_TRUE(Start());
    int asked = 0;
    AnswerDatabasePassword({"wrong", secret}, asked);
    ASSERT_NE(app->OpenDocumentFile(path.c_str()), nullptr);
    Pump(900);
    ASSERT_EQ(OpenDatabaseCount(), 1);
    EXPECT_EQ(asked, 2);

    Main()->SendMessage(WM_COMMAND, ID_FILE_NEW);
    Pump();
    CZvDoc* label = ActiveDoc();
    ASSERT_NE(label, nullptr);
    CDBMergeList source;
    ASSERT_TRUE(BuildMergeSource(source, path, "Items"));
    ASSERT_TRUE(label->InsertMergeField(source, nullptr));
    Pump();
    EXPECT_EQ(MergedText(label), "item 1");
    EXPECT_EQ(asked, 2);
    const QString saved = dir.filePath("protected.lbl");
    ASSERT_TRUE(label->OnSaveDocument(zvfw::FromQString(saved)));
    ActiveChild()->SendMessage(WM_CLOSE);
    Pump();
    CDBFrame* frame = OpenDatabaseFrame(*app);
    ASSERT_NE(frame, nullptr);
    frame->SendMessage(WM_CLOSE);
    Pump();
    ASSERT_EQ(OpenDatabaseCount(), 0);
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("s3cr"));

    // Opening the label opens the window, which asks once; the label follows.
    AnswerDatabasePassword({secret}, asked);
    auto* opened = dynamic_cast<CZvDoc*>(app->OpenDocumentFile(zvfw::FromQString(saved)));
    ASSERT_NE(opened, nullptr);
    Pump(900);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(OpenDatabaseCount(), 1);
    EXPECT_TRUE(opened->GetMerge().GetLinkCheck());
    EXPECT_EQ(MergedText(opened), "item 1");
    for (const std::string& box : boxes)
        EXPECT_EQ(box.find("s3cr"), std::string::npos) << box;

    // Printing from the command line has nobody to answer the prompt: it fails and
    // says so instead of waiting for a password.
    QProcess p;
    p.setEnvironment(ChildEnvironment());
    p.start(ZV_BIN_DIR "/zvdesign", {"-p", saved});
    ASSERT_TRUE(p.waitForFinished(30000));
    const std::string said = p.readAllStandardError().toStdString();
    EXPECT_NE(p.exitCode(), 0) << said;
    EXPECT_NE(said.find("zvdesign: "), std::string::npos) << said;
    EXPECT_EQ(said.find("s3cr"), std::string::npos) << said;
}

} // namespace
