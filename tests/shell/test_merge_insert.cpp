// Insert > Database Field in the editor under the offscreen platform: the
// database comes from the one open database window or from the pick list
// when several are open, the field dialog chooses the fields, and each
// chosen field becomes a text object linked to it.
#include "dialog_script.h"
#include "editor_fixture.h"

#include "document/label/zvdoc.h"
#include "document/objects/dbmerge.h"
#include "document/objects/zvobj.h"
#include "platform/framework/winapp.h"
#include "shell/inserts.h"
#include "shell/mergedlg.h"
#include "shell/zvview.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

// merge_insert_db.cpp: the data layer's side (its headers cannot share a
// unit with the label document's).
void MakeShopDatabase(const std::string& path);
void AddShopTable(const std::string& path, const char* name);
void AddShopQuery(const std::string& path, const char* name);
void MakeEmptyDatabase(const std::string& path);
bool SameDatabaseFile(const CString& a, const std::string& b);
const CRuntimeClass* DatabaseDocumentClass();

namespace {

class MergeInsertTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        RegisterPrinter();
    }
    std::string MakeDatabase(const char* file) {
        std::string path = dir.filePath(file).toStdString();
        MakeShopDatabase(path);
        return path;
    }
    int CountLinkedObjects(CZvDoc* doc) {
        int n = 0;
        for (POSITION p = doc->GetObjects().GetHeadPosition(); p;)
            n += static_cast<CZvObj*>(doc->GetObjects().GetNext(p))->HasMergeLink() ? 1 : 0;
        return n;
    }
};

QWidget* Control(QDialog* d, int ctrlId) {
    for (QWidget* c : d->findChildren<QWidget*>())
        if (c->property("ctrlId").toInt() == ctrlId)
            return c;
    return nullptr;
}

// Runs fn on the modal dialog that holds a control with the id, once it is up.
void OnDialog(int ctrlId, std::function<void(QDialog*)> fn, int tries = 100) {
    QTimer::singleShot(50, [ctrlId, fn, tries] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            if (Control(d, ctrlId)) {
                fn(d);
                return;
            }
        if (tries > 0)
            OnDialog(ctrlId, fn, tries - 1);
    });
}

void Press(QDialog* d, int ctrlId) {
    if (auto* b = qobject_cast<QPushButton*>(Control(d, ctrlId)))
        b->click();
}

} // namespace

TEST_F(MergeInsertTest, ChosenFieldsBecomeLinkedObjectsAndCancelChangesNothing) {
    std::string path = MakeDatabase("shop.zvdb");
    ASSERT_TRUE(Start());
    CZvView* view = ActiveView();
    ASSERT_NE(view, nullptr);
    CZvDoc* doc = view->GetDocument();
    ASSERT_NE(app->OpenDocumentFile(path.c_str()), nullptr);
    Pump(300);

    // Cancel: the label keeps no link and no object.
    bool cancelled = false;
    OnDialog(IDC_SELECT_MERGE_FIELDS, [&](QDialog* d) {
        cancelled = true;
        Press(d, IDCANCEL);
    });
    view->SendMessage(WM_COMMAND, ID_INSERT_DBFIELD);
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(doc->GetMerge().IsEmpty());
    EXPECT_EQ(doc->GetObjects().GetCount(), 0);

    // The first kind lists every field a label can show; Name and Photo chosen.
    QStringList listed;
    OnDialog(IDC_SELECT_MERGE_FIELDS, [&](QDialog* d) {
        auto* fields = qobject_cast<QListWidget*>(Control(d, IDC_SELECT_MERGE_FIELDS));
        auto* kinds = qobject_cast<QComboBox*>(Control(d, IDC_SELECT_MERGE_KIND));
        EXPECT_EQ(kinds->currentIndex(), 0);
        EXPECT_GE(kinds->count(), 1);
        for (int i = 0; i < fields->count(); ++i) {
            listed << fields->item(i)->text();
            fields->item(i)->setSelected(fields->item(i)->text() != "Count");
        }
        Press(d, IDOK);
    });
    view->SendMessage(WM_COMMAND, ID_INSERT_DBFIELD);
    EXPECT_EQ(listed, QStringList({"Name", "Count", "Photo"}));
    EXPECT_FALSE(doc->GetMerge().IsEmpty());
    EXPECT_EQ(doc->GetMerge().GetTableName(), "Items");
    EXPECT_TRUE(SameDatabaseFile(doc->GetMerge().GetDatabasePath(), path));
    EXPECT_EQ(CountLinkedObjects(doc), 2);
    EXPECT_EQ(view->GetSelection().GetCount(), 2);
    // One undo step takes both away.
    view->SendMessage(WM_COMMAND, ID_EDIT_UNDO);
    EXPECT_EQ(doc->GetObjects().GetCount(), 0);
}

TEST_F(MergeInsertTest, SeveralDatabasesAreOfferedInThePickList) {
    std::string first = MakeDatabase("first.zvdb");
    std::string second = MakeDatabase("second.zvdb");
    ASSERT_TRUE(Start());
    CZvView* view = ActiveView();
    ASSERT_NE(view, nullptr);
    CZvDoc* doc = view->GetDocument();
    ASSERT_NE(app->OpenDocumentFile(first.c_str()), nullptr);
    ASSERT_NE(app->OpenDocumentFile(second.c_str()), nullptr);
    Pump(300);
    EXPECT_EQ(CountDocuments(DatabaseDocumentClass()), 2);

    int listedDatabases = 0;
    bool okWithoutSelection = true;
    OnDialog(IDC_SELECT_DOC_LIST, [&](QDialog* d) {
        auto* list = qobject_cast<QListWidget*>(Control(d, IDC_SELECT_DOC_LIST));
        listedDatabases = list->count();
        okWithoutSelection = Control(d, IDOK)->isEnabled();
        list->setCurrentRow(1);
        OnDialog(IDC_SELECT_MERGE_FIELDS, [&](QDialog* fields) {
            auto* l = qobject_cast<QListWidget*>(Control(fields, IDC_SELECT_MERGE_FIELDS));
            l->item(0)->setSelected(true);
            Press(fields, IDOK);
        });
        Press(d, IDOK);
    });
    view->SendMessage(WM_COMMAND, ID_INSERT_DBFIELD);
    EXPECT_EQ(listedDatabases, 2);
    EXPECT_FALSE(okWithoutSelection);
    EXPECT_TRUE(SameDatabaseFile(doc->GetMerge().GetDatabasePath(), second));
    EXPECT_EQ(CountLinkedObjects(doc), 1);
}

// The table of a new link: the database's only table goes unasked; with
// several tables and queries the user picks one in the table picker (a query
// the link cannot read keeps the picker open); Cancel or a database without
// tables places nothing; a label already linked keeps its table.
TEST_F(MergeInsertTest, TheTableComesFromThePickerWhenTheDatabaseHasSeveral) {
    constexpr int kTablesTree = 17370; // the picker's tree
    std::string shop = MakeDatabase("shop.zvdb");
    AddShopTable(shop, "Stock");
    AddShopQuery(shop, "Recent");
    std::string empty = dir.filePath("empty.zvdb").toStdString();
    MakeEmptyDatabase(empty);
    ASSERT_TRUE(Start());
    CZvView* view = ActiveView();
    CZvDoc* doc = view->GetDocument();
    CDocument* emptyDoc = app->OpenDocumentFile(empty.c_str());
    ASSERT_NE(emptyDoc, nullptr);
    Pump(300);

    // No table: nothing is asked and nothing placed.
    {
        DialogScript script({});
        view->SendMessage(WM_COMMAND, ID_INSERT_DBFIELD);
        Pump(60);
        EXPECT_TRUE(script.Seen().empty());
        EXPECT_TRUE(doc->GetMerge().IsEmpty());
    }
    emptyDoc->OnCloseDocument();
    ASSERT_NE(app->OpenDocumentFile(shop.c_str()), nullptr);
    Pump(300);

    auto item = [](QTreeWidget* tree, const char* name) -> QTreeWidgetItem* {
        QList<QTreeWidgetItem*> found =
            tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    };
    // Cancel in the picker.
    {
        DialogScript script({{kTablesTree, [](QDialog* d) { DialogScript::Press(d, IDCANCEL); }}});
        view->SendMessage(WM_COMMAND, ID_INSERT_DBFIELD);
        EXPECT_EQ(script.Seen(), std::vector<int>{kTablesTree});
        EXPECT_TRUE(doc->GetMerge().IsEmpty());
        EXPECT_EQ(doc->GetObjects().GetCount(), 0);
    }
    // The query is listed with the tables; Stock is taken.
    bool queryListed = false;
    QStringList fields;
    {
        DialogScript script(
            {{kTablesTree,
              [&](QDialog* d) {
                  auto* tree = qobject_cast<QTreeWidget*>(DialogScript::Control(d, kTablesTree));
                  // Queries are offered beside the tables.
                  queryListed = item(tree, "Recent") != nullptr;
                  tree->setCurrentItem(item(tree, "Stock"));
                  DialogScript::Press(d, IDOK);
              }},
             {IDC_SELECT_MERGE_FIELDS, [&](QDialog* d) {
                  auto* l =
                      qobject_cast<QListWidget*>(DialogScript::Control(d, IDC_SELECT_MERGE_FIELDS));
                  for (int i = 0; i < l->count(); ++i) {
                      fields << l->item(i)->text();
                      l->item(i)->setSelected(true);
                  }
                  DialogScript::Press(d, IDOK);
              }}});
        view->SendMessage(WM_COMMAND, ID_INSERT_DBFIELD);
        EXPECT_EQ(script.Seen(), (std::vector<int>{kTablesTree, IDC_SELECT_MERGE_FIELDS}));
    }
    EXPECT_TRUE(queryListed);
    EXPECT_EQ(fields, QStringList({"Article", "Price"}));
    EXPECT_EQ(doc->GetMerge().GetTableName(), "Stock");
    EXPECT_EQ(CountLinkedObjects(doc), 2);

    // Linked already: the link's table, no picker.
    {
        DialogScript script({{IDC_SELECT_MERGE_FIELDS, [](QDialog* d) {
                                  auto* l = qobject_cast<QListWidget*>(
                                      DialogScript::Control(d, IDC_SELECT_MERGE_FIELDS));
                                  l->item(0)->setSelected(true);
                                  DialogScript::Press(d, IDOK);
                              }}});
        view->SendMessage(WM_COMMAND, ID_INSERT_DBFIELD);
        EXPECT_EQ(script.Seen(), std::vector<int>{IDC_SELECT_MERGE_FIELDS});
    }
    EXPECT_EQ(doc->GetMerge().GetTableName(), "Stock");
    EXPECT_EQ(CountLinkedObjects(doc), 3);
}
