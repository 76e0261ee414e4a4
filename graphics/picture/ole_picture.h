// Pictures kept in a database's OLE Object fields: the field holds an object header
// (signature 0x1C15 and its own size) followed by an OLE 1.0 object stream; an embedded
// object whose native data is a BMP file gives that file as a packed picture.
#pragma once

#include "platform/core/cstring.h"

#include <cstddef>

// The BMP file of such a field as a new block (AllocZero, the caller frees it with
// FreePackedPicture), exactly as long as the file says; null for anything else. Every
// length inside the field is checked against the bytes present before anything is
// allocated, so the block is never larger than the field.
BYTE* DatabasePictureToDib(const BYTE* field, std::size_t size);
// True when the bytes start like an OLE Object field (the header's signature).
bool IsOleObjectField(const BYTE* field, std::size_t size);
