// The shell's answer to the label objects' calls (IObjShellHost): their
// property sheet and the reports of their attributes to the property dock.
#pragma once

#include "platform/core/cstring.h"

#include <functional>

// Where reports for the property dock go (the main frame installs its dock);
// without one they are dropped.
using PropertyDockSink = std::function<void(UINT message, WPARAM wParam, LPARAM lParam)>;
void SetPropertyDockSink(PropertyDockSink sink);
void SendToPropertyDock(UINT message, WPARAM wParam, LPARAM lParam);

// Installs the host for the objects (start-up) and removes it (exit).
void InstallObjectShellHost();
void RemoveObjectShellHost();
