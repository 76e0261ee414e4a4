// INI-file profile functions ("[section]" lines and "key=value" lines).
//
// A file name without a folder refers to the machine-wide settings folder (where the
// system's "win.ini" also lives); a name with a folder is used as it is. Section and
// key names compare without regard to the case of ASCII letters. Values are
// code-page bytes as they stand; a value, key or section containing a line break is
// refused, because it could not be read back. Writes lock the file, read it again,
// apply the one change and replace the file atomically, like the settings store.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/wintypes.h"

// Full path of an INI file name as the functions below use it.
CString ResolveProfileFile(LPCTSTR fileName);

// Copies the value (or the default, "" for null) into the buffer of size bytes,
// truncated to size - 1 bytes without splitting a double-byte character, and returns
// the bytes copied. With a null key, the buffer receives the section's key names,
// each ended by a NUL, with an extra NUL at the end; with a null section, the section
// names likewise (a list that does not fit is cut at a whole name and the result is
// size - 2).
DWORD GetPrivateProfileString(LPCTSTR section, LPCTSTR key, LPCTSTR defaultValue, LPTSTR buffer,
                              DWORD size, LPCTSTR fileName);
// Every line of the section (keys with their values, and lines without '='), trimmed,
// each ended by a NUL, with an extra NUL at the end; comment and blank lines are left
// out. A list that does not fit is cut at a whole line and the result is size - 2.
DWORD GetPrivateProfileSection(LPCTSTR section, LPTSTR buffer, DWORD size, LPCTSTR fileName);
// The value's leading decimal number (a sign and leading blanks allowed); the default
// when the key is missing, 0 when the value does not start with a number.
UINT GetPrivateProfileInt(LPCTSTR section, LPCTSTR key, INT defaultValue, LPCTSTR fileName);
// Writes a value; a null value deletes the key, a null key deletes the section.
BOOL WritePrivateProfileString(LPCTSTR section, LPCTSTR key, LPCTSTR value, LPCTSTR fileName);

// The same over the system's "win.ini".
DWORD GetProfileString(LPCTSTR section, LPCTSTR key, LPCTSTR defaultValue, LPTSTR buffer,
                       DWORD size);
UINT GetProfileInt(LPCTSTR section, LPCTSTR key, INT defaultValue);
BOOL WriteProfileString(LPCTSTR section, LPCTSTR key, LPCTSTR value);
