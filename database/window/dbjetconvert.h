// Opening a Jet database (.mdb): it is converted once into a database of this
// program beside it, and the converted copy is what opens. The original file
// is only read.
#pragma once

#include "platform/core/cstring.h"

class CWnd;

// TRUE for a file name with the Jet extension (.mdb, any letter case).
BOOL DBIsJetDatabasePath(const CString& path);

// The database to open in place of the Jet file mdbPath. When the converted
// name is free the file is converted into it, with a progress window that can
// cancel (nothing is left behind then). When a file of that name exists, the
// user chooses between opening it (a copy converted before) and converting
// again under a new free name; nothing is ever written over. A database
// password is asked for. Empty when the user cancelled or the file could not
// be converted (reported).
CString DBConvertJetForOpen(const CString& mdbPath, CWnd* parent);
