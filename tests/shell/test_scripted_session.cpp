// A user's session under the offscreen platform, every step through the
// menus: a new database, its first table with two fields, three records typed
// into the record list (one in Japanese), a label linked to the table and
// merge-printed to the virtual label printer (three different pages), the
// windows cascaded and tiled, then the editor ended and started again with
// the label and the database still usable.
#include "dialog_script.h"
#include "editor_fixture.h"

#include "database/window/dbframe.h"
#include "database/window/dbrecordgrid.h"
#include "database/window/dbrecordview.h"
#include "document/label/zvdoc.h"
#include "document/objects/dbmerge.h"
#include "platform/framework/commondlg.h"
#include "platform/framework/menu.h"
#include "platform/framework/textconv.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/mainfrm.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>

namespace {

class ScriptedSession : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        RegisterPrinter();
    }
    void TearDown() override {
        CFileDialog::SetHandler(nullptr);
        EditorTest::TearDown();
    }
    void StartEditor(const std::vector<std::string>& args = {}) {
        ASSERT_TRUE(Start(args));
        Main()->GetWidget()->resize(1100, 760);
        Main()->GetWidget()->show();
        app->WriteProfileString("Settings", "DefPath", dir.path().toStdString().c_str());
        Pump();
    }
    void Choose(UINT id) { ChooseMenuEntry(id); }
    CDBFrame* DBFrame() const { return dynamic_cast<CDBFrame*>(Main()->MDIGetActive()); }
    CDBRecordView* Records() const {
        return DBFrame() ? dynamic_cast<CDBRecordView*>(DBFrame()->GetRecordPane()) : nullptr;
    }
    QLineEdit* CellEditor() const {
        for (QLineEdit* l : Records()->GetWidget()->findChildren<QLineEdit*>())
            if (l->isVisible())
                return l;
        return nullptr;
    }
    void TypeRecord(const QString& name, const QString& city) {
        Choose(ID_DB_NEW_RECORD);
        QLineEdit* cell = CellEditor();
        ASSERT_NE(cell, nullptr);
        cell->insert(name); // as an input method commits it
        QTest::keyClick(cell, Qt::Key_Tab);
        Pump();
        cell = CellEditor();
        ASSERT_NE(cell, nullptr);
        cell->insert(city);
        QTest::keyClick(cell, Qt::Key_Return);
        Pump();
    }
    QStringList PagePictures() const {
        return QDir(dir.filePath("out")).entryList({"*.png"}, QDir::Files, QDir::Name);
    }
    void CheckWindowCommands() {
        QMdiArea* area = Main()->GetMdiArea();
        const QSize room = area->viewport()->size();
        Choose(ID_WINDOW_CASCADE);
        for (QMdiSubWindow* s : area->subWindowList()) {
            EXPECT_GE(s->height(), room.height() / 2);
            EXPECT_GE(s->width(), room.width() / 2);
        }
        Choose(ID_WINDOW_TILE_HORZ);
        QRegion covered;
        for (QMdiSubWindow* s : area->subWindowList()) {
            EXPECT_FALSE(covered.intersects(s->geometry()));
            EXPECT_GE(s->height(), 100);
            covered += s->geometry();
        }
    }
    std::deque<std::string> files; // the names the file dialogs are given, in turn
};

TEST_F(ScriptedSession, FromANewDatabaseToPrintedLabelsAndBackAfterARestart) {
    StartEditor();
    CMDIChildWnd* labelFrame = Main()->MDIGetActive();
    CZvDoc* label = ActiveDoc();
    ASSERT_TRUE(labelFrame && label);
    const std::string database = dir.filePath("people.zvdb").toStdString();
    const std::string labelFile = dir.filePath("people.lbl").toStdString();
    files = {database, labelFile};
    CFileDialog::SetHandler([&](CFileDialog& d) {
        if (files.empty())
            return INT_PTR(IDCANCEL);
        d.m_strPathName = zvfw::FromLocalPath(files.front());
        files.pop_front();
        return INT_PTR(IDOK);
    });

    // A new database and its first table: two text fields.
    Choose(ID_FILE_NEW_DATABASE);
    Pump(900);
    ASSERT_NE(DBFrame(), nullptr);
    // The field dialog runs inside the design dialog's Add: it is answered
    // from a timer of its own.
    int field = 0;
    std::function<void()> answerField = [&] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d || !DialogScript::Control(d, IDC_DB_FIELD_NAME)) {
            QTimer::singleShot(20, answerField);
            return;
        }
        qobject_cast<QLineEdit*>(DialogScript::Control(d, IDC_DB_FIELD_NAME))
            ->setText(field++ == 0 ? "Name" : "City");
        auto* type = qobject_cast<QComboBox*>(DialogScript::Control(d, IDC_DB_FIELD_TYPE));
        type->setCurrentIndex(type->findText("Text"));
        emit type->activated(type->currentIndex());
        DialogScript::Press(d, IDOK);
    };
    {
        DialogScript design({{IDC_DB_DESIGN_LIST, [&](QDialog* d) {
                                  for (int i = 0; i < 2; ++i) {
                                      QTimer::singleShot(20, answerField);
                                      DialogScript::Press(d, IDC_DB_DESIGN_ADD);
                                  }
                                  DialogScript::Press(d, IDOK);
                              }}});
        Choose(ID_DB_NEW_TABLE);
    }
    Pump(900);
    EXPECT_EQ(field, 2);
    ASSERT_NE(Records(), nullptr);
    ASSERT_EQ(Records()->GetListCtrl()->GetColumnCount(), 2);

    // Three records typed into the grid, one of them in Japanese.
    const QString names[3] = {"Anna", QString::fromUtf8("佐藤 花子"), "Carl"};
    const QString cities[3] = {"Oslo", QString::fromUtf8("東京"), "Rome"};
    for (int i = 0; i < 3; ++i)
        TypeRecord(names[i], cities[i]);
    CDBListCtrl* grid = Records()->GetListCtrl();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(zvfw::ToQString(grid->GetCellText(i, 0)), names[i]);
        EXPECT_EQ(zvfw::ToQString(grid->GetCellText(i, 1)), cities[i]);
    }

    // The label takes both fields.
    {
        DialogScript link({{IDC_SELECT_MERGE_FIELDS, [](QDialog* d) {
                                auto* list = qobject_cast<QListWidget*>(
                                    DialogScript::Control(d, IDC_SELECT_MERGE_FIELDS));
                                for (int i = 0; i < list->count(); ++i)
                                    list->item(i)->setSelected(true);
                                DialogScript::Press(d, IDOK);
                            }}});
        Choose(ID_DB_CONNECT_LAYOUT);
        Pump(100);
        EXPECT_EQ(link.Seen(), std::vector<int>{IDC_SELECT_MERGE_FIELDS});
    }
    EXPECT_EQ(label->GetMerge().GetTableName(), "Database");

    // Merge-printed from the label window: one page per record, each its own.
    Main()->MDIActivate(labelFrame);
    Pump();
    auto* waitForDialog = new QTimer;
    waitForDialog->setInterval(10);
    QObject::connect(waitForDialog, &QTimer::timeout, [waitForDialog] {
        QWidget* dlg = QApplication::activeModalWidget();
        if (!dlg || !dlg->findChild<QWidget*>("Dialog12600"))
            return;
        waitForDialog->stop();
        waitForDialog->deleteLater();
        if (auto* all = dlg->findChild<QRadioButton*>("rangeAll"))
            all->click();
        if (auto* ok = dlg->findChild<QPushButton*>("ok"))
            ok->click();
    });
    waitForDialog->start();
    Choose(ID_FILE_PRINT);
    QElapsedTimer waited;
    waited.start();
    while (PagePictures().size() < 3 && waited.elapsed() < 10000)
        Pump(50);
    const QStringList pages = PagePictures();
    ASSERT_EQ(pages.size(), 3);
    QList<QByteArray> pictures;
    for (const QString& page : pages) {
        QFile f(dir.filePath("out/" + page));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        pictures << f.readAll();
    }
    EXPECT_NE(pictures[0], pictures[1]);
    EXPECT_NE(pictures[1], pictures[2]);
    EXPECT_NE(pictures[0], pictures[2]);

    // The windows laid out, the label saved, the editor ended.
    CheckWindowCommands();
    Main()->MDIActivate(labelFrame);
    Choose(ID_FILE_SAVE);
    ASSERT_TRUE(QFile::exists(QString::fromStdString(labelFile)));
    EXPECT_EQ(Exit(), 0);
    app.reset();

    // Started again with the database: its records are there, and the label
    // opened beside it still names its table.
    StartEditor({database});
    Pump(900);
    ASSERT_NE(Records(), nullptr);
    EXPECT_EQ(zvfw::ToQString(Records()->GetListCtrl()->GetCellText(1, 0)), names[1]);
    boxes.clear();
    ASSERT_NE(app->OpenDocumentFile(labelFile.c_str()), nullptr)
        << (boxes.empty() ? std::string() : boxes.front());
    Pump();
    CZvDoc* again = ActiveDoc();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetMerge().GetTableName(), "Database");
    EXPECT_EQ(Main()->GetChildren().size(), 2u);
    CheckWindowCommands();
}

} // namespace
