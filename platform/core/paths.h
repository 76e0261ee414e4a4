// Where things are: the running program's file and folder, the temporary
// folder with unique temporary files, and the user's documents folder. All
// paths are code-page strings (see codepage.h); folders end with a '/'.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/exceptions.h"

// The full path of the running executable (from /proc/self/exe).
CString AfxGetModuleFileName();
// The folder of the running executable, with a trailing '/'. Resource
// libraries, private fonts and the holidays file are looked up here.
CString GetProgramFolder();
// $TMPDIR when it names a folder, else /tmp; with a trailing '/'.
CString GetTempFolder();
// Creates a new empty file "<folder><prefix><random>.<ext>" that did not exist
// before (exclusive creation, mode 0600) and returns its path. The random part
// comes from the system's random source, so the name cannot be predicted.
// folder empty: the temporary folder. Raises CFileException on failure.
CString CreateUniqueTempFile(LPCTSTR prefix = "zv", LPCTSTR extension = "tmp",
                             LPCTSTR folder = nullptr);
// The user's documents folder (XDG_DOCUMENTS_DIR, else ~/Documents when it
// exists, else the home folder), with a trailing '/'.
CString GetDocumentsFolder();

// Kernel-style forms used by code written against the original interfaces.
// GetModuleFileName (module ignored: always the program) and GetTempPath copy
// into the buffer and return the length, or the needed size when it is too small.
DWORD GetModuleFileName(void* module, LPSTR buffer, DWORD size);
DWORD GetTempPath(DWORD size, LPSTR buffer);
// Always creates a new file with an unpredictable name (the "unique" number is
// not used: a caller-chosen number would make the name predictable). Returns
// 0 on failure, else a non-zero number; buffer receives the path (needs room
// for the folder plus 20 bytes).
UINT GetTempFileName(LPCTSTR folder, LPCTSTR prefix, UINT unique, LPSTR buffer);
