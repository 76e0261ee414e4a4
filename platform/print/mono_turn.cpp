#include "platform/print/mono_turn.h"

#include <cstdint>

namespace {

// Transposes an 8 x 8 block of bits held as eight row bytes, the most
// significant bit first in each: bit j of row k becomes bit k of row j.
inline std::uint64_t Transpose8(std::uint64_t x) {
    std::uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    x ^= t ^ (t << 28);
    return x;
}

} // namespace

QImage TurnMonoLeft(const QImage& page) {
    if (page.isNull() || page.format() != QImage::Format_Mono)
        return QImage();
    const int w = page.width(), h = page.height();
    QImage turned(h, w, QImage::Format_Mono);
    if (turned.isNull())
        return turned;
    turned.setColorTable(page.colorTable());
    uchar* out = turned.bits();
    const qsizetype pitch = turned.bytesPerLine();
    // The blocks write every byte of every row; rows the last block lacks
    // give 0 bits, and the padding past the row's last byte stays 0.
    turned.fill(0);
    const int columns = (w + 7) / 8;
    for (int y0 = 0; y0 < h; y0 += 8) {
        const int rows = h - y0 < 8 ? h - y0 : 8;
        const uchar* in[8];
        for (int k = 0; k < rows; ++k)
            in[k] = page.constScanLine(y0 + k);
        uchar* base = out + (y0 >> 3);
        for (int c = 0; c < columns; ++c) {
            // Row k of the block in byte 7 - k: row 0 ends up most significant.
            std::uint64_t block = 0;
            for (int k = 0; k < rows; ++k)
                block |= std::uint64_t(in[k][c]) << (56 - 8 * k);
            block = Transpose8(block);
            // Byte 7 - j of the block is the turned row of x = 8c + j.
            const int x0 = c * 8;
            const int n = w - x0 < 8 ? w - x0 : 8;
            for (int j = 0; j < n; ++j)
                base[pitch * (w - 1 - (x0 + j))] = uchar(block >> (56 - 8 * j));
        }
    }
    return turned;
}
