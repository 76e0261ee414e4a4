// The "Merge" drag of a record view: the selected fields of the open table,
// dragged from the grid's column header onto a label. The payload is the
// database document's "Merge" record (dbmergepayload.h), which names the
// document by id and this program by its instance id.
#pragma once

#include "platform/core/wintypes.h"

#include <vector>

class CDBDocument;
class QMimeData;
class QWidget;

// The field types a label can take from a database (a type bit of 0x40EFF).
constexpr DWORD DB_MERGEABLE_TYPES = 0x40EFF;

// Whether the field (a column of the open table: the fields, then the
// composite fields) can be linked into a label.
BOOL DBIsMergeableColumn(CDBDocument& document, int column);
// The drag data for the mergeable ones of the columns, or null when none is.
// The caller owns the result.
QMimeData* DBMakeMergeDragData(CDBDocument& document, const std::vector<int>& columns);

// Runs a drag of data (which it takes over) from a source widget, allowing
// copy, move and link; returns when the drag has ended, whatever its outcome.
using DBDragRunner = void (*)(QWidget* source, QMimeData* data);
// The runner in force: the installed one (tests deliver the data to a target
// themselves), else the windowing system's drag loop.
struct DBDragRunnerSlot {
    using Value = DBDragRunner;
};
void DBSetDragRunner(DBDragRunner runner);
void DBRunDrag(QWidget* source, QMimeData* data);
