// Block transfers, raster operations, monochrome conversions, DIBs and regions.
#include "gdi_test_util.h"

#include "platform/gdi/dcimpl.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/rop.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <vector>

namespace {

// Memory context holding a new bitmap of the given depth, filled with fill.
struct MemDc {
    // The destructor body selects the earlier bitmap back before any member goes. Members are then
    // destroyed in reverse order, bmp before dc, so the bitmap is no longer selected when it is
    // destroyed. Keep the SelectObject call in the destructor if members are added or moved.
    CDC dc;
    CBitmap bmp;
    CBitmap* old = nullptr;
    // Order matters: the bitmap needs a context to be selected into, and the fill draws on
    // whatever is selected, so it has to come last. Every test starts from a surface of one known
    // colour and can tell written pixels from untouched ones.
    MemDc(int w, int h, bool mono, COLORREF fill) {
        dc.CreateCompatibleDC(nullptr);
        bmp.CreateBitmap(w, h, 1, mono ? 1 : 32, nullptr);
        old = dc.SelectObject(&bmp);
        dc.FillSolidRect(0, 0, w, h, fill);
    }
    ~MemDc() { dc.SelectObject(old); }
    // Reads the bitmap while it is still selected in dc, so a test can look at the result between
    // two drawing calls.
    QImage Image() const { return GetBitmapImage(bmp); }
};

// Checks the evaluator in two independent ways: the named codes against formulas written out by
// hand, then all 256 codes against their own bits. The blit tests below lean on Rop3Apply for
// their expected values, so a failure here should be looked at first.
TEST(GdiRop3, NamedOperationsMatchTheirFormulas) {
    struct Case {
        DWORD rop;
        // The lambdas capture nothing, so they convert to this plain function pointer.
        DWORD (*f)(DWORD d, DWORD s, DWORD p);
    };
    const Case cases[] = {
        {SRCCOPY, [](DWORD, DWORD s, DWORD) { return s; }},
        {SRCAND, [](DWORD d, DWORD s, DWORD) { return d & s; }},
        {SRCPAINT, [](DWORD d, DWORD s, DWORD) { return d | s; }},
        {SRCINVERT, [](DWORD d, DWORD s, DWORD) { return d ^ s; }},
        {SRCERASE, [](DWORD d, DWORD s, DWORD) { return s & ~d; }},
        {NOTSRCCOPY, [](DWORD, DWORD s, DWORD) { return ~s; }},
        {NOTSRCERASE, [](DWORD d, DWORD s, DWORD) { return ~(d | s); }},
        {MERGECOPY, [](DWORD, DWORD s, DWORD p) { return s & p; }},
        {MERGEPAINT, [](DWORD d, DWORD s, DWORD) { return ~s | d; }},
        {PATCOPY, [](DWORD, DWORD, DWORD p) { return p; }},
        {PATPAINT, [](DWORD d, DWORD s, DWORD p) { return p | ~s | d; }},
        {PATINVERT, [](DWORD d, DWORD, DWORD p) { return p ^ d; }},
        {DSTINVERT, [](DWORD d, DWORD, DWORD) { return ~d; }},
        {BLACKNESS, [](DWORD, DWORD, DWORD) { return DWORD(0); }},
        {WHITENESS, [](DWORD, DWORD, DWORD) { return ~DWORD(0); }},
        {0x00220326, [](DWORD d, DWORD s, DWORD) { return d & ~s; }}, // the mask operation
    };
    // All zeros and all ones in d, s and p give the eight pure input combinations; the mixed
    // values show that each bit is worked out independently of its neighbours. Five values in
    // three places make 125 triples per operation.
    const DWORD vals[] = {0, 0xFFFFFFFF, 0x00F0F0F0, 0x12345678, 0xAAAA5555};
    for (const Case& c : cases)
        for (DWORD d : vals)
            for (DWORD s : vals)
                for (DWORD p : vals) {
                    ASSERT_EQ(Rop3Apply(RopIndex(c.rop), d, s, p), c.f(d, s, p))
                        << std::hex << c.rop;
                }
    // Every one of the 256 codes: the truth table read back bit by bit.
    for (int code = 0; code < 256; ++code)
        for (int i = 0; i < 8; ++i) {
            // Bit i of the code is the result for pattern = bit 2 of i, source = bit 1,
            // destination = bit 0. For 0xCC, binary 11001100, the set bits are 2, 3, 6 and 7, just
            // the indices whose source bit is 1, so that code copies the source.
            DWORD p = (i & 4) ? ~0u : 0, s = (i & 2) ? ~0u : 0, d = (i & 1) ? ~0u : 0;
            ASSERT_EQ(Rop3Apply(BYTE(code), d, s, p) & 1, DWORD((code >> i) & 1));
        }
}

// Runs the named operations through a real BitBlt and takes the expected colour from Rop3Apply,
// which the test above checks on its own.
TEST(GdiBlt, TernaryOperationsOnColourPixels) {
    const DWORD rops[] = {SRCCOPY,    SRCAND,      SRCPAINT,  SRCINVERT,  SRCERASE,
                          NOTSRCCOPY, NOTSRCERASE, MERGECOPY, MERGEPAINT, PATCOPY,
                          PATPAINT,   PATINVERT,   DSTINVERT, BLACKNESS,  WHITENESS};
    for (DWORD rop : rops) {
        // New contexts for each operation, since the blit changes the destination. The surface is
        // 4 pixels wide and the block 2, which leaves pixels 2 and 3 to show any overrun.
        MemDc dst(4, 1, false, RGB(0x0F, 0xF0, 0x55));
        MemDc src(4, 1, false, RGB(0x33, 0x66, 0xCC));
        CBrush brush(RGB(0x81, 0x42, 0x24));
        dst.dc.SelectObject(&brush);
        ASSERT_TRUE(dst.dc.BitBlt(0, 0, 2, 1, &src.dc, 0, 0, rop));
        QImage img = dst.Image();
        // The same three colours as above in QRgb order, red in the high byte, while COLORREF
        // keeps red in the low byte. The operations are bitwise, so the order of the channels does
        // not matter as long as all three values share it. SRCAND gives 0x0FF055 & 0x3366CC =
        // 0x036044.
        DWORD d = 0x0FF055, s = 0x3366CC, p = 0x814224;
        // The mask drops the top byte, which operations with a NOT fill with ones and which
        // carries no colour in an RGB32 image.
        EXPECT_EQ(img.pixel(0, 0) & 0xFFFFFF, Rop3Apply(RopIndex(rop), d, s, p) & 0xFFFFFF)
            << std::hex << rop;
        EXPECT_EQ(img.pixel(2, 0) & 0xFFFFFF, d) << "outside the block";
    }
}

TEST(GdiBlt, ColourToMonoUsesSourceBackColour) {
    // Three pixels for three cases: one equal to the back colour, one black, one white. Only an
    // exact match may give a 1; a conversion by brightness would turn the white pixel into 1 and
    // the dark back colour into 0.
    MemDc src(3, 1, false, RGB(255, 255, 255));
    src.dc.SetPixel(0, 0, RGB(10, 20, 30));
    src.dc.SetPixel(1, 0, RGB(0, 0, 0));
    src.dc.SetBkColor(RGB(10, 20, 30)); // this colour becomes 1, all others 0
    // Starts with all bits 0, so the 1 expected at pixel 0 can only come from the blit.
    MemDc dst(3, 1, true, RGB(0, 0, 0));
    dst.dc.SetTextColor(RGB(255, 0, 0)); // the destination's colours play no part
    ASSERT_TRUE(dst.dc.BitBlt(0, 0, 3, 1, &src.dc, 0, 0, SRCCOPY));
    QImage m = dst.Image();
    EXPECT_EQ(m.pixelIndex(0, 0), 1);
    EXPECT_EQ(m.pixelIndex(1, 0), 0);
    EXPECT_EQ(m.pixelIndex(2, 0), 0); // white is not the back colour
}

// One bit or colour onto one bit goes a row (and a byte) at a time: every
// source/destination bit offset, with widths that end inside a byte and widths
// of many whole bytes, must give the pixels of a pixel-by-pixel copy (colour:
// the source's back colour 1, others 0) and leave the rest alone.
TEST(GdiBlt, CopiesOntoOneBitAtEveryBitOffset) {
    // 120 pixels are 15 whole bytes. The furthest reach is offset 13 plus width 90, that is 103,
    // so no block runs off either surface and clipping plays no part.
    const int w = 120, h = 3;
    // Row 0 is black at x = 0, 3, 5, 8, 10 and so on, a period of 5. That shares no factor with 8,
    // so a copy shifted by some bits or by a whole byte does not match by accident; y shifts the
    // pattern from row to row.
    auto black = [](int x, int y) { return (x * 7 + y * 3) % 5 < 2; };
    for (bool monoSource : {true, false}) {
        MemDc src(w, h, monoSource, RGB(255, 255, 255));
        // On the colour source the pixels meant to give 0 are black at odd x and 250,250,250 at
        // even x. The second is nearly white but not equal to the white back colour, so it must
        // still become 0.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (black(x, y))
                    src.dc.SetPixel(x, y, monoSource || x % 2 ? RGB(0, 0, 0) : RGB(250, 250, 250));
        for (int sx : {0, 1, 5, 8, 13})
            for (int dx : {0, 3, 8, 13})
                for (int cw : {1, 7, 16, 17, 64, 90}) {
                    // A fresh destination of zeros for each combination: a 1 outside the block is
                    // then an overrun.
                    MemDc dst(w, h, true, RGB(0, 0, 0));
                    ASSERT_TRUE(dst.dc.BitBlt(dx, 0, cw, h, &src.dc, sx, 0, SRCCOPY));
                    const QImage out = dst.Image();
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x) {
                            const bool inside = x >= dx && x < dx + cw;
                            // Destination x takes source sx + x - dx: with sx 5 and dx 3, pixel 3
                            // comes from source pixel 5. A white source pixel is expected as 1, a
                            // black one as 0, and everything outside the block keeps its 0.
                            const int want = inside && !black(sx + x - dx, y) ? 1 : 0;
                            ASSERT_EQ(out.pixelIndex(x, y), want)
                                << (monoSource ? "one-bit" : "colour") << " sx " << sx << " dx "
                                << dx << " width " << cw << " at " << x << "," << y;
                        }
                }
    }
}

TEST(GdiBlt, MonoToColourUsesDestinationTextAndBackColours) {
    // Pixel 0 holds a 0 bit and pixel 1 a 1 bit, so the two results below show each colour once.
    MemDc src(2, 1, true, RGB(0, 0, 0));
    src.dc.SetPixel(1, 0, RGB(255, 255, 255));
    src.dc.SetTextColor(RGB(1, 1, 1)); // the source's colours play no part
    MemDc dst(2, 1, false, RGB(7, 7, 7));
    dst.dc.SetTextColor(RGB(200, 0, 0));
    dst.dc.SetBkColor(RGB(0, 0, 200));
    ASSERT_TRUE(dst.dc.BitBlt(0, 0, 2, 1, &src.dc, 0, 0, SRCCOPY));
    QImage img = dst.Image();
    // 200 is 0xC8. The expected values are in QRgb order, with red in bits 16 to 23.
    EXPECT_EQ(img.pixel(0, 0) & 0xFFFFFF, 0xC80000u); // 0 bit: text colour
    EXPECT_EQ(img.pixel(1, 0) & 0xFFFFFF, 0x0000C8u); // 1 bit: back colour
}

// The frame kind's transparent blit: AND with black text and white back colours (0 bits
// go black), then OR with the wanted colour as text and black as back colour.
TEST(GdiBlt, TwoPassTransparentBlitOfOneBitBitmap) {
    // The bits are 1 0 0 1: the two middle pixels are to be painted red, the outer two are to let
    // the green through.
    MemDc src(4, 1, true, RGB(255, 255, 255));
    src.dc.SetPixel(1, 0, RGB(0, 0, 0));
    src.dc.SetPixel(2, 0, RGB(0, 0, 0));
    MemDc dst(4, 1, false, RGB(0, 200, 0));
    dst.dc.SetTextColor(RGB(0, 0, 0));
    dst.dc.SetBkColor(RGB(255, 255, 255));
    // First pass: a 0 bit acts as black and clears the pixel, a 1 bit acts as white and keeps it,
    // giving green, black, black, green.
    ASSERT_TRUE(dst.dc.BitBlt(0, 0, 4, 1, &src.dc, 0, 0, SRCAND));
    dst.dc.SetTextColor(RGB(255, 0, 0));
    dst.dc.SetBkColor(RGB(0, 0, 0));
    // Second pass: red is ORed onto the cleared pixels, and black leaves the others alone. Without
    // the first pass the middle pixels would be 0x00C800 | 0xFF0000 = 0xFFC800 instead of pure
    // red.
    ASSERT_TRUE(dst.dc.BitBlt(0, 0, 4, 1, &src.dc, 0, 0, SRCPAINT));
    QImage img = dst.Image();
    EXPECT_EQ(img.pixel(0, 0) & 0xFFFFFF, 0x00C800u);
    EXPECT_EQ(img.pixel(1, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(img.pixel(2, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(img.pixel(3, 0) & 0xFFFFFF, 0x00C800u);
    // On a one-bit target only the mask pass is made: 0 bits black, the rest untouched.
    MemDc band(4, 1, true, RGB(255, 255, 255));
    // Pixel 3 is 0 in the band and 1 in the source. AND must leave it 0, where a plain copy would
    // set it.
    band.dc.SetPixel(3, 0, RGB(0, 0, 0));
    band.dc.BitBlt(0, 0, 4, 1, &src.dc, 0, 0, SRCAND);
    QImage b = band.Image();
    EXPECT_EQ(b.pixelIndex(0, 0), 1);
    EXPECT_EQ(b.pixelIndex(1, 0), 0);
    EXPECT_EQ(b.pixelIndex(3, 0), 0);
}

// Unscaled blocks go a row (and, onto one bit, 32 pixels) at a time for every
// raster operation; the pixel-by-pixel transfer is the reference. Every code
// is tried on each pair of surfaces, under each clip, with the brushes and
// placements taken in turn; the named operations the drawing code uses are
// tried with every brush and placement. The surfaces hold mixed pixels, so
// that each bit of source, destination and pattern is both 0 and 1 somewhere.
TEST(GdiBlt, RowWiseTransfersMatchPixelByPixel) {
    // 83 pixels are two groups of 32 and a rest of 19, so a full-width block exercises both whole
    // groups and a partial one.
    const int W = 83, H = 7;
    // A fixed mixing function instead of a random generator: the surfaces are the same on every
    // run, so a reported failure can be repeated. The unsigned arithmetic wraps by definition.
    auto hash = [](int x, int y, int salt) {
        unsigned v = unsigned(x) * 73856093u ^ unsigned(y) * 19349663u ^ unsigned(salt) * 83492791u;
        v ^= v >> 13;
        v *= 0x5bd1e995u;
        return v ^ (v >> 15);
    };
    // A few colours, the source's back colour among them, and some noise.
    const QRgb palette[] = {0xFFFFFFFF, 0xFF000000, 0xFF3366CC, 0xFFF0F0F0, 0xFF808080, 0xFF7F8081};
    // A one-bit image takes a colour index in setPixel, the others a colour. One hash value in
    // five becomes noise, the rest come from the palette, so that matches with the back colour are
    // frequent enough to matter. The salt keeps source and destination from holding the same
    // picture.
    auto fill = [&](QImage& img, int salt) {
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const unsigned v = hash(x, y, salt);
                if (img.format() == QImage::Format_Mono)
                    img.setPixel(x, y, v & 1);
                else
                    img.setPixel(x, y, v % 5 == 4 ? 0xFF000000u | v : palette[v % 6]);
            }
    };
    // dmono and smono choose the image formats of destination and source. nearest is passed on as
    // nearestToMono, and the only row that sets it has a colour source and a one-bit destination.
    struct Surfaces {
        const char* name;
        bool dmono, smono, nearest;
    };
    const Surfaces surfaces[] = {
        {"one bit onto one bit", true, true, false}, {"colour onto one bit", true, false, false},
        {"picture onto one bit", true, false, true}, {"one bit onto colour", false, true, false},
        {"colour onto colour", false, false, false},
    };
    // Brushes: solid, a pattern eight pixels wide, a hatch, a pattern of
    // another width (onto one bit it goes pixel by pixel).
    BYTE cellBits[16] = {0x5A, 0, 0x3C, 0, 0x81, 0, 0xE7, 0, 0x18, 0, 0xA5, 0, 0x0F, 0, 0xF0, 0};
    CBitmap cell8, cell5;
    ASSERT_TRUE(cell8.CreateBitmap(8, 8, 1, 1, cellBits));
    // Rows of a one-bit bitmap are padded to 16 bits, hence the zero in every second byte. This
    // cell uses the first three rows and the top five bits of each: 0x5A gives 0 1 0 1 1.
    ASSERT_TRUE(cell5.CreateBitmap(5, 3, 1, 1, cellBits));
    CBrush solid(RGB(0xC8, 0xD0, 0x10)), pattern8, hatch(HS_DIAGCROSS, RGB(0x20, 0x90, 0xF0)),
        pattern5;
    pattern8.CreatePatternBrush(&cell8);
    pattern5.CreatePatternBrush(&cell5);
    CBrush* const brushes[] = {&solid, &pattern8, &hatch, &pattern5};
    const char* const brushNames[] = {"solid", "8-wide pattern", "hatch", "5-wide pattern"};
    // Clips: none, a rectangle cutting the block, a frame with a hole and an
    // ellipse beside it (several spans on a row).
    CRgn cut, frame, hole, ellipse;
    cut.CreateRectRgn(9, 2, 60, 6);
    frame.CreateRectRgn(2, 0, 70, 7);
    hole.CreateRectRgn(17, 2, 41, 5);
    ellipse.CreateEllipticRgn(50, 0, 83, 7);
    // The frame is both target and operand, so the two calls build on each other. On row 3 the
    // result has two spans: 2 to 16, then from 41 on into the ellipse.
    CombineRgn(frame, frame, hole, RGN_DIFF);
    CombineRgn(frame, frame, ellipse, RGN_OR);
    // A null entry means that no clip is selected. The names below are in the same order, as are
    // the brush names above, because check uses one index for both.
    CRgn* const clips[] = {nullptr, &cut, &frame};
    const char* const clipNames[] = {"no clip", "rectangle", "frame, hole and ellipse"};
    struct Place {
        int dx, dy, sx, sy, w, h;
    };
    // The full surface, then blocks with differing source and destination offsets: 64 pixels
    // starting at bit 3, a short block across byte edges, a single column, and one that ends
    // exactly at bit 32. Every block fits inside both images, so only the selected clip can cut
    // it.
    const Place places[] = {{0, 0, 0, 0, W, H},  {3, 1, 5, 0, 64, 5}, {13, 0, 1, 2, 9, 4},
                            {8, 2, 16, 1, 1, 3}, {5, 1, 0, 0, 70, 6}, {1, 0, 7, 1, 31, 7}};

    int blits = 0;
    // Draws the same block twice, with Blit and with BlitPixelByPixel, onto equal copies and
    // compares the whole surface, which also catches writes outside the block or clip. An ASSERT
    // leaves only this lambda, so the callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the loops
    // as well.
    auto check = [&](BYTE code, const Surfaces& sf, int brush, int clip, const Place& at) {
        QImage source = sf.smono ? MonoImage(W + 8, H + 2, 0) : ColourImage(W + 8, H + 2);
        fill(source, 1);
        QImage rows = sf.dmono ? MonoImage(W, H, 0) : ColourImage(W, H);
        fill(rows, 2);
        // A deep copy, taken after the fill, so both transfers start from identical destination
        // pixels; these count because many operations read them.
        QImage pixels = rows.copy();
        CDC src, a, b;
        ASSERT_TRUE(src.CreateImageDC(&source));
        ASSERT_TRUE(a.CreateImageDC(&rows));
        ASSERT_TRUE(b.CreateImageDC(&pixels));
        // Both contexts need exactly the same state, or a difference would say nothing about the
        // transfer. The origin (3, 5) moves the patterned brushes off the pixel grid's zero point,
        // so a wrong pattern phase shows.
        for (CDC* dc : {&a, &b}) {
            dc->SelectObject(brushes[brush]);
            dc->SetBrushOrg(3, 5);
            dc->SetTextColor(RGB(0x11, 0x80, 0xEE));
            dc->SetBkColor(RGB(0xF0, 0x40, 0x02));
            if (clips[clip])
                dc->SelectClipRgn(clips[clip]);
        }
        // The source is filled in by hand, not through BitBlt, so that nearestToMono can be set
        // and both functions get the very same block. The back colour here is 0x3366CC from the
        // palette, not the destination's back colour set above, so mixing up the two is visible.
        BlitSource bs;
        bs.surface = src.m_hDC->GetSurface();
        bs.x = at.sx;
        bs.y = at.sy;
        bs.w = at.w;
        bs.h = at.h;
        bs.bkColour = RGB(0x33, 0x66, 0xCC);
        bs.nearestToMono = sf.nearest;
        // The operation's code sits in bits 16 to 23; the low word is left zero.
        const DWORD rop = DWORD(code) << 16;
        ASSERT_TRUE(Blit(*a.m_hDC, at.dx, at.dy, at.w, at.h, &bs, rop));
        ASSERT_TRUE(BlitPixelByPixel(*b.m_hDC, at.dx, at.dy, at.w, at.h, &bs, rop));
        ++blits;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                ASSERT_EQ(rows.pixel(x, y), pixels.pixel(x, y))
                    << "code 0x" << std::hex << int(code) << std::dec << ", " << sf.name << ", "
                    << brushNames[brush] << ", " << clipNames[clip] << ", block at " << at.dx << ","
                    << at.dy << " size " << at.w << "x" << at.h << ", pixel " << x << "," << y;
    };
    // Brush and placement follow from the code to keep the run short. Code 0xCC is 204: brush 204
    // % 4 = 0, and 204 / 4 = 51, so the three clips get placements 3, 4 and 5.
    for (int code = 0; code < 256; ++code)
        for (const Surfaces& sf : surfaces)
            for (int clip = 0; clip < 3; ++clip)
                ASSERT_NO_FATAL_FAILURE(check(BYTE(code), sf, code % 4, clip,
                                              places[(code / 4 + clip) % std::size(places)]));
    // The full cross product for these codes, among them 0xCC (SRCCOPY), 0x88 (SRCAND), 0xEE
    // (SRCPAINT) and 0x66 (SRCINVERT).
    const BYTE named[] = {0xCC, 0x88, 0xEE, 0x66, 0x22, 0x33, 0xC0, 0xB8, 0xE2, 0x6A};
    for (BYTE code : named)
        for (const Surfaces& sf : surfaces)
            for (int brush = 0; brush < 4; ++brush)
                for (int clip = 0; clip < 3; ++clip)
                    for (const Place& at : places)
                        ASSERT_NO_FATAL_FAILURE(check(code, sf, brush, clip, at));
    // 3840 blits from the first loop and 3600 from the second, 7440 in all. The count fails if a
    // loop is cut short or a table changes size without this line being changed.
    EXPECT_EQ(blits, 256 * 5 * 3 + 10 * 5 * 4 * 3 * 6);
}

TEST(GdiBlt, StretchModesAndMirroring) {
    // 4 pixels: black white white white, shrunk to 2.
    MemDc src(4, 1, true, RGB(255, 255, 255));
    src.dc.SetPixel(0, 0, RGB(0, 0, 0));
    struct Case {
        int mode;
        int first; // resulting bit of the first destination pixel
    };
    // Each destination pixel stands for two source pixels. The first pair is 0 and 1: BLACKONWHITE
    // combines them with AND and gives 0, WHITEONBLACK with OR and gives 1. The second pair is 1
    // and 1, so it stays 1 in both modes.
    for (Case c : {Case{BLACKONWHITE, 0}, Case{WHITEONBLACK, 1}}) {
        MemDc dst(2, 1, true, RGB(0, 0, 0));
        dst.dc.SetStretchBltMode(c.mode);
        ASSERT_TRUE(dst.dc.StretchBlt(0, 0, 2, 1, &src.dc, 0, 0, 4, 1, SRCCOPY));
        EXPECT_EQ(dst.Image().pixelIndex(0, 0), c.first) << c.mode;
        EXPECT_EQ(dst.Image().pixelIndex(1, 0), 1);
    }
    // Enlarging 2x with a negative destination width mirrors: the block covers x + w + 1
    // to x.
    MemDc dst(8, 1, true, RGB(255, 255, 255));
    // With x = 7 and w = -8 the block covers 0 to 7. Source pixel 0, the black one, is doubled and
    // lands at the right end, on pixels 7 and 6.
    ASSERT_TRUE(dst.dc.StretchBlt(7, 0, -8, 1, &src.dc, 0, 0, 4, 1, SRCCOPY));
    QImage m = dst.Image();
    EXPECT_EQ(Picture(m), "......##\n");
}

// 0x55 starts with a 0 bit, which comes out black, and 0xAA with a 1 bit. With the origin at 1, x
// = 0 shows column 7 of the cell: white on the first row, black on the second.
TEST(GdiBlt, PatternBrushBlitOnOneBitBand) {
    BYTE bits[16] = {0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0};
    CBitmap cell;
    ASSERT_TRUE(cell.CreateBitmap(8, 8, 1, 1, bits));
    CBrush brush;
    brush.CreatePatternBrush(&cell);
    MemDc band(16, 2, true, RGB(255, 255, 255));
    band.dc.SelectObject(&brush);
    band.dc.SetBrushOrg(1, 0);
    ASSERT_TRUE(band.dc.PatBlt(0, 0, 16, 2, PATCOPY));
    // Device x = 1 shows cell column 0.
    EXPECT_EQ(Picture(band.Image()), ".#.#.#.#.#.#.#.#\n#.#.#.#.#.#.#.#.\n");
}

// Sends known bytes through CreateDIBitmap and back through GetDIBits with the same header, and
// expects the same bytes. That only works if the input has no bits that the format ignores, so
// those are cleared first.
TEST(GdiDib, RoundTripsEachDepthBothRowOrders) {
    const int W = 5, H = 3;
    for (int bpp : {1, 4, 8, 24, 32}) {
        for (bool topDown : {false, true}) {
            // BITMAPINFO declares a single colour entry, so the buffer is sized by hand for the
            // largest table, 256 entries at 8 bits.
            std::vector<uchar> info(sizeof(BITMAPINFOHEADER) + 256 * 4);
            auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
            bi->bmiHeader = BITMAPINFOHEADER{};
            bi->bmiHeader.biWidth = W;
            // A negative height marks rows stored from the top down.
            bi->bmiHeader.biHeight = topDown ? -H : H;
            bi->bmiHeader.biBitCount = WORD(bpp);
            int colours = bpp <= 8 ? 1 << bpp : 0;
            // Green is 255 - i, so no two entries are equal. This matters on the way back, where a
            // colour has to lead to the same index again.
            for (int i = 0; i < colours; ++i)
                bi->bmiColors[i] = RGBQUAD{BYTE(i * 7), BYTE(255 - i), BYTE(i * 3 + 1), 0};
            // The comma joins both assignments under the if: the one-bit case gets plain black and
            // white instead of the computed colours.
            if (bpp == 1)
                bi->bmiColors[1] = RGBQUAD{255, 255, 255, 0},
                bi->bmiColors[0] = RGBQUAD{0, 0, 0, 0};
            // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits need 15 bytes and take
            // 16.
            int stride = DibStride(W, bpp);
            std::vector<uchar> bits(std::size_t(stride * H));
            for (std::size_t i = 0; i < bits.size(); ++i)
                bits[i] = uchar(i * 37 + 11);
            // Padding bytes and alpha carry nothing: clear them.
            for (int y = 0; y < H; ++y) {
                for (int k = (W * bpp + 7) / 8; k < stride; ++k)
                    bits[std::size_t(y * stride + k)] = 0;
                if (bpp == 1 || bpp == 4) {
                    // The number of bits in use in the last, partly filled byte. At 1 bit 5 are
                    // used and the mask is 0xF8; at 4 bits the row has 20 bits, 4 of them in byte
                    // 2, and the mask is 0xF0.
                    int used = W * bpp % 8;
                    if (used)
                        bits[std::size_t(y * stride + W * bpp / 8)] &= uchar(0xFF << (8 - used));
                }
                if (bpp == 32)
                    for (int x = 0; x < W; ++x)
                        bits[std::size_t(y * stride + 4 * x + 3)] = 0;
            }
            CDC screen;
            screen.CreateCompatibleDC(nullptr);
            CBitmap bmp;
            bmp.Attach(
                CreateDIBitmap(nullptr, &bi->bmiHeader, CBM_INIT, bits.data(), bi, DIB_RGB_COLORS));
            ASSERT_TRUE(bmp.m_hObject) << bpp;
            // Prefilled with 0xEE, so padding or alpha bytes that GetDIBits leaves unwritten would
            // differ from the cleared input.
            std::vector<uchar> back(bits.size(), 0xEE);
            ASSERT_EQ(GetDIBits(screen.m_hDC, bmp, 0, H, back.data(), bi, DIB_RGB_COLORS), H);
            EXPECT_EQ(back, bits) << "depth " << bpp << (topDown ? " top-down" : " bottom-up");
        }
    }
}

// A file that cannot be opened gives an empty vector, not an error, so callers must check the size
// before they use the data.
std::vector<uchar> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uchar>(std::istreambuf_iterator<char>(f), {});
}

TEST(GdiDib, Rle8FixtureMatchesReference) {
    std::string dir = std::string(ZV_TEST_SOURCE_DIR) + "/fixtures/";
    std::vector<uchar> file = ReadFile(dir + "rle8.bmp");
    // 54 bytes are the 14-byte file header and the 40-byte info header. The check has to come
    // before the copy and the pointer into the buffer below.
    ASSERT_GT(file.size(), 54u);
    BITMAPFILEHEADER fh;
    std::memcpy(&fh, file.data(), sizeof fh);
    const auto* bi = reinterpret_cast<const BITMAPINFO*>(file.data() + 14);
    ASSERT_EQ(bi->bmiHeader.biCompression, BI_RLE8);
    QImage img = DecodeDib(bi, file.data() + fh.bfOffBits, file.size() - fh.bfOffBits);
    ASSERT_FALSE(img.isNull());
    // A P3 file is plain text: size, maximum value, then red, green and blue for each pixel from
    // the top row down, which is the order of the loops. maxv is read only to step past it.
    std::ifstream ref(dir + "rle_reference.ppm");
    std::string magic;
    int w, h, maxv;
    ref >> magic >> w >> h >> maxv;
    ASSERT_EQ(magic, "P3");
    ASSERT_EQ(img.width(), w);
    ASSERT_EQ(img.height(), h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int r, g, b;
            ref >> r >> g >> b;
            ASSERT_EQ(img.pixel(x, y) & 0xFFFFFF, QRgb((r << 16) | (g << 8) | b)) << x << "," << y;
        }
    // Truncated data decodes only what is there (checked for over-reads under the
    // sanitizer build): the rows never reached keep colour-table entry 0.
    std::vector<uchar> cut(file.begin() + fh.bfOffBits, file.begin() + fh.bfOffBits + 3);
    // The header still claims the full picture, so only the size argument can stop the decoder.
    // RLE codes come in byte pairs, and three bytes end in the middle of one. Rows are stored
    // bottom first, so the pixel checked in the top row is among the last to be reached.
    QImage part = DecodeDib(bi, cut.data(), cut.size());
    ASSERT_FALSE(part.isNull());
    EXPECT_EQ(part.pixel(w - 1, 0),
              QRgb(0xFF000000u | (bi->bmiColors[0].rgbRed << 16) |
                   (bi->bmiColors[0].rgbGreen << 8) | bi->bmiColors[0].rgbBlue));
}

TEST(GdiDib, Rle4RunsAbsoluteRunsAndDelta) {
    std::vector<uchar> info(sizeof(BITMAPINFOHEADER) + 16 * 4);
    auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
    bi->bmiHeader = BITMAPINFOHEADER{};
    bi->bmiHeader.biWidth = 6;
    bi->bmiHeader.biHeight = 3;
    bi->bmiHeader.biBitCount = 4;
    bi->bmiHeader.biCompression = BI_RLE4;
    // Entry i is the grey i, i, i, so the red channel of a decoded pixel is its colour index; idx
    // relies on this.
    for (int i = 0; i < 16; ++i)
        bi->bmiColors[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    // Bottom row: run of 5 alternating 1,2; end of line. Middle row: absolute 3 pixels
    // 3,4,5 (padded); delta (2, 1) skips to the top row at x = 5; run of 1 pixel 7; end.
    const uchar data[] = {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 2, 2, 1, 1, 0x70, 0, 1};
    // Traced through the data: the first run puts 1 2 1 2 1 on the bottom row, y = 2. The absolute
    // run fills x = 0 to 2 of y = 1 and leaves the position at x = 3. The delta adds 2 to x and
    // moves one row up, to (5, 0), where the single 7 is written.
    bi->bmiHeader.biSizeImage = sizeof data;
    QImage img = DecodeDib(bi, data, sizeof data);
    ASSERT_FALSE(img.isNull());
    auto idx = [&](int x, int y) { return int(qRed(img.pixel(x, y))); };
    EXPECT_EQ(idx(0, 2), 1);
    EXPECT_EQ(idx(1, 2), 2);
    EXPECT_EQ(idx(4, 2), 1);
    // Past the end of the five-pixel run: no code writes it, so it keeps index 0, like the pixels
    // of the top row that the delta jumps over.
    EXPECT_EQ(idx(5, 2), 0);
    EXPECT_EQ(idx(0, 1), 3);
    EXPECT_EQ(idx(2, 1), 5);
    EXPECT_EQ(idx(5, 0), 7);
    EXPECT_EQ(idx(0, 0), 0);
}

TEST(GdiDib, MalformedHeadersAreRefused) {
    BITMAPINFO bi{};
    // 100000 pixels at 8 bits need 100000 bytes, and only 4 are passed.
    bi.bmiHeader.biWidth = 100000;
    bi.bmiHeader.biHeight = 1;
    bi.bmiHeader.biBitCount = 8;
    uchar bits[4] = {};
    EXPECT_TRUE(DecodeDib(&bi, bits, sizeof bits).isNull());
    bi.bmiHeader.biWidth = 4;
    // At width 4 the four bytes would be enough for 7 bits per pixel, so the refusal must come
    // from the depth itself.
    bi.bmiHeader.biBitCount = 7;
    EXPECT_TRUE(DecodeDib(&bi, bits, sizeof bits).isNull());
    bi.bmiHeader.biBitCount = 24;
    EXPECT_TRUE(DecodeDib(&bi, bits, sizeof bits).isNull()); // needs 12 bytes per row
    bi.bmiHeader.biHeight = -1;
    bi.bmiHeader.biBitCount = 8;
    bi.bmiHeader.biCompression = BI_RLE8; // top-down RLE does not exist
    EXPECT_TRUE(DecodeDib(&bi, bits, sizeof bits).isNull());
}

TEST(GdiDib, StretchDIBitsOntoOneBitBand) {
    // A 2 x 1 one-bit picture whose table is inverted (0 = white, 1 = black).
    std::vector<uchar> info(sizeof(BITMAPINFOHEADER) + 8);
    auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
    bi->bmiHeader = BITMAPINFOHEADER{};
    bi->bmiHeader.biWidth = 2;
    bi->bmiHeader.biHeight = 1;
    bi->bmiHeader.biBitCount = 1;
    bi->bmiColors[0] = RGBQUAD{255, 255, 255, 0};
    reinterpret_cast<RGBQUAD*>(&bi->bmiColors[0])[1] = RGBQUAD{0, 0, 0, 0};
    // The bits read 0 1 from the left. Through the inverted table that is white, black, and
    // doubled in width it becomes "..##". Copying the raw bits without the table would give
    // "##..".
    uchar bits[4] = {0x40, 0, 0, 0}; // pixel 1 has bit 1: black
    QImage band = MonoImage(4, 1, 0);
    CDC dc;
    ASSERT_TRUE(dc.CreateImageDC(&band));
    // The return value is the number of source rows, here 1.
    EXPECT_EQ(StretchDIBits(dc.m_hDC, 0, 0, 4, 1, 0, 0, 2, 1, bits, bi, DIB_RGB_COLORS, SRCCOPY),
              1);
    EXPECT_EQ(Picture(band), "..##\n");
}

// Cutting a region to a rectangle in place keeps the pixels the intersection
// keeps, for rectangles across every side, inside, outside and empty.
TEST(GdiRegion, ClipToKeepsThePixelsOfTheIntersection) {
    // An outline with a triangular hole, made by ALTERNATE, joined with an overlapping rectangle,
    // so that many rows hold several spans or edges that move from row to row.
    const PixelRegion shape =
        PixelRegion::FromPolygons(
            {{{0, 0}, {20, 3}, {14, 18}, {2, 12}}, {{5, 4}, {11, 6}, {9, 10}}}, ALTERNATE) |
        PixelRegion(RECT{16, 10, 24, 20});
    // In order: around the whole shape, inside it, a band across its width, a band across its
    // height, over its right part, clear of it, and a rectangle of zero width.
    const RECT cuts[] = {{-5, -5, 30, 30}, {3, 2, 18, 15},   {-5, 8, 30, 12}, {10, -5, 12, 30},
                         {18, 0, 30, 14},  {30, 30, 40, 40}, {5, 5, 5, 9}};
    for (const RECT& cut : cuts) {
        PixelRegion clipped = shape;
        clipped.ClipTo(cut);
        const PixelRegion expected = shape & PixelRegion(cut);
        // The count covers the whole region, so it also catches stray pixels outside the window
        // that the loops probe.
        EXPECT_EQ(clipped.PixelCount(), expected.PixelCount()) << cut.left << "," << cut.top;
        for (int y = -6; y < 32; ++y)
            for (int x = -6; x < 32; ++x)
                ASSERT_EQ(clipped.Contains(x, y), expected.Contains(x, y))
                    << x << "," << y << " cut " << cut.left << "," << cut.top;
    }
}

TEST(GdiRegion, CombinationsAndQueries) {
    CRgn a, b, r;
    a.CreateRectRgn(0, 0, 10, 10);
    b.CreateRectRgn(5, 5, 15, 15);
    // The target must exist before CombineRgn can write to it, so it starts as an empty rectangle;
    // the same goes for copy further down.
    r.CreateRectRgn(0, 0, 0, 0);
    struct Case {
        int mode, result, pixels;
    };
    // Each square has 100 pixels and they share 5 x 5 = 25: OR gives 200 - 25 = 175, XOR 200 - 50
    // = 150, DIFF 100 - 25 = 75. Only the intersection is a single rectangle, hence SIMPLEREGION
    // for it alone.
    for (Case c : {Case{RGN_AND, SIMPLEREGION, 25}, Case{RGN_OR, COMPLEXREGION, 175},
                   Case{RGN_XOR, COMPLEXREGION, 150}, Case{RGN_DIFF, COMPLEXREGION, 75}}) {
        EXPECT_EQ(r.CombineRgn(&a, &b, c.mode), c.result) << c.mode;
        EXPECT_EQ(RegionData(r)->PixelCount(), std::size_t(c.pixels)) << c.mode;
    }
    r.CombineRgn(&a, &a, RGN_DIFF);
    CRect box;
    EXPECT_EQ(r.GetRgnBox(&box), NULLREGION);
    // The right and bottom edges are exclusive: a square from 0 to 10 ends at pixel 9. The
    // rectangle probes follow the same rule, so one starting at x = 10 only touches the square,
    // while one starting at 9 shares a column with it.
    EXPECT_TRUE(a.PtInRegion(9, 9));
    EXPECT_FALSE(a.PtInRegion(10, 9));
    RECT probe{10, 0, 12, 5};
    EXPECT_FALSE(a.RectInRegion(&probe));
    probe.left = 9;
    EXPECT_TRUE(a.RectInRegion(&probe));
    // A star: its centre is outside with ALTERNATE, inside with WINDING.
    POINT star[5] = {{50, 0}, {80, 100}, {0, 35}, {100, 35}, {20, 100}};
    CRgn alt, wind;
    alt.CreatePolygonRgn(star, 5, ALTERNATE);
    wind.CreatePolygonRgn(star, 5, WINDING);
    // The outline goes round the centre twice. Two is even, so ALTERNATE leaves it out; it is not
    // zero, so WINDING takes it in.
    EXPECT_FALSE(alt.PtInRegion(50, 50));
    EXPECT_TRUE(wind.PtInRegion(50, 50));
    // Ellipse: corners outside, symmetric rows.
    CRgn e;
    e.CreateEllipticRgn(0, 0, 20, 10);
    EXPECT_FALSE(e.PtInRegion(0, 0));
    EXPECT_TRUE(e.PtInRegion(10, 5));
    EXPECT_EQ(e.GetRgnBox(&box), COMPLEXREGION);
    EXPECT_TRUE(box == CRect(0, 0, 20, 10));
    CRgn copy;
    copy.CreateRectRgn(0, 0, 0, 0);
    copy.CopyRgn(&e);
    EXPECT_TRUE(copy.EqualRgn(&e));
    // Equality includes position, so a shift by one pixel breaks it. It also shows that copy has
    // data of its own: if both shared it, the shift would move e too and they would still be
    // equal.
    copy.OffsetRgn(1, 0);
    EXPECT_FALSE(copy.EqualRgn(&e));
}

TEST(GdiRegion, FillFrameInvert) {
    QImage img = ColourImage(10, 10);
    CDC dc;
    ASSERT_TRUE(dc.CreateImageDC(&img));
    CRgn r;
    r.CreateRectRgn(1, 1, 9, 9);
    CBrush black(RGB(0, 0, 0));
    // The region is 8 x 8 = 64 pixels. A frame 2 wide at the sides and 1 high at top and bottom
    // leaves an inside of 4 x 6 = 24, so 40 pixels turn black.
    dc.FrameRgn(&r, &black, 2, 1);
    EXPECT_EQ(CountPixels(img, 0), 64 - 4 * 6);
    dc.InvertRgn(&r);
    EXPECT_EQ(CountPixels(img, 0), 4 * 6); // the frame turns white, the inside black
    dc.FillRgn(&r, &black);
    EXPECT_EQ(CountPixels(img, 0), 64);
}

} // namespace

namespace {

// A packed DIB: header, then what follows it (masks, colour table, bits).
std::vector<uchar> Pack(const BITMAPINFOHEADER& h, std::vector<uchar> rest) {
    std::vector<uchar> block(sizeof h);
    std::memcpy(block.data(), &h, sizeof h);
    block.insert(block.end(), rest.begin(), rest.end());
    return block;
}

// Fields without a parameter keep their initial values. With no colour count given, an 8-bit
// picture has a full table of 256 entries, which is why the blocks below put 1024 bytes before
// their bits.
BITMAPINFOHEADER Header(int w, int h, int bpp, DWORD compression = BI_RGB) {
    BITMAPINFOHEADER b{};
    b.biWidth = w;
    b.biHeight = h;
    b.biBitCount = WORD(bpp);
    b.biCompression = compression;
    return b;
}

} // namespace

// Each row pairs a block with whether it may be decoded. ReadPackedDib and DecodePackedDib are
// asked separately and must agree, so a check made in only one of them shows up.
TEST(GdiDib, PackedBlocksAreCheckedBeforeDecoding) {
    struct Case {
        const char* name;
        std::vector<uchar> block;
        bool decodes;
    };
    auto masks = [](DWORD r, DWORD g, DWORD b) {
        std::vector<uchar> m(12);
        std::memcpy(m.data(), &r, 4);
        std::memcpy(m.data() + 4, &g, 4);
        std::memcpy(m.data() + 8, &b, 4);
        return m;
    };
    // Appends n bytes of filler as pixel data; the value does not matter, since this test looks
    // only at sizes and acceptance.
    auto withBits = [](std::vector<uchar> v, std::size_t n) {
        v.resize(v.size() + n, 0x5A);
        return v;
    };
    // 3.6 billion pixels, more than a 32-bit int can count, so the limit has to be checked without
    // overflowing.
    BITMAPINFOHEADER big = Header(60000, 60000, 1);
    // The smallest LONG has no positive counterpart, so the usual negation of a top-down height
    // would overflow; it must be refused before that.
    BITMAPINFOHEADER intMin = Header(4, std::numeric_limits<LONG>::min(), 24);
    BITMAPINFOHEADER odd = Header(2, 2, 32, BI_BITFIELDS);
    odd.biSize = 44; // masks after a 44-byte header: 56 bytes before the bits
    // Four more bytes complete the 44-byte header. The rows below then add 12 bytes for the masks
    // alone, which leaves no pixels, or 12 + 16, where 16 is 2 x 2 pixels of 4 bytes.
    std::vector<uchar> oddBlock = Pack(odd, std::vector<uchar>(4));
    // At 24 bits, 3 pixels take 9 bytes padded to 12, so two rows need exactly 24. In the
    // oversized RLE row, 8 bytes hold at most four runs of 255 pixels, 1020 against the 400
    // million claimed.
    const std::vector<Case> table{
        {"24 bits, exact size", Pack(Header(3, 2, 24), std::vector<uchar>(24)), true},
        {"24 bits, one byte short", Pack(Header(3, 2, 24), std::vector<uchar>(23)), false},
        {"8 bits, colour table cut", Pack(Header(2, 2, 8), std::vector<uchar>(100)), false},
        {"bit fields without their masks", Pack(Header(1, 1, 32, BI_BITFIELDS), {1, 2, 3}), false},
        {"bit fields with all 32 bits in one mask",
         withBits(Pack(Header(1, 1, 32, BI_BITFIELDS), masks(0xFFFFFFFFu, 0, 0)), 4), true},
        {"header 44 bytes, masks after it, no bits", withBits(oddBlock, 12), false},
        {"header 44 bytes, masks and bits", withBits(oddBlock, 12 + 16), true},
        {"header larger than the block", std::vector<uchar>{124, 0, 0, 0, 1, 0, 0, 0}, false},
        {"height INT_MIN", withBits(Pack(intMin, {}), 64), false},
        {"beyond the maximum picture", withBits(Pack(big, std::vector<uchar>(8)), 1 << 20), false},
        {"RLE with no bits", Pack(Header(4, 4, 8, BI_RLE8), std::vector<uchar>(1024)), false},
        {"RLE claiming more than its bytes can hold",
         Pack(Header(20000, 20000, 8, BI_RLE8), withBits(std::vector<uchar>(1024), 8)), false},
        {"RLE, small and whole",
         Pack(Header(4, 1, 8, BI_RLE8),
              [] {
                  std::vector<uchar> v(1024);
                  // A run of 4 pixels of index 7, then the end mark: just enough for the 4 x 1
                  // picture.
                  v.insert(v.end(), {4, 7, 0, 1});
                  return v;
              }()),
         true},
    };
    for (const Case& c : table) {
        PackedDib dib;
        const bool read = ReadPackedDib(c.block.data(), c.block.size(), dib);
        QImage img = DecodePackedDib(c.block.data(), c.block.size());
        EXPECT_EQ(!img.isNull(), c.decodes) << c.name;
        EXPECT_EQ(read, c.decodes) << c.name;
        if (read) {
            // The bits must end inside the block, since a decoder would read up to that point.
            EXPECT_LE(dib.bits + dib.bitsSize, c.block.data() + c.block.size()) << c.name;
            EXPECT_EQ(img.width(), dib.width) << c.name;
        }
    }
}

TEST(GdiDib, AllBitsMaskAndBitsOffset) {
    // Red from a mask of all 32 bits: its top eight bits.
    std::vector<uchar> rest(12 + 4);
    const DWORD m[3] = {0xFFFFFFFFu, 0, 0};
    std::memcpy(rest.data(), m, 12);
    // The top byte, 0xC0, is the expected red. The lower bytes are not zero, so taking the wrong
    // eight bits would give another value.
    const DWORD pixel = 0xC0123456u;
    std::memcpy(rest.data() + 12, &pixel, 4);
    std::vector<uchar> block = Pack(Header(1, 1, 32, BI_BITFIELDS), rest);
    QImage img = DecodePackedDib(block.data(), block.size());
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.pixel(0, 0) & 0xFFFFFF, 0xC00000u);
    // Bits at a stated offset (a gap after the masks); an offset inside the header's
    // part or past the block is refused.
    block.insert(block.begin() + 52, 4, 0);
    // 40 bytes of header and 12 of masks end at 52; the four inserted zeros move the pixel to 56.
    // If the offset were ignored, the zeros would be read and the pixel would be black.
    EXPECT_EQ(DecodePackedDib(block.data(), block.size(), 56).pixel(0, 0) & 0xFFFFFF, 0xC00000u);
    EXPECT_TRUE(DecodePackedDib(block.data(), block.size(), 20).isNull());
    EXPECT_TRUE(DecodePackedDib(block.data(), block.size(), block.size() + 1).isNull());
}

TEST(GdiDib, HostilePackedDibsAreRefused) {
    // Each asked for gigabytes or negated INT_MIN before it was checked.
    for (const char* name : {"huge_qimage_oom.dib", "height_intmin_ub.dib"}) {
        std::vector<uchar> block = ReadFile(std::string(ZV_TEST_DATA_DIR "/hostile/") + name);
        // A missing file reads as empty, and an empty block would give a null image as well.
        // Without this check the test would pass with no fixture at all.
        ASSERT_FALSE(block.empty()) << name;
        EXPECT_TRUE(DecodePackedDib(block.data(), block.size()).isNull()) << name;
    }
}
