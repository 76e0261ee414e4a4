// System colours and metrics. Colours come from the application palette when a Qt GUI
// application runs, else from the classic defaults; metrics are the fixed sizes of the
// classic look at 96 DPI, with the screen size from the primary screen when known.
#pragma once

#include "platform/gdi/gdidefs.h"

COLORREF GetSysColor(int index);
HBRUSH GetSysColorBrush(int index);
int GetSystemMetrics(int index);
// Width and height of the primary screen in pixels (1920 x 1080 without a screen).
SIZE ScreenPixelSize();
