// A private printer world for start-up tests: the settings store in a folder
// of the test, a spooler that asks only that store, and the printer
// information library from the build's program folder. Kept apart from the
// framework headers, whose dialog result constants the spooler's header also
// declares.
#pragma once

#include <string>
#include <vector>

void UsePrivatePrinterWorld(const std::string& folder);
void RestorePrinterWorld();
// A virtual label printer below the maker's registry key, made the default.
bool RegisterTestLabelPrinter(const std::string& name, const std::string& outputFolder);
// A printer of another maker (no information library) in the private world,
// with the paper sources `bins`; it pages like an office printer.
void AddTestOtherPrinter(const std::string& name, const std::vector<std::string>& bins);
