/*
 * Turns a packed picture of 4 to 32 bits per pixel into a new one-bit picture. The conversion
 * parameters and an optional progress dialog are stored first with the current services, and the
 * conversion reads them from there, so they must be set beforehand to take effect. Each pixel is
 * first reduced to one grey byte in a plane without row padding. One of four methods (pattern
 * dither, error diffusion, edge test or plain threshold) then decides each output bit from that
 * plane. Rows keep their stored order throughout.
 */
#include "graphics/picture/mono_convert.h"

#include "graphics/picture/packed_picture.h"
#include "graphics/picture/progress_dlg.h"

#include "platform/core/services.h"

#include <cmath>
#include <cstring>

// Each table holds the 16 thresholds 8, 24, 40 up to 248 once, in a different order. A cell is set
// when grey exceeds its threshold, so grey 128 sets 8 of 16 cells, grey 0 none and grey 255 all.
const BYTE kMonoDitherTables[3][4][4] = {
    {{8, 136, 40, 168}, {200, 72, 232, 104}, {56, 184, 24, 152}, {248, 120, 216, 88}},
    {{184, 72, 104, 152}, {200, 8, 40, 232}, {120, 136, 168, 88}, {56, 248, 216, 24}},
    {{8, 40, 136, 232}, {104, 72, 168, 200}, {152, 248, 24, 56}, {184, 216, 120, 88}},
};

MonoConvertParams DefaultMonoConvertParams() {
    return MonoConvertParams{};
}

namespace {
// What the conversion dialog last set, kept with the editor's services.
struct MonoConvertSettings {
    MonoConvertParams params;
    CProgressDlg* progress = nullptr;
};

MonoConvertSettings& Settings() {
    return zv::CurrentServices().Own<MonoConvertSettings>();
}
} // namespace

// All-zero weights are replaced because the grey formula divides by their sum. The dialog pointer
// is only stored, so it must stay valid for as long as conversions may use it; null means no
// progress is shown.
void CMonoConverter::SetParams(MonoConvertParams params, CProgressDlg* progress) {
    const MonoConvertParams defaults;
    if (params.weightBlue == 0 && params.weightGreen == 0 && params.weightRed == 0) {
        params.weightBlue = defaults.weightBlue;
        params.weightGreen = defaults.weightGreen;
        params.weightRed = defaults.weightRed;
    }
    if (params.ditherPattern > 2)
        params.ditherPattern = defaults.ditherPattern;
    Settings().params = params;
    Settings().progress = progress;
}

const MonoConvertParams& CMonoConverter::GetParams() {
    return Settings().params;
}

namespace {

// Where a bit-field mask puts its channel and how wide it is.
struct Channel {
    DWORD mask = 0;
    int shift = 0, bits = 0;
    explicit Channel(DWORD m) : mask(m) {
        if (!m)
            return;
        while (!((m >> shift) & 1))
            ++shift;
        while (shift + bits < 32 && ((m >> (shift + bits)) & 1))
            ++bits;
    }
    // Scales the channel to 0..255 with rounding. With mask 0x03E0 (shift 5, 5 bits) the value
    // 0x0200 gives 16, and (16 * 255 + 15) / 31 is 132. An empty mask yields 0, which also avoids
    // dividing by zero.
    int Get(DWORD v) const {
        if (!bits)
            return 0;
        DWORD c = (v & mask) >> shift;
        const DWORD max = bits >= 32 ? 0xFFFFFFFFu : ((DWORD(1) << bits) - 1);
        return int((std::uint64_t(c) * 255 + max / 2) / max);
    }
};

} // namespace

// On success the plane holds W * H bytes in the picture's row order. Run-length and one-bit
// pictures are refused, as are heights of zero or below, which excludes top-down pictures; the
// plane is then left empty.
bool CMonoConverter::GreyPlane(const void* picture, const MonoConvertParams& params,
                               std::vector<BYTE>& out) {
    out.clear();
    if (!picture)
        return false;
    const BITMAPINFOHEADER& h = *DibGetInfoHeader(picture);
    const int bpp = h.biBitCount;
    if (h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4 || bpp == 1)
        return false;
    if (bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return false;
    const int W = h.biWidth, H = h.biHeight;
    if (W <= 0 || H <= 0)
        return false;
    int wb = params.weightBlue, wg = params.weightGreen, wr = params.weightRed;
    if (wb + wg + wr == 0) {
        const MonoConvertParams d;
        wb = d.weightBlue;
        wg = d.weightGreen;
        wr = d.weightRed;
    }
    const int sum = wb + wg + wr;
    BYTE gamma[256];
    const bool useGamma = params.gamma != 100 && params.gamma >= 1 && params.gamma <= 800;
    // A gamma of 100 changes nothing and skips the table. Above 100 darkens: at 200, grey 128
    // becomes 64.
    if (useGamma) {
        gamma[0] = 0;
        for (int i = 1; i < 256; ++i)
            gamma[i] = BYTE(int(255.0 * std::pow(i / 255.0, params.gamma / 100.0)));
    }
    auto grey = [&](int b, int g, int r) -> BYTE {
        // Dividing by the sum means the weights need not add up to any fixed total: weights 1, 2,
        // 1 on blue 10, green 20, red 30 give 80 / 4 = 20.
        int v = (b * wb + g * wg + r * wr) / sum;
        return useGamma ? gamma[v] : BYTE(v);
    };
    // Indexed pictures: the grey of each table entry; the pixels keep their indices.
    BYTE tableGrey[256] = {};
    if (bpp <= 8) {
        // A used count of zero means a full table. Pixels whose index lies past the count read
        // grey 0 from the cleared array.
        const int count = h.biClrUsed ? int(h.biClrUsed) : (1 << bpp);
        const RGBQUAD* t = DibGetColorTable(picture);
        for (int i = 0; i < count && i < 256; ++i)
            tableGrey[i] = grey(t[i].rgbBlue, t[i].rgbGreen, t[i].rgbRed);
    }
    DWORD masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (bpp == 32) {
        masks[0] = 0x00FF0000;
        masks[1] = 0x0000FF00;
        masks[2] = 0x000000FF;
    }
    // With bit fields, three masks in the order red, green, blue stand where a colour table would
    // begin.
    if (h.biCompression == BI_BITFIELDS)
        std::memcpy(masks, DibGetColorTable(picture), 12);
    const Channel red(masks[0]), green(masks[1]), blue(masks[2]);
    // Rows are padded to four bytes: 5 pixels at 24 bits need 15 bytes and occupy 16.
    const std::size_t stride = ((std::size_t(W) * bpp + 31) / 32) * 4;
    const BYTE* bits = DibGetBits(picture);
    out.resize(std::size_t(W) * std::size_t(H));
    BYTE* o = out.data();
    for (int y = 0; y < H; ++y) {
        const BYTE* row = bits + std::size_t(y) * stride;
        for (int x = 0; x < W; ++x, ++o) {
            switch (bpp) {
            case 4: {
                const BYTE b = row[x / 2];
                *o = tableGrey[(x & 1) ? (b & 0x0F) : (b >> 4)];
                break;
            }
            case 8:
                *o = tableGrey[row[x]];
                break;
            case 24:
                *o = grey(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
                break;
            case 16: {
                const DWORD v = DWORD(row[2 * x]) | (DWORD(row[2 * x + 1]) << 8);
                *o = grey(blue.Get(v), green.Get(v), red.Get(v));
                break;
            }
            default: {
                DWORD v;
                std::memcpy(&v, row + 4 * x, 4);
                *o = grey(blue.Get(v), green.Get(v), red.Get(v));
                break;
            }
            }
        }
    }
    return true;
}

BYTE* CMonoConverter::Convert(const void* picture) {
    const MonoConvertParams p = Settings().params;
    CProgressDlg* const progress = Settings().progress;
    if (p.method > 3)
        return nullptr;
    std::vector<BYTE> grey;
    if (!GreyPlane(picture, p, grey))
        return nullptr;
    const BITMAPINFOHEADER& src = *DibGetInfoHeader(picture);
    const int W = src.biWidth, H = src.biHeight;
    BITMAPINFOHEADER info = src;
    // The source header is copied for its dimensions, then cut to the plain 40-byte form. Depth
    // and compression must be set before the image size is computed from them.
    info.biSize = 40;
    info.biBitCount = 1;
    info.biCompression = BI_RGB;
    info.biClrUsed = 0;
    info.biClrImportant = 0;
    info.biSizeImage = DibImageSize(info);
    BYTE* block = NewPackedPicture(info);
    if (!block)
        return nullptr;
    RGBQUAD* table = DibGetColorTable(block);
    const RGBQUAD black{0, 0, 0, 0}, white{255, 255, 255, 0};
    // Polarity swaps only the two table colours; the pixel bits come out the same either way.
    table[0] = p.polarity == 0 ? black : white;
    table[1] = p.polarity == 0 ? white : black;
    BYTE* bits = DibGetBits(block);
    const std::size_t stride = ((std::size_t(W) + 31) / 32) * 4;
    const BYTE(&pattern)[4][4] = kMonoDitherTables[p.ditherPattern <= 2 ? p.ditherPattern : 1];

    auto g = [&](int x, int y) -> int { return grey[std::size_t(y) * W + x]; };
    // (n + 1) x g - s over the neighbours inside the picture.
    auto edge = [&](int x, int y) -> int {
        int n = 0, s = 0;
        if (x > 0) {
            s += g(x - 1, y);
            ++n;
        }
        if (x + 1 < W) {
            s += g(x + 1, y);
            ++n;
        }
        if (y > 0) {
            s += g(x, y - 1);
            ++n;
        }
        if (y + 1 < H) {
            s += g(x, y + 1);
            ++n;
        }
        return (n + 1) * g(x, y) - s;
    };

    std::vector<double> cells;
    double *A = nullptr, *B = nullptr, *C = nullptr;
    if (p.method == 1) {
        // Three rows of halved errors: A two rows up, B one row up, C the current row. Pixel x
        // lives at index x + 2, so the two spare cells at each end let the filter reach past the
        // borders and read zero.
        cells.assign(3 * (std::size_t(W) + 4), 0.0);
        A = cells.data();
        B = A + W + 4;
        C = B + W + 4;
    }
    for (int y = 0; y < H; ++y) {
        BYTE* row = bits + std::size_t(y) * stride;
        // The first pixel adds to this cell, so what an earlier row left there must be cleared.
        if (C)
            C[2] = 0.0;
        for (int x = 0; x < W; ++x) {
            bool one = false;
            switch (p.method) {
            case 3:
                one = g(x, y) > p.threshold;
                break;
            case 2:
                // Flat areas, even black ones, give 1; only pixels clearly darker than their
                // neighbours give 0.
                one = edge(x, y) >= 0;
                break;
            case 0: {
                int v = g(x, y);
                if (p.emphasis) {
                    v = edge(x, y);
                    v = v < 0 ? 0 : (v > 255 ? 255 : v);
                }
                one = v > pattern[y & 3][x & 3];
                break;
            }
            default: {
                // The weights add up to 48/48; with the errors stored halved, this spreads them
                // over twelve earlier neighbours.
                const double v = g(x, y) + (A[x] + A[x + 4]) * (1.0 / 48) +
                                 (A[x + 1] + A[x + 3] + B[x] + B[x + 4]) * (3.0 / 48) +
                                 (A[x + 2] + B[x + 1] + B[x + 3] + C[x]) * (5.0 / 48) +
                                 (B[x + 2] + C[x + 1]) * (7.0 / 48);
                double q;
                if (v >= 128.0) {
                    one = true;
                    q = v - 255.0;
                } else {
                    q = v;
                }
                const double e = q * 0.5;
                // Half the error goes to this pixel's cell, on top of the half its left neighbour
                // put there, and half to the next cell. The plain assignment there overwrites the
                // stale value of the reused row. For v = 100 the bit stays 0 and both cells
                // receive 50.
                C[x + 2] += e;
                C[x + 3] = e;
                break;
            }
            }
            if (one)
                row[x >> 3] |= BYTE(0x80 >> (x & 7));
        }
        if (C) {
            // The oldest error row is recycled as the next current row.
            double* oldA = A;
            A = B;
            B = C;
            C = oldA;
        }
        if (progress)
            progress->SetPos(y * 100 / H);
    }
    return block;
}
