// Message boxes and pop-up help. Both can be answered by a handler instead
// of the user (tests, runs without a screen); with no handler they show.
#pragma once

#include "platform/framework/wnd.h"

#include <functional>

// Shows a message box; returns IDOK, IDCANCEL, IDYES, IDNO ... The caption is
// the application's title. helpId is kept for the help system (0 none).
int AfxMessageBox(LPCTSTR text, UINT type = MB_OK, UINT helpId = 0);
// The prompt comes from the resource library; its id serves as the help id
// unless one is given.
int AfxMessageBox(UINT idPrompt, UINT type = MB_OK, UINT helpId = UINT(-1));
int AfxShowMessageBox(CWnd* owner, LPCTSTR text, LPCTSTR caption, UINT type, UINT helpId);

struct MessageBoxRequest {
    CString text;
    CString caption;
    UINT type;
    UINT helpId;
};
// Answers every message box while set (empty function: show them again).
void AfxSetMessageBoxHandler(std::function<int(const MessageBoxRequest&)> handler);

// Context help. Help files do not exist here: topics are the pop-up texts of
// the resource library's help table, looked up by help context id.
//  - HELP_CONTEXTPOPUP / HELP_CONTEXT: data is the help id.
//  - HELP_WM_HELP / HELP_CONTEXTMENU: data points to a table of (control id,
//    help id) pairs ending with (0, 0); the topic is the one of wnd's control id.
//  - HELP_QUIT, HELP_FINDER and others: accepted, nothing is shown.
// Returns TRUE when the request was understood.
BOOL AfxWinHelp(CWnd* wnd, LPCTSTR helpFile, UINT command, DWORD_PTR data);

struct HelpPopupRequest {
    CString helpFile;
    DWORD helpId;
    CString text;
    CWnd* wnd;
};
void AfxSetHelpPopupHandler(std::function<void(const HelpPopupRequest&)> handler);
