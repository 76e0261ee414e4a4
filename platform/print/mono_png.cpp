/*
 * Turns a one-bit image into a PNG in memory. Encode lays the rows out in one buffer, deflates it
 * in a single call and then appends the signature and chunks to the caller's string. Compression
 * comes before the first append, so a failure leaves that string untouched. The zlib stream and
 * both buffers live in Impl and are reused from page to page.
 */
#include "platform/print/mono_png.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void Put32(std::string& out, std::uint32_t v) {
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(b, 4);
}

// A chunk: length, type, data and the CRC of type and data.
void PutChunk(std::string& out, const char type[4], const unsigned char* data, std::size_t size) {
    Put32(out, std::uint32_t(size));
    // An offset, not a pointer, because the appends may move the string's memory. The CRC skips
    // the length field: for IHDR it covers 4 + 13 = 17 bytes.
    const std::size_t crcFrom = out.size();
    out.append(type, 4);
    if (size)
        out.append(reinterpret_cast<const char*>(data), size);
    const auto* bytes = reinterpret_cast<const unsigned char*>(out.data()) + crcFrom;
    Put32(out, std::uint32_t(crc32(0L, bytes, uInt(size + 4))));
}

void Store32(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

} // namespace

struct MonoPngEncoder::Impl {
    // zlib's internal state points back at this struct, so it must stay at one address.
    z_stream zs{};
    bool ready = false;
    std::vector<unsigned char> rows; // filter byte and bits of every row
    std::vector<unsigned char> packed;

    // 15 window bits without a sign ask for the zlib wrapper, which PNG requires in IDAT.
    Impl() {
        // The fastest level: one-bit label pages are mostly runs of white.
        ready = deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Impl() {
        if (ready)
            deflateEnd(&zs);
    }
};

MonoPngEncoder::MonoPngEncoder() : m_impl(std::make_unique<Impl>()) {}
MonoPngEncoder::~MonoPngEncoder() = default;

bool MonoPngEncoder::Encode(const QImage& image, int dpiX, int dpiY, std::string& out) {
    Impl& d = *m_impl;
    if (!d.ready || image.isNull() || image.format() != QImage::Format_Mono)
        return false;
    const int w = image.width(), h = image.height();
    const std::size_t rowBytes = (std::size_t(w) + 7) / 8;
    const std::size_t raw = (rowBytes + 1) * std::size_t(h);
    // Keeps the sizes handed to zlib within its 32-bit counters.
    if (raw > std::size_t(UINT32_MAX / 2))
        return false;
    d.rows.resize(raw);
    unsigned char* r = d.rows.data();
    const int tail = w % 8;
    // A width of 10 gives 2 row bytes and a tail of 2, so the mask is 0xC0; a width of 8 keeps the
    // whole last byte.
    const auto tailMask = static_cast<unsigned char>(tail ? 0xFF << (8 - tail) : 0xFF);
    for (int y = 0; y < h; ++y) {
        *r++ = 0; // filter: none
        std::memcpy(r, image.constScanLine(y), rowBytes);
        r[rowBytes - 1] &= tailMask; // bits past the width are not the image's
        r += rowBytes;
    }
    if (deflateReset(&d.zs) != Z_OK)
        return false;
    // With room for the worst case, one deflate call must reach the end of the stream.
    d.packed.resize(deflateBound(&d.zs, uLong(raw)));
    d.zs.next_in = d.rows.data();
    d.zs.avail_in = uInt(raw);
    d.zs.next_out = d.packed.data();
    d.zs.avail_out = uInt(d.packed.size());
    if (deflate(&d.zs, Z_FINISH) != Z_STREAM_END)
        return false;
    const std::size_t packedSize = d.packed.size() - d.zs.avail_out;

    // The 128 bytes cover the signature and the chunks around the packed data, 96 bytes in all.
    out.reserve(out.size() + packedSize + 128);
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.append(reinterpret_cast<const char*>(kSignature), 8);
    unsigned char ihdr[13];
    Store32(ihdr, std::uint32_t(w));
    Store32(ihdr + 4, std::uint32_t(h));
    ihdr[8] = 1;  // bit depth
    ihdr[9] = 3;  // colour type: palette
    ihdr[10] = 0; // deflate
    ihdr[11] = 0; // adaptive filtering (every row says "none")
    ihdr[12] = 0; // not interlaced
    PutChunk(out, "IHDR", ihdr, sizeof ihdr);
    const QList<QRgb> table = image.colorTable();
    unsigned char plte[6];
    for (int i = 0; i < 2; ++i) {
        // Entry i is the colour of bit value i.
        const QRgb c = i < table.size() ? table[i] : (i ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        plte[3 * i] = static_cast<unsigned char>(qRed(c));
        plte[3 * i + 1] = static_cast<unsigned char>(qGreen(c));
        plte[3 * i + 2] = static_cast<unsigned char>(qBlue(c));
    }
    PutChunk(out, "PLTE", plte, sizeof plte);
    if (dpiX > 0 && dpiY > 0) {
        unsigned char phys[9];
        // PNG counts pixels per metre: 300 dpi gives 11811.
        Store32(phys, std::uint32_t(dpiX / 0.0254 + 0.5));
        Store32(phys + 4, std::uint32_t(dpiY / 0.0254 + 0.5));
        phys[8] = 1; // metres
        PutChunk(out, "pHYs", phys, sizeof phys);
    }
    PutChunk(out, "IDAT", d.packed.data(), packedSize);
    PutChunk(out, "IEND", nullptr, 0);
    return true;
}
