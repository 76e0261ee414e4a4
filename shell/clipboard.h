// The label view's clipboard and drop target. Objects travel in the native
// format (document/label/native_payload.h); other programs receive the one
// selected object's text as UTF-8 plain text and a picture of the selection
// as PNG. Text edited in place copies and pastes its own characters through
// the text tool (CZvView::CopyEditedText, PasteIntoEditedText: plain text and
// "ZV_NativeText").
#pragma once

#include "platform/core/geometry.h"
#include "platform/core/wintypes.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <QByteArray>
#include <QStringList>

class CZvView;
class CObList;
class COleDataSource;
class COleDataObject;
class QEvent;
class QImage;

// The largest picture of a selection offered to other programs (pixels).
constexpr long long kMaxClipboardPixels = 64ll * 1024 * 1024;
constexpr int kMaxClipboardSide = 32767;

// Fills the data source with the selection's formats; FALSE when there is
// nothing to offer.
BOOL BuildSelectionData(CZvView* view, COleDataSource& source);
// Pastes or drops data into the view: the native objects, else a picture.
// atPoint: a drop point (label units) the objects' top-left goes to; nullptr
// for a paste, which places them as a paste does. FALSE when nothing was
// taken; a refused payload is reported and changes nothing.
BOOL PasteDataIntoView(CZvView* view, const COleDataObject& data, const POINT* atPoint);
// Drags over the view and drops on it (Qt's drag events at the viewport);
// TRUE when the event was taken.
bool HandleViewDragEvent(CZvView* view, QEvent* event);
// Picture files dropped at a client point: one picture object each, placed
// on a diagonal from the point, the last one selected, one undo step. TRUE
// when at least one file became an object.
BOOL DropPictureFiles(CZvView* view, const QStringList& paths, POINT clientPoint);
// Database fields dropped in the "Merge" format: a payload of this program
// naming a live database document and its table becomes one merge-linked
// object per field (text, or a picture for binary fields) placed from the
// insertion square, selected, in one undo step. A link to another database
// or table is replaced only when the user agrees. A refused payload is
// reported and changes nothing. TRUE when objects were made.
BOOL DropMergeFields(CZvView* view, const QByteArray& payload);
// TRUE when the data holds something a paste or drop can take.
BOOL CanPasteData(CZvView* view, const COleDataObject& data);
