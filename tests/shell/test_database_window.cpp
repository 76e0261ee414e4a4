// Database windows in the editor under the offscreen platform: a .zvdb file
// opens from the command line and through the framework's open, the table
// tree lists tables and queries, opens the selected table after its delay,
// and renames in place with the keyboard.
#include "editor_fixture.h"

#include "database/document/dbdocument.h"
#include "database/document/dbsettings.h"
#include "database/document/dbundo.h"
#include "database/window/dbfinddlg.h"
#include "database/window/dbframe.h"
#include "database/window/dbimportdlg.h"
#include "database/window/dbimporttables.h"
#include "database/window/dboptions.h"
#include "database/window/dbrecordedit.h"
#include "database/window/dbtabledesign.h"
#include "database/window/dbtreeview.h"
#include "platform/core/codepage.h"
#include "platform/dao/dao.h"
#include "platform/dao/daorecordset.h"
#include "platform/framework/commondlg.h"
#include "platform/framework/frame.h"
#include "shell/mainfrm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <QTreeWidget>
#include <fstream>
#include <functional>
#include <tuple>

namespace {

class DatabaseWindowTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        RegisterPrinter();
    }
    // A database with the tables and queries named.
    std::string MakeDatabase(const char* file, const std::vector<const char*>& tables,
                             const std::vector<const char*>& queries = {}) {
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
        }
        for (const char* q : queries) {
            CDaoQueryDef qd(&db);
            qd.Create(q, (std::string("SELECT * FROM [") + tables[0] + "]").c_str());
            qd.Append();
        }
        db.Close();
        return path;
    }
    CDBFrame* DBFrame() const {
        CMainFrame* m = Main();
        return m ? dynamic_cast<CDBFrame*>(m->MDIGetActive()) : nullptr;
    }
    CDBTreeView* Tree() const {
        CDBFrame* f = DBFrame();
        return f ? dynamic_cast<CDBTreeView*>(f->GetTreePane()) : nullptr;
    }
    CDBDocument* Doc() const {
        CDBTreeView* t = Tree();
        return t ? t->GetDocument() : nullptr;
    }
    std::vector<std::string> Children(HTREEITEM folder) {
        std::vector<std::string> names;
        CTreeCtrl& tree = Tree()->GetTreeCtrl();
        for (HTREEITEM i = tree.GetChildItem(folder); i; i = tree.GetNextSiblingItem(i))
            names.push_back(tree.GetItemText(i).c_str());
        return names;
    }
    std::vector<std::string> StoredTables() {
        std::vector<std::string> names;
        for (const CString& n : Doc()->GetTableNames())
            names.push_back(n.c_str());
        std::sort(names.begin(), names.end());
        return names;
    }
    // F2 on the tree, the text typed into the label edit box, then Enter.
    void RenameSelected(const QString& typed) {
        QTreeWidget* widget = Tree()->GetTreeCtrl().GetTreeWidget();
        QTest::keyClick(widget, Qt::Key_F2);
        CEdit* edit = Tree()->GetTreeCtrl().GetEditControl();
        ASSERT_NE(edit, nullptr);
        auto* line = qobject_cast<QLineEdit*>(edit->GetWidget());
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(DBFrame()->IsLabelEditing());
        line->selectAll();
        // Typed: ASCII through the keyboard, other characters as an input method commits them.
        for (QChar c : typed) {
            if (c.unicode() < 128)
                QTest::keyClick(line, c.toLatin1());
            else
                line->insert(QString(c));
        }
        QTest::keyClick(line, Qt::Key_Return);
        Pump();
    }
};

TEST_F(DatabaseWindowTest, OpensFromTheCommandLineAndListsTablesAndQueries) {
    std::string path =
        MakeDatabase("shop.zvdb", {"orders", "Customers", "items"}, {"Recent", "~sq_hidden"});
    ASSERT_TRUE(Start({path}));
    ASSERT_NE(DBFrame(), nullptr);
    CDBTreeView* tree = Tree();
    ASSERT_NE(tree, nullptr);
    // Sorted without regard to letter case; the "~sq_" query is left out.
    EXPECT_EQ(Children(tree->GetTablesFolder()),
              (std::vector<std::string>{"Customers", "items", "orders"}));
    EXPECT_EQ(Children(tree->GetQueriesFolder()), (std::vector<std::string>{"Recent"}));
    // Several objects: the tree column is widened and the first table opens after the delay.
    int width = 0, min = 0;
    DBFrame()->GetSplitter().GetColumnInfo(0, width, min);
    EXPECT_EQ(width, 100);
    EXPECT_TRUE(tree->IsOpenPending());
    Pump(900);
    EXPECT_FALSE(tree->IsOpenPending());
    EXPECT_EQ(Doc()->GetSourceName(), "Customers");
    EXPECT_EQ(tree->GetItemKind(tree->GetOpenItem()), DBKIND_TABLE_OPEN);

    // Arrow keys through the tables within the delay open only the last one.
    QTreeWidget* widget = tree->GetTreeCtrl().GetTreeWidget();
    widget->setFocus();
    QTest::keyClick(widget, Qt::Key_Down);
    QTest::keyClick(widget, Qt::Key_Down);
    Pump(200);
    EXPECT_EQ(Doc()->GetSourceName(), "Customers");
    Pump(800);
    EXPECT_EQ(Doc()->GetSourceName(), "orders");
    EXPECT_EQ(tree->GetItemKind(tree->FindItem("Customers")), DBKIND_TABLE);

    // Selecting the tables folder closes the open table.
    tree->GetTreeCtrl().SelectItem(tree->GetTablesFolder());
    Pump(900);
    EXPECT_EQ(Doc()->GetSourceName(), "");
    EXPECT_EQ(tree->GetOpenItem(), nullptr);
}

TEST_F(DatabaseWindowTest, OneTableShowsOnlyTheRecordViewAndFileOpenFindsDatabases) {
    std::string one = MakeDatabase("one.zvdb", {"only"});
    std::string label = dir.filePath("none.lbl").toStdString();
    ASSERT_TRUE(Start());
    // The framework's open picks the database template by the extension.
    ASSERT_NE(app->OpenDocumentFile(one.c_str()), nullptr);
    Pump(900);
    ASSERT_NE(DBFrame(), nullptr);
    int width = -1, min = 0;
    DBFrame()->GetSplitter().GetColumnInfo(0, width, min);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(Doc()->GetSourceName(), "only");
    EXPECT_EQ(DBFrame()->GetActiveView(), DBFrame()->GetRecordPane());
    // Opening it again brings the same window forward.
    CDBFrame* frame = DBFrame();
    ASSERT_NE(app->OpenDocumentFile(one.c_str()), nullptr);
    EXPECT_EQ(DBFrame(), frame);

    // A database without tables: the tables folder is selected.
    std::string empty = MakeDatabase("empty.zvdb", {});
    ASSERT_NE(app->OpenDocumentFile(empty.c_str()), nullptr);
    Pump(900);
    EXPECT_TRUE(Tree()->IsTablesFolderSelected());
    EXPECT_FALSE(DBFrame()->GetRecordPane()->IsWindowEnabled());
}

TEST_F(DatabaseWindowTest, RenamesInPlace) {
    std::string path = MakeDatabase("rename.zvdb", {"alpha", "beta"});
    ASSERT_TRUE(Start({path}));
    Pump(900);
    CDBTreeView* tree = Tree();
    ASSERT_EQ(Doc()->GetSourceName(), "alpha");
    // A file the user did not make writable is protected: no rename starts.
    ASSERT_TRUE(Doc()->IsWriteProtected());
    QTest::keyClick(tree->GetTreeCtrl().GetTreeWidget(), Qt::Key_F2);
    EXPECT_EQ(tree->GetTreeCtrl().GetEditControl(), nullptr);
    DBFrame()->SendMessage(WM_COMMAND, ID_DB_WRITEPROTECT);
    ASSERT_FALSE(Doc()->IsWriteProtected());
    tree->GetTreeCtrl().GetTreeWidget()->setFocus();

    // The open table is renamed and stays open under its new name.
    RenameSelected("gamma");
    EXPECT_FALSE(DBFrame()->IsLabelEditing());
    EXPECT_EQ(Children(tree->GetTablesFolder()), (std::vector<std::string>{"gamma", "beta"}));
    EXPECT_EQ(StoredTables(), (std::vector<std::string>{"beta", "gamma"}));
    EXPECT_EQ(Doc()->GetSourceName(), "gamma");
    EXPECT_TRUE(boxes.empty());

    struct Refused {
        QString typed;
        bool message; // refused with the engine's message, else silently
    };
    const Refused refused[] = {
        {"beta", false}, // taken
        {"BETA", false}, // taken, other letter case
        {"", false},     // empty
        {"   ", false},  // blanks only
        {"a.b", true},   // forbidden characters
        {"x[1]", true},  {"tick`", true},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.typed.toStdString());
        boxes.clear();
        tree->GetTreeCtrl().SelectItem(tree->FindItem("gamma"));
        RenameSelected(r.typed);
        EXPECT_EQ(StoredTables(), (std::vector<std::string>{"beta", "gamma"}));
        EXPECT_NE(tree->FindItem("gamma"), nullptr);
        EXPECT_EQ(boxes.size(), r.message ? 1u : 0u);
    }

    // A change of letter case alone is carried out; blanks around a name go.
    tree->GetTreeCtrl().SelectItem(tree->FindItem("gamma"));
    boxes.clear();
    RenameSelected("  Gamma  ");
    EXPECT_EQ(StoredTables(), (std::vector<std::string>{"Gamma", "beta"}));
    EXPECT_TRUE(boxes.empty()) << boxes.front();

    // The edit box takes at most 64 code-page bytes: 70 letters keep 64, and
    // double-byte characters count two bytes each.
    tree->GetTreeCtrl().SelectItem(tree->FindItem("beta"));
    RenameSelected(QString(70, 'n'));
    EXPECT_EQ(StoredTables(), (std::vector<std::string>{"Gamma", std::string(64, 'n')}));
    tree->GetTreeCtrl().SelectItem(tree->FindItem(std::string(64, 'n').c_str()));
    RenameSelected(QString(40, QChar(0x8868))); // 表
    ASSERT_EQ(StoredTables().size(), 2u);
    EXPECT_EQ(
        Tree()->GetTreeCtrl().GetItemText(Tree()->GetTreeCtrl().GetSelectedItem()).GetLength(), 64);

    // Escape cancels.
    tree->GetTreeCtrl().SelectItem(tree->FindItem("Gamma"));
    QTest::keyClick(tree->GetTreeCtrl().GetTreeWidget(), Qt::Key_F2);
    auto* line = qobject_cast<QLineEdit*>(tree->GetTreeCtrl().GetEditControl()->GetWidget());
    QTest::keyClicks(line, "zzz");
    QTest::keyClick(line, Qt::Key_Escape);
    Pump();
    EXPECT_NE(tree->FindItem("Gamma"), nullptr);
    EXPECT_FALSE(DBFrame()->IsLabelEditing());

    // Folders and the root are not renamed.
    tree->GetTreeCtrl().SelectItem(tree->GetTablesFolder());
    QTest::keyClick(tree->GetTreeCtrl().GetTreeWidget(), Qt::Key_F2);
    EXPECT_EQ(tree->GetTreeCtrl().GetEditControl(), nullptr);
}

TEST_F(DatabaseWindowTest, ImportsATextFileThroughTheCommand) {
    std::string path = MakeDatabase("import.zvdb", {"alpha"});
    ASSERT_TRUE(Start({path}));
    Pump(900);
    DBFrame()->SendMessage(WM_COMMAND, ID_DB_WRITEPROTECT);
    // A step to undo before the import: the import takes it away.
    Tree()->GetTreeCtrl().SelectItem(Tree()->FindItem("alpha"));
    RenameSelected("beta");
    ASSERT_NE(Doc()->GetUndoAction(), nullptr);
    // A UTF-8 file; the user picks the encoding and the preview shows the text.
    const std::string csv = dir.filePath("sales.csv").toStdString();
    std::ofstream(csv, std::ios::binary)
        << "\xEF\xBB\xBF"
           "名前,数,名前\r\n\"山田, 太郎\",3,x\r\n\"改\r\n行\",4.5,\"\"\"q\"\"\"\r\n";
    CFileDialog::SetHandler([&](CFileDialog& d) {
        d.m_strPathName = CString(csv.c_str());
        return INT_PTR(IDOK);
    });
    QStringList headers, firstRow;
    QTimer::singleShot(50, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) {
                auto* table = d->findChild<QTableWidget*>();
                auto* encoding = d->findChildren<QComboBox*>().value(1);
                if (!table || !encoding)
                    continue;
                encoding->setCurrentIndex(1);
                emit encoding->activated(1);
                for (int c = 0; c < table->columnCount(); ++c) {
                    headers << table->horizontalHeaderItem(c)->text();
                    firstRow << (table->item(0, c) ? table->item(0, c)->text() : QString());
                }
                for (QPushButton* b : d->findChildren<QPushButton*>())
                    if (b->text() == "OK")
                        b->click();
            }
    });
    DBFrame()->SendMessage(WM_COMMAND, ID_DB_IMPORT);
    CFileDialog::SetHandler(nullptr);
    EXPECT_EQ(headers, (QStringList{"名前", "数", "名前1"}));
    EXPECT_EQ(firstRow, (QStringList{"山田, 太郎", "3", "x"}));
    EXPECT_EQ(Doc()->GetUndoAction(), nullptr);
    // The new table is in the tree, selected, and opens after the delay.
    ASSERT_NE(Tree()->FindItem("sales"), nullptr);
    Pump(900);
    EXPECT_EQ(Doc()->GetSourceName(), "sales");
    CDaoRecordset rs(Doc()->GetDatabase());
    rs.Open(dbOpenTable, "sales");
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(Cp932ToUtf8(rs.GetFieldValue(0).strVal.str()), "山田, 太郎");
    EXPECT_EQ(rs.GetFieldValue(1).dblVal, 3.0);
    rs.MoveNext();
    EXPECT_EQ(Cp932ToUtf8(rs.GetFieldValue(0).strVal.str()), "改\r\n行");
    EXPECT_EQ(rs.GetFieldValue(1).dblVal, 4.5);
    EXPECT_EQ(rs.GetFieldValue(2).strVal, "\"q\"");
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEOF());
}

TEST_F(DatabaseWindowTest, OptionSheetEnablesOkOnlyForAChange) {
    std::string path = MakeDatabase("options.zvdb", {"alpha"});
    ASSERT_TRUE(Start({path}));
    Pump(900);
    DBCurrentDisplayOptions() = DBDisplayOptions();
    std::vector<bool> okStates;
    int words = 0;
    QTimer::singleShot(50, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) {
                auto* check = d->findChild<QCheckBox*>();
                auto* list = d->findChild<QListWidget*>();
                QPushButton* ok = nullptr;
                for (QPushButton* b : d->findChildren<QPushButton*>())
                    if (b->text() == "OK")
                        ok = b;
                if (!check || !ok || !list)
                    continue;
                words = list->count();
                okStates.push_back(ok->isEnabled()); // opened: nothing changed
                EXPECT_TRUE(check->isChecked());     // OptionLocale 0 shows checked
                check->click();
                okStates.push_back(ok->isEnabled());
                check->click();
                okStates.push_back(ok->isEnabled()); // back as it was
                check->click();
                ok->click();
            }
    });
    DBFrame()->SendMessage(WM_COMMAND, ID_DB_OPTIONS);
    EXPECT_EQ(words, 3);
    EXPECT_EQ(okStates, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(DBCurrentDisplayOptions().optionLocale, 1);
    EXPECT_EQ(DBCurrentDisplayOptions().optionType, 0);
}

// Runs fn on the next visible dialog that holds a control with the id, once
// the dialog is up (dialogs run modally inside the command).
void OnDialog(int ctrlId, std::function<void(QDialog*)> fn, int tries = 100) {
    QTimer::singleShot(50, [ctrlId, fn, tries] {
        // The dialog running modally now, not one an earlier test left behind.
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            for (QWidget* c : d->findChildren<QWidget*>())
                if (c->property("ctrlId").toInt() == ctrlId) {
                    fn(d);
                    return;
                }
        // Not up yet (a loaded machine): look again.
        if (tries > 0)
            OnDialog(ctrlId, fn, tries - 1);
    });
}

QWidget* Control(QDialog* d, int ctrlId) {
    for (QWidget* c : d->findChildren<QWidget*>())
        if (c->property("ctrlId").toInt() == ctrlId)
            return c;
    return nullptr;
}

void Click(QDialog* d, int ctrlId) {
    auto* b = qobject_cast<QPushButton*>(Control(d, ctrlId));
    ASSERT_NE(b, nullptr) << ctrlId;
    if (!b->isEnabled() && ctrlId == IDOK) {
        // A dialog that would wait for ever fails the test instead.
        ADD_FAILURE() << "OK is disabled in " << d->windowTitle().toStdString();
        d->reject();
        return;
    }
    EXPECT_TRUE(b->isEnabled()) << ctrlId;
    b->click();
}

// The field dialog: types the name, picks the type by its text, presses OK.
void DefineField(QDialog* d, const QString& name, const QString& type) {
    qobject_cast<QLineEdit*>(Control(d, IDC_DB_FIELD_NAME))->setText(name);
    auto* combo = qobject_cast<QComboBox*>(Control(d, IDC_DB_FIELD_TYPE));
    int index = combo->findText(type);
    if (index >= 0 && index != combo->currentIndex()) {
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    if (!Control(d, IDOK)->isEnabled())
        ADD_FAILURE() << "field OK disabled for " << name.toStdString();
    Click(d, IDOK);
}

TEST_F(DatabaseWindowTest, CreatesTheFirstTableThroughTheDesignDialog) {
    std::string path = MakeDatabase("design.zvdb", {});
    ASSERT_TRUE(Start({path}));
    Pump(900);
    DBFrame()->SendMessage(WM_COMMAND, ID_DB_WRITEPROTECT);
    ASSERT_TRUE(Tree()->IsTablesFolderSelected());
    std::vector<std::string> offered;
    bool okAtStart = true, okAfterAdd = false;
    std::vector<std::string> rows;
    OnDialog(IDC_DB_DESIGN_LIST, [&](QDialog* design) {
        okAtStart = Control(design, IDOK)->isEnabled();
        OnDialog(IDC_DB_FIELD_NAME, [&](QDialog* f) {
            auto* combo = qobject_cast<QComboBox*>(Control(f, IDC_DB_FIELD_TYPE));
            for (int i = 0; i < combo->count(); ++i)
                offered.push_back(combo->itemText(i).toStdString());
            DefineField(f, "  Name  ", "Text");
        });
        Click(design, IDC_DB_DESIGN_ADD);
        okAfterAdd = Control(design, IDOK)->isEnabled();
        // A name taken in other letter case, then one with a full stop, are refused.
        OnDialog(IDC_DB_FIELD_NAME, [&](QDialog* f) {
            DefineField(f, "NAME", "Long");
            EXPECT_TRUE(f->isVisible());
            DefineField(f, "a.b", "Long");
            EXPECT_TRUE(f->isVisible());
            DefineField(f, "Count", "Long");
        });
        Click(design, IDC_DB_DESIGN_ADD);
        Click(design, IDC_DB_DESIGN_UP);
        auto* list = qobject_cast<QTreeWidget*>(Control(design, IDC_DB_DESIGN_LIST));
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            rows.push_back((list->topLevelItem(i)->text(0) + "|" + list->topLevelItem(i)->text(1))
                               .toStdString());
        Click(design, IDOK);
    });
    boxes.clear();
    DBFrame()->SendMessage(WM_COMMAND, ID_DB_NEW_TABLE);
    EXPECT_FALSE(okAtStart);
    EXPECT_TRUE(okAfterAdd);
    // AutoNumber, Byte, Integer, Single, GUID and Long Binary are not offered.
    EXPECT_EQ(offered, (std::vector<std::string>{"Text", "Memo", "Long", "Double", "Date/Time",
                                                 "Currency", "Yes/No"}));
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(rows, (std::vector<std::string>{"Count|Long", "Name|Text"}));
    ASSERT_EQ(StoredTables(), (std::vector<std::string>{"Database"}));
    Pump(900);
    EXPECT_EQ(Doc()->GetSourceName(), "Database");
    CDaoTableDef def(Doc()->GetDatabase());
    def.Open("Database");
    ASSERT_EQ(def.GetFieldCount(), 2);
    CDaoFieldInfo info;
    def.GetFieldInfo(0, info);
    EXPECT_EQ(info.m_strName, "Count");
    EXPECT_EQ(info.m_nType, dbLong);
    def.GetFieldInfo(1, info);
    EXPECT_EQ(info.m_strName, "Name");
    EXPECT_EQ(info.m_lSize, 255);
}

TEST_F(DatabaseWindowTest, ChangesAndReordersTheFieldsOfTheOpenTable) {
    std::string path = dir.filePath("fields.zvdb").toStdString();
    {
        CDaoWorkspace ws;
        CDaoDatabase db(&ws);
        db.Create(path.c_str());
        CDaoTableDef td(&db);
        td.Create("items");
        CDaoFieldInfo name;
        name.m_strName = "Name";
        name.m_nType = dbText;
        name.m_lSize = 50;
        name.m_lAttributes = dbVariableField | dbUpdatableField;
        name.m_strDefaultValue = "\"none\"";
        name.m_bAllowZeroLength = TRUE;
        td.CreateField(name);
        td.CreateField("Count", dbText, 20);
        td.Append();
        CDaoRecordset rs(&db);
        rs.Open(dbOpenTable, "items");
        for (auto [n, c] : {std::pair{"pen", "3"}, std::pair{"ink", "12"}}) {
            rs.AddNew();
            rs.SetFieldValue("Name", COleVariant(n));
            rs.SetFieldValue("Count", COleVariant(c));
            rs.Update();
        }
        rs.Close();
        db.Close();
    }
    ASSERT_TRUE(Start({path}));
    Pump(900);
    DBFrame()->SendMessage(WM_COMMAND, ID_DB_WRITEPROTECT);
    ASSERT_EQ(Doc()->GetSourceName(), "items");
    OnDialog(IDC_DB_DESIGN_LIST, [&](QDialog* design) {
        auto* list = qobject_cast<QTreeWidget*>(Control(design, IDC_DB_DESIGN_LIST));
        // Name: renamed, same type. Count: text to Long. Then Title goes last.
        list->setCurrentItem(list->topLevelItem(0));
        OnDialog(IDC_DB_FIELD_NAME, [](QDialog* f) { DefineField(f, "Title", "Text"); });
        Click(design, IDC_DB_DESIGN_EDIT);
        list->setCurrentItem(list->topLevelItem(1));
        OnDialog(IDC_DB_FIELD_NAME, [](QDialog* f) { DefineField(f, "Count", "Long"); });
        Click(design, IDC_DB_DESIGN_EDIT);
        list->setCurrentItem(list->topLevelItem(0));
        Click(design, IDC_DB_DESIGN_DOWN);
        Click(design, IDOK);
    });
    DBFrame()->SendMessage(WM_COMMAND, ID_DB_NEW_TABLE);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(StoredTables(), (std::vector<std::string>{"items"}));
    EXPECT_EQ(Doc()->GetSourceName(), "items");
    CDaoTableDef def(Doc()->GetDatabase());
    def.Open("items");
    ASSERT_EQ(def.GetFieldCount(), 2);
    CDaoFieldInfo info;
    def.GetFieldInfo(0, info, AFX_DAO_ALL_INFO);
    EXPECT_EQ(info.m_strName, "Count");
    EXPECT_EQ(info.m_nType, dbLong);
    def.GetFieldInfo(1, info, AFX_DAO_ALL_INFO);
    EXPECT_EQ(info.m_strName, "Title");
    // The type stayed: the stored size and default value stay too.
    EXPECT_EQ(info.m_lSize, 50);
    EXPECT_EQ(info.m_strDefaultValue, "\"none\"");
    def.Close();
    CDaoRecordset rs(Doc()->GetDatabase());
    rs.Open(dbOpenTable, "items");
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.GetFieldValue("Title").strVal, "pen");
    EXPECT_EQ(rs.GetFieldValue("Count").lVal, 3);
    rs.MoveNext();
    EXPECT_EQ(rs.GetFieldValue("Title").strVal, "ink");
    EXPECT_EQ(rs.GetFieldValue("Count").lVal, 12);
}

// Fields the table needs (in an index, in a relation, required) can be neither
// deleted nor retyped in the design dialog, so the database never refuses the
// design on OK and the session's other changes reach the table.
TEST_F(DatabaseWindowTest, DesignKeepsTheFieldsTheTableNeedsAndAppliesTheRest) {
    std::string path = dir.filePath("needed.zvdb").toStdString();
    {
        CDaoWorkspace ws;
        CDaoDatabase db(&ws);
        db.Create(path.c_str());
        CDaoTableDef people(&db);
        people.Create("people");
        people.CreateField("ID", dbLong, 4);
        people.Append();
        CDaoTableDef td(&db);
        td.Create("orders");
        td.CreateField("Code", dbText, 10);
        td.CreateField("PersonID", dbLong, 4);
        CDaoFieldInfo needed;
        needed.m_strName = "Needed";
        needed.m_nType = dbText;
        needed.m_lSize = 10;
        needed.m_lAttributes = dbVariableField | dbUpdatableField;
        needed.m_bRequired = TRUE;
        td.CreateField(needed);
        td.CreateField("Spare", dbByte, 1);
        td.CreateField("Note", dbText, 20);
        td.Append();
        CDaoIndexInfo ix;
        ix.m_strName = "ByCode";
        ix.m_fields.push_back({"Code", FALSE});
        ix.m_nFields = 1;
        td.CreateIndex(ix);
        db.CreateRelation("Buyer", "people", "orders", 0, "ID", "PersonID");
        CDaoRecordset rs(&db);
        rs.Open(dbOpenTable, "orders");
        rs.AddNew();
        rs.SetFieldValue("Code", COleVariant("A1"));
        rs.SetFieldValue("Needed", COleVariant("yes"));
        rs.SetFieldValue("Note", COleVariant("first"));
        rs.Update();
        rs.Close();
        db.Close();
    }
    ASSERT_TRUE(Start({path}));
    Pump(900);
    DBFrame()->SendMessage(WM_COMMAND, ID_DB_WRITEPROTECT);
    Tree()->OpenObject(1, "orders");
    Pump();
    ASSERT_EQ(Doc()->GetSourceName(), "orders");
    struct Offered {
        bool remove, edit;
        bool operator==(const Offered&) const = default;
    };
    std::vector<Offered> offered, offeredAfter;
    int rowsAfterRefusal = 0;
    OnDialog(IDC_DB_DESIGN_LIST, [&](QDialog* design) {
        auto* list = qobject_cast<QTreeWidget*>(Control(design, IDC_DB_DESIGN_LIST));
        auto offers = [&] {
            std::vector<Offered> out;
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                list->setCurrentItem(list->topLevelItem(i));
                out.push_back({Control(design, IDC_DB_DESIGN_DELETE)->isEnabled(),
                               Control(design, IDC_DB_DESIGN_EDIT)->isEnabled()});
            }
            return out;
        };
        offered = offers();
        // Even reached without its button, a delete of the indexed field is refused.
        answer = IDYES;
        list->setCurrentItem(list->topLevelItem(0));
        auto* dlg = dynamic_cast<CDBTableDesignDlg*>(CWnd::FromWidget(design));
        ASSERT_NE(dlg, nullptr);
        dlg->OnDelete();
        rowsAfterRefusal = list->topLevelItemCount();
        // The rest of the session: Spare goes, Extra comes after Note.
        list->setCurrentItem(list->topLevelItem(3));
        Click(design, IDC_DB_DESIGN_DELETE);
        list->setCurrentItem(list->topLevelItem(3));
        OnDialog(IDC_DB_FIELD_NAME, [](QDialog* f) { DefineField(f, "Extra", "Text"); });
        Click(design, IDC_DB_DESIGN_ADD);
        offeredAfter = offers();
        Click(design, IDOK);
    });
    boxes.clear();
    DBFrame()->SendMessage(WM_COMMAND, ID_DB_NEW_TABLE);
    Pump();
    // Code (index), PersonID (relation), Needed (required), Spare (a stored Byte:
    // deleted but not edited), Note.
    EXPECT_EQ(offered,
              (std::vector<Offered>{
                  {false, false}, {false, false}, {false, false}, {true, false}, {true, true}}));
    EXPECT_EQ(rowsAfterRefusal, 5);
    // A field added in the session can always go.
    ASSERT_EQ(offeredAfter.size(), 5u);
    EXPECT_EQ(offeredAfter.back(), (Offered{true, true}));
    ASSERT_EQ(boxes.size(), 1u) << "only the delete question, no refusal from the database";
    CDaoTableDef def(Doc()->GetDatabase());
    def.Open("orders");
    std::vector<std::string> names;
    for (int i = 0; i < def.GetFieldCount(); ++i) {
        CDaoFieldInfo info;
        def.GetFieldInfo(i, info);
        names.push_back(info.m_strName.c_str());
    }
    def.Close();
    EXPECT_EQ(names, (std::vector<std::string>{"Code", "PersonID", "Needed", "Note", "Extra"}));
    CDaoRecordset rs(Doc()->GetDatabase());
    rs.Open(dbOpenTable, "orders");
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.GetFieldValue("Note").strVal, "first");
}

// A database of items (Name Text, Note Text, Qty Long) with the rows given.
std::string MakeItems(const QTemporaryDir& dir, const char* file,
                      const std::vector<std::tuple<const char*, const char*, long>>& rows) {
    std::string path = dir.filePath(file).toStdString();
    CDaoWorkspace ws;
    CDaoDatabase db(&ws);
    db.Create(path.c_str());
    CDaoTableDef td(&db);
    td.Create("items");
    td.CreateField("Name", dbText, 50);
    td.CreateField("Note", dbText, 50);
    td.CreateField("Qty", dbLong, 4);
    td.Append();
    CDaoRecordset rs(&db);
    rs.Open(dbOpenTable, "items");
    for (auto& [name, note, qty] : rows) {
        rs.AddNew();
        rs.SetFieldValue("Name", COleVariant(name));
        rs.SetFieldValue("Note", COleVariant(note));
        rs.SetFieldValue("Qty", COleVariant::Long(qty));
        rs.Update();
    }
    rs.Close();
    db.Close();
    return path;
}

TEST_F(DatabaseWindowTest, ImportsATableOfAnotherDatabaseThroughTheTablesDialog) {
    std::string other = dir.filePath("other.zvdb").toStdString();
    {
        CDaoWorkspace ws;
        CDaoDatabase db(&ws);
        db.Create(other.c_str());
        CDaoTableDef td(&db);
        td.Create("alpha");
        CDaoFieldInfo id;
        id.m_strName = "ID";
        id.m_nType = dbLong;
        id.m_lSize = 4;
        id.m_lAttributes = dbAutoIncrField | dbFixedField;
        td.CreateField(id);
        CDaoFieldInfo name;
        name.m_strName = "Name";
        name.m_nType = dbText;
        name.m_lSize = 50;
        name.m_bRequired = TRUE;
        td.CreateField(name);
        td.Append();
        CDaoRecordset rs(&db);
        rs.Open(dbOpenTable, "alpha");
        for (const char* n : {"one", "two", "three"}) {
            rs.AddNew();
            rs.SetFieldValue("Name", COleVariant(n));
            rs.Update();
        }
        rs.Close();
        CDaoTableDef empty(&db);
        empty.Create("empty");
        empty.CreateField("X", dbText, 10);
        empty.Append();
        CDaoTableDef hidden(&db);
        hidden.Create(kDBHiddenCutName);
        hidden.CreateField("X", dbText, 10);
        hidden.Append();
        db.Close();
    }
    std::string path = MakeDatabase("target.zvdb", {"alpha"});
    ASSERT_TRUE(Start({path}));
    Pump(900);
    DBFrame()->SendMessage(WM_COMMAND, ID_DB_WRITEPROTECT);
    Doc()->SetUndoAction(nullptr);
    CFileDialog::SetHandler([&](CFileDialog& d) {
        d.m_strPathName = CString(other.c_str());
        return INT_PTR(IDOK);
    });
    std::vector<std::string> offered;
    bool okAtStart = true;
    OnDialog(IDC_DB_TABLES_TREE, [&](QDialog* d) {
        auto* tree = qobject_cast<QTreeWidget*>(Control(d, IDC_DB_TABLES_TREE));
        ASSERT_NE(tree, nullptr);
        QTreeWidgetItem* folder = tree->topLevelItem(0)->child(0);
        for (int i = 0; i < folder->childCount(); ++i)
            offered.push_back(folder->child(i)->text(0).toStdString());
        okAtStart = Control(d, IDOK)->isEnabled();
        tree->setCurrentItem(folder->child(0));
        Click(d, IDOK);
    });
    DBFrame()->SendMessage(WM_COMMAND, ID_DB_IMPORT);
    // Hidden objects are not offered; OK waits for a table.
    EXPECT_EQ(offered, (std::vector<std::string>{"alpha", "empty"}));
    EXPECT_FALSE(okAtStart);
    // Stored under a free name, shown and opened; Undo has nothing to take back.
    EXPECT_EQ(StoredTables(), (std::vector<std::string>{"alpha", "alpha1"}));
    ASSERT_NE(Tree()->FindItem("alpha1"), nullptr);
    Pump(900);
    EXPECT_EQ(Doc()->GetSourceName(), "alpha1");
    EXPECT_EQ(Doc()->GetUndoAction(), nullptr);
    CDaoTableDef def(Doc()->GetDatabase());
    def.Open("alpha1");
    CDaoFieldInfo info;
    def.GetFieldInfo(0, info, AFX_DAO_ALL_INFO);
    EXPECT_TRUE(info.m_lAttributes & dbAutoIncrField); // the counter stays one
    def.GetFieldInfo(1, info, AFX_DAO_ALL_INFO);
    EXPECT_EQ(info.m_lSize, 255); // Text(50) became Text(255)
    EXPECT_FALSE(info.m_bRequired);
    EXPECT_EQ(def.GetRecordCount(), 3);
    def.Close();

    // An empty table comes with its fields and no records.
    OnDialog(IDC_DB_TABLES_TREE, [&](QDialog* d) {
        auto* tree = qobject_cast<QTreeWidget*>(Control(d, IDC_DB_TABLES_TREE));
        tree->setCurrentItem(tree->topLevelItem(0)->child(0)->child(1));
        Click(d, IDOK);
    });
    DBFrame()->SendMessage(WM_COMMAND, ID_DB_IMPORT);
    CFileDialog::SetHandler(nullptr);
    EXPECT_EQ(StoredTables(), (std::vector<std::string>{"alpha", "alpha1", "empty"}));
    CDaoTableDef e(Doc()->GetDatabase());
    e.Open("empty");
    EXPECT_EQ(e.GetFieldCount(), 1);
    EXPECT_EQ(e.GetRecordCount(), 0);
}

TEST_F(DatabaseWindowTest, TablePickerOffersTablesAndEveryQuery) {
    std::string path = MakeDatabase("pick.zvdb", {"alpha", "beta"}, {"Recent", "~sq_link"});
    ASSERT_TRUE(Start({path}));
    Pump(900);
    std::vector<std::string> tables, queries;
    bool okOnFolder = true;
    OnDialog(IDC_DB_TABLES_TREE, [&](QDialog* d) {
        auto* tree = qobject_cast<QTreeWidget*>(Control(d, IDC_DB_TABLES_TREE));
        QTreeWidgetItem* root = tree->topLevelItem(0);
        for (int i = 0; i < root->child(0)->childCount(); ++i)
            tables.push_back(root->child(0)->child(i)->text(0).toStdString());
        for (int i = 0; i < root->child(1)->childCount(); ++i)
            queries.push_back(root->child(1)->child(i)->text(0).toStdString());
        tree->setCurrentItem(root->child(1));
        okOnFolder = Control(d, IDOK)->isEnabled();
        tree->setCurrentItem(root->child(1)->child(1));
        Click(d, IDOK);
    });
    CDBTablePickDlg picker(DBFrame());
    picker.SetDocument(Doc());
    ASSERT_EQ(picker.DoModal(), IDOK);
    EXPECT_EQ(tables, (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(queries, (std::vector<std::string>{"Recent", "~sq_link"}));
    EXPECT_FALSE(okOnFolder);
    EXPECT_EQ(picker.GetName(), "~sq_link");
}

void SetText(QDialog* d, int id, const QString& text) {
    auto* line = qobject_cast<QLineEdit*>(Control(d, id));
    ASSERT_NE(line, nullptr) << id;
    line->setText(text);
}

TEST_F(DatabaseWindowTest, FindsReplacesAndSortsThroughTheDialogs) {
    std::string path = MakeItems(
        dir, "find.zvdb",
        {{"pen", "blue", 3}, {"ink", "a pen refill", 12}, {"Pen", "red", 7}, {"paper", "none", 1}});
    ASSERT_TRUE(Start({path}));
    Pump(900);
    DBFrame()->SendMessage(WM_COMMAND, ID_DB_WRITEPROTECT);
    ASSERT_EQ(Doc()->GetSourceName(), "items");
    DBSearchOptions saved;
    saved.selectedFieldOnly = TRUE; // the profile says so; nothing is marked or selected
    SaveSearchOptions(saved);

    // Find: the buttons follow the text; refused characters are told; each
    // Find Next shows the next record; Find All marks every record with one.
    std::vector<bool> states;
    std::vector<long> rows;
    boxes.clear();
    OnDialog(IDC_DB_FIND_TEXT, [&](QDialog* d) {
        auto* selected = qobject_cast<QCheckBox*>(Control(d, IDC_DB_FIND_SELECTED));
        states.push_back(selected->isEnabled());
        states.push_back(selected->isChecked());
        SetText(d, IDC_DB_FIND_TEXT, "");
        states.push_back(Control(d, IDC_DB_FIND_NEXT)->isEnabled());
        SetText(d, IDC_DB_FIND_TEXT, "a[b");
        states.push_back(Control(d, IDC_DB_FIND_NEXT)->isEnabled());
        Click(d, IDC_DB_FIND_NEXT);
        SetText(d, IDC_DB_FIND_TEXT, "pen");
        for (int i = 0; i < 3; ++i) {
            Click(d, IDC_DB_FIND_NEXT);
            rows.push_back(Doc()->GetCurrentRecord());
        }
        // Match case changes the search: it starts again from the first record.
        qobject_cast<QCheckBox*>(Control(d, IDC_DB_FIND_CASE))->setChecked(true);
        Click(d, IDC_DB_FIND_NEXT);
        rows.push_back(Doc()->GetCurrentRecord());
        Click(d, IDC_DB_FIND_NEXT);
        rows.push_back(Doc()->GetCurrentRecord());
        qobject_cast<QCheckBox*>(Control(d, IDC_DB_FIND_CASE))->setChecked(false);
        Click(d, IDC_DB_FIND_ALL);
    });
    DBFrame()->SendMessage(WM_COMMAND, ID_DB_FIND);
    EXPECT_EQ(states, (std::vector<bool>{false, false, false, true}));
    // 0 pen, 1 "a pen refill", 2 Pen; with match case 0, then 1 ("pen" in the note).
    EXPECT_EQ(rows, (std::vector<long>{0, 1, 2, 0, 1}));
    EXPECT_EQ(Doc()->GetRecordIndex().GetMarkedRows(), (std::vector<long>{0, 1, 2}));
    EXPECT_EQ(Doc()->GetCurrentRecord(), 2); // the last record found
    ASSERT_FALSE(boxes.empty());
    DBSearchOptions stored;
    LoadSearchOptions(stored);
    EXPECT_EQ(stored.search, "pen");

    // Replace all in every field; a refused replacement text does nothing.
    boxes.clear();
    OnDialog(IDC_DB_REPLACE_TEXT, [&](QDialog* d) {
        SetText(d, IDC_DB_FIND_TEXT, "pen");
        SetText(d, IDC_DB_REPLACE_TEXT, "x|y");
        Click(d, IDC_DB_REPLACE_ALL);
        SetText(d, IDC_DB_REPLACE_TEXT, "quill");
        Click(d, IDC_DB_REPLACE_ALL);
        Click(d, IDCANCEL);
    });
    DBFrame()->SendMessage(WM_COMMAND, ID_DB_REPLACE);
    EXPECT_GE(boxes.size(), 1u);
    std::vector<std::string> names;
    for (long r = 0; r < 4; ++r)
        names.push_back(Doc()->GetCellText(r, 0).c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"quill", "ink", "quill", "paper"}));
    EXPECT_EQ(Doc()->GetCellText(1, 1), "a quill refill");

    // Sort: Qty descending in the first box, Qty again in the third (passed over).
    std::vector<std::string> entries;
    bool okAtStart = true;
    OnDialog(IDC_DB_SORT_FIELD1, [&](QDialog* d) {
        auto* box = qobject_cast<QComboBox*>(Control(d, IDC_DB_SORT_FIELD1));
        for (int i = 0; i < box->count(); ++i)
            entries.push_back(box->itemText(i).toStdString());
        okAtStart = Control(d, IDOK)->isEnabled();
        box->setCurrentIndex(box->findText("Qty"));
        emit box->activated(box->currentIndex());
        qobject_cast<QRadioButton*>(Control(d, IDC_DB_SORT_DESC1))->setChecked(true);
        // Typed text chooses the entry it names.
        auto* third = qobject_cast<QComboBox*>(Control(d, IDC_DB_SORT_FIELD1 + 2));
        third->setEditText("Qty");
        EXPECT_TRUE(Control(d, IDC_DB_SORT_ASC1 + 2)->isEnabled());
        Click(d, IDOK);
    });
    DBFrame()->SendMessage(WM_COMMAND, ID_DB_SORT);
    EXPECT_EQ(entries, (std::vector<std::string>{"(none)", "Name", "Note", "Qty"}));
    EXPECT_FALSE(okAtStart);
    std::vector<std::string> qty;
    for (long r = 0; r < 4; ++r)
        qty.push_back(Doc()->GetCellText(r, 2).c_str());
    EXPECT_EQ(qty, (std::vector<std::string>{"12", "7", "3", "1"}));
}

// The sort dialog's specification: a field chosen again in a later box
// counts once, a box left empty between two fields leaves an empty name, and
// two columns selected in the record list are chosen beforehand.
TEST_F(DatabaseWindowTest, SortDialogSpecification) {
    std::string path = MakeItems(dir, "sort.zvdb", {{"pen", "blue", 3}, {"ink", "red", 12}});
    ASSERT_TRUE(Start({path}));
    Pump(900);
    DBFrame()->SendMessage(WM_COMMAND, ID_DB_WRITEPROTECT);
    ASSERT_EQ(Doc()->GetSourceName(), "items");
    struct Case {
        const char* boxes[3];
        bool descending[3];
        std::vector<std::string> names;
        std::vector<bool> ascending;
    } cases[] = {
        {{"Qty", "(none)", "Qty"}, {true, false, false}, {"Qty"}, {false}},
        {{"Qty", "Qty", "Name"}, {true, false, true}, {"Qty", "", "Name"}, {false, true, false}},
        {{"Name", "(none)", "Qty"}, {false, false, true}, {"Name", "", "Qty"}, {true, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.boxes[0]) + "," + c.boxes[1] + "," + c.boxes[2]);
        CDBSortDlg dialog(DBFrame());
        dialog.SetDocument(Doc());
        OnDialog(IDC_DB_SORT_FIELD1, [&](QDialog* d) {
            for (int row = 0; row < 3; ++row) {
                auto* box = qobject_cast<QComboBox*>(Control(d, IDC_DB_SORT_FIELD1 + row));
                box->setCurrentIndex(box->findText(c.boxes[row]));
                emit box->activated(box->currentIndex());
                if (c.descending[row])
                    qobject_cast<QRadioButton*>(Control(d, IDC_DB_SORT_DESC1 + row))
                        ->setChecked(true);
            }
            Click(d, IDOK);
        });
        ASSERT_EQ(dialog.DoModal(), IDOK);
        std::vector<std::string> names;
        for (const CString& n : dialog.GetSpec().names)
            names.emplace_back(n.c_str());
        EXPECT_EQ(names, c.names);
        for (size_t i = 0; i < c.ascending.size(); ++i)
            EXPECT_EQ(dialog.GetSpec().ascending[i] != FALSE, c.ascending[i]) << i;
    }

    // Two selected columns: the dialog opens with them, ascending, OK on.
    auto* view = dynamic_cast<IDBRecordView*>(DBFrame()->GetRecordPane());
    ASSERT_NE(view, nullptr);
    view->GetGrid()->SelectColumns(0, 0, FALSE);
    view->GetGrid()->SelectColumns(2, 2, TRUE);
    std::vector<std::string> shown;
    std::vector<bool> states;
    OnDialog(IDC_DB_SORT_FIELD1, [&](QDialog* d) {
        for (int row = 0; row < 3; ++row)
            shown.push_back(qobject_cast<QComboBox*>(Control(d, IDC_DB_SORT_FIELD1 + row))
                                ->currentText()
                                .toStdString());
        for (int row = 0; row < 2; ++row)
            states.push_back(
                qobject_cast<QRadioButton*>(Control(d, IDC_DB_SORT_ASC1 + row))->isChecked());
        states.push_back(Control(d, IDOK)->isEnabled());
        Click(d, IDCANCEL);
    });
    DBFrame()->SendMessage(WM_COMMAND, ID_DB_SORT);
    EXPECT_EQ(shown, (std::vector<std::string>{"Name", "Qty", "(none)"}));
    EXPECT_EQ(states, (std::vector<bool>{true, true, true}));
}

// While a find or replace dialog is open the record edit controller is in
// search mode; closing it after a search drops the marks and the column
// selection. F3 in the record list goes on with the last search, from the
// record the user moved to; a Replace all is one undo step.
TEST_F(DatabaseWindowTest, SearchModeFindNextKeyAndUndoOfAReplace) {
    std::string path = MakeItems(
        dir, "f3.zvdb",
        {{"pen", "blue", 3}, {"ink", "a pen refill", 12}, {"Pen", "red", 7}, {"paper", "none", 1}});
    ASSERT_TRUE(Start({path}));
    Pump(900);
    DBFrame()->SendMessage(WM_COMMAND, ID_DB_WRITEPROTECT);
    auto* view = dynamic_cast<IDBRecordView*>(DBFrame()->GetRecordPane());
    ASSERT_NE(view, nullptr);
    QWidget* viewWidget = DBFrame()->GetRecordPane()->GetWidget();
    auto* edit = dynamic_cast<CDBRecordEdit*>(view->GetRecordEdit());
    ASSERT_NE(edit, nullptr);
    CDBRecordIndex& index = Doc()->GetRecordIndex();
    auto names = [&] {
        std::vector<std::string> out;
        for (long r = 0; r < Doc()->GetRecordCount(); ++r)
            out.push_back(std::string(Doc()->GetCellText(r, 0)) + "/" +
                          Doc()->GetCellText(r, 1).c_str());
        return out;
    };
    const auto before = names();
    auto f3 = [&] {
        QTest::keyClick(viewWidget, Qt::Key_F3);
        Pump();
        return Doc()->GetCurrentRecord();
    };
    // Without a search F3 does nothing.
    EXPECT_EQ(f3(), 0);

    index.Mark(3, TRUE);
    view->GetGrid()->SelectColumns(1, 1, FALSE);
    bool searching = false;
    OnDialog(IDC_DB_FIND_TEXT, [&](QDialog* d) {
        searching = edit->IsSearchMode();
        SetText(d, IDC_DB_FIND_TEXT, "pen");
        Click(d, IDC_DB_FIND_NEXT);
        Click(d, IDCANCEL);
    });
    DBFrame()->SendMessage(WM_COMMAND, ID_DB_FIND);
    EXPECT_TRUE(searching);
    EXPECT_FALSE(edit->IsSearchMode());
    EXPECT_EQ(index.GetMarkCount(), 0);
    EXPECT_EQ(view->GetGrid()->GetSelectedColumnCount(), 0);
    EXPECT_EQ(Doc()->GetCurrentRecord(), 0);

    // F3 shows the next records with "pen", then says nothing more is found.
    EXPECT_EQ(f3(), 1);
    EXPECT_EQ(f3(), 2);
    boxes.clear();
    EXPECT_EQ(f3(), 2);
    EXPECT_EQ(boxes.size(), 1u);
    // After a move, F3 starts in the record moved to and covers every
    // record again: the marks go.
    QTest::keyClick(viewWidget, Qt::Key_Home);
    Pump();
    ASSERT_EQ(Doc()->GetCurrentRecord(), 0);
    index.Mark(3, TRUE);
    EXPECT_EQ(f3(), 0);
    EXPECT_EQ(index.GetMarkCount(), 0);
    EXPECT_EQ(f3(), 1);

    // Replace all, then one Undo takes every replacement back.
    OnDialog(IDC_DB_REPLACE_TEXT, [&](QDialog* d) {
        SetText(d, IDC_DB_FIND_TEXT, "pen");
        SetText(d, IDC_DB_REPLACE_TEXT, "quill");
        Click(d, IDC_DB_REPLACE_ALL);
        Click(d, IDCANCEL);
    });
    DBFrame()->SendMessage(WM_COMMAND, ID_DB_REPLACE);
    EXPECT_EQ(names(), (std::vector<std::string>{"quill/blue", "ink/a quill refill", "quill/red",
                                                 "paper/none"}));
    DBFrame()->SendMessage(WM_COMMAND, ID_EDIT_UNDO);
    Pump();
    EXPECT_EQ(names(), before);
    EXPECT_EQ(Doc()->GetUndoAction(), nullptr);
}

} // namespace

namespace {

// What the cell editor shows: its row, field, text and selected text.
struct EditorState {
    long row = -1;
    int column = -1;
    std::string text, selected;
    bool operator==(const EditorState&) const = default;
};
std::ostream& operator<<(std::ostream& out, const EditorState& s) {
    return out << s.row << "," << s.column << " '" << s.text << "' ['" << s.selected << "']";
}

EditorState EditorOf(CDBRecordEdit* edit) {
    EditorState s;
    CDBCellEdit* e = edit ? edit->GetCellEditWindow() : nullptr;
    auto* line = e ? qobject_cast<QLineEdit*>(e->GetWidget()) : nullptr;
    if (!line)
        return s;
    s.row = e->GetRow();
    s.column = e->GetColumn();
    s.text = line->text().toStdString();
    s.selected = line->selectedText().toStdString();
    return s;
}

} // namespace

// With a column selected and "selected fields only", Find next and Replace
// look only in that column; each occurrence opens the cell editor on the
// found text, selected, and Replace writes it and goes on to the next.
TEST_F(DatabaseWindowTest, SelectedFieldSearchOpensTheEditorOnTheFoundText) {
    std::string path = MakeItems(dir, "sel.zvdb",
                                 {{"pen", "blue", 3},
                                  {"ink", "a pen refill", 12},
                                  {"Pen", "\x90\xD4 PEN", 7}, // a double-byte character first
                                  {"paper", "none", 1}});
    ASSERT_TRUE(Start({path}));
    Pump(900);
    DBFrame()->SendMessage(WM_COMMAND, ID_DB_WRITEPROTECT);
    auto* view = dynamic_cast<IDBRecordView*>(DBFrame()->GetRecordPane());
    ASSERT_NE(view, nullptr);
    auto* edit = dynamic_cast<CDBRecordEdit*>(view->GetRecordEdit());
    ASSERT_NE(edit, nullptr);
    view->GetGrid()->SelectColumns(1, 1, FALSE);

    bool optionEnabled = false;
    std::vector<EditorState> shown;
    std::vector<std::string> gridNotes;
    boxes.clear();
    OnDialog(IDC_DB_REPLACE_TEXT, [&](QDialog* d) {
        auto* selected = qobject_cast<QCheckBox*>(Control(d, IDC_DB_FIND_SELECTED));
        optionEnabled = selected->isEnabled();
        selected->setChecked(true);
        SetText(d, IDC_DB_FIND_TEXT, "pen");
        SetText(d, IDC_DB_REPLACE_TEXT, "quill");
        Click(d, IDC_DB_FIND_NEXT);
        shown.push_back(EditorOf(edit));
        Click(d, IDC_DB_REPLACE_ONE); // replaces what Find next showed
        shown.push_back(EditorOf(edit));
        Click(d, IDC_DB_REPLACE_ONE); // the last one: nothing more is found
        shown.push_back(EditorOf(edit));
        for (long r = 0; r < 4; ++r)
            gridNotes.push_back(view->GetGrid()->GetCellText(r, 1).c_str());
        Click(d, IDCANCEL);
    });
    DBFrame()->SendMessage(WM_COMMAND, ID_DB_REPLACE);
    EXPECT_TRUE(optionEnabled);
    // The widget shows the text in Unicode: the selection counts characters.
    EXPECT_EQ(shown, (std::vector<EditorState>{
                         {1, 1, "a pen refill", "pen"}, {2, 1, "\xE8\xB5\xA4 PEN", "PEN"}, {}}));
    EXPECT_EQ(boxes.size(), 1u); // nothing more found
    // The names hold "pen" too but lie outside the selected column.
    std::vector<std::string> names, notes;
    for (long r = 0; r < 4; ++r) {
        names.push_back(Doc()->GetCellText(r, 0).c_str());
        notes.push_back(Doc()->GetCellText(r, 1).c_str());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"pen", "ink", "Pen", "paper"}));
    EXPECT_EQ(notes,
              (std::vector<std::string>{"blue", "a quill refill", "\x90\xD4 quill", "none"}));
    EXPECT_EQ(gridNotes, notes);
}

// In the replace dialog an occurrence in an AutoNumber field leaves Replace
// and Replace all disabled (Find next passes over it); Replace all then goes
// on from the occurrence shown, leaving the earlier ones as they were.
TEST_F(DatabaseWindowTest, ReplaceButtonsFollowTheFieldOfTheOccurrenceShown) {
    std::string path = dir.filePath("auto.zvdb").toStdString();
    {
        CDaoWorkspace ws;
        CDaoDatabase db(&ws);
        db.Create(path.c_str());
        CDaoTableDef td(&db);
        td.Create("parts");
        td.CreateField("ID", dbLong, 4, dbAutoIncrField);
        td.CreateField("Name", dbText, 50);
        td.Append();
        CDaoRecordset rs(&db);
        rs.Open(dbOpenTable, "parts");
        for (const char* name : {"1 pen", "pen 1", "ink 1"}) {
            rs.AddNew();
            rs.SetFieldValue("Name", COleVariant(name));
            rs.Update();
        }
        rs.Close();
        db.Close();
    }
    ASSERT_TRUE(Start({path}));
    Pump(900);
    DBFrame()->SendMessage(WM_COMMAND, ID_DB_WRITEPROTECT);
    ASSERT_EQ(Doc()->GetSourceName(), "parts");
    ASSERT_EQ(Doc()->GetCellText(0, 0), "1");

    // Per step: the record current, then whether Replace and Replace all are enabled.
    std::vector<std::tuple<long, bool, bool>> steps;
    boxes.clear();
    OnDialog(IDC_DB_REPLACE_TEXT, [&](QDialog* d) {
        auto note = [&] {
            steps.emplace_back(Doc()->GetCurrentRecord(),
                               Control(d, IDC_DB_REPLACE_ONE)->isEnabled(),
                               Control(d, IDC_DB_REPLACE_ALL)->isEnabled());
        };
        SetText(d, IDC_DB_FIND_TEXT, "1");
        SetText(d, IDC_DB_REPLACE_TEXT, "x");
        Click(d, IDC_DB_FIND_NEXT); // the ID of the first record
        note();
        Click(d, IDC_DB_FIND_NEXT); // "1 pen"
        note();
        Click(d, IDC_DB_FIND_NEXT); // "pen 1"
        note();
        Click(d, IDC_DB_REPLACE_ALL); // from "pen 1" on; then a new search
        note();
        Click(d, IDCANCEL);
    });
    DBFrame()->SendMessage(WM_COMMAND, ID_DB_REPLACE);
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0], std::make_tuple(0L, false, false));
    EXPECT_EQ(steps[1], std::make_tuple(0L, true, true));
    EXPECT_EQ(steps[2], std::make_tuple(1L, true, true));
    EXPECT_TRUE(std::get<1>(steps[3]) && std::get<2>(steps[3]));
    std::vector<std::string> rows;
    for (long r = 0; r < 3; ++r)
        rows.push_back(std::string(Doc()->GetCellText(r, 0)) + "/" +
                       Doc()->GetCellText(r, 1).c_str());
    EXPECT_EQ(rows, (std::vector<std::string>{"1/1 pen", "2/pen x", "3/ink x"}));
}
