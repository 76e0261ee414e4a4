// The label's attribute commands: line and fill (32843) and colours (32841)
// edited once and applied to every selected object as one undo step and to
// the defaults of new objects; cancelled, they change nothing.
#include "editing_fixture.h"

#include "document/objects/zvobj.h"
#include "platform/framework/afxres.h"
#include "shell/inserts.h"
#include "shell/panelmsg.h"
#include "shell/propsheet/objproperty.h"
#include "shell/viewcmds.h"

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

} // namespace
