// zvprinterreg: registers a virtual label printer in the settings store, so
// that the editor has a working printer on a machine without one. With
// --ensure it does nothing when a label printer is already registered, so the
// run script can call it before every start.
//
// Exit status: 0 done (or nothing to do), 1 bad arguments, 2 the machine-wide
// settings cannot be written (see ZV_MACHINE_SETTINGS_DIR), 3 another failure.
#include "platform/core/paths.h"
#include "platform/ipc/shared_library.h"
#include "platform/print/printer_store.h"
#include "platform/print/spooler.h"
#include "platform/print/virtual_label_printer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

constexpr const char* kUsage =
    "usage: zvprinterreg [--ensure] [--name PRINTER] [--driver DRIVER]\n"
    "                    [--folder PATH | --queue CUPS-QUEUE] [--info-dll FILE]\n"
    "                    [--registry-key KEY] [--default]\n"
    "Registers a virtual label printer. The folder port writes one PNG per page;\n"
    "the default folder is $XDG_DATA_HOME/zelvo/output (~/.local/share/zelvo/output).\n"
    "Printers are registered for the whole machine: a folder in your home is kept as\n"
    "~/..., the same folder in the home of whoever prints.\n"
    "--ensure registers only when no label printer is registered yet, and then\n"
    "makes it the user's default printer unless the user has one.\n";

std::string DefaultOutputFolder() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/')
        return std::string(x) + "/zelvo/output";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/share/zelvo/output";
}

// A printer serves every user of the machine, so a folder below the registering
// user's home is kept as "~/...": the same folder in the home of whoever prints.
std::string FolderForEveryone(const std::string& folder) {
    const char* home = std::getenv("HOME");
    if (!home || *home != '/')
        return folder;
    std::string h = std::filesystem::path(home).lexically_normal().string();
    while (h.size() > 1 && h.back() == '/')
        h.pop_back();
    if (h.size() > 1 && folder.size() > h.size() + 1 && folder.compare(0, h.size(), h) == 0 &&
        folder[h.size()] == '/')
        return "~" + folder.substr(h.size());
    return folder;
}

// Printers of the settings store whose driver has a driver key with "Info Dll".
std::string FirstRegisteredLabelPrinter(PrinterSettingsStore& store,
                                        const std::string& registryKey) {
    for (const auto& name : store.EnumSubkeys(StoreRoot::Machine, kPrintersKey)) {
        const auto driver = store.ReadString(
            StoreRoot::Machine, std::string(kPrintersKey) + "\\" + name, kPrinterDriverValue);
        if (driver && !driver->empty() &&
            store.ReadString(StoreRoot::Machine, LabelDriverKeyPath(registryKey, *driver),
                             kInfoDllValue))
            return name;
    }
    return {};
}

} // namespace

int main(int argc, char** argv) {
    std::string name = "Zelvo Label Printer";
    std::string driver = "Zelvo Virtual Label Printer";
    std::string infoDll = "zvpcf.dll";
    std::string registryKey = "Vantrel";
    std::string folder, queue;
    bool ensure = false, makeDefault = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        bool ok = true;
        if (a == "--ensure")
            ensure = true;
        else if (a == "--default")
            makeDefault = true;
        else if (a == "--name")
            ok = value(name);
        else if (a == "--driver")
            ok = value(driver);
        else if (a == "--folder")
            ok = value(folder);
        else if (a == "--queue")
            ok = value(queue);
        else if (a == "--info-dll")
            ok = value(infoDll);
        else if (a == "--registry-key")
            ok = value(registryKey);
        else if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else
            ok = false;
        if (!ok) {
            std::fputs(kUsage, stderr);
            return 1;
        }
    }
    if (!folder.empty() && !queue.empty()) {
        std::fputs("zvprinterreg: give either --folder or --queue\n", stderr);
        return 1;
    }

    auto store = GetPrinterSettingsStore();
    if (ensure) {
        const std::string existing = FirstRegisteredLabelPrinter(*store, registryKey);
        if (!existing.empty()) {
            std::printf("zvprinterreg: label printer \"%s\" is already registered\n",
                        existing.c_str());
            return 0;
        }
        // The first printer becomes the default, unless the user chose one.
        makeDefault = makeDefault ||
                      !store->ReadString(StoreRoot::User, kDefaultPrinterKey, kDefaultPrinterValue);
    }
    if (!store->CanWrite(StoreRoot::Machine)) {
        std::fprintf(stderr,
                     "zvprinterreg: the machine-wide settings cannot be written by this user.\n"
                     "Run it as the administrator, or set ZV_MACHINE_SETTINGS_DIR to a folder of "
                     "your own (for example ~/.config/zelvo/machine) for the editor and this "
                     "tool.\n");
        return 2;
    }
    std::string port;
    if (!queue.empty()) {
        port = "QUEUE:" + queue;
    } else {
        if (folder.empty())
            folder = DefaultOutputFolder();
        std::error_code ec;
        folder = std::filesystem::absolute(folder, ec).lexically_normal().string();
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            std::fprintf(stderr, "zvprinterreg: cannot create the folder %s: %s\n", folder.c_str(),
                         ec.message().c_str());
            return 3;
        }
        port = "FOLDER:" + FolderForEveryone(folder);
    }
    if (zv::ipc::SharedLibrary::Resolve(infoDll).empty())
        std::fprintf(stderr,
                     "zvprinterreg: warning: %s is not in the program folder %s; the printer has "
                     "no tapes until it is\n",
                     infoDll.c_str(), GetProgramFolder().c_str());
    if (!RegisterVirtualLabelPrinter(name, driver, port, infoDll, registryKey, makeDefault)) {
        std::fprintf(stderr, "zvprinterreg: could not register \"%s\"\n", name.c_str());
        return 3;
    }
    // An installed printer shows its jobs in the status monitor, as the driver's would.
    GetPrinterSettingsStore()->WriteDword(StoreRoot::Machine,
                                          std::string(kPrintersKey) + "\\" + name,
                                          VirtualLabelPrinter::kStatusMonitorValue, 1);
    std::printf("zvprinterreg: registered \"%s\" (%s)%s\n", name.c_str(), port.c_str(),
                makeDefault ? " as the default printer" : "");
    return 0;
}
