// The toggled state of the lock keys, for the status bar's CAP, NUM and SCRL
// panes.
#pragma once

#include "platform/core/wintypes.h"

#include <functional>

namespace zvfw {

// TRUE while the lock key vk (VK_CAPITAL, VK_NUMLOCK, VK_SCROLL) is on, as
// the keyboard's indicator lights show it. Under X11 the server's keyboard
// extension is asked; where the platform gives no way to know (offscreen,
// Wayland) the keys read as off.
BOOL IsKeyLockOn(UINT vk);

// Replaces where the state comes from (tests); an empty function puts the
// platform's back.
using KeyLockSource = std::function<BOOL(UINT vk)>;
void SetKeyLockSource(KeyLockSource source);

} // namespace zvfw
