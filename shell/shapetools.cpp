// The shape tools: rectangles, rounded rectangles, ellipses and frames by
// dragging, straight lines, polygons by clicking and freehand lines by dragging.
#include "document/label/layout_sheet.h"
#include "document/label/zvdoc.h"
#include "document/objects/polyobj.h"
#include "document/objects/rectobj.h"
#include "graphics/picture/frame_obj.h"
#include "platform/core/services.h"
#include "platform/framework/afxres.h"
#include "platform/framework/msgbox.h"
#include "shell/drawtools.h"
#include "shell/zvview.h"

#include <algorithm>
#include <cstdint>

namespace {

// MakeObject selects its new object alone, so the tail is that object while the drag lasts. An
// empty selection gives null.
CZvObj* LastSelected(CZvView* view) {
    CObList& sel = view->GetSelection();
    return sel.IsEmpty() ? nullptr : static_cast<CZvObj*>(sel.GetTail());
}

// The polygon being drawn. The pointer is only followed once the document's
// list is seen to hold it with the same creation number: an undo, a delete
// or closing the label may have destroyed it meanwhile.
struct PolyDrawing {
    CZvView* view = nullptr;
    CPolyObj* poly = nullptr;
    // A new object can be allocated at the address of a destroyed one, so the pointer alone does
    // not prove that it is still the same polygon.
    std::uint64_t serial = 0;
};
// The services own a single record that all views share, hence the view kept in it.
PolyDrawing& PolyInProgress() {
    return zv::CurrentServices().Own<PolyDrawing>();
}

} // namespace

// --- rectangles --------------------------------------------------------------------------------

CZvObj* CZvRectTool::MakeObject(CZvView* view, CPoint p) {
    CZvObj* o = nullptr;
    if (m_nId == ZV_TOOL_FRAME) {
        // A new frame takes the frame defaults (category, style, centre).
        o = new CFrameObj(CRect(p, p));
    } else {
        auto* r = new CRectObj(CRect(p, p));
        switch (m_nId) {
        case ZV_TOOL_ROUNDRECT:
            r->m_nShape = CRectObj::roundRectangle;
            break;
        case ZV_TOOL_ELLIPSE:
            r->m_nShape = CRectObj::ellipse;
            break;
        default:
            r->m_nShape = CRectObj::rectangle;
            break;
        }
        o = r;
    }
    // The object joins the document and the selection at once, with no size yet. Later handlers
    // find it again through LastSelected, so it has to be selected alone.
    view->GetDocument()->AddObject(o, TRUE, nullptr);
    view->SelectObj(o, FALSE);
    GetToolDragState().dragHandle = 8;
    return o;
}

void CZvRectTool::OnLButtonDown(CZvView* view, UINT flags, CPoint point) {
    if (!view->GetDocument())
        return;
    // The base class sets pressLabel, which the next line reads. MakeObject uses the document
    // without a check and relies on the test above.
    CZvTool::OnLButtonDown(view, flags, point);
    MakeObject(view, GetToolDragState().pressLabel);
}

void CZvRectTool::OnMouseMove(CZvView* view, UINT flags, CPoint point) {
    view->SetToolCursor(kCursorCreate);
    DragCreate(view, flags, point, 2);
}

void CZvRectTool::OnLButtonUp(CZvView* view, UINT flags, CPoint point) {
    // A click makes nothing: the object it started goes again.
    if (CWnd::GetCapture() == view && IsClick(point, GetToolDragState().pressClient)) {
        if (CZvObj* o = LastSelected(view))
            view->GetDocument()->RemoveObject(o, TRUE);
    }
    CZvTool::OnLButtonUp(view, flags, point);
}

void CZvRectTool::OnLButtonDblClk(CZvView* view, UINT flags, CPoint point) {
    CZvDoc* doc = view->GetDocument();
    if (!doc)
        return;
    // A double click makes an object that fills the label.
    if (view->GetSelection().IsEmpty()) {
        // The first click's object was removed on release, so the selection is usually empty and a
        // new press is played through. The release goes to the base class directly, because this
        // class's own OnLButtonUp would take it for a click and remove the object.
        OnLButtonDown(view, flags, point);
        CZvTool::OnLButtonUp(view, flags, point);
    }
    CZvObj* o = LastSelected(view);
    if (!o)
        return;
    RECT label;
    doc->GetLabelRect(nullptr, &label, TRUE);
    CRect r(label);
    const CLayoutSheet& layout = doc->GetLayout();
    // With automatic length the longer side sets the extent along the label: portrait, 500 wide
    // and 300 high becomes 500 high, while 500 by 800 stays as it is.
    if (layout.m_bAutoLength) {
        const int side = std::max(r.Width(), r.Height());
        if (layout.m_bPortrait)
            r.bottom = r.top + side;
        else
            r.right = r.left + side;
    }
    // Invalidated before and after the move, so that both the old and the new place are repainted.
    o->Invalidate(nullptr);
    o->MoveTo(r);
    // The object may be one that was selected before the double click, and so of another kind;
    // only a CRectObj has its roundness adjusted.
    if (auto* rect = dynamic_cast<CRectObj*>(o))
        rect->AdjustRoundness(TRUE);
    o->Invalidate(nullptr);
}

// --- lines -------------------------------------------------------------------------------------

CZvObj* CZvLineTool::MakeObject(CZvView* view, CPoint p) {
    auto* o = new CPolyObj(CRect(p, p));
    o->m_nKind = CPolyObj::line;
    view->GetDocument()->AddObject(o, TRUE, nullptr);
    view->SelectObj(o, FALSE);
    // The line starts with both its points: p = (100, 40) gives (100, 40) and (101, 40). The drag
    // handle is set to the last one, so the second point follows the pointer.
    o->AddPoint(p, view, FALSE);
    o->AddPoint(CPoint(p.x + 1, p.y), view, FALSE);
    GetToolDragState().dragHandle = o->GetHandleCount(ZV_TRACK_CREATE);
    return o;
}

void CZvLineTool::OnMouseMove(CZvView* view, UINT flags, CPoint point) {
    view->SetToolCursor(kCursorCreate);
    DragCreate(view, flags, point, 1);
}

// --- polygons and freehand lines ---------------------------------------------------------------

CPolyObj* CZvPolyTool::Drawing(CZvView* view) {
    const PolyDrawing& drawing = PolyInProgress();
    if (!drawing.poly || drawing.view != view)
        return nullptr;
    CZvDoc* doc = view->GetDocument();
    // The order of these tests matters: the pointer is looked up in the list first, and only a
    // pointer found there is dereferenced for its serial number.
    if (!doc || !doc->GetObjects().Find(drawing.poly) ||
        drawing.poly->GetCreationSerial() != drawing.serial)
        return nullptr;
    return drawing.poly;
}

void CZvPolyTool::Remember(CZvView* view, CPolyObj* poly) {
    PolyInProgress() = PolyDrawing{view, poly, poly->GetCreationSerial()};
}

void CZvPolyTool::Forget() {
    PolyInProgress() = PolyDrawing{};
}

// Ends a drawing whose polygon is gone or is no longer selected; a polygon that still exists stays
// in the document. A drawing that belongs to another view is left alone.
void CZvTool::ReleaseIfObjectGone(CZvView* view) {
    if (const PolyDrawing& drawing = PolyInProgress(); !drawing.poly || drawing.view != view)
        return;
    CPolyObj* poly = CZvPolyTool::Drawing(view);
    if (!poly || !view->IsSelected(poly)) {
        EndCapture(view);
        CZvPolyTool::Forget();
    }
}

// The last point always follows the pointer. A first click at A makes A and a moving point; a
// click at B leaves the moving point there as a vertex and adds the next one, so the count is then
// 3.
void CZvPolyTool::OnLButtonDown(CZvView* view, UINT flags, CPoint point) {
    CZvDoc* doc = view->GetDocument();
    if (!doc)
        return;
    ReleaseIfObjectGone(view);
    ToolDragState& s = GetToolDragState();
    // Saved before the base class overwrites pressLabel with the new press; Shift constrains the
    // angle from this earlier point.
    const CPoint previous = s.pressLabel;
    CZvTool::OnLButtonDown(view, flags, point);
    CPoint p = s.pressLabel;
    CPolyObj* poly = Drawing(view);
    if (poly) {
        if (flags & MK_SHIFT)
            ConstrainAngle(p, previous);
        // The constrained point is written back, so the next segment starts from it and not from
        // the raw press.
        s.pressLabel = p;
        const std::vector<POINT> points = poly->GetLabelPoints();
        if (!points.empty() && points.front().x == p.x && points.front().y == p.y) {
            // Back at the first point: the polygon is closed.
            const int left = poly->GetCount() - 1;
            // The moving point lies on the first vertex and is dropped. A, B, C and a click on A
            // give 4 points, of which 3 stay; a click on A straight after the first one leaves 1,
            // too few, and the object is removed.
            if (left < 2) {
                doc->RemoveObject(poly, TRUE);
            } else {
                poly->Invalidate(nullptr);
                poly->SetPointCount(left);
                poly->Invalidate(nullptr);
            }
            Forget();
            CZvTool::OnLButtonUp(view, flags, point);
            return;
        }
    } else {
        poly = new CPolyObj(CRect(p, p));
        poly->m_nKind = m_nId == ZV_TOOL_FREEHAND ? CPolyObj::polyline : CPolyObj::polygon;
        poly->AddPoint(p, view, FALSE);
        doc->AddObject(poly, TRUE, nullptr);
        view->SelectObj(poly, FALSE);
        Remember(view, poly);
    }
    // The point that followed the pointer stays as a vertex; a new one follows it.
    poly->AddPoint(CPoint(p.x + 1, p.y), view, FALSE);
    // Handles count from 1 and points from 0, so these two values name the same last point and
    // must change together.
    s.dragHandle = poly->GetCount();
    m_nMovingIndex = poly->GetCount() - 1;
}

void CZvPolyTool::OnMouseMove(CZvView* view, UINT flags, CPoint point) {
    view->SetToolCursor(m_nId == ZV_TOOL_FREEHAND ? kCursorFreehand : kCursorCreate);
    ReleaseIfObjectGone(view);
    CPolyObj* poly = Drawing(view);
    if (!poly || !(flags & MK_LBUTTON)) {
        DragCreate(view, flags, point, 1);
        return;
    }
    // Tested before a point is added, so the limit is not passed. Drawing and capture end before
    // the message box, which handles messages of its own while it is open.
    if (poly->GetCount() >= kMaxFreehandPoints) {
        EndDrawing(view);
        EndCapture(view);
        AfxMessageBox(IDS_FREEHAND_POINT_LIMIT, MB_OK | MB_ICONINFORMATION);
        return;
    }
    ToolDragState& s = GetToolDragState();
    CPoint p = point;
    view->ClientToLabel(p);
    poly->Invalidate(nullptr);
    poly->AddPoint(p, view, TRUE);
    poly->Invalidate(nullptr);
    s.dragHandle = poly->GetCount();
    // Press and last point move along with the line, so that each new stretch is measured from the
    // vertex just added.
    s.pressLabel = p;
    s.lastLabel = p;
    s.dragRect = poly->m_position;
    PostTrackInfo(view, point);
}

void CZvPolyTool::OnLButtonUp(CZvView* view, UINT flags, CPoint point) {
    // A freehand line ends with the button; a polygon waits for the next click.
    CPolyObj* poly = Drawing(view);
    // A polygon in progress passes neither test and does not reach the base class, so the press
    // stays open between clicks and the moving point can follow the pointer without the button.
    if (poly && poly->m_nKind == CPolyObj::polyline)
        OnLButtonDblClk(view, flags, point);
    else if (!poly)
        CZvTool::OnLButtonUp(view, flags, point);
}

void CZvPolyTool::OnLButtonDblClk(CZvView* view, UINT flags, CPoint point) {
    CZvTool::OnLButtonUp(view, flags, point);
    EndDrawing(view);
}

void CZvPolyTool::EndDrawing(CZvView* view) {
    // Must be fetched before Forget, which clears the record that Drawing reads.
    CPolyObj* poly = Drawing(view);
    Forget();
    if (!poly)
        return;
    const int n = poly->GetCount();
    if (n > 2) {
        // The double click's own press left a point on (or next to) the last vertex.
        const std::vector<POINT> pts = poly->GetLabelPoints();
        const POINT last = pts[n - 1], before = pts[n - 2];
        // The x + 1 is the offset at which OnLButtonDown places a new moving point: a double click
        // at (200, 80) leaves (200, 80) and (201, 80), and the second is dropped. The test for
        // more than two points keeps at least two.
        if ((last.x == before.x || last.x == before.x + 1) && last.y == before.y) {
            poly->Invalidate(nullptr);
            poly->SetPointCount(n - 1);
            poly->Invalidate(nullptr);
        }
    }
    // Two points enclose nothing, so whatever the tool was, the result becomes a line.
    if (poly->GetCount() == 2) {
        poly->m_nKind = CPolyObj::line;
        poly->Invalidate(nullptr);
    }
}

void CZvPolyTool::OnRButtonDown(CZvView* view, UINT flags, CPoint point) {
    ReleaseIfObjectGone(view);
    CPolyObj* poly = Drawing(view);
    if (!poly) {
        CZvTool::OnRButtonDown(view, flags, point);
        return;
    }
    ToolDragState& s = GetToolDragState();
    // Above 2 there is a vertex to take back besides the first one. With A, B and the moving point
    // the count drops from 3 to 2: B becomes the moving point and A the anchor.
    if (m_nId == ZV_TOOL_POLYGON && s.dragHandle > 2) {
        // Takes back the last vertex.
        poly->Invalidate(nullptr);
        poly->SetPointCount(m_nMovingIndex);
        s.dragHandle = poly->GetCount();
        m_nMovingIndex = poly->GetCount() - 1;
        const std::vector<POINT> pts = poly->GetLabelPoints();
        CPoint anchor = pts[std::max(poly->GetCount() - 2, 0)];
        // The label point must be stored before LabelToClient converts the anchor in place. Both
        // press points then name the vertex from which the open segment starts.
        s.pressLabel = anchor;
        view->LabelToClient(anchor);
        s.pressClient = anchor;
        DragCreate(view, 0, point, 0);
        return;
    }
    // Reached by the other tools, or when only the first vertex is fixed: the whole object goes.
    view->GetDocument()->RemoveObject(poly, TRUE);
    Forget();
    CZvTool::OnLButtonUp(view, flags, point);
}

void CZvPolyTool::OnCancel(CZvView* view) {
    // The polygon stays as drawn.
    CZvTool::OnLButtonUp(view, 0, GetToolDragState().pressClient);
    Forget();
}
