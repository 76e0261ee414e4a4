// The picture import library: decoders of the well-kept libraries behind the small
// interface of zvpicload.h, and the compressed form of stored picture data.
#include "graphics/picture/zvpicload.h"

#include "graphics/picture/packed_picture.h"
#include "platform/gdi/dib_read.h"

#include <cstdio>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

// Needs jpeglib.h before it.
#include <jerror.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

// Gives the functions C linkage and default visibility, so their unmangled names stay exported
// even if the library is built with hidden symbols.
#define ZV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Exactly 8 characters with no terminating zero, so it has to be compared and copied by length,
// not as a string.
constexpr char kMagic[8] = {'Z', 'L', 'C', 'W', 'S', 'F', '0', '1'};
// Eight bytes of magic, four of original length and four of CRC; the zlib stream starts right
// after them.
constexpr std::size_t kFormHeader = 16;

// Writes the low byte first whatever the host's byte order, so stored data reads back on any
// machine: 0x01020304 becomes 04 03 02 01.
void PutLE32(BYTE* p, std::uint32_t v) {
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
    p[2] = BYTE(v >> 16);
    p[3] = BYTE(v >> 24);
}
std::uint32_t GetLE32(const BYTE* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

// The status pointer is optional throughout, so results go through here instead of being stored
// directly.
void SetStatus(int* status, int value) {
    if (status)
        *status = value;
}

// --- a 24-bit (or grey) packed picture filled row by row, top row first --------------
struct Builder {
    // Owned by the builder from Start until Take hands it over; null before and after that.
    BYTE* block = nullptr;
    int width = 0, height = 0, bpp = 24;
    // Bytes from one row to the next, including the padding to a multiple of four.
    std::size_t stride = 0;

    // Must succeed before Row or SetResolution is used, as both reach into the block. The sizes
    // are stored before they are tested, so after a failure a caller can tell a bad size from a
    // picture that is too big or could not be allocated.
    bool Start(int w, int h, int depth, int greyLevels) {
        width = w;
        height = h;
        bpp = depth;
        if (w <= 0 || h <= 0)
            return false;
        BITMAPINFOHEADER info;
        info.biWidth = w;
        info.biHeight = h;
        info.biBitCount = WORD(depth);
        info.biClrUsed = depth <= 8 ? DWORD(greyLevels) : 0;
        // Rows are padded to 32 bits: 5 pixels of 24 bits are 120 bits, rounded up to 4 words or
        // 16 bytes. The 64-bit arithmetic keeps a huge claim from wrapping round below the limit.
        const std::uint64_t image = std::uint64_t((std::uint64_t(w) * depth + 31) / 32 * 4) * h;
        if (image > kMaxDibImageBytes)
            return false;
        info.biSizeImage = DWORD(image);
        block = NewPackedPicture(info);
        if (!block)
            return false;
        // Fills an even ramp from black to white. With 256 levels entry i is simply grey i, so
        // decoded grey samples can be stored directly as indexes.
        if (depth <= 8) {
            RGBQUAD* t = DibGetColorTable(block);
            for (int i = 0; i < greyLevels; ++i) {
                const BYTE g = BYTE(greyLevels > 1 ? i * 255 / (greyLevels - 1) : 0);
                t[i] = RGBQUAD{g, g, g, 0};
            }
        }
        stride = std::size_t((std::uint64_t(w) * depth + 31) / 32 * 4);
        return true;
    }
    // Row y counted from the top of the picture.
    BYTE* Row(int y) { return DibGetBits(block) + std::size_t(height - 1 - y) * stride; }
    // Takes pixels per metre and rounds to the nearest whole number: 300 dpi is 300 / 0.0254 =
    // 11811.02, stored as 11811. Zero, negative or absurdly large values on either axis leave both
    // fields untouched.
    void SetResolution(double xDpm, double yDpm) {
        if (xDpm > 0 && yDpm > 0 && xDpm < 1e7 && yDpm < 1e7) {
            DibGetInfoHeader(block)->biXPelsPerMeter = LONG(xDpm + 0.5);
            DibGetInfoHeader(block)->biYPelsPerMeter = LONG(yDpm + 0.5);
        }
    }
    // Passes ownership to the caller and clears the pointer, so that the destructor does not free
    // the picture being returned.
    BYTE* Take() {
        BYTE* b = block;
        block = nullptr;
        return b;
    }
    // Frees a half-filled picture on every early return. After Take, or when Start failed, it
    // passes null.
    ~Builder() { FreePackedPicture(block); }
};

// Alpha laid over white, as the picture appears on a label.
inline BYTE OverWhite(int c, int a) {
    // Adding 127 before the division rounds to nearest. Alpha 255 gives c back and alpha 0 gives
    // 255; black at alpha 128 gives (0 + 32385 + 127) / 255 = 127.
    return BYTE((c * a + 255 * (255 - a) + 127) / 255);
}

// An empty result means failure, with the reason in status; on success status is left alone. Only
// regular files within the size limit are read, so a pipe or device cannot block or feed the
// decoder without end.
std::vector<BYTE> ReadFileBytes(const char* path, int* status) {
    std::vector<BYTE> bytes;
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        SetStatus(status, ZVPIC_UNREADABLE);
        return bytes;
    }
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        std::uint64_t(st.st_size) > ZVPIC_MAX_BYTES) {
        std::fclose(f);
        SetStatus(status, st.st_size <= 0 ? ZVPIC_UNREADABLE : ZVPIC_UNSUPPORTED);
        return bytes;
    }
    bytes.resize(std::size_t(st.st_size));
    // A short read, for instance when the file shrinks after fstat, is turned into the empty
    // result instead of passing on a tail of zeros.
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        bytes.clear();
        SetStatus(status, ZVPIC_UNREADABLE);
    }
    std::fclose(f);
    return bytes;
}

// --- BMP ----------------------------------------------------------------------------
void* ImportBmp(const char* path, int* status) {
    std::vector<BYTE> bytes = ReadFileBytes(path, status);
    if (bytes.empty())
        return nullptr;
    DibProblem problem;
    BYTE* block = CheckPackedPicture(bytes.data(), bytes.size(), &problem);
    // The problem code separates lack of memory from bad data; it is consulted only when no block
    // came back.
    if (!block)
        SetStatus(status, problem == DibProblem::noMemory ? ZVPIC_NO_MEMORY : ZVPIC_DAMAGED);
    return block;
}

// --- JPEG ---------------------------------------------------------------------------
// libjpeg and libpng report failures by jumping back to setjmp, past every frame in
// between: no object with a destructor may be made after setjmp. What a decode needs
// lives in one block made before it, released by its owner after the jump.
struct JpegError {
    // Must stay the first member: JpegFail gets only a pointer to this part and casts it back to
    // the whole JpegError to find the jump buffer.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};
// libjpeg requires that its error exit never returns, so this leaves by jumping to the setjmp in
// ImportJpeg.
void JpegFail(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}
// Data that ends before the picture does is damage, not a picture with a grey end:
// libjpeg would make up every missing row.
void JpegMessage(j_common_ptr cinfo, int level) {
    // Negative levels are warnings. Only the premature end of data becomes a failure; other
    // warnings and trace messages are dropped and decoding goes on.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF)
        JpegFail(cinfo);
}

// Pictures are refused before anything is made for them when they claim more pixels
// than a picture may have, or more than their data can describe.
bool ClaimTooLarge(std::uint64_t w, std::uint64_t h) {
    // Both factors come from 32-bit fields, so the 64-bit product cannot overflow.
    return w * h > kMaxDibPixels || w > 65535 || h > 65535;
}
// A Huffman-coded JPEG spends at least one bit on every block of some component, and
// a block covers at most 32 x 8 pixels (sampling factors 1 to 4).
bool JpegClaimBeyondData(std::uint64_t w, std::uint64_t h, std::size_t bytes) {
    // Eight bits per byte, 256 pixels per bit, plus slack for tiny pictures. A file of 1000 bytes
    // may claim up to 2113536 pixels, so 2000 x 2000 is refused.
    return w * h > std::uint64_t(bytes) * 8 * 256 + 65536;
}

struct JpegDecode {
    // Made by make_unique with everything zeroed, so destroying it is harmless even if an error
    // strikes before libjpeg has allocated anything.
    jpeg_decompress_struct cinfo;
    JpegError err;
    Builder builder;
    std::vector<BYTE> cmykRow;
};

void* ImportJpeg(const char* path, void* context, ZvPicProgress progress, int* status) {
    std::vector<BYTE> bytes = ReadFileBytes(path, status);
    if (bytes.empty())
        return nullptr;
    const auto d = std::make_unique<JpegDecode>();
    jpeg_decompress_struct& cinfo = d->cinfo;
    // The error manager must be in place before jpeg_create_decompress, which can already report
    // failures through it and keeps this pointer while it clears the rest.
    cinfo.err = jpeg_std_error(&d->err.mgr);
    d->err.mgr.error_exit = JpegFail;
    d->err.mgr.emit_message = JpegMessage;
    // Reached a second time, with a non-zero value, from JpegFail. Both the file bytes and the
    // decode block were made earlier, so returning from here destroys them normally.
    if (setjmp(d->err.jump)) {
        jpeg_destroy_decompress(&d->cinfo);
        SetStatus(status, ZVPIC_DAMAGED);
        return nullptr;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    // The header is enough to judge the claim, so this comes before jpeg_start_decompress
    // allocates its working buffers. Arithmetic coding is exempt because it can spend less than
    // one bit on a block.
    if (ClaimTooLarge(cinfo.image_width, cinfo.image_height) ||
        (!cinfo.arith_code &&
         JpegClaimBeyondData(cinfo.image_width, cinfo.image_height, bytes.size()))) {
        const bool tooLarge = ClaimTooLarge(cinfo.image_width, cinfo.image_height);
        jpeg_destroy_decompress(&cinfo);
        SetStatus(status, tooLarge ? ZVPIC_NO_MEMORY : ZVPIC_DAMAGED);
        return nullptr;
    }
    const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    // JCS_EXT_BGR, an extension of libjpeg-turbo, delivers the byte order of a 24-bit DIB, so
    // those rows can be decoded straight into the picture. YCCK is converted to CMYK by the
    // library; the last step to BGR is done below.
    cinfo.out_color_space = grey ? JCS_GRAYSCALE : (cmyk ? JCS_CMYK : JCS_EXT_BGR);
    jpeg_start_decompress(&cinfo);
    Builder& builder = d->builder;
    if (!builder.Start(int(cinfo.output_width), int(cinfo.output_height), grey ? 8 : 24,
                       grey ? 256 : 0)) {
        jpeg_destroy_decompress(&cinfo);
        SetStatus(status,
                  builder.width > 0 && builder.height > 0 ? ZVPIC_NO_MEMORY : ZVPIC_DAMAGED);
        return nullptr;
    }
    // Unit 1 is dots per inch and 2 dots per centimetre. Any other value gives only the pixel
    // aspect ratio, so no resolution is set.
    if (cinfo.density_unit == 1)
        builder.SetResolution(cinfo.X_density / 0.0254, cinfo.Y_density / 0.0254);
    else if (cinfo.density_unit == 2)
        builder.SetResolution(cinfo.X_density * 100.0, cinfo.Y_density * 100.0);
    if (cmyk)
        d->cmykRow.resize(std::size_t(cinfo.output_width) * 4);
    // Starts at a value no percentage can have, so the first one is reported even when it is 0.
    int lastPercent = -1;
    while (cinfo.output_scanline < cinfo.output_height) {
        // The row has to be looked up before the read, because jpeg_read_scanlines advances
        // output_scanline.
        BYTE* row = builder.Row(int(cinfo.output_scanline));
        JSAMPROW target = cmyk ? d->cmykRow.data() : row;
        jpeg_read_scanlines(&cinfo, &target, 1);
        if (cmyk) {
            // Adobe writes inverted CMYK; the usual reading of it as such.
            const BYTE* cmykRow = d->cmykRow.data();
            // Here 255 means no ink, so each colour is its sample scaled by k. C 255, M 128, Y 0
            // with K 128 gives red 128, green 64 and blue 0, stored as blue, green, red.
            for (JDIMENSION x = 0; x < cinfo.output_width; ++x) {
                const int c = cmykRow[4 * x], m = cmykRow[4 * x + 1], y = cmykRow[4 * x + 2],
                          k = cmykRow[4 * x + 3];
                row[3 * x] = BYTE(y * k / 255);
                row[3 * x + 1] = BYTE(m * k / 255);
                row[3 * x + 2] = BYTE(c * k / 255);
            }
        }
        // output_scanline already counts the row just read, so the last row yields exactly 100.
        // The callback runs only when the whole percentage changes.
        const int percent = int(std::uint64_t(cinfo.output_scanline) * 100 / cinfo.output_height);
        if (progress && percent != lastPercent) {
            lastPercent = percent;
            progress(percent, context);
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return builder.Take();
}

// --- PNG (files and icon entries) ------------------------------------------------------
struct PngSource {
    const BYTE* data;
    // pos never exceeds size; PngRead relies on this when it subtracts them.
    std::size_t size, pos;
};
void PngRead(png_structp png, png_bytep out, png_size_t n) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    // Comparing with the bytes left, instead of adding n to pos, cannot overflow. png_error does
    // not return, so the copy below is never reached with too little data.
    if (n > src->size - src->pos)
        png_error(png, "truncated");
    std::memcpy(out, src->data + src->pos, n);
    src->pos += n;
}
void PngWarn(png_structp, png_const_charp) {}
// Replaces libpng's default handler, which would print the message, and jumps back to the setjmp
// in DecodePng.
void PngFail(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

struct PngDecode {
    Builder builder;
    std::vector<BYTE> rows;
};

// Works on bytes in memory so that PNG files and PNG entries of icons share it; data must stay
// valid during the call. The caller owns the returned block, and null comes with a status.
BYTE* DecodePng(const BYTE* data, std::size_t size, int* status) {
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0) {
        SetStatus(status, ZVPIC_DAMAGED);
        return nullptr;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngWarn);
    if (!png) {
        SetStatus(status, ZVPIC_NO_MEMORY);
        return nullptr;
    }
    png_infop info = png_create_info_struct(png);
    // Everything the decode makes lives in this block (see the JPEG decoder).
    const auto d = std::make_unique<PngDecode>();
    PngSource src{data, size, 0};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        SetStatus(status, ZVPIC_DAMAGED);
        return nullptr;
    }
    png_set_read_fn(png, &src, PngRead);
    // A side above 65535 makes png_read_info fail and so counts as damage; the later size check is
    // then left with the total number of pixels.
    png_set_user_limits(png, 65535, 65535);
    png_read_info(png, info);
    // Deflate's longest copy (258 bytes) costs at least two bits, so data expands at most
    // 1032-fold: rows the file cannot hold are damage.
    constexpr std::uint64_t kDeflateMaxRatio = 258 * 8 / 2;
    // Row bytes are taken before the transformations are set, so they describe what the deflate
    // stream itself must yield. A file of 1000 bytes may claim at most 1000 * 1032 + 65536 =
    // 1097536 bytes.
    const std::uint64_t claimedRows =
        std::uint64_t(png_get_rowbytes(png, info)) * png_get_image_height(png, info);
    if (ClaimTooLarge(png_get_image_width(png, info), png_get_image_height(png, info)) ||
        claimedRows > std::uint64_t(size) * kDeflateMaxRatio + 65536) {
        const bool tooLarge =
            ClaimTooLarge(png_get_image_width(png, info), png_get_image_height(png, info));
        png_destroy_read_struct(&png, &info, nullptr);
        SetStatus(status, tooLarge ? ZVPIC_NO_MEMORY : ZVPIC_DAMAGED);
        return nullptr;
    }
    // Together these turn every PNG colour type into four bytes per pixel, B, G, R, A: palettes
    // and low depths are expanded, 16 bits cut to 8, grey tripled, and a missing alpha filled in
    // as opaque. The loop below depends on that layout.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    // Returns 7 for an interlaced picture and 1 otherwise. It has to be asked before
    // png_read_update_info, which fixes the row format.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const int w = int(png_get_image_width(png, info)), h = int(png_get_image_height(png, info));
    Builder& builder = d->builder;
    if (!builder.Start(w, h, 24, 0)) {
        png_destroy_read_struct(&png, &info, nullptr);
        SetStatus(status, ZVPIC_NO_MEMORY);
        return nullptr;
    }
    png_uint_32 rx = 0, ry = 0;
    int unit = 0;
    // With an unknown unit pHYs states only the pixel shape, so it is ignored.
    if (png_get_pHYs(png, info, &rx, &ry, &unit) && unit == PNG_RESOLUTION_METER)
        builder.SetResolution(rx, ry);
    // Interlaced pictures need every row kept between passes.
    d->rows.resize(std::size_t(w) * 4 * std::size_t(passes > 1 ? h : 1));
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < h; ++y) {
            BYTE* r = d->rows.data() + (passes > 1 ? std::size_t(y) * w * 4 : 0);
            png_read_row(png, r, nullptr);
            // Each pass adds its pixels to those already in the row, so a row is complete, and
            // worth converting, only in the last pass.
            if (pass == passes - 1) {
                BYTE* out = builder.Row(y);
                for (int x = 0; x < w; ++x) {
                    const int a = r[4 * x + 3];
                    out[3 * x] = OverWhite(r[4 * x], a);
                    out[3 * x + 1] = OverWhite(r[4 * x + 1], a);
                    out[3 * x + 2] = OverWhite(r[4 * x + 2], a);
                }
            }
        }
    png_destroy_read_struct(&png, &info, nullptr);
    return builder.Take();
}

void* ImportPng(const char* path, int* status) {
    std::vector<BYTE> bytes = ReadFileBytes(path, status);
    return bytes.empty() ? nullptr : DecodePng(bytes.data(), bytes.size(), status);
}

// --- TIFF -----------------------------------------------------------------------------
void TiffQuiet(const char*, const char*, va_list) {}

void* ImportTiff(const char* path, void* context, ZvPicProgress progress, int* status) {
    // libtiff's handlers are global to the process, so this silences it for every other user of
    // the library as well.
    TIFFSetErrorHandler(TiffQuiet);
    TIFFSetWarningHandler(TiffQuiet);
    TIFF* tif = TIFFOpen(path, "r");
    if (!tif) {
        SetStatus(status, ZVPIC_DAMAGED);
        return nullptr;
    }
    std::uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    Builder builder;
    // The range is tested before the casts to int. Start then applies the picture size limit, so
    // an excessive claim ends here, before the raster is allocated.
    if (w == 0 || h == 0 || w > 65535 || h > 65535 || !builder.Start(int(w), int(h), 24, 0)) {
        TIFFClose(tif);
        SetStatus(status, w && h && w <= 65535 && h <= 65535 ? ZVPIC_NO_MEMORY : ZVPIC_DAMAGED);
        return nullptr;
    }
    std::vector<std::uint32_t> raster;
    // Caught here instead of in ImageLibImport because the open file has to be closed first.
    try {
        raster.resize(std::size_t(w) * h);
    } catch (const std::bad_alloc&) {
        TIFFClose(tif);
        SetStatus(status, ZVPIC_NO_MEMORY);
        return nullptr;
    }
    if (!TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0)) {
        TIFFClose(tif);
        SetStatus(status, ZVPIC_DAMAGED);
        return nullptr;
    }
    float xr = 0, yr = 0;
    std::uint16_t unit = RESUNIT_INCH;
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xr) &&
        TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yr)) {
        // Supplies inches, the default of the format, when the file has no unit tag.
        TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
        if (unit == RESUNIT_INCH)
            builder.SetResolution(xr / 0.0254, yr / 0.0254);
        else if (unit == RESUNIT_CENTIMETER)
            builder.SetResolution(xr * 100.0, yr * 100.0);
    }
    // The raster and the resolution are all that was needed, so the file is closed before the
    // conversion.
    TIFFClose(tif);
    for (std::uint32_t y = 0; y < h; ++y) {
        BYTE* out = builder.Row(int(y));
        const std::uint32_t* in = raster.data() + std::size_t(y) * w;
        for (std::uint32_t x = 0; x < w; ++x) {
            const int a = int(TIFFGetA(in[x]));
            out[3 * x] = OverWhite(int(TIFFGetB(in[x])), a);
            out[3 * x + 1] = OverWhite(int(TIFFGetG(in[x])), a);
            out[3 * x + 2] = OverWhite(int(TIFFGetR(in[x])), a);
        }
        // Reports every 64th row and the last: a height of 100 gives 1, 65 and 100 percent.
        if (progress && (y % 64 == 0 || y + 1 == h))
            progress(int(std::uint64_t(y + 1) * 100 / h), context);
    }
    return builder.Take();
}

// --- icons: the largest entry, a PNG or a DIB with its AND mask ----------------------
void* ImportIcon(const char* path, int* status) {
    std::vector<BYTE> bytes = ReadFileBytes(path, status);
    if (bytes.empty())
        return nullptr;
    const BYTE* d = bytes.data();
    const std::size_t n = bytes.size();
    // Does no bounds check; the caller makes sure that at + 1 lies inside the file.
    auto le16 = [&](std::size_t at) { return unsigned(d[at]) | (unsigned(d[at + 1]) << 8); };
    // The length is tested first so that the header reads stay inside the data. The header must
    // say 0, then type 1, then a count whose 16-byte entries all fit in the file.
    if (n < 6 || le16(0) != 0 || le16(2) != 1 || le16(4) == 0 ||
        6 + std::size_t(le16(4)) * 16 > n) {
        SetStatus(status, ZVPIC_DAMAGED);
        return nullptr;
    }
    std::size_t best = 0, bestArea = 0;
    for (unsigned i = 0; i < le16(4); ++i) {
        const std::size_t e = 6 + std::size_t(i) * 16;
        // A side is stored in one byte, where 0 stands for 256.
        const std::size_t w = d[e] ? d[e] : 256, h = d[e + 1] ? d[e + 1] : 256;
        // Only a strictly larger area wins, so the first of equal entries is kept, whatever their
        // colour depths.
        if (w * h > bestArea) {
            bestArea = w * h;
            best = e;
        }
    }
    const std::uint32_t size = GetLE32(d + best + 8), offset = GetLE32(d + best + 12);
    // offset is checked first, so n - offset cannot wrap. The minimum of 40 bytes covers both the
    // header copy and the 8-byte PNG signature test.
    if (offset > n || size > n - offset || size < 40) {
        SetStatus(status, ZVPIC_DAMAGED);
        return nullptr;
    }
    const BYTE* img = d + offset;
    if (png_sig_cmp(img, 0, 8) == 0)
        return DecodePng(img, size, status);
    // A DIB of twice the height: the colour rows, then the one-bit AND mask.
    BITMAPINFOHEADER h;
    // Copied out because the entry may start at any offset, aligned or not.
    std::memcpy(&h, img, sizeof h);
    if (h.biSize != 40 || h.biHeight <= 0 || (h.biHeight & 1) || h.biCompression != BI_RGB) {
        SetStatus(status, ZVPIC_DAMAGED);
        return nullptr;
    }
    // A 32 x 32 icon states a height of 64, half of it for the mask.
    const int W = h.biWidth, H = h.biHeight / 2;
    // The header is changed in this copy; the mask is still read from the original bytes.
    std::vector<BYTE> colour(img, img + size);
    reinterpret_cast<BITMAPINFOHEADER*>(colour.data())->biHeight = H;
    reinterpret_cast<BITMAPINFOHEADER*>(colour.data())->biSizeImage = 0;
    DibProblem problem;
    // The check reads only the colour rows; the mask follows them.
    BYTE* checked = CheckPackedInfo(colour.data(), colour.size(), &problem);
    if (!checked) {
        SetStatus(status, problem == DibProblem::noMemory ? ZVPIC_NO_MEMORY : ZVPIC_DAMAGED);
        return nullptr;
    }
    const BITMAPINFOHEADER& ch = *DibGetInfoHeader(checked);
    const std::size_t table = DibColorTableSize(ch);
    const std::size_t colourRows = std::size_t(DibImageSize(ch));
    const std::size_t maskStride = ((std::size_t(W) + 31) / 32) * 4;
    // For 32 x 32 at 32 bits without a colour table this is 40 + 0 + 4096 = 4136; the mask adds 32
    // rows of 4 bytes, so the entry needs at least 4264 bytes.
    const std::size_t maskAt = 40 + table + colourRows;
    if (maskAt + maskStride * H > size || h.biBitCount < 24) {
        // No mask, or an indexed icon: the colours as they are.
        return checked;
    }
    Builder builder;
    if (!builder.Start(W, H, 24, 0)) {
        FreePackedPicture(checked);
        SetStatus(status, ZVPIC_NO_MEMORY);
        return nullptr;
    }
    const std::size_t inStride = DibImageSize(ch) / H;
    for (int y = 0; y < H; ++y) {
        // Colour rows, mask and result are all stored bottom row first, so the same y serves all
        // three and Row, which counts from the top, is not used.
        const BYTE* in = DibGetBits(checked) + std::size_t(y) * inStride;
        const BYTE* mask = img + maskAt + std::size_t(y) * maskStride;
        BYTE* out = DibGetBits(builder.block) + std::size_t(y) * builder.stride;
        for (int x = 0; x < W; ++x) {
            const int bytes = h.biBitCount / 8;
            // A set mask bit means transparent, with the leftmost pixel in the highest bit: x = 10
            // is bit 0x20 of the second byte.
            int a = (mask[x / 8] & (0x80 >> (x % 8))) ? 0 : 255;
            // In 32-bit icons the fourth byte is the alpha, but a zero under a clear mask bit is
            // taken as opaque, so icons that leave that byte unused do not vanish.
            if (bytes == 4 && a)
                a = in[4 * x + 3] ? in[4 * x + 3] : 255;
            for (int c = 0; c < 3; ++c)
                out[3 * x + c] = OverWhite(in[bytes * x + c], a);
        }
    }
    FreePackedPicture(checked);
    return builder.Take();
}

} // namespace

// Produces the header of magic, length and CRC followed by a zlib stream, in a block to be
// released with ImageLibFree. Returns 1 on success; both outputs are cleared first, so they stay
// null and 0 on failure.
ZV_EXPORT int ImageLibCompress(const void* data, unsigned int length, void** out,
                               unsigned int* outLength) {
    if (!out || !outLength)
        return 0;
    *out = nullptr;
    *outLength = 0;
    // Empty input succeeds with a null block and length 0. ImageLibExpand refuses that, so callers
    // must handle empty data themselves.
    if (length == 0)
        return 1;
    if (!data || length > ZVPIC_MAX_BYTES)
        return 0;
    const uLong bound = compressBound(length);
    std::vector<BYTE> tmp(kFormHeader + bound);
    // Goes in as the room available and comes back as the bytes actually written.
    uLongf packed = bound;
    if (compress2(tmp.data() + kFormHeader, &packed, static_cast<const Bytef*>(data), length,
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        return 0;
    std::memcpy(tmp.data(), kMagic, 8);
    PutLE32(tmp.data() + 8, length);
    // Taken over the original data, not the packed bytes, so that expanding checks the final
    // result.
    PutLE32(tmp.data() + 12, std::uint32_t(crc32(0, static_cast<const Bytef*>(data), length)));
    // A second block of the exact size, so the unused part of the worst-case buffer is not kept.
    BYTE* block = AllocZero(kFormHeader + packed);
    if (!block)
        return 0;
    std::memcpy(block, tmp.data(), kFormHeader + packed);
    *out = block;
    *outLength = unsigned(kFormHeader + packed);
    return 1;
}

ZV_EXPORT int ImageLibExpand(const void* data, unsigned int length, void** out,
                             unsigned int* outLength) {
    if (!out || !outLength)
        return 0;
    *out = nullptr;
    *outLength = 0;
    const BYTE* in = static_cast<const BYTE*>(data);
    if (!in || length < kFormHeader || std::memcmp(in, kMagic, 8) != 0)
        return 0;
    const std::uint32_t original = GetLE32(in + 8), crc = GetLE32(in + 12);
    // Deflate never expands by more than about 1032:1, so a stated length beyond that
    // cannot be true and is refused before anything is allocated.
    const std::uint64_t packed = length - kFormHeader;
    // 100 packed bytes may state at most 100 * 1040 + 64 = 104064. Zero is refused too, since
    // ImageLibCompress never writes such a form.
    if (original == 0 || original > ZVPIC_MAX_BYTES || original > packed * 1040 + 64)
        return 0;
    BYTE* block = AllocZero(original);
    if (!block)
        return 0;
    // Zeroing leaves the allocator hooks null, which makes zlib use its own.
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        FreePackedPicture(block);
        return 0;
    }
    z.next_in = const_cast<Bytef*>(in + kFormHeader);
    z.avail_in = uInt(packed);
    z.next_out = block;
    z.avail_out = original;
    // The output has its full size from the start, so a single call with Z_FINISH must reach the
    // end of the stream.
    const int rc = inflate(&z, Z_FINISH);
    // The stream must end, fill the block exactly, leave no trailing input and match the CRC; a
    // wrong length in the header therefore fails even if the data inflates.
    const bool ok = rc == Z_STREAM_END && z.avail_out == 0 && z.avail_in == 0 &&
                    crc32(0, block, original) == crc;
    inflateEnd(&z);
    if (!ok) {
        FreePackedPicture(block);
        return 0;
    }
    *out = block;
    *outLength = original;
    return 1;
}

// Releases the blocks from ImageLibCompress, ImageLibExpand and ImageLibImport alike.
ZV_EXPORT void ImageLibFree(void* block) {
    FreePackedPicture(block);
}

// Matches exactly, so "jpg" or "JPEG" gives 0. The list must stay in step with the branches of
// ImageLibImport; the second argument is ignored.
ZV_EXPORT int ImageLibCanImport(const char* format, int) {
    if (!format)
        return 0;
    const std::string f = format;
    return f == "BMP" || f == "TIF" || f == "ICO" || f == "JPG" || f == "PNG";
}

// Returns a packed picture that the caller releases with ImageLibFree, or null. When status is
// given, it is ZVPIC_OK exactly when a picture is returned.
ZV_EXPORT void* ImageLibImport(const char* format, const char* path, void* context,
                               ZvPicProgress progress, int* status) {
    SetStatus(status, ZVPIC_OK);
    if (!format || !path) {
        SetStatus(status, ZVPIC_UNREADABLE);
        return nullptr;
    }
    const std::string f = format;
    void* result = nullptr;
    int local = ZVPIC_OK;
    // Allocation failures in the decoders' vectors arrive as exceptions, which must not cross the
    // C interface.
    try {
        if (f == "BMP")
            result = ImportBmp(path, &local);
        else if (f == "JPG")
            result = ImportJpeg(path, context, progress, &local);
        else if (f == "TIF")
            result = ImportTiff(path, context, progress, &local);
        else if (f == "ICO")
            result = ImportIcon(path, &local);
        else if (f == "PNG")
            result = ImportPng(path, &local);
        else
            local = ZVPIC_UNSUPPORTED;
    } catch (const std::bad_alloc&) {
        result = nullptr;
        local = ZVPIC_NO_MEMORY;
    }
    // Ensures that a null result never goes out with an OK status.
    if (!result && local == ZVPIC_OK)
        local = ZVPIC_DAMAGED;
    // BMP, ICO and PNG report no progress of their own, so this is their only call; JPEG and TIFF
    // may report 100 twice.
    if (result && progress)
        progress(100, context);
    SetStatus(status, result ? ZVPIC_OK : local);
    return result;
}
