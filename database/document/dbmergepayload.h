// The "Merge" drag payload: a data source (database file, table, fields)
// dragged from a database window onto a label. It names its database
// document by id and this running program by an instance id, never by
// address, so a payload from another process, or one naming a document that
// has closed or another file, is refused.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/wintypes.h"

#include <cstddef>
#include <vector>

class CDBDocument;
class CDBMergeList;

constexpr const char* DB_MERGE_FORMAT = "Merge";

// The id of this running program in payloads (random, fixed for the process).
unsigned long long DBInstanceId();

std::vector<BYTE> DBWriteMergePayload(const CDBDocument& document, CDBMergeList& source);
// TRUE with the source filled when the payload is whole, comes from this
// program and names a live database document whose file and table it lists.
// Anything else leaves out untouched and gives FALSE.
BOOL DBReadMergePayload(const BYTE* data, size_t size, CDBMergeList& out,
                        DWORD* documentId = nullptr);
