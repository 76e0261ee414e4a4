// The column half of the record clipboard: whole fields of the open table
// copied, cut, cleared and pasted from the record grid. A copy names the
// fields by identity; a paste adds new fields at the end of the same table,
// filled from the copied fields record by record. A cut keeps the removed
// fields' values for its paste, which is refused once the records have
// changed under them. Every change rebuilds the table in one transaction
// and leaves one undo step that takes it back.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/wintypes.h"

#include <vector>

class CDBDocument;

// "the selected fields"
constexpr UINT IDS_DB_SELECTED_FIELDS = 17609;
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
// Removes the fields from the open table (a cut puts them on the clipboard
// first). The record view shows the table again.
BOOL DBRemoveColumns(CDBDocument& document, const std::vector<int>& fields,
                     const std::vector<int>& widths, BOOL cut);
// Pastes the clipboard's fields at the end of the open table; they are the
// selected columns afterwards. FALSE when nothing was pasted.
BOOL DBPasteColumnsFromClipboard(CDBDocument& document);
