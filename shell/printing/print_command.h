// The command line's print switches without a window: "-p label" prints on
// the current printer, "-pt label printer" on a named one.
#pragma once

#include <string>

struct PrintCommandResult {
    int exitStatus = 1;  // 0 only when every page reached the printer
    std::string message; // for standard error when the status is not 0
};

// Opens the label file, binds it to the printer (empty name: the printer
// list's current printer), prints one copy of every page it makes and closes
// it again. The label's merge link is left out until a merge source can be
// opened without the database window.
PrintCommandResult PrintLabelFileCommand(const std::string& path, const std::string& printerName);
