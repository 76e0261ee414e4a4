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
// it again. A label with database fields prints one set for every record of
// its linked table (found as on opening: the stored path, else beside the
// label), through the database side installed for label documents.
PrintCommandResult PrintLabelFileCommand(const std::string& path, const std::string& printerName);
