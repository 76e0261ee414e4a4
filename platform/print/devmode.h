// Printer settings as a byte blob: the public DEVMODE fields at their stored
// offsets, followed by the driver-private part (dmDriverExtra bytes starting
// dmSize bytes from the start). Drivers and callers exchange the whole blob,
// so every access is bounded by the blob's real size, whatever the size
// fields inside it claim.
#pragma once

#include "platform/core/wintypes.h"

#include <string>
#include <vector>

// dmFields bits
constexpr DWORD DM_ORIENTATION = 0x00000001;
constexpr DWORD DM_PAPERSIZE = 0x00000002;
constexpr DWORD DM_PAPERLENGTH = 0x00000004;
constexpr DWORD DM_PAPERWIDTH = 0x00000008;
constexpr DWORD DM_SCALE = 0x00000010;
constexpr DWORD DM_COPIES = 0x00000100;
constexpr DWORD DM_DEFAULTSOURCE = 0x00000200;
constexpr DWORD DM_PRINTQUALITY = 0x00000400;
constexpr DWORD DM_COLOR = 0x00000800;
constexpr DWORD DM_DUPLEX = 0x00001000;
constexpr DWORD DM_YRESOLUTION = 0x00002000;
constexpr DWORD DM_COLLATE = 0x00008000;
constexpr DWORD DM_FORMNAME = 0x00010000;

constexpr SHORT DMORIENT_PORTRAIT = 1;
constexpr SHORT DMORIENT_LANDSCAPE = 2;
constexpr SHORT DMCOLOR_MONOCHROME = 1;
constexpr SHORT DMCOLOR_COLOR = 2;
constexpr SHORT DMRES_DRAFT = -1;
constexpr SHORT DMRES_LOW = -2;
constexpr SHORT DMRES_MEDIUM = -3;
constexpr SHORT DMRES_HIGH = -4;
constexpr SHORT DMPAPER_USER = 256;

constexpr WORD DM_SPECVERSION = 0x0401;
// Size of the public part this system writes.
constexpr WORD DEVMODE_PUBLIC_SIZE = 156;

class DevModeBlob {
public:
    // Field offsets of the public part.
    enum Offset : std::size_t {
        kDeviceName = 0,
        kSpecVersion = 32,
        kDriverVersion = 34,
        kSize = 36,
        kDriverExtra = 38,
        kFields = 40,
        kOrientation = 44,
        kPaperSize = 46,
        kPaperLength = 48,
        kPaperWidth = 50,
        kScale = 52,
        kCopies = 54,
        kDefaultSource = 56,
        kPrintQuality = 58,
        kColor = 60,
        kDuplex = 62,
        kYResolution = 64,
        kTTOption = 66,
        kCollate = 68,
        kFormName = 70,
    };

    DevModeBlob() = default;
    // A zeroed blob with the public part and `driverExtra` private bytes.
    static DevModeBlob Create(const std::string& deviceName, WORD driverExtra);
    // Takes bytes as they come from outside; never trusts the size fields.
    static DevModeBlob FromBytes(const BYTE* data, std::size_t size);

    bool IsEmpty() const { return m_bytes.empty(); }
    // A blob whose public part is present and whose declared sizes fit its bytes.
    bool IsWellFormed() const;
    std::size_t ByteSize() const { return m_bytes.size(); }
    const BYTE* Data() const { return m_bytes.data(); }
    BYTE* Data() { return m_bytes.data(); }
    const std::vector<BYTE>& Bytes() const { return m_bytes; }

    // Raw bounded access; reads outside the blob give 0, writes outside are dropped
    // and report FALSE.
    WORD Get16(std::size_t off) const;
    DWORD Get32(std::size_t off) const;
    BYTE Get8(std::size_t off) const;
    BOOL Set16(std::size_t off, WORD v);
    BOOL Set32(std::size_t off, DWORD v);
    BOOL Set8(std::size_t off, BYTE v);

    std::string DeviceName() const;
    void SetDeviceName(const std::string& name);
    WORD dmSize() const { return Get16(kSize); }
    WORD dmDriverExtra() const { return Get16(kDriverExtra); }
    DWORD dmFields() const { return Get32(kFields); }
    void SetFields(DWORD f) { Set32(kFields, f); }
    void AddFields(DWORD f) { SetFields(dmFields() | f); }
    void ClearFields(DWORD f) { SetFields(dmFields() & ~f); }
    SHORT Short(std::size_t off) const { return static_cast<SHORT>(Get16(off)); }
    void SetShort(std::size_t off, SHORT v) { Set16(off, static_cast<WORD>(v)); }

    // The driver-private part, bounded by both dmDriverExtra and the real size.
    std::size_t PrivateOffset() const { return dmSize(); }
    std::size_t PrivateSize() const;
    WORD Private16(std::size_t off) const;
    DWORD Private32(std::size_t off) const;
    BYTE Private8(std::size_t off) const;
    BOOL SetPrivate16(std::size_t off, WORD v);
    BOOL SetPrivate32(std::size_t off, DWORD v);
    BOOL SetPrivate8(std::size_t off, BYTE v);
    // Copies `n` private bytes from `off` into `out`; bytes past the private part read as 0.
    void PrivateBytes(std::size_t off, std::size_t n, BYTE* out) const;

    bool operator==(const DevModeBlob& o) const { return m_bytes == o.m_bytes; }

private:
    std::vector<BYTE> m_bytes;
};
