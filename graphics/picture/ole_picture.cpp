#include "graphics/picture/ole_picture.h"

#include "graphics/picture/packed_picture.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr WORD kFieldSignature = 0x1C15;
constexpr DWORD kEmbedded = 2;

// A read position over the OLE 1.0 stream: every read is checked against what remains.
class StreamReader {
public:
    StreamReader(const BYTE* data, std::size_t size) : m_p(data), m_left(size) {}
    bool Get(void* out, std::size_t count) {
        if (!m_p || count > m_left)
            return false;
        std::memcpy(out, m_p, count);
        Skip(count);
        return true;
    }
    bool Dword(DWORD& v) { return Get(&v, 4); }
    bool Skip(std::size_t count) {
        if (count > m_left)
            return false;
        m_p += count;
        m_left -= count;
        return true;
    }
    // A string with a 32-bit length in front (the length counts its closing zero).
    bool SkipString() {
        DWORD length = 0;
        return Dword(length) && Skip(length);
    }
    const BYTE* Here() const { return m_p; }
    std::size_t Left() const { return m_left; }

private:
    const BYTE* m_p;
    std::size_t m_left;
};

} // namespace

bool IsOleObjectField(const BYTE* field, std::size_t size) {
    return field && size >= 4 && WORD(field[0] | (field[1] << 8)) == kFieldSignature;
}

BYTE* DatabasePictureToDib(const BYTE* field, std::size_t size) {
    if (!IsOleObjectField(field, size))
        return nullptr;
    const std::size_t headerSize = std::size_t(field[2] | (field[3] << 8));
    if (headerSize < 4 || headerSize > size)
        return nullptr;
    // The OLE 1.0 object runs from the header's end to the field's very last byte.
    StreamReader stream(field + headerSize, size - headerSize);
    DWORD version = 0, format = 0, nativeSize = 0;
    if (!stream.Dword(version) || !stream.Dword(format) || format != kEmbedded)
        return nullptr;
    // Class, topic and item names.
    if (!stream.SkipString() || !stream.SkipString() || !stream.SkipString())
        return nullptr;
    if (!stream.Dword(nativeSize) || nativeSize > stream.Left() || nativeSize < kDibFileHeaderSize)
        return nullptr;
    const BYTE* native = stream.Here();
    if (native[0] != 'B' || native[1] != 'M')
        return nullptr;
    DWORD fileSize = 0;
    std::memcpy(&fileSize, native + 2, 4);
    // A file that claims more than the object holds is damaged: nothing is made for it.
    if (fileSize < kDibFileHeaderSize || fileSize > nativeSize)
        return nullptr;
    BYTE* block = AllocZero(fileSize);
    if (!block)
        return nullptr;
    std::memcpy(block, native, fileSize);
    return block;
}
