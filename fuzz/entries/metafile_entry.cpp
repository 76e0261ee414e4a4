/*
 * Tries the input as both metafile kinds and plays each one accepted onto a small image; there is
 * no result to compare.
 */
#include "fuzz/entries/fuzz_entries.h"

#include "graphics/picture/metafile.h"
#include "platform/gdi/dc.h"

#include <QImage>

#include <memory>

int ZvFuzzMetafile(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 18))
        return 0;
    QImage target(64, 48, QImage::Format_RGB32);
    std::unique_ptr<CMetafilePicture> read[2] = {CMetafilePicture::FromEnhanced(data, size),
                                                 CMetafilePicture::FromPlaceable(data, size)};
    for (const auto& mf : read) {
        if (!mf)
            continue;
        // Each picture gets its own device context, so state set by the first does not carry into
        // the second.
        CDC dc;
        dc.CreateImageDC(&target);
        mf->Play(&dc, RECT{0, 0, 64, 48});
        dc.DeleteDC();
    }
    return 0;
}
