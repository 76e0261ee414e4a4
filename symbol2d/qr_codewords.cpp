// Version choice, bit stream and Reed-Solomon error correction.
#include "symbol2d/qr_encoder.h"

#include <cstring>

namespace zvqr {
namespace {

// Turns validated text segments into the codewords of a QR symbol. The segments have to pass
// segmentsValid first, since the later steps index by mode and convert characters unchecked.
// chooseVersion then finds the smallest version whose data capacity holds them, writeBitStream
// packs them into codewords_ and pads to that capacity, and one of the two error correction
// methods appends the check codewords behind the data. Model 2 leaves its result interleaved in
// interleaved_, model 1 leaves it in codewords_; both set total_.
constexpr int kModeIndicator[4] = {0x1, 0x2, 0x4, 0x8};
constexpr int kStructuredAppendIndicator = 0x3;

// Bits of the characters alone, without mode indicator and count field. n is in bytes, so a Kanji
// pair counts as two. Five digits take 10 for the first three and 7 for the last two, 17 in all.
int dataBits(int mode, int n) {
    static constexpr int kNumericTail[3] = {0, 4, 7};
    switch (mode) {
    case QrModeNumeric:
        return 10 * (n / 3) + kNumericTail[n % 3];
    case QrModeAlphanumeric:
        return 11 * (n / 2) + 6 * (n % 2);
    case QrModeByte:
        return 8 * n;
    default:
        return 13 * ((n + 1) / 2);
    }
}

// The upper limit 0xEBBF is the last pair that fits 13 bits: writeBitStream maps it to 42 * 192 +
// 127 = 8191.
bool isKanjiPair(BYTE lead, BYTE trail) {
    const int code = lead << 8 | trail;
    const bool lowRange = code >= 0x8140 && code <= 0x9FFC;
    const bool highRange = code >= 0xE040 && code <= 0xEBBF;
    return (lowRange || highRange) && trail >= 0x40 && trail <= 0xFC && trail != 0x7F;
}

// Writes bits most significant first into consecutive codewords.
class BitWriter {
public:
    explicit BitWriter(BYTE* out) : out_(out) {}
    void put(std::uint32_t value, int bits) {
        // The mask keeps stray high bits of value out of the codewords already begun. Bits written
        // earlier stay above accBits_ in the accumulator and are cut off by the BYTE cast.
        acc_ = (acc_ << bits) | (value & ((std::uint32_t(1) << bits) - 1));
        accBits_ += bits;
        while (accBits_ >= 8) {
            accBits_ -= 8;
            *out_++ = BYTE(acc_ >> accBits_);
        }
        total_ += bits;
    }
    // Flushes a partly filled codeword, its low bits 0.
    void flush() {
        if (accBits_ > 0)
            *out_++ = BYTE(acc_ << (8 - accBits_));
        // total_ stays as it was, so bits() still gives the unpadded length, from which
        // writeBitStream works out the room for the terminator.
        accBits_ = 0;
    }
    int bits() const { return total_; }

private:
    BYTE* out_;
    std::uint64_t acc_ = 0;
    int accBits_ = 0;
    int total_ = 0;
};

// Systematic Reed-Solomon: the remainder of data * x^e divided by the generator of degree e.
void reedSolomon(const BYTE* data, int length, int e, BYTE* ecc) {
    const BYTE* g = generatorLogs(e);
    BYTE r[kMaxEcPerBlock + 1] = {};
    for (int i = 0; i < length; ++i) {
        const BYTE f = data[i] ^ r[0];
        // Zero has no logarithm, so a zero factor only shifts the register.
        if (f != 0) {
            const int lf = gfLog[f];
            for (int j = 0; j < e - 1; ++j)
                r[j] = r[j + 1] ^ gfExp[lf + g[j]];
            r[e - 1] = gfExp[lf + g[e - 1]];
        } else {
            std::memmove(r, r + 1, size_t(e - 1));
            r[e - 1] = 0;
        }
    }
    std::memcpy(ecc, r, size_t(e));
}

} // namespace

bool segmentsValid(const QrSegment* segments, int count) {
    if (count < 0 || count > kQrMaxSegments || (count > 0 && segments == nullptr))
        return false;
    for (int i = 0; i < count; ++i) {
        const QrSegment& s = segments[i];
        // The length is in bytes, hence twice the character limit to leave room for Kanji pairs.
        if (s.mode > QrModeKanji || s.length < 0 || s.length > 2 * kQrMaxCharacters ||
            (s.length > 0 && s.data == nullptr))
            return false;
        const BYTE* d = s.data;
        switch (s.mode) {
        case QrModeNumeric:
            for (int j = 0; j < s.length; ++j)
                if (d[j] < '0' || d[j] > '9')
                    return false;
            break;
        case QrModeAlphanumeric:
            for (int j = 0; j < s.length; ++j)
                if (alphanumericValue(d[j]) < 0)
                    return false;
            break;
        case QrModeKanji:
            if (s.length % 2 != 0)
                return false;
            for (int j = 0; j < s.length; j += 2)
                if (!isKanjiPair(d[j], d[j + 1]))
                    return false;
            break;
        default:
            break;
        }
    }
    return true;
}

// Returns 0 for a model or level out of range and when no version is large enough.
int chooseVersion(const QrSegment* segments, int count, const EncodeParams& p) {
    if (p.model < 0 || p.model > 1 || p.level < 0 || p.level > 3)
        return 0;
    const CapacityRow* table = QrCapacityTable[p.model];
    auto estimate = [&](int versionClass) {
        long long sum = 0;
        for (int i = 0; i < count; ++i)
            sum += 4 + countFieldWidth(versionClass, segments[i].mode) +
                   dataBits(segments[i].mode, segments[i].length);
        // Structured append adds 4 + 8 + 8 bits. Model 1 (p.model 0) starts with 4 zero bits but
        // holds one codeword more than its table lists, so 4 - 8 leaves -4; model 2 has neither
        // and ends at 0.
        sum += -4 + (p.model == 1 ? 4 : 0) + (p.structuredAppend ? 20 : 0);
        return (sum + 7) / 8;
    };
    // The count field's width depends on the version, which is not known yet. The narrowest class
    // is tried first, and the next one only when the result exceeds the last version of the class,
    // 9 or 26.
    long long needed = estimate(0);
    if (needed > table[8].data[p.level]) {
        needed = estimate(1);
        if (needed > table[25].data[p.level])
            needed = estimate(2);
    }
    for (int v = 1; v <= 40; ++v)
        if (table[v - 1].data[p.level] >= needed)
            return v;
    return 0;
}

// Writes header, segments, closing zeros and pad codewords; returns the codewords filled.
int QrEncoder::writeBitStream(const QrSegment* segments, int count) {
    // The closing zeros are never written, only counted, so the buffer must start out cleared.
    std::memset(codewords_, 0, sizeof codewords_);
    const int versionClass = versionClassOf(version_);
    BitWriter out(codewords_);
    if (model_ == 0)
        out.put(0, 4);
    if (params_.structuredAppend) {
        out.put(kStructuredAppendIndicator, 4);
        out.put(params_.appendPosition, 8);
        out.put(params_.parity, 8);
    }
    for (int i = 0; i < count; ++i) {
        const QrSegment& s = segments[i];
        const BYTE* d = s.data;
        const int n = s.length;
        out.put(kModeIndicator[s.mode], 4);
        const int width = countFieldWidth(versionClass, s.mode);
        switch (s.mode) {
        case QrModeNumeric: {
            out.put(std::uint32_t(n), width);
            int j = 0;
            for (; j + 3 <= n; j += 3)
                out.put((d[j] - '0') * 100 + (d[j + 1] - '0') * 10 + (d[j + 2] - '0'), 10);
            if (n - j == 2)
                out.put((d[j] - '0') * 10 + (d[j + 1] - '0'), 7);
            else if (n - j == 1)
                out.put(d[j] - '0', 4);
            break;
        }
        case QrModeAlphanumeric: {
            out.put(std::uint32_t(n), width);
            int j = 0;
            // A pair is a two-digit number in base 45, at most 44 * 45 + 44 = 2024, which fits 11
            // bits.
            for (; j + 2 <= n; j += 2)
                out.put(alphanumericValue(d[j]) * 45 + alphanumericValue(d[j + 1]), 11);
            if (j < n)
                out.put(alphanumericValue(d[j]), 6);
            break;
        }
        case QrModeByte:
            out.put(std::uint32_t(n), width);
            for (int j = 0; j < n; ++j)
                out.put(d[j], 8);
            break;
        default: {
            out.put(std::uint32_t(n / 2), width);
            for (int j = 0; j + 1 < n; j += 2) {
                const int lead = d[j];
                // Closes the gap between the two lead byte ranges. 0x935F gives (0x93 - 0x81) *
                // 0xC0 + 0x1F = 3487.
                const int value = (lead - (lead >= 0xA0 ? 0xC1 : 0x81)) * 0xC0 + d[j + 1] - 0x40;
                out.put(std::uint32_t(value), 13);
            }
            break;
        }
        }
    }
    out.flush();

    const int listed = int(QrCapacityTable[model_][version_ - 1].data[level_]);
    int filled = (out.bits() + 7) / 8;
    // The terminator (up to four 0 bits) takes a further codeword when it does not fit
    // into the last one; it is dropped where the data codewords are full.
    if (filled <= listed && filled * 8 - out.bits() < 4)
        ++filled; // already 0
    // Pads one codeword past the listed capacity. Model 1 uses it as data; in model 2 it lies at
    // index D, where the first check codeword overwrites it.
    for (BYTE pad = 0xEC; filled < listed + 1; pad ^= 0xEC ^ 0x11)
        codewords_[filled++] = pad;
    return filled;
}

// Needs the padded output of writeBitStream. The blocks differ by at most one codeword, the
// shorter ones first: D = 62, T = 134 and b = 4 give e = 18 and data lengths 15, 15, 16, 16.
void QrEncoder::errorCorrectModel2() {
    const CapacityRow& row = QrCapacityTable[1][version_ - 1];
    const int D = int(row.data[level_]);
    const int T = int(row.total);
    const int b = int(row.blocks[level_]);
    const int e = (T - D) / b;
    const int s = D / b;
    const int longBlocks = D - s * b;
    const int shortBlocks = b - longBlocks;

    int start[kMaxBlocks];
    int length[kMaxBlocks];
    int offset = 0;
    for (int i = 0; i < b; ++i) {
        start[i] = offset;
        length[i] = i < shortBlocks ? s : s + 1;
        offset += length[i];
    }
    for (int i = 0; i < b; ++i)
        reedSolomon(codewords_ + start[i], length[i], e, codewords_ + D + e * i);

    // Codewords are taken in turn from each block, so that damage in one spot is spread over
    // several blocks.
    BYTE* out = interleaved_;
    for (int j = 0; j < s; ++j)
        for (int i = 0; i < b; ++i)
            *out++ = codewords_[start[i] + j];
    // Only the long blocks have a codeword at index s.
    for (int i = shortBlocks; i < b; ++i)
        *out++ = codewords_[start[i] + s];
    for (int j = 0; j < e; ++j)
        for (int i = 0; i < b; ++i)
            *out++ = codewords_[D + e * i + j];
    total_ = T;
}

void QrEncoder::errorCorrectModel1() {
    const CapacityRow& row = QrCapacityTable[0][version_ - 1];
    // The extra codeword matches the one that writeBitStream pads and chooseVersion allows for.
    const int D = int(row.data[level_]) + 1;
    const int T = int(row.total);
    const int b = int(row.blocks[level_]);
    const int d = D / b;
    const int e = (T - D) / b;
    for (int i = 0; i < b; ++i)
        reedSolomon(codewords_ + d * i, d, e, codewords_ + D + e * i);
    BYTE pad = 0xEC;
    // When T - D is not a multiple of b, fewer than b codewords remain at the end and are filled
    // with the alternating pad values.
    for (int i = D + e * b; i < T; ++i, pad ^= 0xEC ^ 0x11)
        codewords_[i] = pad;
    total_ = T;
}

} // namespace zvqr
