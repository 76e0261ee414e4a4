// Function patterns and codeword placement.
#include "symbol2d/qr_encoder.h"

#include <algorithm>
#include <cstdlib>

namespace zvqr {

std::vector<int> alignmentCoordinates(int S) {
    std::vector<int> out;
    if (S < 25)
        return out;
    // Every gap between coordinates has the same even width. For S = 45, n is 2 and step is ((86 -
    // 26) / 2 + 1) / 4 * 2 + 2 = 16, so the loop yields 38 and 22.
    const int n = (S - 14) / 28 + 1;
    const int step = (((S - n) * 2 - 26) / n + 1) / 4 * 2 + 2;
    for (int p = S - 7; p >= 12; p -= step)
        out.insert(out.begin(), p);
    // Coordinate 6 joins only when more than one coordinate lies above it: S = 45 passes with 22
    // >= 15 and returns 6, 22, 38, while S = 25 fails with 6 >= 13 and returns 18 alone.
    if (S - 7 - step >= step / 2 + 7)
        out.insert(out.begin(), 6);
    return out;
}

namespace {

// Centres of the alignment patterns: every pair of the coordinates S - 7, S - 7 - step ...
// (12 and above), and the coordinates further down along row and column 6.
template <typename F> void forEachAlignmentCentre(int S, F&& f) {
    const int n = (S - 14) / 28 + 1;
    const int step = (((S - n) * 2 - 26) / n + 1) / 4 * 2 + 2;
    for (int x = S - 7; x >= 12; x -= step)
        for (int y = S - 7; y >= 12; y -= step)
            f(x, y);
    // Starting one step below S - 7 leaves out (6, S - 7) and (S - 7, 6), which would land on
    // finder patterns.
    for (int p = S - 7 - step; p >= step / 2 + 7; p -= step) {
        f(6, p);
        f(p, 6);
    }
}

} // namespace

// Restarts both bitmaps for the S rows in use: function_ collects dark modules, while dataArea_
// starts full and loses each reserved region. Placement later adds data bits to function_ itself
// and only ever sets them, so this must run before each placement or old dark modules would
// remain.
void QrEncoder::buildFunctionPatterns(int model, int version) {
    model_ = model;
    version_ = version;
    const int S = 21 + 4 * (version - 1);
    size_ = S;

    Line full{};
    for (int c = 0; c < S; ++c)
        setBit(full, c);
    for (int r = 0; r < S; ++r) {
        function_[r] = Line{};
        dataArea_[r] = full;
    }
    auto put = [this](int r, int c, bool dark) { putBit(function_[r], c, dark); };
    auto exclude = [this](int r0, int c0, int rows, int cols) {
        for (int r = r0; r < r0 + rows; ++r)
            for (int c = c0; c < c0 + cols; ++c)
                clearBit(dataArea_[r], c);
    };

    // Finder patterns with their separators.
    const int finders[3][2] = {{0, 0}, {0, S - 7}, {S - 7, 0}};
    for (const auto& f : finders)
        for (int dr = 0; dr < 7; ++dr)
            for (int dc = 0; dc < 7; ++dc) {
                // Distance from the centre: rings 0, 1 and 3 are dark, ring 2 is light. The
                // separator needs no drawing because the row was just cleared.
                const int ring = std::max(std::abs(dr - 3), std::abs(dc - 3));
                put(f[0] + dr, f[1] + dc, ring != 2);
            }
    exclude(0, 0, 8, 8);
    exclude(0, S - 8, 8, 8);
    exclude(S - 8, 0, 8, 8);

    // Timing patterns.
    for (int i = 8; i <= S - 8; ++i) {
        put(6, i, i % 2 == 0);
        put(i, 6, i % 2 == 0);
    }
    exclude(6, 8, 1, S - 16);
    exclude(8, 6, S - 16, 1);

    // Format areas and the dark module beside the bottom-left format copy.
    exclude(8, 0, 1, 9);
    exclude(8, S - 8, 1, 8);
    exclude(0, 8, 9, 1);
    exclude(S - 8, 8, 8, 1);
    // writeFormat starts its lower copy at row S - 7, so this module survives each mask trial.
    put(S - 8, 8, true);

    if (model == 1) {
        if (version >= 2) {
            forEachAlignmentCentre(S, [&](int r, int c) {
                for (int dr = -2; dr <= 2; ++dr)
                    for (int dc = -2; dc <= 2; ++dc)
                        put(r + dr, c + dc, std::max(std::abs(dr), std::abs(dc)) != 1);
                exclude(r - 2, c - 2, 5, 5);
            });
        }
        if (version >= 7) {
            exclude(0, S - 11, 6, 3);
            exclude(S - 11, 0, 3, 6);
            writeVersion();
        }
    } else {
        // Extension patterns along the right and bottom edges, filled by the placement.
        put(S - 1, S - 1, true);
        exclude(S - 2, S - 2, 2, 2);
        // These rectangles must match the blocks that walkModel1 fills with fixed values. For S =
        // 25, y = 16 reserves rows 13 to 16. Being outside the data area, they are placed but not
        // masked.
        for (int y = S - 9; y > 12; y -= 8) {
            exclude(y - 3, S - 2, 4, 2);
            exclude(S - 2, y - 3, 2, 4);
        }
    }
}

void QrEncoder::writeVersion() {
    const DWORD word = versionWord(version_);
    const int S = size_;
    for (int k = 0; k < 18; ++k) {
        const bool dark = (word >> k) & 1;
        putBit(function_[k / 3], S - 11 + k % 3, dark);
        putBit(function_[S - 11 + k % 3], k / 3, dark);
    }
}

void QrEncoder::placeModel2(const BYTE* seq, int count) {
    const int S = size_;
    const int totalBits = count * 8;
    int bit = 0;
    bool upward = true;
    for (int x = S - 1; x > 0 && bit < totalBits; x -= 2) {
        // Column 6 is the vertical timing pattern, so the remaining pairs are 5/4, 3/2 and 1/0.
        if (x == 6)
            x = 5;
        for (int i = 0; i < S && bit < totalBits; ++i) {
            const int r = upward ? S - 1 - i : i;
            Line& row = function_[r];
            const Line& area = dataArea_[r];
            for (int c = x; c >= x - 1 && bit < totalBits; --c) {
                if (!testBit(area, c))
                    continue;
                // Bits go out most significant first. Data modules left over after the last bit
                // stay light here, yet the mask still applies to them.
                if ((seq[bit >> 3] >> (7 - (bit & 7))) & 1)
                    setBit(row, c);
                ++bit;
            }
        }
        upward = !upward;
    }
}

void QrEncoder::placeModel1(const BYTE* seq, int count) {
    walkModel1(size_, seq, count, [this](int r, int c, bool dark, bool) {
        if (dark)
            setBit(function_[r], c);
    });
}

} // namespace zvqr
