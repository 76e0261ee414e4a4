/*
 * Compares, searches, cuts and builds code-page strings in which a character may take one or two
 * bytes. Both comparisons bring pattern and text into a narrow form, character by character,
 * through the tables registered with the current services and through Unicode, and then try the
 * character starts of the text in turn. The tables must be registered first: without them a voiced
 * katakana shrinks to its base and loses its mark. Query naming and the name key build on the same
 * narrow form, while the tokenizer and the delimited-line parser keep their own state between
 * calls.
 */
#include "database/engine/dbstring.h"

#include "database/engine/dbfieldtypes.h"
#include "platform/core/codepage.h"
#include "platform/core/dbcs.h"
#include "platform/core/services.h"
#include "platform/dao/dao.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

// The tables registered with the services in force.
DBConversionBlock& RegisteredTables() {
    // Has to stay a reference: DBRegisterConversionTables assigns through it.
    return zv::CurrentServices().Own<DBConversionBlock>();
}

// A view of the nine conversion tables: tables 0, 4 and 8 hold bytes, the
// others 16-bit units. Taken once per call of the comparisons, not per
// character.
class ConversionTables {
public:
    ConversionTables() : m_block(RegisteredTables()) {}
    bool Has(int table) const { return m_block.entries[table] != nullptr; }
    // A missing table or a negative index reads as 0, which the scan of table 2 takes as its end.
    // The block carries no lengths, so the upper bound of index is the caller's to keep.
    WORD Entry(int table, int index) const {
        if (table < 0 || table > 8 || !Has(table) || index < 0)
            return 0;
        if (table == 0 || table == 4 || table == 8)
            return Bytes(table)[index];
        return static_cast<const WORD*>(m_block.entries[table])[index];
    }
    const BYTE* Bytes(int table) const { return static_cast<const BYTE*>(m_block.entries[table]); }

private:
    // Refers to the registered block instead of copying it, so a view must not be kept across a
    // new registration.
    const DBConversionBlock& m_block;
};

// Unicode of a code-page character (0 when it has none).
unsigned ToUnicode(const char* p, int len) {
    // The length of the UTF-8 form picks the decoding. Katakana a, bytes 83 41, becomes E3 82 A2
    // and gives (3 << 12) | (2 << 6) | 0x22 = 0x30A2. An empty result, a four-byte form and the
    // replacement character U+FFFD all count as no character.
    std::string u = Cp932ToUtf8(std::string_view(p, size_t(len)));
    const unsigned char* q = reinterpret_cast<const unsigned char*>(u.data());
    unsigned cp;
    if (u.size() == 1)
        cp = q[0];
    else if (u.size() == 2)
        cp = ((q[0] & 0x1Fu) << 6) | (q[1] & 0x3Fu);
    else if (u.size() == 3)
        cp = ((q[0] & 0x0Fu) << 12) | ((q[1] & 0x3Fu) << 6) | (q[2] & 0x3Fu);
    else
        return 0;
    return cp == 0xFFFD ? 0 : cp;
}

// Full-width katakana in the order of the half-width katakana 0xA6..0xDD.
const char16_t kKana[] = u"ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノ"
                         u"ハヒフヘホマミムメモヤユヨラリルレロワン";

// The half-width byte of a Unicode character, 0 when it has none: full-width
// ASCII, the ideographic blank, the Japanese punctuation and katakana (a
// voiced katakana gives its base).
BYTE HalfWidthOfUnicode(unsigned u) {
    // Full-width ASCII lies at a fixed distance from ASCII: U+FF21 minus 0xFEE0 is 0x41, the
    // letter A.
    if (u >= 0xFF01 && u <= 0xFF5E)
        return BYTE(u - 0xFEE0);
    // The ideographic blank, the Japanese punctuation and the voicing marks.
    static constexpr struct {
        unsigned full;
        BYTE half;
    } kMarks[] = {{0x3000, 0x20}, {0x3002, 0xA1}, {0x300C, 0xA2}, {0x300D, 0xA3},
                  {0x3001, 0xA4}, {0x30FB, 0xA5}, {0x309B, 0xDE}, {0x309C, 0xDF}};
    for (const auto& mark : kMarks)
        if (u == mark.full)
            return mark.half;
    // The index gives the byte: katakana a stands at index 11, and 0xA6 + 11 is 0xB1.
    for (int i = 0; kKana[i]; ++i)
        if (kKana[i] == u)
            return BYTE(0xA6 + i);
    // Voiced katakana: the base is the character before it in Unicode.
    static const char16_t voiced[] = u"ガギグゲゴザジズゼゾダヂヅデドバビブベボ";
    static const char16_t semi[] = u"パピプペポ";
    // Ga, U+30AC, steps back to ka, U+30AB, which the nested call finds in kKana as 0xB6.
    for (int i = 0; voiced[i]; ++i)
        if (voiced[i] == u)
            return HalfWidthOfUnicode(u - 1);
    // In the ha row the plain, voiced and semi-voiced forms follow one another, so pa, U+30D1,
    // lies two past ha, U+30CF.
    for (int i = 0; semi[i]; ++i)
        if (semi[i] == u)
            return HalfWidthOfUnicode(u - 2);
    // Vu does not stand next to u in Unicode, so stepping back would not reach its base.
    if (u == 0x30F4)
        return 0xB3; // VU
    return 0;
}

// The comparison key of a code-page character for the locale-blind search:
// width, kana type and (unless case counts) letter case folded.
unsigned SearchKey(const char* p, int len, bool caseMatters) {
    unsigned u;
    if (len == 1) {
        unsigned char c = (unsigned char)*p;
        if (c >= 0xA1 && c <= 0xDF) {
            // Half-width katakana: key by the full-width form.
            static const char16_t punct[] = u"。「」、・";
            if (c <= 0xA5)
                u = punct[c - 0xA1];
            else if (c == 0xDE)
                u = 0x309B;
            else if (c == 0xDF)
                u = 0x309C;
            else
                u = kKana[c - 0xA6];
        } else {
            u = c;
        }
    } else {
        u = ToUnicode(p, len);
        // A character without a Unicode form is keyed by its own two bytes. The added bit lies
        // above the whole Unicode range, so such a key cannot equal that of a mapped character.
        if (!u)
            return 0x1000000u | ((unsigned char)p[0] << 8) | (unsigned char)p[1];
        if (u >= 0xFF01 && u <= 0xFF5E)
            u -= 0xFEE0;
        if (u == 0x3000)
            u = ' ';
    }
    // Hiragana a, U+3042, becomes U+30A2.
    if (u >= 0x3041 && u <= 0x3096)
        u += 0x60; // hiragana -> katakana
    // Has to follow the width step above: full-width letters are plain ASCII by now, so one range
    // test folds both widths.
    if (!caseMatters && u >= 'a' && u <= 'z')
        u -= 32;
    return u;
}

// The lead byte lands in the low half: bytes 83 4B give 0x4B83. Table entries and the characters
// looked up in them must be read the same way.
WORD LE(const char* p) {
    return WORD((unsigned char)p[0] | ((unsigned char)p[1] << 8));
}

// The voiced entry of table 2 for a character, -1 when none (the list of
// table 0 ends at a zero byte).
int VoicedEntry(const ConversionTables& t, WORD ch) {
    if (!t.Has(0) || !t.Has(2))
        return -1;
    const BYTE* t0 = t.Bytes(0);
    // Table 0 only sets how many entries of table 2 are compared; its values are tested for zero
    // and not used otherwise.
    for (int i = 0; t0[i]; ++i)
        if (t.Entry(2, i) == ch)
            return i;
    return -1;
}

// The voicing mark of entry i: the first mark of table 4 whose mask shares a
// bit with the entry's mask.
BYTE MarkOf(const ConversionTables& t, int entry) {
    if (!t.Has(3) || !t.Has(4) || !t.Has(6))
        return 0;
    // With the default tables entry 0 (ga) has mask 1 and gives 0xDE, and entry 20 (pa) has mask 2
    // and gives 0xDF.
    WORD mask = t.Entry(3, entry);
    const BYTE* t4 = t.Bytes(4);
    for (int j = 0; t4[j]; ++j)
        if (t.Entry(6, j) & mask)
            return t4[j];
    return 0;
}

// Search lookup: the position of the character in table 2 or table 7.
int SearchPosition(const ConversionTables& t, WORD ch) {
    if (!t.Has(2) || !t.Has(8))
        return -1;
    // Tables 2 and 7 share their positions, so katakana ga and hiragana ga lead to the same pair
    // in table 8. The zero in table 2 ends the scan, and table 7 must reach as far.
    for (int i = 0; t.Entry(2, i); ++i)
        if (t.Entry(2, i) == ch || (t.Has(7) && t.Entry(7, i) == ch))
            return i;
    return -1;
}

// One character's normalized form (forFind chooses the search rules).
std::string NormalizeChar(const ConversionTables& t, const char* p, int len, bool forFind) {
    if (len == 1)
        return std::string(1, *p);
    WORD ch = LE(p);
    // For a search, ga in either kana becomes B6 DE, the same bytes as its half-width spelling.
    if (forFind) {
        int pos = SearchPosition(t, ch);
        if (pos >= 0) {
            const BYTE* t8 = t.Bytes(8);
            return std::string(1, char(t8[2 * pos])) + char(t8[2 * pos + 1]);
        }
    }
    WORD h = DBHalfWidthChar(ch);
    if (h == ch)
        return std::string(p, 2);
    std::string out(1, char(h));
    // The half-width byte is only the base, so names need the mark added to keep ga (B6 DE) apart
    // from ka (B6). Voiced hiragana have no half-width byte and have already returned unchanged,
    // so names tell hiragana from katakana.
    if (!forFind) {
        int entry = VoicedEntry(t, ch);
        if (entry >= 0)
            if (BYTE mark = MarkOf(t, entry))
                out += char(mark);
    }
    return out;
}

// A narrow form with its way back to the source. Ga followed by A, bytes 83 4B 41, gives the text
// B6 DE 41 and the source ends 2, 2, 3. The end flag tells that the source was used up.
struct Normalized {
    std::string text;
    int consumed = 0;
    bool end = false;
    std::vector<int> sourceEnd; // per output byte: source bytes consumed up to it
};

// A negative limit means none. Otherwise the loop stops before the first character whose whole
// form would pass the limit, so no form is split and the text may stay shorter than the limit.
Normalized Normalize(const ConversionTables& t, const char* s, int limit, bool forFind) {
    Normalized n;
    const char* p = s;
    while (*p) {
        int len = DbcsCharLength(p);
        std::string c = NormalizeChar(t, p, len, forFind);
        if (limit >= 0 && int(n.text.size() + c.size()) > limit)
            break;
        n.text += c;
        p += len;
        for (size_t i = 0; i < c.size(); ++i)
            n.sourceEnd.push_back(int(p - s));
    }
    n.consumed = int(p - s);
    n.end = *p == 0;
    return n;
}

// One offset serves both strings because all characters before it had equal lengths. Only widths
// are compared here, and a text that ends early fails.
bool SameWidths(const char* text, const char* pattern, int patternBytes) {
    int off = 0;
    while (off < patternBytes) {
        int pw = DbcsCharLength(pattern + off);
        if (!text[off])
            return false;
        int tw = DbcsCharLength(text + off);
        if (pw != tw)
            return false;
        off += pw;
    }
    return true;
}

// lstrcmpi for the names: letters without regard to case, bytes otherwise.
int CompareNoCase(const std::string& a, const std::string& b) {
    return DbcsCompareNoCase(a.c_str(), b.c_str());
}

// The locale-blind comparison of the search: true when equal.
bool SearchEqual(const std::string& a, const std::string& b, bool caseMatters) {
    const char* p = a.c_str();
    const char* q = b.c_str();
    const char* pe = p + a.size();
    const char* qe = q + b.size();
    while (p < pe && q < qe) {
        // A lead byte with nothing after it counts as a single byte. DBFindText can produce one
        // when it cuts the normalized text to the pattern's length.
        int lp = (IsDBCSLeadByte(BYTE(*p)) && p + 1 < pe) ? 2 : 1;
        int lq = (IsDBCSLeadByte(BYTE(*q)) && q + 1 < qe) ? 2 : 1;
        if (SearchKey(p, lp, caseMatters) != SearchKey(q, lq, caseMatters))
            return false;
        p += lp;
        q += lq;
    }
    return p == pe && q == qe;
}
} // namespace

// Copies the nine pointers, not the data: the arrays behind them must live as long as the
// registration is in use.
void DBRegisterConversionTables(const DBConversionBlock& block) {
    RegisteredTables() = block;
}

const DBConversionBlock& DBDefaultConversionTables() {
    static const DBConversionBlock block = [] {
        // Voiced katakana and their hiragana twins, in code-page bytes.
        static const char* katakana[] = {
            "\x83\x4b", "\x83\x4d", "\x83\x4f", "\x83\x51", "\x83\x53", // ga gi gu ge go
            "\x83\x55", "\x83\x57", "\x83\x59", "\x83\x5b", "\x83\x5d", // za .. zo
            "\x83\x5f", "\x83\x61", "\x83\x64", "\x83\x66", "\x83\x68", // da .. do
            "\x83\x6f", "\x83\x72", "\x83\x75", "\x83\x78", "\x83\x7b", // ba .. bo
            "\x83\x70", "\x83\x73", "\x83\x76", "\x83\x79", "\x83\x7c", // pa .. po
            "\x83\x94"};                                                // vu
        static const char* hiragana[] = {"\x82\xaa", "\x82\xac", "\x82\xae", "\x82\xb0", "\x82\xb2",
                                         "\x82\xb4", "\x82\xb6", "\x82\xb8", "\x82\xba", "\x82\xbc",
                                         "\x82\xbe", "\x82\xc0", "\x82\xc3", "\x82\xc5", "\x82\xc7",
                                         "\x82\xce", "\x82\xd1", "\x82\xd4", "\x82\xd7", "\x82\xda",
                                         "\x82\xcf", "\x82\xd2", "\x82\xd5", "\x82\xd8", "\x82\xdb",
                                         "\x82\xa4"}; // hiragana u stands in for the twin of vu
        constexpr int n = 26;
        // The arrays are static because the block holds bare pointers to them after this
        // initializer has returned. They are filled once, on the first call.
        static BYTE t0[n + 1];
        static WORD t2[n + 1], t3[n + 1], t7[n + 1];
        static BYTE t4[3] = {0xDE, 0xDF, 0};
        static WORD t6[2] = {1, 2};
        static BYTE t8[2 * n];
        // Two zero bytes also make one zero 16-bit unit, the size in which Entry reads tables 1
        // and 5.
        static BYTE empty[2] = {0, 0};
        for (int i = 0; i < n; ++i) {
            t0[i] = BYTE(i + 1);
            t2[i] = LE(katakana[i]);
            // The last entry is left without a twin, since plain hiragana u would otherwise be
            // searched as vu. 0xFFFF matches no character because 0xFF is not a lead byte.
            t7[i] = i == n - 1 ? 0xFFFF : LE(hiragana[i]);
            // Entries 20 to 24 are pa to po and take the semi-voiced mark; the others, vu
            // included, take the voiced one.
            t3[i] = (i >= 20 && i < 25) ? 2 : 1;
            // The search pair for ga is B6 DE, for pa CA DF.
            t8[2 * i] = BYTE(HalfWidthOfUnicode(ToUnicode(katakana[i], 2)));
            t8[2 * i + 1] = t3[i] == 2 ? 0xDF : 0xDE;
        }
        t0[n] = 0;
        t2[n] = t3[n] = t7[n] = 0;
        DBConversionBlock b;
        b.entries[0] = t0;
        b.entries[1] = empty;
        b.entries[2] = t2;
        b.entries[3] = t3;
        b.entries[4] = t4;
        b.entries[5] = empty;
        b.entries[6] = t6;
        b.entries[7] = t7;
        b.entries[8] = t8;
        return b;
    }();
    return block;
}

WORD DBConversionEntry(int table, int index) {
    return ConversionTables().Entry(table, index);
}

// The result is either one byte below 0x100 or the character unchanged, so callers detect a
// missing half-width form by comparing with the input. Full-width A, bytes 82 60, comes in as
// 0x6082 and gives 0x41.
WORD DBHalfWidthChar(WORD character) {
    char bytes[2] = {char(character & 0xFF), char(character >> 8)};
    if (!IsDBCSLeadByte(BYTE(bytes[0])))
        return character;
    unsigned u = ToUnicode(bytes, 2);
    BYTE h = u ? HalfWidthOfUnicode(u) : 0;
    return h ? WORD(h) : character;
}

// Normalizes the pattern once, then at each start takes just as much of the text as fits the
// pattern's normalized length and compares the two. An empty text gives null, even for an empty
// pattern.
const char* CompareNames(const char* text, const char* pattern, int options, int* consumed,
                         int* position, int* end) {
    if (!text || !pattern)
        return nullptr;
    const ConversionTables tables;
    Normalized np = Normalize(tables, pattern, -1, false);
    int L = int(np.text.size());
    int P = int(std::strlen(pattern));
    if (!*text)
        return nullptr;
    for (const char* p = text; *p; p = CharNext(p)) {
        if (options & DBCMP_WIDTH) {
            // The rest of the text only gets shorter from here, so no later start can hold the
            // pattern's bytes.
            if (int(std::strlen(p)) < P)
                return nullptr;
            if (!SameWidths(p, pattern, P))
                continue;
        }
        // The three outputs are written for each start that gets this far, not just for a match.
        // After a null result they hold the last try, or stay untouched if there was none.
        if (position)
            *position = int(p - text);
        // Full-width AB takes 4 bytes and normalizes to 2. In the text xAB the start at offset 1
        // then gives AB, with consumed 2, position 1 and end 1.
        Normalized nt = Normalize(tables, p, L, false);
        if (consumed)
            *consumed = nt.consumed;
        if (end)
            *end = nt.end ? 1 : 0;
        bool equal =
            (options & DBCMP_CASE) ? nt.text == np.text : CompareNoCase(nt.text, np.text) == 0;
        if (!equal)
            continue;
        // Under DBCMP_WIDTH the match must also cover exactly as many source bytes as the pattern
        // has.
        if (!(options & DBCMP_WIDTH) || nt.consumed == P)
            return p;
    }
    return nullptr;
}

const char* DBFindText(const char* text, const char* pattern, int options, int* consumed,
                       int* position, int* end) {
    if (!text || !pattern)
        return nullptr;
    const ConversionTables tables;
    Normalized np = Normalize(tables, pattern, -1, true);
    size_t L = np.text.size();
    int P = int(std::strlen(pattern));
    for (const char* p = text; *p; p = CharNext(p)) {
        if (options & DBCMP_WIDTH) {
            if (int(std::strlen(p)) < P)
                return nullptr;
            if (!SameWidths(p, pattern, P))
                continue;
        }
        if (position)
            *position = int(p - text);
        // Unlike CompareNames this normalizes the whole rest and cuts it afterwards, so the cut
        // may fall inside a character's form: ka (B6) is found in ga (B6 DE), where CompareNames
        // finds nothing.
        Normalized nt = Normalize(tables, p, -1, true);
        // The flag is only ever set here, never cleared, so the caller has to preset it.
        if (end && nt.text.size() == L)
            *end = 1;
        if (nt.text.size() < L)
            continue;
        if (!SearchEqual(np.text, nt.text.substr(0, L), (options & DBCMP_CASE) != 0))
            continue;
        // The map counts the whole source character even when the cut falls inside its form: ka
        // found in full-width ga uses 2 bytes. An empty pattern uses none.
        int used = L ? nt.sourceEnd[L - 1] : 0;
        if (consumed)
            *consumed = used;
        if (!(options & DBCMP_WIDTH) || used == P)
            return p;
    }
    return nullptr;
}

int DBNamesDiffer(const char* a, const char* b) {
    int consumed = 0, position = 0, end = 0;
    // A hit alone is not enough, since CompareNames also accepts a prefix or a later start. Name1
    // against Name matches at the start but consumes 4 of 5 bytes, so the names differ. Two empty
    // names differ too, because an empty text has no match.
    const char* hit = CompareNames(a, b, 0, &consumed, &position, &end);
    return (hit == a && consumed == int(std::strlen(a))) ? 0 : 1;
}

std::string DBNameKey(const char* name) {
    if (!name)
        return {};
    // The normalised text, letters folded as the names' comparison folds them.
    std::string key = Normalize(ConversionTables(), name, -1, false).text;
    // Double-byte characters are stepped over whole, as their second byte can fall in the range A
    // to Z and would be changed into another character.
    for (size_t i = 0; i < key.size(); ++i) {
        const unsigned char c = (unsigned char)key[i];
        if (IsDBCSLeadByte(c) && i + 1 < key.size())
            ++i;
        else if (c >= 'A' && c <= 'Z')
            key[i] = char(c - 'A' + 'a');
    }
    return key;
}

CString TruncateDBCS(int maxBytes, const CString& text) {
    if (text.GetLength() <= maxBytes)
        return text;
    // Reached only when the text is too long. A negative limit counts as 0.
    return text.Left(DbcsSafeLength(text.c_str(), text.GetLength(), maxBytes < 0 ? 0 : maxBytes));
}

// Gives the byte offset of the last character's first byte, counted from 1, and 0 for an empty
// text. A followed by one double-byte character gives 2, not 3.
int LastCharIndexDBCS(const CString& text) {
    if (text.IsEmpty())
        return 0;
    const char* s = text.c_str();
    const char* last = s;
    for (const char* p = s; *p; p = CharNext(p))
        last = p;
    return int(last - s) + 1;
}

// Turns each backslash-n pair outside square brackets into the bytes 0A 0D. Two bytes replace two,
// so the length and all later offsets stay as they are.
CString DBMarkTemplateLineBreaks(const CString& templ) {
    std::string s = templ.str();
    int depth = 0;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = (unsigned char)s[i];
        // The second byte of a double-byte character can equal a backslash or a bracket, so it
        // must not reach the tests below.
        if (IsDBCSLeadByte(c) && i + 1 < s.size()) {
            i += 2;
            continue;
        }
        if (c == '[')
            ++depth;
        else if (c == ']')
            --depth;
        else if (depth == 0 && c == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
            s[i] = 0x0A;
            s[i + 1] = 0x0D;
            i += 2;
            continue;
        }
        ++i;
    }
    return CString(s);
}

// Replaces characters one for one, then drops leading blanks: a blank followed by a.b[1] becomes
// a_b(1). A name of blanks alone comes back empty, which the caller has to expect.
CString DBMakeValidName(const CString& name) {
    std::string out;
    const std::string& s = name.str();
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = (unsigned char)s[i];
        if (IsDBCSLeadByte(c)) {
            if (i + 1 < s.size()) {
                out += s[i];
                out += s[i + 1];
                ++i;
            }
            continue; // a lead byte at the end is dropped
        }
        if (c == '!' || c == '.' || c == '`' || c < 0x20)
            out += '_';
        else if (c == '[')
            out += '(';
        else if (c == ']')
            out += ')';
        else
            out += char(c);
    }
    size_t first = out.find_first_not_of(' ');
    return CString(first == std::string::npos ? std::string() : out.substr(first));
}

CString DBMakeUniqueQueryName(const CString& base, CDaoDatabase* database) {
    CString candidate = base;
    int counter = 1;
    bool clash = true;
    while (clash) {
        clash = false;
        int n = database->GetQueryDefCount();
        // The scan starts over with each new candidate, since that one may clash with a query
        // already passed. With Q and Q1 present, base Q ends as Q2. Names that differ only in
        // letter case or width clash as well.
        for (int i = 0; i < n; ++i) {
            CDaoQueryDefInfo info;
            database->GetQueryDefInfo(i, info, AFX_DAO_PRIMARY_INFO);
            if (!DBNamesDiffer(info.m_strName, candidate)) {
                candidate.Format("%s%d", base.c_str(), counter++);
                clash = true;
                break;
            }
        }
    }
    return candidate;
}

// ---- CStringToken ----

CStringToken::CStringToken() : m_tokens(kSlots) {}

BOOL CStringToken::Split(const char* separator, int maxSplits) {
    // Position and last index are reset before the checks, so after a FALSE result IsEnd holds and
    // tokens of an earlier split cannot be read.
    m_pSeparator = separator;
    m_bSplit = TRUE;
    m_nCurrent = -1;
    m_nLast = -1;
    if (maxSplits == -1)
        maxSplits = 1000;
    if (m_strSource.IsEmpty() || !separator || !*separator)
        return FALSE;
    char sep = *separator;
    // Never more cuts than slots: the last slot keeps the rest.
    if (maxSplits > kSlots - 1)
        maxSplits = kSlots - 1;
    CString rest = m_strSource;
    int cut = 0;
    int pos;
    // With a limit of 1, a,b,c splits into a and b,c. Neighbouring separators give empty tokens,
    // and a source without the separator gives one token.
    while (cut < maxSplits && (pos = rest.Find(sep)) >= 0) {
        m_tokens[size_t(cut)] = rest.Left(pos);
        rest = rest.Mid(pos + 1);
        ++cut;
    }
    m_tokens[size_t(cut)] = rest;
    m_nCurrent = 0;
    m_nLast = cut;
    return TRUE;
}

// Mode 0 goes to the first token, 1 to the given index, 2 to the last; other modes leave the
// position alone and still return TRUE. A refused index does not move it either.
BOOL CStringToken::Seek(int mode, int index) {
    switch (mode) {
    case 0:
        m_nCurrent = 0;
        return TRUE;
    case 1:
        if (index < 0 || index > m_nLast)
            return FALSE;
        m_nCurrent = index;
        return TRUE;
    case 2:
        m_nCurrent = m_nLast;
        return TRUE;
    default:
        return TRUE;
    }
}

// An empty result may be an empty token or the end, so loops should ask IsEnd first.
CString CStringToken::GetNext() {
    if (IsEnd())
        return CString();
    return m_tokens[size_t(m_nCurrent++)];
}

BOOL CStringToken::IsEnd() const {
    return m_nLast < 0 || m_nCurrent < 0 || m_nCurrent > m_nLast;
}

// ---- CCsvLine ----

CCsvLine::CCsvLine(int capacity) {
    Resize(capacity);
}

// Discards all fields, so references from FieldRef do not survive it.
void CCsvLine::Resize(int capacity) {
    m_nCapacity = capacity < 0 ? 0 : capacity;
    m_fields.assign(size_t(m_nCapacity), CString());
    m_nFound = 0;
}

void CCsvLine::Clear() {
    // Fields past the last record's count are empty already.
    for (int i = 0; i < m_nFound && i < m_nCapacity; ++i)
        m_fields[size_t(i)].Empty();
    m_nFound = 0;
    m_nCut = 0;
}

// Reads fields until the line ends or the capacity is reached; anything beyond the last slot is
// ignored. An empty line gives one empty field, a null line none.
void CCsvLine::Parse(const char* line) {
    Clear();
    if (!line || m_nCapacity == 0)
        return;
    const char* p = line;
    const char sep = m_separator;
    for (;;) {
        // Written in place: the field's storage from earlier records is reused.
        std::string& field = m_fields[size_t(m_nFound)].str();
        field.clear();
        // Counts the bytes the field asks for, which may run past the 255 that are stored; the
        // difference reveals a cut at the end.
        int length = 0;
        bool cut = false;
        bool quoted = false;
        if (*p == '"') {
            quoted = true;
            ++p;
        }
        while (*p) {
            if (!quoted && *p == sep)
                break;
            // A run of plain single-byte characters goes in at once, as far
            // as the 255 bytes reach; the rest of it is cut.
            const char* run = p;
            while (*run && BYTE(*run) < 0x80 && *run != sep && *run != '"')
                ++run;
            if (run != p) {
                const int n = int(run - p);
                const int room = length < 255 ? 255 - length : 0;
                const int take = n < room ? n : room;
                field.append(p, size_t(take));
                length += take;
                cut = cut || take < n;
                p = run;
                continue;
            }
            // A doubled quote stands for one, in unquoted fields too. It must be tested before the
            // lone quote, which would otherwise end the quoting early.
            if (p[0] == '"' && p[1] == '"') {
                if (length < 255)
                    field += '"';
                ++length;
                p += 2;
                continue;
            }
            if (quoted && *p == '"') {
                // A lone quote ends the quoting; it is kept unless the field ends here.
                quoted = false;
                // In "ab"c the second quote is followed by c, so it is kept as text and the field
                // becomes ab"c. From there on a separator ends the field.
                if (p[1] == sep || p[1] == 0) {
                    ++p;
                    continue;
                }
            }
            if (length >= 255) {
                cut = true;
                ++p;
                continue;
            } // the rest of an over-long field
            int n = DbcsCharLength(p);
            if (n == 2) {
                // A double-byte character that would reach past byte 255 is dropped whole. At
                // length 254 the count becomes 256 while 254 bytes are stored, which marks the
                // field as cut.
                if (length + 2 <= 255)
                    field.append(p, 2);
                length += 2;
            } else {
                field += *p;
                ++length;
            }
            p += n;
        }
        if (cut || length > int(field.size()))
            ++m_nCut;
        ++m_nFound;
        if (m_nFound >= m_nCapacity || !*p)
            break;
        ++p; // the separator
        // A separator at the very end opens no further field: a,b, gives two fields.
        if (!*p)
            break;
    }
}

CString CCsvLine::GetField(int index) const {
    if (index < 0 || index >= m_nCapacity)
        return CString();
    return m_fields[size_t(index)];
}

// The reference is good until the next Parse, Clear or Resize changes the fields.
const CString& CCsvLine::FieldRef(int index) const {
    static const CString empty;
    if (index < 0 || index >= m_nCapacity)
        return empty;
    return m_fields[size_t(index)];
}

BOOL CCsvLine::IsNumeric(int index) const {
    if (index < 0 || index >= m_nCapacity)
        return FALSE;
    const CString& f = m_fields[size_t(index)];
    // An empty field counts as numeric, whereas an index outside the capacity does not.
    if (f.IsEmpty())
        return TRUE;
    COleVariant v;
    if (!DBChangeVariantType(dbCurrency, f, v))
        return FALSE;
    return !DBValueToText(v, nullptr).IsEmpty();
}

CString DBCountUpName(const CString& base, int maxBytes,
                      const std::function<bool(const CString&)>& taken) {
    // The base is a prefix and a trailing run of digits.
    CString prefix;
    std::string digits;
    for (const char* p = base.c_str(); *p;) {
        const char* next = CharNext(p);
        // Only single-byte digits count. Any other character moves the digits collected so far
        // into the prefix, so just the trailing run is left at the end.
        if (next - p == 1 && *p >= '0' && *p <= '9') {
            digits += *p;
        } else {
            prefix += CString(digits);
            digits.clear();
            prefix += CString(p, int(next - p));
        }
        p = next;
    }
    // At most ten digits are counted up and the ones before them join the prefix, so the
    // conversion below cannot overflow.
    if (digits.size() > 10) {
        prefix += CString(digits.substr(0, digits.size() - 10));
        digits.erase(0, digits.size() - 10);
    }
    // Both sides have ten digits, so comparing them as text orders them as numbers. A larger run
    // restarts from zeros, and the next candidate ends in 0000000001.
    if (digits.size() == 10 && digits > "4294967295")
        digits = "0000000000";
    unsigned long long n = digits.empty() ? 0 : std::stoull(digits);
    size_t width = digits.empty() ? 1 : digits.size();
    CString candidate = base;
    // The base itself is tried first and returned unchanged when free. The length is tested before
    // taken is asked, so the caller must check the length of the result.
    while (candidate.GetLength() <= maxBytes && taken(candidate)) {
        ++n;
        std::string number = std::to_string(n);
        // The width grows with the number: a99 has width 2, 100 needs 3, and the next candidate is
        // a100. For a007 the zeros are kept and a008 follows.
        if (number.size() > width)
            ++width;
        candidate = prefix + CString(std::string(width - number.size(), '0') + number);
    }
    return candidate;
}
