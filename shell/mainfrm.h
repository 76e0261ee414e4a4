// CMainFrame: the editor's MDI main window with its toolbars and status bar.
// It keeps the window placement and the bar layout in the profile, switches
// the first toolbar between the label and the database image, relays the
// database windows' change notices to the label documents and holds the
// main-window marker from the end of start-up until it is destroyed.
#pragma once

#include "database/document/dbdocdefs.h"
#include "platform/framework/frame.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/zoom.h"

#include <memory>

class CPropertyDock;
class CObjectDock;

enum : UINT {
    ID_VIEW_OBJECTDOCK = 32803,
    ID_VIEW_PROPERTYDOCK = 32804,
    IDW_TOOLBAR2 = 59502,
};

// The profile value of a window placement: flags, show command, minimized
// and maximized positions, normal rectangle. Parse gives FALSE unless all
// ten numbers are there.
CString FormatWindowPlacement(const WINDOWPLACEMENT& wp);
BOOL ParseWindowPlacement(const CString& text, WINDOWPLACEMENT& wp);
// The rectangle moved onto the present screens: a rectangle that no screen
// shows at least partly (a monitor that is gone) is moved onto the primary
// screen and made to fit it.
CRect FitToScreens(const CRect& rect);

class CMainFrame : public CMDIFrameWnd {
    DECLARE_DYNCREATE(CMainFrame)
public:
    CMainFrame();
    ~CMainFrame() override;

    int OnCreate(LPCREATESTRUCT lpcs);
    void OnClose();
    void OnDestroy();

    // Applies the stored placement (its show command replaced by the
    // requested one, except that a normal start keeps a maximized window
    // maximized) and the bar state; returns the show command to use.
    int RestoreWindowPlacement(int nCmdShow);
    void SaveWindowPlacement();
    void SetToolbarImage(UINT nIDResource);
    void RefreshDocks();
    // The property dock and the object dock.
    void CreateDocks();
    static void PostToActiveView(UINT message, WPARAM wParam, LPARAM lParam);

    CZoomToolBar& GetZoomToolBar() { return m_wndZoomBar; }
    CToolBar& GetToolBar2() { return m_wndToolBar2; }
    CStatusBar& GetStatusBar() { return m_wndStatusBar; }

    void OnOpenLink();
    // The standard toolbar, the status bar and the tools bar, on and off.
    void OnViewToolbar();
    void OnUpdateViewToolbar(CCmdUI* pCmdUI);
    void OnViewStatusBar();
    void OnUpdateViewStatusBar(CCmdUI* pCmdUI);
    void OnViewToolbar2();
    void OnUpdateViewToolbar2(CCmdUI* pCmdUI);
    void OnViewPropertyDock();
    void OnUpdateViewPropertyDock(CCmdUI* pCmdUI);
    void OnViewObjectDock();
    void OnUpdateViewObjectDock(CCmdUI* pCmdUI);
    CPropertyDock* GetPropertyDock() const { return m_pPropertyDock.get(); }
    CObjectDock* GetObjectDock() const { return m_pObjectDock.get(); }
    LRESULT OnDbDataChanged(WPARAM wParam, LPARAM lParam);
    bool PreQtEvent(QWidget* widget, QEvent* event) override;

protected:
    DECLARE_MESSAGE_MAP()
    CZoomToolBar m_wndZoomBar;
    CToolBar m_wndToolBar2;
    CStatusBar m_wndStatusBar;
    std::unique_ptr<CPropertyDock> m_pPropertyDock;
    std::unique_ptr<CObjectDock> m_pObjectDock;
};
