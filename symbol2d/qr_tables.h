// Fixed tables of the QR Code encoder: capacities, count field widths, the Galois
// field, generator polynomials, format and version information words.
#pragma once

#include "platform/core/wintypes.h"

#include <array>

namespace zvqr {

inline constexpr int kMaxCodewords = 3808; // total codewords of version 40
inline constexpr int kMaxEcPerBlock = 68;  // largest error correction count of any block
inline constexpr int kMaxBlocks = 81;      // most error correction blocks of any symbol

// One row of a capacity table: total codewords, data codewords per level (L, M, Q, H)
// and error correction blocks per level.
struct CapacityRow {
    DWORD total;
    DWORD data[4];
    DWORD blocks[4];
};

// QrCapacityTable[model][version - 1]; model 0 = Model 1, 1 = Model 2. Model 1 rows list
// one data codeword less than the symbol carries.
extern const CapacityRow QrCapacityTable[2][40];

// Count field width for a mode at a version class (0: versions 1-9, 1: 10-26, 2: 27-40).
int countFieldWidth(int versionClass, int mode);
inline int versionClassOf(int version) {
    return version <= 9 ? 0 : (version <= 26 ? 1 : 2);
}

namespace detail {
constexpr std::array<BYTE, 512> buildExp() {
    std::array<BYTE, 512> t{};
    int x = 1;
    for (int i = 0; i < 255; ++i) {
        t[i] = BYTE(x);
        t[i + 255] = BYTE(x);
        x <<= 1;
        if (x & 0x100)
            x ^= 0x11D;
    }
    t[510] = t[0];
    t[511] = t[1];
    return t;
}
constexpr std::array<WORD, 256> buildLog(const std::array<BYTE, 512>& exp) {
    std::array<WORD, 256> t{};
    t[0] = 256;
    for (int i = 0; i < 255; ++i)
        t[exp[i]] = WORD(i);
    return t;
}
} // namespace detail

// GF(256) over x^8 + x^4 + x^3 + x^2 + 1 with a = 2. gfExp has 512 entries so that the
// sum of two logs indexes it without a modulo; gfLog[0] is the marker 256.
inline constexpr std::array<BYTE, 512> gfExp = detail::buildExp();
inline constexpr std::array<WORD, 256> gfLog = detail::buildLog(gfExp);

// Generator polynomial of degree e (1..68) as the logs of its coefficients, highest
// degree first without the leading 1: generatorLogs(e)[0] multiplies x^(e-1).
const BYTE* generatorLogs(int degree);

// 15-bit format word for a level (QrEcLevel) and mask 0..7, with the model's XOR mask.
WORD formatWord(int model, int level, int mask);

// 18-bit version information word for versions 7..40 (0 below 7).
DWORD versionWord(int version);

// Standard alphanumeric value of a byte, or -1 when it is not in the 45-character set.
int alphanumericValue(BYTE b);

} // namespace zvqr
