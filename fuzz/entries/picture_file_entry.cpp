#include "fuzz/entries/fuzz_entries.h"

#include "graphics/picture/packed_picture.h"
#include "graphics/picture/zvpicload.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int ZvFuzzPictureFile(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20))
        return 0;
    // The kind the importer would take from the file's extension, here from its head.
    const char* format = nullptr;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        format = "JPG";
    else if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0)
        format = "PNG";
    else if (size >= 4 &&
             (std::memcmp(data, "II*\0", 4) == 0 || std::memcmp(data, "MM\0*", 4) == 0))
        format = "TIF";
    else if (size >= 2 && data[0] == 'B' && data[1] == 'M')
        format = "BMP";
    else if (size >= 4 && std::memcmp(data, "\0\0\1\0", 4) == 0)
        format = "ICO";
    if (!format)
        return 0;
    char path[] = "/tmp/zvfuzz-picture-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return 0;
    const bool written = ::write(fd, data, size) == ssize_t(size);
    ::close(fd);
    int status = -1;
    void* picture = written ? ImageLibImport(format, path, nullptr, nullptr, &status) : nullptr;
    ::unlink(path);
    if (picture) {
        // What the library returns is a picture the editor's own check accepts.
        BYTE* checked = CheckPackedPicture(picture, DibBlockSize(static_cast<BYTE*>(picture)));
        if (!checked)
            std::abort();
        FreePackedPicture(checked);
        ImageLibFree(picture);
    } else if (written && status == ZVPIC_OK) {
        std::abort(); // a failure reported as success
    }
    return 0;
}
