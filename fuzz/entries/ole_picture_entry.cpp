/*
 * Converts arbitrary database field bytes to a bitmap file image, checks its stated size and
 * signature, and offers it to CheckPackedPicture, which may refuse it.
 */
#include "fuzz/entries/fuzz_entries.h"

#include "graphics/picture/ole_picture.h"
#include "graphics/picture/packed_picture.h"

#include <cstdlib>
#include <cstring>

int ZvFuzzOlePicture(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20))
        return 0;
    BYTE* file = DatabasePictureToDib(data, size);
    if (!file)
        return 0;
    DWORD fileSize = 0;
    // The file size lies at offset 2, unaligned for a DWORD, hence the copy.
    std::memcpy(&fileSize, file + 2, 4);
    // Never more than the field held, and the same bytes.
    if (fileSize > size || file[0] != 'B' || file[1] != 'M')
        std::abort();
    if (BYTE* picture = CheckPackedPicture(file, fileSize))
        FreePackedPicture(picture);
    FreePackedPicture(file);
    return 0;
}
