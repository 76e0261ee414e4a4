// Packed pictures: sizes, the entry check with its canonical form, and the pixels of
// every depth and compression against independent decodes of the same files.
#include "picture_test_util.h"

#include "graphics/picture/packed_picture.h"
#include "graphics/picture/picture_utils.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"

#include <gtest/gtest.h>

using namespace pictest;

namespace {

TEST(PackedPicture, SizesFollowDepthWidthAndTable) {
    struct Case {
        int w, h, bpp;
        DWORD comp, clrUsed;
        DWORD table, stride, bitsOffset;
    } cases[] = {
        {10, 3, 1, BI_RGB, 0, 8, 4, 62},         {33, 2, 1, BI_RGB, 0, 8, 8, 62},
        {5, 5, 8, BI_RGB, 0, 1024, 8, 1078},     {5, 5, 8, BI_RGB, 16, 64, 8, 118},
        {1, 4, 24, BI_RGB, 0, 0, 4, 54},         {3, 2, 24, BI_RGB, 0, 0, 12, 54},
        {7, 1, 16, BI_BITFIELDS, 0, 12, 16, 66}, {7, 1, 32, BI_BITFIELDS, 0, 12, 28, 66},
        {9, 1, 4, BI_RGB, 0, 64, 8, 118},
    };
    for (const Case& c : cases) {
        BITMAPINFOHEADER h;
        h.biWidth = c.w;
        h.biHeight = c.h;
        h.biBitCount = WORD(c.bpp);
        h.biCompression = c.comp;
        h.biClrUsed = c.clrUsed;
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.bpp);
        EXPECT_EQ(DibColorTableSize(h), c.table);
        EXPECT_EQ(DibImageSize(h), c.stride * DWORD(c.h));
        EXPECT_EQ(DibFileSize(h), 54 + c.table + c.stride * c.h);
        BITMAPFILEHEADER fh;
        DibMakeFileHeader(&fh, h);
        EXPECT_EQ(fh.bfType, 0x4D42);
        EXPECT_EQ(fh.bfOffBits, c.bitsOffset);
        EXPECT_EQ(fh.bfSize, DibFileSize(h));
    }
    // Sizes past 32 bits are 0, never a wrapped small number.
    BITMAPINFOHEADER huge;
    huge.biWidth = 100000;
    huge.biHeight = 100000;
    huge.biBitCount = 32;
    EXPECT_EQ(DibImageSize(huge), 0u);
    EXPECT_EQ(DibFileSize(huge), 0u);
}

TEST(PackedPicture, ColourHelpers) {
    const DWORD q = ColorRefToRgbQuad(RGB(255, 0, 0));
    BYTE bytes[4];
    std::memcpy(bytes, &q, 4);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 255);
    EXPECT_EQ(bytes[3], 0);

    Block mono = MakePicture(8, 2, 1);
    const RGBQUAD e0 = DibGetColorTable(mono.get())[0];
    EXPECT_TRUE(DibSwapMonoPalette(mono.get()));
    EXPECT_EQ(DibGetColorTable(mono.get())[1].rgbRed, e0.rgbRed);
    EXPECT_TRUE(DibSwapMonoPalette(mono.get()));
    EXPECT_EQ(DibGetColorTable(mono.get())[0].rgbRed, e0.rgbRed);
    Block eight = MakePicture(4, 4, 8);
    const RGBQUAD before = DibGetColorTable(eight.get())[1];
    EXPECT_FALSE(DibSwapMonoPalette(eight.get()));
    EXPECT_EQ(DibGetColorTable(eight.get())[1].rgbRed, before.rgbRed);
}

// Files of every depth and compression, written by an image tool, decode to the same
// pixels as an independent decoder made of them; the checked block is in canonical
// form and a second check gives it back byte for byte.
TEST(PackedPicture, EveryDepthAndCompressionMatchesReferenceDecode) {
    const char* names[] = {"d1", "d4", "d8", "d16", "d24", "d32", "rle8", "rle4"};
    for (const char* n : names) {
        SCOPED_TRACE(n);
        const std::vector<BYTE> file = ReadBytes(Fixture(std::string(n) + ".bmp"));
        ASSERT_FALSE(file.empty());
        DibProblem problem;
        Block checked(CheckPackedPicture(file.data(), file.size(), &problem));
        ASSERT_TRUE(checked) << int(problem);
        const BITMAPINFOHEADER& h = *DibGetInfoHeader(checked.get());
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_GT(h.biHeight, 0);
        EXPECT_EQ(DibGetFileHeader(checked.get())->bfOffBits, 54 + DibColorTableSize(h));
        QImage ref(QString::fromStdString(Fixture(std::string("ref_") + n + ".png")));
        ASSERT_FALSE(ref.isNull());
        EXPECT_EQ(CountDiff(Decode(checked.get()), ref), 0);

        const DWORD size = DibBlockSize(checked.get());
        Block again(CheckPackedPicture(checked.get(), size));
        ASSERT_TRUE(again);
        ASSERT_EQ(DibBlockSize(again.get()), size);
        EXPECT_EQ(std::memcmp(again.get(), checked.get(), size), 0);
    }
}

// Damaged pictures are refused with the reason, before anything is allocated for
// them or read past their end.
TEST(PackedPicture, DamagedPicturesAreRefused) {
    const std::vector<BYTE> good = ReadBytes(Fixture("d8.bmp"));
    const std::vector<BYTE> rle = ReadBytes(Fixture("rle8.bmp"));
    const std::vector<BYTE> fields = ReadBytes(Fixture("d32.bmp")); // masks at 54
    auto patch32 = [](std::vector<BYTE> v, std::size_t at, DWORD value) {
        std::memcpy(v.data() + at, &value, 4);
        return v;
    };
    auto patch16 = [](std::vector<BYTE> v, std::size_t at, WORD value) {
        std::memcpy(v.data() + at, &value, 2);
        return v;
    };
    struct Case {
        const char* what;
        std::vector<BYTE> data;
        DibProblem expected;
    } cases[] = {
        {"truncated rows", std::vector<BYTE>(good.begin(), good.end() - 5), DibProblem::tooShort},
        {"headers only", std::vector<BYTE>(good.begin(), good.begin() + 40), DibProblem::tooShort},
        {"not BM", patch16(good, 0, 0x1234), DibProblem::notBitmap},
        {"core header", patch32(good, 14, 12), DibProblem::badHeader},
        {"two planes", patch16(good, 26, 2), DibProblem::badHeader},
        {"depth 7", patch16(good, 28, 7), DibProblem::badHeader},
        {"RLE8 on 24 bits", patch32(patch16(good, 28, 24), 30, BI_RLE8), DibProblem::badHeader},
        {"zero width", patch32(good, 18, 0), DibProblem::badSize},
        {"negative width", patch32(good, 18, DWORD(-5)), DibProblem::badSize},
        {"zero height", patch32(good, 22, 0), DibProblem::badSize},
        {"rows past 32 bits", patch32(patch32(good, 18, 0x7FFFFFF0), 22, 0x7FFFFFF0),
         DibProblem::badSize},
        {"300 colours at 8 bits", patch32(good, 46, 300), DibProblem::badColorTable},
        {"bits past the block", patch32(good, 10, 0x7FFFFFFF), DibProblem::badBitsOffset},
        {"bits inside the table", patch32(good, 10, 60), DibProblem::badBitsOffset},
        {"top-down run-length", patch32(rle, 22, DWORD(-23)), DibProblem::badHeader},
        // A channel's bits must be one run: scattered ones read as values past its width.
        {"scattered mask bits", patch32(fields, 54, 0x00FF0001), DibProblem::badHeader},
        {"mask with a gap", patch32(fields, 58, 0x0000F0F0), DibProblem::badHeader},
        // An absolute run of 200 pixels where only a few bytes of stream remain.
        {"run past the stream",
         [&] {
             std::vector<BYTE> v(rle.begin(), rle.begin() + 1078);
             v.insert(v.end(), {0, 200, 1, 2});
             return patch32(v, 2, DWORD(v.size()));
         }(),
         DibProblem::badRle},
        // A delta that moves below the picture's last row.
        {"delta past the picture",
         [&] {
             std::vector<BYTE> v(rle.begin(), rle.begin() + 1078);
             v.insert(v.end(), {0, 2, 0, 200, 2, 1, 0, 1});
             return v;
         }(),
         DibProblem::badRle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DibProblem problem = DibProblem::none;
        BYTE* out = CheckPackedPicture(c.data.data(), c.data.size(), &problem);
        EXPECT_EQ(out, nullptr);
        FreePackedPicture(out);
        EXPECT_EQ(problem, c.expected);
    }
}

// Top-down rows and the larger headers of clipboard pictures come out in the one
// form the rest of the program reads.
TEST(PackedPicture, TopDownAndV5HeadersBecomeCanonical) {
    const std::vector<BYTE> file = ReadBytes(Fixture("d24.bmp"));
    Block ref(CheckPackedPicture(file.data(), file.size()));
    ASSERT_TRUE(ref);
    const int W = DibGetInfoHeader(ref.get())->biWidth, H = DibGetInfoHeader(ref.get())->biHeight;
    const std::size_t stride = ((W * 24 + 31) / 32) * 4;
    // The same picture with a negative height and its rows in reverse order.
    std::vector<BYTE> topDown(file);
    LONG negative = -H;
    std::memcpy(topDown.data() + 22, &negative, 4);
    const BYTE* rows = DibGetBits(ref.get());
    for (int r = 0; r < H; ++r)
        std::memcpy(topDown.data() + 54 + std::size_t(r) * stride,
                    rows + std::size_t(H - 1 - r) * stride, stride);
    Block turned(CheckPackedPicture(topDown.data(), topDown.size()));
    ASSERT_TRUE(turned);
    ASSERT_EQ(DibBlockSize(turned.get()), DibBlockSize(ref.get()));
    EXPECT_EQ(std::memcmp(turned.get(), ref.get(), DibBlockSize(ref.get())), 0);

    // A V5 header with bit fields, as a CF_DIB block (no file header).
    const std::vector<BYTE> v5 = ReadBytes(Fixture("d16.bmp"));
    Block clip(CheckPackedInfo(v5.data() + 14, v5.size() - 14));
    ASSERT_TRUE(clip);
    EXPECT_EQ(DibGetInfoHeader(clip.get())->biSize, 40u);
    EXPECT_EQ(DibGetInfoHeader(clip.get())->biCompression, BI_BITFIELDS);
    EXPECT_EQ(DibGetFileHeader(clip.get())->bfOffBits, 66u);
    EXPECT_EQ(CountDiff(Decode(clip.get()), QImage(QString::fromStdString(Fixture("ref_d16.png")))),
              0);
}

// Banded stretching puts every stored row where a single transfer would; a picture
// of 0 rows or columns draws nothing.
TEST(PackedPicture, DrawDibStretchedInBands) {
    const int W = 20, H = 250;
    Block pic = MakePicture(W, H, 8);
    BYTE* bits = DibGetBits(pic.get());
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            bits[std::size_t(y) * 20 + x] = BYTE((x * 7 + y * 3) & 0xFF);
    QImage target(W, H, QImage::Format_RGB32);
    target.fill(Qt::red);
    CDC dc;
    ASSERT_TRUE(dc.CreateImageDC(&target));
    EXPECT_TRUE(DrawDibStretched(&dc, 0, 0, W, H, pic.get(), nullptr));
    dc.DeleteDC();
    EXPECT_EQ(CountDiff(target, Decode(pic.get())), 0);

    Block empty = MakePicture(5, 5, 24);
    DibGetInfoHeader(empty.get())->biHeight = 0;
    CDC dc2;
    dc2.CreateImageDC(&target);
    EXPECT_FALSE(DrawDibStretched(&dc2, 0, 0, 5, 5, empty.get(), nullptr));
}

} // namespace
