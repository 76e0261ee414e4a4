// Quarter turns of every depth, decompression, bitmaps to packed pictures, the
// placeable header, and metafiles played against an independent rendering.
#include "picture_test_util.h"

#include "graphics/picture/metafile.h"
#include "graphics/picture/picture_utils.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/font.h"
#include "platform/gdi/rgn.h"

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

// The records of an enhanced metafile, each with its offset.
std::vector<std::pair<DWORD, std::size_t>> EmfRecords(const std::vector<BYTE>& emf) {
    std::vector<std::pair<DWORD, std::size_t>> out;
    for (std::size_t at = 0; at + 8 <= emf.size();) {
        DWORD type, len;
        std::memcpy(&type, emf.data() + at, 4);
        std::memcpy(&len, emf.data() + at + 4, 4);
        out.emplace_back(type, at);
        if (len < 8)
            break;
        at += len;
    }
    return out;
}

// Paths (lines closed into a figure and filled; a Bezier curve stroked and filled; an
// open figure stroked; an ellipse made the clip inside a saved state; an aborted path)
// against an independent rendering of the same drawing: at most 3 % of the pixels differ.
TEST(Metafiles, PathRecordsMatchTheReferenceRendering) {
    const QImage ref(QString::fromStdString(Fixture("ref_paths.png")));
    ASSERT_FALSE(ref.isNull());
    const std::vector<BYTE> emf = ReadBytes(Fixture("paths.emf"));
    auto mf = CMetafilePicture::FromEnhanced(emf.data(), emf.size());
    ASSERT_TRUE(mf);
    const QImage played = Play(*mf, ref.width(), ref.height());
    const long d = CountDiff(played, ref, 8);
    EXPECT_GE(d, 0);
    EXPECT_LE(d, ref.width() * ref.height() * 3 / 100);
    // Inside each figure, away from the edges, the colours are exact.
    const struct {
        int x, y;
        QRgb colour;
    } probes[] = {{60, 35, qRgb(255, 0, 0)},  {185, 40, qRgb(0, 0, 255)},
                  {185, 95, qRgb(0, 160, 0)}, {125, 68, qRgb(255, 255, 255)},
                  {60, 80, qRgb(0, 0, 0)},    {60, 123, qRgb(0, 0, 0)},
                  {245, 123, qRgb(0, 0, 0)},  {60, 100, qRgb(255, 255, 255)}};
    for (const auto& p : probes)
        EXPECT_EQ(played.pixel(p.x, p.y), p.colour) << p.x << "," << p.y;

    // Played into a context that clips, the path's clip never reaches beyond it.
    QImage clipped(ref.size(), QImage::Format_RGB32);
    clipped.fill(Qt::white);
    {
        CDC dc;
        dc.CreateImageDC(&clipped);
        CRgn outer;
        outer.CreateRectRgn(0, 0, 254, 100);
        dc.SelectClipRgn(&outer);
        mf->Play(&dc, RECT{0, 0, 254, 127});
        dc.DeleteDC();
    }
    EXPECT_EQ(clipped.pixel(185, 90), qRgb(0, 160, 0));
    EXPECT_EQ(clipped.pixel(185, 110), qRgb(255, 255, 255));
    EXPECT_EQ(clipped.pixel(60, 123), qRgb(255, 255, 255));

    // A path never ended is discarded by the fill that follows it: the red figure's
    // end record made a record without a drawing leaves its area white.
    const auto records = EmfRecords(emf);
    std::vector<BYTE> open = emf;
    for (const auto& [type, at] : records)
        if (type == 60) {
            const DWORD flatten = 65;
            std::memcpy(open.data() + at, &flatten, 4);
            break;
        }
    auto unended = CMetafilePicture::FromEnhanced(open.data(), open.size());
    ASSERT_TRUE(unended);
    const QImage noFill = Play(*unended, 254, 127);
    EXPECT_EQ(noFill.pixel(60, 35), qRgb(255, 255, 255));
    EXPECT_EQ(noFill.pixel(185, 40), qRgb(0, 0, 255)); // the next path is whole again
}

// Lines and curves by point type: a move, two lines and a close make a stroked
// triangle; a damaged type ends the list; counts past the record draw nothing.
TEST(Metafiles, PolyDrawRecords) {
    const std::vector<BYTE> emf = ReadBytes(Fixture("paths.emf"));
    const auto records = EmfRecords(emf);
    ASSERT_EQ(records.back().first, 14u);
    const std::size_t eof = records.back().second;
    auto withPolyDraw = [&](const std::vector<std::pair<SHORT, SHORT>>& pts,
                            const std::vector<BYTE>& types, DWORD count) {
        std::vector<BYTE> rec(8 + 16 + 4);
        auto put = [&](const void* v, std::size_t k) {
            const BYTE* b = static_cast<const BYTE*>(v);
            rec.insert(rec.end(), b, b + k);
        };
        for (const auto& [x, y] : pts) {
            put(&x, 2);
            put(&y, 2);
        }
        put(types.data(), types.size());
        rec.resize((rec.size() + 3) / 4 * 4);
        const DWORD type = 92, len = DWORD(rec.size());
        std::memcpy(rec.data(), &type, 4);
        std::memcpy(rec.data() + 4, &len, 4);
        std::memcpy(rec.data() + 24, &count, 4);
        // Only the polydraw on a white page: the header, the pen, then the record.
        std::vector<BYTE> out(emf.begin(), emf.begin() + std::ptrdiff_t(records[1].second));
        for (const auto& [t, at] : records)
            if (t == 38 || t == 37) { // the black pen made and chosen
                DWORD l;
                std::memcpy(&l, emf.data() + at + 4, 4);
                out.insert(out.end(), emf.begin() + std::ptrdiff_t(at),
                           emf.begin() + std::ptrdiff_t(at + l));
                if (t == 37)
                    break;
            }
        out.insert(out.end(), rec.begin(), rec.end());
        out.insert(out.end(), emf.begin() + std::ptrdiff_t(eof), emf.end());
        const DWORD bytes = DWORD(out.size());
        std::memcpy(out.data() + 48, &bytes, 4);
        return out;
    };
    const std::vector<std::pair<SHORT, SHORT>> tri = {{20, 20}, {200, 20}, {110, 100}};
    const struct {
        const char* what;
        std::vector<BYTE> types;
        DWORD count;
        bool base, left, right;
    } cases[] = {
        {"closed triangle", {6, 2, 2 | 1}, 3, true, true, true},
        {"open", {6, 2, 2}, 3, true, false, true},
        {"damaged second type", {6, 0x55, 2}, 3, false, false, false},
        {"count past the record", {6, 2, 2 | 1}, 4000, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<BYTE> bytes = withPolyDraw(tri, c.types, c.count);
        auto mf = CMetafilePicture::FromEnhanced(bytes.data(), bytes.size());
        ASSERT_TRUE(mf);
        const QImage out = Play(*mf, 254, 127);
        EXPECT_EQ(out.pixel(110, 20) == qRgb(0, 0, 0), c.base);
        EXPECT_EQ(out.pixel(65, 60) == qRgb(0, 0, 0), c.left);
        EXPECT_EQ(out.pixel(155, 60) == qRgb(0, 0, 0), c.right);
    }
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
