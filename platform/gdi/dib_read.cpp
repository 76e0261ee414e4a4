/*
 * Checks DIB headers and packed blocks before their pixels are touched. ReadPackedDib copies the
 * part of the block that DibInfoSize measures, lets ReadDibHeader check and unpack it, then
 * compares the picture's size with the bytes that remain. Each refusal goes through one helper
 * that records the reason if the caller wants it. The decoders lean on the limits set here, so
 * loosening one means checking their arithmetic as well.
 */
#include "platform/gdi/dib_read.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

namespace {

// Where the bit-field masks are: inside headers of 52 bytes and more, else right after
// the header (then they count as part of the info block).
bool MasksFollowHeader(const BITMAPINFOHEADER& b) {
    // A 40-byte header with BI_BITFIELDS has its three masks in the 12 bytes after it; from 52
    // bytes on they are part of the header.
    return b.biCompression == BI_BITFIELDS && b.biSize < 52;
}

bool Refuse(DibRefusal* reason, DibRefusal why) {
    if (reason)
        *reason = why;
    return false;
}

std::uint32_t Opaque(int r, int g, int b) {
    return 0xFF000000u | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | std::uint32_t(b);
}

} // namespace

// Expects a freshly constructed h: table entries are appended, and topDown and the masks are set
// just where needed. After a refusal h may be partly filled.
bool ReadDibHeader(const BITMAPINFO* info, DibHeader& h, std::size_t infoSize, DibRefusal* reason) {
    if (!info || infoSize < sizeof(BITMAPCOREHEADER))
        return Refuse(reason, DibRefusal::tooShort);
    const auto* raw = reinterpret_cast<const BYTE*>(info);
    DWORD size;
    // The size field is read first because it decides which header layout the other fields follow.
    std::memcpy(&size, raw, sizeof size);
    if (size != sizeof(BITMAPCOREHEADER) && (size < 40 || size > 124))
        return Refuse(reason, DibRefusal::badHeader);
    // Must come before DibInfoSize, which reads fields throughout the header.
    if (size > infoSize)
        return Refuse(reason, DibRefusal::tooShort);
    const std::size_t need = DibInfoSize(info->bmiHeader);
    if (!need)
        return Refuse(reason, DibRefusal::badHeader);
    if (need > infoSize) {
        // Tells the two causes apart: a 40-byte header with masks needs 52 bytes, so fewer means
        // cut masks, and otherwise the colour table is incomplete.
        const bool masksCut = size != sizeof(BITMAPCOREHEADER) &&
                              MasksFollowHeader(info->bmiHeader) &&
                              std::size_t(size) + 12 > infoSize;
        return Refuse(reason, masksCut ? DibRefusal::tooShort : DibRefusal::badColourTable);
    }
    const BYTE* tab = raw + size;
    int entry;
    if (size == sizeof(BITMAPCOREHEADER)) {
        const auto* c = reinterpret_cast<const BITMAPCOREHEADER*>(info);
        h.width = c->bcWidth;
        h.height = c->bcHeight;
        h.bpp = c->bcBitCount;
        // Core tables have three bytes per colour and no count field, so the depth alone gives
        // their length.
        entry = 3;
        h.colours = h.bpp <= 8 ? (1 << h.bpp) : 0;
    } else {
        const BITMAPINFOHEADER& b = info->bmiHeader;
        h.width = b.biWidth;
        h.height = b.biHeight;
        h.bpp = b.biBitCount;
        h.compression = b.biCompression;
        h.colours = DibColourCount(b);
        entry = 4;
        if (h.compression == BI_BITFIELDS) {
            const BYTE* m = MasksFollowHeader(b) ? tab : raw + 40;
            std::memcpy(h.masks, m, 12);
            if (MasksFollowHeader(b))
                tab += 12;
        }
    }
    // This value has no positive counterpart, so negating it below would overflow.
    if (h.height == INT_MIN)
        return Refuse(reason, DibRefusal::badSize);
    if (h.height < 0) {
        // DecodeDib relies on this, as it flips run-length rows without looking at topDown.
        if (h.compression == BI_RLE8 || h.compression == BI_RLE4)
            return Refuse(reason, DibRefusal::badHeader);
        h.topDown = true;
        h.height = -h.height;
    }
    switch (h.bpp) {
    case 1:
    case 4:
    case 8:
    case 24:
        break;
    case 16:
    case 32:
        if (h.compression != BI_BITFIELDS) {
            // Without explicit masks, 16-bit pixels are 5-5-5 and 32-bit pixels 8-8-8.
            h.masks[0] = h.bpp == 16 ? 0x7C00 : 0xFF0000;
            h.masks[1] = h.bpp == 16 ? 0x03E0 : 0x00FF00;
            h.masks[2] = h.bpp == 16 ? 0x001F : 0x0000FF;
        }
        break;
    default:
        return Refuse(reason, DibRefusal::badHeader);
    }
    if ((h.compression == BI_RLE8 && h.bpp != 8) || (h.compression == BI_RLE4 && h.bpp != 4) ||
        (h.compression == BI_BITFIELDS && h.bpp != 16 && h.bpp != 32) || h.compression > 3)
        return Refuse(reason, DibRefusal::badHeader);
    // A channel is one run of bits: scattered bits would give values past the channel's
    // width, which every reader of the masks takes as the largest one.
    if (h.compression == BI_BITFIELDS)
        for (DWORD m : h.masks)
            if (m && ((m >> std::countr_zero(m)) & ((m >> std::countr_zero(m)) + 1)) != 0)
                return Refuse(reason, DibRefusal::badHeader);
    // The side limit also keeps DibStride within int: 65535 x 32 + 31 is about two million.
    if (h.width <= 0 || h.height <= 0 || h.width > 65535 || h.height > 65535)
        return Refuse(reason, DibRefusal::badSize);
    // Needed beside the side limits, which alone would admit over four thousand million pixels.
    if (std::uint64_t(h.width) * std::uint64_t(h.height) > kMaxDibPixels)
        return Refuse(reason, DibRefusal::badSize);
    if (h.colours > 256)
        return Refuse(reason, DibRefusal::badColourTable);
    for (int i = 0; i < h.colours; ++i) {
        // Entries are stored blue, green, red; the fourth byte of the longer form is ignored. The
        // size check above has already covered these reads.
        const BYTE* e = tab + i * entry;
        h.table.push_back(Opaque(e[2], e[1], e[0]));
    }
    return true;
}

int DibColourCount(const BITMAPINFOHEADER& b) {
    if (b.biBitCount > 8)
        return 0;
    // Limits the count to what the depth can index, while still unsigned: at 8 bits, 1000 becomes
    // 256 and 16 stays 16. Zero means the full table.
    if (b.biClrUsed)
        return int(std::min<DWORD>(b.biClrUsed, DWORD(1) << b.biBitCount));
    return 1 << b.biBitCount;
}

// For 8 bits and a full table this gives 40 + 1024 = 1064 bytes, or 12 + 768 = 780 for the core
// header.
std::size_t DibInfoSize(const BITMAPINFOHEADER& b) {
    if (b.biSize == sizeof(BITMAPCOREHEADER)) {
        const auto& c = reinterpret_cast<const BITMAPCOREHEADER&>(b);
        return c.bcBitCount <= 8 ? sizeof c + 3 * (std::size_t(1) << c.bcBitCount) : sizeof c;
    }
    if (b.biSize < 40 || b.biSize > 124)
        return 0;
    return std::size_t(b.biSize) + (MasksFollowHeader(b) ? 12 : 0) +
           4 * std::size_t(DibColourCount(b));
}

bool ReadPackedDib(const void* block, std::size_t size, PackedDib& out, std::size_t bitsOffset,
                   DibRefusal* reason) {
    // Cleared first, so that each refusal below leaves out empty.
    out = PackedDib();
    if (reason)
        *reason = DibRefusal::none;
    if (!block || size < sizeof(BITMAPCOREHEADER))
        return Refuse(reason, DibRefusal::tooShort);
    const auto* raw = static_cast<const BYTE*>(block);
    // The header is copied before it is looked at, so that it is aligned and whole.
    BITMAPINFOHEADER head{};
    std::memcpy(&head, raw, std::min(size, sizeof head));
    if (head.biSize != sizeof(BITMAPCOREHEADER) && size < sizeof(BITMAPINFOHEADER))
        return Refuse(reason, DibRefusal::tooShort);
    if (!DibInfoSize(head))
        return Refuse(reason, DibRefusal::badHeader);
    // Limited to the block, so that a cut colour table or header reaches ReadDibHeader as a short
    // size and gets its proper reason.
    const std::size_t infoSize = std::min(DibInfoSize(head), size);
    std::vector<BYTE> info(raw, raw + infoSize);
    DibHeader h;
    if (!ReadDibHeader(reinterpret_cast<const BITMAPINFO*>(info.data()), h, info.size(), reason))
        return false;
    const std::size_t start = bitsOffset ? bitsOffset : infoSize;
    // An offset equal to size passes here, but the zero bytes left are refused by both branches
    // below.
    if (start < infoSize || start > size)
        return Refuse(reason, DibRefusal::badBitsOffset);
    const std::uint64_t bytes = size - start;
    const std::uint64_t pixels = std::uint64_t(h.width) * std::uint64_t(h.height);
    if (h.compression == BI_RLE8 || h.compression == BI_RLE4) {
        // The decoded size is unknown without running the codes, so a ratio is tested: 10 bytes
        // may describe at most 40960 pixels.
        if (!bytes || pixels > bytes * kMaxRlePixelsPerByte)
            return Refuse(reason, DibRefusal::badRle);
    } else if (std::uint64_t(DibStride(h.width, h.bpp)) * std::uint64_t(h.height) > bytes) {
        return Refuse(reason, DibRefusal::tooShort);
    }
    // Filled once all checks have passed. The info part is owned by out, but bits points into the
    // caller's block, which must outlive it.
    out.info = std::move(info);
    out.bits = raw + start;
    out.bitsSize = std::size_t(bytes);
    out.width = h.width;
    out.height = h.height;
    return true;
}
