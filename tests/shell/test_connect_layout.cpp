// A database window's "Link to a label" (44020) in the editor under the
// offscreen platform: the open table's fields go to the only label, or to
// the label the user picks when several are open; the user then chooses the
// fields and their kind. Without a label nothing happens.
#include "dialog_script.h"
#include "editor_fixture.h"

#include "document/label/zvdoc.h"
#include "document/objects/dbmerge.h"
#include "document/objects/zvobj.h"
#include "platform/framework/afxres.h"
#include "platform/framework/frame.h"
#include "platform/framework/winapp.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/mainfrm.h"
#include "shell/mergedlg.h"

#include <QListWidget>

// merge_insert_db.cpp: the data layer's side.
void MakeShopDatabase(const std::string& path);
bool SameDatabaseFile(const CString& a, const std::string& b);

namespace {

constexpr UINT kConnectLayout = ID_DB_CONNECT_LAYOUT;

class ConnectLayoutTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        RegisterPrinter();
        path = dir.filePath("shop.zvdb").toStdString();
        MakeShopDatabase(path);
    }
    // Opens the database window; its one table opens after the tree's delay.
    CMDIChildWnd* OpenDatabaseWindow() {
        EXPECT_NE(app->OpenDocumentFile(path.c_str()), nullptr);
        Pump(900);
        return Main()->MDIGetActive();
    }
    static bool Enabled(CMDIChildWnd* frame) {
        CCmdUI state;
        state.m_nID = kConnectLayout;
        state.DoUpdate(frame, TRUE);
        return state.m_bEnabled;
    }
    static std::vector<std::string> LinkedFields(CZvDoc* doc) {
        std::vector<std::string> names;
        const auto& sources = doc->GetMerge().GetSources();
        for (POSITION p = doc->GetObjects().GetHeadPosition(); p;) {
            auto* o = static_cast<CZvObj*>(doc->GetObjects().GetNext(p));
            if (o->HasMergeLink() && !sources.empty())
                names.emplace_back(sources.back().GetFieldName(o->m_pMergeField).str());
        }
        return names;
    }
    // The field dialog: the named fields chosen, then OK.
    static DialogScript::Handler ChooseFields(std::vector<QString> chosen) {
        return [chosen](QDialog* d) {
            auto* list =
                qobject_cast<QListWidget*>(DialogScript::Control(d, IDC_SELECT_MERGE_FIELDS));
            for (int i = 0; i < list->count(); ++i)
                list->item(i)->setSelected(
                    std::find(chosen.begin(), chosen.end(), list->item(i)->text()) != chosen.end());
            DialogScript::Press(d, IDOK);
        };
    }
    std::string path;
};

TEST_F(ConnectLayoutTest, WithoutALabelTheCommandIsOffAndDoesNothing) {
    ASSERT_TRUE(Start({path}));
    Pump(900);
    CMDIChildWnd* frame = Main()->MDIGetActive();
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(CountLabelDocuments(), 0);
    EXPECT_FALSE(Enabled(frame));
    DialogScript script({});
    frame->SendMessage(WM_COMMAND, kConnectLayout);
    Pump(100);
    EXPECT_TRUE(script.Seen().empty());
}

TEST_F(ConnectLayoutTest, TheOnlyLabelTakesTheChosenFieldsWithoutBeingAsked) {
    ASSERT_TRUE(Start());
    CZvDoc* label = ActiveDoc();
    ASSERT_NE(label, nullptr);
    CMDIChildWnd* frame = OpenDatabaseWindow();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(Enabled(frame));

    DialogScript script({{IDC_SELECT_MERGE_FIELDS, ChooseFields({"Name", "Count"})}});
    frame->SendMessage(WM_COMMAND, kConnectLayout);
    EXPECT_EQ(script.Seen(), std::vector<int>{IDC_SELECT_MERGE_FIELDS});
    EXPECT_EQ(label->GetMerge().GetTableName(), "Items");
    EXPECT_TRUE(SameDatabaseFile(label->GetMerge().GetDatabasePath(), path));
    EXPECT_EQ(LinkedFields(label), (std::vector<std::string>{"Name", "Count"}));
    // The database window stays where it was.
    EXPECT_EQ(Main()->MDIGetActive(), frame);
}

TEST_F(ConnectLayoutTest, SeveralLabelsAskWhichOneAndCancelChangesNothing) {
    ASSERT_TRUE(Start());
    CZvDoc* first = ActiveDoc();
    Main()->SendMessage(WM_COMMAND, ID_FILE_NEW);
    Pump();
    CZvDoc* second = ActiveDoc();
    ASSERT_NE(second, first);
    CMDIChildWnd* frame = OpenDatabaseWindow();
    ASSERT_EQ(CountLabelDocuments(), 2);

    // Cancel in the label list: neither label changes, no field dialog.
    {
        DialogScript script(
            {{IDC_SELECT_LAYOUT_LIST, [](QDialog* d) { DialogScript::Press(d, IDCANCEL); }}});
        frame->SendMessage(WM_COMMAND, kConnectLayout);
        EXPECT_EQ(script.Seen(), std::vector<int>{IDC_SELECT_LAYOUT_LIST});
    }
    EXPECT_TRUE(first->GetMerge().IsEmpty());
    EXPECT_TRUE(second->GetMerge().IsEmpty());

    // Both labels listed, OK only with a selection; the second one chosen.
    int listed = 0;
    bool okWithoutSelection = true;
    DialogScript script(
        {{IDC_SELECT_LAYOUT_LIST,
          [&](QDialog* d) {
              auto* list =
                  qobject_cast<QListWidget*>(DialogScript::Control(d, IDC_SELECT_LAYOUT_LIST));
              listed = list->count();
              okWithoutSelection = DialogScript::Control(d, IDOK)->isEnabled();
              for (int i = 0; i < list->count(); ++i)
                  if (list->item(i)->text().toStdString() == second->GetTitle().str())
                      list->setCurrentRow(i);
              DialogScript::Press(d, IDOK);
          }},
         {IDC_SELECT_MERGE_FIELDS, ChooseFields({"Name"})}});
    frame->SendMessage(WM_COMMAND, kConnectLayout);
    EXPECT_EQ(script.Seen(), (std::vector<int>{IDC_SELECT_LAYOUT_LIST, IDC_SELECT_MERGE_FIELDS}));
    EXPECT_EQ(listed, 2);
    EXPECT_FALSE(okWithoutSelection);
    EXPECT_TRUE(first->GetMerge().IsEmpty());
    EXPECT_EQ(LinkedFields(second), std::vector<std::string>{"Name"});
}

} // namespace
