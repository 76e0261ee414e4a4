// The select tool: click and Shift/Ctrl-click selection, rubber band, moving
// (Ctrl copies) and resizing by handles. Every change goes through the
// document's undo recording, one step per drag.
#include "document/label/undo_history.h"
#include "document/label/zvdoc.h"
#include "document/objects/zvobj.h"
#include "platform/framework/afxres.h"
#include "shell/drawtools.h"
#include "shell/zvview.h"

namespace {

// Yields null for an empty list. The callers below make sure that the list holds something first,
// then use the result without a check.
CZvObj* First(CObList& list) {
    return list.IsEmpty() ? nullptr : static_cast<CZvObj*>(list.GetHead());
}

// The client rectangle in label units, normalised.
CRect ClientInLabel(CZvView* view) {
    CRect r;
    view->GetClientRect(&r);
    view->ClientRectToLabel(r);
    // OnMouseMove passes these edges to std::clamp, which is undefined when the low bound exceeds
    // the high one, so they must be in order whatever the mapping did to them.
    r.NormalizeRect();
    return r;
}

} // namespace

// Settles what the drag will be, in a fixed order: a handle of the selected object, then an object
// under the pointer, then the rubber band. OnMouseMove, OnLButtonUp and Click all go by the mode
// chosen here.
void CZvSelectTool::OnLButtonDown(CZvView* view, UINT flags, CPoint point) {
    CZvDoc* doc = view->GetDocument();
    if (!doc)
        return;
    CPoint p = point;
    view->ClientToLabel(p);
    m_mode = Mode::none;
    ToolDragState& s = GetToolDragState();
    CObList& sel = view->GetSelection();
    // Handles are tested only with exactly one object selected; with several, a press on one of
    // them is a move.
    if (sel.GetCount() == 1) {
        s.dragHandle = First(sel)->HitTest(p, view, TRUE);
        if (s.dragHandle)
            m_mode = Mode::resize;
    }
    if (m_mode == Mode::none) {
        // The selection is searched before the whole document, so a selected object that lies
        // under another one can still be dragged.
        CZvObj* o = doc->ObjectAtInList(p, &sel);
        if (!o)
            o = doc->ObjectAt(p);
        if (o) {
            m_mode = Mode::move;
            // Has to be read before SelectObj changes the selection. Click and OnLButtonDblClk use
            // it to tell a first click on an object from a repeated one.
            m_bWasSelected = view->IsSelected(o);
            if (!m_bWasSelected)
                view->SelectObj(o, (flags & (MK_SHIFT | MK_CONTROL)) != 0);
        }
    }
    if (m_mode == Mode::none)
        m_mode = Mode::rubberBand;
    // The base class records the press point in the shared drag state, and DrawFeedback measures
    // from that point, so the order matters.
    CZvTool::OnLButtonDown(view, flags, point);
    DrawFeedback(view, p.x, p.y);
}

// With the capture this follows a drag, without it only the cursor is chosen. No object changes
// during the drag: the point is kept in lastLabel, and FinishDrag applies it on release.
void CZvSelectTool::OnMouseMove(CZvView* view, UINT flags, CPoint point) {
    CPoint p = point;
    view->ClientToLabel(p);
    ToolDragState& s = GetToolDragState();
    CObList& sel = view->GetSelection();
    if (CWnd::GetCapture() == view) {
        DrawFeedback(view, s.lastLabel.x, s.lastLabel.y);
        if (m_mode == Mode::move) {
            // A move stops at the edge of the visible area: with a client rectangle from 0 to 800,
            // a pointer at 950 counts as 800.
            const CRect c = ClientInLabel(view);
            p.x = std::clamp<LONG>(p.x, c.left, c.right);
            p.y = std::clamp<LONG>(p.y, c.top, c.bottom);
            if (flags & MK_SHIFT)
                ConstrainAngle(p, s.pressLabel);
        } else if (m_mode == Mode::resize && !sel.IsEmpty() && (flags & MK_SHIFT)) {
            POINT c;
            First(sel)->ConstrainHandlePoint(c, s.dragHandle, p, ZV_TRACK_SELECT, s.boundsAtPress);
            p = c;
        }
        DrawFeedback(view, p.x, p.y);
        // Stored after the clamping and the Shift constraint, so that the release uses the point
        // the feedback showed and not the raw pointer position.
        s.lastLabel = p;
        if (m_mode == Mode::resize && !sel.IsEmpty())
            view->SetToolCursor(First(sel)->GetHandleCursor(s.dragHandle, ZV_TRACK_SELECT));
        else if (m_mode == Mode::move)
            view->SetToolCursor((flags & MK_CONTROL) ? kCursorCopy : kCursorMove);
        else
            view->SetToolCursor(0);
        return;
    }
    if (sel.GetCount() == 1) {
        if (int h = First(sel)->HitTest(p, view, TRUE)) {
            view->SetToolCursor(First(sel)->GetHandleCursor(h, ZV_TRACK_SELECT));
            return;
        }
    }
    CZvDoc* doc = view->GetDocument();
    view->SetToolCursor(doc && doc->ObjectAt(p) ? UINT(kCursorMove) : 0u);
}

void CZvSelectTool::OnLButtonUp(CZvView* view, UINT flags, CPoint point) {
    if (CWnd::GetCapture() != view) {
        CZvTool::OnLButtonUp(view, flags, point);
        return;
    }
    ToolDragState& s = GetToolDragState();
    DrawFeedback(view, s.lastLabel.x, s.lastLabel.y);
    CZvTool::OnLButtonUp(view, flags, point);
    // Press and release are compared in client coordinates. Both branches still need m_mode, which
    // is why it is reset only after them.
    if (IsClick(point, s.pressClient))
        Click(view, flags, point);
    else
        FinishDrag(view, flags);
    m_mode = Mode::none;
}

void CZvSelectTool::FinishDrag(CZvView* view, UINT flags) {
    CZvDoc* doc = view->GetDocument();
    if (!doc)
        return;
    ToolDragState& s = GetToolDragState();
    CObList& sel = view->GetSelection();
    // Every view repaints the objects at their old place.
    doc->UpdateAllViews(nullptr, ZV_HINT_LIST, &sel);
    const bool add = flags & (MK_SHIFT | MK_CONTROL);
    switch (m_mode) {
    case Mode::rubberBand: {
        CRect r(s.pressLabel, s.lastLabel);
        r.NormalizeRect();
        view->SelectInRect(r, add, (flags & MK_CONTROL) != 0);
        break;
    }
    case Mode::move: {
        const CSize by = s.lastLabel - s.pressLabel;
        // A drag that ends where it began leaves no undo step and does not mark the document as
        // modified.
        if (by == CSize(0, 0))
            break;
        // With Ctrl, copies stay where the selection was; the selection moves.
        // Copies and move are one undo step.
        UINT step = (flags & MK_CONTROL) ? UINT(IDS_UNDO_INSERT) : UINT(IDS_UNDO_MOVE);
        // The copies are cloned before anything moves, so they hold the old position. An object
        // whose Clone gives null is moved without leaving a copy.
        CObList copies;
        if (flags & MK_CONTROL) {
            for (POSITION p = sel.GetHeadPosition(); p;) {
                auto* o = static_cast<CZvObj*>(sel.GetNext(p));
                if (CZvObj* c = o->Clone())
                    copies.AddTail(c);
            }
        }
        // The old rectangles must be recorded before Offset below changes them. The step goes in
        // by address, so one variable serves the whole group and the copies after it.
        for (POSITION p = sel.GetHeadPosition(); p;)
            doc->RecordUndoGroup(static_cast<CZvObj*>(sel.GetNext(p)), UNDO_RECT, &step);
        for (POSITION p = copies.GetHeadPosition(); p;) {
            auto* c = static_cast<CZvObj*>(copies.GetNext(p));
            doc->AddObject(c, step != 0, nullptr);
            step = 0;
        }
        // The offset is the last point less the press point: a press at (100, 50) that ends at
        // (130, 40) moves each object by (30, -10).
        for (POSITION p = sel.GetHeadPosition(); p;)
            static_cast<CZvObj*>(sel.GetNext(p))->Offset(by.cx, by.cy);
        doc->SetModifiedFlag();
        break;
    }
    case Mode::resize: {
        UINT step = IDS_UNDO_SIZE;
        for (POSITION p = sel.GetHeadPosition(); p;) {
            auto* o = static_cast<CZvObj*>(sel.GetNext(p));
            doc->RecordUndoGroup(o, UNDO_CHANGED, &step);
            // Starts as the plain last point and is replaced only with Shift. The constraint works
            // from the bounds at the press, as the feedback did.
            POINT to = s.lastLabel;
            if (flags & MK_SHIFT)
                o->ConstrainHandlePoint(to, s.dragHandle, s.lastLabel, ZV_TRACK_SELECT,
                                        s.boundsAtPress);
            o->MoveHandleTo(s.dragHandle, to, ZV_TRACK_SELECT);
        }
        doc->SetModifiedFlag();
        break;
    }
    case Mode::none:
        break;
    }
    doc->UpdateAllViews(nullptr, ZV_HINT_LIST, &sel);
}

// Handles a press and release on nearly the same spot. A first click on an object needs nothing
// more, as the press has selected it; a click on a handle, in resize mode, does nothing either.
void CZvSelectTool::Click(CZvView* view, UINT flags, CPoint point) {
    CZvDoc* doc = view->GetDocument();
    if (!doc)
        return;
    CPoint p = point;
    view->ClientToLabel(p);
    if (m_mode == Mode::move) {
        if (!m_bWasSelected)
            return;
        if (flags & MK_CONTROL) {
            if (CZvObj* o = doc->ObjectAt(p))
                view->DeselectObj(o);
            return;
        }
        // Clicking a selected object again reaches the one beneath it.
        CZvObj* next = doc->NextObjectAt(p, &view->GetSelection(), TRUE, 0);
        // With no further object found, the one at the point is taken again.
        if (!next)
            next = doc->ObjectAt(p);
        view->SelectObj(next, (flags & MK_SHIFT) != 0);
    } else if (m_mode == Mode::rubberBand) {
        view->SelectObj(nullptr, (flags & MK_SHIFT) != 0);
    }
}

void CZvSelectTool::OnLButtonDblClk(CZvView* view, UINT flags, CPoint point) {
    CZvDoc* doc = view->GetDocument();
    if (!doc)
        return;
    CPoint p = point;
    view->ClientToLabel(p);
    CZvObj* o = doc->ObjectAt(p);
    if (flags & MK_SHIFT) {
        if (o)
            view->DeselectObj(o);
        return;
    }
    if (!o) {
        // A double click on the bare label opens the background's properties.
        RECT paper;
        doc->GetLabelRect(&paper, nullptr, TRUE);
        // Posted, not sent, so the command runs after this handler has returned. PtInRect leaves
        // out the right and bottom edges.
        if (CRect(paper).PtInRect(p))
            view->PostMessage(WM_COMMAND, ID_BACKGROUND_PROPERTIES);
        return;
    }
    const ToolDragState& s = GetToolDragState();
    // If the object was already selected at the press, the double click opens the next object at
    // this point; when there is none, the one found above stays.
    if (m_bWasSelected && IsClick(point, s.pressClient)) {
        if (CZvObj* next = doc->NextObjectAt(p, &view->GetSelection(), FALSE, 0)) {
            view->SelectObj(next, FALSE);
            o = next;
        }
    }
    // The state is recorded before OnOpen, which may edit the object in place. If OnOpen returns
    // false, the step is discarded again, so a cancelled dialog leaves nothing to undo.
    doc->RecordUndo(o, UNDO_CHANGED, IDS_UNDO_PROPERTIES);
    if (o->OnOpen(view)) {
        doc->SetModifiedFlag();
        doc->UpdateObjectViews(o);
    } else {
        doc->GetUndoHistory().DiscardUntil(IDS_UNDO_PROPERTIES);
    }
}

// Only works out dragRect and asks for a repaint; nothing is drawn here. A resize leaves dragRect
// as it is.
void CZvSelectTool::DrawFeedback(CZvView* view, int x, int y) {
    ToolDragState& s = GetToolDragState();
    switch (m_mode) {
    case Mode::rubberBand: {
        CRect r(s.pressLabel, CPoint(x, y));
        r.NormalizeRect();
        s.dragRect = r;
        break;
    }
    case Mode::move: {
        // Measured from the bounds at the press, so successive moves do not add up: bounds (10,
        // 10, 50, 40), press (20, 20) and pointer (25, 18) give (15, 8, 55, 38).
        CRect r = s.boundsAtPress;
        r.OffsetRect(x - s.pressLabel.x, y - s.pressLabel.y);
        s.dragRect = r;
        break;
    }
    default:
        break;
    }
    view->Invalidate(FALSE);
}
