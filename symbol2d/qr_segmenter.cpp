/*
 * Cuts data ending in 0xFF into runs of one mode in a single pass, copying the bytes as it goes,
 * and merges short runs before emitting them as segments. w_ holds the undecided runs in data
 * order, with the open run at index k_ and its growing length in open_. Each change of mode closes
 * the open run and calls decide1, decide2 or decide3, depending on how many runs are pending;
 * these emit, merge or postpone, and may fall through to one another. close() settles what is left
 * at the end. Pending runs are adjacent in the copy, so a merge only adds lengths and keeps the
 * first start pointer.
 */
#include "symbol2d/qr_segmenter.h"

#include "symbol2d/qr_tables.h"

namespace zvqr {
namespace {

// Least length of a run of mode R that may stand next to a run of mode C.
constexpr int kMinRun[4][4] = {{0, 7, 3, 3}, {1, 0, 6, 6}, {1, 1, 0, 1}, {8, 8, 8, 0}};
// Least length of a run of mode R that may stand between two runs of mode C.
constexpr int kSandwich[4][4] = {{0, 13, 6, 0}, {0, 0, 10, 0}, {0, 0, 0, 0}, {0, 0, 8, 0}};
// Whether the characters of mode R can be coded in mode C.
constexpr bool kFits[4][4] = {{false, true, true, false},
                              {false, false, true, false},
                              {false, false, false, false},
                              {false, false, true, false}};

// A 0xFF byte cannot be data here. isKanjiPair rejects it as a trail byte too, so a lead byte just
// before the end does not swallow the terminator.
constexpr BYTE kEnd = 0xFF;

bool isKanjiPair(BYTE lead, BYTE trail) {
    if (!((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEB)))
        return false;
    if (!((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC)))
        return false;
    // Cuts off the last lead byte's range: EB BF is accepted, EB C0 is not.
    return (lead << 8 | trail) <= 0xEBBF;
}

// Mode of the character at `p`; sets `size` to its bytes (2 for Kanji).
int classify(const BYTE* p, int& size) {
    const BYTE b = p[0];
    size = 1;
    if (b >= '0' && b <= '9')
        return QrModeNumeric;
    if (b < 0x80 || (b >= 0xA1 && b <= 0xDF))
        return alphanumericValue(b) >= 0 ? QrModeAlphanumeric : QrModeByte;
    // Reading p[1] relies on p[0] not being the terminator. If the pair is invalid, the lead byte
    // counts as one byte character and the next byte is classified afresh.
    if (isKanjiPair(b, p[1])) {
        size = 2;
        return QrModeKanji;
    }
    return QrModeByte;
}

} // namespace

// Adds 4 mode bits, the count field and the data bits. Eight digits cost 4 + 10 + 20 + 7 = 41.
// Kanji lengths are in bytes, so each pair costs 13.
int segmentCost(int mode, int n) {
    static constexpr int kNumericTail[3] = {0, 4, 7};
    switch (mode) {
    case QrModeNumeric:
        return 4 + 10 + 10 * (n / 3) + kNumericTail[n % 3];
    case QrModeAlphanumeric:
        return 4 + 9 + 11 * (n / 2) + 6 * (n % 2);
    case QrModeByte:
        return 4 + 8 + 8 * n;
    default:
        return 4 + 8 + 13 * ((n + 1) / 2);
    }
}

void QrSegmenter::emit(const Run& run, int length) {
    if (count_ < kQrMaxSegments) {
        out_[count_].mode = BYTE(run.mode);
        out_[count_].length = length;
        out_[count_].data = run.start;
    }
    // Counts past the limit as well, since close() can still emit after run() has stopped reading.
    ++count_;
}

void QrSegmenter::emitPair(Run& z, int nZ, const Run& a, int nA) {
    // Two Kanji bytes (25 bits) and two digits (21) cost 46 apart but 44 as four bytes, so they
    // merge. A tie keeps two segments.
    if (segmentCost(QrModeByte, nZ + nA) < segmentCost(z.mode, nZ) + segmentCost(a.mode, nA)) {
        z.mode = QrModeByte;
        emit(z, nZ + nA);
    } else {
        emit(z, nZ);
        emit(a, nA);
    }
}

// The open run becomes w_[index] with length `length`.
void QrSegmenter::openAt(int index, int length) {
    k_ = index;
    open_ = length;
}

// One closed run B = w_[k] against the new run C = w_[k + 1]; called with k = 0.
void QrSegmenter::decide1() {
    Run& b = w_[k_];
    const Run& c = w_[k_ + 1];
    if (b.length < kMinRun[b.mode][c.mode]) {
        // A short B that C's mode can hold joins C: "12345" before "A" becomes one alphanumeric
        // run. Otherwise, as with two digits before Kanji, B waits until the run after it is
        // known.
        if (!kFits[b.mode][c.mode]) {
            openAt(k_ + 1, cSize_);
        } else {
            b.mode = c.mode;
            openAt(k_, b.length + cSize_);
        }
    } else if (!kFits[b.mode][c.mode] && kMinRun[b.mode][c.mode] < 2) {
        // Here C could be coded in B's mode, so B stays pending in case C turns out too short to
        // stand alone.
        openAt(k_ + 1, cSize_);
    } else {
        emit(b, b.length);
        w_[0] = c;
        openAt(0, cSize_);
    }
}

// Pending A = w_[0], closed B = w_[1], new C = w_[2].
void QrSegmenter::decide2() {
    Run& a = w_[0];
    Run& b = w_[1];
    const Run c = w_[2];
    const int nA = a.length;
    const int nB = b.length;
    const bool bFitsC = kFits[b.mode][c.mode];
    const bool cFitsB = kFits[c.mode][b.mode];

    // A, B and C merge into A; B moves down, C after it; D1 goes on with A or B against C.
    auto shiftBAndDecide = [&] {
        // a refers to w_[0], so it must be emitted before B overwrites that slot.
        emit(a, nA);
        w_[0] = b;
        w_[1] = c;
        k_ = 0;
        decide1();
    };
    auto absorbBAndDecide = [&] {
        a.length = nA + nB;
        w_[1] = c;
        k_ = 0;
        decide1();
    };

    if (nA < kMinRun[a.mode][b.mode]) {
        if (!bFitsC && !cFitsB) {
            if (segmentCost(QrModeByte, nA + nB) <
                segmentCost(a.mode, nA) + segmentCost(b.mode, nB)) {
                a.mode = QrModeByte;
                absorbBAndDecide();
            } else {
                emit(a, nA);
                emit(b, nB);
                w_[0] = c;
                openAt(0, cSize_);
            }
        } else if (c.mode == QrModeByte) {
            // The 12 is the header of C's own byte segment, saved if all three merge. Two digits
            // (21) and four Kanji bytes (38) give 59 + 12 = 71 against 60, so they merge.
            if (segmentCost(QrModeByte, nA + nB) <
                segmentCost(a.mode, nA) + segmentCost(b.mode, nB) + 12) {
                a.mode = QrModeByte;
                openAt(0, nA + nB + cSize_);
            } else {
                shiftBAndDecide();
            }
        } else if (cFitsB) {
            openAt(2, cSize_);
        } else {
            b.mode = c.mode;
            openAt(1, nB + cSize_);
        }
    } else if (a.mode == c.mode) {
        // C returns to A's mode, so a short B is cheaper inside it: "AB", "1234", "C" become one
        // alphanumeric run of 7.
        if (nB < kSandwich[b.mode][a.mode])
            openAt(0, nA + nB + cSize_);
        else
            shiftBAndDecide();
    } else if (nB >= kMinRun[b.mode][a.mode]) {
        shiftBAndDecide();
    } else if (!bFitsC && !cFitsB) {
        absorbBAndDecide();
    } else if (a.mode == QrModeByte) {
        if (bFitsC) {
            b.mode = c.mode;
            openAt(1, nB + cSize_);
        } else {
            openAt(2, cSize_);
        }
    } else {
        absorbBAndDecide();
    }
}

// Pending Z = w_[0] and A = w_[1], closed B = w_[2], new C = w_[3].
void QrSegmenter::decide3() {
    Run& z = w_[0];
    Run& a = w_[1];
    const Run b = w_[2];
    const Run c = w_[3];
    const int nZ = z.length;
    const int nA = a.length;
    const int nB = b.length;

    if (nB < kMinRun[b.mode][a.mode]) {
        // B is too short to stand beside A. If C differs from A, A absorbs B and decide2 judges
        // the smaller window again; otherwise all three become one run.
        if (a.mode != c.mode) {
            a.length = nA + nB;
            w_[2] = c;
            k_ = 1;
            decide2();
        } else {
            openAt(1, nA + nB + cSize_);
        }
        return;
    }
    if (z.mode != QrModeByte) {
        emitPair(z, nZ, a, nA);
    } else {
        // A byte Z gets here only with an A too short to stand beside it, so A is coded as bytes
        // too.
        emit(z, nZ + nA);
    }
    emit(b, nB);
    w_[0] = c;
    openAt(0, cSize_);
}

// Emits the pending runs and the open run at the end of the data.
void QrSegmenter::close() {
    const int L = open_;
    if (k_ == 0) {
        emit(w_[0], L);
    } else if (k_ == 1) {
        Run& a = w_[0];
        const Run& b = w_[1];
        const int nA = a.length;
        if (nA < kMinRun[a.mode][b.mode]) {
            if (kFits[a.mode][b.mode]) {
                a.mode = b.mode;
                emit(a, nA + L);
            } else {
                emitPair(a, nA, b, L);
            }
        } else if (!kFits[a.mode][b.mode] && L < kMinRun[b.mode][a.mode]) {
            emit(a, nA + L);
        } else {
            emit(a, nA);
            emit(b, L);
        }
    } else {
        Run& z = w_[0];
        Run& a = w_[1];
        const Run& b = w_[2];
        const int nZ = z.length;
        int nA = a.length;
        if (z.mode == QrModeByte) {
            if (L < kMinRun[b.mode][a.mode]) {
                // With "aABCD12", the two digits join "ABCD" to make 6 characters, just enough to
                // stand beside the byte run, so the result is a byte segment of 1 and an
                // alphanumeric one of 6.
                nA += L;
                if (nA < kMinRun[a.mode][z.mode]) {
                    emit(z, nZ + nA);
                } else {
                    emit(z, nZ);
                    emit(a, nA);
                }
            } else {
                emit(z, nZ + nA);
                emit(b, L);
            }
        } else if (L < kMinRun[b.mode][a.mode]) {
            emitPair(z, nZ, a, nA + L);
        } else {
            emitPair(z, nZ, a, nA);
            emit(b, L);
        }
    }
}

QrSegmenter::Result QrSegmenter::run(const BYTE* data, BYTE* copy, QrSegment* out) {
    out_ = out;
    count_ = 0;
    k_ = 0;
    Result result;
    if (data[0] == kEnd)
        return result;

    const BYTE* read = data;
    BYTE* write = copy;
    int size = 0;
    w_[0] = Run{classify(read, size), 0, write};
    for (int i = 0; i < size; ++i)
        *write++ = *read++;
    open_ = size;
    DWORD n = 1;

    while (*read != kEnd && n < DWORD(kQrMaxCharacters) && count_ < kQrMaxSegments) {
        const int mode = classify(read, size);
        BYTE* start = write;
        for (int i = 0; i < size; ++i)
            *write++ = *read++;
        ++n;
        // The comparison uses the run's current mode, which a merge may have changed: a digit
        // after digits that became alphanumeric opens a new run.
        if (mode == w_[k_].mode) {
            open_ += size;
            continue;
        }
        w_[k_].length = open_;
        w_[k_ + 1] = Run{mode, 0, start};
        cSize_ = size;
        if (k_ == 0)
            decide1();
        else if (k_ == 1)
            decide2();
        else
            decide3();
    }
    // Needed however the loop ended, because the characters still in the window are already
    // counted in n.
    close();
    result.consumed = n;
    result.segmentCount = count_;
    return result;
}

} // namespace zvqr
