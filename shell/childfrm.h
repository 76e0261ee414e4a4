// CChildFrame: the label window. Its client is a ruler splitter of up to
// 2 x 2 label views; it keeps its own zoom, shows or hides the rulers and
// remembers the show state, ruler visibility and zoom new windows start with.
#pragma once

#include "platform/framework/frame.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/ruler.h"

// The defaults of new label windows (process-wide; read at start-up and
// written at exit).
struct LabelWindowDefaults {
    int showCmd = 3;
    BOOL rulers = TRUE;
    int zoomX = 1000;
    int zoomY = 1000;
};

class CChildFrame : public CMDIChildWnd {
    DECLARE_DYNCREATE(CChildFrame)
public:
    CChildFrame();

    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;
    void ActivateFrame(int nCmdShow = -1) override;

    // Sets this window's zoom (values of 0 or below are refused); the
    // defaults of new windows stay.
    void SetZoom(int zx, int zy);
    void GetZoom(int& zx, int& zy) const {
        zx = m_nZoomX;
        zy = m_nZoomY;
    }
    static void SetDefaultZoom(int zx, int zy);
    // After a layout change: a window at a zoom step keeps it; otherwise it
    // takes the printer-dot zoom. TRUE when the zoom changed.
    BOOL RefitZoom(int zx, int zy);
    BOOL AreRulersShown() const { return m_bRulers; }
    CRulerSplitWnd& GetSplitter() { return m_wndSplitter; }

    static LabelWindowDefaults& Defaults();
    static void LoadSettings();
    static void SaveSettings();

    // Commands.
    void OnViewRuler();
    void OnUpdateViewRuler(CCmdUI* pCmdUI);
    void OnViewZoom();
    void OnZoomPrinter();
    void OnZoomIn();
    void OnZoomOut();
    void OnUpdateZoomIn(CCmdUI* pCmdUI);
    void OnUpdateZoomOut(CCmdUI* pCmdUI);
    void OnSize(UINT nType, int cx, int cy);
    // This window became the active one: the label toolbar with its zoom.
    void OnMDIActivate(BOOL bActivate, CWnd* pActivate, CWnd* pDeactivate) override;

protected:
    DECLARE_MESSAGE_MAP()
    void ApplyUserZoom(int zx, int zy);

    CRulerSplitWnd m_wndSplitter;
    BOOL m_bRulers;
    int m_nZoomX;
    int m_nZoomY;
};
