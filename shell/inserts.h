// The label view's insert commands and its context menu. Object kinds plug
// in by command (RegisterInsertKind): each insert makes the kind's object in
// the view's default insertion square (or centred on a drop point), runs the
// object's property sheet and adds it as one undo step when the user says OK.
#pragma once

#include "platform/core/geometry.h"
#include "platform/core/wintypes.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <vector>

class CZvObj;
class CZvView;

enum : UINT {
    ID_INSERT_DBFIELD = 32824,
};

// Inserts an embedded object of a class (16 bytes; nullptr: the class the
// user picks) centred on a client point (nullptr: the insertion square). No
// object servers exist on this system, so every creation fails the way a
// failed creation ends: the select tool is current, message 102 is shown and
// the label is left as it was. Answers FALSE.
BOOL InsertEmbeddedObject(CZvView* view, const unsigned char* classId, const POINT* clientPoint);

// Makes the kind's new object at a rectangle (label units); nullptr: none.
using InsertFactory = CZvObj* (*)(const RECT& rect);
// The kind an insert command makes (nullptr removes it). The barcode and the
// picture kinds (picture file ID_INSERT_PICTURE, clip art ID_INSERT_CLIPART) are
// registered by the editor;
// the other kinds register with their libraries. With sheetOutsideLabel the new
// object's sheet runs before the object belongs to the label (a kind whose
// sheet then edits the defaults for the next new object too); otherwise the
// sheet sees the label the object goes to.
void RegisterInsertKind(UINT command, InsertFactory factory, BOOL sheetOutsideLabel = FALSE);
InsertFactory FindInsertKind(UINT command);

// The insert: the select tool becomes current, the object is made in rect,
// its property sheet runs; on OK it is the only selected object and is added
// with one insert step. FALSE (nothing added) when no kind is registered or
// the sheet was cancelled.
BOOL InsertObjectInView(CZvView* view, UINT command, const RECT& rect);
// Enable state of an insert command in the view.
BOOL IsInsertEnabled(CZvView* view, UINT command);

// The entries of the context menu at a client point (commands, 0 for a
// separator), after the object under the point was selected; empty when the
// current tool has no context menu.
std::vector<UINT> PrepareContextMenu(CZvView* view, POINT clientPoint);
// Shows the context menu (WM_CONTEXTMENU): its commands reach the active
// view through the main window.
void ShowContextMenu(CZvView* view, POINT clientPoint, POINT screenPoint);
