// Drawing tools: every mouse and key message of a label view goes to the
// current tool, found by its small integer id. One instance of each tool
// exists for the process; the current id is shared by all label views, and
// all tools share one drag state, the mouse capture and the autoscroll timer.
#pragma once

#include "platform/core/geometry.h"
#include "platform/core/wintypes.h"
#include "resources/zvuitext/zvuitext_ids.h"

class CZvView;

// Tool ids and the commands that choose them.
enum : int {
    ZV_TOOL_SELECT = 0,
    ZV_TOOL_LINE = 1,
    ZV_TOOL_RECT = 2,
    ZV_TOOL_ROUNDRECT = 3,
    ZV_TOOL_ELLIPSE = 4,
    ZV_TOOL_POLYGON = 5,
    ZV_TOOL_FREEHAND = 6,
    ZV_TOOL_FRAME = 7,
    ZV_TOOL_TEXT = 8,
};
// Pointer shapes of the tools (besides the objects' handle cursors).
enum : UINT {
    kCursorCreate = 250,
    kCursorMove = 252,
    kCursorCopy = 253,
    kCursorFreehand = 254,
    kCursorText = 255
};
// The view's timer that scrolls while a drag leaves the window.
constexpr UINT_PTR kAutoScrollTimer = 2;
constexpr UINT kAutoScrollPeriodMs = 160;

// The tool id a tool command chooses (0 for the select command and unknown ones).
int ToolIdForCommand(UINT command);

class CZvTool {
public:
    explicit CZvTool(int id);
    virtual ~CZvTool();
    CZvTool(const CZvTool&) = delete;
    CZvTool& operator=(const CZvTool&) = delete;

    int GetId() const { return m_nId; }
    // The tool with the id, or nullptr.
    static CZvTool* FindTool(int id);
    static int GetCurrentId();
    static void SetCurrentId(int id);
    static CZvTool* GetCurrent() { return FindTool(GetCurrentId()); }

    virtual void OnLButtonDown(CZvView* view, UINT flags, CPoint point);
    virtual void OnLButtonDblClk(CZvView*, UINT, CPoint) {}
    virtual void OnLButtonUp(CZvView* view, UINT flags, CPoint point);
    virtual void OnMouseMove(CZvView* view, UINT flags, CPoint point);
    virtual void OnRButtonDown(CZvView* view, UINT flags, CPoint point);
    virtual void OnCancel(CZvView* view);
    // Draws (or, drawn twice, erases) the drag feedback at a label point.
    virtual void DrawFeedback(CZvView*, int, int) {}
    virtual void OnChar(CZvView*, UINT, UINT, UINT) {}
    // Arrow keys nudge the selection; Page Up/Down, Home and End scroll the
    // view (vertically with Shift). TRUE when the key was used.
    virtual BOOL OnKeyDown(CZvView* view, UINT key, UINT repeat, UINT flags);
    virtual void OnKeyUp(CZvView*, UINT, UINT, UINT) {}
    // Tells the rulers where the pointer is (label units), or, during a drag,
    // the dragged rectangle.
    virtual void PostTrackInfo(CZvView* view, CPoint clientPoint);

    // Shift-constraints of a point against an origin (label units): to the
    // horizontal, vertical or diagonal, or to a square.
    static void ConstrainAngle(POINT& p, POINT origin);
    static void ConstrainSquare(POINT& p, POINT origin);
    // TRUE when two client points are close enough to count as one click.
    static BOOL IsClick(CPoint a, CPoint b);
    // Ends the capture and its autoscroll timer.
    static void EndCapture(CZvView* view);
    // Forgets a polygon being drawn that has left the view's selection.
    static void ReleaseIfObjectGone(CZvView* view);
    // One autoscroll step while the view holds the capture: scrolls by a line
    // toward the pointer when it lies outside the client area and lets the
    // tool follow it.
    static void AutoScroll(CZvView* view);

protected:
    // Moves the drag handle of the new object to the pointer (0: no
    // constraint, 1: angle, 2: square).
    void DragCreate(CZvView* view, UINT flags, CPoint point, int constraint);
    static void Nudge(CZvView* view, UINT key, UINT flags);
    int m_nId;
};

// The drag in progress, shared by all tools.
struct ToolDragState {
    CPoint pressClient; // press point, client pixels
    UINT pressFlags = 0;
    CPoint pressLabel; // press point, label units (polygons: last vertex)
    CPoint lastLabel;  // point of the last feedback
    CPoint lastClient; // the pointer at the last mouse message, client pixels
    UINT lastFlags = 0;
    CRect boundsAtPress; // selection bounds at the press
    CRect dragRect;      // reported to the rulers while dragging
    int dragHandle = 0;
};
ToolDragState& GetToolDragState();
