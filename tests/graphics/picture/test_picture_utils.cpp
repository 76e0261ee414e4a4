// Quarter turns of every depth, decompression, bitmaps to packed pictures, the
// placeable header, and metafiles played against an independent rendering.
#include "picture_test_util.h"

#include "graphics/picture/metafile.h"
#include "graphics/picture/picture_utils.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/font.h"

#include <gtest/gtest.h>

using namespace pictest;

namespace {

// A W x H picture whose pixel (x, y) holds a value that names its position.
Block Numbered(int w, int h, int bpp) {
    Block pic = MakePicture(w, h, bpp);
    const std::size_t stride = ((std::size_t(w) * bpp + 31) / 32) * 4;
    BYTE* bits = DibGetBits(pic.get());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const DWORD v = DWORD(y * w + x + 1) * 0x01030507u;
            BYTE* row = bits + y * stride;
            switch (bpp) {
            case 1:
                if ((x + y) & 1)
                    row[x / 8] |= BYTE(0x80 >> (x % 8));
                break;
            case 4:
                row[x / 2] |= BYTE((x & 1) ? ((y * w + x) & 15) : (((y * w + x) & 15) << 4));
                break;
            default:
                std::memcpy(row + std::size_t(x) * (bpp / 8), &v, std::size_t(bpp / 8));
                break;
            }
        }
    return pic;
}

DWORD PixelAt(const BYTE* pic, int x, int y) {
    const BITMAPINFOHEADER& h = *DibGetInfoHeader(pic);
    const int bpp = h.biBitCount;
    const std::size_t stride = ((std::size_t(h.biWidth) * bpp + 31) / 32) * 4;
    const BYTE* row = DibGetBits(pic) + y * stride;
    switch (bpp) {
    case 1:
        return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4:
        return (x & 1) ? (row[x / 2] & 15) : (row[x / 2] >> 4);
    default: {
        DWORD v = 0;
        std::memcpy(&v, row + std::size_t(x) * (bpp / 8), std::size_t(bpp / 8));
        return v;
    }
    }
}

TEST(PictureUtils, QuarterTurnsKeepEveryPixelAtEveryDepth) {
    for (int bpp : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(bpp);
        const int W = 5, H = 3;
        Block src = Numbered(W, H, bpp);
        Block keep(DibDuplicate(src.get()));
        Block cw(RotateDIB(src.release(), 90, 0));
        ASSERT_TRUE(cw);
        const BITMAPINFOHEADER& h = *DibGetInfoHeader(cw.get());
        ASSERT_EQ(h.biWidth, H);
        ASSERT_EQ(h.biHeight, W);
        EXPECT_EQ(DibBlockSize(cw.get()),
                  DibGetFileHeader(cw.get())->bfOffBits + ((H * bpp + 31) / 32) * 4 * W);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                ASSERT_EQ(PixelAt(cw.get(), y, W - 1 - x), PixelAt(keep.get(), x, y));
        // 270 -> 0 is a clockwise quarter turn as well; back to 0 restores the bytes.
        Block back(RotateDIB(cw.release(), 0, 90));
        ASSERT_TRUE(back);
        ASSERT_EQ(DibBlockSize(back.get()), DibBlockSize(keep.get()));
        EXPECT_EQ(std::memcmp(back.get(), keep.get(), DibBlockSize(keep.get())), 0);
        Block half(RotateDIB(back.release(), 180, 0));
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                ASSERT_EQ(PixelAt(half.get(), W - 1 - x, H - 1 - y), PixelAt(keep.get(), x, y));
        Block ccw(RotateDIB(half.release(), 270, 0 + 180 + 180)); // q = -1 -> 3
        ASSERT_TRUE(ccw);
    }
}

TEST(PictureUtils, RotationEdgeCases) {
    Block pic = Numbered(3, 2, 24);
    DibGetInfoHeader(pic.get())->biXPelsPerMeter = 100;
    DibGetInfoHeader(pic.get())->biYPelsPerMeter = 200;
    EXPECT_EQ(RotateDIB(pic.get(), 90, 90), nullptr);
    EXPECT_EQ(RotateDIB(pic.get(), 45, 0), nullptr);
    Block turned(RotateDIB(pic.release(), 0, 270));
    ASSERT_TRUE(turned);
    EXPECT_EQ(DibGetInfoHeader(turned.get())->biWidth, 2);
    EXPECT_EQ(DibBlockSize(turned.get()), 54u + 8 * 3); // stride 12 becomes 8
    EXPECT_EQ(DibGetInfoHeader(turned.get())->biXPelsPerMeter, 200);

    // A run-length picture is expanded first; the turned one is plain rows.
    const std::vector<BYTE> file = ReadBytes(Fixture("rle8.bmp"));
    Block rle(CheckPackedPicture(file.data(), file.size()));
    Block plain(RotateDIB(rle.release(), 180, 0));
    ASSERT_TRUE(plain);
    EXPECT_EQ(DibGetInfoHeader(plain.get())->biCompression, BI_RGB);
    QImage ref(QString::fromStdString(Fixture("ref_rle8.png")));
    QTransform t;
    t.rotate(180);
    EXPECT_EQ(CountDiff(Decode(plain.get()), ref.transformed(t)), 0);
}

TEST(PictureUtils, DecompressKeepsIndicesAndTable) {
    const std::vector<BYTE> file = ReadBytes(Fixture("rle8.bmp"));
    Block rle(CheckPackedPicture(file.data(), file.size()));
    Block plain(DecompressDIB(rle.release()));
    ASSERT_TRUE(plain);
    const BITMAPINFOHEADER& h = *DibGetInfoHeader(plain.get());
    EXPECT_EQ(h.biBitCount, 8);
    EXPECT_EQ(h.biCompression, BI_RGB);
    EXPECT_EQ(DibBlockSize(plain.get()), 54u + DibColorTableSize(h) + DibImageSize(h));
    EXPECT_EQ(
        CountDiff(Decode(plain.get()), QImage(QString::fromStdString(Fixture("ref_rle8.png")))), 0);
}

TEST(PictureUtils, BitmapsBecomePackedPictures) {
    CBitmap mono;
    mono.CreateBitmap(33, 2, 1, 1, nullptr);
    Block m(BitmapToDIB(&mono));
    ASSERT_TRUE(m);
    EXPECT_EQ(DibGetInfoHeader(m.get())->biBitCount, 1);
    EXPECT_EQ(DibGetFileHeader(m.get())->bfOffBits, 62u);
    EXPECT_EQ(DibBlockSize(m.get()), 62u + 8 * 2);

    QImage img(300, 300, QImage::Format_RGB32);
    img.fill(qRgb(10, 20, 30));
    CBitmap colour;
    colour.Attach(CreateBitmapFromImage(img));
    Block c(BitmapToDIB(&colour));
    ASSERT_TRUE(c);
    EXPECT_EQ(DibGetInfoHeader(c.get())->biBitCount, 24);
    EXPECT_EQ(DibGetFileHeader(c.get())->bfOffBits, 54u);
    EXPECT_EQ(DibGetInfoHeader(c.get())->biXPelsPerMeter, 0);
    EXPECT_EQ(Decode(c.get()).pixel(7, 9), qRgb(10, 20, 30));
    colour.SetBitmapDimension(254, 254);
    Block d(BitmapToDIB(&colour));
    EXPECT_EQ(DibGetInfoHeader(d.get())->biXPelsPerMeter, 11811);
    EXPECT_EQ(DibGetInfoHeader(d.get())->biYPelsPerMeter, 11811);
}

TEST(PictureUtils, PlaceableHeader) {
    PlaceableHeader h;
    MakePlaceableHeader(&h, 3000, 2000);
    RECT box;
    GetPlaceableBounds(&box, &h);
    EXPECT_EQ(box.right, 3000);
    EXPECT_EQ(box.bottom, 2000);
    EXPECT_EQ(h.unitsPerInch, 1000);
    WORD words[11];
    std::memcpy(words, &h, 22);
    WORD x = 0;
    for (WORD w : words)
        x ^= w;
    EXPECT_EQ(x, 0);
    EXPECT_TRUE(IsPlaceableMetafile(&h));

    // Extents to a box 3000 wide; a height past the 16-bit field is refused, not wrapped.
    struct Case {
        int x, y;
        BOOL ok;
        SHORT height;
    } cases[] = {{2000, 1000, TRUE, 1500}, {-2000, 1000, TRUE, 1500},  {0, 5, TRUE, 3000},
                 {5, 0, TRUE, 3000},       {1000, 10000, TRUE, 30000}, {1, 100, FALSE, 0},
                 {3, 0x7FFFFFFF, FALSE, 0}};
    for (const Case& c : cases) {
        WORD w = 0;
        SHORT hh = 0;
        EXPECT_EQ(PlaceableSizeForExtents(c.x, c.y, &w, &hh), c.ok) << c.x << "x" << c.y;
        if (c.ok) {
            EXPECT_EQ(w, 3000);
            EXPECT_EQ(hh, c.height);
        }
    }
}

QImage Play(const CMetafilePicture& mf, int w, int h) {
    QImage out(w, h, QImage::Format_RGB32);
    out.fill(Qt::white);
    CDC dc;
    dc.CreateImageDC(&out);
    mf.Play(&dc, RECT{0, 0, w, h});
    dc.DeleteDC();
    return out;
}

// Metafiles written by an independent writer, played here, against the same drawing
// rendered by an independent rasteriser: at most 3 % of the pixels differ.
TEST(Metafiles, FixturesMatchTheReferenceRendering) {
    const QImage ref(QString::fromStdString(Fixture("ref_shapes.png")));
    ASSERT_FALSE(ref.isNull());
    const long limit = ref.width() * ref.height() * 3 / 100;
    const std::vector<BYTE> emf = ReadBytes(Fixture("shapes.emf"));
    auto e = CMetafilePicture::FromEnhanced(emf.data(), emf.size());
    ASSERT_TRUE(e);
    const long de = CountDiff(Play(*e, ref.width(), ref.height()), ref, 8);
    EXPECT_GE(de, 0);
    EXPECT_LE(de, limit);
    const std::vector<BYTE> wmf = ReadBytes(Fixture("shapes.wmf"));
    auto w = PlaceableToEnhMetafile(wmf.data(), wmf.size());
    ASSERT_TRUE(w);
    const long dw = CountDiff(Play(*w, ref.width(), ref.height()), ref, 8);
    EXPECT_GE(dw, 0);
    EXPECT_LE(dw, limit);
    // Played at twice the size into an offset rectangle, the picture follows the rect.
    QImage big(600, 300, QImage::Format_RGB32);
    big.fill(Qt::white);
    CDC dc;
    dc.CreateImageDC(&big);
    e->Play(&dc, RECT{50, 20, 50 + 508, 20 + 254});
    dc.DeleteDC();
    EXPECT_EQ(big.pixel(50 + 120, 20 + 80), qRgb(255, 0, 0));
    EXPECT_EQ(big.pixel(50 + 370, 20 + 120), qRgb(0, 0, 255));
    EXPECT_EQ(big.pixel(20, 10), qRgb(255, 255, 255));
}

// Picture records (stretched DIB bits of an enhanced metafile, a stretched DIB of a
// Windows metafile): the picture fills its rectangle; 1 % of the pixels may differ
// (where the two rasterisers round the blocks' edges).
TEST(Metafiles, PictureRecordsMatchTheReferenceRendering) {
    const QImage ref(QString::fromStdString(Fixture("ref_picture.png")));
    ASSERT_FALSE(ref.isNull());
    const long limit = ref.width() * ref.height() / 100;
    const std::vector<BYTE> emf = ReadBytes(Fixture("picture.emf"));
    const std::vector<BYTE> wmf = ReadBytes(Fixture("picture.wmf"));
    const std::unique_ptr<CMetafilePicture> pictures[] = {
        CMetafilePicture::FromEnhanced(emf.data(), emf.size()),
        PlaceableToEnhMetafile(wmf.data(), wmf.size())};
    for (const auto& mf : pictures) {
        ASSERT_TRUE(mf);
        const long d = CountDiff(Play(*mf, ref.width(), ref.height()), ref, 8);
        EXPECT_GE(d, 0);
        EXPECT_LE(d, limit);
    }
    // Damaged picture records draw nothing and read nothing outside the record: the
    // DIB header's size, the offsets and the sizes each made to lie.
    auto patch = [](std::vector<BYTE> v, std::size_t at, DWORD value) {
        std::memcpy(v.data() + at, &value, 4);
        return v;
    };
    const std::size_t pic = 108 + 12; // the record after the header and the mapping mode
    ASSERT_EQ(*reinterpret_cast<const DWORD*>(emf.data() + pic), 81u);
    for (const auto& bad : {patch(emf, pic + 8 + 40, 0xFFFFFF00u), patch(emf, pic + 8 + 44, 4000),
                            patch(emf, pic + 8 + 52, 4000), patch(emf, pic + 8 + 56, 1),
                            patch(emf, pic + 8 + 40, 9)}) {
        auto mf = CMetafilePicture::FromEnhanced(bad.data(), bad.size());
        ASSERT_TRUE(mf);
        QImage white(ref.size(), QImage::Format_RGB32);
        white.fill(Qt::white);
        EXPECT_EQ(CountDiff(Play(*mf, ref.width(), ref.height()), white), 0);
    }
}

// Text records (a font, colour, background mode and alignment, then the text at its
// reference point): the same pixels as the drawing layer's own text drawn with that
// font at that point, in both kinds of metafile.
TEST(Metafiles, TextRecordsDrawTheTextInItsFont) {
    QImage expected(254, 127, QImage::Format_RGB32);
    expected.fill(Qt::white);
    {
        CDC dc;
        dc.CreateImageDC(&expected);
        LOGFONT lf;
        lf.lfHeight = -30;
        lf.lfWeight = 400;
        lf.lfCharSet = DEFAULT_CHARSET;
        std::strcpy(lf.lfFaceName, "DejaVu Sans");
        CFont font;
        ASSERT_TRUE(font.CreateFontIndirect(&lf));
        CFont* old = dc.SelectObject(&font);
        dc.SetTextColor(RGB(255, 0, 0));
        dc.SetBkMode(TRANSPARENT);
        dc.TextOut(20, 40, "Label 42", 8);
        dc.SelectObject(old);
        dc.DeleteDC();
    }
    QImage white(expected.size(), QImage::Format_RGB32);
    white.fill(Qt::white);
    ASSERT_GT(CountDiff(expected, white), 200); // the text shows
    const std::vector<BYTE> emf = ReadBytes(Fixture("text.emf"));
    const std::vector<BYTE> wmf = ReadBytes(Fixture("text.wmf"));
    const std::unique_ptr<CMetafilePicture> texts[] = {
        CMetafilePicture::FromEnhanced(emf.data(), emf.size()),
        PlaceableToEnhMetafile(wmf.data(), wmf.size())};
    for (const auto& mf : texts) {
        ASSERT_TRUE(mf);
        EXPECT_EQ(CountDiff(Play(*mf, 254, 127), expected), 0);
    }
    // A string said to run past its record draws nothing.
    std::vector<BYTE> bad = emf;
    const DWORD count = 4000;
    std::memcpy(bad.data() + 272 + 8 + 36, &count, 4);
    auto mf = CMetafilePicture::FromEnhanced(bad.data(), bad.size());
    ASSERT_TRUE(mf);
    EXPECT_EQ(CountDiff(Play(*mf, 254, 127), white), 0);
}

TEST(Metafiles, TruncatedOrLyingMetafilesAreRefused) {
    const std::vector<BYTE> emf = ReadBytes(Fixture("shapes.emf"));
    const std::vector<BYTE> wmf = ReadBytes(Fixture("shapes.wmf"));
    auto patch = [](std::vector<BYTE> v, std::size_t at, DWORD value) {
        std::memcpy(v.data() + at, &value, 4);
        return v;
    };
    const std::vector<std::pair<const char*, std::vector<BYTE>>> emfCases = {
        {"cut", std::vector<BYTE>(emf.begin(), emf.end() - 20)},
        {"header claims more", patch(emf, 48, DWORD(emf.size() + 4))},
        {"record past the end", patch(emf, 108 + 4, 0x10000)},
        {"record of length 4", patch(emf, 108 + 4, 4)},
        {"no end record", std::vector<BYTE>(emf.begin(), emf.end() - 20)},
    };
    for (const auto& [what, v] : emfCases) {
        std::vector<BYTE> c = v;
        if (std::string(what) == "no end record")
            c = patch(c, 48, DWORD(c.size()));
        EXPECT_FALSE(CMetafilePicture::FromEnhanced(c.data(), c.size())) << what;
    }
    const std::vector<std::pair<const char*, std::vector<BYTE>>> wmfCases = {
        {"cut", std::vector<BYTE>(wmf.begin(), wmf.end() - 10)},
        {"size field cuts the records", patch(wmf, 22 + 6, 20)},
        {"record past the end", patch(wmf, 22 + 18, 0x7FFF)},
        {"record of 2 words", patch(wmf, 22 + 18, 2)},
        {"no key", patch(wmf, 0, 0)},
    };
    for (const auto& [what, v] : wmfCases)
        EXPECT_FALSE(CMetafilePicture::FromPlaceable(v.data(), v.size())) << what;
}

} // namespace
