/*
 * Looks up Japanese addresses through a loaded postal library and turns them into customer barcode
 * bars. Attach opens one search context, and searches and selections work on it, so the level
 * accessors show the state left by the latest call. For a barcode, MakeCustomerData lets
 * FindPostalCode shorten the address until a search settles on a postal code, then appends the
 * number taken from the remaining text; EncodeCustomerBars packs such data into bars. Texts are
 * CP932 bytes, so scans move by whole characters and positions are byte offsets.
 */
#include "graphics/barcode/bcdaddress.h"

#include "platform/core/codepage.h"
#include "platform/core/dbcs.h"
#include "platform/core/paths.h"
#include "platform/ipc/shared_library.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kDefaultLibrary = "zvpostal.dll";
constexpr const char* kDefaultData = "zvpostal.dat";

CString J(const char* utf8) {
    return CString(Utf8ToCp932(utf8));
}

// The words and lists the conversion uses, in CP932, made once.
struct Words {
    CString open = J("（"), close = J("）");
    // Both digit widths and both hyphens, because IsNumberInRange uses this set to find where a
    // number such as "12-3" begins and ends.
    CString digitMap = J("０１２３４５６７８９－") + "0123456789-";
    // Double-byte characters only, since CutBeforeNumerals steps back two bytes at a time.
    CString numeralMap = J("０１２３４５６７８９〇一二三四五六七八九十壱弐参百伍千万拾萬");
    // The order is fixed: ConvertKanjiNumerals uses a character's place in this string as the
    // index into its kDigit table, so the two must change together.
    CString kanji = J("〇一二三四五六七八九十壱弐参百伍千万拾萬");
    std::vector<CString> addressWords;
    std::vector<CString> numeralFollowers;
    std::vector<CString> directions;
    CString chome = J("丁目"), banchi = J("番地"), go = J("号"), oaza = J("大字");
    CString chomeCond = J("（丁目）"), banchiCond = J("（番地）"), oazaCond = J("（大字）");
    CString banchiClose = J("番地）"), goClose = J("号）"), chiwari = J("地割");
    CString otherBuildings = J("（次のビルを除く）"), others = J("（その他）");
    CString plantGrounds = J("（東京電力福島第二原子力発電所構内）");
    CString plant = J("東京電力福島第二原子力");
    CString kyotoPref = J("京都府"), kyotoCity = J("京都市"), ward = J("区");
    CString fullHyphen = J("－");
    Words() {
        for (const char* w : {"地割", "丁目", "丁", "番地", "番", "号", "線", "の", "ノ"})
            addressWords.push_back(J(w));
        // These are tested as prefixes, so "丁" also covers "丁目" and "番" also covers "番地".
        for (const char* w : {"丁", "番", "号", "線", "の", "ノ", "地割"})
            numeralFollowers.push_back(J(w));
        for (const char* w : {"橋東４丁目", "東入", "西入", "上る", "下る"})
            directions.push_back(J(w));
    }
};

// The words are built on the first call, not during static initialization, and stay unchanged
// afterwards.
const Words& W() {
    static const Words words;
    return words;
}

int CharLen(const CString& s, int i) {
    return DbcsCharLength(s.c_str() + i);
}

// Finds `sub` in `s` at a character boundary (a trail byte and the next lead byte
// never make a match).
int FindText(const CString& s, const CString& sub, int start = 0) {
    // Without this test an empty text would match at offset 0, as comparing zero bytes succeeds.
    if (sub.IsEmpty())
        return -1;
    const int n = s.GetLength(), m = sub.GetLength();
    // The walk starts at 0 even for a later `start`, because character boundaries are known only
    // when counted from the beginning.
    for (int i = 0; i + m <= n; i += CharLen(s, i))
        if (i >= start && std::memcmp(s.c_str() + i, sub.c_str(), size_t(m)) == 0)
            return i;
    return -1;
}

// An empty prefix gives true; FindPostalCode relies on this while nothing has been cut from the
// address yet.
bool StartsWith(const CString& s, const CString& prefix) {
    return s.GetLength() >= prefix.GetLength() &&
           std::memcmp(s.c_str(), prefix.c_str(), size_t(prefix.GetLength())) == 0;
}

// True when the character at `i` of `s` is one of the characters of `set`.
int InSet(const CString& s, int i, const CString& set) {
    // The result is the character's length in bytes, or 0 when it is absent, so callers can use it
    // as a truth value. Lengths are compared first, so that a single byte cannot match half of a
    // double-byte character.
    const int n = CharLen(s, i);
    for (int k = 0; k < set.GetLength(); k += CharLen(set, k))
        if (CharLen(set, k) == n && std::memcmp(set.c_str() + k, s.c_str() + i, size_t(n)) == 0)
            return n;
    return 0;
}

CString CutBeforeParen(const char* name) {
    CString s(name);
    // Only the full-width parenthesis counts. A name that begins with one gives an empty text.
    const int at = FindText(s, W().open);
    return at < 0 ? s : s.Left(at);
}

// The text without its first and last characters.
CString Inner(const CString& s) {
    if (s.IsEmpty())
        return s;
    const int first = CharLen(s, 0);
    const char* last = CharPrev(s.c_str(), s.c_str() + s.GetLength());
    const int end = int(last - s.c_str());
    // For "（次）", six bytes long, first is 2 and end is 4, which leaves the two bytes of "次". A
    // text of one character has end 0 and gives an empty result.
    return end > first ? s.Mid(first, end - first) : CString();
}

CString DataPath() {
    CString name;
    if (!name.LoadString(IDS_BCD_POSTAL_DATA) || name.IsEmpty())
        name = kDefaultData;
    return CString(NativePath((GetProgramFolder() + name).c_str()));
}

// The bars of the customer barcode's characters, by check value (0-9, "-", CC1-CC8).
constexpr BYTE kBars[19][3] = {{1, 4, 4}, {1, 1, 4}, {1, 3, 2}, {3, 1, 2}, {1, 2, 3},
                               {1, 4, 1}, {3, 2, 1}, {2, 1, 3}, {2, 3, 1}, {4, 1, 1},
                               {4, 1, 4}, {3, 2, 4}, {3, 4, 2}, {2, 3, 4}, {4, 3, 2},
                               {2, 4, 3}, {4, 2, 3}, {4, 4, 1}, {1, 1, 1}};
// Indexes into kBars. A letter takes kCC1, kCC1 + 1 or kCC1 + 2 followed by a digit; kCC4 fills
// unused places.
constexpr int kHyphen = 10, kCC1 = 11, kCC4 = 14;

} // namespace

CString PostalLibraryName() {
    CString name;
    if (!name.LoadString(IDS_BCD_POSTAL_LIBRARY) || name.IsEmpty())
        name = kDefaultLibrary;
    return name;
}

// Detach calls the library's close function. The module is only borrowed, so it must still be
// loaded when this object is destroyed.
CBcdAddressSearch::~CBcdAddressSearch() {
    Detach();
}

void CBcdAddressSearch::Attach(zv::ipc::SharedLibrary* lib) {
    Attach(lib, DataPath());
}

void CBcdAddressSearch::Attach(zv::ipc::SharedLibrary* lib, const CString& dataPath) {
    // The old context has to be closed before the entry points below are overwritten, since it
    // belongs to the old library.
    Detach();
    if (!lib)
        return;
    // The module is set before the checks, so a failed Attach leaves it set with no context.
    // IsOpen therefore tests both.
    module = lib;
    open = reinterpret_cast<ZipDBEntryPoint>(lib->Symbol("ZipDB_Open"));
    search = reinterpret_cast<ZipDBEntryPoint>(lib->Symbol("ZipDB_Search"));
    close = reinterpret_cast<ZipDBEntryPoint>(lib->Symbol("ZipDB_Close"));
    if (!open || !search || !close)
        return;
    // A path that does not fit the context's field is refused, never cut.
    if (dataPath.IsEmpty() || dataPath.GetLength() >= kZipDBPathSize)
        return;
    auto ctx = std::make_unique<ZipDBContext>();
    // The zeroes also supply the path's end byte, because the length was checked to be less than
    // the field's size.
    std::memset(ctx.get(), 0, sizeof *ctx);
    ctx->pathLength = uint8_t(dataPath.GetLength());
    std::memcpy(ctx->path, dataPath.c_str(), size_t(dataPath.GetLength()));
    open(ctx.get());
    // Only a context that opened is kept, so Detach never calls close for one that failed; that
    // one is simply freed here.
    if (ctx->openStatus == 0)
        context = std::move(ctx);
}

// Close must run before the context's memory is freed. A second call returns at once because the
// module is already null.
void CBcdAddressSearch::Detach() {
    if (!module)
        return;
    if (context && close)
        close(context.get());
    context.reset();
    module = nullptr;
}

// Sorts a key by its form: 3 for a short code ("123", "12345", "123-45"), 7 for a full one
// ("1234567", "123-4567"), and 0 for anything else, which Search treats as an address.
int CBcdAddressSearch::ClassifyKey(const CString& key) {
    const int n = key.GetLength();
    auto digits = [&](int skip) {
        for (int i = 0; i < n; ++i)
            if (i != skip && (key[i] < '0' || key[i] > '9'))
                return false;
        return true;
    };
    if ((n == 3 || n == 5 || n == 7) && digits(-1))
        return n == 7 ? 7 : 3;
    if ((n == 6 || n == 8) && key[3] == '-' && digits(3))
        return n == 6 ? 3 : 7;
    return 0;
}

// Runs the library on the keys already in the context. A hit leaves searchOption at 2, the value
// SelectLevel also uses, so a search for a new key must set it back to 1 first.
BOOL CBcdAddressSearch::SearchContext() {
    search(context.get());
    if (context->result == ZIPDB_FOUND) {
        context->searchOption = 2;
        return TRUE;
    }
    return FALSE;
}

// Fills either the code key or the address key and clears the other, so nothing of an earlier
// search is left in the context. With an empty key both lengths stay zero and the library is still
// called.
BOOL CBcdAddressSearch::Search(const CString& key, BOOL showMessages) {
    UINT message = 0;
    if (!IsOpen()) {
        message = IDS_BCD_POSTAL_CLOSED;
    } else {
        ZipDBContext& c = *context;
        c.option263 = 1;
        c.searchOption = 1;
        c.option265 = 1;
        c.codeKind = 2;
        c.codeKeyLength = 0;
        std::memset(c.codeKey, 0, sizeof c.codeKey);
        c.addressKeyLength = 0;
        // Clearing the whole field also ends the text: a key is shorter than the field, and
        // RetryWithStreetDirections reads it back as a string.
        std::memset(c.addressKey, 0, sizeof c.addressKey);
        const int kind = ClassifyKey(key);
        bool fits = true;
        if (!key.IsEmpty()) {
            if (kind == 3)
                c.codeKind = 1;
            if (kind == 3 || kind == 7) {
                c.codeKeyLength = uint8_t(key.GetLength());
                std::memcpy(c.codeKey, key.c_str(), size_t(key.GetLength()));
            } else if (key.GetLength() < kZipDBAddressKeySize) {
                c.addressKeyLength = uint8_t(key.GetLength());
                std::memcpy(c.addressKey, key.c_str(), size_t(key.GetLength()));
            } else {
                // An address longer than the key's field is refused, never cut.
                fits = false;
            }
        }
        if (!fits) {
            message = IDS_BCD_POSTAL_FAILED;
        } else if (!SearchContext()) {
            const uint16_t result = c.result;
            if (result == ZIPDB_NOT_FOUND) {
                // The retry takes its text from addressKey, which is filled only when the key is
                // not a postal code, so it is tried only for kind 0.
                if (kind != 0 || !RetryWithStreetDirections())
                    message = IDS_BCD_POSTAL_NOT_FOUND;
            } else if (result == ZIPDB_BAD_KEY) {
                message = IDS_BCD_POSTAL_FAILED;
            } else {
                message = IDS_BCD_POSTAL_ERROR;
            }
        }
    }
    if (message) {
        if (showMessages)
            ShowMessage(message);
        return FALSE;
    }
    return TRUE;
}

// Retries a Kyoto address whose street directions stand in another order than in the data. It
// takes the failed address from the context, strips prefecture, city and ward, then moves the
// front of the remainder to its end one character at a time. On failure the context holds the last
// attempt, not the original key.
BOOL CBcdAddressSearch::RetryWithStreetDirections() {
    if (!IsOpen())
        return FALSE;
    const Words& w = W();
    CString s(context->addressKey);
    if (std::none_of(w.directions.begin(), w.directions.end(),
                     [&](const CString& d) { return FindText(s, d) >= 0; }))
        return FALSE;
    CString cityWard = w.ward;
    if (FindText(s, w.kyotoPref) >= 0) {
        // The prefecture, like the city below, is accepted only at the very front; anywhere else
        // the address is given up.
        if (!StartsWith(s, w.kyotoPref))
            return FALSE;
        s = s.Mid(w.kyotoPref.GetLength());
    }
    if (FindText(s, w.kyotoCity) >= 0) {
        if (!StartsWith(s, w.kyotoCity))
            return FALSE;
        s = s.Mid(w.kyotoCity.GetLength());
        const int at = FindText(s, w.ward);
        if (at < 0)
            return FALSE;
        const int end = at + w.ward.GetLength();
        // "京都市中京区" and a street becomes cityWard "京都市中京区" with only the street left in s. The ward
        // is kept to check the hit against level 1 below.
        cityWard = w.kyotoCity + s.Left(end);
        s = s.Mid(end);
    }
    auto searchKey = [&](const CString& key) {
        if (key.IsEmpty() || key.GetLength() >= kZipDBAddressKeySize)
            return false;
        ZipDBContext& c = *context;
        c.searchOption = 1;
        c.codeKeyLength = 0;
        std::memset(c.codeKey, 0, sizeof c.codeKey);
        std::memset(c.addressKey, 0, sizeof c.addressKey);
        c.addressKeyLength = uint8_t(key.GetLength());
        std::memcpy(c.addressKey, key.c_str(), size_t(key.GetLength()));
        return SearchContext() != FALSE;
    };
    CString prefix;
    while (!s.IsEmpty()) {
        const int n = CharLen(s, 0);
        prefix += s.Left(n);
        s = s.Mid(n);
        // For a remainder "ABC" the first round searches "A" and then "BCA". The second search
        // runs only if the first hits, and the levels read below are those of the second.
        if (!searchKey(prefix) || !searchKey(s + prefix))
            continue;
        bool single = true;
        for (int l = 0; l < 4; ++l)
            single = single && LevelCount(l) == 1;
        // One entry on each level is required first, so neither LevelEntry call here can return
        // null.
        if (single && LevelEntry(3, 0)->orderFlag == 1 &&
            CString(LevelEntry(1, 0)->name) == cityWard)
            return TRUE;
    }
    return FALSE;
}

// Gives 0 for a closed search, a level outside 0 to 3 or a missing entry array. The other level
// methods rely on this and do no such checks themselves.
int CBcdAddressSearch::LevelCount(int level) const {
    if (!context || level < 0 || level > 3 || !context->levels[level].entries)
        return 0;
    return context->levels[level].count;
}

// The pointer leads into the context's current entries. Take what is needed from it before the
// next Search or SelectLevel, which may replace them.
const ZipDBEntry* CBcdAddressSearch::LevelEntry(int level, int index) const {
    if (index < 0 || index >= LevelCount(level))
        return nullptr;
    return &context->levels[level].entries[index];
}

int CBcdAddressSearch::LevelSelection(int level) const {
    return LevelCount(level) ? context->levels[level].selection : -1;
}

BOOL CBcdAddressSearch::SelectLevel(int level, int index, BOOL force) {
    if (index < 0 || index >= LevelCount(level))
        return FALSE;
    // Without force, choosing the entry that is already selected does no search. FindPostalCode
    // forces it, because it needs the lower levels filled for that entry.
    if (!force && context->levels[level].selection == index)
        return TRUE;
    context->levels[level].selection = uint16_t(index);
    context->searchOption = 2;
    search(context.get());
    return context->result == ZIPDB_FOUND;
}

void CBcdAddressSearch::ComposeAddress(const int* chosen) {
    address.Empty();
    CString code;
    auto pick = [&](int l) {
        const int n = LevelCount(l);
        const int i = chosen ? chosen[l] : 0;
        // The inner max keeps clamp's upper bound from falling below its lower one on an empty
        // level; LevelEntry then returns null. An index past the end picks the last entry.
        return LevelEntry(l, std::clamp(i, 0, std::max(n - 1, 0)));
    };
    for (int l = 0; l < 4; ++l) {
        const ZipDBEntry* e = pick(l);
        if (!e)
            break;
        if (e->orderFlag == 1) {
            // An entry with this flag reverses the usual order: the level 3 name is written before
            // the level 2 name. The code then comes from level 3 if it has an entry, otherwise
            // from the flagged entry.
            const ZipDBEntry* e3 = pick(3);
            const ZipDBEntry* e2 = pick(2);
            if (e3)
                address += CutBeforeParen(e3->name);
            if (e2)
                address += CutBeforeParen(e2->name);
            code = e3 ? CString(e3->code) : CString(e->code);
            break;
        }
        if (e->kind == 0)
            address += CutBeforeParen(e->name);
        // The code is taken from the deepest level that has entries, so the walk ends at level 3
        // or where the next level is empty.
        if (l == 3 || LevelCount(l + 1) == 0) {
            code = e->code;
            break;
        }
    }
    postalCode = code;
}

BOOL CBcdAddressSearch::HasPostalCodeForm(const CString& data) {
    if (data.GetLength() < 7)
        return FALSE;
    // The fourth character decides the expected length. "123-456" has the minimum of seven
    // characters but is refused, as the form with a hyphen needs eight.
    const int keyLength = data[3] == '-' ? 8 : 7;
    if (ClassifyKey(data.Left(keyLength)) != 7)
        return FALSE;
    for (int i = keyLength; i < data.GetLength(); ++i) {
        const char ch = data[i];
        if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
              ch == '-'))
            return FALSE;
    }
    return TRUE;
}

// Works in two phases. The first cuts characters off the end until a search gives usable levels
// and sets L, the level that supplies the code. The second compares the address with the names of
// levels 0 to L to choose the entry on that level. It returns 0 or a message id; on success `addr`
// holds only the matched front part.
int CBcdAddressSearch::FindPostalCode(CString* addr, CString* code) {
    const Words& w = W();
    const CString full = *addr;
    if (addr->IsEmpty())
        return IDS_BCD_ADDRESS_NOT_FOUND;
    int L = -1;
    while (L < 0) {
        if (Search(*addr, FALSE)) {
            int lead = 0;
            // Counts how many of the levels 0 to 2 hold exactly one entry, starting from the top;
            // 3 means the place is settled down to level 2.
            while (lead < 3 && LevelCount(lead) == 1)
                ++lead;
            const CString cut = full.Mid(addr->GetLength());
            if (lead == 3) {
                if (LevelCount(3) == 0) {
                    L = 2;
                } else {
                    const CString name0 = LevelEntry(3, 0)->name;
                    // A single level 3 entry is accepted only if its name goes on with the text
                    // that was cut off. Before any cut that text is empty and the test passes.
                    if (StartsWith(name0, w.open) || (LevelCount(3) == 1 && StartsWith(name0, cut)))
                        L = 3;
                }
            } else if (lead == 2) {
                const int n2 = LevelCount(2);
                if (LevelEntry(2, 0)->kind == 1) {
                    L = 2;
                } else if (n2 == 2) {
                    // Tries both level 2 entries. One with several level 3 entries is taken; one
                    // with a single entry is taken only if that name, without its parentheses,
                    // occurs in the full address.
                    for (int i = 0; i < 2 && L < 0; ++i) {
                        SelectLevel(2, i, TRUE);
                        const int n3 = LevelCount(3);
                        if (n3 > 1) {
                            L = 3;
                        } else if (n3 == 1) {
                            CString name = LevelEntry(3, 0)->name;
                            if (FindText(name, w.open) >= 0)
                                name = Inner(name);
                            if (FindText(full, name) >= 0) {
                                L = 3;
                            } else if (i == 1) {
                                // The second entry did not fit either, so the first is selected
                                // again to make the context agree with L = 2 and the default
                                // choice 0.
                                SelectLevel(2, 0, TRUE);
                                L = 2;
                            }
                        }
                    }
                } else if (n2 > 0) {
                    for (int i = 0; i < n2 && L < 0; ++i) {
                        SelectLevel(2, i, TRUE);
                        if (LevelCount(3) > 0)
                            L = 3;
                    }
                }
            }
        }
        if (L >= 0)
            break;
        // Shorten by one character and search again.
        const char* last = CharPrev(addr->c_str(), addr->c_str() + addr->GetLength());
        *addr = addr->Left(int(last - addr->c_str()));
        // Each round removes one character, so the loop ends here at the latest.
        if (addr->IsEmpty())
            return IDS_BCD_ADDRESS_NOT_FOUND;
    }
    int chosen = 0;
    bool plain = true;
    CString rest = *addr;
    const CString cut = full.Mid(addr->GetLength());
    for (int i = 0; i <= L; ++i) {
        const ZipDBEntry* first = LevelEntry(i, 0);
        const CString name = first ? CString(first->name) : CString();
        if (!name.IsEmpty() && StartsWith(rest, name)) {
            rest = rest.Mid(name.GetLength());
            continue;
        }
        // A written address may leave out the level 0 name, so a mismatch there does not stop the
        // walk. At a deeper level the first mismatch picks the entry and ends it.
        if (i == 0)
            continue;
        if (i == 2 && L == 3) {
            // The level 3 name stands where the level 2 name was expected. Clearing plain keeps
            // the numeral cuts at the end from shortening this match.
            if (LevelCount(3) > 0 && StartsWith(rest, LevelEntry(3, 0)->name))
                plain = false;
        } else if (i == 2 && L == 2) {
            if (LevelEntry(2, 0)->kind == 1 && LevelCount(2) >= 2) {
                const ZipDBEntry* second = LevelEntry(2, 1);
                if (second->kind == 2) {
                    if (FindText(cut, w.banchi) >= 0)
                        chosen = 1;
                } else if (CString(second->name) == w.plantGrounds) {
                    if (FindText(full, w.plant) >= 0)
                        chosen = 1;
                }
            }
        } else if (i == 1 || i == 3) {
            const int n3 = LevelCount(3);
            // The first entry covers the area except the buildings listed after it. A building
            // named in the address is chosen; otherwise entry 0 stands.
            if (n3 > 0 && CString(LevelEntry(3, 0)->name) == w.otherBuildings) {
                for (int k = 1; k < n3; ++k) {
                    const CString building = CutBeforeParen(LevelEntry(3, k)->name);
                    if (!building.IsEmpty() && FindText(full, building) >= 0) {
                        chosen = k;
                        break;
                    }
                }
            } else if (FindText(full, w.chiwari) < 0) {
                for (int k = 0; k < n3 && StartsWith(LevelEntry(3, k)->name, w.open); ++k) {
                    const CString name = LevelEntry(3, k)->name;
                    // The "others" entry is only a fallback: the loop goes on, and a later entry
                    // whose condition matches replaces it.
                    if (name == w.others) {
                        chosen = k;
                        continue;
                    }
                    if (MatchesCondition(full, name)) {
                        chosen = k;
                        break;
                    }
                }
            }
        }
        break;
    }
    const ZipDBEntry* e = LevelEntry(L, chosen);
    if (!e || !e->hasCode)
        return IDS_BCD_ADDRESS_NOT_FOUND;
    *code = e->code;
    if (plain) {
        // Numbers before an address word are taken off the match, so that they reach the barcode:
        // "霞が関１丁目" becomes "霞が関" and MakeCustomerData finds "１丁目" in the remaining text.
        for (const CString& word : w.addressWords) {
            const int at = FindText(*addr, word);
            if (at >= 0)
                *addr = CutBeforeNumerals(*addr, at);
        }
        *addr = CutBeforeNumerals(*addr, addr->GetLength());
    }
    return 0;
}

// Cuts the text at the start of the run of numerals that ends at `position`, dropping everything
// from there on. The text comes back unchanged if no numeral stands before the position.
CString CBcdAddressSearch::CutBeforeNumerals(const CString& text, int position) {
    const CString& map = W().numeralMap;
    int p = std::clamp(position, 0, text.GetLength());
    bool passed = false;
    while (p >= 2) {
        const CString ch = text.Mid(p - 2, 2);
        if (ch.GetLength() == 2 && FindText(map, ch) >= 0) {
            p -= 2;
            passed = true;
            continue;
        }
        return passed ? text.Left(p) : text;
    }
    // The run reached the start of the text. It is returned whole, so text made only of numerals
    // is not emptied.
    return text;
}

// Reads "１２－３" as 12 and 3: digits go to major until a hyphen turns them to minor. Other
// characters are skipped, and a missing part stays 0.
void CBcdAddressSearch::ParseNumberPair(const CString& text, int* major, int* minor) {
    *major = *minor = 0;
    int* into = major;
    const CString& hyphen = W().fullHyphen;
    const CString fullZero = J("０");
    for (int i = 0; i < text.GetLength(); i += CharLen(text, i)) {
        const int n = CharLen(text, i);
        if ((n == 1 && text[i] == '-') || (n == 2 && text.Mid(i, 2) == hyphen)) {
            into = minor;
            continue;
        }
        int digit = -1;
        // The full-width digits share one lead byte and have consecutive trail bytes, so the
        // distance from "０" is the digit. Other characters with that lead byte fail the range test
        // below.
        if (n == 1 && text[i] >= '0' && text[i] <= '9')
            digit = text[i] - '0';
        else if (n == 2 && BYTE(text[i]) == BYTE(fullZero[0]))
            digit = BYTE(text[i + 1]) - BYTE(fullZero[1]);
        // The largest value still extended is 99999999, which becomes at most 999999999 and fits
        // an int. Further digits are ignored.
        if (digit >= 0 && digit <= 9 && *into < 100000000)
            *into = *into * 10 + digit;
    }
}

// Compares the number directly before `word` in the address, or at its end when `word` is empty,
// with the first two numbers of the condition. "２番地" against "（１～３番地）" gives 2 between 1 and 3, so
// it is true.
BOOL CBcdAddressSearch::IsNumberInRange(const CString& full, const CString& condition,
                                        const CString& word) {
    const CString& map = W().digitMap;
    const int p = word.IsEmpty() ? full.GetLength() : FindText(full, word);
    if (p < 0)
        return FALSE;
    int start = p;
    while (start > 0) {
        const int prev = int(CharPrev(full.c_str(), full.c_str() + start) - full.c_str());
        if (!InSet(full, prev, map))
            break;
        start = prev;
    }
    if (start == p)
        return FALSE;
    const CString number = full.Mid(start, p - start);
    auto run = [&](int from, int* end) {
        int i = from;
        while (i < condition.GetLength() && !InSet(condition, i, map))
            i += CharLen(condition, i);
        const int begin = i;
        while (i < condition.GetLength() && InSet(condition, i, map))
            i += CharLen(condition, i);
        *end = i;
        return condition.Mid(begin, i - begin);
    };
    int end = 0;
    const CString low = run(0, &end);
    const CString high = run(end, &end);
    int v[2], a[2], b[2];
    ParseNumberPair(number, &v[0], &v[1]);
    ParseNumberPair(low, &a[0], &a[1]);
    ParseNumberPair(high, &b[0], &b[1]);
    // With one number in the condition, the major parts must be equal and the minor part is a
    // lower limit: condition 1 accepts 1 and 1-5 but not 2.
    if (high.IsEmpty())
        return v[0] == a[0] && v[1] >= a[1];
    const auto pv = std::pair(v[0], v[1]), pa = std::pair(a[0], a[1]), pb = std::pair(b[0], b[1]);
    // Pairs compare by major part first, so the range 1-5 to 2-3 holds 1-9 and 2-1 but not 2-4.
    return pa <= pv && pv <= pb;
}

// Tries the forms a parenthesized entry name can take, from a bare word such as "（丁目）" through
// number ranges to plain text. The first that fits decides.
BOOL CBcdAddressSearch::MatchesCondition(const CString& full, const CString& condition) {
    const Words& w = W();
    auto has = [](const CString& s, const CString& sub) { return FindText(s, sub) >= 0; };
    if (has(condition, w.chomeCond) && has(full, w.chome))
        return TRUE;
    if (has(condition, w.banchiCond) && has(full, w.banchi))
        return TRUE;
    if (has(condition, w.oazaCond) && has(full, w.oaza))
        return TRUE;
    if (has(condition, w.banchiClose) && IsNumberInRange(full, condition, w.banchi))
        return TRUE;
    if (has(condition, w.goClose) && IsNumberInRange(full, condition, w.go))
        return TRUE;
    const int close = FindText(condition, w.close);
    if (close > 0) {
        const int prev =
            int(CharPrev(condition.c_str(), condition.c_str() + close) - condition.c_str());
        // A digit right before the closing parenthesis means a range without a unit, such as
        // "（１～３）", so the number at the end of the address is compared.
        if (InSet(condition, prev, w.digitMap) && IsNumberInRange(full, condition, CString()))
            return TRUE;
    }
    const CString inner = Inner(condition);
    return !inner.IsEmpty() && has(full, inner);
}

// Rewrites kanji numerals as ASCII digits where one of the numeralFollowers comes next: "二十三番"
// becomes "23番" and "一二三号" becomes "123号".
CString CBcdAddressSearch::ConvertKanjiNumerals(const CString& text) {
    const Words& w = W();
    CString s = text;
    int i = 0;
    while (i < s.GetLength()) {
        if (!(CharLen(s, i) == 2 && InSet(s, i, w.kanji))) {
            i += CharLen(s, i);
            continue;
        }
        int j = i;
        while (j < s.GetLength() && CharLen(s, j) == 2 && InSet(s, j, w.kanji))
            j += 2;
        const CString behind = s.Mid(j);
        // Numerals without such a word behind them may belong to a place name, as in "三田", and are
        // left alone.
        if (std::none_of(w.numeralFollowers.begin(), w.numeralFollowers.end(),
                         [&](const CString& f) { return StartsWith(behind, f); })) {
            i = j;
            continue;
        }
        long long n = 0, tens = 0, hundreds = 0, thousands = 0, myriads = 0;
        for (int k = i; k < j; k += 2) {
            const int at = FindText(w.kanji, s.Mid(k, 2)) / 2;
            // 〇一二三四五六七八九 十 壱弐参 百 伍 千 万 拾 萬
            static constexpr int kDigit[20] = {0,   1, 2, 3, 4,    5, 6,     7,      8,   9,
                                               -10, 1, 2, 3, -100, 5, -1000, -10000, -10, -10000};
            const int d = kDigit[at];
            if (d >= 0) {
                n = std::min(n * 10 + d, 99999999LL);
                continue;
            }
            // A unit with no digit before it counts once, so "百" is 100. In "千二百" thousands
            // becomes 1 and hundreds 2, which gives 1200.
            const long long unit = n == 0 ? 1 : n;
            if (d == -10)
                tens = unit;
            else if (d == -100)
                hundreds = unit;
            else if (d == -1000)
                thousands = unit;
            else
                myriads = unit;
            n = 0;
        }
        const long long value = myriads * 10000 + (thousands % 10) * 1000 + (hundreds % 10) * 100 +
                                (tens % 10) * 10 + n;
        CString digits;
        digits.Format("%lld", value);
        s = s.Left(i) + digits + s.Mid(j);
        // Digits and numerals can differ in length, so scanning resumes behind the inserted digits
        // and not at the old end.
        i += digits.GetLength();
    }
    return s;
}

// Reduces the text behind the matched address to digits, single letters and separating hyphens.
// "１丁目２番３号" becomes "1----2--3--", which collapses to "1-2-3-" and ends as "1-2-3".
CString CBcdAddressSearch::ExtractAddressNumber(const CString& text) {
    const CString converted = ConvertKanjiNumerals(text);
    // Full-width characters that have a single-byte form take it.
    std::string s;
    for (int i = 0; i < converted.GetLength();) {
        const int n = CharLen(converted, i);
        if (n == 2) {
            const QString u = Cp932ToQString(converted.str().substr(size_t(i), 2));
            const char16_t c = u.size() == 1 ? char16_t(u[0].unicode()) : 0;
            // This range lies exactly 0xFEE0 above ASCII, so "Ａ" (U+FF21) becomes 0x41. The middle
            // dot becomes a single byte that the removal step below drops, and the minus sign is
            // handled apart because it lies outside the range.
            if (c >= 0xFF01 && c <= 0xFF5E)
                s += char(c - 0xFEE0);
            else if (c == 0x3000)
                s += ' ';
            else if (c == 0x30FB)
                s += '\xA5';
            else if (c == 0x2212)
                s += '-';
            else
                s += converted.str().substr(size_t(i), 2);
        } else {
            s += converted[i];
        }
        i += n;
    }
    for (char& ch : s)
        if (ch >= 'a' && ch <= 'z')
            ch = char(ch - 'a' + 'A');
    std::erase_if(s, [](char ch) { return ch == '&' || ch == '/' || ch == '\xA5' || ch == '.'; });
    auto upper = [](char ch) { return ch >= 'A' && ch <= 'Z'; };
    auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
    std::string out;
    for (size_t i = 0; i < s.size();) {
        const char ch = s[i];
        if (digit(ch) || ch == '-') {
            out += ch;
            ++i;
        } else if (upper(ch)) {
            size_t j = i;
            while (j < s.size() && upper(s[j]))
                ++j;
            // Two or more letters in a row are treated as a word and turned into hyphens. A lone
            // letter stays, except an F after a digit, so "3F" gives "3-".
            if (j - i >= 2)
                out.append(j - i, '-');
            else if (ch == 'F' && i > 0 && digit(s[i - 1]))
                out += '-';
            else
                out += ch;
            i = j;
        } else {
            const int n = DbcsCharLength(s.c_str() + i);
            out.append(size_t(n), '-');
            i += size_t(n);
        }
    }
    std::string collapsed;
    for (char ch : out)
        if (!(ch == '-' && !collapsed.empty() && collapsed.back() == '-'))
            collapsed += ch;
    std::string result;
    for (size_t i = 0; i < collapsed.size(); ++i) {
        // A letter separates numbers by itself, so hyphens beside it are dropped: "3-B-5" becomes
        // "3B5".
        if (collapsed[i] == '-' && ((i > 0 && upper(collapsed[i - 1])) ||
                                    (i + 1 < collapsed.size() && upper(collapsed[i + 1]))))
            continue;
        result += collapsed[i];
    }
    // Runs were collapsed above, so removing one hyphen at each end is enough.
    if (!result.empty() && result.front() == '-')
        result.erase(0, 1);
    if (!result.empty() && result.back() == '-')
        result.pop_back();
    return CString(result);
}

// Writes the postal code without its hyphen followed by the address number: "123-4567" and "1-2-3"
// give "12345671-2-3". An empty `code` is looked up and filled in along with `matchedLength`;
// otherwise the caller must supply both.
BOOL CBcdAddressSearch::MakeCustomerData(CustomerBarcodeJob* job, CString* code,
                                         int* matchedLength) {
    if (!job || !job->data || !job->out || job->length < 0)
        return FALSE;
    const CString addr(job->data, job->length);
    if (code->IsEmpty()) {
        CString copy = addr;
        if (FindPostalCode(&copy, code) != 0)
            return FALSE;
        *matchedLength = copy.GetLength();
    }
    const CString& c = *code;
    // Only the form with the hyphen is accepted, because the digits are taken from fixed places
    // below.
    if (c.GetLength() != 8 || c[3] != '-' || ClassifyKey(c) != 7)
        return FALSE;
    int matched = std::clamp(*matchedLength, 0, addr.GetLength());
    const CString rest = ExtractAddressNumber(addr.Mid(matched));
    std::string out = c.Left(3).str() + c.Mid(4).str() + rest.str();
    // The text buffer holds 99 bytes and its end byte; all of it is single-byte.
    if (out.size() > 99)
        out.resize(99);
    std::memcpy(job->out, out.c_str(), out.size() + 1);
    job->count = int(out.size());
    return TRUE;
}

// Turns each character into check values, adds a check character and packs the bars. Letters in
// the caller's `data` are changed to upper case in place, even if a later character makes the call
// fail.
BOOL CBcdAddressSearch::EncodeCustomerBars(CustomerBarcodeJob* job) {
    if (!job || !job->data || !job->out || job->length < 0)
        return FALSE;
    std::vector<int> chars;
    for (int i = 0; i < job->length && chars.size() < 20; ++i) {
        char ch = job->data[i];
        if (ch >= 'a' && ch <= 'z')
            ch = char(ch - 'a' + 'A');
        job->data[i] = ch;
        if (ch >= 'A' && ch <= 'Z') {
            // Letters go in tens: B is 1, giving kCC1 and digit 1; K is 10, giving kCC1 + 1 and
            // digit 0; Z is 25, giving kCC1 + 2 and digit 5.
            const int k = (ch - 'A') / 10;
            chars.push_back(kCC1 + k);
            // A letter falling on the twentieth place keeps only its first value, as there is no
            // room for the digit.
            if (chars.size() < 20)
                chars.push_back((ch - 'A') - 10 * k);
        } else if (ch >= '0' && ch <= '9') {
            chars.push_back(ch - '0');
        } else if (ch == '-') {
            chars.push_back(kHyphen);
        } else if (ch == ' ') {
            continue;
        } else {
            // Not in the bar table: the data cannot be encoded.
            return FALSE;
        }
    }
    // The data part has a fixed length of twenty characters, so short data is filled up.
    while (chars.size() < 20)
        chars.push_back(kCC4);
    std::vector<BYTE> bars = {1, 3};
    int sum = 0;
    for (int v : chars) {
        bars.insert(bars.end(), kBars[v], kBars[v] + 3);
        sum += v;
    }
    // The check value brings the sum to a multiple of 19. A sum of 40 leaves 2, so the check is 17
    // and the total 57; a remainder of 0 would give 19, which is outside the table and becomes 0.
    int check = 19 - sum % 19;
    if (check == 19)
        check = 0;
    bars.insert(bars.end(), kBars[check], kBars[check] + 3);
    bars.push_back(3);
    bars.push_back(1);
    // There are 2 + 60 + 3 + 2 = 67 bars, two to a byte, hence 34 bytes. They must be cleared
    // first because the bars are combined into them with OR.
    std::memset(job->out, 0, (bars.size() + 1) / 2);
    // Even positions fill the high half of a byte and odd ones the low half. With 67 bars the low
    // half of the last byte stays 0.
    for (size_t i = 0; i < bars.size(); ++i)
        job->out[i / 2] |= BYTE(i % 2 == 0 ? bars[i] << 4 : bars[i]);
    job->count = int(bars.size());
    return TRUE;
}
