// Where a find step leaves the user: the cell editor open on the occurrence
// the document's find engine shows, with the found text selected. Shared by
// the find and replace dialogs and the record view's F3.
#pragma once

class CDBDocument;
class IDBRecordView;

// Nothing when the engine shows no occurrence in the current record.
void DBShowFoundText(CDBDocument* document, IDBRecordView* view);
