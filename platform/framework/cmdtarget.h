// Command targets with message maps, and the command-state updater CCmdUI.
//
// A class that handles commands or window messages declares
// DECLARE_MESSAGE_MAP() and lists its handlers between BEGIN_MESSAGE_MAP and
// END_MESSAGE_MAP in its source file, naming member functions with their
// qualified form (&CMyView::OnEditCopy). Lookup walks the class's map, then
// its base classes' maps.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/object.h"
#include "platform/framework/afxres.h"

class CCmdTarget;
class CCmdUI;
class QAction;

// Notification codes that OnCmdMsg distinguishes besides control notifications.
constexpr int CN_COMMAND = 0;
constexpr int CN_UPDATE_COMMAND_UI = -1;

enum AfxSig : int {
    AfxSigEnd = 0,
    AfxSigCmd,    // command or control notification, id range, void handler
    AfxSigCmdEx,  // command whose handler returns BOOL "handled"
    AfxSigUpdate, // update handler for an id range
    AfxSigMsg,    // window message
};

struct AFX_MSGMAP_ENTRY {
    UINT nMessage; // WM_COMMAND for commands and updates, else the window message
    UINT nCode;    // control notification code for commands
    UINT nID;
    UINT nLastID;
    int nSig;
    // Calls the handler: for commands (target, id, 0, 0, extra); for window
    // messages (target, msg, wParam, lParam, resultHandled). CmdEx thunks
    // return the handler's BOOL.
    LRESULT (*pfn)(CCmdTarget* target, UINT id, WPARAM wParam, LPARAM lParam, void* extra);
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// Filled by OnCmdMsg when it is only asked whether a handler exists.
struct AFX_CMDHANDLERINFO {
    CCmdTarget* pTarget = nullptr;
};

// Every command target is a CObject with a run-time class record, so that
// templates create documents, frames and views from RUNTIME_CLASS and
// callers test kinds with IsKindOf.
class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget() = default;
    ~CCmdTarget() override = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // Routes a command (nCode CN_COMMAND or a control notification) or an
    // update request (CN_UPDATE_COMMAND_UI, pExtra a CCmdUI*) through this
    // target's maps. With pHandlerInfo set the handler is only looked up.
    // Returns TRUE when handled.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

    // Looks up a window-message handler in the maps; TRUE and the handler's
    // result when one exists.
    BOOL DispatchWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* pResult);

    void BeginWaitCursor();
    void EndWaitCursor();
    void RestoreWaitCursor();

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

namespace zvfw {
// A new object of a creatable run-time class, when it is a T; nullptr when the
// class is missing, not creatable, or of another kind (the object is then freed).
template <class T> T* CreateObjectOf(const CRuntimeClass* cls) {
    if (!cls)
        return nullptr;
    CObject* o = cls->CreateObject();
    T* t = dynamic_cast<T*>(o);
    if (!t)
        delete o;
    return t;
}
} // namespace zvfw

// Sets the state of one user-interface item (menu item, toolbar button,
// status pane) for a command id. The item is the action when one is attached;
// the requested state is always recorded, so code and tests can read it.
class CCmdUI {
public:
    UINT m_nID = 0;
    UINT m_nIndex = 0;
    QAction* m_pAction = nullptr;
    class CWnd* m_pOther = nullptr;
    BOOL m_bEnableChanged = FALSE;
    BOOL m_bContinueRouting = FALSE;

    // Recorded state.
    BOOL m_bEnabled = TRUE;
    int m_nCheck = 0;
    BOOL m_bRadio = FALSE;
    BOOL m_bTextSet = FALSE;
    CString m_strText;

    virtual ~CCmdUI() = default;
    virtual void Enable(BOOL bOn = TRUE);
    virtual void SetCheck(int nCheck = 1);
    virtual void SetRadio(BOOL bOn = TRUE);
    virtual void SetText(LPCTSTR text);
    void ContinueRouting() { m_bContinueRouting = TRUE; }

    // Asks the target for the item's state. When nobody handles the update
    // and disableIfNoHandler is set, the item is enabled exactly when some
    // target has a command handler for the id. Returns TRUE when handled.
    BOOL DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHandler);
};

// --- Message map macros -------------------------------------------------------

#define DECLARE_MESSAGE_MAP()                                                                      \
protected:                                                                                         \
    static const AFX_MSGMAP* GetThisMessageMap();                                                  \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                     \
    const AFX_MSGMAP* theClass::GetMessageMap() const {                                            \
        return GetThisMessageMap();                                                                \
    }                                                                                              \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                              \
        using ThisClass [[maybe_unused]] = theClass;                                               \
        using TheBaseClass = baseClass;                                                            \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define END_MESSAGE_MAP()                                                                          \
    { 0, 0, 0, 0, AfxSigEnd, nullptr }                                                             \
    }                                                                                              \
    ;                                                                                              \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]};  \
    return &messageMap;                                                                            \
    }

#define ZV_THUNK_ARGS                                                                              \
    CCmdTarget *_t, [[maybe_unused]] UINT _id, [[maybe_unused]] WPARAM _w,                         \
        [[maybe_unused]] LPARAM _l, [[maybe_unused]] void *_x

#define ON_COMMAND(id, memberFxn)                                                                  \
    {WM_COMMAND, CN_COMMAND, UINT(id), UINT(id), AfxSigCmd, [](ZV_THUNK_ARGS) -> LRESULT {         \
         (static_cast<ThisClass*>(_t)->*(memberFxn))();                                            \
         return 1;                                                                                 \
     }},

#define ON_COMMAND_EX(id, memberFxn)                                                               \
    {WM_COMMAND, CN_COMMAND, UINT(id), UINT(id), AfxSigCmdEx, [](ZV_THUNK_ARGS) -> LRESULT {       \
         return (static_cast<ThisClass*>(_t)->*(memberFxn))(_id);                                  \
     }},

#define ON_COMMAND_RANGE(id, idLast, memberFxn)                                                    \
    {WM_COMMAND, CN_COMMAND, UINT(id), UINT(idLast), AfxSigCmd, [](ZV_THUNK_ARGS) -> LRESULT {     \
         (static_cast<ThisClass*>(_t)->*(memberFxn))(_id);                                         \
         return 1;                                                                                 \
     }},

#define ON_UPDATE_COMMAND_UI(id, memberFxn)                                                        \
    {WM_COMMAND,                                                                                   \
     UINT(CN_UPDATE_COMMAND_UI),                                                                   \
     UINT(id),                                                                                     \
     UINT(id),                                                                                     \
     AfxSigUpdate,                                                                                 \
     [](ZV_THUNK_ARGS) -> LRESULT {                                                                \
         (static_cast<ThisClass*>(_t)->*(memberFxn))(static_cast<CCmdUI*>(_x));                    \
         return 1;                                                                                 \
     }},

#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, memberFxn)                                          \
    {WM_COMMAND,                                                                                   \
     UINT(CN_UPDATE_COMMAND_UI),                                                                   \
     UINT(id),                                                                                     \
     UINT(idLast),                                                                                 \
     AfxSigUpdate,                                                                                 \
     [](ZV_THUNK_ARGS) -> LRESULT {                                                                \
         (static_cast<ThisClass*>(_t)->*(memberFxn))(static_cast<CCmdUI*>(_x));                    \
         return 1;                                                                                 \
     }},

#define ON_CONTROL(code, id, memberFxn)                                                            \
    {WM_COMMAND, UINT(code), UINT(id), UINT(id), AfxSigCmd, [](ZV_THUNK_ARGS) -> LRESULT {         \
         (static_cast<ThisClass*>(_t)->*(memberFxn))();                                            \
         return 1;                                                                                 \
     }},

#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)

#define ON_MESSAGE(message, memberFxn)                                                             \
    {UINT(message), 0, 0, 0, AfxSigMsg, [](ZV_THUNK_ARGS) -> LRESULT {                             \
         return (static_cast<ThisClass*>(_t)->*(memberFxn))(_w, _l);                               \
     }},

#define ZV_ON_WM(message, body)                                                                    \
    {UINT(message), 0, 0, 0, AfxSigMsg, [](ZV_THUNK_ARGS) -> LRESULT body},

#define ON_WM_CREATE()                                                                             \
    ZV_ON_WM(WM_CREATE, {                                                                          \
        return static_cast<ThisClass*>(_t)->OnCreate(reinterpret_cast<LPCREATESTRUCT>(_l));        \
    })
#define ON_WM_DRAWITEM()                                                                           \
    ZV_ON_WM(WM_DRAWITEM, {                                                                        \
        static_cast<ThisClass*>(_t)->OnDrawItem(int(_w), reinterpret_cast<DRAWITEMSTRUCT*>(_l));   \
        return TRUE;                                                                               \
    })
#define ON_WM_CLOSE()                                                                              \
    ZV_ON_WM(WM_CLOSE, {                                                                           \
        static_cast<ThisClass*>(_t)->OnClose();                                                    \
        return 0;                                                                                  \
    })
#define ON_WM_DESTROY()                                                                            \
    ZV_ON_WM(WM_DESTROY, {                                                                         \
        static_cast<ThisClass*>(_t)->OnDestroy();                                                  \
        return 0;                                                                                  \
    })
#define ON_WM_TIMER()                                                                              \
    ZV_ON_WM(WM_TIMER, {                                                                           \
        static_cast<ThisClass*>(_t)->OnTimer(UINT_PTR(_w));                                        \
        return 0;                                                                                  \
    })
#define ON_WM_SIZE()                                                                               \
    ZV_ON_WM(WM_SIZE, {                                                                            \
        static_cast<ThisClass*>(_t)->OnSize(UINT(_w), LOWORD(DWORD(_l)), HIWORD(DWORD(_l)));       \
        return 0;                                                                                  \
    })
#define ON_WM_HELPINFO()                                                                           \
    ZV_ON_WM(WM_HELP,                                                                              \
             { return static_cast<ThisClass*>(_t)->OnHelpInfo(reinterpret_cast<HELPINFO*>(_l)); })
#define ON_WM_CONTEXTMENU()                                                                        \
    ZV_ON_WM(WM_CONTEXTMENU, {                                                                     \
        static_cast<ThisClass*>(_t)->OnContextMenu(                                                \
            reinterpret_cast<CWnd*>(_w),                                                           \
            CPoint(short(LOWORD(DWORD(_l))), short(HIWORD(DWORD(_l)))));                           \
        return 0;                                                                                  \
    })
#define ZV_ON_MOUSE(message, fn)                                                                   \
    ZV_ON_WM(message, {                                                                            \
        static_cast<ThisClass*>(_t)->fn(                                                           \
            UINT(_w), CPoint(short(LOWORD(DWORD(_l))), short(HIWORD(DWORD(_l)))));                 \
        return 0;                                                                                  \
    })
#define ON_WM_LBUTTONDOWN() ZV_ON_MOUSE(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() ZV_ON_MOUSE(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() ZV_ON_MOUSE(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() ZV_ON_MOUSE(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() ZV_ON_MOUSE(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_MOUSEMOVE() ZV_ON_MOUSE(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_MOUSEWHEEL()                                                                         \
    ZV_ON_WM(WM_MOUSEWHEEL, {                                                                      \
        return static_cast<ThisClass*>(_t)->OnMouseWheel(                                          \
            LOWORD(_w), short(HIWORD(_w)),                                                         \
            CPoint(short(LOWORD(DWORD(_l))), short(HIWORD(DWORD(_l)))));                           \
    })
#define ZV_ON_KEY(message, fn)                                                                     \
    ZV_ON_WM(message, {                                                                            \
        static_cast<ThisClass*>(_t)->fn(UINT(_w), LOWORD(DWORD(_l)), HIWORD(DWORD(_l)));           \
        return 0;                                                                                  \
    })
#define ON_WM_KEYDOWN() ZV_ON_KEY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() ZV_ON_KEY(WM_KEYUP, OnKeyUp)
#define ON_WM_CHAR() ZV_ON_KEY(WM_CHAR, OnChar)
#define ON_WM_SETFOCUS()                                                                           \
    ZV_ON_WM(WM_SETFOCUS, {                                                                        \
        static_cast<ThisClass*>(_t)->OnSetFocus(reinterpret_cast<CWnd*>(_w));                      \
        return 0;                                                                                  \
    })
#define ON_WM_KILLFOCUS()                                                                          \
    ZV_ON_WM(WM_KILLFOCUS, {                                                                       \
        static_cast<ThisClass*>(_t)->OnKillFocus(reinterpret_cast<CWnd*>(_w));                     \
        return 0;                                                                                  \
    })
