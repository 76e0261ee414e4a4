/*
 * Expands arbitrary bytes, compresses the result and expands that again, aborting unless the same
 * bytes return.
 */
#include "fuzz/entries/fuzz_entries.h"

#include "graphics/picture/zvpicload.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

int ZvFuzzCompressedForm(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20))
        return 0;
    void* out = nullptr;
    unsigned n = 0;
    if (!ImageLibExpand(data, unsigned(size), &out, &n))
        return 0;
    void* packed = nullptr;
    unsigned packedSize = 0;
    if (!ImageLibCompress(out, n, &packed, &packedSize))
        std::abort();
    void* back = nullptr;
    unsigned backSize = 0;
    // The size is compared before memcmp, which could otherwise read past the end of a shorter
    // result.
    if (!ImageLibExpand(packed, packedSize, &back, &backSize) || backSize != n ||
        std::memcmp(back, out, n) != 0)
        std::abort();
    ImageLibFree(out);
    ImageLibFree(packed);
    ImageLibFree(back);
    return 0;
}
