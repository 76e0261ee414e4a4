#include "setup/zvprobe.h"

#include "platform/print/printer_store.h"
#include "platform/registry/regkey.h"
#include "platform/registry/settingsstore.h"
#include "platform/registry/winreg.h"

#include <cstring>

namespace {

// The installer only looks at the first printers; a machine with more is rare
// and the answer is then "not found", never a long walk.
constexpr DWORD kMaxPrinters = 50;
constexpr DWORD kNameBuffer = 255;
constexpr DWORD kDriverBuffer = 256;

constexpr int kFound = 1;
constexpr int kNotFound = 0;
constexpr int kUnreadable = 3;

// TRUE when the printer's "Printer Driver" is exactly the name. A value that does not
// fit the buffer (longer than any driver name) or is not text never matches.
bool DriverMatches(HKEY printer, const char* driverName) {
    char driver[kDriverBuffer + 1] = {};
    DWORD type = 0, size = kDriverBuffer;
    if (RegQueryValueEx(printer, kPrinterDriverValue, nullptr, &type,
                        reinterpret_cast<BYTE*>(driver), &size) != ERROR_SUCCESS)
        return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return false;
    driver[size < kDriverBuffer ? size : kDriverBuffer] = '\0';
    return std::strcmp(driver, driverName) == 0;
}

} // namespace

int IsExistDriver(unsigned int, unsigned int, const char* driverName) {
    if (!driverName)
        return kNotFound;
    // Only read: asking whether a driver is there needs no right to change
    // the printers.
    CRegKey printers;
    LONG rc = printers.Open(HKEY_LOCAL_MACHINE, kPrintersKey, KEY_READ);
    if (rc == ERROR_FILE_NOT_FOUND &&
        zv::settings::Store::Get(zv::settings::Root::Machine).ReadError() == 0)
        return kNotFound; // the key appears with the first printer
    if (rc != ERROR_SUCCESS)
        return kUnreadable;
    for (DWORD index = 0; index < kMaxPrinters; ++index) {
        char name[kNameBuffer + 1] = {};
        DWORD length = kNameBuffer;
        rc = RegEnumKeyEx(printers, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc != ERROR_SUCCESS)
            return kUnreadable;
        CRegKey printer;
        if (printer.Open(printers, name, KEY_READ) != ERROR_SUCCESS)
            return kUnreadable;
        if (DriverMatches(printer, driverName))
            return kFound;
    }
    return kNotFound;
}
