// The label's attribute commands: line and fill (32843) and colours (32841)
// edited once and applied to every selected object as one undo step and to
// the defaults of new objects; cancelled, they change nothing.
#include "editing_fixture.h"

#include "document/objects/zvobj.h"
#include "platform/framework/afxres.h"
#include "shell/autotext.h"
#include "shell/inserts.h"
#include "shell/panelmsg.h"
#include "shell/profile.h"
#include "shell/propsheet/objproperty.h"
#include "shell/viewcmds.h"
#include "text/textobj.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

class AttributeCommandsTest : public LabelEditingTest {
protected:
    void TearDown() override {
        CZvObjProperty::SetRunHook(nullptr);
        LabelEditingTest::TearDown();
    }
};

TEST_F(AttributeCommandsTest, LineAndFillChangeEverySelectedObjectInOneStep) {
    std::vector<CZvObj*> shapes = {AddRect(CRect(10, 10, 100, 60)),
                                   AddRect(CRect(120, 10, 200, 60)),
                                   AddRect(CRect(10, 80, 100, 140))};
    Select(shapes);
    const LONG before = shapes[0]->m_pen.widthX;
    int runs = 0;
    CZvObjProperty::SetRunHook([&](CZvObjProperty& sheet) {
        ++runs;
        sheet.m_drawPage.m_model.SetWidthText("7");
        return IDOK;
    });
    ExpectOneStep(ID_OBJECT_LINE_FILL);
    EXPECT_EQ(runs, 1);
    for (CZvObj* o : Objects()) {
        EXPECT_NE(o->m_pen.widthX, before);
        EXPECT_EQ(o->m_pen.widthX, Objects()[0]->m_pen.widthX);
    }
    // New objects start with the width.
    CRectObj fresh(CRect(0, 0, 10, 10));
    EXPECT_EQ(fresh.m_pen.widthX, Objects()[0]->m_pen.widthX);

    // Cancel changes neither the objects nor the history.
    const QByteArray saved = Saved();
    const int steps = doc->GetUndoHistory().GetUndoCount();
    CZvObjProperty::SetRunHook([](CZvObjProperty& sheet) {
        sheet.m_drawPage.m_model.SetWidthText("2");
        return IDCANCEL;
    });
    Command(ID_OBJECT_LINE_FILL);
    EXPECT_EQ(Saved(), saved);
    EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), steps);
}

TEST_F(AttributeCommandsTest, ColoursAreRefusedOnAMonochromeLabel) {
    AddRect(CRect(10, 10, 100, 60));
    Select(Objects());
    const struct {
        BOOL mono;
        UINT id;
        BOOL enabled;
    } cases[] = {
        {FALSE, ID_OBJECT_COLORS, TRUE},
        {FALSE, ID_OBJECT_LINE_FILL, TRUE},
        {TRUE, ID_OBJECT_COLORS, FALSE},
        {TRUE, ID_OBJECT_LINE_FILL, TRUE},
    };
    for (const auto& c : cases) {
        doc->GetLayout().m_bMonochrome = c.mono;
        CCmdUI ui = State(c.id);
        EXPECT_EQ(ui.m_bEnabled, c.enabled) << c.id << " mono " << c.mono;
        // A command given anyway on a monochrome label opens no sheet.
        int runs = 0;
        CZvObjProperty::SetRunHook([&](CZvObjProperty&) {
            ++runs;
            return IDCANCEL;
        });
        Command(c.id);
        EXPECT_EQ(runs, c.enabled ? 1 : 0) << c.id << " mono " << c.mono;
    }
}

TEST_F(AttributeCommandsTest, EmbeddedObjectsFailCleanlyWithoutObjectServers) {
    AddRect(CRect(10, 10, 100, 60));
    Select(Objects());
    const QByteArray before = Saved();
    // The insert command, and a class posted by the object dock at a point and
    // in the insertion square: each says so and leaves the label as it was.
    CZvTool::SetCurrentId(ZV_TOOL_RECT);
    Command(ID_OLE_INSERT_NEW);
    EXPECT_EQ(CZvTool::GetCurrentId(), ZV_TOOL_SELECT);
    ZvClassIdMessage message;
    message.clsid[0] = 0x12;
    for (POINT at : {POINT{40, 40}, POINT{-1, -1}}) {
        message.dropPoint = at;
        ASSERT_TRUE(PostInsertClassId(view, message));
        Pump();
    }
    EXPECT_EQ(boxes.size(), 3u);
    EXPECT_EQ(Saved(), before);
    EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), 0);
    EXPECT_EQ(Objects().size(), 1u);
}

class AutoTextTest : public LabelEditingTest {
protected:
    CTextObj* AddText(const char* text, const CRect& r) {
        auto* t = new CTextObj(r);
        doc->AddObject(t, FALSE, nullptr);
        t->SetText(text, 0);
        return t;
    }
    int KindIndex(const AutoTextModel& m, WORD kind) {
        for (size_t i = 0; i < m.Kinds().size(); ++i)
            if (m.Kinds()[i].kind == kind)
                return int(i);
        return -1;
    }
};

TEST_F(AutoTextTest, WalksTheTextsFromTheTopAndRecordsOnlyChanges) {
    CTextObj* bottom = AddText("one", CRect(10, 10, 300, 60));
    AddRect(CRect(10, 70, 100, 120));
    CTextObj* middle = AddText("two", CRect(10, 130, 300, 180));
    CTextObj* top = AddText("three", CRect(10, 190, 300, 240));
    app->WriteProfileString("AutoFormat", "UserID3", "Shelf");
    AutoTextModel m(*doc, view, AutoFormatKinds(app.get()));
    // The table's kinds with names, then the user kinds that have one.
    ASSERT_GE(KindIndex(m, 1), 0);
    EXPECT_EQ(KindIndex(m, 50), -1);
    ASSERT_GE(KindIndex(m, 52), 0);
    EXPECT_EQ(std::string(m.Kinds()[size_t(KindIndex(m, 52))].name), "Shelf");

    ASSERT_TRUE(m.Open());
    EXPECT_EQ(m.Current(), top);
    EXPECT_EQ(std::string(m.Text()), "three");
    EXPECT_TRUE(m.HasNext());
    EXPECT_FALSE(m.HasPrevious());
    EXPECT_EQ(Selection(), (std::vector<CZvObj*>{top}));
    // Stepping away from an unchanged text records nothing.
    m.Step(true);
    EXPECT_EQ(m.Current(), middle);
    EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), 0);
    // Only the kind: one step, the text as it was.
    const QByteArray before = Saved();
    m.SetKindIndex(KindIndex(m, 1));
    m.Step(true);
    EXPECT_EQ(m.Current(), bottom);
    EXPECT_FALSE(m.HasNext());
    EXPECT_EQ(middle->m_wAutoKind, 1);
    EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), 1);
    CString text;
    middle->GetText(text);
    EXPECT_EQ(std::string(text), "two");
    // The text: one more step, undone to the bytes before.
    const QByteArray kindOnly = Saved();
    m.SetText("uno");
    m.Commit();
    bottom->GetText(text);
    EXPECT_EQ(std::string(text), "uno");
    EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), 2);
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(Saved(), kindOnly);
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(Saved(), before);

    // A selected text is where the palette starts.
    Select({bottom, AddRect(CRect(400, 10, 450, 50))});
    AutoTextModel again(*doc, view, AutoFormatKinds(app.get()));
    ASSERT_TRUE(again.Open());
    EXPECT_EQ(again.Current(), bottom);
}

TEST_F(AutoTextTest, TheCommandOpensThePaletteOnlyForEditableTexts) {
    int dialogs = 0;
    std::string okCaption;
    auto answer = [&](const char* typed) {
        QTimer::singleShot(50, [&, typed] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) {
                    ++dialogs;
                    QLineEdit* edit = nullptr;
                    for (QLineEdit* e : d->findChildren<QLineEdit*>())
                        if (e->property("ctrlId").toInt() == IDC_AUTO_TEXT)
                            edit = e;
                    if (edit && typed) {
                        edit->selectAll();
                        QTest::keyClicks(edit, typed);
                    }
                    for (QPushButton* b : d->findChildren<QPushButton*>())
                        if (b->property("ctrlId").toInt() == IDOK) {
                            okCaption = b->text().toStdString();
                            b->click();
                        }
                }
        });
    };
    // Only a rectangle: no palette.
    AddRect(CRect(10, 10, 100, 60));
    EXPECT_TRUE(State(ID_AUTO_FORMAT_TEXTS).m_bEnabled);
    answer(nullptr);
    Command(ID_AUTO_FORMAT_TEXTS);
    Pump(100);
    EXPECT_EQ(dialogs, 0);
    // A text: typed, then OK.
    CTextObj* t = AddText("draft", CRect(10, 100, 300, 150));
    CZvTool::SetCurrentId(ZV_TOOL_RECT);
    answer("final");
    Command(ID_AUTO_FORMAT_TEXTS);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(CZvTool::GetCurrentId(), ZV_TOOL_SELECT);
    CString text;
    t->GetText(text);
    EXPECT_EQ(std::string(text), "final");
    EXPECT_EQ(okCaption, "Apply");
    EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), 1);
    // It opens again where it was closed.
    RECT placed{};
    EXPECT_TRUE(GetProfileRect("Settings", "AutoTextPos", placed));
}

} // namespace
