// The clip-art browser and the category manager, driven through Insert > Clip Art as a
// user does: categories added, named (clashing names refused, a change of letter case
// taken), pictures added and removed, an item picked into a new picture object in one
// undo step; the library folder asked for when it is missing; built-in categories
// listed by the browser but not by the manager.
#include "dialog_script.h"
#include "editor_fixture.h"
#include "golden_compare.h"

#include "document/label/zvdoc.h"
#include "graphics/picture/clip_category.h"
#include "graphics/picture/image_import.h"
#include "graphics/picture/image_obj.h"
#include "platform/core/editor_services.h"
#include "platform/framework/afxres.h"
#include "platform/framework/commondlg.h"
#include "platform/framework/textconv.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/clipartdlg.h"
#include "shell/zvview.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <string>

namespace {

// The path is built from the ZV_SOURCE_DIR macro, so the pictures are found whatever the working
// directory of the test run is.
QString PictureFixture(const char* name) {
    return QString(ZV_SOURCE_DIR) + "/tests/graphics/picture/fixtures/" + name;
}

// A test here runs the Insert command against a library folder of its own. Dialog answers are
// given through lambdas, and the tests check what is left in the document and on disk once the
// dialogs have closed.
class ClipArtTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        RegisterPrinter();
        ASSERT_TRUE(Start());
        view = ActiveView();
        doc = ActiveDoc();
        ASSERT_NE(view, nullptr);
        CImageImporter::SetMessageSink([](UINT, bool) {});
        library = dir.filePath("clipart");
        QDir().mkpath(library);
        // A shipped category (kind 1) beside the user's own.
        QFile::copy(PictureFixture("shapes.zvi"), library + "/shapes.zvi");
        // The tests below overwrite these profile keys after SetUp and the next Insert command
        // follows the new value, so a test can redirect a folder as long as it does so before
        // sending the command.
        EditorServices().WriteString("ClipartSection", "ClipArtFolderPath",
                                     zvfw::FromQString(library));
        EditorServices().WriteString("ClipartSection", "InstallFlag", "NO");
        // No built-in categories unless a test asks for them.
        EditorServices().WriteString("ClipartSection", "CDROM_Folder",
                                     zvfw::FromQString(dir.filePath("no-medium")));
        // The handler reads filesToAdd when the file dialog opens, not now, so a test fills the
        // list just before it presses Add. An empty list plays the user who cancels; value(0) then
        // yields an empty string instead of an out-of-range access.
        CFileDialog::SetHandler([this](CFileDialog& d) {
            d.m_selectedPaths = filesToAdd;
            d.m_strPathName = zvfw::FromQString(filesToAdd.value(0));
            return INT_PTR(filesToAdd.isEmpty() ? IDCANCEL : IDOK);
        });
    }
    // The handlers and the sink are set through static or global functions and outlive the test
    // object. The file handler holds this and a folder handler may hold references to a test's
    // locals, so they are cleared before the fixture goes away.
    void TearDown() override {
        CFileDialog::SetHandler(nullptr);
        AfxSetFolderBrowseHandler(nullptr);
        CImageImporter::SetMessageSink(nullptr);
        EditorTest::TearDown();
    }
    // Gives null when the control is missing or is not a list widget. The callers use the result
    // unchecked, so the id must belong to a list of that dialog.
    static QListWidget* List(QDialog* d, int id) {
        return qobject_cast<QListWidget*>(DialogScript::Control(d, id));
    }
    static QStringList Texts(QListWidget* list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
    // Types through key events so that the edit field's own signals fire as they do for a user.
    // The old name is selected first, so the typed text replaces it instead of being added to it.
    // The name goes to the category selected in the list.
    static void Rename(QDialog* d, const QString& name) {
        auto* edit = qobject_cast<QLineEdit*>(DialogScript::Control(d, IDC_CLIPCAT_NAME));
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, name);
        QTest::keyClick(edit, Qt::Key_Return); // leaves the name as typed
    }
    // Collects the pictures in the order of the document's object list and skips other kinds of
    // object. The pointers still belong to the document.
    std::vector<CImageObj*> Pictures() const {
        std::vector<CImageObj*> out;
        for (POSITION p = doc->GetObjects().GetHeadPosition(); p;)
            if (auto* i = dynamic_cast<CImageObj*>(doc->GetObjects().GetNext(p)))
                out.push_back(i);
        return out;
    }
    CZvView* view = nullptr;
    CZvDoc* doc = nullptr;
    QString library;
    // The answer to the next file dialog; empty means Cancel.
    QStringList filesToAdd;
};

// The manager lambda runs nested inside the browser lambda. Both store what they see in these
// locals, and most checks follow after the dialogs have closed, when the document and the category
// files can be examined too.
TEST_F(ClipArtTest, ManageCategoriesAddPicturesAndInsertOne) {
    QStringList managerBefore, managerAfter, combo, items;
    bool deleteWithoutItems = true;
    QImage browserShot, managerShot;
    int managerRuns = 0;
    auto manager = [&](QDialog* d) {
        ++managerRuns;
        QListWidget* list = List(d, IDC_CLIPCAT_LIST);
        managerBefore = Texts(list); // the shipped category is not offered here
        DialogScript::Press(d, IDC_CLIPCAT_ADD);
        // Two presses make "New category" and "New category1", and the second one stays selected.
        // The renames that follow therefore act on it until row 0 is selected.
        DialogScript::Press(d, IDC_CLIPCAT_ADD);
        // "New category1" may not take the name of the other one ...
        Rename(d, "New category");
        // The refused name brings up one message box. The count is taken before the next rename,
        // which should add none.
        EXPECT_EQ(boxes.size(), 1u);
        // ... but a name that differs in letter case is another name.
        Rename(d, "new category");
        // Selecting the first category turns "New category" into "Photos", so the list ends as
        // "Photos", "new category". This row also stays selected, and the browser takes it over as
        // its current category.
        list->setCurrentRow(0);
        Rename(d, "Photos");
        managerAfter = Texts(list);
        // The dialog gets its preferred size and the layout is allowed to settle before the grab,
        // because the shot is compared with a stored picture.
        d->resize(d->sizeHint());
        QApplication::processEvents();
        managerShot = d->grab().toImage().convertToFormat(QImage::Format_RGB32);
        DialogScript::Press(d, IDC_CLIPCAT_CLOSE);
    };
    auto browser = [&](QDialog* d) {
        auto* categories = qobject_cast<QComboBox*>(DialogScript::Control(d, IDC_CLIPART_CATEGORY));
        ASSERT_NE(categories, nullptr);
        // The answer for the manager is registered before the press that opens it; by the time the
        // combo box is read below, the manager has run and closed.
        DialogScript::AnswerNested(d, manager);
        DialogScript::Press(d, IDC_CLIPART_MANAGE);
        for (int i = 0; i < categories->count(); ++i)
            combo << categories->itemText(i);
        EXPECT_EQ(categories->currentText(), "Photos") << "the manager's choice is shown";
        deleteWithoutItems = DialogScript::Control(d, IDC_CLIPART_DELETE)->isEnabled();
        EXPECT_FALSE(DialogScript::Control(d, IDOK)->isEnabled()) << "nothing to pick yet";
        // Must be set before Add is pressed, since the file dialog handler reads the list at that
        // moment.
        filesToAdd = {PictureFixture("d8.bmp"), PictureFixture("d24.bmp")};
        DialogScript::Press(d, IDC_CLIPART_ADD);
        QListWidget* list = List(d, IDC_CLIPART_ITEMS);
        items = Texts(list);
        // The category was empty, so the two files take rows 0 and 1 and the last one added is row
        // 1.
        EXPECT_EQ(list->currentRow(), 1) << "the last picture added is selected";
        // Goes back to the first picture, d8, which is the one expected in the document at the
        // end.
        list->setCurrentRow(0);
        d->resize(560, 460);
        QApplication::processEvents();
        // The thumbnails and their names (the item text below holds the fixture's path).
        browserShot = list->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // A double click on the item picks it.
        const QPoint at = list->visualItemRect(list->item(0)).center();
        // visualItemRect gives viewport coordinates, so the mouse events go to the viewport and
        // not to the list widget itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        // A dialog left open would keep the Insert command from returning, so the failure is
        // recorded and the dialog is closed by hand.
        if (d->isVisible()) {
            ADD_FAILURE() << "a double click did not pick the item";
            d->reject();
        }
    };
    const int steps = doc->GetUndoHistory().GetUndoCount();
    {
        DialogScript script({{IDC_CLIPART_ITEMS, browser}});
        view->SendMessage(WM_COMMAND, ID_INSERT_CLIPART);
        Pump();
        // The script reports the browser alone; the manager was answered through AnswerNested and
        // is counted by managerRuns.
        EXPECT_EQ(script.Seen(), (std::vector<int>{IDC_CLIPART_ITEMS}));
    }
    EXPECT_EQ(managerRuns, 1);
    EXPECT_TRUE(managerBefore.isEmpty());
    EXPECT_EQ(managerAfter, (QStringList{"Photos", "new category"}));
    // "Animals" comes from shapes.zvi. The browser offers it although the manager's list was empty
    // before the two categories were added.
    EXPECT_EQ(combo, (QStringList{"Animals", "Photos", "new category"}))
        << "numbered categories first";
    EXPECT_FALSE(deleteWithoutItems);
    EXPECT_EQ(items, (QStringList{"d8", "d24"}));
    const std::vector<CImageObj*> pictures = Pictures();
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0]->m_nKind, CImageObj::kindBitmap);
    EXPECT_EQ(pictures[0]->m_strCategory, "Photos");
    EXPECT_EQ(QString(static_cast<LPCTSTR>(pictures[0]->m_strSource)), PictureFixture("d8.bmp"));
    // Adding categories and pictures changes the library, not the label, so the whole visit leaves
    // a single undo step: the inserted picture.
    EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), steps + 1);

    // The category files hold what was done: two categories, the pictures in one.
    QStringList files = QDir(library).entryList({"*.zvi"}, QDir::Files, QDir::Name);
    // The files are numbered in the order the categories were made, and a rename leaves the file
    // name alone: "Photos" is still in Category0.zvi.
    EXPECT_EQ(files, (QStringList{"Category0.zvi", "Category1.zvi", "shapes.zvi"}));
    CClipCategory photos;
    photos.Open(zvfw::FromQString(library + "/Category0.zvi"));
    EXPECT_EQ(photos.m_strName, "Photos");
    ASSERT_TRUE(photos.EnsureLoaded());
    EXPECT_EQ(photos.m_nCount, 2);
    photos.m_nKind = CClipCategory::kindPreview;

    // An ASSERT that fails inside the browser lambda returns from that lambda only, which leaves
    // this image null; the test then stops here instead of comparing an empty picture.
    ASSERT_FALSE(browserShot.isNull());
    CompareGolden(browserShot, "clipart_browser.png");
    CompareGolden(managerShot, "clipart_categories.png");
}

// Goes through the browser twice: first to remove a picture and cancel, then to delete the whole
// category from the manager. Both times the result is read from the disk.
TEST_F(ClipArtTest, RemovingAPictureAndDeletingCategoriesThenCancelKeepsTheChanges) {
    // A category with two pictures, made as the browser makes it.
    {
        CClipCategory c;
        c.m_strPath = zvfw::FromQString(library + "/Category0.zvi");
        c.m_strName = "Photos";
        c.EnsureLoaded();
        CStringList paths;
        paths.AddTail(zvfw::FromQString(PictureFixture("d8.bmp")));
        paths.AddTail(zvfw::FromQString(PictureFixture("d24.bmp")));
        c.AddFiles(paths);
        // The category has to be on the disk before the browser opens, because the browser finds
        // its categories there.
        ASSERT_TRUE(c.Save());
    }
    answer = IDOK; // the deletions are confirmed
    QStringList left;
    bool listEnabled = true, deleteEnabled = true;
    // Used by the second browser visit only. "Photos" is the single category listed here, as the
    // shipped one is left out, so Delete needs no row to be selected first.
    auto manager = [&](QDialog* d) {
        DialogScript::Press(d, IDC_CLIPCAT_DELETE);
        left = Texts(List(d, IDC_CLIPCAT_LIST));
        listEnabled = List(d, IDC_CLIPCAT_LIST)->isEnabled();
        deleteEnabled = DialogScript::Control(d, IDC_CLIPCAT_DELETE)->isEnabled();
        DialogScript::Press(d, IDC_CLIPCAT_CLOSE);
    };
    QStringList afterRemove;
    auto browser = [&](QDialog* d) {
        auto* categories = qobject_cast<QComboBox*>(DialogScript::Control(d, IDC_CLIPART_CATEGORY));
        // The combo box also holds the shipped "Animals", so the category is chosen by name
        // instead of relying on the initial choice.
        categories->setCurrentText("Photos");
        QListWidget* list = List(d, IDC_CLIPART_ITEMS);
        list->setCurrentRow(0);
        ASSERT_TRUE(DialogScript::Control(d, IDC_CLIPART_DELETE)->isEnabled());
        DialogScript::Press(d, IDC_CLIPART_DELETE);
        afterRemove = Texts(list);
        // A file removed from the category stays on the disk.
        EXPECT_TRUE(QFile::exists(PictureFixture("d8.bmp")));
        // Leaves through Cancel on purpose: the removal must already be in the category file by
        // then.
        d->reject();
    };
    {
        DialogScript script({{IDC_CLIPART_ITEMS, browser}});
        view->SendMessage(WM_COMMAND, ID_INSERT_CLIPART);
        Pump();
    }
    EXPECT_EQ(afterRemove, (QStringList{"d24"}));
    EXPECT_TRUE(Pictures().empty()) << "cancelled: no object";
    CClipCategory back;
    back.Open(zvfw::FromQString(library + "/Category0.zvi"));
    back.EnsureLoaded();
    // Read back from the file: two pictures were saved, one was removed, one is left.
    EXPECT_EQ(back.m_nCount, 1) << "cancelling keeps the removal";
    back.m_nKind = CClipCategory::kindPreview;

    // The manager deletes the last listed category: an empty list, nothing to edit.
    auto browser2 = [&](QDialog* d) {
        DialogScript::AnswerNested(d, manager);
        DialogScript::Press(d, IDC_CLIPART_MANAGE);
        d->reject();
    };
    {
        DialogScript script({{IDC_CLIPART_ITEMS, browser2}});
        view->SendMessage(WM_COMMAND, ID_INSERT_CLIPART);
        Pump();
    }
    EXPECT_TRUE(left.isEmpty());
    EXPECT_FALSE(listEnabled);
    EXPECT_FALSE(deleteEnabled);
    EXPECT_FALSE(QFile::exists(library + "/Category0.zvi"));
    EXPECT_TRUE(QFile::exists(library + "/shapes.zvi")) << "shipped categories stay";
}

TEST_F(ClipArtTest, BuiltInSetsAreOfferedAndTheirShapesInserted) {
    // The categories the build writes from the shape library's data, and none of the
    // fixture's.
    QFile::remove(library + "/shapes.zvi");
    // Replaces the folder that SetUp named but did not create, so the built-in categories appear
    // in this test.
    EditorServices().WriteString("ClipartSection", "CDROM_Folder", ZV_BIN_DIR "/clipart");
    QStringList names;
    QImage thumb;
    DialogScript script({{IDC_CLIPART_ITEMS, [&](QDialog* d) {
                              auto* categories = qobject_cast<QComboBox*>(
                                  DialogScript::Control(d, IDC_CLIPART_CATEGORY));
                              for (int i = 0; i < categories->count(); ++i)
                                  names << categories->itemText(i);
                              // With shapes.zvi removed, this can only be the built-in "Animals",
                              // not the shipped category of the same name.
                              categories->setCurrentText("Animals");
                              QListWidget* list = List(d, IDC_CLIPART_ITEMS);
                              ASSERT_GT(list->count(), 0);
                              thumb = list->item(0)->icon().pixmap(64, 64).toImage();
                              EXPECT_FALSE(DialogScript::Control(d, IDC_CLIPART_ADD)->isEnabled())
                                  << "built-in categories take no files";
                              list->setCurrentRow(0);
                              DialogScript::Press(d, IDOK);
                          }}});
    view->SendMessage(WM_COMMAND, ID_INSERT_CLIPART);
    Pump();
    EXPECT_EQ(names.size(), 24);
    // Alphabetical order would put "Animals" in front of "Directions".
    EXPECT_EQ(names.value(0), "Directions") << "in the sets' order";
    // The thumbnail is the shape drawn by the shape library, not a blank square.
    int dark = 0;
    // Counts the pixels darker than middle grey. A 64 by 64 thumbnail has 4096 pixels, so the
    // limit of 100 asks for roughly one in forty.
    for (int y = 0; y < thumb.height(); ++y)
        for (int x = 0; x < thumb.width(); ++x)
            dark += qGray(thumb.pixel(x, y)) < 128;
    EXPECT_GT(dark, 100);
    const std::vector<CImageObj*> pictures = Pictures();
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0]->m_nKind, CImageObj::kindClipArt);
    // For a built-in shape the source string yields the number of a shape set, where a picture
    // added from a file has its path there.
    EXPECT_EQ(CImageObj::GetClipArtShapeSet(pictures[0]->m_strSource), 216);
    EXPECT_EQ(pictures[0]->m_strCategory, "Animals");
}

// Runs the command twice with the same missing folder: the first time the question is refused, the
// second time it is answered with the real library.
TEST_F(ClipArtTest, MissingFolderIsAskedForAndARefusalCancels) {
    EditorServices().WriteString("ClipartSection", "ClipArtFolderPath",
                                 zvfw::FromQString(dir.filePath("nowhere")));
    int asked = 0;
    // The handler refers to a local of this test; it is replaced further down and cleared in
    // TearDown.
    AfxSetFolderBrowseHandler([&](CString& path) {
        ++asked;
        path.Empty();
        return INT_PTR(IDCANCEL);
    });
    {
        // The script expects no dialog at all. Its block ends before the second script is made, so
        // the two do not overlap.
        DialogScript script({});
        view->SendMessage(WM_COMMAND, ID_INSERT_CLIPART);
        Pump();
        EXPECT_TRUE(script.Seen().empty()) << "no browser without a folder";
    }
    // A refusal ends the command; the folder is not asked for a second time.
    EXPECT_EQ(asked, 1);
    ASSERT_FALSE(boxes.empty());
    EXPECT_TRUE(Pictures().empty());

    // Choosing a folder keeps it for the next time.
    AfxSetFolderBrowseHandler([&](CString& path) {
        path = zvfw::FromQString(library);
        return INT_PTR(IDOK);
    });
    DialogScript cancel({{IDC_CLIPART_ITEMS, [](QDialog* d) { d->reject(); }}});
    view->SendMessage(WM_COMMAND, ID_INSERT_CLIPART);
    Pump();
    // The browser opened this time, which shows that the chosen folder was accepted within the
    // same command.
    EXPECT_EQ(cancel.Seen(), std::vector<int>{IDC_CLIPART_ITEMS});
    EXPECT_EQ(EditorServices().GetProfileString("ClipartSection", "ClipArtFolderPath"),
              library.toStdString());
}

} // namespace
