// Colour to one bit: every method and pattern against golden pictures computed
// independently from the conversion rules, the grey and gamma steps, and refusals.
#include "picture_test_util.h"

#include "graphics/picture/mono_convert.h"
#include "graphics/picture/progress_dlg.h"

#include <gtest/gtest.h>

using namespace pictest;

namespace {

// One byte (0 or 1) per pixel of a one-bit result, rows as stored.
std::vector<BYTE> BitsOf(const BYTE* mono) {
    const BITMAPINFOHEADER& h = *DibGetInfoHeader(mono);
    std::vector<BYTE> out;
    // Rows are padded to whole 32-bit units: 48 pixels take 8 bytes and 3 pixels take 4. The
    // padding bits never reach the result, which holds exactly width x height entries.
    const std::size_t stride = ((std::size_t(h.biWidth) + 31) / 32) * 4;
    for (int y = 0; y < h.biHeight; ++y)
        for (int x = 0; x < h.biWidth; ++x)
            out.push_back((DibGetBits(mono)[y * stride + x / 8] >> (7 - x % 8)) & 1);
    return out;
}

// The settings belong to the class, not to a converter object, so they must be set before each
// conversion. Passing nullptr also detaches a progress dialog left by an earlier call. A refused
// picture comes back as an empty Block, which tests false.
Block Convert(const void* picture, MonoConvertParams p) {
    CMonoConverter::SetParams(p, nullptr);
    CMonoConverter conv;
    return Block(conv.Convert(picture));
}

Block Photo() {
    const std::vector<BYTE> file = ReadBytes(Fixture("photo.bmp"));
    return Block(CheckPackedPicture(file.data(), file.size()));
}

Block Uniform24(int w, int h, BYTE b, BYTE g, BYTE r) {
    Block pic = MakePicture(w, h, 24);
    // A row's 3 * w bytes are rounded up to a multiple of 4, so a width of 1 has a stride of 4 and
    // a width of 3 a stride of 12.
    const std::size_t stride = ((std::size_t(w) * 24 + 31) / 32) * 4;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            BYTE* p = DibGetBits(pic.get()) + y * stride + 3 * x;
            // 24-bit pixels are stored blue first, hence the parameter order b, g, r.
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    return pic;
}

TEST(MonoConvert, MethodsAndPatternsMatchGoldenPictures) {
    Block photo = Photo();
    ASSERT_TRUE(photo);
    struct Case {
        const char* golden;
        UINT method, pattern;
        WORD threshold;
        int gamma;
        UINT emphasis;
    } cases[] = {
        {"mono_0_0.bin", 0, 0, 128, 100, 0},      {"mono_0_1.bin", 0, 1, 128, 100, 0},
        {"mono_0_2.bin", 0, 2, 128, 100, 0},      {"mono_0_1_e.bin", 0, 1, 128, 100, 1},
        {"mono_1.bin", 1, 1, 128, 100, 0},        {"mono_2.bin", 2, 1, 128, 100, 0},
        {"mono_3_t128.bin", 3, 1, 128, 100, 0},   {"mono_3_t60.bin", 3, 1, 60, 100, 0},
        {"mono_0_1_g200.bin", 0, 1, 128, 200, 0}, {"mono_1_g50.bin", 1, 1, 128, 50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        MonoConvertParams p;
        p.method = c.method;
        p.ditherPattern = c.pattern;
        p.threshold = c.threshold;
        p.gamma = c.gamma;
        p.emphasis = c.emphasis;
        // Polarity swaps only the two colour table entries. The stored bits stay the same, so both
        // passes compare against one golden file.
        for (UINT polarity : {0u, 1u}) {
            p.polarity = polarity;
            Block mono = Convert(photo.get(), p);
            ASSERT_TRUE(mono);
            const BITMAPINFOHEADER& h = *DibGetInfoHeader(mono.get());
            EXPECT_EQ(h.biBitCount, 1);
            EXPECT_EQ(h.biWidth, 48);
            EXPECT_EQ(h.biHeight, 32);
            // 14 bytes of file header, 40 of info header and two 4-byte colours make 62.
            EXPECT_EQ(DibGetFileHeader(mono.get())->bfOffBits, 62u);
            // 48 pixels need 6 bytes, padded to 8, so 32 rows add 256 bytes.
            EXPECT_EQ(DibBlockSize(mono.get()), 62u + 8 * 32);
            const RGBQUAD* t = DibGetColorTable(mono.get());
            EXPECT_EQ(t[0].rgbRed, polarity ? 255 : 0);
            EXPECT_EQ(t[1].rgbRed, polarity ? 0 : 255);
            EXPECT_EQ(BitsOf(mono.get()), ReadBytes(Fixture(c.golden)));
        }
    }
}

TEST(MonoConvert, UniformPicturesAndThresholdEdges) {
    Block white = Uniform24(8, 8, 255, 255, 255), black = Uniform24(8, 8, 0, 0, 0);
    struct Case {
        UINT method;
        WORD threshold;
        // Method 2 gives 1 for white and black alike, while the others tell them apart. The
        // thresholds 0 and 254 are the tightest that still do so under a strict comparison: 0 > 0
        // fails and 255 > 254 holds.
        BYTE whiteBit, blackBit;
    } cases[] = {{0, 128, 1, 0}, {1, 128, 1, 0}, {2, 128, 1, 1}, {3, 0, 1, 0}, {3, 254, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        MonoConvertParams p;
        p.method = c.method;
        p.threshold = c.threshold;
        Block w = Convert(white.get(), p), b = Convert(black.get(), p);
        for (BYTE v : BitsOf(w.get()))
            ASSERT_EQ(v, c.whiteBit);
        for (BYTE v : BitsOf(b.get()))
            ASSERT_EQ(v, c.blackBit);
    }
    // Threshold 128: grey 128 gives 0, grey 129 gives 1.
    MonoConvertParams t;
    // Only the method is set, so the two checks below rely on the default threshold being 128. The
    // default weights add up to 100, so equal channels keep their value as grey.
    t.method = 3;
    EXPECT_EQ(BitsOf(Convert(Uniform24(1, 1, 128, 128, 128).get(), t).get())[0], 0);
    EXPECT_EQ(BitsOf(Convert(Uniform24(1, 1, 129, 129, 129).get(), t).get())[0], 1);
    // Pattern 0 at grey 128: the eight cells of each 4 x 4 whose level is below 128.
    MonoConvertParams d;
    d.ditherPattern = 0;
    const std::vector<BYTE> bits = BitsOf(Convert(Uniform24(4, 4, 128, 128, 128).get(), d).get());
    int ones = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // The comparison is strict: a cell whose level equals the grey gives 0. Stored row y
            // uses row y of the table.
            EXPECT_EQ(bits[y * 4 + x], kMonoDitherTables[0][y][x] < 128 ? 1 : 0);
            ones += bits[y * 4 + x];
        }
    // The loop takes its expectation from the table itself, so a changed table would still agree
    // with it. This count ties the table down separately.
    EXPECT_EQ(ones, 8);
}

TEST(MonoConvert, GreyWeightsAndGammaTable) {
    MonoConvertParams p;
    std::vector<BYTE> g;
    // Weights 11/59/30 over blue, green, red, truncated.
    Block pic = Uniform24(1, 1, 200, 100, 50);
    ASSERT_TRUE(CMonoConverter::GreyPlane(pic.get(), p, g));
    // 2200 + 5900 + 1500 = 9600, which gives 96.
    EXPECT_EQ(g[0], (200 * 11 + 100 * 59 + 50 * 30) / 100);
    // Gamma 200: 128 becomes 64; 0 and 900 mean no table.
    Block mid = Uniform24(1, 1, 128, 128, 128);
    // The expected values follow 255 * (grey / 255) ^ (gamma / 100), truncated. Gamma 50 gives
    // about 180.7, so rounding to nearest would show up here as 181.
    for (auto [gamma, expected] :
         {std::pair{200, 64}, {100, 128}, {0, 128}, {900, 128}, {50, 180}}) {
        p.gamma = gamma;
        ASSERT_TRUE(CMonoConverter::GreyPlane(mid.get(), p, g));
        EXPECT_EQ(g[0], expected) << gamma;
    }
    // An 8-bit picture with a short table goes through exactly those entries.
    Block eight = MakePicture(3, 1, 8, 3);
    RGBQUAD* t = DibGetColorTable(eight.get());
    // RGBQUAD lists blue, green, red, reserved, so the entries are pure red, green and blue. Their
    // greys of 76.5, 150.45 and 28.05 truncate to 76, 150 and 28.
    t[0] = {0, 0, 255, 0};
    t[1] = {0, 255, 0, 0};
    t[2] = {255, 0, 0, 0};
    DibGetBits(eight.get())[0] = 0;
    DibGetBits(eight.get())[1] = 1;
    DibGetBits(eight.get())[2] = 2;
    // The loop above left gamma at 50, which would alter the greys expected below.
    p.gamma = 100;
    ASSERT_TRUE(CMonoConverter::GreyPlane(eight.get(), p, g));
    EXPECT_EQ(g, (std::vector<BYTE>{76, 150, 28}));
    // 16 and 32 bits read their channels (no input is ever handed back as output).
    Block sixteen = MakePicture(1, 1, 16), thirtytwo = MakePicture(1, 1, 32);
    // All three 5-bit channels are full; 31 has to widen to 255, not to 248.
    const WORD white555 = 0x7FFF;
    std::memcpy(DibGetBits(sixteen.get()), &white555, 2);
    const DWORD red = 0x00FF0000;
    std::memcpy(DibGetBits(thirtytwo.get()), &red, 4);
    ASSERT_TRUE(CMonoConverter::GreyPlane(sixteen.get(), p, g));
    EXPECT_EQ(g[0], 255);
    ASSERT_TRUE(CMonoConverter::GreyPlane(thirtytwo.get(), p, g));
    EXPECT_EQ(g[0], 76);
}

// A channel is read within its own run of bits, whatever else its mask holds: the
// grey stays within 0-255 and the gamma table is never read past its end.
TEST(MonoConvert, ScatteredMaskBitsStayWithinTheChannel) {
    BITMAPINFOHEADER info;
    info.biWidth = 1;
    info.biHeight = 1;
    info.biBitCount = 32;
    info.biCompression = BI_BITFIELDS;
    info.biSizeImage = DibImageSize(info);
    // The block is built directly because CheckPackedPicture refuses scattered masks with
    // badHeader, and the converter would never see them.
    Block pic(NewPackedPicture(info));
    ASSERT_TRUE(pic);
    // Shifting red down by its lowest set bit alone would leave 0xFF0001, far above 255. Blue has
    // only 7 bits, so its full value of 127 must still scale to 255.
    const DWORD masks[3] = {0x00FF0001, 0x0000FF00, 0x000000FE}; // red scattered
    // With BI_BITFIELDS the three masks, in the order red, green, blue, sit where the colour table
    // would start.
    std::memcpy(DibGetColorTable(pic.get()), masks, sizeof masks);
    const DWORD white = 0xFFFFFFFF;
    std::memcpy(DibGetBits(pic.get()), &white, 4);
    MonoConvertParams p;
    std::vector<BYTE> g;
    // Full white maps to 255 under either gamma, so both passes expect the same grey.
    for (int gamma : {100, 200}) {
        p.gamma = gamma;
        ASSERT_TRUE(CMonoConverter::GreyPlane(pic.get(), p, g));
        EXPECT_EQ(g[0], 255) << gamma;
    }
}

TEST(MonoConvert, RefusalsAndProfileValuesOutsideTheirRange) {
    MonoConvertParams p;
    EXPECT_FALSE(Convert(MakePicture(8, 8, 1).get(), p));
    Block rle = MakePicture(8, 8, 8);
    DibGetInfoHeader(rle.get())->biCompression = BI_RLE8;
    EXPECT_FALSE(Convert(rle.get(), p));
    // Methods run from 0 to 3. The picture passed here is a plain 24-bit one, so the method alone
    // causes the refusal.
    p.method = 4;
    EXPECT_FALSE(Convert(Uniform24(2, 2, 9, 9, 9).get(), p));

    // All weights 0 and a pattern of 7 (both possible from the profile) fall back to
    // the defaults instead of dividing by zero or reading past the tables.
    MonoConvertParams bad;
    bad.weightBlue = bad.weightGreen = bad.weightRed = 0;
    bad.ditherPattern = 7;
    CMonoConverter::SetParams(bad, nullptr);
    // The replacement happens in SetParams, so GetParams already shows the corrected values before
    // any conversion.
    EXPECT_EQ(CMonoConverter::GetParams().ditherPattern, 1u);
    EXPECT_EQ(CMonoConverter::GetParams().weightGreen, 59);
    CMonoConverter conv;
    Block photo = Photo();
    Block mono(conv.Convert(photo.get()));
    ASSERT_TRUE(mono);
    EXPECT_EQ(BitsOf(mono.get()), ReadBytes(Fixture("mono_0_1.bin")));
}

TEST(MonoConvert, ProgressFollowsTheRows) {
    struct Recorder : CProgressDlg {
        std::vector<int> seen;
        void SetPos(int percent) override { seen.push_back(percent); }
    } progress;
    // The dialog is set directly because the Convert helper would replace it with nullptr.
    CMonoConverter::SetParams(MonoConvertParams{}, &progress);
    CMonoConverter conv;
    Block pic = Uniform24(3, 4, 1, 2, 3);
    Block mono(conv.Convert(pic.get()));
    // The class would otherwise keep a pointer to the local recorder after this test returns.
    CMonoConverter::SetParams(MonoConvertParams{}, nullptr);
    // Each of the 4 rows reports the share of rows before it, row * 100 / 4, so 100 is never sent.
    EXPECT_EQ(progress.seen, (std::vector<int>{0, 25, 50, 75}));
}

} // namespace
