// A label window of the editor started in the test process, with a label
// large enough for a few objects, helpers to add objects, run commands and
// read their enable state, and the saved bytes for undo and redo checks.
#pragma once

#include "editor_fixture.h"

#include "document/label/label_file.h"
#include "document/label/zvdoc.h"
#include "document/objects/rectobj.h"
#include "platform/framework/textconv.h"
#include "shell/childfrm.h"
#include "shell/tool.h"
#include "shell/zvview.h"

#include <QFile>

#include <vector>

class LabelEditingTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        BeforeStart();
        RegisterPrinter();
        ASSERT_TRUE(Start()) << (boxes.empty() ? std::string() : boxes.front());
        view = ActiveView();
        doc = ActiveDoc();
        ASSERT_NE(view, nullptr);
        CLayoutSheet& layout = doc->GetLayout();
        layout.m_bPortrait = FALSE;
        layout.m_bAutoLength = FALSE;
        layout.m_nWidth = labelWidth;
        layout.m_nLength = labelLength;
        view->UpdateScrollSizes();
        ActiveChild()->SetZoom(2000, 2000);
        Pump();
        CZvTool::SetCurrentId(ZV_TOOL_SELECT);
    }
    void TearDown() override {
        CZvTool::SetCurrentId(ZV_TOOL_SELECT);
        EditorTest::TearDown();
    }
    // Services a fixture sets for the editor before it starts.
    virtual void BeforeStart() {}
    CRectObj* AddRect(const CRect& r, CZvDoc* to = nullptr) {
        auto* o = new CRectObj(r);
        (to ? to : doc)->AddObject(o, FALSE, nullptr);
        return o;
    }
    QByteArray Saved(CZvDoc* of = nullptr) { return EditorTest::Saved(of ? of : doc); }
    void Undo() {
        doc->GetUndoHistory().Undo(1);
        doc->RefreshAfterUndo();
    }
    void Redo() {
        doc->GetUndoHistory().Redo(1);
        doc->RefreshAfterUndo();
    }
    // Undo gives back the bytes before, redo the bytes after.
    void ExpectUndoRedo(const QByteArray& before, const char* what = "") {
        const QByteArray after = Saved();
        EXPECT_NE(after, before) << what;
        Undo();
        EXPECT_EQ(Saved(), before) << what << ": undo";
        Redo();
        EXPECT_EQ(Saved(), after) << what << ": redo";
    }
    void Command(UINT id, CZvView* in = nullptr) { (in ? in : view)->SendMessage(WM_COMMAND, id); }
    // The state the menus and toolbars show for the command.
    CCmdUI State(UINT id, CZvView* in = nullptr) {
        CCmdUI ui;
        ui.m_nID = id;
        ui.DoUpdate(in ? in : view, TRUE);
        return ui;
    }
    void Select(const std::vector<CZvObj*>& objects) {
        view->SelectObj(nullptr, FALSE);
        for (CZvObj* o : objects)
            view->SelectObj(o, TRUE);
    }
    std::vector<CZvObj*> Objects(CZvDoc* of = nullptr) {
        std::vector<CZvObj*> out;
        CObList& list = (of ? of : doc)->GetObjects();
        for (POSITION p = list.GetHeadPosition(); p;)
            out.push_back(static_cast<CZvObj*>(list.GetNext(p)));
        return out;
    }
    std::vector<CZvObj*> Selection(CZvView* of = nullptr) {
        std::vector<CZvObj*> out;
        CObList& list = (of ? of : view)->GetSelection();
        for (POSITION p = list.GetHeadPosition(); p;)
            out.push_back(static_cast<CZvObj*>(list.GetNext(p)));
        return out;
    }
    // The command as a user gives it: one undo step that takes the label back
    // to the bytes before and forward to the bytes after.
    void ExpectOneStep(UINT id) {
        const QByteArray before = Saved();
        const int steps = doc->GetUndoHistory().GetUndoCount();
        Command(id);
        const QByteArray after = Saved();
        ASSERT_NE(after, before) << id;
        EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), steps + 1) << id;
        Command(ID_EDIT_UNDO);
        EXPECT_EQ(Saved(), before) << "undo " << id;
        Command(ID_EDIT_REDO);
        EXPECT_EQ(Saved(), after) << "redo " << id;
    }

    // The label's size in label units; a fixture may change them before SetUp.
    int labelWidth = 504, labelLength = 1800;
    CZvView* view = nullptr;
    CZvDoc* doc = nullptr;
};
