// The native clipboard and drag payload of label objects: one archive holding
// an object list (the count, then each object with its class tag and its
// record, as in the label file's object list). Objects travel between labels,
// windows and editor processes in it; merge field links travel as field
// numbers that the receiving label checks against its own fields (a number
// that names no field gives no link). A payload from outside is read like a
// file: only label-object classes, counts bounded by the payload's size, no
// object twice, and a refusal leaves nothing behind.
#pragma once

#include "platform/core/collections.h"
#include "platform/core/wintypes.h"

#include <cstddef>
#include <vector>

class CDocument;

// The registered format name.
inline constexpr char kNativeLabelFormat[] = "Zelvo Layout3";

// The objects' payload; objects whose data cannot travel (embedded objects,
// whose data lives in their label's file, and groups holding one) are left
// out. Empty when none is left. doc: the label the objects belong to (their
// merge field numbers are taken from it).
std::vector<BYTE> WriteNativePayload(const CObList& objects, CDocument* doc);

// Reads a payload into new objects that take doc as their label (appended to
// out in payload order; the caller owns them). FALSE when the payload is
// refused; out then is as it was and nothing of the label changed.
BOOL ReadNativePayload(const BYTE* data, std::size_t size, CDocument* doc, CObList& out);

// The smallest record a listed object can have (its record head).
constexpr std::size_t kNativeMinRecord = 58;
