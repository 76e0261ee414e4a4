// Start-up of the editor while its parts are being built, in the editor's
// start-up order as far as those parts exist: the resource library (missing:
// a silent end), the registry key, the printer code's environment, the recent
// files, the current printer from the printer list (none: its message and an
// end), then the MDI main window with the menus, toolbar and status bar of the
// library. Label windows do not exist yet: New and Open say so.
#pragma once

#include "platform/framework/frame.h"
#include "platform/framework/resources.h"
#include "platform/framework/winapp.h"
#include "shell/editor_env.h"

#include <memory>

// The status and message text of the placeholder.
constexpr UINT IDS_PLACEHOLDER_EDITING = 9900;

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
    // FALSE without a word when the resource library is missing; FALSE after
    // the printer list's message when no printer can be bound.
    BOOL InitInstance() override;
    int ExitInstance() override;
    void OnFileNew();
    void OnFileOpen();

protected:
    DECLARE_MESSAGE_MAP()
    std::unique_ptr<CResourceLibrary> m_pResources;
    CFrameworkEditorEnvironment m_environment;
    bool m_bEnvironmentSet = false;
};
