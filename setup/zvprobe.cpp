#include "setup/zvprobe.h"

#include "platform/print/printer_store.h"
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

// Closes a key on every way out.
struct KeyCloser {
    HKEY key = nullptr;
    ~KeyCloser() {
        if (key)
            RegCloseKey(key);
    }
};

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
    KeyCloser printers;
    LONG rc = RegOpenKeyEx(HKEY_LOCAL_MACHINE, kPrintersKey, 0, KEY_READ, &printers.key);
    if (rc == ERROR_FILE_NOT_FOUND &&
        zv::settings::Store::Get(zv::settings::Root::Machine).ReadError() == 0)
        return kNotFound; // the key appears with the first printer
    if (rc != ERROR_SUCCESS)
        return kUnreadable;
    for (DWORD index = 0; index < kMaxPrinters; ++index) {
        char name[kNameBuffer + 1] = {};
        DWORD length = kNameBuffer;
        rc = RegEnumKeyEx(printers.key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc != ERROR_SUCCESS)
            return kUnreadable;
        KeyCloser printer;
        if (RegOpenKeyEx(printers.key, name, 0, KEY_READ, &printer.key) != ERROR_SUCCESS)
            return kUnreadable;
        if (DriverMatches(printer.key, driverName))
            return kFound;
    }
    return kNotFound;
}
