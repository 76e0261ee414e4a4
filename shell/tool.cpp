/*
 * Gives the drawing and text tools their common mouse and keyboard behaviour and keeps the record
 * of the drag in progress. A press stores the point in client and label coordinates, captures the
 * mouse and starts the auto-scroll timer; moves stretch the selected objects through DragCreate; a
 * release or cancel gives the capture back. Holding the capture is the test for a running drag
 * throughout. The tool instances and the current tool's id live in the services, so label windows
 * share them. Arrow keys bypass the drag and move or resize the selection directly.
 */
#include "shell/tool.h"

#include "document/label/zvdoc.h"
#include "document/objects/rectobj.h"
#include "document/objects/zvobj.h"
#include "platform/core/services.h"
#include "platform/framework/afxres.h"
#include "platform/framework/splitter.h"
#include "platform/gdi/gdidefs.h"
#include "platform/gdi/syscolors.h"
#include "shell/drawtools.h"
#include "shell/ruler.h"
#include "shell/texttool.h"
#include "shell/zvview.h"

#include <QGuiApplication>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {
// The tool in use in every label window.
struct CurrentTool {
    int id = 0;
};
// One instance of each tool, owned by the services and made on first use.
struct ToolSet {
    CZvSelectTool select;
    CZvLineTool line;
    CZvRectTool rect{ZV_TOOL_RECT};
    CZvRectTool roundRect{ZV_TOOL_ROUNDRECT};
    CZvRectTool ellipse{ZV_TOOL_ELLIPSE};
    CZvRectTool frame{ZV_TOOL_FRAME};
    CZvPolyTool polygon{ZV_TOOL_POLYGON};
    CZvPolyTool freehand{ZV_TOOL_FREEHAND};
    CZvTextTool text;

    // FindTool searches just this list, so a tool added to the set must be added here too, with
    // the array size raised.
    std::array<CZvTool*, 9> All() {
        return {&select, &line, &rect, &roundRect, &ellipse, &frame, &polygon, &freehand, &text};
    }
};

// Bit 14 of the key message flags tells that the key was already down, which marks auto-repeat.
bool KeyRepeats(UINT flags) {
    return (flags & 0x4000) != 0;
}
} // namespace

// A command that names no drawing tool selects the selection tool.
int ToolIdForCommand(UINT command) {
    switch (command) {
    case ID_TOOL_LINE:
        return ZV_TOOL_LINE;
    case ID_TOOL_RECT:
        return ZV_TOOL_RECT;
    case ID_TOOL_ROUNDRECT:
        return ZV_TOOL_ROUNDRECT;
    case ID_TOOL_ELLIPSE:
        return ZV_TOOL_ELLIPSE;
    case ID_TOOL_POLYGON:
        return ZV_TOOL_POLYGON;
    case ID_TOOL_FREEHAND:
        return ZV_TOOL_FREEHAND;
    case ID_TOOL_FRAME:
        return ZV_TOOL_FRAME;
    case ID_TOOL_TEXT:
        return ZV_TOOL_TEXT;
    default:
        return ZV_TOOL_SELECT;
    }
}

// One state serves all tools, which works because a single view holds the mouse capture at a time.
ToolDragState& GetToolDragState() {
    static ToolDragState state;
    return state;
}

CZvTool::CZvTool(int id) : m_nId(id) {}

CZvTool::~CZvTool() = default;

// Returns null for an id no tool has; AutoScroll checks for a missing tool before using it.
CZvTool* CZvTool::FindTool(int id) {
    for (CZvTool* tool : zv::CurrentServices().Own<ToolSet>().All())
        if (tool->m_nId == id)
            return tool;
    return nullptr;
}

int CZvTool::GetCurrentId() {
    return zv::CurrentServices().Own<CurrentTool>().id;
}

void CZvTool::SetCurrentId(int id) {
    zv::CurrentServices().Own<CurrentTool>().id = id;
}

void CZvTool::OnLButtonDown(CZvView* view, UINT flags, CPoint point) {
    ToolDragState& s = GetToolDragState();
    s.pressClient = point;
    s.lastClient = point;
    s.pressFlags = flags;
    CPoint p = point;
    view->ClientToLabel(p);
    s.pressLabel = p;
    s.lastLabel = p;
    RECT bounds;
    view->GetSelectionBounds(bounds);
    // The selection's bounds before the drag changes them, later handed to ConstrainHandlePoint as
    // its reference.
    s.boundsAtPress = bounds;
    s.dragRect = CRect(p, p);
    // The timer starts together with the capture, so a second press during a drag doesn't start it
    // again.
    if (CWnd::GetCapture() != view) {
        view->SetCapture();
        view->SetTimer(kAutoScrollTimer, kAutoScrollPeriodMs);
    }
}

// Does nothing unless this view has the capture, so a repeated release is harmless. The timer
// stops only once the capture was really given up.
void CZvTool::EndCapture(CZvView* view) {
    if (CWnd::GetCapture() == view && CWnd::ReleaseCapture())
        view->KillTimer(kAutoScrollTimer);
}

void CZvTool::OnLButtonUp(CZvView* view, UINT, CPoint) {
    EndCapture(view);
}

void CZvTool::OnMouseMove(CZvView* view, UINT, CPoint) {
    view->SetToolCursor(0);
}

// The right button breaks off a drag and is otherwise ignored. OnCancel is virtual, so a tool's
// own clean-up runs as well.
void CZvTool::OnRButtonDown(CZvView* view, UINT, CPoint) {
    if (CWnd::GetCapture() == view)
        OnCancel(view);
}

// The release is a virtual call made while the capture is still held, so the tool's own ending
// runs before EndCapture.
void CZvTool::OnCancel(CZvView* view) {
    // Ends the drag as a click at the press point.
    if (CWnd::GetCapture() == view)
        OnLButtonUp(view, MK_SHIFT, GetToolDragState().pressClient);
}

// With nothing selected, arrow keys are reported as unused and don't scroll; keys other than
// arrows go to the view's scrolling.
BOOL CZvTool::OnKeyDown(CZvView* view, UINT key, UINT, UINT flags) {
    switch (key) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
        if (view->GetSelection().IsEmpty())
            return FALSE;
        Nudge(view, key, flags);
        return TRUE;
    default:
        break;
    }
    const bool shift = QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
    return view->ScrollByKey(key, shift);
}

// Moves the selection by 5 units, or 20 with Ctrl. Shift resizes instead: Ctrl+Shift+Right moves
// the right edge by 20, and Up with Shift pulls the bottom edge up by 5.
void CZvTool::Nudge(CZvView* view, UINT key, UINT flags) {
    CZvDoc* doc = view->GetDocument();
    if (!doc)
        return;
    const Qt::KeyboardModifiers mods = QGuiApplication::keyboardModifiers();
    const int step = (mods & Qt::ControlModifier) ? 20 : 5;
    int dx = 0, dy = 0;
    switch (key) {
    case VK_LEFT:
        dx = -step;
        break;
    case VK_RIGHT:
        dx = step;
        break;
    case VK_UP:
        dy = -step;
        break;
    default:
        dy = step;
        break;
    }
    const bool resize = mods & Qt::ShiftModifier;
    // A held key is one undo step: only its first press is recorded.
    UINT step0 = KeyRepeats(flags) ? 0u : UINT(resize ? IDS_UNDO_SIZE : IDS_UNDO_MOVE);
    // step0 lives outside the loop and goes by address, so the objects moved by one press share it
    // while they are recorded.
    CObList& sel = view->GetSelection();
    for (POSITION p = sel.GetHeadPosition(); p;) {
        auto* o = static_cast<CZvObj*>(sel.GetNext(p));
        if (!KeyRepeats(flags))
            doc->RecordUndoGroup(o, resize ? UNDO_CHANGED : UNDO_RECT, &step0);
        // Invalidated before and after the change, so both the place it leaves and the one it
        // takes are repainted.
        o->Invalidate(nullptr);
        if (resize) {
            // The top left corner stays put; only the right and bottom edges follow the step.
            CRect r = o->m_position;
            r.right += dx;
            r.bottom += dy;
            o->MoveTo(r);
        } else {
            o->Offset(dx, dy);
        }
        o->Invalidate(nullptr);
    }
    doc->SetModifiedFlag();
}

// Tells the parent's rulers what to mark: the cursor position when no drag runs, the dragged
// rectangle otherwise. The messages carry pointers into the shared drag state, so that state must
// be up to date before this call.
void CZvTool::PostTrackInfo(CZvView* view, CPoint clientPoint) {
    CWnd* parent = view->GetParent();
    ToolDragState& s = GetToolDragState();
    if (CWnd::GetCapture() != view) {
        CPoint p = clientPoint;
        view->ClientToLabel(p);
        s.lastLabel = p;
        if (parent)
            parent->SendMessage(WM_RULER_CURSOR, 0, LPARAM(&s.lastLabel));
    } else if (parent) {
        parent->SendMessage(WM_RULER_TRACKRECT, WPARAM(view), LPARAM(&s.dragRect));
    }
}

// Snaps p to the horizontal, vertical or diagonal through o. From origin 0,0 the point 40,100
// becomes 0,100, as 100/40 is 2 in whole numbers; 60,100 becomes 60,60; 60,50 becomes 60,0, since
// a diagonal needs a longer side of at least 61.
void CZvTool::ConstrainAngle(POINT& p, POINT o) {
    const int dx = p.x - o.x, dy = p.y - o.y;
    const int ax = std::abs(dx), ay = std::abs(dy);
    if (ax + 10 < ay) {
        // The zero test must stay first, as it guards the division. The diagonal takes the shorter
        // distance for both axes and keeps the direction of the drag.
        if (dx != 0 && ay / ax < 2 && ay >= 61)
            p.y = dy < 1 ? o.y - ax : o.y + ax;
        else
            p.x = o.x;
    } else {
        // Also handles points up to 10 units steeper than the diagonal, so here the vertical
        // distance may be the larger: 100,105 becomes 105,105.
        if (dy != 0 && ax / ay < 2 && ax >= 61)
            p.x = dx > 0 ? o.x + ay : o.x - ay;
        else
            p.y = o.y;
    }
}

// Keeps the longer side and stretches the shorter to match, in its own direction: from 0,0 the
// point 30,-80 becomes 80,-80. A side of zero length grows to the negative side.
void CZvTool::ConstrainSquare(POINT& p, POINT o) {
    const int dx = p.x - o.x, dy = p.y - o.y;
    if (std::abs(dx) < std::abs(dy))
        p.x = o.x + (dx < 1 ? -std::abs(dy) : std::abs(dy));
    else
        p.y = o.y + (dy < 1 ? -std::abs(dx) : std::abs(dx));
}

// Half the system's double-click size is the limit, and at least 1: a size of 4 gives 2, so the
// points may differ by one pixel on each axis. The inner maximum keeps the limit from reaching 0,
// which no pair of points could pass.
BOOL CZvTool::IsClick(CPoint a, CPoint b) {
    const int w = std::max(2, GetSystemMetrics(SM_CXDOUBLECLK)) / 2;
    const int h = std::max(2, GetSystemMetrics(SM_CYDOUBLECLK)) / 2;
    return std::abs(a.x - b.x) < w && std::abs(a.y - b.y) < h;
}

// Constraint 1 snaps to angles and 2 to a square, both only with Shift; another value leaves the
// point free.
void CZvTool::DragCreate(CZvView* view, UINT flags, CPoint point, int constraint) {
    if (CWnd::GetCapture() != view)
        return;
    ToolDragState& s = GetToolDragState();
    CPoint p = point;
    view->ClientToLabel(p);
    if (flags & MK_SHIFT) {
        if (constraint == 1)
            ConstrainAngle(p, s.pressLabel);
        else if (constraint == 2)
            ConstrainSquare(p, s.pressLabel);
    }
    CZvDoc* doc = view->GetDocument();
    CObList& sel = view->GetSelection();
    for (POSITION pos = sel.GetHeadPosition(); pos;) {
        auto* o = static_cast<CZvObj*>(sel.GetNext(pos));
        if (flags & MK_SHIFT) {
            POINT c;
            // The object may correct the point further. The corrected point carries over to the
            // next object and into lastLabel.
            o->ConstrainHandlePoint(c, s.dragHandle, p, ZV_TRACK_CREATE, s.boundsAtPress);
            p = c;
        }
        if (s.dragHandle) {
            o->Invalidate(nullptr);
            if (o->MoveHandleTo(s.dragHandle, p, ZV_TRACK_CREATE) && doc)
                doc->SetModifiedFlag();
            o->Invalidate(nullptr);
        }
        // Updated even when no handle is dragged. With several objects the last one's position is
        // what the rulers get.
        s.dragRect = o->m_position;
        if (auto* r = dynamic_cast<CRectObj*>(o))
            r->AdjustRoundness(TRUE);
    }
    // Stores the constrained point, not the raw mouse point. PostTrackInfo leaves it alone during
    // a capture, and AutoScroll draws its feedback there.
    s.lastLabel = p;
    PostTrackInfo(view, point);
}

void CZvTool::AutoScroll(CZvView* view) {
    if (CWnd::GetCapture() != view)
        return;
    ToolDragState& s = GetToolDragState();
    CRect inner;
    view->GetClientRect(&inner);
    // The one-pixel margin lets a pointer on the window's very edge scroll: in a client area 200
    // wide, x = 0 scrolls left and x = 199 scrolls right.
    inner.DeflateRect(1, 1);
    const CPoint p = s.lastClient;
    int dx = 0, dy = 0;
    if (p.x < inner.left)
        dx = -1;
    else if (p.x >= inner.right)
        dx = 1;
    if (p.y < inner.top)
        dy = -1;
    else if (p.y >= inner.bottom)
        dy = 1;
    if (!dx && !dy)
        return;
    CZvTool* tool = GetCurrent();
    if (!tool)
        return;
    // The two feedback calls enclose the scroll and use the same label point; keep them paired.
    tool->DrawFeedback(view, s.lastLabel.x, s.lastLabel.y);
    view->ScrollByLines(dx, dy);
    tool->DrawFeedback(view, s.lastLabel.x, s.lastLabel.y);
    // Ctrl is not passed on: a scroll step never turns a move into a copy.
    UINT flags = MK_LBUTTON;
    if (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier)
        flags |= MK_SHIFT;
    // The client point is unchanged but now lies over another part of the label, so replaying the
    // move makes the drag follow the scroll.
    tool->OnMouseMove(view, flags, p);
}
