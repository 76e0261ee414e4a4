// The serial port monitor zvportmon: the records and entry points the print
// spooler (here: the zvcom CUPS backend, or a test) calls, with C linkage.
//
// Ports are named "ZVCOM<n>:" and reach the serial device that the machine's
// serial device map calls "COM<n>" (see portmon_rules.h). Strings are UTF-16
// (char16_t). Failures answer FALSE and leave the reason in ZvPortMonLastError().
//
// Record sizes are those of this build, not of a 32-bit system: the size of
// the monitor record is sizeof(MONITOR) (14 entry pointers: 112 bytes on a
// 64-bit build), a level-1 port record takes sizeof(PORT_INFO_1W) (8) and a
// level-2 record sizeof(PORT_INFO_2W) (32) in the buffer of EnumPorts.
#pragma once

#include "platform/core/wintypes.h"
#include "platform/registry/winreg.h"

extern "C" {

using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using HWND_PM = void*; // the owner window handed to the dialogs (a QWidget*)

struct PORT_INFO_1W {
    LPWSTR pName;
};
struct PORT_INFO_2W {
    LPWSTR pPortName;
    LPWSTR pMonitorName;
    LPWSTR pDescription;
    DWORD fPortType;
    DWORD Reserved;
};
struct DOC_INFO_1W {
    LPWSTR pDocName;
    LPWSTR pOutputFile;
    LPWSTR pDatatype;
};
struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
};

// The entry points in the spooler's fixed order; OpenPortEx is always null.
struct MONITOR {
    BOOL(*pfnEnumPorts)
    (LPWSTR server, DWORD level, LPBYTE ports, DWORD size, DWORD* needed, DWORD* returned);
    BOOL (*pfnOpenPort)(LPWSTR name, HANDLE* port);
    void* pfnOpenPortEx;
    BOOL(*pfnStartDocPort)
    (HANDLE port, LPWSTR printerName, DWORD jobId, DWORD level, LPBYTE docInfo);
    BOOL (*pfnWritePort)(HANDLE port, LPBYTE buffer, DWORD size, DWORD* written);
    BOOL (*pfnReadPort)(HANDLE port, LPBYTE buffer, DWORD size, DWORD* read);
    BOOL (*pfnEndDocPort)(HANDLE port);
    BOOL (*pfnClosePort)(HANDLE port);
    BOOL (*pfnAddPort)(LPWSTR server, HWND_PM owner, LPWSTR monitorName);
    BOOL (*pfnAddPortEx)(LPWSTR server, DWORD level, LPBYTE portInfo, LPWSTR monitorName);
    BOOL (*pfnConfigurePort)(LPWSTR server, HWND_PM owner, LPWSTR portName);
    BOOL (*pfnDeletePort)(LPWSTR server, HWND_PM owner, LPWSTR portName);
    BOOL(*pfnGetPrinterDataFromPort)
    (HANDLE port, DWORD controlId, LPWSTR valueName, LPWSTR inBuffer, DWORD inSize,
     LPWSTR outBuffer, DWORD outSize, DWORD* returned);
    BOOL (*pfnSetPortTimeOuts)(HANDLE port, COMMTIMEOUTS* timeouts, DWORD reserved);
};
struct MONITOREX {
    DWORD dwMonitorSize; // sizeof(MONITOR)
    MONITOR Monitor;
};

// Exported by zvportmon.so.
typedef MONITOREX* (*PFN_InitializePrintMonitor)(LPWSTR registryRoot);
typedef DWORD (*PFN_ZvPortMonLastError)();

} // extern "C"

// Error numbers the monitor reports beside the registry's (shared with the platform,
// hence the guards).
#ifndef ERROR_NOT_ENOUGH_MEMORY
#define ERROR_NOT_ENOUGH_MEMORY 8L
#endif
#ifndef ERROR_READ_FAULT
#define ERROR_READ_FAULT 30L
#endif
#ifndef ERROR_INSUFFICIENT_BUFFER
#define ERROR_INSUFFICIENT_BUFFER 122L
#endif
#ifndef ERROR_INVALID_LEVEL
#define ERROR_INVALID_LEVEL 124L
#endif
#ifndef ERROR_BUSY
#define ERROR_BUSY 170L
#endif
#ifndef ERROR_ALREADY_EXISTS
#define ERROR_ALREADY_EXISTS 183L
#endif
#ifndef ERROR_CANCELLED
#define ERROR_CANCELLED 1223L
#endif
#ifndef ERROR_TIMEOUT
#define ERROR_TIMEOUT 1460L
#endif
#ifndef ERROR_INVALID_PRINTER_NAME
#define ERROR_INVALID_PRINTER_NAME 1801L
#endif

// Port types of PORT_INFO_2W.
constexpr DWORD PORT_TYPE_WRITE = 1;
// The job control the monitor sends when a document has left the port.
constexpr DWORD JOB_CONTROL_SENT_TO_PRINTER = 6;

// Private control codes of GetPrinterDataFromPort:
// CTL_CODE(FILE_DEVICE_SERIAL_PORT (0x1B), function, METHOD_BUFFERED, FILE_ANY_ACCESS).
constexpr DWORD IOCTL_ZVCOM_REAPPLY_STATE = 0x1B2000; // function 0x800
constexpr DWORD IOCTL_ZVCOM_GET_CARRIER = 0x1B2004;   // function 0x801
constexpr DWORD IOCTL_ZVCOM_SET_BAUD = 0x1B2008;      // function 0x802
