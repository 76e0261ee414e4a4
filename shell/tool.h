// Drawing tools: every mouse and key message of a label view goes to the
// current tool, found by its small integer id. One instance of each tool
// exists for the process; the current id is shared by all label views.
// Until the shape and text tools exist, id 0 is a tool that selects nothing:
// it keeps the capture rules and the scrolling keys of every tool.
#pragma once

#include "platform/core/geometry.h"
#include "platform/core/wintypes.h"

class CZvView;

class CZvTool {
public:
    explicit CZvTool(int id);
    virtual ~CZvTool();
    CZvTool(const CZvTool&) = delete;
    CZvTool& operator=(const CZvTool&) = delete;

    int GetId() const { return m_nId; }
    // The registered tool with the id, or nullptr.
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
    virtual void OnChar(CZvView*, UINT, UINT, UINT) {}
    // Page Up/Down, Home and End scroll the view (vertically with Shift).
    // TRUE when the key was used.
    virtual BOOL OnKeyDown(CZvView* view, UINT key, UINT repeat, UINT flags);
    virtual void OnKeyUp(CZvView*, UINT, UINT, UINT) {}
    // Tells the rulers where the pointer is (label units), or that it left.
    virtual void PostTrackInfo(CZvView* view, CPoint clientPoint);

protected:
    int m_nId;
};

// The press point of the drag in progress (shared by all tools).
struct ToolDragState {
    CPoint pressClient;
    UINT pressFlags = 0;
};
ToolDragState& GetToolDragState();
