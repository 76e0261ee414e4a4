#include "printer_world.h"

#include "document/printers/printer_list.h"
#include "platform/core/paths.h"
#include "platform/print/info_library.h"
#include "platform/print/printer_store.h"
#include "platform/print/spooler.h"

#include <cstdlib>

void UsePrivatePrinterWorld(const std::string& folder) {
    ::setenv("ZV_USER_SETTINGS_DIR", (folder + "/user").c_str(), 1);
    ::setenv("ZV_MACHINE_SETTINGS_DIR", (folder + "/machine").c_str(), 1);
    SetPrinterSettingsStore(nullptr);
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
