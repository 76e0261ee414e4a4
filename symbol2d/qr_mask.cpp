// Masking, format information and the choice of the mask.
#include "symbol2d/qr_encoder.h"

#include <bit>
#include <cstdlib>

namespace zvqr {
namespace {

bool maskCondition(int mask, int i, int j) {
    switch (mask) {
    case 0:
        return (i + j) % 2 == 0;
    case 1:
        return i % 2 == 0;
    case 2:
        return j % 3 == 0;
    case 3:
        return (i + j) % 3 == 0;
    case 4:
        return (i / 2 + j / 3) % 2 == 0;
    case 5:
        return (i * j) % 2 + (i * j) % 3 == 0;
    case 6:
        return ((i * j) % 2 + (i * j) % 3) % 2 == 0;
    default:
        return ((i + j) % 2 + (i * j) % 3) % 2 == 0;
    }
}

struct MaskPatterns {
    Line rows[8][kQrMaxModules];
    MaskPatterns() {
        for (int m = 0; m < 8; ++m)
            for (int i = 0; i < kQrMaxModules; ++i) {
                rows[m][i] = Line{};
                for (int j = 0; j < kQrMaxModules; ++j)
                    if (maskCondition(m, i, j))
                        setBit(rows[m][i], j);
            }
    }
};

// The eight patterns do not depend on the symbol's size: built once, cut to size by the
// data area.
const MaskPatterns& maskPatterns() {
    static const MaskPatterns patterns;
    return patterns;
}

// First position at or after `pos` whose module is dark (`dark`) or light; `S` when none.
int findNext(const Line& line, int pos, bool dark, int S) {
    int wi = pos >> 6;
    std::uint64_t bits = dark ? line.w[wi] : ~line.w[wi];
    bits &= ~std::uint64_t(0) << (pos & 63);
    while (bits == 0) {
        if (++wi == 3)
            return S;
        bits = dark ? line.w[wi] : ~line.w[wi];
    }
    const int found = (wi << 6) + std::countr_zero(bits);
    return found < S ? found : S;
}

// Adds the run-length terms of one line of S modules.
void scoreLine(const Line& line, int S, PenaltyTerms& terms) {
    int runs[kQrMaxModules + 3];
    int count = 0;
    bool dark = false;
    for (int pos = 0; pos < S;) {
        const int next = findNext(line, pos, !dark, S);
        runs[count++] = next - pos;
        pos = next;
        dark = !dark;
    }
    for (int i = 0; i < count; ++i)
        if (runs[i] >= 5)
            terms.n1 += runs[i] - 2;

    // Beyond the line's end lies the quiet zone: a light run of 127 ends the line.
    if (count % 2 == 1)
        runs[count - 1] = 127;
    else
        runs[count++] = 127;
    for (int i = 1; i + 5 < count; i += 2) {
        const int u = runs[i];
        if (runs[i + 1] == u && runs[i + 3] == u && runs[i + 4] == u && runs[i + 2] == 3 * u &&
            (runs[i - 1] >= 4 * u || runs[i + 5] >= 4 * u))
            ++terms.n3Count;
    }
}

} // namespace

void QrEncoder::writeFormat(int mask) {
    const WORD word = formatWord(model_, level_, mask);
    const int S = size_;
    for (int k = 0; k < 15; ++k) {
        const bool dark = (word >> k) & 1;
        // First copy around the top-left finder.
        if (k < 6)
            putBit(function_[k], 8, dark);
        else if (k == 6)
            putBit(function_[7], 8, dark);
        else if (k == 7)
            putBit(function_[8], 8, dark);
        else if (k == 8)
            putBit(function_[8], 7, dark);
        else
            putBit(function_[8], 14 - k, dark);
        // Second copy split between the top-right and bottom-left finders.
        if (k < 8)
            putBit(function_[8], S - 1 - k, dark);
        else
            putBit(function_[S - 7 + (k - 8)], 8, dark);
    }
}

void QrEncoder::applyMask(int mask) {
    writeFormat(mask);
    const Line* pattern = maskPatterns().rows[mask];
    for (int r = 0; r < size_; ++r)
        for (int i = 0; i < 3; ++i)
            output_[r].w[i] = (pattern[r].w[i] & dataArea_[r].w[i]) ^ function_[r].w[i];
}

int quickScoreOf(const Bitmap& symbol, int S) {
    // Columns 0 .. S - 2 can start a 2 x 2 block.
    Line limit{};
    for (int c = 0; c < S - 1; ++c)
        setBit(limit, c);
    int blocks = 0;
    for (int r = 0; r + 1 < S; ++r) {
        const Line& a = symbol[r];
        const Line& b = symbol[r + 1];
        for (int i = 0; i < 3; ++i) {
            const std::uint64_t next = i < 2 ? a.w[i + 1] : 0;
            const std::uint64_t nextB = i < 2 ? b.w[i + 1] : 0;
            const std::uint64_t aShift = (a.w[i] >> 1) | (next << 63);
            const std::uint64_t bShift = (b.w[i] >> 1) | (nextB << 63);
            // Same colour down the column pair and along both rows.
            const std::uint64_t same = ~(a.w[i] ^ b.w[i]) & ~(aShift ^ bShift) & ~(a.w[i] ^ aShift);
            blocks += std::popcount(same & limit.w[i]);
        }
    }
    return 20888 - 3 * blocks;
}

PenaltyTerms penaltyOf(const Bitmap& symbol, int S) {
    PenaltyTerms terms;
    Bitmap columns;
    for (int c = 0; c < S; ++c)
        columns[c] = Line{};
    int dark = 0;
    for (int r = 0; r < S; ++r) {
        const Line& row = symbol[r];
        scoreLine(row, S, terms);
        for (int i = 0; i < 3; ++i) {
            std::uint64_t bits = row.w[i];
            dark += std::popcount(bits);
            while (bits) {
                const int c = (i << 6) + std::countr_zero(bits);
                bits &= bits - 1;
                setBit(columns[c], r);
            }
        }
    }
    for (int c = 0; c < S; ++c)
        scoreLine(columns[c], S, terms);
    const int p = dark / (S * S / 100);
    const int k = (p - 50) / 5;
    terms.n4 = 10 * std::abs(k);
    return terms;
}

int QrEncoder::selectMask() {
    // Quick score for every mask; keep the best three, earlier masks first among equals.
    int keptMask[3] = {-1, -1, -1};
    int keptScore[3] = {0, 0, 0};
    for (int m = 0; m < 8; ++m) {
        applyMask(m);
        const int q = quickScore();
        for (int p = 0; p < 3; ++p) {
            if (keptMask[p] < 0 || q > keptScore[p]) {
                for (int s = 2; s > p; --s) {
                    keptMask[s] = keptMask[s - 1];
                    keptScore[s] = keptScore[s - 1];
                }
                keptMask[p] = m;
                keptScore[p] = q;
                break;
            }
        }
    }
    int best = 0;
    int bestScore = 0;
    for (int p = 0; p < 3; ++p) {
        applyMask(keptMask[p]);
        const int full = keptScore[p] - penalty().total();
        if (p == 0 || full > bestScore) {
            best = p;
            bestScore = full;
        }
    }
    if (best != 2)
        applyMask(keptMask[best]);
    return keptMask[best];
}

} // namespace zvqr
