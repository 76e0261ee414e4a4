// zvsetupaid: answers the installer's script whether the editor is running and
// which service pack the system has, and carries a bitmap test routine.
#pragma once

#include "setup/setup_export.h"

class CWnd;

// Kept for callers that call it when they unload the library; does nothing.
ZV_SETUP_EXPORT void WEP(int unused);
// 1 while an editor's main window is open (the editor holds its main-window
// marker), else 0.
ZV_SETUP_EXPORT int FindZvWindow();
// 1 when the system's service-pack text is exactly "Service Pack 3", 0 otherwise,
// 999 when the system version cannot be read. This system has no service-pack
// text, so the answer is 0.
ZV_SETUP_EXPORT int IsServicePack3Installed();
// Copies the 40 x 40 pixel top-left square of the library's bitmap "BITMAP" to the
// top-left corner of the target window, clipped by the window. Windows are the
// framework's window objects. Results: 0 drawn, 200 no bitmap, 101 no target
// window, 102 the bitmap cannot be read, 103 the bitmap is empty, 104 no copy of
// the square could be made.
ZV_SETUP_EXPORT int SetBitmap(CWnd* owner, CWnd** target);
