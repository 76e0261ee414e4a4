// Database fields dragged from a database window onto a label window: the
// "Merge" payload becomes merge-linked objects in one undo step; a payload of
// another table asks before the link is replaced; payloads that name nothing
// live in this program are refused and change nothing.
#include "editing_fixture.h"

#include "merge_drop_db.h"

#include "database/document/dbmergepayload.h"
#include "document/label/zvdoctempl.h"
#include "document/objects/dbmerge.h"
#include "platform/framework/afxres.h"
#include "shell/clipboard.h"
#include "shell/docks/dbpanel_source.h"
#include "shell/docks/propdock.h"
#include "shell/mainfrm.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>

#include <cstring>

namespace {

class MergeDropTest : public LabelEditingTest {
protected:
    void SetUp() override {
        LabelEditingTest::SetUp();
        path = dir.filePath("fields.zvdb").toStdString();
        ASSERT_TRUE(CreateFieldsDatabase(path));
        ASSERT_NE(app->OpenDocumentFile(path.c_str()), nullptr);
        Pump(200);
        database = ActiveDatabaseDocument();
        ASSERT_NE(database, nullptr);
    }
    QByteArray Payload(const char* table) { return FieldsPayload(database, path, table); }
    // Drags the payload onto the label view and drops it; whether the drag
    // and the drop were accepted.
    std::pair<bool, bool> Drop(const QByteArray& payload) {
        QMimeData mime;
        mime.setData(DB_MERGE_FORMAT, payload);
        QWidget* port = qobject_cast<QAbstractScrollArea*>(view->GetWidget())->viewport();
        const QPoint at(30, 30);
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &mime,
                              Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(port, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &mime,
                        Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(port, &drop);
        return {enter.isAccepted(), drop.isAccepted()};
    }
    // The names of the fields the objects are linked to ("-" for none).
    std::vector<std::string> LinkedFieldNames() {
        std::vector<std::string> names;
        const auto& sources = doc->GetMerge().GetSources();
        for (CZvObj* o : Objects())
            names.push_back(o->HasMergeLink() && !sources.empty()
                                ? std::string(sources.back().GetFieldName(o->m_pMergeField))
                                : std::string("-"));
        return names;
    }

    std::string path;
    CDocument* database = nullptr;
};

TEST_F(MergeDropTest, FieldsBecomeLinkedObjectsInOneStep) {
    AddRect(CRect(400, 400, 450, 450));
    EXPECT_EQ(Drop(Payload("alpha")), std::make_pair(true, true));
    const std::vector<CZvObj*> objects = Objects();
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(doc->GetMerge().GetTableName(), "alpha");
    // Placed from the insertion square, 30 right and 90 down each, selected.
    RECT square{};
    view->GetDefaultInsertRect(square);
    EXPECT_EQ(objects[1]->m_position.TopLeft(), CPoint(square.left, square.top));
    EXPECT_EQ(objects[2]->m_position.TopLeft(), CPoint(square.left + 30, square.top + 90));
    EXPECT_EQ(Selection(), (std::vector<CZvObj*>{objects[1], objects[2]}));
    EXPECT_EQ(LinkedFieldNames(), (std::vector<std::string>{"-", "Name", "Count"}));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(boxes.empty());

    const QByteArray after = Saved();
    EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), 1);
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(Objects().size(), 1u);
    Command(ID_EDIT_REDO);
    EXPECT_EQ(Objects().size(), 3u);
    EXPECT_EQ(Saved(), after);
}

// The columns selected in the database window's grid, dragged by a selected
// column's header onto the label window: the fields become linked objects.
// A drag from a column that is not selected starts nothing.
TEST_F(MergeDropTest, ColumnsDraggedFromTheGridBecomeLinkedObjects) {
    QWidget* port = qobject_cast<QAbstractScrollArea*>(view->GetWidget())->viewport();
    EXPECT_EQ(DragColumnsOntoLabel(database, "alpha", {1}, 0, port), std::make_pair(false, false));
    EXPECT_TRUE(Objects().empty());

    EXPECT_EQ(DragColumnsOntoLabel(database, "alpha", {1, 0}, 0, port), std::make_pair(true, true));
    EXPECT_EQ(doc->GetMerge().GetTableName(), "alpha");
    EXPECT_EQ(LinkedFieldNames(), (std::vector<std::string>{"Name", "Count"}));
    EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), 1);
    EXPECT_TRUE(boxes.empty());

    // One column alone links one field.
    Command(ID_EDIT_UNDO);
    ASSERT_TRUE(Objects().empty());
    EXPECT_EQ(DragColumnsOntoLabel(database, "alpha", {1}, 1, port), std::make_pair(true, true));
    EXPECT_EQ(LinkedFieldNames(), (std::vector<std::string>{"Count"}));
}

TEST_F(MergeDropTest, AnotherTableAsksBeforeTheLinkIsReplaced) {
    ASSERT_EQ(Drop(Payload("alpha")), std::make_pair(true, true));
    ASSERT_EQ(Objects().size(), 2u);
    const QByteArray linked = Saved();

    // Cancel: the label keeps its link and its objects.
    answer = IDCANCEL;
    EXPECT_FALSE(Drop(Payload("beta")).second);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Saved(), linked);
    EXPECT_EQ(doc->GetMerge().GetTableName(), "alpha");

    // OK: the objects of the old link go, the new table's fields come.
    answer = IDOK;
    boxes.clear();
    EXPECT_EQ(Drop(Payload("beta")), std::make_pair(true, true));
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(doc->GetMerge().GetTableName(), "beta");
    EXPECT_EQ(LinkedFieldNames(), (std::vector<std::string>{"Name", "Count"}));
}

TEST_F(MergeDropTest, HostilePayloadsAreRefusedAndChangeNothing) {
    AddRect(CRect(10, 10, 60, 60));
    Select(Objects());
    const QByteArray good = Payload("alpha");
    auto patched = [&](int at, DWORD value) {
        QByteArray b = good;
        std::memcpy(b.data() + at, &value, sizeof value);
        return b;
    };
    QByteArray noTable = good;
    const qsizetype name = noTable.indexOf("alpha");
    ASSERT_GT(name, 0);
    noTable.replace(name, 5, "gamma");
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"cut short", good.left(good.size() / 2)},
        {"header only", good.left(18)},
        {"another program's instance", patched(6, 0x12345678)},
        {"a document id that names nothing", patched(14, 0xDEADBEEF)},
        {"a table the database does not have", noTable},
        {"bad magic", patched(0, 0)},
    };
    const QByteArray before = Saved();
    for (const auto& c : cases) {
        boxes.clear();
        EXPECT_FALSE(Drop(c.bytes).second) << c.what;
        EXPECT_EQ(Saved(), before) << c.what;
        EXPECT_EQ(Objects().size(), 1u) << c.what;
        EXPECT_EQ(Selection(), Objects()) << c.what;
        EXPECT_TRUE(doc->GetMerge().IsEmpty()) << c.what;
        EXPECT_EQ(boxes.size(), 1u) << c.what;
    }
    EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), 0);
}

TEST_F(MergeDropTest, RecordCommandsWalkTheLinkedRecords) {
    const UINT commands[] = {ID_RECORD_FIRST, ID_RECORD_LAST, ID_RECORD_NEXT, ID_RECORD_PREV};
    auto enabled = [&] {
        std::vector<bool> out;
        for (UINT id : commands)
            out.push_back(State(id).m_bEnabled != FALSE);
        return out;
    };
    // Nothing linked to a field: no record command.
    EXPECT_EQ(enabled(), std::vector<bool>(4, false));
    ASSERT_EQ(Drop(Payload("alpha")), std::make_pair(true, true));
    doc->GetZvTemplate()->SetShowFieldNames(FALSE);
    auto shown = [&] {
        CString text;
        Objects()[0]->GetText(text);
        return std::string(text);
    };
    long current = -1, count = -1;
    EXPECT_TRUE(doc->GetRecordPosition(current, count));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(shown(), "a1");
    EXPECT_EQ(enabled(), (std::vector<bool>{false, true, true, false}));

    const struct {
        UINT command;
        const char* text;
        long position;
        std::vector<bool> enabled; // first, last, next, previous
    } steps[] = {
        {ID_RECORD_NEXT, "a2", 1, {true, true, true, true}},
        {ID_RECORD_LAST, "a3", 2, {true, false, false, true}},
        {ID_RECORD_NEXT, "a3", 2, {true, false, false, true}}, // past the end: nothing
        {ID_RECORD_PREV, "a2", 1, {true, true, true, true}},
        {ID_RECORD_FIRST, "a1", 0, {false, true, true, false}},
        {ID_RECORD_PREV, "a1", 0, {false, true, true, false}},
    };
    for (const auto& s : steps) {
        Command(s.command);
        EXPECT_EQ(shown(), s.text) << s.command;
        doc->GetRecordPosition(current, count);
        EXPECT_EQ(current, s.position) << s.command;
        EXPECT_EQ(enabled(), s.enabled) << s.command;
    }

    // The database panel shows the position of the active window's records:
    // the database window's, then the label's.
    CPropertyDock* dock = Main()->GetPropertyDock();
    ASSERT_NE(dock, nullptr);
    if (!dock->Model().Shown(5))
        dock->TogglePanel(5, true);
    auto position = [&] {
        dock->Refresh();
        for (auto* l : dock->GetContentWidget()->findChildren<QLabel*>())
            if (l->property("ctrlId").toInt() == 8486)
                return l->isHidden() ? std::string() : l->text().toStdString();
        return std::string("no position");
    };
    Pump(900); // the database window opens its table after a delay
    EXPECT_EQ(position(), "1/3");
    Command(ID_RECORD_LAST);
    Main()->MDIActivate(view->GetParentFrame());
    Pump();
    ASSERT_EQ(ActiveDoc(), doc);
    EXPECT_EQ(position(), "3/3");
}

TEST(RecordPosition, NeverShowsBeyondTheCount) {
    const struct {
        long current, count;
        const char* text;
    } cases[] = {{0, 0, ""},        {3, 0, ""},     {0, 1, "1/1"}, {24, 25, "25/25"},
                 {30, 25, "25/25"}, {-1, 4, "0/4"}, {1, 4, "2/4"}};
    for (const auto& c : cases)
        EXPECT_EQ(RecordPositionText(c.current, c.count).toStdString(), c.text)
            << c.current << "/" << c.count;
}

} // namespace
