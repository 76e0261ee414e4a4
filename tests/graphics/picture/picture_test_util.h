// Helpers of the picture tests: fixture files, packed pictures made in place, and
// decoding through the drawing layer.
#pragma once

#include "graphics/picture/packed_picture.h"
#include "platform/gdi/dib.h"

#include <QImage>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace pictest {

inline std::string Fixture(const std::string& name) {
    return std::string(ZV_TEST_SOURCE_DIR) + "/fixtures/" + name;
}

inline std::vector<BYTE> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct BlockDeleter {
    void operator()(BYTE* p) const { FreePackedPicture(p); }
};
using Block = std::unique_ptr<BYTE, BlockDeleter>;

// A bottom-up packed picture of the depth with its rows zeroed and a grey table.
inline Block MakePicture(int w, int h, int bpp, DWORD clrUsed = 0) {
    BITMAPINFOHEADER info;
    info.biWidth = w;
    info.biHeight = h;
    info.biBitCount = WORD(bpp);
    info.biClrUsed = clrUsed;
    info.biSizeImage = DibImageSize(info);
    BYTE* b = NewPackedPicture(info);
    if (bpp <= 8) {
        const int n = clrUsed ? int(clrUsed) : (1 << bpp);
        RGBQUAD* t = DibGetColorTable(b);
        for (int i = 0; i < n; ++i) {
            const BYTE g = BYTE(n > 1 ? i * 255 / (n - 1) : 0);
            t[i] = RGBQUAD{g, g, g, 0};
        }
    }
    return Block(b);
}

// The picture's pixels through the drawing layer's decoder (top row first).
inline QImage Decode(const void* picture) {
    const auto* info = reinterpret_cast<const BITMAPINFO*>(DibGetInfoHeader(picture));
    const std::size_t avail = DibBlockSize(picture) - DibGetFileHeader(picture)->bfOffBits;
    return DecodeDib(info, DibGetBits(picture), avail).convertToFormat(QImage::Format_RGB32);
}

// Number of pixels that differ between two images of the same size (-1: sizes differ).
inline long CountDiff(const QImage& a, const QImage& b, int tolerance = 0) {
    if (a.size() != b.size())
        return -1;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    long n = 0;
    for (int j = 0; j < x.height(); ++j)
        for (int i = 0; i < x.width(); ++i) {
            const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
            if (std::abs(qRed(p) - qRed(q)) > tolerance ||
                std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance)
                ++n;
        }
    return n;
}

} // namespace pictest
