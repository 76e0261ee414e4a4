/*
 * Finds character boundaries in CP932 text and compares such text without regard to ASCII case.
 * Boundaries are found by walking forward from a known character start, since a byte seen alone
 * may be a lead, a trail or a single character.
 */
#include "platform/core/dbcs.h"

#include <cstring>

const char* CharPrev(const char* start, const char* p) {
    if (!start || p <= start)
        return start;
    const char* prev = start;
    for (const char* q = start; q < p; q += DbcsCharLength(q))
        prev = q;
    return prev;
}

int DbcsSafeLength(const char* s, int len, int maxBytes) {
    if (maxBytes >= len)
        return len;
    int i = 0;
    while (i < maxBytes) {
        // For the bytes 83 41 42 with maxBytes 1, the first pair needs 2, so the result is 0.
        int n = (IsDBCSLeadByte(BYTE(s[i])) && i + 1 < len) ? 2 : 1;
        if (i + n > maxBytes)
            break;
        i += n;
    }
    return i;
}

int DbcsCompareNoCase(const char* a, const char* b) {
    auto fold = [](unsigned char c) -> unsigned char {
        return (c >= 'A' && c <= 'Z') ? (unsigned char)(c - 'A' + 'a') : c;
    };
    while (*a || *b) {
        unsigned char ca = (unsigned char)*a, cb = (unsigned char)*b;
        if (IsDBCSLeadByte(ca) && a[1]) {
            // A double-byte character: compare both bytes unfolded.
            if (ca != cb)
                return ca < cb ? -1 : 1;
            // a[1] is not NUL here, so a b that ends after its lead byte differs and is never
            // stepped past its end.
            if ((unsigned char)a[1] != (unsigned char)b[1])
                return (unsigned char)a[1] < (unsigned char)b[1] ? -1 : 1;
            a += 2;
            b += 2;
            continue;
        }
        unsigned char fa = fold(ca), fb = fold(cb);
        if (fa != fb)
            return fa < fb ? -1 : 1;
        ++a;
        ++b;
    }
    return 0;
}
