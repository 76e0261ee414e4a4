// The database panel's view of the active database window: its document and
// record position. Kept apart from the label's headers (the data layer's
// names and the label document's cannot meet in one unit).
#pragma once

class CDocument;

// The active database window's document, or null.
CDocument* ActiveDatabaseDocument();
// The document's 0-based current record and its record count; FALSE (both 0)
// when it is not a database document.
bool DatabaseRecordPosition(CDocument* document, long& current, long& count);
