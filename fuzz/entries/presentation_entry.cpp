/*
 * Decodes arbitrary bytes as a presentation stream and aborts if the image exceeds kMaxDibPixels,
 * multiplying in 64 bits so the product cannot wrap.
 */
#include "fuzz/entries/fuzz_entries.h"

#include "document/label/zvoleobj.h"
#include "platform/gdi/dib.h"

#include <cstdlib>
#include <vector>

int ZvFuzzPresentation(const std::uint8_t* data, std::size_t size) {
    const std::vector<BYTE> stream(data, data + size);
    const QImage image = DecodePresentationStream(stream);
    if (!image.isNull() &&
        std::uint64_t(image.width()) * std::uint64_t(image.height()) > kMaxDibPixels)
        std::abort();
    return 0;
}
