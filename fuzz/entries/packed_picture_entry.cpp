/*
 * Runs arbitrary bytes through CheckPackedPicture and requires an accepted picture to have a
 * canonical header and to pass a second check unchanged. Pictures of moderate size are then
 * decoded, converted to mono and turned, with the results merely freed.
 */
#include "fuzz/entries/fuzz_entries.h"

#include "graphics/picture/mono_convert.h"
#include "graphics/picture/packed_picture.h"
#include "graphics/picture/picture_utils.h"
#include "platform/gdi/dib.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int ZvFuzzPackedPicture(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20))
        return 0;
    BYTE* pic = CheckPackedPicture(data, size);
    if (!pic)
        return 0;
    const BITMAPINFOHEADER& h = *DibGetInfoHeader(pic);
    const DWORD n = DibBlockSize(pic);
    // 54 is the 14-byte file header plus the 40-byte info header, so with an 8-byte colour table
    // the bits must start at 62.
    if (h.biSize != 40 || h.biHeight <= 0 ||
        DibGetFileHeader(pic)->bfOffBits != 54 + DibColorTableSize(h)) {
        std::fprintf(stderr, "not canonical\n");
        std::abort();
    }
    // Large pictures are valid but slow to turn; the checks above are what matter.
    if (std::uint64_t(h.biWidth) * std::uint64_t(h.biHeight) > 1u << 20) {
        FreePackedPicture(pic);
        return 0;
    }
    BYTE* again = CheckPackedPicture(pic, n);
    if (!again || DibBlockSize(again) != n || std::memcmp(again, pic, n) != 0) {
        std::fprintf(stderr, "second check differs\n");
        std::abort();
    }
    FreePackedPicture(again);
    DecodeDib(reinterpret_cast<const BITMAPINFO*>(&h), DibGetBits(pic),
              n - DibGetFileHeader(pic)->bfOffBits);
    CMonoConverter conv;
    FreePackedPicture(conv.Convert(pic));
    // The turn gets its own copy because pic is still needed and freed separately.
    BYTE* copy = DibDuplicate(pic);
    BYTE* turned = RotateDIB(copy, 90, 0);
    FreePackedPicture(turned ? turned : copy); // a refused turn leaves the copy here
    FreePackedPicture(pic);
    return 0;
}
