// One-way conversion of an existing Jet database (.mdb) into a database of
// this layer, read through mdbtools. Every user table is copied with its
// fields, field properties, indexes and rows, hidden settings tables included;
// the engine's own system tables are left out. Relations between converted
// tables and the SQL of select, make-table, append, update and delete queries
// are carried over (jetschema.h).
#pragma once

#include "platform/core/cstring.h"

// The file a Jet database converts into: beside it, the same name with the
// native extension.
CString DaoJetConvertedPath(const char* mdbPath);

// Converts mdbPath into outPath (written under a temporary name and renamed
// into place). The reading runs in a child process with limits on memory and
// time, so a damaged file that upsets the reader gives error 3049 instead of
// ending the program. connect may carry the Jet database's password (";PWD=...");
// a database with a password converts only with it (error 3031) and the
// converted file keeps the same password, as a hash. outPath must not exist
// (error 3204). Errors raise CDaoException*.
void DaoConvertJetDatabase(const char* mdbPath, const char* outPath, const char* connect = "");

// The conversion itself, in this process, into the file temp (created; left
// out on an error). DaoConvertJetDatabase runs it in a child process; the fuzz
// target calls it directly.
void DaoConvertJetDatabaseInProcess(const char* mdbPath, const char* temp,
                                    const char* connect = "");

// The database password stored in a Jet file's header ("" when it has none).
// Throws error 3049 when the file is not a Jet database.
CString DaoJetPassword(const char* mdbPath);
