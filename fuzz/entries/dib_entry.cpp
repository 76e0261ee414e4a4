#include "fuzz/entries/fuzz_entries.h"

#include "platform/gdi/dib.h"

#include <cstdlib>

int ZvFuzzDib(const std::uint8_t* data, std::size_t size) {
    PackedDib dib;
    const bool read = ReadPackedDib(data, size, dib);
    const QImage image = DecodePackedDib(data, size);
    if (read) {
        // What the entry accepted lies inside the block and is no larger than promised.
        if (dib.bits < data || dib.bits + dib.bitsSize != data + size)
            std::abort();
        if (std::uint64_t(dib.width) * std::uint64_t(dib.height) > kMaxDibPixels)
            std::abort();
    } else if (!image.isNull()) {
        std::abort();
    }
    return 0;
}
