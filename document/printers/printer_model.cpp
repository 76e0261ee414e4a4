/*
 * Decodes packed little-endian tape, feed and media records into the structs of the model tables.
 * Each FromBytes reads fixed offsets and checks no length, so the caller must supply a whole
 * record.
 */
#include "document/printers/printer_model.h"

#include <cstring>

namespace {
SHORT R16(const BYTE* p) {
    // Bytes FE FF combine to 0xFFFE and come out as -2.
    return static_cast<SHORT>(p[0] | (p[1] << 8));
}
LONG R32(const BYTE* p) {
    // Widening to DWORD first keeps the shift by 24 out of int's sign bit.
    return static_cast<LONG>(DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) |
                             (DWORD(p[3]) << 24));
}
// Names from outside are copied into fixed fields and always end with a zero byte.
void Name(char* dst, std::size_t size, const BYTE* src) {
    std::memcpy(dst, src, size);
    // A 50-byte field thus keeps at most 49 characters; a full one loses its last byte.
    dst[size - 1] = 0;
}
} // namespace

TapeRecord TapeRecord::FromBytes(const BYTE* p) {
    TapeRecord t;
    t.id = R16(p);
    t.length = R16(p + 2);
    t.lengthTenthMm = R16(p + 4);
    t.offsetY = R16(p + 6);
    t.printableLength = R16(p + 8);
    t.word10 = R16(p + 10);
    Name(t.mmName, 50, p + 12);
    Name(t.inchName, 50, p + 62);
    t.width = R16(p + 112);
    t.widthTenthMm = R16(p + 114);
    t.offsetX = R16(p + 116);
    t.printableWidth = R16(p + 118);
    t.word120 = R16(p + 120);
    t.word122 = R16(p + 122);
    t.flags = R32(p + 124);
    t.baseId = R16(p + 128);
    t.repeat = p[130];
    return t;
}

FeedRecord FeedRecord::FromBytes(const BYTE* p) {
    FeedRecord f;
    f.id = p[0];
    // The one-byte id puts this number at an odd offset, which bytewise reading tolerates.
    f.length = R16(p + 1);
    Name(f.mmName, 50, p + 3);
    Name(f.inchName, 50, p + 53);
    return f;
}

MediaEntry MediaEntry::FromBytes(const BYTE* p) {
    MediaEntry m;
    m.id = R16(p);
    Name(m.mmName, 64, p + 2);
    Name(m.inchName, 64, p + 66);
    m.tapeId = R16(p + 130);
    m.length = R16(p + 132);
    m.width = R16(p + 134);
    m.autoLength = R16(p + 136);
    m.value138 = R16(p + 138);
    m.repeat = R16(p + 140);
    m.value142 = R16(p + 142);
    return m;
}
