// Copy, cut and paste of the label view, and the drop of objects and pictures.
#include "shell/clipboard.h"

#include "database/document/dbmergepayload.h"
#include "document/label/label_view.h"
#include "document/label/native_payload.h"
#include "document/label/zvdoc.h"
#include "document/label/zvoleobj.h"
#include "document/objects/dbmerge.h"
#include "document/objects/zvobj.h"
#include "graphics/picture/image_import.h"
#include "graphics/picture/image_obj.h"
#include "platform/framework/clipboard.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/textconv.h"
#include "shell/viewcmds.h"
#include "shell/zvview.h"
#include "text/nativetext.h"
#include "text/textobj.h"

#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QStringList>
#include <QUrl>

#include <algorithm>

namespace {

// Casts without a check, so the lists handed to the helpers here must hold only CZvObj pointers.
CZvObj* Obj(CObject* o) {
    return static_cast<CZvObj*>(o);
}

// The union of the objects' normalized rectangles, in label units; an empty list gives the zero
// rectangle.
CRect ListBounds(const CObList& list) {
    CRect bounds(0, 0, 0, 0);
    for (POSITION p = list.GetHeadPosition(); p;) {
        CRect r = Obj(list.GetNext(p))->m_position;
        r.NormalizeRect();
        bounds.UnionRect(bounds, r);
    }
    return bounds;
}

// Shows a string resource as a warning, or the fixed English text when the resource cannot be
// loaded.
void Report(UINT id) {
    CString text;
    if (!text.LoadString(id))
        text = "The clipboard data could not be used.";
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

// The selection's picture at the view's zoom; refused beyond the bound.
bool SelectionPicture(CZvView* view, QImage& out, bool& tooLarge) {
    // Set before the first return, so a false result with tooLarge still false means that there is
    // no picture for some other reason than its size.
    tooLarge = false;
    CZvDoc* doc = view->GetDocument();
    RECT b;
    if (!doc || !view->GetSelectionBounds(b))
        return false;
    CRect bounds(b);
    bounds.InflateRect(1, 1);
    // 720 label units make an inch: mapping a square of that size to client pixels gives the
    // view's pixels per inch at its current zoom.
    RECT inch{0, 0, 720, 720};
    view->LabelRectToClient(inch);
    // At least 1, so a very small zoom cannot give a resolution of zero.
    const SIZE res{std::max<LONG>(1, inch.right - inch.left),
                   std::max<LONG>(1, inch.bottom - inch.top)};
    // Rounds up, so that a partly covered pixel still counts: 1000 units at 96 pixels per inch
    // give (96000 + 719) / 720 = 134, where plain division would give 133. The cast makes the
    // product 64 bits wide before the multiplication.
    const long long w = (static_cast<long long>(bounds.Width()) * res.cx + 719) / 720;
    const long long h = (static_cast<long long>(bounds.Height()) * res.cy + 719) / 720;
    // The sides are tested before the area, which has its own lower bound: 8192 by 8192 is exactly
    // 67108864 pixels and still passes, while 32767 by 2049 passes on its sides and fails on its
    // area.
    if (w > kMaxClipboardSide || h > kMaxClipboardSide || w * h > kMaxClipboardPixels) {
        tooLarge = true;
        return false;
    }
    return view->RenderToBitmap(&view->GetSelection(), bounds, res, doc->GetLayout().m_bMonochrome,
                                out);
}

} // namespace

// Each format is added independently: an empty native payload or a failed picture only leaves its
// own format out. The result depends on whether the source holds anything at the end.
BOOL BuildSelectionData(CZvView* view, COleDataSource& source) {
    CZvDoc* doc = view->GetDocument();
    CObList& sel = view->GetSelection();
    if (!doc || sel.IsEmpty())
        return FALSE;
    // sel refers to the view's own list, so the sort has to come before the payload is written
    // from it.
    view->SortSelection();
    const std::vector<BYTE> payload = WriteNativePayload(sel, doc);
    if (!payload.empty())
        source.CacheData(
            kNativeLabelFormat,
            QByteArray(reinterpret_cast<const char*>(payload.data()), qsizetype(payload.size())));
    // Text is offered for exactly one object that is not an OLE object; a larger selection goes
    // out as native data and a picture only.
    if (sel.GetCount() == 1 && !dynamic_cast<CZvOleObj*>(sel.GetHead())) {
        CString text;
        Obj(sel.GetHead())->GetText(text);
        if (!text.IsEmpty())
            source.CacheText(zvfw::ToQString(text));
    }
    // Only an oversized picture is reported. The formats cached before it stay on offer, and other
    // rendering failures are silent.
    QImage picture;
    bool tooLarge = false;
    if (SelectionPicture(view, picture, tooLarge))
        source.CacheImage(picture);
    else if (tooLarge)
        Report(IDS_CLIPBOARD_PICTURE_TOO_LARGE);
    return !source.IsEmpty();
}

// While a text is being edited in place, label objects and pictures are turned down even when the
// data holds them. Only the formats are looked at, not their contents.
BOOL CanPasteData(CZvView* view, const COleDataObject& data) {
    // Text edited in place takes its own records or plain text.
    if (view->GetEditedText())
        return data.IsDataAvailable(kNativeTextFormat) || data.HasText();
    return data.IsDataAvailable(kNativeLabelFormat) || CImageObj::CanPaste(data.GetMimeData());
}

// Native objects win when the data also holds a picture, as a copy made by BuildSelectionData
// usually does. Both branches read their data completely before the selection is cleared or an
// object is added.
BOOL PasteDataIntoView(CZvView* view, const COleDataObject& data, const POINT* atPoint) {
    CZvDoc* doc = view->GetDocument();
    if (!doc || !data.GetMimeData())
        return FALSE;
    // Taken now because the selection is cleared further down, while the placement of a paste
    // still depends on where it was.
    RECT oldRect{};
    view->GetSelectionBounds(oldRect);
    const CRect old(oldRect);

    if (data.IsDataAvailable(kNativeLabelFormat)) {
        const QByteArray bytes = data.GetData(kNativeLabelFormat);
        CObList read;
        if (!ReadNativePayload(reinterpret_cast<const BYTE*>(bytes.constData()),
                               std::size_t(bytes.size()), doc, read)) {
            Report(IDS_PASTE_UNREADABLE);
            return FALSE;
        }
        view->SelectObj(nullptr, FALSE);
        const CRect fresh = ListBounds(read);
        // The visible part of the view in label units, normalized because the intersections below
        // need ordered edges.
        CRect client;
        view->GetClientRect(&client);
        view->ClientRectToLabel(client);
        client.NormalizeRect();
        CPoint shift(0, 0);
        CRect meet;
        // A drop puts the common top-left corner of the objects on the point. A paste has two
        // cases of its own, and objects that fit neither are already in view and keep their stored
        // coordinates.
        if (atPoint) {
            shift = CPoint(atPoint->x - fresh.left, atPoint->y - fresh.top);
        } else if (meet.IntersectRect(client, old) && fresh.Size() == old.Size()) {
            // The old selection is in view and has the same size, as after copying it: the new
            // objects land 30 units further on both axes, so an old centre of (300, 200) gives
            // (330, 230). As the pasted objects become the selection, repeated pastes step on
            // along a diagonal.
            const CPoint from = fresh.CenterPoint(), to = old.CenterPoint();
            shift = CPoint(to.x - from.x + 30, to.y - from.y + 30);
        } else if (!meet.IntersectRect(client, fresh)) {
            // The objects would lie out of view, so they move to the top-left corner of the
            // visible part of the label, or of the window when no part of the label shows.
            RECT label{};
            doc->GetLabelRect(nullptr, &label, TRUE);
            CRect frame;
            if (!frame.IntersectRect(CRect(label), client))
                frame = client;
            shift = CPoint(frame.left - fresh.left, frame.top - fresh.top);
        }
        // The group makes one undo step of the whole paste, which is why the objects are added
        // with FALSE. The picture branch opens no group and passes TRUE for its single object.
        doc->GetUndoHistory().BeginGroup(IDS_UNDO_INSERT);
        for (POSITION p = read.GetHeadPosition(); p;) {
            CZvObj* o = Obj(read.GetNext(p));
            // Moved before it is handed over, so the document receives the object at its final
            // place.
            if (shift.x || shift.y)
                o->Offset(shift.x, shift.y);
            doc->AddObject(o, FALSE, nullptr);
        }
        view->AddListToSelection(read);
        doc->UpdateMergeFields(doc->GetFieldNameOption());
    } else if (CImageObj::CanPaste(data.GetMimeData())) {
        RECT r;
        view->GetDefaultInsertRect(r);
        // The image belongs to this function until AddObject takes it, so a failed read has to
        // delete it.
        auto* image = new CImageObj(CRect(r), 0);
        if (!image->PasteMimeData(data.GetMimeData())) {
            delete image;
            Report(IDS_PASTE_UNREADABLE);
            return FALSE;
        }
        view->SelectObj(nullptr, FALSE);
        if (atPoint) {
            // The offset is worked out from the position after the picture was read, not from the
            // default insertion rectangle.
            CRect at = image->m_position;
            image->Offset(atPoint->x - at.left, atPoint->y - at.top);
        }
        doc->AddObject(image, TRUE, nullptr);
        view->SelectObj(image, TRUE);
    } else {
        return FALSE;
    }
    doc->SetModifiedFlag();
    doc->UpdateAllViews(nullptr, ZV_HINT_LIST, nullptr);
    return TRUE;
}

// --- the Edit menu ------------------------------------------------------------------------------

BOOL CLabelCommands::Copy() {
    // Text edited in place copies its selected characters (the text tool's).
    if (m_pView->GetEditedText())
        return m_pView->CopyEditedText(FALSE);
    COleDataSource source;
    // With nothing to offer, this returns before SetClipboard and the clipboard keeps what it had.
    if (!BuildSelectionData(m_pView, source))
        return FALSE;
    source.SetClipboard();
    return TRUE;
}

void CLabelCommands::OnCopy() {
    Copy();
}

void CLabelCommands::OnCut() {
    // TRUE asks the text tool for a cut, where Copy passes FALSE; the selected objects are not
    // cleared in this case.
    if (m_pView->GetEditedText()) {
        m_pView->CopyEditedText(TRUE);
        return;
    }
    // What did not reach the clipboard is not taken away.
    if (Copy())
        OnClear();
}

void CLabelCommands::OnPaste() {
    CZvDoc* doc = Doc();
    COleDataObject data;
    if (!doc || !data.AttachClipboard())
        return;
    // The edited text fetches the clipboard's contents itself; data has only shown that the
    // clipboard could be attached.
    if (m_pView->GetEditedText()) {
        m_pView->PasteIntoEditedText();
        return;
    }
    PasteDataIntoView(m_pView, data, nullptr);
}

// Tests formats only, so an enabled Paste can still end in the message about unreadable data.
void CLabelCommands::OnUpdatePaste(CCmdUI* ui) {
    COleDataObject data;
    ui->Enable(Doc() && data.AttachClipboard() && CanPasteData(m_pView, data));
}

// --- dragging and dropping --------------------------------------------------------------------

BOOL DropPictureFiles(CZvView* view, const QStringList& paths, POINT clientPoint) {
    CZvDoc* doc = view->GetDocument();
    if (!doc)
        return FALSE;
    CPoint at(clientPoint);
    view->ClientToLabel(at);
    // Stays true until a file has become an object. It therefore opens the undo step with the
    // first object, lets later ones join it, and tells at the end whether anything was added.
    bool first = true;
    for (const QString& path : paths) {
        const std::string local = path.toStdString();
        // A file of no known picture type is passed over without a message.
        if (GetImageFileType(local.c_str()) < 0)
            continue;
        auto* image = new CImageObj(CRect(at, at), 0);
        const CString name = zvfw::FromLocalPath(local);
        if (!image->LoadFromFile(name.c_str(), doc)) {
            delete image;
            continue;
        }
        // The picture's centre, not its corner, goes to the point.
        CRect r = image->m_position;
        image->Offset(at.x - r.CenterPoint().x, at.y - r.CenterPoint().y);
        // Clearing the selection in each round leaves just the last picture selected.
        view->SelectObj(nullptr, FALSE);
        doc->AddObject(image, first, nullptr);
        first = false;
        view->SelectObj(image, TRUE);
        image->Invalidate(nullptr);
        // Reached only after a success, so skipped files leave no gap: with the second of three
        // files unreadable, the other two lie 0 and 30 units from the drop point.
        at.Offset(30, 30);
    }
    if (!first)
        doc->SetModifiedFlag();
    return !first;
}

BOOL DropMergeFields(CZvView* view, const QByteArray& payload) {
    CZvDoc* doc = view->GetDocument();
    ILabelDatabaseService* db = GetLabelDatabaseService();
    if (!doc || !db)
        return FALSE;
    // The payload names its database document by id and this program by its
    // instance; anything else (another process, a closed document, a payload
    // cut short) is refused before the label is touched.
    CDBMergeList source;
    if (!DBReadMergePayload(reinterpret_cast<const BYTE*>(payload.constData()),
                            size_t(payload.size()), source) ||
        source.GetFields().empty()) {
        Report(IDS_PASTE_UNREADABLE);
        return FALSE;
    }
    CDBMerge& merge = doc->GetMerge();
    // A source that does not fit the present link needs the user's consent. The old merge objects
    // go before the new source is added, and a refusal returns with the label unchanged.
    if (!db->CanAddSource(merge, source)) {
        if (db->AskReplace(merge) != IDOK)
            return FALSE;
        doc->RemoveMergeObjects();
    }
    if (!db->AddSource(merge, source))
        return FALSE;
    // The drop point is not used: the fields go to the insertion square and
    // on down a diagonal, as inserted fields do.
    if (doc->CreateMergeObjects(source, nullptr, view) <= 0) {
        db->CopyFrom(merge, source);
        return FALSE;
    }
    doc->SetModifiedFlag();
    doc->UpdateAllViews(nullptr, ZV_HINT_ALL, nullptr);
    return TRUE;
}

// True means that the event was dealt with, even when it was ignored. While dragging, only the
// formats are tested; the data is read at the drop, which can therefore still fail.
bool HandleViewDragEvent(CZvView* view, QEvent* e) {
    switch (e->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
        auto* de = static_cast<QDragMoveEvent*>(e);
        COleDataObject data(de->mimeData());
        const bool files = de->mimeData() && de->mimeData()->hasUrls();
        const bool fields = data.IsDataAvailable(DB_MERGE_FORMAT);
        const Qt::KeyboardModifiers mods = de->modifiers();
        if (!(files || fields || CanPasteData(view, data)) ||
            ((mods & Qt::ControlModifier) && (mods & Qt::ShiftModifier))) {
            de->ignore();
            return true;
        }
        // The action only informs the drag's source: the drop adds objects in either case and
        // removes none from where they came.
        de->setDropAction((mods & Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction);
        de->accept();
        return true;
    }
    case QEvent::DragLeave:
        return true;
    case QEvent::Drop: {
        auto* de = static_cast<QDropEvent*>(e);
        const QMimeData* mime = de->mimeData();
        const QPoint p = de->position().toPoint();
        const Qt::KeyboardModifiers mods = de->modifiers();
        if (!mime || ((mods & Qt::ControlModifier) && (mods & Qt::ShiftModifier))) {
            de->ignore();
            return true;
        }
        BOOL done = FALSE;
        // The order settles data with several formats: merge fields come first, then files, and a
        // picture that also carries URLs is loaded from its files.
        if (mime->hasFormat(DB_MERGE_FORMAT)) {
            done = DropMergeFields(view, mime->data(DB_MERGE_FORMAT));
        } else if (mime->hasUrls()) {
            // Only local files are kept. If none remain, DropPictureFiles gets an empty list,
            // returns FALSE, and the drop is ignored.
            QStringList paths;
            for (const QUrl& url : mime->urls())
                if (url.isLocalFile())
                    paths << url.toLocalFile();
            done = DropPictureFiles(view, paths, POINT{p.x(), p.y()});
        } else {
            CPoint at(p.x(), p.y());
            // PasteDataIntoView expects label units, while DropPictureFiles takes the client point
            // and converts it itself.
            view->ClientToLabel(at);
            done = PasteDataIntoView(view, COleDataObject(mime), &at);
        }
        if (done) {
            de->setDropAction((mods & Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction);
            de->accept();
        } else {
            de->ignore();
        }
        return true;
    }
    default:
        return false;
    }
}
