// CWnd: a framework window over a QWidget, with message maps, private
// messages posted through Qt's event loop, timers and mouse capture; and the
// thin control wrappers that dialogs hand out by control id.
#pragma once

#include "platform/core/geometry.h"
#include "platform/framework/cmdtarget.h"

#include <map>
#include <memory>

using LPINT = int*;

class QWidget;
class QEvent;
class CWnd;
class CFrameWnd;

struct HELPINFO {
    UINT cbSize;
    int iContextType;
    int iCtrlId;
    CWnd* hItemHandle;
    DWORD_PTR dwContextId;
    POINT MousePos;
};
using LPHELPINFO = HELPINFO*;

// What an owner-drawn control asks its parent to paint (WM_DRAWITEM, wParam
// the control id, lParam this record). hDC draws into the control's back
// buffer, in the control's client coordinates.
constexpr UINT ODT_MENU = 1, ODT_LISTBOX = 2, ODT_COMBOBOX = 3, ODT_BUTTON = 4;
constexpr UINT ODA_DRAWENTIRE = 1, ODA_SELECT = 2, ODA_FOCUS = 4;
constexpr UINT ODS_SELECTED = 0x1, ODS_GRAYED = 0x2, ODS_DISABLED = 0x4, ODS_CHECKED = 0x8,
               ODS_FOCUS = 0x10;
struct DRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    CWnd* hwndItem;
    class CDC* hDC;
    RECT rcItem;
    DWORD_PTR itemData;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;

struct CREATESTRUCT {
    LPVOID lpCreateParams;
    CWnd* hwndParent;
    int cy, cx, y, x;
    DWORD style;
    LPCTSTR lpszName;
};
using LPCREATESTRUCT = CREATESTRUCT*;

struct WINDOWPLACEMENT {
    UINT length;
    UINT flags;
    UINT showCmd;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition;
};

class CWnd : public CCmdTarget {
    DECLARE_DYNCREATE(CWnd)
public:
    CWnd();
    ~CWnd() override;

    // --- association with the widget ---
    QWidget* GetWidget() const { return m_pWidget; }
    // The window that owns the widget (created or subclassed through the
    // framework), or nullptr.
    static CWnd* FromWidget(const QWidget* widget);
    // A window object for any widget: the owning one, else a wrapper kept by
    // the nearest framework window above the widget for as long as it lives.
    static CWnd* FromWidgetWrap(QWidget* widget);
    // Makes this object the permanent owner of an existing widget (a control
    // of a dialog); the widget stays owned by its Qt parent.
    BOOL SubclassWidget(QWidget* widget);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    QWidget* UnsubclassWindow();
    // Takes a widget this object creates and owns (deleted with the window).
    void AttachOwnedWidget(QWidget* widget);
    CWnd* GetSafeHwnd() const { return m_pWidget ? const_cast<CWnd*>(this) : nullptr; }
    BOOL IsWindow() const { return m_pWidget != nullptr; }

    // --- life ---
    // Destroys the window synchronously from the framework's point of view:
    // child windows first, WM_DESTROY, then PostNcDestroy. The widget itself
    // is freed when control returns to the event loop.
    virtual BOOL DestroyWindow();
    virtual void PostNcDestroy() {}

    // --- messages ---
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // WM_COMMAND: LOWORD(wParam) the id, HIWORD the notification code,
    // lParam the control (a CWnd*) or 0 for menus and accelerators. A menu
    // or accelerator command whose update handler disables it is dropped.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // Queued behind every message posted before it; FALSE when the window is gone.
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, void* unused = nullptr);
    BOOL KillTimer(UINT_PTR nIDEvent);

    // --- state and geometry ---
    BOOL ShowWindow(int nCmdShow);
    BOOL IsWindowVisible() const;
    BOOL IsWindowEnabled() const;
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsIconic() const;
    BOOL IsZoomed() const;
    void SetWindowText(LPCTSTR text);
    CString GetWindowText() const;
    void GetWindowText(CString& text) const { text = GetWindowText(); }
    int GetWindowTextLength() const { return GetWindowText().GetLength(); }
    void GetClientRect(LPRECT rect) const;
    void GetWindowRect(LPRECT rect) const;
    void MoveWindow(int x, int y, int width, int height, BOOL bRepaint = TRUE);
    void MoveWindow(LPCRECT rect, BOOL bRepaint = TRUE);
    void ClientToScreen(LPPOINT point) const;
    void ScreenToClient(LPPOINT point) const;
    void ClientToScreen(LPRECT rect) const;
    void ScreenToClient(LPRECT rect) const;
    void CenterWindow(CWnd* pAlternateOwner = nullptr);
    void Invalidate(BOOL bErase = TRUE);
    void InvalidateRect(LPCRECT rect, BOOL bErase = TRUE);
    void UpdateWindow();
    BOOL GetWindowPlacement(WINDOWPLACEMENT* wp) const;
    BOOL SetWindowPlacement(const WINDOWPLACEMENT* wp);

    // --- relations ---
    CWnd* GetParent() const;
    CWnd* GetOwner() const { return m_pOwner ? m_pOwner : GetParent(); }
    void SetOwner(CWnd* owner) { m_pOwner = owner; }
    CFrameWnd* GetParentFrame() const;
    CFrameWnd* GetTopLevelFrame() const;
    // The child (any depth) whose control id is nID, or nullptr.
    CWnd* GetDlgItem(int nID) const;
    QWidget* GetDlgItemWidget(int nID) const;
    int GetDlgCtrlID() const;
    void SetDlgCtrlID(int nID);
    void SetDlgItemText(int nID, LPCTSTR text);
    CString GetDlgItemText(int nID) const;
    UINT GetDlgItemInt(int nID, BOOL* pTranslated = nullptr, BOOL bSigned = TRUE) const;
    void SetDlgItemInt(int nID, UINT value, BOOL bSigned = TRUE);
    void CheckDlgButton(int nID, UINT check);
    UINT IsDlgButtonChecked(int nID) const;
    DWORD GetWindowContextHelpId() const;
    BOOL SetWindowContextHelpId(DWORD id);

    // --- scroll bars: SB_HORZ/SB_VERT of a scrolling window, SB_CTL of a scroll control ---
    int GetScrollPos(int nBar) const;
    int SetScrollPos(int nBar, int nPos, BOOL bRedraw = TRUE);
    void GetScrollRange(int nBar, LPINT minPos, LPINT maxPos) const;
    void SetScrollRange(int nBar, int minPos, int maxPos, BOOL bRedraw = TRUE);

    // --- focus, capture ---
    CWnd* SetFocus();
    static CWnd* GetFocus();
    CWnd* SetCapture();
    static CWnd* GetCapture();
    static BOOL ReleaseCapture();

    int MessageBox(LPCTSTR text, LPCTSTR caption = nullptr, UINT type = MB_OK);

    // Default processing of the current message kinds, for handlers that chain.
    void OnClose() { DefWindowProc(WM_CLOSE, 0, 0); }
    void OnDestroy() {}
    void OnSize(UINT, int, int) {}
    void OnTimer(UINT_PTR) {}
    BOOL OnHelpInfo(HELPINFO* info) { return BOOL(DefWindowProc(WM_HELP, 0, LPARAM(info))); }
    void OnContextMenu(CWnd* pWnd, CPoint point);

    // Called by the widget bridge; return true to consume the event.
    virtual bool PreQtEvent(QWidget* widget, QEvent* event);
    virtual void PostQtEvent(QWidget* widget, QEvent* event);
    // The bridge's widget is being deleted by Qt.
    void OnWidgetDestroyed();

protected:
    QWidget* m_pWidget = nullptr;
    bool m_bOwnsWidget = false;
    CWnd* m_pOwner = nullptr;
    std::map<int, UINT_PTR> m_timers; // Qt timer id -> event id
    // Wrappers handed out for plain child widgets, by widget.
    // Shared so that a widget destroyed after this window can still look the table
    // up safely (through a weak reference).
    using WrapperTable = std::map<const QWidget*, std::unique_ptr<CWnd>>;
    mutable std::shared_ptr<WrapperTable> m_wrappers = std::make_shared<WrapperTable>();

    void DetachWidget(bool deleteWidget);
    friend class CWndBridgeAccess;
};

// --- Controls ----------------------------------------------------------------

class CButton : public CWnd {
    DECLARE_DYNAMIC(CButton)
public:
    int GetCheck() const;
    void SetCheck(int nCheck);
};

class CEdit : public CWnd {
    DECLARE_DYNAMIC(CEdit)
public:
    void SetLimitText(UINT nMax);
    UINT GetLimitText() const;
    void SetSel(int start, int end);
    void ReplaceSel(LPCTSTR text);
    void SetReadOnly(BOOL bReadOnly = TRUE);
};

class CComboBox : public CWnd {
    DECLARE_DYNAMIC(CComboBox)
public:
    int AddString(LPCTSTR text);
    int InsertString(int index, LPCTSTR text);
    int DeleteString(UINT index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    int GetLBText(int index, CString& text) const;
    int GetLBTextLen(int index) const;
    int FindStringExact(int startAfter, LPCTSTR text) const;
    int SelectString(int startAfter, LPCTSTR prefix);
    int SetItemData(int index, DWORD_PTR data);
    DWORD_PTR GetItemData(int index) const;
};

class CListBox : public CWnd {
    DECLARE_DYNAMIC(CListBox)
public:
    int AddString(LPCTSTR text);
    int InsertString(int index, LPCTSTR text);
    int DeleteString(UINT index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    int GetText(int index, CString& text) const;
    int FindStringExact(int startAfter, LPCTSTR text) const;
    int SetItemData(int index, DWORD_PTR data);
    DWORD_PTR GetItemData(int index) const;
};

class CStatic : public CWnd {
    DECLARE_DYNAMIC(CStatic)
};

class CScrollBar : public CWnd {
    DECLARE_DYNAMIC(CScrollBar)
public:
    int GetScrollPos() const { return CWnd::GetScrollPos(SB_CTL); }
    int SetScrollPos(int pos, BOOL redraw = TRUE) {
        return CWnd::SetScrollPos(SB_CTL, pos, redraw);
    }
    void GetScrollRange(LPINT a, LPINT b) const { CWnd::GetScrollRange(SB_CTL, a, b); }
    void SetScrollRange(int a, int b, BOOL redraw = TRUE) {
        CWnd::SetScrollRange(SB_CTL, a, b, redraw);
    }
};

// Shows the wait cursor for its lifetime.
class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    void Restore();
};

namespace zvfw {

// Control id of a widget (its "ctrlId" property); 0 when it has none.
int WidgetCtrlId(const QWidget* widget);
// Sends the controls' notifications below root as WM_COMMAND to the window:
// buttons BN_CLICKED, line edits EN_CHANGE, combo and list boxes selection changes.
// Push buttons whose layout marks them owner-drawn (the dynamic property
// "ownerDraw" set to true) are painted by the window: each paint sends it
// WM_DRAWITEM with ODT_BUTTON and the button's state.
void ConnectControlNotifications(CWnd* target, QWidget* root);

} // namespace zvfw
