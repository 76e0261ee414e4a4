// The database from the editor's menus, and the window commands, as a user
// reaches them: File > New Database, the database window's own menu bar,
// write protection shown in the title and lifted from the Database menu, the
// table tree's context menu on the tables folder, Japanese text in the record
// list, the Window menu's list of windows, Ctrl+F6, Cascade and Tile.
#include "editor_fixture.h"

#include "database/document/dbdocument.h"
#include "database/window/dbcelledit.h"
#include "database/window/dbframe.h"
#include "database/window/dblistfont.h"
#include "database/window/dbrecordedit.h"
#include "database/window/dbrecordgrid.h"
#include "database/window/dbrecordview.h"
#include "database/window/dbtreeview.h"
#include "platform/dao/dao.h"
#include "platform/framework/commondlg.h"
#include "platform/framework/menu.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"
#include "shell/childfrm.h"
#include "shell/mainfrm.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <fstream>

void MakeTwoTableDatabase(const std::string& path, const std::vector<const char*>& names) {
    CDaoWorkspace ws;
    CDaoDatabase db(&ws);
    db.Create(path.c_str());
    for (const char* table : {"People", "Places"}) {
        CDaoTableDef td(&db);
        td.Create(table);
        td.CreateField("Name", dbText, 50);
        td.Append();
    }
    for (const char* n : names)
        db.Execute((std::string("INSERT INTO People(Name) VALUES ('") + n + "')").c_str());
    db.Close();
}

namespace {

class DatabaseMenuTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        RegisterPrinter();
    }
    void TearDown() override {
        CFileDialog::SetHandler(nullptr);
        EditorTest::TearDown();
    }
    // A database made outside the editor, with one table of two text fields.
    std::string MakeDatabase(const char* file, const std::vector<const char*>& names) {
        std::string path = dir.filePath(file).toStdString();
        CDaoWorkspace ws;
        CDaoDatabase db(&ws);
        db.Create(path.c_str());
        CDaoTableDef td(&db);
        td.Create("People");
        td.CreateField("Name", dbText, 50);
        td.CreateField("City", dbText, 50);
        td.Append();
        for (const char* n : names)
            db.Execute(
                (std::string("INSERT INTO People(Name, City) VALUES ('") + n + "', 'x')").c_str());
        db.Close();
        return path;
    }
    QMenuBar* Bar() const { return Main()->GetMainWindowWidget()->menuBar(); }
    // The pop-up of the menu bar by its text.
    QMenu* Popup(const QString& text) const {
        for (QAction* a : Bar()->actions())
            if (a->text() == text)
                return a->menu();
        return nullptr;
    }
    QStringList PopupTexts() const {
        QStringList texts;
        for (QAction* a : Bar()->actions())
            texts << a->text();
        return texts;
    }
    // The entry of the menu bar with the command, after the update pass its
    // pop-up runs when it opens.
    QAction* Entry(UINT id) const {
        for (QAction* top : Bar()->actions())
            if (QMenu* menu = top->menu())
                for (QAction* a : menu->actions())
                    if (CMenu::ActionId(a) == id) {
                        emit menu->aboutToShow();
                        return a;
                    }
        return nullptr;
    }
    // Chooses the entry as a click in the menu bar does.
    void Choose(UINT id) {
        QAction* a = Entry(id);
        ASSERT_NE(a, nullptr) << id;
        ASSERT_TRUE(a->isEnabled()) << id;
        emit Bar()->triggered(a);
        Pump(50);
    }
    CDBFrame* DBFrame() const { return dynamic_cast<CDBFrame*>(Main()->MDIGetActive()); }
    CDBTreeView* Tree() const {
        return DBFrame() ? dynamic_cast<CDBTreeView*>(DBFrame()->GetTreePane()) : nullptr;
    }
    CDBDocument* Doc() const { return Tree() ? Tree()->GetDocument() : nullptr; }
    CDBRecordView* RecordView() const {
        return DBFrame() ? dynamic_cast<CDBRecordView*>(DBFrame()->GetRecordPane()) : nullptr;
    }
    QString ActiveTitle() const {
        CMDIChildWnd* child = Main()->MDIGetActive();
        return child ? child->GetWidget()->windowTitle() : QString();
    }
    QMdiArea* Area() const { return Main()->GetMdiArea(); }
};

TEST_F(DatabaseMenuTest, NewDatabaseFromTheFileMenu) {
    ASSERT_TRUE(Start());
    // Without any window the main menu offers it.
    Main()->MDIGetActive()->SendMessage(WM_COMMAND, ID_FILE_CLOSE);
    Pump();
    ASSERT_EQ(Main()->MDIGetActive(), nullptr);
    app->WriteProfileString("Settings", "DefPath", dir.path().toStdString().c_str());
    // The first free number is proposed, in the default folder.
    std::ofstream(dir.filePath("Database1.zvdb").toStdString()) << "taken";
    const std::string path = dir.filePath("shop.zvdb").toStdString();
    CString proposed;
    int asked = 0;
    CFileDialog::SetHandler([&](CFileDialog& d) {
        ++asked;
        EXPECT_FALSE(d.m_bOpenFileDialog);
        proposed = d.m_strPathName;
        if (asked == 1)
            return INT_PTR(IDCANCEL);
        d.m_strPathName = CString(path.c_str());
        return INT_PTR(IDOK);
    });
    // A cancelled dialog makes nothing.
    const size_t windows = Main()->GetChildren().size();
    Choose(ID_FILE_NEW_DATABASE);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Main()->GetChildren().size(), windows);
    EXPECT_EQ(DBFrame(), nullptr);
    EXPECT_EQ(std::string(proposed.c_str()), dir.filePath("Database2.zvdb").toStdString());

    Choose(ID_FILE_NEW_DATABASE);
    Pump(900);
    ASSERT_NE(Doc(), nullptr);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(path)));
    // The editor made it: writable, and the window says nothing of protection.
    EXPECT_FALSE(Doc()->IsWriteProtected());
    EXPECT_EQ(ActiveTitle(), "shop.zvdb");
    EXPECT_TRUE(boxes.empty());
    // The database window's own menus and commands.
    for (const char* popup : {"&File", "&Edit", "&View", "&Records", "&Database", "&Window"})
        EXPECT_TRUE(PopupTexts().contains(popup)) << popup;
    for (UINT id : {UINT(ID_FILE_CLOSE), UINT(ID_DB_IMPORT), UINT(ID_DB_WRITEPROTECT),
                    UINT(ID_DB_OPTIONS), UINT(ID_FILE_NEW_DATABASE), UINT(ID_DB_NEW_TABLE)})
        EXPECT_TRUE(Entry(id) && Entry(id)->isEnabled()) << id;
    // An empty database: its first table is designed from the tables folder.
    EXPECT_TRUE(Tree()->IsTablesFolderSelected());
    // From a label window the label menu offers it too.
    Choose(ID_FILE_NEW);
    EXPECT_NE(Entry(ID_FILE_NEW_DATABASE), nullptr);
    EXPECT_NE(Entry(ID_FILE_NEW_DATABASE_IMPORT), nullptr);
}

TEST_F(DatabaseMenuTest, NewDatabaseFromAnImportRunsTheImport) {
    ASSERT_TRUE(Start());
    const std::string path = dir.filePath("imported.zvdb").toStdString();
    const std::string csv = dir.filePath("people.csv").toStdString();
    std::ofstream(csv, std::ios::binary) << "Name,City\r\nAnna,Oslo\r\nBert,Rome\r\n";
    int asked = 0;
    CFileDialog::SetHandler([&](CFileDialog& d) {
        d.m_strPathName = CString((++asked == 1 ? path : csv).c_str());
        return INT_PTR(IDOK);
    });
    // The import dialog: its preview accepted as it stands.
    QTimer::singleShot(50, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                d->accept();
    });
    Choose(ID_FILE_NEW_DATABASE_IMPORT);
    EXPECT_EQ(asked, 2) << "the file to import is asked for at once";
    ASSERT_NE(Doc(), nullptr);
    EXPECT_EQ(Doc()->GetTableNames().size(), 1u);
}

TEST_F(DatabaseMenuTest, WriteProtectionIsShownAndLiftedFromTheMenu) {
    const std::string path = MakeDatabase("outside.zvdb", {"Anna", "Bert"});
    ASSERT_TRUE(Start({path}));
    Pump(900);
    ASSERT_NE(Doc(), nullptr);
    ASSERT_TRUE(Doc()->IsWriteProtected());
    EXPECT_EQ(ActiveTitle(), "outside.zvdb (write-protected)");
    QAction* protect = Entry(ID_DB_WRITEPROTECT);
    ASSERT_NE(protect, nullptr);
    EXPECT_TRUE(protect->isEnabled());
    EXPECT_TRUE(protect->isChecked());
    EXPECT_TRUE(RecordView()->IsReadOnly());
    // Typing needs a writable table; the tree's design entry waits for it too.
    Tree()->SetClickedItem(Tree()->GetTablesFolder());
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(IDR_DB_TREE_MENU));
    Tree()->PrepareContextMenu(*menu.GetSubMenu(0));
    EXPECT_FALSE(menu.GetSubMenu(0)->FindAction(ID_DB_NEW_TABLE)->isEnabled());

    Choose(ID_DB_WRITEPROTECT);
    EXPECT_FALSE(Doc()->IsWriteProtected());
    EXPECT_EQ(ActiveTitle(), "outside.zvdb");
    EXPECT_FALSE(Entry(ID_DB_WRITEPROTECT)->isChecked());
    EXPECT_FALSE(RecordView()->IsReadOnly());
    // The records' commands now work from the menu bar.
    for (UINT id :
         {UINT(ID_DB_NEW_RECORD), UINT(ID_DB_RECORD_FORM), UINT(ID_DB_SORT), UINT(ID_DB_COMPACT)})
        EXPECT_TRUE(Entry(id)->isEnabled()) << id;
    CMenu again;
    ASSERT_TRUE(again.LoadMenu(IDR_DB_TREE_MENU));
    Tree()->PrepareContextMenu(*again.GetSubMenu(0));
    EXPECT_TRUE(again.GetSubMenu(0)->FindAction(ID_DB_NEW_TABLE)->isEnabled());
    // Object commands need a table or query under the mouse, not the folder.
    EXPECT_FALSE(again.GetSubMenu(0)->FindAction(ID_DB_TREE_RENAME)->isEnabled());

    // New Record opens the append row's first cell for typing.
    Choose(ID_DB_NEW_RECORD);
    EXPECT_EQ(RecordView()->GetCurrentRow(), 2);
    CRect editor;
    EXPECT_TRUE(RecordView()->GetCellEditorRect(editor));

    // Protection back on: the mark returns.
    Choose(ID_DB_WRITEPROTECT);
    EXPECT_EQ(ActiveTitle(), "outside.zvdb (write-protected)");
}

TEST_F(DatabaseMenuTest, SaveStoresTheTypedRecordWithoutCopyingTheFile) {
    const std::string path = MakeDatabase("save.zvdb", {"Anna"});
    ASSERT_TRUE(Start({path}));
    Pump(900);
    Choose(ID_DB_WRITEPROTECT);
    Choose(ID_DB_NEW_RECORD);
    auto* edit = dynamic_cast<CDBRecordEdit*>(RecordView()->GetRecordEdit());
    ASSERT_TRUE(edit && edit->GetCellEditWindow());
    QTest::keyClicks(edit->GetCellEditWindow()->GetWidget(), "Carl");
    Pump();
    EXPECT_EQ(RecordView()->GetListCtrl()->GetEntryCount(), 3) << "a new row and the append row";
    Choose(ID_FILE_SAVE);
    // Saving over the open file itself used to be refused with a message.
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Doc()->GetRecordCount(), 2);
}

TEST_F(DatabaseMenuTest, TheRecordListDrawsJapaneseText) {
    // "Sato" and "Sato" followed by two kanji in the program's code page.
    const std::string path = MakeDatabase("names.zvdb", {"Sato", "Sato \x8d\xb2\x93\xa1"});
    ASSERT_TRUE(Start({path}));
    Main()->GetWidget()->resize(1000, 700);
    DBFrame()->GetWidget()->showMaximized();
    Pump(900);
    CDBListCtrl* grid = RecordView()->GetListCtrl();
    ASSERT_EQ(grid->GetCellText(1, 0), "Sato \x8d\xb2\x93\xa1");
    QImage image(300, 80, QImage::Format_RGB32);
    grid->RenderToImage(image, CRect(0, 0, 300, 80));
    // Dark pixels in each row's first cell, right of where "Sato" ends.
    CRect first, second;
    ASSERT_TRUE(grid->GetCellRect(0, 0, first));
    ASSERT_TRUE(grid->GetCellRect(1, 0, second));
    auto inkRightOf = [&](const CRect& cell, int from) {
        int ink = 0;
        for (int y = cell.top + 1; y < cell.bottom - 1 && y < image.height(); ++y)
            for (int x = cell.left + from; x < cell.right - 1 && x < image.width(); ++x)
                ink += qGray(image.pixel(x, y)) < 128;
        return ink;
    };
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont font;
    font.CreateFontIndirect(&DBGetListFont());
    dc.SelectObject(&font);
    const int sato = int(dc.GetTextExtent("Sato ", 5).cx) + 4;
    EXPECT_EQ(inkRightOf(first, sato), 0);
    EXPECT_GT(inkRightOf(second, sato), 20) << "the kanji are drawn";
}

// ---- windows ----

class WindowCommandTest : public DatabaseMenuTest {
protected:
    void OpenLabels(int n) {
        for (int i = 0; i < n; ++i) {
            app->OnFileNew();
            Pump();
        }
    }
};

TEST_F(WindowCommandTest, WindowMenuListsTheWindowsAndCtrlF6Cycles) {
    const std::string path = MakeDatabase("list.zvdb", {"Anna"});
    ASSERT_TRUE(Start({path}));
    Pump(900);
    OpenLabels(2);
    ASSERT_EQ(Main()->GetChildren().size(), 3u);
    CMDIChildWnd* label2 = Main()->MDIGetActive();
    label2->MDIMaximize();
    QMenu* window = Popup("&Window");
    ASSERT_NE(window, nullptr);
    emit window->aboutToShow();
    QStringList listed;
    QAction* databaseEntry = nullptr;
    for (QAction* a : window->actions())
        if (a->isCheckable()) {
            listed << a->text();
            if (a->text().contains("list.zvdb"))
                databaseEntry = a;
            if (a->isChecked())
                EXPECT_TRUE(a->text().endsWith(label2->GetWidget()->windowTitle()));
        }
    ASSERT_EQ(listed.size(), 3) << listed.join(", ").toStdString();
    EXPECT_TRUE(listed[0].startsWith("&1 "));
    // Choosing the entry brings the maximised database window back.
    ASSERT_NE(databaseEntry, nullptr);
    databaseEntry->trigger();
    Pump();
    EXPECT_NE(DBFrame(), nullptr);
    // Opening it again lists the same windows once.
    emit Popup("&Window")->aboutToShow();
    int items = 0;
    for (QAction* a : Popup("&Window")->actions())
        items += a->isCheckable();
    EXPECT_EQ(items, 3);

    // Ctrl+F6 goes to the next window, Ctrl+Shift+F6 back.
    QMainWindow* mw = Main()->GetMainWindowWidget();
    mw->show();
    QApplication::setActiveWindow(mw);
    CMDIChildWnd* before = Main()->MDIGetActive();
    QTest::keyClick(mw, Qt::Key_F6, Qt::ControlModifier);
    Pump();
    CMDIChildWnd* after = Main()->MDIGetActive();
    EXPECT_NE(after, before);
    QTest::keyClick(mw, Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier);
    Pump();
    EXPECT_EQ(Main()->MDIGetActive(), before);
}

TEST_F(WindowCommandTest, CascadeAndTileKeepWindowsUsable) {
    ASSERT_TRUE(Start());
    Main()->GetWidget()->resize(1000, 700);
    Main()->GetWidget()->show();
    Pump();
    OpenLabels(2); // beside the one the start opened
    const QSize area = Area()->viewport()->size();
    Choose(ID_WINDOW_CASCADE);
    const QList<QMdiSubWindow*> subs = Area()->subWindowList();
    ASSERT_EQ(subs.size(), 3);
    QSet<int> tops;
    for (QMdiSubWindow* s : subs) {
        EXPECT_FALSE(s->isMaximized());
        EXPECT_GE(s->height(), area.height() / 2) << "not a bare title bar";
        EXPECT_GE(s->width(), area.width() / 2);
        tops.insert(s->y());
    }
    EXPECT_EQ(tops.size(), 3) << "each one title bar below the other";

    Choose(ID_WINDOW_TILE_HORZ);
    QRegion covered;
    for (QMdiSubWindow* s : subs) {
        EXPECT_GE(s->height(), 100);
        EXPECT_FALSE(covered.intersects(s->geometry())) << "tiles do not overlap";
        covered += s->geometry();
        // The label view fills its tile.
        CChildFrame* frame = dynamic_cast<CChildFrame*>(CWnd::FromWidget(s));
        ASSERT_NE(frame, nullptr);
        QWidget* view = frame->GetActiveView()->GetWidget();
        EXPECT_GE(view->height(), s->height() / 2);
    }
}

TEST_F(WindowCommandTest, RestoredWindowsFitTheWorkspace) {
    ASSERT_TRUE(Start());
    Main()->GetWidget()->resize(1000, 700);
    Main()->GetWidget()->show();
    Pump();
    // A session that ended with windows shown normal.
    app->WriteProfileInt("Settings", "ShowCmd", 1);
    CChildFrame::LoadSettings();
    OpenLabels(1);
    QMdiSubWindow* sub = Area()->subWindowList(QMdiArea::CreationOrder).value(1);
    ASSERT_NE(sub, nullptr);
    EXPECT_FALSE(sub->isMaximized());
    const QSize area = Area()->viewport()->size();
    EXPECT_GE(sub->width(), area.width() / 2);
    EXPECT_GE(sub->height(), area.height() / 2);
    EXPECT_LE(sub->width(), area.width());
    EXPECT_LE(sub->height(), area.height());
}

TEST_F(WindowCommandTest, TheTitleNamesTheLabelOnce) {
    ASSERT_TRUE(Start());
    Main()->GetWidget()->resize(1000, 700);
    Main()->GetWidget()->show();
    Pump();
    CMDIChildWnd* child = Main()->MDIGetActive();
    ASSERT_NE(child, nullptr);
    const QString name = child->GetWidget()->windowTitle();
    ASSERT_FALSE(name.isEmpty());
    for (bool maximised : {true, false, true}) {
        if (maximised)
            child->MDIMaximize();
        else
            child->MDIRestore();
        Pump();
        // Maximised, the MDI area shows the name: in the main title ("- [name]")
        // or in the window's own title bar, as the platform has it.
        const QString title = Main()->GetWidget()->windowTitle();
        EXPECT_EQ(title.count(name), maximised ? title.count("[" + name + "]") : 1)
            << title.toStdString();
        EXPECT_TRUE(title.startsWith("Zelvo Editor")) << title.toStdString();
    }
}

TEST_F(WindowCommandTest, EscapeClosesTheAboutBox) {
    ASSERT_TRUE(Start());
    bool escaped = false, forced = false;
    QTimer::singleShot(100, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            QTest::keyClick(box, Qt::Key_Escape);
            escaped = true;
        }
    });
    // Should Escape not work, the box is closed here and the test fails.
    QTimer::singleShot(1500, [&] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            forced = true;
            box->reject();
        }
    });
    app->OnAppAbout();
    EXPECT_TRUE(escaped);
    EXPECT_FALSE(forced) << "Escape left the about box open";
}

TEST_F(WindowCommandTest, AClosedMenuLeavesNoPromptInTheStatusBar) {
    ASSERT_TRUE(Start());
    QStatusBar* bar = Main()->GetMainWindowWidget()->statusBar();
    QMenu* file = Popup("&File");
    ASSERT_TRUE(bar && file);
    emit file->aboutToShow();
    // The prompt of the entry under the mouse.
    bar->showMessage("Create a new document");
    emit file->aboutToHide();
    EXPECT_TRUE(bar->currentMessage().isEmpty());
    // The toolbar and status bar entries work.
    for (UINT id : {UINT(ID_VIEW_TOOLBAR), UINT(ID_VIEW_STATUS_BAR)}) {
        QAction* entry = Entry(id);
        ASSERT_TRUE(entry && entry->isEnabled()) << id;
        EXPECT_TRUE(entry->isChecked()) << id;
        Choose(id);
        EXPECT_FALSE(Entry(id)->isChecked()) << id;
        Choose(id);
        EXPECT_TRUE(Entry(id)->isChecked()) << id;
    }
}

} // namespace
