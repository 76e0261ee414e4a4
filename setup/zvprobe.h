// zvprobe: tells the installer's script whether a printer with a given driver is
// installed.
#pragma once

#include "setup/setup_export.h"

// 1 when an installed printer's "Printer Driver" equals driverName exactly (case
// matters), 0 when none does (also without any printer), 3 when the printer settings
// or a printer's key cannot be read. The first two arguments are not used; they stay
// for the callers' argument layout. At most the first 50 printers are looked at.
ZV_SETUP_EXPORT int IsExistDriver(unsigned int unused1, unsigned int unused2,
                                  const char* driverName);
