// "ZV_NativeText": the text object's own clipboard and drag format. One 178-byte
// record per character (its 176-byte font record, then the character as lead * 256 +
// trail, CR as 13), closed by a record whose character is 0xFFFF. Other programs get
// the same characters as plain text beside it.
#pragma once

#include "text/fontrec.h"

#include "platform/core/cstring.h"

#include <cstddef>
#include <vector>

constexpr const char* kNativeTextFormat = "ZV_NativeText";
constexpr size_t kNativeTextRecordSize = 178;
constexpr WORD kNativeTextEnd = 0xFFFF;

struct NativeTextChar {
    FONTREC font;
    WORD ch;
};

// The payload of the characters, end record included.
std::vector<BYTE> WriteNativeText(const std::vector<NativeTextChar>& chars);

// Reads a payload of `size` bytes: records up to the end record or the last whole
// record the bytes hold, never past them. Each font record is made safe as a
// loaded one is (names terminated, size within what faces are realised at, the face
// an installed one); characters that cannot stand in a text (control characters
// other than CR, a double-byte value without a lead byte) are left out. FALSE when
// no character remains.
BOOL ReadNativeText(const BYTE* data, size_t size, std::vector<NativeTextChar>& out);

// Makes a font record from outside safe to lay out and draw.
void SanitizeFontRecord(FONTREC& font);
