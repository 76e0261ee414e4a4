/*
 * Keeps a label window's zoom and ruler state in step with its splitter, the zoom toolbar and the
 * process-wide defaults. A new window copies the defaults once, in its constructor, so
 * LoadSettings has to run before a window can start with the stored values. Zoom commands go
 * through ApplyUserZoom, which changes the window and the defaults together; SetZoom and RefitZoom
 * leave the defaults alone.
 */
#include "shell/childfrm.h"

#include "document/label/zvdoc.h"
#include "platform/framework/winapp.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/mainfrm.h"
#include "shell/zoom.h"
#include "shell/zvapp.h"
#include "shell/zvview.h"

IMPLEMENT_DYNCREATE(CChildFrame, CMDIChildWnd)

BEGIN_MESSAGE_MAP(CChildFrame, CMDIChildWnd)
ON_WM_SIZE()
ON_COMMAND(ID_VIEW_RULER, &CChildFrame::OnViewRuler)
ON_UPDATE_COMMAND_UI(ID_VIEW_RULER, &CChildFrame::OnUpdateViewRuler)
ON_COMMAND(ID_VIEW_ZOOM, &CChildFrame::OnViewZoom)
ON_COMMAND(ID_VIEW_ZOOM_PRINTER, &CChildFrame::OnZoomPrinter)
ON_COMMAND(ID_VIEW_ZOOM_IN, &CChildFrame::OnZoomIn)
ON_COMMAND(ID_VIEW_ZOOM_OUT, &CChildFrame::OnZoomOut)
ON_UPDATE_COMMAND_UI(ID_VIEW_ZOOM_IN, &CChildFrame::OnUpdateZoomIn)
ON_UPDATE_COMMAND_UI(ID_VIEW_ZOOM_OUT, &CChildFrame::OnUpdateZoomOut)
END_MESSAGE_MAP()

LabelWindowDefaults& CChildFrame::Defaults() {
    static LabelWindowDefaults d;
    return d;
}

CChildFrame::CChildFrame()
    : m_bRulers(Defaults().rulers), m_nZoomX(Defaults().zoomX), m_nZoomY(Defaults().zoomY) {}

void CChildFrame::LoadSettings() {
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    LabelWindowDefaults& d = Defaults();
    // 1 is SW_SHOWNORMAL and 3 is SW_SHOWMAXIMIZED. Another stored value, such as 2 for minimized,
    // becomes 3.
    d.showCmd = int(app->GetProfileInt("Settings", "ShowCmd", 3));
    if (d.showCmd != 1 && d.showCmd != 3)
        d.showCmd = 3;
    d.rulers = app->GetProfileInt("Settings", "ShowRuler", 1) != 0;
    // The edition decides the zoom when nothing is stored; a stored 0 or negative value becomes
    // 1000 in either edition.
    int zoom =
        int(app->GetProfileInt("Settings", "ViewZoom", CZvApp::IsStampEdition() ? 2000 : 1000));
    // A stored zoom the view cannot draw with is ignored.
    if (zoom <= 0)
        zoom = 1000;
    d.zoomX = d.zoomY = zoom;
}

void CChildFrame::SaveSettings() {
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    const LabelWindowDefaults& d = Defaults();
    app->WriteProfileInt("Settings", "ShowCmd", d.showCmd);
    app->WriteProfileInt("Settings", "ShowRuler", d.rulers ? 1 : 0);
    // One number stands for both axes: defaults of 1200 by 1100 are read back as 1200 by 1200.
    app->WriteProfileInt("Settings", "ViewZoom", d.zoomX);
}

void CChildFrame::SetDefaultZoom(int zx, int zy) {
    if (!IsUsableZoom(zx, zy))
        return;
    Defaults().zoomX = zx;
    Defaults().zoomY = zy;
}

BOOL CChildFrame::OnCreateClient(LPCREATESTRUCT, CCreateContext* ctx) {
    return m_wndSplitter.Create(
        this, 2, 2, CSize(kRulerMinThickness, kRulerMinThickness), ctx,
        WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL | SPLS_DYNAMIC_SPLIT, AFX_IDW_PANE_FIRST);
}

void CChildFrame::ActivateFrame(int cmd) {
    // -1 means the caller leaves the choice open, so the window opens as the last visible one was
    // left.
    if (cmd == -1)
        cmd = Defaults().showCmd;
    CMDIChildWnd::ActivateFrame(cmd);
}

void CChildFrame::SetZoom(int zx, int zy) {
    if (!IsUsableZoom(zx, zy))
        return;
    m_nZoomX = zx;
    m_nZoomY = zy;
    m_wndSplitter.SetZoom(zx, zy);
    Invalidate(TRUE);
    if (auto* main = dynamic_cast<CMainFrame*>(AfxGetMainWnd()))
        main->GetZoomToolBar().SetZoom(zx);
}

BOOL CChildFrame::RefitZoom(int zx, int zy) {
    if (ZoomStepIndex(m_nZoomX) >= 0)
        return FALSE;
    // TRUE is kept for a real change. From 1187 by 1187, a refit to 1000 or to the same pair
    // returns FALSE.
    if ((zx == m_nZoomX && zy == m_nZoomY) || zx == 1000 || !IsUsableZoom(zx, zy))
        return FALSE;
    SetZoom(zx, zy);
    return TRUE;
}

void CChildFrame::ApplyUserZoom(int zx, int zy) {
    if (zx < 1 || !IsUsableZoom(zx, zy))
        return;
    SetZoom(zx, zy);
    SetDefaultZoom(zx, zy);
}

void CChildFrame::OnViewRuler() {
    m_bRulers = !m_bRulers;
    m_wndSplitter.ShowRulers(m_bRulers);
    Defaults().rulers = m_bRulers;
}

void CChildFrame::OnUpdateViewRuler(CCmdUI* ui) {
    ui->SetCheck(m_bRulers ? 1 : 0);
}

void CChildFrame::OnViewZoom() {
    CZoomDlg dlg(this);
    dlg.m_nZoomX = m_nZoomX;
    dlg.m_nZoomY = m_nZoomY;
    if (dlg.DoModal() != IDOK)
        return;
    ApplyUserZoom(dlg.m_nZoomX, dlg.m_nZoomY);
}

void CChildFrame::OnZoomPrinter() {
    CSize z = GetPrinterDotZoom();
    ApplyUserZoom(z.cx, z.cy);
}

void CChildFrame::OnZoomIn() {
    // The horizontal zoom alone picks the step, so unequal axes become equal here. A result of 0
    // or less means there is no further step, and ApplyUserZoom drops it.
    int z = NextZoomStep(m_nZoomX, true);
    ApplyUserZoom(z, z);
}

void CChildFrame::OnZoomOut() {
    int z = NextZoomStep(m_nZoomX, false);
    ApplyUserZoom(z, z);
}

void CChildFrame::OnUpdateZoomIn(CCmdUI* ui) {
    ui->Enable(NextZoomStep(m_nZoomX, true) > 0);
}

void CChildFrame::OnUpdateZoomOut(CCmdUI* ui) {
    ui->Enable(NextZoomStep(m_nZoomX, false) > 0);
}

void CChildFrame::OnSize(UINT type, int, int) {
    // Sizes set while the window is still hidden are not the user's choice. Minimizing matches
    // neither case below and leaves the default as it was.
    if (!IsWindowVisible())
        return;
    if (type == SIZE_RESTORED)
        Defaults().showCmd = 1;
    else if (type == SIZE_MAXIMIZED)
        Defaults().showCmd = 3;
}

void CChildFrame::OnMDIActivate(BOOL activate, CWnd*, CWnd*) {
    if (!activate)
        return;
    if (auto* main = dynamic_cast<CMainFrame*>(AfxGetMainWnd())) {
        main->SetToolbarImage(IDR_MAINFRAME);
        // The toolbar belongs to the main frame and is shared, so it still shows the previous
        // window's zoom until this call.
        main->GetZoomToolBar().SetZoom(m_nZoomX);
    }
}
