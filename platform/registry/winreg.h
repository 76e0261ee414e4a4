// Registry-style functions over the settings store.
//
// Two roots exist: HKEY_CURRENT_USER (the per-user settings file) and
// HKEY_LOCAL_MACHINE (the machine-wide settings file, writable only by the
// administrator). Key paths use '\' as the separator, are compared without regard to
// the case of ASCII letters and are stepped double-byte-aware, so a CP932 trail byte
// 0x5C inside a name is not a separator. Every change is written to disk at once,
// merged with what other processes wrote meanwhile (see settingsstore.h).
//
// Results are the usual error numbers (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ...).
#pragma once

#include "platform/core/wintypes.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LPDWORD = DWORD*;

// The two roots, with the numbers the platform gives them.
#define HKEY_CURRENT_USER ((HKEY)(INT_PTR)(LONG)0x80000001)
#define HKEY_LOCAL_MACHINE ((HKEY)(INT_PTR)(LONG)0x80000002)

// Value types (stored numbers).
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_DWORD_BIG_ENDIAN 5
#define REG_LINK 6
#define REG_MULTI_SZ 7
#define REG_QWORD 11

// Access rights.
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_EXECUTE KEY_READ
#define KEY_ALL_ACCESS 0xF003F

// Options and dispositions of RegCreateKeyEx.
#define REG_OPTION_NON_VOLATILE 0
#define REG_CREATED_NEW_KEY 1
#define REG_OPENED_EXISTING_KEY 2

// Error numbers (shared with the rest of the platform, hence the guards).
#ifndef ERROR_SUCCESS
#define ERROR_SUCCESS 0L
#endif
#ifndef ERROR_FILE_NOT_FOUND
#define ERROR_FILE_NOT_FOUND 2L
#endif
#ifndef ERROR_ACCESS_DENIED
#define ERROR_ACCESS_DENIED 5L
#endif
#ifndef ERROR_INVALID_HANDLE
#define ERROR_INVALID_HANDLE 6L
#endif
#ifndef ERROR_WRITE_FAULT
#define ERROR_WRITE_FAULT 29L
#endif
#ifndef ERROR_INVALID_PARAMETER
#define ERROR_INVALID_PARAMETER 87L
#endif
#ifndef ERROR_BAD_PATHNAME
#define ERROR_BAD_PATHNAME 161L
#endif
#ifndef ERROR_MORE_DATA
#define ERROR_MORE_DATA 234L
#endif
#ifndef ERROR_NO_MORE_ITEMS
#define ERROR_NO_MORE_ITEMS 259L
#endif
#ifndef ERROR_CANTREAD
#define ERROR_CANTREAD 1012L
#endif
#ifndef ERROR_KEY_DELETED
#define ERROR_KEY_DELETED 1018L
#endif

// Opens an existing key. A null or empty subKey opens hKey again. Asking for any
// write right (KEY_SET_VALUE, KEY_CREATE_SUB_KEY, ...) under a root this process
// cannot write gives ERROR_ACCESS_DENIED.
LONG RegOpenKeyEx(HKEY hKey, LPCTSTR subKey, DWORD options, REGSAM samDesired, PHKEY result);

// Opens a key, creating it and any missing parents first. disposition (optional)
// receives REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY. An existing key opens
// like RegOpenKeyEx; creating one needs a writable root. The class, options and
// security arguments are accepted and ignored (every key is non-volatile).
LONG RegCreateKeyEx(HKEY hKey, LPCTSTR subKey, DWORD reserved, LPTSTR keyClass, DWORD options,
                    REGSAM samDesired, void* securityAttributes, PHKEY result, LPDWORD disposition);

LONG RegCloseKey(HKEY hKey);

// Reads a value. With data null, only type and size are returned. A buffer smaller than
// the value gives ERROR_MORE_DATA with the needed size in *cbData. A null or empty
// name reads the default value. The bytes are returned as they were written (a string
// has its terminating NUL only when the writer included it).
LONG RegQueryValueEx(HKEY hKey, LPCTSTR valueName, LPDWORD reserved, LPDWORD type, BYTE* data,
                     LPDWORD cbData);

// Writes a value of any type with exactly cbData bytes (for REG_SZ include the NUL).
LONG RegSetValueEx(HKEY hKey, LPCTSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                   DWORD cbData);

// Subkeys by index in case-insensitive name order. *cchName holds the buffer size in
// bytes (with room for the NUL) and receives the name length without it. The class and
// last-write-time arguments are accepted and left untouched.
LONG RegEnumKeyEx(HKEY hKey, DWORD index, LPTSTR name, LPDWORD cchName, LPDWORD reserved,
                  LPTSTR keyClass, LPDWORD cchClass, void* lastWriteTime);

// Values by index, in the order they were first written.
LONG RegEnumValue(HKEY hKey, DWORD index, LPTSTR valueName, LPDWORD cchValueName, LPDWORD reserved,
                  LPDWORD type, BYTE* data, LPDWORD cbData);

// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED when it has some, as the
// platform does). A root cannot be deleted.
LONG RegDeleteKey(HKEY hKey, LPCTSTR subKey);
// Deletes a key with all its subkeys and values. With a null subKey, empties hKey
// (its subkeys and values go, the key stays).
LONG RegDeleteTree(HKEY hKey, LPCTSTR subKey);
LONG RegDeleteValue(HKEY hKey, LPCTSTR valueName);
