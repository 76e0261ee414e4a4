// Start-up of the editor while its parts are being built: loads the resource
// library, shows the MDI main window with the menus, toolbar and status bar
// of the library, and ends cleanly.
#pragma once

#include "platform/framework/frame.h"
#include "platform/framework/resources.h"
#include "platform/framework/winapp.h"

#include <memory>

class CPlaceholderMainFrame : public CMDIFrameWnd {
public:
    CToolBar m_wndToolBar;
    CStatusBar m_wndStatusBar;
    int OnCreate(LPCREATESTRUCT lpcs);

protected:
    DECLARE_MESSAGE_MAP()
};

class CPlaceholderApp : public CWinApp {
public:
    CPlaceholderApp();
    // FALSE without a word when the resource library is missing.
    BOOL InitInstance() override;
    int ExitInstance() override;

protected:
    DECLARE_MESSAGE_MAP()
    std::unique_ptr<CResourceLibrary> m_pResources;
};
