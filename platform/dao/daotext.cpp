// Text conversion, collation and LIKE of the data-access layer.
#include "platform/dao/daoimpl.h"

#include "platform/core/codepage.h"
#include "platform/core/dbcs.h"

#include <cerrno>
#include <cstring>
#include <mutex>

namespace zvdao {

bool IsAscii(const char* s, size_t len) {
    for (size_t i = 0; i < len; ++i)
        if ((unsigned char)s[i] >= 0x80)
            return false;
    return true;
}

namespace {

unsigned DecodeUtf8(const char*& p, const char* end) {
    unsigned char c = (unsigned char)*p++;
    if (c < 0x80)
        return c;
    int n = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    unsigned cp = c & (0x3F >> n);
    for (int i = 0; i < n && p < end; ++i)
        cp = (cp << 6) | ((unsigned char)*p++ & 0x3F);
    return cp;
}

// Sort weight of every BMP code point: its code-page code (single bytes below
// 0x100, double-byte codes as lead*256+trail); characters outside the code
// page sort after it in code-point order.
const std::vector<unsigned>& Weights() {
    static std::vector<unsigned> w = [] {
        std::vector<unsigned> t(0x10000);
        for (unsigned i = 0; i < 0x10000; ++i)
            t[i] = 0x10000 + i;
        auto add = [&](const char* bytes, size_t n, unsigned code) {
            std::string u = Cp932ToUtf8(std::string_view(bytes, n));
            const char* p = u.data();
            unsigned cp = DecodeUtf8(p, u.data() + u.size());
            if (p != u.data() + u.size() || cp == 0xFFFD)
                return; // not one valid character
            if (cp < 0x10000 && t[cp] >= 0x10000)
                t[cp] = code;
        };
        for (unsigned b = 0; b < 0x100; ++b) {
            if (IsDBCSLeadByte(BYTE(b)))
                continue;
            char c = char(b);
            add(&c, 1, b);
        }
        for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
            if (!IsDBCSLeadByte(BYTE(lead)))
                continue;
            for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                char c[2] = {char(lead), char(trail)};
                add(c, 2, lead * 256 + trail);
            }
        }
        for (unsigned c = 'a'; c <= 'z'; ++c)
            t[c] = t[c - 32];
        return t;
    }();
    return w;
}

unsigned Weight(unsigned cp) {
    if (cp < 0x10000)
        return Weights()[cp];
    return 0x10000 + cp;
}

unsigned FoldAscii(unsigned c) {
    return (c >= 'a' && c <= 'z') ? c - 32 : c;
}
} // namespace

std::string ToUtf8(const char* s, size_t len) {
    if (IsAscii(s, len))
        return std::string(s, len);
    return Cp932ToUtf8(std::string_view(s, len));
}
std::string ToUtf8(const CString& s) {
    return ToUtf8(s.c_str(), size_t(s.GetLength()));
}

CString FromUtf8(const char* s, size_t len) {
    if (IsAscii(s, len))
        return CString(std::string(s, len));
    return CString(Utf8ToCp932(std::string_view(s, len)));
}

bool SameName(const CString& a, const CString& b) {
    return DbcsCompareNoCase(a.c_str(), b.c_str()) == 0;
}

std::string QuoteIdent(const CString& name) {
    std::string u = ToUtf8(name);
    std::string out = "\"";
    for (char c : u) {
        if (c == '"')
            out += '"';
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
        if (wa != wb)
            return wa < wb ? -1 : 1;
    }
    if (a < ae)
        return 1;
    if (b < be)
        return -1;
    return 0;
}

bool JetLike(const char* pattern, size_t plen, const char* text, size_t tlen) {
    std::vector<unsigned> p, t;
    for (const char *q = pattern, *e = pattern + plen; q < e;)
        p.push_back(DecodeUtf8(q, e));
    for (const char *q = text, *e = text + tlen; q < e;)
        t.push_back(DecodeUtf8(q, e));
    // Iterative matching with backtracking to the last '*'.
    size_t pi = 0, ti = 0, starP = size_t(-1), starT = 0;
    auto matchOne = [&](size_t& pj, unsigned c) -> int { // 1 match, 0 no, -1 bad pattern
        unsigned pc = p[pj];
        if (pc == '?') {
            ++pj;
            return 1;
        }
        if (pc == '#') {
            ++pj;
            return (c >= '0' && c <= '9') ? 1 : 0;
        }
        if (pc == '[') {
            size_t k = pj + 1;
            bool neg = false;
            if (k < p.size() && p[k] == '!') {
                neg = true;
                ++k;
            }
            bool found = false;
            bool first = true;
            while (k < p.size() && (p[k] != ']' || first)) {
                unsigned lo = p[k];
                first = false;
                if (k + 2 < p.size() && p[k + 1] == '-' && p[k + 2] != ']') {
                    unsigned hi = p[k + 2];
                    if (FoldAscii(c) >= FoldAscii(lo) && FoldAscii(c) <= FoldAscii(hi))
                        found = true;
                    k += 3;
                } else {
                    if (FoldAscii(c) == FoldAscii(lo))
                        found = true;
                    ++k;
                }
            }
            if (k >= p.size())
                return -1;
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
            if (r < 0)
                return false;
            if (r == 1) {
                pi = pj;
                ++ti;
                continue;
            }
        }
        if (starP == size_t(-1))
            return false;
        pi = starP + 1;
        ti = ++starT;
    }
    while (pi < p.size() && p[pi] == '*')
        ++pi;
    return pi == p.size();
}

namespace {
int CollateFn(void*, int alen, const void* a, int blen, const void* b) {
    return CollateCompare(static_cast<const char*>(a), alen, static_cast<const char*>(b), blen);
}
// A Like pattern compiled once per statement (kept as the function's
// auxiliary data while the pattern argument stays the same). Patterns made of
// literal characters and "*" only, the common "contains" search, are matched
// on the UTF-8 bytes directly: ASCII letters fold to one case and every other
// byte compares exactly, which is what the character matcher does for valid
// UTF-8.
struct LikePattern {
    std::string text;
    bool starsOnly = true;
    bool leadingStar = false, trailingStar = false;
    std::vector<std::string> segments; // folded literal runs between stars
};

inline unsigned char FoldByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? c - 32 : c;
}

bool ValidUtf8(const unsigned char* p, size_t n);

LikePattern* CompileLike(const char* pat, size_t plen) {
    auto* lp = new LikePattern;
    lp->text.assign(pat, plen);
    std::string seg;
    for (size_t i = 0; i < plen; ++i) {
        unsigned char c = (unsigned char)pat[i];
        if (c == '?' || c == '#' || c == '[') {
            lp->starsOnly = false;
            break;
        }
        if (c == '*') {
            if (i == 0)
                lp->leadingStar = true;
            if (!seg.empty())
                lp->segments.push_back(seg);
            seg.clear();
            continue;
        }
        seg += char(FoldByte(c));
    }
    if (!seg.empty())
        lp->segments.push_back(seg);
    lp->trailingStar = plen > 0 && pat[plen - 1] == '*';
    if (!ValidUtf8(reinterpret_cast<const unsigned char*>(pat), plen))
        lp->starsOnly = false;
    return lp;
}

bool ValidUtf8(const unsigned char* p, size_t n) {
    for (size_t i = 0; i < n;) {
        unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        if (len == 0 || c > 0xF4 || i + len > n)
            return false;
        for (size_t k = 1; k < len; ++k)
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
        i += len;
    }
    return true;
}

bool SameFolded(const unsigned char* t, const std::string& seg) {
    for (size_t k = 0; k < seg.size(); ++k)
        if (FoldByte(t[k]) != (unsigned char)seg[k])
            return false;
    return true;
}

// The first position at or after from where seg starts, or npos.
size_t FindFolded(const unsigned char* t, size_t n, size_t from, const std::string& seg) {
    if (seg.size() > n)
        return std::string::npos;
    const unsigned char first = (unsigned char)seg[0];
    const bool letter = first >= 'A' && first <= 'Z';
    for (size_t i = from; i + seg.size() <= n; ++i) {
        if (!letter) {
            const void* hit = std::memchr(t + i, first, n - seg.size() + 1 - i);
            if (!hit)
                return std::string::npos;
            i = size_t(static_cast<const unsigned char*>(hit) - t);
        } else if (FoldByte(t[i]) != first) {
            continue;
        }
        if (SameFolded(t + i, seg))
            return i;
    }
    return std::string::npos;
}

bool MatchStarsOnly(const LikePattern& lp, const unsigned char* t, size_t n) {
    const auto& segs = lp.segments;
    if (segs.empty())
        return lp.leadingStar || n == 0;
    size_t pos = 0, first = 0, last = segs.size();
    if (!lp.leadingStar) {
        if (segs[0].size() > n || !SameFolded(t, segs[0]))
            return false;
        pos = segs[0].size();
        first = 1;
        if (segs.size() == 1 && !lp.trailingStar)
            return pos == n;
    }
    size_t end = n;
    if (!lp.trailingStar && last > first) {
        const std::string& tail = segs[last - 1];
        if (tail.size() > n - pos || !SameFolded(t + n - tail.size(), tail))
            return false;
        end = n - tail.size();
        --last;
    }
    for (size_t s = first; s < last; ++s) {
        size_t at = FindFolded(t, end, pos, segs[s]);
        if (at == std::string::npos)
            return false;
        pos = at + segs[s].size();
    }
    return true;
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
    auto* lp = static_cast<LikePattern*>(sqlite3_get_auxdata(ctx, 0));
    if (!lp || lp->text.size() != size_t(plen) || lp->text.compare(0, size_t(plen), pat) != 0) {
        lp = CompileLike(pat, size_t(plen));
        sqlite3_set_auxdata(ctx, 0, lp, [](void* p) { delete static_cast<LikePattern*>(p); });
        lp = static_cast<LikePattern*>(sqlite3_get_auxdata(ctx, 0));
    }
    const auto* t = reinterpret_cast<const unsigned char*>(txt);
    bool match;
    if (lp && lp->starsOnly && ValidUtf8(t, size_t(tlen)))
        match = MatchStarsOnly(*lp, t, size_t(tlen));
    else
        match = JetLike(pat, size_t(plen), txt, size_t(tlen));
    sqlite3_result_int(ctx, match ? 1 : 0);
}
} // namespace

void RegisterFunctions(sqlite3* db) {
    sqlite3_create_collation(db, "ZVJA", SQLITE_UTF8, nullptr, CollateFn);
    sqlite3_create_function(db, "like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, LikeFn,
                            nullptr, nullptr);
}

} // namespace zvdao
