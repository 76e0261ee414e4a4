// A Jet database (.mdb) opened in the editor: converted once into a database
// beside it with a progress window that cancels cleanly, offered again as the
// converted copy on the next open, linked to a label and merge-printed by
// zvdesign -p; the original file is never written, and damaged files end in a
// message with no window and no file.
#include "dialog_script.h"
#include "editor_fixture.h"

#include "database/window/dbframe.h"
#include "database/window/dbtreeview.h"
#include "document/label/zvdoc.h"
#include "document/objects/dbmerge.h"
#include "platform/framework/commondlg.h"
#include "platform/framework/menu.h"
#include "platform/framework/textconv.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/mainfrm.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QDropEvent>
#include <QFile>
#include <QListWidget>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

namespace {

const QString kJet = ZV_SOURCE_DIR "/tests/data/jet/";
const QString kHostile = ZV_SOURCE_DIR "/tests/data/hostile/";

class JetOpen : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        RegisterPrinter();
        QDir().mkpath(dir.filePath("data"));
        mdb = dir.filePath("data/shop.mdb");
        ASSERT_TRUE(QFile::copy(kJet + "V1997-test.mdb", mdb));
        original = Digest(mdb);
    }
    void TearDown() override {
        CFileDialog::SetHandler(nullptr);
        EditorTest::TearDown();
    }
    static QByteArray Digest(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly)
                   ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                   : QByteArray();
    }
    QStringList DataFiles() const {
        return QDir(dir.filePath("data")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    CDBFrame* DBFrame() const { return dynamic_cast<CDBFrame*>(Main()->MDIGetActive()); }
    CDocument* DBDoc() const { return DBFrame() ? DBFrame()->GetActiveDocument() : nullptr; }
    int DatabaseWindows() const {
        int n = 0;
        for (CMDIChildWnd* c : Main()->GetChildren())
            n += dynamic_cast<CDBFrame*>(c) != nullptr;
        return n;
    }
    void Choose(UINT id) { ChooseMenuEntry(id); }
    // Drops the file on the main window as a file manager does.
    void Drop(const QString& path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        QWidget* w = Main()->GetWidget();
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(w, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &drop);
        Pump(50);
    }
    QString mdb;
    QByteArray original;
};

// Clicks Cancel on the conversion's progress window the first time the
// conversion reports (the window lets events through at each report).
class CancelProgress {
public:
    CancelProgress() {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->findChild<QWidget*>("Dialog17214"))
                return;
            for (QPushButton* b : modal->findChildren<QPushButton*>())
                if (b->property("ctrlId").toInt() == IDCANCEL && b->isVisible()) {
                    m_shown = true;
                    b->click();
                    m_timer.stop();
                }
        });
        m_timer.start();
    }
    bool Clicked() const { return m_shown; }

private:
    QTimer m_timer;
    bool m_shown = false;
};

TEST_F(JetOpen, ConvertsOnceCancelsCleanlyAndPrintsMerged) {
    ASSERT_TRUE(Start());
    CZvDoc* label = ActiveDoc();
    ASSERT_NE(label, nullptr);
    CString filter;
    CFileDialog::SetHandler([&](CFileDialog& d) {
        filter = d.m_strFilter;
        d.m_strPathName = zvfw::FromQString(mdb);
        return INT_PTR(IDOK);
    });

    // File > Open, cancelled in the progress window: no window, no file.
    {
        CancelProgress cancel;
        Choose(ID_FILE_OPEN);
        EXPECT_TRUE(cancel.Clicked());
    }
    EXPECT_NE(filter.Find("*.mdb"), -1) << filter.str();
    EXPECT_EQ(DatabaseWindows(), 0);
    EXPECT_EQ(DataFiles(), QStringList{"shop.mdb"});
    EXPECT_TRUE(boxes.empty()) << boxes.front();

    // Dropped on the editor: converted and opened; the original unchanged.
    Drop(mdb);
    Pump(300);
    ASSERT_NE(DBDoc(), nullptr);
    EXPECT_EQ(DBDoc()->GetPathName(), zvfw::FromQString(dir.filePath("data/shop.zvdb")));
    EXPECT_EQ(DataFiles(), (QStringList{"shop.mdb", "shop.zvdb"}));
    EXPECT_EQ(Digest(mdb), original);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    // The program made the copy: it opens writable.
    EXPECT_FALSE(DBFrame()->GetWidget()->windowTitle().contains("write-protected"))
        << DBFrame()->GetWidget()->windowTitle().toStdString();

    // Opened again: the converted copy is offered; Yes shows the open window.
    answer = IDYES;
    Choose(ID_FILE_OPEN);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("shop.zvdb"), std::string::npos) << boxes[0];
    EXPECT_EQ(DatabaseWindows(), 1);
    EXPECT_EQ(DataFiles(), (QStringList{"shop.mdb", "shop.zvdb"}));

    // The label takes Table1's first field from the window and prints one
    // page per record through zvdesign -p.
    auto* tree = dynamic_cast<CDBTreeView*>(DBFrame()->GetTreePane());
    ASSERT_NE(tree, nullptr);
    ASSERT_TRUE(tree->OpenObject(1, "Table1"));
    Pump();
    {
        DialogScript link({{IDC_SELECT_MERGE_FIELDS, [](QDialog* d) {
                                auto* list = qobject_cast<QListWidget*>(
                                    DialogScript::Control(d, IDC_SELECT_MERGE_FIELDS));
                                for (int i = 0; i < list->count(); ++i)
                                    list->item(i)->setSelected(list->item(i)->text() == "A");
                                DialogScript::Press(d, IDOK);
                            }}});
        DBFrame()->SendMessage(WM_COMMAND, ID_DB_CONNECT_LAYOUT);
        Pump(100);
        EXPECT_EQ(link.Seen(), std::vector<int>{IDC_SELECT_MERGE_FIELDS});
    }
    EXPECT_EQ(label->GetMerge().GetTableName(), "Table1");
    // A label pointed at the Jet file takes the converted copy (offered, not
    // converted again).
    boxes.clear();
    EXPECT_TRUE(label->RelinkDatabase(zvfw::FromQString(mdb), nullptr));
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(label->GetMerge().GetDatabasePath(),
              zvfw::FromQString(dir.filePath("data/shop.zvdb")));
    EXPECT_EQ(DatabaseWindows(), 1);
    const QString saved = dir.filePath("shop.lbl");
    ASSERT_TRUE(label->OnSaveDocument(zvfw::FromQString(saved)));
    EXPECT_EQ(Exit(), 0);
    app.reset();
    QDir(dir.filePath("out")).removeRecursively();
    QProcess p;
    p.setEnvironment(ChildEnvironment());
    p.start(ZV_BIN_DIR "/zvdesign", {"-p", saved});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QList<QByteArray> pages;
    for (QDirIterator it(dir.filePath("out"), {"*.png"}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        pages << f.readAll();
    }
    ASSERT_EQ(pages.size(), 2);
    EXPECT_NE(pages[0], pages[1]);
    EXPECT_EQ(Digest(mdb), original);
}

// From the command line, with a converted copy beside it: No converts again
// under a free name and leaves the copy as it was; Cancel opens nothing.
TEST_F(JetOpen, ConvertedCopyIsNeverOverwritten) {
    const QString copy = dir.filePath("data/shop.zvdb");
    ASSERT_TRUE(QFile::copy(kJet + "V1997-test.mdb", copy)); // any bytes: it must stay
    const QByteArray before = Digest(copy);
    answer = IDNO;
    ASSERT_TRUE(Start({mdb.toStdString()}));
    Pump(300);
    ASSERT_EQ(boxes.size(), 1u);
    ASSERT_NE(DBDoc(), nullptr);
    EXPECT_EQ(DBDoc()->GetPathName(), zvfw::FromQString(dir.filePath("data/shop1.zvdb")));
    EXPECT_EQ(DataFiles(), (QStringList{"shop.mdb", "shop.zvdb", "shop1.zvdb"}));
    EXPECT_EQ(Digest(copy), before);

    answer = IDCANCEL;
    boxes.clear();
    EXPECT_EQ(app->OpenDocumentFile(zvfw::FromQString(mdb)), nullptr);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(DatabaseWindows(), 1);
    EXPECT_EQ(DataFiles(), (QStringList{"shop.mdb", "shop.zvdb", "shop1.zvdb"}));
    EXPECT_EQ(Digest(mdb), original);
}

// Damaged Jet files (a failing column read, a crashing reader, a runaway
// reader): each is refused with a message naming it, no window opens, nothing
// is written beside it, and the editor goes on.
TEST_F(JetOpen, DamagedFilesAreRefusedWithAMessage) {
    ASSERT_TRUE(Start());
    for (const char* name : {"null_columns.mdb", "reader_crash.mdb", "reader_runaway.mdb"}) {
        const QString path = dir.filePath(QString("data/") + name);
        ASSERT_TRUE(QFile::copy(kHostile + name, path));
        boxes.clear();
        EXPECT_EQ(app->OpenDocumentFile(zvfw::FromQString(path)), nullptr) << name;
        ASSERT_EQ(boxes.size(), 1u) << name;
        EXPECT_NE(boxes[0].find(name), std::string::npos) << boxes[0];
        EXPECT_EQ(DatabaseWindows(), 0) << name;
        QFile::remove(path);
        EXPECT_EQ(DataFiles(), QStringList{"shop.mdb"}) << name;
    }
    // Still usable: a sound file converts and opens afterwards.
    EXPECT_NE(app->OpenDocumentFile(zvfw::FromQString(mdb)), nullptr);
}

} // namespace
