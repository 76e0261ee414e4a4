#include "shell/tool.h"

#include "platform/framework/splitter.h"
#include "shell/ruler.h"
#include "shell/zvview.h"

#include <QGuiApplication>

#include <algorithm>
#include <vector>

namespace {
std::vector<CZvTool*>& Tools() {
    static std::vector<CZvTool*> tools;
    return tools;
}
int g_currentTool = 0;
// The default tool: selects nothing yet, but captures, releases and scrolls.
CZvTool g_defaultTool(0);
} // namespace

ToolDragState& GetToolDragState() {
    static ToolDragState state;
    return state;
}

CZvTool::CZvTool(int id) : m_nId(id) {
    Tools().push_back(this);
}

CZvTool::~CZvTool() {
    auto& t = Tools();
    t.erase(std::remove(t.begin(), t.end(), this), t.end());
}

CZvTool* CZvTool::FindTool(int id) {
    // The latest registration of an id wins, so a real tool replaces the default.
    auto& t = Tools();
    for (auto it = t.rbegin(); it != t.rend(); ++it)
        if ((*it)->m_nId == id)
            return *it;
    return nullptr;
}

int CZvTool::GetCurrentId() {
    return g_currentTool;
}

void CZvTool::SetCurrentId(int id) {
    g_currentTool = id;
}

void CZvTool::OnLButtonDown(CZvView* view, UINT flags, CPoint point) {
    view->SetCapture();
    GetToolDragState().pressClient = point;
    GetToolDragState().pressFlags = flags;
}

void CZvTool::OnLButtonUp(CZvView* view, UINT, CPoint) {
    if (CWnd::GetCapture() == view)
        CWnd::ReleaseCapture();
}

void CZvTool::OnMouseMove(CZvView*, UINT, CPoint) {}

void CZvTool::OnRButtonDown(CZvView* view, UINT, CPoint) {
    if (CWnd::GetCapture() == view)
        OnCancel(view);
}

void CZvTool::OnCancel(CZvView* view) {
    if (CWnd::GetCapture() == view)
        OnLButtonUp(view, MK_SHIFT, GetToolDragState().pressClient);
}

BOOL CZvTool::OnKeyDown(CZvView* view, UINT key, UINT, UINT) {
    const bool shift = QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
    return view->ScrollByKey(key, shift);
}

void CZvTool::PostTrackInfo(CZvView* view, CPoint clientPoint) {
    CPoint p = clientPoint;
    view->ClientToLabel(p);
    if (CWnd* parent = view->GetParent())
        parent->SendMessage(WM_RULER_CURSOR, 0, LPARAM(&p));
}
