// The label view's drawing tools driven by mouse and key events under the
// offscreen platform: selecting, moving, resizing, nudging, drawing every
// shape, polygons and freehand lines, and scrolling while a drag leaves the
// window. Every change must undo and redo to the same saved bytes.
#include "editor_fixture.h"

#include "document/label/label_file.h"
#include "document/label/zvdoc.h"
#include "document/objects/polyobj.h"
#include "document/objects/rectobj.h"
#include "platform/framework/textconv.h"
#include "shell/childfrm.h"
#include "shell/drawtools.h"
#include "shell/zvview.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

namespace {

QWidget* Viewport(CZvView* view) {
    return qobject_cast<QAbstractScrollArea*>(view->GetWidget())->viewport();
}

void Mouse(CZvView* view, QEvent::Type type, QPoint at, Qt::MouseButton button,
           Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* w = Viewport(view);
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, buttons, mods);
    QApplication::sendEvent(w, &e);
}

// A left-button drag from a to b through a few moves.
void Drag(CZvView* view, QPoint a, QPoint b, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    Mouse(view, QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton, mods);
    for (int i = 1; i <= 4; ++i)
        Mouse(view, QEvent::MouseMove, a + (b - a) * i / 4, Qt::NoButton, Qt::LeftButton, mods);
    Mouse(view, QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton, mods);
}

void Click(CZvView* view, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    Mouse(view, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, mods);
    Mouse(view, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, mods);
}

void DoubleClick(CZvView* view, QPoint at) {
    Click(view, at);
    Mouse(view, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    Mouse(view, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

// Sent as the window system would, so that the application's keyboard state
// follows the modifiers.
void Key(CZvView* view, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, bool repeat = false) {
    QTest::simulateEvent(view->GetWidget(), true, key, mods, QString(), repeat);
    if (!repeat)
        QTest::simulateEvent(view->GetWidget(), false, key, mods, QString(), false);
}

QPoint ToClient(CZvView* view, POINT label) {
    view->LabelToClient(label);
    return QPoint(label.x, label.y);
}

CPoint ToLabel(CZvView* view, QPoint client) {
    CPoint p(client.x(), client.y());
    view->ClientToLabel(p);
    return p;
}

QPoint Center(CZvView* view, const CRect& r) {
    return ToClient(view, r.CenterPoint());
}

} // namespace

class EditingTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        RegisterPrinter();
        ASSERT_TRUE(Start());
        view = ActiveView();
        doc = ActiveDoc();
        ASSERT_NE(view, nullptr);
        // Large enough that a pixel is a few label units and objects fit.
        CLayoutSheet& layout = doc->GetLayout();
        layout.m_bPortrait = FALSE;
        layout.m_bAutoLength = FALSE;
        layout.m_nWidth = 504;
        layout.m_nLength = 1800;
        view->UpdateScrollSizes();
        ActiveChild()->SetZoom(2000, 2000);
        Pump();
        CZvTool::SetCurrentId(ZV_TOOL_SELECT);
    }
    void TearDown() override {
        CZvTool::SetCurrentId(ZV_TOOL_SELECT);
        EditorTest::TearDown();
    }
    CRectObj* AddRect(const CRect& r) {
        auto* o = new CRectObj(r);
        doc->AddObject(o, FALSE, nullptr);
        return o;
    }
    QByteArray Saved() {
        const QString path = dir.filePath("saved.lbl");
        UINT message = 0;
        EXPECT_TRUE(SaveLabelFile(zvfw::FromQString(path), doc->GetContents(), &message));
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    void Undo() {
        doc->GetUndoHistory().Undo(1);
        doc->RefreshAfterUndo();
    }
    void Redo() {
        doc->GetUndoHistory().Redo(1);
        doc->RefreshAfterUndo();
    }
    // Undo gives back the bytes before, redo the bytes after.
    void ExpectUndoRedo(const QByteArray& before) {
        const QByteArray after = Saved();
        EXPECT_NE(after, before);
        Undo();
        EXPECT_EQ(Saved(), before) << "undo";
        Redo();
        EXPECT_EQ(Saved(), after) << "redo";
    }
    void Tool(UINT command) { view->SendMessage(WM_COMMAND, command); }

    CZvView* view = nullptr;
    CZvDoc* doc = nullptr;
};

TEST_F(EditingTest, ClicksShiftCtrlAndRubberBandSelect) {
    CRectObj* a = AddRect(CRect(72, 72, 216, 216));
    CRectObj* b = AddRect(CRect(360, 72, 504, 216));
    CRectObj* c = AddRect(CRect(648, 72, 792, 216));
    Click(view, Center(view, a->m_position));
    EXPECT_EQ(view->GetSelection().GetCount(), 1);
    EXPECT_TRUE(view->IsSelected(a));
    Click(view, Center(view, b->m_position), Qt::ShiftModifier);
    Click(view, Center(view, c->m_position), Qt::ControlModifier);
    EXPECT_EQ(view->GetSelection().GetCount(), 3);
    // A click on nothing clears; with Shift it keeps.
    Click(view, ToClient(view, CPoint(300, 400)), Qt::ShiftModifier);
    EXPECT_EQ(view->GetSelection().GetCount(), 3);
    Click(view, ToClient(view, CPoint(300, 400)));
    EXPECT_TRUE(view->GetSelection().IsEmpty());

    // A band around a and b selects exactly them.
    Drag(view, ToClient(view, CPoint(36, 36)), ToClient(view, CPoint(540, 300)));
    EXPECT_EQ(view->GetSelection().GetCount(), 2);
    EXPECT_TRUE(view->IsSelected(a) && view->IsSelected(b));
    // With Ctrl a band toggles what it holds: b goes, c comes.
    Drag(view, ToClient(view, CPoint(330, 36)), ToClient(view, CPoint(830, 300)),
         Qt::ControlModifier);
    EXPECT_TRUE(view->IsSelected(a));
    EXPECT_FALSE(view->IsSelected(b));
    EXPECT_TRUE(view->IsSelected(c));
    // Selecting changes no bytes and records no undo step.
    EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), 0);
}

TEST_F(EditingTest, DraggingMovesAndCtrlCopiesInOneUndoStep) {
    CRectObj* a = AddRect(CRect(72, 72, 216, 216));
    const QByteArray before = Saved();
    const QPoint from = Center(view, a->m_position);
    const QPoint to = from + QPoint(40, 25);
    const CSize by = ToLabel(view, to) - ToLabel(view, from);
    Drag(view, from, to);
    EXPECT_EQ(a->m_position, CRect(72, 72, 216, 216) + CPoint(by.cx, by.cy));
    EXPECT_TRUE(doc->IsModified());
    ExpectUndoRedo(before);

    // Ctrl at the release copies: the copy stays, the selection moves.
    const CRect at = a->m_position;
    const QByteArray beforeCopy = Saved();
    Drag(view, Center(view, at), Center(view, at) + QPoint(0, 30), Qt::ControlModifier);
    ASSERT_EQ(doc->GetObjects().GetCount(), 2);
    auto* copy = static_cast<CZvObj*>(doc->GetObjects().GetTail());
    EXPECT_NE(copy, a);
    EXPECT_EQ(copy->m_position, at);
    EXPECT_NE(a->m_position, at);
    ExpectUndoRedo(beforeCopy);
    Undo();
    EXPECT_EQ(doc->GetObjects().GetCount(), 1);
    EXPECT_EQ(a->m_position, at);
}

TEST_F(EditingTest, HandlesResizeAndShiftKeepsTheShape) {
    CRectObj* a = AddRect(CRect(72, 72, 360, 216)); // 2:1
    Click(view, Center(view, a->m_position));
    ASSERT_TRUE(view->IsSelected(a));
    const QByteArray before = Saved();
    const QPoint corner = ToClient(view, CPoint(360, 216));
    const QPoint to = corner + QPoint(30, 5);
    Drag(view, corner, to);
    const CPoint end = ToLabel(view, to);
    EXPECT_EQ(a->m_position, CRect(72, 72, end.x, end.y));
    ExpectUndoRedo(before);

    // With Shift the corner follows the rectangle's proportions at the press.
    const CRect start = a->m_position;
    const QByteArray beforeShift = Saved();
    const QPoint c2 = ToClient(view, start.BottomRight());
    Drag(view, c2, c2 + QPoint(40, 0), Qt::ShiftModifier);
    const double was = double(start.Width()) / start.Height();
    const double now = double(a->m_position.Width()) / a->m_position.Height();
    EXPECT_NEAR(now, was, 0.05);
    EXPECT_GT(a->m_position.Width(), start.Width());
    EXPECT_EQ(a->m_position.TopLeft(), start.TopLeft());
    ExpectUndoRedo(beforeShift);
}

TEST_F(EditingTest, ArrowKeysNudgeAndAHeldKeyIsOneUndoStep) {
    CRectObj* a = AddRect(CRect(100, 100, 200, 200));
    Click(view, Center(view, a->m_position));
    const QByteArray before = Saved();
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        CRect expect;
    } cases[] = {
        {Qt::Key_Right, Qt::NoModifier, CRect(105, 100, 205, 200)},
        {Qt::Key_Up, Qt::NoModifier, CRect(105, 95, 205, 195)},
        {Qt::Key_Left, Qt::ControlModifier, CRect(85, 95, 185, 195)},
        {Qt::Key_Down, Qt::ShiftModifier, CRect(85, 95, 185, 200)},
        {Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier, CRect(85, 95, 205, 200)},
    };
    for (const Case& c : cases) {
        Key(view, c.key, c.mods);
        EXPECT_EQ(a->m_position, c.expect) << c.key;
    }
    EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), 5);
    for (int i = 0; i < 5; ++i)
        Undo();
    EXPECT_EQ(Saved(), before);
    for (int i = 0; i < 5; ++i)
        Redo();
    EXPECT_EQ(a->m_position, CRect(85, 95, 205, 200));

    // Ctrl held down: 20 units a repeat, one step for the whole press.
    const QByteArray beforeHeld = Saved();
    const int steps = doc->GetUndoHistory().GetUndoCount();
    Key(view, Qt::Key_Down, Qt::ControlModifier);
    for (int i = 0; i < 3; ++i)
        Key(view, Qt::Key_Down, Qt::ControlModifier, true);
    EXPECT_EQ(a->m_position.top, 95 + 80);
    EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), steps + 1);
    Undo();
    EXPECT_EQ(Saved(), beforeHeld);
}
