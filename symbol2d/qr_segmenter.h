// Automatic segmentation of QR Code data into mode segments.
#pragma once

#include "platform/core/wintypes.h"
#include "symbol2d/zvmatrix.h"

namespace zvqr {

// Bits of one segment of `mode` holding `length` bytes, with the count field widths of
// versions 1 to 9.
int segmentCost(int mode, int length);

// Splits data into runs of numeric, alphanumeric, byte and Kanji characters and merges
// short runs into their neighbours where that shortens the bit stream. The decisions look
// at a window of at most three pending runs and do not depend on the symbol's model, level
// or version.
class QrSegmenter {
public:
    struct Result {
        DWORD consumed = 0;   // characters taken, a Kanji pair counting once
        int segmentCount = 0; // descriptors produced; only the first 200 are stored
    };

    // `data` ends with the byte 0xFF. Every consumed byte is appended to `copy` (room for
    // 2 * 7366 bytes needed); descriptors point into `copy`. `out` has room for 200.
    Result run(const BYTE* data, BYTE* copy, QrSegment* out);

private:
    struct Run {
        int mode;
        int length;
        BYTE* start;
    };

    void emit(const Run& run, int length);
    // Two neighbouring runs as one byte segment when that is shorter, else as they are.
    void emitPair(Run& z, int nZ, const Run& a, int nA);
    void openAt(int index, int length);
    void decide1();
    void decide2();
    void decide3();
    void close();

    Run w_[4]{};
    int k_ = 0;     // index of the open run
    int open_ = 0;  // length of the open run
    int cSize_ = 0; // size of the character that opened the newest run
    QrSegment* out_ = nullptr;
    int count_ = 0;
};

} // namespace zvqr
