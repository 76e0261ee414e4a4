// The composite-field dialogs of a database window under the offscreen
// platform: a field is made with the field list's Insert, a template that
// names no field is refused, Cancel puts the list back, and the fields made
// come back after the table was closed and opened again.
#include "editor_fixture.h"

#include "database/document/dbdocument.h"
#include "database/window/dbcompositedlg.h"
#include "database/window/dbframe.h"
#include "platform/dao/dao.h"
#include "platform/dao/daorecordset.h"
#include "platform/framework/frame.h"
#include "shell/mainfrm.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <functional>

void MakeShopDatabase(const std::string& path);

namespace {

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

class CompositeDialogTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        RegisterPrinter();
    }
    CDBFrame* DBFrame() const {
        CMainFrame* m = Main();
        return m ? dynamic_cast<CDBFrame*>(m->MDIGetActive()) : nullptr;
    }
};

} // namespace

TEST_F(CompositeDialogTest, FieldsAreMadeRefusedCancelledAndKept) {
    std::string path = dir.filePath("shop.zvdb").toStdString();
    MakeShopDatabase(path);
    ASSERT_TRUE(Start());
    ASSERT_NE(app->OpenDocumentFile(path.c_str()), nullptr);
    Pump(900);
    CDBFrame* frame = DBFrame();
    ASSERT_NE(frame, nullptr);
    auto* doc = dynamic_cast<CDBDocument*>(frame->GetActiveDocument());
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->GetSourceName(), "Items");
    // A file this program did not make opens write-protected.
    ASSERT_TRUE(doc->SetWriteProtect(FALSE));

    QStringList offered;
    bool okAtFirst = true, okAfterNew = false, stuck = false;
    // A dialog that did not close on OK is cancelled, so that a fault fails
    // the test instead of hanging it.
    auto ok = [&](QDialog* d) {
        Press(d, IDOK);
        if (d->isVisible()) {
            stuck = true;
            Press(d, IDCANCEL);
        }
    };
    OnDialog(IDC_DB_COMPOSITE_LIST, [&](QDialog* list) {
        okAtFirst = Control(list, IDOK)->isEnabled();
        // New: Name from the field list, then literal text typed after it.
        OnDialog(IDC_DB_COMPOSITE_TEMPLATE, [&](QDialog* edit) {
            auto* fields = qobject_cast<QListWidget*>(Control(edit, IDC_DB_COMPOSITE_FIELDS));
            for (int i = 0; i < fields->count(); ++i)
                offered << fields->item(i)->text();
            fields->item(0)->setSelected(true);
            Press(edit, IDC_DB_COMPOSITE_INSERT);
            qobject_cast<QLineEdit*>(Control(edit, IDC_DB_COMPOSITE_TEMPLATE))->insert(" x");
            ok(edit);
        });
        Press(list, IDC_DB_COMPOSITE_NEW);
        // A template that names no field is refused; the dialog stays until Cancel.
        OnDialog(IDC_DB_COMPOSITE_TEMPLATE, [&](QDialog* bad) {
            qobject_cast<QLineEdit*>(Control(bad, IDC_DB_COMPOSITE_TEMPLATE))->setText("[Nowhere]");
            Press(bad, IDOK);
            EXPECT_TRUE(bad->isVisible());
            Press(bad, IDCANCEL);
        });
        Press(list, IDC_DB_COMPOSITE_NEW);
        okAfterNew = Control(list, IDOK)->isEnabled();
        ok(list);
    });
    frame->SendMessage(WM_COMMAND, ID_DB_COMPOSITE_FIELDS);
    EXPECT_EQ(offered, QStringList({"Name", "Count"}));
    EXPECT_FALSE(okAtFirst);
    EXPECT_TRUE(okAfterNew);
    EXPECT_FALSE(stuck);
    EXPECT_EQ(boxes.size(), 1u);
    ASSERT_EQ(doc->GetCompositeFields()->GetCount(), 1);
    EXPECT_EQ(doc->GetCompositeFields()->GetEntry(0)->GetTemplate(), "[Name] x");

    // Delete, then Cancel: the list is as it was.
    OnDialog(IDC_DB_COMPOSITE_LIST, [&](QDialog* list) {
        Press(list, IDC_DB_COMPOSITE_DELETE);
        EXPECT_EQ(qobject_cast<QListWidget*>(Control(list, IDC_DB_COMPOSITE_LIST))->count(), 0);
        Press(list, IDCANCEL);
    });
    frame->SendMessage(WM_COMMAND, ID_DB_COMPOSITE_FIELDS);
    ASSERT_EQ(doc->GetCompositeFields()->GetCount(), 1);

    // Leaving the table writes its settings; opening it again reads them.
    ASSERT_TRUE(doc->CommitSource());
    ASSERT_TRUE(doc->OpenTable("Items"));
    ASSERT_EQ(doc->GetCompositeFields()->GetCount(), 1);
    EXPECT_EQ(doc->GetCompositeFields()->GetEntry(0)->GetTemplate(), "[Name] x");
}
