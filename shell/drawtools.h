// The select tool and the shape tools of the label view. One instance of each
// is made with the tool registry (tool.cpp).
#pragma once

#include "shell/tool.h"

#include <cstdint>

class CPolyObj;
class CZvDoc;
class CZvObj;

class CZvSelectTool : public CZvTool {
public:
    CZvSelectTool() : CZvTool(ZV_TOOL_SELECT) {}
    void OnLButtonDown(CZvView* view, UINT flags, CPoint point) override;
    void OnLButtonDblClk(CZvView* view, UINT flags, CPoint point) override;
    void OnLButtonUp(CZvView* view, UINT flags, CPoint point) override;
    void OnMouseMove(CZvView* view, UINT flags, CPoint point) override;
    void DrawFeedback(CZvView* view, int x, int y) override;

private:
    enum class Mode { none, rubberBand, move, resize };
    void FinishDrag(CZvView* view, UINT flags);
    void Click(CZvView* view, UINT flags, CPoint point);
    Mode m_mode = Mode::none;
    bool m_bWasSelected = false;
};

// Rectangles, rounded rectangles, ellipses and frames, made by dragging.
class CZvRectTool : public CZvTool {
public:
    explicit CZvRectTool(int id) : CZvTool(id) {}
    void OnLButtonDown(CZvView* view, UINT flags, CPoint point) override;
    void OnLButtonDblClk(CZvView* view, UINT flags, CPoint point) override;
    void OnLButtonUp(CZvView* view, UINT flags, CPoint point) override;
    void OnMouseMove(CZvView* view, UINT flags, CPoint point) override;

protected:
    // The new object at a label point; nullptr when none can be made.
    virtual CZvObj* MakeObject(CZvView* view, CPoint labelPoint);
};

// Straight lines.
class CZvLineTool : public CZvRectTool {
public:
    CZvLineTool() : CZvRectTool(ZV_TOOL_LINE) {}
    void OnLButtonDblClk(CZvView*, UINT, CPoint) override {}
    void OnMouseMove(CZvView* view, UINT flags, CPoint point) override;

protected:
    CZvObj* MakeObject(CZvView* view, CPoint labelPoint) override;
};

// Closed polygons clicked vertex by vertex, and freehand lines dragged.
class CZvPolyTool : public CZvTool {
public:
    // Freehand lines stop taking points here: a label record counts its
    // points in 16 bits.
    static constexpr int kMaxFreehandPoints = 0xFFFF;

    explicit CZvPolyTool(int id) : CZvTool(id) {}
    void OnLButtonDown(CZvView* view, UINT flags, CPoint point) override;
    void OnLButtonDblClk(CZvView* view, UINT flags, CPoint point) override;
    void OnLButtonUp(CZvView* view, UINT flags, CPoint point) override;
    void OnMouseMove(CZvView* view, UINT flags, CPoint point) override;
    void OnRButtonDown(CZvView* view, UINT flags, CPoint point) override;
    void OnCancel(CZvView* view) override;

    // The polygon being drawn in the view, or nullptr when there is none or
    // it has left the label (undo, delete, closing).
    static CPolyObj* Drawing(CZvView* view);
    static void Forget();

private:
    void EndDrawing(CZvView* view);
    static void Remember(CZvView* view, CPolyObj* poly);
    int m_nMovingIndex = 0;
};
