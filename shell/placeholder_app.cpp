/*
 * Brings up the application object and its main window, and takes them down again in reverse order
 * of dependence. InitInstance stops at the first step that fails, and ExitInstance undoes just
 * what was set, going by m_bEnvironmentSet and the owned resource library. New and Open only show
 * a message.
 */
#include "shell/placeholder_app.h"

#include "document/printers/printer_list.h"
#include "platform/framework/msgbox.h"
#include "shell/printer_settings_dialog.h"

#include <QWidget>

BEGIN_MESSAGE_MAP(CPlaceholderMainFrame, CMDIFrameWnd)
ON_WM_CREATE()
END_MESSAGE_MAP()

int CPlaceholderMainFrame::OnCreate(LPCREATESTRUCT lpcs) {
    // A result of -1 tells the framework that creation failed, so each bar must exist and be
    // loaded before docking is set up.
    if (CMDIFrameWnd::OnCreate(lpcs) == -1)
        return -1;
    if (!m_wndToolBar.Create(this, CBRS_TOP, AFX_IDW_TOOLBAR) || !m_wndToolBar.LoadToolBar(151))
        return -1;
    static const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_KANA, ID_INDICATOR_CAPS,
                                      ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
    if (!m_wndStatusBar.Create(this, CBRS_BOTTOM, AFX_IDW_STATUS_BAR) ||
        !m_wndStatusBar.SetIndicators(indicators, 5))
        return -1;
    // Both the bar and the frame have to allow docking before DockControlBar can place the bar.
    m_wndToolBar.EnableDocking(CBRS_ALIGN_ANY);
    EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(&m_wndToolBar);
    return 0;
}

BEGIN_MESSAGE_MAP(CPlaceholderApp, CWinApp)
ON_COMMAND(ID_FILE_NEW, &CPlaceholderApp::OnFileNew)
ON_COMMAND(ID_FILE_OPEN, &CPlaceholderApp::OnFileOpen)
ON_COMMAND(ID_APP_EXIT, &CWinApp::OnAppExit)
END_MESSAGE_MAP()

CPlaceholderApp::CPlaceholderApp() : CWinApp("Zelvo Editor") {}

BOOL CPlaceholderApp::InitInstance() {
    m_pResources = CResourceLibrary::Load("zvuitext");
    if (!m_pResources)
        return FALSE;
    AfxSetResourceHandle(m_pResources.get());
    SetRegistryKey(1257);
    // From here the printer code's texts and messages are the library's.
    SetEditorEnvironment(&m_environment);
    // Remembers that the environment is in place, so ExitInstance clears it also after a later
    // step has failed.
    m_bEnvironmentSet = true;
    InstallVirtualPrinterSettingsDialog();
    LoadStdProfileSettings(GetProfileInt("Settings", "MaxMRU", 6));
    // The current printer: "DefPrn", "DefZvPrn", string 1309, then any
    // installed printer; the printer list shows message 1310 when none binds.
    if (!GetPrinterList().SelectDefault(""))
        return FALSE;
    auto* frame = new CPlaceholderMainFrame;
    if (!frame->LoadFrame(151))
        return FALSE;
    m_pMainWnd = frame;
    CCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);
    frame->GetWidget()->resize(1024, 720);
    // When started as an embedded server the window is created but stays hidden.
    if (!cmdInfo.m_bRunEmbedded)
        frame->ShowWindow(m_nCmdShow);
    frame->SetMessageText(IDS_PLACEHOLDER_EDITING);
    return TRUE;
}

int CPlaceholderApp::ExitInstance() {
    int r = CWinApp::ExitInstance();
    if (m_bEnvironmentSet) {
        // The environment is a member of this object, so the pointer to it is withdrawn while it
        // still exists.
        SetEditorEnvironment(nullptr);
        m_bEnvironmentSet = false;
    }
    // The global handle points into the library and is cleared before the library is freed.
    AfxSetResourceHandle(nullptr);
    m_pResources.reset();
    return r;
}

void CPlaceholderApp::OnFileNew() {
    AfxMessageBox(IDS_PLACEHOLDER_EDITING, MB_OK | MB_ICONINFORMATION);
}

void CPlaceholderApp::OnFileOpen() {
    AfxMessageBox(IDS_PLACEHOLDER_EDITING, MB_OK | MB_ICONINFORMATION);
}
