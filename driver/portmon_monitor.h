// The port monitor's state and entry points as C++ functions; the shared
// library zvportmon exports them with C linkage (portmon_export.cpp), tests
// call them directly.
#pragma once

#include "driver/portmon.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zvportmon {

MONITOREX* InitializePrintMonitor(LPWSTR registryRoot);
DWORD LastError();
void SetLastError(DWORD error);

BOOL EnumPorts(LPWSTR server, DWORD level, LPBYTE ports, DWORD size, DWORD* needed,
               DWORD* returned);
BOOL OpenPort(LPWSTR name, HANDLE* port);
BOOL StartDocPort(HANDLE port, LPWSTR printerName, DWORD jobId, DWORD level, LPBYTE docInfo);
BOOL WritePort(HANDLE port, LPBYTE buffer, DWORD size, DWORD* written);
BOOL ReadPort(HANDLE port, LPBYTE buffer, DWORD size, DWORD* read);
BOOL EndDocPort(HANDLE port);
BOOL ClosePort(HANDLE port);
BOOL AddPort(LPWSTR server, HWND_PM owner, LPWSTR monitorName);
BOOL AddPortEx(LPWSTR server, DWORD level, LPBYTE portInfo, LPWSTR monitorName);
BOOL ConfigurePort(LPWSTR server, HWND_PM owner, LPWSTR portName);
BOOL DeletePort(LPWSTR server, HWND_PM owner, LPWSTR portName);
BOOL GetPrinterDataFromPort(HANDLE port, DWORD controlId, LPWSTR valueName, LPWSTR inBuffer,
                            DWORD inSize, LPWSTR outBuffer, DWORD outSize, DWORD* returned);
BOOL SetPortTimeOuts(HANDLE port, COMMTIMEOUTS* timeouts, DWORD reserved);

// Whether the spooler knows a port of that name (case-insensitive).
enum class PortPresence { Absent, Present, Error };
PortPresence PortExists(std::u16string_view name, DWORD* error);

// A text of the monitor: from the resource library "zvportres" when it has
// it, else the monitor's own (ids 300 to 310).
std::u16string LoadText(UINT id);
// The names in the port list, in order.
std::vector<std::u16string> PortNames();

// The add-port dialog: given the entries of its list, answers the chosen
// entry (nullopt: cancelled). Installed by the dialog code; tests replace it.
using PortChooser = std::function<std::optional<std::u16string>(
    HWND_PM owner, const std::vector<std::u16string>& entries,
    const std::function<bool(const std::u16string&)>& accept)>;
void SetPortChooser(PortChooser chooser);
// The dialog itself ("Port Name"): the list, OK, Cancel and Help; OK keeps it
// open while `accept` refuses the selected entry. Needs a running QApplication.
std::optional<std::u16string>
ShowAddPortDialog(HWND_PM owner, const std::vector<std::u16string>& entries,
                  const std::function<bool(const std::u16string&)>& accept);
// The entries the add-port list offers: one per device of the serial device map.
std::vector<std::u16string> AddPortEntries();

} // namespace zvportmon
