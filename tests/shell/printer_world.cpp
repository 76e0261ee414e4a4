/*
 * Points the settings and the spooler at a test's folder and puts the defaults back afterwards.
 * UsePrivatePrinterWorld has to come before any printer is added, because it clears the spooler's
 * sources; RestorePrinterWorld ends the private world.
 */
#include "printer_world.h"

#include "document/printers/printer_list.h"
#include "platform/core/paths.h"
#include "platform/print/info_library.h"
#include "platform/print/printer_store.h"
#include "platform/print/spooler.h"
#include "tests/support/printer_fixture.h"

#include <cstdlib>

void UsePrivatePrinterWorld(const std::string& folder) {
    ::setenv("ZV_USER_SETTINGS_DIR", (folder + "/user").c_str(), 1);
    ::setenv("ZV_MACHINE_SETTINGS_DIR", (folder + "/machine").c_str(), 1);
    SetPrinterSettingsStore(nullptr);
    // Clearing first leaves the settings store as the only source, so printers installed on the
    // machine do not show up in a test.
    Spooler::Instance().ClearSources();
    Spooler::Instance().AddSource(MakeSettingsStorePrinterSource());
    SetProgramFolder(ZV_BIN_DIR);
}

void RestorePrinterWorld() {
    GetPrinterList().Clear();
    Spooler::Instance().UseDefaultSources();
    ::unsetenv("ZV_USER_SETTINGS_DIR");
    ::unsetenv("ZV_MACHINE_SETTINGS_DIR");
}

bool RegisterTestLabelPrinter(const std::string& name, const std::string& outputFolder) {
    return RegisterVirtualLabelPrinter(name, "Zelvo Virtual Label Printer",
                                       "FOLDER:" + outputFolder, "zvpcf.dll", "Vantrel", true);
}

void AddTestOtherPrinter(const std::string& name, const std::vector<std::string>& bins) {
    auto driver = std::make_shared<FakeDriver>();
    // Paper sizes are in tenths of a millimetre: A4, 210 by 297 mm, is 2100 by 2970.
    driver->papers = {{9, "A4", 2100, 2970}, {1, "Letter", 2159, 2794}};
    driver->bins = bins;
    auto source = std::make_shared<FakeSource>();
    source->Add(name, driver, name);
    Spooler::Instance().AddSource(source);
}
