// Frame windows: the main window (QMainWindow with menus, bars and, for MDI,
// an MDI area) and the document child frames inside it.
#pragma once

#include "platform/framework/controlbars.h"
#include "platform/framework/doctemplate.h"
#include "platform/framework/menu.h"

#include <memory>
#include <vector>

class CView;
class CDocument;
class CMDIChildWnd;
class QMainWindow;
class QMdiArea;
class QSize;
class QShortcut;

constexpr DWORD FWS_ADDTOTITLE = 0x00008000;
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;

class CFrameWnd : public CWnd {
    DECLARE_DYNCREATE(CFrameWnd)
public:
    CFrameWnd();
    ~CFrameWnd() override;

    // Creates the window with the title (string nIDResource, first field),
    // menu, accelerators and icon of nIDResource, then WM_CREATE. FALSE when
    // creation or OnCreate fails; the window is then gone.
    virtual BOOL LoadFrame(UINT nIDResource,
                           DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                           CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr);
    virtual BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext);
    CWnd* CreateView(CCreateContext* pContext, UINT nID = AFX_IDW_PANE_FIRST);
    int OnCreate(LPCREATESTRUCT lpcs);

    virtual CView* GetActiveView() const { return m_pViewActive; }
    virtual void SetActiveView(CView* pViewNew, BOOL bNotify = TRUE);
    virtual CDocument* GetActiveDocument();
    virtual CFrameWnd* GetActiveFrame() { return this; }
    virtual void ActivateFrame(int nCmdShow = -1);
    virtual void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible);
    virtual void OnUpdateFrameTitle(BOOL bAddToTitle);
    virtual void RecalcLayout(BOOL = TRUE) {}

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    void PostNcDestroy() override;

    // --- menus, accelerators, command states ---
    // Shows the menu in the menu bar (nullptr: the default menu).
    void SetMenu(CMenu* pMenu);
    CMenu* GetMenu() const { return m_pMenuShown; }
    CMenu* GetDefaultMenu() const { return m_pDefaultMenu.get(); }
    void LoadAccelTable(UINT nIDResource);
    // Updates the states of a menu's items through the command routing.
    void UpdateMenuCmdUI(class QMenu* menu);
    // Updates every control bar (idle time).
    virtual void OnIdleUpdateCmdUI();
    // The lock keys' status bar panes (CAP, NUM, SCRL).
    void OnUpdateKeyIndicator(CCmdUI* ui);
    BOOL m_bAutoMenuEnable = TRUE;

    // --- status bar messages ---
    void SetMessageText(LPCTSTR text);
    void SetMessageText(UINT nID);
    CWnd* GetMessageBar();

    // --- control bars ---
    void EnableDocking(DWORD dwDockStyle);
    void DockControlBar(CControlBar* pBar, UINT nDockBarID = 0);
    void ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL bDelay);
    CControlBar* GetControlBar(UINT nID);
    // The bars' docking positions and visibility, kept as one binary profile value.
    void SaveBarState(LPCTSTR profileName) const;
    void LoadBarState(LPCTSTR profileName);
    void AddControlBar(CControlBar* pBar);
    void RemoveControlBar(CControlBar* pBar);

    QMainWindow* GetMainWindowWidget() const;
    CString m_strTitle;

    void OnClose();
    void OnDestroy();

protected:
    DECLARE_MESSAGE_MAP()

    // The widget of the frame; child frames make a sub-window instead.
    virtual QWidget* CreateFrameWidget(CWnd* pParent);
    // The client area widget views and splitters go into.
    virtual QWidget* GetClientParent();
    virtual void SetClientWidget(QWidget* w);

    UINT m_nIDHelp = 0;
    CView* m_pViewActive = nullptr;
    std::unique_ptr<CMenu> m_pDefaultMenu;
    CMenu* m_pMenuShown = nullptr;
    std::vector<CControlBar*> m_listControlBars;
    std::vector<QShortcut*> m_accels;
    DWORD m_dwDockStyle = 0;
    friend class CView;
    friend class CSplitterWnd;
};

class CMDIFrameWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMDIFrameWnd)
public:
    CMDIFrameWnd();
    CMDIChildWnd* MDIGetActive(BOOL* pbMaximized = nullptr) const;
    void MDIActivate(CWnd* pWndActivate);
    void MDICascade();
    void MDITile();
    void MDINext();
    CFrameWnd* GetActiveFrame() override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    void OnIdleUpdateCmdUI() override;
    QMdiArea* GetMdiArea() const { return m_pMdiArea; }
    // Shows the menu of the active child's template, or the default menu.
    void OnUpdateFrameMenu();
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;
    void OnWindowCascade() { MDICascade(); }
    void OnWindowTile() { MDITile(); }
    // The previous child in the MDI area's order (Ctrl+Shift+F6).
    void MDIPrev();
    // The size a child window restored to normal takes when it has none of
    // its own yet: most of the workspace, so it never opens as a bare title bar.
    QSize DefaultChildSize() const;
    // The open children in the order the Window menu lists them.
    const std::vector<CMDIChildWnd*>& GetChildren() const { return m_children; }

    // Called by children as they are activated and destroyed.
    void ChildActivated(CMDIChildWnd* child);
    void ChildDestroyed(CMDIChildWnd* child);

protected:
    DECLARE_MESSAGE_MAP()
    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;

private:
    // Lists the open windows at the end of the Window menu (the pop-up that
    // holds Cascade or Tile) each time it opens.
    void HookWindowMenu();
    QMdiArea* m_pMdiArea = nullptr;
    CMDIChildWnd* m_pActiveChild = nullptr;
    std::vector<CMDIChildWnd*> m_children;
    friend class CMDIChildWnd;
};

class CMDIChildWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMDIChildWnd)
public:
    CMDIChildWnd();
    ~CMDIChildWnd() override;
    BOOL LoadFrame(UINT nIDResource,
                   DWORD dwDefaultStyle = WS_CHILD | WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                   CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr) override;
    CMDIFrameWnd* GetMDIFrame() const { return m_pMDIFrame; }
    void MDIActivate();
    void MDIDestroy() { DestroyWindow(); }
    void MDIMaximize();
    void MDIRestore();
    void ActivateFrame(int nCmdShow = -1) override;
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;
    void SetHandles(CMenu* menuShared) { m_pMenuShared = menuShared; }
    CMenu* GetSharedMenu() const { return m_pMenuShared; }
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL DestroyWindow() override;
    // This child became the active one (bActivate) or stopped being it.
    virtual void OnMDIActivate(BOOL, CWnd*, CWnd*) {}

protected:
    QWidget* CreateFrameWidget(CWnd* pParent) override;
    QWidget* GetClientParent() override;
    void SetClientWidget(QWidget* w) override;

    CMDIFrameWnd* m_pMDIFrame = nullptr;
    CMenu* m_pMenuShared = nullptr;
    // Whether the window has been given a size of its own when first shown.
    bool m_bSized = false;
    friend class CMDIFrameWnd;
};
