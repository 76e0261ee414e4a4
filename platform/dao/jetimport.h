// One-way conversion of an existing Jet database (.mdb) into a database of
// this layer, read through mdbtools. Every user table is copied with its
// fields, field properties, indexes and rows, hidden settings tables included;
// the engine's own system tables are left out. Relations between converted
// tables and the SQL of select, make-table, append, update and delete queries
// are carried over (jetschema.h).
#pragma once

#include "platform/core/cstring.h"

#include <cstdint>
#include <functional>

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
//
// progress, when given, is called in the calling process with the steps done
// out of the total (one per table, one for relations and queries): at each
// step and a few times a second meanwhile, so that a window can show it and
// stay responsive. Returning false cancels: the child is ended, nothing is
// left behind, and error 3059 is raised.
using DaoJetProgress = std::function<bool(int done, int total)>;
void DaoConvertJetDatabase(const char* mdbPath, const char* outPath, const char* connect = "",
                           const DaoJetProgress& progress = {});

// The conversion itself, in this process, into the file temp (created; left
// out on an error). DaoConvertJetDatabase runs it in a child process; the fuzz
// target calls it directly. step reports the steps as above.
void DaoConvertJetDatabaseInProcess(const char* mdbPath, const char* temp, const char* connect = "",
                                    const std::function<void(int done, int total)>& step = {});

// The limits of the conversion child for a file of the given size: a few
// seconds of processor time plus so much per megabyte, and memory growing with
// the file, so that a damaged file that sends the reader spinning or
// allocating ends soon, while a large sound file has room.
struct DaoJetLimits {
    std::uint64_t cpuSeconds;
    std::uint64_t dataBytes;
};
DaoJetLimits DaoJetConversionLimits(std::uint64_t fileBytes);

// The database password stored in a Jet file's header ("" when it has none).
// Throws error 3049 when the file is not a Jet database.
CString DaoJetPassword(const char* mdbPath);
