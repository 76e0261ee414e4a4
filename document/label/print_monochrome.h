// The print monochrome flag: the printing code sets it before objects are drawn for
// printing (the layout's monochrome flag for the job, CLayoutSheet::MustPrintAsBitmap
// for bitmap bands); pictures then print through their two-colour copy.
#pragma once

#include "platform/core/wintypes.h"

extern BOOL g_bPrintMonochrome;
