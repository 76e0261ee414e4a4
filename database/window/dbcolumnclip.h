// The column half of the record clipboard: whole fields of the open table
// copied, cut, cleared and pasted from the record grid. A copy names the
// fields by identity; a paste adds new fields at the end of the same table,
// filled from the copied fields record by record. A cut or clear takes the
// fields out of the record list and leaves them in the table until the
// document commits it (CDBDocument::RemoveFields), so that its undo and the
// paste of a cut lose nothing: a pasted cut field moves to the end of the
// table with its own values. AutoNumber, indexed, related and required
// fields are never removed. Every change leaves one undo step; a paste
// rebuilds the table in one transaction.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/wintypes.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <vector>

class CDBDocument;

// A table holds at most this many fields; a paste that would pass it does nothing.
constexpr int DB_MAX_TABLE_FIELDS = 255;
// The undo kinds of a structure change.
constexpr DWORD DBUNDO_COLUMNS_REMOVED = 2;
constexpr DWORD DBUNDO_COLUMNS_PASTED = 4;

// The kind of the block on the clipboard under the document's format
// (DBCLIP_*), 0 when there is none or it does not read.
DWORD DBClipboardBlockKind(const CDBDocument& document);
// Copies the fields (indexes of the open table) with their column widths.
BOOL DBCopyColumnsToClipboard(CDBDocument& document, const std::vector<int>& fields,
                              const std::vector<int>& widths);
// Removes the fields from the record list until the next commit (a cut puts
// them on the clipboard first); fields that cannot leave the table are named
// one by one and stay selected. FALSE when no field was removed.
BOOL DBRemoveColumns(CDBDocument& document, const std::vector<int>& fields,
                     const std::vector<int>& widths, BOOL cut);
// Pastes the clipboard's fields at the end of the open table; they are the
// selected columns afterwards. FALSE when nothing was pasted.
BOOL DBPasteColumnsFromClipboard(CDBDocument& document);
