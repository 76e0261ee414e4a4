// The resource check: every command a user needs has an entry in a menu,
// toolbar, accelerator table or context menu of the editor's resource
// library, and every entry there has a handler that the update pass enables
// in at least one state the editor can be in. Commands that cannot pass are
// listed below with the reason.
#include "editor_fixture.h"

#include "database/window/dbframe.h"
#include "database/window/dbrecordgrid.h"
#include "database/window/dbrecordview.h"
#include "database/window/dbtreeview.h"
#include "document/label/zvdoc.h"
#include "platform/framework/cmdtarget.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/mainfrm.h"
#include "shell/zvview.h"
#include "text/textobj.h"

#include <QAbstractScrollArea>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <map>
#include <set>

// Made by the database menus' tests (the data-access and label headers do not
// meet in one file): tables "People" and "Places" with a field "Name", the
// names in "People".
void MakeTwoTableDatabase(const std::string& path, const std::vector<const char*>& names);

namespace {

// Where an entry lives: the menu bar and toolbars route through the main
// window; a context menu's commands go to the view that shows it.
enum class Owner { MainWindow, LabelView, RecordView, TableTree };

struct Entry {
    UINT id;
    std::string where;
    Owner owner;
};

void CollectMenu(const QJsonArray& items, const std::string& where, Owner owner,
                 std::vector<Entry>& out) {
    for (const QJsonValue& v : items) {
        const QJsonObject o = v.toObject();
        if (o.contains("items"))
            CollectMenu(o.value("items").toArray(), where, owner, out);
        else if (o.contains("id"))
            out.push_back({UINT(o.value("id").toInteger()), where, owner});
    }
}

QJsonDocument ReadJson(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return QJsonDocument::fromJson(f.readAll());
}

// Every entry of the editor's menus, toolbars and accelerator tables.
std::vector<Entry> ResourceEntries() {
    const QString root = QString(ZV_SOURCE_DIR) + "/resources/zvuitext/";
    const std::map<QString, Owner> contextMenus = {{"200.json", Owner::LabelView},
                                                   {"17001.json", Owner::RecordView},
                                                   {"17002.json", Owner::TableTree}};
    // Pop-up menus of a dialog page: their commands go to the page, whose own tests
    // drive them (the montage page's part menu, test_shell_montage).
    const std::set<QString> pageMenus = {"201.json"};
    std::vector<Entry> entries;
    for (const QString& file : QDir(root + "menu").entryList({"*.json"}, QDir::Files)) {
        if (pageMenus.count(file))
            continue;
        const auto context = contextMenus.find(file);
        CollectMenu(ReadJson(root + "menu/" + file).array(), "menu " + file.toStdString(),
                    context == contextMenus.end() ? Owner::MainWindow : context->second, entries);
    }
    for (const QString& file : QDir(root + "toolbar").entryList({"*.json"}, QDir::Files))
        for (const QJsonValue& v :
             ReadJson(root + "toolbar/" + file).object().value("buttons").toArray())
            if (v.toInteger() != 0)
                entries.push_back(
                    {UINT(v.toInteger()), "toolbar " + file.toStdString(), Owner::MainWindow});
    for (const QString& file : QDir(root + "accel").entryList({"*.json"}, QDir::Files))
        for (const QJsonValue& v : ReadJson(root + "accel/" + file).array())
            entries.push_back({UINT(v.toObject().value("id").toInteger()),
                               "accelerators " + file.toStdString(), Owner::MainWindow});
    return entries;
}

// Commands that no state of this check enables, and why. Each still needs
// its entry and its handler, unless listed below too.
const std::map<UINT, const char*> kNeverEnabledHere = {
    {ID_FILE_MRU_FILE1, "lists the recent files; with none it shows a disabled placeholder"},
    {ID_EDIT_REDO, "needs an undone step"},
    {ID_OLE_INSERT_NEW, "needs an object server, which this platform does not offer"},
    {ID_RECORD_FIRST, "moves a label linked to a database (the record link tests)"},
    {ID_RECORD_PREV, "moves a label linked to a database (the record link tests)"},
    {ID_RECORD_NEXT, "moves a label linked to a database (the record link tests)"},
    {ID_RECORD_LAST, "moves a label linked to a database (the record link tests)"},
    {ID_INSERT_MONTAGE, "left out at start-up without the four face fonts (start-up tests)"},
    {ID_INSERT_POSTAL, "left out at start-up without the postal library (start-up tests)"},
    {ID_NUMBERING_RANGE, "left out at start-up for printers without numbering (start-up tests)"},
};

// Commands whose handlers live outside the message maps this check asks.
const std::map<UINT, const char*> kHandledElsewhere = {
    {ID_FILE_MRU_FILE1, "the recent-file range of the application"},
};

class ResourceCheckTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        RegisterPrinter();
    }
    std::string MakeDatabase() {
        const std::string path = dir.filePath("check.zvdb").toStdString();
        MakeTwoTableDatabase(path, {"Anna", "Bert", "Carl"});
        return path;
    }
    // Asks the target about each entry: whether a handler takes the command
    // and whether the update pass enables it now.
    void Survey(CCmdTarget* target, Owner owner, const std::vector<Entry>& entries) {
        ASSERT_NE(target, nullptr);
        for (const Entry& e : entries) {
            if (e.owner != owner)
                continue;
            AFX_CMDHANDLERINFO info{};
            if (target->OnCmdMsg(e.id, CN_COMMAND, nullptr, &info))
                handled.insert(e.id);
            CCmdUI ui;
            ui.m_nID = e.id;
            ui.DoUpdate(target, TRUE);
            if (ui.m_bEnabled)
                enabled.insert(e.id);
        }
    }
    // Marks a record with a click on its row header.
    void ClickRow(CDBRecordView* view, long row) {
        QWidget* strip = qobject_cast<QAbstractScrollArea*>(view->GetWidget())->viewport();
        QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier,
                          QPoint(8, kDBGridHeaderHeight + int(row) * kDBGridRowHeight + 5));
        Pump();
    }
    std::set<UINT> handled, enabled;
};

TEST_F(ResourceCheckTest, EveryCommandHasAnEntryAndEveryEntryWorks) {
    const std::vector<Entry> entries = ResourceEntries();
    std::set<UINT> present;
    for (const Entry& e : entries)
        present.insert(e.id);

    // What the user needs to reach: the application's commands, the window
    // commands, the database window's and its context menus' commands.
    const UINT required[] = {ID_APP_ABOUT,         ID_FILE_NEW_FROM_TEMPLATE,
                             ID_FILE_NEW,          ID_FILE_OPEN,
                             ID_FILE_NEW_DATABASE, ID_FILE_NEW_DATABASE_IMPORT,
                             ID_FILE_PRINT_SETUP,  ID_FILE_CLOSE,
                             ID_FILE_SAVE,         ID_FILE_SAVE_AS,
                             ID_APP_EXIT,          ID_WINDOW_CASCADE,
                             ID_WINDOW_TILE_HORZ,  ID_VIEW_TOOLBAR,
                             ID_VIEW_STATUS_BAR,   ID_EDIT_UNDO,
                             ID_EDIT_CUT,          ID_EDIT_COPY,
                             ID_EDIT_PASTE,        ID_EDIT_CLEAR,
                             ID_EDIT_SELECT_ALL,   ID_EDIT_REPLACE,
                             ID_DB_IMPORT,         ID_DB_PROPERTIES,
                             ID_DB_COMPACT,        ID_DB_FIRST_RECORD,
                             ID_DB_LAST_RECORD,    ID_DB_NEWROW,
                             ID_DB_NEXT_RECORD,    ID_DB_PREV_RECORD,
                             ID_DB_FIND,           ID_DB_WRITEPROTECT,
                             ID_DB_NEW_RECORD,     ID_DB_COMPOSITE_FIELDS,
                             ID_DB_NEW_TABLE,      ID_DB_CONNECT_LAYOUT,
                             ID_DB_SORT,           ID_DB_RECORD_FORM,
                             ID_DB_OPTIONS,        ID_DB_TREE_OPEN,
                             ID_DB_TREE_RENAME,    ID_DB_TREE_CUT,
                             ID_DB_TREE_COPY};
    for (UINT id : required)
        EXPECT_TRUE(present.count(id)) << "command " << id << " has no menu, toolbar, "
                                       << "accelerator or context menu entry";

    // State 1: a label window with a text selected and copied.
    ASSERT_TRUE(Start({MakeDatabase()}));
    Pump(900);
    auto* dbFrame = dynamic_cast<CDBFrame*>(Main()->MDIGetActive());
    ASSERT_NE(dbFrame, nullptr);
    Main()->GetWidget()->resize(1000, 700);
    dbFrame->GetWidget()->showMaximized();
    Pump(100);
    app->OnFileNew();
    Pump();
    CZvView* view = ActiveView();
    ASSERT_NE(view, nullptr);
    CZvDoc* label = view->GetDocument();
    // In colour: the colours command is off on monochrome labels.
    label->GetLayout().m_bMonochrome = FALSE;
    CTextObj* texts[2] = {};
    for (int i = 0; i < 2; ++i) {
        texts[i] = new CTextObj(CRect(100 + 200 * i, 100, 600 + 200 * i, 300));
        label->AddObject(texts[i], FALSE, nullptr);
        texts[i]->SetText("check", FALSE);
        texts[i]->RecalcLayout(TRUE, 0);
    }
    // Each text alone (the lower one goes up, the upper one down), then both
    // (aligned, grouped), then the group; copied, and a step to undo.
    auto surveyLabel = [&] {
        Survey(Main(), Owner::MainWindow, entries);
        Survey(view, Owner::LabelView, entries);
    };
    view->SelectObj(texts[0], FALSE);
    Main()->SendMessage(WM_COMMAND, ID_EDIT_COPY);
    Pump();
    surveyLabel();
    view->SelectObj(texts[1], FALSE);
    surveyLabel();
    view->SelectObj(texts[0], TRUE);
    surveyLabel();
    Main()->SendMessage(WM_COMMAND, ID_OBJECT_GROUP);
    Pump();
    surveyLabel();

    // State 2: the database window, writable, a record marked and copied.
    Main()->MDIActivate(dbFrame);
    Pump();
    dbFrame->SendMessage(WM_COMMAND, ID_DB_WRITEPROTECT);
    auto* records = dynamic_cast<CDBRecordView*>(dbFrame->GetRecordPane());
    auto* tree = dynamic_cast<CDBTreeView*>(dbFrame->GetTreePane());
    ASSERT_TRUE(records && tree);
    dbFrame->SetActiveView(records);
    ClickRow(records, 0);
    Main()->SendMessage(WM_COMMAND, ID_EDIT_COPY);
    Pump();
    Survey(Main(), Owner::MainWindow, entries);
    Survey(records, Owner::RecordView, entries);
    // An edit to undo: the second record cleared, as the user confirms.
    Main()->SendMessage(WM_COMMAND, ID_DB_NEXT_RECORD);
    ClickRow(records, 1);
    answer = IDYES;
    Main()->SendMessage(WM_COMMAND, ID_EDIT_CLEAR);
    answer = IDNO; // the label is not saved at the end
    Pump();
    Survey(Main(), Owner::MainWindow, entries);
    // The tree's context menu on the table that is not open, a table copied.
    tree->SetClickedItem(tree->FindItem("Places"));
    tree->SendMessage(WM_COMMAND, ID_DB_TREE_COPY);
    Pump();
    Survey(tree, Owner::TableTree, entries);
    dbFrame->SetActiveView(tree);
    Survey(Main(), Owner::MainWindow, entries);

    for (const Entry& e : entries) {
        if (!handled.count(e.id) && !kHandledElsewhere.count(e.id))
            ADD_FAILURE() << e.where << ": command " << e.id << " has no handler";
        if (!enabled.count(e.id) && !kNeverEnabledHere.count(e.id))
            ADD_FAILURE() << e.where << ": command " << e.id
                          << " is never enabled by the update pass";
    }
}

} // namespace
