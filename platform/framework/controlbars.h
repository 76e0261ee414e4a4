// Control bars of frames: toolbars, the status bar with indicators and
// dialog bars. Bars dock on the frame's sides, float, and keep their layout
// in the profile.
#pragma once

#include "platform/framework/wnd.h"

#include <vector>

class CFrameWnd;
class QDockWidget;
class QToolBar;
class QAction;
class QLabel;

class CControlBar : public CWnd {
    DECLARE_DYNAMIC(CControlBar)
public:
    DWORD GetBarStyle() const { return m_dwStyle; }
    void SetBarStyle(DWORD dwStyle);
    void EnableDocking(DWORD dwDockStyle);
    // Updates the bar's items through the frame's command routing.
    virtual void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) = 0;
    BOOL IsVisible() const;
    QToolBar* GetToolBarWidget() const;
    // The dock widget of a dialog bar; nullptr for toolbars.
    QDockWidget* GetDockWidget() const;
    // Docked in the frame (not floating).
    BOOL IsDocked() const;
    // Floats the bar or docks it again.
    void SetFloating(BOOL floating);
    CFrameWnd* GetDockingFrame() const;
    void PostNcDestroy() override {}

protected:
    BOOL CreateBar(CWnd* pParent, DWORD dwStyle, UINT nID);
    // A bar in a dock widget of the frame (dialog bars).
    BOOL CreateDockBar(CWnd* pParent, DWORD dwStyle, UINT nID);
    DWORD m_dwStyle = 0;
    DWORD m_dwDockStyle = 0;

private:
    // Makes the widget the bar's, in the frame's list of bars until the widget goes.
    void JoinFrame(CFrameWnd* frame, QWidget* widget, DWORD style, UINT nID);
};

class CToolBar : public CControlBar {
    DECLARE_DYNAMIC(CToolBar)
public:
    BOOL Create(CWnd* pParent, DWORD dwStyle = CBRS_TOP, UINT nID = AFX_IDW_TOOLBAR);
    BOOL CreateEx(CWnd* pParent, DWORD, DWORD dwStyle = CBRS_TOP, CRect = CRect(),
                  UINT nID = AFX_IDW_TOOLBAR) {
        return Create(pParent, dwStyle, nID);
    }
    // Buttons and images from the resource library's toolbar nIDResource.
    BOOL LoadToolBar(UINT nIDResource);
    BOOL SetButtons(const UINT* ids, int count);
    int GetCount() const { return int(m_actions.size()); }
    UINT GetItemID(int index) const;
    int CommandToIndex(UINT nID) const;
    QAction* GetAction(int index) const { return m_actions[size_t(index)]; }
    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;

private:
    std::vector<QAction*> m_actions; // separators included (id 0)
};

class CStatusBar : public CControlBar {
    DECLARE_DYNAMIC(CStatusBar)
public:
    BOOL Create(CWnd* pParent, DWORD dwStyle = CBRS_BOTTOM, UINT nID = AFX_IDW_STATUS_BAR);
    // Pane 0 (ID_SEPARATOR) is the message pane; indicator panes show the
    // text of the string with their id while their update enables them.
    BOOL SetIndicators(const UINT* ids, int count);
    int GetCount() const { return int(m_panes.size()); }
    UINT GetItemID(int index) const { return m_ids[size_t(index)]; }
    int CommandToIndex(UINT nID) const;
    BOOL SetPaneText(int index, LPCTSTR text, BOOL bUpdate = TRUE);
    CString GetPaneText(int index) const;
    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;

private:
    std::vector<QLabel*> m_panes;
    std::vector<UINT> m_ids;
    std::vector<CString> m_texts;
};

// A bar holding a dialog layout from the resource library in a dock widget
// of the frame: it docks on the frame's sides, floats, and its place is kept
// with the frame's bar state. Its controls send their notifications to the
// frame (the bar's owner). Without the template the bar starts empty and
// its class fills GetContentWidget itself.
class CDialogBar : public CControlBar {
    DECLARE_DYNAMIC(CDialogBar)
public:
    BOOL Create(CWnd* pParent, UINT nIDTemplate, DWORD dwStyle, UINT nID);
    QWidget* GetContentWidget() const { return m_pContent; }
    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    UINT m_nIDTemplate = 0;
    QWidget* m_pContent = nullptr;
};
