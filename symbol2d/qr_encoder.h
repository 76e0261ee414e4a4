// The QR Code encoding pipeline: version choice, bit stream, error correction, function
// patterns, codeword placement, masking and format/version information.
#pragma once

#include "platform/core/wintypes.h"
#include "symbol2d/qr_tables.h"
#include "symbol2d/zvmatrix.h"

#include <cstdint>
#include <vector>

namespace zvqr {

// One row (or column) of a module bitmap: bit c of the 192-bit line is module c, so the
// first 23 bytes of a line are the row's bytes in QrSymbolRecord::modules.
struct Line {
    std::uint64_t w[3];
};
using Bitmap = Line[kQrMaxModules];

inline bool testBit(const Line& l, int c) {
    return (l.w[c >> 6] >> (c & 63)) & 1;
}
inline void setBit(Line& l, int c) {
    l.w[c >> 6] |= std::uint64_t(1) << (c & 63);
}
inline void clearBit(Line& l, int c) {
    l.w[c >> 6] &= ~(std::uint64_t(1) << (c & 63));
}
inline void putBit(Line& l, int c, bool dark) {
    dark ? setBit(l, c) : clearBit(l, c);
}

struct EncodeParams {
    int model = 1; // 0 = Model 1, 1 = Model 2
    int level = 1; // QrEcLevel
    int mask = -1; // negative (or 8 and above) = automatic
    bool structuredAppend = false;
    BYTE appendPosition = 0; // high nibble position from 0, low nibble count - 1
    BYTE parity = 0;
};

// Alignment pattern centre coordinates of a Model 2 symbol of `size` modules (ascending).
std::vector<int> alignmentCoordinates(int size);

// Whether the segments are well formed: known mode, length >= 0, data present, and every
// character valid for its mode (digits, the 45 alphanumeric characters, Kanji pairs).
bool segmentsValid(const QrSegment* segments, int count);

// Smallest version (1..40) of the model and level whose data codewords hold the segments,
// or 0 when none does.
int chooseVersion(const QrSegment* segments, int count, const EncodeParams& params);

// Penalty terms of a finished symbol, exposed for tests.
struct PenaltyTerms {
    int n1 = 0;      // runs of five or more, length - 2 each
    int n3Count = 0; // 1:1:3:1:1 patterns with a light run of four widths beside them
    int n4 = 0;      // dark proportion
    int total() const { return n1 + 40 * n3Count + n4; }
};

// Quick score of a finished symbol of S modules: 20888 - 3 x the 2 x 2 blocks of one colour.
int quickScoreOf(const Bitmap& symbol, int S);
// Penalty of a finished symbol of S modules over all rows and columns.
PenaltyTerms penaltyOf(const Bitmap& symbol, int S);

class QrEncoder {
public:
    QrEncoder();

    // Encodes one symbol. Returns the modules per side, or 0 when no symbol was made
    // (bad model, level or segments, or no version holds the data).
    int encode(const QrSegment* segments, int count, const EncodeParams& params);

    int version() const { return version_; }
    int size() const { return size_; }
    int codewordCount() const { return codewordCount_; }
    int chosenMask() const { return chosenMask_; }

    // Finished symbol; rows beyond size() keep the contents of earlier, larger symbols.
    const Bitmap& symbol() const { return output_; }
    // Data area: 1 for every module that carries data and is masked.
    const Bitmap& dataArea() const { return dataArea_; }
    // Codewords in buffer order (data, then error correction block by block).
    const BYTE* codewords() const { return codewords_; }
    // The sequence that is placed: interleaved for Model 2, buffer order for Model 1.
    const BYTE* placedSequence() const { return model_ == 1 ? interleaved_ : codewords_; }
    int totalCodewords() const { return total_; }

    // Copies all 177 rows of the symbol buffer into a record's module layout.
    void copySymbol(BYTE (*modules)[kQrRowBytes]) const;

    // Steps exposed for tests of the pipeline's parts.
    void buildFunctionPatterns(int model, int version);
    void placeModel2(const BYTE* sequence, int count);
    // Visits the Model 1 blocks in order: visit(row, col, bit, extension) for each of the
    // 8 modules of each block; returns the number of codewords consumed.
    template <typename Visit>
    static int walkModel1(int size, const BYTE* sequence, int count, Visit&& visit);
    void placeModel1(const BYTE* sequence, int count);
    void applyMask(int mask);
    int quickScore() const { return quickScoreOf(output_, size_); }
    PenaltyTerms penalty() const { return penaltyOf(output_, size_); }
    int selectMask();

private:
    int writeBitStream(const QrSegment* segments, int count);
    void errorCorrectModel2();
    void errorCorrectModel1();
    void writeFormat(int mask);
    void writeVersion();

    int model_ = 1;
    int level_ = 1;
    int version_ = 0;
    int size_ = 0;
    int total_ = 0;
    int codewordCount_ = 0;
    int chosenMask_ = 0;
    EncodeParams params_;

    BYTE codewords_[kMaxCodewords + 8];
    BYTE interleaved_[kMaxCodewords + 8];
    Bitmap function_;
    Bitmap dataArea_;
    Bitmap output_;
};

template <typename Visit>
int QrEncoder::walkModel1(int S, const BYTE* seq, int count, Visit&& visit) {
    int index = 0;
    auto block = [&](int x, int y, bool tall, int fixed) {
        const bool extension = fixed >= 0;
        BYTE value = 0;
        if (extension)
            value = BYTE(fixed);
        else if (index < count)
            value = seq[index++];
        else
            ++index;
        for (int k = 0; k < 8; ++k) {
            const bool bit = (value >> (7 - k)) & 1;
            if (tall)
                visit(y - k / 2, x - k % 2, bit, extension);
            else
                visit(y - k / 4, x - k % 4, bit, extension);
        }
    };
    // Right edge, two columns: extension blocks every other 8 rows from row S - 9 up.
    for (int y = S - 1; y > 8; y -= 4) {
        const bool ext = y != S - 1 && y >= 13 && ((S - 1 - y) / 4) % 2 == 0;
        block(S - 1, y, true, ext ? 0xAA : -1);
    }
    for (int y = S - 1; y > 8; y -= 4)
        block(S - 3, y, true, -1);
    for (int y = S - 1; y > 8; y -= 2)
        block(S - 5, y, false, -1);
    int x = S - 9;
    for (; x >= 9; x -= 4) {
        const bool ext = x > 12 && ((S - 1 - x) / 4) % 2 == 0;
        block(x, S - 1, false, ext ? 0xF0 : -1);
        for (int y = S - 3; y > 0; y -= 2) {
            if (y == 6)
                y = 5;
            block(x, y, false, -1);
        }
    }
    for (; x > 0; x -= 2) {
        if (x == 6)
            x = 5;
        for (int y = S - 9; y > 8; y -= 4)
            block(x, y, true, -1);
    }
    return index;
}

} // namespace zvqr
