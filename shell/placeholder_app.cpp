#include "shell/placeholder_app.h"

#include <QWidget>

BEGIN_MESSAGE_MAP(CPlaceholderMainFrame, CMDIFrameWnd)
ON_WM_CREATE()
END_MESSAGE_MAP()

int CPlaceholderMainFrame::OnCreate(LPCREATESTRUCT lpcs) {
    if (CMDIFrameWnd::OnCreate(lpcs) == -1)
        return -1;
    if (!m_wndToolBar.Create(this, CBRS_TOP, AFX_IDW_TOOLBAR) || !m_wndToolBar.LoadToolBar(151))
        return -1;
    static const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_KANA, ID_INDICATOR_CAPS,
                                      ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
    if (!m_wndStatusBar.Create(this, CBRS_BOTTOM, AFX_IDW_STATUS_BAR) ||
        !m_wndStatusBar.SetIndicators(indicators, 5))
        return -1;
    m_wndToolBar.EnableDocking(CBRS_ALIGN_ANY);
    EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(&m_wndToolBar);
    return 0;
}

BEGIN_MESSAGE_MAP(CPlaceholderApp, CWinApp)
ON_COMMAND(ID_APP_EXIT, &CWinApp::OnAppExit)
END_MESSAGE_MAP()

CPlaceholderApp::CPlaceholderApp() : CWinApp("Zelvo Editor") {}

BOOL CPlaceholderApp::InitInstance() {
    m_pResources = CResourceLibrary::Load("zvuitext");
    if (!m_pResources)
        return FALSE;
    AfxSetResourceHandle(m_pResources.get());
    SetRegistryKey(1257);
    auto* frame = new CPlaceholderMainFrame;
    if (!frame->LoadFrame(151))
        return FALSE;
    m_pMainWnd = frame;
    frame->GetWidget()->resize(1024, 720);
    frame->ShowWindow(m_nCmdShow);
    return TRUE;
}

int CPlaceholderApp::ExitInstance() {
    int r = CWinApp::ExitInstance();
    AfxSetResourceHandle(nullptr);
    m_pResources.reset();
    return r;
}
