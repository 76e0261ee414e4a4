/*
 * Builds a two-table database and feeds its fields to a label window, either as payload bytes or
 * through a drag started by mouse events on the record grid. For the drag, DragColumnsOntoLabel
 * installs DeliverDrag as the drag runner, which hands the data to the target widget as a
 * drag-enter and a drop. The target and the two outcome flags pass through file-level variables,
 * since the runner receives only a widget and the data, so they must be set before the mouse
 * moves.
 */
#include "merge_drop_db.h"

#include "database/document/dbdocument.h"
#include "database/document/dbmergelink.h"
#include "database/document/dbmergepayload.h"
#include "database/window/dbmergedrag.h"
#include "database/window/dbrecordgrid.h"
#include "database/window/dbrecordview.h"
#include "document/objects/dbmerge.h"
#include "platform/dao/dao.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>

#include <memory>

namespace {
// Where the test's drag runner delivers the data, and what came of it.
QWidget* g_dragTarget = nullptr;
bool g_dragStarted = false;
bool g_dropped = false;

void DeliverDrag(QWidget*, QMimeData* data) {
    // The runner owns the data it is given, so it is freed on every return path; the two events
    // only borrow the pointer.
    std::unique_ptr<QMimeData> owned(data);
    g_dragStarted = true;
    if (!g_dragTarget)
        return;
    const QPoint at(30, 30);
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(at, actions, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(g_dragTarget, &enter);
    // A target that refuses the enter gets no drop, so the caller sees {true, false}: a drag
    // started, nothing was taken.
    if (!enter.isAccepted())
        return;
    QDropEvent drop(QPointF(at), actions, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(g_dragTarget, &drop);
    g_dropped = drop.isAccepted();
}
} // namespace

bool CreateFieldsDatabase(const std::string& path) {
    CDaoWorkspace ws;
    CDaoDatabase db(&ws);
    db.Create(path.c_str());
    for (const char* t : {"alpha", "beta"}) {
        CDaoTableDef td(&db);
        td.Create(t);
        td.CreateField("Name", dbText, 50);
        td.CreateField("Count", dbLong, 4);
        td.Append();
    }
    for (const char* row : {"'a1', 1", "'a2', 2", "'a3', 3"})
        db.Execute((std::string("INSERT INTO alpha VALUES (") + row + ")").c_str());
    db.Close();
    return true;
}

QByteArray FieldsPayload(CDocument* database, const std::string& path, const char* table) {
    auto* doc = dynamic_cast<CDBDocument*>(database);
    if (!doc)
        return QByteArray();
    CDBMergeList source;
    source.SetDatabasePath(path.c_str());
    source.SetTableName(table);
    if (!DBBuildFieldList(source, 0xFFFFFFFF))
        return QByteArray();
    const std::vector<BYTE> bytes = DBWriteMergePayload(*doc, source);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

std::pair<bool, bool> DragColumnsOntoLabel(CDocument* database, const char* table,
                                           const std::vector<int>& selected, int from,
                                           QWidget* target) {
    auto* doc = dynamic_cast<CDBDocument*>(database);
    if (!doc || !doc->OpenTable(table))
        return {false, false};
    CDBRecordView* view = nullptr;
    for (CView* v : doc->GetViews())
        if (auto* r = dynamic_cast<CDBRecordView*>(v))
            view = r;
    if (!view)
        return {false, false};
    view->ReloadRecords();
    CDBListCtrl* grid = view->GetListCtrl();
    QWidget* surface = qobject_cast<QAbstractScrollArea*>(grid->GetWidget())->viewport();
    // Gives the middle of a column's header in viewport coordinates: a column from 100 to 180 is
    // clicked at x = 140.
    auto header = [grid](int field) {
        const CRect r = grid->GetColumnRect(field);
        return QPoint(int(r.left + r.right) / 2, kDBGridHeaderHeight / 2);
    };
    for (size_t i = 0; i < selected.size(); ++i)
        QTest::mouseClick(surface, Qt::LeftButton, i ? Qt::ControlModifier : Qt::NoModifier,
                          header(selected[i]));
    g_dragTarget = target;
    g_dragStarted = g_dropped = false;
    DBSetDragRunner(&DeliverDrag);
    const QPoint start = header(from);
    const QPoint end = start + QPoint(0, 40);
    QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, start);
    // The move is built by hand so that it reports the left button as held, and it is sent at
    // once, so the runner has finished before the release below.
    QMouseEvent move(QEvent::MouseMove, end, surface->mapToGlobal(end), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &move);
    QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, end);
    // Taking the runner out and clearing the target keeps a later drag from reaching a widget that
    // may be gone.
    DBSetDragRunner(nullptr);
    g_dragTarget = nullptr;
    return {g_dragStarted, g_dropped};
}
