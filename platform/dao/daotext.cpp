// Text conversion, collation and LIKE of the data-access layer.
#include "platform/dao/daoimpl.h"

#include "platform/core/dbcs.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace zvdao {

namespace {
// The one place that converts between the code page and UTF-8; it is to be
// replaced by the platform's code-page conversion.
// One converter per direction and thread, opened once.
struct Converter {
    iconv_t cd = (iconv_t)-1;
    Converter(const char* to, const char* from) : cd(iconv_open(to, from)) {}
    ~Converter() { if (cd != (iconv_t)-1) iconv_close(cd); }
};

std::string Iconv(const char* to, const char* from, const char* s, size_t len, const char* bad) {
    thread_local Converter toUtf8("UTF-8", "CP932"), fromUtf8("CP932", "UTF-8");
    iconv_t cd = std::strcmp(to, "UTF-8") == 0 ? toUtf8.cd : fromUtf8.cd;
    if (cd == (iconv_t)-1) return std::string(s, len);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    out.resize(len * 3 + 8);
    char* in = const_cast<char*>(s);
    size_t inLeft = len;
    char* op = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        size_t r = iconv(cd, &in, &inLeft, &op, &outLeft);
        if (r != (size_t)-1) break;
        if (errno == E2BIG) {
            size_t used = size_t(op - out.data());
            out.resize(out.size() * 2);
            op = out.data() + used;
            outLeft = out.size() - used;
            continue;
        }
        // An invalid or incomplete sequence: replace one byte (or character).
        size_t skip = 1;
        if (std::strcmp(from, "UTF-8") == 0) {
            unsigned char c = (unsigned char)*in;
            skip = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (skip > inLeft) skip = inLeft;
        } else if (inLeft >= 2 && IsDBCSLeadByte(BYTE(*in))) {
            skip = 2;
        }
        size_t blen = std::strlen(bad);
        if (outLeft < blen) {
            size_t used = size_t(op - out.data());
            out.resize(out.size() * 2 + blen);
            op = out.data() + used;
            outLeft = out.size() - used;
        }
        std::memcpy(op, bad, blen);
        op += blen;
        outLeft -= blen;
        in += skip;
        inLeft -= skip;
    }
    out.resize(size_t(op - out.data()));
    return out;
}

bool IsAscii(const char* s, size_t len) {
    for (size_t i = 0; i < len; ++i)
        if ((unsigned char)s[i] >= 0x80) return false;
    return true;
}

unsigned DecodeUtf8(const char*& p, const char* end) {
    unsigned char c = (unsigned char)*p++;
    if (c < 0x80) return c;
    int n = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    unsigned cp = c & (0x3F >> n);
    for (int i = 0; i < n && p < end; ++i) cp = (cp << 6) | ((unsigned char)*p++ & 0x3F);
    return cp;
}

// Sort weight of every BMP code point: its code-page code (single bytes below
// 0x100, double-byte codes as lead*256+trail); characters outside the code
// page sort after it in code-point order.
const std::vector<unsigned>& Weights() {
    static std::vector<unsigned> w = [] {
        std::vector<unsigned> t(0x10000);
        for (unsigned i = 0; i < 0x10000; ++i) t[i] = 0x10000 + i;
        iconv_t cd = iconv_open("UTF-32LE", "CP932");
        auto add = [&](const char* bytes, size_t n, unsigned code) {
            char out[8];
            char* in = const_cast<char*>(bytes);
            size_t il = n, ol = sizeof out;
            char* op = out;
            if (iconv(cd, &in, &il, &op, &ol) == (size_t)-1 || op - out != 4) {
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                return;
            }
            unsigned cp = (unsigned char)out[0] | ((unsigned char)out[1] << 8) |
                          ((unsigned char)out[2] << 16) | (unsigned(out[3]) << 24);
            if (cp < 0x10000 && t[cp] >= 0x10000) t[cp] = code;
        };
        if (cd != (iconv_t)-1) {
            for (unsigned b = 0; b < 0x100; ++b) {
                if (IsDBCSLeadByte(BYTE(b))) continue;
                char c = char(b);
                add(&c, 1, b);
            }
            for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
                if (!IsDBCSLeadByte(BYTE(lead))) continue;
                for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                    char c[2] = {char(lead), char(trail)};
                    add(c, 2, lead * 256 + trail);
                }
            }
            iconv_close(cd);
        } else {
            for (unsigned i = 0; i < 0x80; ++i) t[i] = i;
        }
        for (unsigned c = 'a'; c <= 'z'; ++c) t[c] = t[c - 32];
        return t;
    }();
    return w;
}

unsigned Weight(unsigned cp) {
    if (cp < 0x10000) return Weights()[cp];
    return 0x10000 + cp;
}

unsigned FoldAscii(unsigned c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }
}  // namespace

std::string ToUtf8(const char* s, size_t len) {
    if (IsAscii(s, len)) return std::string(s, len);
    return Iconv("UTF-8", "CP932", s, len, "\xEF\xBF\xBD");
}
std::string ToUtf8(const CString& s) { return ToUtf8(s.c_str(), size_t(s.GetLength())); }

CString FromUtf8(const char* s, size_t len) {
    if (IsAscii(s, len)) return CString(std::string(s, len));
    return CString(Iconv("CP932", "UTF-8", s, len, "?"));
}

bool SameName(const CString& a, const CString& b) { return DbcsCompareNoCase(a.c_str(), b.c_str()) == 0; }

std::string QuoteIdent(const CString& name) {
    std::string u = ToUtf8(name);
    std::string out = "\"";
    for (char c : u) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

int CollateCompare(const char* a, int alen, const char* b, int blen) {
    const char* ae = a + alen;
    const char* be = b + blen;
    while (a < ae && b < be) {
        unsigned ca = DecodeUtf8(a, ae), cb = DecodeUtf8(b, be);
        unsigned wa = Weight(ca), wb = Weight(cb);
        if (wa != wb) return wa < wb ? -1 : 1;
    }
    if (a < ae) return 1;
    if (b < be) return -1;
    return 0;
}

bool JetLike(const char* pattern, size_t plen, const char* text, size_t tlen) {
    std::vector<unsigned> p, t;
    for (const char *q = pattern, *e = pattern + plen; q < e;) p.push_back(DecodeUtf8(q, e));
    for (const char *q = text, *e = text + tlen; q < e;) t.push_back(DecodeUtf8(q, e));
    // Iterative matching with backtracking to the last '*'.
    size_t pi = 0, ti = 0, starP = size_t(-1), starT = 0;
    auto matchOne = [&](size_t& pj, unsigned c) -> int {  // 1 match, 0 no, -1 bad pattern
        unsigned pc = p[pj];
        if (pc == '?') { ++pj; return 1; }
        if (pc == '#') { ++pj; return (c >= '0' && c <= '9') ? 1 : 0; }
        if (pc == '[') {
            size_t k = pj + 1;
            bool neg = false;
            if (k < p.size() && p[k] == '!') { neg = true; ++k; }
            bool found = false;
            bool first = true;
            while (k < p.size() && (p[k] != ']' || first)) {
                unsigned lo = p[k];
                first = false;
                if (k + 2 < p.size() && p[k + 1] == '-' && p[k + 2] != ']') {
                    unsigned hi = p[k + 2];
                    if (FoldAscii(c) >= FoldAscii(lo) && FoldAscii(c) <= FoldAscii(hi)) found = true;
                    k += 3;
                } else {
                    if (FoldAscii(c) == FoldAscii(lo)) found = true;
                    ++k;
                }
            }
            if (k >= p.size()) return -1;
            pj = k + 1;
            return found != neg ? 1 : 0;
        }
        ++pj;
        return FoldAscii(pc) == FoldAscii(c) ? 1 : 0;
    };
    while (ti < t.size()) {
        if (pi < p.size() && p[pi] == '*') {
            starP = pi++;
            starT = ti;
            continue;
        }
        if (pi < p.size()) {
            size_t pj = pi;
            int r = matchOne(pj, t[ti]);
            if (r < 0) return false;
            if (r == 1) { pi = pj; ++ti; continue; }
        }
        if (starP == size_t(-1)) return false;
        pi = starP + 1;
        ti = ++starT;
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

namespace {
int CollateFn(void*, int alen, const void* a, int blen, const void* b) {
    return CollateCompare(static_cast<const char*>(a), alen, static_cast<const char*>(b), blen);
}
void LikeFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const char* pat = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    int plen = sqlite3_value_bytes(argv[0]);
    const char* txt = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    int tlen = sqlite3_value_bytes(argv[1]);
    sqlite3_result_int(ctx, JetLike(pat, size_t(plen), txt, size_t(tlen)) ? 1 : 0);
}
}  // namespace

void RegisterFunctions(sqlite3* db) {
    sqlite3_create_collation(db, "ZVJA", SQLITE_UTF8, nullptr, CollateFn);
    sqlite3_create_function(db, "like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, LikeFn,
                            nullptr, nullptr);
}

}  // namespace zvdao
