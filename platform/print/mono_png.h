// A PNG encoder for one-bit pages: the label printer's pages go to a folder as
// one-bit palette PNGs, thousands per job, so the encoder writes the rows
// straight into zlib (no filter: one-bit rows gain nothing from one) with the
// fastest compression level instead of going through a general image writer.
#pragma once

#include <QImage>

#include <memory>
#include <string>

class MonoPngEncoder {
public:
    MonoPngEncoder();
    ~MonoPngEncoder();
    MonoPngEncoder(const MonoPngEncoder&) = delete;
    MonoPngEncoder& operator=(const MonoPngEncoder&) = delete;

    // Appends the PNG of a one-bit image (QImage::Format_Mono, its two-colour
    // table as the palette, black and white where it has none) to `out`, with
    // the resolution in dots per inch as its physical pixel size (left out
    // unless both are above 0). False, with `out` as it was, when the image is
    // not one-bit or is empty, or when compression fails. One encoder keeps its
    // compressor between pages; it is not to be shared between threads.
    bool Encode(const QImage& image, int dpiX, int dpiY, std::string& out);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
