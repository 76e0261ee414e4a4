// Older flat label files in the editor under the offscreen platform: opened
// from the command line (the records converted on the user's OK, the new
// database shown in its window) and dropped on the main window; each shows as
// an untitled, modified label that keeps no path.
#include "editor_fixture.h"

#include "document/label/zvdoc.h"
#include "document/label/zvdoctempl.h"
#include "document/objects/dbmerge.h"
#include "shell/mainfrm.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <filesystem>

namespace {

class LegacyEditorTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        RegisterPrinter();
        for (const char* name : {"database.lbl", "kinds.lbl"})
            std::filesystem::copy_file(std::string(ZV_SOURCE_DIR) + "/tests/data/legacy/" + name,
                                       dir.filePath(name).toStdString());
    }
    CZvDoc* LabelTitled(const char* title) const {
        for (CDocument* d : app->GetLabelTemplate()->GetDocuments())
            if (std::string(d->GetTitle()) == title)
                return dynamic_cast<CZvDoc*>(d);
        return nullptr;
    }
};

TEST_F(LegacyEditorTest, OpenedFromTheCommandLineAndDroppedOnTheMainWindow) {
    answer = IDOK;
    ASSERT_TRUE(Start({dir.filePath("database.lbl").toStdString()}));
    Pump(300);
    CZvDoc* doc = LabelTitled("database");
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(doc->GetPathName().IsEmpty());
    ASSERT_FALSE(doc->GetMerge().IsEmpty());
    EXPECT_EQ(std::string(doc->GetMerge().GetDatabasePath()),
              dir.filePath("database1.zvdb").toStdString());
    EXPECT_TRUE(std::filesystem::exists(dir.filePath("database1.zvdb").toStdString()));
    ASSERT_EQ(boxes.size(), 1u); // the question, nothing else
    for (POSITION p = doc->GetObjects().GetHeadPosition(); p;)
        EXPECT_TRUE(static_cast<CZvObj*>(doc->GetObjects().GetNext(p))->HasMergeLink());

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(dir.filePath("kinds.lbl"))});
    QWidget* target = Main()->GetWidget();
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    Pump(200);
    CZvDoc* dropped = LabelTitled("kinds");
    ASSERT_NE(dropped, nullptr);
    EXPECT_TRUE(dropped->IsModified());
    EXPECT_TRUE(dropped->GetPathName().IsEmpty());
    EXPECT_GT(dropped->GetObjects().GetCount(), 0);
    // Nothing more was asked: kinds.lbl carries no records.
    EXPECT_EQ(boxes.size(), 1u);
    answer = IDNO; // the unsaved labels are dropped at exit
    Exit();
}

} // namespace
