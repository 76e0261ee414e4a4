#include "platform/gdi/fonts/fontcatalog.h"

#include "platform/core/codepage.h"
#include "platform/core/dbcs.h"

#include <QList>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace zvfont {

namespace {

int FcWeightToLogWeight(int fcWeight) {
    return int(FcWeightToOpenType(fcWeight));
}

bool FamilyHasLang(FcPattern* pat, const char* lang) {
    FcLangSet* ls = nullptr;
    if (FcPatternGetLangSet(pat, FC_LANG, 0, &ls) != FcResultMatch || !ls)
        return false;
    return FcLangSetHasLang(ls, reinterpret_cast<const FcChar8*>(lang)) == FcLangEqual;
}

// A name of a face in the code page, or empty when the code page cannot hold it
// (a Korean or Chinese name would turn into question marks that match other names).
std::string NameInCodePage(const std::string& utf8) {
    const std::string cp = Utf8ToCp932(utf8);
    return Cp932ToUtf8(cp) == utf8 ? cp : std::string();
}

// fontconfig lists a font's names (family, style, full name) with the languages
// of the user's locale first, so the first name depends on the machine. Names
// are chosen here by their language instead: Japanese when the font has a
// Japanese family name, else English, else the first in the font's own order.
struct LangNames {
    std::vector<std::pair<std::string, std::string>> items; // name, language

    LangNames(FcPattern* f, const char* object, const char* langObject) {
        for (int k = 0;; ++k) {
            FcChar8* v = nullptr;
            if (FcPatternGetString(f, object, k, &v) != FcResultMatch)
                break;
            FcChar8* lang = nullptr;
            FcPatternGetString(f, langObject, k, &lang);
            items.emplace_back(reinterpret_cast<char*>(v),
                               lang ? reinterpret_cast<char*>(lang) : "");
        }
    }
    static bool IsEnglish(const std::string& lang) { return lang.empty() || lang == "en"; }
    bool Has(const char* lang) const {
        return std::any_of(items.begin(), items.end(), [&](auto& i) { return i.second == lang; });
    }
    // The first name of the language; else the first English name; else the first name.
    const std::pair<std::string, std::string>* Pick(const char* lang) const {
        for (auto& i : items)
            if (i.second == lang)
                return &i;
        for (auto& i : items)
            if (IsEnglish(i.second))
                return &i;
        for (auto& i : items)
            if (i.second != "ja")
                return &i;
        return items.empty() ? nullptr : &items.front();
    }
};

BYTE GuessFamilyClass(const std::string& name, bool fixed) {
    if (fixed)
        return FF_MODERN;
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    if (lower.find("serif") != std::string::npos && lower.find("sans") == std::string::npos)
        return FF_ROMAN;
    if (lower.find("mincho") != std::string::npos)
        return FF_ROMAN;
    return FF_SWISS;
}

// A new family from the first face that names it (key, its English name): its names in
// the code page, the Japanese names first (the name the family is listed under), then
// the English name, then the names in other languages, so that a stored name of any
// language finds the family; the character sets it covers, its own first.
FontFamily NewFamily(FcPattern* f, const LangNames& names, const std::string& key,
                     const std::string& englishLang, bool japaneseNamed, int spacing) {
    FontFamily fam;
    auto add = [&](const std::string& n) {
        const std::string cp = NameInCodePage(n);
        if (cp.empty())
            return;
        for (const CString& have : fam.names)
            if (have.CompareNoCase(cp.c_str()) == 0)
                return;
        fam.names.push_back(CString(cp));
    };
    for (auto& [n, lang] : names.items)
        if (lang == "ja")
            add(n);
    add(key);
    for (auto& [n, lang] : names.items)
        if (lang != "ja" && lang != englishLang)
            add(n);
    if (fam.names.empty())
        fam.names.push_back(Utf8ToCodePage(key));
    bool ja = FamilyHasLang(f, "ja");
    bool zhcn = FamilyHasLang(f, "zh-cn");
    bool ko = FamilyHasLang(f, "ko");
    bool zhtw = FamilyHasLang(f, "zh-tw");
    bool latin = FamilyHasLang(f, "en");
    const bool japanese = japaneseNamed || key.find(" JP") != std::string::npos;
    if (ja && (japanese || !zhcn))
        fam.charsets.push_back(SHIFTJIS_CHARSET);
    if (zhcn)
        fam.charsets.push_back(GB2312_CHARSET);
    if (ja && !(japanese || !zhcn))
        fam.charsets.push_back(SHIFTJIS_CHARSET);
    if (ko)
        fam.charsets.push_back(HANGUL_CHARSET);
    if (zhtw)
        fam.charsets.push_back(CHINESEBIG5_CHARSET);
    if (latin)
        fam.charsets.push_back(ANSI_CHARSET);
    if (fam.charsets.empty())
        fam.charsets.push_back(SYMBOL_CHARSET);
    fam.fixedPitch = spacing == FC_MONO;
    fam.family = GuessFamilyClass(key, fam.fixedPitch);
    return fam;
}

// The style one face pattern gives its family, its names in the language shown.
FaceStyle StyleOfFace(FcPattern* f, const char* file, const std::string& key,
                      const char* shownLang) {
    int index = 0;
    FcPatternGetInteger(f, FC_INDEX, 0, &index);
    int fcWeight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(f, FC_WEIGHT, 0, &fcWeight);
    FcPatternGetInteger(f, FC_SLANT, 0, &slant);
    int width = FC_WIDTH_NORMAL;
    FcPatternGetInteger(f, FC_WIDTH, 0, &width);
    const LangNames styles(f, FC_STYLE, FC_STYLELANG);
    const LangNames fullNames(f, FC_FULLNAME, FC_FULLNAMELANG);
    const auto* style = styles.Pick(shownLang);
    const auto* full = fullNames.Pick(shownLang);
    FcChar8* format = nullptr;
    FcPatternGetString(f, FC_FONTFORMAT, 0, &format);
    FaceStyle st;
    st.file = file;
    st.index = index & 0xFFFF;
    st.styleName = style ? style->first : "Regular";
    st.fullName = full ? full->first : key + " " + st.styleName;
    st.weight = FcWeightToLogWeight(fcWeight);
    st.italic = slant != FC_SLANT_ROMAN;
    st.width = width;
    st.cff = format && std::strcmp(reinterpret_cast<char*>(format), "CFF") == 0;
    return st;
}

// Stable order: by English name (bytes, not the locale's collation), so that enumeration
// depends neither on fontconfig's cache order nor on the locale.
void SortFamilies(std::vector<FontFamily>& families, const std::vector<std::string>& keys) {
    std::vector<size_t> order(families.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return keys[a] < keys[b]; });
    std::vector<FontFamily> sorted;
    sorted.reserve(order.size());
    for (size_t i : order)
        sorted.push_back(std::move(families[i]));
    families = std::move(sorted);
}

// Regular, italic, bold, bold italic, as the platform lists a family; within each, the
// face of the usual weight and width first (DejaVu Sans "Book" before "ExtraLight" and
// "Condensed"), so that the first regular style is the regular face.
void SortStyles(FontFamily& fam) {
    auto bold = [](const FaceStyle& s) { return s.weight >= FW_SEMIBOLD; };
    auto off = [&](const FaceStyle& s) {
        return std::abs(s.weight - (bold(s) ? FW_BOLD : FW_NORMAL)) * 1000 +
               std::abs(s.width - 100);
    };
    std::stable_sort(fam.styles.begin(), fam.styles.end(),
                     [&](const FaceStyle& a, const FaceStyle& b) {
                         if (bold(a) != bold(b))
                             return !bold(a);
                         if (a.italic != b.italic)
                             return !a.italic;
                         if (off(a) != off(b))
                             return off(a) < off(b);
                         return a.weight < b.weight;
                     });
}

} // namespace

CString Utf8ToCodePage(const std::string& utf8) {
    return CString(Utf8ToCp932(utf8));
}

std::string CodePageToUtf8(const char* cp) {
    return Cp932ToUtf8(cp ? cp : "");
}

char32_t CodePageCharToUnicode(UINT ch) {
    if (ch < 0x80)
        return char32_t(ch);
    if (ch > 0xFFFF)
        return 0;
    // Glyph look-ups ask for the same characters again and again.
    static std::vector<char32_t> table(0x10000, char32_t(0xFFFFFFFF));
    char32_t& slot = table[ch];
    if (slot != char32_t(0xFFFFFFFF))
        return slot;
    char bytes[2];
    size_t n = 0;
    if (ch > 0xFF)
        bytes[n++] = char((ch >> 8) & 0xFF);
    bytes[n++] = char(ch & 0xFF);
    QList<uint> cps = Cp932ToQString(std::string_view(bytes, n)).toUcs4();
    slot = (cps.size() != 1 || cps[0] == 0xFFFD) ? 0 : char32_t(cps[0]);
    return slot;
}

FontCatalog& FontCatalog::Instance() {
    static FontCatalog catalog;
    return catalog;
}

const std::vector<FontFamily>& FontCatalog::Families() {
    if (!m_built)
        Build();
    return m_families;
}

void FontCatalog::Build() {
    m_families.clear();
    FcInit();
    FcPattern* pat = FcPatternCreate();
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcObjectSet* os =
        FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_STYLE, FC_STYLELANG, FC_FULLNAME,
                         FC_FULLNAMELANG, FC_FILE, FC_INDEX, FC_WEIGHT, FC_WIDTH, FC_SLANT,
                         FC_SPACING, FC_LANG, FC_FONTFORMAT, FC_OUTLINE, nullptr);
    FcFontSet* set = FcFontList(nullptr, pat, os);
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    if (!set)
        return;

    std::map<std::string, size_t> byKey; // first English family name -> index
    std::vector<std::string> sortKeys;   // the same name of each family
    for (int i = 0; i < set->nfont; ++i) {
        FcPattern* f = set->fonts[i];
        FcBool outline = FcFalse;
        if (FcPatternGetBool(f, FC_OUTLINE, 0, &outline) != FcResultMatch || !outline)
            continue;
        FcChar8* file = nullptr;
        if (FcPatternGetString(f, FC_FILE, 0, &file) != FcResultMatch)
            continue;
        const LangNames names(f, FC_FAMILY, FC_FAMILYLANG);
        if (names.items.empty())
            continue;
        // The family is known by its English name, whatever the user's locale;
        // fontconfig lists several names of one language for some faces (e.g.
        // "DejaVu Sans" and "DejaVu Sans Condensed"): the first of them is the family.
        const auto* english = names.Pick("en");
        const std::string key = english->first;
        const bool japaneseNamed = names.Has("ja");
        FaceStyle st =
            StyleOfFace(f, reinterpret_cast<char*>(file), key, japaneseNamed ? "ja" : "en");
        auto it = byKey.find(key);
        if (it == byKey.end()) {
            int spacing = FC_PROPORTIONAL;
            FcPatternGetInteger(f, FC_SPACING, 0, &spacing);
            it = byKey.emplace(key, m_families.size()).first;
            m_families.push_back(NewFamily(f, names, key, english->second, japaneseNamed, spacing));
            sortKeys.push_back(key);
        }
        FontFamily& fam = m_families[it->second];
        // Variable fonts and duplicate files list the same style more than once.
        const bool dup = std::any_of(fam.styles.begin(), fam.styles.end(), [&](const FaceStyle& s) {
            return s.styleName == st.styleName;
        });
        if (!dup)
            fam.styles.push_back(std::move(st));
    }
    FcFontSetDestroy(set);
    SortFamilies(m_families, sortKeys);
    for (FontFamily& fam : m_families)
        SortStyles(fam);
    m_built = true;
}

const FontFamily* FontCatalog::FindFamily(const char* face) {
    if (!face || !*face)
        return nullptr;
    for (const FontFamily& fam : Families())
        for (const CString& n : fam.names)
            if (n.CompareNoCase(face) == 0)
                return &fam;
    return nullptr;
}

const FontFamily& FontCatalog::Substitute(const char* face, BYTE charset) {
    const auto& fams = Families();
    static const FontFamily empty;
    if (fams.empty())
        return empty;
    // fontconfig's own substitution (aliases such as "sans-serif", "Mincho").
    FcPattern* pat = FcPatternCreate();
    std::string utf8 = CodePageToUtf8(face);
    if (!utf8.empty())
        FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.c_str()));
    // The language comes from the character set (or a name in Japanese), never from
    // the user's locale, which fontconfig would otherwise use: a stored name must
    // mean the same face on every machine.
    const bool japaneseName = std::any_of(
        utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    const char* lang = charset == SHIFTJIS_CHARSET      ? "ja"
                       : charset == GB2312_CHARSET      ? "zh-cn"
                       : charset == HANGUL_CHARSET      ? "ko"
                       : charset == CHINESEBIG5_CHARSET ? "zh-tw"
                       : japaneseName                   ? "ja"
                                                        : "en";
    FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>(lang));
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    FcPattern* match = FcFontMatch(nullptr, pat, &res);
    FcPatternDestroy(pat);
    if (match) {
        FcChar8* fam = nullptr;
        const FontFamily* found = nullptr;
        for (int k = 0; !found && FcPatternGetString(match, FC_FAMILY, k, &fam) == FcResultMatch;
             ++k)
            found = FindFamily(Utf8ToCodePage(reinterpret_cast<char*>(fam)));
        FcPatternDestroy(match);
        if (found)
            return *found;
    }
    for (const FontFamily& fam : fams)
        if (std::find(fam.charsets.begin(), fam.charsets.end(), charset) != fam.charsets.end())
            return fam;
    return fams.front();
}

const FaceStyle& FontCatalog::NearestStyle(const FontFamily& family, int weight, bool italic) {
    const FaceStyle* best = &family.styles.front();
    int bestScore = 1 << 30;
    for (const FaceStyle& s : family.styles) {
        int score = std::abs(s.weight - (weight == 0 ? FW_NORMAL : weight)) +
                    (s.italic != italic ? 10000 : 0);
        if (score < bestScore) {
            bestScore = score;
            best = &s;
        }
    }
    return *best;
}

int FontCatalog::AddFontFile(const std::string& path) {
    FcInit();
    FcFontSet* probe = FcFontSetCreate();
    bool ok = FcFileScan(probe, nullptr, nullptr, nullptr,
                         reinterpret_cast<const FcChar8*>(path.c_str()), FcTrue);
    int count = ok ? probe->nfont : 0;
    FcFontSetDestroy(probe);
    if (count == 0)
        return 0;
    if (!FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(path.c_str())))
        return 0;
    m_privateFiles.push_back(path);
    Invalidate();
    return count;
}

bool FontCatalog::RemoveFontFile(const std::string& path) {
    auto it = std::find(m_privateFiles.begin(), m_privateFiles.end(), path);
    if (it == m_privateFiles.end())
        return false;
    m_privateFiles.erase(it);
    // fontconfig can only drop all application fonts at once: clear and re-add the rest.
    FcConfigAppFontClear(nullptr);
    for (const std::string& p : m_privateFiles)
        FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(p.c_str()));
    Invalidate();
    return true;
}

} // namespace zvfont
