/*
 * Reads and writes printer settings held as one run of bytes, with numbers stored low byte first
 * whatever the host's own order. Get16, Set16 and their 8- and 32-bit kin check the offset against
 * the vector's real length; the private accessors first check it against PrivateSize() and then go
 * through them. Create builds a zeroed blob and FromBytes copies a given one unchecked, so
 * IsWellFormed is the test to make before relying on its size fields.
 */
#include "platform/print/devmode.h"

#include <algorithm>
#include <cstring>

DevModeBlob DevModeBlob::Create(const std::string& deviceName, WORD driverExtra) {
    DevModeBlob b;
    // The bytes must exist before the setters run: on an empty blob they write nothing.
    b.m_bytes.assign(std::size_t(DEVMODE_PUBLIC_SIZE) + driverExtra, 0);
    b.SetDeviceName(deviceName);
    b.Set16(kSpecVersion, DM_SPECVERSION);
    b.Set16(kSize, DEVMODE_PUBLIC_SIZE);
    b.Set16(kDriverExtra, driverExtra);
    return b;
}

DevModeBlob DevModeBlob::FromBytes(const BYTE* data, std::size_t size) {
    DevModeBlob b;
    if (data && size)
        b.m_bytes.assign(data, data + size);
    return b;
}

// The check stops at kFormName, so 70 bytes and a dmSize of 70 are enough. With dmSize 156 and 20
// private bytes the blob needs 176; extra bytes at the end are accepted.
bool DevModeBlob::IsWellFormed() const {
    if (m_bytes.size() < kFormName)
        return false;
    const std::size_t size = dmSize();
    return size >= kFormName && size + dmDriverExtra() <= m_bytes.size();
}

BYTE DevModeBlob::Get8(std::size_t off) const {
    return off < m_bytes.size() ? m_bytes[off] : 0;
}

WORD DevModeBlob::Get16(std::size_t off) const {
    // Comparing off first keeps the unsigned subtraction from wrapping.
    if (off > m_bytes.size() || m_bytes.size() - off < 2)
        return 0;
    return WORD(m_bytes[off] | (m_bytes[off + 1] << 8));
}

DWORD DevModeBlob::Get32(std::size_t off) const {
    if (off > m_bytes.size() || m_bytes.size() - off < 4)
        return 0;
    return DWORD(Get16(off)) | (DWORD(Get16(off + 2)) << 16);
}

BOOL DevModeBlob::Set8(std::size_t off, BYTE v) {
    if (off >= m_bytes.size())
        return FALSE;
    m_bytes[off] = v;
    return TRUE;
}

BOOL DevModeBlob::Set16(std::size_t off, WORD v) {
    if (off > m_bytes.size() || m_bytes.size() - off < 2)
        return FALSE;
    m_bytes[off] = BYTE(v & 0xFF);
    m_bytes[off + 1] = BYTE(v >> 8);
    return TRUE;
}

BOOL DevModeBlob::Set32(std::size_t off, DWORD v) {
    // The whole range is checked first, so a value is never half written.
    if (off > m_bytes.size() || m_bytes.size() - off < 4)
        return FALSE;
    Set16(off, WORD(v & 0xFFFF));
    Set16(off + 2, WORD(v >> 16));
    return TRUE;
}

std::string DevModeBlob::DeviceName() const {
    std::string s;
    for (std::size_t i = 0; i < 32 && i < m_bytes.size() && m_bytes[i]; ++i)
        s.push_back(char(m_bytes[i]));
    return s;
}

void DevModeBlob::SetDeviceName(const std::string& name) {
    if (m_bytes.size() < 32)
        return;
    std::fill(m_bytes.begin(), m_bytes.begin() + 32, 0);
    // At most 31 bytes are copied, so the 32-byte field keeps its closing zero.
    std::memcpy(m_bytes.data(), name.data(), std::min<std::size_t>(name.size(), 31));
}

std::size_t DevModeBlob::PrivateSize() const {
    const std::size_t start = dmSize();
    if (start >= m_bytes.size())
        return 0;
    // A blob of 160 bytes with dmSize 156 and dmDriverExtra 20 has 4 private bytes here, not 20.
    return std::min<std::size_t>(dmDriverExtra(), m_bytes.size() - start);
}

namespace {
bool Fits(std::size_t off, std::size_t n, std::size_t size) {
    return off <= size && size - off >= n;
}
} // namespace

BYTE DevModeBlob::Private8(std::size_t off) const {
    return Fits(off, 1, PrivateSize()) ? Get8(PrivateOffset() + off) : 0;
}
WORD DevModeBlob::Private16(std::size_t off) const {
    return Fits(off, 2, PrivateSize()) ? Get16(PrivateOffset() + off) : 0;
}
DWORD DevModeBlob::Private32(std::size_t off) const {
    return Fits(off, 4, PrivateSize()) ? Get32(PrivateOffset() + off) : 0;
}
BOOL DevModeBlob::SetPrivate8(std::size_t off, BYTE v) {
    return Fits(off, 1, PrivateSize()) ? Set8(PrivateOffset() + off, v) : FALSE;
}
BOOL DevModeBlob::SetPrivate16(std::size_t off, WORD v) {
    return Fits(off, 2, PrivateSize()) ? Set16(PrivateOffset() + off, v) : FALSE;
}
BOOL DevModeBlob::SetPrivate32(std::size_t off, DWORD v) {
    return Fits(off, 4, PrivateSize()) ? Set32(PrivateOffset() + off, v) : FALSE;
}

void DevModeBlob::PrivateBytes(std::size_t off, std::size_t n, BYTE* out) const {
    const std::size_t size = PrivateSize();
    for (std::size_t i = 0; i < n; ++i)
        out[i] = (off + i < size) ? m_bytes[PrivateOffset() + off + i] : 0;
}
