// The database side of the merge drop tests, in a unit of its own (the data
// layer's headers and the label document's cannot share one).
#pragma once

#include <QByteArray>

#include <string>
#include <utility>
#include <vector>

class CDocument;
class QWidget;

// A database file with the tables "alpha" (records a1, a2, a3) and "beta",
// both of the fields Name (text) and Count (long).
bool CreateFieldsDatabase(const std::string& path);
// The "Merge" payload of every field of the table, as the open database
// document's window drags it.
QByteArray FieldsPayload(CDocument* database, const std::string& path, const char* table);
// Opens the table in the database document's window, selects the columns
// by clicks on the grid's header (the first plain, the others with Ctrl) and
// drags the header of column `from` with the mouse. The drag's data is
// delivered to target as a drag-enter and a drop. Whether a drag started,
// and whether the target took the drop.
std::pair<bool, bool> DragColumnsOntoLabel(CDocument* database, const char* table,
                                           const std::vector<int>& selected, int from,
                                           QWidget* target);
